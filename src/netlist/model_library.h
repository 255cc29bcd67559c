// Text model libraries and their index files: the ".INX" file beside each
// library records where every .MODEL, .SUBCKT, .MACRO and .PARAM/.FUNC
// statement of the library (and of the libraries it includes) lies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// Index record kinds.
enum IndexRecordKind : uint8_t {
  kIndexCircuitFile = 1, kIndexTextFile = 2, kIndexBinaryLibrary = 3,
  kIndexModel = 20, kIndexSubckt = 21, kIndexMacro = 22, kIndexParam = 23,
};

// A file record holds its file's time to the nanosecond and its size (a
// library rewritten within the second its index was made is seen changed);
// an index of the older form (word 5, whole seconds) is made again.
constexpr int16_t kIndexFormatComplete = 6;
constexpr int16_t kIndexFormatWriting = -1;

struct IndexRecord {
  uint8_t kind = 0;
  int32_t time = 0;        // file records
  std::string text;        // path (file records) or name (entries)
  uint8_t flag = 0;        // file records: verified since the program started
  int row = -1;            // model records
  int32_t position = -1;   // text files
  int32_t line = -1;
  int32_t timeNs = 0;      // file records: the nanoseconds of the time
  int32_t size = 0;        // file records: the file's length (low 32 bits)
};

// An index file read into memory.
class IndexImage {
 public:
  std::vector<IndexRecord> records;
  // Parses an index file; false when it is not a complete index (wrong
  // format word, truncated, or a record kind outside the format).
  bool Parse(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> Serialize(int16_t format) const;
};

// The index path of a library: name + "_" + extension + ".INX" beside it.
std::string MakeIndexFileName(const std::string& libraryPath);
// Where the index lives when the library's folder cannot take it: the
// writable program folder, under a name that keeps libraries of the same
// name in different folders apart.
std::string FallbackIndexFileName(const std::string& libraryPath);

class NetlistCircuit;
// A library open as a document with unsaved changes (other than the circuit
// being built) asks 10879: OK saves it, Cancel gives 15055. 0 otherwise.
int CheckLibrarySaved(const NetlistCircuit& c, const std::string& path);

// True when stored rows 32/34/36 match wanted 3, 33/35/37 match 16, else equal.
bool IsModelTypeMatch(int wanted, int stored);

}  // namespace kv
