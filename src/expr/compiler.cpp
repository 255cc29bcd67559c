// The parser: expression text to compile items in infix order, names
// resolved on the spot, hidden items added for default arguments and
// rewrites. The passes (compiler_passes.cpp) order the items into tokens.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/char_classes.h"
#include "core/numbers.h"
#include "core/text_helpers.h"
#include "core/value_lists.h"
#include "expr/compiled_expression.h"
#include "expr/derivative.h"
#include "expr/expression_context.h"
#include "expr/expression_state.h"

namespace kv {

// Called by Compile after a parse without error, with the items still in infix order.
int RunCompilerPasses(ExpressionCompiler& compiler, std::vector<SlotItem>& items);

namespace {

// Counts the outer level too, so 19 calls with argument lists can be open at once.
constexpr int kMaxLevels = 20;
constexpr int kMaxParenDepth = 148;  // the postfix conversion's stack holds 149 entries

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return IsCharClass(c, kClassLetter); }


// State of one open call; the first entry of the stack is the expression outside all calls. The
// mask says what the current argument accepts and may change at a comma.
struct Level {
  uint32_t mask = 0;
  const PredefinedName* row = nullptr;
  // Value of depth_ inside the call's own parentheses. It tells the parenthesis that ends the call
  // from one that merely groups.
  int parenDepth = 0;
  int opCode = 0;
  uint32_t classes = 0;
  uint32_t exprFlags = 0;
  // Zero-based number of the current argument; OnClose raises it once more to get the argument
  // count.
  int argIndex = 0;
  // The low 16 flag bits of the names met at this level, ORed together. A name with neither such
  // bits nor 0x40000000 sets all sixteen.
  uint32_t quantity = 0;
  bool digital = false;
  // Index into the items, or -1 when the call has no function item of its own, as with node pairs
  // and CASE.
  int functionItem = -1;
  int openItem = -1;
  int nodes[2] = {-1, -1};
  std::string nodeText[2];
  // Set when the first argument was taken as a part name, so that ResolveQuantity looks up the
  // part and not a pair of nodes.
  bool firstIsPart = false;
};

// Reads the text once from left to right. Run picks a reader by the mask of the top level, the
// readers add items, and the opening, comma and closing handlers keep the level stack in step. The
// first error ends the loop.
class Parser {
 public:
  Parser(ExpressionCompiler& c, std::vector<SlotItem>& items)
      : c_(c), items_(items), ctx_(GetExpressionContext()) {}

  int Run();

 private:
  // Items.
  int Emit(int code, int precedence, const std::string& text, int hidden = 0) {
    // Precedence is 15 for operands, 14 for inserted functions, 12 for a unary minus, 11 and 10
    // for the arithmetic operators added here, -1 for commas and -2 for parentheses. The index is
    // returned because a reference would break when the vector grows.
    SlotItem item;
    item.code = code;
    item.precedence = precedence;
    item.text = text;
    item.hidden = hidden;
    items_.push_back(std::move(item));
    c_.lastItem = int(items_.size()) - 1;
    return c_.lastItem;
  }
  // Code 8 instead of 7 marks a constant inside DELAY.
  int EmitConstant(double v, const std::string& text, int hidden = 0, int code = 7) {
    int i = Emit(code, 15, text, hidden);
    items_[i].value.re = v;
    return i;
  }
  // Stores the address of the variable, not its present value.
  int EmitVariable(double* address, const std::string& text, int hidden = 0) {
    int i = Emit(4, 15, text, hidden);
    items_[i].value.address = address;
    return i;
  }
  int EmitNode(int node, bool digital, const std::string& text, int hidden = 0);
  // Appends one more argument before the closing item of the call just closed.
  void AppendArgument(const SlotItem& arg, int hidden) {
    // The last item must be the call's closing parenthesis. It is turned into the comma, and a new
    // parenthesis follows the argument: "SUM(x,T)" becomes "SUM(x,T,STARTVAR)".
    SlotItem& close = items_.back();
    close.code = 23;
    close.precedence = -1;
    close.text = ",";
    close.hidden = hidden;
    SlotItem a = arg;
    a.hidden = hidden;
    items_.push_back(a);
    Emit(111, -2, ")");
  }
  // Builds the item without adding it, because AppendArgument has to place the comma first.
  SlotItem ConstantItem(double v, const char* text) {
    SlotItem s;
    s.code = 7;
    s.precedence = 15;
    s.value.re = v;
    s.text = text;
    return s;
  }
  SlotItem VariableItem(double* address, const char* text) {
    SlotItem s;
    s.code = 4;
    s.precedence = 15;
    s.value.address = address;
    s.text = text;
    return s;
  }

  int Fail(int id, const char* a = nullptr, const char* b = nullptr, const char* c = nullptr) {
    // The first error wins; later calls report nothing and return the first code.
    if (!error_) error_ = c_.ReportError(id, a, b, c);
    return error_;
  }
  // The error code of a nested step that has already been reported.
  int Pass(int code) {
    if (!error_) error_ = code;
    return error_;
  }

  void SkipBlanks() {
    while (pos_ < work_.size() && (work_[pos_] == ' ' || work_[pos_] == '\t')) ++pos_;
  }
  // Gives '\0' at the end, so callers can compare the character without a bounds check of their
  // own.
  char Peek() const { return pos_ < work_.size() ? work_[pos_] : '\0'; }
  // Looks ahead without moving pos_; used to see whether a name is followed by a parenthesis.
  char PeekAfterBlanks(size_t p) const {
    while (p < work_.size() && (work_[p] == ' ' || work_[p] == '\t')) ++p;
    return p < work_.size() ? work_[p] : '\0';
  }

  void NoteDomain(uint32_t d);
  bool AtLevel0() const { return levels_.size() == 1; }
  Level& Top() { return levels_.back(); }

  void ReadNumber(bool minus, uint32_t M);
  bool ReadNodeOrPart(uint32_t M);
  void ReadWord(uint32_t M);
  void ResolveWord(const std::string& word, uint32_t M);
  void ApplyRow(const PredefinedName& row, bool admitted, const std::string& word, uint32_t M);
  bool EmitInput(int index, uint32_t M);
  int FindInput(const std::string& word, uint32_t M, bool* nameExists);
  bool AddInputName(const std::string& word, uint32_t M);

  void OnOpen();
  void OnClose();
  void OnSeparator();
  void CloseCall(Level& L, int n);
  void ResolveQuantity(Level& L, int n);
  void ReplaceCallItems(Level& L, const PartQuantity& q, const std::string& label);

  // Argument helpers.
  size_t ArgumentEnd(size_t from) const;
  std::string ArgumentText(size_t from) const;
  int CompileArgument(CompiledExpression& into, uint32_t usable, uint32_t extraFlags, const std::string& seriesName);
  // An argument whose value is fixed when the expression is compiled.
  bool EmitConstantArgument(const Level& L);
  // An argument compiled into a sub-expression of its own; linkCode, when not
  // 0, links the plotted curves it names.
  bool EmitSubExpression(uint32_t extraFlags, const std::string& seriesName, int linkCode);
  double* StartVariable();
  double* SweepVariable(const char** name);

