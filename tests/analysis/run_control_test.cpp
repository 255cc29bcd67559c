// Run control through an injected monitor: the key poll, the run error
// reporter and the animation pause, with keys and ticks the test supplies.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "analysis/run_control.h"
#include "analysis/stepping.h"
#include "core/preferences.h"
#include "platform/message_sink.h"
#include "../common/status_capture.h"

namespace kv {
namespace {

class ScriptedMonitor : public RunMonitor {
 public:
  std::deque<int> keys;        // PeekKey answers, 0 when empty
  std::deque<int> pauseKeys;   // PumpPauseMessage answers
  int peeks = 0;
  uint64_t now = 1000;
  uint64_t tickPerPump = 100;
  std::vector<std::tuple<int, int, int>> focused;

  int PeekKey() override {
    ++peeks;
    if (keys.empty()) return 0;
    int k = keys.front();
    keys.pop_front();
    return k;
  }
  void FocusRunError(int kind, int index, int column) override { focused.emplace_back(kind, index, column); }
  int PumpPauseMessage() override {
    now += tickPerPump;
    if (pauseKeys.empty()) return 0;
    int k = pauseKeys.front();
    pauseKeys.pop_front();
    if (k == -1) {  // Ctrl+Space: the resume command clears the wait
      GetRunControl().pauseWaiting = false;
      return 0;
    }
    return k;
  }
  uint64_t TickMs() override { return now; }
};

class RunControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetRunControl() = RunControlState{};
    previous_ = SetRunMonitor(&monitor);
    platform::SetMessageCollector(
        [](const platform::MessageOutput& m, void* ctx) {
          static_cast<std::vector<std::string>*>(ctx)->emplace_back(m.text);
          return 0;
        },
        &messages);
  }
  void TearDown() override {
    platform::SetMessageCollector(nullptr, nullptr);
    SetRunMonitor(previous_);
    GetRunControl() = RunControlState{};
  }
  ScriptedMonitor monitor;
  kvtest::StatusCapture bar;
  const std::vector<std::string>& status = bar.Shown();
  std::vector<std::string> messages;
  RunMonitor* previous_ = nullptr;
};

TEST_F(RunControlTest, KeyPollLooksAtTheQueueEverySixthCall) {
  monitor.keys = {'X', 27};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(PollRunKeys(6), 0);
  EXPECT_EQ(monitor.peeks, 0);
  EXPECT_EQ(PollRunKeys(6), 0);  // 'X' is dropped
  EXPECT_EQ(monitor.peeks, 1);
  for (int i = 0; i < 5; ++i) PollRunKeys(6);
  EXPECT_EQ(PollRunKeys(6), 27);
  EXPECT_TRUE(GetRunControl().stopRequested);
  EXPECT_TRUE(IsAnalysisAborted());
  // Once a key is pending, the queue is not looked at again.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(PollRunKeys(6), 27);
  EXPECT_EQ(monitor.peeks, 2);
}

TEST_F(RunControlTest, OnlyTheFirstErrorOfARunIsShownAndFocused) {
  ReportRunError(kFieldLimits, 0, -1, "10u,10u", 13545);
  ReportRunError(kFieldLimits, 3, -1, "99999", 13541);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Illegal time range."), std::string::npos) << messages[0];
  ASSERT_EQ(monitor.focused.size(), 1u);
  EXPECT_EQ(monitor.focused[0], std::make_tuple(int(kFieldLimits), 0, -1));
  EXPECT_TRUE(GetRunControl().runErrorReported);
  ClearRunFlags();
  ReportRunError(kFieldLimits, 3, -1, "99999", 13541);
  EXPECT_EQ(messages.size(), 2u);
}

TEST_F(RunControlTest, TimedPauseEndsTheDelayAfterThePreviousPause) {
  auto& rc = GetRunControl();
  rc.animateMode = kAnimateWaitDelay;
  rc.animateDelayMs = 500;
  rc.lastPauseEndMs = 1000;
  AnimatePause(false);
  // Pumps advance 100 ms each: the pause ends once 1500 is passed.
  EXPECT_EQ(monitor.now, 1500u);
  EXPECT_EQ(rc.lastPauseEndMs, 1500u);
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.front(), "Wait");
  // A forced pause in the same mode shows the continue prompt and still ends
  // with the delay.
  AnimatePause(true);
  EXPECT_EQ(monitor.now, 2000u);
  EXPECT_EQ(status.back(), "Hit Ctrl+SPACE to continue.");
}

