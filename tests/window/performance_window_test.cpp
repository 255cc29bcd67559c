// Performance plots as a designer makes them: R1 of an RC step stepped in
// the Stepping dialog (F11), the transient run, Windows > Performance
// Windows > Add Performance Window..., the rise time typed into the sheet;
// the curve's points and pixels against R C ln 9, the numeric output (F5),
// a plot added and applied then cancelled, Delete, the close box hiding the
// window and its menu entry showing it, a new run measured again; a second
// stepped C chosen "All" splitting the plot into one curve per capacitor;
// the Format page's scales, Log, Static Grids (also after a Delete) and the
// colour page; after Apply the pages show the plots as the window measured
// them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "core/c_locale.h"
#include "core/numbers.h"
#include "dialog_driver.h"
#include "platform/program_folder.h"
#include "plot/performance_window.h"
#include "plot/stepping_dialog.h"
#include "ui/dialog_bases.h"
#include "ui/plot_window_list.h"

namespace kv::test {
namespace {

constexpr char kRcDeck[] =
    "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT 1k\nC1 OUT 0 1u\n.tran 10u 50m 0 10u\n"
    ".plot tran v(out)\n.end\n";
constexpr char kRise[] = "Rise_Time(V(OUT),1,1,0.1,0.9)";
constexpr char kLevel[] = "X_Level(V(OUT),1,1,0.5)";
const double kLn9 = std::log(9.0);

class PerformanceWindow : public AnalysisPlot {
 protected:
  // F11's dialog run through `user`.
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
  // One stepping record: its target, method (linear 18106, list 18108),
  // values and Step It.
  static void Record(CSteppingDlg& d, const char* target, UINT method, const char* from, const char* to = "",
                     const char* step = "") {
    Type(d, 18101, target);
    ClickOn(d.page.GetDlgItem(method));
    Type(d, 18103, from);
    if (*to) Type(d, 18104, to);
    if (*step) Type(d, 18105, step);
    ClickOn(d.page.GetDlgItem(18113));
  }
  static void NextTab(CSteppingDlg& d) {
    CControl* tabs = d.GetDlgItem(18117);
    tabs->SetFocus();
    PressKey(tabs, VK_RIGHT);
  }
  CG2DDraw* RunStepped(bool withC) {
    if (!OpenDeck("rc.ckt", kRcDeck)) return nullptr;
    CG2DDraw* view = Enter(0);
    if (!view) return nullptr;
    Stepping([&](CSteppingDlg& d) {
      Record(d, "R1", 18106, "1k", "5k", "1k");
      if (withC) {
        NextTab(d);
        Record(d, "C1", 18108, "1u,2u");
      }
      ClickOn(d.GetDlgItem(IDOK));
    });
    Run();
    return view;
  }
  // Windows > Performance Windows > then `keys`, with `user` in the sheet;
  // the number of dialogs opened.
  int PerformanceMenu(std::vector<int> keys, std::function<void(CDialog&)> user) {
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
    Press('P');
    for (int k : keys) Press(k);
    PumpPendingMessages();
    return opened;
  }
  static CDialog& Plot(CDialog& sheet) { return *static_cast<CPropertySheet&>(sheet).GetPage(0); }
  // The Format page, reached by the tab control's arrow keys.
  static CPropertyPage* FormatPage(CDialog& d) {
    while (static_cast<CPropertySheet&>(d).GetActiveIndex() < 1) PressKey(d.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_RIGHT);
    return static_cast<CPropertySheet&>(d).GetPage(1);
  }
  // A text typed into an edit of a page, then Tab.
  static void TypeOn(CDialog* page, UINT id, const std::string& text) {
    TypeInto(page->GetDlgItem(id), text);
    PressKey(page->GetDlgItem(id), VK_TAB);
  }
  static void Call(CDialog& sheet, const std::string& call) {
    TypeInto(Plot(sheet).GetDlgItem(20556), call);
    PressKey(Plot(sheet).GetDlgItem(20556), VK_TAB);
  }
  static void ChooseCombo(CControl* combo, const std::string& text) {
    ASSERT_NE(combo, nullptr);
    const int at = combo->FindStringExact(text);
    ASSERT_GE(at, 0) << text;
    combo->SetFocus();
    PressKey(combo, VK_HOME);
    for (int i = 0; i < at; ++i) PressKey(combo, VK_DOWN);
  }
  CPMDraw* Shown() {
    if (PerformanceWindows().size() != 1) return nullptr;
    PumpPendingMessages();
    CPMDraw* v = PerformanceWindows()[0]->View();
    v->UpdateWindow();
    PumpPendingMessages();
    return v;
  }
  // F5 in the window: the text of the file it wrote (line ends as "\n").
  std::string NumericOutput(CPMDraw& v) {
    v.SetFocus();
    Press(VK_F5);
    std::ifstream in(ProgramFolder() + "/rc " + v.title + ".TNO", std::ios::binary);
    std::string text;
    for (char c : std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()})
      if (c != '\r') text += c;
    return text;
  }
  // The points of a curve's run (X, Y).
  static std::vector<std::pair<double, double>> Points(CPMDraw& v, int curve, int run) {
    std::vector<std::pair<double, double>> points;
    const PlotCurve& c = *v.curves.at(size_t(curve));
    for (int i = c.runFirst.at(size_t(run)); i <= c.runLast.at(size_t(run)); ++i)
      points.emplace_back(v.GetSample(c.column[0], i), v.GetSample(c.column[1], i));
    return points;
  }
  static void ExpectRise(const std::vector<std::pair<double, double>>& points, double c) {
    ASSERT_EQ(points.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      const double r = 1e3 * (i + 1);
      EXPECT_DOUBLE_EQ(points[size_t(i)].first, r);
      EXPECT_NEAR(points[size_t(i)].second, r * c * kLn9, 2e-4 * r * c) << r;
    }
  }
};

TEST_F(PerformanceWindow, RiseTimeAgainstSteppedR) {
  CG2DDraw* analysis = RunStepped(false);
  ASSERT_NE(analysis, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(analysis->runCount, 5);

  // Cancel on a new window closes it again.
  EXPECT_EQ(PerformanceMenu({'A'}, [](CDialog& d) { ClickOn(d.GetDlgItem(IDCANCEL)); }), 1);
  EXPECT_TRUE(PerformanceWindows().empty());

  std::string xAxis, title, autoPrompt;
  bool temperatureOff = false;
  ASSERT_EQ(PerformanceMenu({'A'},
                            [&](CDialog& d) {
                              Call(d, kRise);
                              CControl* x = Plot(d).GetDlgItem(20543);
                              xAxis = x->GetItemText(x->GetCurSel());
                              temperatureOff = !Plot(d).GetDlgItem(20501)->IsWindowEnabled();
                              title = Plot(d).GetDlgItemText(20300);
                              // The mouse over "Auto": the prompt line of this sheet.
                              CWnd* autoBox = Plot(d).GetDlgItem(20301);
                              Input().InjectMouse(*autoBox, MouseAction::Move, MouseButton::None, CPoint{4, 4}, 0, 0);
                              PumpPendingMessages();
                              autoPrompt = dynamic_cast<CPropertySheet2&>(d).promptBar.GetPaneText(0);
                              ClickOn(d.GetDlgItem(IDOK));
                            }),
            1);
  EXPECT_EQ(xAxis, "R1.Value");
  EXPECT_TRUE(temperatureOff);
  const std::string expectedTitle = std::string(kRise) + " vs R1";
  EXPECT_EQ(title, expectedTitle);
  EXPECT_EQ(autoPrompt, "Automatically creates the title from the selected performance function.");
  CPMDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->frame->GetTitle(), "Performance:" + expectedTitle);
  ASSERT_EQ(v->curves.size(), 1u);
  ASSERT_EQ(v->runCount, 1);
  ExpectRise(Points(*v, 0, 0), 1e-6);
  // The line through the five points is R C ln 9 all along: every pixel
  // column sampled lies on it.
  test::ExpectCurveAt(*v, *v->curves[0], {1e3, 1.5e3, 2e3, 2.7e3, 3e3, 4e3, 4.4e3, 5e3},
                [](double r) { return r * 1e-6 * kLn9; });

  // F5: the table of the five runs beside the analysis's output, shown.
  const std::string text = NumericOutput(*v);
  EXPECT_NE(text.find(std::string("\n ") + kRise + " vs R1\n"), std::string::npos) << text;
  // The rows: R in kilohms, the rise time in milliseconds.
  int rows = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cells(line);
    std::string r, rise, more;
    if (!(cells >> r >> rise) || (cells >> more) || r.back() != 'K' || rise.back() != 'm') continue;
    EXPECT_NEAR(ParseNumber(rise.c_str()), ParseNumber(r.c_str()) * 1e-6 * kLn9, 1e-6) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 5) << text;
  CMDIChildWnd* active = GetMainMDIFrame()->MDIGetActive();
  ASSERT_NE(active, nullptr);
  EXPECT_NE(active->GetWindowText().find(".TNO"), std::string::npos);

