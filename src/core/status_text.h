// The main window's status bar as the code below the windows sees it: the
// operating point's iterations, the progress of long reads, the run's
// prompts, the schematic's hover read-out and the progress meter of a run
// all go through this one route.
// The main window installs it when its status bar is made and removes it
// when the bar goes; without it (batch runs, headless use) the texts go
// nowhere.
#pragma once

#include <string>

namespace kv {

// The pane a text is for: the main text, or the read-out pane beside it
// (the grid point under the mouse).
enum class StatusPane { Main = 0, Readout = 1 };

struct StatusBarRoute {
  void (*show)(StatusPane pane, const std::string& text) = nullptr;
  std::string (*mainText)() = nullptr;  // the main text shown now
  // The progress meter laid over the bar: started over the range 0..n,
  // moved to a position of that range, and taken away.
  void (*beginProgress)(int n) = nullptr;
  void (*progress)(int position) = nullptr;
  void (*endProgress)() = nullptr;
  // The mode pane names what the window in front does now (during a run:
  // that the user waits).
  void (*showModeText)() = nullptr;
  // A pause of a run begins (the bar is shown if hidden; one that waits for
  // the user has its prompt in sight, the meter stepping aside) or ends.
  void (*showPause)(bool begins, bool forUser) = nullptr;
};

// Installs the route (an empty one removes it); returns the previous one.
StatusBarRoute SetStatusBarRoute(const StatusBarRoute& route);
// True while a status bar takes the texts.
bool HasStatusBar();
void ShowStatusText(const std::string& text, StatusPane pane = StatusPane::Main);
// The main text the bar shows now (empty without a bar), for a long step
// that puts it back when it ends.
std::string StatusText();
void BeginStatusProgress(int n);
void ShowStatusProgress(int position);
void EndStatusProgress();
void ShowStatusModeText();
void ShowStatusPause(bool begins, bool forUser);

}  // namespace kv
