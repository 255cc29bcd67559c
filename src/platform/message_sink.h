// Where a finished message goes when no window system is involved, and the
// narrow hooks through which the message routine reaches the outside world:
// the message dialog (installed by the window system), the batch log
// (installed by batch mode while its log is open), the system beep, and a
// collector that tests install to see every message.
//
// With no dialog installed, a message that would show a dialog is written to
// the sink instead: to the test collector when one is installed, else to
// standard error; it is answered with its first button.
#pragma once

namespace kv::platform {

constexpr int kMaxMessageDetails = 10;

// One assembled message, ready to show. Texts are owned by the caller and
// live only for the call.
struct MessageOutput {
  const char* caption = "";
  const char* text = "";      // final text (detail lines appended unless separate)
  int style = 0;              // message-box style: buttons bits 0-3, icon bits 4-7
  int beep = 0;               // 0 none, 16 the error sound
  int messageId = 0;          // string-table id, for help lookups (0 none)
  void* owner = nullptr;      // owner window (opaque here)
  int offsetX = 0;            // dialog offset from the screen centre, percent
  int offsetY = 0;
  int* setting = nullptr;     // "Don't warn me anymore." setting, or null
  bool separateDetails = false;
  int detailCount = 0;        // 0..kMaxMessageDetails, shown in their own box
  const char* detailLabels[kMaxMessageDetails] = {};
  const char* detailValues[kMaxMessageDetails] = {};
};

// Message-box button ids, as the message routine returns them.
enum MessageButton {
  kButtonOk = 1, kButtonCancel = 2, kButtonAbort = 3, kButtonRetry = 4,
  kButtonIgnore = 5, kButtonYes = 6, kButtonNo = 7,
  kButtonYesToAll = 32, kButtonNoToAll = 33,
};

// The buttons a style shows (style & 0xf), in dialog order; returns how many
// (0 for styles with no standard button). `out` holds at least 5 entries.
int MessageStyleButtons(int style, int* out);
// The answer of a message nobody can see (a batch run, no display, a dialog
// that could not be shown): the style's default button ((style >> 8) & 0xf
// counts from the first), never a button the user did not choose as default.
int UnattendedAnswer(int style);

// Shows the dialog and returns the id of the button that closed it.
using MessageDialogFn = int (*)(const MessageOutput& message);
void SetMessageDialogHook(MessageDialogFn fn);
MessageDialogFn GetMessageDialogHook();

// Batch log: installed while the batch log is open. Every message goes there
// instead of a dialog (the hook returns the answer it took, the style's
// default button), and reports of a run (convergence failures, difference
// curves) write their lines there. Null hooks mean the log is closed.
using BatchLogFn = int (*)(void* owner, const char* caption, const MessageOutput& message);
using BatchTextFn = void (*)(const char* text);
void SetBatchLogHook(BatchLogFn fn, BatchTextFn text);
bool IsBatchLogOpen();
int WriteBatchLogMessage(void* owner, const char* caption, const MessageOutput& message);
void WriteBatchLogText(const char* text);

// Test collector: sees every message the sink would write and chooses the
// answer (return 0 to take the first button of the style).
using MessageCollectorFn = int (*)(const MessageOutput& message, void* context);
void SetMessageCollector(MessageCollectorFn fn, void* context);

// The system sound for a message (MessageBeep); default does nothing.
using BeepFn = void (*)(int sound);
void SetBeepHook(BeepFn fn);
void PlayMessageBeep(int sound);

// What the program does when a window's handler asked for more memory than
// there is: the program installs its "Insufficient memory." message; the
// window system calls it, where the handler's work ended, and goes on.
using OutOfMemoryFn = void (*)();
void SetOutOfMemoryHook(OutOfMemoryFn fn);
void ReportOutOfMemory();

// Delivers a message that would open a dialog: the dialog hook when one is
// installed, else the sink (collector or standard error). Returns the button.
int ShowMessage(const MessageOutput& message);

// Writes a message to the sink (collector or standard error) and returns the
// button chosen (the style's first button unless the collector picks one).
int WriteToMessageSink(const MessageOutput& message);

}  // namespace kv::platform
