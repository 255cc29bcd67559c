#include "netlist/device_expressions.h"

#include <vector>

#include "devices/laplace_source.h"
#include "engine/device_expression.h"
#include "engine/engine_state.h"
#include "expr/compiled_expression.h"
#include "expr/expression_context.h"
#include "expr/predefined_names.h"
#include "netlist/build_driver.h"
#include "netlist/build_state.h"
#include "netlist/component_expansion.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_text.h"
#include "netlist/symbol_table.h"

namespace kv {

namespace {

// What a device expression may read of the built circuit: its node voltages
// (in the engine's solution vector) by node name, and the simulation time.
class BuildExpressionContext : public ExpressionContext {
 public:
  NetlistCircuit* circuit = nullptr;
  int scope = 1;  // scope of the part whose expression is compiled
  int AnalysisIndex() override {
    return circuit && circuit->currentAnalysis >= 0 ? circuit->currentAnalysis : 0;
  }
  double* RunVariableAddress(RunVar v) override {
    if (v == RunVar::Time) return &gEngine.SimTime;
    return ExpressionContext::RunVariableAddress(v);
  }
  bool HasNodeVoltages() override { return true; }
  int FindNodeNumber(const char* name, int, bool digital) override {
    if (digital || !circuit) return -1;
    // A node named inside a subcircuit instance is that instance's node;
    // ground and global names are found as written.
    int n = -1;
    if (scope > 1) n = FindBuiltNode(*circuit, QualifyName(circuit->symbols, AsciiUpperString(name), scope));
    if (n < 0) n = FindBuiltNode(*circuit, name);
    return n >= 0 && n <= GetBuildState().analogNodeCount ? n : -1;
  }
  int NodeCount(bool digital) override { return digital ? 0 : GetBuildState().analogNodeCount; }
  double* NodeVoltageAddress(int node) override {
    // Before the solver vectors exist the expression reads zeros; it is
    // compiled again once the vector is in place (see Evaluate below).
    if (node >= 0 && size_t(node) < gEngine.Solution.size()) return &gEngine.Solution[size_t(node)];
    zero = 0.0;
    return &zero;
  }
  double zero = 0.0;
};

BuildExpressionContext& Context() {
  static BuildExpressionContext context;
  return context;
}

// Installs the build's context for one compilation.
struct ContextScope {
  ExpressionContext* previous;
  ContextScope(NetlistCircuit* c, int scope) {
    Context().circuit = c;
    Context().scope = scope;
    previous = SetExpressionContext(&Context());
  }
  ~ContextScope() { SetExpressionContext(previous); }
};

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

std::string Unbraced(std::string text) {
  text = Trim(text);
  while (text.size() >= 2 && text.front() == '{' && text.back() == '}') text = Trim(text.substr(1, text.size() - 2));
  return text;
}

// The compiled expression holds the addresses of the node voltages it reads;
// when the engine's solution vector has moved since, it is compiled again.
class DeviceValueExpression : public DeviceExpression {
 public:
  DeviceValueExpression(NetlistCircuit* c, int scope, std::string text)
      : circuit_(c), scope_(scope), text_(std::move(text)) {}
  // 0, or 15060 with the compile error in the pending error: the build
  // reports it on the part.
  int Compile() {
    ContextScope scope(circuit_, scope_);
    compiled_ = std::make_unique<CompiledExpression>();
    base_ = gEngine.Solution.data();
    size_ = gEngine.Solution.size();
    std::vector<char> buffer(text_.begin(), text_.end());
    buffer.push_back('\0');
    NormalizeSigns(buffer.data());
    const int analysis = Context().AnalysisIndex();
    ExpressionCompiler compiler;
    compiler.Init(buffer.data(), compiled_.get(), uint32_t(kUseValue) | (analysis <= 2 ? 1u << analysis : 0u),
                  0x840);
    compiler.pending = true;
    return compiler.Compile();
  }
  // True when the expression reads a node voltage, the time or another
  // quantity of the run.
  bool ReadsCircuit() const {
    ContextScope scope(circuit_, scope_);  // the run variables are the build context's
    const ExpressionToken* first = nullptr;
    return compiled_ && compiled_->FindWaveformVariable(&first) != 0;
  }
  int Evaluate(double& value) override {
    if (!compiled_ || base_ != gEngine.Solution.data() || size_ != gEngine.Solution.size())
      if (int e = Compile()) return e;
    double result[2] = {0.0, 0.0};
    if (int e = compiled_->Evaluate(result)) return e;
    value = result[0];
    return 0;
  }
  int UpdateState(int step) override {
    // The addresses must be current here as in Evaluate: a fresh compile
    // also starts with fresh histories.
    if (!compiled_ || base_ != gEngine.Solution.data() || size_ != gEngine.Solution.size())
      if (int e = Compile()) return e;
    return compiled_->UpdateState(step);
  }

