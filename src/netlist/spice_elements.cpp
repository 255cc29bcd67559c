// Element lines: every statement whose first field begins with a letter
// becomes one part (or an array of parts) with its nodes and attributes.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/netlist_text.h"

namespace kv {

namespace {

// Only the first character counts, or the second after a sign or point, so "10K", ".5" and
// "2N2222" all pass. It tells a likely number from a name and does not check that the whole field
// is numeric.
bool IsNumberField(const std::string& f) {
  if (f.empty()) return false;
  char c = f[0];
  if (c == '+' || c == '-' || c == '.') c = f.size() > 1 ? f[1] : 0;
  return c >= '0' && c <= '9';
}

// A sign, a point, a suffix or an empty field fails, so a size that passes here cannot become
// negative when it is converted.
bool AllDigits(const std::string& f) {
  if (f.empty()) return false;
  for (char c : f)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digital primitives: name, pin count per gate or fixed count (-1 variable),
// number of size parameters, whether the last one is the gate count and the
// pin rule. A timing model follows the nodes when the component kind table
// gives the kind a model type.
enum PinRule { kPinsFixed, kPinsBuf, kPinsGate, kPinsXor, kPinsBuf3, kPinsGate3, kPinsXor3,
               kPinsJkSr, kPinsDff, kPinsPull, kPinsAo, kPinsLogicExp, kPinsPinDly,
               kPinsConstraint, kPinsAdc, kPinsDac };
// params is how many sizes the parentheses hold. With gateCount the last of them is the number of
// gates, so NANDA(2,4) is four gates of two inputs.
struct PrimitiveRow { const char* name; int params; bool gateCount; PinRule rule; int pins; };
// A pins value of -1 means that ReadPrimitive works out the count from the sizes and the rule.
constexpr PrimitiveRow kPrimitives[] = {
  {"BUF", 0, false, kPinsFixed, 2},     {"INV", 0, false, kPinsFixed, 2},
  {"AND", 1, false, kPinsGate, -1},     {"NAND", 1, false, kPinsGate, -1},
  {"OR", 1, false, kPinsGate, -1},      {"NOR", 1, false, kPinsGate, -1},
  {"XOR", 0, false, kPinsFixed, 3},     {"NXOR", 0, false, kPinsFixed, 3},
  {"BUFA", 1, true, kPinsBuf, -1},      {"INVA", 1, true, kPinsBuf, -1},
  {"ANDA", 2, true, kPinsGate, -1},     {"NANDA", 2, true, kPinsGate, -1},
  {"ORA", 2, true, kPinsGate, -1},      {"NORA", 2, true, kPinsGate, -1},
  {"XORA", 1, true, kPinsXor, -1},      {"NXORA", 1, true, kPinsXor, -1},
  {"BUF3", 0, false, kPinsFixed, 3},    {"INV3", 0, false, kPinsFixed, 3},
  {"AND3", 1, false, kPinsGate3, -1},   {"NAND3", 1, false, kPinsGate3, -1},
  {"OR3", 1, false, kPinsGate3, -1},    {"NOR3", 1, false, kPinsGate3, -1},
  {"XOR3", 0, false, kPinsFixed, 4},    {"NXOR3", 0, false, kPinsFixed, 4},
  {"BUF3A", 1, true, kPinsBuf3, -1},    {"INV3A", 1, true, kPinsBuf3, -1},
  {"AND3A", 2, true, kPinsGate3, -1},   {"NAND3A", 2, true, kPinsGate3, -1},
  {"OR3A", 2, true, kPinsGate3, -1},    {"NOR3A", 2, true, kPinsGate3, -1},
  {"XOR3A", 1, true, kPinsXor3, -1},    {"NXOR3A", 1, true, kPinsXor3, -1},
  {"AO", 2, true, kPinsAo, -1},         {"OA", 2, true, kPinsAo, -1},
  {"AOI", 2, true, kPinsAo, -1},        {"OAI", 2, true, kPinsAo, -1},
  {"JKFF", 1, true, kPinsJkSr, -1},     {"SRFF", 1, true, kPinsJkSr, -1},
  {"DFF", 1, true, kPinsDff, -1},       {"DLTCH", 1, true, kPinsDff, -1},
  {"PULLUP", 1, true, kPinsPull, 1},    {"PULLDN", 1, true, kPinsPull, 1},
  {"DLYLINE", 0, false, kPinsFixed, 2}, {"STIM", 2, false, kPinsFixed, -1},
  {"FSTIM", 1, false, kPinsFixed, -1},  {"LOGICEXP", 2, false, kPinsLogicExp, -1},
  {"PINDLY", 3, false, kPinsPinDly, -1}, {"CONSTRAINT", 1, false, kPinsConstraint, -1},
  {"PLAND", 2, false, kPinsFixed, -1},  {"PLOR", 2, false, kPinsFixed, -1},
  {"PLXOR", 2, false, kPinsFixed, -1},  {"PLNAND", 2, false, kPinsFixed, -1},
  {"PLNOR", 2, false, kPinsFixed, -1},  {"PLNXOR", 2, false, kPinsFixed, -1},
  {"PLANDC", 2, false, kPinsFixed, -1}, {"PLORC", 2, false, kPinsFixed, -1},
  {"PLXORC", 2, false, kPinsFixed, -1}, {"PLNANDC", 2, false, kPinsFixed, -1},
  {"PLNORC", 2, false, kPinsFixed, -1}, {"PLNXORC", 2, false, kPinsFixed, -1},
  {"NBTG", 0, false, kPinsFixed, 2},    {"PBTG", 0, false, kPinsFixed, 2},
  {"ROM", 2, false, kPinsFixed, -1},    {"RAM", 3, false, kPinsFixed, -1},
  // Converters: input, reference, ground, convert, status, over-range and
  // the bits; output, reference, ground and the bits.
  {"ADC", 1, false, kPinsAdc, -1},      {"DAC", 1, false, kPinsDac, -1},
};

}  // namespace

// Reads one statement from its fields into parts of the circuit. Both members are references:
// readers that rewrite f (ReadBjt, ReadBehavioural, ReadCoupling) change the caller's own field
// list. Methods returning int give 0 or an error code that the caller passes straight up.
struct ElementReader {
  NetlistCircuit& c;
  std::vector<std::string>& f;

