// The analysis tools beside the Limits dialog: Stepping, Monte Carlo,
// State Variables and Data Point Reduction, with their prompts and the
// "&Monte Carlo" menu of analysis mode.
namespace kv {

extern const char kAnalysisToolResources[];
const char kAnalysisToolResources[] = R"KVR(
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
; the Monte Carlo menu of analysis mode
MENU 901
  ITEM 17145 "&Options..."
  ITEM 17144 "&Add Histogram..."
  ITEM 17181 "&Delete Histograms..."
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
)KVR";

}  // namespace kv
