// In-place helpers on caller buffers, the class-driven tokenizer, wildcard
// matching and the natural order of part names. Character tests go through
// the class tables of char_classes.h. Each in-place routine returns its first
// argument unless said otherwise.
#pragma once

#include <string>
#include <string_view>

#include <cstddef>
#include <cstdint>

#include "core/heap_string.h"  // KV_PRINTF

namespace kv {

// Longest result of FormatToBuffer and of one formatted message.
constexpr int kMaxFormattedText = 1370;

// Appends one character (the buffer must have room).
char* AppendChar(char* buffer, char c);
// The position after the character that starts at pos: one byte, or the
// whole UTF-8 sequence of a character beyond ASCII, so that a message never
// names half of what the user typed.
size_t CharacterEnd(std::string_view text, size_t pos);
// printf into the buffer, cut at min(size - 1, 1370) characters.
char* FormatToBuffer(char* buffer, size_t size, const char* format, ...) KV_PRINTF(3, 4);

char* TrimWhiteSpace(char* text);       // white space (class 0x40000) at both ends
char* TrimRightWhiteSpace(char* text);  // at the end
char* TrimLeft(char* text);             // blanks only, text shifted left
char* TrimRight(char* text);
char* TrimBlanks(char* text);
char* SqueezeBlanks(char* text);        // runs of blanks become one; EmptyString left alone
char* ReplaceChar(char* text, char from, char to);
char* RemoveChar(char* text, char c);
char* RemoveWhiteSpace(char* text);
// Pads with blanks to width and puts the NUL exactly at width (a longer text is cut).
char* PadRight(char* text, int width);
// Cuts at the first c and returns the text after it; null when c is absent.
char* SplitAt(char* text, char c);
// Copy up to c / up to the first blank, at most dstSize - 1 characters, terminated.
char* CopyUntil(char* dst, const char* src, char c, size_t dstSize);
char* CopyWord(char* dst, const char* src, size_t dstSize);
// Copies at most n - 1 characters and always terminates at n - 1 (n 0: nothing).
char* CopyStringN(char* dst, const char* src, size_t n);
// Copies while characters have a bit of mask, at most n - 1 of them; returns
// the source position after the copied run (n 0 copies nothing, dst untouched).
const char* CopyWhileClass(char* dst, const char* src, uint32_t mask, size_t n);
// Copies through the upper-case table, at most dstSize - 1 characters (null gives "").
char* UpperCopy(char* dst, const char* src, size_t dstSize);
// First character without a bit of mask.
const char* SkipClass(const char* text, uint32_t mask);
inline char* SkipClass(char* text, uint32_t mask) {
  return const_cast<char*>(SkipClass(static_cast<const char*>(text), mask));
}
// True when every character has a bit of mask (an empty text is true).
bool IsAllOfClass(const char* text, uint32_t mask);
int LengthWithoutTrailingDigits(const char* text);
// True when the texts are equal without regard to letter case; a null text
// equals nothing.
bool EqualsNoCase(const char* a, const char* b);
// First case-insensitive occurrence, or null.
const char* FindNoCase(const char* text, const char* part);
const char* FindCharNoCase(const char* text, char c);

// A position in a comma-separated text that the field readers advance.
struct FieldCursor {
  char* pos = nullptr;
  // Advances over white space.
  static void SkipWhiteSpace(FieldCursor& cursor);
};

// Splits a text in place like strtok, with one static cursor (a non-null text
// restarts, null continues); delimiters are the characters of mask. With the
// brace bit (0x20000000) in mask a '{' where a token begins takes the whole
// brace group (nesting counted) into the token. Returns null at the end.
char* TokenizeByClass(char* text, uint32_t mask);
// The position after the '}' that closes the group opened at text (which
// points at the '{'), or the end of the text when none does.
char* SkipBraceGroup(char* text);

// 0 when the text matches the pattern at its start ('?' any one character,
// '*' ends the comparison with a match, case-insensitive), 1 otherwise.
int WildcardMismatch(const char* pattern, const char* text);

// Natural order of names such as R9 < R10: 1 when a sorts after b, -1 before, 0 equal.
int CompareNatural(const char* a, const char* b);

// A copy of the text without blanks, tabs and line ends at either end.
std::string TrimmedCopy(std::string_view text);

}  // namespace kv
