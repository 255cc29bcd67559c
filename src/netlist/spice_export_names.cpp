// Netlist names of an export: part names with their dialect's letters made
// unique in their scope, node names (labels, pin names inside subcircuits,
// node numbers), and the translation of expressions and statements:
// node references, output-variable forms and function names.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "circuit/component_kind_table.h"
#include "circuit/node_names.h"
#include "circuit/schematic_records.h"
#include "expr/predefined_names.h"
#include "netlist/build_state.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_text.h"
#include "netlist/spice_deck_writer.h"
#include "platform/paths.h"

namespace kv {

namespace {

using platform::EqualsNoCase;

// Empty text does not count as a number, and neither does text with a sign or a point: "12"
// passes, "-1" and "1.5" do not. The atoi calls behind this test therefore see plain digits.
bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text must be longer than the suffix itself, so a bare "$ATOD" is an ordinary name. Case does
// not matter.
bool IsInterfaceName(const std::string& s) {
  if (s.size() <= 5) return false;
  const std::string end = AsciiUpperString(s.substr(s.size() - 5));
  return end == "$ATOD" || end == "$DTOA";
}

// The point is a name character, so 1.5 stays in one piece. Plus and minus are not, which is why
// ExpressionFields treats an exponent's sign separately. The cast is needed because isalnum is
// undefined for negative char values.
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.' || c == '#' || c == ':' ||
         c == '%' || c == '@' || c == '\'' || c == '?';
}

// Fields of an expression or statement: names and numbers, runs of blanks,
// and every other character on its own. Joining them gives the text back.
std::vector<std::string> ExpressionFields(const std::string& text) {
  // "V(1, 2)" gives V, (, 1, the comma, the blank, 2 and ). No field is ever empty, so callers may
  // look at a field's first character without a check.
  std::vector<std::string> f;
  for (size_t i = 0; i < text.size();) {
    const char ch = text[i];
    size_t j = i + 1;
    if (ch == ' ' || ch == '\t') {
      while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    } else if (IsNameChar(ch)) {
      // The sign is taken only when the field began with a digit and the character before the sign
      // is an E. So 1.5E-3 is one field, while E-3 is the three fields E, - and 3.
      while (j < text.size() && (IsNameChar(text[j]) ||
                                 // an exponent's sign belongs to its number
                                 ((text[j] == '+' || text[j] == '-') && std::isdigit(static_cast<unsigned char>(text[i])) &&
                                  (text[j - 1] == 'E' || text[j - 1] == 'e'))))
        ++j;
    }
    f.push_back(text.substr(i, j - i));
    i = j;
  }
  return f;
}

// A null replacement leaves the name as it is. LOG becomes LOG10 for SPICE 2G and PSpice but stays
// LOG for SPICE3, where LOG10 is the name that changes.
struct FunctionName { const char* name; const char* spice2gAndPSpice; const char* spice3; };
constexpr FunctionName kFunctionNames[] = {
    {"ATN", "ATAN", "ATAN"}, {"LOG", "LOG10", nullptr}, {"LN", "LOG", nullptr}, {"LOG10", nullptr, "LOG"},
    {"PI", "3.14159", "3.14159"}, {"T", "TIME", "TIME"}, {"POW", "PWR", "PWR"}, {"VAP", "VA", "VA"},
    {"VAM", "VA", "VA"}, {"VBP", "VB", "VB"}, {"VBM", "VB", "VB"},
};

// The suffix is added to the variable inside the call, so MAG(V(1)) becomes VM(1).
struct OutputForm { const char* function; const char* suffix; };
constexpr OutputForm kOutputForms[] = {{"RE", "R"}, {"IM", "I"}, {"MAG", "M"}, {"PH", "P"}, {"GD", "G"}, {"DB", "DB"}};

}  // namespace

