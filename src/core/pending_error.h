// The pending error: routines return an int code (0 success, else a message
// id). When a failure needs more than an id -- a file name, or a message
// already formatted deep inside a parser -- the failing routine leaves texts
// here and returns a code; GetErrorText turns any code into its text and
// severity and consumes the pending texts.
//
// Codes of their own: 15060 (the text is text1, its id the pending code) and
// 16000 + errno (the C runtime's error; 16028 a failed write).
#pragma once

#include <cstdarg>
#include <cstddef>

#include "core/heap_string.h"

namespace kv {

struct PendingErrorState {
  char* text1 = nullptr;  // formatted message, or the file name of a file operation
  char* text2 = nullptr;  // second value of the two-value messages
  int code = 0;           // the message id behind 15060
  int code2 = 0;          // cleared with the rest
};
PendingErrorState& PendingError();

// Formats the id's string-table text (marker kept) into text1 and sets the
// code; returns 15060 for the caller to pass up.
int SetErrorMessage(int id, ...);
// code = 0, text1 = a copy of text.
void SetErrorText(const char* text);
// The same; called before a file is opened so a later file error names it.
void SetErrorFileName(const char* path);
// Sets the second value of a two-value message.
void SetErrorText2(const char* text);
// Frees both texts, both codes 0.
void ClearErrorText();

// Writes the text of *code into buffer (size bytes, always terminated) and
// returns "Error", "Warning" or null. For 15060 *code becomes the pending id.
const char* GetErrorText(char* buffer, int size, int* code);

// printf of a string-table text: a leading severity marker ("%E", "%W") is
// kept as it stands and the rest is the format. Returns the length.
int FormatMessageTextV(char* buffer, size_t size, const char* raw, va_list args);

// Opens the help file at a keyword; the help viewer installs the hook.
using HelpKeywordFn = void (*)(void* window, const char* keyword);
void SetHelpKeywordHook(HelpKeywordFn fn);
void ShowHelpKeyword(void* window, const char* keyword);

// Frees the texts taken at start-up (batch-list name, program folder copies);
// their owner installs the routine.
using StartupFreeFn = void (*)();
void SetStartupStringsFreer(StartupFreeFn fn);
void FreeStartupStrings();

}  // namespace kv
