// CTextStream: the one line-oriented text reader and writer. It reads from a
// file, from a memory buffer loaded from a file, or from the text of an open
// document window (so a netlist can be read whether or not it was saved). It
// writes plain text, typed comma-separated fields, banners and centred report
// lines. Errors are sticky: the first failure stays in the stream and is
// returned by every later call and by Close.
//
// Text files are written with CR LF line ends ("\n" in a written text becomes
// CR LF, as the file formats store them) and read with CR LF or LF alike.
// Numbers are written and read in the "C" locale.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "core/heap_string.h"  // KV_PRINTF

namespace kv {

// The text of an open document window, as the stream reads it. The window
// system fills this in for the SPICE text window and circuit text pages.
class TextWindowSource {
 public:
  virtual ~TextWindowSource() = default;
  // A circuit window that keeps its text page as one string returns it here;
  // windows whose text lives in an editor return null.
  virtual const char* DirectText() = 0;
  // The editor's NUL-terminated CR LF buffer and its length.
  virtual const char* EditorBuffer() = 0;
  virtual int EditorTextLength() = 0;
  // Line of a character index / character index of a line's start.
  virtual int LineFromChar(int position) = 0;
  virtual int LineIndex(int line) = 0;
  // Number of lines of the text (the document caches it).
  virtual int LineCount() = 0;
};

// Root of the program's file classes.
class CFileStream {
 public:
  virtual ~CFileStream() = default;
};

// Result codes of the stream.
constexpr int kStreamEnd = 15007;          // end of the input
constexpr int kStreamBadBanner = 15009;    // banner line differs
constexpr int kMsgMustSpecifyFile = 15038; // "%EMust specify filename."
constexpr int kErrnoNoFile = 16002;        // 16000 + ENOENT

// Flag of the typed fields: end the line after this value instead of ",".
constexpr int kFieldEndLine = 0x80;

// ReadSpiceLine flags.
enum SpiceLineFlags : int {
  kSpiceRaw = 1,           // no upper-casing, no blank normalising
  kSpiceDotOnly = 2,       // statements not beginning with '.' give a null text
  kSpiceKeepLineEnds = 4,  // trailing line ends stay
  kSpiceLeaveComments = 8, // trailing comment lines are left for the next call
};

class CTextStream : public CFileStream {
 public:
  CTextStream();
  // Closes a file still open (silently; callers that care call Close).
  ~CTextStream() override;
  CTextStream(const CTextStream&) = delete;
  CTextStream& operator=(const CTextStream&) = delete;

  void Reset();

  int OpenRead(const char* path);
  int OpenReadMode(const char* path, const char* mode);
  int OpenWrite(const char* path);
  int OpenWriteMode(const char* path, const char* mode);
  // Best source for a text: an open window of a scope of the current circuit
  // or an open document of that name, else the file. end -2: no SetSource.
  int OpenSource(const char* path, int line, int position, int end);
  // Reads the window's text; true when a window was given.
  bool AttachWindow(TextWindowSource* window, int line, int position);
  // Line -1: worked out from the position. end -999: to the end of the file.
  int SetSource(int line, int position, int end);
  int LoadFile(const char* path);
  void FreeBuffer();
  int Close();

  // Reading: 0, kStreamEnd, 15002 or the sticky error.
  int ReadRawLine(char* buffer, int size, bool stopAtComma);
  int ReadField(char* buffer, int size) { return ReadRawLine(buffer, size, true); }
  int ReadWholeLine(char* buffer, int size) { return ReadRawLine(buffer, size, false); }
  // One logical SPICE statement into a new heap string (old text freed).
  int ReadSpiceLine(char*& field, int flags);
  int ReadChar();
  // A line of any length into a MemAlloc'd block that grows as needed;
  // byte 0xFE becomes CR LF; trailing blanks cut.
  int ReadLongLine(char*& field, int& capacity, int& length);
  int ReadFileLine(char* buffer, int size);
  int ReadBufferLine(char* buffer, int size);
  bool HasInput();
  long Tell();
  int Seek(long position);

