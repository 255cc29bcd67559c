// One directory search: the files of a folder whose names match a pattern
// with '*' and '?' wildcards, compared without regard to letter case (names
// such as "*.LIB" must find "nom.lib").
#pragma once

#include <string>
#include <string_view>

namespace kv::platform {

class DirSearch {
 public:
  DirSearch() = default;
  DirSearch(const DirSearch&) = delete;
  DirSearch& operator=(const DirSearch&) = delete;
  ~DirSearch() { Close(); }

  // Starts a search for "folder/pattern" (the last component is the pattern;
  // without a folder the current one). Returns false when nothing matches.
  // The entries "." and ".." are never returned.
  bool First(std::string_view pattern);
  // The next match; false at the end.
  bool Next();
  // Ends the search (harmless when none is open).
  void Close();

  const std::string& Name() const { return name_; }  // name of the current match
  bool IsDirectory() const { return isDirectory_; }
  long long Size() const { return size_; }

 private:
  void* dir_ = nullptr;  // DIR*
  std::string folder_;
  std::string pattern_;
  std::string name_;
  bool isDirectory_ = false;
  long long size_ = 0;
};

// True when the name matches the pattern ('*' any run, '?' one character,
// other characters compared without regard to ASCII case). A pattern "*.*"
// matches names with or without a dot.
bool MatchWildcard(std::string_view pattern, std::string_view name);

}  // namespace kv::platform
