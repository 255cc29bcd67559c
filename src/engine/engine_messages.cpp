#include "engine/engine_messages.h"

#include <cstdio>

#include "core/message_texts.h"
#include "core/messages.h"
#include "core/pending_error.h"

namespace kv {

namespace {

EngineMessageHook& Hook() {
  static EngineMessageHook hook;
  return hook;
}
}  // namespace

// The texts live in the program's one message table.
const char* EngineMessageText(int id) { return LoadStringText(id); }
const char* EngineMessageFormat(int id) { return MessageTextWithoutSeverity(LoadStringText(id)); }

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

void ReportTableMessage(int id, const std::string& partName) {
  ReportEngineMessage(id, EngineMessageFormat(id), partName);
}

void ReportErrorCode(int code, const std::string& partName) {
  char text[kMaxMessageText];
  int id = code;
  GetErrorText(text, sizeof text, &id);
  ReportEngineMessage(id, MessageTextWithoutSeverity(text), partName);
}

}  // namespace kv
