#include "netlist/device_expressions.h"

#include <algorithm>
#include <vector>

#include "devices/function_source.h"
#include "devices/laplace_source.h"
#include "engine/device_expression.h"
#include "engine/engine_state.h"
#include "expr/compiled_expression.h"
#include "expr/derivative.h"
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
  const CompiledExpression* Compiled() const { return compiled_.get(); }
  const double* Base() const { return base_; }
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


// A function source's value with its symbolic derivatives by the node
// voltages it reads, made again whenever the value is compiled again (the
// derivatives read the same solution entries).
class FunctionValue : public FunctionExpression {
 public:
  FunctionValue(NetlistCircuit* c, int scope, std::string text, std::vector<int> equations)
      : value_(c, scope, std::move(text)), equations_(std::move(equations)) {}
  DeviceValueExpression& Value() { return value_; }
  int Evaluate(double* value) override { return value_.Evaluate(*value); }
  int Derivative(size_t i, double* d) override {
    if (derivativesBase_ != value_.Base() || derivatives_.size() != equations_.size()) {
      derivatives_.clear();
      for (int equation : equations_) {
        auto derivative = std::make_unique<CompiledExpression>();
        const bool ok = value_.Compiled() && size_t(equation) < gEngine.Solution.size() &&
                        DifferentiateTokens(*value_.Compiled(), *derivative, &gEngine.Solution[size_t(equation)], 0) == 0;
        derivatives_.push_back(ok ? std::move(derivative) : nullptr);
      }
      derivativesBase_ = value_.Base();
    }
    if (i >= derivatives_.size() || !derivatives_[i]) return -1;
    double result[2] = {0.0, 0.0};
    if (int e = derivatives_[i]->Evaluate(result)) return e;
    *d = result[0];
    return 0;
  }

 private:
  DeviceValueExpression value_;
  std::vector<int> equations_;
  std::vector<std::unique_ptr<CompiledExpression>> derivatives_;
  const double* derivativesBase_ = nullptr;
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

int CompileFunctionSource(NetlistCircuit& c, int partIndex, const std::string& text,
                          std::unique_ptr<FunctionExpression>* out, std::vector<int>* equations) {
  const std::string body = Unbraced(text);
  if (body.empty()) return ReportValueError(c, partIndex, 0, text);
  // The node voltages the formula reads: its voltage operands past ground.
  DeviceValueExpression probe(&c, c.parts[size_t(partIndex)].scope, body);
  if (int code = probe.Compile()) return ReportValueError(c, partIndex, code, text);
  equations->clear();
  constexpr int kOpVariable = 4, kOpAcNodeVoltage = 134;
  for (const ExpressionToken* tok = probe.Compiled()->First(); tok; tok = NextItem(tok))
    if ((tok->opCode == kOpVariable && tok->value.index > 1) || (tok->opCode == kOpAcNodeVoltage && tok->value.index > 0)) {
      const int node = tok->opCode == kOpVariable ? int(tok->value.index) - 1 : int(tok->value.index);
      if (std::find(equations->begin(), equations->end(), node) == equations->end()) equations->push_back(node);
    }
  std::sort(equations->begin(), equations->end());
  auto value = std::make_unique<FunctionValue>(&c, c.parts[size_t(partIndex)].scope, body, *equations);
  if (int code = value->Value().Compile()) return ReportValueError(c, partIndex, code, text);
  *out = std::move(value);
  return 0;
}

}  // namespace kv
