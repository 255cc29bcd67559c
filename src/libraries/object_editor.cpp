// The Object Editor: the objects of the shape being edited, listed by kind,
// and the points of the chosen one typed in as whole numbers.
#include <algorithm>
#include <cstring>
#include <string>

#include "circuit/shape_library.h"
#include "core/messages.h"
#include "core/text_helpers.h"
#include "libraries/shape_editor.h"
#include "platform/menu.h"
#include "platform/window_backend.h"
#include "ui/input_dialog.h"
#include "ui/ui_state.h"

namespace kv {

using namespace platform;

namespace {

// Each row r takes consecutive ids: row 3 has its X at 12230 and its Y at 12231, its number at
// 12245 and its style button at 12253. With kRows at 8 the three runs do not overlap, and more
// rows would need new ids.
enum : UINT {
  kObjectList = 12211,
  kRowBar = 12218,   // the place of the rows' scroll bar
  kFirstX = 12224,   // X of row i at 12224 + 2 i, Y beside it
  kFirstNumber = 12242,
  kFirstStyle = 12250,
  kObjectDelete = 25,
  kObjectClose = 23,
  kFirstStyleCommand = 19800,
};
constexpr int kRows = 8;
constexpr const char* kStyleNames[5] = {"none", "clock", "inv.", "inv. clk", "line"};

// Stores the value low byte first, so 300 becomes 44, 1, 0, 0. The caller must make sure that at +
// 4 bytes lie inside the vector, since nothing is checked here.
void PutI32(std::vector<uint8_t>& p, size_t at, int32_t v) {
  for (int b = 0; b < 4; ++b) p[at + size_t(b)] = uint8_t(uint32_t(v) >> (8 * b));
}

bool IsPolygon(int16_t kind) { return kind == kObjPolyClosed || kind == kObjPolyOpen; }

// Where the coordinate of a row lives in the object: its bounds or a payload
// offset.
struct Slot {
  // Points into the current object itself, so a Slot must not be kept once that object may be
  // deleted or another one selected.
  int32_t* field = nullptr;   // in the bounds
  size_t payloadAt = 0;       // else at this payload offset
  bool valid = false;
};

// Changes go straight into the objects of editor_.list and there is no way to take them back on
// closing. typing_ holds the field being typed in, changed_ says that the current object still
// needs its refit, and result_ tells the caller that something was altered.
class CObjectEditorDlg : public CDialog2 {
 public:
  CObjectEditorDlg(CShapeEditorDlg& editor, ShapeObject* first)
      : CDialog2(kObjectEditorDialog, nullptr, &editor), editor_(editor), first_(first) {}

  // SelectObject places the focus itself when the object has rows, which is why false is returned
  // at the end.
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    // The editor's own fill mode is set aside here and put back by OnClose, so what SetFill does
    // to it lasts only while the dialog is open.
    savedSolid_ = editor_.solid;
    editor_.solid = false;
    bar_ = std::make_unique<CWnd>();
    // The control from the template only marks the place: it is hidden and a real scroll bar is
    // created over its rectangle, under the next id so that the two stay distinct.
    if (CWnd* place = GetDlgItem(kRowBar)) {
      place->ShowWindow(SW_HIDE);
      bar_->CreateWindowObj("ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, place->GetWindowRect(), this, kRowBar + 1);
    }
    if (GetUiState().promptsOn) promptBar_.AttachToDialog(this);
    FillList();
    SelectObject(first_ ? first_ : editor_.list.empty() ? nullptr : editor_.list.front().get());
    return false;
  }

