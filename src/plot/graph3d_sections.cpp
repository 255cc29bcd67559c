// The "Graph 3D" sections of a circuit file: one per 3D window of an
// analysis, its plot request and every choice of its Properties sheet. The
// circuit keeps them as read; entering the analysis opens their windows,
// and the windows write them back as they change and when the analysis
// ends.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "core/c_locale.h"
#include "core/key_file.h"
#include "core/text_helpers.h"
#include "plot/graph3d_window.h"
#include "ui/window_tool_bar.h"

namespace kv {

namespace {

constexpr const char* kSectionName = "Graph 3D";
// From this file version on, ApplyGraph3DSection takes PMExpression as the whole call; in a file
// below it the older keys go first if they name a function.
constexpr unsigned kFirstCallVersion = 0x70000;

bool IsGraph3D(const RawSection& sec) { return EqualsNoCase(sec.name.c_str(), kSectionName); }
bool IsTools(const RawSection& sec) { return EqualsNoCase(sec.name.c_str(), "Tools"); }
bool IsObject(const RawSection& sec) { return EqualsNoCase(sec.name.c_str(), "AObject"); }

// The first Analysis key decides, even if the section repeats it. Without one the result is -1, so
// for a real analysis index such a section is neither opened nor replaced.
int SectionAnalysis(const RawSection& sec) {
  for (const auto& [k, v] : sec.keys)
    if (EqualsNoCase(k.c_str(), "Analysis")) return AnalysisIndex(v.c_str());
  return -1;
}

std::string OnOff(bool on) { return on ? "On" : "Off"; }
std::string YesNo(bool on) { return on ? "Yes" : "No"; }
// Only these three words, in either case, count as on. Anything else reads as off, an empty value
// and "1" included.
bool IsOn(const std::string& v) {
  return EqualsNoCase(v.c_str(), "On") || EqualsNoCase(v.c_str(), "Yes") || EqualsNoCase(v.c_str(), "True");
}

// Sixteen significant digits keep short decimals short: 0.1 is written as 0.1, where seventeen
// would give 0.10000000000000001.
std::string Number(double v) {
  char text[40];
  FormatC(text, sizeof text, "%.16g", v);
  return text;
}

// The choice of all runs is held as a word, not as its number, and CaseIndex turns it back. Text
// that is no number becomes 0 there, the index Graph3DSection leaves out.
std::string CaseText(int index) { return index == kRunSelectAll ? "All" : std::to_string(index); }
int CaseIndex(const std::string& v) { return EqualsNoCase(v.c_str(), "All") ? kRunSelectAll : std::atoi(v.c_str()); }

}  // namespace

// A window placement as the "Window Placement" keys hold it.
std::string PlacementText(const platform::WINDOWPLACEMENT& wp) {
  // Ten numbers of at most 11 characters, nine commas and three spaces make 122 characters, so 160
  // hold the longest text with its end mark.
  char text[160];
  FormatC(text, sizeof text, "%d,%d, %d,%d, %d,%d, %d,%d,%d,%d", int(wp.flags), wp.showCmd, wp.ptMinPosition.x,
          wp.ptMinPosition.y, wp.ptMaxPosition.x, wp.ptMaxPosition.y, wp.rcNormalPosition.left, wp.rcNormalPosition.top,
          wp.rcNormalPosition.right, wp.rcNormalPosition.bottom);
  return text;
}

// Sets only what the section names: an absent key leaves the view's field as it was, and a
// repeated key overwrites the earlier value. The keys may come in any order, because the
// expression, which depends on several of them, is settled after the loop.
void ApplyGraph3DSection(CG3DDraw& v, const RawSection& sec, unsigned fileVersion) {
  std::string call;
  // Gathers the parts of a call from the older keys. After the loop a file of version 0x70000 or
  // later uses PMExpression if it has one; otherwise the parts win when they name a function, and
  // PMExpression is the last resort. With none of them the request keeps its expression.
  OldCallKeys old;
  for (const auto& [key, value] : sec.keys) {
    // The init capture is needed because a structured binding such as key cannot be captured by
    // its plain name before C++20.
    auto is = [&key = key](const char* name) { return EqualsNoCase(key.c_str(), name); };
    const char* text = value.c_str();
    if (is("Title")) v.title = value;
    else if (is("AutoTitle")) v.autoTitle = IsOn(value);
    else if (is("Window Placement") && v.frame) {
      platform::WINDOWPLACEMENT wp;
      if (ParseWindowPlacement(wp, text)) v.frame->SetPlacement(&wp);
    }
    else if (is("PrintPreview")) ParsePreviewKey(v.printPreview, value);
    else if (is("Font")) ParseFont(v.font, text);
    else if (is("WinBackGround Color")) v.backColor = ParseColor(text);
    else if (is("Select Color")) v.selectColor = ParseColor(text);
    else if (is("Select Box Color")) v.selectBoxColor = ParseColor(text);
    else if (is("Object Default Font")) {
      ParseFont(v.defaultObjectFont, text);
      // The view keeps this colour apart from the font, though the file holds both in one key;
      // Graph3DSection joins them again.
      v.defaultObjectColor = v.defaultObjectFont.colour;
    } else if (is("WireGrid Color")) v.isolinesColor = ParseColor(text);
    else if (is("Grid Color")) v.gridColor = ParseColor(text);
    else if (is("BackGroundX")) v.xPlaneColor = ParseColor(text);
    else if (is("BackGroundY")) v.yPlaneColor = ParseColor(text);
    else if (is("BackGroundZ")) v.zPlaneColor = ParseColor(text);
    else if (is("Color")) v.patchColorScheme = std::clamp(std::atoi(text), 0, 5);
    else if (is("Isolines")) v.isolines = IsOn(value);
    else if (is("Axis Background")) v.showBackground = IsOn(value);
    else if (is("Grid")) v.showGrid = IsOn(value);
    else if (is("Axes")) v.showAxes = IsOn(value);
    else if (is("Scales")) v.showScales = IsOn(value);
    else if (is("Contour")) v.contour = IsOn(value);
    else if (is("Flash Cursor")) v.flashCursor = IsOn(value);
    else if (is("Patches X")) v.patchesX = std::atoi(text) > 0 ? std::atoi(text) : 2;
    else if (is("Patches Z")) v.patchesZ = std::atoi(text) > 0 ? std::atoi(text) : 2;
    else if (is("XRot")) v.angles[0] = ParseDouble(text);
    else if (is("YRot")) v.angles[1] = ParseDouble(text);
    else if (is("ZRot")) v.angles[2] = ParseDouble(text);
    else if (is("Performance")) v.yIsPerformance = IsOn(value);
    else if (is("Slope Calculation")) v.slopeMethod = SlopeModeIndex(text);
    else if (is("Expression")) v.waveformName = old.expression = value;
    else if (is("PMExpression")) call = value;
    else if (old.Read(key, value)) continue;
    else if (is("XData")) v.request.xAxisParam = std::atoi(text);
    else if (is("ZData")) v.request.zAxisParam = std::atoi(text);
    else if (is("TempCase")) v.request.temperatureIndex = CaseIndex(value);
    else if (is("MCCase")) v.request.caseIndex = CaseIndex(value);
    else if (key.size() > 13 && EqualsNoCase(key.substr(0, 13).c_str(), "SteppingCase ")) {
      // The prefix with its space is 13 characters, so "SteppingCase 4" gives slot 4. A slot
      // outside 0 to kRunSlots - 1 is dropped, which keeps the index inside stepIndex.
      const int slot = std::atoi(key.c_str() + 13);
      if (slot >= 0 && slot < kRunSlots) v.request.stepIndex[size_t(slot)] = CaseIndex(value);
    } else {
      // The last letter picks the axis: VFmtX is valueFormats[0], SFmtZ is scaleFormats[2]. A key
      // that matches nothing here either is passed over.
      for (int a = 0; a < 3; ++a) {
        const std::string axis(1, "XYZ"[a]);
        if (is(("VFmt" + axis).c_str())) NumFormat::Parse(v.valueFormats[a], text);
        if (is(("SFmt" + axis).c_str())) NumFormat::Parse(v.scaleFormats[a], text);
      }
    }
  }
  // A file of the present version keeps the whole call; an older one its
  // parts.
  if (!call.empty() && fileVersion >= kFirstCallVersion) v.request.expression = call;
  else if (!old.function.empty()) v.request.expression = old.Call();
  else if (!call.empty()) v.request.expression = call;
}

// The counterpart of ApplyGraph3DSection: a key renamed or reshaped here must change there too, or
// the choice is lost on the next load.
RawSection Graph3DSection(const CG3DDraw& v, int analysis) {
  RawSection sec;
  sec.name = kSectionName;
  auto key = [&](const std::string& k, const std::string& value) { sec.keys.emplace_back(k, value); };
  auto colour = [&](const char* k, int c) { key(k, std::to_string(c)); };
  key("Analysis", AnalysisName(analysis));
  key("Title", v.title);
  key("AutoTitle", YesNo(v.autoTitle));
  if (v.frame && v.frame->IsWindow()) {
    platform::WINDOWPLACEMENT wp;
    v.frame->GetPlacement(&wp);
    key("Window Placement", PlacementText(wp));
  }
  if (PreviewKeySet(v.printPreview)) key("PrintPreview", PreviewKeyText(v.printPreview));
  key("Font", FontText(v.font));
  FontSpec objectFont = v.defaultObjectFont;
  objectFont.colour = uint8_t(v.defaultObjectColor);
  key("Object Default Font", FontText(objectFont));
  colour("WinBackGround Color", v.backColor);
  colour("Select Color", v.selectColor);
  colour("Select Box Color", v.selectBoxColor);
  colour("WireGrid Color", v.isolinesColor);
  colour("Grid Color", v.gridColor);
  colour("BackGroundX", v.xPlaneColor);
  colour("BackGroundY", v.yPlaneColor);
  colour("BackGroundZ", v.zPlaneColor);
  key("Color", std::to_string(v.patchColorScheme));
  key("Isolines", OnOff(v.isolines));
  key("Axis Background", OnOff(v.showBackground));
  key("Grid", OnOff(v.showGrid));
  key("Axes", OnOff(v.showAxes));
  key("Scales", OnOff(v.showScales));
  key("Contour", OnOff(v.contour));
  key("Flash Cursor", OnOff(v.flashCursor));
  key("Patches X", std::to_string(v.patchesX));
  key("Patches Z", std::to_string(v.patchesZ));
  key("XRot", Number(v.angles[0]));
  key("YRot", Number(v.angles[1]));
  key("ZRot", Number(v.angles[2]));
  key("Performance", YesNo(v.yIsPerformance));
  for (int a = 0; a < 3; ++a) {
    const std::string axis(1, "XYZ"[a]);
    key("VFmt" + axis, v.valueFormats[a].text);
    key("SFmt" + axis, v.scaleFormats[a].text);
  }
  // The clamp keeps the index within 0 to 2, so a slope method of 5 would be written with the name
  // at 2.
  key("Slope Calculation", SlopeModeNames[std::clamp(v.slopeMethod, 0, 2)]);
  key("Expression", v.waveformName);
  key("PMExpression", v.request.expression);
  key("XData", std::to_string(v.request.xAxisParam));
  key("ZData", std::to_string(v.request.zAxisParam));
  // An index of 0 writes no key here or below, so for that parameter the reader keeps the index
  // its view already has.
  if (v.request.temperatureIndex != 0) key("TempCase", CaseText(v.request.temperatureIndex));
  if (v.request.caseIndex != 0) key("MCCase", CaseText(v.request.caseIndex));
  for (int k = 0; k < kRunSlots; ++k)
    if (v.request.stepIndex[size_t(k)] != 0)
      key("SteppingCase " + std::to_string(k), CaseText(v.request.stepIndex[size_t(k)]));
  return sec;
}

// Replaces the sections of one analysis by those of the windows now open and keeps all others in
// their order. With no window open the old ones are simply removed.
void WriteGraph3DSections(int analysis, std::vector<RawSection>& sections) {
  // In place of the analysis's sections (after the last 3D section of the
  // analyses before it, or at the end).
  size_t at = sections.size();
  // If the analysis has no section yet, at stays equal to the size, and the new ones go to the
  // end.
  for (size_t i = 0; i < sections.size(); ++i)
    if (IsGraph3D(sections[i]) && SectionAnalysis(sections[i]) == analysis) {
      at = i;
      break;
    }
  // Each window's section is followed by the "Tools" of its bar and the
  // "AObject" sections of its texts and tags.
  std::vector<RawSection> kept;
  size_t keptAt = 0;
  bool ours = false;
  for (size_t i = 0; i < sections.size(); ++i) {
    if (i == at) keptAt = kept.size();
    // The flag carries over to the Tools and AObject sections that follow, and any other kind of
    // section ends it. For example Graph 3D of this analysis, Tools, AObject, Graph 3D of another,
    // Tools: the first three are dropped, the last two kept.
    if (IsGraph3D(sections[i])) ours = SectionAnalysis(sections[i]) == analysis;
    else if (!IsTools(sections[i]) && !IsObject(sections[i])) ours = false;
    if (ours) continue;
    kept.push_back(std::move(sections[i]));
  }
  if (at == sections.size()) keptAt = kept.size();
  std::vector<RawSection> written;
  for (CG3DFrame* f : Graph3DWindows()) {
    // The order matters to Open3DWindowsOfSections, which looks for the bar only in the section
    // right after this one and stops collecting objects at the first section of another kind.
    written.push_back(Graph3DSection(*f->View(), analysis));
    if (f->toolBar) written.push_back(RawSection{"Tools", WriteToolsSection(*f->toolBar)});
    std::vector<RawSection> objects;
    WritePlotObjectSections(f->View()->objects, objects);
    for (RawSection& o : objects) written.push_back(std::move(o));
  }
  kept.insert(kept.begin() + std::ptrdiff_t(keptAt), std::make_move_iterator(written.begin()),
              std::make_move_iterator(written.end()));
  sections = std::move(kept);
}

void Open3DWindowsOfSections(const std::vector<RawSection>& sections, int analysis, unsigned fileVersion) {
  for (size_t i = 0; i < sections.size(); ++i) {
    if (!IsGraph3D(sections[i]) || SectionAnalysis(sections[i]) != analysis) continue;
    CG3DFrame* frame = Create3DWindow();
    if (!frame) continue;
    ApplyGraph3DSection(*frame->View(), sections[i], fileVersion);
    // A section without its placement shows its window where it was made.
    if (!frame->IsWindowVisible()) frame->ShowWindow(platform::SW_SHOW);
    // The window's bar from the "Tools" after its section, its texts and
    // tags from the "AObject" sections there.
    if (i + 1 < sections.size() && IsTools(sections[i + 1]) && frame->toolBar) {
      for (const auto& [key, value] : sections[i + 1].keys) ReadToolsLine(*frame->toolBar, key.c_str(), value.c_str());
      frame->toolBar->RebuildButtons(frame);
    }
    std::vector<RawSection> objects;
    // Runs to the next section of another kind, the next Graph 3D included, so a window gets only
    // its own objects. Tools sections are stepped over.
    for (size_t k = i + 1; k < sections.size() && (IsTools(sections[k]) || IsObject(sections[k])); ++k)
      if (IsObject(sections[k])) objects.push_back(sections[k]);
    ReadPlotObjectSections(objects, frame->View()->objects, fileVersion);
  }
}

}  // namespace kv