  // Writing: each returns the sticky error.
  int WriteText(const char* text);
  int WriteRaw(const char* text) { return WriteText(text); }
  int Print(const char* format, ...) KV_PRINTF(2, 3);
  int PrintV(const char* format, va_list args);
  int PrintCentred(const char* format, ...) KV_PRINTF(2, 3);

  // Typed comma-separated fields: read in mode 2, written otherwise (value
  // then "," or, with kFieldEndLine, the line end). A failed read leaves the
  // value unchanged.
  int IntField(int& value, int flags = 0);
  int UIntField(unsigned& value, int flags = 0);
  int LongField(long& value, int flags = 0);
  int ShortField(short& value, int flags = 0);
  int UShortField(unsigned short& value, int flags = 0);
  int ByteField(unsigned char& value, int flags = 0);
  int DoubleField(double& value, int flags = 0);
  // Reads the rest of the line (at most 1000 characters and size - 1).
  int StringField(char* text, int size, int flags = 0);
  // Reads the rest of the line (at most 91 characters) with SetString.
  int HeapStringField(char*& field, int flags = 0);
  // A text of several lines on one line: CR as 0xFE, LF dropped; always ends
  // the line.
  int TextField(char*& field);
  int PointField(long& x, long& y, int flags = 0);
  int RectField(long& left, long& top, long& right, long& bottom);
  int IntPairField(int value, int* address);
  int EndField();
  int SkipFields(int n);
  // ":**** name ****" with the name in lower case; read back exactly or 15009.
  int BannerField(const char* name);

  // State (public for the subclasses and the readers that look at it).
  std::FILE* file = nullptr;
  int error = 0;
  double startTime = 0;
  int statusShown = 0;
  int fileLength = 0;
  int mode = 0;  // 0 closed, 1 write, 2 read
  char* fileName = nullptr;
  int ownsBuffer = 0;
  int line = 0;
  int windowLineCount = 0;
  int statementLine = 0;
  TextWindowSource* sourceWindow = nullptr;
  char* buffer = nullptr;
  int bufferBase = 0;
  int readPos = 0;
  int bufferLength = 0;
  bool textMode = true;  // CR LF translation (modes without 'b')

 protected:
  int SetError(int code);
  // Opens the file for OpenReadMode (newMode 2) or OpenWriteMode (1).
  int OpenFileAs(const char* path, const char* openMode, int newMode);
  int WriteBytes(const char* data, size_t n);
  int WriteFieldEnd(int flags);
  int ReadTypedField(char* text);  // next field of at most 91 characters
  template <class T>
  int IntegerField(T& value, int flags);  // defined and used in text_stream.cpp
  int PeekFileChar();
};

// Program-wide state of the text streams.
struct TextStreamState {
  // Statements read with kSpiceRaw stay exactly as written while this is on
  // (the SPICE deck writer sets it while it copies subcircuit text).
  int rawStatements = 0;
  int reportWidth = 80;  // width that PrintCentred centres on
  // Reports running out of memory while a statement is read (the build's
  // handler also frees the analysis data); default: message 15002.
  void (*reportOutOfMemory)() = nullptr;
  // Finds the window of the defining document of a scope of the current
  // circuit whose file name is path (case-insensitive), or null.
  TextWindowSource* (*findScopeWindow)(const char* path) = nullptr;
};
TextStreamState& GetTextStreamState();

// errno as a message id: -1 gives 15023, other negatives 15022, positives
// 16000 + errno, 0 gives 0.
int ErrnoToCode();
int ErrnoToCode(int err);
// 15038 for an empty path, 16002 for a name without a folder ("\" or "/");
// both record the path as the pending file name. Otherwise 0.
int CheckFullPath(const char* path);
// "%d.%02d" of the version word's high and low 16 bits.
char* FormatVersion(char* buffer, int version);

}  // namespace kv
