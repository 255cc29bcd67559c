// The program's version, as the circuit files, the page texts, the About
// box and the Statistics window name it.
#pragma once

namespace kv {

constexpr const char* kProgramVersion = "7.2.0.0";
// The day the version was made.
constexpr const char* kProgramDate = "May 12 2003";

}  // namespace kv
