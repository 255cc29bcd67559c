/*
 * Writes and checks the common header of binary files, and moves whole files between disk and a
 * byte vector. The header helpers work on memory alone. The file helpers do the disk work and turn
 * failures into codes based on 16000.
 */
#include "circuit/byte_buffer.h"

#include <cerrno>
#include <cstdio>

#include "platform/files.h"

namespace kv {

namespace {
// The fixed size pads the name with zeros, so the full 12-byte field can be written and compared
// without reading past it.
constexpr char kProductName[12] = "Kirvane";
}

void WriteBinaryHeader(ByteWriter& w, const char* kind, uint32_t version) {
  char k[4] = {};
  std::strncpy(k, kind, 4);
  w.Bytes(k, 4);
  w.U32(version);
  w.Bytes(kProductName, 12);
  w.U32(0);
}

bool ReadBinaryHeader(ByteReader& r, const char* kind, uint32_t& version) {
  char k[4];
  char product[12];
  r.Bytes(k, 4);
  version = r.U32();
  r.Bytes(product, 12);
  r.U32();
  if (r.failed()) return false;
  char want[4] = {};
  std::strncpy(want, kind, 4);
  return std::memcmp(k, want, 4) == 0 && std::memcmp(product, kProductName, 12) == 0;
}

int ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  std::FILE* f = platform::OpenFile(path, "rb", platform::Sharing::kDenyWrite);
  if (!f) return 16000 + errno;
  int64_t len = platform::GetOpenFileLength(f);
  if (len < 0) { int e = errno; std::fclose(f); return 16000 + (e ? e : EIO); }
  out.resize(size_t(len));
  size_t got = len ? std::fread(out.data(), 1, out.size(), f) : 0;
  int err = std::ferror(f) ? (errno ? errno : EIO) : 0;
  std::fclose(f);
  // A short read without a stream error counts as success, with fewer bytes than the length
  // reported.
  out.resize(got);
  return err ? 16000 + err : 0;
}

int WriteFileSafely(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temp = path + "$$TEMP$$";
  std::FILE* f = platform::OpenFile(temp, "wb", platform::Sharing::kDenyWrite);
  if (!f) return 16000 + errno;
  size_t put = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
  bool ok = put == bytes.size() && std::fflush(f) == 0;
  int err = ok ? 0 : (errno ? errno : ENOSPC);
  // Closing can report a late write error, so it is checked before the rename replaces the old
  // file.
  if (std::fclose(f) != 0 && ok) { ok = false; err = errno ? errno : EIO; }
  if (!ok) {
    platform::RemoveFile(temp);
    return err == ENOSPC || err == 0 ? 16028 : 16000 + err;
  }
  if (int e = platform::RenameReplacing(temp, path)) {
    platform::RemoveFile(temp);
    return 16000 + e;
  }
  return 0;
}

}  // namespace kv
