/*
 * Cuts a line of SPICE-like text into reusable string slots and supplies the default rules for
 * blanks and comments. Parse empties the first slots, stores each token through SetN and marks the
 * end with an empty slot, which FieldCount, InsertAt and RemoveAt use to find the end. Growing the
 * array or shifting fields moves the slot records, not their buffers, so each buffer must keep
 * exactly one owner. Comment skipping goes through the hook table, so a replaced hook takes effect
 * at the next parse.
 */
#include "core/str_array.h"

#include <cstring>
#include <new>

#include "core/char_classes.h"
#include "core/memory.h"

namespace kv {
namespace {

constexpr int kOutOfMemory = 15002;
constexpr int kInitialSlots = 100;
constexpr int kClearedSlots = 10;  // slots emptied before each parse
constexpr int kTrimCapacity = 100;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return IsCharClass(c, kClassLetter); }

// The token points into the line and has no terminator of its own, so its length is compared
// first: "Import" with n 6 matches, "IMPORTS" with n 7 does not.
bool EqualsImport(const char* s, int n) {
  static const char kImport[] = "IMPORT";
  if (n != 6) return false;
  for (int i = 0; i < 6; ++i)
    if (UpperChar(s[i]) != kImport[i]) return false;
  return true;
}

}  // namespace

// ---- DynStr ---------------------------------------------------------------

int DynStr::Reserve(int n) {
  if (n <= capacity && data) return 0;
  delete[] data;
  // A request for 0 bytes still gets one, because the terminator is stored right after.
  data = new (std::nothrow) char[n > 0 ? n : 1];
  if (!data) {
    capacity = 0;
    return kOutOfMemory;
  }
  capacity = n > 0 ? n : 1;
  data[0] = '\0';
  return 0;
}

char* DynStr::Set(const char* text) {
  if (!text) text = "";
  return SetN(text, int(std::strlen(text)));
}

char* DynStr::SetN(const char* text, int n) {
  if (!text || n < 0) n = 0;
  if (text) {
    // Counting stops at n, so the text needs no terminator within its first n characters; an
    // earlier NUL shortens the copy.
    int len = 0;
    while (len < n && text[len]) ++len;
    n = len;
  }
  // The source may lie inside our own block (RemoveAt/InsertAt move texts).
  if (data && text >= data && text < data + capacity) {
    // The text ends inside this block, so it fits without Reserve, whose replacement block would
    // free the source before the copy. memmove allows the overlap.
    std::memmove(data, text, size_t(n));
    data[n] = '\0';
    return data;
  }
  if (Reserve(n + 1) != 0) return nullptr;
  if (n) std::memcpy(data, text, size_t(n));
  data[n] = '\0';
  return data;
}

char* DynStr::Append(const char* text) {
  if (!text) text = "";
  size_t a = data ? std::strlen(data) : 0, b = std::strlen(text);
  // The old block is freed only after both copies, so text may point into it, and a failed
  // allocation leaves the old text as it was.
  char* block = new (std::nothrow) char[a + b + 1];
  if (!block) return nullptr;
  if (a) std::memcpy(block, data, a);
  std::memcpy(block + a, text, b + 1);
  delete[] data;
  data = block;
  capacity = int(a + b + 1);
  return data;
}

void DynStr::Free() {
  delete[] data;
  data = nullptr;
  capacity = 0;
}

// ---- StrArray -------------------------------------------------------------

int StrArray::Init() {
  if (!slots) {
    slots = static_cast<DynStr*>(MemAlloc(sizeof(DynStr) * kInitialSlots));
    if (!slots) return kOutOfMemory;
    // MemAlloc gives raw memory; each record needs its null data pointer before Reserve may call
    // delete[] on it.
    for (int i = 0; i < kInitialSlots; ++i) new (&slots[i]) DynStr();
    count = kInitialSlots;
  }
  for (int i = 0; i < kClearedSlots && i < count; ++i)
    if (!slots[i].Set("")) return kOutOfMemory;
  return 0;
}

int StrArray::Reserve(int n) {
  if (n <= count) return 0;
  DynStr* grown = static_cast<DynStr*>(MemAlloc(sizeof(DynStr) * size_t(n)));
  if (!grown) return kOutOfMemory;
  // Ownership of the buffers passes to the new records. The old array is then released as plain
  // memory, without calling Free on its slots.
  for (int i = 0; i < count; ++i) grown[i] = slots[i];
  for (int i = count; i < n; ++i) new (&grown[i]) DynStr();
  FreeAndNull(slots);
  slots = grown;
  count = n;
  return 0;
}

int StrArray::Split(const char* line, int modeFlag) {
  int code = Init();
  if (code) return code;
  return Parse(line, modeFlag ? kSplitNameMode : 0);
}

