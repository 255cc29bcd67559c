/*
 * Keeps the buttons, pictures and docking state of tool bars, and the frame's operations that
 * place, show, save and restore them. Setters change the members first and then call SyncNative,
 * so the native side is told once the new state stands; NativeDocked goes the other way and takes
 * over a placement already made on the screen. The member frame_ separates two uses: Create sets
 * it, and the frame's functions and idle updates act only on such bars, while CreateIn leaves it
 * null and SetSide serves those. While a bar floats, side_ keeps the last docked side.
 */
#include "platform/tool_bar.h"

#include <algorithm>
#include <cstdint>

#include "platform/frame.h"
#include "platform/resource_registry.h"
#include "platform/window_backend.h"

namespace kv::platform {

ToolBarHooks& GetToolBarHooks() {
  static ToolBarHooks hooks;
  return hooks;
}

// A prompt "Open a file\nOpen" gives "Open"; a prompt without a newline, or an id without a
// string, gives an empty text.
std::string ShortPrompt(UINT id) {
  const std::string prompt = LoadString(id);
  const size_t nl = prompt.find('\n');
  return nl == std::string::npos ? std::string() : prompt.substr(nl + 1);
}

// A `tip` hook replaces the prompt lookup entirely: an empty answer from it stays empty and does
// not fall back to ShortPrompt.
std::string ToolTipText(CToolBar& bar, UINT id) {
  const ToolBarHooks& hooks = GetToolBarHooks();
  std::string text = hooks.tip ? hooks.tip(bar, id) : ShortPrompt(id);
  if (text.size() > 79) text.resize(79);
  return text;
}

bool CToolBar::Create(CFrameWnd* frame, UINT id, std::string_view title) {
  if (!frame) return false;
  frame_ = frame;
  target_ = frame;
  // The bar is as wide as the frame's client area and 8 pixels taller than its pictures: 15 + 8 =
  // 23 with the default size. Pictures set later do not change this rectangle.
  CRect r{0, 0, frame->GetClientRect().Width(), imageSize_.cy + 8};
  return CreateWindowObj("ToolbarWindow32", title, WS_CHILD | WS_VISIBLE, r, frame, id);
}

bool CToolBar::CreateIn(CWnd* parent, UINT id, const CRect& at) {
  if (!parent) return false;
  target_ = parent;
  return CreateWindowObj("ToolbarWindow32", "", WS_CHILD | WS_VISIBLE, at, parent, id);
}

void CToolBar::SetImages(const PixelImage& strip, CSize imageSize) {
  images_ = strip;
  imageSize_ = imageSize;
  SyncNative(NativeChange::Items);
}

// Replaces all buttons. Gaps keep Button's defaults and use up no picture, so the ids {10,
// ID_SEPARATOR, 11} get the pictures 0, -1 and 1.
bool CToolBar::SetButtons(const UINT* ids, int count) {
  buttons_.clear();
  int image = 0;
  for (int i = 0; i < count; ++i) {
    Button b;
    b.id = ids[i];
    if (b.id != ID_SEPARATOR) {
      b.style = TBBS_BUTTON;
      b.image = image++;
    }
    buttons_.push_back(b);
  }
  SyncNative(NativeChange::Items);
  return true;
}

// Replaces the whole button, its checked and disabled bits included; an index out of range is
// ignored.
void CToolBar::SetButtonInfo(int index, UINT id, unsigned style, int image) {
  if (index < 0 || index >= GetCount()) return;
  buttons_[size_t(index)] = Button{id, style, image};
  SyncNative(NativeChange::Items);
}

// Gaps are passed over even when their id matches, since SetButtonInfo can give a gap any id. The
// first match wins, and -1 means none.
int CToolBar::CommandToIndex(UINT id) const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i].id == id && !(buttons_[i].style & TBBS_SEPARATOR)) return int(i);
  return -1;
}

