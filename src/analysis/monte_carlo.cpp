/*
 * Varies toleranced model parameters and symbols from run to run. The run count is read first,
 * then each temperature start decides whether Monte Carlo is active and builds the Gauss
 * population if needed. Before each run a draw writes new values into the global model lists and
 * keeps copies in the shared MonteCarloState. If the circuit must be built again, the build can
 * ask for the drawn symbol values, and the model values are put back from the copies afterwards.
 * Ending the series clears the drawn data but keeps the population for reuse.
 */
#include "analysis/monte_carlo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "circuit/analysis_records.h"
#include "core/c_locale.h"
#include "core/messages.h"
#include "core/text_helpers.h"
#include "engine/model_record.h"
#include "engine/sim_options.h"
#include "netlist/model_types.h"
#include "netlist/symbol_table.h"
#include "platform/random.h"

namespace kv {

namespace {

constexpr int kMsgPopulationExceeded = 15001;
constexpr int kMsgMonteCarloAndStepping = 15004;
constexpr int kMsgReported = 15055;
constexpr uint8_t kNoTrack = 255;

double Deviate() { return platform::RandomInt() / double(platform::kRandomMax); }

// The run count text as a number; 0 when it does not begin with one.
int ReadCount(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  bool negative = false;
  if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
  long long n = 0;
  // The sum is capped at 2^40 on each digit, so a text of any length cannot overflow; the result
  // is then limited to plus or minus 2^30 to fit an int. Reading stops at the first non-digit, so
  // "25 runs" gives 25.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = std::min<long long>(n * 10 + (text[i] - '0'), 1LL << 40);
  return int(std::clamp<long long>(negative ? -n : n, -(1LL << 30), 1LL << 30));
}

// A drawn value the parameter's rules refuse keeps the value it had.
void CheckDrawn(ModelRecord& m, size_t k, double before) {
  ModelSlot slot;
  slot.number = m.values[k];
  char text[512] = "";
  if (CheckModelParamText(int(k), m.type, slot, 1, false, text, sizeof text)) m.values[k] = before;
}

}  // namespace

MonteCarloState& GetMonteCarlo() {
  static MonteCarloState state;
  return state;
}

// With stepping active totalCases is not written, so the caller must have set it beforehand.
int ReadMonteCarloRunCount(MonteCarloOptions& options, bool steppingActive, int* totalCases) {
  if (steppingActive) return 0;
  if (!(options.word & kMonteCarloOn)) {
    *totalCases = 1;
    return 0;
  }
  const int read = ReadCount(options.runs);
  const int count = std::clamp(read, 1, kMonteCarloMaxRuns);
  // "40000" is rewritten as "30000" and an empty text as "1", while "25 runs" stays as typed
  // because its number was within range.
  if (count != read) options.runs = std::to_string(count);
  *totalCases = count;
  return 0;
}

int BuildGaussPopulation(std::vector<double>& population) {
  population.clear();
  // The loop adds 0.06 before use, so the 101 grid points run from 7.00 to 13.00. Each point is
  // repeated in proportion to the normal density: at 10, int(47.87 + 0.5) = 48 copies, and at 7 a
  // single one. Picking an entry evenly at random therefore gives a normally distributed value.
  double x = 6.94;
  for (int i = 0; i < 101; ++i) {
    x += 0.06;
    const double d = std::clamp(-(x - 10) * (x - 10) / 2, -350.0, 350.0);
    const int n = int(120 * 0.3989422804014326 * std::exp(d) + 0.5);
    for (int k = 0; k < n; ++k) {
      if (int(population.size()) >= kGaussPopulationMax) return kMsgPopulationExceeded;
      population.push_back(x);
    }
  }
  return 0;
}

int StartMonteCarlo(MonteCarloOptions& options, bool steppingActive, bool firstTemperature, int totalCases) {
  MonteCarloState& mc = GetMonteCarlo();
  const bool on = (options.word & kMonteCarloOn) != 0;
  mc.totalCases = totalCases;
  mc.active = totalCases > 1 && !steppingActive && on;
  mc.defaultDistribution = int(options.word & kMonteCarloDistribution);
  // A non-positive SD option falls back to 2.58, which also keeps the Gauss division in
  // MonteCarloValue away from zero.
  mc.sd = gSimOptions.SD > 0 ? gSimOptions.SD : 2.58;
  // The count is read from the text again because ReadMonteCarloRunCount leaves it unread under
  // stepping. Clearing the On bit changes the caller's options, so later starts with them see
  // Monte Carlo off.
  if (on && ReadCount(options.runs) > 1 && steppingActive && firstTemperature) {
    ReportMessage("E", kMsgMonteCarloAndStepping);
    options.word &= ~kMonteCarloOn;
    mc.active = false;
    return kMsgReported;
  }
  if (!mc.active) return 0;
  if (mc.population.empty()) return BuildGaussPopulation(mc.population);
  return 0;
}

double MonteCarloValue(double nominal, double tolerance, int distribution, int track, bool lot) {
  MonteCarloState& mc = GetMonteCarlo();
  // Tracks 0 to 9 share the deviate drawn for this run, with separate sets for LOT and DEV;
  // another track number takes a fresh deviate on each call.
  const double u = track >= 0 && track < 10 ? (lot ? mc.lotDeviate[track] : mc.devDeviate[track]) : Deviate();
  // A tolerance without a distribution takes the analysis's; a new circuit
  // that chose none draws from the Gauss population.
  if (distribution == 0) distribution = mc.defaultDistribution;
  switch (distribution) {
    // Maps u from 0..1 onto the full band: nominal 100, tolerance 10 and u = 0.75 give 105.
    case kDistributionUniform: return nominal + tolerance * (2 * u - 1);
    // Only the two extremes occur: with nominal 100 and tolerance 10, u = 0.75 gives 90 and u =
    // 0.5 gives 110.
    case kDistributionWorstCase: return u > 0.5 ? nominal - tolerance : nominal + tolerance;
    default: {
      const int count = int(mc.population.size());
      if (count == 0) return nominal;
      // The clamp covers both ends: u = 0 would pick entry 0, yet p counts from 1. Tolerance is
      // not a hard bound here: with nominal 100, tolerance 10, SD 2.58 and the entry 13, the value
      // is 100 + 10 / 2.58 * 3, about 111.6.
      const int p = std::clamp(int(count * u), 1, count);
      return nominal + tolerance / mc.sd * (mc.population[size_t(p - 1)] - 10);
    }
  }
}

int DrawMonteCarloValues(int runCounter, SymbolTable* symbols, bool* rebuild) {
  MonteCarloState& mc = GetMonteCarlo();
  *rebuild = false;
  // Drawn once per run before any value is computed, so quantities on the same track and of the
  // same kind, LOT or DEV, move together.
  for (int i = 0; i < 10; ++i) {
    mc.lotDeviate[i] = Deviate();
    mc.devDeviate[i] = Deviate();
  }
  mc.rebuiltForRun = false;
  if (runCounter < 1 || !mc.active) return 0;
  // Symbols: each toleranced one takes a drawn value; the circuit takes it
  // through a new build.
  // The symbols' nominal values and tolerances are those of the circuit as
  // written: taken at the series' first draw, before a build holds drawn ones.
  if (symbols && !mc.symbolsTaken) {
    mc.symbolsTaken = true;
    for (int scope = 0; scope < symbols->ScopeCount(); ++scope)
      for (const SymbolEntry& e : symbols->Entries(scope))
        if (!e.IsFunction() && e.tolerance.HasLot()) mc.symbolNominals.push_back({e.qualifiedName, e.evaluatedValue, e.tolerance});
  }
  mc.symbolValues.clear();
  for (const MonteCarloState::TolerancedSymbol& t : mc.symbolNominals) {
    const int track = t.tolerance.lotTrack == kNoTrack ? -1 : t.tolerance.lotTrack;
    mc.symbolValues[t.name] = MonteCarloValue(t.nominal, t.tolerance.lot, t.tolerance.lotDistribution, track, true);
  }
  bool structure = false;
  for (int type = 0; type < kModelTypeCount; ++type) {
    // Pass 1, LOT: a model of its own (or a parameter without DEV) varies
    // around its nominal value; a device's copy follows the model it was
    // made from and adds its own DEV deviation.
    for (auto& m : gModelLists[type]) {
      if (!m->HasTolerances()) continue;
      const size_t n = std::min(m->tolerances.size(), std::min(m->ownValues.size(), m->values.size()));
      for (size_t k = 0; k < n; ++k) {
        const ToleranceRecord& t = m->tolerances[k];
        const double before = m->values[k];
        // The copy centres on its base's current value, so the base must come earlier in the list
        // to have its lot value by now. Pass 2 has to wait until all copies are done, or they
        // would inherit the base's own DEV deviation.
        if (m->base && t.HasDev() && k < m->base->values.size()) {
          m->values[k] = MonteCarloValue(m->base->values[k], t.dev, t.devDistribution,
                                         t.devTrack == kNoTrack ? -1 : t.devTrack, false);
        } else if (m->base && t.HasLot() && k < m->base->values.size()) {
          // A parameter that varies by lot only is the lot's: the same in
          // every device of the model.
          m->values[k] = m->base->values[k];
        } else if (t.HasLot()) {
          m->values[k] = MonteCarloValue(m->ownValues[k], t.lot, t.lotDistribution,
                                         t.lotTrack == kNoTrack ? -1 : t.lotTrack, true);
        } else {
          continue;
        }
        if (NeedsRebuildForParamChange(type, int(k), true, m->values[k], before)) structure = true;
        CheckDrawn(*m, k, before);
      }
    }
    // Pass 2, DEV: the first device's model varies around its lot's value.
    for (auto& m : gModelLists[type]) {
      // Copies are skipped because pass 1 already gave them their DEV deviation.
      if (!m->HasTolerances() || m->base) continue;
      const size_t n = std::min(m->tolerances.size(), m->values.size());
      for (size_t k = 0; k < n; ++k) {
        const ToleranceRecord& t = m->tolerances[k];
        if (!t.HasDev()) continue;
        const double before = m->values[k];
        m->values[k] = MonteCarloValue(before, t.dev, t.devDistribution, t.devTrack == kNoTrack ? -1 : t.devTrack, false);
        if (NeedsRebuildForParamChange(type, int(k), true, m->values[k], before)) structure = true;
        CheckDrawn(*m, k, before);
      }
    }
  }
  // The drawn values, for a circuit built again with them.
  for (int type = 0; type < kModelTypeCount; ++type) {
    // Refreshed on each active draw, after both passes, so the copies hold the final values
    // including refused ones that were set back.
    mc.drawn[type].clear();
    for (auto& m : gModelLists[type])
      mc.drawn[type].push_back({m->name, std::vector<double>(m->values.begin(), m->values.begin() + long(m->ownValues.size()))});
  }
  // Any toleranced symbol forces a new build, even when no model value changes the equations.
  if (structure || !mc.symbolValues.empty()) {
    mc.rebuiltForRun = true;
    *rebuild = true;
  }
  return 0;
}

void RestoreMonteCarloValues() {
  MonteCarloState& mc = GetMonteCarlo();
  for (int type = 0; type < kModelTypeCount; ++type) {
    auto& list = gModelLists[type];
    // Position and name must both match, since several models may carry the same name. An entry
    // whose name differs is left alone, and the shorter of the two value lists limits the copy.
    for (size_t i = 0; i < list.size() && i < mc.drawn[type].size(); ++i) {
      const MonteCarloState::DrawnModel& d = mc.drawn[type][i];
      ModelRecord& m = *list[i];
      if (!EqualsNoCase(d.name.c_str(), m.name.c_str())) continue;
      std::copy(d.values.begin(), d.values.begin() + long(std::min(d.values.size(), m.values.size())), m.values.begin());
    }
  }
}

bool MonteCarloSymbolValue(const std::string& qualifiedName, std::string* value) {
  const MonteCarloState& mc = GetMonteCarlo();
  if (!mc.active) return false;
  // The map is scanned instead of searched by key because names match without regard to case. "%g"
  // keeps six significant digits, so 1234.5678 is handed over as 1234.57.
  for (const auto& [name, v] : mc.symbolValues)
    if (EqualsNoCase(name.c_str(), qualifiedName.c_str())) {
      char text[40];
      FormatC(text, sizeof text, "%g", v);
      *value = text;
      return true;
    }
  return false;
}

void EndMonteCarloTemperature(int* runCounter, bool stopped) {
  MonteCarloState& mc = GetMonteCarlo();
  if (mc.active && *runCounter > 0) {
    // A stopped run is taken off the counter, so it is not counted as completed.
    if (stopped) --*runCounter;
    ApplyToleranceValues();
  }
}

// Clearing symbolsTaken together with the nominals makes the next series read them afresh from its
// own circuit.
void EndMonteCarlo() {
  MonteCarloState& mc = GetMonteCarlo();
  mc.active = false;
  mc.symbolValues.clear();
  mc.symbolNominals.clear();
  mc.symbolsTaken = false;
  for (auto& d : mc.drawn) d.clear();
}

}  // namespace kv
