// What the user waveform files (".USR") of the data folders offer: the
// files, and the labels of the curves each stores as its "[Menu]" lists
// them. The curves themselves are read and written by the plot's
// user-waveform routines.
#pragma once

#include <string>
#include <vector>

namespace kv {

class CKeyFile;

constexpr int kUserFileVersion = 0x20000;

// Gives the name the extension "USR" when it has none and completes it in
// the data folders. The result may name a file that does not exist.
std::string NormalizeUserFileName(const std::string& name);

// The header keys and "[Menu]" after a first line "[Main]"; 0 or 5355.
int CheckUserFileHeader(CKeyFile& in);
// Opens a file of the present layout and reads up to its "[Menu]" line;
// 0, 5355 or the open error.
int OpenUserWaveformFile(CKeyFile& in, const std::string& path);

// The "WaveformMenu" labels of a file in order; empty for a file that
// cannot be read or is not of the present layout.
std::vector<std::string> UserFileWaveformLabels(const std::string& path);

// The ".USR" files of the data folders (full paths, folder by folder).
std::vector<std::string> UserWaveformFiles();

}  // namespace kv
