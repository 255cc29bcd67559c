#include "platform/message_sink.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv::platform {
namespace {

TEST(MessageSink, ButtonsByStyle) {
  const struct {
    int style;
    std::vector<int> buttons;
  } cases[] = {
      {0, {1}},        {0x10, {1}},        {1, {1, 2}},    {2, {3, 4, 5}},          {3, {6, 7, 2}},
      {0x23, {6, 7, 2}}, {4, {6, 7}},      {5, {4, 2}},    {6, {6, 32, 7, 33, 2}}, {7, {}},
  };
  for (const auto& c : cases) {
    int out[5];
    int n = MessageStyleButtons(c.style, out);
    EXPECT_EQ(std::vector<int>(out, out + n), c.buttons) << c.style;
  }
}

int gDialogCalls = 0;
int gCollected = 0;

TEST(MessageSink, DialogHookThenCollectorThenFirstButton) {
  MessageOutput m;
  m.caption = "KV7 Error";
  m.text = "Insufficient memory.";
  m.style = 3;
  SetMessageCollector([](const MessageOutput&, void*) { return ++gCollected, 0; }, nullptr);
  EXPECT_EQ(ShowMessage(m), kButtonYes);  // the collector leaves the choice: first button
  EXPECT_EQ(gCollected, 1);

  SetMessageDialogHook([](const MessageOutput&) -> int { return ++gDialogCalls, kButtonCancel; });
  EXPECT_EQ(ShowMessage(m), kButtonCancel);
  EXPECT_EQ(gDialogCalls, 1);
  EXPECT_EQ(gCollected, 1);
  SetMessageDialogHook(nullptr);
  SetMessageCollector(nullptr, nullptr);

  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessage(m), kButtonYes);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "KV7 Error: Insufficient memory.\n");
}

// With nobody to answer, a question takes its default button (second or
// third when the style says so), not simply the first: a Yes/No/Cancel whose
// default is Cancel must not delete anything unasked.
TEST(MessageSink, UnattendedQuestionsTakeTheirDefaultButton) {
  const struct {
    int style, answer;
  } cases[] = {
      {0, kButtonOk},       {1, kButtonOk},      {0x101, kButtonCancel}, {3, kButtonYes},
      {0x103, kButtonNo},   {0x203, kButtonCancel}, {0x104, kButtonNo}, {0x304, kButtonYes},  // past the end: first
      {0x406, kButtonCancel}, {7, kButtonOk},
  };
  for (const auto& c : cases) {
    MessageOutput m;
    m.caption = "KV7 Question";
    m.text = "Delete the page?";
    m.style = c.style;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessage(m), c.answer) << std::hex << c.style;
    testing::internal::GetCapturedStderr();
  }
}

TEST(MessageSink, BatchLogIsOpenWhileItsHookIsInstalled) {
  EXPECT_FALSE(IsBatchLogOpen());
  SetBatchLogHook([](void*, const char*, const MessageOutput&) { return 0; }, nullptr);
  EXPECT_TRUE(IsBatchLogOpen());
  SetBatchLogHook(nullptr, nullptr);
  EXPECT_FALSE(IsBatchLogOpen());
}

}  // namespace
}  // namespace kv::platform
