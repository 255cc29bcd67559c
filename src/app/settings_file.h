// The settings file "krvn.dat": every persistent setting of the program but
// the user and company names and the tool-bar layout (profile
// "KV7MAIN.INI"). One table of sections drives reading and writing; each
// section's handler reads its keys or writes them by the file's mode. The
// file lives in the program folder, or in the writable program folder when
// the program folder is read-only (an installed copy).
#pragma once

#include <string>

namespace kv {

class CKeyFile;

constexpr int kSettingsVersion = 0x70000;        // 7.0, the format written
constexpr int kLegacySettingsVersion = 0x5001E;  // 5.30, the older unsectioned form
constexpr int kSettingsRejected = 15055;         // "FileType" missing or another file's

struct SettingsState {
  std::string path;  // where the settings are written; empty: never written
  int fileVersion = kSettingsVersion;
  int screenChanged = 0;  // the file was written on a screen of another size
  std::string screen;     // the "Screen" value read ("width,height"), empty when none
  // From the profile's section "Kirvane" (read, never written).
  std::string userName, companyName;
};
SettingsState& GetSettingsState();

// "krvn.dat" in the writable program folder.
std::string SettingsFilePath();

// Start-up: defaults, the profile's names, then the file. A file that is
// missing or empty gives the defaults; one that cannot be read as settings
// gives the defaults and a message naming it.
void LoadSettingsFile();
// Writes the whole file (not after a fatal start-up error, nor with an empty
// path). 0 or the write's error (reported; the old file kept).
int SaveSettingsFile();
// Every setting to its default; with directories also the data, library
// and picture folder lists.
void ResetSettingsToDefaults(bool withDirectories);
// The file's sections through their table, or the legacy reader for a 5.30
// file; the file is closed. 0 or a message id.
int SettingsSectionTable(CKeyFile& file);
// The "Main" section: the file header, the folder lists and the screen size.
int MainSettingsSection(CKeyFile& file);

}  // namespace kv
