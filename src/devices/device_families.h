// Registers the device families (device_family_list.inc) with the engine.
// Called once before the first analysis.
#pragma once

namespace kv {

struct DeviceFamily;

void InstallDeviceFamilies();
// The families InstallDeviceFamilies registers, and their count.
const DeviceFamily* const* InstalledDeviceFamilies(int& count);

}  // namespace kv
