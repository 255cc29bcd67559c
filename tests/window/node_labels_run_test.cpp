// Node labels after a run: the voltages the run leaves show in the labels
// (the number in its colour, ":" and the value in the voltage colour), and
// no label can be taken while a run goes on.
#include <gtest/gtest.h>

#include "app/main_frame.h"
#include "core/run_state.h"
#include "schematic/extents.h"
#include "schematic_plot_fixture.h"
#include "ui/draw_context.h"
#include "ui/ui_state.h"

namespace kv::test {
namespace {

using platform::CPoint;
using platform::CRect;
using platform::PixelImage;

// 10 V over two equal resistors: node 1 at 10 V, node 2 (at 16,20) at 5 V,
// named "MID" by a text at the end of a wire from it. Node voltages are
// drawn in red (colour 9).
std::string Divider(const char* limits) {
  return std::string(
             "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
             "[Circuit]\r\nNode Voltage Color=9\r\n\r\n"
             "[Comp]\r\nName=V\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,DC 10\r\n\r\n"
             "[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n"
             "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,1k\r\n\r\n"
             "[Comp]\r\nName=Resistor\r\nGrid=16,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R2\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,1k\r\n\r\n"
             "[Comp]\r\nName=Ground\r\nGrid=22,20\r\n\r\n"
             "[Wire]\r\nGrids=10,10,10,20\r\n\r\n[Grid Text]\r\nText=MID\r\nGrid=16,24\r\n\r\n"
             "[Wire]\r\nGrids=16,20,16,24\r\n\r\n[Limits]\r\nAnalysis=TRANSIENT\r\n") +
         limits +
         "\r\n\r\n[WaveForm]\r\nAnalysis=TRANSIENT\r\nPlt=1\r\nXExp=T\r\nYExp=T\r\nOptions=LINEARX,LINEARY\r\n"
         "XRng=10m,0\r\nYRng=10m,0\r\n\r\n";
}

class NodeLabelsRun : public SchematicPlot {
 protected:
  // The schematic of the analysis, beside its plot (Window > Tile), with
  // the node displays asked for switched on.
  CCirDraw* Schematic(std::initializer_list<unsigned> displays) {
    auto* view = dynamic_cast<CCirDraw*>(GetUiState().analysis.docView);
    if (!view) return nullptr;
    GetMainFrame()->ExecuteCommand(57651);
    for (unsigned id : displays) view->frame->ExecuteCommand(id);
    PumpPendingMessages();
    view->UpdateWindow();
    return view;
  }
  static const NodeEntry* At(CCirDraw* v, int x, int y) {
    for (const NodeEntry& e : v->doc.nodeTable)
      if (e.index >= 0 && e.x == x && e.y == y) return &e;
    return nullptr;
  }
  // The label box of a text at a node point (drawing units = pixels from
  // the pane's corner at scale 1), by the label rule: text width + 5,
  // centred; half a line above the point.
  static CRect Box(CCirDraw* v, const std::string& text, CPoint point) {
    MeasureContext measure;
    DrawContext& c = measure.With(v->doc.settings.nodeNumber);
    const int w = c.TextWidth(text) + 5, h = c.LineHeight();
    const int left = point.x - w / 2, top = point.y - h / 2;
    return {left, top, left + w + (w % 2 == 0 ? 1 : 0), top + h + 1};
  }
  // Red and dark text pixels (the glyphs are smoothed) in columns x0 to
  // x1 (not included) of a box's rows inside its rounded corners; the text
  // begins two units in from the box's left side.
  struct Ink {
    int red = 0, dark = 0;
  };
  static Ink InkIn(CCirDraw* v, const CRect& b, int x0, int x1) {
    Ink ink;
    for (int y = b.top + 2; y < b.bottom - 2; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t p = v->BackingImage().Pixel(x, y);
        const int r = (p >> 16) & 255, g = (p >> 8) & 255, bl = p & 255;
        if (r - g > 80 && r - bl > 80) ++ink.red;
        else if (r < 140 && g < 140 && bl < 140) ++ink.dark;
      }
    return ink;
  }
};

TEST_F(NodeLabelsRun, LabelsShowTheVoltagesTheRunLeft) {
  ASSERT_NE(OpenAndRun("divider.cir", Divider("TRange=1m\r\nNPts=51")), nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  CCirDraw* v = Schematic({17404});  // Node Voltages / States alone
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->PaneRect(3).TopLeft(), (CPoint{0, 0}));
  ASSERT_EQ(v->GetPaneScale(3), 1.0);
  ASSERT_NE(At(v, 16, 20), nullptr);
  const int middle = At(v, 16, 20)->node;
  auto edgesOf = [&](const CRect& b) {
    // The box's left and right edges on the row above the wire through it.
    const uint32_t pen = PixelImage::FromColor(GetColorState().rows[v->doc.settings.nodeNumber.colour].rgb);
    const int row = (b.top + b.bottom) / 2 - 2;
    int left = -1, right = -1;
    for (int x = b.left - 6; x <= b.right + 6; ++x)
      if (v->BackingImage().Pixel(x, row) == pen) {
        if (left < 0) left = x;
        right = x;
      }
    return std::pair{left, right + 1};
  };
  // The value alone: ":5", all of it red.
  CRect b = Box(v, ":5", {128, 160});
  EXPECT_EQ(edgesOf(b), std::pair(b.left, b.right));
  Ink ink = InkIn(v, b, b.left + 2, b.right - 2);
  EXPECT_GT(ink.red, 0);
  EXPECT_EQ(ink.dark, 0);

  // With the numbers: "2:5", the number dark, ":5" red.
  v->frame->ExecuteCommand(17403);
  PumpPendingMessages();
  v->UpdateWindow();
  const std::string number = std::to_string(middle);
  b = Box(v, number + ":5", {128, 160});
  EXPECT_EQ(edgesOf(b), std::pair(b.left, b.right));
  MeasureContext measure;
  const int split = b.left + 2 + measure.With(v->doc.settings.nodeNumber).TextWidth(number);
  ink = InkIn(v, b, b.left + 2, split);
  EXPECT_GT(ink.dark, 0);
  EXPECT_EQ(ink.red, 0);
  ink = InkIn(v, b, split + 1, b.right - 2);
  EXPECT_GT(ink.red, 0);
  EXPECT_EQ(ink.dark, 0);
  // The source's node: "1:10".
  const CRect top = Box(v, std::to_string(At(v, 10, 10)->node) + ":10", {80, 80});
  EXPECT_EQ(edgesOf(top), std::pair(top.left, top.right));

  // The node name shows the value under it, in a box from 2 left of the
  // text to 2 right of it, from the name's bottom to a unit below the text.
  const GridText& name = *v->doc.gridTexts[0];
  ASSERT_EQ(name.node, middle);
  const CRect under = name.drawnRect;
  const int w = measure.With(v->doc.settings.nodeNumber).TextWidth(":5") + 4;
  const int h = measure.With(v->doc.settings.nodeNumber).LineHeight();
  const CRect value{under.left - 2, under.bottom, under.left - 2 + w + (w % 2 == 0 ? 1 : 0), under.bottom + h + 1};
  EXPECT_EQ(edgesOf(value), std::pair(value.left, value.right));
  ink = InkIn(v, value, value.left + 2, value.right - 2);
  EXPECT_GT(ink.red, 0);
  EXPECT_EQ(ink.dark, 0);
  // Without node values it goes.
  v->frame->ExecuteCommand(17404);
  PumpPendingMessages();
  v->UpdateWindow();
  EXPECT_NE(edgesOf(value), std::pair(value.left, value.right));

  // Once the analysis is closed the labels keep the values the run left.
  v->frame->ExecuteCommand(17404);
  AnalysisPlotView()->frame->PostMessage(platform::WM_CLOSE);
  PumpPendingMessages();
  ASSERT_EQ(AnalysisPlotView(), nullptr);
  v->Invalidate();
  v->UpdateWindow();
  EXPECT_EQ(edgesOf(top), std::pair(top.left, top.right));  // "1:10", not "1:0"
  EXPECT_EQ(edgesOf(value), std::pair(value.left, value.right));

  // An edit (R2 clicked and deleted) leaves a circuit the run did not
  // solve: the values go, the numbers stay.
  using platform::MouseAction, platform::MouseButton;
  GetBackend()->InjectMouse(*v, MouseAction::Click, MouseButton::Left, {152, 160}, 0, 0);
  PumpPendingMessages();
  ASSERT_EQ(v->doc.items[3]->marks & 1, 1);
  const size_t parts = v->doc.items.size();
  Press(platform::VK_DELETE);
  ASSERT_EQ(v->doc.items.size(), parts - 1);
  EXPECT_EQ(v->drawState.displayOptions & 0x02u, 0u);
  v->UpdateWindow();
  const CRect numberOnly = Box(v, std::to_string(At(v, 10, 10)->node), {80, 80});
  EXPECT_EQ(edgesOf(numberOnly), std::pair(numberOnly.left, numberOnly.right));
}

// Presses the label of node 2 and drags it while the run goes on: the
// message comes back through the run's key poll until the run is well on
// its way (the run is long enough for the poll, which serves the queue at a
// bounded rate, to come back many times).
class LabelPress : public platform::CWnd {
 public:
  platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override {
    if (message != platform::WM_USER) return CWnd::WindowProc(message, wParam, lParam);
    const PlotCurve* c = plot && !plot->curves.empty() ? plot->curves[0].get() : nullptr;
    if (!c || c->currentSample < 0 || plot->GetSample(c->column[0], c->currentSample) < 2e-3) {
      PostMessage(platform::WM_USER);
      return 0;
    }
    running = GetRunControl().runActive;
    platform::WindowBackend* b = platform::GetBackend();
    using platform::MouseAction, platform::MouseButton;
    b->InjectMouse(*view, MouseAction::Move, MouseButton::None, {128, 160}, 0, 0);
    b->InjectMouse(*view, MouseAction::Press, MouseButton::Left, {128, 160}, 0, 0);
    b->InjectMouse(*view, MouseAction::Move, MouseButton::Left, {300, 250}, 0, 0);
    b->InjectMouse(*view, MouseAction::Release, MouseButton::Left, {300, 250}, 0, 0);
    done = GetRunControl().runActive;
    return 0;
  }
  CG2DDraw* plot = nullptr;
  CCirDraw* view = nullptr;
  bool running = false, done = false;
};

TEST_F(NodeLabelsRun, NoLabelIsTakenWhileARunGoesOn) {
  CG2DDraw* plot = OpenAndRun("divider.cir", Divider("TRange=100m\r\nTStep=1u\r\nNPts=51"));
  ASSERT_NE(plot, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  CCirDraw* v = Schematic({17403});
  ASSERT_NE(v, nullptr);
  ASSERT_NE(At(v, 16, 20), nullptr);
  LabelPress press;
  ASSERT_TRUE(press.CreateWindowObj("KvLabelPress", "", 0, CRect{0, 0, 1, 1}, GetMainFrame(), 4243));
  press.plot = plot;
  press.view = v;
  GetMainFrame()->PostMessage(platform::WM_COMMAND, platform::MAKEWPARAM(kCmdRun, 0));
  press.PostMessage(platform::WM_USER);
  PumpPendingMessages();
  ASSERT_TRUE(press.running && press.done);
  // (Paints during the run may number the nodes afresh: the entry is found again.)
  const NodeEntry* middle = At(v, 16, 20);
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ((CPoint{middle->dx, middle->dy}), (CPoint{0, 0}));
  // Once the run is over the same drag moves the label.
  ASSERT_FALSE(GetRunControl().runActive);
  press.SendMessage(platform::WM_USER);
  EXPECT_FALSE(press.done);
  middle = At(v, 16, 20);
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ((CPoint{middle->dx, middle->dy}), (CPoint{300 - 128, 250 - 160}));
}

}  // namespace
}  // namespace kv::test
