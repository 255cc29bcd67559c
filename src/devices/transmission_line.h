// Ideal (lossless) transmission lines: each port is the characteristic
// impedance Z0 in series with a source that replays the wave which left the
// other port one delay earlier. The wave of a port is V + Z0 I; the line keeps
// the waves of its accepted time points, keyed by the time they arrive at the
// far port. During an operating point the line is two ideal connections.
#pragma once

#include <deque>

#include "engine/device_lists.h"

namespace kv {

struct LineHistoryEntry {
  double arrivalTime = 0.0;
  double wave1 = 0.0, wave2 = 0.0;
};

struct IdealLineRecord : DeviceRecord {
  int port1Pos = 0, port1Neg = 0, port2Pos = 0, port2Neg = 0;
  int port1Internal = 0, port2Internal = 0;  // between each port's Z0 and its source
  int branch1 = 0, branch2 = 0;
  double z0 = 50.0;    // ohms
  double delay = 0.0;  // s
  // The waves arriving now: port 2's at port 1 (port 1's source) and the
  // other way round.
  double delayedWave1 = 0.0, delayedWave2 = 0.0;
  // The last recorded point's waves, slopes (per s) and slope changes (per
  // s^2), for the corner test; lastTime is that point's time.
  double lastWave[2] = {}, lastSlope[2] = {}, lastBend[2] = {};
  double lastTime = 0.0;
  std::deque<LineHistoryEntry> history;  // in increasing arrival time

  int NumberBranches(int nextFree) override {
    branch1 = nextFree;
    branch2 = nextFree + 1;
    return nextFree + 2;
  }
  void ResetRunState() override;
};

// The smallest characteristic impedance a line is given (a smaller one,
// 0 included, is raised to it).
constexpr double kMinLineImpedance = 0.001;

// The waves arriving at both ports at the present time (the last step of
// the sources' time-point update).
void UpdateIdealLineWaves();
// Half the shortest line delay (1e30 without lines): a wave must not cross a
// line within one step.
double IdealLineMaxStep();

}  // namespace kv
