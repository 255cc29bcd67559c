// Dialog templates. Positions are dialog units (x, y, width, height).
namespace kv {

extern const char kDialogResources[];
const char kDialogResources[] = R"KVR(
; the message dialog: its size and buttons are laid out when it opens
DIALOG 1023 0 0 240 80 "" FONT 8 "MS Sans Serif"
  CONTROL Static 101 "" 10 8 220 20
  CONTROL Edit 109 "" 10 32 220 24 MULTILINE READONLY VSCROLL HIDDEN
  CONTROL Button 112 "Don't warn me anymore." 10 60 150 10 AUTOCHECKBOX HIDDEN
  CONTROL Edit 10 "" 10 80 220 40 MULTILINE READONLY VSCROLL HIDDEN
END
; the self-closing note
DIALOG 3890 0 0 200 70 "Note" FONT 8 "MS Sans Serif"
  CONTROL Static 101 "" 10 8 180 36
  CONTROL Button 1 "OK" 75 50 50 14 DEFPUSHBUTTON
END
)KVR";

}  // namespace kv
