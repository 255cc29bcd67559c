// The table of names the expression language knows by itself: device and node
// quantities, run-time variables, functions, performance functions, digital
// functions, operators and named constants, with the lookups other
// subsystems use.
#pragma once

#include <cstdint>

namespace kv {

// Compile contexts ("usable in" bits). The low three bits are the analysis
// bits: 1 << analysis index.
enum UsableBits : uint16_t {
  kUseTransient = 0x01,
  kUseAc = 0x02,
  kUseDc = 0x04,
  kUseValue = 0x08,     // number field typed as an expression
  kUseCurve = 0x10,     // plotted expressions of an analysis
  kUseGeneral = 0x20,   // CompiledExpression::CompileText
  kUseValueEx = 0x40,   // extended value context
};

// Run-time variables a row can read. The storage belongs to the expression
// context (expression_context.h), which the run drivers fill.
enum class RunVar : uint8_t {
  None = 0,
  Analysis,        // kind of analysis running, -1 outside analysis mode
  DcInput1,        // present value of the first DC sweep variable
  TMin, TMax, FMin, FMax,
  Gmin, Dt, Vt, Temp, Time, Freq,
  PowerGeneratedTotal, PowerDissipatedTotal, PowerStoredTotal,
  DcStart, DcEnd,  // first and last value of the first DC sweep variable
  Count
};

struct PredefinedName {
  const char* name;
  int16_t minArgs;
  int16_t maxArgs;
  int16_t precedence;
  int16_t opCode;
  uint16_t usableIn;
  uint32_t kindFlags;
  uint32_t domainFlags;
  uint32_t exprFlags;
  uint32_t componentClasses;
  double constantValue;
  RunVar variable;
};

// kindFlags bits.
enum KindBits : uint32_t {
  kKindDigitalNode = 0x0001,
  kKindConstArgs = 0x0004,
  kKindTwoState = 0x0020,
  kKindStateLiteral = 0x0040,
  kKindNodeName = 0x0100,
  kKindPartName = 0x0400,
  kKindExprArgs = 0x0800,
  kKindNodePair = 0x1000,
  kKindSign = 0x2000,
  kKindOperator = 0x4000,
  kKindConstant = 0x8000,
  kKindOpVariable = 0x10000,
  kKindRunVariable = 0x20000,
  kKindPerformance = 0x80000,
  kKindNumbersOnly = 0x100000,
  kKindTakesArgList = 0x180DE9,
};

// domainFlags bits.
enum DomainBits : uint32_t {
  kDom2State = 0x20, kDom5State = 0x40, kDomPinDly = 0x80, kDomTrn = 0x200,
  kDomAnalog = 0x800, kDomBin = 0x4000, kDomOct = 0x8000, kDomDec = 0x10000,
  kDomHex = 0x20000, kDomDif = 0x40000,
};

// Component-kind class bits (the class mask of the component-kind table).
enum ClassBits : uint32_t {
  kClsResistor = 0x1, kClsCapacitor = 0x2, kClsInductor = 0x4, kClsDiode = 0x8,
  kClsBipolar = 0x10, kClsMosfet = 0x20, kClsGaasfet = 0x40, kClsJfet = 0x80,
  kClsPulse = 0x100, kClsOpamp = 0x200, kClsSine = 0x400, kClsSpiceSource = 0x800,
  kClsUserSource = 0x1000, kClsTline = 0x2000, kClsDependent = 0x4000,
  kClsTwoTerminal = 0x8000, kClsDigitalNodes = 0x10000, kClsBattery = 0x20000,
};

// The whole table, in its fixed order (lookups stop at the first match).
const PredefinedName* PredefinedNames();
int PredefinedNameCount();

bool IsPredefinedVariableName(const char* name);
const char* PredefinedFunctionName(int opCode);
// `variable` names a run-time variable by its identity in the context.
const char* FindPredefinedVariable(RunVar variable);
int PredefinedFunctionArgCount(int opCode);
bool IsPredefinedKeyword(int opCode);
bool PredefinedFunctionHasDefault(int opCode);
uint32_t FindPredefinedName(const char* name);
bool IsPredefinedFunctionName(const char* name);
int PredefinedKeyOfName(const char* name);
bool IsOperatorName(const char* name);
bool IsPredefinedNameText(const char* text);
bool IsPredefinedName(const char* name, bool allRows);
// Pin quantities of a part of class `partClass` beginning with `letter`;
// each as "NAME(part)", wrapped once more in `prefix` (e.g. DB) when asked.
// Returns the count; `out` may be null.
class PinVariableList {
 public:
  virtual ~PinVariableList() = default;
  virtual void Add(const char* text) = 0;
};
int ListPinVariables(uint32_t partClass, const char* partName, PinVariableList* out,
                     char letter, const char* prefix, bool acAnalysis);

// First row index for a name's first character (exact, built once).
int FirstRowForLetter(unsigned char c);

}  // namespace kv
