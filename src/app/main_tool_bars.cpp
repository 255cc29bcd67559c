// The main window's six tool bars ("File", "Edit", "Component", "Windows",
// "Options", "Analysis"): built from the main button list, docked in a row
// at the top, shown and hidden by Options > Main Tool Bar (Ctrl+0) and put
// back by Options > Default Main Tool Bar; and the tool-bar sections of the
// settings file.
#include "app/main_tool_bars.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/component_palettes.h"
#include "app/find_component.h"
#include "app/main_app.h"
#include "app/main_frame.h"
#include "app/profile.h"
#include "app/settings_file.h"
#include "circuit/component_def.h"
#include "core/key_file.h"
#include "core/text_helpers.h"
#include "netlist/netlist_text.h"
#include "platform/dialog.h"
#include "platform/tool_bar.h"
#include "ui/frame_view.h"
#include "ui/status_bar2.h"
#include "ui/tool_buttons.h"
#include "ui/ui_state.h"
#include "ui/window_tool_bar.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kStringToolBar = 17892;     // "Tool bar"
constexpr UINT kStringComponentPalette = 17927;  // "Component Palette."
constexpr UINT kCmdHelpButton = 9;         // a Help button's command
constexpr UINT kStringHelpButton = 18009;  // its prompt

constexpr UINT kFirstMainBar = 14900;
constexpr const char* kBarTitles[kMainToolBars] = {"File", "Edit", "Component", "Windows", "Options", "Analysis"};

// One bar's buttons: every entry of its group gets a picture in the strip
// (in list order); the shown ones are its buttons, a gap after a button
// that asks for one when another shown button follows.
void RebuildMainBar(CToolBar& bar, int group) {
  const ToolBarState& s = GetToolBarState();
  std::vector<const ToolButton*> entries;
  for (const ToolButton& b : s.mainButtons)
    if (b.group == group) entries.push_back(&b);
  PixelImage strip(16 * std::max<int>(1, int(entries.size())), 15, kButtonFace);
  for (size_t i = 0; i < entries.size(); ++i) {
    const PixelImage image = ToolButtonImage(entries[i]->row);
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 16; ++x) strip.SetPixel(16 * int(i) + x, y, image.Pixel(x, y));
  }
  bar.SetImages(strip, CSize{16, 15});
  std::vector<CToolBar::Button> buttons;
  for (size_t i = 0; i < entries.size(); ++i) {
    const ToolButton& b = *entries[i];
    if (!b.shown) continue;
    buttons.push_back(CToolBar::Button{b.command, TBBS_BUTTON, int(i)});
    if (ToolButtonTable()[size_t(b.row)].flags & kToolSeparatorAfter) buttons.push_back(CToolBar::Button{});
  }
  while (!buttons.empty() && buttons.back().style == TBBS_SEPARATOR) buttons.pop_back();
  std::vector<UINT> ids;
  for (const auto& b : buttons) ids.push_back(b.id);
  bar.SetButtons(ids.data(), int(ids.size()));
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].style != TBBS_SEPARATOR) bar.SetButtonInfo(int(i), buttons[i].id, TBBS_BUTTON, buttons[i].image);
}

// A user component button places the component it names.
void OnUserButton(UINT id) {
  const int n = int(id - kFirstUserButtonCommand);
  if (n < 0 || n >= kUserButtons) return;
  ComponentDef* def = GetToolBarState().userComponents[n];
  if (def && GetUiState().analysis.currentAnalysis == -1) MakeCurrentComponent(def);
}

