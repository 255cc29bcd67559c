// Monte Carlo histograms as a designer uses them: Monte Carlo > Add
// Histogram... after a run of toleranced resistors, the measured call typed
// into the sheet with a bar colour picked; the bars, the statistics panel
// and the value list against each case's rise time taken from its stored
// curve; the Intervals and Low edits; Apply then Cancel; a new run; the
// Statistics report; Delete Histograms. The call comes from the Get
// button's chooser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "core/numbers.h"
#include "dialog_driver.h"
#include "ui/font_sheet.h"
#include "platform/random.h"
#include "plot/histogram_window.h"
#include "schematic/edit_modes.h"
#include "plot/monte_carlo_statistics.h"
#include "ui/list_select_dialog.h"
#include "ui/properties_pages.h"
#include "ui/tool_bar_page.h"
#include "ui/window_tool_bar.h"

namespace kv::test {
namespace {

constexpr char kRcDeck[] =
    "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT RMOD 1k\nC1 OUT 0 1u\n"
    ".MODEL RMOD RES(R=1 LOT=10%)\n.tran 50u 6m 0 50u\n.plot tran v(out)\n.end\n";
constexpr char kCall[] = "Rise_Time(V(OUT),1,1,0.1,0.9)";
constexpr int kRuns = 40;
constexpr int kRed = 12;

// The rise time of a stored run, 10 to 90 %, interpolated.
double RiseOf(CG2DDraw& view, int run) {
  const PlotCurve& c = *view.curves.at(0);
  auto crossing = [&](double level) {
    for (int i = c.runFirst[size_t(run)] + 1; i <= c.runLast[size_t(run)]; ++i) {
      const double y0 = view.GetSample(c.column[1], i - 1), y1 = view.GetSample(c.column[1], i);
      const double t0 = view.GetSample(c.column[0], i - 1), t1 = view.GetSample(c.column[0], i);
      if (y0 < level && y1 >= level) return t0 + (level - y0) * (t1 - t0) / (y1 - y0);
    }
    return -1.0;
  };
  return crossing(0.9) - crossing(0.1);
}

class Histogram : public AnalysisPlot {
 protected:
  CG2DDraw* RunMonteCarlo() {
    if (!OpenDeck("rc.ckt", kRcDeck)) return nullptr;
    CG2DDraw* view = Enter(0);
    if (!view) return nullptr;
    // Monte Carlo on (its Options dialog is the Monte Carlo tests' own).
    view->Analysis().monteCarlo[0].word = kMonteCarloOn | kDistributionGauss;
    view->Analysis().monteCarlo[0].runs = std::to_string(kRuns);
    SeedRandom(11);
    Run();
    return view;
  }
  // A menu of the bar (its key with Alt) and the keys after it, with `user`
  // in the dialog they open.
  int Menu(std::initializer_list<int> keys, std::function<void(CDialog&)> user, CWnd* focus = nullptr) {
    int opened = 0;
    SetModalRunner(DialogUser([&](CDialog& d) {
      auto* sheet = dynamic_cast<CPropertySheet*>(&d);
      if (sheet && sheet->Caption() == "Get Perfomance Function") {
        Chooser(d);
        return;
      }
      ++opened;
      user(d);
    }));
    (focus ? focus : AnalysisPlotView())->SetFocus();
    Press(*keys.begin(), MOD_ALT);
    for (auto k = keys.begin() + 1; k != keys.end(); ++k) Press(*k);
    PumpPendingMessages();
    return opened;
  }
  static CPropertyPage* Page(CDialog& d, int i) { return static_cast<CPropertySheet&>(d).GetPage(i); }
  static void ShowPage(CDialog& d, int i) {
    while (static_cast<CPropertySheet&>(d).GetActiveIndex() < i) PressKey(d.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_RIGHT);
  }
  // The chooser of Get: Rise_Time from 10 to 90 %.
  static void Chooser(CDialog& d) {
    CDialog& page = *Page(d, 0);
    CControl* functions = page.GetDlgItem(20544);
    functions->SetFocus();
    Input().InjectKey(functions, VK_HOME, 0, false);
    PumpPendingMessages();
    TypeInto(page.GetDlgItem(20547), "1");
    TypeInto(page.GetDlgItem(20548), "0.1");
    TypeInto(page.GetDlgItem(20549), "0.9");
    ClickOn(page.GetDlgItem(20546));
    ClickOn(d.GetDlgItem(IDOK));
  }
  // The call from Get in place of the one offered, the bar front's colour
  // picked on the Color page.
  void FillSheet(CDialog& d) {
    // No temperatures stepped: nothing to choose.
    EXPECT_FALSE(Page(d, 0)->GetDlgItem(20501)->IsWindowEnabled());
    TypeInto(Page(d, 0)->GetDlgItem(20556), "");
    PressKey(Page(d, 0)->GetDlgItem(20556), VK_DELETE);
    ClickOn(Page(d, 0)->GetDlgItem(20555));
    EXPECT_EQ(Page(d, 0)->GetDlgItemText(20556), kCall);
    ShowPage(d, 1);
    CPropertyPage* colours = Page(d, 1);
    CControl* list = colours->GetDlgItem(kColorFontList);
    ClickListItem(list, list->FindStringExact("Bar Front Color"));
    ClickOn(colours->GetDlgItem(kColorFontCells + kRed), {4, 4});
  }
  CMCDraw* Shown() {
    if (HistogramWindows().size() != 1) return nullptr;
    // The edit left tells its frame once the toolkit has moved the focus.
    PumpPendingMessages();
    PumpPendingMessages();
    CMCDraw* v = HistogramWindows()[0]->View();
    v->UpdateWindow();
    PumpPendingMessages();
    return v;
  }
  std::string Panel(unsigned id) { return HistogramWindows()[0]->Control(id)->GetWindowText(); }
  // Each bar stands as high as its count against the axis's top.
  void ExpectBars(CMCDraw& v) {
    DrawContext colours;
    const uint32_t red = PixelImage::FromColor(colours.ColorOf(kRed)) & 0xffffff;
    const CRect& chart = v.chartRect;
    const int bars = v.bins.intervals;
    ASSERT_GT(bars, 0);
    for (int i = 0; i < bars; ++i) {
      const int x = chart.left + (2 * i + 1) * chart.Width() / (2 * bars);
      int height = 0;
      for (int y = chart.top - 2; y <= chart.bottom + 1; ++y) height += (v.BackingImage().Pixel(x, y) & 0xffffff) == red;
      const double expected = v.bins.counts[size_t(i)] * chart.Height() / v.bins.top;
      EXPECT_NEAR(height, expected, 2.0) << "bar " << i << " of " << bars;
    }
  }
};

TEST_F(Histogram, BarsAndPanelShowEachCasesRiseTime) {
  CG2DDraw* view = RunMonteCarlo();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->runCount, kRuns);
  std::vector<double> rises;
  for (int r = 0; r < kRuns; ++r) rises.push_back(RiseOf(*view, r));

