// The Monte Carlo statistics report of a histogram's values: the summary
// (low, mean, high, population deviation) and one line per run.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/temp_folder.h"
#include "core/c_locale.h"
#include "plot/monte_carlo_statistics.h"

namespace {

TEST(MonteCarloStatistics, ReportOfThreeRuns) {
  kv::test::TempFolder folder;
  kv::MonteCarloReportInput in;
  in.documentPath = folder.File("filter.cir");
  in.analysis = 1;
  in.width = 40;
  in.expression = "CUTOFF(VDB(OUT),3)";
  in.values = {1.0, 2.0, 4.0};
  in.format = [](double v) {
    char text[32];
    kv::FormatC(text, sizeof text, "%.4f", v);
    return std::string(text);
  };
  ASSERT_EQ(kv::WriteMonteCarloStatistics(in), 0);
  std::ifstream file(folder.File("filter.AMC"));
  ASSERT_TRUE(file.good());
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  const std::string all = [&] {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }();
  // Centred in 40 columns: "3 Runs" ends at column 20 + 3.
  EXPECT_NE(all.find(std::string(17, ' ') + "3 Runs\n"), std::string::npos) << all;
  // Mean 7/3, population deviation sqrt(42/27).
  EXPECT_NE(all.find(" CUTOFF(VDB(OUT),3)\n Low=1.0000 Mean=2.3333 High=4.0000 Standard Deviation=1.2472\n"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("Individual run statistics\n 1    1.0000\n 2    2.0000\n 3    4.0000\n"), std::string::npos) << all;
}

}  // namespace
