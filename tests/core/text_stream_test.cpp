/*
 * Drives one stream class through reading, writing and in-memory loading, and checks exact bytes,
 * field values, line counters and result codes. Input comes from a fake window attached to the
 * stream or from files in a temporary folder. The typed field calls work in both directions: the
 * open decides whether a variable is written out or filled, so a round trip repeats the calls in
 * the same order on a second stream. A failure stays with the stream until Close returns it, so
 * some tests take their verdict from Close.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/heap_string.h"
#include "core/memory.h"
#include "core/pending_error.h"
#include "core/text_stream.h"
#include "platform/temp_folder.h"

namespace kv {
namespace {

using kv::test::TempFolder;

// Binary mode keeps CR LF as two bytes, so tests can compare line ends exactly. A file that cannot
// be opened gives an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A window whose text page is one string.
class FakeWindow : public TextWindowSource {
 public:
  // The pointers handed out below point into this copy and last as long as the window. Tests
  // declare the window before the stream, so it is destroyed after it.
  explicit FakeWindow(std::string text) : text_(std::move(text)) {}
  const char* DirectText() override { return text_.c_str(); }
  const char* EditorBuffer() override { return text_.c_str(); }
  int EditorTextLength() override { return int(text_.size()); }
  int LineFromChar(int) override { return 0; }
  int LineIndex(int) override { return 0; }
  int LineCount() override { return 1; }

 private:
  std::string text_;
};

TEST(TextStream, RawLinesAndFieldsFromABuffer) {
  // The comma ends "a" and leaves the line at 0; the CR LF ends "b" and moves it to 1. "c" ends
  // with the text itself and still returns 0; only the call after it returns kStreamEnd.
  FakeWindow w("a,b\r\nc");
  CTextStream s;
  ASSERT_TRUE(s.AttachWindow(&w, 0, 0));
  char buf[20];
  ASSERT_EQ(s.ReadField(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "a");
  EXPECT_EQ(s.line, 0);
  ASSERT_EQ(s.ReadField(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "b");
  EXPECT_EQ(s.line, 1);
  ASSERT_EQ(s.ReadField(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "c");
  EXPECT_EQ(s.ReadField(buf, sizeof buf), kStreamEnd);
  s.Close();
}

// The statement text and the line it began on, for each call.
struct Statement {
  std::string text;
  int line;
};

// One pointer serves all calls and is freed once at the end, so ReadSpiceLine has to deal with the
// text of the call before. The guard turns a reader that never reports its end into a wrong count
// instead of a hang. EXPECT is used because gtest's ASSERT needs a function returning void.
std::vector<Statement> ReadAll(CTextStream& s, int flags) {
  std::vector<Statement> out;
  char* field = nullptr;
  for (int guard = 0; guard < 20; ++guard) {
    int code = s.ReadSpiceLine(field, flags);
    if (code == kStreamEnd) break;
    EXPECT_EQ(code, 0);
    out.push_back({field ? field : "(null)", s.statementLine});
  }
  FreeAndNull(field);
  return out;
}

TEST(TextStream, SpiceStatementsFromFilesWithEitherLineEnd) {
  // Continuation joined with the line end and '+' blanked, the comment line
  // blanked and cut, upper-cased, inner blanks kept.
  const std::vector<Statement> expected = {{"R1 1 2   10K", 0}, {"C1 2 0 1U", 3}};
  for (const char* eol : {"\r\n", "\n"}) {
    TempFolder dir;
    std::string e = eol;
    dir.Write("a.cir", "R1 1 2" + e + "+ 10K" + e + "* note" + e + "C1 2 0 1u" + e);
    CTextStream s;
    ASSERT_EQ(s.OpenRead(dir.File("a.cir").c_str()), 0);
    auto got = ReadAll(s, 0);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, expected[i].text);
      EXPECT_EQ(got[i].line, expected[i].line);
    }
    EXPECT_EQ(s.Close(), 0);
  }
}

TEST(TextStream, SpiceStatementsFromAWindow) {
  // CR, LF, '+' and the blank make four blanks here, one more than from a file. The tab before C1
  // is dropped from the statement.
  FakeWindow w("R1 1 2\r\n+ 10K\r\n* note\r\n\tC1 2 0 1u\r\n");
  CTextStream s;
  s.AttachWindow(&w, 0, 0);
  auto got = ReadAll(s, 0);
  ASSERT_EQ(got.size(), 2u);
  // In a window's text the CR of each line end is a blank of its own.
  EXPECT_EQ(got[0].text, "R1 1 2    10K");
  EXPECT_EQ(got[0].line, 0);
  EXPECT_EQ(got[1].text, "C1 2 0 1U");
  EXPECT_EQ(got[1].line, 3);
}

TEST(TextStream, RawStatementKeepsCaseAndComments) {
  FakeWindow w("r1 1 2 ; x\r\n");
  CTextStream s;
  s.AttachWindow(&w, 0, 0);
  auto got = ReadAll(s, kSpiceRaw);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "r1 1 2 ; x");
}

TEST(TextStream, TrailingCommentsLeftForTheNextCall) {
  FakeWindow w("R1 1 2\n* c1\n* c2\nC1 2 0 1u\n");
  CTextStream s;
  s.AttachWindow(&w, 0, 0);
  char* field = nullptr;
  ASSERT_EQ(s.ReadSpiceLine(field, kSpiceLeaveComments), 0);
  EXPECT_STREQ(field, "R1 1 2");
  EXPECT_EQ(s.line, 1);  // the comment lines come next
  FreeAndNull(field);
}

TEST(TextStream, DotStatementsOnly) {
  FakeWindow w("R1 1 2\n.tran 1n 1u\n");
  CTextStream s;
  s.AttachWindow(&w, 0, 0);
  char* field = nullptr;
  // A statement that is passed over still uses up a call: it returns 0 and leaves the field null,
  // so callers must test the pointer as well as the code.
  ASSERT_EQ(s.ReadSpiceLine(field, kSpiceDotOnly), 0);
  EXPECT_EQ(field, nullptr);
  ASSERT_EQ(s.ReadSpiceLine(field, kSpiceDotOnly), 0);
  EXPECT_STREQ(field, ".TRAN 1N 1U");
  FreeAndNull(field);
}

TEST(TextStream, TextFieldFoldsLineBreaks) {
  TempFolder dir;
  const std::string path = dir.File("t.txt");
  {
    CTextStream s;
    ASSERT_EQ(s.OpenWrite(path.c_str()), 0);
    char* text = DupString("a\r\nb");
    s.TextField(text);
    FreeAndNull(text);
    ASSERT_EQ(s.Close(), 0);
  }
  // The line break inside the text is stored as the single byte 0xFE, which keeps the field on one
  // line. The literal is split because 'b' is a hex digit and would otherwise be read as part of
  // the escape.
  EXPECT_EQ(ReadBytes(path), std::string("a\xFE" "b\r\n"));
  CTextStream s;
  ASSERT_EQ(s.OpenRead(path.c_str()), 0);
  char* text = nullptr;
  ASSERT_EQ(s.TextField(text), 0);
  EXPECT_STREQ(text, "a\r\nb");
  FreeAndNull(text);
  s.Close();
}

TEST(TextStream, TextOfMegabytesOnOneLineRoundTrips) {
  // A large text area or memo travels as one line of its key file.
  std::string text;
  // The size ends the loop, not the count: it stops at the first whole line that reaches 1048576
  // bytes.
  for (int i = 0; text.size() < (1u << 20); ++i) text += "line " + std::to_string(i) + " of the text\r\n";
  TempFolder dir;
  const std::string path = dir.File("big.txt");
  {
    CTextStream s;
    ASSERT_EQ(s.OpenWrite(path.c_str()), 0);
    char* field = DupString(text.c_str());
    s.TextField(field);
    FreeAndNull(field);
    ASSERT_EQ(s.Close(), 0);
  }
  CTextStream s;
  ASSERT_EQ(s.OpenRead(path.c_str()), 0);
  char* field = nullptr;
  ASSERT_EQ(s.TextField(field), 0);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(std::string(field), text);
  FreeAndNull(field);
  s.Close();
}

TEST(TextStream, TypedFieldsRoundTrip) {
  TempFolder dir;
  const std::string path = dir.File("f.txt");
  {
    CTextStream s;
    ASSERT_EQ(s.OpenWrite(path.c_str()), 0);
    int i = -5;
    double d = 2.5e-7;
    unsigned char b = 200;
    long x = 3, y = 4;
    char text[] = "x y";
    s.IntField(i);
    s.DoubleField(d);
    s.ByteField(b);
    s.PointField(x, y, kFieldEndLine);
    s.StringField(text, sizeof text, kFieldEndLine);
    s.BannerField("Main Section");
    ASSERT_EQ(s.Close(), 0);
  }
  // A field ends with a comma unless kFieldEndLine asks for CR LF; for a point the flag applies
  // after y. The banner is stored in lower case.
  EXPECT_EQ(ReadBytes(path), "-5,2.5e-07,200,3,4\r\nx y\r\n:**** main section ****\r\n");
  CTextStream s;
  ASSERT_EQ(s.OpenRead(path.c_str()), 0);
  int i = 0;
  double d = 0;
  unsigned char b = 0;
  long x = 0, y = 0;
  char text[3];  // smaller than the stored text: cut, never overrun
  s.IntField(i);
  s.DoubleField(d);
  s.ByteField(b);
  s.PointField(x, y);
  ASSERT_EQ(s.StringField(text, sizeof text), 0);
  EXPECT_EQ(i, -5);
  EXPECT_DOUBLE_EQ(d, 2.5e-7);
  EXPECT_EQ(b, 200);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);
  EXPECT_STREQ(text, "x");  // cut to two characters, trailing blank trimmed
  EXPECT_EQ(s.BannerField("Other"), kStreamBadBanner);
  EXPECT_EQ(s.Close(), kStreamBadBanner);  // sticky
}

// The unsigned and short fields at the ends of their ranges: an unsigned
// above 2^31 is written without a sign, a short keeps its sign.
TEST(TextStream, NarrowAndUnsignedFieldsRoundTrip) {
  TempFolder dir;
  const std::string path = dir.File("n.txt");
  {
    CTextStream s;
    ASSERT_EQ(s.OpenWrite(path.c_str()), 0);
    // Above 2147483648; printed as a signed 32-bit int it would read -1294967296.
    unsigned u = 3000000000u;
    short h = -32768;
    unsigned short w = 65535;
    s.UIntField(u);
    s.ShortField(h);
    s.UShortField(w, kFieldEndLine);
    ASSERT_EQ(s.Close(), 0);
  }
  EXPECT_EQ(ReadBytes(path), "3000000000,-32768,65535\r\n");
  CTextStream s;
  ASSERT_EQ(s.OpenRead(path.c_str()), 0);
  unsigned u = 0;
  short h = 0;
  unsigned short w = 0;
  s.UIntField(u);
  s.ShortField(h);
  ASSERT_EQ(s.UShortField(w), 0);
  EXPECT_EQ(u, 3000000000u);
  EXPECT_EQ(h, -32768);
  EXPECT_EQ(w, 65535);
}

TEST(TextStream, FailingOpenLeavesTheCodeAndThePath) {
  TempFolder dir;
  const std::string missing = dir.File("missing.cir");
  struct Case {
    std::string path;
    int code;
    std::string textPart;  // must appear in the message text
  };
  const Case cases[] = {
      {"", 15038, ""},
      {"bare.cir", 16000 + ENOENT, "bare.cir"},
      {missing, 16000 + ENOENT, missing},
      {dir.Path() + "\\missing.cir", 16000 + ENOENT, "missing.cir"},
  };
  for (const Case& c : cases) {
    CTextStream s;
    EXPECT_EQ(s.OpenRead(c.path.c_str()), c.code) << c.path;
    EXPECT_EQ(s.mode, 0);
    int code = c.code;
    char text[600];
    // Only the code is passed in, so the path found in the text must have been kept by the failed
    // OpenRead.
    GetErrorText(text, sizeof text, &code);
    // An empty textPart is found in any text, so the first case checks only the code and the mode.
    EXPECT_NE(std::string(text).find(c.textPart), std::string::npos) << text;
    if (c.code == 16000 + ENOENT) {
      EXPECT_NE(std::string(text).find(std::strerror(ENOENT)), std::string::npos) << text;
    }
  }
}

TEST(TextStream, FileInAnotherCaseIsRead) {
  TempFolder dir;
  dir.Write("Data.TXT", "hello\r\n");
  CTextStream s;
  ASSERT_EQ(s.OpenRead(dir.File("data.txt").c_str()), 0);
  char buf[20];
  ASSERT_EQ(s.ReadWholeLine(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "hello");
  EXPECT_EQ(s.ReadWholeLine(buf, sizeof buf), kStreamEnd);
  s.Close();
}

TEST(TextStream, FailedWriteIsReportedByClose) {
  CTextStream s;
  // On Linux this device opens normally, but writes to it fail with ENOSPC, which is 28; hence
  // 16000 + 28 from Close. The result of WriteText is deliberately left unchecked.
  ASSERT_EQ(s.OpenWrite("/dev/full"), 0);
  std::string big(100000, 'x');
  s.WriteText(big.c_str());
  EXPECT_EQ(s.Close(), 16028);
}

TEST(TextStream, LoadFileReadsLinesFromMemory) {
  TempFolder dir;
  dir.Write("k.txt", "A=1\r\nB = two words \r\n");
  CTextStream s;
  ASSERT_EQ(s.LoadFile(dir.File("k.txt").c_str()), 0);
  // The file has 21 bytes; each of its two CR LF pairs loses one: 4 for "A=1" and its LF, 15 for
  // the second line with its trailing blank. That blank goes only when the line is read.
  EXPECT_EQ(s.bufferLength, 19);  // CR LF read as LF
  char buf[40];
  ASSERT_EQ(s.ReadBufferLine(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "A=1");
  ASSERT_EQ(s.ReadBufferLine(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "B = two words");
  EXPECT_EQ(s.ReadBufferLine(buf, sizeof buf), kStreamEnd);
  EXPECT_FALSE(s.HasInput());
  s.Close();
}

TEST(TextStream, HelperCodes) {
  struct Case { int err; int code; };
  // A positive errno is added to 16000; the negative values have codes of their own.
  const Case cases[] = {{0, 0}, {-1, 15023}, {-5, 15022}, {2, 16002}, {28, 16028}};
  for (const Case& c : cases) EXPECT_EQ(ErrnoToCode(c.err), c.code) << c.err;
  char v[16];
  // The high 16 bits are the major number and the low ones the minor, padded to two digits.
  EXPECT_STREQ(FormatVersion(v, 0x70000), "7.00");
  EXPECT_STREQ(FormatVersion(v, (5 << 16) | 3), "5.03");
  EXPECT_EQ(CheckFullPath("/a/b"), 0);
  EXPECT_EQ(CheckFullPath("c:\\a"), 0);
}

TEST(TextStream, PrintCentred) {
  TempFolder dir;
  const std::string path = dir.File("c.txt");
  GetTextStreamState().reportWidth = 20;
  CTextStream s;
  ASSERT_EQ(s.OpenWriteMode(path.c_str(), "wb"), 0);
  // Half the report width plus half the text, 20/2 + 4/2, gives a field of 12 with the text at its
  // right: eight blanks, then "abcd". The line ends in a bare LF here.
  s.PrintCentred("%s", "abcd");  // width 10 + 2
  s.Close();
  // The width is shared by all streams, so it is set to 80 for the tests that run later.
  GetTextStreamState().reportWidth = 80;
  EXPECT_EQ(ReadBytes(path), "        abcd\n");
}

}  // namespace
}  // namespace kv
