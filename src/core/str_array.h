// The fields of one line of SPICE-like text: names, numbers with their scale
// suffixes, quoted texts and single punctuation characters. Most readers
// share one array (SharedStrArray) and re-split into it line by line; the
// slot buffers are kept from line to line and only grow.
#pragma once

namespace kv {

// A growable string: data from new[] and its capacity in bytes (0 for none).
struct DynStr {
  char* data = nullptr;
  int capacity = 0;

  // Ensures capacity n; a smaller block is replaced by a fresh empty one of
  // exactly n bytes (the old text is discarded). 0, or 15002 (capacity 0).
  int Reserve(int n);
  char* Set(const char* text);
  // At most n characters, terminated; null text or negative n stores "".
  char* SetN(const char* text, int n);
  // Old text followed by text, in a new block.
  char* Append(const char* text);
  void Free();
  const char* Text() const { return data ? data : ""; }
};

// Parse flags.
enum StrArrayFlags : int {
  kSplitSkipComments = 1,  // skip blanks and SPICE comments between fields
  kSplitNameMode = 2,      // name characters start state tokens
};

struct StrArray {
  int count = 0;            // slots
  DynStr* slots = nullptr;  // MemAlloc'd array of count slots

  StrArray() = default;
  StrArray(const StrArray&) = delete;
  StrArray& operator=(const StrArray&) = delete;
  ~StrArray() { Free(); }

  // 100 slots, the first 10 given an empty text. 0 or 15002.
  int Init();
  // Grows to n slots keeping the existing ones. 0 or 15002.
  int Reserve(int n);
  // Init, then Parse with name mode when modeFlag is not 0.
  int Split(const char* line, int modeFlag = 0);
  // Splits the line into fields; the slot after the last field is empty.
  // 0 or 15002 (the fields stored so far stay).
  int Parse(const char* line, int flags);
  // True when the field is not empty and all decimal digits.
  bool IsNumber(int index) const;
  // Inserts a field before index; the fields through the end marker move up.
  char* InsertAt(int index, const char* text);
  // Deletes a field; the following ones through the end marker move down.
  char* RemoveAt(int index);
  // After a parse: records the largest slot capacity in the high-water mark
  // and gives every slot above 100 bytes a fresh empty text.
  void TrimBuffers();
  void Free();

  // Field i ("" past the end).
  const char* operator[](int i) const { return (i >= 0 && i < count) ? slots[i].Text() : ""; }
  // Number of fields before the first empty one.
  int FieldCount() const;
};

// The array most readers share.
StrArray& SharedStrArray();

struct StrArrayState {
  int largestCapacity = 0;  // high-water mark of slot capacities (TrimBuffers)
};
StrArrayState& GetStrArrayState();

// SPICE comment rules that the splitter and the statement reader apply. The
// netlist reader owns the full rules and may install its own; the defaults
// follow the comment syntax: ';' to the end of the line, '*' lines, '+'
// continuation lines.
struct SpiceTextHooks {
  // Advances *text over blanks (and, in comment mode, over comments, line
  // breaks, '*' lines and '+' marks); returns the characters passed.
  int (*skipBlanksAndComments)(const char** text, int commentMode);
  // Normalises a statement in place (tabs, '*' lines; without keepLines also
  // line ends, '+' marks and ';' comments become blanks); returns its length.
  int (*blankSpiceComments)(char* text, int length, int keepLines);
};
SpiceTextHooks& GetSpiceTextHooks();
int DefaultSkipBlanksAndComments(const char** text, int commentMode);
int DefaultBlankSpiceComments(char* text, int length, int keepLines);

}  // namespace kv
