/*
 * Reads and writes binary files as single fields, building each number from bytes so that the
 * machine's own byte order does not matter. The field methods go through Read and Write, which
 * stop at the first recorded error, so a caller may run a series of calls and check once at the
 * end. ReadLong and the version step of ReadHeader go to the stream directly and treat errors in
 * their own way.
 */
#include "core/bin_file.h"

#include <cerrno>
#include <cstring>

#include "core/memory.h"
#include "core/message_texts.h"
#include "core/pending_error.h"
#include "platform/files.h"

namespace kv {
namespace {

std::FILE* OpenShared(const char* path, const char* mode) {
  // The name is recorded before the open, so that it is already in place when the open fails.
  SetErrorFileName(path);
  errno = 0;
  return platform::OpenFile(path ? path : "", mode, platform::Sharing::kDenyWrite);
}

// A read that ends early without a system error is a truncated file:
// "Error in loading file %s." with the file's name.
int ReadCode() { return errno ? ErrnoToCode() : kStreamEnd; }

}  // namespace

CBinFile::~CBinFile() {
  if (file) std::fclose(file);
}

// An object can be used again: a file still open is closed first and the old error forgotten.
int CBinFile::Open(const char* path, const char* mode) {
  if (file) std::fclose(file);
  error = 0;
  file = OpenShared(path, mode);
  if (!file) error = ErrnoToCode();
  return error;
}

int CBinFile::Close() {
  if (file) {
    // Buffered bytes may reach the disk only in fclose, so a full disk can show up here first. A
    // writer must therefore check the result of Close, which also returns an earlier error.
    if (std::fclose(file) != 0) SetError(kMsgWriteFailed);
    file = nullptr;
  }
  return error;
}

int CBinFile::Read(void* data, int n) {
  if (error) return error;
  if (n <= 0) return 0;
  // fread need not set errno at the end of a file, so a value left from before would make a
  // truncated file look like a system error.
  errno = 0;
  if (!file || std::fread(data, 1, size_t(n), file) != size_t(n)) return SetError(ReadCode());
  return 0;
}

int CBinFile::Write(const void* data, int n) {
  if (error) return error;
  if (n <= 0) return 0;
  if (!file || std::fwrite(data, 1, size_t(n), file) != size_t(n)) return SetError(kMsgWriteFailed);
  return 0;
}

// A result of 0 may be a stored zero or a failed read; only the error field tells them apart.
int16_t CBinFile::ReadShort() {
  unsigned char b[2] = {0, 0};
  if (Read(b, 2)) return 0;
  return int16_t(uint16_t(b[0] | (b[1] << 8)));
}

int CBinFile::WriteShort(int16_t value) {
  uint16_t v = uint16_t(value);
  unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
  return Write(b, 2);
}

int32_t CBinFile::ReadLong() {
  // No error is recorded for a short read here; the caller checks the data.
  unsigned char b[4] = {0, 0, 0, 0};
  if (error || !file) return 0;
  size_t got = std::fread(b, 1, 4, file);
  if (got != 4) return 0;
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

int CBinFile::WriteLong(int32_t value) {
  uint32_t v = uint32_t(value);
  unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return Write(b, 4);
}

int CBinFile::ReadCountedString(char*& field) {
  int16_t n = ReadShort();
  if (error) return error;
  if (n < 0) n = 0;
  char* text = static_cast<char*>(MemAlloc(size_t(n) + 1));
  if (!text) return SetError(kMsgInsufficientMemory);
  // The old text is freed only after the new one has been read whole, so a failed read leaves the
  // field as it was.
  if (Read(text, n)) {
    FreeAndNull(text);
    return error;
  }
  text[n] = '\0';
  FreeAndNull(field);
  field = text;
  return 0;
}

int CBinFile::ReadCountedStringTo(char* buffer, int size) {
  int16_t n = ReadShort();
  if (error) return error;
  if (n < 0) n = 0;
  if (size <= 0) return Read(nullptr, 0);
  // A length taken from the file never runs past the caller's buffer.
  int keep = n < size - 1 ? n : size - 1;
  char local[256];
  char* text = keep < int(sizeof local) ? local : static_cast<char*>(MemAlloc(size_t(keep) + 1));
  if (!text) return SetError(kMsgInsufficientMemory);
  if (Read(text, keep) == 0) {
    std::memcpy(buffer, text, size_t(keep));
    buffer[keep] = '\0';
    // With n = 10 and size = 4, three characters are kept and seven are passed over here. If this
    // fails, the buffer already holds the cut text and the error is returned.
    for (int skip = n - keep; skip > 0 && !error;) {
      char sink[256];
      int step = skip < int(sizeof sink) ? skip : int(sizeof sink);
      Read(sink, step);
      skip -= step;
    }
  }
  if (text != local) FreeAndNull(text);
  return error;
}

int CBinFile::WriteCountedString(const char* text) {
  if (error) return error;
  if (!file) return SetError(kMsgWriteFailed);
  // The qualifier is needed because the member of the same name hides the free function.
  int code = kv::WriteCountedString(text, file);
  return code ? SetError(code) : 0;
}

int WriteCountedString(const char* text, std::FILE* file) {
  size_t len = text ? std::strlen(text) : 0;
  if (len > 0x7FFF) len = 0x7FFF;  // the 16-bit length holds no more
  unsigned char b[2] = {uint8_t(len), uint8_t(len >> 8)};
  if (std::fwrite(b, 1, 2, file) != 2) return kMsgWriteFailed;
  if (len && std::fwrite(text, 1, len, file) != len) return kMsgWriteFailed;
  return 0;
}

int CBinFile::WriteHeader(const char* kind, int32_t version, int32_t formatWord) {
  char kindField[4] = {0, 0, 0, 0};
  std::strncpy(kindField, kind ? kind : "", 3);
  char product[12] = {};
  std::strncpy(product, kProductName, 11);
  // These results can go unchecked: after a failure the later writes do nothing and the last one
  // returns the first error.
  Write(kindField, 4);
  WriteLong(version);
  Write(product, 12);
  return WriteLong(formatWord);
}

int CBinFile::ReadHeader(const char* kind, int32_t* version, int32_t* formatWord) {
  char kindField[5] = {};
  Read(kindField, 4);
  if (!error && std::strcmp(kindField, kind ? kind : "") != 0) SetError(kMsgBadFormat);
  // The version is read even after a wrong kind.
  int32_t v = 0;
  // Read would refuse to go on after a wrong kind, so the version is taken from the stream
  // directly. SetError keeps the earlier code if this fails too.
  if (file) {
    unsigned char b[4] = {0, 0, 0, 0};
    if (std::fread(b, 1, 4, file) == 4)
      v = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    else
      SetError(ReadCode());
  }
  if (version) *version = v;
  char product[13] = {};
  Read(product, 12);
  if (!error && std::strcmp(product, kProductName) != 0) SetError(kMsgBadFormat);
  const int32_t word = ReadLong();
  if (formatWord) *formatWord = word;
  return error;
}

std::FILE* OpenReadShared(const char* path) { return OpenShared(path, "rb"); }
std::FILE* OpenWriteShared(const char* path) { return OpenShared(path, "wb"); }
// The mode "wb+" empties an existing file, so only bytes written since the open can be read back.
std::FILE* OpenUpdateShared(const char* path) { return OpenShared(path, "wb+"); }

long GetFileLength(std::FILE* file) { return long(platform::GetOpenFileLength(file)); }

}  // namespace kv
