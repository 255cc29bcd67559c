// The analysis tools beside the Limits dialog: Stepping, Monte Carlo,
// State Variables and Data Point Reduction, with their prompts and the
// "&Monte Carlo" menu of analysis mode.
namespace kv {

// Holds dialog templates, a menu and string tables as one block of text, in which DIALOG, MENU and
// STRINGS each open a section that END closes. The extern declaration is needed because a const
// array at namespace scope otherwise has internal linkage, so other source files could not link to
// it. Inside the raw literal a backslash stays a backslash, so \n in a string is two characters
// for the reader of the text to interpret. Control numbers repeat between dialogs, as 18101 does
// in 18098 and 18099, and many strings share a control's number, so renumber them together. State
// Variables rows count up: row 3 uses 103, 203 through 603.
extern const char kAnalysisToolResources[];
const char kAnalysisToolResources[] = R"KVR(
; Analysis > Transfer Function: the output and the input source, the
; three results
DIALOG 17230 0 0 236 150 "Transfer Function" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Output Expression" 6 6 120 8
  CONTROL ComboBox 17231 "" 6 16 160 120 DROPDOWN AUTOHSCROLL VSCROLL TABSTOP
  CONTROL Static -1 "Input Source Name" 6 34 120 8
  CONTROL ComboBox 17232 "" 6 44 160 120 DROPDOWN AUTOHSCROLL VSCROLL TABSTOP
  CONTROL Static -1 "Transfer Function" 6 64 70 8
  CONTROL Edit 17233 "" 80 62 86 12 BORDER READONLY AUTOHSCROLL
  CONTROL Static -1 "Input Impedance" 6 82 70 8
  CONTROL Edit 17234 "" 80 80 86 12 BORDER READONLY AUTOHSCROLL
  CONTROL Static -1 "Output Impedance" 6 100 70 8
  CONTROL Edit 17235 "" 80 98 86 12 BORDER READONLY AUTOHSCROLL
  CONTROL Button 17237 "Place Text" 6 120 80 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 17236 "Calculate" 176 6 54 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 23 "&Close" 176 24 54 14 TABSTOP
  CONTROL Button 9 "&Help..." 176 42 54 14 TABSTOP
END
; Analysis > Sensitivity: the output list (made in the Sensitivity group),
; the input's kind, target and parameters, One or Multiple
DIALOG 17250 0 0 334 206 "Sensitivity Analysis" FONT 8 "MS Sans Serif"
  CONTROL Button -1 "Sensitivity" 6 4 262 104 GROUPBOX
  CONTROL Button -1 "Input Variable" 6 112 262 88 GROUPBOX
  CONTROL ListBox 17262 "" 12 124 124 72 VSCROLL BORDER TABSTOP
  CONTROL ListBox 17263 "" 140 124 122 72 MULTIPLESEL VSCROLL BORDER TABSTOP
  CONTROL ListBox 17258 "" 140 124 122 72 VSCROLL BORDER TABSTOP
  CONTROL Button 17255 "Calculate" 274 6 54 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 23 "&Close" 274 24 54 14 TABSTOP
  CONTROL Button 9 "&Help..." 274 42 54 14 TABSTOP
  CONTROL Button 17252 "Component" 276 64 54 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 17253 "Model" 276 76 54 10 AUTORADIOBUTTON
  CONTROL Button 17254 "Symbolic" 276 88 54 10 AUTORADIOBUTTON
  CONTROL Button 17256 "One" 276 108 54 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 17257 "Multiple" 276 120 54 10 AUTORADIOBUTTON
  CONTROL Button 17259 "All On" 274 140 54 14 TABSTOP
  CONTROL Button 17260 "&Default" 274 158 54 14 TABSTOP
  CONTROL Button 17261 "All Off" 274 176 54 14 TABSTOP
END
; Optimize (Ctrl+F11 in analysis mode): four rows of parameters and four of
; criteria (scrolled by bars made beside them), the constraints, the method
DIALOG 18900 0 0 530 262 "Optimize" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Parameter" 50 6 110 8
  CONTROL Static -1 "Low" 162 6 44 8
  CONTROL Static -1 "High" 208 6 44 8
  CONTROL Static -1 "Step" 254 6 44 8
  CONTROL Static -1 "Current" 300 6 56 8
  CONTROL Static -1 "Optimized" 358 6 56 8
  CONTROL Button 18981 "-" 6 16 10 12 TABSTOP
  CONTROL Button 18977 "+" 17 16 10 12 TABSTOP
  CONTROL Button 18901 "Get" 28 16 20 12 TABSTOP
  CONTROL Edit 18905 "" 50 16 110 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18909 "" 162 16 44 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18913 "" 208 16 44 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18917 "" 254 16 44 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18921 "" 300 16 56 12 BORDER READONLY AUTOHSCROLL
  CONTROL Edit 18940 "" 358 16 56 12 BORDER READONLY AUTOHSCROLL
  CONTROL Button 18982 "-" 6 31 10 12 TABSTOP
  CONTROL Button 18978 "+" 17 31 10 12 TABSTOP
  CONTROL Button 18902 "Get" 28 31 20 12 TABSTOP
  CONTROL Edit 18906 "" 50 31 110 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18910 "" 162 31 44 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18914 "" 208 31 44 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18918 "" 254 31 44 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18922 "" 300 31 56 12 BORDER READONLY AUTOHSCROLL
  CONTROL Edit 18941 "" 358 31 56 12 BORDER READONLY AUTOHSCROLL
  CONTROL Button 18983 "-" 6 46 10 12 TABSTOP
  CONTROL Button 18979 "+" 17 46 10 12 TABSTOP
  CONTROL Button 18903 "Get" 28 46 20 12 TABSTOP
  CONTROL Edit 18907 "" 50 46 110 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18911 "" 162 46 44 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18915 "" 208 46 44 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18919 "" 254 46 44 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18923 "" 300 46 56 12 BORDER READONLY AUTOHSCROLL
  CONTROL Edit 18942 "" 358 46 56 12 BORDER READONLY AUTOHSCROLL
  CONTROL Button 18984 "-" 6 61 10 12 TABSTOP
  CONTROL Button 18980 "+" 17 61 10 12 TABSTOP
  CONTROL Button 18904 "Get" 28 61 20 12 TABSTOP
  CONTROL Edit 18908 "" 50 61 110 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18912 "" 162 61 44 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18916 "" 208 61 44 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18920 "" 254 61 44 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18924 "" 300 61 56 12 BORDER READONLY AUTOHSCROLL
  CONTROL Edit 18943 "" 358 61 56 12 BORDER READONLY AUTOHSCROLL
  CONTROL Static -1 "Performance Function Expression" 108 82 150 8
  CONTROL Static -1 "To" 260 82 44 8
  CONTROL Static -1 "Current" 306 82 50 8
  CONTROL Static -1 "Optimized" 358 82 50 8
  CONTROL Static -1 "Error" 410 82 50 8
  CONTROL ComboBox 18925 "" 6 92 56 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Button 18956 "-" 64 92 10 12 TABSTOP
  CONTROL Button 18960 "+" 75 92 10 12 TABSTOP
  CONTROL Button 18948 "Get" 86 92 20 12 TABSTOP
  CONTROL Edit 18929 "" 108 92 150 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18964 "" 260 92 44 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18933 "" 306 92 50 12 BORDER READONLY AUTOHSCROLL
  CONTROL Edit 18944 "" 358 92 50 12 BORDER READONLY AUTOHSCROLL
  CONTROL Edit 18970 "" 410 92 50 12 BORDER READONLY AUTOHSCROLL
  CONTROL ComboBox 18926 "" 6 107 56 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Button 18957 "-" 64 107 10 12 TABSTOP
  CONTROL Button 18961 "+" 75 107 10 12 TABSTOP
  CONTROL Button 18949 "Get" 86 107 20 12 TABSTOP
  CONTROL Edit 18930 "" 108 107 150 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18965 "" 260 107 44 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18934 "" 306 107 50 12 BORDER READONLY AUTOHSCROLL
  CONTROL Edit 18945 "" 358 107 50 12 BORDER READONLY AUTOHSCROLL
  CONTROL Edit 18971 "" 410 107 50 12 BORDER READONLY AUTOHSCROLL
  CONTROL ComboBox 18927 "" 6 122 56 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Button 18958 "-" 64 122 10 12 TABSTOP
  CONTROL Button 18962 "+" 75 122 10 12 TABSTOP
  CONTROL Button 18950 "Get" 86 122 20 12 TABSTOP
  CONTROL Edit 18931 "" 108 122 150 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18966 "" 260 122 44 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18935 "" 306 122 50 12 BORDER READONLY AUTOHSCROLL
  CONTROL Edit 18946 "" 358 122 50 12 BORDER READONLY AUTOHSCROLL
  CONTROL Edit 18972 "" 410 122 50 12 BORDER READONLY AUTOHSCROLL
  CONTROL ComboBox 18928 "" 6 137 56 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Button 18959 "-" 64 137 10 12 TABSTOP
  CONTROL Button 18963 "+" 75 137 10 12 TABSTOP
  CONTROL Button 18951 "Get" 86 137 20 12 TABSTOP
  CONTROL Edit 18932 "" 108 137 150 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18967 "" 260 137 44 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18936 "" 306 137 50 12 BORDER READONLY AUTOHSCROLL
  CONTROL Edit 18947 "" 358 137 50 12 BORDER READONLY AUTOHSCROLL
  CONTROL Edit 18973 "" 410 137 50 12 BORDER READONLY AUTOHSCROLL
  CONTROL Button -1 "Method" 6 158 120 42 GROUPBOX
  CONTROL Button 18937 "Standard Powell" 12 170 100 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 18938 "Stepping Powell" 12 184 100 10 AUTORADIOBUTTON
  CONTROL Static -1 "RMS Error" 6 210 40 8
  CONTROL Edit 18974 "" 50 208 76 12 BORDER READONLY AUTOHSCROLL
  CONTROL Static -1 "Constraints" 134 160 80 8
  CONTROL Edit 18952 "" 134 170 326 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18953 "" 134 185 326 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18954 "" 134 200 326 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Edit 18955 "" 134 215 326 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Button 18939 "&Optimize" 470 6 54 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 18969 "Stop" 470 24 54 14 TABSTOP
  CONTROL Button 18975 "&Apply" 470 42 54 14 TABSTOP
  CONTROL Button 18976 "&Format..." 470 60 54 14 TABSTOP
  CONTROL Button 18986 "&Settings..." 470 78 54 14 TABSTOP
  CONTROL Button 8 "Close" 470 96 54 14 TABSTOP
  CONTROL Button 9 "&Help..." 470 114 54 14 TABSTOP
END
; the parameter a row of the Optimize dialog varies
DIALOG 18098 0 0 264 128 "Parameter to Optimize" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Parameter" 6 6 60 8
  CONTROL ComboBox 18101 "" 6 16 120 120 DROPDOWN AUTOHSCROLL VSCROLL TABSTOP
  CONTROL ComboBox 18102 "" 130 16 70 120 DROPDOWN AUTOHSCROLL VSCROLL TABSTOP
  CONTROL Button -1 "Optimize" 6 36 60 42 GROUPBOX
  CONTROL Button 18113 "Yes" 12 48 44 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 18114 "No" 12 62 44 10 AUTORADIOBUTTON
  CONTROL Button -1 "Method" 70 36 60 42 GROUPBOX
  CONTROL Button 18106 "L&inear" 76 48 50 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 18107 "Lo&g" 76 62 50 10 AUTORADIOBUTTON
  CONTROL Button -1 "Parameter Type" 134 36 66 56 GROUPBOX
  CONTROL Button 18109 "Component" 140 48 56 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 18110 "Model" 140 62 56 10 AUTORADIOBUTTON
  CONTROL Button 18111 "Symbolic" 140 76 56 10 AUTORADIOBUTTON
  CONTROL Button 1 "&OK" 206 6 52 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 2 "&Cancel" 206 24 52 14 TABSTOP
  CONTROL Button 9 "&Help..." 206 42 52 14 TABSTOP
END
; the optimiser's two tolerances
DIALOG 19900 0 0 250 64 "Optimizer Settings" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Maximum Relative Per-iteration Change" 6 8 140 8
  CONTROL Edit 19901 "" 150 6 40 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static -1 "Maximum Percentage Change" 6 28 140 8
  CONTROL Edit 19903 "" 150 26 40 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Button 1 "&OK" 196 6 48 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 2 "&Cancel" 196 24 48 14 TABSTOP
  CONTROL Button 1348 "&Default" 196 42 48 14 TABSTOP
END
; the Stepping dialog: one tab per stepped parameter, the page of the
; selected one (18099) inside the tab area
DIALOG 18100 0 0 334 214 "Stepping" FONT 8 "MS Sans Serif"
  CONTROL SysTabControl32 18117 "" 6 6 262 168 TABSTOP
  CONTROL Button 18115 "Step all variables simultaneously" 10 180 160 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 18116 "Step variables in nested loops" 10 194 160 10 AUTORADIOBUTTON
  CONTROL Button 1 "&OK" 274 6 54 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 2 "&Cancel" 274 24 54 14 TABSTOP
  CONTROL Button 9 "&Help..." 274 42 54 14 TABSTOP
END
DIALOG 18099 0 0 252 140 "" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "&Step What" 4 6 44 8
  CONTROL ComboBox 18101 "" 50 4 116 120 DROPDOWN AUTOHSCROLL VSCROLL TABSTOP
  CONTROL ComboBox 18102 "" 170 4 76 120 DROPDOWN AUTOHSCROLL VSCROLL TABSTOP
  CONTROL Static 18119 "&From" 4 26 44 8
  CONTROL Edit 18103 "" 50 24 196 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 18118 "&To" 4 42 44 8
  CONTROL Edit 18104 "" 50 40 196 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 18120 "Step &Value" 4 58 44 8
  CONTROL Edit 18105 "" 50 56 196 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Button -1 "Step It" 4 76 56 56 GROUPBOX
  CONTROL Button 18113 "Yes" 10 90 44 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 18114 "No" 10 104 44 10 AUTORADIOBUTTON
  CONTROL Button -1 "Method" 66 76 80 56 GROUPBOX
  CONTROL Button 18106 "L&inear" 72 90 68 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 18107 "Lo&g" 72 104 68 10 AUTORADIOBUTTON
  CONTROL Button 18108 "List" 72 118 68 10 AUTORADIOBUTTON
  CONTROL Button -1 "Parameter Type" 152 76 94 56 GROUPBOX
  CONTROL Button 18109 "Component" 158 90 82 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 18110 "Model" 158 104 82 10 AUTORADIOBUTTON
  CONTROL Button 18111 "Symbolic" 158 118 82 10 AUTORADIOBUTTON
END
; Monte Carlo Options
DIALOG 17145 0 0 254 112 "Monte Carlo Options" FONT 8 "MS Sans Serif"
  CONTROL Button -1 "Distribution to Use:" 6 4 96 54 GROUPBOX
  CONTROL Button 17148 "Uniform" 12 16 80 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 17147 "Gauss" 12 29 80 10 AUTORADIOBUTTON
  CONTROL Button 17149 "Worst Case" 12 42 80 10 AUTORADIOBUTTON
  CONTROL Button -1 "Status:" 108 4 72 42 GROUPBOX
  CONTROL Button 17153 "On" 114 16 60 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 17154 "Off" 114 29 60 10 AUTORADIOBUTTON
  CONTROL Static -1 "Number of Runs" 6 68 60 8
  CONTROL Edit 17146 "" 70 66 60 12 BORDER AUTOHSCROLL TABSTOP GROUP
  CONTROL Static -1 "Report When" 6 86 60 8
  CONTROL Edit 17150 "" 70 84 134 12 BORDER AUTOHSCROLL TABSTOP
  CONTROL Button 17152 "Get" 208 84 40 12 TABSTOP
  CONTROL Button 1 "&OK" 190 6 58 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 2 "&Cancel" 190 24 58 14 TABSTOP
  CONTROL Button 9 "&Help..." 190 42 58 14 TABSTOP
END
; the State Variables editor (modeless): eight rows of node voltages,
; inductor currents and digital levels
DIALOG 5400 0 0 372 146 "State Variables Editor" FONT 8 "MS Sans Serif"
  CONTROL Static 5413 "" 6 4 300 8
  CONTROL Button 5407 "Node Voltages" 6 14 124 112 GROUPBOX
  CONTROL Button 5408 "Inductor Currents" 134 14 124 112 GROUPBOX
  CONTROL Button 5409 "Node Levels" 262 14 86 112 GROUPBOX
  CONTROL Static 100 "" 10 28 52 8
  CONTROL Edit 200 "" 64 26 62 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 300 "" 138 28 52 8
  CONTROL Edit 400 "" 192 26 62 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 500 "" 266 28 52 8
  CONTROL Edit 600 "" 320 26 22 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 101 "" 10 40 52 8
  CONTROL Edit 201 "" 64 38 62 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 301 "" 138 40 52 8
  CONTROL Edit 401 "" 192 38 62 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 501 "" 266 40 52 8
  CONTROL Edit 601 "" 320 38 22 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 102 "" 10 52 52 8
  CONTROL Edit 202 "" 64 50 62 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 302 "" 138 52 52 8
  CONTROL Edit 402 "" 192 50 62 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 502 "" 266 52 52 8
  CONTROL Edit 602 "" 320 50 22 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 103 "" 10 64 52 8
  CONTROL Edit 203 "" 64 62 62 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 303 "" 138 64 52 8
  CONTROL Edit 403 "" 192 62 62 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 503 "" 266 64 52 8
  CONTROL Edit 603 "" 320 62 22 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 104 "" 10 76 52 8
  CONTROL Edit 204 "" 64 74 62 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 304 "" 138 76 52 8
  CONTROL Edit 404 "" 192 74 62 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 504 "" 266 76 52 8
  CONTROL Edit 604 "" 320 74 22 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 105 "" 10 88 52 8
  CONTROL Edit 205 "" 64 86 62 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 305 "" 138 88 52 8
  CONTROL Edit 405 "" 192 86 62 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 505 "" 266 88 52 8
  CONTROL Edit 605 "" 320 86 22 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 106 "" 10 100 52 8
  CONTROL Edit 206 "" 64 98 62 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 306 "" 138 100 52 8
  CONTROL Edit 406 "" 192 98 62 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 506 "" 266 100 52 8
  CONTROL Edit 606 "" 320 98 22 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 107 "" 10 112 52 8
  CONTROL Edit 207 "" 64 110 62 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 307 "" 138 112 52 8
  CONTROL Edit 407 "" 192 110 62 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Static 507 "" 266 112 52 8
  CONTROL Edit 607 "" 320 110 22 11 BORDER AUTOHSCROLL TABSTOP
  CONTROL Button 23 "&Close" 6 130 46 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 5402 "Clear" 56 130 46 14 TABSTOP
  CONTROL Button 5403 "Read" 106 130 46 14 TABSTOP
  CONTROL Button 5404 "Write" 156 130 46 14 TABSTOP
  CONTROL Button 5405 "Print" 206 130 46 14 TABSTOP
  CONTROL Button 5406 ".IC" 256 130 46 14 TABSTOP
  CONTROL Button 9 "&Help..." 306 130 58 14 TABSTOP
END
; Data Point Reduction, and the warning after a run of too many points
DIALOG 18700 0 0 230 86 "Data Point Reduction" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Save every " 8 10 46 8
  CONTROL ComboBox 18701 "" 56 8 50 120 DROPDOWN VSCROLL TABSTOP
  CONTROL Static -1 "data point." 110 10 50 8
  CONTROL Static -1 "Display every " 8 28 46 8
  CONTROL ComboBox 18702 "" 56 26 50 120 DROPDOWN VSCROLL TABSTOP
  CONTROL Static -1 "data point." 110 28 50 8
  CONTROL Button -1 "When" 8 44 110 34 GROUPBOX
  CONTROL Button 18703 "Now" 14 58 40 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 18704 "Run Time" 60 58 52 10 AUTORADIOBUTTON
  CONTROL Button 1 "&OK" 170 6 54 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 2 "&Cancel" 170 24 54 14 TABSTOP
  CONTROL Button 9 "&Help..." 170 42 54 14 TABSTOP
END
DIALOG 162 0 0 250 96 "Warning...excessive number of data points!" FONT 8 "MS Sans Serif"
  CONTROL Static 802 "" 8 6 170 8
  CONTROL Static -1 "Would you like to reduce the number of data points to make printing and viewing more manageable? " 8 18 170 24
  CONTROL Static -1 "Display every " 8 50 46 8
  CONTROL ComboBox 18702 "" 56 48 50 120 DROPDOWN VSCROLL TABSTOP
  CONTROL Static -1 "data point." 110 50 50 8
  CONTROL Button 112 "Don't warn me anymore." 8 72 120 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 1 "OK" 190 6 54 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 2 "Cancel" 190 24 54 14 TABSTOP
  CONTROL Button 9 "&Help..." 190 42 54 14 TABSTOP
END
; the Monte Carlo menu of analysis mode
MENU 901
  ITEM 17145 "&Options..."
  ITEM 17160 "&Statistics"
END
STRINGS
  17145 "Sets the Monte Carlo options.\nMonte Carlo Options"
  17146 "Specifies a the number of Monte Carlo runs."
  17147 "Selects a normal or gaussian distribution."
  17148 "Selects a linear distribution."
  17149 "Selects a worst case distribution."
  17150 "Boolean condition statement that specifies when to add an exception report to the numeric output."
  17152 "Shows available performance functions."
  17153 "Enables Monte Carlo runs."
  17154 "Disables Monte Carlo runs."
  18100 "Sets up stepped parameters.\nStepping"
  18899 "Starts the optimizer.\nOptimize (Ctrl+F11)"
  18933 "The current value of the performance function"
  18970 "The error of the individual criterion."
  18974 "RMS measure of the total error."
  18944 "The optimized value of the performance function"
  18929 "The performance function to be optimized"
  18940 "The optimized value of the parameter"
  18921 "The current value of the parameter"
  18925 "Maximizes, minimizes, or equates the selected performance function."
  18964 "The value to match the performance function to if the Equates method is selected"
  18960 "Adds a new optimizing criterion."
  18956 "Deletes this optimizing criterion."
  18909 "The lowest acceptable value for the optimized parameter"
  18913 "The highest acceptable value for the optimized parameter"
  18917 "The step value for use in stepped Powell optimization"
  18901 "Selects a parameter to optimize"
  18952 "Constraint specified as a Boolean expression such as V(VCC)*I(VCC)<=100mW"
  18948 "Selects the performance function that is to be optimized."
  18977 "Adds a new parameter to optimize."
  18981 "Deletes this parameter."
  18905 "The parameter to be optimized"
  18906 "The second parameter to be optimized"
  18907 "The third parameter to be optimized"
  18908 "The fourth parameter to be optimized"
  18939 "Starts the optimizer."
  18969 "Stops the optimizer."
  18975 "Changes the circuit parameter values to the optimized values."
  18976 "Sets the numeric format for values displayed in the optimizer dialog box."
  18986 "Specifies success criteria for optimizer."
  18937 "Selects the standard Powell optimizer."
  18938 "Selects the stepped Powell optimizer. Steps values through a specified range, optimizing at each step and retaining the best result. Suitable where multiple local optima exist."
  18700 "Thins the stored data points, now or while later runs store them.\nReduce Data Points"
  18701 "Every how many points a saved run writes."
  18702 "Every how many points a run keeps in its curves."
  18703 "Thins the points stored now."
  18704 "Thins the points of later runs as they are computed."
  5400 "Shows and edits the state variables of the analysis.\nState Variables"
  5402 "Sets every voltage and current to zero and every digital level to X."
  5403 "Reads the state variables from a file."
  5404 "Writes the state variables to a file."
  5405 "Prints the state variables to a text file."
  5406 "Puts the state variables into .IC statements in the text area."
  5410 "The voltage value on the indicated node"
  5411 "The current value on the indicated inductor"
  5412 "The digital level on the indicated node"
  10144 "State Variable (*.TOP)|*.top|"
  10131 "Monte Carlo (*.tno;*.ano;*.dno)|*.tno;*.ano;*.dno|"
  18101 "The part, model, or variable name"
  18102 "The attribute or model parameter to be stepped."
  18103 "The starting value"
  18104 "The ending value"
  18105 "The step value"
  18106 "Steps in a linear fashion. New = Old + Step Value"
  18107 "Steps in a log fashion. New = Old * Step Value "
  18108 "Steps through the listed values."
  18109 "Selects simple (non-model) components."
  18110 "Selects models."
  18111 "Selects symbolic variables, created by .define or .param statements)"
  18113 "Enables stepping of the parameters shown on the panel."
  18114 "Disables stepping of the parameters shown on the panel."
  18115 "Steps all variables simultaneously."
  18116 "Steps variables in nested loops"
END
; the analysis plot's Properties: the Plot page
DIALOG 15684 0 0 260 150 "Plot" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Curves" 6 4 60 8
  CONTROL ListBox 20202 "" 6 14 160 80 VSCROLL BORDER TABSTOP
  CONTROL Button 20203 "Show" 174 16 60 10 AUTOCHECKBOX TABSTOP
  CONTROL Static -1 "Plot Group" 174 34 44 8
  CONTROL ComboBox 20204 "" 220 32 34 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static -1 "Plot Type" 174 52 44 8
  CONTROL ComboBox 1264 "" 174 62 80 60 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static -1 "Title" 6 104 40 8
  CONTROL Edit 20300 "" 6 114 200 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 20301 "Auto" 212 116 40 10 AUTOCHECKBOX TABSTOP
END
; the analysis plot's Properties: the Scales and Formats page
DIALOG 15681 0 0 300 226 "Scales and Formats" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Curves" 6 4 60 8
  CONTROL ListBox 20211 "" 6 14 288 40 VSCROLL BORDER TABSTOP
  CONTROL Static -1 "X Axis" 70 60 60 8
  CONTROL Static -1 "Y Axis" 190 60 60 8
  CONTROL Static -1 "Range Low" 6 74 60 8
  CONTROL Edit 20212 "" 70 72 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Edit 20213 "" 190 72 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static -1 "Range High" 6 90 60 8
  CONTROL Edit 20214 "" 70 88 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Edit 20215 "" 190 88 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static -1 "Grid Spacing" 6 106 60 8
  CONTROL Edit 20225 "" 70 104 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Edit 20226 "" 190 104 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static -1 "Bold Grid Spacing" 6 122 62 8
  CONTROL Edit 20227 "" 70 120 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Edit 20228 "" 190 120 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 20216 "Auto Scale" 70 136 50 14 TABSTOP
  CONTROL Button 20221 "Log" 126 138 40 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 20217 "Auto Scale" 190 136 50 14 TABSTOP
  CONTROL Button 20222 "Log" 246 138 40 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 19736 "Scale Format" 70 154 50 14 TABSTOP
  CONTROL Static 19748 "" 124 157 46 8
  CONTROL Button 19737 "Scale Format" 190 154 50 14 TABSTOP
  CONTROL Static 19749 "" 244 157 46 8
  CONTROL Button 19739 "Value Format" 70 172 50 14 TABSTOP
  CONTROL Static 19752 "" 124 175 46 8
  CONTROL Button 19740 "Value Format" 190 172 50 14 TABSTOP
  CONTROL Static 19753 "" 244 175 46 8
  CONTROL Static -1 "Slope Calculation" 6 194 62 8
  CONTROL ComboBox 20223 "" 70 192 80 60 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Button 20219 "Use Common Formats" 190 190 90 14 TABSTOP
  CONTROL Button 20218 "Same Y Scales" 6 210 70 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 20224 "Static Grids" 80 210 60 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 20220 "Save Range Edits" 150 210 80 10 AUTOCHECKBOX TABSTOP
END
STRINGS
  20220 "If checked, all range edits are retained (copied to the Analysis Limits dialog box)."
  20223 "Slope calculation method for Cursor mode table."
  20224 "Sets the X and Y grids to a static location in the plot window"
END
; the 2D plots' Properties: the Colors, Fonts, and Lines page
DIALOG 15682 0 0 300 196 "Colors, Fonts, and Lines" FONT 8 "MS Sans Serif"
  CONTROL ListBox 20201 "" 6 6 100 132 VSCROLL BORDER TABSTOP
  CONTROL Button 20200 "" 110 2 90 90 GROUPBOX
  CONTROL Button 19800 "" 114 14 10 10 TABSTOP
  CONTROL Button 20209 "" 204 2 90 90 GROUPBOX
  CONTROL Button 19865 "" 208 14 10 10 TABSTOP
  CONTROL Static -1 "Width" 110 98 30 8
  CONTROL ComboBox 20205 "" 110 108 30 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static -1 "Pattern" 146 98 40 8
  CONTROL ComboBox 15683 "" 146 108 60 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Button 20206 "Rainbow" 214 110 60 10 AUTOCHECKBOX TABSTOP
  CONTROL ComboBox 1001 "" 6 144 100 80 DROPDOWN SORT VSCROLL TABSTOP
  CONTROL ComboBox 1002 "" 110 144 60 60 DROPDOWN VSCROLL TABSTOP
  CONTROL ComboBox 1003 "" 174 144 36 80 DROPDOWN VSCROLL TABSTOP
  CONTROL Button 1004 "Stri&keout" 6 164 50 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 1005 "&Underline" 6 176 50 10 AUTOCHECKBOX TABSTOP
  CONTROL Static 1006 "AaBbYyZz" 110 162 100 26 HIDDEN
  CONTROL Button 1348 "&Default" 236 174 48 14 TABSTOP
END
STRINGS
  20201 "Chooses the object whose colors, font and lines are edited."
  20205 "Sets the waveform line thickness."
  15683 "Controls the pattern of the selected waveform."
  20206 "Stepped waveforms are drawn in a range of colors."
END
; the analysis plot's Properties: the Header page
DIALOG 15690 0 0 300 150 "Header" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Left" 6 4 90 8
  CONTROL Edit 15691 "" 6 14 92 60 BORDER TABSTOP MULTILINE AUTOVSCROLL
  CONTROL Static -1 "Center" 104 4 90 8
  CONTROL Edit 15692 "" 104 14 92 60 BORDER TABSTOP MULTILINE AUTOVSCROLL CENTER
  CONTROL Static -1 "Right" 202 4 90 8
  CONTROL Edit 15693 "" 202 14 92 60 BORDER TABSTOP MULTILINE AUTOVSCROLL RIGHT
  CONTROL Button -1 "Delimiter" 6 80 288 30 GROUPBOX
  CONTROL Button 15694 "Tab" 12 94 40 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 15695 "Semicolon" 56 94 50 10 AUTORADIOBUTTON
  CONTROL Button 15696 "Comma" 110 94 40 10 AUTORADIOBUTTON
  CONTROL Button 15697 "Space" 154 94 40 10 AUTORADIOBUTTON
  CONTROL Button 15698 "Other" 198 94 40 10 AUTORADIOBUTTON
  CONTROL Edit 15699 "" 242 92 20 12 BORDER TABSTOP
END
STRINGS
  15694 "Set tab delimiter for the numeric output file."
  15695 "Set semicolon delimiter for the numeric output file."
  15696 "Set comma delimiter for the numeric output file."
  15697 "Set space delimiter for the numeric output file."
  15698 "Set other delimiter for the numeric output file."
  15701 "Chooses the waveform to save to the user file."
  15705 "Defines the name of the waveform to be saved."
  15706 "Browses for user files."
  15707 "User file name."
  15702 "Saves the waveform to the user file."
  15703 "Deletes the waveform from the user file."
END
; the analysis plot's Properties: the Save Curves page (10 and 20 stepped slots)
DIALOG 15700 0 0 300 182 "Save Curves" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Curves" 6 4 60 8
  CONTROL ListBox 15701 "" 6 14 140 52 VSCROLL BORDER TABSTOP
  CONTROL Static -1 "Save Curve" 152 14 44 8
  CONTROL Static 15704 "" 198 14 96 8
  CONTROL Static -1 "As (New Name)" 152 28 60 8
  CONTROL Edit 15705 "" 152 38 142 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static -1 "In File" 152 54 40 8
  CONTROL Edit 15707 "" 152 64 142 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 15706 "Browse..." 152 80 44 14 TABSTOP
  CONTROL Button 15702 "Save" 200 80 44 14 TABSTOP
  CONTROL Button 15703 "Delete" 250 80 44 14 TABSTOP
  CONTROL Static 20500 "Temperature" 6 72 60 8
  CONTROL ComboBox 20501 "" 6 82 60 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20502 "" 6 100 54 8
  CONTROL ComboBox 20522 "" 6 110 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20503 "" 64 100 54 8
  CONTROL ComboBox 20523 "" 64 110 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20504 "" 122 100 54 8
  CONTROL ComboBox 20524 "" 122 110 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20505 "" 180 100 54 8
  CONTROL ComboBox 20525 "" 180 110 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20506 "" 238 100 54 8
  CONTROL ComboBox 20526 "" 238 110 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20507 "" 6 126 54 8
  CONTROL ComboBox 20527 "" 6 136 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20508 "" 64 126 54 8
  CONTROL ComboBox 20528 "" 64 136 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20509 "" 122 126 54 8
  CONTROL ComboBox 20529 "" 122 136 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20510 "" 180 126 54 8
  CONTROL ComboBox 20530 "" 180 136 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20511 "" 238 126 54 8
  CONTROL ComboBox 20531 "" 238 136 54 80 DROPDOWNLIST VSCROLL TABSTOP
END
DIALOG 15709 0 0 300 234 "Save Curves" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Curves" 6 4 60 8
  CONTROL ListBox 15701 "" 6 14 140 52 VSCROLL BORDER TABSTOP
  CONTROL Static -1 "Save Curve" 152 14 44 8
  CONTROL Static 15704 "" 198 14 96 8
  CONTROL Static -1 "As (New Name)" 152 28 60 8
  CONTROL Edit 15705 "" 152 38 142 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static -1 "In File" 152 54 40 8
  CONTROL Edit 15707 "" 152 64 142 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 15706 "Browse..." 152 80 44 14 TABSTOP
  CONTROL Button 15702 "Save" 200 80 44 14 TABSTOP
  CONTROL Button 15703 "Delete" 250 80 44 14 TABSTOP
  CONTROL Static 20500 "Temperature" 6 72 60 8
  CONTROL ComboBox 20501 "" 6 82 60 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20502 "" 6 100 54 8
  CONTROL ComboBox 20522 "" 6 110 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20503 "" 64 100 54 8
  CONTROL ComboBox 20523 "" 64 110 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20504 "" 122 100 54 8
  CONTROL ComboBox 20524 "" 122 110 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20505 "" 180 100 54 8
  CONTROL ComboBox 20525 "" 180 110 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20506 "" 238 100 54 8
  CONTROL ComboBox 20526 "" 238 110 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20507 "" 6 126 54 8
  CONTROL ComboBox 20527 "" 6 136 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20508 "" 64 126 54 8
  CONTROL ComboBox 20528 "" 64 136 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20509 "" 122 126 54 8
  CONTROL ComboBox 20529 "" 122 136 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20510 "" 180 126 54 8
  CONTROL ComboBox 20530 "" 180 136 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20511 "" 238 126 54 8
  CONTROL ComboBox 20531 "" 238 136 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20512 "" 6 152 54 8
  CONTROL ComboBox 20532 "" 6 162 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20513 "" 64 152 54 8
  CONTROL ComboBox 20533 "" 64 162 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20514 "" 122 152 54 8
  CONTROL ComboBox 20534 "" 122 162 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20515 "" 180 152 54 8
  CONTROL ComboBox 20535 "" 180 162 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20516 "" 238 152 54 8
  CONTROL ComboBox 20536 "" 238 162 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20517 "" 6 178 54 8
  CONTROL ComboBox 20537 "" 6 188 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20518 "" 64 178 54 8
  CONTROL ComboBox 20538 "" 64 188 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20519 "" 122 178 54 8
  CONTROL ComboBox 20539 "" 122 188 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20520 "" 180 178 54 8
  CONTROL ComboBox 20540 "" 180 188 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20521 "" 238 178 54 8
  CONTROL ComboBox 20541 "" 238 188 54 80 DROPDOWNLIST VSCROLL TABSTOP
END
; the performance plot's Properties: the Plot page
DIALOG 15712 0 0 300 210 "Plot" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Plots" 6 4 60 8
  CONTROL ListBox 20202 "" 6 14 150 48 VSCROLL BORDER TABSTOP
  CONTROL Button 15715 "Add" 162 14 40 14 TABSTOP
  CONTROL Button 15716 "Delete" 162 32 40 14 TABSTOP
  CONTROL Button 20203 "Show" 210 16 60 10 AUTOCHECKBOX TABSTOP
  CONTROL Static -1 "Plot Group" 210 34 44 8
  CONTROL ComboBox 20204 "" 256 32 36 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Button -1 "Performance Function" 6 64 288 30 GROUPBOX
  CONTROL Edit 20556 "" 12 76 226 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 20555 "Get" 244 75 44 14 TABSTOP
  CONTROL Static -1 "X Axis" 6 98 60 8
  CONTROL ComboBox 20543 "" 6 108 112 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20500 "Temperature" 124 98 60 8
  CONTROL ComboBox 20501 "" 124 108 60 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20502 "" 6 124 54 8
  CONTROL ComboBox 20522 "" 6 134 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20503 "" 64 124 54 8
  CONTROL ComboBox 20523 "" 64 134 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20504 "" 122 124 54 8
  CONTROL ComboBox 20524 "" 122 134 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20505 "" 180 124 54 8
  CONTROL ComboBox 20525 "" 180 134 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20506 "" 238 124 54 8
  CONTROL ComboBox 20526 "" 238 134 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20507 "" 6 150 54 8
  CONTROL ComboBox 20527 "" 6 160 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20508 "" 64 150 54 8
  CONTROL ComboBox 20528 "" 64 160 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20509 "" 122 150 54 8
  CONTROL ComboBox 20529 "" 122 160 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20510 "" 180 150 54 8
  CONTROL ComboBox 20530 "" 180 160 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 20511 "" 238 150 54 8
  CONTROL ComboBox 20531 "" 238 160 54 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static -1 "Title" 6 178 40 8
  CONTROL Edit 20300 "" 6 188 240 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 20301 "Auto" 252 190 40 10 AUTOCHECKBOX TABSTOP
END
STRINGS
  14570 "Adds a performance plot window of the stepped runs.\nAdd Performance Window"
  14572 "Deletes performance plot windows.\nDelete Performance Windows"
  15715 "Add a new performance plot."
  15716 "Delete highlighted performance plot."
  20202 "List of available waveforms."
  20203 "Controls whether the waveform will be plotted or not."
  20204 "Determines which graph the waveform will appear in."
  20543 "Stepped parameter choice for X axis."
  20522 "Stepped parameter choice."
  20545 "Waveform for the performance function."
END
; the performance plot's Properties: the Format page
DIALOG 15714 0 0 300 210 "Format" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Plots" 6 4 60 8
  CONTROL ListBox 20211 "" 6 14 288 40 VSCROLL BORDER TABSTOP
  CONTROL Static -1 "X Axis" 70 60 60 8
  CONTROL Static -1 "Y Axis" 190 60 60 8
  CONTROL Static -1 "Range Low" 6 74 60 8
  CONTROL Edit 20212 "" 70 72 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Edit 20213 "" 190 72 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static -1 "Range High" 6 90 60 8
  CONTROL Edit 20214 "" 70 88 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Edit 20215 "" 190 88 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static -1 "Grid Spacing" 6 106 60 8
  CONTROL Edit 20225 "" 70 104 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Edit 20226 "" 190 104 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static -1 "Bold Grid Spacing" 6 122 62 8
  CONTROL Edit 20227 "" 70 120 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Edit 20228 "" 190 120 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 20216 "Auto Scale" 70 136 50 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 20221 "Log" 126 136 40 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 20217 "Auto Scale" 190 136 50 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 20222 "Log" 246 136 40 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 19736 "Scale Format" 70 150 50 14 TABSTOP
  CONTROL Static 19748 "" 124 153 46 8
  CONTROL Button 19737 "Scale Format" 190 150 50 14 TABSTOP
  CONTROL Static 19749 "" 244 153 46 8
  CONTROL Button 19739 "Value Format" 70 168 50 14 TABSTOP
  CONTROL Static 19752 "" 124 171 46 8
  CONTROL Button 19740 "Value Format" 190 168 50 14 TABSTOP
  CONTROL Static 19753 "" 244 171 46 8
  CONTROL Button 20218 "Same Y Scales" 6 190 70 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 20219 "Use Common Formats" 90 188 90 14 TABSTOP
  CONTROL Button 20224 "Static Grids" 190 190 60 10 AUTOCHECKBOX TABSTOP
END
STRINGS
  20211 "List of available waveforms"
  20212 "Sets the low range for the X axis."
  20213 "Sets the low range for the Y axis."
  20214 "Sets the high range for the X axis."
  20215 "Sets the high range for the Y axis."
  20225 "Spacing between X grids"
  20226 "Spacing between Y grids"
  20227 "Spacing between X bold grids"
  20228 "Spacing between Y bold grids"
  19736 "Specifies the numeric format for analysis X scales."
  19737 "Specifies the numeric format for analysis Y scales."
  19739 "Specifies the numeric format for X expression values in Cursor mode."
  19740 "Specifies the numeric format for Y expression values in Cursor mode."
  20216 "Auto scales the X axis."
  20217 "Auto scales the Y axis."
  20221 "Selects a log scale for the X axis."
  20222 "Selects a log scale for the Y axis."
  20218 "Copies current Y scale to all other waveforms in the same graph group."
  20219 "Copies current X and Y scale and value formats to all waveforms."
END
; the Monte Carlo histogram's Properties: the Plot and Color pages
DIALOG 17168 0 0 260 130 "Plot" FONT 8 "MS Sans Serif"
  CONTROL Button -1 "What To Plot" 6 4 248 34 GROUPBOX
  CONTROL Edit 20556 "" 12 18 186 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 20555 "Get" 204 17 44 14 TABSTOP
  CONTROL Button 20500 "Temperature" 6 42 120 30 GROUPBOX
  CONTROL ComboBox 20501 "" 12 54 108 80 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Button 17170 "Format" 134 48 44 14 TABSTOP
  CONTROL Static 17171 "" 182 51 72 8
  CONTROL Static -1 "Title" 6 82 40 8
  CONTROL Edit 20300 "" 6 92 200 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 20301 "Auto" 212 94 40 10 AUTOCHECKBOX TABSTOP
END
DIALOG 17175 0 0 300 150 "Color" FONT 8 "MS Sans Serif"
  CONTROL ListBox 20201 "" 6 6 100 136 VSCROLL BORDER TABSTOP
  CONTROL Button 19800 "" 112 6 14 14 TABSTOP
  CONTROL ComboBox 1001 "" 112 96 80 80 DROPDOWN SORT VSCROLL HIDDEN
  CONTROL ComboBox 1002 "" 196 96 50 60 DROPDOWN VSCROLL HIDDEN
  CONTROL ComboBox 1003 "" 250 96 40 80 DROPDOWN VSCROLL HIDDEN
  CONTROL Button 1004 "Stri&keout" 112 114 50 10 AUTOCHECKBOX HIDDEN
  CONTROL Button 1005 "&Underline" 112 126 50 10 AUTOCHECKBOX HIDDEN
  CONTROL Static 1006 "AaBbYyZz" 200 120 86 20 HIDDEN
END
STRINGS
  17144 "Adds a Monte Carlo histogram window.\nAdd Histogram"
  17181 "Deletes Monte Carlo histogram windows.\nDelete Histograms"
  17160 "Writes the statistics of the histogram's values.\nStatistics"
  13850 "Properties"
  13901 "Percent displayed %6.2f"
  13903 "Low"
  13904 "Mean"
  13905 "High"
  13906 "Sigma"
  13912 "Intervals"
  13913 "Low"
  13914 "High"
  20300 "Title field"
  21010 "Automatically creates the title from the selected performance function."
  20501 "Temperature choice."
  17170 "Sets the value and scale numeric formats."
END
)KVR";

}  // namespace kv
