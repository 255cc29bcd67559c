// The part lines of a SPICE deck: one element line (and the elements a part
// adds) per analog part in the dialect's form, a comment block for the parts
// a dialect cannot express, and the PSpice-style U devices of the digital
// primitives, stimuli and interface parts.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/node_names.h"
#include "circuit/schematic_records.h"
#include "core/c_locale.h"
#include "core/numbers.h"
#include "core/value_lists.h"
#include "digital/digital_state.h"
#include "netlist/build_state.h"
#include "netlist/model_table.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/netlist_text.h"
#include "netlist/sparam_file.h"
#include "netlist/spice_deck_writer.h"
#include "platform/paths.h"

namespace kv {

namespace {

using platform::EqualsNoCase;

// %g keeps six significant digits, so 1234567 is written as 1.23457e+06.
std::string G(double v) {
  char b[64];
  FormatC(b, sizeof b, "%g", v);
  return b;
}

// Text of blanks alone gives an empty string, which is how the callers tell an attribute that is
// missing in effect.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The first token of a value: a group in braces or parentheses, or a run
// up to a blank.
std::string FirstToken(const std::string& text, size_t& end) {
  // end is an index into the whole text, leading blanks included, so callers can go on with
  // substr(end). For "  {A + B} IC=0" the token is {A + B} and end is 9.
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) {
    // With end at the text's size, the caller's substr(end) is valid and empty.
    end = text.size();
    return {};
  }
  const size_t start = i;
  int depth = 0;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '{' || ch == '(') ++depth;
    else if (ch == '}' || ch == ')') --depth;
    else if (ch == ' ' && depth <= 0) break;
  }
  end = i;
  return text.substr(start, i - start);
}

// The order does not matter for names that share a beginning: SourceSpec accepts a match only
// where the word ends, so FOR does not match the start of FOREVER.
const char* const kSourceKeywords[] = {"PULSE", "SIN", "EXP", "PWL", "SFFM", "AC", "DC", "FILE", "REPEAT", "FOR",
                                       "ENDREPEAT", "FOREVER", "TIME_SCALE_FACTOR", "VALUE_SCALE_FACTOR"};

// The range test comes first because kinds outside the table must not index it.
bool IsDigitalKind(int kind) { return kind > 0 && kind < kComponentKindCount && ComponentKindTable[kind].domain == 1; }

}  // namespace

// A pin beyond the part's node list reads as ground, so the line forms below can ask for fixed
// pins without checking the count.
std::string SpiceDeckWriter::PinNode(int partIndex, size_t pin) {
  const SpicePart& p = Part(partIndex);
  return pin < p.nodes.size() ? NodeName(p.nodes[pin], p.scope) : std::string("0");
}

// Gives the name and all nodes in pin order with no blank at the end, such as "R1 3 0". The pieces
// put after it therefore bring their own leading blank.
std::string SpiceDeckWriter::PartHead(int partIndex) {
  const SpicePart& p = Part(partIndex);
  std::string head = PartSpiceName(partIndex);
  for (size_t k = 0; k < p.nodes.size(); ++k) {
    const std::string node = PinNode(partIndex, k);
    // PSpice writes a bipolar transistor's substrate in brackets.
    if (k == 3 && dialect == kDialectPSpice && (p.kind == kKindNpn4 || p.kind == kKindPnp4)) head += " [" + node + "]";
    else head += " " + node;
  }
  return head;
}

// Returns the name with a leading blank, or nothing when the part has no model, so it can be added
// to a line either way.
std::string SpiceDeckWriter::ModelName(int partIndex, bool newline) {
  const SpicePart& p = Part(partIndex);
  const std::string* model = p.Attribute("MODEL");
  std::string out;
  if (model && !Trim(*model).empty()) {
    const std::string name = Trim(Expand(*model, p.scope));
    // For SPICE 2G a model name starting with a digit gets an underscore: 2N2222 is written
    // _2N2222. DigitalModels applies the same rule.
    const bool underscore = Spice2G() && std::isdigit(static_cast<unsigned char>(name[0]));
    out = " " + std::string(underscore ? "_" : "") + name;
  }
  if (newline) out += "\n";
  return out;
}

