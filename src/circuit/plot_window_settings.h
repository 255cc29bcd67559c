// What a circuit keeps of its analysis plot window: the window's placements,
// the numeric output's header, its colours and fonts, the tracker switches,
// the thumbnail's place, the data point reduction and, per analysis, the
// plot title and grid style. The circuit file's "Analysis" section and its
// per-analysis "Transient", "AC" and "DC" sections hold them (files before
// 6.00 carry some among the circuit window's colours and placements).
#pragma once

#include <string>

#include "circuit/schematic_records.h"
#include "platform/window_types.h"

namespace kv {

// The plot keys of one analysis.
struct PlotAnalysisKeys {
  std::string title;   // the caption when autoTitle is off
  int autoTitle = 1;   // the caption names the circuit and the run
  int gridWeight = 1;  // grid line width, 1-20
  uint8_t gridPattern = 2;  // grid line style (0 solid .. 4 dash-dot-dot)
  int staticGrids = 0;
  int saveForFuture = 0;
  int reduceDisplay = 1, reduceSave = 1;  // every N-th point shown, stored
  PrintPreviewKey printPreview;
};

struct PlotWindowSettings {
  // False until a file gave the plot window's keys or the window stored its
  // own: then the window starts from them and the file carries them.
  bool present = false;
  platform::WINDOWPLACEMENT placement{}, placementInProbe{};
  std::string numOutHeader[3];  // left, centre, right
  int numOutDelimiter = ' ';
  KeyFont analysisText, objectDefault, numOut, trackerForeground, dataPointLabelsFore;
  int gridColour = 8, graphBackground = 15, windowBackground = 15;
  int selectColour = 9, selectBoxColour = 4, cursorPrimary = 7, cursorSecondary = 9;
  int trackerBackground = 11, baselineColour = 12, dataPointLabelsBack = 11;
  int trackerIntercept = 0, trackerMouse = 1, trackerCursor = 1;
  int animateWait = 0, animateWaitTime = 0;
  int sameYScales = 0;
  int thumbnail[4] = {0, 0, 0, 0};  // left, top, right, bottom; all 0 when never shown
  PlotAnalysisKeys analyses[3];
};

}  // namespace kv
