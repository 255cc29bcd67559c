#include "core/message_texts.h"

namespace kv {

namespace {

struct IdText {
  int id;
  const char* text;
};

// The core's own messages, answered until the program's string table is installed.
constexpr IdText kCoreTexts[] = {
    {5355, "%EThis File is not a recognizable format."},
    {kProductNameId, kProductName},
    {10635, "%EIllegal value '%s'."},
    {15002, "%EInsufficient memory."},
    {15003, "%EFloating point '%s'."},
    {15007, "%EError in loading file %s."},
    {15008, "%EError in writing file %s."},
    {15009, "%EBad format in loading file '%s'."},
    {15021, "%EMust run CONVERT for '%s' to force a conversion."},
    {15022, "%EFile not found '%s'."},
    {15023, "%ECannot access '%s'."},
    {15047, "%EMissing Quotes in %s."},
    {15049, "%WNo items found."},
};

StringTableFn gLookup = nullptr;

}  // namespace

void SetStringTableLookup(StringTableFn fn) { gLookup = fn; }

const char* LoadStringText(int id) {
  if (gLookup) {
    const char* text = gLookup(id);
    if (text) return text;
  }
  for (const IdText& row : kCoreTexts)
    if (row.id == id) return row.text;
  return "";
}

}  // namespace kv
