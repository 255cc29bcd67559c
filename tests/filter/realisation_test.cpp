// Every stage template built into a circuit and simulated in AC: the
// circuit's gain and phase against the design's ideal response, evaluated
// from its transfer-function text, over a decade either side of the design
// frequency, and its complex response against scipy's design of the same
// filter. Each design row names the templates it builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../circuit/library_fixture.h"
#include "../plot/run_fixture.h"
#include "filter_build_cases.h"
#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "filter/filter_design.h"
#include "filter/realisation.h"
#include "filter/transfer_function.h"
#include "netlist/netlist_circuit.h"
#include "netlist/parameter_limits.h"
#include "schematic/part_names.h"

namespace kv::test {
namespace {

// A stage text as a label shows it: without its last line end.
std::string TrimmedLines(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // Line ends inside the text stay, and an empty text comes back empty.
  return text;
}

// Each row: a frequency (Hz), the gain (dB) and the phase (degrees) of
// the ideal filter that scipy 1.10 designs for a row of kCases
// (tests/filter/scipy_responses.py prints this table): butter, cheby1,
// cheby2, ellip and bessel (norm='delay', the unit-delay Bessel
// polynomial) with analog=True, moved to 1 kHz by lp2lp/lp2hp, or to the
// band edges 1 kHz -+ 1 kHz/(2 Q) by lp2bp/lp2bs; the elliptic attenuation
// from the degree equation at the selectivity 1.5; the even-order ripple
// responses raised by their ripple (0 dB at DC); the delays the Bessel
// all-pass B(-s T/2)/B(s T/2) of B = bessel's denominator and T = 1 ms.
// Points below -60 dB are left out.
struct ResponsePoint {
  // Phases are stored wrapped, so neighbouring points can jump: the first row goes from -158.0616
  // at 900 Hz to 180 at 1000 Hz and 160.0954 at 1100 Hz. Compare them through PhaseDifference, not
  // by plain subtraction.
  double f, gainDb, phaseDeg;
};
// The points serve twice. Build writes their frequencies into the circuit's AC list, and the
// simulated results are then compared with them by index, so count and order must survive the run.
struct ScipyResponse {
  // Must equal the name of a row in kCases character for character, since ScipyRow finds it with
  // strcmp.
  const char* name;
  std::vector<ResponsePoint> points;
};
// The first row can be checked by hand as a fourth-order Butterworth: at 1500 Hz the power falls
// by 1 + 1.5^8 = 26.63, which is -14.2535 dB. Rows with the same prototype differ by a constant
// gain, so "KHN low-pass" is that row plus 6 dB with the same phases. A frequency may be absent
// from a row, as 950 Hz is from "Tow-Thomas notch, odd", which is already at -54.2 dB at 1000 Hz.
const ScipyResponse kScipyResponses[] = {
    {"Sallen-Key low-pass, unity gain",
     {{100, -0.0000, -14.9929}, {300, -0.0003, -45.5090}, {600, -0.0723, -95.6638}, {900, -1.5548, -158.0616},
      {1000, -3.0103, 180.0000}, {1100, -4.9743, 160.0954}, {1500, -14.2535, 108.2904}, {2500, -31.8380, 61.3689},
      {5000, -55.9176, 30.1138}}},
    {"Sallen-Key low-pass, 6 dB, odd",
     {{100, 5.7482, -26.4785}, {300, 5.0020, -71.9378}, {600, 5.9935, -150.0876}, {900, 5.5724, 113.6637},
      {1000, 5.0000, 51.7865}, {1100, -2.1916, -0.2332}, {1500, -23.9137, -45.9662}, {2500, -50.1564, -67.1607}}},
    {"MFB low-pass",
     {{100, -0.2518, -26.4785}, {300, -0.9980, -71.9378}, {600, -0.0065, -150.0876}, {900, -0.4276, 113.6637},
      {1000, -1.0000, 51.7865}, {1100, -8.1916, -0.2332}, {1500, -29.9137, -45.9662}, {2500, -56.1564, -67.1607}}},
    {"Tow-Thomas low-pass",
     {{100, 3.0000, -18.5650}, {300, 3.0000, -56.2917}, {600, 2.9738, -117.6577}, {900, 1.7009, 164.3058},
      {1000, -0.0103, 135.0000}, {1100, -2.5555, 108.3788}, {1500, -14.6838, 43.0025}, {2500, -36.7945, -14.1854}}},
    {"Fleischer-Tow low-pass",
     {{100, 0.1381, -15.6781}, {300, 0.8683, -52.1965}, {600, 0.2661, -116.2397}, {900, 0.9403, 173.9098},
      {1000, -0.0000, 130.3066}, {1100, -4.2912, 92.4768}, {1500, -20.5834, 45.4812}, {2500, -41.5476, 23.3047}}},
    {"KHN low-pass",
     {{100, 6.0000, -14.9929}, {300, 5.9997, -45.5090}, {600, 5.9277, -95.6638}, {900, 4.4452, -158.0616},
      {1000, 2.9897, 180.0000}, {1100, 1.0257, 160.0954}, {1500, -8.2535, 108.2904}, {2500, -25.8380, 61.3689},
      {5000, -49.9176, 30.1138}}},
    {"Acker-Mossberg low-pass",
     {{100, -0.0000, -14.9929}, {300, -0.0003, -45.5090}, {600, -0.0723, -95.6638}, {900, -1.5548, -158.0616},
      {1000, -3.0103, 180.0000}, {1100, -4.9743, 160.0954}, {1500, -14.2535, 108.2904}, {2500, -31.8380, 61.3689},
      {5000, -55.9176, 30.1138}}},
    {"Tow-Thomas 2 low-pass",
     {{100, -2.8619, -15.6781}, {300, -2.1317, -52.1965}, {600, -2.7339, -116.2397}, {900, -2.0597, 173.9098},
      {1000, -3.0000, 130.3066}, {1100, -7.2912, 92.4768}, {1500, -23.5834, 45.4812}, {2500, -44.5476, 23.3047}}},
    {"MFB Bessel low-pass, odd",
     {{100, -0.0087, -5.7296}, {300, -0.0784, -17.1887}, {600, -0.3168, -34.3765}, {900, -0.7257, -51.5509},
      {1000, -0.9030, -57.2648}, {1100, -1.1022, -62.9670}, {1500, -2.1368, -85.5154}, {2500, -6.4115, -135.8069},
      {5000, -19.6431, 159.6769}, {10000, -36.7505, 124.5371}}},
    {"Sallen-Key elliptic low-pass",
     {{100, -0.1953, -22.4208}, {300, -0.9495, -61.9558}, {600, -0.0756, -128.0200}, {900, -0.7236, 132.2350},
      {1000, -1.0000, 59.9640}, {1100, -11.5643, -2.6773}, {1500, -53.8745, -46.6550}, {5000, -54.1257, -79.2060},
      {10000, -58.1848, -84.6604}}},
    {"Fleischer-Tow elliptic low-pass",
     {{100, 0.1052, -12.8523}, {300, 0.7439, -42.5480}, {600, 0.5250, -100.5366}, {900, 0.7675, -169.0215},
      {1000, -0.0000, 138.6220}, {1100, -6.5497, 90.9192}, {1500, -38.5183, 44.1969}, {2500, -42.0208, -157.0959},
      {5000, -44.8146, 10.9182}, {10000, -39.7678, 5.3986}}},
    {"Tow-Thomas 2 inverse Chebyshev low-pass",
     {{100, -0.0000, -4.7036}, {300, -0.0000, -14.3097}, {600, -0.0006, -30.1431}, {900, -0.0238, -50.4234},
      {1000, -0.0702, -59.3942}, {1100, -0.2009, -70.5064}, {1500, -10.0000, -155.7152}, {2500, -11.3540, -74.0369},
      {5000, -18.8481, 49.4530}, {10000, -11.5393, 23.6272}}},
    {"Sallen-Key high-pass, odd",
     {{300, -49.2879, 33.7083}, {600, -19.2111, -27.6577}, {900, -2.8748, -105.6942}, {1000, -0.0103, -135.0000},
      {1100, 1.5838, -161.6212}, {1500, 2.9253, 133.0025}, {2500, 2.9995, 75.8146}, {5000, 3.0000, 37.2753},
      {10000, 3.0000, 18.5650}}},
    {"MFB high-pass",
     {{600, -35.8246, 52.2976}, {900, -9.0562, 3.6081}, {1000, -1.0000, -51.7865}, {1100, -0.3230, -109.5213},
      {1500, -0.2574, 171.6744}, {2500, -0.8000, 93.8719}, {5000, -0.7369, 50.3307}, {10000, -0.2518, 26.4785}}},
    {"Fleischer-Tow high-pass",
     {{300, -46.2879, 33.7083}, {600, -16.2111, -27.6577}, {900, 0.1252, -105.6942}, {1000, 2.9897, -135.0000},
      {1100, 4.5838, -161.6212}, {1500, 5.9253, 133.0025}, {2500, 5.9995, 75.8146}, {5000, 6.0000, 37.2753},
      {10000, 6.0000, 18.5650}}},
    {"KHN high-pass",
     {{300, -52.2144, -16.9630}, {600, -25.2924, -38.7575}, {900, -4.8527, -89.4273}, {1000, -0.0000, -130.3066},
      {1100, 0.9756, -170.4778}, {1500, 0.0438, 129.1196}, {2500, 0.9936, 73.7965}, {5000, 0.4913, 32.7482},
      {10000, 0.1381, 15.6781}}},
    {"Tow-Thomas 2 high-pass",
     {{300, -41.8306, -45.5090}, {600, -17.8202, -95.6638}, {900, -5.2154, -158.0616}, {1000, -3.0103, 180.0000},
      {1100, -1.6628, 160.0954}, {1500, -0.1662, 108.2904}, {2500, -0.0028, 61.3689}, {5000, -0.0000, 30.1138},
      {10000, -0.0000, 14.9929}}},
    {"Sallen-Key Bessel high-pass",
     {{100, -40.0497, -57.9429}, {300, -8.2774, -175.7099}, {600, -1.8074, 95.4520}, {900, -0.7808, 63.6607},
      {1000, -0.6300, 57.2953}, {1100, -0.5192, 52.0869}, {1500, -0.2775, 38.1972}, {2500, -0.0995, 22.9183},
      {5000, -0.0248, 11.4592}, {10000, -0.0062, 5.7296}}},
    {"Sallen-Key elliptic high-pass",
     {{100, -39.7678, -5.3986}, {600, -45.2469, 142.1783}, {900, -7.4116, -87.5259}, {1000, -0.0000, -138.6220},
      {1100, 0.8434, 172.6162}, {1500, 0.2173, 113.4506}, {2500, 0.9828, 60.7095}, {5000, 0.3887, 26.7320},
      {10000, 0.1052, 12.8523}}},
    {"Fleischer-Tow elliptic high-pass",
     {{100, -58.1848, 84.6604}, {300, -54.9509, 73.5059}, {600, -55.4223, -127.1987}, {900, -12.7889, 6.0765},
      {1000, -1.0000, -59.9640}, {1100, -0.6169, -128.0810}, {1500, -0.0249, 148.8942}, {2500, -0.9502, 80.6111},
      {5000, -0.6180, 43.0845}, {10000, -0.1953, 22.4208}}},
    {"Tow-Thomas 2 elliptic high-pass",
     {{100, -39.7678, -5.3986}, {600, -45.2469, 142.1783}, {900, -7.4116, -87.5259}, {1000, -0.0000, -138.6220},
      {1100, 0.8434, 172.6162}, {1500, 0.2173, 113.4506}, {2500, 0.9828, 60.7095}, {5000, 0.3887, 26.7320},
      {10000, 0.1052, 12.8523}}},
    {"Sallen-Key bandpass",
     {{500, -34.7707, 168.9843}, {800, -13.7836, 140.7410}, {900, -3.0103, 90.0000}, {950, -0.1911, 39.5768},
      {1000, -0.0000, -4.0548}, {1050, -0.3437, -46.7373}, {1100, -3.0103, -90.0000}, {1250, -14.5485, -142.6538},
      {2000, -35.0616, -169.1694}}},
    {"MFB bandpass",
     {{500, -54.9396, -99.7804}, {800, -21.8501, -126.5968}, {900, -0.5000, 135.1242}, {950, -0.4914, 53.5490},
      {1000, -0.0118, -6.1373}, {1050, -0.4926, -61.9558}, {1100, -0.5000, -135.1242}, {1250, -23.1760, 124.5773},
      {2000, -55.3800, 99.6153}}},
    {"Tow-Thomas bandpass",
     {{500, -40.9857, 174.5720}, {800, -20.0183, 161.5745}, {900, -6.9750, 138.5862}, {950, 2.9897, 90.0000},
      {1000, 6.0000, -2.0261}, {1050, 2.9897, -90.0000}, {1100, -5.7398, -134.9991}, {1250, -20.2159, -161.7897},
      {2000, -41.0582, -174.5946}}},
    {"Fleischer-Tow bandpass",
     {{500, -31.0775, 168.7927}, {800, -9.4836, 136.3488}, {900, -0.0000, 70.0952}, {950, 0.3278, 26.7222},
      {1000, 0.0047, -2.6961}, {1050, 0.4049, -31.8533}, {1100, -0.0000, -70.0952}, {1250, -10.2863, -138.7900},
      {2000, -31.3709, -168.9843}}},
    {"KHN bandpass",
     {{500, -34.7707, 168.9843}, {800, -13.7836, 140.7410}, {900, -3.0103, 90.0000}, {950, -0.1911, 39.5768},
      {1000, -0.0000, -4.0548}, {1050, -0.3437, -46.7373}, {1100, -3.0103, -90.0000}, {1250, -14.5485, -142.6538},
      {2000, -35.0616, -169.1694}}},
    {"Acker-Mossberg bandpass",
     {{500, -52.1539, -105.5335}, {800, -20.4363, -144.5914}, {900, -3.0103, 135.0000}, {950, -0.0412, 55.0330},
      {1000, -0.0000, -5.7320}, {1050, -0.1015, -65.0977}, {1100, -3.0103, -135.0000}, {1250, -21.6201, 141.9401},
      {2000, -52.5904, 105.2739}}},
    {"DABP bandpass",
     {{500, -34.7707, 168.9843}, {800, -13.7836, 140.7410}, {900, -3.0103, 90.0000}, {950, -0.1911, 39.5768},
      {1000, -0.0000, -4.0548}, {1050, -0.3437, -46.7373}, {1100, -3.0103, -90.0000}, {1250, -14.5485, -142.6538},
      {2000, -35.0616, -169.1694}}},
    {"Tow-Thomas 2 bandpass",
     {{500, -31.0775, 168.7927}, {800, -9.4836, 136.3488}, {900, -0.0000, 70.0952}, {950, 0.3278, 26.7222},
      {1000, 0.0047, -2.6961}, {1050, 0.4049, -31.8533}, {1100, -0.0000, -70.0952}, {1250, -10.2863, -138.7900},
      {2000, -31.3709, -168.9843}}},
    {"Sallen-Key elliptic bandpass, odd",
     {{500, -27.7794, 80.5060}, {800, -22.9551, 55.4387}, {900, -0.5000, 124.2819}, {950, -0.4576, 43.5302},
      {1000, -0.0089, -4.8613}, {1050, -0.4981, -50.6499}, {1100, -0.5000, -124.2819}, {1250, -22.4911, -57.2722},
      {2000, -27.9135, -80.6654}}},
    {"Fleischer-Tow elliptic bandpass",
     {{500, -8.2585, -8.1718}, {800, -20.9340, -35.3423}, {900, 0.0000, 59.6829}, {950, 0.2712, 18.8545},
      {1000, 0.0035, -1.8455}, {1050, 0.3490, -22.7751}, {1100, -0.0000, -59.6829}, {1250, -18.1395, 32.9754},
      {2000, -8.2420, 8.0300}}},
    {"Tow-Thomas 2 elliptic bandpass",
     {{500, -8.2585, -8.1718}, {800, -20.9340, -35.3423}, {900, 0.0000, 59.6829}, {950, 0.2712, 18.8545},
      {1000, 0.0035, -1.8455}, {1050, 0.3490, -22.7751}, {1100, -0.0000, -59.6829}, {1250, -18.1395, 32.9754},
      {2000, -8.2420, 8.0300}}},
    {"Sallen-Key notch",
     {{500, -0.0753, -30.6519}, {800, -6.3023, -113.0168}, {900, -21.9360, -156.4588}, {950, -45.3052, -174.0187},
      {1000, -36.1247, 169.8192}, {1050, -20.1492, 153.7483}, {1100, -12.4540, 137.1191}, {1250, -3.0103, 90.0000},
      {2000, -0.0491, 27.3343}}},
    {"Sallen-Key notch, 12 dB",
     {{500, 11.9247, -30.6519}, {800, 5.6977, -113.0168}, {900, -9.9360, -156.4588}, {950, -33.3052, -174.0187},
      {1000, -24.1247, 169.8192}, {1050, -8.1492, 153.7483}, {1100, -0.4540, 137.1191}, {1250, 8.9897, 90.0000},
      {2000, 11.9509, 27.3343}}},
    {"Tow-Thomas notch, odd",
     {{500, -0.0100, -42.7191}, {800, -8.3935, -174.3569}, {900, -32.8644, 122.9414}, {1000, -54.1854, -104.3619},
      {1050, -30.1647, -126.6725}, {1100, -18.3635, -149.6470}, {1250, -3.0103, 135.0000}, {2000, -0.0053, 38.1609}}},
    {"Fleischer-Tow notch",
     {{500, 3.2224, -20.5350}, {800, 0.8642, -98.6494}, {900, -14.9989, -155.3020}, {950, -38.6665, -173.9539},
      {1000, -29.4425, 169.6558}, {1050, -13.1470, 152.2119}, {1100, -5.0935, 131.6317}, {1250, 3.0000, 70.0952},
      {2000, 3.1838, 18.2757}}},
    {"KHN notch",
     {{500, -0.0753, -30.6519}, {800, -6.3023, -113.0168}, {900, -21.9360, -156.4588}, {950, -45.3052, -174.0187},
      {1000, -36.1247, 169.8192}, {1050, -20.1492, 153.7483}, {1100, -12.4540, 137.1191}, {1250, -3.0103, 90.0000},
      {2000, -0.0491, 27.3343}}},
    {"Acker-Mossberg notch",
     {{500, 0.2224, -20.5350}, {800, -2.1358, -98.6494}, {900, -17.9989, -155.3020}, {950, -41.6665, -173.9539},
      {1000, -32.4425, 169.6558}, {1050, -16.1470, 152.2119}, {1100, -8.0935, 131.6317}, {1250, 0.0000, 70.0952},
      {2000, 0.1838, 18.2757}}},
    {"Tow-Thomas 2 notch",
     {{500, -0.0753, -30.6519}, {800, -6.3023, -113.0168}, {900, -21.9360, -156.4588}, {950, -45.3052, -174.0187},
      {1000, -36.1247, 169.8192}, {1050, -20.1492, 153.7483}, {1100, -12.4540, 137.1191}, {1250, -3.0103, 90.0000},
      {2000, -0.0491, 27.3343}}},
    {"Sallen-Key elliptic notch, odd",
     {{500, -0.3506, -34.5653}, {800, -12.9243, 162.4544}, {900, -22.6753, -69.6946}, {950, -32.8090, -84.8424},
      {1000, -28.4067, 81.2248}, {1050, -22.2408, 67.3268}, {1100, -24.4099, 51.8380}, {1250, -0.5000, 124.2819},
      {2000, -0.3007, 31.1347}}},
    {"Fleischer-Tow elliptic notch",
     {{500, 0.1766, -14.3058}, {800, -4.1925, -98.3913}, {900, -10.3375, 18.5435}, {950, -7.9183, 4.3846},
      {1000, -8.1866, -7.5339}, {1050, -11.1485, -21.0664}, {1100, -34.6405, -40.1218}, {1250, 0.0000, 59.6829},
      {2000, 0.1441, 12.6840}}},
    {"Tow-Thomas 2 elliptic notch",
     {{500, 0.1766, -14.3058}, {800, -4.1925, -98.3913}, {900, -10.3375, 18.5435}, {950, -7.9183, 4.3846},
      {1000, -8.1866, -7.5339}, {1050, -11.1485, -21.0664}, {1100, -34.6405, -40.1218}, {1250, 0.0000, 59.6829},
      {2000, 0.1441, 12.6840}}},
    {"MFB delay",
     {{50, 0.0000, -18.0000}, {100, 0.0000, -36.0000}, {200, 0.0000, -72.0000}, {400, 0.0000, -143.9925},
      {700, -0.0000, 108.7612}, {1000, 0.0000, 9.3676}, {1500, 0.0000, -107.9512}, {2000, -0.0000, -172.8984}}},
    {"MFB delay, one stage",
     {{50, -0.0000, -17.9998}, {100, 0.0000, -35.9924}, {200, 0.0000, -71.7738}, {400, 0.0000, -138.6976},
      {700, 0.0000, 148.8952}, {1000, 0.0000, 107.8243}, {1500, 0.0000, 72.7104}, {2000, -0.0000, 54.6537}}},
    {"Tow-Thomas delay",
     {{50, 6.0000, -17.9998}, {100, 6.0000, -35.9924}, {200, 6.0000, -71.7738}, {400, 6.0000, -138.6976},
      {700, 6.0000, 148.8952}, {1000, 6.0000, 107.8243}, {1500, 6.0000, 72.7104}, {2000, 6.0000, 54.6537}}},
    {"Fleischer-Tow delay",
     {{50, -0.0000, -17.9998}, {100, 0.0000, -35.9924}, {200, 0.0000, -71.7738}, {400, 0.0000, -138.6976},
      {700, 0.0000, 148.8952}, {1000, 0.0000, 107.8243}, {1500, 0.0000, 72.7104}, {2000, -0.0000, 54.6537}}},
    {"Acker-Mossberg delay",
     {{50, 0.0000, -18.0000}, {100, 0.0000, -36.0000}, {200, 0.0000, -72.0000}, {400, 0.0000, -143.9925},
      {700, -0.0000, 108.7612}, {1000, 0.0000, 9.3676}, {1500, 0.0000, -107.9512}, {2000, -0.0000, -172.8984}}},
    {"DABP delay",
     {{50, -6.0000, -17.9998}, {100, -6.0000, -35.9924}, {200, -6.0000, -71.7738}, {400, -6.0000, -138.6976},
      {700, -6.0000, 148.8952}, {1000, -6.0000, 107.8243}, {1500, -6.0000, 72.7104}, {2000, -6.0000, 54.6537}}},
    {"Tow-Thomas 2 delay",
     {{50, 3.0000, -17.9998}, {100, 3.0000, -35.9924}, {200, 3.0000, -71.7738}, {400, 3.0000, -138.6976},
      {700, 3.0000, 148.8952}, {1000, 3.0000, 107.8243}, {1500, 3.0000, 72.7104}, {2000, 3.0000, 54.6537}}},
    {"Standard low-pass ladder",
     {{100, -0.0000, -18.5650}, {300, -0.0000, -56.2917}, {600, -0.0262, -117.6577}, {900, -1.2991, 164.3058},
      {1000, -3.0103, 135.0000}, {1100, -5.5555, 108.3788}, {1500, -17.6838, 43.0025}, {2500, -39.7945, -14.1854}}},
    {"Dual low-pass ladder",
     {{100, -0.2518, -26.4785}, {300, -0.9980, -71.9378}, {600, -0.0065, -150.0876}, {900, -0.4276, 113.6637},
      {1000, -1.0000, 51.7865}, {1100, -8.1916, -0.2332}, {1500, -29.9137, -45.9662}, {2500, -56.1564, -67.1607}}},
    {"Standard high-pass ladder",
     {{300, -36.9395, -107.6805}, {600, -16.8412, -131.3017}, {900, -3.4261, 179.6645}, {1000, -1.0000, 154.3747},
      {1100, -0.0860, 130.9953}, {1500, -0.6889, 84.3845}, {2500, -0.9017, 52.3186}, {5000, -0.3484, 27.9476},
      {10000, -0.0974, 14.3143}}},
    {"Dual high-pass ladder",
     {{300, -31.3759, -124.9451}, {600, -13.5090, -164.1161}, {900, -4.5965, 149.9335}, {1000, -3.0103, 135.0000},
      {1100, -1.9437, 121.4655}, {1500, -0.3655, 83.8845}, {2500, -0.0178, 47.2648}, {5000, -0.0003, 23.0782},
      {10000, -0.0000, 11.4785}}},
    {"Standard bandpass ladder",
     {{500, -52.1539, -105.5335}, {800, -20.4363, -144.5914}, {900, -3.0103, 135.0000}, {950, -0.0412, 55.0330},
      {1000, -0.0000, -5.7320}, {1050, -0.1015, -65.0977}, {1100, -3.0103, -135.0000}, {1250, -21.6201, 141.9401},
      {2000, -52.5904, 105.2739}}},
    {"Dual bandpass ladder",
     {{500, -54.9396, -99.7804}, {800, -21.8501, -126.5968}, {900, -0.5000, 135.1242}, {950, -0.4914, 53.5490},
      {1000, -0.0118, -6.1373}, {1050, -0.4926, -61.9558}, {1100, -0.5000, -135.1242}, {1250, -23.1760, 124.5773},
      {2000, -55.3800, 99.6153}}},
    {"Standard notch ladder",
     {{500, -0.4081, -42.8413}, {800, -6.9451, 166.6766}, {900, -35.2295, 111.1223}, {1000, -56.9885, -99.0361},
      {1050, -32.3999, -113.6512}, {1100, -19.4870, -130.5763}, {1250, -0.5000, 135.1242}, {2000, -0.3590, 38.7012}}},
    {"Dual notch ladder",
     {{500, -0.0100, -42.7191}, {800, -8.3935, -174.3569}, {900, -32.8644, 122.9414}, {1000, -54.1854, -104.3619},
      {1050, -30.1647, -126.6725}, {1100, -18.3635, -149.6470}, {1250, -3.0103, 135.0000}, {2000, -0.0053, 38.1609}}},
};

// Searches the table in order and returns a pointer into it, so the result stays valid for the
// whole run.
const ScipyResponse* ScipyRow(const char* name) {
  for (const ScipyResponse& r : kScipyResponses)
    if (std::strcmp(r.name, name) == 0) return &r;
  // The caller asserts on null, so a build case without reference data fails the test instead of
  // passing unchecked.
  return nullptr;
}

// The difference of two phases in degrees, in (-180, 180].
double PhaseDifference(double a, double b) { return std::remainder(a - b, 360.0); }

// Gives the tests a folder holding FILTER.BIN and a Build helper that takes a design through
// calculation, schematic and saved circuit file. The tests then simulate the file by its path, so
// saving and loading are exercised along with the circuit itself.
class Realisation : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    // This overload throws when the source is missing or the target already exists, so a bad setup
    // fails here and not later as a puzzling build error.
    std::filesystem::copy_file(std::string(KV_LIB_DIR) + "/FILTER.BIN", Path("FILTER.BIN"));
  }

