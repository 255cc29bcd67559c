// ObjList: the program's one collection, an intrusive doubly linked list of
// plain records that begin with an ObjItem link header. The list allocates
// (zero-filled, optionally carved from pooled blocks) and releases its items
// itself, running the owner's item callback first so the item's own texts
// and arrays are freed. A released item's kind becomes -1.
//
// Owners declare their records as `struct Foo : ObjItem { ... };` (or with an
// ObjItem as first member), set itemSize = sizeof(Foo) and the callback right
// after initialising, and call RemoveAll from their own free routine.
#pragma once

#include <cstddef>

namespace kv {

struct ObjItem {
  ObjItem* next;
  ObjItem* prev;
  int kind;  // the owner's kind code; -1 once released
};

using ObjItemCallback = void (*)(ObjItem* item);

// Global insertion mode: 1 links new items at the head, any other value (2,
// the start-up value) at the tail. Code that sets 1 restores 2 before it returns.
struct ObjListState {
  int insertMode = 2;
};
ObjListState& GetObjListState();
void SetListInsertMode(int mode);

struct ObjList {
  ObjItem* head = nullptr;
  ObjItem* tail = nullptr;
  int itemSize = 0;
  int count = 0;
  ObjItemCallback callback = nullptr;
  int pooled = 0;
  int itemsPerBlock = 100;
  int blockCount = 0;
  int usedInLastBlock = 0;
  void** blocks = nullptr;

  ObjList() = default;
  ObjList(int size, ObjItemCallback cb) : itemSize(size), callback(cb) {}
  // Two headers over one intrusive list would free its items twice; a list
  // is never copied, only rebuilt item by item.
  ObjList(const ObjList&) = delete;
  ObjList& operator=(const ObjList&) = delete;

  // Empties the header (no items are released): unpooled, 100 items per block.
  void Init(int size = 0, ObjItemCallback cb = nullptr);
  // Pooled = 1 with n items per block; set before the first allocation.
  void SetPooled(int n);

  // A zero-filled item of itemSize with its kind set, not linked; null when out of memory.
  ObjItem* AllocItem(int kind);
  // AllocItem, then Link.
  ObjItem* AddNew(int kind);
  // PushFront when the insertion mode is 1, else PushBack; null is ignored.
  ObjItem* Link(ObjItem* item);
  ObjItem* PushFront(ObjItem* item);
  ObjItem* PushBack(ObjItem* item);
  // Before `before` (null: at the head) / after `after` (null: at the tail).
  ObjItem* InsertBefore(ObjItem* before, ObjItem* item);
  ObjItem* InsertAfter(ObjItem* after, ObjItem* item);
  // Unlinks without releasing; the item's own links are left. Returns item.next.
  ObjItem* Unlink(ObjItem* item);
  // Unlinks and releases (callback, kind -1, freed unless pooled). Returns item.next.
  ObjItem* Delete(ObjItem* item);
  // Cuts the list before item, then releases item and every item after it.
  void DeleteFrom(ObjItem* item);
  // Releases every item; a pooled list also frees its blocks.
  void RemoveAll();
  // Releases this list's items, then takes over other's items and blocks with
  // its item size, callback and pooling; other is left empty as RemoveAll
  // leaves it. The items stay where they are.
  void TakeItemsFrom(ObjList& other);

  template <class T> T* First() const { return static_cast<T*>(head); }
  template <class T> T* Last() const { return static_cast<T*>(tail); }
  template <class T> T* New(int kind) { return static_cast<T*>(AddNew(kind)); }
};

template <class T> inline T* NextItem(const T* item) { return static_cast<T*>(item->next); }
template <class T> inline T* PrevItem(const T* item) { return static_cast<T*>(item->prev); }

}  // namespace kv
