// The four linear dependent sources: voltage-controlled current (IofV, G),
// current-controlled current (IofI, F), voltage-controlled voltage (VofV, E)
// and current-controlled voltage (VofI, H), each with a single gain.
#pragma once

#include "engine/device_lists.h"

namespace kv {

enum DependentSourceKind : int { KindIofV = 26, KindIofI = 27, KindVofV = 28, KindVofI = 29 };

struct DependentSourceRecord : DeviceRecord {
  int ctrlPos = 0, ctrlNeg = 0;
  double gain = 0.0;
  double output = 0.0;
  double outputImag = 0.0;
  int outPos = 0, outNeg = 0;
  int sourceKind = KindIofV;
  int branch = 0;
  double powerGenerated = 0.0;

  int Form() const { return sourceKind - KindIofV; }
  int NumberBranches(int nextFree) override;
  void ResetRunState() override { output = outputImag = 0.0; }
};

int SetupDependentSourceMatrix();
int LoadDependentSources();

}  // namespace kv
