/*
 * Reads and writes text through one object that stands on a file, a memory block or a text window.
 * Opening or attaching resets it and sets mode, 2 for reading and 1 for writing, and the typed
 * field methods use mode to decide whether the same call loads a value or stores it. Where a
 * buffer is set, the general readers take it before the file. The first failure stays in error,
 * and the line readers and WriteBytes return it without doing more work. Close releases what the
 * stream holds and returns the final code.
 */
#include "core/text_stream.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/c_locale.h"
#include "core/char_classes.h"
#include "core/file_paths.h"
#include "core/memory.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "core/status_text.h"
#include "core/str_array.h"
#include "core/text_helpers.h"
#include "platform/files.h"
#include "platform/ticks.h"

namespace kv {
namespace {

constexpr int kOutOfMemory = kMsgInsufficientMemory;
constexpr int kTypedFieldSize = 92;    // a typed field holds at most 91 characters
constexpr int kStringFieldSize = 1001; // StringField reads at most 1000

bool IsBlankOrTab(int c) { return c == ' ' || c == '\t'; }

// The length is updated in place and the terminator is written even when nothing is trimmed, so
// callers may pass text that is not yet terminated.
void TrimRightWhite(char* text, int& length) {
  while (length > 0 && IsCharClass(text[length - 1], kClassWhite)) --length;
  text[length] = '\0';
}

}  // namespace

// ---- helpers -----------------------------------------------------------------

int ErrnoToCode(int err) {
  // An errno of 0 maps to no error, which is why Close and WriteBytes test errno themselves and
  // substitute kMsgWriteFailed when it is 0.
  if (err == 0) return 0;
  if (err == -1) return 15023;
  if (err < 0) return 15022;
  return kErrnoBase + err;
}

int ErrnoToCode() { return ErrnoToCode(errno); }

int CheckFullPath(const char* path) {
  if (IsEmptyText(path)) {
    SetErrorFileName("");
    return kMsgMustSpecifyFile;
  }
  // A bare name is refused as not found rather than looked up in the current directory: "a.cir"
  // fails, "./a.cir" passes. The name is recorded first for the error message.
  if (!std::strchr(path, '\\') && !std::strchr(path, '/')) {
    SetErrorFileName(path);
    return kErrnoNoFile;
  }
  return 0;
}

char* FormatVersion(char* buffer, int version) {
  // The high 16 bits are the major part and the low 16 the minor: 0x00020005 gives "2.05". The
  // buffer must hold at least 16 bytes.
  std::snprintf(buffer, 16, "%d.%02d", (unsigned(version) >> 16) & 0xFFFF, version & 0xFFFF);
  return buffer;
}

TextStreamState& GetTextStreamState() {
  static TextStreamState state;
  return state;
}

// ---- lifecycle ---------------------------------------------------------------

CTextStream::CTextStream() { Reset(); }

// The result of fclose is not looked at here, so a writer must call Close to learn whether its
// last data reached the file. A buffer with ownsBuffer 0 belongs to a window and is left alone.
CTextStream::~CTextStream() {
  if (file) std::fclose(file);
  file = nullptr;
  if (ownsBuffer) FreeAndNull(buffer);
  FreeAndNull(fileName);
}

void CTextStream::Reset() {
  // A file still open from an earlier use is released, never leaked.
  if (file) std::fclose(file);
  // The owned block and the name must be released before the assignments below clear their
  // pointers. The constructor also comes through here, so these members need initial values of
  // their own.
  if (ownsBuffer) FreeAndNull(buffer);
  FreeAndNull(fileName);
  file = nullptr;
  error = 0;
  startTime = platform::GetTickCount() * 0.001;
  statusShown = 0;
  fileLength = 0;
  mode = 0;
  ownsBuffer = 0;
  line = 0;
  windowLineCount = 0;
  statementLine = 0;
  sourceWindow = nullptr;
  buffer = nullptr;
  bufferBase = 0;
  readPos = 0;
  bufferLength = 0;
  textMode = true;
}

// Later codes never replace the first one, and the return value is the code kept, which may differ
// from the argument.
int CTextStream::SetError(int code) {
  if (error == 0) error = code;
  return error;
}

int CTextStream::OpenRead(const char* path) { return OpenReadMode(path, "r"); }
int CTextStream::OpenWrite(const char* path) { return OpenWriteMode(path, "w+"); }

int CTextStream::OpenReadMode(const char* path, const char* openMode) {
  if (int code = OpenFileAs(path, openMode, 2)) return code;
  // This is the size as stored, with each CR counted, so a text read without its CRs can be
  // shorter.
  fileLength = int(platform::GetOpenFileLength(file));
  return 0;
}

int CTextStream::OpenWriteMode(const char* path, const char* openMode) { return OpenFileAs(path, openMode, 1); }

int CTextStream::OpenFileAs(const char* path, const char* openMode, int newMode) {
  // Reset frees fileName, so path must not point to this stream's own name.
  Reset();
  int code = CheckFullPath(path);
  if (code) return error = code;
  mode = newMode;
  line = 0;
  SetString(fileName, path);
  SetErrorFileName(path);
  textMode = std::strchr(openMode, 'b') == nullptr;
  errno = 0;
  file = platform::OpenFile(path, openMode);
  if (!file) {
    error = ErrnoToCode();
    // After a failed open the mode is 0 again and the name is gone; only error remains to tell
    // what happened.
    mode = 0;
    FreeAndNull(fileName);
    return error;
  }
  return 0;
}

int CTextStream::OpenSource(const char* path, int atLine, int position, int end) {
  TextStreamState& st = GetTextStreamState();
  TextWindowSource* window = st.findScopeWindow ? st.findScopeWindow(path) : nullptr;
  // Text in a scope window comes first, then an open document, and the file on disk only when
  // neither supplies a source.
  if (!window) {
    if (void* view = FindOpenDocument(path)) {
      auto textOf = GetDocumentListHooks().textSourceOf;
      window = textOf ? textOf(view) : nullptr;
    }
  }
  if (window) {
    Reset();
    sourceWindow = window;
    mode = 2;
    SetString(fileName, path);
    windowLineCount = window->LineCount();
  } else {
    int code = OpenRead(path);
    if (code) return code;
  }
  // An end of -2 skips the positioning, and a window source then has no buffer until SetSource is
  // called.
  if (end != -2) return SetSource(atLine, position, end);
  return 0;
}

// A null window still resets the stream, so whatever was open before is released even when the
// result is false.
bool CTextStream::AttachWindow(TextWindowSource* window, int atLine, int position) {
  Reset();
  sourceWindow = window;
  if (!window) return false;
  mode = 2;
  SetSource(atLine, position, 0);
  return true;
}

int CTextStream::SetSource(int atLine, int position, int end) {
  statementLine = 0;
  line = atLine;
  if (sourceWindow) {
    readPos = position;
    bufferBase = 0;
    if (ownsBuffer) FreeAndNull(buffer);
    // The window's text is borrowed, so ownsBuffer must be 0 or the next release would free memory
    // the window owns. The buffer holds the whole text, which lets position serve directly as
    // readPos.
    ownsBuffer = 0;
    if (const char* direct = sourceWindow->DirectText()) {
      buffer = const_cast<char*>(direct);  // read only
      bufferLength = int(std::strlen(direct));
      if (line == -1) line = 0;
    } else {
      buffer = const_cast<char*>(sourceWindow->EditorBuffer());  // read only
      bufferLength = sourceWindow->EditorTextLength();
      windowLineCount = sourceWindow->LineCount();
      // A line of -1 asks for the number to be worked out from the position; the direct text above
      // and the file below start at 0 instead.
      if (line == -1) line = sourceWindow->LineFromChar(position);
    }
    return 0;
  }
  if (line == -1) line = 0;
  if (!file) return error;
  if (position != 0 && std::fseek(file, position, SEEK_SET) != 0) return SetError(ErrnoToCode());
  // The end is inclusive: for a file of 500 bytes, -999 becomes 499, and from position 0 the block
  // takes 499 - 0 + 1 = 500 bytes.
  if (end == -999) end = fileLength > 1 ? fileLength - 1 : 1;
  // When the range is empty no block is loaded, and the readers go on with the file itself at the
  // position just set.
  if (position < end) {
    // The bytes position..end, read as stored (CR LF kept; the buffer
    // readers take either line end).
    int want = end - position + 1;
    char* block = static_cast<char*>(MemAllocZero(size_t(want) + 1));
    if (!block) return SetError(kOutOfMemory);
    size_t got = std::fread(block, 1, size_t(want), file);
    if (ownsBuffer) FreeAndNull(buffer);
    buffer = block;
    ownsBuffer = 1;
    // Keeps positions in file terms: with a base of 200 and readPos 15, Tell gives 215, and Seek
    // subtracts the base again.
    bufferBase = position;
    bufferLength = int(got);
    readPos = 0;
  }
  return error;
}

int CTextStream::LoadFile(const char* path) {
  int code = OpenRead(path);
  if (code) return code;
  char* block = static_cast<char*>(MemAlloc(size_t(fileLength) + 1));
  if (!block) {
    std::fclose(file);
    file = nullptr;
    return SetError(kOutOfMemory);
  }
  errno = 0;
  size_t got = fileLength > 0 ? std::fread(block, 1, size_t(fileLength), file) : 0;
  // An empty file leaves errno at 0, so no error is recorded and the result is an empty buffer.
  if (got == 0) SetError(ErrnoToCode());
  // Text mode: CR LF arrives as LF, so the text can be shorter than the file.
  size_t n = 0;
  for (size_t i = 0; i < got; ++i) {
    // Only a CR directly before LF is dropped; a lone one stays. The write index never passes the
    // read index, so the block can be compacted in place.
    if (block[i] == '\r' && i + 1 < got && block[i + 1] == '\n') continue;
    block[n++] = block[i];
  }
  block[n] = '\0';
  std::fclose(file);
  file = nullptr;
  buffer = block;
  ownsBuffer = 1;
  bufferBase = 0;
  readPos = 0;
  bufferLength = int(n);
  return error;
}

void CTextStream::FreeBuffer() {
  if (ownsBuffer) FreeAndNull(buffer);
  buffer = nullptr;
  ownsBuffer = 0;
  bufferLength = 0;
}

int CTextStream::Close() {
  if (statusShown) ShowStatusText("");
  statusShown = 0;
  int closeError = 0;
  if (file) {
    errno = 0;
    int rc = std::fclose(file);
    // The data still buffered is written here: its failure (a full disk, a
    // file grown past the size limit) is the system's own error.
    if (rc != 0) closeError = errno ? ErrnoToCode() : kMsgWriteFailed;
    file = nullptr;
  }
  if (ownsBuffer) FreeAndNull(buffer);
  buffer = nullptr;
  ownsBuffer = 0;
  bufferLength = 0;
  sourceWindow = nullptr;
  FreeAndNull(fileName);
  mode = 0;
  // A failure while closing replaces an earlier error; otherwise the earlier one is returned, so
  // the result covers the whole use of the stream.
  if (closeError) error = closeError;
  return error;
}

// ---- reading -----------------------------------------------------------------

int CTextStream::PeekFileChar() {
  int c = std::getc(file);
  if (c != EOF) std::ungetc(c, file);
  return c;
}

int CTextStream::ReadChar() {
  if (buffer) {
    if (readPos >= bufferLength) return -1;
    // Taken as unsigned, so the byte 0xFF is not mistaken for the end value -1 and ReadLongLine
    // can recognise 0xFE.
    unsigned char c = static_cast<unsigned char>(buffer[readPos++]);
    if (c == '\r' && readPos < bufferLength && buffer[readPos] == '\n') {
      ++readPos;
      return '\n';
    }
    return c;
  }
  if (!file) return -1;
  int c = std::getc(file);
  // In a file the pair CR LF is folded only in text mode, whereas the buffer branch above folds it
  // in either mode.
  if (c == '\r' && textMode && PeekFileChar() == '\n') c = std::getc(file);
  return c == EOF ? -1 : c;
}

int CTextStream::ReadRawLine(char* out, int size, bool stopAtComma) {
  if (error) return error;
  if (size <= 0) return 0;
  int n = 0;
  bool atComma = false;
  // Tells the end of the input from an empty line, as both leave n at 0.
  bool exhausted = false;
  if (buffer) {
    if (readPos >= bufferLength) exhausted = true;
    // A line longer than size - 1 is cut there. The next call returns the rest and counts it as
    // another line.
    while (readPos < bufferLength && n < size - 1) {
      char c = buffer[readPos];
      if (c == '\0') {
        // A NUL ends the whole input, not just this line, so the position jumps to the end.
        readPos = bufferLength;
        break;
      }
      ++readPos;
      if (c == '\r') {
        if (readPos < bufferLength && buffer[readPos] == '\n') ++readPos;
        break;
      }
      if (c == '\n') break;
      if (stopAtComma && c == ',') {
        atComma = true;
        break;
      }
      out[n++] = c;
    }
  } else if (file) {
    if (stopAtComma) {
      int c = 0;
      bool any = false;
      // Read one character at a time because fgets cannot stop at a comma.
      while (n < size - 1 && (c = std::getc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (c == ',') {
          atComma = true;
          break;
        }
        out[n++] = char(c);
      }
      if (c == EOF && !any) exhausted = true;
    } else {
      if (!std::fgets(out, size, file)) {
        exhausted = true;
      } else {
        n = int(std::strlen(out));
        if (n > 0 && out[n - 1] == '\n') --n;
      }
    }
  } else {
    exhausted = true;
  }
  TrimRightWhite(out, n);
  // A field ended by a comma leaves the line number alone: for "10,20" the count rises only after
  // 20.
  if (!atComma) ++line;
  // The increment is taken back because no line was read. An empty field before a comma does not
  // count as the end and returns 0.
  if (n == 0 && exhausted && !atComma) {
    --line;
    return kStreamEnd;
  }
  return 0;
}

int CTextStream::ReadLongLine(char*& field, int& capacity, int& length) {
  if (error) return error;
  length = 0;
  int c = ReadChar();
  if (c < 0) {
    if (field && capacity > 0) field[0] = '\0';
    return kStreamEnd;
  }
  for (; c >= 0 && c != '\n'; c = ReadChar()) {
    // One turn may add CR and LF, and the terminator needs a byte as well. A block of 100
    // therefore grows to 200 once 97 characters are in it.
    if (capacity - length < 4) {
      // Doubling keeps a line of megabytes (a long text area stored on one
      // line) from being copied once per hundred bytes.
      const int grown = capacity < 100 ? 100 : capacity * 2;
      if (!ReallocBlock(field, size_t(grown))) return SetError(kOutOfMemory);
      capacity = grown;
    }
    if (c == 0xFE) {
      // A value stored on one line: the byte stands for a line break.
      field[length++] = '\r';
      field[length++] = '\n';
    } else {
      field[length++] = char(c);
    }
  }
  // An empty line may arrive with no block yet; one is made so that success always leaves a
  // terminated text in field.
  if (!field) {
    field = static_cast<char*>(MemAlloc(100));
    if (!field) return SetError(kOutOfMemory);
    capacity = 100;
  }
  while (length > 0 && IsBlankOrTab(field[length - 1])) --length;
  field[length] = '\0';
  ++line;
  return 0;
}

int CTextStream::ReadFileLine(char* out, int size) {
  if (error) return error;
  // Reads the file even when a buffer is set, and leaves the rest of an overlong line for the next
  // call.
  if (!file || size <= 0 || !std::fgets(out, size, file)) return kStreamEnd;
  int n = int(std::strlen(out));
  if (n > 0 && out[n - 1] == '\n') --n;
  TrimRightWhite(out, n);
  ++line;
  return 0;
}

int CTextStream::ReadBufferLine(char* out, int size) {
  if (error) return error;
  if (size <= 0) return 0;
  if (!buffer || readPos >= bufferLength) {
    out[0] = '\0';
    return kStreamEnd;
  }
  int n = 0;
  while (readPos < bufferLength && n < size - 1) {
    char c = buffer[readPos++];
    // Unlike ReadRawLine, a CR does not end the line here; it is copied like other characters.
    if (c == '\n') break;
    if (c == '\0') {
      readPos = bufferLength;
      break;
    }
    out[n++] = c;
  }
  TrimRightWhite(out, n);
  ++line;
  return 0;
}

bool CTextStream::HasInput() {
  if (buffer) return readPos < bufferLength;
  // With no buffer there is no character position, so the line number is compared with the
  // window's line count.
  if (sourceWindow) return line < windowLineCount;
  if (!file) return false;
  // Only opening for reading sets fileLength, so a stream opened for writing reports no input.
  return fileLength > 0 && PeekFileChar() != EOF;
}

long CTextStream::Tell() {
  if (buffer) return bufferBase + readPos;
  if (sourceWindow) return sourceWindow->LineIndex(line);
  if (file) return std::ftell(file);
  return 0;
}

int CTextStream::Seek(long position) {
  if (buffer) {
    // A position outside the loaded part moves to its nearer end without an error: with base 200
    // and length 50, position 230 gives 30 and 300 gives 50.
    readPos = int(position - bufferBase);
    if (readPos < 0) readPos = 0;
    if (readPos > bufferLength) readPos = bufferLength;
    return 0;
  }
  if (file && std::fseek(file, position, SEEK_SET) != 0) return SetError(ErrnoToCode());
  return 0;
}

// First finds where the statement ends by the first nonblank character of each following line,
// then copies that stretch and normalises the copy. The old field is freed at once, so field stays
// null unless a statement is delivered, and the caller owns the new block.
int CTextStream::ReadSpiceLine(char*& field, int flags) {
  FreeAndNull(field);
  if (error) return error;
  // Saved before counting starts, so it keeps the line on which the statement began.
  statementLine = line;
  char* text = nullptr;
  int length = 0;

  if (buffer) {
    int p = readPos;
    while (p < bufferLength && IsBlankOrTab(buffer[p])) ++p;
    if (p >= bufferLength || buffer[p] == '\0') {
      readPos = bufferLength;
      return kStreamEnd;
    }
    const int start = p;
    int end = bufferLength;
    // A comment line may stand inside a statement if a '+' line follows it, so its start is only
    // remembered until the next line that is not a comment decides.
    int commentStart = -1;  // first of the comment lines after the last real line
    int commentLine = 0;
    while (p < bufferLength) {
      if (buffer[p] == '\0') {
        end = p;
        break;
      }
      if (buffer[p] != '\n') {
        ++p;
        continue;
      }
      ++line;
      int next = p + 1;
      int k = next;
      while (k < bufferLength && IsBlankOrTab(buffer[k])) ++k;
      if (k >= bufferLength || buffer[k] == '\0') {
        end = k;
        break;
      }
      const char c = buffer[k];
      if (c == '\r' || c == '\n' || c == '*' || c == ';') {
        if (commentStart < 0) {
          commentStart = next;
          commentLine = line;
        }
      } else if (c == '+') {
        // For "R1 A", "* x", "+ 5" and "C1 B" on four lines, the comment is noted, the '+' cancels
        // the note, and the statement ends before C1 with line raised by 3.
        commentStart = -1;
      } else {
        end = next;
        break;
      }
      p = next;
    }
    if ((flags & kSpiceLeaveComments) && commentStart >= 0) {
      // Hands the trailing comment lines back to the next read, with the line number set back to
      // match.
      end = commentStart;
      line = commentLine;
    }
    readPos = end;
    // Tested after readPos has moved, so other statements are passed over: the call returns 0 with
    // a null field.
    if ((flags & kSpiceDotOnly) && buffer[start] != '.') return 0;
    length = end - start;
    text = static_cast<char*>(MemAlloc(size_t(length) + 1));
    if (text) {
      for (int i = 0; i < length; ++i) text[i] = buffer[start + i] == '\r' ? ' ' : buffer[start + i];
      text[length] = '\0';
    }
  } else if (file) {
    int c;
    while ((c = std::getc(file)) != EOF && IsBlankOrTab(c)) {
    }
    if (c == EOF) return kStreamEnd;
    std::ungetc(c, file);
    // The file is passed twice: once to find the end, then again from here to read the stretch in
    // one block.
    const long start = std::ftell(file);
    long end = start;
    for (;;) {
      while ((c = std::getc(file)) != EOF && c != '\n') {
      }
      if (c == EOF) {
        end = std::ftell(file);
        break;
      }
      ++line;
      while ((c = std::getc(file)) != EOF && IsBlankOrTab(c)) {
      }
      if (c == EOF) {
        end = std::ftell(file);
        break;
      }
      std::ungetc(c, file);
      // The character was pushed back, so the next turn starts with it; a blank line then ends at
      // once.
      if (c == '\r' || c == '\n' || c == '*' || c == '+' || c == ';') continue;
      end = std::ftell(file);
      break;
    }
    if (end <= start) return kStreamEnd;
    std::fseek(file, start, SEEK_SET);
    length = int(end - start);
    text = static_cast<char*>(MemAlloc(size_t(length) + 1));
    if (text) {
      size_t got = std::fread(text, 1, size_t(length), file);
      // Text mode drops the CR of CR LF.
      int n = 0;
      for (size_t i = 0; i < got; ++i) {
        if (textMode && text[i] == '\r' && i + 1 < got && text[i + 1] == '\n') continue;
        text[n++] = text[i];
      }
      length = n;
      text[length] = '\0';
    }
    std::fseek(file, end, SEEK_SET);
  } else {
    return kStreamEnd;
  }

  // Both branches above get here with no text only when the allocation failed. The message is
  // shown here, and kMsgReported lets the caller know that.
  if (!text) {
    Close();
    TextStreamState& st = GetTextStreamState();
    if (st.reportOutOfMemory)
      st.reportOutOfMemory();
    else
      ReportMessage("E", kMsgInsufficientMemory);
    return kMsgReported;
  }

  // The clean-up hook is left out only when the caller asks for raw text and the shared state
  // allows raw statements. Raw text alone still goes through it, with its line ends kept.
  if (!((flags & kSpiceRaw) && GetTextStreamState().rawStatements))
    length = GetSpiceTextHooks().blankSpiceComments(text, length, flags & kSpiceRaw);
  if (!(flags & kSpiceKeepLineEnds)) {
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
    text[length] = '\0';
  }
  // With the default hook, "r1 a" continued by "+ 10k" arrives as "R1 A   10K": the line break and
  // the '+' each became a blank.
  if (!(flags & kSpiceRaw)) {
    for (int i = 0; i < length; ++i) {
      text[i] = UpperChar(text[i]);
      if (IsCharClass(text[i], kClassWhite)) text[i] = ' ';
    }
    int s = 0;
    while (s < length && text[s] == ' ') ++s;
    while (length > s && text[length - 1] == ' ') --length;
    std::memmove(text, text + s, size_t(length - s));
    length -= s;
    text[length] = '\0';
  }
  field = text;
  return 0;
}

// ---- writing -----------------------------------------------------------------

int CTextStream::WriteBytes(const char* data, size_t n) {
  if (error) return error;
  // Without a file the write does nothing and records no error of its own.
  if (!file || n == 0) return error;
  errno = 0;
  if (!textMode) {
    if (std::fwrite(data, 1, n, file) != n) SetError(errno ? ErrnoToCode() : kMsgWriteFailed);
    return error;
  }
  // Text files store each line end as CR LF.
  size_t from = 0;
  // The index runs up to n itself so that the stretch after the last line end is written too: A,
  // LF, B goes out as A, CR LF, B.
  for (size_t i = 0; i <= n; ++i) {
    if (i == n || data[i] == '\n') {
      if (i > from && std::fwrite(data + from, 1, i - from, file) != i - from)
        return SetError(errno ? ErrnoToCode() : kMsgWriteFailed);
      if (i < n && std::fwrite("\r\n", 1, 2, file) != 2) return SetError(errno ? ErrnoToCode() : kMsgWriteFailed);
      from = i + 1;
    }
  }
  return error;
}

int CTextStream::WriteText(const char* text) {
  if (IsEmptyText(text)) return error;
  return WriteBytes(text, std::strlen(text));
}

int CTextStream::PrintV(const char* format, va_list args) {
  if (error) return error;
  char local[1024];
  va_list copy;
  // The first vsnprintf uses up the list it is given, and a long text needs the arguments a second
  // time.
  va_copy(copy, args);
  int n;
  {
    CLocaleScope c;
    n = std::vsnprintf(local, sizeof local, format, copy);
  }
  va_end(copy);
  if (n < 0) return error;
  // A result of 1023 characters still fits with its terminator; from 1024 on, a heap block of the
  // exact size is used.
  if (size_t(n) < sizeof local) return WriteBytes(local, size_t(n));
  char* big = static_cast<char*>(MemAlloc(size_t(n) + 1));
  if (!big) return SetError(kOutOfMemory);
  {
    CLocaleScope c;
    std::vsnprintf(big, size_t(n) + 1, format, args);
  }
  WriteBytes(big, size_t(n));
  FreeAndNull(big);
  return error;
}

int CTextStream::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int code = PrintV(format, args);
  va_end(args);
  return code;
}

int CTextStream::PrintCentred(const char* format, ...) {
  char text[2000];
  va_list args;
  va_start(args, format);
  {
    CLocaleScope c;
    std::vsnprintf(text, sizeof text, format, args);
  }
  va_end(args);
  int half = GetTextStreamState().reportWidth / 2;
  if (half < 0) half = 0;
  // The width right-aligns the text so that its middle falls on the middle of the report: with a
  // width of 80 and 20 characters it is 40 + 10 = 50, which leaves 30 blanks in front.
  int width = half + int(std::strlen(text)) / 2;
  return Print("%*s\n", width, text);
}

// ---- typed fields ------------------------------------------------------------

int CTextStream::WriteFieldEnd(int flags) { return WriteBytes((flags & kFieldEndLine) ? "\n" : ",", 1); }

int CTextStream::ReadTypedField(char* text) { return ReadField(text, kTypedFieldSize); }

// The integer fields: read as the C library's atoi reads them, narrowed to the
// field's type; written as decimal text.
template <class T>
int CTextStream::IntegerField(T& value, int flags) {
  if (mode == 2) {
    char t[kTypedFieldSize];
    int code = ReadTypedField(t);
    // The variable changes only after a successful read. Narrowing wraps silently: 70000 read into
    // an unsigned short becomes 4464.
    if (code == 0) value = static_cast<T>(std::atoi(t));
    return code;
  }
  if constexpr (std::is_same_v<T, unsigned>) {
    Print("%u", value);
  } else {
    Print("%d", int(value));
  }
  return WriteFieldEnd(flags);
}

int CTextStream::IntField(int& value, int flags) { return IntegerField(value, flags); }
int CTextStream::UIntField(unsigned& value, int flags) { return IntegerField(value, flags); }
int CTextStream::ShortField(short& value, int flags) { return IntegerField(value, flags); }
int CTextStream::UShortField(unsigned short& value, int flags) { return IntegerField(value, flags); }
int CTextStream::ByteField(unsigned char& value, int flags) { return IntegerField(value, flags); }

int CTextStream::LongField(long& value, int flags) {
  if (mode == 2) {
    char t[kTypedFieldSize];
    int code = ReadTypedField(t);
    // 32-bit on disk: the value wraps as the 32-bit long did.
    if (code == 0) value = long(int32_t(std::atol(t)));
    return code;
  }
  Print("%ld", value);
  return WriteFieldEnd(flags);
}

int CTextStream::DoubleField(double& value, int flags) {
  if (mode == 2) {
    char t[kTypedFieldSize];
    int code = ReadTypedField(t);
    if (code == 0) value = AtofC(t);
    return code;
  }
  // %g keeps six significant digits, so 1234567 is written as 1.23457e+06 and reads back as
  // 1234570.
  Print("%g", value);
  return WriteFieldEnd(flags);
}

int CTextStream::StringField(char* text, int size, int flags) {
  if (mode == 2) {
    // The rest of the line, never more than the caller's buffer holds.
    int limit = size < kStringFieldSize ? size : kStringFieldSize;
    char local[kStringFieldSize];
    int code = ReadWholeLine(local, limit);
    // Read into a local buffer first, so the caller's text is unchanged when the read fails.
    if (code == 0) std::memcpy(text, local, std::strlen(local) + 1);
    return code;
  }
  WriteText(text);
  return WriteFieldEnd(flags);
}

int CTextStream::HeapStringField(char*& field, int flags) {
  if (mode == 2) {
    char t[kTypedFieldSize];
    int code = ReadWholeLine(t, kTypedFieldSize);
    if (code == 0 && !SetString(field, t)) return SetError(kOutOfMemory);
    return code;
  }
  WriteText(field);
  return WriteFieldEnd(flags);
}

int CTextStream::TextField(char*& field) {
  if (mode == 2) {
    char* block = static_cast<char*>(MemAlloc(100));
    if (!block) return SetError(kOutOfMemory);
    int capacity = 100, length = 0;
    int code = ReadLongLine(block, capacity, length);
    // The old field is released only after a successful read, so a failure leaves it in place.
    if (code != 0) {
      FreeAndNull(block);
      return code;
    }
    ReallocBlock(block, size_t(length) + 1);
    FreeAndNull(field);
    field = block;
    return 0;
  }
  if (!IsEmptyText(field)) {
    // A text of several lines stored on one line: CR as 0xFE, LF dropped.
    size_t n = std::strlen(field);
    char* copy = static_cast<char*>(MemAlloc(n + 1));
    if (!copy) return SetError(kOutOfMemory);
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
      // The pair CR LF shrinks to the single byte 0xFE, which ReadLongLine expands again. The copy
      // can only get shorter, so n + 1 bytes are enough.
      if (field[i] == '\n') continue;
      copy[k++] = field[i] == '\r' ? char(0xFE) : field[i];
    }
    WriteBytes(copy, k);
    FreeAndNull(copy);
  }
  return WriteBytes("\n", 1);
}

