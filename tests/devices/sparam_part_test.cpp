// S-parameter parts drawn in a schematic: a two-port of known S-parameters
// between a source and a load of the reference resistance, against the
// closed form of its chain (ABCD) parameters: a series resistor, a matched
// attenuator and a lossless line section, in MA, RI and DB files with a
// frequency prefix and reference resistances other than 50; ports that do
// not reach each other; malformed files; the exported deck's lines.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "../circuit/library_fixture.h"
#include "../common/collected_messages.h"
#include "../engine/ac_driver.h"
#include "circuit/circuit_document.h"
#include "core/c_locale.h"
#include "core/file_paths.h"
#include "engine/sim_options.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/schematic_build.h"
#include "netlist/spice_export.h"
#include "schematic_drawing.h"

namespace kv::test {
namespace {

using Cx = std::complex<double>;

// Chain parameters of a two-port: V1 = A V2 + B I2, I1 = C V2 + D I2.
struct Chain {
  Cx a, b, c, d;
};

// S-parameters of a chain in a system of reference resistance r.
void ChainToS(const Chain& m, double r, Cx s[4] /* S11 S21 S12 S22 */) {
  const Cx den = m.a + m.b / r + m.c * r + m.d;
  s[0] = (m.a + m.b / r - m.c * r - m.d) / den;
  s[1] = 2.0 / den;
  s[2] = 2.0 * (m.a * m.d - m.b * m.c) / den;
  s[3] = (-m.a + m.b / r - m.c * r + m.d) / den;
}

// Voltage across the load of a chain driven by 1 V behind rs into rl.
Cx LoadVoltage(const Chain& m, double rs, double rl) { return rl / (m.a * rl + m.b + m.c * rs * rl + m.d * rs); }

// One file row in the format of the key line: "MA", "RI" or "DB".
std::string Row(double f, const Cx s[4], const std::string& format) {
  std::string line;
  char b[64];
  FormatC(b, sizeof b, "%.12g", f);
  line = b;
  for (int k = 0; k < 4; ++k) {
    double x = s[k].real(), y = s[k].imag();
    if (format != "RI") {
      x = format == "DB" ? 20.0 * std::log10(std::abs(s[k])) : std::abs(s[k]);
      y = std::arg(s[k]) * 180.0 / std::numbers::pi;
    }
    FormatC(b, sizeof b, " %.15g %.15g", x, y);
    line += b;
  }
  return line + "\n";
}

class SParameterPart : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    ResetSimOptions();
    NetlistMessages().Reset();
    SetLibraryFolders({folder.string()});
    savedData_ = GetDirectory(kDirData);
    SetDirectory(kDirData, folder.string().c_str());
  }
  void TearDown() override {
    ReleaseBuild(circuit);
    SetDirectory(kDirData, savedData_.c_str());
    LibraryFixture::TearDown();
  }
  // Source V1 (AC 1) behind RS into port 1, port 2 into RL.
  Drawing TwoPort(const std::string& file, double rs, double rl) {
    char rsText[32], rlText[32];
    FormatC(rsText, sizeof rsText, "%.17g", rs);
    FormatC(rlText, sizeof rlText, "%.17g", rl);
    Drawing d;
    d.TwoPin("V", "V1", "DC 0 AC 1", "SRC", "0");
    d.TwoPin("Resistor", "RS", rsText, "SRC", "IN");
    d.FourPin("S_PORT", "S1", {{"FILE", file.c_str()}}, "IN", "0", "OUT", "0");
    d.TwoPin("Resistor", "RL", rlText, "OUT", "0");
    return d;
  }
  int Build(const Drawing& d) {
    std::ofstream(Path("sport.cir"), std::ios::binary) << d.File("");
    if (int e = LoadCircuitFile(doc, Path("sport.cir"), kLoadSilent)) return e;
    return BuildSchematicCircuit(circuit, doc);
  }
  std::vector<Cx> Response(const std::vector<double>& freqs) {
    std::vector<Cx> seen;
    const int out = FindBuiltNode(circuit, "OUT");
    EXPECT_EQ(kvtest::RunAc(freqs, [&](double) { seen.push_back(kvtest::AcNodeVoltage(out)); }), 0)
        << kvtest::Messages();
    return seen;
  }
  CircuitDocument doc;
  NetlistCircuit circuit;
  std::string savedData_;
};

