/*
 * Reads and writes text files made of bracketed sections and key=value lines, and converts between
 * those texts and typed values. Writing goes to a temporary that Close puts in the target's place,
 * so OpenWrite and Close belong together. Reading goes section by section: ProcessSections calls
 * the handler of the matching row, which pulls lines with NextLine until that meets the next
 * section line and leaves it in currentSection for the dispatcher. Tables describe fields by type
 * and address; KeyTableValueText and StoreTableValue are the writing and reading sides of those
 * types.
 */
#include "core/key_file.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/c_locale.h"
#include "core/char_classes.h"
#include "core/font_names.h"
#include "core/heap_string.h"
#include "core/history_list.h"
#include "core/memory.h"
#include "core/message_texts.h"
#include "core/num_format.h"
#include "core/pending_error.h"
#include "core/safe_save.h"
#include "core/status_text.h"
#include "core/text_helpers.h"
#include "platform/files.h"
#include "platform/ticks.h"
#include "platform/wnd.h"

namespace kv {
namespace {

const char* const kLineStyleNames[5] = {nullptr, "Dash", "Dot", "DashDot", "DashDotDot"};
const char* const kAnalysisNames[3] = {"Transient", "AC", "DC"};

// Trims white space at both ends of [begin, end) and copies it, cut to size.
void CopyTrimmed(char* out, int size, const char* begin, const char* end) {
  while (begin < end && IsCharClass(*begin, kClassWhite)) ++begin;
  while (end > begin && IsCharClass(end[-1], kClassWhite)) --end;
  int n = int(end - begin);
  if (n > size - 1) n = size - 1;
  if (n < 0) n = 0;
  std::memcpy(out, begin, size_t(n));
  out[n] = '\0';
}

void UpperInPlace(char* text) {
  for (; *text; ++text) *text = UpperChar(*text);
}

}  // namespace

// The index is the stored mode, and FillSlopeCombo adds the names in the same order, so this order
// must stay.
const char* const SlopeModeNames[3] = {"Normal", "dB/Octave", "dB/Decade"};

void FillSlopeCombo(ComboBoxSink& combo) {
  for (const char* name : SlopeModeNames) combo.AddString(name);
}

// ---- value texts ---------------------------------------------------------------

int ParseColor(const char* text) {
  if (!text) return 0;
  while (IsCharClass(*text, kClassWhite)) ++text;
  // Tested before the number, since atoi would turn the word into 0, a valid palette index.
  if (EqualsNoCase(text, "NONE")) return kColorNone;
  int v = std::atoi(text);
  if (v < 0) return 0;
  return v & 63;  // palette index; larger numbers keep their low 6 bits
}

bool ParseWindowPlacement(platform::WINDOWPLACEMENT& wp, const char* text) {
  // Numbers missing at the end stay 0: atoi meets the terminator and p no longer moves, so "1,2"
  // fills two entries and leaves eight at 0.
  int v[10] = {};
  const char* p = text ? text : "";
  for (int i = 0; i < 10; ++i) {
    while (*p == ' ' || *p == '\t') ++p;
    v[i] = std::atoi(p);
    while (*p && *p != ',') ++p;
    if (*p == ',') ++p;
  }
  wp.flags = unsigned(v[0]);
  wp.showCmd = v[1];
  wp.ptMinPosition.x = v[2];
  wp.ptMinPosition.y = v[3];
  wp.ptMaxPosition.x = v[4];
  wp.ptMaxPosition.y = v[5];
  wp.rcNormalPosition.left = v[6];
  wp.rcNormalPosition.top = v[7];
  wp.rcNormalPosition.right = v[8];
  wp.rcNormalPosition.bottom = v[9];
  // A normal rectangle without width marks a placement never saved.
  wp.length = v[8] != v[6] ? 44u : 0u;
  // wp has been overwritten even when this is false; left and right both 10 give length 0 and
  // false.
  return wp.length != 0;
}

// Merges rather than resets: a sub-key that is absent or empty leaves its field alone, so the
// caller sets defaults first. "Height=12,Name=Arial" changes height and face and keeps style and
// colour.
void ParseFont(KeyFont& font, const char* text) {
  char item[kKeyLineSize];
  GetSubKey(item, sizeof item, text, "Height");
  if (item[0]) font.height = int16_t(std::atoi(item));
  GetSubKey(item, sizeof item, text, "FStyle");
  if (item[0]) font.style = uint8_t(std::atoi(item));
  GetSubKey(item, sizeof item, text, "Color");
  if (item[0]) font.colour = uint8_t(ParseColor(item));
  GetSubKey(item, sizeof item, text, "Name");
  if (item[0]) font.face = uint16_t(FontNameIndex(item));
}

// Merges like ParseFont. KeyTableValueText leaves out a width up to 1, a solid pattern and a
// rainbow that is off, so for these style keeps what it held before the call.
void ParsePlotLineStyle(PlotLineStyle& style, const char* text) {
  char item[kKeyLineSize];
  GetSubKey(item, sizeof item, text, "Line");
  if (item[0]) style.lineColour = ParseColor(item);
  GetSubKey(item, sizeof item, text, "Text");
  if (item[0]) style.textColour = ParseColor(item);
  GetSubKey(item, sizeof item, text, "LineWidth");
  if (item[0]) style.lineWidth = std::atoi(item);
  GetSubKey(item, sizeof item, text, "LinePattern");
  if (item[0]) {
    int code = ParseLineStyleName(item);
    if (code >= 0) style.linePattern = code;
  }
  GetSubKey(item, sizeof item, text, "Rainbow");
  if (item[0]) style.rainbow = IsYes(item);
}

int ParseLineStyleName(const char* text) {
  for (int i = 1; i < 5; ++i)
    if (EqualsNoCase(text, kLineStyleNames[i])) return i;
  if (EqualsNoCase(text, "Solid")) return 0;
  return -1;
}

int ParseEnumName(const char* text) {
  int code = ParseLineStyleName(text);
  return code < 0 ? 0 : code;
}

const char* LineStyleName(int lineStyle) {
  return (lineStyle >= 1 && lineStyle <= 4) ? kLineStyleNames[lineStyle] : nullptr;
}

int SlopeModeIndex(const char* text) {
  for (int i = 0; i < 3; ++i)
    if (EqualsNoCase(text, SlopeModeNames[i])) return i;
  return 0;
}

unsigned char ParseSmallCount(const char* text) {
  // Only the low byte is looked at before the range 1 to 20 is enforced: 256 becomes 0 and then 1,
  // 25 becomes 20, and -1 becomes 255 and then 20.
  int v = std::atoi(text ? text : "") & 0xFF;
  if (v == 0) return 1;
  if (v > 20) return 20;
  return static_cast<unsigned char>(v);
}

// All four pointers must be valid, as each is stored to; missing numbers give 0, so "5,6" yields
// 5, 6, 0, 0.
void ParseRect(const char* text, int* left, int* top, int* right, int* bottom) {
  int* out[4] = {left, top, right, bottom};
  const char* p = text ? text : "";
  for (int i = 0; i < 4; ++i) {
    *out[i] = std::atoi(p);
    while (*p && *p != ',') ++p;
    if (*p == ',') ++p;
  }
}

int ParseVersion(const char* text) {
  if (!text) return 0;
  int major = std::atoi(text);
  const char* dot = std::strchr(text, '.');
  if (!dot) return major << 16;
  // The first two characters after the dot; a single one counts as tens.
  int minor = 0;
  const char* m = dot + 1;
  if (m[0] >= '0' && m[0] <= '9') {
    minor = (m[0] - '0') * 10;
    if (m[1] >= '0' && m[1] <= '9') minor += m[1] - '0';
  }
  // Major in the high half and minor in the low half makes versions compare as plain integers:
  // "5.1" is 5 * 65536 + 10 = 327690, "5.12" ends in 12, and so does "5.123".
  return (major << 16) | minor;
}

const char* AnalysisName(int index) { return index >= 0 && index <= 2 ? kAnalysisNames[index] : ""; }

int AnalysisIndex(const char* text) {
  if (EqualsNoCase(text, "TRANSIENT")) return 0;
  if (EqualsNoCase(text, "AC")) return 1;
  if (EqualsNoCase(text, "DC")) return 2;
  return -1;
}

// Any text but the one word counts as 0 here and in the two functions below, so a misspelt or
// empty value reads as off.
int IsOn(const char* text) { return EqualsNoCase(text, "On") ? 1 : 0; }
int IsYes(const char* text) { return EqualsNoCase(text, "Yes") ? 1 : 0; }
int IsTrue(const char* text) { return EqualsNoCase(text, "True") ? 1 : 0; }

void SplitKeyValue(const char* text, char* key, int keySize, char* value, int valueSize) {
  const char* t = text ? text : "";
  // The first '=' splits, so a value may hold more of them: "Font = Height=12" gives key "FONT"
  // and value "Height=12". Without '=' the whole text is the key and the value is empty.
  const char* eq = std::strchr(t, '=');
  const char* keyEnd = eq ? eq : t + std::strlen(t);
  CopyTrimmed(key, keySize, t, keyEnd);
  // Keys come out in capitals, which lets callers use strcmp against names such as "MAX" or
  // "FILETYPE".
  UpperInPlace(key);
  if (eq)
    CopyTrimmed(value, valueSize, eq + 1, eq + 1 + std::strlen(eq + 1));
  else if (valueSize > 0)
    value[0] = '\0';
}

void GetSubKey(char* out, int outSize, const char* list, const char* name) {
  if (outSize > 0) out[0] = '\0';
  const char* p = list ? list : "";
  char itemName[kKeyLineSize];
  char wanted[kKeyLineSize];
  CopyTrimmed(wanted, sizeof wanted, name, name + std::strlen(name));
  UpperInPlace(wanted);
  while (*p) {
    const char* end = std::strchr(p, ',');
    if (!end) end = p + std::strlen(p);
    // The search stays inside this item; otherwise an item without '=' would borrow the one of the
    // next item. From "Line=3,Text=5" the name "Text" gets "5", and the first match wins.
    const char* eq = static_cast<const char*>(std::memchr(p, '=', size_t(end - p)));
    if (eq) {
      CopyTrimmed(itemName, sizeof itemName, p, eq);
      UpperInPlace(itemName);
      if (std::strcmp(itemName, wanted) == 0) {
        CopyTrimmed(out, outSize, eq + 1, end);
        return;
      }
    }
    p = *end ? end + 1 : end;
  }
}

// Takes one field off the front of text and closes the gap in place: "ab",5 with its quotes gives
// ab and leaves 5. A leading comma is an empty field. Text that starts with neither quote nor
// comma yields an empty out and stays as it was, so a caller sees no progress there.
void ParseQuotedField(char* out, int outSize, char* text) {
  if (outSize > 0) out[0] = '\0';
  if (!text) return;
  char* rest = nullptr;
  if (*text == ',') {
    rest = text + 1;
  } else if (*text == '"') {
    char* p = text + 1;
    int n = 0;
    while (*p && *p != '"') {
      unsigned char c = static_cast<unsigned char>(*p++);
      if (c == 0xFE) {
        // Stores CR and LF together or not at all, so a cut never leaves half a line break; 0xFE
        // is what WriteString puts for CR.
        if (n + 2 < outSize) {
          out[n++] = '\r';
          out[n++] = '\n';
        }
      } else if (n + 1 < outSize) {
        out[n++] = char(c);
      }
    }
    if (outSize > 0) out[n] = '\0';
    if (*p == '"') ++p;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == ',') ++p;
    rest = p;
  } else {
    return;
  }
  std::memmove(text, rest, std::strlen(rest) + 1);
}

