// The schematic window driven as a user drives it: split commands and the
// panes they leave, zoom by the wheel and the zoom commands, page tabs (a
// click switches the page; add, delete and rename with their undo steps),
// scrolling that repaints only the uncovered strip, the hover read-out, the
// View switches, and the shipped example opened whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "../circuit/library_fixture.h"
#include "circuit/component_library.h"
#include "platform/dialog.h"
#include "platform/frame.h"
#include "platform/win_app.h"
#include "platform/window_backend.h"
#include "resources/program_resources.h"
#include "schematic/extents.h"
#include "schematic/schematic_view.h"
#include "ui/draw_context.h"
#include "ui/input_dialog.h"
#include "ui/message_dialog.h"
#include "ui/ui_state.h"
#include "ui/undo_record.h"
#include "schematic/box_commands.h"
#include "schematic_window_fixture.h"

namespace kv {
namespace {

using namespace kv::platform;

TEST_F(SchematicWindow, SplitCommandsLeaveTheirPanes) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(Panes(v), (std::vector<int>{3}));
  EXPECT_TRUE(v->TextPane() & kTextHidden);
  const struct {
    unsigned command;
    std::vector<int> panes;
    int textPane;
  } kSteps[] = {
      {kCmdSplitHorizontal, {1, 2}, 2},
      {kCmdSplitVertical, {0, 1}, 0},
      {kCmdRemoveSplits, {3}, 0x1003},
  };
  for (const auto& s : kSteps) {
    frame_->ExecuteCommand(s.command);
    PumpPendingMessages();
    EXPECT_EQ(Panes(v), s.panes) << s.command;
    EXPECT_EQ(v->TextPane(), s.textPane) << s.command;
    const bool textShown = !(s.textPane & kTextHidden);
    EXPECT_EQ(v->textEditor.IsWindowVisible(), textShown) << s.command;
    if (textShown) {
      CRect r = v->PaneRect(s.textPane);
      EXPECT_EQ(v->textEditor.GetWindowRect().Width(), r.Width()) << s.command;
    }
  }
  // Toggle Drawing/Text twice comes back to the drawing in the same pane.
  frame_->ExecuteCommand(kCmdSplitVertical);
  frame_->ExecuteCommand(kCmdToggleText);
  EXPECT_EQ(v->TextPane(), 0 | kTextHidden);
  frame_->ExecuteCommand(kCmdToggleText);
  EXPECT_EQ(v->TextPane(), 0);
}

TEST_F(SchematicWindow, ZoomStepsByWheelAndCommands) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  Part(v, "Resistor", 10, 10);
  const CPoint inside{100, 100};
  const struct {
    int delta;      // a wheel turn with Ctrl, 0 for a command
    unsigned command;
    double scale;
  } kSteps[] = {
      {-120, 0, 2.0 / 3}, {-120, 0, 0.5}, {-120, 0, 0.25}, {-120, 0, 0.25},  // in, up to the end
      {120, 0, 0.5}, {0, kCmdZoomOut, 2.0 / 3}, {0, kCmdZoomOut, 1}, {0, kCmdZoomOut, 4.0 / 3},
      {0, kCmdZoomOut, 2}, {0, kCmdZoomOut, 8.0 / 3}, {0, kCmdZoomOut, 4}, {0, kCmdZoomOut, 8},
      {0, kCmdZoomOut, 8}, {0, kCmdZoomIn, 4},
  };
  for (const auto& s : kSteps) {
    if (s.delta) Wheel(*v, inside, MOD_CONTROL, s.delta);
    else frame_->ExecuteCommand(s.command);
    EXPECT_DOUBLE_EQ(v->GetPaneScale(3), s.scale) << s.delta << " " << s.command;
  }
  // Without Ctrl the wheel scrolls a line of 48 eighths a turn, however
  // large or small the turn: up forward, down backward.
  for (int i = 0; i < 4; ++i) frame_->ExecuteCommand(kCmdZoomIn);  // 4 back to 1
  ASSERT_DOUBLE_EQ(v->GetPaneScale(3), 1);
  v->SetPaneScroll(3, 0, 480);
  const struct {
    int delta, scrollY;
  } kTurns[] = {{120, 432}, {240, 384}, {40, 336}, {-120, 384}, {-360, 432}};
  for (const auto& t : kTurns) {
    Wheel(*v, inside, 0, t.delta);
    EXPECT_EQ(v->PageRecord(3).panes[3].scrollY, t.scrollY) << t.delta;
  }
}

