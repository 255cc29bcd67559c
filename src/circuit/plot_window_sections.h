// The sections of a circuit's plot windows ("Graph 3D", "Monte Carlo",
// "Performance" and its "Performance WaveForm" curves) as an older version
// of the program reads them: the performance call split into its function,
// expression, condition and arguments, ten stepped-value selections with
// "All" written as 0, and for version 5 no selection colours.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kv {

struct RawSection;

// The keys of a kept section for a file of `version` (unchanged from 7.00
// on and for sections of other kinds).
std::vector<std::pair<std::string, std::string>> PlotWindowKeysForVersion(const RawSection& section,
                                                                          uint32_t version);

}  // namespace kv
