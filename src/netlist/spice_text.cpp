#include "netlist/spice_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "netlist/netlist_text.h"
#include "platform/files.h"

namespace kv {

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
  const char* p = *text;
  if (!commentMode) {
    while (*p && IsBlankChar(*p)) ++p;
  } else {
    for (;;) {
      if (!*p) break;
      if (*p == ';') {
        while (*p && *p != '\r' && *p != '\n') ++p;
        continue;
      }
      if (*p == '\n') {
        ++p;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '*') {
          while (*p && *p != '\r' && *p != '\n') ++p;
          continue;
        }
        if (*p == '+') {
          ++p;
          continue;
        }
        if (*p && IsBlankChar(*p)) continue;
        break;
      }
      if (IsBlankChar(*p)) {
        ++p;
        continue;
      }
      break;
    }
  }
  int n = int(p - *text);
  *text = p;
  return n;
}

void BlankOutComments(char* text, int mode) {
  if (!text) return;
  if (mode == 0) {
    for (char* p = text; *p; ++p)
      if (IsBlankChar(*p)) *p = ' ';
    return;
  }
  char* p = text;
  while (*p) {
    const char* q = p;
    SkipBlanksAndComments(&q, true);
    while (p < q) *p++ = ' ';
    while (*p && !IsBlankChar(*p) && *p != ';') ++p;
  }
}

int BlankSpiceComments(char* text, int length, int keepLines) {
  bool lineStart = true;
  for (int i = 0; i < length; ++i) {
    char c = text[i];
    if (c == '\t') c = text[i] = ' ';
    if (lineStart) {
      int j = i;
      while (j < length && text[j] == ' ') ++j;
      if (j < length && text[j] == '*') {
        while (j < length && text[j] != '\r' && text[j] != '\n') text[j++] = ' ';
        i = j - 1;
        lineStart = false;
        continue;
      }
      lineStart = false;
    }
    if (c == '\n') {
      lineStart = true;
      if (!keepLines) {
        int j = i + 1;
        while (j < length && text[j] == ' ') ++j;
        if (j < length && text[j] == '+') {
          text[i] = ' ';
          text[j] = ' ';
          if (i > 0 && text[i - 1] == '\r') text[i - 1] = ' ';
          lineStart = false;
        }
      }
      continue;
    }
    if (c == ';' && !keepLines) {
      while (i < length && text[i] != '\r' && text[i] != '\n') text[i++] = ' ';
      --i;
    }
  }
  return length;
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
  if (end > size_t(a) && text_[end - 1] == '\r') --end;
  return int(end - size_t(a));
}

int TextPage::GetTextLineCount() const {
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
  if (c < 0) c = line >= 1 ? LineIndex(line - 1) + LineLength(line - 1) : 0;
  if (c < 0) c = int(text_.size());
  std::string normal = NormalizeLineBreaks(text);
  if (!normal.empty()) text_.insert(size_t(c), normal);
  if (flag == 128) text_.insert(size_t(c) + normal.size(), "\r\n");
}

// --- Dot keywords ----------------------------------------------------------

namespace {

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
  char after = text[n];
  if (after == 0 || IsBlankChar(after) || after == '(') return int(n);
  return 0;
}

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
    int bit = windowKind == 1 ? 1 : 2;
    for (const DotCommandRow& row : kDotCommands) {
      if (!(row.flags & bit)) continue;
      size_t n = std::strlen(row.name);
      if (rest.size() < n) continue;
      bool same = true;
      for (size_t k = 0; k < n && same; ++k) same = AsciiUpper(rest[k]) == row.name[k];
      if (!same) continue;
      if (rest.size() == n || IsBlankChar(rest[n]) || rest[n] == '(') return row.helpCode;
    }
    return 0;
  }
  if (!editorActive) return 0;
  char c = AsciiUpper(text[i]);
  for (const LetterTopic& t : kLetterTopics)
    if (t.letter == c) return t.topic;
  return 0;
}

// --- SpiceSource -------------------------------------------------------------

int SpiceSource::OpenFile(const std::string& path, long offset, long limitBytes) {
  std::FILE* f = platform::OpenFile(path, "rb");
  if (!f) return 16000 + (errno ? errno : ENOENT);
  int64_t size = platform::GetOpenFileLength(f);
  if (size < 0 || size > limitBytes) {
    std::fclose(f);
    return 16027;  // EFBIG: file too large
  }
  std::string text(size_t(size), '\0');
  size_t got = size ? std::fread(text.data(), 1, size_t(size), f) : 0;
  std::fclose(f);
  text.resize(got);
  // A NUL byte ends the text: the statement routines work on C strings.
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  Attach(std::move(text), path, 0, 0);
  if (offset > 0) {
    // Count the lines before the offset so line numbers stay those of the file.
    long stop = offset < long(text_.size()) ? offset : long(text_.size());
    for (long i = 0; i < stop; ++i)
      if (text_[size_t(i)] == '\n') ++line_;
    pos_ = stop;
  }
  return 0;
}

