#include "netlist/analysis_statements.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "circuit/analysis_records.h"
#include "core/numbers.h"
#include "core/value_lists.h"
#include "netlist/netlist_circuit.h"
#include "netlist/spice_text.h"

namespace kv {

namespace {

std::string G(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Up to three comma-separated values of a limits text; the count read, 0
// for an empty text or an error.
int LimitsValues(const std::string& text, double out[3]) {
  int count = 0, code = 0;
  double* values = ParseValueList(text.c_str(), &count, &code);
  if (!values) return 0;
  if (code) count = 0;
  for (int i = 0; i < count && i < 3; ++i) out[i] = values[i];
  delete[] values;
  return std::min(count, 3);
}

double FieldValue(const std::string& text) {
  if (text.empty()) return 0.0;
  int code = 0;
  const double v = EvaluateValue(text.c_str(), &code);
  return code ? 0.0 : v;
}

// Longest temperature list a range writes; a step far below the range would
// otherwise produce a statement without end.
constexpr int kMaxTemperatureValues = 1000;

}  // namespace

void CommasToBlanks(std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == ',') ch = ' ';
    if (ch == ' ' && !out.empty() && out.back() == ' ') continue;
    out += ch;
  }
  text = out;
}

std::string WriteTranStatement(const CTransientLimits& limits) {
  double tmax = 0, tmin = 0;
  ParseValuePair(limits.fields[kTranTimeRange].c_str(), &tmax, &tmin);
  double n = FieldValue(limits.fields[kTranNumberOfPoints]);
  if (n == 0) n = 51;
  std::string s = ".TRAN ";
  if (tmax - tmin == 0) s += "0 ";
  else s += G(n < 11 ? tmax * 0.1 : tmax / (n - 1)) + " ";
  s += G(tmax) + " " + G(tmin) + " ";
  const double maxStep = FieldValue(limits.fields[kTranMaxTimeStep]);
  if (maxStep > 0) s += G(maxStep) + " ";
  if (!(limits.option & (kOptionCalcOperatingPoint | kOptionOperatingPointOnly))) s += "UIC";
  return s;
}

std::string WriteACStatement(const CACLimits& limits, bool linearSteps) {
  double fmax = 0, fmin = 0;
  ParseValuePair(limits.fields[kAcFrequencyRange].c_str(), &fmax, &fmin);
  double n = FieldValue(limits.fields[kAcNumberOfPoints]);
  if (n == 0) n = 51;
  double count;
  if (fmin == 0) count = 11;
  else if (linearSteps) count = n - 1;
  else count = (n - 1) / std::log10(fmax / fmin);
  char b[200];
  std::snprintf(b, sizeof b, ".AC %s %d %g %g", linearSteps ? "LIN" : "DEC",
                ClampToInt(std::ceil(count - 1e-9)), fmin, fmax);
  return b;
}

std::string WriteDCSweepVariable(const std::string& nameIn, const std::string& range, int method) {
  const std::string name = nameIn.empty() ? "0" : nameIn;
  if (method == kSweepList) {
    std::string s = " " + name + " LIST " + range;
    CommasToBlanks(s);
    return s;
  }
  double v[3] = {0, 0, 0};
  LimitsValues(range, v);
  const double max = v[0], min = v[1];
  double step = v[2];
  if (step == 0) step = (max - min) * 0.02;
  if (method == kSweepLog && step > 0 && step != 1) step = std::log(10.0) / std::log(step);
  const char* word = method == kSweepLinear ? " LIN" : method == kSweepLog ? " DEC" : "";
  char b[300];
  std::snprintf(b, sizeof b, "%s %s %g %g %g", word, name.c_str(), min, max, step);
  return b;
}

std::string WriteDCStatement(const CircuitAnalysisState& state) {
  const CDCLimits& dc = state.dc;
  std::string s = ".DC" + WriteDCSweepVariable(dc.fields[kDcVariable1Name], dc.fields[kDcVariable1Range],
                                               dc.sweep1Mode);
  if (dc.sweep2Mode != 0)
    s += WriteDCSweepVariable(dc.fields[kDcVariable2Name], dc.fields[kDcVariable2Range], dc.sweep2Mode);
  return s;
}

