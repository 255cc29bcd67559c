// Entry to the native (Qt) backend, which lives in the separate library
// kv_platform_qt. Only the program and the window tests link it.
#pragma once

namespace kv::platform {

// Creates the toolkit application object and installs the backend. Call once,
// before any window is created. Returns false when no display can be opened.
bool InstallNativeBackend(int& argc, char** argv);
// Removes the backend and destroys the toolkit application object.
void RemoveNativeBackend();
// A batch run has no user to read the toolkit's own notices (a missing
// runtime folder, what the off-screen platform cannot do): with `quiet`
// they are dropped; its critical errors still reach stderr. Call before
// InstallNativeBackend, which may give the first of them.
void SetToolkitNoticesQuiet(bool quiet);

}  // namespace kv::platform
