// Analysis mode as a designer uses it: a SPICE text circuit opened, Alt+1
// (Analysis > Transient) opens "Transient Analysis" and the Limits dialog,
// F2 runs, and the picture holds the curve where the closed form puts it;
// the same for an AC magnitude on log axes and a DC sweep of a diode.
// Stop, Pause and closing during a run; a build error; zoom, its undo and
// the cursors on a known sine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/open_documents.h"
#include "app/settings_file.h"
#include "analysis_plot_fixture.h"
#include "status_watch.h"
#include "ui/status_bar2.h"
#include "circuit/analysis_records.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "platform/files.h"
#include "platform/program_folder.h"
#include "platform/tooltip.h"
#include "plot/analysis_window.h"
#include "ui/circuit_text_view.h"
#include "ui/draw_context.h"
#include "ui/file_kinds.h"
#include "ui/message_dialog.h"
#include "ui/text_window.h"

using namespace kv;
using namespace kv::platform;

namespace {

constexpr double kR = 1e3, kC = 1e-6;
// The thermal voltage kT/q at 27 degrees.
constexpr double kVt = 1.380649e-23 * 300.15 / 1.602176634e-19;

using test::AnalysisPlot;
using test::CountColour;
using test::kSineDeck;
using test::CountDark;

const char kRcDeck[] =
    "rc step\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in a 1k\nC1 a 0 1u\n.tran 0.1m 5m\n.plot tran v(a)\n.end\n";

TEST_F(AnalysisPlot, TransientOfAnRcStepDrawsTheClosedForm) {
  CTxtDraw* doc = OpenDeck("rc.ckt", kRcDeck);
  ASSERT_NE(doc, nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr) << (messages.empty() ? "" : messages[0]);
  EXPECT_EQ(GetUiState().analysis.currentAnalysis, 0);
  EXPECT_EQ(view->frame->GetTitle(), "Transient Analysis");
  // The menus of analysis mode: the analysis, Scope and Monte Carlo popups
  // instead of Component, Analysis and Design.
  CMenu* bar = GetMainFrame()->GetMenu();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetMenuString(4, MF_BYPOSITION), "&Transient");
  EXPECT_EQ(bar->GetMenuString(5, MF_BYPOSITION), "&Scope");
  EXPECT_EQ(bar->GetMenuString(6, MF_BYPOSITION), "&Monte Carlo");
  // The Limits dialog shows the deck's limits and its curve row.
  CAnalysisLimitsDlg* limits = AnalysisLimitsDialog();
  ASSERT_NE(limits, nullptr);
  EXPECT_EQ(limits->GetDlgItemText(17131), "5M");
  EXPECT_EQ(limits->GetDlgItemText(CAnalysisLimitsDlg::CellId(0, 2)), "V(A)");

  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 1u);
  const PlotCurve& c = *view->curves[0];
  // X keeps the run's time range; Y is scaled to the data (0..0.993 V) in
  // five grids: four steps of 0.25 cover it, the axis spans five.
  EXPECT_EQ(c.low[0], 0.0);
  EXPECT_NEAR(c.high[0], 5e-3, 1e-15);
  EXPECT_EQ(c.low[1], 0.0);
  EXPECT_NEAR(c.high[1], 1.25, 1e-12);
  EXPECT_NEAR(c.grid[1], 0.25, 1e-12);
  EXPECT_NEAR(c.grid[0], 1e-3, 1e-15);
  ExpectCurveAt(*view, c, {0.2e-3, 0.5e-3, 1e-3, 1.5e-3, 2e-3, 3e-3, 4e-3, 4.8e-3},
                [](double t) { return 1.0 - std::exp(-t / (kR * kC)); });
  SaveScreenshot(*view, "transient_plot_window.png");
  // The run leaves the view in Scale mode.
  EXPECT_EQ(view->editMode, kModeScale);

  // Closing the plot window leaves analysis mode and gives the menus back.
  view->frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  EXPECT_EQ(AnalysisPlotView(), nullptr);
  EXPECT_EQ(GetUiState().analysis.currentAnalysis, -1);
  EXPECT_EQ(bar->GetMenuString(5, MF_BYPOSITION), "&Analysis");
  EXPECT_EQ(bar->GetMenuString(2, MF_BYPOSITION), "&Component");
  EXPECT_EQ(bar->GetMenuString(6, MF_BYPOSITION), "&Design");
}

TEST_F(AnalysisPlot, AcMagnitudeOnLogAxes) {
  ASSERT_NE(OpenDeck("lowpass.ckt", "rc lowpass\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac dec 20 10 100k\n"
                                    ".plot ac vm(out)\n.end\n"),
            nullptr);
  CG2DDraw* view = Enter(1);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->frame->GetTitle(), "AC Analysis");
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 1u);
  const PlotCurve& c = *view->curves[0];
  // Frequency by decades, the magnitude on a linear scale.
  EXPECT_FALSE(c.linear[0]);
  EXPECT_TRUE(c.linear[1]);
  EXPECT_NEAR(c.low[0], 10.0, 1e-9);
  EXPECT_NEAR(c.high[0], 1e5, 1e-6);
  const double fc = 1.0 / (2 * M_PI * kR * kC);
  ExpectCurveAt(*view, c, {20.0, 100.0, 159.0, 500.0, 2e3, 1e4, 5e4},
                [fc](double f) { return 1.0 / std::sqrt(1.0 + (f / fc) * (f / fc)); });
  SaveScreenshot(*view, "ac_plot_window.png");
}

TEST_F(AnalysisPlot, DcSweepOfADiode) {
  // An ideal diode behind 1k: V1 = Va + R Is (exp(Va / Vt) - 1), solved
  // here by bisection for Va.
  CG2DDraw* view = OpenAndRun("diode.ckt",
                              "diode\nV1 in 0 0\nR1 in a 1k\nD1 a 0 dx\n.model dx d(is=1e-14)\n"
                              ".dc V1 0 2 0.01\n.plot dc v(a)\n.end\n", 2);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 1u);
  const PlotCurve& c = *view->curves[0];
  EXPECT_NEAR(c.low[0], 0.0, 1e-12);
  EXPECT_NEAR(c.high[0], 2.0, 1e-12);
  auto va = [](double v1) {
    double lo = 0.0, hi = v1;
    for (int i = 0; i < 200; ++i) {
      const double mid = (lo + hi) / 2;
      (mid + kR * 1e-14 * (std::exp(mid / kVt) - 1.0) > v1 ? hi : lo) = mid;
    }
    return lo;
  };
  ExpectCurveAt(*view, c, {0.1, 0.3, 0.5, 0.6, 0.8, 1.2, 1.9}, va);
}

