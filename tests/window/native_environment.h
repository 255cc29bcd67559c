// The native backend is installed once for the whole test program (the
// toolkit allows one application object per process); tests run offscreen.
// Each test starts where a fresh process would: what the last test's program
// left pending (messages to its windows, widgets let go) is gone first, and
// what a test's start-up read (the settings file's folder lists and path)
// or chose (a printer) is forgotten.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/settings_file.h"
#include "core/file_paths.h"
#include "ui/printing.h"
#include "platform/native_backend.h"
#include "platform/win_app.h"
#include "platform/wnd.h"

class NativeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "test_window";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(kv::platform::InstallNativeBackend(argc, argv));
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
  }
  void TearDown() override { kv::platform::RemoveNativeBackend(); }

 private:
  class FreshStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
      // A test program without start-up hooks reads no settings file: its
      // folder lists and settings path are empty, as in a new process.
      for (int kind : {kv::kDirData, kv::kDirLibrary, kv::kDirPicture}) kv::SetDirectory(kind, "");
      kv::GetSettingsState() = kv::SettingsState();
      // Nor has it a printer chosen in an earlier test's print dialog.
      kv::GetPrinterSettings() = kv::PrinterSettings();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
      kv::platform::DiscardPostedMessages();
      kv::platform::PumpPendingMessages();
    }
  };
};
