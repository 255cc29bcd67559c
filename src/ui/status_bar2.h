// The program's status bar: the main window's panes (mode text, progress,
// main text, read-out, clock) and the one-pane prompt line of dialogs.
// Prompts come from the string table: "long prompt\nshort text".
#pragma once

#include <string>

#include "platform/dialog.h"
#include "platform/frame.h"

namespace kv {

// Pane ids of the main status bar.
constexpr platform::UINT kPaneClock = 59143;
constexpr platform::UINT kPaneMode = 59144;
constexpr platform::UINT kPaneReadout = 59145;
constexpr platform::UINT kPaneMain = 59146;
constexpr platform::UINT kPaneProgress = 59147;

class CStatusBar2 : public platform::CStatusBar {
 public:
  int lastPrompt[2] = {-1, -1};
  platform::CWnd* owner = nullptr;
  bool attached = false;
  int addedHeight = 0;
  bool progressOwns = false;
  int lines = 1;

  // A one-pane prompt line at the bottom of a dialog; the dialog grows by it.
  bool AttachToDialog(platform::CWnd* dialog);
  void Detach();
  // The bar's own font (the status-bar entry of the display attributes):
  // the panes show it, and a prompt line takes the height it needs.
  void SetBarFont(const platform::LogFont& barFont);
  void ShowPrompt(platform::UINT id);
  void ShowControlPrompt(platform::CWnd* control);
  // The bar's height for its font and line count.
  int BarHeight();
  void PostNcDestroy() override {}
};

// The prompt of a command or string id (see the rules in the .cpp).
std::string FormatPromptText(platform::UINT id);

// What prompts need from the program above this layer.
struct PromptHooks {
  // The first node's name while a two-node pick waits for the second.
  const char* (*pendingFirstNode)() = nullptr;
  // Path of recent-file entry n (0-15), or null.
  const char* (*recentFile)(int index) = nullptr;
  // Description of a component by its menu id or recent-component index;
  // null for an id that names no component.
  const char* (*componentDescription)(platform::UINT id) = nullptr;
};
PromptHooks& GetPromptHooks();

// The progress bar laid over the main status bar's progress pane.
class CProgressMeter : public platform::CControl {
 public:
  int low = 0, high = 100, lastPercent = 0;
  // Only when the status bar exists and is shown.
  bool Create(CStatusBar2* bar, bool barShown);
  void Reposition();
  void SetMeterRange(int newLow, int newHigh);
  void Update(int position);
  void PostNcDestroy() override {}

 private:
  CStatusBar2* bar_ = nullptr;
};

}  // namespace kv
