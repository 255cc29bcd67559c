#include "netlist/calculator_symbols.h"

#include "expr/expression_context.h"
#include "netlist/netlist_circuit.h"

namespace kv {

int ExpandCalculatorSymbols(const char* text, std::string& out) {
  out.clear();
  ExpressionContext& context = GetExpressionContext();
  if (context.AnalysisIndex() != -1) {
    if (!context.ExpandSymbols(text, out)) out.clear();
    return 0;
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
