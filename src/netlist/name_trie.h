// Character tries of part and node names: a lookup costs one step per
// character instead of a walk over every part or node.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv {

class NameTrie {
 public:
  // The alphabet of stored names: digits, upper-case letters and
  // _ $ / - + * % . (44 characters).
  static constexpr int kAlphabet = 44;
  static int CharIndex(char c);

  // Stores value under the name (replacing an old value). A name with a
  // character outside the alphabet is kept beside the trie, so it is still
  // found: a trie walk never stops silently at such a character.
  void Insert(std::string_view name, int value);
  // The value, or -1 when the name is not stored.
  int Find(std::string_view name) const;
  void Clear();
  int LevelCount() const { return int(levels_.size() / kAlphabet); }
  size_t OutsideAlphabetCount() const { return outside_.size(); }

 private:
  struct Cell {
    int32_t next = -1;   // first cell of the next level, -1 none
    int32_t value = -1;
  };
  std::vector<Cell> root_ = std::vector<Cell>(kAlphabet);
  std::vector<Cell> levels_;
  std::unordered_map<std::string, int> outside_;
};

}  // namespace kv
