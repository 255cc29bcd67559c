// The values a run leaves on the schematic: each part's current, power and
// condition in a label beside it, switched on from Options > View after an
// operating point run from the Analysis menu; the read-out under the mouse
// with a transistor's pin currents; labels dragged away and kept in the
// circuit file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../common/ngspice_runner.h"
#include "core/numbers.h"
#include "run_results_fixture.h"
#include "schematic/run_labels.h"
#include "ui/draw_context.h"

namespace kv::test {
namespace {

std::string Comp(const char* name, int x, int y, const char* part, const char* valueKey = nullptr,
                 const char* value = nullptr) {
  std::string s = std::string("[Comp]\r\nName=") + name + "\r\nGrid=" + std::to_string(x) + "," + std::to_string(y) +
                  "\r\n\r\n";
  if (part) s += std::string("[Attr]\r\nONV=16,-16,PART,") + part + "\r\n\r\n";
  if (valueKey) s += std::string("[Attr]\r\nONV=16,-3,") + valueKey + "," + value + "\r\n\r\n";
  return s;
}
std::string Wire(int x1, int y1, int x2, int y2) {
  return "[Wire]\r\nGrids=" + std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) + "," +
         std::to_string(y2) + "\r\n\r\n";
}

// 12 V through R1 = 2k into R2 = 3k and R3 = 6k in parallel: 3 mA from the
// battery, 2 mA in R2, 1 mA in R3, 6 V in the middle. Beside it a BJT
// stage: VCC 12 V, RB1 47k and RB2 10k at the base, RC 4.7k, RE 1k.
const char* const kModel = ".MODEL QN NPN (IS=1e-14 BF=100)";
std::string Circuit() {
  std::string s = "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n";
  s += Comp("Battery", 10, 10, "V1", "VALUE", "12") + Comp("Ground", 16, 10, nullptr) + Wire(10, 10, 10, 20);
  s += Comp("Resistor", 10, 20, "R1", "VALUE", "2k") + Comp("Resistor", 16, 20, "R2", "VALUE", "3k") +
       Comp("Ground", 22, 20, nullptr) + Wire(16, 20, 16, 30) + Comp("Resistor", 16, 30, "R3", "VALUE", "6k") +
       Comp("Ground", 22, 30, nullptr);
  s += Comp("Battery", 70, 5, "VCC", "VALUE", "12") + Comp("Ground", 76, 5, nullptr) +
       Comp("Resistor", 54, 5, "RB1", "VALUE", "47k") + Wire(60, 5, 70, 5) + Wire(54, 5, 54, 20) +
       Comp("Resistor", 48, 20, "RB2", "VALUE", "10k") + Comp("Ground", 48, 20, nullptr) +
       Comp("NPN", 60, 20, "Q1", "MODEL", "QN") + Wire(54, 20, 60, 20) +
       Comp("Resistor", 63, 11, "RC", "VALUE", "4.7k") + Wire(63, 11, 63, 17) + Wire(69, 11, 70, 11) +
       Wire(70, 11, 70, 5) + Comp("Resistor", 63, 23, "RE", "VALUE", "1k") + Comp("Ground", 69, 23, nullptr);
  s += "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1u\r\nNPts=51\r\n\r\n"
       "[WaveForm]\r\nAnalysis=TRANSIENT\r\nPlt=1\r\nXExp=T\r\nYExp=T\r\nOptions=LINEARX,LINEARY\r\n\r\n";
  const std::string text = std::string(kModel) + "\r\n";
  s += "[Text Area]\r\nLen=" + std::to_string(text.size()) + "\r\n" + text + "\r\n";
  return s;
}

const char* const kNgspiceDeck =
    "bjt stage\nVCC vcc 0 12\nRC vcc c 4.7k\nRB1 vcc b 47k\nRB2 b 0 10k\nRE e 0 1k\nQ1 c b e QN\n"
    ".model QN NPN(IS=1e-14 BF=100)\n.op\n.end\n";

class RunLabels : public RunResults {
 protected:
  // The labels of a part: its one current (or the pin current of `pin`),
  // or its power label.
  static const RunLabel* Current(CCirDraw* v, const SchematicItem* part, int pin = -1) {
    for (const RunLabel& l : v->runLabels)
      if (l.item == part && (l.flags & kLabelCurrent) && l.pin == pin) return &l;
    return nullptr;
  }
  static const RunLabel* Power(CCirDraw* v, const SchematicItem* part) {
    for (const RunLabel& l : v->runLabels)
      if (l.item == part && !(l.flags & kLabelCurrent)) return &l;
    return nullptr;
  }
  // A label's frame drawn in its font's colour: pen pixels along the
  // bottom edge of the box where the label's text puts it.
  static int FramePixels(CCirDraw* v, const RunLabel& l, const FontSpec& font) {
    MeasureContext measure;
    const CRect box = RunLabelBox(measure.With(font), l, RunLabelText(l, v->RunDisplay()));
    const uint32_t pen = PixelImage::FromColor(GetColorState().rows[font.colour].rgb);
    int count = 0;
    for (int x = box.left; x < box.right; ++x) count += v->BackingImage().Pixel(x, box.bottom - 1) == pen;
    return count;
  }
  // The number after `key` in a read-out.
  static double ReadOut(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return NAN;
    std::string number = text.substr(at + key.size());
    number = number.substr(0, number.find(' '));
    int error = 0;
    const double v = EvaluateValue(number.c_str(), &error);
    return error ? NAN : v;
  }
};

TEST_F(RunLabels, OperatingPointValuesShowBesideTheParts) {
  CCirDraw* v = Open("stage.cir", Circuit());
  ASSERT_NE(v, nullptr);
  ASSERT_NE(RunTransient(true), nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ShowSchematic(v);
  ASSERT_EQ(GetMainFrame()->MDIGetActive(), v->frame);
  for (const char* item : {"Current", "Power", "Condition"}) Choose("&Options", item);
  EXPECT_EQ(v->showCurrents, 1);
  EXPECT_EQ(v->showPowers, 1);
  EXPECT_EQ(v->showConditions, 1);
  v->UpdateWindow();

  // The divider by hand: 3 mA, 2 mA, 1 mA; R1 is in series with the
  // battery, which shows the current they share.
  const struct {
    const char* part;
    double amps, watts;
    bool shown;
  } kDivider[] = {{"V1", 3e-3, 36e-3, true}, {"R1", 3e-3, 18e-3, false}, {"R2", 2e-3, 12e-3, true},
                  {"R3", 1e-3, 6e-3, true}};
  for (const auto& row : kDivider) {
    SCOPED_TRACE(row.part);
    const SchematicItem* part = Part(v, row.part);
    ASSERT_NE(part, nullptr);
    const RunLabel* i = Current(v, part);
    ASSERT_NE(i, nullptr);
    EXPECT_NEAR(std::fabs(i->value), row.amps, row.amps * 1e-6);
    EXPECT_EQ(RunLabelText(*i, v->RunDisplay()).empty(), !row.shown);
    if (row.shown) EXPECT_GT(FramePixels(v, *i, v->doc.settings.current), 10);
    const RunLabel* p = Power(v, part);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->value, row.watts, row.watts * 1e-6);
    const std::string text = RunLabelText(*p, v->RunDisplay());
    EXPECT_EQ(text.substr(0, 3), row.part[0] == 'V' ? "pg=" : "pd=");
    EXPECT_GT(FramePixels(v, *p, v->doc.settings.powerCondition), 10);
  }

  // The transistor against ngspice's operating point of the same stage.
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  const auto ng = kvtest::RunNgspice(kNgspiceDeck, {"@q1[ib]", "@q1[ic]", "@q1[ie]", "@rc[i]"});
  ASSERT_TRUE(ng.ok) << ng.log;
  const double ib = ng.columns[1][0], ic = ng.columns[2][0], ie = ng.columns[3][0];
  SchematicItem* q1 = Part(v, "Q1");
  ASSERT_NE(q1, nullptr);
  // Collector, base and emitter are pins 0, 1 and 2.
  const double expected[3] = {ic, ib, ie};
  for (int pin = 0; pin < 3; ++pin) {
    const RunLabel* i = Current(v, q1, pin);
    ASSERT_NE(i, nullptr) << pin;
    EXPECT_NEAR(std::fabs(i->value), std::fabs(expected[pin]), std::fabs(expected[pin]) * 2e-3) << pin;
  }
  const RunLabel* q = Power(v, q1);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->condition, 6);  // LIN: forward active
  EXPECT_NE(RunLabelText(*q, v->RunDisplay()).find("LIN"), std::string::npos);
  // RC and RE carry the collector and emitter currents.
  EXPECT_NEAR(std::fabs(Current(v, Part(v, "RC"))->value), std::fabs(ng.columns[4][0]), 2e-3 * std::fabs(ic));