  // Cancel on a new histogram closes it again.
  EXPECT_EQ(Menu({'W', 'M', 'A'}, [](CDialog& d) { ClickOn(d.GetDlgItem(IDCANCEL)); }), 1);
  EXPECT_TRUE(HistogramWindows().empty());

  ASSERT_EQ(Menu({'W', 'M', 'A'}, [&](CDialog& d) {
              FillSheet(d);
              ClickOn(d.GetDlgItem(IDOK));
            }),
            1);
  CMCDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetTitle(), std::string("Monte Carlo:") + kCall);
  ASSERT_EQ(v->values.size(), size_t(kRuns));
  for (int r = 0; r < kRuns; ++r) EXPECT_NEAR(v->values[size_t(r)], rises[size_t(r)], 2e-6) << r;
  // The list shows every value; the panel the statistics of the rises.
  EXPECT_EQ(HistogramWindows()[0]->Control(kHistogramList)->GetCount(), kRuns);
  double sum = 0, low = 1, high = 0;
  for (double r : rises) sum += r, low = std::min(low, r), high = std::max(high, r);
  const double mean = sum / kRuns;
  double squares = 0;
  for (double r : rises) squares += (r - mean) * (r - mean);
  const double shown[4] = {low, mean, high, std::sqrt(squares / kRuns)};
  for (unsigned i = 0; i < 4; ++i)
    EXPECT_NEAR(ParseNumber(Panel(kHistogramValueFirst + i).c_str()), shown[i], 0.01 * shown[i]) << Panel(kHistogramValueFirst + i);
  // Eleven bars from the lowest to the highest value, all values shown.
  EXPECT_EQ(v->bins.intervals, 11);
  std::vector<int> counts(11, 0);
  for (double r : rises) counts[size_t(std::min(10, int((r - low) / ((high - low) / 10))))]++;
  EXPECT_EQ(v->bins.counts, counts);
  EXPECT_EQ(Panel(kHistogramPercent), "Percent displayed 100.00");
  ExpectBars(*v);
  if (const char* folder = std::getenv("KV_SCREENSHOT_DIR")) {
    EXPECT_TRUE(Backend().GrabWindowToPng(*HistogramWindows()[0], std::string(folder) + "/histogram.png"));
  }

