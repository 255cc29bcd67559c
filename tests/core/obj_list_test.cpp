/*
 * Exercises an intrusive doubly linked list whose nodes derive from ObjItem, reading it forwards
 * and backwards so that a bad link in either direction shows. A release callback records values in
 * a file-level vector, which is how the tests tell a released item from one that was only
 * unlinked. The fixture clears that vector and initialises the list before a test; afterwards it
 * empties the list and restores the insertion mode, because vector and mode both outlive the
 * fixture object.
 */
#include "core/obj_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kv {
namespace {

struct Node : ObjItem {
  int value;
};

std::vector<int> gReleased;  // values seen by the item callback, in order
// The downcast holds only because the lists here are set up with sizeof(Node) and filled with Node
// items.
void OnRelease(ObjItem* item) { gReleased.push_back(static_cast<Node*>(item)->value); }

std::vector<int> Values(const ObjList& list) {
  std::vector<int> v;
  for (Node* n = list.First<Node>(); n; n = NextItem(n)) v.push_back(n->value);
  return v;
}

std::vector<int> ValuesBackwards(const ObjList& list) {
  std::vector<int> v;
  for (Node* n = list.Last<Node>(); n; n = PrevItem(n)) v.push_back(n->value);
  return v;
}

class ObjListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gReleased.clear();
    list.Init(sizeof(Node), OnRelease);
  }
  void TearDown() override {
    // Items still linked run the callback here and land in gReleased, so SetUp has to clear the
    // vector before the next test counts on it.
    list.RemoveAll();
    // The mode is not part of the list object. Left at 1, it would make later tests that expect
    // tail order see their items reversed.
    SetListInsertMode(2);
  }
  Node* Add(int value, int kind = 7) {
    Node* n = list.New<Node>(kind);
    n->value = value;
    return n;
  }
  ObjList list;
};

TEST_F(ObjListTest, NewItemsAreZeroedAndLinkedAtTheTail) {
  Node* a = list.New<Node>(3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, 3);
  EXPECT_EQ(a->value, 0);
  Add(1);
  Add(2);
  // Set only after the zero check, so that the first item can be told apart in the order check: 9
  // at the head, then 1 and 2.
  a->value = 9;
  EXPECT_EQ(Values(list), (std::vector<int>{9, 1, 2}));
  EXPECT_EQ(ValuesBackwards(list), (std::vector<int>{2, 1, 9}));
  EXPECT_EQ(list.count, 3);
}

TEST_F(ObjListTest, InsertionModeOnePutsNewItemsFirst) {
  SetListInsertMode(1);
  Add(1);
  Add(2);
  Add(3);
  EXPECT_EQ(Values(list), (std::vector<int>{3, 2, 1}));
}

TEST_F(ObjListTest, InsertBeforeAndAfter) {
  // AllocItem does not link the item, which is why count is still 1 after the first insert.
  Node* x = static_cast<Node*>(list.AllocItem(1));
  x->value = 5;
  list.InsertBefore(nullptr, x);  // empty list: head and tail
  EXPECT_EQ(list.head, x);
  EXPECT_EQ(list.tail, x);
  EXPECT_EQ(list.count, 1);

  Node* y = static_cast<Node*>(list.AllocItem(1));
  y->value = 6;
  list.InsertAfter(x, y);
  Node* w = static_cast<Node*>(list.AllocItem(1));
  w->value = 4;
  list.InsertBefore(x, w);
  Node* z = static_cast<Node*>(list.AllocItem(1));
  z->value = 7;
  // A null reference item means the end of the list here: 4, 5, 6 are already linked and 7 goes
  // behind them.
  list.InsertAfter(nullptr, z);
  EXPECT_EQ(Values(list), (std::vector<int>{4, 5, 6, 7}));
  EXPECT_EQ(ValuesBackwards(list), (std::vector<int>{7, 6, 5, 4}));
  EXPECT_EQ(list.count, 4);
}

TEST_F(ObjListTest, DeleteOnlyItem) {
  Node* a = Add(1);
  EXPECT_EQ(list.Delete(a), nullptr);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(gReleased, (std::vector<int>{1}));
}

TEST_F(ObjListTest, UnlinkKeepsTheItem) {
  Add(1);
  Node* b = Add(2);
  Add(3);
  // Unlink returns the follower of the removed item and runs no callback, so b stays valid and can
  // be linked again below.
  ObjItem* next = list.Unlink(b);
  EXPECT_EQ(static_cast<Node*>(next)->value, 3);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 3}));
  EXPECT_TRUE(gReleased.empty());
  list.PushFront(b);
  EXPECT_EQ(Values(list), (std::vector<int>{2, 1, 3}));
}

