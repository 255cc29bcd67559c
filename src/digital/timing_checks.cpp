// Flip-flop timing checks and the digital warnings of a run: written to the
// run's numeric output, counted, and capped by DIGERRLIMIT and NOOUTMSG.
#include <cstdio>

#include "core/message_texts.h"
#include "core/numbers.h"
#include "digital/digital_netlist.h"
#include "engine/sim_options.h"

namespace kv {

namespace {

// The parameters checked, by their word offset in the timing model.
enum EdgeCheck : int { kTwpcl = 6, kTwclkl = 15, kTwclkh = 18, kTsudclk = 21, kTsupcclkh = 24, kThdclk = 27 };
enum GatedCheck : int { kTwgh = 21, kTsudg = 24, kTsupcgh = 27, kThdg = 30 };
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

double Seconds(uint32_t ticks) { return double(ticks) * gDigital.tickLength; }
double AtTime(uint32_t tick) { return gDigital.tickOrigin + Seconds(tick); }

// The required value of a check: 0 when nothing is checked.
uint32_t Required(int prim, int check, const uint32_t* timing) {
  int select = gDigital.primDelaySelect[size_t(prim)];
  if (select == kDelayWorst) select = kDelayMax;
  return timing[check + select - 1];
}

bool Failed(int prim, int check, uint32_t now, uint32_t earlier, const uint32_t* timing, uint32_t* required,
            uint32_t* measured) {
  const DigitalNetlist& D = gDigital;
  if (D.firstTimePoint || !D.recording) return false;
  *required = Required(prim, check, timing);
  if (*required == 0) return false;
  *measured = now - earlier;
  return *measured < *required;
}

}  // namespace

bool DigitalWarningsEnabled() {
  return gSimOptions.NOOUTMSG == 0 &&
         (gSimOptions.DIGERRLIMIT == 0 || gDigital.warningCount < gSimOptions.DIGERRLIMIT);
}

void WriteDigitalWarningText(const std::string& text) {
  if (gRunValues.numericOutput) gRunValues.numericOutput(text);
}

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

void LogDeviceName(int prim) {
  const DigitalNetlist& D = gDigital;
  const int part = prim > 0 && prim <= D.primCount ? D.primPart[size_t(prim)] : -1;
  const std::string name = part >= 0 ? D.circuit.parts[size_t(part)].name : std::string();
  WriteDigitalWarningText("Device " + name + "\n");
}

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

int CheckGatedFlipFlopTiming(int prim, int check, uint32_t now, uint32_t earlier, const uint32_t* timing, int pin) {
  uint32_t required = 0, measured = 0;
  if (!Failed(prim, check, now, earlier, timing, &required, &measured)) return 0;
  if (!DigitalWarningsEnabled()) return 1;
  ++gDigital.warningCount;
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

std::string DigitalWarningCountText() {
  const int count = gDigital.warningCount;
  if (count == 0 || gSimOptions.NOOUTMSG) return std::string();
  char text[160];
  std::snprintf(text, sizeof text, LoadStringText(13260), count, count == 1 ? "" : "s");
  return text;
}

}  // namespace kv
