// The property dialogs of an analysis plot's objects: the "Analysis Text"
// sheet of its texts (the text sheet with a page that also says where the
// text stands: free, or on a curve's data), and the object dialog of its
// shapes, tags and polygons (style, where it stands, a polygon's corners).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/c_locale.h"
#include "core/numbers.h"
#include "platform/dialog.h"
#include "plot/analysis_plot_view.h"
#include "schematic/graphic_objects.h"
#include "schematic/style_pickers.h"
#include "schematic/text_sheet.h"
#include "ui/color_grid.h"
#include "ui/dialog_bases.h"
#include "ui/font_sheet.h"
#include "ui/undo_record.h"

namespace kv {

using namespace kv::platform;

namespace {

// Control ids shared by the page and the dialog below. The two placement radios have the same ids
// in both, while the curve combos differ: kTextCurveCombo on the text page, kObjectCurveCombo in
// the object dialog.
constexpr UINT kAbsoluteRadio = 201, kRelativeRadio = 202, kTextCurveCombo = 1146, kObjectCurveCombo = 18813;
constexpr UINT kColourCells = 19800, kFillCells = 19865;
constexpr UINT kFillPatternCombo = 18809, kLinePatternCombo = 18810, kWeightCombo = 18811, kLineEndCombo = 18812;
constexpr UINT kRoundCornersBox = 18804, kLockBox = 111, kFontButton = 18022, kBackgroundBox = 17560;
// Each of the first four is the base of a run of kVertexRows ids, with row r at base + r. Nine
// rows fill the gaps exactly: Add runs from 17511 to 17519 just below Remove at 17520, and Y ends
// at 17558 just below the scroll bar. More rows would make the ids overlap.
constexpr UINT kVertexAdd = 17511, kVertexRemove = 17520, kVertexX = 17530, kVertexY = 17550, kVertexScroll = 17559;
constexpr int kVertexRows = 9;
constexpr UINT kAnalysisTextPage = 3200;
constexpr int kMaxWeight = 10;

// Decides whether the dialog has a fill grid and writes a fill colour. These kinds also take no
// line-end bits in OnOK.
bool HasFill(unsigned kind) {
  return kind == kObjectEllipse || kind == kObjectRectangle || kind == kObjectDiamond || kind == kObjectPie ||
         kind == kObjectPolygon;
}

// The curves a placement combo offers: those of the curve's plot group.
void FillCurveCombo(CControl* combo, const CANDraw& view, int curve) {
  // The list is emptied before the range check, so a curve of -1 leaves an empty combo instead of
  // an old list.
  combo->ResetContent();
  if (curve < 0 || curve >= view.plottedCount) return;
  const int group = view.curves[size_t(curve)]->plotGroup;
  for (int i = 0; i < view.plottedCount; ++i) {
    if (view.curves[size_t(i)]->plotGroup != group) continue;
    const int at = combo->AddString(view.curves[size_t(i)]->yText);
    // The item data carries the curve's index, because the list skips other groups: if curves 0, 2
    // and 3 share a group, the combo has three items whose data are 0, 2 and 3.
    combo->SetItemData(at, uintptr_t(i));
    if (i == curve) combo->SetCurSel(at);
  }
}

// Returns an index into the view's curves, or -1 when nothing is selected. Callers store that -1
// as a free position.
int ComboCurve(CControl* combo) {
  const int at = combo->GetCurSel();
  return at < 0 ? -1 : int(combo->GetItemData(at));
}

// --------------------------------------------------------- the text sheet --

class CAnalysisTextSheet;

// The "Text" page of a plot's text: the text, and Absolute (free) or
// Relative to one of the curves of its plot group.
class CAnalysisTextPage : public CTextPage {
 public:
  CAnalysisTextPage(CTextSheet& sheet, CANDraw& view, PlotObject& object)
      : CTextPage(sheet, kAnalysisTextPage), view_(view), object_(object) {}
  bool OnInitDialog() override {
    CTextPage::OnInitDialog();
    // A stored curve index outside the plotted curves is shown as free, so the combo is never
    // asked to select it.
    int curve = object_.curve1 >= 0 && object_.curve1 < view_.plottedCount ? object_.curve1 : -1;
    const CRect box = view_.TextObjectRect(object_);
    // The curve under the text's top left corner supplies the plot group to offer while the text
    // is free.
    under_ = view_.HitTestCurve({box.left, box.top});
    FillCurveCombo(GetDlgItem(kTextCurveCombo), view_, curve >= 0 ? curve : under_);
    // With neither a curve of its own nor one beneath it, the text has no plot group to choose
    // from, so the choice is locked on Absolute.
    if (curve < 0 && under_ < 0) {
      GetDlgItem(kAbsoluteRadio)->EnableWindow(false);
      GetDlgItem(kRelativeRadio)->EnableWindow(false);
    }
    CheckRadioButton(kAbsoluteRadio, kRelativeRadio, curve >= 0 ? kRelativeRadio : kAbsoluteRadio);
    GetDlgItem(kTextCurveCombo)->EnableWindow(curve >= 0);
    // FillCurveCombo selected under_ for a free text. The list stays, but the selection is cleared
    // to agree with the Absolute radio.
    if (curve < 0) GetDlgItem(kTextCurveCombo)->SetCurSel(-1);
    return true;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && (id == kAbsoluteRadio || id == kRelativeRadio)) {
      CControl* combo = GetDlgItem(kTextCurveCombo);
      const bool relative = id == kRelativeRadio;
      combo->EnableWindow(relative);
      if (!relative) {
        combo->SetCurSel(-1);
      } else if (combo->GetCurSel() < 0) {
        // Refilling the combo also selects a curve. The object's own curve comes first, then the
        // one beneath, then curve 0: with curve1 at -1 and under_ at 2, the group of curve 2 is
        // listed and curve 2 selected.
        const int curve = object_.curve1 >= 0 ? object_.curve1 : under_ >= 0 ? under_ : 0;
        FillCurveCombo(combo, view_, curve);
      }
      SetModified();
      return true;
    }
    return CTextPage::OnCommand(wParam, lParam);
  }
  // Where the text is to stand: -1 free, else the curve chosen.
  int ChosenCurve() {
    // Without a window there are no radios to read, so the object's present curve stands.
    if (!IsWindow()) return object_.curve1;
    return IsDlgButtonChecked(kRelativeRadio) ? ComboCurve(GetDlgItem(kTextCurveCombo)) : -1;
  }

