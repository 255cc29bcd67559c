#include <gtest/gtest.h>

#include "netlist/name_trie.h"
#include "netlist/netlist_circuit.h"

#include <string>
#include <vector>

using namespace kv;

TEST(NameTrie, FindsWhatWasStored) {
  NameTrie t;
  // Each row: a name and the value stored under it.
  const std::pair<const char*, int> names[] = {
    {"N1", 1}, {"N10", 2}, {"X1.N3", 3}, {"OUT", 4}, {"$G_DPWR", 5}, {"A-B+C*D%/E", 6}, {"N", 7},
  };
  for (auto& n : names) t.Insert(n.first, n.second);
  for (auto& n : names) EXPECT_EQ(t.Find(n.first), n.second) << n.first;
  EXPECT_EQ(t.Find("N2"), -1);
  EXPECT_EQ(t.Find("N100"), -1);
  EXPECT_EQ(t.Find(""), -1);
  t.Insert("N1", 9);
  EXPECT_EQ(t.Find("N1"), 9);
  t.Clear();
  EXPECT_EQ(t.Find("N10"), -1);
  EXPECT_EQ(t.LevelCount(), 0);
}

TEST(NameTrie, NamesOutsideTheAlphabetAreStillFound) {
  NameTrie t;
  // ':' and a blank lie outside the alphabet; such names share a prefix with
  // stored names, so a walk that stopped at the odd character would return
  // the value of "A" or collide with "G2".
  t.Insert("A", 1);
  t.Insert("A:B", 2);
  t.Insert("G2$ $", 3);
  t.Insert("'KRVNINC'.N1", 4);
  t.Insert("n1", 5);  // lower case is outside the alphabet too
  EXPECT_EQ(t.Find("A"), 1);
  EXPECT_EQ(t.Find("A:B"), 2);
  EXPECT_EQ(t.Find("A:C"), -1);
  EXPECT_EQ(t.Find("G2$ $"), 3);
  EXPECT_EQ(t.Find("G2$"), -1);
  EXPECT_EQ(t.Find("'KRVNINC'.N1"), 4);
  EXPECT_EQ(t.Find("n1"), 5);
  EXPECT_EQ(t.OutsideAlphabetCount(), 4u);
}

TEST(NameTrie, ReaderNodesAndPartsUseIt) {
  NetlistCircuit c;
  ASSERT_EQ(c.ReadSpiceText("t\nR1 A B 1\nR2 B 0 1\nG1 1 0 TABLE {V(2)+1} = (0,0)\n", "t.ckt"), 0);
  ASSERT_NE(c.FindPartByName("r2", 1), nullptr);
  EXPECT_EQ(*c.FindPartByName("R2", 1)->Attribute("PART"), "R2");
  EXPECT_NE(c.FindPartByName("E_$$G1$$", 1), nullptr);
  EXPECT_EQ(c.FindPartByName("R3", 1), nullptr);
  // B is one node shared by both resistors; ground is entry 0.
  EXPECT_EQ(c.parts[0].nodes[1], c.parts[1].nodes[0]);
  EXPECT_EQ(c.parts[1].nodes[1], 0);
  EXPECT_EQ(c.nodeTrie.Find("G1$ $"), c.parts[2].nodes[2]);
}

TEST(NameTrie, ManyNamesSharingPrefixesStayApart) {
  // Enough names to make the trie's tables grow several times while earlier
  // names are being looked up again; near misses (one more or one less
  // character, a changed last character) must not be found.
  NameTrie t;
  auto name = [](int i, int j) { return "X" + std::to_string(i) + ".N" + std::to_string(j); };
  for (int i = 0; i < 400; ++i)
    for (int j = 0; j < 8; ++j) t.Insert(name(i, j), i * 8 + j);
  for (int i = 0; i < 400; ++i)
    for (int j = 0; j < 8; ++j) {
      ASSERT_EQ(t.Find(name(i, j)), i * 8 + j) << name(i, j);
      EXPECT_EQ(t.Find(name(i, j) + "0"), -1);
      EXPECT_EQ(t.Find(name(i, j) + "9"), -1);
    }
  EXPECT_EQ(t.Find("X1.N"), -1);
  EXPECT_EQ(t.Find("X1."), -1);
  EXPECT_EQ(t.Find("X400.N0"), -1);
  EXPECT_EQ(t.Find("X1.N8"), -1);
}

TEST(NameTrie, LevelsCountStoredPrefixesThatLongerNamesContinue) {
  // Each row: the names stored and the levels below the root, counted by
  // hand: "N1", "N10", "N2" continue the prefixes "N" and "N1" (2 levels);
  // one-character names need no level; "AB" and "AC" share the level of "A".
  struct Case { std::vector<const char*> names; int levels; };
  const Case cases[] = {
    {{"N1", "N10", "N2"}, 2},
    {{"0", "A", "B"}, 0},
    {{"AB", "AC"}, 1},
    {{"ABC"}, 2},
    {{"a:b", "A"}, 0},  // a name outside the alphabet takes no level
  };
  for (const Case& c : cases) {
    NameTrie t;
    for (const char* n : c.names) t.Insert(n, 1);
    EXPECT_EQ(t.LevelCount(), c.levels) << c.names.front();
  }
}
