/*
 * Turns path texts spelled with either separator and in any letter case into paths this system can
 * open. The text functions split, join and fold without needing the named file; the Resolve
 * functions look at the disk. ResolvePathCase tries the exact spelling first, then the last name
 * in its folder, and only then walks component by component. ResolveWritePath uses it for the
 * folders alone. Nothing is cached, so an answer holds only for the disk as it was during the
 * call.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/system_path.h"

namespace kv::platform {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool Exists(const std::string& path) {
  struct stat st;
  const SystemPath at(path);
  // Flag 0 follows symbolic links, so a link whose target is gone counts as missing.
  return ::fstatat(at.Folder(), at.Name(), &st, 0) == 0;
}

std::vector<std::string> SplitComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (IsPathSeparator(c)) {
      if (!cur.empty()) parts.push_back(std::move(cur));
      // The moved-from string has an unspecified value; clear() makes it empty again before the
      // next component.
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

// The entry of folder whose name equals name without regard to case; empty
// when none does.
std::string FindEntryNoCase(const std::string& folder, const std::string& name) {
  // An unreadable folder gives the same empty answer as no match. If several entries differ only
  // in case, the first that readdir delivers wins.
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  std::string found;
  while (dirent* e = ::readdir(dir)) {
    if (EqualsNoCase(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

std::string NormalizeSeparators(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool IsAbsolutePath(std::string_view path) {
  return !path.empty() && IsPathSeparator(path.front());
}

bool HasDirectoryPart(std::string_view path) {
  for (char c : path)
    if (IsPathSeparator(c)) return true;
  return false;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::string MakeAbsolutePath(std::string_view path) {
  std::string full;
  if (IsAbsolutePath(path)) {
    full = NormalizeSeparators(path);
  } else {
    char cwd[4096];
    std::string base = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
    full = base + "/" + NormalizeSeparators(path);
  }
  // Read from the caller's text, because splitting loses it. Folding is purely textual and ignores
  // links: "/a/./b/../c/" becomes "/a/c/", and a ".." at the root is dropped.
  const bool trailing = !path.empty() && IsPathSeparator(path.back());
  std::vector<std::string> kept;
  for (auto& part : SplitComponents(full)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string out;
  for (auto& part : kept) out += "/" + part;
  if (out.empty()) return "/";
  if (trailing) out += '/';
  return out;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out = NormalizeSeparators(folder);
  // An empty folder adds no separator, so the joined path stays relative.
  if (!out.empty() && out.back() != '/') out += '/';
  size_t skip = 0;
  while (skip < name.size() && IsPathSeparator(name[skip])) ++skip;
  out += NormalizeSeparators(name.substr(skip));
  return out;
}

std::string ResolveWritePath(std::string_view path) {
  const std::string norm = NormalizeSeparators(path);
  const size_t slash = norm.find_last_of('/');
  // A bare name is kept as spelled; a path ending in a separator names a folder, so all of it is
  // resolved.
  if (slash == std::string::npos || slash + 1 == norm.size()) return slash == std::string::npos ? norm : ResolvePathCase(norm);
  if (slash == 0) return norm;
  return ResolvePathCase(norm.substr(0, slash)) + norm.substr(slash);
}

std::string ResolvePathCase(std::string_view path) {
  std::string norm = NormalizeSeparators(path);
  if (norm.empty() || Exists(norm)) return norm;
  // Most names looked up and not there are missing names in a folder that
  // is there as written: only that folder is searched.
  const size_t slash = norm.find_last_of('/');
  if (slash != std::string::npos && slash + 1 < norm.size()) {
    const std::string name = norm.substr(slash + 1);
    const std::string folder = slash == 0 ? "/" : norm.substr(0, slash);
    struct stat st;
    if (name != "." && name != ".." && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      const std::string found = FindEntryNoCase(folder, name);
      return found.empty() ? norm : norm.substr(0, slash + 1) + found;
    }
  }
  const bool absolute = IsAbsolutePath(norm);
  const bool trailing = norm.back() == '/';
  std::vector<std::string> parts = SplitComponents(norm);
  // `resolved` is the path used for looking on disk and starts at "." for relative input; `out` is
  // the answer without that prefix. With lib/sub on disk, "LIB/Sub/new.cir" looks in "./lib/sub"
  // and returns "lib/sub/new.cir".
  std::string resolved = absolute ? "" : ".";
  std::string out = absolute ? "" : std::string();
  // Cleared at the first component with no match; everything after it is copied unchecked, since
  // its folder does not exist.
  bool matching = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string use = part;
    if (matching && part != "." && part != "..") {
      std::string here = resolved.empty() ? "/" : resolved;
      if (!Exists(JoinPath(here, part))) {
        std::string found = FindEntryNoCase(here, part);
        if (found.empty())
          matching = false;
        else
          use = found;
      }
    }
    resolved = resolved.empty() ? "/" + use : resolved + "/" + use;
    if (absolute || i > 0) out += "/";
    out += use;
  }
  if (absolute && out.empty()) out = "/";
  if (trailing) out += '/';
  return out;
}

}  // namespace kv::platform
