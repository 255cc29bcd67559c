/*
 * Rewrites the stored keys of a plot window section so that an older format version can read them.
 * Sections of other kinds, and files from 0x70000 on, get their keys back unchanged; otherwise
 * each key is split, altered, dropped or copied in its original order.
 */
#include "circuit/plot_window_sections.h"

#include <cstdlib>

#include "circuit/circuit_document.h"
#include "core/text_helpers.h"

namespace kv {

namespace {

bool Named(const std::string& a, const char* b) { return EqualsNoCase(a.c_str(), b); }

// "Name(a, b, c)": the name and the arguments at the outer level, trimmed.
bool SplitCall(const std::string& call, std::string* name, std::vector<std::string>* args) {
  // The first "(" and the last ")" bound the arguments, so nested calls stay inside them.
  const size_t open = call.find('(');
  const size_t close = call.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  *name = TrimmedCopy(call.substr(0, open));
  int depth = 0;
  std::string current;
  for (size_t i = open + 1; i < close; ++i) {
    const char c = call[i];
    if (c == '(') ++depth;
    if (c == ')') --depth;
    // Only commas at depth 0 separate: "F(V(a,b),1,2)" gives "V(a,b)", "1" and "2".
    if (c == ',' && depth == 0) {
      args->push_back(TrimmedCopy(current));
      current.clear();
    } else {
      current += c;
    }
  }
  args->push_back(TrimmedCopy(current));
  return !name->empty();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> PlotWindowKeysForVersion(const RawSection& sec, uint32_t version) {
  const bool plotWindow = Named(sec.name, "Graph 3D") || Named(sec.name, "Monte Carlo") ||
                          Named(sec.name, "Performance") || Named(sec.name, "Performance WaveForm");
  if (version >= 0x70000 || !plotWindow) return sec.keys;
  std::vector<std::pair<std::string, std::string>> keys;
  for (const auto& [k, v] : sec.keys) {
    if (Named(k, "PMExpression")) {
      // The call in its parts; Phase_Margin, which older versions lack,
      // under the name of High_X.
      std::string name;
      std::vector<std::string> args;
      if (!SplitCall(v, &name, &args)) continue;
      keys.emplace_back("Function", Named(name, "Phase_Margin") ? "High_X" : name);
      // SplitCall pushes at least one argument, even for "F()", so args[0] exists. The example
      // above becomes Expression "V(a,b)", Boolean "1" and Arg 0 "2".
      keys.emplace_back("Expression", args[0]);
      if (args.size() > 1 && !args[1].empty()) keys.emplace_back("Boolean", args[1]);
      for (size_t i = 2; i < args.size(); ++i) keys.emplace_back("Arg " + std::to_string(i - 2), args[i]);
      continue;
    }
    if (k.size() > 13 && EqualsNoCase(k.substr(0, 13).c_str(), "SteppingCase ")) {
      // The prefix is 13 characters long with its blank, so the number starts at 13: "SteppingCase
      // 9" stays, "SteppingCase 10" is dropped.
      if (std::atoi(k.c_str() + 13) >= 10) continue;
      keys.emplace_back(k, Named(v, "All") ? "0" : v);
      continue;
    }
    if (Named(k, "TempCase") || Named(k, "MCCase")) {
      keys.emplace_back(k, Named(v, "All") ? "0" : v);
      continue;
    }
    if (version < 0x60000 && (Named(k, "Select Color") || Named(k, "Select Box Color"))) continue;
    keys.emplace_back(k, v);
  }
  return keys;
}

}  // namespace kv
