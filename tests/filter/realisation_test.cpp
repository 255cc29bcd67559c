// Every stage template built into a circuit and simulated in AC: the
// circuit's gain against the design's ideal response, evaluated from its
// transfer-function text, over a decade either side of the design
// frequency. Each design row names the templates it builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../circuit/library_fixture.h"
#include "../plot/run_fixture.h"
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

struct BuildCase {
  const char* name;
  bool active;
  std::function<void(CFilterDesign&)> specify;
  std::vector<const char*> templates;  // the templates the design uses
};

void LowPass(CFilterDesign& d, int response, int order, double gainDb = 0) {
  d.Spec.Type = kLowPass;
  d.Spec.Response = response;
  d.Spec.Mode[kLowPass] = 2;
  d.Spec.LowHigh2 = {gainDb, 1000, 1, order, 1.5};
}
void HighPass(CFilterDesign& d, int response, int order, double gainDb = 0) {
  d.Spec.Type = kHighPass;
  d.Spec.Response = response;
  d.Spec.Mode[kHighPass] = 2;
  d.Spec.LowHigh2 = {gainDb, 1000, 1, order, 1.5};
}
void Band(CFilterDesign& d, int type, int response, int order, double Q, double gainDb = 0) {
  d.Spec.Type = type;
  d.Spec.Response = response;
  d.Spec.Mode[type] = 2;
  d.Spec.BandNotch2 = {gainDb, 1000, 0.5, order, 1.5, Q};
}
void Delay(CFilterDesign& d, int order, double gainDb = 0) {
  d.Spec.Type = kDelay;
  d.Spec.Response = kBessel;
  d.Spec.Delay2 = {gainDb, order, 1e-3, 1.5};
}
// A stage text as a label shows it: without its last line end.
std::string TrimmedLines(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}
void Family(CFilterDesign& d, int family) {
  for (int k = 0; k < kFilterCircuitStages; ++k) d.Spec.Circuits[d.Spec.Type][d.Spec.Response][k] = family;
}

