// Every test program starts as the program does: the C library takes its
// locale from the environment (the window system's application object does
// the same in the program). CTest runs each suite under "C" and under a
// comma-decimal locale, so a number read or written through the locale shows.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (std::setlocale(LC_ALL, "") == nullptr) {
    // A locale asked for explicitly but not installed would make the run
    // under it a run under "C" that proves nothing.
    const char* wanted = std::getenv("LC_ALL");
    if (wanted && *wanted) {
      std::fprintf(stderr, "The locale %s is not installed (see README.md for the set-up).\n", wanted);
      return 1;
    }
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
