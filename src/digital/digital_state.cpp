/*
 * Works out levels, transitions and gate results by masking and table lookup, keeping no state of
 * its own. Functions that take a state look only at its low three bits, so the drive strength has
 * no effect on them. The text functions turn characters into levels or digit sums and report bad
 * ones as -1.
 */
#include "digital/digital_state.h"

#include <cstring>

namespace kv {

namespace {
enum : uint8_t { L0 = 0, LR = 1, LF = 2, L1 = 3, LX = 4 };

// The gates' level tables; rows are the first operand 0 R F 1 X Z, columns
// the second 0 R F 1 X Z ?. A first operand of ? gives 0 in all three.
constexpr uint8_t kAnd[6][7] = {
    {L0, L0, L0, L0, L0, LX, LX}, {L0, LR, LR, LR, LX, LX, LX}, {L0, LR, LF, LF, LX, LX, LX},
    {L0, LR, LF, L1, LX, LX, LX}, {L0, LX, LX, LX, LX, LX, LX}, {LX, LX, LX, LX, LX, LX, LX},
};
// Operand order matters here: 1 OR Z is 1, but Z OR 1 is X.
constexpr uint8_t kOr[6][7] = {
    {L0, LR, LF, L1, LX, LX, LX}, {LR, LR, LF, L1, LX, LX, LX}, {LF, LF, LF, L1, LX, LX, LX},
    {L1, L1, L1, L1, L1, L1, LX}, {LX, LX, LX, L1, LX, LX, LX}, {LX, LX, LX, LX, LX, LX, LX},
};
// Two edges of the same direction give X, and a steady 1 turns an edge over: 1 XOR R is F.
constexpr uint8_t kXor[6][7] = {
    {L0, LR, LF, L1, LX, LX, LX}, {LR, LX, LR, LF, LX, LX, LX}, {LF, LR, LX, LR, LX, LX, LX},
    {L1, LF, LR, L0, LX, LX, LX}, {LX, LX, LX, LX, LX, LX, LX}, {LX, LX, LX, LX, LX, LX, LX},
};
constexpr uint8_t kNot[7] = {L1, LF, LR, L0, LX, LX, LX};

int Lookup(const uint8_t (&table)[6][7], int a, int b) {
  a &= 7;
  b &= 7;
  if (a >= 6) return L0;
  // Column 7 does not exist, so level 7 is read as ?.
  return table[a][b > 6 ? 6 : b];
}
}  // namespace

int FinalDigitalLevel(int state) {
  const int level = state & 7;
  return level == kLevelR ? kLevel1 : level == kLevelF ? kLevel0 : level;
}

// State 505 is R at full strength: it gives 0 here and 1 from FinalDigitalLevel.
int TransitionStartLevel(int state) {
  const int level = state & 7;
  return level == kLevelR ? kLevel0 : level == kLevelF ? kLevel1 : level;
}

int TransitionKind(int newState, int oldState) {
  const int now = newState & 7, old = oldState & 7;
  if (now == old) return kTransitionNone;
  if (now == kLevelR || now == kLevel1) return kTransitionUp;
  // Going to X is up from 0, R or F and down from the rest, such as 1.
  if (now == kLevelX) return (old == kLevel0 || old == kLevelR || old == kLevelF) ? kTransitionUp : kTransitionDown;
  if (now == kLevelZ || now == kLevelUnknown || now == 7) return kTransitionToZ;
  return kTransitionDown;
}

int StateCharLevel(char c) {
  // strchr would also find the terminating zero and yield 7, and Z would yield 5, so both are
  // refused first.
  if (c == 0 || c == 'Z') return -1;
  const char* p = std::strchr(kDigitalLevelChars, c);
  return p ? int(p - kDigitalLevelChars) : -1;
}

int CheckLevelString(const char* text) {
  if (!text) return 0;
  int sum = 0;
  for (const char* p = text; *p; ++p) {
    if (*p != '1' && *p != '3' && *p != '4') return -1;
    sum += *p - '0';
  }
  return sum;
}

int GateNot(int level) {
  level &= 7;
  return level < 7 ? int(kNot[level]) : int(LX);
}
int GateAnd(int a, int b) { return Lookup(kAnd, a, b); }
int GateOr(int a, int b) { return Lookup(kOr, a, b); }
int GateXor(int a, int b) { return Lookup(kXor, a, b); }

}  // namespace kv
