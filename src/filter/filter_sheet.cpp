// The designer sheet and its Design page.
#include "filter/filter_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "circuit/library_state.h"
#include "core/c_locale.h"
#include "core/file_paths.h"
#include "core/run_memory.h"
#include "core/text_helpers.h"
#include "filter/filter_file.h"
#include "filter/filter_plot.h"
#include "platform/dc.h"
#include "platform/gdi_objects.h"
#include "platform/win_app.h"
#include "ui/document_frames.h"
#include "ui/frame_view.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

// This is 10 log10(2), the half-power point in decibels. ShowValues displays it for Butterworth in
// place of the stored ripple.
constexpr double kButterworthRipple = 3.0103;
// Stands for no limit; the centre frequencies of Mode 1 use it on both sides.
constexpr double kAny = std::numeric_limits<double>::max();

enum SpecGroup : int { kGroupLP1 = 0, kGroupHP1, kGroupBP1, kGroupN1, kGroupLH2, kGroupBN2, kGroupD2, kGroups };

// One edit of the requirements: its group, the field it edits and the
// values it takes (an integer field for the orders).
struct SpecEdit {
  UINT id;
  int group;
  // Exactly one of field and order is set in each row, and the loops test order first. Both are
  // reached through a function, so one table serves whichever FilterSpec is passed in.
  double* (*field)(FilterSpec&);
  int* (*order)(FilterSpec&);
  // For an order these limits are cast to int before use.
  double low, high;
  // A ripple edit is locked for Butterworth; a steepness edit is shown only for elliptic.
  bool ripple = false, steepness = false;
};

// Each macro supplies two initialisers, the field and the order, one of them null. The lambdas
// capture nothing, which is what lets them convert to plain function pointers.
#define KV_FIELD(expr) [](FilterSpec& s) -> double* { return &s.expr; }, nullptr
#define KV_ORDER(expr) nullptr, [](FilterSpec& s) -> int* { return &s.expr; }

// Filling, reading, showing and change tracking all loop over or search this table, so a new row
// joins all of them. Its label must have the edit's id plus kSpecLabelOffset, since ShowGroups
// shows and hides the two together.
const SpecEdit kSpecEdits[] = {
    {kLP1Gain, kGroupLP1, KV_FIELD(LowPass1.PassbandGain), -100, 100},
    {kLP1Ripple, kGroupLP1, KV_FIELD(LowPass1.PassbandRipple), 0.001, 10, true},
    {kLP1Passband, kGroupLP1, KV_FIELD(LowPass1.Passband), 1e-6, 1e20},
    {kLP1Atten, kGroupLP1, KV_FIELD(LowPass1.StopbandAtten), 0, 200},
    {kLP1Stopband, kGroupLP1, KV_FIELD(LowPass1.Stopband), 1e-6, 1e20},
    {kHP1Gain, kGroupHP1, KV_FIELD(HighPass1.PassbandGain), -100, 100},
    {kHP1Ripple, kGroupHP1, KV_FIELD(HighPass1.PassbandRipple), 0.001, 10, true},
    {kHP1Passband, kGroupHP1, KV_FIELD(HighPass1.Passband), 1e-6, 1e20},
    {kHP1Atten, kGroupHP1, KV_FIELD(HighPass1.StopbandAtten), 0, 200},
    {kHP1Stopband, kGroupHP1, KV_FIELD(HighPass1.Stopband), 1e-6, 1e20},
    {kBP1Center, kGroupBP1, KV_FIELD(BandPass1.CenterFreq), -kAny, kAny},
    {kBP1Gain, kGroupBP1, KV_FIELD(BandPass1.PassbandGain), -100, 100},
    {kBP1Ripple, kGroupBP1, KV_FIELD(BandPass1.PassbandRipple), 0.001, 10, true},
    {kBP1Passband, kGroupBP1, KV_FIELD(BandPass1.Passband), 1e-6, 1e20},
    {kBP1Atten, kGroupBP1, KV_FIELD(BandPass1.StopbandAtten), 0, 200},
    {kBP1Stopband, kGroupBP1, KV_FIELD(BandPass1.Stopband), 1e-6, 1e20},
    {kN1Center, kGroupN1, KV_FIELD(Notch1.CenterFreq), -kAny, kAny},
    {kN1Gain, kGroupN1, KV_FIELD(Notch1.PassbandGain), -100, 100},
    {kN1Ripple, kGroupN1, KV_FIELD(Notch1.PassbandRipple), 0.001, 10, true},
    {kN1Passband, kGroupN1, KV_FIELD(Notch1.Passband), 1e-6, 1e20},
    {kN1Atten, kGroupN1, KV_FIELD(Notch1.StopbandAtten), 0, 200},
    {kN1Stopband, kGroupN1, KV_FIELD(Notch1.Stopband), 1e-6, 1e20},
    {kLH2Gain, kGroupLH2, KV_FIELD(LowHigh2.Gain), -100, 100},
    {kLH2Cutoff, kGroupLH2, KV_FIELD(LowHigh2.CutoffFrequency), 1e-6, 1e20},
    {kLH2Ripple, kGroupLH2, KV_FIELD(LowHigh2.Ripple), 0.001, 10, true},
    {kLH2Order, kGroupLH2, KV_ORDER(LowHigh2.Order), 2, 32},
    {kLH2Steepness, kGroupLH2, KV_FIELD(LowHigh2.SteepnessFactor), 1.001, 100, false, true},
    {kBN2Gain, kGroupBN2, KV_FIELD(BandNotch2.Gain), -100, 100},
    {kBN2Center, kGroupBN2, KV_FIELD(BandNotch2.CenterFrequency), 1e-6, 1e20},
    {kBN2Ripple, kGroupBN2, KV_FIELD(BandNotch2.Ripple), 0.001, 10, true},
    {kBN2Order, kGroupBN2, KV_ORDER(BandNotch2.Order), 2, 32},
    {kBN2Q, kGroupBN2, KV_FIELD(BandNotch2.Q), 0.001, 1e6},
    {kBN2Steepness, kGroupBN2, KV_FIELD(BandNotch2.SteepnessFactor), 1.001, 100, false, true},
    {kD2Gain, kGroupD2, KV_FIELD(Delay2.Gain), -100, 100},
    {kD2Order, kGroupD2, KV_ORDER(Delay2.Order), 2, 32},
    {kD2Delay, kGroupD2, KV_FIELD(Delay2.Delay), 1e-16, 1e6},
    {kD2Steepness, kGroupD2, KV_FIELD(Delay2.SteepnessFactor), 1.001, 100, false, true},
};