// Tells whether a value is more than a plain number with an optional sign, exponent and unit
// letters. 10K and -1.5E-3 need no braces; R1, 2*R1 and "10 K" do. Blank text needs none.
bool NeedsBraces(const std::string& textIn) {
  const std::string text = AsciiUpperString(textIn);
  size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
  if (a == std::string::npos) return false;
  if (text[a] == '{' || text[b] == '}') return false;
  size_t i = a;
  if (text[i] == '+' || text[i] == '-') ++i;
  bool digits = false;
  while (i <= b && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) {
    digits |= text[i] != '.';
    ++i;
  }
  // Without a digit the text is a name, a lone sign or a lone point, none of which reads as a
  // number.
  if (!digits) return true;
  // An E counts as an exponent only with a digit or sign after it. Otherwise it falls through to
  // the loop over unit letters, so 1E still passes as a number.
  if (i <= b && text[i] == 'E' && i + 1 <= b &&
      (std::isdigit(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '+' || text[i + 1] == '-')) {
    ++i;
    if (text[i] == '+' || text[i] == '-') ++i;
    while (i <= b && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  }
  while (i <= b && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
  return i <= b;
}

// ---- part names

std::string SpiceDeckWriter::NetlistPartName(const std::string& nameIn, int partIndex, int kind, int scope) {
  // Serves two kinds of caller. With a part index it gives that part its name and stores it, and
  // later calls return the stored one. With index -1 the text is a reference found in some value
  // or expression, and nothing is stored for it.
  if (partIndex >= 0 && !spiceNames[size_t(partIndex)].empty()) return spiceNames[size_t(partIndex)];
  const std::string name = AsciiUpperString(nameIn);
  if (name.empty()) return std::string();
  const bool digitFirst = std::isdigit(static_cast<unsigned char>(name[0])) != 0;
  // Kind 0 means the caller does not know what the text stands for. Text starting with a digit is
  // then taken as a number and never matched against part names.
  if (kind == 0 && digitFirst) return name;
  char letter = kind > 0 && kind < kComponentKindCount ? ComponentKindTable[kind].letter : 0;
  // SPICE3 has other element letters for these kinds than the table. WritePart writes the matching
  // B element form for the function sources.
  if (dialect == kDialectSpice3 && (kind == kKindNfi || kind == kKindNfv)) letter = 'B';
  if (dialect == kDialectSpice3 && kind == kKindGaasfet) letter = 'Z';
  std::string candidate = name;
  // With the letter R, a part called LOAD becomes RLOAD while R1 stays R1.
  if (kind != 0 && letter && name[0] != letter) candidate = std::string(1, letter) + name;
  int counter = 0;
  // Each new candidate is checked against all parts again, since a numbered name may itself be
  // taken. Only the first pass resolves references, because only then does the candidate still
  // stem from the given name.
  for (bool firstPass = true;; firstPass = false) {
    bool clash = false;
    for (size_t i = 0; i < c.parts.size() && !clash; ++i) {
      const SpicePart& other = c.parts[i];
      // Names need to be unique within one scope only, and parts that get no element line take up
      // no name.
      if (int(i) == partIndex || other.scope != scope || other.kind <= 0 || other.kind >= kComponentKindCount) continue;
      const int type = ComponentKindTable[other.kind].definitionType;
      if (type == kDefTypePinLetters || type == kDefTypeNoPins) continue;
      const std::string* otherName = other.Attribute("PART");
      const std::string upperName = otherName ? AsciiUpperString(*otherName) : std::string();
      const std::string& otherSpice = spiceNames[i];
      // A reference to a part resolves to the name the part was given.
      if (firstPass && upperName == name && !otherSpice.empty() && !(digitFirst && partIndex < 0))
        return otherSpice;
      // Both the drawn and the assigned names are compared, because parts later in the list have
      // no assigned name yet. LOAD must not become RLOAD if a later part is called RLOAD.
      if (upperName == candidate || otherSpice == candidate) clash = true;
    }
    if (!clash) break;
    // A reference of unknown kind is never renumbered: if the part it clashes with has no assigned
    // name yet, the text goes back in capitals.
    if (kind == 0) return name;
    // The original name is dropped after a clash. If RLOAD is taken, LOAD becomes R1, then R2 and
    // so on until one is free.
    candidate = std::string(1, letter ? letter : 'X') + std::to_string(++counter);
  }
  if (partIndex >= 0) spiceNames[size_t(partIndex)] = candidate;
  return candidate;
}

std::string SpiceDeckWriter::PartSpiceName(int partIndex) {
  // The index must be valid. A part that was given no name falls back to its own name in capitals,
  // without any test for uniqueness.
  if (!spiceNames[size_t(partIndex)].empty()) return spiceNames[size_t(partIndex)];
  const std::string* name = Part(partIndex).Attribute("PART");
  return name ? AsciiUpperString(*name) : std::string();
}

void SpiceDeckWriter::AssignSpiceNames() {
  // This has to run before references are translated, since a reference resolves only to a part
  // that already has its name. List order decides who keeps a contested name. Parts without a name
  // or with a kind of 0 or less keep an empty entry.
  for (size_t i = 0; i < c.parts.size(); ++i) {
    const SpicePart& p = c.parts[i];
    const std::string* name = p.Attribute("PART");
    if (!name || name->empty() || p.kind <= 0) continue;
    NetlistPartName(*name, int(i), p.kind, p.scope);
  }
}

// ---- node names

std::vector<std::string> SpiceDeckWriter::ScopePinNames(int scope) const {
  // Scopes 0 and 1 are not subcircuits, so they have no pins.
  if (scope < 2 || scope >= c.symbols.ScopeCount()) return {};
  // The calling part names the pins of its definition.
  const ScopeRecord& r = c.symbols.Scope(scope);
  for (const SpicePart& p : c.parts)
    if (p.scope == r.parentScope && (p.kind == kKindMacro || p.kind == kKindSubckt)) {
      const std::string* name = p.Attribute("PART");
      // The call belongs to this scope when its qualified name equals the scope's prefix; the
      // parent scope alone would also fit sibling calls.
      if (name && QualifyName(c.symbols, *name, r.parentScope) == r.namePrefix) return p.pinNames;
    }
  // No calling part was found, so the parameters recorded with the scope serve as pin names.
  return r.callParams;
}

bool SpiceDeckWriter::IsScopePinName(int scope, const std::string& name) const {
  for (const std::string& pin : ScopePinNames(scope))
    if (EqualsNoCase(pin, name)) return true;
  return false;
}

void SpiceDeckWriter::NumberGroups() {
  // A schematic's nodes keep the numbers its drawing shows, a text
  // circuit's nodes named by a number keep it; the other nodes are numbered
  // after the highest of those, in the order of the node-name table.
  groupNumber.clear();
  int highest = 0;
  // Number names are claimed in a first pass so that no counted number can collide with them. Only
  // scope 1 counts, and a node with several number names keeps the first. With nodes named 3, OUT
  // and 7, OUT gets 8.
  for (const NodeNameEntry& e : c.nodeNames)
    if (e.scope == 1 && AllDigits(e.name) && !groupNumber.count(e.node)) {
      groupNumber[e.node] = std::atoi(e.name.c_str());
      highest = std::max(highest, groupNumber[e.node]);
    }
  // SPICE 2G interior nodes draw from this same counter, which keeps them apart from the nodes
  // numbered here.
  nextNumber = highest + 1;
  for (const NodeNameEntry& e : c.nodeNames)
    if (!groupNumber.count(e.node)) groupNumber[e.node] = nextNumber++;
}

int SpiceDeckWriter::NodeNumberOfGroup(int group) {
  auto it = groupNumber.find(group);
  // A node not met before takes the next free number, and storing it makes later calls for the
  // same node agree.
  if (it != groupNumber.end()) return it->second;
  return groupNumber[group] = nextNumber++;
}

std::string SpiceDeckWriter::NodeNameOfGroup(int group, int scope) {
  // The node of the table's first entry is ground. After it come, in order of preference,
  // interface names, global names, pin names, other labels and finally the number. SPICE 2G skips
  // the names in the middle and goes from interface names straight to numbers.
  if (c.nodeNames.empty() || group == c.nodeNames[0].node) return "0";
  const NodeNameScopes scopes = c.NodeScopes();
  // An interface node keeps its name in every dialect.
  for (size_t e = 0; e < c.nodeNames.size(); ++e)
    if (c.nodeNames[e].node == group && c.nodeNames[e].scope == scope) {
      const std::string name = NodeNameText(c.nodeNames, int(e), scope, true, scopes);
      if (IsInterfaceName(name)) return name;
    }
  if (!Spice2G()) {
    // A global node ($G_DPWR of the digital supply) is that node in every
    // scope, whichever scope first named it.
    for (const NodeNameEntry& e : c.nodeNames)
      if (e.node == group && IsGlobalNodeName(e.name)) return e.name;
    // Pin names are searched before other labels, so a node that has both shows its pin name
    // whichever entry comes first in the table.
    if (scope > 1)
      for (size_t e = 0; e < c.nodeNames.size(); ++e)
        if (c.nodeNames[e].node == group && c.nodeNames[e].scope == scope) {
          const std::string name = NodeNameText(c.nodeNames, int(e), scope, true, scopes);
          if (IsScopePinName(scope, name)) return AsciiUpperString(name);
        }
    for (size_t e = 0; e < c.nodeNames.size(); ++e)
      if (c.nodeNames[e].node == group && c.nodeNames[e].scope == scope) {
        const std::string name = NodeNameText(c.nodeNames, int(e), scope, true, scopes);
        // A name made of digits is not used as text, because the number kept in groupNumber may
        // differ from it. Nodes called $D_NC are numbered as well.
        if (!AllDigits(name) && !name.empty() && name != "$D_NC") return AsciiUpperString(name);
      }
  }
  return std::to_string(NodeNumberOfGroup(group));
}

std::string SpiceDeckWriter::NodeName(int entry, int scope) {
  // An entry outside the table, such as the -1 of a failed lookup, reads as ground.
  if (entry < 0 || size_t(entry) >= c.nodeNames.size()) return "0";
  return NodeNameOfGroup(c.nodeNames[size_t(entry)].node, scope);
}

std::string SpiceDeckWriter::MakeInteriorNodeName(const std::string& base, int scope) {
  if (Spice2G()) return std::to_string(nextNumber++);
  if (interiorCounter == 0) interiorCounter = 1;
  // The counter runs on across calls and bases. A base of INTERIOR_NONE gives INTERIOR_NONE1, then
  // INTERIOR_NONE2, skipping names the scope already uses.
  for (;; ++interiorCounter) {
    const std::string name = base + std::to_string(interiorCounter);
    if (FindNodeByName(c.nodeNames, name, scope, -1, c.NodeScopes()) < 0) {
      // The new name is not entered in the node table, so without this step the next call would
      // find the same name free again.
      ++interiorCounter;
      return name;
    }
  }
}

// ---- translation of texts

std::string SpiceDeckWriter::BuildNodeListText(std::vector<std::string> f, int scope, int flags) {
  // 1. Node references inside the calls of V, I, D and the other variables.
  std::vector<int> open;  // field index of each open call's name, -1 for other parentheses
  // Runs parallel to the stack of open calls: both must be pushed and popped together, since the
  // bracket rule below looks at the top of each.
  std::vector<bool> digitalCall;
  auto previousName = [&](size_t i) -> int {
    // The call's name: the last field before "(" that is no blank.
    for (size_t k = i; k-- > 0;) {
      // Blanks between a name and its parenthesis are skipped, so "V (1)" is a call too.
      if (f[k].find_first_not_of(" \t") == std::string::npos) continue;
      return int(k);
    }
    return -1;
  };
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == "(") {
      const int name = previousName(i);
      // Only the outermost call counts. Parentheses inside it are pushed as -1, and the fields
      // within them are left alone.
      const bool call = name >= 0 && IsNameChar(f[size_t(name)][0]) &&
                        IsPredefinedVariableName(AsciiUpperString(f[size_t(name)]).c_str()) &&
                        std::find_if(open.begin(), open.end(), [](int o) { return o >= 0; }) == open.end();
      open.push_back(call ? name : -1);
      digitalCall.push_back(call && EqualsNoCase(f[size_t(name)], "D"));
      continue;
    }
    if (f[i] == ")") {
      // A closing parenthesis without a partner is ignored rather than popping an empty stack.
      if (!open.empty()) open.pop_back(), digitalCall.pop_back();
      continue;
    }
    if (open.empty() || open.back() < 0 || !IsNameChar(f[i][0])) continue;
    const std::string& text = f[i];
    std::string node;
    if (IsInterfaceName(text)) {
      node = text;
    } else if (int entry = FindNodeByName(c.nodeNames, AsciiUpperString(text), scope, -1, c.NodeScopes());
               entry >= 0) {
      node = NodeName(entry, scope);
    } else if (AllDigits(text)) {
      // A number that is no node's name is taken as a group number and goes through the same
      // choice of name as any other node.
      node = NodeNameOfGroup(std::atoi(text.c_str()), scope);
    } else {
      continue;  // a part or something else: left for the part names below
    }
    // Bit 0x1000 asks for brackets around named nodes. Numbers stay bare, as do nodes inside D( ),
    // and SPICE 2G gets no brackets at all.
    if (!Spice2G() && (flags & 0x1000) && !std::isdigit(static_cast<unsigned char>(node[0])) && !digitalCall.back())
      node = "[" + node + "]";
    f[i] = node;
  }
  // 2. Output-variable forms: DB(V(1,2)) is VDB(1,2).
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i + 4 < f.size() && !changed; ++i) {
      const OutputForm* form = nullptr;
      for (const OutputForm& o : kOutputForms)
        if (EqualsNoCase(f[i], o.function)) form = &o;
      // The pattern has to be adjacent fields: a blank between DB( and V stops the match and
      // leaves the text unchanged.
      if (!form || f[i + 1] != "(" || !IsNameChar(f[i + 2][0]) || f[i + 3] != "(") continue;
      size_t close = i + 4;
      while (close < f.size() && f[close] != ")") ++close;
      if (close + 1 >= f.size() || f[close + 1] != ")") continue;
      f[i] = f[i + 2] + form->suffix;
      // The outer closing parenthesis goes first because it lies further back; erasing the front
      // fields first would shift its index. The search then starts again, and since each rewrite
      // removes three fields it must end.
      f.erase(f.begin() + long(close) + 1);
      f.erase(f.begin() + long(i) + 1, f.begin() + long(i) + 3);
      changed = true;
    }
  }
  // 3. Function names of the dialect.
  for (std::string& field : f) {
    if (!IsNameChar(field[0])) continue;
    const std::string upper = AsciiUpperString(field);
    // This comes before the table, which would give PWR. powerUsed records that the text now
    // relies on the name POWER.
    if (upper == "POW" && !Spice2G() && options.analysisMask >= 0) {
      field = "POWER";
      powerUsed = true;
      continue;
    }
    for (const FunctionName& fn : kFunctionNames) {
      if (upper != fn.name) continue;
      const char* replacement = dialect == kDialectSpice3 ? fn.spice3 : fn.spice2gAndPSpice;
      if (replacement) field = replacement;
      // One replacement per field: LN becomes LOG and must not go on to become LOG10.
      break;
    }
  }
  // 4. Joined; a name standing alone in a call's list is a part reference.
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    std::string field = f[i];
    // Looks past blanks for the next field on either side. It reads the fields in f, which this
    // loop does not change, so earlier replacements do not affect the test.
    auto neighbour = [&](size_t k, int step) -> std::string {
      for (long j = long(k) + step; j >= 0 && size_t(j) < f.size(); j += step)
        if (f[size_t(j)].find_first_not_of(" \t") != std::string::npos) return f[size_t(j)];
      return std::string();
    };
    const std::string before = neighbour(i, -1), after = neighbour(i, 1);
    // In I(LOAD) the name is alone between parentheses and becomes RLOAD if the part was written
    // so. Bracketed nodes start with "[" and are passed over. The lookup is made in scope 1
    // whatever scope the text has.
    if (IsNameChar(field[0]) && !std::isdigit(static_cast<unsigned char>(field[0])) && (before == "(" || before == ",") &&
        (after == ")" || after == ","))
      field = NetlistPartName(field, -1, 0, 1);
    out += field;
  }
  if (Spice2G()) out = AsciiUpperString(out);
  return out;
}

