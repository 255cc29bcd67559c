/*
 * Exercises the text layer below the netlist reader, from single characters up to whole
 * statements. The low-level helpers skip or blank out comments and recognise dot keywords;
 * SpiceSource gathers a statement and its '+' lines into one upper-cased text, which
 * SplitSpiceFields cuts into fields. Blanking keeps the length of the text, so offsets in it still
 * match the source.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netlist/spice_text.h"

using namespace kv;

TEST(SpiceText, SkipBlanksAndComments) {
  // Each row: text, comment mode, the text left after the skip.
  struct Case { const char* text; bool comments; const char* rest; };
  // With comments on, the skip also passes line breaks, comment lines and a '+' with the blanks
  // after it; with them off, the fourth row stops at the ';'.
  const Case cases[] = {
    {"  ; note\r\n+ R1", true, "R1"},
    {"\n* a comment line\nR1", true, "R1"},
    {"\nR1", true, "R1"},
    {"  ; note\r\n+ R1", false, "; note\r\n+ R1"},
    {"\n  + \t R2 5", true, "R2 5"},
    {"", true, ""},
  };
  for (const Case& c : cases) {
    const char* p = c.text;
    int n = SkipBlanksAndComments(&p, c.comments);
    EXPECT_STREQ(p, c.rest) << c.text;
    EXPECT_EQ(n, int(p - c.text));
  }
}

TEST(SpiceText, BlankOutCommentsKeepsPositions) {
  char text[] = "R1 1 2 ; c\r\n+ 10K\r\n* x\r\nC1";
  // Eight blanks follow the 2: its own, three for '; c', two for the line break and two for '+ '.
  BlankOutComments(text, 1);
  EXPECT_STREQ(text, "R1 1 2        10K       C1");
  char tabs[] = "A\tB\r\nC";
  BlankOutComments(tabs, 0);
  EXPECT_STREQ(tabs, "A B  C");
}

TEST(SpiceText, LineBreaksAndPageEdits) {
  EXPECT_EQ(NormalizeLineBreaks("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(NormalizeLineBreaks("\n"), "\r\n");
  TextPage page("R1 1 2 1K\r\nC1 2 0 1U");
  EXPECT_EQ(page.GetTextLineCount(), 2);
  page.DeleteTextLine(1);  // the last line: its text goes, the break before it stays
  EXPECT_EQ(page.Text(), "R1 1 2 1K\r\n");
  // The kept break opens an empty last line, which still counts.
  EXPECT_EQ(page.GetTextLineCount(), 2);
  page.InsertTextLine(0, "", 128);
  EXPECT_EQ(page.Text(), "\r\nR1 1 2 1K\r\n");
  page.InsertTextLine(1, "A\nB", 128);
  EXPECT_EQ(page.Text(), "\r\nA\r\nB\r\nR1 1 2 1K\r\n");
  // The inserted text holds a break and so takes two lines, moving R1 from index 1 to 3.
  EXPECT_EQ(page.GetTextLine(3), "R1 1 2 1K");
}

TEST(SpiceText, DotKeywordsAndHelpTopics) {
  // The result is the length matched, 0 for no match: .INC and .FUNC are accepted as other
  // spellings, while .PARAMX fails because the keyword must end there.
  EXPECT_EQ(MatchDotKeyword(".include x", kDotInclude), 8);
  EXPECT_EQ(MatchDotKeyword(".INC x", kDotInclude), 4);
  EXPECT_EQ(MatchDotKeyword(".FUNC F(X) X", kDotParam), 5);
  EXPECT_EQ(MatchDotKeyword(".PARAMETERS(A)", kDotParameters), 11);
  EXPECT_EQ(MatchDotKeyword(".PARAMX", kDotParam), 0);
  EXPECT_EQ(MatchDotKeyword(".LIB", kDotLibrary), 4);
  // The exact form is case-sensitive, unlike the one above.
  EXPECT_EQ(MatchDotKeywordExact(".model X D", kDotModel), 0);
  EXPECT_EQ(MatchDotKeywordExact(".MODEL X D", kDotModel), 6);
  // Each row: text, window kind (1 circuit, 2 SPICE text), editor active, topic.
  struct Case { const char* text; int window; bool editor; int topic; };
  const Case cases[] = {
    {".tran 1n 1u", 2, true, 7006}, {"  .TRAN(1n)", 2, true, 7006}, {".TRANX", 2, true, 0},
    {".DEFINE A 1", 2, true, 0},    {".DEFINE A 1", 1, false, 7020}, {"R1 1 2 1K", 1, false, 0},
    {"R1 1 2 1K", 2, true, 6002},   {"q1 1 2 3 Q", 2, true, 6006},  {"A1 1 2", 2, true, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GetTextHelpTopic(c.text, c.window, c.editor), c.topic) << c.text;
}

TEST(SpiceText, StatementsAndFields) {
  SpiceSource s("title\n\nr1 1 2\n+ 10k ; comment\n* note\n+ tc=1\nC1 \"a b\" 0\n", "f.ckt");
  SpiceStatement st;
  ASSERT_TRUE(s.Read(st));
  EXPECT_EQ(st.text, "TITLE");
  ASSERT_TRUE(s.Read(st));
  // Line breaks, continuation marks and comments become blanks in place.
  EXPECT_EQ(st.text, "R1 1 2   10K                    TC=1");
  EXPECT_EQ(st.line, 2);
  EXPECT_EQ(st.position, 7);
  ASSERT_TRUE(s.Read(st));
  EXPECT_EQ(st.text, "C1 \"A B\" 0");
  EXPECT_FALSE(s.Read(st));
  std::vector<std::string> f;
  SplitSpiceFields("E1 1 0 VALUE={V(2)*2} \"a b\"", f);
  // Brackets, braces and '=' become fields of their own, '*2' stays whole, and a quoted field
  // keeps its quotes and inner blank.
  const std::vector<std::string> want = {"E1", "1", "0", "VALUE", "=", "{", "V", "(", "2", ")", "*2", "}", "\"a b\""};
  EXPECT_EQ(f, want);
}

// A '+' line continues the statement above it whatever comment or empty
// lines stand between; each row: the text and the statements it holds.
TEST(SpiceText, ContinuationOverEmptyAndCommentLines) {
  struct Case {
    const char* text;
    std::vector<std::string> statements;
  } cases[] = {
      {"R1 1 2\n\n+ 10K\n", {"R1 1 2 10K"}},
      {"R1 1 2\n; a note\n+ 10K\n", {"R1 1 2 10K"}},
      {"R1 1 2\n   ; a note\n\t\n+ 10K\n", {"R1 1 2 10K"}},
      {"R1 1 2\n* a note\n\n+ 10K\nC1 2 0\n+ 1U\n", {"R1 1 2 10K", "C1 2 0 1U"}},
      {"R1 1 2\r\n\r\n+ 10K\r\n", {"R1 1 2 10K"}},
      {"\tR1\t1 2 10K\n", {"R1 1 2 10K"}},
  };
  for (const Case& k : cases) {
    SpiceSource s(k.text, "f.ckt");
    std::vector<std::string> got;
    SpiceStatement st;
    while (s.Read(st)) {
      if (st.text.empty()) continue;
      std::vector<std::string> f;
      SplitSpiceFields(st.text, f);
      std::string joined;
      // Single blanks between fields hide the padding left by blanked breaks and comments, so rows
      // compare by content.
      for (const auto& field : f) joined += (joined.empty() ? "" : " ") + field;
      got.push_back(joined);
    }
    EXPECT_EQ(got, k.statements) << k.text;
  }
}