#undef KV_FIELD
#undef KV_ORDER

// A null result also tells OnCommand that a message does not come from a requirements edit.
const SpecEdit* FindSpecEdit(UINT id) {
  for (const SpecEdit& e : kSpecEdits)
    if (e.id == id) return &e;
  return nullptr;
}

std::string Number(const char* format, double v) {
  char text[64];
  FormatC(text, sizeof text, format, v);
  return text;
}

// The point (-1, -1) means the sheet has not been placed yet; RunFilterDesigner tests for it and
// then puts in the main window's client origin.
CPoint& SheetPlace() {
  static RunMemory<CPoint> place{-1, -1};
  return *place;
}

}  // namespace

// ============================================================ the sheet

CFilterSheet::CFilterSheet(bool active, std::unique_ptr<CFilterDesign> record)
    : CPropertySheet2(active ? "Active Filter Designer" : "Passive Filter Designer", &SheetPlace(), GetMainMDIFrame(),
                      nullptr),
      design(std::move(record)), designPage(*this), optionsPage(*this) {
  // The record starts from defaults here; RunFilterDesigner loads the design file over them
  // afterwards.
  design->ResetDefaults();
  // The passive sheet hides the responses after Chebyshev, so its last usable button comes
  // earlier.
  lastResponseButton = active ? kResponseInverse : kResponseChebyshev;
}

// The plot refers to the design, a member of this sheet, so it has to go before the members are
// destroyed.
CFilterSheet::~CFilterSheet() { ClosePlot(); }

CActiveFilterSheet::CActiveFilterSheet()
    : CFilterSheet(true, std::make_unique<CActiveFilterDesign>()), implPage(*this) {
  // Pages are added here and not in the base class, because implPage does not exist until the base
  // constructor has finished. The order of the calls is the order of the pages.
  AddPage(&designPage);
  AddPage(&implPage);
  AddPage(&optionsPage);
}

CPassiveFilterSheet::CPassiveFilterSheet()
    : CFilterSheet(false, std::make_unique<CPassiveFilterDesign>()), implPage(*this) {
  AddPage(&designPage);
  AddPage(&implPage);
  AddPage(&optionsPage);
}

bool CFilterSheet::OnInitDialog() {
  const bool r = CPropertySheet2::OnInitDialog();
  // No Apply: "Plot" and "Default" stand left of OK, at the buttons' spacing.
  ShowDlgItem(ID_APPLY_NOW, false);
  CControl* ok = GetDlgItem(IDOK);
  CControl* cancel = GetDlgItem(IDCANCEL);
  if (ok && cancel) {
    const CRect a = ok->GetWindowRect(), b = cancel->GetWindowRect();
    // The distance between OK and Cancel sets the positions. With OK at 300 and Cancel at 380 the
    // step is 80, so Plot goes to 220 and Default to 140.
    const int step = b.left - a.left;
    CRect place{a.left - step, a.top, a.right - step, a.bottom};
    const CPoint origin = ClientToScreen({0, 0});
    // Window rectangles are in screen coordinates, but a child is placed in its parent's client
    // coordinates.
    place.OffsetRect(-origin.x, -origin.y);
    for (auto [id, text] : {std::pair<UINT, const char*>{kFilterPlotButton, "Plot"}, {kFilterDefaultButton, "Default"}}) {
      if (CControl* button = CreateControl("Button", text, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, place, id))
        if (const LogFont* font = ok->GetFont()) button->SetFont(*font);
      place.OffsetRect(-step, 0);
    }
  }
  return r;
}

