/*
 * Builds a flat list of values from a value file and picks the entry nearest to a computed value.
 * Read first collects the lines block by block, then multiplies, filters and appends into
 * `values`. Round only searches that list, so Read must have run before it; while Exact is set,
 * both do nothing to the values.
 */
#include "filter/standard_values.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/text_helpers.h"
#include "core/file_paths.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text_stream.h"

namespace kv {

namespace {

enum Block { kNone = -1, kTolerance, kDigits, kMultipliers, kAdd, kRemove };
constexpr const char* kBlockNames[] = {"Tolerance", "Digits", "Multipliers", "Add", "Remove"};

}  // namespace

void StandardValueSet::Read() {
  if (Exact) return;
  if (fileName.empty()) {
    Exact = 1;
    return;
  }
  CTextStream in;
  if (in.OpenSource(fileName.c_str(), 0, 0, -999) != 0) return;  // the previous list stays
  values.clear();
  tolerance = "1%";
  std::vector<double> lists[5];
  int block = kNone;
  char line[400];
  while (in.ReadWholeLine(line, sizeof line) == 0) {
    const char* text = line;
    while (*text == ' ' || *text == '\t') ++text;
    std::string trimmed(text);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t' || trimmed.back() == '\r'))
      trimmed.pop_back();
    if (trimmed.empty()) continue;
    bool keyword = false;
    for (int b = kTolerance; b <= kRemove; ++b) {
      if (EqualsNoCase(trimmed.c_str(), kBlockNames[b])) {
        block = b;
        keyword = true;
      }
    }
    // Lines before the first keyword are ignored. A keyword that comes again goes on filling the
    // same list.
    if (keyword || block == kNone) continue;
    if (block == kTolerance)
      tolerance = trimmed;
    else
      lists[block].push_back(ParseValue(trimmed.c_str()));
  }
  in.Close();
  if (lists[kMultipliers].empty()) lists[kMultipliers].push_back(1.0);
  try {
    // This size is an upper bound, since Remove only takes products away, so the push_backs below
    // never reallocate.
    values.reserve(lists[kDigits].size() * lists[kMultipliers].size() + lists[kAdd].size());
  } catch (const std::bad_alloc&) {
    Exact = 1;
    values.clear();
    return;
  }
  for (double digit : lists[kDigits]) {
    for (double multiplier : lists[kMultipliers]) {
      // Digits 10 and 12 with multipliers 1 and 10 give 10, 100, 12, 120; a Remove line of 100
      // leaves 10, 12, 120.
      const double product = multiplier * digit;
      bool removed = false;
      for (double r : lists[kRemove]) removed = removed || product == r;
      if (!removed) values.push_back(product);
    }
  }
  for (double v : lists[kAdd]) values.push_back(v);
}

int StandardValueSet::Round(double value, double* result) const {
  *result = value;
  // Zero, negative and NaN values come back unchanged too; the negated comparison is what catches
  // NaN.
  if (Exact || value >= 1e50 || !(value > 1e-50)) return 0;
  if (values.empty()) return 0;
  double best = values.front();
  for (double v : values)
    if (std::fabs(v - value) < std::fabs(best - value)) best = v;
  *result = best;
  // With entries 100 and 150, a value of 120 picks 100; the gap of 20 exceeds 12, so 15055 is
  // returned.
  if (std::fabs(best - value) > 0.1 * value) {
    ReportMessage("E", 13649, fileName.c_str(), kindName.c_str(), value, best);
    return 15055;
  }
  return 0;
}

}  // namespace kv