  // A second plot added (a copy of the first) and given the 50 % time,
  // applied: two curves; Cancel then takes the window back to its one.
  v->frame->Activate();
  int curvesAfterApply = 0;
  std::string listed;
  SetModalRunner(DialogUser([&](CDialog& d) {
    ClickOn(Plot(d).GetDlgItem(15715));
    Call(d, kLevel);
    CControl* list = Plot(d).GetDlgItem(20202);
    listed = list->GetItemText(0) + "|" + list->GetItemText(1);
    ClickOn(d.GetDlgItem(ID_APPLY_NOW));
    curvesAfterApply = int(v->curves.size());
    ClickOn(d.GetDlgItem(IDCANCEL));
  }));
  v->SendMessage(WM_COMMAND, kCmdProperties);
  PumpPendingMessages();
  EXPECT_EQ(listed, std::string(kRise) + "|" + kLevel);
  EXPECT_EQ(curvesAfterApply, 2);
  ASSERT_EQ(v->defs.size(), 1u);
  EXPECT_EQ(v->curves.size(), 1u);
  EXPECT_EQ(v->defs[0].request.expression, kRise);

  // Added and kept with OK: the 50 % time is R C ln 2 on the second curve,
  // its own alias; Delete then takes the first away.
  SetModalRunner(DialogUser([&](CDialog& d) {
    ClickOn(Plot(d).GetDlgItem(15715));
    Call(d, kLevel);
    ClickOn(d.GetDlgItem(IDOK));
  }));
  v->SendMessage(WM_COMMAND, kCmdProperties);
  PumpPendingMessages();
  ASSERT_EQ(v->curves.size(), 2u);
  EXPECT_EQ(v->defs[1].aliasId, 2);
  const auto half = Points(*v, 1, 0);
  ASSERT_EQ(half.size(), 5u);
  for (const auto& [r, t] : half) EXPECT_NEAR(t, r * 1e-6 * std::log(2.0), 2e-4 * r * 1e-6) << r;
  bool deleteGreyedWithOne = false;
  SetModalRunner(DialogUser([&](CDialog& d) {
    ClickListItem(Plot(d).GetDlgItem(20202), 0);
    ClickOn(Plot(d).GetDlgItem(15716));
    deleteGreyedWithOne = !Plot(d).GetDlgItem(15716)->IsWindowEnabled();
    ClickOn(d.GetDlgItem(IDOK));
  }));
  v->SendMessage(WM_COMMAND, kCmdProperties);
  PumpPendingMessages();
  EXPECT_TRUE(deleteGreyedWithOne);
  ASSERT_EQ(v->defs.size(), 1u);
  EXPECT_EQ(v->defs[0].request.expression, kLevel);

