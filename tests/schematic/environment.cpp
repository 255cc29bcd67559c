// The native backend draws the schematic pictures the tests read by pixels;
// it is installed once for the whole program (offscreen) when the build has
// it. Without it the pixel tests skip.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/native_backend.h"

namespace {

class NativeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
#ifdef KV_NATIVE_BACKEND
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "test_schematic";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(kv::platform::InstallNativeBackend(argc, argv));
#endif
  }
  void TearDown() override {
#ifdef KV_NATIVE_BACKEND
    kv::platform::RemoveNativeBackend();
#endif
  }
};

::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new NativeEnvironment);

}  // namespace