bool CFilterSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED && id == kFilterPlotButton) {
    OpenPlot();
    return true;
  }
  if (HIWORD(wParam) == BN_CLICKED && id == kFilterDefaultButton) {
    ResetAll();
    return true;
  }
  return CPropertySheet2::OnCommand(wParam, lParam);
}

void CFilterSheet::OnSheetCancel() {
  ClosePlot();
  CloseViewCircuit();
  CPropertySheet2::OnSheetCancel();
}

// Puts the defaults back and brings the pages that have windows into line with them. The Design
// page must show the new values before its Refresh, because Refresh starts by reading the controls
// and would otherwise put the old entries back into the design.
void CFilterSheet::ResetAll() {
  design->ResetDefaults();
  // Makes Refresh compute an open plot again.
  design->SetArrays = 1;
  if (designPage.IsWindow()) {
    designPage.ShowTypeAndResponse();
    designPage.ShowValues();
    designPage.ShowGroups();
    designPage.Refresh();
    designPage.DrawSpecPicture();
  }
  MakeAutoMacroName();
  if (optionsPage.IsWindow()) optionsPage.ShowControls();
  // The casts pick the kind of implementation page this sheet has; a page whose window has not
  // been created is passed over.
  if (auto* active = dynamic_cast<CFilterImplPage*>(ImplPage()); active && active->IsWindow()) {
    active->ShowControls();
    active->FillStageList();
  }
  if (auto* passive = dynamic_cast<CPassiveImplPage*>(ImplPage()); passive && passive->IsWindow())
    passive->ShowControls();
}

// Builds the name from type, response, circuit family and two values, unless automatic naming is
// off. A Mode 1 low-pass Butterworth of family S with edges 1000 and 2000 becomes
// L_B_S_1000_2000.MAC.
void CFilterSheet::MakeAutoMacroName() {
  CFilterDesign& d = *design;
  if (!d.AutoMacroName) return;
  static const char* const kTypes[kFilterTypes] = {"L", "H", "B", "N", "D"};
  static const char* const kResponses[kFilterResponses] = {"B", "C", "BE", "E", "I"};
  static const char* const kFamilies[kActiveFamilies] = {"S", "M", "T", "F", "K", "A", "D", "2"};
  const FilterSpec& s = d.Spec;
  std::string family;
  if (IsActive()) {
    // Stages 2 and up are compared with stage 1, and one that differs turns the family letter into
    // X. A StageCount of 0 is treated as one stage.
    const int first = d.StageFamily(1);
    bool mixed = false;
    for (int k = 2; k <= std::max(d.StageCount, 1); ++k) mixed |= d.StageFamily(k) != first;
    family = mixed ? "X" : kFamilies[std::clamp(first, 0, kActiveFamilies - 1)];
  } else {
    family = s.PassiveCircuit == kPassiveDual ? "D" : "S";
  }
  // The texts of the two edits that name the design.
  UINT first = 0, second = 0;
  const bool mode1 = d.CurrentMode() == 1;
  switch (s.Type) {
    case kLowPass: first = mode1 ? kLP1Passband : kLH2Cutoff, second = mode1 ? kLP1Stopband : kLH2Order; break;
    case kHighPass: first = mode1 ? kHP1Passband : kLH2Cutoff, second = mode1 ? kHP1Stopband : kLH2Order; break;
    case kBandPass: first = mode1 ? kBP1Center : kBN2Center, second = mode1 ? kBP1Stopband : kBN2Order; break;
    case kNotch: first = mode1 ? kN1Center : kBN2Center, second = mode1 ? kN1Stopband : kBN2Order; break;
    default: first = kD2Delay, second = kD2Order; break;
  }
  // While the page has a window its text is used as it stands in the edit; before that, the value
  // is formatted from the design, so both cases yield a name.
  auto text = [&](UINT id) {
    if (designPage.IsWindow()) return designPage.GetDlgItemText(id);
    const SpecEdit* e = FindSpecEdit(id);
    FilterSpec copy = d.Spec;
    return e && e->field ? Number("%.16g", *e->field(copy)) : e && e->order ? std::to_string(*e->order(copy)) : "";
  };
  std::string name = std::string(kTypes[std::clamp(s.Type, 0, kFilterTypes - 1)]) + "_" +
                     kResponses[std::clamp(s.Response, 0, kFilterResponses - 1)] + "_" + family + "_" + text(first) +
                     "_" + text(second) + ".MAC";
  // In the first data folder, where circuits find their macros (the
  // library folders hold models, which a macro part is not looked up in).
  char path[kMaxPathText + 8];
  CopyStringN(path, name.c_str(), kMaxPathText);
  MakePathInDirectory(path, kDirData);
  CopyStringN(d.MacroName, path, sizeof d.MacroName);
}

