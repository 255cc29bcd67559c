// The Monte Carlo statistics report: the values a histogram shows (one per
// run, numbered by its run from 1) written with their low, mean, high and standard
// deviation, then run by run, into the circuit's TMC, AMC or DMC file. The
// histogram window's Statistics command writes it and shows it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kv {

struct PageText;

struct MonteCarloStatistics {
  double low = 0.0, mean = 0.0, high = 0.0, deviation = 0.0;  // population deviation
};
MonteCarloStatistics ComputeMonteCarloStatistics(const std::vector<double>& values);

struct MonteCarloReportInput {
  std::string documentPath;  // the circuit: the report goes beside it
  int analysis = 0;
  const PageText* header = nullptr;  // the plot's page header lines
  int width = 80;                    // the WIDTH option
  std::string expression;            // what the histogram shows
  std::vector<double> values;        // one per run, run 1 first
  std::vector<int> cases;            // the run of each value where some failed (1 first)
  std::function<std::string(double)> format;
};

// The report's path: the circuit's with the analysis letter and "MC".
std::string MonteCarloReportPath(const std::string& documentPath, int analysis);
// Writes the report; 0, or the file's error (nothing written).
int WriteMonteCarloStatistics(const MonteCarloReportInput& in);

}  // namespace kv
