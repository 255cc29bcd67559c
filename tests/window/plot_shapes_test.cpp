// Texts, polygons and graphic shapes on the analysis plot as a designer
// makes them: the tool chosen from Options > Mode with the keys, the shape
// dragged out with the mouse, then moved, resized by a handle, cut and
// pasted, changed in its dialog; kept on the data they were drawn on
// through a zoom; saved with the circuit and read back. Read from the
// pixels of the plot and from the objects.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <numbers>
#include <string>

#include "analysis_plot_fixture.h"
#include "circuit/circuit_file.h"
#include "app/main_frame.h"
#include "platform/frame.h"
#include "ui/status_bar2.h"
#include "schematic/graphic_objects.h"
#include "schematic_plot_fixture.h"
#include "ui/draw_context.h"
#include "ui/undo_record.h"

using namespace kv;
using namespace kv::platform;

namespace {

using test::kSineDeck;

uint32_t Rgb(int index) {
  DrawContext colours;
  return PixelImage::FromColor(colours.ColorOf(index)) & 0xffffff;
}

// Pixels of a colour within `reach` of a point.
int ColourNear(CG2DDraw& view, CPoint p, int reach, uint32_t colour) {
  view.UpdateWindow();
  return test::CountColour(view.BackingImage(), {p.x - reach, p.y - reach, p.x + reach + 1, p.y + reach + 1}, colour);
}

class PlotShapes : public test::AnalysisPlot {
 protected:
  void SetUp() override {
    AnalysisPlot::SetUp();
    InitObjectStyleDefaults();
    // Dialogs in turn go to the next step of the user; others are cancelled.
    SetModalRunner([this](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        messages.push_back(m->Message().text ? m->Message().text : "");
        return int(IDOK);
      }
      if (!steps.empty()) {
        d.ShowWindow(SW_SHOW);
        PumpPendingMessages();
        auto step = steps.front();
        steps.pop_front();
        step(d);
        return d.IsEnded() ? d.Result() : int(IDCANCEL);
      }
      d.EndDialog(IDCANCEL);
      return int(IDCANCEL);
    });
  }
  CG2DDraw* RunSine() {
    CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
    if (view) view->SetFocus();
    return view;
  }
  // Options > Mode and the keys that choose the tool there.
  void Mode(std::initializer_list<int> keys) {
    Press('O', MOD_ALT);
    Press('M');
    for (int key : keys) Press(key);
    PumpPendingMessages();
  }
  void Drag(CG2DDraw& view, CPoint from, CPoint to, unsigned modifiers = 0) {
    Backend().InjectMouse(view, MouseAction::Press, MouseButton::Left, from, modifiers, 0);
    Backend().InjectMouse(view, MouseAction::Move, MouseButton::Left, {(from.x + to.x) / 2, (from.y + to.y) / 2},
                          modifiers, 0);
    Backend().InjectMouse(view, MouseAction::Move, MouseButton::Left, to, modifiers, 0);
    Backend().InjectMouse(view, MouseAction::Release, MouseButton::Left, to, modifiers, 0);
    PumpPendingMessages();
  }
  void Click(CG2DDraw& view, CPoint p, unsigned modifiers = 0) {
    Backend().InjectMouse(view, MouseAction::Click, MouseButton::Left, p, modifiers, 0);
    PumpPendingMessages();
  }
  void DoubleClick(CG2DDraw& view, CPoint p) {
    Backend().InjectMouse(view, MouseAction::DoubleClick, MouseButton::Left, p, 0, 0);
    PumpPendingMessages();
  }
  void ClickControl(CDialog& d, UINT id) {
    Backend().InjectMouse(*d.GetDlgItem(id), MouseAction::Click, MouseButton::Left, CPoint{4, 4}, 0, 0);
    PumpPendingMessages();
  }
  void Retype(CDialog& d, UINT id, const std::string& text) {
    Backend().InjectKey(d.GetDlgItem(id), 'A', MOD_CONTROL, false);
    Backend().InjectText(d.GetDlgItem(id), text);
    PumpPendingMessages();
  }
  // The screen point of plot coordinates of the first curve.
  static CPoint At(const PlotCurve& c, double x, double y) { return {PixelX(c, x), PixelY(c, y)}; }
  std::deque<std::function<void(CDialog&)>> steps;
};

