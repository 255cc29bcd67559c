// Polynomial controlled sources (SPICE E, F, G and H written with POLY(n)):
// a voltage or current output that is a polynomial of n controlling
// voltages or currents, in SPICE2's coefficient order (c0, then x1 .. xn,
// then the products of the second degree x1^2, x1 x2, ..., xn^2, and so
// on). Each load evaluates the polynomial and its partial derivatives at the
// present controlling values and stamps the Newton companion.
#pragma once

#include <vector>

#include "engine/device_lists.h"

namespace kv {

enum PolySourceKind : int {
  kPolyIofV = 50,  // G: voltage-controlled current source
  kPolyIofI = 51,  // F: current-controlled current source
  kPolyVofV = 52,  // E: voltage-controlled voltage source
  kPolyVofI = 53,  // H: current-controlled voltage source
};

struct PolyTerm {
  double control = 0.0;         // present controlling value x_i
  double initialControl = 0.0;  // the value of the first iteration
  // Voltage control: the node pair. Current control: ctrlPos is the branch
  // equation of the controlling source, ctrlNeg 0.
  int ctrlPos = 0, ctrlNeg = 0;
  double slope = 0.0;           // d polynomial / d x_i at the present iterate
  // Current control: the controlling source's branch number, read when the
  // matrix is set up (branches are numbered after the build).
  const int* ctrlBranch = nullptr;
};

struct PolySourceRecord : DeviceRecord {
  int outPos = 0, outNeg = 0;
  double lastOutput = 0.0;  // current (G, F) or voltage (E, H) of the last load
  int polyKind = kPolyVofV;
  int branch = 0;           // the output branch of E and H
  // 1-based: coefficients[1] is c0, [2] c1 ...; [0] unused.
  std::vector<double> coefficients;
  int coefficientCount = 0;
  // 1-based: terms[1..inputCount]; [0] unused.
  std::vector<PolyTerm> terms;
  int inputCount = 0;
  double power = 0.0;
  double acOutput[2] = {0.0, 0.0};  // current of G and F in the AC solution

  bool VoltageOutput() const { return polyKind == kPolyVofV || polyKind == kPolyVofI; }
  bool CurrentControlled() const { return polyKind == kPolyIofI || polyKind == kPolyVofI; }
  int NumberBranches(int nextFree) override {
    if (!VoltageOutput()) return nextFree;
    branch = nextFree;
    return nextFree + 1;
  }
  void ResetRunState() override { lastOutput = power = acOutput[0] = acOutput[1] = 0.0; }
};

int SetupPolySourceMatrix();
int LoadPolySources();

// k = 0: the polynomial's value at the terms' present controls; k = i: its
// partial derivative by x_i. Kept within [1e-30, 1e30] in magnitude (0 stays).
double EvalPolynomial(int k, const PolySourceRecord& source);
// Advances a 1-based exponent vector to the next monomial of SPICE2's order.
void NextPolyExponents(std::vector<int>& exponents, int n);
// x^e: products up to the fourth power, pow above (0 for x = 0).
double PolyPower(int e, double x);

}  // namespace kv