// Returns false at the first name inside a V( ) that the node table lacks. Numbers and interface
// names pass without a lookup, and names outside V( ) are not examined.
bool SpiceDeckWriter::VoltagesOnDeckNodes(const std::string& expression, int scope) {
  // The names inside V( ... ) must be nodes the deck has: a node a model
  // adds inside its device (a collector behind RC) is no node of the deck.
  const std::vector<std::string> f = ExpressionFields(expression);
  int depth = 0, voltageDepth = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == "(") {
      ++depth;
      size_t k = i;
      while (k > 0 && f[k - 1].find_first_not_of(" \t") == std::string::npos) --k;
      // Holds the depth at which the outermost V( opened, so parentheses nested inside it do not
      // end the check early. For V( at depth 1, only the closing one at depth 1 clears it.
      if (!voltageDepth && k > 0 && EqualsNoCase(f[k - 1], "V")) voltageDepth = depth;
    } else if (f[i] == ")") {
      if (depth-- == voltageDepth) voltageDepth = 0;
    } else if (voltageDepth && IsNameChar(f[i][0]) && !AllDigits(f[i]) && !IsInterfaceName(f[i]) &&
               FindNodeByName(c.nodeNames, AsciiUpperString(f[i]), scope, -1, c.NodeScopes()) < 0) {
      return false;
    }
  }
  return true;
}

