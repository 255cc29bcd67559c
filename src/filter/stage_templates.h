// The stage template file "FILTER.BIN": one small schematic per stage name
// (the designer's stage, odd-stage and gain-adjust templates): labels,
// wires and parts with their positions, 40-byte records after a table of
// names. The designer reads it at the start of every build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

constexpr int kMaxStageTemplates = 61;
constexpr int kTemplateRecordSize = 40;
constexpr int16_t kRecordLabel = -2;
constexpr int16_t kRecordWire = -1;

// One record: a label, a wire or a part (its component kind).
struct TemplateRecord {
  int16_t kind = kRecordLabel;
  char text[6] = {};  // label text or part name, NUL-terminated
  int32_t x = 0, y = 0;
  int32_t nameX = 0, nameY = 0;    // part: offsets of the name text
  int32_t valueX = 0, valueY = 0;  // part: offsets of the value text
  int16_t orientation = 0;         // part
  int32_t endX = 0, endY = 0;      // wire
};

struct StageTemplateTable {
  std::vector<std::string> names;  // at most 7 characters each
  std::vector<int32_t> counts, firsts;
  std::vector<TemplateRecord> records;

  // The records of a name (case-insensitive, the first match); false when
  // the file has no such template.
  bool Find(const std::string& name, int* first, int* count) const;
};

// 0, 13651 when the file cannot be opened (not reported here), 5355 for
// another kind of file, 15002, or a read error. A table of more than 61
// templates, or with counts and indices that leave the records, is
// refused as not a recognisable file.
int ReadStageTemplateFile(const std::string& path, StageTemplateTable& table);
int WriteStageTemplateFile(const std::string& path, const StageTemplateTable& table);

}  // namespace kv
