// The program's own character tables: upper case, lower case and a 32-bit
// class mask per byte. Case folding and character tests always go through
// them (ASCII letters only), never through the locale, so files read the same
// on every system. Bytes 128-255 have no class bit and never change case.
#pragma once

#include <cstdint>

namespace kv {

// Class bits (a character "is of" a mask when it has any of its bits).
enum CharClass : uint32_t {
  kClassNameChar = 0x1,         // letters, digits, _ $ % * + - /
  kClassIdentChar = 0x2,        // letters, digits, _
  kClassIdentStart = 0x4,       // letters, _
  kClassNameDot = 0x8,          // kClassNameChar plus '.'
  kClassNumberChar = 0x10,      // digits + - . E e
  kClassEndOfWord = 0x20,       // NUL, tab, LF, VT, FF, CR, blank, '('
  kClassNumberStart = 0x40,     // digits + - .
  kClassFieldBreak = 0x80,      // blank " ( ) , = { | }
  kClassAlnum = 0x100,          // letters, digits
  kClassNone = 0x200,           // no member
  kClassDot = 0x400,            // '.'
  kClassDigit = 0x800,          // 0-9
  kClassOperator = 0x1000,      // & * + - / ^ | ~
  kClassCompare = 0x2000,       // ! < = >
  kClassLogicState = 0x4000,    // 0 1 F R X
  kClassCloseParen = 0x8000,    // ')'
  kClassArgBreak = 0x10000,     // NUL ( ) , < = > [ ]
  kClassArgBreakBlank = 0x20000,// NUL blank % ( ) , < = > [ ]
  kClassWhite = 0x40000,        // tab, LF, VT, FF, CR, blank
  kClassNul = 0x80000,          // NUL
  kClassHexDigit = 0x100000,    // 0-9 A-F a-f
  kClassOpenParen = 0x200000,   // '('
  kClassEquals = 0x400000,      // '='
  kClassLower = 0x800000,       // a-z
  kClassUpper = 0x1000000,      // A-Z
  kClassLetter = 0x1800000,     // a-z A-Z
  kClassPrintable = 0x2000000,  // bytes 32-126
  kClassExprDelim = 0x4000000,  // NUL blank ! & ' ( ) * + , - / < = > [ ] ^ | ~
  kClassBlank = 0x8000000,      // blank
  kClassComma = 0x10000000,     // ','
  kClassBraceOpen = 0x20000000, // '{' (brace groups in TokenizeByClass)
  kClassBraceClose = 0x40000000,// '}'
  kClassOctalDigit = 0x80000000u,// 0-7
};

// 256 entries each, indexed by the byte value.
extern unsigned char* const UpperCaseTable;
extern unsigned char* const LowerCaseTable;
extern uint32_t* const CharClassTable;

// Fills the three tables. They are also valid before the first call (built at
// compile time), so code running before start-up sees the same tables.
void InitCharClasses();

inline bool IsCharClass(char c, uint32_t mask) {
  return (CharClassTable[static_cast<unsigned char>(c)] & mask) != 0;
}
inline char UpperChar(char c) { return static_cast<char>(UpperCaseTable[static_cast<unsigned char>(c)]); }
inline char LowerChar(char c) { return static_cast<char>(LowerCaseTable[static_cast<unsigned char>(c)]); }

}  // namespace kv
