// Shared helpers of the expression tests: compile and evaluate a text, catch
// the messages the compiler reports, and a small circuit-side fake.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/pending_error.h"
#include "expr/compiled_expression.h"
#include "expr/expression_context.h"
#include "expr/expression_state.h"
#include "platform/message_sink.h"

namespace kv::test {

// Every message the compiler reports during a test, as text.
struct MessageCatcher {
  // The three vectors grow together, so one index describes one message in all of them.
  std::vector<std::string> texts;
  std::vector<std::string> captions;  // "KV7 Error" when the message has its severity
  std::vector<int> styles;            // 16: the error icon
  // The sink keeps the address of this object, so it must not move while installed. The destructor
  // removes the collector instead of putting an earlier one back, so catchers cannot be nested.
  MessageCatcher() { platform::SetMessageCollector(&Collect, this); }
  ~MessageCatcher() { platform::SetMessageCollector(nullptr, nullptr); }
  // Static because the sink takes a plain function and an opaque pointer, which is turned back
  // into the catcher here. A null text or caption becomes an empty string, as std::string cannot
  // be built from null.
  static int Collect(const platform::MessageOutput& m, void* self) {
    auto* catcher = static_cast<MessageCatcher*>(self);
    catcher->texts.push_back(m.text ? m.text : "");
    catcher->captions.push_back(m.caption ? m.caption : "");
    catcher->styles.push_back(m.style);
    return 0;
  }
  // Gives an empty string when nothing was reported, so it can be streamed into an assertion in
  // either case.
  std::string Last() const { return texts.empty() ? std::string() : texts.back(); }
};

// Zero in compile and eval means success. After a failed compile the other fields keep their
// zeros, so a test has to look at compile before it trusts the value.
struct Result {
  int compile = 0;
  int eval = 0;
  double re = 0;
  double im = 0;
};

// Compiles (value context unless told otherwise) and evaluates.
inline Result CompileAndEvaluate(const char* text, uint32_t usable = 8, uint32_t flags = 0x800,
                                 InputNameTable* inputs = nullptr) {
  Result r;
  // The extra character takes the terminating zero along: "A**3" becomes five characters. The copy
  // is declared before the expression and the compiler, and so outlives both.
  std::vector<char> copy(text, text + std::strlen(text) + 1);
  CompiledExpression expr;
  ExpressionCompiler c;
  c.Init(copy.data(), &expr, usable, flags);
  c.SetInputNames(inputs);
  r.compile = c.Compile();
  // An expression that did not compile is not evaluated.
  if (r.compile) return r;
  double v[2] = {0, 0};
  r.eval = expr.Evaluate(v, nullptr);
  r.re = v[0];
  r.im = v[1];
  return r;
}

// Postfix token texts joined by blanks, hidden tokens in brackets.
inline std::string TokenTexts(const CompiledExpression& e) {
  std::string s;
  for (const ExpressionToken* t = e.First(); t; t = NextItem(t)) {
    // The blank depends on the text so far, not on the position: a first token with empty text
    // gets no blank after it.
    if (!s.empty()) s += ' ';
    std::string text = t->text.text ? t->text.text : "";
    s += t->hidden ? "[" + text + "]" : text;
  }
  return s;
}

inline std::string PendingText() {
  char buffer[1400];
  int code = 15060;
  GetErrorText(buffer, sizeof buffer, &code);
  return buffer;
}

// A circuit with a few named nodes and parts, in a transient, AC or DC run.
class FakeCircuit : public ExpressionContext {
 public:
  // The tests set this directly: 0 for a transient run, 1 for AC.
  int analysis = 0;
  std::map<std::string, int> nodes;  // name -> number
  // Indexed by node number. Expressions get pointers into this array, so a test can change a
  // voltage after compiling, and the circuit has to outlive the expression.
  double voltages[16] = {};
  struct Part {
    uint32_t classes;
    int nodeA, nodeB;
    double value;  // resistance, charge ...
  };
  std::map<std::string, Part> parts;