  // The close box hides the window; it stays listed, and its entry in the
  // Performance Windows menu shows it again.
  CPMFrame* frame = PerformanceWindows()[0];
  frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  ASSERT_EQ(PerformanceWindows().size(), 1u);
  EXPECT_FALSE(frame->IsWindowVisible());
  PerformanceMenu({VK_DOWN, VK_DOWN, VK_RETURN}, [](CDialog&) {});
  EXPECT_TRUE(frame->IsWindowVisible());
  EXPECT_EQ(GetMainMDIFrame()->MDIGetActive(), frame);

  // A new run is measured again.
  analysis->SetFocus();
  Run();
  v = Shown();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->curves.size(), 1u);
  EXPECT_EQ(Points(*v, 0, 0).size(), 5u);
}

TEST_F(PerformanceWindow, AllCapacitorsGiveACurveEach) {
  CG2DDraw* analysis = RunStepped(true);
  ASSERT_NE(analysis, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(analysis->runCount, 10);
  std::vector<std::string> capacitors;
  bool stepCombosShown = false, rComboOff = false;
  ASSERT_EQ(PerformanceMenu({'A'},
                            [&](CDialog& d) {
                              Call(d, kRise);
                              ChooseCombo(Plot(d).GetDlgItem(20543), "R1.Value");
                              // R1 is on the axis: its value combo is greyed, C1's offers All.
                              rComboOff = !Plot(d).GetDlgItem(20522)->IsWindowEnabled();
                              CControl* c = Plot(d).GetDlgItem(20523);
                              stepCombosShown = c->IsWindowVisible() && c->IsWindowEnabled();
                              for (int i = 0; i < c->GetCount(); ++i) capacitors.push_back(c->GetItemText(i));
                              ChooseCombo(c, "All");
                              ClickOn(d.GetDlgItem(IDOK));
                            }),
            1);
  EXPECT_TRUE(rComboOff);
  EXPECT_TRUE(stepCombosShown);
  EXPECT_EQ(capacitors, (std::vector<std::string>{"All", "1e-06", "2e-06"}));
  CPMDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->curves.size(), 1u);
  // One run (branch) per capacitor, each R C ln 9 over the five resistors.
  ASSERT_EQ(v->runCount, 2);
  ExpectRise(Points(*v, 0, 0), 1e-6);
  ExpectRise(Points(*v, 0, 1), 2e-6);
  EXPECT_EQ(v->GetTitle(), std::string(kRise) + " vs R1 C1 = 1e-06..2e-06");
  test::ExpectCurveAt(*v, *v->curves[0], {1e3, 2.5e3, 5e3}, [](double r) { return r * 1e-6 * kLn9; });
  if (const char* folder = std::getenv("KV_SCREENSHOT_DIR")) {
    EXPECT_TRUE(Backend().GrabWindowToPng(*v->frame, std::string(folder) + "/performance.png"));
  }
}

// What the titles and the numeric output (F5) say a curve holds fixed.
// R1 and C1 stepped together: C1 runs along the axis with R1, so the
// curve spans its values (it was named at its first value, 1e-06), and
// its value combo is greyed (its "All" drew the same curve once per C1).
TEST_F(PerformanceWindow, StepsTakenTogetherRunAlongTheAxis) {
  ASSERT_NE(OpenDeck("rc.ckt", kRcDeck), nullptr);
  ASSERT_NE(Enter(0), nullptr);
  Stepping([&](CSteppingDlg& d) {
    Record(d, "R1", 18106, "1k", "3k", "1k");
    NextTab(d);
    Record(d, "C1", 18108, "1u,2u,3u");
    ClickOn(d.GetDlgItem(18115));  // Step all variables simultaneously
    ClickOn(d.GetDlgItem(IDOK));
  });
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(AnalysisPlotView()->runCount, 3);
  std::string shownTitle;
  bool cChoiceOn = true;
  ASSERT_EQ(PerformanceMenu({'A'},
                            [&](CDialog& d) {
                              Call(d, kRise);
                              shownTitle = Plot(d).GetDlgItemText(20300);
                              // Nothing to choose of C1: it runs with R1.
                              cChoiceOn = Plot(d).GetDlgItem(20523)->IsWindowEnabled();
                              ClickOn(d.GetDlgItem(IDOK));
                            }),
            1);
  const std::string title = std::string(kRise) + " vs R1 C1 = 1e-06..3e-06";
  EXPECT_EQ(shownTitle, title);
  EXPECT_FALSE(cChoiceOn);
  CPMDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->frame->GetTitle(), "Performance:" + title);
  // R and C together: R (R / 1e9) ln 9.
  const auto points = Points(*v, 0, 0);
  ASSERT_EQ(points.size(), 3u);
  for (const auto& [r, rise] : points) EXPECT_NEAR(rise, r * r * 1e-9 * kLn9, 2e-4 * r * r * 1e-9) << r;
  const std::string text = NumericOutput(*v);
  EXPECT_NE(text.find(std::string("\n ") + kRise + " vs R1 : C1 = 1e-06..3e-06\n C1 = 1e-06..3e-06\n"),
            std::string::npos)
      << text;
}

