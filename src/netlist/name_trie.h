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
  // Longer names are kept beside the trie too: a name of megabytes would
  // otherwise cost a trie node and an edge per character.
  static constexpr size_t kLongestTrieName = 256;
  static int CharIndex(char c);

  // Stores value under the name (replacing an old value). A name with a
  // character outside the alphabet is kept beside the trie, so it is still
  // found: a trie walk never stops silently at such a character.
  void Insert(std::string_view name, int value);
  // The value, or -1 when the name is not stored.
  int Find(std::string_view name) const;
  void Clear();
  // Levels allocated below the root: one per stored prefix that some
  // longer stored name continues; 0 when no name is longer than one character.
  int LevelCount() const { return levelCount_; }
  size_t OutsideAlphabetCount() const { return outside_.size(); }

 private:
  // A node's children are not kept in a block of kAlphabet cells (most
  // nodes of generated names have one or two children, so such blocks made
  // the trie tens of bytes per stored character and the build's memory
  // traffic grow faster than the circuit). Every edge (parent node,
  // character) lives in one open-addressed table instead.
  struct Edge {
    uint64_t key = 0;    // EdgeKey(parent, character); 0 marks a free slot
    int32_t child = -1;
  };
  static uint64_t EdgeKey(int32_t parent, int charIndex) {
    return (uint64_t(uint32_t(parent)) << 6 | uint64_t(charIndex)) + 1;
  }
  int32_t Child(int32_t parent, int charIndex) const;
  int32_t AddChild(int32_t parent, int charIndex);
  void GrowEdges();

  struct Node {
    int32_t value = -1;
    bool hasChildren = false;
  };
  std::vector<Node> nodes_ = std::vector<Node>(1);  // node 0 is the root
  int levelCount_ = 0;
  std::vector<Edge> edges_;   // power-of-two size, linear probing
  size_t edgeCount_ = 0;
  std::unordered_map<std::string, int> outside_;
};

}  // namespace kv