 private:
  CANDraw& view_;
  PlotObject& object_;
  // Set in OnInitDialog; -1 means no curve lies beneath the text.
  int under_ = -1;
};

// Edits working values copied from the object (text, font, border, fill) and writes them back only
// in Apply. The object is held by reference and changed in place, so original_ is what lets Cancel
// restore it.
class CAnalysisTextSheet : public CTextSheet {
 public:
  CAnalysisTextSheet(CANDraw& view, PlotObject& object, bool isNew)
      : CTextSheet("Analysis Text", &view), view_(view), object_(object), original_(object), isNew_(isNew),
        page_(*this, view, object) {
    font = object.font;
    // The text colour travels inside the font while the sheet is open; Apply copies it back out to
    // textColour.
    font.colour = uint8_t(object.textColour);
    borderWeight = object.lineWidth;
    borderColour = object.frameColour;
    fillColour = object.fillColour;
    text = object.text;
    AddTextPages(&page_);
  }
  bool OnInitDialog() override {
    const bool r = CTextSheet::OnInitDialog();
    // Apply never sets applied_ for a new text, so Cancel could not take an early Apply back. The
    // button is therefore hidden.
    if (isNew_) ShowDlgItem(ID_APPLY_NOW, false);
    return r;
  }
  int OnSheetOK() override {
    // The base handler goes first so that Apply sees the working values as that call leaves them.
    const int r = CTextSheet::OnSheetOK();
    Apply();
    return r;
  }
  int OnSheetApply() override {
    const int r = CTextSheet::OnSheetApply();
    Apply();
    return r;
  }
  void OnSheetCancel() override {
    // An Apply is taken back.
    if (applied_) {
      // original_ dates from the opening of the sheet, so one Cancel takes back several Applies
      // together, flags and position included.
      object_ = original_;
      view_.NoteObjectsChanged();
      view_.RedrawWindow();
    }
    CTextSheet::OnSheetCancel();
  }

