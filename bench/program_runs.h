// Helpers of the benchmarks that time the program as a process.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace kv::bench {

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The kirvane of the build the benchmark belongs to (beside its bench folder).
inline std::string DefaultProgram(const char* self) {
  std::string path = self;
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  return dir + "/../kirvane";
}

}  // namespace kv::bench