  // Five intervals typed, Tab: five bars; 1 interval is refused.
  TypeInto(HistogramWindows()[0]->Control(kHistogramIntervals), "5");
  PressKey(HistogramWindows()[0]->Control(kHistogramIntervals), VK_TAB);
  v = Shown();
  EXPECT_EQ(v->intervals, 5);
  EXPECT_EQ(v->bins.intervals, 5);
  ExpectBars(*v);
  TypeInto(HistogramWindows()[0]->Control(kHistogramIntervals), "1");
  PressKey(HistogramWindows()[0]->Control(kHistogramIntervals), VK_TAB);
  v = Shown();
  EXPECT_EQ(v->intervals, 5);
  EXPECT_EQ(Panel(kHistogramIntervals), "5");
  // Low typed at the mean: the values below it are left out of the share.
  TypeInto(HistogramWindows()[0]->Control(kHistogramLow), Panel(kHistogramValueFirst + 1));
  PressKey(HistogramWindows()[0]->Control(kHistogramLow), VK_TAB);
  v = Shown();
  int above = 0;
  for (double r : rises) above += r >= v->lowValue - 0.01 * v->bins.width;
  EXPECT_NEAR(v->lowValue, mean, 0.01 * mean);
  EXPECT_NEAR(v->displayedPercent, 100.0 * above / kRuns, 1e-9);
  ExpectBars(*v);
  // A Low above every value becomes the highest value.
  TypeInto(HistogramWindows()[0]->Control(kHistogramLow), "1");
  PressKey(HistogramWindows()[0]->Control(kHistogramLow), VK_TAB);
  v = Shown();
  EXPECT_EQ(v->lowValue, high);
}

