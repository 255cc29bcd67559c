// Integration of charges and fluxes (trapezoidal, backward Euler and
// variable-step Gear), companion models, junction charge and the
// truncation-error step estimate.
#pragma once

namespace kv {

void ComputeIntegrationCoefficients();

// Updates StateCurrents[s] from the charge history; returns geq = ag0 x C and
// (through ceq) the companion current StateCurrents[s] - ag0 x StateCharges[s].
void IntegrateCharge(int s, double capacitance, double& geq, double& ceq);
double IntegrateState(int s, double capacitance);
void IntegrateState3(int s);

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
void AcceptTimePoint();

// The state-index ranges the estimate examines beyond the plain slots: the
// families with more states per device (BJTs, MOSFETs) install theirs.
extern void (*gExtraTruncationStatesHook)(double& running);

}  // namespace kv
