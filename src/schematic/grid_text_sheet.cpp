/*
 * Runs the property sheet for grid texts and flags, both for new ones and for existing ones.
 * CGridTextSheet holds working values that its pages edit. For an existing text, ApplyChanges
 * writes them into the document on Apply or OK, and Cancel sends the original values down the same
 * path. For new texts nothing exists until OK, when PlaceNewGridTexts creates a whole block from
 * the counts and pitches that CStepPage has put into the sheet.
 */
#include "schematic/grid_text_sheet.h"

#include <algorithm>
#include <cctype>

#include "circuit/circuit_document.h"
#include "core/messages.h"
#include "schematic/box_commands.h"
#include "schematic/schematic_view.h"
#include "ui/color_grid.h"
#include "ui/dialog_bases.h"
#include "ui/draw_context.h"
#include "ui/font_sheet.h"
#include "schematic/text_sheet.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

// Scans back over the trailing digits and counts on from them: "R9" gives "R10", "CLK" gives
// "CLK1" and an empty text gives "1". Up to 18 digits, adding one still fits a long long.
std::string NextNumberedText(const std::string& text) {
  size_t digits = text.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
  // Past 18 digits the number no longer fits: it starts a new count.
  const std::string number = text.substr(digits);
  const long long n = number.empty() || number.size() > 18 ? 0 : std::stoll(number);
  return text.substr(0, digits) + std::to_string(n + 1);
}

namespace {

class CGridTextSheet;

// Keeps only a reference to the sheet that owns it as a member, so the page cannot outlive the
// values it writes.
class CStepPage : public CPropertyPage2 {
 public:
  explicit CStepPage(CGridTextSheet& sheet) : CPropertyPage2(kPageStepping), sheet_(sheet) {}
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  CGridTextSheet& sheet_;
};

class CGridTextSheet : public CTextSheet {
 public:
  CGridTextSheet(CCirDraw* view, GridText* text, bool isNew, CPoint position, bool flag)
      : CTextSheet(flag ? "Flag" : "Grid Text", view),
        view(view), edited(text), isNew(isNew), isFlag(flag), position(position), stepPage(*this) {
    if (isNew || !text) {
      // A new text starts from the document's grid text font; an existing one brings its own font,
      // border and colours.
      font = view->doc.settings.gridText;
    } else {
      original = *text;
      font = text->font;
      borderWeight = text->style.weight;
      borderColour = text->style.colour;
      fillColour = text->style.fillColour;
      this->text = text->text;
    }
    AddTextPages();
    // Flags get no stepping page, so their counts stay at 1 by 1 and exactly one is placed.
    if (isNew && !flag) AddPage(&stepPage);
  }

  // Working values.
  CCirDraw* view;
  GridText* edited;
  GridText original;  // the edited text as it was, for Cancel after Apply
  bool isNew, isFlag;
  CPoint position;
  bool changed = false;  // an Apply has written to the text
  long instancesX = 1, instancesY = 1;
  int pitchX = 5, pitchY = 2;

  CStepPage stepPage;

  bool OnInitDialog() override {
    const bool r = CPropertySheet2::OnInitDialog();
    // A new text has no document object yet, so there is nothing Apply could write to.
    if (isNew) ShowDlgItem(ID_APPLY_NOW, false);
    return r;
  }

  int OnSheetOK() override {
    // The page is read here, ahead of the base class's OK, so that bad counts are caught first. If
    // it was never opened, the default of 1 by 1 stands. 32 by 32 makes 1024 and passes; 33 by 32
    // makes 1056 and is refused.
    if (isNew && stepPage.initialised) {
      stepPage.OnOK();
      if (instancesX <= 0 || instancesY <= 0 || instancesX * instancesY > kMaxPlacedTexts) {
        ReportMessage("PE", this, 15140);
        // The stepping page is added after the text pages, which makes it the last index.
        SetActivePage(GetPageCount() - 1);
        return 1;
      }
    }
    return CPropertySheet2::OnSheetOK();
  }

  int OnSheetApply() override {
    const int r = CPropertySheet2::OnSheetApply();
    ApplyChanges();
    return r;
  }

  void OnSheetCancel() override {
    // An Apply is taken back: the text as it was, through the same path.
    if (changed && edited) {
      // Since changed is already true, restoring these values saves no second undo step.
      font = original.font;
      borderWeight = original.style.weight;
      borderColour = original.style.colour;
      fillColour = original.style.fillColour;
      text = original.text;
      ApplyChanges();
    }
    CPropertySheet2::OnSheetCancel();
  }

