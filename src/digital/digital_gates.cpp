// Primitive evaluation: the dispatcher that computes every output of a
// primitive whose input changed, the combinational rules of the gates, and
// the delay scheduling (minimum, typical, maximum or worst case).
#include <cstdlib>

#include "digital/bridges.h"
#include "digital/digital_netlist.h"
#include "digital/logic_primitives.h"
#include "digital/pld_arrays.h"
#include "engine/engine_state.h"

namespace kv {

namespace {

// Offsets of the delay triples by transition (rows: present level 0 R F 1 X
// Z, columns: new level); -1 takes the first word.
constexpr int kTransitionDelay[6][6] = {
    {-1, 0, -1, 0, 0, 6},   {3, -1, -1, 0, 0, 9},  {3, -1, -1, 0, 0, 6},
    {3, -1, 3, -1, 3, 9},   {3, -1, -1, 0, -1, 9}, {12, -1, -1, 15, 12, -1},
};

// A state of strength 0 has no driver behind it, so its level bits say nothing and callers must
// test this before trusting the level.
bool Undriven(int state) { return StrengthOf(state) == 0; }

// Pin entries can be negative, so the node is the absolute value. Undriven, X and Z all collapse
// to X here, while R and F pass through for the gate rules to handle.
int InputLevel(int entry) {
  const int state = gDigital.nodeState[size_t(std::abs(entry))];
  if (Undriven(state)) return kLevelX;
  const int level = LevelOf(state);
  return level == kLevelX || level == kLevelZ ? kLevelX : level;
}

}  // namespace

// Scans the pin entries from first up to but not including last. A single 0 decides the result
// whatever else is present; failing that, one unusable input gives X; failing that, the first edge
// met wins. Inputs 1, F, R give F, and inputs X, 1, 0 give 0. An empty range gives 1. Only the
// NAND kinds are inverted, so a caller that wants a plain term, as the AO gates do, passes
// kDigAnd.
int AndState(int kind, int first, int last) {
  const DigitalNetlist& D = gDigital;
  bool unknown = false;
  int edge = kLevel1;  // the first of R and F seen decides when both come
  for (int e = first; e < last; ++e) {
    const int state = D.nodeState[size_t(std::abs(D.pinList[size_t(e)]))];
    const int level = LevelOf(state);
    if (Undriven(state) || level >= kLevelX) {
      unknown = true;
      continue;
    }
    if (level == kLevel0) {
      unknown = false;
      edge = kLevel0;
      break;
    }
    if ((level == kLevelR || level == kLevelF) && edge == kLevel1) edge = level;
  }
  int result = edge == kLevel0 ? kLevel0 : unknown ? kLevelX : edge;
  if (kind == kDigNand || kind == kDigNand3) result = GateNot(result);
  return result;
}

// The counterpart of AndState with 1 as the deciding level, but edges are ranked instead of taken
// in pin order: F beats R wherever they stand. Inputs R, F give F, and X, 1 give 1. An empty range
// gives 0.
int OrState(int kind, int first, int last) {
  const DigitalNetlist& D = gDigital;
  bool unknown = false, rising = false, falling = false, high = false;
  for (int e = first; e < last; ++e) {
    const int state = D.nodeState[size_t(std::abs(D.pinList[size_t(e)]))];
    const int level = LevelOf(state);
    if (Undriven(state) || level >= kLevelX) {
      unknown = true;
      continue;
    }
    if (level == kLevel1) {
      high = true;
      break;
    }
    if (level == kLevelR) rising = true;
    if (level == kLevelF) falling = true;
  }
  // The order of these tests is the rule itself: a 1 hides an unknown input, an unknown input
  // hides any edge, and only then do edges count.
  int result = high ? kLevel1 : unknown ? kLevelX : falling ? kLevelF : rising ? kLevelR : kLevel0;
  if (kind == kDigNor || kind == kDigNor3) result = GateNot(result);
  return result;
}

namespace {

// The level of a gate output from its inputs; strengths come back in sl/sh.
DigitalState EvaluateCombinational(int node, int prim, int ordinal, int* sl, int* sh, int* error) {
  DigitalNetlist& D = gDigital;
  const int kind = D.primKind[size_t(prim)];
  const int cls = D.primClass[size_t(prim)];
  *sl = D.nominalStrengthLow[size_t(prim)];
  *sh = D.nominalStrengthHigh[size_t(prim)];
  const int first = D.pinStart[size_t(prim)];
  // One past the last input, because the outputs follow the inputs in the pin list.
  int last = OutputsBegin(prim);
  if (cls == kClassTristate) {
    --last;  // the enable is no logic input
    // Only a steady 1 enables the output. An enable that is still at R or F, or unknown, zeroes
    // both strengths, so the level computed below is returned in a state that drives nothing.
    if (InputLevel(D.pinList[size_t(last)]) != kLevel1) *sl = *sh = 0;
  }
  int level = kLevelUnknown;
  switch (kind) {
    case kDigBuf: case kDigBuf3:
      level = InputLevel(D.pinList[size_t(first)]);
      break;
    case kDigInv: case kDigInv3:
      level = GateNot(InputLevel(D.pinList[size_t(first)]));
      break;
    case kDigAnd: case kDigNand: case kDigAnd3: case kDigNand3:
      level = AndState(kind, first, last);
      break;
    case kDigOr: case kDigNor: case kDigOr3: case kDigNor3:
      level = OrState(kind, first, last);
      break;
    case kDigXor: case kDigNxor: case kDigXor3: case kDigNxor3: {
      const int a = LevelOf(D.nodeState[size_t(std::abs(D.pinList[size_t(first)]))]);
      const int b = LevelOf(D.nodeState[size_t(std::abs(D.pinList[size_t(first) + 1]))]);
      level = GateXor(a, b);
      if (kind == kDigNxor || kind == kDigNxor3) level = GateNot(level);
      break;
    }
    case kDigAo: case kDigAoi: case kDigOa: case kDigOai: {
      // Set-up stores the inputs per gate and then the gate count between the last input and the
      // output, so these two entries are plain numbers and not nodes.
      const int gates = D.pinList[size_t(last) - 1], inputs = D.pinList[size_t(last) - 2];
      const bool andOr = kind == kDigAo || kind == kDigAoi;
      // Start from the level that leaves the outer gate unaffected: 0 for an OR of ANDs, 1 for an
      // AND of ORs.
      level = andOr ? kLevel0 : kLevel1;
      for (int g = 0; g < gates; ++g) {
        // With 2 inputs per gate and 3 gates the terms cover entries first+0..1, first+2..3 and
        // first+4..5.
        const int a = first + g * inputs, b = a + inputs;
        level = andOr ? GateOr(level, AndState(kDigAnd, a, b)) : GateAnd(level, OrState(kDigOr, a, b));
      }
      if (kind == kDigAoi || kind == kDigOai) level = GateNot(level);
      break;
    }
    case kDigPullup: level = kLevel1; break;
    case kDigPulldn: level = kLevel0; break;
    case kDigDlyline: level = LevelOf(D.nodeState[size_t(std::abs(D.pinList[size_t(first)]))]); break;
    case kDigLogicExp: level = EvaluateLogicExp(prim, ordinal); break;
    // The pin delay returns a complete state and receives the strength pointers itself, so the
    // MakeState at the end is bypassed.
    case kDigPinDly: return EvaluatePinDelay(prim, node, ordinal, sl, sh);
    // A constraint yields no output level; the caller returns right after this with the error
    // value and schedules nothing.
    case kDigConstraint:
      *error = EvaluateConstraint(prim, node);
      return 0;
    default:
      if (cls == kClassPld) level = EvaluatePldArray(prim);
      break;
  }
  // The strength follows the level the transition ends at, so an edge already carries the strength
  // of its final level.
  return MakeState(level, FinalDigitalLevel(level) != kLevel0 ? *sh : *sl);
}

}  // namespace

// Picks one word from the timing triples: the table gives the start of the triple and delayIndex
// adds 0, 1 or 2 for minimum, typical or maximum. Going from 0 to 1 finds offset 0 and from 1 to 0
// offset 3, so a maximum delay for the latter is timing[5].
uint32_t SelectTransitionDelay(int presentState, int newLevel, int strengthLow, int strengthHigh, int delayIndex,
                               const uint32_t* timing) {
  int from = LevelOf(presentState);
  if (Undriven(presentState)) from = kLevelZ;
  // Strips the strength bits, so a caller may pass a full state as well as a bare level.
  int to = newLevel & 7;
  // A target with no strength is an output switching off, which is timed as a transition to Z
  // whatever its level bits say.
  if ((FinalDigitalLevel(to) != kLevel0 ? strengthHigh : strengthLow) == 0) to = kLevelZ;
  int offset = -1;
  if (from < 6 && to < 6) offset = kTransitionDelay[from][to];
  return offset >= 0 && offset < 18 ? timing[offset + delayIndex] : timing[0];
}

// Schedules one event for a minimum, typical or maximum selection and up to two for worst case.
// The returned tick is that of the first event scheduled here; it does not contain the load delay,
// which ScheduleDigitalEvent adds to its own copy. A failure comes back through error.
uint32_t ScheduleWithDelays(uint32_t tick, int sl, int sh, int node, int prim, DigitalState state,
                            DelayChooser delay, int* error) {
  DigitalNetlist& D = gDigital;
  int select = D.primDelaySelect[size_t(prim)];
  const int level = LevelOf(state);
  // Path analysis wants a single figure, so worst case counts as maximum. ScheduleDigitalEvent
  // stores nothing in that mode, and the returned tick is what remains.
  if (D.pathAnalysis && select == kDelayWorst) select = kDelayMax;
  if (select != kDelayWorst) {
    // The transition starts from what the output will be when this event
    // comes: its last scheduled state (its present drive when none waits).
    const int from = D.pathAnalysis ? MakeState(GateNot(level), kFullStrength) : GetOutPending(prim, node);
    // The selection counts from one while the words of a triple count from zero.
    const uint32_t at = tick + delay(from, level, select - 1);
    *error = ScheduleDigitalEvent(at, sl, sh, node, prim, state);
    return at;
  }
  // Worst case: the output is uncertain from the minimum to the maximum
  // delay; against a transition already under way it becomes X at once.
  const int present = D.nodeState[size_t(node)];
  const int m = LevelOf(present);
  int firstLevel = level, secondLevel = -1;
  bool cancel = false, firstEvent = true;
  // A steady target normally becomes an edge at the minimum delay and the level at the maximum:
  // from 0 to 1 gives R, then 1. If the node is at X or on the opposite edge, the first event is
  // dropped and only the final level is scheduled. A target that is itself an edge turns into X in
  // that case.
  switch (level) {
    case kLevelR:
      if (m == kLevelF || m == kLevelX) { cancel = true; firstLevel = kLevelX; }
      break;
    case kLevelF:
      if (m == kLevelR || m == kLevelX) { cancel = true; firstLevel = kLevelX; }
      break;
    case kLevel1:
      if (m == kLevelF || m == kLevelX) { cancel = true; firstEvent = false; }
      else firstLevel = kLevelR;
      secondLevel = kLevel1;
      break;
    case kLevel0:
      if (m == kLevelR || m == kLevelX) { cancel = true; firstEvent = false; }
      else firstLevel = kLevelF;
      secondLevel = kLevel0;
      break;
    case kLevelX:
      secondLevel = kLevelX;
      break;
    default:
      break;
  }
  // This must come before scheduling: it disables the waiting events and sets the node's pending
  // state back to its present one, which ScheduleDigitalEvent then compares with.
  if (cancel) CancelPendingOutput(node, prim);
  const DigitalState strengthBits = state & kStrengthMask;
  uint32_t at = tick;
  *error = 0;
  // The minimum-delay event goes in first. ScheduleDigitalEvent removes waiting events of the same
  // output that lie later than the new one, so in the reverse order the edge would wipe out the
  // final level.
  if (firstEvent) {
    at = tick + delay(present, firstLevel, 0);
    *error = ScheduleDigitalEvent(at, sl, sh, node, prim, static_cast<DigitalState>(strengthBits | firstLevel));
    if (*error) return at;
  }
  if (secondLevel >= 0) {
    // An X target takes the delay of a transition to 1 for its second event.
    const int target = secondLevel == kLevelX ? kLevel1 : secondLevel;
    const uint32_t second = tick + delay(present, target, 2);
    *error = ScheduleDigitalEvent(second, sl, sh, node, prim, static_cast<DigitalState>(strengthBits | secondLevel));
    if (!firstEvent) at = second;
  }
  return at;
}

// Supplies the delay rule to ScheduleWithDelays. A delay line has one triple for any transition;
// other kinds look theirs up by present and new level.
uint32_t ScheduleGateOutput(uint32_t tick, int sl, int sh, int node, int prim, DigitalState state,
                            const uint32_t* timing, int* error) {
  if (gDigital.primKind[size_t(prim)] == kDigDlyline)
    return ScheduleWithDelays(tick, sl, sh, node, prim, state,
                              [&](int, int, int index) { return timing[index]; }, error);
  return ScheduleWithDelays(tick, sl, sh, node, prim, state,
                            [&](int from, int to, int index) {
                              return SelectTransitionDelay(from, to, sl, sh, index, timing);
                            },
                            error);
}

// Recomputes the outputs of one primitive after a change on node. In the operating point the
// results are applied to the nodes at once; otherwise a changed output first has its waiting
// events revised and is then scheduled with its delay. Classes not handled here return 0
// untouched.
int EvaluatePrimitive(int node, int prim, uint32_t tick) {
  DigitalNetlist& D = gDigital;
  const int cls = D.primClass[size_t(prim)];
  const int kind = D.primKind[size_t(prim)];
  if (cls == kClassAdc) {
    DetectAdcConvertEdge(prim);
    return 0;
  }
  const bool combinational = cls == kClassGate || cls == kClassTristate || cls == kClassDelay || cls == kClassPld ||
                             cls == kClassNone;
  const bool flipFlop = cls == kClassEdgeFF || cls == kClassGatedFF;
  if (!combinational && !flipFlop) return 0;
  const int count = OutputCount(prim);
  const int first = OutputsBegin(prim);
  const bool op = gEngine.OpPhaseActive != 0;
  for (int ordinal = 1; ordinal <= count; ++ordinal) {
    // ScheduleDigitalEvent finds the output's load delay through this shared field, so it must be
    // set before anything is scheduled. Ordinals count from the last output pin: of two outputs,
    // ordinal 1 is the second pin and slot outputEnd - 1.
    D.outputOrdinal = ordinal;
    const int out = std::abs(D.pinList[size_t(first + count - ordinal)]);
    const bool several = D.driverCount[size_t(out)] > 1;
    int sl = 0, sh = 0, family = 0, error = 0;
    DigitalState s;
    if (flipFlop) {
      const int level = EvaluateFlipFlop(node, prim, ordinal, &family, &sl, &sh);
      // No change holds for the flip-flop as a whole, so the remaining outputs are skipped too.
      if (family == kFamilyNoChange) return 0;
      s = MakeState(level, FinalDigitalLevel(level) != kLevel0 ? sh : sl);
    } else {
      s = EvaluateCombinational(node, prim, ordinal, &sl, &sh, &error);
      if (kind == kDigConstraint) return error;
      if (error) return error;
    }
    if (out == 0) continue;
    if (op) {
      // ResolveNodeDrivers overwrites s with the resolved state of the node, so the pending state
      // set below is the wired result and not this driver's own.
      if (int e = ResolveNodeDrivers(sl, sh, out, prim, s)) return e;
      if (D.nodeFeedsAnalog[size_t(out)])
        if (int e = UpdateDtoAState(out)) return e;
      D.nodePending[size_t(out)] = s;
      continue;
    }
    // A new transition against one still under way cannot be told apart.
    auto conflict = [&](DigitalState& st) {
      // An edge that does not fit what the node is heading for becomes X and keeps its strength: R
      // while F is pending gives X. Steady levels are never altered.
      const int pending = LevelOf(D.nodePending[size_t(out)]);
      const int level = LevelOf(st);
      if ((level == kLevelR && (pending == kLevelF || pending == kLevel1 || pending == kLevelX)) ||
          (level == kLevelF && (pending == kLevel0 || pending == kLevelR || pending == kLevelX)))
        st = static_cast<DigitalState>((st & kStrengthMask) | kLevelX);
    };
    conflict(s);
    // On a node with several drivers the node's pending state can come from another one, so the
    // output's own pending state has to be compared as well.
    const bool changed = several ? (s != GetOutPending(prim, out) || s != D.nodePending[size_t(out)])
                                 : s != D.nodePending[size_t(out)];
    // Lets ScheduleDigitalEvent store an event even when the state equals the node's pending
    // state, as happens when another driver already set it.
    D.outputChanged = changed;
    const bool worst = D.primDelaySelect[size_t(prim)] == kDelayWorst;
    // Revises a decision whose event still lies ahead of this tick. Delay lines are left out, so
    // they pass pulses shorter than their delay.
    if (D.inertialCancellation && kind != kDigDlyline && (changed || (worst && LevelOf(s) == kLevelX)) &&
        FindPendingEventTick(out, prim) > tick) {
      if (LevelOf(s) == kLevelX) {
        MarkPendingEventUnknown(out, prim);
      } else {
        const int P = several ? GetOutDrive(prim, out) : D.nodeState[size_t(out)];
        const int Q = several ? GetOutPending(prim, out) : D.nodePending[size_t(out)];
        const int level = LevelOf(s), pl = LevelOf(P);
        bool keep = false;
        if (pl != kLevelX) {
          keep = FinalDigitalLevel(Q) == FinalDigitalLevel(level) || StrengthOf(s) == 0;
          if (keep && !worst)
            keep = !(level == kLevelF && pl != kLevel1) && !(level == kLevelR && pl == kLevel0) &&
                   (StrengthOf(s) != 0 || StrengthOf(P) != 0);
        }
        if (!keep) {
          // Take the node back to its present state first, then test again for a conflict, since
          // the transition that s was compared with is being withdrawn.
          D.nodePending[size_t(out)] = D.nodeState[size_t(out)];
          conflict(s);
          if (several) SetOutPending(prim, out, GetOutDrive(prim, out));
          // An output already at the new level may keep a later event that returns to it;
          // otherwise its waiting events are all removed.
          if (pl == level) TrimOutputEvents(out, prim);
          else CancelOutputEvents(out, prim);
        }
      }
    }
    // This test comes after the cancellation because a worst-case X enters that block even when
    // nothing changed.
    if (!changed) continue;
    if (flipFlop) {
      ScheduleFlipFlopOutput(tick, sl, sh, out, prim, s, family, &error);
    } else if (kind == kDigPinDly) {
      SchedulePinDelayOutput(tick, sl, sh, out, prim, s, ordinal, &error);
    } else if (cls != kClassRom && cls != kClassRam) {
      ScheduleGateOutput(tick, sl, sh, out, prim, s, PrimTiming(prim), &error);
    }
    if (error) return error;
  }
  return 0;
}

}  // namespace kv