// The status line while the mouse is over a bar: a button's prompt (a user
// button's component name), beside the buttons "Tool bar: " and the bar's
// title. Only while the status bar shows. A bar inside a dialog speaks to
// the dialog's own prompt line (when it has one), never to the main
// window's.
void ShowToolBarPrompt(CMainFrame& frame, CToolBar& bar, int index) {
  if (auto* dialog = dynamic_cast<CDialog*>(bar.GetParent())) {
    auto* line = dynamic_cast<CStatusBar2*>(dialog->GetDescendantWindow(AFX_IDW_STATUS_BAR));
    if (!line || !line->attached) return;
    if (index < 0) line->ShowControlPrompt(&bar);
    else line->ShowPrompt(bar.GetButton(index).id);
    return;
  }
  if (!frame.StatusShown()) return;
  if (index < 0) {
    frame.SetStatusMessageId(-1);
    if (dynamic_cast<CPaletteBar*>(&bar))
      frame.SetStatusText(LoadString(kStringComponentPalette) + " " + std::string(bar.GetWindowText()));
    else
      frame.SetStatusText(LoadString(kStringToolBar) + ": " + std::string(bar.GetWindowText()));
    return;
  }
  const UINT id = bar.GetButton(index).id;
  if (id >= kFirstUserButtonCommand && id < kFirstUserButtonCommand + kUserButtons) {
    const ToolBarState& s = GetToolBarState();
    const ComponentDef* def = s.userComponents[id - kFirstUserButtonCommand];
    frame.SetStatusMessageId(-1);
    frame.SetStatusText(def ? def->GetDisplayName() : std::string());
    return;
  }
  frame.SetStatusMessageId(int(id));
}

// Over a palette's list the component under the mouse, over its drop-down
// list the component chosen.
void ShowPaletteItemPrompt(CMainFrame& frame, CToolBar& bar, UINT id, CPoint at) {
  auto* palette = dynamic_cast<CPaletteBar*>(&bar);
  if (!palette || !frame.StatusShown()) return;
  int item = -1;
  if (id == kPaletteCombo) {
    item = palette->combo.GetCurSel();
  } else if (id == kPaletteList) {
    CRect r;
    for (int i = 0; i < palette->list.GetCount() && item < 0; ++i)
      if (palette->list.GetItemRect(i, &r) && r.PtInRect(at)) item = i;
  }
  if (item < 0 || item >= int(palette->items.size())) return;
  frame.SetStatusMessageId(-1);
  frame.SetStatusText(palette->items[size_t(item)]->GetDisplayName());
}

// The pointer gone from a bar: its prompt goes from the line.
void ClearToolBarPrompt(CMainFrame& frame) {
  if (!frame.StatusShown()) return;
  frame.SetStatusMessageId(-1);
  frame.SetStatusText(std::string());
}

// A tool tip: a palette's list names the palette and its key, a user
// button its component, another button the short text of its prompt.
std::string ToolTipFor(CToolBar& bar, UINT id) {
  if (auto* palette = dynamic_cast<CPaletteBar*>(&bar); palette && (id == kPaletteList || id == kPaletteCombo))
    return GetToolBarState().paletteNames[palette->index] + " (Ctrl+" + std::to_string(palette->index + 1) + ")";
  if (id >= kFirstUserButtonCommand && id < kFirstUserButtonCommand + kUserButtons)
    return GetToolBarState().userNames[id - kFirstUserButtonCommand];
  return ShortPrompt(id == kCmdHelpButton ? kStringHelpButton : id);
}

// Whether the user shows each main bar and palette, as the profile keeps it.
void ReadBarVisibility(CMainFrame& frame, const ProfileFile& profile) {
  for (int i = 0; i < kMainToolBars; ++i) {
    const std::string section = "Tool-Bar" + std::to_string(i);
    frame.toolBarVisible[i] = profile.GetInt(section, "BarID", 0) == 0 || profile.GetInt(section, "Visible", 1) != 0;
  }
  for (int k = 0; k < kPalettes; ++k)
    if (frame.palettes[k]) frame.palettes[k]->visible = profile.GetInt("Component-Bar" + std::to_string(k), "Visible", 1) != 0;
}

}  // namespace

