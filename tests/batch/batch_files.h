// Files a batch run leaves: their text, their lines, and the value tables
// of the numeric output.
#pragma once

#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../common/text_lines.h"

namespace fs = std::filesystem;

namespace {

using kvtest::Lines;
using kvtest::ReadText;

// A program folder of the test's own: the built program's files linked
// (copied where links cannot be made) beside a copy of its libraries. The
// program writes its settings, data and library folders beside itself, so
// runs that start the built program itself would share them with every
// test program and user running beside them.
void CopyProgram(const fs::path& folder) {
  const fs::path built = fs::path(KV_PROGRAM).parent_path();
  fs::create_directories(folder);
  for (const char* name : {"kirvane", "kirvane-window", "kirvane_qt.so"}) {
    if (!fs::exists(built / name)) continue;
    std::error_code linked;
    fs::create_hard_link(built / name, folder / name, linked);
    if (linked) fs::copy_file(built / name, folder / name);
  }
  fs::copy(built / "lib", folder / "lib", fs::copy_options::recursive);
}

// The numeric rows of a value table: the lines after the header line that
// begins with `header` and hold only numbers, in plain units: a column
// whose unit line names an engineering scale ("(m)", "(MEG)") is printed at
// that scale.
std::vector<std::vector<double>> Table(const std::string& text, const std::string& header) {
  std::vector<std::vector<double>> rows;
  std::vector<size_t> columnEnds;
  std::vector<double> scales;
  auto tokenEnds = [](const std::string& line) {
    std::vector<std::pair<size_t, std::string>> tokens;
    for (size_t i = 0; i < line.size();) {
      if (line[i] == ' ') {
        ++i;
        continue;
      }
      const size_t begin = i;
      while (i < line.size() && line[i] != ' ') ++i;
      tokens.emplace_back(i, line.substr(begin, i - begin));
    }
    return tokens;
  };
  int state = 0;  // 0 before the header, 1 at the unit line, 2 in the rows
  for (const std::string& line : Lines(text)) {
    if (state == 0) {
      if (line.find(header) == std::string::npos) continue;
      for (const auto& [end, token] : tokenEnds(line)) columnEnds.push_back(end);
      scales.assign(columnEnds.size(), 1.0);
      state = 1;
      continue;
    }
    if (state == 1) {
      static const std::pair<const char*, double> kScales[] = {
          {"(f)", 1e-15}, {"(p)", 1e-12}, {"(n)", 1e-9}, {"(u)", 1e-6},  {"(m)", 1e-3},
          {"(K)", 1e3},   {"(MEG)", 1e6}, {"(G)", 1e9},  {"(T)", 1e12},
      };
      for (const auto& [end, token] : tokenEnds(line))
        for (size_t c = 0; c < columnEnds.size(); ++c)
          if (columnEnds[c] == end)
            for (const auto& [name, scale] : kScales)
              if (token == name) scales[c] = scale;
      state = 2;
      continue;
    }
    std::istringstream in(line);
    in.imbue(std::locale::classic());
    std::vector<double> row;
    for (double v; in >> v;) row.push_back(v * (row.size() < scales.size() ? scales[row.size()] : 1.0));
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

}  // namespace