char* NextField(FieldCursor& cursor) {
  char* p = cursor.pos;
  if (!p) return nullptr;
  while (*p == ' ' || *p == '\t') ++p;
  char* field = p;
  char* comma = std::strchr(p, ',');
  if (comma) {
    *comma = '\0';
    cursor.pos = comma + 1;
  } else {
    // The last field leaves the cursor on the terminator: later calls return empty fields, not
    // null, so the caller has to know how many it wants.
    cursor.pos = p + std::strlen(p);
  }
  return field;
}

// Gives -1 for a key without '[', 1 for another name and 0 for a match: "PEN[12]" against "PEN"
// sets index 12. The comparison minds case, so for keys from SplitKeyValue name must be in
// capitals.
int MatchIndexedKey(const char* key, const char* name, int* index) {
  const char* open = std::strchr(key, '[');
  if (!open) return -1;
  size_t n = size_t(open - key);
  // Equal lengths are required, or "PE[1]" would match "PEN" on its first two letters.
  if (std::strlen(name) != n || std::strncmp(key, name, n) != 0) return 1;
  char digits[51];
  int k = 0;
  for (const char* p = open + 1; *p && *p != ']' && k < 50; ++p) digits[k++] = *p;
  digits[k] = '\0';
  if (index) *index = std::atoi(digits);
  return 0;
}