// R1 and C1 nested, C1 along X and R1 held at 2k: the curve's title line
// in the numeric output names the 2k it holds (it named the first
// resistor's 1k), then one table per resistor.
TEST_F(PerformanceWindow, NumericOutputTitlesACurveByItsOwnChoice) {
  ASSERT_NE(RunStepped(true), nullptr);
  ASSERT_EQ(PerformanceMenu({'A'},
                            [&](CDialog& d) {
                              Call(d, kRise);
                              ChooseCombo(Plot(d).GetDlgItem(20543), "C1.Value");
                              ChooseCombo(Plot(d).GetDlgItem(20522), "2000");
                              ClickOn(d.GetDlgItem(IDOK));
                            }),
            1);
  CPMDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->title, std::string(kRise) + " vs C1 R1 = 2000");
  const auto points = Points(*v, 0, 0);
  ASSERT_EQ(points.size(), 2u);
  for (const auto& [c, rise] : points) EXPECT_NEAR(rise, 2e3 * c * kLn9, 2e-4 * 2e3 * c) << c;
  const std::string text = NumericOutput(*v);
  size_t at = text.find(std::string("\n ") + kRise + " vs C1 : R1 = 2000\n");
  EXPECT_NE(at, std::string::npos) << text;
  for (const char* r : {"\n R1 = 1000\n", "\n R1 = 2000\n", "\n R1 = 3000\n"}) {
    at = text.find(r, at);
    EXPECT_NE(at, std::string::npos) << r << text;
  }
}

// Monte Carlo over two temperatures, Temperature along X: one point per
// temperature, each the chosen case at that temperature (it took four
// cases in a row at the first temperature). Only R2, across the source,
// varies from case to case; R1's temperature coefficient sets the rise
// time, 1k (1 + 0.01 (T - 27)) 1u ln 9.
TEST_F(PerformanceWindow, MonteCarloOverTemperaturesTakesACasePerTemperature) {
  ASSERT_NE(OpenDeck("rc.ckt",
                     "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT RTC 1k\nC1 OUT 0 1u\nR2 1 0 RTOL 1k\n"
                     ".MODEL RTC RES(R=1 TC1=0.01)\n.MODEL RTOL RES(R=1 LOT=10%)\n.temp 0 50\n"
                     ".tran 10u 10m 0 10u\n.plot tran v(out)\n.end\n"),
            nullptr);
  ASSERT_NE(Enter(0), nullptr);
  SetModalRunner(DialogUser([&](CDialog& d) {
    ClickOn(d.GetDlgItem(17153));  // On
    TypeInto(d.GetDlgItem(17146), "4");
    ClickOn(d.GetDlgItem(IDOK));
  }));
  AnalysisPlotView()->SetFocus();
  Press('M', MOD_ALT);
  Press('O');
  PumpPendingMessages();
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(AnalysisPlotView()->runCount, 8);
  std::string xAxis;
  ASSERT_EQ(PerformanceMenu({'A'},
                            [&](CDialog& d) {
                              Call(d, kRise);
                              CControl* x = Plot(d).GetDlgItem(20543);
                              xAxis = x->GetItemText(x->GetCurSel());
                              ClickOn(d.GetDlgItem(IDOK));
                            }),
            1);
  EXPECT_EQ(xAxis, "Temperature");
  CPMDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->title, std::string(kRise) + " vs Temperature Case= 1");
  const auto points = Points(*v, 0, 0);
  ASSERT_EQ(points.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const double t = 50.0 * i, rise = 1e3 * (1 + 0.01 * (t - 27)) * 1e-6 * kLn9;
    EXPECT_EQ(points[size_t(i)].first, t);
    EXPECT_NEAR(points[size_t(i)].second, rise, 2e-4 * rise) << t;
  }
}

// C1 along X, then its stepping turned off and the analysis run again:
// the plot follows the runs along R1, the parameter they still step (it
// showed one point at the last C1 stepped, its X axis unnamed).
TEST_F(PerformanceWindow, AParameterNoLongerSteppedGivesWay) {
  ASSERT_NE(RunStepped(true), nullptr);
  ASSERT_EQ(PerformanceMenu({'A'},
                            [&](CDialog& d) {
                              Call(d, kRise);
                              ChooseCombo(Plot(d).GetDlgItem(20543), "C1.Value");
                              ClickOn(d.GetDlgItem(IDOK));
                            }),
            1);
  Stepping([&](CSteppingDlg& d) {
    NextTab(d);
    ClickOn(d.page.GetDlgItem(18114));  // Step It: No
    ClickOn(d.GetDlgItem(IDOK));
  });
  AnalysisPlotView()->SetFocus();
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(AnalysisPlotView()->runCount, 5);
  CPMDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->title, std::string(kRise) + " vs R1");
  ASSERT_EQ(v->curves.size(), 1u);
  EXPECT_EQ(v->curves[0]->xText, "R1");
  ExpectRise(Points(*v, 0, 0), 1e-6);
}

