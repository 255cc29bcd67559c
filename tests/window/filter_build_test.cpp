// What OK in the designers builds: a macro with its test circuit (the
// macro file, its "Filter.cmp" definition, one part of it, and an AC run
// through it that follows the designer's plot), a filter added to the
// circuit in front (below what it holds, under free names, one undo step),
// a passive ladder, a macro name that another part owns, and a stage
// template missing from its file.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "circuit/component_library.h"
#include "filter/stage_templates.h"
#include "filter/transfer_function.h"
#include "filter_designer_fixture.h"

namespace kv::test {
namespace {

class FilterBuild : public FilterDesigner {
 protected:
  // Runs the front circuit's AC analysis (Alt+2, F2): the first curve's points.
  std::vector<std::pair<double, double>> RunAC() {
    CCirDraw* circuit = FrontCircuit();
    if (!circuit) return {};
    circuit->SetFocus();
    Key('2', MOD_ALT);
    CG2DDraw* plot = AnalysisPlotView();
    if (!plot) return {};
    Key(VK_F2);
    if (plot->curves.empty()) return {};
    return Points(*plot, *plot->curves[0]);
  }
  static double Worst(const std::vector<std::pair<double, double>>& run,
                      const std::vector<std::pair<double, double>>& plotted) {
    double worst = 0;
    for (const auto& [f, db] : run)
      if (f >= plotted.front().first && f <= plotted.back().first) worst = std::max(worst, std::fabs(db - At(plotted, f)));
    return worst;
  }
  static std::vector<std::pair<double, double>> PlotGain(CFilterSheet& sheet) {
    Click(sheet, kFilterPlotButton);
    CFilterPlotDlg* plot = sheet.OpenPlotWindow();
    if (!plot || plot->plot.curves.empty()) return {};
    return Points(plot->plot, *plot->plot.curves[0]);
  }
};

// The default: a macro. Its file goes to the data folder, its
// definition into Filter.cmp, and the test circuit in front holds the
// source and one part of it; run in AC, the test circuit follows the plot.
TEST_F(FilterBuild, MacroAndItsTestCircuit) {
  std::vector<std::pair<double, double>> plotted;
  Design(true, [&](CFilterSheet& sheet) {
    Click(sheet.designPage, kTypeHighPass);
    plotted = PlotGain(sheet);
    Click(sheet, IDOK);
  });
  EXPECT_TRUE(messages.empty()) << messages[0];
  ASSERT_FALSE(plotted.empty());
  const fs::path macro = fs::path(folder_) / "data" / "H_B_S_2000_1000.MAC";
  EXPECT_TRUE(fs::exists(macro));
  ASSERT_TRUE(fs::exists(fs::path(folder_) / "Filter.cmp"));
  ComponentDef* def = FindComponentDef("H_B_S_2000_1000");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->Kind, 22);
  EXPECT_EQ(def->GetPinName(0), "IN");
  EXPECT_EQ(def->GetPinName(1), "OUT");
  CCirDraw* test = FrontCircuit();
  ASSERT_NE(test, nullptr);
  int macros = 0;
  for (auto& it : test->doc.items)
    if (it->kind == kItemPart && it->def == def) {
      ++macros;
      EXPECT_EQ(it->AttrText(kAttrFile), "H_B_S_2000_1000.MAC");
    }
  EXPECT_EQ(macros, 1);
  const auto run = RunAC();
  for (auto& m : messages) ADD_FAILURE() << m;
  ASSERT_GT(run.size(), 100u);
  EXPECT_LT(Worst(run, plotted), 0.1);
  // The designer's own opamp model keeps the shipped parameter limits: the
  // listing of the run holds no warning.
  int listings = 0;
  for (const auto& f : fs::recursive_directory_iterator(folder_)) {
    if (f.path().extension() != ".ANO") continue;
    ++listings;
    std::ifstream in(f.path());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text.find("Warning parameter"), std::string::npos) << text;
  }
  EXPECT_EQ(listings, 1);
}

// A macro file that cannot be written (its folder's place taken by a
// file): the build says so and leaves nothing behind, no definition and no
// circuit window; mended, the next OK builds without asking to overwrite a
// file that was never written.
TEST_F(FilterBuild, MacroThatCannotBeWrittenChangesNothing) {
  const fs::path data = fs::path(folder_) / "data";
  fs::remove_all(data);
  std::ofstream(data) << "not a folder";
  const size_t windows = size_t(GetDocWindowList().count);
  Design(true, [&](CFilterSheet& sheet) { Click(sheet, IDOK); });
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find((data / "L_B_S_1000_2000.MAC").string()), std::string::npos) << messages[0];
  EXPECT_EQ(size_t(GetDocWindowList().count), windows);
  EXPECT_EQ(FindComponentDef("L_B_S_1000_2000"), nullptr);
  EXPECT_FALSE(fs::exists(fs::path(folder_) / "Filter.cmp"));
  fs::remove(data);
  fs::create_directories(data);
  messages.clear();
  Design(true, [&](CFilterSheet& sheet) { Click(sheet, IDOK); });
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_NE(FindComponentDef("L_B_S_1000_2000"), nullptr);
  EXPECT_EQ(size_t(GetDocWindowList().count), windows + 2);
}