// ---- CKeyFile writing ----------------------------------------------------------

namespace {
// True when both files hold the same bytes (false when either is missing).
bool SameFileContent(const std::string& a, const std::string& b) {
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = fa ? std::fopen(b.c_str(), "rb") : nullptr;
  bool same = fa && fb;
  char ba[4096], bb[4096];
  while (same) {
    const size_t na = std::fread(ba, 1, sizeof ba, fa), nb = std::fread(bb, 1, sizeof bb, fb);
    same = na == nb && std::memcmp(ba, bb, na) == 0;
    // A short block ends both files. At a length of exactly 4096 a further pass reads 0 bytes from
    // each and stops here.
    if (na < sizeof ba) break;
  }
  if (fb) std::fclose(fb);
  if (fa) std::fclose(fa);
  return same;
}
}  // namespace

CKeyFile::~CKeyFile() {
  FreeAndNull(currentLine);
  // target_ is set from a successful OpenWrite until Close. The base class Close is named because
  // CKeyFile's own would put the half-written temporary in the target's place.
  if (target_) {
    // Never finished: the temporary goes and the file stays as it was.
    CTextStream::Close();
    platform::RemoveFile(temporary_);
    FreeAndNull(target_);
    FreeAndNull(temporary_);
  }
}


int CKeyFile::OpenWrite(const char* path) {
  // Set again only at the end of a successful open, so after a failure Close acts as the plain
  // stream's.
  FreeAndNull(target_);
  if (int code = CheckFullPath(path)) {
    Reset();
    return error = code;
  }
  // Several copies of the program may save one file at the same moment
  // (batch runs started side by side share the settings file): each writes
  // its own temporary, and the last rename wins whole.
  std::string temporary;
  if (int code = CreateSaveTemporary(path, temporary)) {
    Reset();
    SetErrorFileName(path);
    return error = code;
  }
  if (int code = CTextStream::OpenWrite(temporary.c_str())) {
    platform::RemoveFile(temporary);
    return code;
  }
  SetString(target_, path);
  SetString(temporary_, temporary.c_str());
  // Messages about the file name the file, not its temporary.
  SetString(fileName, path);
  SetErrorFileName(path);
  return 0;
}

