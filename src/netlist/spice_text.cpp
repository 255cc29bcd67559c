/*
 * Prepares SPICE text for use and reads it statement by statement. Blank skipping and statement
 * blanking go through the functions that GetSpiceTextHooks supplies, while keyword matching, help
 * lookup and field splitting work on the characters directly. TextPage finds its lines by scanning
 * one buffer anew on each call. SpiceSource loads a text through OpenFile or Attach and gives it
 * to a CTextStream through a Window. Read and ReadRawLine then move that stream's one position and
 * line counter, so each starts where the other stopped.
 */
#include "netlist/spice_text.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "core/heap_string.h"
#include "core/str_array.h"
#include "core/text_stream.h"
#include "netlist/netlist_text.h"
#include "platform/files.h"

namespace kv {

// Only an LF without a CR before it gains one, so "a\nb\r\n" becomes "a\r\nb\r\n" and a second
// pass changes nothing. A lone CR is kept as it is.
std::string NormalizeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

namespace {
bool IsBlankChar(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }
}  // namespace

int SkipBlanksAndComments(const char** text, bool commentMode) {
  return GetSpiceTextHooks().skipBlanksAndComments(text, commentMode ? 1 : 0);
}

void BlankOutComments(char* text, int mode) {
  if (!text) return;
  if (mode == 0) {
    for (char* p = text; *p; ++p)
      if (IsBlankChar(*p)) *p = ' ';
    return;
  }
  // Works in place without changing the length, so offsets into the text stay valid. The scanner
  // must run before its stretch is overwritten, as it reads those characters. The rest of a word
  // is then passed over whole, so a '*' or '+' inside "a*b" is never offered to the scanner, while
  // a ';' ends the word.
  char* p = text;
  while (*p) {
    const char* q = p;
    SkipBlanksAndComments(&q, true);
    while (p < q) *p++ = ' ';
    while (*p && !IsBlankChar(*p) && *p != ';') ++p;
  }
}

int BlankSpiceComments(char* text, int length, int keepLines) {
  return GetSpiceTextHooks().blankSpiceComments(text, length, keepLines);
}

// --- TextPage --------------------------------------------------------------

int TextPage::LineIndex(int line) const {
  if (line < 0) return -1;
  size_t pos = 0;
  for (int i = 0; i < line; ++i) {
    size_t e = text_.find('\n', pos);
    if (e == std::string::npos) return -1;
    pos = e + 1;
  }
  if (pos > text_.size()) return -1;
  if (pos == text_.size() && line > 0 && text_.empty()) return -1;
  return int(pos);
}

int TextPage::LineLength(int line) const {
  int a = LineIndex(line);
  if (a < 0) return 0;
  size_t e = text_.find('\n', size_t(a));
  size_t end = e == std::string::npos ? text_.size() : e;
  // The test against the start keeps an empty line from looking at the character before it, which
  // belongs to the previous line or lies before the buffer.
  if (end > size_t(a) && text_[end - 1] == '\r') --end;
  return int(end - size_t(a));
}

int TextPage::GetTextLineCount() const {
  // Starts at 1 to agree with LineIndex: an empty text has one line, and a final LF opens another,
  // empty one.
  int n = 1;
  for (char c : text_)
    if (c == '\n') ++n;
  return n;
}

std::string TextPage::GetTextLine(int line) const {
  int a = LineIndex(line);
  if (a < 0) return {};
  return text_.substr(size_t(a), size_t(LineLength(line)));
}

void TextPage::DeleteTextLine(int line) {
  int a = LineIndex(line);
  if (a < 0) return;
  int b = LineIndex(line + 1);
  if (b < 0) b = int(text_.size());
  text_.erase(size_t(a), size_t(b - a));
}

void TextPage::InsertTextLine(int line, std::string_view text, int flag) {
  int c = LineIndex(line);
  // A line just past the last one goes to the end of the last line, with no break put in front. A
  // line further out gives -1 here and falls to the end of the text below; a negative line goes to
  // the start.
  if (c < 0) c = line >= 1 ? LineIndex(line - 1) + LineLength(line - 1) : 0;
  if (c < 0) c = int(text_.size());
  std::string normal = NormalizeLineBreaks(text);
  if (!normal.empty()) text_.insert(size_t(c), normal);
  // Counts from the normalised size, since added CRs can make it longer than the text passed in.
  if (flag == 128) text_.insert(size_t(c) + normal.size(), "\r\n");
}

// --- Dot keywords ----------------------------------------------------------

namespace {

// Indexed by DotKeyword, so the order must follow that enum. The names must be upper case, because
// MatchOne raises only the text's side.
constexpr const char* kDotKeywords[kDotKeywordCount] = {
  ".INCLUDE", ".INC", ".PARAMETERS", ".DEFINE", ".IC", ".NODESET", ".OPTIONS", ".OPT",
  ".SKIP_L_LOOP", ".MODEL", ".LIBRARY", ".LIB", ".MACRO", ".PARAM", ".FUNC", ".LOADOP",
  ".TR", ".HELP", ".TF", ".SENS",
};

int MatchOne(const char* text, int keyword, bool exact) {
  const char* k = kDotKeywords[keyword];
  size_t n = std::strlen(k);
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (!c) return 0;
    if (exact ? c != k[i] : AsciiUpper(c) != k[i]) return 0;
  }
  // The keyword must end here, so ".INCLUDE" does not match ".INC". That is why the two spellings
  // are tried separately.
  char after = text[n];
  if (after == 0 || IsBlankChar(after) || after == '(') return int(n);
  return 0;
}

// Works one way only: asking for kDotInclude also accepts ".INC" and returns 4, but asking for
// kDotInc does not accept ".INCLUDE".
int Companion(int keyword) {
  switch (keyword) {
    case kDotInclude: return kDotInc;
    case kDotOptions: return kDotOpt;
    case kDotLibrary: return kDotLib;
    case kDotParam: return kDotFunc;
    default: return -1;
  }
}

int Match(const char* text, int keyword, bool exact) {
  if (!text || keyword < 0 || keyword >= kDotKeywordCount) return 0;
  int n = MatchOne(text, keyword, exact);
  if (n == 0 && Companion(keyword) >= 0) n = MatchOne(text, Companion(keyword), exact);
  return n;
}

// The flags are bits, so 7 means 1, 2 and 4 together. A row with help code 0 is a known command
// for which GetTextHelpTopic returns no topic.
constexpr DotCommandRow kDotCommands[] = {
  {"MODEL", 7000, 7, kHandleModel},      {"DC", 7001, 2, kHandleDc},
  {"OP", 7002, 2, kHandleOp},            {"TF", 7023, 2, kHandleTf},
  {"NODESET", 7003, 7, kHandleNodesetIc}, {"SENS", 7027, 2, kHandleSens},
  {"PROBE", 0, 2, kHandleNone},          {"INC", 7016, 7, kHandleInclude},
  {"INCLUDE", 7016, 7, kHandleInclude},  {"LIB", 7015, 3, kHandleLib},
  {"LIBRARY", 7015, 3, kHandleLib},      {"AC", 7004, 2, kHandleAc},
  {"NOISE", 7005, 2, kHandleNoise},      {"DISTO", 0, 2, kHandleNone},
  {"TRAN", 7006, 2, kHandleTran},        {"IC", 7007, 7, kHandleNodesetIc},
  {"FOUR", 0, 2, kHandleNone},           {"PRINT", 7008, 2, kHandlePrintPlot},
  {"WIDTH", 0, 2, kHandleNone},          {"PLOT", 7014, 2, kHandlePrintPlot},
  {"OPTIONS", 7009, 3, kHandleOptions},  {"SKIP_L_LOOP", 0, 1, kHandleSkipLLoop},
  {"TEMP", 7013, 2, kHandleTemp},        {"END", 7010, 2, kHandleNone},
  {"SUBCKT", 7011, 3, kHandleNone},      {"ENDS", 7012, 3, kHandleNone},
  {"MACRO", 7017, 1, kHandleNone},       {"DEFINE", 7020, 1, kHandleNone},
  {"OPT", 7009, 3, kHandleOptions},      {"PARAMETERS", 7021, 1, kHandleNone},
  {"PARAM", 7018, 7, kHandleParam},      {"FUNC", 7029, 7, kHandleFunc},
  {"LOADOP", 7022, 3, kHandleLoadop},    {"TR", 7028, 3, kHandleTr},
  {"TIE", 7024, 1, kHandleNone},         {"HELP", 7025, 1, kHandleNone},
  {"GLOBAL", 0, 2, kHandleGlobal},
};

// The help topic of an element letter: 6000 + the first component-kind row
// with that SPICE letter.
struct LetterTopic { char letter; int topic; };
constexpr LetterTopic kLetterTopics[] = {
  {'V', 6001}, {'R', 6002}, {'L', 6003}, {'C', 6004}, {'D', 6005}, {'Q', 6006}, {'M', 6008},
  {'K', 6010}, {'I', 6011}, {'T', 6015}, {'U', 6016}, {'X', 6019}, {'J', 6024}, {'G', 6026},
  {'F', 6027}, {'E', 6028}, {'H', 6029}, {'B', 6048}, {'N', 6054}, {'O', 6055}, {'S', 6115},
  {'W', 6116},
};

}  // namespace