  // A field past the end reads as an empty string, so the readers can look ahead without checking
  // the field count first. The empty string is static, which keeps the returned reference valid.
  const std::string& F(size_t i) const {
    static const std::string empty;
    return i < f.size() ? f[i] : empty;
  }

  // The specific id goes into the report, while the caller gets the same code 15055 for every kind
  // of statement error.
  int Error(int id, const std::string& text) {
    c.ReportStatementError(id, text);
    return 15055;
  }

  // Appends the part and registers its name, qualified by the current scope, under the part's
  // index. Field 0 must still be the element name at this point.
  SpicePart& Create(const char* kind, char letter) {
    // The readers pick these kinds from the element letter and node count alone, without looking
    // at the model, so the flag records that the circuit holds parts whose polarity was assumed.
    if (!std::strcmp(kind, "NPN") || !std::strcmp(kind, "NMOS") || !std::strcmp(kind, "NJFET") ||
        !std::strcmp(kind, "NPN4"))
      c.transistorPolarity = true;
    c.parts.emplace_back();
    SpicePart& p = c.parts.back();
    p.SetKind(kind);
    p.letter = letter;
    p.line = c.statement_.line;
    p.scope = c.currentScope;
    p.file = c.statementFile_;
    p.SetAttribute("PART", F(0));
    c.EnterPartName(QualifyName(c.symbols, F(0), c.currentScope), int(c.parts.size()) - 1);
    // Subcircuit calls and digital primitives get definitions of their own
    // once their pins are known.
    if (letter != 'X' && letter != 'U') p.definition = c.DefinitionOfKind(p.kind, letter);
    return p;
  }

  // A digital primitive's definition: one of the same kind and size key is
  // shared, unless the pins depend on more than the key.
  const ComponentDef* PrimitiveDefinition(const PrimitiveRow& row, int kind, const long long* params, long long pins) {
    const bool stimulus = !std::strcmp(row.name, "STIM") || !std::strcmp(row.name, "FSTIM");
    // A stimulus leaves the first key at 0 and puts its width in the second: STIM(4,1) gets the
    // keys 0 and 4, while NAND(4) gets 4 and 0.
    const int16_t key1 = int16_t(stimulus ? 0 : params[0]), key2 = int16_t(stimulus ? params[0] : params[1]);
    // A definition carries just two keys, so primitives with three sizes (PINDLY, RAM) could not
    // be told apart by them and get a definition for each statement.
    const bool shared = row.rule != kPinsAo && row.params < 3 && kind > 0 && kind < kComponentKindCount &&
                        ComponentKindTable[kind].pinCount >= 0;
    auto same = [&](const ComponentDef& d) {
      return d.Kind == kind && d.Data1 == key1 && d.Data2 == key2 && d.PinCount() == pins;
    };
    if (shared) {
      // The circuit's own definitions are searched before those of the libraries, and a new one is
      // made when neither has the same kind, keys and pin count.
      for (const auto& d : c.definitions)
        if (same(*d)) return d.get();
      for (auto& lib : Libraries().componentLibraries)
        for (auto& d : lib->definitions)
          if (same(*d)) return d.get();
    }
    ComponentDef* d = c.MakeSpiceDefinition(kind, 'U', int(pins));
    d->Data1 = key1;
    d->Data2 = key2;
    return d;
  }

  // Appends one node to the part, so calls must follow the pin order. An empty field means the
  // statement ended too early, and code 11900 from AddNodeName is reported as a missing "]".
  int ReadNode(SpicePart& p, size_t index) {
    if (F(index).empty()) return Error(10908, FormatNetlistMessage(10908));
    int node = -1;
    int r = c.AddNodeName(F(index), &node, c.currentScope, -1, true);
    if (r == 11900) return Error(11900, FormatNetlistMessage(11900, "]"));
    p.nodes.push_back(node);
    return 0;
  }

