// SPICE-like text: comments, continuation marks and line breaks, the dot
// keywords and commands, logical statements read from a text with their
// line numbers, and the splitting of a statement into fields.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class CTextStream;

// --- Text page services -------------------------------------------------

// The text itself when every LF already follows a CR, else a copy with
// CR LF breaks.
std::string NormalizeLineBreaks(std::string_view text);

// Skips blanks; in comment mode also ';' comments, '*' comment lines and '+'
// continuation marks after a line break. Advances *text; returns the count
// of characters passed.
int SkipBlanksAndComments(const char** text, bool commentMode);

// Mode non-zero: comments, comment lines, continuation marks and line breaks
// become spaces, words keep their positions. Mode 0: every blank character
// other than the space becomes a space.
void BlankOutComments(char* text, int mode);

// Normalises a statement in place: tabs become blanks, a '*' line is blanked;
// keepLines 0 joins "\n+" continuations and blanks ';' comments; keepLines 1
// keeps them. Returns the length.
int BlankSpiceComments(char* text, int length, int keepLines);

// A text page held as one CR LF buffer, with the line services callers use.
class TextPage {
 public:
  explicit TextPage(std::string text = {}) : text_(std::move(text)) {}
  const std::string& Text() const { return text_; }
  int GetTextLineCount() const;
  std::string GetTextLine(int line) const;
  void DeleteTextLine(int line);
  // Inserts the text before the line; flag 128 also inserts a CR LF after it.
  void InsertTextLine(int line, std::string_view text, int flag);

 private:
  int LineIndex(int line) const;  // start offset, -1 when no such line
  int LineLength(int line) const;
  std::string text_;
};

// --- Dot keywords and commands ------------------------------------------

enum DotKeyword {
  kDotInclude = 0, kDotInc, kDotParameters, kDotDefine, kDotIc, kDotNodeset, kDotOptions,
  kDotOpt, kDotSkipLLoop, kDotModel, kDotLibrary, kDotLib, kDotMacro, kDotParam, kDotFunc,
  kDotLoadop, kDotTr, kDotHelp, kDotTf, kDotSens, kDotKeywordCount
};

// Length of the keyword when the text begins with it (case ignored) followed
// by a blank, the end or "("; else 0. Indexes 0, 6, 10 and 13 also try their
// companion (.INC, .OPT, .LIB, .FUNC).
int MatchDotKeyword(const char* text, int keyword);
int MatchDotKeywordExact(const char* text, int keyword);

struct DotCommandRow {
  const char* name;   // without the dot
  int helpCode;
  int flags;          // 1 schematic text, 2 SPICE text, 4 also in subcircuit scopes
  int handler;        // DotHandler code, 0 none
};

enum DotHandler {
  kHandleNone = 0, kHandleModel, kHandleDc, kHandleOp, kHandleTf, kHandleNodesetIc,
  kHandleSens, kHandleInclude, kHandleLib, kHandleAc, kHandleNoise, kHandleTran,
  kHandlePrintPlot, kHandleOptions, kHandleSkipLLoop, kHandleTemp, kHandleParam,
  kHandleFunc, kHandleLoadop, kHandleTr, kHandleGlobal,
};

const DotCommandRow* DotCommandTable(int* count);

// Help topic of a line: a dot command's code (rows allowed in schematic text
// when windowKind is 1, in SPICE text when 2), or 6000 + the component-kind
// row of an element letter when editorActive; 0 for none.
int GetTextHelpTopic(std::string_view text, int windowKind, bool editorActive);

// --- Logical statements ---------------------------------------------------

// One statement read from a text: continuation lines joined, comments
// removed, upper-cased.
struct SpiceStatement {
  std::string text;
  int line = 0;       // first line of the statement, from 0
  long position = 0;  // offset of its first character in the text
};

// Reads the logical statements of one text (a file, a window's text or a
// library's) through the program's one SPICE line reader
// (CTextStream::ReadSpiceLine): continuation lines joined over comment and
// empty lines, comments blanked, upper-cased.
class SpiceSource {
 public:
  SpiceSource();
  SpiceSource(std::string text, std::string fileName);
  ~SpiceSource();
  SpiceSource(SpiceSource&&) noexcept;
  SpiceSource& operator=(SpiceSource&&) noexcept;
  // Reads a whole file; 0 or 16000 + errno. Files over limitBytes are refused
  // (16027, file too large).
  int OpenFile(const std::string& path, long offset = 0, long limitBytes = 256L << 20);
  // Reads the text from the offset on; line is the line number there.
  void Attach(std::string text, std::string fileName, long offset = 0, int line = 0);
  bool More() const;
  // Next statement; keepLines keeps line breaks and continuation marks (the
  // statement is still upper-cased). An empty or comment line is a
  // statement of its own with an empty text. Returns false at the end of
  // the text (or when memory runs out, which the reader reports).
  bool Read(SpiceStatement& out, bool keepLines = false);
  // Next physical line (no joining); false at the end.
  bool ReadRawLine(std::string& out);
  // Passes over the title of a SPICE text: its first logical line, whatever
  // it holds (with the empty, comment and '+' lines that follow it).
  bool SkipTitleLine();
  const std::string& FileName() const { return *fileName_; }
  const std::string& Text() const { return *text_; }
  int LineCount() const;
  int CurrentLine() const;
  long Position() const;

 private:
  class Window;
  std::unique_ptr<std::string> text_, fileName_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<CTextStream> stream_;
};

// Splits a statement into fields: "(", ")", ",", "=", "{" and "}" are fields
// of their own; a quoted text is one field; a '[' group is kept in its field.
void SplitSpiceFields(std::string_view statement, std::vector<std::string>& fields);

}  // namespace kv