// Into the circuit in front: below its parts, with the next free names;
// its own "Out" label keeps its net; one undo step takes it all back, and
// Redo puts it back.
TEST_F(FilterBuild, IntoTheCurrentCircuit) {
  ASSERT_TRUE(OpenCircuit({{"Resistor", 20, 10, {{"PART", "R1"}, {"VALUE", "1k"}}},
                           {"Resistor", 40, 10, {{"PART", "R2"}, {"VALUE", "1k"}}}},
                          "[Grid Text]\r\nText=\"Out\"\r\nPx=46,10\r\nGridSnap=True\r\nJustifyH=Left\r\nJustifyV=Bottom\r\n"
                          "CBDisplay=False\r\nNodeName=True\r\n\r\n"));
  Key(VK_ESCAPE);
  const std::string before = Saved();
  Design(true, [&](CFilterSheet& sheet) {
    ShowPage(sheet, 2);
    Click(sheet.optionsPage, kSaveCurrent);
    Click(sheet.optionsPage, kCreateCircuit);
    Click(sheet, IDOK);
  });
  EXPECT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(FrontCircuit(), view_);
  int resistors = 0;
  std::vector<std::string> names;
  for (auto& it : view_->doc.items) {
    if (it->kind != kItemPart) continue;
    const std::string name = it->AttrText(kAttrPart);
    if (name == "R1" || name == "R2") {
      continue;
    }
    names.push_back(name);
    EXPECT_GT(it->y1, 10) << name;
    resistors += name[0] == 'R';
  }
  EXPECT_EQ(resistors, 4);  // two Sallen-Key stages of unity gain
  for (const std::string& n : names) EXPECT_TRUE(n != "R1" && n != "R2") << n;
  // The filter's output label took another name.
  int outs = 0;
  for (auto& t : view_->doc.gridTexts) outs += t->text == "Out" || t->text == "OUT";
  EXPECT_EQ(outs, 1);
  // One undo step, and Redo builds it again.
  const std::string after = Saved();
  frame_->ExecuteCommand(kCmdEditUndo);
  EXPECT_EQ(Saved(), before);
  frame_->ExecuteCommand(kCmdEditRedo);
  EXPECT_EQ(Saved(), after);
}

// A value the chosen capacitor list has nothing near: the build is refused
// with the message and the circuit in front stays as it was.
TEST_F(FilterBuild, RefusedValueLeavesTheCurrentCircuitAsItWas) {
  const std::string list = (fs::path(folder_) / "gap.cap").string();
  std::ofstream(list) << "Tolerance\n10%\nDigits\n1.0\nMultipliers\n1P\n";
  std::ofstream(fs::path(folder_) / "Active.flt")
      << "[Main]\nFileType=Active.flt\nVersion=1.00\n\n[Data]\nCapacitor File=" << list << "\nCapacitor Exact=No\n";
  ASSERT_TRUE(OpenCircuit({{"Resistor", 20, 10, {{"PART", "R1"}, {"VALUE", "1k"}}}}, ""));
  Key(VK_ESCAPE);
  const std::string before = Saved();
  Design(true, [&](CFilterSheet& sheet) {
    ShowPage(sheet, 2);
    Click(sheet.optionsPage, kSaveCurrent);
    Click(sheet.optionsPage, kCreateCircuit);
    Click(sheet, IDOK);
  });
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("Can't find sufficiently close values from the file"), std::string::npos)
      << messages.back();
  ASSERT_EQ(FrontCircuit(), view_);
  EXPECT_EQ(Saved(), before);
}

// A passive ladder: run in AC, twice V(OUT) follows the plot.
TEST_F(FilterBuild, PassiveLadder) {
  std::vector<std::pair<double, double>> plotted;
  Design(false, [&](CFilterSheet& sheet) {
    Click(sheet.designPage, kResponseChebyshev);
    plotted = PlotGain(sheet);
    ShowPage(sheet, 2);
    Click(sheet.optionsPage, kCreateCircuit);
    Click(sheet, IDOK);
  });
  EXPECT_TRUE(messages.empty()) << messages[0];
  CCirDraw* built = FrontCircuit();
  ASSERT_NE(built, nullptr);
  ASSERT_FALSE(built->doc.analysis.rows[1].empty());
  EXPECT_EQ(built->doc.analysis.rows[1][0].yExpr, "DB(2*V(OUT))");
  const auto run = RunAC();
  ASSERT_GT(run.size(), 100u);
  EXPECT_LT(Worst(run, plotted), 0.1);
}

