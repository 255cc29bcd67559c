/*
 * Puts a child edit control over an attribute's drawn text and writes what was typed back into the
 * attribute. Start records the item and the attribute's index, works out colours and font height,
 * then creates the window; change notices reach Grow through the view's OnCommand, Enter or a lost
 * focus runs Commit, and Esc runs Cancel. LiveAttr finds the attribute anew at each use, because
 * the item can leave the document while the edit is open. The ending_ flag keeps the focus loss
 * caused by closing the window from starting a second ending.
 */
#include "schematic/inplace_edit.h"

#include <algorithm>
#include <cctype>

#include "circuit/circuit_document.h"
#include "schematic/box_commands.h"
#include "schematic/extents.h"
#include "schematic/painter.h"
#include "schematic/schematic_view.h"
#include "ui/draw_context.h"

namespace kv {

using namespace kv::platform;

namespace {

// Only the first string is folded to upper case, so wanted must be passed in upper case: "Model"
// matches "MODEL", but no name matches a wanted text with lower-case letters.
bool NameIs(std::string_view name, std::string_view wanted) {
  return name.size() == wanted.size() && std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == b;
         });
}

constexpr size_t kModelNameLength = 49;

}  // namespace

std::string NormalizeAttrText(std::string_view name, std::string text) {
  if ((NameIs(name, "MODEL") || NameIs(name, "TIMING MODEL") || NameIs(name, "I/O MODEL")) &&
      text.size() > kModelNameLength)
    text.resize(kModelNameLength);
  // "b2" becomes "B", while "7" and an empty text both become "A".
  if (NameIs(name, "GATE")) {
    const char c = text.empty() ? 'A' : char(std::toupper(static_cast<unsigned char>(text[0])));
    text = std::string(1, c >= 'A' && c <= 'Z' ? c : 'A');
  }
  return text;
}

// item_ is compared as a bare address with the document's items before it is dereferenced, so a
// deleted item gives null. The index is checked too, in case the item has fewer attributes now.
Attribute* CInplaceEdit::LiveAttr() const {
  if (!view_ || !item_) return nullptr;
  for (auto& it : view_->doc.items)
    if (it.get() == item_)
      return attrIndex_ >= 0 && size_t(attrIndex_) < item_->attributes.size() ? &item_->attributes[size_t(attrIndex_)]
                                                                                : nullptr;
  return nullptr;
}

bool CInplaceEdit::Start(CCirDraw* view, SchematicItem* item, Attribute* attr) {
  // An edit still open belongs to the old view_ and item_, so it must be stored before the lines
  // below overwrite them.
  CommitIfActive();
  if (!view || !item || !attr) return false;
  view_ = view;
  item_ = item;
  // attr must point into the item's own attribute vector, since the index is a pointer difference.
  attrIndex_ = int(attr - item->attributes.data());
  // The text shows in the colour it is drawn in: a colour equal to the
  // ground's is drawn in its opposite.
  DrawContext colours;
  backColour = std::clamp(view->backColor, 0, kColorRows - 1);
  textColour = attr->font.colour < kColorRows ? AvoidBackgroundColor(colours, backColour, attr->font.colour) : 0;
  // The edit shows the text at its drawn size: the font in points over the
  // pane's scale (eighths per pixel), rounded up.
  const double scale = view->GetPaneScale(view->ActivePane());
  const int points = LogHeightToPoints(attr->font.height ? attr->font.height : DefaultFontHeight());
  // Adding 0.99 before the cut rounds up: 10 points at scale 4 give int(2.5 + 0.99) = 3.
  fontHeight = PointsToLogHeight(int(points / scale + 0.99));
  // TextRect reads view_, item_, attrIndex_ and fontHeight, so all four must be set by now.
  const CRect r = TextRect(attr->text);
  if (!CreateWindowObj("Edit", attr->text, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r, view,
                       kInplaceEditId))
    return false;
  FontSpec shown = attr->font;
  shown.style &= uint8_t(~0x70);  // the edit is never turned
  LogFont font;
  MakeLogFont(shown, font);
  font.height = fontHeight;
  SetFont(font);
  active = true;
  SetFocus();
  return true;
}