TEST_F(RunControlTest, EscDuringAPauseEndsItAndStopsTheRun) {
  auto& rc = GetRunControl();
  rc.animateMode = kAnimateWaitKey;
  monitor.pauseKeys = {0, 0, 27};
  AnimatePause(false);
  EXPECT_FALSE(rc.pauseWaiting);
  EXPECT_EQ(rc.lastKey, 27);
  EXPECT_TRUE(IsAnalysisAborted());
}

TEST_F(RunControlTest, BreakpointPausesOnlyWhereTheConditionHolds) {
  auto& rc = GetRunControl();
  rc.animateMode = kAnimateDontWait;
  AnimatePause(false);
  EXPECT_TRUE(status.empty());
  monitor.pauseKeys = {-1};
  AnimatePause(true);  // the Pause command forces one
  EXPECT_EQ(status.size(), 1u);
  rc.batchMode = kv::kBatchPlain;
  AnimatePause(true);
  EXPECT_EQ(status.size(), 1u);
}

// The meter of an accepted point: the share of the whole series done, in
// whole percents (run 2 of 4 half through is 3.5 runs of 4: 37 %). A
// falling sweep counts up as well; past the end it stays at 100. It moves
// only with the user's "Analysis Progress Bar", and not for Dynamic DC, the
// optimiser or a redisplay re-run.
TEST_F(RunControlTest, ProgressMeterShowsTheShareOfTheSeriesDone) {
  struct Case {
    const char* what;
    int run, runs;
    double done, range;
    int shown;  // -1: the meter is not moved
  };
  const Case cases[] = {
      {"a third", 1, 1, 1.0, 3.0, 33},
      {"run 2 of 4, half through", 2, 4, 0.5, 1.0, 37},
      {"the last point of the last run", 3, 3, 2e-3, 2e-3, 100},
      {"a falling DC sweep", 1, 1, -2.5, -10.0, 25},
      {"past the end", 1, 1, 1.5, 1.0, 100},
      {"an empty sweep", 1, 1, 0.0, 0.0, -1},
      {"no runs planned", 1, 0, 0.5, 1.0, -1},
  };
  GetPreferences().analysisProgressBar = 1;
  for (const Case& c : cases) {
    ShowRunProgress(c.run, c.runs, c.done, c.range);
    if (c.shown < 0) {
      EXPECT_TRUE(bar.Progress().empty()) << c.what;
    } else {
      EXPECT_EQ(bar.Progress(), std::vector<int>{c.shown}) << c.what;
    }
    bar.ClearProgress();
  }

  // Where it stays still.
  struct Quiet {
    const char* what;
    std::function<void()> set;
  };
  const Quiet quiet[] = {
      {"preference off", [] { GetPreferences().analysisProgressBar = 0; }},
      {"Dynamic DC", [] { GetRunControl().dynamicDc = true; }},
      {"the optimiser", [] { GetStepping().optimising = true; }},
      {"a redisplay", [] { GetRunControl().probeState = 3; }},
  };
  for (const Quiet& q : quiet) {
    GetPreferences().analysisProgressBar = 1;
    GetRunControl() = RunControlState{};
    GetStepping().optimising = false;
    bar.ClearProgress();
    q.set();
    ShowRunProgress(1, 1, 0.5, 1.0);
    EXPECT_TRUE(bar.Progress().empty()) << q.what;
  }
  GetRunControl() = RunControlState{};
  GetRunControl().probeState = 1;  // a probe's own run shows it
  GetPreferences().analysisProgressBar = 1;
  bar.ClearProgress();
  ShowRunProgress(1, 1, 0.5, 1.0);
  EXPECT_EQ(bar.Progress(), std::vector<int>{50});
  GetPreferences() = Preferences{};
  GetStepping().optimising = false;
}

}  // namespace
}  // namespace kv
