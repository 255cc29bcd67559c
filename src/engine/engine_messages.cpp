#include "engine/engine_messages.h"

#include <cstdio>

#include "core/messages.h"

namespace kv {

namespace {
struct MessageText {
  int id;
  const char* text;
};
constexpr MessageText kTexts[] = {
    {14190, "%EFailed to converge in specified number of iterations at time=%g."},
    {15002, "%EInsufficient memory."},
    {15051, "%EMatrix is singular."},
    {10631, "%ETime must be in ascending order."},
    {10836, "%EK value must be >= -1.0 and <= 1.0."},
    {11851, "%EError in Pulse source. The requirement that P5>=P4>=P3>=P2>=P1 is violated."},
    {13542, "%EInternal time step too small in transient analysis."},
};

EngineMessageHook& Hook() {
  static EngineMessageHook hook;
  return hook;
}
}  // namespace

const char* EngineMessageText(int id) {
  for (const auto& t : kTexts)
    if (t.id == id) return t.text;
  return "";
}

void SetEngineMessageHook(EngineMessageHook hook) { Hook() = std::move(hook); }

void ReportEngineMessage(int id, const std::string& text, const std::string& partName) {
  EngineMessage m{id, text, partName};
  if (Hook()) {
    Hook()(m);
    return;
  }
  // The program's message routine: an error with the part as a detail line.
  if (partName.empty())
    ReportMessage("sF", 'E', "%s", text.c_str());
  else
    ReportMessage("sMF", 'E', "Part:", partName.c_str(), "%s", text.c_str());
}

}  // namespace kv
