// The fonts the screen offers, as a font list fills itself, and the widths
// of single characters, as a character-grid editor measures its cells.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/dc.h"
#include "platform/font_list.h"
#include "platform/pixel_image.h"

using namespace kv::platform;

namespace {

std::vector<FontFace> Faces(CDC& dc, std::string_view family) {
  std::vector<FontFace> faces;
  EnumFontFamilies(dc, family, [&](const FontFace& f) {
    faces.push_back(f);
    return true;
  });
  return faces;
}

class Fonts : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dc.AttachImage(image)); }
  PixelImage image{40, 20};
  CDC dc;
};

// Every family once, each with its pitch and kind; the sans and mono faces
// the program's old face names map to are among them.
TEST_F(Fonts, FamiliesComeOnceWithTheirPitch) {
  std::vector<FontFace> families = Faces(dc, "");
  std::set<std::string> names;
  for (const FontFace& f : families) EXPECT_TRUE(names.insert(f.logFont.faceName).second) << f.logFont.faceName;
  const struct {
    const char* name;
    int pitch;
  } kCases[] = {{"Liberation Sans", VARIABLE_PITCH}, {"Liberation Mono", FIXED_PITCH}};
  for (const auto& c : kCases) {
    auto it = std::find_if(families.begin(), families.end(), [&](const FontFace& f) { return f.logFont.faceName == c.name; });
    ASSERT_NE(it, families.end()) << c.name;
    EXPECT_EQ(it->logFont.pitchAndFamily, c.pitch) << c.name;
    EXPECT_EQ(it->fontType, TRUETYPE_FONTTYPE) << c.name;
    EXPECT_EQ(it->logFont.weight, FW_NORMAL) << c.name;
    EXPECT_FALSE(it->logFont.italic) << c.name;
  }
  // The enumeration stops when asked to.
  int calls = 0;
  EXPECT_EQ(EnumFontFamilies(dc, "", [&](const FontFace&) { return ++calls < 2; }), 2);
  // A context that draws nowhere knows no fonts.
  CDC bare;
  EXPECT_EQ(EnumFontFamilies(bare, "", [](const FontFace&) { return true; }), 0);
}

// One family's styles: plain, bold, italic and both, by the names the
// program stores ("Arial" is the sans face).
TEST_F(Fonts, StylesOfOneFamily) {
  std::set<std::pair<int, bool>> styles;
  for (const FontFace& f : Faces(dc, "Arial")) {
    EXPECT_EQ(f.logFont.faceName, "Liberation Sans");
    styles.insert({f.logFont.weight, f.logFont.italic});
  }
  for (auto want : {std::pair{FW_NORMAL, false}, {FW_BOLD, false}, {FW_NORMAL, true}, {FW_BOLD, true}})
    EXPECT_TRUE(styles.count(want)) << want.first << (want.second ? " italic" : "");
}

// Character widths: a proportional face's "W" is wider than its "i"; a
// fixed-pitch face's cells are all one width, its average width.
TEST_F(Fonts, CharacterWidths) {
  CFont sans(LogFont{.height = -16, .faceName = "Arial"});
  dc.SelectObject(&sans);
  int w[256] = {};
  ASSERT_TRUE(dc.GetCharWidth('A', 'z', w + 'A'));
  EXPECT_GT(w[int('W')], w[int('i')]);
  EXPECT_GT(w[int('i')], 0);

  CFont mono(LogFont{.height = -16, .faceName = "Courier New"});
  dc.SelectObject(&mono);
  ASSERT_TRUE(dc.GetCharWidth(32, 126, w + 32));
  for (int c = 33; c <= 126; ++c) ASSERT_EQ(w[c], w[32]) << char(c);
  // Runs of characters are laid out at the font's own advance, which the
  // single widths round: six cells lie within a pixel of six widths each way.
  EXPECT_NEAR(dc.GetTextExtent("R1 10k").cx, 6 * w[32], 6);
  EXPECT_EQ(dc.GetTextMetrics().aveCharWidth, w[32]);
  EXPECT_FALSE(dc.GetCharWidth(10, 5, w));
}

}  // namespace
