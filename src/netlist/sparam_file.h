// Two-port S-parameter table files: reading, conversion to Y-parameters and
// the frequency tables of the four controlled sources that stand for the
// two-port.
#pragma once

#include <complex>
#include <string>
#include <vector>

namespace kv {

struct SParameterRow {
  double frequency = 0;
  std::complex<double> p[4];  // S11, S12, S21, S22; after conversion Y11, Y12, Y21, Y22
};

struct SParameterFile {
  std::string path;
  double multiplier = 1;
  double referenceResistance = 50;  // a file without a key line: 50 ohm
  int format = 0;                   // 0 MA, 4 RI, 1 DB
  int phaseUnit = 0;                // 2 (degrees) once a key line was read
  std::vector<SParameterRow> rows;
};

struct FrequencyTableEntry {
  double frequency, magnitudeDb, phaseDegrees;
};

// Reads the file; 0, or 15055 after the message was delivered (the part
// name goes into the message's "Part:" line).
int ReadSParameterFile(const std::string& path, SParameterFile& file, const std::string& partName);
// The key line ("# GHz S MA R 50"); 0 or 15055 after the message.
int ParseSParameterKeyLine(SParameterFile& file, const std::string& line, const std::string& partName);
void SParametersToY(SParameterRow& out, const SParameterRow& in, double r);
// The file of an S-parameter part (a FILE text, found in the data folders)
// read and converted: its rows hold Y11, Y12, Y21, Y22. 0 or 15055.
int ReadSParameterPart(const std::string& fileText, const std::string& partName, SParameterFile& yTable);
// Table of source index 0-3 (Y11, Y12, Y21, Y22): 10n - 7 entries for n rows.
std::vector<FrequencyTableEntry> BuildYTable(const std::vector<SParameterRow>& yRows, int index);
// The export text of the four sources; nodes are a, b (port 1), c, d (port 2).
// resistorLines receives the 1 G paths of the controlling node pairs.
std::string ExpandSParameterPart(const SParameterFile& yFile, const std::string& partName,
                                 const std::string nodes[4], std::string* resistorLines);

}  // namespace kv
