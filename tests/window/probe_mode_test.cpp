// Probe mode as a designer uses it on the RC example: Analysis > Probe
// Transient (Ctrl+Alt+1) runs the circuit once and shows an empty plot with
// the Probe menus; a click on the output wire plots V(OUT), which follows
// 1 - exp(-t/RC) by its values and by its pixels; a second click takes it
// away; Ctrl+click on the input pin, then a click on the output, plots the
// voltage across R1; One Curve mode replaces the curve at each click;
// Delete All Curves empties the plot; Exit Probe (F3) leaves the mode.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

#include "../common/ngspice_runner.h"
#include "bjt_stage_circuit.h"
#include "engine/run_statistics.h"
#include "plot/probe_mode.h"
#include "schematic/attribute_dialog.h"
#include "plot_pixels.h"
#include "run_results_fixture.h"

namespace kv::test {
namespace {

constexpr double kRC = 1e-3;  // R1 = 1k, C1 = 1u

class ProbeMode : public RunResults {
 protected:
  void TearDown() override {
    ResetProbeSettings();
    RunResults::TearDown();
  }
  static std::string Example() {
    std::ifstream in(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The Y texts of the plotted curves.
  static std::vector<std::string> Curves(CG2DDraw* view) {
    std::vector<std::string> texts;
    for (auto& c : view->curves) texts.push_back(c->yText);
    return texts;
  }
  // Every stored point of a curve against a closed form of t (after the
  // source's 1 us rise).
  static void ExpectValues(CG2DDraw* view, const PlotCurve& c, const std::function<double(double)>& exact,
                           double tolerance = 2e-3) {
    ASSERT_GT(c.currentSample, 20);
    for (int i = 0; i <= c.currentSample; ++i) {
      const double t = view->GetSample(c.column[0], i);
      if (t < 5e-6) continue;
      EXPECT_NEAR(view->GetSample(c.column[1], i), exact(t), tolerance) << c.yText << " t = " << t;
    }
  }
  // Analysis > Probe Transient by its keys; the Limits dialog, when it
  // opens, closed by its button.
  CG2DDraw* EnterProbe(char analysisKey = '1') {
    Key(analysisKey, MOD_CONTROL | MOD_ALT);
    CG2DDraw* view = AnalysisPlotView();
    EXPECT_NE(view, nullptr) << (shown.empty() ? "" : shown[0]);
    if (CAnalysisLimitsDlg* limits = AnalysisLimitsDialog()) ClickOn(limits->GetDlgItem(8));
    return view;
  }
  // Exit Probe (F3) from the plot window.
  void ExitProbe(CG2DDraw* view) {
    view->frame->Activate();
    Key(VK_F3);
    ASSERT_EQ(AnalysisPlotView(), nullptr);
  }
  // The saved-run file's record kind (1 voltages and currents only, 2
  // complete) and the length of its records in doubles for a count of them.
  static int RecordKind(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char word[4] = {};
    in.seekg(24);
    in.read(reinterpret_cast<char*>(word), 4);
    return in ? int(word[0] | word[1] << 8 | word[2] << 16 | word[3] << 24) : -1;
  }
  static double RecordLength(const std::string& path, size_t records) {
    return double(fs::file_size(path) - 36) / 8.0 / double(records);
  }
};

TEST_F(ProbeMode, ClicksOnTheRcExamplePlotAndRemoveCurves) {
  CCirDraw* v = Open("rc.cir", Example());
  ASSERT_NE(v, nullptr);
  Key('1', MOD_CONTROL | MOD_ALT);
  CG2DDraw* view = AnalysisPlotView();
  ASSERT_NE(view, nullptr) << (shown.empty() ? "" : shown[0]);
  ASSERT_TRUE(shown.empty()) << shown[0];
  EXPECT_TRUE(GetUiState().analysis.probeMode);
  EXPECT_NE(view->probe, nullptr);
  // The plot starts empty; the menus are the probe's. The example gives
  // no maximum time step, so the Limits dialog opens in its short form
  // with the default filled in, and its Close button closes it.
  EXPECT_TRUE(view->curves.empty());
  CAnalysisLimitsDlg* limits = AnalysisLimitsDialog();
  ASSERT_NE(limits, nullptr);
  EXPECT_NE(limits->GetDlgItemText(17132), "");
  EXPECT_EQ(limits->GetDlgItem(17133), nullptr);  // no Number of Points
  EXPECT_EQ(limits->GetDlgItem(17111), nullptr);  // no Run button
  EXPECT_EQ(limits->GetDlgItem(CAnalysisLimitsDlg::CellId(0, 2)), nullptr);  // no curve rows
  ClickOn(limits->GetDlgItem(8));
  EXPECT_EQ(AnalysisLimitsDialog(), nullptr);
  ASSERT_NE(MenuBarPopup("&Probe"), nullptr);
  EXPECT_NE(MenuBarPopup("&Vertical"), nullptr);
  EXPECT_NE(MenuBarPopup("&Horizontal"), nullptr);
  EXPECT_EQ(MenuBarPopup("&Monte Carlo"), nullptr);
  ShowSchematic(v, {40, 20});
  EXPECT_TRUE(view->curves.empty());

  // The wire between R1 and C1 is the node OUT.
  ClickAt(v, {22, 10});
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(Curves(view), std::vector<std::string>{"V(OUT)"});
  const PlotCurve& out = *view->curves[0];
  ExpectValues(view, out, [](double t) { return 1 - std::exp(-t / kRC); });
  view->UpdateWindow();
  PumpPendingMessages();
  ExpectCurveAt(*view, out, {0.5e-3, 1e-3, 2e-3, 4e-3}, [](double t) { return 1 - std::exp(-t / kRC); });

  // A second click on the same node takes its curve away.
  ClickAt(v, {30, 10});
  EXPECT_TRUE(Curves(view).empty());

  // Ctrl on R1's left pin (the source's node), then the output: the
  // voltage across R1, exp(-t/RC).
  ClickAt(v, {10, 10}, MOD_CONTROL);
  EXPECT_TRUE(Curves(view).empty());
  ClickAt(v, {22, 10});
  ASSERT_EQ(view->curves.size(), 1u);
  const std::string across = view->curves[0]->yText;
  EXPECT_EQ(across.substr(0, 2), "V(");
  EXPECT_EQ(across.substr(across.size() - 5), ",OUT)") << across;
  ExpectValues(view, *view->curves[0], [](double t) { return std::exp(-t / kRC); });

  // Many Curves (the default): the output joins it; Ctrl+F9 empties the plot.
  ClickAt(v, {22, 10});
  EXPECT_EQ(Curves(view), (std::vector<std::string>{across, "V(OUT)"}));
  view->frame->Activate();
  Key(VK_F9, MOD_CONTROL);
  EXPECT_TRUE(view->curves.empty());

  // One Curve from the Probe menu: each click replaces the curve; a click
  // on empty paper leaves none.
  Choose("&Probe", "One Curve");
  EXPECT_EQ(GetProbeSettings(0).curveMode, int(kProbeOneCurve));
  ClickAt(v, {22, 10});
  ClickAt(v, {10, 10});
  ASSERT_EQ(view->curves.size(), 1u);
  EXPECT_NE(view->curves[0]->yText, "V(OUT)");
  EXPECT_EQ(view->curves[0]->yText, across.substr(0, across.find(',')) + ")");
  ClickAt(v, {40, 20});
  EXPECT_TRUE(view->curves.empty());

  // F3 leaves Probe mode.
  view->frame->Activate();
  Key(VK_F3);
  EXPECT_EQ(AnalysisPlotView(), nullptr);
  EXPECT_FALSE(GetUiState().analysis.probeMode);
  EXPECT_EQ(MenuBarPopup("&Probe"), nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
}

// A transistor clicked between two pins plots the quantity of the pin pair
// whose joining line passes nearest, the nearer pin first: VBE(Q1) near
// the base, VEB(Q1) near the emitter; both against ngspice's operating
// point of the same stage, which a transient of the stage holds.
TEST_F(ProbeMode, TransistorClickPlotsTheNearestPinPair) {
  CCirDraw* v = Open("stage.cir", DividerAndBjtStage());
  ASSERT_NE(v, nullptr);
  Key('1', MOD_CONTROL | MOD_ALT);
  CG2DDraw* view = AnalysisPlotView();
  ASSERT_NE(view, nullptr) << (shown.empty() ? "" : shown[0]);
  if (CAnalysisLimitsDlg* limits = AnalysisLimitsDialog()) ClickOn(limits->GetDlgItem(8));
  ShowSchematic(v, {40, 40});
  ClickAt(v, {61, 21});
  ASSERT_TRUE(shown.empty()) << shown[0];
  ClickAt(v, {62, 22});
  ASSERT_EQ(Curves(view), (std::vector<std::string>{"VBE(Q1)", "VEB(Q1)"}));
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  const auto ng = kvtest::RunNgspice(kBjtStageDeck, {"v(b)", "v(e)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  const double vbe = ng.columns[1][0] - ng.columns[2][0];
  for (int c = 0; c < 2; ++c) {
    const PlotCurve& curve = *view->curves[size_t(c)];
    ASSERT_GT(curve.currentSample, 5);
    for (int i = 0; i <= curve.currentSample; ++i)
      EXPECT_NEAR(view->GetSample(curve.column[1], i), c == 0 ? vbe : -vbe, 1e-3) << c << " " << i;
  }
}

// Powers and energies by clicks on the RC example: with Save V and I Only
// (the default) the Power kind is greyed; Save All runs again and offers
// it. A click on R1 plots the power it dissipates, on C1 the power it
// stores, on V1 the power it generates, each at once and against its
// closed form; a click on empty paper offers the circuit's totals in the
// Power dialog at the click; Energy gives R1's dissipated energy. A
// transistor, which stores and dissipates, offers both in the dialog.
TEST_F(ProbeMode, PowerAndEnergyCurvesOfClickedParts) {
  CCirDraw* v = Open("rc.cir", Example());
  ASSERT_NE(v, nullptr);
  Key('1', MOD_CONTROL | MOD_ALT);
  CG2DDraw* view = AnalysisPlotView();
  ASSERT_NE(view, nullptr) << (shown.empty() ? "" : shown[0]);
  if (CAnalysisLimitsDlg* limits = AnalysisLimitsDialog()) ClickOn(limits->GetDlgItem(8));
  // The entry's state as the Vertical menu, opened by its keys, shows it.
  auto state = [&](UINT id) {
    Key('V', MOD_ALT);
    const UINT shownState = MenuBarPopup("&Vertical")->GetMenuState(id, MF_BYCOMMAND);
    Key(VK_ESCAPE);
    Key(VK_ESCAPE);
    return shownState;
  };
  EXPECT_TRUE(state(kProbeTranPowerY) & MF_GRAYED);
  EXPECT_TRUE(state(kProbeTranEnergyY) & MF_GRAYED);
  Choose("&Probe", "Save All");
  ASSERT_TRUE(shown.empty()) << shown[0];
  EXPECT_EQ(GetProbeSettings(0).saveMode, int(kProbeSaveAll));
  EXPECT_FALSE(state(kProbeTranPowerY) & MF_GRAYED);
  Choose("&Vertical", "Power");
  EXPECT_EQ(GetProbeSettings(0).yKind, int(kProbeTranPowerY));
  ShowSchematic(v, {40, 20});

  // Each part's one power, at once: R1 dissipates, C1 stores, V1 generates.
  const double r = 1e3;
  auto decay = [](double t) { return std::exp(-t / kRC); };
  ClickAt(v, {13, 10});
  ClickAt(v, {28, 13});
  ClickAt(v, {4, 13});
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(Curves(view), (std::vector<std::string>{"PD(R1)", "PS(C1)", "PG(V1)"}));
  struct Expected {
    const char* name;
    std::function<double(double)> power;
  };
  const std::vector<Expected> parts = {
      {"PD(R1)", [&](double t) { return decay(t) * decay(t) / r; }},
      {"PS(C1)", [&](double t) { return (1 - decay(t)) * decay(t) / r; }},
      {"PG(V1)", [&](double t) { return decay(t) / r; }},
  };
  auto expectPower = [&](const PlotCurve& c, const std::function<double(double)>& exact, double tolerance) {
    ASSERT_GT(c.currentSample, 20) << c.yText;
    for (int i = 0; i <= c.currentSample; ++i) {
      const double t = view->GetSample(c.column[0], i);
      if (t < 5e-6) continue;
      EXPECT_NEAR(view->GetSample(c.column[1], i), exact(t), tolerance) << c.yText << " t = " << t;
    }
  };
  for (size_t i = 0; i < parts.size(); ++i) expectPower(*view->curves[i], parts[i].power, 4e-6);

  // A second click on R1 takes its power away.
  ClickAt(v, {13, 10});
  EXPECT_EQ(Curves(view), (std::vector<std::string>{"PS(C1)", "PG(V1)"}));
  view->frame->Activate();
  Key(VK_F9, MOD_CONTROL);
  ASSERT_TRUE(Curves(view).empty());

  // Empty paper near the window's right edge: the totals in the Power
  // dialog, which opens at the click inside the circuit window; the
  // dissipated and generated totals chosen.
  const CRect client = v->GetClientRect();
  const CPoint edge = v->ClientToScreen(CPoint{client.right, 0});
  const CRect pane = v->PaneRect(3);
  const CPoint clickGrid = v->ClientToGrid(CPoint{pane.right - 40, (pane.top + pane.bottom) / 2}, 3);
  const CPoint clickAt = v->ClientToScreen(v->GridToClient(clickGrid, 3));
  std::vector<std::string> offered;
  std::string caption;
  CRect placed;
  SetModalRunner(DialogUser([&](CDialog& d) {
    caption = d.GetWindowText();
    placed = d.GetWindowRect();
    auto* list = d.GetDlgItem(15801);
    ASSERT_NE(list, nullptr);
    offered = list->Items();
    ClickListItem(list, 1);
    CRect second;
    ASSERT_TRUE(list->GetItemRect(2, &second));
    Input().InjectMouse(*list, MouseAction::Click, MouseButton::Left, {second.left + 4, (second.top + second.bottom) / 2},
                        MOD_CONTROL, 0);
    PumpPendingMessages();
    ClickOn(d.GetDlgItem(IDOK));
  }));
  ClickAt(v, clickGrid);
  SetModalRunner(nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  EXPECT_EQ(caption, "Power Vertical");
  EXPECT_EQ(offered, (std::vector<std::string>{"PST", "PDT", "PGT"}));
  EXPECT_EQ(placed.top, clickAt.y);
  EXPECT_EQ(placed.right, edge.x);
  ASSERT_EQ(Curves(view), (std::vector<std::string>{"PDT", "PGT"}));
  expectPower(*view->curves[0], parts[0].power, 4e-6);
  expectPower(*view->curves[1], parts[2].power, 4e-6);
  view->UpdateWindow();
  PumpPendingMessages();
  ExpectCurveAt(*view, *view->curves[1], {0.5e-3, 1e-3, 2e-3}, parts[2].power);

  // Energy: what R1 has dissipated, C/2 (1 - exp(-2t/RC)).
  Choose("&Vertical", "Energy");
  ClickAt(v, {13, 10});
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(Curves(view), (std::vector<std::string>{"PDT", "PGT", "ED(R1)"}));
  expectPower(*view->curves[2], [](double t) { return 0.5e-6 * (1 - std::exp(-2 * t / kRC)); }, 5e-9);
}

TEST_F(ProbeMode, TransistorPowerIsChosenFromTheDialog) {
  CCirDraw* v = Open("stage.cir", DividerAndBjtStage());
  ASSERT_NE(v, nullptr);
  Key('1', MOD_CONTROL | MOD_ALT);
  CG2DDraw* view = AnalysisPlotView();
  ASSERT_NE(view, nullptr) << (shown.empty() ? "" : shown[0]);
  if (CAnalysisLimitsDlg* limits = AnalysisLimitsDialog()) ClickOn(limits->GetDlgItem(8));
  Choose("&Probe", "Save All");
  Choose("&Vertical", "Power");
  ShowSchematic(v, {40, 40});
  std::vector<std::string> offered;
  SetModalRunner(DialogUser([&](CDialog& d) {
    offered = d.GetDlgItem(15801)->Items();
    ClickListItem(d.GetDlgItem(15801), 1);
    ClickOn(d.GetDlgItem(IDOK));
  }));
  ClickAt(v, {61, 21});
  SetModalRunner(nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  EXPECT_EQ(offered, (std::vector<std::string>{"PS(Q1)", "PD(Q1)"}));
  ASSERT_EQ(Curves(view), std::vector<std::string>{"PD(Q1)"});
  // At the operating point the transistor dissipates VCE IC + VBE IB.
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  const auto ng = kvtest::RunNgspice(kBjtStageDeck, {"v(c)", "v(b)", "v(e)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  const double vc = ng.columns[1][0], vb = ng.columns[2][0], ve = ng.columns[3][0];
  const double ic = (12 - vc) / 4.7e3, ib = (12 - vb) / 47e3 - vb / 10e3;
  const double dissipated = (vc - ve) * ic + (vb - ve) * ib;
  const PlotCurve& c = *view->curves[0];
  ASSERT_GT(c.currentSample, 5);
  for (int i = 0; i <= c.currentSample; ++i)
    EXPECT_NEAR(view->GetSample(c.column[1], i), dissipated, 2e-3 * dissipated) << i;
}

// Add Curve: the expression's edit offers the variables menu on a right
// click; a node voltage chosen from it, times two, becomes the curve.
TEST_F(ProbeMode, AddCurveTakesAVariableFromItsMenu) {
  CCirDraw* v = Open("rc.cir", Example());
  ASSERT_NE(v, nullptr);
  Key('1', MOD_CONTROL | MOD_ALT);
  CG2DDraw* view = AnalysisPlotView();
  ASSERT_NE(view, nullptr) << (shown.empty() ? "" : shown[0]);
  if (CAnalysisLimitsDlg* limits = AnalysisLimitsDialog()) ClickOn(limits->GetDlgItem(8));
  MenuKeys menuKeys;
  ASSERT_TRUE(menuKeys.CreateWindowObj("CMenuKeys", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 6));
  // Variables > Node Voltages > the first one.
  menuKeys.keys = {VK_DOWN, VK_RIGHT, VK_DOWN, VK_RIGHT, VK_RETURN};
  std::string typed;
  SetModalRunner(DialogUser([&](CDialog& d) {
    CWnd* edit = d.GetDlgItem(10);
    menuKeys.SetTimer(1, 50);
    EXPECT_TRUE(Input().InjectMouse(*edit, MouseAction::Click, MouseButton::Right, CPoint{5, 5}, 0, 0));
    PumpPendingMessages();
    Input().InjectText(edit, "*2");
    PumpPendingMessages();
    typed = edit->GetWindowText();
    ClickOn(d.GetDlgItem(IDOK));
  }));
  Choose("&Probe", "&Add Curve");
  SetModalRunner(nullptr);
  menuKeys.DestroyWindow();
  ASSERT_TRUE(shown.empty()) << shown[0];
  EXPECT_EQ(typed.substr(0, 2), "V(") << typed;
  EXPECT_EQ(typed.substr(typed.size() - 3), ")*2") << typed;
  EXPECT_EQ(Curves(view), std::vector<std::string>{typed});
}

// What the probe's run saves: with Save V and I Only (the default) records
// of voltages and currents, from which a node's voltage and a part's
// current are drawn again (against their closed forms); Save All runs
// again and saves complete records, longer by the charges, powers and
// capacitances, from which the same curves come.
TEST_F(ProbeMode, SaveVAndIOnlyHoldsVoltagesAndCurrents) {
  CCirDraw* v = Open("rc.cir", Example());
  ASSERT_NE(v, nullptr);
  CG2DDraw* view = EnterProbe();
  ASSERT_NE(view, nullptr);
  const std::string data = view->SavedRunPath(0);
  ASSERT_TRUE(fs::exists(data)) << data;
  EXPECT_EQ(RecordKind(data), 1);
  ShowSchematic(v, {40, 20});
  auto charge = [](double t) { return 1 - std::exp(-t / kRC); };
  auto current = [](double t) { return std::exp(-t / kRC) / 1e3; };
  ClickAt(v, {22, 10});
  Choose("&Vertical", "Current");
  ClickAt(v, {13, 10});
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(Curves(view), (std::vector<std::string>{"V(OUT)", "I(R1)"}));
  ExpectValues(view, *view->curves[0], charge);
  ExpectValues(view, *view->curves[1], current, 2e-6);
  const size_t records = size_t(view->curves[0]->currentSample) + 1;
  const double voltagesAndCurrents = RecordLength(data, records);

  Choose("&Probe", "Save All");
  ASSERT_TRUE(shown.empty()) << shown[0];
  EXPECT_EQ(RecordKind(data), 2);
  Choose("&Vertical", "Voltage");
  ClickAt(v, {22, 10});
  Choose("&Vertical", "Current");
  ClickAt(v, {13, 10});
  ASSERT_EQ(Curves(view), (std::vector<std::string>{"V(OUT)", "I(R1)"}));
  ASSERT_EQ(size_t(view->curves[0]->currentSample) + 1, records);
  EXPECT_GT(RecordLength(data, records), voltagesAndCurrents);
  EXPECT_EQ(RecordLength(data, records), std::floor(RecordLength(data, records)));
  EXPECT_EQ(voltagesAndCurrents, std::floor(voltagesAndCurrents));
  ExpectValues(view, *view->curves[0], charge);
  ExpectValues(view, *view->curves[1], current, 2e-6);
}

// Add Curve types what a click cannot give. With Save V and I Only (the
// default) the saved run holds voltages and currents: R1's power made of
// them, V(R1)*I(R1), is drawn against V^2/R, while a typed quantity the run
// did not save (R1's power itself, C1's charge, the totals, an energy) is
// refused with the reason and no curve, for the curves drawn from the saved
// run would show a stale value. After Save All (which runs again and
// empties the plot) the same PD(R1) is drawn.
// A Power kind chosen under Save All, then Save V and I Only again: a click
// on R1 is refused the same way.
TEST_F(ProbeMode, AddCurveRefusesWhatTheSavedRunDoesNotHold) {
  CCirDraw* v = Open("rc.cir", Example());
  ASSERT_NE(v, nullptr);
  CG2DDraw* view = EnterProbe();
  ASSERT_NE(view, nullptr);
  // The expression typed into Add Curve's dialog; a message it brings is
  // kept in `shown` by the fixture's runner.
  auto addCurve = [&](const std::string& text) {
    shown.clear();
    ModalRunner messages = SetModalRunner(nullptr);
    const ModalRunner typing = DialogUser([&](CDialog& d) {
      TypeInto(d.GetDlgItem(10), text);
      ClickOn(d.GetDlgItem(IDOK));
    });
    SetModalRunner([&](CDialog& d) { return dynamic_cast<MessageDialog*>(&d) ? messages(d) : typing(d); });
    Choose("&Probe", "&Add Curve");
    SetModalRunner(messages);
  };
  auto dissipated = [](double t) { return std::exp(-2 * t / kRC) / 1e3; };
  addCurve("V(R1)*I(R1)");
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(Curves(view), std::vector<std::string>{"V(R1)*I(R1)"});
  ExpectValues(view, *view->curves[0], dissipated, 4e-6);
  for (const char* text : {"PD(R1)", "Q(C1)", "PDT", "2*PS(C1)", "ED(R1)"}) {
    SCOPED_TRACE(text);
    addCurve(text);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(text), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("Save All"), std::string::npos) << shown[0];
    EXPECT_EQ(Curves(view), std::vector<std::string>{"V(R1)*I(R1)"});
    ExpectValues(view, *view->curves[0], dissipated, 4e-6);
  }

  // Save All runs again; the plot starts empty.
  Choose("&Probe", "Save All");
  addCurve("PD(R1)");
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(Curves(view), std::vector<std::string>{"PD(R1)"});
  ExpectValues(view, *view->curves[0], dissipated, 4e-6);

  Choose("&Vertical", "Power");
  Choose("&Probe", "Save V and I Only");
  ShowSchematic(v, {40, 20});
  shown.clear();
  ClickAt(v, {13, 10});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("PD(R1)"), std::string::npos) << shown[0];
  EXPECT_TRUE(Curves(view).empty());
}

// A curve whose expression fails when the plot is drawn again from the
// saved run, typed into Add Curve (a name the circuit lacks, an unknown
// function) or into the plot's Properties (F10; a power the saved run does
// not hold): the failure's own message is shown once, and the plot keeps
// the curve it had, with its values.
TEST_F(ProbeMode, AFailedRedrawShowsItsMessageAndKeepsTheCurves) {
  CCirDraw* v = Open("rc.cir", Example());
  ASSERT_NE(v, nullptr);
  CG2DDraw* view = EnterProbe();
  ASSERT_NE(view, nullptr);
  ShowSchematic(v, {40, 20});
  ClickAt(v, {22, 10});
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(Curves(view), std::vector<std::string>{"V(OUT)"});
  auto charge = [](double t) { return 1 - std::exp(-t / kRC); };
  // Messages go to the fixture's runner, the other dialogs to `user`.
  auto asUser = [&](const std::function<void(CDialog&)>& user) {
    shown.clear();
    ModalRunner messages = SetModalRunner(nullptr);
    const ModalRunner typing = DialogUser(user);
    SetModalRunner([messages, typing](CDialog& d) {
      return dynamic_cast<MessageDialog*>(&d) ? messages(d) : typing(d);
    });
    return messages;
  };
  const auto addCurve = [&](const std::string& text) {
    ModalRunner messages = asUser([&](CDialog& d) {
      TypeInto(d.GetDlgItem(10), text);
      ClickOn(d.GetDlgItem(IDOK));
    });
    Choose("&Probe", "&Add Curve");
    SetModalRunner(messages);
  };
  const auto properties = [&](const std::string& text) {
    ModalRunner messages = asUser([&](CDialog& d) {
      auto& sheet = static_cast<CPropertySheet&>(d);
      while (sheet.GetActiveIndex() > 0) PressKey(d.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_LEFT);
      CDialog& plot = *sheet.GetPage(0);
      ClickListItem(plot.GetDlgItem(20202), 0);
      TypeInto(plot.GetDlgItem(20208), text);
      ClickOn(d.GetDlgItem(IDOK));
    });
    view->frame->Activate();
    view->SetFocus();
    Key(VK_F10);
    SetModalRunner(messages);
  };
  struct Case {
    const char* text;
    bool inProperties;
    const char* message;
  };
  for (const Case& c : {Case{"V(NOSUCH)", false, "Can't find label 'NOSUCH'"},
                        Case{"FOO(V(OUT))", false, "Unknown identifier 'FOO' in 'FOO(V(OUT))'"},
                        Case{"PD(R1)", true, "Save All"}}) {
    SCOPED_TRACE(c.text);
    c.inProperties ? properties(c.text) : addCurve(c.text);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(c.message), std::string::npos) << shown[0];
    ASSERT_EQ(Curves(view), std::vector<std::string>{"V(OUT)"});
    ExpectValues(view, *view->curves[0], charge);
  }
  // The next curve is drawn beside it as before.
  addCurve("2*V(OUT)");
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(Curves(view), (std::vector<std::string>{"V(OUT)", "2*V(OUT)"}));
  ExpectValues(view, *view->curves[1], [&](double t) { return 2 * charge(t); }, 4e-3);
}

// Entering Probe mode again on a circuit that has not changed since its
// run was saved draws from that run without simulating; the saved run's
// kind becomes the save mode. A circuit edited since, a circuit file newer
// than the run, or a run file that was cut short is simulated again.
TEST_F(ProbeMode, AnUnchangedCircuitReusesItsSavedRun) {
  CCirDraw* v = Open("rc.cir", Example());
  ASSERT_NE(v, nullptr);
  CG2DDraw* view = EnterProbe();
  ASSERT_NE(view, nullptr);
  const std::string data = view->SavedRunPath(0);
  Choose("&Probe", "Save All");
  ExitProbe(view);
  // The program starts again with its default choices (Save V and I Only).
  ResetProbeSettings();
  ResetRunStatistics();
  view = EnterProbe();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(GetRunStatistics().totalSolutions, 0u);
  Key('P', MOD_ALT);
  const UINT saveAll = MenuBarPopup("&Probe")->GetMenuState(kProbeSaveAll, MF_BYCOMMAND);
  Key(VK_ESCAPE);
  Key(VK_ESCAPE);
  EXPECT_TRUE(saveAll & MF_CHECKED);
  ShowSchematic(v, {40, 20});
  ClickAt(v, {22, 10});
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(Curves(view), std::vector<std::string>{"V(OUT)"});
  ExpectValues(view, *view->curves[0], [](double t) { return 1 - std::exp(-t / kRC); });
  EXPECT_EQ(GetRunStatistics().totalSolutions, 0u);
  ExitProbe(view);

  struct Case {
    const char* what;
    std::function<void()> change;
    double rc;  // the time constant the new run shows
  };
  const Case cases[] = {
      {"R1 made 2k in its attribute dialog",
       [&] {
         SetModalRunner(DialogUser([&](CDialog& d) {
           TypeInto(d.GetDlgItem(kAttrValueCombo), "2k");
           ClickOn(d.GetDlgItem(IDOK));
         }));
         ShowSchematic(v, {40, 20});
         Backend().InjectMouse(*v, MouseAction::DoubleClick, MouseButton::Left, v->GridToClient({13, 10}, 3), 0, 0);
         PumpPendingMessages();
         SetModalRunner(nullptr);
         ASSERT_EQ(Part(v, "R1")->AttrText(kAttrValue), "2k");
       },
       2 * kRC},
      {"the circuit file written after the run",
       [&] { fs::last_write_time(v->GetTitle(), fs::last_write_time(data) + std::chrono::seconds(5)); }, 2 * kRC},
      {"the run's file cut short",
       [&] { fs::resize_file(data, fs::file_size(data) - 5); }, 2 * kRC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    ResetRunStatistics();
    view = EnterProbe();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(shown.empty()) << shown[0];
    EXPECT_GT(GetRunStatistics().totalSolutions, 0u);
    ShowSchematic(v, {40, 20});
    ClickAt(v, {22, 10});
    ASSERT_EQ(Curves(view), std::vector<std::string>{"V(OUT)"});
    const double rc = c.rc;
    ExpectValues(view, *view->curves[0], [rc](double t) { return 1 - std::exp(-t / rc); });
    ExitProbe(view);
  }
}

// A limit changed in the Limits dialog runs the analysis again before the
// next click: the curves already plotted stay in their places, drawn from
// the new run, and the click's curve joins them; the click after that
// draws from the saved run again.
TEST_F(ProbeMode, AChangedLimitRunsAgainBeforeTheNextClick) {
  CCirDraw* v = Open("rc.cir", Example());
  ASSERT_NE(v, nullptr);
  CG2DDraw* view = EnterProbe();
  ASSERT_NE(view, nullptr);
  ShowSchematic(v, {40, 20});
  ClickAt(v, {22, 10});
  ASSERT_EQ(Curves(view), std::vector<std::string>{"V(OUT)"});
  auto lastTime = [&](const PlotCurve& c) { return view->GetSample(c.column[0], c.currentSample); };
  EXPECT_NEAR(lastTime(*view->curves[0]), 5e-3, 1e-9);
  Choose("&Probe", "&Limits...\tF9");
  CAnalysisLimitsDlg* limits = AnalysisLimitsDialog();
  ASSERT_NE(limits, nullptr);
  TypeInto(limits->GetDlgItem(17131), "2m");
  // Both curves end at the new 2 ms: the run saved before ended at 5 ms.
  ClickAt(v, {10, 10});
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(view->curves.size(), 2u);
  EXPECT_EQ(view->curves[0]->yText, "V(OUT)");
  for (const auto& c : view->curves) EXPECT_NEAR(lastTime(*c), 2e-3, 1e-9) << c->yText;
  ExpectValues(view, *view->curves[0], [](double t) { return 1 - std::exp(-t / kRC); });
  ExpectValues(view, *view->curves[1], [](double t) { return t >= 2e-6 ? 1.0 : t / 1e-6; });
  ResetRunStatistics();
  ClickAt(v, {22, 10});
  EXPECT_EQ(GetRunStatistics().totalSolutions, 0u);
  ASSERT_EQ(view->curves.size(), 1u);
  EXPECT_NEAR(lastTime(*view->curves[0]), 2e-3, 1e-9);
}

// Probe DC (Ctrl+Alt+3) on a diode clipper: 0 to 5 V swept through 1k into
// a diode. A click on OUT plots its voltage against the source's; with
// Current a click on the diode plots its current; both against the diode
// equation solved here and beside ngspice's sweep of the same netlist.
TEST_F(ProbeMode, DcProbeOfADiodeClipper) {
  auto flag = [](const char* text, int x, int y) {
    return std::string("[Flag]\r\nText=") + text + "\r\nGrid=" + std::to_string(x) + "," + std::to_string(y) + "\r\n\r\n";
  };
  const std::string model = ".MODEL DN D (IS=1e-14)\r\n";
  CCirDraw* v = Open("clipper.cir",
                     "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n" +
                         CircuitComp("Battery", 4, 6, "V1", "VALUE", "5") + CircuitComp("Ground", 10, 6, nullptr) +
                         flag("IN", 4, 6) + CircuitComp("Resistor", 4, 14, "R1", "VALUE", "1k") + flag("IN", 4, 14) +
                         flag("OUT", 10, 14) + CircuitComp("Diode", 14, 14, "D1", "MODEL", "DN") + flag("OUT", 14, 14) +
                         CircuitComp("Ground", 20, 14, nullptr) +
                         "[Limits]\r\nAnalysis=DC\r\nI1Range=5,0,0.1\r\nI1=V1\r\nNPts=51\r\nSweep1 type=Linear\r\n"
                         "Sweep2 type=None\r\n\r\n[Text Area]\r\nLen=" +
                         std::to_string(model.size()) + "\r\n" + model + "\r\n");
  ASSERT_NE(v, nullptr);
  CG2DDraw* view = EnterProbe('3');
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ShowSchematic(v, {40, 20});
  ClickAt(v, {10, 14});  // R1's pin on OUT
  Choose("&Vertical", "Current");
  ClickAt(v, {17, 14});
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(Curves(view), (std::vector<std::string>{"V(OUT)", "I(D1)"}));
  EXPECT_EQ(view->curves[0]->xText, "V(V1)");
  // The closed form: (V1 - V) / 1k = IS (exp(V / VT) - 1), solved by
  // halving, VT = kT/q at 27 C with the constants the device models use.
  const double vt = 1.3806226e-23 * 300.15 / 1.6021918e-19;
  auto diode = [&](double source) {
    double low = 0, high = source;
    for (int n = 0; n < 200; ++n) {
      const double mid = 0.5 * (low + high);
      ((source - mid) / 1e3 > 1e-14 * std::expm1(mid / vt) ? low : high) = mid;
    }
    return low;
  };
  const PlotCurve& out = *view->curves[0];
  const PlotCurve& current = *view->curves[1];
  ASSERT_EQ(out.currentSample, 50);
  ASSERT_EQ(current.currentSample, 50);
  for (int i = 0; i <= 50; ++i) {
    const double source = view->GetSample(out.column[0], i);
    ASSERT_NEAR(source, 0.1 * i, 1e-9);
    const double vd = diode(source), id = (source - vd) / 1e3;
    // Within the solver's tolerances (relative 1e-3 on the current).
    EXPECT_NEAR(view->GetSample(out.column[1], i), vd, 2e-5) << source;
    EXPECT_NEAR(view->GetSample(current.column[1], i), id, 1e-3 * id + 1e-9) << source;
  }
  // ngspice's sweep of the same netlist, within its own tolerance.
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  const auto ng = kvtest::RunNgspice(
      "clipper\nV1 in 0 5\nR1 in out 1k\nD1 out 0 DN\n.model DN D(IS=1e-14)\n.dc V1 0 5 0.1\n.end\n",
      {"v(out)", "i(v1)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  ASSERT_EQ(ng.columns[0].size(), 51u);
  for (size_t i = 0; i <= 50; ++i) {
    EXPECT_NEAR(view->GetSample(out.column[1], int(i)), ng.columns[1][i], 1e-3 * ng.columns[1][i] + 1e-6) << i;
    EXPECT_NEAR(view->GetSample(current.column[1], int(i)), -ng.columns[2][i], 2e-3 * -ng.columns[2][i] + 1e-9) << i;
  }
}

// Probe DC of a swept symbol: 5 V across R1, whose value is the symbol RL
// swept from 1k to 2k. A click on R1 with Current plots 5 V / RL against
// the symbol's value, the axis named as the sweep names it.
TEST_F(ProbeMode, DcProbeOfASweptSymbol) {
  const std::string text = ".define RL 1k\r\n";
  CCirDraw* v = Open("swept.cir", "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n" +
                                      CircuitComp("Battery", 4, 6, "V1", "VALUE", "5") +
                                      CircuitComp("Ground", 10, 6, nullptr) + CircuitWire(4, 6, 4, 14) +
                                      CircuitComp("Resistor", 4, 14, "R1", "VALUE", "RL") +
                                      CircuitComp("Ground", 10, 14, nullptr) +
                                      "[Limits]\r\nAnalysis=DC\r\nI1Range=2k,1k,100\r\nI1=PARAM RL\r\nNPts=51\r\n"
                                      "Sweep1 type=Linear\r\nSweep2 type=None\r\n\r\n[Text Area]\r\nLen=" +
                                      std::to_string(text.size()) + "\r\n" + text + "\r\n");
  ASSERT_NE(v, nullptr);
  CG2DDraw* view = EnterProbe('3');
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ShowSchematic(v, {40, 20});
  Choose("&Vertical", "Current");
  ClickAt(v, {7, 14});
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(Curves(view), std::vector<std::string>{"I(R1)"});
  const PlotCurve& c = *view->curves[0];
  EXPECT_EQ(c.xText, "PARAM RL");
  ASSERT_EQ(c.currentSample, 10);
  for (int i = 0; i <= 10; ++i) {
    const double rl = 1e3 + 100.0 * i;
    EXPECT_NEAR(view->GetSample(c.column[0], i), rl, 1e-9);
    EXPECT_NEAR(view->GetSample(c.column[1], i), 5.0 / rl, 1e-9) << rl;
  }
}

// Probe AC on the RC example: a click on the output plots its gain in dB
// against a logarithmic frequency axis, -10 log10(1 + (2 pi f RC)^2), and
// with Current a click on C1 its current, w C times that; the run it saved,
// voltages and currents only, serves again when Probe AC is entered anew,
// without solving.
TEST_F(ProbeMode, AcProbeDrawsTheGainAndReusesItsRun) {
  std::string circuit = Example();
  const std::string pulse = "VALUE,PULSE(";
  ASSERT_NE(circuit.find(pulse), std::string::npos);
  circuit.replace(circuit.find(pulse), pulse.size(), "VALUE,AC 1 PULSE(");
  CCirDraw* v = Open("rc.cir", circuit);
  ASSERT_NE(v, nullptr);
  for (int entry = 0; entry < 2; ++entry) {
    SCOPED_TRACE(entry);
    ResetRunStatistics();
    CG2DDraw* view = EnterProbe('2');
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(shown.empty()) << shown[0];
    EXPECT_EQ(RecordKind(view->SavedRunPath(1)), 1);
    if (entry == 1) { EXPECT_EQ(GetRunStatistics().totalSolutions, 0u); }
    ShowSchematic(v, {40, 20});
    ClickAt(v, {22, 10});
    ASSERT_TRUE(shown.empty()) << shown[0];
    // C1's current, which the records do not hold: w C |H| from the
    // output's voltage.
    Choose("&Vertical", "Current");
    ClickAt(v, {28, 13});
    ASSERT_TRUE(shown.empty()) << shown[0];
    ASSERT_EQ(Curves(view), (std::vector<std::string>{"DB(V(OUT))", "DB(I(C1))"}));
    for (const auto& c : view->curves) {
      EXPECT_FALSE(c->linear[0]);
      ASSERT_GT(c->currentSample, 5);
      for (int i = 0; i <= c->currentSample; ++i) {
        const double f = view->GetSample(c->column[0], i), w = 2 * M_PI * f * kRC;
        const double gain = -10 * std::log10(1 + w * w);
        const double exact = c->yText == "DB(V(OUT))" ? gain : gain + 20 * std::log10(2 * M_PI * f * 1e-6);
        EXPECT_NEAR(view->GetSample(c->column[1], i), exact, 0.01) << c->yText << " f = " << f;
      }
    }
    if (entry == 1) { EXPECT_EQ(GetRunStatistics().totalSolutions, 0u); }
    Choose("&Vertical", "Voltage");
    ExitProbe(view);
  }
}

// The AC probe's Limits: a list of frequencies gives its own number of
// points, so the Number of Points field is closed under the List step and
// open under Linear and Log, as the dialog opens and as the step is chosen.
TEST_F(ProbeMode, AcProbeLimitsCloseNumberOfPointsForAList) {
  std::string circuit = Example();
  const std::string pulse = "VALUE,PULSE(";
  ASSERT_NE(circuit.find(pulse), std::string::npos);
  circuit.replace(circuit.find(pulse), pulse.size(), "VALUE,AC 1 PULSE(");
  CCirDraw* v = Open("rc.cir", circuit);
  ASSERT_NE(v, nullptr);
  Key('2', MOD_CONTROL | MOD_ALT);
  ASSERT_NE(AnalysisPlotView(), nullptr);
  Choose("&Probe", "&Limits...\tF9");
  CAnalysisLimitsDlg* limits = AnalysisLimitsDialog();
  ASSERT_NE(limits, nullptr);
  constexpr UINT kStep = 17119, kPoints = 17132;
  constexpr int kLinear = 1, kLog = 2, kList = 3;
  for (const int step : {kList, kLinear, kList, kLog}) {
    SCOPED_TRACE(step);
    ChooseEntryByKeys(limits, kStep, step);
    ASSERT_EQ(limits->GetDlgItem(kStep)->GetCurSel(), step);
    EXPECT_EQ(limits->GetDlgItem(kPoints)->IsWindowEnabled(), step != kList);
  }
  // Opened again under List: closed from the start.
  ChooseEntryByKeys(limits, kStep, kList);
  ClickOn(limits->GetDlgItem(8));
  ASSERT_EQ(AnalysisLimitsDialog(), nullptr);
  Choose("&Probe", "&Limits...\tF9");
  limits = AnalysisLimitsDialog();
  ASSERT_NE(limits, nullptr);
  EXPECT_FALSE(limits->GetDlgItem(kPoints)->IsWindowEnabled());
}

// Probe curves keep their places through the rebuilds that clicks make: a
// curve taken away leaves the others their colours, and the next one takes
// the colour it freed; a plot group chosen for a curve in the plot's
// Properties (F10) stays its group when the next click builds the plot
// again, and the circuit's own curve rows are not touched by it.
TEST_F(ProbeMode, CurvesKeepTheirStylesAndGroupsThroughRebuilds) {
  CCirDraw* v = Open("rc.cir", Example());
  ASSERT_NE(v, nullptr);
  CG2DDraw* view = EnterProbe();
  ASSERT_NE(view, nullptr);
  ShowSchematic(v, {40, 20});
  ClickAt(v, {22, 10});
  ClickAt(v, {10, 10});
  Choose("&Vertical", "Current");
  ClickAt(v, {28, 13});
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(view->curves.size(), 3u);
  const std::vector<std::string> names = Curves(view);
  EXPECT_EQ(names[0], "V(OUT)");
  EXPECT_EQ(names[2], "I(C1)");
  auto colours = [&] {
    std::vector<int> c;
    for (auto& curve : view->curves) c.push_back(curve->colorIndex);
    return c;
  };
  const std::vector<int> first = colours();
  EXPECT_NE(first[0], first[1]);
  EXPECT_NE(first[1], first[2]);

  Choose("&Vertical", "Voltage");
  ClickAt(v, {22, 10});
  ASSERT_EQ(Curves(view), (std::vector<std::string>{names[1], "I(C1)"}));
  EXPECT_EQ(colours(), (std::vector<int>{first[1], first[2]}));

  // The input's curve moved to plot group 2 in the Properties sheet.
  const char circuitGroup = view->Analysis().rows[0].at(0).plotGroup;
  int opened = 0;
  SetModalRunner(DialogUser([&](CDialog& d) {
    ++opened;
    // The sheet opens on the page last used: the Plot page by its tab.
    auto& sheet = static_cast<CPropertySheet&>(d);
    while (sheet.GetActiveIndex() > 0) PressKey(d.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_LEFT);
    CDialog& plot = *sheet.GetPage(0);
    ClickListItem(plot.GetDlgItem(20202), 0);
    CControl* groups = plot.GetDlgItem(20204);
    groups->SetFocus();
    PressKey(groups, VK_HOME);
    PressKey(groups, VK_DOWN);
    ClickOn(d.GetDlgItem(IDOK));
  }));
  view->frame->Activate();
  view->SetFocus();
  Key(VK_F10);
  SetModalRunner(nullptr);
  ASSERT_EQ(opened, 1);
  ASSERT_EQ(view->curves[0]->plotGroup, 2);

  ClickAt(v, {22, 10});
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(Curves(view), (std::vector<std::string>{names[1], "I(C1)", "V(OUT)"}));
  EXPECT_EQ(colours(), (std::vector<int>{first[1], first[2], first[0]}));
  EXPECT_EQ(view->curves[0]->plotGroup, 2);
  EXPECT_EQ(view->curves[1]->plotGroup, 1);
  EXPECT_EQ(view->curves[2]->plotGroup, 1);
  EXPECT_EQ(view->Analysis().rows[0].at(0).plotGroup, circuitGroup);
  ExpectValues(view, *view->curves[2], [](double t) { return 1 - std::exp(-t / kRC); });
}

// The probe's expressions by kind, as the Vertical and Horizontal menus
// choose them: pins and parts, differential nodes, AC functions and noise.
TEST(ProbeExpressions, AxisTextsByKind) {
  ProbeCurveRow node;
  node.nodeName = "OUT";
  node.yKind = 16008, node.xKind = 16031;
  EXPECT_EQ(ProbeAxisText(node, 1, 0, ""), "V(OUT)");
  EXPECT_EQ(ProbeAxisText(node, 0, 0, ""), "T");
  ProbeCurveRow across = node;
  across.node2 = 3, across.nodeName2 = "IN";
  EXPECT_EQ(ProbeAxisText(across, 1, 0, ""), "V(OUT,IN)");
  ProbeCurveRow digital = node;
  digital.digital = true;
  EXPECT_EQ(ProbeAxisText(digital, 1, 0, ""), "D(OUT)");
  ProbeCurveRow transistor;
  transistor.part = "Q1", transistor.pins[0] = 'B', transistor.pins[1] = 'E';
  transistor.yKind = 16008;
  EXPECT_EQ(ProbeAxisText(transistor, 1, 0, ""), "VBE(Q1)");
  transistor.yKind = 16009;
  EXPECT_EQ(ProbeAxisText(transistor, 1, 0, ""), "IB(Q1)");
  transistor.yKind = 16013;
  EXPECT_EQ(ProbeAxisText(transistor, 1, 0, ""), "QBE(Q1)");
  ProbeCurveRow resistor;
  resistor.part = "R1", resistor.yKind = 16011;
  EXPECT_EQ(ProbeAxisText(resistor, 1, 0, ""), "P(R1)");
  // AC with the defaults: dB of the node's voltage against F.
  ProbeCurveRow ac = node;
  ac.yKind = 16032, ac.yFunction = 16038, ac.xKind = 16047, ac.xFunction = 16048;
  EXPECT_EQ(ProbeAxisText(ac, 1, 1, ""), "DB(V(OUT))");
  EXPECT_EQ(ProbeAxisText(ac, 0, 1, ""), "F");
  ac.yKind = 16035, ac.yFunction = 16037;
  EXPECT_EQ(ProbeAxisText(ac, 1, 1, ""), "MAG(onoise)");
  // DC: the swept source on X.
  ProbeCurveRow dc = node;
  dc.yKind = 16054, dc.xKind = 16057;
  EXPECT_EQ(ProbeAxisText(dc, 0, 2, "V1"), "V(V1)");
  EXPECT_EQ(ProbeAxisText(dc, 1, 2, "V1"), "V(OUT)");
  // The DC horizontal Current: the swept source's current; a swept
  // temperature, symbol or model parameter is the axis whatever the kind.
  dc.xKind = kProbeDcCurrentX;
  EXPECT_EQ(ProbeAxisText(dc, 0, 2, "V1"), "I(V1)");
  for (const char* swept : {"TEMP", "PARAM RLOAD", "NPN QN(BF)"}) EXPECT_EQ(ProbeAxisText(dc, 0, 2, swept), "DCINPUT1");
  // A typed expression stands as typed.
  dc.yText = "V(OUT)*2";
  EXPECT_EQ(ProbeAxisText(dc, 1, 2, "V1"), "V(OUT)*2");
}

}  // namespace
}  // namespace kv::test
