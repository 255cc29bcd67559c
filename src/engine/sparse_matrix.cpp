// Sparse LU matrix (first cut: the interface with a minimal body; the
// ordering and factorisation follow).
#include "engine/sparse_matrix.h"

#include <new>

namespace kv {

int SparseMatrix::Create(SparseMatrix** out, double relThreshold, double absThreshold) {
  int error = 0;
  *out = Allocate(0, true, &error, relThreshold, absThreshold);
  return error;
}

SparseMatrix* SparseMatrix::Allocate(int size, bool complex, int* error, double relThreshold,
                                     double absThreshold) {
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
  m->complex_ = complex;
  *error = 0;
  return m;
}

SparseMatrix::~SparseMatrix() = default;

void SparseMatrix::Destroy() { delete this; }

SparseElement* SparseMatrix::GetElement(int, int) { return &groundElement_; }

void SparseMatrix::Clear() {}

int SparseMatrix::OrderAndFactor(double, bool) { return 0; }

int SparseMatrix::Factor() { return 0; }

void SparseMatrix::Solve(const double*, double*) {}

void SparseMatrix::SolveTransposed(const double*, double*) {}

int SparseMatrix::PreorderMNA() { return 0; }

int SparseMatrix::ExternalToInternalRow(int) const { return -1; }

int SparseMatrix::ExternalToInternalCol(int) const { return -1; }

}  // namespace kv
