// Flip-flop timing checks and the digital warnings of a run: written to the
// run's numeric output, counted, and capped by DIGERRLIMIT and NOOUTMSG.
#include <cstdio>

#include "core/message_texts.h"
#include "core/numbers.h"
#include "digital/digital_netlist.h"
#include "digital/logic_primitives.h"
#include "engine/sim_options.h"

namespace kv {

namespace {

// The parameters checked, by their word offset in the timing model.
enum EdgeCheck : int { kTwpcl = 6, kTwclkl = 15, kTwclkh = 18, kTsudclk = 21, kTsupcclkh = 24, kThdclk = 27 };
// These offsets overlap the edge-triggered set: 21 is a gate width here but a data setup time
// there, and 24 and 27 differ in the same way. A check number therefore has meaning only together
// with the function it is passed to. The preset/clear width at offset 6 is the one value both
// functions accept.
enum GatedCheck : int { kTwgh = 21, kTsudg = 24, kTsupcgh = 27, kThdg = 30 };
// Numbering starts at 1, so 0 matches no pin and the name lookups answer it with their error text.
enum WarningPin : int { kPinJ = 1, kPinK, kPinPreb, kPinClrb, kPinD, kPinS, kPinR };

const char* EdgePinName(int pin) {
  switch (pin) {
    case kPinJ: return "J input";
    case kPinK: return "K input";
    case kPinPreb: return "Preb input";
    case kPinClrb: return "Clrb input";
    case kPinD: return "D input";
    default: return "Pin name error";
  }
}

const char* DataPinName(int pin) {
  switch (pin) {
    case kPinD: return "D input";
    case kPinS: return "S input";
    case kPinR: return "R input";
    default: return "Pin name error";
  }
}

// Converts a duration; instants go through AtTime, which also adds the origin of the tick count.
double Seconds(uint32_t ticks) { return double(ticks) * gDigital.tickLength; }
double AtTime(uint32_t tick) { return gDigital.tickOrigin + Seconds(tick); }

// The required value of a check: 0 when nothing is checked.
uint32_t Required(int prim, int check, const uint32_t* timing) {
  // Each parameter takes consecutive words, one per delay selection, and the selection counts from
  // 1: with selection 2, check 21 reads timing[22]. Worst-case selection has no word of its own
  // and uses the maximum.
  int select = gDigital.primDelaySelect[size_t(prim)];
  if (select == kDelayWorst) select = kDelayMax;
  return timing[check + select - 1];
}

// Sets both outputs before it can return true; after a false result they may be untouched, so
// callers read them only on failure. The ticks are unsigned, so earlier must not lie after now.
bool Failed(int prim, int check, uint32_t now, uint32_t earlier, const uint32_t* timing, uint32_t* required,
            uint32_t* measured) {
  const DigitalNetlist& D = gDigital;
  // Nothing to measure from: the earlier change never happened in this run.
  if (D.firstTimePoint || !D.recording || earlier == 0) return false;
  *required = Required(prim, check, timing);
  // A zero in the timing model switches the check off.
  if (*required == 0) return false;
  *measured = now - earlier;
  // Meeting the requirement exactly passes: with 60 ticks required, a change at 100 followed by
  // one at 160 is accepted, while one at 150 measures 50 and fails.
  return *measured < *required;
}

}  // namespace

// A DIGERRLIMIT of 0 means no limit. Otherwise the test comes before the count is raised: with a
// limit of 20, the warning that finds 19 counted is still written and the next one is not.
bool DigitalWarningsEnabled() {
  return gSimOptions.NOOUTMSG == 0 &&
         (gSimOptions.DIGERRLIMIT == 0 || gDigital.warningCount < gSimOptions.DIGERRLIMIT);
}

// Without an output callback the text is dropped, though callers have already counted the warning
// or go on to count it.
void WriteDigitalWarningText(const std::string& text) {
  if (gRunValues.numericOutput) gRunValues.numericOutput(text);
}

// A small substitute for printf that knows only %s and %g. Every %s receives the same text and
// every %g the same number, at six significant digits, so a line can carry one value only. A null
// text becomes empty, and any other character, a lone percent sign included, is copied as it
// stands.
void WriteWarningLine(const char* format, const char* text, double value) {
  char number[64];
  FormatDouble(number, sizeof number, "%.*g", 6, value);
  std::string out;
  for (const char* f = format; *f; ++f) {
    if (*f == '%' && f[1] == 's') {
      out += text ? text : "";
      ++f;
    } else if (*f == '%' && f[1] == 'g') {
      out += number;
      ++f;
    } else {
      out += *f;
    }
  }
  WriteDigitalWarningText(out);
}

void LogDigitalWarningHeader() { WriteDigitalWarningText("\nDigital Warning\n"); }

// Primitive numbers run from 1 to primCount. Anything outside, or a primitive without a part,
// still yields a Device line, with an empty name, so the layout of the warning stays the same.
void LogDeviceName(int prim) {
  const DigitalNetlist& D = gDigital;
  const int part = prim > 0 && prim <= D.primCount ? D.primPart[size_t(prim)] : -1;
  const std::string name = part >= 0 ? D.circuit.parts[size_t(part)].name : std::string();
  WriteDigitalWarningText("Device " + name + "\n");
}

// Returns 1 for a violation even when output is disabled or the limit is reached, so the caller's
// result does not depend on the message options. Only warnings that are written raise the count.
int CheckEdgeFlipFlopTiming(int prim, int check, uint32_t now, uint32_t earlier, const uint32_t* timing, int pin) {
  uint32_t required = 0, measured = 0;
  if (!Failed(prim, check, now, earlier, timing, &required, &measured)) return 0;
  if (!DigitalWarningsEnabled()) return 1;
  ++gDigital.warningCount;
  const char* name = EdgePinName(pin);
  const double r = Seconds(required), m = Seconds(measured);
  LogDigitalWarningHeader();
  switch (check) {
    case kTwpcl:
      WriteWarningLine("%s width violation at t=%g\n", name, AtTime(now));
      LogDeviceName(prim);
      WriteWarningLine("Required %s width is %g\n", name, r);
      WriteWarningLine("Measured %s width is %g\n", name, m);
      break;
    case kTwclkl:
      WriteWarningLine("Minimum clock width low violation at t=%g\n", nullptr, AtTime(now));
      LogDeviceName(prim);
      WriteWarningLine("Required minimum clock low width is %g\n", nullptr, r);
      WriteWarningLine("Measured minimum clock low width is %g\n", nullptr, m);
      break;
    case kTwclkh:
      WriteWarningLine("Minimum clock width high violation at t=%g\n", nullptr, AtTime(now));
      LogDeviceName(prim);
      WriteWarningLine("Required minimum clock high width is %g\n", nullptr, r);
      WriteWarningLine("Measured minimum clock high width is %g\n", nullptr, m);
      break;
    // In a setup check the earlier tick is the data change and now is the clock edge; the hold
    // case below has the two the other way round, which is why it prints the earlier tick as the
    // clock's time.
    case kTsudclk:
      WriteWarningLine("%s setup time violation at t=%g\n", name, AtTime(now));
      LogDeviceName(prim);
      WriteWarningLine("%s changed at %g\n", name, AtTime(earlier));
      WriteWarningLine("Required %s setup time is %g\n", name, r);
      WriteWarningLine("Measured %s setup time is %g\n", name, m);
      break;
    case kTsupcclkh:
      WriteWarningLine("%s setup violation at t=%g\n", name, AtTime(now));
      LogDeviceName(prim);
      WriteWarningLine("Required %s setup is %g\n", name, r);
      WriteWarningLine("Measured %s setup is %g\n", name, m);
      break;
    case kThdclk:
      WriteWarningLine("%s hold violation at t=%g\n", name, AtTime(now));
      LogDeviceName(prim);
      WriteWarningLine("Clock changed at %g\n", nullptr, AtTime(earlier));
      WriteWarningLine("%s changed at %g\n", name, AtTime(now));
      WriteWarningLine("Required %s hold time is %g\n", name, r);
      WriteWarningLine("Measured %s hold time is %g\n", name, m);
      break;
    default:
      break;
  }
  return 1;
}

// Same contract as the edge-triggered version, but check is read against the gated offsets.
int CheckGatedFlipFlopTiming(int prim, int check, uint32_t now, uint32_t earlier, const uint32_t* timing, int pin) {
  uint32_t required = 0, measured = 0;
  if (!Failed(prim, check, now, earlier, timing, &required, &measured)) return 0;
  if (!DigitalWarningsEnabled()) return 1;
  ++gDigital.warningCount;
  // Any pin other than clear gets the preset wording, so the pin matters only to the width, setup
  // and hold texts that name one.
  const bool clear = pin == kPinClrb;
  const double r = Seconds(required), m = Seconds(measured);
  LogDigitalWarningHeader();
  switch (check) {
    case kTwpcl:
      WriteWarningLine(clear ? "Clrb width violation at t=%g\n" : "Preb width violation at t=%g\n", nullptr, AtTime(now));
      LogDeviceName(prim);
      WriteWarningLine(clear ? "Required clrb width is %g\n" : "Required preb width is %g\n", nullptr, r);
      WriteWarningLine(clear ? "Measured clrb width is %g\n" : "Measured preb width is %g\n", nullptr, m);
      break;
    case kTwgh:
      WriteWarningLine("Gate width violation at t=%g\n", nullptr, AtTime(now));
      LogDeviceName(prim);
      WriteWarningLine("Required gate width is %g\n", nullptr, r);
      WriteWarningLine("Measured gate width is %g\n", nullptr, m);
      break;
    case kTsudg:
      WriteWarningLine("Data setup time violation at t=%g\n", nullptr, AtTime(now));
      LogDeviceName(prim);
      WriteWarningLine("Required data setup time is %g\n", nullptr, r);
      WriteWarningLine("Measured data setup time is %g\n", nullptr, m);
      break;
    case kTsupcgh:
      WriteWarningLine(clear ? "Clrb setup violation at t=%g\n" : "Preb setup violation at t=%g\n", nullptr, AtTime(now));
      LogDeviceName(prim);
      WriteWarningLine(clear ? "Required clrb setup is %g\n" : "Required preb setup is %g\n", nullptr, r);
      WriteWarningLine(clear ? "Measured clrb setup is %g\n" : "Measured preb setup is %g\n", nullptr, m);
      break;
    // The earlier tick is the clock's change and now the data's. The pin selects D, S or R for the
    // line that names the input.
    case kThdg:
      WriteWarningLine("Data hold violation at t=%g\n", nullptr, AtTime(now));
      LogDeviceName(prim);
      WriteWarningLine("Clock changed at %g\n", nullptr, AtTime(earlier));
      WriteWarningLine("%s changed at %g\n", DataPinName(pin), AtTime(now));
      WriteWarningLine("Required data hold time is %g\n", nullptr, r);
      WriteWarningLine("Measured data hold time is %g\n", nullptr, m);
      break;
    default:
      break;
  }
  return 1;
}

// Empty when nothing was counted or messages are off, so a caller can test for that. The loaded
// string serves as the format and must take an integer and then a string, the plural ending: a
// count of 1 adds nothing, 2 adds "s".
std::string DigitalWarningCountText() {
  const int count = gDigital.warningCount;
  if (count == 0 || gSimOptions.NOOUTMSG) return std::string();
  char text[160];
  std::snprintf(text, sizeof text, LoadStringText(13260), count, count == 1 ? "" : "s");
  return text;
}


// ---- rule checks of PINDLY and CONSTRAINT -------------------------------------------

namespace {

// Holds references to the primitive and the item, so it must not outlive the rule check that
// creates it.
struct RuleReport {
  LogicPrimitive& r;
  CheckItem& item;

