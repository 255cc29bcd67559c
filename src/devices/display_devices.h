// The run's display parts: single-node indicators (DIGITAL LED) and
// seven-segment displays. They load nothing; the schematic lights them from
// the digital states of the nodes they sit on.
#pragma once

#include "engine/device_lists.h"

namespace kv {

struct IndicatorRecord : DeviceRecord {
  int node = 0;  // digital node number
};

struct SevenSegmentRecord : DeviceRecord {
  int nodes[7] = {};  // digital node numbers of segments a to g
};

}  // namespace kv