// A deck without .PLOT gets three plotted rows with nothing in them: the
// first takes its one analog node, the others the digital nodes after it,
// as states; the run keeps the stimulus's steps.
TEST_F(AnalysisPlot, EmptyRowsTakeTheDigitalNodesAfterTheAnalogOnes) {
  CG2DDraw* view = OpenAndRun("mixed.ckt",
                              "mixed\nU1 STIM(1,1) $G_DPWR $G_DGND D0 IO 0NS 0 100NS 1 200NS 0\n"
                              "U2 STIM(1,1) $G_DPWR $G_DGND D1 IO 0NS 1 150NS 0\n.MODEL IO UIO ()\n"
                              "V1 a 0 2\nR1 a 0 1k\n.tran 1n 300n 0 1n\n.end\n",
                              0);
  ASSERT_NE(view, nullptr) << (messages.empty() ? "" : messages[0]);
  ASSERT_TRUE(messages.empty()) << messages[0];
  std::vector<std::string> y;
  for (const AnalysisCurveRow& row : view->CurveRows(0)) y.push_back(row.yExpr);
  EXPECT_EQ(y, (std::vector<std::string>{"v(A)", "d(D0)", "d(D1)"}));
  ASSERT_EQ(view->curves.size(), 3u);
  EXPECT_FALSE(view->curves[0]->digital);
  for (int k : {1, 2}) EXPECT_TRUE(view->curves[size_t(k)]->digital) << k;
  // The points each curve keeps, where its state changes and at the run's
  // end: D0 high from 100 ns to 200 ns, D1 low from 150 ns.
  struct Point {
    double t;
    const char* state;
  };
  const std::vector<Point> expected[2] = {{{0, "0"}, {100e-9, "1"}, {200e-9, "0"}, {300e-9, "0"}},
                                          {{0, "1"}, {150e-9, "0"}, {300e-9, "0"}}};
  for (int k = 0; k < 2; ++k) {
    const PlotCurve& d = *view->curves[size_t(k) + 1];
    ASSERT_EQ(d.runLast[0] - d.runFirst[0] + 1, int(expected[k].size())) << d.yText;
    for (size_t i = 0; i < expected[k].size(); ++i) {
      const int sample = d.runFirst[0] + int(i);
      EXPECT_NEAR(view->GetSample(d.column[0], sample), expected[k][i].t, 1e-12) << d.yText << " " << i;
      EXPECT_EQ(d.DigitalValueText(view->GetSample(d.column[1], sample)), expected[k][i].state) << d.yText << " " << i;
    }
  }
}

// A colour the same as the plot's background is drawn in its opposite;
// the curve row keeps the colour the user chose.
TEST_F(AnalysisPlot, DrawingKeepsTheStoredCurveColour) {
  ASSERT_NE(OpenDeck("rc.ckt", kRcDeck), nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  AnalysisCurveRow& row = view->Analysis().rows[0][0];
  row.lineColour = view->plotBackColor;
  Run();
  ASSERT_EQ(view->curves.size(), 1u);
  EXPECT_EQ(row.lineColour, view->plotBackColor);
  EXPECT_EQ(view->CurveColor(*view->curves[0]), view->plotBackColor ^ 15);
  ExpectCurveAt(*view, *view->curves[0], {1e-3, 3e-3}, [](double t) { return 1.0 - std::exp(-t / (kR * kC)); });
}

TEST_F(AnalysisPlot, StopPauseAndCloseDuringARun) {
  ASSERT_NE(OpenDeck("rc.ckt", "rc step\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in a 1k\nC1 a 0 1u\n"
                               ".tran 1u 5m 0 1u\n.plot tran v(a)\n.end\n"),
            nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  CMainFrame* main = GetMainFrame();
  auto lastTime = [&] {
    const PlotCurve& c = *view->curves[0];
    return view->GetSample(c.column[0], c.currentSample);
  };
  // Stop: the run ends early, the window stays.
  main->PostMessage(WM_COMMAND, MAKEWPARAM(kCmdRun, 0));
  main->PostMessage(WM_COMMAND, MAKEWPARAM(kCmdStop, 0));
  PumpPendingMessages();
  ASSERT_FALSE(view->curves.empty());
  EXPECT_LT(lastTime(), 4.9e-3);
  EXPECT_FALSE(GetRunControl().runActive);
  EXPECT_EQ(AnalysisPlotView(), view);

  // Pause, then resume (Ctrl+Space): the run goes on to its end.
  main->PostMessage(WM_COMMAND, MAKEWPARAM(kCmdRun, 0));
  main->PostMessage(WM_COMMAND, MAKEWPARAM(kCmdPause, 0));
  main->PostMessage(WM_COMMAND, MAKEWPARAM(kCmdResume, 0));
  PumpPendingMessages();
  EXPECT_NEAR(lastTime(), 5e-3, 1e-12);
  EXPECT_FALSE(GetRunControl().pauseWaiting);

  // Closing the window during a run stops it, then the window closes.
  main->PostMessage(WM_COMMAND, MAKEWPARAM(kCmdRun, 0));
  view->frame->PostMessage(WM_CLOSE);
  PumpPendingMessages();
  PumpPendingMessages();
  EXPECT_EQ(AnalysisPlotView(), nullptr);
  EXPECT_EQ(GetUiState().analysis.currentAnalysis, -1);
  EXPECT_FALSE(GetRunControl().runActive);
}

// Takes a copy of the plot's picture while the run goes on: its message,
// posted before the run, comes back through the run's key poll, and puts
// itself at the back of the queue until the run is a good way through.
class PlotSnapshot : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_USER) return CWnd::WindowProc(message, wParam, lParam);
    const PlotCurve* c = view && !view->curves.empty() ? view->curves[0].get() : nullptr;
    if (!c || c->currentSample < 0 || view->GetSample(c->column[0], c->currentSample) < after) {
      PostMessage(WM_USER);
      return 0;
    }
    image = view->BackingImage();
    newest = view->GetSample(c->column[0], c->currentSample);
    curve.low[0] = c->low[0], curve.high[0] = c->high[0], curve.low[1] = c->low[1], curve.high[1] = c->high[1];
    curve.plotLeft = c->plotLeft, curve.plotRight = c->plotRight;
    curve.plotTop = c->plotTop, curve.plotBottom = c->plotBottom;
    // The newest points wait in the live path until the next drawing.
    drawnToX = c->livePath.empty() ? c->lastPixelX : c->livePath.front().x;
    running = GetRunControl().runActive;
    return 0;
  }
  CG2DDraw* view = nullptr;
  double after = 0.0;
  PixelImage image;
  PlotCurve curve;
  double newest = -1.0;
  int drawnToX = 0;
  bool running = false;
};

