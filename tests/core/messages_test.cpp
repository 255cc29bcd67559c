/*
 * Sends messages through ReportMessage and checks what comes out at the other end. The fixture
 * installs a collector that copies what it receives into a global vector and answers with gAnswer,
 * and a small string table; the tests add the other hooks they need. ReportMessage takes a string
 * of letters whose arguments follow in the same order, with the values for the message's own
 * format last. The final test writes a small help file and reads it back through LoadMessageHelp.
 */
#include "core/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/message_texts.h"
#include "core/pending_error.h"

namespace kv {
namespace {

// A copy of one message as the sink received it.
struct Seen {
  std::string caption;
  std::string text;
  int style = 0;
  int messageId = 0;
  // Kept as an address only, so that a test can compare it with the variable it passed in.
  int* setting = nullptr;
  bool separate = false;
  std::vector<std::pair<std::string, std::string>> details;
};

// Copies the texts into strings, so a test can read them after ReportMessage has returned,
// whatever became of the sink's buffers.
Seen Copy(const platform::MessageOutput& m) {
  Seen s{m.caption, m.text, m.style, m.messageId, m.setting, m.separateDetails, {}};
  for (int i = 0; i < m.detailCount; ++i) s.details.emplace_back(m.detailLabels[i], m.detailValues[i]);
  return s;
}

std::vector<Seen> gShown;
// What Collect answers, standing for the button the user chose; SetUp puts it back to 0.
int gAnswer = 0;
std::vector<Seen> gBatch;
std::vector<std::string> gSanity;
std::vector<std::string> gSensitivity;
std::vector<const void*> gLocated;

int Collect(const platform::MessageOutput& m, void*) {
  gShown.push_back(Copy(m));
  return gAnswer;
}

// Returns 0 and records separately from Collect, so a test can tell which of the two sinks took a
// message.
int BatchLog(void*, const char*, const platform::MessageOutput& m) {
  gBatch.push_back(Copy(m));
  return 0;
}

// Gives one text without a severity marker and one with %W. Null for other ids, such as 15002,
// lets the built-in texts answer.
const char* TestStrings(int id) {
  switch (id) {
    case 13555: return "Save changes to %s?";
    case 20001: return "%WValue %d is out of range.";
    default: return nullptr;
  }
}

// A schematic part as the circuit layer would describe it.
struct FakePart {
  int scope;
  const char* name;
};

bool DescribePart(const void* item, int* scope, const char** name) {
  auto* part = static_cast<const FakePart*>(item);
  *scope = part->scope;
  *name = part->name;
  return part->name != nullptr;
}

// Scope 1 plays the top level, with an empty prefix; any other scope is treated as a nested one
// inside X1.X2.
bool ScopeInfo(int scope, const char** prefix, const char** file) {
  if (scope == 1) {
    *prefix = "";
    *file = "/work/amp.cir";
  } else {
    *prefix = "X1.X2";
    *file = "/lib/sub.mac";
  }
  return true;
}

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gShown.clear();
    gBatch.clear();
    gSanity.clear();
    gSensitivity.clear();
    gLocated.clear();
    gAnswer = 0;
    platform::SetMessageCollector(Collect, nullptr);
    SetStringTableLookup(TestStrings);
  }
  // The collector, hooks, string table and pending error text outlive a test, so each is reset
  // here; otherwise a hook set by one test would act in the next.
  void TearDown() override {
    platform::SetMessageCollector(nullptr, nullptr);
    platform::SetBatchLogHook(nullptr, nullptr);
    SetStringTableLookup(nullptr);
    GetMessageHooks() = MessageHooks{};
    ClearErrorText();
  }
};

TEST_F(MessagesTest, ReportedFailuresShowNothing) {
  // Nothing shown is the stronger check, as the return value is 0 for each of these ids and also
  // what gAnswer holds.
  for (int id : {0, 15055, 15056, 15057}) EXPECT_EQ(ReportMessage("E", id), 0) << id;
  EXPECT_TRUE(gShown.empty());
}

TEST_F(MessagesTest, ErrorFromTheStringTable) {
  // The collector answers 0 here, yet the result is 1; a nonzero answer such as the 7 used further
  // down comes back unchanged.
  EXPECT_EQ(ReportMessage("E", 15002), 1);
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_EQ(gShown[0].caption, "KV7 Error");
  EXPECT_EQ(gShown[0].text, "Insufficient memory.\n");
  EXPECT_EQ(gShown[0].style, 16);
  EXPECT_EQ(gShown[0].messageId, 15002);
}

TEST_F(MessagesTest, WarningMarkerGivesWarningCaptionAndSystemModalStyle) {
  // The 42 after the id fills the %d of the text, and the %W stored in the text decides the
  // caption although the letter given is E.
  ReportMessage("E", 20001, 42);
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_EQ(gShown[0].caption, "KV7 Warning");
  EXPECT_EQ(gShown[0].text, "Value 42 is out of range.\n");
  EXPECT_EQ(gShown[0].style, 4144);
}