void CFilterSheet::OpenPlot() {
  // A plot that is already open is left as it is. If only the object remains after its window was
  // closed, the assignment below replaces it.
  if (OpenPlotWindow()) return;
  plot = std::make_unique<CFilterPlotDlg>(*design, this);
  // A window that could not be created leaves no object behind, so a later press of the button
  // starts afresh.
  if (!plot->Create(16453, this)) plot.reset();
  else plot->ShowWindow(platform::SW_SHOW);
}

// The object can outlive its window, so both are checked; callers get null for a plot the user has
// closed.
CFilterPlotDlg* CFilterSheet::OpenPlotWindow() const { return plot && plot->IsWindow() ? plot.get() : nullptr; }

// May be called repeatedly: the second call finds no plot and returns. The shared plotView pointer
// is cleared first, because it would otherwise point into the object deleted at the end.
void CFilterSheet::ClosePlot() {
  if (!plot) return;
  if (GetUiState().analysis.plotView == &plot->plot) GetUiState().analysis.plotView = nullptr;
  if (plot->IsWindow()) plot->CloseHost();
  plot.reset();
}

void CFilterSheet::CloseViewCircuit() {
  CMDIFrame* frame = design->ViewCircuitFrame;
  // The pointer is dropped before anything else, so a repeated call, or one made while messages
  // are pumped below, finds nothing to close.
  design->ViewCircuitFrame = nullptr;
  if (!frame || !CWnd::IsLiveWindow(frame)) return;
  // The circuit is marked unmodified before WM_CLOSE, so the close finds no unsaved change in it.
  if (auto* view = dynamic_cast<CIODraw*>(frame->view)) view->SetModified(false);
  frame->SendMessage(WM_CLOSE);
  // Pending messages from the close are handled before the earlier circuit is activated; both
  // frames are checked to be live, since either may have been closed meanwhile.
  PumpPendingMessages();
  // The circuit that was in front before comes back there.
  if (CMDIFrame* before = design->CurrentCircuitFrame; before && CWnd::IsLiveWindow(before)) before->Activate();
}

void CFilterSheet::SaveDesignFile() {
  // While a walkthrough plays, the design file on disk stays as it was.
  if (GetUiState().walkthroughPlaying) return;
  SaveFilterDesignFile(*design, path.c_str());
}

// ====================================================== the Design page

CFilterDesignPage::CFilterDesignPage(CFilterSheet& s) : CPropertyPage2(kFilterDesignPage), sheet(s) {}

bool CFilterDesignPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  CFilterDesign& d = *sheet.design;
  // The stage list and the picture stand where the template keeps room.
  list.design = &d;
  // An edit in the stage list can redesign the filter through this callback without the list
  // knowing the page.
  list.refresh = [this] { Refresh(); };
  if (list.Create(*this, CRect{8, 128, 8 + 208, 128 + 58}, kPolesList)) {
    const CRect r = list.GetClientRect();
    const int stageWidth = 5 * 7 + 12;
    // The three value columns share what the stage column and a 16-pixel allowance leave: a width
    // of 300 gives (300 - 47 - 16) / 3 = 79 each, and never less than 30.
    const int rest = std::max((r.Width() - stageWidth - 16) / 3, 30);
    list.AddColumn("Stage", stageWidth, kColumnReadOnly);
    list.f0Column = list.AddColumn("F0", rest, kColumnEditable);
    list.q0Column = list.AddColumn("Q0", rest, kColumnEditable);
    list.fnColumn = list.AddColumn("FN", rest, kColumnEditable);
  }
  CRect p{10, 74, 10 + 76, 74 + 36};
  // Converts dialog units to pixels, so the picture keeps its place in the template whatever the
  // dialog font.
  MapDialogRect(p);
  picture.design = &d;
  picture.CreateWindowObj("FilterSpecPicture", "", WS_CHILD | WS_VISIBLE, p, this, kSpecPicture);
  // Setting an edit's text raises EN_CHANGE; with filling_ on, OnCommand does not take that for
  // typing by the user.
  filling_ = true;
  SetDlgItemText(kD2Order, "2");
  filling_ = false;
  EnableDlgItem(kD2Order, false);
  ShowTypeAndResponse();
  ShowValues();
  ShowGroups();
  Refresh();
  DrawSpecPicture();
  return true;
}

// Each type remembers its own mode. The type comes from the checked button, because after a click
// Spec.Type still holds the previous one until ReadControls runs.
void CFilterDesignPage::ShowModeButtons() {
  FilterSpec& s = sheet.design->Spec;
  const int type = std::max(0, GetCheckedRadioButton(kTypeLowPass, kTypeDelay) - int(kTypeLowPass));
  // With no button checked the call gives 0, and the stored type is used instead.
  const int checked = GetCheckedRadioButton(kTypeLowPass, kTypeDelay) ? type : s.Type;
  int& mode = s.Mode[std::clamp(checked, 0, kFilterTypes - 1)];
  // A mode other than 1 or 2 is corrected in the design itself, not just on the buttons.
  if (mode != 1 && mode != 2) mode = 1;
  CheckRadioButton(kMode1, kMode2, mode == 1 ? kMode1 : kMode2);
}