// Two histograms of one function bear one title: the Windows menu lists
// both, by number, and each entry brings its own window forward (checked
// then, the other not).
TEST_F(Histogram, WindowsOfOneTitleChosenByTheirEntries) {
  ASSERT_NE(RunMonteCarlo(), nullptr);
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(Menu({'W', 'M', 'A'}, [&](CDialog& d) {
                TypeInto(Page(d, 0)->GetDlgItem(20556), kCall);
                PressKey(Page(d, 0)->GetDlgItem(20556), VK_TAB);
                ClickOn(d.GetDlgItem(IDOK));
              }),
              1);
  const std::vector<CMCFrame*> windows = HistogramWindows();
  ASSERT_EQ(windows.size(), 2u);
  ASSERT_EQ(windows[0]->GetWindowText(), windows[1]->GetWindowText());
  CMenu* menu = GetAppState().windowsMenu;
  ASSERT_NE(menu, nullptr);
  for (CMCFrame* wanted : {windows[0], windows[1], windows[0]}) {
    // Alt+W, and the arrows down to the window's entry (the menu numbers the
    // windows front first; its digit may be another item's too, "&3D
    // Windows"), then Enter.
    int entry = 0;
    for (platform::CMDIChildWnd* child : GetMainFrame()->ChildrenInZOrder()) {
      if (child == wanted) break;
      entry += child->IsWindowVisible();
    }
    Press('W', MOD_ALT);
    int checked = -1, steps = 0;
    bool found = false;
    for (int i = 0; i < menu->GetMenuItemCount() && !found; ++i) {
      const UINT id = UINT(menu->GetMenuItemID(i));
      if (id >= kCmdWindowFirst && id <= kCmdWindowLast && (menu->GetMenuState(UINT(i), MF_BYPOSITION) & MF_CHECKED))
        checked = int(id - kCmdWindowFirst);
      found = id == kCmdWindowFirst + UINT(entry);
      // Separators and greyed items are passed over by the arrows.
      if (!found && !(menu->ItemAt(i)->flags & (MF_SEPARATOR | MF_GRAYED))) ++steps;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(checked, 0) << "the window in front is the one checked";
    for (int k = 0; k < steps; ++k) Press(VK_DOWN);
    Press(VK_RETURN);
    EXPECT_EQ(GetMainFrame()->MDIGetActive(), wanted);
  }
}

TEST_F(Histogram, ApplyThenCancelNewRunsStatisticsAndDelete) {
  GetToolBarState().barsOn = true;  // a session with tool bars
  CG2DDraw* view = RunMonteCarlo();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(Menu({'W', 'M', 'A'}, [&](CDialog& d) {
              FillSheet(d);
              ClickOn(d.GetDlgItem(IDOK));
            }),
            1);
  CMCDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  // A range of the user's, a title and a colour applied, then cancelled.
  TypeInto(HistogramWindows()[0]->Control(kHistogramHigh), Panel(kHistogramValueFirst + 1));
  PressKey(HistogramWindows()[0]->Control(kHistogramHigh), VK_TAB);
  v = Shown();
  const double userHigh = v->highValue;
  const std::string title = v->GetTitle();
  int sheets = 0;
  SetModalRunner(DialogUser([&](CDialog& d) {
    ++sheets;
    ClickOn(Page(d, 0)->GetDlgItem(20301));
    TypeInto(Page(d, 0)->GetDlgItem(20300), "Spread of $name");
    ShowPage(d, 1);
    CControl* list = Page(d, 1)->GetDlgItem(kColorFontList);
    ClickListItem(list, list->FindStringExact("Graph Background Color"));
    ClickOn(Page(d, 1)->GetDlgItem(kColorFontCells + 14), {4, 4});
    ClickOn(d.GetDlgItem(ID_APPLY_NOW));
    EXPECT_FALSE(v->autoTitle);
    EXPECT_EQ(v->graphBackColor, 14);
    // Apply after a change that left the data as it was keeps the range.
    EXPECT_EQ(v->highValue, userHigh);
    ClickOn(d.GetDlgItem(IDCANCEL));
  }));
  Backend().InjectMouse(*v, MouseAction::DoubleClick, MouseButton::Left, {40, 40}, 0, 0);
  PumpPendingMessages();
  ASSERT_EQ(sheets, 1);
  v = Shown();
  EXPECT_TRUE(v->autoTitle);
  EXPECT_EQ(v->graphBackColor, 15);
  EXPECT_EQ(v->GetTitle(), title);
  EXPECT_EQ(v->highValue, userHigh);

  // The sheet's last page is the window's tool bar: Left puts it down the
  // window's left side, the histogram beside it.
  CWindowToolBar* bar = HistogramWindows()[0]->toolBar.get();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->horizontal);
  SetModalRunner(DialogUser([&](CDialog& d) {
    const int last = static_cast<CPropertySheet&>(d).GetPageCount() - 1;
    ShowPage(d, last);
    ClickOn(Page(d, last)->GetDlgItem(kTbLeft));
    ClickOn(d.GetDlgItem(IDOK));
  }));
  Backend().InjectMouse(*v, MouseAction::DoubleClick, MouseButton::Left, {40, 40}, 0, 0);
  PumpPendingMessages();
  v = Shown();
  EXPECT_FALSE(bar->horizontal);
  ASSERT_TRUE(bar->IsWindow());
  EXPECT_GE(v->GetWindowRect().left, bar->GetWindowRect().right);

  // A new run: the histogram measures the new cases.
  SeedRandom(23);
  Run();
  v = Shown();
  ASSERT_EQ(v->values.size(), size_t(kRuns));
  for (int r = 0; r < kRuns; ++r) EXPECT_NEAR(v->values[size_t(r)], RiseOf(*view, r), 2e-6) << r;

  // Monte Carlo > Statistics: the report beside the circuit, in a window.
  HistogramWindows()[0]->ActivateMaximized();
  Menu({'M', 'S'}, [](CDialog&) {}, HistogramWindows()[0]->View());
  const std::string report = MonteCarloReportPath(view->DocumentPath(), 0);
  std::ifstream in(report, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find(std::to_string(kRuns) + " Runs"), std::string::npos) << text;
  EXPECT_NE(text.find(kCall), std::string::npos);
  ASSERT_NE(GetActiveDocumentView(), nullptr);
  EXPECT_NE(GetActiveDocumentView()->GetTitle().find("TMC"), std::string::npos) << GetActiveDocumentView()->GetTitle();

  // Windows > Monte Carlo Windows > Delete Histograms: the one chosen goes.
  EXPECT_EQ(Menu({'W', 'M', 'D'}, [](CDialog& d) {
              ClickListItem(d.GetDlgItem(kListSelectList), 0);
              ClickOn(d.GetDlgItem(IDOK));
            }),
            1);
  EXPECT_TRUE(HistogramWindows().empty());
}

