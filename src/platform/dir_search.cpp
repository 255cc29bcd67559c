/*
 * Runs a case-blind wildcard search over one folder. First splits its argument at the last slash,
 * opens the folder and hands over to Next, which reads on until an entry matches and keeps that
 * entry's name, kind and size in the members. First closes the previous search, so one object can
 * serve several in turn.
 */
#include "platform/dir_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/paths.h"

namespace kv::platform {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// On a mismatch only the last star is retried, taking one character more. With "*.lib" and
// "a.b.lib" it grows until it covers "a.b".
bool Match(std::string_view p, std::string_view n) {
  size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && LowerAscii(p[pi]) == LowerAscii(n[ni])))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      starP = pi++;
      starN = ni;
    } else if (starP != std::string_view::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

bool MatchWildcard(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;  // the customary "every file" pattern
  return Match(pattern, name);
}

bool DirSearch::First(std::string_view pattern) {
  Close();
  std::string norm = NormalizeSeparators(pattern);
  size_t slash = norm.rfind('/');
  if (slash == std::string::npos) {
    folder_ = ".";
    pattern_ = norm;
  } else {
    folder_ = ResolvePathCase(norm.substr(0, slash + 1));
    if (folder_.empty()) folder_ = "/";
    pattern_ = norm.substr(slash + 1);
  }
  if (pattern_.empty()) pattern_ = "*";
  dir_ = ::opendir(folder_.c_str());
  if (!dir_) return false;
  return Next();
}

bool DirSearch::Next() {
  name_.clear();
  isDirectory_ = false;
  size_ = 0;
  if (!dir_) return false;
  while (dirent* e = ::readdir(static_cast<DIR*>(dir_))) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    if (!MatchWildcard(pattern_, n)) continue;
    name_ = e->d_name;
    struct stat st;
    // When stat fails, as for a dangling link, the entry still counts as a match, with size 0 and
    // no directory mark.
    if (::stat(JoinPath(folder_, name_).c_str(), &st) == 0) {
      isDirectory_ = S_ISDIR(st.st_mode);
      size_ = st.st_size;
    }
    return true;
  }
  return false;
}

void DirSearch::Close() {
  if (dir_) ::closedir(static_cast<DIR*>(dir_));
  dir_ = nullptr;
}

}  // namespace kv::platform