TEST_F(MessagesTest, StyleLetterChoosesButtonsAndTheAnswerComesBack) {
  gAnswer = 7;
  // S takes 35 as the style and E takes the id 13555; the file name is left over for the %s.
  EXPECT_EQ(ReportMessage("SE", 35, 13555, "amp.cir"), 7);
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_EQ(gShown[0].style, 35);
  EXPECT_EQ(gShown[0].text, "Save changes to amp.cir?\n");
  EXPECT_EQ(gShown[0].caption, kProductName);  // no severity: the product name
}

TEST_F(MessagesTest, FormatLetterAndSeverityLetter) {
  // F takes the format itself and s the severity 'W'; 3 and "R1" then fill the format.
  ReportMessage("Fs", "Value %d of %s", 'W', 3, "R1");
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_EQ(gShown[0].text, "Value 3 of R1\n");
  EXPECT_EQ(gShown[0].caption, "KV7 Warning");
  ReportMessage("FB", "%s", "a caption longer than twenty-nine characters", "x");
  // The caption keeps its first 29 characters, which ends it just after the hyphen.
  EXPECT_EQ(gShown[1].caption, "a caption longer than twenty-");
}

TEST_F(MessagesTest, SeparateDetailBox) {
  // M takes a label and a value. Here they travel beside the text as a detail and are not added to
  // it.
  ReportMessage("EM", 5355, "File", "/data/x.lbr");
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_TRUE(gShown[0].separate);
  ASSERT_EQ(gShown[0].details.size(), 1u);
  EXPECT_EQ(gShown[0].details[0].first, "File");
  EXPECT_EQ(gShown[0].details[0].second, "/data/x.lbr");
  EXPECT_EQ(gShown[0].text, "This File is not a recognizable format.\n");
}

TEST_F(MessagesTest, FileLineIsNotRepeated) {
  // The title differs from the path given below only in case, so a comparison that minded case
  // would add a second file line.
  GetMessageHooks().documentTitle = [](const void*, bool) -> const char* { return "/WORK/AMP.CIR"; };
  int view = 0;
  ReportMessage("dME", &view, "File:", "/work/amp.cir", 15002);
  ASSERT_EQ(gShown.size(), 1u);
  ASSERT_EQ(gShown[0].details.size(), 1u);
  EXPECT_EQ(gShown[0].details[0].second, "/work/amp.cir");
}

TEST_F(MessagesTest, DetailValuesAreCutAt60InTheText) {
  // The two lengths sit on either side of the limit: 60 characters are kept whole, while 61 become
  // the first 60 and three dots. The letter n puts the details into the text, so the detail list
  // stays empty.
  std::string v60(60, 'a');
  std::string v61 = v60 + "b";
  ReportMessage("nMME", "One", v60.c_str(), "Two", v61.c_str(), 15002);
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_FALSE(gShown[0].separate);
  EXPECT_TRUE(gShown[0].details.empty());
  EXPECT_EQ(gShown[0].text, "Insufficient memory.\n\nOne\t" + v60 + "\nTwo\t" + v60 + "...");
}

TEST_F(MessagesTest, PartLineWithScopePrefixAndFile) {
  GetMessageHooks().describePart = DescribePart;
  GetMessageHooks().scopeInfo = ScopeInfo;
  GetMessageHooks().locateError = [](const void* item, const void*) { gLocated.push_back(item); };
  FakePart inner{2, "R1"};
  FakePart top{1, "C3"};
  // The prefix is joined to the name with a dot, giving X1.X2.R1; the empty prefix of the top part
  // adds no dot, giving C3.
  ReportMessage("NE", &inner, 15002);
  ReportMessage("NE", &top, 15002);
  ASSERT_EQ(gShown.size(), 2u);
  EXPECT_EQ(gShown[0].text, "Insufficient memory.\nPart:\tX1.X2.R1\nFile:\t/lib/sub.mac");
  EXPECT_EQ(gShown[1].text, "Insufficient memory.\nPart:\tC3\nFile:\t/work/amp.cir");
  EXPECT_EQ(gLocated.size(), 2u);  // errors locate their part
}

TEST_F(MessagesTest, TextLine) {
  ReportMessage("tE", "R1 1 2 10Q", 15002);
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_EQ(gShown[0].text, "Insufficient memory.\nText:\tR1 1 2 10Q");
}

TEST_F(MessagesTest, UserTextIsNeverAFormat) {
  // The text holds %s and %n with no arguments to match. Passed on as a format it would read, and
  // with %n write, through arguments that do not exist.
  ReportMessage("tE", "100%s%n", 15002);
  EXPECT_EQ(gShown.back().text, "Insufficient memory.\nText:\t100%s%n");
  SetErrorText("bad value %s%s%n");
  // Id 15060 shows the pending text set just before it.
  ReportMessage("E", 15060);
  EXPECT_EQ(gShown.back().text, "bad value %s%s%n\n");
}