  // Writes the working values into the edited text; the first change of
  // the sheet is the undo step.
  void ApplyChanges() {
    if (!edited) return;
    GridText& t = *edited;
    const bool sameText = t.text == text;
    // Unchanged values return before the undo step is saved, so OK straight after Apply adds
    // nothing.
    if (sameText && t.font == font && t.style.weight == borderWeight && t.style.colour == borderColour &&
        t.style.fillColour == fillColour)
      return;
    if (!changed) view->SaveItemForUndo(&t, "change text");
    changed = true;
    t.marks = uint8_t(t.marks & ~kMarkSelected);
    t.style.weight = uint8_t(borderWeight);
    t.style.colour = uint8_t(borderColour);
    t.style.fillColour = uint8_t(fillColour);
    // An emptied text is not taken over: the old wording stays while the style changes still
    // apply.
    if (!text.empty()) t.text = text;
    t.font = font;
    MarkNodeNameText(t);
    view->UpdateExpressionTexts();
    view->doc.nodesDirty = true;
    view->OnDocumentChanged();
    view->Invalidate();
  }
};

bool CStepPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  SetDlgItemInt(kInstancesX, int(sheet_.instancesX), false);
  SetDlgItemInt(kPitchX, sheet_.pitchX);
  SetDlgItemInt(kInstancesY, int(sheet_.instancesY), false);
  SetDlgItemInt(kPitchY, sheet_.pitchY);
  return true;
}

void CStepPage::OnOK() {
  // Without a window there are no controls to read, and the sheet keeps its current numbers.
  if (!IsWindow()) return;
  // A count typed with a sign or letters is no count at all.
  auto count = [this](UINT id) {
    bool ok = false;
    // Letters give 0 and "-3" gives -3; OnSheetOK refuses both because they are not above zero.
    // The pitches below may be negative, which steps left or up.
    const int n = GetDlgItemInt(id, &ok, true);
    return ok ? long(n) : 0L;
  };
  sheet_.instancesX = count(kInstancesX);
  sheet_.instancesY = count(kInstancesY);
  sheet_.pitchX = GetDlgItemInt(kPitchX, nullptr, true);
  sheet_.pitchY = GetDlgItemInt(kPitchY, nullptr, true);
}

}  // namespace

// The new texts of a sheet: Instances Y rows of Instances X, each numbered
// on from the one before.
static void PlaceNewGridTexts(CGridTextSheet& sheet) {
  if (sheet.text.empty()) return;
  CCirDraw* view = sheet.view;
  // One step is saved ahead of both loops, so a single undo removes the whole block.
  view->SaveViewForUndo("Add Text");
  const int page = view->PaneOfPage(view->ActivePane());
  std::string text = sheet.text;
  CPoint at = sheet.position;
  bool namesNode = false;
  for (long row = 0; row < sheet.instancesY; ++row) {
    // Each row starts again at the first column, while the numbering runs on: R1 with 3 by 2 gives
    // R1 R2 R3, then R4 R5 R6.
    at.x = sheet.position.x;
    for (long column = 0; column < sheet.instancesX; ++column) {
      GridText* t = view->doc.NewGridText();
      t->font = sheet.font;
      t->style.weight = uint8_t(sheet.borderWeight);
      t->style.colour = uint8_t(sheet.borderColour);
      t->style.fillColour = uint8_t(sheet.fillColour);
      t->text = text;
      if (sheet.isFlag) t->textBits |= kTextIsFlag;
      t->page = int16_t(page);
      t->x = at.x;
      t->y = at.y;
      // Snapping moves only the text itself; the next position is reckoned from at, so the spacing
      // of the block does not drift.
      if (!sheet.isFlag && (GetPreferences().operationalOptions & kOptNodeSnap)) view->SnapGridTextToConnection(*t);
      t->marks = kMarkSelected;
      MarkNodeNameText(*t);
      namesNode |= (t->textBits & kTextNodeName) != 0;
      text = NextNumberedText(text);
      // Positions are held at 1 or more: from 12 with a pitch of -5 the columns fall at 12, 7, 2
      // and then 1.
      at.x = std::max(1, at.x + sheet.pitchX);
    }
    at.y = std::max(1, at.y + sheet.pitchY);
  }
  // A node name put on a wire splits it there, so that it names the
  // wire's node.
  if (namesNode) view->Rewire(nullptr, false);
  view->doc.nodesDirty = true;
  view->UpdateExpressionTexts();
  view->OnDocumentChanged();
  view->Invalidate();
  if (GetPreferences().operationalOptions & kOptSelectMode) view->SetEditMode(kModeSelect);
}

void CCirDraw::AddGridText(CPoint position, bool flag) {
  CommitInplaceEdit();
  CGridTextSheet sheet(this, nullptr, true, position, flag);
  // The document is written to only after OK, so cancelling needs no undo.
  if (sheet.DoModal() == IDOK) PlaceNewGridTexts(sheet);
}

void CCirDraw::EditGridText(GridText* text) {
  if (!text) return;
  // Text still being typed in place is committed before the sheet copies its starting values.
  CommitInplaceEdit();
  CGridTextSheet sheet(this, text, false, {text->x, text->y}, text->IsFlag());
  if (sheet.DoModal() == IDOK) sheet.ApplyChanges();
}

}  // namespace kv
