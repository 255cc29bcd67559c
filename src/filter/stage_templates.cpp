/*
 * Loads and saves the stage template table as one flat file: header, two totals, the names, the
 * counts, the first indices, then packed records. Reading checks each template's range against the
 * record total before decoding, so a range that Find hands out can index the records directly.
 * Reader and writer share one order and one byte layout, so a change to either needs the same
 * change in the other.
 */
#include "filter/stage_templates.h"

#include <cstring>

#include "core/bin_file.h"
#include "core/text_helpers.h"

namespace kv {

namespace {

constexpr int32_t kTemplateFileVersion = 1;
constexpr int kNameSize = 8;
constexpr int kBadFile = 5355;

// Fields are little-endian. Bytes 32 to 35 hold a wire's end x, but bytes 32 and 33 hold a part's
// orientation, so the kind must be read first. Fields that a kind does not use keep the defaults
// of the record.
void Decode(const unsigned char* b, TemplateRecord& r) {
  auto i16 = [&](int at) { return int16_t(b[at] | (b[at + 1] << 8)); };
  auto i32 = [&](int at) { return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24); };
  r.kind = i16(0);
  std::memcpy(r.text, b + 2, 6);
  r.text[5] = '\0';  // the text may fill its field: never read past it
  r.x = i32(8), r.y = i32(12);
  if (r.kind == kRecordWire) {
    r.endX = i32(32), r.endY = i32(36);
  } else if (r.kind != kRecordLabel) {
    r.nameX = i32(16), r.nameY = i32(20), r.valueX = i32(24), r.valueY = i32(28);
    r.orientation = i16(32);
  }
}

// The buffer is cleared first, so unused fields are written as zeros and the text, copied to at
// most five characters, keeps its NUL in byte 7.
void Encode(const TemplateRecord& r, unsigned char* b) {
  std::memset(b, 0, kTemplateRecordSize);
  auto p16 = [&](int at, int v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
  };
  auto p32 = [&](int at, int32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(uint32_t(v) >> (8 * k));
  };
  p16(0, r.kind);
  std::strncpy(reinterpret_cast<char*>(b + 2), r.text, 5);
  p32(8, r.x), p32(12, r.y);
  if (r.kind == kRecordWire) {
    p32(32, r.endX), p32(36, r.endY);
  } else if (r.kind != kRecordLabel) {
    p32(16, r.nameX), p32(20, r.nameY), p32(24, r.valueX), p32(28, r.valueY);
    p16(32, r.orientation);
  }
}

}  // namespace

bool StageTemplateTable::Find(const std::string& name, int* first, int* count) const {
  for (size_t i = 0; i < names.size(); ++i) {
    if (!EqualsNoCase(names[i].c_str(), name.c_str())) continue;
    *first = firsts[i];
    *count = counts[i];
    return true;
  }
  return false;
}

int ReadStageTemplateFile(const std::string& path, StageTemplateTable& table) {
  table = {};
  CBinFile file;
  if (file.OpenRead(path.c_str())) return 13651;
  int32_t version = 0;
  if (int code = file.ReadHeader("BIN", &version)) return code;
  const int32_t n = file.ReadLong(), m = file.ReadLong();
  if (file.error) return file.error;
  // The limits come before any allocation; 100000 records of 40 bytes make 4000000, which still
  // fits the int passed to Read.
  if (n < 0 || n > kMaxStageTemplates || m < 0 || m > 100000) return kBadFile;
  for (int i = 0; i < n; ++i) {
    char name[kNameSize + 1] = {};
    file.Read(name, kNameSize);
    table.names.emplace_back(name);
  }
  for (int i = 0; i < n; ++i) table.counts.push_back(file.ReadLong());
  for (int i = 0; i < n; ++i) table.firsts.push_back(file.ReadLong());
  std::vector<unsigned char> block(size_t(m) * kTemplateRecordSize);
  if (m) file.Read(block.data(), int(block.size()));
  if (file.error) return file.error;
  // The sum is taken in 64 bits, so a large first index plus its count cannot wrap round and pass
  // the test.
  for (int i = 0; i < n; ++i)
    if (table.counts[size_t(i)] < 0 || table.firsts[size_t(i)] < 0 ||
        int64_t(table.firsts[size_t(i)]) + table.counts[size_t(i)] > m)
      return kBadFile;
  table.records.resize(size_t(m));
  for (int i = 0; i < m; ++i) Decode(block.data() + size_t(i) * kTemplateRecordSize, table.records[size_t(i)]);
  return file.Close();
}

int WriteStageTemplateFile(const std::string& path, const StageTemplateTable& table) {
  CBinFile file;
  if (int code = file.OpenWrite(path.c_str())) return code;
  file.WriteHeader("BIN", kTemplateFileVersion);
  file.WriteLong(int32_t(table.names.size()));
  file.WriteLong(int32_t(table.records.size()));
  for (const std::string& name : table.names) {
    char field[kNameSize] = {};
    // At most seven characters are copied, so the eighth byte of the field stays NUL.
    std::strncpy(field, name.c_str(), kNameSize - 1);
    file.Write(field, kNameSize);
  }
  for (int32_t c : table.counts) file.WriteLong(c);
  for (int32_t f : table.firsts) file.WriteLong(f);
  unsigned char b[kTemplateRecordSize];
  for (const TemplateRecord& r : table.records) {
    Encode(r, b);
    file.Write(b, kTemplateRecordSize);
  }
  return file.Close();
}

}  // namespace kv