  // Creates the part and reads its nodes from field 1 on, which leaves the rest of the statement
  // starting at field 1 + nodes. The out pointer is set on success only, so callers must test the
  // result before using it.
  int ReadPart(const char* kind, int nodes, SpicePart** out) {
    SpicePart& p = Create(kind, F(0)[0]);
    // The leading blank belongs to the attribute's name, and a lookup has to include it.
    p.SetAttribute(" FROMSPICE", "TRUE");
    for (int i = 0; i < nodes; ++i)
      if (int r = ReadNode(c.parts.back(), size_t(1 + i))) return r;
    *out = &c.parts.back();
    return 0;
  }

  // Puts fields back into one text with a blank between them, except after "(", "=" and "," and
  // before ")", "=" and ",". The fields SIN ( 0 1 1K ) give "SIN (0 1 1K)", and IC = 5 gives
  // "IC=5".
  std::string Join(size_t from, size_t to = size_t(-1)) {
    if (to > f.size()) to = f.size();
    std::string out;
    for (size_t i = from; i < to; ++i) {
      std::string field = f[i];
      // Just a field that is exactly LOG is renamed, so LOG10 stays as it is. The SPICE3 dialect
      // keeps LOG.
      if (field == "LOG" && c.spiceDialect != kDialectSpice3) field = "LN";
      out += field;
      bool last = i + 1 >= to;
      const std::string& next = last ? std::string() : f[i + 1];
      if (!(field == "(" || field == "=" || field == "," || last || next == ")" || next == "=" || next == ","))
        out += ' ';
    }
    return out;
  }

  // MODEL from field index (when the kind's model is not optional), then the
  // rest into the value attribute.
  void ModelAndValue(SpicePart& p, size_t index, bool modelRequired, const char* valueName = "VALUE") {
    // A missing model still sets MODEL, to an empty text, and leaves the value attribute unset.
    if (modelRequired) {
      p.SetAttribute("MODEL", F(index));
      if (F(index).empty()) return;
      ++index;
    }
    std::string value = Join(index);
    if (value.empty()) return;
    // Powers written with '^' become '**' (the first character is kept).
    for (size_t i = 1; i < value.size(); ++i)
      if (value[i] == '^') {
        // The replacement is one character longer, so the extra step skips the second star: in
        // "X^2" the '^' at 1 becomes "**" and the scan goes on at 3.
        value.replace(i, 1, "**");
        ++i;
      }
    p.SetAttribute(valueName, value);
  }

  int ReadRlc(const char* kind) {
    SpicePart* p;
    if (int r = ReadPart(kind, 2, &p)) return r;
    size_t i = 3;
    // Field 3 is a model name only if another field follows and that one is not a keyword before
    // "=". "R1 1 2 RMOD 10K" has the model RMOD, while "R1 1 2 10K" and "C1 1 2 1U IC = 5" have
    // none, and all from field 3 on is value.
    if (F(i) != "{" && i + 1 < f.size() && F(i + 2) != "=") {
      p->SetAttribute("MODEL", F(i));
      ++i;
    }
    ModelAndValue(*p, i, false);
    return 0;
  }

  int ReadSimple(const char* kind, int nodes, bool model) {
    SpicePart* p;
    if (int r = ReadPart(kind, nodes, &p)) return r;
    ModelAndValue(*p, size_t(1 + nodes), model);
    return 0;
  }

  // A fourth node is the substrate, recognised when it is written in brackets or starts like a
  // number and a model still follows: "Q1 1 2 3 0 QMOD" has four nodes, "Q1 1 2 3 QMOD 2" three. A
  // substrate node with a name needs the brackets, since a bare name there is taken as the model.
  int ReadBjt() {
    std::string kind = "NPN";
    int nodes = 3;
    if (F(4) == "[" && F(6) == "]") {
      // The closing bracket goes first, because erasing field 4 would shift it. Afterwards the
      // substrate node is field 4 and the model field 5, as in the form without brackets.
      f.erase(f.begin() + 6);
      f.erase(f.begin() + 4);
      kind = "NPN4";
      nodes = 4;
    } else if ((IsNumberField(F(4)) || (F(4).size() > 2 && F(4).front() == '[' && F(4).back() == ']')) &&
               !F(5).empty()) {
      kind = "NPN4";
      nodes = 4;
    }
    return ReadSimple(kind == "NPN4" ? "NPN4" : "NPN", nodes, true);
  }

  int ReadTline() {
    SpicePart* p;
    if (int r = ReadPart("Tline", 4, &p)) return r;
    size_t i = 5;
    // A field followed by "=" is already the first parameter, as in Z0 = 50, and not a model.
    if (!F(i).empty() && F(i + 1) != "=") {
      p->SetAttribute("MODEL", F(i));
      ++i;
    }
    ModelAndValue(*p, i, false);
    return 0;
  }

