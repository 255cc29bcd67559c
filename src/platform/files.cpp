/*
 * Wraps the POSIX file calls for paths whose letter case may differ from the disk. Functions
 * returning int give 0 or an errno value, and OpenFile returns null with errno set. Before opening
 * for writing, renaming, removing, creating folders or changing a mode, the path goes through
 * InstallationRefusal, which turns a place inside the program's installation into EACCES. Names
 * are resolved first, so that check and the system call see the same path.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "platform/program_folder.h"

namespace kv::platform {

// OpenFile reports this constant through errno, beside the system's own codes, so the two values
// must agree.
static_assert(kErrNotRegularFile == ENODEV);

namespace {

// EACCES for a write into the program's installation, else 0.
int InstallationRefusal(std::string_view path) { return IsInReadOnlyProgramFolder(path) ? EACCES : 0; }

}  // namespace

int GetFileStatus(std::string_view path, FileStatus& status) {
  // Cleared first, so after a failure the caller finds default values and not those of an earlier
  // file.
  status = FileStatus{};
  std::string real = ResolvePathCase(path);
  struct stat st;
  if (real.empty()) return ENOENT;
  if (::stat(real.c_str(), &st) != 0) return errno;
  status.exists = true;
  status.isDirectory = S_ISDIR(st.st_mode);
  status.size = st.st_size;
  status.modTime = st.st_mtime;
  status.modTimeNs = st.st_mtim.tv_nsec;
  status.isRegular = S_ISREG(st.st_mode);
  return 0;
}

int ReadFileText(std::string_view path, std::string& text) {
  text.clear();
  // Cleared so that a failure which sets no code is not reported with a stale one; ENOENT stands
  // in then.
  errno = 0;
  std::FILE* f = OpenFile(path, "rb");
  if (!f) return errno ? errno : ENOENT;
  char block[65536];
  for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
  // Taken before fclose, which may change errno. After a read error, text still holds the blocks
  // read so far.
  const int e = std::ferror(f) ? (errno ? errno : EIO) : 0;
  std::fclose(f);
  return e;
}

bool IsSameFile(std::string_view a, std::string_view b) {
  struct stat sa, sb;
  const std::string ra = ResolvePathCase(a), rb = ResolvePathCase(b);
  if (ra.empty() || rb.empty() || ::stat(ra.c_str(), &sa) != 0 || ::stat(rb.c_str(), &sb) != 0) return false;
  // Device and inode together identify a file, so hard links and symbolic links to it compare
  // equal. A missing file equals nothing, not even itself.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string FollowLinks(std::string_view path) {
  std::string p = ResolvePathCase(path);
  if (p.empty()) p = NormalizeSeparators(path);
  // A bounded walk: a loop of links ends where it started.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    // Some file systems report a link size of 0, hence the 4096 to fall back on.
    std::string target(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
    if (n <= 0) return p;
    target.resize(size_t(n));
    // A relative target counts from the link's own folder: /a/l pointing to b/c leads to /a/b/c.
    if (target[0] != '/') {
      const size_t slash = p.find_last_of('/');
      target = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + target;
    }
    p = target;
  }
  return p;
}

// Resolves the longest part of the path that exists and puts the missing tail back. For
// /x/new/f.txt with only /x present, rest grows from f.txt to new/f.txt before realpath succeeds
// on /x.
std::string RealPath(std::string_view path) {
  std::string p = MakeAbsolutePath(".");
  if (!path.empty()) p = IsAbsolutePath(path) ? NormalizeSeparators(path) : p + "/" + NormalizeSeparators(path);
  std::string rest;  // the part below the folder that exists, not yet there
  for (int links = 0;;) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (char* real = ::realpath(p.c_str(), nullptr)) {
      std::string out = real;
      std::free(real);
      return rest.empty() ? out : MakeAbsolutePath(out + "/" + rest);
    }
    // A link to a file not made yet names that file.
    struct stat st;
    // The count keeps a ring of links from holding the loop forever; past the limit the link is
    // treated like a missing name.
    if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ++links < 40) {
      p = FollowLinks(p);
      continue;
    }
    const size_t slash = p.find_last_of('/');
    if (slash == std::string::npos || p == "/") return MakeAbsolutePath(p + "/" + rest);
    rest = rest.empty() ? p.substr(slash + 1) : p.substr(slash + 1) + "/" + rest;
    p = slash == 0 ? "/" : p.substr(0, slash);
  }
}

int CopyFileMode(std::string_view from, std::string_view to) {
  struct stat st;
  const std::string f = ResolvePathCase(from), t = ResolvePathCase(to);
  // With no source file there is no mode to copy, and that counts as success.
  if (f.empty() || ::stat(f.c_str(), &st) != 0) return 0;
  if (int refused = InstallationRefusal(t)) return refused;
  // The mask drops the file type and keeps the permission bits with set-id and sticky.
  return ::chmod(t.c_str(), st.st_mode & 07777) == 0 ? 0 : errno;
}

int FileExists(std::string_view path) {
  FileStatus st;
  return GetFileStatus(path, st);
}

std::FILE* OpenFile(std::string_view path, const char* mode, Sharing sharing) {
  std::string real = ResolvePathCase(path);
  if (real.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  const bool read = mode[0] == 'r';
  const bool append = mode[0] == 'a';
  const bool update = std::strchr(mode, '+') != nullptr;
  int flags = 0;
  if (read)
    flags = update ? O_RDWR : O_RDONLY;
  else
    flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | (append ? O_APPEND : 0);
  // Reading opens without waiting (a FIFO would wait for a writer), then
  // takes plain files only.
  const bool readOnly = read && !update;
  // Comes before open, since O_CREAT would already have made the file by the time a later check
  // refused it.
  if (!readOnly) {
    if (int refused = InstallationRefusal(real)) {
      errno = refused;
      return nullptr;
    }
  }
  // O_TRUNC is left out on purpose of order: a file must not be emptied before the lock below is
  // held.
  int fd = ::open(real.c_str(), flags | O_CLOEXEC | (readOnly ? O_NONBLOCK : 0), 0666);
  if (fd < 0) return nullptr;
  if (readOnly) {
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      // Saved before close, which may overwrite errno. st starts zeroed, so a failed fstat also
      // ends up as not regular.
      const int e = S_ISDIR(st.st_mode) ? EISDIR : kErrNotRegularFile;
      ::close(fd);
      errno = e;
      return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  if (sharing == Sharing::kDenyWrite) {
    // Deny-write: a reader takes a shared lock, a writer an exclusive one;
    // both fail at once while another writer holds the file.
    const bool writes = !read || update;
    // The lock belongs to the open file and goes when the stream is closed. Openings with another
    // sharing mode neither take nor test it.
    if (::flock(fd, (writes ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      ::close(fd);
      errno = EACCES;
      return nullptr;
    }
  }
  // Truncate only regular files (devices such as /dev/null cannot be).
  struct stat st;
  if (mode[0] == 'w' && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return nullptr;
  }
  // The stream mode without truncation (already done) or creation.
  const char* fmode = read ? (update ? "r+" : "r") : append ? (update ? "a+" : "a") : (update ? "w+" : "w");
  // On success the stream owns fd and fclose releases it; on failure fd is still ours to close.
  std::FILE* f = ::fdopen(fd, fmode);
  if (!f) {
    int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}

int64_t GetOpenFileLength(std::FILE* file) {
  if (!file) return -1;
  // Bytes still in the stream's buffer are unknown to fstat, so they are written out first.
  std::fflush(file);
  struct stat st;
  if (::fstat(::fileno(file), &st) != 0) return -1;
  return st.st_size;
}

int RenameNoReplace(std::string_view from, std::string_view to) {
  std::string src = ResolvePathCase(from);
  std::string dst = ResolvePathCase(to);
  if (int refused = InstallationRefusal(src) ? EACCES : InstallationRefusal(dst)) return refused;
  if (FileExists(dst) == 0) return EEXIST;
  // link + unlink refuses an existing target; fall back to a checked rename
  // on file systems without hard links.
  if (::link(src.c_str(), dst.c_str()) == 0) {
    // If the old name cannot be removed, the error is returned with both names in place.
    if (::unlink(src.c_str()) != 0) return errno;
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  // rename would replace an existing target, so its absence is tested again before falling back to
  // it.
  if (FileExists(dst) == 0) return EEXIST;
  if (::rename(src.c_str(), dst.c_str()) != 0) return errno;
  return 0;
}

int RenameReplacing(std::string_view from, std::string_view to) {
  std::string src = ResolvePathCase(from);
  std::string dst = ResolvePathCase(to);
  if (int refused = InstallationRefusal(src) ? EACCES : InstallationRefusal(dst)) return refused;
  // rename works within one file system only; across two it fails with EXDEV and nothing is
  // copied.
  if (::rename(src.c_str(), dst.c_str()) != 0) return errno;
  return 0;
}

namespace {

int SyncPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return errno;
  int result = ::fsync(fd) == 0 ? 0 : errno;
  // The first error wins: a failing close is reported only when fsync succeeded.
  if (::close(fd) != 0 && result == 0) result = errno;
  return result;
}

}  // namespace

int SyncFileToDisk(std::string_view path) { return SyncPath(ResolvePathCase(path), O_RDONLY); }

int SyncFolderToDisk(std::string_view folder) {
  // A new or renamed entry lives in its folder, so syncing the file alone need not make the name
  // last.
  return SyncPath(folder.empty() ? std::string(".") : ResolvePathCase(folder), O_RDONLY | O_DIRECTORY);
}

int RemoveFile(std::string_view path) {
  std::string real = ResolvePathCase(path);
  if (int refused = InstallationRefusal(real)) return refused;
  if (::unlink(real.c_str()) != 0) return errno;
  return 0;
}

int CreateFolders(std::string_view path) {
  std::string p = NormalizeSeparators(path);
  if (p.empty()) return ENOENT;
  // Makes each leading part in turn: for a/b/c these are a, a/b and a/b/c. Starting at 1 keeps a
  // leading slash from giving an empty part.
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') {
      std::string part = p.substr(0, i);
      struct stat st;
      if (::stat(part.c_str(), &st) == 0) continue;
      if (int refused = InstallationRefusal(part)) return refused;
      // EEXIST is accepted because another process may have made the folder since the stat.
      if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    }
  }
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return errno;
  // The loop passes over whatever exists, so a plain file at the full path is found out only here.
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

bool IsFolderWritable(std::string_view folder) {
  std::string f = NormalizeSeparators(folder);
  // Making an entry in a folder needs both write and search permission on it.
  return ::access(f.c_str(), W_OK | X_OK) == 0 && !IsInReadOnlyProgramFolder(f);
}

}  // namespace kv::platform
