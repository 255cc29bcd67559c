// The analysis plot window and the keys its circuit keeps: taken when the
// window opens on a circuit that has them, given back when it closes.
#include <algorithm>

#include "core/preferences.h"
#include "plot/analysis_plot_view.h"
#include "plot/plot_color_page.h"

namespace kv {

void CG2DDraw::ApplyWindowKeys(const PlotWindowSettings& keys) {
  // The whole set is kept, because StoreWindowKeys starts from this copy: a key that has no field
  // in the view comes back out as it came in.
  windowKeys = keys;
  if (!keys.present) {
    // A circuit without them: the defaults of new analysis plots.
    TakeDefaultPlotLook(*this, true);
    const Preferences& p = GetPreferences();
    sameYScales = p.g2dSameYScales != 0;
    for (PlotAnalysisKeys& a : windowKeys.analyses) {
      a.gridWeight = gridWeight, a.gridPattern = uint8_t(gridPattern);
      a.staticGrids = p.g2dStaticGrids != 0 ? 1 : 0;
    }
    return;
  }
  sameYScales = keys.sameYScales != 0;
  interceptTrackers = keys.trackerIntercept != 0;
  mouseTracker = keys.trackerMouse != 0;
  cursorTrackers = keys.trackerCursor != 0;
  thumbnailRect = {keys.thumbnail[0], keys.thumbnail[1], keys.thumbnail[2], keys.thumbnail[3]};
  for (int a = 0; a < 3; ++a) {
    // An interval below 1 is raised to 1: a stored 0 gives 1, a stored 5 stays 5.
    displayEvery[a] = std::max(1, keys.analyses[a].reduceDisplay);
    saveEvery[a] = std::max(1, keys.analyses[a].reduceSave);
  }
  plotBackColor = keys.graphBackground;
  gridColor = keys.gridColour;
  // The colour is taken even when the height tested below is 0 and the font itself is not.
  textColor = keys.analysisText.colour;
  backColor = keys.windowBackground;
  baselineColor = keys.baselineColour;
  selectColor = keys.selectColour;
  selectBoxColor = keys.selectBoxColour;
  cursorColor[0] = keys.cursorPrimary;
  cursorColor[1] = keys.cursorSecondary;
  trackerBackColor = keys.trackerBackground;
  dataPointBackColor = keys.dataPointLabelsBack;
  objectFont = keys.objectDefault;
  trackerFont = keys.trackerForeground;
  dataPointFont = keys.dataPointLabelsFore;
  // Codes 1 to 255 fit one character; 0 or anything outside that range leaves the present
  // separator.
  if (keys.numOutDelimiter > 0 && keys.numOutDelimiter < 256) columnSeparator = char(keys.numOutDelimiter);
  // A font of the default height keeps the plot's own.
  if (keys.analysisText.height) {
    MakeLogFont(keys.analysisText, plotFont);
    workingFont = plotFont;
  }
}

void CG2DDraw::StoreWindowKeys(PlotWindowSettings& keys) const {
  // The copy must come first: done later, it would overwrite the fields set below with the older
  // values in windowKeys.
  keys = windowKeys;
  keys.present = true;
  keys.sameYScales = sameYScales;
  keys.trackerIntercept = interceptTrackers;
  keys.trackerMouse = mouseTracker;
  keys.trackerCursor = cursorTrackers;
  keys.thumbnail[0] = thumbnailRect.left, keys.thumbnail[1] = thumbnailRect.top;
  keys.thumbnail[2] = thumbnailRect.right, keys.thumbnail[3] = thumbnailRect.bottom;
  for (int a = 0; a < 3; ++a) {
    keys.analyses[a].reduceDisplay = displayEvery[a];
    keys.analyses[a].reduceSave = saveEvery[a];
  }
  keys.graphBackground = plotBackColor;
  keys.gridColour = gridColor;
  keys.windowBackground = backColor;
  keys.baselineColour = baselineColor;
  keys.selectColour = selectColor;
  keys.selectBoxColour = selectBoxColor;
  keys.cursorPrimary = cursorColor[0];
  keys.cursorSecondary = cursorColor[1];
  keys.trackerBackground = trackerBackColor;
  keys.dataPointLabelsBack = dataPointBackColor;
  keys.objectDefault = objectFont;
  keys.trackerForeground = trackerFont;
  keys.dataPointLabelsFore = dataPointFont;
  // A plain char may be signed: code 200 would be stored as -56 and fail the range test in
  // ApplyWindowKeys, so it goes through unsigned char and stays 200.
  keys.numOutDelimiter = static_cast<unsigned char>(columnSeparator);
  FontSpecFromLogFont(keys.analysisText, plotFont);
  // The colour comes from textColor, since a log font has no place for one, and is set after the
  // font has been filled in.
  keys.analysisText.colour = uint8_t(textColor);
}

}  // namespace kv
