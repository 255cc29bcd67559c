/*
 * Encrypts a circuit file under a password and opens it again. A coded file is a 24-byte binary
 * header, a key header with salt, nonce and tag, then the encrypted circuit at the same length as
 * the plain one. Encoding derives two keys from the password, encrypts the body and computes the
 * tag last; decoding checks the tag before it decrypts. The file functions wrap these two steps
 * and replace the target only once the coded bytes are written in full to a temporary.
 */
#include "circuit/protected_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "core/bin_file.h"
#include "core/chacha20.h"
#include "core/message_texts.h"
#include "core/pending_error.h"
#include "core/safe_save.h"
#include "core/sha256.h"
#include "core/text_stream.h"
#include "platform/files.h"
#include "platform/random.h"

namespace kv {

namespace {

// The key header, bytes 0-255 after the binary header.
constexpr size_t kSchemeAt = 0;       // 1: PBKDF2-HMAC-SHA-256, ChaCha20, HMAC-SHA-256
// These offsets count from the start of the key header, so the code adds 24 to reach them in the
// whole file. Moving one makes existing files unreadable.
constexpr size_t kIterationsAt = 4;   // uint32, little-endian
constexpr size_t kSaltAt = 8;         // 16 bytes
constexpr size_t kNonceAt = 24;       // 12 bytes
constexpr size_t kTagAt = 36;         // 32 bytes
constexpr size_t kFillerAt = 68;
constexpr uint8_t kScheme = 1;
constexpr uint32_t kIterations = 60000;
// Bounds a file may ask for: more would make opening it hang.
constexpr uint32_t kMostIterations = 10000000;
constexpr char kFiller[] =
    "Kirvane protected circuit. The circuit that follows is encrypted; it opens in the program with "
    "the password it was saved with.";
// The size includes the text's closing zero, which is copied too.
static_assert(sizeof kFiller <= kProtectedKeyHeaderSize - kFillerAt);

constexpr int kMsgBadCircuitFormat = 15009;

// Bytes 0-3 hold "CRP" and a zero, 4-7 the version with its low byte first, and 8-18 at most 11
// characters of the product name. The rest stays zero.
std::string BinaryHeader() {
  std::string h(24, '\0');
  std::memcpy(h.data(), "CRP", 3);
  const uint32_t v = kProtectedVersion;
  for (int i = 0; i < 4; ++i) h[size_t(4 + i)] = char(v >> (8 * i));
  std::memcpy(h.data() + 8, kProductName, std::min<size_t>(std::strlen(kProductName), 11));
  return h;
}

// Folds only a-z, so passwords that differ just in the case of those letters give the same keys.
// Other bytes pass unchanged. Files already saved depend on this folding.
std::string Capitals(std::string_view password) {
  std::string s(password);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

struct Keys {
  uint8_t cipher[32];
  uint8_t mac[32];
};

// One 64-byte derivation is cut in half, the first 32 bytes for the cipher and the last 32 for the
// tag, so the two uses never share a key. The salt must have 16 bytes.
Keys DeriveKeys(std::string_view password, const uint8_t* salt, uint32_t iterations) {
  const std::vector<uint8_t> k = Pbkdf2HmacSha256(Capitals(password), salt, 16, iterations, 64);
  Keys keys;
  std::memcpy(keys.cipher, k.data(), 32);
  std::memcpy(keys.mac, k.data() + 32, 32);
  return keys;
}

// The tag covers the whole file with the tag field taken as zeros.
Sha256Digest FileTag(const Keys& keys, std::string_view file) {
  HmacSha256 mac(keys.mac, 32);
  // The tag field sits at 24 + 36 = 60, so bytes 0-59 go in as they are, 32 zeros stand for bytes
  // 60-91, and the rest follows from 92. The file must have at least 92 bytes, or the last length
  // would wrap.
  mac.Update(file.data(), 24 + kTagAt);
  const uint8_t zeros[32] = {};
  mac.Update(zeros, 32);
  mac.Update(file.data() + 24 + kTagAt + 32, file.size() - (24 + kTagAt + 32));
  return mac.Final();
}

int ReadWholeFile(const std::string& path, std::string& bytes) {
  errno = 0;
  std::FILE* f = platform::OpenFile(path, "rb");
  if (!f) return ErrnoToCode();
  bytes.clear();
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
  // fread returns 0 both at the end and on an error; ferror tells them apart and has to be asked
  // before the file is closed.
  const bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) return ErrnoToCode();
  // An empty file has nothing to protect: reading it ends at once.
  return bytes.empty() ? kStreamEnd : 0;
}

// Writes bytes to path through its temporary; no backup is kept.
int WriteThroughTemporary(const std::string& path, const std::string& bytes) {
  std::string temp;
  int err = CreateSaveTemporary(path, temp);
  if (!err) {
    CBinFile out;
    err = out.OpenWrite(temp.c_str());
    if (!err) err = out.Write(bytes.data(), int(bytes.size()));
    // Close runs even after a failed open or write, so the temporary is no longer held when it is
    // renamed or removed. The first error is the one kept.
    if (int closeErr = out.Close(); !err) err = closeErr;
  }
  if (!err) err = ReplaceWithSavedFile(temp, path, false);
  if (err && !temp.empty()) platform::RemoveFile(temp);
  return err;
}

}  // namespace

// Compares bytes 0-3 and 8-19 and skips the version in 4-7, so a file of another version is still
// recognised as protected.
bool IsProtectedFileStart(std::string_view bytes) {
  const std::string h = BinaryHeader();
  // The kind and the product name identify it; the version is checked when
  // it is decoded.
  return bytes.size() >= 24 && bytes.substr(0, 4) == std::string_view(h).substr(0, 4) &&
         bytes.substr(8, 12) == std::string_view(h).substr(8, 12);
}

bool IsProtectedFile(const std::string& path) {
  std::FILE* f = platform::OpenFile(path, "rb");
  if (!f) return false;
  char start[24];
  // A file shorter than 24 bytes gives a shorter view, which the size test then refuses.
  const size_t n = std::fread(start, 1, sizeof start, f);
  std::fclose(f);
  return IsProtectedFileStart(std::string_view(start, n));
}

int EncodeProtectedFile(std::string_view plain, std::string_view password, std::string& out) {
  if (password.empty()) return kMsgIncorrectPassword;
  uint8_t header[kProtectedKeyHeaderSize] = {};
  header[kSchemeAt] = kScheme;
  // Low byte first: 60000 is 0xEA60, stored as 60 EA 00 00.
  for (int i = 0; i < 4; ++i) header[kIterationsAt + size_t(i)] = uint8_t(kIterations >> (8 * i));
  // Salt and nonce are drawn anew for each encoding, so the same circuit and password do not
  // repeat a key and nonce pair.
  if (!platform::SystemRandomBytes(header + kSaltAt, 16) || !platform::SystemRandomBytes(header + kNonceAt, 12))
    return kMsgInsufficientMemory;
  std::memcpy(header + kFillerAt, kFiller, sizeof kFiller);
  const Keys keys = DeriveKeys(password, header + kSaltAt, kIterations);
  out = BinaryHeader();
  out.append(reinterpret_cast<const char*>(header), sizeof header);
  const size_t body = out.size();
  out.append(plain);
  // Encrypts in place behind the headers. The starting counter 1 must match the one in
  // DecodeProtectedFile.
  ChaCha20Xor(keys.cipher, 1, header + kNonceAt, reinterpret_cast<uint8_t*>(out.data() + body), plain.size());
  // The tag is taken over the encrypted body, so it has to follow the encryption; its own field
  // counts as zeros whatever it holds.
  const Sha256Digest tag = FileTag(keys, out);
  std::memcpy(out.data() + 24 + kTagAt, tag.data(), tag.size());
  return 0;
}

// Leaves plain untouched on every error. A wrong password and an altered file look alike here,
// since both show only as a tag that does not match.
int DecodeProtectedFile(std::string_view file, std::string_view password, std::string& plain) {
  if (file.size() < size_t(kProtectedBodyOffset) || !IsProtectedFileStart(file)) return kMsgBadCircuitFormat;
  const auto* header = reinterpret_cast<const uint8_t*>(file.data() + 24);
  uint32_t version = 0, iterations = 0;
  for (int i = 0; i < 4; ++i) {
    version |= uint32_t(uint8_t(file[size_t(4 + i)])) << (8 * i);
    iterations |= uint32_t(header[kIterationsAt + size_t(i)]) << (8 * i);
  }
  // The iteration count comes from the file before the tag can be checked, so it is bounded before
  // any key is derived.
  if (version != kProtectedVersion || header[kSchemeAt] != kScheme || iterations == 0 ||
      iterations > kMostIterations)
    return kMsgBadCircuitFormat;
  if (password.empty()) return kMsgIncorrectPassword;
  const Keys keys = DeriveKeys(password, header + kSaltAt, iterations);
  const Sha256Digest tag = FileTag(keys, file);
  if (!EqualBytesConstantTime(tag.data(), header + kTagAt, tag.size())) return kMsgIncorrectPassword;
  plain.assign(file.substr(size_t(kProtectedBodyOffset)));
  ChaCha20Xor(keys.cipher, 1, header + kNonceAt, reinterpret_cast<uint8_t*>(plain.data()), plain.size());
  return 0;
}

// Protects an existing plain file in place. Until the final replacement an error leaves the file
// at path as it was.
int WriteProtectedFile(const std::string& path, const std::string& password) {
  std::string plain, coded;
  int err = ReadWholeFile(path, plain);
  if (!err) err = EncodeProtectedFile(plain, password, coded);
  if (!err) err = WriteThroughTemporary(path, coded);
  if (err) SetErrorFileName(path.c_str());
  return err;
}

// Writes the circuit plain beside the target, reads it back, then encodes it into path. The
// document keeps its own path and modified mark whether or not the save succeeds.
int SaveProtectedCopy(CircuitDocument& doc, const std::string& path, const std::string& password) {
  if (password.empty()) return kMsgIncorrectPassword;
  const std::string plainTemp = path + "$$PLAIN$$";
  const bool modified = doc.modified;
  const std::string ownPath = doc.path;
  int err = 0;
  {
    // The inner block ends the writer's life before its output is read back.
    CCircuitFile file(doc, true);
    err = file.Write(plainTemp);
  }
  std::string plain, coded;
  if (!err) err = ReadWholeFile(plainTemp, plain);
  // Runs on failure too, so the plain file does not stay behind.
  platform::RemoveFile(plainTemp);
  if (!err) err = EncodeProtectedFile(plain, password, coded);
  if (!err) err = WriteThroughTemporary(path, coded);
  doc.modified = modified;
  doc.path = ownPath;
  if (err) SetErrorFileName(path.c_str());
  return err;
}

int ReadProtectedFile(const std::string& path, const std::string& password, std::string& plain) {
  std::string bytes;
  // An empty file is reported as a bad format, not as the end of a stream.
  if (int err = ReadWholeFile(path, bytes)) return err == kStreamEnd ? kMsgBadCircuitFormat : err;
  return DecodeProtectedFile(bytes, password, plain);
}

}  // namespace kv