  ExpressionCompiler& c_;
  std::vector<SlotItem>& items_;
  ExpressionContext& ctx_;
  std::string work_;
  size_t pos_ = 0;
  // Adding a level may move the others, so a reference from Top() must not be used after a push.
  std::vector<Level> levels_;
  // Quantity bits by call depth, with index 0 for the outer level; filled as calls close.
  std::vector<uint32_t> quantityByDepth_;
  // Counts typed parentheses. Those the parser adds by itself are left out.
  int depth_ = 0;
  // True where an operand may begin; a plus or minus there is a sign, not an operator.
  bool expectOperand_ = true;
  int error_ = 0;
  // Ends the loop without an error code; a mix of domains, for example, is reported after the
  // loop.
  bool stop_ = false;
};

// A node has three forms: the address of its digital state, its bare number in AC, or the address
// of its voltage. FindWaveformVariable depends on the number in the last two.
int Parser::EmitNode(int node, bool digital, const std::string& text, int hidden) {
  int i;
  if (digital) {
    i = Emit(3, 15, text, hidden);
    items_[i].value.pointer = ctx_.DigitalStateAddress(node);
  } else if (ctx_.AnalysisIndex() == 1) {
    i = Emit(134, 15, text, hidden);
    items_[i].value.index = node;
  } else {
    i = Emit(4, 15, text, hidden);
    items_[i].value.address = ctx_.NodeVoltageAddress(node);
    items_[i].value.index = node + 1;  // marks a node voltage
  }
  return i;
}

// Narrows the outer domain with each name at that level. With 0x60 noted, a name of 0x40 narrows
// it to 0x40, and a later 0x60 leaves it there. A name of 0x800 shares no bit, so both are kept
// for the message and the parse stops.
void Parser::NoteDomain(uint32_t d) {
  uint32_t& w = c_.target->domainWord;
  if (w == 0) w = d;
  else if ((w & d) == 0) {
    w |= d;
    stop_ = true;  // a mix: reported after the parse
  } else if ((w & ~d) == 0) {
    // lies within d: stays
  } else {
    w = d;
  }
}

// The first value of the current sweep, used as the start of running integrals. An analysis other
// than AC or DC falls back to the start time.
double* Parser::StartVariable() {
  switch (ctx_.AnalysisIndex()) {
    case 1: return ctx_.RunVariableAddress(RunVar::FMin);
    case 2: return ctx_.RunVariableAddress(RunVar::DcStart);
    default: return ctx_.RunVariableAddress(RunVar::TMin);
  }
}

// Returns the swept variable together with the name to show for it; the default is time.
double* Parser::SweepVariable(const char** name) {
  switch (ctx_.AnalysisIndex()) {
    case 1: *name = "F"; return ctx_.RunVariableAddress(RunVar::Freq);
    case 2: *name = "DCINPUT1"; return ctx_.RunVariableAddress(RunVar::DcInput1);
    default: *name = "T"; return ctx_.RunVariableAddress(RunVar::Time);
  }
}

// Gives the position of the comma or parenthesis that ends the argument, or the end of the text.
// In "MAX(A,B),C)" from 0 the inner comma is skipped and the result is 8.
size_t Parser::ArgumentEnd(size_t from) const {
  int depth = 0;
  size_t p = from;
  for (; p < work_.size(); ++p) {
    char ch = work_[p];
    if (ch == '(') ++depth;
    else if (ch == ')') {
      if (depth == 0) break;
      --depth;
    } else if (ch == ',' && depth == 0) break;
  }
  return p;
}

// Leaves pos_ alone and trims spaces at both ends; a blank argument gives an empty string.
std::string Parser::ArgumentText(size_t from) const {
  std::string s = work_.substr(from, ArgumentEnd(from) - from);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

// Compiles one argument with a compiler of its own and leaves pos_ on the character that ends it,
// so the main loop handles the comma or parenthesis as usual.
int Parser::CompileArgument(CompiledExpression& into, uint32_t usable, uint32_t extraFlags,
                            const std::string& seriesName) {
  std::string arg = ArgumentText(pos_);
  pos_ = ArgumentEnd(pos_);
  // The analysis bits of the outer compile are passed on when node voltages exist; without them
  // the argument is compiled for kUseValue.
  uint32_t mask = usable | (ctx_.HasNodeVoltages() ? uint32_t(c_.usableMask & 7) : uint32_t(kUseValue));
  ExpressionCompiler nested;
  // Init keeps a pointer into arg, which therefore has to live until Compile returns. The fields
  // below must follow Init, since it resets them.
  nested.Init(arg.c_str(), &into, mask, c_.flags | 0x800 | extraFlags);
  nested.owner = c_.owner;
  nested.part = c_.part;
  nested.pending = c_.pending;
  nested.inputs = c_.inputs;
  nested.seriesVariable = seriesName;
  nested.deviceMark = c_.deviceMark;
  return nested.Compile();
}

// The text is upper case by now and the comparison exact, so the table needs upper-case names.
// nameExists separates a known name that this argument refuses from an unknown one.
int Parser::FindInput(const std::string& word, uint32_t M, bool* nameExists) {
  *nameExists = false;
  InputNameTable* t = c_.inputs;
  if (!t) return -1;
  for (int i = 0; i < int(t->names.size()); ++i) {
    if (t->names[i] != word) continue;
    *nameExists = true;
    // A mismatch does not end the search, because another slot may hold the same name with a
    // fitting mask.
    if (t->masks[i] & M) return i;
  }
  return -1;
}

// With a value array the name becomes a variable read at its slot's address, so that array must
// stay in place while the tokens are in use. Without one the token carries the slot number.
bool Parser::EmitInput(int i, uint32_t M) {
  InputNameTable* t = c_.inputs;
  if (t->values) {
    EmitVariable(&t->values[i], t->names[i]);
    if (AtLevel0()) NoteDomain(kDomAnalog);
  } else {
    int code = (t->masks[i] == 1 && (M & 0x20)) ? 133 : 132;
    int k = Emit(code, 15, t->names[i]);
    items_[k].value.index = i;
    if (AtLevel0()) NoteDomain(kDom2State | kDom5State);
  }
  expectOperand_ = false;
  return true;
}

// Gives an unknown name the first free slot. The slot's mask is not set here: the table must
// already hold a fitting one, or a second use of the name is refused by FindInput.
bool Parser::AddInputName(const std::string& word, uint32_t M) {
  InputNameTable* t = c_.inputs;
  if (!t || !t->values) return false;
  for (int i = 0; i < int(t->names.size()); ++i) {
    if (!t->names[i].empty()) continue;
    t->names[i] = word;
    if (i >= t->count) t->count = i + 1;
    return EmitInput(i, M);
  }
  return false;
}

// Finds the end of the number and checks its form by hand; ParseNumber then does the conversion on
// the whole piece of text.
void Parser::ReadNumber(bool minus, uint32_t M) {
  size_t start = pos_;
  bool illegal = false;
  int points = 0;
  while (pos_ < work_.size() && (IsDigit(work_[pos_]) || work_[pos_] == '.')) {
    if (work_[pos_] == '.') ++points;
    ++pos_;
  }
  if (points >= 2) illegal = true;
  if (Peek() == 'E') {
    ++pos_;
    bool negative = false;
    if (Peek() == '+' || Peek() == '-') negative = Peek() == '-', ++pos_;
    size_t digits = pos_;
    // Capped at 100000 so that a long run of digits cannot overflow it.
    long exponent = 0;
    while (IsDigit(Peek())) exponent = std::min(exponent * 10 + (Peek() - '0'), 100000L), ++pos_;
    (void)negative;
    // An E without digits is refused, as in "2E". The sign of the exponent makes no difference:
    // 1E299 and 1E-299 pass, 1E300 and 1E-300 do not.
    if (pos_ == digits || exponent >= 300) illegal = true;
  }
  while (IsLetter(Peek())) ++pos_;
  // Includes the letters after the digits, so "4.7K" is converted as one word.
  std::string typed = work_.substr(start, pos_ - start);
  if (illegal) {
    Fail(kMsgIllegalConstant, typed.c_str(), c_.text);
    return;
  }
  // One conversion for both forms (with a suffix and plain decimal); a
  // constant too large for a double is as illegal as a 300-digit exponent.
  double value = ParseNumber(typed.c_str());
  if (NumberParseError()) {
    Fail(kMsgIllegalConstant, typed.c_str(), c_.text);
    return;
  }
  // Where the mask has 0x100000 the sign goes into the constant, so "-5" is the single item -5.
  // Elsewhere it is a unary minus followed by 5.
  bool numbersOnly = (M & 0x100000) != 0;
  if (minus && numbersOnly) {
    value = -value;
    typed = "-" + typed;
  } else if (minus) {
    Emit(110, 12, "-");
  }
  EmitConstant(value, typed, 0, Top().opCode == 512 ? 8 : 7);
  if (AtLevel0()) NoteDomain(kDomAnalog);
  expectOperand_ = false;
}

// Returns true when the text was consumed, even if it led to an error; the caller checks that
// through the loop condition. On false pos_ is back at the start and the text is read as an
// ordinary word.
bool Parser::ReadNodeOrPart(uint32_t M) {
  size_t start = pos_;
  while (pos_ < work_.size() && IsCharClass(work_[pos_], kClassNameDot)) ++pos_;
  if (pos_ == start) return false;
  std::string name = work_.substr(start, pos_ - start);
  Level& L = Top();
  const char* fname = L.row ? L.row->name : "";
  if (M & (0x100 | 0x1)) {
    // Nodes are tried before parts, so a name that is both is first taken as a node;
    // ResolveQuantity may still turn it into a part.
    int node = ctx_.FindNodeNumber(name.c_str(), c_.lineNumber, L.digital);
    if (node != -1) {
      // -1 means no such node and lets the part lookup go on; another negative number or one above
      // the node count is an error.
      if (node < 0 || node > ctx_.NodeCount(L.digital)) {
        Fail(kMsgIllegalNode, name.c_str(), c_.text);
        return true;
      }
      EmitNode(node, L.digital, std::string(fname) + "(" + name + ")");
      // Two nodes are enough to find the device between them; further ones are not remembered.
      if (L.argIndex < 2) {
        L.nodes[L.argIndex] = node;
        L.nodeText[L.argIndex] = name;
      }
      expectOperand_ = false;
      return true;
    }
  }
  if ((M & 0x400) && L.argIndex == 0) {
    // A part name; resolved when the call closes.
    int i = Emit(4, 15, std::string(fname) + "(" + name + ")");
    // A placeholder: ReplaceCallItems cuts it out and puts the part's quantity in its place.
    items_[i].value.index = -1;
    L.firstIsPart = true;
    L.nodeText[0] = name;
    expectOperand_ = false;
    return true;
  }
  pos_ = start;
  return false;
}

// Cuts out one word by the class of its first character and leaves its meaning to ResolveWord.
void Parser::ReadWord(uint32_t M) {
  size_t start = pos_;
  char ch = Peek();
  // In a purely digital argument a name may start with any name character, a digit included. The
  // analog bit 0x800 switches this off, because digits start numbers there.
  bool digitalContext = (M & (0x1 | 0x20 | 0x40 | 0x100)) && !(M & 0x800);
  // Tested before the single operators, or "**" would be read as two multiplications.
  if (ch == '*' && pos_ + 1 < work_.size() && work_[pos_ + 1] == '*') {
    pos_ += 2;
  } else if (IsCharClass(ch, kClassOperator)) {
    ++pos_;
  } else if (IsCharClass(ch, kClassCompare)) {
    while (IsCharClass(Peek(), kClassCompare)) ++pos_;
  } else if (digitalContext && IsCharClass(ch, kClassNameChar)) {
    while (IsCharClass(Peek(), kClassNameChar)) ++pos_;
  } else if (IsLetter(ch) || ch == '_') {
    ++pos_;
    while (IsCharClass(Peek(), kClassIdentChar) || Peek() == '.') ++pos_;
  } else {
    pos_ = CharacterEnd(work_, pos_);
  }
  ResolveWord(work_.substr(start, pos_ - start), M);
}

// The order of the lookups decides which meaning wins: the index of a SERIES, the caller's inputs,
// the predefined names, a part's model parameter, and last a new input name.
void Parser::ResolveWord(const std::string& word, uint32_t M) {
  Level& L = Top();
  // The index name of a SERIES: the first argument is not looked up.
  if (L.opCode == 574 && L.argIndex == 0) {
    // The index must consist of letters, must not be a predefined name, and no other index may be
    // in force.
    bool letters = !word.empty();
    for (char ch : word) letters = letters && IsLetter(ch);
    if (!letters || IsPredefinedName(word.c_str(), false) || !c_.seriesVariable.empty()) {
      Fail(kMsgIllegalIndexVariable, word.c_str(), c_.text);
      return;
    }
    // Stored without an item, which is why OnSeparator emits no comma after it.
    c_.seriesVariable = word;
    return;
  }
  // Inside the summed expression of a SERIES, its index.
  if ((c_.flags & 0x100000) && !c_.seriesVariable.empty() && word == c_.seriesVariable) {
    // The flag 0x100000 is set for the sub-expression that holds the summed term, so the index is
    // known there and not in the other arguments.
    Emit(576, 15, word);
    expectOperand_ = false;
    return;
  }
  // The caller's inputs.
  bool followedByParen = PeekAfterBlanks(pos_) == '(';
  // Before a parenthesis the word is a function name, even if an input is called the same.
  if (!followedByParen && c_.inputs) {
    bool exists = false;
    int i = FindInput(word, M, &exists);
    if (i >= 0) {
      EmitInput(i, M);
      return;
    }
    if (exists) {
      std::string argNo = std::to_string(L.argIndex + 1);
      Fail(kMsgCantUseInArg, word.c_str(), L.row ? L.row->name : "", argNo.c_str());
      return;
    }
  }
  // The table of predefined names. Directly inside a CASE its last argument
  // (the default arm) admits only DELAY and its conditions never do.
  const PredefinedName* rows = PredefinedNames();
  // A negative result means that no predefined name starts with this character.
  int first = FirstRowForLetter((unsigned char)word[0]);
  const PredefinedName* found = nullptr;
  const PredefinedName* refused = nullptr;
  bool inCase = L.opCode == 123;
  // An argument that ends at a parenthesis and not at a comma is the last one.
  bool lastOfCase = inCase && ArgumentEnd(pos_) < work_.size() && work_[ArgumentEnd(pos_)] == ')';
  if (first >= 0) {
    for (int r = first; r < PredefinedNameCount(); ++r) {
      // A name can have several rows for different domains. The first admitted row is used; the
      // first refused one is kept to give the right error.
      if (word != rows[r].name) continue;
      bool isDelay = rows[r].opCode == 512;
      bool admitted = (rows[r].domainFlags & M) != 0;
      if (lastOfCase) admitted = isDelay;
      else if (inCase && L.argIndex % 2 == 0) admitted = admitted && !isDelay;
      if (admitted) {
        found = &rows[r];
        break;
      }
      if (!refused) refused = &rows[r];
    }
  }
  if (found || refused) {
    ApplyRow(found ? *found : *refused, found != nullptr, word, M);
    return;
  }
  // PART.PARAM: a parameter of a part's model.
  size_t dot = word.rfind('.');
  // Split at the last dot, so "X1.Q2.BF" is the parameter BF of the part X1.Q2.
  if ((M & 0x800) && (c_.usableMask & 7) && dot != std::string::npos && dot > 0) {
    bool reciprocal = false;
    double* p = ctx_.ModelParameter(word.substr(0, dot).c_str(), word.substr(dot + 1).c_str(), &reciprocal);
    if (p) {
      // Such a parameter is read as 1.0/p. The parentheses keep the division together when an
      // operator stands next to the name.
      if (reciprocal) {
        Emit(112, -2, "(", 1);
        EmitConstant(1.0, "1.0", 1);
        Emit(109, 11, "/", 1);
        EmitVariable(p, word);
        Emit(111, -2, ")", 1);
      } else {
        EmitVariable(p, word);
      }
      expectOperand_ = false;
      return;
    }
  }
  // Arguments that take nodes or states are left out, so a mistyped node is an error and not a new
  // variable.
  if (!(M & (0x100 | 0x1)) && AddInputName(word, M)) return;
  Fail(kMsgUnknownIdentifier, word.c_str(), c_.text);
}

// Checks the analysis, the parenthesis and the argument first and notes flags, quantity and domain
// after that, so a refused name leaves no trace in the target. The kind of the row then decides
// which items are added.
void Parser::ApplyRow(const PredefinedName& R, bool admitted, const std::string& word, uint32_t M) {
  Level& L = Top();
  uint32_t usable = c_.usableMask;
  // Curve-only names.
  if ((R.usableIn & 0x10) && !(usable & 0x10) && !((R.usableIn & 0x20) && (usable & 0x20))) {
    Fail(kMsgCurveOnly, word.c_str());
    return;
  }
  // Analysis check.
  if ((usable & R.usableIn & ~0x10u) == 0) {
    // With exactly one of these uses the name may instead become an input variable of the caller.
    if (usable == 8 || usable == 0x40) {
      if (c_.inputs && c_.inputs->values && AddInputName(word, M)) return;
      if (!(c_.inputs && c_.inputs->values)) {
        Fail(kMsgCantCalculateNow, word.c_str(), c_.text);
        return;
      }
    } else {
      switch (ctx_.AnalysisIndex()) {
        case 0: Fail(kMsgNotInTransient, word.c_str()); return;
        case 1: Fail(kMsgNotInAc, word.c_str()); return;
        case 2: Fail(kMsgNotInDc, word.c_str()); return;
        default:
          // Dropping the name would silently lose a term of the expression.
          Fail(kMsgCantCalculateNow, word.c_str(), c_.text);
          return;
      }
    }
  }
  // The flag shows that this compile is the summed term of a SERIES.
  if (R.opCode == 574 && (c_.flags & 0x100000)) {
    Fail(kMsgCantNestSeries, c_.text);
    return;
  }
  // A function name without a parenthesis may still serve as an input variable where the caller's
  // table takes new names.
  if (R.maxArgs > 0 && PeekAfterBlanks(pos_) != '(') {
    if (c_.inputs && c_.inputs->values && !(M & (0x100 | 0x1)) && AddInputName(word, M)) return;
    Fail(kMsgExpectingParen, word.c_str(), c_.text);
    return;
  }
  if (!admitted) {
    // Inside a call the message names the function and the argument, counted from 1; outside there
    // is none to name.
    if (!AtLevel0()) {
      std::string argNo = std::to_string(L.argIndex + 1);
      char message[64];
      std::snprintf(message, sizeof message, "%s", L.row ? L.row->name : "");
      // Text: word, function, argument number, expression.
      if (!error_) {
        const char* a[4] = {word.c_str(), message, argNo.c_str(), c_.text};
        error_ = c_.ReportError(kMsgCantUseInArg, a[0], a[1], a[2]);
      }
    } else {
      Fail(kMsgCantUseFor, word.c_str(), c_.text);
    }
    return;
  }
  // Flags and quantity bits.
  if ((R.exprFlags & 0x40000000) == 0 && (R.exprFlags & 0xFFFF) == 0) L.quantity = 0xFFFF;
  else L.quantity |= R.exprFlags & 0xFFFF;
  // Names inside arguments count as well, so the flags cover the whole expression.
  c_.target->flags |= R.exprFlags;
  // Arguments may be of another domain than the result, hence the limit to the outer level.
  if (AtLevel0()) NoteDomain(R.domainFlags);
  if (stop_) return;

  if (R.kindFlags & kKindTakesArgList) {
    if (R.opCode == 123) {
      // Looks through all open levels, so a CASE deeper inside another function's argument is
      // found too.
      for (const Level& l : levels_)
        if (l.opCode == 123) {
          Fail(kMsgCantNestCase);
          return;
        }
    }
    if (int(levels_.size()) >= kMaxLevels) {
      Fail(kMsgTooComplex, c_.text);
      return;
    }
    // Opens a group around the quotient that CloseCall completes, so that it acts as one operand.
    if (R.opCode == 157 || R.opCode == 578) Emit(112, -2, "(");
    Level n;
    n.mask = R.kindFlags;
    n.row = &R;
    n.parenDepth = depth_ + 1;
    n.opCode = R.opCode;
    n.classes = R.componentClasses;
    n.exprFlags = R.exprFlags;
    n.digital = (R.componentClasses & kClsDigitalNodes) != 0;
    // A node pair becomes a plain difference, a CASE a row of IFTHEN items, and a DELAY within a
    // CASE is represented by its arguments alone; these get no function item.
    bool inCase = false;
    for (const Level& l : levels_) inCase = inCase || l.opCode == 123;
    if (!(R.kindFlags & kKindNodePair) && R.opCode != 123 && !(R.opCode == 512 && inCase))
      n.functionItem = Emit(R.opCode, R.precedence, R.name);
    levels_.push_back(n);
    // The level is in place before its parenthesis is read; OnOpen recognises that parenthesis by
    // parenDepth.
    expectOperand_ = true;
    return;
  }
  if (R.kindFlags == kKindRunVariable && (R.opCode == 20)) {
    ctx_.MarkPowerTotals(c_.deviceMark);
    EmitVariable(ctx_.RunVariableAddress(R.variable), R.name);
    expectOperand_ = false;
    return;
  }
  if (R.kindFlags == kKindRunVariable && R.opCode == 21) {
    int a = ctx_.AnalysisIndex();
    if (a < 0 || a > 2) {
      Fail(kMsgCantUseInAnalysisOnly, word.c_str());
      return;
    }
    ctx_.MarkPowerTotals(c_.deviceMark);
    const char* sweepName = "T";
    // Without an argument the name stands for SUM(name,T,STARTVAR), the same integral that
    // ResolveQuantity builds for a single part.
    Emit(43, 14, "SUM", 1);
    Emit(112, -2, "(", 1);
    EmitVariable(ctx_.RunVariableAddress(R.variable), R.name, 1);
    Emit(23, -1, ",", 1);
    EmitVariable(ctx_.RunVariableAddress(RunVar::Time), sweepName, 1);
    Emit(23, -1, ",", 1);
    EmitVariable(StartVariable(), "STARTVAR", 1);
    Emit(111, -2, ")", 1);
    // Marks that the running sum carries state from point to point.
    c_.target->flags |= kExprRunState;
    expectOperand_ = false;
    return;
  }
  if (R.kindFlags == kKindRunVariable && R.variable == RunVar::None) {
    // Imported waveforms: each use takes the caller's next slot.
    if (!c_.importedSlots || c_.importedCount >= c_.importedCapacity) {
      Fail(kMsgCantCalculateNow, word.c_str(), c_.text);
      return;
    }
    int i = Emit(6, 15, R.name);
    // A slot has two doubles, so the complex form of a variable is used. Two uses of one name take
    // two slots.
    items_[i].value.address = c_.importedSlots[c_.importedCount++];
    expectOperand_ = false;
    return;
  }
  if (R.kindFlags == kKindRunVariable) {
    EmitVariable(ctx_.RunVariableAddress(R.variable), R.name);
    expectOperand_ = false;
    return;
  }
  if (R.kindFlags & kKindOperator) {
    Emit(R.opCode, R.precedence, R.name);
    expectOperand_ = true;
    return;
  }
  if (R.kindFlags & kKindOpVariable) {
    Emit(R.opCode, R.precedence, R.name);
    // An operand follows only if the row takes arguments; otherwise the item is complete by
    // itself.
    expectOperand_ = R.maxArgs > 0;
    return;
  }
  if (R.kindFlags & kKindConstant) {
    if (!(M & kKindTakesArgList)) {
      Fail(kMsgExpressionNotAllowed, L.row ? L.row->name : c_.text);
      return;
    }
    EmitConstant(R.constantValue, R.name);
    expectOperand_ = false;
    return;
  }
  Fail(kMsgUnknownIdentifier, word.c_str(), c_.text);
}

// Evaluates the argument now and stores the number, so it cannot follow a value that changes
// during the run. pos_ ends on the closing comma or parenthesis.
bool Parser::EmitConstantArgument(const Level& L) {
  std::string arg = ArgumentText(pos_);
  pos_ = ArgumentEnd(pos_);
  int code = 0;
  double v = EvaluateValue(arg.c_str(), &code);
  if (code) {
    Pass(code);
    return false;
  }
  EmitConstant(v, arg, 0, L.opCode == 512 ? 8 : 7);
  expectOperand_ = false;
  return true;
}

// The token of code 553 refers to the sub-expression by index, because the array moves when the
// next one is added.
bool Parser::EmitSubExpression(uint32_t extraFlags, const std::string& seriesName, int linkCode) {
  int sub = c_.target->NewSubExpression();
  if (sub < 0) {
    Fail(15002);
    return false;
  }
  // Taken before CompileArgument, which moves pos_ past the argument.
  std::string arg = ArgumentText(pos_);
  // The analysis bits are removed here, and CompileArgument puts them back if node voltages exist.
  // The reference holds during the call, since the nested compile adds sub-expressions to its own
  // target.
  int code = CompileArgument(c_.target->subExpressions[sub], c_.usableMask & ~7u, extraFlags, seriesName);
  if (!code && linkCode) code = ctx_.LinkPlottedCurves(c_.target->subExpressions[sub], linkCode);
  if (code) {
    Pass(code);
    return false;
  }
  int i = Emit(553, 15, arg);
  items_[i].value.index = sub;
  expectOperand_ = false;
  return true;
}

// Handles both a grouping parenthesis and the one that starts a call's arguments. Arguments that
// name nodes or parts accept no grouping, so V((A)) is refused.
void Parser::OnOpen() {
  Level& L = Top();
  uint32_t M = L.mask;
  bool inCall = levels_.size() > 1;
  if (inCall && (M & (0x100 | 0x400 | 0x1000)) && depth_ + 1 > L.parenDepth) {
    Fail(kMsgExpressionNotAllowed, L.row->name);
    return;
  }
  if (inCall && !(M & kKindTakesArgList) && depth_ + 1 > L.parenDepth) {
    Fail(kMsgExpressionNotAllowed, L.row->name);
    return;
  }
  if (depth_ >= kMaxParenDepth) {
    Fail(kMsgNestingTooDeep);
    return;
  }
  ++pos_;
  ++depth_;
  int open = Emit(112, -2, "(");
  expectOperand_ = true;
  // A grouping parenthesis is finished at this point.
  if (!inCall || depth_ != L.parenDepth) return;
  // The call's own parenthesis.
  L.openItem = open;
  // Sets the mask for the first argument where it differs from the one in the table row.
  switch (L.opCode) {
    case 574: L.mask = 0x100000; break;
    case 122: L.mask = 0x800; break;
    case 127: L.mask = 0x840; break;
    case 123:
      // A CASE is rewritten while it is read: CASE(c1,a1,d) becomes (IFTHEN(c1,a1),DEFAULT(d)).
      // OnSeparator closes and opens the pairs, and CloseCall renames the last one.
      Emit(141, 14, "IFTHEN");
      Emit(112, -2, "(");
      L.mask = 0x269;
      break;
    case 513: case 514: case 515: L.mask = 0x1; break;
    default: break;
  }
  if ((L.mask & 0x4) && !EmitConstantArgument(L)) return;
  // The function to differentiate gets a sub-expression of its own, which OnSeparator replaces by
  // its derivative.
  if (L.opCode == 168 && !EmitSubExpression(0, c_.seriesVariable, 0)) return;
  if (L.row && (L.row->kindFlags & kKindPerformance)) {
    std::string arg = ArgumentText(pos_);
    // Compiled just to learn which plotted curve is meant. After linking it must be a single token
    // of code 517; its index is copied and the rest is thrown away.
    CompiledExpression temp;
    int code = CompileArgument(temp, kUseCurve | (c_.usableMask & 7), 0, std::string());
    if (code) {
      Pass(code);
      return;
    }
    code = ctx_.LinkPlottedCurves(temp, 517);
    if (code == kMsgWaveformVariable) {
      Fail(kMsgWaveformVariable, arg.c_str(), c_.text);
      return;
    }
    if (temp.TokenCount() != 1 || temp.First()->opCode != 517) {
      Fail(kMsgCantFindWaveform, arg.c_str(), c_.text);
      return;
    }
    if (L.opCode == 541) {
      code = ctx_.CheckPhaseMarginCurve(temp.First()->value.index);
      if (code == kMsgPhaseMargin) {
        Fail(kMsgPhaseMargin);
        return;
      }
      if (code) {
        Pass(code);
        return;
      }
    }
    int i = Emit(517, 15, arg);
    items_[i].value.index = temp.First()->value.index;
    // The arguments after the curve are ordinary analog values.
    L.mask = 0x800;
    expectOperand_ = false;
  }
}

// n is the number of the argument that begins now. With at most two arguments, the second comma
// gives n = 2 and is refused before an item is added.
void Parser::OnSeparator() {
  Level& L = Top();
  ++pos_;
  ++L.argIndex;
  int n = L.argIndex;
  if (n >= L.row->maxArgs) {
    Fail(kMsgTooManyParameters, L.row->name);
    return;
  }
  expectOperand_ = true;
  if (L.mask & kKindNodePair) {
    if (L.firstIsPart) {
      Fail(kMsgIllegalNode, L.nodeText[0].c_str(), c_.text);
      return;
    }
    // The comma between two nodes becomes a minus, so V(A,B) is read as (A-B).
    Emit(103, 10, "-");
    return;
  }
  switch (L.opCode) {
    case 123:
      // An even n starts a new condition or the default arm, so the pair before it is closed and
      // the next one opened.
      if (n % 2 == 0) {
        L.mask = 0x269;
        Emit(111, -2, ")");
        Emit(23, -1, ",");
        Emit(141, 14, "IFTHEN");
        Emit(112, -2, "(");
        return;
      }
      L.mask = 0x80;
      break;
    case 513: case 514: case 515: L.mask = 0x804; break;
    case 574:
      L.mask = 0x800;
      if (n == 1) return;  // the index name is not an item
      if (n == 3) {
        Emit(23, -1, ",");
        // The flag lets the nested parser know the index name and refuse a second SERIES.
        EmitSubExpression(0x100000, c_.seriesVariable, 0);
        return;
      }
      break;
    // The sweep variable goes in between the two typed arguments: after x the items read x , T and
    // then the comma and the typed number. Code 158 uses time, 579 the variable of the current
    // analysis.
    case 158: case 579:
      if (n == 1) {
        const char* name = "T";
        double* sweep = L.opCode == 158 ? ctx_.RunVariableAddress(RunVar::Time) : SweepVariable(&name);
        Emit(23, -1, ",");
        EmitVariable(sweep, name);
        L.mask = 0x100000;
      }
      break;
    case 45: case 46:
      if (n == 1) L.mask = 0x100000;
      break;
    case 43:
      if (n == 2) L.mask = 0x100000;
      break;
    default: break;
  }
  if (L.opCode == 168 && n == 1) {
    std::string arg = ArgumentText(pos_);
    // Compiled to find the variable to differentiate by; it adds no item, and an argument that is
    // not a single variable is refused.
    CompiledExpression temp;
    int code = CompileArgument(temp, c_.usableMask & ~7u, 0, c_.seriesVariable);
    if (code) {
      Pass(code);
      return;
    }
    double* variable = nullptr;
    if (FindSingleVariable(temp, &variable) != 1 || !variable) {
      Fail(kMsgDerivativeVariable);
      return;
    }
    // The sub-expression item takes over the full text DER(...), so the function item is marked as
    // hidden.
    if (L.functionItem >= 0) items_[L.functionItem].hidden = 1;
    // The sub-expression item is the last item: it now names the derivative.
    SlotItem& subItem = items_.back();
    subItem.text = "DER(" + subItem.text + "," + arg + ")";
    // The reference stays valid because the steps below add no sub-expression to this target.
    CompiledExpression& sub = c_.target->subExpressions[subItem.value.index];
    CompiledExpression derivative;
    if (const char* unsupported = FindUnsupportedDerivative(sub)) {
      // No rule: refusing is better than passing on an operand's derivative.
      std::string what = unsupported;
      Fail(kMsgIllegalPartUse, "DER", what.c_str());
      return;
    }
    code = DifferentiateTokens(sub, derivative, variable, c_.lineNumber);
    if (code) {
      Pass(code);
      return;
    }
    // Replace the argument by its derivative (the tokens move over).
    sub.tokens.TakeItemsFrom(derivative.tokens);
    expectOperand_ = false;
    return;  // the separator is not emitted
  }
  if (L.row->kindFlags & kKindPerformance) {
    if (n == 1) {
      Emit(23, -1, ",");
      // Curves named in this argument are linked with the code 516, unlike the 517 of the first
      // argument.
      EmitSubExpression(0, std::string(), 516);
      return;
    }
  }
  Emit(23, -1, ",");
  if ((L.mask & 0x4) && !EmitConstantArgument(L)) return;
}

// Cuts the call from its function name, or from its parenthesis if there is none, to the end,
// closing parenthesis included, and puts the resolved quantity there as one group.
void Parser::ReplaceCallItems(Level& L, const PartQuantity& q, const std::string& label) {
  int from = L.functionItem >= 0 ? L.functionItem : L.openItem;
  if (from < 0) from = L.openItem;
  items_.resize(from);
  // Every item of the group is visible: a derivative (a function source's
  // slope by each node it reads) must see the whole difference, divisor
  // and sign, not only the first node.
  Emit(112, -2, "(");
  if (q.negative) {
    Emit(112, -2, "(");
    Emit(110, 12, "-");
  }
  switch (q.kind) {
    case PartQuantity::kAddress:
      EmitVariable(q.address, label);
      break;
    // A negative nodeB means that one node alone gives the value.
    case PartQuantity::kNodeDifference:
      EmitNode(q.nodeA, false, label);
      if (q.nodeB >= 0) {
        Emit(103, 10, "-");
        EmitNode(q.nodeB, false, label);
      }
      break;
    case PartQuantity::kResistorCurrent:
      Emit(112, -2, "(");
      Emit(112, -2, "(");
      EmitNode(q.nodeA, false, label);
      Emit(103, 10, "-");
      // A missing second node counts as node 0 here, so the difference and the division keep their
      // form.
      EmitNode(q.nodeB >= 0 ? q.nodeB : 0, false, label);
      Emit(111, -2, ")");
      Emit(101, 11, "/");
      EmitVariable(q.address, label);
      Emit(111, -2, ")");
      break;
    case PartQuantity::kComplexAddress: {
      int i = Emit(6, 15, label);
      items_[i].value.address = q.address;
      break;
    }
    case PartQuantity::kDeviceRef: {
      int i = Emit(L.opCode == 14 ? 14 : 13, 15, label);
      items_[i].value.pointer = q.device;
      break;
    }
  }
  if (q.negative) Emit(111, -2, ")");
  Emit(111, -2, ")");
}

// Accepts one part name or two nodes with a device between them. V with node arguments is left as
// it is, because its items already form the value.
void Parser::ResolveQuantity(Level& L, int n) {
  const PredefinedName& R = *L.row;
  PartQuantity q;
  std::string label;
  int code = 0;
  if (L.firstIsPart) {
    if (n != 1) {
      Fail(kMsgIllegalPartUse, R.name, L.nodeText[0].c_str());
      return;
    }
    label = std::string(R.name) + "(" + L.nodeText[0] + ")";
    code = ctx_.ResolvePartQuantity(R, L.nodeText[0].c_str(), c_.deviceMark, q);
    if (code == kMsgCantFindLabel) {
      Fail(code, L.nodeText[0].c_str(), R.name);
      return;
    }
    // Failures other than a missing label are reported as an illegal use of the part, with the
    // function and the part named.
    if (code) {
      Fail(kMsgIllegalPartUse, R.name, L.nodeText[0].c_str());
      return;
    }
  } else {
    if (R.opCode == 11) return;  // V(node) and V(a,b) are already node items
    if (n == 1) {
      // A lone argument read as a node may also name a part ("VCC VCC 0 5"
      // and then I(VCC)): a quantity of one node means nothing, so the part
      // is meant.
      label = std::string(R.name) + "(" + L.nodeText[0] + ")";
      if (!L.nodeText[0].empty() &&
          ctx_.ResolvePartQuantity(R, L.nodeText[0].c_str(), c_.deviceMark, q) == 0) {
        ReplaceCallItems(L, q, label);
        return;
      }
      Fail(kMsgIllegalPartUse, R.name, L.nodeText[0].c_str());
      return;
    }
    if (n != 2) {
      Fail(kMsgIllegalPartUse, R.name, L.nodeText[0].c_str());
      return;
    }
    label = std::string(R.name) + "(" + L.nodeText[0] + "," + L.nodeText[1] + ")";
    code = ctx_.ResolveDeviceBetweenNodes(R, L.nodes[0], L.nodes[1], c_.deviceMark, q);
    if (code) {
      // Here the returned code is itself the message number.
      Fail(code, L.nodeText[0].c_str(), L.nodeText[1].c_str());
      return;
    }
  }
  ReplaceCallItems(L, q, label);
  if (R.opCode == 21) {
    // Energy: the running integral of the power over time.
    int from = L.functionItem >= 0 ? L.functionItem : L.openItem;
    // The new group starts where the call did. It is copied out first, since the resize below
    // would drop it, and then set inside SUM(...,T,STARTVAR).
    std::vector<SlotItem> power(items_.begin() + from, items_.end());
    items_.resize(from);
    Emit(43, 14, "SUM", 1);
    Emit(112, -2, "(", 1);
    for (auto& item : power) items_.push_back(item);
    Emit(23, -1, ",", 1);
    EmitVariable(ctx_.RunVariableAddress(RunVar::Time), "T", 1);
    Emit(23, -1, ",", 1);
    EmitVariable(StartVariable(), "STARTVAR", 1);
    Emit(111, -2, ")", 1);
    c_.target->flags |= kExprRunState;
  }
}

// Runs when the closing parenthesis is the last item and the argument count has been checked. It
// supplies arguments that were left out and completes the rewrites begun earlier.
void Parser::CloseCall(Level& L, int n) {
  const char* sweepName = "T";
  switch (L.opCode) {
    case 43:
      if (n == 2) {
        // STARTVAR when the variable is the sweep of the analysis, else 0.
        double* sweep = SweepVariable(&sweepName);
        size_t k = items_.size();
        // The last three items must be a comma, the sweep variable and the parenthesis, so the
        // variable has to stand alone: SUM(x,T) starts at STARTVAR, while SUM(x,T+1) starts at 0.
        bool isSweep = k >= 3 && items_[k - 2].code == 4 && items_[k - 2].value.address == sweep &&
                       items_[k - 3].code == 23;
        AppendArgument(isSweep ? VariableItem(StartVariable(), "STARTVAR") : ConstantItem(0.0, "0.0"), 1);
      }
      break;
    case 45: case 46:
      if (n == 1) AppendArgument(VariableItem(StartVariable(), "STARTVAR"), 1);
      break;
    case 158: case 579:
      // With one argument, f(x) becomes f(x,T,STARTVAR).
      if (n == 1) {
        double* sweep = L.opCode == 158 ? ctx_.RunVariableAddress(RunVar::Time) : SweepVariable(&sweepName);
        AppendArgument(VariableItem(sweep, sweepName), 0);
      }
      AppendArgument(VariableItem(StartVariable(), "STARTVAR"), 1);
      break;
    case 157: case 578: {
      double* sweep = L.opCode == 157 ? ctx_.RunVariableAddress(RunVar::Time) : SweepVariable(&sweepName);
      // Completes the group opened in ApplyRow: f(x) becomes (f(x)/DEL(T)), and Run later changes
      // f into DEL.
      Emit(101, 11, "/");
      Emit(44, 14, "DEL");
      Emit(112, -2, "(");
      EmitVariable(sweep, sweepName);
      Emit(111, -2, ")");
      Emit(111, -2, ")");
      break;
    }
    case 66: case 67:
      if (n == 1) AppendArgument(ConstantItem(-1.0, "-1.0"), 0);
      break;
    case 122: case 127:
      if (n == 2) AppendArgument(ConstantItem(0.0, "0.0"), 0);
      break;
    case 121: {
      // The number of arguments is open, so it is added as a last constant; MaxLevelInList reads
      // it from there.
      char count[16];
      std::snprintf(count, sizeof count, "%d", n);
      AppendArgument(ConstantItem(n, count), 1);
      break;
    }
    case 162: {
      // One input and pairs of x and y make an odd count: three arguments are one complete pair,
      // with four a y is missing.
      if (n % 2 == 0) {
        Fail(kMsgTableMissingY);
        return;
      }
      char count[16];
      std::snprintf(count, sizeof count, "%d", n);
      AppendArgument(ConstantItem(n, count), 1);
      break;
    }
    case 570: case 573:
      if (n == 2) AppendArgument(ConstantItem(-10.0, "-10"), 0);
      break;
    case 123:
      if (n % 2 == 1) {
        // The last arm is the default.
        Emit(111, -2, ")");
        // Searching from the end finds the pair opened last, which holds the default arm.
        for (int i = int(items_.size()) - 1; i >= 0; --i)
          if (items_[i].code == 141) {
            items_[i].code = 124;
            items_[i].text = "DEFAULT";
            break;
          }
      } else {
        stop_ = true;
      }
      break;
    case 574:
      // Must be emptied, or the next SERIES in the expression would be refused.
      c_.seriesVariable.clear();
      break;
    default: break;
  }
  // Comes last because it may replace all items of the call.
  if (L.row && (L.row->kindFlags & kKindPartName)) ResolveQuantity(L, n);
}

void Parser::OnClose() {
  ++pos_;
  --depth_;
  // Added before the checks, since CloseCall expects the parenthesis as the last item.
  Emit(111, -2, ")");
  expectOperand_ = false;
  if (depth_ < 0) {
    stop_ = true;  // unmatched: the operand check reports it
    return;
  }
  Level& L = Top();
  if (levels_.size() > 1 && depth_ + 1 == L.parenDepth) {
    // No comma follows the last argument, so it is counted here. Empty parentheses also count as
    // one argument.
    int n = ++L.argIndex;
    if (n < L.row->minArgs) {
      Fail(kMsgNotEnoughParameters, L.row->name);
      return;
    }
    if (n > L.row->maxArgs) {
      Fail(kMsgTooManyParameters, L.row->name);
      return;
    }
    CloseCall(L, n);
    uint32_t q = L.quantity;
    int depth = int(levels_.size()) - 1;
    if (int(quantityByDepth_.size()) <= depth) quantityByDepth_.resize(depth + 1, 0);
    quantityByDepth_[depth] |= q;
    // The level goes last, because L refers to it.
    levels_.pop_back();
  }
}

// Prepares the text, runs the main loop, and then settles what needs the whole expression: the
// domain, the quantity mask and the final codes of the integral and difference forms.
int Parser::Run() {
  // Working copy: braces are parentheses, upper case.
  const char* p = c_.text ? c_.text : "";
  while (*p == ' ' || *p == '\t') ++p;
  // From here on words are compared in upper case. Error messages still show the original text in
  // c_.text.
  for (; *p; ++p) {
    char ch = *p == '{' ? '(' : *p == '}' ? ')' : *p;
    work_.push_back(UpperChar(ch));
  }
  while (!work_.empty() && (work_.back() == ' ' || work_.back() == '\t')) work_.pop_back();
  Level outer;
  // The compile flags serve as the mask of the outer level.
  outer.mask = c_.flags;
  levels_.push_back(outer);
  CompiledExpression& t = *c_.target;
  t.flags = t.quantityMask = t.domainWord = 0;
  t.stateDepth = 0;
  c_.lastItem = -1;
  if (work_.empty()) return Fail(kMsgMissingExpression, c_.text);
  if (work_[0] == '+') pos_ = 1;

  // The order of the tests matters: nodes and parts come first because their names may start with
  // a digit, then signs and numbers, and what is left goes to ReadWord.
  while (!error_ && !stop_) {
    SkipBlanks();
    if (pos_ >= work_.size()) break;
    uint32_t M = Top().mask;
    char ch = Peek();
    if ((M & (0x100 | 0x400)) && ReadNodeOrPart(M)) continue;
    if (error_) break;
    bool minus = false;
    // A plus sign is dropped here. A minus is handed to ReadNumber or becomes a unary minus in
    // front of a name or parenthesis.
    if (expectOperand_ && (M & (0x800 | 0x2000 | 0x100000)) && (ch == '+' || ch == '-')) {
      minus = ch == '-';
      ++pos_;
      SkipBlanks();
      ch = Peek();
    }
    if ((M & (0x800 | 0x100000)) && (IsDigit(ch) || ch == '.')) {
      ReadNumber(minus, M);
      continue;
    }
    if (minus) Emit(110, 12, "-");
    if (pos_ >= work_.size()) break;
    if ((M & 0x40) && ch == '\'' && pos_ + 1 < work_.size() && std::strchr("01FRX", work_[pos_ + 1])) {
      std::string lit = work_.substr(pos_, 3);
      // The literal gets code 2 where the mask admits 2-state values, otherwise code 1.
      int i = Emit((M & 0x20) ? 2 : 1, 15, lit);
      items_[i].value.index = StateCharIndex(work_[pos_ + 1]);
      t.flags |= kExprDigitalText;
      if (AtLevel0()) NoteDomain(kDom2State | kDom5State);
      // Keeps pos_ within the text when it ends before the third character of the literal.
      pos_ = std::min(pos_ + 3, work_.size());
      expectOperand_ = false;
      continue;
    }
    if (ch == ',' && levels_.size() > 1 && (M & kKindTakesArgList)) {
      OnSeparator();
      continue;
    }
    if (ch == '(') {
      OnOpen();
      continue;
    }
    if (ch == ')') {
      OnClose();
      continue;
    }
    ReadWord(M);
  }
  if (error_) return error_;

  // Domains met at the outer level.
  uint32_t& w = t.domainWord;
  // Digital literals and inputs note both bits. That is no mix, so the 2-state bit is dropped
  // before counting.
  if ((w & kDom2State) && (w & kDom5State)) w &= ~uint32_t(kDom2State);
  static const struct {
    uint32_t bit;
    const char* word;
  } kDomains[] = {{0x20, "'2 State' "}, {0x40, "'5 State' "}, {0x80, "'PinDly' "}, {0x200, "'TRN' "},
                  {0x800, "'Analog' "}, {0x4000, "'BIN' "}, {0x8000, "'OCT' "}, {0x10000, "'DEC' "},
                  {0x20000, "'HEX' "}, {0x40000, "'DIF[A|D]' "}};
  // With 0x840 left, two domains are present and the message names both '5 State' and 'Analog'.
  int present = 0;
  std::string words;
  for (const auto& d : kDomains)
    if (w & d.bit) {
      ++present;
      words += d.word;
    }
  if (present >= 2) return Fail(kMsgCantMix, words.c_str());

  // Quantity mask from the outermost level that has any.
  if (quantityByDepth_.empty()) quantityByDepth_.resize(1, 0);
  quantityByDepth_[0] |= levels_[0].quantity;
  // The outermost depth with any bits wins: 0, 4, 0xFFFF gives 4.
  for (uint32_t q : quantityByDepth_)
    if (q) {
      t.quantityMask = q;
      break;
    }
  // The running integral and difference forms.
  for (auto& item : items_) {
    if (item.code == 158 || item.code == 579) item.code = 43, item.text = "SUM";
    else if (item.code == 157 || item.code == 578) item.code = 44, item.text = "DEL";
  }
  return 0;
}

}  // namespace

// Parses into the slot of the current depth and lets the passes turn the items into the target's
// tokens. Nested compiles made by the parser use the following slots.
int ExpressionCompiler::Compile() {
  ExpressionState& s = GetExpressionState();
  if (!target) return 15002;
  // Compiles nest (DER, SERIES and performance arguments); each level has
  // its own slot, and a fifth level is refused rather than overrunning.
  if (s.compileDepth >= kCompileSlots) return ReportError(kMsgTooComplex, text);
  // From here to the decrement below there must be no return, or the slot would stay taken.
  std::vector<SlotItem>& items = s.slots[s.compileDepth++];
  items.clear();
  // Has to come before the parse, because the parser already adds sub-expressions to the target.
  target->Free();
  Parser parser(*this, items);
  int code = parser.Run();
  if (code == 0) code = RunCompilerPasses(*this, items);
  // A single variable is marked so that it can be read directly. A digital state counts too but
  // leaves singleVariable null, and an AC node voltage does not count.
  if (code == 0 && target->tokens.count == 1) {
    const ExpressionToken* only = target->First();
    if (only->opCode == 4 || only->opCode == 3) {
      target->kind = 1;
      target->singleVariable = only->opCode == 4 ? only->value.address : nullptr;
    }
  }
  // Empties the slot but keeps its capacity for the next compile.
  items.clear();
  --s.compileDepth;
  return code;
}

}  // namespace kv