int CKeyFile::Close() {
  if (!target_) return CTextStream::Close();
  // The names are copied and the fields freed first, so whichever way this ends the destructor
  // finds nothing to undo.
  const std::string target = target_, temporary = temporary_;
  FreeAndNull(target_);
  FreeAndNull(temporary_);
  // The stream closes before the comparison and the replacement, so that buffered bytes are in the
  // temporary; if closing fails, the temporary goes and the target is untouched.
  if (int code = CTextStream::Close()) {
    platform::RemoveFile(temporary);
    return code;
  }
  // Settings are written at every exit and mostly unchanged: a file that
  // already holds these bytes is left alone, and the exit waits for no disk.
  if (!keepBackup && SameFileContent(temporary, target)) {
    platform::RemoveFile(temporary);
    return 0;
  }
  return error = ReplaceWithSavedFile(temporary, target, keepBackup);
}

const char* CKeyFile::CurrentSectionName(char* out, int size) const {
  const char* name = currentSection[0] == '[' ? currentSection + 1 : currentSection;
  CopyStringN(out, name, size_t(size));
  if (char* close = std::strchr(out, ']')) *close = '\0';
  return out;
}

int CKeyFile::ProcessSections(KeySectionRow* rows, int count) {
  if (mode == 1) {
    for (int i = 0; i < count; ++i) {
      WriteSection(rows[i].name);
      // Set for writing too, so a handler shared by several rows can ask CurrentSectionName which
      // one it serves.
      std::snprintf(currentSection, sizeof currentSection, "[%s]", rows[i].name);
      if (int code = rows[i].handler(*this)) return code;
    }
    return error;
  }
  for (int i = 0; i < count; ++i) rows[i].firstLetter = UpperChar(rows[i].name[0]);
  char line[kKeyLineSize];
  // Key lines before the first section belong to none and are passed over.
  if (!currentSection[0])
    while (NextLine(line, sizeof line)) {}
  double lastReport = platform::GetTickCount() * 0.001;
  int result = 0;
  while (currentSection[0] && !error) {
    const double now = platform::GetTickCount() * 0.001;
    // Reports at most once in two seconds, and not for length 0, by which the percentage is
    // divided; 50 of 200 bytes shows 25.
    if (now - lastReport > 2.0 && fileLength > 0) {
      lastReport = now;
      char text[400];
      std::snprintf(text, sizeof text, "Loading File %s percent %d%% done.", TextOrEmpty(fileName),
                    int(100.0 * double(Tell()) / fileLength));
      if (HasStatusBar()) {
        ShowStatusText(text);
        statusShown = 1;
      }
    }
    const char letter = UpperChar(currentSection[1]);
    KeySectionRow* row = nullptr;
    for (int i = 0; i < count && !row; ++i) {
      if (rows[i].firstLetter != letter) continue;
      char name[sizeof currentSection];
      if (EqualsNoCase(CurrentSectionName(name, sizeof name), rows[i].name)) row = &rows[i];
    }
    if (!row) {
      // A section no row knows is read past up to the next section line, so it does not stop the
      // load.
      while (NextLine(line, sizeof line)) {}
      continue;
    }
    // The handler reads its key lines and leaves the next section line current.
    const long before = Tell();
    // The handler has to read until NextLine returns 0. An ordinary line empties currentSection,
    // so a handler that stopped after one would end the loop and leave the later sections unread.
    if ((result = row->handler(*this)) != 0) return result;
    // A handler that reads nothing must not read its own section again (a
    // section of the same name may follow: it is read by its handler).
    if (Tell() == before)
      while (NextLine(line, sizeof line)) {}
  }
  return result ? result : (error == kStreamEnd ? 0 : error);
}

