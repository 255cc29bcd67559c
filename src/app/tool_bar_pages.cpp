/*
 * Runs two property pages: one for tool-bar buttons, with the user buttons' names and pictures,
 * and one for the component palettes. The first edits its own copies of the shared tool-bar state,
 * and the second leaves its edits in the controls; in both, OnOK stores the result and updates the
 * main frame. Each also keeps the values found at opening, from which OnCancel can restore. The
 * glyph editor changes the first page's copy through EditedGlyph and reports each change with
 * GlyphChanged. A user button is a kGroupComponent table row whose bitmap field indexes the names
 * and pictures.
 */
#include "app/tool_bar_pages.h"

#include <algorithm>

#include "app/component_palettes.h"
#include "app/find_component.h"
#include "app/main_frame.h"
#include "circuit/component_def.h"
#include "circuit/component_library.h"
#include "core/messages.h"
#include "platform/dc.h"
#include "platform/tool_bar.h"
#include "ui/draw_context.h"
#include "ui/tool_buttons.h"

namespace kv {

using namespace kv::platform;

namespace {
constexpr UINT kMessageNoComponent = 11212;
// The glyph editor's place on the page, in dialog units.
constexpr int kGlyphLeft = 302, kGlyphTop = 8, kGlyphSize = 72;
}  // namespace

// ---------------------------------------------------------------- the glyph editor

// The picture of the selected user button, enlarged: a raised button face
// of 23x22 cells with the 16x15 picture at cell (3, 3). A click turns a
// pixel over; dragging on paints every pixel entered with the colour that
// click gave.
class GlyphEditor : public CWnd {
 public:
  explicit GlyphEditor(CMainToolBarPage& page) : page_(page) {}

  // Composes the button in a small image, one image pixel for each cell, then fills a rectangle on
  // the screen for each of them. With no user button selected the bare face is drawn.
  void OnPaint() override {
    CPaintDC dc(this);
    const CRect client = GetClientRect();
    dc.FillSolidRect(client, DrawContext().ColorOf(kFaceColor));
    // The button as its bar shows it, each pixel a cell.
    PixelImage face(kCellsAcross, kCellsDown, kButtonFace);
    CDC faceDc;
    if (!faceDc.AttachImage(face)) return;
    DrawToolButtonImage(faceDc, CRect{0, 0, kCellsAcross, kCellsDown});
    faceDc.Detach();
    if (const std::uint32_t* glyph = page_.EditedGlyph())
      for (int y = 0; y < kGlyphRows; ++y)
        for (int x = 0; x < 16; ++x)
          if (glyph[y] & (1u << x)) face.SetPixel(x + 3, y + 3, PixelImage::FromColor(RGB(0, 0, 0)));
    const CRect area = Area();
    // Cells are whole pixels, so a remainder stays blank at the right and bottom: an area of 140
    // by 140 gives cells of 6 by 6, covering 138 by 132. PixelAt must use the same sizes, or
    // clicks would hit other cells than those drawn.
    const int cw = std::max(1, area.Width() / kCellsAcross), ch = std::max(1, area.Height() / kCellsDown);
    for (int y = 0; y < kCellsDown; ++y)
      for (int x = 0; x < kCellsAcross; ++x)
        dc.FillSolidRect(CRect{area.left + x * cw, area.top + y * ch, area.left + (x + 1) * cw, area.top + (y + 1) * ch},
                         PixelImage::ToColor(face.Pixel(x, y)));
  }
  // OnPaint fills the whole client area itself, so erasing first would only add flicker.
  bool OnEraseBkgnd(CDC*) override { return true; }
  void OnSysColorChange() override { Invalidate(); }
  void OnLButtonDown(UINT, CPoint p) override {
    int x = 0, y = 0;
    if (!PixelAt(p, &x, &y)) return;
    std::uint32_t* glyph = page_.EditedGlyph();
    if (!glyph) return;
    // Bit x of row y is the pixel, with bit 0 at the left. The value after the flip becomes the
    // drag's colour, so starting on a blank pixel paints black and starting on a black one erases.
    glyph[y] ^= 1u << x;
    paint_ = (glyph[y] >> x) & 1u;
    last_ = CPoint{x, y};
    // With the capture the button's release arrives even outside the window; without it paint_
    // could stay set after the button is up.
    SetCapture();
    page_.GlyphChanged();
  }
  void OnMouseMove(UINT flags, CPoint p) override {
    int x = 0, y = 0;
    // Moves within the same pixel are dropped here, so a pixel is handled once on entry and not at
    // every mouse message.
    if (paint_ < 0 || !(flags & MK_LBUTTON) || !PixelAt(p, &x, &y) || CPoint{x, y} == last_) return;
    last_ = CPoint{x, y};
    std::uint32_t* glyph = page_.EditedGlyph();
    // A pixel that already has the drag's value is left alone, since the flip below would reverse
    // it.
    if (!glyph || ((glyph[y] >> x) & 1u) == unsigned(paint_)) return;
    glyph[y] ^= 1u << x;
    page_.GlyphChanged();
  }
  void OnLButtonUp(UINT, CPoint) override {
    paint_ = -1;
    if (GetCapture() == this) ReleaseCapture();
  }