TEST_F(SchematicWindow, PagesTabsAndTheirUndoSteps) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  frame_->ExecuteCommand(kCmdAddPage);
  ASSERT_EQ(v->PageCount(), 2);
  EXPECT_EQ(v->doc.pages[1].name, "Page 2");
  v->doc.pages[1].name = "Page 3";  // renamed by the user: the next free number follows
  frame_->ExecuteCommand(kCmdAddPage);
  EXPECT_EQ(v->doc.pages[2].name, "Page 4");
  v->doc.pages[1].name = "Page 2";
  // The strip lists "Text" and one tab per page; a click shows the page.
  CPageTabs& strip = v->tabs[3];
  const auto places = strip.Places();
  ASSERT_EQ(places.size(), 4u);
  EXPECT_EQ(places[0].tab, 0);
  const int h = strip.GetClientRect().Height();
  const CPoint onPage2{places[2].x + (h - 2) / 2 + places[2].width / 2, h / 2};
  EXPECT_EQ(strip.TabAtPoint(onPage2), 2);
  GetBackend()->InjectMouse(strip, MouseAction::Click, MouseButton::Left, onPage2, 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(v->PaneOfPage(3), 1);
  EXPECT_EQ(v->CurrentTab(3), 2);
  // The strip's picture: the tab edges are drawn in colour 0 where the
  // tabs start.
  const PixelImage& img = strip.BackingImage();
  EXPECT_EQ(img.Pixel(places[1].x, 0) & 0xffffff, 0u);

  // A declined delete of a page that holds a part leaves the last undo step.
  Part(v, "Resistor", 10, 10, 1);
  ASSERT_NE(v->CurrentUndo(), nullptr);
  EXPECT_EQ(v->CurrentUndo()->name, "Add Page");
  Answer(IDNO);
  v->DeletePageOfTab(2);
  EXPECT_EQ(v->PageCount(), 3);
  EXPECT_EQ(v->CurrentUndo()->name, "Add Page");
  Answer(IDYES);
  v->DeletePageOfTab(2);
  ASSERT_EQ(v->PageCount(), 2);
  EXPECT_EQ(v->doc.items.size(), 0u);
  EXPECT_EQ(v->doc.pages[1].name, "Page 4");
  EXPECT_EQ(v->CurrentUndo()->name, "Delete Page");
  frame_->ExecuteCommand(kCmdEditUndo);
  EXPECT_EQ(v->PageCount(), 3);
  ASSERT_EQ(v->doc.items.size(), 1u);
  EXPECT_EQ(v->doc.items[0]->page, 1);

  // Rename: "TEXT" is refused, a name of 60 characters keeps 40.
  Answer(IDOK, "TEXT");
  Answer(IDOK);  // the refusal's message
  v->RenamePage(2);
  EXPECT_EQ(v->doc.pages[1].name, "Page 2");
  EXPECT_EQ(dialogs_, 4);
  Answer(IDOK, std::string(60, 'x'));
  v->RenamePage(2);
  EXPECT_EQ(v->doc.pages[1].name, std::string(40, 'x'));
  EXPECT_EQ(v->CurrentUndo()->name, "Rename Page");

  // Ctrl+PageUp from the first page shows the text area; Ctrl+PageDown goes back.
  v->ShowTabInPane(3, 0);
  frame_->ExecuteCommand(kCmdPreviousPage);
  EXPECT_EQ(v->CurrentTab(3), 0);
  frame_->ExecuteCommand(kCmdNextPage);
  EXPECT_EQ(v->CurrentTab(3), 1);
}

