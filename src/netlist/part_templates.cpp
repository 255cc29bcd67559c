/*
 * Reads the value text of a part against a small template language and stores what it finds
 * through untyped pointers. ScanPartTemplate cuts the text into tokens, TemplateParser turns the
 * template into a tree of Item nodes with numbered output slots, and Scanner walks tree and tokens
 * together. The token position is shared by the recursive matches and put back when an optional
 * group does not apply. Found values collect in Store lists and reach the caller's variables only
 * after the whole template has matched, so a fault leaves them as they were. Tokens that no item
 * took give a warning, not an error.
 */
#include "netlist/part_templates.h"

#include <cctype>
#include <memory>

#include "netlist/build_state.h"
#include "netlist/component_expansion.h"
#include "netlist/netlist_circuit.h"

namespace kv {

const char* const kDiodeTemplate = "<[%g][OFF%d][IC=%g]>";
// Ideal lines, by delay or by frequency and normalised length; the
// fourth character becomes 'O' for a value that writes ZO.
const char* const kIdealLineDelayTemplate = "<[Z0=%t][TD=%t]>";
const char* const kIdealLineLengthTemplate = "<[Z0=%t][F=%t][NL=%t]>";
const char* const kLossyLineTemplate = "<[LEN=%t][R=%t][L=%t][G=%t][C=%t]>";
// IC=0.6 alone fills slot 2 and leaves slot 3 as the caller set it, because the second value sits
// in its own nested group.
const char* const kTransistorTemplate = "<[%g][OFF%d][IC=%g[,%g]]>";
// Slots count conversions and flags from left to right through nested groups: M is 0, OFF is 11
// and the three IC values are 12 to 14, so a full list has 15 pointers. Inserting a keyword shifts
// the slots behind it.
const char* const kMosfetTemplate =
    "<[M=%g][L=%t][W=%t][AD=%g][AS=%g][PD=%g][PS=%g][NRD=%g][NRS=%g][NRB=%g][NRG=%g][OFF%d][IC=%g[,%g[,%g]]]>";

namespace {

bool IsNameStart(char ch) { return std::isalpha(static_cast<unsigned char>(ch)) || ch == '_'; }
bool IsNameChar(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }
bool IsPunct(char ch) { return ch && std::string_view(",=()[]<>").find(ch) != std::string_view::npos; }

bool SameWord(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Tokens of a value text: words, single punctuation, braced expressions and
// value tokens (numbers with their suffixes, signed); ';' ends the text.
std::vector<std::string> ValueTokens(const std::string& v) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < v.size()) {
    const char ch = v[i];
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') {
      ++i;
      continue;
    }
    if (ch == ';') break;
    size_t j = i;
    if (IsNameStart(ch)) {
      while (j < v.size() && IsNameChar(v[j])) ++j;
    } else if (IsPunct(ch)) {
      j = i + 1;
    } else if (ch == '{') {
      // Braces are counted so that nested ones, and blanks, commas or semicolons inside them, stay
      // in one token; an unclosed brace runs to the end of the text.
      int depth = 0;
      for (; j < v.size(); ++j) {
        if (v[j] == '{') ++depth;
        if (v[j] == '}' && --depth == 0) {
          ++j;
          break;
        }
      }
    } else {
      // A sign belongs to the value behind it, so -{a+b} is one token. A plain number keeps the
      // sign of its exponent too: 1e-3 is not split.
      if (ch == '+' || ch == '-') ++j;
      if (j < v.size() && v[j] == '{') {
        int depth = 0;
        for (; j < v.size(); ++j) {
          if (v[j] == '{') ++depth;
          if (v[j] == '}' && --depth == 0) {
            ++j;
            break;
          }
        }
      } else {
        while (j < v.size() && !IsPunct(v[j]) && v[j] != ' ' && v[j] != '\t' && v[j] != ';' && v[j] != '%') ++j;
      }
      // A character that starts no token, such as '%', is taken alone; otherwise i would not
      // advance and the loop would not end.
      if (j == i) j = i + 1;
    }
    out.push_back(v.substr(i, j - i));
    i = j;
  }
  return out;
}

// The template as a tree of items.
struct Item {
  enum Kind { kWord, kPunct, kConv, kOptional, kAnyOrder } kind;
  std::string text;   // word or punctuation
  char conv = 0;      // conversion letter ('g', 'f', 'd', 't', '*'); for a flag word 'd'
  int slot = -1;      // output slot of a conversion or flag
  std::vector<Item> children;
};

