// Dialogs, menus and strings of what a run shows beside its plot: the
// Watch window, the Breakpoints and Animate Options dialogs, and Probe
// mode's menus and dialogs.
namespace kv {

extern const char kRunViewResources[];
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
)KVR";

}  // namespace kv
