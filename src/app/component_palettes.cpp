/*
 * Fills and runs the palette bars. Each bar carries its component names twice, in a list box and
 * in a drop-down list, and shows one of the two according to where it stands. CreatePalettes only
 * makes the windows; LoadComponents fills them from the loaded libraries and starts by dropping
 * the old entries, so it can be repeated. A pick in either control is an index into the shared
 * items vector. Suspending hides or disables a bar without touching visible, from which resuming
 * decides whether to show it again.
 */
#include "app/component_palettes.h"

#include <algorithm>
#include <memory>
#include <string>

#include "app/find_component.h"
#include "app/main_frame.h"
#include "plot/analysis_window.h"
#include "circuit/component_def.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "platform/dc.h"
#include "platform/gdi_objects.h"
#include "platform/window_backend.h"
#include "ui/tool_buttons.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

// Serves both the controls and the measuring in LoadComponents, so the widths computed there fit
// the text as drawn.
LogFont PaletteFont() {
  LogFont font;
  font.faceName = "MS Sans Serif";
  font.height = -12;
  font.weight = FW_BOLD;
  return font;
}

constexpr int kItemHeight = 16;

}  // namespace

bool CPaletteBar::Create(CMainFrame* frame, int k) {
  index = k;
  // The bar's own window comes first, because both controls are created as its children.
  if (!CToolBar::Create(frame, kFirstPaletteBar + UINT(k), GetToolBarState().paletteNames[k])) return false;
  if (!list.CreateWindowObj("ListBox", "", WS_CHILD | WS_BORDER | WS_VSCROLL | WS_TABSTOP, CRect{0, 0, 10, 10}, this,
                            kPaletteList))
    return false;
  if (!combo.CreateWindowObj("ComboBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST,
                             CRect{0, 0, 10, 10}, this, kPaletteCombo))
    return false;
  list.SetFont(PaletteFont());
  combo.SetFont(PaletteFont());
  EnableDocking(CBRS_ALIGN_ANY);
  return frame->DockControlBar(this, CBRS_ALIGN_TOP);
}

void CPaletteBar::UpdateTitle() { SetWindowText(GetToolBarState().paletteNames[index]); }

// items holds plain pointers into the libraries' definitions, so this must run again after those
// are replaced and before the next pick. Without a window the list just stays empty, which is no
// failure.
bool CPaletteBar::LoadComponents() {
  items.clear();
  if (!IsWindow()) return true;
  // A definition whose palette bits are 0 matches no bar, since the numbers tested start at 1.
  const int number = index + 1;
  for (const auto& library : Libraries().componentLibraries)
    for (const auto& def : library->definitions)
      if ((def->Mask & kMaskPalette) == number) items.push_back(def.get());
  UpdateTitle();
  list.ResetContent();
  combo.ResetContent();
  // The least text width in pixels, also used when there is no device context to measure with.
  int widest = 40;
  CDC* dc = GetDC();
  CFont font(PaletteFont());
  const CFont old = dc ? dc->SelectObject(&font) : CFont();
  for (ComponentDef* def : items) {
    list.AddString(def->Name);
    combo.AddString(def->Name);
    if (dc) widest = std::max(widest, int(dc->GetTextExtent(def->Name).cx));
  }
  if (dc) {
    // The old font goes back before the local one is destroyed and the device context released.
    dc->SelectObject(old);
    ReleaseDC(dc);
  }
  // At most half the rows the work area can hold; a scroll bar beyond.
  const int scrollBar = GetSystemMetrics(SM_CXVSCROLL);
  int workHeight = GetSystemMetrics(SM_CYSCREEN);
  if (WindowBackend* b = GetBackend()) workHeight = b->WorkArea().Height();
  // A work area 1080 pixels high gives 1080 / 16 / 2 = 33 rows.
  const int rows = std::max(1, workHeight / kItemHeight / 2);
  const int n = int(items.size());
  // With 33 rows allowed, 10 names of at most 80 pixels give a list of 92 by 166; from 33 names on
  // the height stays at 536 and the width leaves room for the scroll bar.
  listSize = n < rows ? CSize{widest + 12, n * kItemHeight + 6} : CSize{widest + scrollBar + 4, rows * kItemHeight + 8};
  comboSize = CSize{scrollBar + widest + 8, 22};
  // The selection is kept as a row, not as a component, so after a reload the same row may name
  // another part.
  if (selected >= n) selected = 0;
  if (items.empty()) visible = false;
  else ShowForm(listForm);
  ShowWindow(visible ? SW_SHOW : SW_HIDE);
  return true;
}

void CPaletteBar::ShowForm(bool asList) {
  listForm = asList;
  CControl& shown = asList ? list : combo;
  CControl& hidden = asList ? combo : list;
  const CSize size = asList ? listSize : comboSize;
  SetContentSize(size);
  // A drop-down list's window height includes its opened list, hence 200 pixels more than the bar
  // itself takes.
  shown.MoveWindow(CRect{0, 0, size.cx, asList ? size.cy : size.cy + 200}, true);
  // Both controls are filled in the same order, so one index means the same component in either.
  if (!items.empty()) shown.SetCurSel(selected);
  hidden.ShowWindow(SW_HIDE);
  shown.ShowWindow(SW_SHOW);
}

