// The two temperature passes run before a circuit is solved at a
// temperature: model preparation (defaults, clamps, reciprocal forms, charge
// constants, breakdown knee, pulse edges), then the temperature laws of the
// models and the passive devices.
#pragma once

namespace kv {

// Both passes walk the registered device families; 0 or a message id.
int UpdateModelTemperatures(double T);
int UpdateDeviceTemperatures(double T);
// The sources' model step: pulse edges widened, pulse corner order checked.
int SourceModelTemperature(double T);
void SeparatePulseEdges(double* values);
void DefaultSpicePulseEdges();

}  // namespace kv
