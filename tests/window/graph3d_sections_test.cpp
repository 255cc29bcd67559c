// A schematic's 3D windows are kept in its circuit file: the "Graph 3D"
// section opens its window when the analysis is entered, with the request
// and the choices it holds, and the grid is built by the run; a turn by Q
// and a sheet's change are written back when the analysis ends, and Ctrl+S
// saves them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "circuit/circuit_document.h"
#include "plot/graph3d_window.h"
#include "dialog_driver.h"
#include "plot_pixels.h"
#include "ui/draw_context.h"
#include "schematic_plot_fixture.h"
#include "ui/tool_bar_page.h"
#include "ui/window_tool_bar.h"

namespace kv::test {
namespace {

class Graph3DSections : public SchematicPlot {};

// V1 over 1, 2, 3 V and R1 over 1k, 2k: High_Y(V(A),1) is V1 whatever R1.
std::string PlaneCircuit() {
  return "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
         "[Comp]\r\nName=V\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,DC 1\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n"
         "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,1k\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=16,20\r\n\r\n"
         "[Wire]\r\nGrids=10,10,10,20\r\n\r\n"
         "[Flag]\r\nText=A\r\nGrid=10,20\r\n\r\n"
         "[Graph 3D]\r\nAnalysis=Transient\r\nTitle=\r\nAutoTitle=Yes\r\nColor=2\r\nIsolines=Off\r\nContour=Off\r\n"
         "Patches X=4\r\nPatches Z=2\r\nXRot=40\r\nYRot=20\r\nZRot=10\r\nPerformance=Yes\r\nVFmtY=5\r\n"
         "Expression=V(A)\r\nPMExpression=High_Y(V(A),1)\r\nXData=1000\r\nZData=1001\r\n\r\n"
         "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1m\r\nNPts=51\r\n\r\n"
         "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nPlt=1\r\nXExp=T\r\nYExp=V(A)\r\nXRng=1m,0\r\n"
         "YRng=4,0\r\n\r\n"
         "[Stepping]\r\nAnalysis=TRANSIENT\r\nIndex=1\r\nSimultaneous=No\r\nStatus=On\r\nMethod=List\r\n"
         "Parameter Type=Component\r\nName=V1\r\nParam=Value\r\nFrom=1,2,3\r\n\r\n"
         "[Stepping]\r\nAnalysis=TRANSIENT\r\nIndex=2\r\nStatus=On\r\nMethod=List\r\n"
         "Parameter Type=Component\r\nName=R1\r\nParam=Value\r\nFrom=1k,2k\r\n\r\n";
}

TEST_F(Graph3DSections, WindowsOpenWithTheAnalysisAndAreSavedBack) {
  CG2DDraw* view = OpenAndRun("plane3d.cir", PlaneCircuit());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(Graph3DWindows().size(), 1u);
  view->SetFocus();
  Press(VK_F2);
  ASSERT_EQ(view->runCount, 6);
  ASSERT_EQ(Graph3DWindows().size(), 1u);
  CG3DDraw& v = *Graph3DWindows()[0]->View();
  EXPECT_EQ(v.request.expression, "High_Y(V(A),1)");
  EXPECT_TRUE(v.yIsPerformance);
  EXPECT_EQ(v.request.xAxisParam, kRunParamSlot);
  EXPECT_EQ(v.request.zAxisParam, kRunParamSlot + 1);
  EXPECT_EQ(v.patchColorScheme, kPatchGray);
  EXPECT_FALSE(v.isolines);
  EXPECT_EQ(std::string(v.valueFormats[1].text), "5");
  EXPECT_EQ(v.angles[0], 40.0);
  EXPECT_EQ(v.angles[1], 20.0);
  EXPECT_EQ(v.angles[2], 10.0);
  // The run built the 5 x 3 grid: Y = V1 along X on every row.
  ASSERT_EQ(v.gridX.size(), 5u);
  ASSERT_EQ(v.gridZ.size(), 3u);
  EXPECT_DOUBLE_EQ(v.gridZ[2], 2000.0);
  for (const auto& row : v.gridRows)
    for (size_t j = 0; j < row.size(); ++j) EXPECT_NEAR(row[j], 1.0 + 0.5 * double(j), 1e-6) << j;

  // Q turns it; out of analysis mode Ctrl+S saves the section as it is now.
  v.SetFocus();
  Press('Q');
  EXPECT_EQ(v.angles[0], 50.0);
  view->frame->SetFocus();
  Press(VK_F4, MOD_CONTROL);
  ASSERT_EQ(AnalysisPlotView(), nullptr);
  EXPECT_TRUE(Graph3DWindows().empty());
  Press('S', MOD_CONTROL);
  const std::string saved = ReadFile(path_);
  const size_t at = saved.find("[Graph 3D]");
  ASSERT_NE(at, std::string::npos) << saved;
  const std::string section = saved.substr(at, saved.find("\r\n\r\n", at) - at) + "\r\n";
  for (const char* key : {"Analysis=Transient", "XRot=50", "YRot=20", "ZRot=10", "Color=2", "Isolines=Off",
                          "Patches X=4", "Patches Z=2", "Performance=Yes", "VFmtY=5", "PMExpression=High_Y(V(A),1)",
                          "XData=1000", "ZData=1001"})
    EXPECT_NE(section.find(std::string("\r\n") + key + "\r\n"), std::string::npos) << key << "\n" << section;
  EXPECT_EQ(saved.find("[Graph 3D]", at + 1), std::string::npos);
}

// An older file splits the call into its function, expression, condition
// and arguments; "ALL" selects every value; the whole call of the present
// version wins over the parts.
TEST_F(Graph3DSections, OlderCallsAndSelections) {
  RawSection old;
  old.name = "Graph 3D";
  old.keys = {{"Analysis", "Transient"}, {"Function", "Rise_Time"}, {"Expression", "V(OUT)"}, {"Arg 0", "1"},
              {"Arg 1", "0.1"},          {"Arg 2", "0.9"},          {"SteppingCase 3", "ALL"}, {"TempCase", "2"},
              {"Patches X", "0"}};
  CG3DDraw v;
  ApplyGraph3DSection(v, old, 0x60000);
  EXPECT_EQ(v.request.expression, "Rise_Time(V(OUT),1,1,0.1,0.9)");
  EXPECT_EQ(v.waveformName, "V(OUT)");
  EXPECT_EQ(v.request.stepIndex[3], kRunSelectAll);
  EXPECT_EQ(v.request.temperatureIndex, 2);
  EXPECT_EQ(v.patchesX, 2);
  old.keys.push_back({"PMExpression", "Fall_Time(V(OUT),1,1,0.1,0.9)"});
  ApplyGraph3DSection(v, old, 0x70000);
  EXPECT_EQ(v.request.expression, "Fall_Time(V(OUT),1,1,0.1,0.9)");
  // Written back: "All" by name, the selections that are not 0.
  const RawSection written = Graph3DSection(v, 0);
  auto value = [&](const std::string& key) {
    for (const auto& [k, val] : written.keys)
      if (k == key) return val;
    return std::string("(none)");
  };
  EXPECT_EQ(value("SteppingCase 3"), "All");
  EXPECT_EQ(value("TempCase"), "2");
  EXPECT_EQ(value("MCCase"), "(none)");
  EXPECT_EQ(value("PMExpression"), "Fall_Time(V(OUT),1,1,0.1,0.9)");
}

// The 3D window's own tool bar: the "Tools" after its section put it down
// the left side without the Cursor button. The Properties sheet (F10) has
// the Tool Bar page last: Cursor turned on there (Space on its entry of
// the Mode group) and Top chosen, OK brings the bar to the top with the
// button; saved with the circuit, the window's section is followed by the
// bar's "Tools".
TEST_F(Graph3DSections, TheWindowsToolBarPageAndItsToolsLines) {
  std::string circuit = PlaneCircuit();
  const std::string tools = "[Tools]\r\nPos=Left\r\nCURSOR=No\r\n\r\n";
  circuit.insert(circuit.find("[Limits]"), tools);
  CG2DDraw* view = OpenAndRun("bar3d.cir", circuit);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(Graph3DWindows().size(), 1u);
  CG3DFrame& frame = *Graph3DWindows()[0];
  ASSERT_NE(frame.toolBar, nullptr);
  CWindowToolBar& bar = *frame.toolBar;
  EXPECT_FALSE(bar.horizontal);
  EXPECT_LT(bar.CommandToIndex(kModeCursor), 0);
  EXPECT_GE(bar.CommandToIndex(kModeSelect), 0);

  int pages = 0;
  SetModalRunner(DialogUser([&](CDialog& d) {
    auto& s = static_cast<CPropertySheet&>(d);
    pages = s.GetPageCount();
    while (s.GetActiveIndex() < pages - 1) PressKey(s.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_RIGHT);
    CDialog& page = *s.GetActivePage();
    CControl* groups = static_cast<CControl*>(page.GetDlgItem(kTbGroups));
    ASSERT_GE(groups->FindStringExact("Mode"), 0);
    ClickListItem(groups, groups->FindStringExact("Mode"));
    CControl* buttons = static_cast<CControl*>(page.GetDlgItem(kTbButtons));
    const int cursor = buttons->FindStringExact("Cursor");
    ASSERT_GE(cursor, 0);
    CRect r;
    ASSERT_TRUE(buttons->GetItemRect(cursor, &r));
    ClickOn(buttons, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    PressKey(buttons, VK_SPACE);
    ClickOn(page.GetDlgItem(kTbTop));
    ClickOn(d.GetDlgItem(IDOK));
  }));
  EXPECT_TRUE(frame.IsWindowVisible());
  frame.View()->SetFocus();
  Press(VK_F10);
  EXPECT_EQ(pages, 6);
  EXPECT_TRUE(bar.horizontal);
  EXPECT_GE(bar.CommandToIndex(kModeCursor), 0);

  view->frame->SetFocus();
  Press(VK_F4, MOD_CONTROL);
  ASSERT_EQ(AnalysisPlotView(), nullptr);
  Press('S', MOD_CONTROL);
  const std::string saved = ReadFile(path_);
  const size_t at = saved.find("[Graph 3D]");
  ASSERT_NE(at, std::string::npos) << saved;
  const size_t next = saved.find("\r\n\r\n[", at);
  ASSERT_NE(next, std::string::npos);
  const std::string following = saved.substr(next + 4, saved.find("\r\n\r\n", next + 4) - next - 4) + "\r\n";
  EXPECT_EQ(following.rfind("[Tools]\r\n", 0), 0u) << following;
  for (const char* line : {"\r\nPos=Top\r\n", "\r\nCURSOR=Yes\r\n", "\r\nSELECT=Yes\r\n"})
    EXPECT_NE(following.find(line), std::string::npos) << line << following;
  EXPECT_EQ(saved.find("[Tools]", next + 5), std::string::npos) << "the bar's lines once";
}

// The window's texts and tags follow its section as "AObject" sections: a
// free text and the tag of a point of the surface (its Z as "Posm") open
// with the window; a tag added at the right cursor (F8, Ctrl+R) is saved
// after them with Ctrl+S.
TEST_F(Graph3DSections, TextsAndTagsAreKeptAfterTheSection) {
  std::string circuit = PlaneCircuit();
  const std::string objects =
      "[AObject]\r\nAnalysis=Transient\r\nObject=Text\r\nPos=5000,5000,5000,5000\r\nText=ridge\r\n\r\n"
      "[AObject]\r\nAnalysis=Transient\r\nObject=Tag\r\nEndPoint=ArrowF\r\nCBorder=4\r\nPos=2,2,20,-40\r\n"
      "Posm=1000\r\n\r\n";
  circuit.insert(circuit.find("[Limits]"), objects);
  CG2DDraw* view = OpenAndRun("plane3d.cir", circuit);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(Graph3DWindows().size(), 1u);
  view->SetFocus();
  Press(VK_F2);
  CG3DDraw& v = *Graph3DWindows()[0]->View();
  ASSERT_EQ(v.objects.size(), 2u);
  const PlotObject& text = *v.objects[1];
  EXPECT_EQ(text.Kind(), unsigned(kObjectText));
  EXPECT_EQ(text.text, "ridge");
  const PlotObject& tag = *v.objects[0];
  EXPECT_EQ(tag.Kind(), unsigned(kObjectPointTag));
  EXPECT_EQ(tag.dimension, 1000.0);
  CPoint a, b;
  ASSERT_TRUE(v.ObjectPoints(tag, a, b));
  const CPoint point = v.ProjectPoint(2.0, 2.0, 1000.0);
  EXPECT_EQ(a.x, point.x);
  EXPECT_EQ(a.y, point.y);
  EXPECT_EQ(b.x, a.x + 20);
  EXPECT_EQ(b.y, a.y - 40);

  v.SetFocus();
  Press(VK_F8);
  Press('R', MOD_CONTROL);
  ASSERT_EQ(v.objects.size(), 3u);
  EXPECT_EQ(v.objects[0]->dimension, 2000.0);
  view->frame->SetFocus();
  Press(VK_F4, MOD_CONTROL);
  ASSERT_EQ(AnalysisPlotView(), nullptr);
  Press('S', MOD_CONTROL);
  const std::string saved = ReadFile(path_);
  const size_t at = saved.find("[Graph 3D]");
  ASSERT_NE(at, std::string::npos) << saved;
  // Its bar's "Tools", then the objects, the oldest first.
  std::vector<std::string> followers;
  for (size_t next = saved.find("\r\n\r\n[", at); next != std::string::npos; next = saved.find("\r\n\r\n[", next + 4)) {
    const std::string name = saved.substr(next + 4, saved.find(']', next) - next - 3);
    if (name != "[Tools]" && name != "[AObject]") break;
    followers.push_back(saved.substr(next + 4, saved.find("\r\n\r\n", next + 4) - next - 4) + "\r\n");
  }
  ASSERT_EQ(followers.size(), 4u) << saved.substr(at, 2000);
  EXPECT_NE(followers[1].find("Text=ridge\r\n"), std::string::npos) << followers[1];
  EXPECT_NE(followers[2].find("Posm=1000\r\n"), std::string::npos) << followers[2];
  EXPECT_NE(followers[3].find("Object=Tag\r\n"), std::string::npos) << followers[3];
  EXPECT_NE(followers[3].find("Posm=2000\r\n"), std::string::npos) << followers[3];

}

// A text and a tag placed in a 3D window by hand (Ctrl+T and a click, the
// "Analysis Text" sheet; F8, Ctrl+L, the tag's label dragged in Select
// mode) are saved with the circuit (Ctrl+S out of analysis mode); the
// program closed and started again on the file, the run opens the window
// with both, of the same values, drawn where they belong.
TEST_F(Graph3DSections, TextsAndTagsComeBackWithTheCircuit) {
  CG2DDraw* view = OpenAndRun("reload3d.cir", PlaneCircuit());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  view->SetFocus();
  Press(VK_F2);
  ASSERT_EQ(Graph3DWindows().size(), 1u);
  CG3DDraw* v = Graph3DWindows()[0]->View();
  v->UpdateWindow();
  PumpPendingMessages();
  auto mouse = [&](MouseAction action, CPoint p) {
    GetBackend()->InjectMouse(*v, action, MouseButton::Left, p, 0, 0);
    PumpPendingMessages();
  };
  const ModalRunner answers = SetModalRunner(DialogUser([](CDialog& d) {
    CDialog& page = *static_cast<CPropertySheet&>(d).GetPage(0);
    GetBackend()->InjectKey(page.GetDlgItem(10), 'A', MOD_CONTROL, false);
    GetBackend()->InjectText(page.GetDlgItem(10), "ridge");
    PumpPendingMessages();
    ClickOn(d.GetDlgItem(IDOK));
  }));
  v->SetFocus();
  Press('T', MOD_CONTROL);
  mouse(MouseAction::Click, {v->plotRect.left + 30, v->plotRect.top + 30});
  SetModalRunner(answers);
  ASSERT_EQ(v->objects.size(), 1u);
  v->SetFocus();
  Press(VK_F8);
  Press('L', MOD_CONTROL);
  ASSERT_EQ(v->objects.size(), 2u);
  Press('E', MOD_CONTROL);
  CPoint a, b;
  ASSERT_TRUE(v->ObjectPoints(*v->objects[0], a, b));
  const CPoint grip{b.x + 8, b.y - 6};
  mouse(MouseAction::Press, grip);
  mouse(MouseAction::Move, {grip.x + 30, grip.y + 20});
  mouse(MouseAction::Release, {grip.x + 30, grip.y + 20});
  const PlotObject tag = *v->objects[0], text = *v->objects[1];
  ASSERT_EQ(tag.Kind(), unsigned(kObjectPointTag));
  ASSERT_EQ(text.text, "ridge");
  EXPECT_EQ(tag.x2, 50.0);
  EXPECT_EQ(tag.y2, -20.0);
  const std::string tagText = v->TagText(tag);

  view->frame->SetFocus();
  Press(VK_F4, MOD_CONTROL);
  ASSERT_EQ(AnalysisPlotView(), nullptr);
  Press('S', MOD_CONTROL);
  view = Restart();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(shown, std::vector<std::string>{"Quit Kirvane?\n"}) << "asked once, answered OK";
  view->SetFocus();
  Press(VK_F2);
  ASSERT_EQ(Graph3DWindows().size(), 1u);
  v = Graph3DWindows()[0]->View();
  ASSERT_EQ(v->objects.size(), 2u);
  const PlotObject& tagRead = *v->objects[0];
  const PlotObject& textRead = *v->objects[1];
  EXPECT_EQ(textRead.Kind(), unsigned(kObjectText));
  EXPECT_EQ(textRead.text, "ridge");
  EXPECT_DOUBLE_EQ(textRead.x1, text.x1);
  EXPECT_DOUBLE_EQ(textRead.y1, text.y1);
  EXPECT_EQ(textRead.textColour, text.textColour);
  EXPECT_EQ(textRead.font, text.font);
  EXPECT_EQ(tagRead.Kind(), unsigned(kObjectPointTag));
  EXPECT_DOUBLE_EQ(tagRead.x1, tag.x1);
  EXPECT_DOUBLE_EQ(tagRead.y1, tag.y1);
  EXPECT_DOUBLE_EQ(tagRead.dimension, tag.dimension);
  EXPECT_EQ(tagRead.x2, 50.0);
  EXPECT_EQ(tagRead.y2, -20.0);
  EXPECT_EQ(tagRead.textColour, tag.textColour);
  EXPECT_EQ(v->TagText(tagRead), tagText);

  // Drawn: the text's letters (smooth, few of their exact colour), the tag's arrow at the surface point and the
  // line under its label.
  v->UpdateWindow();
  PumpPendingMessages();
  auto ink = [&](CRect r, int colour) {
    return CountColour(v->BackingImage(), r, PixelImage::FromColor(DrawContext().ColorOf(colour)) & 0xffffff);
  };
  EXPECT_GT(CountDark(v->BackingImage(), v->TextObjectRect(textRead)), 10);
  ASSERT_TRUE(v->ObjectPoints(tagRead, a, b));
  const CPoint point = v->ProjectPoint(tag.x1, tag.y1, tag.dimension);
  EXPECT_EQ(a.x, point.x);
  EXPECT_EQ(a.y, point.y);
  EXPECT_GT(ink({a.x - 3, a.y - 3, a.x + 4, a.y + 4}, tagRead.textColour), 2);
  EXPECT_GT(ink({b.x + 1, b.y, b.x + 40, b.y + 1}, tagRead.textColour), 20);
}


// A tag freed of its lock (its dialog's Lock box, by a double click) and
// its point dragged from the grid's first point to its last, (3 V, 3 V,
// 2k): saved with the circuit and the program started again, the tag is
// back on that point, still free, with those values.
TEST_F(Graph3DSections, ATagsDraggedPointComesBackWithTheCircuit) {
  CG2DDraw* view = OpenAndRun("point3d.cir", PlaneCircuit());
  ASSERT_NE(view, nullptr);
  view->SetFocus();
  Press(VK_F2);
  ASSERT_EQ(Graph3DWindows().size(), 1u);
  CG3DDraw* v = Graph3DWindows()[0]->View();
  v->UpdateWindow();
  PumpPendingMessages();
  auto mouse = [&](MouseAction action, CPoint p) {
    GetBackend()->InjectMouse(*v, action, MouseButton::Left, p, 0, 0);
    PumpPendingMessages();
  };
  v->SetFocus();
  Press(VK_F8);
  Press('L', MOD_CONTROL);
  ASSERT_EQ(v->objects.size(), 1u);
  ASSERT_EQ(v->objects[0]->x1, 1.0);
  Press('E', MOD_CONTROL);
  CPoint a, b;
  ASSERT_TRUE(v->ObjectPoints(*v->objects[0], a, b));
  const CPoint grip{b.x + 8, b.y - 6};
  const ModalRunner answers = SetModalRunner(DialogUser([](CDialog& d) {
    ClickOn(d.GetDlgItem(111));
    ClickOn(d.GetDlgItem(IDOK));
  }));
  GetBackend()->InjectMouse(*v, MouseAction::DoubleClick, MouseButton::Left, grip, 0, 0);
  PumpPendingMessages();
  SetModalRunner(answers);
  ASSERT_FALSE(v->objects[0]->kind & kObjectAnchored);
  mouse(MouseAction::Click, grip);
  const CPoint last = v->ProjectPoint(3.0, 3.0, 2000.0);
  mouse(MouseAction::Press, a);
  mouse(MouseAction::Move, {last.x + 1, last.y});
  mouse(MouseAction::Release, {last.x + 1, last.y});
  const PlotObject tag = *v->objects[0];
  ASSERT_EQ(tag.x1, 3.0);
  EXPECT_NEAR(tag.y1, 3.0, 1e-6);
  ASSERT_EQ(tag.dimension, 2000.0);

  view->frame->SetFocus();
  Press(VK_F4, MOD_CONTROL);
  ASSERT_EQ(AnalysisPlotView(), nullptr);
  Press('S', MOD_CONTROL);
  view = Restart();
  ASSERT_NE(view, nullptr);
  view->SetFocus();
  Press(VK_F2);
  ASSERT_EQ(Graph3DWindows().size(), 1u);
  v = Graph3DWindows()[0]->View();
  v->UpdateWindow();
  PumpPendingMessages();
  ASSERT_EQ(v->objects.size(), 1u);
  const PlotObject& read = *v->objects[0];
  EXPECT_EQ(read.kind, tag.kind);
  EXPECT_DOUBLE_EQ(read.x1, tag.x1);
  EXPECT_DOUBLE_EQ(read.y1, tag.y1);
  EXPECT_DOUBLE_EQ(read.dimension, tag.dimension);
  EXPECT_DOUBLE_EQ(read.x2, tag.x2);
  EXPECT_DOUBLE_EQ(read.y2, tag.y2);
  ASSERT_TRUE(v->ObjectPoints(read, a, b));
  const CPoint point = v->ProjectPoint(3.0, read.y1, 2000.0);
  EXPECT_EQ(a.x, point.x);
  EXPECT_EQ(a.y, point.y);
}

}  // namespace
}  // namespace kv::test