// While the run goes on, the points drawn so far lie where the closed form
// puts them, and nothing is drawn beyond the newest point. (The
// run has points enough to last many turns of the key poll, which serves
// the queue at a bounded rate.)
TEST_F(AnalysisPlot, NewSegmentsAreDrawnWhileTheRunGoesOn) {
  ASSERT_NE(OpenDeck("rc.ckt", "rc step\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in a 1k\nC1 a 0 1u\n"
                               ".tran 50n 5m 0 50n\n.plot tran v(a)\n.end\n"),
            nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  PlotSnapshot snapshot;
  ASSERT_TRUE(snapshot.CreateWindowObj("KvPlotSnapshot", "", 0, CRect{0, 0, 1, 1}, GetMainFrame(), 4242));
  snapshot.view = view;
  snapshot.after = 2.6e-3;
  GetMainFrame()->PostMessage(WM_COMMAND, MAKEWPARAM(kCmdRun, 0));
  snapshot.PostMessage(WM_USER);
  PumpPendingMessages();
  ASSERT_TRUE(snapshot.running);
  ASSERT_GT(snapshot.newest, 2.6e-3);
  ASSERT_LT(snapshot.newest, 4e-3);
  DrawContext colours;
  const uint32_t pixel = PixelImage::FromColor(colours.ColorOf(view->CurveColor(*view->curves[0]))) & 0xffffff;
  const PlotCurve& c = snapshot.curve;
  auto curveRows = [&](double t) {
    int nearest = 1 << 20;
    const int px = PixelX(c, t);
    const int py = PixelY(c, 1.0 - std::exp(-t / (kR * kC)));
    for (int x = px - 1; x <= px + 1; ++x)
      for (int y = c.plotTop + 1; y < c.plotBottom; ++y)
        if ((snapshot.image.Pixel(x, y) & 0xffffff) == pixel) nearest = std::min(nearest, std::abs(y - py));
    return nearest;
  };
  // Drawn so far: at least the first millisecond (what the run adds in one
  // drawing's time is far less), on the closed form up to its last pixel.
  ASSERT_GT(snapshot.drawnToX, PixelX(c, 1e-3) + 1);
  for (double t : {0.3e-3, 1e-3, 2e-3, 0.95 * snapshot.newest}) {
    if (PixelX(c, t) + 1 < snapshot.drawnToX) {
      EXPECT_LE(curveRows(t), 1) << t;
    }
  }
  for (double t : {snapshot.newest + 0.3e-3, 4.5e-3}) EXPECT_EQ(curveRows(t), 1 << 20) << t;
}

static std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A model card with a parameter the diode does not know: entering analysis
// mode writes the warning to the numeric output at once and says so in the
// self-closing note; the Limits dialog is at hand. A clean deck shows no
// note, and its empty numeric output goes when the mode is left.
TEST_F(AnalysisPlot, EnteringWithModelWarningsPointsToTheNumericOutput) {
  ASSERT_NE(OpenDeck("warn.ckt", "warn\nV1 in 0 1\nR1 in a 1k\nD1 a 0 dx\n.model dx d(is=1e-14 foo=3)\n"
                                 ".tran 1m\n.end\n"),
            nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr) << (messages.empty() ? "" : messages[0]);
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "Check Numeric Output window for warnings.");
  EXPECT_TRUE(noteTimed);  // it closes itself after the "Warning Time"
  CAnalysisLimitsDlg* limits = AnalysisLimitsDialog();
  ASSERT_NE(limits, nullptr);
  EXPECT_TRUE(limits->IsWindowVisible());
  const std::string output = ReadFile(view->NumericOutputPath(0));
  EXPECT_NE(output.find("Time Range"), std::string::npos) << output;
  EXPECT_NE(output.find("Warning unknown parameter FOO in model DX.\r\n"), std::string::npos) << output;
  LeaveAnalysisMode();
  // The file with the warnings stays for Numeric Output (F5).
  EXPECT_EQ(ReadFile(ProgramFolder() + "/warn.TNO"), output);

  // With a "Warning Time" of 0 the note is not shown at all.
  GetPreferences().warningTime = 0;
  ASSERT_NE(Enter(0), nullptr);
  EXPECT_EQ(notes.size(), 1u);
  LeaveAnalysisMode();
  GetPreferences().warningTime = 3.0;

  ASSERT_NE(OpenDeck("clean.ckt", kRcDeck), nullptr);
  ASSERT_NE(Enter(0), nullptr);
  EXPECT_EQ(notes.size(), 1u);
  EXPECT_TRUE(ReadFile(ProgramFolder() + "/clean.TNO").empty());
  LeaveAnalysisMode();
  EXPECT_NE(platform::FileExists(ProgramFolder() + "/clean.TNO"), 0);
}

// The "Number of Grids" preference of the user's settings file: the RC
// step's 0..0.993 V in ten grids is 0..1.2 V in steps of 0.12 (nine steps
// of 0.12 cover it), the run's 5 ms in 0.5 ms; a count below 2 is taken
// as 2: one step of 1 V covers the data, the axis spans two.
class GridPreference : public test::AnalysisPlot {
 protected:
  void SetUp() override {}
  CG2DDraw* StartWithGrids(const char* grids) {
    AppFixture::SetUp();
    std::ofstream(SettingsFilePath(), std::ios::binary)
        << "[Main]\r\nFileType=KRVN.DAT\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n[Preferences]\r\nNumber of Grids="
        << grids << "\r\n";
    LoadSettingsFile();  // as the program's start-up reads it
    if (!Start()) return nullptr;
    return OpenAndRun("rc.ckt", kRcDeck, 0);
  }
};

