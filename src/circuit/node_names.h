// The node-name table: every node name a circuit build meets, qualified by
// its scope (node N3 inside instance X1 is X1.N3), with the node number it
// stands for (the names of one node share it), and the lookups between
// names and nodes that the build, the export, the probe and the plots use.
// Entry 0 is always the ground node "0".
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kv {

struct NodeNameEntry {
  std::string name;  // qualified by its scope
  int node = 0;      // node number
  int scope = 1;
  int tag = -1;      // -1 as entered, then 0 analog or 1 digital once numbered
};

// What the lookups need of the circuit being analysed; an empty function
// means the circuit has none.
struct NodeNameScopes {
  // The dotted instance prefix of a scope ("X1", "X1.X2"); false when the
  // circuit has no table of scope names.
  std::function<bool(int scope, std::string* prefix)> prefix;
  // The name index (trie) while it is built: the entry of a qualified,
  // upper-case name, or -1.
  std::function<int(const std::string& name)> find;
};

// A node name holding a blank is no name of the user's: node names hold no
// blanks, so no node the user draws or types can take it and no expression
// can name it. The program gives such names to its own auxiliary nodes (the
// value node "E2$ $" of a controlled source's TABLE or LAPLACE expression),
// which the operating-point table and the default curves leave out.
bool IsAuxiliaryNodeName(const std::string& name);

// The text of an entry shown for a scope: in the short form, with the scope
// names known and a scope above 0, the full name for scope 1 and the name
// without the scope's prefix otherwise; else the part after the last '.'.
std::string NodeNameText(const std::vector<NodeNameEntry>& table, int entry, int scope, bool shortForm,
                         const NodeNameScopes& scopes = {});
// The name of a node: the first entry of that node, scope and tag (failing
// that, of that node and tag in any scope); "" when none.
std::string FindNodeNameExact(const std::vector<NodeNameEntry>& table, int node, int scope, int tag,
                              bool shortForm, const NodeNameScopes& scopes = {});
// The same searched from the end: the latest name of the node.
std::string FindNodeName(const std::vector<NodeNameEntry>& table, int node, int scope, int tag, bool shortForm,
                         const NodeNameScopes& scopes = {});
// The entry of a name as written in a scope (qualified for scopes from 2;
// tag -1 takes any kind); a name whose last part is "0" is ground (entry 0).
// -1 when there is none.
int FindNodeByName(const std::vector<NodeNameEntry>& table, const std::string& text, int scope, int tag,
                   const NodeNameScopes& scopes = {});
// The node number of such a name, or -1.
int FindNodeNumberByName(const std::vector<NodeNameEntry>& table, const std::string& text, int scope, int tag,
                         const NodeNameScopes& scopes = {});

}  // namespace kv
