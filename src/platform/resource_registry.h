// The program's resources as the window system uses them: dialog templates
// (controls by id, positions in dialog units), menus, accelerator tables and
// the string table. The resource loader of the program fills the registry
// at start-up from the program's own declarative resource texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/window_types.h"

namespace kv::platform {

struct DialogItemTemplate {
  std::string className;  // "Button", "Edit", "Static", "ComboBox", "ListBox", ...
  UINT id = 0;
  std::string text;
  unsigned style = 0;     // control styles; WS_VISIBLE is implied unless hidden
  bool hidden = false;
  bool disabled = false;
  CRect rect;             // dialog units
};

struct DialogTemplate {
  UINT id = 0;
  std::string caption;
  CRect rect;             // dialog units
  int fontSize = 8;
  std::string fontName = "MS Sans Serif";
  std::vector<DialogItemTemplate> items;

  // Appends a visible child control: the dialogs the window layer lays out
  // itself build their templates with it.
  DialogItemTemplate& Add(const char* cls, UINT id, std::string text, unsigned style, CRect r);
};

struct MenuTemplateItem {
  std::string text;
  UINT id = 0;
  unsigned flags = 0;     // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED, MF_MENUBREAK
  std::vector<MenuTemplateItem> children;
};

struct MenuTemplate {
  UINT id = 0;
  std::vector<MenuTemplateItem> items;
};

// One accelerator: modifier bits (MOD_SHIFT, MOD_CONTROL, MOD_ALT), the key
// code and the command it sends.
struct Accel {
  unsigned modifiers = 0;
  int key = 0;
  UINT command = 0;
};

struct AccelTable {
  UINT id = 0;
  std::vector<Accel> entries;
  // The command of a key press, or 0 when the table has none.
  UINT Find(int key, unsigned modifiers) const;
};

// The kinds of resource, as bits: a deferred loader names those it may
// register.
enum ResourceKind : unsigned {
  kDialogResource = 1,
  kMenuResource = 2,
  kAccelResource = 4,
  kStringResource = 8,
  kAllResources = 15,
};

// Registration (later registrations of the same id replace earlier ones).
// Resources may be registered when first needed: `load` registers only
// resources of `kind` and runs once, at the first lookup or registration
// of that kind after this call, so the result is as if it had run here (a
// run that never looks up a kind never parses it).
void DeferResources(ResourceKind kind, void (*load)());
void RegisterDialog(DialogTemplate t);
void RegisterMenu(MenuTemplate t);
void RegisterAccelTable(AccelTable t);
void RegisterString(UINT id, std::string_view text);
void ClearResources();

const DialogTemplate* FindDialogTemplate(UINT id);
const MenuTemplate* FindMenuTemplate(UINT id);
const AccelTable* FindAccelTable(UINT id);
// The string of `id`, or null when the table has none.
const std::string* FindString(UINT id);
// The string of `id` among those parsed or registered so far (no deferred
// text is parsed for it), or null.
const std::string* FindRegisteredString(UINT id);
// The string of `id`, empty when the table has none.
std::string LoadString(UINT id);

}  // namespace kv::platform
