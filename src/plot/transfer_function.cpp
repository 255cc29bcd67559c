/*
 * Estimates a circuit's transfer function and its input and output impedance from differences
 * between pairs of operating points, one nominal and one with a source raised.
 * CalculateTransferFunction drives a TransferRuns object: two Measure calls give the output and
 * the input source's response, then up to two MeasureOutput calls give the output impedance. Each
 * call builds its circuit through a new PerturbationContext, and the nominal output of the first
 * pair feeds the second. Results that are not return codes stay in TransferRuns' public fields,
 * which the caller reads after each call.
 */
#include "plot/transfer_function.h"

#include <cctype>

#include "core/c_locale.h"
#include "core/pending_error.h"
#include "netlist/build_driver.h"
#include "plot/perturbation.h"

namespace kv {

namespace {

// The divisor or dividend of every quotient here, so it must equal the amount PerturbSource raises
// a source by.
constexpr double kStep = 1e-6;
constexpr int kMsgReported = 15055;
constexpr const char* kTestSourceName = "BATBAT";

// An output the output impedance can be measured at: V(a), V(a,b) or
// I(source).
struct OutputTarget {
  // At most one is set; neither means the text is no measurable output.
  bool voltage = false, current = false;
  std::string a, b;  // the nodes, or the source in a
};

OutputTarget ParseOutput(const std::string& text) {
  std::string s;
  for (char ch : text)
    if (!std::isspace(static_cast<unsigned char>(ch))) s += ch;
  OutputTarget t;
  // The shortest form accepted is four characters, as in V(a).
  if (s.size() < 4 || s[1] != '(' || s.back() != ')') return t;
  const char kind = char(std::toupper(static_cast<unsigned char>(s[0])));
  const std::string inside = s.substr(2, s.size() - 3);
  // Refuses compound expressions: V(a)-V(b) leaves "a)-V(b" inside.
  if (inside.empty() || inside.find_first_of("()") != std::string::npos) return t;
  const size_t comma = inside.find(',');
  if (kind == 'I' && comma == std::string::npos) {
    t.current = true;
    t.a = inside;
  } else if (kind == 'V') {
    t.a = inside.substr(0, comma);
    if (comma != std::string::npos) t.b = inside.substr(comma + 1);
    // V(a,) fails for its empty second node and V(a,b,c) for the comma left in b.
    t.voltage = !t.a.empty() && (comma == std::string::npos || (!t.b.empty() && t.b.find(',') == std::string::npos));
  }
  return t;
}

std::string Number(double x) {
  char b[40];
  FormatC(b, sizeof b, "%g", x);
  return b;
}

std::string CodeText(int code) {
  if (code == kMsgReported) return "Error";
  char b[301];
  GetErrorText(b, sizeof b, &code);
  return b;
}

// 1e-6 over a difference, "inf" when there is none.
std::string Ratio(double d) { return d == 0.0 ? "inf" : Number(kStep / d); }

class TransferRuns {
 public:
  TransferRuns(CCTDraw* doc, const std::string& output, const std::string& input)
      : doc_(doc), output_(output), input_(input) {}

  // The output and what the input source measures (its current, or for a
  // current source its voltage), nominal or with the source raised.
  int Measure(double* out, double* in, bool perturb) {
    *out = *in = 0.0;
    PerturbationContext context(doc_, kAnalysisValueTransferFunction);
    // A failed entry is not counted in runs.
    if (!context.Enter(0)) return kMsgReported;
    ++runs;
    sourceKind = FindSourceKind(*context.Circuit(), input_);
    int evaluated = 0;
    const int code = context.Run(
        [&] {
          // Clearing sourceKind makes the caller report the source as not found.
          if (perturb && sourceKind && !PerturbSource(*context.Circuit(), input_, sourceKind)) sourceKind = 0;
          return 0;
        },
        [&] {
          // The input is read only when the output evaluated without error, so the first error is
          // the one returned.
          evaluated = context.EvaluateExpression(output_, out);
          if (!evaluated && sourceKind)
            evaluated = context.EvaluateExpression((IsCurrentSourceKind(sourceKind) ? "V(" : "I(") + input_ + ")", in);
        });
    // A failure of the run outranks one of the expressions.
    return code ? code : evaluated;
  }