  // Evaluates the item's condition on the primitive's current variable values. An item without
  // code is unconditional. Only one output byte is provided, so the condition must yield a single
  // result.
  bool When() {
    if (item.code.empty()) return true;
    LogicSection s;
    s.kind = item.section;
    s.count = int(item.code.size());
    s.items = item.code.data();
    s.inputs = r.variables.values.data();
    s.inputCount = r.variables.Count();
    s.timing = r.timing.data();
    uint8_t out = 0;
    EvaluateLogicState(s, &out);
    return out != 0;
  }
  // The circuit's node name is preferred; an empty or absent one falls back to the name the
  // variable has inside the primitive. Both lists are indexed by the same variable number, and an
  // index outside both gives an empty name.
  std::string NodeName(int variable) const {
    const DigitalPart& part = gDigital.circuit.parts[size_t(r.part)];
    if (variable >= 0 && variable < int(part.nodeNames.size()) && !part.nodeNames[size_t(variable)].empty())
      return part.nodeNames[size_t(variable)];
    return variable >= 0 && variable < r.variables.Count() ? r.variables.names.names[size_t(variable)] : std::string();
  }
  // The item's message and the empty line that ends every rule warning.
  void Count() {
    // Kept per item, while the run's total beside it is the one that DIGERRLIMIT is compared with,
    // shared with the flip-flop checks.
    ++item.messages;
    ++gDigital.warningCount;
    if (!item.message.empty()) WriteDigitalWarningText(item.message + "\n");
    WriteDigitalWarningText("\n");
  }
  void Violation(const char* first, const char* minimum, uint32_t required, int variable, const char* word,
                 uint32_t measured) {
    // Tested anew for each violation, because one event can raise several and the limit may be
    // reached between them. The condition is not evaluated once output is off.
    if (!DigitalWarningsEnabled() || !When()) return;
    LogDigitalWarningHeader();
    WriteWarningLine(first, nullptr, AtTime(gDigital.now));
    LogDeviceName(r.prim);
    WriteWarningLine(minimum, nullptr, Seconds(required));
    char number[64];
    FormatDouble(number, sizeof number, "%.*g", 6, Seconds(measured));
    WriteDigitalWarningText("Node " + NodeName(variable) + ", measured " + word + " was " + number + "\n");
    Count();
  }
};

// The committed state is the input before the change being processed and the pending state the one
// after it. A variable outside the history reads as X, which matches neither level in the checks
// below.
int FinalOf(const LogicPrimitive& r, int variable, bool previous) {
  if (variable < 0 || variable >= int(r.history.size())) return kLevelX;
  const InputHistoryEntry& h = r.history[size_t(variable)];
  return FinalDigitalLevel(previous ? h.committedState : h.pendingState);
}

}  // namespace

// Called with the variable that changed at the present tick. The checks measure from times stored
// in the item by earlier calls, so an item has to see every change of its inputs. Tick 0 in a
// stored data, rise or fall time means that no such change has been seen.
void RunRuleCheck(LogicPrimitive& r, CheckItem& item, int changed) {
  const uint32_t now = gDigital.now;
  RuleReport report{r, item};
  const uint32_t* t = item.ticks;
  switch (item.section) {
    case kRuleSetupHold: {
      const int target = item.clockEdge ? kLevel1 : kLevel0;
      // Checks run only while the clock is at the level its active edge leads to. A clock change
      // then is that edge and tests setup; a data change then tests hold. Changes at the other
      // level only update the stored times.
      if (FinalOf(r, item.clock, false) == target) {
        if (changed == item.clock) {
          for (const CheckItem::Data& d : item.data) {
            if (d.tick == 0) continue;
            // The level before any change at this tick is the one the clock edge samples.
            const int b = FinalOf(r, d.variable, true);
            if (b == kLevelX) continue;
            // With no hold time, data may change together with the clock, so such a change counts
            // as coming after the edge and setup is measured from the one before. Data changing at
            // 40 and 100 with a clock edge at 100 gives 60 ticks; with a hold time set it gives 0.
            const uint32_t from = d.tick == now && t[kHoldTime] == 0 ? d.previousTick : d.tick;
            const uint32_t m = now - from;
            // The general limit and the one for the data's level are independent, and a limit of 0
            // is off, so one edge can give two reports for the same input.
            if (t[kSetupTime] && m < t[kSetupTime])
              report.Violation("Setup time violation at t=%g\n", "Minimum setup time is %g\n", t[kSetupTime],
                               d.variable, "setup time", m);
            if (b == kLevel0 && t[kSetupTimeLo] && m < t[kSetupTimeLo])
              report.Violation("Setup time low violation at t=%g\n", "Minimum setup time low is %g\n",
                               t[kSetupTimeLo], d.variable, "setup time", m);
            if (b == kLevel1 && t[kSetupTimeHi] && m < t[kSetupTimeHi])
              report.Violation("Setup time high violation at t=%g\n", "Minimum setup time high is %g\n",
                               t[kSetupTimeHi], d.variable, "setup time", m);
          }
        } else {
          for (const CheckItem::Data& d : item.data) {
            if (d.variable != changed) continue;
            const int b = FinalOf(r, d.variable, false);
            if (b == kLevelX) continue;
            const uint32_t m = now - item.clockTick;
            if (t[kHoldTime] && m < t[kHoldTime])
              report.Violation("*Hold time violation at t=%g\n", "Minimum hold time is %g\n", t[kHoldTime],
                               d.variable, "hold time", m);
            // The new level is 1, so the value that ended was low and the low limit applies. With
            // a clock edge at 100, a low limit of 10 and data rising at 106, the measured 6 ticks
            // are reported.
            if (b == kLevel1 && t[kHoldTimeLo] && m < t[kHoldTimeLo])
              report.Violation("Hold time low violation at t=%g\n", "Minimum hold time low is %g\n", t[kHoldTimeLo],
                               d.variable, "hold time", m);
            if (b == kLevel0 && t[kHoldTimeHi] && m < t[kHoldTimeHi])
              report.Violation("Hold time high violation at t=%g\n", "Minimum hold time high is %g\n",
                               t[kHoldTimeHi], d.variable, "hold time", m);
          }
        }
      }
      // Runs whatever the clock level. X is ignored, so an input going 1, X, 1 keeps the time at
      // which it first became 1. The old time moves to previousTick, which the setup check needs
      // when data and clock change at the same tick.
      for (CheckItem::Data& d : item.data) {
        if (d.variable != changed) continue;
        const int level = FinalOf(r, changed, false);
        if (level == kLevelX || level == d.lastLevel) continue;
        d.lastLevel = level;
        d.previousTick = d.tick;
        d.tick = now;
      }
      // The clock's time likewise moves only on a change between known levels, so at the active
      // level it is the time of the active edge.
      if (changed == item.clock) {
        const int level = FinalOf(r, changed, false);
        if (level != kLevelX && level != item.clockLastLevel) {
          item.clockLastLevel = level;
          item.clockTick = now;
        }
      }
      break;
    }
    case kRuleWidth: {
      if (changed != item.clock || changed < 0) break;
      // Here the item's clock variable is simply the watched node. The negative test protects the
      // history index below.
      const int level = FinalOf(r, changed, false);
      // The final level decides which pulse has ended, while the unconverted level decides whether
      // a new starting time is stored.
      const int exact = LevelOf(r.history[size_t(changed)].pendingState);
      if (level == kLevel1) {
        // A rise ends a low pulse: a fall at 200 and a rise at 230 measure 30 ticks, reported
        // against a minimum of 50. No stored fall, or one at this same tick, leaves nothing to
        // measure.
        if (item.lastFall && item.lastFall != now && t[kMinLo] && now - item.lastFall < t[kMinLo])
          report.Violation("Width low violation at t=%g\n", "Minimum low width is %g\n", t[kMinLo], changed, "width",
                           now - item.lastFall);
        if (exact == kLevel1) item.lastRise = now;
      } else if (level == kLevel0) {
        if (item.lastRise && item.lastRise != now && t[kMinHi] && now - item.lastRise < t[kMinHi])
          report.Violation("Width high violation at t=%g\n", "Minimum high width is %g\n", t[kMinHi], changed,
                           "width", now - item.lastRise);
        if (exact == kLevel0) item.lastFall = now;
      }
      break;
    }
    case kRuleFreq: {
      if (changed != item.clock || changed < 0) break;
      const int level = FinalOf(r, changed, false), before = FinalOf(r, changed, true);
      // Leaving X for a known level counts as an edge too.
      const bool rising = level == kLevel1 && before != kLevel1, falling = level == kLevel0 && before != kLevel0;
      if (!rising && !falling) break;
      // Periods run between edges of the same direction, so each direction keeps its own time; the
      // reference lets the assignment at the end update the right one.
      uint32_t& last = rising ? item.lastRise : item.lastFall;
      if (last != 0 && last < now) {
        const uint32_t period = now - last;
        if (t[kMinPeriod] && period < t[kMinPeriod]) {
          // Only the first bad period after a good one is reported. With a minimum of 100 and
          // edges at 100, 200, 260 and 320, the period of 100 passes, the first 60 is reported and
          // the second is silent. The flag is shared by both directions and both limits, and is
          // cleared even when the report itself is suppressed.
          if (item.periodPassed)
            report.Violation("Maximum frequency violation at t=%g\n", "Minimum period is %g\n", t[kMinPeriod],
                             changed, "period", period);
          item.periodPassed = false;
        } else if (period > t[kMaxPeriod]) {
          if (item.periodPassed)
            report.Violation("Minimum frequency violation at t=%g\n", "Maximum period is %g\n", t[kMaxPeriod],
                             changed, "period", period);
          item.periodPassed = false;
        } else {
          item.periodPassed = true;
        }
      }
      last = now;
      break;
    }
    case kRuleGeneral:
      // No time is measured and the changed variable plays no part: each call whose condition
      // holds gives one warning, and an item without a condition warns on every call while output
      // is enabled.
      if (!DigitalWarningsEnabled() || !report.When()) break;
      LogDigitalWarningHeader();
      WriteWarningLine("General violation at t=%g\n", nullptr, AtTime(now));
      LogDeviceName(r.prim);
      report.Count();
      break;
    default:
      break;
  }
}

}  // namespace kv