TEST_F(GridPreference, TenGrids) {
  CG2DDraw* view = StartWithGrids("10");
  ASSERT_NE(view, nullptr);
  const PlotCurve& c = *view->curves[0];
  EXPECT_NEAR(c.high[1], 1.2, 1e-12);
  EXPECT_NEAR(c.grid[1], 0.12, 1e-12);
  EXPECT_NEAR(c.grid[0], 0.5e-3, 1e-15);
}

TEST_F(GridPreference, AtLeastTwo) {
  CG2DDraw* view = StartWithGrids("1");
  ASSERT_NE(view, nullptr);
  const PlotCurve& c = *view->curves[0];
  EXPECT_NEAR(c.high[1], 2.0, 1e-12);
  EXPECT_NEAR(c.grid[1], 1.0, 1e-12);
  EXPECT_NEAR(c.grid[0], 2.5e-3, 1e-15);
}

TEST_F(AnalysisPlot, BuildErrorLeavesTheModeWithTheStatementSelected) {
  CTxtDraw* doc = OpenDeck("bad.ckt", "bad model\nV1 in 0 1\nR1 in a 1k\nD1 a 0 nosuch\n.tran 1m\n.end\n");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Enter(0), nullptr);
  EXPECT_EQ(GetUiState().analysis.currentAnalysis, -1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("NOSUCH"), std::string::npos) << messages[0];
  // The failing statement (line 3) is selected in the circuit's text.
  int start = 0, end = 0;
  doc->textEditor.GetSel(start, end);
  EXPECT_EQ(start, doc->textEditor.LineIndex(3));
  EXPECT_GT(end, start);
  EXPECT_FALSE(doc->textEditor.IsReadOnly());
}

// Zoom-In halves the ranges about their centre; Edit > Undo gives the
// scales back; the zoom box dragged with the mouse sets them to the box.
TEST_F(AnalysisPlot, ZoomAndZoomBoxWithTheirUndoStep) {
  CG2DDraw* view = OpenAndRun("rc.ckt", kRcDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 1u);
  PlotCurve& c = *view->curves[0];
  view->SetFocus();
  Press(VK_ADD, MOD_CONTROL);
  EXPECT_NEAR(c.low[0], 1.25e-3, 1e-12);
  EXPECT_NEAR(c.high[0], 3.75e-3, 1e-12);
  EXPECT_NEAR(c.low[1], 0.3125, 1e-12);
  EXPECT_NEAR(c.high[1], 0.9375, 1e-12);
  Press('Z', MOD_CONTROL);
  EXPECT_NEAR(c.low[0], 0.0, 1e-12);
  EXPECT_NEAR(c.high[0], 5e-3, 1e-12);
  EXPECT_NEAR(c.high[1], 1.25, 1e-12);

  // A box from 1 ms, 0.9 V to 2 ms, 0.3 V.
  const CPoint a{PixelX(c, 1e-3), PixelY(c, 0.9)}, b{PixelX(c, 2e-3), PixelY(c, 0.3)};
  Backend().InjectMouse(*view, MouseAction::Press, MouseButton::Left, a, 0, 0);
  Backend().InjectMouse(*view, MouseAction::Move, MouseButton::Left, b, 0, 0);
  Backend().InjectMouse(*view, MouseAction::Release, MouseButton::Left, b, 0, 0);
  PumpPendingMessages();
  const double pixelX = 5e-3 / (c.plotRight - c.plotLeft), pixelY = 1.2 / (c.plotBottom - c.plotTop);
  EXPECT_NEAR(c.low[0], 1e-3, pixelX);
  EXPECT_NEAR(c.high[0], 2e-3, pixelX);
  EXPECT_NEAR(c.low[1], 0.3, pixelY);
  EXPECT_NEAR(c.high[1], 0.9, pixelY);
  Press('Z', MOD_CONTROL);
  EXPECT_NEAR(c.high[0], 5e-3, 1e-12);
}

// Cursor functions on a sine of 1 kHz, amplitude 2, over two periods.
TEST_F(AnalysisPlot, CursorFunctionsOnAKnownSine) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 1u);
  view->SetFocus();
  Press(VK_F8);  // Cursor mode
  ASSERT_TRUE(view->cursorMode);
  const PlotCurve& c = *view->curves[0];
  EXPECT_NEAR(c.cursorX[0], 0.0, 1e-12);
  struct Step {
    unsigned function;  // chosen from the menu (0: none, a key moves)
    int key;
    double x, y;
  };
  // From t = 0 each function goes right (the last cursor key): the peak at
  // 0.25 ms, the valley at 0.75 ms, the peak at 1.25 ms, the valley at
  // 1.75 ms; Left from there finds the valley before it.
  const Step steps[] = {
      {kCursorPeak, 0, 0.25e-3, 2.0},   {kCursorValley, 0, 0.75e-3, -2.0}, {kCursorPeak, 0, 1.25e-3, 2.0},
      {kCursorValley, 0, 1.75e-3, -2.0}, {0, VK_LEFT, 0.75e-3, -2.0},
  };
  for (const Step& s : steps) {
    if (s.function) view->SendMessage(WM_COMMAND, MAKEWPARAM(s.function, 0));
    if (s.key) Press(s.key);
    EXPECT_NEAR(c.cursorX[0], s.x, 2.1e-6) << s.function;
    EXPECT_NEAR(c.cursorY[0], s.y, 1e-3) << s.function;
  }
  // The next crossing of 0 V after the valley at 0.75 ms is at 1 ms.
  const int run = view->FindRunOfSample(c.cursorSample[0], 0);
  ASSERT_GE(view->MoveCursorTo(0, 0.0, 0, c.column[1], c.cursorSample[0] + 1 - c.runFirst[0], run), 0);
  EXPECT_NEAR(c.cursorX[0], 1e-3, 1e-7);
  // The extremes of both periods (either of the equal ones).
  view->SendMessage(WM_COMMAND, MAKEWPARAM(kCursorGlobalLow, 0));
  EXPECT_NEAR(c.cursorY[0], -2.0, 1e-3);
  EXPECT_NEAR(std::fmod(c.cursorX[0], 1e-3), 0.75e-3, 2.1e-6);

}