TEST_F(SchematicWindow, ScrollingRepaintsOnlyTheUncoveredStrip) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  SchematicItem* wire = v->doc.NewItem(kItemWire);
  wire->x1 = 2;
  wire->x2 = 40;
  wire->y1 = wire->y2 = 20;
  for (int i = 0; i < 20; ++i) Part(v, "Resistor", 10, 40 + 10 * i);
  v->Invalidate();
  v->UpdateWindow();
  const CRect pane = v->PaneRect(3);
  const uint32_t green = PixelImage::FromColor(GetColorState().rows[2].rgb);
  ASSERT_EQ(v->BackingImage().Pixel(pane.left + 100, pane.top + 160), green);
  v->SendMessage(WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(&v->vBar[3]));
  EXPECT_EQ(v->PageRecord(3).panes[3].scrollY, 48);
  EXPECT_EQ(v->lastPaint, (CRect{pane.left, pane.bottom - 48, pane.right, pane.bottom}));
  EXPECT_EQ(v->BackingImage().Pixel(pane.left + 100, pane.top + 112), green);  // moved up 48 pixels
  EXPECT_NE(v->BackingImage().Pixel(pane.left + 100, pane.top + 160), green);
}

TEST_F(SchematicWindow, HoverReadOutAndViewSwitches) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  SchematicItem& r = Part(v, "Resistor", 10, 10);
  r.SetAttr(kAttrPart, "R7");
  const CRect pane = v->PaneRect(3);
  GetBackend()->InjectMouse(*v, MouseAction::Move, MouseButton::None, {pane.left + 104, pane.top + 81}, 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(v->gridText, "Grid 13,10");
  EXPECT_EQ(v->hoverText, "Resistor:R7 Resistor ");
  GetBackend()->InjectMouse(*v, MouseAction::Move, MouseButton::None, {pane.left + 300, pane.top + 300}, 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(v->hoverText, "");

  const unsigned before = v->drawState.displayOptions;
  EXPECT_EQ(before, kDefaultDisplayOptions);
  frame_->ExecuteCommand(17401);  // in the range, no switch of its own
  EXPECT_EQ(v->drawState.displayOptions, before);
  frame_->ExecuteCommand(17409);
  EXPECT_EQ(v->drawState.displayOptions, before | kShowGrid);
  frame_->ExecuteCommand(17400);
  EXPECT_EQ(v->drawState.displayOptions, (before | kShowGrid) & ~kShowAttributeText);
  EXPECT_TRUE(v->IsModified());
}

TEST_F(SchematicWindow, TheShippedExampleOpensWhole) {
  const std::string example = std::string(KV_SOURCE_DIR) + "/examples/schematic_rc.cir";
  std::filesystem::copy_file(example, Path("schematic_rc.cir"));
  CCirDraw* v = Open(Path("schematic_rc.cir"));
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->PageCount(), 2);
  EXPECT_EQ(v->TabName(1), "Filter");
  EXPECT_EQ(v->TabName(2), "Notes");
  // The analysis limits and curve rows come with the schematic.
  EXPECT_EQ(v->doc.analysis.transient.fields[0], "5m");
  ASSERT_EQ(v->doc.analysis.rows[0].size(), 1u);
  v->Invalidate();
  v->UpdateWindow();
  const CRect pane = v->PaneRect(3);
  const PixelImage& img = v->BackingImage();
  const uint32_t background = PixelImage::FromColor(GetColorState().rows[v->doc.settings.background].rgb);
  int parts = 0;
  for (auto& item : v->doc.items) {
    if (item->page != 0) continue;
    const CRect e = ItemExtent(*item);
    EXPECT_GE(e.left, 0);
    EXPECT_GE(e.top, 0);
    EXPECT_LT(e.right, pane.Width());
    EXPECT_LT(e.bottom, pane.Height());
    if (item->kind == kItemPart) {
      EXPECT_NE(item->def->ShapeRef, MissingShape());
      // Something of the part is drawn at its origin's row or column.
      int drawn = 0;
      for (int x = e.left; x < e.right; ++x)
        for (int y = e.top; y < e.bottom; ++y)
          if (img.Pixel(pane.left + x, pane.top + y) != background) ++drawn;
      EXPECT_GT(drawn, 10) << item->def->Name;
      ++parts;
    }
  }
  EXPECT_EQ(parts, 5);
}

