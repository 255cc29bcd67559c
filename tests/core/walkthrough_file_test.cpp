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
    // The process id keeps test programs running at the same time from sharing a file.
    path_ = (fs::temp_directory_path() / ("kv_demo_" + std::to_string(::getpid()) + ".kv7")).string();
  }
  // Tests that only compile never create the file; the failed removal is ignored.
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
};

TEST_F(WalkthroughFile, CompilesOperations) {
  WalkthroughScripts s;
  std::string error;
  // The NOTE text is stored before its caption, and a typed backslash and n become one newline
  // byte. Numbers are 16-bit, low byte first: 300 is 2c 01 and -2 is fe ff. The CR after x.cir is
  // dropped, and the comment line produces no bytes.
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
  // The first script takes 14 bytes for the note, 3 for the key, 7 for the click and 1 each for
  // the last two, so the second starts at 26. That one has no END in the text and gets none.
  EXPECT_EQ(s.starts, (std::vector<int32_t>{0, 26}));
}

// Scripts that call others, the pointer in menus, lists, sheets and drags.
TEST_F(WalkthroughFile, CompilesCallsAndDialogSteps) {
  WalkthroughScripts s;
  std::string error;
  // CALL and JUMP may name a script that comes later in the text, as 17900 does here. The -8 does
  // not fit an unsigned byte, so this DRAG is stored with 16-bit coordinates.
  ASSERT_TRUE(CompileWalkthroughs("WALKTHROUGH 17838\nCALL 17900 rf.cir\nMENU 17601\nCOMBO 17119 Log\n"
                                  "LIST 20201 Wire\nPAGE 1\nDRAG 4 -8 30 14\nJUMP 17900\n"
                                  "WALKTHROUGH 17900\nCALL 17901\nRETURN\nWALKTHROUGH 17901\nRETURN\n",
                                  s, error))
      << error;
  const std::vector<uint8_t> expected = {
      kOpCall, 0xec, 0x45, 0, 'r', 'f', '.', 'c', 'i', 'r', 0,  // command, a byte, the argument
      kOpMenu, 0xc1, 0x44,
      kOpSelectCombo, 0xdf, 0x42, 'L', 'o', 'g', 0,
      kOpSelectList, 0xe9, 0x4e, 'W', 'i', 'r', 'e', 0,
      kOpSheetPage, 1, 0,
      kOpDrag, 4, 0, 0xf8, 0xff, 30, 0, 14, 0,
      kOpJump, 1, 0xec, 0x45,  // a flag that holds, the command
      kOpCall, 0xed, 0x45, 0, 0, kOpReturn,
      kOpReturn};
  EXPECT_EQ(s.script, expected);
  EXPECT_EQ(s.ids, (std::vector<int32_t>{17838, 17900, 17901}));
  // 17838 takes 45 bytes. 17900 takes 6: a call with an empty argument is 5, its RETURN 1, so
  // 17901 starts at 51.
  EXPECT_EQ(s.starts, (std::vector<int32_t>{0, 45, 51}));
  // Flags: 1 and 77 hold, bit 7 turns them round.
  for (uint8_t b : {1, 77, 0x81 & 0x7f, 0x80, 0x80 | 5}) EXPECT_TRUE(WalkthroughFlag(b)) << int(b);
  // The low seven bits are judged first, then bit 7 inverts the answer: 0x81 is 1, which holds, so
  // it becomes false, while 0x80 is 0, which does not, so it becomes true.
  for (uint8_t b : {0, 2, 76, 0x81, 0x80 | 77}) EXPECT_FALSE(WalkthroughFlag(b)) << int(b);
}