unsigned CToolBar::GetButtonStyle(int index) const {
  return index >= 0 && index < GetCount() ? buttons_[size_t(index)].style : 0;
}

void CToolBar::SetButtonStyle(int index, unsigned style) {
  // An unchanged style returns early, which spares the native bar a needless update.
  if (index < 0 || index >= GetCount() || buttons_[size_t(index)].style == style) return;
  buttons_[size_t(index)].style = style;
  SyncNative(NativeChange::Items);
}

CRect CToolBar::GetItemRect(int index) {
  CRect r;
  if (WindowBackend* b = GetBackend()) b->ToolBarItemRect(*this, index, r);
  return r;
}

void CToolBar::SetContentSize(CSize size) {
  contentSize_ = size;
  SyncNative(NativeChange::Items);
}

void CToolBar::EnableDocking(unsigned sides) {
  // Bits outside the four sides are dropped. With no side left, DockControlBar refuses the bar,
  // though FloatControlBar does not look at these bits.
  dockSides_ = sides & CBRS_ALIGN_ANY;
  SyncNative(NativeChange::Docking);
}

// Computes positions only and changes nothing in the bar. The result has one rectangle per item,
// gaps included, so its indexes match those of the buttons.
std::vector<CRect> CToolBar::WrapLayout(CSize room, CSize* size) const {
  const bool horizontal = side_ != CBRS_ALIGN_LEFT && side_ != CBRS_ALIGN_RIGHT;
  const int b = kWrapBorder, bw = kWrapButton.cx, bh = kWrapButton.cy;
  std::vector<CRect> rects(buttons_.size());
  auto gap = [&](size_t i) { return (buttons_[i].style & TBBS_SEPARATOR) != 0; };
  if (horizontal) {
    int x = b, y = b;
    bool rowUsed = false;
    for (size_t i = 0; i < buttons_.size(); ++i) {
      const int w = gap(i) ? kWrapGap : bw;
      // An item moves to a new row only if the current one already holds something, so a room
      // narrower than one button still places one per row. In a room 100 wide the limit is 97:
      // four buttons end at 95, and the fifth would end at 118 and wraps.
      if (rowUsed && x + w > room.cx - b) {
        x = b;
        y += bh;
        rowUsed = false;
      }
      if (gap(i) && !rowUsed) {  // a gap starting a row takes no room
        rects[i] = CRect{x, y, x, y + bh};
        continue;
      }
      rects[i] = CRect{x, y, x + w, y + bh};
      x += w;
      rowUsed = true;
    }
    if (size) *size = CSize{room.cx, y + bh + b};
    return rects;
  }
  // Down a side: columns of at most `limit` pixels; the columns the items
  // need at the room's height, as many as the width allows (at most 8),
  // the columns made longer when they are fewer.
  auto flow = [&](int limit, bool place) {
    int column = 0, y = b;
    bool used = false;
    for (size_t i = 0; i < buttons_.size(); ++i) {
      const int h = gap(i) ? kWrapGap : bh;
      if (used && y + h > limit + b) {
        ++column;
        y = b;
        used = false;
      }
      const int x = b + column * bw;
      if (gap(i) && !used) {
        if (place) rects[i] = CRect{x, y, x + bw, y};
        continue;
      }
      if (place) rects[i] = CRect{x, y, x + bw, y + h};
      y += h;
      used = true;
    }
    return column + 1;
  };
  // Ten buttons in a room 52 by 100: 94 usable pixels take four per column, so three columns are
  // needed, but the width takes (52 - 6) / 23 = 2. The outer max keeps at least one column in a
  // very narrow room.
  const int columns = std::max(1, std::min({8, (room.cx - 2 * b) / bw, flow(room.cy - 2 * b, false)}));
  // The limit then grows pixel by pixel until the items fit; in that example it stops at 110, five
  // buttons of 22 in each column. The loop ends because there is at least one column, and a tall
  // enough column holds everything.
  int limit = std::max(room.cy - 2 * b, bh);
  while (flow(limit, false) > columns) ++limit;
  flow(limit, true);
  if (size) *size = CSize{columns * bw + 2 * b, room.cy};
  return rects;
}