  // The prompt line tells what the control under the mouse does.
  bool OnSetCursor(CWnd* window, UINT hitTest, UINT message) override {
    // Close and Delete have the small ids 23 and 25, so their prompts are looked up under 12221
    // and 12220. Other controls use their own id, and the bare dialog, taken as id 0, clears the
    // line.
    if (promptBar_.attached && window && window != &promptBar_) {
      const UINT id = window == this ? 0u : window->GetDlgCtrlID();
      promptBar_.SetPaneText(0, id == kObjectClose    ? FormatPromptText(12221)
                                : id == kObjectDelete ? FormatPromptText(12220)
                                : id                  ? FormatPromptText(id)
                                                      : std::string());
    }
    return CDialog2::OnSetCursor(window, hitTest, message);
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // The field is noted on getting the focus and stored on losing it. The note lets ApplyTyping
    // take the text when rows or object change while the focus stays in the field.
    if (id >= kFirstX && id < kFirstX + 2 * kRows) {
      if (code == EN_SETFOCUS) typing_ = int(id);
      else if (code == EN_KILLFOCUS) ApplyField(int(id));
      return true;
    }
    // The row serves directly as the index into editor_.list, so the list box has to keep the
    // order in which FillList adds the names.
    if (id == kObjectList) {
      if (code == LBN_SELCHANGE) {
        CControl* box = GetDlgItem(kObjectList);
        const int row = box->GetCurSel();
        if (row >= 0 && size_t(row) < editor_.list.size()) SelectObject(editor_.list[size_t(row)].get());
      }
      return true;
    }
    if (id >= kFirstStyle && id < kFirstStyle + kRows && code == BN_CLICKED) {
      ChoosePinStyle(int(id - kFirstStyle));
      return true;
    }
    if (code != BN_CLICKED) return CDialog2::OnCommand(wParam, lParam);
    switch (id) {
      case kObjectDelete: DeleteCurrent(); return true;
      case kObjectClose: OnClose(); return true;
      case kShapeTransparent:
      case kShapeSolid: SetFill(id == kShapeSolid); return true;
      default: break;
    }
    // A command of one of the drawing tools, from the rectangle on, adds an object of that kind
    // with preset coordinates.
    for (int t = kToolRectangle; t < kToolCount; ++t)
      if (id == ShapeToolCommand(t)) {
        AddNew(t);
        return true;
      }
    return CDialog2::OnCommand(wParam, lParam);
  }

  // The typed field must be stored before firstRow_ moves, because ApplyField works out the
  // object's row from firstRow_ and would otherwise write to another point.
  void OnVScroll(UINT code, UINT pos, CWnd* bar) override {
    (void)bar;
    ApplyTyping();
    int top = firstRow_;
    switch (code) {
      case SB_LINEUP: top -= 1; break;
      case SB_LINEDOWN: top += 1; break;
      case SB_PAGEUP: top -= 5; break;
      case SB_PAGEDOWN: top += 5; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: top = int(pos); break;
      default: return;
    }
    // The last top row still fills the dialog: with 12 points and 8 rows shown the limit is 4, so
    // a page down from 0 asks for 5 and gets 4.
    firstRow_ = std::clamp(top, 0, std::max(0, RowCount() - shown_));
    if (bar_) bar_->SetScrollPos(SB_CTL, firstRow_);
    FillFields();
  }

  // Enter ends the dialog as Close does (the field typed in is taken).
  void OnOK() override { OnClose(); }
  void OnCancel() override { OnClose(); }
  // The order matters: the typed text is stored first, which may set changed_, and only then can
  // FinishObject refit the object. The dialog ends with IDOK if anything was altered, else with 0.
  void OnClose() override {
    ApplyTyping();
    FinishObject();
    editor_.solid = savedSolid_;
    for (auto& o : editor_.list) o->listPosition = 0;
    EndDialog(result_);
  }

 private:
  int RowCount() const { return current_ ? ShapeObjectHandleCount(*current_) : 0; }

  // Numbers the objects by their place in the list as it fills the box. It must run again after an
  // object is added or removed, and OnClose sets the numbers back to 0.
  void FillList() {
    CControl* box = GetDlgItem(kObjectList);
    if (!box) return;
    box->ResetContent();
    int position = 0;
    for (auto& o : editor_.list) {
      o->listPosition = position++;
      box->AddString(ShapeObjectKindName(*o));
    }
  }