bool CMainFrame::CreateToolBars() {
  ToolBarState& s = GetToolBarState();
  AssignUserButtonComponents();
  const ProfileFile profile(ProfilePath());
  EnableDocking(CBRS_ALIGN_ANY);
  GetToolBarHooks().hover = [this](CToolBar& bar, int index) { ShowToolBarPrompt(*this, bar, index); };
  GetToolBarHooks().hoverWindow = [this](CToolBar& bar, UINT id, CPoint at) { ShowPaletteItemPrompt(*this, bar, id, at); };
  GetToolBarHooks().leave = [this](CToolBar&) { ClearToolBarPrompt(*this); };
  GetToolBarHooks().tip = &ToolTipFor;
  for (int i = 0; i < kMainToolBars; ++i) {
    toolBars[i] = std::make_unique<CToolBar>();
    if (!toolBars[i]->Create(this, kFirstMainBar + UINT(i), kBarTitles[i])) return false;
    toolBars[i]->EnableDocking(CBRS_ALIGN_ANY);
    RebuildMainBar(*toolBars[i], i);
    DockControlBar(toolBars[i].get(), CBRS_ALIGN_TOP);
  }
  MapCommandRange(kFirstUserButtonCommand, kFirstUserButtonCommand + kUserButtons - 1, &OnUserButton);
  MapUpdateRange(kFirstUserButtonCommand, kFirstUserButtonCommand + kUserButtons - 1, [](CCmdUI& ui) {
    const int n = int(ui.m_nID - kFirstUserButtonCommand);
    ui.Enable(GetToolBarState().userComponents[n] != nullptr && GetUiState().analysis.currentAnalysis == -1);
  });
  if (!CreatePalettes(*this)) return false;
  noSavedPaletteLayout = false;
  for (int k = 0; k < kPalettes; ++k)
    if (profile.GetInt("Component-Bar" + std::to_string(k), "BarID", -1) == -1) noSavedPaletteLayout = true;
  ReadBarVisibility(*this, profile);
  s.barsOn = true;
  // The documents named on the command line opened before the bars: their
  // windows get the bars every window of their kind has.
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
    if (v->frame && v->frame->toolBar) v->frame->toolBar->RebuildButtons(v->frame);
  ApplyToolButtonVisibility(false);
  PlacePalettesDefault();
  return true;
}

void CMainFrame::PlacePalettesDefault() {
  CRect area = MDIClient().IsWindow() ? MDIClient().GetClientRect() : GetClientRect();
  area.top += 28;
  area.bottom -= 4;
  const CPoint origin = MDIClient().IsWindow() ? MDIClient().ClientToScreen(CPoint{0, 0}) : ClientToScreen(CPoint{0, 0});
  int rowX = 0;
  for (int k = 0; k < kPalettes; ++k) {
    CPaletteBar& p = *palettes[k];
    p.LoadComponents();
    if (!noSavedPaletteLayout) continue;
    const CSize size{p.listSize.cx + 7, p.listSize.cy + 6 + GetSystemMetrics(SM_CYCAPTION)};
    const int x0 = area.right - GetSystemMetrics(SM_CXVSCROLL) - size.cx - 4;
    const int y0 = area.bottom - GetSystemMetrics(SM_CYHSCROLL) - size.cy;
    CPoint at;
    switch (k) {
      case 0: at = {area.left, area.top}; break;
      case 1: at = {x0, area.top}; break;
      case 2: at = {x0, y0}; break;
      case 3: at = {area.left, y0}; break;
      default: at = {rowX + 8, area.top}; break;
    }
    if (k == 0 || k >= 4) rowX = at.x + size.cx;
    FloatControlBar(&p, CPoint{origin.x + at.x, origin.y + at.y});
    p.defaultPlace = at;
    p.placeWhenShown = true;
    p.ShowForm(true);
    p.visible = false;
    ShowControlBar(&p, false);
  }
}

void CMainFrame::ApplyToolButtonVisibility(bool relayout) {
  for (int i = 0; i < kMainToolBars; ++i) {
    if (!toolBars[i] || !toolBars[i]->IsWindow()) continue;
    RebuildMainBar(*toolBars[i], i);
    bool anyShown = false;
    for (int b = 0; b < toolBars[i]->GetCount(); ++b) anyShown |= toolBars[i]->GetButton(b).id != ID_SEPARATOR;
    toolBarVisible[i] = toolBarVisible[i] && anyShown;
    ShowControlBar(toolBars[i].get(), toolBarVisible[i]);
  }
  for (auto& palette : palettes)
    if (palette && palette->IsWindow() && palette->IsWindowVisible() && !palette->visible)
      ShowControlBar(palette.get(), false);
  ShowModeText();
  (void)relayout;  // the main window lays its bars out itself
}

void CMainFrame::ShowAllToolBars() {
  for (bool& v : toolBarVisible) v = true;
  ApplyToolButtonVisibility(false);
  for (auto& bar : toolBars)
    if (bar && bar->IsWindow() && bar->IsWindowVisible()) DockControlBar(bar.get(), CBRS_ALIGN_TOP);
}

