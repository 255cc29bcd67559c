// Helpers on the growable string class (std::string stands in for the
// framework string of the window classes).
#pragma once

#include <string>

namespace kv {

void ReplaceCharInCString(std::string& text, char from, char to);
// Appends separator (when the list is not empty) and text, unless text is
// already one of the list's items.
void AppendUniqueCString(std::string& list, const char* text, char separator);

}  // namespace kv
