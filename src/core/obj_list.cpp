/*
 * Builds, links and releases the records of an intrusive doubly linked list, whose memory comes
 * either one item at a time or carved from blocks. AllocItem supplies a zero-filled record, Link
 * places it by the global insertion mode, and Unlink takes it out again without freeing it.
 * Deletion runs through Release, while RemoveAll handles pooled storage block by block. Item size
 * and block capacity must stay fixed while pooled blocks exist, because RemoveAll recomputes slot
 * addresses from them.
 */
#include "core/obj_list.h"

#include <cstdlib>

#include "core/memory.h"

namespace kv {

ObjListState& GetObjListState() {
  static ObjListState state;
  return state;
}

void SetListInsertMode(int mode) { GetObjListState().insertMode = mode; }

void ObjList::Init(int size, ObjItemCallback cb) {
  head = tail = nullptr;
  itemSize = size;
  count = 0;
  callback = cb;
  pooled = 0;
  itemsPerBlock = 100;
  blockCount = 0;
  usedInLastBlock = 0;
  blocks = nullptr;
}

void ObjList::SetPooled(int n) {
  pooled = 1;
  itemsPerBlock = n;
}

ObjItem* ObjList::AllocItem(int kind) {
  // A size below the link header, such as the default 0, is raised to sizeof(ObjItem) so the links
  // and kind fit.
  size_t size = static_cast<size_t>(itemSize < static_cast<int>(sizeof(ObjItem)) ? sizeof(ObjItem) : itemSize);
  ObjItem* item;
  if (!pooled) {
    item = static_cast<ObjItem*>(MemAllocZero(size));
    if (!item) return nullptr;
  } else {
    // A header zero-filled by its owner's record has no block capacity yet.
    int perBlock = itemsPerBlock > 0 ? itemsPerBlock : 100;
    if (blockCount > 0 && usedInLastBlock < perBlock) {
      item = reinterpret_cast<ObjItem*>(static_cast<char*>(blocks[blockCount - 1]) +
                                        static_cast<size_t>(usedInLastBlock) * size);
      ++usedInLastBlock;
    } else {
      size_t n = static_cast<size_t>(blockCount);
      if (!ResizeBlock(blocks, (n + 1) * sizeof(void*), n * sizeof(void*))) return nullptr;
      // blockCount rises after both allocations succeed, so a failure here still leaves it
      // counting filled slots, and the next call tries slot n again.
      if (!AllocArray(blocks[n], static_cast<size_t>(perBlock), size)) return nullptr;
      ++blockCount;
      usedInLastBlock = 1;
      item = static_cast<ObjItem*>(blocks[n]);
    }
  }
  item->kind = kind;
  return item;
}

ObjItem* ObjList::AddNew(int kind) {
  ObjItem* item = AllocItem(kind);
  if (item) Link(item);
  return item;
}

ObjItem* ObjList::Link(ObjItem* item) {
  if (!item) return nullptr;
  return GetObjListState().insertMode == 1 ? PushFront(item) : PushBack(item);
}

ObjItem* ObjList::PushFront(ObjItem* item) {
  if (!item) return nullptr;
  item->prev = nullptr;
  item->next = head;
  if (head)
    head->prev = item;
  else
    tail = item;
  head = item;
  ++count;
  return item;
}

ObjItem* ObjList::PushBack(ObjItem* item) {
  if (!item) return nullptr;
  item->next = nullptr;
  item->prev = tail;
  if (tail)
    tail->next = item;
  else
    head = item;
  tail = item;
  ++count;
  return item;
}

ObjItem* ObjList::InsertBefore(ObjItem* before, ObjItem* item) {
  if (!before) return PushFront(item);
  item->prev = before->prev;
  item->next = before;
  if (before->prev)
    before->prev->next = item;
  else
    head = item;
  before->prev = item;
  ++count;
  return item;
}

ObjItem* ObjList::InsertAfter(ObjItem* after, ObjItem* item) {
  if (!after) return PushBack(item);
  item->prev = after;
  item->next = after->next;
  if (after->next)
    after->next->prev = item;
  else
    tail = item;
  after->next = item;
  ++count;
  return item;
}

ObjItem* ObjList::Unlink(ObjItem* item) {
  if (!item) return nullptr;
  if (item->prev)
    item->prev->next = item->next;
  else
    head = item->next;
  if (item->next)
    item->next->prev = item->prev;
  else
    tail = item->prev;
  --count;
  return item->next;
}

namespace {

// The callback comes first because it still needs the record's fields. A pooled slot is not
// reused; its memory stays in the block, and the -1 keeps RemoveAll from running the callback on
// it a second time.
void Release(ObjList& list, ObjItem* item) {
  if (list.callback) list.callback(item);
  item->kind = -1;
  if (!list.pooled) std::free(item);
}

}  // namespace

ObjItem* ObjList::Delete(ObjItem* item) {
  if (!item) return nullptr;
  ObjItem* next = Unlink(item);
  Release(*this, item);
  return next;
}

void ObjList::DeleteFrom(ObjItem* item) {
  if (!item) return;
  // The list is cut before the first release, so head and tail do not point at a freed item while
  // the callbacks run.
  tail = item->prev;
  if (item->prev)
    item->prev->next = nullptr;
  else
    head = nullptr;
  while (item) {
    ObjItem* next = item->next;
    Release(*this, item);
    --count;
    item = next;
  }
}

void ObjList::RemoveAll() {
  // Unpooled items are reached through the links, so one that was unlinked or never linked stays
  // with its holder. The pooled branch scans slots and finds those too.
  if (!pooled) {
    for (ObjItem* item = head; item;) {
      ObjItem* next = item->next;
      Release(*this, item);
      item = next;
    }
  } else {
    size_t size = static_cast<size_t>(itemSize < static_cast<int>(sizeof(ObjItem)) ? sizeof(ObjItem) : itemSize);
    int perBlock = itemsPerBlock > 0 ? itemsPerBlock : 100;
    for (int b = 0; b < blockCount; ++b) {
      char* block = static_cast<char*>(blocks[b]);
      if (!block) continue;
      if (callback) {
        // Blocks before the last are full: with 100 per block and 250 items allocated, blocks 0
        // and 1 give 100 slots and block 2 gives 50.
        int used = b == blockCount - 1 ? usedInLastBlock : perBlock;
        for (int i = 0; i < used; ++i) {
          ObjItem* item = reinterpret_cast<ObjItem*>(block + static_cast<size_t>(i) * size);
          if (item->kind != -1) callback(item);
        }
      }
      std::free(block);
    }
    FreeAndNull(blocks);
    blockCount = 0;
    usedInLastBlock = 0;
  }
  head = tail = nullptr;
  count = 0;
}

void ObjList::TakeItemsFrom(ObjList& other) {
  if (&other == this) return;
  RemoveAll();
  head = other.head;
  tail = other.tail;
  itemSize = other.itemSize;
  count = other.count;
  callback = other.callback;
  pooled = other.pooled;
  itemsPerBlock = other.itemsPerBlock;
  blockCount = other.blockCount;
  usedInLastBlock = other.usedInLastBlock;
  blocks = other.blocks;
  // Clearing other leaves one owner for the items and blocks; otherwise both lists would free them
  // in RemoveAll.
  other.head = other.tail = nullptr;
  other.count = 0;
  other.blocks = nullptr;
  other.blockCount = 0;
  other.usedInLastBlock = 0;
}

}  // namespace kv
