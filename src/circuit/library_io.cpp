/*
 * Reads and writes the primitive fields of binary library files on top of CBinFile. The reader
 * counts its own position against the file length and remembers a failure, so callers can read
 * several fields and test failed() once. The writer fills a temporary file, and only Commit puts
 * it in place of the target.
 */
#include "circuit/library_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/safe_save.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kv {

// The dot must belong to the file name: "lib.cmp/parts" has no extension.
bool HasExtension(const std::string& path, const char* ext) {
  size_t dot = path.find_last_of('.');
  size_t sep = path.find_last_of("/\\");
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return false;
  return platform::EqualsNoCase(std::string_view(path).substr(dot), ext);
}

int64_t FileTimeOf(const std::string& path) {
  platform::FileStatus st;
  return platform::GetFileStatus(path, st) == 0 && st.exists ? st.modTime : 0;
}

LibraryReader::LibraryReader(CBinFile& file) : file_(file) {
  // A file that is not open has length 0, so every read that wants bytes fails.
  length_ = file.file ? GetFileLength(file.file) : 0;
}

size_t LibraryReader::remaining() const {
  if (failed() || !file_.file) return 0;
  if (position_ < 0) position_ = std::ftell(file_.file);
  return position_ < 0 || position_ > length_ ? 0 : size_t(length_ - position_);
}

bool LibraryReader::Need(size_t n) {
  if (n > remaining()) bad_ = true;
  return !failed();
}

bool LibraryReader::Take(size_t n) {
  if (!Need(n)) return false;
  // Counted here instead of asking the file again, so once reading has begun all reads must go
  // through this reader.
  position_ += long(n);
  return true;
}

double LibraryReader::F64() {
  uint8_t b[8] = {};
  if (!Take(8) || file_.Read(b, 8)) return 0;
  uint64_t v = 0;
  // The lowest byte comes first in the file; building the value by shifts makes this independent
  // of the machine's byte order.
  for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

bool LibraryReader::Bytes(void* out, size_t n) {
  if (!Take(n)) return false;
  return file_.Read(out, int(n)) == 0;
}

std::string LibraryReader::CountedString() {
  size_t n = U16();
  std::string s(n, '\0');
  if (n && !Bytes(s.data(), n)) return {};
  return s;
}

std::string LibraryReader::FixedString(size_t n) {
  std::string s(n, '\0');
  if (!Bytes(s.data(), n)) return {};
  s.resize(std::strlen(s.c_str()));
  return s;
}

LibraryWriter::LibraryWriter(const std::string& path) : path_(path) {
  if (int e = CreateSaveTemporary(path, temp_)) file_.error = e;
  else file_.OpenWrite(temp_.c_str());
}

// A writer dropped without Commit removes its temporary file and leaves the target alone.
LibraryWriter::~LibraryWriter() {
  if (!committed_) {
    file_.Close();
    if (!temp_.empty()) platform::RemoveFile(temp_);
  }
}

void LibraryWriter::F64(double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = uint8_t(v >> (8 * i));
  file_.Write(b, 8);
}

void LibraryWriter::CountedString(const std::string& s) {
  // Longer texts are cut to 32767 bytes, so the length stays positive as a signed 16-bit value.
  size_t n = s.size() > 0x7FFF ? 0x7FFF : s.size();
  file_.WriteShort(int16_t(n));
  if (n) file_.Write(s.data(), int(n));
}

int LibraryWriter::Commit() {
  committed_ = true;
  // Buffered data may fail only when flushed, so this must come before the close and the
  // replacement.
  if (file_.file && std::fflush(file_.file) != 0 && !file_.error) file_.error = 16028;
  int err = file_.Close();
  if (err) {
    if (!temp_.empty()) platform::RemoveFile(temp_);
    return err;
  }
  return ReplaceWithSavedFile(temp_, path_, false);
}

}  // namespace kv