TEST_F(SchematicWindow, AFileWithoutLayoutKeepsTheNewCircuitDisplay) {
  // A circuit file written without a "Schematic" section (by hand or by
  // another tool): its parts show their attribute texts as in a new circuit.
  CCirDraw* v = Open(WriteCircuit("bare.cir", "[Comp]\r\nName=Resistor\r\nGrid=10,10\r\nRot=0\r\n\r\n"
                                                "[Attr]\r\nONV=12,-34,PART,R1\r\nStyle=8192\r\n"));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->drawState.displayOptions, kDefaultDisplayOptions);
  EXPECT_TRUE(v->TextPane() & kTextHidden);
  EXPECT_EQ(v->doc.settings.background, 15);
  v->Invalidate();
  v->UpdateWindow();
  ASSERT_EQ(v->doc.items.size(), 1u);
  const Attribute& part = v->doc.items[0]->attributes.front();
  const CRect pane = v->PaneRect(3);
  const uint32_t background = PixelImage::FromColor(GetColorState().rows[15].rgb);
  int inked = 0;
  for (int x = part.displayRect.left; x < part.displayRect.right; ++x)
    for (int y = part.displayRect.top; y < part.displayRect.bottom; ++y)
      inked += v->BackingImage().Pixel(pane.left + x, pane.top + y) != background;
  EXPECT_GT(inked, 5);
}

// The nodes of a circuit as letters: pins (and then the node-name texts) in
// file order, each taking the letter of the first one on its node, so "abb"
// says the second and third share a node that the first is not on.
std::string NodeLetters(const CircuitDocument& doc) {
  std::vector<int> seen;
  std::string out;
  auto letter = [&](int node) {
    auto at = std::find(seen.begin(), seen.end(), node);
    if (at == seen.end()) at = seen.insert(seen.end(), node);
    out += char('a' + (at - seen.begin()));
  };
  for (auto& it : doc.items)
    if (it->kind == kItemPart)
      for (int node : it->nodes) letter(node);
  for (auto& t : doc.gridTexts) letter(t->node);
  return out;
}

// The junction dots: the points where more than two wire ends and pins meet.
std::vector<std::pair<int, int>> Junctions(const CircuitDocument& doc) {
  std::vector<std::pair<int, int>> out;
  for (const ConnectionPoint& p : doc.connectionPoints)
    if (p.kind == 1) out.emplace_back(p.x, p.y);
  std::sort(out.begin(), out.end());
  return out;
}

// A file written by hand or by another tool may hold its wires in any
// form: opened, they join wherever a wire end, a pin or a node name lies
// on another wire, as the same drawing made in the window does, and the
// window is not modified by it. Two wires that only cross (neither ends
// where they cross) stay apart, as they are while drawn. R1 lies from
// (10,10) to (16,10), R2 from (30,30) to (36,30), R3 from (24,2) to (30,2);
// the nodes are lettered R1's pins, R2's, R3's, then the node name's.
TEST_F(SchematicWindow, WiresReadFromAFileJoinWhereTheyMeet) {
  const std::string kCross = "[Wire]\r\nGrids=16,10,40,10\r\n\r\n[Wire]\r\nGrids=30,2,30,30\r\n\r\n";
  const std::string kFourWires =
      "[Wire]\r\nGrids=16,10,30,10\r\n\r\n[Wire]\r\nGrids=30,10,40,10\r\n\r\n"
      "[Wire]\r\nGrids=30,2,30,10\r\n\r\n[Wire]\r\nGrids=30,10,30,30\r\n\r\n";
  using Points = std::vector<std::pair<int, int>>;
  const struct {
    const char* what;
    const char* version;
    std::string sections;
    const char* nodes;
    Points junctions;
  } kCases[] = {
      {"a wire ending inside another", "7.00",
       "[Wire]\r\nGrids=16,10,40,10\r\n\r\n[Wire]\r\nGrids=30,10,30,30\r\n\r\n", "abbcde", {{30, 10}}},
      {"wires written end to start", "7.00",
       "[Wire]\r\nGrids=40,10,16,10\r\n\r\n[Wire]\r\nGrids=30,30,30,10\r\n\r\n", "abbcde", {{30, 10}}},
      {"a wire across both pins", "7.00", "[Wire]\r\nGrids=4,10,20,10\r\n\r\n", "aabcde", {{10, 10}, {16, 10}}},
      {"a node name inside a wire", "7.00",
       "[Wire]\r\nGrids=16,10,24,10\r\n\r\n[Grid Text]\r\nText=out\r\nGrid=20,10\r\n\r\n", "abcdefb", {}},
      {"a wire round a corner ending at a pin", "7.00",
       "[Wire]\r\nGrids=16,10,30,10\r\n\r\n[Wire]\r\nGrids=30,10,30,30\r\n\r\n", "abbcde", {}},
      {"two wires that cross", "7.00", kCross, "abcdec", {}},
      {"two wires that cross, of version 6.00", "6.00", kCross, "abcdec", {}},
      {"a crossing written as four wires", "7.00", kFourWires, "abbcdb", {{30, 10}}},
      {"a node name on a crossing", "7.00", kCross + "[Grid Text]\r\nText=out\r\nGrid=30,10\r\n\r\n", "abbcdbb",
       {{30, 10}}},
  };
  for (const auto& c : kCases) {
    std::ofstream(Path("joins.cir"), std::ios::binary)
        << "[Main]\r\nFileType=CIR\r\nVersion=" << c.version << "\r\n\r\n"
        << "[Comp]\r\nName=Resistor\r\nGrid=10,10\r\nRot=0\r\n\r\n"
           "[Comp]\r\nName=Resistor\r\nGrid=30,30\r\nRot=0\r\n\r\n"
           "[Comp]\r\nName=Resistor\r\nGrid=24,2\r\nRot=0\r\n\r\n"
        << c.sections;
    CCirDraw* v = Open(Path("joins.cir"));
    ASSERT_NE(v, nullptr) << c.what;
    EXPECT_FALSE(v->IsModified()) << c.what;
    for (auto& it : v->doc.items)
      if (it->kind == kItemWire) { EXPECT_TRUE(it->x1 <= it->x2 && it->y1 <= it->y2) << c.what; }
    EXPECT_EQ(NodeLetters(v->doc), c.nodes) << c.what;
    EXPECT_EQ(Junctions(v->doc), c.junctions) << c.what;
    frame_->DestroyWindow();
    frame_ = nullptr;
  }
}

