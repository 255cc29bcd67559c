// 3D plots as a designer makes them: V1 and V2 of a source pair stepped in
// the Stepping dialog (F11), the transient run, Windows > 3D Windows > Add
// 3D Window..., "Performance" chosen and High_Y(V(B),1) typed into the sheet.
// V(B) = V1 + V2, so the surface is the plane Y = X + Z: the grid against
// its hand coordinates and values, the pixels of the top view (key Y)
// against the colour band worked out here and the projection written out
// by hand, the same after E turns it 10 degrees about Z; the angle keys'
// wrap, the preset views and the contour toggle; Cancel of a new window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "core/numbers.h"
#include "dialog_driver.h"
#include "pdf_page.h"
#include "platform/print_dialog.h"
#include "plot/layout_print.h"
#include "plot/graph3d_window.h"
#include "plot/stepping_dialog.h"
#include "schematic/edit_modes.h"
#include "ui/draw_context.h"
#include "ui/font_cache.h"
#include "ui/printing.h"
#include "ui/text_print.h"
#include "ui/undo_record.h"
#include "ui/plot_window_list.h"

namespace kv::test {
namespace {

constexpr char kPlaneDeck[] =
    "plane\nV1 a 0 DC 1\nV2 b a DC 1\nR1 b 0 1k\n.tran 1u 10u 0 1u\n.plot tran v(b)\n.end\n";
constexpr char kHigh[] = "High_Y(V(B),1)";

class Graph3DWindow : public AnalysisPlot {
 protected:
  void Stepping(const std::function<void(CSteppingDlg&)>& user) {
    SetModalRunner(DialogUser([&](CDialog& d) {
      if (auto* s = dynamic_cast<CSteppingDlg*>(&d)) user(*s);
    }));
    AnalysisPlotView()->SetFocus();
    Press(VK_F11);
  }
  static void Type(CSteppingDlg& d, UINT id, const std::string& text) {
    TypeInto(d.page.GetDlgItem(id), text);
    PressKey(d.page.GetDlgItem(id), VK_TAB);
  }
  static void Record(CSteppingDlg& d, const char* target, const char* from, const char* to, const char* step) {
    Type(d, 18101, target);
    ClickOn(d.page.GetDlgItem(18106));
    Type(d, 18103, from);
    Type(d, 18104, to);
    Type(d, 18105, step);
    ClickOn(d.page.GetDlgItem(18113));
  }
  // V1 over 1..3 V and V2 over 1..4 V.
  CG2DDraw* RunPlane() {
    if (!OpenDeck("plane.ckt", kPlaneDeck)) return nullptr;
    CG2DDraw* view = Enter(0);
    if (!view) return nullptr;
    Stepping([&](CSteppingDlg& d) {
      Record(d, "V1", "1", "3", "1");
      CControl* tabs = d.GetDlgItem(18117);
      tabs->SetFocus();
      PressKey(tabs, VK_RIGHT);
      Record(d, "V2", "1", "4", "1");
      ClickOn(d.GetDlgItem(IDOK));
    });
    Run();
    return view;
  }
  // Windows > 3D Windows > Add 3D Window... with `user` in the sheet; the
  // number of dialogs opened.
  int AddWindow(std::function<void(CDialog&)> user) {
    int opened = 0;
    SetModalRunner(DialogUser([&](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        messages.push_back(m->Message().text ? m->Message().text : "");
        d.EndDialog(IDOK);
        return;
      }
      ++opened;
      user(d);
    }));
    AnalysisPlotView()->SetFocus();
    Press('W', MOD_ALT);
    Press('3');
    Press('A');
    PumpPendingMessages();
    return opened;
  }
  static CDialog& Page(CDialog& sheet, int n) { return *static_cast<CPropertySheet&>(sheet).GetPage(n); }
  // The sheet's page n brought up by the tab keys (the sheet opens on the
  // page last used).
  static CDialog& ShowPage(CDialog& sheet, int n) { return *ShowSheetPage(sheet, n); }
  static void ChooseCombo(CControl* combo, const std::string& text) {
    ASSERT_NE(combo, nullptr);
    const int at = combo->FindStringExact(text);
    ASSERT_GE(at, 0) << text;
    combo->SetFocus();
    PressKey(combo, VK_HOME);
    for (int i = 0; i < at; ++i) PressKey(combo, VK_DOWN);
  }
  static void TypeAndTab(CDialog& page, UINT id, const std::string& text) {
    TypeInto(page.GetDlgItem(id), text);
    PressKey(page.GetDlgItem(id), VK_TAB);
  }
  // F10 on the window with `user` in the sheet.
  void Properties(CG3DDraw& v, std::function<void(CDialog&)> user) {
    SetModalRunner(DialogUser([&](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        messages.push_back(m->Message().text ? m->Message().text : "");
        d.EndDialog(IDOK);
        return;
      }
      user(d);
    }));
    v.SetFocus();
    Press(VK_F10);
    PumpPendingMessages();
  }
  CG3DDraw* AddPerformanceWindow() {
    if (AddWindow([&](CDialog& d) {
          ClickOn(Page(d, 0).GetDlgItem(6400));
          TypeInto(Page(d, 0).GetDlgItem(20556), kHigh);
          ClickOn(d.GetDlgItem(IDOK));
        }) != 1)
      return nullptr;
    return Shown();
  }
  CG3DDraw* Shown() {
    if (Graph3DWindows().size() != 1) return nullptr;
    PumpPendingMessages();
    CG3DDraw* v = Graph3DWindows()[0]->View();
    v->UpdateWindow();
    PumpPendingMessages();
    return v;
  }
  void Key(CG3DDraw& v, int key) {
    v.SetFocus();
    Press(key);
    v.UpdateWindow();
    PumpPendingMessages();
  }
};

// The colour band by hand: 1021 levels over the Y scale, the top red, then
// yellow, green, cyan and blue in steps of 255.
uint32_t BandColour(double a, double low, double high) {
  const double step = (high - low) / 1021.0;
  const int v = 1021 - int((a - low) / step);
  const int w = v / 255, r = v % 255;
  int rgb[3] = {0, 0, 0};
  switch (w) {
    case 0: rgb[0] = 255, rgb[1] = r; break;
    case 1: rgb[0] = 255 - r, rgb[1] = 255; break;
    case 2: rgb[1] = 255, rgb[2] = r; break;
    case 3: rgb[1] = 255 - r, rgb[2] = 255; break;
    default: rgb[1] = r, rgb[2] = 255; break;
  }
  return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]);
}

// The screen point of (x, z) looked at from above (X angle 90) and turned
// by `zDegrees` about the screen's normal, written out by hand: X scaled to
// the plot's width over its range, Z to the width over its range and
// reversed, then the window fit's scale and offset.
CPoint TopViewPixel(const CG3DDraw& v, double x, double z, double zDegrees) {
  const double w = v.plotRect.Width();
  const double sx0 = x * w / (v.scaleMax[0] - v.scaleMin[0]);
  const double sy0 = z * w / (v.scaleMax[2] - v.scaleMin[2]);
  const double c = std::cos(zDegrees * M_PI / 180.0), s = std::sin(zDegrees * M_PI / 180.0);
  const double sx = sx0 * c - sy0 * s, sy = sx0 * s + sy0 * c;
  const Projection3D& p = v.projection;
  return CPoint{int(std::floor((p.offsetX + sx) * p.scaleX + 0.49999)),
                int(std::floor((p.offsetY + sy) * p.scaleY + 0.49999))};
}

