/*
 * Checks a recent-entries list with numbered slots, newest first, and its storage in a section of
 * a key file. Add moves a known text to slot 1 or pushes the oldest out, and SetSize changes the
 * number of slots. Serialize works in both directions, depending on whether the key file was
 * opened for reading or writing. When reading, the caller must first consume the section line,
 * because Serialize starts with the line after it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/history_list.h"
#include "core/key_file.h"
#include "platform/temp_folder.h"

namespace kv {
namespace {

using kv::test::TempFolder;

// Slots count from 1. Empty ones are included, so the result has Size() items even for a short
// list.
std::vector<std::string> Texts(const HistoryList& h) {
  std::vector<std::string> out;
  for (int i = 1; i <= h.Size(); ++i) out.push_back(h.Text(i));
  return out;
}

// Each row: texts added in order, then the list newest first.
struct AddCase {
  std::vector<const char*> added;
  std::vector<std::string> list;
};

TEST(HistoryList, MostRecentFirst) {
  const AddCase cases[] = {
      {{"A", "B", "C"}, {"C", "B", "A"}},
      {{"A", "B", "C", "B"}, {"B", "C", "A"}},
      {{"A", "B", "C", "B", "D"}, {"D", "B", "C"}},
      {{"a.cir", "b.cir", "A.CIR"}, {"A.CIR", "b.cir", ""}},  // case-insensitive, new spelling kept
      {{"A"}, {"A", "", ""}},
  };
  for (const AddCase& c : cases) {
    // With three slots, adding A, B, C, B gives B, C, A; D then pushes out A, the oldest, and
    // leaves D, B, C.
    HistoryList h(3, "X_");
    for (const char* t : c.added) h.Add(t);
    EXPECT_EQ(Texts(h), c.list);
  }
}

TEST(HistoryList, SecondValuesMoveWithTheirEntry) {
  HistoryList h(3, "EXPR", "DATA", false);
  h.Add("a", 'x');
  h.Add("b", 'y');
  h.Add("a", 'z');
  EXPECT_STREQ(h.Text(1), "a");
  // Adding a again replaces its second value with z, and b takes its y along to slot 2.
  EXPECT_EQ(h.Data(1), 'z');
  EXPECT_EQ(h.Data(2), 'y');
}

TEST(HistoryList, SizeLimits) {
  HistoryList h(20, "X");
  // A size above 16 is cut to 16, and a request for 0 is ignored.
  EXPECT_EQ(h.Size(), 16);
  h.SetSize(0);
  EXPECT_EQ(h.Size(), 16);
  h.Add("a");
  h.Add("b");
  h.SetSize(1);
  EXPECT_EQ(Texts(h), (std::vector<std::string>{"b"}));
  h.SetSize(2);
  EXPECT_STREQ(h.Text(2), "");  // freed when shrunk
}

TEST(HistoryList, WritesItsSectionSkippingEmptySlots) {
  TempFolder d;
  // A list whose slot 2 is empty, read from its section and written back.
  {
    d.Write("gap.ini", "[Last]\r\nMax=3\r\nFILE_1=a.cir\r\nALIAS1=first\r\nFILE_3=c.cir\r\n");
    CKeyFile in;
    ASSERT_EQ(in.OpenRead(d.File("gap.ini").c_str()), 0);
    char line[kKeyLineSize];
    in.NextLine(line, sizeof line);  // the section line
    HistoryList g(3, "FILE_", "ALIAS", true);
    ASSERT_EQ(g.Serialize(in), 0);
    in.Close();
    CKeyFile out;
    ASSERT_EQ(out.OpenWrite(d.File("out.ini").c_str()), 0);
    out.WriteSection("Last");
    g.Serialize(out);
    ASSERT_EQ(out.Close(), 0);
  }
  std::ifstream f(d.File("out.ini"), std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(bytes, "[Last]\r\nMax=3\r\nFILE_1=a.cir\r\nALIAS1=first\r\nFILE_3=c.cir\r\n");
}

TEST(HistoryList, ReadingGrowsAndShrinks) {
  TempFolder d;
  d.Write("r.ini",
          "[Last Loaded Files]\r\nFILE_12=x\r\nFILE_20=y\r\nFILE_0=z\r\nOTHER=1\r\n[Next]\r\nFILE_1=not mine\r\n");
  HistoryList h(8, "FILE_");
  CKeyFile in;
  ASSERT_EQ(in.OpenRead(d.File("r.ini").c_str()), 0);
  char line[kKeyLineSize];
  in.NextLine(line, sizeof line);
  // FILE_12 makes the list grow from 8 to 12 slots. FILE_20 lies above the limit of 16 and FILE_0
  // below the first slot, so both are skipped, as is the unknown key.
  ASSERT_EQ(h.Serialize(in), 0);
  EXPECT_EQ(h.Size(), 12);
  EXPECT_STREQ(h.Text(12), "x");
  EXPECT_STREQ(h.Text(1), "");  // the next section is not read
  in.Close();

  d.Write("m.ini", "[L]\r\nMax=4\r\n");
  HistoryList m(8, "FILE_");
  for (const char* t : {"1", "2", "3", "4", "5", "6", "7", "8"}) m.Add(t);
  CKeyFile in2;
  ASSERT_EQ(in2.OpenRead(d.File("m.ini").c_str()), 0);
  in2.NextLine(line, sizeof line);
  m.Serialize(in2);
  in2.Close();
  // Max=4 cuts the eight entries to the four newest.
  EXPECT_EQ(Texts(m), (std::vector<std::string>{"8", "7", "6", "5"}));
}

}  // namespace
}  // namespace kv
