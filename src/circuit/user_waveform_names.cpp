/*
 * Finds the user waveform files in the data folders and reads the curve labels out of a single
 * file. Opening goes in steps, first the "[Main]" line, then the header keys, then the "[Menu]"
 * line, and each step leaves the stream where the next one starts reading. Error codes pass up
 * unchanged as far as the label reader, which turns them into an empty list.
 */
#include "circuit/user_waveform_names.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "core/file_paths.h"
#include "core/key_file.h"
#include "core/message_texts.h"
#include "core/text_helpers.h"
#include "platform/dir_search.h"
#include "platform/paths.h"

namespace kv {

std::string NormalizeUserFileName(const std::string& name) {
  char path[kMaxPathText];
  CopyStringN(path, name.c_str(), sizeof path);
  TrimWhiteSpace(path);
  // The sum stays below the array size so that four characters and the closing NUL fit; a longer
  // name goes on without the extension.
  if (!FindExtensionDot(static_cast<const char*>(path)) && std::strlen(path) + 4 < sizeof path)
    std::strcat(path, ".USR");
  ResolveFileName(path, kDirData);
  return path;
}

int CheckUserFileHeader(CKeyFile& in) {
  int version = 0;
  if (int code = in.CheckFileHeader("USR", &version)) return code;
  // Only an equal version passes, so newer files are refused as well as older ones.
  if (version != kUserFileVersion) return kMsgBadFormat;
  char line[kKeyLineSize];
  if (int code = in.ReadLine(line, sizeof line)) return code;
  return EqualsNoCase(line, "[Menu]") ? 0 : kMsgBadFormat;
}

int OpenUserWaveformFile(CKeyFile& in, const std::string& path) {
  if (int code = in.OpenRead(path.c_str())) return code;
  char line[kKeyLineSize];
  if (int code = in.ReadLine(line, sizeof line)) return code;
  if (!EqualsNoCase(line, "[Main]")) return kMsgBadFormat;
  return CheckUserFileHeader(in);
}

std::vector<std::string> UserFileWaveformLabels(const std::string& path) {
  std::vector<std::string> labels;
  CKeyFile in;
  if (OpenUserWaveformFile(in, path)) return labels;
  char line[kKeyLineSize];
  // The labels end at a read error, an empty line or the next section.
  while (!in.ReadLine(line, sizeof line) && line[0] && line[0] != '[') {
    char key[kKeyLineSize], value[kKeyLineSize];
    SplitKeyValue(line, key, sizeof key, value, sizeof value);
    if (!std::strcmp(key, "WAVEFORMMENU")) labels.push_back(value);
  }
  return labels;
}

std::vector<std::string> UserWaveformFiles() {
  std::vector<std::string> files;
  char folder[kMaxPathText];
  for (const char* rest = GetDirectory(kDirData); rest && *rest;) {
    rest = NextPathListEntry(rest, folder, kMaxPathText);
    if (!folder[0]) continue;
    // A folder's files in the order of their names.
    std::vector<std::string> names;
    platform::DirSearch search;
    for (bool found = search.First(platform::JoinPath(folder, "*.USR")); found; found = search.Next())
      if (!search.IsDirectory()) names.push_back(search.Name());
    // Sorting within one folder keeps the folders in search order; a name found in two folders is
    // listed twice.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    for (const std::string& name : names) files.push_back(platform::JoinPath(folder, name));
  }
  return files;
}

}  // namespace kv
