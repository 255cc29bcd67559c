// Colour table, palette edit protocol, "Palettes" section, dash patterns,
// StyledPen stepping and the 16-bit line clipping, without a display.
#include <gtest/gtest.h>

#include <memory>

#include "recording_device.h"
#include "ui/draw_context.h"

using namespace kv;
using namespace kv::platform;

namespace {

// The palette and the colour table live outside the fixture, so both are built again before each
// test. The section test, for instance, leaves row 16 at RGB(255, 0, 0), while the stock colour
// test expects 90, 145, 171 there.
class ColorTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateAppPalette();
    InitColorTable();
  }
};

TEST_F(ColorTableTest, RowsHoldTheStockColours) {
  // Rows and colours as the colour table lists them.
  const struct {
    int index, r, g, b;
  } kRows[] = {{0, 0, 0, 0},       {4, 0, 0, 128},     {7, 192, 192, 192}, {9, 255, 0, 0},
               {15, 255, 255, 255}, {16, 90, 145, 171}, {31, 121, 64, 191}, {35, 254, 121, 0},
               {47, 0, 98, 0},      {52, 128, 0, 224},  {63, 32, 32, 32}};
  DrawContext dc;
  for (const auto& row : kRows) {
    // A row must give one colour by three routes: row 9 is RGB(255, 0, 0) as a plain colour, as a
    // pen and as a brush. The row number is streamed so that a failure names its row.
    EXPECT_EQ(dc.ColorOf(row.index), RGB(row.r, row.g, row.b)) << row.index;
    EXPECT_EQ(dc.GetPen(row.index)->spec.color, RGB(row.r, row.g, row.b)) << row.index;
    EXPECT_EQ(dc.GetBrush(row.index)->spec.color, RGB(row.r, row.g, row.b)) << row.index;
  }
}

TEST_F(ColorTableTest, NoColourSelectsTheNullPenAndBrush) {
  // "No colour" lies beyond the table's rows: it draws no line and fills nothing.
  DrawContext dc;
  // A palette device may get palette references in place of RGB values, so the null pen and brush
  // are checked with and without RC_PALETTE.
  for (int palette : {0, int(RC_PALETTE)}) {
    dc.palette = palette;
    EXPECT_TRUE(dc.GetPen(kNoColor)->spec.IsNull());
    EXPECT_EQ(dc.GetBrush(kNoColor)->spec.kind, BrushKind::Null);
  }
}

// On a palette device editable row 20 comes back as an index that follows later palette changes,
// while fixed row 5 stays plain RGB. ResolveColor takes no context and turns such an index back
// into the row's RGB value.
TEST_F(ColorTableTest, PaletteDevicesGetPaletteReferencesForEditableRowsOnly) {
  DrawContext dc;
  dc.palette = RC_PALETTE;
  EXPECT_EQ(dc.ColorOf(20), PALETTEINDEX(20));
  EXPECT_EQ(dc.ColorOf(5), RGB(128, 0, 128));
  dc.palette = 0;
  EXPECT_EQ(dc.ColorOf(20), RGB(191, 147, 72));
  EXPECT_EQ(ResolveColor(PALETTEINDEX(20)), RGB(191, 147, 72));
}

TEST_F(ColorTableTest, PaletteEditShowsTheCopyUntilCommitted) {
  COLORREF saved[64];
  // Taken before the first edit, since these 64 values are what LoadPalette64 brings back at the
  // end.
  SavePaletteExtended(saved);
  // 84 is 20 + 64: the entry being edited is addressed 64 places above its row. With true as
  // second argument the edited RGB value itself comes back.
  EXPECT_EQ(PaletteColorRef(20, false), PALETTEINDEX(84));
  SetPaletteColor(20, RGB(1, 2, 3));
  SetPaletteColor(5, RGB(1, 2, 3));  // fixed colours cannot be edited
  EXPECT_EQ(GetColorState().rows[20].rgb, RGB(191, 147, 72));  // other windows keep the old colour
  EXPECT_EQ(PaletteColorRef(20, true), RGB(1, 2, 3));
  CommitPaletteEdits();
  EXPECT_EQ(GetColorState().rows[20].rgb, RGB(1, 2, 3));
  EXPECT_EQ(GetColorState().rows[5].rgb, RGB(128, 0, 128));
  // Loading a saved palette changes the rows at once; no CommitPaletteEdits follows it.
  LoadPalette64(saved);
  EXPECT_EQ(GetColorState().rows[20].rgb, RGB(191, 147, 72));
}

TEST_F(ColorTableTest, PalettesSectionReadsOnlyTheEditableEntries) {
  const struct {
    const char* key;
    const char* value;
    bool taken;
  } kLines[] = {{"PALETTE_3", "255", false}, {"palette_16", "255", true}, {"PALETTE_63", "65536", true},
                {"PALETTE_64", "255", false}, {"PALETTEX", "1", false}, {"Other", "1", false}};
  // The result tells whether the line was taken. The prefix matches in any case, but fixed row 3,
  // row 64 beyond the table and a key without a number are refused.
  for (const auto& line : kLines) EXPECT_EQ(ReadPaletteLine(line.key, line.value), line.taken) << line.key;
  FinishPaletteSection();
  EXPECT_EQ(GetColorState().rows[3].rgb, RGB(128, 128, 0));
  EXPECT_EQ(GetColorState().rows[16].rgb, RGB(255, 0, 0));
  // Values are decimal with red in the lowest byte, then green, then blue: 65536 is 1 * 65536, so
  // blue is 1 and the others are 0.
  EXPECT_EQ(GetColorState().rows[63].rgb, RGB(0, 0, 1));
  auto lines = WritePaletteSection();
  // Writing covers the fixed rows too, though reading refuses them; a written section therefore
  // has more lines than a later read takes.
  ASSERT_EQ(lines.size(), 64u);
  EXPECT_EQ(lines[9].first, "PALETTE_9");
  EXPECT_EQ(lines[9].second, "255");              // red 255
  EXPECT_EQ(lines[12].second, "16711680");        // blue 255 * 65536
}

