/*
 * Turns an analysis's limits and curve rows into SPICE statements and puts them in the text of a
 * netlist page. WriteLimitsToText drives the work: it deletes the analysis's existing statements,
 * collects new ones from the Write... functions and BuildPrintPlotLines, and inserts them before
 * .END. The range texts are held high value first ("max,min,step"), while most statements want the
 * low value first, so most writers swap the two. A number field that is empty or fails to evaluate
 * reads as 0, which the writers take as "use a default".
 */
#include "netlist/analysis_statements.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "circuit/analysis_records.h"
#include "core/c_locale.h"
#include "core/char_classes.h"
#include "core/numbers.h"
#include "core/str_array.h"
#include "core/value_lists.h"
#include "netlist/netlist_circuit.h"
#include "netlist/spice_text.h"
#include "netlist/symbol_table.h"

namespace kv {

namespace {

std::string G(double v) {
  char b[40];
  FormatC(b, sizeof b, "%g", v);
  return b;
}

// Up to three comma-separated values of a limits text; the count read, 0
// for an empty text or an error.
int LimitsValues(const std::string& text, double out[3]) {
  // The array belongs to the caller of ParseValueList, so it is freed here even when the error
  // code makes the count 0. Entries of out beyond the count keep what the caller put there, which
  // is why callers start with zeros.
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

// The fields of an output expression, its symbols expanded first when a
// table is given. False when the expression cannot be expanded or split.
bool OutputFields(const std::string& expression, SymbolTable* symbols, std::vector<std::string>& fields) {
  fields.clear();
  std::string text = expression;
  if (symbols) {
    std::string expanded;
    // A nonzero result from ExpandText or from Parse means failure.
    if (symbols->ExpandText(expanded, 1, expression, false)) return false;
    text = expanded;
  }
  StrArray parts;
  if (parts.Parse(text.c_str(), kSplitSkipComments)) return false;
  for (int i = 0; i < parts.FieldCount(); ++i) fields.emplace_back(parts[i]);
  return true;
}

bool IsNoiseWord(const std::string& word, bool anyCase) {
  std::string w = word;
  if (anyCase)
    for (char& ch : w) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return w == "INOISE" || w == "ONOISE";
}

// A name alone (letters only), or letters followed by one parenthesised
// group that closes at the very end: such an output item needs no brackets.
bool IsNameOrCall(const std::string& text) {
  // For example "V(1,2)" passes and "V(1)-V(2)" does not: its first group closes before the end,
  // so BuildOutputItem puts it in parentheses.
  size_t i = 0;
  while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
  if (i == 0) return false;
  if (i == text.size()) return true;
  if (text[i] != '(') return false;
  int depth = 0;
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] == '(') ++depth;
    if (text[j] == ')' && --depth == 0) return j + 1 == text.size();
  }
  return false;
}

}  // namespace

// Looks at fields 0 and 2 because the noise word may stand alone or inside a call: "DB(ONOISE)"
// splits into DB, (, ONOISE, ). Rows without a plot group, and rows whose expression cannot be
// split, do not count.
bool HasNoiseCurve(const CircuitAnalysisState& state, int analysis, SymbolTable* symbols) {
  if (analysis != 1) return false;
  std::vector<std::string> f;
  for (const AnalysisCurveRow& row : state.rows[1]) {
    if (!row.plotGroup || row.yExpr.empty()) continue;
    if (!OutputFields(row.yExpr, symbols, f)) continue;
    if ((!f.empty() && IsNoiseWord(f[0], true)) || (f.size() > 2 && IsNoiseWord(f[2], true))) return true;
  }
  return false;
}

// Gives one item of an output statement, or an empty string when the expression cannot be used,
// which the caller must skip. The first item also carries the keyword and the analysis word; noise
// replaces the word AC with NOISE.
std::string BuildOutputItem(bool first, const std::string& expression, const std::string& keyword,
                            int analysis, SymbolTable* symbols, bool noise) {
  static const char* const kAnalysisWords[] = {"TRAN ", "AC ", "DC ", "NOISE "};
  std::vector<std::string> f;
  if (!OutputFields(expression, symbols, f)) return std::string();
  std::string item;
  if (first) {
    const int word = noise ? 3 : analysis;
    item = keyword + (word >= 0 && word < 4 ? kAnalysisWords[word] : "");
  }
  // For a call led by an upper-case noise word the order depends on the symbol table: INOISE(DB)
  // stays as it is with a table and becomes DB(INOISE) without one.
  if (noise && f.size() > 2 && IsNoiseWord(f[0], false) && f[1] == "(")
    return item + (symbols ? f[0] + "(" + f[2] + ")" : f[2] + "(" + f[0] + ")");
  std::string text;
  for (const std::string& field : f) text += field;
  if (text.empty()) return std::string();
  if (!IsNameOrCall(text)) text = "(" + text + ")";
  return item + text;
}

