// Plain file services: status, opening with the program's sharing rule,
// existence, and renames that never overwrite a file silently.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kv::platform {

struct FileStatus {
  bool exists = false;
  bool isDirectory = false;
  int64_t size = 0;
  int64_t modTime = 0;  // modification time in whole seconds since 1970
  int64_t modTimeNs = 0;  // the nanoseconds within that second
  bool isRegular = false;  // a plain file (not a folder, FIFO, device or socket)
};

// Status of the file the path names (case-insensitive when no exact match).
// Returns 0 or the errno of the failure.
int GetFileStatus(std::string_view path, FileStatus& status);

// 0 when the file exists, else errno (ENOENT when it does not).
int FileExists(std::string_view path);

// How other openers are treated while this file is open.
enum class Sharing {
  kAny,        // no restriction
  kDenyWrite,  // others may read but not write; fails when another holds it for writing
};

// Every writing service here (opening for writing, creating, renaming,
// removing, making folders, changing modes) refuses a path inside the
// program's installation with EACCES, whoever runs the program (see
// IsInReadOnlyProgramFolder).

// fopen with the program's path rules: "\" or "/" separators, case-insensitive
// resolution (for writing, an existing file in another case is the one
// replaced; a new file is created as spelled in the existing folder). Modes
// as fopen ("r", "rb", "w", "wb", "w+", "wb+", "a", "r+" ...). With
// kDenyWrite the file is locked (shared for readers, exclusive for writers)
// before a write mode truncates it, so a file held by another writer is left
// intact and the open fails with EACCES. On failure null with errno set.
std::FILE* OpenFile(std::string_view path, const char* mode, Sharing sharing = Sharing::kAny);

// A read-only open ("r", "rb") takes plain files only: a FIFO, device or
// socket is refused with kErrNotRegularFile (it would wait for a writer or
// never end), a folder with EISDIR.
constexpr int kErrNotRegularFile = 19;  // ENODEV on this system

// The whole content of a plain file (OpenFile's rules); 0 or errno.
int ReadFileText(std::string_view path, std::string& text);

// True when both paths name the same existing file (also through links or
// another letter case).
bool IsSameFile(std::string_view a, std::string_view b);

// The file a path finally names when it is a symbolic link (a chain is
// followed); the path itself otherwise, also when the link's target does
// not exist yet.
std::string FollowLinks(std::string_view path);

// The absolute path the file system finally takes the path for: every
// symbolic link followed and "." and ".." taken as the file system takes
// them. For a file that does not exist yet, the folder it would be made in
// is so resolved and the rest of the path appended.
std::string RealPath(std::string_view path);

// Gives `to` the permission bits of `from` (a save keeps a file's mode);
// 0, or errno. Nothing to copy (no `from`) is no error.
int CopyFileMode(std::string_view from, std::string_view to);

// Length of an open file in bytes; -1 when it cannot be read.
int64_t GetOpenFileLength(std::FILE* file);

// Renames from -> to only when no file "to" exists (the rule callers rely on
// to keep backups); returns 0 or errno (EEXIST when the target exists).
int RenameNoReplace(std::string_view from, std::string_view to);

// Renames from -> to, replacing an existing "to" atomically; 0 or errno.
int RenameReplacing(std::string_view from, std::string_view to);

// Deletes a file; 0 or errno.
int RemoveFile(std::string_view path);

// Writes a closed file's data through to the disk (fsync); 0 or errno.
int SyncFileToDisk(std::string_view path);
// The same for a folder's entries, so a rename inside it survives a crash.
int SyncFolderToDisk(std::string_view folder);

// Creates a folder and its missing parents; 0 or errno.
int CreateFolders(std::string_view path);

// True when the current user may create files in the folder (never in the
// program's installation).
bool IsFolderWritable(std::string_view folder);

}  // namespace kv::platform