  // Designs, builds and saves the circuit; the path, or "" after a failure.
  // With frequencies, a copy "<name>_at.cir" runs its AC analysis at those
  // frequencies alone.
  std::string Build(CFilterDesign& d, const std::string& name, const std::vector<ResponsePoint>& at = {}) {
    d.ViewCir = 0;
    // Overrides the formats the caller may have set. The template test compiles the polynomial
    // text again and holds the circuit's ideal curve to it within 1e-3 dB, so coarse rounding in
    // these texts would look like a filter error.
    std::strcpy(d.PolyFormat, "12G");
    std::strcpy(d.ValueFormat, "12");
    // Has to run before the schematic is built, because the builder is handed the stage count and
    // order of the finished design.
    EXPECT_EQ(d.Design(0), 0) << name;
    CircuitDocument doc;
    PartNameCounters names;
    FilterBuildTarget target;
    // The target holds only pointers, so the document and the name counters must outlive the build
    // call; as locals of this function they do.
    target.doc = &doc;
    target.names = &names;
    const int rc = BuildFilterSchematic(d, target, d.StageCount, d.Order);
    EXPECT_EQ(rc, 0) << name;
    // The failure is already recorded above. The empty path tells the caller that there is nothing
    // to simulate.
    if (rc) return {};
    const std::string path = Path(name + ".cir");
    // Saved before the analysis limits are changed below, so this copy keeps the sweep that the
    // builder gave it.
    EXPECT_EQ(SaveCircuit(doc, path), 0) << name;
    if (at.empty()) return path;
    std::string list;
    for (const ResponsePoint& p : at) {
      char number[32];
      // to_chars writes the shortest text that reads back as the same double, whatever the locale,
      // and 32 characters are enough for that. It adds no terminating zero, so the string is built
      // from the start of the buffer up to the returned end. The first row gives
      // "100,300,600,900,1000,1100,1500,2500,5000".
      list += (list.empty() ? "" : ",") + std::string(number, std::to_chars(number, number + 32, p.f).ptr);
    }
    CACLimits& ac = doc.analysis.ac;
    ac.fields[0] = list;
    // Changes just these two bits and leaves the other options as the builder set them.
    ac.option = (ac.option & ~0x3000) | 0x3000;  // the List method
    // The returned path is that of the plain copy, so the caller must form the "_at" name itself.
    EXPECT_EQ(SaveCircuit(doc, Path(name + "_at.cir")), 0) << name;
    return path;
  }
};