// The cursor table under the plot, the trackers and Normalize At Cursor on
// the same sine: the left cursor on the peak at 0.25 ms (2 V), the right
// one where a run starts it, on the last point (2 ms, 0 V).
TEST_F(AnalysisPlot, CursorTableTrackersAndNormalizeOnAKnownSine) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 1u);
  view->SetFocus();
  Press(VK_F8);
  ASSERT_TRUE(view->cursorMode);
  view->SendMessage(WM_COMMAND, MAKEWPARAM(kCursorPeak, 0));
  PlotCurve& c = *view->curves[0];
  ASSERT_NEAR(c.cursorX[0], 0.25e-3, 2.1e-6);
  ASSERT_NEAR(c.cursorX[1], 2e-3, 1e-9);
  const double right = 2.0 * std::sin(2 * M_PI * 1e3 * c.cursorX[1]);
  std::vector<std::string> cells = view->CursorTableTexts(0);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_NEAR(ParseValue(cells[0].c_str()), 2.0, 1e-3) << cells[0];
  EXPECT_NEAR(ParseValue(cells[1].c_str()), right, 1e-3) << cells[1];
  EXPECT_NEAR(ParseValue(cells[2].c_str()), right - 2.0, 1e-3) << cells[2];
  // The slope between the cursors in volts per second, 3 digits.
  const double slope = (right - 2.0) / (c.cursorX[1] - c.cursorX[0]);
  EXPECT_NEAR(ParseValue(cells[3].c_str()), slope, 0.01 * std::fabs(slope)) << cells[3];

  // The intercept trackers (Ctrl+I) show the cursor's X at the plot's
  // bottom edge and its Y at the left edge, framed in the tracker colour.
  Press('I', MOD_CONTROL);
  ASSERT_TRUE(view->interceptTrackers);
  view->UpdateWindow();
  const PixelImage& image = view->BackingImage();
  DrawContext colours;
  const uint32_t frame = PixelImage::FromColor(colours.ColorOf(view->trackerFont.colour)) & 0xffffff;
  CDC* dc = view->GetDC();
  for (int kind = 0; kind < 3; ++kind) {
    std::string text;
    const CRect box = view->TrackerRect(*dc, kind, 0, &text);
    ASSERT_FALSE(box.IsRectEmpty()) << kind;
    EXPECT_GE(box.left, c.plotLeft) << kind;
    EXPECT_LE(box.right, c.plotRight) << kind;
    EXPECT_LE(box.bottom, c.plotBottom) << kind;
    EXPECT_EQ(image.Pixel(box.left, (box.top + box.bottom) / 2) & 0xffffff, frame) << kind;
  }
  std::string xText;
  EXPECT_EQ(view->TrackerRect(*dc, 0, 0, &xText).bottom, c.plotBottom - 1);
  EXPECT_NEAR(ParseValue(xText.c_str()), 0.25e-3, 2.1e-6) << xText;
  view->ReleaseDC(dc);

  // Normalize At Cursor divides the curve by its value at the cursor: the
  // peak becomes 1; again, the curve is as it was.
  const double peak = c.cursorY[0];
  Press('N', MOD_CONTROL);
  EXPECT_NEAR(c.cursorY[0], 1.0, 1e-12);
  EXPECT_NEAR(c.maxSeen[1], 1.0, 1e-3);
  EXPECT_NEAR(view->GetSample(c.column[1], c.cursorSample[0] + 250), -1.0, 1e-3);  // the valley, 0.5 ms on
  Press('N', MOD_CONTROL);
  EXPECT_NEAR(c.cursorY[0], peak, 1e-12);
  EXPECT_NEAR(c.maxSeen[1], 2.0, 1e-3);
}


// Align Cursors: a cursor moved in one plot group moves the cursors of the
// other group to the same X; without it the other group keeps its own.
TEST_F(AnalysisPlot, AlignCursorsMovesEveryGroup) {
  CG2DDraw* view = OpenAndRun("two.ckt",
                              "two\nV1 a 0 SIN(0 2 1k)\nR1 a b 1k\nR2 b 0 1k\n.tran 2u 2m 0 2u\n"
                              ".plot tran v(a)\n.plot tran v(b)\n.end\n", 0);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 2u);
  ASSERT_NE(view->curves[0]->plotGroup, view->curves[1]->plotGroup);
  view->SetFocus();
  Press(VK_F8);
  ASSERT_TRUE(view->cursorMode);
  const PlotCurve& a = *view->curves[0];
  const PlotCurve& b = *view->curves[1];
  view->SendMessage(WM_COMMAND, MAKEWPARAM(kCursorPeak, 0));
  EXPECT_NEAR(a.cursorX[0], 0.25e-3, 2.1e-6);
  EXPECT_NEAR(b.cursorX[0], 0.0, 1e-12);
  view->SendMessage(WM_COMMAND, MAKEWPARAM(17188, 0));  // Align Cursors
  EXPECT_NEAR(b.cursorX[0], a.cursorX[0], 1e-12);
  EXPECT_NEAR(b.cursorY[0], 0.5 * a.cursorY[0], 1e-3);  // the divider's half
  view->SendMessage(WM_COMMAND, MAKEWPARAM(kCursorValley, 0));
  EXPECT_NEAR(a.cursorX[0], 0.75e-3, 2.1e-6);
  EXPECT_NEAR(b.cursorX[0], a.cursorX[0], 1e-12);
  view->SendMessage(WM_COMMAND, MAKEWPARAM(17188, 0));
}

}  // namespace

