/*
 * Reads, writes and resets the program's preferences. PreferenceRows builds one table that ties
 * each key to a field of the shared Preferences object, and SerializePreferences uses it in both
 * directions; the patch colour, the custom colours and the keys of older files are handled beside
 * it. The Reset functions work on the same object in memory and write no file, and
 * ResetPreferences combines the smaller ones.
 */
#include "ui/preference_section.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/history_list.h"
#include "core/key_file.h"
#include "core/preferences.h"
#include "core/text_helpers.h"
#include "ui/display_attributes.h"

namespace kv {

namespace {

constexpr int kRecentFileListSize = 8;
constexpr const char* kCustomColorKey = "CUSTOM_COLOR_";

// The fixed rows in the order they are written; the display attributes and
// curve styles follow them.
std::vector<KeyTableRow> PreferenceRows() {
  Preferences& p = GetPreferences();
  // Each row holds a key, the address of the live field and the kind of its value, so reading
  // through the table changes the preferences directly. The names are the keys found in existing
  // files: respelling one, even an odd one, would leave the values stored under it unread.
  std::vector<KeyTableRow> rows = {
      {"Main Window Placement", &p.mainWindowPlacement, kKeyWindowPlacement},
      {"Operational Options", &p.operationalOptions, kKeyInt},
      {"Quit Warning", &p.quitWarning, kKeyYesNo},
      {"File Warning", &p.fileWarning, kKeyYesNo},
      {"Component Cursor", &p.componentCursor, kKeyYesNo},
      {"AutoSave", &p.autoSave, kKeyYesNo},
      {"AutoSaveEvery", &p.autoSaveEvery, kKeyYesNo},
      {"AutoSaveMin", &p.autoSaveMinutes, kKeyInt},
      {"Warning Time", &p.warningTime, kKeyDouble},
      {"Add DC Path To Ground", &p.addDcPathToGround, kKeyYesNo},
      {"Check DC Path To Ground", &p.checkDcPathToGround, kKeyYesNo},
      {"Select Wavefrom Color", &p.selectWaveformColor, kKeyYesNo},
      {"Gmin Stepping", &p.gminStepping, kKeyYesNo},
      {"Convergance Asset", &p.convergenceAssist, kKeyYesNo},
      {"Show Slider", &p.showSlider, kKeyYesNo},
      {"Block Select Flag", &p.blockSelectFlag, kKeyYesNo},
      {"Automatically Add Opamp Power Supplies", &p.autoAddOpampPowerSupplies, kKeyYesNo},
      {"Analysis Progress Bar", &p.analysisProgressBar, kKeyYesNo},
      {"Analysis On Top", &p.analysisOnTop, kKeyYesNo},
      {"G2D Same Y Scales", &p.g2dSameYScales, kKeyYesNo},
      {"PFM Same Y Scales", &p.pfmSameYScales, kKeyYesNo},
      {"Status Bar", &p.statusBar, kKeyYesNo},
      {"Status Bar Show Time", &p.statusBarShowTime, kKeyYesNo},
      {"Status Bar Track", &p.statusBarTrack, kKeyYesNo},
      {"ATT Status Bar", &p.attStatusBar, kKeyYesNo},
      {"TagFormat", &p.tagFormat, kKeyNumFormat},
      {"Number of Grids", &p.numberOfGrids, kKeyInt},
      {"NodeVoltageFormat", &p.nodeVoltageFormat, kKeyNumFormat},
      {"OperatingPointFormat", &p.operatingPointFormat, kKeyNumFormat},
      {"OptimizeFormat", &p.optimizeFormat, kKeyNumFormat},
      {"WatchFormat", &p.watchFormat, kKeyNumFormat},
      {"Opamp Power Warning", &p.opampPowerWarning, kKeyYesNo},
      {"Add DC Path To Ground Warning", &p.addDcPathWarning, kKeyYesNo},
      {"Excessive Time Range Warning", &p.excessiveTimePointsWarning, kKeyYesNo},
      {"Excessive Data Points Warning", &p.excessiveDataPointsWarning, kKeyYesNo},
      {"G2D ScaleFormatX", &p.g2dScaleFormat[0], kKeyNumFormat},
      {"G2D ScaleFormatY", &p.g2dScaleFormat[1], kKeyNumFormat},
      {"G2D ValueFormatX", &p.g2dValueFormat[0], kKeyNumFormat},
      {"G2D ValueFormatY", &p.g2dValueFormat[1], kKeyNumFormat},
      {"G2D Slope Calculation", &p.g2dSlope, kKeySlopeMode},
      {"G2D Grid Weight", &p.g2dGridWeight, kKeyCount},
      {"G2D Grid Pattern", &p.g2dGridPattern, kKeyLineStyle},
      {"G2D Static Grids", &p.g2dStaticGrids, kKeyTrueFalse},
      {"PFM ScaleFormatX", &p.pfmScaleFormat[0], kKeyNumFormat},
      {"PFM ScaleFormatY", &p.pfmScaleFormat[1], kKeyNumFormat},
      {"PFM ValueFormatX", &p.pfmValueFormat[0], kKeyNumFormat},
      {"PFM ValueFormatY", &p.pfmValueFormat[1], kKeyNumFormat},
      {"PFM Grid Weight", &p.pfmGridWeight, kKeyCount},
      {"PFM Grid Pattern", &p.pfmGridPattern, kKeyLineStyle},
      {"PFM Static Grids", &p.pfmStaticGrids, kKeyTrueFalse},
      {"G3D ScaleFormatX", &p.g3dScaleFormat[0], kKeyNumFormat},
      {"G3D ScaleFormatY", &p.g3dScaleFormat[1], kKeyNumFormat},
      {"G3D ScaleFormatZ", &p.g3dScaleFormat[2], kKeyNumFormat},
      {"G3D ValueFormatX", &p.g3dValueFormat[0], kKeyNumFormat},
      {"G3D ValueFormatY", &p.g3dValueFormat[1], kKeyNumFormat},
      {"G3D ValueFormatZ", &p.g3dValueFormat[2], kKeyNumFormat},
      {"G3D Slope Calculation", &p.g3dSlope, kKeySlopeMode},
      {"PathDelayFormat", &p.pathDelayFormat, kKeyNumFormat},
      {"CalculatorFormat", &p.calculatorFormat, kKeyNumFormat},
      {"FormulaFormat", &p.formulaFormat, kKeyNumFormat},
      {"NodeRecalc", &p.nodeRecalc, kKeyInt},
      {"AlignZ", &p.alignZ, kKeyYesNo},
      {"Align Cursors", &p.alignCursors, kKeyYesNo},
      {"Default Attributes", nullptr, kKeyComment},
  };
  FontSpec* attributes = DisplayAttributeTable();
  // Attributes with an empty name have no key and are left out of the file.
  for (int i = 0; i < kDisplayAttributeCount; ++i)
    if (*DisplayAttributeName(i)) rows.push_back({DisplayAttributeName(i), &attributes[i], kKeyFont});
  // Static, so that the names outlive this call along with the rows returned. Keys count from 1:
  // style 0 is "G2D Waveform 1".
  static char names[2][kCurveStyleCount][24];
  for (int i = 0; i < kCurveStyleCount; ++i) {
    std::snprintf(names[0][i], sizeof names[0][i], "G2D Waveform %d", i + 1);
    std::snprintf(names[1][i], sizeof names[1][i], "PFM Waveform %d", i + 1);
  }
  for (int i = 0; i < kCurveStyleCount; ++i) rows.push_back({names[0][i], &p.g2dCurveStyles[i], kKeyPlotLineStyle});
  for (int i = 0; i < kCurveStyleCount; ++i) rows.push_back({names[1][i], &p.pfmCurveStyles[i], kKeyPlotLineStyle});
  return rows;
}

void ClampGrids(Preferences& p) {
  // A stored 0 or 1 becomes 2; there is no upper limit here.
  if (p.numberOfGrids < 2) p.numberOfGrids = 2;
}

// The keys older files hold and that are read only.
bool ReadLegacyKey(const char* key, const char* value) {
  Preferences& p = GetPreferences();
  if (EqualsNoCase(key, "Same Y Scales")) {
    p.g2dSameYScales = p.pfmSameYScales = IsYes(value);
  } else if (EqualsNoCase(key, "ScaleFormat")) {
    SetAllScaleFormats(value);
  } else if (EqualsNoCase(key, "ValueFormat")) {
    SetValueFormats(0, 2, value);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Parses the text into seven formats: X and Y of both 2D plot kinds, and X, Y and Z of the 3D
// plots.
void SetAllScaleFormats(const char* text) {
  Preferences& p = GetPreferences();
  for (NumFormat* f : {&p.g2dScaleFormat[0], &p.g2dScaleFormat[1], &p.pfmScaleFormat[0], &p.pfmScaleFormat[1],
                       &p.g3dScaleFormat[0], &p.g3dScaleFormat[1], &p.g3dScaleFormat[2]})
    NumFormat::Parse(*f, text);
}

// Axes 0, 1 and 2 are X, Y and Z, and both ends of the range are included. The 2D plots have no Z,
// so first 1 and last 2 set four formats: Y three times and Z once. Axes outside 0 to 2 are
// skipped.
void SetValueFormats(int first, int last, const char* text) {
  Preferences& p = GetPreferences();
  for (int axis = first; axis <= last && axis <= 2; ++axis) {
    if (axis < 0) continue;
    if (axis < 2) {
      NumFormat::Parse(p.g2dValueFormat[axis], text);
      NumFormat::Parse(p.pfmValueFormat[axis], text);
    }
    NumFormat::Parse(p.g3dValueFormat[axis], text);
  }
}

// Switches all six warnings back on, whatever the user had turned off.
void ResetWarnings() {
  Preferences& p = GetPreferences();
  p.quitWarning = p.fileWarning = p.opampPowerWarning = p.addDcPathWarning = 1;
  p.excessiveTimePointsWarning = p.excessiveDataPointsWarning = 1;
}

void ResetCommonOptions() {
  Preferences& p = GetPreferences();
  // A freshly constructed object supplies the defaults, so for these fields they are kept in one
  // place, the Preferences type.
  const Preferences d;
  p.nodeRecalc = d.nodeRecalc;
  // The length of the recent file list belongs to the list itself, not to Preferences, and so is
  // set separately.
  RecentFiles().SetSize(kRecentFileListSize);
  p.warningTime = d.warningTime;
  p.componentCursor = d.componentCursor;
  p.addDcPathToGround = d.addDcPathToGround;
  p.checkDcPathToGround = d.checkDcPathToGround;
  p.selectWaveformColor = d.selectWaveformColor;
  p.gminStepping = d.gminStepping;
  p.convergenceAssist = d.convergenceAssist;
  p.analysisProgressBar = d.analysisProgressBar;
  p.showSlider = d.showSlider;
  p.blockSelectFlag = d.blockSelectFlag;
  p.autoAddOpampPowerSupplies = d.autoAddOpampPowerSupplies;
  p.analysisOnTop = d.analysisOnTop;
  p.numberOfGrids = d.numberOfGrids;
  p.operationalOptions = d.operationalOptions;
}

// Restores the 2D plot's range of display attributes, its curve styles and its grid. The grid
// values are given here, not taken from a default object, and ResetPerformancePlotDefaults repeats
// the same pair; a change to one has to be weighed for the other.
void ResetAnalysisPlotDefaults() {
  Preferences& p = GetPreferences();
  ResetDisplayAttributeRange(kAttrPlot2DFirst, kAttrPlot2DLast);
  for (int i = 0; i < kCurveStyleCount; ++i) p.g2dCurveStyles[i] = DefaultCurveStyle(i);
  p.g2dGridWeight = 1;
  p.g2dGridPattern = 2;
}

void ResetPerformancePlotDefaults() {
  Preferences& p = GetPreferences();
  ResetDisplayAttributeRange(kAttrPerformanceFirst, kAttrPerformanceLast);
  for (int i = 0; i < kCurveStyleCount; ++i) p.pfmCurveStyles[i] = DefaultCurveStyle(i);
  p.pfmGridWeight = 1;
  p.pfmGridPattern = 2;
}

// Resets formats, attributes, plot styles, common options and warnings. What is not named here or
// in the functions called keeps its value, among them the window placement, the autosave and
// status bar settings, the cursor alignment and the custom colours. A new preference therefore
// needs a line in one of these functions to be reset.
void ResetPreferences() {
  Preferences& p = GetPreferences();
  const Preferences d;
  for (NumFormat* f : {&p.tagFormat, &p.nodeVoltageFormat, &p.operatingPointFormat, &p.pathDelayFormat,
                       &p.optimizeFormat, &p.watchFormat, &p.formulaFormat})
    NumFormat::Parse(*f, "3");
  SetAllScaleFormats("3");
  SetValueFormats(0, 2, "3");
  // The calculator alone gets 16 digits in scientific form; the plain "3" used above has no
  // letter, which CSpinEdit shows as engineering with three digits.
  NumFormat::Parse(p.calculatorFormat, "16e");
  // Resets the whole attribute table; the two plot resets that follow go over their own ranges
  // again and add curve styles and grids.
  ResetDisplayAttributes();
  ResetAnalysisPlotDefaults();
  ResetPerformancePlotDefaults();
  ResetCommonOptions();
  ResetWarnings();
  p.g2dSameYScales = p.pfmSameYScales = 1;
  p.g2dStaticGrids = p.pfmStaticGrids = 0;
  p.g2dSlope = p.g3dSlope = kSlopeNormal;
  p.patchColor = d.patchColor;
}

// Mode 1 writes and any other mode reads; both return the file's error. When reading, a key that
// is absent leaves its field unchanged, so defaults have to be in place beforehand.
int SerializePreferences(CKeyFile& file) {
  Preferences& p = GetPreferences();
  const std::vector<KeyTableRow> rows = PreferenceRows();
  if (file.mode == 1) {
    file.WriteTable(rows.data(), int(rows.size()));
    // These values have no table row: the patch colour is stored by name and each custom colour
    // under a numbered key, counted from 0. The reading loop needs a matching branch for each.
    file.WriteString("G3D PatchColor", PatchColorName(p.patchColor));
    for (int n = 0; n < kPreferenceCustomColors; ++n) {
      char key[24];
      std::snprintf(key, sizeof key, "%s%d", kCustomColorKey, n);
      file.WriteInt(key, p.customColors[n]);
    }
    ClampGrids(p);
    return file.error;
  }
  char line[kKeyLineSize], key[kKeyLineSize], value[kKeyLineSize];
  while (file.NextLine(line, sizeof line)) {
    SplitKeyValue(line, key, sizeof key, value, sizeof value);
    // The table is tried first, and the first branch that recognises a key ends the work on that
    // line; the old keys come last.
    if (file.ReadTableKey(rows.data(), int(rows.size()), key, value)) continue;
    const size_t prefix = std::strlen(kCustomColorKey);
    // The key must be longer than the prefix, so there is at least one character to read as the
    // number.
    if (std::strlen(key) > prefix && EqualsNoCase(std::string(key, prefix).c_str(), kCustomColorKey)) {
      const char* digits = key + prefix;
      char* end = nullptr;
      const long n = std::strtol(digits, &end, 10);
      // The rest of the key must be a whole number within the array: "CUSTOM_COLOR_3" sets entry
      // 3, while "CUSTOM_COLOR_3x" and numbers out of range are dropped without an error.
      if (end != digits && *end == '\0' && n >= 0 && n < kPreferenceCustomColors) p.customColors[n] = std::atoi(value);
      continue;
    }
    if (EqualsNoCase(key, "G3D PatchColor")) {
      // A colour name that matches none of the known ones leaves the current colour as it is.
      for (int i = 0; i < kPatchColorCount; ++i)
        if (EqualsNoCase(value, PatchColorName(i))) p.patchColor = i;
      continue;
    }
    ReadLegacyKey(key, value);
  }
  // Two old option bits stand for warnings that now have fields of their own. They are applied
  // after the whole file has been read, so the result does not depend on the order of the keys,
  // and a set bit overrides a "no" read for the warning. Clearing the bit keeps it out of the next
  // file written, where it would switch the warning on again at each reading.
  if (p.operationalOptions & kOptLegacyQuitWarning) {
    p.quitWarning = 1;
    p.operationalOptions &= ~kOptLegacyQuitWarning;
  }
  if (p.operationalOptions & kOptLegacyFileWarning) {
    p.fileWarning = 1;
    p.operationalOptions &= ~kOptLegacyFileWarning;
  }
  ClampGrids(p);
  return file.error;
}

}  // namespace kv
