// The program's profile "KV7MAIN.INI": sections of "key=value" lines, read
// and written a key at a time as the system's profile calls are. Names of
// sections and keys match without regard to case; writing keeps every
// other section and key of the file (the user's names, the bar layout).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

// The profile in the writable program folder, by the application's name.
std::string ProfilePath();

class ProfileFile {
 public:
  // Reads the file; a missing or unreadable one is an empty profile.
  explicit ProfileFile(std::string path);
  std::string GetString(std::string_view section, std::string_view key, std::string_view fallback) const;
  // A key missing or not a whole decimal number gives the fallback.
  int GetInt(std::string_view section, std::string_view key, int fallback) const;
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInt(std::string_view section, std::string_view key, int value);
  // Removes every section whose name begins with `prefix`.
  void RemoveSections(std::string_view prefix);
  // Writes the whole file safely (a failed write leaves the old one): 0 or
  // the save's error.
  int Save() const;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
  };
  const Section* Find(std::string_view section) const;
  Section& FindOrAdd(std::string_view section);
  std::string path_;
  std::vector<Section> sections_;
};

}  // namespace kv