 private:
  static constexpr int kCellsAcross = 23, kCellsDown = 22;
  static constexpr int kFaceColor = 69;  // of the colour table
  // The client area less a margin of 2 pixels on each side, shared by drawing and hit testing.
  CRect Area() const {
    CRect r = const_cast<GlyphEditor*>(this)->GetClientRect();
    r.InflateRect(-2, -2);
    return r;
  }
  // The picture's pixel under a point; false off the picture.
  bool PixelAt(CPoint p, int* x, int* y) const {
    // The 3 subtracted below is the border of face cells around the picture. With area.left 2 and
    // cells 6 wide, x = 22 gives 20 / 6 - 3 = 0, the first column, while x = 19 gives -1 and is
    // refused. The outputs may be written even when the result is false, so use them only on true.
    const CRect area = Area();
    const int cw = std::max(1, area.Width() / kCellsAcross), ch = std::max(1, area.Height() / kCellsDown);
    if (p.x < area.left || p.y < area.top) return false;
    *x = (p.x - area.left) / cw - 3;
    *y = (p.y - area.top) / ch - 3;
    return *x >= 0 && *x < 16 && *y >= 0 && *y < kGlyphRows;
  }
  CMainToolBarPage& page_;
  int paint_ = -1;  // the value a drag paints, -1 while no button is held
  CPoint last_{-1, -1};
};

// ---------------------------------------------------------------- Main Tool Bar

CMainToolBarPage::CMainToolBarPage() : CToolBarPage(nullptr, kMainToolBarPage) {
  kind_ = -1;
  // The shared button list, which OnOK replaces with the working copy and OnCancel may put back.
  edited_ = &GetToolBarState().mainButtons;
}

// Defined here, where GlyphEditor is a complete type, because the smart pointer needs that to
// delete it.
CMainToolBarPage::~CMainToolBarPage() = default;

// Fills each working copy together with its snapshot. The base class's step comes last, so the
// names, pictures and glyph editor are in place before it can call this page's overrides.
bool CMainToolBarPage::OnInitDialog() {
  const ToolBarState& s = GetToolBarState();
  if (CMainFrame* frame = GetMainFrame())
    for (int i = 0; i < 6; ++i)
      visible_[i] = visibleSnapshot_[i] = frame->toolBars[i] && frame->toolBars[i]->IsWindowVisible();
  for (int n = 0; n < kUserButtons; ++n) {
    names_[n] = namesSnapshot_[n] = s.userNames[n];
    for (int y = 0; y < kGlyphRows; ++y) glyphs_[n][y] = glyphsSnapshot_[n][y] = s.glyphs[n][y];
  }
  // The glyph editor where the page keeps its place.
  CRect at{kGlyphLeft, kGlyphTop, kGlyphLeft + kGlyphSize, kGlyphTop + kGlyphSize};
  // Dialog units scale differently across and down, so the width is taken from the mapped height
  // to keep the editor square.
  MapDialogRect(at);
  at.right = at.left + at.Height();
  glyphEditor_ = std::make_unique<GlyphEditor>(*this);
  glyphEditor_->CreateWindowObj("ShapeArea", "", WS_CHILD, at, this, kTbGlyph);
  return CToolBarPage::OnInitDialog();
}

// Points at the rows of the page's own copy, not the shared state, and is null when the selected
// entry is not a user button.
std::uint32_t* CMainToolBarPage::EditedGlyph() {
  const int n = SelectedUserButton();
  return n >= 0 ? glyphs_[n] : nullptr;
}

void CMainToolBarPage::GlyphChanged() {
  if (glyphEditor_) glyphEditor_->Invalidate();
  if (CWnd* list = GetDlgItem(kTbButtons)) list->Invalidate();
  SetModified();
}

// User buttons are drawn from the page's copy, so the button list shows picture edits before they
// are stored.
PixelImage CMainToolBarPage::ButtonImage(const ToolButton& b) const {
  if (b.group != kGroupComponent || b.row < 0) return CToolBarPage::ButtonImage(b);
  return UserGlyphImage(glyphs_[ToolButtonTable()[size_t(b.row)].bitmap]);
}

// Gives the user button's number for the names_ and glyphs_ arrays, or -1 when nothing is
// selected, the entry belongs to another group or it has no table row.
int CMainToolBarPage::SelectedUserButton() const {
  const int e = SelectedEntry();
  if (e < 0 || working_[size_t(e)].group != kGroupComponent || working_[size_t(e)].row < 0) return -1;
  return ToolButtonTable()[size_t(working_[size_t(e)].row)].bitmap;
}

// Shows the name, browse and picture controls only for a user button, then loads that button's
// name. The visibility box is cleared for a group outside 0 to 5, which has no bar of its own
// here.
void CMainToolBarPage::ShowSelectedButton() {
  CToolBarPage::ShowSelectedButton();
  const int n = SelectedUserButton();
  for (UINT id : {UINT(kTbName), UINT(kTbBrowse), UINT(kTbGlyph)})
    if (CWnd* c = GetDescendantWindow(id)) c->ShowWindow(n >= 0 ? SW_SHOW : SW_HIDE);
  if (glyphEditor_ && glyphEditor_->IsWindow()) glyphEditor_->Invalidate();
  nameShown_ = -1;  // the edit's text changing below is not the user's typing
  if (n >= 0) SetDlgItemText(kTbName, names_[n]);
  nameShown_ = n;
  const int group = SelectedGroup();
  CheckDlgButton(kTbShowBar, group >= 0 && group < 6 && visible_[group] ? 1 : 0);
}

// Stores under nameShown_, the button whose name the edit holds, and not under the current
// selection, which may already have moved on.
void CMainToolBarPage::StoreName() {
  if (nameShown_ >= 0) names_[nameShown_] = GetDlgItemText(kTbName);
}

// Resets the page's buttons, names and bar visibility only. The shared state follows in OnOK, and
// the pictures in glyphs_ are not touched.
void CMainToolBarPage::ApplyDefaults() {
  SetDefaultToolButtons(-1, working_, true, names_);
  for (bool& v : visible_) v = true;
}

bool CMainToolBarPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kTbName) {
    if ((code == EN_CHANGE || code == EN_KILLFOCUS) && nameShown_ >= 0) {
      StoreName();
      if (code == EN_CHANGE) SetModified();
    }
    return true;
  }
  if (id == kTbBrowse && code == BN_CLICKED) {
    const int n = SelectedUserButton();
    if (n < 0) return true;
    if (ComponentDef* def = RunFindComponentDialog(this, false, names_[n].c_str())) {
      names_[n] = def->Name;
      SetDlgItemText(kTbName, names_[n]);
      SetModified();
    }
    return true;
  }
  if (id == kTbShowBar && code == BN_CLICKED) {
    const int group = SelectedGroup();
    if (group >= 0 && group < 6) visible_[group] = IsDlgButtonChecked(kTbShowBar) != 0;
    SetModified();
    return true;
  }
  return CToolBarPage::OnCommand(wParam, lParam);
}

