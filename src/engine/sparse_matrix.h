// The circuit matrix: a sparse real or complex matrix of the modified nodal
// equations (node voltages, then branch currents), factored by LU with
// Markowitz ordering and threshold pivoting.
//
// Rows and columns are addressed by external numbers (the equation numbers,
// 0 = ground); the matrix keeps its own permuted internal numbering. The
// set-up pass obtains one element reference per future stamp (GetElement);
// the loads then add into `element->real` (and `imag`) with no lookup.
//
// The first factorisation computes a pivot order on the linked element lists
// and compiles the elimination of that order into flat arrays: the fill
// pattern, the factors in compressed columns (lower part) and rows (upper
// part), and the list of loaded elements to gather from. Every later
// factorisation in that order is a straight numeric sweep over the arrays,
// and the solves read only the arrays. The order is kept until GetElement
// creates a new element, or until a factorisation in the kept order meets a
// pivot that is zero or has fallen to the absolute threshold: that one
// reports 15051 (FailedInKeptOrder tells it apart from a truly singular
// matrix) and the next factorisation (after the caller reloads the values)
// orders anew.
//
// Errors are message ids: 15002 "Insufficient memory.", 15051 "Matrix is
// singular.", 101 for a negative size at creation.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kv {

// One structurally non-zero position. Its address is stable for the life of
// the matrix; `imag` directly follows `real`, so a load that holds the
// address of `real` reaches the imaginary part at the next double.
struct SparseElement {
  double real = 0.0;
  double imag = 0.0;  // used only while the matrix is in complex mode
  int32_t row = 0;    // internal row
  int32_t col = 0;    // internal column
  SparseElement* nextInRow = nullptr;  // row list, ordered by column
  SparseElement* nextInCol = nullptr;  // column list, ordered by row
};

// One reserved cell of the element-reference list: the element a stamp of
// the load pass writes into.
struct MatrixElementRef {
  SparseElement* element = nullptr;
};

class SparseMatrix {
 public:
  static constexpr int kNoMemory = 15002;
  static constexpr int kSingular = 15051;
  static constexpr int kBadSize = 101;

  // Default pivot thresholds: the options PIVREL and PIVTOL.
  static constexpr double kDefaultRelThreshold = 1e-3;
  static constexpr double kDefaultAbsThreshold = 1e-13;

  // An empty, expandable, complex-capable matrix of size 0 in *out.
  // Returns 0 or 15002.
  static int Create(SparseMatrix** out, double relThreshold = kDefaultRelThreshold,
                    double absThreshold = kDefaultAbsThreshold);
  // A matrix with room for `size` equations; null with *error set on failure
  // (101 for a negative size, 15002 out of memory).
  static SparseMatrix* Allocate(int size, bool complex, int* error,
                                double relThreshold = kDefaultRelThreshold,
                                double absThreshold = kDefaultAbsThreshold);
  // Releases the matrix and every element block it allocated.
  void Destroy();

  // The element at the external position, created with value 0 when absent.
  // Row or column 0 gives the ground element, whose value is ignored.
  // Null only when memory ran out (error 15002).
  SparseElement* GetElement(int row, int col);
  // GetElement wrapped as a reserved cell.
  MatrixElementRef Reserve(int row, int col) { return MatrixElementRef{GetElement(row, col)}; }

  // Slot loading (real matrices that are loaded again and again): once a
  // pivot order is compiled, loads add into one contiguous array that holds
  // a value per position of the compiled pattern, so a clear is one fill
  // and a factorisation starts with one copy instead of a gather from the
  // scattered elements. LoadCell gives the address a load adds into for an
  // element; the answers change whenever LayoutVersion does, and the owner
  // must ask again for every cell before the next Clear.
  void EnableSlotLoading() { slotLoading_ = true; }
  double* LoadCell(SparseElement* e);
  int LayoutVersion() const { return layoutVersion_; }