// Counting stops at the first empty slot, since slots beyond it may still hold fields of an
// earlier, longer line.
int StrArray::FieldCount() const {
  int n = 0;
  while (n < count && slots[n].data && slots[n].data[0]) ++n;
  return n;
}

// The first character of a token selects its kind, and a character no branch claims becomes a
// field of its own. Without flags, "R1 A 10K" gives the three fields R1, A and 10K.
int StrArray::Parse(const char* line, int flags) {
  if (!slots) {
    int code = Init();
    if (code) return code;
  }
  for (int i = 0; i < kClearedSlots && i < count; ++i)
    if (!slots[i].Set("")) return kOutOfMemory;
  // The slots were emptied before this test, so a null, empty or '*' line reads as having no
  // fields.
  if (!line || !*line || *line == '*') return 0;

  const bool skipComments = (flags & kSplitSkipComments) != 0;
  const bool nameMode = (flags & kSplitNameMode) != 0;
  auto& hooks = GetSpiceTextHooks();
  int n = 0;
  bool importNext = false;
  const char* p = line;

  auto store = [&](const char* text, int len) -> bool {
    // Ten slots are kept free so that the end marker has room. With 100 slots and n at 91 only 9
    // are left, and the array grows to 200.
    if (count - n < kClearedSlots) {
      int want = (count > n ? count : n) + 100;
      if (Reserve(want) != 0) return false;
    }
    if (!slots[n].SetN(text, len)) return false;
    ++n;
    return true;
  };
  // Failing paths also come through here, so the fields stored so far still end with an empty
  // slot.
  auto finish = [&](int code) {
    if (n < count) slots[n].Set("");
    return code;
  };

  while (*p) {
    if (skipComments) hooks.skipBlanksAndComments(&p, 1);
    if (!*p || *p == ';') break;
    if (count - n < kClearedSlots) {
      int want = (count > n ? count : n) + 100;
      if (Reserve(want) != 0) return finish(kOutOfMemory);
    }
    const char c = *p;
    const char* start = p;
    bool nameToken = false;
    // Tested first, so in name mode a kClassNameDot character starts a state token even where a
    // later branch would accept it too.
    if ((nameMode && IsCharClass(c, kClassNameDot)) || c == '\'' || c == '#' || c == '?') {
      // State token (digital states, node and pin names in name mode):
      // name characters and # ? :, ending just after the first ':'.
      if (*p == '\'') ++p;
      // The colon belongs to the token it ends: "#:?" becomes "#:" and "?".
      while (*p && (IsCharClass(*p, kClassNameDot) || *p == '#' || *p == '?' || *p == ':')) {
        if (*p++ == ':') break;
      }
      nameToken = true;
    } else if (IsDigit(c) || c == '.') {
      // Number with exponent, then its scale suffix and unit (10K, 1.5e-3MEG,
      // 5%), or a dot command (.MODEL).
      while (IsDigit(*p) || *p == '.') ++p;
      // The E is taken even when no digits follow, so .END stays whole: the dot, then E, then ND
      // as letters.
      if (*p == 'E' || *p == 'e') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        while (IsDigit(*p)) ++p;
      }
      while (IsLetter(*p) || *p == '_' || *p == '$' || *p == '%') ++p;
    } else if (IsLetter(c) || c == '_' || c == '$') {
      // Name; X1.R5 and U1:A stay whole.
      while (IsLetter(*p) || IsDigit(*p) || *p == '_' || *p == '.' || *p == ':' || *p == '$') ++p;
      nameToken = true;
    } else if (c == '"') {
      ++p;
      while (*p && *p != '"') ++p;
      if (*p == '"') ++p;
    } else if (IsCharClass(c, kClassWhite)) {
      ++p;
      continue;
    } else {
      ++p;
    }
    if (!store(start, int(p - start))) return finish(kOutOfMemory);
    importNext = nameToken && EqualsImport(start, int(p - start));
    if (importNext) {
      // import(library, name): five fields; the second text may hold nested
      // parentheses.
      while (IsCharClass(*p, kClassWhite)) ++p;
      // Without a parenthesis, IMPORT is an ordinary field and scanning goes on here.
      if (*p != '(') continue;
      if (!store(p, 1)) return finish(kOutOfMemory);
      ++p;
      const char* a = p;
      while (*p && *p != ',' && *p != ')') ++p;
      if (!store(a, int(p - a))) return finish(kOutOfMemory);
      if (*p != ',') {
        // No second text: the group ends here.
        if (*p == ')') {
          if (!store(p, 1)) return finish(kOutOfMemory);
          ++p;
        }
        continue;
      }
      if (!store(p, 1)) return finish(kOutOfMemory);
      ++p;
      const char* b = p;
      // Depth counts the inner parentheses: import(lib,f(a)) stores import, "(", lib, a comma,
      // f(a) and ")".
      int depth = 0;
      while (*p && !(*p == ')' && depth == 0)) {
        if (*p == '(') ++depth;
        if (*p == ')') --depth;
        ++p;
      }
      if (!store(b, int(p - b))) return finish(kOutOfMemory);
      if (*p == ')') {
        if (!store(p, 1)) return finish(kOutOfMemory);
        ++p;
      }
    }
  }
  return finish(0);
}