// Key lines are most of what a settings file holds and every exit writes
// them all: they are put together piece by piece, not through a formatted
// print each.
int CKeyFile::WriteKeyValue(const char* key, const char* value) {
  WriteBytes(key, std::strlen(key));
  // An empty value is written as the bare key, which SplitKeyValue reads back as that key with an
  // empty value.
  if (!IsEmptyText(value)) {
    WriteBytes("=", 1);
    WriteBytes(value, std::strlen(value));
  }
  return WriteBytes("\n", 1);
}

int CKeyFile::WriteKeyNumber(const char* key, long value) {
  // A 64-bit number takes up to 20 characters with its sign. to_chars adds no terminator, so one
  // byte is held back for it.
  char text[24];
  *std::to_chars(text, text + sizeof text - 1, value).ptr = '\0';
  return WriteKeyValue(key, text);
}

int CKeyFile::WriteSection(const char* name) {
  if (Tell() > 0) WriteBytes("\n", 1);
  WriteBytes("[", 1);
  WriteBytes(name, std::strlen(name));
  return WriteBytes("]\n", 2);
}

int CKeyFile::WriteString(const char* key, const char* value) {
  if (IsEmptyText(value)) return WriteKeyValue(key, nullptr);
  if (!std::strchr(value, '\r') && !std::strchr(value, '\n')) return WriteKeyValue(key, value);
  // Line breaks inside a value: CR becomes 0xFE, LF is dropped.
  size_t n = std::strlen(value);
  // A raw break would end the line and turn the rest into a key line of its own. The copy never
  // grows: a, CR, LF, b becomes the three bytes a, 0xFE, b.
  char* copy = static_cast<char*>(MemAlloc(n + 1));
  if (!copy) return SetError(kMsgInsufficientMemory);
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    if (value[i] == '\n') continue;
    copy[k++] = value[i] == '\r' ? char(0xFE) : value[i];
  }
  copy[k] = '\0';
  WriteKeyValue(key, copy);
  FreeAndNull(copy);
  return error;
}

int CKeyFile::WriteIndexedString(const char* name, int index, const char* value) {
  char key[kKeyLineSize];
  std::snprintf(key, sizeof key, "%s[%i]", name, index);
  return WriteString(key, value);
}

int CKeyFile::WriteIndexedBool(const char* name, int index, int flag) {
  char key[kKeyLineSize];
  std::snprintf(key, sizeof key, "%s[%i]", name, index);
  return WriteBool(key, flag);
}

int CKeyFile::WriteInt(const char* key, int value) { return WriteKeyNumber(key, value); }
int CKeyFile::WriteByte(const char* key, int value) { return WriteKeyNumber(key, value); }
int CKeyFile::WriteDouble(const char* key, double value) { return Print("%s=%.16g\n", key, value); }
int CKeyFile::WriteBool(const char* key, int flag) { return WriteKeyValue(key, flag ? "True" : "False"); }
int CKeyFile::WriteYesNo(const char* key, int flag) { return WriteKeyValue(key, flag ? "Yes" : "No"); }
int CKeyFile::WriteOnOff(const char* key, int flag) { return WriteKeyValue(key, flag ? "On" : "Off"); }

int CKeyFile::WriteColor(const char* key, int colour) {
  if (colour == kColorNone) return WriteKeyValue(key, "NONE");
  return WriteKeyNumber(key, colour);
}

int CKeyFile::WriteRect(const char* key, int left, int top, int right, int bottom) {
  return Print("%s=%d,%d,%d,%d\n", key, left, top, right, bottom);
}

int CKeyFile::WriteWindowPlacement(const char* key, const platform::WINDOWPLACEMENT& wp) {
  return Print("%s=%d,%d, %d,%d, %d,%d, %d,%d,%d,%d\n", key, int(wp.flags), wp.showCmd, wp.ptMinPosition.x,
               wp.ptMinPosition.y, wp.ptMaxPosition.x, wp.ptMaxPosition.y, wp.rcNormalPosition.left,
               wp.rcNormalPosition.top, wp.rcNormalPosition.right, wp.rcNormalPosition.bottom);
}

