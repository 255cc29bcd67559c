// Integration of charges and fluxes (trapezoidal, backward Euler and
// variable-step Gear), companion models, junction charge and the
// truncation-error step estimate.
#pragma once

#include "engine/engine_state.h"

namespace kv {

// dq/dt of one state into c[0], from its charge history q[0..3] (and, for
// the trapezoidal rule of order 2, its last current c[1]) by the method and
// order given with their coefficients `ag`. A load over many states reads
// the three once (StateRate); UpdateStateCurrent reads them from the engine.
inline void StateCurrentOf(int method, int order, const double* ag, const double* q, double* c) {
  if (method == 1) {
    if (order == 1) c[0] = ag[0] * q[0] + ag[1] * q[1];
    else c[0] = -ag[1] * c[1] + ag[0] * (q[0] - q[1]);
  } else {
    // Only four time levels are kept, so orders above 3 cannot occur here.
    const int k = order < 3 ? order : 3;
    double sum = 0.0;
    for (int i = 0; i <= k; ++i) sum += ag[i] * q[i];
    c[0] = sum;
  }
}

// The present method, order and coefficients, taken once for a pass.
struct StateRate {
  int method = gEngine.IntegrationMethod;
  int order = gEngine.IntegrationOrder;
  double ag[4] = {gEngine.IntegCoeff[0], gEngine.IntegCoeff[1], gEngine.IntegCoeff[2],
                  gEngine.IntegCoeff[3]};
  void operator()(const double* q, double* c) const { StateCurrentOf(method, order, ag, q, c); }
};

// dq/dt of state s from its charge history by the present method and order.
inline void UpdateStateCurrent(int s) {
  EngineState& E = gEngine;
  StateCurrentOf(E.IntegrationMethod, E.IntegrationOrder, E.IntegCoeff,
                 E.StateCharges.data() + s, E.StateCurrents.data() + s);
}

void ComputeIntegrationCoefficients();

// Updates StateCurrents[s] from the charge history; returns geq = ag0 x C and
// (through ceq) the companion current StateCurrents[s] - ag0 x StateCharges[s].
inline void IntegrateCharge(int s, double capacitance, double& geq, double& ceq) {
  UpdateStateCurrent(s);
  geq = gEngine.Ag0 * capacitance;
  ceq = gEngine.StateCurrents[s] - gEngine.Ag0 * gEngine.StateCharges[s];
}
inline double IntegrateState(int s, double capacitance) {
  UpdateStateCurrent(s);
  return gEngine.Ag0 * capacitance;
}
inline void IntegrateState3(int s) { UpdateStateCurrent(s); }

// Junction charge and capacitance of a pn junction: diffusion charge TT x i
// plus the depletion charge, continued by the model's quadratic beyond the
// corner (the corner voltage at values[cornerIndex], the three coefficients
// from values[coeffIndex]).
void ComputeJunctionCharge(const double* values, int cornerIndex, int coeffIndex, int s, double v,
                           double vj, double m, double tt, double i, double cj, double g,
                           double& capacitance, bool accumulate);

void ShiftStateHistory();
void ShiftStateHistory2();
int ClearStateVectors();
double EstimateTimeStep();
double EstimateTimeStepFrom();
double TruncationErrorStep(int s, double running);
void RotateSolutionVectors();
// Runs every family's accepted-point step.
void AcceptTimePoint();
// After a rejected try of a time point: the families' own states go back to
// the last accepted point.
void RejectTimePoint();

}  // namespace kv
