// The limits fields of the three analyses: their numbers, labels, defaults
// and prompts; the defaults an analysis gets when it is entered or run
// (texts, and curve rows filled from the circuit's node names); and the
// evaluation of a field's text into the numbers a run driver needs.
#pragma once

#include <string>
#include <vector>

#include "engine/engine_modes.h"  // the analysis numbers

namespace kv {

struct AnalysisLimits;
struct CircuitAnalysisState;
class SymbolTable;

// Field i of the current analysis is shown in the dialog control 17131 + i.
constexpr int kFirstLimitsControl = 17131;

struct LimitsField {
  int analysis;
  int field;
  const char* label;         // as the Analysis Limits dialog shows it
  const char* defaultText;
  int promptId;
  const char* prompt;
};

// The rows of one analysis, in field order.
const LimitsField* LimitsFieldsOf(int analysis, int* count);
int LimitsFieldCount(int analysis);  // 4, 6, 7

// One node of the built circuit, as the default curve rows name them.
struct NodeNameItem {
  int number = 0;      // node number, from 1
  std::string name;
  bool digital = false;
};

// Fills the empty limits texts of the analysis with their defaults and the
// empty parts of its plotted or printed curve rows (Y from the node names,
// X, ranges "Auto", number formats); true when anything was filled.
bool SetDefaultAnalysisLimits(CircuitAnalysisState& state, int analysis,
                              const std::vector<NodeNameItem>& nodes);

// Evaluates a limits text into up to three values (first, second, third may
// be null; the number asked for is the count of leading non-null outputs).
// count gets the number of values given. Returns 0 or the evaluator's code.
int EvaluateLimitsText(const char* text, double* first, double* second, double* third, int* count);

// The text of a field with the circuit's symbols expanded (no symbols: the
// text itself).
std::string GetLimitsFieldText(const AnalysisLimits& limits, int field, SymbolTable* symbols);

// Evaluates field `field` of the limits; an error is reported as a run error
// of that field (once per run). After an error of the run the outputs are 0
// and the result is 0.
int EvaluateLimitsField(const AnalysisLimits& limits, int field, SymbolTable* symbols, double* first,
                        double* second = nullptr, double* third = nullptr, int* count = nullptr);
// TMIN and TMAX read the circuit's transient time range, FMIN and FMAX its
// AC frequency range, in every analysis: the running analysis sets its own
// range, this reads the others' from their limits (an empty text as its
// default), without a message.
void SetOtherAnalysisRanges(const CircuitAnalysisState& state, int analysis, SymbolTable* symbols);
// The number of points of a field: at least 5 (a bad text gives 5).
int GetPointsField(const AnalysisLimits& limits, int field, SymbolTable* symbols);
// Whether a run can hold a table of `points` rows in the computer's memory;
// when not, the count is refused as a run error of the field.
bool PointsCanBeHeld(const AnalysisLimits& limits, int field, SymbolTable* symbols, int points);

}  // namespace kv
