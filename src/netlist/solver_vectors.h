// The engine side of a build: the run state reset before a build, the
// initial-condition table, the equation numbering with the solver vectors,
// and the temperature passes. Kept apart so that the build's other files
// need none of the engine's run-state headers.
#pragma once

#include <string>
#include <vector>

namespace kv {

// Ends any previous run and empties the engine's lists before a build.
void ResetEngineForBuild();
// Ends the run of a built circuit (device lists, models, vectors).
void EndEngineRun();
// One entry of the engine's initial-condition table: 'V' node voltage
// (nodes a, b), 'I' inductor current (the inductor's nodes).
void AddEngineInitialCondition(char kind, double value, int a, int b);
// Before a transient run starts (its solution cleared or left): the .IC
// node voltages go into the solution and its copies, and every capacitor
// without an IC of its own takes the voltage across its nodes as its
// initial voltage, which a run that skips the operating point (UIC)
// starts from.
void ApplyInitialVoltages();
// One .NODESET node voltage (nodes a, b): a starting guess that the engine
// holds only while it seeks the operating point, never a fixed value.
void AddEngineNodeset(double value, int a, int b);
// Numbers the branch equations after the nodeCount analog nodes and the
// inductor branches and allocates the solver vectors; nodeNames[0] is ground.
void AllocateSolverVectors(int nodeCount, const std::vector<std::string>& nodeNames);
// Model and device temperatures for a run at temperature (degrees C).
int SetBuildTemperature(double temperature);

}  // namespace kv