// Every patch centre whose level is not on a band boundary shows the
// band's colour of its height.
void ExpectPlaneColours(CG3DDraw& v, double zDegrees) {
  const PixelImage& image = v.BackingImage();
  int checked = 0;
  for (int i = 0; i + 1 < int(v.gridZ.size()); i += 3)
    for (int j = 0; j + 1 < int(v.gridX.size()); j += 3) {
      const double x0 = v.gridX[size_t(j)], x1 = v.gridX[size_t(j + 1)];
      const double z0 = v.gridZ[size_t(i)], z1 = v.gridZ[size_t(i + 1)];
      const double a = (x0 + x1) / 2.0 + z0;  // the mean of the patch's first edge on the plane
      const double level = (a - 2.0) / (5.0 / 1021.0);
      if (level - std::floor(level) < 0.02 || level - std::floor(level) > 0.98) continue;
      const CPoint p = TopViewPixel(v, (x0 + x1) / 2.0, (z0 + z1) / 2.0, zDegrees);
      ASSERT_TRUE(p.x >= 0 && p.y >= 0 && p.x < image.Width() && p.y < image.Height()) << p.x << "," << p.y;
      EXPECT_EQ(image.Pixel(p.x, p.y) & 0xffffff, BandColour(a, 2.0, 7.0)) << "patch " << i << "," << j;
      ++checked;
    }
  EXPECT_GT(checked, 100);
}

TEST_F(Graph3DWindow, PlaneOfTwoSteppedSources) {
  CG2DDraw* analysis = RunPlane();
  ASSERT_NE(analysis, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(analysis->runCount, 12);

  // Cancel on a new window closes it again.
  EXPECT_EQ(AddWindow([](CDialog& d) { ClickOn(d.GetDlgItem(IDCANCEL)); }), 1);
  EXPECT_TRUE(Graph3DWindows().empty());

  std::string xAxis, zAxis;
  ASSERT_EQ(AddWindow([&](CDialog& d) {
              CDialog& plot = Page(d, 0);
              ClickOn(plot.GetDlgItem(6400));
              TypeInto(plot.GetDlgItem(20556), kHigh);
              PressKey(plot.GetDlgItem(20556), VK_TAB);
              CControl* x = plot.GetDlgItem(20543);
              CControl* z = plot.GetDlgItem(6402);
              xAxis = x->GetItemText(x->GetCurSel());
              zAxis = z->GetItemText(z->GetCurSel());
              ClickOn(d.GetDlgItem(IDOK));
            }),
            1);
  ASSERT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(xAxis, "V1.dc.value");
  EXPECT_EQ(zAxis, "V2.dc.value");
  CG3DDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->frame->GetTitle(), std::string("Graph3D:") + kHigh + " vs V1.dc.value vs V2.dc.value");

  // 41 x 41 points over X 1..3 and Z 1..4, each X + Z.
  ASSERT_EQ(v->gridX.size(), 41u);
  ASSERT_EQ(v->gridZ.size(), 41u);
  for (int j = 0; j <= 40; ++j) EXPECT_NEAR(v->gridX[size_t(j)], 1.0 + j * 0.05, 1e-12) << j;
  for (int i = 0; i <= 40; ++i) EXPECT_NEAR(v->gridZ[size_t(i)], 1.0 + i * 0.075, 1e-12) << i;
  EXPECT_EQ(v->gridX.back(), 3.0);
  EXPECT_EQ(v->gridZ.back(), 4.0);
  for (int i = 0; i <= 40; ++i)
    for (int j = 0; j <= 40; ++j)
      ASSERT_NEAR(v->gridRows[size_t(i)][size_t(j)], 2.0 + j * 0.05 + i * 0.075, 1e-6) << i << "," << j;
  EXPECT_NEAR(v->scaleMin[1], 2.0, 1e-6);
  EXPECT_NEAR(v->scaleMax[1], 7.0, 1e-6);
  // The grid as a sample store: row 2, column 3.
  EXPECT_DOUBLE_EQ(v->GetSample(0, 2 * 41 + 3), v->gridX[3]);
  EXPECT_DOUBLE_EQ(v->GetSample(2, 2 * 41 + 3), v->gridZ[2]);

  if (const char* folder = std::getenv("KV_SCREENSHOT_DIR")) {
    EXPECT_TRUE(Backend().GrabWindowToPng(*v->frame, std::string(folder) + "/graph3d.png"));
  }

  // Y: the view from above; every patch in the band colour of its height.
  Key(*v, 'Y');
  EXPECT_EQ(v->angles[0], 90.0);
  EXPECT_EQ(v->angles[1], 0.0);
  ExpectPlaneColours(*v, 0.0);
  // E: 10 degrees about Z, the picture turned with it.
  Key(*v, 'E');
  EXPECT_EQ(v->angles[2], 10.0);
  ExpectPlaneColours(*v, 10.0);

  // C: the contour view from above, level lines every fifth of the Y
  // scale (3, 4, 5 and 6 V) where X + Z is the level, none between them.
  Key(*v, 'D');
  Key(*v, 'C');
  ASSERT_TRUE(v->contour);
  const PixelImage& image = v->BackingImage();
  if (const char* folder = std::getenv("KV_SCREENSHOT_DIR")) {
    EXPECT_TRUE(Backend().GrabWindowToPng(*v->frame, std::string(folder) + "/graph3d_contour.png"));
  }
  // A line's pixel is dark (drawn smooth, not always quite black); the
  // patches around these levels are green, cyan and yellow.
  auto darkNear = [&](CPoint p) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const uint32_t c = image.Pixel(p.x + dx, p.y + dy);
        if (((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff) < 200) return true;
      }
    return false;
  };
  const double points[][2] = {{4.0, 2.0}, {4.0, 1.5}, {5.0, 2.0}, {5.0, 2.5}, {6.0, 2.5}, {6.0, 2.8}};
  for (const auto& [level, x] : points) {
    EXPECT_TRUE(darkNear(TopViewPixel(*v, x, level - x, 0.0))) << level << " at " << x;
    EXPECT_FALSE(darkNear(TopViewPixel(*v, x, level - x - 0.5, 0.0))) << level - 0.5 << " at " << x;
  }
}

TEST_F(Graph3DWindow, AngleKeysWrapAndPresets) {
  ASSERT_NE(RunPlane(), nullptr);
  CG3DDraw* v = AddPerformanceWindow();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->angles[0], 30.0);
  // Q 33 times from 30: 360 after the last, 0 after one more.
  for (int n = 0; n < 33; ++n) Key(*v, 'Q');
  EXPECT_EQ(v->angles[0], 360.0);
  Key(*v, 'Q');
  EXPECT_EQ(v->angles[0], 0.0);
  // A from 0: 360, then 350.
  Key(*v, 'A');
  EXPECT_EQ(v->angles[0], 360.0);
  Key(*v, 'A');
  EXPECT_EQ(v->angles[0], 350.0);
  // W and S step Y, D steps Z back.
  Key(*v, 'W');
  EXPECT_EQ(v->angles[1], 40.0);
  Key(*v, 'S');
  Key(*v, 'S');
  EXPECT_EQ(v->angles[1], 20.0);
  Key(*v, 'D');
  EXPECT_EQ(v->angles[2], 360.0);
  // C toggles the contour view, a preset ends it and keeps the Z angle.
  Key(*v, 'C');
  EXPECT_TRUE(v->contour);
  Key(*v, 'X');
  EXPECT_FALSE(v->contour);
  EXPECT_EQ(v->angles[0], 0.0);
  EXPECT_EQ(v->angles[1], 90.0);
  EXPECT_EQ(v->angles[2], 360.0);
  Key(*v, 'Z');
  EXPECT_EQ(v->angles[1], 0.0);
  // Ctrl+Home: the limit scales and the first angles again.
  v->SetFocus();
  Press(VK_HOME, MOD_CONTROL);
  EXPECT_EQ(v->angles[0], 30.0);
  EXPECT_EQ(v->angles[1], 30.0);
  EXPECT_EQ(v->angles[2], 0.0);
}

