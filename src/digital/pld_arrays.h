// Programmable logic arrays: the fuse data of a PLD part (from a JEDEC fuse
// map or the part's DATA text) and the array gates built from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

struct PldDataRecord {
  int prim = 0;            // the first output's primitive
  int fuseCount = 0;
  bool fileProgrammed = false;
  std::vector<uint8_t> fuses;  // 1 connected, 0 not connected, anything else undefined
};

// One primitive per array output, its pin list the inputs whose fuses are
// intact; 0 or 15055.
int BuildPldPrimitives(int partIndex, int delaySelect, int* failedPart);
int EvaluatePldArray(int prim);

// The fuse sources (exposed for their tests); 0 or 15055 after a report.
int ReadJedecFile(int partIndex, const std::string& path, PldDataRecord& record);
int ParsePldData(int partIndex, const std::string& text, PldDataRecord& record);

}  // namespace kv