// Each graphic tool drags out its shape over the sine: it stands on the
// curve's data at the two ends of the drag, drawn in the kind's colour
// (black by default) along its outline.
TEST_F(PlotShapes, EachToolDrawsItsShapeOnTheData) {
  CG2DDraw* view = RunSine();
  ASSERT_NE(view, nullptr);
  const PlotCurve& c = *view->curves[0];
  struct Case {
    int key;
    unsigned kind;
  };
  const Case cases[] = {{'L', kObjectLine},    {'E', kObjectEllipse}, {'R', kObjectRectangle},
                        {'D', kObjectDiamond}, {'A', kObjectArc},     {'P', kObjectPie}};
  const uint32_t ink = Rgb(view->textColor);  // new shapes take the plot text colour
  double x = 0.1e-3;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    Mode({k.key, VK_RETURN});
    const CPoint a = At(c, x, 1.5), b = At(c, x + 0.2e-3, -0.5);
    const size_t before = view->objects.size();
    Drag(*view, a, b);
    ASSERT_EQ(view->objects.size(), before + 1);
    const PlotObject& o = *view->objects.front();
    EXPECT_EQ(o.Kind(), k.kind);
    EXPECT_EQ(o.curve1, 0);
    EXPECT_NEAR(o.x1, c.PixelToValue(0, a.x), 1e-12);
    EXPECT_NEAR(o.y1, c.PixelToValue(1, a.y), 1e-9);
    EXPECT_NEAR(o.x2, c.PixelToValue(0, b.x), 1e-12);
    EXPECT_NEAR(o.y2, c.PixelToValue(1, b.y), 1e-9);
    // Drawn: the line's middle, the others' outline at their right side's middle
    // (the arc and pie: their curve's point there).
    const CPoint mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    if (k.kind == kObjectLine) {
      EXPECT_GT(ColourNear(*view, mid, 1, ink), 0);
    } else if (k.kind == kObjectRectangle) {
      EXPECT_GT(ColourNear(*view, {b.x, mid.y}, 1, ink), 0);
    } else if (k.kind == kObjectEllipse || k.kind == kObjectDiamond) {
      EXPECT_GT(ColourNear(*view, {b.x, mid.y}, 2, ink), 0);
    }
    EXPECT_EQ(view->CurrentUndo()->name, std::string("Add ") + ObjectKindNameOf(uint16_t(k.kind)));
    x += 0.3e-3;
  }
}

// A rectangle drawn round the first crest stays round it through a zoom box
// (its corners at the same data, new pixels); moved by its body it moves by
// the drag; its bottom-right handle resizes it; Ctrl+Z gives each back.
TEST_F(PlotShapes, RectangleFollowsTheDataAndIsMovedAndResized) {
  CG2DDraw* view = RunSine();
  ASSERT_NE(view, nullptr);
  PlotCurve& c = *view->curves[0];
  Mode({'R', VK_RETURN});
  Drag(*view, At(c, 0.15e-3, 2.2), At(c, 0.35e-3, 1.0));
  ASSERT_EQ(view->objects.size(), 1u);
  PlotObject& r = *view->objects.front();
  const double x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
  const uint32_t ink = Rgb(view->textColor);  // new shapes take the plot text colour
  // Zoomed to the first millisecond: the rectangle's right edge follows.
  Mode({'S', VK_RETURN});
  Press(VK_F7);  // Scale mode
  Drag(*view, At(c, 0.0, 2.5), At(c, 1e-3, -2.5));
  ASSERT_NEAR(c.high[0], 1e-3, 2e-4);
  EXPECT_EQ(r.x1, x1);
  EXPECT_EQ(r.y2, y2);
  EXPECT_GT(ColourNear(*view, {PixelX(c, x2), (PixelY(c, y1) + PixelY(c, y2)) / 2}, 1, ink), 0);

  // Select mode: a drag on its edge moves it by the drag.
  Mode({'S', 'S', VK_RETURN});
  Press(VK_ESCAPE);
  const CPoint edge{PixelX(c, x1), (PixelY(c, y1) + PixelY(c, y2)) / 2};
  Drag(*view, edge, {edge.x + 20, edge.y + 15});
  EXPECT_EQ(view->CurrentUndo()->name, std::string("Move"));
  EXPECT_NEAR(r.x1, c.PixelToValue(0, PixelX(c, x1) + 20), 2 * (c.high[0] - c.low[0]) / (c.plotRight - c.plotLeft));
  EXPECT_NEAR(PixelY(c, r.y2) - PixelY(c, y2), 15, 1);
  // The bottom-right handle: the second corner goes where it is dropped.
  const CPoint corner{PixelX(c, r.x2), PixelY(c, r.y2)};
  Drag(*view, corner, {corner.x + 30, corner.y + 10});
  EXPECT_NEAR(PixelX(c, r.x2), corner.x + 30, 1);
  EXPECT_NEAR(PixelY(c, r.y2), corner.y + 10, 1);
  EXPECT_NEAR(PixelX(c, r.x1), edge.x + 20, 1);
  // Undo: the move of the handle, then the move.
  Press('Z', MOD_CONTROL);
  EXPECT_NEAR(PixelX(view->curves[0] ? *view->curves[0] : c, view->objects.front()->x2), corner.x, 1);
}

