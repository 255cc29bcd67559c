// Normalised low-pass prototypes: the poles (and for the elliptic and
// inverse Chebyshev responses the transmission zeros) of an order-n
// prototype, grouped into quadratic stages plus one first-order stage for
// an odd order. Butterworth, Chebyshev and elliptic prototypes have their
// pass-band edge at 1 rad/s, the inverse Chebyshev its stop-band edge, the
// Bessel prototype unit group delay at DC; the elliptic stop band begins at
// the selectivity S.
//
// Stage i (from 0) of the work arrays is the pole nearest the j axis first;
// the first n/2 stages are quadratic, and for an odd order stage n/2 holds
// the real pole.
#pragma once

namespace kv {

constexpr int kFilterWorkSlots = 35;

// The design computation's working state: one design runs at a time.
struct FilterWork {
  double PoleRe[kFilterWorkSlots];   // sigma: the pole is -sigma +- j omega
  double PoleIm[kFilterWorkSlots];   // omega, with the sign the response stores
  double StageB1[kFilterWorkSlots];  // denominator s^2 + b1 s + b0
  double StageB0[kFilterWorkSlots];
  double ZeroSq[kFilterWorkSlots];   // square of the transmission-zero frequency, 0 none
  double StageGainFactor[kFilterWorkSlots];  // bandpass gain factor of each stage
  double RealisedGain[kFilterWorkSlots];     // the gain each stage's circuit makes
  // The prototype stages as they were before a bandpass or notch transformation.
  double SavedB1[kFilterWorkSlots], SavedB0[kFilterWorkSlots], SavedZeroSq[kFilterWorkSlots];
  double SavedPoleRe[kFilterWorkSlots], SavedPoleIm[kFilterWorkSlots];
  int order;
  double designFrequency;  // Hz
  // Near these frequencies (Hz) a logarithmic AC sweep of the built filter
  // takes finer steps: the design frequency, or the band edges.
  double acReferenceLow, acReferenceHigh;
  void Clear();
};
FilterWork& GetFilterWork();

// Fills the work arrays for the response (Butterworth 0, Chebyshev 1,
// Bessel 2, elliptic 3, inverse Chebyshev 4): 0, or 15055 when the elliptic
// factorisation fails (message 13647).
int ComputePrototype(int response, int n, double rippleDb, double selectivity, double attenuationDb);

void ButterworthPoles(int n);
void ChebyshevPoles(int n, double rippleDb);
void BesselPoles(int n);
void InverseChebyshevPrototype(int n, double attenuationDb);
int EllipticPrototype(double selectivity, double rippleDb, int n);

// Complete elliptic integral of the first kind (descending Landen).
double EllipticK(double k);
// Coefficients (ascending, leading 1) of the product of (s + x_i).
void PolyFromRoots(const double* x, int count, double* coefficients);
// Splits a polynomial (coefficients highest power first, `degree`) into
// quadratic factors s^2 + p s + q in the order found and, for an odd degree,
// one root. 0, or 15055 (message 13647) when a factor does not converge.
int BairstowFactor(const double* coefficients, int degree, double* p, double* q, int* factors, double* root);

// The Bessel factor table: per order 1-10 five triples (a2, a1, a0).
extern const double kBesselFactors[10][5][3];
// The frequency at which the unit-delay Bessel prototype of order n is 3 dB
// down (rad/s), orders 1-10.
double BesselThreeDbFrequency(int n);
// Attenuation (dB) and group delay of the order-n Bessel prototype scaled
// to a 3 dB frequency of 1, at angular frequency w.
double BesselAttenuation(int n, double w, double* delay = nullptr);
// The Bessel order (2-10) whose attenuation at w first exceeds As.
int EstimateBesselOrder(double As, double w);
int EstimateEllipticOrder(double Ap, double low, double As, double high);
double EllipticNomeLog(double x);

}  // namespace kv
