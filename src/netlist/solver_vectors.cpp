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

void ResetEngineForBuild() {
  EndAnalysisRun();
  FreeDigitalSimulation();
  ResetEngineState();
  InstallDeviceFamilies();
  gCircuit = AnalysisCircuit{};
}

void EndEngineRun() {
  EndAnalysisRun();
  FreeDigitalSimulation();
}

void AddEngineInitialCondition(char kind, double value, int a, int b) {
  gEngine.InitialConditionTable.push_back({kind, value, 0, a, b});
  gEngine.HasInitialConditions = 1;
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
  RestoreNominalValues();
  ApplyToleranceValues();
  if (int e = UpdateModelTemperatures(temperature)) return e;
  return UpdateDeviceTemperatures(temperature);
}

}  // namespace kv