// Splits the value text into its first token, an initial condition and whatever is left, and
// writes them in that order. An empty multiplier, the number 1 or an empty value means no
// multiplication.
std::string SpiceDeckWriter::ValueAndIC(int partIndex, bool newline, const std::string& multiplier) {
  const SpicePart& p = Part(partIndex);
  const std::string text = PartValueText(partIndex);
  std::string out;
  size_t end = 0;
  const std::string value = FirstToken(text, end);
  bool valueNumber = false, multiplierNumber = false;
  const double v = ParseSpiceNumber(value.c_str(), &valueNumber);
  const double m = ParseSpiceNumber(multiplier.c_str(), &multiplierNumber);
  if (!value.empty() && !multiplier.empty() && !(multiplierNumber && m == 1)) {
    // The model's multiplier, which the dialect's models lack, applied.
    auto bare = [](std::string t) { return t.size() > 1 && t.front() == '{' && t.back() == '}' ? t.substr(1, t.size() - 2) : t; };
    // Two numbers are multiplied here, so 2 with multiplier 3 is written as 6. Otherwise the
    // product is left to the simulator: the symbol RX with multiplier 2 gives {(RX)*(2)}, the
    // inner braces being taken off first so that braces do not nest.
    if (valueNumber && multiplierNumber) out += " " + G(v * m);
    else out += " {(" + bare(BraceSymbols(value, p.scope, true)) + ")*(" + bare(multiplier) + ")}";
  } else if (!value.empty()) {
    // A transmission line's first token is written as it stands, without looking for symbols to
    // brace.
    out += " " + (p.kind == kKindTline ? value : BraceSymbols(value, p.scope, true));
  }
  std::string rest = Trim(text.substr(end));
  // Blanks around the equals sign are accepted: "1U IC = 5" comes out as " 1U IC=5". Text that
  // starts with IC but has no equals sign stays in the rest and is copied.
  if (rest.size() >= 2 && EqualsNoCase(rest.substr(0, 2), "IC")) {
    size_t at = rest.find_first_not_of(' ', 2);
    if (at != std::string::npos && rest[at] == '=') {
      // end is reused here and now counts from just after the equals sign, so the rest below must
      // be cut from that same substring.
      const std::string ic = FirstToken(rest.substr(at + 1), end);
      out += " IC=" + BraceSymbols(ic, p.scope, true);
      rest = Trim(rest.substr(at + 1).substr(end));
    }
  }
  if (!rest.empty()) out += " " + rest;
  if (newline) out += "\n";
  return out;
}

std::string SpiceDeckWriter::SourceSpec(int partIndex) {
  std::string text = PartValueText(partIndex);
  // A source without a value still needs one on its line, and gets 0.
  if (Trim(text).empty()) text = "0";
  std::string out;
  size_t i = 0;
  // Takes keywords only from the front of the text, writing them in capitals with a blank between.
  // At the first other word everything left is copied as it is: "ac sin(0 1 1k)" becomes " AC SIN
  // (0 1 1k)".
  for (;;) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    bool keyword = false;
    for (const char* k : kSourceKeywords) {
      const size_t n = std::strlen(k);
      // The character after the keyword must end the word, so a name such as DC_LEVEL is not
      // split.
      if (text.size() - i >= n && EqualsNoCase(text.substr(i, n), k) &&
          (i + n == text.size() || !(std::isalnum(static_cast<unsigned char>(text[i + n])) || text[i + n] == '_'))) {
        out += " " + std::string(k);
        i += n;
        keyword = true;
        break;
      }
    }
    if (keyword) continue;
    out += " " + Trim(text.substr(i));
    break;
  }
  return out + "\n";
}

// Adds its note only when an AC analysis is exported and FREQ has text, since the attribute has no
// bearing on the other analyses.
void SpiceDeckWriter::FreqIgnored(std::string& line, int partIndex) {
  const std::string* freq = Part(partIndex).Attribute("FREQ");
  if (!(options.analysisMask & kExportAc) || !freq || Trim(*freq).empty()) return;
  // The line break is taken off first so that the note lands on the end of the element's own line.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  line += ";'FREQ=" + Trim(*freq) + "' ignored.\n";
}

int SpiceDeckWriter::CouplingLines(std::string& line, int partIndex) {
  const SpicePart& p = Part(partIndex);
  const std::string* list = p.Attribute("INDUCTORS");
  std::vector<std::string> inductors;
  std::string word;
  // The blank added at the end makes the loop store the last word too.
  for (char ch : (list ? Expand(*list, p.scope) : std::string()) + " ") {
    if (ch == ' ' || ch == ',' || ch == '\t') {
      // Passing the inductor kind resolves each word to the name that part was written under, or
      // builds one with the inductor's letter.
      if (!word.empty()) inductors.push_back(NetlistPartName(word, -1, kKindInductor, p.scope));
      word.clear();
    } else {
      word += ch;
    }
  }
  const std::string* couplingText = p.Attribute("COUPLING");
  const std::string coupling = couplingText ? Trim(Expand(*couplingText, p.scope)) : std::string();
  const std::string name = PartSpiceName(partIndex);
  if (!Spice2G()) {
    // The other dialects take all the inductors on one line, followed by the coupling and the
    // model.
    line = name;
    for (const std::string& l : inductors) line += " " + l;
    line += " " + coupling + ModelName(partIndex, true);
    return 0;
  }
  // SPICE 2G couples two inductors per element.
  int number = 0;
  // Each pair is taken once. A part K1 with inductors A, B and C gives K11 for A and B, K12 for A
  // and C, and K13 for B and C. Fewer than two inductors give no line.
  for (size_t i = 0; i < inductors.size(); ++i)
    for (size_t j = i + 1; j < inductors.size(); ++j)
      line += name + std::to_string(++number) + " " + inductors[i] + " " + inductors[j] + " " + coupling + "\n";
  return 0;
}

// Every line starts with a star, so the simulator skips the block while a reader still sees the
// part, its nodes and its attributes.
void SpiceDeckWriter::UnsupportedPart(std::string& line, int partIndex) {
  const SpicePart& p = Part(partIndex);
  line += "***\n* Error: " + std::string(p.kind > 0 ? ComponentKindTable[p.kind].name : p.kindName.c_str()) + " " +
          PartSpiceName(partIndex) + " not supported by SPICE\n* Nodes:";
  for (size_t k = 0; k < p.nodes.size(); ++k) line += " " + PinNode(partIndex, k);
  line += "\n* Attributes:\n";
  // PART is left out because the name is already in the heading. Attributes whose name is empty or
  // starts with a blank, and those without a value, are skipped.
  for (const auto& [name, value] : p.attributes)
    if (name != "PART" && !name.empty() && name[0] != ' ' && !Trim(value).empty())
      line += "*   " + name + ": " + value + "\n";
}