// The share written at 45 degrees above a bar runs on over the next bar to
// its right; where that bar is taller the share stays readable across its
// front (the next bar was once drawn over it, hiding the end of the text).
// A front shows nothing but its colour unless a share lies over it.
TEST_F(Histogram, SharesStayReadableOverTallerBars) {
  ASSERT_NE(RunMonteCarlo(), nullptr);
  ASSERT_EQ(Menu({'W', 'M', 'A'}, [&](CDialog& d) {
              TypeInto(Page(d, 0)->GetDlgItem(20556), kCall);
              ClickOn(d.GetDlgItem(IDOK));
            }),
            1);
  CMCDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  TypeInto(HistogramWindows()[0]->Control(kHistogramIntervals), "20");
  PressKey(HistogramWindows()[0]->Control(kHistogramIntervals), VK_TAB);
  v = Shown();
  DrawContext colours;
  const uint32_t front = PixelImage::FromColor(colours.ColorOf(v->barFrontColor)) & 0xffffff;
  const CRect& chart = v->chartRect;
  const int bars = v->bins.intervals;
  ASSERT_GT(bars, 1);
  int over = 0;
  for (int i = 0; i < bars; ++i) {
    // The front's inside: clear of its outline, from its top to the axis.
    const int left = chart.left + i * chart.Width() / bars + 3, right = chart.left + (i + 1) * chart.Width() / bars - 3;
    const int top = chart.bottom - int(v->bins.counts[size_t(i)] * chart.Height() / v->bins.top) + 3;
    for (int y = top; y < chart.bottom - 2; ++y)
      for (int x = left; x < right; ++x) over += (v->BackingImage().Pixel(x, y) & 0xffffff) != front;
  }
  EXPECT_GT(over, 0);
}

