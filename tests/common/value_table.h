// The value tables of the program's numeric output.
#pragma once

#include <locale>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "text_lines.h"

namespace kvtest {

// A number as the program writes it, whatever the locale.
inline double Number(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double value = 0.0;
  in >> value;
  return value;
}

struct ValueTable {
  std::vector<std::vector<double>> rows;  // in plain units
  std::vector<std::string> after;         // the lines after the rows
};

// The table under the first line that holds `header`. The line below the
// header names a column's scale ("(m)", "(MEG)") right-aligned with the
// column's name; the rows follow, up to the first line that is not all
// numbers (a blank line, a note).
inline ValueTable ReadValueTable(const std::string& text, const std::string& header) {
  // The words of a line, each with the column where it ends.
  auto words = [](const std::string& line) {
    std::vector<std::pair<size_t, std::string>> found;
    for (size_t i = 0; i < line.size();) {
      if (line[i] == ' ') {
        ++i;
        continue;
      }
      const size_t begin = i;
      while (i < line.size() && line[i] != ' ') ++i;
      found.emplace_back(i, line.substr(begin, i - begin));
    }
    return found;
  };
  static const std::pair<const char*, double> kScales[] = {
      {"(f)", 1e-15}, {"(p)", 1e-12}, {"(n)", 1e-9}, {"(u)", 1e-6}, {"(m)", 1e-3},
      {"(K)", 1e3},   {"(MEG)", 1e6}, {"(G)", 1e9},  {"(T)", 1e12},
  };
  ValueTable table;
  const std::vector<std::string> lines = Lines(text);
  size_t at = 0;
  while (at < lines.size() && lines[at].find(header) == std::string::npos) ++at;
  if (at + 1 >= lines.size()) return table;
  std::vector<size_t> ends;
  for (const auto& [end, word] : words(lines[at])) ends.push_back(end);
  std::vector<double> scales(ends.size(), 1.0);
  for (const auto& [end, word] : words(lines[at + 1]))
    for (size_t c = 0; c < ends.size(); ++c)
      if (ends[c] == end)
        for (const auto& [name, scale] : kScales)
          if (word == name) scales[c] = scale;
  for (at += 2; at < lines.size(); ++at) {
    std::istringstream in(lines[at]);
    in.imbue(std::locale::classic());
    std::vector<double> row;
    for (double v; in >> v;) row.push_back(v * (row.size() < scales.size() ? scales[row.size()] : 1.0));
    if (row.empty() || !in.eof()) break;
    table.rows.push_back(std::move(row));
  }
  table.after.assign(lines.begin() + long(at), lines.end());
  return table;
}

}  // namespace kvtest
