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
  // Chosen by Prepare for the values an axis or table will show: one
  // engineering scale for all of them (its multiplier and display suffix,
  // 0 for none), or the exponent form for a value outside 1e-15 to 1e15.
  bool exponentForm = false;
  double scale = 1.0;
  char suffix = 0;
  const char* scaleText = "";  // the suffix as a header names it ("MEG" for mega)

  // Chooses the scale from a reference value (see above).
  void Prepare(double reference);
  // The value in this format: with `usePrepared` at the prepared scale and
  // suffix, else with a scale of its own; blanks trimmed.
  char* Format(char* buffer, double value, bool usePrepared) const;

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