  // Both calls at the start still work on the object being left, so they come before current_ and
  // firstRow_ change. A null object is allowed: RowCount is then 0, so the rows and the scroll bar
  // are hidden.
  void SelectObject(ShapeObject* object) {
    ApplyTyping();
    FinishObject();
    current_ = object;
    changed_ = false;
    CControl* box = GetDlgItem(kObjectList);
    int index = -1;
    for (size_t i = 0; i < editor_.list.size(); ++i)
      if (editor_.list[i].get() == object) index = int(i);
    if (box) box->SetCurSel(index);
    // Three points show three rows and no scroll bar; twelve show eight rows and a bar that runs
    // from 0 to 4.
    shown_ = std::min(kRows, RowCount());
    firstRow_ = 0;
    if (bar_) {
      bar_->SetScrollRange(SB_CTL, 0, std::max(0, RowCount() - shown_), false);
      bar_->SetScrollPos(SB_CTL, 0);
      bar_->ShowWindow(RowCount() > shown_ ? SW_SHOW : SW_HIDE);
    }
    // Only a block has pins, so the number and the style button of a row appear for that kind
    // alone.
    const bool block = current_ && current_->kind == kObjBlock;
    for (int r = 0; r < kRows; ++r) {
      ShowDlgItem(kFirstX + 2 * r, r < shown_);
      ShowDlgItem(kFirstX + 2 * r + 1, r < shown_);
      ShowDlgItem(kFirstNumber + r, block && r < shown_);
      ShowDlgItem(kFirstStyle + r, block && r < shown_);
    }
    if (current_) CheckRadioButton(kShapeTransparent, kShapeSolid, (current_->flags & kObjFilled) ? kShapeSolid : kShapeTransparent);
    FillFields();
    if (shown_ > 0)
      if (CControl* first = GetDlgItem(kFirstX)) {
        first->SetFocus();
        first->SetEditSel(0, -1);
      }
  }

  // Row `row`, column 0 (X) or 1 (Y), of the current object.
  Slot SlotOf(int row, int column) {
    Slot s;
    ShapeObject* o = current_;
    if (!o || row < 0 || row >= RowCount()) return s;
    s.valid = true;
    auto bounds = [&](int32_t& x, int32_t& y) { s.field = column ? &y : &x; };
    switch (o->kind) {
      case kShapeRef: bounds(o->bounds.left, o->bounds.top); break;
      case kObjArc:
        if (row < 2) {
          s.payloadAt = size_t(8 * row + 4 * column);
        } else {
          s.payloadAt = size_t(16 + 8 * (row - 2) + 4 * column);
        }
        break;
      case kObjText:
        s.payloadAt = size_t(8 * row + 4 * column);
        break;
      case kObjPolyClosed:
      case kObjPolyOpen: s.payloadAt = size_t(20 + 8 * row + 4 * column); break;
      case kObjBlock: s.payloadAt = size_t(20 + 12 * row + 4 + 4 * column); break;
      default:
        if (row == 0) bounds(o->bounds.left, o->bounds.top);
        else bounds(o->bounds.right, o->bounds.bottom);
        break;
    }
    // A payload shorter than the row count suggests gives an invalid slot, which FillFields shows
    // as blank and ApplyField ignores.
    if (!s.field && s.payloadAt + 4 > o->payload.size()) s.valid = false;
    return s;
  }
  // Call it only with a valid slot: the payload offset was checked in SlotOf and is not checked
  // again.
  int32_t ValueOf(const Slot& s) const {
    return s.field ? *s.field : PayloadI32(current_->payload.data(), int(s.payloadAt));
  }

