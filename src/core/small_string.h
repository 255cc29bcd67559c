// Short-text holders for device and node records: names of up to 7 (or 11)
// characters live in the inline buffer, longer ones in a heap string. The
// text is read through `text` (null for none).
#pragma once

#include "core/heap_string.h"

namespace kv {

struct SmallString {
  char inline_[8] = {};
  char* text = nullptr;

  SmallString() = default;
  // A copy would point into the other holder's inline buffer.
  SmallString(const SmallString&) = delete;
  SmallString& operator=(const SmallString&) = delete;
  const char* Get() const { return text ? text : ""; }

  // Null clears; out of memory leaves the pointer null.
  static void Set(SmallString& holder, const char* value);
  static void Clear(SmallString& holder);
  static void Format(SmallString& holder, const char* format, ...) KV_PRINTF(2, 3);
};

struct SmallString12 {
  char inline_[12] = {};
  char* text = nullptr;

  SmallString12() = default;
  SmallString12(const SmallString12&) = delete;
  SmallString12& operator=(const SmallString12&) = delete;
  const char* Get() const { return text ? text : ""; }

  static void Set(SmallString12& holder, const char* value);
  static void Clear(SmallString12& holder);
};

}  // namespace kv
