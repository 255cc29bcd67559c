// Wires drawn across one another, as a designer draws them with the mouse,
// keep the circuit's nodes through File > Save and File > Open: a crossing
// where neither wire ends is no connection while drawing and none after the
// file is opened again, and the curve rows that name node numbers still
// run. On an X server (the window_x11 entries, with and without a window
// manager) the same is done with the toolkit's own input.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "attribute_dialog_driver.h"
#include "circuit/component_def.h"
#include "drawing_fixture.h"
#include "platform/file_dialog.h"
#include "plot/analysis_window.h"
#include "plot/plot_curve.h"
#include "schematic/painter.h"

namespace kv::test {
namespace {

class WireCrossings : public SchematicDrawing {
 protected:
  void SetUp() override {
    SchematicDrawing::SetUp();
    // Every modal dialog as the user answers it: a placed part's value typed
    // (the next of `values`), a file dialog's name typed with Enter, a
    // message kept and answered with OK.
    SetModalRunner(DialogUser([this](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        messages.push_back(m->Message().text ? m->Message().text : "");
        ClickOn(d.GetDlgItem(IDOK));
      } else if (dynamic_cast<CFileDialog*>(&d)) {
        TypeInto(d.GetDlgItem(kFileDialogName), fileName);
        PressKey(d.GetDlgItem(kFileDialogName), VK_RETURN);
      } else if (auto* a = dynamic_cast<CAttributeDlg*>(&d)) {
        ASSERT_FALSE(values.empty()) << a->Kind();
        TypeInto(a->GetDlgItem(kAttrValueCombo), values.front());
        values.pop_front();
        ClickOn(a->GetDlgItem(IDOK));
      } else {
        ADD_FAILURE() << "dialog " << d.TemplateId();
      }
    }));
  }
  void TearDown() override {
    LeaveAnalysisMode();
    SchematicDrawing::TearDown();
  }
  CPoint Pin(const char* part, int pin) {
    CPoint p;
    GetPinPosition(*PartNamed(part), pin, p.x, p.y);
    return p;
  }
  // The circuit's nodes as the window numbers them: each part's pins, each
  // wire, and the junction dots (points where more than two wire ends and
  // pins meet).
  std::vector<std::string> Nodes() {
    view_->UpdateWindow();
    std::vector<std::string> out;
    for (auto& it : view_->doc.items) {
      std::string line;
      if (it->kind == kItemPart) {
        line = "part " + it->AttrText(kAttrPart) + ":";
        for (int n : it->nodes) line += " " + std::to_string(n);
      } else if (it->kind == kItemWire) {
        line = "wire " + std::to_string(it->x1) + "," + std::to_string(it->y1) + " " + std::to_string(it->x2) + "," +
               std::to_string(it->y2) + ": " + std::to_string(it->orientation);
      }
      out.push_back(line);
    }
    for (const ConnectionPoint& p : view_->doc.connectionPoints)
      if (p.kind == 1) out.push_back("junction " + std::to_string(p.x) + "," + std::to_string(p.y));
    return out;
  }
  // Analysis > Transient: 1 us in steps of 10 ns, and Run. With `rows`, the
  // curve rows are typed first (plot 1 against T, 0 to 10 V); otherwise the
  // rows are those the circuit keeps. The value each curve ends at, by its
  // Y expression.
  std::vector<std::pair<std::string, double>> RunTransient(const std::vector<std::string>& rows) {
    Key('A', MOD_ALT);
    Key('T');
    CAnalysisLimitsDlg* limits = AnalysisLimitsDialog();
    EXPECT_NE(limits, nullptr) << (messages.empty() ? "" : messages[0]);
    if (!limits) return {};
    TypeInto(limits->GetDlgItem(17131), "1u");
    TypeInto(limits->GetDlgItem(17132), "10n");
    for (size_t r = 0; r < rows.size(); ++r) {
      const int row = int(r);
      if (r >= AnalysisPlotView()->Analysis().rows[0].size()) {
        ClickOn(limits->GetDlgItem(CAnalysisLimitsDlg::CellId(row - 1, 2)));
        ClickOn(limits->GetDlgItem(17112));  // Add
      }
      TypeInto(limits->GetDlgItem(CAnalysisLimitsDlg::CellId(row, 0)), "1");
      TypeInto(limits->GetDlgItem(CAnalysisLimitsDlg::CellId(row, 1)), "T");
      TypeInto(limits->GetDlgItem(CAnalysisLimitsDlg::CellId(row, 2)), rows[r]);
      TypeInto(limits->GetDlgItem(CAnalysisLimitsDlg::CellId(row, 3)), "1e-6,0");
      TypeInto(limits->GetDlgItem(CAnalysisLimitsDlg::CellId(row, 4)), "10,0");
    }
    ClickOn(limits->GetDlgItem(17111));  // Run
    std::vector<std::pair<std::string, double>> out;
    CG2DDraw* plot = AnalysisPlotView();
    EXPECT_NE(plot, nullptr);
    if (!plot) return out;
    for (const auto& c : plot->curves)
      out.emplace_back(c->yText, c->runFirst.empty() ? -1e30 : plot->GetSample(c->column[1], c->runLast[0]));
    return out;
  }
  void FileMenu(const std::string& item) { ChooseMenuItem('F', MenuBarPopup("&File"), item); }