  // The braced group starting at field i ("{"); returns the index of "}".
  int Braces(size_t i, size_t* close) {
    if (F(i) != "{") return Error(11900, FormatNetlistMessage(11900, "{"));
    // Braces must be fields of their own. Nested groups are counted, so the index returned is that
    // of the brace matching the first one, not of the first "}" met.
    int depth = 0;
    for (size_t k = i; k < f.size(); ++k) {
      if (f[k] == "{") ++depth;
      if (f[k] == "}" && --depth == 0) {
        *close = k;
        return 0;
      }
    }
    return Error(11900, FormatNetlistMessage(11900, "}"));
  }

  // Reads E and G elements by the keyword in field 3. VALUE becomes a function source; TABLE,
  // LAPLACE and FREQ need two controlling nodes, which come either straight from the braced
  // expression or from an added source that computes it.
  int ReadDependent(bool voltage) {
    const std::string key = F(3);
    const char* kind;
    if (key == "VALUE") kind = voltage ? "NFV" : "NFI";
    else if (key == "TABLE") kind = voltage ? "NTVofV" : "NTIofV";
    else if (key == "LAPLACE") kind = voltage ? "LFVofV" : "LFIofV";
    else if (key == "FREQ") kind = voltage ? "LTVofV" : "LTIofV";
    else if (key == "CHEBYSHEV") return Error(10902, FormatNetlistMessage(10902));
    else {
      // Without a keyword, just the output nodes become nodes here; the controlling nodes and the
      // gain stay as text, so "E1 3 0 1 2 10" has the VALUE "1 2 10".
      SpicePart* p;
      if (int r = ReadPart(voltage ? "EVofV" : "GIofV", 2, &p)) return r;
      p->SetAttribute("VALUE", Join(3));
      return 0;
    }
    SpicePart* p;
    if (int r = ReadPart(kind, 2, &p)) return r;
    size_t i = 4;
    if (F(i) == "=") ++i;
    size_t close = 0;
    if (int r = Braces(i, &close)) return r;
    if (key == "VALUE") {
      c.parts.back().SetAttribute("VALUE", Join(i, close + 1));
      return 0;
    }
    // TABLE, LAPLACE, FREQ: the braced control expression.
    std::string expression;
    for (size_t k = i + 1; k < close; ++k) expression += f[k];
    c.parts.back().SetAttribute("EXPRESSION", expression);
    std::vector<std::string> inner(f.begin() + long(i) + 1, f.begin() + long(close));
    if (!inner.empty() && inner[0] == "V") inner.erase(inner.begin());
    // True for a plain voltage between nodes: {V(1,2)} leaves the five fields ( 1 , 2 ) and {V(1)}
    // the three fields ( 1 ). An expression such as V(1,2)*2 does not end in ")" and takes the
    // auxiliary source instead.
    bool direct = inner.size() >= 3 && inner[0] == "(" && inner.back() == ")" &&
                  (inner.size() == 3 || (inner.size() == 5 && inner[2] == ","));
    std::string name = F(0);
    if (direct) {
      int node = -1;
      c.AddNodeName(inner[1], &node, c.currentScope, -1, true);
      c.parts.back().nodes.push_back(node);
      // With a single node the second control node stays 0, the same reference that the auxiliary
      // source uses.
      int node2 = 0;
      if (inner.size() == 5) c.AddNodeName(inner[3], &node2, c.currentScope, -1, true);
      c.parts.back().nodes.push_back(node2);
    } else {
      // An auxiliary function source turns the expression into a node voltage.
      int aux = -1;
      // The node's name is derived from the element's name, so that elements with different names
      // do not share one. For E1 the source driving it is named E_$$E1$$.
      c.AddNodeName(name + "$ $", &aux, c.currentScope, -1, true);
      c.parts.back().nodes.push_back(aux);
      c.parts.back().nodes.push_back(0);
      // Filled by hand because Create would take the name from field 0, which belongs to the
      // element being read.
      SpicePart source;
      source.SetKind("NFV");
      source.letter = 'E';
      source.line = c.statement_.line;
      source.scope = c.currentScope;
      source.file = c.statementFile_;
      source.SetAttribute("PART", "E_$$" + name + "$$");
      source.SetAttribute("VALUE", "{" + expression + "}");
      source.nodes = {aux, 0};
      c.parts.push_back(std::move(source));
      c.EnterPartName(QualifyName(c.symbols, "E_$$" + name + "$$", c.currentScope), int(c.parts.size()) - 1);
    }
    // The auxiliary source, when there is one, was appended after the element, so the element is
    // then the last part but one. Using the last part here would put the table on the wrong part.
    SpicePart& part = c.parts[c.parts.size() - (direct ? 1 : 2)];
    size_t k = close + 1;
    if (F(k) == "=") ++k;
    if (key == "FREQ") {
      std::string keywords;
      // The format keywords may come in any order but must stand before the table; the first other
      // field ends them and starts the FREQ text.
      while (k < f.size() && (f[k] == "MAG" || f[k] == "DB" || f[k] == "DEG" || f[k] == "RAD" || f[k] == "R_I")) {
        if (!keywords.empty()) keywords += ' ';
        keywords += f[k++];
      }
      if (!keywords.empty()) part.SetAttribute("KEYWORD", keywords);
    }
    part.SetAttribute(key, Join(k));
    return 0;
  }

