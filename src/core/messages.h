// ReportMessage: every message the user sees goes through it. The first
// argument is a spec of letters; each letter takes its own arguments in
// order, and whatever follows belongs to the message's printf format:
//
//   A  (none)           owner = the active window
//   B  const char*      caption (cut to 29 characters); replaces any other
//   C  int*             "Don't warn me anymore." setting (0 when checked, 1 when not)
//   D  void*            owner window handle
//   E  int              message id (string table) or error code (GetErrorText)
//   F  const char*      printf format instead of a string-table text
//   L  int              scope index of the circuit being analysed (1 = the circuit)
//   M  const char*, const char*   one more detail line (label, value); separate details
//   N  const void*      schematic component: its scope and "Part:" line
//   O  int, int         dialog offset from the screen centre, percent of half the screen
//   P  void*            owner window
//   S  int              message-box style, replacing the severity's
//   T  const void*      text item: "Text:" line, its scope, its document's "File:" line
//   d  void*            drawing view: owner, and its document title as "File:" candidate
//   n  (none)           never separate details
//   p  void*            document frame: owner, and its title as "File:" candidate
//   s  int (a char)     severity: 'E' "Error", 'W' "Warning" (when the text has no marker)
//   t  const char*      a "Text:" line
//
// Any other character is ignored. Returns the button that closed the dialog
// (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No, 32 Yes to All,
// 33 No to All); 0 when the message went to the batch log or the model-check
// report; 0 with no output at all for the ids 0, 15055, 15056 and 15057.
//
// Never pass user text as the 'F' format: use "F" with "%s" and the text.
#pragma once

#include <cstdarg>

#include "core/heap_string.h"  // KV_PRINTF
#include "platform/message_sink.h"

namespace kv {

constexpr int kMaxMessageText = 1370;
constexpr int kMaxMessageDetails = platform::kMaxMessageDetails;

// One message, built on the caller's stack for one call.
struct MessageRecord {
  char text[2600];          // final text: the formatted message plus appended detail lines
  char formatted[1371];     // the formatted message alone (at most 1370 characters)
  char caption[30];
  char documentName[4096];  // title (path) of the document named by 'd' or 'p', as long as a path may be
  int style;
  int beep;
  int messageId;
  int offsetX, offsetY;
  void* owner;
  int* setting;
  const char* detailLabels[kMaxMessageDetails];
  const char* detailValues[kMaxMessageDetails];
  int detailCount;
  char* ownedValue;         // the prefixed part name built here, freed after delivery
  int separateDetails;
  const char* severity;     // from 's'
  int formatGiven;          // 'F': text holds the printed format
};

int ReportMessage(const char* spec, ...);
int ReportMessageV(const char* spec, va_list args);

// Assembles text, caption, style, beep and detail lines (see ReportMessage).
// `args` are the values of the message's format.
void BuildMessageText(MessageRecord& record, int id, const void* item, const void* textItem,
                      const char* text, int scope, va_list args);
// Hands the record to the sensitivity file, the model-check report, the batch
// log or the dialog; returns the button (0 for the reports and the log).
int DeliverMessage(MessageRecord& record);

// The long help text of a message id from "help.kv7" (a new heap string, or
// null). With `exists` non-null only tells whether the text exists (*exists
// 1 or 0) and returns null.
char* LoadMessageHelp(int id, int* exists);

// What the message routine needs from the subsystems above it. Each owner
// installs its entry; a null entry means "not available" (a null report
// writer means that report is closed).
struct MessageHooks {
  void* (*activeWindow)() = nullptr;  // owner for 'A' and by default
  void* (*mainFrame)() = nullptr;     // owner when there is no active window
  // 'N': the scope index the item was built in and its part name (attribute
  // 1); false when the item has no part name.
  bool (*describePart)(const void* item, int* scope, const char** partName) = nullptr;
  // 'T': the text item's text, scope index and its document's file name.
  void (*describeTextItem)(const void* item, const char** text, int* scope,
                           const char** fileName) = nullptr;
  // 'd' / 'p': the document title of a circuit, SPICE-text or model-library
  // view or frame, or null for other windows.
  const char* (*documentTitle)(const void* window, bool isFrame) = nullptr;
  // The scope table of the document being analysed: the scope's dotted
  // instance prefix and file name; false when there is no scope table.
  bool (*scopeInfo)(int scope, const char** prefix, const char** fileName) = nullptr;
  // Records where an error lies (the circuit build's error location).
  void (*locateError)(const void* item, const void* textItem) = nullptr;
  // Bit 0 of the program's options word (sounds on). Null: sounds on.
  bool (*soundsOn)() = nullptr;
  // The model-parameter check report, while it is open.
  void (*logSanityText)(const char* text) = nullptr;
  // The sensitivity output file, while it is open.
  void (*logToSensitivityFile)(const char* caption, const char* text) = nullptr;
  // While a run writes its numeric output: each error message of the run,
  // which the output takes after its value tables.
  void (*keepRunError)(const char* text) = nullptr;
  // Full path of "help.kv7" (the program folder); null: no message help.
  const char* (*messageHelpPath)() = nullptr;
};
MessageHooks& GetMessageHooks();

// The plain system sound (MessageBeep with MB_OK) when sounds are on.
void MessageBeepIfEnabled();

}  // namespace kv