// Recursive descent over the template. Nested calls share p and slots, so the numbering follows
// reading order and not depth.
struct TemplateParser {
  const char* p;
  int slots = 0;
  std::vector<Item> Sequence(char close) {
    std::vector<Item> seq;
    for (;;) {
      while (*p == ' ') ++p;
      if (!*p) return seq;
      if (*p == close) {
        ++p;
        return seq;
      }
      if (*p == '[' || *p == '<') {
        const char end = *p == '[' ? ']' : '>';
        Item group{*p == '[' ? Item::kOptional : Item::kAnyOrder, {}, 0, -1, {}};
        ++p;
        group.children = Sequence(end);
        seq.push_back(std::move(group));
      } else if (*p == '%') {
        Item conv{Item::kConv, {}, p[1], -1, {}};
        // %* takes no slot, so the pointer list has no entry for it.
        if (conv.conv != '*') conv.slot = slots++;
        // A '%' at the very end advances by one only, so p does not step over the terminator.
        p += p[1] ? 2 : 1;
        seq.push_back(std::move(conv));
      } else if (IsNameStart(*p)) {
        const char* s = p;
        while (IsNameChar(*p)) ++p;
        Item word{Item::kWord, std::string(s, p), 0, -1, {}};
        // OFF%d becomes one word item that carries a slot, not a word followed by a conversion;
        // matching the word stores 1 and no number is read.
        if (*p == '%' && p[1] == 'd') {  // a flag
          word.conv = 'd';
          word.slot = slots++;
          p += 2;
        }
        seq.push_back(std::move(word));
      } else {
        seq.push_back(Item{Item::kPunct, std::string(1, *p), 0, -1, {}});
        ++p;
      }
    }
  }
};

struct Scanner {
  NetlistCircuit& c;
  int partIndex;
  const std::vector<std::string>& tokens;
  const std::vector<void*>& outputs;
  size_t pos = 0;
  int error = 0;  // 15055 once a fault was reported

  // What one conversion stores; the writes are kept until the group that
  // holds them has matched, so a group given up leaves its outputs alone.
  struct Store { int slot; char conv; double value; };

  int Fail(int id, const std::string& a, const std::string& b = {}) {
    // The first fault sets error and the -1 unwinds the recursion, so one scan reports one fault.
    if (!error) error = ReportPartError(c, partIndex, id, FormatBuildMessage(id, a.c_str(), b.c_str()));
    return -1;
  }

  static std::string FirstText(const Item& it) {
    if (it.kind == Item::kWord || it.kind == Item::kPunct) return it.text;
    if (it.kind == Item::kConv) return std::string("%") + it.conv;
    return it.children.empty() ? std::string() : FirstText(it.children.front());
  }

