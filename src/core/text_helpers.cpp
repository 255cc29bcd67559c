/*
 * Edits, copies, compares and splits NUL-terminated text, largely in buffers the caller owns. The
 * routines that remove characters write behind their read position, so they need no second buffer,
 * while AppendChar and PadRight may lengthen the text and rely on the caller's room. The bounded
 * copies stop one short of the given size to leave space for the terminator. TokenizeByClass keeps
 * its place between calls in one file-level pointer, so a second text cannot be started before the
 * first is finished.
 */
#include "core/text_helpers.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/c_locale.h"
#include "core/char_classes.h"

namespace kv {

size_t CharacterEnd(std::string_view text, size_t pos) {
  if (pos >= text.size()) return text.size();
  // A lead byte (11xxxxxx) is followed by its continuation bytes (10xxxxxx).
  size_t end = pos + 1;
  // At most four bytes are taken, and a cut-off sequence ends at the first byte that does not
  // continue it. For the bytes C3 A9 41, position 0 gives 2.
  if ((static_cast<unsigned char>(text[pos]) & 0xC0) == 0xC0)
    while (end < text.size() && end - pos < 4 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return end;
}

char* AppendChar(char* buffer, char c) {
  size_t n = std::strlen(buffer);
  buffer[n] = c;
  buffer[n + 1] = '\0';
  return buffer;
}

char* FormatToBuffer(char* buffer, size_t size, const char* format, ...) {
  if (buffer == nullptr || size == 0) return buffer;
  // Formatting into a local buffer first lets an argument point into the destination itself.
  char local[kMaxFormattedText + 1];
  va_list args;
  va_start(args, format);
  FormatCV(local, sizeof local, format, args);
  va_end(args);
  CopyStringN(buffer, local, size);
  return buffer;
}

char* TrimRightWhiteSpace(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && IsCharClass(text[n - 1], kClassWhite)) --n;
  // Nothing is stored when nothing was trimmed, so such a text is not written to.
  if (text[n] != '\0') text[n] = '\0';
  return text;
}

char* TrimWhiteSpace(char* text) {
  TrimRightWhiteSpace(text);
  const char* p = SkipClass(text, kClassWhite);
  // The ranges overlap, hence memmove; the extra byte carries the terminator along.
  if (p != text) std::memmove(text, p, std::strlen(p) + 1);
  return text;
}

char* TrimLeft(char* text) {
  const char* p = text;
  while (*p == ' ') ++p;
  if (p != text) std::memmove(text, p, std::strlen(p) + 1);
  return text;
}

char* TrimRight(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  if (text[n] != '\0') text[n] = '\0';
  return text;
}

char* TrimBlanks(char* text) { return TrimLeft(TrimRight(text)); }

char* SqueezeBlanks(char* text) {
  // Compared by address: the shared empty string must not even have its terminator rewritten.
  if (text == EmptyString) return text;
  char* out = text;
  for (const char* p = text; *p; ++p) {
    // The test looks at the output, so the first blank of a run survives: a leading run also
    // shrinks to one blank.
    if (*p == ' ' && out > text && out[-1] == ' ') continue;
    *out++ = *p;
  }
  *out = '\0';
  return text;
}

char* ReplaceChar(char* text, char from, char to) {
  for (char* p = text; *p; ++p)
    if (*p == from) *p = to;
  return text;
}

char* RemoveChar(char* text, char c) {
  char* out = text;
  for (const char* p = text; *p; ++p)
    if (*p != c) *out++ = *p;
  if (*out) *out = '\0';
  return text;
}

char* RemoveWhiteSpace(char* text) {
  char* out = text;
  for (const char* p = text; *p; ++p)
    if (!IsCharClass(*p, kClassWhite)) *out++ = *p;
  if (*out) *out = '\0';
  return text;
}

// The buffer needs width + 1 bytes. At width 4, "AB" gains two blanks and "ABCDE" becomes "ABCD".
char* PadRight(char* text, int width) {
  if (width < 0) width = 0;
  size_t n = std::strlen(text);
  for (size_t i = n; i < static_cast<size_t>(width); ++i) text[i] = ' ';
  text[width] = '\0';
  return text;
}

char* SplitAt(char* text, char c) {
  char* p = std::strchr(text, c);
  // strchr finds the terminator when c is NUL, and the position after that lies outside the text.
  if (p == nullptr || c == '\0') return nullptr;
  *p = '\0';
  return p + 1;
}

char* CopyUntil(char* dst, const char* src, char c, size_t dstSize) {
  if (dstSize == 0) return dst;
  size_t i = 0;
  for (; i + 1 < dstSize && src[i] && src[i] != c; ++i) dst[i] = src[i];
  dst[i] = '\0';
  return dst;
}

char* CopyWord(char* dst, const char* src, size_t dstSize) { return CopyUntil(dst, src, ' ', dstSize); }

char* CopyStringN(char* dst, const char* src, size_t n) {
  if (n == 0) return dst;
  size_t i = 0;
  if (src)
    for (; i + 1 < n && src[i]; ++i) dst[i] = src[i];
  dst[i] = '\0';
  return dst;
}

// When dst fills up first, the returned position is inside the run, so a caller can go on from
// there.
const char* CopyWhileClass(char* dst, const char* src, uint32_t mask, size_t n) {
  if (n == 0) return src;
  size_t i = 0;
  // NUL is a member of several classes; the end of the text still ends the run.
  for (; i + 1 < n && src[i] && IsCharClass(src[i], mask); ++i) dst[i] = src[i];
  dst[i] = '\0';
  return src + i;
}

char* UpperCopy(char* dst, const char* src, size_t dstSize) {
  if (dstSize == 0) return dst;
  size_t i = 0;
  if (src)
    for (; i + 1 < dstSize && src[i]; ++i) dst[i] = UpperChar(src[i]);
  dst[i] = '\0';
  return dst;
}

const char* SkipClass(const char* text, uint32_t mask) {
  while (*text && IsCharClass(*text, mask)) ++text;
  return text;
}

bool IsAllOfClass(const char* text, uint32_t mask) {
  for (; *text; ++text)
    if (!IsCharClass(*text, mask)) return false;
  return true;
}

// "R12" gives 1, and a text of digits alone gives 0.
int LengthWithoutTrailingDigits(const char* text) {
  int n = static_cast<int>(std::strlen(text));
  while (n > 0 && text[n - 1] >= '0' && text[n - 1] <= '9') --n;
  return n;
}

bool EqualsNoCase(const char* a, const char* b) {
  if (!a || !b) return false;
  for (; *a && *b; ++a, ++b)
    if (UpperChar(*a) != UpperChar(*b)) return false;
  // At least one text has ended here, so equality means both have: "AB" against "ABC" compares NUL
  // with C.
  return *a == *b;
}

const char* FindNoCase(const char* text, const char* part) {
  if (text == nullptr || part == nullptr) return nullptr;
  for (const char* t = text;; ++t) {
    const char* a = t;
    const char* b = part;
    while (*b && UpperChar(*a) == UpperChar(*b)) ++a, ++b;
    if (*b == '\0') return t;
    // Tested after the comparison, so an empty part is found even in an empty text.
    if (*t == '\0') return nullptr;
  }
}

const char* FindCharNoCase(const char* text, char c) {
  if (text == nullptr) return nullptr;
  char u = UpperChar(c);
  for (; *text; ++text)
    if (UpperChar(*text) == u) return text;
  return nullptr;
}

void FieldCursor::SkipWhiteSpace(FieldCursor& cursor) {
  if (cursor.pos) cursor.pos = SkipClass(cursor.pos, kClassWhite);
}

namespace {
char* gTokenCursor = nullptr;  // strtok-style: one tokenization at a time
}  // namespace

// Only the brace that brings the depth back to 0 ends the group: for "{A{B}C}D" the result points
// at D.
char* SkipBraceGroup(char* text) {
  int depth = 0;
  for (char* p = text; *p; ++p) {
    if (*p == '{') {
      ++depth;
    } else if (*p == '}') {
      if (--depth == 0) return p + 1;
    }
  }
  return text + std::strlen(text);
}

char* TokenizeByClass(char* text, uint32_t mask) {
  if (text) gTokenCursor = text;
  char* p = gTokenCursor;
  if (p == nullptr) return nullptr;
  const bool braces = (mask & kClassBraceOpen) != 0;
  while (*p && IsCharClass(*p, mask) && !(braces && *p == '{')) ++p;
  if (*p == '\0') {
    gTokenCursor = nullptr;
    return nullptr;
  }
  char* start = p;
  // The token runs on past the group to the next delimiter: with blanks also in mask, "{A B}C D"
  // gives "{A B}C" and then "D".
  if (braces && *p == '{') p = SkipBraceGroup(p);
  while (*p && !IsCharClass(*p, mask)) ++p;
  if (*p) {
    *p = '\0';
    gTokenCursor = p + 1;
  } else {
    // The cursor rests on the terminator, so the next call with null finds no token and clears it.
    gTokenCursor = p;
  }
  return start;
}

int WildcardMismatch(const char* pattern, const char* text) {
  for (;; ++pattern, ++text) {
    if (*pattern == '\0' || *pattern == '*') return 0;
    if (*text == '\0') {
      // A text that ends first still matches when only wildcards remain: "R1?" accepts "R1".
      for (; *pattern; ++pattern)
        if (*pattern != '*' && *pattern != '?') return 1;
      return 0;
    }
    if (*pattern != '?' && UpperChar(*pattern) != UpperChar(*text)) return 1;
  }
}

namespace {

int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Compared as unsigned, so bytes above 0x7F sort after ASCII instead of before it.
    int ca = static_cast<unsigned char>(UpperChar(*a));
    int cb = static_cast<unsigned char>(UpperChar(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

// The five parts of a name for natural ordering: digits, non-digits,
// digits, non-digits, and the rest up to the first blank.
struct NameParts {
  char part[5][100];
};

void SplitName(const char* text, NameParts& parts) {
  const char* p = text;
  for (int k = 0; k < 5; ++k) {
    int n = 0;
    while (*p && *p != ' ') {
      bool digit = *p >= '0' && *p <= '9';
      // Even parts take digits and odd parts the rest, and a part may stay empty: "R10" splits
      // into "", "R", "10", "" and "".
      if (k < 4 && digit != (k % 2 == 0)) break;
      // Characters past 99 are dropped but still consumed, so the next part starts in the right
      // place.
      if (n < 99) parts.part[k][n++] = *p;
      ++p;
    }
    parts.part[k][n] = '\0';
  }
}

long long PartNumber(const char* part) {
  // A missing number counts as the largest 32-bit value, so "R" sorts after "R9".
  if (*part == '\0') return 2147483647LL;
  return std::strtoll(part, nullptr, 10);
}

}  // namespace

int CompareNatural(const char* a, const char* b) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  // The arguments are swapped on purpose of the order: an empty name sorts after every other one.
  if (*a == '\0' || *b == '\0') return CompareNoCase(b, a);
  NameParts pa, pb;
  SplitName(a, pa);
  SplitName(b, pb);
  for (int k = 0; k < 5; ++k) {
    int r;
    if (k % 2 == 0) {
      long long na = PartNumber(pa.part[k]);
      long long nb = PartNumber(pb.part[k]);
      r = na == nb ? 0 : (na > nb ? 1 : -1);
    } else {
      r = CompareNoCase(pa.part[k], pb.part[k]);
    }
    if (r != 0) return r;
  }
  return 0;
}

std::string TrimmedCopy(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::string();
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

}  // namespace kv
