#include "netlist/device_expressions.h"

#include <algorithm>
#include <map>
#include <vector>

#include "devices/dependent_source.h"
#include "devices/device_quantities.h"
#include "devices/function_source.h"
#include "devices/independent_source.h"
#include "devices/inductor.h"
#include "devices/laplace_source.h"
#include "devices/poly_source.h"
#include "devices/table_source.h"
#include "devices/sample_hold.h"
#include "engine/device_expression.h"
#include "engine/ac_solution.h"
#include "engine/engine_modes.h"
#include "engine/engine_state.h"
#include "engine/run_variables.h"
#include "engine/sim_options.h"
#include "expr/compiled_expression.h"
#include "expr/derivative.h"
#include "expr/expression_context.h"
#include "expr/predefined_names.h"
#include "netlist/build_driver.h"
#include "netlist/build_state.h"
#include "netlist/component_expansion.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_text.h"
#include "netlist/part_quantities.h"
#include "netlist/symbol_table.h"

namespace kv {

namespace {

// The quantities of parts (I(part), VBE(Q1), IC(Q1) ...) resolve once every
// part was built and the equations of the solver are numbered. Until then
// such an operand reads this equation, which holds no value (the expression
// still counts as one that reads the circuit), and every device expression
// compiled before the numbering compiles again on its next use.
constexpr int kUnnumberedEquation = 1 << 28;
int gEquationGeneration = 0;

// The currents of devices that device expressions read as stored values
// (IC(Q1), I(D1)), each with the complex value the AC analysis stores for it.
std::map<const double*, const double*>& StoredAcCurrents() {
  static std::map<const double*, const double*> currents;
  return currents;
}

// What a device expression may read of the built circuit: its node voltages
// (in the engine's solution vector) by node name, the quantities of its
// parts, and the run variables.
class BuildExpressionContext : public ExpressionContext {
 public:
  NetlistCircuit* circuit = nullptr;
  int scope = 1;  // scope of the part whose expression is compiled
  int AnalysisIndex() override {
    return circuit && circuit->currentAnalysis >= 0 ? circuit->currentAnalysis : 0;
  }
  double* RunVariableAddress(RunVar v) override {
    if (double* storage = RunVariableStorage(v)) return storage;
    return ExpressionContext::RunVariableAddress(v);
  }
  // A formula evaluated in the AC analysis (a function source's FREQ
  // formula) reads the complex solution of the frequency being solved.
  bool RealSolution() override { return !acEvaluation; }
  void ComplexNodeValue(int node, double* re, double* im) override {
    const size_t k = 2 * size_t(node);
    const bool inside = node > 0 && node != kUnnumberedEquation && k + 1 < gAc.AcSolution.size();
    *re = inside ? gAc.AcSolution[k] : 0.0;
    *im = inside ? gAc.AcSolution[k + 1] : 0.0;
  }
  bool acEvaluation = false;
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
    if (node >= 0 && node != kUnnumberedEquation && size_t(node) < gEngine.Solution.size())
      return &gEngine.Solution[size_t(node)];
    zero = 0.0;
    return &zero;
  }
  // V(R5), VBE(Q1), I(R5), IC(Q1) ... as the run's curves read them. Until
  // the equations are numbered (the parts built after this one, the branch
  // unknowns) the quantity reads an equation that holds no value; the
  // expression compiles again once they are (see Evaluate below).
  int ResolvePartQuantity(const PredefinedName& row, const char* name, int, PartQuantity& out) override {
    constexpr int kMsgNoSuchPart = 10412, kMsgWrongPart = 10416;
    if (!circuit || !name) return kMsgNoSuchPart;
    const SpicePart* p = circuit->FindPartByName(AsciiUpperString(name), scope);
    if (!p) return kMsgNoSuchPart;
    if (!GetBuildState().equationsNumbered)
      return PartClasses(*p) & row.componentClasses ? Unnumbered(out) : kMsgWrongPart;
    const int e = ResolveBuiltPartQuantity(*circuit, *p, row, kDeviceExpressionMark, false, out);
    PartQuantity ac;
    if (!e && out.kind == PartQuantity::kAddress && !ResolveBuiltPartQuantity(*circuit, *p, row, 0, true, ac))
      NoteStoredCurrent(out, ac);
    return e;
  }
  int ResolveDeviceBetweenNodes(const PredefinedName& row, int a, int b, int, PartQuantity& out) override {
    if (!GetBuildState().equationsNumbered) return Unnumbered(out);
    const int e = ResolveBuiltDeviceBetweenNodes(row, a, b, kDeviceExpressionMark, false, out);
    PartQuantity ac;
    if (!e && out.kind == PartQuantity::kAddress && !ResolveBuiltDeviceBetweenNodes(row, a, b, 0, true, ac))
      NoteStoredCurrent(out, ac);
    return e;
  }
  void MarkPowerTotals(int) override { MarkBuiltPowerTotals(kDeviceExpressionMark); }
  // RND reads 1 while an operating point is solved.
  bool OperatingPointPhase() override {
    const EngineState& E = gEngine;
    return E.OpPhaseActive || E.RunPhase == RunPhase::OperatingPoint || E.RunPhase == RunPhase::AcOperatingPoint;
  }
  bool FixedRandom(int* value) override {
    if (!gFunctionSourceRandom.active) return false;
    *value = gFunctionSourceRandom.value;
    return true;
  }
  double zero = 0.0;