void SpiceSource::Attach(std::string text, std::string fileName, long offset, int line) {
  text_ = std::move(text);
  fileName_ = std::move(fileName);
  pos_ = offset;
  line_ = line;
}

bool SpiceSource::More() const { return pos_ < long(text_.size()); }

int SpiceSource::LineCount() const {
  // A final line break ends the last line; it does not start another.
  int n = 0;
  for (char c : text_)
    if (c == '\n') ++n;
  if (!text_.empty() && text_.back() != '\n') ++n;
  return n;
}

bool SpiceSource::ReadRawLine(std::string& out) {
  if (!More()) return false;
  size_t e = text_.find('\n', size_t(pos_));
  size_t end = e == std::string::npos ? text_.size() : e;
  out.assign(text_, size_t(pos_), end - size_t(pos_));
  if (!out.empty() && out.back() == '\r') out.pop_back();
  pos_ = long(e == std::string::npos ? text_.size() : e + 1);
  ++line_;
  return true;
}

bool SpiceSource::SkipTitleLine(std::string* title) {
  std::string line;
  if (!ReadRawLine(line)) return false;
  if (title) *title = line;
  // Lines that would continue a logical line belong to the title.
  while (More()) {
    const long savePos = pos_;
    const int saveLine = line_;
    ReadRawLine(line);
    size_t k = 0;
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
    if (k == line.size() || line[k] == '*' || line[k] == '+' || line[k] == ';') continue;
    pos_ = savePos;
    line_ = saveLine;
    break;
  }
  return true;
}

namespace {

// ';' starts a comment to the end of its physical line; a ';' inside a
// quoted text does not.
void StripSemicolonComment(std::string& line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ';' && !quoted) {
      line.resize(i);
      return;
    }
  }
}

}  // namespace

bool SpiceSource::Read(SpiceStatement& out, bool keepLines) {
  out.text.clear();
  // Skip empty lines and comment lines to the start of a statement.
  for (;;) {
    if (!More()) return false;
    size_t p = size_t(pos_);
    size_t q = p;
    while (q < text_.size() && (text_[q] == ' ' || text_[q] == '\t')) ++q;
    size_t e = text_.find('\n', p);
    size_t end = e == std::string::npos ? text_.size() : e;
    bool empty = q >= end || text_[q] == '\r' || text_[q] == '*' || text_[q] == ';';
    // A stray continuation line with nothing before it is skipped as well.
    if (!empty) break;
    pos_ = long(e == std::string::npos ? text_.size() : e + 1);
    ++line_;
  }
  out.line = line_;
  out.position = pos_;
  std::string raw;
  ReadRawLine(raw);
  if (!keepLines) StripSemicolonComment(raw);
  std::string joined = raw;
  // Continuation lines: '+' as the first non-blank character; comment lines
  // between a statement and its continuation are passed over.
  for (;;) {
    if (!More()) break;
    long savePos = pos_;
    int saveLine = line_;
    std::string next;
    bool found = false;
    std::string comments;
    while (ReadRawLine(next)) {
      size_t k = 0;
      while (k < next.size() && (next[k] == ' ' || next[k] == '\t')) ++k;
      if (k < next.size() && next[k] == '*') {
        comments += "\r\n" + next;
        continue;
      }
      if (k < next.size() && next[k] == '+') {
        found = true;
        if (keepLines) {
          joined += comments + "\r\n" + next;
        } else {
          std::string rest = next.substr(k + 1);
          StripSemicolonComment(rest);
          joined += " " + rest;
        }
      }
      break;
    }
    if (!found) {
      pos_ = savePos;
      line_ = saveLine;
      break;
    }
  }
  if (!keepLines) {
    for (char& c : joined)
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  } else {
    BlankSpiceComments(joined.data(), int(joined.size()), 1);
  }
  // Trim.
  size_t a = 0;
  while (a < joined.size() && joined[a] == ' ') ++a;
  size_t b = joined.size();
  while (b > a && (joined[b - 1] == ' ')) --b;
  out.text = joined.substr(a, b - a);
  for (char& c : out.text) c = AsciiUpper(c);
  return true;
}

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
      if (e == std::string_view::npos) e = s.size() - 1;
      fields.emplace_back(s.substr(i, e - i + 1));
      i = e + 1;
      continue;
    }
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