// Checks the user buttons first and stores afterwards, so a refused name leaves the shared state
// as it was.
void CMainToolBarPage::OnOK() {
  // A page that was never opened has no copies filled in, and storing them would overwrite the
  // real settings.
  if (!initialised) return CPropertyPage2::OnOK();
  StoreName();
  // A user button that shows or has a name must name a loaded component.
  for (size_t i = 0; i < working_.size(); ++i) {
    const ToolButton& b = working_[i];
    if (b.group != kGroupComponent || b.row < 0) continue;
    const int n = ToolButtonTable()[size_t(b.row)].bitmap;
    if (!b.shown && names_[n].empty()) continue;
    if (FindComponentDef(names_[n].c_str())) continue;
    // This page may not be the one in front, so it is brought forward before the message.
    if (auto* sheet = dynamic_cast<CPropertySheet2*>(Sheet())) {
      for (int p = 0; p < sheet->GetPageCount(); ++p)
        if (sheet->GetPage(p) == this) sheet->SetActivePage(p);
      sheet->okVeto = 1;
    }
    ReportMessage("PsE", static_cast<void*>(this), int('E'), int(kMessageNoComponent));
    // Leads the user to the failing button: the component group is selected, the list refilled for
    // it, and then the entry found by its item data, since a list position is not an index into
    // working_.
    LastToolBarGroup() = kGroupComponent;
    auto* groups = static_cast<CControl*>(GetDlgItem(kTbGroups));
    for (size_t g = 0; groups && g < groups_.size(); ++g)
      if (groups_[g] == kGroupComponent) groups->SetCurSel(int(g));
    FillButtons();
    auto* list = static_cast<CControl*>(GetDlgItem(kTbButtons));
    for (int at = 0; list && at < list->GetCount(); ++at)
      if (size_t(list->GetItemData(at)) == i) list->SetCurSel(at);
    ShowSelectedButton();
    return;
  }
  ToolBarState& s = GetToolBarState();
  s.mainButtons = working_;
  for (int n = 0; n < kUserButtons; ++n) {
    s.userNames[n] = names_[n];
    for (int y = 0; y < kGlyphRows; ++y) s.glyphs[n][y] = glyphs_[n][y];
  }
  // Must follow the storing of the names, from which the buttons' components are found.
  AssignUserButtonComponents();
  if (CMainFrame* frame = GetMainFrame()) {
    // The flags have to be set before the frame is told to apply them.
    for (int i = 0; i < 6; ++i) frame->toolBarVisible[i] = visible_[i];
    frame->RefreshToolBitmaps();
    frame->ApplyToolButtonVisibility(true);
  }
  const int group = SelectedGroup();
  if (group >= 0) LastToolBarGroup() = group;
  CPropertyPage2::OnOK();
}