// Monte Carlo > Statistics numbers each value by its run: the time the RC
// step reaches 99.7 % (R C ln 333, 5.81 ms at 1k) falls beyond the 6 ms
// run for the larger resistors; those runs have no value, and every other
// run's line carries the value measured on that run (the lines once ran
// 1, 2, 3 ... over the values left, naming the wrong runs).
TEST_F(Histogram, StatisticsNumberEachValueByItsRun) {
  CG2DDraw* view = RunMonteCarlo();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->runCount, kRuns);
  const std::string call = "X_Level(V(OUT),1,1,0.997)";
  ASSERT_EQ(Menu({'W', 'M', 'A'}, [&](CDialog& d) {
              TypeInto(Page(d, 0)->GetDlgItem(20556), call);
              ClickOn(d.GetDlgItem(IDOK));
            }),
            1);
  CMCDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  // The time of 99.7 % on each run's stored curve, -1 where it is not reached.
  std::vector<double> times;
  const PlotCurve& c = *view->curves.at(0);
  for (int r = 0; r < kRuns; ++r) {
    double at = -1;
    for (int i = c.runFirst[size_t(r)] + 1; i <= c.runLast[size_t(r)] && at < 0; ++i) {
      const double y0 = view->GetSample(c.column[1], i - 1), y1 = view->GetSample(c.column[1], i);
      const double t0 = view->GetSample(c.column[0], i - 1), t1 = view->GetSample(c.column[0], i);
      if ((y0 - 0.997) * (y1 - 0.997) <= 0 && y0 != y1) at = t0 + (0.997 - y0) * (t1 - t0) / (y1 - y0);
    }
    times.push_back(at);
  }
  const int reached = int(std::count_if(times.begin(), times.end(), [](double t) { return t > 0; }));
  ASSERT_GT(reached, 0);
  ASSERT_LT(reached, kRuns);
  ASSERT_EQ(v->values.size(), size_t(reached));

  HistogramWindows()[0]->ActivateMaximized();
  Menu({'M', 'S'}, [](CDialog&) {}, HistogramWindows()[0]->View());
  std::ifstream in(MonteCarloReportPath(view->DocumentPath(), 0), std::ios::binary);
  std::string text;
  for (char ch : std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()})
    if (ch != '\r') text += ch;
  const size_t table = text.find("Individual run statistics\n");
  ASSERT_NE(table, std::string::npos) << text;
  std::istringstream lines(text.substr(table));
  std::string line;
  std::getline(lines, line);
  int listed = 0;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    int run = 0;
    std::string value;
    if (!(cells >> run >> value)) continue;
    ASSERT_GE(run, 1) << line;
    ASSERT_LE(run, kRuns) << line;
    ASSERT_GT(times[size_t(run - 1)], 0) << line;
    EXPECT_NEAR(ParseNumber(value.c_str()), times[size_t(run - 1)], 2e-3 * times[size_t(run - 1)]) << line;
    ++listed;
  }
  EXPECT_EQ(listed, reached) << text;
}

// Two temperatures of 10 cases each: the sheet lists the temperatures, the
// second one chosen measures runs 10..19 and titles the histogram with it.
TEST_F(Histogram, TemperatureChoiceMeasuresItsCases) {
  ASSERT_NE(OpenDeck("rct.ckt",
                     "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT RMOD 1k\nC1 OUT 0 1u\n"
                     ".MODEL RMOD RES(R=1 LOT=10% TC1=0.01)\n.temp 0 50\n.tran 50u 8m 0 50u\n.plot tran v(out)\n.end\n"),
            nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  view->Analysis().monteCarlo[0].word = kMonteCarloOn | kDistributionGauss;
  view->Analysis().monteCarlo[0].runs = "10";
  SeedRandom(3);
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->runCount, 20);
  std::vector<std::string> temperatures;
  std::string title;
  ASSERT_EQ(Menu({'W', 'M', 'A'}, [&](CDialog& d) {
              TypeInto(Page(d, 0)->GetDlgItem(20556), kCall);
              CControl* combo = Page(d, 0)->GetDlgItem(20501);
              for (int i = 0; i < combo->GetCount(); ++i) temperatures.push_back(combo->GetItemText(i));
              combo->SetFocus();
              Input().InjectKey(combo, VK_HOME, 0, false);
              Input().InjectKey(combo, VK_DOWN, 0, false);
              PumpPendingMessages();
              title = Page(d, 0)->GetDlgItemText(20300);
              ClickOn(d.GetDlgItem(IDOK));
            }),
            1);
  EXPECT_EQ(temperatures, (std::vector<std::string>{"0", "50"}));
  EXPECT_EQ(title, std::string(kCall) + ": Temperature=50");
  CMCDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->request.temperatureIndex, 1);
  EXPECT_EQ(v->GetTitle(), std::string("Monte Carlo:") + kCall + ": Temperature=50");
  ASSERT_EQ(v->values.size(), 10u);
  for (int r = 0; r < 10; ++r) EXPECT_NEAR(v->values[size_t(r)], RiseOf(*view, 10 + r), 2e-6) << r;
}