std::string SpiceDeckWriter::TranslateStatement(const std::string& text, int scope) {
  return BuildNodeListText(ExpressionFields(text), scope, 0);
}

// Tries each name in the text, wherever it stands, as a part reference in the given scope.
std::string SpiceDeckWriter::TranslatePartReferences(const std::string& text, int scope) {
  std::vector<std::string> f = ExpressionFields(text);
  bool changed = false;
  for (std::string& field : f) {
    if (!IsNameChar(field[0]) || std::isdigit(static_cast<unsigned char>(field[0]))) continue;
    const std::string named = NetlistPartName(field, -1, 0, scope);
    // An unmatched name comes back in capitals, so the comparison is with capitals too. Otherwise
    // a lower-case word would count as renamed.
    if (named != AsciiUpperString(field)) {
      field = named;
      changed = true;
    }
  }
  // Text without a renamed part goes back untouched, with its case kept.
  if (!changed) return text;
  std::string out;
  for (const std::string& field : f) out += field;
  return out;
}

std::string SpiceDeckWriter::Expand(const std::string& text, int scope) {
  std::string out;
  // A nonzero result means the expansion failed; the text is then used unexpanded, in capitals.
  if (c.symbols.ExpandText(out, scope, text, false)) return AsciiUpperString(text);
  return out;
}

