/*
 * Creates the frame windows of an MDI program, keeps the child frames in order and lays out the
 * panes of the status bar. The shared state is zOrder_ of the main frame: a child enters it at the
 * front while it is created and leaves it when it is destroyed, and activation, tiling, cascading
 * and command routing all read it. A command starts at the innermost view and moves outward until
 * something takes it. Pane changes are stored first and then passed on with SyncNative.
 */
#include "platform/frame.h"

#include <algorithm>
#include <utility>

#include "platform/resource_registry.h"
#include "platform/win_app.h"

namespace kv::platform {

// ---------------------------------------------------------------- CFrameWnd

CFrameWnd::~CFrameWnd() = default;

// A resource without a menu is no failure: menu_ is then null on a first load and the window is
// still created. The frame takes the whole work area, or 800 x 600 when there is no backend to
// ask.
bool CFrameWnd::LoadFrame(UINT resourceId, std::string_view className, unsigned style, CWnd* parent) {
  resourceId_ = resourceId;
  auto menu = std::make_unique<CMenu>();
  if (menu->LoadMenu(resourceId)) ownedMenu_ = std::move(menu);
  menu_ = ownedMenu_.get();
  CRect rect{0, 0, 800, 600};
  if (WindowBackend* b = GetBackend()) rect = b->WorkArea();
  return CreateWindowObj(className, LoadString(resourceId), style, rect, parent, 0);
}

// For "Open a file\nOpen" the prompt is "Open a file"; a string without a newline is returned
// whole.
std::string CFrameWnd::GetMessageString(UINT id) const {
  std::string text = LoadString(id);
  size_t nl = text.find('\n');
  if (nl != std::string::npos) text.resize(nl);
  return text;
}

bool CFrameWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  // activeView_ is a plain pointer that the frame does not own, so it is checked to be a live
  // window before use.
  if (activeView_ && CWnd::IsLiveWindow(activeView_) && activeView_->OnCmdMsg(id, code, ui)) return true;
  if (CWnd::OnCmdMsg(id, code, ui)) return true;
  // A top-level frame hands what nobody took to the application.
  if (!parent_)
    if (CWinApp* app = CWinApp::Current()) return app->OnCmdMsg(id, code, ui);
  return false;
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, bool sysMenu) {
  if (popup && !sysMenu) popup->UpdateItems(this, true);
}

// ---------------------------------------------------------------- CMDIFrameWnd

bool CMDIFrameWnd::LoadFrame(UINT resourceId, std::string_view className, unsigned style) {
  if (!CFrameWnd::LoadFrame(resourceId, className, style, nullptr)) return false;
  return client_.CreateWindowObj("MDIClient", "", WS_CHILD | WS_VISIBLE, GetClientRect(), this, 0xE900);
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(bool* maximized) const {
  CMDIChildWnd* active = nullptr;
  // Hidden children keep their place in the order, so the active child is the first visible one
  // and need not be the front entry.
  for (CMDIChildWnd* c : zOrder_)
    if (c->IsWindowVisible()) {
      active = c;
      break;
    }
  if (maximized) *maximized = active && active->IsZoomed();
  return active;
}

void CMDIFrameWnd::AddChild(CMDIChildWnd* child) { zOrder_.insert(zOrder_.begin(), child); }

void CMDIFrameWnd::RemoveChildFrame(CMDIChildWnd* child) {
  // Must be read before the erase, which changes the front. A child that is no longer in the list
  // gives false, so a repeated removal activates nothing.
  bool wasActive = !zOrder_.empty() && zOrder_.front() == child;
  zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), child), zOrder_.end());
  if (!wasActive) return;
  if (CMDIChildWnd* next = MDIGetActive()) MDIActivate(next);
  // The last child going is told that no window takes its place.
  else if (CWnd::IsLiveWindow(child)) child->SendMessage(WM_MDIACTIVATE, 0, 0);
}