// Returns continuation lines to be put after a call's definition name, each starting with a line
// break, or nothing if there are no parameters.
std::string SpiceDeckWriter::SubcktParams(int partIndex, char marker) {
  const SpicePart& p = Part(partIndex);
  std::string out;
  if (marker == 'X' && p.kind == kKindSubckt) {
    // A text subcircuit's call writes its lists as given.
    for (const char* list : {"PARAMS:", "TEXT:"}) {
      const std::string* text = p.Attribute(list);
      if (text && !Trim(*text).empty()) out += "\n+" + std::string(list) + " " + Trim(Expand(*text, p.scope));
    }
    return out;
  }
  // A macro call: the values its instance took for the declared parameters.
  const std::string* name = p.Attribute("PART");
  const std::string prefix = QualifyName(c.symbols, name ? *name : std::string(), p.scope);
  // Finds the scope this call opened, by parent and prefix together. Scopes 0 and 1 are never
  // calls, so the search starts at 2.
  for (int s = 2; s < c.symbols.ScopeCount(); ++s) {
    const ScopeRecord& r = c.symbols.Scope(s);
    if (r.parentScope != p.scope || r.namePrefix != prefix) continue;
    std::string list;
    // Entries with assignment 2 are the declared parameters. Their values are braced with the
    // symbols of the caller's scope, because that is where the call line stands.
    for (const SymbolEntry& e : c.symbols.Entries(s))
      if (e.assignment == 2) list += e.name + "=" + BraceSymbols(e.value, p.scope, true) + " ";
    if (!list.empty()) out = "\n+PARAMS: " + Trim(list);
    break;
  }
  return out;
}

// The prefix and terminator are written only around actual text. With neither an attribute nor a
// fallback the result is empty, so the whole clause disappears from the line. A terminator of 0
// adds nothing.
std::string SpiceDeckWriter::AttributeText(int partIndex, const char* attribute, const char* prefix,
                                           const char* fallback, char terminator) {
  const SpicePart& p = Part(partIndex);
  const std::string* given = p.Attribute(attribute);
  std::string text = given ? Trim(Expand(*given, p.scope)) : std::string();
  if (text.empty()) text = fallback ? fallback : "";
  if (text.empty()) return std::string();
  if (std::strcmp(attribute, "COMMAND") == 0) {
    // "+LABEL" continuations keep a blank after the plus sign.
    for (size_t at = 0; (at = text.find("\n+", at)) != std::string::npos; at += 2)
      if (at + 2 < text.size() && text[at + 2] != ' ') text.insert(at + 2, " ");
  }
  std::string out = std::string(prefix) + text;
  if (terminator) out += terminator;
  return Spice2G() ? AsciiUpperString(out) : out;
}

// Stops at the first part that returns an error code and passes the code on; parts written before
// it stay in the deck.
int SpiceDeckWriter::WriteParts(int scope) {
  for (size_t i = 0; i < c.parts.size(); ++i)
    if (c.parts[i].scope == scope)
      if (int e = WritePart(int(i))) return e;
  return 0;
}

