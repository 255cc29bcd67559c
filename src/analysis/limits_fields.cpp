/*
 * Supplies the limits texts of the transient, AC and DC analyses and turns them into numbers. A
 * fixed table gives each analysis its run of fields; from it blank limits get their defaults,
 * while blank curve rows are built from the circuit's nodes. Reading follows one chain: the text
 * is fetched with symbols expanded, split at commas and evaluated, and a failure becomes a run
 * error of that field. The ranges of analyses that are not running skip the report and land in the
 * shared gRunValues. Once the run has a reported error, the field reader yields zeros without
 * evaluating.
 */
#include "analysis/limits_fields.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>

#include "analysis/run_control.h"
#include "circuit/analysis_records.h"
#include "core/numbers.h"
#include "core/value_lists.h"
#include "engine/sim_options.h"
#include "expr/compiled_expression.h"
#include "netlist/symbol_table.h"
#include "platform/memory_status.h"

namespace kv {

namespace {

// "The Number of Points, %s, asks for a table larger than this computer's memory."
constexpr int kMsgPointsNotHeld = 19908;

constexpr const char* kTemperaturePrompt =
    "Specifies temperature values to be used for analysis. High[,Low[,Step]]";
constexpr const char* kMaxChangePrompt = "Specifies a limit on the rate of change of the first waveform.";

// Rows must stay grouped by analysis and in field order: callers index them by position, not by
// the two leading numbers, so row i of a group supplies the default of limits.fields[i]. Adding or
// removing a row means adjusting kFirstOfAnalysis too.
constexpr LimitsField kFields[] = {
    {0, 0, "Time Range", "1u", 19520, "Specifies time range of the simulation. tmax[,tmin]"},
    {0, 1, "Maximum Time Step", "0", 19521, "Specifies the maximum time step for the run."},
    {0, 2, "Number of Points", "51", 19522, "Determines the number of points to be printed in numeric output."},
    {0, 3, "Temperature", "27", 19523, kTemperaturePrompt},
    {1, 0, "Frequency Range", "1E8,1Meg", 19530, "Specifies frequency range of the simulation. fmax[,fmin]"},
    {1, 1, "Number of Points", "51", 19531, "Determines the number of points for numeric output and analysis."},
    {1, 2, "Temperature", "27", 19532, kTemperaturePrompt},
    {1, 3, "Maximum Change %", "5", 19533, kMaxChangePrompt},
    {1, 4, "Noise Input", "NONE", 19534, "Specifies the name of the source where input noise is calculated."},
    {1, 5, "Noise Output", "2", 19535, "Specifies the nodes at which output noise is calculated. node1[,node2]"},
    {2, 0, "Variable 2 Range", "", 19540, "Sets the secondary source sweep. Final[,Initial[,Step]]"},
    {2, 1, "Variable 2 Name", "", 19541, "Specifies the name of the secondary source."},
    {2, 2, "Variable 1 Range", "10,0,.5", 19542, "Sets the primary source sweep. Final[,Initial[,MaxStep]]"},
    {2, 3, "Variable 1 Name", "", 19543, "Specifies the name of the primary source."},
    {2, 4, "Number of Points", "51", 19544, "Determines the number of points calculated for numeric output."},
    {2, 5, "Temperature", "27", 19545, kTemperaturePrompt},
    {2, 6, "Maximum Change %", "5", 19546, kMaxChangePrompt},
};
// Start index of each analysis in kFields, with the table's length as the end mark. Analysis 1
// starts at 4 and has 10 - 4 = 6 fields; the 17 lets the same subtraction serve the last analysis.
constexpr int kFirstOfAnalysis[] = {0, 4, 10, 17};


bool IsBlank(const std::string& s) {
  for (char c : s)
    if (c != ' ' && c != '\t') return false;
  return true;
}

// The node walk of the default curve rows: labelled nodes in rising order,
// then the nodes whose names are numbers.
class NodeSequence {
 public:
  // Keeps pointers into the caller's vector, which must stay alive and unchanged while the
  // sequence is in use. Only the first character decides the group, so "2A" counts as numbered.
  // Nodes 1 "1", 2 "OUT" and 3 "IN" come out as OUT, IN, 1.
  NodeSequence(const std::vector<NodeNameItem>& nodes, bool digital) {
    for (const auto& n : nodes)
      if (n.digital == digital && !n.name.empty()) {
        (std::isdigit(static_cast<unsigned char>(n.name[0])) ? numbered_ : labelled_).push_back(&n);
      }
    auto byNumber = [](const NodeNameItem* a, const NodeNameItem* b) { return a->number < b->number; };
    std::stable_sort(labelled_.begin(), labelled_.end(), byNumber);
    std::stable_sort(numbered_.begin(), numbered_.end(), byNumber);
  }
  // Treats the two lists as one, with next_ running on from the labelled into the numbered. At the
  // end next_ stays put, so further calls keep returning null.
  const std::string* Next() {
    if (next_ < labelled_.size()) return &labelled_[next_++]->name;
    const size_t i = next_ - labelled_.size();
    if (i < numbered_.size()) {
      ++next_;
      return &numbered_[i]->name;
    }
    return nullptr;
  }

