// Scroll bars, scrolling the client area, the caret and the system metrics.
#include <algorithm>
#include <cstring>

#include "platform/wnd.h"

namespace kv::platform {
namespace {

// Keeps a window's scroll bar state, moves its drawn pixels when it scrolls, and tracks one caret
// shared by all windows. The scroll setters funnel into SetScrollInfo, which limits the values and
// hands over to ScrollBarChanged to update the style bits, the native side and the client size.
// ScrollWindow shifts the backing image, invalidates the uncovered strips and carries the caret
// along. Caret changes record the drawn rectangle first, then alter the state, then notify the
// backend if there is one.
int BarIndex(int bar) { return bar == SB_VERT ? 1 : bar == SB_CTL ? 2 : 0; }

CWnd::CaretState& CaretRef() {
  static CWnd::CaretState caret;
  return caret;
}

// Where the caret is drawn now: its rectangle while shown, else nothing.
CRect DrawnCaret() {
  const CWnd::CaretState& c = CaretRef();
  return c.owner && c.hidden == 0 ? c.rect : CRect{};
}

// Call this after the state has changed, with the DrawnCaret() result taken before the change. The
// owner is read here, so it must still be set.
void TellCaretChanged(const CRect& before) {
  const CWnd::CaretState& c = CaretRef();
  if (WindowBackend* b = GetBackend()) b->CaretChanged(c.owner, before);
}

// The metrics a window system without a screen answers with.
struct Metric {
  int index, value;
};
constexpr Metric kDefaultMetrics[] = {
    {SM_CXSCREEN, 1024}, {SM_CYSCREEN, 768}, {SM_CXVSCROLL, 16}, {SM_CYHSCROLL, 16}, {SM_CYCAPTION, 19},
    {SM_CXBORDER, 1},    {SM_CYBORDER, 1},   {SM_CXDLGFRAME, 3}, {SM_CYDLGFRAME, 3}, {SM_CYVTHUMB, 16},
    {SM_CXHTHUMB, 16},   {SM_CYMENU, 19},    {SM_CXFRAME, 4},    {SM_CYFRAME, 4},    {SM_CXDOUBLECLK, 4},
    {SM_CYDOUBLECLK, 4}, {SM_CXEDGE, 2},     {SM_CYEDGE, 2},
};

}  // namespace

int GetSystemMetrics(int index) {
  // A backend answer of 0 counts as no answer and falls through to the default table; an index
  // missing there too gives 0.
  if (WindowBackend* b = GetBackend())
    if (int v = b->SystemMetric(index)) return v;
  for (const Metric& m : kDefaultMetrics)
    if (m.index == index) return m.value;
  return 0;
}

// ---------------------------------------------------------------- scroll bars

int ScrollBarState::MaxPos() const { return std::max(min, max - std::max(0, int(page) - 1)); }
// With a page, the range must hold more positions than the page: 0 to 99 with page 100 cannot
// scroll, with page 99 it can.
bool ScrollBarState::CanScroll() const { return page ? max - min + 1 > int(page) : max > min; }

int CWnd::SetScrollInfo(int bar, const SCROLLINFO& info, bool redraw) {
  ScrollBarState& sb = scroll_[BarIndex(bar)];
  if (info.fMask & SIF_RANGE) {
    sb.min = info.nMin;
    sb.max = info.nMax;
  }
  // The page is cut to the number of positions, so the range has to be stored first. An inverted
  // range gives page 0.
  if (info.fMask & SIF_PAGE) sb.page = std::min<UINT>(info.nPage, UINT(std::max(0, sb.max - sb.min + 1)));
  if (info.fMask & SIF_POS) sb.pos = info.nPos;
  // Runs on every call, since a new range or page can strand the old position. Range 0 to 99 with
  // page 20 has MaxPos 80, so position 95 becomes 80. MaxPos is never below min, as std::clamp
  // requires.
  sb.pos = std::clamp(sb.pos, sb.min, sb.MaxPos());
  if (bar != SB_CTL && (info.fMask & (SIF_RANGE | SIF_PAGE))) {
    // A window's bar goes when there is nothing to scroll, unless asked to
    // stay (then it is disabled).
    sb.keepShown = (info.fMask & SIF_DISABLENOSCROLL) != 0;
    sb.shown = sb.CanScroll() || sb.keepShown;
    sb.enabled = sb.CanScroll();
  }
  ScrollBarChanged(bar, redraw);
  return sb.pos;
}

// Only the fields named in the mask are written; the others keep the caller's values.
bool CWnd::GetScrollInfo(int bar, SCROLLINFO& info, UINT mask) const {
  const ScrollBarState& sb = scroll_[BarIndex(bar)];
  info.fMask = mask;
  if (mask & SIF_RANGE) {
    info.nMin = sb.min;
    info.nMax = sb.max;
  }
  if (mask & SIF_PAGE) info.nPage = sb.page;
  if (mask & SIF_POS) info.nPos = sb.pos;
  if (mask & SIF_TRACKPOS) info.nTrackPos = sb.trackPos;
  return true;
}

// Returns the position before the call, whereas SetScrollInfo returns the new, limited one.
int CWnd::SetScrollPos(int bar, int pos, bool redraw) {
  int previous = scroll_[BarIndex(bar)].pos;
  SCROLLINFO info;
  info.fMask = SIF_POS;
  info.nPos = pos;
  SetScrollInfo(bar, info, redraw);
  return previous;
}

int CWnd::GetScrollPos(int bar) const { return scroll_[BarIndex(bar)].pos; }

// Setting a range also limits the current position again and, for a window's own bar, decides anew
// whether it shows, dropping an earlier SIF_DISABLENOSCROLL.
void CWnd::SetScrollRange(int bar, int min, int max, bool redraw) {
  SCROLLINFO info;
  info.fMask = SIF_RANGE;
  info.nMin = min;
  info.nMax = max;
  SetScrollInfo(bar, info, redraw);
}

void CWnd::GetScrollRange(int bar, int* min, int* max) const {
  const ScrollBarState& sb = scroll_[BarIndex(bar)];
  if (min) *min = sb.min;
  if (max) *max = sb.max;
}

void CWnd::ShowScrollBar(int bar, bool show) {
  for (int b : {SB_HORZ, SB_VERT})
    if (bar == b || bar == SB_BOTH) scroll_[b].shown = show;
  // A scroll bar control is a window itself, so it is shown or hidden as one and the style bits
  // are left alone.
  if (bar == SB_CTL) {
    ShowWindow(show ? SW_SHOW : SW_HIDE);
    return;
  }
  ScrollBarChanged(bar, true);
}

bool CWnd::EnableScrollBar(int bar, bool enable) {
  bool changed = false;
  for (int b : {SB_HORZ, SB_VERT, SB_CTL})
    if (bar == b || (bar == SB_BOTH && b != SB_CTL)) {
      // The old state is compared before it is overwritten; the result is true if at least one
      // addressed bar changed. SB_BOTH leaves the control's entry out.
      changed = changed || scroll_[BarIndex(b)].enabled != enable;
      scroll_[BarIndex(b)].enabled = enable;
    }
  ScrollBarChanged(bar, true);
  return changed;
}

void CWnd::ScrollBarChanged(int bar, bool) {
  if (bar != SB_CTL) {
    // The style tells which of the window's bars show, as it does for the
    // system we mirror.
    unsigned style = style_ & ~(WS_HSCROLL | WS_VSCROLL);
    if (scroll_[SB_HORZ].shown) style |= WS_HSCROLL;
    if (scroll_[SB_VERT].shown) style |= WS_VSCROLL;
    style_ = style;
  }
  SyncNative(NativeChange::ScrollBars);
  // A bar that came or went changes the client area.
  if (bar != SB_CTL && created_) {
    // The client size is compared with the last one recorded, and the resize handling runs with
    // the unchanged outer size only if they differ.
    CRect client = GetClientRect();
    if (client.Width() != clientCx_ || client.Height() != clientCy_)
      NativeResized(rect_.Width(), rect_.Height());
  }
}

// ---------------------------------------------------------------- scrolling

void CWnd::ScrollWindow(int dx, int dy, const CRect* rect) {
  CRect client = GetClientRect();
  BackingImage();  // the pixels moved are the drawn ones, made now if never drawn
  CRect area = rect ? *rect : client;
  area = {std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, backing_.Width()),
          std::min(area.bottom, backing_.Height())};
  if (area.IsRectEmpty() || (dx == 0 && dy == 0)) return;
  int w = area.Width(), h = area.Height();
  // Rows move in the direction that never reads a row already overwritten.
  if (std::abs(dx) < w && std::abs(dy) < h) {
    int rows = h - std::abs(dy);
    int cols = w - std::abs(dx);
    int srcX = area.left + std::max(0, -dx), dstX = area.left + std::max(0, dx);
    for (int i = 0; i < rows; ++i) {
      // With 100 rows and dy 30, rows 69 down to 0 are copied to 99 down to 30; with dy -30, rows
      // 30 to 99 go to 0 to 69 from the top.
      int r = dy > 0 ? rows - 1 - i : i;
      int srcY = area.top + std::max(0, -dy) + r, dstY = area.top + std::max(0, dy) + r;
      std::uint32_t* bits = backing_.Bits();
      // Source and destination overlap within one row when dy is 0, which memmove allows and
      // memcpy does not.
      std::memmove(bits + std::size_t(dstY) * backing_.Width() + dstX, bits + std::size_t(srcY) * backing_.Width() + srcX,
                   std::size_t(cols) * 4);
    }
  }
  // The strips the move uncovered are painted again.
  if (dy > 0) {
    // The strip is capped at the area's height, so a scroll by the full height or more copies
    // nothing and repaints the whole area.
    CRect r{area.left, area.top, area.right, area.top + std::min(h, dy)};
    InvalidateRect(&r, true);
  } else if (dy < 0) {
    CRect r{area.left, area.bottom - std::min(h, -dy), area.right, area.bottom};
    InvalidateRect(&r, true);
  }
  if (dx > 0) {
    CRect r{area.left, area.top, area.left + std::min(w, dx), area.bottom};
    InvalidateRect(&r, true);
  } else if (dx < 0) {
    CRect r{area.right - std::min(w, -dx), area.top, area.right, area.bottom};
    InvalidateRect(&r, true);
  }
  // The caret moves with the pixels under it.
  CaretState& c = CaretRef();
  // Only this window's caret moves, and only if its top left corner lay in the scrolled area.
  if (c.owner == this && area.PtInRect(c.rect.TopLeft())) {
    CRect before = DrawnCaret();
    c.rect.OffsetRect(dx, dy);
    TellCaretChanged(before);
  }
  PresentBacking(&area);
}

