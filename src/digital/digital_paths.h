// Signal paths through the digital part of a built circuit, as the digital
// path window lists them: a path starts at a stimulus, a switch, a state
// part or a flip-flop/latch output and follows the gates its output feeds,
// one path per branch, each load entry used once per path. A path is its
// primitive numbers, the source first.
#pragma once

#include <vector>

namespace kv {

using DigitalPath = std::vector<int>;

// Every path of every source primitive, in primitive order.
std::vector<DigitalPath> FindAllDigitalPaths();
// The paths that start at one primitive (none when it drives nothing).
std::vector<DigitalPath> TraceDigitalPathsFrom(int prim);

// The delay in seconds of a path whose source output goes to `level` (0 or
// 3): each gate's transition delay for the level it outputs, inverting
// gates turning the level over. `finalLevel` receives the level of the last
// output. The time base is set so that a tick is 1e-15 s.
double DigitalPathDelay(const DigitalPath& path, int level, int* finalLevel);

}  // namespace kv
