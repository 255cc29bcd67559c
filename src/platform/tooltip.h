// Tool tips ("tooltips_class32"): a small window of text that appears when
// the mouse rests on a tool (a window, or a rectangle of one) and goes when
// it moves off, a button is pressed or the tip is deactivated. The windows
// of the tools relay their mouse messages to it (RelayEvent). A tool added
// without a text asks its window for one each time (TTN_NEEDTEXT).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wnd.h"

namespace kv::platform {

class CToolTipCtrl : public CWnd {
 public:
  ~CToolTipCtrl() override;
  // The mouse rests this long before a tip shows; a tip stays this long.
  static constexpr UINT kInitialDelayMs = 500;
  static constexpr UINT kShowTimeMs = 5000;
  // At most this many characters are shown.
  static constexpr size_t kMaxText = 79;
  // The delays a tip's owner may set (SetDelayTime).
  enum DelayKind : UINT { TTDT_AUTOMATIC = 0, TTDT_RESHOW = 1, TTDT_AUTOPOP = 2, TTDT_INITIAL = 3 };

  bool Create(CWnd* owner);
  // `rect` in the window's client coordinates (null: all of the window).
  bool AddTool(CWnd* window, std::string_view text = {}, const CRect* rect = nullptr, UINT id = 0);
  void DelTool(CWnd* window, UINT id = 0);
  void UpdateTipText(std::string_view text, CWnd* window, UINT id = 0);
  // An inactive tip shows nothing; activated again, the tool under the mouse
  // is asked for a new text when the mouse next moves.
  void Activate(bool active);
  // A mouse message of a tool's window.
  void RelayEvent(const MSG& msg);
  void Pop();
  // The rest before a tip shows (TTDT_INITIAL) or the time it stays
  // (TTDT_AUTOPOP); TTDT_AUTOMATIC restores both.
  void SetDelayTime(UINT kind, UINT ms);
  UINT InitialDelay() const { return initialDelay_; }

  bool IsShown() const { return IsWindowVisible(); }
  void OnTimer(UINT id) override;

 private:
  struct Tool {
    CWnd* window;
    UINT id;
    CRect rect;
    bool wholeWindow;
    std::string text;  // empty: ask the window
  };
  const Tool* ToolAt(CWnd* window, CPoint p) const;
  void Show();
  std::vector<Tool> tools_;
  bool active_ = true;
  const Tool* current_ = nullptr;
  CWnd* lastWindow_ = nullptr;
  CPoint lastPoint_;
  UINT initialDelay_ = kInitialDelayMs;
  UINT showTime_ = kShowTimeMs;
};

// Hides every tip shown (a modal dialog opens over them).
void PopAllToolTips();

}  // namespace kv::platform
