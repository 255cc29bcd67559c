// Commands: numeric ids shared by menus, accelerators, tool bars and the
// objects that handle them. Every window (and the application) is a command
// target with its own table of handlers and update handlers; frames route a
// command to the active view first, then to themselves, then onwards.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_types.h"

namespace kv::platform {

class CCmdTarget;
class CMenu;

// The state an update handler sets for one command: enabled, check mark and
// text. A menu item or a tool button applies it afterwards.
class CCmdUI {
 public:
  explicit CCmdUI(UINT id = 0) : m_nID(id) {}
  void Enable(bool on = true) {
    enabled = on;
    enableChanged = true;
  }
  void SetCheck(int state = 1) { check = state; }
  void SetText(std::string_view t) {
    text = t;
    textChanged = true;
  }
  // The tip a menu entry shows while the pointer rests on it, greyed or not.
  void SetTip(std::string_view t) {
    tip = t;
    tipChanged = true;
  }
  // Asks the target (through its routing) to update this entry. With
  // `disableIfNoHandler`, a command nobody handles is disabled. Returns true
  // when some handler answered.
  bool DoUpdate(CCmdTarget* target, bool disableIfNoHandler);

  UINT m_nID = 0;
  CMenu* m_pMenu = nullptr;  // the menu holding the entry, when it is a menu item
  int m_nIndex = -1;         // its position there
  bool enabled = true;
  bool enableChanged = false;
  int check = -1;            // -1 unchanged
  std::string text;
  bool textChanged = false;
  std::string tip;
  bool tipChanged = false;
};

class CCmdTarget {
 public:
  using Handler = std::function<void(UINT id)>;
  using UpdateHandler = std::function<void(CCmdUI& ui)>;

  virtual ~CCmdTarget() = default;

  // Routing entry. `code` is CN_COMMAND (run the handler) or
  // CN_UPDATE_COMMAND_UI (run the update handler on `ui`). True when handled.
  virtual bool OnCmdMsg(UINT id, int code, CCmdUI* ui);

  // Handlers of this object.
  void MapCommand(UINT id, Handler handler) { MapCommandRange(id, id, std::move(handler)); }
  void MapCommandRange(UINT first, UINT last, Handler handler);
  void MapUpdate(UINT id, UpdateHandler update) { MapUpdateRange(id, id, std::move(update)); }
  void MapUpdateRange(UINT first, UINT last, UpdateHandler update);

 protected:
  // This object's own table only (no routing).
  bool DispatchOwnCommand(UINT id, int code, CCmdUI* ui);

 private:
  struct Entry {
    UINT first, last;
    Handler handler;
    UpdateHandler update;
  };
  std::vector<Entry> commandMap_;
};

}  // namespace kv::platform