// Builds one statement for one plot group, its continuation lines joined by newlines; lineCount
// receives the number of continuation lines only. An empty result means that no row of the group
// gave an item.
std::string BuildPrintPlotLines(const CircuitAnalysisState& state, int analysis, SymbolTable* symbols,
                                bool allRows, bool print, int& lineCount, char group, int width) {
  lineCount = 0;
  if (analysis < 0 || analysis >= kAnalysisCount) return std::string();
  const bool noise = HasNoiseCurve(state, analysis, symbols);
  const std::string keyword = print ? ".PRINT " : ".PLOT ";
  std::string out;
  int lineLength = 0;
  const AnalysisCurveRow* last = nullptr;
  for (const AnalysisCurveRow& row : state.rows[analysis]) {
    if (row.xExpr.empty()) continue;
    const bool numeric = (row.options & kRowOutput) != 0;
    const bool inGroup = row.plotGroup == group && (!print || allRows || numeric);
    // Group '0' also gathers the rows that have no plot group but ask for numeric output, so these
    // appear in .PRINT and never in .PLOT.
    const bool ungroupedOutput = group == '0' && !row.plotGroup && print && numeric;
    if (!inGroup && !ungroupedOutput) continue;
    // Testing out.empty() rather than the row index lets the keyword go to the first usable row
    // even when earlier rows were skipped.
    const std::string item = BuildOutputItem(out.empty(), row.yExpr, keyword, analysis, symbols, noise);
    if (item.empty()) continue;
    last = &row;
    if (out.empty()) {
      out = item;
      lineLength = int(item.size());
    } else if (lineLength + 1 + int(item.size()) > width) {
      out += "\n+ " + item;
      ++lineCount;
      lineLength = int(item.size());
    } else {
      out += " " + item;
      lineLength += 1 + int(item.size());
    }
  }
  if (!last) return std::string();
  // A plot ends with the range of the last row written, turned round to low,high: "10,-5" gives "
  // -5,10", and a lone "10" gives " 0,10". Automatic or inapplicable ranges write nothing.
  if (!print && !allRows) {
    std::string range = last->yRange;
    std::string lower = range;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    // "Auto Scale Ranges" in the analysis's option word.
    const uint32_t option =
        analysis == 0 ? state.transient.option : analysis == 1 ? state.ac.option : state.dc.option;
    const bool autoScale = (option & 0x8000) != 0;
    if (!range.empty() && !autoScale && lower != "auto" && lower != "n/a") {
      const size_t comma = range.find(',');
      const std::string low = comma == std::string::npos ? std::string("0") : range.substr(comma + 1);
      out += " " + low + "," + range.substr(0, comma == std::string::npos ? range.size() : comma);
    }
  }
  return out;
}

void CommasToBlanks(std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == ',') ch = ' ';
    // A run of commas and blanks becomes one blank: "1, 2,,3" gives "1 2 3".
    if (ch == ' ' && !out.empty() && out.back() == ' ') continue;
    out += ch;
  }
  text = out;
}

std::string WriteTranStatement(const CTransientLimits& limits) {
  double tmax = 0, tmin = 0;
  ParseValuePair(limits.fields[kTranTimeRange].c_str(), &tmax, &tmin);
  // A deck's TSTART goes back where it came from, its points counted from it.
  double span = tmax;
  // Only a zero minimum is replaced, so a start the user typed in the time range wins over
  // printStart.
  if (tmin == 0 && limits.printStart > 0 && limits.printStart < tmax) {
    tmin = limits.printStart;
    span = tmax - tmin;
  }
  double n = FieldValue(limits.fields[kTranNumberOfPoints]);
  if (n == 0) n = 51;
  std::string s = ".TRAN ";
  if (tmax - tmin == 0) s += "0 ";
  else s += G(n < 11 ? span * 0.1 : span / (n - 1)) + " ";
  s += G(tmax) + " " + G(tmin) + " ";
  const double maxStep = FieldValue(limits.fields[kTranMaxTimeStep]);
  if (maxStep > 0) s += G(maxStep) + " ";
  // UIC is written only when neither operating point option is set.
  if (!(limits.option & (kOptionCalcOperatingPoint | kOptionOperatingPointOnly))) s += "UIC";
  return s;
}

std::string WriteACStatement(const CACLimits& limits, bool linearSteps) {
  double fmax = 0, fmin = 0;
  ParseValuePair(limits.fields[kAcFrequencyRange].c_str(), &fmax, &fmin);
  double n = FieldValue(limits.fields[kAcNumberOfPoints]);
  if (n == 0) n = 51;
  double count;
  // A start frequency of 0 has no logarithm ratio, so a fixed count is used whatever the number of
  // points says.
  if (fmin == 0) count = 11;
  else if (linearSteps) count = n - 1;
  else count = (n - 1) / std::log10(fmax / fmin);
  char b[200];
  FormatC(b, sizeof b, ".AC %s %d %g %g", linearSteps ? "LIN" : "DEC",
                ClampToInt(std::ceil(count - 1e-9)), fmin, fmax);
  return b;
}

std::string WriteNoiseStatement(const CACLimits& limits) {
  const std::string& node = limits.fields[kAcNoiseOutput];
  const std::string& source = limits.fields[kAcNoiseInput];
  // A node that starts with a digit is written as V(5); any other name goes in square brackets, as
  // in V([Out]).
  const bool digit = !node.empty() && node[0] >= '0' && node[0] <= '9';
  return (digit ? ".NOISE V(" + node + ") " : ".NOISE V([" + node + "]) ") + source + " 10\n";
}