// A version-4 circuit has no wires of its own: its shorts become wires.
// Opened, they join wherever they share a grid point, as such circuits were
// always read: the short from (16,10) to (22,10) between R1 and R2 and the
// one from (19,7) to (19,13) that ends on R3 (13,13)-(19,13) cross at
// (19,10) and make one node.
TEST_F(SchematicWindow, AVersion4CircuitJoinsWhereItsShortsCross) {
  // The short the program's library does not ship.
  std::ofstream(Path("short.txt"), std::ios::binary)
      << "[compdef]\r\nName=Short\r\nDefinition=Short\r\nShape=Resistor\r\nMask=0\r\n"
         "Label Offset=0,0,0,0\r\nPinCnt=2\r\nPin=\"PinA\",0,0\r\nPin=\"PinB\",6,0\r\n";
  const int shapes = int(Libraries().shapeLibraries.size()) - 1, components = int(Libraries().componentLibraries.size()) - 1;
  ASSERT_EQ(ReadDefinitionText(Path("short.txt"), shapes, components), 0);
  Libraries().componentLibraries[size_t(components)]->BuildIndex();
  ASSERT_NE(FindComponentDef("Short"), nullptr);
  // The analysis blocks of a version-4 file, after its free texts.
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/tests/circuit/data/version4.cir", std::ios::binary);
  std::string line, tail;
  for (int n = 1; std::getline(in, line); ++n)
    if (n >= 26) tail += line + "\n";
  std::ofstream(Path("v4.cir"), std::ios::binary)
      << "4.00\r\nKirvane IV\r\nTarnwell Software\r\n\r\n5\r\n"
         "Resistor\r\n10,10,0,0,0\r\nR1 1k\r\nResistor\r\n22,10,0,0,0\r\nR2 1k\r\n"
         "Resistor\r\n13,13,0,0,0\r\nR3 1k\r\nShort\r\n16,10,0,0,0\r\n\r\nShort\r\n19,7,1,0,0\r\n\r\n"
         "0\r\n0\r\n"
      << tail;
  CCirDraw* v = Open(Path("v4.cir"));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(NodeLetters(v->doc), "abbcdb");
  EXPECT_EQ(Junctions(v->doc), (std::vector<std::pair<int, int>>{{19, 10}}));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST_F(SchematicWindow, GoToFlagShowsItsPageCentred) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  v->InsertPage(1, "Far", false, false);
  auto flag = [&](const char* text, int x, int y, int page) {
    GridText* t = v->doc.NewGridText();
    t->text = text;
    t->x = x;
    t->y = y;
    t->page = int16_t(page);
    t->textBits = kTextIsFlag;
  };
  flag("IN", 5, 5, 0);
  flag("OUT", 300, 200, 1);
  SetModalRunner([](CDialog& d) {
    CControl* list = d.GetDlgItem(17319);
    if (list) list->SetCurSel(list->FindStringExact("OUT"));
    d.ClickButton(IDOK);
    return d.Result();
  });
  frame_->ExecuteCommand(kCmdGoToFlag);
  EXPECT_EQ(v->PaneOfPage(3), 1);
  const CRect pane = v->PaneRect(3);
  const CPoint at = v->DocToPane({300, 200}, 3);
  EXPECT_NEAR(at.x, pane.Width() / 2, 1);
  EXPECT_NEAR(at.y, pane.Height() / 2, 1);
  // The flag menu's commands show the flags in list order.
  frame_->ExecuteCommand(kCmdFlagFirst);
  EXPECT_EQ(v->PaneOfPage(3), 0);
  EXPECT_EQ(v->PageRecord(3).panes[3].scrollX, 0);  // near the corner: clamped at 0
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// A coupling copied with its inductors couples the copies; copied alone it
// keeps naming the inductors it had. So it is for Copy and Paste and for a
// box stepped once to the right.
TEST_F(SchematicWindow, ACopiedCouplingNamesTheCopiedInductors) {
  // L1 and L2 coupled by K1, the names counted as opening the circuit does.
  auto open = [&]() -> CCirDraw* {
    CCirDraw* v = Open();
    if (!v) return nullptr;
    Part(v, "Inductor", 10, 10).SetAttr(kAttrPart, "L1");
    Part(v, "Inductor", 10, 20).SetAttr(kAttrPart, "L2");
    SchematicItem& k = Part(v, "K", 20, 14);
    k.SetAttr(kAttrPart, "K1");
    k.SetAttr(kAttrInductors, "L1 L2");
    v->partNames.Recount(v->doc);
    v->OnDocumentChanged();
    return v;
  };
  auto couplings = [](CCirDraw* v) {
    std::vector<std::string> out;
    for (auto& item : v->doc.items)
      if (item->kind == kItemPart && item->def && item->def->Kind == kKindK) out.push_back(item->AttrText(kAttrInductors));
    return out;
  };
  auto close = [&] {
    frame_->CirView()->SetModified(false);
    frame_->DestroyWindow();
    frame_ = nullptr;
  };
  const struct {
    bool withInductors;
    const char* pasted;  // the INDUCTORS text of the pasted K part
  } kCases[] = {{true, "L3 L4"}, {false, "L1 L2"}};
  for (const auto& c : kCases) {
    CCirDraw* v = open();
    ASSERT_NE(v, nullptr);
    for (auto& item : v->doc.items)
      if (c.withInductors || item->def->Kind == kKindK) item->marks |= 1;
    frame_->ExecuteCommand(kCmdEditCopy);
    frame_->ExecuteCommand(kCmdEditPaste);
    EXPECT_EQ(couplings(v), (std::vector<std::string>{"L1 L2", c.pasted})) << c.withInductors;
    close();
  }
  // A box dragged round the three parts, then Step Box (OK: once, to the right).
  CCirDraw* v = open();
  ASSERT_NE(v, nullptr);
  v->UpdateWindow();
  for (const auto& [action, grid] : {std::pair{MouseAction::Press, CPoint{4, 4}}, std::pair{MouseAction::Move, CPoint{20, 20}},
                                     std::pair{MouseAction::Move, CPoint{30, 30}}, std::pair{MouseAction::Release, CPoint{30, 30}}}) {
    GetBackend()->InjectMouse(*v, action, MouseButton::Left, v->GridToClient(grid, 3), 0, 0);
    PumpPendingMessages();
  }
  ASSERT_NE(v->selectBox.left, -1);
  Answer(IDOK);
  frame_->ExecuteCommand(kCmdStepBox);
  EXPECT_EQ(couplings(v), (std::vector<std::string>{"L1 L2", "L3 L4"}));
  close();
}

}  // namespace
}  // namespace kv
