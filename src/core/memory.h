// The one allocation routine and the pointer-field helpers built on it.
// An allocation that fails gives back memory held for undo once and tries
// again; a second failure returns null and the caller reports "Insufficient
// memory." (15002). Nothing here reports to the user.
//
// A "field" is a pointer variable owned by a record; the helpers take it by
// reference and keep it consistent. A field may hold the shared EmptyString,
// which is never handed to the C runtime.
#pragma once

#include <cstddef>

namespace kv {

// The one static, never-written empty text (two bytes, as BlockSize reports).
extern char EmptyString[2];

// Called once when an allocation fails, before the retry: trims the
// pending-undo lists of the open document windows. The window layer installs
// it; the default does nothing.
using UndoTrimFn = void (*)();

struct MemoryState {
  UndoTrimFn undoTrim = nullptr;
  int simulatedFailures = 0;  // tests: the next n runtime requests fail
};
MemoryState& GetMemoryState();

void ReleaseUndoMemory();

void* MemAlloc(size_t size);
void* MemAllocZero(size_t size);
void* ReallocWithRetry(void* block, size_t size);

// Allocated size of a block (EmptyString reports 2; null reports 0).
size_t BlockSize(const void* block);

// Untyped field operations; the typed wrappers below are the ones to call.
void FreeAndNullRaw(void** field);
void* ReallocBlockRaw(void** field, size_t size);
void* ResizeBlockRaw(void** field, size_t newSize, size_t oldSize);
void* AllocArrayRaw(void** field, size_t count, size_t size);
void** AllocArray2DRaw(void*** field, size_t elementSize, int rows, int columns);
void FreeArray2DRaw(void*** field);

// Frees the block held in the field (never EmptyString) and nulls the field.
template <class T> inline void FreeAndNull(T*& field) {
  void* p = const_cast<void*>(static_cast<const void*>(field));
  FreeAndNullRaw(&p);
  field = nullptr;
}

// Resizes the field's block keeping its contents; EmptyString counts as null.
// On failure the field keeps its old block and null is returned.
template <class T> inline T* ReallocBlock(T*& field, size_t size) {
  void* p = field;
  void* r = ReallocBlockRaw(&p, size);
  field = static_cast<T*>(p);
  return static_cast<T*>(r);
}

// As ReallocBlock, zero-filling the bytes between oldSize and newSize. An old
// size of 0 (or EmptyString in the field) replaces the block with a fresh
// zero-filled one.
template <class T> inline T* ResizeBlock(T*& field, size_t newSize, size_t oldSize) {
  void* p = field;
  void* r = ResizeBlockRaw(&p, newSize, oldSize);
  field = static_cast<T*>(p);
  return static_cast<T*>(r);
}

// Frees what the field holds and stores a zero-filled block of count x size
// bytes; count or size 0 leaves the field null. Returns the block or null.
template <class T> inline T* AllocArray(T*& field, size_t count, size_t size) {
  void* p = field;
  void* r = AllocArrayRaw(&p, count, size);
  field = static_cast<T*>(p);
  return static_cast<T*>(r);
}

// A table of row pointers over one zero-filled data block (row i starts
// i x elementSize x columns bytes in; row 0 is the data block itself). A
// previous 2-D array in the field is freed first. Returns the table or null.
template <class T> inline T** AllocArray2D(T**& field, size_t elementSize, int rows, int columns) {
  void** p = reinterpret_cast<void**>(field);
  void** r = AllocArray2DRaw(&p, elementSize, rows, columns);
  field = reinterpret_cast<T**>(p);
  return reinterpret_cast<T**>(r);
}

template <class T> inline void FreeArray2D(T**& field) {
  void** p = reinterpret_cast<void**>(field);
  FreeArray2DRaw(&p);
  field = nullptr;
}

// Exchanges two doubles.
void SwapDoubles(double& a, double& b);

}  // namespace kv
