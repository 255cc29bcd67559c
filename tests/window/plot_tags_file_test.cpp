// The tags of a schematic's analysis plot are kept in its circuit file:
// placed in analysis mode, saved with Ctrl+S, read back when the file is
// opened again and drawn at their data points; the file's other plot
// objects travel through unchanged.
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

// The file already holds a text object of the plot, which this program does
// not draw.
const std::string kSourceCircuit = TagsCircuit(
    "7.00", "Kirvane", "[AObject]\r\nAnalysis=Transient\r\nObject=Text\r\nPos=0.1,0.2,0.3,0.4\r\nText=kept as it was\r\n\r\n",
    "Auto");

TEST_F(PlotTagsFile, TagsAreSavedWithTheCircuitAndReadBack) {
  CG2DDraw* view = OpenAndRun("tags.cir", kSourceCircuit);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  const std::string path = path_;
  // The text object is not one of the plot's tags: it stays in the file only.
  EXPECT_TRUE(view->objects.empty());
  Press(VK_F2);
  ASSERT_EQ(view->curves.size(), 1u);
  const double level = view->curves[0]->newestY;
  view->SetFocus();
  Press(VK_F8);
  for (int i = 0; i < 10; ++i) Press(VK_RIGHT);  // the left cursor ten points on
  const double cursorX = view->curves[0]->cursorX[0];
  ASSERT_GT(cursorX, 0.0);
  Press('L', MOD_CONTROL);  // Tag Left Cursor
  ASSERT_EQ(view->objects.size(), 1u);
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
  EXPECT_NE(saved.find("Font=Height="), std::string::npos);
  // The text object is written back as it was read, before the tag.
  const size_t text = saved.find("[AObject]\r\nAnalysis=Transient\r\nObject=Text\r\nPos=0.1,0.2,0.3,0.4\r\nText=kept as it was");
  ASSERT_NE(text, std::string::npos) << saved;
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
  ASSERT_EQ(view->objects.size(), 1u);
  const PlotObject& read = *view->objects[0];
  EXPECT_EQ(read.Kind(), placed.Kind());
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
  EXPECT_EQ(read.kind, unsigned(kObjectPointTag | kObjectFilledArrows | kObjectAnchored));
  EXPECT_EQ(read.lineWidth, 2);
  EXPECT_EQ(read.textColour, 4);
  EXPECT_DOUBLE_EQ(read.x1, 0.0005);
  EXPECT_DOUBLE_EQ(read.y2, 3.0);
}

}  // namespace
}  // namespace kv::test