// Cut takes the selected shape away and Paste puts it back where it was;
// Delete clears it; every step undoes.
TEST_F(PlotShapes, CutPasteAndClear) {
  CG2DDraw* view = RunSine();
  ASSERT_NE(view, nullptr);
  const PlotCurve& c = *view->curves[0];
  Mode({'E', VK_RETURN});
  Drag(*view, At(c, 1.1e-3, 1.0), At(c, 1.4e-3, -1.0));
  ASSERT_EQ(view->objects.size(), 1u);
  const PlotObject original = *view->objects.front();
  Mode({'S', 'S', VK_RETURN});
  Press(VK_ESCAPE);
  // The ellipse is hit inside its rectangle.
  Click(*view, At(c, 1.25e-3, 0.0));
  ASSERT_TRUE(view->objects.front()->flags & kObjectSelected);
  Press('X', MOD_CONTROL);
  EXPECT_TRUE(view->objects.empty());
  Press('V', MOD_CONTROL);
  ASSERT_EQ(view->objects.size(), 1u);
  const PlotObject& pasted = *view->objects.front();
  EXPECT_EQ(pasted.Kind(), unsigned(kObjectEllipse));
  EXPECT_EQ(pasted.curve1, 0);
  EXPECT_NEAR(PixelX(c, pasted.x1), PixelX(c, original.x1), 1);
  EXPECT_NEAR(PixelY(c, pasted.y2), PixelY(c, original.y2), 1);
  Press(VK_DELETE);
  EXPECT_TRUE(view->objects.empty());
  Press('Z', MOD_CONTROL);
  EXPECT_EQ(view->objects.size(), 1u);
}

