// The digital path window opened by Show All Paths: a stimulus that drives
// two gates gives two paths that share their source, each listed with its
// parts and its rising and falling delays; the selected path is drawn on
// the schematic in the path colour, and closing the window clears it.
#include <gtest/gtest.h>

#include "netlist/netlist_circuit.h"
#include "netlist/schematic_build.h"
#include "platform/menu.h"
#include "platform/pixel_image.h"
#include "schematic/path_window.h"
#include "schematic_window_fixture.h"

namespace kv {
namespace {

using namespace kv::platform;

TEST_F(SchematicWindow, ShowAllPathsListsAndHighlightsEachPath) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  constexpr int kPathColour = 13;
  v->doc.settings.digitalPathColour = kPathColour;
  SchematicItem& stim = Part(v, "STIM1", 4, 10);  // its output at (10, 10)
  stim.SetAttr(kAttrPart, "S1");
  stim.SetAttr("FORMAT", "1");
  stim.SetAttr("COMMAND", "0ns 1");
  stim.SetAttr("I/O MODEL", "IO_STD");
  // Two AND gates (inputs at x, y and x, y + 2; output at x + 6, y + 1).
  for (const auto& [name, y] : {std::pair{"U1", 10}, std::pair{"U2", 20}}) {
    SchematicItem& gate = Part(v, "AND", 20, y);
    gate.SetAttr(kAttrPart, name);
    gate.SetAttr("TIMING MODEL", "D_74_GATE");
    gate.SetAttr("I/O MODEL", "IO_STD");
  }
  // The stimulus wired to U1's first input; the other inputs on its node by
  // flags; each output on an LED.
  v->AddWire(10, 10, 20, 10);
  for (const auto& [x, y] : {std::pair{10, 10}, std::pair{20, 12}, std::pair{20, 20}, std::pair{20, 22}}) {
    GridText* flag = v->doc.NewGridText();
    flag->text = "A";
    flag->x = x, flag->y = y;
    flag->textBits = kTextIsFlag;
  }
  Part(v, "Digital LED", 30, 11);
  Part(v, "Digital LED", 30, 21);
  v->AddWire(26, 11, 30, 11);
  v->AddWire(26, 21, 30, 21);
  // Two batteries in parallel: a voltage loop no run accepts, which the
  // path window's build does not look for.
  for (const char* name : {"B1", "B2"}) {
    SchematicItem& battery = Part(v, "Battery", 40, 40);
    battery.SetAttr(kAttrPart, name);
    battery.SetAttr(kAttrValue, "5");
  }
  Part(v, "Ground", 46, 40);
  v->textEditor.SetText(".MODEL IO_STD UIO (DRVH=96 DRVL=104)\r\n.MODEL D_74_GATE UGATE (TPLHTY=11N TPHLTY=7N)\r\n");
  v->OnDocumentChanged();

  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(128));
  main_->SetMenu(&menu);
  frame_->ExecuteCommand(kCmdShowAllPaths);
  PumpPendingMessages();
  CPathDlg* paths = CPathDlg::Open();
  ASSERT_NE(paths, nullptr);
  // Nothing else may change the circuit meanwhile: the main menu is greyed.
  EXPECT_EQ(menu.GetMenuState(0, MF_BYPOSITION) & MF_GRAYED, unsigned(MF_GRAYED));
  EXPECT_EQ(dialogs_, 0);
  EXPECT_EQ(GetUiState().digitalPathWindow, paths);
  const std::vector<std::string> lines = paths->Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("No.  Path", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("LH-Delay  HL-Delay"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("0000 S1 U1 ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("0001 S1 U2 ", 0), 0u) << lines[2];
  // The gate's typical delays: 11 ns for a rising output, 7 ns falling.
  const std::string delays = lines[1].substr(lines[1].size() - 18);
  EXPECT_NE(delays.find("11"), std::string::npos) << delays;
  EXPECT_LT(delays.find("11"), delays.find('7')) << delays;

  // The first path is highlighted: its parts and the wire between them.
  auto onPath = [&](const SchematicItem& it) { return (it.marks & 0x20) != 0; };
  auto part = [&](const char* name) -> SchematicItem& {
    for (auto& it : v->doc.items)
      if (it->kind == kItemPart && it->AttrText(kAttrPart) == name) return *it;
    return *v->doc.items.front();
  };
  SchematicItem* wire = nullptr;
  for (auto& it : v->doc.items)
    if (it->kind == kItemWire && it->x1 + it->x2 == 30 && it->y1 == 10) wire = it.get();
  ASSERT_NE(wire, nullptr);
  EXPECT_TRUE(onPath(part("S1")));
  EXPECT_TRUE(onPath(part("U1")));
  EXPECT_FALSE(onPath(part("U2")));
  EXPECT_TRUE(onPath(*wire));
  const CRect pane = v->PaneRect(3);
  const uint32_t pathPixel = PixelImage::FromColor(GetColorState().rows[kPathColour].rgb);
  EXPECT_EQ(v->BackingImage().Pixel(pane.left + 120, pane.top + 80), pathPixel);

  // Down the list: the second path.
  CControl* list = paths->GetDlgItem(kPathList);
  ASSERT_NE(list, nullptr);
  list->SetFocus();
  GetBackend()->InjectKey(list, VK_DOWN, 0, false);
  PumpPendingMessages();
  EXPECT_TRUE(onPath(part("U2")));
  EXPECT_FALSE(onPath(part("U1")));
  EXPECT_FALSE(onPath(*wire));
  EXPECT_NE(v->BackingImage().Pixel(pane.left + 120, pane.top + 80), pathPixel);

  // Close: the window goes, and the highlight with it.
  CControl* close = paths->GetDlgItem(kPathClose);
  ASSERT_NE(close, nullptr);
  const CPoint middle{close->GetClientRect().Width() / 2, close->GetClientRect().Height() / 2};
  GetBackend()->InjectMouse(*close, MouseAction::Press, MouseButton::Left, middle, 0, 0);
  GetBackend()->InjectMouse(*close, MouseAction::Release, MouseButton::Left, middle, 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(CPathDlg::Open(), nullptr);
  EXPECT_FALSE(onPath(part("U2")));
  EXPECT_EQ(menu.GetMenuState(0, MF_BYPOSITION) & MF_GRAYED, 0u);
  main_->SetMenu(nullptr);
  NetlistCircuit run;
  EXPECT_NE(BuildSchematicCircuit(run, v->doc), 0);
  ReleaseSchematicBuild(run, v->doc);
}

}  // namespace
}  // namespace kv