int CTextStream::PointField(long& x, long& y, int flags) {
  LongField(x, 0);
  return LongField(y, flags);
}

int CTextStream::RectField(long& left, long& top, long& right, long& bottom) {
  LongField(left, 0);
  LongField(top, 0);
  LongField(right, 0);
  return LongField(bottom, kFieldEndLine);
}

int CTextStream::IntPairField(int value, int* address) {
  // Reading ignores value and fills the address; a null address still consumes the field, so later
  // fields stay in step.
  if (mode == 2) return address ? IntField(*address, kFieldEndLine) : SkipFields(1);
  if (address) *address = value;
  return IntField(value, kFieldEndLine);
}

int CTextStream::EndField() {
  if (mode == 2) return SkipFields(1);
  return WriteBytes("\n", 1);
}

int CTextStream::SkipFields(int n) {
  // When writing, n plays no part: a single line end goes out.
  if (mode != 2) return WriteBytes("\n", 1);
  char t[kTypedFieldSize];
  int code = 0;
  for (int i = 0; i < n && code == 0; ++i) code = ReadTypedField(t);
  return code;
}

int CTextStream::BannerField(const char* name) {
  char banner[220];
  char lower[100];
  int i = 0;
  for (; name && name[i] && i < 99; ++i) lower[i] = LowerChar(name[i]);
  lower[i] = '\0';
  std::snprintf(banner, sizeof banner, ":**** %s ****", lower);
  if (mode == 2) {
    char t[200];
    int code = ReadWholeLine(t, sizeof t);
    if (code) return code;
    // The line must equal the banner exactly: the name "Grid" expects ":**** grid ****". A
    // mismatch is kept in error, so the line readers stop from here on.
    if (std::strcmp(t, banner) != 0) return SetError(kStreamBadBanner);
    return 0;
  }
  return Print("%s\n", banner);
}

}  // namespace kv
