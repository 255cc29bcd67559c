// The tool buttons' pictures: the drawing steps put their pixels where the
// steps say, and every button of the table has a picture of its own.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "platform/pixel_image.h"
#include "ui/tool_buttons.h"

namespace kv {
namespace {

using platform::PixelImage;

constexpr std::uint32_t kInk = 0xff000000u;

PixelImage Drawn(const char* steps) {
  PixelImage image(16, 15, kButtonFace);
  DrawToolPicture(steps, image);
  return image;
}

// The inked pixels of a picture drawn on a blank cell, as "x,y" strings.
std::set<std::string> Inked(const char* steps) {
  const PixelImage image = Drawn(steps);
  std::set<std::string> out;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      if (image.Pixel(x, y) != kButtonFace) out.insert(std::to_string(x) + "," + std::to_string(y));
  return out;
}

TEST(ToolPictures, StepsPutTheirPixels) {
  struct Case {
    const char* steps;
    std::set<std::string> pixels;
  } const cases[] = {
      {"k L 0,0 3,0", {"0,0", "1,0", "2,0", "3,0"}},
      {"k L 0,0 2,2 2,3", {"0,0", "1,1", "2,2", "2,3"}},
      {"k R 1,1,3,3", {"1,1", "2,1", "3,1", "1,2", "3,2", "1,3", "2,3", "3,3"}},
      {"k F 14,13,20,20", {"14,13", "15,13", "14,14", "15,14"}},  // clipped to the cell
      {"k D 5,5 6,7", {"5,5", "6,7"}},
      {"k P 0,0 2,0 0,2 0,0", {"0,0", "1,0", "2,0", "0,1", "1,1", "0,2"}},
      // A 5x5 circle: its ring, and all of it but the corners.
      {"k O 0,0,4,4", {"1,0", "2,0", "3,0", "0,1", "4,1", "0,2", "4,2", "0,3", "4,3", "1,4", "2,4", "3,4"}},
      {"k Q 0,0,4,4", {"1,0", "2,0", "3,0", "0,1", "1,1", "2,1", "3,1", "4,1", "0,2", "1,2", "2,2", "3,2", "4,2",
                       "0,3", "1,3", "2,3", "3,3", "4,3", "1,4", "2,4", "3,4"}},
      {"k T 0,0 1", {"1,0", "0,1", "1,1", "1,2", "1,3", "0,4", "1,4", "2,4"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Inked(c.steps), c.pixels) << c.steps;
  // The ink chosen is the ink drawn.
  PixelImage image(16, 15, kButtonFace);
  DrawToolPicture("r D 0,0 k D 1,0", image);
  EXPECT_EQ(image.Pixel(0, 0), 0xffd00000u);
  EXPECT_EQ(image.Pixel(1, 0), kInk);
}

// Each row but the user component buttons (whose glyphs the user draws) has
// a picture of some substance, unlike every other picture of its strip.
TEST(ToolPictures, EveryButtonHasAPictureOfItsOwn) {
  const auto& table = ToolButtonTable();
  std::vector<std::pair<int, std::vector<std::uint32_t>>> seen;
  for (const ToolButtonRow& row : table) {
    if (row.group == kGroupComponent) continue;
    SCOPED_TRACE(row.tag);
    const char* steps = ToolPictureSteps(row.tag);
    ASSERT_NE(steps, nullptr);
    EXPECT_GE(Inked(steps).size(), 12u);
    const PixelImage image = Drawn(steps);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x) pixels.push_back(image.Pixel(x, y));
    for (const auto& [bitmap, other] : seen)
      if (bitmap == row.bitmap) { EXPECT_NE(other, pixels); }
    seen.push_back({row.bitmap, pixels});
  }
}

// The settings file names each button by its tag, in any case: every tag
// names its own row alone (a tag shared by two buttons would turn both on
// and off together), and a name no button has is no row.
TEST(ToolPictures, EachTagNamesItsOwnRowInAnyCase) {
  const auto& table = ToolButtonTable();
  for (size_t i = 0; i < table.size(); ++i) {
    std::string lower = table[i].tag;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(FindToolButtonTag(table[i].tag), int(i)) << table[i].tag;
    EXPECT_EQ(FindToolButtonTag(lower.c_str()), int(i)) << lower;
  }
  for (const char* unknown : {"", "UNKNOWN", "NEWW", "NE"}) EXPECT_EQ(FindToolButtonTag(unknown), -1) << unknown;
}

}  // namespace
}  // namespace kv
