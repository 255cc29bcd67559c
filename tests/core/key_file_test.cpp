/*
 * Checks the text settings format: a header, sections in brackets and Key=Value lines, together
 * with the parsers for single values. A table of KeyTableRow entries ties a key to a field and a
 * value type, and the same table drives reading and writing, so a full round trip must reproduce
 * the file byte for byte. Further tests feed damaged headers, cut-off files and repeated sections.
 * The last one checks that the old file survives a write that fails or is not closed. Section
 * handlers report through the global gVisits, which a test must clear first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/heap_string.h"
#include "core/font_names.h"
#include "core/key_file.h"
#include "core/memory.h"
#include "core/num_format.h"
#include "core/text_helpers.h"
#include "platform/temp_folder.h"
#include "platform/wnd.h"

namespace kv {
namespace {

using kv::test::TempFolder;

// Binary mode keeps CR LF as two bytes; the comparisons depend on that.
std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The search goes on behind the inserted text, so a replacement that contains the searched text
// cannot loop.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
  return s;
}

// A settings file written down by hand: header, a table section with every
// value type, indexed keys and a key with no value.
const char kSettings[] =
    "FileType=SET\r\n"
    "Version=1.02\r\n"
    "Program=Kirvane\r\n"
    "\r\n"
    "[Options]\r\n"
    "Color=12\r\n"
    "Fill=5\r\n"
    "Grid=On\r\n"
    "Main=0,1, -1,-1, -8,-30, 10,20,610,420\r\n"
    "Sound=Yes\r\n"
    "Tolerance=0.001\r\n"
    "Points=51\r\n"
    ";Plot settings\r\n"
    "Font=Height=-13,FStyle=2,Color=4,Name=Courier New\r\n"
    "Curve=Line=2,Text=3,LineWidth=2,LinePattern=Dot,Rainbow=Yes\r\n"
    "Title=My circuit\r\n"
    "Memo=first line\r\n"
    "Save=True\r\n"
    "Slope=dB/Octave\r\n"
    "Count=7\r\n"
    "Style=DashDot\r\n"
    "Format=8E\r\n"
    "\r\n"
    "[Expressions]\r\n"
    "EXPR[0]=V(1)\r\n"
    "EXPR[1]=I(R1)\r\n"
    "Empty\r\n";

// One field for each value type the table knows. The defaults differ from the values in kSettings,
// so a key that is not read shows up.
struct Settings {
  int color = 0;
  uint8_t fill = 0;
  int grid = 0;
  platform::WINDOWPLACEMENT main;
  int sound = 0;
  double tolerance = 0;
  int points = 0;
  KeyFont font;
  PlotLineStyle curve;
  char title[32] = "";
  // Allocated by the reader of the key and owned here; the destructor frees it.
  char* memo = nullptr;
  int save = 0;
  int slope = 0;
  uint8_t count = 0;
  uint8_t style = 0;
  NumFormat format;
  std::string expr[2];
  bool empty = false;

  ~Settings() { FreeAndNull(memo); }

  // The rows hold pointers into this object and are valid only as long as it stays in place. Their
  // order is the order of the written file. The comment row has no field, and the char array row
  // carries its capacity, 32, which must match title.
  std::vector<KeyTableRow> Rows() {
    return {{"Color", &color, kKeyColorInt},        {"Fill", &fill, kKeyColorByte},
            {"Grid", &grid, kKeyOnOff},             {"Main", &main, kKeyWindowPlacement},
            {"Sound", &sound, kKeyYesNo},           {"Tolerance", &tolerance, kKeyDouble},
            {"Points", &points, kKeyInt},           {"Plot settings", nullptr, kKeyComment},
            {"Font", &font, kKeyFont},              {"Curve", &curve, kKeyPlotLineStyle},
            {"Title", title, kKeyCharArray, 32},    {"Memo", &memo, kKeyHeapString},
            {"Save", &save, kKeyTrueFalse},         {"Slope", &slope, kKeySlopeMode},
            {"Count", &count, kKeyCount},           {"Style", &style, kKeyLineStyle},
            {"Format", &format, kKeyNumFormat}};
  }

  // Returns the first error code, or 0. Keys that are absent leave their fields as they were.
  int Read(const std::string& path, int* version) {
    CKeyFile f;
    int code = f.OpenRead(path.c_str());
    if (code) return code;
    code = f.CheckFileHeader("SET", version);
    if (code) {
      f.Close();
      return code;
    }
    auto rows = Rows();
    char line[kKeyLineSize], key[kKeyLineSize], value[kKeyLineSize];
    std::string section;
    for (;;) {
      if (!f.NextLine(line, sizeof line)) {
        // NextLine returns false both at a section line and at the end of the file. A non-empty
        // currentSection tells that a new section has begun; an empty one ends the loop.
        if (!f.currentSection[0]) break;  // end of the file
        section = f.currentSection;
        continue;
      }
      // The key comes back in upper case, which is why the file's \"Empty\" is compared with
      // \"EMPTY\" below.
      SplitKeyValue(line, key, sizeof key, value, sizeof value);
      int index = 0;
      if (section == "[Options]") {
        f.ReadTableKey(rows.data(), int(rows.size()), key, value);
      } else if (MatchIndexedKey(key, "EXPR", &index) == 0 && index >= 0 && index < 2) {
        expr[index] = value;
      } else if (std::strcmp(key, "EMPTY") == 0) {
        empty = value[0] == '\0';
      }
    }
    return f.Close();
  }

  // Must write sections and keys in the order of kSettings, or the byte comparison fails.
  int Write(const std::string& path, int version) {
    CKeyFile f;
    int code = f.OpenWrite(path.c_str());
    if (code) return code;
    f.WriteFileHeader("SET", version);
    f.WriteSection("Options");
    auto rows = Rows();
    f.WriteTable(rows.data(), int(rows.size()));
    f.WriteSection("Expressions");
    for (int i = 0; i < 2; ++i) f.WriteIndexedString("EXPR", i, expr[i].c_str());
    // An empty value is written as the bare key. If the key was not recognised while reading, the
    // \"?\" spoils the comparison and reveals it.
    f.WriteString("Empty", empty ? "" : "?");
    return f.Close();
  }
};

class KeyFileTest : public ::testing::Test {
 protected:
  TempFolder dir_;
};

TEST_F(KeyFileTest, SettingsRoundTripByteForByte) {
  // Read from CR LF and from LF text; both write back the CR LF original.
  for (const std::string& text : {std::string(kSettings), Replace(kSettings, "\r\n", "\n")}) {
    dir_.Write("in.kvs", text);
    Settings s;
    int version = 0;
    ASSERT_EQ(s.Read(dir_.File("in.kvs"), &version), 0);
    // The major number sits in the high 16 bits and the two decimals in the low ones: 1.02 is
    // 0x10002.
    EXPECT_EQ(version, (1 << 16) | 2);
    EXPECT_EQ(s.color, 12);
    // The ten numbers are the flags, the show command, two points and the rectangle, so right is
    // the ninth, 610. A length of 44 bytes marks the placement as valid.
    EXPECT_EQ(s.main.length, 44u);
    EXPECT_EQ(s.main.rcNormalPosition.right, 610);
    EXPECT_DOUBLE_EQ(s.tolerance, 0.001);
    EXPECT_EQ(s.font.height, -13);
    EXPECT_EQ(FontFaceName(s.font.face), "Courier New");  // found in the program's face-name table
    EXPECT_EQ(s.curve.linePattern, 2);
    EXPECT_STREQ(s.title, "My circuit");
    EXPECT_EQ(s.slope, 1);
    EXPECT_EQ(s.style, 3);
    EXPECT_EQ(s.format.digits, 8);
    EXPECT_EQ(s.format.letter, 'E');
    EXPECT_EQ(s.expr[1], "I(R1)");
    EXPECT_TRUE(s.empty);
    ASSERT_EQ(s.Write(dir_.File("out.kvs"), version), 0);
    EXPECT_EQ(ReadBytes(dir_.File("out.kvs")), kSettings);
  }
}

TEST_F(KeyFileTest, LineBreaksInAValueAreStoredAs0xFE) {
  {
    CKeyFile f;
    ASSERT_EQ(f.OpenWrite(dir_.File("m.txt").c_str()), 0);
    // The line break is stored as the single byte 0xFE, so the value stays on one line, and
    // reading turns it back into CR LF.
    f.WriteString("Memo", "a\r\nb");
    f.WriteString("Blank", "");
    ASSERT_EQ(f.Close(), 0);
  }
  // The literal is split after \\xFE because the b would otherwise be read as another hex digit.
  EXPECT_EQ(ReadBytes(dir_.File("m.txt")), "Memo=a\xFE" "b\r\nBlank\r\n");
  CKeyFile f;
  ASSERT_EQ(f.OpenRead(dir_.File("m.txt").c_str()), 0);
  char *key, *value;
  // Returns 1 for a line and 0 at the end of the input.
  ASSERT_EQ(f.NextLongLine(), 1);
  f.SplitCurrentLine(&key, &value);
  EXPECT_STREQ(key, "MEMO");
  EXPECT_STREQ(value, "a\r\nb");
  ASSERT_EQ(f.NextLongLine(), 1);
  f.SplitCurrentLine(&key, &value);
  EXPECT_STREQ(key, "BLANK");
  EXPECT_STREQ(value, "");
  EXPECT_EQ(f.NextLongLine(), 0);
  f.Close();
}

TEST_F(KeyFileTest, HeaderChecks) {
  // The version is stored before the program name is checked, so a wrong program still reports
  // 7.00, while a wrong file type leaves the version alone. In the rows, -1 means that the version
  // is not compared.
  struct Case { const char* text; int code; int version; };
  const Case cases[] = {
      {"FileType=cir\nVersion=7.1\nProgram=KIRVANE\n", 0, (7 << 16) | 10},
      {"FileType=CIR\nVersion=7.00\nProgram=Kirvane V\n", 0, 7 << 16},
      {"FileType=SHP\nVersion=7.00\nProgram=Kirvane\n", 5355, -1},
      {"FileType=CIR\nVersion=7.00\nProgram=Other\n", 5355, 7 << 16},
      {"FileType=CIR\nVers", 5355, -1},  // truncated
      {"", 5355, -1},
  };
  for (const Case& c : cases) {
    dir_.Write("h.cir", c.text);
    CKeyFile f;
    ASSERT_EQ(f.OpenRead(dir_.File("h.cir").c_str()), 0);
    int version = -1;
    EXPECT_EQ(f.CheckFileHeader("CIR", &version), c.code) << c.text;
    if (c.version != -1) {
      EXPECT_EQ(version, c.version) << c.text;
    }
    f.Close();
  }
}

TEST_F(KeyFileTest, TruncatedSectionLeavesMissingValuesUnchanged) {
  // The text breaks off inside a key. \"Poi\" matches no table row, so points keeps its 77 and the
  // read still succeeds.
  dir_.Write("t.kvs", "FileType=SET\r\nVersion=1.02\r\nProgram=Kirvane\r\n[Options]\r\nColor=9\r\nPoi");
  Settings s;
  s.points = 77;
  s.tolerance = 0.5;
  int version = 0;
  ASSERT_EQ(s.Read(dir_.File("t.kvs"), &version), 0);
  EXPECT_EQ(s.color, 9);
  EXPECT_EQ(s.points, 77);
  EXPECT_EQ(s.tolerance, 0.5);
}

TEST_F(KeyFileTest, CommentsAndEmptyLinesAreSkippedByEveryReader) {
  const char text[] = "A=1\r\n\r\n; note\r\n  B = two words \r\n";
  dir_.Write("c.txt", text);
  char key[kKeyLineSize], value[kKeyLineSize];
  {
    CKeyFile f;
    ASSERT_EQ(f.OpenRead(dir_.File("c.txt").c_str()), 0);
    ASSERT_EQ(f.ReadKeyValue(key, value), 0);
    EXPECT_STREQ(key, "A");
    ASSERT_EQ(f.ReadKeyValue(key, value), 0);
    EXPECT_STREQ(key, "B");
    EXPECT_STREQ(value, "two words");
    // The end is not an error: the call returns 0 and the empty key is the sign to stop.
    ASSERT_EQ(f.ReadKeyValue(key, value), 0);
    EXPECT_STREQ(key, "");  // end of the input
    f.Close();
  }
  {
    CKeyFile f;
    ASSERT_EQ(f.LoadFile(dir_.File("c.txt").c_str()), 0);
    ASSERT_EQ(f.ReadBufferKeyValue(key, value), 0);
    EXPECT_STREQ(key, "A");
    ASSERT_EQ(f.ReadBufferKeyValue(key, value), 0);
    EXPECT_STREQ(value, "two");  // from memory the value ends at white space
    EXPECT_EQ(f.ReadBufferKeyValue(key, value), 0);  // the end: an empty key
    EXPECT_STREQ(key, "");
    f.Close();
  }
}

TEST(KeyValueTexts, Conversions) {
  // Numbers out of range are replaced and not rejected: -3 becomes 0 and 200 becomes 8.
  struct ColorCase { const char* text; int value; };
  for (const ColorCase& c : {ColorCase{"none", 74}, {"12", 12}, {"-3", 0}, {"200", 8}})
    EXPECT_EQ(ParseColor(c.text), c.value) << c.text;
  // The count is held between 1 and 20.
  EXPECT_EQ(ParseSmallCount("0"), 1);
  EXPECT_EQ(ParseSmallCount("25"), 20);
  EXPECT_EQ(ParseSmallCount("7"), 7);
  struct VersionCase { const char* text; int value; };
  // A single decimal counts as tens, so 7.1 means 7.10 and gives 0x7000A, while 5.03 gives 0x50003
  // and a missing part gives 0.
  for (const VersionCase& c : {VersionCase{"7.1", 0x7000A}, {"5.03", 0x50003}, {"6", 0x60000}, {"5.20", 0x50014}})
    EXPECT_EQ(ParseVersion(c.text), c.value) << c.text;
  EXPECT_EQ(AnalysisIndex("transient"), 0);
  EXPECT_EQ(AnalysisIndex("DC"), 2);
  // Unknown names are handled differently: an analysis or a line style gives -1, but a slope mode
  // or a general enum name falls back to 0. Callers must not test the latter two for -1.
  EXPECT_EQ(AnalysisIndex("Noise"), -1);
  EXPECT_EQ(SlopeModeIndex("DB/DECADE"), 2);
  EXPECT_EQ(SlopeModeIndex("steep"), 0);
  EXPECT_EQ(ParseEnumName("dot"), 2);
  EXPECT_EQ(ParseEnumName("wavy"), 0);
  EXPECT_EQ(ParseLineStyleName("wavy"), -1);
}

TEST(KeyValueTexts, PlacementWithoutWidthStaysInvalid) {
  platform::WINDOWPLACEMENT wp;
  // A zero-width rectangle is refused, and length stays 0 to mark the placement as unset. The
  // fields read before that, such as showCmd, are filled in all the same.
  EXPECT_FALSE(ParseWindowPlacement(wp, "2,3, 0,0, 0,0, 0,0,0,0"));
  EXPECT_EQ(wp.length, 0u);
  EXPECT_EQ(wp.showCmd, 3);
}

TEST(KeyValueTexts, IndexedKeysAndSubKeys) {
  int index = -1;
  EXPECT_EQ(MatchIndexedKey("EXPR[3]", "EXPR", &index), 0);
  EXPECT_EQ(index, 3);
  // The name must be followed directly by the bracket, so a longer key that merely starts with
  // EXPR does not match.
  EXPECT_NE(MatchIndexedKey("EXPRPERCENTWIDTH[3]", "EXPR", &index), 0);
  EXPECT_EQ(MatchIndexedKey("EXPRPERCENTWIDTH", "EXPR", &index), -1);
  char out[40];
  // Finds the item in any letter case and trims the blanks around its name and value. A missing
  // item gives an empty text and not the previous contents of the buffer.
  GetSubKey(out, sizeof out, "Height=-13, FStyle = 2 ,Name=Arial", "fstyle");
  EXPECT_STREQ(out, "2");
  GetSubKey(out, sizeof out, "Height=-13", "Name");
  EXPECT_STREQ(out, "");
}

TEST(KeyValueTexts, QuotedFields) {
  char text[] = "\"a\xFE" "b\" , next,\"c\"";
  char out[20];
  // Takes the field and its comma off the front of the text, which is changed in place, so
  // repeated calls walk a list. The blank after the comma stays.
  ParseQuotedField(out, sizeof out, text);
  EXPECT_STREQ(out, "a\r\nb");
  EXPECT_STREQ(text, " next,\"c\"");
  char empty[] = ",rest";
  ParseQuotedField(out, sizeof out, empty);
  EXPECT_STREQ(out, "");
  EXPECT_STREQ(empty, "rest");
  char plain[] = "plain";
  // Without an opening quote or a comma nothing is consumed, so a loop over such text must not
  // wait for it to become empty.
  ParseQuotedField(out, sizeof out, plain);
  EXPECT_STREQ(out, "");
  EXPECT_STREQ(plain, "plain");
}

TEST(KeyValueTexts, PlotLineWithDefaultWidthWritesOnlyColours) {
  TempFolder dir;
  PlotLineStyle style;
  style.lineColour = 4;
  style.textColour = 5;
  // The line width keeps its default here, so the width, pattern and rainbow items are left out.
  // The Curve line in kSettings has width 2 and lists them all.
  KeyTableRow row{"Curve", &style, kKeyPlotLineStyle};
  CKeyFile f;
  ASSERT_EQ(f.OpenWrite(dir.File("p.txt").c_str()), 0);
  f.WriteTable(&row, 1);
  f.Close();
  EXPECT_EQ(ReadBytes(dir.File("p.txt")), "Curve=Line=4,Text=5\r\n");
}

TEST(KeyValueTexts, NextFieldWalksACommaList) {
  // A writable array, since the cursor splits the text where it stands. Blanks before a field are
  // skipped, those behind it stay, and past the last field the result is empty.
  char text[] = " a, b ,c";
  FieldCursor cursor;
  cursor.pos = text;
  EXPECT_STREQ(NextField(cursor), "a");
  EXPECT_STREQ(NextField(cursor), "b ");
  EXPECT_STREQ(NextField(cursor), "c");
  EXPECT_STREQ(NextField(cursor), "");
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST_F(KeyFileTest, FontItemsMissingFromTheTextStayUnchanged) {
  // Height 10, face 0, style 4, colour 1. The text has no FStyle item, so style must still be 4
  // afterwards.
  KeyFont f{10, 0, 4, 1};
  ParseFont(f, "Height=-8, Name=Courier New, Color=NONE");
  EXPECT_EQ(f.height, -8);
  EXPECT_EQ(FontFaceName(f.face), "Courier New");
  EXPECT_EQ(f.style, 4);
  EXPECT_EQ(f.colour, 74);
}

}  // namespace
}  // namespace kv

#include <signal.h>
#include <sys/resource.h>

#include <vector>

namespace kv {
namespace {

// What the section handlers saw, in order.
std::vector<std::string> gVisits;

// Serves both directions, as a real handler must: mode 1 means writing and produces one key. When
// reading it takes the lines up to the next section and records them after the section name.
int Recorder(CKeyFile& f) {
  char name[100], line[kKeyLineSize];
  std::string visit = f.CurrentSectionName(name, sizeof name);
  if (f.mode == 1) return f.WriteString("Key", name);
  while (f.NextLine(line, sizeof line)) visit += std::string(" ") + line;
  gVisits.push_back(visit);
  return 0;
}

int Refuser(CKeyFile& f) {
  gVisits.push_back("refused");
  // Recorder reads the section to its end and returns 0, so the result is 15055. The visit is
  // recorded as well, after \"refused\".
  return Recorder(f) ? 1 : 15055;
}

TEST_F(KeyFileTest, SectionTableReadsSectionsInAnyOrderAndSkipsUnknownOnes) {
  KeySectionRow rows[] = {{"Main", &Recorder}, {"Global Settings", &Recorder}, {"Tip", &Recorder}};
  dir_.Write("s.dat",
             "stray=1\r\n[tip]\r\nShow=1\r\n[Other]\r\nX=1\r\n[Gizmo]\r\n[MAIN]\r\nA=1\r\nB=2\r\n"
             "[Global Settings]\r\n");
  CKeyFile in;
  ASSERT_EQ(in.OpenRead(dir_.File("s.dat").c_str()), 0);
  gVisits.clear();
  EXPECT_EQ(in.ProcessSections(rows, 3), 0);
  in.Close();
  // The line before the first section and the two unlisted sections are skipped. Names match in
  // any letter case but are reported as the file spells them, and the order is that of the file,
  // not of the table.
  EXPECT_EQ(gVisits, (std::vector<std::string>{"tip Show=1", "MAIN A=1 B=2", "Global Settings"}));

  // Writing follows the table's order.
  CKeyFile out;
  ASSERT_EQ(out.OpenWrite(dir_.File("w.dat").c_str()), 0);
  EXPECT_EQ(out.ProcessSections(rows, 3), 0);
  EXPECT_EQ(out.Close(), 0);
  EXPECT_EQ(ReadBytes(dir_.File("w.dat")),
            "[Main]\r\nKey=Main\r\n\r\n[Global Settings]\r\nKey=Global Settings\r\n\r\n[Tip]\r\nKey=Tip\r\n");
}

// A section name may stand several times in a row (the probe's one per
// analysis): each one reaches its handler, empty ones too.
TEST_F(KeyFileTest, SectionTableReadsARepeatedSectionEachTime) {
  KeySectionRow rows[] = {{"Probe", &Recorder}, {"Tip", &Recorder}};
  dir_.Write("s.dat", "[Probe]\r\nA=1\r\n[Probe]\r\n[PROBE]\r\nA=3\r\n[Tip]\r\n[Tip]\r\nShow=1\r\n");
  CKeyFile in;
  ASSERT_EQ(in.OpenRead(dir_.File("s.dat").c_str()), 0);
  gVisits.clear();
  EXPECT_EQ(in.ProcessSections(rows, 2), 0);
  // An empty section must not be merged with the next one of the same name; the second visit is
  // the bare \"Probe\".
  EXPECT_EQ(gVisits, (std::vector<std::string>{"Probe A=1", "Probe", "PROBE A=3", "Tip", "Tip Show=1"}));
}

TEST_F(KeyFileTest, SectionTableStopsAtTheFirstHandlerError) {
  KeySectionRow rows[] = {{"A", &Recorder}, {"B", &Refuser}};
  dir_.Write("s.dat", "[A]\r\n[B]\r\nk=1\r\n[A]\r\n");
  CKeyFile in;
  ASSERT_EQ(in.OpenRead(dir_.File("s.dat").c_str()), 0);
  gVisits.clear();
  EXPECT_EQ(in.ProcessSections(rows, 2), 15055);
  // The last [A] is missing from the list: the error ends the walk and is returned as it is.
  EXPECT_EQ(gVisits, (std::vector<std::string>{"A", "refused", "B k=1"}));
}

// The settings are replaced only by a complete file: a write cut short by a
// full disk (here a file-size limit), or a writer that never finished,
// leaves the file as it was, and no temporary behind.
TEST_F(KeyFileTest, AFailedWriteKeepsTheOldFile) {
  const std::string path = dir_.File("krvn.dat");
  dir_.Write("krvn.dat", "[Main]\r\nFileType=KRVN.DAT\r\n");
  const std::string old = ReadBytes(path);
  // Lists the folder, so a temporary file left behind shows up as a second name.
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) names.push_back(e.path().filename());
    return names;
  };
  const std::string big(64 * 1024, 'x');

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process, so it has to be ignored before the limit is lowered.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
  rlimit limited = saved;
  // Lowers only the soft limit, which a process may raise again without special rights. 4096 bytes
  // are far less than the 64 KB to be written.
  limited.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  int code = 0;
  {
    CKeyFile f;
    ASSERT_EQ(f.OpenWrite(path.c_str()), 0);
    f.WriteString("Text", big.c_str());
    // The write error has to be reported here, since the result of WriteString is not looked at.
    code = f.Close();
  }
  // The limit holds for the whole process, so it is restored before the checks and before the
  // large write at the end.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_NE(code, 0);
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(files(), std::vector<std::string>{"krvn.dat"});

  {
    CKeyFile f;
    ASSERT_EQ(f.OpenWrite(path.c_str()), 0);
    // No Close follows. The object is destroyed at the brace, and that must discard the new text
    // and not put it in place of the old file.
    f.WriteString("Half", "written");
  }
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(files(), std::vector<std::string>{"krvn.dat"});

  // Without the limit the same write replaces the file whole.
  CKeyFile f;
  ASSERT_EQ(f.OpenWrite(path.c_str()), 0);
  f.WriteString("Text", big.c_str());
  EXPECT_EQ(f.Close(), 0);
  EXPECT_EQ(ReadBytes(path), "Text=" + big + "\r\n");
  EXPECT_EQ(files(), std::vector<std::string>{"krvn.dat"});
}

}  // namespace
}  // namespace kv
