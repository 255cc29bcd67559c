/*
 * Turns two definition texts into one compiled expression and evaluates it as a complex number at
 * a given frequency. Compile cuts the body out of the function's definition, expands the
 * polynomial's symbol in it through a private symbol table and compiles the result. Evaluate
 * writes the frequency into the context owned by the same object and runs the expression, so it
 * needs a successful Compile first.
 */
#include "filter/transfer_function.h"

#include <cstring>
#include <vector>

#include "expr/compiled_expression.h"
#include "expr/expression_context.h"
#include "netlist/spice_text.h"
#include "netlist/symbol_table.h"

namespace kv {

namespace {

// The AC analysis as the expression sees it: only the frequency is known.
class FrequencyContext : public ExpressionContext {
 public:
  int AnalysisIndex() override { return 1; }
};

// Makes a context the current one for a block and puts the previous one back on every way out,
// including the early error returns of Compile and Evaluate.
class ScopedContext {
 public:
  explicit ScopedContext(ExpressionContext* context) : previous_(SetExpressionContext(context)) {}
  ~ScopedContext() { SetExpressionContext(previous_); }

 private:
  ExpressionContext* previous_;
};

}  // namespace

struct TransferFunction::Impl {
  FrequencyContext context;
  CompiledExpression expr;
  bool compiled = false;
};

TransferFunction::TransferFunction() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr can delete Impl only where the type is complete.
TransferFunction::~TransferFunction() = default;

int TransferFunction::Compile(const std::string& polynomialText, const std::string& functionText) {
  impl_->expr.Free();
  impl_->expr.Init();
  // Cleared before any check, so a failed Compile also disables the expression of an earlier
  // successful one.
  impl_->compiled = false;
  if (polynomialText.empty() || functionText.empty()) return 15055;
  std::string upper = functionText;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  const size_t at = upper.find(".DEFINE ");
  if (at == std::string::npos) return 15055;
  // Skips the 8 characters of ".DEFINE ", then blanks and the symbol name: ".define LP 1/(1+U)"
  // leaves the body " 1/(1+U)".
  size_t p = at + 8;
  while (p < upper.size() && (upper[p] == ' ' || upper[p] == '\t')) ++p;
  while (p < upper.size() && IsSymbolNameChar(upper[p])) ++p;
  std::string body = upper.substr(p);
  for (char& c : body)
    if (c == '\r' || c == '\n') c = ' ';

  ScopedContext scope(&impl_->context);
  SymbolTable symbols;
  symbols.noGlobalLoad = true;
  symbols.RegisterGlobalInclude("", "", false);
  std::string definition = polynomialText;
  while (!definition.empty() && (definition.back() == '\n' || definition.back() == '\r')) definition.pop_back();
  // The body was put in upper case above, so the definition must be as well for its symbol name to
  // match.
  for (char& c : definition) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (symbols.Define(definition, 1, 0, 2, kDotDefine)) return 15055;
  std::string expanded;
  if (symbols.ExpandText(expanded, 1, body, false)) return 15055;
  std::vector<char> text(expanded.begin(), expanded.end());
  text.push_back('\0');
  ExpressionCompiler compiler;
  compiler.Init(text.data(), &impl_->expr, 2, 2048);
  if (compiler.Compile()) return 15055;
  impl_->compiled = true;
  return 0;
}

// On failure the outputs hold 1 and 1, not the values of an earlier call.
bool TransferFunction::Evaluate(double frequency, double* re, double* im) {
  *re = 1;
  *im = 1;
  if (!impl_->compiled) return false;
  ScopedContext scope(&impl_->context);
  *impl_->context.RunVariableAddress(RunVar::Freq) = frequency;
  double value[2] = {0, 0};
  if (impl_->expr.Evaluate(value, nullptr)) return false;
  *re = value[0];
  *im = value[1];
  return true;
}

}  // namespace kv