// An index out of range reads as "" and gives false; so do "-5" and "1.5", as a sign or point is
// not a digit.
bool StrArray::IsNumber(int index) const {
  const char* s = (*this)[index];
  if (!*s) return false;
  for (; *s; ++s)
    if (!IsDigit(*s)) return false;
  return true;
}

char* StrArray::InsertAt(int index, const char* text) {
  int n = FieldCount();
  if (index < 0) index = 0;
  if (index > n) index = n;
  // Room is needed for the n fields, the new one and the end marker.
  if (n + 2 > count && Reserve(n + 2 + 100) != 0) return nullptr;
  // The slot records move; each keeps its own buffer.
  DynStr spare = slots[n + 1];
  // With fields A and B and index 1, the end marker moves from slot 2 to 3 and B from 1 to 2. The
  // spare record then fills slot 1, so no two slots share a buffer.
  for (int i = n + 1; i > index; --i) slots[i] = slots[i - 1];
  slots[index] = spare;
  return slots[index].Set(text);
}

char* StrArray::RemoveAt(int index) {
  int n = FieldCount();
  if (index < 0 || index >= n) return nullptr;
  DynStr removed = slots[index];
  // The end marker moves down as well; the removed record takes its old place and keeps its buffer
  // for later use.
  for (int i = index; i < n; ++i) slots[i] = slots[i + 1];
  slots[n] = removed;
  slots[n].Set("");
  return slots[index].data;
}

void StrArray::TrimBuffers() {
  StrArrayState& st = GetStrArrayState();
  for (int i = 0; i < count && slots[i].data; ++i) {
    if (slots[i].capacity > st.largestCapacity) st.largestCapacity = slots[i].capacity;
    if (slots[i].capacity > kTrimCapacity) {
      // Freed first because Reserve never shrinks a block; Set then allocates a single byte.
      slots[i].Free();
      slots[i].Set("");
    }
  }
}

void StrArray::Free() {
  // DynStr has no destructor, so the buffers must go before the array that points to them.
  for (int i = 0; i < count; ++i) slots[i].Free();
  FreeAndNull(slots);
  count = 0;
}

StrArray& SharedStrArray() {
  static StrArray shared;
  return shared;
}

StrArrayState& GetStrArrayState() {
  static StrArrayState state;
  return state;
}

// ---- SPICE comment rules ----------------------------------------------------

int DefaultSkipBlanksAndComments(const char** text, int commentMode) {
  const char* p = *text;
  const char* start = p;
  if (!commentMode) {
    while (*p == ' ' || *p == '\t') ++p;
  } else {
    // Runs until a character that is neither blank nor comment. In "; note", a line break and "+
    // X" it stops at X and returns 9.
    for (;;) {
      if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f') {
        ++p;
      } else if (*p == ';') {
        while (*p && *p != '\r' && *p != '\n') ++p;
      } else if (*p == '\n') {
        ++p;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '*') {
          while (*p && *p != '\n') ++p;
        } else if (*p == '+') {
          ++p;
        } else if (!(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) {
          break;
        }
      } else {
        break;
      }
    }
  }
  *text = p;
  return int(p - start);
}

int DefaultBlankSpiceComments(char* text, int length, int keepLines) {
  // Characters are overwritten one for one, so offsets into the text stay valid.
  bool lineStart = true;
  bool inComment = false;  // blanking a '*' line or a ';' comment
  for (int i = 0; i < length && text[i]; ++i) {
    char& c = text[i];
    if (c == '\n') {
      inComment = false;
      lineStart = true;
      if (!keepLines) {
        c = ' ';
        // The continuation mark right after the line break (past blanks).
        int j = i + 1;
        while (j < length && (text[j] == ' ' || text[j] == '\t')) ++j;
        if (j < length && text[j] == '+') text[j] = ' ';
      }
      continue;
    }
    if (c == '\t') c = ' ';
    // Leading blanks keep lineStart set, so an indented '*' still starts a comment, while the one
    // in A*B does not.
    if (lineStart && c == '*') inComment = true;
    if (!keepLines && c == ';') inComment = true;
    if (c != ' ') lineStart = false;
    if (inComment && c != '\r') c = ' ';
    if (!keepLines && c == '\r') c = ' ';
  }
  int n = 0;
  while (n < length && text[n]) ++n;
  return n;
}

SpiceTextHooks& GetSpiceTextHooks() {
  static SpiceTextHooks hooks{&DefaultSkipBlanksAndComments, &DefaultBlankSpiceComments};
  return hooks;
}

}  // namespace kv
