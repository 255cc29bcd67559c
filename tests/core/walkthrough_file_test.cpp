// The walkthrough file: the text form compiled to script bytes, faults of
// the text reported by line, the file written and read back, and files
// that are not walkthrough files refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/walkthrough_file.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

class WalkthroughFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (fs::temp_directory_path() / ("kv_demo_" + std::to_string(::getpid()) + ".kv7")).string();
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
};

TEST_F(WalkthroughFile, CompilesOperations) {
  WalkthroughScripts s;
  std::string error;
  ASSERT_TRUE(CompileWalkthroughs("; comment\nWALKTHROUGH 17820\nNOTE Cap|a\\nb\nKEY 113\nVIEWCLICK 300 -2 8\n"
                                  "ACTIVATE PLOT\nEND\nWALKTHROUGH 17838\nOPEN x.cir\r\nWAITRUN\n",
                                  s, error))
      << error;
  const std::vector<uint8_t> expected = {
      kOpNote, 1, 'a', '\n', 'b', 0, 'C', 'a', 'p', 0, 0, 0, 0, 0,  // flag, text, caption, two shorts
      kOpKey, 113, 0,
      kOpViewClick, 0x2c, 0x01, 0xfe, 0xff, 8, 0,
      kOpActivatePlot, kOpEnd,
      kOpOpenExample, 'x', '.', 'c', 'i', 'r', 0, kOpWaitRun};
  EXPECT_EQ(s.script, expected);
  EXPECT_EQ(s.ids, (std::vector<int32_t>{17820, 17838}));
  EXPECT_EQ(s.starts, (std::vector<int32_t>{0, 26}));
}

TEST_F(WalkthroughFile, FaultsByLine) {
  struct Case { const char* text; const char* error; };
  const Case cases[] = {
      {"", "line 0: no walkthrough"},
      {"KEY 4\n", "line 1: an operation before WALKTHROUGH"},
      {"WALKTHROUGH x\n", "line 1: a command id"},
      {"WALKTHROUGH 1\nNOTE no bar\n", "line 2: NOTE Caption|Text"},
      {"WALKTHROUGH 1\n\nPAUSE\n", "line 3: a number"},
      {"WALKTHROUGH 1\nVIEWCLICK 1 2\n", "line 2: x, y and speed"},
      {"WALKTHROUGH 1\nACTIVATE WINDOW\n", "line 2: CIRCUIT or PLOT"},
      {"WALKTHROUGH 1\nJUMP 3\n", "line 2: unknown operation JUMP"},
  };
  for (const Case& c : cases) {
    WalkthroughScripts s;
    std::string error;
    EXPECT_FALSE(CompileWalkthroughs(c.text, s, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST_F(WalkthroughFile, WrittenAndReadBack) {
  WalkthroughScripts s, back;
  std::string error;
  ASSERT_TRUE(CompileWalkthroughs("WALKTHROUGH 17820\nPAUSE 4\nEND\nWALKTHROUGH 17821\nCLOSE\nEND\n", s, error));
  ASSERT_EQ(WriteWalkthroughFile(path_.c_str(), s), 0);
  ASSERT_EQ(ReadWalkthroughFile(path_.c_str(), back), 0);
  EXPECT_EQ(back.script, s.script);
  EXPECT_EQ(back.ids, s.ids);
  EXPECT_EQ(back.starts, s.starts);
}

TEST_F(WalkthroughFile, OtherFilesRefused) {
  WalkthroughScripts s;
  EXPECT_NE(ReadWalkthroughFile((path_ + ".missing").c_str(), s), 0);
  std::ofstream(path_, std::ios::binary) << "not a walkthrough file at all, longer than a header";
  EXPECT_NE(ReadWalkthroughFile(path_.c_str(), s), 0);
  EXPECT_TRUE(s.ids.empty());
  // A start beyond the script.
  std::string error;
  ASSERT_TRUE(CompileWalkthroughs("WALKTHROUGH 17820\nEND\n", s, error));
  s.starts[0] = 5;
  ASSERT_EQ(WriteWalkthroughFile(path_.c_str(), s), 0);
  EXPECT_NE(ReadWalkthroughFile(path_.c_str(), s), 0);
}

}  // namespace
}  // namespace kv
