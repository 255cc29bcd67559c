// Tool bars: a row of command buttons with pictures, kept by a frame and
// docked along one of its sides, or floating in a small window of its own.
// A button sends its command to the frame; its enabled and checked state
// follow the command's update handler while the program is idle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pixel_image.h"
#include "platform/wnd.h"

namespace kv::platform {

class CFrameWnd;

constexpr UINT ID_SEPARATOR = 0;
// The ground of a bar's pictures (the grey of a button face): the screen
// shows it in the system's button-face colour, and follows a change of it.
constexpr std::uint32_t kToolImageFace = 0xffc0c0c0u;
// A picture as the screen shows it: its face-grey pixels in the system's
// button-face colour.
PixelImage ShownToolImage(const PixelImage& image);
// Button styles.
enum : unsigned { TBBS_BUTTON = 0, TBBS_SEPARATOR = 1, TBBS_CHECKBOX = 2, TBBS_CHECKED = 0x100, TBBS_DISABLED = 0x400 };
// Sides of a frame a bar docks to.
enum : unsigned {
  CBRS_ALIGN_LEFT = 0x1000, CBRS_ALIGN_TOP = 0x2000, CBRS_ALIGN_RIGHT = 0x4000, CBRS_ALIGN_BOTTOM = 0x8000,
  CBRS_ALIGN_ANY = 0xF000,
};

// The items of a bar that wraps: buttons 23x22, gaps 5 wide, inside a
// border of 3 pixels.
constexpr CSize kWrapButton{23, 22};
constexpr int kWrapGap = 5, kWrapBorder = 3;

class CToolBar : public CWnd {
 public:
  struct Button {
    UINT id = ID_SEPARATOR;
    unsigned style = TBBS_SEPARATOR;
    int image = -1;  // index in the picture strip
  };

  // A bar of `frame` docked at its top; `title` names it while it floats.
  bool Create(CFrameWnd* frame, UINT id, std::string_view title);
  // A bar standing in a dialog (or another window) at `at`, its buttons
  // sending their commands to `parent`; it never moves.
  bool CreateIn(CWnd* parent, UINT id, const CRect& at);
  // The button pictures: images `imageSize` wide side by side in `strip`.
  void SetImages(const PixelImage& strip, CSize imageSize);
  // One button per id (ID_SEPARATOR a gap), taking the pictures in order.
  bool SetButtons(const UINT* ids, int count);
  void SetButtonInfo(int index, UINT id, unsigned style, int image);
  int GetCount() const { return int(buttons_.size()); }
  const Button& GetButton(int index) const { return buttons_[size_t(index)]; }
  int CommandToIndex(UINT id) const;
  unsigned GetButtonStyle(int index) const;
  void SetButtonStyle(int index, unsigned style);
  const PixelImage& Images() const { return images_; }
  CSize ImageSize() const { return imageSize_; }
  // A button's rectangle in the bar's client area as the screen shows it;
  // empty while the bar is hidden or without a screen.
  CRect GetItemRect(int index);

  // The sides (CBRS_ALIGN_ bits) the bar may dock to; none: it stays put.
  void EnableDocking(unsigned sides);
  unsigned DockingSides() const { return dockSides_; }
  // A bar standing in a window that is no frame (a dialog): the side of
  // that window it runs along, which sets its direction.
  void SetSide(unsigned side);
  // The side it stands on, 0 while it floats.
  unsigned DockedSide() const { return floating_ ? 0 : side_; }
  bool IsFloating() const { return floating_; }
  CPoint FloatPosition() const { return floatAt_; }
  CFrameWnd* DockFrame() const { return frame_; }
  // The window the buttons send their commands to.
  CWnd* CommandTarget() const { return target_; }

  // Room at the bar's start for child windows (a list, a drop-down list)
  // placed at (3, 3); empty for a bar of buttons only.
  void SetContentSize(CSize size);
  CSize ContentSize() const { return contentSize_; }

  // A bar that stands in a document window or a dialog wraps its items:
  // along a top in rows as wide as `room`, down a side in columns (as many
  // as its height needs, at most 8 and no more than `room`'s width takes).
  // The item rectangles in the bar and, with `size`, the bar's size.
  std::vector<CRect> WrapLayout(CSize room, CSize* size) const;

  void OnIdleUpdateCmdUI(bool disableIfNoHandler) override;
  // The system's colours changed: the buttons are drawn again in them.
  void OnSysColorChange() override;
  // The screen reports where the user dragged the bar.
  void NativeDocked(unsigned side, bool floating, CPoint at);
  // The bar was docked to another side or floated (by the user or the program).
  virtual void OnDockChanged() {}

 protected:
  // Enabled and checked states of the buttons from `target`'s handlers.
  void UpdateButtonStates(CCmdTarget* target, bool disableIfNoHandler);

 private:
  friend class CFrameWnd;
  CFrameWnd* frame_ = nullptr;
  CWnd* target_ = nullptr;
  std::vector<Button> buttons_;
  PixelImage images_;
  CSize imageSize_{16, 15};
  CSize contentSize_;
  unsigned dockSides_ = 0;
  unsigned side_ = CBRS_ALIGN_TOP;
  bool floating_ = false;
  CPoint floatAt_;
};

// What the program says about every bar: `hover` when the mouse comes over
// a button (its index) or over the bar beside its buttons (-1);
// `hoverWindow` while it moves over one of the bar's own windows (a list,
// a drop-down list: its id and the point in its client area); `leave` when
// it leaves the bar; `tip` the tool tip of a button (its command) or of a
// child window (its id), "" for none. Without a `tip` a button's tip is
// its prompt's short text.
struct ToolBarHooks {
  std::function<void(CToolBar& bar, int index)> hover;
  std::function<void(CToolBar& bar, UINT id, CPoint client)> hoverWindow;
  std::function<void(CToolBar& bar)> leave;
  std::function<std::string(CToolBar& bar, UINT id)> tip;
};
ToolBarHooks& GetToolBarHooks();
// The tip the screen shows, at most 79 characters.
std::string ToolTipText(CToolBar& bar, UINT id);
// The short text of a command's prompt: what follows its newline.
std::string ShortPrompt(UINT id);

// Where one bar stands, as a profile keeps it between sessions.
struct ControlBarState {
  UINT barId = 0;  // 0: no bar (a section left over, skipped)
  bool visible = true;
  bool floating = false;
  unsigned side = CBRS_ALIGN_TOP;  // the side it docks to
  CPoint floatAt;                  // its screen point while it floats
};

// The layout of a frame's bars and the size of the screen it was taken on:
// a floating bar's place follows a screen of another size.
struct CDockState {
  std::vector<ControlBarState> bars;
  CSize screen;
};

// One bar's keys in its profile section: "BarID", "Visible", "Floating",
// "Side" (the CBRS_ALIGN_ bit), "XPos" and "YPos" (where it floats). A
// missing key reads as its default; a section without "BarID" is no bar.
using ProfileIntWriter = std::function<void(const char* key, int value)>;
using ProfileIntReader = std::function<int(const char* key, int fallback)>;
void SaveControlBarState(const ControlBarState& bar, const ProfileIntWriter& write);
ControlBarState LoadControlBarState(const ProfileIntReader& read);

}  // namespace kv::platform