// The X axis's end dragged by the mouse: the X angle stays 30, Y and Z
// become multiples of 4 up to 88, and the end is drawn nearer the point the
// mouse let go of than it was.
TEST_F(Graph3DWindow, DraggingAnAxisEndTurnsTheBox) {
  ASSERT_NE(RunPlane(), nullptr);
  CG3DDraw* v = AddPerformanceWindow();
  ASSERT_NE(v, nullptr);
  v->SetUpProjection();
  const CPoint end = v->ProjectPoint(v->scaleMax[0], v->scaleMin[1], v->scaleMin[2]);
  const CPoint target{end.x - 60, end.y - 80};
  auto distance = [&](CPoint p) { return std::hypot(double(p.x - target.x), double(p.y - target.y)); };
  const double before = distance(end);
  Backend().InjectMouse(*v, MouseAction::Press, MouseButton::Left, end, MK_LBUTTON, 0);
  PumpPendingMessages();
  EXPECT_EQ(v->dragAxis, 0);
  Backend().InjectMouse(*v, MouseAction::Move, MouseButton::None, CPoint{end.x - 30, end.y - 40}, MK_LBUTTON, 0);
  Backend().InjectMouse(*v, MouseAction::Move, MouseButton::None, target, MK_LBUTTON, 0);
  PumpPendingMessages();
  // While dragging, the box is fitted as it was drawn last.
  v->SetUpProjection();
  EXPECT_LT(distance(v->ProjectPoint(v->scaleMax[0], v->scaleMin[1], v->scaleMin[2])), before);
  Backend().InjectMouse(*v, MouseAction::Release, MouseButton::Left, target, 0, 0);
  PumpPendingMessages();
  v->UpdateWindow();
  PumpPendingMessages();
  EXPECT_EQ(v->dragAxis, -1);
  EXPECT_EQ(v->angles[0], 30.0);
  for (int a : {1, 2}) {
    EXPECT_EQ(std::fmod(v->angles[a], 4.0), 0.0) << a;
    EXPECT_LE(v->angles[a], 88.0) << a;
  }
}

