// Compiled expressions: the postfix token list the evaluator runs, the
// compiler context of one compilation and the records around them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/obj_list.h"
#include "core/small_string.h"

namespace kv {

class ExpressionContext;
struct DspBlockStore;

// Flags of a compiled expression that its users test.
enum ExpressionFlags : uint32_t {
  kExprWholeWaveform = 0x20000,
  kExprRunState = 0x80000,
  kExprDigitalText = 0x100000,
  kExprDifference = 0x2000000,
  kExprStep = 0x8000000,
  kExprImpulse = 0x10000000,
};

// The 16-byte value of a token: a double, the address of a double, an index,
// a device, or the running state of a stateful function (a state cell).
struct TokenValue {
  double re;
  double im;
  double* address;
  const void* pointer;
  int32_t index;
};

constexpr int kTokenKind = 42;

struct ExpressionToken : ObjItem {
  int16_t opCode;
  int16_t operand;  // 1 when the token pushes a value
  TokenValue value;
  SmallString text;
  int32_t hidden;   // inserted by the compiler (default arguments, rewrites)
  int32_t digital;  // digital literal or digital node state

  // Copies code, flags, value and text (a copy of the text).
  void CopyFrom(const ExpressionToken& other);
};

// One item of a compile slot: the parser's output in infix order.
struct CompileItem {
  int32_t code = 0;
  int32_t precedence = 0;
  TokenValue value = {};
  SmallString text;
  int32_t hidden = 0;
};

// The caller's whole-waveform state record: the number of operand tokens and
// a column index per operand.
struct WaveformStateRecord {
  int count = 0;
  std::vector<int32_t> entries;
};

// Names a caller lets an expression use as inputs (digital variables of a
// logic expression, differentiation variables of the Calculator). A slot
// with an empty name is free.
struct InputNameTable {
  int count = 0;
  std::vector<std::string> names;
  std::vector<uint32_t> masks;
  double* values = nullptr;  // one double per slot, or none
};

struct CompiledExpression {
  ObjList tokens;
  CompiledExpression* subExpressions = nullptr;
  int subExpressionCount = 0;
  uint32_t quantityMask = 0;
  uint32_t flags = 0;
  uint32_t domainWord = 0;
  int stateDepth = 0;
  int currentSample = 0;
  int stepCode = 0;
  int updateFlag = 0;
  void* performanceContext = nullptr;
  int kind = 0;                            // 1: the expression is a single variable
  const double* singleVariable = nullptr;  // the variable such an expression reads

  CompiledExpression() { Init(); }
  ~CompiledExpression() { Free(); }
  CompiledExpression(const CompiledExpression&) = delete;
  CompiledExpression& operator=(const CompiledExpression&) = delete;

  void Init();
  void Free();
  int TokenCount() const { return tokens.count; }
  ExpressionToken* First() const { return tokens.First<ExpressionToken>(); }
  ExpressionToken* Last() const { return tokens.Last<ExpressionToken>(); }
  // Appends a cleared token; null when memory runs out.
  ExpressionToken* AppendToken();

  // Compiles for the current analysis in the general context (plus the
  // symbol expansion and the waveform check); 0 or 15055.
  int CompileText(const char* text, void* owner);
  int CompileTextWithRefs(const char* text, void* owner);
  // 13781 and the first token that reads a waveform value (a node voltage
  // other than ground, T, F, the DC sweep value, an AC node voltage).
  int FindWaveformVariable(const ExpressionToken** offending) const;
  // The first token, here or in a sub-expression, that reads one of the
  // values at `sorted` (addresses in ascending order); null when none does.
  const ExpressionToken* FindTokenReading(const std::vector<const double*>& sorted) const;

  // Runs the token list; result[0] real, result[1] imaginary part.
  int Evaluate(double* result, DspBlockStore* store = nullptr);
  // Advances (0) or resets (1) the history of stateful functions.
  int UpdateState(int stepCode);
  int FoldConstants();
  int AddStepBreakpoints();