// Searches the expression text as it stands, without symbol expansion, so a noise word inside a
// longer expression such as 2*ONOISE counts too. This test decides whether a .NOISE statement is
// written.
bool HasNoiseExpressions(const CircuitAnalysisState& state) {
  for (const AnalysisCurveRow& row : state.rows[1]) {
    if (!row.plotGroup) continue;
    std::string upper = row.yExpr;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (upper.find("ONOISE") != std::string::npos || upper.find("INOISE") != std::string::npos) return true;
  }
  return false;
}

// The result begins with a blank, so WriteDCStatement can append one or two sweeps straight after
// ".DC". A list sweep passes its values through as text, without evaluating them.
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
  // A missing step becomes one fiftieth of the range: "10,0" steps by 0.2.
  if (step == 0) step = (max - min) * 0.02;
  // A logarithmic step is a ratio between points and is converted to points per decade: 10 gives
  // 1, and 2 gives about 3.32. A ratio of 1 is left alone because its logarithm is 0.
  if (method == kSweepLog && step > 0 && step != 1) step = std::log(10.0) / std::log(step);
  const char* word = method == kSweepLinear ? " LIN" : method == kSweepLog ? " DEC" : "";
  char b[300];
  FormatC(b, sizeof b, "%s %s %g %g %g", word, name.c_str(), min, max, step);
  return b;
}

std::string WriteDCStatement(const CircuitAnalysisState& state) {
  const CDCLimits& dc = state.dc;
  std::string s = ".DC" + WriteDCSweepVariable(dc.fields[kDcVariable1Name], dc.fields[kDcVariable1Range],
                                               dc.sweep1Mode);
  // A second sweep mode of 0 means that there is no second variable.
  if (dc.sweep2Mode != 0)
    s += WriteDCSweepVariable(dc.fields[kDcVariable2Name], dc.fields[kDcVariable2Range], dc.sweep2Mode);
  return s;
}

// Text that came from a .TEMP statement goes back as a list of values. Otherwise it is read as
// high,low,step and written out: "100,0,25" gives ".TEMP 0 25 50 75 100". Empty or unreadable text
// gives 27.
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
    // Compares the printed forms, since two different values can look the same after %g keeps six
    // digits.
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
    // Computed from k each time so that rounding errors do not add up. The high value always
    // closes the list, even off the grid: 0 to 100 by 30 ends 90 100.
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
                      const bool temperatureFromTemp[3], SymbolTable* symbols, int width) {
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
    // Statements are read upper-cased, as the SPICE reader reads them.
    for (std::string& field : f)
      for (char& ch : field) ch = UpperChar(ch);
    const std::string& w = f[0];
    if (w == ".END") {
      insertAt = line;
      break;
    }
    const std::string second = f.size() > 1 ? f[1] : std::string();
    // .TEMP goes whatever the analysis is, because a new one is always written below. .PRINT and
    // .PLOT go only when their second field names this analysis.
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
        // Moves the outer loop past the continuation line just taken.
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
  // Without a usable .END the statements go before the page's last line.
  if (insertAt < 1) insertAt = page.GetTextLineCount() - 1;
  std::vector<std::string> statements;
  if (analysis == 0) statements.push_back(WriteTranStatement(state.transient));
  else if (analysis == 1) {
    statements.push_back(WriteACStatement(state.ac, (state.ac.option & 0x3000) == 0x1000));
    if (HasNoiseExpressions(state)) statements.push_back(WriteNoiseStatement(state.ac));
  }
  else if (analysis == 2) statements.push_back(WriteDCStatement(state));
  else statements.push_back("");
  const std::string temperature = analysis == 0   ? state.transient.fields[kTranTemperature]
                                  : analysis == 1 ? state.ac.fields[kAcTemperature]
                                  : analysis == 2 ? state.dc.fields[kDcTemperature]
                                                  : std::string("27");
  // The array may be null, and its three entries cover analyses 0 to 2 only.
  const bool fromTemp = analysis >= 0 && analysis < 3 && temperatureFromTemp && temperatureFromTemp[analysis];
  statements.push_back(WriteTempStatement(fromTemp, temperature));
  // Plot statements of groups 1 to 9, then the numeric output of groups 0 to 9.
  for (int print = 0; print < 2; ++print) {
    for (char group = print ? '0' : '1'; group <= '9'; ++group) {
      int continuations = 0;
      std::string lines = BuildPrintPlotLines(state, analysis, symbols, false, print != 0, continuations, group, width);
      if (lines.empty()) continue;
      // One page line per statement line.
      for (size_t start = 0;;) {
        const size_t end = lines.find('\n', start);
        statements.push_back(lines.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
  }
  // Advancing insertAt with each line keeps the statements in the order they were built.
  for (const std::string& s : statements) page.InsertTextLine(insertAt++, s, 128);
  return 0;
}

}  // namespace kv