void CFilterDesignPage::ShowTypeAndResponse() {
  FilterSpec& s = sheet.design->Spec;
  // The stored numbers are clamped so that an id outside the radio group is never checked.
  const UINT type = kTypeLowPass + UINT(std::clamp(s.Type, 0, kFilterTypes - 1));
  CheckRadioButton(kTypeLowPass, kTypeDelay, type);
  if (CControl* button = GetDlgItem(type)) sheet.typeCaption = button->GetWindowText().substr(0, 99);
  CheckRadioButton(kResponseButterworth, kResponseInverse,
                   kResponseButterworth + UINT(std::clamp(s.Response, 0, kFilterResponses - 1)));
  // The passive sheet offers neither the delay type nor the last three responses, so their buttons
  // and order texts are hidden.
  if (!sheet.IsActive())
    for (UINT id : {UINT(kResponseBessel), UINT(kResponseElliptic), UINT(kResponseInverse), UINT(kTypeDelay),
                    UINT(kOrderText + 2), UINT(kOrderText + 3), UINT(kOrderText + 4)})
      ShowDlgItem(id, false);
  ShowModeButtons();
}

void CFilterDesignPage::ShowValues() {
  FilterSpec& s = sheet.design->Spec;
  const bool butterworth = s.Response == kButterworth;
  filling_ = true;
  for (const SpecEdit& e : kSpecEdits) {
    if (e.group == kGroupD2 && !sheet.IsActive()) continue;
    if (e.order) SetDlgItemInt(e.id, *e.order(s), true);
    else SetDlgItemText(e.id, Number("%.16g", e.ripple && butterworth ? kButterworthRipple : *e.field(s)));
  }
  filling_ = false;
  // The edits now match the design, so no change is waiting.
  modified_.clear();
}

// Decides which edits are visible and which choices are allowed. It goes by the buttons, not by
// Spec.Type and Spec.Response, since OnSpecChanged calls it before those are read; any button it
// corrects is therefore picked up by the Refresh that follows.
void CFilterDesignPage::ShowGroups() {
  ShowModeButtons();
  const int type = GetCheckedRadioButton(kTypeLowPass, kTypeDelay) - int(kTypeLowPass);
  const bool delay = type == kDelay;
  // Delay is made in Mode 2, by the responses without zeros; Bessel only for it.
  if (delay) {
    CheckRadioButton(kMode1, kMode2, kMode2);
    if (IsDlgButtonChecked(kResponseElliptic) || IsDlgButtonChecked(kResponseInverse))
      CheckRadioButton(kResponseButterworth, kResponseInverse, kResponseButterworth);
  } else if (IsDlgButtonChecked(kResponseBessel)) {
    CheckRadioButton(kResponseButterworth, kResponseInverse, kResponseButterworth);
  }
  EnableDlgItem(kResponseBessel, delay);
  for (UINT id : {kMode1, kResponseElliptic, kResponseInverse}) EnableDlgItem(id, !delay);
  const bool mode1 = !delay && IsDlgButtonChecked(kMode1);
  int shown = kGroupLH2;
  // With no type button checked the difference is negative, and the clamp makes it low-pass.
  if (mode1) shown = std::clamp(type, 0, 3) == kLowPass ? kGroupLP1 : type == kHighPass ? kGroupHP1 : type == kBandPass ? kGroupBP1 : kGroupN1;
  else if (delay) shown = kGroupD2;
  else if (type == kBandPass || type == kNotch) shown = kGroupBN2;
  const bool elliptic = IsDlgButtonChecked(kResponseElliptic) != 0;
  const bool butterworth = IsDlgButtonChecked(kResponseButterworth) != 0;
  const bool inverse = IsDlgButtonChecked(kResponseInverse) != 0;
  for (const SpecEdit& e : kSpecEdits) {
    bool visible = e.group == shown;
    if (e.steepness) visible = visible && elliptic;
    ShowDlgItem(e.id, visible);
    ShowDlgItem(e.id + kSpecLabelOffset, visible);
    if (e.ripple) {
      // Inverse locks the ripple in the Mode 2 groups, whereas in Mode 1 it stays open;
      // Butterworth locks it in both.
      const bool mode2Edit = e.group == kGroupLH2 || e.group == kGroupBN2;
      EnableDlgItem(e.id, !butterworth && !(mode2Edit && inverse));
    }
  }
}

