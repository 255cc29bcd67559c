/*
 * Evaluates digital logic in postfix code arrays, in two ways that share the item format but not
 * the meaning of the operators. The byte evaluator works on level indexes and sends its operators
 * through the lookup tables, answering X when the code cannot be run. The extended evaluator works
 * on 32-bit integers, tests the transition between two settled pin states, reads input timing and
 * hands back delays, answering 15055 when the code cannot be run. Both keep their stack in local
 * arrays, so no state survives a call.
 */
#include "expr/logic_expression.h"

namespace kv {

namespace {

// The values are indexes into the rows and columns of the tables below and follow the character
// order of kLogicLevels, so neither can be reordered alone.
enum : uint8_t { L0 = 0, LR = 1, LF = 2, L1 = 3, LX = 4, LZ = 5 };

constexpr uint8_t kNot[8] = {L1, LF, LR, L0, LX, LX, LX, L0};

// Rows: left operand; columns: right operand.
constexpr uint8_t kAnd[8][8] = {
    {L0, L0, L0, L0, L0, LX, LX, LX}, {L0, LR, LR, LR, LX, LX, LX, LX},
    {L0, LR, LF, LF, LX, LX, LX, LX}, {L0, LR, LF, L1, LX, LX, LX, LX},
    {L0, LX, LX, LX, LX, LX, LX, LX}, {LX, LX, LX, LX, LX, LX, LX, LX},
    {L0, L0, L0, L0, L0, L0, L0, L0}, {L0, L0, L0, L0, L0, L0, L0, L0},
};
// A 1 wins over X on either side, but not over Z: 1 with X gives 1, 1 with Z gives X.
constexpr uint8_t kOr[8][8] = {
    {L0, LR, LF, L1, LX, LX, LX, LX}, {LR, LR, LF, L1, LX, LX, LX, LX},
    {LF, LF, LF, L1, LX, LX, LX, LX}, {L1, L1, L1, L1, L1, LX, LX, LX},
    {LX, LX, LX, L1, LX, LX, LX, LX}, {LX, LX, LX, LX, LX, LX, LX, LX},
    {L0, L0, L0, L0, L0, L0, L0, L0}, {L0, L0, L0, L0, L0, L0, L0, L0},
};
constexpr uint8_t kXor[8][8] = {
    {L0, LF, LR, L1, LX, LX, LX, LX}, {LF, LX, LR, LR, LX, LX, LX, LX},
    {LR, LR, LX, LF, LX, LX, LX, LX}, {L1, LR, LF, L0, LX, LX, LX, LX},
    {LX, LX, LX, LX, LX, LX, LX, LX}, {LX, LX, LX, LX, LX, LX, LX, LX},
    {L0, L0, L0, L0, L0, L0, L0, L0}, {L0, L0, L0, L0, L0, L0, L0, L0},
};

// The level a state settles to: R becomes 1, F becomes 0.
int FinalLevel(int state) {
  // Only the low three bits hold the level; X and Z pass through unchanged.
  int level = state & 7;
  if (level == LR) return L1;
  if (level == LF) return L0;
  return level;
}

// Slot 0 is a floor below the first push, so the usable depths are 1051 and 1049.
constexpr int kByteStack = 1052;
constexpr int kValueStack = 1050;

}  // namespace

int LogicNot(int level) { return kNot[level & 7]; }
// Operand order matters for index 6: as the right operand it gives X, as the left one 0.
int LogicAnd(int left, int right) { return kAnd[left & 7][right & 7]; }
int LogicOr(int left, int right) { return kOr[left & 7][right & 7]; }
int LogicXor(int left, int right) { return kXor[left & 7][right & 7]; }

uint8_t EvaluateLogicExpression(const uint8_t* inputs, int inputCount, const ExpressionCodeItem* items, int count) {
  uint8_t stack[kByteStack];
  int top = 0;
  // The floor value makes an empty code array yield X.
  stack[0] = LX;
  for (int i = 0; i < count; ++i) {
    const ExpressionCodeItem& item = items[i];
    switch (item.code) {
      case 1: case 130: case 132: case 133: {
        // Pushes are bounded; a code array deeper than the stack yields X.
        if (top + 1 >= kByteStack) return LX;
        // Codes 1 and 130 carry the level itself; 132 and 133 carry an input position, which reads
        // as X when it is out of range.
        uint8_t v = uint8_t(item.value);
        if (item.code >= 132) v = (item.value >= 0 && item.value < inputCount && inputs) ? inputs[item.value] : uint8_t(LX);
        stack[++top] = v;
        break;
      }
      case 104: case 108: stack[top] = kNot[stack[top] & 7]; break;
      case 105: case 106: case 107:
        if (top < 2) return LX;
        --top;
        // The right operand still lies just above the lowered top; the left one selects the table
        // row.
        stack[top] = item.code == 105 ? kAnd[stack[top] & 7][stack[top + 1] & 7]
                     : item.code == 106 ? kXor[stack[top] & 7][stack[top + 1] & 7]
                                        : kOr[stack[top] & 7][stack[top + 1] & 7];
        break;
      default: break;
    }
  }
  return stack[top];
}

int EvaluateLogicExpressionEx(const LogicSection& section, int newState, int previousState, LogicDelays* delays,
                              uint8_t* output) {
  if (section.count == 0) {
    if (output) *output = 0x31;
    return 0;
  }
  // For kind 7 a state with none of the bits 0x1F8 counts as Z: 0x03 becomes Z, while 0x0B stays
  // level 1.
  if (section.kind == 7) {
    if ((newState & 0x1F8) == 0) newState = LZ;
    if ((previousState & 0x1F8) == 0) previousState = LZ;
  }
  int g = FinalLevel(previousState), n = FinalLevel(newState);
  // An X facing a 0 or 1 is taken as the opposite level, so X to 1 counts as 0 to 1 and code 274
  // pushes 1.
  if (g == LX) {
    if (n == L0) g = L1;
    else if (n == L1) g = L0;
  } else if (n == LX) {
    if (g == L0) n = L1;
    else if (g == L1) n = L0;
  }
  int32_t values[kValueStack];
  int32_t positions[kValueStack];
  int top = 0;
  values[0] = positions[0] = 0;
  auto copyDelays = [&]() {
    if (!delays || top < 3) return;  // no record given: nothing to fill
    for (int k = 0; k < 3; ++k) delays->value[k] = values[top - 2 + k];
  };
  // The position remembers which input a value came from, for codes 513 to 515; -1 means none.
  auto push = [&](int32_t v, int32_t position) -> bool {
    if (top + 1 >= kValueStack) return false;
    ++top;
    values[top] = v;
    positions[top] = position;
    return true;
  };
  for (int i = 0; i < section.count; ++i) {
    const ExpressionCodeItem& item = section.items[i];
    int code = item.code;
    bool ok = true;
    switch (code) {
      case 1: case 8: case 130: ok = push(item.value, -1); break;
      case 132: case 133: {
        int p = item.value;
        int32_t state = (section.inputs && p >= 0 && p < section.inputCount) ? section.inputs[p] : int32_t(LX);
        ok = push(state, p);
        break;
      }
      case 95: case 96: case 105: case 106: case 107:
        if (top < 2) return 15055;
        --top;
        if (code == 95) values[top] = values[top] != values[top + 1];
        else if (code == 96) values[top] = values[top] == values[top + 1];
        else if (code == 105) values[top] &= values[top + 1];
        else if (code == 106) values[top] ^= values[top + 1];
        else values[top] |= values[top + 1];
        break;
      // Code 104 flips all 32 bits, so 0 becomes -1; code 108 looks up the level table instead.
      case 104: if (top < 1) return 15055; values[top] = ~values[top]; break;
      case 108: if (top < 1) return 15055; values[top] = kNot[values[top] & 7]; break;
      case 274: ok = push(g == L0 && n == L1, -1); break;
      case 276: ok = push(g == L0 && n == LZ, -1); break;
      case 280: ok = push(g == L0, -1); break;
      case 289: ok = push(g == L1 && n == L0, -1); break;
      case 292: ok = push(g == L1 && n == LZ, -1); break;
      case 296: ok = push(g == L1, -1); break;
      case 321: ok = push(g == LZ && n == L0, -1); break;
      case 322: ok = push(g == LZ && n == L1, -1); break;
      case 328: ok = push(g == LZ, -1); break;
      case 385: ok = push(n == L0, -1); break;
      case 386: ok = push(n == L1, -1); break;
      case 388: ok = push(n == LZ, -1); break;
      case 512: copyDelays(); break;
      // The condition lies under three delays. If it holds, they are copied and evaluation ends
      // without writing output; otherwise all four are dropped and the next arm runs.
      case 141:
        if (top < 4) return 15055;
        if (values[top - 3] != 0) {
          copyDelays();
          return 0;
        }
        top -= 4;
        break;
      case 124:
        copyDelays();
        return 0;
      case 513: case 514: case 515: {
        if (top < 2) return 15055;
        int32_t w = values[top];
        int p = positions[top - 1];
        int result = 0;
        if (section.timing && p >= 0 && p < section.inputCount) {
          const LogicTiming& t = section.timing[p];
          int wanted = code == 513 ? 0 : code == 514 ? 1 : 2;
          if (w != 0) {
            // Unsigned subtraction survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 is
            // 32 ticks.
            bool recent = uint32_t(t.presentTime - t.lastChangeTime) < uint32_t(w);
            result = recent && (wanted ? t.lastTransition == wanted : t.lastTransition != 4);
          } else {
            result = wanted ? t.presentTransition == wanted : t.presentTransition != 4;
          }
        }
        --top;
        values[top] = result;
        positions[top] = -1;
        break;
      }
      default:
        return 15055;
    }
    if (!ok) return 15055;  // deeper than the stack
  }
  if (output) *output = uint8_t(values[top] & 0xFF);
  return 0;
}

// The local byte starts at 0, so the caller gets 0 when evaluation fails or ends early.
int EvaluateLogicState(const LogicSection& section, uint8_t* output) {
  uint8_t byte = 0;
  int code = EvaluateLogicExpressionEx(section, LX, LX, nullptr, &byte);
  if (output) *output = byte;
  return code;
}

}  // namespace kv
