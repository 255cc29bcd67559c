/*
 * Checks the binary file class against exact bytes on disk, in both directions. Expected contents
 * are spelt out byte by byte and input files are put together by hand, so a mistake shared by the
 * writer and the reader can't cancel itself out. Calls run in file order, since each read starts
 * where the one before it stopped. Failures come back as numeric codes, which GetErrorText turns
 * into messages that name the file.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/bin_file.h"
#include "core/heap_string.h"
#include "core/memory.h"
#include "core/pending_error.h"
#include "platform/temp_folder.h"

namespace kv {
namespace {

using kv::test::TempFolder;

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, so the comparison with the expected bytes fails.
std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Builds the string one byte at a time, so zero bytes stay in it; a string made from a plain
// literal would end at the first one.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += char(c);
  return s;
}

TEST(BinFile, HeaderAndCountedStringsAreExactBytes) {
  TempFolder dir;
  const std::string path = dir.File("x.shp");
  {
    CBinFile f;
    ASSERT_EQ(f.OpenWrite(path.c_str()), 0);
    f.WriteHeader("SHP", 11);
    f.WriteCountedString("R1");
    f.WriteCountedString("");
    // A null pointer is written like an empty string, as a zero count alone, so a reader can't
    // tell the two apart.
    f.WriteCountedString(nullptr);
    f.WriteLong(-2);
    f.WriteShort(0x1234);
    ASSERT_EQ(f.Close(), 0);
  }
  const std::string expected = Bytes({0x53, 0x48, 0x50, 0x00,                      // kind "SHP"
                                      0x0B, 0x00, 0x00, 0x00,                      // version 11
                                      'K', 'i', 'r', 'v', 'a', 'n', 'e', 0, 0, 0, 0, 0,  // product, 12 bytes
                                      0, 0, 0, 0,                                  // zero
                                      0x02, 0x00, 'R', '1',                        // "R1"
                                      0x00, 0x00,                                  // ""
                                      0x00, 0x00,                                  // null
                                      0xFE, 0xFF, 0xFF, 0xFF,                      // -2
                                      0x34, 0x12});
  EXPECT_EQ(ReadBytes(path), expected);

  CBinFile f;
  ASSERT_EQ(f.OpenRead(path.c_str()), 0);
  int32_t version = 0;
  ASSERT_EQ(f.ReadHeader("SHP", &version), 0);
  EXPECT_EQ(version, 11);
  // Starts as null because ReadCountedString takes the pointer by reference and sets it; the test
  // frees the final string itself.
  char* text = nullptr;
  ASSERT_EQ(f.ReadCountedString(text), 0);
  EXPECT_STREQ(text, "R1");
  ASSERT_EQ(f.ReadCountedString(text), 0);
  EXPECT_STREQ(text, "");
  // The old text shows that a zero count still empties the buffer.
  char small[8] = "old";
  ASSERT_EQ(f.ReadCountedStringTo(small, sizeof small), 0);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(f.ReadLong(), -2);
  EXPECT_EQ(f.ReadShort(), 0x1234);
  FreeAndNull(text);
  EXPECT_EQ(f.Close(), 0);
}

TEST(BinFile, WrongKindOrProductGives5355ButYieldsTheVersion) {
  struct Case { std::string bytes; int code; int32_t version; };
  const std::string product = Bytes({'K', 'i', 'r', 'v', 'a', 'n', 'e', 0, 0, 0, 0, 0});
  // Versions are little-endian: 9, 0, 1, 0 reads as 9 + 1 * 65536 = 0x10009.
  const Case cases[] = {
      {Bytes({'C', 'M', 'P', 0, 7, 0, 0, 0}) + product + Bytes({0, 0, 0, 0}), 5355, 7},
      {Bytes({'S', 'H', 'P', 0, 9, 0, 1, 0}) + Bytes({'O', 't', 'h', 'e', 'r', 0, 0, 0, 0, 0, 0, 0}) +
           Bytes({0, 0, 0, 0}),
       5355, 0x10009},
      {Bytes({'S', 'H', 'P', 0, 9, 0, 1, 0}) + product + Bytes({0, 0, 0, 0}), 0, 0x10009},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    dir.Write("h.bin", c.bytes);
    CBinFile f;
    ASSERT_EQ(f.OpenRead(dir.File("h.bin").c_str()), 0);
    // No case holds -1, so the check below proves that the version is stored even when the header
    // is refused.
    int32_t version = -1;
    EXPECT_EQ(f.ReadHeader("SHP", &version), c.code);
    EXPECT_EQ(version, c.version);
    f.Close();
  }
}

TEST(BinFile, TruncatedFileReportsAndLeavesTheCallersData) {
  TempFolder dir;
  // Header cut after 10 bytes; a counted string of 5 with only 2 bytes present.
  dir.Write("cut1.bin", Bytes({'S', 'H', 'P', 0, 9, 0, 0, 0, 'K', 'i'}));
  // The count promises five characters, but two follow.
  dir.Write("cut2.bin", Bytes({5, 0, 'a', 'b'}));
  {
    CBinFile f;
    ASSERT_EQ(f.OpenRead(dir.File("cut1.bin").c_str()), 0);
    int32_t version = 0;
    EXPECT_EQ(f.ReadHeader("SHP", &version), 15007);
    f.Close();
  }
  CBinFile f;
  ASSERT_EQ(f.OpenRead(dir.File("cut2.bin").c_str()), 0);
  char* text = DupString("keep");
  int code = f.ReadCountedString(text);
  EXPECT_EQ(code, 15007);
  EXPECT_STREQ(text, "keep");
  // GetErrorText gets a pointer to its code, so it works on a copy and the original stays for the
  // comparison further down.
  int shown = code;
  char message[600];
  GetErrorText(message, sizeof message, &shown);
  EXPECT_EQ(std::string(message), "Error in loading file " + dir.File("cut2.bin") + ".");
  char buffer[8] = "keep";
  EXPECT_EQ(f.ReadCountedStringTo(buffer, sizeof buffer), code);  // sticky
  EXPECT_STREQ(buffer, "keep");
  FreeAndNull(text);
  f.Close();
}

TEST(BinFile, CountedStringLongerThanTheBufferIsCut) {
  TempFolder dir;
  dir.Write("long.bin", Bytes({10, 0}) + "0123456789" + Bytes({3, 0}) + "xyz");
  CBinFile f;
  ASSERT_EQ(f.OpenRead(dir.File("long.bin").c_str()), 0);
  char guard[16];
  std::memset(guard, '#', sizeof guard);
  // Size 5 leaves room for four characters and the terminator at guard[4]. The other six of the
  // ten must still be consumed, or the next read would take "45" as its count.
  ASSERT_EQ(f.ReadCountedStringTo(guard, 5), 0);
  EXPECT_STREQ(guard, "0123");
  EXPECT_EQ(guard[5], '#');  // nothing written beyond the given size
  char next[8];
  ASSERT_EQ(f.ReadCountedStringTo(next, sizeof next), 0);
  EXPECT_STREQ(next, "xyz");  // the file stayed in step
  f.Close();
}

TEST(BinFile, FailingOpenLeavesErrnoCodeAndPath) {
  TempFolder dir;
  const std::string path = dir.File("none.lbr");
  CBinFile f;
  EXPECT_EQ(f.OpenRead(path.c_str()), 16000 + ENOENT);
  int code = f.error;
  char text[600];
  GetErrorText(text, sizeof text, &code);
  EXPECT_NE(std::string(text).find(path), std::string::npos) << text;
}

TEST(BinFile, SecondWriterIsRefused) {
  TempFolder dir;
  const std::string path = dir.File("lib.lbr");
  CBinFile writer;
  ASSERT_EQ(writer.OpenWrite(path.c_str()), 0);
  CBinFile other;
  int code = other.OpenWrite(path.c_str());
  // Only the range of the code is checked: 16000 plus an errno value, whichever the refusal gives.
  EXPECT_GT(code, 16000);
  EXPECT_LT(code, 16200);
  EXPECT_EQ(OpenReadShared(path.c_str()), nullptr);
  writer.Close();
}

}  // namespace
}  // namespace kv