// Takes the page into the design, holding each number to the limits in its table row. Type and
// response are read first, because the mode is stored under the type and the ripple depends on the
// response.
void CFilterDesignPage::ReadControls() {
  CFilterDesign& d = *sheet.design;
  FilterSpec& s = d.Spec;
  const UINT type = UINT(GetCheckedRadioButton(kTypeLowPass, kTypeDelay));
  if (type) {
    s.Type = int(type - kTypeLowPass);
    CopyStringN(s.TypeName, GetDlgItem(type)->GetWindowText().c_str(), sizeof s.TypeName);
  }
  const UINT response = UINT(GetCheckedRadioButton(kResponseButterworth, kResponseInverse));
  if (response) {
    s.Response = int(response - kResponseButterworth);
    CopyStringN(s.ResponseName, GetDlgItem(response)->GetWindowText().c_str(), sizeof s.ResponseName);
  }
  s.Mode[s.Type] = IsDlgButtonChecked(kMode1) ? 1 : 2;
  filling_ = true;
  for (const SpecEdit& e : kSpecEdits) {
    if (e.group == kGroupD2 && !sheet.IsActive()) continue;
    if (e.order) {
      GetItemInt(*e.order(s), e.id, int(e.low), int(e.high));
    } else if (e.ripple && s.Response == kButterworth) {
      // The edit is checked against the fixed 3.0103, but the result goes to a scratch variable,
      // so the stored ripple survives.
      double scratch = kButterworthRipple;
      GetItemDouble(scratch, e.id, kButterworthRipple, kButterworthRipple);
    } else {
      GetItemDouble(*e.field(s), e.id, e.low, e.high);
    }
  }
  // Changes to the edits during the reads were not recorded, and the values typed earlier are now
  // taken.
  filling_ = false;
  modified_.clear();
}

void CFilterDesignPage::ShowOrders() {
  CFilterDesign& d = *sheet.design;
  const int response = d.Spec.Response;
  d.OrderOnly = 1;
  const int responses = sheet.IsActive() ? kFilterResponses : 2;
  for (int r = 0; r < responses; ++r) {
    // Bessel is not tried here; its text is fixed at 2.
    if (r == kBessel) {
      SetDlgItemText(kOrderText + UINT(r), "2");
      continue;
    }
    // The id of each order text is kOrderText plus the response number, so both must keep the same
    // order.
    d.Spec.Response = r;
    d.Design(0);
    SetDlgItemInt(kOrderText + UINT(r), d.Order, true);
  }
  d.Spec.Response = response;
  d.OrderOnly = 0;
}

// The central update: reads the controls, shows the orders, designs the filter, then renews the
// plot and the stage list. Callers that change the design directly must show the new values in the
// controls first, or they are overwritten here.
void CFilterDesignPage::Refresh() {
  CFilterDesign& d = *sheet.design;
  ReadControls();
  ShowOrders();
  // The flag is raised only for the design calls that follow the order trials, and lowered again
  // once they are done.
  if (d.ViewCir) d.ViewRefresh = 1;
  // A nonzero result means the requirements could not be met. The page then goes back to
  // SavedSpec, shows it again and designs from it, so controls and design agree.
  if (d.Design(0) != 0) {
    d.Spec = d.SavedSpec;
    ShowValues();
    ShowTypeAndResponse();
    ShowOrders();
    ShowGroups();
    d.Design(0);
  }
  d.ViewRefresh = 0;
  // The plot is computed again only when the requirements or the plot options changed; merely
  // returning to the page leaves it alone.
  if ((d.SetArrays || d.PlotOptionsChanged) && sheet.OpenPlotWindow()) sheet.OpenPlotWindow()->plot.Recompute();
  bool odd = false, lowOrHigh = false;
  const int rows = d.GetStageCount(&odd, &lowOrHigh);
  // Both requests are now served. They are cleared before the list check, so they do not linger
  // when the list has no window.
  d.SetArrays = d.PlotOptionsChanged = 0;
  if (!list.IsWindow()) return;
  const int top = list.GetTopIndex();
  list.DeleteAllItems();
  if (odd && lowOrHigh && rows < kFilterStageSlots) d.StageGain[rows] = 1.0;
  for (int row = 0; row < rows; ++row) {
    list.SetItemTextAt(0, row, std::to_string(row + 1));
    list.FillStageRow(row);
  }
  // Keeps the scroll position across the rebuild. If row 5 was on top and 3 rows remain, min(5, 2)
  // brings row 2 into view.
  if (rows > 0) list.EnsureVisible(std::min(top, rows - 1));
}

void CFilterDesignPage::DrawSpecPicture() {
  if (picture.IsWindow()) picture.Invalidate();
}

// The common path for a change by the user. The changing_ flag stops a second pass when the
// updates below raise notifications of their own.
void CFilterDesignPage::OnSpecChanged() {
  if (changing_) return;
  changing_ = true;
  sheet.design->SetArrays = 1;
  // This has to come first: it may switch the mode or response buttons, and Refresh reads them.
  ShowGroups();
  Refresh();
  changing_ = false;
}