  int ReadBehavioural() {
    // B1 1 2 V = V(3)*2 is rewritten as B1 1 2 VALUE { V(3)*2 } and read like an E element; I =
    // goes the way of a G element. The part still keeps the letter B, since that comes from field
    // 0. Other B statements are transistors with three nodes and a model.
    if ((F(3) == "I" || F(3) == "V") && F(4) == "=") {
      bool voltage = F(3) == "V";
      std::vector<std::string> rewritten(f.begin(), f.begin() + 3);
      rewritten.push_back("VALUE");
      rewritten.push_back("{");
      for (size_t i = 5; i < f.size(); ++i) rewritten.push_back(f[i]);
      rewritten.push_back("}");
      f = rewritten;
      return ReadDependent(voltage);
    }
    return ReadSimple("GaAsFET", 3, true);
  }

  int ReadCoupling() {
    // Fields in braces are joined into one field first.
    std::vector<std::string> g;
    for (size_t i = 0; i < f.size(); ++i) {
      if (f[i] == "{") {
        std::string joined;
        int depth = 0;
        // The inner loop stops on the closing brace itself, and the outer loop's increment then
        // moves past it. A braced coupling thus counts as one field in the field counts below.
        for (; i < f.size(); ++i) {
          joined += f[i];
          if (f[i] == "{") ++depth;
          if (f[i] == "}" && --depth == 0) break;
        }
        g.push_back(joined);
      } else {
        g.push_back(f[i]);
      }
    }
    f = g;
    SpicePart& p = Create("K", 'K');
    p.SetAttribute(" FROMSPICE", "TRUE");
    std::string inductors;
    size_t i = 1;
    // A field with three or more after it is an inductor whatever it looks like; nearer the end, a
    // number or a braced field is the coupling. In "K1 L1 L2 0.99 KMOD" the loop takes L1 and L2
    // and stops at 0.99, which leaves KMOD as the model.
    while (i < f.size() && (i + 3 < f.size() || (!IsNumberField(f[i]) && f[i][0] != '{'))) {
      if (!inductors.empty()) inductors += ' ';
      inductors += f[i++];
    }
    p.SetAttribute("INDUCTORS", inductors);
    p.SetAttribute("COUPLING", F(i));
    p.SetAttribute("MODEL", F(i + 1));
    return 0;
  }

  // Reads N (three analog nodes) and O (two) elements: the nodes, the model, DGTLNET = node, then
  // the I/O model. The digital node is appended last, so it is node 3 of an N part and node 2 of
  // an O part, counted from 0.
  int ReadDigitalInterface(bool input) {
    int analog = input ? 3 : 2;
    SpicePart* p;
    if (int r = ReadPart(input ? "N" : "O", analog, &p)) return r;
    size_t i = size_t(1 + analog);
    c.parts.back().SetAttribute("MODEL", F(i++));
    if (F(i) != "DGTLNET")
      return Error(11902, FormatNetlistMessage(11902, "DGTLNET", F(i).empty() ? "nothing" : F(i).c_str()));
    if (F(++i) != "=") return Error(11900, FormatNetlistMessage(11900, "="));
    if (int r = ReadNode(c.parts.back(), ++i)) return r;
    c.parts.back().SetAttribute("I/O MODEL", F(++i));
    ++i;
    if (input && F(i) == "IS") {
      if (F(i + 1) != "=") return Error(11901, FormatNetlistMessage(11901, "=", "IS"));
      c.parts.back().SetAttribute("IS", Join(i + 2));
    }
    return 0;
  }

  int ReadCurrentSwitch() {
    SpicePart* p;
    if (int r = ReadPart("W", 2, &p)) return r;
    c.parts.back().SetAttribute("REF", F(3));
    // The check keeps MODEL unset when no model is written; ModelAndValue would set it to an empty
    // text.
    if (f.size() > 4) ModelAndValue(c.parts.back(), 4, true);
    return 0;
  }