std::string FontText(const KeyFont& font) {
  char text[128];
  // The face goes out by name, as its index depends on the order in which this run met the names.
  std::snprintf(text, sizeof text, "Height=%d,FStyle=%d,Color=%d,Name=%s", int(font.height), int(font.style),
                int(font.colour), FontFaceName(font.face).c_str());
  return text;
}

int CKeyFile::WriteFont(const char* key, const KeyFont& font) {
  return WriteKeyValue(key, FontText(font).c_str());
}

// Writes separate keys, only where font differs from def, so the reader has to start from the same
// def. The face goes under "Font" here, not "Name" as in FontText.
int CKeyFile::WriteFontChanges(const KeyFont& font, const KeyFont& def) {
  if (font.height != def.height) WriteInt("Height", font.height);
  if (font.style != def.style) WriteInt("FStyle", font.style);
  if (font.colour != def.colour) WriteInt("Color", font.colour);
  if (font.face != def.face) WriteString("Font", FontFaceName(font.face).c_str());
  return error;
}

int CKeyFile::WriteVersion(const char* key, int version) {
  char text[16];
  return WriteKeyValue(key, FormatVersion(text, version));
}

int CKeyFile::WriteSlopeMode(const char* key, int mode) {
  if (mode < 0 || mode > 2) mode = 0;
  return WriteKeyValue(key, SlopeModeNames[mode]);
}

int CKeyFile::WriteEnumName(const char* key, int lineStyle) {
  const char* name = LineStyleName(lineStyle);
  if (!name) return error;  // solid: no line
  return WriteKeyValue(key, name);
}

int CKeyFile::WriteAnalysis(int index) {
  if (index < 0 || index > 2) return error;
  return WriteKeyValue("Analysis", kAnalysisNames[index]);
}

int CKeyFile::WriteFileHeader(const char* kind, int version) {
  // CheckFileHeader expects these three lines first and in this order.
  WriteString("FileType", kind);
  WriteVersion("Version", version);
  return WriteString("Program", kKeyFileProgram);
}

// Turns the value a row points to into its text; false means that no line is to be written. The
// casts are unchecked, so address must point to exactly the type that r.type names, here and in
// StoreTableValue.
bool KeyTableValueText(const KeyTableRow& r, std::string& text) {
  // Sized for the longest case, a window placement: ten numbers of up to 11 characters and 12
  // separators make 122.
  char buffer[160];
  auto format = [&](const char* f, auto... values) {
    FormatC(buffer, sizeof buffer, f, values...);
    text = buffer;
    return true;
  };
  auto number = [&](long value) {
    text.assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    return true;
  };
  switch (r.type) {
    case kKeyColorInt: return number(*static_cast<const int*>(r.address));
    case kKeyColorByte: return number(*static_cast<const uint8_t*>(r.address));
    case kKeyOnOff: text = *static_cast<const int*>(r.address) ? "On" : "Off"; return true;
    case kKeyWindowPlacement: {
      const auto& wp = *static_cast<const platform::WINDOWPLACEMENT*>(r.address);
      return format("%d,%d, %d,%d, %d,%d, %d,%d,%d,%d", int(wp.flags), wp.showCmd, wp.ptMinPosition.x,
                    wp.ptMinPosition.y, wp.ptMaxPosition.x, wp.ptMaxPosition.y, wp.rcNormalPosition.left,
                    wp.rcNormalPosition.top, wp.rcNormalPosition.right, wp.rcNormalPosition.bottom);
    }
    case kKeyYesNo: text = *static_cast<const int*>(r.address) ? "Yes" : "No"; return true;
    case kKeyNumFormat: text = static_cast<const NumFormat*>(r.address)->text; return true;
    case kKeyDouble: return format("%.16g", *static_cast<const double*>(r.address));
    case kKeyInt: return number(*static_cast<const int*>(r.address));
    case kKeyFont: text = FontText(*static_cast<const KeyFont*>(r.address)); return true;
    case kKeyPlotLineStyle: {
      const PlotLineStyle& s = *static_cast<const PlotLineStyle*>(r.address);
      format("Line=%d,Text=%d", s.lineColour, s.textColour);
      if (s.lineWidth > 1) text += ",LineWidth=" + std::to_string(s.lineWidth);
      if (const char* name = LineStyleName(s.linePattern)) text += std::string(",LinePattern=") + name;
      if (s.rainbow) text += ",Rainbow=Yes";
      return true;
    }
    case kKeyCharArray: text = static_cast<const char*>(r.address); return true;
    case kKeyHeapString: {
      // Here address is that of the char pointer, not of the text, as StoreTableValue has to
      // replace the pointer.
      const char* value = *static_cast<char* const*>(r.address);
      text = value ? value : "";
      return true;
    }
    case kKeyTrueFalse: text = *static_cast<const int*>(r.address) ? "True" : "False"; return true;
    case kKeySlopeMode: {
      const int mode = *static_cast<const int*>(r.address);
      text = SlopeModeNames[mode < 0 || mode > 2 ? 0 : mode];
      return true;
    }
    case kKeyCount: return number(*static_cast<const uint8_t*>(r.address));
    case kKeyLineStyle: {
      const char* name = LineStyleName(*static_cast<const uint8_t*>(r.address));
      if (!name) return false;  // solid: no line
      text = name;
      return true;
    }
    default: return false;
  }
}

