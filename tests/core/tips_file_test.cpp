// The Tip of the Day file: its layout byte by byte, the index rules (the
// last tip before the first, the count wrapping), a file of no tips and
// files that cannot be read shown as a titled tip.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/tips_file.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

class TipsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (fs::temp_directory_path() / ("kv_tips_" + std::to_string(::getpid()) + ".kv7")).string();
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
};

TEST_F(TipsFile, LayoutAsWritten) {
  ASSERT_EQ(WriteTipsFile(path_.c_str(), {"A\nxy", "B"}), 0);
  std::ifstream in(path_, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Count 2; tip 0 at 20 (id 1), tip 1 at 28 (id 2); then length and text.
  const std::string expected = std::string("\x02\0\0\0", 4) + std::string("\x14\0\0\0\x01\0\0\0", 8) +
                               std::string("\x1c\0\0\0\x02\0\0\0", 8) + std::string("\x04\0\0\0", 4) + "A\nxy" +
                               std::string("\x01\0\0\0", 4) + "B";
  EXPECT_EQ(bytes, expected);
}

TEST_F(TipsFile, IndexRules) {
  ASSERT_EQ(WriteTipsFile(path_.c_str(), {"first\none", "second\ntwo", "third\nthree"}), 0);
  struct Case { int index; const char* text; int after; };
  const Case cases[] = {
      {0, "first\none", 0}, {2, "third\nthree", 2}, {3, "first\none", 0},
      {7, "second\ntwo", 1}, {-1, "third\nthree", 2}, {-5, "third\nthree", 2},
  };
  for (const Case& c : cases) {
    int index = c.index;
    EXPECT_EQ(LoadTipText(path_.c_str(), index), c.text) << c.index;
    EXPECT_EQ(index, c.after) << c.index;
  }
}

TEST_F(TipsFile, NoTipsAndUnreadableFiles) {
  ASSERT_EQ(WriteTipsFile(path_.c_str(), {}), 0);
  int index = 4;
  EXPECT_EQ(LoadTipText(path_.c_str(), index), "");
  // Missing: the error's caption on the first line, its text after it.
  index = 0;
  const std::string missing = LoadTipText((path_ + ".none").c_str(), index);
  ASSERT_NE(missing.find('\n'), std::string::npos) << missing;
  EXPECT_GT(missing.size(), missing.find('\n') + 1);
  // A count with no table behind it, and a negative count.
  for (const std::string& damaged : {std::string("\x05\0\0\0", 4), std::string("\xff\xff\xff\xff", 4)}) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << damaged;
    index = 1;
    const std::string text = LoadTipText(path_.c_str(), index);
    EXPECT_NE(text.find('\n'), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace kv
