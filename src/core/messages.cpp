/*
 * Turns a string of spec letters and the arguments that follow into one message record and sends
 * it to the logs or to a dialog. ReportMessageV reads the letters, BuildMessageText settles text,
 * caption, icon and detail lines, and DeliverMessage picks the output and frees the string the
 * record owns, so a built record must be delivered. What is known about windows, parts and scopes
 * comes from a shared hook table whose entries may be null. Apart from this path, help texts are
 * looked up by message id in an indexed binary file.
 */
#include "core/messages.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/c_locale.h"
#include "core/message_texts.h"
#include "core/pending_error.h"
#include "core/text_helpers.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

namespace kv {

namespace {

constexpr int kStyleErrorIcon = 16;          // error icon, OK button
constexpr int kStyleWarningSystemModal = 4144;  // exclamation icon, system-modal
constexpr int kBeepError = 16;

bool IsSilentId(int id) { return id == 0 || id == 15055 || id == 15056 || id == 15057; }

// Ids whose text GetErrorText returns finished: the pending text (15060),
// runtime error texts with a file name, and the two-value messages. Their
// texts may carry user data (paths, expressions) and are never a format.
bool IsFinishedText(int id) {
  // For these ids a '%' in a file name or expression must not be read as a conversion.
  switch (id) {
    case 15003: case 15007: case 15008: case 15009: case 15027: case 15028:
    case 15029: case 15047: case 15050: case kMsgPending:
      return true;
    default:
      // Errno texts start at 16001 (errno 1); 16000 itself is outside the range.
      return (id >= 15015 && id <= 15023) || (id > kErrnoBase && id < kErrnoBase + 1000);
  }
}

void CopyCut(char* dst, size_t size, const char* src) { CopyStringN(dst, TextOrEmpty(src), size); }

// Keeps the two pointers, not copies, so label and value must stay alive until the message is
// delivered. Lines beyond the table's size are dropped silently.
void AddDetail(MessageRecord& r, const char* label, const char* value) {
  if (r.detailCount >= kMaxMessageDetails) return;
  r.detailLabels[r.detailCount] = label;
  r.detailValues[r.detailCount] = value;
  ++r.detailCount;
}

// "File" from an 'M' line and the "File:" line we add name the same thing.
bool IsFileLabel(const char* label) {
  return label && (std::strcmp(label, "File:") == 0 || std::strcmp(label, "File") == 0);
}


bool AnyReportOpen() {
  const MessageHooks& h = GetMessageHooks();
  return platform::IsBatchLogOpen() || h.logSanityText != nullptr || h.logToSensitivityFile != nullptr;
}

// Needs room for one character besides the terminator; a full buffer is left as it is.
void Append(char* buffer, size_t size, const char* text) {
  size_t used = std::strlen(buffer);
  if (used + 1 < size) CopyStringN(buffer + used, text, size - used);
}

}  // namespace

MessageHooks& GetMessageHooks() {
  // Built on the first call, so hooks can be installed even while other static objects are being
  // initialised.
  static MessageHooks hooks;
  return hooks;
}

// Expects a record that was zeroed and then filled from the spec letters. Without 'F', `args` must
// stand at the first value of the message's own format.
void BuildMessageText(MessageRecord& r, int id, const void* item, const void* textItem, const char* text,
                      int scope, va_list args) {
  const MessageHooks& h = GetMessageHooks();
  // 1. Reports and logs get the details inside the text.
  if (AnyReportOpen()) r.separateDetails = 0;

  // 2. The scope's instance prefix and file.
  const char* prefix = nullptr;
  const char* scopeFile = nullptr;
  bool haveScope = false;
  if (scope >= 0 && h.scopeInfo) haveScope = h.scopeInfo(scope, &prefix, &scopeFile);

  // 3. Owner.
  if (r.owner == nullptr) {
    if (h.activeWindow) r.owner = h.activeWindow();
    if (r.owner == nullptr && h.mainFrame) r.owner = h.mainFrame();
  }

  // 4. The message text and its severity.
  const char* severity = nullptr;
  // With 'F' the values were already consumed when r.text was printed, so nothing is formatted
  // again. The text moves to r.formatted because step 7 rewrites r.text from there.
  if (r.formatGiven) {
    CopyCut(r.formatted, sizeof r.formatted, r.text);
    severity = r.severity;
  } else if (id != -1) {
    char raw[sizeof r.formatted];
    int code = id;
    severity = GetErrorText(raw, sizeof raw, &code);
    // Judged by the id the caller passed, while messageId takes the code as GetErrorText left it.
    bool finished = IsFinishedText(id);
    r.messageId = code;
    if (finished) {
      CopyCut(r.formatted, sizeof r.formatted, raw);
    } else {
      va_list copy;
      // Printing uses up an argument list; working on a copy leaves `args` where it was.
      va_copy(copy, args);
      FormatCV(r.formatted, sizeof r.formatted, raw, copy);
      va_end(copy);
    }
    // A severity that came with the text wins over the one given by 's'.
    if (severity == nullptr) severity = r.severity;
  } else {
    r.formatted[0] = '\0';
    severity = r.severity;
  }

  // 5. Caption, icon and sound follow the severity.
  if (severity) {
    std::snprintf(r.caption, sizeof r.caption, "KV7 %s", severity);
    r.style = std::strcmp(severity, "Error") == 0 ? kStyleErrorIcon : kStyleWarningSystemModal;
    r.beep = kBeepError;
  } else {
    // The empty caption tells ReportMessageV to put in the product name.
    r.caption[0] = '\0';
    r.style = 0;
    r.beep = 0;
  }

  // 6. Detail lines after the 'M' lines.
  const char* partName = nullptr;
  int itemScope = -1;
  // The prefix places the part inside its instance: prefix "X1" and part "R3" give "X1.R3", and an
  // empty prefix adds no dot. A part line takes the place of the "Text:" line.
  if (item && h.describePart && h.describePart(item, &itemScope, &partName) && partName) {
    const char* p = prefix ? prefix : "";
    FormatString(r.ownedValue, "%s%s%s", p, *p ? "." : "", partName);
    AddDetail(r, "Part:", r.ownedValue);
  } else if (text) {
    AddDetail(r, "Text:", text);
  } else {
    Append(r.formatted, sizeof r.formatted, "\n");
  }
  const char* textItemFile = nullptr;
  if (textItem && h.describeTextItem) {
    const char* ignoredText = nullptr;
    int ignoredScope = -1;
    h.describeTextItem(textItem, &ignoredText, &ignoredScope, &textItemFile);
  }
  // The first non-empty name wins: the text item's file, then the scope's file, then the document
  // title from 'd' or 'p'.
  const char* file = nullptr;
  if (!IsEmptyText(textItemFile)) file = textItemFile;
  else if (haveScope && !IsEmptyText(scopeFile)) file = scopeFile;
  else if (r.documentName[0]) file = r.documentName;
  if (file) {
    // An 'M' line may already name this file. Case is ignored in the comparison, and a file line
    // with a different name does not suppress this one.
    bool repeated = false;
    for (int i = 0; i < r.detailCount; ++i)
      if (IsFileLabel(r.detailLabels[i]) && r.detailValues[i] && EqualsNoCase(r.detailValues[i], file))
        repeated = true;
    if (!repeated) AddDetail(r, "File:", file);
  }

  // 7. Shown together: the details become lines of the text.
  CopyCut(r.text, sizeof r.text, r.formatted);
  if (!r.separateDetails) {
    for (int i = 0; i < r.detailCount; ++i) {
      const char* value = TextOrEmpty(r.detailValues[i]);
      char line[200];
      // Long values are cut to keep the lines short: a path of 75 characters shows its first 60
      // and "...".
      std::snprintf(line, sizeof line, "\n%s\t%.60s%s", TextOrEmpty(r.detailLabels[i]), value,
                    std::strlen(value) > 60 ? "..." : "");
      Append(r.text, sizeof r.text, line);
    }
    // The lines are now part of the text; a count left standing would hand them to the output a
    // second time.
    r.detailCount = 0;
  }
}

// The sensitivity file and the kept run error are extra copies. The model-check report and the
// batch log replace the dialog and its sound, and the report is asked first.
int DeliverMessage(MessageRecord& r) {
  const MessageHooks& h = GetMessageHooks();
  platform::MessageOutput out;
  out.caption = r.caption;
  out.text = r.text;
  out.style = r.style;
  out.beep = r.beep;
  out.messageId = r.messageId;
  out.owner = r.owner;
  out.offsetX = r.offsetX;
  out.offsetY = r.offsetY;
  out.setting = r.setting;
  out.separateDetails = r.separateDetails != 0;
  out.detailCount = r.detailCount;
  for (int i = 0; i < r.detailCount; ++i) {
    out.detailLabels[i] = r.detailLabels[i];
    out.detailValues[i] = r.detailValues[i];
  }

  int result = 0;
  if (h.logToSensitivityFile) h.logToSensitivityFile(r.caption, r.text);
  // The mask isolates the icon bits of the style: 16 gives 16 and is kept as an error, while 4144
  // (0x1030) gives 48 and is not.
  if (h.keepRunError && (r.style & 0xF0) == kStyleErrorIcon) h.keepRunError(r.text);
  if (h.logSanityText) {
    h.logSanityText(r.text);
  } else if (platform::IsBatchLogOpen()) {
    result = platform::WriteBatchLogMessage(r.owner, r.caption, out);
  } else {
    if (r.beep != 0 && (h.soundsOn == nullptr || h.soundsOn())) platform::PlayMessageBeep(r.beep);
    result = platform::ShowMessage(out);
  }
  // Must come after the output calls, because a detail value may point at this string.
  FreeAndNull(r.ownedValue);
  return result;
}

// Each known letter pulls its arguments from `args` in spec order, which leaves the list at the
// first value of the message format. A letter whose argument is missing or of another type spoils
// every read after it.
int ReportMessageV(const char* spec, va_list args) {
  const MessageHooks& h = GetMessageHooks();
  MessageRecord r;
  // The record has no initialisers of its own; the later steps rely on a detail count of zero,
  // null pointers and an empty document name.
  std::memset(&r, 0, sizeof r);
  // For id, scope and style, -1 means that no letter gave a value.
  int id = -1;
  int scope = -1;
  int style = -1;
  bool neverSeparate = false;
  const void* item = nullptr;
  const void* textItem = nullptr;
  const char* text = nullptr;
  const char* format = nullptr;
  const char* caption = nullptr;

  for (const char* s = spec ? spec : ""; *s; ++s) {
    switch (*s) {
      case 'A': r.owner = h.activeWindow ? h.activeWindow() : nullptr; break;
      case 'B': caption = va_arg(args, const char*); break;
      case 'C': r.setting = va_arg(args, int*); break;
      case 'D': r.owner = va_arg(args, void*); break;
      case 'E': id = va_arg(args, int); break;
      case 'F': format = va_arg(args, const char*); break;
      case 'L': scope = va_arg(args, int); break;
      case 'M': {
        const char* label = va_arg(args, const char*);
        const char* value = va_arg(args, const char*);
        AddDetail(r, label, value);
        r.separateDetails = 1;
        break;
      }
      case 'N':
        item = va_arg(args, const void*);
        if (item && h.describePart) {
          const char* name = nullptr;
          int itemScope = -1;
          h.describePart(item, &itemScope, &name);
          // Taken even if the item has no part name. The last letter that sets the scope wins, so
          // an 'L' after 'N' replaces it.
          scope = itemScope;
        }
        break;
      case 'O':
        r.offsetX = va_arg(args, int);
        r.offsetY = va_arg(args, int);
        break;
      case 'P': r.owner = va_arg(args, void*); break;
      case 'S': style = va_arg(args, int); break;
      case 'T':
        textItem = va_arg(args, const void*);
        if (textItem && h.describeTextItem) {
          const char* file = nullptr;
          // The file name is ignored here; BuildMessageText asks for it again when it chooses the
          // "File:" line.
          h.describeTextItem(textItem, &text, &scope, &file);
        }
        break;
      case 'd':
      case 'p': {
        void* window = va_arg(args, void*);
        r.owner = window;
        const char* title = (window && h.documentTitle) ? h.documentTitle(window, *s == 'p') : nullptr;
        if (title) CopyCut(r.documentName, sizeof r.documentName, title);
        break;
      }
      // Just noted for now, since a later 'M' would switch separate details on again.
      case 'n': neverSeparate = true; break;
      case 's': {
        // A char passed through "..." arrives as an int and must be read as one.
        int c = va_arg(args, int);
        r.severity = c == 'E' ? "Error" : (c == 'W' ? "Warning" : nullptr);
        break;
      }
      case 't': text = va_arg(args, const char*); break;
      default: break;  // other characters take no argument
    }
  }
  if (IsSilentId(id)) return 0;
  r.messageId = id < 0 ? 0 : id;
  // Printed after the loop because the format's values come behind the arguments of all the
  // letters, wherever 'F' stands in the spec.
  if (format) {
    FormatCV(r.text, kMaxMessageText + 2, format, args);
    r.formatGiven = 1;
  }
  if (neverSeparate) r.separateDetails = 0;

  BuildMessageText(r, id, item, textItem, text, scope, args);
  // BuildMessageText sets style and caption from the severity, so the caller's own values have to
  // be applied after it. The beep stays that of the severity.
  if (style != -1) r.style = style;
  if (r.caption[0] == '\0') CopyCut(r.caption, sizeof r.caption, LoadStringText(kProductNameId));
  if (caption) CopyCut(r.caption, sizeof r.caption, caption);

  // Decided by the final caption, so a caption from 'B' counts too.
  const bool warning = std::strstr(r.caption, "Warning") != nullptr;
  int result = DeliverMessage(r);
  // When both a part and a text item were given, the part is the one located.
  if (!warning && (item || textItem) && h.locateError) h.locateError(item, item ? nullptr : textItem);
  return result;
}

int ReportMessage(const char* spec, ...) {
  va_list args;
  va_start(args, spec);
  int result = ReportMessageV(spec, args);
  va_end(args);
  return result;
}

void MessageBeepIfEnabled() {
  const MessageHooks& h = GetMessageHooks();
  if (h.soundsOn == nullptr || h.soundsOn()) platform::PlayMessageBeep(0);
}

// The file starts with an entry count, followed by pairs of text offset and message id. At the
// offset stand a length and that many bytes of text. The first entry with the id settles the
// search, and the caller owns the returned block.
char* LoadMessageHelp(int id, int* exists) {
  if (exists) *exists = 0;
  const MessageHooks& h = GetMessageHooks();
  std::string path;
  // Without the hook the file is looked for in the program folder; an empty path from the hook
  // means no help.
  if (h.messageHelpPath) {
    path = TextOrEmpty(h.messageHelpPath());
  } else {
    path = platform::JoinPath(platform::ProgramFolder(), "help.kv7");
  }
  if (path.empty()) return nullptr;
  std::FILE* f = std::fopen(platform::ResolvePathCase(path).c_str(), "rb");
  if (!f) return nullptr;
  // Numbers are stored low byte first, whatever the machine: 2C 01 00 00 reads as 300. Going
  // through int32_t keeps negative values negative where long has 64 bits.
  auto readLong = [f](long* out) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    *out = static_cast<long>(static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) |
                                                  (static_cast<uint32_t>(b[3]) << 24)));
    return true;
  };
  char* result = nullptr;
  long count = 0;
  if (readLong(&count)) {
    for (long i = 0; i < count; ++i) {
      long offset = 0, entryId = 0;
      if (!readLong(&offset) || !readLong(&entryId)) break;
      if (entryId != id) continue;
      // This question is answered from the index alone, without reading the text.
      if (exists) {
        *exists = 1;
        break;
      }
      long length = 0;
      // A short or damaged file simply has no help for the id.
      if (std::fseek(f, offset, SEEK_SET) == 0 && readLong(&length) && length >= 0 && length < (1L << 24)) {
        // The extra byte holds the terminator, which the file does not store. A length of 0 gives
        // an empty string, not null.
        char* block = static_cast<char*>(MemAlloc(static_cast<size_t>(length) + 1));
        if (block && std::fread(block, 1, static_cast<size_t>(length), f) == static_cast<size_t>(length)) {
          block[length] = '\0';
          result = block;
        } else {
          FreeAndNull(block);
        }
      }
      break;
    }
  }
  std::fclose(f);
  return result;
}

}  // namespace kv