// C1 held at its second value, 2u, then stepped over 1u alone: the plot
// takes the one value left (it measured the runs from the second on, four
// resistors of five).
TEST_F(PerformanceWindow, AValueNoLongerSteppedGivesWay) {
  ASSERT_NE(RunStepped(true), nullptr);
  ASSERT_EQ(PerformanceMenu({'A'},
                            [&](CDialog& d) {
                              Call(d, kRise);
                              ChooseCombo(Plot(d).GetDlgItem(20523), "2e-06");
                              ClickOn(d.GetDlgItem(IDOK));
                            }),
            1);
  CPMDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  ExpectRise(Points(*v, 0, 0), 2e-6);
  Stepping([&](CSteppingDlg& d) {
    NextTab(d);
    Type(d, 18103, "1u");
    ClickOn(d.GetDlgItem(IDOK));
  });
  AnalysisPlotView()->SetFocus();
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(AnalysisPlotView()->runCount, 5);
  v = Shown();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->title, std::string(kRise) + " vs R1 C1 = 1e-06");
  ExpectRise(Points(*v, 0, 0), 1e-6);
}

// Get on the Plot page: the call built in its chooser takes the place of
// the one the sheet offers (the last call of Go To Performance), which
// stays selected when the click takes the focus; the new call was written
// after the old one, an expression the plot refused.
TEST_F(PerformanceWindow, GetReplacesTheOfferedCall) {
  CG2DDraw* analysis = RunStepped(false);
  ASSERT_NE(analysis, nullptr);
  SetModalRunner(DialogUser([&](CDialog& d) {
    ChooseCombo(Plot(d).GetDlgItem(20544), "Fall_Time");
    ClickOn(Plot(d).GetDlgItem(1270));  // Default Parameters
    ClickOn(d.GetDlgItem(23));          // Close
  }));
  analysis->SetFocus();
  Press('S', MOD_ALT);
  Press('P');
  PumpPendingMessages();
  std::string offered, afterGet;
  ASSERT_EQ(PerformanceMenu({'A'},
                            [&](CDialog& d) {
                              if (static_cast<CPropertySheet&>(d).Caption() == "Get Perfomance Function") {
                                CDialog& page = Plot(d);
                                ChooseCombo(page.GetDlgItem(20544), "Rise_Time");
                                TypeInto(page.GetDlgItem(20547), "1");
                                TypeInto(page.GetDlgItem(20548), "0.1");
                                TypeInto(page.GetDlgItem(20549), "0.9");
                                ClickOn(page.GetDlgItem(20546));
                                ClickOn(d.GetDlgItem(IDOK));
                                return;
                              }
                              offered = Plot(d).GetDlgItemText(20556);
                              ClickOn(Plot(d).GetDlgItem(20555));
                              afterGet = Plot(d).GetDlgItemText(20556);
                              ClickOn(d.GetDlgItem(IDOK));
                            }),
            2);
  EXPECT_EQ(offered.rfind("Fall_Time(V(OUT),1,1,", 0), 0u) << offered;
  EXPECT_EQ(afterGet, kRise);
  EXPECT_TRUE(messages.empty()) << messages[0];
  CPMDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->curves.size(), 1u);
  ExpectRise(Points(*v, 0, 0), 1e-6);
}

// The Format page: the value at T = 0 is 0 for every R, so Log Y is refused
// with its message; Log X over R is taken; a typed X range stays (Auto
// Scale off) and a grid below 1 % of it is raised to 1 %; Cancel after
// Apply puts the automatic scales back.
TEST_F(PerformanceWindow, FormatPageScalesAndLog) {
  CG2DDraw* analysis = RunStepped(false);
  ASSERT_NE(analysis, nullptr);
  bool logYOn = true, autoXOn = true, gridOnLog = true;
  std::string grid;
  ASSERT_EQ(PerformanceMenu({'A'},
                            [&](CDialog& d) {
                              Call(d, "Y_Level(V(OUT),1,1,0)");
                              ClickOn(d.GetDlgItem(ID_APPLY_NOW));
                              CPropertyPage* f = FormatPage(d);
                              ClickOn(f->GetDlgItem(20222));
                              logYOn = f->IsDlgButtonChecked(20222) != 0;
                              TypeOn(f, 20212, "2k");
                              TypeOn(f, 20214, "4k");
                              autoXOn = f->IsDlgButtonChecked(20216) != 0;
                              TypeOn(f, 20225, "1");
                              grid = f->GetDlgItemText(20225);
                              // A log axis has no grid spacing to type.
                              ClickOn(f->GetDlgItem(20221));
                              gridOnLog = f->GetDlgItem(20225)->IsWindowEnabled();
                              ClickOn(d.GetDlgItem(IDOK));
                            }),
            1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Can't use a log scale, the range includes non-positive values.", 0), 0u) << messages[0];
  EXPECT_FALSE(logYOn);
  EXPECT_FALSE(autoXOn);
  EXPECT_EQ(grid, "20");
  EXPECT_FALSE(gridOnLog);
  CPMDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->curves.size(), 1u);
  const PlotCurve& c = *v->curves[0];
  EXPECT_EQ(c.linear[0], 0);
  EXPECT_EQ(c.linear[1], 1);
  EXPECT_DOUBLE_EQ(c.low[0], 2e3);
  EXPECT_DOUBLE_EQ(c.high[0], 4e3);
  EXPECT_DOUBLE_EQ(c.grid[0], 20);
  EXPECT_FALSE(v->defs[0].autoScale[0]);
  EXPECT_TRUE(v->defs[0].autoScale[1]);

  // Auto Scale X back on and applied, then Cancel: the typed range again.
  double lowAfterApply = 0;
  SetModalRunner(DialogUser([&](CDialog& d) {
    CPropertyPage* f = FormatPage(d);
    ClickOn(f->GetDlgItem(20216));
    ClickOn(d.GetDlgItem(ID_APPLY_NOW));
    lowAfterApply = v->curves[0]->low[0];
    ClickOn(d.GetDlgItem(IDCANCEL));
  }));
  v->SendMessage(WM_COMMAND, kCmdProperties);
  PumpPendingMessages();
  EXPECT_LT(lowAfterApply, 2e3);
  EXPECT_FALSE(v->defs[0].autoScale[0]);
  EXPECT_DOUBLE_EQ(v->curves[0]->low[0], 2e3);
}