// Builds the part's text in one string and appends it at the end, so an error return leaves
// nothing of that string in the deck. A nonzero result is an error code.
int SpiceDeckWriter::WritePart(int partIndex) {
  const SpicePart& p = Part(partIndex);
  const int kind = p.kind;
  const int scope = p.scope;
  if (kind < 0 || kind >= kComponentKindCount) {
    // An unknown kind is no error: a comment line takes its place and the export goes on. It must
    // be handled before the table is indexed below.
    Append(scope, "* component " + (p.definition ? p.definition->Name : p.kindName) + " not found.\n");
    return 0;
  }
  const int type = ComponentKindTable[kind].definitionType;
  // These kinds have no element of their own in a deck and are passed over silently.
  if (kind == 0 || kind == kKindBlank || type == kDefTypePinLetters || type == kDefTypeNoPins) return 0;
  std::string line;
  if (IsDigitalKind(kind)) {
    WriteDigitalPart(line, partIndex);
    if (!line.empty()) Append(scope, line);
    return 0;
  }
  const std::string name = PartSpiceName(partIndex);
  auto node = [&](size_t k) { return PinNode(partIndex, k); };
  const bool ac = options.analysisMask & kExportAc;
  switch (kind) {
    case kKindBattery: case kKindISpice: case kKindIsource: case 30 /*VSpice*/:
      line = PartHead(partIndex) + SourceSpec(partIndex);
      break;
    case kKindResistor: case kKindInductor: case kKindCapacitor: {
      // The model's name before the value: SPICE3 targets read a name after
      // a capacitor's or inductor's value as a parameter. SPICE 2G has no
      // such models and SPICE3's have no multiplier: the value carries it.
      std::string multiplier;
      const std::string* model = p.Attribute("MODEL");
      if (dialect != kDialectPSpice && model && !Trim(*model).empty()) {
        int error = 0;
        const int row = kind == kKindResistor ? kModelRES : kind == kKindCapacitor ? kModelCAP : kModelIND;
        const int entry = c.FindOrLoadModel(row, scope, AsciiUpperString(Trim(Expand(*model, scope))), &error);
        // If no model is found the multiplier stays empty and the value is written unchanged; this
        // does not stop the export.
        if (entry >= 0 && size_t(entry) < multipliers.size()) multiplier = multipliers[size_t(entry)];
      }
      // SPICE 2G gets the line without a model name; the multiplier has already been worked into
      // the value.
      if (Spice2G()) line = PartHead(partIndex) + ValueAndIC(partIndex, true, multiplier);
      else line = PartHead(partIndex) + ModelName(partIndex, false) + ValueAndIC(partIndex, true, multiplier);
      FreqIgnored(line, partIndex);
      break;
    }
    case kKindDiode: case kKindNpn: case kKindPnp: case kKindPjfet: case kKindNjfet: case kKindNpn4: case kKindPnp4:
    case kKindGaasfet: {
      if (kind == kKindGaasfet && Spice2G()) {
        UnsupportedPart(line, partIndex);
        break;
      }
      line = PartHead(partIndex) + ModelName(partIndex, false);
      // Area, OFF and initial values from the value text.
      const std::string value = PartValueText(partIndex);
      // The text is read in the fixed order area, OFF, IC=, each of them optional. An area of 1
      // and initial values of 0 are what is assumed when they are absent.
      double area = 1, ic1 = 0, ic2 = 0;
      bool off = false, matched = true;
      std::string rest = Trim(value);
      size_t end = 0;
      std::string token = FirstToken(rest, end);
      if (!token.empty() && (std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '.')) {
        bool ok = false;
        area = ParseSpiceNumber(token.c_str(), &ok);
        // An area that starts like a number but does not parse, such as one with a symbol in it,
        // marks the whole text as unmatched.
        matched = ok;
        rest = Trim(rest.substr(end));
        token = FirstToken(rest, end);
      }
      if (EqualsNoCase(token, "OFF")) {
        off = true;
        rest = Trim(rest.substr(end));
        token = FirstToken(rest, end);
      }
      // The two voltages must follow without blanks, since the token ends at one. IC=0.7,5 gives
      // 0.7 and 5, and IC=0.7 leaves the second at 0.
      if (token.size() > 3 && EqualsNoCase(token.substr(0, 3), "IC=")) {
        const std::string ics = token.substr(3);
        const size_t comma = ics.find(',');
        bool ok = false;
        ic1 = ParseSpiceNumber(ics.substr(0, comma).c_str(), &ok);
        if (comma != std::string::npos) ic2 = ParseSpiceNumber(ics.substr(comma + 1).c_str(), &ok);
        rest = Trim(rest.substr(end));
      }
      if (!rest.empty()) matched = false;
      // The text is written in full or not at all: anything left over after the three items drops
      // the area as well.
      if (matched) {
        if (area != 1) line += " " + G(area);
        // "2 OFF IC=0.7,5" is written back whole for SPICE 2G, and for a SPICE3 GaAsFET. In the
        // other cases only the area of 2 remains.
        const bool icAllowed = Spice2G() || (dialect == kDialectSpice3 && kind == kKindGaasfet);
        if (icAllowed && off) line += " OFF";
        // The second value is written only if it is not 0, while the first is written as 0 when
        // only the second is given, to keep the positions.
        if (icAllowed && (ic1 != 0 || ic2 != 0)) line += " IC=" + G(ic1) + (ic2 != 0 ? "," + G(ic2) : std::string());
      }
      line += "\n";
      break;
    }
    case kKindPmos: case kKindNmos: {
      line = PartHead(partIndex) + ModelName(partIndex, false);
      const std::string value = PartValueText(partIndex);
      if (Spice2G()) {
        // The model's L and W, unless the part gives its own.
        const std::string* model = p.Attribute("MODEL");
        int error = 0;
        const int entry = model ? c.FindOrLoadModel(kind == kKindNmos ? kModelNMOS : kModelPMOS, scope,
                                                    AsciiUpperString(Trim(Expand(*model, scope))), &error)
                                : -1;
        // The sizes come from the model's entry, so for SPICE 2G a MOSFET without a model ends the
        // export with an error.
        if (entry < 0) return 15055;
        std::string sizes;
        // The leading blank keeps the key from matching the end of a longer name. The part's value
        // gets a blank in front for the same reason, so that its first item can match. With model
        // sizes " L=1U W=2U" and the value W=5U, the line has L=1U W=5U.
        for (const char* key : {" L=", " W="}) {
          const size_t at = modelSizes[size_t(entry)].find(key);
          const bool own = (" " + AsciiUpperString(value)).find(key) != std::string::npos;
          if (at != std::string::npos && !own) {
            // The search starts one further on because the key itself begins with a blank.
            const size_t end = modelSizes[size_t(entry)].find(' ', at + 1);
            sizes += modelSizes[size_t(entry)].substr(at, end == std::string::npos ? std::string::npos : end - at);
          }
        }
        line += sizes;
      }
      if (!Trim(value).empty()) line += " " + Trim(value);
      line += "\n";
      break;
    }
    case kKindTransformer: {
      const std::string value = PartValueText(partIndex);
      // The value must hold three numbers: two inductances and the coupling. A bad list is
      // reported with the part, before anything is written.
      if (int code = ParseValueListStrict(value.c_str(), 3)) return ReportPartError(c, partIndex, code, value);
      const double* v = SharedValues();
      // The part's name without its letter ties the three lines together: K1 gives the inductors
      // L1_1 and L1_2 and the coupling K1 between them.
      const std::string x = name.substr(1);
      line = "L" + x + "_1 " + node(2) + " " + node(3) + " " + G(v[0]) + " ;added by " + name + "\n";
      // Appended at once because line is used again for the coupling. The first inductor lies
      // across pins 2 and 3, the second across pins 0 and 1.
      Append(scope, line);
      Append(scope, "L" + x + "_2 " + node(0) + " " + node(1) + " " + G(v[1]) + " ;added by " + name + "\n");
      line = name + " L" + x + "_1 L" + x + "_2 " + G(v[2]) + "\n";
      break;
    }
    case kKindPulseSource: case kKindSineSource: {
      const std::string* model = p.Attribute("MODEL");
      int error = 0;
      const int row = kind == kKindPulseSource ? kModelPUL : kModelSIN;
      const int entry =
          model ? c.FindOrLoadModel(row, scope, AsciiUpperString(Trim(Expand(*model, scope))), &error) : -1;
      // Both source kinds take their waveform from the model, so nothing can be written without
      // one.
      if (entry < 0) return 15055;
      const ModelTableEntry& e = c.modelTable.entries[size_t(entry)];
      if (kind == kKindPulseSource) {
        // The model's first parameter also serves as the DC value, so that the operating point
        // agrees with the start of the pulse.
        const std::string first = e.parameters.substr(0, e.parameters.find(' '));
        line = PartHead(partIndex) + (ac ? " AC 1" : "") + " DC " + first + " PULSE " +
               ModelParameterText(e, e.parameters) + "\n";
        break;
      }
      // The sine model's series resistance becomes a resistor.
      std::string rs = "0.001";
      {
        // The blanks added at both ends let RS= match as the first item and let its value end at a
        // blank even as the last. Without an RS the default of 0.001 stays.
        std::string text = " " + AsciiUpperString(sineTexts[size_t(entry)]) + " ";
        const size_t at = text.find(" RS=");
        if (at != std::string::npos) rs = text.substr(at + 4, text.find(' ', at + 4) - at - 4);
      }
      // The resistance is expanded in the model's scope, not the part's, since its symbols belong
      // there. If it is 0, the source connects directly to pin 0 and no resistor is added.
      const bool series = ParseNumber(Expand(rs, e.scope).c_str()) != 0;
      // With a resistance the source drives a new interior node, and the resistor below joins that
      // node to pin 0.
      const std::string inner = series ? MakeInteriorNodeName("INTERIOR_NONE", scope) : node(0);
      line = name + " " + inner + " " + node(1) + (ac ? " AC 1" : "") + " SIN " + ModelParameterText(e, e.parameters) + "\n";
      if (series) line += "R" + name + " " + node(0) + " " + inner + " " + rs + " ;added by " + name + "\n";
      break;
    }
    case kKindTline:
      line = PartHead(partIndex) + (Spice2G() ? std::string() : ModelName(partIndex, false));
      // An empty value still needs its line break, which ValueAndIC would otherwise add.
      line += PartValueText(partIndex).empty() ? "\n" : ValueAndIC(partIndex, true);
      break;
    case kKindOpamp: {
      // With a model entry the line calls the subcircuit named after it; without one it falls back
      // to the MODEL text.
      const int entry = OpampModelEntry(partIndex);
      line = PartHead(partIndex) + (entry >= 0 ? " " + OpampSubcktName(entry) + "\n" : ModelName(partIndex, true));
      break;
    }
    case kKindMacro: case kKindSubckt: {
      // The definition's name comes from the scope this call opened. If there is none, the NAME or
      // FILE attribute has to serve.
      const int callee = CalleeScope(partIndex);
      std::string definition;
      if (callee >= 0) definition = c.symbols.Scope(callee).definitionName;
      else if (const std::string* n = p.Attribute(kind == kKindSubckt ? "NAME" : "FILE")) definition = Trim(Expand(*n, scope));
      // A macro's name may carry its parameter list: FILTER(R,C) is cut to FILTER. Without a
      // parenthesis find returns npos and the name stays whole.
      if (kind == kKindMacro) definition = definition.substr(0, definition.find('('));
      line = kind == kKindSubckt ? name + SubcircuitCallNodes(partIndex) : PartHead(partIndex);
      line += " " + AsciiUpperString(definition) + SubcktParams(partIndex, 'X') + "\n";
      break;
    }
    case 26 /*IofV*/: case 28 /*VofV*/:
      // The controlling pins draw no current, so a 1G resistor across them keeps their nodes from
      // being left without a DC path.
      line = PartHead(partIndex) + ValueAndIC(partIndex, true) + "R" + name + " " + node(2) + " " + node(3) + " 1G" +
             (kind == 26 ? " " : "") + ";added by " + name + "\n";
      break;
    case 27 /*IofI*/: case kKindVofI: {
      std::string value = PartValueText(partIndex);
      // The gain is made an expression unless it already starts with a brace. An empty one stays
      // empty.
      if (kind == kKindVofI && !value.empty() && value[0] != '{') value = "{" + value + "}";
      line = name + " " + node(0) + " " + node(1) + " V" + name + " " + value + "\n";
      // These elements are controlled by the current through a named voltage source, so a source
      // of 0 volts is put between the controlling pins to measure it.
      line += "V" + name + " " + node(2) + " " + node(3) + " 0 ;added by " + name + "\n";
      break;
    }
    case kKindLfIofV: case 33 /*LFVofV*/: case kKindZlfIofV: case 133 /*ZLFVofV*/:
      if (Spice2G()) {
        UnsupportedPart(line, partIndex);
        break;
      }
      // The controlling voltage is written from the part's own nodes, and the transfer function
      // goes through the node and function translation. The added resistor has the same purpose as
      // for the linear sources.
      line = name + " " + node(0) + " " + node(1) + " LAPLACE {V(" + node(2) + "," + node(3) + ")} = {" +
             TranslatePartValue(partIndex) + "}\n" + "R" + name + " " + node(2) + " " + node(3) + " 1G" +
             (kind == kKindLfIofV || kind == kKindZlfIofV ? " " : "") + ";added by " + name + "\n";
      break;
    case kKindNfi: case kKindNfv:
      if (Spice2G()) {
        UnsupportedPart(line, partIndex);
        break;
      }
      // PSpice takes VALUE = on the part's usual letter. SPICE3 takes V = or I = on a B element,
      // which fits the letter NetlistPartName chose.
      if (dialect == kDialectPSpice)
        line = name + " " + node(0) + " " + node(1) + " VALUE = {" + TranslatePartValue(partIndex) + "}\n";
      else
        line = name + " " + node(0) + " " + node(1) + " " + (kind == kKindNfv ? "V" : "I") + " = " +
               TranslatePartValue(partIndex) + "\n";
      FreqIgnored(line, partIndex);
      break;
    case kKindNtIofV: case 41 /*NTVofV*/:
      if (Spice2G()) {
        UnsupportedPart(line, partIndex);
        break;
      }
      line = name + " " + node(0) + " " + node(1) + " TABLE {V(" + node(2) + "," + node(3) + ")} = " +
             TranslatePartValue(partIndex) + "\nR" + name + " " + node(2) + " " + node(3) + " 1G;added by " + name + "\n";
      break;
    case kKindLtIofV: case 45 /*LTVofV*/: {
      if (Spice2G()) {
        UnsupportedPart(line, partIndex);
        break;
      }
      const std::string* keyword = p.Attribute("KEYWORD");
      // The optional keyword stands directly after the equals sign and before the table; without
      // it only a blank is left there.
      line = name + " " + node(0) + " " + node(1) + " FREQ {V(" + node(2) + "," + node(3) + ")} =" +
             (keyword ? Trim(*keyword) : std::string()) + " " + TranslatePartValue(partIndex) + "\nR" + name + " " +
             node(2) + " " + node(3) + " 1G;added by " + name + "\n";
      break;
    }
    case kKindGIofV: case kKindFIofI: case kKindEVofV: case kKindHVofI:
      line = PartHead(partIndex) + ValueAndIC(partIndex, true);
      break;
    case kKindVSwitch:
      if (Spice2G()) UnsupportedPart(line, partIndex);
      else line = PartHead(partIndex) + ModelName(partIndex, true);
      break;
    case kKindISwitch: {
      if (Spice2G()) {
        UnsupportedPart(line, partIndex);
        break;
      }
      const std::string* ref = p.Attribute("REF");
      // Without a reference the name V is assumed. The lookup passes kind 30, the voltage source,
      // so a source that was renamed is found under the name it has in the deck.
      std::string source = ref && !Trim(*ref).empty() ? Trim(Expand(*ref, scope)) : std::string("V");
      line = PartHead(partIndex) + " " + NetlistPartName(source, -1, 30, scope) + ModelName(partIndex, true);
      break;
    }
    case kKindK:
      CouplingLines(line, partIndex);
      break;
    case kKindAnalogState:
      // The part's line gets ground as its second node.
      line = PartHead(partIndex) + " 0" + ValueAndIC(partIndex, true);
      break;
    case kKindSParameterPort: {
      if (Spice2G()) {
        UnsupportedPart(line, partIndex);
        break;
      }
      // Four frequency-table sources, each controlling pair with a 1 G path.
      std::string file;
      // The name is expanded for symbols, but AsWrittenUnlessExpanded gets both forms so that the
      // written spelling can be kept.
      if (const std::string* written = p.Attribute("FILE")) file = AsWrittenUnlessExpanded(*written, Expand(*written, scope));
      const std::string* partName = p.Attribute("PART");
      const std::string title = partName ? AsciiUpperString(Trim(*partName)) : name;
      SParameterFile table;
      if (ReadSParameterPart(file, title, table)) return 15055;
      const std::string nodes[4] = {node(0), node(1), node(2), node(3)};
      std::string resistors;
      // The call fills resistors while operator+ holds only a reference to it. The operator reads
      // the text after the call has returned, so the resistor lines are complete.
      line = ExpandSParameterPart(table, title, nodes, &resistors) + resistors;
      break;
    }
    default:
      UnsupportedPart(line, partIndex);
      break;
  }
  // Only non-empty text is appended; a case that produced none writes nothing.
  if (!line.empty()) Append(scope, line);
  return 0;
}

