// Phase and group delay of complex values over a frequency sweep, as the PH
// and GD operators compute them; the filter designer's response plot uses
// the same routines.
#pragma once

namespace kv {

// The phase of re + j im in degrees, shifted by a multiple of 360 to continue
// `previous` when it jumps by more than 180 degrees (and unwrap is asked).
double UnwrappedPhaseDegrees(double re, double im, double previous, bool unwrap);

// Group delay in seconds between the previous point (phase `previousPhase`
// in degrees at frequency f1) and this one (re + j im at frequency f);
// *phase receives this point's unwrapped phase. 1e-50 for a zero frequency
// step. A jump of more than five times the previous delay after the third
// point is replaced by the extrapolation of the two previous delays.
double GroupDelay(double re, double im, double* phase, double previousPhase, double previousDelay,
                  double delayBefore, double f, double f1, double f2, int pointIndex);

}  // namespace kv
