// What the curve expressions of a run read: the node voltages of the built
// circuit (real, or complex in an AC run), the currents and voltages of its
// devices by part name, and the run variables (T, F, DCINPUT1, TEMP). The
// run's context is installed while the run is prepared and removed at its end.
#pragma once

namespace kv {

class ExpressionContext;
class NetlistCircuit;

// Installs the run's expression context for `circuit` and analysis
// 0 (transient), 1 (AC) or 2 (DC).
void InstallRunExpressionContext(NetlistCircuit* circuit, int analysis);
// Restores the neutral context.
void RemoveRunExpressionContext();
// The plotted curves the run's expressions may name (a performance
// function's waveform, a condition over curves): the run's context passes
// those questions to `curves` (null: no curves are plotted). Returns the
// one it replaces.
ExpressionContext* SetRunCurveContext(ExpressionContext* curves);
// True when `context` is the run's.
bool IsRunExpressionContext(const ExpressionContext* context);

// The complex node values of the present AC point (re, im by equation), or
// null while the solution is real.
void SetRunComplexSolution(const double* values);
// ONOISE and INOISE at the present frequency.
void SetRunNoise(double output, double input);

// The doubles the run variables T and F live in (a curve whose expression is
// exactly one of them is marked as a time or frequency curve).
const double* RunTimeVariable();
const double* RunFrequencyVariable();

}  // namespace kv
