// The password questions of protected circuits: dialog 261 asks the
// password of a file being opened, dialog 262 asks a new one twice.
#pragma once

#include <string>

#include "platform/window_types.h"

namespace kv {

namespace platform {
class CWnd;
}

constexpr platform::UINT kPasswordDialog = 261;
constexpr platform::UINT kPasswordTwiceDialog = 262;

// Dialog 261: false on Cancel.
bool AskPassword(std::string& password, platform::CWnd* parent = nullptr);

// Dialog 262, shown again after message 263 until both entries are equal
// (letter case aside); "" when the user cancels.
std::string AskPasswordTwice(platform::CWnd* parent = nullptr);

// Lets the circuit reader ask the password of a protected file (not in
// batch runs, where nobody answers).
void InstallPasswordQuestion();

}  // namespace kv
