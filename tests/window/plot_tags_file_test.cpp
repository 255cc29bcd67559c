// The tags of a schematic's analysis plot are kept in its circuit file:
// placed in analysis mode, saved with Ctrl+S, read back when the file is
// opened again and drawn at their data points; the file's other plot
// objects (a text here) are read and written back with them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/main_app.h"
#include "app/open_documents.h"
#include "circuit/circuit_document.h"
#include "core/c_locale.h"
#include "platform/window_backend.h"
#include "plot/analysis_window.h"
#include "schematic/schematic_view.h"
#include "schematic_plot_fixture.h"
#include "ui/draw_context.h"
#include "ui/file_kinds.h"
#include "ui/ui_state.h"

namespace kv::test {
namespace {

class PlotTagsFile : public SchematicPlot {
 protected:
  // Out of analysis mode (Ctrl+F4 on the plot window), Ctrl+S saves: the
  // file as written, empty when the plot window stayed.
  std::string CloseAndSave(CG2DDraw* view, const std::string& path) {
    view->frame->SetFocus();
    Press(VK_F4, MOD_CONTROL);
    if (AnalysisPlotView() != nullptr) {
      ADD_FAILURE() << "the plot window stayed open";
      return {};
    }
    Press('S', MOD_CONTROL);
    return ReadFile(path);
  }
};

// The file both tests open: a 2 V source on node A, V(A) plotted over 1 ms
// on the Y range given, with the version and program that wrote the file
// and its plot objects.
std::string TagsCircuit(const char* version, const char* program, const char* objects, const char* yRange) {
  return std::string("[Main]\r\nFileType=CIR\r\nVersion=") + version + "\r\nProgram=" + program + "\r\n\r\n" +
         "[Comp]\r\nName=V\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,DC 2\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n"
         "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,1k\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=16,20\r\n\r\n"
         "[Wire]\r\nGrids=10,10,10,20\r\n\r\n"
         "[Flag]\r\nText=A\r\nGrid=10,20\r\n\r\n"
         "[Analysis]\r\nAutoTitle=Yes\r\n\r\n" +
         objects +
         "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1m\r\nNPts=51\r\n\r\n"
         "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nPlt=1\r\nXExp=T\r\nYExp=V(A)\r\nXRng=1m,0\r\nYRng=" +
         yRange + "\r\n\r\n";
}

// The file already holds a free text object of the plot.
const std::string kSourceCircuit = TagsCircuit(
    "7.00", "Kirvane", "[AObject]\r\nAnalysis=Transient\r\nObject=Text\r\nPos=0.1,0.2,0.3,0.4\r\nText=kept as it was\r\n\r\n",
    "Auto");

TEST_F(PlotTagsFile, TagsAreSavedWithTheCircuitAndReadBack) {
  CG2DDraw* view = OpenAndRun("tags.cir", kSourceCircuit);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  const std::string path = path_;
  // The text object is the plot's only object so far.
  ASSERT_EQ(view->objects.size(), 1u);
  EXPECT_EQ(view->objects[0]->Kind(), unsigned(kObjectText));
  EXPECT_EQ(view->objects[0]->text, "kept as it was");
  Press(VK_F2);
  ASSERT_EQ(view->curves.size(), 1u);
  const double level = view->curves[0]->newestY;
  view->SetFocus();
  Press(VK_F8);
  for (int i = 0; i < 10; ++i) Press(VK_RIGHT);  // the left cursor ten points on
  const double cursorX = view->curves[0]->cursorX[0];
  ASSERT_GT(cursorX, 0.0);
  Press('L', MOD_CONTROL);  // Tag Left Cursor
  ASSERT_EQ(view->objects.size(), 2u);
  const PlotObject placed = *view->objects[0];
  EXPECT_DOUBLE_EQ(placed.x1, cursorX);
  EXPECT_NEAR(placed.y1, level, 1e-9);

  const std::string saved = CloseAndSave(view, path);
  const size_t tag = saved.find("Object=Tag");
  ASSERT_NE(tag, std::string::npos) << saved;
  EXPECT_NE(saved.find("[AObject]\r\nAnalysis=Transient\r\nObject=Tag"), std::string::npos);
  // The two points as the file keeps them: "%.16g,%.16g,%.16g,%.16g".
  char pos[160];
  FormatC(pos, sizeof pos, "Pos=%.16g,%.16g,%.16g,%.16g\r\n", placed.x1, placed.y1, placed.x2, placed.y2);
  EXPECT_NE(saved.find(pos), std::string::npos) << pos;
  // A new tag is locked on its data point, and kept so.
  EXPECT_NE(saved.find("Locked=True\r\n", tag), std::string::npos);
  EXPECT_NE(saved.find("Font=Height="), std::string::npos);
  // The text object is written back, before the tag placed after it.
  const size_t text = saved.find("[AObject]\r\nAnalysis=Transient\r\nObject=Text\r\n");
  ASSERT_NE(text, std::string::npos) << saved;
  EXPECT_NE(saved.find("Pos=0.1,0.2,0.3,0.4\r\n", text), std::string::npos) << saved;
  EXPECT_NE(saved.find("Text=kept as it was\r\n", text), std::string::npos) << saved;
  EXPECT_LT(text, tag);

  // Opened again, the tag is back on its data point and drawn there.
  CMDIFrame* frame = FindDocumentFrame(path);
  ASSERT_NE(frame, nullptr);
  frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  ASSERT_EQ(FindDocumentFrame(path), nullptr);
  ASSERT_NE(OpenFileByKind(path, kDocCircuit), nullptr);
  PumpPendingMessages();
  Press('1', MOD_ALT);
  view = AnalysisPlotView();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->objects.size(), 2u);
  const PlotObject& read = *view->objects[0];  // the newest first
  EXPECT_EQ(read.kind, placed.kind);
  EXPECT_TRUE(read.kind & kObjectAnchored);
  EXPECT_DOUBLE_EQ(read.x1, placed.x1);
  EXPECT_DOUBLE_EQ(read.y1, placed.y1);
  EXPECT_DOUBLE_EQ(read.x2, placed.x2);
  EXPECT_DOUBLE_EQ(read.y2, placed.y2);
  EXPECT_EQ(read.key1, placed.key1);
  EXPECT_EQ(read.font, placed.font);
  Press(VK_F2);
  view->UpdateWindow();
  const PlotCurve& c = *view->curves[0];
  const int x = c.ValueToPixel(0, read.x1), y = c.ValueToPixel(1, read.y1);
  // The leader runs from the label point (20 right, 40 up) to the data point.
  DrawContext colours;
  const uint32_t ink = PixelImage::FromColor(colours.ColorOf(read.textColour)) & 0xffffff;
  int n = 0;
  for (int dy = -21; dy <= -18; ++dy)
    for (int dx = 9; dx <= 12; ++dx) n += (view->BackingImage().Pixel(x + dx, y + dy) & 0xffffff) == ink;
  EXPECT_GT(n, 0) << "no leader at the tag read back";
}


// A circuit saved by version 5 (5.20): its tag gives its style as words
// ("ArrowF", "Weight2"), its colour as "Color" and no curve key. Read, the
// tag has filled arrows, width 2 and colour 4, is drawn at its data point
// in that colour and takes its curve's key; saved, it is written in the
// present form and read back the same.
const std::string kVersion5Circuit = TagsCircuit("5.20", "Kirvane V",
                                                  "[AObject]\r\nAnalysis=Transient\r\nObject=Tag\r\n"
                                                  "Style=ArrowF,Border,Weight2\r\nw=0\r\n"
                                                  "Pos=0.0005,2,0.0006,3\r\nColor=4\r\n\r\n",
                                                  "4,0");

TEST_F(PlotTagsFile, TagsOfAVersion5FileAreReadAndSavedInThePresentForm) {
  CG2DDraw* view = OpenAndRun("old.cir", kVersion5Circuit);
  ASSERT_NE(view, nullptr);
  const std::string path = path_;
  ASSERT_EQ(view->objects.size(), 1u);
  Press(VK_F2);
  ASSERT_EQ(view->curves.size(), 1u);
  const PlotObject& tag = *view->objects[0];
  EXPECT_EQ(tag.Kind(), unsigned(kObjectPointTag));
  EXPECT_TRUE(tag.kind & kObjectFilledArrows);
  EXPECT_EQ(tag.lineWidth, 2);
  EXPECT_EQ(tag.textColour, 4);
  EXPECT_EQ(tag.key1, view->curves[0]->key);
  EXPECT_FALSE(tag.flags & kObjectHidden);
  // The leader from the label point (0.6 ms, 3 V) to the data point (0.5 ms, 2 V), in colour 4.
  view->UpdateWindow();
  const PlotCurve& c = *view->curves[0];
  DrawContext colours;
  const uint32_t ink = PixelImage::FromColor(colours.ColorOf(4)) & 0xffffff;
  const int x = (c.ValueToPixel(0, 0.5e-3) + c.ValueToPixel(0, 0.6e-3)) / 2;
  const int y = (c.ValueToPixel(1, 2.0) + c.ValueToPixel(1, 3.0)) / 2;
  int n = 0;
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) n += (view->BackingImage().Pixel(x + dx, y + dy) & 0xffffff) == ink;
  EXPECT_GT(n, 0) << "no leader in colour 4";