 private:
  std::vector<const NodeNameItem*> labelled_, numbered_;
  size_t next_ = 0;
};

}  // namespace

const LimitsField* LimitsFieldsOf(int analysis, int* count) {
  // This check guards the table lookups below, which read index analysis + 1. Callers that need
  // only the rows may pass a null count.
  if (analysis < 0 || analysis > 2) {
    if (count) *count = 0;
    return nullptr;
  }
  if (count) *count = kFirstOfAnalysis[analysis + 1] - kFirstOfAnalysis[analysis];
  return kFields + kFirstOfAnalysis[analysis];
}

int LimitsFieldCount(int analysis) {
  int n = 0;
  LimitsFieldsOf(analysis, &n);
  return n;
}

bool SetDefaultAnalysisLimits(CircuitAnalysisState& state, int analysis,
                              const std::vector<NodeNameItem>& nodes) {
  int count = 0;
  const LimitsField* fields = LimitsFieldsOf(analysis, &count);
  if (!fields) return false;
  bool filled = false;
  AnalysisLimits& limits = state.Limits(analysis);
  // The list only grows; extra entries beyond the table's count are left as they are.
  if (int(limits.fields.size()) < count) limits.fields.resize(size_t(count));
  // A field whose default is itself empty, such as the DC "Variable 2 Range", stays blank and does
  // not count as filled; otherwise the result would be true on every call.
  for (int i = 0; i < count; ++i)
    if (IsBlank(limits.fields[size_t(i)]) && *fields[i].defaultText) {
      limits.fields[size_t(i)] = fields[i].defaultText;
      filled = true;
    }

  NodeSequence analog(nodes, false), digital(nodes, true);
  const std::string* acNode = nullptr;  // AC: each node serves two rows
  int acUses = 0;
  auto& rows = state.rows[analysis];
  for (size_t r = 0; r < rows.size(); ++r) {
    AnalysisCurveRow& row = rows[r];
    // Rows that are neither in a plot group '0' to '9' nor marked for output are skipped, so they
    // use up no node and keep their blanks.
    const bool plotted = row.plotGroup >= '0' && row.plotGroup <= '9';
    if (!plotted && !(row.options & kRowOutput)) continue;
    if (IsBlank(row.yExpr)) {
      const std::string* node = nullptr;
      const char* format = "v(%s)";
      if (analysis == kAnalysisAc) {
        // A new node is fetched after two uses, while the row index picks the format. With all
        // rows blank, rows 0 and 1 become db(v(OUT)) and ph(v(OUT)), and rows 2 and 3 take the
        // next node.
        if (!acNode || acUses == 2) {
          acNode = analog.Next();
          acUses = 0;
        }
        node = acNode;
        if (node) ++acUses;
        format = r % 2 == 0 ? "db(v(%s))" : "ph(v(%s))";
      } else {
        node = analog.Next();
        // Digital nodes are reached only after the analog ones run out, and only outside AC, where
        // the branch above draws from the analog sequence alone.
        if (!node) {
          node = digital.Next();
          format = "d(%s)";
        }
      }
      if (!node) {
        // No node left: this row and every later empty one is not plotted.
        for (size_t k = r; k < rows.size(); ++k)
          if (IsBlank(rows[k].yExpr)) rows[k].plotGroup = ' ';
        filled = true;
        break;
      }
      char text[300];
      std::snprintf(text, sizeof text, format, node->c_str());
      row.yExpr = text;
      filled = true;
    }
    if (IsBlank(row.xExpr)) {
      row.xExpr = DefaultXExpression(analysis);
      filled = true;
    }
    // The |= does not short-circuit, so the formats are filled even when something was filled
    // before.
    filled |= FillDefaultFormats(row);
    for (std::string* range : {&row.xRange, &row.yRange})
      if (IsBlank(*range)) {
        *range = "Auto";
        filled = true;
      }
  }
  return filled;
}

void SetOtherAnalysisRanges(const CircuitAnalysisState& state, int analysis, SymbolTable* symbols) {
  // The upper limit and the lower (none: 0, or the one frequency of a
  // single-point AC run) of field 0 of an analysis.
  auto range = [&](int other, const AnalysisLimits& limits, double* high, double* low) {
    std::string text = limits.fields.empty() ? std::string() : GetLimitsFieldText(limits, 0, symbols);
    // The test comes after expansion, so a text whose symbols expand to nothing also takes the
    // default.
    if (IsBlank(text)) text = LimitsFieldsOf(other, nullptr)[0].defaultText;
    int given = 0;
    *high = *low = 0.0;
    // Evaluates directly instead of through EvaluateLimitsField, because a bad limit of an
    // analysis that is not running must not become an error of this run. An AC text of "1E3" gives
    // one value, so both ends become 1000; a transient text of "1E-6" keeps its lower end at 0.
    if (EvaluateLimitsText(text.c_str(), high, low, nullptr, &given)) *high = *low = 0.0;
    else if (given < 2 && other == kAnalysisAc) *low = *high;
  };
  if (analysis != kAnalysisTransient)
    range(kAnalysisTransient, state.transient, &gRunValues.timeRangeEnd, &gRunValues.timeRangeStart);
  if (analysis != kAnalysisAc) range(kAnalysisAc, state.ac, &gRunValues.FMAX, &gRunValues.FMIN);
}

int EvaluateLimitsText(const char* text, double* first, double* second, double* third, int* count) {
  // A limit may be an expression ("2*tau"): the number reader needs the
  // expression language, whatever else the program has linked.
  static const bool hookInstalled = (InstallExpressionValueHook(), true);
  (void)hookInstalled;
  int given = 0;
  auto finish = [&](int code) {
    if (count) *count = given;
    return code;
  };
  // With no second output the whole text is evaluated as one expression and commas are not split
  // here. In this form first may be null; when second is given, first must be valid.
  if (!second) {
    int code = 0;
    const double v = EvaluateValue(text ? text : "", &code);
    if (code) return finish(code);
    if (first) *first = v;
    given = 1;
    return finish(0);
  }
  // The comma helper takes writable characters, so it works on a private copy and the caller's
  // text stays untouched.
  std::string copy = text ? text : "";
  char* head = copy.data();
  char* rest = SkipToTopLevelComma(head);
  int code = 0;
  const double v1 = EvaluateValue(head, &code);
  if (code) return finish(code);
  *first = v1;
  given = 1;
  char* after = third ? SkipToTopLevelComma(rest) : nullptr;
  // A missing or empty piece gives 0 and is not counted, which is how a caller can tell "5" from
  // "5,0": both yield 0 as the second value, but the counts are 1 and 2.
  auto part = [&](char* piece, double* out) {
    *out = 0.0;
    if (!piece || !*piece) return;
    int c = 0;
    const double v = EvaluateValue(piece, &c);
    code = c;
    if (c == 0) {
      *out = v;
      ++given;
    }
  };
  part(rest, second);
  if (third) part(after, third);
  return finish(code);
}

std::string GetLimitsFieldText(const AnalysisLimits& limits, int field, SymbolTable* symbols) {
  // The conditional mixes an existing string with a temporary, so it yields a copy whose lifetime
  // the reference extends. A field number outside the list reads as an empty text.
  const std::string& text = field >= 0 && size_t(field) < limits.fields.size() ? limits.fields[size_t(field)]
                                                                            : std::string();
  std::string expanded;
  // When expansion fails, the unexpanded text is returned, so the evaluator judges what was typed.
  if (symbols && symbols->ExpandText(expanded, 1, text, false) == 0) return expanded;
  return text;
}

int EvaluateLimitsField(const AnalysisLimits& limits, int field, SymbolTable* symbols, double* first,
                        double* second, double* third, int* count) {
  // Returning 0 here means callers cannot take the result as proof that the field was read; they
  // get zeros until the run's error flag is cleared.
  if (GetRunControl().runErrorReported) {
    for (double* p : {first, second, third})
      if (p) *p = 0.0;
    if (count) *count = 0;
    return 0;
  }
  const std::string text = GetLimitsFieldText(limits, field, symbols);
  const int code = EvaluateLimitsText(text.c_str(), first, second, third, count);
  if (code) ReportRunErrorEx(kFieldLimits, field, -1, text.c_str(), code, text.c_str(), "");
  return code;
}

// The floor of 5 also covers the zero that EvaluateLimitsField delivers after an earlier error.
// "51.9" gives 51, and "3" gives 5.
int GetPointsField(const AnalysisLimits& limits, int field, SymbolTable* symbols) {
  double value = 0.0;
  if (EvaluateLimitsField(limits, field, symbols, &value)) return 5;
  // The clamp comes before any conversion to int, since converting a double outside the int range
  // is undefined.
  const int n = ClampToInt(std::trunc(value));
  return n <= 5 ? 5 : n;
}

bool PointsCanBeHeld(const AnalysisLimits& limits, int field, SymbolTable* symbols, int points) {
  // A row of the printed table holds two cells at the least (X and one
  // curve), each a value and its text while the table is made: some 128
  // bytes. A count whose table outgrows the memory installed would end the
  // run (and the program) when it is allocated; it is refused before.
  constexpr double kBytesPerRow = 128;
  platform::MemoryStatus memory;
  // The product is formed in double because points * 128 can exceed an int. 51 points need 6528
  // bytes. The comparison is with installed memory, not free memory, and when the size cannot be
  // determined the count is accepted.
  if (!platform::GetMemoryStatus(memory) || memory.totalPhysical == 0 ||
      double(points) * kBytesPerRow <= double(memory.totalPhysical))
    return true;
  const std::string text = GetLimitsFieldText(limits, field, symbols);
  ReportRunErrorEx(kFieldLimits, field, -1, text.c_str(), kMsgPointsNotHeld, text.c_str(), "");
  return false;
}

}  // namespace kv