TEST_F(ObjListTest, DeleteFromHeadEmptiesTheList) {
  Node* a = Add(1);
  Add(2);
  Add(3);
  // Removes the given item and all that follow it, in list order; starting at the head this leaves
  // nothing.
  list.DeleteFrom(a);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(gReleased, (std::vector<int>{1, 2, 3}));
}

TEST_F(ObjListTest, DeleteFromTailRemovesOne) {
  Add(1);
  Node* b = Add(2);
  Node* c = Add(3);
  list.DeleteFrom(c);
  EXPECT_EQ(list.tail, b);
  // The new last item must not keep a pointer to the released one, or a forward walk would run
  // into it.
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2}));
}

TEST_F(ObjListTest, NullItemsAreIgnored) {
  EXPECT_EQ(list.Link(nullptr), nullptr);
  EXPECT_EQ(list.PushBack(nullptr), nullptr);
  EXPECT_EQ(list.Delete(nullptr), nullptr);
  list.DeleteFrom(nullptr);
  EXPECT_EQ(list.count, 0);
}

TEST_F(ObjListTest, PooledListStartsABlockEveryHundredAndNeverReusesSlots) {
  // Pooling is chosen while the list is still empty; the first hundred items then fill block 1.
  list.SetPooled(100);
  std::vector<Node*> items;
  for (int i = 1; i <= 101; ++i) items.push_back(Add(i));
  EXPECT_EQ(list.blockCount, 2);
  EXPECT_EQ(list.usedInLastBlock, 1);
  EXPECT_EQ(static_cast<void*>(items[100]), list.blocks[1]);  // item 101 starts block 2

  Node* fifth = items[4];
  list.Delete(fifth);
  EXPECT_EQ(fifth->kind, -1);  // released, storage still in its block
  Node* again = Add(102);
  EXPECT_NE(again, fifth);
  // Item 102 takes the second slot of block 2, directly behind item 101, though slot 5 of block 1
  // was given up.
  EXPECT_EQ(reinterpret_cast<char*>(again), reinterpret_cast<char*>(items[100]) + sizeof(Node));

  // Deleting item 5 has already recorded it. Cleared here, the vector then shows RemoveAll alone:
  // 102 added less 1 deleted gives 101.
  gReleased.clear();
  list.RemoveAll();
  EXPECT_EQ(gReleased.size(), 101u);  // every live item once, never the deleted one
  EXPECT_EQ(std::count(gReleased.begin(), gReleased.end(), 5), 0);
  EXPECT_EQ(list.blockCount, 0);
  EXPECT_EQ(list.blocks, nullptr);
  EXPECT_EQ(list.count, 0);
  // The list can be filled again.
  Add(1);
  EXPECT_EQ(list.count, 1);
}

// Taking over a list's items: the taker's own items are released once, the
// taken ones keep their places and are released once, by the taker only.
TEST_F(ObjListTest, TakeItemsFromMovesTheItemsAndEmptiesTheGiver) {
  for (bool pooled : {false, true}) {
    SCOPED_TRACE(pooled ? "pooled" : "unpooled");
    gReleased.clear();
    list.RemoveAll();
    Add(1);
    ObjList giver(sizeof(Node), OnRelease);
    // With two slots to a block, the three items need two blocks, so the take has to carry over
    // more than one.
    if (pooled) giver.SetPooled(2);
    std::vector<Node*> moved;
    for (int v : {10, 11, 12}) {
      moved.push_back(giver.New<Node>(7));
      moved.back()->value = v;
    }
    list.TakeItemsFrom(giver);
    EXPECT_EQ(gReleased, (std::vector<int>{1}));
    EXPECT_EQ(Values(list), (std::vector<int>{10, 11, 12}));
    // The same address proves the items were handed over, not copied; pointers held by callers
    // stay good.
    EXPECT_EQ(list.First<Node>(), moved[0]);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.pooled, pooled ? 1 : 0);
    EXPECT_EQ(giver.head, nullptr);
    EXPECT_EQ(giver.count, 0);
    EXPECT_EQ(giver.blockCount, 0);
    giver.RemoveAll();  // nothing left to release
    EXPECT_EQ(gReleased, (std::vector<int>{1}));
    list.RemoveAll();
    EXPECT_EQ(gReleased, (std::vector<int>{1, 10, 11, 12}));
  }
}

TEST_F(ObjListTest, RemoveAllRunsTheCallbackInListOrder) {
  Add(1);
  Add(2);
  Add(3);
  list.RemoveAll();
  EXPECT_EQ(gReleased, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list.head, nullptr);
  // The item size outlasts RemoveAll, so the list can be filled again without another Init.
  EXPECT_EQ(list.itemSize, static_cast<int>(sizeof(Node)));
}

}  // namespace
}  // namespace kv