int CKeyFile::WriteTable(const KeyTableRow* rows, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const KeyTableRow& r = rows[i];
    if (r.type == kKeyComment) Print(";%s\n", r.key);
    else if (KeyTableValueText(r, text)) WriteString(r.key, text.c_str());
  }
  return error;
}

// ---- CKeyFile reading ----------------------------------------------------------

int CKeyFile::ReadLine(char* out, int size) {
  for (;;) {
    int code = ReadWholeLine(out, size);
    // The end of the file is reported as 0 with an empty text; blank lines are passed over, so
    // with code 0 an empty text means nothing else.
    if (code == kStreamEnd) {
      out[0] = '\0';
      return 0;
    }
    if (code) {
      out[0] = '\0';
      return code;
    }
    TrimWhiteSpace(out);
    if (out[0] && out[0] != ';') return 0;
  }
}

int CKeyFile::ReadKeyValue(char* key, char* value) {
  char line[kKeyLineSize];
  int code = ReadLine(line, sizeof line);
  // Both buffers must hold kKeyLineSize bytes; 0 with an empty key means the end of the file.
  key[0] = value[0] = '\0';
  if (code || !line[0]) return code;
  SplitKeyValue(line, key, kKeyLineSize, value, kKeyLineSize);
  return 0;
}

int CKeyFile::ReadBufferKeyValue(char* key, char* value) {
  char line[kKeyLineSize];
  key[0] = value[0] = '\0';
  for (;;) {
    int code = ReadBufferLine(line, sizeof line);
    if (code == kStreamEnd) return 0;  // no pair remains: an empty key
    if (code) return code;
    TrimWhiteSpace(line);
    if (line[0] && line[0] != ';') break;
  }
  // Trims first, so blanks after '=' do not empty the value: "A = b c" gives "b".
  SplitKeyValue(line, key, kKeyLineSize, value, kKeyLineSize);
  // From a memory buffer the value ends at its first white space.
  for (char* p = value; *p; ++p)
    if (IsCharClass(*p, kClassWhite)) {
      *p = '\0';
      break;
    }
  return 0;
}

int CKeyFile::NextKeyLine(char* out, int size, int* code) {
  *code = error;
  if (error) {
    out[0] = '\0';
    return 0;
  }
  *code = ReadLine(out, size);
  if (*code) SetError(*code);
  if (out[0] == '[') {
    CopyStringN(currentSection, out, sizeof currentSection);
    return 0;
  }
  // Emptied for key lines and at the end, so currentSection is set just while a section line is
  // the last one read.
  currentSection[0] = '\0';
  return (*code == 0 && out[0]) ? 1 : 0;
}

int CKeyFile::NextLine(char* out, int size) {
  int code = 0;
  return NextKeyLine(out, size, &code);
}

int CKeyFile::ReadNextLine() {
  int length = 0;
  for (;;) {
    int code = ReadLongLine(currentLine, lineCapacity, length);
    if (code == kStreamEnd) {
      if (currentLine && lineCapacity > 0) currentLine[0] = '\0';
      return 0;
    }
    if (code) return code;
    char* p = currentLine;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p && *p != ';') {
      // The text moves, not the pointer, since currentLine is the block the destructor frees.
      if (p != currentLine) std::memmove(currentLine, p, std::strlen(p) + 1);
      return 0;
    }
  }
}

int CKeyFile::NextLongLine() {
  if (error) return 0;
  int code = ReadNextLine();
  if (code) {
    SetError(code);
    return 0;
  }
  const char* line = currentLine ? currentLine : "";
  if (line[0] == '[') {
    CopyStringN(currentSection, line, sizeof currentSection);
    return 0;
  }
  currentSection[0] = '\0';
  return line[0] ? 1 : 0;
}

