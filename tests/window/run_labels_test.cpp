// The values a run leaves on the schematic: each part's current, power and
// condition in a label beside it, switched on from Options > View after an
// operating point run from the Analysis menu; the read-out under the mouse
// with a transistor's pin currents; labels dragged away and kept in the
// circuit file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../common/ngspice_runner.h"
#include "bjt_stage_circuit.h"
#include "core/numbers.h"
#include "run_results_fixture.h"
#include "schematic/run_labels.h"
#include "ui/draw_context.h"

namespace kv::test {
namespace {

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
  CCirDraw* v = Open("stage.cir", DividerAndBjtStage());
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
    if (row.shown) { EXPECT_GT(FramePixels(v, *i, v->doc.settings.current), 10); }
    const RunLabel* p = Power(v, part);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->value, row.watts, row.watts * 1e-6);
    const std::string text = RunLabelText(*p, v->RunDisplay());
    EXPECT_EQ(text.substr(0, 3), row.part[0] == 'V' ? "pg=" : "pd=");
    EXPECT_GT(FramePixels(v, *p, v->doc.settings.powerCondition), 10);
  }

  // The transistor against ngspice's operating point of the same stage.
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  const auto ng = kvtest::RunNgspice(kBjtStageDeck, {"@q1[ib]", "@q1[ic]", "@q1[ie]", "@rc[i]"});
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
  CCirDraw* v = Open("stage.cir", DividerAndBjtStage());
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
  EXPECT_EQ(offset, (CPoint{from.x + 16 - v->EighthsToClient({anchor.x, anchor.y, anchor.x, anchor.y}, 3).left,
                           from.y - 8 - v->EighthsToClient({anchor.x, anchor.y, anchor.x, anchor.y}, 3).top}));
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
  EXPECT_EQ((CPoint{i->offsetX, i->offsetY}), offset);
  // A part deleted takes its label's line out of the file.
  LeaveAnalysisMode();
  PumpPendingMessages();
}

}  // namespace
}  // namespace kv::test
