// The one MDI main window: menus from resource 128, the status bar with its
// clock and progress meter, the commands that belong to no document, and
// the program's shutdown (closing it asks, saves and closes every document).
#pragma once

#include <memory>
#include <string>

#include "platform/frame.h"
#include "ui/status_bar2.h"

namespace kv::platform {
class CToolBar;
}

namespace kv {

class CPaletteBar;
constexpr platform::UINT kClockTimer = 2;
constexpr platform::UINT kCmdExit = 12513;
constexpr platform::UINT kCmdClose = 57602;
constexpr platform::UINT kCmdStatusBar = 18432;
constexpr platform::UINT kMsgQuit = 14063;
constexpr platform::UINT kCmdUserDefinitions = 18411;
constexpr platform::UINT kCmdExitProbe = 17143;
// The commands of the analysis plot window and its probe menu.
constexpr platform::UINT kProbeCommandFirst = 16000, kProbeCommandLast = 16088;

class CMainFrame : public platform::CMDIFrameWnd {
 public:
  CMainFrame();
  ~CMainFrame() override;

  CStatusBar2 statusBar;
  int statusPromptIds[2] = {-1, -1};
  CProgressMeter progress;
  int readoutWidth = 0;  // the read-out pane widened outside an analysis
  int dynamicDC = 0;
  bool clockRunning = false;

  // The six main tool bars ("File" .. "Analysis", ids 14900-14905) and
  // whether the user shows each.
  std::unique_ptr<platform::CToolBar> toolBars[6];
  bool toolBarVisible[6] = {};
  // The nine component palettes (ids 14950-14958).
  std::unique_ptr<CPaletteBar> palettes[9];
  bool noSavedPaletteLayout = false;

  bool CreateStatusBar(bool shown);
  // Start-up: the main bars from the main button list, docked in a row.
  bool CreateToolBars();
  // Each main bar shows its shown buttons (gaps only between two of them),
  // and is shown when the user shows it and it has a shown button.
  void ApplyToolButtonVisibility(bool relayout);
  void ShowAllToolBars();
  // The user buttons' pictures drawn again from their glyphs.
  void RefreshToolBitmaps();
  // The palettes filled; without a saved layout each floats at its own
  // place of the document area, hidden until the user shows it.
  void PlacePalettesDefault();
  // The docking layout of the main tool bars and palettes in the profile:
  // written when the window closes, put back at start-up once the bars exist.
  void SaveBarState();
  void LoadBarState();
  // A walkthrough plays on the program's own bars: every main bar shown in
  // a row, the first palette and the status bar shown (true when the status
  // bar was hidden). Afterwards the user's bars, palettes and layout come
  // back from the settings and the profile, the status bar hidden again
  // when it was.
  bool ShowWalkthroughBars();
  void RestoreUserBars(bool statusWasHidden);
  bool SetIndicators();
  void SetStatusText(const std::string& text);
  std::string GetStatusText() const;
  int SetStatusMessageId(int id);
  int ShowPromptId(int id);
  void ShowModeText();
  void SetPaneText(platform::UINT pane, const std::string& text);
  void StartClock();
  void UpdateClockPane();
  void ToggleStatusBar();
  // Puts back the read-out pane's width widened outside an analysis, which
  // laying out the panes again (the progress meter coming or going) resets.
  void UpdateProgressPane();
  void BeginProgress(int n);
  void EndProgress();
  bool StatusShown() const;
  // The frame's title: the program's name and the active document.
  void UpdateFrameTitle();

  std::string GetMessageString(platform::UINT id) const override;
  void OnClose() override;
  void OnDestroy() override;
  void OnTimer(platform::UINT id) override;
  void OnMenuSelect(platform::UINT id, platform::UINT flags, platform::CMenu* menu) override;
  // The File and Windows menus list the recent files and the windows as they are now.
  void OnInitMenuPopup(platform::CMenu* popup, platform::UINT index, bool sysMenu) override;
  void OnDropFiles(const std::vector<std::string>& paths) override;
  void OnSetFocus(platform::CWnd* old) override;
  void OnIdleUpdateCmdUI(bool disableIfNoHandler) override;
  void OnSize(platform::UINT type, int cx, int cy) override;
  void OnSysColorChange() override;
  bool OnQueryEndSession() override;
  bool OnCmdMsg(platform::UINT id, int code, platform::CCmdUI* ui) override;
  bool PreTranslateMessage(platform::MSG& msg) override;
  void PostNcDestroy() override { delete this; }
};

// The clock text of the status bar: " h:mm AM " on a 12-hour clock.
std::string FormatClockText(int hour, int minute);

CMainFrame* GetMainFrame();
// Windows > User Definitions: the global include file KRVN.INC of the
// program folder in a text window (a new empty one when there is none yet).
void OpenUserDefinitions();

// The Component menu (component_menu.cpp): rebuilt from the loaded
// libraries when it opens; its commands select a component for placing.
void RebuildComponentMenu(platform::CMenu& menu);
// The status-bar prompt of a Component menu entry (a component or a recent
// one): its name and memo; null for another id.
const char* ComponentPrompt(platform::UINT id);
bool SelectMenuComponent(platform::UINT id);
bool UpdateMenuComponent(platform::UINT id, platform::CCmdUI& ui);

// What the main frame's close and destroy need from later parts of the program.
struct MainFrameHooks {
  void (*saveSettings)() = nullptr;          // write the settings file
  void (*saveComponentLibraries)() = nullptr;
  void (*leaveAnalysis)() = nullptr;         // leave analysis or Dynamic DC mode
  void (*freeResources)() = nullptr;         // libraries, cursors, undo buffers, limits ...
  void (*finishBatch)() = nullptr;
  // Component-menu commands from 32000 (below the next free id) select a
  // component for placing; true when the id was one.
  bool (*selectComponent)(platform::UINT id) = nullptr;
  // Probe mode takes commands first; true when it handled one.
  bool (*probeCommand)(platform::UINT id) = nullptr;
};
MainFrameHooks& GetMainFrameHooks();

}  // namespace kv
