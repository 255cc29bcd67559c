// The two temperature passes run before a circuit is solved at a
// temperature: model preparation (defaults, clamps, reciprocal forms, charge
// constants, breakdown knee, pulse edges), then the temperature laws of the
// models and the passive devices.
#pragma once

namespace kv {

struct ModelRecord;

// Both passes walk the registered device families; 0 or a message id.
int UpdateModelTemperatures(double T);
int UpdateDeviceTemperatures(double T);
// The sources' model step: pulse edges widened, pulse corner order checked.
int SourceModelTemperature(double T);
void SeparatePulseEdges(double* values);
void DefaultSpicePulseEdges();

// Where the warnings of junction potentials a temperature law took below
// zero go (the numeric output's model warnings); null drops them.
extern void (*gNegativePotentialHook)(const ModelRecord& model, double celsius);

}  // namespace kv
