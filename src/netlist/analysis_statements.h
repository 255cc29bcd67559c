// Analysis statements built from a circuit's analysis limits (.TRAN, .AC,
// .DC, .TEMP) and the rewrite of a SPICE text page that replaces the
// statements of one analysis by those built from its present limits.
#pragma once

#include <string>

namespace kv {

struct CircuitAnalysisState;
struct CTransientLimits;
struct CACLimits;
class TextPage;
class SymbolTable;

// Every comma becomes a blank, then runs of blanks collapse to one.
void CommasToBlanks(std::string& text);

// ".TRAN step tmax tmin [maxstep] [UIC]", each number followed by a blank.
std::string WriteTranStatement(const CTransientLimits& limits);
// ".AC DEC|LIN count fmin fmax"; linearSteps picks LIN.
std::string WriteACStatement(const CACLimits& limits, bool linearSteps);
// ".NOISE V(node) source 10" from the noise output and input of the AC
// limits (a node name that does not begin with a digit in brackets), with
// its line break.
std::string WriteNoiseStatement(const CACLimits& limits);
// A plotted AC row whose Y expression holds ONOISE or INOISE (any case).
bool HasNoiseExpressions(const CircuitAnalysisState& state);
// One sweep variable of .DC: " [LIN|DEC] name min max step" or " name LIST values".
std::string WriteDCSweepVariable(const std::string& name, const std::string& range, int method);
// ".DC" with variable 1 and, when its method is not 0, variable 2.
std::string WriteDCStatement(const CircuitAnalysisState& state);
// ".TEMP": the text itself when it came from a .TEMP statement, else the
// values of a limits text (one value, two values, or a range with a step).
std::string WriteTempStatement(bool fromTempStatement, const std::string& text);

// AC only: a plotted row whose Y expression is a noise quantity (INOISE or
// ONOISE as its first or third field). Symbols are expanded first when a
// table is given.
bool HasNoiseCurve(const CircuitAnalysisState& state, int analysis, SymbolTable* symbols);

// One output variable of .PRINT/.PLOT: the first one opens the statement with
// the keyword and the analysis word ("NOISE " when noise). An expression that
// is neither a plain name nor one call is parenthesised. Empty when the
// expression cannot be split.
std::string BuildOutputItem(bool first, const std::string& expression, const std::string& keyword,
                            int analysis, SymbolTable* symbols, bool noise);

// One .PRINT (print) or .PLOT statement of the rows of a plot group ('0' for
// the numeric-output rows that have no group), folded into continuation
// lines at `width` columns; lineCount gets the number of continuation lines.
// Empty when no row takes part.
std::string BuildPrintPlotLines(const CircuitAnalysisState& state, int analysis, SymbolTable* symbols,
                                bool allRows, bool print, int& lineCount, char group, int width);

// Removes the .TEMP statements and those of the analysis (0 transient, 1 AC
// with .NOISE, 2 DC, and the .PRINT/.PLOT statements naming it) and inserts
// the statements built from the limits and curve rows before .END (or before
// the last line when there is none). Returns 0.
int WriteLimitsToText(TextPage& page, int analysis, const CircuitAnalysisState& state,
                      const bool temperatureFromTemp[3], SymbolTable* symbols = nullptr,
                      int width = 80);

}  // namespace kv