// ---- digital lines

std::string SpiceDeckWriter::SupplyNode(int partIndex, const char* attribute, const char* fallback) {
  // Returns the supply node with a blank after it, ready to stand in front of the pins. A missing
  // attribute gives the global default, and a name that is on ground is written as 0.
  const SpicePart& p = Part(partIndex);
  const std::string* given = p.Attribute(attribute);
  std::string name = given ? Trim(Expand(*given, p.scope)) : std::string();
  if (name.empty()) name = fallback;
  else if (FindNodeNumberByName(c.nodeNames, AsciiUpperString(name), p.scope, -1, c.NodeScopes()) == 0 ||
           name == "0")
    name = "0";
  if (Spice2G()) name = AsciiUpperString(name);
  return name + " ";
}

std::string SpiceDeckWriter::DigitalNodes(int partIndex) {
  // Power and ground come first, then the pins in order. The line break at the end means that
  // whatever follows must start with a plus sign, as the models do when continuation is set.
  std::string out = SupplyNode(partIndex, "POWER NODE", "$G_DPWR") + SupplyNode(partIndex, "GROUND NODE", "$G_DGND");
  for (size_t k = 0; k < Part(partIndex).nodes.size(); ++k) out += (k ? " " : "") + PinNode(partIndex, k);
  return out + "\n";
}