// Each build case is checked in two independent ways. First the circuit runs over its own sweep,
// and its gain and phase, or for a delay also its group delay, are compared with the response
// computed from the design's transfer-function text. Then the copy made for scipy's frequencies is
// run and compared with the table above. The first check finds a circuit that does not realise its
// own design; the second finds a design that is itself wrong, where circuit and text would agree
// with each other.
TEST_F(Realisation, EveryTemplateMatchesItsTransferFunction) {
  // Template names are added at the end of a row's checks, so a row whose circuit could not be
  // built adds none and its templates may be reported as missing too.
  std::set<std::string> covered;
  int index = 0;
  for (const BuildCase& c : kCases) {
    // Held through the base class, so the rest of the loop is the same for active and passive
    // designs.
    std::unique_ptr<CFilterDesign> d;
    if (c.active)
      d = std::make_unique<CActiveFilterDesign>();
    else
      d = std::make_unique<CPassiveFilterDesign>();
    // The defaults come first because specify sets what its row needs on top of them.
    d->ResetDefaults();
    c.specify(*d);
    // Set after specify so that no row can switch it off: the checks below read the phase as curve
    // 2. The group delay is asked for with delays alone, where it becomes curve 3.
    d->PlotPhase = 1;
    d->PlotGroupDelay = d->Spec.Type == kDelay;
    const ScipyResponse* scipy = ScipyRow(c.name);
    ASSERT_NE(scipy, nullptr) << c.name;
    // Files are numbered because the case names contain spaces and commas.
    const std::string name = "filter" + std::to_string(index++);
    const std::string path = Build(*d, name, scipy->points);
    // Build has already reported the failure, so the loop goes on and the remaining rows are still
    // tested.
    if (path.empty()) continue;
    const auto run = kvtest::RunFile(path, 1);
    // Rows: the gain, the ideal response from the circuit's own texts, the
    // phase, and for a delay the group delay.
    ASSERT_EQ(run.code, 0) << c.name << "\n" << run.messages;
    // Guards the fixed curve numbers used below: 0 is the gain, 1 the ideal gain, 2 the phase, and
    // 3, for delays, the group delay.
    ASSERT_GE(run.curves.size(), d->Spec.Type == kDelay ? 4u : 3u) << c.name;
    TransferFunction h;
    // A low-pass is described by its own text; the other types use the text that results from
    // transforming it.
    const std::string& text = d->Spec.Type == kLowPass ? d->LowPassText : d->TransformedText;
    ASSERT_EQ(h.Compile(d->PolynomialText, text), 0) << c.name;
    const double F0 = d->Spec.DesignFrequency;
    // The worst deviation and its frequency are kept through the sweep, so a bad circuit gives one
    // message per quantity and not one per point.
    double worst = 0, at = 0, worstPhase = 0, phaseAt = 0;
    for (size_t i = 0; i < run.X().size(); ++i) {
      // A delay is a slope between two points, so the first point has none. This check stands
      // before the frequency filter below and therefore covers the whole sweep.
      if (d->Spec.Type == kDelay && i > 0) {
        // An all-pass is judged by its delay: the circuit's group delay (from
        // its phase between points, as GD reads it) against the ideal one.
        double re0, im0, re1, im1;
        ASSERT_TRUE(h.Evaluate(run.X()[i - 1], &re0, &im0));
        ASSERT_TRUE(h.Evaluate(run.X()[i], &re1, &im1));
        // The remainder removes the jump where the phase wraps. From -179 to 179 degrees the raw
        // step is 358, which folds to -2; over 10 Hz that is a delay of 2 / 360 / 10 = 0.56 ms.
        // This holds while the true step between points is under half a turn, which for a 1 ms
        // delay means less than 500 Hz.
        const double dphi = std::remainder(std::atan2(im1, re1) - std::atan2(im0, re0), 2 * M_PI);
        const double ideal = -dphi / (2 * M_PI * (run.X()[i] - run.X()[i - 1]));
        // The tolerance is relative, one part in a thousand of the ideal delay, so it does not
        // depend on the delay's size.
        EXPECT_NEAR(run.Y(3)[i], ideal, 1e-3 * std::fabs(ideal)) << c.name << " group delay at " << run.X()[i];
      }
      const double f = run.X()[i];
      // With a design frequency of 1000 Hz this keeps the points from 100 Hz to 10 kHz.
      if (f < F0 / 10 || f > F0 * 10) continue;
      double re, im;
      ASSERT_TRUE(h.Evaluate(f, &re, &im));
      // The factor is 10 and not 20 because the argument is the squared magnitude; a power of one
      // half gives -3.0103 dB.
      const double ideal = 10 * std::log10(re * re + im * im);
      // This also catches an exact zero, whose logarithm is minus infinity and would otherwise
      // make the difference infinite.
      if (ideal < -80) continue;  // a transmission zero's depth is no measure of the circuit
      const double built = run.Y()[i];
      // The circuit's own ideal curve reads the texts it carries.
      EXPECT_NEAR(run.Y(1)[i], ideal, 1e-3) << c.name << " ideal curve at " << f;
      if (std::fabs(built - ideal) > worst) worst = std::fabs(built - ideal), at = f;
      // atan2 returns radians between minus pi and pi, so they are turned into degrees and the
      // difference is folded. A reading of 179.97 against -179.98 counts as 0.05 degrees off, not
      // 359.95.
      const double phase = std::fabs(PhaseDifference(run.Y(2)[i], std::atan2(im, re) * 180 / M_PI));
      if (phase > worstPhase) worstPhase = phase, phaseAt = f;
    }
    EXPECT_LT(worst, 0.1) << c.name << ": " << worst << " dB off at " << at << " Hz";
    EXPECT_LT(worstPhase, 0.1) << c.name << ": " << worstPhase << " degrees off at " << phaseAt << " Hz";

    // The same circuit at scipy's frequencies against scipy's filter.
    const auto points = kvtest::RunFile(Path(name + "_at.cir"), 1);
    ASSERT_EQ(points.code, 0) << c.name << "\n" << points.messages;
    // The loop below indexes both lists together, so a different number of points must end the
    // test here.
    ASSERT_EQ(points.X().size(), scipy->points.size()) << c.name;
    // A passive ladder between equal terminations halves the voltage: its
    // curves plot twice the output.
    for (size_t i = 0; i < scipy->points.size(); ++i) {
      const ResponsePoint& p = scipy->points[i];
      // Shows that point i really is the frequency of reference i before gain and phase are
      // compared. At 1000 Hz the allowance is 1e-6 Hz.
      EXPECT_NEAR(points.X()[i], p.f, 1e-9 * p.f) << c.name;
      EXPECT_NEAR(points.Y()[i], p.gainDb, 0.1) << c.name << " gain at " << p.f << " Hz";
      // The folded difference is compared with 0, since the two phases may lie on either side of
      // the wrap: -179.99 against a stored 180 gives 0.01.
      EXPECT_NEAR(PhaseDifference(points.Y(2)[i], p.phaseDeg), 0, 0.1) << c.name << " phase at " << p.f << " Hz";
    }
    // Reached only when the assertions above held for this row, though failed EXPECT checks do not
    // prevent it.
    for (const char* t : c.templates) covered.insert(t);
  }
  // Every template of the file is built by some row.
  const char* all[] = {"LS", "HS", "PS", "RS", "LSE", "HSE", "PSE", "RSE", "LM", "HM", "PM", "AM", "LT", "PT", "RT",
                       "AT", "LF", "HF", "PF", "RF", "AF", "LFE", "HFE", "PFE", "RFE", "LK", "HK", "PK", "RK", "LA",
                       "PA", "RA", "AA", "PD", "AD", "LX", "LXE", "RME", "P_LS", "P_HS", "P_PS", "P_NS", "P_LD",
                       "P_HD", "P_PD", "P_ND", "P_LS_E", "P_HS_E", "P_PS_E", "P_NS_E", "P_LD_E", "P_HD_E", "P_PD_E",
                       "P_ND_E", "LODD1", "LODD2", "LODD3", "HODD1", "HODD2", "HODD3", "GADJ"};
  // The check goes one way. A listed template that no row builds fails, while a built template
  // that is not listed goes unnoticed, so a new template has to be added to the list as well.
  for (const char* t : all) EXPECT_TRUE(covered.count(t)) << t;
}