  // Sets every value to 0 (imaginary parts too when the matrix is or was
  // complex), clears the ground element, the error, the factored flag and
  // the singular position; remembers the present mode.
  void Clear();

  // Real factorisation. When gminStepping is set (the engine's GMIN-stepping
  // flag) and gmin is non-zero, gmin is first added to the real part of every
  // existing diagonal element. Orders first when an order is needed.
  // Returns 0, 15051 (singular, see SingularRow/SingularCol) or 15002. An
  // ordering overwrites the values with factors: clear and reload before the
  // next factorisation.
  int OrderAndFactor(double gmin, bool gminStepping);
  // Complex factorisation (AC); orders first when an order is needed.
  int Factor();
  // The last factorisation failed (15051) in a reused pivot order: a pivot
  // was exactly zero, or had fallen to the absolute threshold although the
  // order was chosen with a larger one. The order, not the circuit, may be at
  // fault: the next factorisation (after a reload) orders anew and may
  // succeed. Cleared by Clear and by every factorisation.
  bool FailedInKeptOrder() const { return failedInKeptOrder_; }

  // Forward and back substitution in the present mode. Vectors are indexed by
  // external number (entry 0 is ground and not touched in the solution);
  // complex vectors hold pairs of doubles (2k real, 2k + 1 imaginary). The
  // solve writes only entries of equations the matrix knows. rhs and
  // solution may be the same vector.
  void Solve(const double* rhs, double* solution);
  // Solves the transposed system A^T x = b with the same factors (adjoint).
  void SolveTransposed(const double* rhs, double* solution);

  // Modified-nodal-analysis preorder: swaps columns so that the structurally
  // zero diagonal of a voltage-source branch row receives its +-1 incidence.
  // Does nothing once the rows are linked (after the first ordering).
  int PreorderMNA();

  // Makes the next factorisation compute a new pivot order.
  void SetOrderingNeeded() { orderingNeeded_ = true; }

  // How a refactorisation in a kept order runs. Steps: a compiled program of
  // one step per multiply-add, the fastest while it fits the caches (small
  // circuits). Columns: one column at a time through a dense work vector,
  // reading only the factors' pattern, so memory grows with the factors and
  // not with the operation count (large circuits, meshes). Automatic chooses
  // by the operation count; the results are the same bits either way. Takes
  // effect at the next ordering.
  enum class RefactorSweep { kAutomatic, kSteps, kColumns };
  void SetRefactorSweep(RefactorSweep sweep) { sweep_ = sweep; }
  // The sweep the present order uses.
  bool SweepsColumns() const;

  // Read-outs.
  int Size() const { return size_; }
  int Error() const { return error_; }
  int SingularRow() const { return singularRow_; }  // external
  int SingularCol() const { return singularCol_; }  // external
  bool IsComplex() const { return complex_; }
  bool IsFactored() const { return factored_; }
  bool OrderingNeeded() const { return orderingNeeded_; }
  // Set by every ordering and by the preorder; cleared only by the caller.
  bool Reordered() const { return reordered_; }
  void ClearReordered() { reordered_ = false; }
  // Number of pivot orders computed so far.
  int OrderingCount() const { return orderingCount_; }
  char PivotRule() const { return pivotRule_; }  // 's', 'q', 'd' or 'e'
  int ElementCount() const { return elementCount_; }
  int FillinCount() const { return fillinCount_; }
  int SingletonCount() const { return singletonCount_; }
  int LargestExternal() const { return largestExternal_; }
  int ExternalCapacity() const { return externalCapacity_; }
  // Internal number of an external row / column; -1 when not yet used.
  int ExternalToInternalRow(int ext) const;
  int ExternalToInternalCol(int ext) const;
  double RelativeThreshold() const { return relativeThreshold_; }
  double AbsoluteThreshold() const { return absoluteThreshold_; }
  const SparseElement* GroundElement() const { return &groundElement_; }

  SparseMatrix(const SparseMatrix&) = delete;
  SparseMatrix& operator=(const SparseMatrix&) = delete;
  ~SparseMatrix();