bool CMainFrame::ShowWalkthroughBars() {
  AssignUserButtonComponents();
  RefreshToolBitmaps();
  ShowAllToolBars();
  ReloadPalettes();
  if (CPaletteBar* first = palettes[0].get(); first && first->IsWindow() && !first->items.empty()) {
    first->visible = true;
    ShowControlBar(first, true);
  }
  const bool statusHidden = !StatusShown();
  if (statusHidden) ToggleStatusBar();
  return statusHidden;
}

void CMainFrame::RestoreUserBars(bool statusWasHidden) {
  AssignUserButtonComponents();
  RefreshToolBitmaps();
  ReadBarVisibility(*this, ProfileFile(ProfilePath()));
  ReloadPalettes();
  LoadBarState();
  if (statusWasHidden && StatusShown()) ToggleStatusBar();
}

void CMainFrame::RefreshToolBitmaps() {
  if (toolBars[kGroupComponent] && toolBars[kGroupComponent]->IsWindow())
    RebuildMainBar(*toolBars[kGroupComponent], kGroupComponent);
}

void InstallMainToolBarCommands(CMainFrame& frame) {
  InstallPaletteCommands(frame);
  // Options > Main Tool Bar: all six hidden while any shows, else all shown.
  frame.MapCommand(kCmdMainToolBar, [&frame](UINT) {
    bool any = false;
    for (const auto& bar : frame.toolBars) any |= bar && bar->IsWindow() && bar->IsWindowVisible();
    if (any) {
      for (int i = 0; i < kMainToolBars; ++i) {
        frame.toolBarVisible[i] = false;
        if (frame.toolBars[i]) frame.ShowControlBar(frame.toolBars[i].get(), false);
      }
    } else {
      for (bool& v : frame.toolBarVisible) v = true;
      frame.ApplyToolButtonVisibility(true);
    }
  });
  frame.MapUpdate(kCmdMainToolBar, [&frame](CCmdUI& ui) {
    bool any = false;
    for (const auto& bar : frame.toolBars) any |= bar && bar->IsWindow() && bar->IsWindowVisible();
    ui.Enable(frame.toolBars[0] != nullptr);
    ui.SetCheck(any ? 1 : 0);
  });
  // Options > Default Main Tool Bar.
  frame.MapCommand(kCmdDefaultMainToolBar, [&frame](UINT) {
    ToolBarState& s = GetToolBarState();
    SetDefaultToolButtons(-1, s.mainButtons, true, s.userNames);
    AssignUserButtonComponents();
    frame.ShowAllToolBars();
  });
  frame.MapUpdate(kCmdDefaultMainToolBar, [&frame](CCmdUI& ui) { ui.Enable(frame.toolBars[0] != nullptr); });
}

// ---------------------------------------------------------------- settings

namespace {

// The list a tool-bar section names: "Main Toolbar" the main list, else a
// window kind's defaults by the section's first letters.
std::vector<ToolButton>* SectionList(const char* name, KindToolBar** kind) {
  *kind = nullptr;
  auto starts = [&](const char* prefix) { return StartsWithNoCase(name, prefix); };
  if (starts("main")) return &GetToolBarState().mainButtons;
  int k = -1;
  if (starts("cir")) k = kKindCircuit;
  else if (starts("txt")) k = kKindSpiceText;
  else if (starts("lbr")) k = kKindModelLibrary;
  else if (starts("g2d")) k = kKindPlot2D;
  else if (starts("g3d")) k = kKind3D;
  else if (starts("pf")) k = kKindPerformancePlot;
  else if (starts("mc")) k = kKindHistogram;
  *kind = GetPaletteButtonTable(k);
  return *kind ? &(*kind)->buttons : nullptr;
}

}  // namespace

