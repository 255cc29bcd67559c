/*
 * Stores a text in a holder's inline buffer when it fits and in a heap string otherwise. The text
 * pointer tells which: null for none, the inline buffer's own address, or a heap string to be
 * released on the next change. Both holder sizes go through SetHolder, and Format builds its text
 * first and then sets it.
 */
#include "core/small_string.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/c_locale.h"

namespace kv {

namespace {

// One routine for both holder sizes: texts that fit the inline buffer live
// there, longer ones in a heap string.
void SetHolder(char* inlineBuffer, size_t inlineSize, char*& text, const char* value) {
  if (value == nullptr) {
    if (text != inlineBuffer) FreeAndNull(text);
    std::memset(inlineBuffer, 0, inlineSize);
    text = nullptr;
    return;
  }
  size_t n = std::strlen(value);
  if (n >= inlineSize) {
    if (text == inlineBuffer) text = nullptr;  // nothing to free
    std::memset(inlineBuffer, 0, inlineSize);
    // Here text is null or the old heap string, never the inline buffer, which must not reach a
    // heap routine.
    SetString(text, value);
    return;
  }
  if (text != inlineBuffer) FreeAndNull(text);
  std::memcpy(inlineBuffer, value, n + 1);
  text = inlineBuffer;
}

}  // namespace

void SmallString::Set(SmallString& holder, const char* value) {
  SetHolder(holder.inline_, sizeof holder.inline_, holder.text, value);
}

void SmallString::Clear(SmallString& holder) { Set(holder, nullptr); }

void SmallString::Format(SmallString& holder, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = EstimateFormatLength(format, args);
  char local[50];
  // Strictly less, so up to 49 characters and the terminator fit in local.
  if (length < static_cast<int>(sizeof local)) {
    FormatCV(local, sizeof local, format, args);
    Set(holder, local);
  } else if (char* block = static_cast<char*>(MemAlloc(static_cast<size_t>(length) + 1))) {
    FormatCV(block, static_cast<size_t>(length) + 1, format, args);
    Set(holder, block);
    std::free(block);
  } else {
    // Without memory the old text goes too, and holder.text is null.
    Clear(holder);
  }
  va_end(args);
}

void SmallString12::Set(SmallString12& holder, const char* value) {
  SetHolder(holder.inline_, sizeof holder.inline_, holder.text, value);
}

void SmallString12::Clear(SmallString12& holder) { Set(holder, nullptr); }

}  // namespace kv
