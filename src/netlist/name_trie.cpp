/*
 * Maps names to integers by walking one edge per character from node 0, with the edges of all
 * nodes held in a single hash table. Insert creates the missing edges and puts the value on the
 * last node; Find follows the same path and reads it. Names that are too long or hold a character
 * without an index go to an ordinary map instead, so both methods must make that choice by the
 * same test.
 */
#include "netlist/name_trie.h"

namespace kv {

namespace {

size_t EdgeSlot(uint64_t key, size_t mask) {
  // Fibonacci hashing spreads the consecutive keys of one parent's children.
  return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

int NameTrie::CharIndex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return 10 + (c - 'A');
  switch (c) {
    case '_': return 36;
    case '$': return 37;
    case '/': return 38;
    case '-': return 39;
    case '+': return 40;
    case '*': return 41;
    case '%': return 42;
    case '.': return 43;
    default: return -1;
  }
}

int32_t NameTrie::Child(int32_t parent, int charIndex) const {
  // An empty table has no valid mask, since size() - 1 would wrap, and no free slot at which the
  // probe could stop.
  if (edges_.empty()) return -1;
  const uint64_t key = EdgeKey(parent, charIndex);
  const size_t mask = edges_.size() - 1;
  for (size_t i = EdgeSlot(key, mask);; i = (i + 1) & mask) {
    if (edges_[i].key == key) return edges_[i].child;
    if (edges_[i].key == 0) return -1;
  }
}

void NameTrie::GrowEdges() {
  std::vector<Edge> old = std::move(edges_);
  edges_.assign(old.empty() ? 64 : old.size() * 2, Edge{});
  const size_t mask = edges_.size() - 1;
  for (const Edge& e : old) {
    if (e.key == 0) continue;
    // A slot depends on the mask, so every edge is placed afresh in the doubled table; copying
    // slots over would make them unfindable.
    size_t i = EdgeSlot(e.key, mask);
    while (edges_[i].key != 0) i = (i + 1) & mask;
    edges_[i] = e;
  }
}

int32_t NameTrie::AddChild(int32_t parent, int charIndex) {
  // Kept at most half full so a probe run stays short.
  if ((edgeCount_ + 1) * 2 > edges_.size()) GrowEdges();
  const uint64_t key = EdgeKey(parent, charIndex);
  const size_t mask = edges_.size() - 1;
  size_t i = EdgeSlot(key, mask);
  while (edges_[i].key != 0) {
    if (edges_[i].key == key) return edges_[i].child;
    i = (i + 1) & mask;
  }
  const int32_t child = int32_t(nodes_.size());
  // A parent counts once, at its first child, and the root does not. Storing "R1" counts R;
  // storing "R12" after it counts R1, giving 2.
  if (parent != 0 && !nodes_[size_t(parent)].hasChildren) ++levelCount_;
  nodes_[size_t(parent)].hasChildren = true;
  nodes_.emplace_back();
  edges_[i] = Edge{key, child};
  ++edgeCount_;
  return child;
}

void NameTrie::Insert(std::string_view name, int value) {
  if (name.empty()) return;
  if (name.size() > kLongestTrieName) {
    outside_[std::string(name)] = value;
    return;
  }
  for (char c : name)
    if (CharIndex(c) < 0) {
      outside_[std::string(name)] = value;
      return;
    }
  int32_t node = 0;
  for (char c : name) node = AddChild(node, CharIndex(c));
  nodes_[size_t(node)].value = value;
}

int NameTrie::Find(std::string_view name) const {
  if (name.empty()) return -1;
  if (name.size() > kLongestTrieName) {
    auto it = outside_.find(std::string(name));
    return it == outside_.end() ? -1 : it->second;
  }
  int32_t node = 0;
  for (char c : name) {
    const int index = CharIndex(c);
    if (index < 0) {
      auto it = outside_.find(std::string(name));
      return it == outside_.end() ? -1 : it->second;
    }
    // Walk on after a missing step: a later character may still lie
    // outside the alphabet, and such names are found beside the trie.
    if (node >= 0) node = Child(node, index);
  }
  // A prefix of a stored name has a node too, but its value stays -1 unless it was inserted
  // itself.
  return node < 0 ? -1 : nodes_[size_t(node)].value;
}

void NameTrie::Clear() {
  nodes_.assign(1, Node{});
  levelCount_ = 0;
  edges_.clear();
  edgeCount_ = 0;
  outside_.clear();
}

}  // namespace kv
