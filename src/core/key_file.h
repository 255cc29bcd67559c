// Key files: sections headed "[name]" holding KEY=value lines, the text form
// of the settings file, circuit files, filter files and plot settings.
// CKeyFile reads and writes them on a CTextStream; a static table of
// KeyTableRows (key, variable address, value type) serves both for writing a
// section and for reading it back.
//
// Format rules: lines end CR LF on disk (LF read too); a key written with an
// empty value stands alone without '='; a value with line breaks is stored on
// one line with every CR as byte 0xFE and every LF dropped (the long-line
// readers restore CR LF); empty lines and lines beginning ';' are comments;
// keys are upper-cased on reading; indexed keys are "%s[%i]".
#pragma once

#include <cstdint>
#include <string>

#include "core/font_names.h"
#include "core/text_stream.h"

namespace kv {

namespace platform { struct WINDOWPLACEMENT; }
struct FieldCursor;
class CKeyFile;
class ComboBoxSink;

constexpr int kColorNone = 74;  // the colour "NONE"
constexpr const char* kKeyFileProgram = "Kirvane";

// Value types of settings-table rows.
enum KeyValueType : int {
  kKeyColorInt = 1, kKeyColorByte = 2, kKeyOnOff = 3, kKeyWindowPlacement = 4, kKeyYesNo = 5,
  kKeyNumFormat = 6, kKeyDouble = 7, kKeyInt = 8, kKeyComment = 9, kKeyFont = 10,
  kKeyPlotLineStyle = 11, kKeyCharArray = 12, kKeyHeapString = 13, kKeyTrueFalse = 14,
  kKeySlopeMode = 15, kKeyCount = 16, kKeyLineStyle = 17,
};

struct KeyTableRow {
  const char* key;
  void* address;
  int type;
  int size = 0;  // kKeyCharArray: the array's size (longer values are cut)
};

// The line style of a plot curve (type 11 rows): colours are palette indexes.
// One section of a sectioned key file: its name and the routine that reads
// its keys (the file in read mode) or writes them (write mode), returning 0
// or a message id. firstLetter is filled in by ProcessSections.
struct KeySectionRow {
  const char* name;
  int (*handler)(CKeyFile& file);
  char firstLetter = 0;
};

struct PlotLineStyle {
  int lineColour = 0;
  int textColour = 0;
  int lineWidth = 1;
  int linePattern = 0;  // line-style code, 0 solid
  int rainbow = 0;
};

// A font row's variable is a KeyFont (the schematic's FontSpec): 16-bit
// height, 16-bit face index into the face-name table (core/font_names.h),
// 8-bit style and 8-bit colour. A number-format row's variable is a NumFormat.
//
// Writing is safe: OpenWrite writes a temporary beside the file and Close,
// when every write succeeded, syncs it and renames it over the file (with
// keepBackup the old file becomes its "_bak"). A failed write, or a key file
// destroyed without Close, leaves the old file as it was.
class CKeyFile : public CTextStream {
 public:
  CKeyFile() = default;
  ~CKeyFile() override;

  int OpenWrite(const char* path);
  // Read mode: closes the file. Write mode: puts the written file in place;
  // 0, or the first write error (the old file kept).
  int Close();

  // Write mode: "[name]" and the handler of each row in order. Read mode:
  // each section line of the file calls the row of that name (compared
  // without case; unknown sections are skipped); a handler reads up to the
  // next section line. 0 or the first handler error.
  int ProcessSections(KeySectionRow* rows, int count);
  // The section now being read or written, without its brackets.
  const char* CurrentSectionName(char* out, int size) const;

  // Writing; each returns the sticky error.
  int WriteSection(const char* name);
  int WriteString(const char* key, const char* value);
  int WriteKeyString(const char* key, const char* value) { return WriteString(key, value); }
  int WriteIndexedString(const char* name, int index, const char* value);
  int WriteIndexedBool(const char* name, int index, int flag);
  int WriteInt(const char* key, int value);
  int WriteByte(const char* key, int value);
  int WriteDouble(const char* key, double value);
  int WriteBool(const char* key, int flag);
  int WriteYesNo(const char* key, int flag);
  int WriteOnOff(const char* key, int flag);
  int WriteColor(const char* key, int colour);
  int WriteRect(const char* key, int left, int top, int right, int bottom);
  int WriteWindowPlacement(const char* key, const platform::WINDOWPLACEMENT& placement);
  int WriteFont(const char* key, const KeyFont& font);
  int WriteFontChanges(const KeyFont& font, const KeyFont& defaultFont);
  int WriteVersion(const char* key, int version);
  int WriteSlopeMode(const char* key, int mode);
  int WriteEnumName(const char* key, int lineStyle);
  int WriteAnalysis(int index);
  int WriteFileHeader(const char* kind, int version);
  int WriteTable(const KeyTableRow* rows, int count);