int MatchDotKeyword(const char* text, int keyword) { return Match(text, keyword, false); }
int MatchDotKeywordExact(const char* text, int keyword) { return Match(text, keyword, true); }

// The count may be null when the caller does not need it. The rows are static, so the pointer
// stays valid and must not be freed.
const DotCommandRow* DotCommandTable(int* count) {
  if (count) *count = int(sizeof kDotCommands / sizeof kDotCommands[0]);
  return kDotCommands;
}

int GetTextHelpTopic(std::string_view text, int windowKind, bool editorActive) {
  size_t i = 0;
  while (i < text.size() && IsBlankChar(text[i])) ++i;
  if (i >= text.size()) return 0;
  if (text[i] == '.') {
    std::string_view rest = text.substr(i + 1);
    // Any window kind other than 1 counts as SPICE text. ".tran 1n" gives 7006 there, but 0 for
    // kind 1, because the TRAN row has flag 2 alone.
    int bit = windowKind == 1 ? 1 : 2;
    for (const DotCommandRow& row : kDotCommands) {
      if (!(row.flags & bit)) continue;
      size_t n = std::strlen(row.name);
      // The text is a view without a terminator, so its length is checked before the name is
      // compared.
      if (rest.size() < n) continue;
      bool same = true;
      for (size_t k = 0; k < n && same; ++k) same = AsciiUpper(rest[k]) == row.name[k];
      if (!same) continue;
      if (rest.size() == n || IsBlankChar(rest[n]) || rest[n] == '(') return row.helpCode;
    }
    return 0;
  }
  // Only element letters depend on editorActive; dot commands were settled above. "r1 1 0 1k"
  // gives 6002.
  if (!editorActive) return 0;
  char c = AsciiUpper(text[i]);
  for (const LetterTopic& t : kLetterTopics)
    if (t.letter == c) return t.topic;
  return 0;
}

