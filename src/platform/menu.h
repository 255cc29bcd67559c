// Menus: a plain tree of items (text, command id, flags, sub-menu). Menu
// resources are loaded into it; the native backend mirrors it as a menu bar
// or popup and rebuilds its mirror when the tree changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_types.h"

namespace kv::platform {

class CCmdTarget;

enum : unsigned {
  MF_STRING = 0, MF_BYCOMMAND = 0, MF_ENABLED = 0, MF_UNCHECKED = 0, MF_GRAYED = 1, MF_DISABLED = 2,
  MF_CHECKED = 8, MF_POPUP = 0x10, MF_MENUBARBREAK = 0x20, MF_MENUBREAK = 0x40, MF_OWNERDRAW = 0x100,
  MF_BYPOSITION = 0x400, MF_SEPARATOR = 0x800,
};

struct MenuTemplateItem;

class CMenu {
 public:
  struct Item {
    UINT id = 0;
    unsigned flags = 0;
    std::string text;
    std::unique_ptr<CMenu> popup;
    std::intptr_t data = 0;  // an owner-drawn item's data, handed back when it is measured and drawn
    std::string tip;         // shown while the pointer rests on the entry (why it is greyed)
  };

  CMenu() = default;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  // Builds the menu from menu resource `id`; false when there is none.
  bool LoadMenu(UINT id);
  void LoadFromTemplate(const std::vector<MenuTemplateItem>& items);

  bool AppendMenu(unsigned flags, UINT id = 0, std::string_view text = {});
  // An item its owner measures and draws (WM_MEASUREITEM, WM_DRAWITEM with
  // ODT_MENU); `itemData` comes back in both.
  bool AppendOwnerDrawn(unsigned flags, UINT id, std::intptr_t itemData);
  CMenu* AppendPopup(std::string_view text, unsigned flags = 0);
  bool InsertMenu(int position, unsigned flags, UINT id, std::string_view text);
  // Puts a popup in at a position (the end when out of range); a null popup
  // inserts an empty one. Returns the popup.
  CMenu* InsertPopup(int position, std::string_view text, std::unique_ptr<CMenu> popup = nullptr);
  // Takes the popup at a position out of the menu without destroying it (a
  // menu bar swapped for a mode keeps its popups to put them back); null
  // when the position holds no popup.
  std::unique_ptr<CMenu> DetachPopup(int position, std::string* text = nullptr);
  // Removes an item by id or by position (MF_BYPOSITION); a popup is destroyed.
  bool RemoveMenu(UINT idOrPosition, unsigned flags);
  bool DeleteMenu(UINT idOrPosition, unsigned flags) { return RemoveMenu(idOrPosition, flags); }

  int GetMenuItemCount() const { return int(items_.size()); }
  // The command id at a position: 0 for a separator, -1 for a popup.
  int GetMenuItemID(int position) const;
  CMenu* GetSubMenu(int position) const;
  std::string GetMenuString(UINT idOrPosition, unsigned flags) const;
  bool ModifyMenuText(UINT idOrPosition, unsigned flags, std::string_view text);
  // Returns the previous state (MF_GRAYED/MF_CHECKED), or -1 when not found.
  int EnableMenuItem(UINT idOrPosition, unsigned flags);
  int CheckMenuItem(UINT idOrPosition, unsigned flags);
  unsigned GetMenuState(UINT idOrPosition, unsigned flags) const;
  const Item* ItemAt(int position) const;
  const std::vector<Item>& Items() const { return items_; }
  // Finds the menu (this or a sub-menu) holding command `id`, and its position.
  CMenu* FindMenuItem(UINT id, int* position);

  // Runs the update handlers of every item through `target` (the items'
  // enabled, checked and text state follow); a sub-menu whose commands are
  // all disabled is greyed.
  void UpdateItems(CCmdTarget* target, bool disableIfNoHandler);

  // Native mirror and change count (the backend rebuilds when it changed).
  void* native = nullptr;
  unsigned changeCount = 0;

 private:
  Item* Find(UINT idOrPosition, unsigned flags);
  const Item* Find(UINT idOrPosition, unsigned flags) const;
  void Changed() { ++changeCount; }
  std::vector<Item> items_;
};

// Each pop-up menu the program tracks (`WindowBackend::TrackPopupMenu`) is
// shown to the observer as it opens: the window tests read what a right
// click offers with it. Null: none.
using PopupMenuObserver = void (*)(const CMenu& menu, void* context);
void SetPopupMenuObserver(PopupMenuObserver observer, void* context);
// Called by the backend as a pop-up menu opens.
void NotePopupMenuOpening(const CMenu& menu);

}  // namespace kv::platform
