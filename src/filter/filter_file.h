// The designer's file ("Active.flt" or "Passive.flt" in the program folder):
// the whole design record as a key file of nine sections, read when the
// designer opens and written when it closes with OK.
#pragma once

namespace kv {

class CFilterDesign;

constexpr int kFilterFileVersion = 0x10000;

// Reads the file into the record (the variant by the record's Active flag).
// A file that cannot be opened leaves the record as it is.
void LoadFilterDesignFile(CFilterDesign& design, const char* path);
// Writes the record; a file that cannot be written is silently not written.
// 0 or the write error.
int SaveFilterDesignFile(const CFilterDesign& design, const char* path);

// "%s mode" with a type name: 1 and the mode set when the key is one.
int ReadFilterModeKey(CFilterDesign& design, const char* key, const char* value);

}  // namespace kv
