// Dialog templates. Positions are dialog units (x, y, width, height).
namespace kv {

// Holds the message box, the note and the Calculator as resource text that code finds by dialog
// and control id. The ids repeat with other classes: 101 is a static in 1023 and 3890 but an edit
// in 17330.
extern const char kDialogResources[];
// Lines starting with a semicolon belong to the string, so its reader must skip them. HIDDEN
// controls exist from the start and only need showing. In the Calculator, Enter presses 17332,
// provided the message loop passes keys through IsDialogMessage, and spin 5805 starts where edit
// 5804 ends, at 321 + 28 = 349.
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
; the Calculator (modeless)
DIALOG 17330 0 0 426 79 "Calculator" FONT 8 "Helv"
  CONTROL ComboBox 10 "" 7 7 282 80 DROPDOWN AUTOHSCROLL VSCROLL TABSTOP
  CONTROL Edit 101 "" 7 24 282 30 MULTILINE READONLY AUTOVSCROLL BORDER TABSTOP
  CONTROL Static -1 "Differentiate With Respect To" 7 62 104 8
  CONTROL Edit 17331 "" 112 60 80 12 AUTOHSCROLL BORDER TABSTOP
  CONTROL Button -1 "Format" 295 2 68 50 GROUPBOX
  CONTROL Button 5801 "Scientific" 300 13 62 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 5802 "Engineering" 300 25 62 10 AUTORADIOBUTTON
  CONTROL Button 5803 "Default" 300 37 62 10 AUTORADIOBUTTON
  CONTROL Static -1 "Digits" 295 62 24 8
  CONTROL Edit 5804 "" 321 60 28 12 BORDER TABSTOP
  CONTROL msctls_updown32 5805 "Spin1" 349 60 10 12
  CONTROL Button 17332 "Calculate" 368 6 52 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 17333 "Differentiate" 368 23 52 14 TABSTOP
  CONTROL Button 23 "&Close" 368 40 52 14 TABSTOP
  CONTROL Button 9 "&Help..." 368 57 52 14 TABSTOP
END
)KVR";

}  // namespace kv
