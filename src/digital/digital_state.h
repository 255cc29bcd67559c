// The value every digital node carries: a level of "0RF1XZ?" and a drive
// strength 0..63 in one 16-bit word, and the level logic of the gates.
#pragma once

#include <cstdint>

#include "core/value_lists.h"  // DigitalStateToChar

namespace kv {

// Bits 0-2 the level, bits 3-8 the strength; a strength of 0 means the node
// is undriven whatever its level bits say.
using DigitalState = uint16_t;

enum DigitalLevel : int {
  kLevel0 = 0, kLevelR = 1, kLevelF = 2, kLevel1 = 3, kLevelX = 4, kLevelZ = 5, kLevelUnknown = 6,
};

constexpr const char* kDigitalLevelChars = "0RF1XZ?";
constexpr int kStrengthMask = 0x1f8;
constexpr int kFullStrength = 63;
constexpr DigitalState kStateX = 508;  // X at full strength: every node before a run
constexpr DigitalState kState0 = 504;
constexpr DigitalState kState1 = 507;

// Transition kinds of a level change.
enum TransitionKindCode : int {
  kTransitionUp = 1, kTransitionDown = 2, kTransitionToZ = 3, kTransitionNone = 4,
};

inline int LevelOf(int state) { return state & 7; }
inline int StrengthOf(int state) { return (state >> 3) & 63; }
inline DigitalState MakeState(int level, int strength) {
  return static_cast<DigitalState>((strength << 3) | (level & 7));
}

// R settles to 1, F to 0; the other levels stay.
int FinalDigitalLevel(int state);
// R starts from 0, F from 1; the other levels stay.
int TransitionStartLevel(int state);
int TransitionKind(int newState, int oldState);
// Level of an interface state character of "0RF1X?" ('Z' is no interface
// state); -1 for any other character.
int StateCharLevel(char c);
// Sum of the radix digits 1, 3 and 4 of a stimulus format; 0 for an empty
// text, -1 when another character appears.
int CheckLevelString(const char* text);

// The gate tables over the levels 0 R F 1 X Z ? (first operand by rows).
int GateNot(int level);
int GateAnd(int a, int b);
int GateOr(int a, int b);
int GateXor(int a, int b);

}  // namespace kv
