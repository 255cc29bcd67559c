/*
 * Turns the runs of a stepped analysis into performance curves, with one expression evaluated per
 * run and set against that run's temperature, case number or stepped value. A RunSelection says
 * which runs belong to a curve: it is fitted to the current runs, then narrowed to one group at a
 * time, and GetRunRange gives the run numbers to evaluate. PreparePerformanceData collects the
 * points in memory, while WritePerformanceNumericOutput walks the same run table and prints them
 * as text. Both work from view.runTable and the definitions, whose status marks curves to leave
 * out. The writer neither fits requests nor clears status, so it takes both as the preparation
 * left them.
 */
#include "plot/performance_plot.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "core/c_locale.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/preferences.h"
#include "core/text_helpers.h"
#include "core/text_stream.h"
#include "expr/compiled_expression.h"
#include "platform/files.h"
#include "plot/plot_expressions.h"
#include "ui/page_text.h"

namespace kv {

// The entry's values of the request's fixed selections.
void RecordGroupRun(const CG2DDraw& view, const RunSelection& r, RunInfo& entry) {
  const RunSeries& s = view.series;
  const int g = GetRunCount(s);
  auto run = [&](int v) -> const RunInfo* {
    // A run number outside the table gives null, and the caller's field then keeps the value it
    // came in with.
    return v >= 0 && v < view.runCount && size_t(v) < view.runTable.size() ? &view.runTable[size_t(v)] : nullptr;
  };
  // Runs are stored temperature by temperature, g to a block, so a block's first run carries its
  // temperature: with g = 6, index 2 reads run 12. A selection of all runs fixes nothing and
  // leaves the entry alone.
  if (r.temperatureIndex != kRunSelectAll)
    if (const RunInfo* i = run(g * std::max(r.temperatureIndex, 0))) entry.temperature = i->temperature;
  if (r.caseIndex != kRunSelectAll) entry.number = r.caseIndex + 1;
  // Slot k changes value every CountSteppedRuns(s, k) runs, so index times that stride lands on a
  // run holding the chosen value.
  for (int k = 0; k < kRunSlots; ++k)
    if (s.slots[size_t(k)].enabled && r.stepIndex[size_t(k)] != kRunSelectAll)
      if (const RunInfo* i = run(CountSteppedRuns(s, k) * std::max(r.stepIndex[size_t(k)], 0))) {
        entry.stepValues[size_t(k)] = i->stepValues[size_t(k)];
        entry.stepPositions[size_t(k)] = i->stepPositions[size_t(k)];
      }
}

namespace {

// The group's value of the grouping parameter into the request and entry.
void SelectGroup(const CG2DDraw& view, RunSelection& r, int group, int code, RunInfo& entry) {
  // The request's own fixed choices go in first, so that the group's value written below replaces
  // them where both set the same field.
  RecordGroupRun(view, r, entry);
  const RunSeries& s = view.series;
  auto run = [&](int v) -> const RunInfo* {
    return v >= 0 && v < view.runCount && size_t(v) < view.runTable.size() ? &view.runTable[size_t(v)] : nullptr;
  };
  // A code that matches none of the three branches leaves the request as it is, which is how a
  // single ungrouped curve passes through.
  if (code == kRunParamTemperature) {
    r.temperatureIndex = group;
    if (const RunInfo* i = run(GetRunCount(s) * group)) entry.temperature = i->temperature;
  } else if (code == kRunParamCase) {
    r.caseIndex = group;
    entry.number = group + 1;
  } else if (code >= kRunParamSlot && code < kRunParamSlot + kRunSlots) {
    const int k = code - kRunParamSlot;
    r.stepIndex[size_t(k)] = group;
    if (const RunInfo* i = run(CountSteppedRuns(s, k) * group)) {
      entry.stepValues[size_t(k)] = i->stepValues[size_t(k)];
      entry.stepPositions[size_t(k)] = i->stepPositions[size_t(k)];
    }
  }
}

// X of run v by the parameter on the axis.
double RunX(const CG2DDraw& view, int parameter, int v) {
  // There is no range check here: v must be a valid index into runTable.
  const RunInfo& i = view.runTable[size_t(v)];
  if (parameter >= kRunParamSlot && parameter < kRunParamSlot + kRunSlots) return i.stepValues[size_t(parameter - kRunParamSlot)];
  if (parameter == kRunParamCase) return i.number;
  return i.temperature;
}

bool HasSeveralRuns(const RunSeries& s) { return s.temperatureStepping || s.parameterStepping || s.monteCarlo; }

// The request fitted to the last runs: a parameter along X that they no
// longer vary (its stepping turned off) gives way to one they do, the first
// stepped slot for a slot, else what a new plot takes; a value chosen that
// they no longer have (fewer values stepped) becomes the first.
void FitRequestToRuns(RunSelection& r, const RunSeries& s, int runs) {
  const int groups = GetRunGroupCount(s, runs);
  // An index past the current runs falls back to the first value, while "all" is kept: a
  // temperature index of 4 with three groups left becomes 0.
  if (r.temperatureIndex != kRunSelectAll && (r.temperatureIndex < 0 || r.temperatureIndex >= groups))
    r.temperatureIndex = 0;
  if (r.caseIndex != kRunSelectAll && (r.caseIndex < 0 || r.caseIndex >= s.caseCount)) r.caseIndex = 0;
  for (int k = 0; k < kRunSlots; ++k) {
    int& index = r.stepIndex[size_t(k)];
    if (index != kRunSelectAll && (index < 0 || index >= s.slots[size_t(k)].count)) index = 0;
  }
  const int x = r.xAxisParam;
  const bool slot = x >= kRunParamSlot && x < kRunParamSlot + kRunSlots;
  const bool varied = slot ? s.parameterStepping && s.slots[size_t(x - kRunParamSlot)].enabled
                           : (x == kRunParamTemperature && s.temperatureStepping) || (x == kRunParamCase && s.monteCarlo);
  if (varied) return;
  // A freshly initialised request supplies the default X parameter. It stands unless the old axis
  // was a slot and parameters are still stepped, in which case the first enabled slot replaces it.
  RunSelection fresh;
  fresh.Init(s);
  r.xAxisParam = fresh.xAxisParam;
  if (slot && s.parameterStepping)
    for (int k = 0; k < kRunSlots; ++k)
      if (s.slots[size_t(k)].enabled) {
        r.xAxisParam = kRunParamSlot + k;
        break;
      }
}

// "%g" keeps six significant digits, so 1234567 reads 1.23457e+06 and values that differ only
// beyond that print alike.
std::string FormatG(double v) {
  char text[40];
  FormatC(text, sizeof text, "%g", v);
  return text;
}

// A stepped value as run labels show it: a list's text, else "%g".
std::string SlotValueText(const RunSeriesSlot& slot, const RunInfo& entry, int k) {
  const int position = entry.stepPositions[size_t(k)];
  // The position comes from the run's entry and may lie outside the list, in which case the
  // numeric value is printed instead.
  if (slot.list && position >= 0 && size_t(position) < slot.listTexts.size()) return slot.listTexts[size_t(position)];
  std::string text = FormatG(entry.stepValues[size_t(k)]);
  if (text.size() > 60) text.resize(60);
  return text;
}

std::string FormatValue(const NumFormat& format, double v) {
  char text[64];
  format.Format(text, v, false);
  return text;
}

}  // namespace

// Everything is reset first, so settings made before this call are lost. The request must be
// initialised before the expression is put into it.
void PerfPlotDef::Init(int position, const RunSeries& series, const std::string& call) {
  *this = PerfPlotDef{};
  request.Init(series);
  request.expression = call;
  const Preferences& p = GetPreferences();
  // The double modulo wraps any position into the style table, negative ones included: with eight
  // styles, position 9 takes style 1 and position -1 takes style 7.
  const PlotLineStyle& style = p.pfmCurveStyles[((position % kCurveStyleCount) + kCurveStyleCount) % kCurveStyleCount];
  lineColour = style.lineColour;
  textColour = style.textColour;
  lineWidth = style.lineWidth;
  linePattern = style.linePattern;
  for (int axis = 0; axis < 2; ++axis) {
    valueFormat[axis] = p.pfmValueFormat[axis];
    scaleFormat[axis] = p.pfmScaleFormat[axis];
  }
}

// Returns the smallest positive id not in use, so gaps are filled: ids 1, 2 and 4 give 3, and an
// empty list gives 1.
int NextAliasId(const std::vector<PerfPlotDef>& defs) {
  std::set<int> used;
  for (const PerfPlotDef& d : defs) used.insert(d.aliasId);
  int id = 1;
  while (used.count(id)) ++id;
  return id;
}

// Returns one PerfGroup per value of the grouping parameter, each with curves in the order of
// defs. The definitions are changed on the way: requests are fitted to the runs and status is set
// anew. The result is empty when there are no curves, definitions or runs, or when nothing is
// stepped.
std::vector<PerfGroup> PreparePerformanceData(CG2DDraw& view, std::vector<PerfPlotDef>& defs, void* owner) {
  std::vector<PerfGroup> groups;
  const RunSeries& s = view.series;
  if (view.curves.empty() || !HasSeveralRuns(s) || defs.empty() || view.runCount <= 0) return groups;
  // Each expression is compiled once and reused for every group and run; entry k belongs to
  // defs[k]. Hidden or failed definitions leave theirs uncompiled.
  std::vector<CompiledExpression> compiled(defs.size());
  for (size_t k = 0; k < defs.size(); ++k) {
    PerfPlotDef& d = defs[k];
    FitRequestToRuns(d.request, s, view.runCount);
    d.status = 0;
    if (d.request.FindWaveformCurve(view) < 0 && !d.hidden) {
      // The message goes out here, so the status only records that it was reported, and the
      // compile step below is skipped.
      ReportMessage("E", 15052, d.request.expression.c_str());
      d.status = kMsgReported;
    }
    if (!d.hidden && d.status == 0)
      if (int code = CompilePlotExpression(view, d.request.expression, compiled[k], owner)) d.status = code;
  }
  int code = -1;
  // The first definition alone decides the grouping, and its parameter code is applied to all the
  // others. At least one group is made, even if no grouping is found.
  const int count = std::max(defs[0].request.GetRunGrouping(s, view.runCount, &code), 1);
  for (int g = 0; g < count; ++g) {
    PerfGroup group;
    group.curves.resize(defs.size());
    for (size_t k = 0; k < defs.size(); ++k) {
      // The group's selection goes into a copy, so the stored request keeps its own choices for
      // the next group.
      RunSelection working = defs[k].request;
      if (k == 0) SelectGroup(view, working, g, code, group.fixed);
      else {
        // Only the first curve describes the group; what the others would record is thrown away.
        RunInfo ignored;
        SelectGroup(view, working, g, code, ignored);
      }
      std::vector<PerfPoint>& points = group.curves[k];
      if (!defs[k].hidden) {
        int first, last, step;
        working.GetRunRange(s, view.runCount, &first, &last, &step, true);
        // The step test keeps a zero or negative step from looping forever.
        for (int v = first; v <= last && step > 0; v += step) {
          PerfPoint p;
          p.run = v;
          p.x = RunX(view, working.xAxisParam, v);
          // The status is tested first, so an expression that did not compile is never evaluated.
          // A failing run still adds a point, marked bad, and the curve keeps its place for that
          // run.
          p.bad = defs[k].status != 0 || EvaluatePlotExpression(view, compiled[k], v, &p.y) != 0;
          points.push_back(p);
        }
      }
      // A curve always has a point to scale and draw by.
      if (points.empty()) points.push_back(PerfPoint{1e-5, 0.0, false, -1});
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

// Builds the text naming the values a curve holds fixed, leaving out the parameters on its axes.
// Each part starts with a blank, which callers rely on or trim. With rangeForm, a parameter
// selected as "all" shows its span: runs at 25, 50 and 75 give " Temperature = 25..75". The Monte
// Carlo case appears only when no parameters are stepped.
std::string FormatCurveRunText(const RunSeries& s, const RunSelection& request, const RunInfo& entry,
                               const std::vector<RunInfo>& table, int runs, bool rangeForm, bool threeD) {
  const int x = request.xAxisParam, z = threeD ? request.zAxisParam : 0;
  // Ranges are taken over runs that are both counted and present in the table; with none, the
  // entry's single value is used.
  const size_t stored = std::min(table.size(), size_t(std::max(runs, 0)));
  std::string text;
  if (s.temperatureStepping && x != kRunParamTemperature && z != kRunParamTemperature) {
    if (rangeForm && request.temperatureIndex == kRunSelectAll && stored > 0) {
      double low = table[0].temperature, high = low;
      for (size_t i = 0; i < stored; ++i) low = std::min(low, table[i].temperature), high = std::max(high, table[i].temperature);
      text += " Temperature = " + FormatG(low) + ".." + FormatG(high);
    } else {
      text += " Temperature = " + FormatG(entry.temperature);
    }
  }
  if (s.parameterStepping) {
    // Stepped together, every slot runs along the axis that one of them is
    // on: a curve spans their values.
    auto isSlot = [](int code) { return code >= kRunParamSlot && code < kRunParamSlot + kRunSlots; };
    const bool alongAxis = s.simultaneous && (isSlot(x) || isSlot(z));
    for (int k = 0; k < kRunSlots; ++k) {
      const RunSeriesSlot& slot = s.slots[size_t(k)];
      if (!slot.enabled || x == kRunParamSlot + k || z == kRunParamSlot + k) continue;
      text += " " + slot.name;
      if ((alongAxis || (rangeForm && request.stepIndex[size_t(k)] == kRunSelectAll)) && stored > 0) {
        double low = table[0].stepValues[size_t(k)], high = low;
        for (size_t i = 0; i < stored; ++i)
          low = std::min(low, table[i].stepValues[size_t(k)]), high = std::max(high, table[i].stepValues[size_t(k)]);
        text += " = " + FormatG(low) + ".." + FormatG(high);
      } else {
        text += " = " + SlotValueText(slot, entry, k);
      }
    }
  } else if (s.monteCarlo && x != kRunParamCase && z != kRunParamCase) {
    text += " Case= " + std::to_string(entry.number);
  }
  return text;
}

// Gives "amp Rise.TNO" for circuit file amp.cir, title Rise and analysis 0; analyses 1 and 2 give
// .ANO and .DNO, and other numbers are clamped to these. Only the name is cleaned of forbidden
// characters, not the folder.
std::string PerformanceOutputPath(const CG2DDraw& view, const std::string& title, const std::string& folder) {
  std::string circuit = view.DocumentPath();
  const size_t slash = circuit.find_last_of("/\\");
  if (slash != std::string::npos) circuit = circuit.substr(slash + 1);
  // The folder is cut off before this search, so a dot in a folder name cannot be taken for the
  // extension.
  const size_t dot = circuit.rfind('.');
  if (dot != std::string::npos) circuit.resize(dot);
  static const char kLetters[] = "TAD";
  std::string name = circuit + " " + title + "." + kLetters[std::clamp(view.currentAnalysis, 0, 2)] + "NO";
  // A title is no path: every character a file name cannot hold becomes '_'.
  for (char& c : name)
    if (c == ':' || c == '/' || c == '\\' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') c = '_';
  return folder.empty() ? name : folder + "/" + name;
}

// Returns the open error, or else the result of closing the file. A curve that fails to compile is
// skipped and marked in its status, but does not show in the return value.
int WritePerformanceNumericOutput(CG2DDraw& view, std::vector<PerfPlotDef>& defs, const std::string& title,
                                  const std::string& path) {
  const RunSeries& s = view.series;
  CTextStream out;
  if (int code = out.OpenWrite(path.c_str())) return code;
  PageText header;
  header.centre = view.titleTemplate;
  while (!header.centre.empty() && header.centre.back() == '\n') header.centre.pop_back();
  header.WriteHeaderLines(out, view.DocumentPath(), false, view.currentAnalysis, view.pageWidth);
  // Centres the title: 20 characters on an 80-column page are indented by 30. A title wider than
  // the page starts at the left edge.
  const int margin = std::max(0, (view.pageWidth - int(title.size())) / 2);
  out.Print("%*s%s\n\n", margin, "", title.c_str());
  std::vector<CompiledExpression> compiled(defs.size());
  for (size_t k = 0; k < defs.size(); ++k)
    if (!defs[k].hidden && defs[k].status == 0)
      if (CompilePlotExpression(view, defs[k].request.expression, compiled[k], nullptr)) defs[k].status = kMsgReported;
  const int g = GetRunCount(s);
  for (size_t k = 0; k < defs.size(); ++k) {
    PerfPlotDef& d = defs[k];
    if (d.hidden || d.status != 0) continue;
    const int u = d.request.xAxisParam;
    const std::string xName = GetParameterName(s, u);
    int widths[2] = {0, 0};
    // The first pass only measures and the second prints, so a column is as wide as its longest
    // text in any block of this curve, plus one blank. Both passes must send the same cells, and
    // direct printing has to stay behind the pass test.
    for (int pass = 0; pass < 2; ++pass) {
      auto cell = [&](int column, const std::string& text) {
        if (pass == 0) widths[column] = std::max(widths[column], int(text.size()) + 1);
        else out.Print("%c%*s", column == 0 ? ' ' : view.columnSeparator, widths[column], text.c_str());
      };
      if (pass == 1) {
        // The curve's title: the values its own choices hold fixed.
        std::string vs = d.request.expression + " vs " + xName;
        RunInfo fixed = view.runTable[0];
        RecordGroupRun(view, d.request, fixed);
        const std::string part = FormatCurveRunText(s, d.request, fixed, view.runTable, view.runCount, false);
        if (!part.empty()) vs += " :" + part;
        out.Print(" %s\n", vs.c_str());
      }
      for (int r = 0; r < view.runCount && size_t(r) < view.runTable.size(); ++r) {
        const RunInfo& run = view.runTable[size_t(r)];
        const RunInfo& first = view.runTable[0];
        // A block starts at each run whose X value equals that of run 0. With two temperatures of
        // three stepped values, a curve along the step gets blocks at runs 0 and 3, and one along
        // temperature at runs 0, 1 and 2.
        const bool takesPart =
            (u == kRunParamTemperature && run.temperature == first.temperature) ||
            (u == kRunParamCase && run.number == first.number) ||
            (u >= kRunParamSlot && u < kRunParamSlot + kRunSlots &&
             run.stepValues[size_t(u - kRunParamSlot)] == first.stepValues[size_t(u - kRunParamSlot)]);
        if (!takesPart) continue;
        RunSelection working = d.request;
        // Finds the temperature block of run r: with g = 3 and r = 4 at the second temperature,
        // groupStart moves to 3 and t to 1, which makes the case index 4 - 3 = 1.
        int groupStart = 0, t = 0;
        while (groupStart + g <= r && view.runTable[size_t(groupStart)].temperature != run.temperature) groupStart += g, ++t;
        working.temperatureIndex = t;
        working.caseIndex = r - g * t;
        for (int k2 = 0; k2 < kRunSlots; ++k2) {
          const RunSeriesSlot& slot = s.slots[size_t(k2)];
          if (!slot.enabled) continue;
          const int stride = CountSteppedRuns(s, k2);
          // Looks for the slot value of this run among the runs where the slot changes. With
          // stride 2 and four values, runs 0, 2, 4 and 6 are compared, and a match at run 4 gives
          // j = 2. The search stops at the last value even without a match.
          int j = 0;
          while (j < slot.count - 1 && size_t(j * stride) < view.runTable.size() &&
                 view.runTable[size_t(j * stride)].stepValues[size_t(k2)] != run.stepValues[size_t(k2)])
            ++j;
          working.stepIndex[size_t(k2)] = j;
        }
        if (pass == 1) out.Print(" %s\n", TrimmedCopy(FormatCurveRunText(s, working, run, view.runTable, view.runCount, false)).c_str());
        // The column headers: the names, then their (empty) scale line.
        cell(0, xName);
        cell(1, d.request.expression);
        if (pass == 1) out.Print("\n");
        cell(0, "");
        cell(1, "");
        if (pass == 1) out.Print("\n");
        int firstRun, last, step;
        working.GetRunRange(s, view.runCount, &firstRun, &last, &step, true);
        for (int v = firstRun; v <= last && step > 0; v += step) {
          double y = 0.0;
          // A failed run prints "Bad" in place of both cells and adds nothing to the widths.
          if (EvaluatePlotExpression(view, compiled[k], v, &y) != 0) {
            if (pass == 1) out.Print("Bad\n");
            continue;
          }
          cell(0, FormatValue(d.valueFormat[0], RunX(view, u, v)));
          cell(1, FormatValue(d.valueFormat[1], y));
          if (pass == 1) out.Print("\n");
        }
        if (pass == 1) out.Print("\n");
      }
      if (pass == 1) out.Print("\n");
    }
  }
  return out.Close();
}

}  // namespace kv