  void FillFields() {
    for (int r = 0; r < shown_; ++r) {
      const int row = firstRow_ + r;
      for (int c = 0; c < 2; ++c) {
        const Slot s = SlotOf(row, c);
        SetDlgItemText(kFirstX + 2 * r + c, s.valid ? std::to_string(ValueOf(s)) : "");
      }
      SetDlgItemText(kFirstNumber + r, std::to_string(row + 1));
      if (current_ && current_->kind == kObjBlock && size_t(20 + 12 * row + 2) <= current_->payload.size()) {
        // The stored style is held to 0 to 4 so that it can index kStyleNames; a stored 9 would
        // show as "line". The payload itself is left as it is.
        const int style = std::clamp<int>(PayloadI16(current_->payload.data(), 20 + 12 * row), 0, 4);
        SetDlgItemText(kFirstStyle + r, kStyleNames[style]);
      }
    }
  }

  // Clearing typing_ makes a second call do nothing until a field gets the focus again.
  void ApplyTyping() {
    if (typing_) ApplyField(typing_);
    typing_ = 0;
  }

  // A typed whole number stored, when the object's kind accepts it.
  void ApplyField(int id) {
    if (!current_) return;
    const int r = (id - int(kFirstX)) / 2, column = (id - int(kFirstX)) % 2;
    const int row = firstRow_ + r;
    Slot s = SlotOf(row, column);
    if (!s.valid) return;
    const std::string text = TrimmedCopy(GetDlgItemText(UINT(id)));
    const int32_t present = ValueOf(s);
    long value = 0;
    // A sign may lead but digits must follow, so "-" alone and "1.5" are refused. For empty text,
    // text[0] reads the string's terminating zero and number stays false.
    bool number = !text.empty();
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    number = number && i < text.size();
    for (; number && i < text.size(); ++i) number = text[i] >= '0' && text[i] <= '9';
    if (number) number = text.size() < 11;
    if (number) value = std::stol(text);
    if (!number) {
      // Cleared before the message, so that a later ApplyTyping does not report the same text a
      // second time.
      typing_ = 0;
      ReportMessage("sF", 'E', "%s", "Invalid number or out of bounds");
      SetDlgItemText(UINT(id), "0");
      return;
    }
    // A refused value is replaced by the stored one. An equal value is written back in plain form,
    // "+007" as "7", and does not count as a change.
    if (!Accepted(row, column, value) || value == present) {
      SetDlgItemText(UINT(id), std::to_string(present));
      return;
    }
    const ShapeRect before = current_->bounds;
    if (current_->kind == kShapeRef) {
      // The whole nested shape moves.
      const int dx = column ? 0 : int(value - present), dy = column ? int(value - present) : 0;
      // The offset is the difference on the one axis typed in: X going from 40 to 64 moves the
      // shape by 24 and 0.
      OffsetShapeObject(*current_, dx, dy);
    } else if (s.field) {
      *s.field = int32_t(value);
    } else {
      PutI32(current_->payload, s.payloadAt, int32_t(value));
    }
    // changed_ lasts until FinishObject has refitted this object, while result_ stays set until
    // the dialog ends.
    changed_ = true;
    result_ = IDOK;
    (void)before;
    editor_.RedrawCanvas();
  }

  // Kinds with two corners must keep them in order. With bounds 5, 5, 20, 20 the left edge may be
  // 0 to 19 and the right edge 6 to kCanvasSize. Text follows the same rule, but with the
  // rectangle at the start of its payload, where its rows are stored.
  bool Accepted(int row, int column, long v) const {
    switch (current_->kind) {
      case kObjLine:
      case kObjCurrent:
      case kObjArc: return true;
      case kShapeRef:
      case kObjPolyClosed:
      case kObjPolyOpen:
      case kObjBlock: return v >= 0;
      default: {
        const ShapeRect b = current_->kind == kObjText ? ShapeRect{PayloadI32(current_->payload.data(), 0),
                                                                      PayloadI32(current_->payload.data(), 4),
                                                                      PayloadI32(current_->payload.data(), 8),
                                                                      PayloadI32(current_->payload.data(), 12)}
                                                       : current_->bounds;
        if (row == 0) return column ? v >= 0 && v < b.bottom : v >= 0 && v < b.right;
        return column ? v > b.top && v <= kCanvasSize : v > b.left && v <= kCanvasSize;
      }
    }
  }