void CMDIFrameWnd::Reorder(CMDIChildWnd* top) {
  auto it = std::find(zOrder_.begin(), zOrder_.end(), top);
  if (it == zOrder_.end()) return;
  zOrder_.erase(it);
  zOrder_.insert(zOrder_.begin(), top);
}

// The old front is read before Reorder replaces it. The order is already updated when SyncNative
// runs, so a report of this activation through NativeChildActivated finds the child in front and
// returns without sending the messages twice.
void CMDIFrameWnd::MDIActivate(CMDIChildWnd* child) {
  if (!child) return;
  CMDIChildWnd* old = zOrder_.empty() ? nullptr : zOrder_.front();
  Reorder(child);
  if (old != child && old && CWnd::IsLiveWindow(old)) old->SendMessage(WM_MDIACTIVATE, 0, reinterpret_cast<LPARAM>(child));
  child->SyncNative(NativeChange::Activate);
  if (old != child) child->SendMessage(WM_MDIACTIVATE, 1, reinterpret_cast<LPARAM>(child));
  // The handlers of the messages above may have destroyed the child.
  if (!CWnd::IsLiveWindow(child)) return;
  // The keyboard goes with the activation to the window's view (the window
  // chosen in the Windows menu takes Ctrl+P at once; the toolkit would give
  // it to the first control of the window, a list beside a histogram), when
  // it is in this window and not in that view already.
  CWnd* focus = CWnd::GetFocus();
  if (focus && focus->GetTopLevelParent() != this) return;
  CWnd* view = child->GetActiveView() ? child->GetActiveView() : child;
  // Walks up from the focused control; when the view is among its parents the focus is already
  // inside it and stays on that control.
  for (CWnd* w = focus; w; w = w->GetParent())
    if (w == view) return;
  child->SetFocus();
}

// The native side has already made the switch, so only the order and the two messages follow here,
// without SyncNative or a focus change.
void CMDIFrameWnd::NativeChildActivated(CMDIChildWnd* child) {
  if (!child || (!zOrder_.empty() && zOrder_.front() == child)) return;
  CMDIChildWnd* old = zOrder_.empty() ? nullptr : zOrder_.front();
  Reorder(child);
  if (old && CWnd::IsLiveWindow(old)) old->SendMessage(WM_MDIACTIVATE, 0, reinterpret_cast<LPARAM>(child));
  child->SendMessage(WM_MDIACTIVATE, 1, reinterpret_cast<LPARAM>(child));
}

void CMDIFrameWnd::MDIMaximize(CMDIChildWnd* child) {
  if (child) child->ShowWindow(SW_SHOWMAXIMIZED);
}

void CMDIFrameWnd::MDIRestore(CMDIChildWnd* child) {
  if (child) child->ShowWindow(SW_RESTORE);
}

void CMDIFrameWnd::MDITile(bool horizontal) {
  // The windows are gathered first because their number must be known before the first rectangle
  // can be computed.
  std::vector<CMDIChildWnd*> shown;
  for (CMDIChildWnd* c : zOrder_)
    if (c->IsWindowVisible() && !c->IsIconic()) shown.push_back(c);
  if (shown.empty()) return;
  CRect area = client_.GetClientRect();
  int n = int(shown.size());
  for (int i = 0; i < n; ++i) {
    CRect r = area;
    if (horizontal) {
      // Multiplying before dividing makes neighbours share an edge and leaves no rest: a height of
      // 100 with three windows gives 0-33, 33-66 and 66-100.
      r.top = area.Height() * i / n;
      r.bottom = area.Height() * (i + 1) / n;
    } else {
      r.left = area.Width() * i / n;
      r.right = area.Width() * (i + 1) / n;
    }
    shown[i]->ShowWindow(SW_SHOWNORMAL);
    shown[i]->MoveWindow(r);
  }
}

