#include "plot/user_waveform_store.h"

#include <cstring>

#include "analysis/limits_fields.h"
#include "core/file_paths.h"
#include "core/key_file.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "core/text_helpers.h"
#include "engine/engine_modes.h"
#include "expr/compiled_expression.h"
#include "netlist/netlist_circuit.h"
#include "platform/menu.h"
#include "plot/analysis_plot_view.h"
#include "plot/user_waveform_file.h"

namespace kv {

namespace {

constexpr int kFilesPerMenuColumn = 9;

// The keys of a stored curve's section as ReplaceWaveformInUserFile copies
// them, in their written order.
constexpr const char* kSectionKeys[] = {"LABEL", "MAINX", "LABELX", "LABELY", "FORMAT"};
constexpr const char* kSectionKeyNames[] = {"Label", "MainX", "LabelX", "LabelY", "Format"};

int ReportFileError(const std::string& path, int code) {
  if (code != kMsgReported) ReportMessage("AME", "File:", path.c_str(), code);
  return kMsgReported;
}

// The text a stored curve's menu entry names its file by: the name up to
// its first dot, without folders.
std::string MenuFileName(const std::string& path) {
  char name[kMaxPathText];
  GetFileNameAndExt(name, path.c_str());
  std::string s = name;
  return s.substr(0, s.find('.'));
}

// One "[Waveform]" section; a section appended to a file follows its last
// line directly, one of a file written in one go an empty line.
int WriteSection(CKeyFile& out, CG2DDraw& view, int run, int curve, const std::string& label, bool blankBefore) {
  const PlotCurve& c = *view.curves[size_t(curve)];
  const int first = c.runFirst[size_t(run)], last = c.runLast[size_t(run)];
  const bool ac = view.currentAnalysis == kAnalysisAc;
  if (blankBefore) out.WriteSection("Waveform");
  else out.Print("[Waveform]\n");
  out.WriteString("Label", label.c_str());
  out.WriteString("MainX", ViewWaveformXName(view).c_str());
  out.WriteString("LabelX", c.xText.c_str());
  out.WriteString("LabelY", c.yText.c_str());
  out.WriteString("Format", ac ? "Complex" : "Simple");
  out.WriteInt("Data Point Count", last - first + 1);
  // A spectrum and a digital curve keep their own X; every other curve's
  // samples stand beside the run variable of column 0. A polar or Smith
  // curve holds the real and imaginary part of its Y.
  const bool ownX = (c.expr[1].flags & kExprWholeWaveform) || c.digital;
  for (int i = first; i <= last; ++i) {
    const double t = view.GetSample(ownX ? c.column[0] : 0, i);
    if (!ac) {
      out.Print("%.10G,%.10G,%.10G\n", t, view.GetSample(c.column[0], i), view.GetSample(c.column[1], i));
    } else if (c.chartKind != 0) {
      out.Print("%.10G,%.10G,%.10G,%.10G,%.10G\n", t, t, 0.0, view.GetSample(c.column[0], i),
                view.GetSample(c.column[1], i));
    } else {
      out.Print("%.10G,%.10G,%.10G,%.10G,%.10G\n", t, view.GetSample(c.column[0], i), 0.0,
                view.GetSample(c.column[1], i), 0.0);
    }
  }
  return out.error;
}

// Rewrites the file without the curve `label`; with `add` the label is
// listed last and, when `view` is given, its curve's section written at
// the end. The new file replaces the old one only when all went well.
int RewriteUserFile(const std::string& path, const std::string& label, bool add, CG2DDraw* view, int run,
                    int curve) {
  std::vector<std::string> kept;
  {
    CKeyFile in;
    if (int code = OpenUserWaveformFile(in, path)) return code;
    char line[kKeyLineSize];
    for (;;) {
      if (int code = in.ReadLine(line, sizeof line)) return code;
      if (!line[0]) break;
      char key[kKeyLineSize], value[kKeyLineSize];
      SplitKeyValue(line, key, sizeof key, value, sizeof value);
      if (!std::strcmp(key, "LABEL") && !EqualsNoCase(value, label.c_str())) kept.push_back(value);
    }
  }
  CKeyFile in;
  if (int code = OpenUserWaveformFile(in, path)) return code;
  CKeyFile out;
  if (int code = out.OpenWrite(path.c_str())) return code;
  WriteUserFileHeader(out);
  for (const std::string& l : kept) out.WriteString("WaveformMenu", l.c_str());
  if (add) out.WriteString("WaveformMenu", label.c_str());

  // Sections: the keys of one are collected up to its first data line,
  // which decides whether the section is written again or left out.
  std::string keys[std::size(kSectionKeys)];
  bool have[std::size(kSectionKeys)] = {};
  std::string count;
  enum { kHeader, kCopying, kSkipping } state = kHeader;
  char line[kKeyLineSize];
  for (;;) {
    if (int code = in.ReadLine(line, sizeof line)) {
      out.error = code;  // the old file stays
      out.Close();
      return code;
    }
    if (!line[0]) break;
    if (line[0] == '[') {
      state = kHeader;
      for (auto& h : have) h = false;
      count.clear();
      continue;
    }
    if (state == kCopying) {
      out.Print("%s\n", line);
      continue;
    }
    if (state == kSkipping) continue;
    char key[kKeyLineSize], value[kKeyLineSize];
    SplitKeyValue(line, key, sizeof key, value, sizeof value);
    if (!std::strcmp(key, "WAVEFORMMENU")) continue;
    bool sectionKey = false;
    for (size_t k = 0; k < std::size(kSectionKeys); ++k)
      if (!std::strcmp(key, kSectionKeys[k])) keys[k] = value, have[k] = sectionKey = true;
    if (!std::strcmp(key, "DATA POINT COUNT")) count = value, sectionKey = true;
    if (sectionKey) continue;
    // The section's first data line.
    if (!have[0]) continue;  // no section open
    if (EqualsNoCase(keys[0].c_str(), label.c_str())) {
      state = kSkipping;
      continue;
    }
    out.WriteSection("Waveform");
    for (size_t k = 0; k < std::size(kSectionKeys); ++k)
      if (have[k]) out.WriteString(kSectionKeyNames[k], keys[k].c_str());
    out.WriteString("Data Point Count", count.c_str());
    out.Print("%s\n", line);
    state = kCopying;
  }
  in.Close();
  if (view) WriteSection(out, *view, run, curve, label, false);
  return out.Close();
}

}  // namespace

std::string ViewWaveformXName(CG2DDraw& view) {
  const AnalysisLimits& dc = view.Analysis().dc;
  return GetWaveformXName(view.currentAnalysis, size_t(kDcVariable1Name) < dc.fields.size()
                                                    ? dc.fields[kDcVariable1Name]
                                                    : std::string());
}

int WriteUserWaveformData(CKeyFile& out, CG2DDraw& view, int run, int curve, const std::string& label) {
  return WriteSection(out, view, run, curve, label, true);
}

int ReplaceWaveformInUserFile(const std::string& fileName, const std::string& label, bool add) {
  const std::string path = NormalizeUserFileName(fileName);
  if (int code = RewriteUserFile(path, label, add, nullptr, 0, 0)) return ReportFileError(path, code);
  ReloadOpenDocument(path.c_str());
  return 0;
}

int CheckUserFileFormat(CG2DDraw& view, const std::string& path) {
  if (!IsOlderUserFile(path)) return 0;
  // A file of the older layout without times spreads its samples over the
  // transient range.
  double tmax = 0.0, tmin = 0.0;
  EvaluateLimitsField(view.Analysis().transient, 0, view.Symbols(), &tmax, &tmin, nullptr, nullptr);
  return EnsureUserFileFormat(path, tmin, tmax);
}

int SaveWaveformToUserFile(CG2DDraw& view, const std::string& fileName, int run, int curve,
                           const std::string& label) {
  if (curve < 0 || size_t(curve) >= view.curves.size()) return kMsgReported;
  const PlotCurve& c = *view.curves[size_t(curve)];
  if (run < 0 || size_t(run) >= c.runFirst.size() || size_t(run) >= c.runLast.size() ||
      c.runLast[size_t(run)] < c.runFirst[size_t(run)])
    return kMsgReported;
  char path[kMaxPathText];
  CopyStringN(path, NormalizeUserFileName(fileName).c_str(), sizeof path);
  if (CheckFileExists(path)) {
    // A new file: in the first data folder unless the name has its own.
    MakeFullPath(path, kDirData);
    CKeyFile out;
    if (int code = out.OpenWrite(path)) return ReportFileError(path, code);
    WriteUserFileHeader(out);
    out.WriteString("WaveformMenu", label.c_str());
    WriteUserWaveformData(out, view, run, curve, label);
    if (int code = out.Close()) return ReportFileError(path, code);
  } else {
    if (CheckUserFileFormat(view, path)) return 0;
    if (int code = RewriteUserFile(path, label, true, &view, run, curve)) return ReportFileError(path, code);
  }
  ReloadOpenDocument(path);
  return 0;
}

void BuildUserFileCurveMenu(const std::string& path, platform::CMenu& xMenu, platform::CMenu& yMenu,
                            unsigned base, std::vector<std::string>& texts) {
  const std::string file = MenuFileName(path);
  for (const std::string& label : UserFileWaveformLabels(path)) {
    for (int axis = 0; axis < 2; ++axis) {
      texts.push_back(std::string(axis ? "CurveY" : "CurveX") + "(\"" + file + "\",\"" + label + "\")");
      (axis ? yMenu : xMenu).AppendMenu(platform::MF_STRING, base + unsigned(texts.size() - 1), texts.back());
    }
  }
}

bool BuildCurveMenus(platform::CMenu& menu, unsigned base, std::vector<std::string>& texts) {
  std::vector<std::string> files;
  for (const std::string& f : UserWaveformFiles())
    if (!UserFileWaveformLabels(f).empty()) files.push_back(f);
  if (files.empty()) return false;
  platform::CMenu* curve = menu.AppendPopup("&Curve");
  platform::CMenu* x = curve->AppendPopup("CurveX");
  platform::CMenu* y = curve->AppendPopup("CurveY");
  for (size_t i = 0; i < files.size(); ++i) {
    const unsigned flags = i && i % kFilesPerMenuColumn == 0 ? platform::MF_MENUBREAK : 0u;
    char name[kMaxPathText];
    GetFileNameAndExt(name, files[i].c_str());
    BuildUserFileCurveMenu(files[i], *x->AppendPopup(name, flags), *y->AppendPopup(name, flags), base,
                           texts);
  }
  return true;
}

}  // namespace kv
