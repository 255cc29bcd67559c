// The 3D plot window: its keys and the pages of its Properties sheet.
namespace kv {

// Gives the 3D plot its key table, its property pages and their texts as one string that is looked
// up by id. A key sends a command id, and for 6300 to 6309 the same number also finds the
// command's description under STRINGS, so key, command and text must be renumbered together. The
// pages have no OK or Cancel, since the property sheet around them supplies those. The two Plot
// pages use the same ids for the controls they share, so one set of handlers can serve both, as
// long as it allows for the extra combos being absent from the smaller page.
extern const char kGraph3DResources[];
// The letter keys work without Ctrl, so while this table is being applied a typed C or X becomes a
// command and does not reach a control as text. Modifiers must match exactly, which keeps X (6301)
// apart from Ctrl+Shift+X (17182). Q, W and E turn the plot forward about X, Y and Z, and the key
// below each on a QWERTY keyboard turns it back. The back command is the forward id plus 3: Q
// sends 6304 for 10 degrees about X, and A sends 6307 to undo it.
const char kGraph3DResources[] = R"KVR(
; the 3D plot view (before the keys of every analysis view)
ACCELERATORS 513
  C             6300
  X             6301
  Y             6302
  Z             6303
  Q             6304
  W             6305
  E             6306
  A             6307
  S             6308
  D             6309
  Ctrl+Home     17632
  Space         17672
  Ctrl+A        57642
  Ctrl+E        17561
  Ctrl+L        17184
  Ctrl+R        17185
  Ctrl+T        17563
  Ctrl+Shift+X  17182
  Ctrl+Shift+Y  17183
END
; the 3D plot's Properties: the Plot page with ten and with twenty
; stepped-value combos
DIALOG 14588 0 0 300 150 "Plot" FONT 8 "MS Sans Serif"
  CONTROL Button -1 "Axis Variables" 6 4 140 46 GROUPBOX
  CONTROL Static -1 "X Axis" 12 16 40 8
  CONTROL ComboBox 20543 "" 54 14 86 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static -1 "Z Axis" 12 32 40 8
  CONTROL ComboBox 6402 "" 54 30 86 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Button -1 "Y Axis Type" 152 4 142 46 GROUPBOX
  CONTROL Button 6400 "Performance" 158 16 80 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 6401 "Expression" 158 32 80 10 AUTORADIOBUTTON
  CONTROL Button -1 "What To Plot" 6 54 288 90 GROUPBOX
  CONTROL Edit 20556 "" 12 66 226 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 20555 "Get" 244 65 44 14 TABSTOP
  CONTROL Static -1 "Expression" 12 84 50 8
  CONTROL ComboBox 20545 "" 64 82 174 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20500 "Temperature" 12 98 60 8
  CONTROL ComboBox 20501 "" 12 108 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20502 "" 68 98 54 8
  CONTROL ComboBox 20522 "" 68 108 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20503 "" 124 98 54 8
  CONTROL ComboBox 20523 "" 124 108 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20504 "" 180 98 54 8
  CONTROL ComboBox 20524 "" 180 108 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20505 "" 236 98 54 8
  CONTROL ComboBox 20525 "" 236 108 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20506 "" 12 124 54 8
  CONTROL ComboBox 20526 "" 12 134 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20507 "" 68 124 54 8
  CONTROL ComboBox 20527 "" 68 134 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20508 "" 124 124 54 8
  CONTROL ComboBox 20528 "" 124 134 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20509 "" 180 124 54 8
  CONTROL ComboBox 20529 "" 180 134 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20510 "" 236 124 54 8
  CONTROL ComboBox 20530 "" 236 134 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20511 "" 12 150 54 8
  CONTROL ComboBox 20531 "" 12 160 54 80 DROPDOWNLIST VSCROLL TABSTOP
END
DIALOG 14592 0 0 300 202 "Plot" FONT 8 "MS Sans Serif"
  CONTROL Button -1 "Axis Variables" 6 4 140 46 GROUPBOX
  CONTROL Static -1 "X Axis" 12 16 40 8
  CONTROL ComboBox 20543 "" 54 14 86 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static -1 "Z Axis" 12 32 40 8
  CONTROL ComboBox 6402 "" 54 30 86 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Button -1 "Y Axis Type" 152 4 142 46 GROUPBOX
  CONTROL Button 6400 "Performance" 158 16 80 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 6401 "Expression" 158 32 80 10 AUTORADIOBUTTON
  CONTROL Button -1 "What To Plot" 6 54 288 142 GROUPBOX
  CONTROL Edit 20556 "" 12 66 226 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 20555 "Get" 244 65 44 14 TABSTOP
  CONTROL Static -1 "Expression" 12 84 50 8
  CONTROL ComboBox 20545 "" 64 82 174 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20500 "Temperature" 12 98 60 8
  CONTROL ComboBox 20501 "" 12 108 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20502 "" 68 98 54 8
  CONTROL ComboBox 20522 "" 68 108 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20503 "" 124 98 54 8
  CONTROL ComboBox 20523 "" 124 108 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20504 "" 180 98 54 8
  CONTROL ComboBox 20524 "" 180 108 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20505 "" 236 98 54 8
  CONTROL ComboBox 20525 "" 236 108 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20506 "" 12 124 54 8
  CONTROL ComboBox 20526 "" 12 134 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20507 "" 68 124 54 8
  CONTROL ComboBox 20527 "" 68 134 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20508 "" 124 124 54 8
  CONTROL ComboBox 20528 "" 124 134 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20509 "" 180 124 54 8
  CONTROL ComboBox 20529 "" 180 134 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20510 "" 236 124 54 8
  CONTROL ComboBox 20530 "" 236 134 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20511 "" 12 150 54 8
  CONTROL ComboBox 20531 "" 12 160 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20512 "" 68 150 54 8
  CONTROL ComboBox 20532 "" 68 160 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20513 "" 124 150 54 8
  CONTROL ComboBox 20533 "" 124 160 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20514 "" 180 150 54 8
  CONTROL ComboBox 20534 "" 180 160 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20515 "" 236 150 54 8
  CONTROL ComboBox 20535 "" 236 160 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20516 "" 12 176 54 8
  CONTROL ComboBox 20536 "" 12 186 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20517 "" 68 176 54 8
  CONTROL ComboBox 20537 "" 68 186 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20518 "" 124 176 54 8
  CONTROL ComboBox 20538 "" 124 186 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20519 "" 180 176 54 8
  CONTROL ComboBox 20539 "" 180 186 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20520 "" 236 176 54 8
  CONTROL ComboBox 20540 "" 236 186 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20521 "" 12 202 54 8
  CONTROL ComboBox 20541 "" 12 212 54 80 DROPDOWNLIST VSCROLL TABSTOP
END
; the Options page
DIALOG 14589 0 0 300 150 "Options" FONT 8 "MS Sans Serif"
  CONTROL Button -1 "Title" 6 4 288 30 GROUPBOX
  CONTROL Edit 6403 "" 12 16 226 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 6404 "Auto" 244 18 40 10 AUTOCHECKBOX TABSTOP
  CONTROL Button -1 "Options" 6 40 140 100 GROUPBOX
  CONTROL Button 6405 "Contour" 12 52 60 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 6407 "Axes" 12 66 60 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 6410 "Isolines" 12 80 60 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 6408 "Grid" 12 94 60 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 6409 "Scales" 78 52 60 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 6406 "Background" 78 66 60 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 6411 "Flash Cursor" 78 80 60 10 AUTOCHECKBOX TABSTOP
  CONTROL Button -1 "Patches" 152 40 142 50 GROUPBOX
  CONTROL Static -1 "X" 158 54 12 8
  CONTROL Edit 6422 "" 172 52 40 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static -1 "Z" 158 70 12 8
  CONTROL Edit 6423 "" 172 68 40 12 BORDER TABSTOP AUTOHSCROLL
END
; the Scales and Formats page
DIALOG 14590 0 0 300 150 "Scales and Formats" FONT 8 "MS Sans Serif"
  CONTROL Button -1 "Scale Formats" 6 4 140 74 GROUPBOX
  CONTROL Button 19736 "X Format" 12 16 50 14 TABSTOP
  CONTROL Static 19748 "" 66 19 76 8
  CONTROL Button 19737 "Y Format" 12 36 50 14 TABSTOP
  CONTROL Static 19749 "" 66 39 76 8
  CONTROL Button 19738 "Z Format" 12 56 50 14 TABSTOP
  CONTROL Static 19750 "" 66 59 76 8
  CONTROL Button -1 "Value Formats" 152 4 142 74 GROUPBOX
  CONTROL Button 19739 "X Format" 158 16 50 14 TABSTOP
  CONTROL Static 19752 "" 212 19 78 8
  CONTROL Button 19740 "Y Format" 158 36 50 14 TABSTOP
  CONTROL Static 19753 "" 212 39 78 8
  CONTROL Button 19741 "Z Format" 158 56 50 14 TABSTOP
  CONTROL Static 19754 "" 212 59 78 8
  CONTROL Static -1 "Slope Calculation" 6 88 80 8
  CONTROL ComboBox 20223 "" 6 98 90 60 DROPDOWNLIST VSCROLL TABSTOP
END
; the Color page: the colour list and grid, the patch colouring
DIALOG 14591 0 0 330 150 "Color" FONT 8 "MS Sans Serif"
  CONTROL ListBox 20201 "" 6 6 100 136 VSCROLL BORDER TABSTOP
  CONTROL Button 19800 "" 112 6 14 14 TABSTOP
  CONTROL Button -1 "Patch Color" 240 4 84 94 GROUPBOX
  CONTROL Button 6425 "Clear" 246 16 70 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 6426 "Red to Violet" 246 30 70 10 AUTORADIOBUTTON
  CONTROL Button 6427 "Gray" 246 44 70 10 AUTORADIOBUTTON
  CONTROL Button 6428 "Blue" 246 58 70 10 AUTORADIOBUTTON
  CONTROL Button 6429 "Red" 246 72 70 10 AUTORADIOBUTTON
  CONTROL Button 6430 "Green" 246 86 70 10 AUTORADIOBUTTON
  CONTROL ComboBox 1001 "" 112 96 80 80 DROPDOWN SORT VSCROLL HIDDEN
  CONTROL ComboBox 1002 "" 196 96 50 60 DROPDOWN VSCROLL HIDDEN
  CONTROL ComboBox 1003 "" 250 96 40 80 DROPDOWN VSCROLL HIDDEN
  CONTROL Button 1004 "Stri&keout" 112 114 50 10 AUTOCHECKBOX HIDDEN
  CONTROL Button 1005 "&Underline" 112 126 50 10 AUTOCHECKBOX HIDDEN
  CONTROL Static 1006 "AaBbYyZz" 200 120 86 20 HIDDEN
END
STRINGS
  795 "3D Plots"
  14600 "Adds a 3D plot window of the stepped runs.\nAdd 3D Window"
  14602 "Deletes 3D plot windows.\nDelete 3D Windows"
  6300 "Shows the plot as contour lines, or as a surface again.\nContour"
  6301 "Looks along the X axis.\nX View"
  6302 "Looks down the Y axis.\nY View"
  6303 "Looks along the Z axis.\nZ View"
  6304 "Turns the plot 10 degrees about the X axis.\nRotate X"
  6305 "Turns the plot 10 degrees about the Y axis.\nRotate Y"
  6306 "Turns the plot 10 degrees about the Z axis.\nRotate Z"
  6307 "Turns the plot back 10 degrees about the X axis.\nRotate X Back"
  6308 "Turns the plot back 10 degrees about the Y axis.\nRotate Y Back"
  6309 "Turns the plot back 10 degrees about the Z axis.\nRotate Z Back"
  13785 "%EX and Z Axis can not be the same."
  6400 "Plots a performance function on the Y axis."
  6401 "Plots a waveform expression on the Y axis."
  6402 "Stepped parameter choice for Z axis."
  6403 "Title field"
  6404 "Automatically creates the title from the selected performance function or waveform expression."
  6405 "Creates a contour plot."
  6407 "Adds an axis line to each of the three axes."
  6410 "Adds constant-valued X and Z lines to the plot."
  6408 "Adds a grid to each axis."
  6409 "Adds a numeric scale to each axis."
  6406 "Adds a background to each axis."
  6411 "Adds a flashing cursor when in Cursor mode."
  6422 "Sets the number of patches along the X axis."
  6423 "Sets the number of patches along the Z axis."
  19738 "Specifies the numeric format for analysis Z scales."
  19741 "Specifies the numeric format for Z expression values in Cursor mode."
  20223 "Slope calculation of the cursor table."
  6425 "Uses no patch color."
  6426 "Uses the colors from red to violet."
  6427 "Uses gray shades only."
  6428 "Uses blue shades only."
  6429 "Uses red shades only."
  6430 "Uses green shades only."
END
)KVR";

}  // namespace kv