 private:
  // The working values into the object, where it stands on the screen kept
  // in the coordinates of the curve chosen; the first change of an
  // existing text is its undo step.
  void Apply() {
    // Measured before any field changes, since the new text, font or curve could move the box. The
    // corner found here is what SetObjectPlotPosition converts at the end.
    const CRect box = view_.TextObjectRect(object_);
    const int curve = page_.ChosenCurve();
    // Must run before the object is written. applied_ then stays set, so an Apply followed by OK
    // makes one undo step, not two.
    if (!isNew_ && !applied_) view_.SaveViewForUndo("Text change");
    applied_ = !isNew_;
    object_.text = text;
    object_.font = font;
    object_.textColour = font.colour;
    object_.lineWidth = borderWeight;
    object_.frameColour = borderColour;
    object_.fillColour = fillColour;
    // A text has a single anchor, so both ends get the same curve and the same key; -1 in both
    // marks it as free.
    object_.curve1 = object_.curve2 = curve;
    object_.key1 = object_.key2 = curve >= 0 ? view_.curves[size_t(curve)]->key : -1;
    // Needs the new curve already in the object, because the screen corner is expressed in that
    // curve's coordinates.
    view_.SetObjectPlotPosition(object_, {box.left, box.top}, {box.left, box.top});
    if (!isNew_) {
      object_.flags &= ~unsigned(kObjectSelected);
      view_.NoteObjectsChanged();
      view_.RedrawWindow();
    }
  }
  CANDraw& view_;
  PlotObject& object_;
  PlotObject original_;
  bool isNew_;
  bool applied_ = false;
  CAnalysisTextPage page_;
};

// ------------------------------------------------------- the object dialog --

UINT DialogOf(unsigned kind) {
  // Ellipse, diamond and pie share one template, which is why OnInitDialog retitles the last two.
  // Zero means the kind has no dialog here; texts get it too, as they are edited in the text
  // sheet.
  switch (kind) {
    case kObjectLine: return 18818;
    case kObjectRectangle: return 18819;
    case kObjectArc: return 18816;
    case kObjectEllipse:
    case kObjectDiamond:
    case kObjectPie: return 18817;
    case kObjectVerticalTag:
    case kObjectHorizontalTag: return 18805;
    case kObjectPointTag: return 18815;
    case kObjectPolygon: return 17510;
    default: return 0;
  }
}

// One class serves several templates, so a control may be absent and is tested for before use.
// Most edits wait in members until OnOK, but a font choice goes into object_ at once;
// ChangePlotObject therefore hands in a working copy that Cancel can drop.
class CPlotObjectDlg : public CDialog2 {
 public:
  CPlotObjectDlg(CANDraw& view, PlotObject& object)
      : CDialog2(DialogOf(object.Kind()), nullptr, &view), view_(view), object_(object), before_(object),
        kind_(object.Kind()) {}

