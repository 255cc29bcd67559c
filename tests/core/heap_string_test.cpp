/*
 * Checks the heap helpers and the string types built on them, above all who owns a block and what
 * is left after memory runs out. The fixture hooks a counter into the shared MemoryState, and
 * tests set simulatedFailures there to make the next allocation attempts fail. The helpers take
 * the owning pointer by reference, so the checks look at both the returned value and the pointer
 * itself.
 */
#include "core/heap_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/small_string.h"

namespace kv {
namespace {

// A global, because the undo hook is a plain function and has no object to count in.
int gUndoTrims = 0;
void CountUndoTrim() { ++gUndoTrims; }

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gUndoTrims = 0;
    GetMemoryState().undoTrim = CountUndoTrim;
  }
  // Resets the whole state, so neither the hook nor failures still pending reach the next test.
  void TearDown() override { GetMemoryState() = MemoryState{}; }
};

TEST_F(MemoryTest, OneRetryAfterTrimmingUndo) {
  // One failure uses up the first attempt; the undo trim runs and the retry succeeds. With two
  // failures the retry fails as well, and the trim has still run just once for that call.
  GetMemoryState().simulatedFailures = 1;
  void* p = MemAlloc(64);
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(gUndoTrims, 1);
  FreeAndNull(p);

  GetMemoryState().simulatedFailures = 2;
  EXPECT_EQ(MemAlloc(64), nullptr);
  EXPECT_EQ(gUndoTrims, 2);

  char* block = static_cast<char*>(MemAlloc(8));
  std::strcpy(block, "abc");
  GetMemoryState().simulatedFailures = 2;
  EXPECT_EQ(ReallocBlock(block, 4096), nullptr);
  EXPECT_STREQ(block, "abc");  // the field keeps its old block
  FreeAndNull(block);
}

TEST_F(MemoryTest, EmptyStringIsNeverFreed) {
  char* field = nullptr;
  SetString(field, "");
  // An empty text is not allocated: the field points to the shared EmptyString. FreeAndNull must
  // recognise it and clear the field without freeing it.
  EXPECT_EQ(field, EmptyString);
  SetString(field, EmptyString);
  EXPECT_EQ(field, EmptyString);
  EXPECT_EQ(BlockSize(field), 2u);
  FreeAndNull(field);
  EXPECT_EQ(field, nullptr);
  EXPECT_EQ(EmptyString[0], '\0');
}

TEST_F(MemoryTest, ResizeZeroFillsAndReplaces) {
  unsigned char* block = nullptr;
  ASSERT_NE(ResizeBlock(block, 4, 0), nullptr);
  std::memset(block, 0xAB, 4);
  // The arguments are the new size and the old size. Bytes 0 to 3 are kept and 4 to 15 are zeroed,
  // so a wrong old size would lose data or leave garbage.
  ASSERT_NE(ResizeBlock(block, 16, 4), nullptr);
  EXPECT_EQ(block[3], 0xAB);
  for (int i = 4; i < 16; ++i) EXPECT_EQ(block[i], 0) << i;
  ResizeBlock(block, 8, 0);  // old size 0: a fresh zero-filled block
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], 0) << i;
  FreeAndNull(block);
}

TEST_F(MemoryTest, Arrays) {
  double* values = nullptr;
  EXPECT_EQ(AllocArray(values, 0, sizeof(double)), nullptr);
  EXPECT_EQ(values, nullptr);
  ASSERT_NE(AllocArray(values, 3, sizeof(double)), nullptr);
  EXPECT_EQ(values[2], 0);
  FreeAndNull(values);

  int** rows = nullptr;
  ASSERT_NE(AllocArray2D(rows, sizeof(int), 3, 4), nullptr);
  // Row 2 starts 2 * 4 ints after row 0, because the rows are pointers into one block. That makes
  // rows[2][3] the same int as rows[0][2 * 4 + 3], index 11.
  EXPECT_EQ(reinterpret_cast<char*>(rows[2]) - reinterpret_cast<char*>(rows[0]), 2 * 4 * static_cast<long>(sizeof(int)));
  rows[2][3] = 7;
  EXPECT_EQ(rows[0][11], 7);  // rows share one data block
  AllocArray2D(rows, sizeof(int), 2, 2);  // the previous array is freed first
  EXPECT_EQ(rows[1][1], 0);
  FreeArray2D(rows);
  EXPECT_EQ(rows, nullptr);
  FreeArray2D(rows);
}

