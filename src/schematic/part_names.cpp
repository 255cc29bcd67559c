/*
 * Hands out automatic part names from per-letter counters, renumbers a whole circuit, and carries
 * changed names into the texts that refer to them. Renaming runs in two stages: first the items or
 * statements are walked to collect (old, new) pairs, then the pairs are applied to the texts
 * through RenameInText, which rests on ReplaceNameTokens. Text areas are cut into statements
 * first, so that only naming statements change. RenameDefines takes the pairs that
 * ConflictingDefines returns, while RenameComponents builds its own and also resets the caller's
 * counters.
 */
#include "schematic/part_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "core/text_helpers.h"
#include "netlist/netlist_circuit.h"

namespace kv {

namespace {

// The slot after the letters, which use 0 for A to 25 for Z.
constexpr int kBlankCounter = 26;

int KindOf(const SchematicItem& item) { return item.def ? item.def->Kind : -1; }

// Gives 0 both for a kind outside the table, such as the -1 KindOf returns for an item without a
// definition, and for a kind whose letter is blank, so callers need one test.
char PrefixLetter(int kind) {
  if (kind < 0 || kind >= kComponentKindCount) return 0;
  const char c = ComponentKindTable[kind].letter;
  return c == ' ' ? 0 : c;
}

// Digits, underscores, colons and quotes are not delimiters, so R1 is not found inside R10 or
// R1_A, while it is found in I(R1) and R1*2.
bool IsDelimiter(char c) { return c == '\0' || std::strchr(" \t\r\n,;=()[]<>{}^~*/+-'!|&.", c) != nullptr; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// The statements whose names follow the parts they name.
bool IsNamingStatement(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  for (const char* keyword : {".DEFINE", ".IC", ".NODESET", ".PARAM", ".FUNC"}) {
    const size_t n = std::strlen(keyword);
    if (i + n > s.size() || !EqualNoCase(s.substr(i, n), keyword)) continue;
    // The keyword must end here, at white space or at a parenthesis; otherwise a longer word such
    // as .ICE would pass for .IC.
    if (i + n == s.size() || std::isspace(static_cast<unsigned char>(s[i + n])) || s[i + n] == '(') return true;
  }
  return false;
}

using NamePairs = std::vector<std::pair<std::string, std::string>>;

// Applies every (old, new) pair in order, each seeing only the text that
// no earlier pair put in.
bool RenameInText(std::string& text, const NamePairs& pairs) {
  // The mask lets names be swapped. With the pairs R1 to R2 and R2 to R1, "R1+R2" first becomes
  // "R2+R2" while the mask blanks the first name; the second pair then skips that place and gives
  // "R2+R1".
  std::string mask = text;
  bool changed = false;
  for (const auto& [from, to] : pairs) changed |= ReplaceNameTokens(text, &mask, from, to);
  return changed;
}

bool IsDefineStatement(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return IsNamingStatement(s) && s.size() >= i + 7 && EqualNoCase(s.substr(i, 7), ".DEFINE");
}

// The symbol a .DEFINE statement defines: letters, digits and underscores
// after the keyword.
std::string DefinedSymbol(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  i += 7;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  size_t end = i;
  while (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_')) ++end;
  return std::string(s.substr(i, end - i));
}

// The statements of a text area: each line with its "+" continuation lines.
std::vector<std::string_view> Statements(std::string_view text) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    // Only a "+" in the very first column continues a statement; after a blank it begins a new
    // one.
    while (end < text.size() && text[end] == '+') {
      const size_t next = text.find('\n', end);
      end = next == std::string::npos ? text.size() : next + 1;
    }
    out.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

// The text area statement by statement (a line and its "+" lines).
void RenameInStatements(std::string& text, const NamePairs& pairs) {
  // The result grows in a string of its own because the statements are views into `text`, which
  // may be replaced only after the loop.
  std::string out;
  for (std::string_view s : Statements(text)) {
    std::string statement(s);
    if (IsNamingStatement(statement)) RenameInText(statement, pairs);
    out += statement;
  }
  text = std::move(out);
}

}  // namespace

// With the R counter at 2 a resistor-like kind gets "R3" and leaves the counter at 3. A Tie reads
// the counter without advancing it, and takes 1 while the counter is still 0.
std::string PartNameCounters::NextPartName(int kind) {
  const char letter = PrefixLetter(kind);
  if (!letter) return "Part" + std::to_string(++counter[kBlankCounter]);
  int& c = counter[std::toupper(static_cast<unsigned char>(letter)) - 'A'];
  if (kind == kKindTie) return std::string(1, letter) + std::to_string(c ? c : 1);
  return std::string(1, letter) + std::to_string(++c);
}

void PartNameCounters::CountPartName(const SchematicItem& item) {
  const std::string name = item.AttrText(kAttrPart);
  if (name.empty()) return;
  int* c = nullptr;
  // Names that begin with anything but a blank or a capital letter belong to no counter and are
  // ignored.
  if (name[0] == ' ') c = &counter[kBlankCounter];
  else if (name[0] >= 'A' && name[0] <= 'Z') c = &counter[name[0] - 'A'];
  if (!c) return;
  size_t digits = name.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
  // A name without trailing digits has nothing to count. Nine digits are the limit because
  // 999999999 still fits an int, so stoi cannot overflow.
  if (digits == name.size() || name.size() - digits > 9) return;
  const int n = std::stoi(name.substr(digits));
  // For "R12" n is 12, which lifts a counter of 7 to 12 and leaves one of 20 alone. A Tie sets the
  // counter even downwards, so the next Tie repeats the name counted last.
  if (n > *c || KindOf(item) == kKindTie) *c = n;
}

void PartNameCounters::Recount(const CircuitDocument& doc) {
  // Counting otherwise only raises a counter, so without this reset the numbers of deleted parts
  // would linger.
  std::fill(std::begin(counter), std::end(counter), 0);
  for (const auto& it : doc.items)
    if (it->kind == kItemPart) CountPartName(*it);
}

void PartNameCounters::AddPartAttr(SchematicItem& item) {
  Attribute& a = item.SetAttr(kAttrPart, item.def ? NextPartName(item.def->Kind) : std::string());
  a.flags = kAttrShowValue;
}

bool IsRenameable(const SchematicItem& item) {
  if (item.kind != kItemPart || !item.def) return false;
  const int kind = item.def->Kind;
  // The range test must come before the table lookup below, which uses the kind as its index.
  if (kind <= kKindNull || kind == kKindBlank || kind >= kComponentKindCount) return false;
  return ComponentKindTable[kind].definitionType != kDefTypePinLetters;
}

bool ReplaceNameTokens(std::string& text, std::string* mask, std::string_view from, std::string_view to) {
  if (from.empty()) return false;
  bool changed = false;
  size_t pos = 0;
  while (pos + from.size() <= text.size()) {
    const bool startOk = pos == 0 || IsDelimiter(text[pos - 1]);
    // A blank in the mask marks text put in by an earlier pair. Testing the first character is
    // enough, since the whole replacement is blanked.
    const bool free = !mask || (pos < mask->size() && (*mask)[pos] != ' ');
    const size_t after = pos + from.size();
    if (startOk && free && EqualNoCase(std::string_view(text).substr(pos, from.size()), from) &&
        (after == text.size() || IsDelimiter(text[after]))) {
      text.replace(pos, from.size(), to);
      // As many blanks go into the mask as characters into the text, which keeps both at equal
      // offsets even when the name changes length.
      if (mask) mask->replace(pos, from.size(), std::string(to.size(), ' '));
      // Going on behind the new name keeps this pass from matching its own output.
      pos += to.size();
      changed = true;
    } else {
      ++pos;
    }
  }
  return changed;
}

void SortItemsByPosition(CircuitDocument& doc) {
  std::stable_sort(doc.items.begin(), doc.items.end(), [](const auto& a, const auto& b) {
    const bool ao = a->kind == kItemObject, bo = b->kind == kItemObject;
    // Two objects compare as equal, so the stable sort keeps their order among themselves.
    if (ao || bo) return ao && !bo;
    return std::tie(a->y1, a->x1) < std::tie(b->y1, b->x1);
  });
}

// The pointers lead into `analysis` itself, so writing through them changes the analyses; they
// hold only until its rows or steps are resized.
std::vector<std::string*> AnalysisPartNameTexts(CircuitAnalysisState& analysis) {
  std::vector<std::string*> texts;
  for (auto& rows : analysis.rows)
    for (AnalysisCurveRow& row : rows) texts.insert(texts.end(), {&row.xExpr, &row.yExpr});
  for (int field : {kAcNoiseInput, kAcNoiseOutput}) texts.push_back(&analysis.ac.fields[size_t(field)]);
  for (int field : {kDcVariable1Name, kDcVariable2Name}) texts.push_back(&analysis.dc.fields[size_t(field)]);
  for (auto& steps : analysis.steps)
    for (StepParam& step : steps)
      if (step.flags & kStepComponent) texts.push_back(&step.name);
  return texts;
}

void RenameComponents(CircuitDocument& doc, PartNameCounters& counters) {
  std::fill(std::begin(counters.counter), std::end(counters.counter), 0);
  SortItemsByPosition(doc);
  NamePairs pairs;
  // The sort does not look at pages, so the outer loop takes one page at a time and numbering runs
  // on from page to page.
  for (int page = 0; page < doc.PageCount(); ++page)
    for (auto& it : doc.items) {
      if (it->page != page || !IsRenameable(*it)) continue;
      std::string old = it->AttrText(kAttrPart);
      std::string fresh = counters.NextPartName(it->def->Kind);
      it->SetAttr(kAttrPart, fresh);
      it->attrLayoutStale = true;
      // A name such as "10" makes no pair, because it would then replace plain numbers in
      // expressions. If two parts shared an old name, its references take the first part's new
      // name, as the mask hides them from the second pair.
      if (!old.empty() && (std::isalpha(static_cast<unsigned char>(old[0])) || old[0] == '_'))
        pairs.emplace_back(std::move(old), std::move(fresh));
    }
  // Texts wait for a second pass because one may name a part that is numbered later.
  for (auto& it : doc.items) {
    if (!IsRenameable(*it)) continue;
    for (const char* name : {"VALUE", "FREQ", "LAPLACE", "INDUCTORS"})
      if (Attribute* a = it->FindAttrByName(name)) RenameInText(a->text, pairs);
  }
  RenameInStatements(doc.textArea, pairs);
  for (auto& t : doc.gridTexts)
    if (!t->IsFlag() && IsNamingStatement(t->text)) RenameInText(t->text, pairs);
  // The analyses name parts too: curves such as I(R1), the noise source and
  // the swept sources, and the parts whose values are stepped.
  for (std::string* text : AnalysisPartNameTexts(doc.analysis)) RenameInText(*text, pairs);
  doc.modified = true;
}

}  // namespace kv

namespace kv {

namespace {

constexpr size_t kLongestSymbol = 500;

// Only texts on level 1 that are flags or carry the node-name bit count.
bool NodeNameUsed(const CircuitDocument& doc, std::string_view name) {
  return std::any_of(doc.gridTexts.begin(), doc.gridTexts.end(), [&](const auto& t) {
    return t->level == 1 && (t->textBits & (kTextIsFlag | kTextNodeName)) && EqualNoCase(t->text, name);
  });
}

}  // namespace

void UniquePartName(const CircuitDocument& doc, GridText& text, TextCounters* counters, bool textIncrement) {
  if (!text.IsFlag() && !((text.textBits & kTextNodeName) && textIncrement)) return;
  // "OUT3" splits into the base "OUT" and the number "3". If OUT4 is taken the text becomes OUT5,
  // the entry (OUT, 5) is noted, and the next copy with that base gets OUT6.
  const size_t digits = size_t(LengthWithoutTrailingDigits(text.text.c_str()));
  const std::string base = text.text.substr(0, digits), number = text.text.substr(digits);
  if (counters)
    for (auto& [entryBase, counter] : counters->entries)
      if (EqualNoCase(entryBase, base)) {
        text.text = base + std::to_string(++counter);
        return;
      }
  // Past 18 digits the number no longer fits: the count starts again.
  long long n = number.empty() || number.size() > 18 ? 0 : std::stoll(number);
  // The text itself is left out of the comparison: it already carries the candidate, so it would
  // always seem taken and the loop below would not end.
  auto used = [&](const std::string& name) {
    return std::any_of(doc.gridTexts.begin(), doc.gridTexts.end(),
                       [&](const auto& t) { return t.get() != &text && EqualNoCase(t->text, name); });
  };
  do text.text = base + std::to_string(++n);
  while (used(text.text));
  if (counters) counters->entries.emplace_back(base, n);
}

std::vector<std::pair<std::string, std::string>> ConflictingDefines(const CircuitDocument& doc) {
  NamePairs renames;
  auto consider = [&](std::string_view statement) {
    if (!IsDefineStatement(statement)) return;
    const std::string symbol = DefinedSymbol(statement);
    if (symbol.empty() || symbol.size() >= kLongestSymbol || !NodeNameUsed(doc, symbol)) return;
    // A symbol defined twice, even in different letter case, yields one pair.
    for (const auto& r : renames)
      if (EqualNoCase(r.first, symbol)) return;
    // OUT becomes _OUT, or __OUT if a node is called _OUT as well.
    std::string fresh = symbol;
    do fresh = "_" + fresh;
    while (NodeNameUsed(doc, fresh));
    renames.emplace_back(symbol, std::move(fresh));
  };
  for (std::string_view s : Statements(doc.textArea)) consider(s);
  for (const auto& t : doc.gridTexts)
    if (!t->IsFlag()) consider(t->text);
  return renames;
}

void RenameDefines(CircuitDocument& doc, const NamePairs& renames) {
  // Without renames the circuit is not marked as modified.
  if (renames.empty()) return;
  for (const auto& pair : renames) {
    const NamePairs one{pair};
    for (auto& it : doc.items) {
      if (!IsRenameable(*it)) continue;
      for (Attribute& a : it->attributes)
        if (a.id != kAttrPart && RenameInText(a.text, one)) it->attrLayoutStale = true;
    }
    RenameInStatements(doc.textArea, one);
    for (auto& t : doc.gridTexts)
      if (!t->IsFlag() && IsNamingStatement(t->text)) RenameInText(t->text, one);
  }
  doc.modified = true;
}

}  // namespace kv