struct TwoPortCase {
  const char* what;
  const char* keyLine;  // "# <prefix>Hz S <format> R <r>"
  const char* format;
  double prefix, r;
  std::function<Chain(double f)> chain;
};

Chain Series(double z) { return {1, z, 0, 1}; }
// A matched T attenuator of k (voltage ratio) in r: series arms r(1-k)/(1+k), shunt 2rk/(1-k^2).
Chain Attenuator(double k, double r) {
  const double arm = r * (1 - k) / (1 + k), shunt = 2 * r * k / (1 - k * k);
  const Chain a = Series(arm), s{1, 0, 1 / shunt, 1};
  auto mul = [](const Chain& x, const Chain& y) {
    return Chain{x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c, x.c * y.b + x.d * y.d};
  };
  return mul(mul(a, s), a);
}
// A lossless line of impedance z0, a quarter wave at f0.
Chain Line(double z0, double f0, double f) {
  const double theta = std::numbers::pi / 2 * f / f0;
  const Cx j(0, 1);
  return {std::cos(theta), j * z0 * std::sin(theta), j * std::sin(theta) / z0, std::cos(theta)};
}

const TwoPortCase kTwoPorts[] = {
    {"series 30 ohm, RI in kHz, 75 ohm", "# KHz S RI R 75", "RI", 1e3, 75, [](double) { return Series(30); }},
    {"6 dB attenuator, MA in MHz, 600 ohm", "# MHz S MA R 600", "MA", 1e6, 600,
     [](double) { return Attenuator(0.5, 600); }},
    {"100 ohm line, DB in GHz, 25 ohm", "# GHz s db r 25", "DB", 1e9, 25,
     [](double f) { return Line(100, 1e9, f); }},
};

class SParameterTwoPorts : public SParameterPart, public ::testing::WithParamInterface<TwoPortCase> {};