const BuildCase kCases[] = {
    {"Sallen-Key low-pass, unity gain", true, [](CFilterDesign& d) { LowPass(d, kButterworth, std::getenv("KV_N") ? 2 : 4); }, {"LS"}},
    {"Sallen-Key low-pass, 6 dB, odd", true,
     [](CFilterDesign& d) { LowPass(d, kChebyshev, 5, 6); }, {"LS", "LODD1"}},
    {"MFB low-pass", true,
     [](CFilterDesign& d) {
       LowPass(d, kChebyshev, 5);
       Family(d, kMFB);
       d.Spec.OddLowPassStage = 1;
     },
     {"LM", "LODD2"}},
    {"Tow-Thomas low-pass", true,
     [](CFilterDesign& d) {
       LowPass(d, kButterworth, 5, 3);
       Family(d, kTowThomas);
       d.Spec.OddLowPassStage = 2;
     },
     {"LT", "LODD3"}},
    {"Fleischer-Tow low-pass", true, [](CFilterDesign& d) { LowPass(d, kChebyshev, 4), Family(d, kFleischerTow); }, {"LF"}},
    {"KHN low-pass", true, [](CFilterDesign& d) { LowPass(d, kButterworth, 4, 6), Family(d, kKHN); }, {"LK"}},
    {"Acker-Mossberg low-pass", true, [](CFilterDesign& d) { LowPass(d, kButterworth, 4), Family(d, kAckerMossberg); }, {"LA"}},
    {"Tow-Thomas 2 low-pass", true, [](CFilterDesign& d) { LowPass(d, kChebyshev, 4, -3), Family(d, kTowThomas2); }, {"LX"}},
    {"Sallen-Key elliptic low-pass", true, [](CFilterDesign& d) { LowPass(d, kElliptic, 5); }, {"LSE", "GADJ", "LODD1"}},
    {"Fleischer-Tow elliptic low-pass", true,
     [](CFilterDesign& d) { LowPass(d, kElliptic, 4), Family(d, kFleischerTow); }, {"LFE", "GADJ"}},
    {"Tow-Thomas 2 inverse Chebyshev low-pass", true,
     [](CFilterDesign& d) { LowPass(d, kInverseChebyshev, 4), Family(d, kTowThomas2); }, {"LXE", "GADJ"}},
    {"Sallen-Key high-pass, odd", true, [](CFilterDesign& d) { HighPass(d, kButterworth, 5, 3); }, {"HS", "HODD1"}},
    {"MFB high-pass", true,
     [](CFilterDesign& d) {
       HighPass(d, kChebyshev, 5);
       Family(d, kMFB);
       d.Spec.OddHighPassStage = 1;
     },
     {"HM", "HODD2"}},
    {"Fleischer-Tow high-pass", true,
     [](CFilterDesign& d) {
       HighPass(d, kButterworth, 5, 6);
       Family(d, kFleischerTow);
       d.Spec.OddHighPassStage = 2;
     },
     {"HF", "HODD3"}},
    {"KHN high-pass", true, [](CFilterDesign& d) { HighPass(d, kChebyshev, 4), Family(d, kKHN); }, {"HK"}},
    {"Tow-Thomas 2 high-pass", true, [](CFilterDesign& d) { HighPass(d, kButterworth, 4), Family(d, kTowThomas2); }, {"LX"}},
    {"Sallen-Key elliptic high-pass", true, [](CFilterDesign& d) { HighPass(d, kElliptic, 4); }, {"HSE", "GADJ"}},
    {"Fleischer-Tow elliptic high-pass", true,
     [](CFilterDesign& d) { HighPass(d, kElliptic, 5), Family(d, kFleischerTow); }, {"HFE", "GADJ", "HODD1"}},
    {"Tow-Thomas 2 elliptic high-pass", true,
     [](CFilterDesign& d) { HighPass(d, kElliptic, 4), Family(d, kTowThomas2); }, {"LXE", "GADJ"}},
    {"Sallen-Key bandpass", true, [](CFilterDesign& d) { Band(d, kBandPass, kButterworth, 2, 5); }, {"PS"}},
    {"MFB bandpass", true, [](CFilterDesign& d) { Band(d, kBandPass, kChebyshev, 3, 5), Family(d, kMFB); }, {"PM"}},
    {"Tow-Thomas bandpass", true,
     [](CFilterDesign& d) { Band(d, kBandPass, kButterworth, 2, 10, 6), Family(d, kTowThomas); }, {"PT"}},
    {"Fleischer-Tow bandpass", true,
     [](CFilterDesign& d) { Band(d, kBandPass, kChebyshev, 2, 5), Family(d, kFleischerTow); }, {"PF"}},
    {"KHN bandpass", true, [](CFilterDesign& d) { Band(d, kBandPass, kButterworth, 2, 5), Family(d, kKHN); }, {"PK"}},
    {"Acker-Mossberg bandpass", true,
     [](CFilterDesign& d) { Band(d, kBandPass, kButterworth, 3, 5), Family(d, kAckerMossberg); }, {"PA"}},
    {"DABP bandpass", true, [](CFilterDesign& d) { Band(d, kBandPass, kButterworth, 2, 5), Family(d, kDABP); }, {"PD", "GADJ"}},
    {"Tow-Thomas 2 bandpass", true,
     [](CFilterDesign& d) { Band(d, kBandPass, kChebyshev, 2, 5), Family(d, kTowThomas2); }, {"LX"}},
    {"Sallen-Key elliptic bandpass, odd", true,
     [](CFilterDesign& d) { Band(d, kBandPass, kElliptic, 3, 5); }, {"PSE", "PM", "GADJ"}},
    {"Fleischer-Tow elliptic bandpass", true,
     [](CFilterDesign& d) { Band(d, kBandPass, kElliptic, 2, 5), Family(d, kFleischerTow); }, {"PFE", "GADJ"}},
    {"Tow-Thomas 2 elliptic bandpass", true,
     [](CFilterDesign& d) { Band(d, kBandPass, kElliptic, 2, 5), Family(d, kTowThomas2); }, {"LXE", "GADJ"}},
    {"Sallen-Key notch", true, [](CFilterDesign& d) { Band(d, kNotch, kButterworth, 2, 2); }, {"RS", "GADJ"}},
    {"Tow-Thomas notch, odd", true,
     [](CFilterDesign& d) { Band(d, kNotch, kButterworth, 3, 2), Family(d, kTowThomas); }, {"RT"}},
    {"Fleischer-Tow notch", true,
     [](CFilterDesign& d) { Band(d, kNotch, kChebyshev, 2, 2, 3), Family(d, kFleischerTow); }, {"RF"}},
    {"KHN notch", true, [](CFilterDesign& d) { Band(d, kNotch, kButterworth, 2, 2), Family(d, kKHN); }, {"RK"}},
    {"Acker-Mossberg notch", true,
     [](CFilterDesign& d) { Band(d, kNotch, kChebyshev, 2, 2), Family(d, kAckerMossberg); }, {"RA"}},
    {"Tow-Thomas 2 notch", true, [](CFilterDesign& d) { Band(d, kNotch, kButterworth, 2, 2), Family(d, kTowThomas2); }, {"LX"}},
    {"Sallen-Key elliptic notch, odd", true,
     [](CFilterDesign& d) { Band(d, kNotch, kElliptic, 3, 2); }, {"RSE", "RME", "GADJ"}},
    {"Fleischer-Tow elliptic notch", true,
     [](CFilterDesign& d) { Band(d, kNotch, kElliptic, 2, 2), Family(d, kFleischerTow); }, {"RFE", "GADJ"}},
    {"Tow-Thomas 2 elliptic notch", true,
     [](CFilterDesign& d) { Band(d, kNotch, kElliptic, 2, 2), Family(d, kTowThomas2); }, {"LXE", "GADJ"}},
    {"MFB delay", true, [](CFilterDesign& d) { Delay(d, 4); }, {"AM"}},
    {"Tow-Thomas delay", true, [](CFilterDesign& d) { Delay(d, 2, 6), Family(d, kTowThomas); }, {"AT"}},
    {"Fleischer-Tow delay", true, [](CFilterDesign& d) { Delay(d, 2), Family(d, kFleischerTow); }, {"AF"}},
    {"Acker-Mossberg delay", true, [](CFilterDesign& d) { Delay(d, 4), Family(d, kAckerMossberg); }, {"AA"}},
    {"DABP delay", true, [](CFilterDesign& d) { Delay(d, 2, -6), Family(d, kDABP); }, {"AD"}},
    {"Tow-Thomas 2 delay", true, [](CFilterDesign& d) { Delay(d, 2, 3), Family(d, kTowThomas2); }, {"LX"}},
    {"Standard low-pass ladder", false, [](CFilterDesign& d) { LowPass(d, kButterworth, 5); }, {"P_LS", "P_LS_E"}},
    {"Dual low-pass ladder", false,
     [](CFilterDesign& d) { LowPass(d, kChebyshev, 5), d.Spec.PassiveCircuit = kPassiveDual; }, {"P_LD", "P_LD_E"}},
    {"Standard high-pass ladder", false, [](CFilterDesign& d) { HighPass(d, kChebyshev, 3); }, {"P_HS", "P_HS_E"}},
    {"Dual high-pass ladder", false,
     [](CFilterDesign& d) { HighPass(d, kButterworth, 3), d.Spec.PassiveCircuit = kPassiveDual; }, {"P_HD", "P_HD_E"}},
    {"Standard bandpass ladder", false, [](CFilterDesign& d) { Band(d, kBandPass, kButterworth, 3, 5); }, {"P_PS", "P_PS_E"}},
    {"Dual bandpass ladder", false,
     [](CFilterDesign& d) { Band(d, kBandPass, kChebyshev, 3, 5), d.Spec.PassiveCircuit = kPassiveDual; },
     {"P_PD", "P_PD_E"}},
    {"Standard notch ladder", false, [](CFilterDesign& d) { Band(d, kNotch, kChebyshev, 3, 2); }, {"P_NS", "P_NS_E"}},
    {"Dual notch ladder", false,
     [](CFilterDesign& d) { Band(d, kNotch, kButterworth, 3, 2), d.Spec.PassiveCircuit = kPassiveDual; },
     {"P_ND", "P_ND_E"}},
};

