// Monte Carlo: a transient, AC or DC run repeated a chosen number of times,
// each time with new values for every toleranced model parameter and
// toleranced symbol. LOT tolerances move all devices of a model together,
// DEV tolerances each device's copy on its own; a track number makes
// tolerances share one draw; the distribution is the tolerance's own or the
// analysis's (Gauss, uniform, worst case). Monte Carlo and stepping exclude
// each other.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/model_record.h"

namespace kv {

struct MonteCarloOptions;
class SymbolTable;

constexpr int kMonteCarloMaxRuns = 30000;
constexpr int kGaussPopulationMax = 2002;

struct MonteCarloState {
  bool active = false;   // more than one run, the On bit, no stepping
  int totalCases = 1;    // runs per temperature
  int runsAtStart = 1;   // the count StartMonteCarlo found
  double lotDeviate[10] = {}, devDeviate[10] = {};
  // About 2000 values of a normal distribution of mean 10 and standard
  // deviation 1, cut at 3 standard deviations (entries from index 0 here).
  std::vector<double> population;
  int defaultDistribution = 1;  // the analysis's choice (bits 0-1 of the options)
  double sd = 2.58;             // a tolerance stands for SD standard deviations
  // The run's drawn values, kept for a circuit built again in the run: per
  // model type, the models in list order (name, named values).
  struct DrawnModel {
    std::string name;
    std::vector<double> values;
  };
  std::vector<DrawnModel> drawn[39];
  std::map<std::string, double> symbolValues;  // by qualified name
  struct TolerancedSymbol {
    std::string name;  // qualified
    double nominal;
    ToleranceRecord tolerance;
  };
  std::vector<TolerancedSymbol> symbolNominals;
  bool symbolsTaken = false;
  bool rebuiltForRun = false;
};
MonteCarloState& GetMonteCarlo();

// The run count of an analysis (before its run loop): with stepping active
// nothing changes; with Monte Carlo off 1; else the count text read,
// clamped to 1..30000 (the text rewritten when clamped). Returns 0.
int ReadMonteCarloRunCount(MonteCarloOptions& options, bool steppingActive, int* totalCases);

// Once per temperature, after the stepped values' start. With stepping on
// and Monte Carlo on over more than one run, the first temperature warns
// 15004, switches Monte Carlo off and ends the run (15055). 15001 when the
// population overflows.
int StartMonteCarlo(MonteCarloOptions& options, bool steppingActive, bool firstTemperature, int totalCases);

// The Gauss population: 0, or 15001 when it would exceed 2002 entries.
int BuildGaussPopulation(std::vector<double>& population);

// The value of one toleranced quantity for the present deviates.
double MonteCarloValue(double nominal, double tolerance, int distribution, int track, bool lot);

// Before every run: new deviates, and with Monte Carlo active (from the
// first run on) new values for every toleranced model parameter and
// symbol. `rebuild` is set when the values reach the circuit only through
// a new build (a symbol, a value that changes the equations). 0 or a code.
int DrawMonteCarloValues(int runCounter, SymbolTable* symbols, bool* rebuild);

// After a circuit built again for the run: every model takes the values
// drawn for the model at its place in its list of the same name.
void RestoreMonteCarloValues();

// The drawn value of a toleranced symbol for a circuit built during the run.
bool MonteCarloSymbolValue(const std::string& qualifiedName, std::string* value);

// After the cases of a temperature; `stopped` when Esc ended the last run.
void EndMonteCarloTemperature(int* runCounter, bool stopped);

// Ends Monte Carlo for the run series.
void EndMonteCarlo();

}  // namespace kv
