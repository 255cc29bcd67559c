#include "native_environment.h"

// Registered before main runs; gtest owns and deletes it.
static ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new NativeEnvironment);