  // Matches a sequence. Returns 1 matched, 0 absent (nothing consumed, only
  // possible before its first word), -1 a reported fault.
  int MatchSequence(const std::vector<Item>& seq, std::vector<Store>& stores) {
    bool committed = false;  // a word of this sequence matched
    bool afterKeyword = false;
    // Trace of IC=1,2 against IC=%g[,%g]: IC commits the sequence, '=' is compared because a
    // keyword came before it, 1 is stored, then the nested group takes the comma and stores 2.
    for (const Item& it : seq) {
      const bool have = pos < tokens.size();
      const std::string tok = have ? tokens[pos] : std::string();
      switch (it.kind) {
        case Item::kWord:
          if (have && SameWord(tok, it.text)) {
            ++pos;
            committed = true;
            afterKeyword = true;
            if (it.slot >= 0) stores.push_back({it.slot, 'd', 1.0});
            break;
          }
          // A missing first word only means that the group does not apply. Once something has
          // matched, the same miss is a fault: 11902 with the token found, or 11900 at the end of
          // the text.
          if (!committed) return 0;
          return have ? Fail(11902, it.text, tok) : Fail(11900, it.text);
        case Item::kPunct:
          if (have && tok == it.text) {
            ++pos;
            break;
          }
          // The comma in [,%g] may therefore be left out: IC=1 2 reads both values, while Z0 50
          // fails at the missing '='.
          if (!afterKeyword) break;  // punctuation is only compared after a keyword
          if (!committed) return 0;
          return have ? Fail(11902, it.text, tok) : Fail(11900, it.text);
        case Item::kConv: {
          // A word where a value stands is no value (unless '=' or ','
          // just asked for one).
          const bool asked = pos > 0 && (tokens[pos - 1] == "=" || tokens[pos - 1] == ",");
          // With <[%g][OFF%d]> and the text OFF, this test makes the bare value group decline so
          // that the flag group can take the word.
          if (!have || (!asked && IsNameStart(tok[0]))) {
            if (!committed) return 0;
            return have ? Fail(11902, "%" + std::string(1, it.conv), tok) : Fail(11900, "<value>");
          }
          ++pos;
          committed = true;
          afterKeyword = false;
          if (it.conv == '*') break;
          double v = 0;
          if (int code = EvaluatePartValue(tok, &v)) {
            if (!error) error = ReportValueError(c, partIndex, code, tok);
            return -1;
          }
          stores.push_back({it.slot, it.conv, v});
          break;
        }
        case Item::kOptional: {
          const size_t save = pos;
          std::vector<Store> inner;
          const int r = MatchSequence(it.children, inner);
          if (r < 0) return -1;
          if (r == 0) {
            // The group may have taken punctuation before it gave up, so the position has to go
            // back as well.
            pos = save;
          } else {
            committed = true;
            stores.insert(stores.end(), inner.begin(), inner.end());
          }
          break;
        }
        case Item::kAnyOrder: {
          // Optional groups in any order, each at most once.
          std::vector<bool> used(it.children.size(), false);
          // Each round starts again at the first unused group and the loop ends when none takes
          // the current token. With kMosfetTemplate and L=1u W=2u L=3u, the second L finds its
          // group used and "L = 3u" is left over.
          for (bool progress = true; progress && pos < tokens.size();) {
            progress = false;
            for (size_t k = 0; k < it.children.size(); ++k) {
              if (used[k]) continue;
              const Item& child = it.children[k];
              const size_t save = pos;
              std::vector<Store> inner;
              const int r = child.kind == Item::kOptional ? MatchSequence(child.children, inner)
                                                          : MatchSequence({child}, inner);
              if (r < 0) return -1;
              // A group that matched without taking a token is not marked used, so it stays open
              // for later tokens.
              if (r == 0 || pos == save) {
                pos = save;
                continue;
              }
              used[k] = true;
              progress = true;
              committed = true;
              stores.insert(stores.end(), inner.begin(), inner.end());
              break;
            }
          }
          break;
        }
      }
    }
    return 1;
  }
};

}  // namespace

int ScanPartTemplate(NetlistCircuit& c, int partIndex, const char* templateText, const std::string& value,
                     const std::vector<void*>& outputs) {
  const std::vector<std::string> tokens = ValueTokens(value);
  // An empty value, or one that starts with ';', succeeds and leaves the outputs alone even if the
  // template has required items.
  if (tokens.empty()) return 0;
  TemplateParser parser{templateText};
  const std::vector<Item> root = parser.Sequence('\0');
  Scanner s{c, partIndex, tokens, outputs};
  std::vector<Scanner::Store> stores;
  const int r = s.MatchSequence(root, stores);
  if (r < 0) return 15055;
  if (r == 0 && !root.empty()) {
    // A template whose first item is required and absent.
    s.Fail(11900, Scanner::FirstText(root.front()));
    return 15055;
  }
  for (const auto& st : stores) {
    // A null pointer or a short list drops the value, which has still been read and checked.
    if (st.slot < 0 || st.slot >= int(outputs.size()) || !outputs[size_t(st.slot)]) continue;
    void* out = outputs[size_t(st.slot)];
    switch (st.conv) {
      // The type behind the pointer is not checked here, so the caller must match it to the
      // conversion. The real is truncated: 2.9 becomes 2.
      case 'd': *static_cast<int*>(out) = int(st.value); break;
      case 't': {
        auto* t = static_cast<TemplateValue*>(out);
        t->value = st.value;
        t->given = 1;
        break;
      }
      default: *static_cast<double*>(out) = st.value; break;
    }
  }
  if (s.pos < tokens.size()) {
    std::string rest;
    for (size_t i = s.pos; i < tokens.size(); ++i) rest += (rest.empty() ? "" : " ") + tokens[i];
    // Leftover text does not undo anything: the values are already stored and the result stays 0.
    ReportPartError(c, partIndex, 11904, FormatBuildMessage(11904, rest.c_str()), true);
  }
  return 0;
}

}  // namespace kv