void CMDIFrameWnd::MDICascade() {
  CRect area = client_.GetClientRect();
  int step = 24, i = 0;
  // Goes from the bottom of the order to the top, so the topmost child lies furthest down and
  // right. In an area of 800 x 600 the step i = 2 gives the rectangle 48, 48, 648, 498.
  for (auto it = zOrder_.rbegin(); it != zOrder_.rend(); ++it, ++i) {
    CMDIChildWnd* c = *it;
    if (!c->IsWindowVisible()) continue;
    c->ShowWindow(SW_SHOWNORMAL);
    c->MoveWindow(CRect{i * step, i * step, i * step + area.Width() * 3 / 4, i * step + area.Height() * 3 / 4});
  }
}

// Rotates the order by one: A, B, C becomes B, C, A. With fewer than two children there is nothing
// to switch to.
void CMDIFrameWnd::MDINext() {
  if (zOrder_.size() < 2) return;
  CMDIChildWnd* top = zOrder_.front();
  zOrder_.erase(zOrder_.begin());
  zOrder_.push_back(top);
  MDIActivate(zOrder_.front());
}

bool CMDIFrameWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  if (CMDIChildWnd* child = MDIGetActive())
    if (child->OnCmdMsg(id, code, ui)) return true;
  return CFrameWnd::OnCmdMsg(id, code, ui);
}

// ---------------------------------------------------------------- CMDIChildWnd

CMDIChildWnd::~CMDIChildWnd() {
  // OnDestroy clears mdiFrame_, so this acts only for a child that is still listed, which would
  // otherwise leave a dangling pointer in zOrder_.
  if (mdiFrame_) mdiFrame_->RemoveChildFrame(this);
}

// The child is listed before its window exists, so code that runs during the creation already
// finds it in the order; a failure undoes both steps. It starts at three quarters of the client
// area but at least 200 x 150: an area of 1000 x 160 gives 750 x 150. mainFrame must not be null.
bool CMDIChildWnd::Create(std::string_view className, std::string_view title, unsigned style, CMDIFrameWnd* mainFrame) {
  mdiFrame_ = mainFrame;
  CRect area = mainFrame->MDIClient().GetClientRect();
  CRect rect{0, 0, std::max(200, area.Width() * 3 / 4), std::max(150, area.Height() * 3 / 4)};
  mainFrame->AddChild(this);
  if (!CreateWindowObj(className, title, style | WS_CHILD, rect, &mainFrame->MDIClient(), 0)) {
    mainFrame->RemoveChildFrame(this);
    mdiFrame_ = nullptr;
    return false;
  }
  return true;
}

void CMDIChildWnd::OnDestroy() {
  if (mdiFrame_) mdiFrame_->RemoveChildFrame(this);
  mdiFrame_ = nullptr;
}

void CMDIChildWnd::MDIActivate() {
  if (mdiFrame_) mdiFrame_->MDIActivate(this);
}

void CMDIChildWnd::MDIMaximize() { ShowWindow(SW_SHOWMAXIMIZED); }
void CMDIChildWnd::MDIRestore() { ShowWindow(SW_RESTORE); }

bool CMDIChildWnd::ShowWindow(int command) {
  bool was = CWnd::ShowWindow(command);
  if (command == SW_SHOWMAXIMIZED && mdiFrame_) {
    // A maximised child fills the client area; its caption goes to the
    // main window's menu bar.
    nonClient_ = CRect{};
    NativeResized(mdiFrame_->MDIClient().GetClientRect().Width(), mdiFrame_->MDIClient().GetClientRect().Height());
  }
  return was;
}

// Nothing is passed to the application here: the main frame asks its active child first and goes
// on by itself when this returns false.
bool CMDIChildWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  if (activeView_ && CWnd::IsLiveWindow(activeView_) && activeView_->OnCmdMsg(id, code, ui)) return true;
  return CWnd::OnCmdMsg(id, code, ui);
}

// ---------------------------------------------------------------- CStatusBar

bool CStatusBar::Create(CWnd* parent, UINT id, bool visible) {
  CRect r{0, 0, parent ? parent->GetClientRect().Width() : 600, 22};
  return CreateWindowObj("StatusBar", "", WS_CHILD | (visible ? WS_VISIBLE : 0u), r, parent, id);
}

