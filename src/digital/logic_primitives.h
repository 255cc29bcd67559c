// The primitives programmed by text: LOGICEXP (boolean assignments over its
// pins), PINDLY (path delays by expression, tristate enables, timing checks)
// and CONSTRAINT (timing checks only).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "digital/digital_state.h"
#include "expr/compiled_expression.h"
#include "expr/logic_expression.h"

namespace kv {

// The names a primitive's expressions use: its pins first (inputs, then the
// other pins), then the variables its assignments create.
enum DigitalVariableFlag : int { kVarInput = 1, kVarOutput = 2, kVarTemporary = 8 };
struct DigitalVariableTable {
  InputNameTable names;        // what the compiler looks names up in
  std::vector<int> flags;
  std::vector<uint8_t> values; // one level per variable
  int Count() const { return int(flags.size()); }
};

// Per input: the transition committed at the last accepted point and the
// one the present evaluation sees.
struct InputHistoryEntry {
  uint32_t committedTick = 0;
  DigitalState committedState = kStateX;
  int committedKind = kTransitionNone;
  uint32_t pendingTick = 0;
  DigitalState pendingState = kStateX;
  int pendingKind = kTransitionNone;
};

enum RuleSection : int {
  kRuleBoolean = 1, kRuleSetupHold = 2, kRuleWidth = 3, kRuleFreq = 4, kRuleGeneral = 5, kRulePinDly = 6,
  kRuleTristate = 7,
};
// Time slots of a rule: SETUP_HOLD's nine, WIDTH's MIN_HI and MIN_LO, FREQ's
// MINFREQ, MAXFREQ and the two periods made from them.
enum RuleTime : int {
  kSetupTime = 0, kSetupTimeHi, kSetupTimeLo, kHoldTime, kHoldTimeHi, kHoldTimeLo, kReleaseTime,
  kReleaseTimeLh, kReleaseTimeHl, kRuleTimeCount,
  kMinHi = 0, kMinLo = 1,
  kMinFreq = 0, kMaxFreq = 1, kMinPeriod = 2, kMaxPeriod = 3,
};

// One rule (clause) of a PINDLY or CONSTRAINT.
struct CheckItem {
  int section = 0;
  std::vector<ExpressionCodeItem> code;  // WHEN, BOOLEAN right side, or the delay expression
  int target = -1;                       // BOOLEAN variable
  int clock = -1;                        // SETUP_HOLD clock, WIDTH and FREQ node (variable index)
  int clockEdge = 1;                     // 1 LH, 0 HL
  int clockLastLevel = -1;
  uint32_t clockTick = 0;
  struct Data {
    int variable = -1;
    int lastLevel = -1;
    uint32_t tick = 0, previousTick = 0;
  };
  std::vector<Data> data;
  double times[kRuleTimeCount] = {};
  uint32_t ticks[kRuleTimeCount] = {};
  uint32_t lastRise = 0, lastFall = 0;
  bool firstPeriod[2] = {true, true};
  bool periodPassed = true;
  int enablePolarity = 0;                // 1 HI, 2 LO
  int enableVariable = -1;
  std::vector<int> outputs;              // PINDLY/TRISTATE outputs (variable indexes)
  std::string message;
  int errorLimit = 20;                   // 0: no limit
  int messages = 0;
};

// One LOGICEXP, PINDLY or CONSTRAINT.
struct LogicPrimitive {
  int kind = 0;
  int prim = 0;
  int part = -1;
  int inputCount = 0;   // LOGICEXP: inputs; PINDLY: paths + enables + references; CONSTRAINT: all pins
  int pathCount = 0;    // PINDLY
  DigitalVariableTable variables;
  struct Assignment {
    std::vector<ExpressionCodeItem> code;
    int target = -1;
  };
  std::vector<Assignment> assignments;  // LOGICEXP, in text order
  struct Output {
    uint32_t delay[3] = {};
    DigitalState state = kStateX;
    uint8_t strengthLow = 0, strengthHigh = 0;
  };
  std::vector<Output> outputs;          // PINDLY
  std::vector<InputHistoryEntry> history;
  std::vector<LogicTiming> timing;      // the history as the expression evaluator reads it
  std::vector<CheckItem> rules;
};

// Set-up parsers of the part's LOGIC, PINDELAY and CONSTRAINT texts; 0,
// 15002 or 15055 (reported).
int ParseLogicExp(int partIndex, const std::string& text, int prim);
int ParsePinDelay(int partIndex, const std::string& text, int prim);
int ParseConstraint(int partIndex, const std::string& text, int prim);
// The rule times and delay expressions in ticks (after the time base).
void ConvertLogicPrimitiveTimes();

// Run time.
int EvaluateLogicExp(int prim, int ordinal);
DigitalState EvaluatePinDelay(int prim, int changedNode, int ordinal, int* strengthLow, int* strengthHigh);
int EvaluateConstraint(int prim, int changedNode);
uint32_t SchedulePinDelayOutput(uint32_t tick, int strengthLow, int strengthHigh, int node, int prim,
                                DigitalState state, int ordinal, int* error);
int PinDelayOutputStrength(int prim, int node, bool high);

// The check of one SETUP_HOLD, WIDTH, FREQ or GENERAL rule after a change
// of the input variable `changed` (-1: not an input); writes its warnings.
void RunRuleCheck(LogicPrimitive& primitive, CheckItem& item, int changed);

void ResetPinDelayDevices();
void ResetConstraintDevices();
void SyncPinDelayStates();
void SyncConstraintStates();

}  // namespace kv
