// Lossy transmission lines by the convolution method of SPICE3's LTRA
// model: per-unit-length R, L, G, C over a length, in the four cases whose
// impulse responses have closed forms (RLC, RC, RG, LC). Each port's branch
// equation ties its voltage and current to the convolutions of both ports'
// past values with the line's responses and, for RLC and LC lines, to the
// far port's values one delay ago; at the operating point the line is the
// series resistance R x LEN between the two positive terminals.
#pragma once

#include <vector>

#include "engine/device_lists.h"

namespace kv {

enum class LossyLineCase : int { Rlc = 37, Rc = 38, Rg = 39, Lc = 40 };

struct LossyLineRecord : DeviceRecord {
  int port1Pos = 0, port1Neg = 0, port2Pos = 0, port2Neg = 0;
  int branch1 = 0, branch2 = 0;  // the currents into the ports
  // Per-unit-length constants and the length (the part's over its model's).
  double r = 0.0, l = 0.0, g = 0.0, c = 0.0, length = 0.0;

  // Derived by DeriveLossyLine.
  LossyLineCase lineCase = LossyLineCase::Lc;
  double z0 = 0.0, y0 = 0.0, delay = 0.0, alpha = 0.0, beta = 0.0, attenuation = 1.0;
  double cByR = 0.0, rclsqr = 0.0;
  double intH1dash = 0.0, intH2 = 0.0, intH3dash = 0.0;
  double coshGR = 0.0, rSinhGR = 0.0, gSinhGR = 0.0;
  double maxSafeStep = 1e30;

  // The convolution coefficients of the present time point: the first of
  // each response, then one per stored point (index as the stored times).
  double h1dashFirst = 0.0, h2First = 0.0, h3dashFirst = 0.0;
  int auxIndex = 0;  // RLC: the points that carry h2 and h3' coefficients
  std::vector<double> h1dash, h2, h3dash;
  // The far ports' values one delay ago: interpolation weights over the
  // stored points from delayedIndex - 1 (quadratic) or delayedIndex (linear).
  bool useDelayed = false;
  int delayedIndex = 0;
  double weights[3] = {};
  bool quadratic = false;

  double input1 = 0.0, input2 = 0.0;  // the convolutions, right-hand sides of the branches
  double initVolt1 = 0.0, initCur1 = 0.0, initVolt2 = 0.0, initCur2 = 0.0;
  // Port voltages and currents at every stored time point.
  std::vector<double> volt1, curr1, volt2, curr2;

  int NumberBranches(int nextFree) override {
    branch1 = nextFree;
    branch2 = nextFree + 1;
    return nextFree + 2;
  }
  void ResetRunState() override;
};

// Classifies the line by which of R, L, G, C are non-zero and derives its
// constants: 0, or 14181 (an unsupported combination), 14183 (no length) or
// 14185 (fewer than two constants).
int DeriveLossyLine(LossyLineRecord* line);

// The shortest delay and safe step of the RLC and LC lines (1e30 without):
// a step must not pass a line's delay, where its far-end values start.
double LossyLineMaxStep();

// The line's responses and the numerical pieces they are built from
// (Abramowitz and Stegun 9.8.1-9.8.4 and 7.1.26).
double BesselI0(double x);
double BesselI1(double x);
double BesselI1OverX(double x);
double ErfcApprox(double x);
double RlcH1dashTwiceIntegral(double t, double beta);
double RlcH2(double t, double T, double alpha, double beta);
double RlcH3dashIntegral(double t, double T, double beta);
double RcH1dashTwiceIntegral(double t, double cByR);
double RcH2TwiceIntegral(double t, double rclsqr);
double IntegrateLinear(double lo, double hi, double y1, double y2, double t1, double t2);
double TwiceIntegrateLinear(double lo, double hi, double lo2, double y1, double y2, double t1, double t2);
double ThriceIntegrateLinear(double lo, double hi, double lo2, double lo3, double y1, double y2, double t1,
                             double t2);
bool IsStraightLine(double x1, double y1, double x2, double y2, double x3, double y3, double reltol,
                    double abstol);

}  // namespace kv
