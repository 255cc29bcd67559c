/*
 * Manages text fields that are single char pointers: replacing, growing, appending, inserting and
 * printf formatting. Routines that grow a field count null and the shared EmptyString as length 0
 * and take a fresh block for them, reallocating only owned blocks. AppendString and InsertString
 * build on ReserveString, which gives up the old text on failure, while AppendFormat builds on
 * AppendKeeping, which does not. Formatting runs twice, first to measure and then to write.
 */
#include "core/heap_string.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/c_locale.h"

namespace kv {

namespace {
// Results below this length are formatted on the stack, so the common short
// texts cost one allocation (the stored copy) and no more.
constexpr int kStackFormatSize = 1000;

// Appends keeping the field as it was when memory runs out.
char* AppendKeeping(char*& field, const char* text) {
  size_t add = std::strlen(text);
  bool fresh = field == nullptr || field == EmptyString;
  size_t length = fresh ? 0 : std::strlen(field);
  char* p = static_cast<char*>(fresh ? MemAlloc(add + 1) : ReallocWithRetry(field, length + add + 1));
  if (!p) return nullptr;
  // add + 1 brings the terminator along: "abc" plus "de" takes 6 bytes and copies 3 of them to
  // offset 3.
  std::memcpy(p + length, text, add + 1);
  field = p;
  return p;
}
}  // namespace

void InitString(char*& field) { field = EmptyString; }

void ClearString(char*& field) {
  FreeAndNull(field);
  field = EmptyString;
}

char* SetString(char*& field, const char* text) {
  if (text == nullptr || *text == '\0') {
    FreeAndNull(field);
    field = EmptyString;
    return field;
  }
  // Copy before freeing, so a text taken from the old value stays readable.
  char* copy = DupString(text);
  FreeAndNull(field);
  field = copy;
  return copy;
}

char* ReserveString(char*& field, size_t n) {
  if (field == nullptr || field == EmptyString) {
    // The zeroed block already reads as an empty text before the caller writes to it; a grown
    // block keeps its old terminator instead, and nothing here clears the bytes after it.
    field = static_cast<char*>(MemAllocZero(n + 1));
    return field;
  }
  size_t length = std::strlen(field);
  char* p = static_cast<char*>(ReallocWithRetry(field, length + n + 1));
  if (!p) {
    FreeAndNull(field);
    return nullptr;
  }
  field = p;
  return p;
}

char* AppendString(char*& field, const char* text) {
  if (text == nullptr) return field;
  size_t add = std::strlen(text);
  size_t length = (field && field != EmptyString) ? std::strlen(field) : 0;
  // text must not point into field, because this call may move the block.
  if (!ReserveString(field, add)) return nullptr;
  std::memcpy(field + length, text, add + 1);
  return field;
}

char* AppendCharToString(char*& field, char c) {
  char text[2] = {c, 0};
  return AppendString(field, text);
}

char* InsertString(char*& field, int index, const char* text) {
  if (text == nullptr) return field;
  size_t add = std::strlen(text);
  size_t length = (field && field != EmptyString) ? std::strlen(field) : 0;
  size_t at = index < 0 ? 0 : static_cast<size_t>(index);
  if (at > length) at = length;
  if (!ReserveString(field, add)) return nullptr;
  // The tail moves with its terminator: putting "cd" at 2 in "abef" shifts 3 bytes from 2 to 4,
  // then fills 2 and 3.
  std::memmove(field + at + add, field + at, length - at + 1);
  std::memcpy(field + at, text, add);
  return field;
}

int EstimateFormatLength(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = FormatCV(nullptr, 0, format, copy);
  va_end(copy);
  return n < 0 ? 0 : n;
}

char* FormatStringV(char*& field, const char* format, va_list args) {
  int length = EstimateFormatLength(format, args);
  // 999 characters and their terminator just fill the buffer; 1000 take the heap path.
  if (length < kStackFormatSize) {
    char buffer[kStackFormatSize] = {};
    FormatCV(buffer, sizeof buffer, format, args);
    return SetString(field, buffer);
  }
  char* block = static_cast<char*>(MemAlloc(static_cast<size_t>(length) + 1));
  // The old text goes before the second pass, so no argument may point into it.
  FreeAndNull(field);
  if (!block) return nullptr;
  FormatCV(block, static_cast<size_t>(length) + 1, format, args);
  field = block;
  return block;
}

char* FormatString(char*& field, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* r = FormatStringV(field, format, args);
  va_end(args);
  return r;
}

char* AppendFormat(char*& field, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = EstimateFormatLength(format, args);
  char* result = nullptr;
  if (length < kStackFormatSize) {
    char buffer[kStackFormatSize] = {};
    FormatCV(buffer, sizeof buffer, format, args);
    // The arguments were read in full before the field grows, so they may refer to its present
    // text.
    result = AppendKeeping(field, buffer);
  } else if (char* block = static_cast<char*>(MemAlloc(static_cast<size_t>(length) + 1))) {
    FormatCV(block, static_cast<size_t>(length) + 1, format, args);
    result = AppendKeeping(field, block);
    std::free(block);
  }
  va_end(args);
  return result;
}

char* DupString(const char* text) {
  if (text == nullptr) text = "";
  size_t n = std::strlen(text) + 1;
  char* p = static_cast<char*>(MemAlloc(n));
  if (p) std::memcpy(p, text, n);
  return p;
}

char* DupStringN(const char* text, int n) {
  if (n < 0) n = 0;
  size_t length = 0;
  // Reads at most n characters, so text needs no terminator within them; null gives an empty copy.
  if (text) {
    while (length < static_cast<size_t>(n) && text[length]) ++length;
  }
  char* p = static_cast<char*>(MemAlloc(length + 1));
  if (!p) return nullptr;
  if (length) std::memcpy(p, text, length);
  p[length] = '\0';
  return p;
}

char* DupStringWithNew(const char* text) {
  if (text == nullptr) text = "";
  size_t n = std::strlen(text) + 1;
  char* p = new (std::nothrow) char[n];
  if (p) std::memcpy(p, text, n);
  return p;
}

}  // namespace kv
