/*
 * Checks the reading of two-port S-parameter files, their conversion to admittances and the
 * netlist text made from them. Each test writes a small file into a temporary folder, reads it
 * back and compares the rows with values worked out by hand. The first test follows the whole
 * path: S rows become Y rows, then a frequency table and the expanded sources. Messages collect in
 * shared state, so tests that count them reset it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "netlist/netlist_messages.h"
#include "netlist/sparam_file.h"
#include "platform/program_folder.h"

using namespace kv;

namespace {

std::string Write(const std::string& name, const std::string& text) {
  // The static makes the folder once, on the first call; later files share it, and a repeated name
  // overwrites the earlier file.
  static std::string folder = platform::UseTemporaryProgramFolder();
  std::string path = folder + "/" + name;
  // The unnamed stream is destroyed at the end of this statement, which closes the file before a
  // reader opens it. Binary mode keeps line ends as written.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace

TEST(SParameterFile, KeyLineAndTable) {
  // A series 100 ohm resistor in a 50 ohm system: S11 = S22 = 0.5, S21 = S12 = 0.5.
  std::string path = Write("series.s2p",
                           "! two-port\n# GHz S MA R 50\n"
                           "0 0.5 0 0.5 0 0.5 0 0.5 0\n"
                           "1 0.5 0 0.5 0 0.5 0 0.5 0\n"
                           "! a comment inside the table\n"
                           "2 0.5 0 0.5 0 0.5 0 0.5 0\n"
                           "3 0.5 0 0.5 0 0.5 0 0.5 0\n"
                           "2.5 0.5 0 0.5 0 0.5 0 0.5 0\n"
                           "4 0.5 0 0.5 0 0.5 0 0.5 0\n");
  NetlistMessages().Reset();
  SParameterFile f;
  ASSERT_EQ(ReadSParameterFile(path, f, "S1"), 0);
  ASSERT_EQ(f.rows.size(), 3u);  // frequency 0 skipped; 2.5 after 3 ends the table
  EXPECT_DOUBLE_EQ(f.rows[0].frequency, 1e9);
  // The 4 GHz line is not read either, though it rises again after the 2.5 GHz break.
  EXPECT_DOUBLE_EQ(f.rows[2].frequency, 3e9);
  EXPECT_EQ(f.phaseUnit, 2);
  std::vector<SParameterRow> y(f.rows.size());
  // With S = 0.5 throughout, D = 1.5 * 1.5 - 0.25 = 2, so Y11 = (0.5 * 1.5 + 0.25) / (2 * 50) =
  // 0.01.
  for (size_t i = 0; i < y.size(); ++i) SParametersToY(y[i], f.rows[i], f.referenceResistance);
  // Y of a series impedance Z: Y11 = Y22 = 1/Z, Y12 = Y21 = -1/Z.
  EXPECT_NEAR(y[0].p[0].real(), 0.01, 1e-12);
  EXPECT_NEAR(y[0].p[1].real(), -0.01, 1e-12);
  EXPECT_NEAR(y[0].p[2].real(), -0.01, 1e-12);
  EXPECT_NEAR(y[0].p[3].real(), 0.01, 1e-12);
  std::vector<FrequencyTableEntry> t = BuildYTable(y, 1);
  ASSERT_EQ(t.size(), 23u);  // 10n - 7 for 3 rows
  // Y12 = -0.01 gives 20 log10(0.01) = -40 dB; its angle may come out as +180 or -180, hence the
  // fabs.
  EXPECT_NEAR(t[1].magnitudeDb, -40, 1e-9);
  EXPECT_NEAR(std::fabs(t[1].phaseDegrees), 180, 1e-9);
  EXPECT_DOUBLE_EQ(t[2].frequency, 1.1e9);
  // The expansion takes its rows from f, so the admittances must replace the S values first.
  f.rows = y;
  std::string nodes[4] = {"A", "B", "C", "D"};
  std::string resistors;
  std::string text = ExpandSParameterPart(f, "S1", nodes, &resistors);
  size_t items = 0;
  for (size_t p = 0; (p = text.find("\n+(", p)) != std::string::npos; ++p) ++items;
  // Tenth steps from 1 to 3 GHz make 21 points for each of the four Y parameters.
  EXPECT_EQ(items, 4u * 21u);
  EXPECT_EQ(text.find("G_Y12_S1 A B FREQ {V(C,D)} =DB DEG "), text.find("G_Y12_S1"));
  EXPECT_NE(resistors.find("R_Y21_S1 A B 1G ; Expanded from S1\n"), std::string::npos);
}

TEST(SParameterFile, FormatsAndGuards) {
  // Matched terminations: Y11 = Y22 = 1/R.
  SParameterRow s, y;
  s.frequency = 1;
  SParametersToY(y, s, 50);
  EXPECT_DOUBLE_EQ(y.p[0].real(), 0.02);
  // An ideal through line has D = 0: the guarded division keeps numbers finite.
  s.p[1] = s.p[2] = 1;
  SParametersToY(y, s, 50);
  for (auto& v : y.p) EXPECT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag()));

  std::string path = Write("db.s2p", "# MHz S DB R 75\n1 -6.0206 90 0 0 0 0 -20 0\n");
  SParameterFile f;
  ASSERT_EQ(ReadSParameterFile(path, f, "S2"), 0);
  EXPECT_DOUBLE_EQ(f.referenceResistance, 75);
  // -6.0206 dB is 10^(-6.0206 / 20) = 0.5.
  EXPECT_NEAR(std::abs(f.rows[0].p[0]), 0.5, 1e-5);
  EXPECT_NEAR(f.rows[0].p[0].imag(), 0.5, 1e-5);  // angle 90 degrees
  EXPECT_NEAR(std::abs(f.rows[0].p[3]), 0.1, 1e-9);
  path = Write("ri.s2p", "# Hz S RI R 50\n10 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8\n");
  ASSERT_EQ(ReadSParameterFile(path, f, "S3"), 0);
  EXPECT_DOUBLE_EQ(f.rows[0].frequency, 10);
  // The middle pairs change places: p holds S11, S12, S21, S22, so p[1] is the file's third pair.
  EXPECT_EQ(f.rows[0].p[1], std::complex<double>(0.5, 0.6));  // file order S11 S21 S12 S22
  EXPECT_EQ(f.rows[0].p[2], std::complex<double>(0.3, 0.4));
}

// Each row: a file and the message it gives.
struct BadCase { const char* text; const char* message; };
const BadCase kBad[] = {
  {"# kHz S MA R 50\n1 0 0 0 0 0 0 0 0\n", "Error unknown 'k' found in key line, missing Hz."},
  {"# GHz Y MA R 50\n", "Error unknown 'Y' found in key line, missing S."},
  {"# GHz S XX R 50\n", "Error unknown 'X' found in key line, missing MA or RI."},
  {"# GHz S MA Z 50\n", "Error unknown 'Z' found in key line, missing R."},
  {"# GHz S MA R\n", "Error in key line Missing R value."},
  {"# GHz S MA R 50\n! nothing\n", "Can't find the table in the file "},
};

TEST(SParameterFile, Errors) {
  for (const BadCase& b : kBad) {
    SCOPED_TRACE(b.text);
    NetlistMessages().Reset();
    std::string path = Write("bad.s2p", b.text);
    SParameterFile f;
    EXPECT_EQ(ReadSParameterFile(path, f, "S9"), 15055);
    ASSERT_EQ(NetlistMessages().collected.size(), 1u);
    // rfind from position 0 matches only at the start, so an expected message may be just a
    // prefix.
    EXPECT_EQ(NetlistMessages().collected[0].text.rfind(b.message, 0), 0u);
    EXPECT_EQ(NetlistMessages().collected[0].Detail("Part:"), "S9");
    EXPECT_TRUE(f.rows.empty());
  }
}