// The pointer, the buttons and keys, dialog controls, lists, edits, grid
// texts and components; drags take bytes when their points are small.
TEST_F(WalkthroughFile, CompilesPointerControlAndEditSteps) {
  WalkthroughScripts s;
  std::string error;
  // The first DRAG has all its points within 0 to 255 and takes the byte form, with 255 as the
  // largest that fits. ALTKEY stores a letter in upper case but a number as it stands. EDITREPLACE
  // without a text stores an empty string. GRIDTEXT and CLICKTEXT give the number first in the
  // text, yet the script holds it after the string.
  ASSERT_TRUE(CompileWalkthroughs("WALKTHROUGH 17820\nCONTROL 300 EDGE\nCONTROL 300 CENTRE\nDIALOGCONTROL 17250 23\n"
                                  "POINT 7\nGRIDMOVE 30 -2 8\nMOVE 1 2 3\nSCREENMOVE 4 5 6\nLEFTDOWN 1\nLEFTUP 2\n"
                                  "RIGHTDOWN 3\nRIGHTUP 4\nDRAG 4 8 30 255\nDRAG CTRL+SHIFT 1 2 3 4\nDRAG ALT 5 6 7 8\n"
                                  "RIGHTDRAG 9 10 11 12\nALTKEY f\nALTKEY 112\nCOMPONENT Resistor\nPALETTE NPN\n"
                                  "MULTILIST 17263 Value\nLISTVIEW 17251 V(OUT)\nEDITSELECT 10 0 -1\nEDITREPLACE 10 TP1\n"
                                  "EDITREPLACE 10\nGRIDTEXT 8 RC\nCLICKTEXT 4 out\n",
                                  s, error))
      << error;
  const std::vector<uint8_t> expected = {
      kOpClickControlAt, 0x2c, 0x01, 0, kOpClickControlAt, 0x2c, 0x01, 1,
      kOpClickDialogControl, 0x62, 0x43, 23, 0, kOpPointAtControl, 7, 0,
      kOpMoveToGrid, 30, 0, 0xfe, 0xff, 8, 0, kOpMoveInMainWindow, 1, 0, 2, 0, 3, 0, kOpMoveOnScreen, 4, 0, 5, 0, 6, 0,
      kOpLeftDown, 1, 0, kOpLeftUp, 2, 0, kOpRightDown, 3, 0, kOpRightUp, 4, 0,
      kOpDragBytes, 4, 8, 30, 255, kOpKeyDrag, kWalkthroughCtrl | kWalkthroughShift, 1, 2, 3, 4,
      kOpKeyDrag, kWalkthroughAlt, 5, 6, 7, 8, kOpRightDrag, 9, 10, 11, 12,
      kOpAltKey, 'F', kOpAltKey, 112,
      kOpChooseComponent, 'R', 'e', 's', 'i', 's', 't', 'o', 'r', 0, kOpPaletteComponent, 'N', 'P', 'N', 0,
      kOpSelectMultiList, 0x6f, 0x43, 'V', 'a', 'l', 'u', 'e', 0,
      kOpSelectListView, 0x63, 0x43, 'V', '(', 'O', 'U', 'T', ')', 0,
      kOpEditSelection, 10, 0, 0, 0, 0xff, 0xff, kOpEditReplace, 10, 0, 'T', 'P', '1', 0, kOpEditReplace, 10, 0, 0,
      kOpMoveToGridText, 'R', 'C', 0, 8, 0, kOpClickGridText, 'o', 'u', 't', 0, 4, 0};
  EXPECT_EQ(s.script, expected);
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
      {"WALKTHROUGH 1\nSCROLL 3\n", "line 2: unknown operation SCROLL"},
      {"WALKTHROUGH 1\nDRAG 1 2 3\n", "line 2: two grid points x1 y1 x2 y2"},
      {"WALKTHROUGH 1\nLIST 20201\n", "line 2: a text after the number"},
      {"WALKTHROUGH 1\nCOMBO x Log\n", "line 2: a number"},
      {"WALKTHROUGH 1\nCALL 3 a\nEND\nWALKTHROUGH 3\nJUMP 1\nJUMP 4\n", "line 6: no script 4"},
      {"WALKTHROUGH 1\nCALL 2 a\n", "line 2: no script 2"},
      {"WALKTHROUGH 1\nCONTROL 5 LEFT\n", "line 2: EDGE or CENTRE"},
      {"WALKTHROUGH 1\nDIALOGCONTROL 5\n", "line 2: a dialog and a control"},
      {"WALKTHROUGH 1\nEDITSELECT 10 0\n", "line 2: an edit, the start and the end"},
      {"WALKTHROUGH 1\nALTKEY\n", "line 2: a letter or a key number"},
      {"WALKTHROUGH 1\nALTKEY 300\n", "line 2: a letter or a key number"},
      {"WALKTHROUGH 1\nDRAG HYPER 1 2 3 4\n", "line 2: SHIFT, CTRL or ALT"},
      {"WALKTHROUGH 1\nDRAG SHIFT 1 2 3 256\n", "line 2: grid points from 0 to 255"},
      {"WALKTHROUGH 1\nRIGHTDRAG -1 2 3 4\n", "line 2: grid points from 0 to 255"},
      {"WALKTHROUGH 1\nCOMPONENT\n", "line 2: a component name"},
      {"WALKTHROUGH 1\nGRIDTEXT 8\n", "line 2: a text after the number"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so neither scripts nor a message from the case before can satisfy the
    // checks.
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
  // Read into a second object, so that the comparison cannot pass on data left over from
  // compiling.
  ASSERT_EQ(ReadWalkthroughFile(path_.c_str(), back), 0);
  EXPECT_EQ(back.script, s.script);
  EXPECT_EQ(back.ids, s.ids);
  EXPECT_EQ(back.starts, s.starts);
}

TEST_F(WalkthroughFile, OtherFilesRefused) {
  WalkthroughScripts s;
  EXPECT_NE(ReadWalkthroughFile((path_ + ".missing").c_str(), s), 0);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read.
  std::ofstream(path_, std::ios::binary) << "not a walkthrough file at all, longer than a header";
  EXPECT_NE(ReadWalkthroughFile(path_.c_str(), s), 0);
  // A refused read must leave no ids behind, so a caller finds no scripts to run.
  EXPECT_TRUE(s.ids.empty());
  // A start beyond the script.
  std::string error;
  ASSERT_TRUE(CompileWalkthroughs("WALKTHROUGH 17820\nEND\n", s, error));
  // The compiled script is one byte, the END, so a start of 5 points past it. Writing accepts this
  // and returns 0; the check on the starts happens when the file is read.
  s.starts[0] = 5;
  ASSERT_EQ(WriteWalkthroughFile(path_.c_str(), s), 0);
  EXPECT_NE(ReadWalkthroughFile(path_.c_str(), s), 0);
}

}  // namespace
}  // namespace kv
