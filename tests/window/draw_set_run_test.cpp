// A designer's whole road from an empty window, with the mouse and the
// keyboard only: parts chosen in the Component menu and placed, wired,
// each part's values typed into its attribute dialog after a double click,
// the transient entered from the Analysis menu, its limits and curve typed
// into the Limits dialog and run; the curve read back from the plot's
// pixels and from the numeric output file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../common/ngspice_runner.h"
#include "attribute_dialog_driver.h"
#include "drawing_fixture.h"
#include "plot/analysis_window.h"
#include "plot_pixels.h"
#include "schematic/extents.h"
#include "schematic/text_sheet.h"

namespace kv::test {
namespace {

class DrawSetRun : public SchematicDrawing {
 protected:
  void SetUp() override {
    SchematicDrawing::SetUp();
    // An untitled circuit's files go to the data folder an installed
    // program has.
    fs::create_directories(fs::path(folder_) / "data");
  }
  void TearDown() override {
    LeaveAnalysisMode();
    SchematicDrawing::TearDown();
  }
  void Drive(std::function<void(CAttributeDlg&)> user) { SetModalRunner(AttributeDialogUser(user, messages, answer)); }
  // A pulse source, ground, R and C (or the part given) drawn from the
  // Component menu and wired as an RC low-pass: the source's model named
  // STEP while it is placed, R and C accepted as they come.
  void DrawCircuit(const char* last) {
    Drive([&](CAttributeDlg& d) {
      if (d.Kind() == kKindPulseSource) TypeInto(d.GetDlgItem(kAttrValueCombo), "STEP");
      ClickOn(d.GetDlgItem(IDOK));
    });
    Place("Pulse Source", {10, 20});  // upright: + at (10,20), - at (10,26)
    Place("Ground", {10, 30});
    Place("Resistor", {20, 10});      // (20,10) to (26,10)
    Place(last, {30, 10});            // (30,10) to (36,10)
    Key(VK_ESCAPE);
    Wire({{10, 20}, {10, 15}, {20, 10}});
    Wire({{26, 10}, {30, 10}});
    Wire({{10, 26}, {10, 30}});
    Wire({{36, 10}, {36, 14}, {36, 30}, {10, 30}});
    Key(VK_ESCAPE);
  }
  // The RC low-pass drawn, a 1 V step, 1k and 1n typed after double clicks.
  void DrawRc() {
    DrawCircuit("Capacitor");
    Drive([&](CAttributeDlg& d) {
      switch (d.Kind()) {
        case kKindPulseSource: TypePulse(d, "1"); break;
        case kKindResistor: TypeInto(d.GetDlgItem(kAttrValueCombo), "1k"); break;
        case kKindCapacitor: TypeInto(d.GetDlgItem(kAttrValueCombo), "1n"); break;
        default: ADD_FAILURE() << d.Kind();
      }
      ClickOn(d.GetDlgItem(IDOK));
    });
    for (const char* name : {"V1", "R1", "C1"}) {
      ASSERT_NE(PartNamed(name), nullptr) << name;
      DoubleClickPart(PartNamed(name));
    }
  }
  // A step from 0 to `high` at once (1 ns rise), held for a second.
  static void TypePulse(CDialog& d, const std::string& high) {
    TypeGridCell(d, "VONE", high);
    TypeGridCell(d, "P1", "0");
    TypeGridCell(d, "P2", "1n");
    TypeGridCell(d, "P3", "1");
    TypeGridCell(d, "P4", "1.001");
    TypeGridCell(d, "P5", "2");
  }
  // Analysis > Transient... from the menu bar with the keyboard; in the
  // Limits dialog a 5 us run of 10 ns steps, the curve of `y` with its
  // numeric output switched on (the row's icon), and Run.
  CG2DDraw* RunTransient(const std::string& y) {
    Key('A', MOD_ALT);
    Key('T');
    CAnalysisLimitsDlg* limits = AnalysisLimitsDialog();
    EXPECT_NE(limits, nullptr) << (messages.empty() ? "" : messages[0]);
    if (!limits) return nullptr;
    TypeInto(limits->GetDlgItem(17131), "5u");
    TypeInto(limits->GetDlgItem(17132), "10n");
    TypeInto(limits->GetDlgItem(CAnalysisLimitsDlg::CellId(0, 1)), "T");
    TypeInto(limits->GetDlgItem(CAnalysisLimitsDlg::CellId(0, 2)), y);
    TypeInto(limits->GetDlgItem(CAnalysisLimitsDlg::CellId(0, 3)), "5e-6,0");
    TypeInto(limits->GetDlgItem(CAnalysisLimitsDlg::CellId(0, 4)), "1.2,0");
    const CRect icon = limits->IconRect(0, CAnalysisLimitsDlg::kIconOutput);
    ClickOn(limits->GetDescendantWindow(17109), {(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2});
    ClickOn(limits->GetDlgItem(17111));  // Run
    EXPECT_TRUE(messages.empty()) << messages[0];
    return AnalysisPlotView();
  }
  // The rows of the numeric output's table (time, value), each column
  // scaled by the unit its unit line gives ("(u)" micro).
  static std::vector<std::pair<double, double>> NumericTable(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<std::pair<double, double>> rows;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      std::istringstream head(lines[i]);
      std::string first;
      if (!(head >> first) || first != "T") continue;
      // The unit under each column, by the columns' right ends.
      const size_t split = lines[i].find_first_not_of(' ', lines[i].find('T') + 1);
      auto unit = [&](size_t from, size_t to) {
        const std::string u = lines[i + 1].substr(std::min(from, lines[i + 1].size()), to - from);
        const size_t open = u.find('(');
        if (open == std::string::npos) return 1.0;
        switch (u[open + 1]) {
          case 'f': return 1e-15; case 'p': return 1e-12; case 'n': return 1e-9; case 'u': return 1e-6;
          case 'm': return 1e-3; case 'k': return 1e3; default: return 1.0;
        }
      };
      const double timeScale = unit(0, split), valueScale = unit(split, std::string::npos);
      for (size_t k = i + 2; k < lines.size(); ++k) {
        std::istringstream words(lines[k]);
        double t = 0, v = 0;
        std::string extra;
        if (!(words >> t >> v) || (words >> extra)) break;
        rows.push_back({t * timeScale, v * valueScale});
      }
      break;
    }
    return rows;
  }
  std::vector<std::string> messages;
  int answer = IDOK;
};

// The step source, R and C to ground drawn and wired; the source's model
// is named while placing it, its pulse typed into the model grid and R and
// C given their values after double clicks. Analysis > Transient, 5 us,
// V(C1) with its numeric output, Run: the curve and the table follow
// 1 - exp(-t / RC), RC = 1k x 1n = 1 us.
TEST_F(DrawSetRun, AnRcStepDrawnSetAndRun) {
  DrawRc();
  EXPECT_EQ(PartNamed("R1")->AttrText(kAttrValue), "1k");
  EXPECT_EQ(PartNamed("C1")->AttrText(kAttrValue), "1n");
  EXPECT_EQ(PartNamed("V1")->AttrText(kAttrModel), "STEP");

  CG2DDraw* view = RunTransient("V(C1)");
  ASSERT_NE(view, nullptr);
  // The typed curve, and the new circuit's second row with the voltage of
  // the second node (the source's: its step).
  ASSERT_EQ(view->curves.size(), 2u);
  auto exact = [](double t) { return 1.0 - std::exp(-t / 1e-6); };
  ExpectCurveAt(*view, *view->curves[0], {0.5e-6, 1e-6, 2e-6, 3e-6, 4.5e-6}, exact);
  const auto table = NumericTable(view->NumericOutputPath(0));
  ASSERT_EQ(table.size(), 51u);
  for (const auto& [t, v] : table) EXPECT_NEAR(v, exact(t), 1.5e-3) << t;
}

// A new circuit plots its nodes with nothing typed into its rows. The
// capacitor's node is named OUT (a text put on the middle of its wire in
// Text mode: the wire is split there), so the walk of the nodes takes it
// first and the source's node after it.
// Transient: the first two rows plot V(OUT) and the source's node together;
// AC: the magnitude and the phase of OUT, each in a plot of its own; DC:
// V(OUT) alone. The rows after those wait, unplotted. The curves follow
// the RC's closed forms: 1 - exp(-t/RC) after the 1 V step, and
// 1 / (1 + j 2 pi f RC).
TEST_F(DrawSetRun, ANewCircuitPlotsItsNodesWithNothingTyped) {
  // A new circuit opens in the Component mode (the fixture's Ctrl+E took
  // this one's Select mode).
  auto* fresh = dynamic_cast<CCirFrame*>(NewSchematicWindow(nullptr));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->CirView()->editMode, unsigned(kModeComponent));
  fresh->SendMessage(WM_CLOSE);
  frame_->ActivateMaximized();
  PumpPendingMessages();