std::string SpiceDeckWriter::PartValueText(int partIndex) {
  const SpicePart& p = Part(partIndex);
  // The table's first attribute of a kind is the one that holds its value. An id of 0 means the
  // kind has none, and the result is empty.
  const int id = p.kind > 0 && p.kind < kComponentKindCount ? ComponentKindTable[p.kind].attributes[0] : 0;
  const std::string* value = id ? p.Attribute(AttributeNameTable[id]) : nullptr;
  if (!value) return std::string();
  // Expansion comes first so that part names brought in by a symbol are renamed too.
  return TranslatePartReferences(Expand(*value, p.scope), p.scope);
}

std::string SpiceDeckWriter::TranslatePartValue(int partIndex) {
  return BuildNodeListText(ExpressionFields(PartValueText(partIndex)), Part(partIndex).scope, 0);
}

std::string SpiceDeckWriter::TranslateNodeNames(const std::string& text, int scope, bool bracket) {
  std::vector<std::string> f = ExpressionFields(text);
  for (size_t i = 0; i < f.size(); ++i) {
    if (!IsNameChar(f[i][0]) || std::isdigit(static_cast<unsigned char>(f[i][0]))) continue;
    size_t next = i + 1;
    while (next < f.size() && f[next].find_first_not_of(" \t") == std::string::npos) ++next;
    // A name before a parenthesis is a function or variable, even if a node has the same name: in
    // V(OUT) only OUT is looked up.
    if (next < f.size() && f[next] == "(") continue;
    const int entry = FindNodeByName(c.nodeNames, AsciiUpperString(f[i]), scope, -1, c.NodeScopes());
    if (entry < 0) continue;
    std::string node = NodeName(entry, scope);
    if (!Spice2G() && bracket && !std::isdigit(static_cast<unsigned char>(node[0]))) node = "[" + node + "]";
    f[i] = node;
  }
  std::string out;
  for (const std::string& field : f) out += field;
  return AsciiUpperString(out);
}