  // Set at once by font and corner edits, and by OnOK's comparison for the rest. ChangePlotObject
  // reads it after the dialog closes.
  bool changed = false;

  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    if (kind_ == kObjectDiamond) SetWindowText("Diamond");
    else if (kind_ == kObjectPie) SetWindowText("Pie");
    // Tags are lines and text in one colour; the others a frame and a fill.
    colour_ = object_.IsTag() ? object_.textColour : object_.frameColour;
    fillColour_ = object_.fillColour;
    // The grids are given the addresses of colour_ and fillColour_, and OnOK takes the chosen
    // colours from those members.
    colours_.Attach(this, kColourCells, &colour_, HasFill(kind_));
    if (HasFill(kind_)) fills_.Attach(this, kFillCells, &fillColour_, true);
    if (linePattern_.CreateInPlaceOf(this, kLinePatternCombo)) linePattern_.FillLinePatterns(object_.linePattern);
    if (fillPattern_.CreateInPlaceOf(this, kFillPatternCombo)) fillPattern_.FillFillPatterns(object_.fillPattern);
    // The low two bits of kind hold the line ends; OnOK puts them back from this combo.
    if (lineEnds_.CreateInPlaceOf(this, kLineEndCombo)) lineEnds_.FillLineEnds(int(object_.kind & 3));
    if (CControl* weight = GetDlgItem(kWeightCombo)) FillNumberCombo(weight, kMaxWeight, object_.lineWidth);
    if (kind_ == kObjectRectangle) CheckDlgButton(kRoundCornersBox, (object_.kind & kObjectRounded) ? 1 : 0);
    if (GetDlgItem(kLockBox)) CheckDlgButton(kLockBox, (object_.kind & kObjectAnchored) ? 1 : 0);
    if (GetDlgItem(kBackgroundBox)) CheckDlgButton(kBackgroundBox, object_.layer == 1 ? 1 : 0);
    if (GetDlgItem(kObjectCurveCombo)) {
      CPoint p, q;
      view_.ObjectPoints(object_, p, q);
      under_ = view_.HitTestCurve(p);
      const int curve = object_.curve1 >= 0 && object_.curve1 < view_.plottedCount ? object_.curve1 : -1;
      FillCurveCombo(GetDlgItem(kObjectCurveCombo), view_, curve >= 0 ? curve : under_);
      CheckRadioButton(kAbsoluteRadio, kRelativeRadio, curve >= 0 ? kRelativeRadio : kAbsoluteRadio);
      GetDlgItem(kObjectCurveCombo)->EnableWindow(curve >= 0);
      if (curve < 0) GetDlgItem(kObjectCurveCombo)->SetCurSel(-1);
      if (curve < 0 && under_ < 0) {
        GetDlgItem(kAbsoluteRadio)->EnableWindow(false);
        GetDlgItem(kRelativeRadio)->EnableWindow(false);
      }
    }
    if (kind_ == kObjectPolygon) {
      // Corners are edited in this copy and reach the object only in OnOK.
      vertices_ = object_.vertices;
      if (CControl* place = GetDlgItem(kVertexScroll)) {
        // The template's control only marks the place: its rectangle has to be read before it is
        // destroyed, and the scroll bar then takes over its id.
        const CRect r = place->GetWindowRect();  // in the dialog's client area
        place->DestroyWindow();
        scroll_ = CreateControl("ScrollBar", "", unsigned(WS_CHILD) | unsigned(SBS_VERT), r, kVertexScroll);
      }
      ShowRows();
    }
    return true;
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == BN_CLICKED &&
        (colours_.OnCellClicked(id) || (HasFill(kind_) && fills_.OnCellClicked(id))))
      return true;
    if (code == BN_CLICKED && (id == kAbsoluteRadio || id == kRelativeRadio)) {
      CControl* combo = GetDlgItem(kObjectCurveCombo);
      combo->EnableWindow(id == kRelativeRadio);
      if (id == kAbsoluteRadio) combo->SetCurSel(-1);
      else if (combo->GetCurSel() < 0)
        FillCurveCombo(combo, view_, object_.curve1 >= 0 ? object_.curve1 : under_ >= 0 ? under_ : 0);
      return true;
    }
    if (code == BN_CLICKED && id == kFontButton) {
      FontSpec spec = object_.font;
      // OnOK starts from object_, so the new font is carried along. Choosing the same font again
      // does not count as a change.
      if (RunFontSheet(this, spec, object_.textColour) && !(spec == object_.font)) object_.font = spec, changed = true;
      return true;
    }
    if (kind_ == kObjectPolygon) {
      if (code == BN_CLICKED && id >= kVertexAdd && id < kVertexAdd + kVertexRows) {
        // Inserts before the corner shown in that row. With first_ at 5, the button of row 2
        // inserts at index 7, and the old corner 7 moves down one row.
        const size_t at = size_t(first_ + int(id - kVertexAdd));
        vertices_.insert(vertices_.begin() + std::ptrdiff_t(std::min(at, vertices_.size())), PlotObjectVertex{});
        changed = true;
        ShowRows();
        return true;
      }
      if (code == BN_CLICKED && id >= kVertexRemove && id < kVertexRemove + kVertexRows) {
        // A polygon keeps three corners at least.
        const size_t at = size_t(first_ + int(id - kVertexRemove));
        if (vertices_.size() >= 4 && at < vertices_.size()) {
          vertices_.erase(vertices_.begin() + std::ptrdiff_t(at));
          changed = true;
          ShowRows();
        }
        return true;
      }
      if (code == EN_KILLFOCUS && ((id >= kVertexX && id < kVertexX + kVertexRows) ||
                                   (id >= kVertexY && id < kVertexY + kVertexRows))) {
        // ShowRows refills the fields from vertices_, so typed text has to be stored there before
        // the rows are redrawn.
        ReadVertex(id);
        return true;
      }
    }
    return CDialog2::OnCommand(wParam, lParam);
  }

  void OnVScroll(UINT code, UINT pos, CWnd*) override {
    int to = first_;
    switch (code) {
      case SB_LINEUP: --to; break;
      case SB_LINEDOWN: ++to; break;
      case SB_PAGEUP: to -= kVertexRows; break;
      case SB_PAGEDOWN: to += kVertexRows; break;
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK: to = int(pos); break;
      default: break;
    }
    // Keeps the last page full: with 12 corners the top row can be 0 to 3, so a page down from 0
    // asks for 9 and gets 3.
    to = std::clamp(to, 0, std::max(0, int(vertices_.size()) - kVertexRows));
    if (to != first_) {
      first_ = to;
      ShowRows();
    }
  }

  void OnOK() override {
    // An edit that still has the focus is read first.
    if (kind_ == kObjectPolygon)
      for (int r = 0; r < kVertexRows; ++r) ReadVertex(kVertexX + UINT(r)), ReadVertex(kVertexY + UINT(r));
    // Starting from a copy keeps the fields that this kind's dialog has no control for.
    PlotObject next = object_;
    // The flag bits are rebuilt from the controls on top of the bare kind, so clearing a box
    // clears its bit. A line-end combo without a selection counts as 0.
    unsigned bits = kind_;
    if (lineEnds_.IsWindow() && !HasFill(kind_) && kind_ != kObjectArc)
      bits |= unsigned(std::max(0, lineEnds_.GetFillPattern()) & 3);
    if (kind_ == kObjectRectangle && IsDlgButtonChecked(kRoundCornersBox)) bits |= kObjectRounded;
    if (GetDlgItem(kLockBox) && IsDlgButtonChecked(kLockBox)) bits |= kObjectAnchored;
    next.kind = bits;
    // A negative selection means none was made, and the old pattern stays.
    if (linePattern_.IsWindow() && linePattern_.GetCurSel() >= 0) next.linePattern = linePattern_.GetCurSel();
    if (fillPattern_.IsWindow() && fillPattern_.GetFillPattern() >= 0) next.fillPattern = fillPattern_.GetFillPattern();
    if (CControl* weight = GetDlgItem(kWeightCombo)) next.lineWidth = std::max(1, ComboGetSel1(weight));
    if (object_.IsTag()) next.textColour = colour_;
    else next.frameColour = colour_;
    if (HasFill(kind_)) next.fillColour = fillColour_;
    if (kind_ == kObjectPolygon) {
      next.vertices = vertices_;
      next.layer = IsDlgButtonChecked(kBackgroundBox) ? 1 : 0;
    }
    // Where it stands: the screen place kept in the curve chosen.
    if (GetDlgItem(kObjectCurveCombo)) {
      const int curve = IsDlgButtonChecked(kRelativeRadio) ? ComboCurve(GetDlgItem(kObjectCurveCombo)) : -1;
      // The position is converted only when the curve changes. The screen points come from
      // object_, still on its old curve, and go into next after its new curve is set, so the
      // object stays put on the screen.
      if (curve != object_.curve1) {
        CPoint a, b;
        view_.ObjectPoints(object_, a, b);
        next.curve1 = next.curve2 = curve;
        next.key1 = next.key2 = curve >= 0 ? view_.curves[size_t(curve)]->key : -1;
        view_.SetObjectPlotPosition(next, a, b);
      }
    }
    // Compared with the state at opening. If nothing differs, ChangePlotObject makes no undo step.
    // The second curve and the keys need no test, as they change here only along with curve1.
    changed = changed || next.kind != before_.kind || next.linePattern != before_.linePattern ||
              next.fillPattern != before_.fillPattern || next.lineWidth != before_.lineWidth ||
              next.textColour != before_.textColour || next.frameColour != before_.frameColour ||
              next.fillColour != before_.fillColour || next.vertices != before_.vertices ||
              next.layer != before_.layer || next.curve1 != before_.curve1;
    object_ = next;
    // The next object of the kind starts like this one.
    const unsigned shape = kind_ >> 8;
    // Written on every OK, even when nothing changed. The slot is the kind shifted down by 8 bits,
    // so a kind of 0x300 would use slot 3, and the stored flags include the line-end, rounded and
    // anchored bits.
    ObjectStyleDefaults& d = GetObjectStyleDefaults();
    d.weight[shape] = next.lineWidth;
    d.colour[shape] = colour_;
    d.flags[shape] = uint16_t(bits);
    if (HasFill(kind_)) d.fillColour[shape] = next.fillColour;
    CDialog2::OnOK();
  }

 private:
  void ShowRows() {
    const int count = int(vertices_.size());
    // Removing a corner can leave the top row too far down: with 12 corners and first_ at 3, one
    // removal leaves 11 and first_ drops to 2.
    first_ = std::clamp(first_, 0, std::max(0, count - kVertexRows));
    for (int r = 0; r < kVertexRows; ++r) {
      const int i = first_ + r;
      const bool shown = i < count;
      // Rows past the last corner are hidden, and ReadVertex relies on that to skip them.
      for (UINT base : {kVertexAdd, kVertexRemove, kVertexX, kVertexY}) ShowDlgItem(base + UINT(r), shown);
      if (!shown) continue;
      SetDlgItemText(kVertexX + UINT(r), FormatLimitValue(vertices_[size_t(i)].x, vertices_[size_t(i)].xPin));
      SetDlgItemText(kVertexY + UINT(r), FormatLimitValue(vertices_[size_t(i)].y, vertices_[size_t(i)].yPin));
    }
    if (scroll_) {
      // The range ends at the highest allowed top row, so a thumb position can be used directly as
      // first_.
      scroll_->SetScrollRange(SB_CTL, 0, std::max(0, count - kVertexRows), false);
      scroll_->SetScrollPos(SB_CTL, first_, true);
      scroll_->ShowWindow(count > kVertexRows ? SW_SHOW : SW_HIDE);
    }
  }
  void ReadVertex(UINT id) {
    // The X ids all lie below kVertexY. Id 17552 is thus a Y field in row 2, and with first_ at 3
    // it belongs to corner 5.
    const bool isX = id < kVertexY;
    const int row = int(id - (isX ? kVertexX : kVertexY));
    const size_t i = size_t(first_ + row);
    // OnOK calls this for every row, used or not, so rows without a corner must be passed over
    // here.
    if (i >= vertices_.size() || !GetDlgItem(id) || !GetDlgItem(id)->IsWindowVisible()) return;
    PlotObjectVertex& v = vertices_[i];
    double value = 0.0;
    int pin = 0;
    ParseLimitValue(GetDlgItemText(id), &value, &pin);
    double& target = isX ? v.x : v.y;
    int& targetPin = isX ? v.xPin : v.yPin;
    if (value != target || pin != targetPin) changed = true;
    target = value;
    targetPin = pin;
    // Shows the stored value in the same format that ShowRows uses.
    SetDlgItemText(id, FormatLimitValue(value, pin));
  }

  CANDraw& view_;
  PlotObject& object_;
  PlotObject before_;
  unsigned kind_;
  int colour_ = 0, fillColour_ = kObjectNoColour;
  int under_ = -1;
  CColorGrid colours_, fills_;
  CLinePatternCombo linePattern_;
  CFillPatternCombo fillPattern_;
  CLineEndCombo lineEnds_;
  std::vector<PlotObjectVertex> vertices_;
  // Index of the corner in the top row, kept between 0 and the corner count less kVertexRows, or
  // at 0 when all corners fit.
  int first_ = 0;
  // Stays null for kinds other than polygons and when the template has no place for it.
  CControl* scroll_ = nullptr;
};

}  // namespace