// The sheet's pages: X and Z on one parameter refused with its message
// (the other pages apply), patch counts of 0 and -5 taken as 2, Clear
// patches turning Isolines on; the curve over time (Expression) with Z
// over V2; Apply then Cancel puts the contour view back.
TEST_F(Graph3DWindow, SheetPages) {
  ASSERT_NE(RunPlane(), nullptr);
  CG3DDraw* v = AddPerformanceWindow();
  ASSERT_NE(v, nullptr);
  bool isolinesBack = false;
  Properties(*v, [&](CDialog& d) {
    ChooseCombo(ShowPage(d, 0).GetDlgItem(6402), "V1.dc.value");
    CDialog& options = ShowPage(d, 1);
    TypeAndTab(options, 6422, "0");
    TypeAndTab(options, 6423, "-5");
    ClickOn(options.GetDlgItem(6410));  // Isolines off
    CDialog& colours = ShowPage(d, 3);
    ClickOn(colours.GetDlgItem(6425));  // Clear
    isolinesBack = options.IsDlgButtonChecked(6410) != 0;
    ClickOn(d.GetDlgItem(IDOK));
  });
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "X and Z Axis can not be the same.\n");
  EXPECT_TRUE(isolinesBack);
  EXPECT_EQ(v->request.xAxisParam, kRunParamSlot);
  EXPECT_EQ(v->request.zAxisParam, kRunParamSlot + 1);
  EXPECT_EQ(v->patchesX, 2);
  EXPECT_EQ(v->patchesZ, 2);
  EXPECT_EQ(v->patchColorScheme, kPatchClear);
  EXPECT_TRUE(v->isolines);
  ASSERT_EQ(v->gridX.size(), 3u);
  ASSERT_EQ(v->gridZ.size(), 3u);
  EXPECT_DOUBLE_EQ(v->gridRows[1][1], 2.0 + 1.0 + 1.5);

  // Expression: V(B) over time, Z over V2 with V1 at its first value.
  messages.clear();
  std::string xText;
  Properties(*v, [&](CDialog& d) {
    CDialog& plot = ShowPage(d, 0);
    ClickOn(plot.GetDlgItem(6401));
    CControl* x = plot.GetDlgItem(20543);
    xText = x->GetItemText(x->GetCurSel());
    ChooseCombo(plot.GetDlgItem(6402), "V2.dc.value");
    CDialog& options = ShowPage(d, 1);
    TypeAndTab(options, 6422, "10");
    TypeAndTab(options, 6423, "6");
    ClickOn(d.GetDlgItem(IDOK));
  });
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(xText, "T");
  EXPECT_FALSE(v->yIsPerformance);
  ASSERT_EQ(v->gridX.size(), 11u);
  ASSERT_EQ(v->gridZ.size(), 7u);
  EXPECT_DOUBLE_EQ(v->gridX[0], 0.0);
  EXPECT_NEAR(v->gridX[10], 10e-6, 1e-15);
  for (int i = 0; i < 7; ++i) {
    EXPECT_NEAR(v->gridZ[size_t(i)], 1.0 + i * 0.5, 1e-12);
    for (double y : v->gridRows[size_t(i)]) EXPECT_NEAR(y, 1.0 + v->gridZ[size_t(i)], 1e-6) << i;
  }
  EXPECT_EQ(v->frame->GetTitle(), "Graph3D:V(B) vs T vs V2.dc.value : V1.dc.value = 1");

  // Contour applied, then cancelled.
  bool afterApply = false;
  Properties(*v, [&](CDialog& d) {
    CDialog& options = ShowPage(d, 1);
    ClickOn(options.GetDlgItem(6405));
    ClickOn(d.GetDlgItem(ID_APPLY_NOW));
    afterApply = v->contour;
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_TRUE(afterApply);
  EXPECT_FALSE(v->contour);
}

// Only temperatures stepped: Performance is greyed and the window plots
// the curve over time and temperature. R1 = 1k (1 + 0.01 (T - 27)) over R2
// = 1k: V(B) = 1k / (R1 + 1k) at 0 and 50 degrees, the rows between them
// weighted by their temperature.
TEST_F(Graph3DWindow, TemperaturesAloneGiveACurvePlot) {
  ASSERT_NE(OpenAndRun("temps.ckt",
                       "temps\nV1 a 0 DC 1\nR1 a b 1k TC=0.01\nR2 b 0 1k\n.temp 0 50\n.tran 1u 10u 0 1u\n"
                       ".plot tran v(b)\n.end\n",
                       0),
            nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  bool performanceOn = true;
  ASSERT_EQ(AddWindow([&](CDialog& d) {
              performanceOn = Page(d, 0).GetDlgItem(6400)->IsWindowEnabled();
              ClickOn(d.GetDlgItem(IDOK));
            }),
            1);
  EXPECT_FALSE(performanceOn);
  CG3DDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(v->yIsPerformance);
  EXPECT_EQ(v->request.zAxisParam, kRunParamTemperature);
  ASSERT_EQ(v->gridZ.size(), 41u);
  EXPECT_DOUBLE_EQ(v->gridZ.front(), 0.0);
  EXPECT_DOUBLE_EQ(v->gridZ.back(), 50.0);
  const double cold = 1.0 / (0.73 + 1.0), hot = 1.0 / (1.23 + 1.0);
  for (size_t i = 0; i < v->gridZ.size(); ++i) {
    const double expected = cold + (hot - cold) * v->gridZ[i] / 50.0;
    for (double y : v->gridRows[i]) ASSERT_NEAR(y, expected, 1e-4) << i;
  }
}

// Cursor mode (F8): the cursors start at the grid's first and last points;
// a click on a patch of the top view puts cursor 0 on the patch's nearer
// grid row at the X under the mouse, the right button cursor 1; Right, Up
// and Left step along the grid; a click beside the box moves nothing.
TEST_F(Graph3DWindow, CursorsOnTheGrid) {
  ASSERT_NE(RunPlane(), nullptr);
  CG3DDraw* v = AddPerformanceWindow();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->cursorRow[0], 0);
  EXPECT_EQ(v->cursorColumn[0], 0);
  EXPECT_NEAR(v->cursorY[0], 2.0, 1e-6);
  EXPECT_EQ(v->cursorRow[1], 40);
  EXPECT_EQ(v->cursorColumn[1], 40);
  EXPECT_NEAR(v->cursorY[1], 7.0, 1e-6);
  Key(*v, 'Y');
  Key(*v, VK_F8);
  ASSERT_TRUE(v->InCursorMode());
  auto click = [&](MouseButton button, CPoint p) {
    Backend().InjectMouse(*v, MouseAction::Click, button, p, 0, 0);
    PumpPendingMessages();
  };
  // A quarter of the way into patch (10, 20): row 10 is nearer.
  const double xMid = (v->gridX[20] + v->gridX[21]) / 2.0;
  click(MouseButton::Left, TopViewPixel(*v, xMid, v->gridZ[10] + 0.25 * (v->gridZ[11] - v->gridZ[10]), 0.0));
  EXPECT_EQ(v->cursorRow[0], 10);
  EXPECT_EQ(v->cursorColumn[0], 20);
  EXPECT_NEAR(v->cursorX[0], xMid, 0.01);
  EXPECT_DOUBLE_EQ(v->cursorZ[0], v->gridZ[10]);
  EXPECT_NEAR(v->cursorY[0], v->cursorX[0] + v->gridZ[10], 1e-6);
  Key(*v, VK_RIGHT);
  EXPECT_EQ(v->cursorColumn[0], 21);
  EXPECT_DOUBLE_EQ(v->cursorX[0], v->gridX[21]);
  Key(*v, VK_UP);
  EXPECT_EQ(v->cursorRow[0], 11);
  EXPECT_NEAR(v->cursorY[0], v->gridX[21] + v->gridZ[11], 1e-6);
  Key(*v, VK_LEFT);
  EXPECT_EQ(v->cursorColumn[0], 20);
  EXPECT_DOUBLE_EQ(v->cursorX[0], v->gridX[20]);

  click(MouseButton::Right, TopViewPixel(*v, (v->gridX[5] + v->gridX[6]) / 2.0,
                                         v->gridZ[30] + 0.25 * (v->gridZ[31] - v->gridZ[30]), 0.0));
  EXPECT_EQ(v->cursorRow[1], 30);
  EXPECT_EQ(v->cursorColumn[1], 5);
  EXPECT_NEAR(v->cursorY[1], v->cursorX[1] + v->gridZ[30], 1e-6);
  click(MouseButton::Left, CPoint{3, 3});
  EXPECT_EQ(v->cursorRow[0], 11);
  EXPECT_DOUBLE_EQ(v->cursorX[0], v->gridX[20]);
  if (const char* folder = std::getenv("KV_SCREENSHOT_DIR")) {
    Key(*v, 'Z');
    Key(*v, 'Q');
    Key(*v, 'W');
    EXPECT_TRUE(Backend().GrabWindowToPng(*v->frame, std::string(folder) + "/graph3d_cursors.png"));
  }
}

// The line height of the window's font, the rows of the cursor table.
int LineHeight(CG3DDraw& v) {
  DrawContext dc;
  if (!v.GetDrawDC(dc)) return 0;
  CFont f;
  CreateFontFromSpec(f, v.font, 0, &dc);
  CFont old = dc.DC()->SelectObject(&f);
  const TextMetrics tm = dc.DC()->GetTextMetrics();
  dc.DC()->SelectObject(old);
  v.ReleaseDrawDC(dc);
  return tm.height + tm.externalLeading;
}

// The keys of the modes and of Go To in the top view of the plane. F8 shows
// the cursor table under the plot (its last row, Z, in the band just above
// the window's bottom line), Space goes back to Select (no table, nothing
// drawn in that band), Space again to Cursor, Ctrl+E to Select. Go To X
// (Ctrl+Shift+X) 2.525, Right: the right cursor on its row Z = 4 at that X,
// Y = X + 4, its line across patch (39, 30) in the pixels; an X beyond the
// grid moves nothing. Go To Y (Ctrl+Shift+Y) 3, Left: the left cursor on
// its row Z = 1 where X + 1 = 3, again there after the next Left (the
// search wraps); 9 V, above the row, moves nothing.
TEST_F(Graph3DWindow, ModeAndGoToKeys) {
  ASSERT_NE(RunPlane(), nullptr);
  CG3DDraw* v = AddPerformanceWindow();
  ASSERT_NE(v, nullptr);
  Key(*v, 'Y');
  const int h = LineHeight(*v);
  ASSERT_GT(h, 0);
  const CRect D = v->GetClientRect();
  const uint32_t back = PixelImage::FromColor(DrawContext().ColorOf(v->backColor)) & 0xffffff;
  auto tableInk = [&] {
    const PixelImage& image = v->BackingImage();
    int n = 0;
    for (int y = D.bottom - 2 * h + 1; y < D.bottom - 1; ++y)
      for (int x = D.left; x < D.right; ++x) n += (image.Pixel(x, y) & 0xffffff) != back;
    return n;
  };
  EXPECT_EQ(tableInk(), 0);
  Key(*v, VK_F8);
  ASSERT_TRUE(v->InCursorMode());
  EXPECT_GT(tableInk(), 0);
  Key(*v, VK_SPACE);
  EXPECT_FALSE(v->InCursorMode());
  EXPECT_EQ(tableInk(), 0);
  Key(*v, VK_SPACE);
  EXPECT_TRUE(v->InCursorMode());
  EXPECT_GT(tableInk(), 0);

  auto goTo = [&](int key, UINT button, const std::vector<std::string>& values, std::vector<double>* xs, int cursor) {
    std::string caption;
    SetModalRunner(DialogUser([&](CDialog& d) {
      caption = d.GetWindowText();
      CDialog& page = *static_cast<CPropertySheet&>(d).GetPage(0);
      for (const std::string& text : values) {
        TypeInto(page.GetDlgItem(10), text);
        ClickOn(d.GetDlgItem(button));
        xs->push_back(v->cursorX[cursor]);
      }
      ClickOn(d.GetDlgItem(23));  // Close
    }));
    v->SetFocus();
    Press(key, MOD_CONTROL | MOD_SHIFT);
    v->UpdateWindow();
    PumpPendingMessages();
    return caption;
  };
  // The pixel inside patch (39, 30) where the right cursor's line runs from
  // row 39 up to its point; before, the patch's own colour.
  const double x = 2.525;
  const uint32_t patch = BandColour(2.525 + v->gridZ[39], 2.0, 7.0);
  const CPoint inside = TopViewPixel(*v, x, (v->gridZ[39] + v->gridZ[40]) / 2.0, 0.0);
  EXPECT_EQ(v->BackingImage().Pixel(inside.x, inside.y) & 0xffffff, patch);
  std::vector<double> rightXs;
  EXPECT_EQ(goTo('X', 106, {"2.525", "5"}, &rightXs, 1), "Go To X");
  ASSERT_EQ(rightXs.size(), 2u);
  EXPECT_DOUBLE_EQ(rightXs[0], x);
  EXPECT_DOUBLE_EQ(rightXs[1], x);
  EXPECT_EQ(v->cursorRow[1], 40);
  EXPECT_NEAR(v->cursorY[1], x + 4.0, 1e-6);
  EXPECT_NE(v->BackingImage().Pixel(inside.x, inside.y) & 0xffffff, patch);
  const std::vector<std::vector<std::string>> cells = v->CursorTableTexts();
  ASSERT_EQ(cells.size(), 3u);
  ASSERT_EQ(cells[1].size(), 5u);
  EXPECT_EQ(cells[1][0], "V1.dc.value");
  EXPECT_NEAR(ParseValue(cells[1][2].c_str()), x, 1e-3) << cells[1][2];
  EXPECT_NEAR(ParseValue(cells[0][2].c_str()), x + 4.0, 1e-3) << cells[0][2];

  std::vector<double> leftXs;
  EXPECT_EQ(goTo('Y', 105, {"3", "3", "9"}, &leftXs, 0), "Go To Y");
  ASSERT_EQ(leftXs.size(), 3u);
  for (double found : leftXs) EXPECT_NEAR(found, 2.0, 1e-9);
  EXPECT_EQ(v->cursorRow[0], 0);
  EXPECT_NEAR(v->cursorY[0], 3.0, 1e-6);

  v->SetFocus();
  Press('E', MOD_CONTROL);
  v->UpdateWindow();
  PumpPendingMessages();
  EXPECT_FALSE(v->InCursorMode());
  EXPECT_EQ(tableInk(), 0);
}

// A digital node over two temperatures: the window plots D(D) over time
// and temperature, and its cursor table shows the Y of each cursor as the
// node's state, low at the start and at the end, with no difference or
// slope (the X row keeps its own). Go To X 150n puts the right cursor in
// the high state; Go To Y 1 takes the left one to the first column after
// the rise at 100 ns.
TEST_F(Graph3DWindow, DigitalStatesInTheCursorTable) {
  ASSERT_NE(OpenAndRun("states.ckt",
                       "states\nU1 STIM(1,1) $G_DPWR $G_DGND D IO 0NS 0 100NS 1 200NS 0\n.MODEL IO UIO ()\n"
                       "V1 a 0 1\nR1 a 0 1k\n.temp 0 50\n.tran 1n 300n 0 1n\n.plot tran d(d)\n.end\n",
                       0),
            nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(AddWindow([&](CDialog& d) { ClickOn(d.GetDlgItem(IDOK)); }), 1);
  CG3DDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->PlotsDigitalCurve());
  Key(*v, VK_F8);
  std::vector<std::vector<std::string>> cells = v->CursorTableTexts();
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0], (std::vector<std::string>{"D(D)", "0", "0"}));
  EXPECT_EQ(cells[1].size(), 5u);
  EXPECT_EQ(cells[2].size(), 3u);
  auto goTo = [&](int key, UINT button, const char* text) {
    SetModalRunner(DialogUser([&](CDialog& d) {
      TypeInto(static_cast<CPropertySheet&>(d).GetPage(0)->GetDlgItem(10), text);
      ClickOn(d.GetDlgItem(button));
      ClickOn(d.GetDlgItem(23));
    }));
    v->SetFocus();
    Press(key, MOD_CONTROL | MOD_SHIFT);
    PumpPendingMessages();
  };
  goTo('X', 106, "150n");
  EXPECT_NEAR(v->cursorX[1], 150e-9, 1e-15);
  goTo('Y', 105, "1");
  EXPECT_GE(v->cursorX[0], 100e-9);
  EXPECT_LE(v->cursorX[0], 100e-9 + 300e-9 / v->patchesX);
  cells = v->CursorTableTexts();
  EXPECT_EQ(cells[0], (std::vector<std::string>{"D(D)", "1", "1"}));
}