// Two plots in their own graphs: R C ln 9 (positive) and the 50 % time
// less 2 ms (negative for 1k and 2k). With the first deleted, the Format
// page shows the plot left: its Y range, and Log Y refused over its
// negative values; so too for a copy of it added then.
TEST_F(PerformanceWindow, FormatPageShowsThePlotLeftAfterDeleteAndItsCopy) {
  CG2DDraw* analysis = RunStepped(false);
  ASSERT_NE(analysis, nullptr);
  const std::string shifted = std::string(kLevel) + "-2m";
  ASSERT_EQ(PerformanceMenu({'A'},
                            [&](CDialog& d) {
                              Call(d, kRise);
                              ClickOn(Plot(d).GetDlgItem(15715));
                              Call(d, shifted);
                              ChooseCombo(Plot(d).GetDlgItem(20204), "2");
                              ClickOn(d.GetDlgItem(IDOK));
                            }),
            1);
  CPMDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->curves.size(), 2u);
  ASSERT_LT(v->curves[1]->minSeen[1], 0);
  const double low = v->curves[1]->low[1], high = v->curves[1]->high[1];
  ASSERT_NE(high, v->curves[0]->high[1]);
  std::vector<std::string> listed;
  double shownLow = 0, shownHigh = 0, copyLow = 0, copyHigh = 0;
  bool logOn = true, copyLogOn = true;
  SetModalRunner(DialogUser([&](CDialog& d) {
    if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
      messages.push_back(m->Message().text ? m->Message().text : "");
      d.EndDialog(IDOK);
      return;
    }
    ClickListItem(Plot(d).GetDlgItem(20202), 0);
    ClickOn(Plot(d).GetDlgItem(15716));
    CPropertyPage* f = FormatPage(d);
    CControl* list = f->GetDlgItem(20211);
    for (int i = 0; i < list->GetCount(); ++i) listed.push_back(list->GetItemText(i));
    shownLow = ParseNumber(f->GetDlgItemText(20213).c_str());
    shownHigh = ParseNumber(f->GetDlgItemText(20215).c_str());
    ClickOn(f->GetDlgItem(20222));
    logOn = f->IsDlgButtonChecked(20222) != 0;
    // Add: the copy, chosen, shows what it measures as the plot it copies.
    while (static_cast<CPropertySheet&>(d).GetActiveIndex() > 0) PressKey(d.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_LEFT);
    ClickOn(Plot(d).GetDlgItem(15715));
    f = FormatPage(d);
    listed.push_back(list->GetItemText(list->GetCurSel()));
    copyLow = ParseNumber(f->GetDlgItemText(20213).c_str());
    copyHigh = ParseNumber(f->GetDlgItemText(20215).c_str());
    ClickOn(f->GetDlgItem(20222));
    copyLogOn = f->IsDlgButtonChecked(20222) != 0;
    ClickOn(d.GetDlgItem(IDOK));
  }));
  v->SendMessage(WM_COMMAND, kCmdProperties);
  PumpPendingMessages();
  EXPECT_EQ(listed, (std::vector<std::string>{shifted, shifted}));
  for (double shown : {shownLow, copyLow}) EXPECT_NEAR(shown, low, 1e-6 * std::fabs(high - low));
  for (double shown : {shownHigh, copyHigh}) EXPECT_NEAR(shown, high, 1e-6 * std::fabs(high - low));
  EXPECT_FALSE(logOn);
  EXPECT_FALSE(copyLogOn);
  ASSERT_EQ(messages.size(), 2u);
  for (const std::string& m : messages)
    EXPECT_EQ(m.rfind("Can't use a log scale, the range includes non-positive values.", 0), 0u) << m;
  v = Shown();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->curves.size(), 2u);
  for (const auto& c : v->curves) EXPECT_EQ(c->linear[1], 1);
}

