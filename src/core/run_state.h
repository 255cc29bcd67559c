// The run-wide state of an analysis run (one run exists at a time): what the
// run drivers set and the windows read (a run in progress, its first error
// reported, a stop asked for by Esc or the main window, a pause waiting, a
// close waiting for the pause to end, the key the poll took). One object for
// the drivers and the windows alike, so a stop asked for by either reaches
// the run.
#pragma once

#include <cstdint>

namespace kv {

// The batch mode word: interactive, or a batch run with Run Options
// Retrieve ("/R"), Save ("/S") or neither.
enum BatchMode : int { kBatchOff = 0, kBatchRetrieve = 1, kBatchSave = 2, kBatchPlain = 8 };

enum AnimateMode : int { kAnimateDontWait = 0, kAnimateWaitKey = 1, kAnimateWaitDelay = 2 };

struct RunControlState {
  bool runActive = false;
  bool runErrorReported = false;
  bool stopRequested = false;
  bool pauseWaiting = false;
  bool pauseForUser = false;  // the pause waits for the user ("Hit Ctrl+SPACE to continue.")
  bool closeRequested = false;
  int lastKey = 0;
  int keyPollCounter = 0;
  // Per plot view, copied in by the view when its run starts.
  int animateMode = kAnimateDontWait;
  int animateDelayMs = 0;
  uint64_t lastPauseEndMs = 0;
  bool liveRedraw = false;
  int probeState = 0;        // 0 an ordinary run, 3 a redisplay re-run
  bool modelPlot = false;    // the run belongs to a model characteristic plot
  bool dynamicDc = false;    // the main frame's Dynamic DC mode
  BatchMode batchMode = kBatchOff;  // a batch run: nothing may wait for a user
};
RunControlState& GetRunControl();

}  // namespace kv
