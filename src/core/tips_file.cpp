/*
 * Stores a list of tip texts in one binary file and fetches a single one by index. The file holds
 * a count, a table of offset and id pairs, then length-prefixed texts, so a load seeks twice and
 * reads one text. Writer and reader must keep the same layout. Load failures come back as
 * displayable text, not as a code.
 */
#include "core/tips_file.h"

#include <cstdint>
#include <cstdio>

#include "core/bin_file.h"
#include "core/pending_error.h"

namespace kv {
namespace {

// Counts and lengths beyond these are taken as a damaged file.
constexpr int32_t kMostTips = 100000;
constexpr int32_t kLongestTip = 1 << 20;
constexpr int kFormatError = 5355;  // "This File is not a recognizable format."

std::string ErrorTip(int code) {
  char text[512];
  int c = code;
  const char* caption = GetErrorText(text, sizeof text, &c);
  return std::string(caption ? caption : "Error") + "\n" + text;
}

}  // namespace

int WriteTipsFile(const char* path, const std::vector<std::string>& tips) {
  CBinFile f;
  if (int e = f.OpenWrite(path)) return e;
  const int32_t n = int32_t(tips.size());
  f.WriteLong(n);
  // Texts follow the 4-byte count and 8 bytes per table entry: for "ab" and "cde" the offsets are
  // 20 and 26.
  int32_t offset = 4 + 8 * n;
  for (int32_t i = 0; i < n; ++i) {
    f.WriteLong(offset);
    f.WriteLong(i + 1);
    offset += 4 + int32_t(tips[size_t(i)].size());
  }
  for (const std::string& t : tips) {
    f.WriteLong(int32_t(t.size()));
    f.Write(t.data(), int(t.size()));
  }
  // An error from writing takes precedence over the result of Close.
  const int error = f.error;
  const int closed = f.Close();
  return error ? error : closed;
}

std::string LoadTipText(const char* path, int& index) {
  CBinFile f;
  if (int e = f.OpenRead(path)) return ErrorTip(e);
  const int32_t n = f.ReadLong();
  if (f.error) return ErrorTip(f.error);
  if (n < 0 || n > kMostTips) return ErrorTip(kFormatError);
  if (n == 0) return std::string();
  // The caller gets the wrapped index back: with 5 tips, -1 becomes 4 and 7 becomes 2.
  if (index < 0) index = n - 1;
  index %= n;
  if (std::fseek(f.file, 4 + 8L * index, SEEK_SET) != 0) return ErrorTip(kFormatError);
  const int32_t offset = f.ReadLong();
  f.ReadLong();  // the tip's id
  if (f.error || offset < 4 || std::fseek(f.file, offset, SEEK_SET) != 0) return ErrorTip(f.error ? f.error : kFormatError);
  const int32_t length = f.ReadLong();
  // Checked before the length sizes the string.
  if (f.error || length < 0 || length > kLongestTip) return ErrorTip(f.error ? f.error : kFormatError);
  std::string text(size_t(length), '\0');
  if (length && f.Read(text.data(), length) != 0) return ErrorTip(f.error ? f.error : kFormatError);
  return text;
}

}  // namespace kv