namespace {

// Tags at the cursors on the sine (left cursor on the valley at 0.75 ms,
// -2 V; right cursor on the last point, 2 ms, 0 V): a point tag names the
// valley, a vertical tag measures the 2 V between the cursors with its
// dimension line halfway; it goes with Undo, comes back with Redo and
// follows the scales through a zoom.
TEST_F(AnalysisPlot, TagsAtTheCursorsMeasureAndFollowTheScales) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 1u);
  view->SetFocus();
  Press(VK_F8);
  ASSERT_TRUE(view->cursorMode);
  view->SendMessage(WM_COMMAND, MAKEWPARAM(kCursorValley, 0));
  const PlotCurve& c = *view->curves[0];
  ASSERT_NEAR(c.cursorX[0], 0.75e-3, 2.1e-6);
  DrawContext colours;
  const uint32_t ink = PixelImage::FromColor(colours.ColorOf(view->textColor)) & 0xffffff;

  const int px = PixelX(c, 0.75e-3), py = PixelY(c, -2.0);
  const CRect textBox{px + 20, py - 60, px + 120, py - 40};
  view->UpdateWindow();
  const int darkBefore = CountDark(view->BackingImage(), textBox);
  Press('L', MOD_CONTROL);  // Tag Left Cursor
  ASSERT_EQ(view->objects.size(), 1u);
  const PlotObject& point = *view->objects[0];
  EXPECT_EQ(point.Kind(), unsigned(kObjectPointTag));
  EXPECT_NEAR(point.x1, 0.75e-3, 2.1e-6);
  EXPECT_NEAR(point.y1, -2.0, 1e-3);
  const std::string pointText = view->TagText(point);
  const size_t comma = pointText.find(',');
  ASSERT_NE(comma, std::string::npos) << pointText;
  EXPECT_NEAR(ParseValue(pointText.substr(0, comma).c_str()), 0.75e-3, 1e-5) << pointText;
  EXPECT_NEAR(ParseValue(pointText.substr(comma + 1).c_str()), -2.0, 1e-2) << pointText;
  view->UpdateWindow();
  // The leader from the text (20 right, 40 up) to the valley, and the text.
  EXPECT_GT(CountColour(view->BackingImage(), {px + 9, py - 21, px + 12, py - 18}, ink), 0);
  EXPECT_GT(CountDark(view->BackingImage(), textBox), darkBefore + 10);

  Press('V', MOD_CONTROL | MOD_SHIFT);  // Tag Vertical
  ASSERT_EQ(view->objects.size(), 2u);
  const PlotObject& vertical = *view->objects[0];
  EXPECT_EQ(vertical.Kind(), unsigned(kObjectVerticalTag));
  EXPECT_NEAR(ParseValue(view->TagText(vertical).c_str()), 2.0, 1e-2) << view->TagText(vertical);
  EXPECT_NEAR(vertical.dimension, (0.75e-3 + 2e-3) / 2, 2.1e-6);
  // Its arrows on the dimension line reach the levels of both ends.
  auto dimensionInk = [&] {
    view->UpdateWindow();
    const int x = PixelX(c, vertical.dimension);
    return std::make_pair(CountColour(view->BackingImage(), {x - 1, PixelY(c, 0.0) + 1, x + 2, PixelY(c, 0.0) + 4}, ink),
                          CountColour(view->BackingImage(), {x - 1, PixelY(c, -2.0) - 4, x + 2, PixelY(c, -2.0) - 1}, ink));
  };
  EXPECT_GT(dimensionInk().first, 0);
  EXPECT_GT(dimensionInk().second, 0);
  Press('Z', MOD_CONTROL);
  EXPECT_EQ(view->objects.size(), 1u);
  Press('Y', MOD_CONTROL);
  ASSERT_EQ(view->objects.size(), 2u);
  EXPECT_EQ(view->objects[0]->Kind(), unsigned(kObjectVerticalTag));

  // Zoomed in about the centre, the upper arrow is drawn where 0 V now lies.
  Press(VK_ADD, MOD_CONTROL);
  ASSERT_NEAR(c.low[0], 0.5e-3, 1e-12);
  const PlotObject& zoomed = *view->objects[0];
  view->UpdateWindow();
  const int x = PixelX(c, zoomed.dimension);
  EXPECT_GT(CountColour(view->BackingImage(), {x - 1, PixelY(c, 0.0) + 1, x + 2, PixelY(c, 0.0) + 4}, ink), 0);
  Press('Z', MOD_CONTROL);
  SaveScreenshot(*view, "plot_tags.png");
}

// The tag tools with the mouse: a horizontal tag dragged from near the
// peak at 0.25 ms to near the one at 1.25 ms snaps to both and measures
// the period.
TEST_F(AnalysisPlot, HorizontalTagToolSnapsToTheDataPoints) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 1u);
  const PlotCurve& c = *view->curves[0];
  view->SendMessage(WM_COMMAND, MAKEWPARAM(kModeHorizontalTag, 0));
  const CPoint a{PixelX(c, 0.25e-3) + 1, PixelY(c, 2.0) - 3}, b{PixelX(c, 1.25e-3) - 1, PixelY(c, 2.0) - 3};
  Backend().InjectMouse(*view, MouseAction::Press, MouseButton::Left, a, 0, 0);
  Backend().InjectMouse(*view, MouseAction::Move, MouseButton::Left, b, 0, 0);
  Backend().InjectMouse(*view, MouseAction::Release, MouseButton::Left, b, 0, 0);
  PumpPendingMessages();
  ASSERT_EQ(view->objects.size(), 1u);
  const PlotObject& tag = *view->objects[0];
  EXPECT_EQ(tag.Kind(), unsigned(kObjectHorizontalTag));
  EXPECT_NEAR(tag.y1, 2.0, 1e-3);
  EXPECT_NEAR(tag.y2, 2.0, 1e-3);
  const double pixel = (c.high[0] - c.low[0]) / (c.plotRight - c.plotLeft);
  // Each end snaps within a pixel column of its peak.
  EXPECT_NEAR(ParseValue(view->TagText(tag).c_str()), 1e-3, 3 * pixel) << view->TagText(tag);
  // Delete All Objects takes it off.
  view->SendMessage(WM_COMMAND, MAKEWPARAM(kCmdDeleteAllObjects, 0));
  EXPECT_TRUE(view->objects.empty());
}