bool CFilterDesignPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  FilterSpec& s = sheet.design->Spec;
  if (code == BN_CLICKED && id >= kTypeLowPass && id <= kTypeDelay) {
    // Spec.Type still holds the previous type here, so a click on the button already chosen does
    // nothing.
    if (int(id - kTypeLowPass) != s.Type) {
      if (CControl* button = GetDlgItem(id)) sheet.typeCaption = button->GetWindowText().substr(0, 99);
      if (id == kTypeDelay) {
        CheckRadioButton(kMode1, kMode2, kMode2);
        // The mode is stored as well as shown, because ShowModeButtons sets the buttons from the
        // stored value.
        s.Mode[kDelay] = 2;
      }
      OnSpecChanged();
      DrawSpecPicture();
    }
    return true;
  }
  if (code == BN_CLICKED && id >= kResponseButterworth && id <= kResponseInverse) {
    if (int(id - kResponseButterworth) != s.Response) {
      // On leaving Butterworth the stored ripples go back into the edits before OnSpecChanged
      // reads them; otherwise 3.0103 would be taken as the ripple of the new response.
      if (s.Response == kButterworth) {
        filling_ = true;
        for (const SpecEdit& e : kSpecEdits)
          if (e.ripple) SetDlgItemText(e.id, Number("%.16g", *e.field(s)));
        filling_ = false;
      }
      OnSpecChanged();
    }
    return true;
  }
  if (code == BN_CLICKED && (id == kMode1 || id == kMode2)) {
    const int type = GetCheckedRadioButton(kTypeLowPass, kTypeDelay) - int(kTypeLowPass);
    // Stored before OnSpecChanged, which would otherwise set the buttons back to the old mode.
    s.Mode[std::clamp(type, 0, kFilterTypes - 1)] = id == kMode1 ? 1 : 2;
    OnSpecChanged();
    DrawSpecPicture();
    return true;
  }
  if (FindSpecEdit(id)) {
    // Typing only marks the edit. The value is taken when the focus leaves, so half-typed numbers
    // are not designed, and erase returns 0 for an edit that was merely visited.
    if (code == EN_CHANGE && !filling_) modified_.insert(id);
    if (code == EN_KILLFOCUS && modified_.erase(id)) {
      OnSpecChanged();
      // When the focus has moved to another requirement, its whole text is selected, so typing
      // replaces it.
      if (auto* next = dynamic_cast<CControl*>(CWnd::GetFocus()); next && FindSpecEdit(UINT(next->GetDlgCtrlID())))
        next->SetEditSel(0, -1);
    }
    return true;
  }
  return CPropertyPage2::OnCommand(wParam, lParam);
}

// The controls are read first because the macro name uses the type, response and mode from the
// design. The plot and the circuit shown are closed before the base class accepts the page.
void CFilterDesignPage::OnOK() {
  ReadControls();
  sheet.MakeAutoMacroName();
  sheet.ClosePlot();
  sheet.CloseViewCircuit();
  CPropertyPage2::OnOK();
}

void CFilterDesignPage::OnCancel() {
  sheet.ClosePlot();
  CPropertyPage2::OnCancel();
}

bool CFilterDesignPage::OnSetActive() {
  // Another page may have changed the design or the plot options, so it is worked out again
  // whenever this page comes to the front.
  Refresh();
  return CPropertyPage2::OnSetActive();
}

bool CFilterDesignPage::OnKillActive() {
  // A value typed and not yet taken counts.
  if (list.EditOpen()) list.EndCellEdit();
  if (!modified_.empty()) {
    // Cleared before the update, so a later loss of focus does not take the same change twice.
    modified_.clear();
    OnSpecChanged();
  }
  return CPropertyPage2::OnKillActive();
}

// ======================================================= the picture

