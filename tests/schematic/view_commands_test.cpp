// The schematic view's commands that are not edits of single objects:
// wires cut at the select box (Clear Cut Wire) and Reset Node Positions,
// driven through the window's command routing.
#include <gtest/gtest.h>

#include <fstream>

#include "circuit/component_kind_table.h"
#include "schematic/box_commands.h"
#include "schematic/object_model.h"
#include "ui/printing.h"
#include "ui/file_dialogs.h"
#include "schematic_window_fixture.h"

namespace kv {
namespace {

using namespace kv::platform;

SchematicItem MakeWire(int x1, int y1, int x2, int y2) {
  SchematicItem w;
  w.kind = kItemWire;
  w.x1 = x1;
  w.y1 = y1;
  w.x2 = x2;
  w.y2 = y2;
  return w;
}

TEST(BoxWireCrossings, PiecesOutsideTheBoxComeFirst) {
  const CRect box{20, 10, 40, 30};
  const struct {
    int x1, y1, x2, y2;
    int result;
    std::vector<CRect> pieces;  // start x, start y, end x, end y
  } kCases[] = {
      {25, 15, 35, 25, 0, {}},                                           // wholly inside
      {0, 50, 60, 50, -1, {}},                                           // wholly outside
      {50, 20, 10, 20, 2, {{10, 20, 20, 20}, {20, 20, 40, 20}, {40, 20, 50, 20}}},  // through, ends ordered
      {30, 0, 30, 50, 2, {{30, 0, 30, 10}, {30, 10, 30, 30}, {30, 30, 30, 50}}},    // vertical, through
      {35, 15, 60, 15, 1, {{60, 15, 40, 15}, {40, 15, 35, 15}}},        // first end inside: swapped
      {10, 15, 30, 15, 1, {{10, 15, 20, 15}, {20, 15, 30, 15}}},        // second end inside
      {10, 0, 30, 20, 1, {{10, 0, 20, 10}, {20, 10, 30, 20}}},          // diagonal through the corner
      {20, 0, 20, 10, -1, {}},                                          // ends on the corner: no crossing
  };
  for (const auto& c : kCases) {
    CPoint starts[3], ends[3];
    const SchematicItem w = MakeWire(c.x1, c.y1, c.x2, c.y2);
    const int r = BoxWireCrossings(box, w, starts, ends);
    EXPECT_EQ(r, c.result) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    if (r != c.result) continue;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_EQ((CRect{starts[i].x, starts[i].y, ends[i].x, ends[i].y}), c.pieces[i])
          << c.x1 << "," << c.y1 << " piece " << i;
    }
  }
}

TEST_F(SchematicWindow, ClearCutWireCutsAtTheBoxAndDeletesTheSelection) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  SchematicItem* through = v->AddWire(10, 20, 50, 20);
  SchematicItem* half = v->AddWire(35, 26, 60, 26);
  SchematicItem* kept = v->AddWire(10, 40, 50, 40);  // not selected
  SchematicItem& part = Part(v, "Resistor", 24, 14);
  part.SetAttr(kAttrPart, "R1");
  kept->marks = 0;
  v->selectBox = {20, 10, 40, 30};
  SelectInRect(v->doc, 0, v->selectBox, kRectMarkMember | kRectSelect);
  ASSERT_TRUE(through->marks & 1);
  ASSERT_TRUE(half->marks & 1);
  ASSERT_TRUE(part.marks & 1);
  ASSERT_FALSE(kept->marks & 1);

  frame_->ExecuteCommand(kCmdClearCutWire);
  std::vector<CRect> wires;
  int parts = 0;
  for (auto& item : v->doc.items) {
    if (item->kind == kItemWire) wires.push_back({item->x1, item->y1, item->x2, item->y2});
    if (item->kind == kItemPart) ++parts;
    EXPECT_FALSE(item->marks & 1);
  }
  std::sort(wires.begin(), wires.end(),
            [](const CRect& a, const CRect& b) { return std::tie(a.top, a.left) < std::tie(b.top, b.left); });
  EXPECT_EQ(wires, (std::vector<CRect>{{10, 20, 20, 20}, {40, 20, 50, 20}, {40, 26, 60, 26}, {10, 40, 50, 40}}));
  EXPECT_EQ(parts, 0);
  ASSERT_NE(v->CurrentUndo(), nullptr);
  EXPECT_EQ(v->CurrentUndo()->name, "Clear");
  frame_->ExecuteCommand(kCmdEditUndo);
  EXPECT_EQ(v->doc.items.size(), 4u);
}

