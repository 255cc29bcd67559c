// File > Load MC File: the failure reports a Monte Carlo run's "Report
// When" wrote into a numeric output file are read back, and for each failed
// case a copy of the circuit is opened whose models carry the values of
// that case (each model renamed, the parts that used it pointed at the new
// name, the old statement commented out).
#pragma once

#include <string>

namespace kv {

namespace platform {
class CWnd;
}

// Command 17106: the report chosen in the open-file dialog; the number of
// circuits made (0 after the message that the file held no failure).
int OnLoadMonteCarloFile(platform::CWnd* owner);

// Recreates the failed cases of a report; the circuits made.
int LoadMonteCarloReport(const std::string& reportPath);

}  // namespace kv
