/*
 * Holds the one shared counter record, created on first use and changed through the returned
 * reference.
 */
#include "engine/run_statistics.h"

namespace kv {

RunStatistics& GetRunStatistics() {
  static RunStatistics statistics;
  return statistics;
}

void ResetRunStatistics() {
  RunStatistics& s = GetRunStatistics();
  const double setup = s.setupSeconds;
  s = RunStatistics{};
  s.setupSeconds = setup;
}

}  // namespace kv