// Drawing a curve of more than 100,000 points again (Auto Scale, F6) tells
// in the status bar how far it has come and that Esc stops it, and gives
// the bar its text back at the end; Esc pressed meanwhile stops it.
TEST_F(AnalysisPlot, PlottingALongCurveShowsItsProgressAndStopsOnEsc) {
  CG2DDraw* view = OpenAndRun(
      "long.ckt", "long\nV1 a 0 SIN(0 2 1k)\nR1 a 0 1k\n.tran 1u 120m 0 1u\n.plot tran v(a)\n.end\n", 0);
  ASSERT_NE(view, nullptr);
  ASSERT_GT(view->curves[0]->currentSample, 100000);
  CMainFrame* main = GetMainFrame();
  const std::string before = main->GetStatusText();
  std::vector<std::string> shown;
  {
    test::PaneTextWatch watch(kPaneMain);
    view->SetFocus();
    Press(VK_F6);
    shown = watch.texts;
  }
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.front(), "Press Esc to stop plotting.");
  EXPECT_EQ(shown[1], "Plotting data points for graph V(A) 0% complete. Press Esc to stop plotting.");
  // Then on every twentieth of the points, the share done so far.
  const std::string head = "Plotting data points for graph V(A) ", tail = "% complete. Press Esc to stop plotting.";
  int last = -1;
  for (size_t i = 1; i + 1 < shown.size(); ++i) {
    ASSERT_EQ(shown[i].rfind(head, 0), 0u) << shown[i];
    ASSERT_GT(shown[i].size(), head.size() + tail.size()) << shown[i];
    EXPECT_EQ(shown[i].substr(shown[i].size() - tail.size()), tail) << shown[i];
    const int percent = std::atoi(shown[i].c_str() + head.size());
    EXPECT_GT(percent, last) << shown[i];
    last = percent;
  }
  EXPECT_GE(last, 90);
  EXPECT_GE(shown.size(), 15u);
  EXPECT_EQ(shown.back(), before);
  // Esc typed while it draws: the drawing stops.
  test::Later esc;
  ASSERT_TRUE(esc.CreateWindowObj("CLaterEsc", "", WS_CHILD, CRect{0, 0, 1, 1}, main, 9));
  esc.action = [&] { Backend().InjectKey(view, VK_ESCAPE, 0, true); };
  esc.SetTimer(1, 1);
  std::vector<std::string> stopped;
  {
    test::PaneTextWatch watch(kPaneMain);
    Press(VK_F6);
    stopped = watch.texts;
  }
  esc.DestroyWindow();
  // The drawing ended early: the bar had its text back before the share
  // done reached a half.
  int reached = -1;
  size_t i = 0;
  for (; i < stopped.size() && stopped[i] != before; ++i)
    if (stopped[i].rfind(head, 0) == 0) reached = std::max(reached, std::atoi(stopped[i].c_str() + head.size()));
  EXPECT_LT(i, stopped.size());
  EXPECT_GE(reached, 0);
  EXPECT_LT(reached, 50);
  EXPECT_EQ(main->GetStatusText(), before);
}

