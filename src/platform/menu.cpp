/*
 * Builds and edits a tree of menu items in which each popup item owns its sub-menu. Edits that
 * alter the structure, text or state flags raise changeCount on the menu that holds the item, not
 * on its parents, so whoever mirrors the tree has to look at each level. UpdateItems walks the
 * tree before display, asks a command target about each command and writes the answers back
 * through the same editing methods. A separate process-wide observer is told of popups as they
 * open.
 */
#include "platform/menu.h"

#include "platform/cmd_target.h"
#include "platform/resource_registry.h"

namespace kv::platform {

namespace {
struct PopupObserver {
  PopupMenuObserver observer = nullptr;
  void* context = nullptr;
};
PopupObserver& Observer() {
  static PopupObserver o;
  return o;
}
}  // namespace

void SetPopupMenuObserver(PopupMenuObserver observer, void* context) { Observer() = {observer, context}; }

void NotePopupMenuOpening(const CMenu& menu) {
  // The pair is copied first, so an observer that replaces or clears itself during the call does
  // not disturb it.
  if (const PopupObserver o = Observer(); o.observer) o.observer(menu, o.context);
}

bool CMenu::LoadMenu(UINT id) {
  const MenuTemplate* t = FindMenuTemplate(id);
  if (!t) return false;
  LoadFromTemplate(t->items);
  return true;
}

// Replaces the current items, destroying any popups they own, and recurses for sub-menus. The last
// Changed also counts the case of an empty template, where nothing is appended.
void CMenu::LoadFromTemplate(const std::vector<MenuTemplateItem>& items) {
  items_.clear();
  for (const MenuTemplateItem& it : items) {
    if (it.flags & MF_POPUP) {
      CMenu* sub = AppendPopup(it.text, it.flags & ~MF_POPUP);
      sub->LoadFromTemplate(it.children);
    } else {
      AppendMenu(it.flags, it.id, it.text);
    }
  }
  Changed();
}

bool CMenu::AppendMenu(unsigned flags, UINT id, std::string_view text) {
  Item item;
  item.id = (flags & MF_SEPARATOR) ? 0 : id;
  item.flags = flags;
  item.text = text;
  items_.push_back(std::move(item));
  Changed();
  return true;
}

bool CMenu::AppendOwnerDrawn(unsigned flags, UINT id, std::intptr_t itemData) {
  AppendMenu(flags | MF_OWNERDRAW, id);
  // AppendMenu has just put the item at the back, so the data lands on the right entry.
  items_.back().data = itemData;
  return true;
}

CMenu* CMenu::AppendPopup(std::string_view text, unsigned flags) {
  Item item;
  item.flags = flags | MF_POPUP;
  item.text = text;
  item.popup = std::make_unique<CMenu>();
  // The sub-menu lives on the heap, so this pointer stays valid when items_ grows and moves its
  // items; it ends when the item is removed.
  CMenu* sub = item.popup.get();
  items_.push_back(std::move(item));
  Changed();
  return sub;
}

bool CMenu::InsertMenu(int position, unsigned flags, UINT id, std::string_view text) {
  if (position < 0 || position > int(items_.size())) position = int(items_.size());
  Item item;
  item.id = id;
  // MF_BYPOSITION only says how a position is meant, so it is not stored with the item's state.
  item.flags = flags & ~MF_BYPOSITION;
  item.text = text;
  items_.insert(items_.begin() + position, std::move(item));
  Changed();
  return true;
}

CMenu* CMenu::InsertPopup(int position, std::string_view text, std::unique_ptr<CMenu> popup) {
  if (position < 0 || position > int(items_.size())) position = int(items_.size());
  Item item;
  item.flags = MF_POPUP;
  item.text = text;
  item.popup = popup ? std::move(popup) : std::make_unique<CMenu>();
  CMenu* sub = item.popup.get();
  items_.insert(items_.begin() + position, std::move(item));
  Changed();
  return sub;
}

// Ownership passes to the caller, and the emptied item is erased. The text is copied out before
// the erase, since InsertPopup needs it to put the popup back.
std::unique_ptr<CMenu> CMenu::DetachPopup(int position, std::string* text) {
  if (position < 0 || position >= int(items_.size()) || !items_[size_t(position)].popup) return nullptr;
  std::unique_ptr<CMenu> popup = std::move(items_[size_t(position)].popup);
  if (text) *text = items_[size_t(position)].text;
  items_.erase(items_.begin() + position);
  Changed();
  return popup;
}

CMenu::Item* CMenu::Find(UINT idOrPosition, unsigned flags) {
  return const_cast<Item*>(static_cast<const CMenu*>(this)->Find(idOrPosition, flags));
}

// By position, a negative number converted to UINT is too large and finds nothing. By command, the
// first match in this menu wins; popups and separators are passed over and sub-menus are not
// searched. The pointer holds only until items_ changes.
const CMenu::Item* CMenu::Find(UINT idOrPosition, unsigned flags) const {
  if (flags & MF_BYPOSITION) return idOrPosition < items_.size() ? &items_[idOrPosition] : nullptr;
  for (const Item& it : items_)
    if (!(it.flags & (MF_POPUP | MF_SEPARATOR)) && it.id == idOrPosition) return &it;
  return nullptr;
}

bool CMenu::RemoveMenu(UINT idOrPosition, unsigned flags) {
  const Item* it = Find(idOrPosition, flags);
  if (!it) return false;
  items_.erase(items_.begin() + (it - items_.data()));
  Changed();
  return true;
}

int CMenu::GetMenuItemID(int position) const {
  const Item* it = ItemAt(position);
  if (!it) return -1;
  if (it->flags & MF_POPUP) return -1;
  return int(it->id);
}

CMenu* CMenu::GetSubMenu(int position) const {
  const Item* it = ItemAt(position);
  return it ? it->popup.get() : nullptr;
}

const CMenu::Item* CMenu::ItemAt(int position) const {
  return position >= 0 && position < int(items_.size()) ? &items_[position] : nullptr;
}

std::string CMenu::GetMenuString(UINT idOrPosition, unsigned flags) const {
  const Item* it = Find(idOrPosition, flags);
  return it ? it->text : std::string();
}

bool CMenu::ModifyMenuText(UINT idOrPosition, unsigned flags, std::string_view text) {
  Item* it = Find(idOrPosition, flags);
  if (!it) return false;
  // The count rises only on a real difference, so repeated updates with the same text do not cause
  // a rebuild.
  if (it->text != text) {
    it->text = text;
    Changed();
  }
  return true;
}

// MF_ENABLED is 0, so passing it clears both the grey and the disabled bit; the other flags of the
// item are kept. The result is the old pair of bits, 0 for an enabled item.
int CMenu::EnableMenuItem(UINT idOrPosition, unsigned flags) {
  Item* it = Find(idOrPosition, flags);
  if (!it) return -1;
  int old = int(it->flags & (MF_GRAYED | MF_DISABLED));
  unsigned next = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  if (next != it->flags) {
    it->flags = next;
    Changed();
  }
  return old;
}

int CMenu::CheckMenuItem(UINT idOrPosition, unsigned flags) {
  Item* it = Find(idOrPosition, flags);
  if (!it) return -1;
  int old = int(it->flags & MF_CHECKED);
  unsigned next = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  if (next != it->flags) {
    it->flags = next;
    Changed();
  }
  return old;
}

unsigned CMenu::GetMenuState(UINT idOrPosition, unsigned flags) const {
  const Item* it = Find(idOrPosition, flags);
  // All bits set means not found, so callers must test for that value before testing single flags.
  return it ? it->flags : 0xffffffffu;
}

// Searches depth first. The position is an index into the returned menu, not into the one asked,
// and is left untouched when nothing is found.
CMenu* CMenu::FindMenuItem(UINT id, int* position) {
  for (size_t i = 0; i < items_.size(); ++i) {
    Item& it = items_[i];
    if (it.popup) {
      if (CMenu* m = it.popup->FindMenuItem(id, position)) return m;
    } else if (!(it.flags & MF_SEPARATOR) && it.id == id) {
      if (position) *position = int(i);
      return this;
    }
  }
  return nullptr;
}

void CMenu::UpdateItems(CCmdTarget* target, bool disableIfNoHandler) {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].flags & MF_SEPARATOR) continue;
    if (items_[i].flags & MF_POPUP) {
      // A popup whose commands are all disabled is greyed itself.
      CMenu* sub = items_[i].popup.get();
      // The sub-menu is updated first, because its items' fresh states decide whether this popup
      // is greyed.
      sub->UpdateItems(target, disableIfNoHandler);
      bool anyCommand = false, anyEnabled = false;
      for (const Item& it : sub->items_) {
        if (it.flags & MF_SEPARATOR) continue;
        if (!(it.flags & MF_POPUP)) anyCommand = true;
        if (!(it.flags & (MF_GRAYED | MF_DISABLED))) anyEnabled = true;
      }
      // A popup with two greyed commands is greyed; one enabled command or nested popup keeps it
      // enabled. A popup that holds no direct commands keeps its state.
      if (anyCommand) EnableMenuItem(UINT(i), MF_BYPOSITION | (anyEnabled ? MF_ENABLED : MF_GRAYED));
      continue;
    }
    // An update handler may rebuild this menu, so nothing is held across it.
    CCmdUI ui(items_[i].id);
    ui.m_pMenu = this;
    ui.m_nIndex = int(i);
    ui.DoUpdate(target, disableIfNoHandler);
    // If the handler shrank the menu or put another command at this index, the answers no longer
    // belong to the item here and are dropped.
    if (i >= items_.size() || items_[i].id != ui.m_nID) continue;
    if (ui.enableChanged) EnableMenuItem(UINT(i), MF_BYPOSITION | (ui.enabled ? MF_ENABLED : MF_GRAYED));
    // A negative check means that the handler did not set one, so the mark stays as it is.
    if (ui.check >= 0) CheckMenuItem(UINT(i), MF_BYPOSITION | (ui.check ? MF_CHECKED : MF_UNCHECKED));
    if (ui.textChanged) ModifyMenuText(UINT(i), MF_BYPOSITION, ui.text);
    if (ui.tipChanged) items_[i].tip = ui.tip;
  }
}

}  // namespace kv::platform