  // History operators (the evaluator calls them with the stack top).
  void EvalPhase(int top);
  void EvalGroupDelay(int top);
  void EvalSum(int top);
  void EvalDelay(int top);
  void EvalRms(int top);
  void EvalAvg(int top);
  int EvaluatePerformanceFunction(int top, int opCode);
  // Appends an empty sub-expression; its index.
  int NewSubExpression();
};

// The digital simulator's flat form of a compiled expression.
struct ExpressionCodeItem {
  int32_t code;
  int32_t value;
  double number;
};
int ToCodeArray(std::vector<ExpressionCodeItem>& out, const CompiledExpression& expr, int mode);

// True when both token lists have the same count and, token by token, the
// same op code and value (two plotted expressions of one quantity).
bool SameNodeList(const ObjList& a, const ObjList& b);
// The widest bus among the radix functions (BIN, OCT, DEC, HEX) of a token
// list: the operand count each one pops (the token just before it); 0 when
// there is none.
int MaxLevelInList(const ObjList& list);

// Trims, folds runs of signs ("1 - -2" -> "1 +2") and squeezes blanks, in place.
void NormalizeSigns(char* text);

struct ExpressionCompiler {
  void* owner = nullptr;
  const char* text = nullptr;
  CompiledExpression* target = nullptr;
  uint32_t usableMask = 0;
  int lineNumber = 1;
  WaveformStateRecord* waveformState = nullptr;
  uint32_t flags = 0x840;
  const void* part = nullptr;  // the schematic part whose value is compiled
  int importedCount = 0;
  double (*importedSlots)[2] = nullptr;  // the caller's imported-waveform value areas
  int importedCapacity = 0;
  int lastItem = -1;
  bool limitsDialog = false;
  bool pending = false;
  std::string seriesVariable;
  int deviceMark = 0;
  InputNameTable* inputs = nullptr;
  std::string sourceCopy;

  void Init(const char* text, CompiledExpression* target, uint32_t usableMask, uint32_t flags);
  // Compiles only the characters from begin up to end (the text between the
  // braces of a logic assignment, for example).
  void SetSourceRange(const char* begin, const char* end) {
    sourceCopy.assign(begin, end);
    text = sourceCopy.c_str();
  }
  void SetInputNames(InputNameTable* table) { inputs = table; }
  int Compile();

  // Reports one compile error by the context's rule; returns 15055 or 15060.
  int ReportError(int id, const char* a = nullptr, const char* b = nullptr, const char* c = nullptr);
};

// Message ids of the compiler.
enum ExpressionMessage {
  kMsgCantUseInAnalysisOnly = 807,
  kMsgUnknownIdentifier = 10402,
  kMsgOperandExpected = 10403,
  kMsgIllegalConstant = 10404,
  kMsgUnexpectedClose = 10405,
  kMsgMissingClose = 10406,
  kMsgOperatorExpected = 10407,
  kMsgIllegalNode = 10408,
  kMsgTooComplex = 10409,
  kMsgMissingExpression = 10410,
  kMsgCantFindLabel = 10412,
  kMsgNoDeviceBetween = 10413,
  kMsgSeveralDevicesBetween = 10414,
  kMsgIllegalPartUse = 10416,
  kMsgExpectingParen = 10417,
  kMsgExpressionNotAllowed = 10418,
  kMsgNotEnoughParameters = 10419,
  kMsgTooManyParameters = 10420,
  kMsgCantUseInArg = 10422,
  kMsgCantNestCase = 10423,
  kMsgInvalidExpression = 10424,
  kMsgCurveOnly = 10425,
  kMsgNotInAc = 10426,
  kMsgNotInDc = 10427,
  kMsgNotInTransient = 10428,
  kMsgCantMix = 10429,
  kMsgTableMissingY = 10430,
  kMsgNestingTooDeep = 10431,
  kMsgCantCalculateNow = 10432,
  kMsgIllegalIndexVariable = 10433,
  kMsgCantNestSeries = 10434,
  kMsgSeriesTooLong = 19907,
  kMsgCantFindWaveform = 10435,
  kMsgCantUseFor = 10436,
  kMsgDerivativeVariable = 10437,
  kMsgPhaseMargin = 10438,
  kMsgWaveformVariable = 13781,
  kMsgMathFault = 15003,
  kMsgMathPending = 15071,
};

// The text of one of the language's messages ("%E" marker kept); the
// program's string table is asked first.
const char* ExpressionMessageText(int id);

// Lets number fields of the core hold constant expressions. Done during
// static initialisation of every program that uses compiled expressions.
void InstallExpressionValueHook();

// Frees the compile slots (at exit).
void FreeCompileSlots();

}  // namespace kv
