// The nine component palettes: dockable bars listing the components that
// belong to each (a component's palette number, 1-9), from which the user
// picks the part to place. Docked along the top or bottom a palette is a
// drop-down list, floating or at a side a list box. Options > Component
// Palettes > 1..9 (Ctrl+1 .. Ctrl+9) show and hide them.
#pragma once

#include <vector>

#include "platform/dialog.h"
#include "platform/tool_bar.h"

namespace kv {

class CMainFrame;
struct ComponentDef;

constexpr platform::UINT kFirstPaletteBar = 14950;
constexpr platform::UINT kCmdFirstPalette = 17541;
constexpr platform::UINT kPaletteCombo = 100, kPaletteList = 101;

class CPaletteBar : public platform::CToolBar {
 public:
  int index = 0;  // 0-8; the palette number is index + 1
  std::vector<ComponentDef*> items;
  int selected = 0;
  bool listForm = true;
  bool visible = true;  // the user's choice
  bool suspended[2] = {};  // 0: an analysis runs; 1: a walkthrough plays
  platform::CControl list, combo;
  platform::CSize listSize, comboSize;
  // Where it floats when first shown with no layout saved, in the document
  // area's client coordinates: put on the screen then, where the main
  // window stands by that time (at start-up the window manager has not yet
  // placed it).
  platform::CPoint defaultPlace;
  bool placeWhenShown = false;

  bool Create(CMainFrame* frame, int k);
  // The palette's components from the loaded libraries, in library order;
  // a palette without any is hidden.
  bool LoadComponents();
  void ShowForm(bool asList);
  void UpdateTitle();
  void OnDockChanged() override;
  void OnShowWindow(bool show) override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
};

// Start-up: the palettes made, filled and shown as the user left them.
bool CreatePalettes(CMainFrame& frame);
// The palettes filled again (the libraries or the assignments changed).
void ReloadPalettes();
void InstallPaletteCommands(CMainFrame& frame);
// Floating palettes leave while an analysis runs (reason 0) or a
// walkthrough plays (reason 1), and their lists are disabled.
void SuspendPalettes(int reason);
void ResumePalettes(int reason);

}  // namespace kv