 private:
  SparseMatrix() = default;

  int Init(int size, bool complex);
  int GrowExternal(int ext);
  int GrowInternal(int newSize);
  int Translate(int ext);
  SparseElement* NewElement(bool fillin, uint32_t* number = nullptr);
  SparseElement* ElementAt(uint32_t number) const {
    return blocks_[number >> kBlockShift].get() + (number & (kBlockElements - 1));
  }
  uint32_t ElementsInBlock(size_t block) const;
  void RelinkElements();
  void ReleaseFillins();
  int RestoreFillins();
  void DropCompiledOrder();
  void ReturnFreeMemory() const;
  SparseElement* CreateElement(int row, int col, SparseElement* prevInCol, bool fillin);
  int LinkRows();
  int CreateOrderingVectors();
  void CountMarkowitz(int step);
  void SetProduct(int pos);
  void BuildProductTree();
  void UpdateProductTree(int pos);
  int LastPositionAtMost(int low, int high, int64_t bound) const;
  int FactorInOrder();
  bool LoadIsFactored() const;
  int Compile();
  int GatherList();
  int OrderAndFactorFrom(int step);
  int OrderSteps(int step, int* stopStep);
  void ApplyOrder(int firstActive);
  SparseElement* SearchSingletons(int step);
  SparseElement* SearchDiagonalQuickly(int step);
  SparseElement* SearchDiagonal(int step);
  SparseElement* SearchWholeMatrix(int step);
  double LargestOtherInCol(const SparseElement* diag, int step);
  double Magnitude(const SparseElement* e) const;
  template <class Visit>
  void ForActiveInRow(int row, int step, Visit visit);  // defined and used in sparse_matrix.cpp
  template <class Visit>
  void ForActiveInCol(int col, int step, Visit visit);
  SparseElement* FindDiagonalAt(int pos, int step);
  void ExchangeRows(int p1, int p2, int step);
  void ExchangeCols(int p1, int p2, int step);
  void SwapColumnsUnlinked(int c1, int c2);
  SparseElement* NewFillin(int row, int col);
  int EliminateStep(int step);
  int GatherValues();
  void MoveSlotValuesToElements();
  void ZeroElements(bool imag);
  int RealSweep();
  int RealColumnSweep();
  int ComplexSweep();
  bool PivotFails(bool zero, double magnitude, int step) const;
  void RecordSingular(int step);

  double absoluteThreshold_ = kDefaultAbsThreshold;
  double relativeThreshold_ = kDefaultRelThreshold;
  int capacity_ = 0;
  int externalCapacity_ = 0;
  bool complex_ = false;
  bool wasComplex_ = false;
  int size_ = 0;
  int elementCount_ = 0;
  int fillinCount_ = 0;
  int error_ = 0;
  int largestExternal_ = 0;
  bool factored_ = false;
  bool orderingNeeded_ = true;
  bool orderingVectorsReady_ = false;
  bool oddInterchanges_ = false;
  bool reordered_ = false;
  bool failedInKeptOrder_ = false;
  // The last real refactorisation left every reciprocal pivot inside the
  // clamping range, so the solves need not clamp them.
  bool reciprocalsInRange_ = false;
  bool gatherStale_ = false;
  bool rowListsBuilt_ = false;
  bool slotLoading_ = false;
  // The present load went into the slots (set by Clear in slot loading).
  bool valuesInSlots_ = false;
  // A cell was handed out as an element's own value although a layout was
  // compiled: the element came after it, so the clear must zero elements too.
  bool cellsOutsideSlots_ = false;
  int layoutVersion_ = 0;
  RefactorSweep sweep_ = RefactorSweep::kAutomatic;
  char pivotRule_ = 0;
  int orderingCount_ = 0;
  int singularRow_ = 0;
  int singularCol_ = 0;
  int singletonCount_ = 0;

