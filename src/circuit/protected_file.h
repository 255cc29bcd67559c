// Password-protected circuit files. The layout: the 24-byte binary file
// header of kind "CRP" (so a text reader sees "CRP" as the first line), a
// 256-byte key header, then the circuit file's n bytes, encrypted.
//
// The key header holds no trace of the password: a random salt and nonce,
// the iteration count of the key derivation (PBKDF2-HMAC-SHA-256) and an
// HMAC-SHA-256 tag over the whole file; the rest is a fixed filler text.
// The body is ChaCha20 under a key derived from the password. A wrong
// password fails the tag check before anything is decoded. Passwords are
// compared without regard to letter case, so the derivation takes the
// password in capitals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

struct CircuitDocument;

constexpr int kMsgIncorrectPassword = 13509;   // "Incorrect password. Access denied."
constexpr int kMsgPasswordsDiffer = 263;
constexpr int kProtectedKeyHeaderSize = 256;
constexpr int kProtectedBodyOffset = 24 + kProtectedKeyHeaderSize;
constexpr int kProtectedVersion = 0x10000;
// The longest password the dialogs take.
constexpr int kPasswordLimit = 20;

// Whether bytes begin with the protected file's binary header.
bool IsProtectedFileStart(std::string_view bytes);
bool IsProtectedFile(const std::string& path);

// The protected form of a file's bytes (fresh salt and nonce each time).
// 0, or 13509 for an empty password, 15002 when no random bytes are had.
int EncodeProtectedFile(std::string_view plain, std::string_view password, std::string& out);
// The file's bytes back: 0; 13509 for an empty or wrong password; 15009
// for a file that is not a whole protected file.
int DecodeProtectedFile(std::string_view file, std::string_view password, std::string& plain);

// Rewrites the file at path in the protected form, through a temporary and
// a rename, so a failure leaves the file as it was. 0 or the error (the path
// is the pending file name); a file that cannot be read, or is empty, is a
// read error.
int WriteProtectedFile(const std::string& path, const std::string& password);

// Writes the document to path as a protected file: the circuit text is made
// in a temporary that is removed again; no plain copy and no backup stay
// beside the file. The document keeps its own name and modified mark.
int SaveProtectedCopy(CircuitDocument& doc, const std::string& path, const std::string& password);

// Reads and decodes a protected file (0, 13509, 15009 or the read error).
int ReadProtectedFile(const std::string& path, const std::string& password, std::string& plain);

}  // namespace kv