  // Runs when the object is left, not after each field, so one refit covers all coordinates typed.
  // A polygon gets its bounds from its points; arc and text are fitted to the rectangle in their
  // first 16 payload bytes. Blocks and nested shapes need no refit here.
  void FinishObject() {
    ShapeObject* o = current_;
    if (!o || !changed_) return;
    changed_ = false;
    if (IsPolygon(o->kind)) {
      o->bounds = PolyBounds(o->payload);
    } else if (o->kind == kObjArc) {
      FitShapeObjectToRect(*o, {PayloadI32(o->payload.data(), 0), PayloadI32(o->payload.data(), 4),
                                PayloadI32(o->payload.data(), 8), PayloadI32(o->payload.data(), 12)});
    } else if (o->kind == kObjText) {
      FitShapeObjectToRect(*o, {PayloadI32(o->payload.data(), 0), PayloadI32(o->payload.data(), 4),
                                PayloadI32(o->payload.data(), 8), PayloadI32(o->payload.data(), 12)});
    } else if (o->kind != kObjBlock && o->kind != kShapeRef) {
      FitShapeObjectToRect(*o, o->bounds);
    }
    editor_.RedrawCanvas();
  }

  void AddNew(int tool) {
    ApplyTyping();
    FinishObject();
    // Indexed by tool number, so its order must follow the tool constants; a tool inserted among
    // them needs an entry at the same place.
    const int16_t kinds[kToolCount] = {0, 0, kObjRectangle, kObjDiamond, kObjEllipse, kObjArc, kObjBlock,
                                       kObjLine, kObjPolyClosed, kObjPolyOpen, kShapeRef, kObjText,
                                       kObjSevenSegment, kObjLed, kObjSwitch, kObjCurrent};
    const int16_t kind = kinds[tool];
    std::vector<uint8_t> p;
    auto rect = [&](int l, int t, int r, int b) {
      p.assign(16, 0);
      PutI32(p, 0, l), PutI32(p, 4, t), PutI32(p, 8, r), PutI32(p, 12, b);
    };
    switch (tool) {
      case kToolArc:
        // The rectangle fills the first 16 bytes, and the resize makes room for the arc's two
        // further points at 16 and 24, which SlotOf shows as rows 2 and 3.
        rect(5, 5, 20, 20);
        p.resize(32);
        PutI32(p, 16, 5), PutI32(p, 20, 5), PutI32(p, 24, 20), PutI32(p, 28, 20);
        break;
      case kToolClosedPolygon:
      case kToolOpenPolygon: {
        InputDlgDesc desc;
        desc.templateId = kPointCountDialog;
        desc.parent = this;
        desc.flags = InputDlgDesc::kFocusText;
        SetString(desc.text, "3");
        const bool ok = desc.Run() == IDOK;
        // The text is copied before Free releases the description that owns it.
        const std::string text = desc.text ? desc.text : "";
        desc.Free();
        if (!ok) return;
        // A polygon has two points at least; the count is held to what fits.
        const int n = std::clamp(std::atoi(text.c_str()), 2, 100);
        // The points begin at offset 20: three of them lie at 20, 28 and 36 as (5,5), (10,10) and
        // (15,15) in a payload of 52 bytes. The limit of 100 lets the count fit in the single byte
        // written at 0.
        p.assign(28 + 8 * size_t(n), 0);
        p[0] = uint8_t(n);
        for (int i = 0; i < n; ++i) PutI32(p, 20 + 8 * size_t(i), 5 * (i + 1)), PutI32(p, 24 + 8 * size_t(i), 5 * (i + 1));
        break;
      }
      case kToolIncludedShape: return;  // placed on the canvas with its tool
      case kToolBlock: p = BuildBlockPins({16, 16, 32, 32}, nullptr, 16, -1); break;
      case kToolText: return;  // typed on the canvas with its tool
      case kToolSevenSegment: rect(32, 40, 96, 152); break;
      case kToolLed: rect(24, 24, 40, 40); break;
      case kToolSwitch: rect(16, 16, 64, 64); break;
      default: rect(5, 5, 20, 20); break;
    }
    if (p.empty()) return;
    ShapeObject* o = editor_.AddObject(p, kind, 0);
    if (!o) return;
    result_ = IDOK;
    // The list is filled again first, so that SelectObject finds a row for the new object.
    FillList();
    SelectObject(o);
  }