 private:
  static void NoteStoredCurrent(const PartQuantity& dc, const PartQuantity& ac) {
    if (ac.kind == PartQuantity::kComplexAddress) StoredAcCurrents()[dc.address] = ac.address;
  }
  static int Unnumbered(PartQuantity& out) {
    out.kind = PartQuantity::kNodeDifference;
    out.nodeA = kUnnumberedEquation;
    out.nodeB = -1;
    return 0;
  }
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
    ++compiles_;
    generation_ = gEquationGeneration;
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
  bool Stale() const {
    return !compiled_ || base_ != gEngine.Solution.data() || size_ != gEngine.Solution.size() ||
           generation_ != gEquationGeneration;
  }
  int Evaluate(double& value) override {
    double im = 0.0;
    return EvaluateComplex(&value, &im, false);
  }
  // The value (complex when `ac`: node operands then read the AC solution),
  // evaluated in the context it was compiled in: RND, the operating-point
  // phase and the AC solution are the build context's answers.
  int EvaluateComplex(double* re, double* im, bool ac) {
    if (Stale())
      if (int e = Compile()) return e;
    ContextScope scope(circuit_, scope_);
    Context().acEvaluation = ac;
    double result[2] = {0.0, 0.0};
    const int e = compiled_->Evaluate(result);
    Context().acEvaluation = false;
    if (e) return e;
    *re = result[0];
    *im = result[1];
    return 0;
  }
  const CompiledExpression* Compiled() const { return compiled_.get(); }
  const std::string& Text() const { return text_; }
  NetlistCircuit* Circuit() const { return circuit_; }
  int Scope() const { return scope_; }
  // Counts the compilations: what was derived from an earlier one is stale.
  int Compiles() const { return compiles_; }
  int UpdateState(int step) override {
    // The addresses must be current here as in Evaluate: a fresh compile
    // also starts with fresh histories.
    if (Stale())
      if (int e = Compile()) return e;
    ContextScope scope(circuit_, scope_);
    return compiled_->UpdateState(step);
  }

