// The whole-waveform functions of curve expressions on arrays of N complex
// values on an even grid (FFT, IFT, HARM, THD, CS, CC, COH ...), and the
// choice of the grid a run's curves are resampled onto.
#pragma once

#include <string>

namespace kv {

// Operation codes of the whole-waveform functions as the compiler gives them.
enum DspOperation : int {
  kDspHarm = 0x2F, kDspFft = 0x30, kDspIft = 0x31, kDspConj = 0x32, kDspPsd = 0x33, kDspCmul = 0x34,
  kDspCs = 0x35, kDspCc = 0x36, kDspAs = 0x37, kDspAc = 0x38, kDspCoh = 0x39,
  kDspReal = 0x3A, kDspImag = 0x3B, kDspMag = 0x3C, kDspPhase = 0x3D,
  kDspSum = 0x3E, kDspDel = 0x3F, kDspCumulative = 0x40, kDspAvg = 0x41,
  kDspThd = 0x42, kDspIhd = 0x43,
};

// Powers of two the grid may have.
constexpr int kDspMinPoints = 8, kDspMaxPoints = 262144;
constexpr int kMsgDspPointCount = 10155;  // "The number of data points must be a power of 2 ..."
constexpr int kMsgDspZeroRange = 10156;   // "The frequency range must not be zero."

// The grid of one computation: N points, the time step and the frequency
// step (transient: dt = span / N, df = 1 / span; AC the other way round).
struct DspGrid {
  int n = 0;
  double dt = 0.0, df = 0.0;
};

// How many operands an operation takes from the stack: two for CMUL, CS,
// CC, COH, THD, IHD and the cumulative (RMS) and AVG forms, three for the
// SUM form, one for the others.
int DspOperandCount(int operation);

// Applies one operation to operand 1 (re1, im1) and, for the two-operand
// ones, operand 2; the result is left in operand 1. THD and IHD take their
// fundamental frequency from element 1 of operand 2. Codes without an array
// form (the SUM, DEL and AVG forms) leave the arrays as they are. 0, or
// 15002 without memory.
int ApplyDspOperation(const DspGrid& grid, int operation, double* re1, double* im1, const double* re2,
                      const double* im2);

// True for 8, 16, ... 262144.
bool IsDspPointCount(double value);

// The power of two from 1 to 262144 nearest to a sample count (the smaller
// on a tie).
int NearestPowerOfTwo(int count);

}  // namespace kv
