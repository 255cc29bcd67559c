/*
 * Checks how a numeric code turns into message text, a severity word and a resulting id. File
 * names and texts are set beforehand and wait in state shared by all tests, which is why the order
 * is set, then fetch, and why the teardown clears it. Codes built as 16000 plus an errno value
 * take their wording from strerror.
 */
#include "core/pending_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kv {
namespace {

class PendingErrorTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearErrorText(); }

  // Runs GetErrorText and returns the text; severity and code come back through the fields.
  std::string Text(int code, int size = 300) {
    char buffer[300];
    code_ = code;
    // The code goes in by address because the call may change it: 15060 goes in and 15022 comes
    // back for a pending message.
    severity_ = GetErrorText(buffer, size, &code_);
    return buffer;
  }
  int code_ = 0;
  const char* severity_ = nullptr;
};

TEST_F(PendingErrorTest, RuntimeErrorNamesTheFile) {
  SetErrorFileName("/tmp/lib/NOM.LIB");
  EXPECT_EQ(Text(16000 + ENOENT), std::string(std::strerror(ENOENT)) + " /tmp/lib/NOM.LIB");
  EXPECT_STREQ(severity_, "Error");
  // The file name stays for later file errors.
  EXPECT_EQ(Text(16000 + EACCES), std::string(std::strerror(EACCES)) + " /tmp/lib/NOM.LIB");
}

TEST_F(PendingErrorTest, OtherRuntimeErrorsCarryNoFileName) {
  SetErrorFileName("/tmp/x.cir");
  // 16028 is 16000 + 28. The file name is set, yet must not appear for this errno.
  EXPECT_EQ(Text(16028), std::strerror(28));
  EXPECT_STREQ(severity_, "Error");
}

TEST_F(PendingErrorTest, RuntimeTextIsCutToTheBuffer) {
  SetErrorFileName("/a/very/long/path/name.cir");
  // A size of 12 leaves 11 characters and the terminator, so the strerror text alone fills the
  // buffer and the file name drops out.
  std::string text = Text(16000 + ENOENT, 12);
  EXPECT_EQ(text.size(), 11u);
  EXPECT_EQ(text, std::string(std::strerror(ENOENT)).substr(0, 11));
}

TEST_F(PendingErrorTest, PendingMessageIsConsumedAndGivesItsId) {
  EXPECT_EQ(SetErrorMessage(15022, "/tmp/a.cir"), 15060);
  EXPECT_EQ(Text(15060), "File not found '/tmp/a.cir'.");
  EXPECT_STREQ(severity_, "Error");
  EXPECT_EQ(code_, 15022);
  // The first fetch used the message up; a second one gives empty text and resets the id to 0.
  EXPECT_EQ(Text(15060), "");
  EXPECT_EQ(code_, 0);
}

TEST_F(PendingErrorTest, TwoValueMessageFillsInThePendingTexts) {
  SetErrorFileName("/tmp/b.cir");
  EXPECT_EQ(Text(15022), "File not found '/tmp/b.cir'.");
  EXPECT_STREQ(severity_, "Error");
  // Used texts become empty strings, not null, so the next fetch prints empty quotes.
  // ClearErrorText is what makes them null.
  EXPECT_STREQ(PendingError().text1, "");
  EXPECT_EQ(Text(15022), "File not found ''.");

  SetErrorText("division by zero");
  EXPECT_EQ(Text(15003), "Floating point 'division by zero'.");
}

TEST_F(PendingErrorTest, PercentInAFileNameIsNotAFormat) {
  // The name must be inserted as plain data; treated as a format, %s and %n would read or write
  // through arguments that do not exist.
  SetErrorFileName("/tmp/100%s%n.cir");
  EXPECT_EQ(Text(15022), "File not found '/tmp/100%s%n.cir'.");
  SetErrorMessage(15022, "/tmp/%d.cir");
  EXPECT_EQ(Text(15060), "File not found '/tmp/%d.cir'.");
}

TEST_F(PendingErrorTest, WarningMarkerAndUnknownIds) {
  EXPECT_EQ(Text(15049), "No items found.");
  EXPECT_STREQ(severity_, "Warning");
  EXPECT_EQ(Text(15002), "Insufficient memory.");
  EXPECT_STREQ(severity_, "Error");
  EXPECT_EQ(Text(12345), "");
  EXPECT_EQ(severity_, nullptr);
}

TEST_F(PendingErrorTest, ClearFreesBoth) {
  SetErrorText("x");
  SetErrorText2("y");
  ClearErrorText();
  EXPECT_EQ(PendingError().text1, nullptr);
  EXPECT_EQ(PendingError().text2, nullptr);
  EXPECT_EQ(PendingError().code, 0);
}

}  // namespace
}  // namespace kv
