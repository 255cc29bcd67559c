// Dynamic DC from the keyboard: Alt+4 solves the open divider at once, its
// node voltage shows in the node label; Up and Down on the selected
// resistor step its value and the label follows with the divider's closed
// form, Ctrl+Z takes the step back; with the "Show Slider" preference a
// click on the slider's track sets the value; an analysis ends the mode.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/num_format.h"
#include "core/numbers.h"
#include "core/text_helpers.h"
#include "plot/dynamic_dc.h"
#include "run_results_fixture.h"
#include "schematic/sliders.h"
#include "ui/draw_context.h"
#include "ui/undo_record.h"

namespace kv::test {
namespace {

// 10 V over R1 = 1k and R2 (its slider from 0 to 1k, or with no bounds at
// all): the middle node at (16,20) is at 10 R2 / (R1 + R2).
std::string Divider(const char* r2, bool bounds = true) {
  return std::string(
             "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
             "[Comp]\r\nName=Battery\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n"
             "[Attr]\r\nONV=16,-3,VALUE,10\r\n\r\n"
             "[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n[Wire]\r\nGrids=10,10,10,20\r\n\r\n"
             "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R1\r\n\r\n"
             "[Attr]\r\nONV=16,-3,VALUE,1k\r\n\r\n"
             "[Comp]\r\nName=Resistor\r\nGrid=16,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R2\r\n\r\n"
             "[Attr]\r\nONV=16,-3,VALUE,") +
         r2 + "\r\n\r\n" +
         (bounds ? "[Attr]\r\nONV=0,0,SLIDER_MIN,0\r\n\r\n[Attr]\r\nONV=0,0,SLIDER_MAX,1k\r\n\r\n" : "") +
         "[Comp]\r\nName=Ground\r\nGrid=22,20\r\n\r\n"
         "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1u\r\nNPts=51\r\n\r\n"
         "[WaveForm]\r\nAnalysis=TRANSIENT\r\nPlt=1\r\nXExp=T\r\nYExp=T\r\nOptions=LINEARX,LINEARY\r\n\r\n";
}

class DynamicDc : public RunResults {
 protected:
  // The "Show Slider" preference of the user's settings file.
  void BeforeStart() override {
    if (!showSlider) return;
    std::ofstream(fs::path(folder_) / "krvn.dat", std::ios::binary)
        << "[Main]\r\nFileType=KRVN.DAT\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
           "[Preferences]\r\nShow Slider=Yes\r\n";
  }
  // The middle node's label box as the label text puts it (text width + 5
  // wide, centred on the node at (128, 160) at scale 1) and whether the
  // window shows that box: its two side edges in the node-number colour.
  static bool LabelShows(CCirDraw* v, const std::string& text) {
    MeasureContext measure;
    DrawContext& c = measure.With(v->doc.settings.nodeNumber);
    const int w = c.TextWidth(text) + 5, h = c.LineHeight();
    const CRect b{128 - w / 2, 160 - h / 2, 128 - w / 2 + w + (w % 2 == 0 ? 1 : 0), 160 - h / 2 + h + 1};
    const uint32_t pen = PixelImage::FromColor(GetColorState().rows[v->doc.settings.nodeNumber.colour].rgb);
    const int row = (b.top + b.bottom) / 2 - 2;
    int left = -1, right = -1;
    for (int x = b.left - 6; x <= b.right + 6; ++x)
      if (v->BackingImage().Pixel(x, row) == pen) {
        if (left < 0) left = x;
        right = x;
      }
    return left == b.left && right + 1 == b.right;
  }
  // ":" and the divider's voltage as the label writes it.
  static std::string Expected(double r2) {
    char text[kNumberTextSize];
    FormatNumber(text, 10.0 * r2 / (1000.0 + r2), NumFormat{}, 0);
    TrimWhiteSpace(text);
    return std::string(":") + text;
  }
  double R2(CCirDraw* v) { return ParseValue(Part(v, "R2")->AttrText(kAttrValue).c_str()); }
  bool showSlider = false;
};

TEST_F(DynamicDc, SliderStepsFollowTheClosedFormAndUndo) {
  CCirDraw* v = Open("divider.cir", Divider("500"));
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->GetPaneScale(3), 1.0);
  Key('4', MOD_ALT);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_TRUE(GetUiState().dynamicDC);
  EXPECT_EQ(GetMainFrame()->statusBar.GetPaneText(GetMainFrame()->statusBar.CommandToIndex(kPaneMode)),
            "DC Operating point");
  // The values are there: Node Voltages / States is offered and shows them.
  Choose("&Options", "Node Voltages / States");
  v->UpdateWindow();
  EXPECT_TRUE(LabelShows(v, Expected(500))) << Expected(500);

