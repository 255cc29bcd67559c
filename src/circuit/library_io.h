// Bounded reading and safe writing of the binary library files on CBinFile.
// Every count and length taken from a file is checked against the bytes the
// file still holds before anything is allocated for it, so a truncated or
// hostile file ends the read with an error instead of a huge allocation or a
// read past its data. Writing goes to a temporary file that replaces the
// library only when every write and the close succeeded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/bin_file.h"

namespace kv {

// True when the file name's extension (after the last '.' of its name) is ext,
// letter case aside.
bool HasExtension(const std::string& path, const char* ext);
// The file's modification time; 0 when it does not exist.
int64_t FileTimeOf(const std::string& path);

class LibraryReader {
 public:
  explicit LibraryReader(CBinFile& file);
  // True once any read failed or a length ran past the data.
  bool failed() const { return bad_ || file_.error != 0; }
  // Bytes left between the read position and the end of the file.
  size_t remaining() const;
  // Marks the read as failed when n bytes are not left.
  bool Need(size_t n);
  uint16_t U16() { return Take(2) ? uint16_t(file_.ReadShort()) : 0; }
  int16_t I16() { return Take(2) ? file_.ReadShort() : 0; }
  int32_t I32() { return Take(4) ? file_.ReadLong() : 0; }
  uint32_t U32() { return uint32_t(I32()); }
  double F64();
  bool Bytes(void* out, size_t n);
  std::string CountedString();
  std::string FixedString(size_t n);

 private:
  // Need(n) for n bytes about to be read through this reader.
  bool Take(size_t n);

  CBinFile& file_;
  long length_ = 0;
  // The read position, asked of the file once (at the first read through
  // the reader) and then counted: asking the file costs a system call, and
  // a library has thousands of fields.
  mutable long position_ = -1;
  bool bad_ = false;
};

class LibraryWriter {
 public:
  // Opens a temporary beside path for writing (CreateSaveTemporary).
  explicit LibraryWriter(const std::string& path);
  ~LibraryWriter();
  CBinFile& file() { return file_; }
  void I16(int v) { file_.WriteShort(int16_t(v)); }
  void I32(int32_t v) { file_.WriteLong(v); }
  void F64(double d);
  void Bytes(const void* p, size_t n) { file_.Write(p, int(n)); }
  // 16-bit length and the characters (the text may hold NUL bytes).
  void CountedString(const std::string& s);
  // Closes the temporary file and renames it over the target; 0 or the
  // error (16000 + errno, 16028 for a failed write). On failure the target
  // is untouched and the temporary file removed.
  int Commit();

 private:
  std::string path_, temp_;
  CBinFile file_;
  bool committed_ = false;
};

}  // namespace kv