  // Hovering over the transistor: its name and the three pin currents.
  const CRect extent = q1->extent;
  const CRect client = v->EighthsToClient(extent, 3);
  Backend().InjectMouse(*v, MouseAction::Move, MouseButton::None, {(client.left + client.right) / 2 + 2,
                                                                    (client.top + client.bottom) / 2}, 0, 0);
  PumpPendingMessages();
  const std::string hover = StatusText();
  EXPECT_NE(hover.find("Q1"), std::string::npos) << hover;
  EXPECT_NEAR(ReadOut(hover, " Ib="), std::fabs(ib), 2e-3 * std::fabs(ib)) << hover;
  EXPECT_NEAR(ReadOut(hover, " Ic="), std::fabs(ic), 2e-3 * std::fabs(ic)) << hover;
  EXPECT_NEAR(ReadOut(hover, " Ie="), std::fabs(ie), 2e-3 * std::fabs(ie)) << hover;
  EXPECT_LT(hover.find(" Ib="), hover.find(" Ic="));
  EXPECT_LT(hover.find(" Ic="), hover.find(" Ie="));
  EXPECT_NE(hover.find(" LIN"), std::string::npos) << hover;
}

// A label dragged by (16, -8) is written with that offset, and comes back
// at the same place when the file is opened again and run.
TEST_F(RunLabels, DraggedLabelsKeepTheirPlaceInTheFile) {
  CCirDraw* v = Open("stage.cir", Circuit());
  ASSERT_NE(v, nullptr);
  ASSERT_NE(RunTransient(true), nullptr);
  ShowSchematic(v);
  ASSERT_EQ(GetMainFrame()->MDIGetActive(), v->frame);
  Choose("&Options", "Current");
  v->UpdateWindow();
  const RunLabel* i = Current(v, Part(v, "R2"));
  ASSERT_NE(i, nullptr);
  const CRect at = v->EighthsToClient(i->rect, 3);
  const CPoint from{at.left + 3, at.top + 3};
  // In drawing units (eighths, one per pixel at scale 1).
  ASSERT_EQ(v->GetPaneScale(3), 1.0);
  Backend().InjectMouse(*v, MouseAction::Move, MouseButton::None, from, 0, 0);
  Backend().InjectMouse(*v, MouseAction::Press, MouseButton::Left, from, 0, 0);
  Backend().InjectMouse(*v, MouseAction::Move, MouseButton::Left, {from.x + 16, from.y - 8}, 0, 0);
  Backend().InjectMouse(*v, MouseAction::Release, MouseButton::Left, {from.x + 16, from.y - 8}, 0, 0);
  PumpPendingMessages();
  i = Current(v, Part(v, "R2"));
  const CPoint offset{i->offsetX, i->offsetY};
  const CPoint anchor{i->anchorX, i->anchorY};
  // The press landed 3 units into the box: the label's corner is there.
  EXPECT_EQ(offset, CPoint(from.x + 16 - v->EighthsToClient({anchor.x, anchor.y, anchor.x, anchor.y}, 3).left,
                           from.y - 8 - v->EighthsToClient({anchor.x, anchor.y, anchor.x, anchor.y}, 3).top));
  LeaveAnalysisMode();
  PumpPendingMessages();
  const std::string path = (fs::path(folder_) / "moved.cir").string();
  ASSERT_EQ(v->SaveToFile(path), 0);
  std::ifstream in(path, std::ios::binary);
  const std::string saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string line = "Offset=R2," + std::to_string(kLabelCurrent) + "," + std::to_string(anchor.x) + "," +
                           std::to_string(anchor.y) + "," + std::to_string(offset.x) + "," + std::to_string(offset.y);
  EXPECT_NE(saved.find("[Condition Offsets]\r\n" + line), std::string::npos) << saved;
  v->frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();

  CMDIFrame* f = OpenFileOfKind(path, kDocCircuit);
  ASSERT_NE(f, nullptr);
  f->ActivateMaximized();
  PumpPendingMessages();
  v = dynamic_cast<CCirDraw*>(f->view);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(RunTransient(true), nullptr);
  i = Current(v, Part(v, "R2"));
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(CPoint(i->offsetX, i->offsetY), offset);
  // A part deleted takes its label's line out of the file.
  LeaveAnalysisMode();
  PumpPendingMessages();
}

}  // namespace
}  // namespace kv::test
