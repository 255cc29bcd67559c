// Nonlinear magnetic cores: the inductors of a K element that names a CORE
// model are windings (their values numbers of turns) on a core whose
// magnetisation follows the Jiles-Atherton law (a Langevin anhysteretic
// curve, pinning K, reversibility C, field coupling ALPHA), optionally
// across an air gap. The core turns the windings' ampere-turns into its
// field and magnetisation; each winding's inductance and flux follow.
#pragma once

#include "engine/device_lists.h"

namespace kv {

struct ModelRecord;
struct InductorRecord;

struct CoreRecord : DeviceRecord {
  const ModelRecord* model = nullptr;  // CORE
  double anhysteretic = 0.0, anhystereticOld = 0.0;  // A/m
  double magnetisation = 0.0, magnetisationOld = 0.0;
  double coreField = 0.0, coreFieldOld = 0.0;        // H inside the core
  double appliedField = 0.0, appliedFieldOld = 0.0;  // the windings' N I / path
  double slope = 0.0, prevMagnetisation = 0.0, savedSlope = 0.0;
  int solved = 0;
  int acceptedPoints = 0;  // since the run started, for the averaged slope

  void ResetRunState() override;
};

// The Langevin function and its derivative as the core evaluates them.
void LangevinTerms(double x, double* value, double* derivative);

// Solves every core for the windings' present currents and updates the
// windings' inductances and fluxes (the inductor load calls it before it
// stamps).
int SolveCores();
// After an accepted time point: the present core states become the ones the
// next point starts from.
void AcceptCoreStates();
// After a rejected try: every core goes back to its state at the last
// accepted point, so that the next try starts from there and not from what
// the rejected (possibly failed) solve left.
void RestoreCoreStates();
// The next step as the cores allow it: a magnetisation that moved a large
// part of MS in the last step shortens it.
double LimitStepByCores(double step);

}  // namespace kv