TEST_F(MemoryTest, FormatStringBelowAndAtTheStackBufferSize) {
  char* a = nullptr;
  char* b = nullptr;
  // 999 characters and the terminator fill 1000 bytes exactly, while 1000 characters need one byte
  // more.
  std::string t999(999, 'x');
  std::string t1000(1000, 'y');
  FormatString(a, "%s", t999.c_str());
  FormatString(b, "%s", t1000.c_str());
  EXPECT_EQ(std::string(a), t999);
  EXPECT_EQ(std::string(b), t1000);
  std::string t5000(5000, 'z');
  FormatString(a, "<%s>", t5000.c_str());
  EXPECT_EQ(std::strlen(a), 5002u);  // never cut
  FreeAndNull(a);
  FreeAndNull(b);
}

TEST_F(MemoryTest, AppendInsertAndReserve) {
  char* s = nullptr;
  InitString(s);
  AppendString(s, "R1");
  AppendCharToString(s, ' ');
  AppendFormat(s, "%d%s", 10, "K");
  EXPECT_STREQ(s, "R1 10K");
  InsertString(s, 2, "_A");
  EXPECT_STREQ(s, "R1_A 10K");
  // A position past the end appends.
  InsertString(s, 100, "!");
  EXPECT_STREQ(s, "R1_A 10K!");

  GetMemoryState().simulatedFailures = 2;
  EXPECT_EQ(AppendFormat(s, "%s", "more"), nullptr);
  EXPECT_STREQ(s, "R1_A 10K!");  // unchanged when memory runs out

  GetMemoryState().simulatedFailures = 2;
  // Unlike the append above, a failed reserve does not keep the old text, so callers must be ready
  // for null.
  EXPECT_EQ(ReserveString(s, 10), nullptr);
  EXPECT_EQ(s, nullptr);  // the old text is gone
}

TEST_F(MemoryTest, SetStringFromItsOwnText) {
  char* s = nullptr;
  SetString(s, "abcdef");
  // The source lies inside the block being replaced, so the new text must be copied before the old
  // block is freed.
  SetString(s, s + 2);
  EXPECT_STREQ(s, "cdef");
  FreeAndNull(s);
}

TEST_F(MemoryTest, Copies) {
  char* d = DupStringN("abcdef", 3);
  EXPECT_STREQ(d, "abc");
  FreeAndNull(d);
  // A negative count is taken as zero, and a count beyond the end stops at the terminator.
  d = DupStringN("ab", -4);
  EXPECT_STREQ(d, "");
  FreeAndNull(d);
  d = DupStringN("ab", 10);
  EXPECT_STREQ(d, "ab");
  FreeAndNull(d);
  char* n = DupStringWithNew("xyz");
  EXPECT_STREQ(n, "xyz");
  // This copy comes from new[], so it needs delete[] and not FreeAndNull.
  delete[] n;
}

TEST_F(MemoryTest, SmallStringsInlineOrHeap) {
  SmallString s;
  SmallString::Set(s, "1234567");
  // Seven characters and the terminator fill the inline buffer, and text then points into the
  // object itself; one more character moves it to the heap. For SmallString12 the limit is 11
  // characters.
  EXPECT_EQ(s.text, s.inline_);
  SmallString::Set(s, "12345678");
  EXPECT_NE(s.text, s.inline_);
  EXPECT_STREQ(s.text, "12345678");
  SmallString::Set(s, "ab");  // the heap text is freed
  EXPECT_EQ(s.text, s.inline_);
  EXPECT_STREQ(s.Get(), "ab");
  SmallString::Format(s, "Q%d_%s", 12, "base_region");
  EXPECT_STREQ(s.text, "Q12_base_region");
  SmallString::Set(s, nullptr);
  EXPECT_EQ(s.text, nullptr);

  SmallString12 t;
  SmallString12::Set(t, "12345678901");
  EXPECT_EQ(t.text, t.inline_);
  SmallString12::Set(t, "123456789012");
  EXPECT_NE(t.text, t.inline_);
  SmallString12::Clear(t);
  EXPECT_EQ(t.text, nullptr);
}

}  // namespace
}  // namespace kv
