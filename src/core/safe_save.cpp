#include "core/safe_save.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "core/message_texts.h"
#include "core/pending_error.h"
#include "platform/dir_search.h"
#include "platform/files.h"
#include "platform/new_files.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/ticks.h"

namespace kv {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

constexpr std::string_view kTemporaryMark = "$$TEMP$$", kBackupMark = "_bak";
// The longest file name a folder takes (NAME_MAX of the usual file systems)
// and the most the temporary's suffix (process id, "-", random part) needs.
constexpr size_t kNameMax = 255, kSuffixMax = 20;

// The temporary's name up to its suffix: target + the mark. A target whose
// name leaves no room for the rest gives up the end of its name (its
// temporary is still beside it and still found as its own).
std::string TemporaryBase(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t room = kNameMax - kTemporaryMark.size() - kSuffixMax;
  std::string base = target.size() - nameStart > room ? target.substr(0, nameStart + room) : target;
  return base + std::string(kTemporaryMark);
}

// The backup's name: the file's with "_bak" (AMP.CIR_bak). A name that
// leaves no room for it gives up its end, as the temporary's does.
std::string BackupName(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t room = kNameMax - kBackupMark.size();
  return (target.size() - nameStart > room ? target.substr(0, nameStart + room) : target) + std::string(kBackupMark);
}

// A temporary of target whose process is gone: its name goes on after the
// mark with a process id (saves before the random part wrote the id alone,
// and a temporary of a temporary carried the mark twice).
bool IsStaleTemporary(const std::string& name, const std::string& base) {
  if (name.compare(0, base.size(), base) != 0) return false;
  std::string_view rest = std::string_view(name).substr(base.size());
  while (rest.substr(0, kTemporaryMark.size()) == kTemporaryMark) rest.remove_prefix(kTemporaryMark.size());
  size_t digits = 0;
  while (digits < rest.size() && digits < 10 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0 || (digits < rest.size() && rest[digits] != '-')) return false;
  return !platform::ProcessExists(std::stol(std::string(rest.substr(0, digits))));
}

void RemoveStaleTemporaries(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string pattern = TemporaryBase(target);
  const std::string base = pattern.substr(folder.empty() ? 0 : folder.size() + (folder == "/" ? 0 : 1));
  platform::DirSearch search;
  for (bool found = search.First(pattern + "*"); found; found = search.Next())
    if (!search.IsDirectory() && IsStaleTemporary(search.Name(), base))
      platform::RemoveFile(folder.empty() ? search.Name() : platform::JoinPath(folder, search.Name()));
}

// A save that fails names the file the user asked for in its message (the
// pending error's file name), never one an earlier step left there.
int Failed(const std::string& target, int e) {
  SetErrorFileName(target.c_str());
  return kErrnoBase + e;
}

}  // namespace

// A save through a symbolic link writes the file the link names (the link
// stays a link), so the temporary is made beside that file.
int CreateSaveTemporary(const std::string& linkOrTarget, std::string& temporary, SaveName name) {
  const std::string target = platform::FollowLinks(linkOrTarget, name == SaveName::kExact);
  // A name the folder cannot hold fails before anything is written for it.
  const size_t slash = target.find_last_of('/');
  if (target.size() - (slash == std::string::npos ? 0 : slash + 1) > kNameMax) return Failed(linkOrTarget, ENAMETOOLONG);
  RemoveStaleTemporaries(target);
  int e = EEXIST;
  for (int attempt = 0; attempt < 8 && e == EEXIST; ++attempt) {
    uint32_t random = 0;
    if (!platform::SystemRandomBytes(&random, sizeof random)) random = uint32_t(platform::GetTickCount()) + uint32_t(attempt);
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, "%ld-%08x", long(getpid()), unsigned(random));
    temporary = TemporaryBase(target) + suffix;
    e = platform::CreateNewFile(temporary);
  }
  if (e == 0) return 0;
  temporary.clear();
  return Failed(linkOrTarget, e);
}

int ReplaceWithSavedFile(const std::string& temporary, const std::string& linkOrTarget, bool keepBackup,
                         SaveName name) {
  const std::string target = platform::FollowLinks(linkOrTarget, name == SaveName::kExact);
  // The file keeps its permissions: a private file stays private.
  if (int e = platform::CopyFileMode(target, temporary)) {
    platform::RemoveFile(temporary);
    return Failed(linkOrTarget, e);
  }
  // The data first: a rename that reaches the disk before the data would
  // leave an empty file in place of both versions after a crash.
  if (int e = platform::SyncFileToDisk(temporary)) {
    platform::RemoveFile(temporary);
    return Failed(linkOrTarget, e);
  }
  // The previous file keeps its name until the new one takes it in one
  // rename; a second name of it (a link beside the temporary, a name of
  // the temporary's kind) then becomes the backup. A file system without
  // links has the previous file renamed to the backup first.
  const std::string previous = temporary + "b";
  const int linkError = keepBackup ? platform::LinkFile(target, previous) : ENOENT;
  const bool linked = linkError == 0;
  if (linkError != 0 && linkError != ENOENT) {
    const std::string backup = BackupName(target);
    if (platform::FileExists(backup) == 0) platform::RemoveFile(backup);
    const bool moved = platform::RenameNoReplace(target, backup) == 0;
    if (int e = platform::RenameNoReplace(temporary, target)) {
      // Put the previous file back so that the target name still holds it.
      if (moved) platform::RenameNoReplace(backup, target);
      platform::RemoveFile(temporary);
      return Failed(linkOrTarget, e);
    }
    platform::SyncFolderToDisk(FolderOf(target));
    return 0;
  }
  if (int e = platform::RenameReplacing(temporary, target)) {
    if (linked) platform::RemoveFile(previous);
    platform::RemoveFile(temporary);
    return Failed(linkOrTarget, e);
  }
  // The old backup gives way to the previous file; a backup that cannot be
  // made costs no save.
  if (linked && platform::RenameReplacing(previous, BackupName(target)) != 0) platform::RemoveFile(previous);
  // The new name itself; a folder that cannot be synced still holds the file.
  platform::SyncFolderToDisk(FolderOf(target));
  return 0;
}

}  // namespace kv