void CSpecPicture::OnPaint() {
  CPaintDC dc(this);
  const CRect client = GetClientRect();
  const COLORREF face = RGB(240, 240, 240), window = RGB(255, 255, 255), ink = RGB(0, 0, 0);
  dc.FillSolidRect(client, face);
  // The picture explains Mode 1 limits, so for delay and Mode 2 only the background is painted.
  if (!design || design->Spec.Type == kDelay || design->Spec.Mode[design->Spec.Type] != 1) return;
  // A raised edge, then the framed window area of the upper three quarters.
  CPen light(PS_SOLID, 1, RGB(255, 255, 255)), dark(PS_SOLID, 1, RGB(128, 128, 128)), pen(PS_SOLID, 1, ink);
  // The pen that was selected first is kept and put back at the end, since a GDI pen must not be
  // deleted while it is selected.
  CPen old = dc.SelectObject(&light);
  dc.MoveTo(client.left, client.bottom - 1);
  dc.LineTo(client.left, client.top);
  dc.LineTo(client.right - 1, client.top);
  dc.SelectObject(&dark);
  dc.LineTo(client.right - 1, client.bottom - 1);
  dc.LineTo(client.left, client.bottom - 1);
  CRect inner{client.left + 4, client.top + 4, client.right - 4, client.top + client.Height() * 3 / 4 + 4 - 4};
  dc.FillSolidRect(inner, window);
  dc.SelectObject(&pen);
  dc.SelectStockObject(NULL_BRUSH);
  dc.Rectangle(inner);
  const int L = inner.left, T = inner.top, w = inner.Width(), h = inner.Height(), R = inner.right, B = inner.bottom;
  const int type = design->Spec.Type;
  const bool band = type == kBandPass || type == kNotch;
  std::vector<int> x, y;
  // The outline's corners lie on a small grid. With L = 4 and w = 80 a band type has x at 4, 24,
  // 34, 54, 64 and 83; the last values are one less than the edge, to stay inside the frame.
  if (band) x = {L, L + 2 * w / 8, L + 3 * w / 8, L + 5 * w / 8, L + 6 * w / 8, R - 1}, y = {T + h / 5, T + 2 * h / 5, T + 4 * h / 5, B - 1};
  else x = {L, L + w / 3, L + 2 * w / 3, R - 1}, y = {T + h / 8, T + 3 * h / 8, T + 3 * h / 4, B - 1};
  // Each pair is an index into x and one into y. The corners follow the same path as
  // MakeSpecTemplate, but without its repeated first point, as Polygon closes the figure itself.
  static const int kLow[][2] = {{0, 0}, {2, 0}, {2, 2}, {3, 2}, {3, 3}, {1, 3}, {1, 1}, {0, 1}};
  static const int kHigh[][2] = {{0, 2}, {1, 2}, {1, 0}, {3, 0}, {3, 1}, {2, 1}, {2, 3}, {0, 3}};
  static const int kBand[][2] = {{0, 2}, {1, 2}, {1, 0}, {4, 0}, {4, 2}, {5, 2}, {5, 3}, {3, 3}, {3, 1}, {2, 1}, {2, 3}, {0, 3}};
  static const int kNotchPoints[][2] = {{0, 0}, {2, 0}, {2, 2}, {3, 2}, {3, 0}, {5, 0}, {5, 1}, {4, 1}, {4, 3}, {1, 3}, {1, 1}, {0, 1}};
  const int (*points)[2] = type == kLowPass ? kLow : type == kHighPass ? kHigh : type == kBandPass ? kBand : kNotchPoints;
  // Must match the number of pairs in the chosen table: 8 with one transition, 12 with two.
  const int count = band ? 12 : 8;
  std::vector<CPoint> outline;
  for (int i = 0; i < count; ++i) outline.push_back({x[size_t(points[i][0])], y[size_t(points[i][1])]});
  dc.Polygon(outline.data(), int(outline.size()));
  // The labels: the edge frequencies, the ripple and the attenuation.
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(ink);
  const int below = B + 2;
  // A label centred under a point of the picture.
  const auto under = [&](int at, const char* text) { dc.TextOut(at - dc.GetTextExtent(text).cx / 2, below, text); };
  if (band) {
    // The pass band under its middle, the stop band under its edge beside it.
    under((x[2] + x[3]) / 2, "PB");
    under(x[4], "SB");
    dc.TextOut(L + 2, y[0] - 2, "R");
    dc.TextOut(L + 2, y[2] - 10, "A");
  } else {
    // Low-pass meets the pass-band edge first, high-pass the stop-band edge, so the two labels
    // change places.
    dc.TextOut(x[1] - 4, below, type == kLowPass ? "Fc" : "Fs");
    dc.TextOut(x[2] - 4, below, type == kLowPass ? "Fs" : "Fc");
    dc.TextOut(L + 2, y[0] - 2, "R");
    dc.TextOut(type == kLowPass ? R - 10 : L + 2, y[2] - 10, "A");
  }
  // The pass-band level, dotted.
  CPen dotted(PS_DOT, 1, ink);
  dc.SelectObject(&dotted);
  dc.MoveTo(L, y[0]);
  dc.LineTo(R, y[0]);
  dc.SelectObject(old);
}

// ================================================ the menu commands

void RunFilterDesigner(bool active) {
  // The designer does not open unless currentAnalysis is -1.
  if (GetUiState().analysis.currentAnalysis != -1) return;
  std::unique_ptr<CFilterSheet> sheet;
  if (active) sheet = std::make_unique<CActiveFilterSheet>();
  else sheet = std::make_unique<CPassiveFilterSheet>();
  CFilterDesign& d = *sheet->design;
  // The design file, and the value lists it names.
  sheet->path = ProgramFilePath(sheet->GetFileName());
  LoadFilterDesignFile(d, sheet->path.c_str());
  // Gives Refresh requirements to return to if the very first design fails, so it must be set
  // before the sheet opens.
  d.SavedSpec = d.Spec;
  // The lists are read after the design file, which names them; inductor values are needed by the
  // passive designer alone.
  d.ResistorValues.Read();
  d.CapacitorValues.Read();
  if (!active) d.InductorValues.Read();
  CDraw* front = GetActiveDocumentView();
  // Remembered now, before the designer can open a circuit of its own; CloseViewCircuit brings
  // this one back to the front.
  d.CurrentCircuitFrame = front ? front->frame : nullptr;
  if (SheetPlace().x == -1 && SheetPlace().y == -1)
    if (CWnd* main = GetMainMDIFrame(); main && main->IsWindow()) SheetPlace() = main->ClientToScreen({0, 0});
  // Any result but OK ends here: the design file is not written and the final design call is not
  // made.
  if (sheet->DoModal() != IDOK) return;
  sheet->SaveDesignFile();
  // The sheet is closed by now, but its design lives until this function returns, so d is still
  // valid.
  d.Design(1);
}

}  // namespace kv
