/*
 * Prepares the engine's global state for one built circuit, from the reset through initial
 * conditions and equation numbering to temperatures. ResetEngineForBuild has to come first,
 * because it clears the private list of .IC voltages that later calls add to. ApplyInitialVoltages
 * reads that list, not the engine's table, and writes into the solution vectors, so these must
 * already have their size.
 */
#include "netlist/solver_vectors.h"

#include "devices/capacitor.h"
#include "devices/device_families.h"
#include "devices/inductor.h"
#include "devices/passive_common.h"
#include "devices/temperature.h"
#include "digital/digital_netlist.h"
#include "engine/analysis_prep.h"
#include "engine/device_lists.h"
#include "engine/engine_state.h"
#include "engine/model_record.h"

namespace kv {

namespace {

// The .IC node voltages of the built circuit (the engine's table holds the
// .NODESET guesses beside them, alike but for their use).
struct InitialVoltage {
  double value;
  int a, b;
};
std::vector<InitialVoltage>& InitialVoltages() {
  static std::vector<InitialVoltage> list;
  return list;
}

}  // namespace

void ResetEngineForBuild() {
  EndAnalysisRun();
  FreeDigitalSimulation();
  ResetEngineState();
  InstallDeviceFamilies();
  gCircuit = AnalysisCircuit{};
  InitialVoltages().clear();
}

void EndEngineRun() {
  EndAnalysisRun();
  FreeDigitalSimulation();
}


void AddEngineInitialCondition(char kind, double value, int a, int b) {
  gEngine.InitialConditionTable.push_back({kind, value, 0, a, b});
  gEngine.HasInitialConditions = 1;
  // Inductor currents stay in the engine's table alone. AddEngineNodeset also leaves its guesses
  // out of this list, so ApplyInitialVoltages never imposes them.
  if (kind == 'V') InitialVoltages().push_back({value, a, b});
}

void ApplyInitialVoltages() {
  EngineState& E = gEngine;
  const int size = int(E.Solution.size());
  for (const InitialVoltage& iv : InitialVoltages()) {
    // Ground, node 0, can be the reference b but never the node that is set. With a value of 5 and
    // b standing at 2, node a becomes 7.
    if (iv.a <= 0 || iv.a >= size || iv.b < 0 || iv.b >= size) continue;
    const double v = iv.value + E.Solution[size_t(iv.b)];
    for (auto* x : {&E.Solution, &E.PrevSolution, &E.PrevSolution2, &E.LastGoodSolution})
      if (size_t(iv.a) < x->size()) (*x)[size_t(iv.a)] = v;
  }
  // This follows the node voltages so that the differences include them. hasInitialVoltage stays
  // clear, so a later call derives the value afresh.
  for (auto* r = DeviceListTable[CapacitorList].head; r; r = r->next) {
    auto* c = static_cast<CapacitorRecord*>(r);
    if (!c->hasInitialVoltage && c->nodeA < size && c->nodeB < size)
      c->initialVoltage = E.Solution[size_t(c->nodeA)] - E.Solution[size_t(c->nodeB)];
  }
}

void AddEngineNodeset(double value, int a, int b) {
  gEngine.InitialConditionTable.push_back({'V', value, 0, a, b});
  gEngine.HasNodesets = 1;
}

void AllocateSolverVectors(int nodeCount, const std::vector<std::string>& nodeNames) {
  gCircuit.exists = true;
  gCircuit.nodeCount = nodeCount;
  gCircuit.nodeNames = nodeNames;
  gCircuit.noAnalogNodes = nodeCount == 0;
  gCircuit.inductorCount = DeviceListTable[InductorList].count;
  for (auto* r = DeviceListTable[InductorList].head; r; r = r->next) {
    auto* d = static_cast<InductorRecord*>(r);
    gCircuit.nodeNames.push_back(d->partName + "#branch");
    if (d->hasInitialCurrent) AddEngineInitialCondition('I', d->initialCurrent, d->nodeA, d->nodeB);
  }
  const int size = NumberSimulatorNodes();
  AllocateRunVectors(size);
  gEngine.MatrixSize = size;
}

int SetBuildTemperature(double temperature) {
  // Nominals return first, so tolerances on a repeated call do not start from altered values. A
  // model error returns before the devices are updated.
  RestoreNominalValues();
  ApplyToleranceValues();
  if (int e = UpdateModelTemperatures(temperature)) return e;
  return UpdateDeviceTemperatures(temperature);
}

}  // namespace kv