// --- SpiceSource -------------------------------------------------------------

// The text as the stream reads a window's text held as one string.
class SpiceSource::Window : public TextWindowSource {
 public:
  explicit Window(const std::string* text) : text_(text) {}
  const char* DirectText() override { return text_->c_str(); }
  const char* EditorBuffer() override { return text_->c_str(); }
  int EditorTextLength() override { return int(text_->size()); }
  int LineFromChar(int position) override {
    int line = 0;
    for (int i = 0; i < position && i < int(text_->size()); ++i)
      if ((*text_)[size_t(i)] == '\n') ++line;
    return line;
  }
  // A line past the end gives the text's size, unlike TextPage, which returns -1.
  int LineIndex(int line) override {
    size_t pos = 0;
    for (int i = 0; i < line && pos < text_->size(); ++i) {
      const size_t e = text_->find('\n', pos);
      pos = e == std::string::npos ? text_->size() : e + 1;
    }
    return int(pos);
  }
  int LineCount() override {
    int n = 0;
    for (char c : *text_)
      if (c == '\n') ++n;
    // A final LF does not open another line here: "a\nb\n" and "a\nb" both count 2, and an empty
    // text counts 0.
    return text_->empty() || text_->back() == '\n' ? n : n + 1;
  }

 private:
  const std::string* text_;
};

SpiceSource::SpiceSource() : SpiceSource(std::string(), std::string()) {}

// The members are built in their declared order, so text_ exists before window_ takes its pointer.
// Changing that order in the class would pass an unbuilt pointer on.
SpiceSource::SpiceSource(std::string text, std::string fileName)
    : text_(std::make_unique<std::string>()), fileName_(std::make_unique<std::string>()),
      window_(std::make_unique<Window>(text_.get())), stream_(std::make_unique<CTextStream>()) {
  Attach(std::move(text), std::move(fileName));
}

// Defined here because the unique_ptr members need the full Window and CTextStream types to delete
// them.
SpiceSource::~SpiceSource() = default;
// The string and the window live on the heap, so a move leaves their addresses, and the pointers
// between them, unchanged. The source moved from holds null pointers and must be assigned to
// before further use.
SpiceSource::SpiceSource(SpiceSource&&) noexcept = default;
SpiceSource& SpiceSource::operator=(SpiceSource&&) noexcept = default;