std::string SpiceDeckWriter::DigitalModels(int partIndex, bool continuation) {
  const SpicePart& p = Part(partIndex);
  std::string out = continuation ? "+ " : "";
  auto model = [&](const char* attribute, const char* fallback) {
    const std::string* given = p.Attribute(attribute);
    std::string name = given ? Trim(Expand(*given, p.scope)) : std::string();
    if (name.empty()) name = fallback;
    if (Spice2G() && std::isdigit(static_cast<unsigned char>(name[0]))) name = "_" + name;
    return name;
  };
  // The timing model must come before the I/O model and is written only for kinds that have that
  // attribute.
  if (ComponentTypeHasAttr(p.kind, kAttrTimingModel)) out += model("TIMING MODEL", "Model") + " ";
  out += model("I/O MODEL", "IO_STD");
  return out;
}

std::string SpiceDeckWriter::IoLevel(int partIndex) { return AttributeText(partIndex, "IO_LEVEL", " IO_LEVEL=", nullptr, 0); }

// Ends the line even if both attributes are missing, so callers add no line break of their own.
std::string SpiceDeckWriter::IoLevelAndDelay(int partIndex) {
  return IoLevel(partIndex) + AttributeText(partIndex, "MNTYMXDLY", " MNTYMXDLY=", nullptr, 0) + "\n";
}

