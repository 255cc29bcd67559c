/*
 * Passes heap requests to the runtime and gives a failed one a second try after running the undo
 * trim hook, if one is set. The Raw functions take the address of the caller's pointer and update
 * it along with the block. EmptyString is static storage that such a pointer may hold, so the
 * single-block functions check for it before freeing or resizing.
 */
#include "core/memory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace kv {

char EmptyString[2] = {0, 0};

MemoryState& GetMemoryState() {
  static MemoryState state;
  return state;
}

namespace {

bool IsEmptyStringBlock(const void* p) { return p == static_cast<const void*>(EmptyString); }

// One request to the runtime; tests may make the next requests fail.
void* RuntimeRealloc(void* block, size_t size) {
  MemoryState& state = GetMemoryState();
  // Each simulated failure uses up one request: a count of 1 lets MemAlloc succeed on its retry,
  // while 2 makes it return null.
  if (state.simulatedFailures > 0) {
    --state.simulatedFailures;
    return nullptr;
  }
  // A request for 0 bytes still yields a block, so null always means failure.
  return block ? std::realloc(block, size ? size : 1) : std::malloc(size ? size : 1);
}

}  // namespace

void ReleaseUndoMemory() {
  if (UndoTrimFn trim = GetMemoryState().undoTrim) trim();
}

void* MemAlloc(size_t size) {
  void* p = RuntimeRealloc(nullptr, size);
  if (!p) {
    ReleaseUndoMemory();
    p = RuntimeRealloc(nullptr, size);
  }
  return p;
}

void* MemAllocZero(size_t size) {
  void* p = MemAlloc(size);
  if (p) std::memset(p, 0, size);
  return p;
}

void* ReallocWithRetry(void* block, size_t size) {
  // realloc accepts only heap blocks, so the static string is treated as no block and a fresh one
  // is allocated.
  if (IsEmptyStringBlock(block)) block = nullptr;
  void* p = RuntimeRealloc(block, size);
  if (!p) {
    ReleaseUndoMemory();
    p = RuntimeRealloc(block, size);
  }
  return p;
}

size_t BlockSize(const void* block) {
  if (!block) return 0;
  if (IsEmptyStringBlock(block)) return 2;
  // May exceed the size requested, since the allocator rounds up.
  return malloc_usable_size(const_cast<void*>(block));
}

void FreeAndNullRaw(void** field) {
  if (!*field) return;
  if (!IsEmptyStringBlock(*field)) std::free(*field);
  *field = nullptr;
}

void* ReallocBlockRaw(void** field, size_t size) {
  void* old = IsEmptyStringBlock(*field) ? nullptr : *field;
  void* p = ReallocWithRetry(old, size);
  if (p) *field = p;
  return p;
}

void* ResizeBlockRaw(void** field, size_t newSize, size_t oldSize) {
  // With nothing to keep, the old block goes first, so a failure here leaves the field null; a
  // failed resize below leaves the old block in place.
  if (oldSize == 0 || IsEmptyStringBlock(*field) || !*field) {
    FreeAndNullRaw(field);
    void* p = MemAllocZero(newSize);
    *field = p;
    return p;
  }
  void* p = ReallocWithRetry(*field, newSize);
  if (!p) return nullptr;
  // Growing from 8 to 20 bytes clears bytes 8 to 19.
  if (newSize > oldSize) std::memset(static_cast<char*>(p) + oldSize, 0, newSize - oldSize);
  *field = p;
  return p;
}

void* AllocArrayRaw(void** field, size_t count, size_t size) {
  FreeAndNullRaw(field);
  if (count == 0 || size == 0) return nullptr;
  void* p = MemAllocZero(count * size);
  *field = p;
  return p;
}

void** AllocArray2DRaw(void*** field, size_t elementSize, int rows, int columns) {
  FreeArray2DRaw(field);
  if (rows <= 0) return nullptr;
  void** table = static_cast<void**>(MemAllocZero(sizeof(void*) * static_cast<size_t>(rows)));
  if (!table) return nullptr;
  size_t rowBytes = elementSize * static_cast<size_t>(columns > 0 ? columns : 0);
  // All rows share one block: with 8-byte elements and 3 columns, row 2 starts at byte 48.
  char* data = static_cast<char*>(MemAllocZero(rowBytes * static_cast<size_t>(rows)));
  if (!data) {
    std::free(table);
    return nullptr;
  }
  for (int i = 0; i < rows; ++i) table[i] = data + rowBytes * static_cast<size_t>(i);
  *field = table;
  return table;
}

void FreeArray2DRaw(void*** field) {
  if (!*field) return;
  std::free((*field)[0]);  // row 0 is the data block
  std::free(*field);
  *field = nullptr;
}

void SwapDoubles(double& a, double& b) {
  double t = a;
  a = b;
  b = t;
}

}  // namespace kv