  const std::string saved = CloseAndSave(view, path);
  const size_t at = saved.find("Object=Tag");
  ASSERT_NE(at, std::string::npos) << saved;
  const std::string section = saved.substr(at, saved.find("\r\n\r\n", at) - at);
  for (const char* key : {"EndPoint=ArrowF", "Weight=2", "CBorder=4", "AliasID1="})
    EXPECT_NE(section.find(key), std::string::npos) << key << " in " << section;
  EXPECT_EQ(section.find("\r\nStyle="), std::string::npos) << section;
  EXPECT_EQ(section.find("\r\nColor="), std::string::npos) << section;

  CMDIFrame* frame = FindDocumentFrame(path);
  ASSERT_NE(frame, nullptr);
  frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  ASSERT_NE(OpenFileByKind(path, kDocCircuit), nullptr);
  PumpPendingMessages();
  Press('1', MOD_ALT);
  view = AnalysisPlotView();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->objects.size(), 1u);
  const PlotObject& read = *view->objects[0];
  // That form had no lock: the tag stays free to be dragged to other points.
  EXPECT_EQ(read.kind, unsigned(kObjectPointTag | kObjectFilledArrows));
  EXPECT_EQ(read.lineWidth, 2);
  EXPECT_EQ(read.textColour, 4);
  EXPECT_DOUBLE_EQ(read.x1, 0.0005);
  EXPECT_DOUBLE_EQ(read.y2, 3.0);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The plot's other objects in a 7.00 file: a rectangle on the curve's data