// The sheet writes into the object itself. For a new text it saves no undo step and does not
// redraw, which leaves both to the caller, along with the dialog result.
int CANDraw::EditTextObject(PlotObject& object, bool isNew) {
  CAnalysisTextSheet sheet(*this, object, isNew);
  return sheet.DoModal();
}

// Returns true only if the object was really changed; a kind without a dialog, a Cancel and an OK
// without changes all give false.
bool CANDraw::ChangePlotObject(PlotObject& object) {
  if (!DialogOf(object.Kind())) return false;
  PlotObject working = object;
  CPlotObjectDlg dialog(*this, working);
  if (dialog.DoModal() != IDOK || !dialog.changed) return false;
  // The undo step must be saved while object still holds its old state, before the working copy
  // replaces it.
  SaveObjectsForUndo("Change Object");
  working.flags &= ~unsigned(kObjectSelected);
  object = working;
  NoteObjectsChanged();
  RedrawWindow();
  return true;
}

bool CANDraw::EditObjectAt(UINT flags, CPoint p) {
  // In modes other than select and scale, an object is opened only with Ctrl or Shift held.
  if (editMode != kModeSelect && editMode != kModeScale && !(flags & (MK_CONTROL | MK_SHIFT))) return false;
  PlotObject* hit = HitTestObject(p);
  if (!hit) return false;
  // Clears every selection first, so that the object hit is the only one selected while its dialog
  // is open.
  for (auto& o : objects) o->flags &= ~unsigned(kObjectSelected);
  hit->flags |= kObjectSelected;
  if (hit->Kind() == kObjectText) EditTextObject(*hit, false);
  else ChangePlotObject(*hit);
  // True says that an object was hit, even if its dialog was cancelled.
  return true;
}

}  // namespace kv
