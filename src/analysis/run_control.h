// Run control: the run-wide flags of an analysis run, the run error reporter
// that shows the first error of a run and points at the field that caused
// it, the key poll that lets Esc stop a run, and the animation and
// breakpoint pause. What the run needs of the windows (the key queue, the
// status bar, the Analysis Limits dialog, the pause's message pump) comes
// through an injected monitor, so batch runs and tests need no keyboard.
#pragma once

#include <cstdint>
#include <string>

#include "core/run_state.h"

namespace kv {

// What a run error points at in the Analysis Limits dialog.
enum RunErrorField : int { kFieldLimits = 1, kFieldCurveRow = 2, kFieldNone = 3 };

// Key codes the poll deals with.
constexpr int kKeyEsc = 27;

// "Wait": the status bar's prompt while a run goes on (and during a timed
// pause of an animated run).
constexpr int kMsgWait = 17888;

// Clears the per-run flags when a run is prepared (runErrorReported,
// stopRequested, lastKey, and the engine's stop flag that Esc set in the
// run before).
void ClearRunFlags();

// What run control asks of the windows. The default monitor has no windows:
// no key is ever pressed, no dialog exists, a pause returns at once.
class RunMonitor {
 public:
  virtual ~RunMonitor() = default;
  // The first key pressed since the last poll (the message queue is pumped
  // first), 0 when none.
  virtual int PeekKey();
  // A run error is about to be shown: the plot's background is erased and
  // the Analysis Limits dialog opened; returns the window that owns the
  // message (null: the main window).
  virtual void* PrepareRunErrorOwner() { return nullptr; }
  // After the message: focus the field or curve cell the error names.
  virtual void FocusRunError(int kind, int index, int column) { (void)kind, (void)index, (void)column; }
  // The P key during a run: toggles the live redraw of the plot; false when
  // the plot cannot take it now.
  virtual bool ToggleLiveRedraw() { return false; }
  // A breakpoint condition holds at this point.
  virtual bool BreakpointHit() { return false; }
  // The pause shows the current point (schematic values, text, Watch).
  virtual void ShowPausedPoint() {}
  // Takes one pending message of the pause loop; returns the key of a
  // key-down message (27 Esc), else 0. Commands handled meanwhile may clear
  // pauseWaiting (Ctrl+Space, Pause).
  virtual int PumpPauseMessage() { GetRunControl().pauseWaiting = false; return 0; }
  virtual uint64_t TickMs();
  // Asked to close the plot window once a pause ends while a close waits.
  virtual void ClosePlotWindow() {}
  // A note the user reads after the run (the self-closing note 3890), such
  // as the count of digital warnings written to the numeric output.
  virtual void ShowNote(const std::string& text) { (void)text; }
};
// Installs the monitor (null restores the default); returns the previous one.
RunMonitor* SetRunMonitor(RunMonitor* monitor);
RunMonitor& GetRunMonitor();

// The run error reporter: shows the error once per run (later errors of the
// same run only keep runErrorReported set). Returns the message id.
int ShowRunError(int kind, int index, int column, const char* text, int id, const char* a1,
                 const char* a2, const char* a3);
// A probe's redraw from its saved run shows no error while it runs; its
// first one is kept, and shown here once the redraw has failed. False when
// none was kept.
bool ShowHeldRunError();
int ReportRunError(int kind, int index, int column, const char* text, int id);
int ReportRunErrorEx(int kind, int index, int column, const char* text, int id, const char* a1,
                     const char* a2);
void ReportRunOutOfMemory();

// Reports a failure of the engine that ends a run, through the engine's
// message routine: 14190 and 14192 with the time or sweep value, 14191,
// 13542, and 15051 naming the node whose equation had no pivot. Returns
// 15055 for those codes (reported), the code itself for any other.
int ReportEngineFailure(int code, double value = 0.0);

// Whether a run of `points` solutions may start: ten million or more are
// started only when the user says so (message 13546, unless the preference
// turns the question off); a batch answers No.
bool ConfirmLongRun(double points);
// The number of points from which a run asks first.
constexpr double kLongRunPoints = 1e7;

// Every sixth call looks at the key queue; Esc stops the run (sets
// stopRequested, keeps 27 in lastKey). Returns the pending key.
int PollRunKeys(int interval = 6);
// Esc was pressed or a stop was requested.
bool IsAnalysisAborted();

// "Running Transient Analysis." and its siblings in the status bar; the
// end of the run takes the text away again (a text shown since stays).
void ShowRunningAnalysisStatus(int analysis);
void ClearRunningAnalysisStatus();

// The progress meter of the main window at an accepted point of a run:
// run `run` (from 1) of the `runs` planned, `done` of its sweep's `range`
// (the sweep's end less its start, so a falling DC sweep counts up too).
// Shown only with the "Analysis Progress Bar" preference on, and not for
// the quiet runs of Dynamic DC and of the optimiser, nor while a plot runs
// again only to redisplay.
void ShowRunProgress(int run, int runs, double done, double range);

// The pause between data points: waits while animation or a breakpoint asks
// for it (forced by the Pause command).
void AnimatePause(bool forced);

}  // namespace kv
