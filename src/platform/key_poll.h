// The key poll that long runs call to see Esc and the other run keys. The
// window system installs the real poll (it pumps pending messages and takes
// the first key press); without a window system the poll finds no key.
#pragma once

namespace kv::platform {

// A poll returns the virtual-key code of the first pending key press, or 0.
using KeyPollHook = int (*)();

// Installs the poll (null restores the default, which returns 0); returns the
// previous hook.
KeyPollHook SetKeyPollHook(KeyPollHook hook);

// Runs the installed poll.
int PollKey();

constexpr int kKeyEscape = 27;  // virtual-key code of Esc

}  // namespace kv::platform
