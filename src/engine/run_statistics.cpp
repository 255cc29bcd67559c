#include "engine/run_statistics.h"

namespace kv {

RunStatistics& GetRunStatistics() {
  static RunStatistics statistics;
  return statistics;
}

void ResetRunStatistics() { GetRunStatistics() = RunStatistics{}; }

}  // namespace kv