  DrawRc();
  int sheets = 0;
  SetModalRunner([&sheets](CDialog& d) {
    auto* sheet = dynamic_cast<CPropertySheet*>(&d);
    if (sheet) {
      ++sheets;
      TypeInto(sheet->GetPage(0)->GetDlgItem(kTextEdit), "OUT");
    }
    d.ClickButton(IDOK);
    return d.Result();
  });
  Key('T', MOD_CONTROL);
  ASSERT_EQ(view_->editMode, unsigned(kModeText));
  Click({28, 10});
  EXPECT_EQ(sheets, 1);
  Key(VK_ESCAPE);
  view_->UpdateWindow();
  ASSERT_EQ(view_->doc.gridTexts.size(), 1u);
  EXPECT_EQ(view_->doc.gridTexts[0]->text, "OUT");
  EXPECT_EQ(view_->doc.gridTexts[0]->x, 28);
  // The wire from R1 to C1 split at the name.
  EXPECT_EQ(Wires(), (std::vector<Segment>{{10, 10, 10, 20}, {10, 10, 20, 10}, {26, 10, 28, 10}, {10, 26, 10, 30},
                                           {36, 10, 36, 30}, {10, 30, 36, 30}, {28, 10, 30, 10}}));
  const std::string in = std::to_string(PartNamed("V1")->nodes[0]);
  ASSERT_EQ(PartNamed("C1")->nodes[0], PartNamed("R1")->nodes[1]);
  ASSERT_NE(PartNamed("V1")->nodes[0], PartNamed("C1")->nodes[0]);
  const double rc = 1e-6;
  struct Case {
    const char* name;
    int analysis;
    int key;  // Alt+1, Alt+2, Alt+3
    unsigned limitsField;  // shows the range's default
    const char* range;
    std::vector<std::string> y;
    std::string groups;
    std::vector<double> xs;  // where the transient's plot is read
    std::vector<std::function<double(double)>> exact;
    double tolerance[2];
    double skipBelow;  // the step's 1 ns rise is no part of the closed form
  };
  auto gain = [rc](double f) { return -10.0 * std::log10(1.0 + std::pow(2 * M_PI * f * rc, 2)); };
  auto phase = [rc](double f) { return -std::atan(2 * M_PI * f * rc) * 180.0 / M_PI; };
  const Case cases[] = {
      {"transient", 0, '1', 17131, "1u", {"v(OUT)", "v(" + in + ")", ""}, "11 ", {0.2e-6, 0.5e-6, 0.9e-6},
       {[rc](double t) { return 1.0 - std::exp(-t / rc); }, [](double) { return 1.0; }}, {2e-3, 1e-6}, 2e-9},
      {"AC", 1, '2', 17131, "1E8,1Meg", {"db(v(OUT))", "ph(v(OUT))", ""}, "12 ", {}, {gain, phase}, {1e-3, 1e-3}, 0},
      // Entered only: a sweep needs its source named.
      {"DC", 2, '3', 17133, "10,0,.5", {"v(OUT)", "", ""}, "1  ", {}, {}, {0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Key(c.key, MOD_ALT);
    CAnalysisLimitsDlg* limits = AnalysisLimitsDialog();
    ASSERT_NE(limits, nullptr) << (messages.empty() ? "" : messages[0]);
    CG2DDraw* view = AnalysisPlotView();
    ASSERT_NE(view, nullptr);
    const auto& rows = view->CurveRows(c.analysis);
    ASSERT_EQ(rows.size(), 3u);
    std::string groups;
    for (size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(rows[r].yExpr, c.y[r]) << r;
      groups += rows[r].plotGroup > ' ' ? rows[r].plotGroup : ' ';
      // Linear axes but the AC's frequency; the default style of the row.
      EXPECT_EQ(rows[r].options & (kRowLinearX | kRowLinearY), c.analysis == 1 ? kRowLinearY : kRowLinearX | kRowLinearY);
      EXPECT_EQ(rows[r].lineColour, DefaultCurveColour(int(r))) << r;
    }
    EXPECT_EQ(groups, c.groups);
    // The dialog shows the default limits and what the rows hold.
    EXPECT_EQ(limits->GetDlgItem(c.limitsField)->GetWindowText(), c.range);
    EXPECT_EQ(limits->GetDlgItem(CAnalysisLimitsDlg::CellId(0, 2))->GetWindowText(), c.y[0]);
    if (c.exact.empty()) {
      LeaveAnalysisMode();
      PumpPendingMessages();
      continue;
    }
    ClickOn(limits->GetDlgItem(17111));  // Run
    EXPECT_TRUE(messages.empty()) << messages[0];
    ASSERT_EQ(view->curves.size(), 2u);
    view->UpdateWindow();
    for (size_t k = 0; k < 2; ++k) {
      const PlotCurve& curve = *view->curves[k];
      // Every computed point, and the plot where the transient draws it.
      ASSERT_FALSE(curve.runFirst.empty());
      int points = 0;
      for (int i = curve.runFirst[0]; i <= curve.runLast[0]; ++i, ++points) {
        const double x = view->GetSample(curve.column[0], i), y = view->GetSample(curve.column[1], i);
        if (x < c.skipBelow) continue;
        EXPECT_NEAR(y, c.exact[k](x), c.tolerance[k]) << k << " at " << x;
      }
      EXPECT_GE(points, 10);
      if (c.analysis == 0) ExpectCurveAt(*view, curve, c.xs, c.exact[k]);
    }
    LeaveAnalysisMode();
    PumpPendingMessages();
  }
}

// An untitled circuit belongs to the data folder. Where that folder is
// missing it is made for the run's output; where it cannot be made (a file
// stands in its place) the output goes to the program's own folder. Either
// way the run writes its complete table and says nothing.
TEST_F(DrawSetRun, AnUntitledCircuitsOutputFindsAFolder) {
  struct Case {
    const char* name;
    bool fileInTheWay;
    const char* folder;  // the output's, below the program folder
  };
  for (const Case& c : {Case{"no data folder", false, "data"}, Case{"a file named data", true, "."}}) {
    SCOPED_TRACE(c.name);
    // A fresh untitled window for each case.
    frame_ = dynamic_cast<CCirFrame*>(NewSchematicWindow(nullptr));
    ASSERT_NE(frame_, nullptr);
    frame_->ActivateMaximized();
    PumpPendingMessages();
    view_ = frame_->CirView();
    const fs::path data = fs::path(folder_) / "data";
    fs::remove_all(data);
    if (c.fileInTheWay) std::ofstream(data) << "not a folder\n";
    DrawRc();
    CG2DDraw* view = RunTransient("V(C1)");
    ASSERT_NE(view, nullptr);
    // The window's untitled name, "circuitN.cir", with the output's extension.
    const std::string expected =
        (fs::path(folder_) / c.folder / fs::path(frame_->GetTitle()).stem()).lexically_normal().string() + ".TNO";
    EXPECT_EQ(view->NumericOutputPath(0), expected);
    const auto table = NumericTable(expected);
    ASSERT_EQ(table.size(), 51u);
    for (const auto& [t, v] : table) EXPECT_NEAR(v, 1.0 - std::exp(-t / 1e-6), 1.5e-3) << t;
    EXPECT_EQ(c.fileInTheWay, !fs::is_directory(data));
    LeaveAnalysisMode();
    view_->SetModified(false);
  }
}

// The same road with a diode across the capacitor, its model chosen in the
// attribute dialog's model list: the clamped charge against ngspice on the
// same circuit with the library's model card.
TEST_F(DrawSetRun, ADiodeWithAModelFromTheListAgainstNgspice) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  DrawCircuit("Capacitor");
  std::string listed;
  auto setValues = [&](CAttributeDlg& d) {
    switch (d.Kind()) {
      case kKindPulseSource: TypePulse(d, "5"); break;
      case kKindResistor: TypeInto(d.GetDlgItem(kAttrValueCombo), "1k"); break;
      case kKindCapacitor: TypeInto(d.GetDlgItem(kAttrValueCombo), "1n"); break;
      case kKindDiode: {
        CControl* models = d.GetDlgItem(kAttrModelList);
        const int at = models->FindStringExact("D1N4148");
        ASSERT_GE(at, 0);
        ClickListItem(models, at);
        listed = d.GetDlgItem(kAttrValueCombo)->GetWindowText();
        break;
      }
      default: ADD_FAILURE() << d.Kind();
    }
    ClickOn(d.GetDlgItem(IDOK));
  };
  // The diode's model is mandatory: it is chosen as the diode is placed.
  // It goes in upright: the right button turns it while the left holds it.
  Drive(setValues);
  ChooseComponent("Diode");
  Mouse(MouseAction::Move, MouseButton::None, {30, 19});
  Mouse(MouseAction::Press, MouseButton::Left, {30, 19});
  Mouse(MouseAction::Click, MouseButton::Right, {30, 19});
  Mouse(MouseAction::Move, MouseButton::Left, {30, 20});
  Mouse(MouseAction::Release, MouseButton::Left, {30, 20});
  Key(VK_ESCAPE);
  ASSERT_NE(PartNamed("D1"), nullptr);
  CPoint anode, cathode;
  GetPinPosition(*PartNamed("D1"), 0, anode.x, anode.y);
  GetPinPosition(*PartNamed("D1"), 1, cathode.x, cathode.y);
  // Upright, the cathode on top, right of R1 and left of the ground wire.
  ASSERT_EQ(anode.x, cathode.x);
  ASSERT_LT(cathode.y, anode.y);
  ASSERT_GT(anode.x, 28);
  ASSERT_LT(anode.x, 36);
  ASSERT_GT(cathode.y, 14);
  // The anode left and up onto the wire from R1 to C1; the cathode right
  // onto the ground wire.
  Wire({anode, {anode.x - 1, anode.y}, {28, anode.y}, {28, 10}});
  Wire({cathode, {cathode.x + 1, cathode.y}, {36, cathode.y}});
  Key(VK_ESCAPE);
  listed.clear();
  for (const char* name : {"V1", "R1", "C1", "D1"}) {
    ASSERT_NE(PartNamed(name), nullptr) << name;
    DoubleClickPart(PartNamed(name));
  }
  EXPECT_EQ(listed, "D1N4148");
  EXPECT_EQ(PartNamed("D1")->AttrText(kAttrModel), "D1N4148");
  view_->UpdateWindow();
  ASSERT_EQ(PartNamed("D1")->nodes[0], PartNamed("C1")->nodes[0]);

  CG2DDraw* view = RunTransient("V(C1)");
  ASSERT_NE(view, nullptr);
  // The typed curve, and the new circuit's second row (the other node).
  ASSERT_EQ(view->curves.size(), 2u);
  const auto table = NumericTable(view->NumericOutputPath(0));
  ASSERT_EQ(table.size(), 51u);
  const kvtest::NgspiceResult peer = kvtest::RunNgspice(
      "rc clamp\nV1 in 0 PULSE(0 5 0 1n 1m 0.999999999 2)\nR1 in out 1k\nC1 out 0 1n\nD1 out 0 D1N4148\n"
      ".MODEL D1N4148 D (IS=2.5N N=1.75 RS=0.6 CJO=4P VJ=0.6 M=0.45 TT=6N BV=100 IBV=5U)\n"
      ".tran 10n 5u 0 10n\n.end\n",
      {"v(out)"});
  ASSERT_TRUE(peer.ok) << peer.log;
  for (const auto& [t, v] : table) {
    const double expected = kvtest::Interpolate(peer.columns[0], peer.columns[1], t);
    EXPECT_NEAR(v, expected, 2e-3 + 0.003 * std::fabs(expected)) << t;
  }
  // The plot draws what the table holds, where the peer has it.
  std::vector<double> times;
  for (size_t i = 2; i < table.size(); i += 8) times.push_back(table[i].first);
  ExpectCurveAt(*view, *view->curves[0], times,
                [&](double t) { return kvtest::Interpolate(peer.columns[0], peer.columns[1], t); });
}

}  // namespace
}  // namespace kv::test