// (hatched fill, dashed), a free line with an arrowhead, a polygon in the
// background with a corner pinned beyond the plot's left end, and a text
// of two lines. Read, drawn, the rectangle moved by a drag; saved and read
// back with everything as it was (the rectangle where it was moved to).
const std::string kObjectsCircuit = TagsCircuit(
    "7.00", "Kirvane",
    "[AObject]\r\nAnalysis=Transient\r\nObject=Rectangle\r\nWeight=2\r\nCFill=12\r\nCBorder=9\r\nPattern=Dash\r\n"
    "Fill Pattern=Cross\r\nw=0\r\nAliasID1=0\r\nPos=0.0002,1.5,0.0004,0.5\r\n\r\n"
    "[AObject]\r\nAnalysis=Transient\r\nObject=Line\r\nEndPoint=ArrowF\r\nCBorder=2\r\nPos=1000,1000,3000,2000\r\n\r\n"
    "[AObject]\r\nAnalysis=Transient\r\nObject=Poly\r\nCFill=10\r\nCBorder=0\r\nw=0\r\nAliasID1=0\r\nFirst=No\r\n"
    "Pos=MIN,0.5\r\nPos=0.0006,1.8\r\nPos=0.0008,0.5\r\nPos=MIN,0.5\r\nBackground=True\r\n\r\n"
    "[AObject]\r\nAnalysis=Transient\r\nObject=Text\r\nCBorder=74\r\nw=0\r\nAliasID1=0\r\nPos=0.0001,1.9,0,0\r\n"
    "Font=Height=-13,FStyle=4,Color=4,Name=Arial\r\nText=two\xFElines\r\n\r\n",
    "2,0");