  // The fields before PARAMS: or TEXT: are the nodes followed by the subcircuit's name. In "X1 1 2
  // 3 AMP PARAMS: G = 2" four fields are counted, so field 4 is the name and fields 1 to 3 are the
  // pins. Once a keyword is met, no later field counts as a node.
  int ReadSubcircuitCall() {
    SpicePart& p = Create("Subckt", 'X');
    size_t counted = 0;
    std::string params, texts;
    int mode = 0;
    for (size_t i = 1; i < f.size(); ++i) {
      if (f[i] == "PARAMS:") { mode = 1; continue; }
      if (f[i] == "TEXT:") { mode = 2; continue; }
      std::string& target = mode == 1 ? params : texts;
      if (mode == 0) { ++counted; continue; }
      if (!target.empty()) target += ' ';
      target += f[i];
    }
    if (counted == 0) return Error(11900, FormatNetlistMessage(11900, "subckt name"));
    std::string subckt = F(counted);
    if (!params.empty()) p.SetAttribute("PARAMS:", params);
    if (!texts.empty()) p.SetAttribute("TEXT:", texts);
    for (size_t i = 1; i < counted; ++i) {
      p.pinNames.push_back(F(i));
      if (int r = ReadNode(c.parts.back(), i)) return r;
    }
    SpicePart& q = c.parts.back();
    // Inside an included file this is that file's name, at the outermost level the circuit's
    // title.
    q.SetAttribute("FILE", c.includeStack.size() > 1 ? c.statementFile_ : c.title);
    q.SetAttribute("NAME", subckt);
    // Its pins are named by the nodes the call writes.
    ComponentDef* def = c.MakeSpiceDefinition(q.kind, 'X', int(q.pinNames.size()));
    for (size_t k = 0; k < q.pinNames.size(); ++k) def->SetPin(int(k), '?', q.pinNames[k]);
    q.definition = def;
    return 0;
  }