// The mouse tracker: resting over the plot, the tip shows the X and Y
// under the mouse; away from every plot it shows nothing.
TEST_F(AnalysisPlot, MouseTrackerShowsTheValuesUnderTheMouse) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 1u);
  ASSERT_TRUE(view->mouseTracker);
  const PlotCurve& c = *view->curves[0];
  const CPoint at{PixelX(c, 0.5e-3), PixelY(c, 1.0)};
  Backend().InjectMouse(*view, MouseAction::Move, MouseButton::None, CPoint{at.x - 1, at.y}, 0, 0);
  Backend().InjectMouse(*view, MouseAction::Move, MouseButton::None, at, 0, 0);
  CToolTipCtrl* tip = view->MouseTrackerTip();
  ASSERT_NE(tip, nullptr);
  for (int i = 0; i < 300 && !tip->IsShown(); ++i) {
    PumpPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(tip->IsShown()) << "no tip over the plot";
  const std::string text = tip->GetWindowText();
  const size_t comma = text.find(',');
  ASSERT_NE(comma, std::string::npos) << text;
  const double xPixel = (c.high[0] - c.low[0]) / (c.plotRight - c.plotLeft);
  const double yPixel = (c.high[1] - c.low[1]) / (c.plotBottom - c.plotTop);
  EXPECT_NEAR(ParseValue(text.substr(0, comma).c_str()), 0.5e-3, 1.5 * xPixel) << text;
  EXPECT_NEAR(ParseValue(text.substr(comma + 1).c_str()), 1.0, 1.5 * yPixel) << text;
  EXPECT_EQ(view->MouseTrackerText(CPoint{c.plotLeft - 20, c.plotTop}), "");
  // The pointer leaves the plot window for the main window's status bar:
  // the tip goes with it.
  CMainFrame* main = GetMainFrame();
  const CRect bar = main->statusBar.GetWindowRect();
  Backend().InjectMouse(main->statusBar, MouseAction::Move, MouseButton::None, CPoint{bar.Width() / 2, 4}, 0, 0);
  for (int i = 0; i < 50 && tip->IsShown(); ++i) {
    PumpPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(tip->IsShown()) << "the tip stayed after the pointer left";
  // Shown again, it goes when a modal dialog opens over it.
  Backend().InjectMouse(*view, MouseAction::Move, MouseButton::None, CPoint{at.x + 1, at.y}, 0, 0);
  Backend().InjectMouse(*view, MouseAction::Move, MouseButton::None, at, 0, 0);
  for (int i = 0; i < 300 && !tip->IsShown(); ++i) {
    PumpPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(tip->IsShown());
  bool shownOverDialog = true;
  SetModalRunner([&](CDialog& d) {
    shownOverDialog = tip->IsShown();
    d.EndDialog(IDCANCEL);
    return int(IDCANCEL);
  });
  view->SetFocus();
  Press(VK_F10);  // the plot's Properties sheet
  EXPECT_FALSE(shownOverDialog);
}

}  // namespace

namespace {

// A mixed circuit: a stimulus drives the digital node D low, high at
// 100 ns and low again at 200 ns; a D/A bridge turns it into V(OUT) (0.5 V
// low, 4.5 V high, 10 ns ramps). The digital curve is drawn as states
// between its two level lines: on the low line, an edge, the high line.
TEST_F(AnalysisPlot, DigitalNodeOfAMixedCircuitDrawsItsStates) {
  CG2DDraw* view = OpenAndRun(
      "mixed.ckt",
      "mixed\nU1 STIM(1,1) $G_DPWR $G_DGND D IO 0NS 0 100NS 1 200NS 0\n"
      "N1 out 0 hi DIN DGTLNET=D IO\nV2 hi 0 5\n"
      ".MODEL DIN DINPUT (S0NAME=\"0\" S0TSW=10N S0RLO=1K S0RHI=9K S1NAME=\"1\" S1TSW=10N S1RLO=9K "
      "S1RHI=1K\n+ S2NAME=\"X\" S2TSW=10N S2RLO=5K S2RHI=5K)\n.MODEL IO UIO ()\n"
      ".tran 1n 300n 0 1n\n.plot tran v(out)\n.plot tran d(d)\n.end\n", 0);
  ASSERT_NE(view, nullptr) << (messages.empty() ? "" : messages[0]);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 2u);
  const PlotCurve& analog = *view->curves[0];
  const PlotCurve& digital = *view->curves[1];
  ASSERT_TRUE(digital.digital);
  ExpectCurveAt(*view, analog, {130e-9, 150e-9, 180e-9}, [](double) { return 4.5; });

  // The first digital curve's band is the top row of its plot.
  const int low = digital.levelLow, high = digital.levelHigh;
  ASSERT_GT(low - high, 2);
  EXPECT_GE(high, digital.plotTop);
  EXPECT_LT(low, (digital.plotTop + digital.plotBottom) / 2);
  DrawContext colours;
  const uint32_t pixel = PixelImage::FromColor(colours.ColorOf(view->CurveColor(digital))) & 0xffffff;
  const PixelImage& image = view->BackingImage();
  auto at = [&](double t, int row) {
    const int x = PixelX(digital, t);
    for (int y = row - 1; y <= row + 1; ++y)
      if ((image.Pixel(x, y) & 0xffffff) == pixel) return true;
    return false;
  };
  for (double t : {50e-9, 250e-9}) {
    EXPECT_TRUE(at(t, low)) << t;
    EXPECT_FALSE(at(t, high)) << t;
  }
  EXPECT_TRUE(at(150e-9, high));
  EXPECT_FALSE(at(150e-9, low));
  // The rising edge at 100 ns crosses the band.
  EXPECT_TRUE(at(100e-9, (low + high) / 2));
  EXPECT_FALSE(at(150e-9, (low + high) / 2));
  SaveScreenshot(*view, "digital_plot.png");
}

// The designer runs, pauses and goes on while the circuit's text window,
// not the plot, is in front: F2 runs; once the run is a good way through,
// Pause is chosen (as its menu item sends it, inside the run's key poll);
// while the run waits, Ctrl+Space is pressed.
class PauseAndResume : public CWnd {
 public:
  enum : UINT { kPauseTimer = 1, kResumeTimer = 2 };
  void OnTimer(UINT id) override {
    const RunControlState& rc = GetRunControl();
    const PlotCurve* c = view->curves.empty() ? nullptr : view->curves[0].get();
    if (id == kPauseTimer && rc.runActive && c && c->currentSample >= 0 &&
        view->GetSample(c->column[0], c->currentSample) > 1e-3) {
      KillTimer(kPauseTimer);
      SetTimer(kResumeTimer, 5);
      GetMainFrame()->ExecuteCommand(kCmdPause);  // returns when the pause ends
    } else if (id == kResumeTimer && rc.pauseWaiting) {
      KillTimer(kResumeTimer);
      pausedAt = view->GetSample(c->column[0], c->currentSample);
      activeWhilePaused = GetMainFrame()->MDIGetActive();
      GetBackend()->InjectKey(nullptr, VK_SPACE, MOD_CONTROL, false);
    }
  }
  CG2DDraw* view = nullptr;
  double pausedAt = -1.0;
  CWnd* activeWhilePaused = nullptr;
};

TEST_F(AnalysisPlot, RunAndResumeKeysReachThePlotFromTheDocumentWindow) {
  CTxtDraw* doc = OpenDeck("rc.ckt", "rc step\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in a 1k\nC1 a 0 1u\n"
                                     ".tran 50n 5m 0 50n\n.plot tran v(a)\n.end\n");
  ASSERT_NE(doc, nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  doc->frame->Activate();
  PumpPendingMessages();
  ASSERT_EQ(GetMainFrame()->MDIGetActive(), doc->frame);

  PauseAndResume user;
  ASSERT_TRUE(user.CreateWindowObj("KvPauseKeys", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 4243));
  user.view = view;
  user.SetTimer(PauseAndResume::kPauseTimer, 5);
  Run();
  user.DestroyWindow();
  EXPECT_GT(user.pausedAt, 1e-3) << "the run paused";
  EXPECT_LT(user.pausedAt, 5e-3);
  EXPECT_EQ(user.activeWhilePaused, doc->frame);
  EXPECT_FALSE(GetRunControl().runActive);
  EXPECT_FALSE(GetRunControl().pauseWaiting);
  // Ctrl+Space let the run go on to its end, and the plot shows it all.
  ASSERT_EQ(view->curves.size(), 1u);
  const PlotCurve& c = *view->curves[0];
  EXPECT_NEAR(view->GetSample(c.column[0], c.currentSample), 5e-3, 1e-12);
  ExpectCurveAt(*view, c, {0.5e-3, 1.5e-3, 3e-3, 4.8e-3}, [](double t) { return 1.0 - std::exp(-t / (kR * kC)); });
  EXPECT_EQ(GetMainFrame()->MDIGetActive(), doc->frame);
}

// F3 leaves analysis mode (the plot window closes) whether the circuit's
// text window or the plot window is in front.
TEST_F(AnalysisPlot, F3LeavesTheAnalysisFromEitherWindow) {
  CTxtDraw* doc = OpenDeck("rc.ckt", kRcDeck);
  ASSERT_NE(doc, nullptr);
  for (bool documentInFront : {true, false}) {
    CG2DDraw* view = Enter(0);
    ASSERT_NE(view, nullptr);
    CMDIFrame* front = documentInFront ? static_cast<CMDIFrame*>(doc->frame) : view->frame;
    front->Activate();
    PumpPendingMessages();
    ASSERT_EQ(GetMainFrame()->MDIGetActive(), front);
    Press(VK_F3);
    PumpPendingMessages();
    EXPECT_EQ(AnalysisPlotView(), nullptr) << documentInFront;
    EXPECT_EQ(GetUiState().analysis.currentAnalysis, -1) << documentInFront;
  }
}

}  // namespace
