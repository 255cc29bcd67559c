// Controlled sources in SPICE form (E, F, G, H): a single gain after one
// controlling pair or source, or POLY(n) with n controls and the polynomial
// coefficients. The constant and linear terms are built from the engine's
// linear controlled sources: voltage outputs as a series chain of one source
// per term, current outputs as sources in parallel.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kv {

class NetlistCircuit;

// The value of one controlled source as written.
struct PolySourceSpec {
  bool currentControlled = false;              // F, H
  int dimension = 1;
  std::vector<std::pair<int, int>> nodes;      // E, G: controlling node entries per input
  std::vector<std::string> sources;            // F, H: controlling source names per input
  std::vector<double> coefficients;            // [0] unused; [1] constant, [2..] as written
  int coefficientCount = 0;
};

// Parses a value text for the part's kind ("EVofV", "GIofV", "FIofI",
// "HVofI"). Every fault is reported on the part; 0 or 15055.
int ParsePolyValue(NetlistCircuit& c, int partIndex, const std::string& text, PolySourceSpec& out);

// Parses the part's value and appends its devices; 0 or 15055.
int BuildPolySource(NetlistCircuit& c, int partIndex, const std::string& text);

// Binds the controlling sources of the current-controlled sources: each
// controlling source gets a sensing branch in series (a new node between its
// minus terminal and the sensing branch). 0 or 15055.
int ResolvePolyControlSources(NetlistCircuit& c);

// Releases the controlling names kept for the resolution.
void FreePolyControlNames();

}  // namespace kv