// Odd-order designs with zeros: the gain-adjust stage follows the loop
// stages and the first-order stage comes after it, each labelled with its
// own number, the first-order stage with its own transfer function.
TEST_F(Realisation, OddStageAfterTheGainAdjustStageHasItsOwnLabel) {
  // LODD1 inverts: its label says so ("F4=-(...)").
  struct Case { const char* name; int type, response; const char* odd; bool inverts; };
  const Case cases[] = {
      {"elliptic low-pass", kLowPass, kElliptic, "LODD1", true},
      {"inverse Chebyshev low-pass", kLowPass, kInverseChebyshev, "LODD1", true},
      {"elliptic high-pass", kHighPass, kElliptic, "HODD1", false},
      {"inverse Chebyshev high-pass", kHighPass, kInverseChebyshev, "HODD1", false},
  };
  for (const Case& c : cases) {
    CActiveFilterDesign d;
    d.ResetDefaults();
    // Order 5 is odd, so besides two second-order stages there is a first-order one, whose label
    // this test is about.
    if (c.type == kLowPass) LowPass(d, c.response, 5);
    else HighPass(d, c.response, 5);
    // The checks at the end search the label for the stage's transfer function, so the labels have
    // to carry the polynomial text.
    d.SavePolynomialText = 1;
    d.ViewCir = 0;
    ASSERT_EQ(d.Design(0), 0) << c.name;
    // The count covers the second-order stages alone; the gain-adjust stage and the first-order
    // stage come on top of it, which makes four labels.
    ASSERT_EQ(d.StageCount, 2) << c.name;
    // Builds directly and not through Build, because the labels are read from the document in
    // memory and no file is needed.
    CircuitDocument doc;
    PartNameCounters names;
    FilterBuildTarget target;
    target.doc = &doc;
    target.names = &names;
    ASSERT_EQ(BuildFilterSchematic(d, target, d.StageCount, d.Order), 0) << c.name;
    std::vector<std::string> heads;
    std::string odd;
    for (const auto& g : doc.gridTexts) {
      // A search from the end limited to position 0 tests for a prefix, so texts that mention a
      // stage further on are passed over.
      if (g->text.rfind("Stage ", 0) != 0) continue;
      // Keeps the first line alone. A label without a line end is taken whole, because substr
      // accepts npos as its length.
      heads.push_back(g->text.substr(0, g->text.find_first_of("\r\n")));
      if (g->text.rfind("Stage 4:", 0) == 0) odd = g->text;
    }
    // Makes the comparison independent of the order in which the builder placed the labels.
    // Sorting as text works because the stage numbers have one digit.
    std::sort(heads.begin(), heads.end());
    const std::string family = "Sallen-Key";
    // Comparing the whole list catches a missing, doubled or wrongly numbered label as well as a
    // wrong name.
    EXPECT_EQ(heads, (std::vector<std::string>{"Stage 1:" + family, "Stage 2:" + family, "Stage 3:Gain Adjustment stage",
                                              std::string("Stage 4:") + c.odd}))
        << c.name;
    // The first-order stage's text, not stage 2's.
    std::string own = TrimmedLines(d.StageTexts[2]);
    // The first-order stage's text is entry 2 of the stage texts although its label says 4,
    // because the gain-adjust stage has no entry between them and labels count from 1.
    if (c.inverts) {
      const size_t equals = own.find('='), end = own.find('\r');
      // Wraps the right-hand side of the first line and leaves the rest alone: "F4=N/D", followed
      // by a CR, has the equals sign at 2 and the CR at 6, so three characters are taken and the
      // line becomes "F4=-(N/D)". The text needs a CR after its first line, since substr throws
      // when asked to start at npos.
      own = own.substr(0, equals + 1) + "-(" + own.substr(equals + 1, end - equals - 1) + ")" + own.substr(end);
    }
    EXPECT_NE(odd.find(own), std::string::npos) << c.name << "\n" << odd;
    // The opposite check: the label must not contain the text of the second-order stage that came
    // before it.
    EXPECT_EQ(odd.find(TrimmedLines(d.StageTexts[1])), std::string::npos) << c.name << "\n" << odd;
  }
}