class Realisation : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    std::filesystem::copy_file(std::string(KV_LIB_DIR) + "/FILTER.BIN", Path("FILTER.BIN"));
  }

  // Designs, builds and saves the circuit; the path, or "" after a failure.
  std::string Build(CFilterDesign& d, const std::string& name) {
    d.ViewCir = 0;
    std::strcpy(d.PolyFormat, "12G");
    std::strcpy(d.ValueFormat, "12");
    EXPECT_EQ(d.Design(0), 0) << name;
    CircuitDocument doc;
    PartNameCounters names;
    FilterBuildTarget target;
    target.doc = &doc;
    target.names = &names;
    const int rc = BuildFilterSchematic(d, target, d.StageCount, d.Order);
    EXPECT_EQ(rc, 0) << name;
    if (rc) return {};
    const std::string path = Path(name + ".cir");
    EXPECT_EQ(SaveCircuit(doc, path), 0) << name;
    return path;
  }
};

TEST_F(Realisation, EveryTemplateMatchesItsTransferFunction) {
  std::set<std::string> covered;
  int index = 0;
  for (const BuildCase& c : kCases) {
    std::unique_ptr<CFilterDesign> d;
    if (c.active)
      d = std::make_unique<CActiveFilterDesign>();
    else
      d = std::make_unique<CPassiveFilterDesign>();
    d->ResetDefaults();
    c.specify(*d);
    d->PlotGroupDelay = d->Spec.Type == kDelay;
    const std::string path = Build(*d, "filter" + std::to_string(index++));
    if (path.empty()) continue;
    const auto run = kvtest::RunFile(path, 1);
    // Rows: the gain, the ideal response from the circuit's own texts, and
    // for a delay the group delay.
    if (run.code && std::getenv("KV_DUMP")) std::system(("cat " + path).c_str());
    ASSERT_EQ(run.code, 0) << c.name << "\n" << run.messages;
    ASSERT_GE(run.curves.size(), 1u) << c.name;
    TransferFunction h;
    const std::string& text = d->Spec.Type == kLowPass ? d->LowPassText : d->TransformedText;
    ASSERT_EQ(h.Compile(d->PolynomialText, text), 0) << c.name;
    const double F0 = d->Spec.DesignFrequency;
    ASSERT_GE(run.curves.size(), 2u) << c.name;
    double worst = 0, at = 0;
    for (size_t i = 0; i < run.X().size(); ++i) {
      if (d->Spec.Type == kDelay && i > 0) {
        // An all-pass is judged by its delay: the circuit's group delay (from
        // its phase between points, as GD reads it) against the ideal one.
        double re0, im0, re1, im1;
        ASSERT_TRUE(h.Evaluate(run.X()[i - 1], &re0, &im0));
        ASSERT_TRUE(h.Evaluate(run.X()[i], &re1, &im1));
        double dphi = std::atan2(im1, re1) - std::atan2(im0, re0);
        while (dphi > M_PI) dphi -= 2 * M_PI;
        while (dphi < -M_PI) dphi += 2 * M_PI;
        const double ideal = -dphi / (2 * M_PI * (run.X()[i] - run.X()[i - 1]));
        ASSERT_GE(run.curves.size(), 3u) << c.name;
        EXPECT_NEAR(run.Y(2)[i], ideal, 1e-3 * std::fabs(ideal)) << c.name << " group delay at " << run.X()[i];
      }
      const double f = run.X()[i];
      if (f < F0 / 10 || f > F0 * 10) continue;
      double re, im;
      ASSERT_TRUE(h.Evaluate(f, &re, &im));
      const double ideal = 10 * std::log10(re * re + im * im);
      if (ideal < -80) continue;  // a transmission zero's depth is no measure of the circuit
      const double built = run.Y()[i];
      // The circuit's own ideal curve reads the texts it carries.
      EXPECT_NEAR(run.Y(1)[i], ideal, 1e-3) << c.name << " ideal curve at " << f;
      if (std::fabs(built - ideal) > worst) worst = std::fabs(built - ideal), at = f;
      if (std::getenv("KV_CURVE")) std::printf("%g %g %g\n", f, built, ideal);
    }
    EXPECT_LT(worst, 0.1) << c.name << ": " << worst << " dB off at " << at << " Hz";
    if (std::getenv("KV_WORST")) std::printf("%-45s %8.5f dB at %g Hz, %zu points\n", c.name, worst, at, run.X().size());
    for (const char* t : c.templates) covered.insert(t);
  }
  // Every template of the file is built by some row.
  const char* all[] = {"LS", "HS", "PS", "RS", "LSE", "HSE", "PSE", "RSE", "LM", "HM", "PM", "AM", "LT", "PT", "RT",
                       "AT", "LF", "HF", "PF", "RF", "AF", "LFE", "HFE", "PFE", "RFE", "LK", "HK", "PK", "RK", "LA",
                       "PA", "RA", "AA", "PD", "AD", "LX", "LXE", "RME", "P_LS", "P_HS", "P_PS", "P_NS", "P_LD",
                       "P_HD", "P_PD", "P_ND", "P_LS_E", "P_HS_E", "P_PS_E", "P_NS_E", "P_LD_E", "P_HD_E", "P_PD_E",
                       "P_ND_E", "LODD1", "LODD2", "LODD3", "HODD1", "HODD2", "HODD3", "GADJ"};
  for (const char* t : all) EXPECT_TRUE(covered.count(t)) << t;
}