  void DeleteCurrent() {
    CControl* box = GetDlgItem(kObjectList);
    const int row = box ? box->GetCurSel() : -1;
    if (row < 0 || size_t(row) >= editor_.list.size()) return;
    // All three are cleared before the erase destroys the object; otherwise SelectObject below
    // would store typed text into it and refit it after its end.
    typing_ = 0;
    changed_ = false;
    current_ = nullptr;
    editor_.list.erase(editor_.list.begin() + row);
    result_ = IDOK;
    FillList();
    editor_.RedrawCanvas();
    // The object before the deleted one is next: after row 3 it is row 2, and after row 0 the new
    // row 0.
    ShapeObject* next = editor_.list.empty() ? nullptr : editor_.list[size_t(std::max(0, row - 1))].get();
    SelectObject(next);
  }

  // The mode is set even with no object selected. When ApplyFillMode leaves the flags as they
  // were, nothing is redrawn or reported as altered.
  void SetFill(bool solid) {
    editor_.solid = solid;
    if (!current_) return;
    const uint16_t flags = ApplyFillMode(current_->kind, current_->flags, solid);
    if (flags == current_->flags) return;
    current_->flags = flags;
    result_ = IDOK;
    editor_.RedrawCanvas();
  }

  // The pop-up of the five pin styles beside the row's picture.
  void ChoosePinStyle(int r) {
    if (!current_ || current_->kind != kObjBlock) return;
    const int row = firstRow_ + r;
    const size_t at = 20 + 12 * size_t(row);
    if (at + 2 > current_->payload.size()) return;
    CMenu menu;
    for (int s = 0; s < 5; ++s) menu.AppendMenu(MF_STRING, kFirstStyleCommand + UINT(s), kStyleNames[s]);
    CWnd* button = GetDlgItem(kFirstStyle + UINT(r));
    WindowBackend* backend = GetBackend();
    if (!button || !backend) return;
    const CRect place = button->GetWindowRect();
    const UINT chosen = backend->TrackPopupMenu(menu, ClientToScreen({place.right, place.top}), this);
    // A menu closed without a choice gives no command of this range, and the pin keeps its style.
    if (chosen < kFirstStyleCommand || chosen > kFirstStyleCommand + 4) return;
    const int style = int(chosen - kFirstStyleCommand);
    if (style == PayloadI16(current_->payload.data(), int(at))) return;
    // The style is a 16-bit number, low byte first; 0 to 4 fits in the low byte, so the high one
    // is zero.
    current_->payload[at] = uint8_t(style);
    current_->payload[at + 1] = 0;
    result_ = IDOK;
    FillFields();
    editor_.RedrawCanvas();
  }

  CShapeEditorDlg& editor_;
  ShapeObject* first_;
  // Belongs to editor_.list, not to the dialog; null when the list is empty.
  ShapeObject* current_ = nullptr;
  bool changed_ = false;
  int result_ = 0;
  // Control id of the coordinate field, or 0 for none.
  int typing_ = 0;
  int firstRow_ = 0, shown_ = 0;
  bool savedSolid_ = false;
  std::unique_ptr<CWnd> bar_;
  CStatusBar2 promptBar_;
};

}  // namespace

// Returns IDOK when an object was altered, added or deleted, else 0. The objects already hold the
// changes by then, so the result only tells the caller that there were some.
int RunObjectEditor(CShapeEditorDlg& editor, ShapeObject* first) {
  CObjectEditorDlg dialog(editor, first);
  dialog.DoModal();
  return dialog.Result() == IDOK ? IDOK : 0;
}

}  // namespace kv