// Edit > Change > Font... of a histogram: the font sheet on the
// histogram's font; a struck-out font confirmed is the histogram's, one
// cancelled is not. The call is typed: the one offered is the last one
// chosen in the program (at first levels 1 and 2 of this curve from 0 to
// 1, which measure nothing), and a histogram without values greys Font.
TEST_F(Histogram, FontCommandEditsTheHistogramFont) {
  CG2DDraw* view = RunMonteCarlo();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(Menu({'W', 'M', 'A'}, [&](CDialog& d) {
              TypeInto(Page(d, 0)->GetDlgItem(20556), kCall);
              ClickOn(d.GetDlgItem(IDOK));
            }),
            1);
  CMCDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  ASSERT_FALSE(v->values.empty());
  const FontSpec before = v->font;
  auto font = [&](UINT button) {
    return Menu({'E', VK_UP, VK_RIGHT, 'F'},
                [&](CDialog& d) {
                  ClickOn(Page(d, 0)->GetDlgItem(kFontStrikeout));
                  ClickOn(d.GetDlgItem(button));
                },
                v);
  };
  ASSERT_EQ(font(IDCANCEL), 1);
  EXPECT_TRUE(v->font == before);
  ASSERT_EQ(font(IDOK), 1);
  EXPECT_FALSE(v->font == before);
  EXPECT_EQ(v->font.face, before.face);
}

// The histogram's own keys: Ctrl+T the Text mode, Ctrl+E the Select mode,
// Space between Select and the mode before it. Without values the modes
// other than Select are greyed and their keys do nothing.
TEST_F(Histogram, KeysChooseTheModes) {
  CG2DDraw* view = RunMonteCarlo();
  ASSERT_NE(view, nullptr);
  // Levels 1 and 2 of a curve from 0 to 1: nothing measured.
  ASSERT_EQ(Menu({'W', 'M', 'A'}, [&](CDialog& d) {
              TypeInto(Page(d, 0)->GetDlgItem(20556), "Rise_Time(V(OUT),1,1,1,2)");
              ClickOn(d.GetDlgItem(IDOK));
            }),
            1);
  CMCDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->values.empty());
  v->SetFocus();
  Press('T', MOD_CONTROL);
  EXPECT_EQ(v->editMode, kModeSelect);
  // Measured: the keys change the mode.
  SetModalRunner(DialogUser([&](CDialog& d) {
    // The sheet opens on the page shown last.
    while (static_cast<CPropertySheet&>(d).GetActiveIndex() > 0) PressKey(d.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_LEFT);
    TypeInto(Page(d, 0)->GetDlgItem(20556), kCall);
    ClickOn(d.GetDlgItem(IDOK));
  }));
  v->SetFocus();
  Press(VK_F10);
  v = Shown();
  ASSERT_FALSE(v->values.empty());
  v->SetFocus();
  const struct {
    int key;
    unsigned modifiers;
    unsigned mode;
  } steps[] = {{'T', MOD_CONTROL, kModeText}, {VK_SPACE, 0, kModeSelect}, {VK_SPACE, 0, kModeText},
               {'E', MOD_CONTROL, kModeSelect}, {VK_SPACE, 0, kModeText}};
  for (const auto& step : steps) {
    Press(step.key, step.modifiers);
    EXPECT_EQ(v->editMode, step.mode) << step.key;
  }
}

}  // namespace
}  // namespace kv::test