void CToolBar::SetSide(unsigned side) {
  // A bar made by Create gets its side from DockControlBar or NativeDocked instead.
  if (frame_ || side_ == side) return;
  side_ = side;
  SyncNative(NativeChange::Docking);
}

// Recolours a copy, so the given picture keeps its grey and can be converted again after a colour
// change. The comparison ignores the top byte, and without a backend the copy is returned
// unchanged.
PixelImage ShownToolImage(const PixelImage& image) {
  PixelImage shown = image;
  WindowBackend* backend = GetBackend();
  if (!backend) return shown;
  const std::uint32_t face = PixelImage::FromColor(backend->SystemColor(1));
  for (int y = 0; y < shown.Height(); ++y)
    for (int x = 0; x < shown.Width(); ++x)
      if ((shown.Pixel(x, y) & 0xffffffu) == (kToolImageFace & 0xffffffu)) shown.SetPixel(x, y, face);
  return shown;
}

void CToolBar::OnSysColorChange() { SyncNative(NativeChange::Items); }

void CToolBar::OnIdleUpdateCmdUI(bool disableIfNoHandler) {
  if (frame_ && IsWindowVisible()) UpdateButtonStates(frame_, disableIfNoHandler);
}

// Asks the target about each command in turn. An answer that leaves enabling or checking untouched
// keeps the button's present bit, and the native bar is updated at most once, after the loop.
void CToolBar::UpdateButtonStates(CCmdTarget* target, bool disableIfNoHandler) {
  bool changed = false;
  for (Button& b : buttons_) {
    if (b.style & TBBS_SEPARATOR) continue;
    CCmdUI ui(b.id);
    ui.DoUpdate(target, disableIfNoHandler);
    unsigned style = b.style;
    if (ui.enableChanged) style = ui.enabled ? style & ~TBBS_DISABLED : style | TBBS_DISABLED;
    if (ui.check >= 0) style = ui.check ? style | TBBS_CHECKED : style & ~TBBS_CHECKED;
    if (style != b.style) {
      b.style = style;
      changed = true;
    }
  }
  if (changed) SyncNative(NativeChange::Items);
}

void CToolBar::NativeDocked(unsigned side, bool floating, CPoint at) {
  // Moving a bar that already floats only stores the new point and does not count as a dock
  // change. A side of 0 keeps the last one.
  const bool changed = floating != floating_ || (!floating && side && side != side_);
  floating_ = floating;
  if (floating) floatAt_ = at;
  else if (side) side_ = side;
  if (changed) OnDockChanged();
}

// ---------------------------------------------------------------- frame side

bool CFrameWnd::DockControlBar(CToolBar* bar, unsigned side) {
  // The side must be allowed by the caller, the frame and the bar alike; otherwise nothing changes
  // and the caller can try another side, as SetDockState does.
  if (!bar || bar->frame_ != this || !(side & dockSides_ & bar->dockSides_)) return false;
  bar->side_ = side;
  bar->floating_ = false;
  bar->SyncNative(NativeChange::Docking);
  bar->OnDockChanged();
  return true;
}

bool CFrameWnd::FloatControlBar(CToolBar* bar, CPoint screen) {
  if (!bar || bar->frame_ != this) return false;
  // side_ is left alone here, so the bar still knows where it last stood.
  bar->floating_ = true;
  bar->floatAt_ = screen;
  bar->SyncNative(NativeChange::Docking);
  bar->OnDockChanged();
  return true;
}

