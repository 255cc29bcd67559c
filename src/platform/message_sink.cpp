/*
 * Routes program messages to whichever outlet is installed, through one process-wide set of hooks.
 * ShowMessage prefers the dialog hook and otherwise falls to the sink, where a collector takes the
 * message or it is printed to standard error. The sink answers for an absent user with the style's
 * default button. The batch log is a separate path that callers must use themselves, as
 * ShowMessage does not consult it.
 */
#include "platform/message_sink.h"

#include <cstdio>

namespace kv::platform {

namespace {

struct SinkState {
  MessageDialogFn dialog = nullptr;
  BatchLogFn batchLog = nullptr;
  BatchTextFn batchText = nullptr;
  MessageCollectorFn collector = nullptr;
  void* collectorContext = nullptr;
  BeepFn beep = nullptr;
  OutOfMemoryFn outOfMemory = nullptr;
};

SinkState& State() {
  static SinkState state;
  return state;
}

}  // namespace

// The low four bits of the style choose the button set, written in order. The caller's array needs
// room for five; an unknown set writes nothing and returns 0.
int MessageStyleButtons(int style, int* out) {
  switch (style & 0xf) {
    case 0: out[0] = kButtonOk; return 1;
    case 1: out[0] = kButtonOk; out[1] = kButtonCancel; return 2;
    case 2: out[0] = kButtonAbort; out[1] = kButtonRetry; out[2] = kButtonIgnore; return 3;
    case 3: out[0] = kButtonYes; out[1] = kButtonNo; out[2] = kButtonCancel; return 3;
    case 4: out[0] = kButtonYes; out[1] = kButtonNo; return 2;
    case 5: out[0] = kButtonRetry; out[1] = kButtonCancel; return 2;
    case 6:
      out[0] = kButtonYes; out[1] = kButtonYesToAll; out[2] = kButtonNo;
      out[3] = kButtonNoToAll; out[4] = kButtonCancel;
      return 5;
    default: return 0;
  }
}

int UnattendedAnswer(int style) {
  int buttons[5];
  const int count = MessageStyleButtons(style, buttons);
  if (count == 0) return kButtonOk;
  // Bits 8 to 11 hold the default button's index. Style 0x104 is Yes/No with index 1, so the
  // answer is No; 0x304 asks for index 3 of two buttons and falls back to Yes.
  const int index = (style >> 8) & 0xf;
  return buttons[index < count ? index : 0];
}

void SetMessageDialogHook(MessageDialogFn fn) { State().dialog = fn; }
MessageDialogFn GetMessageDialogHook() { return State().dialog; }

void SetBatchLogHook(BatchLogFn fn, BatchTextFn text) {
  State().batchLog = fn;
  State().batchText = text;
}
bool IsBatchLogOpen() { return State().batchLog != nullptr; }
// Returns 0 when no log is open, otherwise the hook's own answer.
int WriteBatchLogMessage(void* owner, const char* caption, const MessageOutput& message) {
  return State().batchLog ? State().batchLog(owner, caption, message) : 0;
}
void WriteBatchLogText(const char* text) {
  if (State().batchText) State().batchText(text);
}

void SetMessageCollector(MessageCollectorFn fn, void* context) {
  State().collector = fn;
  State().collectorContext = context;
}

void SetOutOfMemoryHook(OutOfMemoryFn fn) { State().outOfMemory = fn; }
void ReportOutOfMemory() {
  if (State().outOfMemory) State().outOfMemory();
}

void SetBeepHook(BeepFn fn) { State().beep = fn; }
void PlayMessageBeep(int sound) {
  if (State().beep) State().beep(sound);
}

int WriteToMessageSink(const MessageOutput& message) {
  const int first = UnattendedAnswer(message.style);
  if (State().collector) {
    int chosen = State().collector(message, State().collectorContext);
    // A collector that returns 0 makes no choice, so the default button stands.
    return chosen != 0 ? chosen : first;
  }
  // No window system and no log: standard error, one message per block.
  std::fprintf(stderr, "%s: %s\n", message.caption ? message.caption : "",
               message.text ? message.text : "");
  // Details are printed one per line, up to kMaxMessageDetails even if detailCount is larger; null
  // labels and values print as empty.
  if (message.separateDetails)
    for (int i = 0; i < message.detailCount && i < kMaxMessageDetails; ++i)
      std::fprintf(stderr, "  %s\t%s\n", message.detailLabels[i] ? message.detailLabels[i] : "",
                   message.detailValues[i] ? message.detailValues[i] : "");
  return first;
}

int ShowMessage(const MessageOutput& message) {
  if (State().dialog) return State().dialog(message);
  return WriteToMessageSink(message);
}

}  // namespace kv::platform
