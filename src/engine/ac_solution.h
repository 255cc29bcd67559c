// The AC small-signal solution: the circuit linearised at its operating
// point, solved one frequency at a time as a complex linear system.
//
// The complex matrix is built once per run (one load at 1000 rad/s records a
// cell per stamp, as the DC set-up pass does) and reloaded for every
// frequency by walking those cells; nothing is searched after the first
// load. Every family's AC routine therefore issues the same stamps in the
// same order on every load, whatever the values.
//
// What a run driver does:
//   PrepareAcMatrix();                       // once per run (builds the matrix)
//   for each frequency f:
//     SolveAcFrequency(f, wantCurrents);     // AcSolution holds the answer
//   FreeAcMatrix();                          // with the other run matrices
// The operating point must have been solved first and loaded once in the
// small-signal mode, so that every device holds its small-signal values.
#pragma once

#include <vector>

#include "core/complex_math.h"
#include "engine/engine_state.h"

namespace kv {

// The AC solution did not settle at a frequency (expression-valued devices
// kept changing it): "Failed to converge in AC analysis at frequency=%g."
constexpr int kMsgAcNoConvergence = 14191;

// Module values of the AC solution.
struct AcRunState {
  double AcOmega = 1000.0;     // angular frequency of the present load, rad/s
  int AcBuildPass = 0;         // set while the first load records the cells
  int NoiseAdjoint = 0;        // build and solve the transposed (adjoint) system
  int AcExpressionEvaluated = 0;  // some device re-evaluated a value expression
  // Twice the equation numbers of the noise output pair (indices of the real
  // parts in the complex right-hand side).
  int NoiseOutputPosEntry = 0;
  int NoiseOutputNegEntry = 0;
  // The noise input source's nodes (-1: none) and the magnitude of its AC
  // value, found by the source stamps.
  int NoiseInputPos = -1, NoiseInputNeg = -1;
  double NoiseInputMagnitude = 0.0;
  // Complex vectors: entry 2k is the real part and 2k + 1 the imaginary part
  // of equation k; equation 0 is ground.
  std::vector<double> AcSolution;
  std::vector<double> AcRightHandSide;
  std::vector<double> AcExcitation;        // noise: the sources' excitation
  std::vector<double> AcPreviousSolution;  // expression iteration
  MatrixSlot AcSlot;  // the complex matrix and its cells between loads
  int BuildError = 0;  // first failure to create a cell in the build pass
};
extern AcRunState gAc;

// ---- the run driver's interface ----

// Angular frequency used for a frequency in Hz: 2 pi f, or 2 pi 1e-6 when f
// is not above 0 (the small-signal system is not solved at DC itself).
double AcOmegaOf(double frequencyHz);
// Creates the complex matrix and records its cells when it does not exist
// yet. 0, 15002, or a family's code.
int PrepareAcMatrix();
// Loads and solves at one frequency into AcSolution; with branchCurrents the
// devices' complex currents are computed too. Expression-valued devices
// make it repeat the load and solve (at most ITL4 times) until the solution
// stops changing. 0, 15051 (singular), kMsgAcNoConvergence, or a family's
// code.
int SolveAcFrequency(double frequencyHz, bool branchCurrents);
// Releases the complex matrix and its cells.
void FreeAcMatrix();
// Reports a failed frequency point as what it is (no convergence of the
// AC solution at that frequency, a singular matrix); returns 15055 for a
// reported failure, else the code unchanged.
int ReportAcFailure(int code, double frequencyHz);

// The load passes (the driver normally reaches them through the calls above).
int LoadACMatrix();
// The devices' AC currents from the solution. A replayed saved run holds
// the semiconductors' terminal currents in its records: with
// `terminalCurrentsSaved` only the other families work theirs out.
int ComputeACBranchCurrents(bool terminalCurrentsSaved = false);

// The complex voltage of equation k in AcSolution.
inline Complex AcVoltage(int k) {
  return {gAc.AcSolution[2 * static_cast<size_t>(k)],
          gAc.AcSolution[2 * static_cast<size_t>(k) + 1]};
}

// ---- stamps for the families' AC routines ----
// Each call consumes one cell; a stamp of value 0 still consumes its cell.

void RecordAcCell(int row, int col, double value, bool imaginary);
inline void StampAcReal(int row, int col, double value) {
  if (gAc.AcBuildPass) {
    RecordAcCell(row, col, value, false);
    return;
  }
  EngineState& E = gEngine;
  E.ElementRefList[E.ElementCursor++][0] += value;
}
inline void StampAcImag(int row, int col, double value) {
  if (gAc.AcBuildPass) {
    RecordAcCell(row, col, value, true);
    return;
  }
  EngineState& E = gEngine;
  E.ElementRefList[E.ElementCursor++][1] += value;
}
// Real +g at (a,a), (b,b), -g at (a,b), (b,a).
void StampAcConductance(int a, int b, double g);
// Imaginary +s at (a,a), (b,b), -s at (a,b), (b,a).
void StampAcSusceptance(int a, int b, double s);
// Real +1 at (br,p), -1 at (br,n), +1 at (p,br), -1 at (n,br).
void StampAcBranchIncidence(int br, int p, int n);
// The excitation (re, im) of branch br, then its incidence.
void AddAcBranchSource(int br, int p, int n, double re, double im);
// A current (re, im) flowing from node p through the source to node n.
void AddAcCurrentSource(int p, int n, double re, double im);
// Real transconductance g from (cp, cn) into (op, on).
void StampAcTransconductance(int cp, int cn, int op, int on, double g);
// The same with a complex transadmittance: four real, then four imaginary.
void StampAcTransadmittance(int cp, int cn, int op, int on, double re, double im);
// The controlled source of form 0-3 (voltage-controlled current,
// current-controlled current, voltage-controlled voltage,
// current-controlled voltage) with the complex gain (re, im). br is the
// sensing (or only) branch, br2 the output branch of form 3.
void StampAcDependentSource(bool ownsSense, bool ownsOutput, int form, int br, int br2, int cp,
                            int cn, int op, int on, double re, double im);

// The small-signal values of a field-effect transistor (JFET, GaAsFET).
struct FetAcValues {
  int g = 0, gp = 0, d = 0, dp = 0, s = 0, sp = 0;  // gate, drain, source; primes inside
  double grg = 0.0, gdpr = 0.0, gspr = 0.0;          // series conductances
  double gm = 0.0, gds = 0.0, ggs = 0.0, ggd = 0.0;
  double xgs = 0.0, xgd = 0.0, xds = 0.0;            // omega x capacitance
};
void StampAcFet(const FetAcValues& v);
// Terminal currents (drain, gate, source) of the FET stamp on AcSolution.
void FetAcCurrents(const FetAcValues& v, Complex& id, Complex& ig, Complex& is);

}  // namespace kv