  std::deque<std::string> values;
  std::string fileName;
  std::vector<std::string> messages;
};

// A 10 V battery feeds two dividers: R1 and R2 (1k, 1k) make node a at
// 5 V, R3 and R4 (1k, 3k) node b at 7.5 V. R3's wire to the battery ends on
// the middle of the battery's wire (a junction); a's wire down to R2 is
// drawn across b's wire to R4, neither ending there. With Node Numbers
// shown, V(a) and V(b) plotted by their node numbers and run; File > Save,
// File > Close, File > Open: the same nodes, the same single junction dot,
// the rows run to the same values, and saving again writes the same file.
TEST_F(WireCrossings, ACrossingStaysApartThroughSaveAndOpen) {
  values = {"10", "1k", "1k", "1k", "3k"};
  Place("Battery", {10, 30});   // upright: + at (10,30), - at (10,36)
  Place("Resistor", {20, 16});  // R1 (20,16)-(26,16)
  Place("Resistor", {34, 34});  // R2 (34,34)-(40,34)
  Place("Resistor", {20, 22});  // R3 (20,22)-(26,22)
  Place("Resistor", {44, 28});  // R4 (44,28)-(50,28)
  Place("Ground", {10, 40});
  Place("Ground", {40, 38});
  Place("Ground", {50, 32});
  Key(VK_ESCAPE);
  ASSERT_TRUE(values.empty());
  ASSERT_EQ(Pin("V1", 1), (CPoint{10, 36}));
  ASSERT_EQ(Pin("R4", 1), (CPoint{50, 28}));
  ChooseMenuItem('O', MenuBarPopup("&Options"), "Node Numbers");
  ASSERT_TRUE(view_->drawState.displayOptions & kShowNodeNumbers);

  Wire({{10, 30}, {10, 25}, {20, 16}});  // up from the battery, right to R1
  Wire({{20, 22}, {15, 22}, {10, 22}});  // from R3 onto the middle of that wire
  Wire({{10, 36}, {10, 40}});
  Wire({{26, 16}, {30, 16}, {34, 34}});  // a: right, then down to R2 across b
  Wire({{26, 22}, {30, 22}, {44, 28}});  // b: right to R4's column, then down
  Wire({{40, 34}, {40, 38}});
  Wire({{50, 28}, {50, 32}});
  Key(VK_ESCAPE);

  const std::vector<std::string> drawn = Nodes();
  const SchematicItem *r1 = PartNamed("R1"), *r3 = PartNamed("R3"), *v1 = PartNamed("V1");
  ASSERT_TRUE(r1 && r3 && v1);
  const int a = r1->nodes.at(1), b = r3->nodes.at(1);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  ASSERT_NE(a, b) << "the crossing joined the dividers while drawing";
  EXPECT_EQ(r3->nodes.at(0), v1->nodes.at(0)) << "R3's wire ending on the battery's";
  EXPECT_EQ(PartNamed("R2")->nodes.at(0), a);
  EXPECT_EQ(PartNamed("R4")->nodes.at(0), b);
  const std::string va = "V(" + std::to_string(a) + ")", vb = "V(" + std::to_string(b) + ")";
  // The only junction dot is where R3's wire ends on the battery's.
  std::vector<std::string> dots;
  for (const std::string& line : drawn)
    if (line.rfind("junction", 0) == 0) dots.push_back(line);
  EXPECT_EQ(dots, std::vector<std::string>{"junction 10,22"});

  // 10 x 1k / 2k and 10 x 3k / 4k.
  using Ends = std::vector<std::pair<std::string, double>>;
  const Ends expected{{va, 5.0}, {vb, 7.5}};
  auto near = [](const Ends& got, const Ends& want) {
    if (got.size() != want.size()) return false;
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i].first != want[i].first || std::abs(got[i].second - want[i].second) > 1e-6) return false;
    return true;
  };
  const Ends first = RunTransient({va, vb});
  EXPECT_PRED2(near, first, expected);
  EXPECT_EQ(messages, std::vector<std::string>{});
  // Back to the schematic: F3 in the plot window.
  AnalysisPlotView()->frame->ActivateMaximized();
  PumpPendingMessages();
  Key(VK_F3);
  ASSERT_EQ(AnalysisPlotView(), nullptr);

  fileName = (fs::path(folder_) / "crossing.cir").string();
  FileMenu("&Save\tCtrl+S");
  ASSERT_TRUE(fs::exists(fileName));
  ASSERT_FALSE(view_->IsModified());
  const std::string saved = Saved("first.cir");
  FileMenu("&Close\tCtrl+F4");
  ASSERT_EQ(FindDocumentFrame(fileName), nullptr);
  view_ = nullptr;
  frame_ = nullptr;

  FileMenu("&Open...\tCtrl+O");
  frame_ = dynamic_cast<CCirFrame*>(FindDocumentFrame(fileName));
  ASSERT_NE(frame_, nullptr);
  view_ = frame_->CirView();
  EXPECT_FALSE(view_->IsModified());
  EXPECT_TRUE(view_->drawState.displayOptions & kShowNodeNumbers);
  EXPECT_EQ(Nodes(), drawn);
  EXPECT_EQ(Saved("first.cir"), saved);

  EXPECT_PRED2(near, RunTransient({}), expected);
  EXPECT_EQ(messages, std::vector<std::string>{});
}

}  // namespace
}  // namespace kv::test