TEST(DashPatterns, LengthsFollowWidthRoundnessAndType) {
  struct Case {
    bool round;
    int width, type;
    // Lengths alternate between dash and gap; an empty pattern is a solid line. Round ends reach
    // beyond the dash, so they shorten it by the width, to no less than 1, and widen the gap by as
    // much. Type 2 at width 2 is {2, 2} when flat; when round the dash is 2 - 2 = 0, held at 1,
    // and the gap is 2 + 2 = 4.
    std::vector<int> pattern;
  };
  const Case kCases[] = {
      {false, 1, 0, {}},
      {false, 1, 1, {3, 1}},
      {false, 2, 2, {2, 2}},
      {true, 2, 2, {1, 4}},
      {false, 2, 3, {6, 2, 2, 2}},
      {false, 1, 4, {3, 1, 1, 1, 1, 1}},
      {true, 1, 5, {2, 2, 1, 2, 1, 2, 1, 2}},
      {false, 1, 6, {3, 2}},
      {true, 3, 12, {6, 12, 1, 12, 1, 12, 1, 12}},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(BuildDashPattern(c.round, c.width, c.type), c.pattern) << c.round << " " << c.width << " " << c.type;
}

// The device keeps pointers to the two vectors, so they are declared before the CDC that owns it
// and are destroyed after it. A copy of this struct would still record into the original.
struct RecordedContext {
  std::vector<Segment> lines;
  std::vector<CRect> rects;
  CDC dc;
  DrawContext context;
  RecordedContext() {
    dc.AttachDevice(std::make_unique<RecordingDevice>(&lines, &rects));
    context.Attach(&dc);
  }
};

TEST(StyledPenTest, DashesOfThreeAndGapsOfOneContinueAroundCorners) {
  CreateAppPalette();
  InitColorTable();
  RecordedContext r;
  StyledPen pen;
  CPen object;
  pen.Create(&object, &r.context, false, 1, 1, 0);
  // No dash style is set in the pen: the dashes come from separate short lines drawn by LineTo.
  EXPECT_EQ(object.spec.style, PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER);
  pen.MoveTo(0, 0);
  pen.LineTo(10, 0);
  const std::vector<Segment> straight = {{0, 0, 3, 0}, {4, 0, 7, 0}, {8, 0, 10, 0}};
  EXPECT_EQ(r.lines, straight);

  r.lines.clear();
  // The first line ended 2 units into a dash. Without this call the next line would begin with the
  // 1 unit left of it.
  pen.MoveTo(0, 0);  // restarts the pattern
  pen.LineTo(5, 0);
  pen.LineTo(5, 5);
  // The first side ends 1 unit into its second dash, so the remaining 2 units go down from the
  // corner to y = 2. The gap to y = 3 and the last dash, cut off at the line's end, follow.
  const std::vector<Segment> corner = {{0, 0, 3, 0}, {4, 0, 5, 0}, {5, 0, 5, 2}, {5, 3, 5, 5}};
  EXPECT_EQ(r.lines, corner);
}

TEST(StyledPenTest, SolidPenDrawsDirectly) {
  RecordedContext r;
  StyledPen pen;
  pen.Create(nullptr, &r.context, true, 2, 0, 0);
  pen.MoveTo(1, 1);
  pen.LineTo(9, 4);
  EXPECT_EQ(r.lines, (std::vector<Segment>{{1, 1, 9, 4}}));
}

// The line rises 200 over a width of 200, so it meets x = 0 at y = 100 and is drawn from there.
// With true as last argument a rectangle is recorded instead; its corner is held to the range one
// coordinate at a time, so its top stays 0.
TEST(ClippedLines, SixteenBitSystemsClipToTheCoordinateRange) {
  RecordedContext r;
  SetSixteenBitGraphics(true);
  r.context.DrawLineClipped(-100, 0, 100, 200, false);
  r.context.DrawLineClipped(-100, 0, 100, 200, true);
  r.context.DrawLineClipped(-200, 5, -100, 9, false);  // wholly left of 0: nothing
  // The switch is global: left on, it would clip the next call and lines drawn by later tests.
  SetSixteenBitGraphics(false);
  r.context.DrawLineClipped(-100, 0, 100, 200, false);
  EXPECT_EQ(r.lines, (std::vector<Segment>{{0, 100, 100, 200}, {-100, 0, 100, 200}}));
  ASSERT_EQ(r.rects.size(), 1u);
  EXPECT_EQ(r.rects[0], (CRect{0, 0, 100, 200}));
}

}  // namespace