TEST_P(SParameterTwoPorts, GiveTheChainsResponseAtTheFilesFrequencies) {
  const TwoPortCase& k = GetParam();
  const std::vector<double> rows = {0.1, 0.35, 0.6, 0.9, 1.4};  // in the key line's unit
  std::string text = "! " + std::string(k.what) + "\n" + k.keyLine + "\n";
  for (double f : rows) {
    Cx s[4];
    ChainToS(k.chain(f * k.prefix), k.r, s);
    text += Row(f, s, k.format);
  }
  WriteBytes(Path("two.s2p"), text);
  // A source and a load other than the reference resistance, so that every
  // one of the four parameters counts.
  const double rs = 1.7 * k.r, rl = 0.6 * k.r;
  ASSERT_EQ(Build(TwoPort("two.s2p", rs, rl)), 0) << kvtest::Messages();
  std::vector<double> freqs;
  for (double f : rows) freqs.push_back(f * k.prefix);
  const std::vector<Cx> seen = Response(freqs);
  ASSERT_EQ(seen.size(), freqs.size());
  for (size_t i = 0; i < freqs.size(); ++i) {
    const Cx want = LoadVoltage(k.chain(freqs[i]), rs, rl);
    EXPECT_NEAR(std::abs(seen[i] - want), 0.0, 1e-9 + 1e-7 * std::abs(want)) << k.what << " at " << freqs[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Files, SParameterTwoPorts, ::testing::ValuesIn(kTwoPorts));

// Port 2 open and unreached from port 1 (S21 = S12 = 0): Y21 is exactly 0,
// so nothing reaches the load. A zero parameter was once written as 0 dB,
// a 1 S coupling.
TEST_F(SParameterPart, PortsThatDoNotReachEachOtherStayApart) {
  WriteBytes(Path("apart.s2p"), "# Hz S RI R 50\n1000 0 0 0 0 0 0 1 0\n2000 0 0 0 0 0 0 1 0\n");
  ASSERT_EQ(Build(TwoPort("apart.s2p", 50, 50)), 0) << kvtest::Messages();
  const std::vector<Cx> seen = Response({1000, 1500, 2000});
  for (const Cx& v : seen) EXPECT_LT(std::abs(v), 1e-8);  // 1e-10 S at most, against 0.25 V
}

TEST_F(SParameterPart, MalformedFilesAreRefusedWithTheirMessage) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"# KHz S XY R 50\n1 0 0 0 0 0 0 0 0\n", "Error unknown 'X' found in key line, missing MA or RI."},
      {"# KHz S MA R\n1 0 0 0 0 0 0 0 0\n", "Error in key line Missing R value."},
      {"# kHz S MA R 50\n1 0 0 0 0 0 0 0 0\n", "Error unknown 'k' found in key line, missing Hz."},
      {"# KHz S MA R 50\n! only a comment\n", "Can't find the table in the file "},
  };
  for (const Case& c : cases) {
    NetlistMessages().Reset();
    WriteBytes(Path("bad.s2p"), c.text);
    ReleaseBuild(circuit);
    EXPECT_NE(Build(TwoPort("bad.s2p", 50, 50)), 0) << c.text;
    EXPECT_NE(kvtest::Messages().find(c.message), std::string::npos) << kvtest::Messages();
  }
  NetlistMessages().Reset();
  ReleaseBuild(circuit);
  EXPECT_NE(Build(TwoPort("missing.s2p", 50, 50)), 0);
  EXPECT_NE(kvtest::Messages().find("missing.s2p"), std::string::npos) << kvtest::Messages();
}

TEST_F(SParameterPart, ExportsFourFrequencyTablesWithTheirPaths) {
  WriteBytes(Path("series.s2p"), "# MHz S MA R 50\n1 0.5 0 0.5 0 0.5 0 0.5 0\n2 0.5 0 0.5 0 0.5 0 0.5 0\n");
  std::ofstream(Path("c.cir"), std::ios::binary) << TwoPort("series.s2p", 50, 50).File("");
  CircuitDocument exportDoc;
  ASSERT_EQ(LoadCircuitFile(exportDoc, Path("c.cir"), kLoadSilent), 0);
  SpiceExportOptions o;
  o.analysisMask = kExportAc;
  ASSERT_EQ(ExportSchematicToSpice(exportDoc, o, Path("c.ckt"), "c.cir"), 0) << kvtest::Messages();
  std::ifstream in(Path("c.ckt"), std::ios::binary);
  std::string deck(std::istreambuf_iterator<char>(in), {});
  std::erase(deck, '\r');
  for (const char* line : {"G_Y11_S1 IN 0 FREQ {V(IN,0)} =DB DEG", "G_Y12_S1 IN 0 FREQ {V(OUT,0)} =DB DEG",
                           "G_Y21_S1 OUT 0 FREQ {V(IN,0)} =DB DEG", "G_Y22_S1 OUT 0 FREQ {V(OUT,0)} =DB DEG",
                           "R_Y12_S1 OUT 0 1G ; Expanded from S1"})
    EXPECT_NE(deck.find(line), std::string::npos) << line << "\n" << deck;
  // A series 100 ohm: |Y11| = 0.01 S, -40 dB, at 1 MHz.
  EXPECT_NE(deck.find("+(1.0000000000000000e+06,-4.0000000000000000e+01,"), std::string::npos) << deck;
}

}  // namespace
}  // namespace kv::test
