/*
 * Holds the memory handling of compiled expressions, a set of read-only checks over their token
 * lists, and the steps that lead from text to tokens. Text passes through symbol expansion and
 * NormalizeSigns into an ExpressionCompiler, whose Init must come before its other fields are set
 * and before Compile fills the target. Sub-expressions live in an array owned by their parent and
 * are named by index, because that array moves when it grows. Compile errors go through
 * ReportError, which either shows the message or stores it for the caller. The compile slots are
 * shared state and keep their memory until FreeCompileSlots.
 */
#include "expr/compiled_expression.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/message_texts.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "expr/expression_context.h"
#include "expr/expression_state.h"

namespace kv {

namespace {

// Init hands this to the token list as its clean-up function, since a token owns its text.
void FreeTokenText(ObjItem* item) { SmallString::Clear(static_cast<ExpressionToken*>(item)->text); }

}  // namespace

// The language's messages are in the program's one message table.
const char* ExpressionMessageText(int id) { return LoadStringText(id); }

// The list links of ObjItem stay untouched, so the copy keeps its place in its own list. Address
// and pointer are copied as they are and still refer to the same variable or device.
void ExpressionToken::CopyFrom(const ExpressionToken& other) {
  opCode = other.opCode;
  operand = other.operand;
  value = other.value;
  hidden = other.hidden;
  digital = other.digital;
  SmallString::Set(text, other.text.text);
}

// Releases nothing: on a filled expression it would lose the sub-expression array, so Free is the
// call for reuse.
void CompiledExpression::Init() {
  tokens.Init(sizeof(ExpressionToken), FreeTokenText);
  subExpressions = nullptr;
  subExpressionCount = 0;
  quantityMask = flags = domainWord = 0;
  stateDepth = currentSample = stepCode = updateFlag = 0;
  performanceContext = nullptr;
  kind = 0;
  singleVariable = nullptr;
}

// delete[] runs the destructor of the sub-expressions and so Free on them, which releases deeper
// levels too. The object can be filled again afterwards; Compile relies on that.
void CompiledExpression::Free() {
  delete[] subExpressions;
  subExpressions = nullptr;
  subExpressionCount = 0;
  tokens.RemoveAll();
  quantityMask = flags = domainWord = 0;
  stateDepth = currentSample = stepCode = updateFlag = 0;
  kind = 0;
  singleVariable = nullptr;
}

ExpressionToken* CompiledExpression::AppendToken() {
  auto* token = tokens.New<ExpressionToken>(kTokenKind);
  return token;
}

// Grows the array by one element and returns the new index, or -1 with the old array intact.
// References to sub-expressions taken before the call are invalid after it.
int CompiledExpression::NewSubExpression() {
  // Sub-expressions are referenced by index, so the array may move.
  auto* grown = new (std::nothrow) CompiledExpression[subExpressionCount + 1];
  if (!grown) return -1;
  for (int i = 0; i < subExpressionCount; ++i) {
    // Move the token list header and fields over; the list items stay where they are.
    CompiledExpression& from = subExpressions[i];
    CompiledExpression& to = grown[i];
    to.tokens.TakeItemsFrom(from.tokens);
    to.subExpressions = from.subExpressions;
    to.subExpressionCount = from.subExpressionCount;
    // The old element must forget its nested array, or the delete[] below would free what the new
    // element now owns.
    from.subExpressions = nullptr;
    from.subExpressionCount = 0;
    to.quantityMask = from.quantityMask;
    to.flags = from.flags;
    to.domainWord = from.domainWord;
    to.stateDepth = from.stateDepth;
    to.kind = from.kind;
    to.singleVariable = from.singleVariable;
  }
  delete[] subExpressions;
  subExpressions = grown;
  return subExpressionCount++;
}

// Keeps the postfix order of the list and does not descend into sub-expressions; they are not part
// of the flat form.
int ToCodeArray(std::vector<ExpressionCodeItem>& out, const CompiledExpression& expr, int mode) {
  out.clear();
  out.reserve(expr.TokenCount());
  for (const ExpressionToken* t = expr.First(); t; t = NextItem(t)) {
    ExpressionCodeItem item = {t->opCode, 0, 0.0};
    switch (t->opCode) {
      case 1: item.value = t->value.index; break;
      case 7:
        // A constant changes its code from 7 to 130. In mode 128 it stays a double; otherwise the
        // fraction is cut off, so 3.7 is stored as 3.
        item.code = 130;
        if (mode == 128) item.number = t->value.re;
        else item.value = int32_t(t->value.re);
        break;
      case 8: item.number = t->value.re; break;
      case 132:
      case 133: item.value = t->value.index; break;
      default: break;
    }
    out.push_back(item);
  }
  return 0;
}

// Values are compared exactly, without a tolerance. Text and the hidden mark do not count, and a
// sub-expression is compared by its index, not its contents.
bool SameNodeList(const ObjList& a, const ObjList& b) {
  if (a.count != b.count) return false;
  const auto* x = a.First<ExpressionToken>();
  const auto* y = b.First<ExpressionToken>();
  for (; x && y; x = NextItem(x), y = NextItem(y)) {
    if (x->opCode != y->opCode) return false;
    const TokenValue& u = x->value;
    const TokenValue& v = y->value;
    if (u.re != v.re || u.im != v.im || u.address != v.address || u.pointer != v.pointer || u.index != v.index)
      return false;
  }
  return true;
}

// Works because the parser appends the argument count as a last constant: BIN(A,B,C) gets a 3,
// which in postfix order stands right before the function.
int MaxLevelInList(const ObjList& list) {
  int widest = 0;
  const ExpressionToken* before = nullptr;
  for (const auto* t = list.First<ExpressionToken>(); t; before = t, t = NextItem(t))
    if (t->opCode == 121 && before)  // BIN, BINARY, OCT, DEC, HEX
      widest = std::max(widest, int(before->value.re));
  return widest;
}

void NormalizeSigns(char* text) {
  // Leading blanks.
  char* p = text;
  while (*p == ' ') ++p;
  if (p != text) std::memmove(text, p, std::strlen(p) + 1);
  // The scan restarts after a merge because the new sign may meet another one: "a+ - -b" becomes
  // "a- -b" and then "a+b".
  for (bool changed = true; changed;) {
    changed = false;
    for (char* a = text; *a; ++a) {
      if (*a != '+' && *a != '-') continue;
      char* b = a + 1;
      while (*b == ' ') ++b;
      if (*b != '+' && *b != '-') continue;
      *a = (*a == *b) ? '+' : '-';
      std::memmove(a + 1, b + 1, std::strlen(b + 1) + 1);
      changed = true;
      break;
    }
  }
  // Trailing blanks, then runs of blanks.
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
  // Writes over the text being read; w cannot overtake r, so no unread character is lost.
  char* w = text;
  for (char* r = text; *r; ++r)
    if (!(*r == ' ' && w > text && w[-1] == ' ')) *w++ = *r;
  *w = '\0';
}

// The result tells the caller where the message went: 15055 means it was shown, 15060 that it is
// stored as the pending error.
int ExpressionCompiler::ReportError(int id, const char* a, const char* b, const char* c) {
  // Most texts take the word (and the function and argument number) first
  // and the expression last; a few take only the expression. The texts are
  // the program's own; user text only goes in as a value.
  const char* expression = text ? text : "";
  // For these messages the expression replaces whatever word the caller passed first.
  const bool expressionOnly = id == kMsgOperandExpected || id == kMsgUnexpectedClose || id == kMsgMissingClose ||
                              id == kMsgOperatorExpected || id == kMsgTooComplex || id == kMsgMissingExpression;
  const char* v1 = expressionOnly ? expression : (a ? a : "");
  const char* v2 = b ? b : "";
  const char* v3 = c ? c : "";
  void* shownOver = owner;
  if (limitsDialog)
    if (void* dialog = GetExpressionContext().OpenAnalysisLimits()) shownOver = dialog;
  if (pending) {
    // The formatted text keeps its severity marker for whoever shows it.
    SetErrorMessage(id, v1, v2, v3, expression);
    return 15060;
  }
  if (part)
    ReportMessage("PNE", shownOver, part, id, v1, v2, v3, expression);
  else
    ReportMessage("PLE", shownOver, lineNumber, id, v1, v2, v3, expression);
  return 15055;
}

// Resets all fields, so owner, part, pending and inputs must be set after this call. The source is
// kept as a pointer and must outlive Compile.
void ExpressionCompiler::Init(const char* source, CompiledExpression* into, uint32_t usable, uint32_t compileFlags) {
  *this = ExpressionCompiler();
  text = source;
  target = into;
  usableMask = usable;
  flags = compileFlags;
  lineNumber = 1;
  // Long texts take their tokens from pooled blocks instead of one
  // allocation per token. A block sized to the text (rather than 1000 tokens)
  // keeps thousands of device expressions from holding megabytes of blocks.
  size_t length = source ? std::strlen(source) : 0;
  // A text of 100 characters gets blocks of 66 tokens; the cap of 1000 is reached at 1968
  // characters. A list that already has items or blocks keeps its way of allocating.
  if (length > 20 && into && into->tokens.count == 0 && !into->tokens.blocks)
    into->tokens.SetPooled(int(std::min<size_t>(1000, length / 2 + 16)));
}

namespace {

// Turns analysis 0, 1 or 2 into the use bit 1, 2 or 4; another index gives no bit.
int AnalysisBit() {
  int index = GetExpressionContext().AnalysisIndex();
  return (index >= 0 && index <= 2) ? (1 << index) : 0;
}

}  // namespace

// Looks at this level's tokens, not at sub-expressions. When the result is 0, *offending is left
// as it was.
int CompiledExpression::FindWaveformVariable(const ExpressionToken** offending) const {
  ExpressionContext& ctx = GetExpressionContext();
  const double* t = ctx.RunVariableAddress(RunVar::Time);
  const double* f = ctx.RunVariableAddress(RunVar::Freq);
  const double* dc = ctx.RunVariableAddress(RunVar::DcInput1);
  for (const ExpressionToken* tok = First(); tok; tok = NextItem(tok)) {
    bool waveform = false;
    // The index of this token is the node number itself, so ground (0) passes.
    if (tok->opCode == 134) waveform = tok->value.index != 0;
    if (tok->opCode == 4) {
      const double* a = tok->value.address;
      if (a == t || a == f || a == dc) waveform = true;
      else if (tok->value.index > 1) waveform = true;  // node voltage (index = node + 1)
    }
    if (waveform) {
      if (offending) *offending = tok;
      return kMsgWaveformVariable;
    }
  }
  return 0;
}

// Searches its own tokens before the sub-expressions, depth first. The binary search needs the
// ascending order.
const ExpressionToken* CompiledExpression::FindTokenReading(const std::vector<const double*>& sorted) const {
  for (const ExpressionToken* tok = First(); tok; tok = NextItem(tok))
    if ((tok->opCode == 4 || tok->opCode == 6) && tok->value.address &&
        std::binary_search(sorted.begin(), sorted.end(), tok->value.address))
      return tok;
  for (int i = 0; i < subExpressionCount; ++i)
    if (const ExpressionToken* tok = subExpressions[i].FindTokenReading(sorted)) return tok;
  return nullptr;
}

namespace {

// Expands the text's symbols, normalises its signs and compiles it for the
// current analysis with the given use.
int CompileExpanded(CompiledExpression& target, const char* source, void* owner, uint32_t use) {
  std::string expanded;
  if (!GetExpressionContext().ExpandSymbols(source, expanded)) {
    ReportMessage("E", 15002);
    return 15055;
  }
  // NormalizeSigns edits in place and the compiler keeps a pointer to the text, so a writable,
  // terminated copy has to live until Compile returns.
  std::vector<char> buffer(expanded.begin(), expanded.end());
  buffer.push_back('\0');
  NormalizeSigns(buffer.data());
  ExpressionCompiler compiler;
  // 0x840 becomes the mask of the outer level, which admits analog and 5-state names.
  compiler.Init(buffer.data(), &target, uint32_t(AnalysisBit()) | use, 0x840);
  compiler.owner = owner;
  return compiler.Compile();
}

}  // namespace

// A waveform value is found after a successful compile, so on that failure the expression still
// holds its tokens; go by the returned code.
int CompiledExpression::CompileText(const char* source, void* owner) {
  int code = CompileExpanded(*this, source, owner, kUseGeneral);
  if (code == 0) {
    const ExpressionToken* bad = nullptr;
    if (FindWaveformVariable(&bad) != 0) {
      ReportMessage("PE", owner, int(kMsgWaveformVariable), bad->text.text ? bad->text.text : "", source);
      code = 15055;
    }
  }
  return code;
}

// Takes the same path with the use kUseValue and without the waveform check.
int CompiledExpression::CompileTextWithRefs(const char* source, void* owner) {
  return CompileExpanded(*this, source, owner, kUseValue);
}

namespace {
// Any program that compiles expressions also reads number fields that hold one.
struct ValueHookInstaller {
  ValueHookInstaller() { InstallExpressionValueHook(); }
} valueHookInstaller;
}  // namespace

// clear alone would keep the capacity, hence shrink_to_fit. Must not run during a compile, which
// works inside a slot.
void FreeCompileSlots() {
  ExpressionState& s = GetExpressionState();
  for (auto& slot : s.slots) {
    slot.clear();
    slot.shrink_to_fit();
  }
}

}  // namespace kv