TEST_F(MessagesTest, FormattedMessageIsCutAt1370) {
  std::string longText(2000, 'x');
  ReportMessage("F", "%s", longText.c_str());
  ASSERT_EQ(gShown.size(), 1u);
  // The cut also takes the newline that ends the shorter messages, so exactly 1370 characters
  // remain.
  EXPECT_EQ(gShown[0].text, std::string(1370, 'x'));
}

TEST_F(MessagesTest, BatchLogTakesEveryMessageWithDetailsInside) {
  platform::SetBatchLogHook(BatchLog, nullptr);
  // The batch log goes before the collector, which sees nothing. Details are written into the text
  // after a blank line, because this sink gets no separate list.
  EXPECT_EQ(ReportMessage("EM", 5355, "File", "/data/x.lbr"), 0);
  EXPECT_TRUE(gShown.empty());
  ASSERT_EQ(gBatch.size(), 1u);
  EXPECT_EQ(gBatch[0].caption, "KV7 Error");
  EXPECT_EQ(gBatch[0].text, "This File is not a recognizable format.\n\nFile\t/data/x.lbr");
  EXPECT_TRUE(gBatch[0].details.empty());
}

TEST_F(MessagesTest, ModelCheckReportAndSensitivityCopy) {
  // The sensitivity hook receives a copy and the message is still shown, whereas the sanity hook
  // set further down takes the message instead: the result is 0 and gShown stays at one entry.
  GetMessageHooks().logToSensitivityFile = [](const char* caption, const char* text) {
    gSensitivity.push_back(std::string(caption) + "|" + text);
  };
  EXPECT_EQ(ReportMessage("E", 15002), 1);
  EXPECT_EQ(gShown.size(), 1u);
  ASSERT_EQ(gSensitivity.size(), 1u);
  EXPECT_EQ(gSensitivity[0], "KV7 Error|Insufficient memory.\n");

  GetMessageHooks().logSanityText = [](const char* text) { gSanity.push_back(text); };
  EXPECT_EQ(ReportMessage("E", 15002), 0);
  EXPECT_EQ(gShown.size(), 1u);
  EXPECT_EQ(gSanity.size(), 1u);
}

TEST_F(MessagesTest, SettingAndOwnerReachTheDialog) {
  int setting = 1;
  int answer = ReportMessage("CE", &setting, 15002);
  EXPECT_EQ(answer, 1);
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_EQ(gShown[0].setting, &setting);
}

// help.kv7: a 32-bit count, count pairs of (offset, id), then per text a
// 32-bit length and the bytes; little-endian.
std::string gHelpPath;

// Shifts the value out low byte first, so the bytes do not depend on the machine: 20 becomes 20,
// 0, 0, 0.
void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

TEST_F(MessagesTest, LongHelpTextFromTheHelpFile) {
  std::string file;
  Put32(file, 2);
  Put32(file, 20);     // offset of the first text: 4 + 2 * 8
  Put32(file, 15002);
  Put32(file, 31);     // 20 + 4 + 7
  Put32(file, 5355);
  Put32(file, 7);
  file += "Free up";
  Put32(file, 3);
  file += "LBR";
  // A writable array, because mkdtemp replaces the X characters in place.
  char folder[] = "/tmp/kvhelpXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  gHelpPath = std::string(folder) + "/help.kv7";
  std::FILE* f = std::fopen(gHelpPath.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  GetMessageHooks().messageHelpPath = [] { return gHelpPath.c_str(); };

  // Without an exists pointer the text itself is returned, and the caller must release it with
  // FreeAndNull.
  char* text = LoadMessageHelp(5355, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "LBR");
  FreeAndNull(text);
  // Starts at -1, which is neither answer, so a call that failed to write it would be noticed.
  // With this pointer given, the call only reports whether help exists and returns null even when
  // it does.
  int exists = -1;
  EXPECT_EQ(LoadMessageHelp(15002, &exists), nullptr);
  EXPECT_EQ(exists, 1);
  EXPECT_EQ(LoadMessageHelp(99, &exists), nullptr);
  EXPECT_EQ(exists, 0);

  // A file cut short has no help for the ids it no longer holds.
  f = std::fopen(gHelpPath.c_str(), "wb");
  // The first text occupies bytes 24 to 30, so 30 bytes keep the index and the length but lose its
  // last character.
  std::fwrite(file.data(), 1, 30, f);
  std::fclose(f);
  EXPECT_EQ(LoadMessageHelp(15002, nullptr), nullptr);
  std::remove(gHelpPath.c_str());
  // With the file gone the answer is the same as for an unknown id.
  EXPECT_EQ(LoadMessageHelp(5355, &exists), nullptr);
  EXPECT_EQ(exists, 0);
  // The folder can be removed only once it is empty, so the help file goes first.
  std::remove(folder);
}

}  // namespace
}  // namespace kv