// An odd elliptic low-pass of 0 dB: its stage labels, one function or gain
// each, multiply to the filter's own gain at DC, 0 dB and no inversion;
// the gain-adjust stage's label states the gain its resistors set.
TEST_F(FilterBuild, StageLabelsMultiplyToTheFiltersGain) {
  Design(true, [&](CFilterSheet& sheet) {
    Click(sheet.designPage, kMode2);
    Click(sheet.designPage, kResponseElliptic);
    ShowPage(sheet, 2);
    Click(sheet.optionsPage, kCreateCircuit);
    Click(sheet, IDOK);
  });
  EXPECT_TRUE(messages.empty()) << messages[0];
  CCirDraw* built = FrontCircuit();
  ASSERT_NE(built, nullptr);
  std::string polynomial;
  std::vector<std::string> stages;
  for (auto& t : built->doc.gridTexts) {
    if (t->text.rfind(".define U ", 0) == 0) polynomial = t->text.substr(0, t->text.find('\r'));
    if (t->text.rfind("Stage ", 0) == 0) stages.push_back(t->text);
  }
  ASSERT_FALSE(polynomial.empty());
  ASSERT_EQ(stages.size(), 3u);  // the elliptic stage, the gain adjustment, the first-order stage
  double re = 1, im = 0, gainStages = 0;
  for (const std::string& label : stages) {
    for (size_t start = 0; start < label.size();) {
      size_t end = label.find("\r\n", start);
      if (end == std::string::npos) end = label.size();
      const std::string line = label.substr(start, end - start);
      start = end + 2;
      double r = 0, i = 0;
      if (line.rfind("Gain = ", 0) == 0) {
        ASSERT_EQ(std::from_chars(line.data() + 7, line.data() + line.size(), r).ec, std::errc()) << line;
        ++gainStages;
      } else if (line[0] == 'F' && line.find('=') != std::string::npos) {
        TransferFunction h;
        ASSERT_EQ(h.Compile(polynomial, ".define F " + line.substr(line.find('=') + 1)), 0) << line;
        ASSERT_TRUE(h.Evaluate(0, &r, &i)) << line;
      } else {
        continue;
      }
      const double nr = re * r - im * i;
      im = re * i + im * r;
      re = nr;
    }
  }
  EXPECT_EQ(gainStages, 1);
  EXPECT_NEAR(re, 1, 1e-3) << stages[0] << "\n" << stages[1] << "\n" << stages[2];
  EXPECT_NEAR(im, 0, 1e-9);
}

// A macro name a resistor owns: refused, no definition is added.
TEST_F(FilterBuild, MacroNameOfAnotherPart) {
  Design(true, [&](CFilterSheet& sheet) {
    ShowPage(sheet, 2);
    Click(sheet.optionsPage, kMacroAuto);
    Type(sheet.optionsPage, kMacroNameEdit, "Resistor");
    Click(sheet, IDOK);
  });
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("already being used by another part"), std::string::npos) << messages[0];
  EXPECT_FALSE(fs::exists(fs::path(folder_) / "Filter.cmp"));
}

// A template the file lacks: the designer says so (once while it shows the
// circuit, again when OK builds it) and builds nothing.
TEST_F(FilterBuild, MissingTemplate) {
  const std::string path = (fs::path(folder_) / "FILTER.BIN").string();
  StageTemplateTable table;
  ASSERT_EQ(ReadStageTemplateFile(path, table), 0);
  for (std::string& name : table.names)
    if (name == "LS") name = "XS";
  ASSERT_EQ(WriteStageTemplateFile(path, table), 0);
  CCirDraw* front = nullptr;
  Design(true, [&](CFilterSheet& sheet) {
    Type(sheet.designPage, kLP1Atten, "30");
    ShowPage(sheet, 2);
    Click(sheet.optionsPage, kCreateCircuit);
    Click(sheet, IDOK);
  });
  front = FrontCircuit();
  ASSERT_EQ(messages.size(), 2u);
  for (const std::string& m : messages)
    EXPECT_NE(m.find("The stage template LS is missing from the file"), std::string::npos) << m;
  if (front && front != view_) {
    size_t parts = 0;
    for (auto& it : front->doc.items) parts += it->kind == kItemPart;
    EXPECT_EQ(parts, 0u);
  }
}

}  // namespace
}  // namespace kv::test