void CFrameWnd::ShowControlBar(CToolBar* bar, bool show) {
  if (bar && bar->frame_ == this) bar->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

CToolBar* CFrameWnd::GetControlBar(UINT id) const {
  for (CWnd* child : Children())
    if (auto* bar = dynamic_cast<CToolBar*>(child); bar && bar->frame_ == this && bar->GetDlgCtrlID() == id)
      return bar;
  return nullptr;
}

// Refills `state` from the live bars of this frame. The screen size goes with them because
// SetDockState scales floating places by it.
void CFrameWnd::GetDockState(CDockState& state) const {
  state.bars.clear();
  state.screen = CSize{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  for (CWnd* child : Children()) {
    auto* bar = dynamic_cast<CToolBar*>(child);
    if (!bar || bar->frame_ != this || !IsLiveWindow(bar)) continue;
    state.bars.push_back({UINT(bar->GetDlgCtrlID()), bar->IsWindowVisible(), bar->floating_, bar->side_, bar->floatAt_});
  }
}

void CFrameWnd::SetDockState(const CDockState& state) {
  // With a saved width of 1024 and a present one of 2048, x = 300 becomes 600. The product is
  // taken in 64 bits so that it can't overflow, and an unknown (zero) size leaves the value as it
  // is.
  const CSize screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // A place on a screen of another size keeps its share of the screen.
  auto scale = [](int v, int from, int to) { return from > 0 && to > 0 && from != to ? int(int64_t(v) * to / from) : v; };
  for (const ControlBarState& s : state.bars) {
    CToolBar* bar = s.barId ? GetControlBar(s.barId) : nullptr;
    if (!bar) continue;
    if (s.floating)
      FloatControlBar(bar, CPoint{scale(s.floatAt.x, state.screen.cx, screen.cx), scale(s.floatAt.y, state.screen.cy, screen.cy)});
    else if (!DockControlBar(bar, s.side))
      DockControlBar(bar, bar->side_);  // a side no longer allowed: where it stood
    // Visibility comes last, after the bar has been placed.
    ShowControlBar(bar, s.visible);
  }
}

namespace {
// These values index kBarKeys, so both lists must keep the same order.
enum BarKey { kBarId, kBarVisible, kBarFloating, kBarSide, kBarX, kBarY };
constexpr const char* kBarKeys[] = {"BarID", "Visible", "Floating", "Side", "XPos", "YPos"};
}  // namespace

void SaveControlBarState(const ControlBarState& bar, const ProfileIntWriter& write) {
  write(kBarKeys[kBarId], int(bar.barId));
  write(kBarKeys[kBarVisible], bar.visible ? 1 : 0);
  write(kBarKeys[kBarFloating], bar.floating ? 1 : 0);
  write(kBarKeys[kBarSide], int(bar.side));
  write(kBarKeys[kBarX], bar.floatAt.x);
  write(kBarKeys[kBarY], bar.floatAt.y);
}

// Each key is read with a fallback, so an empty section gives a visible, docked bar with id 0,
// which SetDockState skips. Negative ids also become 0.
ControlBarState LoadControlBarState(const ProfileIntReader& read) {
  ControlBarState bar;
  const int id = read(kBarKeys[kBarId], 0);
  bar.barId = id > 0 ? UINT(id) : 0;
  bar.visible = read(kBarKeys[kBarVisible], 1) != 0;
  bar.floating = read(kBarKeys[kBarFloating], 0) != 0;
  // A value with two side bits, such as 0x3000, equals none of the four sides and is read as the
  // top.
  const unsigned side = unsigned(read(kBarKeys[kBarSide], int(CBRS_ALIGN_TOP)));
  // One side, or the top for a value that names none.
  bar.side = (side == CBRS_ALIGN_LEFT || side == CBRS_ALIGN_TOP || side == CBRS_ALIGN_RIGHT || side == CBRS_ALIGN_BOTTOM)
                 ? side : unsigned(CBRS_ALIGN_TOP);
  bar.floatAt = CPoint{read(kBarKeys[kBarX], 0), read(kBarKeys[kBarY], 0)};
  return bar;
}

}  // namespace kv::platform