// Replaces all panes, so earlier texts and styles are lost. Every pane starts 60 pixels wide until
// SetPaneInfo changes it, and `ids` must hold `count` entries.
bool CStatusBar::SetIndicators(const UINT* ids, int count) {
  panes_.clear();
  for (int i = 0; i < count; ++i) {
    Pane p;
    p.id = ids[i];
    p.width = 60;
    panes_.push_back(p);
  }
  SyncNative(NativeChange::Panes);
  return true;
}

// Returns the first match when an id occurs twice, and -1 when there is none.
int CStatusBar::CommandToIndex(UINT id) const {
  for (size_t i = 0; i < panes_.size(); ++i)
    if (panes_[i].id == id) return int(i);
  return -1;
}

UINT CStatusBar::GetItemID(int index) const {
  return index >= 0 && index < int(panes_.size()) ? panes_[index].id : 0;
}

namespace {
// One observer serves all status bars; as a local static it is constructed on first use.
PaneTextObserver& PaneObserver() {
  static PaneTextObserver observer;
  return observer;
}
}  // namespace

PaneTextObserver SetPaneTextObserver(PaneTextObserver observer) {
  return std::exchange(PaneObserver(), std::move(observer));
}

// An unchanged text counts as success but neither updates the native bar nor calls the observer.
// The observer runs last, when the pane already holds the new text.
bool CStatusBar::SetPaneText(int index, std::string_view text, bool) {
  if (index < 0 || index >= int(panes_.size())) return false;
  if (panes_[index].text == text) return true;
  panes_[index].text = text;
  SyncNative(NativeChange::Panes);
  if (PaneObserver()) PaneObserver()(*this, index, panes_[index].text);
  return true;
}

std::string CStatusBar::GetPaneText(int index) const {
  return index >= 0 && index < int(panes_.size()) ? panes_[index].text : std::string();
}

void CStatusBar::SetPaneInfo(int index, UINT id, unsigned style, int width) {
  if (index < 0 || index >= int(panes_.size())) return;
  panes_[index].id = id;
  panes_[index].style = style;
  panes_[index].width = width;
  SyncNative(NativeChange::Panes);
}

// A bad index leaves the three outputs untouched, so a caller must set them beforehand if it
// cannot be sure of the index.
void CStatusBar::GetPaneInfo(int index, UINT& id, unsigned& style, int& width) const {
  if (index < 0 || index >= int(panes_.size())) return;
  id = panes_[index].id;
  style = panes_[index].style;
  width = panes_[index].width;
}

// Each pane is followed by a gap of 4, with a margin of 2 at both ends. In a bar 600 wide with a
// stretch pane and two panes of 60, fixed is 128 and stretch 468, so the panes span 2-470, 474-534
// and 538-598. When the fixed panes alone overfill the bar, the stretch width is held at 0.
CRect CStatusBar::GetItemRect(int index) const {
  if (index < 0 || index >= int(panes_.size())) return {};
  int fixed = 0;
  for (const Pane& p : panes_)
    if (!(p.style & SBPS_STRETCH)) fixed += p.width + 4;
  int stretch = std::max(0, rect_.Width() - fixed - 4);
  int x = 2;
  for (int i = 0; i < index; ++i) x += ((panes_[i].style & SBPS_STRETCH) ? stretch : panes_[i].width) + 4;
  int w = (panes_[index].style & SBPS_STRETCH) ? stretch : panes_[index].width;
  return {x, 2, x + w, rect_.Height() - 2};
}

int CStatusBar::MeasureText(std::string_view text) {
  CDC dc;
  // Nothing is drawn, so a single pixel is enough to give the context an image to measure with.
  PixelImage scratch(1, 1);
  dc.AttachImage(scratch);
  CFont f(BarFont());
  dc.SelectObject(&f);
  return dc.GetTextExtent(text).cx;
}

}  // namespace kv::platform
