/*
 * Translates between node numbers and their scope-qualified names by searching a table the caller
 * passes in. Going from node to name, the asked scope is tried before all others, and the hit is
 * shortened for display. Going from name to node, the text is upper-cased, given its scope's
 * prefix and looked up through the index when there is one, else by scanning the table. Nothing is
 * kept between calls.
 */
#include "circuit/node_names.h"

#include "core/char_classes.h"
#include "platform/paths.h"

namespace kv {

bool IsAuxiliaryNodeName(const std::string& name) { return name.find(' ') != std::string::npos; }

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = UpperChar(c);
  return text;
}

// The tag must be equal here, -1 included; it is FindNodeByName that treats -1 as any kind. A
// negative scope matches every scope.
bool Matches(const NodeNameEntry& e, int node, int scope, int tag) {
  return e.node == node && e.tag == tag && (scope < 0 || e.scope == scope);
}

}  // namespace

std::string NodeNameText(const std::vector<NodeNameEntry>& table, int entry, int scope, bool shortForm,
                         const NodeNameScopes& scopes) {
  if (entry < 0 || size_t(entry) >= table.size()) return {};
  const std::string& name = table[size_t(entry)].name;
  std::string prefix;
  if (shortForm && scope > 0 && scopes.prefix && scopes.prefix(scope, &prefix)) {
    if (scope == 1) return name;
    // The extra 1 is the dot: prefix "X1" cuts three characters, so X1.N3 shows as N3.
    const size_t cut = prefix.size() + (prefix.empty() ? 0 : 1);
    return cut <= name.size() ? name.substr(cut) : name;
  }
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::string FindNodeNameExact(const std::vector<NodeNameEntry>& table, int node, int scope, int tag,
                              bool shortForm, const NodeNameScopes& scopes) {
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < table.size(); ++i)
      if (Matches(table[i], node, pass == 0 ? scope : -1, tag))
        return NodeNameText(table, int(i), scope, shortForm, scopes);
  return {};
}

std::string FindNodeName(const std::vector<NodeNameEntry>& table, int node, int scope, int tag, bool shortForm,
                         const NodeNameScopes& scopes) {
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = table.size(); i-- > 0;)
      if (Matches(table[i], node, pass == 0 ? scope : -1, tag))
        return NodeNameText(table, int(i), scope, shortForm, scopes);
  return {};
}

int FindNodeByName(const std::vector<NodeNameEntry>& table, const std::string& text, int scope, int tag,
                   const NodeNameScopes& scopes) {
  // Ground is ground in every scope.
  const size_t dot = text.rfind('.');
  // Answers before any lookup and whatever the tag: "0" and "X1.0" both give entry 0, while "10"
  // does not.
  if (text.compare(dot == std::string::npos ? 0 : dot + 1, std::string::npos, "0") == 0) return 0;
  std::string name = Upper(text);
  std::string prefix;
  if (scope >= 2 && scopes.prefix && scopes.prefix(scope, &prefix) && !prefix.empty())
    name = Upper(prefix) + "." + name;
  if (scopes.find) {
    // The index is asked by name alone, so the tag is checked on the entry it returns.
    const int entry = scopes.find(name);
    if (entry < 0 || size_t(entry) >= table.size()) return -1;
    return (tag == -1 || table[size_t(entry)].tag == tag) ? entry : -1;
  }
  for (size_t i = 0; i < table.size(); ++i)
    if ((tag == -1 || table[i].tag == tag) && platform::EqualsNoCase(table[i].name, name)) return int(i);
  return -1;
}

int FindNodeNumberByName(const std::vector<NodeNameEntry>& table, const std::string& text, int scope, int tag,
                         const NodeNameScopes& scopes) {
  const int entry = FindNodeByName(table, text, scope, tag, scopes);
  return entry < 0 || size_t(entry) >= table.size() ? -1 : table[size_t(entry)].node;
}

}  // namespace kv
