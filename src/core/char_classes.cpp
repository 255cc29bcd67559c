/*
 * Builds at compile time an upper-case map, a lower-case map and a class mask for each byte value,
 * and publishes them through three pointers. ClassOf works out one mask and BuildTables runs it
 * over 0 to 255. The result is held twice: the exported pointers refer to the writable gTables,
 * while kTables is the constant copy that InitCharClasses restores it from.
 */
#include "core/char_classes.h"

namespace kv {

namespace {

// The scan stops at the list's terminator, so c = 0 never matches; classes that include NUL test
// nul separately.
constexpr bool In(int c, const char* members) {
  for (const char* p = members; *p; ++p)
    if (static_cast<unsigned char>(*p) == c) return true;
  return false;
}

constexpr uint32_t ClassOf(int c) {
  const bool lower = c >= 'a' && c <= 'z';
  const bool upper = c >= 'A' && c <= 'Z';
  const bool letter = lower || upper;
  const bool digit = c >= '0' && c <= '9';
  const bool nul = c == 0;
  const bool white = c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
  // The bits add up independently. 'F', for example, collects the name, identifier, alnum,
  // logic-state, hex, upper and printable bits, which gives 0x310410F.
  uint32_t m = 0;
  const bool name = letter || digit || In(c, "_$%*+-/");
  if (name) m |= kClassNameChar;
  if (letter || digit || c == '_') m |= kClassIdentChar;
  if (letter || c == '_') m |= kClassIdentStart;
  if (name || c == '.') m |= kClassNameDot;
  if (digit || In(c, "+-.Ee")) m |= kClassNumberChar;
  if (nul || white || c == '(') m |= kClassEndOfWord;
  if (digit || In(c, "+-.")) m |= kClassNumberStart;
  if (In(c, " \"(),={|}")) m |= kClassFieldBreak;
  if (letter || digit) m |= kClassAlnum;
  if (c == '.') m |= kClassDot;
  if (digit) m |= kClassDigit;
  if (In(c, "&*+-/^|~")) m |= kClassOperator;
  if (In(c, "!<=>")) m |= kClassCompare;
  if (In(c, "01FRX")) m |= kClassLogicState;
  if (c == ')') m |= kClassCloseParen;
  if (nul || In(c, "(),<=>[]")) m |= kClassArgBreak;
  if (nul || In(c, " %(),<=>[]")) m |= kClassArgBreakBlank;
  if (white) m |= kClassWhite;
  if (nul) m |= kClassNul;
  if (digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) m |= kClassHexDigit;
  if (c == '(') m |= kClassOpenParen;
  if (c == '=') m |= kClassEquals;
  if (lower) m |= kClassLower;
  if (upper) m |= kClassUpper;
  if (c >= 32 && c <= 126) m |= kClassPrintable;
  if (nul || In(c, " !&'()*+,-/<=>[]^|~")) m |= kClassExprDelim;
  if (c == ' ') m |= kClassBlank;
  if (c == ',') m |= kClassComma;
  if (c == '{') m |= kClassBraceOpen;
  if (c == '}') m |= kClassBraceClose;
  if (c >= '0' && c <= '7') m |= kClassOctalDigit;
  return m;
}

struct Tables {
  unsigned char upper[256];
  unsigned char lower[256];
  uint32_t classes[256];
};

constexpr Tables BuildTables() {
  Tables t{};
  for (int c = 0; c < 256; ++c) {
    // ASCII cases lie 32 apart: 'a' (97) becomes 'A' (65).
    t.upper[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    t.lower[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    t.classes[c] = ClassOf(c);
  }
  return t;
}

constexpr Tables kTables = BuildTables();

// Constant-initialized, so code that runs before start-up (static
// initializers of other files) already sees correct tables.
constinit Tables gTables = BuildTables();

}  // namespace

// Addresses of static storage are constants, so these pointers are set before dynamic initializers
// run.
unsigned char* const UpperCaseTable = gTables.upper;
unsigned char* const LowerCaseTable = gTables.lower;
uint32_t* const CharClassTable = gTables.classes;

// Copies the contents in place, so pointers already taken stay valid.
void InitCharClasses() { gTables = kTables; }

}  // namespace kv
