// Dialogs and strings of the analysis plot window's tools: the DSP
// parameters, the Go To sheets, the labels of branches and points, the
// text of plot objects and the thumbnail.
namespace kv {

extern const char kPlotResources[];
const char kPlotResources[] = R"KVR(
STRINGS
  10151 "Upper Time Limit"
  10152 "Lower Time Limit"
  10153 "Upper Frequency Limit"
  10154 "Lower Frequency Limit"
  17142 "Sets DSP waveform window and data point parameters.\nDSP Parameters"
END
; the grid of the whole-waveform functions (FFT, HARM ...) of an analysis
DIALOG 17142 0 0 206 92 "DSP Parameters" FONT 8 "MS Sans Serif"
  CONTROL Static 101 "" 8 9 84 8
  CONTROL Edit 115 "" 94 7 60 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static 102 "" 8 25 84 8
  CONTROL Edit 116 "" 94 23 60 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static -1 "Number of Points" 8 41 84 8
  CONTROL Edit 117 "" 94 39 60 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button -1 "Status" 8 56 146 28 GROUPBOX
  CONTROL Button 113 "On" 18 68 40 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 114 "Off" 70 68 40 10 AUTORADIOBUTTON
  CONTROL Button 1 "OK" 160 7 40 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 2 "Cancel" 160 24 40 14 TABSTOP
END
)KVR";

}  // namespace kv