// Cuts currentLine in place and returns pointers into it, good until the next line is read. As the
// '=' is overwritten, a second call on the same line finds no value. A missing part points to the
// shared empty text, which must not be written to.
void CKeyFile::SplitCurrentLine(char** key, char** value) {
  static char empty[1] = "";
  if (!currentLine) {
    *key = *value = empty;
    return;
  }
  char* eq = std::strchr(currentLine, '=');
  char* k = currentLine;
  char* v = empty;
  if (eq) {
    *eq = '\0';
    v = eq + 1;
    while (*v == ' ' || *v == '\t') ++v;
    size_t n = std::strlen(v);
    while (n > 0 && (v[n - 1] == ' ' || v[n - 1] == '\t')) v[--n] = '\0';
  }
  while (*k == ' ' || *k == '\t') ++k;
  size_t n = std::strlen(k);
  while (n > 0 && IsCharClass(k[n - 1], kClassWhite)) k[--n] = '\0';
  UpperInPlace(k);
  *key = k;
  *value = v;
}

int CKeyFile::CheckFileHeader(const char* kind, int* version) {
  char key[kKeyLineSize], value[kKeyLineSize];
  if (ReadKeyValue(key, value) || std::strcmp(key, "FILETYPE") != 0 || !EqualsNoCase(value, kind))
    return kMsgBadFormat;
  if (ReadKeyValue(key, value) || std::strcmp(key, "VERSION") != 0) return kMsgBadFormat;
  if (version) *version = ParseVersion(value);
  if (ReadKeyValue(key, value) || std::strcmp(key, "PROGRAM") != 0) return kMsgBadFormat;
  if (!EqualsNoCase(value, kKeyFileProgram) && !EqualsNoCase(value, LoadStringText(kProductNameV5Id))) return kMsgBadFormat;
  return 0;
}

namespace {

// The reading side of KeyTableValueText: a type added to one needs its case in the other. Fonts
// and plot line styles merge into what is there, so defaults must be set before reading.
void StoreTableValue(const KeyTableRow& r, const char* value) {
  void* a = r.address;
  switch (r.type) {
    case kKeyColorInt: *static_cast<int*>(a) = ParseColor(value); break;
    case kKeyColorByte: *static_cast<uint8_t*>(a) = uint8_t(ParseColor(value)); break;
    case kKeyOnOff: *static_cast<int*>(a) = IsOn(value); break;
    case kKeyWindowPlacement: ParseWindowPlacement(*static_cast<platform::WINDOWPLACEMENT*>(a), value); break;
    case kKeyYesNo: *static_cast<int*>(a) = IsYes(value); break;
    case kKeyNumFormat: NumFormat::Parse(*static_cast<NumFormat*>(a), value); break;
    case kKeyDouble: *static_cast<double*>(a) = AtofC(value); break;
    case kKeyInt: *static_cast<int*>(a) = std::atoi(value); break;
    case kKeyFont: ParseFont(*static_cast<KeyFont*>(a), value); break;
    case kKeyPlotLineStyle: ParsePlotLineStyle(*static_cast<PlotLineStyle*>(a), value); break;
    case kKeyCharArray:
      // The row carries its array's size; longer values are cut.
      if (r.size > 0) CopyStringN(static_cast<char*>(a), value, size_t(r.size));
      break;
    case kKeyHeapString: SetString(*static_cast<char**>(a), value); break;
    case kKeyTrueFalse: *static_cast<int*>(a) = IsTrue(value); break;
    case kKeySlopeMode: *static_cast<int*>(a) = SlopeModeIndex(value); break;
    case kKeyCount: *static_cast<uint8_t*>(a) = ParseSmallCount(value); break;
    case kKeyLineStyle: *static_cast<uint8_t*>(a) = uint8_t(ParseEnumName(value)); break;
    default: break;  // comments and unknown types match but store nothing
  }
}

}  // namespace

int CKeyFile::ReadTableKey(const KeyTableRow* rows, int count, const char* key, const char* value) {
  // A section's keys come in the order its table writes them: the search
  // starts after the row the last key took, and goes round once.
  const int start = tableRow_ < count ? tableRow_ : 0;
  for (int n = 0; n < count; ++n) {
    const int i = (start + n) % count;
    if (!EqualsNoCase(rows[i].key, key)) continue;
    StoreTableValue(rows[i], value);
    tableRow_ = i + 1;
    return 1;
  }
  return 0;
}

// Serves callers without a CKeyFile: no row is remembered, so each search starts at the first row
// and the first match wins.
int ReadTableKeyValue(const KeyTableRow* rows, int count, const char* key, const char* value) {
  for (int i = 0; i < count; ++i)
    if (EqualsNoCase(rows[i].key, key)) {
      StoreTableValue(rows[i], value);
      return 1;
    }
  return 0;
}

}  // namespace kv
