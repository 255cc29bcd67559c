// Heap-string fields: a record's text field is one char pointer holding null
// (no text), the shared EmptyString, or an owned NUL-terminated block from
// MemAlloc. Readers treat null and EmptyString alike as empty. Every routine
// returns null (or leaves the field null) when memory runs out and reports
// nothing; the caller reports 15002.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "core/memory.h"

#if defined(__GNUC__)
#define KV_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define KV_PRINTF(fmt, args)
#endif

namespace kv {

// Stores EmptyString without freeing (for fresh records).
void InitString(char*& field);
// Frees and stores EmptyString.
void ClearString(char*& field);
// Frees the old text, then stores EmptyString for an empty text, else a copy
// (null when out of memory). The text must not lie inside the old text.
char* SetString(char*& field, const char* text);
// Room for n more characters (see the zero-fill rule for a fresh block). On
// failure the old text is freed, the field nulled and null returned.
char* ReserveString(char*& field, size_t n);
char* AppendString(char*& field, const char* text);
char* AppendCharToString(char*& field, char c);
// Inserts text at character index (clamped to the text's length).
char* InsertString(char*& field, int index, const char* text);
// printf into the field, replacing its text; never cut. Results under 1000
// characters need no heap block beyond the stored copy.
char* FormatString(char*& field, const char* format, ...) KV_PRINTF(2, 3);
char* FormatStringV(char*& field, const char* format, va_list args);
// Appends a printf result; the field is unchanged when memory runs out.
char* AppendFormat(char*& field, const char* format, ...) KV_PRINTF(2, 3);

// Upper bound of the length of a printf result (the estimate FormatString
// uses to choose its buffer). Does not consume `args` (it works on a copy).
int EstimateFormatLength(const char* format, va_list args);

// Fresh copies the caller owns. DupString and DupStringN come from MemAlloc
// (release with FreeAndNull); DupStringWithNew from new[] (release with delete[]).
char* DupString(const char* text);
char* DupStringN(const char* text, int n);
char* DupStringWithNew(const char* text);

// True for null and for an empty text (EmptyString included).
inline bool IsEmptyText(const char* text) { return text == nullptr || *text == '\0'; }
// The text, or "" for null.
inline const char* TextOrEmpty(const char* text) { return text ? text : ""; }

}  // namespace kv
