/*
 * Turns the sections of one analysis into open performance and histogram windows, and the open
 * windows back into sections. Both directions walk the list in groups, a leading section plus its
 * followers, and pick the groups whose name and "Analysis" key match. Reading loads the new
 * window's fonts and colours into plain key structures, lets the section's keys override them and
 * copies the result to the view, so a missing key leaves the window's own value. Writing fills the
 * same structures from the view and emits the keys. Followers that are not interpreted travel
 * through the view's keptSections unchanged.
 */
#include "plot/plot_window_sections.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "core/c_locale.h"
#include "core/key_file.h"
#include "platform/paths.h"
#include "platform/wnd.h"
#include "plot/histogram_window.h"
#include "plot/performance_window.h"
#include "plot/plot_objects.h"
#include "ui/plot_window_list.h"

namespace kv {

using platform::EqualsNoCase;

namespace {

bool Is(const std::string& a, const char* b) { return EqualsNoCase(a, b); }

// The sections that belong to the one before them.
bool IsFollower(const std::string& name) {
  return Is(name, "Tools") || Is(name, "AObject") || Is(name, "Performance WaveForm");
}

// The first "Analysis" key decides. A section without one gives -1, which equals no analysis index
// and is never greater than one, so both the matching and the insertion search pass over it.
int AnalysisOf(const RawSection& sec) {
  for (const auto& [k, v] : sec.keys)
    if (Is(k, "Analysis")) return AnalysisIndex(v.c_str());
  return -1;
}

// The keys every window kind has: the window, its title and its fonts and
// selection colours.
struct CommonKeys {
  platform::WINDOWPLACEMENT placement{};
  // Stays false until a placement has been parsed or taken from a live window; while false, no
  // placement is applied or written.
  bool placed = false;
  std::string title;
  // On unless the section says otherwise, so a section with a "Title" but no "AutoTitle" key still
  // reads as automatically titled.
  int autoTitle = 1;
  FontSpec font, objectFont;
  int windowBack = 15, select = 9, selectBox = 4;
  PrintPreviewKey printPreview;
};

// The stepped-value choices: "All" for every value.
std::string Text(int v) { return std::to_string(v); }
std::string CaseText(int index) { return index == kRunSelectAll ? "All" : std::to_string(index); }
// "All" is matched in any letter case. Text that is not a number gives 0, the value WriteRequest
// treats as no choice and leaves out.
int ParseCase(const std::string& text) { return Is(text, "ALL") ? kRunSelectAll : std::atoi(text.c_str()); }

// The performance call and its run choices; the histogram has no axes and
// no stepped values.
void WriteRequest(RawSection& sec, const RunSelection& r, bool histogram) {
  // Run choices of 0 are not written. With step slot 1 set to 2 and the other slots at 0, the only
  // stepping key is "SteppingCase 1" with the value 2.
  auto key = [&](const std::string& k, const std::string& v) { sec.keys.emplace_back(k, v); };
  key("PMExpression", r.expression);
  if (!histogram) {
    key("XData", Text(r.xAxisParam));
    key("ZData", Text(r.zAxisParam));
  }
  if (r.temperatureIndex) key("TempCase", CaseText(r.temperatureIndex));
  if (r.caseIndex) key("MCCase", CaseText(r.caseIndex));
  if (!histogram)
    for (int i = 0; i < kRunSlots; ++i)
      if (r.stepIndex[size_t(i)]) key("SteppingCase " + std::to_string(i), CaseText(r.stepIndex[size_t(i)]));
}
// Returns whether the key belonged to the request, so that callers can chain the readers with ||
// and stop at the first one that takes the key.
bool ReadRequestKey(RunSelection& r, const std::string& k, const std::string& v) {
  if (Is(k, "PMExpression")) r.expression = v;
  else if (Is(k, "XData")) r.xAxisParam = std::atoi(v.c_str());
  else if (Is(k, "ZData")) r.zAxisParam = std::atoi(v.c_str());
  else if (Is(k, "TempCase")) r.temperatureIndex = ParseCase(v);
  else if (Is(k, "MCCase")) r.caseIndex = ParseCase(v);
  else if (k.size() > 13 && EqualsNoCase(k.substr(0, 13), "SteppingCase ")) {
    // The prefix is 13 characters with its space, so the slot number starts at index 13:
    // "SteppingCase 2" gives slot 2. A number outside the slots is dropped, yet the key still
    // counts as read.
    const int i = std::atoi(k.c_str() + 13);
    if (i >= 0 && i < kRunSlots) r.stepIndex[size_t(i)] = ParseCase(v);
  } else {
    return false;
  }
  return true;
}

void WriteCommon(RawSection& sec, int analysis, const CommonKeys& c) {
  auto key = [&](const std::string& k, const std::string& v) { sec.keys.emplace_back(k, v); };
  key("Analysis", AnalysisName(analysis));
  // The title is stored only when it was set by hand; an automatic one reads back as empty text
  // with autoTitle on.
  if (!c.autoTitle) key("Title", c.title);
  key("AutoTitle", c.autoTitle ? "Yes" : "No");
  std::string text;
  // The row type takes a mutable address because the same kind of row also serves for reading; `c`
  // is const here, hence the cast.
  const KeyTableRow placement{"Window Placement", const_cast<platform::WINDOWPLACEMENT*>(&c.placement),
                              kKeyWindowPlacement};
  if (c.placed && KeyTableValueText(placement, text)) key("Window Placement", text);
  if (PreviewKeySet(c.printPreview)) key("PrintPreview", PreviewKeyText(c.printPreview));
  key("Font", FontText(c.font));
  key("Object Default Font", FontText(c.objectFont));
  key("WinBackGround Color", Text(c.windowBack));
  key("Select Color", Text(c.select));
  key("Select Box Color", Text(c.selectBox));
}
// Takes the keys that WriteCommon writes. "Analysis" is accepted without being stored, since the
// caller has already chosen the section by it; any other unknown key returns false and goes to the
// next reader.
bool ReadCommonKey(CommonKeys& c, const std::string& k, const std::string& v) {
  if (Is(k, "Title")) c.title = v;
  else if (Is(k, "AutoTitle")) c.autoTitle = IsYes(v.c_str());
  else if (Is(k, "Window Placement")) c.placed = ParseWindowPlacement(c.placement, v.c_str());
  else if (Is(k, "Font")) ParseFont(c.font, v.c_str());
  else if (Is(k, "Object Default Font")) ParseFont(c.objectFont, v.c_str());
  else if (Is(k, "WinBackGround Color")) c.windowBack = ParseColor(v.c_str());
  else if (Is(k, "Select Color")) c.select = ParseColor(v.c_str());
  else if (Is(k, "Select Box Color")) c.selectBox = ParseColor(v.c_str());
  else if (Is(k, "PrintPreview")) ParsePreviewKey(c.printPreview, v);
  else return Is(k, "Analysis");
  return true;
}

// A window read from the file opens where it stood.
void Place(CMDIFrame& frame, const CommonKeys& c) {
  // A missing or unreadable placement key leaves the frame where its creation put it; it is shown
  // either way.
  if (c.placed) {
    frame.SetPlacement(&c.placement);
    frame.savedPlacement = c.placement;
  }
  frame.ShowWindow(platform::SW_SHOW);
}
void TakePlacement(CMDIFrame& frame, CommonKeys& c) {
  // Without a live window `placed` stays false, and WriteCommon then omits the placement rather
  // than writing zeros.
  if (frame.IsWindow()) {
    frame.GetPlacement(&c.placement);
    c.placed = true;
  }
}

// ------------------------------------------------------------ Performance

// The performance window's keys besides the common ones, by table row.
struct PerformanceKeys {
  int gridColour = 8, gridWeight = 1, graphBack = 15;
  // ReadPerformance does not load these flags from the new window, so they are what a section
  // without the keys gets: mouse and cursor trackers on, intercept off. The static grid and same
  // scale flags below work alike, both off.
  int trackerIntercept = 0, trackerMouse = 1, trackerCursor = 1;
  FontSpec trackerFont;
  int trackerBack = 11, baseline = 12, staticGrids = 0, sameY = 0;
};
// The rows hold addresses inside `p`, so `p` must outlive them and stay in place. Their order is
// the order of the keys in the file, and WritePerformance recognises two rows by these addresses
// to add keys after them.
std::vector<KeyTableRow> PerformanceRows(PerformanceKeys& p) {
  return {
      {"Grid Color", &p.gridColour, kKeyColorInt},
      {"Grid Weight", &p.gridWeight, kKeyInt},
      {"Graph Background", &p.graphBack, kKeyColorInt},
      {"Tracker Intercept", &p.trackerIntercept, kKeyTrueFalse},
      {"Tracker Mouse", &p.trackerMouse, kKeyTrueFalse},
      {"Tracker Cursor", &p.trackerCursor, kKeyTrueFalse},
      {"Tracker Foreground", &p.trackerFont, kKeyFont},
      {"Tracker Background", &p.trackerBack, kKeyColorInt},
      {"Baseline color", &p.baseline, kKeyColorInt},
      {"Static Grids", &p.staticGrids, kKeyTrueFalse},
      {"Same Y Scales", &p.sameY, kKeyYesNo},
  };
}

// One curve's keys, by table row where the row's type writes them.
std::vector<KeyTableRow> CurveRows(PerfPlotDef& d) {
  // The rows point into `d`, which must not move while they are in use. A null address marks an
  // auto scale flag that has no row type of its own; WriteCurve handles it on meeting the row,
  // which keeps the flag ahead of its axis's ranges.
  return {
      {"Auto Scale X", nullptr, kKeyYesNo},  // flags: written by hand
      {"Range Min X", &d.rangeMin[0], kKeyDouble},  {"Range Max X", &d.rangeMax[0], kKeyDouble},
      {"Range Grid X", &d.rangeGrid[0], kKeyDouble}, {"Range Bold X", &d.rangeBold[0], kKeyDouble},
      {"VFmtX", &d.valueFormat[0], kKeyNumFormat},   {"SFmtX", &d.scaleFormat[0], kKeyNumFormat},
      {"Auto Scale Y", nullptr, kKeyYesNo},
      {"Range Min Y", &d.rangeMin[1], kKeyDouble},  {"Range Max Y", &d.rangeMax[1], kKeyDouble},
      {"Range Grid Y", &d.rangeGrid[1], kKeyDouble}, {"Range Bold Y", &d.rangeBold[1], kKeyDouble},
      {"VFmtY", &d.valueFormat[1], kKeyNumFormat},   {"SFmtY", &d.scaleFormat[1], kKeyNumFormat},
  };
}

RawSection WriteCurve(const PerfPlotDef& def) {
  // CurveRows needs a mutable definition to point into, so a copy is used and the view's curve
  // stays untouched.
  PerfPlotDef d = def;
  RawSection sec;
  sec.name = "Performance WaveForm";
  auto key = [&](const std::string& k, const std::string& v) { sec.keys.emplace_back(k, v); };
  WriteRequest(sec, d.request, false);
  key("Line Color", Text(d.lineColour));
  key("Text Color", Text(d.textColour));
  if (d.lineWidth > 1) key("LWdth", Text(d.lineWidth));
  if (const char* pattern = LineStyleName(d.linePattern)) key("Pattern", pattern);
  // A plot number of 0 is left out, because ReadCurve clamps what it reads to 1 to 9 and would
  // turn a written 0 into 1.
  if (d.plotNum) key("PlotNum", Text(d.plotNum));
  key("AliasID", Text(d.aliasId));
  // Despite its name the key carries the hidden flag: 1 for a hidden curve, 0 for a shown one.
  // ReadCurve reads it in the same sense.
  key("Enable", Text(d.hidden ? 1 : 0));
  std::string text;
  int axis = 0;
  for (const KeyTableRow& r : CurveRows(d)) {
    if (!r.address) {
      // Character 11 of "Auto Scale X" or "Auto Scale Y" is the axis letter, which picks index 0
      // or 1.
      axis = r.key[11] == 'Y' ? 1 : 0;
      key(r.key, d.autoScale[axis] ? "Yes" : "No");
    } else if (KeyTableValueText(r, text)) {
      key(r.key, text);
    }
  }
  // A negative value means that linear or logarithmic was never stated, so no key is written for
  // that axis.
  for (int a = 0; a < 2; ++a)
    if (d.linear[a] >= 0) key(a ? "LinearY" : "LinearX", d.linear[a] ? "True" : "False");
  return sec;
}

void ReadCurve(const RawSection& sec, CPMDraw& view) {
  PerfPlotDef d;
  // The curve's index and its provisional alias come from the curves already read, so curves must
  // be added one by one in file order. An "AliasID" key later replaces the provisional alias.
  d.Init(int(view.defs.size()), view.analysisView->series, "");
  d.aliasId = NextAliasId(view.defs);
  auto rows = CurveRows(d);
  // Older call keys are gathered during the loop but used only when no expression was found, so it
  // does not matter which of them comes first in the section.
  OldCallKeys old;
  for (const auto& [k, v] : sec.keys) {
    if (ReadRequestKey(d.request, k, v) || old.Read(k, v)) continue;
    // Numbers are brought into range as they are read: a width of 12 becomes 7, and a plot number
    // of 0 becomes 1.
    if (Is(k, "Line Color")) d.lineColour = ParseColor(v.c_str());
    else if (Is(k, "Text Color")) d.textColour = ParseColor(v.c_str());
    else if (Is(k, "LWdth")) d.lineWidth = std::clamp(std::atoi(v.c_str()), 1, 7);
    else if (Is(k, "Pattern")) d.linePattern = ParseEnumName(v.c_str());
    else if (Is(k, "PlotNum")) d.plotNum = std::clamp(std::atoi(v.c_str()), 1, 9);
    else if (Is(k, "AliasID")) d.aliasId = std::atoi(v.c_str());
    else if (Is(k, "Enable")) d.hidden = std::atoi(v.c_str()) != 0;
    else if (Is(k, "Auto Scale X")) d.autoScale[0] = IsYes(v.c_str());
    else if (Is(k, "Auto Scale Y")) d.autoScale[1] = IsYes(v.c_str());
    else if (Is(k, "LinearX")) d.linear[0] = IsTrue(v.c_str());
    else if (Is(k, "LinearY")) d.linear[1] = IsTrue(v.c_str());
    else ReadTableKeyValue(rows.data(), int(rows.size()), k.c_str(), v.c_str());
  }
  // An older file keeps the call in its parts.
  if (d.request.expression.empty()) d.request.expression = old.Call();
  view.defs.push_back(std::move(d));
}

// The windows of a performance section and its followers.
void ReadPerformance(const std::vector<RawSection>& sections, size_t at, size_t end, int analysis,
                     CG2DDraw& analysisView) {
  CPMFrame* frame = CreatePerformanceWindow(analysisView);
  if (!frame) return;
  CPMDraw& view = *frame->View();
  CommonKeys c;
  // The window's present look is loaded first, so that a key absent from the section changes
  // nothing when the values are copied back.
  FontSpecFromLogFont(c.font, view.plotFont);
  c.font.colour = uint8_t(view.textColor);
  c.objectFont = view.objectFont;
  c.windowBack = view.backColor, c.select = view.selectColor, c.selectBox = view.selectBoxColor;
  PerformanceKeys p;
  p.gridColour = view.gridColor, p.gridWeight = view.gridWeight, p.graphBack = view.plotBackColor;
  p.trackerFont = view.trackerFont, p.trackerBack = view.trackerBackColor, p.baseline = view.baselineColor;
  auto rows = PerformanceRows(p);
  int gridPattern = view.gridPattern;
  for (const auto& [k, v] : sections[at].keys) {
    // A key goes to the common reader, then to the table; the chain below handles those that are
    // kept per analysis or need their own parsing.
    if (ReadCommonKey(c, k, v) || ReadTableKeyValue(rows.data(), int(rows.size()), k.c_str(), v.c_str())) continue;
    if (Is(k, "Grid Pattern")) gridPattern = ParseEnumName(v.c_str());
    else if (Is(k, "Options")) view.optionWord[analysis] = uint32_t(std::strtoul(v.c_str(), nullptr, 0));
    else if (Is(k, "PLUSMARK")) view.plusMark[analysis] = IsTrue(v.c_str());
    else if (Is(k, "Horizontal Cursor")) view.horizontalCursor[analysis] = IsTrue(v.c_str());
  }
  view.title = c.title;
  view.autoTitle = c.autoTitle != 0;
  view.printPreview = c.printPreview;
  // Height 0 leaves the window's font alone. Otherwise both copies of the font change together;
  // the text colour is taken in either case.
  if (c.font.height) {
    MakeLogFont(c.font, view.plotFont);
    view.workingFont = view.plotFont;
  }
  view.textColor = c.font.colour;
  view.objectFont = c.objectFont;
  view.backColor = c.windowBack, view.selectColor = c.select, view.selectBoxColor = c.selectBox;
  view.gridColor = p.gridColour, view.gridWeight = std::clamp(p.gridWeight, 1, 20), view.gridPattern = gridPattern;
  view.plotBackColor = p.graphBack;
  view.interceptTrackers = p.trackerIntercept, view.mouseTracker = p.trackerMouse, view.cursorTrackers = p.trackerCursor;
  view.trackerFont = p.trackerFont, view.trackerBackColor = p.trackerBack, view.baselineColor = p.baseline;
  view.staticGrids = p.staticGrids != 0;
  view.sameYScales = p.sameY != 0;
  std::vector<RawSection> objects;
  // Curves are read as they come, while object sections are gathered so that one call can read
  // them together. What remains, the "Tools" sections, is kept raw for WritePerformance.
  for (size_t i = at + 1; i < end; ++i) {
    if (Is(sections[i].name, "Performance WaveForm")) ReadCurve(sections[i], view);
    else if (Is(sections[i].name, "AObject")) objects.push_back(sections[i]);
    else view.keptSections.push_back(sections[i]);
  }
  ReadPlotObjectSections(objects, view.objects, kCircuitVersion);
  // The data is prepared once every curve and object is in place, and before the window is shown.
  view.PrepareData();
  Place(*frame, c);
}

void WritePerformance(std::vector<RawSection>& out, CPMFrame& frame, int analysis) {
  CPMDraw& view = *frame.View();
  RawSection sec;
  sec.name = "Performance";
  CommonKeys c;
  TakePlacement(frame, c);
  c.title = view.title;
  c.autoTitle = view.autoTitle;
  c.printPreview = view.printPreview;
  FontSpecFromLogFont(c.font, view.plotFont);
  c.font.colour = uint8_t(view.textColor);
  c.objectFont = view.objectFont;
  c.windowBack = view.backColor, c.select = view.selectColor, c.selectBox = view.selectBoxColor;
  WriteCommon(sec, analysis, c);
  PerformanceKeys p;
  p.gridColour = view.gridColor, p.gridWeight = view.gridWeight, p.graphBack = view.plotBackColor;
  p.trackerIntercept = view.interceptTrackers, p.trackerMouse = view.mouseTracker, p.trackerCursor = view.cursorTrackers;
  p.trackerFont = view.trackerFont, p.trackerBack = view.trackerBackColor, p.baseline = view.baselineColor;
  p.staticGrids = view.staticGrids, p.sameY = view.sameYScales;
  std::string text;
  for (const KeyTableRow& r : PerformanceRows(p)) {
    if (KeyTableValueText(r, text)) sec.keys.emplace_back(r.key, text);
    // "Grid Pattern" has no table row, as its value is a style name; comparing addresses puts it
    // straight after "Grid Weight". A pattern without a name is written as "Solid".
    if (r.address == &p.gridWeight) {
      const char* pattern = LineStyleName(view.gridPattern);
      sec.keys.emplace_back("Grid Pattern", pattern ? pattern : "Solid");
    }
    if (r.address == &p.baseline) sec.keys.emplace_back("ScaleColor", "On");
  }
  // The word is written as a signed number: with only the top bit set it becomes -2147483648,
  // which strtoul and the cast in ReadPerformance turn back into the same 32 bits.
  sec.keys.emplace_back("Options", Text(int(view.optionWord[analysis])));
  if (view.plusMark[analysis]) sec.keys.emplace_back("PLUSMARK", "True");
  sec.keys.emplace_back("Horizontal Cursor", view.horizontalCursor[analysis] ? "True" : "False");
  out.push_back(std::move(sec));
  // Everything pushed from here on has a follower's name and must stay directly behind the section
  // above, or EndOfGroup would not gather it with this window again.
  for (const RawSection& kept : view.keptSections) out.push_back(kept);
  std::vector<RawSection> objects;
  WritePlotObjectSections(view.objects, objects);
  for (RawSection& o : objects) out.push_back(std::move(o));
  for (const PerfPlotDef& d : view.defs) out.push_back(WriteCurve(d));
}

// ------------------------------------------------------------ Monte Carlo

void ReadHistogram(const std::vector<RawSection>& sections, size_t at, size_t end, CG2DDraw& analysisView) {
  CMCFrame* frame = CreateHistogramWindow(analysisView);
  if (!frame) return;
  CMCDraw& view = *frame->View();
  CommonKeys c;
  c.font = view.font;
  // The histogram has one font for both uses; the object font differs only in colour, and only its
  // colour is copied back to the view.
  c.objectFont = view.font;
  c.objectFont.colour = uint8_t(view.defaultObjectColor);
  c.windowBack = view.backColor, c.select = view.selectColor, c.selectBox = view.selectBoxColor;
  OldCallKeys old;
  for (const auto& [k, v] : sections[at].keys) {
    if (ReadCommonKey(c, k, v) || ReadRequestKey(view.request, k, v) || old.Read(k, v)) continue;
    // An interval count that IntervalsAccepted refuses leaves the view's present count.
    if (Is(k, "BackGroundColor")) view.graphBackColor = ParseColor(v.c_str());
    else if (Is(k, "Grid Color")) view.gridColor = ParseColor(v.c_str());
    else if (Is(k, "Fore Color")) view.barFrontColor = ParseColor(v.c_str());
    else if (Is(k, "Shadow Color")) view.barSideColor = ParseColor(v.c_str());
    else if (Is(k, "Intervals") && IntervalsAccepted(std::atoi(v.c_str()))) view.intervals = std::atoi(v.c_str());
    else if (Is(k, "Format")) NumFormat::Parse(view.valueFormat, v.c_str());
  }
  if (view.request.expression.empty()) view.request.expression = old.Call();
  // The text is derived after the loop, so it matches the count whether that came from the file or
  // from the window.
  view.intervalsText = std::to_string(view.intervals);
  view.title = c.title;
  view.autoTitle = c.autoTitle != 0;
  view.printPreview = c.printPreview;
  view.font = c.font;
  view.textColor = c.font.colour;
  view.defaultObjectColor = c.objectFont.colour;
  view.backColor = c.windowBack, view.selectColor = c.select, view.selectBoxColor = c.selectBox;
  // None of the followers is interpreted here; they are stored raw and WriteHistogram puts them
  // back behind its section.
  for (size_t i = at + 1; i < end; ++i) view.keptSections.push_back(sections[i]);
  // The values are collected only now because the request and the interval count must be final
  // first.
  view.CollectValues();
  Place(*frame, c);
}

void WriteHistogram(std::vector<RawSection>& out, CMCFrame& frame, int analysis) {
  CMCDraw& view = *frame.View();
  RawSection sec;
  sec.name = "Monte Carlo";
  CommonKeys c;
  TakePlacement(frame, c);
  c.title = view.title;
  c.autoTitle = view.autoTitle;
  c.printPreview = view.printPreview;
  c.font = view.font;
  // The view keeps its colours apart from the font, so they are put into the font keys here;
  // ReadHistogram splits them again.
  c.font.colour = uint8_t(view.textColor);
  c.objectFont = view.font;
  c.objectFont.colour = uint8_t(view.defaultObjectColor);
  c.windowBack = view.backColor, c.select = view.selectColor, c.selectBox = view.selectBoxColor;
  WriteCommon(sec, analysis, c);
  auto key = [&](const std::string& k, const std::string& v) { sec.keys.emplace_back(k, v); };
  key("BackGroundColor", Text(view.graphBackColor));
  key("Grid Color", Text(view.gridColor));
  key("Fore Color", Text(view.barFrontColor));
  key("Shadow Color", Text(view.barSideColor));
  key("Intervals", Text(view.intervals));
  key("Format", view.valueFormat.text);
  WriteRequest(sec, view.request, true);
  out.push_back(std::move(sec));
  for (const RawSection& kept : view.keptSections) out.push_back(kept);
}

// The end of the section at `at` with its followers.
size_t EndOfGroup(const std::vector<RawSection>& sections, size_t at) {
  // The leading section is counted whatever its name, so the result is at least at + 1 and the
  // callers' loops always advance. For Performance, Tools, AObject, Monte Carlo and at = 0 the
  // result is 3.
  size_t end = at + 1;
  while (end < sections.size() && IsFollower(sections[end].name)) ++end;
  return end;
}

bool IsOurs(const RawSection& sec) { return Is(sec.name, "Performance") || Is(sec.name, "Monte Carlo"); }

}  // namespace

void ReadPlotWindowSections(const std::vector<RawSection>& sections, int analysis, CG2DDraw& view) {
  for (size_t at = 0; at < sections.size();) {
    const size_t end = EndOfGroup(sections, at);
    if (IsOurs(sections[at]) && AnalysisOf(sections[at]) == analysis) {
      if (Is(sections[at].name, "Performance")) ReadPerformance(sections, at, end, analysis, view);
      else ReadHistogram(sections, at, end, view);
    }
    at = end;
  }
}

// Every window in the two window lists is written under `analysis`, so they must all belong to it
// when this is called.
void WritePlotWindowSections(std::vector<RawSection>& sections, int analysis) {
  // The windows go where the analysis's first window section was (else at
  // the end); the other sections keep their order.
  std::vector<RawSection> kept;
  size_t insertAt = std::string::npos;
  for (size_t at = 0; at < sections.size();) {
    const size_t end = EndOfGroup(sections, at);
    if (IsOurs(sections[at]) && AnalysisOf(sections[at]) == analysis) {
      // The position is counted in `kept`, where removed groups take no room. From a circuit
      // section, a matching Performance with one curve and a model section, insertAt is 1 and the
      // windows land between the two that stay.
      if (insertAt == std::string::npos) insertAt = kept.size();
    } else {
      for (size_t i = at; i < end; ++i) kept.push_back(sections[i]);
    }
    at = end;
  }
  if (insertAt == std::string::npos) {
    // After the windows of the analyses before this one.
    insertAt = kept.size();
    // The search stops at a leading section, so the insertion cannot split a group. For analysis
    // 1, with a window section of analysis 0 at index 3 and one of analysis 2 at index 5, the new
    // ones go in at 5.
    for (size_t i = 0; i < kept.size(); ++i)
      if (IsOurs(kept[i]) && AnalysisOf(kept[i]) > analysis) {
        insertAt = i;
        break;
      }
  }
  std::vector<RawSection> windows;
  // Histograms come before performance plots whatever their order was in the file. The old
  // sections are already left out of `kept`, so a window no longer listed disappears from the
  // circuit.
  for (CMCFrame* f : HistogramWindows()) WriteHistogram(windows, *f, analysis);
  for (CPMFrame* f : PerformanceWindows()) WritePerformance(windows, *f, analysis);
  kept.insert(kept.begin() + std::ptrdiff_t(insertAt), windows.begin(), windows.end());
  sections = std::move(kept);
}

}  // namespace kv