  // Reading. key and value buffers hold kKeyLineSize bytes.
  int ReadKeyValue(char* key, char* value);
  int ReadKey(char* key, char* value) { return ReadKeyValue(key, value); }
  // From the memory buffer (LoadFile); the value ends at its first white
  // space. The end of the buffer gives an empty key and 0.
  int ReadBufferKeyValue(char* key, char* value);
  int ReadLine(char* buffer, int size);
  int NextLine(char* buffer, int size);
  int NextKeyLine(char* buffer, int size, int* code);
  int ReadNextLine();
  int NextLongLine();
  // Splits currentLine in place at '='; key upper-cased and trimmed.
  void SplitCurrentLine(char** key, char** value);
  // FILETYPE, VERSION and PROGRAM must come first; 0 or 5355.
  int CheckFileHeader(const char* kind, int* version);
  // 1 when a row's key equals key (its value is stored by the row's type).
  // A table's keys are its own: no two rows share one.
  int ReadTableKey(const KeyTableRow* rows, int count, const char* key, const char* value);

  char* currentLine = nullptr;  // the line last read by the long-line readers
  int lineCapacity = 0;
  char currentSection[100] = {};
  bool keepBackup = false;  // a write keeps the file it replaces as "_bak"

 private:
  int WriteKeyValue(const char* key, const char* value);
  // "key=<decimal>".
  int WriteKeyNumber(const char* key, long value);
  char* target_ = nullptr;     // the file a write replaces; null when none is pending
  char* temporary_ = nullptr;  // the temporary a pending write goes to
  int tableRow_ = 0;           // the row after the one the last table key took
};

constexpr int kKeyLineSize = 400;  // a key line holds at most 399 characters

// Typed value texts.
// A table row's value as its key holds it; false when the row writes no
// value (a comment, a solid line style).
bool KeyTableValueText(const KeyTableRow& row, std::string& text);
// A key's value stored by the row of that key (compared without case); 1
// when a row took it.
int ReadTableKeyValue(const KeyTableRow* rows, int count, const char* key, const char* value);
int ParseColor(const char* text);
bool ParseWindowPlacement(platform::WINDOWPLACEMENT& placement, const char* text);
void ParseFont(KeyFont& font, const char* text);
// A font record's text as the "Font" keys hold it (ParseFont reads it).
std::string FontText(const KeyFont& font);
// "Transient", "AC", "DC": an analysis by index as the "Analysis" keys name
// it ("" for another index); AnalysisIndex reads it back.
const char* AnalysisName(int index);
void ParsePlotLineStyle(PlotLineStyle& style, const char* text);
int ParseLineStyleName(const char* text);  // 0-4, -1 when not a line-style name
int ParseEnumName(const char* text);       // 0-4, 0 when not a line-style name
const char* LineStyleName(int lineStyle);  // null for solid and unknown codes
int SlopeModeIndex(const char* text);      // 0-2, 0 for other names
extern const char* const SlopeModeNames[3];
// Adds "Normal", "dB/Octave", "dB/Decade" in this order.
void FillSlopeCombo(ComboBoxSink& combo);
unsigned char ParseSmallCount(const char* text);
void ParseRect(const char* text, int* left, int* top, int* right, int* bottom);
int ParseVersion(const char* text);
int AnalysisIndex(const char* text);
int IsOn(const char* text);
int IsYes(const char* text);
int IsTrue(const char* text);

// Splits "KEY = value" at the first '=' (key upper-cased and trimmed, value
// trimmed); without '=' the whole text is the key. Each buffer holds size bytes.
void SplitKeyValue(const char* text, char* key, int keySize, char* value, int valueSize);
// The value of item name in "Name=value,Name=value" (names compared without
// case), trimmed; "" when absent.
void GetSubKey(char* out, int outSize, const char* list, const char* name);
// Takes one field off the front of text: a double-quoted field (0xFE inside
// becomes CR LF) followed by blanks and one ','; or an empty field when text
// starts with ','. The rest moves to the front of text. Other text: out "".
void ParseQuotedField(char* out, int outSize, char* text);
// The next comma-separated field: blanks skipped, cut at the ',' and the
// cursor moved past it.
char* NextField(FieldCursor& cursor);
// 0 when key is name[i] (index set); -1 when key has no '['; 1 otherwise.
int MatchIndexedKey(const char* key, const char* name, int* index);

}  // namespace kv
