// The counters of the last run, as the batch log and the Statistics
// window show them: Newton iterations, solutions thrown away, solutions
// computed. The engine counts iterations; the run drivers count their
// solution points (time points, frequencies, sweep points) as they solve
// and reject them.
#pragma once

namespace kv {

struct RunStatistics {
  unsigned long totalIterations = 0;    // Newton iterations (an AC frequency counts as one)
  unsigned long rejectedSolutions = 0;  // solved and then thrown away
  unsigned long totalSolutions = 0;     // solved, kept or thrown away
  // Seconds the last circuit build (entering the analysis) and the last
  // run took.
  double setupSeconds = 0, runSeconds = 0;
};
RunStatistics& GetRunStatistics();
// Cleared at the start of every analysis run (the build's set-up time stays).
void ResetRunStatistics();

}  // namespace kv
