// Inductors (a branch equation whose flux is integrated, optionally current
// dependent through IL1 and IL2) and their mutual coupling (K elements).
#pragma once

#include "devices/passive_common.h"

namespace kv {

struct CoreRecord;

struct InductorRecord : PassiveDevice {
  double exprValue = 0.0;
  double inductance = 0.0;
  double prevInductance = 0.0;
  double initialCurrent = 0.0;
  int hasInitialCurrent = 0;
  double power = 0.0;
  int fixedInductance = 1;
  double flux = 0.0;
  int branchOffset = 0;  // 1-based position among the inductors
  // A winding on a magnetic core: its value is the number of turns.
  CoreRecord* core = nullptr;
  double lastVoltage = 0.0;
  int fieldAdded = 0, windingUpdated = 0;

  int Branch() const;
  int StateIndex() const;
  // The current the flux and its linearisation follow: the initial current
  // at the first point of a run started from initial conditions (the
  // solution does not carry it yet), else the branch current.
  double PresentCurrent() const;
};

struct CouplingRecord : DeviceRecord {
  InductorRecord* inductor1 = nullptr;
  InductorRecord* inductor2 = nullptr;
  double value = 0.0;  // k; the target of parameter stepping
  std::unique_ptr<DeviceExpression> valueExpr;
};

// The first inductor of the list whose branch offset is `number`, or null.
InductorRecord* FindInductorByBranchOffset(DeviceList& list, int number);

int SetupInductorMatrix();
int LoadInductors();
// A replayed saved run restored the inductances and the solution: each
// inductor's own flux follows from them (a winding's is its core's level).
void RestoreInductorFluxes();
// k of a coupling; 15055 after reporting a value outside [-1, 1].
int GetCouplingCoefficient(CouplingRecord* coupling, double& k);

}  // namespace kv
