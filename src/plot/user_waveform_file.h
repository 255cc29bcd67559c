// User waveform files (".USR"): named curves stored as text in a key file,
// "[Main]" with the file header, "[Menu]" listing the stored labels, then
// one "[Waveform]" section per curve (Label, MainX, LabelX, LabelY, Format,
// "Data Point Count", then the data lines). A user source of a circuit
// replays one of them; it is read before every run.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "circuit/user_waveform_names.h"

namespace kv {

class CKeyFile;
struct UserSourceRecord;

constexpr int kMsgUserCurveNotFound = 13547;   // "Can't find expression in %s."
constexpr int kMsgUserCurveShort = 13548;      // "Found %d data points out of %d."
constexpr int kMsgUserFileConvert = 13549;     // "File must be converted to use. ..."

// The run variable a stored curve must have been written against: "T" in a
// transient run, "F" in AC, "V(<first swept source>)" upper-cased in DC.
std::string GetWaveformXName(int analysis, const std::string& dcVariable1);

// Whether the file exists and its first line is not "[Main]": a file of the
// older layout.
bool IsOlderUserFile(const std::string& path);

// An existing file whose first line is not "[Main]" is of the older layout:
// the user is asked (13549) and, after Yes, the file is rewritten in the
// present layout (TMIN and TMAX place the samples of a file without times).
// 1 when the user declined (the file is not usable), else 0.
int EnsureUserFileFormat(const std::string& path, double tmin, double tmax);

// "[Main]", the header keys and "[Menu]" with its six comment lines.
int WriteUserFileHeader(CKeyFile& out);

// Reads the source's waveform (its label, "Label vs T" when empty) of the
// run variable mainX into the source's samples. 0, 15055 after a reported
// message, or an error code for the caller to report.
int ReadUserWaveform(const std::string& mainX, UserSourceRecord& source, double tmin, double tmax);

// A stored curve: per point the run variable, the curve's X and its Y
// (real and imaginary parts).
struct UserWaveformData {
  std::vector<double> t;
  std::vector<std::pair<double, double>> x, y;
};
// The stored curve of a label (vs the run variable mainX) in a file: as
// ReadUserWaveform.
int ReadUserWaveformData(const std::string& mainX, const std::string& fileName, const std::string& label,
                         double tmin, double tmax, UserWaveformData& data);

}  // namespace kv