  // R2 selected with a click on its body; Up, Up, Down: 510, 520, 510.
  ClickAt(v, {19, 20});
  ASSERT_EQ(Part(v, "R2")->marks & 1, 1);
  EXPECT_EQ(SliderStep(1000), 10);
  const double steps[][2] = {{VK_UP, 510}, {VK_UP, 520}, {VK_DOWN, 510}};
  for (const auto& step : steps) {
    Key(int(step[0]));
    v->UpdateWindow();
    EXPECT_EQ(R2(v), step[1]);
    EXPECT_TRUE(LabelShows(v, Expected(step[1]))) << Expected(step[1]);
  }
  // Undo takes the last step back, and the label with it.
  ASSERT_NE(v->CurrentUndo(), nullptr);
  EXPECT_EQ(v->CurrentUndo()->name, "Slider change");
  Key('Z', MOD_CONTROL);
  v->UpdateWindow();
  EXPECT_EQ(R2(v), 520);
  EXPECT_TRUE(LabelShows(v, Expected(520))) << Expected(520);

  // An analysis ends the mode first.
  Key('A', MOD_ALT);
  Key('T');
  EXPECT_FALSE(GetUiState().dynamicDC);
  EXPECT_NE(AnalysisLimitsDialog(), nullptr);
}

class DynamicDcSliders : public DynamicDc {
 protected:
  DynamicDcSliders() { showSlider = true; }
};

TEST_F(DynamicDcSliders, TheSliderFollowsTheMouse) {
  CCirDraw* v = Open("divider.cir", Divider("995"));
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(GetPreferences().showSlider);
  Key('4', MOD_ALT);
  Choose("&Options", "Node Voltages / States");
  v->UpdateWindow();
  SchematicItem* r2 = Part(v, "R2");
  const SliderShape shape = SliderGeometry(*r2);
  // Drawn under the resistor: the track 16 units below its pins, 48 long,
  // the knob at 48 x 995 / 1000 = 47.
  EXPECT_EQ(shape.trackFrom, (CPoint{128, 176}));
  EXPECT_EQ(shape.trackTo, (CPoint{176, 176}));
  EXPECT_EQ(shape.knob, (CRect{171, 168, 179, 184}));
  const uint32_t background = PixelImage::FromColor(GetColorState().rows[v->doc.settings.background].rgb);
  EXPECT_NE(v->BackingImage().Pixel(140, 176), background);
  // Up stops at the end of the range.
  ClickAt(v, {19, 20});
  Key(VK_UP);
  EXPECT_EQ(R2(v), 1000);
  Key(VK_UP);
  EXPECT_EQ(R2(v), 1000);
  // A press on the track's middle and a drag towards its left end: half
  // the range, then a tenth of it (down to the step), the label following.
  Backend().InjectMouse(*v, MouseAction::Press, MouseButton::Left, {152, 176}, 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(R2(v), 500);
  Backend().InjectMouse(*v, MouseAction::Move, MouseButton::Left, {133, 176}, 0, 0);
  Backend().InjectMouse(*v, MouseAction::Release, MouseButton::Left, {133, 176}, 0, 0);
  PumpPendingMessages();
  v->UpdateWindow();
  EXPECT_EQ(R2(v), 100);
  EXPECT_TRUE(LabelShows(v, Expected(100))) << Expected(100);
  // Alt+4 again ends the mode; the sliders go.
  Key('4', MOD_ALT);
  EXPECT_FALSE(GetUiState().dynamicDC);
  v->Invalidate();
  v->UpdateWindow();
  EXPECT_EQ(v->BackingImage().Pixel(140, 176), background);
}

// R2 without SLIDER_MIN or SLIDER_MAX (as in a circuit drawn before it had
// a slider): the range its value gives, 0 to 500, stays the slider's range
// after a change, so the value goes back up as far as it went down, by the
// keys and by the mouse; the bounds are kept with the part, not shown.
TEST_F(DynamicDcSliders, APartWithoutBoundsKeepsTheRangeItsValueGave) {
  CCirDraw* v = Open("divider.cir", Divider("500", false));
  ASSERT_NE(v, nullptr);
  Key('4', MOD_ALT);
  Choose("&Options", "Node Voltages / States");
  SchematicItem* r2 = Part(v, "R2");
  ClickAt(v, {19, 20});
  Key(VK_DOWN);
  EXPECT_EQ(R2(v), 490);
  Key(VK_UP);
  EXPECT_EQ(R2(v), 500);
  // The track's middle, then five sixths along it: 250, then 416.7 taken
  // down to the step of 10.
  const SliderShape shape = SliderGeometry(*r2);
  const int y = (shape.hit.top + shape.hit.bottom) / 2;
  for (const auto& [x, value] : {std::pair{(shape.hit.left + shape.hit.right) / 2, 250}, std::pair{shape.hit.left + 40, 410}}) {
    Backend().InjectMouse(*v, MouseAction::Click, MouseButton::Left, {x, y}, 0, 0);
    PumpPendingMessages();
    EXPECT_EQ(R2(v), value) << x;
  }
  v->UpdateWindow();
  EXPECT_TRUE(LabelShows(v, Expected(410))) << Expected(410);
  for (int id : {45, 46}) {
    const Attribute* bound = r2->FindAttr(id);
    ASSERT_NE(bound, nullptr) << id;
    EXPECT_EQ(bound->text, id == 45 ? "0" : "500");
    EXPECT_EQ(bound->flags & (kAttrShowName | kAttrShowValue), 0);
  }
}

}  // namespace
}  // namespace kv::test
