// The native backend is installed once for the whole test program (the
// toolkit allows one application object per process); tests run offscreen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/native_backend.h"

class NativeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "test_window";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(kv::platform::InstallNativeBackend(argc, argv));
  }
  void TearDown() override { kv::platform::RemoveNativeBackend(); }
};
