#include "netlist/calculator_symbols.h"

#include "expr/expression_context.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"

namespace kv {

namespace {
OpenCircuitReader gOpenCircuitReader = nullptr;
}  // namespace

void SetOpenCircuitReader(OpenCircuitReader reader) { gOpenCircuitReader = reader; }

int ExpandCalculatorSymbols(const char* text, std::string& out) {
  out.clear();
  ExpressionContext& context = GetExpressionContext();
  if (context.AnalysisIndex() != -1) {
    if (!context.ExpandSymbols(text, out)) out.clear();
    return 0;
  }
  // The circuit the user has open: its own definitions (and the global
  // include file's, which its table loads), in its top scope.
  {
    NetlistCircuit open;
    if (gOpenCircuitReader && gOpenCircuitReader(open)) {
      const int e = open.LoadGlobalInclude();
      open.symbols.noGlobalLoad = true;
      if (e == 0 && open.symbols.ExpandText(out, 1, text ? text : "", true) != 0 && out.empty())
        out = text ? text : "";
      FreeAnalysisArrays(open, kFreeLookupData | kFreeScopes | kFreeItems | kFreeStatements);
      return e ? 15055 : 0;
    }
  }
  // No analysis: a table of its own holding the global include file's
  // definitions; every name is expanded, inside braces or not.
  NetlistCircuit local;
  local.RegisterGlobalInclude();
  if (local.LoadGlobalInclude() != 0) return 15055;  // reported by the include reader
  local.symbols.noGlobalLoad = true;
  if (local.symbols.ExpandText(out, 0, text ? text : "", true) != 0 && out.empty()) out = text ? text : "";
  return 0;
}

}  // namespace kv