CRect CInplaceEdit::TextRect(const std::string& text) {
  Attribute* attr = LiveAttr();
  if (!attr) return {};
  // A copy carries the typed text for measuring; the document keeps its own text until Commit.
  Attribute shown = *attr;
  shown.text = text;
  MeasureContext measure;
  CRect e = AttributeTextRect(*item_, shown, measure.With(attr->font));
  NormalizeRect(e);
  e.bottom += 1;
  CRect r = view_->EighthsToClient(e, view_->ActivePane());
  const int charHeight = std::abs(fontHeight);
  // The padding follows the character height: a height of 12 adds 4 pixels on the left and 12 on
  // the right, room for the next character.
  r.left -= charHeight / 3;
  r.right += charHeight;
  r.top -= 3;
  r.bottom += 2;
  r.right = std::min(r.right, view_->GetClientRect().right);
  return r;
}

void CInplaceEdit::Grow() {
  if (!IsWindow()) return;
  const CRect wanted = TextRect(GetWindowText());
  const CRect now = GetWindowRect();
  // Only a wider rectangle is taken, so deleting characters never shrinks the edit.
  if (wanted.Width() > now.Width()) MoveWindow(wanted);
}

CBrush* CInplaceEdit::CtlColor(CDC* dc) const {
  const DrawContext colours;
  dc->SetTextColor(colours.ColorOf(textColour));
  dc->SetBkColor(colours.ColorOf(backColour));
  return colours.GetBrush(backColour);
}

void CInplaceEdit::Close() {
  active = false;
  DestroyWindow();
}

void CInplaceEdit::Commit() {
  if (ending_ || !IsWindow()) return;
  ending_ = true;
  // The text has to be read before Close destroys the window that holds it.
  const std::string text = GetWindowText();
  Attribute* attr = LiveAttr();
  Close();
  // An unchanged text is no edit: no undo step, the document stays as it was.
  if (attr && text != attr->text) {
    // The undo step is saved before the change so that it holds the old text. The attribute is
    // then looked up again, so the write does not rest on a pointer taken before the save.
    view_->SaveItemForUndo(item_, "Text change");
    attr = LiveAttr();
    attr->text = NormalizeAttrText(attr->Name(), text);
    item_->attrLayoutStale = item_->extentStale = true;
    item_->marks |= kMarkSelected;
    view_->OnDocumentChanged();
    view_->Invalidate();
  }
  ending_ = false;
  if (CWnd::IsLiveWindow(view_)) view_->SetFocus();
}

void CInplaceEdit::Cancel() {
  if (ending_ || !IsWindow()) return;
  // Without this flag the focus loss during Close would run Commit and store the text Esc is meant
  // to drop.
  ending_ = true;
  Close();
  ending_ = false;
  if (CWnd::IsLiveWindow(view_)) view_->SetFocus();
}

bool CInplaceEdit::PreTranslateMessage(MSG& msg) {
  if (msg.message == WM_KEYDOWN && msg.hwnd == this) {
    if (msg.wParam == VK_RETURN) {
      Commit();
      return true;
    }
    if (msg.wParam == VK_ESCAPE) {
      Cancel();
      return true;
    }
  }
  return CControl::PreTranslateMessage(msg);
}

void CInplaceEdit::OnKillFocus(CWnd*) { Commit(); }

// ------------------------------------------------------------ the view's side

bool CCirDraw::StartInplaceEdit(SchematicItem* item, Attribute* attr) {
  // A change of tool mode stores the open edit first.
  GetFrameViewHooks().commitInplaceEdit = [](CDraw* view) {
    // The hook is handed a plain CDraw, so the cast lets views of other types pass without effect.
    if (auto* v = dynamic_cast<CCirDraw*>(view)) v->CommitInplaceEdit();
  };
  if (!inplaceEdit) inplaceEdit = std::make_unique<CInplaceEdit>();
  return inplaceEdit->Start(this, item, attr);
}

void CCirDraw::CommitInplaceEdit() {
  if (inplaceEdit) inplaceEdit->CommitIfActive();
}

CBrush* CCirDraw::OnCtlColor(CDC* dc, CWnd* control, UINT what) {
  if (inplaceEdit && control == inplaceEdit.get()) return inplaceEdit->CtlColor(dc);
  return CCTDraw::OnCtlColor(dc, control, what);
}

bool CCirDraw::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (inplaceEdit && LOWORD(wParam) == kInplaceEditId && HIWORD(wParam) == EN_CHANGE &&
      reinterpret_cast<CWnd*>(lParam) == inplaceEdit.get()) {
    inplaceEdit->Grow();
    return true;
  }
  return CCTDraw::OnCommand(wParam, lParam);
}

}  // namespace kv