// The shipped models and the shipped limits agree: every model of the
// master library, and every model statement the designers write, checks
// without a warning.
TEST_F(Realisation, ShippedModelsKeepTheShippedLimits) {
  for (const char* name : {"default.san", "NOM.LIB"})
    std::filesystem::copy_file(std::string(KV_LIB_DIR) + "/" + name, Path(name));
  // This setting is not held by the fixture, so it is emptied again at the end of the test to keep
  // the folder from later tests.
  SetLibraryFolders({folder.string()});
  // The limits have to be in place before the libraries are checked, and they stay allocated
  // through both simulations until they are freed below.
  ASSERT_EQ(AllocParameterLimits(), 0);
  const std::string report = CheckModelLibraries();
  // The report is judged by this one phrase, so it may hold other text and still pass. If the
  // wording of the warning changes, this search has to change with it.
  EXPECT_EQ(report.find("is too"), std::string::npos) << report;
  CActiveFilterDesign active;
  active.ResetDefaults();
  CPassiveFilterDesign passive;
  passive.ResetDefaults();
  // The casts are needed because a braced list in a range loop must have a single element type,
  // and the two addresses have different ones.
  for (CFilterDesign* d : {static_cast<CFilterDesign*>(&active), static_cast<CFilterDesign*>(&passive)}) {
    // Both designs keep their defaults apart from what Build sets, and each gets its own file name
    // so that the second does not overwrite the first.
    const std::string path = Build(*d, d->Active ? "active" : "passive");
    ASSERT_FALSE(path.empty());
    const auto run = kvtest::RunFile(path, 1);
    EXPECT_EQ(run.code, 0) << run.messages;
    // A parameter warning is looked for in the numeric output separately from the result code, so
    // a run that ends with 0 can still fail here.
    EXPECT_EQ(run.numericOutput.find("Warning parameter"), std::string::npos) << run.numericOutput;
  }
  FreeParameterLimits();
  SetLibraryFolders({});
}

}  // namespace
}  // namespace kv::test
