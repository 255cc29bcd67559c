// kv_valuegen STANDARD_VALUES.TXT OUTDIR: writes the filter designer's
// standard-value files (".res", ".cap", ".ind") from their text source, and
// refuses a list in which some value of its range has no entry within 10 %
// (the designer would stop a build on it).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/numbers.h"

namespace {

struct ListFile {
  std::string name, tolerance, series;
  std::vector<std::string> multipliers;
};

// Neighbouring entries a < b keep the rule when the value halfway between
// them lies within 10 % of one of them: b <= a * 11 / 9.
bool KeepsTheRule(std::vector<double> values, double* gapLow, double* gapHigh) {
  std::sort(values.begin(), values.end());
  for (size_t i = 1; i < values.size(); ++i)
    if (values[i] * 9 > values[i - 1] * 11 * (1 + 1e-12)) {
      *gapLow = values[i - 1];
      *gapHigh = values[i];
      return false;
    }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kv_valuegen standard_values.txt outdir\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kv_valuegen: cannot read %s\n", argv[1]);
    return 1;
  }
  std::map<std::string, std::vector<std::string>> series;
  std::vector<ListFile> files;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    std::istringstream words(line);
    std::string kind, name;
    words >> kind >> name;
    if (kind == "series") {
      for (std::string w; words >> w;) series[name].push_back(w);
    } else if (kind == "file") {
      ListFile f;
      f.name = name;
      words >> f.tolerance >> f.series;
      for (std::string w; words >> w;) f.multipliers.push_back(w);
      files.push_back(f);
    } else {
      std::fprintf(stderr, "kv_valuegen: %s: not a series or file line: %s\n", argv[1], line.c_str());
      return 1;
    }
  }
  for (const ListFile& f : files) {
    const auto digits = series.find(f.series);
    if (digits == series.end() || f.multipliers.empty()) {
      std::fprintf(stderr, "kv_valuegen: %s: unknown series or no multipliers\n", f.name.c_str());
      return 1;
    }
    std::vector<double> values;
    for (const std::string& d : digits->second)
      for (const std::string& m : f.multipliers) values.push_back(kv::ParseValue(d.c_str()) * kv::ParseValue(m.c_str()));
    double low = 0, high = 0;
    if (!KeepsTheRule(values, &low, &high)) {
      std::fprintf(stderr, "kv_valuegen: %s: no entry within 10 %% between %g and %g\n", f.name.c_str(), low, high);
      return 1;
    }
    const std::string path = std::string(argv[2]) + "/" + f.name;
    std::ofstream out(path, std::ios::binary);
    out << "Tolerance\n" << f.tolerance << "\nDigits\n";
    for (const std::string& d : digits->second) out << d << "\n";
    out << "Multipliers\n";
    for (const std::string& m : f.multipliers) out << m << "\n";
    if (!out.flush()) {
      std::fprintf(stderr, "kv_valuegen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
