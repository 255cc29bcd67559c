// Editing an attribute text of a part where it is drawn: a one-line edit
// laid exactly over the text in its font and colours at the pane's zoom,
// growing to the right while the user types. Enter, or the focus leaving, stores the text as one undo
// step "Text change"; Esc leaves the attribute as it was.
#pragma once

#include <string>
#include <string_view>

#include "platform/dialog.h"

namespace kv {

class CCirDraw;
struct SchematicItem;
struct Attribute;

// The text an attribute may hold: model names are cut to 49 characters, a
// GATE is one upper-case letter ("A" when the text does not begin with one).
std::string NormalizeAttrText(std::string_view name, std::string text);

constexpr unsigned kInplaceEditId = 10;

class CInplaceEdit : public platform::CControl {
 public:
  bool active = false;
  int fontHeight = 0;  // the edit's logical font height (the drawn size)
  int textColour = 0, backColour = 0;  // colour rows of the text and its ground

  // Opens the edit over the attribute's text in the view's active pane.
  bool Start(CCirDraw* view, SchematicItem* item, Attribute* attr);
  // Stores a changed text (one undo step) and closes the edit.
  void Commit();
  // Closes the edit; the attribute keeps its text.
  void Cancel();
  void CommitIfActive() {
    if (IsWindow()) Commit();
  }
  // The window rectangle for a text of the attribute (view client pixels).
  platform::CRect TextRect(const std::string& text);
  // Widens the edit when its text no longer fits (up to the view's right edge).
  void Grow();
  // The view's answer when the edit asks for its colours: the text in the
  // attribute's colour on the view's ground.
  platform::CBrush* CtlColor(platform::CDC* dc) const;
  SchematicItem* Item() const { return item_; }
  // The edited attribute, while its item is still in the view.
  Attribute* LiveAttr() const;

  bool PreTranslateMessage(platform::MSG& msg) override;
  void OnKillFocus(platform::CWnd* next) override;

 private:
  void Close();
  CCirDraw* view_ = nullptr;
  SchematicItem* item_ = nullptr;
  int attrIndex_ = -1;
  bool ending_ = false;
};

}  // namespace kv
