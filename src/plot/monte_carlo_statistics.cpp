/*
 * Turns the values of a histogram into a text report. WriteMonteCarloStatistics opens the file
 * named by MonteCarloReportPath, then writes the header lines, the summary from
 * ComputeMonteCarloStatistics and one line per value. A failed open returns its code at once;
 * after that the result is the one Close gives.
 */
#include "plot/monte_carlo_statistics.h"

#include <algorithm>
#include <cmath>

#include "core/text_stream.h"
#include "ui/page_text.h"

namespace kv {

namespace {

// A line centred in the report's width.
void Centred(CTextStream& out, int width, const std::string& text) {
  // Width 80 and "Summary" give a field of 40 + 3 = 43, so 36 blanks come first.
  out.Print("%*s\n", int(width / 2 + text.size() / 2), text.c_str());
}

}  // namespace

MonteCarloStatistics ComputeMonteCarloStatistics(const std::vector<double>& values) {
  MonteCarloStatistics s;
  // Without values the zero defaults stand: there is no element to dereference and no count to
  // divide by.
  if (values.empty()) return s;
  s.low = *std::min_element(values.begin(), values.end());
  s.high = *std::max_element(values.begin(), values.end());
  double sum = 0.0;
  for (double v : values) sum += v;
  s.mean = sum / double(values.size());
  double squares = 0.0;
  for (double v : values) squares += (v - s.mean) * (v - s.mean);
  // Divides by the count itself: 1, 2 and 3 have mean 2 and deviation sqrt(2/3), about 0.816. A
  // single value gives 0.
  s.deviation = std::sqrt(squares / double(values.size()));
  return s;
}

std::string MonteCarloReportPath(const std::string& documentPath, int analysis) {
  static const char kLetters[] = "TAD";
  std::string path = documentPath;
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  // The dot must follow the last slash: "a.b/amp" keeps its name and becomes "a.b/amp.TMC" for
  // analysis 0.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return path + "." + kLetters[analysis >= 0 && analysis <= 2 ? analysis : 0] + "MC";
}

int WriteMonteCarloStatistics(const MonteCarloReportInput& in) {
  CTextStream out;
  if (int code = out.OpenWrite(MonteCarloReportPath(in.documentPath, in.analysis).c_str())) return code;
  const auto format = in.format ? in.format : [](double v) { return std::to_string(v); };
  if (in.header) in.header->WriteHeaderLines(out, in.documentPath, true, in.analysis, in.width);
  Centred(out, in.width, std::to_string(in.values.size()) + " Runs");
  out.Print("\n\n");
  Centred(out, in.width, "Summary");
  out.Print(" %s\n", in.expression.c_str());
  const MonteCarloStatistics s = ComputeMonteCarloStatistics(in.values);
  out.Print(" Low=%s Mean=%s High=%s Standard Deviation=%s\n", format(s.low).c_str(), format(s.mean).c_str(),
            format(s.high).c_str(), format(s.deviation).c_str());
  out.Print("\n\n");
  Centred(out, in.width, "Individual run statistics");
  for (size_t i = 0; i < in.values.size(); ++i) {
    // A run whose value failed is left out; the others keep their numbers.
    const size_t run = i < in.cases.size() ? size_t(in.cases[i]) : i + 1;
    char number[16];
    std::snprintf(number, sizeof number, " %-5zu", run);
    out.Print("%s%s\n", number, format(in.values[i]).c_str());
  }
  return out.Close();
}

}  // namespace kv