TEST_F(PlotTagsFile, ShapesPolygonsAndTextsTravelWithTheCircuit) {
  CG2DDraw* view = OpenAndRun("objects.cir", kObjectsCircuit);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  const std::string path = path_;
  ASSERT_EQ(view->objects.size(), 4u);
  // The newest (the file's last) first.
  PlotObject& text = *view->objects[0];
  const PlotObject& poly = *view->objects[1];
  const PlotObject& line = *view->objects[2];
  PlotObject& rect = *view->objects[3];
  EXPECT_EQ(text.Kind(), unsigned(kObjectText));
  EXPECT_EQ(text.text, "two\r\nlines");
  EXPECT_EQ(text.textColour, 4);
  EXPECT_EQ(poly.Kind(), unsigned(kObjectPolygon));
  ASSERT_EQ(poly.vertices.size(), 4u);
  EXPECT_EQ(poly.vertices[0].xPin, 1);
  EXPECT_EQ(poly.layer, 1);
  EXPECT_EQ(line.curve1, -1);
  EXPECT_EQ(line.kind, unsigned(kObjectLine | kObjectFilledArrows));
  EXPECT_EQ(rect.frameColour, 9);
  EXPECT_EQ(rect.fillColour, 12);
  EXPECT_EQ(rect.fillPattern, 4);
  EXPECT_EQ(rect.linePattern, 1);
  EXPECT_EQ(rect.lineWidth, 2);
  Press(VK_F2);
  view->UpdateWindow();
  const PlotCurve& c = *view->curves[0];
  DrawContext colours;
  auto ink = [&](int colour, int x, int y, int reach) {
    const uint32_t want = PixelImage::FromColor(colours.ColorOf(colour)) & 0xffffff;
    int n = 0;
    for (int py = y - reach; py <= y + reach; ++py)
      for (int px = x - reach; px <= x + reach; ++px) n += (view->BackingImage().Pixel(px, py) & 0xffffff) == want;
    return n;
  };
  // The polygon's fill under its top corner, the line half way across the
  // view, the text in its colour.
  EXPECT_GT(ink(10, c.ValueToPixel(0, 0.6e-3), c.ValueToPixel(1, 1.4), 3), 5);
  const CRect client = view->GetClientRect();
  EXPECT_GT(ink(2, client.Width() / 5, client.Height() * 3 / 20, 2), 0);
  // A drag on the rectangle's left edge (above the polygon) moves it 10
  // pixels right and down (Esc: Select mode).
  view->SetFocus();
  Press(VK_ESCAPE);
  const CPoint edge{c.ValueToPixel(0, 0.2e-3), c.ValueToPixel(1, 1.45)};
  GetBackend()->InjectMouse(*view, MouseAction::Press, MouseButton::Left, edge, 0, 0);
  GetBackend()->InjectMouse(*view, MouseAction::Move, MouseButton::Left, {edge.x + 5, edge.y + 5}, 0, 0);
  GetBackend()->InjectMouse(*view, MouseAction::Release, MouseButton::Left, {edge.x + 10, edge.y + 10}, 0, 0);
  PumpPendingMessages();
  const double movedX = rect.x1, movedY = rect.y2;
  EXPECT_NEAR(c.ValueToPixel(0, movedX), edge.x + 10, 1);

  const std::string saved = CloseAndSave(view, path);
  for (const char* key : {"Object=Rectangle", "Fill Pattern=Cross", "Pattern=Dash", "Object=Poly", "Pos=MIN,0.5",
                          "Background=True", "Object=Text", "Text=two\xFElines", "Object=Line", "EndPoint=ArrowF"})
    EXPECT_NE(saved.find(key), std::string::npos) << key << "\n" << saved;
  CMDIFrame* frame = FindDocumentFrame(path);
  ASSERT_NE(frame, nullptr);
  frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  ASSERT_NE(OpenFileByKind(path, kDocCircuit), nullptr);
  PumpPendingMessages();
  Press('1', MOD_ALT);
  view = AnalysisPlotView();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->objects.size(), 4u);
  EXPECT_EQ(view->objects[0]->text, "two\r\nlines");
  ASSERT_EQ(view->objects[1]->vertices.size(), 4u);
  EXPECT_EQ(view->objects[1]->vertices[0].xPin, 1);
  EXPECT_DOUBLE_EQ(view->objects[1]->vertices[1].x, 0.0006);
  EXPECT_EQ(view->objects[1]->layer, 1);
  EXPECT_EQ(view->objects[2]->kind, unsigned(kObjectLine | kObjectFilledArrows));
  EXPECT_DOUBLE_EQ(view->objects[2]->x2, 3000);
  const PlotObject& back = *view->objects[3];
  EXPECT_DOUBLE_EQ(back.x1, movedX);
  EXPECT_DOUBLE_EQ(back.y2, movedY);
  EXPECT_EQ(back.fillPattern, 4);
  EXPECT_EQ(back.frameColour, 9);
}

}  // namespace
}  // namespace kv::test
