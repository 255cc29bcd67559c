/*
 * Replaces characters in a string and maintains a separated list without duplicate items.
 */
#include "core/cstring_helpers.h"

namespace kv {

void ReplaceCharInCString(std::string& text, char from, char to) {
  for (char& c : text)
    if (c == from) c = to;
}

void AppendUniqueCString(std::string& list, const char* text, char separator) {
  if (text == nullptr) return;
  std::string item = std::string(1, separator) + text + separator;
  // Separators around both sides force whole-item matches: "ab" is not found in "abc,d".
  std::string padded = std::string(1, separator) + list + separator;
  if (padded.find(item) != std::string::npos) return;
  if (!list.empty()) list += separator;
  list += text;
}

}  // namespace kv