// Static Grids on the Format page: with a typed Y range of -1.9 ms to
// 12.1 ms and a grid every 5 ms a grid line stands at 5 ms; Static Grids
// applied divides the frame evenly (no line at 5 ms) and greys the spacing
// edits; Cancel after Apply puts the spaced grid back; OK keeps the switch.
TEST_F(PerformanceWindow, StaticGridsDivideTheFrameEvenly) {
  CG2DDraw* analysis = RunStepped(false);
  ASSERT_NE(analysis, nullptr);
  ASSERT_EQ(PerformanceMenu({'A'},
                            [&](CDialog& d) {
                              Call(d, kRise);
                              ClickOn(d.GetDlgItem(IDOK));
                            }),
            1);
  CPMDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  // Rows of the plot with grid ink across a quarter of its width at least.
  auto gridRow = [&](double value) {
    v->UpdateWindow();
    const PlotCurve& c = *v->curves[0];
    const int y = PixelY(c, value);
    const uint32_t grey = PixelImage::FromColor(DrawContext().ColorOf(v->gridColor)) & 0xffffff;
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
      n = std::max(n, CountColour(v->BackingImage(), {c.plotLeft + 1, y + dy, c.plotRight, y + dy + 1}, grey));
    return n > (c.plotRight - c.plotLeft) / 4;
  };
  bool spaced = false, afterStatic = true, afterCancel = false, gridEditOn = true, boldEditOn = true;
  std::vector<bool> evenRows;
  SetModalRunner(DialogUser([&](CDialog& d) {
    CPropertyPage* f = FormatPage(d);
    TypeOn(f, 20213, "-1.9m");
    TypeOn(f, 20215, "12.1m");
    TypeOn(f, 20226, "5m");
    ClickOn(d.GetDlgItem(IDOK));
  }));
  v->SendMessage(WM_COMMAND, kCmdProperties);
  PumpPendingMessages();
  spaced = gridRow(5e-3);
  SetModalRunner(DialogUser([&](CDialog& d) {
    CPropertyPage* f = FormatPage(d);
    ClickOn(f->GetDlgItem(20224));
    gridEditOn = f->GetDlgItem(20226)->IsWindowEnabled();
    boldEditOn = f->GetDlgItem(20228)->IsWindowEnabled();
    ClickOn(d.GetDlgItem(ID_APPLY_NOW));
    afterStatic = gridRow(5e-3);
    const PlotCurve& c = *v->curves[0];
    const int n = std::clamp((c.plotBottom - c.plotTop + 1) / std::max(v->textHeight, 1), 1, v->autoScaleGrids);
    for (int k = 1; k < n; ++k) evenRows.push_back(gridRow(-1.9e-3 + 14e-3 * k / n));
    ClickOn(d.GetDlgItem(IDCANCEL));
  }));
  v->SendMessage(WM_COMMAND, kCmdProperties);
  PumpPendingMessages();
  afterCancel = gridRow(5e-3);
  EXPECT_TRUE(spaced);
  EXPECT_FALSE(afterStatic);
  EXPECT_FALSE(gridEditOn);
  EXPECT_FALSE(boldEditOn);
  ASSERT_FALSE(evenRows.empty());
  for (size_t k = 0; k < evenRows.size(); ++k) EXPECT_TRUE(evenRows[k]) << k + 1;
  EXPECT_FALSE(v->staticGrids);
  EXPECT_TRUE(afterCancel);

  SetModalRunner(DialogUser([&](CDialog& d) {
    ClickOn(FormatPage(d)->GetDlgItem(20224));
    ClickOn(d.GetDlgItem(IDOK));
  }));
  v->SendMessage(WM_COMMAND, kCmdProperties);
  PumpPendingMessages();
  EXPECT_TRUE(v->staticGrids);
  EXPECT_FALSE(gridRow(5e-3));
}

// The Colors, Fonts, and Lines page of a performance plot: its own item
// list (no cursor colours, no data point labels, no Rainbow); the curve's
// line colour and the graph background applied reach the window's
// drawing, and Cancel after Apply puts back the look it opened with.
TEST_F(PerformanceWindow, ColorPageAppliesThenCancels) {
  CG2DDraw* analysis = RunStepped(false);
  ASSERT_NE(analysis, nullptr);
  ASSERT_EQ(PerformanceMenu({'A'},
                            [&](CDialog& d) {
                              Call(d, kRise);
                              ClickOn(d.GetDlgItem(IDOK));
                            }),
            1);
  CPMDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  const int lineBefore = v->defs[0].lineColour, backBefore = v->plotBackColor;
  std::vector<std::string> items;
  bool rainbowShown = true;
  int lineApplied = -1, curveApplied = -1, backApplied = -1;
  uint32_t pixelApplied = 0;
  SetModalRunner(DialogUser([&](CDialog& d) {
    auto& sheet = static_cast<CPropertySheet&>(d);
    while (sheet.GetActiveIndex() < 2) PressKey(d.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_RIGHT);
    CPropertyPage* c = sheet.GetPage(2);
    CControl* list = c->GetDlgItem(20201);
    for (int i = 0; i < list->GetCount(); ++i) items.push_back(list->GetItemText(i));
    rainbowShown = c->GetDlgItem(20206)->IsWindowVisible();
    ClickListItem(list, 10);
    ClickOn(c->GetDlgItem(19865 + 4));
    ClickListItem(list, 2);
    ClickOn(c->GetDlgItem(19800 + 14));
    ClickOn(d.GetDlgItem(ID_APPLY_NOW));
    lineApplied = v->defs[0].lineColour;
    curveApplied = v->curves[0]->colorIndex;
    backApplied = v->plotBackColor;
    v->UpdateWindow();
    PumpPendingMessages();
    const PlotCurve& curve = *v->curves[0];
    pixelApplied = v->BackingImage().Pixel(curve.plotLeft + 3, curve.plotTop + 3) & 0xffffff;
    ClickOn(d.GetDlgItem(IDCANCEL));
  }));
  v->SendMessage(WM_COMMAND, kCmdProperties);
  PumpPendingMessages();
  EXPECT_EQ(items, (std::vector<std::string>{"General Text", "Grid", "Graph Background", "Baseline Color",
                                             "Window Background", "Select", "Select Box", "Initial Object", "Tracker",
                                             "Plot All", kRise}));
  EXPECT_FALSE(rainbowShown);
  EXPECT_EQ(lineApplied, 4);
  EXPECT_EQ(curveApplied, 4);
  EXPECT_EQ(backApplied, 14);
  EXPECT_EQ(pixelApplied, PixelImage::FromColor(DrawContext().ColorOf(14)) & 0xffffff);
  EXPECT_EQ(v->defs[0].lineColour, lineBefore);
  EXPECT_EQ(v->curves[0]->colorIndex, lineBefore);
  EXPECT_EQ(v->plotBackColor, backBefore);
}

