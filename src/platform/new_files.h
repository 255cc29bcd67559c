// Files made new for one writer (a save's temporary), and whether the
// process that made one still runs (a temporary of a process that is gone
// was left by a save that never finished).
#pragma once

#include <string_view>

namespace kv::platform {

// Creates a new, empty file under exactly this name; EEXIST when the name
// is taken (an existing file or link is never opened). 0 or errno.
int CreateNewFile(std::string_view path);

// Whether a process with this id exists (one of another user counts).
bool ProcessExists(long id);

}  // namespace kv::platform
