#include "core/safe_save.h"

#include "core/message_texts.h"
#include "platform/files.h"

namespace kv {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

// A save through a symbolic link writes the file the link names (the link
// stays a link), so the temporary is made beside that file.
std::string SafeSaveTempPath(const std::string& target) { return platform::FollowLinks(target) + "$$TEMP$$"; }

int ReplaceWithSavedFile(const std::string& temporary, const std::string& linkOrTarget, bool keepBackup) {
  const std::string target = platform::FollowLinks(linkOrTarget);
  // The file keeps its permissions: a private file stays private.
  if (int e = platform::CopyFileMode(target, temporary)) {
    platform::RemoveFile(temporary);
    return kErrnoBase + e;
  }
  // The data first: a rename that reaches the disk before the data would
  // leave an empty file in place of both versions after a crash.
  if (int e = platform::SyncFileToDisk(temporary)) {
    platform::RemoveFile(temporary);
    return kErrnoBase + e;
  }
  if (keepBackup) {
    const std::string backup = target + "_bak";
    if (platform::FileExists(backup) == 0) platform::RemoveFile(backup);
    const bool hadTarget = platform::FileExists(target) == 0 && platform::RenameNoReplace(target, backup) == 0;
    if (int e = platform::RenameNoReplace(temporary, target)) {
      // Put the previous file back so that the target name still holds it.
      if (hadTarget) platform::RenameNoReplace(backup, target);
      platform::RemoveFile(temporary);
      return kErrnoBase + e;
    }
  } else if (int e = platform::RenameReplacing(temporary, target)) {
    platform::RemoveFile(temporary);
    return kErrnoBase + e;
  }
  // The new name itself; a folder that cannot be synced still holds the file.
  platform::SyncFolderToDisk(FolderOf(target));
  return 0;
}

}  // namespace kv
