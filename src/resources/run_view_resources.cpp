// Dialogs, menus and strings of what a run shows beside its plot: the
// Watch window, the Breakpoints and Animate Options dialogs, and Probe
// mode's menus and dialogs.
namespace kv {

// A const object at namespace scope has internal linkage in C++, so this extern declaration has to
// come before the definition. Without it the array would be private to this translation unit, and
// code elsewhere that declares kRunViewResources would fail to link.
extern const char kRunViewResources[];
// In a raw string the compiler leaves escapes alone, so \n and \t reach the resource parser as a
// backslash and a letter, and the text must not hold the closing delimiter. A prompt belongs to a
// menu item through its id: 16077 is both the string of plot group 1 and its item in MENU 903.
// Vertical and horizontal axes have ids of their own, such as 16062 and 16064 for Linear. Control
// ids mean something only within their dialog: 17134 is the temperature in DIALOG 16074, the
// maximum change in 16075 and a combo box in 16076.
const char kRunViewResources[] = R"KVR(
STRINGS
  17176 "Shows the Watch window of the analysis\nWatch"
  17179 "Sets the conditions that pause a run\nBreakpoints"
  17177 "Chooses how an animated run waits at each point\nAnimate Options"
  16000 "Runs the analysis again for the probe\nNew Run"
  16002 "Deletes every probe curve\nDelete All Curves"
  16003 "Plots analog and digital curves in groups of their own\nSeparate Analog and Digital"
  16004 "Each click replaces the curve\nOne Curve"
  16005 "Each click adds a curve\nMany Curves"
  16006 "The run saves every variable\nSave All"
  16007 "The run saves voltages and currents only\nSave V and I Only"
  16087 "Deletes the chosen probe curves\nDelete Curves"
  16088 "Adds a curve of an expression\nAdd Curve"
  16008 "Probe clicks plot node voltages on the vertical axis\nVoltage"
  16009 "Probe clicks plot currents on the vertical axis\nCurrent"
  16010 "Probe clicks plot energies on the vertical axis\nEnergy"
  16011 "Probe clicks plot powers on the vertical axis\nPower"
  16012 "Probe clicks plot resistances on the vertical axis\nResistance"
  16013 "Probe clicks plot charges on the vertical axis\nCharge"
  16014 "Probe clicks plot capacitances on the vertical axis\nCapacitance"
  16015 "Probe clicks plot fluxes on the vertical axis\nFlux"
  16016 "Probe clicks plot inductances on the vertical axis\nInductance"
  16017 "Probe clicks plot B fields on the vertical axis\nB Field"
  16018 "Probe clicks plot H fields on the vertical axis\nH Field"
  16019 "Probe clicks plot time on the vertical axis\nTime"
  16020 "Probe clicks plot node voltages on the horizontal axis\nVoltage"
  16021 "Probe clicks plot currents on the horizontal axis\nCurrent"
  16022 "Probe clicks plot energies on the horizontal axis\nEnergy"
  16023 "Probe clicks plot powers on the horizontal axis\nPower"
  16024 "Probe clicks plot resistances on the horizontal axis\nResistance"
  16025 "Probe clicks plot charges on the horizontal axis\nCharge"
  16026 "Probe clicks plot capacitances on the horizontal axis\nCapacitance"
  16027 "Probe clicks plot fluxes on the horizontal axis\nFlux"
  16028 "Probe clicks plot inductances on the horizontal axis\nInductance"
  16029 "Probe clicks plot B fields on the horizontal axis\nB Field"
  16030 "Probe clicks plot H fields on the horizontal axis\nH Field"
  16031 "Probe clicks plot time on the horizontal axis\nTime"
  16032 "Probe clicks plot node voltages on the vertical axis\nVoltage"
  16033 "Probe clicks plot currents on the vertical axis\nCurrent"
  16034 "Probe clicks plot the input noise on the vertical axis\nInoise"
  16035 "Probe clicks plot the output noise on the vertical axis\nOnoise"
  16036 "Probe clicks plot frequency on the vertical axis\nFrequency"
  16043 "Probe clicks plot node voltages on the horizontal axis\nVoltage"
  16044 "Probe clicks plot currents on the horizontal axis\nCurrent"
  16045 "Probe clicks plot the input noise on the horizontal axis\nInoise"
  16046 "Probe clicks plot the output noise on the horizontal axis\nOnoise"
  16047 "Probe clicks plot frequency on the horizontal axis\nFrequency"
  16054 "Probe clicks plot node voltages on the vertical axis\nVoltage"
  16055 "Probe clicks plot currents on the vertical axis\nCurrent"
  16056 "Probe clicks plot powers on the vertical axis\nPower"
  16057 "Probe clicks plot node voltages on the horizontal axis\nVoltage"
  16059 "Probe clicks plot currents on the horizontal axis\nCurrent"
  16060 "Probe clicks plot powers on the horizontal axis\nPower"
  16037 "Probe curves show the magnitude on the vertical axis\nMagnitude"
  16038 "Probe curves show the magnitude in decibels on the vertical axis\nMagnitude(dB)"
  16039 "Probe curves show the phase on the vertical axis\nPhase"
  16040 "Probe curves show the group delay on the vertical axis\nGroup Delay"
  16041 "Probe curves show the real part on the vertical axis\nReal Part"
  16042 "Probe curves show the imaginary part on the vertical axis\nImag Part"
  16048 "Probe curves show the magnitude on the horizontal axis\nMagnitude"
  16049 "Probe curves show the magnitude in decibels on the horizontal axis\nMagnitude(dB)"
  16050 "Probe curves show the phase on the horizontal axis\nPhase"
  16051 "Probe curves show the group delay on the horizontal axis\nGroup Delay"
  16052 "Probe curves show the real part on the horizontal axis\nReal Part"
  16053 "Probe curves show the imaginary part on the horizontal axis\nImag Part"
  16062 "A linear vertical scale for new probe curves\nLinear"
  16063 "A logarithmic vertical scale for new probe curves\nLog"
  16064 "A linear horizontal scale for new probe curves\nLinear"
  16065 "A logarithmic horizontal scale for new probe curves\nLog"
  16077 "New probe curves go to plot group 1\nPlot Group 1"
  16078 "New probe curves go to plot group 2\nPlot Group 2"
  16079 "New probe curves go to plot group 3\nPlot Group 3"
  16080 "New probe curves go to plot group 4\nPlot Group 4"
  16081 "New probe curves go to plot group 5\nPlot Group 5"
  16082 "New probe curves go to plot group 6\nPlot Group 6"
  16083 "New probe curves go to plot group 7\nPlot Group 7"
  16084 "New probe curves go to plot group 8\nPlot Group 8"
  16085 "New probe curves go to plot group 9\nPlot Group 9"
  17143 "Closes the analysis window and leaves Probe mode\nExit Probe"
END
; the pause conditions of the analysis: the one being typed above, the
; list below with a check mark each
DIALOG 1080 0 0 250 150 "Breakpoints" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Break &at:" 8 8 180 8
  CONTROL Edit 1087 "" 8 18 180 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static -1 "Breakpoints:" 8 36 180 8
  CONTROL CheckListBox 1081 "" 8 46 180 96 BORDER VSCROLL TABSTOP
  CONTROL Button 1 "OK" 198 8 44 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 2 "Cancel" 198 26 44 14 TABSTOP
  CONTROL Button 9 "&Help" 198 44 44 14 TABSTOP
  CONTROL Button 1085 "&Remove" 198 72 44 14 TABSTOP
  CONTROL Button 1086 "Remove &All" 198 90 44 14 TABSTOP
END
; how an animated run waits at each data point
DIALOG 17360 0 0 206 80 "Animate Options" FONT 8 "MS Sans Serif"
  CONTROL Button 17361 "Don't Wait" 10 8 120 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 17362 "Wait for Key Press" 10 22 120 10 AUTORADIOBUTTON
  CONTROL Button 17363 "Wait for Time Delay" 10 36 120 10 AUTORADIOBUTTON
  CONTROL Static 101 "Time Delay" 22 54 50 8
  CONTROL Edit 10 "" 76 52 50 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 1 "OK" 156 8 44 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 2 "Cancel" 156 26 44 14 TABSTOP
END
; Probe mode's menus: the probe's own, then per analysis the kinds of
; the vertical and the horizontal axis
MENU 903
  ITEM 16000 "&New Run\tF2"
  ITEM 16070 "&Limits...\tF9"
  SEPARATOR
  ITEM 16088 "&Add Curve"
  ITEM 16087 "Delete Curves..."
  ITEM 16002 "Delete All Curves\tCtrl+F9"
  ITEM 16003 "Separate Analog and Digital"
  SEPARATOR
  ITEM 16004 "One Curve"
  ITEM 16005 "Many Curves"
  SEPARATOR
  ITEM 16006 "Save All"
  ITEM 16007 "Save V and I Only"
  SEPARATOR
  POPUP "Plot Group"
    ITEM 16077 "1"
    ITEM 16078 "2"
    ITEM 16079 "3"
    ITEM 16080 "4"
    ITEM 16081 "5"
    ITEM 16082 "6"
    ITEM 16083 "7"
    ITEM 16084 "8"
    ITEM 16085 "9"
  END
  ITEM 17143 "E&xit Probe\tF3"
END
MENU 904
  ITEM 16008 "Voltage"
  ITEM 16009 "Current"
  ITEM 16010 "Energy"
  ITEM 16011 "Power"
  ITEM 16012 "Resistance"
  ITEM 16013 "Charge"
  ITEM 16014 "Capacitance"
  ITEM 16015 "Flux"
  ITEM 16016 "Inductance"
  ITEM 16017 "B Field"
  ITEM 16018 "H Field"
  ITEM 16019 "Time"
  SEPARATOR
  ITEM 16062 "Linear"
  ITEM 16063 "Log"
END
MENU 905
  ITEM 16032 "Voltage"
  ITEM 16033 "Current"
  ITEM 16034 "Inoise"
  ITEM 16035 "Onoise"
  ITEM 16036 "Frequency"
  SEPARATOR
  ITEM 16037 "Magnitude"
  ITEM 16038 "Magnitude(dB)"
  ITEM 16039 "Phase"
  ITEM 16040 "Group Delay"
  ITEM 16041 "Real Part"
  ITEM 16042 "Imag Part"
  SEPARATOR
  ITEM 16062 "Linear"
  ITEM 16063 "Log"
END
MENU 906
  ITEM 16054 "Voltage"
  ITEM 16055 "Current"
  ITEM 16056 "Power"
  SEPARATOR
  ITEM 16062 "Linear"
  ITEM 16063 "Log"
END
MENU 907
  ITEM 16020 "Voltage"
  ITEM 16021 "Current"
  ITEM 16022 "Energy"
  ITEM 16023 "Power"
  ITEM 16024 "Resistance"
  ITEM 16025 "Charge"
  ITEM 16026 "Capacitance"
  ITEM 16027 "Flux"
  ITEM 16028 "Inductance"
  ITEM 16029 "B Field"
  ITEM 16030 "H Field"
  ITEM 16031 "Time"
  SEPARATOR
  ITEM 16064 "Linear"
  ITEM 16065 "Log"
END
MENU 908
  ITEM 16043 "Voltage"
  ITEM 16044 "Current"
  ITEM 16045 "Inoise"
  ITEM 16046 "Onoise"
  ITEM 16047 "Frequency"
  SEPARATOR
  ITEM 16048 "Magnitude"
  ITEM 16049 "Magnitude(dB)"
  ITEM 16050 "Phase"
  ITEM 16051 "Group Delay"
  ITEM 16052 "Real Part"
  ITEM 16053 "Imag Part"
  SEPARATOR
  ITEM 16064 "Linear"
  ITEM 16065 "Log"
END
MENU 909
  ITEM 16057 "Voltage"
  ITEM 16059 "Current"
  ITEM 16060 "Power"
  SEPARATOR
  ITEM 16064 "Linear"
  ITEM 16065 "Log"
END
; the probe's Add Curve: the expression of the vertical axis
DIALOG 16088 0 0 250 54 "Add Expression" FONT 8 "MS Sans Serif"
  CONTROL Edit 10 "" 8 8 234 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 1 "OK" 84 32 50 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 2 "Cancel" 138 32 50 14 TABSTOP
  CONTROL Button 9 "Help" 192 32 50 14 TABSTOP
END
; the probe's power or energy names of a click: the caller sets the caption
DIALOG 15800 0 0 150 82 "" FONT 8 "MS Sans Serif"
  CONTROL ListBox 15801 "" 6 6 82 70 EXTENDEDSEL VSCROLL BORDER TABSTOP
  CONTROL Button 1 "OK" 94 6 50 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 2 "Cancel" 94 24 50 14 TABSTOP
END
; the probe's variables of a digital part, macro or subcircuit clicked:
; its pins and the nodes and parts inside it, several chosen at once
DIALOG 16086 0 0 210 118 "Select Variables" FONT 8 "MS Sans Serif"
  CONTROL ListBox 109 "" 7 7 138 104 EXTENDEDSEL VSCROLL BORDER TABSTOP
  CONTROL Button 1 "OK" 152 7 52 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 2 "Cancel" 152 24 52 14 TABSTOP
  CONTROL Button 9 "&Help..." 152 41 52 14 TABSTOP
END
; the probe's pin variables of a part named in a SPICE text
DIALOG 16089 0 0 170 118 "Select Variables" FONT 8 "MS Sans Serif"
  CONTROL ListBox 109 "" 7 7 98 104 EXTENDEDSEL VSCROLL BORDER TABSTOP
  CONTROL Button 1 "OK" 112 7 52 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 2 "Cancel" 112 24 52 14 TABSTOP
  CONTROL Button 9 "&Help..." 112 41 52 14 TABSTOP
END
; the short forms of the Analysis Limits dialogs in Probe mode
DIALOG 16074 0 0 250 72 "Transient Analysis Limits" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Time Range" 6 8 74 8
  CONTROL Edit 17131 "" 82 6 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static -1 "Maximum Time Step" 6 22 74 8
  CONTROL Edit 17132 "" 82 20 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static -1 "Temperature" 6 36 74 8
  CONTROL Edit 17134 "" 82 34 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL ComboBox 17123 "" 186 34 50 60 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static -1 "State Variables" 6 50 74 8
  CONTROL ComboBox 17118 "" 82 48 100 60 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Button 17120 "Operating Point" 186 6 60 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 8 "Close" 192 52 50 14 DEFPUSHBUTTON TABSTOP
END
DIALOG 16075 0 0 250 100 "AC Analysis Limits" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Frequency Range" 6 8 74 8
  CONTROL Edit 17131 "" 82 6 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static -1 "Number of Points" 6 22 74 8
  CONTROL Edit 17132 "" 82 20 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static -1 "Temperature" 6 36 74 8
  CONTROL Edit 17133 "" 82 34 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL ComboBox 17123 "" 186 34 50 60 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static -1 "Maximum Change %" 6 50 74 8
  CONTROL Edit 17134 "" 82 48 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static -1 "Noise Input" 6 64 74 8
  CONTROL Edit 17135 "" 82 62 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static -1 "Noise Output" 6 78 74 8
  CONTROL Edit 17136 "" 82 76 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL ComboBox 17119 "" 186 6 50 60 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL ComboBox 17118 "" 186 62 50 60 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Button 8 "Close" 192 80 50 14 DEFPUSHBUTTON TABSTOP
END
DIALOG 16076 0 0 250 100 "DC Analysis Limits" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Variable 2 Range" 6 8 74 8
  CONTROL Edit 17131 "" 82 6 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static -1 "Variable 2 Name" 6 22 74 8
  CONTROL ComboBox 17132 "" 82 20 100 120 DROPDOWN VSCROLL TABSTOP
  CONTROL ComboBox 17139 "" 186 20 50 120 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static -1 "Variable 1 Range" 6 36 74 8
  CONTROL Edit 17133 "" 82 34 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static -1 "Variable 1 Name" 6 50 74 8
  CONTROL ComboBox 17134 "" 82 48 100 120 DROPDOWN VSCROLL TABSTOP
  CONTROL ComboBox 17138 "" 186 48 50 120 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static -1 "Temperature" 6 64 74 8
  CONTROL Edit 17136 "" 82 62 100 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL ComboBox 17123 "" 186 62 50 60 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL ComboBox 17122 "" 186 6 50 60 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL ComboBox 17119 "" 186 34 50 60 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static -1 "Maximum Change %" 6 78 74 8
  CONTROL Edit 17137 "" 82 76 30 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 8 "Close" 192 80 50 14 DEFPUSHBUTTON TABSTOP
END
)KVR";

}  // namespace kv
