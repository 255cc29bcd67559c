// Flip-flops and latches: the edge-triggered JK and D flip-flops, the gated
// SR flip-flop and D latch, with active-low preset and clear, their timing
// checks and the delay family that chooses the output delay.
#include <cstdlib>

#include "digital/digital_netlist.h"
#include "engine/engine_state.h"

namespace kv {

namespace {

// Timing word offsets of the edge-triggered (UEFF) and gated (UGFF) models.
enum EdgeWord : int {
  kTppcqlh = 0, kTppcqhl = 3, kTwpcl = 6, kTpclkqlh = 9, kTpclkqhl = 12, kTwclkl = 15, kTwclkh = 18,
  kTsudclk = 21, kTsupcclkh = 24, kThdclk = 27,
};
enum GatedWord : int {
  kTpgqlh = 9, kTpgqhl = 12, kTpdqlh = 15, kTpdqhl = 18, kTwgh = 21, kTsudg = 24, kTsupcgh = 27, kThdg = 30,
};
// Record ticks.
enum TickIndex : int {
  kPresetChange = 0, kPresetRelease, kClearChange, kClearRelease, kClockFall, kClockRise, kData1Change,
  kData2Change,
};
// Pins named in the warnings.
enum WarningPin : int { kPinJ = 1, kPinK, kPinPreb, kPinClrb, kPinD, kPinS, kPinR };

bool Active(int level) { return level == kLevel0 || level == kLevelF; }

// The JK rule on 0/1/X operands: an X operand is tried both ways.
int JkValue(int j, int k, int q) {
  if (j == kLevelX) {
    const int a = JkValue(kLevel0, k, q), b = JkValue(kLevel1, k, q);
    return a == b ? a : kLevelX;
  }
  if (k == kLevelX) {
    const int a = JkValue(j, kLevel0, q), b = JkValue(j, kLevel1, q);
    return a == b ? a : kLevelX;
  }
  if (j == kLevel1 && k == kLevel0) return kLevel1;
  if (j == kLevel0 && k == kLevel1) return kLevel0;
  if (q == kLevelX) {
    const int a = JkValue(j, k, kLevel0), b = JkValue(j, k, kLevel1);
    return a == b ? a : kLevelX;
  }
  if (j == kLevel0) return q;
  return q == kLevel1 ? kLevel0 : kLevel1;
}

int JkInput(int level) { return level == kLevel0 || level == kLevel1 ? level : kLevelX; }
int JkOldQ(int level) {
  if (level == kLevel0 || level == kLevelR) return kLevel0;
  if (level == kLevelF || level == kLevel1) return kLevel1;
  return kLevelX;
}

// NOT of a three-input AND: 0 wins, X or Z gives X, a mix of R and F gives X.
int Nand3State(int a, int b, int c) {
  const int in[3] = {a, b, c};
  bool unknown = false, rising = false, falling = false;
  for (int level : in) {
    if (level == kLevel0) return kLevel1;
    if (level >= kLevelX) unknown = true;
    if (level == kLevelR) rising = true;
    if (level == kLevelF) falling = true;
  }
  if (unknown || (rising && falling)) return kLevelX;
  return GateNot(rising ? kLevelR : falling ? kLevelF : kLevel1);
}

struct Pins {
  int node[7] = {};
  int level[7] = {};     // present levels
  int previous[7] = {};  // levels at the previous accepted evaluation
};

Pins ReadPins(int prim) {
  const DigitalNetlist& D = gDigital;
  Pins p;
  const int first = D.pinStart[size_t(prim)];
  const int count = D.pinStart[size_t(prim) + 1] - 1 - first;
  for (int k = 0; k < count && k < 7; ++k) {
    const int n = std::abs(D.pinList[size_t(first + k)]);
    p.node[k] = n;
    p.level[k] = LevelOf(D.nodeState[size_t(n)]);
    p.previous[k] = LevelOf(D.nodePrevious[size_t(n)]);
  }
  return p;
}

// The computed outputs in level form; the state is made by the caller.
struct Outputs {
  int q, qb;
};

// The Q level a clock edge at `now` acts on: the output as the edge found it
// when first evaluated. A zero-delay output has changed by the time the edge
// is looked at again in the same instant; acting on the changed level would
// toggle a JK flip-flop back (and again in every pass).
int QBeforeEdge(FlipFlopRecord& f, uint32_t now, int presentQ) {
  if (f.edgeOldQ < 0 || f.edgeTick != now) {
    f.edgeTick = now;
    f.edgeOldQ = presentQ;
  }
  return f.edgeOldQ;
}

// The asynchronous preset and clear of an edge flip-flop act before its
// clock: true when one of them holds the outputs. Releasing either is timed
// against its minimum pulse width and remembered for the recovery checks.
bool PresetOrClear(FlipFlopRecord& f, const Pins& p, int changed, uint32_t now, const uint32_t* w, int* family,
                   Outputs* out) {
  const int prim = f.prim;
  const int pre = p.level[0], clr = p.level[1];
  if (Active(pre)) {
    *out = {kLevel1, Active(clr) ? kLevel1 : kLevel0};
    *family = kFamilyPreset;
    if (changed == p.node[0]) f.ticks[kPresetChange] = now;
    return true;
  }
  if (changed == p.node[0] && Active(p.previous[0])) {
    CheckEdgeFlipFlopTiming(prim, kTwpcl, now, f.ticks[kPresetChange], w, kPinPreb);
    f.ticks[kPresetRelease] = now;
  }
  if (Active(clr)) {
    *out = {kLevel0, kLevel1};
    *family = kFamilyClear;
    if (changed == p.node[1]) f.ticks[kClearChange] = now;
    return true;
  }
  if (changed == p.node[1] && Active(p.previous[1])) {
    CheckEdgeFlipFlopTiming(prim, kTwpcl, now, f.ticks[kClearChange], w, kPinClrb);
    f.ticks[kClearRelease] = now;
  }
  return false;
}

// The clock's level before its change, as its edges read it: an unknown or
// undriven level stands for the known level the clock left for it (an analog
// clock crossing its bridge's unknown band), so the edge falls where the
// clock arrives at its new level. A clock with no known level since the run
// began (a stimulus's first value, a gate's first output in a run without an
// operating point) gives -1: no edge, as when the operating point gives the
// clock its first level.
int ClockBefore(FlipFlopRecord& f, const Pins& p) {
  const DigitalNetlist& D = gDigital;
  auto known = [](DigitalState s) { return LevelOf(s) < kLevelX && StrengthOf(s) > 0; };
  const size_t clock = size_t(p.node[2]);
  if (known(D.nodePrevious[clock])) {
    if (!known(D.nodeState[clock])) f.clockBeforeUnknown = p.previous[2];
    return p.previous[2];
  }
  return f.clockBeforeUnknown;
}

int EvaluateJk(FlipFlopRecord& f, const Pins& p, int changed, uint32_t now, const uint32_t* w, int* family,
               Outputs* out) {
  const int prim = f.prim;
  const int pre = p.level[0], clr = p.level[1], clk = p.level[2];
  if (!Active(pre) && !Active(clr) && p.previous[0] == kLevel0 && p.previous[1] == kLevel0) {
    *out = {kLevelX, kLevelX};
    *family = kFamilyPreset;
    return 0;
  }
  if (PresetOrClear(f, p, changed, now, w, family, out)) return 0;
  const int before = ClockBefore(f, p);
  if (changed == p.node[2] && before < 0) {
    *family = kFamilyNoChange;
    return 0;
  }
  if ((clk == kLevel0 || clk == kLevelF) && before >= 0 && before != kLevel0) {
    f.ticks[kClockFall] = now;
    const int oldQ = QBeforeEdge(f, now, p.level[6]);
    int q = oldQ;
    if (pre == kLevel1 && clr == kLevel1) {
      const bool present = clk == kLevelF && changed != p.node[2];
      const int j = JkInput(present ? p.level[3] : p.previous[3]);
      const int k = JkInput(present ? p.level[4] : p.previous[4]);
      q = JkValue(j, k, JkOldQ(oldQ));
      if (q != FinalDigitalLevel(oldQ) && clk == kLevelF && q != kLevelX) q = q == kLevel1 ? kLevelR : kLevelF;
    }
    if (changed == p.node[2]) {
      CheckEdgeFlipFlopTiming(prim, kTwclkh, now, f.ticks[kClockRise], w, 0);
      CheckEdgeFlipFlopTiming(prim, kTsudclk, now, f.ticks[kData1Change], w, kPinJ);
      CheckEdgeFlipFlopTiming(prim, kTsudclk, now, f.ticks[kData2Change], w, kPinK);
      CheckEdgeFlipFlopTiming(prim, kTsupcclkh, now, f.ticks[kPresetRelease], w, kPinPreb);
      CheckEdgeFlipFlopTiming(prim, kTsupcclkh, now, f.ticks[kClearRelease], w, kPinClrb);
    }
    *out = {q, GateNot(q)};
    *family = kFamilyClock;
    return 0;
  }
  if (changed == p.node[2]) {
    CheckEdgeFlipFlopTiming(prim, kTwclkl, now, f.ticks[kClockFall], w, 0);
    f.ticks[kClockRise] = now;
  }
  if (changed == p.node[3] || changed == p.node[4]) {
    const bool j = changed == p.node[3];
    CheckEdgeFlipFlopTiming(prim, kThdclk, now, f.ticks[kClockFall], w, j ? kPinJ : kPinK);
    f.ticks[j ? kData1Change : kData2Change] = now;
  }
  *family = kFamilyNoChange;
  return 0;
}

int EvaluateD(FlipFlopRecord& f, const Pins& p, int changed, uint32_t now, const uint32_t* w, int* family,
              Outputs* out) {
  const int prim = f.prim;
  const int pre = p.level[0], clr = p.level[1], clk = p.level[2], d = p.level[3];
  const int oldQ = p.level[5];
  const int before = ClockBefore(f, p);
  const bool rising = (clk == kLevel1 || clk == kLevelR) && before >= 0 && before != kLevel1;
  if (!Active(pre) && !Active(clr) && p.previous[0] == kLevel0 && p.previous[1] == kLevel0 && !rising) {
    *out = {kLevelX, kLevelX};
    *family = kFamilyPreset;
    return 0;
  }
  if (PresetOrClear(f, p, changed, now, w, family, out)) return 0;
  if (changed == p.node[3]) {
    *family = kFamilyNoChange;
    if (clk == kLevelR && FinalDigitalLevel(d) != FinalDigitalLevel(oldQ)) {
      const int q = FinalDigitalLevel(oldQ) == kLevel0 ? kLevelR : kLevelF;
      *out = {q, GateNot(q)};
      *family = kFamilyClock;
    }
    CheckEdgeFlipFlopTiming(prim, kThdclk, now, f.ticks[kClockRise], w, kPinD);
    f.ticks[kData1Change] = now;
    return 0;
  }
  if (changed == p.node[2] && before < 0) {
    *family = kFamilyNoChange;
    return 0;
  }
  if (changed == p.node[2] && !rising) {
    CheckEdgeFlipFlopTiming(prim, kTwclkh, now, f.ticks[kClockRise], w, 0);
    f.ticks[kClockFall] = now;
    *family = kFamilyNoChange;
    return 0;
  }
  if (rising) {
    f.ticks[kClockRise] = now;
    const int edgeQ = QBeforeEdge(f, now, oldQ);
    int q = edgeQ, qb = GateNot(edgeQ);
    if (pre == kLevel1 && clr == kLevel1) {
      const int previousD = p.previous[3];
      if (previousD == kLevelR || previousD == kLevelF) {
        q = qb = kLevelX;
      } else {
        q = previousD == kLevel0 || previousD == kLevel1 ? previousD : kLevelX;
        if (q != FinalDigitalLevel(edgeQ) && clk == kLevelR && q != kLevelX) q = q == kLevel1 ? kLevelR : kLevelF;
        qb = GateNot(q);
      }
    }
    CheckEdgeFlipFlopTiming(prim, kTwclkl, now, f.ticks[kClockFall], w, 0);
    CheckEdgeFlipFlopTiming(prim, kTsudclk, now, f.ticks[kData1Change], w, kPinD);
    CheckEdgeFlipFlopTiming(prim, kTsupcclkh, now, f.ticks[kPresetRelease], w, kPinPreb);
    CheckEdgeFlipFlopTiming(prim, kTsupcclkh, now, f.ticks[kClearRelease], w, kPinClrb);
    *out = {q, qb};
    *family = kFamilyClock;
    return 0;
  }
  *family = kFamilyNoChange;
  return 0;
}

int EvaluateGated(FlipFlopRecord& f, const Pins& p, int changed, uint32_t now, const uint32_t* w, bool latch,
                  int* family, Outputs* out) {
  const int prim = f.prim;
  const int pre = p.level[0], clr = p.level[1], gate = p.level[2];
  const int qbIndex = latch ? 4 : 5, qIndex = latch ? 5 : 6;
  const int s = p.level[3];
  const int r = latch ? GateNot(p.level[3]) : p.level[4];
  const int oldQ = p.level[qIndex], oldQb = p.level[qbIndex];
  if (!latch && pre == kLevel1 && clr == kLevel1 && s == kLevel0 && r == kLevel0 && oldQ != oldQb) {
    *family = kFamilyNoChange;
    return 0;
  }
  // The latch as two cross-coupled three-input NAND gates, iterated.
  const int a = Nand3State(clr, s, gate), b = Nand3State(pre, r, gate);
  int q = oldQ, qb = oldQb, q2 = q, qb2 = qb;
  for (int round = 0; round < 3; ++round) {
    q2 = q;
    qb2 = qb;
    const int nq = Nand3State(pre, a, qb), nqb = Nand3State(clr, b, q);
    q = nq;
    qb = nqb;
  }
  if (FinalDigitalLevel(q) != FinalDigitalLevel(q2)) q = kLevelX;
  if (FinalDigitalLevel(qb) != FinalDigitalLevel(qb2)) qb = kLevelX;
  *out = {q, qb};
  const bool unchanged = q == oldQ && qb == oldQb;

  if (changed == p.node[0] || changed == p.node[1]) {
    const bool preset = changed == p.node[0];
    *family = preset ? kFamilyPreset : kFamilyClear;
    const int level = preset ? pre : clr;
    if (Active(level)) {
      f.ticks[preset ? kPresetChange : kClearChange] = now;
    } else if (Active(p.previous[preset ? 0 : 1])) {
      const int failed = CheckGatedFlipFlopTiming(prim, kTwpcl, now, f.ticks[preset ? kPresetChange : kClearChange],
                                                  w, preset ? kPinPreb : kPinClrb);
      if (failed && unchanged && !(gate == kLevel1 || gate == kLevelR)) *family = kFamilyData;
      f.ticks[preset ? kPresetRelease : kClearRelease] = now;
    }
    return 0;
  }
  if (Active(pre) || Active(clr)) {
    *family = kFamilyData;
    return 0;
  }
  if (gate == kLevel1 || gate == kLevelR) {
    if (changed == p.node[2]) {
      *family = kFamilyClock;
      f.ticks[kClockRise] = now;
      if (gate == kLevelR || (gate == kLevel1 && oldQ == kLevelR)) *family = kFamilyData;
    } else {
      *family = kFamilyData;
      f.ticks[kData1Change] = now;
      f.dataChangedOutput = !unchanged;
    }
    return 0;
  }
  if (changed == p.node[2]) {
    int failed = CheckGatedFlipFlopTiming(prim, kTsupcgh, now, f.ticks[kPresetRelease], w, kPinPreb);
    failed |= CheckGatedFlipFlopTiming(prim, kTsupcgh, now, f.ticks[kClearRelease], w, kPinClrb);
    failed |= CheckGatedFlipFlopTiming(prim, kTwgh, now, f.ticks[kClockRise], w, 0);
    failed |= CheckGatedFlipFlopTiming(prim, kTsudg, now, f.ticks[kData1Change], w, 0);
    *family = latch && !failed ? kFamilyNoChange : kFamilyData;
    f.ticks[kClockFall] = now;
    return 0;
  }
  const int pin = latch ? kPinD : changed == p.node[3] ? kPinS : kPinR;
  CheckGatedFlipFlopTiming(prim, kThdg, now, f.ticks[kClockFall], w, pin);
  f.ticks[kData1Change] = now;
  f.dataChangedOutput = !unchanged;
  *family = kFamilyData;
  return 0;
}

}  // namespace

int EvaluateFlipFlop(int node, int prim, int ordinal, int* family, int* strengthLow, int* strengthHigh) {
  DigitalNetlist& D = gDigital;
  FlipFlopRecord& f = D.flipFlops[size_t(D.primData[size_t(prim)])];
  *strengthLow = D.strengthLow[size_t(prim)];
  *strengthHigh = D.strengthHigh[size_t(prim)];
  if (ordinal > 1) {  // the second output reads what the first computed
    *family = f.family;
    return f.qb;
  }
  const Pins p = ReadPins(prim);
  const int kind = D.primKind[size_t(prim)];
  const int qIndex = kind == kDigJkff || kind == kDigSrff ? 6 : 5;
  Outputs out{p.level[qIndex], p.level[qIndex - 1]};
  if (gEngine.OpPhaseActive) {
    const int pre = p.level[0], clr = p.level[1];
    if (Active(pre)) out = {kLevel1, Active(clr) ? kLevel1 : kLevel0};
    else if (Active(clr)) out = {kLevel0, kLevel1};
    *family = kFamilyOperatingPoint;
  } else {
    const uint32_t* w = PrimTiming(prim);
    switch (kind) {
      case kDigJkff: EvaluateJk(f, p, node, D.now, w, family, &out); break;
      case kDigDff: EvaluateD(f, p, node, D.now, w, family, &out); break;
      case kDigSrff: EvaluateGated(f, p, node, D.now, w, false, family, &out); break;
      default: EvaluateGated(f, p, node, D.now, w, true, family, &out); break;
    }
  }
  f.family = *family;
  f.q = static_cast<DigitalState>(out.q);
  f.qb = static_cast<DigitalState>(out.qb);
  return out.q;
}

uint32_t ScheduleFlipFlopOutput(uint32_t tick, int sl, int sh, int node, int prim, DigitalState state, int family,
                                int* error) {
  DigitalNetlist& D = gDigital;
  const int level = LevelOf(state);
  if (level == kLevelZ || level >= kLevelUnknown) {
    *error = ScheduleDigitalEvent(0, sl, sh, node, prim, state);
    return 0;
  }
  const bool gated = D.primClass[size_t(prim)] == kClassGatedFF;
  int lh = kTpclkqlh, hl = kTpclkqhl;
  if (family == kFamilyPreset || family == kFamilyClear) {
    lh = kTppcqlh;
    hl = kTppcqhl;
  } else if (gated) {
    lh = family == kFamilyClock ? kTpgqlh : kTpdqlh;
    hl = family == kFamilyClock ? kTpgqhl : kTpdqhl;
  }
  const uint32_t* w = PrimTiming(prim);
  return ScheduleWithDelays(tick, sl, sh, node, prim, state,
                            [&](int from, int to, int index) {
                              bool up = to == kLevel1 || to == kLevelR;
                              if (to == kLevelX) {
                                const int f = LevelOf(from);
                                up = f == kLevel0 || f == kLevelR || f == kLevelF;
                              }
                              return w[(up ? lh : hl) + index];
                            },
                            error);
}

}  // namespace kv
