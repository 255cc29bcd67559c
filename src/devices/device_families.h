// Installs the device families' set-up and load routines into the engine's
// fixed pass order. Called once before the first analysis.
#pragma once

namespace kv {

void InstallDeviceFamilies();

}  // namespace kv
