// Imported curve data: a curve expression may plot data from outside the
// running analysis. IMPORT(file,name) reads a column of a text file written
// by a simulator (a numeric output listing); WAVEFORMX("file","label") and
// WAVEFORMY (also CURVEX, CURVEY) take the X or Y values of a curve stored
// in a user waveform file. Each call becomes one record of its curve; the
// data are read at the start of every run (the block of the run's
// temperature, stepped values or case) and looked up at every point's X.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kv {

enum ImportKind : int { kImportColumn = 42, kImportCurveX = 551, kImportCurveY = 552 };

struct ImportRecord {
  std::string file, column;
  int kind = kImportColumn;
  // Points (X, value, second value); a record of the same file and column
  // as an earlier one reads the earlier one's.
  std::vector<std::array<double, 3>> points;
  const ImportRecord* shared = nullptr;
  int cursor = 0;
  double lastX = 0.0;
  bool ascending = true;
  double xMultiplier = 1.0, valueMultiplier = 1.0;
  // The values at the last X looked up: what the expression reads.
  double result[2] = {0.0, 0.0};
  const std::vector<std::array<double, 3>>& Data() const { return shared ? shared->points : points; }
};

// The imports of one curve, per axis, and the values their calls read (in
// the order of the calls, as the expression compiler binds them).
struct CurveImports {
  std::vector<ImportRecord> axis[2];
  std::vector<std::array<double, 2>> values[2];
  // Looks the axis's records up at X and hands the results to the calls.
  void Interpolate(int a, double x, bool digital);
};

// Where the first import call begins ("IMPORT", "WAVEFORMY", "WAVEFORMX",
// "CURVEX", "CURVEY", each followed by "(" when asked); npos when none.
size_t FindImportCall(const std::string& text, bool withParenthesis);

// Sets the results of an axis's records for an X (interpolated linearly, a
// digital curve's as states).
void InterpolateImports(std::vector<ImportRecord>& records, double x, bool digital);

}  // namespace kv
