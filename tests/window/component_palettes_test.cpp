// The component palettes as a user meets them: hidden floating lists at the
// first start, shown by Ctrl+1, a part picked in the list and placed in the
// schematic by clicks; docked at the top a drop-down list with the same
// choice; a palette without parts greyed in the menu.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/component_palettes.h"
#include "bar_grip.h"
#include "circuit/component_def.h"
#include "drawing_fixture.h"
#include "plot/analysis_plot_view.h"
#include "plot/analysis_window.h"
#include "platform/menu.h"
#include "schematic/edit_modes.h"

using namespace kv;
using namespace kv::platform;

namespace {

using Palettes = test::SchematicDrawing;

TEST_F(Palettes, APalettePlacesItsParts) {
  CMainFrame* frame = GetMainFrame();
  ASSERT_NE(frame->palettes[0], nullptr);
  CPaletteBar& analog = *frame->palettes[0];
  // The first start: every palette floats, hidden, named by default.
  for (int k = 0; k < 9; ++k) {
    EXPECT_TRUE(frame->palettes[k]->IsFloating()) << k;
    EXPECT_FALSE(frame->palettes[k]->IsWindowVisible()) << k;
  }
  EXPECT_EQ(analog.GetWindowText(), "Analog");
  EXPECT_EQ(frame->palettes[3]->GetWindowText(), "Digital ICs");
  std::vector<std::string> names;
  for (ComponentDef* def : analog.items) names.push_back(def->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Resistor", "Capacitor", "Inductor", "Ground"}));

  // Ctrl+1 shows it as a list; a click on Capacitor, then in the schematic.
  Key('1', MOD_CONTROL);
  ASSERT_TRUE(analog.IsWindowVisible());
  ASSERT_TRUE(analog.list.IsWindowVisible());
  EXPECT_FALSE(analog.combo.IsWindowVisible());
  ASSERT_EQ(analog.list.GetCount(), 4);
  // The pointer resting on the list: its tip names the palette and its key.
  const CRect listRect = analog.list.GetClientRect();
  Backend().InjectMouse(analog.list, MouseAction::Move, MouseButton::None,
                        CPoint{listRect.Width() / 2, listRect.Height() - 4}, 0, 0);
  std::string tip;
  for (int i = 0; i < 300 && tip.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PumpPendingMessages();
    tip = Backend().ShownToolTip();
  }
  EXPECT_EQ(tip, "Analog (Ctrl+1)");
  CRect item;
  ASSERT_TRUE(analog.list.GetItemRect(1, &item));
  Backend().InjectMouse(analog.list, MouseAction::Click, MouseButton::Left, CPoint{(item.left + item.right) / 2, (item.top + item.bottom) / 2}, 0, 0);
  PumpPendingMessages();
  ASSERT_NE(GetUiState().placingComponent, nullptr);
  EXPECT_EQ(GetUiState().placingComponent->Name, "Capacitor");
  EXPECT_EQ(view_->editMode, unsigned(kModeComponent));
  Click({10, 10});
  ASSERT_EQ(Items(kItemPart).size(), 1u);
  EXPECT_EQ(Items(kItemPart)[0]->AttrText(kAttrPart), "C1");

  // Docked at the top: a drop-down list showing the same part; the next
  // one chosen there with the arrow key goes down as L1.
  ASSERT_TRUE(frame->DockControlBar(&analog, CBRS_ALIGN_TOP));
  PumpPendingMessages();
  EXPECT_FALSE(analog.listForm);
  EXPECT_TRUE(analog.combo.IsWindowVisible());
  EXPECT_FALSE(analog.list.IsWindowVisible());
  EXPECT_EQ(analog.combo.GetCurSel(), 1);
  Backend().InjectKey(&analog.combo, VK_DOWN, 0, false);
  PumpPendingMessages();
  EXPECT_EQ(GetUiState().placingComponent->Name, "Inductor");
  Click({10, 20});
  ASSERT_EQ(Items(kItemPart).size(), 2u);
  EXPECT_EQ(Items(kItemPart)[1]->AttrText(kAttrPart), "L1");
  // Floating again: the list, with Inductor chosen.
  ASSERT_TRUE(frame->FloatControlBar(&analog, frame->ClientToScreen(CPoint{300, 200})));
  PumpPendingMessages();
  EXPECT_TRUE(analog.listForm);
  EXPECT_EQ(analog.list.GetCurSel(), 2);

  // The Options menu names the palettes; one without parts is greyed.
  CMenu* options = MenuBarPopup("&Options");
  ASSERT_NE(options, nullptr);
  Key('O', MOD_ALT);
  CMenu* sub = nullptr;
  for (int i = 0; i < options->GetMenuItemCount(); ++i)
    if (options->GetMenuString(UINT(i), MF_BYPOSITION) == "Component Palettes") sub = options->GetSubMenu(i);
  ASSERT_NE(sub, nullptr);
  frame->OnInitMenuPopup(sub, 0, false);
  EXPECT_EQ(sub->GetMenuString(17541, MF_BYCOMMAND), "&1:Analog\tCtrl+1");
  EXPECT_TRUE(sub->GetMenuState(17541, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_TRUE(sub->GetMenuState(17549, MF_BYCOMMAND) & MF_GRAYED) << "Palette 9 has no parts";
  Key(VK_ESCAPE);
  Key(VK_ESCAPE);
  // Ctrl+1 again hides it.
  Key('1', MOD_CONTROL);
  EXPECT_FALSE(analog.IsWindowVisible());
}

// The status line names what the pointer is over: in the list the part
// under it (these parts have no description to add), in the drop-down list
// the part chosen, beside them the palette;
// the pointer gone from the palette, the line is empty again.
TEST_F(Palettes, TheStatusLineNamesThePartUnderThePointer) {
  CMainFrame* frame = GetMainFrame();
  CPaletteBar& analog = *frame->palettes[0];
  if (!frame->StatusShown()) frame->ToggleStatusBar();
  Key('1', MOD_CONTROL);
  ASSERT_TRUE(analog.list.IsWindowVisible());
  auto move = [&](CWnd& w, CPoint at) {
    Backend().InjectMouse(w, MouseAction::Move, MouseButton::None, at, 0, 0);
    PumpPendingMessages();
  };
  CRect item;
  for (int i : {2, 0}) {
    ASSERT_TRUE(analog.list.GetItemRect(i, &item));
    move(analog.list, CPoint{item.left + 4, (item.top + item.bottom) / 2});
    EXPECT_EQ(frame->GetStatusText(), i == 2 ? "Inductor" : "Resistor") << i;
  }
  // Beside the list, on the palette itself.
  const CRect list = analog.list.GetWindowRect();
  move(analog, CPoint{list.left + 4, list.bottom + 2});
  EXPECT_EQ(frame->GetStatusText(), "Component Palette. Analog");
  move(*view_, CPoint{60, 60});
  EXPECT_EQ(frame->GetStatusText(), "");

  // Docked at the top: the drop-down list names the part it shows.
  ASSERT_TRUE(analog.list.GetItemRect(1, &item));
  Backend().InjectMouse(analog.list, MouseAction::Click, MouseButton::Left,
                        CPoint{item.left + 4, (item.top + item.bottom) / 2}, 0, 0);
  ASSERT_TRUE(frame->DockControlBar(&analog, CBRS_ALIGN_TOP));
  PumpPendingMessages();
  ASSERT_TRUE(analog.combo.IsWindowVisible());
  move(analog.combo, CPoint{6, 6});
  EXPECT_EQ(frame->GetStatusText(), "Capacitor");
  move(*view_, CPoint{60, 60});
  EXPECT_EQ(frame->GetStatusText(), "");
}

// While the analysis mode lasts the palettes are away: the floating one the
// user showed hides and its key does nothing; leaving the mode (F3) brings
// it back, and the one the user had hidden stays hidden.
TEST_F(Palettes, AwayDuringTheAnalysis) {
  CMainFrame* frame = GetMainFrame();
  namespace fs = std::filesystem;
  const fs::path example = fs::path(folder_) / "schematic_rc.cir";
  fs::copy_file(built_.parent_path() / "examples" / "schematic_rc.cir", example);
  ASSERT_TRUE(OpenFileByKind(example.string(), kKindCircuit));
  PumpPendingMessages();
  CPaletteBar& analog = *frame->palettes[0];
  CPaletteBar& models = *frame->palettes[1];
  Key('1', MOD_CONTROL);
  ASSERT_TRUE(analog.IsWindowVisible());
  ASSERT_FALSE(models.IsWindowVisible());

  Key('1', MOD_ALT);  // Analysis > Transient
  ASSERT_TRUE(IsAnalysisActive());
  EXPECT_FALSE(analog.IsWindowVisible());
  Key('2', MOD_CONTROL);
  EXPECT_FALSE(models.IsWindowVisible()) << "the palette keys are greyed";

  if (CG2DDraw* plot = AnalysisPlotView()) plot->frame->ActivateMaximized();
  PumpPendingMessages();
  Key(VK_F3);
  PumpPendingMessages();
  ASSERT_FALSE(IsAnalysisActive());
  EXPECT_TRUE(analog.IsWindowVisible());
  EXPECT_FALSE(models.IsWindowVisible());
  EXPECT_TRUE(analog.list.IsWindowEnabled());
}

// The palette dragged by its grip: dropped on the tool bar rows at the top
// it docks there, a drop-down list showing the part chosen in its list; by
// the main window's left edge it docks there as a list; over the document
// area it floats where it was dropped, framed with its title. Each drag
// starts from the palette floating where the program put it. On an X
// server the places are the server's.
TEST_F(Palettes, DraggedByItsGripItDocksOrFloats) {
  CMainFrame* frame = GetMainFrame();
  ASSERT_TRUE(test::Placed(*frame));
  CPaletteBar& analog = *frame->palettes[0];
  Key('1', MOD_CONTROL);
  ASSERT_TRUE(analog.IsWindowVisible());
  CRect item;
  ASSERT_TRUE(analog.list.GetItemRect(1, &item));
  Backend().InjectMouse(analog.list, MouseAction::Click, MouseButton::Left,
                        CPoint{item.left + 4, (item.top + item.bottom) / 2}, 0, 0);
  PumpPendingMessages();
  ASSERT_EQ(GetUiState().placingComponent->Name, "Capacitor");
  const CPoint start = analog.FloatPosition();

  CToolBar& topBar = *frame->toolBars[0];
  ASSERT_EQ(topBar.DockedSide(), unsigned(CBRS_ALIGN_TOP));
  CWnd& documents = frame->MDIClient();
  // Where the pointer lets go, on the screen, reckoned as the bars stand:
  // on a main bar's first button, by the document area's left edge, in its
  // middle.
  auto point = [&](unsigned side) {
    const CRect area = documents.GetClientRect(), button = topBar.GetItemRect(0);
    const CPoint corner = Backend().MapClientToScreen(documents, CPoint{0, 0});
    switch (side) {
      case CBRS_ALIGN_TOP:
        return Backend().MapClientToScreen(topBar, CPoint{(button.left + button.right) / 2,
                                                          (button.top + button.bottom) / 2});
      case CBRS_ALIGN_LEFT: return CPoint{corner.x + 4, corner.y + area.Height() / 2};
      default: return CPoint{corner.x + area.Width() / 2, corner.y + area.Height() / 2};
    }
  };
  struct Case {
    const char* name;
    unsigned side;  // where the palette stands then, 0 floating
  };
  const Case cases[] = {
      {"on the tool bar rows", CBRS_ALIGN_TOP}, {"by the left edge", CBRS_ALIGN_LEFT}, {"over the documents", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!analog.IsFloating()) {
      ASSERT_TRUE(frame->FloatControlBar(&analog, start));
    }
    // Shown (and framed, beside a window manager) before the hand takes it.
    ASSERT_TRUE(test::FloatsAtItsPlace(analog));
    const CPoint to = point(c.side);
    test::DragByGrip(analog, to);
    if (c.side) {
      ASSERT_TRUE(test::WaitUntil([&] { return analog.DockedSide() == c.side; }, 5));
      EXPECT_FALSE(analog.IsFloating());
      // In the main window: beside the document area's top left corner.
      const CPoint at = test::ServerClientOrigin(analog), documentsAt = test::ServerClientOrigin(documents);
      if (test::OnRealDisplay()) {
        EXPECT_EQ(test::ServerWindowOf(analog).id, test::ServerWindowOf(*frame).id);
      }
      if (c.side == CBRS_ALIGN_TOP) {
        EXPECT_LT(at.y, documentsAt.y);
        EXPECT_GT(at.y, test::ServerClientOrigin(*frame).y - 1);
      } else {
        EXPECT_LT(at.x, documentsAt.x);
        EXPECT_LT(at.x - test::ServerClientOrigin(*frame).x, 30);
        EXPECT_GT(at.y, documentsAt.y - 1);
      }
    } else {
      // Put again where it was dropped.
      ASSERT_TRUE(test::WaitUntil([&] { return !(analog.FloatPosition() == start); }, 5))
          << "let go at " << to.x << "," << to.y << (analog.IsFloating() ? ", floating" : ", docked at side ")
          << (analog.IsFloating() ? 0u : analog.DockedSide()) << ", its window at "
          << ::testing::PrintToString(test::ServerFrameOf(analog).rect);
      EXPECT_TRUE(test::FloatsWhereDropped(analog, to));
      EXPECT_NE(Backend().GetFocus(), nullptr) << "the keys go to no window of the program";
    }
    // Along the top a drop-down list, elsewhere the list; the same part.
    const bool list = c.side != CBRS_ALIGN_TOP;
    EXPECT_EQ(analog.listForm, list);
    EXPECT_EQ(analog.list.IsWindowVisible(), list);
    EXPECT_EQ(analog.combo.IsWindowVisible(), !list);
    EXPECT_EQ((list ? static_cast<CControl&>(analog.list) : analog.combo).GetCurSel(), 1);
  }
  // The keys reach the program after the drop: Ctrl+1 hides the palette.
  Key('1', MOD_CONTROL);
  EXPECT_FALSE(analog.IsWindowVisible());
}

}  // namespace