// The Text tool: a click opens the "Analysis Text" sheet, the text typed
// there stands at the click on the curve's data (Relative); a double click
// opens it again, where Absolute makes it free.
TEST_F(PlotShapes, TextsArePlacedAndEditedInTheirSheet) {
  CG2DDraw* view = RunSine();
  ASSERT_NE(view, nullptr);
  const PlotCurve& c = *view->curves[0];
  bool relative = false, textFocused = false;
  std::string curves;
  steps.push_back([&](CDialog& d) {
    CDialog* page = dynamic_cast<CPropertySheet&>(d).GetPage(0);
    textFocused = CWnd::GetFocus() == page->GetDlgItem(10);
    relative = page->IsDlgButtonChecked(202);
    curves = page->GetDlgItem(1146)->GetWindowText();
    Retype(*page, 10, "crest");
    ClickControl(d, IDOK);
  });
  Mode({'T', VK_RETURN});
  const CPoint at = At(c, 0.25e-3, 1.0);
  Click(*view, at);
  ASSERT_EQ(view->objects.size(), 1u);
  PlotObject& text = *view->objects.front();
  EXPECT_TRUE(relative);
  EXPECT_TRUE(textFocused);  // typing goes into the text box at once
  EXPECT_EQ(curves, "V(A)");
  EXPECT_EQ(text.Kind(), unsigned(kObjectText));
  EXPECT_EQ(text.text, "crest");
  EXPECT_EQ(text.curve1, 0);
  EXPECT_NEAR(text.x1, c.PixelToValue(0, at.x), 1e-12);
  // Its letters are drawn right and below the click.
  view->UpdateWindow();
  SaveScreenshot(*view, "text.png");
  EXPECT_GT(test::CountDark(view->BackingImage(), {at.x, at.y, at.x + 40, at.y + 16}), 10);

  // Double click: Absolute in the sheet makes it free, where it stands.
  Mode({'S', 'S', VK_RETURN});
  Press(VK_ESCAPE);
  steps.push_back([&](CDialog& d) {
    CDialog* page = dynamic_cast<CPropertySheet&>(d).GetPage(0);
    ClickControl(*page, 201);
    Retype(*page, 10, "first crest");
    ClickControl(d, IDOK);
  });
  DoubleClick(*view, {at.x + 5, at.y + 5});
  EXPECT_EQ(text.text, "first crest");
  EXPECT_EQ(text.curve1, -1);
  EXPECT_NEAR(view->PlotToScreen(-1, text.x1, 0), at.x, 1);
  EXPECT_EQ(view->CurrentUndo()->name, std::string("Text change"));
  // A new text's sheet cancelled adds nothing.
  steps.push_back([&](CDialog& d) { ClickControl(d, IDCANCEL); });
  Mode({'T', VK_RETURN});
  Click(*view, At(c, 1.5e-3, 0.0));
  EXPECT_EQ(view->objects.size(), 1u);
}

// The Polygon tool: each click a corner, Esc closes it with a copy of the
// first (the status bar says so meanwhile); filled in its dialog (double
// click) it covers its inside.
TEST_F(PlotShapes, PolygonByClicksClosedWithEsc) {
  CG2DDraw* view = RunSine();
  ASSERT_NE(view, nullptr);
  const PlotCurve& c = *view->curves[0];
  Mode({'P', 'P', VK_RETURN});  // "&Pie", then "&Polygon"
  const CPoint p1 = At(c, 0.6e-3, 1.0), p2 = At(c, 0.9e-3, 1.0), p3 = At(c, 0.75e-3, -1.5);
  for (CPoint p : {p1, p2, p3}) Click(*view, p);
  ASSERT_EQ(view->objects.size(), 1u);
  EXPECT_TRUE(view->IsEditingPolygon());
  // The status bar tells how the polygon ends while the mouse is over the
  // plot; once it is closed, that a double click offers more.
  CMainFrame* main = GetMainFrame();
  int step = 0;
  auto prompt = [&] {
    Backend().InjectMouse(*view, MouseAction::Move, MouseButton::None, CPoint{p3.x + 5 + ++step, p3.y}, 0, 0);
    PumpPendingMessages();
    return main->statusBar.GetPaneText(main->statusBar.CommandToIndex(kPaneMode));
  };
  EXPECT_EQ(prompt(), "Click mouse to add additional vertices, or ESC to close the polygon.");
  Press(VK_ESCAPE);
  EXPECT_FALSE(view->IsEditingPolygon());
  EXPECT_EQ(prompt(), "Double-click in the window for more options.");
  PlotObject& poly = *view->objects.front();
  ASSERT_EQ(poly.vertices.size(), 4u);
  EXPECT_EQ(poly.vertices[3], poly.vertices[0]);
  EXPECT_NEAR(poly.vertices[1].x, c.PixelToValue(0, p2.x), 1e-12);
  // Filled red in its dialog.
  const CPoint inside{(p1.x + p2.x + p3.x) / 3, (p1.y + p2.y + p3.y) / 3};
  steps.push_back([&](CDialog& d) {
    ClickControl(d, 19865 + 12);  // the fill grid's cell of colour 12
    ClickControl(d, IDOK);
  });
  Mode({'S', 'S', VK_RETURN});
  Press(VK_ESCAPE);
  DoubleClick(*view, inside);
  EXPECT_EQ(poly.fillColour, 12);
  EXPECT_EQ(view->CurrentUndo()->name, std::string("Change Object"));
  EXPECT_GT(ColourNear(*view, inside, 2, Rgb(12)), 10);
}

}  // namespace

