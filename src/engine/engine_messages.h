// Messages the engine and the device models show: one table of ids and
// texts, and one routine through which every report goes.
#pragma once

#include <functional>
#include <string>

namespace kv {

enum EngineMessageId : int {
  kMsgNoConvergence = 14190,   // "%EFailed to converge in specified number of iterations at time=%g."
  kMsgMemory = 15002,
  kMsgSingular = 15051,        // "%EMatrix is singular."
  kMsgAlreadyReported = 15055,
  kMsgStopped = 15056,
  kMsgMathFault = 15071,       // "%EFloating point fault during the simulation."
  kMsgCellMismatch = 15072,    // a family's load broke its reserved matrix cells
  kMsgCornersNotLanded = 15073,  // "%WWarning: %d source corners lie closer together than the run resolves ..."
  kMsgPwlOrder = 10631,        // "Time must be in ascending order."
  kMsgOpampC2 = 15015,         // "The OPAMP '%s', has a negative value for C2."
  kMsgOpampBias = 15016,       // "In the OPAMP '%s', Ibias must be > Ioff/2."
  kMsgOpampSrpLow = 15017,     // "In the OPAMP '%s', SRP must be > 4*PI*gbw*VT."
  kMsgOpampZout = 15018,       // "In the OPAMP '%s', ZoDC must be greater than ZoAC."
  kMsgOpampNpnSlew = 15019,    // "In the OPAMP '%s', which has NPN inputs, SRP >= SRN."
  kMsgOpampPnpSlew = 15020,    // "In the OPAMP '%s', which has PNP inputs, SRN >= SRP."
  kMsgOpampSrnLow = 15027,     // "In the OPAMP '%s', SRN must be > 4*PI*gbw*VT."
  kMsgOpampVcc = 15028,        // "In the OPAMP '%s', Vcc must be >= VPS."
  kMsgOpampVee = 15029,        // "In the OPAMP '%s', Vee must be <= VNS."
  kMsgOpampPower = 15050,      // "In the OPAMP '%s', PD must be larger than %s."
  kMsgKValue = 10836,          // "K value must be >= -1.0 and <= 1.0."
  kMsgPulseOrder = 11851,      // "Error in Pulse source. The requirement that P5>=P4>=P3>=P2>=P1 is violated."
  kMsgStepTooSmall = 13542,    // "Internal time step too small in transient analysis."
  kMsgNotPositive = 14070,     // "%s=%g Value must be greater than zero."
};

// The text of a message id as stored (severity marker included), "" if none.
const char* EngineMessageText(int id);
// The same text without its severity marker: the printf format of a report.
const char* EngineMessageFormat(int id);

// A message as the engine reports it: id, the finished text and the part it
// names (empty when none).
struct EngineMessage {
  int id = 0;
  std::string text;
  std::string partName;
};
using EngineMessageHook = std::function<void(const EngineMessage&)>;
// Installs where reports go (tests collect them); null restores the default,
// the program's message routine (ReportMessage).
void SetEngineMessageHook(EngineMessageHook hook);
void ReportEngineMessage(int id, const std::string& text, const std::string& partName = {});
// Reports a message whose table text has no values.
void ReportTableMessage(int id, const std::string& partName = {});
// Reports the error a failed evaluation returned: a message id, or the
// pending error its code stands for (the expression's own text).
void ReportErrorCode(int code, const std::string& partName);

}  // namespace kv
