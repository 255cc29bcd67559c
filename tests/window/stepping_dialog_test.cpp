// The Stepping dialog as a designer uses it: F11 in the RC example's
// transient analysis, the target typed into its box, the values into the
// page, Step It and the method clicked; each run's curve against the
// charging curve of its R and C; the set-up saved with the circuit and
// read back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/stepping.h"
#include "app/open_documents.h"
#include "circuit/circuit_document.h"
#include "platform/notify.h"
#include "plot/stepping_dialog.h"
#include "dialog_driver.h"
#include "schematic_plot_fixture.h"

namespace kv::test {
namespace {

class SteppingDialog : public SchematicPlot {
 protected:
  // The example circuit: V1 a 1 V step into R1 = 1k and C1 = 1u (OUT).
  CG2DDraw* OpenExample() {
    std::ifstream in(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return OpenAndRun("stepped_rc.cir", text);
  }
  // Runs F11's dialog through `user`, on screen; false when none opened.
  bool OnStepping(const std::function<void(CSteppingDlg&)>& user) {
    bool opened = false;
    const ModalRunner previous = SetModalRunner([&](CDialog& d) {
      auto* dialog = dynamic_cast<CSteppingDlg*>(&d);
      if (!dialog) {
        d.EndDialog(IDOK);
        return int(IDOK);
      }
      opened = true;
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      user(*dialog);
      return d.IsEnded() ? d.Result() : int(IDCANCEL);
    });
    Press(VK_F11);
    SetModalRunner(previous);
    return opened;
  }
  void Click(CWnd& w) {
    GetBackend()->InjectMouse(w, MouseAction::Click, MouseButton::Left, CPoint{5, 5}, 0, 0);
    PumpPendingMessages();
  }
  void Click(CSteppingDlg& d, UINT id) {
    CWnd* c = d.GetDlgItem(id) ? static_cast<CWnd*>(d.GetDlgItem(id)) : d.page.GetDlgItem(id);
    ASSERT_NE(c, nullptr) << id;
    Click(*c);
  }
  // Types into a control of the page, over what it held, and leaves it.
  void Type(CSteppingDlg& d, UINT id, const std::string& text) {
    CControl* c = d.page.GetDlgItem(id);
    ASSERT_NE(c, nullptr) << id;
    Click(*c);
    GetBackend()->InjectKey(c, 'A', MOD_CONTROL, false);
    GetBackend()->InjectText(c, text);
    PumpPendingMessages();
    GetBackend()->InjectKey(c, VK_TAB, 0, false);
    PumpPendingMessages();
  }
  // One record: its target, values, method and Step It Yes.
  void FillRecord(CSteppingDlg& d, const std::string& target, UINT method, const std::string& from,
                  const std::string& to = "", const std::string& step = "") {
    Type(d, 18101, target);
    Click(d, method);
    Type(d, 18103, from);
    if (!to.empty()) Type(d, 18104, to);
    if (!step.empty()) Type(d, 18105, step);
    Click(d, 18113);
  }
  // The next tab, from the keyboard.
  void NextTab(CSteppingDlg& d) {
    CControl* tabs = d.GetDlgItem(18117);
    ASSERT_NE(tabs, nullptr);
    tabs->SetFocus();
    PumpPendingMessages();
    GetBackend()->InjectKey(tabs, VK_RIGHT, 0, false);
    PumpPendingMessages();
  }
  // Every stored point of every run against 1 - exp(-t/RC) with the run's
  // R and C.
  void ExpectCharging(CG2DDraw& view, const std::vector<std::pair<double, double>>& rc) {
    ASSERT_EQ(view.runCount, int(rc.size()));
    ASSERT_FALSE(view.curves.empty());
    const PlotCurve& c = *view.curves[0];
    ASSERT_EQ(int(c.runFirst.size()), view.runCount);
    for (int run = 0; run < view.runCount; ++run) {
      const double tau = rc[size_t(run)].first * rc[size_t(run)].second;
      int checked = 0;
      for (int i = c.runFirst[size_t(run)]; i <= c.runLast[size_t(run)]; ++i) {
        const double t = view.GetSample(c.column[0], i), v = view.GetSample(c.column[1], i);
        if (t < 1e-5) continue;
        EXPECT_NEAR(v, 1 - std::exp(-t / tau), 2e-3) << "run " << run + 1 << " t " << t;
        ++checked;
      }
      EXPECT_GT(checked, 10) << run;
    }
  }
};

TEST_F(SteppingDialog, StepsRLinearlyThenInAListNestedWithC) {
  CG2DDraw* view = OpenExample();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  std::string firstLabel, labelAfter;
  bool listDisables = false, symbolicOff = false, pageStayed = false;
  std::vector<std::string> covered;
  ASSERT_TRUE(OnStepping([&](CSteppingDlg& d) {
    firstLabel = d.GetDlgItem(18117)->GetItemText(0);
    // The circuit defines no symbol: Symbolic cannot be chosen.
    symbolicOff = !d.page.GetDlgItem(18111)->IsWindowEnabled();
    // No control covers another.
    for (CDialog* part : {static_cast<CDialog*>(&d), static_cast<CDialog*>(&d.page)})
      for (const std::string& t : OverlappingControls(*part)) covered.push_back(t);
    // The page stays where it is while the tab takes its new name, so the
    // next clicks land where the designer aims them.
    const CPoint at = d.page.ClientToScreen(CPoint{0, 0});
    FillRecord(d, "r1", 18106, "1k", "3k", "1k");
    pageStayed = d.page.ClientToScreen(CPoint{0, 0}) == at;
    labelAfter = d.GetDlgItem(18117)->GetItemText(0);
    Click(d, 18108);
    listDisables = !d.page.GetDlgItem(18104)->IsWindowEnabled() && d.page.GetDlgItemText(18119) == "&List";
    Click(d, 18106);
    Click(d, IDOK);
  }));
  EXPECT_EQ(firstLabel, "1:");
  EXPECT_TRUE(symbolicOff);
  EXPECT_TRUE(covered.empty()) << covered[0];
  EXPECT_TRUE(pageStayed);
  // The typed name is looked up in the part list; its first parameter is Value.
  EXPECT_EQ(labelAfter, "1:R1.Value");
  EXPECT_TRUE(listDisables);
  const StepParam& r = view->Analysis().steps[0][0];
  EXPECT_EQ(r.name, "R1");
  EXPECT_EQ(r.param, "Value");
  EXPECT_EQ(r.flags, kStepOn | kStepLinear | kStepComponent);
  Press(VK_F2);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ExpectCharging(*view, {{1e3, 1e-6}, {2e3, 1e-6}, {3e3, 1e-6}});

  // R as a list, C nested inside it (the higher slot turns fastest).
  ASSERT_TRUE(OnStepping([&](CSteppingDlg& d) {
    Click(d, 18108);
    Type(d, 18103, "1k, 2k,3k");
    NextTab(d);
    FillRecord(d, "C1", 18108, "1u,2u");
    Click(d, 18116);
    Click(d, IDOK);
  }));
  EXPECT_EQ(view->Analysis().steps[0][1].name, "C1");
  EXPECT_FALSE(view->Analysis().simultaneous[0]);
  Press(VK_F2);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ExpectCharging(*view, {{1e3, 1e-6}, {1e3, 2e-6}, {2e3, 1e-6}, {2e3, 2e-6}, {3e3, 1e-6}, {3e3, 2e-6}});
}

// Choosing what to step renames its tab and leaves every control where it
// was: the next click lands in the field it aims at, and the tabs show
// their whole names.
TEST_F(SteppingDialog, ChoosingWhatToStepMovesNothing) {
  ASSERT_NE(OpenExample(), nullptr);
  std::vector<CRect> before, after;
  std::string label, chosen;
  bool fromTakesTheClick = false, tabWhole = false;
  ASSERT_TRUE(OnStepping([&](CSteppingDlg& d) {
    // Every control of the dialog and its page, where the screen shows it.
    auto places = [&] {
      std::vector<CRect> at;
      for (CDialog* part : {static_cast<CDialog*>(&d), static_cast<CDialog*>(&d.page)})
        for (CWnd* c : part->Children()) {
          const CPoint corner = c->ClientToScreen(CPoint{0, 0});
          at.push_back({corner.x, corner.y, corner.x + c->GetClientRect().Width(),
                        corner.y + c->GetClientRect().Height()});
        }
      return at;
    };
    before = places();
    // The list opened by its arrow, its first part clicked.
    CControl* what = d.page.GetDlgItem(18101);
    const CRect box = what->GetClientRect();
    ClickOn(what, {box.right - 6, 8});
    CRect list;
    ASSERT_TRUE(GetBackend()->PopupMenuRect(list));
    const CPoint first{list.left + 20, list.top + 10};
    GetBackend()->InjectPopupMouse(MouseAction::Press, MouseButton::Left, first);
    GetBackend()->InjectPopupMouse(MouseAction::Release, MouseButton::Left, first);
    PumpPendingMessages();
    after = places();
    label = d.GetDlgItem(18117)->GetItemText(0);
    chosen = what->GetWindowText();
    CControl* from = d.page.GetDlgItem(18103);
    ClickOn(from);
    fromTakesTheClick = CWnd::GetFocus() == from;
    // The renamed tab shows its whole name.
    CRect tab;
    tabWhole = d.GetDlgItem(18117)->GetItemRect(0, &tab) && tab.Width() > 0;
    Click(d, IDCANCEL);
  }));
  EXPECT_FALSE(chosen.empty());
  EXPECT_EQ(label.rfind("1:" + chosen + ".", 0), 0u) << label;
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i], after[i]) << i;
  EXPECT_TRUE(fromTakesTheClick);
  EXPECT_TRUE(tabWhole);
}

// Log steps multiply: 1k, 2k, 4k. Cancel keeps what was there.
TEST_F(SteppingDialog, LogStepsAndCancel) {
  CG2DDraw* view = OpenExample();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(OnStepping([&](CSteppingDlg& d) {
    FillRecord(d, "R1", 18107, "1k", "4k", "2");
    Click(d, IDOK);
  }));
  Press(VK_F2);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ExpectCharging(*view, {{1e3, 1e-6}, {2e3, 1e-6}, {4e3, 1e-6}});
  ASSERT_TRUE(OnStepping([&](CSteppingDlg& d) {
    Click(d, 18114);
    Click(d, IDCANCEL);
  }));
  EXPECT_EQ(view->Analysis().steps[0][0].flags & kStepOn, kStepOn);
}

// The set-up is part of the circuit: saved with Ctrl+S, it comes back when
// the file is opened again, and the runs are the same.
TEST_F(SteppingDialog, SetUpIsSavedWithTheCircuit) {
  CG2DDraw* view = OpenExample();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(OnStepping([&](CSteppingDlg& d) {
    FillRecord(d, "R1", 18108, "1k,2k,3k");
    NextTab(d);
    FillRecord(d, "C1", 18106, "1u", "2u", "1u");
    Click(d, 18115);
    Click(d, IDOK);
  }));
  view->frame->SetFocus();
  Press(VK_F4, MOD_CONTROL);
  ASSERT_EQ(AnalysisPlotView(), nullptr);
  Press('S', MOD_CONTROL);
  const std::string file = ReadFile(path_);
  EXPECT_NE(file.find("Name=R1\r\nParam=Value\r\nFrom=1k,2k,3k"), std::string::npos) << file;
  // Opened again: two simultaneous records of three and two values cannot
  // run together, and the dialog comes back on the second.
  CMDIFrame* document = FindDocumentFrame(path_);
  ASSERT_NE(document, nullptr);
  document->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  ASSERT_EQ(FindDocumentFrame(path_), nullptr);
  shown.clear();
  ASSERT_NE(OpenFileByKind(path_, kDocCircuit), nullptr);
  PumpPendingMessages();
  Press('1', MOD_ALT);
  view = AnalysisPlotView();
  ASSERT_NE(view, nullptr);
  bool reopened = false;
  SetModalRunner([&](CDialog& d) {
    if (auto* m = dynamic_cast<MessageDialog*>(&d)) shown.push_back(m->Message().text ? m->Message().text : "");
    if (auto* stepping = dynamic_cast<CSteppingDlg*>(&d))
      reopened = stepping->GetDlgItem(18117)->GetCurSel() == 1 && stepping->page.GetDlgItemText(18101) == "C1";
    d.EndDialog(IDCANCEL);
    return int(IDCANCEL);
  });
  Press(VK_F2);
  ASSERT_NE(view, nullptr);
  const StepParam& c = view->Analysis().steps[0][1];
  EXPECT_EQ(c.name, "C1");
  EXPECT_EQ(c.from + "|" + c.to + "|" + c.value, "1u|2u|1u");
  EXPECT_TRUE(view->Analysis().simultaneous[0]);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("same number of steps"), std::string::npos) << shown[0];
  EXPECT_TRUE(reopened);
  SetModalRunner([](CDialog& d) {
    d.EndDialog(IDOK);
    return int(IDOK);
  });
}

}  // namespace
}  // namespace kv::test
