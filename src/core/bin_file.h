// CBinFile: the wrapper behind every binary file. Values are read and written
// field by field, little-endian, with the sizes the formats give (never a
// struct copied whole). Files that identify themselves begin with the common
// 24-byte header: a kind text of up to 3 characters in 4 bytes, the 32-bit
// format version, the product name "Kirvane" NUL-padded to 12 bytes, and a
// 32-bit word of the format's own (zero where the format gives it no use;
// readers that know no use for it pass over it). Counted strings are a signed 16-bit length and that many bytes.
// The first error is kept; every later operation then does nothing.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/text_stream.h"  // CFileStream

namespace kv {

constexpr int kBinHeaderSize = 24;

class CBinFile : public CFileStream {
 public:
  CBinFile() = default;
  // Closes a file still open.
  ~CBinFile() override;
  CBinFile(const CBinFile&) = delete;
  CBinFile& operator=(const CBinFile&) = delete;

  // Opens with deny-write sharing; the path becomes the pending file name.
  int Open(const char* path, const char* mode);
  int OpenRead(const char* path) { return Open(path, "rb"); }
  int OpenWrite(const char* path) { return Open(path, "wb"); }
  int OpenUpdate(const char* path) { return Open(path, "wb+"); }
  int Close();

  int Read(void* data, int n);
  int Write(const void* data, int n);
  int16_t ReadShort();
  int WriteShort(int16_t value);
  int32_t ReadLong();
  int WriteLong(int32_t value);
  // A new MemAlloc'd text of the stored length (old text freed).
  int ReadCountedString(char*& field);
  // Into the caller's buffer of size bytes; a longer text is cut to size - 1
  // and the rest of it skipped, so the file stays in step.
  int ReadCountedStringTo(char* buffer, int size);
  int WriteCountedString(const char* text);
  int WriteHeader(const char* kind, int32_t version, int32_t formatWord = 0);
  // 5355 when the kind or the product name differs; the version is read
  // even then.
  int ReadHeader(const char* kind, int32_t* version, int32_t* formatWord = nullptr);

  std::FILE* file = nullptr;
  int error = 0;

 private:
  int SetError(int code) {
    if (!error) error = code;
    return error;
  }
};

// Writes a counted string to an open stream; 0 or 16028.
int WriteCountedString(const char* text, std::FILE* file);

// Deny-write opens for callers that work on the stream directly; each records
// the path as the pending file name and returns the stream or null.
std::FILE* OpenReadShared(const char* path);
std::FILE* OpenWriteShared(const char* path);
std::FILE* OpenUpdateShared(const char* path);
// Length of an open file in bytes.
long GetFileLength(std::FILE* file);

}  // namespace kv