 private:
  NetlistCircuit* circuit_;
  int scope_;
  std::string text_;
  std::unique_ptr<CompiledExpression> compiled_;
  const double* base_ = nullptr;
  size_t size_ = 0;
};


// The transfer function H(S) of a Laplace source. S reads the shift sigma
// and the frequency of the evaluation (S = sigma + j 2 pi F), so the context
// it is compiled and evaluated in holds both; node names resolve as in any
// device expression (for the fault report).
class LaplaceContext : public BuildExpressionContext {
 public:
  double sigma = 0.0, frequency = 0.0;
  int AnalysisIndex() override { return 0; }  // S takes sigma only in this analysis
  double* RunVariableAddress(RunVar v) override {
    if (v == RunVar::Freq) return &frequency;
    return BuildExpressionContext::RunVariableAddress(v);
  }
  double LaplaceSigma() override { return sigma; }
};

class LaplaceTransfer : public TransferFunction {
 public:
  // 0, a compile fault (in the pending error), 10869 without S, 10870 when
  // it reads another circuit quantity.
  int Compile(NetlistCircuit* c, int scope, const std::string& body) {
    context_.circuit = c;
    context_.scope = scope;
    ExpressionContext* previous = SetExpressionContext(&context_);
    std::vector<char> buffer(body.begin(), body.end());
    buffer.push_back('\0');
    NormalizeSigns(buffer.data());
    ExpressionCompiler compiler;
    compiler.Init(buffer.data(), &compiled_, uint32_t(kUseValue) | uint32_t(kUseTransient), 0x840);
    compiler.pending = true;
    int e = compiler.Compile();
    if (!e) e = CheckQuantities();
    SetExpressionContext(previous);
    return e;
  }
  int Evaluate(double sigma, double frequencyHz, double* re, double* im) override {
    context_.sigma = sigma;
    context_.frequency = frequencyHz;
    ExpressionContext* previous = SetExpressionContext(&context_);
    double result[2] = {0.0, 0.0};
    const int e = compiled_.Evaluate(result);
    SetExpressionContext(previous);
    *re = result[0];
    *im = result[1];
    return e;
  }

 private:
  static constexpr int kOpS = 29, kOpVariable = 4, kOpNodeVoltage = 134;
  int CheckQuantities() {
    const double* time = context_.RunVariableAddress(RunVar::Time);
    const double* sweep = context_.RunVariableAddress(RunVar::DcInput1);
    bool s = false, other = false;
    for (const ExpressionToken* tok = compiled_.First(); tok; tok = NextItem(tok)) {
      if (tok->opCode == kOpS) s = true;
      if (tok->opCode == kOpNodeVoltage && tok->value.index != 0) other = true;
      if (tok->opCode == kOpVariable &&
          (tok->value.address == time || tok->value.address == sweep || tok->value.index > 1))
        other = true;
    }
    if (!s) return 10869;
    return other ? 10870 : 0;
  }
  CompiledExpression compiled_;
  LaplaceContext context_;
};

}  // namespace

int CompileDeviceValue(NetlistCircuit& c, int partIndex, const std::string& text,
                       std::unique_ptr<DeviceExpression>* out, double* value) {
  const std::string body = Unbraced(text);
  if (body.empty()) return ReportValueError(c, partIndex, 0, text);
  auto expression = std::make_unique<DeviceValueExpression>(&c, c.parts[size_t(partIndex)].scope, body);
  if (int code = expression->Compile()) return ReportValueError(c, partIndex, code, text);
  if (int code = expression->Evaluate(*value)) return ReportValueError(c, partIndex, code, text);
  if (!expression->ReadsCircuit()) return 0;  // a constant: the value is all the device needs
  *out = std::move(expression);
  return 0;
}

int CompileTransferFunction(NetlistCircuit& c, int partIndex, const std::string& text,
                            std::unique_ptr<TransferFunction>* out) {
  const std::string body = Unbraced(text);
  if (body.empty()) return ReportValueError(c, partIndex, 0, text);
  auto transfer = std::make_unique<LaplaceTransfer>();
  const int code = transfer->Compile(&c, c.parts[size_t(partIndex)].scope, body);
  if (code == 10869 || code == 10870) return ReportPartError(c, partIndex, code, FormatBuildMessage(code));
  if (code) return ReportValueError(c, partIndex, code, text);
  *out = std::move(transfer);
  return 0;
}

}  // namespace kv
