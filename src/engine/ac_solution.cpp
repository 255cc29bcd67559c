#include "engine/ac_solution.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/device_family.h"
#include "engine/device_lists.h"
#include "engine/engine_messages.h"
#include "engine/matrix_load.h"
#include "engine/newton.h"
#include "engine/sim_options.h"
#include "engine/sparse_matrix.h"

namespace kv {

AcRunState gAc;

namespace {

constexpr double kTwoPi = 6.283185307179586;
// The frequency that stands for "0 Hz": the small-signal system is solved
// just above DC, where capacitors are open and inductors short.
constexpr double kLowestFrequency = 1e-6;
// The build pass loads at this angular frequency.
constexpr double kBuildOmega = 1000.0;

// The families with an AC load (or current) routine, in walk order.
template <class Position>
int OrderedFamilies(const DeviceFamily** out, Position DeviceFamily::*position, Position none) {
  int n = 0;
  for (int slot = 0; slot < kLoadSlotCount; ++slot) {
    const DeviceFamily* f = FamilyAt(static_cast<LoadSlot>(slot));
    if (f && f->acLoad && f->*position != none) out[n++] = f;
  }
  std::sort(out, out + n, [position](const DeviceFamily* a, const DeviceFamily* b) {
    return a->*position < b->*position;
  });
  return n;
}

// The cells each family recorded in the build pass; a later load that
// writes another number has written into other families' elements.
std::vector<size_t> gAcCellEnd;

int ReportAcCellMismatch(const DeviceFamily& family, size_t written, size_t reserved) {
  char text[200];
  std::snprintf(text, sizeof text, EngineMessageFormat(kMsgCellMismatch), family.name,
                static_cast<int>(written), static_cast<int>(reserved));
  ReportEngineMessage(kMsgCellMismatch, text);
  return kMsgAlreadyReported;
}

size_t ComplexEntries() { return 2 * (static_cast<size_t>(gEngine.MatrixSize) + 1); }

}  // namespace

double AcOmegaOf(double frequencyHz) {
  return kTwoPi * (frequencyHz > 0.0 ? frequencyHz : kLowestFrequency);
}

void RecordAcCell(int row, int col, double value, bool imaginary) {
  EngineState& E = gEngine;
  if (gAc.NoiseAdjoint) std::swap(row, col);
  SparseElement* element = E.CircuitMatrix->GetElement(row, col);
  if (!element) {
    // The build fails when the family returns; until then the cells stay
    // counted (into a sink) so the walk keeps its alignment.
    static double sink[2];
    if (!gAc.BuildError) gAc.BuildError = kMsgMemory;
    E.ElementRefList.push_back(sink);
    E.ElementCursor = E.ElementRefList.size();
    return;
  }
  E.ElementRefList.push_back(&element->real);
  E.ElementCursor = E.ElementRefList.size();
  (imaginary ? element->imag : element->real) += value;
}

// ---- stamp helpers ----

void StampAcConductance(int a, int b, double g) {
  StampAcReal(a, a, g);
  StampAcReal(b, b, g);
  StampAcReal(a, b, -g);
  StampAcReal(b, a, -g);
}

void StampAcSusceptance(int a, int b, double s) {
  StampAcImag(a, a, s);
  StampAcImag(b, b, s);
  StampAcImag(a, b, -s);
  StampAcImag(b, a, -s);
}

void StampAcBranchIncidence(int br, int p, int n) {
  StampAcReal(br, p, 1.0);
  StampAcReal(br, n, -1.0);
  StampAcReal(p, br, 1.0);
  StampAcReal(n, br, -1.0);
}

void AddAcBranchSource(int br, int p, int n, double re, double im) {
  gAc.AcRightHandSide[2 * static_cast<size_t>(br)] += re;
  gAc.AcRightHandSide[2 * static_cast<size_t>(br) + 1] += im;
  StampAcBranchIncidence(br, p, n);
}

void AddAcCurrentSource(int p, int n, double re, double im) {
  double* rhs = gAc.AcRightHandSide.data();
  rhs[2 * p] -= re;
  rhs[2 * p + 1] -= im;
  rhs[2 * n] += re;
  rhs[2 * n + 1] += im;
}

void StampAcTransconductance(int cp, int cn, int op, int on, double g) {
  StampAcReal(op, cp, g);
  StampAcReal(op, cn, -g);
  StampAcReal(on, cp, -g);
  StampAcReal(on, cn, g);
}

void StampAcTransadmittance(int cp, int cn, int op, int on, double re, double im) {
  StampAcTransconductance(cp, cn, op, on, re);
  StampAcImag(op, cp, im);
  StampAcImag(op, cn, -im);
  StampAcImag(on, cp, -im);
  StampAcImag(on, cn, im);
}

void StampAcDependentSource(bool ownsSense, bool ownsOutput, int form, int br, int br2, int cp,
                            int cn, int op, int on, double re, double im) {
  auto complexAt = [](int row, int col, double r, double i) {
    StampAcReal(row, col, r);
    StampAcImag(row, col, i);
  };
  switch (form) {
    case 0:
      StampAcTransadmittance(cp, cn, op, on, re, im);
      break;
    case 1:
      if (ownsSense) StampAcBranchIncidence(br, cp, cn);
      complexAt(op, br, re, im);
      complexAt(on, br, -re, -im);
      break;
    case 2: {
      const int branch = ownsSense ? br : br2;
      complexAt(branch, cp, -re, -im);
      complexAt(branch, cn, re, im);
      if (ownsOutput) StampAcBranchIncidence(branch, op, on);
      break;
    }
    case 3:
      if (ownsSense) StampAcBranchIncidence(br, cp, cn);
      if (ownsOutput) StampAcBranchIncidence(br2, op, on);
      complexAt(br2, br, -re, -im);
      break;
    default:
      break;
  }
}

void StampAcFet(const FetAcValues& v) {
  const int g = v.g, gp = v.gp, d = v.d, dp = v.dp, s = v.s, sp = v.sp;
  StampAcReal(g, g, v.grg);
  StampAcReal(g, gp, -v.grg);
  StampAcReal(gp, g, -v.grg);
  StampAcReal(d, d, v.gdpr);
  StampAcReal(gp, gp, v.grg + v.ggs + v.ggd);
  StampAcReal(s, s, v.gspr);
  StampAcReal(dp, dp, v.ggd + v.gdpr + v.gds);
  StampAcReal(sp, sp, v.ggs + v.gds + v.gspr + v.gm);
  StampAcReal(d, dp, -v.gdpr);
  StampAcReal(gp, dp, -v.ggd);
  StampAcReal(gp, sp, -v.ggs);
  StampAcReal(s, sp, -v.gspr);
  StampAcReal(dp, d, -v.gdpr);
  StampAcReal(dp, gp, v.gm - v.ggd);
  StampAcReal(dp, sp, -v.gds - v.gm);
  StampAcReal(sp, gp, -v.ggs - v.gm);
  StampAcReal(sp, s, -v.gspr);
  StampAcReal(sp, dp, -v.gds);
  StampAcImag(gp, gp, v.xgs + v.xgd);
  StampAcImag(dp, dp, v.xgd + v.xds);
  StampAcImag(sp, sp, v.xgs + v.xds);
  StampAcImag(gp, dp, -v.xgd);
  StampAcImag(gp, sp, -v.xgs);
  StampAcImag(dp, gp, -v.xgd);
  StampAcImag(sp, gp, -v.xgs);
  StampAcImag(sp, dp, -v.xds);
  StampAcImag(dp, sp, -v.xds);
}

void FetAcCurrents(const FetAcValues& v, Complex& id, Complex& ig, Complex& is) {
  const Complex vg = AcVoltage(v.gp), vd = AcVoltage(v.dp), vs = AcVoltage(v.sp);
  const double vgsr = vg.re - vs.re, vgsi = vg.im - vs.im;
  const double vgdr = vg.re - vd.re, vgdi = vg.im - vd.im;
  const double vdsr = vd.re - vs.re, vdsi = vd.im - vs.im;
  // Gate junctions: conductance and susceptance of each.
  const Complex igs{v.ggs * vgsr - v.xgs * vgsi, v.ggs * vgsi + v.xgs * vgsr};
  const Complex igd{v.ggd * vgdr - v.xgd * vgdi, v.ggd * vgdi + v.xgd * vgdr};
  // Channel: transconductance, output conductance and drain-source capacitance.
  const Complex ich{v.gm * vgsr + v.gds * vdsr - v.xds * vdsi,
                    v.gm * vgsi + v.gds * vdsi + v.xds * vdsr};
  ig = {igs.re + igd.re, igs.im + igd.im};
  id = {ich.re - igd.re, ich.im - igd.im};
  is = {-ich.re - igs.re, -ich.im - igs.im};
}

// ---- loads ----

int LoadACMatrix() {
  EngineState& E = gEngine;
  AcRunState& A = gAc;
  A.AcExpressionEvaluated = 0;
  A.BuildError = 0;
  E.ElementCursor = 0;
  std::fill(A.AcRightHandSide.begin(), A.AcRightHandSide.end(), 0.0);
  if (A.AcBuildPass) {
    E.ElementRefList.clear();
    gAcCellEnd.assign(kAcLoadPositionCount, 0);
  } else {
    E.CircuitMatrix->Clear();
  }
  const DeviceFamily* families[kLoadSlotCount];
  const int n = OrderedFamilies(families, &DeviceFamily::acLoadPosition, AcNoLoad);
  for (int i = 0; i < n; ++i) {
    const DeviceFamily& f = *families[i];
    const size_t begin = E.ElementCursor;
    if (int e = f.acLoad(0)) return e;
    if (A.BuildError) return A.BuildError;
    if (A.AcBuildPass) {
      gAcCellEnd[f.acLoadPosition] = E.ElementCursor;
    } else if (E.ElementCursor != gAcCellEnd[f.acLoadPosition]) {
      return ReportAcCellMismatch(f, E.ElementCursor - begin, gAcCellEnd[f.acLoadPosition] - begin);
    }
  }
  if (A.NoiseAdjoint) {
    // The adjoint system: the excitation is a unit current into the output
    // pair, so one solve gives the transfer from every node to the output.
    A.AcExcitation = A.AcRightHandSide;
    std::fill(A.AcRightHandSide.begin(), A.AcRightHandSide.end(), 0.0);
    A.AcRightHandSide[static_cast<size_t>(A.NoiseOutputNegEntry)] -= 1.0;
    A.AcRightHandSide[static_cast<size_t>(A.NoiseOutputPosEntry)] += 1.0;
  }
  return 0;
}

int ComputeACBranchCurrents(bool terminalCurrentsSaved) {
  // Only the families whose currents or power an expression reads (a
  // curve, the calculator: their compilers mark the device lists) work
  // them out at every frequency.
  if (gAc.NoiseAdjoint || !AnyDeviceFlags) return 0;
  const DeviceFamily* families[kLoadSlotCount];
  const int n = OrderedFamilies(families, &DeviceFamily::acCurrentPosition, AcNoCurrents);
  for (int i = 0; i < n; ++i) {
    const AcCurrentPosition at = families[i]->acCurrentPosition;
    if (terminalCurrentsSaved && at >= AcCurDiodes && at <= AcCurBsimLevel8) continue;
    const DeviceList& list = DeviceListTable[families[i]->list];
    if (!(list.listVariableFlags | list.listPowerFlags)) continue;
    if (int e = families[i]->acLoad(1)) return e;
  }
  return 0;
}

int PrepareAcMatrix() {
  EngineState& E = gEngine;
  AcRunState& A = gAc;
  E.MatrixSize = NumberSimulatorNodes();
  const size_t entries = ComplexEntries();
  for (auto* v : {&A.AcSolution, &A.AcRightHandSide, &A.AcPreviousSolution})
    if (v->size() != entries) v->assign(entries, 0.0);
  if (A.AcSlot.matrix || E.MatrixSize == 0) return 0;
  UseMatrixSlot(A.AcSlot);
  int error = SparseMatrix::Create(&E.CircuitMatrix, gSimOptions.PIVREL, gSimOptions.PIVTOL);
  if (!error) {
    A.AcOmega = kBuildOmega;
    A.AcBuildPass = 1;
    error = LoadACMatrix();
    A.AcBuildPass = 0;
    if (!error) error = E.CircuitMatrix->PreorderMNA();
  }
  StoreMatrixSlot(A.AcSlot);
  if (error) FreeAcMatrix();
  return error;
}

void FreeAcMatrix() {
  FreeMatrix(gAc.AcSlot);
  gAcCellEnd.clear();
}

int SolveAcFrequency(double frequencyHz, bool branchCurrents) {
  EngineState& E = gEngine;
  AcRunState& A = gAc;
  if (E.MatrixSize == 0 || !A.AcSlot.matrix) return 0;
  A.AcOmega = AcOmegaOf(frequencyHz);
  UseMatrixSlot(A.AcSlot);
  const int limit = std::max(1, gSimOptions.ITL4);
  int result = 0;
  E.FailureCount = 0;
  for (int iteration = 0;; ++iteration) {
    if ((result = LoadACMatrix())) break;
    result = E.CircuitMatrix->Factor();
    // A pivot of the order kept from an earlier frequency vanished at this
    // one (a tank at resonance): the reloaded matrix is ordered anew.
    if (result == SparseMatrix::kSingular && E.CircuitMatrix->FailedInKeptOrder()) {
      if ((result = LoadACMatrix())) break;
      result = E.CircuitMatrix->Factor();
    }
    if (result) break;
    // A noise run built the matrix transposed, so this is the adjoint solve.
    double* x = A.AcSolution.data();
    E.CircuitMatrix->Solve(A.AcRightHandSide.data(), x);
    x[0] = x[1] = 0.0;
    if (branchCurrents && (result = ComputeACBranchCurrents())) break;
    if (!A.AcExpressionEvaluated) break;
    // A value expression of a device may read the AC solution itself: load
    // and solve again until the solution repeats.
    bool agree = iteration > 0;
    const size_t entries = ComplexEntries();
    for (size_t k = 2; agree && k < entries; ++k)
      if (!IsVoltageConverged(x[k], A.AcPreviousSolution[k])) {
        RecordNodeFailure(static_cast<int>(k / 2), A.AcPreviousSolution[k]);
        agree = false;
      }
    if (agree) break;
    A.AcPreviousSolution = A.AcSolution;
    if (iteration + 1 >= limit) {
      result = kMsgAcNoConvergence;
      break;
    }
  }
  StoreMatrixSlot(A.AcSlot);
  return result;
}

int ReportAcFailure(int code, double frequencyHz) {
  char text[160];
  switch (code) {
    // A point that does not settle belongs to the AC solution at that
    // frequency, not to the operating point it linearises.
    case kMsgAcNoConvergence:
      std::snprintf(text, sizeof text, EngineMessageFormat(kMsgAcNoConvergence), frequencyHz);
      ReportEngineMessage(kMsgAcNoConvergence, text);
      return kMsgAlreadyReported;
    case kMsgSingular: {  // named by the node of the singular row
      std::string where;
      if (const SparseMatrix* m = gAc.AcSlot.matrix) {
        const int row = m->SingularRow();
        if (row > 0 && row < static_cast<int>(gCircuit.nodeNames.size()))
          where = gCircuit.nodeNames[static_cast<size_t>(row)];
      }
      ReportTableMessage(kMsgSingular, where);
      return kMsgAlreadyReported;
    }
    default:
      return code;
  }
}

}  // namespace kv
