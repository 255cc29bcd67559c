#include "netlist/name_trie.h"

namespace kv {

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

void NameTrie::Insert(std::string_view name, int value) {
  if (name.empty()) return;
  for (char c : name)
    if (CharIndex(c) < 0) {
      outside_[std::string(name)] = value;
      return;
    }
  Cell* cell = &root_[size_t(CharIndex(name[0]))];
  for (size_t i = 1; i < name.size(); ++i) {
    if (cell->next < 0) {
      int32_t start = int32_t(levels_.size());
      // levels_ may move while growing: remember the cell by position.
      bool inRoot = cell >= root_.data() && cell < root_.data() + kAlphabet;
      size_t at = inRoot ? size_t(cell - root_.data()) : size_t(cell - levels_.data());
      levels_.resize(levels_.size() + kAlphabet);
      cell = inRoot ? &root_[at] : &levels_[at];
      cell->next = start;
    }
    cell = &levels_[size_t(cell->next) + size_t(CharIndex(name[i]))];
  }
  cell->value = value;
}

int NameTrie::Find(std::string_view name) const {
  if (name.empty()) return -1;
  for (char c : name)
    if (CharIndex(c) < 0) {
      auto it = outside_.find(std::string(name));
      return it == outside_.end() ? -1 : it->second;
    }
  const Cell* cell = &root_[size_t(CharIndex(name[0]))];
  for (size_t i = 1; i < name.size(); ++i) {
    if (cell->next < 0) return -1;
    cell = &levels_[size_t(cell->next) + size_t(CharIndex(name[i]))];
  }
  return cell->value;
}

void NameTrie::Clear() {
  root_.assign(kAlphabet, Cell{});
  levels_.clear();
  outside_.clear();
}

}  // namespace kv
