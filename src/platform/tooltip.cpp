/*
 * Runs a tip through three timers: a mouse move over a tool starts the show timer, Show puts the
 * text up and starts the pop and watch timers, and Pop ends everything. RelayEvent drives this
 * from the mouse messages of the tools' windows and records the last window and point, which Show
 * uses for placing and the watch timer for noticing that the mouse has left. The member current_
 * points into tools_, so Pop must clear it before that list changes.
 */
#include "platform/tooltip.h"

#include <algorithm>

#include "platform/notify.h"
#include "platform/window_backend.h"

namespace kv::platform {
namespace {
enum : UINT { kTimerShow = 1, kTimerPop = 2, kTimerWatch = 3 };
// How often a shown tip looks whether the mouse is still over its window.
constexpr UINT kWatchMs = 100;
}  // namespace

namespace {
// The tips that PopAllToolTips reaches: Create enters a tip and the destructor takes it out, so no
// pointer here outlives its object.
std::vector<CToolTipCtrl*>& LiveTips() {
  static std::vector<CToolTipCtrl*> tips;
  return tips;
}
}  // namespace

CToolTipCtrl::~CToolTipCtrl() { std::erase(LiveTips(), this); }

void PopAllToolTips() {
  for (CToolTipCtrl* tip : LiveTips())
    if (CWnd::IsLiveWindow(tip)) tip->Pop();
}

bool CToolTipCtrl::Create(CWnd* owner) {
  // A tip created a second time is not entered twice.
  if (std::find(LiveTips().begin(), LiveTips().end(), this) == LiveTips().end()) LiveTips().push_back(this);
  return CreateWindowObj("tooltips_class32", "", WS_POPUP, CRect{0, 0, 0, 0}, owner, 0);
}

bool CToolTipCtrl::AddTool(CWnd* window, std::string_view text, const CRect* rect, UINT id) {
  if (!window) return false;
  // A tool with the same window and id is replaced. DelTool also pops the tip, which clears
  // current_ before push_back may move the tools in memory.
  DelTool(window, id);
  tools_.push_back({window, id, rect ? *rect : CRect{}, rect == nullptr, std::string(text)});
  return true;
}

void CToolTipCtrl::DelTool(CWnd* window, UINT id) {
  // Must come before the erase, which would leave current_ pointing at a removed or shifted tool.
  Pop();
  std::erase_if(tools_, [&](const Tool& t) { return t.window == window && t.id == id; });
}

// The text changes in place, so current_ stays valid; a tip showing this tool is drawn again at
// once.
void CToolTipCtrl::UpdateTipText(std::string_view text, CWnd* window, UINT id) {
  for (Tool& t : tools_)
    if (t.window == window && t.id == id) t.text = std::string(text);
  if (IsShown() && current_ && current_->window == window && current_->id == id) Show();
}

void CToolTipCtrl::Activate(bool active) {
  active_ = active;
  Pop();
}

// Where tools overlap, the one added first wins.
const CToolTipCtrl::Tool* CToolTipCtrl::ToolAt(CWnd* window, CPoint p) const {
  for (const Tool& t : tools_) {
    if (t.window != window || !IsLiveWindow(window)) continue;
    CRect r = t.wholeWindow ? window->GetClientRect() : t.rect;
    if (r.PtInRect(p)) return &t;
  }
  return nullptr;
}

void CToolTipCtrl::RelayEvent(const MSG& msg) {
  if (!IsWindow()) return;
  switch (msg.message) {
    case WM_MOUSEMOVE: {
      CPoint p{GET_X(msg.lParam), GET_Y(msg.lParam)};
      const Tool* tool = active_ ? ToolAt(msg.hwnd, p) : nullptr;
      // Stored even when the tool stays the same, because the watch timer compares the pointer
      // with the latest point.
      lastWindow_ = msg.hwnd;
      lastPoint_ = p;
      // Moves within one tool neither restart the delay nor disturb a shown tip. Once Pop has
      // cleared current_, the next move over the tool starts the delay afresh.
      if (tool == current_ && (IsShown() || HasTimer(this, kTimerShow))) return;
      Pop();
      // Set after Pop, which resets it to null.
      current_ = tool;
      if (tool) SetTimer(kTimerShow, initialDelay_);
      break;
    }
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: case WM_LBUTTONUP: case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      // A press ends the tip; it comes back only after the mouse moves on.
      Pop();
      break;
    default: break;
  }
}

void CToolTipCtrl::SetDelayTime(UINT kind, UINT ms) {
  if (kind == TTDT_INITIAL) initialDelay_ = ms;
  else if (kind == TTDT_AUTOPOP) showTime_ = ms;
  else if (kind == TTDT_AUTOMATIC) initialDelay_ = kInitialDelayMs, showTime_ = kShowTimeMs;
}

void CToolTipCtrl::Pop() {
  KillTimer(kTimerShow);
  KillTimer(kTimerPop);
  KillTimer(kTimerWatch);
  current_ = nullptr;
  if (IsShown()) ShowWindow(SW_HIDE);
}

void CToolTipCtrl::OnTimer(UINT id) {
  // Makes every timer fire once; the watch timer is set again below while the tip stays.
  KillTimer(id);
  if (id == kTimerPop) {
    Pop();
    return;
  }
  if (id == kTimerWatch) {
    // The tip goes when the mouse leaves its window.
    if (!IsShown()) return;
    // The window hears of every move over it: a pointer that stands
    // elsewhere than its last move left its window, or moved over another.
    WindowBackend* backend = GetBackend();
    const bool keep = backend && lastWindow_ && IsLiveWindow(lastWindow_) && lastWindow_->IsWindowVisible() &&
                      backend->GetCursorPos() == lastWindow_->ClientToScreen(lastPoint_);
    if (keep) SetTimer(kTimerWatch, kWatchMs);
    else Pop();
    return;
  }
  if (id == kTimerShow && current_ && active_) Show();
}

void CToolTipCtrl::Show() {
  const Tool* tool = current_;
  std::string text = tool->text;
  if (text.empty()) {
    NMTTDISPINFO info;
    info.hdr.hwndFrom = this;
    info.hdr.idFrom = tool->id;
    info.hdr.code = TTN_NEEDTEXT;
    info.uId = tool->id;
    CWnd* window = tool->window;
    window->SendMessage(WM_NOTIFY, WPARAM(tool->id), reinterpret_cast<LPARAM>(&info.hdr));
    // The window's handler may have popped the tip or changed the tools, so `tool` is used again
    // only if it is still the current one.
    if (!IsLiveWindow(this) || current_ != tool) return;
    text = info.text;
  }
  if (text.size() > kMaxText) text.resize(kMaxText);
  // current_ stays set, but with no tip shown and no show timer running, the next move over the
  // tool starts the delay and asks again.
  if (text.empty()) {
    if (IsShown()) ShowWindow(SW_HIDE);
    return;
  }
  SetWindowText(text);
  // Below the pointer, as far as the cursor is tall.
  CPoint at = lastWindow_ && IsLiveWindow(lastWindow_) ? lastWindow_->ClientToScreen(lastPoint_) : lastPoint_;
  const CRect r = GetWindowRect();
  MoveWindow(CRect{at.x, at.y + 20, at.x + std::max(r.Width(), 1), at.y + 20 + std::max(r.Height(), 1)});
  ShowWindow(SW_SHOW);
  SetTimer(kTimerPop, showTime_);
  SetTimer(kTimerWatch, kWatchMs);
}

}  // namespace kv::platform
