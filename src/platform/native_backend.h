// Entry to the native (Qt) backend. Its sources (qt_*.cpp) are built twice
// over from one set of objects: as the module "kirvane_qt.so" beside the
// program, which the program loads only when it shows windows (a batch run
// never loads the toolkit), and as the static library kv_platform_qt that
// the window tests link directly. Both answer through the same entry.
//
// The program a user starts, "kirvane", is linked statically (no dynamic
// loader, no shared library: a batch run starts in a fraction of the time)
// and holds no loader of the module: it runs batch lists itself and hands
// every other command line to the window program "kirvane-window" beside
// it, the same program linked against the shared libraries, which loads the
// module. So the static copy of the C++ runtime never meets the toolkit's.
#pragma once

namespace kv::platform {

// What the backend offers the program: one record, found by its C name
// kv_native_backend_entry in the module (or linked in).
struct NativeBackendEntry {
  bool (*install)(int& argc, char** argv);
  void (*remove)();
};

// The module's file name, looked for in the executable's folder.
inline constexpr char kNativeBackendModule[] = "kirvane_qt.so";
// The window program's file name, looked for in the executable's folder.
inline constexpr char kWindowProgram[] = "kirvane-window";

// Creates the toolkit application object and installs the backend, loading
// the module first when the backend is not linked in. Call once, before any
// window is created. Returns false (after saying why on stderr) when the
// module cannot be loaded or no display can be opened.
bool InstallNativeBackend(int& argc, char** argv);
// Removes the backend and destroys the toolkit application object. The
// module stays loaded until the process ends.
void RemoveNativeBackend();

// Whether the windows have somewhere to show: a display is named (DISPLAY,
// WAYLAND_DISPLAY), or the toolkit is told to draw without one
// (QT_QPA_PLATFORM=offscreen, say). Without, the toolkit could only abort.
bool DisplayNamed();

// Replaces this process by the window program with the same arguments.
// Returns only when it cannot be started: 1, after saying why on stderr.
int StartWindowProgram(char** argv);

}  // namespace kv::platform