  // The output runs: a test source at a voltage output (its current
  // measured), or the output's voltage source raised (the output measured).
  int MeasureOutput(double* out, bool perturb, double nominal) {
    *out = 0.0;
    const OutputTarget target = ParseOutput(output_);
    measurable = false;
    int currentKind = 0;
    // These settings are shared with the circuit build, so they are set before Enter and undone
    // right after it.
    BuildAdditions& additions = GetBuildAdditions();
    additions.quietVoltageLoop = true;
    additions.voltageLoopFound = false;
    additions.addParts = [&](NetlistCircuit& c) {
      if (target.current) {
        currentKind = FindSourceKind(c, target.a);
        // A current output counts only when its source is a voltage source, which can be raised in
        // place.
        measurable = currentKind && !IsCurrentSourceKind(currentKind);
      } else if (target.voltage) {
        // A single-node output is measured against node 0, the ground.
        const int nodes[2] = {FindBuiltNode(c, target.a), target.b.empty() ? 0 : FindBuiltNode(c, target.b)};
        if (nodes[0] < 0 || nodes[1] < 0) return 0;
        // Needs Exact's 17 digits: with %g a nominal 5 plus 1e-6 would be written as 5 and the
        // step lost.
        measurable = AddBuildPart(c, "VSpice", kTestSourceName, Exact(nominal + (perturb ? kStep : 0.0)), nodes, 2);
      }
      return 0;
    };
    PerturbationContext context(doc_, kAnalysisValueTransferFunction);
    const bool entered = context.Enter(0);
    // The hook refers to locals of this call, so it must not outlive it.
    additions.addParts = nullptr;
    additions.quietVoltageLoop = false;
    // Only ever set, so a loop met in either output run is remembered.
    if (additions.voltageLoopFound) loopFound = true;
    additions.voltageLoopFound = false;
    // Not an error: the caller shows "N/A", or "0" if a loop was found.
    if (!entered || !measurable) {
      measurable = false;
      return 0;
    }
    ++runs;
    int evaluated = 0;
    const int code = context.Run(
        [&] {
          if (perturb && target.current) PerturbSource(*context.Circuit(), target.a, currentKind);
          return 0;
        },
        [&] {
          evaluated = context.EvaluateExpression(
              target.voltage ? std::string("I(") + kTestSourceName + ")" : output_, out);
        });
    return code ? code : evaluated;
  }

  int sourceKind = 0, runs = 0;
  bool measurable = false, loopFound = false;

 private:
  static std::string Exact(double x) {
    char b[40];
    FormatC(b, sizeof b, "%.17g", x);
    return b;
  }
  CCTDraw* doc_;
  std::string output_, input_;
};

}  // namespace

TransferFunctionResult CalculateTransferFunction(CCTDraw* doc, const std::string& output,
                                                 const std::string& inputSource) {
  TransferFunctionResult r;
  const std::string out = output.substr(0, 100), input = inputSource.substr(0, 50);
  TransferRuns runs(doc, out, input);
  double out0 = 0, in0 = 0, out1 = 0, in1 = 0;
  int code = runs.Measure(&out0, &in0, false);
  if (!code) code = runs.Measure(&out1, &in1, true);
  r.error = code;
  // Zero when the name matched no source or the source could not be raised.
  r.sourceFound = runs.sourceKind != 0;
  if (!r.sourceFound) {
    r.transfer = code ? CodeText(code) : "Bad source.";
    r.runs = runs.runs;
    return r;
  }
  if (code) {
    r.transfer = CodeText(code);
    r.runs = runs.runs;
    return r;
  }
  r.transfer = Number((out1 - out0) / kStep);
  // A source's current reads negative when it delivers power, hence nominal minus raised: 1 kOhm
  // across a voltage source gives a difference of 1e-9 and so 1000. For a current source the
  // voltage change is divided by the step instead.
  r.inputImpedance = IsCurrentSourceKind(runs.sourceKind) ? Number((in0 - in1) / kStep) : Ratio(in0 - in1);

  double r0 = 0, r1 = 0;
  // Holding the output at its own nominal voltage leaves the operating point undisturbed.
  code = runs.MeasureOutput(&r0, false, out0);
  if (!code && runs.measurable) code = runs.MeasureOutput(&r1, true, out0);
  std::string text;
  // The loop is tested first, so it gives "0" even when a run also returned an error.
  if (runs.loopFound) text = "0";
  else if (code) text = CodeText(code);
  else text = Ratio(r0 - r1);
  r.outputMeasurable = runs.measurable;
  r.loopFound = runs.loopFound;
  r.outputImpedance = runs.measurable || runs.loopFound ? text : "N/A";
  if (code && !runs.loopFound) r.error = code;
  r.runs = runs.runs;
  return r;
}

std::string TransferFunctionText(const std::string& output, const std::string& inputSource,
                                 const TransferFunctionResult& r) {
  // The dialog finds its earlier text on the schematic by this opening, so the two must stay
  // alike.
  std::string text = "Output Expression =" + output + "\r\nInput Source Name =" + inputSource;
  // The transfer field can hold an error text, which must not be written as a result.
  if (!r.error && r.sourceFound && !r.transfer.empty()) text += "\r\nTransfer Function =" + r.transfer;
  if (!r.inputImpedance.empty()) text += "\r\nInput Impedance =" + r.inputImpedance;
  if (!r.outputImpedance.empty() && r.outputImpedance != "N/A") text += "\r\nOutput Impedance =" + r.outputImpedance;
  return text;
}

}  // namespace kv
