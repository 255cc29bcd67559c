// Node names and the nodes they stand for: the table a build fills, read
// back by name (as written in a scope) and by node (for labels and lists).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "circuit/node_names.h"

namespace kv {
namespace {

// Ground, two top-level names of node 1, and instance X1 (scope 2) whose
// node N3 is node 2 and whose OUT is joined to the top-level OUT (node 1).
const std::vector<NodeNameEntry> kTable = {
    {"0", 0, 1, -1},     {"IN", 1, 1, 0},  {"OUT", 1, 1, 0},
    {"X1.N3", 2, 2, 0},  {"X1.OUT", 1, 2, 0}, {"CLK", 3, 1, 1},
};

NodeNameScopes Scopes() {
  NodeNameScopes s;
  s.prefix = [](int scope, std::string* prefix) {
    if (scope < 0 || scope > 2) return false;
    *prefix = scope == 2 ? "X1" : "";
    return true;
  };
  return s;
}

TEST(NodeNames, ByName) {
  struct Case { const char* text; int scope; int tag; int entry; };
  const Case cases[] = {
      {"in", 1, -1, 1},     // short names are upper-cased
      {"OUT", 1, 0, 2},
      {"N3", 2, -1, 3},     // a name in an instance is qualified with its prefix
      {"OUT", 2, -1, 4},
      {"N3", 1, -1, -1},    // not a top-level name
      {"X1.0", 2, -1, 0},   // ground in any scope
      {"0", 1, 1, 0},
      {"CLK", 1, 1, 5},     // a digital name
      {"CLK", 1, 0, -1},    // not as an analog one
      {"NOSUCH", 1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FindNodeByName(kTable, c.text, c.scope, c.tag, Scopes()), c.entry);
  }
  EXPECT_EQ(FindNodeNumberByName(kTable, "n3", 2, -1, Scopes()), 2);
  EXPECT_EQ(FindNodeNumberByName(kTable, "X1.OUT", 1, -1, Scopes()), 1);
  EXPECT_EQ(FindNodeNumberByName(kTable, "X2.N3", 1, -1, Scopes()), -1);
}

TEST(NodeNames, AnIndexIsAskedFirst) {
  // While the build's name index exists it answers, and its entry's kind
  // still has to match.
  std::map<std::string, int> index = {{"IN", 1}, {"CLK", 5}};
  NodeNameScopes scopes = Scopes();
  scopes.find = [&](const std::string& name) {
    auto it = index.find(name);
    return it == index.end() ? -1 : it->second;
  };
  EXPECT_EQ(FindNodeByName(kTable, "in", 1, 0, scopes), 1);
  EXPECT_EQ(FindNodeByName(kTable, "CLK", 1, 0, scopes), -1);
  EXPECT_EQ(FindNodeByName(kTable, "OUT", 1, -1, scopes), -1);  // not in the index
}

TEST(NodeNames, ByNode) {
  // The earliest and the latest name of node 1.
  EXPECT_EQ(FindNodeNameExact(kTable, 1, 1, 0, false), "IN");
  EXPECT_EQ(FindNodeName(kTable, 1, 1, 0, false), "OUT");
  // No name of node 1 in scope 3: any scope, text after the last '.'.
  EXPECT_EQ(FindNodeName(kTable, 1, 3, 0, false), "OUT");
  EXPECT_EQ(FindNodeName(kTable, 2, 1, 0, false), "N3");
  EXPECT_EQ(FindNodeNameExact(kTable, 9, 1, 0, false), "");
  EXPECT_EQ(FindNodeName(kTable, 3, 1, 0, false), "");  // node 3 is digital
  // The short form with the scope names known.
  EXPECT_EQ(FindNodeName(kTable, 2, 2, 0, true, Scopes()), "N3");
  EXPECT_EQ(NodeNameText(kTable, 3, 1, true, Scopes()), "X1.N3");  // scope 1 shows the full name
  EXPECT_EQ(NodeNameText(kTable, 3, 1, true), "N3");  // without scope names: after the last '.'
}

}  // namespace
}  // namespace kv