// Attach is reached only after a successful read, so on failure the earlier text and position
// remain.
int SpiceSource::OpenFile(const std::string& path, long offset, long limitBytes) {
  std::FILE* f = platform::OpenFile(path, "rb");
  if (!f) return 16000 + (errno ? errno : ENOENT);
  int64_t size = platform::GetOpenFileLength(f);
  // A negative length is reported with the same code as a file over the limit.
  if (size < 0 || size > limitBytes) {
    std::fclose(f);
    return 16027;  // EFBIG: file too large
  }
  std::string text(size_t(size), '\0');
  size_t got = size ? std::fread(text.data(), 1, size_t(size), f) : 0;
  // A folder opens like a file on some systems and fails only when read.
  const int readError = std::ferror(f) ? (errno ? errno : EIO) : 0;
  std::fclose(f);
  if (readError) return 16000 + readError;
  // Drops the zero bytes left over when fewer bytes arrive than the length promised.
  text.resize(got);
  // Count the lines before the offset so line numbers stay those of the file.
  int line = 0;
  const long stop = offset < long(text.size()) ? std::max(offset, 0L) : long(text.size());
  for (long i = 0; i < stop; ++i)
    if (text[size_t(i)] == '\n') ++line;
  Attach(std::move(text), path, stop, line);
  return 0;
}

void SpiceSource::Attach(std::string text, std::string fileName, long offset, int line) {
  // A NUL byte ends the text: the statement reader works on C strings.
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  *text_ = std::move(text);
  *fileName_ = std::move(fileName);
  // Clamped after the cut at the NUL, which can leave the text shorter than the offset. The line
  // number is taken as given, so the caller must pass the one that belongs to the offset.
  const long start = std::min<long>(std::max(offset, 0L), long(text_->size()));
  stream_->AttachWindow(window_.get(), line, int(start));
}

bool SpiceSource::More() const { return stream_->HasInput(); }

int SpiceSource::LineCount() const { return window_->LineCount(); }
int SpiceSource::CurrentLine() const { return stream_->line; }
long SpiceSource::Position() const { return stream_->Tell(); }

bool SpiceSource::ReadRawLine(std::string& out) {
  if (!More()) return false;
  const size_t pos = size_t(stream_->readPos);
  const size_t e = text_->find('\n', pos);
  const size_t end = e == std::string::npos ? text_->size() : e;
  out.assign(*text_, pos, end - pos);
  if (!out.empty() && out.back() == '\r') out.pop_back();
  // The line was copied straight from the text, so the stream's position and line must be moved on
  // here for the next read to continue after it.
  stream_->Seek(long(e == std::string::npos ? text_->size() : e + 1));
  ++stream_->line;
  return true;
}

bool SpiceSource::SkipTitleLine() {
  SpiceStatement title;
  return Read(title);
}

bool SpiceSource::Read(SpiceStatement& out, bool keepLines) {
  out.text.clear();
  // The statement's first character, as the reader passes blanks and tabs.
  long start = stream_->readPos;
  while (start < long(text_->size()) && ((*text_)[size_t(start)] == ' ' || (*text_)[size_t(start)] == '\t')) ++start;
  char* field = nullptr;
  const int r = stream_->ReadSpiceLine(field, keepLines ? kSpiceRaw : 0);
  if (r) {
    // The buffer is released on this path too. The statement's text is then empty, but its line
    // and position keep their former values.
    FreeAndNull(field);
    return false;
  }
  out.line = stream_->statementLine;
  out.position = start;
  out.text = field ? field : "";
  FreeAndNull(field);
  if (keepLines) out.text = AsciiUpperString(std::move(out.text));
  return true;
}

// "V1 (a b) dc=5" gives V1, (, a, b, ), dc, = and 5. Earlier contents of the vector are dropped.
void SplitSpiceFields(std::string_view s, std::vector<std::string>& fields) {
  fields.clear();
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c == '(' || c == ')' || c == ',' || c == '=' || c == '{' || c == '}') {
      fields.emplace_back(1, c);
      ++i;
      continue;
    }
    if (c == '"') {
      size_t e = s.find('"', i + 1);
      // An unclosed quote takes the rest of the statement. The quote marks stay in the field.
      if (e == std::string_view::npos) e = s.size() - 1;
      fields.emplace_back(s.substr(i, e - i + 1));
      i = e + 1;
      continue;
    }
    // The first character is neither a blank, a separator nor a quote, so j moves at least one
    // step and the outer loop cannot stall. A quote ends the word: a"b c" gives a and "b c".
    // Square brackets are ordinary characters, so v[3] stays whole.
    size_t j = i;
    while (j < s.size()) {
      char d = s[j];
      if (d == ' ' || d == '\t' || d == '\r' || d == '\n' || d == '(' || d == ')' || d == ',' ||
          d == '=' || d == '{' || d == '}' || d == '"')
        break;
      ++j;
    }
    fields.emplace_back(s.substr(i, j - i));
    i = j;
  }
}

}  // namespace kv