 private:
  NetlistCircuit* circuit_;
  int scope_;
  std::string text_;
  std::unique_ptr<CompiledExpression> compiled_;
  const double* base_ = nullptr;
  size_t size_ = 0;
  int generation_ = -1;
  int compiles_ = 0;
};

// The solution entries an expression reads: the node voltages past ground
// and the branch currents of I(part), ascending.
std::vector<int> ReadEquations(const CompiledExpression& compiled) {
  constexpr int kOpVariable = 4, kOpAcNodeVoltage = 134;
  std::vector<int> equations;
  for (const ExpressionToken* tok = compiled.First(); tok; tok = NextItem(tok))
    if ((tok->opCode == kOpVariable && tok->value.index > 1) || (tok->opCode == kOpAcNodeVoltage && tok->value.index > 0)) {
      const int node = tok->opCode == kOpVariable ? int(tok->value.index) - 1 : int(tok->value.index);
      if (std::find(equations.begin(), equations.end(), node) == equations.end()) equations.push_back(node);
    }
  std::sort(equations.begin(), equations.end());
  return equations;
}

bool ReadsRandom(const CompiledExpression& compiled) {
  constexpr int kOpRandom = 79;
  for (const ExpressionToken* tok = compiled.First(); tok; tok = NextItem(tok))
    if (tok->opCode == kOpRandom) return true;
  return false;
}


// A function source's value with its symbolic derivatives by the node
// voltages it reads, made again whenever the value is compiled again (the
// derivatives read the same solution entries).
class FunctionValue : public FunctionExpression {
 public:
  FunctionValue(NetlistCircuit* c, int scope, std::string text) : value_(c, scope, std::move(text)) {}
  // Compiles the value: 0 with the solution entries it reads, or the
  // compile fault.
  int Prepare(std::vector<int>* equations) {
    if (int code = value_.Compile()) return code;
    equations_ = *equations = ReadEquations(*value_.Compiled());
    return 0;
  }
  bool UsesRandom() const { return value_.Compiled() && ReadsRandom(*value_.Compiled()); }
  const std::string& Text() const { return value_.Text(); }
  int Evaluate(double* value) override { return value_.Evaluate(*value); }
  int EvaluateAc(double* re, double* im) override { return value_.EvaluateComplex(re, im, true); }
  int UpdateState(int step) override { return value_.UpdateState(step); }
  int StoredCurrentSlopes(std::vector<StoredCurrentSlope>* slopes) override {
    if (storedCompile_ != value_.Compiles()) {
      storedCompile_ = value_.Compiles();
      stored_.clear();
      const auto& currents = StoredAcCurrents();
      for (const ExpressionToken* tok = value_.Compiled() ? value_.Compiled()->First() : nullptr; tok;
           tok = NextItem(tok)) {
        const auto found = tok->opCode == kOpVariable ? currents.find(tok->value.address) : currents.end();
        if (found == currents.end() ||
            std::any_of(stored_.begin(), stored_.end(), [&](const Stored& q) { return q.current == found->first; }))
          continue;
        auto derivative = std::make_unique<CompiledExpression>();
        if (DifferentiateTokens(*value_.Compiled(), *derivative, found->first, 0)) continue;
        stored_.push_back({found->first, found->second, std::move(derivative)});
      }
    }
    slopes->resize(stored_.size());
    ContextScope scope(value_.Circuit(), value_.Scope());
    for (size_t i = 0; i < stored_.size(); ++i) {
      double result[2] = {0.0, 0.0};
      if (int e = stored_[i].derivative->Evaluate(result)) return e;
      (*slopes)[i] = {stored_[i].acCurrent, result[0]};
    }
    return 0;
  }
  int Derivative(size_t i, double* d) override {
    if (derivativesCompile_ != value_.Compiles() || derivatives_.size() != equations_.size()) {
      derivatives_.clear();
      for (int equation : equations_) {
        auto derivative = std::make_unique<CompiledExpression>();
        const bool ok = value_.Compiled() && size_t(equation) < gEngine.Solution.size() &&
                        DifferentiateTokens(*value_.Compiled(), *derivative, &gEngine.Solution[size_t(equation)], 0) == 0;
        derivatives_.push_back(ok ? std::move(derivative) : nullptr);
      }
      derivativesCompile_ = value_.Compiles();
    }
    if (i >= derivatives_.size() || !derivatives_[i]) return -1;
    ContextScope scope(value_.Circuit(), value_.Scope());
    double result[2] = {0.0, 0.0};
    if (int e = derivatives_[i]->Evaluate(result)) return e;
    *d = result[0];
    return 0;
  }

 private:
  static constexpr int kOpVariable = 4;
  // A current a device stores that the value reads, with the value's
  // derivative by it.
  struct Stored {
    const double* current;
    const double* acCurrent;
    std::unique_ptr<CompiledExpression> derivative;
  };
  DeviceValueExpression value_;
  std::vector<int> equations_;
  std::vector<std::unique_ptr<CompiledExpression>> derivatives_;
  int derivativesCompile_ = -1;
  std::vector<Stored> stored_;
  int storedCompile_ = -1;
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
  if (int code = CheckValueBraces(text)) return ReportValueError(c, partIndex, code, text);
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
  auto value = std::make_unique<FunctionValue>(&c, c.parts[size_t(partIndex)].scope, body);
  if (int code = value->Prepare(equations)) return ReportValueError(c, partIndex, code, text);
  *out = std::move(value);
  return 0;
}

int PrepareFunctionSources(NetlistCircuit& c) {
  GetBuildState().equationsNumbered = true;
  StoredAcCurrents().clear();
  ++gEquationGeneration;
  for (auto* r = DeviceListTable[FunctionSourceList].head; r; r = r->next) {
    auto* s = static_cast<FunctionSourceRecord*>(r);
    const auto* part = static_cast<const SpicePart*>(s->part);
    const int partIndex = part ? int(part - c.parts.data()) : 0;
    std::vector<int> equations;
    for (FunctionExpression* formula : {s->acValue.get(), s->noise.get()})
      if (auto* f = dynamic_cast<FunctionValue*>(formula)) {
        if (int code = f->Prepare(&equations)) return ReportValueError(c, partIndex, code, f->Text());
        if (formula == s->acValue.get()) s->acDependencies = equations;
      }
    auto* value = dynamic_cast<FunctionValue*>(s->value.get());
    if (!value) continue;
    if (int code = value->Prepare(&equations)) return ReportValueError(c, partIndex, code, value->Text());
    s->dependencies.clear();
    for (int equation : equations) s->dependencies.push_back({equation});
    s->usesRandom = value->UsesRandom();
  }
  return 0;
}

}  // namespace kv