// ---------------------------------------------------------------- the caret

const CWnd::CaretState& CWnd::Caret() { return CaretRef(); }

// Replaces the current caret, whichever window owns it. The new one starts hidden at 0,0, at least
// one pixel each way, and needs a ShowCaret to appear.
void CWnd::CreateSolidCaret(int width, int height) {
  DestroyCaret();
  CaretState& c = CaretRef();
  c.owner = this;
  c.rect = {0, 0, std::max(1, width), std::max(1, height)};
  c.hidden = 1;
}

// Hiding is counted: after creation and one HideCaret the count is 2, so two calls are needed
// before the caret is drawn. Extra calls do nothing.
void CWnd::ShowCaret() {
  CaretState& c = CaretRef();
  if (c.owner != this || c.hidden == 0) return;
  CRect before = DrawnCaret();
  --c.hidden;
  TellCaretChanged(before);
}

void CWnd::HideCaret() {
  CaretState& c = CaretRef();
  if (c.owner != this) return;
  CRect before = DrawnCaret();
  ++c.hidden;
  TellCaretChanged(before);
}

void CWnd::DestroyCaret() {
  CaretState& c = CaretRef();
  if (!c.owner) return;
  CRect before = DrawnCaret();
  // The owner is saved because the reset clears it, and the backend still has to be told whose
  // caret went.
  CWnd* owner = c.owner;
  c = CaretState{};
  if (WindowBackend* b = GetBackend()) b->CaretChanged(owner, before);
}

void CWnd::SetCaretPos(CPoint p) {
  CaretState& c = CaretRef();
  if (!c.owner) return;
  CRect before = DrawnCaret();
  // Offsetting by the distance to the new top left corner keeps the caret's size.
  c.rect.OffsetRect(p.x - c.rect.left, p.y - c.rect.top);
  TellCaretChanged(before);
}

CPoint CWnd::GetCaretPos() { return CaretRef().rect.TopLeft(); }

}  // namespace kv::platform
