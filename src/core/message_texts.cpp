#include "core/message_texts.h"

namespace kv {

namespace {

struct IdText {
  int id;
  const char* text;
};

// The program's own message texts, each id once; the installed string table
// answers first.
constexpr IdText kMessageTexts[] = {
#include "core/message_table.inc"
};

StringTableFn gLookup = nullptr;

}  // namespace

void SetStringTableLookup(StringTableFn fn) { gLookup = fn; }

const char* OwnMessageText(int id) {
  for (const IdText& row : kMessageTexts)
    if (row.id == id) return row.text;
  return nullptr;
}

const char* LoadStringText(int id) {
  if (gLookup) {
    const char* text = gLookup(id);
    if (text) return text;
  }
  const char* own = OwnMessageText(id);
  return own ? own : "";
}

const char* MessageTextWithoutSeverity(const char* text) {
  if (!text) return "";
  if (text[0] == '%' && (text[1] == 'E' || text[1] == 'W' || text[1] == 'I')) return text + 2;
  return text;
}

}  // namespace kv
