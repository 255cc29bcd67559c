// Frame windows: the main window with its MDI client area, the MDI child
// frames that hold one view each, and the status bar. Commands route from a
// frame to its active view first, then to the frame; the main frame first
// offers a command to the active child frame and last to the application.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/menu.h"
#include "platform/wnd.h"

namespace kv::platform {

class CMDIChildWnd;
class CToolBar;
struct CDockState;

class CFrameWnd : public CWnd {
 public:
  ~CFrameWnd() override;
  // Creates the frame of class `className` with menu, title and accelerator
  // table of resource `resourceId` (the title is string `resourceId`).
  bool LoadFrame(UINT resourceId, std::string_view className, unsigned style, CWnd* parent = nullptr);
  CWnd* GetActiveView() const { return activeView_; }
  void SetActiveView(CWnd* view) { activeView_ = view; }
  CMenu* LoadedMenu() const { return ownedMenu_.get(); }
  // The status prompt of a command (text before the newline of its string).
  virtual std::string GetMessageString(UINT id) const;

  bool OnCmdMsg(UINT id, int code, CCmdUI* ui) override;
  void OnInitMenuPopup(CMenu* popup, UINT index, bool sysMenu) override;
  // Runs `id` through this frame's routing as a menu command would.
  bool ExecuteCommand(UINT id) { return SendMessage(WM_COMMAND, MAKEWPARAM(id, 0)) != 0; }

  // Tool bars (tool_bar.h): the sides (CBRS_ALIGN_ bits) bars may dock to;
  // a bar docked along a side both allow; floating at a screen point in a
  // window of its own; shown or hidden.
  void EnableDocking(unsigned sides) { dockSides_ = sides; }
  unsigned DockingSides() const { return dockSides_; }
  bool DockControlBar(CToolBar* bar, unsigned side);
  bool FloatControlBar(CToolBar* bar, CPoint screen);
  void ShowControlBar(CToolBar* bar, bool show);
  // The bar with child id `id`, or null.
  CToolBar* GetControlBar(UINT id) const;
  // Every bar's side, floating place and show state, and the screen size;
  // SetDockState puts the frame's bars back so (bars it does not name stay).
  void GetDockState(CDockState& state) const;
  void SetDockState(const CDockState& state);

 protected:
  unsigned dockSides_ = 0;
  CWnd* activeView_ = nullptr;
  std::unique_ptr<CMenu> ownedMenu_;
  UINT resourceId_ = 0;
};

// The MDI client area: holds the child frames; its native form is the
// document area of the main window.
class CMDIClientWnd : public CWnd {};

class CMDIFrameWnd : public CFrameWnd {
 public:
  bool LoadFrame(UINT resourceId, std::string_view className, unsigned style);
  CMDIClientWnd& MDIClient() { return client_; }
  // The active child frame (the top of the Z order), or null.
  CMDIChildWnd* MDIGetActive(bool* maximized = nullptr) const;
  void MDIActivate(CMDIChildWnd* child);
  void MDIMaximize(CMDIChildWnd* child);
  void MDIRestore(CMDIChildWnd* child);
  void MDITile(bool horizontal);
  void MDICascade();
  void MDINext();
  // Child frames, topmost first.
  const std::vector<CMDIChildWnd*>& ChildrenInZOrder() const { return zOrder_; }
  // The backend reports that the user activated a child.
  void NativeChildActivated(CMDIChildWnd* child);

  bool OnCmdMsg(UINT id, int code, CCmdUI* ui) override;

 private:
  friend class CMDIChildWnd;
  void AddChild(CMDIChildWnd* child);
  void RemoveChildFrame(CMDIChildWnd* child);
  void Reorder(CMDIChildWnd* top);
  CMDIClientWnd client_;
  std::vector<CMDIChildWnd*> zOrder_;
};

class CMDIChildWnd : public CFrameWnd {
 public:
  ~CMDIChildWnd() override;
  // Creates the child frame in the main frame's MDI client area.
  bool Create(std::string_view className, std::string_view title, unsigned style, CMDIFrameWnd* mainFrame);
  CMDIFrameWnd* GetMDIFrame() const { return mdiFrame_; }
  void MDIActivate();
  void MDIMaximize();
  void MDIRestore();
  bool ShowWindow(int command) override;
  bool OnCmdMsg(UINT id, int code, CCmdUI* ui) override;
  void OnDestroy() override;

 private:
  CMDIFrameWnd* mdiFrame_ = nullptr;
};

// The status bar: panes by id, each with a width (one pane stretches).
enum : unsigned { SBPS_NORMAL = 0, SBPS_STRETCH = 0x0800, SBPS_NOBORDERS = 0x0100, SBPS_DISABLED = 0x04000000 };

class CStatusBar : public CWnd {
 public:
  struct Pane {
    UINT id = 0;
    unsigned style = SBPS_NORMAL;
    int width = 0;
    std::string text;
  };
  bool Create(CWnd* parent, UINT id, bool visible);
  bool SetIndicators(const UINT* ids, int count);
  int CommandToIndex(UINT id) const;
  UINT GetItemID(int index) const;
  bool SetPaneText(int index, std::string_view text, bool update = true);
  std::string GetPaneText(int index) const;
  void SetPaneInfo(int index, UINT id, unsigned style, int width);
  void GetPaneInfo(int index, UINT& id, unsigned& style, int& width) const;
  // The rectangle of a pane in the bar's client area (stretch pane takes the rest).
  CRect GetItemRect(int index) const;
  int PaneCount() const { return int(panes_.size()); }
  const std::vector<Pane>& Panes() const { return panes_; }
  // A pixel width that shows `text` in the bar's font (the window's font,
  // set with SetFont; the default logical font until then).
  int MeasureText(std::string_view text);
  LogFont BarFont() const { return GetFont() ? *GetFont() : LogFont{}; }

 private:
  std::vector<Pane> panes_;
};

// Every text a status bar pane takes, shown to the observer as it changes:
// the window tests follow what a long step shows in the bar while it runs.
using PaneTextObserver = std::function<void(const CStatusBar& bar, int index, const std::string& text)>;
// Installs an observer (empty: none); returns the previous one.
PaneTextObserver SetPaneTextObserver(PaneTextObserver observer);

// The id of the status bar window in its frame.
constexpr UINT AFX_IDW_STATUS_BAR = 59393;

}  // namespace kv::platform
