#include "expr/compiled_expression.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/message_texts.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "expr/expression_context.h"
#include "expr/expression_state.h"

namespace kv {

namespace {

void FreeTokenText(ObjItem* item) { SmallString::Clear(static_cast<ExpressionToken*>(item)->text); }

// The language's own messages, used when the program's string table has no
// text for the id (the marker "%E" marks an error).
struct MessageText {
  int id;
  const char* text;
};
constexpr MessageText kMessages[] = {
    {807, "%EFunction '%s' can only be used in an analysis."},
    {10402, "%EUnknown identifier '%s' in '%.200s'."},
    {10403, "%EOperand expected in '%.200s'."},
    {10404, "%EIllegal constant '%s' in '%.200s'."},
    {10405, "%EFound unexpected ')' in '%.200s'."},
    {10406, "%EMissing ').' in '%.200s'."},
    {10407, "%EOperator expected '%.200s'."},
    {10408, "%EIllegal node name '%.200s' in '%s'."},
    {10409, "%EFormula too complex in '%.200s'."},
    {10410, "%EMissing expression in '%.200s'."},
    {10412, "%ECan't find label '%s' in %s(...)"},
    {10413, "%ECan't find device between nodes %s and %s."},
    {10414, "%EMore than one device found between nodes %s and %s."},
    {10416, "%EIllegal expression using %s(%s)."},
    {10417, "%EExpecting '(' to follow '%s' in '%.200s'."},
    {10418, "%EExpression not allowed in function '%.200s'."},
    {10419, "%ENot enough parameters found in function '%.200s'."},
    {10420, "%EToo many parameters found in function '%.200s'."},
    {10422, "%ECan't use '%s' in function '%s' on arg. no. '%s'\nfor expression %.200s."},
    {10423, "%ECan't nest case."},
    {10424, "%EMissing or invalid expression."},
    {10425, "%ECan only use expression '%s' in analysis limit dialog box."},
    {10426, "%ECan't use expression '%s' in AC analysis."},
    {10427, "%ECan't use expression '%s' in DC analysis."},
    {10428, "%ECan't use expression '%s' in Transient analysis."},
    {10429, "%ECan't Mix %s."},
    {10430, "%ETable is missing last Yn parameter."},
    {10431, "%ENesting to deep."},
    {10432, "%ECan not calculate '%s' at this time. '%.200s'."},
    {10433, "%EIllegal index variable '%s' in Series '%s'."},
    {10434, "%ECan't nest Series '%s'."},
    {10435, "%ECan't find waveform '%s' in '%s'."},
    {10436, "%ECan't use '%s' \nfor expression %.200s."},
    {10437, "%EThe second derivative parameter must be just one variable, not an expression."},
    {10438,
     "%EFor the phase_margin function, the plotted X expression must be 'F' and the plotted Y expression "
     "must be of the form  'db(expr)' or 'ph(expr)'."},
    {13781, "%ECan't use '%s' variable in '%s'."},
    {15002, "%EInsufficient memory."},
    {15003, "%EFloating point '%s'."},
    {15100, "invalid operation"},
    {15101, "denormal"},
    {15102, "division by zero"},
    {15103, "overflow"},
    {15104, "underflow"},
    {15105, "inexact"},
    {15106, "unemulated"},
    {15107, "neg sqrt()"},
    {15108, "stack overflow"},
    {15109, "stack underflow"},
};

const char* StripMarker(const char* text) {
  if (text[0] == '%' && (text[1] == 'E' || text[1] == 'W' || text[1] == 'I')) return text + 2;
  return text;
}

}  // namespace

const char* ExpressionMessageText(int id) {
  const char* text = LoadStringText(id);
  if (text && *text) return text;
  for (const auto& m : kMessages)
    if (m.id == id) return m.text;
  return "";
}

void ExpressionToken::CopyFrom(const ExpressionToken& other) {
  opCode = other.opCode;
  operand = other.operand;
  value = other.value;
  hidden = other.hidden;
  digital = other.digital;
  SmallString::Set(text, other.text.text);
}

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

int ToCodeArray(std::vector<ExpressionCodeItem>& out, const CompiledExpression& expr, int mode) {
  out.clear();
  out.reserve(expr.TokenCount());
  for (const ExpressionToken* t = expr.First(); t; t = NextItem(t)) {
    ExpressionCodeItem item = {t->opCode, 0, 0.0};
    switch (t->opCode) {
      case 1: item.value = t->value.index; break;
      case 7:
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

void NormalizeSigns(char* text) {
  // Leading blanks.
  char* p = text;
  while (*p == ' ') ++p;
  if (p != text) std::memmove(text, p, std::strlen(p) + 1);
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
  char* w = text;
  for (char* r = text; *r; ++r)
    if (!(*r == ' ' && w > text && w[-1] == ' ')) *w++ = *r;
  *w = '\0';
}

int ExpressionCompiler::ReportError(int id, const char* a, const char* b, const char* c) {
  const char* format = StripMarker(ExpressionMessageText(id));
  char message[1400];
  // The texts are the program's own; user text only goes in as arguments.
  std::snprintf(message, sizeof message, format, a ? a : "", b ? b : "", c ? c : "",
                text ? text : "");
  // Formats that take the expression in a later position.
  if (id == kMsgOperandExpected || id == kMsgUnexpectedClose || id == kMsgMissingClose ||
      id == kMsgOperatorExpected || id == kMsgTooComplex || id == kMsgMissingExpression)
    std::snprintf(message, sizeof message, format, text ? text : "");
  void* shownOver = owner;
  if (limitsDialog)
    if (void* dialog = GetExpressionContext().OpenAnalysisLimits()) shownOver = dialog;
  if (pending) {
    SetErrorText(message);
    PendingError().code = id;
    return 15060;
  }
  if (part)
    ReportMessage("PNsF", shownOver, part, 'E', "%s", message);
  else
    ReportMessage("PsF", shownOver, 'E', "%s", message);
  return 15055;
}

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
  if (length > 20 && into && into->tokens.count == 0 && !into->tokens.blocks)
    into->tokens.SetPooled(int(std::min<size_t>(1000, length / 2 + 16)));
}

namespace {

int AnalysisBit() {
  int index = GetExpressionContext().AnalysisIndex();
  return (index >= 0 && index <= 2) ? (1 << index) : 0;
}

}  // namespace

int CompiledExpression::FindWaveformVariable(const ExpressionToken** offending) const {
  ExpressionContext& ctx = GetExpressionContext();
  const double* t = ctx.RunVariableAddress(RunVar::Time);
  const double* f = ctx.RunVariableAddress(RunVar::Freq);
  const double* dc = ctx.RunVariableAddress(RunVar::DcInput1);
  for (const ExpressionToken* tok = First(); tok; tok = NextItem(tok)) {
    bool waveform = false;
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

namespace {

// Expands the text's symbols, normalises its signs and compiles it for the
// current analysis with the given use.
int CompileExpanded(CompiledExpression& target, const char* source, void* owner, uint32_t use) {
  std::string expanded;
  if (!GetExpressionContext().ExpandSymbols(source, expanded)) {
    ReportMessage("E", 15002);
    return 15055;
  }
  std::vector<char> buffer(expanded.begin(), expanded.end());
  buffer.push_back('\0');
  NormalizeSigns(buffer.data());
  ExpressionCompiler compiler;
  compiler.Init(buffer.data(), &target, uint32_t(AnalysisBit()) | use, 0x840);
  compiler.owner = owner;
  return compiler.Compile();
}

}  // namespace

int CompiledExpression::CompileText(const char* source, void* owner) {
  int code = CompileExpanded(*this, source, owner, kUseGeneral);
  if (code == 0) {
    const ExpressionToken* bad = nullptr;
    if (FindWaveformVariable(&bad) != 0) {
      char message[1400];
      std::snprintf(message, sizeof message, StripMarker(ExpressionMessageText(kMsgWaveformVariable)),
                    bad->text.text ? bad->text.text : "", source);
      ReportMessage("PsF", owner, 'E', "%s", message);
      code = 15055;
    }
  }
  return code;
}

int CompiledExpression::CompileTextWithRefs(const char* source, void* owner) {
  return CompileExpanded(*this, source, owner, kUseValue);
}

namespace {
// Any program that compiles expressions also reads number fields that hold one.
struct ValueHookInstaller {
  ValueHookInstaller() { InstallExpressionValueHook(); }
} valueHookInstaller;
}  // namespace

void FreeCompileSlots() {
  ExpressionState& s = GetExpressionState();
  for (auto& slot : s.slots) {
    slot.clear();
    slot.shrink_to_fit();
  }
}

}  // namespace kv