void CPaletteBar::OnDockChanged() {
  // Put somewhere (a saved layout, the user): no default place any more.
  placeWhenShown = false;
  // Along the top or bottom a drop-down list, elsewhere a list box.
  const unsigned side = DockedSide();
  const bool asList = IsFloating() || side == CBRS_ALIGN_LEFT || side == CBRS_ALIGN_RIGHT;
  if (asList != listForm && !items.empty()) ShowForm(asList);
}

bool CPaletteBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if ((id == kPaletteList && code == LBN_SELCHANGE) || (id == kPaletteCombo && code == CBN_SELCHANGE)) {
    const int i = (id == kPaletteList ? list : combo).GetCurSel();
    // No selection gives a negative index and changes nothing, yet the message still counts as
    // handled.
    if (i >= 0 && i < int(items.size())) {
      selected = i;
      MakeCurrentComponent(items[size_t(i)]);
    }
    return true;
  }
  return CToolBar::OnCommand(wParam, lParam);
}

// A failure ends the loop and leaves the later slots unfilled, so other code must test each
// pointer before use.
bool CreatePalettes(CMainFrame& frame) {
  for (int k = 0; k < kPalettes; ++k) {
    frame.palettes[k] = std::make_unique<CPaletteBar>();
    if (!frame.palettes[k]->Create(&frame, k)) return false;
  }
  return true;
}

void ReloadPalettes() {
  CMainFrame* frame = GetMainFrame();
  if (!frame) return;
  for (auto& palette : frame->palettes)
    if (palette) palette->LoadComponents();
}

void CPaletteBar::OnShowWindow(bool show) {
  CToolBar::OnShowWindow(show);
  CMainFrame* frame = GetMainFrame();
  if (!show || !placeWhenShown || !frame || !frame->MDIClient().IsWindow()) return;
  // Cleared before the bar is moved, so the default place is used once even if floating it shows
  // it again.
  placeWhenShown = false;
  if (!IsFloating()) return;
  const CPoint origin = frame->MDIClient().ClientToScreen(CPoint{0, 0});
  frame->FloatControlBar(this, CPoint{origin.x + defaultPlace.x, origin.y + defaultPlace.y});
}

void InstallPaletteCommands(CMainFrame& frame) {
  // The analysis mode takes the palettes away while it lasts.
  SetAnalysisModeHook([](bool entered) { entered ? SuspendPalettes(0) : ResumePalettes(0); });
  // The offset in the command range is the palette's index: 17543 is index 2, which the user sees
  // as palette 3.
  frame.MapCommandRange(kCmdFirstPalette, kCmdFirstPalette + kPalettes - 1, [&frame](UINT id) {
    CPaletteBar* palette = frame.palettes[id - kCmdFirstPalette].get();
    if (!palette || !palette->IsWindow()) return;
    // Toggled from what is on the screen rather than from the stored choice, so the two agree
    // again afterwards.
    palette->visible = !palette->IsWindowVisible();
    frame.ShowControlBar(palette, palette->visible);
  });
  frame.MapUpdateRange(kCmdFirstPalette, kCmdFirstPalette + kPalettes - 1, [&frame](CCmdUI& ui) {
    const int n = int(ui.m_nID - kCmdFirstPalette);
    CPaletteBar* palette = frame.palettes[n].get();
    ui.SetText("&" + std::to_string(n + 1) + ":" + GetToolBarState().paletteNames[n] + "\tCtrl+" +
               std::to_string(n + 1));
    const bool exists = palette && palette->IsWindow();
    ui.SetCheck(exists && palette->IsWindowVisible() ? 1 : 0);
    ui.Enable(exists && !palette->items.empty() && GetUiState().analysis.currentAnalysis == -1);
  });
}

void SuspendPalettes(int reason) {
  CMainFrame* frame = GetMainFrame();
  if (!frame) return;
  for (auto& p : frame->palettes) {
    // A bar that is already hidden gets no mark, so ResumePalettes will not bring it up.
    if (!p || !p->IsWindow() || !p->IsWindowVisible()) continue;
    if (p->IsFloating()) p->ShowWindow(SW_HIDE);
    p->list.EnableWindow(false);
    p->combo.EnableWindow(false);
    p->suspended[reason] = true;
  }
}

void ResumePalettes(int reason) {
  CMainFrame* frame = GetMainFrame();
  if (!frame) return;
  for (auto& p : frame->palettes) {
    if (!p || !p->IsWindow() || !p->suspended[reason]) continue;
    p->list.EnableWindow(true);
    p->combo.EnableWindow(true);
    // A docked bar was never hidden, so it only needs its controls enabled.
    if (p->IsFloating() && p->visible) p->ShowWindow(SW_SHOW);
    p->suspended[reason] = false;
  }
}

}  // namespace kv
