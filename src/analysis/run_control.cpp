/*
 * Holds the control side of an analysis run: errors, keys, progress and pauses. ClearRunFlags must
 * come first, because an error latched by runErrorReported or a key kept in lastKey would
 * otherwise carry over into the next run. During the run PollRunKeys records Esc,
 * IsAnalysisAborted reads it, and ShowRunError lets the first error through or holds it for
 * ShowHeldRunError. Window work goes through the installed RunMonitor, while messages and status
 * texts go straight to the core routines.
 */
#include "analysis/run_control.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "analysis/stepping.h"
#include "core/char_classes.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "core/preferences.h"
#include "core/status_text.h"
#include "core/c_locale.h"
#include "core/value_lists.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/sim_options.h"
#include "engine/sparse_matrix.h"

namespace kv {

namespace {

constexpr int kMsgRunningTransient = 13986;  // + analysis index
constexpr int kMsgHitCtrlSpace = 17898;

RunMonitor& DefaultMonitor() {
  static RunMonitor monitor;
  return monitor;
}
// Not owned: whoever installs a monitor must put the previous one back before destroying it.
RunMonitor* gMonitor = nullptr;

// The first error of a probe's redraw from its saved run, kept for the
// probe to show once the redraw has failed (the run itself shows nothing).
struct HeldRunError {
  bool held = false;
  int id = 0;
  bool hasText = false;
  std::string text, a1, a2, a3;
  bool hasText1 = false, hasText2 = false;
  std::string text1, text2;
  int code = 0, code2 = 0;
};
HeldRunError& Held() {
  static HeldRunError held;
  return held;
}

}  // namespace

void ClearRunFlags() {
  RunControlState& s = GetRunControl();
  s.runErrorReported = false;
  // Otherwise an error held by an earlier redraw could be shown for this run.
  Held() = HeldRunError{};
  s.stopRequested = false;
  gRunValues.stopRequested = false;
  s.lastKey = 0;
  s.keyPollCounter = 0;
}

int RunMonitor::PeekKey() { return PeekKeyPress(); }

uint64_t RunMonitor::TickMs() {
  using namespace std::chrono;
  // A steady clock, so setting the system time cannot stretch or cut a pause. Only differences
  // between two readings mean anything.
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

RunMonitor* SetRunMonitor(RunMonitor* monitor) {
  RunMonitor* old = gMonitor;
  gMonitor = monitor;
  return old;
}

RunMonitor& GetRunMonitor() { return gMonitor ? *gMonitor : DefaultMonitor(); }

int ShowRunError(int kind, int index, int column, const char* text, int id, const char* a1,
                 const char* a2, const char* a3) {
  RunControlState& s = GetRunControl();
  // The held copy builds strings from these arguments, and a std::string must not be built from
  // null.
  a1 = a1 ? a1 : "";
  a2 = a2 ? a2 : "";
  a3 = a3 ? a3 : "";
  // Dynamic DC reports on every call, even after a first error, and neither opens nor focuses the
  // dialog.
  if (s.dynamicDc) {
    ReportMessage("DtE", static_cast<void*>(nullptr), text, id, a1, a2, a3);
    s.runErrorReported = true;
    return id;
  }
  if (!s.runErrorReported && !s.modelPlot && (s.probeState == 0 || s.probeState == 1)) {
    // The dialog that opens for the error must not take the error's own
    // pending texts with it.
    PendingErrorState saved = PendingError();
    PendingError() = PendingErrorState{};
    void* owner = GetRunMonitor().PrepareRunErrorOwner();
    ClearErrorText();
    PendingError() = saved;
    ReportMessage("DtE", owner, text, id, a1, a2, a3);
    // Comes after the message, so the focus lands on the field once the user has read it.
    GetRunMonitor().FocusRunError(kind, index, column);
  } else if (!s.runErrorReported && !s.modelPlot) {
    HeldRunError& h = Held();
    const PendingErrorState& p = PendingError();
    h = HeldRunError{true, id, text != nullptr, text ? text : "", a1, a2, a3, p.text1 != nullptr, p.text2 != nullptr,
                     p.text1 ? p.text1 : "", p.text2 ? p.text2 : "", p.code, p.code2};
  }
  // Set in every case, so a model plot records its error here although nothing is shown.
  s.runErrorReported = true;
  return id;
}

bool ShowHeldRunError() {
  HeldRunError h = Held();
  // Emptied before the message goes out, so a held error is shown once and a second call returns
  // false.
  Held() = HeldRunError{};
  if (!h.held) return false;
  ClearErrorText();
  // Puts back the pending texts and codes as they were when the error occurred, since the redraw
  // may have changed them by now.
  if (h.hasText1) SetErrorText(h.text1.c_str());
  if (h.hasText2) SetErrorText2(h.text2.c_str());
  PendingError().code = h.code;
  PendingError().code2 = h.code2;
  ReportMessage("DtE", static_cast<void*>(nullptr), h.hasText ? h.text.c_str() : nullptr, h.id, h.a1.c_str(),
                h.a2.c_str(), h.a3.c_str());
  return true;
}

int ReportRunError(int kind, int index, int column, const char* text, int id) {
  return ShowRunError(kind, index, column, text, id, "", "", "");
}

int ReportRunErrorEx(int kind, int index, int column, const char* text, int id, const char* a1,
                     const char* a2) {
  return ShowRunError(kind, index, column, text, id, a1, a2, "");
}

int ReportEngineFailure(int code, double value) {
  // 15055 tells the caller that the message is already out; any other code comes back unchanged
  // and unreported.
  switch (code) {
    case 14190:
    case 14192: {
      char text[200];
      FormatC(text, sizeof text, MessageTextWithoutSeverity(LoadStringText(code)), value);
      ReportEngineMessage(code, text);
      return 15055;
    }
    case 14191:
    case 13542:
      ReportEngineMessage(code, MessageTextWithoutSeverity(LoadStringText(code)));
      return 15055;
    case 15051: {
      std::string where;
      if (const SparseMatrix* m = gEngine.CircuitMatrix) {
        const int row = m->SingularRow();
        // Row 0 or a row without a name leaves `where` empty, and the failure is reported all the
        // same.
        if (row > 0 && row < int(gCircuit.nodeNames.size())) where = gCircuit.nodeNames[size_t(row)];
      }
      ReportEngineMessage(code, MessageTextWithoutSeverity(LoadStringText(code)), where);
      return 15055;
    }
    default:
      return code;
  }
}

bool ConfirmLongRun(double points) {
  constexpr int kMsgTooManySteps = 13546;
  // Exactly ten million points already asks.
  if (!(points >= kLongRunPoints) || !GetPreferences().excessiveTimePointsWarning) return true;
  // No is the default: a run nobody confirms (a batch) does not start an
  // unbounded computation.
  return ReportMessage("SE", 0x124, kMsgTooManySteps) == 6;
}

void ReportRunOutOfMemory() { ReportRunError(kFieldNone, 0, -1, nullptr, 15002); }

int PollRunKeys(int interval) {
  RunControlState& s = GetRunControl();
  // With an interval of 6 the counter goes 1 to 5 and returns early, and the sixth call wraps to 0
  // and polls. An interval of 1 or less polls on each call.
  s.keyPollCounter = interval > 0 ? (s.keyPollCounter + 1) % interval : 0;
  if (s.keyPollCounter != 0) return s.lastKey;
  // A key once kept is returned without a new poll until lastKey is cleared, so Esc cannot be lost
  // between two checks.
  if (s.dynamicDc || s.lastKey) return s.lastKey;
  if (s.probeState == 3) {
    s.lastKey = 0;
    return 0;
  }
  int key = GetRunMonitor().PeekKey();
  if (!key) return 0;
  // The unsigned char keeps codes above 127 from turning negative where char is signed.
  key = static_cast<unsigned char>(UpperChar(char(key)));
  if (key == kKeyEsc) {
    s.stopRequested = true;
    s.lastKey = kKeyEsc;
    return kKeyEsc;
  }
  // P toggles the plot's live redraw; where the plot cannot take it now it
  // is ignored. Kept pending it would stop every later poll, Esc's too.
  if (key == 'P') GetRunMonitor().ToggleLiveRedraw();
  s.lastKey = 0;
  return 0;
}

bool IsAnalysisAborted() {
  const RunControlState& s = GetRunControl();
  // Both are needed: Esc during AnimatePause sets lastKey alone.
  return s.lastKey == kKeyEsc || s.stopRequested;
}

void ShowRunningAnalysisStatus(int analysis) {
  // The index is added to the message number, so 1 gives 13987; anything outside 0 to 2 would load
  // an unrelated text.
  if (analysis < 0 || analysis > 2) return;
  ShowStatusModeText();
  const char* text = MessageTextWithoutSeverity(LoadStringText(kMsgRunningTransient + analysis));
  ShowStatusText(text ? text : "");
}

void ClearRunningAnalysisStatus() {
  const std::string shown = StatusText();
  for (int analysis = 0; analysis < 3; ++analysis)
    if (shown == MessageTextWithoutSeverity(LoadStringText(kMsgRunningTransient + analysis))) ShowStatusText("");
}

void ShowRunProgress(int run, int runs, double done, double range) {
  const RunControlState& s = GetRunControl();
  if (!GetPreferences().analysisProgressBar || s.dynamicDc || GetStepping().optimising) return;
  if (s.probeState != 0 && s.probeState != 1) return;
  if (runs <= 0 || !(range != 0.0)) return;
  // Halfway through run 2 of 4 with a range of 10 this is 100 * 15 / 40 = 37.5, shown as 37. A
  // falling sweep has both `done` and `range` negative, and the signs cancel.
  const double percent = 100.0 * (double(run - 1) * range + done) / (double(runs) * range);
  // The last point of a series shows 100 %, whatever the rounding of its sum.
  ShowStatusProgress(int(std::clamp(percent + 1e-9, 0.0, 100.0)));
}

void AnimatePause(bool forced) {
  RunControlState& s = GetRunControl();
  RunMonitor& m = GetRunMonitor();
  if (s.batchMode || s.probeState != 0) return;
  // In the don't-wait mode only the Pause command or a breakpoint stops the run; the other modes
  // pause at each call.
  if (s.animateMode == kAnimateDontWait && !forced && !m.BreakpointHit()) return;
  const int prompt = s.animateMode == kAnimateWaitDelay && !forced ? kMsgWait : kMsgHitCtrlSpace;
  const char* text = MessageTextWithoutSeverity(LoadStringText(prompt));
  ShowStatusText(text ? text : "");
  m.ShowPausedPoint();
  // Must be set before the loop, as the monitor's message handling ends the pause by clearing it.
  s.pauseWaiting = true;
  while (!s.closeRequested) {
    if (m.PumpPauseMessage() == kKeyEsc) {
      s.lastKey = kKeyEsc;
      s.pauseWaiting = false;
    }
    if (!s.pauseWaiting) break;
    // The delay counts from the end of the previous pause, so computing time is part of it: with
    // 500 ms set and 300 ms spent on the point, about 200 ms remain. At least one message is taken
    // even when the time is already up.
    if (s.animateMode == kAnimateWaitDelay &&
        m.TickMs() >= s.lastPauseEndMs + uint64_t(s.animateDelayMs > 0 ? s.animateDelayMs : 0))
      break;
  }
  s.pauseWaiting = false;
  s.lastPauseEndMs = m.TickMs();
  // The run goes on: the mode pane says so again.
  ShowStatusModeText();
  // Left until the loop is over and the pause state is reset, so the window does not close in the
  // middle of the wait.
  if (s.closeRequested) m.ClosePlotWindow();
}

}  // namespace kv
