/*
 * Turns the text of logic-expression, pin-delay and constraint primitives into records held in
 * gDigital, and evaluates those records while the simulation runs. A parse entry creates the
 * record, enters the part's pins as its first variables, and compiles the text into assignments or
 * an ordered list of rules that refer to variables by number. The rule times are then converted to
 * ticks before evaluation uses them. At run time an evaluation loads node levels into the
 * variables, walks the assignments or rules, and leaves its results in the record for later calls
 * to read. Pin-delay and constraint inputs also keep a pending and a committed state, so the reset
 * functions belong before a run and the sync functions after the evaluations of a time point.
 */
#include "digital/logic_primitives.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/numbers.h"
#include "digital/digital_netlist.h"
#include "engine/engine_state.h"
#include "engine/sim_options.h"

namespace kv {

namespace {

enum LogicMessage : int {
  kMsgExpectingFound = 11902, kMsgMustSpecifyLogic = 13221, kMsgAssignInput = 13222, kMsgAssignExpression = 13223,
  kMsgExpectingAfterValue = 13225, kMsgIllegalVariable = 13226, kMsgUnknownFormat = 13227,
  kMsgTristateEnable = 13228, kMsgPinDelaySections = 13229, kMsgConstraintSections = 13230,
  kMsgMustBeInput = 13231, kMsgDataRange = 13232, kMsgEnableAssign = 13233, kMsgIllegalTemporary = 13243,
  kMsgIllegalEnableNode = 13244, kMsgIllegalOutputNode = 13245, kMsgIllegalNode = 13246,
  kMsgIllegalDataNode = 13247, kMsgIllegalBoolean = 13248,
};

// Compile flags of the three kinds of expression.
constexpr uint32_t kCompileLogicExp = 75, kCompilePinDelay = 128, kCompileCondition = 105;

struct SectionName {
  const char* keyword;
  int section;
};
// The colon is part of each keyword, so a pin or temporary called WIDTH is not mistaken for the
// start of a section.
constexpr SectionName kSections[] = {
    {"BOOLEAN:", kRuleBoolean}, {"SETUP_HOLD:", kRuleSetupHold}, {"WIDTH:", kRuleWidth}, {"FREQ:", kRuleFreq},
    {"GENERAL:", kRuleGeneral}, {"PINDLY:", kRulePinDly},        {"TRISTATE:", kRuleTristate},
};

// The cast matters because isalnum is undefined for negative char values, which bytes above 127
// have where char is signed.
bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'; }

bool ValidName(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), NameChar);
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

LogicPrimitive* RecordOf(int prim) {
  // primData holds the record's index in logicPrimitives as set by NewRecord. A negative entry
  // means there is no record, and the run-time functions test for the null returned here.
  const int index = gDigital.primData[size_t(prim)];
  return index >= 0 ? gDigital.logicPrimitives[size_t(index)].get() : nullptr;
}

// ---- variables ------------------------------------------------------------------

// Finds or adds a variable; -1 after reporting a name that is not valid.
int AddDigitalVariable(LogicPrimitive& r, const std::string& name, int flag, bool search, int errorId) {
  DigitalVariableTable& t = r.variables;
  const std::string upper = Upper(name);
  if (!ValidName(upper)) {
    ReportDigitalPartError(r.part, errorId, name.c_str());
    return -1;
  }
  // Pins may share a name, so the search does not stop at an input. An output or temporary of that
  // name wins at once, and the first input is returned only when neither exists. With search off,
  // a duplicate name simply gets a slot of its own.
  if (search) {
    int found = -1;
    for (int i = 0; i < t.Count(); ++i)
      if (t.names.names[size_t(i)] == upper) {
        if (t.flags[size_t(i)] & (kVarOutput | kVarTemporary)) return i;
        if (found < 0) found = i;
      }
    if (found >= 0) return found;
  }
  // Names, masks, flags and values are parallel arrays indexed by the variable number, so they
  // must grow together. Names are stored in upper case, which is why expression text is
  // upper-cased before it is compiled.
  t.names.names.push_back(upper);
  t.names.masks.push_back(0xFFFFFFFFu);
  t.names.count = int(t.names.names.size());
  t.flags.push_back(flag);
  t.values.push_back(kLevelX);
  return t.Count() - 1;
}

// ---- the text ------------------------------------------------------------------

class RuleText {
 public:
  // The text is copied, so the reader does not depend on the caller's string staying alive. The
  // part number serves only the error messages.
  RuleText(const std::string& text, int part) : text_(text), part_(part) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ >= text_.size();
  }
  // A section keyword at the present position (with its ':'), or 0.
  int Section() {
    SkipBlanks();
    for (const SectionName& s : kSections) {
      const size_t n = std::strlen(s.keyword);
      // A match is consumed together with its colon. Without a match only blanks have been
      // skipped, so the caller can go on to read a clause from the same place.
      if (pos_ + n <= text_.size() && Upper(text_.substr(pos_, n)) == s.keyword) {
        pos_ += n;
        return s.section;
      }
    }
    return 0;
  }
  // Tests for a prefix, ignoring case, and consumes nothing but blanks; the caller still has to
  // step over the keyword.
  bool Starts(const char* keyword) {
    SkipBlanks();
    const size_t n = std::strlen(keyword);
    return pos_ + n <= text_.size() && Upper(text_.substr(pos_, n)) == keyword;
  }
  // Returns an empty string, without moving past the character, when the next one cannot be part
  // of a name. Leading digits are accepted here, which the DATA count relies on; ValidName rejects
  // them later for variables.
  std::string Name() {
    SkipBlanks();
    const size_t start = pos_;
    while (pos_ < text_.size() && NameChar(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  // The next token as found (for messages): a name, a character, or "Nothing".
  std::string Peek() {
    SkipBlanks();
    if (pos_ >= text_.size()) return "Nothing";
    size_t end = pos_;
    while (end < text_.size() && NameChar(text_[end])) ++end;
    // Punctuation is reported as a single character, so the token is never empty.
    if (end == pos_) ++end;
    return text_.substr(pos_, end - pos_);
  }
  bool Take(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // "= ", reported as missing after the keyword.
  int Equals(const std::string& keyword) {
    if (Take('=')) return 0;
    return Expecting("=", keyword);
  }
  int Expecting(const std::string& what, const std::string& keyword) {
    // Peek leaves the position alone, so the message quotes the token that stopped the parse. An
    // empty keyword selects the shorter message that does not say which keyword came before.
    const std::string found = Peek();
    if (keyword.empty()) return ReportDigitalPartError(part_, kMsgExpectingFound, what.c_str(), found.c_str());
    return ReportDigitalPartError(part_, kMsgExpectingAfterValue, what.c_str(), found.c_str(), keyword.c_str());
  }
  // The text between '{' and its '}'.
  int Braced(std::string* out, const std::string& keyword) {
    if (!Take('{')) return Expecting("{", keyword);
    // Nested braces are counted, so "{a{b}c}" yields "a{b}c". If the closing brace is absent the
    // position ends up at the end of the text and the message reports "Nothing" as found.
    int depth = 1;
    const size_t start = pos_;
    while (pos_ < text_.size()) {
      if (text_[pos_] == '{') ++depth;
      if (text_[pos_] == '}' && --depth == 0) break;
      ++pos_;
    }
    if (pos_ >= text_.size()) return Expecting("}", keyword);
    *out = text_.substr(start, pos_ - start);
    ++pos_;
    return 0;
  }
  // A number with a scale suffix.
  int Value(double* value, const std::string& keyword) {
    SkipBlanks();
    const size_t start = pos_;
    // Signs are accepted anywhere in the word so that an exponent such as 1e-9 stays in one piece;
    // ParseNumber decides whether the whole word is a number.
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.' || text_[pos_] == '-' ||
            text_[pos_] == '+'))
      ++pos_;
    const std::string word = text_.substr(start, pos_ - start);
    *value = ParseNumber(word.c_str());
    if (word.empty() || NumberParseError()) {
      // Going back to the start of the word lets the message show the rejected text and not
      // whatever follows it.
      pos_ = start;
      return Expecting("value", keyword);
    }
    return 0;
  }
  int Quoted(std::string* out, const std::string& keyword) {
    if (!Take('"')) return Expecting("\"", keyword);
    // The search begins directly after the opening quote, so blanks and letter case in a message
    // are kept. There is no escape for a quote inside the text.
    const size_t end = text_.find('"', pos_);
    if (end == std::string::npos) return Expecting("\"", keyword);
    *out = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return 0;
  }
  size_t Position() const { return pos_; }

 private:
  std::string text_;
  size_t pos_ = 0;
  int part_;
};

// Compiles a rule's braced text against the record's variable names. Names must already be in the
// table at this point, and the result refers to them by number, so the table may grow later but
// must not be reordered.
int CompileRuleExpression(LogicPrimitive& r, const std::string& text, uint32_t flags,
                          std::vector<ExpressionCodeItem>* code) {
  CompiledExpression expression;
  ExpressionCompiler c;
  const std::string upper = Upper(text);
  c.Init(upper.c_str(), &expression, 1, flags);
  c.SetInputNames(&r.variables.names);
  // A named local keeps the characters alive for as long as the compiler holds the pointer.
  const std::string name = gDigital.circuit.parts[size_t(r.part)].name;
  c.part = name.c_str();
  if (c.Compile()) return 15055;
  ToCodeArray(*code, expression, kCompilePinDelay);
  return 0;
}

// An input pin's variable by name, for the clock, node and data references.
int InputVariable(LogicPrimitive& r, const std::string& name, int badNameId) {
  // The lookup adds an unknown name as a temporary, which then fails the input test below. An
  // unknown name therefore gives the "must be input" message, while badNameId covers only
  // malformed names. A name shared with an output or temporary fails too, because the lookup
  // prefers those.
  const int v = AddDigitalVariable(r, name, kVarTemporary, true, badNameId);
  if (v < 0) return -1;
  if (!(r.variables.flags[size_t(v)] & kVarInput)) {
    ReportDigitalPartError(r.part, kMsgMustBeInput, name.c_str());
    return -1;
  }
  return v;
}

// The keywords of the checking sections, filling one rule item.
int ParseCheckClause(LogicPrimitive& r, RuleText& t, CheckItem& item) {
  // One call reads one clause into the item shared by the whole section. A repeated keyword
  // overwrites its earlier value, except DATA, which appends.
  const std::string keyword = Upper(t.Name());
  if (keyword.empty()) return ReportDigitalPartError(r.part, kMsgUnknownFormat, t.Peek().c_str());
  auto time = [&](int slot) -> int {
    if (int e = t.Equals(keyword)) return e;
    return t.Value(&item.times[slot], keyword);
  };
  auto node = [&](int* out) -> int {
    if (int e = t.Equals(keyword)) return e;
    const int v = InputVariable(r, t.Name(), kMsgIllegalNode);
    if (v < 0) return 15055;
    *out = v;
    return 0;
  };
  const int s = item.section;
  if (s == kRuleSetupHold && keyword == "CLOCK") {
    // The edge is only peeked at first, so that a wrong word is still there for the message to
    // quote; the Name call then consumes it.
    const std::string edge = Upper(t.Peek());
    if (edge != "LH" && edge != "HL") return t.Expecting("LH or HL", keyword);
    t.Name();
    item.clockEdge = edge == "LH" ? 1 : 0;
    return node(&item.clock);
  }
  if (s == kRuleSetupHold && keyword == "DATA") {
    if (!t.Take('(')) return t.Expecting("(", keyword);
    t.SkipBlanks();
    std::string count;
    // A minus sign is not a name character and has to be taken separately. This way "DATA(-2)"
    // reaches the range message as "-2" instead of failing on the bracket.
    if (t.Take('-')) count = "-";
    count += t.Name();
    if (!t.Take(')')) return t.Expecting(")", keyword);
    // atoi gives 0 for a word that does not start with digits, so such a count is refused along
    // with zero and negative ones.
    const int n = std::atoi(count.c_str());
    if (n <= 0) return ReportDigitalPartError(r.part, kMsgDataRange, count.c_str());
    if (int e = t.Equals(keyword)) return e;
    // Exactly n names are read, separated by blanks. With DATA(2) = A B the loop adds two entries;
    // a third name would be left over and read as the next keyword.
    for (int k = 0; k < n; ++k) {
      const std::string name = t.Name();
      if (name.empty()) return t.Expecting("values", keyword);
      const int v = InputVariable(r, name, kMsgIllegalDataNode);
      if (v < 0) return 15055;
      CheckItem::Data d;
      d.variable = v;
      item.data.push_back(d);
    }
    return 0;
  }
  // A time keyword is recognised only in the section it belongs to. MIN_HI inside FREQ, for
  // instance, matches no entry and ends in the unknown-format message.
  static constexpr struct { const char* name; int section, slot; } kTimes[] = {
      {"SETUPTIME", kRuleSetupHold, kSetupTime},        {"SETUPTIME_HI", kRuleSetupHold, kSetupTimeHi},
      {"SETUPTIME_LO", kRuleSetupHold, kSetupTimeLo},   {"HOLDTIME", kRuleSetupHold, kHoldTime},
      {"HOLDTIME_HI", kRuleSetupHold, kHoldTimeHi},     {"HOLDTIME_LO", kRuleSetupHold, kHoldTimeLo},
      {"RELEASETIME", kRuleSetupHold, kReleaseTime},    {"RELEASETIME_LH", kRuleSetupHold, kReleaseTimeLh},
      {"RELEASETIME_HL", kRuleSetupHold, kReleaseTimeHl}, {"MIN_HI", kRuleWidth, kMinHi},
      {"MIN_LO", kRuleWidth, kMinLo},                    {"MINFREQ", kRuleFreq, kMinFreq},
      {"MAXFREQ", kRuleFreq, kMaxFreq},
  };
  for (const auto& k : kTimes)
    if (s == k.section && keyword == k.name) return time(k.slot);
  // The watched node of WIDTH and FREQ shares the clock field with SETUP_HOLD.
  if ((s == kRuleWidth || s == kRuleFreq) && keyword == "NODE") return node(&item.clock);
  if (keyword == "WHEN") {
    std::string text;
    if (int e = t.Equals(keyword)) return e;
    if (int e = t.Braced(&text, keyword)) return e;
    return CompileRuleExpression(r, text, kCompileCondition, &item.code);
  }
  if (keyword == "MESSAGE") {
    if (int e = t.Equals(keyword)) return e;
    return t.Quoted(&item.message, keyword);
  }
  if (keyword == "ERRORLIMIT") {
    if (int e = t.Equals(keyword)) return e;
    double v = 0;
    if (int e = t.Value(&v, keyword)) return e;
    // Any fraction is dropped. A limit of zero or below turns the silencing off, since WalkRules
    // compares the message count only with a positive limit.
    item.errorLimit = int(v);
    return 0;
  }
  return ReportDigitalPartError(r.part, kMsgUnknownFormat, keyword.c_str());
}

// BOOLEAN: name = {expression}.
int ParseBooleanClause(LogicPrimitive& r, RuleText& t, CheckItem& item) {
  // The target enters the table before its expression is compiled, so the expression may name its
  // own target. At run time that reads the value left by the previous evaluation. Outputs and
  // existing temporaries may be assigned, but pure inputs may not.
  const std::string name = t.Name();
  const int v = AddDigitalVariable(r, name, kVarTemporary, true, kMsgIllegalBoolean);
  if (v < 0) return 15055;
  if (r.variables.flags[size_t(v)] == kVarInput) return ReportDigitalPartError(r.part, kMsgAssignInput, name.c_str());
  item.target = v;
  std::string text;
  if (int e = t.Equals(name)) return e;
  if (int e = t.Braced(&text, name)) return e;
  return CompileRuleExpression(r, text, kCompileCondition, &item.code);
}

// PINDLY and TRISTATE: output names = {delay expression}.
int ParseDelayClause(LogicPrimitive& r, RuleText& t, CheckItem& item) {
  std::string last;
  // Names are collected until the equals sign, and all of them share the one compiled expression.
  // Reaching the end of the text also leaves the loop, and the Equals call below then reports the
  // missing sign. An unknown name becomes a temporary and is refused for lacking the output flag.
  while (!t.AtEnd() && !t.Starts("=")) {
    const std::string name = t.Name();
    if (name.empty()) return t.Expecting("=", last);
    const int v = AddDigitalVariable(r, name, kVarTemporary, true, kMsgIllegalOutputNode);
    if (v < 0) return 15055;
    if (!(r.variables.flags[size_t(v)] & kVarOutput))
      return ReportDigitalPartError(r.part, kMsgAssignExpression, name.c_str());
    item.outputs.push_back(v);
    last = name;
  }
  std::string text;
  if (int e = t.Equals(last)) return e;
  if (int e = t.Braced(&text, last)) return e;
  return CompileRuleExpression(r, text, kCompilePinDelay, &item.code);
}

// The text must open with a section keyword, and a constraint may not use PINDLY or TRISTATE.
// SETUP_HOLD, WIDTH, FREQ and GENERAL gather all their clauses into one rule, while the other
// sections make one rule per clause. Rules are appended in text order, which matters because a
// BOOLEAN result is read by the rules after it.
int ParseRules(LogicPrimitive& r, const std::string& text, bool pinDelay) {
  RuleText t(text, r.part);
  int section = t.Section();
  if (!section || (!pinDelay && (section == kRulePinDly || section == kRuleTristate)))
    return ReportDigitalPartError(r.part, pinDelay ? kMsgPinDelaySections : kMsgConstraintSections);
  int enablePolarity = 0, enableVariable = -1;
  while (section) {
    if (section == kRuleTristate) {
      if (!t.Starts("ENABLE")) return ReportDigitalPartError(r.part, kMsgTristateEnable);
      t.Name();
      const std::string polarity = Upper(t.Name());
      if (polarity != "HI" && polarity != "LO") return ReportDigitalPartError(r.part, kMsgTristateEnable);
      enablePolarity = polarity == "HI" ? 1 : 2;
      if (int e = t.Equals("ENABLE " + polarity)) return e;
      const std::string name = t.Name();
      enableVariable = AddDigitalVariable(r, name, kVarTemporary, true, kMsgIllegalEnableNode);
      if (enableVariable < 0) return 15055;
      // Input variables are numbered with the data inputs first, one per output, and the enable
      // pins next. With 4 outputs and 1 enable, only variable 4 is accepted as the enable.
      const int first = r.pathCount, last = r.pathCount + gDigital.circuit.parts[size_t(r.part)].enables;
      if (enableVariable < first || enableVariable >= last)
        return ReportDigitalPartError(r.part, kMsgEnableAssign, name.c_str());
    }
    const bool checking = section == kRuleSetupHold || section == kRuleWidth || section == kRuleFreq ||
                          section == kRuleGeneral;
    CheckItem checkItem;
    checkItem.section = section;
    checkItem.errorLimit = gSimOptions.DIGERRDEFAULT;
    bool clauses = false;
    for (;;) {
      if (t.AtEnd()) {
        section = 0;
        break;
      }
      // Section consumes the next keyword, so the outer loop resumes directly behind it with the
      // new section number. At the end of the text a section of 0 stops the outer loop instead.
      if (const int next = t.Section()) {
        section = next;
        if (!pinDelay && (next == kRulePinDly || next == kRuleTristate))
          return ReportDigitalPartError(r.part, kMsgConstraintSections);
        break;
      }
      if (checking) {
        if (int e = ParseCheckClause(r, t, checkItem)) return e;
        clauses = true;
        continue;
      }
      CheckItem item;
      item.section = checkItem.section;
      item.errorLimit = checkItem.errorLimit;
      int e;
      if (item.section == kRuleBoolean) {
        e = ParseBooleanClause(r, t, item);
      } else {
        if (item.section == kRuleTristate) {
          item.enablePolarity = enablePolarity;
          item.enableVariable = enableVariable;
        }
        e = ParseDelayClause(r, t, item);
      }
      if (e) return e;
      r.rules.push_back(std::move(item));
    }
    // A checking section without clauses leaves no rule behind.
    if (checking && clauses) r.rules.push_back(std::move(checkItem));
  }
  return 0;
}

LogicPrimitive& NewRecord(int partIndex, int prim, int kind, int inputs, int pins) {
  auto record = std::make_unique<LogicPrimitive>();
  record->kind = kind;
  record->prim = prim;
  record->part = partIndex;
  record->inputCount = inputs;
  // The index has to be taken before the push_back, while the size still equals the new record's
  // position. The record lives behind a unique_ptr, so the returned reference survives later
  // growth of the list.
  gDigital.primData[size_t(prim)] = int(gDigital.logicPrimitives.size());
  gDigital.logicPrimitives.push_back(std::move(record));
  LogicPrimitive& r = *gDigital.logicPrimitives.back();
  r.history.resize(size_t(inputs));
  (void)pins;
  return r;
}

// The part's pins as the first variables: inputs, then the others.
int EnterPins(LogicPrimitive& r) {
  const DigitalPart& part = gDigital.circuit.parts[size_t(r.part)];
  // Pins are entered without a search, so variable k is pin k even when names repeat. The run-time
  // code depends on that match. A pin with no name gets an empty one, which is reported as invalid
  // and ends the parse.
  for (size_t k = 0; k < part.nodes.size(); ++k) {
    const std::string name = k < part.pinNames.size() ? part.pinNames[k] : std::string();
    const int flag = int(k) < r.inputCount ? kVarInput : kVarOutput;
    if (AddDigitalVariable(r, name, flag, false, kMsgIllegalVariable) < 0) return 15055;
  }
  return 0;
}

}  // namespace

// Each assignment is compiled before its target is entered, so a new temporary is not yet in the
// table for its own expression, nor for those above it. Outputs are there from the start, since
// EnterPins has run.
int ParseLogicExp(int partIndex, const std::string& text, int prim) {
  const DigitalPart& part = gDigital.circuit.parts[size_t(partIndex)];
  LogicPrimitive& r = NewRecord(partIndex, prim, kDigLogicExp, part.inputs, int(part.nodes.size()));
  if (int e = EnterPins(r)) return e;
  RuleText t(text, partIndex);
  if (!t.Starts("LOGIC:")) return ReportDigitalPartError(partIndex, kMsgMustSpecifyLogic);
  t.Name();
  t.Take(':');
  while (!t.AtEnd()) {
    const std::string name = t.Name();
    std::string expression;
    if (name.empty()) return t.Expecting("=", "");
    if (int e = t.Equals(name)) return e;
    if (int e = t.Braced(&expression, name)) return e;
    LogicPrimitive::Assignment a;
    CompiledExpression compiled;
    ExpressionCompiler c;
    const std::string upper = Upper(expression);
    c.Init(upper.c_str(), &compiled, 1, kCompileLogicExp);
    c.SetInputNames(&r.variables.names);
    c.part = part.name.c_str();
    if (c.Compile()) return 15055;
    ToCodeArray(a.code, compiled, 0);
    a.target = AddDigitalVariable(r, name, kVarTemporary, true, kMsgIllegalTemporary);
    if (a.target < 0) return 15055;
    // The lookup prefers outputs, so a name shared by an input and an output assigns to the output
    // and passes this test.
    if (r.variables.flags[size_t(a.target)] == kVarInput)
      return ReportDigitalPartError(partIndex, kMsgAssignInput, name.c_str());
    r.assignments.push_back(std::move(a));
  }
  return 0;
}

int ParsePinDelay(int partIndex, const std::string& text, int prim) {
  const DigitalPart& part = gDigital.circuit.parts[size_t(partIndex)];
  LogicPrimitive& r = NewRecord(partIndex, prim, kDigPinDly, part.inputs, int(part.nodes.size()));
  // pathCount and the output slots must be set before ParseRules, which derives the range of
  // enable variables from pathCount.
  r.pathCount = part.outputs;
  r.outputs.resize(size_t(part.outputs));
  if (int e = EnterPins(r)) return e;
  return ParseRules(r, text, true);
}

int ParseConstraint(int partIndex, const std::string& text, int prim) {
  const DigitalPart& part = gDigital.circuit.parts[size_t(partIndex)];
  // The node count is passed as the input count, so EnterPins marks every pin of a constraint as
  // an input and CLOCK, NODE or DATA can refer to any of them.
  LogicPrimitive& r = NewRecord(partIndex, prim, kDigConstraint, int(part.nodes.size()), int(part.nodes.size()));
  if (int e = EnterPins(r)) return e;
  return ParseRules(r, text, false);
}

void ConvertLogicPrimitiveTimes() {
  for (auto& r : gDigital.logicPrimitives) {
    auto convertCode = [](std::vector<ExpressionCodeItem>& code) {
      for (size_t i = 0; i < code.size(); ++i) {
        // A min/typ/max triple occupies three consecutive items. They are resolved together and
        // written back to the same three, and the index then steps over the last two so they are
        // not looked at again.
        if (code[i].code == 8 && i + 2 < code.size()) {
          uint32_t ticks[3];
          ResolveMinTypMax(code[i].number, code[i + 1].number, code[i + 2].number, ticks);
          for (int k = 0; k < 3; ++k) code[i + size_t(k)].value = int32_t(ticks[k]);
          i += 2;
        } else if (code[i].code == 130) {
          code[i].value = int32_t(DigitalTimeToTicks(code[i].number));
        }
      }
    };
    for (CheckItem& item : r->rules) {
      if (r->kind != kDigLogicExp) convertCode(item.code);
      for (int k = 0; k < kRuleTimeCount; ++k) item.ticks[k] = 0;
      switch (item.section) {
        case kRuleSetupHold:
          for (int k = 0; k < kRuleTimeCount; ++k) item.ticks[k] = DigitalTimeToTicks(item.times[k]);
          break;
        case kRuleWidth:
          item.ticks[kMinHi] = DigitalTimeToTicks(item.times[kMinHi]);
          item.ticks[kMinLo] = DigitalTimeToTicks(item.times[kMinLo]);
          break;
        case kRuleFreq:
          // Frequencies become periods, and the limits swap roles: a MAXFREQ of 20e6 gives a
          // minimum period of 50e-9. Without MAXFREQ the minimum is 0, and without MINFREQ the
          // maximum is the event horizon. The test for a positive value also avoids dividing by
          // zero.
          item.times[kMinPeriod] = item.times[kMaxFreq] > 0 ? 1.0 / item.times[kMaxFreq] : 0.0;
          item.times[kMaxPeriod] = item.times[kMinFreq] > 0 ? 1.0 / item.times[kMinFreq] : 0.0;
          item.ticks[kMinPeriod] = DigitalTimeToTicks(item.times[kMinPeriod]);
          item.ticks[kMaxPeriod] =
              item.times[kMinFreq] > 0 ? DigitalTimeToTicks(item.times[kMaxPeriod]) : gDigital.eventHorizon;
          break;
        default:
          break;
      }
    }
  }
}

// ---- run time ------------------------------------------------------------------

namespace {

// The input variables take their nodes' levels, and the input histories
// the present states.
void LoadInputs(LogicPrimitive& r) {
  const DigitalNetlist& D = gDigital;
  const int first = D.pinStart[size_t(r.prim)];
  // Timing has one entry per variable, not just per input, because SectionOf hands it out next to
  // the values under a single count. It must be sized before any section takes its pointer.
  r.timing.resize(size_t(r.variables.Count()));
  for (int k = 0; k < r.inputCount; ++k) {
    // Pin entries can be negative; the magnitude is the node number.
    const int node = std::abs(D.pinList[size_t(first + k)]);
    const DigitalState state = D.nodeState[size_t(node)];
    // A node with zero strength counts as Z whatever level its state carries.
    r.variables.values[size_t(k)] = static_cast<uint8_t>(StrengthOf(state) ? LevelOf(state) : kLevelZ);
    InputHistoryEntry& h = r.history[size_t(k)];
    h.pendingState = state;
    h.pendingTick = D.now;
    // The transition is measured against the committed state, which only a sync or a reset
    // changes. Repeated evaluations before the next sync therefore compare with the same starting
    // point.
    h.pendingKind = TransitionKind(state, h.committedState);
    LogicTiming& timing = r.timing[size_t(k)];
    timing.lastChangeTime = h.committedTick;
    timing.lastTransition = h.committedKind;
    timing.presentTime = h.pendingTick;
    timing.presentTransition = h.pendingKind;
  }
}

// The section borrows pointers into the record and the rule and copies nothing. It must be used
// before any of those vectors is resized.
LogicSection SectionOf(LogicPrimitive& r, const CheckItem& item) {
  LogicSection s;
  s.kind = item.section;
  s.count = int(item.code.size());
  s.items = item.code.data();
  s.inputs = r.variables.values.data();
  s.inputCount = r.variables.Count();
  s.timing = r.timing.data();
  return s;
}

// A rule without an enable variable is on. Otherwise polarity 1 needs level 1 and polarity 2 needs
// level 0, so an unknown or floating enable switches the rule off in both cases.
bool Enabled(const LogicPrimitive& r, const CheckItem& item) {
  if (item.enableVariable < 0) return true;
  const int level = r.variables.values[size_t(item.enableVariable)];
  return (item.enablePolarity == 2 && level == kLevel0) || (item.enablePolarity == 1 && level == kLevel1);
}

bool ChecksRun() {
  const DigitalNetlist& D = gDigital;
  return !gEngine.OpPhaseActive && !D.firstTimePoint && D.recording && DigitalWarningsEnabled();
}

// The rules in order. A rule that has written as many messages as its
// ERRORLIMIT allows is silenced on its own; the rules after it still run.
void WalkRules(LogicPrimitive& r, int changedVariable, bool constraint) {
  const DigitalNetlist& D = gDigital;
  for (CheckItem& item : r.rules) {
    // Delay rules go on even when disabled, because their outputs still have to be switched to
    // zero strength.
    if (!Enabled(r, item) && item.section != kRulePinDly && item.section != kRuleTristate) continue;
    switch (item.section) {
      case kRuleBoolean: {
        uint8_t out = 0;
        LogicSection s = SectionOf(r, item);
        // Evaluating with a transition needs to know which input changed. Constraints, and calls
        // whose changed node is not an input, use the present levels alone.
        if (constraint || changedVariable < 0) {
          EvaluateLogicState(s, &out);
        } else {
          const InputHistoryEntry& h = r.history[size_t(changedVariable)];
          EvaluateLogicExpressionEx(s, h.pendingState, h.committedState, nullptr, &out);
        }
        r.variables.values[size_t(item.target)] = out;
        break;
      }
      case kRuleSetupHold: case kRuleWidth: case kRuleFreq: case kRuleGeneral:
        if (!ChecksRun()) break;
        if (item.errorLimit > 0 && item.messages >= item.errorLimit) break;
        RunRuleCheck(r, item, changedVariable);
        break;
      default: {  // PINDLY, TRISTATE
        const bool on = Enabled(r, item);
        for (int v : item.outputs) {
          // Output k is driven by input k. With 2 data inputs and 1 enable, the outputs are
          // variables 3 and 4, so variable 4 gives k = 1 and takes its level from input 1.
          const int k = v - r.inputCount;
          if (k < 0 || k >= int(r.outputs.size())) continue;
          LogicPrimitive::Output& o = r.outputs[size_t(k)];
          const int level = r.variables.values[size_t(k)];
          o.strengthLow = on ? D.nominalStrengthLow[size_t(r.prim)] : 0;
          o.strengthHigh = on ? D.nominalStrengthHigh[size_t(r.prim)] : 0;
          // The level decides which strength applies: a final level of 0 uses the low one and
          // anything else the high one. When the rule is off both are 0.
          o.state = MakeState(level, FinalDigitalLevel(level) != kLevel0 ? o.strengthHigh : o.strengthLow);
          // The history of input k is overwritten with the output's state, strength included. The
          // delay expression below then sees the transition made at the output, not the raw one at
          // the input, so this has to come before the evaluation.
          InputHistoryEntry& h = r.history[size_t(k)];
          h.pendingState = o.state;
          h.pendingKind = TransitionKind(o.state, h.committedState);
          r.timing[size_t(k)].presentTransition = h.pendingKind;
          if (!gEngine.OpPhaseActive) {
            LogicDelays delays;
            LogicSection s = SectionOf(r, item);
            EvaluateLogicExpressionEx(s, h.pendingState, h.committedState, &delays, nullptr);
            // Stored delays are unsigned, so a negative result is held at 0 instead of wrapping to
            // a huge tick count.
            for (int j = 0; j < 3; ++j) o.delay[j] = delays.value[j] > 0 ? uint32_t(delays.value[j]) : 0;
          }
        }
        break;
      }
    }
  }
}

// Returns the first input pin on the node, so a node wired to several pins is reported under the
// lowest one. -1 means the node feeds no input.
int VariableOfNode(const LogicPrimitive& r, int node) {
  const DigitalNetlist& D = gDigital;
  const int first = D.pinStart[size_t(r.prim)];
  for (int k = 0; k < r.inputCount; ++k)
    if (std::abs(D.pinList[size_t(first + k)]) == node) return k;
  return -1;
}

}  // namespace

// Ordinal 1 loads the inputs and evaluates everything; higher ordinals only read the stored
// values. The caller must therefore ask for ordinal 1 first after a change.
int EvaluateLogicExp(int prim, int ordinal) {
  LogicPrimitive* r = RecordOf(prim);
  if (!r) return kLevelUnknown;
  const int outputs = gDigital.circuit.parts[size_t(r->part)].outputs;
  if (ordinal == 1) {
    const DigitalNetlist& D = gDigital;
    const int first = D.pinStart[size_t(prim)];
    for (int k = 0; k < r->inputCount; ++k) {
      const DigitalState state = D.nodeState[size_t(std::abs(D.pinList[size_t(first + k)]))];
      r->variables.values[size_t(k)] = static_cast<uint8_t>(StrengthOf(state) ? LevelOf(state) : kLevelZ);
    }
    // Assignments run in text order. One that reads an output assigned further down gets that
    // output's value from the previous evaluation.
    for (const auto& a : r->assignments)
      r->variables.values[size_t(a.target)] =
          EvaluateLogicExpression(r->variables.values.data(), r->variables.Count(), a.code.data(), int(a.code.size()));
  }
  // Ordinals count back from the last output. With 3 inputs and 2 outputs, ordinal 1 reads
  // variable 4 and ordinal 2 reads variable 3.
  const int variable = r->inputCount + outputs - ordinal;
  return variable >= 0 && variable < r->variables.Count() ? r->variables.values[size_t(variable)] & 7 : kLevelX;
}

// As with logic expressions, ordinal 1 does the work for all outputs and the others read its
// results. The two strengths are written only on success; with no record or an ordinal out of
// range they stay as the caller set them.
DigitalState EvaluatePinDelay(int prim, int changedNode, int ordinal, int* strengthLow, int* strengthHigh) {
  LogicPrimitive* r = RecordOf(prim);
  if (!r) return kStateX;
  if (ordinal == 1) {
    LoadInputs(*r);
    WalkRules(*r, VariableOfNode(*r, changedNode), false);
  }
  const int k = r->pathCount - ordinal;
  if (k < 0 || k >= int(r->outputs.size())) return kStateX;
  const LogicPrimitive::Output& o = r->outputs[size_t(k)];
  *strengthLow = o.strengthLow;
  *strengthHigh = o.strengthHigh;
  return o.state;
}

int EvaluateConstraint(int prim, int changedNode) {
  LogicPrimitive* r = RecordOf(prim);
  const DigitalNetlist& D = gDigital;
  // Returning before LoadInputs leaves the pending states untouched while checks are off. At the
  // first time point the inputs are loaded and BOOLEAN rules run, but ChecksRun holds back the
  // checks themselves.
  if (!r || gEngine.OpPhaseActive || !D.recording || !DigitalWarningsEnabled()) return 0;
  LoadInputs(*r);
  WalkRules(*r, VariableOfNode(*r, changedNode), true);
  return 0;
}

uint32_t SchedulePinDelayOutput(uint32_t tick, int strengthLow, int strengthHigh, int node, int prim,
                                DigitalState state, int ordinal, int* error) {
  LogicPrimitive* r = RecordOf(prim);
  *error = 0;
  if (!r) return tick;
  // Uses the delays stored by the last EvaluatePinDelay, so that call has to come first. The
  // ordinal counts back from the last output here as well. Without a record or a matching output
  // the tick is returned unchanged.
  const int k = r->pathCount - ordinal;
  if (k < 0 || k >= int(r->outputs.size())) return tick;
  const uint32_t* words = r->outputs[size_t(k)].delay;
  return ScheduleWithDelays(tick, strengthLow, strengthHigh, node, prim, state,
                            [&](int, int, int index) { return words[index]; }, error);
}

// Looks the output up by node and returns the strength from the last evaluation, which is 0 while
// a TRISTATE rule has it switched off. A node that is not one of the outputs also gives 0.
int PinDelayOutputStrength(int prim, int node, bool high) {
  LogicPrimitive* r = RecordOf(prim);
  if (!r) return 0;
  const int count = OutputCount(prim);
  const int first = OutputsBegin(prim);
  for (int k = 0; k < count && k < int(r->outputs.size()); ++k)
    if (std::abs(gDigital.pinList[size_t(first + k)]) == node)
      return high ? r->outputs[size_t(k)].strengthHigh : r->outputs[size_t(k)].strengthLow;
  return 0;
}

namespace {

void ResetChecks(CheckItem& item) {
  // Levels are kept as uint8_t in the variables, so -1 cannot equal a real one.
  item.clockLastLevel = -1;
  item.clockTick = 0;
  for (auto& d : item.data) {
    d.lastLevel = -1;
    d.tick = d.previousTick = 0;
  }
  item.lastRise = item.lastFall = 0;
  item.firstPeriod[0] = item.firstPeriod[1] = true;
  item.periodPassed = true;
  // The horizon is read again at each reset, so a rule without MINFREQ follows its present value
  // and not the one stored when the times were converted.
  if (item.section == kRuleFreq && !(item.times[kMinFreq] > 0)) item.ticks[kMaxPeriod] = gDigital.eventHorizon;
  // Every run counts its own messages against ERRORLIMIT (a stepped or
  // Monte Carlo run is a run of its own).
  item.messages = 0;
}

}  // namespace

void ResetPinDelayDevices() {
  for (auto& r : gDigital.logicPrimitives) {
    if (r->kind != kDigPinDly) continue;
    for (CheckItem& item : r->rules) ResetChecks(item);
    for (InputHistoryEntry& h : r->history) {
      h.committedTick = h.pendingTick = gDigital.now;
      h.committedKind = h.pendingKind = kTransitionNone;
      // The starting state is the one last held as pending, not a fresh reading of the node;
      // constraints differ in this.
      h.committedState = h.pendingState;
    }
    // Strengths and delays return to their defaults until the next EvaluatePinDelay with ordinal 1
    // fills them in.
    for (auto& o : r->outputs) o = LogicPrimitive::Output{};
  }
}

void ResetConstraintDevices() {
  const DigitalNetlist& D = gDigital;
  for (auto& r : gDigital.logicPrimitives) {
    if (r->kind != kDigConstraint) continue;
    const int first = D.pinStart[size_t(r->prim)];
    for (int k = 0; k < r->inputCount; ++k) {
      InputHistoryEntry& h = r->history[size_t(k)];
      // Pending and committed both take the node's present state, so an input that has not moved
      // by the first evaluation shows no transition.
      h.committedState = h.pendingState = D.nodeState[size_t(std::abs(D.pinList[size_t(first + k)]))];
      h.committedTick = h.pendingTick = D.now;
      h.committedKind = h.pendingKind = kTransitionNone;
    }
    for (CheckItem& item : r->rules) ResetChecks(item);
  }
}

namespace {

// The transition an input made becomes its last change; an evaluation that
// saw no transition leaves the last change where it was, so that CHANGED
// keeps measuring from the input's real last change.
void SyncHistory(int kind) {
  for (auto& r : gDigital.logicPrimitives) {
    if (r->kind != kind) continue;
    for (InputHistoryEntry& h : r->history) {
      if (h.pendingKind != kTransitionNone) {
        h.committedTick = h.pendingTick;
        h.committedKind = h.pendingKind;
      }
      h.committedState = h.pendingState;
      // Clearing the kind keeps a second sync, with no evaluation in between, from committing the
      // same transition again.
      h.pendingKind = kTransitionNone;
    }
  }
}

}  // namespace

void SyncPinDelayStates() { SyncHistory(kDigPinDly); }
void SyncConstraintStates() { SyncHistory(kDigConstraint); }

}  // namespace kv