  // Reads a U element in the order it is written: the primitive's name, its sizes, power and
  // ground nodes, pins, models, then keywords. The sizes must come first, because they alone tell
  // how many fields are nodes. An array is read as one part and split into its gates at the end.
  int ReadPrimitive() {
    const PrimitiveRow* row = nullptr;
    for (const auto& r : kPrimitives)
      if (F(1) == r.name) row = &r;
    if (!row) {
      std::string both = F(0) + " " + F(1);
      return Error(10910, FormatNetlistMessage(10910, both.c_str()));
    }
    size_t i = 2;
    // Sizes are taken as written up to the largest int; the pin counts they
    // give are worked out in 64 bits, and a count past the statement's
    // fields ends at its first missing node.
    long long params[3] = {0, 0, 0};
    // A plain gate may be given a gate count after its inputs, as its array
    // form is: AND(2,4) is four 2-input gates.
    const bool gateCountGiven = row->rule == kPinsGate && !row->gateCount && F(i) == "(" && F(i + 2) == ",";
    const int paramCount = row->params + (gateCountGiven ? 1 : 0);
    if (paramCount > 0) {
      if (F(i) != "(") return Error(11900, FormatNetlistMessage(11900, "("));
      ++i;
      for (int k = 0; k < paramCount; ++k) {
        if (!AllDigits(F(i))) return Error(10922, FormatNetlistMessage(10922, F(i).c_str()));
        // Overlong digits make strtoll return its largest value, which the limit brings down to
        // INT32_MAX. The product of two such sizes stays below 2^62, so the pin counts cannot
        // overflow.
        params[k] = std::min<long long>(std::strtoll(F(i).c_str(), nullptr, 10), INT32_MAX);
        ++i;
        const char* want = k + 1 < paramCount ? "," : ")";
        if (F(i) != want) return Error(11900, FormatNetlistMessage(11900, want));
        ++i;
      }
    }
    const long long gates = row->gateCount || gateCountGiven ? params[paramCount - 1] : 1;
    if (gateCountGiven && gates <= 0) return Error(10913, FormatNetlistMessage(10913));
    if (row->gateCount && gates <= 0) return Error(10913, FormatNetlistMessage(10913));
    const long long inputs = row->params > 0 ? params[0] : 0;
    long long pins = 0;
    switch (row->rule) {
      // The stimuli, picked out by their first letter, have as many pins as their first size. The
      // PLD arrays, ROM and RAM add the first two: ROM(8,4) has 12, and the third size of RAM adds
      // none.
      case kPinsFixed: pins = row->pins; if (pins < 0) pins = row->name[0] == 'S' || row->name[0] == 'F' ? inputs : inputs + params[1]; break;
      case kPinsBuf: pins = 2 * gates; break;
      case kPinsGate: pins = gates * (inputs + 1); break;
      case kPinsXor: pins = 3 * gates; break;
      case kPinsBuf3: pins = 2 * gates + 1; break;
      case kPinsGate3: pins = gates * (inputs + 1) + 1; break;
      case kPinsXor3: pins = 3 * gates + 1; break;
      // Three pins are shared by all flip-flops and four belong to each, so JKFF(2) has 11. The
      // latches and D flip-flops below have three of their own.
      case kPinsJkSr: pins = 4 * gates + 3; break;
      case kPinsDff: pins = 3 * gates + 3; break;
      case kPinsPull: pins = gates; break;
      case kPinsAo: pins = inputs * gates + 1; break;
      case kPinsLogicExp: pins = params[0] + params[1]; break;
      case kPinsPinDly: pins = 2 * params[0] + params[1] + params[2]; break;
      case kPinsConstraint: pins = params[0]; break;
      case kPinsAdc: pins = params[0] + 6; break;
      case kPinsDac: pins = params[0] + 3; break;
    }
    if (pins < 0) return Error(10914, FormatNetlistMessage(10914));
    SpicePart& p = Create(row->name, 'U');
    // A gate count given to a plain gate is left out of the key, so AND(2,4) has the same key as
    // AND(2): "2,0".
    p.definitionKey = std::to_string(params[0]) + "," + std::to_string(gateCountGiven ? 0 : params[1]);
    // Power and ground nodes, then the pins.
    std::vector<int> nodes;
    bool namedPins = row->rule == kPinsLogicExp || row->rule == kPinsPinDly || row->rule == kPinsConstraint;
    for (long long k = 0; k < pins + 2; ++k) {
      // An "=" here means that the keywords have begun before all the nodes were found. A very
      // large pin count also ends here, at the first missing field.
      if (F(i).empty() || F(i) == "=" ) return Error(10908, FormatNetlistMessage(10908));
      // The pins of these primitives serve as names, so node 0 is refused among them; as power or
      // ground node it is still accepted.
      if (namedPins && k >= 2 && F(i) == "0") return Error(10923, FormatNetlistMessage(10923));
      int node = -1;
      c.AddNodeName(F(i), &node, c.currentScope, -1, true);
      if (k >= 2) c.parts.back().pinNames.push_back(F(i));
      nodes.push_back(node);
      ++i;
    }
    SpicePart& part = c.parts.back();
    part.nodes.assign(nodes.begin() + 2, nodes.end());
    const size_t firstGate = c.parts.size() - 1;
    // The supply nodes are kept as node numbers in attributes, so that the node list holds just
    // the pins and matches the definition pin by pin.
    part.SetAttribute("POWER NODE", std::to_string(nodes[0]));
    part.SetAttribute("GROUND NODE", std::to_string(nodes[1]));
    // ROM and RAM, whose kinds the table leaves unnamed, have timing models too.
    if (part.kind < 0 || KindModelType(part.kind)) part.SetAttribute("TIMING MODEL", F(i++));
    part.SetAttribute("I/O MODEL", F(i++));
    // Keyword fields in any order.
    const std::string name = row->name;
    const bool pld = name.compare(0, 2, "PL") == 0, fstim = name == "FSTIM";
    std::string rest;
    while (i < f.size()) {
      const std::string& k = f[i];
      if ((k == "IO_LEVEL" || k == "MNTYMXDLY" || k == "TIMESTEP") && F(i + 1) == "=") {
        part.SetAttribute(k, F(i + 2));
        i += 3;
      } else if (pld && k == "DATA" && F(i + 1) == "=") {
        // The radix and the digits between two '$' signs.
        std::string data;
        int dollars = 0;
        // The fields are joined without blanks up to and including the one with the second '$', so
        // B$01 and 10$ give "B$0110$". Keywords after that are read as usual.
        for (i += 2; i < f.size() && dollars < 2; ++i) {
          dollars += int(std::count(f[i].begin(), f[i].end(), '$'));
          data += f[i];
        }
        part.SetAttribute("DATA", data);
      } else if ((fstim || pld) && k == "FILE" && F(i + 1) == "=") {
        // A file name between two '|' signs (it may hold blanks).
        std::string file;
        for (i += 2; i < f.size(); ++i) {
          if (!file.empty()) file += ' ';
          file += f[i];
          // The length test keeps a '|' standing alone as the first field from being taken for the
          // closing one.
          if (file.size() > 1 && file.back() == '|') {
            ++i;
            break;
          }
        }
        if (file.size() >= 2 && file.front() == '|' && file.back() == '|') file = file.substr(1, file.size() - 2);
        part.SetAttribute("FILE", file);
      } else if (fstim && k == "SIGNAMES") {
        ++i;
        if (F(i) == "=") ++i;
        std::string names;
        // The names run to the end of the statement, so SIGNAMES has to be the last keyword.
        for (; i < f.size(); ++i) names += (names.empty() ? "" : " ") + f[i];
        part.SetAttribute("SIGNAMES", names);
      } else {
        if (!rest.empty()) rest += ' ';
        rest += f[i++];
      }
    }
    if (!rest.empty()) {
      if (name == "LOGICEXP") part.SetAttribute("LOGIC", rest);
      else if (name == "PINDLY") part.SetAttribute("PINDELAY", rest);
      else if (name == "CONSTRAINT") part.SetAttribute("CONSTRAINT", rest);
      else if (name == "STIM") part.SetAttribute("COMMAND", rest);
    }
    // Arrays: g parts sharing the definition, one per gate. An AND-OR
    // family gate is one compound gate whose g input groups feed one output.
    if (gates > 1 && row->rule != kPinsAo) {
      // A copy, since adding parts may move the stored ones. It also hands the models and keywords
      // read above to every gate, whose nodes are then picked from the full list.
      SpicePart first = c.parts.back();
      std::vector<int> all = first.nodes;
      for (int g = 0; g < gates; ++g) {
        SpicePart& target = g == 0 ? c.parts.back() : (c.parts.push_back(first), c.parts.back());
        if (g > 0) {
          // Gate 0 keeps the statement's name, so an array U1 of three gates becomes U1, U1__1 and
          // U1__2.
          std::string gateName = first.Attribute("PART")[0] + "__" + std::to_string(g);
          target.SetAttribute("PART", gateName);
          c.EnterPartName(QualifyName(c.symbols, gateName, c.currentScope), int(c.parts.size()) - 1);
        }
        target.nodes.clear();
        if (row->rule == kPinsPull) {
          target.nodes.push_back(all[size_t(g)]);
        } else if (row->rule == kPinsJkSr || row->rule == kPinsDff) {
          for (int k = 0; k < 3; ++k) target.nodes.push_back(all[size_t(k)]);
          int each = (int(all.size()) - 3) / gates;
          // After the three shared nodes, the list holds each signal for all gates in turn. For
          // DFF(2), nodes 3 and 4 are the first signal, 5 and 6 the second, 7 and 8 the third, so
          // gate 1 takes 4, 6 and 8.
          for (int k = 0; k < each; ++k) target.nodes.push_back(all[size_t(3 + k * gates + g)]);
        } else {
          int in = row->rule == kPinsXor || row->rule == kPinsXor3 ? 2
                   : row->rule == kPinsBuf || row->rule == kPinsBuf3 ? 1 : inputs;
          // Inputs are grouped by gate and come before all the outputs. In NANDA(2,4) gate 1 takes
          // inputs 2 and 3 and output 8 + 1 = 9.
          for (int k = 0; k < in; ++k) target.nodes.push_back(all[size_t(g * in + k)]);
          size_t outBase = size_t(gates * in);
          bool enable = row->rule == kPinsBuf3 || row->rule == kPinsGate3 || row->rule == kPinsXor3;
          // One enable node stands between the inputs and the outputs and goes to every gate;
          // stepping outBase past it makes the outputs start behind it. In AND3A(2,2) gate 1 gets
          // nodes 2, 3, 4 and 6.
          if (enable) target.nodes.push_back(all[outBase++]);
          target.nodes.push_back(all[outBase + size_t(g)]);
        }
      }
    }
    // Every gate of an array has the pins of one gate.
    const ComponentDef* def =
        PrimitiveDefinition(*row, c.parts[firstGate].kind, params, (long long)c.parts[firstGate].nodes.size());
    for (size_t k = firstGate; k < c.parts.size(); ++k) c.parts[k].definition = def;
    return 0;
  }
};

// Reads the current fields by the first letter of the first one. Empty statements and lines
// starting with '*' return 0 without adding a part. The letters are matched in upper case only, so
// the fields must have been converted before this call.
int NetlistCircuit::DispatchStatement(const std::string& statement) {
  if (fields_.empty() || fields_[0].empty() || fields_[0][0] == '*') return 0;
  char letter = fields_[0][0];
  if (letter == '.') return DispatchDotCommand(statement);
  ElementReader r{*this, fields_};
  switch (letter) {
    case 'B': return r.ReadBehavioural();
    case 'C': return r.ReadRlc("Capacitor");
    case 'D': return r.ReadSimple("Diode", 2, true);
    case 'E': return r.ReadDependent(true);
    // F and H elements have just their output nodes as nodes; the controlling source's name and
    // the gain stay in VALUE, as "VSENSE 5" for "F1 3 0 VSENSE 5".
    case 'F': return r.ReadSimple("FIofI", 2, false);
    case 'G': return r.ReadDependent(false);
    case 'H': return r.ReadSimple("HVofI", 2, false);
    case 'I': return r.ReadSimple("ISpice", 2, false);
    case 'J': return r.ReadSimple("NJFET", 3, true);
    case 'K': return r.ReadCoupling();
    case 'L': return r.ReadRlc("Inductor");
    case 'M': return r.ReadSimple("NMOS", 4, true);
    case 'N': return r.ReadDigitalInterface(true);
    case 'O': return r.ReadDigitalInterface(false);
    case 'Q': return r.ReadBjt();
    case 'R': return r.ReadRlc("Resistor");
    case 'S': {
      SpicePart* p;
      if (int e = r.ReadPart("S", 4, &p)) return e;
      parts.back().SetAttribute("MODEL", r.F(5));
      return 0;
    }
    case 'T': return r.ReadTline();
    case 'U': return r.ReadPrimitive();
    case 'V': return r.ReadSimple("VSpice", 2, false);
    case 'W': return r.ReadCurrentSwitch();
    case 'X': return r.ReadSubcircuitCall();
    case 'Z': return r.ReadSimple("GaAsFET", 3, true);
    default:
      ReportStatementError(10905, FormatNetlistMessage(10905));
      return 15055;
  }
}

}  // namespace kv
