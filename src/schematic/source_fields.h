// The value of a SPICE-form source (VSpice, ISpice) as the attribute dialog
// shows it: a DC value, an AC magnitude and phase, one transient format
// with up to seven parameters or a PWL table, each kept as the user typed
// it. Split takes a VALUE text apart, Join builds it again.
#pragma once

#include <array>
#include <string>

namespace kv {

enum SourceFormat : int { kFormatNone = 0, kFormatPulse = 1, kFormatSin = 2, kFormatExp = 3, kFormatPwl = 4,
                          kFormatSffm = 5 };
constexpr int kSourceFormatCount = 6;
constexpr int kSourceParamSlots = 7;

struct SourceFields {
  std::string dc, acMagnitude, acPhase;
  int format = kFormatNone;
  std::array<std::string, kSourceParamSlots> params;
  std::string pwl;  // the PWL table, as typed (line breaks kept)
};

// "None", "PULSE", "SIN", "EXP", "PWL", "SFFM".
const char* SourceFormatName(int format);
// The parameters a format takes (PWL none: its table).
int SourceFormatParamCount(int format);
// The label of a parameter slot (empty for a slot the format does not use);
// a current source's leading "V" of the first two is "I".
std::string SourceParamLabel(int format, int slot, bool current);
// The prompt string of a parameter slot's edit, 0 for none.
int SourceParamHelpId(int format, int slot, bool current);

// Takes a VALUE text apart into its fields: "DC" and a bare leading value,
// "AC" with magnitude and optional phase, and the function named with its
// parameter texts (the PWL table to the end of the text).
SourceFields SplitSourceValue(const std::string& value);
// The VALUE text of the fields: "DC x", "AC m [p]", the function with its
// parameters up to the last one given (empty ones between written as "0")
// or its PWL table (line breaks as blanks), separated by single blanks; an
// AC phase without magnitude takes the magnitude 0; without a transient
// format a text that is not empty ends with a blank.
std::string JoinSourceValue(const SourceFields& fields);

}  // namespace kv
