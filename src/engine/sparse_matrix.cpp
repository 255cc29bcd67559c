// Sparse LU factorisation of the circuit matrix.
//
// Storage: every structurally non-zero element sits in two singly linked
// lists, its row (ordered by column) and its column (ordered by row). Once
// an ordering ends, internal position k holds the k-th pivot.
//
// Factors (Crout form): the lower part keeps the unscaled column below each
// pivot, the diagonal holds the reciprocal pivot, the upper part holds the
// unit-upper factor (the pivot row divided by the pivot). Ordering eliminates
// right-looking on the lists while it chooses pivots; its result is then
// compiled into flat arrays, and later factorisations with the same order
// run left-looking column by column over those arrays, leaving the loaded
// element values as they are.
#include "engine/sparse_matrix.h"

#include "platform/memory_status.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

// The sweeps and the solve are compiled for AVX2 and for any processor, and
// the loader picks one. clang (14) gives the picker a name other files cannot
// call, so a clang build compiles the one plain function.
#if defined(__clang__)
#define KV_AVX2_CLONES
#else
#define KV_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif

namespace kv {

namespace {

constexpr int kMinCapacity = 6;
constexpr int kMaxTies = 100;          // tied diagonal candidates kept by the quick search
constexpr int kTiesMultiplier = 5;     // a search stops after 5 x (smallest product) ties
constexpr double kClampLow = 1e-100;   // the factor and solve keep magnitudes in
constexpr double kClampHigh = 1e100;   // [1e-100, 1e100] so no value under- or overflows
// Above this many multiply-adds a refactorisation runs column by column: the
// program of steps (20 bytes each) would no longer be read from the caches.
constexpr long long kLargestStepProgram = 1 << 16;
// An ordering of more elements than this frees enough to give back to the
// system (some megabytes); a smaller one is not worth the allocator's walk.
constexpr int kLargeStructure = 1 << 16;

// Values keep their sign; 0 stays 0 (a true zero means a missing coupling).
// The common case, a magnitude inside the range, costs two compares of the
// magnitude; a zero (a coupling absent at this load) and a NaN fail both
// and are returned as they are.
inline double Clamp(double v) {
  const double magnitude = std::fabs(v);
  if (magnitude >= kClampLow && magnitude <= kClampHigh) [[likely]] return v;
  if (magnitude == 0.0 || std::isnan(v)) return v;
  return std::copysign(magnitude < kClampLow ? kClampLow : kClampHigh, v);
}

// Clamp(v) != v: a value that Clamp would move, or a NaN.
inline bool ClampMoves(double v) {
  const double magnitude = std::fabs(v);
  return !(magnitude >= kClampLow && magnitude <= kClampHigh) && magnitude != 0.0;
}

// 1 / (re + j im), dividing by the larger of |re| and |im| first so that
// neither the squares nor the quotient overflow.
inline void ComplexReciprocal(double re, double im, double* outRe, double* outIm) {
  if (std::fabs(re) >= std::fabs(im)) {
    const double r = im / re;
    const double d = re + im * r;
    *outRe = 1.0 / d;
    *outIm = -r / d;
  } else {
    const double r = re / im;
    const double d = im + re * r;
    *outRe = r / d;
    *outIm = -1.0 / d;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation, growth, destruction

int SparseMatrix::Create(SparseMatrix** out, double relThreshold, double absThreshold) {
  int error = 0;
  *out = Allocate(0, true, &error, relThreshold, absThreshold);
  return error;
}

SparseMatrix* SparseMatrix::Allocate(int size, bool complex, int* error, double relThreshold,
                                     double absThreshold) {
  *error = 0;
  if (size < 0) {
    *error = kBadSize;
    return nullptr;
  }
  SparseMatrix* m = new (std::nothrow) SparseMatrix();
  if (!m) {
    *error = kNoMemory;
    return nullptr;
  }
  m->relativeThreshold_ = relThreshold;
  m->absoluteThreshold_ = absThreshold;
  const int err = m->Init(size, complex);
  if (err) {
    delete m;
    *error = err;
    return nullptr;
  }
  return m;
}

int SparseMatrix::Init(int size, bool complex) {
  complex_ = complex;
  wasComplex_ = complex;
  capacity_ = std::max(size, kMinCapacity);
  externalCapacity_ = capacity_;
  try {
    const size_t n = static_cast<size_t>(capacity_) + 1;
    diagonal_.assign(n, nullptr);
    colHeads_.assign(n, nullptr);
    rowHeads_.assign(n, nullptr);
    internalToExternalRow_.resize(n);
    internalToExternalCol_.resize(n);
    for (size_t i = 0; i < n; ++i) internalToExternalRow_[i] = internalToExternalCol_[i] = int32_t(i);
    realDirectAddressing_.assign(n, 0);
    pivotAboveThreshold_.assign(n, 0);
    externalToInternalRow_.assign(static_cast<size_t>(externalCapacity_) + 1, -1);
    externalToInternalCol_.assign(static_cast<size_t>(externalCapacity_) + 1, -1);
    scratch_.assign(2 * n, 0.0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return 0;
}

SparseMatrix::~SparseMatrix() = default;

void SparseMatrix::Destroy() { delete this; }

// Elements live in blocks of equal size, the elements' and the fill-ins' in
// blocks of their own, so that an element has a number (its block and its
// place there) and the fill-ins can be given back together.
SparseElement* SparseMatrix::NewElement(bool fillin, uint32_t* number) {
  ElementPool& pool = pools_[fillin ? 1 : 0];
  if (pool.used == kBlockElements) {
    SparseElement* block = new (std::nothrow) SparseElement[kBlockElements];
    if (!block) return nullptr;
    try {
      fillinBlock_.reserve(blocks_.size() + 1);
      blocks_.emplace_back(block);
      fillinBlock_.push_back(fillin);
    } catch (const std::bad_alloc&) {
      delete[] block;
      return nullptr;
    }
    pool.block = uint32_t(blocks_.size() - 1);
    pool.used = 0;
  }
  const uint32_t at = pool.block << kBlockShift | pool.used++;
  SparseElement* e = ElementAt(at);
  *e = SparseElement{};
  if (number) *number = at;
  return e;
}

uint32_t SparseMatrix::ElementsInBlock(size_t block) const {
  if (!blocks_[block]) return 0;
  for (const ElementPool& pool : pools_)
    if (pool.block == block) return pool.used;
  return kBlockElements;
}

int SparseMatrix::GrowExternal(int ext) {
  if (ext <= externalCapacity_) return 0;
  const int newCapacity = std::max(ext, static_cast<int>(1.5 * externalCapacity_));
  try {
    externalToInternalRow_.resize(static_cast<size_t>(newCapacity) + 1, -1);
    externalToInternalCol_.resize(static_cast<size_t>(newCapacity) + 1, -1);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  externalCapacity_ = newCapacity;
  return 0;
}

int SparseMatrix::GrowInternal(int newSize) {
  if (newSize <= capacity_) return 0;
  const int newCapacity = std::max(newSize, static_cast<int>(1.5 * capacity_));
  const size_t n = static_cast<size_t>(newCapacity) + 1;
  try {
    diagonal_.resize(n, nullptr);
    colHeads_.resize(n, nullptr);
    rowHeads_.resize(n, nullptr);
    const size_t old = internalToExternalRow_.size();
    internalToExternalRow_.resize(n);
    internalToExternalCol_.resize(n);
    for (size_t i = old; i < n; ++i) internalToExternalRow_[i] = internalToExternalCol_[i] = int32_t(i);
    realDirectAddressing_.resize(n, 0);
    pivotAboveThreshold_.resize(n, 0);
    scratch_.resize(2 * n, 0.0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  capacity_ = newCapacity;
  // The ordering vectors are rebuilt at the next ordering.
  orderingVectorsReady_ = false;
  return 0;
}

// Internal number of an external equation; a number seen for the first time
// receives the next internal number as both row and column.
int SparseMatrix::Translate(int ext) {
  int32_t internal = externalToInternalRow_[ext];
  if (internal >= 0) return internal;
  const int next = size_ + 1;
  if (const int err = GrowInternal(next)) return -err;
  size_ = next;
  externalToInternalRow_[ext] = externalToInternalCol_[ext] = next;
  internalToExternalRow_[next] = internalToExternalCol_[next] = ext;
  return next;
}

int SparseMatrix::ExternalToInternalRow(int ext) const {
  if (ext < 0 || ext > externalCapacity_) return -1;
  return externalToInternalRow_[ext];
}

int SparseMatrix::ExternalToInternalCol(int ext) const {
  if (ext < 0 || ext > externalCapacity_) return -1;
  return externalToInternalCol_[ext];
}

// ---------------------------------------------------------------------------
// Elements

SparseElement* SparseMatrix::CreateElement(int row, int col, SparseElement* prevInCol, bool fillin) {
  if (!fillin) {
    try {
      loaded_.push_back(nullptr);
    } catch (const std::bad_alloc&) {
      error_ = kNoMemory;
      return nullptr;
    }
  }
  SparseElement* e = NewElement(fillin);
  if (!e) {
    if (!fillin) loaded_.pop_back();
    error_ = kNoMemory;
    return nullptr;
  }
  if (!fillin) loaded_.back() = e;
  e->row = row;
  e->col = col;
  if (prevInCol) {
    e->nextInCol = prevInCol->nextInCol;
    prevInCol->nextInCol = e;
  } else {
    e->nextInCol = colHeads_[col];
    colHeads_[col] = e;
  }
  if (row == col) diagonal_[row] = e;
  if (fillin) {
    ++fillinCount_;
  } else {
    ++elementCount_;
  }
  return e;
}

struct SparseMatrix::CompiledLU {
  int n = 0;
  // The real refactorisation runs column by column (RealColumnSweep) rather
  // than through the program of steps, and the complex one scatters every
  // column.
  bool columns = false;
  std::vector<int32_t> lStart, lRow;  // lower part by columns, rows ascending
  // The lower part by rows, columns ascending: each entry's column and slot.
  std::vector<int32_t> lrStart, lrCol, lrSlot;
  // Most rows of the lower part end in the column just before their own (the
  // order runs along chains of the circuit).
  bool chains = false;
  std::vector<int32_t> uStart, uCol;  // upper part by rows, columns ascending
  // The upper part by columns, rows ascending: each entry's row and offset in
  // the row-ordered upper part.
  std::vector<int32_t> ucStart, ucRow, ucOffset;
  int32_t lBase = 0, uBase = 0, slots = 0;
  std::vector<double> values;
  // Columns updated in place: the slot each update writes, in update order.
  std::vector<int32_t> targetStart, target;
  // The real sweep's program, by column. A multiplier (the upper entry of
  // row i in the column, scaled by row i's reciprocal pivot) is one step per
  // update it makes off the diagonal: the slot of the upper entry, the slot of
  // the multiplier's row i (or of the 1 that follows the slots, when an
  // earlier step has scaled the entry already), the slot the update writes
  // and the slot of column i's lower part it multiplies, and the slot of
  // column i's lower part that updates the column's pivot (the 0 that
  // follows the slots where there is none, or after the first step). A
  // multiplier without an update off the diagonal writes a spare slot with
  // the 0 (so that every step is alike and the sweep needs no branch in a
  // step); one that updates nothing at all (its row's lower part is empty)
  // only scales its entry, after the steps. The pivot is updated apart so
  // that the sweep keeps it in a register: in a chain of columns each pivot
  // waits for the one before, and a pass through memory would lengthen that
  // wait.
  struct Step {
    int32_t upper, row, target, lower, diagonal;
  };
  struct Scale {
    int32_t upper, row;
  };
  std::vector<Step> steps;
  std::vector<int32_t> stepStart;
  std::vector<Scale> scales;
  std::vector<int32_t> scaleStart;
  // After the slots: the 0, the 1, and the spare slots that the steps
  // without an update write in turn (had they all shared one, each would
  // wait for the one before).
  static constexpr int32_t kSpares = 8;
  int32_t Zero() const { return slots; }
  int32_t One() const { return slots + 1; }
  int32_t Spare(int k) const { return slots + 2 + k % kSpares; }
  size_t RealValueCount() const { return size_t(slots) + 2 + kSpares; }
  // The slot of each loaded element (SparseMatrix::loaded_), in that order.
  std::vector<int32_t> gatherTo;

  // The slot of an internal position, or -1 outside the pattern.
  int32_t SlotInPattern(int row, int col) const {
    if (row == col) return row;
    const int32_t slot = Slot(row, col);
    if (row > col) {
      const int32_t p = slot - lBase;
      return p < lStart[col + 1] && lRow[size_t(p)] == row ? slot : -1;
    }
    const int32_t p = slot - uBase;
    return p < uStart[row + 1] && uCol[size_t(p)] == col ? slot : -1;
  }
  // Slot of the element at an internal position inside the pattern.
  int32_t Slot(int row, int col) const {
    if (row == col) return row;
    if (row > col) {
      const int32_t* first = lRow.data() + lStart[col];
      return lBase + int32_t(std::lower_bound(first, lRow.data() + lStart[col + 1], row) - lRow.data());
    }
    const int32_t* first = uCol.data() + uStart[row];
    return uBase + int32_t(std::lower_bound(first, uCol.data() + uStart[row + 1], col) - uCol.data());
  }
};

// Links every element into its row and its column, rows ordered by column and
// columns by row, from the blocks.
void SparseMatrix::RelinkElements() {
  for (int p = 1; p <= size_; ++p) {
    rowHeads_[p] = colHeads_[p] = nullptr;
    diagonal_[p] = nullptr;
  }
  for (size_t b = 0; b < blocks_.size(); ++b) {
    SparseElement* block = blocks_[b].get();
    for (uint32_t k = 0, n = ElementsInBlock(b); k < n; ++k) {
      SparseElement* e = block + k;
      e->nextInRow = rowHeads_[e->row];
      rowHeads_[e->row] = e;
    }
  }
  // Pushing the rows' elements from the last row up at the heads of their
  // columns leaves every column ordered by row, and the rows then follow.
  for (int r = size_; r >= 1; --r) {
    for (SparseElement* e = rowHeads_[r]; e; e = e->nextInRow) {
      e->nextInCol = colHeads_[e->col];
      colHeads_[e->col] = e;
      if (e->row == e->col) diagonal_[e->row] = e;
    }
  }
  LinkRows();
}

// Once an order is compiled its fill-ins are of no further use to the
// factorisations (their positions are in the compiled pattern), so they are
// given back; a handed-out position gets an element of its own
// (GetElement), and a new ordering makes them again first (RestoreFillins).
void SparseMatrix::ReleaseFillins() {
  bool any = false;
  for (size_t b = 0; b < blocks_.size(); ++b) any |= fillinBlock_[b] && blocks_[b];
  if (!any) return;
  for (size_t b = 0; b < blocks_.size(); ++b)
    if (fillinBlock_[b]) blocks_[b].reset();
  pools_[1] = ElementPool{};
  fillinsReleased_ = true;
  RelinkElements();
  ReturnFreeMemory();
}

// What a large ordering freed goes back to the system (the allocator would
// keep it), so that the arrays made next do not come on top of it.
void SparseMatrix::ReturnFreeMemory() const {
  if (elementCount_ + fillinCount_ > kLargeStructure) platform::ReturnFreeMemory();
}

// The fill-ins of the compiled order again, as elements of value 0, so that
// a new ordering starts from the structure the last one left.
int SparseMatrix::RestoreFillins() {
  if (!fillinsReleased_) return 0;
  fillinsReleased_ = false;
  if (!compiled_) return 0;
  const CompiledLU& c = *compiled_;
  auto add = [this](int row, int col) {
    SparseElement* e = NewElement(true);
    if (!e) return false;
    e->row = row;
    e->col = col;
    return true;
  };
  for (int j = 1; j <= c.n; ++j) {
    // The pattern of column j by rows: above the diagonal, the pivot, below.
    const SparseElement* e = colHeads_[j];
    auto holds = [&e](int row) {
      while (e && e->row < row) e = e->nextInCol;
      return e && e->row == row;
    };
    for (int32_t q = c.ucStart[j]; q < c.ucStart[j + 1]; ++q)
      if (!holds(c.ucRow[q]) && !add(c.ucRow[q], j)) return kNoMemory;
    if (!holds(j) && !add(j, j)) return kNoMemory;
    for (int32_t p = c.lStart[j]; p < c.lStart[j + 1]; ++p)
      if (!holds(c.lRow[p]) && !add(c.lRow[p], j)) return kNoMemory;
  }
  RelinkElements();
  return 0;
}

SparseElement* SparseMatrix::GetElement(int row, int col) {
  if (row <= 0 || col <= 0) return &groundElement_;
  const int largest = std::max(row, col);
  if (int err = GrowExternal(largest)) {
    error_ = err;
    return nullptr;
  }
  if (Translate(row) < 0 || Translate(col) < 0) {
    error_ = kNoMemory;
    return nullptr;
  }
  // After an ordering the row and column maps differ.
  const int r = externalToInternalRow_[row];
  const int c = externalToInternalCol_[col];
  largestExternal_ = std::max(largestExternal_, largest);

  SparseElement* prev = nullptr;
  SparseElement* e = r == c ? diagonal_[r] : nullptr;
  if (!e) {
    e = colHeads_[c];
    while (e && e->row < r) {
      prev = e;
      e = e->nextInCol;
    }
    if (e && e->row != r) e = nullptr;
  }
  if (e) {
    // After an ordering the position may be a fill-in, which the loads have
    // not written so far: the refactorisation must gather it from now on.
    if (rowListsBuilt_) {
      try {
        loaded_.push_back(e);
      } catch (const std::bad_alloc&) {
        error_ = kNoMemory;
        return nullptr;
      }
      gatherStale_ = true;
    }
    return e;
  }

  // A fill-in of the compiled order, given back since: the position is no
  // new structure, and the element made for it is loaded from now on.
  const bool fillinPosition = fillinsReleased_ && compiled_ && r <= compiled_->n && c <= compiled_->n &&
                              compiled_->SlotInPattern(r, c) >= 0;
  SparseElement* created = CreateElement(r, c, prev, false);
  if (!created) return nullptr;
  if (fillinPosition) {
    --elementCount_;
    gatherStale_ = true;
  }
  if (rowListsBuilt_) {
    // A new element after the first ordering changes the structure: the
    // present pivot order may no longer fit it.
    SparseElement* before = nullptr;
    SparseElement* x = rowHeads_[r];
    while (x && x->col < c) {
      before = x;
      x = x->nextInRow;
    }
    created->nextInRow = x;
    if (before) {
      before->nextInRow = created;
    } else {
      rowHeads_[r] = created;
    }
    if (!fillinPosition) orderingNeeded_ = true;
  }
  return created;
}

double* SparseMatrix::LoadCell(SparseElement* e) {
  if (slotLoading_ && compiled_ && e != &groundElement_) {
    const CompiledLU& c = *compiled_;
    if (e->row >= 1 && e->col >= 1 && e->row <= c.n && e->col <= c.n) {
      // An element made after the compilation lies outside the pattern.
      const int32_t slot = c.SlotInPattern(e->row, e->col);
      if (slot >= 0) return loadValues_.data() + slot;
    }
    cellsOutsideSlots_ = true;
  }
  return &e->real;
}

// Every element lives in one of the blocks, so clearing the blocks from end
// to end clears them all in memory order; slots not handed out yet are reset
// anyway when they are.
void SparseMatrix::ZeroElements(bool imag) {
  for (size_t b = 0; b < blocks_.size(); ++b) {
    SparseElement* e = blocks_[b].get();
    const int n = int(ElementsInBlock(b));
    if (imag) {
      for (int i = 0; i < n; ++i) e[i].real = e[i].imag = 0.0;
    } else {
      for (int i = 0; i < n; ++i) e[i].real = 0.0;
    }
  }
}

// A new order is chosen on the element lists: the slot values go back to
// their elements, every other element (fill-ins of the former order among
// them) starting from 0 as after a clear.
void SparseMatrix::MoveSlotValuesToElements() {
  if (!cellsOutsideSlots_) ZeroElements(complex_ || wasComplex_);
  // Every element at a position of the pattern takes its slot's value; one
  // made since (a new equation, a new position) has none.
  const CompiledLU& c = *compiled_;
  for (int j = 1; j <= c.n && j <= size_; ++j) {
    for (SparseElement* e = colHeads_[j]; e; e = e->nextInCol) {
      if (e->row > c.n) continue;
      const int32_t slot = c.SlotInPattern(e->row, j);
      if (slot >= 0) e->real = loadValues_[size_t(slot)];
    }
  }
  valuesInSlots_ = false;
}

void SparseMatrix::Clear() {
  valuesInSlots_ = slotLoading_ && compiled_ && !complex_;
  if (!valuesInSlots_ || cellsOutsideSlots_) ZeroElements(complex_ || wasComplex_);
  if (valuesInSlots_) std::fill(loadValues_.begin(), loadValues_.end(), 0.0);
  groundElement_.real = 0.0;
  groundElement_.imag = 0.0;
  error_ = 0;
  factored_ = false;
  failedInKeptOrder_ = false;
  singularRow_ = 0;
  singularCol_ = 0;
  wasComplex_ = complex_;
}

double SparseMatrix::Magnitude(const SparseElement* e) const {
  return complex_ ? std::fabs(e->real) + std::fabs(e->imag) : std::fabs(e->real);
}

void SparseMatrix::RecordSingular(int step) {
  error_ = kSingular;
  singularRow_ = internalToExternalRow_[step];
  singularCol_ = internalToExternalCol_[step];
}

// ---------------------------------------------------------------------------
// Factorisation entry points

int SparseMatrix::OrderAndFactor(double gmin, bool gminStepping) {
  complex_ = false;
  reciprocalsInRange_ = false;
  failedInKeptOrder_ = false;
  if (orderingNeeded_) {
    // The ordering starts from the elements: the fill-ins made again (GMIN
    // goes on their diagonals too), the loaded values moved there.
    if ((error_ = RestoreFillins())) return error_;
    if (valuesInSlots_) MoveSlotValuesToElements();
  }
  if (gminStepping && gmin != 0.0) {
    if (valuesInSlots_) {
      // Slot k of 1 .. n is the diagonal of pivot k.
      for (int i = 1; i <= compiled_->n; ++i) loadValues_[size_t(i)] += gmin;
    } else {
      for (int i = 1; i <= size_; ++i) {
        if (diagonal_[i]) diagonal_[i]->real += gmin;
      }
    }
  }
  error_ = orderingNeeded_ ? OrderAndFactorFrom(1) : FactorInOrder();
  return error_;
}

int SparseMatrix::Factor() {
  if (orderingNeeded_ && (error_ = RestoreFillins())) return error_;
  if (valuesInSlots_) MoveSlotValuesToElements();
  complex_ = true;
  reciprocalsInRange_ = false;
  failedInKeptOrder_ = false;
  error_ = orderingNeeded_ ? OrderAndFactorFrom(1) : FactorInOrder();
  return error_;
}

// ---------------------------------------------------------------------------
// The compiled elimination
//
// Slots: 1 .. n the reciprocal pivots, then the lower part by columns, then
// the upper part by rows; in complex mode each slot is a pair of doubles.
// The refactorisation runs left-looking, one column at a time: each upper
// entry of the column, in row order, becomes its multiplier and subtracts its
// multiple of the lower part of that row's column from the column. A column
// with many updates for its size (direct addressing) is scattered into the
// dense scratch vector for that and gathered back; any other column is
// updated in place through the slot list compiled for it. Fill-in never
// leaves the compiled pattern, so the sweep needs no search and no
// allocation.


// Runs after an ordering, while the element lists hold its factors in pivot
// order: lays out the pattern, copies the factors, chooses the clamping steps
// and lists the loaded elements.
int SparseMatrix::Compile() {
  try {
    if (!compiled_) compiled_ = std::make_unique<CompiledLU>();
    CompiledLU& c = *compiled_;
    const int n = c.n = size_;
    c.lStart.assign(size_t(n) + 2, 0);
    c.uStart.assign(size_t(n) + 2, 0);
    c.ucStart.assign(size_t(n) + 2, 0);
    for (int j = 1; j <= n; ++j) {
      int lower = 0, upper = 0;
      for (const SparseElement* e = diagonal_[j]->nextInCol; e; e = e->nextInCol) ++lower;
      for (const SparseElement* e = diagonal_[j]->nextInRow; e; e = e->nextInRow) {
        ++upper;
        ++c.ucStart[e->col + 1];
      }
      c.lStart[j + 1] = c.lStart[j] + lower;
      c.uStart[j + 1] = c.uStart[j] + upper;
    }
    for (int j = 1; j <= n; ++j) c.ucStart[j + 1] += c.ucStart[j];
    const int32_t lowerCount = c.lStart[n + 1], upperCount = c.uStart[n + 1];
    c.lRow.resize(size_t(lowerCount));
    c.uCol.resize(size_t(upperCount));
    c.ucRow.resize(size_t(upperCount));
    c.ucOffset.resize(size_t(upperCount));
    c.lBase = n + 1;
    c.uBase = c.lBase + lowerCount;
    c.slots = c.uBase + upperCount;
    const int stride = complex_ ? 2 : 1;
    c.values.assign(std::max(size_t(stride) * size_t(c.slots), c.RealValueCount()), 0.0);
    double* v = c.values.data();
    auto copy = [&](int32_t slot, const SparseElement* e) {
      v[stride * slot] = e->real;
      if (stride == 2) v[2 * slot + 1] = e->imag;
    };
    std::vector<int32_t> next(c.ucStart.begin(), c.ucStart.end());
    for (int j = 1; j <= n; ++j) {
      copy(j, diagonal_[j]);
      int32_t p = c.lStart[j];
      for (const SparseElement* e = diagonal_[j]->nextInCol; e; e = e->nextInCol, ++p) {
        c.lRow[p] = e->row;
        copy(c.lBase + p, e);
      }
      p = c.uStart[j];
      for (const SparseElement* e = diagonal_[j]->nextInRow; e; e = e->nextInRow, ++p) {
        c.uCol[p] = e->col;
        copy(c.uBase + p, e);
        const int32_t q = next[e->col]++;
        c.ucRow[q] = j;
        c.ucOffset[q] = p;
      }
    }
    // Direct addressing (with clamping) where the column's updates outweigh
    // its own elements: Nc elements, Nm of them above the diagonal, No the
    // lower-part elements of the columns those rows pivot.
    for (int j = 1; j <= n; ++j) {
      const long long nm = c.ucStart[j + 1] - c.ucStart[j];
      const long long nc = nm + 1 + (c.lStart[j + 1] - c.lStart[j]);
      long long no = 0;
      for (int32_t q = c.ucStart[j]; q < c.ucStart[j + 1]; ++q) {
        const int i = c.ucRow[q];
        no += c.lStart[i + 1] - c.lStart[i];
      }
      realDirectAddressing_[j] = (3 * nc - 2 * nm < nm + no) ? 1 : 0;
    }
    // The sweep: a program of steps while it stays small enough to be read
    // from the caches, columns through the dense work vector beyond.
    long long updates = 0;
    for (int j = 1; j <= n; ++j) {
      for (int32_t q = c.ucStart[j]; q < c.ucStart[j + 1]; ++q) {
        const int i = c.ucRow[q];
        updates += c.lStart[i + 1] - c.lStart[i];
      }
    }
    c.columns = sweep_ == RefactorSweep::kColumns ||
                (sweep_ == RefactorSweep::kAutomatic && updates > kLargestStepProgram);
    // The lower part by rows serves the forward substitution of the program
    // of steps; the column sweep's solve runs by columns (one array less).
    for (auto* list : {&c.lrStart, &c.lrCol, &c.lrSlot}) {
      list->clear();
      list->shrink_to_fit();
    }
    c.chains = false;
    if (!c.columns) {
      c.lrStart.assign(size_t(n) + 2, 0);
      for (int32_t p = 0; p < lowerCount; ++p) ++c.lrStart[c.lRow[p] + 1];
      for (int j = 1; j <= n; ++j) c.lrStart[j + 1] += c.lrStart[j];
      c.lrCol.resize(size_t(lowerCount));
      c.lrSlot.resize(size_t(lowerCount));
      std::copy(c.lrStart.begin(), c.lrStart.end(), next.begin());
      for (int j = 1; j <= n; ++j) {
        for (int32_t p = c.lStart[j]; p < c.lStart[j + 1]; ++p) {
          const int32_t q = next[c.lRow[p]]++;
          c.lrCol[q] = j;
          c.lrSlot[q] = c.lBase + p;
        }
      }
      int chained = 0;
      for (int k = 2; k <= n; ++k) chained += c.lrStart[k] != c.lrStart[k + 1] && c.lrCol[c.lrStart[k + 1] - 1] == k - 1;
      c.chains = 2 * chained > n;
    }
    if (c.columns) {
      // The column sweep reads the pattern alone.
      for (auto* list : {&c.targetStart, &c.target, &c.stepStart, &c.scaleStart}) {
        list->clear();
        list->shrink_to_fit();
      }
      c.steps.clear();
      c.steps.shrink_to_fit();
      c.scales.clear();
      c.scales.shrink_to_fit();
    } else {
      // Every column's update slots, in update order (the real sweep updates
      // every column in place; the complex one scatters the direct columns).
      c.targetStart.assign(size_t(n) + 2, 0);
      c.target.clear();
      std::vector<int32_t>& where = next;  // slot of each row of the present column
      for (int j = 1; j <= n; ++j) {
        c.targetStart[j] = int32_t(c.target.size());
        for (int32_t q = c.ucStart[j]; q < c.ucStart[j + 1]; ++q) where[c.ucRow[q]] = c.uBase + c.ucOffset[q];
        where[j] = j;
        for (int32_t p = c.lStart[j]; p < c.lStart[j + 1]; ++p) where[c.lRow[p]] = c.lBase + p;
        for (int32_t q = c.ucStart[j]; q < c.ucStart[j + 1]; ++q) {
          const int i = c.ucRow[q];
          for (int32_t p = c.lStart[i]; p < c.lStart[i + 1]; ++p) c.target.push_back(where[c.lRow[p]]);
        }
      }
      c.targetStart[n + 1] = int32_t(c.target.size());
      c.steps.clear();
      c.scales.clear();
      c.stepStart.assign(size_t(n) + 2, 0);
      c.scaleStart.assign(size_t(n) + 2, 0);
      for (int j = 1, k = 0, spare = 0; j <= n; ++j) {
        c.stepStart[j] = int32_t(c.steps.size());
        c.scaleStart[j] = int32_t(c.scales.size());
        for (int32_t q = c.ucStart[j]; q < c.ucStart[j + 1]; ++q) {
          const int i = c.ucRow[q];
          const int32_t upper = c.uBase + c.ucOffset[q];
          if (c.lStart[i] == c.lStart[i + 1]) {
            c.scales.push_back({upper, i});
            continue;
          }
          int32_t diagonal = c.Zero();
          const size_t first = c.steps.size();
          for (int32_t p = c.lStart[i]; p < c.lStart[i + 1]; ++p, ++k) {
            const int32_t t = c.target[size_t(k)];
            if (t == j) {
              diagonal = c.lBase + p;
            } else {
              c.steps.push_back({upper, c.steps.size() == first ? i : c.One(), t, c.lBase + p, c.Zero()});
            }
          }
          if (c.steps.size() == first) c.steps.push_back({upper, i, c.Spare(spare++), c.Zero(), c.Zero()});
          c.steps[first].diagonal = diagonal;
        }
      }
      c.stepStart[n + 1] = int32_t(c.steps.size());
      c.scaleStart[n + 1] = int32_t(c.scales.size());
    }
    if (slotLoading_) {
      // The slots themselves are made once the fill-ins are given back.
      loadValues_.clear();
      loadValues_.shrink_to_fit();
      valuesInSlots_ = cellsOutsideSlots_ = false;
      ++layoutVersion_;
    }
  } catch (const std::bad_alloc&) {
    compiled_.reset();
    return kNoMemory;
  }
  return GatherList();
}

int SparseMatrix::GatherList() {
  CompiledLU& c = *compiled_;
  try {
    c.gatherTo.resize(loaded_.size());
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  for (size_t k = 0; k < loaded_.size(); ++k) c.gatherTo[k] = c.Slot(loaded_[k]->row, loaded_[k]->col);
  gatherStale_ = false;
  return 0;
}

// A pivot of the kept order fails when it is exactly zero, or when it has
// fallen to the absolute threshold (the smallest acceptable pivot) although
// the order was chosen with a larger one: such a pivot is most likely what is
// left of a cancellation, and its reciprocal would swamp the solution. A new
// order avoids it if the circuit allows.
bool SparseMatrix::PivotFails(bool zero, double magnitude, int step) const {
  return zero || (pivotAboveThreshold_[step] && magnitude <= absoluteThreshold_);
}

// Sets every slot to the value loaded at its position (pairs in complex
// mode), 0 where no load writes.
int SparseMatrix::GatherValues() {
  CompiledLU& c = *compiled_;
  const size_t count = (complex_ ? 2 : 1) * size_t(c.slots);
  if (c.values.size() < count) {
    try {
      c.values.resize(count);
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
  }
  double* const v = c.values.data();
  if (valuesInSlots_ && !complex_) {
    std::copy(loadValues_.begin(), loadValues_.end(), v);
    return 0;
  }
  std::fill(v, v + count, 0.0);
  if (complex_) {
    for (size_t k = 0; k < c.gatherTo.size(); ++k) {
      v[2 * c.gatherTo[k]] = loaded_[k]->real;
      v[2 * c.gatherTo[k] + 1] = loaded_[k]->imag;
    }
  } else {
    for (size_t k = 0; k < c.gatherTo.size(); ++k) v[c.gatherTo[k]] = loaded_[k]->real;
  }
  return 0;
}


// Every column is updated in place through its steps. A direct-addressing
// column clamps as its rule asks (each multiplier, each reciprocal pivot it
// uses and each updated entry), in the same order of operations as a
// scattered column would, so the results are those of scattering. While the
// reciprocal pivots are inside the clamping range, such a column is first
// computed without clamping while its values are tested against the range;
// if all of them lie inside it, every clamp would have left them as they
// are. Otherwise the column starts again from its loaded values (all of them
// again when the values came from the elements) and clamps each value. A
// reciprocal pivot inside the clamping range is its own clamp: the pivots are
// clamped in place only once one has left the range.
//
// A step without a diagonal subtracts mult x 0 from the pivot, which leaves
// it as it is unless the multiplier is not finite (an overflow, which the
// engine reports as a math fault) or the pivot is 0 so far (whose sign
// matters only if it stays 0, and then the step is singular anyway).
namespace {
using Pair = double __attribute__((vector_size(16)));
using PairBits = int64_t __attribute__((vector_size(16)));

// All ones in each lane whose magnitude lies inside the clamping range, where
// Clamp leaves the value as it is; 0 for a zero or a NaN (which Clamp leaves
// too, but the range test cannot tell them apart cheaply).
inline PairBits InClampRange(Pair x) {
  const PairBits magnitude = {INT64_MAX, INT64_MAX};
  const Pair m = Pair(PairBits(x) & magnitude);
  const Pair low = {kClampLow, kClampLow}, high = {kClampHigh, kClampHigh};
  return (m >= low) & (m <= high);
}
}  // namespace

bool SparseMatrix::SweepsColumns() const { return compiled_ && compiled_->columns; }

// Column by column, left-looking: the column's loaded values are scattered
// into the dense work vector, each entry above the diagonal in row order
// becomes its multiplier (scaled by its row's reciprocal pivot) and subtracts
// its multiple of that row's lower part, and the column is gathered into the
// factors. The operations and their order are those of the program of steps,
// so both give the same bits. The loaded values stay where they are until
// the column is gathered (in the slots, or in the factors' own array when
// the loads went into the elements), so a direct-addressing column that meets
// a value outside the clamping range is computed again from them, clamping
// each value, as the program of steps does.
KV_AVX2_CLONES int SparseMatrix::RealColumnSweep() {
  CompiledLU& c = *compiled_;
  if (const int err = GatherValues()) return err;
  double* const v = c.values.data();  // slots 1 .. n: the pivots, then their reciprocals
  const double* const a = v;
  double* const lower = v + c.lBase;
  double* const upper = v + c.uBase;
  const double* const aLower = a + c.lBase;
  const double* const aUpper = a + c.uBase;
  const int32_t* const lStart = c.lStart.data();
  const int32_t* const lRow = c.lRow.data();
  const int32_t* const ucStart = c.ucStart.data();
  const int32_t* const ucRow = c.ucRow.data();
  const int32_t* const ucOffset = c.ucOffset.data();
  const uint8_t* const clamped = realDirectAddressing_.data();
  const double threshold = absoluteThreshold_;
  double* const x = scratch_.data();
  bool pivotsInRange = true;
  for (int j = 1, n = c.n; j <= n; ++j) {
    const int32_t q0 = ucStart[j], q1 = ucStart[j + 1];
    const int32_t p0 = lStart[j], p1 = lStart[j + 1];
    auto scatter = [&] {
      for (int32_t q = q0; q < q1; ++q) x[ucRow[q]] = aUpper[ucOffset[q]];
      x[j] = a[j];
      for (int32_t p = p0; p < p1; ++p) x[lRow[p]] = aLower[p];
    };
    scatter();
    bool careful = false;
    if (!clamped[j]) {
      for (int32_t q = q0; q < q1; ++q) {
        const int i = ucRow[q];
        const double mult = x[i] * v[i];
        x[i] = mult;
        const Pair m = {mult, mult};
        int32_t p = lStart[i];
        const int32_t e = lStart[i + 1];
        for (; p + 1 < e; p += 2) {
          const int32_t r0 = lRow[p], r1 = lRow[p + 1];
          Pair l;
          std::memcpy(&l, lower + p, sizeof l);
          const Pair t = Pair{x[r0], x[r1]} - m * l;
          x[r0] = t[0];
          x[r1] = t[1];
        }
        if (p < e) x[lRow[p]] -= mult * lower[p];
      }
    } else if (pivotsInRange) {
      // Every value the clamps would touch, tested against the range: a
      // zero or a magnitude outside it sends the column to the careful pass.
      // Two rows at a time, so that one test serves two values.
      PairBits inside = {-1, -1};
      for (int32_t q = q0; q < q1; ++q) {
        const int i = ucRow[q];
        const double mult = x[i] * v[i];
        x[i] = mult;
        const Pair m = {mult, mult};
        int32_t p = lStart[i];
        const int32_t e = lStart[i + 1];
        PairBits lanes = InClampRange(Pair{mult, mult});
        for (; p + 1 < e; p += 2) {
          const int32_t r0 = lRow[p], r1 = lRow[p + 1];
          Pair l;
          std::memcpy(&l, lower + p, sizeof l);
          const Pair t = Pair{x[r0], x[r1]} - m * l;
          x[r0] = t[0];
          x[r1] = t[1];
          lanes &= InClampRange(t);
        }
        if (p < e) {
          const double t = x[lRow[p]] - mult * lower[p];
          x[lRow[p]] = t;
          lanes &= InClampRange(Pair{t, t});
        }
        inside &= lanes;
      }
      if (__builtin_ia32_movmskpd(Pair(inside)) != 3) [[unlikely]] {
        scatter();
        careful = true;
      }
    } else {
      careful = true;
    }
    if (careful) {
      for (int32_t q = q0; q < q1; ++q) {
        const int i = ucRow[q];
        if (!pivotsInRange) v[i] = Clamp(v[i]);
        const double mult = Clamp(x[i] * v[i]);
        x[i] = mult;
        for (int32_t p = lStart[i], e = lStart[i + 1]; p < e; ++p) x[lRow[p]] = Clamp(x[lRow[p]] - mult * lower[p]);
      }
    }
    for (int32_t q = q0; q < q1; ++q) upper[ucOffset[q]] = x[ucRow[q]];
    for (int32_t p = p0; p < p1; ++p) lower[p] = x[lRow[p]];
    const double pivot = x[j];
    const double magnitude = std::fabs(pivot);
    if ((!(magnitude > threshold) || pivot == 0.0) && PivotFails(pivot == 0.0, magnitude, j)) [[unlikely]] {
      RecordSingular(j);
      return kSingular;
    }
    const double reciprocal = 1.0 / pivot;
    v[j] = reciprocal;
    if (ClampMoves(reciprocal)) [[unlikely]] pivotsInRange = false;
  }
  reciprocalsInRange_ = pivotsInRange;
  return 0;
}

KV_AVX2_CLONES int SparseMatrix::RealSweep() {
  if (compiled_->columns) return RealColumnSweep();
  if (const int err = GatherValues()) return err;
  CompiledLU& c = *compiled_;
  double* const v = c.values.data();  // slots 1 .. n: the pivots, then their reciprocals
  const double* const loaded = valuesInSlots_ ? loadValues_.data() : nullptr;
  const int32_t* const stepStart = c.stepStart.data();
  const int32_t* const scaleStart = c.scaleStart.data();
  const CompiledLU::Step* const steps = c.steps.data();
  const CompiledLU::Scale* const scales = c.scales.data();
  const int32_t zero = c.Zero();
  const uint8_t* const clamped = realDirectAddressing_.data();
  const double threshold = absoluteThreshold_;
  const int n = c.n;
  bool pivotsInRange = true;
  for (bool trusting = true;; trusting = false) {
    v[zero] = 0.0;
    v[c.One()] = 1.0;
    // A spare slot stays inside the range, so that a clamped step without an
    // update passes the range test.
    for (int k = 0; k < CompiledLU::kSpares; ++k) v[c.Spare(k)] = 1.0;
    pivotsInRange = true;
    bool again = false;
    double lastReciprocal = 0.0;
    for (int j = 1; j <= n; ++j) {
      const CompiledLU::Step* const end = steps + stepStart[j + 1];
      const CompiledLU::Scale* const scalesEnd = scales + scaleStart[j + 1];
      double pivot = v[j];
      if (!clamped[j]) {
        for (const CompiledLU::Step* m = steps + stepStart[j]; m != end; ++m) {
          // The reciprocal of the pivot just before is still in a register.
          const double mult = v[m->upper] * (m->row == j - 1 ? lastReciprocal : v[m->row]);
          v[m->upper] = mult;
          v[m->target] -= mult * v[m->lower];
          pivot -= mult * v[m->diagonal];
        }
        for (const CompiledLU::Scale* m = scales + scaleStart[j]; m != scalesEnd; ++m) v[m->upper] *= v[m->row];
      } else {
        bool careful = !trusting || !pivotsInRange;
        if (!careful) {
          PairBits inside = {-1, -1};
          for (const CompiledLU::Step* m = steps + stepStart[j]; m != end; ++m) {
            const double mult = v[m->upper] * v[m->row];
            const double target = v[m->target] - mult * v[m->lower];
            pivot -= mult * v[m->diagonal];
            v[m->upper] = mult;
            v[m->target] = target;
            inside &= InClampRange(Pair{mult, target}) & InClampRange(Pair{pivot, pivot});
          }
          for (const CompiledLU::Scale* m = scales + scaleStart[j]; m != scalesEnd; ++m) {
            const double x = v[m->upper] * v[m->row];
            v[m->upper] = x;
            inside &= InClampRange(Pair{x, x});
          }
          if (__builtin_ia32_movmskpd(Pair(inside)) != 3) [[unlikely]] {
            if (!loaded) {
              again = true;
              break;
            }
            // The column's entries above and below the diagonal.
            for (int32_t q = c.ucStart[j]; q < c.ucStart[j + 1]; ++q) {
              const int32_t slot = c.uBase + c.ucOffset[q];
              v[slot] = loaded[slot];
            }
            const int32_t lowerFirst = c.lBase + c.lStart[j], lowerEnd = c.lBase + c.lStart[j + 1];
            std::copy(loaded + lowerFirst, loaded + lowerEnd, v + lowerFirst);
            for (int k = 0; k < CompiledLU::kSpares; ++k) v[c.Spare(k)] = 1.0;
            pivot = v[j];
            careful = true;
          }
        }
        if (careful) {
          for (const CompiledLU::Step* m = steps + stepStart[j]; m != end; ++m) {
            if (!pivotsInRange) v[m->row] = Clamp(v[m->row]);
            const double mult = Clamp(v[m->upper] * v[m->row]);
            v[m->upper] = mult;
            if (m->lower != zero) v[m->target] = Clamp(v[m->target] - mult * v[m->lower]);
            if (m->diagonal != zero) pivot = Clamp(pivot - mult * v[m->diagonal]);
          }
          for (const CompiledLU::Scale* m = scales + scaleStart[j]; m != scalesEnd; ++m) {
            if (!pivotsInRange) v[m->row] = Clamp(v[m->row]);
            v[m->upper] = Clamp(v[m->upper] * v[m->row]);
          }
        }
      }
      const double magnitude = std::fabs(pivot);
      // (A pivot above the threshold never fails: one compare in the common case.)
      if ((!(magnitude > threshold) || pivot == 0.0) && PivotFails(pivot == 0.0, magnitude, j)) [[unlikely]] {
        RecordSingular(j);
        return kSingular;
      }
      lastReciprocal = 1.0 / pivot;
      v[j] = lastReciprocal;
      if (ClampMoves(lastReciprocal)) [[unlikely]] pivotsInRange = false;
    }
    if (!again) break;
    if (const int err = GatherValues()) return err;
  }
  reciprocalsInRange_ = pivotsInRange;
  return 0;
}

// Comes after the multiversioned sweeps it calls: clang refuses to make a
// function multiversioned once it has been used.
bool SparseMatrix::LoadIsFactored() const {
  return factorsOfLoad_ && !complex_ && valuesInSlots_ && !gatherStale_ &&
         factoredLoad_.size() == loadValues_.size() &&
         std::memcmp(factoredLoad_.data(), loadValues_.data(), loadValues_.size() * sizeof(double)) == 0;
}

int SparseMatrix::FactorInOrder() {
  factored_ = false;
  if (LoadIsFactored()) {
    reciprocalsInRange_ = factoredReciprocalsInRange_;
    factored_ = true;
    return 0;
  }
  factorsOfLoad_ = false;
  if (gatherStale_) {
    if (const int err = GatherList()) return err;
  }
  const int err = complex_ ? ComplexSweep() : RealSweep();
  if (!err && !complex_ && valuesInSlots_) {
    try {
      factoredLoad_.assign(loadValues_.begin(), loadValues_.end());
      factorsOfLoad_ = true;
      factoredReciprocalsInRange_ = reciprocalsInRange_;
    } catch (const std::bad_alloc&) {
      factoredLoad_.clear();  // the factors stand; only their reuse is lost
    }
  }
  if (err) {
    // The values have moved away from the ones the order was chosen for; the
    // next factorisation (after the caller reloads) chooses a new order, so a
    // matrix that is not singular gets solved instead of failing for good.
    if (err == kSingular) {
      orderingNeeded_ = true;
      failedInKeptOrder_ = true;
    }
    return err;
  }
  factored_ = true;
  return 0;
}

int SparseMatrix::ComplexSweep() {
  if (const int err = GatherValues()) return err;
  CompiledLU& c = *compiled_;
  double* const v = c.values.data();
  double* const d = v;  // reciprocal pivots, pairs
  double* const lower = v + 2 * c.lBase;
  double* const upper = v + 2 * c.uBase;
  const int32_t* const lStart = c.lStart.data();
  const int32_t* const lRow = c.lRow.data();
  const int32_t* const ucStart = c.ucStart.data();
  const int32_t* const ucRow = c.ucRow.data();
  const int32_t* const ucOffset = c.ucOffset.data();
  const int32_t* const target = c.target.data();
  const int32_t* const targetStart = c.targetStart.data();
  double* const x = scratch_.data();
  for (int j = 1; j <= c.n; ++j) {
    const int32_t q0 = ucStart[j], q1 = ucStart[j + 1];
    const int32_t p0 = lStart[j], p1 = lStart[j + 1];
    double pr, pi;
    if (c.columns || realDirectAddressing_[j]) {
      for (int32_t q = q0; q < q1; ++q) {
        x[2 * ucRow[q]] = upper[2 * ucOffset[q]];
        x[2 * ucRow[q] + 1] = upper[2 * ucOffset[q] + 1];
      }
      x[2 * j] = d[2 * j];
      x[2 * j + 1] = d[2 * j + 1];
      for (int32_t p = p0; p < p1; ++p) {
        x[2 * lRow[p]] = lower[2 * p];
        x[2 * lRow[p] + 1] = lower[2 * p + 1];
      }
      for (int32_t q = q0; q < q1; ++q) {
        const int i = ucRow[q];
        const double xr = x[2 * i], xi = x[2 * i + 1];
        const double mr = xr * d[2 * i] - xi * d[2 * i + 1];
        const double mi = xr * d[2 * i + 1] + xi * d[2 * i];
        upper[2 * ucOffset[q]] = mr;
        upper[2 * ucOffset[q] + 1] = mi;
        for (int32_t p = lStart[i], e = lStart[i + 1]; p < e; ++p) {
          const double lr = lower[2 * p], li = lower[2 * p + 1];
          x[2 * lRow[p]] -= mr * lr - mi * li;
          x[2 * lRow[p] + 1] -= mr * li + mi * lr;
        }
      }
      pr = x[2 * j];
      pi = x[2 * j + 1];
      for (int32_t p = p0; p < p1; ++p) {
        lower[2 * p] = x[2 * lRow[p]];
        lower[2 * p + 1] = x[2 * lRow[p] + 1];
      }
    } else {
      const int32_t* t = target + targetStart[j];
      for (int32_t q = q0; q < q1; ++q) {
        const int i = ucRow[q];
        double* const u = upper + 2 * ucOffset[q];
        const double mr = u[0] * d[2 * i] - u[1] * d[2 * i + 1];
        const double mi = u[0] * d[2 * i + 1] + u[1] * d[2 * i];
        u[0] = mr;
        u[1] = mi;
        for (int32_t p = lStart[i], e = lStart[i + 1]; p < e; ++p, ++t) {
          const double lr = lower[2 * p], li = lower[2 * p + 1];
          v[2 * *t] -= mr * lr - mi * li;
          v[2 * *t + 1] -= mr * li + mi * lr;
        }
      }
      pr = d[2 * j];
      pi = d[2 * j + 1];
    }
    if (PivotFails(pr == 0.0 && pi == 0.0, std::fabs(pr) + std::fabs(pi), j)) {
      RecordSingular(j);
      return kSingular;
    }
    ComplexReciprocal(pr, pi, &d[2 * j], &d[2 * j + 1]);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Ordering
//
// The ordering moves no element: rows and columns keep the numbers they had
// when it began, and the position arrays say which row and which column
// stand at each position, so an exchange costs two swaps and the look-up of
// the two new diagonal elements however long the lines are. During it each
// row is an array of its elements with their columns and each column a list,
// both in no particular order. A step's pivot row and column stay as they
// were when it was eliminated (its upper and lower factors); their elements
// are dropped from the active lines they cross the first time a walk meets
// them there. When the ordering ends every element takes its positions as
// its row and column and the lists are sorted again.

int SparseMatrix::LinkRows() {
  for (int i = 1; i <= size_; ++i) rowHeads_[i] = nullptr;
  // Walking the columns from the last one down and pushing each element at
  // the head of its row leaves every row ordered by column.
  for (int j = size_; j >= 1; --j) {
    for (SparseElement* e = colHeads_[j]; e; e = e->nextInCol) {
      e->nextInRow = rowHeads_[e->row];
      rowHeads_[e->row] = e;
    }
  }
  rowListsBuilt_ = true;
  return 0;
}

int SparseMatrix::CreateOrderingVectors() {
  try {
    const size_t n = static_cast<size_t>(capacity_) + 2;
    rowCounts_.assign(n, 0);
    colCounts_.assign(n, 0);
    countProducts_.assign(n, 0);
    rowAt_.assign(n, 0);
    colAt_.assign(n, 0);
    rowPos_.assign(n, 0);
    colPos_.assign(n, 0);
    pivotRowStep_.assign(n, 0);
    targetRow_.assign(n, 0);
    target_.assign(n, nullptr);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  orderingVectorsReady_ = true;
  return 0;
}

// Visits the elements of a row (by the number it had when the ordering
// began) whose columns are still active at `step`, with their columns,
// dropping from the row those of eliminated columns.
template <class Visit>
void SparseMatrix::ForActiveInRow(int row, int step, Visit visit) {
  std::vector<RowEntry>& line = activeRows_[row];
  size_t kept = 0;
  for (size_t i = 0, n = line.size(); i < n; ++i) {
    const RowEntry entry = line[i];
    if (colPos_[entry.col] < step) continue;
    line[kept++] = entry;
    visit(ElementAt(entry.element), entry.col);
  }
  line.resize(kept);
}

template <class Visit>
void SparseMatrix::ForActiveInCol(int col, int step, Visit visit) {
  SparseElement** link = &colHeads_[col];
  while (SparseElement* e = *link) {
    if (rowPos_[e->row] < step) {
      *link = e->nextInCol;
      continue;
    }
    visit(e);
    link = &e->nextInCol;
  }
}

// Counts of the active submatrix (positions step .. size): elements of each
// row and each column there, less one, and the products by position.
void SparseMatrix::CountMarkowitz(int step) {
  singletonCount_ = 0;
  columnLargest_.assign(size_t(size_) + 1, ColumnLargest{});
  for (int p = step; p <= size_; ++p) {
    int n = -1;
    ForActiveInRow(rowAt_[p], step, [&n](SparseElement*, int) { ++n; });
    rowCounts_[rowAt_[p]] = n;
    n = -1;
    ForActiveInCol(colAt_[p], step, [&n](SparseElement*) { ++n; });
    colCounts_[colAt_[p]] = n;
  }
  for (int p = step; p <= size_; ++p) {
    countProducts_[p] = int64_t(rowCounts_[rowAt_[p]]) * colCounts_[colAt_[p]];
    if (countProducts_[p] == 0) ++singletonCount_;
  }
  BuildProductTree();
}

// The searches visit the positions from the last one down but look only at
// those whose product is not above the smallest met so far: a tree of
// minimum products over the positions finds the next such position without
// walking past the others (a large mesh has tens of thousands).
void SparseMatrix::BuildProductTree() {
  int leaves = 1;
  while (leaves < size_ + 1) leaves *= 2;
  productLeaves_ = leaves;
  productTree_.assign(2 * size_t(leaves), std::numeric_limits<int64_t>::max());
  for (int p = 1; p <= size_; ++p) productTree_[size_t(leaves + p)] = countProducts_[p];
  for (int k = leaves - 1; k >= 1; --k) productTree_[size_t(k)] = std::min(productTree_[2 * size_t(k)], productTree_[2 * size_t(k) + 1]);
}

void SparseMatrix::UpdateProductTree(int pos) {
  size_t k = size_t(productLeaves_ + pos);
  productTree_[k] = countProducts_[pos];
  for (k /= 2; k >= 1; k /= 2) {
    const int64_t m = std::min(productTree_[2 * k], productTree_[2 * k + 1]);
    if (productTree_[k] == m) break;
    productTree_[k] = m;
  }
}

// The last position in [low, high] whose product is at most `bound`, or 0.
int SparseMatrix::LastPositionAtMost(int low, int high, int64_t bound) const {
  if (low > high) return 0;
  // Up from the leaf after `high` until a subtree on the left may hold one,
  // then down its rightmost branch that does.
  size_t k = size_t(productLeaves_ + high);
  if (productTree_[k] <= bound) return high;
  const size_t first = size_t(productLeaves_ + low);
  for (;;) {
    // Move to the left neighbour subtree at the lowest level possible.
    while (k % 2 == 0) {
      k /= 2;
      if (k <= 1) return 0;
    }
    --k;
    if (productTree_[k] <= bound) break;
  }
  while (k < size_t(productLeaves_)) k = productTree_[2 * k + 1] <= bound ? 2 * k + 1 : 2 * k;
  return k >= first ? int(k - size_t(productLeaves_)) : 0;
}

// Recomputes the product of one position, keeping singletonCount_ equal to
// the number of active positions whose product is 0.
void SparseMatrix::SetProduct(int pos) {
  const int64_t before = countProducts_[pos];
  const int64_t after = int64_t(rowCounts_[rowAt_[pos]]) * colCounts_[colAt_[pos]];
  if ((before == 0) != (after == 0)) singletonCount_ += after == 0 ? 1 : -1;
  countProducts_[pos] = after;
  if (before != after) UpdateProductTree(pos);
}

// A column's two largest magnitudes are kept from one search to the next
// until an elimination changes the column (every column of a pivot row).
double SparseMatrix::LargestOtherInCol(const SparseElement* diag, int step) {
  ColumnLargest& c = columnLargest_[size_t(diag->col)];
  if (!c.valid) {
    c = ColumnLargest{};
    ForActiveInCol(diag->col, step, [&](const SparseElement* e) {
      const double m = Magnitude(e);
      if (m > c.first) {
        c.second = c.first;
        c.first = m;
        c.firstElement = e;
      } else if (m > c.second) {
        c.second = m;
      }
    });
    c.valid = true;
  }
  return c.firstElement == diag ? c.second : c.first;
}

// The element at the row and column standing at a position, or null.
SparseElement* SparseMatrix::FindDiagonalAt(int pos, int step) {
  SparseElement* found = nullptr;
  const int col = colAt_[pos];
  ForActiveInRow(rowAt_[pos], step, [&](SparseElement* e, int c) {
    if (c == col) found = e;
  });
  return found;
}

// The diagonal searches visit the present step first, then the other steps
// from the last one down.
namespace {
struct VisitOrder {
  int step, size, i = 0;
  bool first = true;
  // Next position, or 0 when done; positions after the first whose product
  // is above `bound` may be passed over (the searches would skip them).
  template <class Find>
  int Next(int64_t bound, Find lastAtMost) {
    if (first) {
      first = false;
      i = size + 1;
      return step;
    }
    i = lastAtMost(step + 1, i - 1, bound);
    return i;
  }
};
}  // namespace

SparseElement* SparseMatrix::SearchSingletons(int step) {
  int examined = 0;
  VisitOrder order{step, size_};
  auto lastAtMost = [this](int low, int high, int64_t bound) { return LastPositionAtMost(low, high, bound); };
  for (int pos = order.Next(0, lastAtMost); pos; pos = order.Next(0, lastAtMost)) {
    if (countProducts_[pos] != 0) continue;
    SparseElement* d = diagonal_[pos];
    if (!d) return nullptr;
    const double mag = Magnitude(d);
    if (mag > absoluteThreshold_ && mag > relativeThreshold_ * LargestOtherInCol(d, step)) return d;
    if (++examined >= singletonCount_) return nullptr;
  }
  return nullptr;
}

SparseElement* SparseMatrix::SearchDiagonalQuickly(int step) {
  SparseElement* ties[kMaxTies];
  int listed = 0;
  long long numberOfTies = 0;
  int64_t minProduct = std::numeric_limits<int64_t>::max();
  VisitOrder order{step, size_};
  auto lastAtMost = [this](int low, int high, int64_t bound) { return LastPositionAtMost(low, high, bound); };
  for (int pos = order.Next(minProduct, lastAtMost); pos; pos = order.Next(minProduct, lastAtMost)) {
    const int64_t product = countProducts_[pos];
    if (product > minProduct) continue;
    SparseElement* d = diagonal_[pos];
    if (!d) continue;
    const double mag = Magnitude(d);
    if (mag <= absoluteThreshold_) continue;
    if (product == 1) {
      // A two-terminal coupling: the only other element of the row and of
      // the column mirror each other. Such a pivot is as good as it gets.
      const SparseElement* inRow = nullptr;
      ForActiveInRow(d->row, step, [&](const SparseElement* e, int) {
        if (e != d) inRow = e;
      });
      const SparseElement* inCol = nullptr;
      ForActiveInCol(d->col, step, [&](const SparseElement* e) {
        if (e != d) inCol = e;
      });
      if (inRow && inCol && colPos_[inRow->col] == rowPos_[inCol->row] &&
          mag >= std::max(Magnitude(inRow), Magnitude(inCol))) {
        return d;
      }
    }
    if (product < minProduct) {
      minProduct = product;
      ties[0] = d;
      listed = 1;
      numberOfTies = 0;
    } else {
      ++numberOfTies;
      if (listed < kMaxTies) ties[listed++] = d;
      if (numberOfTies >= kTiesMultiplier * minProduct) break;
    }
  }
  SparseElement* best = nullptr;
  double bestRatio = 0.0;
  for (int t = 0; t < listed; ++t) {
    const double ratio = LargestOtherInCol(ties[t], step) / Magnitude(ties[t]);
    if (!best || ratio < bestRatio) {
      best = ties[t];
      bestRatio = ratio;
    }
  }
  if (best && bestRatio < 1.0 / relativeThreshold_) return best;
  return nullptr;
}

SparseElement* SparseMatrix::SearchDiagonal(int step) {
  SparseElement* choice = nullptr;
  double choiceRatio = 0.0;
  long long numberOfTies = 0;
  int64_t minProduct = std::numeric_limits<int64_t>::max();
  VisitOrder order{step, size_};
  auto lastAtMost = [this](int low, int high, int64_t bound) { return LastPositionAtMost(low, high, bound); };
  for (int pos = order.Next(minProduct, lastAtMost); pos; pos = order.Next(minProduct, lastAtMost)) {
    const int64_t product = countProducts_[pos];
    if (product > minProduct) continue;
    SparseElement* d = diagonal_[pos];
    if (!d) continue;
    const double mag = Magnitude(d);
    if (mag <= absoluteThreshold_) continue;
    const double largest = LargestOtherInCol(d, step);
    if (mag <= relativeThreshold_ * largest) continue;
    const double ratio = largest / mag;
    if (product < minProduct) {
      minProduct = product;
      choice = d;
      choiceRatio = ratio;
      numberOfTies = 0;
    } else {
      ++numberOfTies;
      if (ratio < choiceRatio) {
        choice = d;
        choiceRatio = ratio;
      }
      if (numberOfTies >= kTiesMultiplier * minProduct) return choice;
    }
  }
  return choice;
}

SparseElement* SparseMatrix::SearchWholeMatrix(int step) {
  SparseElement* choice = nullptr;
  double choiceRatio = 0.0;
  long long numberOfTies = 0;
  int64_t minProduct = std::numeric_limits<int64_t>::max();
  SparseElement* largestMet = nullptr;
  double largestMag = 0.0;
  std::vector<SparseElement*>& column = sortBuffer_;
  for (int c = step; c <= size_; ++c) {
    // The column's active elements in the order of their rows' positions.
    const int col = colAt_[c];
    double colMax = 0.0;
    column.clear();
    ForActiveInCol(col, step, [&](SparseElement* e) {
      column.push_back(e);
      colMax = std::max(colMax, Magnitude(e));
    });
    if (colMax == 0.0) continue;
    std::sort(column.begin(), column.end(),
              [this](const SparseElement* a, const SparseElement* b) { return rowPos_[a->row] < rowPos_[b->row]; });
    for (SparseElement* e : column) {
      const double mag = Magnitude(e);
      if (mag > largestMag) {
        largestMag = mag;
        largestMet = e;
      }
      const int64_t product = int64_t(rowCounts_[e->row]) * colCounts_[col];
      if (product > minProduct) continue;
      if (mag <= relativeThreshold_ * colMax || mag <= absoluteThreshold_) continue;
      const double ratio = colMax / mag;
      if (product < minProduct) {
        minProduct = product;
        choice = e;
        choiceRatio = ratio;
        numberOfTies = 0;
      } else {
        ++numberOfTies;
        if (ratio < choiceRatio) {
          choice = e;
          choiceRatio = ratio;
        }
        if (numberOfTies >= kTiesMultiplier * minProduct) return choice;
      }
    }
  }
  return choice ? choice : largestMet;
}

// Exchanges the rows (columns) standing at two active positions.
void SparseMatrix::ExchangeRows(int p1, int p2, int step) {
  if (p1 == p2) return;
  std::swap(rowAt_[p1], rowAt_[p2]);
  rowPos_[rowAt_[p1]] = p1;
  rowPos_[rowAt_[p2]] = p2;
  diagonal_[p1] = FindDiagonalAt(p1, step);
  diagonal_[p2] = FindDiagonalAt(p2, step);
  oddInterchanges_ = !oddInterchanges_;
}

void SparseMatrix::ExchangeCols(int p1, int p2, int step) {
  if (p1 == p2) return;
  std::swap(colAt_[p1], colAt_[p2]);
  colPos_[colAt_[p1]] = p1;
  colPos_[colAt_[p2]] = p2;
  diagonal_[p1] = FindDiagonalAt(p1, step);
  diagonal_[p2] = FindDiagonalAt(p2, step);
  oddInterchanges_ = !oddInterchanges_;
}


// Column exchange before the rows are linked (the MNA preorder).
void SparseMatrix::SwapColumnsUnlinked(int c1, int c2) {
  std::swap(colHeads_[c1], colHeads_[c2]);
  for (int c : {c1, c2}) {
    diagonal_[c] = nullptr;
    for (SparseElement* e = colHeads_[c]; e; e = e->nextInCol) {
      e->col = c;
      if (e->row == c) diagonal_[c] = e;
    }
  }
  std::swap(internalToExternalCol_[c1], internalToExternalCol_[c2]);
  externalToInternalCol_[internalToExternalCol_[c1]] = c1;
  externalToInternalCol_[internalToExternalCol_[c2]] = c2;
  oddInterchanges_ = !oddInterchanges_;
}

SparseElement* SparseMatrix::NewFillin(int row, int col) {
  uint32_t number = 0;
  SparseElement* e = NewElement(true, &number);
  if (!e) {
    error_ = kNoMemory;
    return nullptr;
  }
  try {
    activeRows_[row].push_back({col, number});
  } catch (const std::bad_alloc&) {
    error_ = kNoMemory;
    return nullptr;
  }
  e->row = row;
  e->col = col;
  e->nextInCol = colHeads_[col];
  colHeads_[col] = e;
  if (rowPos_[row] == colPos_[col]) diagonal_[rowPos_[row]] = e;
  ++fillinCount_;
  return e;
}

// Right-looking elimination of one step whose pivot stands at its diagonal
// position: the pivot becomes its reciprocal, the pivot row is scaled by it,
// and the outer product of the column below and the row right of the pivot
// is subtracted from the active submatrix, creating fill-ins where needed.
// Each target row is found by one walk that marks the pivot row's columns.
int SparseMatrix::EliminateStep(int step) {
  SparseElement* pivot = diagonal_[step];
  const double magnitude = Magnitude(pivot);
  if (magnitude == 0.0) return kSingular;
  // A pivot at or below the absolute threshold was the best there was;
  // refactorisations in this order accept it again.
  pivotAboveThreshold_[step] = magnitude > absoluteThreshold_;
  const bool cplx = complex_;
  double pr, pi = 0.0;
  if (cplx) {
    ComplexReciprocal(pivot->real, pivot->imag, &pr, &pi);
    pivot->imag = pi;
  } else {
    pr = 1.0 / pivot->real;
  }
  pivot->real = pr;
  pivotRow_.clear();
  pivotCol_.clear();
  ForActiveInRow(rowAt_[step], step, [&](SparseElement* u, int col) {
    if (u == pivot) return;
    if (cplx) {
      const double ur = u->real * pr - u->imag * pi;
      const double ui = u->real * pi + u->imag * pr;
      u->real = ur;
      u->imag = ui;
    } else {
      u->real *= pr;
    }
    pivotRow_.push_back(u);
    pivotRowStep_[col] = step;
    columnLargest_[size_t(col)].valid = false;
    targetRow_[col] = 0;
  });
  ForActiveInCol(colAt_[step], step, [&](SparseElement* l) {
    if (l != pivot) pivotCol_.push_back(l);
  });
  for (const SparseElement* l : pivotCol_) {
    const int row = l->row;
    ForActiveInRow(row, step, [&](SparseElement* e, int col) {
      if (pivotRowStep_[col] == step) {
        targetRow_[col] = row;
        target_[col] = e;
      }
    });
    for (const SparseElement* u : pivotRow_) {
      const int col = u->col;
      SparseElement* t;
      if (targetRow_[col] == row) {
        t = target_[col];
      } else {
        t = NewFillin(row, col);
        if (!t) return kNoMemory;
        ++rowCounts_[row];
        ++colCounts_[col];
        SetProduct(rowPos_[row]);
        SetProduct(colPos_[col]);
      }
      if (cplx) {
        t->real -= l->real * u->real - l->imag * u->imag;
        t->imag -= l->real * u->imag + l->imag * u->real;
      } else {
        t->real -= l->real * u->real;
      }
    }
  }
  for (const SparseElement* l : pivotCol_) {
    --rowCounts_[l->row];
    SetProduct(rowPos_[l->row]);
  }
  for (const SparseElement* u : pivotRow_) {
    --colCounts_[u->col];
    SetProduct(colPos_[u->col]);
  }
  // The pivot's own position leaves the active submatrix.
  if (countProducts_[step] == 0) --singletonCount_;
  return 0;
}

// Ends an ordering that eliminated the positions before `firstActive`: every
// element takes the positions of its row and column as its numbers, the maps
// follow, and the lists are sorted again (columns by row, rows by column).
void SparseMatrix::ApplyOrder(int firstActive) {
  // Every element is met once, in the row array or the column list that
  // holds it at the end, takes its new numbers and joins its new row (in no
  // particular order yet). The row lists are not read during an ordering.
  for (int p = 1; p <= size_; ++p) rowHeads_[p] = nullptr;
  auto take = [this](SparseElement* e) {
    e->row = rowPos_[e->row];
    e->col = colPos_[e->col];
    e->nextInRow = rowHeads_[e->row];
    rowHeads_[e->row] = e;
  };
  // The lower parts first: their pivots are told apart by the numbers they
  // had, and are met again in the upper parts' rows.
  for (int p = 1; p < firstActive; ++p) {
    for (SparseElement* e = colHeads_[colAt_[p]]; e; e = e->nextInCol) {
      if (e->row != rowAt_[p]) take(e);
    }
  }
  for (int p = 1; p < firstActive; ++p) {
    for (const RowEntry& entry : activeRows_[rowAt_[p]]) take(ElementAt(entry.element));
  }
  for (int p = firstActive; p <= size_; ++p) {
    for (const RowEntry& entry : activeRows_[rowAt_[p]]) {
      if (colPos_[entry.col] >= firstActive) take(ElementAt(entry.element));
    }
  }
  // The row arrays, the product tree and the column maxima are the
  // ordering's alone.
  activeRows_.clear();
  activeRows_.shrink_to_fit();
  productTree_.clear();
  productTree_.shrink_to_fit();
  columnLargest_.clear();
  columnLargest_.shrink_to_fit();
  std::vector<int32_t>& moved = targetRow_;
  for (int p = 1; p <= size_; ++p) moved[p] = internalToExternalRow_[rowAt_[p]];
  for (int p = 1; p <= size_; ++p) {
    internalToExternalRow_[p] = moved[p];
    externalToInternalRow_[moved[p]] = p;
  }
  for (int p = 1; p <= size_; ++p) moved[p] = internalToExternalCol_[colAt_[p]];
  for (int p = 1; p <= size_; ++p) {
    internalToExternalCol_[p] = moved[p];
    externalToInternalCol_[moved[p]] = p;
  }
  for (int p = 1; p <= size_; ++p) {
    colHeads_[p] = nullptr;
    diagonal_[p] = nullptr;
  }
  // Pushing the rows' elements from the last row up at the heads of their
  // columns leaves every column ordered by row.
  for (int r = size_; r >= 1; --r) {
    for (SparseElement* e = rowHeads_[r]; e; e = e->nextInRow) {
      e->nextInCol = colHeads_[e->col];
      colHeads_[e->col] = e;
      if (e->row == e->col) diagonal_[e->row] = e;
    }
  }
  LinkRows();
}

void SparseMatrix::DropCompiledOrder() {
  factorsOfLoad_ = false;
  compiled_.reset();
  loadValues_.clear();
  loadValues_.shrink_to_fit();
  valuesInSlots_ = cellsOutsideSlots_ = false;
  ++layoutVersion_;
}

int SparseMatrix::OrderAndFactorFrom(int step) {
  factored_ = false;
  factorsOfLoad_ = false;
  if (!rowListsBuilt_) LinkRows();
  if (const int err = RestoreFillins()) return err;
  if (!orderingVectorsReady_) {
    if (const int err = CreateOrderingVectors()) return err;
  }
  for (int p = 1; p <= size_; ++p) {
    rowAt_[p] = colAt_[p] = rowPos_[p] = colPos_[p] = p;
    pivotRowStep_[p] = 0;
  }
  // Each row as an array of its elements' columns and numbers, made from the
  // blocks (every element there is in the matrix), each array first sized to
  // the row.
  try {
    activeRows_.resize(size_t(size_) + 1);
    std::vector<int32_t>& count = targetRow_;
    std::fill(count.begin(), count.begin() + size_ + 1, 0);
    for (size_t b = 0; b < blocks_.size(); ++b) {
      const SparseElement* block = blocks_[b].get();
      for (uint32_t k = 0, n = ElementsInBlock(b); k < n; ++k) ++count[block[k].row];
    }
    for (int r = 1; r <= size_; ++r) activeRows_[r].reserve(size_t(count[r]));
    for (size_t b = 0; b < blocks_.size(); ++b) {
      const SparseElement* block = blocks_[b].get();
      for (uint32_t k = 0, n = ElementsInBlock(b); k < n; ++k)
        activeRows_[block[k].row].push_back({block[k].col, uint32_t(b) << kBlockShift | k});
    }
  } catch (const std::bad_alloc&) {
    activeRows_.clear();
    return kNoMemory;
  }
  int stop = step;
  const int err = OrderSteps(step, &stop);
  ApplyOrder(stop);
  // The arrays of the ordering are gone before the compiled arrays are made.
  ReturnFreeMemory();
  if (err) {
    // The elements have their new numbers, which the compiled pattern of the
    // former order does not know: loads go into the elements until an order
    // is compiled again.
    DropCompiledOrder();
    if (err == kSingular) RecordSingular(stop);
    return err;
  }
  if (const int compileErr = Compile()) {
    DropCompiledOrder();
    return compileErr;
  }
  ReleaseFillins();
  if (slotLoading_) {
    try {
      loadValues_.assign(size_t(compiled_->slots), 0.0);
    } catch (const std::bad_alloc&) {
      DropCompiledOrder();
      return kNoMemory;
    }
  }
  orderingNeeded_ = false;
  reordered_ = true;
  factored_ = true;
  ++orderingCount_;
  return 0;
}

// Chooses and eliminates the pivots of steps `step` .. size; *stopStep is the
// first step not eliminated (size + 1 when all were).
int SparseMatrix::OrderSteps(int step, int* stopStep) {
  CountMarkowitz(step);
  for (int k = step; k <= size_; ++k) {
    *stopStep = k;
    SparseElement* pivot = nullptr;
    if (singletonCount_ > 0) {
      pivot = SearchSingletons(k);
      pivotRule_ = 's';
    }
    if (!pivot) {
      pivot = SearchDiagonalQuickly(k);
      pivotRule_ = 'q';
    }
    if (!pivot) {
      pivot = SearchDiagonal(k);
      pivotRule_ = 'd';
    }
    if (!pivot) {
      pivot = SearchWholeMatrix(k);
      pivotRule_ = 'e';
    }
    if (!pivot) return kSingular;
    const int row = rowPos_[pivot->row];
    const int col = colPos_[pivot->col];
    if (row != k) {
      ExchangeRows(k, row, k);
      SetProduct(k);
      SetProduct(row);
    }
    if (col != k) {
      ExchangeCols(k, col, k);
      SetProduct(k);
      SetProduct(col);
    }
    if (const int err = EliminateStep(k)) return err;
  }
  *stopStep = size_ + 1;
  return 0;
}


// ---------------------------------------------------------------------------
// Modified-nodal-analysis preorder

int SparseMatrix::PreorderMNA() {
  if (rowListsBuilt_) return error_;
  reordered_ = true;
  // A twin of column j: an element (i, j) of magnitude 1 whose mirror (j, i)
  // is also of magnitude 1 -- the incidence pair of a voltage source branch.
  auto findTwins = [this](int j, SparseElement** first) {
    int twins = 0;
    *first = nullptr;
    for (SparseElement* e = colHeads_[j]; e; e = e->nextInCol) {
      if (std::fabs(e->real) != 1.0) continue;
      const int i = e->row;
      for (SparseElement* m = colHeads_[i]; m; m = m->nextInCol) {
        if (m->row > j) break;
        if (m->row == j) {
          if (std::fabs(m->real) == 1.0) {
            if (!twins) *first = e;
            ++twins;
          }
          break;
        }
      }
    }
    return twins;
  };

  int start = 1;
  bool anyMultiple = true;
  while (anyMultiple) {
    anyMultiple = false;
    bool swapped = false;
    int firstMultiple = 0;
    for (int j = start; j <= size_; ++j) {
      if (diagonal_[j]) continue;
      SparseElement* twin = nullptr;
      const int twins = findTwins(j, &twin);
      if (twins == 1) {
        SwapColumnsUnlinked(twin->row, j);
        swapped = true;
      } else if (twins > 1 && !anyMultiple) {
        anyMultiple = true;
        firstMultiple = j;
      }
    }
    if (anyMultiple && !swapped) {
      SparseElement* twin = nullptr;
      findTwins(firstMultiple, &twin);
      SwapColumnsUnlinked(twin->row, firstMultiple);
    }
    start = firstMultiple;
  }
  return error_;
}

// ---------------------------------------------------------------------------
// Solves

KV_AVX2_CLONES void SparseMatrix::Solve(const double* rhs, double* solution) {
  if (!factored_ || size_ == 0) return;
  const CompiledLU& c = *compiled_;
  const int n = c.n;
  const int32_t* const lStart = c.lStart.data();
  const int32_t* const lRow = c.lRow.data();
  const int32_t* const uStart = c.uStart.data();
  const int32_t* const uCol = c.uCol.data();
  double* s = scratch_.data();
  if (!complex_) {
    double* const d = compiled_->values.data();
    const double* const upper = d + c.uBase;
    const int32_t* const lrStart = c.lrStart.data();
    const int32_t* const lrCol = c.lrCol.data();
    const int32_t* const lrSlot = c.lrSlot.data();
    const int32_t* const rowOf = internalToExternalRow_.data();
    // Forward by rows: each row's right-hand side less its products with the
    // rows before it, subtracted in column order (the order in which a
    // column-by-column elimination would subtract them), so the sum stays
    // in a register. A row whose value is exactly 0 contributes nothing
    // (its product is not subtracted, as a column-by-column elimination
    // would skip it): the select keeps the sign of a zero sum as it was.
    //
    // Where a row's value feeds the very next row (a chain of the circuit),
    // it stays in a register from one row to the next instead of passing
    // through memory: each row waits for the one before, and the pass
    // through memory would lengthen every step. In the forward substitution
    // it is the next row's last column, in the back substitution the row's
    // first. Only an order that runs mostly along chains looks for them: in
    // any other, the processor could not foresee which rows are links.
    const bool chains = c.chains;
    double previous = 0.0;
    if (c.columns) {
      // By columns, in the same order of subtractions: a large order keeps
      // its lower part by columns only.
      const double* const lower = d + c.lBase;
      for (int k = 1; k <= n; ++k) s[k] = rhs[rowOf[k]];
      for (int k = 1; k <= n; ++k) {
        double x = s[k];
        if (x == 0.0) continue;
        if (!reciprocalsInRange_) d[k] = Clamp(d[k]);
        x = Clamp(x) * d[k];
        s[k] = x;
        for (int32_t p = lStart[k], end = lStart[k + 1]; p < end; ++p) s[lRow[p]] -= x * lower[p];
      }
    }
    for (int k = 1; k <= n && !c.columns; ++k) {
      double x = rhs[rowOf[k]];
      int32_t p = lrStart[k], end = lrStart[k + 1];
      const bool chained = chains && p != end && lrCol[end - 1] == k - 1;
      end -= chained;
      for (; p < end; ++p) {
        const double y = s[lrCol[p]];
        x -= y == 0.0 ? 0.0 : y * d[lrSlot[p]];
      }
      if (chained) x -= previous == 0.0 ? 0.0 : previous * d[lrSlot[end]];
      if (x != 0.0) {
        // A reciprocal pivot inside the clamping range is its own clamp.
        if (!reciprocalsInRange_) d[k] = Clamp(d[k]);
        x = Clamp(x) * d[k];
      }
      s[k] = x;
      previous = x;
    }
    // Back by rows; rhs has been read to the end, so the solution entries
    // are written as they are found.
    const int32_t* const colOf = internalToExternalCol_.data();
    for (int k = n; k >= 1; --k) {
      double x = s[k];
      int32_t p = uStart[k];
      const int32_t end = uStart[k + 1];
      if (chains && p != end && uCol[p] == k + 1) x -= upper[p++] * previous;
      for (; p < end; ++p) x -= upper[p] * s[uCol[p]];
      s[k] = x;
      previous = x;
      solution[colOf[k]] = x;
    }
    return;
  }
  const double* const d = c.values.data();
  const double* const lower = d + 2 * c.lBase;
  const double* const upper = d + 2 * c.uBase;
  for (int k = 1; k <= n; ++k) {
    const int ext = internalToExternalRow_[k];
    s[2 * k] = rhs[2 * ext];
    s[2 * k + 1] = rhs[2 * ext + 1];
  }
  for (int k = 1; k <= n; ++k) {
    const double xr = s[2 * k], xi = s[2 * k + 1];
    if (xr == 0.0 && xi == 0.0) continue;
    const double yr = xr * d[2 * k] - xi * d[2 * k + 1];
    const double yi = xr * d[2 * k + 1] + xi * d[2 * k];
    s[2 * k] = yr;
    s[2 * k + 1] = yi;
    for (int32_t p = lStart[k]; p < lStart[k + 1]; ++p) {
      const double lr = lower[2 * p], li = lower[2 * p + 1];
      s[2 * lRow[p]] -= yr * lr - yi * li;
      s[2 * lRow[p] + 1] -= yr * li + yi * lr;
    }
  }
  for (int k = n; k >= 1; --k) {
    double xr = s[2 * k], xi = s[2 * k + 1];
    for (int32_t p = uStart[k]; p < uStart[k + 1]; ++p) {
      const double ur = upper[2 * p], ui = upper[2 * p + 1];
      const double vr = s[2 * uCol[p]], vi = s[2 * uCol[p] + 1];
      xr -= ur * vr - ui * vi;
      xi -= ur * vi + ui * vr;
    }
    s[2 * k] = xr;
    s[2 * k + 1] = xi;
  }
  for (int k = 1; k <= n; ++k) {
    const int ext = internalToExternalCol_[k];
    solution[2 * ext] = s[2 * k];
    solution[2 * ext + 1] = s[2 * k + 1];
  }
}

// A^T x = b: with A = L U in internal order, first U^T (unit lower) forward,
// then L^T (upper, pivots on the diagonal) backward; the row and column maps
// change roles.
void SparseMatrix::SolveTransposed(const double* rhs, double* solution) {
  if (!factored_ || size_ == 0) return;
  const CompiledLU& c = *compiled_;
  const int n = c.n;
  const int32_t* const lStart = c.lStart.data();
  const int32_t* const lRow = c.lRow.data();
  const int32_t* const uStart = c.uStart.data();
  const int32_t* const uCol = c.uCol.data();
  double* s = scratch_.data();
  if (!complex_) {
    const double* const d = c.values.data();
    const double* const lower = d + c.lBase;
    const double* const upper = d + c.uBase;
    for (int k = 1; k <= n; ++k) s[k] = rhs[internalToExternalCol_[k]];
    for (int k = 1; k <= n; ++k) {
      const double x = s[k];
      if (x == 0.0) continue;
      for (int32_t p = uStart[k]; p < uStart[k + 1]; ++p) s[uCol[p]] -= x * upper[p];
    }
    for (int k = n; k >= 1; --k) {
      double x = s[k];
      for (int32_t p = lStart[k]; p < lStart[k + 1]; ++p) x -= lower[p] * s[lRow[p]];
      s[k] = x * d[k];
    }
    for (int k = 1; k <= n; ++k) solution[internalToExternalRow_[k]] = s[k];
    return;
  }
  const double* const d = c.values.data();
  const double* const lower = d + 2 * c.lBase;
  const double* const upper = d + 2 * c.uBase;
  for (int k = 1; k <= n; ++k) {
    const int ext = internalToExternalCol_[k];
    s[2 * k] = rhs[2 * ext];
    s[2 * k + 1] = rhs[2 * ext + 1];
  }
  for (int k = 1; k <= n; ++k) {
    const double xr = s[2 * k], xi = s[2 * k + 1];
    if (xr == 0.0 && xi == 0.0) continue;
    for (int32_t p = uStart[k]; p < uStart[k + 1]; ++p) {
      const double ur = upper[2 * p], ui = upper[2 * p + 1];
      s[2 * uCol[p]] -= xr * ur - xi * ui;
      s[2 * uCol[p] + 1] -= xr * ui + xi * ur;
    }
  }
  for (int k = n; k >= 1; --k) {
    double xr = s[2 * k], xi = s[2 * k + 1];
    for (int32_t p = lStart[k]; p < lStart[k + 1]; ++p) {
      const double lr = lower[2 * p], li = lower[2 * p + 1];
      const double vr = s[2 * lRow[p]], vi = s[2 * lRow[p] + 1];
      xr -= lr * vr - li * vi;
      xi -= lr * vi + li * vr;
    }
    s[2 * k] = xr * d[2 * k] - xi * d[2 * k + 1];
    s[2 * k + 1] = xr * d[2 * k + 1] + xi * d[2 * k];
  }
  for (int k = 1; k <= n; ++k) {
    const int ext = internalToExternalRow_[k];
    solution[2 * ext] = s[2 * k];
    solution[2 * ext + 1] = s[2 * k + 1];
  }
}

}  // namespace kv