namespace {

// The graphic-object drop-down (17584, as the tool bar's arrow sends it):
// a popup of the plot's graphic tools at the mouse, no Picture among them
// ("Pic&ture": T chooses nothing there); the one chosen with its letter
// becomes the mode.
TEST_F(PlotShapes, ObjectToolPopupChoosesTheTool) {
  CG2DDraw* view = RunSine();
  ASSERT_NE(view, nullptr);
  test::Later later;
  ASSERT_TRUE(later.CreateWindowObj("Later", "", 0, CRect{0, 0, 1, 1}, nullptr, 0));
  std::vector<int> keys;
  later.action = [&] {
    if (!Backend().PopupMenuOpen()) {
      later.SetTimer(1, 20);
      return;
    }
    for (int k : keys) Backend().InjectKey(nullptr, k, 0, false);
    Backend().InjectKey(nullptr, VK_ESCAPE, 0, false);
  };
  const unsigned before = view->editMode;
  keys = {'T'};
  later.SetTimer(1, 50);
  view->SendMessage(WM_COMMAND, MAKEWPARAM(kModeGraphicDropDown, 0));
  EXPECT_EQ(view->editMode, before);
  keys = {'G'};
  later.SetTimer(1, 50);
  view->SendMessage(WM_COMMAND, MAKEWPARAM(kModeGraphicDropDown, 0));
  EXPECT_EQ(view->editMode, 17586u);  // Polygon
  keys = {'D'};
  later.SetTimer(1, 50);
  view->SendMessage(WM_COMMAND, MAKEWPARAM(kModeGraphicDropDown, 0));
  EXPECT_EQ(view->editMode, 17571u);  // Diamond
  later.DestroyWindow();
}

}  // namespace

namespace {

// The polygon dialog's corners: "max" typed into a corner's X pins it
// beyond the plot's right end (shown "MAX"); "-" takes a corner away but
// leaves three; "+" puts an empty corner before a row.
TEST_F(PlotShapes, PolygonCornersEditedInTheDialog) {
  CG2DDraw* view = RunSine();
  ASSERT_NE(view, nullptr);
  const PlotCurve& c = *view->curves[0];
  Mode({'P', 'P', VK_RETURN});
  const CPoint p1 = At(c, 0.6e-3, 1.0), p2 = At(c, 0.9e-3, 1.0), p3 = At(c, 0.75e-3, -1.5);
  for (CPoint p : {p1, p2, p3}) Click(*view, p);
  Press(VK_ESCAPE);
  ASSERT_EQ(view->objects.size(), 1u);
  PlotObject& poly = *view->objects.front();
  ASSERT_EQ(poly.vertices.size(), 4u);
  std::string shown;
  steps.push_back([&](CDialog& d) {
    Retype(d, 17530 + 1, "max");
    Backend().InjectKey(d.GetDlgItem(17550 + 1), VK_TAB, 0, false);  // leaves the edit
    PumpPendingMessages();
    shown = d.GetDlgItemText(17530 + 1);
    ClickControl(d, 17520 + 3);  // "-" of the closing corner: four, so it goes
    ClickControl(d, 17520 + 0);  // three left: "-" does nothing
    ClickControl(d, 17511 + 2);  // "+" before the third
    ClickControl(d, IDOK);
  });
  Mode({'S', 'S', VK_RETURN});
  Press(VK_ESCAPE);
  DoubleClick(*view, {(p1.x + p2.x + p3.x) / 3, (p1.y + p2.y + p3.y) / 3});
  EXPECT_EQ(shown, "MAX");
  ASSERT_EQ(poly.vertices.size(), 4u);
  EXPECT_EQ(poly.vertices[1].xPin, 2);
  EXPECT_EQ(poly.vertices[2], PlotObjectVertex{});
  EXPECT_NEAR(poly.vertices[3].x, c.PixelToValue(0, p3.x), 1e-12);
  // The pinned corner lies 100 pixels past the plot's right end.
  EXPECT_EQ(view->VertexScreenPoint(poly, 1).x, c.plotRight + 100);
}

}  // namespace
