// Logic on the eight levels "0RF1XZ?" (index 7 has no character): the NOT,
// AND, OR and XOR state tables, the one definition of logic on these levels,
// and the two evaluators of the digital primitives' expression code arrays.
#pragma once

#include <cstdint>

#include "expr/compiled_expression.h"

namespace kv {

constexpr const char* kLogicLevels = "0RF1XZ?";

// Table lookups on level indexes 0-7 (other bits are masked off); the
// result is a level index with strength 0. Two-operand tables: left is the
// deeper operand.
int LogicNot(int level);
int LogicAnd(int left, int right);
int LogicOr(int left, int right);
int LogicXor(int left, int right);

// Timing of one input position, as the digital simulator keeps it (ticks).
// Transition kinds: 1 low to high, 2 high to low, 4 none.
struct LogicTiming {
  uint32_t lastChangeTime = 0;
  int lastTransition = 4;
  uint32_t presentTime = 0;
  int presentTransition = 4;
};

// One rule of a PINDLY or CONSTRAINT primitive.
struct LogicSection {
  int kind = 0;  // 1 BOOLEAN, 2 SETUP_HOLD, 3 WIDTH, 4 FREQ, 5 GENERAL, 6 PINDLY, 7 TRISTATE
  int count = 0;
  const ExpressionCodeItem* items = nullptr;
  const uint8_t* inputs = nullptr;        // one state byte per input position
  int inputCount = 0;
  const LogicTiming* timing = nullptr;    // one record per input position
};

// The delays a CASE arm or DELAY chose, in the order of DELAY's arguments.
struct LogicDelays {
  int32_t value[3] = {0, 0, 0};
};

// Level of a LOGICEXP assignment from its inputs' level bytes (0-7).
uint8_t EvaluateLogicExpression(const uint8_t* inputs, int inputCount, const ExpressionCodeItem* items, int count);
// Integers and truth values of PINDLY and CONSTRAINT rules; 0 or 15055.
// newState and previousState are the DigitalState values of the changing pin.
int EvaluateLogicExpressionEx(const LogicSection& section, int newState, int previousState, LogicDelays* delays,
                              uint8_t* output);
// The BOOLEAN form: both states X, no delays.
int EvaluateLogicState(const LogicSection& section, uint8_t* output);

}  // namespace kv