// The box of a picture's gray surface as black-and-white output draws it
// (gray patches, black edges; the texts keep their colour): the rows and
// columns with more than 100 gray pixels.
CRect GrayBox(const std::function<uint32_t(int, int)>& pixel, int width, int height) {
  std::vector<int> columns(size_t(width), 0), rows(size_t(height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t c = pixel(x, y) & 0xffffff;
      const int r = int(c >> 16), g = int((c >> 8) & 0xff), b = int(c & 0xff);
      if (std::max({r, g, b}) - std::min({r, g, b}) > 10 || r > 245) continue;
      ++columns[size_t(x)], ++rows[size_t(y)];
    }
  CRect box{width, height, -1, -1};
  for (int x = 0; x < width; ++x)
    if (columns[size_t(x)] > 100) box.left = std::min(box.left, x), box.right = std::max(box.right, x);
  for (int y = 0; y < height; ++y)
    if (rows[size_t(y)] > 100) box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
  return box;
}

// The gray of a patch at height a on black-and-white output: 120 shades
// over the Y scale, 135 at its bottom to 255 at its top.
int PatchGray(double a, double low, double high) { return 255 - (120 - int((a - low) / ((high - low) / 120.0))); }

// File > Print of the 3D window (Ctrl+P) with a PDF file as the printer:
// the page holds the window's picture alone, in black and white: the
// plane's top view in gray patches, dark at its low corner (X 1, Z 1) and
// light at its high one (X 3, Z 4), each patch in the shade of its height.
// Print Preview lists the window on the sheet and shows it; the window
// keeps its own projection.
TEST_F(Graph3DWindow, PrintedPageAndPreview) {
  if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "poppler-utils are not installed";
  ASSERT_NE(RunPlane(), nullptr);
  CG3DDraw* v = AddPerformanceWindow();
  ASSERT_NE(v, nullptr);
  Key(*v, 'Y');
  // Where patch centres lie as fractions of the plane's box on the screen.
  const CPoint corner0 = TopViewPixel(*v, 1.0, 1.0, 0.0), corner1 = TopViewPixel(*v, 3.0, 4.0, 0.0);
  auto fraction = [&](double x, double z) {
    const CPoint p = TopViewPixel(*v, x, z, 0.0);
    return std::pair<double, double>{
        double(p.x - std::min(corner0.x, corner1.x)) / std::abs(corner1.x - corner0.x),
        double(p.y - std::min(corner0.y, corner1.y)) / std::abs(corner1.y - corner0.y)};
  };
  struct Patch {
    double x, z, a;
  };
  const Patch patches[] = {{1.075, 1.0375, 2.075}, {2.975, 3.9625, 6.9}, {2.025, 2.5375, 2.025 + 2.5}};

  const std::string pdf = ProgramFolder() + "/plane3d.pdf";
  bool asked = false;
  SetModalRunner([&](CDialog& d) -> int {
    if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
      messages.push_back(m->Message().text ? m->Message().text : "");
      d.EndDialog(IDOK);
      return int(IDOK);
    }
    asked = true;
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    ClickOn(d.GetDlgItem(kPrintPortrait));
    TypeInto(d.GetDlgItem(kPrintFile), pdf);
    ClickOn(d.GetDlgItem(IDOK));
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  v->SetFocus();
  Press('P', MOD_CONTROL);
  ASSERT_TRUE(asked);
  ASSERT_TRUE(messages.empty()) << messages[0];
  int w = 0, h = 0;
  const std::vector<Rgb> page = RenderPage(pdf, 96, w, h);
  ASSERT_FALSE(page.empty());
  auto at = [&](int x, int y) {
    const Rgb& p = page[size_t(y) * size_t(w) + size_t(x)];
    return uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | uint32_t(p.b);
  };
  const CRect onPage = GrayBox(at, w, h);
  ASSERT_GT(onPage.Width(), 300);
  // Within the printable area, one inch in.
  EXPECT_GE(onPage.left, 96);
  EXPECT_LE(onPage.right, w - 96);
  for (const Patch& p : patches) {
    const auto f = fraction(p.x, p.z);
    const int x = onPage.left + int(f.first * onPage.Width()), y = onPage.top + int(f.second * onPage.Height());
    // The lightest pixel about the point: the patch, not its edges.
    int lightest = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) lightest = std::max(lightest, int(at(x + dx, y + dy) >> 8 & 0xff));
    EXPECT_NEAR(lightest, PatchGray(p.a, 2.0, 7.0), 4) << p.x << "," << p.z;
  }

  // Print Preview (Alt+F, V): the window on the sheet, drawn there.
  std::vector<std::string> listed;
  CRect previewed;
  SetModalRunner([&](CDialog& d) -> int {
    if (d.TemplateId() != kLayoutPreviewTemplate) {
      d.EndDialog(IDCANCEL);
      return int(IDCANCEL);
    }
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    CControl* list = d.GetDlgItem(kLayoutList);
    for (int i = 0; i < list->GetCount(); ++i)
      if (list->GetSel(i)) listed.push_back(list->GetItemText(i));
    for (CWnd* child : d.Children())
      if (child->GetDlgCtrlID() == kPreviewFrame) {
        const PixelImage& image = child->BackingImage();
        previewed = GrayBox([&](int x, int y) { return image.Pixel(x, y); }, image.Width(), image.Height());
      }
    ClickOn(d.GetDlgItem(kPreviewClose));
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  v->SetFocus();
  Backend().InjectKey(nullptr, 'F', MOD_ALT, false);
  PumpPendingMessages();
  Backend().InjectKey(nullptr, 'V', 0, false);
  PumpPendingMessages();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], v->GetTitle());
  EXPECT_GT(previewed.Width(), 50);
  // The screen's projection is the window's own again.
  const CPoint before = TopViewPixel(*v, 2.0, 2.0, 0.0);
  v->InvalidateAll();
  v->UpdateWindow();
  EXPECT_EQ(TopViewPixel(*v, 2.0, 2.0, 0.0), before);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

uint32_t Rgb(int index) { return PixelImage::FromColor(DrawContext().ColorOf(index)) & 0xffffff; }

int Ink(CG3DDraw& v, CRect r, int index) {
  v.UpdateWindow();
  PumpPendingMessages();
  return CountColour(v.BackingImage(), r, Rgb(index));
}

// Texts and tags on the top view of the plane. Ctrl+T and a click: the
// "Analysis Text" sheet, whose text stands free right and below the click
// in the default object colour; Ctrl+A selects it (drawn in the select
// colour), Delete removes it and Ctrl+Z brings it back; dragged in Select
// mode it moves by the drag; a double click opens its sheet, not the
// plot's. In Cursor mode Ctrl+L and Ctrl+R tag the cursors' points with
// their X, Y and Z; the arrow ends at the point on the surface, there
// again after E turns the plot.
TEST_F(Graph3DWindow, TextsAndTagsOnTheSurface) {
  ASSERT_NE(RunPlane(), nullptr);
  CG3DDraw* v = AddPerformanceWindow();
  ASSERT_NE(v, nullptr);
  Key(*v, 'Y');
  const int objectColour = v->defaultObjectColor, selectColour = v->selectColor;
  ASSERT_NE(Rgb(objectColour), Rgb(selectColour));
  auto sheet = [&](const std::string& text, int* opened) {
    SetModalRunner(DialogUser([=, this](CDialog& d) {
      ++*opened;
      CDialog& page = *static_cast<CPropertySheet&>(d).GetPage(0);
      EXPECT_EQ(d.GetWindowText(), "Analysis Text");
      Backend().InjectKey(page.GetDlgItem(10), 'A', MOD_CONTROL, false);
      Backend().InjectText(page.GetDlgItem(10), text);
      PumpPendingMessages();
      ClickOn(d.GetDlgItem(IDOK));
    }));
  };
  auto mouse = [&](MouseAction action, CPoint p) {
    Backend().InjectMouse(*v, action, MouseButton::Left, p, 0, 0);
    PumpPendingMessages();
  };
  // The middle of the plane, where the patches are green.
  const CPoint at = TopViewPixel(*v, 2.0, 2.5, 0.0);
  const CRect letters{at.x, at.y, at.x + 40, at.y + 16};
  ASSERT_EQ(Ink(*v, letters, objectColour), 0);
  ASSERT_EQ(Ink(*v, letters, selectColour), 0);
  int opened = 0;
  sheet("ridge", &opened);
  v->SetFocus();
  Press('T', MOD_CONTROL);
  EXPECT_EQ(v->editMode, kModeText);
  mouse(MouseAction::Click, at);
  EXPECT_EQ(opened, 1);
  ASSERT_EQ(v->objects.size(), 1u);
  PlotObject& text = *v->objects.front();
  EXPECT_EQ(text.Kind(), unsigned(kObjectText));
  EXPECT_EQ(text.text, "ridge");
  EXPECT_EQ(text.curve1, -1);
  EXPECT_EQ(text.textColour, objectColour);
  EXPECT_GT(Ink(*v, letters, objectColour), 3);
  EXPECT_EQ(Ink(*v, letters, selectColour), 0);

  v->SetFocus();
  Press('E', MOD_CONTROL);
  Press('A', MOD_CONTROL);
  EXPECT_TRUE(text.flags & kObjectSelected);
  EXPECT_EQ(Ink(*v, letters, objectColour), 0);
  EXPECT_GT(Ink(*v, letters, selectColour), 3);
  Press(VK_DELETE);
  EXPECT_TRUE(v->objects.empty());
  EXPECT_EQ(Ink(*v, letters, selectColour), 0);
  Press('Z', MOD_CONTROL);
  ASSERT_EQ(v->objects.size(), 1u);
  EXPECT_GT(Ink(*v, letters, selectColour), 3);

  // Dragged by its letters 30 pixels right: its point moves with it.
  const CPoint grip{at.x + 6, at.y + 6};
  mouse(MouseAction::Press, grip);
  mouse(MouseAction::Move, {grip.x + 15, grip.y});
  mouse(MouseAction::Move, {grip.x + 30, grip.y});
  mouse(MouseAction::Release, {grip.x + 30, grip.y});
  ASSERT_EQ(v->objects.size(), 1u);
  EXPECT_NEAR(v->PlotToScreen(-1, v->objects.front()->x1, 0), at.x + 30, 1);
  EXPECT_GT(Ink(*v, {at.x + 30, at.y, at.x + 70, at.y + 16}, selectColour), 3);
  EXPECT_EQ(Ink(*v, {at.x, at.y, at.x + 28, at.y + 16}, selectColour), 0);
  // A double click on it: its own sheet.
  opened = 0;
  sheet("crest", &opened);
  Backend().InjectMouse(*v, MouseAction::DoubleClick, MouseButton::Left, {grip.x + 30, grip.y}, 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(v->objects.front()->text, "crest");

  // The cursors' tags.
  Key(*v, VK_F8);
  ASSERT_TRUE(v->InCursorMode());
  Press('L', MOD_CONTROL);
  Press('R', MOD_CONTROL);
  ASSERT_EQ(v->objects.size(), 3u);
  for (int cursor : {0, 1}) {
    const PlotObject& tag = *v->objects[size_t(1 - cursor)];
    EXPECT_EQ(tag.Kind(), unsigned(kObjectPointTag));
    const std::string shown = v->TagText(tag);
    double xyz[3] = {};
    size_t from = 0;
    for (double& value : xyz) {
      const size_t comma = std::min(shown.find(',', from), shown.size());
      value = ParseValue(shown.substr(from, comma - from).c_str());
      from = comma + 1;
    }
    EXPECT_NEAR(xyz[0], v->cursorX[cursor], 1e-3) << shown;
    EXPECT_NEAR(xyz[1], v->cursorY[cursor], 1e-3) << shown;
    EXPECT_NEAR(xyz[2], v->cursorZ[cursor], 1e-3) << shown;
  }
  // The left cursor's arrow ends at its point of the surface, at every turn.
  for (int turn = 0; turn < 2; ++turn) {
    const double degrees = v->angles[2];
    const CPoint point = TopViewPixel(*v, v->cursorX[0], v->cursorZ[0], degrees);
    CPoint a, b;
    ASSERT_TRUE(v->ObjectPoints(*v->objects[1], a, b));
    EXPECT_NEAR(a.x, point.x, 1) << degrees;
    EXPECT_NEAR(a.y, point.y, 1) << degrees;
    EXPECT_GT(Ink(*v, {point.x - 3, point.y - 3, point.x + 4, point.y + 4}, objectColour), 2) << degrees;
    Key(*v, 'E');
  }
}

// A tag's label dragged away from its point in the top view: the left
// cursor put in the middle of the plane by a click, Ctrl+L tags it, Ctrl+E
// goes to Select mode; the label, pressed on its text and dragged 40 right
// and 30 down, is drawn there and no longer at its old place, while its
// arrow still ends at the surface point; Ctrl+Z puts it back and Ctrl+Y
// moves it again. Turned by E, the point moves with the surface and the
// label keeps its place beside it.
TEST_F(Graph3DWindow, ATagsLabelDraggedAwayFromItsPoint) {
  ASSERT_NE(RunPlane(), nullptr);
  CG3DDraw* v = AddPerformanceWindow();
  ASSERT_NE(v, nullptr);
  Key(*v, 'Y');
  Key(*v, VK_F8);
  ASSERT_TRUE(v->InCursorMode());
  auto mouse = [&](MouseAction action, CPoint p) {
    Backend().InjectMouse(*v, action, MouseButton::Left, p, 0, 0);
    PumpPendingMessages();
  };
  mouse(MouseAction::Click, TopViewPixel(*v, 2.0, 2.5, 0.0));
  ASSERT_NEAR(v->cursorX[0], 2.0, 0.1);
  Press('L', MOD_CONTROL);
  ASSERT_EQ(v->objects.size(), 1u);
  v->SetFocus();
  Press('E', MOD_CONTROL);
  ASSERT_FALSE(v->InCursorMode());
  const int colour = v->defaultObjectColor, selected = v->selectColor;
  const double x = v->cursorX[0], z = v->cursorZ[0];
  // The text stands on the label point, right of it and above it, a line
  // under it.
  auto text = [](CPoint label) { return CRect{label.x + 1, label.y - 12, label.x + 40, label.y + 1}; };
  auto point = [&](double degrees) {
    const CPoint p = TopViewPixel(*v, x, z, degrees);
    return CRect{p.x - 3, p.y - 3, p.x + 4, p.y + 4};
  };
  CPoint at, label;
  ASSERT_TRUE(v->ObjectPoints(*v->objects.front(), at, label));
  EXPECT_NEAR(at.x, TopViewPixel(*v, x, z, 0.0).x, 1);
  EXPECT_NEAR(at.y, TopViewPixel(*v, x, z, 0.0).y, 1);
  EXPECT_EQ(label.x - at.x, 20);
  EXPECT_EQ(label.y - at.y, -40);
  const CPoint moved{label.x + 40, label.y + 30};
  ASSERT_GT(Ink(*v, text(label), colour), 3);
  ASSERT_EQ(Ink(*v, text(moved), colour), 0);

  const CPoint grip{label.x + 8, label.y - 6};
  mouse(MouseAction::Press, grip);
  mouse(MouseAction::Move, {grip.x + 20, grip.y + 15});
  mouse(MouseAction::Move, {grip.x + 40, grip.y + 30});
  mouse(MouseAction::Release, {grip.x + 40, grip.y + 30});
  ASSERT_EQ(v->objects.size(), 1u);
  const PlotObject& tag = *v->objects.front();
  EXPECT_TRUE(tag.flags & kObjectSelected);
  CPoint a, b;
  ASSERT_TRUE(v->ObjectPoints(tag, a, b));
  EXPECT_EQ(a.x, at.x);
  EXPECT_EQ(a.y, at.y);
  EXPECT_EQ(b.x, moved.x);
  EXPECT_EQ(b.y, moved.y);
  EXPECT_GT(Ink(*v, text(moved), selected), 3);
  EXPECT_EQ(Ink(*v, text(label), selected), 0);
  EXPECT_GT(Ink(*v, point(0.0), selected), 2) << "the arrow left the surface point";
  ASSERT_NE(v->CurrentUndo(), nullptr);
  EXPECT_EQ(v->CurrentUndo()->name, "Move");
  Press('Z', MOD_CONTROL);
  ASSERT_TRUE(v->ObjectPoints(*v->objects.front(), a, b));
  EXPECT_EQ(b.x, label.x);
  EXPECT_EQ(b.y, label.y);
  Press('Y', MOD_CONTROL);
  ASSERT_TRUE(v->ObjectPoints(*v->objects.front(), a, b));
  EXPECT_EQ(b.x, moved.x);
  EXPECT_EQ(b.y, moved.y);

  // Turned: the arrow on the point's new place, the label 40 right and 10
  // below it, drawn there.
  Key(*v, 'E');
  const CPoint turned = TopViewPixel(*v, x, z, 10.0);
  ASSERT_NE(turned.x, at.x);
  ASSERT_TRUE(v->ObjectPoints(*v->objects.front(), a, b));
  EXPECT_NEAR(a.x, turned.x, 1);
  EXPECT_NEAR(a.y, turned.y, 1);
  EXPECT_EQ(b.x - a.x, 60);
  EXPECT_EQ(b.y - a.y, -10);
  const int ink = v->objects.front()->flags & kObjectSelected ? selected : colour;
  EXPECT_GT(Ink(*v, point(10.0), ink), 2);
  EXPECT_GT(Ink(*v, text(b), ink), 3);
}


// A tag's point dragged to another point of the surface, in the top view:
// the left cursor's tag (F8, a click, Ctrl+L), selected by a click on its
// label in Select mode. A new tag is locked: a drag from its point leaves
// the point where it was. Its Lock box cleared in its dialog (a double
// click) and selected again, the point pressed and dropped a pixel beside grid point
// X = 1 + 10 x 0.05, Z = 1 + 30 x 0.075 goes there: the text shows that
// point's X, X + Z and Z, the arrow ends on it and the label stays where
// it was. Ctrl+Z takes it back, Ctrl+Y moves it again; turned by E, the
// arrow follows the new point.
TEST_F(Graph3DWindow, ATagsPointDraggedToAnotherPointOfTheSurface) {
  ASSERT_NE(RunPlane(), nullptr);
  CG3DDraw* v = AddPerformanceWindow();
  ASSERT_NE(v, nullptr);
  Key(*v, 'Y');
  Key(*v, VK_F8);
  auto mouse = [&](MouseAction action, CPoint p) {
    Backend().InjectMouse(*v, action, MouseButton::Left, p, 0, 0);
    PumpPendingMessages();
  };
  auto drag = [&](CPoint from, CPoint to) {
    mouse(MouseAction::Press, from);
    mouse(MouseAction::Move, {(from.x + to.x) / 2, (from.y + to.y) / 2});
    mouse(MouseAction::Move, to);
    mouse(MouseAction::Release, to);
  };
  auto values = [&] {
    const std::string shown = v->TagText(*v->objects.front());
    std::vector<double> xyz;
    for (size_t from = 0; from <= shown.size();) {
      const size_t comma = std::min(shown.find(',', from), shown.size());
      xyz.push_back(ParseValue(shown.substr(from, comma - from).c_str()));
      from = comma + 1;
    }
    return xyz;
  };
  mouse(MouseAction::Click, TopViewPixel(*v, 2.0, 2.5, 0.0));
  Press('L', MOD_CONTROL);
  ASSERT_EQ(v->objects.size(), 1u);
  v->SetFocus();
  Press('E', MOD_CONTROL);
  const double x0 = v->objects.front()->x1, z0 = v->objects.front()->dimension;
  EXPECT_TRUE(v->objects.front()->kind & kObjectAnchored) << "a new tag is locked";
  CPoint a, b;
  ASSERT_TRUE(v->ObjectPoints(*v->objects.front(), a, b));
  mouse(MouseAction::Click, {b.x + 8, b.y - 6});
  ASSERT_TRUE(v->objects.front()->flags & kObjectSelected);

  const double x = 1.0 + 10 * 0.05, z = 1.0 + 30 * 0.075;
  const CPoint target = TopViewPixel(*v, x, z, 0.0), drop{target.x + 1, target.y - 1};
  ASSERT_GT(std::abs(target.x - a.x) + std::abs(target.y - a.y), 40);
  const CRect head{target.x - 3, target.y - 3, target.x + 4, target.y + 4};
  const int selected = v->selectColor;
  ASSERT_EQ(Ink(*v, head, selected), 0);

  // Locked: the point stays.
  drag(a, drop);
  ASSERT_EQ(v->objects.size(), 1u);
  EXPECT_EQ(v->objects.front()->x1, x0);
  EXPECT_EQ(v->objects.front()->dimension, z0);
  EXPECT_EQ(Ink(*v, head, selected), 0);

  // Unlocked in its dialog.
  int opened = 0;
  SetModalRunner(DialogUser([&](CDialog& d) {
    ++opened;
    EXPECT_EQ(d.GetWindowText(), "Tag");
    ASSERT_NE(d.GetDlgItem(111), nullptr);
    ClickOn(d.GetDlgItem(111));
    ClickOn(d.GetDlgItem(IDOK));
  }));
  ASSERT_TRUE(v->ObjectPoints(*v->objects.front(), a, b));
  Backend().InjectMouse(*v, MouseAction::DoubleClick, MouseButton::Left, {b.x + 8, b.y - 6}, 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(opened, 1);
  ASSERT_FALSE(v->objects.front()->kind & kObjectAnchored);
  // The dialog lets it go; a click selects it again.
  mouse(MouseAction::Click, {b.x + 8, b.y - 6});
  ASSERT_TRUE(v->objects.front()->flags & kObjectSelected);

  const CPoint label = b;
  drag(a, drop);
  ASSERT_EQ(v->objects.size(), 1u);
  auto expectMoved = [&](const char* when) {
    const PlotObject& tag = *v->objects.front();
    EXPECT_NEAR(tag.x1, x, 1e-12) << when;
    EXPECT_NEAR(tag.y1, x + z, 1e-6) << when;
    EXPECT_NEAR(tag.dimension, z, 1e-12) << when;
    const std::vector<double> xyz = values();
    ASSERT_EQ(xyz.size(), 3u) << when;
    EXPECT_NEAR(xyz[0], x, 1e-3) << when;
    EXPECT_NEAR(xyz[1], x + z, 1e-3) << when;
    EXPECT_NEAR(xyz[2], z, 1e-3) << when;
    CPoint p, q;
    ASSERT_TRUE(v->ObjectPoints(tag, p, q));
    EXPECT_NEAR(p.x, target.x, 1) << when;
    EXPECT_NEAR(p.y, target.y, 1) << when;
    EXPECT_EQ(q.x, label.x) << when;
    EXPECT_EQ(q.y, label.y) << when;
    EXPECT_GT(Ink(*v, head, tag.flags & kObjectSelected ? selected : tag.textColour), 2) << when;
  };
  expectMoved("dropped");
  ASSERT_NE(v->CurrentUndo(), nullptr);
  EXPECT_EQ(v->CurrentUndo()->name, "Move");
  Press('Z', MOD_CONTROL);
  EXPECT_EQ(v->objects.front()->x1, x0);
  EXPECT_EQ(v->objects.front()->dimension, z0);
  EXPECT_EQ(Ink(*v, head, selected), 0);
  Press('Y', MOD_CONTROL);
  expectMoved("redone");

  Key(*v, 'E');
  const CPoint turned = TopViewPixel(*v, x, z, 10.0);
  ASSERT_TRUE(v->ObjectPoints(*v->objects.front(), a, b));
  EXPECT_NEAR(a.x, turned.x, 1);
  EXPECT_NEAR(a.y, turned.y, 1);
  EXPECT_NEAR(values()[2], z, 1e-3);
}

}  // namespace
}  // namespace kv::test