int ToolBarSection(CKeyFile& file) {
  char name[sizeof file.currentSection];
  file.CurrentSectionName(name, sizeof name);
  const char* bare = name[0] == '[' ? name + 1 : name;
  KindToolBar* kind = nullptr;
  std::vector<ToolButton>* list = SectionList(bare, &kind);
  if (file.mode == 1) {
    if (!list) return file.error;
    if (kind) file.WriteString("Pos", kind->horizontal ? "Top" : "Left");
    for (const ToolButton& b : *list)
      if (b.row >= 0) file.WriteString(ToolButtonTable()[size_t(b.row)].tag, b.shown ? "On" : "Off");
    return file.error;
  }
  char line[kKeyLineSize], key[kKeyLineSize], value[kKeyLineSize];
  while (file.NextLine(line, sizeof line)) {
    if (!list) continue;
    SplitKeyValue(line, key, sizeof key, value, sizeof value);
    if (EqualsNoCase(key, "POS")) {
      if (kind) kind->horizontal = EqualsNoCase(value, "Top");
      continue;
    }
    const int row = FindToolButtonTag(key);
    if (row < 0) continue;
    for (ToolButton& b : *list)
      if (b.row == row) {
        b.shown = EqualsNoCase(value, "On") ? 1 : 0;
        break;
      }
  }
  return 0;
}

int ToolBitmapsSection(CKeyFile& file) {
  ToolBarState& s = GetToolBarState();
  if (file.mode == 1) {
    file.WriteInt("BITMAP_COLS", 16);
    file.WriteInt("BITMAP_ROWS", 15);
    for (int n = 1; n <= kUserButtons; ++n) {
      char key[32];
      if (!s.userNames[n - 1].empty()) {
        std::snprintf(key, sizeof key, "%s%d", "BITMAP_NAME_", n);
        file.WriteString(key, s.userNames[n - 1].c_str());
      }
      std::string rows;
      bool any = false;
      for (std::uint32_t row : s.glyphs[n - 1]) {
        rows += std::to_string(row & 0xffffu) + ",";
        any |= (row & 0xffffu) != 0;
      }
      if (!any) continue;
      rows.pop_back();
      std::snprintf(key, sizeof key, "%s%d", "BITMAP_DATA_", n);
      file.WriteString(key, rows.c_str());
    }
    return file.error;
  }
  char line[500], key[kKeyLineSize], value[kKeyLineSize];
  while (file.NextLine(line, sizeof line)) {
    SplitKeyValue(line, key, sizeof key, value, sizeof value);
    const bool nameKey = StartsWithNoCase(key, "BITMAP_NAME_"), dataKey = StartsWithNoCase(key, "BITMAP_DATA_");
    if (!nameKey && !dataKey) continue;
    const int n = std::atoi(key + 12);
    if (n < 1 || n > kUserButtons) continue;
    if (nameKey) {
      s.userNames[n - 1] = value;
      continue;
    }
    // Files of one early version carry a leading count before the rows.
    const char* p = value;
    if (GetSettingsState().fileVersion == 327720) p = std::strchr(p, ',') ? std::strchr(p, ',') + 1 : p + std::strlen(p);
    for (int row = 0; row < kGlyphRows && *p; ++row) {
      s.glyphs[n - 1][row] = std::uint32_t(std::atol(p));
      const char* comma = std::strchr(p, ',');
      if (!comma) break;
      p = comma + 1;
    }
  }
  return 0;
}

int ComponentPaletteSection(CKeyFile& file) {
  ToolBarState& s = GetToolBarState();
  if (file.mode == 1) {
    for (int k = 0; k < kPalettes; ++k) {
      char key[16];
      std::snprintf(key, sizeof key, "Bar %d", k);
      file.WriteString(key, s.paletteNames[k].c_str());
    }
    return file.error;
  }
  char line[kKeyLineSize], key[kKeyLineSize], value[kKeyLineSize];
  while (file.NextLine(line, sizeof line)) {
    SplitKeyValue(line, key, sizeof key, value, sizeof value);
    if (!StartsWithNoCase(key, "Bar ") || !value[0]) continue;
    char* end = nullptr;
    const long k = std::strtol(key + 4, &end, 10);
    if (end != key + 4 && k >= 0 && k < kPalettes) s.paletteNames[k] = value;
  }
  return 0;
}

int ToolWindowsSection(CKeyFile& file) {
  if (file.mode == 1) return file.error;
  char line[kKeyLineSize];
  while (file.NextLine(line, sizeof line)) {
  }
  return 0;
}

}  // namespace kv