void CMainToolBarPage::OnCancel() {
  CPropertyPage2::OnCancel();
  // Without an earlier Apply the shared state was never changed, so there is nothing to put back.
  if (!initialised || !appliedByApply) return;
  ToolBarState& s = GetToolBarState();
  s.mainButtons = snapshot_;
  for (int n = 0; n < kUserButtons; ++n) {
    s.userNames[n] = namesSnapshot_[n];
    for (int y = 0; y < kGlyphRows; ++y) s.glyphs[n][y] = glyphsSnapshot_[n][y];
  }
  AssignUserButtonComponents();
  if (CMainFrame* frame = GetMainFrame()) {
    for (int i = 0; i < 6; ++i) frame->toolBarVisible[i] = visibleSnapshot_[i];
    frame->RefreshToolBitmaps();
    frame->ApplyToolButtonVisibility(true);
  }
}

// ---------------------------------------------------------------- Component Palettes

namespace {
// The control ids run in step with the palette number: palette 3 has its name in 118 and its check
// box in 1011.
constexpr UINT kPaletteNameFirst = 115, kPaletteShowFirst = 1008;
}  // namespace

CComponentPalettesPage::CComponentPalettesPage() : CPropertyPage2(kPalettesPage) {}

bool CComponentPalettesPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  CMainFrame* frame = GetMainFrame();
  for (int k = 0; k < kPalettes; ++k) {
    names_[k] = GetToolBarState().paletteNames[k];
    CPaletteBar* p = frame ? frame->palettes[k].get() : nullptr;
    shown_[k] = p && p->IsWindow() && p->IsWindowVisible();
    SetDlgItemText(kPaletteNameFirst + UINT(k), names_[k]);
    CheckDlgButton(kPaletteShowFirst + UINT(k), shown_[k] ? 1 : 0);
    // A palette without items cannot be ticked, in keeping with ShowPalettes, which never shows an
    // empty one.
    if (CWnd* check = GetDlgItem(kPaletteShowFirst + UINT(k))) check->EnableWindow(p && !p->items.empty());
  }
  return true;
}

bool CComponentPalettesPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if ((id >= kPaletteNameFirst && id < kPaletteNameFirst + kPalettes && code == EN_CHANGE) ||
      (id >= kPaletteShowFirst && id < kPaletteShowFirst + kPalettes && code == BN_CLICKED)) {
    // Nothing is stored at this point; OnOK reads the values from the controls.
    SetModified();
    return true;
  }
  return CPropertyPage2::OnCommand(wParam, lParam);
}

namespace {
// Stores the names and shows or hides the palettes, for both OK and Cancel. An empty name keeps
// the one already stored. Names are stored even when a palette has no window, and they go in
// before UpdateTitle so that the title can take them up.
void ShowPalettes(const std::string* names, const bool* shown) {
  CMainFrame* frame = GetMainFrame();
  for (int k = 0; k < kPalettes; ++k) {
    if (!names[k].empty()) GetToolBarState().paletteNames[k] = names[k];
    CPaletteBar* p = frame ? frame->palettes[k].get() : nullptr;
    if (!p || !p->IsWindow()) continue;
    p->UpdateTitle();
    p->visible = shown[k] && !p->items.empty();
    frame->ShowControlBar(p, p->visible);
  }
}
}  // namespace

void CComponentPalettesPage::OnOK() {
  if (initialised) {
    std::string names[kPalettes];
    bool shown[kPalettes];
    for (int k = 0; k < kPalettes; ++k) {
      names[k] = GetDlgItemText(kPaletteNameFirst + UINT(k));
      shown[k] = IsDlgButtonChecked(kPaletteShowFirst + UINT(k)) != 0;
    }
    ShowPalettes(names, shown);
  }
  CPropertyPage2::OnOK();
}

void CComponentPalettesPage::OnCancel() {
  // names_ and shown_ are set only when the page opens, so they still hold the state from before
  // any Apply.
  if (initialised) ShowPalettes(names_, shown_);
  CPropertyPage2::OnCancel();
}

}  // namespace kv