std::string SpiceDeckWriter::DigitalExpression(int partIndex, const char* attribute) {
  // The pin names read as the nodes they are on: temporary symbols of the
  // part's scope, taken away again afterwards.
  const SpicePart& p = Part(partIndex);
  const int scope = p.scope;
  // Remembers how many symbols the scope had, so that exactly the added ones can be removed.
  const size_t before = c.symbols.Entries(scope).size();
  if (p.definition)
    for (int k = 0; k < p.definition->PinCount() && size_t(k) < p.nodes.size(); ++k)
      c.symbols.AddSymbol(AsciiUpperString(p.definition->GetPinName(k)), nullptr, PinNode(partIndex, size_t(k)), scope, 0,
                          -1, 0, nullptr);
  // Must run while the pin symbols are in place, because it expands the text. With pin A on node
  // 5, an A in the expression is written as 5.
  const std::string body = AttributeText(partIndex, attribute, "+ ", nullptr, '\n');
  auto& entries = const_cast<std::vector<SymbolEntry>&>(c.symbols.Entries(scope));
  // Cuts the list back to its old length. If the pin names stayed, they would change the expansion
  // of later parts in the same scope.
  if (entries.size() > before) entries.resize(before);
  return body;
}

void SpiceDeckWriter::WriteDigitalPart(std::string& line, int partIndex) {
  const SpicePart& p = Part(partIndex);
  // SPICE 2G has no digital devices, so the part becomes a comment block.
  if (Spice2G()) {
    UnsupportedPart(line, partIndex);
    return;
  }
  const int kind = p.kind;
  const ComponentKindRow& row = ComponentKindTable[kind];
  const std::string name = PartSpiceName(partIndex) + " ";
  // The definition's data give the number of inputs; without a definition it is 0.
  const int inputs = p.definition ? p.definition->Data1 : 0;
  const int pins = int(p.nodes.size());
  // Counts the pins whose kind letter is one of those given, so "io" counts inputs and outputs
  // together.
  auto countPins = [&](const char* kinds) {
    int n = 0;
    if (p.definition)
      for (int k = 0; k < p.definition->PinCount(); ++k)
        if (std::strchr(kinds, p.definition->PinKindChar(k))) ++n;
    return n;
  };
  const std::string type = row.name;
  const std::string models = DigitalModels(partIndex, true);
  const std::string tail = IoLevelAndDelay(partIndex);
  switch (kind) {
    case kKindN:
      // The first three pins are the element's nodes, while the fourth is named by DGTLNET=. The
      // models stay on the same line, so they are asked for without the plus sign.
      line = name + PinNode(partIndex, 0) + " " + PinNode(partIndex, 1) + " " + PinNode(partIndex, 2) + " " +
             ModelName(partIndex, false) + " DGTLNET=" + PinNode(partIndex, 3) + " " + DigitalModels(partIndex, false) +
             AttributeText(partIndex, "IS", " IS=", nullptr, ' ') + "\n";
      return;
    case kKindO:
      line = name + PinNode(partIndex, 0) + " " + PinNode(partIndex, 1) + " " + ModelName(partIndex, false) +
             " DGTLNET=" + PinNode(partIndex, 2) + " " + DigitalModels(partIndex, false) + "\n";
      return;
    case kKindAdc: case kKindDac:
      line = name + type + "(" + std::to_string(inputs) + ") " + DigitalNodes(partIndex) + models + tail;
      return;
    case 58: case 59: case 64: case 65: case 78: case 79: case 84: case 85: case 100:
      // The type names of these kinds take no counts.
      line = name + type + " " + DigitalNodes(partIndex) + models + tail;
      return;
    case 60: case 61: case 62: case 63: case 80: case 81: case 82: case 83:
      // One gate with its number of inputs: three inputs give "(3)".
      line = name + type + "(" + std::to_string(inputs) + ") " + DigitalNodes(partIndex) + models + tail;
      return;
    case 66: case 67: case 72: case 73: case 86: case 87: case 92: case 93: case 94: case 95: case 96: case 97:
      // The number in parentheses is how many devices the line holds, here a single one.
      line = name + type + "(1) " + DigitalNodes(partIndex) + models + tail;
      return;
    case 68: case 69: case 70: case 71: case 74: case 75: case 76: case 77: case 88: case 89: case 90: case 91:
      // Inputs per gate and then the number of gates: three inputs give "(3,1)".
      line = name + type + "(" + std::to_string(inputs) + ",1) " + DigitalNodes(partIndex) + models + tail;
      return;
    case kKindPullup: case kKindPulldn:
      // Every pin carries its own resistor, so the count is that of the pins.
      line = name + type + "(" + std::to_string(pins) + ") " + DigitalNodes(partIndex) + models + IoLevel(partIndex) + "\n";
      return;
    case kKindStim: case 130 /*DIGITAL STATE*/: {
      // A digital state is written as a stimulus one bit wide whose value is set at time 0 and
      // never changes.
      std::string format = kind == kKindStim ? AttributeText(partIndex, "FORMAT", "", nullptr, 0) : std::string("1");
      // A format that yields no width would give STIM(0, so at least 1 is written.
      const int width = std::max(1, CheckLevelString(format.c_str()));
      line = name + "STIM(" + std::to_string(width) + "," + format + ") " + DigitalNodes(partIndex) + models +
             IoLevel(partIndex);
      const std::string* step = p.Attribute("TIMESTEP");
      // A time step of 0, or text that does not read as a number other than 0, is left out.
      if (step && !Trim(*step).empty() && ParseNumber(Trim(*step).c_str()) != 0) line += " TIMESTEP=" + Trim(*step);
      line += "\n";
      // The digital state's body starts with "0 " as its time, and the value follows. A stimulus
      // gives its own times in COMMAND.
      const std::string body = kind == kKindStim ? AttributeText(partIndex, "COMMAND", "+ ", nullptr, ' ')
                                                 : AttributeText(partIndex, "VALUE", "+ 0 ", nullptr, ' ');
      if (!body.empty()) line += body + "\n";
      return;
    }
    case kKindLogicExp:
      // Inputs and outputs are counted by pin kind here. The expression comes last because it
      // brings its own continuation lines.
      line = name + type + "(" + std::to_string(countPins("i")) + "," + std::to_string(countPins("o")) + ") " +
             DigitalNodes(partIndex) + models + tail + DigitalExpression(partIndex, "LOGIC");
      return;
    case kKindPinDly:
      // The three counts are the paths, taken as inputs plus outputs, then the enable and the
      // reference pins.
      line = name + type + "(" + std::to_string(countPins("io")) + "," + std::to_string(countPins("e")) + "," +
             std::to_string(countPins("r")) + ") " + DigitalNodes(partIndex) + models + tail +
             DigitalExpression(partIndex, "PINDELAY");
      return;
    case kKindConstraint:
      // The count comes from the definition where there is one, and from the connected nodes
      // otherwise.
      line = name + type + "(" + std::to_string(p.definition ? p.definition->PinCount() : pins) + ") " +
             DigitalNodes(partIndex) + models + tail + DigitalExpression(partIndex, "CONSTRAINT");
      return;
    case kKindFstim:
      // FILE always appears, with the word FILE as its default, while the signal names are written
      // only if given.
      line = name + type + "(" + std::to_string(pins) + ") " + DigitalNodes(partIndex) + models +
             AttributeText(partIndex, "FILE", " FILE=", "FILE", ' ') + IoLevel(partIndex) +
             AttributeText(partIndex, "SIGNAMES", " SIGNAMES=", nullptr, ' ') + "\n";
      return;
    case 128 /*DIGITAL SWITCH*/:
      UnsupportedPart(line, partIndex);
      return;
    default:
      // These kinds have two counts, inputs and the remaining pins: 4 inputs among 7 pins give
      // "(4,3)". FILE and DATA are each a continuation line of their own if present. A kind not
      // handled here leaves the line empty, and WritePart then appends nothing.
      if (kind >= 101 && kind <= 112) {
        line = name + type + "(" + std::to_string(inputs) + "," + std::to_string(pins - inputs) + ") " +
               DigitalNodes(partIndex) + models + "\n" + AttributeText(partIndex, "FILE", "+ FILE=", nullptr, '\n') +
               AttributeText(partIndex, "DATA", "+ DATA=", nullptr, '\n') + "+" + tail;
      }
      return;
  }
}

}  // namespace kv
