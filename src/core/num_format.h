// The numeric display format every displayed number carries: a digit count
// 0-16 and a letter (E scientific, G general shown as "Default", none
// engineering with a scale suffix), stored as its text ("8E", "3", "16e").
// Settings files, circuit files and the number formatting of labels,
// curves and the Calculator all read it.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

struct NumFormat {
  char text[10] = "3";
  int16_t digits = 3;
  char letter = 0;  // 'E', 'G' or 0 (engineering)

  // Copies at most 9 characters and repairs them (digits held to 16, "3"
  // when none); true when the text had to be changed.
  static bool Parse(NumFormat& format, const char* text);
  // "%d Digit " followed by "Scientific", "Default" or "Engineering".
  static std::string Describe(const NumFormat& format);
  // The format of a text, repaired as Parse repairs it.
  static NumFormat FromText(const char* text) {
    NumFormat f;
    Parse(f, text);
    return f;
  }
};

// FormatNumber with the format's digits and letter.
char* FormatNumber(char* buffer, double value, const NumFormat& format, int flags);

}  // namespace kv