TEST_F(SchematicWindow, ResetNodePositionsBringsLabelsBackAndShowsValues) {
  CCirDraw* v = Open(WriteCircuit("offsets.cir", "[Comp]\r\nName=Resistor\r\nGrid=10,10\r\nRot=0\r\n"
                                                   "ShowPower=False\r\nShowCurrent=False\r\n\r\n"
                                                   "[Node Offsets]\r\nOffset=1,0,10,10,12,-7\r\n"));
  ASSERT_NE(v, nullptr);
  auto moved = [&] {
    int n = 0;
    for (const NodeEntry& e : v->doc.nodeTable) n += e.dx != 0 || e.dy != 0;
    return n;
  };
  ASSERT_EQ(moved(), 1);
  ASSERT_EQ(v->doc.items[0]->showPower, 0);
  frame_->ExecuteCommand(kCmdResetNodePositions);
  EXPECT_EQ(moved(), 0);
  EXPECT_EQ(v->doc.items[0]->showPower, 1);
  EXPECT_EQ(v->doc.items[0]->showCurrent, 1);
  EXPECT_TRUE(v->IsModified());
  // Once reset, the command changes nothing more.
  v->SetModified(false);
  frame_->ExecuteCommand(kCmdResetNodePositions);
  EXPECT_FALSE(v->IsModified());
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Whether any pixel of a small square around a point has a colour.
bool InkNear(const PixelImage& image, int x, int y, uint32_t colour) {
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      if (image.Pixel(x + dx, y + dy) == colour) return true;
  return false;
}

TEST_F(SchematicWindow, BorderAndTitleDrawTheSheetsOfThePage) {
  // The sheets are the printer's: letter paper upright with quarter-inch
  // margins, 8 x 10.5 inches at 300 dots per inch of which the page is 98 %.
  struct Restore {
    ~Restore() { GetPrinterSettings().Reset(); }
  } restore;
  PrinterSettings& printer = GetPrinterSettings();
  printer.setup.orientation = DMORIENT_PORTRAIT;
  printer.setup.margins = CRect{250, 250, 250, 250};
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  v->doc.settings.titleBlockOneTitle = 0;  // a title block on every sheet
  // A page 151 grid units wide: two sheets of 752 drawing units side by
  // side (2352 dots seen at 96 per inch).
  v->AddWire(2, 20, 150, 20);
  for (int i = 0; i < 3; ++i) frame_->ExecuteCommand(kCmdZoomOut);  // 4/3, 2, 8/3
  ASSERT_DOUBLE_EQ(v->GetPaneScale(3), 8.0 / 3);
  const CRect pane = v->PaneRect(3);
  // Sheet edges and title blocks are drawn in the select box colour.
  const uint32_t edge = PixelImage::FromColor(GetColorState().rows[v->doc.settings.selectBoxColour].rgb);
  const uint32_t white = PixelImage::FromColor(GetColorState().rows[15].rgb);
  auto paint = [&] {
    v->Invalidate();
    v->UpdateWindow();
    return v->BackingImage();
  };
  // Sheet edges at 752 and 1504 drawing units: pixels 282 and 564.
  PixelImage img = paint();
  EXPECT_FALSE(InkNear(img, pane.left + 282, pane.top + 200, edge));
  frame_->ExecuteCommand(kCmdViewBorder);
  img = paint();
  EXPECT_TRUE(InkNear(img, pane.left + 282, pane.top + 200, edge));
  EXPECT_TRUE(InkNear(img, pane.left + 564, pane.top + 200, edge));
  EXPECT_EQ(img.Pixel(pane.left + 430, pane.top + 200), white);
  // Title blocks a quarter sheet wide (188 units) at each sheet's corner:
  // their left edges at 564 and 1316 units, pixels 211.5 and 493.5, near
  // the sheets' bottom (987 units, pixel 370).
  frame_->ExecuteCommand(kCmdViewTitle);
  img = paint();
  EXPECT_TRUE(InkNear(img, pane.left + 212, pane.top + 366, edge));
  EXPECT_TRUE(InkNear(img, pane.left + 494, pane.top + 366, edge));
  // One title: only the last sheet of the page carries it.
  v->doc.settings.titleBlockOneTitle = 1;
  img = paint();
  EXPECT_FALSE(InkNear(img, pane.left + 212, pane.top + 366, edge));
  EXPECT_TRUE(InkNear(img, pane.left + 494, pane.top + 366, edge));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST_F(SchematicWindow, GridTextsAfterAnEqualsSignShowTheirValues) {
  const std::string area = ".DEFINE RL 2k\r\n.FUNC TWICE(X) 2*X\r\n";
  CCirDraw* v = Open(WriteCircuit("values.cir", "[Grid Text]\r\nText==RL*3\r\nGrid=10,10\r\n\r\n"
                                                  "[Grid Text]\r\nText==TWICE(RL)+1\r\nGrid=10,20\r\n\r\n"
                                                  "[Grid Text]\r\nText==1/\r\nGrid=10,30\r\n\r\n"
                                                  "[Grid Text]\r\nText=plain\r\nGrid=10,40\r\n\r\n"
                                                  "[Text Area]\r\nLen=" + std::to_string(area.size()) + "\r\n" +
                                                      area + "\r\n"));
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->doc.gridTexts.size(), 4u);
  auto& texts = v->doc.gridTexts;
  EXPECT_EQ(GridTextShown(*texts[0]), "RL*3=6K");
  EXPECT_EQ(GridTextShown(*texts[1]), "TWICE(RL)+1=4.001K");
  EXPECT_FALSE(texts[2]->evaluated.empty());  // the evaluator's error text
  EXPECT_EQ(GridTextShown(*texts[3]), "plain");
  // The text is drawn as it is shown: wider than the expression alone.
  v->Invalidate();
  v->UpdateWindow();
  const CRect drawn = texts[0]->drawnRect;
  EXPECT_GT(drawn.Width(), 40);
  // A text that no longer begins with "=" loses its value at the next edit.
  texts[0]->text = "RL*3";
  v->OnDocumentChanged();
  EXPECT_TRUE(texts[0]->evaluated.empty());
  EXPECT_EQ(GridTextShown(*texts[0]), "RL*3");
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST_F(SchematicWindow, HoverReadOutOfAGateAndANamedNode) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  // A drawn subcircuit whose shape names a NAND gate: its inputs are the
  // pins furthest left.
  ComponentDef nand;
  nand.Kind = kKindSubckt;
  nand.Name = "NAND2";
  nand.ShapeName = "2 Input NAND Gate";
  nand.SetPinCount(3);
  const struct {
    const char* name;
    int x, y;
  } kPins[] = {{"A", 0, 0}, {"B", 0, 2}, {"Y", 4, 1}};
  for (int i = 0; i < 3; ++i) {
    nand.SetPin(i, 'd', kPins[i].name);
    nand.Pins[size_t(i)].X = int16_t(kPins[i].x);
    nand.Pins[size_t(i)].Y = int16_t(kPins[i].y);
  }
  SchematicItem* gate = v->doc.NewItem(kItemPart);
  gate->def = &nand;
  gate->x1 = gate->x2 = 20;
  gate->y1 = gate->y2 = 20;
  gate->SetAttr(kAttrPart, "U1");
  v->AddWire(10, 20, 20, 20);
  v->AddWire(10, 22, 20, 22);
  GridText* name = v->doc.NewGridText();
  name->text = "EN";
  name->x = 10;
  name->y = 20;
  name->textBits = kTextIsFlag;
  v->OnDocumentChanged();
  v->Invalidate();
  v->UpdateWindow();  // the paint numbers the nodes
  ASSERT_EQ(gate->nodes.size(), 3u);
  const int other = gate->nodes[1];
  ASSERT_NE(name->node, -1);
  const CRect pane = v->PaneRect(3);
  auto hover = [&](int x, int y) {  // drawing units
    GetBackend()->InjectMouse(*v, MouseAction::Move, MouseButton::None, {pane.left + x, pane.top + y}, 0, 0);
    PumpPendingMessages();
    return v->hoverText;
  };
  // A part without a shape covers 100 x 20 units above and right of its origin.
  EXPECT_EQ(hover(8 * 20 + 16, 8 * 20 - 10),
            "2 Input NAND Gate:U1 NAND2  ~(EN & " + std::to_string(other) + ")");
  // Over the wire and over its name: the node and its names.
  const std::string node = " Node= " + std::to_string(name->node) + " EN ";
  EXPECT_EQ(hover(8 * 17, 8 * 20), node);
  const CRect r = name->drawnRect;
  EXPECT_EQ(hover((r.left + r.right) / 2, (r.top + r.bottom) / 2), node);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST_F(SchematicWindow, TranslationsWriteOlderFormatsAndKeepTheWindowsFile) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  Part(v, "Resistor", 10, 10).SetAttr(kAttrPart, "R1");
  v->SetModified(true);
  const std::string title = v->GetTitle();
  const struct {
    unsigned command;
    const char* file;
    const char* version;  // the header's version line
    const char* marker;   // a key only that version writes
  } kCases[] = {
      {kCmdSaveAsV6, "old6.cir", "Version=6.00", "KRVNVersion="},
      {kCmdSaveAsV52, "old52.cir", "Version=5.20", "KV5Version=2.0"},
      {kCmdSaveAsV51, "old51.cir", "5.03\r\nKirvane V\r\nTarnwell Software\r\n", ":**** components ****"},
  };
  for (const auto& c : kCases) {
    const std::string chosen = Path(c.file);
    FileDialogRunner old = SetFileDialogRunner([&](FileDialogSession& s) {
      s.name = chosen;
      if (s.fileNameOK && !s.fileNameOK(s)) return int(IDCANCEL);
      s.chosen = {s.name};
      return int(IDOK);
    });
    frame_->ExecuteCommand(c.command);
    SetFileDialogRunner(old);
    std::ifstream in(chosen, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(c.version), std::string::npos) << c.file;
    EXPECT_NE(text.find(c.marker), std::string::npos) << c.file;
    EXPECT_NE(text.find("R1"), std::string::npos) << c.file;
    EXPECT_EQ(v->GetTitle(), title) << c.file;
    EXPECT_TRUE(v->IsModified()) << c.file;
  }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(MoveTextLines, GridTextsAndTextAreaLines) {
  GridText one, two;
  one.text = "V1 1 0 5";
  two.text = ".MODEL D1 D(IS=1e-14\r\nN=1.8)";
  const std::string joined = GridTextsToText({&one, &two});
  EXPECT_EQ(joined, "\r\nV1 1 0 5\r\n.MODEL D1 D(IS=1e-14\r\n+N=1.8)");
  EXPECT_EQ(TextToGridTextLines(joined), (std::vector<std::string>{"V1 1 0 5", ".MODEL D1 D(IS=1e-14\r\nN=1.8)"}));
  EXPECT_EQ(TextToGridTextLines("A\nB\n\n+C"), (std::vector<std::string>{"A", "B\r\nC"}));
  EXPECT_TRUE(TextToGridTextLines("").empty());
}

TEST_F(SchematicWindow, MoveTextBetweenTheTextAreaAndThePage) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  frame_->ExecuteCommand(kCmdSplitVertical);  // drawing in pane 1, text in pane 0
  v->textEditor.SetText(".PARAM RV=1k\r\nR1 1 0 {RV}\r\n");
  v->doc.pages[0].gridX = 30;
  v->doc.pages[0].gridY = 40;
  // The second line, selected in the text area, becomes a grid text.
  v->textEditor.SetFocus();
  v->textEditor.SetSel(14, 25);
  ASSERT_EQ(v->textEditor.GetSelText(), "R1 1 0 {RV}");
  frame_->ExecuteCommand(kCmdMoveText);
  ASSERT_EQ(v->doc.gridTexts.size(), 1u);
  GridText& moved = *v->doc.gridTexts[0];
  EXPECT_EQ(moved.text, "R1 1 0 {RV}");
  EXPECT_EQ(moved.x, 30);
  EXPECT_EQ(moved.y, 40);
  EXPECT_TRUE(moved.marks & 1);
  EXPECT_EQ(v->textEditor.GetTextCopy(), ".PARAM RV=1k\r\n\r\n");
  EXPECT_EQ(v->CurrentUndo()->name, "Move Text");
  // Undo brings the text area's line back and takes the grid text away.
  frame_->ExecuteCommand(kCmdEditUndo);
  EXPECT_TRUE(v->doc.gridTexts.empty());
  EXPECT_EQ(v->textEditor.GetTextCopy(), ".PARAM RV=1k\r\nR1 1 0 {RV}\r\n");
  frame_->ExecuteCommand(kCmdEditRedo);
  ASSERT_EQ(v->doc.gridTexts.size(), 1u);
  // The grid text, still selected, moves back to the end of the text area,
  // selected there.
  v->SetFocus();
  frame_->ExecuteCommand(kCmdMoveText);
  EXPECT_TRUE(v->doc.gridTexts.empty());
  EXPECT_EQ(v->textEditor.GetTextCopy(), ".PARAM RV=1k\r\n\r\n\r\nR1 1 0 {RV}");
  EXPECT_EQ(v->textEditor.GetSelText(), "\r\nR1 1 0 {RV}");
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The status bar names the part of the window under the mouse: a drawing
// pane, the split bar, a scroll bar, the text area, the page-tab strip and
// each of its four navigation buttons.
TEST_F(SchematicWindow, TheAreaUnderTheMouseIsNamedInTheStatusBar) {
  static std::vector<int> prompts;
  prompts.clear();
  GetFrameViewHooks().setStatusMessageId = [](int id) { prompts.push_back(id); };
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  frame_->ExecuteCommand(kCmdSplitVertical);
  PumpPendingMessages();
  const int split = v->doc.layout.splitterX;
  ASSERT_GT(split, 100);
  if (!(v->TextPane() & kTextHidden)) frame_->ExecuteCommand(kCmdToggleText);
  ASSERT_TRUE(v->TextPane() & kTextHidden);
  auto promptOver = [&](CWnd& w, CPoint p) {
    prompts.clear();
    GetBackend()->InjectMouse(w, MouseAction::Move, MouseButton::None, p, 0, 0);
    PumpPendingMessages();
    return prompts.empty() ? -1 : prompts.back();
  };
  CPageTabs& strip = v->tabs[3];
  const int h = strip.Height();
  const CRect bar = v->vBar[3].GetClientRect();
  const struct {
    const char* where;
    CWnd* window;
    CPoint point;
    int prompt;
  } kCases[] = {
      {"pane", v, {split + 40, 40}, 17887},
      {"split bar", v, {split + 1, 100}, 17889},
      {"left pane", v, {20, 40}, 17887},
      {"scroll bar", &v->vBar[3], {bar.Width() / 2, bar.Height() / 2}, 17894},
      {"first-tab button", &strip, {h / 2, h / 2}, 19200},
      {"left button", &strip, {h + h / 2, h / 2}, 19201},
      {"right button", &strip, {2 * h + h / 2, h / 2}, 19202},
      {"last-tab button", &strip, {3 * h + h / 2, h / 2}, 19203},
      {"tabs", &strip, {5 * h, h / 2}, 12363},
  };
  for (const auto& c : kCases) EXPECT_EQ(promptOver(*c.window, c.point), c.prompt) << c.where;
  // The text area, once shown.
  frame_->ExecuteCommand(kCmdToggleText);
  PumpPendingMessages();
  ASSERT_TRUE(v->textEditor.IsWindowVisible());
  EXPECT_EQ(promptOver(v->textEditor, {10, 10}), 17886);
  GetFrameViewHooks().setStatusMessageId = nullptr;
}

}  // namespace
}  // namespace kv
