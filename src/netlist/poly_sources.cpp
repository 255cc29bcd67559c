/*
 * Builds controlled sources whose output is a polynomial of node voltages or of currents through
 * other sources. ParsePolyValue turns the value text into a dimension, inputs and coefficients;
 * BuildPolySource then makes linear sources or, when products or powers are present, one
 * polynomial device. Current inputs are only names at that point and wait in the currentControls
 * list of the build state. ResolvePolyControlSources binds them once the named sources have their
 * devices, adding sensing nodes where needed. FreePolyControlNames comes last, because the
 * resolver does not empty the list itself.
 */
#include "netlist/poly_sources.h"

#include <algorithm>
#include <cctype>

#include "devices/dependent_source.h"
#include "devices/independent_source.h"
#include "devices/poly_source.h"
#include "netlist/build_state.h"
#include "netlist/device_builders.h"
#include "netlist/component_expansion.h"
#include "netlist/netlist_circuit.h"

namespace kv {

namespace {

// Blanks, commas and parentheses count alike, so POLY(2) (1,0) (2,0) reads the same as POLY(2) 1 0
// 2 0.
bool IsSeparator(char ch) { return ch == ' ' || ch == ',' || ch == '(' || ch == ')'; }

// Refers to the text without copying it, so the string must outlive the cursor.
struct Cursor {
  const std::string& text;
  size_t pos = 0;
  void SkipSeparators() {
    while (pos < text.size() && IsSeparator(text[pos])) ++pos;
  }
  bool AtEnd() const { return pos >= text.size(); }
  // An empty result means that the text has ended, which ParsePolyValue reports as a missing
  // input.
  std::string Name() {
    SkipSeparators();
    const size_t start = pos;
    while (pos < text.size() && !IsSeparator(text[pos])) ++pos;
    return text.substr(start, pos - start);
  }
};

// A plain number: optional '+', optional '-', digits and '.', optionally an
// exponent, then letters only (a scale suffix).
bool IsPlainCoefficient(const std::string& t) {
  // Checks the shape only; EvaluatePartValue does the reading. +-5 and 1E-3K pass, V1 fails for
  // want of a leading digit and 1U2 for the digit after its suffix.
  size_t i = 0;
  if (i < t.size() && t[i] == '+') ++i;
  if (i < t.size() && t[i] == '-') ++i;
  const size_t digits = i;
  while (i < t.size() && (std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.')) ++i;
  if (i == digits) return false;
  // E starts an exponent only with a digit or sign behind it; in 2E it falls through to the
  // letters and passes as a suffix.
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e') && i + 1 < t.size() &&
      (std::isdigit(static_cast<unsigned char>(t[i + 1])) || t[i + 1] == '+' || t[i + 1] == '-')) {
    ++i;
    if (t[i] == '+' || t[i] == '-') ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
  }
  for (; i < t.size(); ++i)
    if (!std::isalpha(static_cast<unsigned char>(t[i]))) return false;
  return true;
}

// One coefficient token: a braced group whole, else up to a separator.
std::string CoefficientToken(Cursor& cur) {
  cur.SkipSeparators();
  const size_t start = cur.pos;
  if (cur.pos < cur.text.size() && cur.text[cur.pos] == '{') {
    // Separators inside braces belong to the expression, so {A*(B+1)} must not be cut at its
    // parentheses. An unclosed group runs to the end of the text.
    int depth = 0;
    for (; cur.pos < cur.text.size(); ++cur.pos) {
      if (cur.text[cur.pos] == '{') ++depth;
      if (cur.text[cur.pos] == '}' && --depth == 0) {
        ++cur.pos;
        break;
      }
    }
  } else {
    while (cur.pos < cur.text.size() && !IsSeparator(cur.text[cur.pos])) ++cur.pos;
  }
  return cur.text.substr(start, cur.pos - start);
}

// d->part points into c.parts, so it holds only while that storage does not move. For a current
// input both control nodes come in as 0 and are set later by ResolvePolyControlSources.
int NewDependent(NetlistCircuit& c, int partIndex, int kind, int outPos, int outNeg, int ctrlPos,
                 int ctrlNeg, double gain, DependentSourceRecord** out) {
  auto* d = static_cast<DependentSourceRecord*>(NewLinearDependentSource(
      ScopedPartName(c, c.parts[size_t(partIndex)]), kind, outPos, outNeg, ctrlPos, ctrlNeg, gain));
  d->part = &c.parts[size_t(partIndex)];
  if (out) *out = d;
  return 0;
}

// The _const suffix keeps the name apart from the part's own. The record is handed to the device
// list as a raw pointer.
void NewConstantSource(NetlistCircuit& c, int partIndex, bool voltage, int plus, int minus, double value) {
  auto* s = new SpiceSourceRecord;
  s->partName = ScopedPartName(c, c.parts[size_t(partIndex)]) + "_const";
  s->part = &c.parts[size_t(partIndex)];
  s->componentKind = voltage ? kKindVSpice : 11;
  s->plusNode = plus;
  s->minusNode = minus;
  s->dcValue = s->value = value;
  DeviceListTable[SpiceSourceList].Add(s);
}

}  // namespace

// Resets out and returns 0 or the result of the first reported fault. Coefficients are 1-based:
// entry 1 is the constant, 2 to n+1 are the linear terms, later ones products and powers. POLY(2)
// 1 0 2 0 0 3 4 gives the node pairs (1,0) and (2,0), constant 0, gains 3 and 4, and
// coefficientCount 3.
int ParsePolyValue(NetlistCircuit& c, int partIndex, const std::string& textIn, PolySourceSpec& out) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  const std::string& kind = part.kindName;
  out = PolySourceSpec{};
  out.currentControlled = kind == "FIofI" || kind == "HVofI";
  // Runs of blanks squeezed.
  std::string text;
  for (char ch : textIn) {
    if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
    if (ch == ' ' && (text.empty() || text.back() == ' ')) continue;
    // Upper case lets POLY, IC and the leading V be compared directly; names and braced
    // expressions are converted along with them.
    text += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  Cursor cur{text};
  cur.SkipSeparators();
  if (text.compare(cur.pos, 4, "POLY") == 0) {
    cur.pos += 4;
    cur.SkipSeparators();
    const size_t start = cur.pos;
    while (cur.pos < text.size() && std::isdigit(static_cast<unsigned char>(text[cur.pos]))) ++cur.pos;
    const bool ends = cur.pos >= text.size() || IsSeparator(text[cur.pos]);
    // At most three digits reach stoi, so a long digit string gives 0 and fails the range check
    // instead of throwing.
    const int n = cur.pos > start && cur.pos - start < 4 ? std::stoi(text.substr(start, cur.pos - start)) : 0;
    if (!ends || n < 1 || n > 99)
      return ReportPartError(c, partIndex, 10792, FormatBuildMessage(10792));
    out.dimension = n;
  }
  for (int i = 0; i < out.dimension; ++i) {
    if (out.currentControlled) {
      const std::string name = cur.Name();
      if (name.empty() || name[0] != 'V') return ReportPartError(c, partIndex, 10794, FormatBuildMessage(10794));
      out.sources.push_back(name);
      continue;
    }
    int nodes[2] = {-1, -1};
    for (int& node : nodes) {
      const std::string name = cur.Name();
      if (name.empty()) return ReportPartError(c, partIndex, 10793, FormatBuildMessage(10793));
      c.AddNodeName(name, &node, part.scope, -1, false);
      // Both nodes start at -1, so a lookup that fills in nothing shows up here.
      if (node < 0) return ReportPartError(c, partIndex, 10791, FormatBuildMessage(10791, name.c_str()));
    }
    out.nodes.emplace_back(nodes[0], nodes[1]);
  }
  std::vector<double> values;
  for (;;) {
    cur.SkipSeparators();
    // IC ends the list, and the text from there on is reported below as 11903 rather than as a bad
    // coefficient, 10798.
    if (cur.AtEnd() || text.compare(cur.pos, 2, "IC") == 0) break;
    const std::string token = CoefficientToken(cur);
    if (token.empty()) break;
    if (token[0] != '{' && !IsPlainCoefficient(token))
      return ReportPartError(c, partIndex, 10798, FormatBuildMessage(10798));
    // A hundred values are accepted; the next one is refused.
    if (values.size() >= 100) return ReportPartError(c, partIndex, 10795, FormatBuildMessage(10795));
    double v = 0;
    if (int code = EvaluatePartValue(token, &v)) return ReportValueError(c, partIndex, code, token);
    values.push_back(v);
  }
  cur.SkipSeparators();
  if (!cur.AtEnd())
    return ReportPartError(c, partIndex, 11903, FormatBuildMessage(11903, text.substr(cur.pos).c_str()));
  // A lone gain is the linear term: output = gain x input.
  if (values.size() == 1) {
    // POLY(1) 1 0 5 means constant 0 and gain 5, whereas POLY(1) 1 0 3 5 means constant 3 and gain
    // 5. The count becomes 2, as if the constant had been written.
    out.coefficients = {0.0, 0.0, values[0]};
    out.coefficientCount = 2;
  } else {
    // Index 0 is unused and one zero follows the last value. With no values the count is 0 and the
    // source becomes a constant 0.
    out.coefficients.assign(values.size() + 2, 0.0);
    for (size_t i = 0; i < values.size(); ++i) out.coefficients[i + 1] = values[i];
    out.coefficientCount = int(values.size());
  }
  return 0;
}

namespace {

// One polynomial-source device for the whole value.
int BuildPolynomialDevice(NetlistCircuit& c, int partIndex, const PolySourceSpec& spec, bool voltageOutput) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  BuildState& st = GetBuildState();
  auto* s = new PolySourceRecord;
  s->partName = ScopedPartName(c, part);
  if (spec.currentControlled) s->polyKind = voltageOutput ? kPolyVofI : kPolyIofI;
  else s->polyKind = voltageOutput ? kPolyVofV : kPolyIofV;
  s->kind = s->polyKind;
  s->outPos = PartNode(part, 0);
  s->outNeg = PartNode(part, 1);
  s->inputCount = spec.dimension;
  s->coefficientCount = spec.coefficientCount;
  s->coefficients.assign(size_t(spec.coefficientCount) + 2, 0.0);
  for (int i = 1; i <= spec.coefficientCount && size_t(i) < spec.coefficients.size(); ++i)
    s->coefficients[size_t(i)] = spec.coefficients[size_t(i)];
  // Entry 0 stays unused, so input i of the value is terms[i].
  s->terms.assign(size_t(spec.dimension) + 1, PolyTerm{});
  // Maps a node entry of the spec to its number in the build; a negative number or an entry out of
  // range becomes node 0.
  auto number = [&](int entry) {
    return entry >= 0 && entry < int(st.nodeNumber.size()) ? std::max(0, st.nodeNumber[size_t(entry)]) : 0;
  };
  for (int i = 1; i <= spec.dimension; ++i) {
    if (spec.currentControlled) {
      // i starts at 1, and a polyTerm above 0 is how the resolver tells a polynomial device from a
      // linear one.
      st.currentControls.push_back({s, partIndex, spec.sources[size_t(i) - 1], i});
    } else {
      s->terms[size_t(i)].ctrlPos = number(spec.nodes[size_t(i) - 1].first);
      s->terms[size_t(i)].ctrlNeg = number(spec.nodes[size_t(i) - 1].second);
    }
  }
  DeviceListTable[PolySourceList].Add(s);
  return RegisterDevicePart(c, partIndex, s);
}

}  // namespace

// Devices are created only after the whole value has parsed, so a faulty text adds none. A
// coefficient beyond the linear ones forces the polynomial device only if it is not zero.
int BuildPolySource(NetlistCircuit& c, int partIndex, const std::string& text) {
  PolySourceSpec spec;
  if (int r = ParsePolyValue(c, partIndex, text, spec)) return r;
  const SpicePart& part = c.parts[size_t(partIndex)];
  const bool voltageOutput = part.kindName == "EVofV" || part.kindName == "HVofI";
  const int n = spec.dimension;
  // The constant and the n linear terms are built from linear sources;
  // products and powers of the inputs need the polynomial device.
  for (int i = n + 2; i <= spec.coefficientCount; ++i)
    if (spec.coefficients[size_t(i)] != 0.0) return BuildPolynomialDevice(c, partIndex, spec, voltageOutput);
  const double constant = spec.coefficientCount >= 1 ? spec.coefficients[1] : 0.0;
  std::vector<std::pair<int, double>> terms;  // input, coefficient
  for (int i = 0; i < n; ++i) {
    const size_t at = size_t(i) + 2;
    const double v = int(at) <= spec.coefficientCount && at < spec.coefficients.size()
                         ? spec.coefficients[at] : 0.0;
    // Zero terms get no device: for two inputs, the coefficients 0 0 5 leave only the second
    // input, with gain 5.
    if (v != 0.0) terms.emplace_back(i, v);
  }
  const int outPos = PartNode(part, 0), outNeg = PartNode(part, 1);
  const std::string base = ScopedPartName(c, part);
  BuildState& st = GetBuildState();
  // For a current input the device is queued with the source name and without a term number; its
  // control nodes stay 0 until the resolver sets them.
  auto addTerm = [&](int input, double gain, int plus, int minus) {
    DependentSourceRecord* d = nullptr;
    int kind;
    if (spec.currentControlled) kind = voltageOutput ? KindVofI : KindIofI;
    else kind = voltageOutput ? KindVofV : KindIofV;
    int cp = 0, cn = 0;
    if (!spec.currentControlled) {
      const auto& pair = spec.nodes[size_t(input)];
      cp = st.nodeNumber[size_t(pair.first)] < 0 ? 0 : st.nodeNumber[size_t(pair.first)];
      cn = st.nodeNumber[size_t(pair.second)] < 0 ? 0 : st.nodeNumber[size_t(pair.second)];
    }
    NewDependent(c, partIndex, kind, plus, minus, cp, cn, gain, &d);
    if (spec.currentControlled) st.currentControls.push_back({d, partIndex, spec.sources[size_t(input)]});
    return d;
  };
  DeviceRecord* first = nullptr;
  if (voltageOutput) {
    // A series chain: each term drops its share, the constant last.
    if (terms.empty()) {
      NewConstantSource(c, partIndex, true, outPos, outNeg, constant);
    } else {
      // With outputs 1 and 0, gains 3 and 4 and constant 2, the chain runs from 1 to _poly1, on to
      // _poly2 and then to 0, and the voltages add up to 3x + 4y + 2. Without a constant the last
      // term ends at outNeg itself, so no node is left hanging.
      int from = outPos;
      for (size_t t = 0; t < terms.size(); ++t) {
        const bool last = t + 1 == terms.size() && constant == 0.0;
        const int to = last ? outNeg : AddInternalNode(c, base + "_poly" + std::to_string(t + 1));
        DeviceRecord* d = addTerm(terms[t].first, terms[t].second, from, to);
        if (!first) first = d;
        from = to;
      }
      if (constant != 0.0) NewConstantSource(c, partIndex, true, from, outNeg, constant);
    }
  } else {
    // Currents add at shared nodes, so these sources stand in parallel and need no inner nodes.
    for (const auto& [input, gain] : terms) {
      DeviceRecord* d = addTerm(input, gain, outPos, outNeg);
      if (!first) first = d;
    }
    // With no terms a source is made even for the constant 0.
    if (constant != 0.0 || terms.empty()) NewConstantSource(c, partIndex, false, outPos, outNeg, constant);
  }
  // The first term's device is registered for the part. A pure constant has no such device and
  // returns 0 without registering one.
  return first ? RegisterDevicePart(c, partIndex, first) : 0;
}

// Must run after the parts are built, because a controlling source may stand behind its user and
// partDevice must already hold its device. It stops at the first name that fails, with earlier
// controls already bound.
int ResolvePolyControlSources(NetlistCircuit& c) {
  BuildState& st = GetBuildState();
  for (const auto& control : st.currentControls) {
    const SpicePart& part = c.parts[size_t(control.partIndex)];
    const SpicePart* source = c.FindPartByName(control.source, part.scope);
    // The index comes from the address, so the part found must be an element of c.parts;
    // parts.size() stands for not found and fails the range test.
    const size_t index = source ? size_t(source - c.parts.data()) : c.parts.size();
    const bool isSource = source && (source->kindName == "VSpice" || source->kindName == "ISpice");
    if (!isSource || index >= st.partDevice.size() || !st.partDevice[index])
      return ReportPartError(c, control.partIndex, 10799, FormatBuildMessage(10799, control.source.c_str()));
    auto* s = static_cast<SpiceSourceRecord*>(st.partDevice[index]);
    if (control.polyTerm > 0) {
      // The polynomial device reads the source's own branch current.
      // The polynomial device reads the branch current of a voltage source;
      // a current source gets a zero-volt sensing source in series (from a
      // new node behind its minus terminal), whose current is its own.
      auto* poly = static_cast<PolySourceRecord*>(control.device);
      SpiceSourceRecord* sensed = s;
      if (!s->IsVoltage()) {
        const int sense = AddInternalNode(c, s->partName + "_sense");
        sensed = new SpiceSourceRecord;
        sensed->partName = s->partName + "_sense";
        sensed->part = s->part;
        sensed->componentKind = kKindVSpice;
        sensed->plusNode = sense;
        // The old minus node must be copied before it is replaced; in the other order both ends of
        // the sensing source would lie on the new node.
        sensed->minusNode = s->minusNode;
        s->minusNode = sense;
        DeviceListTable[SpiceSourceList].Add(sensed);
      }
      // Keeps the address of the branch and not its value, so a number assigned later is seen. The
      // source record must outlive the polynomial device.
      poly->terms[size_t(control.polyTerm)].ctrlBranch = &sensed->branch;
      continue;
    }
    auto* d = static_cast<DependentSourceRecord*>(control.device);
    // The source's current flows on through the sensing branch: from a new
    // node behind its minus terminal to where that terminal was.
    const int sense = AddInternalNode(c, s->partName + "_sense");
    d->ctrlPos = sense;
    // The same order matters here. If the source ended at node 0, it now ends at the sensing node,
    // and the control runs from there to 0.
    d->ctrlNeg = s->minusNode;
    s->minusNode = sense;
  }
  return 0;
}

// The entries hold device pointers, and resolving the same list twice could put sensing nodes in
// again, so clear it after resolving and before another circuit adds its own.
void FreePolyControlNames() { GetBuildState().currentControls.clear(); }

}  // namespace kv
