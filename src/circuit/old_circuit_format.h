// The line format of circuits from versions 4 and 5.00-5.03: comma-separated
// fields in blocks introduced by banner lines (":**** name ****"), with no
// keys. One routine per block reads and writes it, chosen by the stream's
// mode; the program writes it as version 5.03. Also the fix-ups every file
// older than the current format gets after it is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

class CCircuitFile;
struct Attribute;
struct CircuitDocument;
struct SchematicItem;

constexpr uint32_t kOldFormatVersion = 0x50003;

// Reads the line format after its three header lines (the file positioned
// after the maker line): 0 or the first error (15009 for a banner or field
// that is not where the format has it).
int ReadOldCircuit(CCircuitFile& file, CircuitDocument& doc, uint32_t version);

// Writes the circuit as a version-5.03 file at path, through a temporary and
// a rename that keeps the previous file as path + "_bak". The document is a
// copy's source: its name and modified mark stay. 0 or the error (the path
// is the pending file name).
int WriteOldCircuit(CircuitDocument& doc, const std::string& path);

// A part's attributes as a version before the current one stores them:
// before 7.00 a macro's parameter values ride in its VALUE text (and its
// "Param:" attributes are left out); version 5 named a sample-and-hold's
// input "EXPR" and had no sample expression.
std::vector<Attribute> AttributesForVersion(const SchematicItem& item, uint32_t version, const std::string& circuitPath);

// After a file of an older version is read: version-5 stepping set copied
// to every analysis, renamed attributes, curve-row numbers and grids, the
// old line format's pages, colours and formats (unless the load skips plot
// settings, load flag 0x4000, where the steps say so).
void ApplyVersionFixUps(CircuitDocument& doc, uint32_t version, uint32_t loadFlags);

}  // namespace kv