std::string SpiceDeckWriter::BraceSymbols(const std::string& text, int scope, bool wrap) {
  std::string out = text;
  // Symbols that stay symbols in the deck (.PARAM values and the parameters
  // of a macro) go in braces.
  std::vector<std::string> names;
  // A scope may come up twice here, which does no harm because the list is only searched for
  // membership.
  for (int s : {scope, 0, 1}) {
    if (s < 0 || s >= c.symbols.ScopeCount()) continue;
    for (const SymbolEntry& e : c.symbols.Entries(s))
      if (e.assignment && !e.IsFunction()) names.push_back(e.name);
  }
  if (!names.empty()) {
    std::vector<std::string> f = ExpressionFields(out);
    int depth = 0;
    out.clear();
    for (const std::string& field : f) {
      // Symbols already inside braces are left alone, so applying this twice does not nest the
      // braces.
      if (field == "{") ++depth;
      if (field == "}") --depth;
      const bool symbol = depth == 0 && IsNameChar(field[0]) &&
                          std::find(names.begin(), names.end(), AsciiUpperString(field)) != names.end();
      out += symbol ? "{" + field + "}" : field;
    }
  }
  if (wrap) {
    // After a leading number, a delimiter outside braces makes an expression.
    size_t i = 0;
    while (i < out.size() && (std::isalnum(static_cast<unsigned char>(out[i])) || out[i] == '.')) ++i;
    static const char* kDelimiters = " ,=()[]<>^~*/+-'!|&";
    int depth = 0;
    bool expression = false;
    // With a symbol RX, 2*RX has become 2*{RX}. The * after the leading 2 lies outside braces, so
    // the whole is rewritten as {2*RX}. A plain 10K or a lone {RX} has no such delimiter and
    // stays.
    for (size_t k = i; k < out.size(); ++k) {
      if (out[k] == '{') ++depth;
      else if (out[k] == '}') --depth;
      else if (depth == 0 && std::strchr(kDelimiters, out[k])) expression = true;
    }
    const bool braced = !out.empty() && out.front() == '{' && out.back() == '}';
    if (expression && !braced) {
      // One pair of braces around the whole: those of its symbols go.
      std::string collapsed;
      for (char ch : out)
        if (ch != '{' && ch != '}' && !(ch == ' ' && !collapsed.empty() && collapsed.back() == ' ')) collapsed += ch;
      out = "{" + collapsed + "}";
    }
  }
  return out;
}

}  // namespace kv