  // Per internal index (1 .. capacity).
  std::vector<SparseElement*> diagonal_;
  std::vector<SparseElement*> colHeads_;
  std::vector<SparseElement*> rowHeads_;
  std::vector<int32_t> internalToExternalRow_;
  std::vector<int32_t> internalToExternalCol_;
  // Steps whose real elimination clamps magnitudes (chosen by the
  // direct-addressing rule of the operation counts), and steps whose pivot
  // was above the absolute threshold when the order was chosen.
  std::vector<uint8_t> realDirectAddressing_;
  std::vector<uint8_t> pivotAboveThreshold_;
  // Per external number (0 .. externalCapacity).
  std::vector<int32_t> externalToInternalRow_;
  std::vector<int32_t> externalToInternalCol_;
  // Ordering counts and the scratch vector (complex pairs).
  std::vector<int32_t> rowCounts_;
  std::vector<int32_t> colCounts_;
  std::vector<int64_t> countProducts_;
  // Minimum products over the positions: leaves productLeaves_ + position,
  // each inner node the smaller of its two children.
  std::vector<int64_t> productTree_;
  int productLeaves_ = 0;
  // During ordering, per column: its two largest active magnitudes and the
  // element of the largest, while no elimination has changed the column.
  struct ColumnLargest {
    double first = 0.0, second = 0.0;
    const SparseElement* firstElement = nullptr;
    bool valid = false;
  };
  std::vector<ColumnLargest> columnLargest_;
  std::vector<double> scratch_;
  // During ordering rows and columns are not moved: they keep the numbers
  // they had when it began, and these arrays say which one stands at each
  // position (rowAt_, colAt_) and where each one stands (rowPos_, colPos_).
  // The counts are kept per row and column, the products per position.
  std::vector<int32_t> rowAt_, colAt_, rowPos_, colPos_;
  // During ordering the rows are arrays of their active elements with their
  // columns, so that a walk along a row reads no element it does not use.
  struct RowEntry {
    int32_t col;
    uint32_t element;  // its number (ElementAt)
  };
  std::vector<std::vector<RowEntry>> activeRows_;
  // Elimination scratch, per column: the step that last listed the column in
  // its pivot row, and the element the present target row has there.
  std::vector<int32_t> pivotRowStep_, targetRow_;
  std::vector<SparseElement*> target_;
  std::vector<SparseElement*> pivotRow_, pivotCol_, sortBuffer_;

  SparseElement groundElement_;

  // Every element a load may write: those GetElement created, and existing
  // ones (possibly fill-ins) it handed out after an ordering.
  std::vector<SparseElement*> loaded_;
  // The elimination of the present order in flat arrays (sparse_matrix.cpp).
  struct CompiledLU;
  std::unique_ptr<CompiledLU> compiled_;
  // Slot loading: the loaded values by compiled slot.
  std::vector<double> loadValues_;
  // The slot values the present real factors were computed from. A linear
  // circuit at an unchanged step loads the same values again and again; a
  // load equal to these bit for bit keeps the factors, which a sweep would
  // only compute again to the same bits.
  std::vector<double> factoredLoad_;
  bool factorsOfLoad_ = false;
  bool factoredReciprocalsInRange_ = false;

  // Element pools: blocks of kBlockElements with stable addresses, by number
  // (null once given back), the elements' and the fill-ins' apart; element
  // number k is entry k % kBlockElements of block k / kBlockElements.
  static constexpr int kBlockShift = 10;
  static constexpr uint32_t kBlockElements = 1u << kBlockShift;
  struct ElementPool {
    uint32_t block = UINT32_MAX;     // its present block, none at first
    uint32_t used = kBlockElements;  // entries used there
  };
  std::vector<std::unique_ptr<SparseElement[]>> blocks_;
  std::vector<uint8_t> fillinBlock_;
  ElementPool pools_[2];  // elements, fill-ins
  // The fill-ins of the compiled order were given back (ReleaseFillins).
  bool fillinsReleased_ = false;
};

}  // namespace kv