// The rise time and the 50 % time in one graph; the rise time moved to
// graph 3 and its X range typed from 2k, Apply, Auto Scale X back on,
// Apply: the Plot page shows the rise time in graph 2 (the window closes
// the gap) and the Format page the X range the window measured. Cancel
// then leaves the plots and their curves as the sheet opened with them;
// OK keeps graph 2. The sheet opens on the graphs as drawn, also after an
// OK that left a gap (the 50 % time moved to graph 5).
TEST_F(PerformanceWindow, ApplyShowsThePlotsAsMeasured) {
  CG2DDraw* analysis = RunStepped(false);
  ASSERT_NE(analysis, nullptr);
  ASSERT_EQ(PerformanceMenu({'A'},
                            [&](CDialog& d) {
                              Call(d, kRise);
                              ClickOn(Plot(d).GetDlgItem(15715));
                              Call(d, kLevel);
                              ClickOn(d.GetDlgItem(IDOK));
                            }),
            1);
  CPMDraw* v = Shown();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->curves.size(), 2u);
  ASSERT_EQ(v->defs[0].plotNum, 1);
  ASSERT_EQ(v->defs[1].plotNum, 1);
  // What the window holds of its plots and draws of them.
  auto state = [&] {
    std::ostringstream out;
    out.precision(17);
    for (const PerfPlotDef& d : v->defs) {
      out << d.request.expression << " x" << d.request.xAxisParam << " g" << d.plotNum << " h" << d.hidden << " id"
          << d.aliasId << " c" << d.lineColour;
      for (int axis = 0; axis < 2; ++axis)
        out << " | " << d.autoScale[axis] << d.linear[axis] << " " << d.rangeMin[axis] << ".." << d.rangeMax[axis]
            << " " << d.rangeGrid[axis] << " " << d.rangeBold[axis] << " " << d.valueFormat[axis].text << " "
            << d.scaleFormat[axis].text;
      out << "\n";
    }
    for (const auto& c : v->curves)
      out << "curve g" << c->plotGroup << " " << c->low[0] << ".." << c->high[0] << " " << c->low[1] << ".."
          << c->high[1] << " " << c->linear[0] << c->linear[1] << "\n";
    return out.str() + v->title;
  };
  const std::string opening = state();

  struct Shown {
    std::string group, low;
    double measuredLow = 0;
  };
  // The edits, the Applies and what the pages show then; `close` ends the sheet.
  auto editAndApply = [&](Shown& shown, UINT close) {
    SetModalRunner(DialogUser([&](CDialog& d) {
      auto& sheet = static_cast<CPropertySheet&>(d);
      ClickListItem(Plot(d).GetDlgItem(20202), 0);
      ChooseCombo(Plot(d).GetDlgItem(20204), "3");
      CPropertyPage* f = FormatPage(d);
      TypeOn(f, 20212, "2k");
      ClickOn(d.GetDlgItem(ID_APPLY_NOW));
      ClickOn(f->GetDlgItem(20216));
      ClickOn(d.GetDlgItem(ID_APPLY_NOW));
      shown.low = f->GetDlgItemText(20212);
      shown.measuredLow = v->curves[0]->low[0];
      while (sheet.GetActiveIndex() > 0) PressKey(d.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_LEFT);
      CControl* groups = Plot(d).GetDlgItem(20204);
      shown.group = groups->GetItemText(groups->GetCurSel());
      ClickOn(d.GetDlgItem(close));
    }));
    v->SetFocus();
    Press(VK_F10);
    PumpPendingMessages();
  };
  auto formatted = [](double value) {
    char text[40];
    FormatC(text, sizeof text, "%g", value);
    return std::string(text);
  };

  Shown shown;
  editAndApply(shown, IDCANCEL);
  EXPECT_EQ(shown.group, "2");
  EXPECT_LT(shown.measuredLow, 2e3);
  EXPECT_EQ(shown.low, formatted(shown.measuredLow));
  EXPECT_EQ(state(), opening);

  editAndApply(shown, IDOK);
  EXPECT_EQ(shown.group, "2");
  EXPECT_EQ(shown.low, formatted(shown.measuredLow));
  EXPECT_EQ(v->defs[0].plotNum, 2);
  EXPECT_EQ(v->defs[1].plotNum, 1);
  EXPECT_EQ(v->curves[0]->plotGroup, 2);
  EXPECT_TRUE(v->defs[0].autoScale[0]);

  // The graph each plot is shown in when the sheet opens; then `move` the
  // 50 % time to a graph and OK (no Apply).
  auto groupsOnReopen = [&](const char* move) {
    std::string groups;
    SetModalRunner(DialogUser([&](CDialog& d) {
      CControl* list = Plot(d).GetDlgItem(20202);
      CControl* combo = Plot(d).GetDlgItem(20204);
      for (int k = 0; k < list->GetCount(); ++k) {
        ClickListItem(list, k);
        groups += combo->GetItemText(combo->GetCurSel());
      }
      if (*move) ChooseCombo(combo, move);
      ClickOn(d.GetDlgItem(IDOK));
    }));
    v->SetFocus();
    Press(VK_F10);
    PumpPendingMessages();
    return groups;
  };
  EXPECT_EQ(groupsOnReopen("5"), "21");
  // Graphs 2 and 5 drawn as 1 and 2.
  EXPECT_EQ(groupsOnReopen(""), "12");
}

}  // namespace
}  // namespace kv::test
