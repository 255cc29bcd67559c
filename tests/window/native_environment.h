// The native backend is installed once for the whole test program (the
// toolkit allows one application object per process); tests run offscreen,
// or on an X server when QT_QPA_PLATFORM is xcb.
// Each test starts where a fresh process would: what the last test's program
// left pending (messages to its windows, widgets let go) is gone first, and
// the state it left in memory is put back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/native_backend.h"
#include "platform/win_app.h"
#include "platform/wnd.h"
#include "program_state.h"
#include "real_display.h"

class NativeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Run beside a window manager, the tests start once it has taken the
    // screen: windows shown before it would be left unmanaged.
    if (const char* manager = std::getenv("KV_WINDOW_MANAGER")) {
      ASSERT_TRUE(kv::test::WaitForWindowManager(30)) << manager << " did not start";
    }
    static int argc = 1;
    static char name[] = "test_window";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(kv::platform::InstallNativeBackend(argc, argv));
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
  }
  void TearDown() override { kv::platform::RemoveNativeBackend(); }

 private:
  class FreshStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { kv::test::ResetProgramState(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
      kv::platform::DiscardPostedMessages();
      kv::platform::PumpPendingMessages();
    }
  };
};