  FakeCircuit() {
    nodes = {{"0", 0}, {"1", 1}, {"2", 2}, {"OUT", 3}, {"A", 4}, {"B", 5}, {"C", 6}};
    parts["R1"] = {kClsResistor | kClsTwoTerminal, 1, 2, 1000};
    // R2 and R3 lie between the same nodes, which makes a lookup by the pair A, B ambiguous; R1 is
    // the sole resistor between 1 and 2.
    parts["R2"] = {kClsResistor | kClsTwoTerminal, 4, 5, 100};
    parts["R3"] = {kClsResistor | kClsTwoTerminal, 4, 5, 200};
    parts["Q1"] = {kClsBipolar, 1, 2, 0};  // base 1, emitter 2 (collector at OUT)
    parts["C1"] = {kClsCapacitor | kClsTwoTerminal, 2, 0, 1e-6};
    runValues[int(RunVar::Analysis)] = 0;
  }
  int AnalysisIndex() override { return analysis; }
  bool HasNodeVoltages() override { return true; }
  int FindNodeNumber(const char* name, int, bool) override {
    auto it = nodes.find(name);
    return it == nodes.end() ? -1 : it->second;
  }
  int NodeCount(bool) override { return 6; }
  double* NodeVoltageAddress(int node) override { return node >= 0 && node < 16 ? &voltages[node] : nullptr; }
  // An unknown name gives 10412 and a part of the wrong class 10416; out is untouched in both
  // cases. Otherwise the operation code picks the form of the answer: a node pair, a resistor
  // current, or the address of the part's value.
  int ResolvePartQuantity(const PredefinedName& row, const char* name, int, PartQuantity& out) override {
    auto it = parts.find(name);
    if (it == parts.end()) return 10412;
    Part& p = it->second;
    if (!(p.classes & row.componentClasses)) return 10416;
    if (row.opCode == 11) {
      out.kind = PartQuantity::kNodeDifference;
      out.nodeA = p.nodeA;
      out.nodeB = p.nodeB;
      // The bipolar names replace the part's own nodes: VBE is taken between 1 and 2, while VB
      // names node 1 alone and marks the second as -1.
      if (std::string(row.name) == "VBE") out.nodeA = 1, out.nodeB = 2;
      if (std::string(row.name) == "VB") out.nodeA = 1, out.nodeB = -1;
      return 0;
    }
    // A resistor current carries both nodes and the address of the resistance, which is what Ohm's
    // law needs.
    if (row.opCode == 12 && (p.classes & kClsResistor)) {
      out.kind = PartQuantity::kResistorCurrent;
      out.nodeA = p.nodeA;
      out.nodeB = p.nodeB;
      out.address = &p.value;
      return 0;
    }
    out.kind = PartQuantity::kAddress;
    out.address = &p.value;
    return 0;
  }
  // Finds the one part of a fitting class between two nodes, in either direction; none gives 10413
  // and several give 10414. The rest is left to ResolvePartQuantity under the name found.
  int ResolveDeviceBetweenNodes(const PredefinedName& row, int a, int b, int mark, PartQuantity& out) override {
    int found = 0;
    std::string name;
    for (auto& [n, p] : parts)
      if ((p.classes & row.componentClasses) &&
          ((p.nodeA == a && p.nodeB == b) || (p.nodeA == b && p.nodeB == a)))
        ++found, name = n;
    if (found == 0) return 10413;
    if (found > 1) return 10414;
    int code = ResolvePartQuantity(row, name.c_str(), mark, out);
    // The part was found the other way round, so its quantity changes sign: R1 runs from 1 to 2,
    // and asking for 2, 1 sets the mark. The mark is not cleared here, so out must arrive with it
    // false.
    if (parts[name].nodeA == b) out.negative = true;
    return code;
  }
  double* ModelParameter(const char* part, const char* param, bool* reciprocal) override {
    if (std::string(part) == "Q1" && std::string(param) == "BF") {
      *reciprocal = false;
      return &bf;
    }
    // RB is handed out as its stored reciprocal with the mark set; the reader has to invert it, 1
    // / 0.02 = 50. BF is handed out as it is.
    if (std::string(part) == "Q1" && std::string(param) == "RB") {
      *reciprocal = true;
      return &gb;
    }
    return nullptr;
  }
  double bf = 100;
  double gb = 0.02;  // stored as the reciprocal of RB = 50
  int dataPoint = 0;
  int DataPointIndex() override { return dataPoint; }
  // A test sets these before each AC point, since the fake keeps no history of its own.
  double previousF = 0, previousF2 = 0;
  void PreviousFrequencies(double* f1, double* f2) override {
    *f1 = previousF;
    *f2 = previousF2;
  }
  bool real = true;
  bool RealSolution() override { return real; }
  // The node must lie in 0 to 15, as it indexes both arrays directly.
  void ComplexNodeValue(int node, double* re, double* im) override {
    *re = voltages[node];
    *im = imaginary[node];
  }
  double imaginary[16] = {};
};

// Installs a context for one test and restores the neutral one afterwards.
struct ContextScope {
  // Declare the context before the scope: locals are destroyed in reverse order, so the context is
  // then uninstalled while it still exists.
  explicit ContextScope(ExpressionContext* c) { SetExpressionContext(c); }
  ~ContextScope() { SetExpressionContext(nullptr); }
};

}  // namespace kv::test