std::string WriteTempStatement(bool fromTempStatement, const std::string& text) {
  if (fromTempStatement) {
    std::string s = ".TEMP " + text;
    CommasToBlanks(s);
    return s;
  }
  double v[3] = {0, 0, 0};
  switch (LimitsValues(text, v)) {
    case 1: return ".TEMP " + G(v[0]);
    case 2: return ".TEMP " + G(v[1]) + " " + G(v[0]);
    case 3: break;
    default: return ".TEMP 27";
  }
  const double hi = std::max(v[0], v[1]), lo = std::min(v[0], v[1]), step = std::fabs(v[2]);
  std::string s = ".TEMP";
  std::string last;
  auto add = [&](double t) {
    const std::string text = G(t);
    if (text == last) return;
    s += " " + text;
    last = text;
  };
  // A step of 0 describes no list: the two end values are written.
  if (step == 0 || !std::isfinite(step)) {
    add(lo);
    add(hi);
    return s;
  }
  for (int k = 0;; ++k) {
    const double t = lo + k * step;
    if (t >= hi || k + 1 >= kMaxTemperatureValues) {
      add(hi);
      break;
    }
    add(t);
  }
  return s;
}

int WriteLimitsToText(TextPage& page, int analysis, const CircuitAnalysisState& state,
                      const bool temperatureFromTemp[3]) {
  // Statements of the analysis: their first line and continuation lines.
  std::vector<int> removed;
  int insertAt = -1;
  const int lines = page.GetTextLineCount();
  std::vector<std::string> f;
  for (int line = 0; line < lines; ++line) {
    const std::string text = page.GetTextLine(line);
    if (text.empty() || text[0] != '.') continue;
    SplitSpiceFields(text, f);
    if (f.empty()) continue;
    const std::string& w = f[0];
    if (w == ".END") {
      insertAt = line;
      break;
    }
    const std::string second = f.size() > 1 ? f[1] : std::string();
    bool remove = w == ".TEMP";
    if (analysis == 0) remove = remove || w == ".TRAN";
    if (analysis == 1) remove = remove || w == ".AC" || w == ".NOISE";
    if (analysis == 2) remove = remove || w == ".DC";
    if (w == ".PLOT" || w == ".PRINT") {
      remove = (analysis == 0 && second == "TRAN") || (analysis == 1 && (second == "AC" || second == "NOISE")) ||
               (analysis == 2 && second == "DC");
    }
    if (!remove) continue;
    if (removed.size() >= 200) break;
    removed.push_back(line);
    // Continuation lines go with it; comment lines among them stay.
    for (int next = line + 1; next < lines && removed.size() < 200; ++next) {
      const std::string t = page.GetTextLine(next);
      if (!t.empty() && t[0] == '+') {
        removed.push_back(next);
        line = next;
      } else if (t.empty() || t[0] != '*') {
        break;
      }
    }
  }
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
    page.DeleteTextLine(*it);
    if (insertAt > *it) --insertAt;
  }
  if (insertAt < 1) insertAt = page.GetTextLineCount() - 1;
  std::vector<std::string> statements;
  if (analysis == 0) statements.push_back(WriteTranStatement(state.transient));
  else if (analysis == 1) statements.push_back(WriteACStatement(state.ac, (state.ac.option & 0x3000) == 0x1000));
  else if (analysis == 2) statements.push_back(WriteDCStatement(state));
  else statements.push_back("");
  const std::string temperature = analysis == 0   ? state.transient.fields[kTranTemperature]
                                  : analysis == 1 ? state.ac.fields[kAcTemperature]
                                  : analysis == 2 ? state.dc.fields[kDcTemperature]
                                                  : std::string("27");
  const bool fromTemp = analysis >= 0 && analysis < 3 && temperatureFromTemp && temperatureFromTemp[analysis];
  statements.push_back(WriteTempStatement(fromTemp, temperature));
  for (const std::string& s : statements) page.InsertTextLine(insertAt++, s, 128);
  return 0;
}

}  // namespace kv