// Odd-order designs with zeros: the gain-adjust stage follows the loop
// stages and the first-order stage comes after it, each labelled with its
// own number, the first-order stage with its own transfer function.
TEST_F(Realisation, OddStageAfterTheGainAdjustStageHasItsOwnLabel) {
  struct Case { const char* name; int type, response; const char* odd; };
  const Case cases[] = {
      {"elliptic low-pass", kLowPass, kElliptic, "LODD1"},
      {"inverse Chebyshev low-pass", kLowPass, kInverseChebyshev, "LODD1"},
      {"elliptic high-pass", kHighPass, kElliptic, "HODD1"},
      {"inverse Chebyshev high-pass", kHighPass, kInverseChebyshev, "HODD1"},
  };
  for (const Case& c : cases) {
    CActiveFilterDesign d;
    d.ResetDefaults();
    if (c.type == kLowPass) LowPass(d, c.response, 5);
    else HighPass(d, c.response, 5);
    d.SavePolynomialText = 1;
    d.ViewCir = 0;
    ASSERT_EQ(d.Design(0), 0) << c.name;
    ASSERT_EQ(d.StageCount, 2) << c.name;
    CircuitDocument doc;
    PartNameCounters names;
    FilterBuildTarget target;
    target.doc = &doc;
    target.names = &names;
    ASSERT_EQ(BuildFilterSchematic(d, target, d.StageCount, d.Order), 0) << c.name;
    std::vector<std::string> heads;
    std::string odd;
    for (const auto& g : doc.gridTexts) {
      if (g->text.rfind("Stage ", 0) != 0) continue;
      heads.push_back(g->text.substr(0, g->text.find_first_of("\r\n")));
      if (g->text.rfind("Stage 4:", 0) == 0) odd = g->text;
    }
    std::sort(heads.begin(), heads.end());
    const std::string family = "Sallen-Key";
    EXPECT_EQ(heads, (std::vector<std::string>{"Stage 1:" + family, "Stage 2:" + family, "Stage 3:Gain Adjustment stage",
                                              std::string("Stage 4:") + c.odd}))
        << c.name;
    // The first-order stage's text, not stage 2's.
    EXPECT_NE(odd.find(TrimmedLines(d.StageTexts[2])), std::string::npos) << c.name << "\n" << odd;
    EXPECT_EQ(odd.find(TrimmedLines(d.StageTexts[1])), std::string::npos) << c.name << "\n" << odd;
  }
}

// The shipped models and the shipped limits agree: every model of the
// master library, and every model statement the designers write, checks
// without a warning.
TEST_F(Realisation, ShippedModelsKeepTheShippedLimits) {
  for (const char* name : {"default.san", "NOM.LIB"})
    std::filesystem::copy_file(std::string(KV_LIB_DIR) + "/" + name, Path(name));
  SetLibraryFolders({folder.string()});
  ASSERT_EQ(AllocParameterLimits(), 0);
  const std::string report = CheckModelLibraries();
  EXPECT_EQ(report.find("is too"), std::string::npos) << report;
  CActiveFilterDesign active;
  active.ResetDefaults();
  CPassiveFilterDesign passive;
  passive.ResetDefaults();
  for (CFilterDesign* d : {static_cast<CFilterDesign*>(&active), static_cast<CFilterDesign*>(&passive)}) {
    const std::string path = Build(*d, d->Active ? "active" : "passive");
    ASSERT_FALSE(path.empty());
    const auto run = kvtest::RunFile(path, 1);
    EXPECT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(run.numericOutput.find("Warning parameter"), std::string::npos) << run.numericOutput;
  }
  FreeParameterLimits();
  SetLibraryFolders({});
}

}  // namespace
}  // namespace kv::test
