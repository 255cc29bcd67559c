// Message texts by string-table id. The string table itself is built with the
// program's resources, which sit above the core; they install their lookup
// here. The program's own table of message texts (message_table.inc) answers
// every id the installed table does not have.
// Texts keep their severity marker ("%E..." error, "%W..." warning).
#pragma once

namespace kv {

// The text of an id, or null when the table has none.
using StringTableFn = const char* (*)(int id);
void SetStringTableLookup(StringTableFn fn);

// The id's text as stored (marker included); "" when unknown.
const char* LoadStringText(int id);

// The program's own table's text of the id (message_table.inc), or null.
const char* OwnMessageText(int id);

// The text after its severity marker ("%E", "%W" or "%I"), for callers that
// show the severity themselves; other texts unchanged, null gives "".
const char* MessageTextWithoutSeverity(const char* text);

// Product name (string 5356), used as the caption of messages without severity.
constexpr int kProductNameId = 5356;
constexpr const char* kProductName = "Kirvane";
// The maker line and the version-5 product name of old circuit files.
constexpr int kMakerNameId = 5350;
constexpr int kProductNameV5Id = 5351;

// Message ids the core itself uses.
constexpr int kMsgBadFormat = 5355;          // "%EThis File is not a recognizable format."
constexpr int kMsgInsufficientMemory = 15002;
constexpr int kMsgFloatingPoint = 15003;     // "%EFloating point '%s'."
constexpr int kMsgReported = 15055;          // failure already reported
constexpr int kMsgPending = 15060;           // text waits in the pending error
constexpr int kMsgIllegalValue = 10635;      // "%EIllegal value '%s'."
constexpr int kErrnoBase = 16000;            // 16000 + errno
constexpr int kMsgWriteFailed = 16028;
// The open of a FIFO, device or socket for reading (16000 + the platform's
// "not a regular file" errno) shows this text with the file's name.
constexpr int kMsgNotRegularFile = 19900;    // "%E'%s' is not a plain file: only files are read."
constexpr int kMsgNoDisplay = 19920;         // no display for the windows: run a batch list instead

}  // namespace kv
