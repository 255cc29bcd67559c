// Decks no designer means to write: definitions that call themselves,
// includes and subcircuits nested past any use, bytes that are no text, a
// line of ten megabytes, digital primitives at sizes far beyond a real part,
// and thousands of decks mutated from good ones. The build accepts each or
// refuses it with a message; it never crashes, overruns a buffer or leaks
// (the sanitizer build runs these tests too).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../common/collected_messages.h"
#include "engine/sim_options.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

namespace {

using kvtest::Messages;

// Every deck is built in a folder of its own, which is also the only library
// folder, so included and library files a deck names are looked for there.
struct HostileFolder {
  std::string path = kv::platform::UseTemporaryProgramFolder();
  HostileFolder() { kv::SetLibraryFolders({path}); }
  ~HostileFolder() { kv::SetLibraryFolders({}); }
  std::string File(const std::string& name) const { return kv::platform::JoinPath(path, name); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(File(name), std::ios::binary) << text;
  }
};

// Builds a deck: 0 (the build released again) or 15055 with at least one
// message; a refusal that says nothing is a fault as much as a crash.
int BuildHostile(const std::string& deck) {
  kv::ResetSimOptions();
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  const int r = kv::BuildCircuit(c, deck, "deck.cir");
  if (r == 0) kv::ReleaseBuild(c);
  kv::ResetSimOptions();
  EXPECT_TRUE(r == 0 || r == 15055) << r;
  if (r != 0) {
    EXPECT_FALSE(kv::NetlistMessages().collected.empty()) << "refused without a message";
  }
  return r;
}

bool Reported(int id) {
  for (const auto& m : kv::NetlistMessages().collected)
    if (m.id == id) return true;
  return false;
}

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct HostileCase {
  const char* name;
  std::function<std::string(const HostileFolder&)> deck;
  int result;  // expected build result
  int id;      // a message the refusal gives (0: any)
};

const HostileCase kHostile[] = {
    {"subcircuit that calls itself",
     [](const HostileFolder&) {
       return std::string("t\n.subckt loop a b\nR1 a b 1k\nX1 a b loop\n.ends\nV1 a 0 1\nX1 a 0 loop\n.end\n");
     },
     15055, 10878},
    {"two subcircuits that call each other",
     [](const HostileFolder&) {
       return std::string("t\n.subckt ping a\nX1 a pong\n.ends\n.subckt pong a\nX1 a ping\n.ends\n"
                          "V1 a 0 1\nR1 a 0 1k\nX1 a ping\n.end\n");
     },
     15055, 10878},
    {"parameters defined by each other",
     [](const HostileFolder&) { return std::string("t\n.param pa={pb} pb={pa}\nV1 a 0 1\nR1 a 0 {pa}\n.end\n"); },
     15055, 0},
    {"function that calls itself",
     [](const HostileFolder&) { return std::string("t\n.func f(x) {f(x)+1}\nV1 a 0 1\nR1 a 0 {f(2)}\n.end\n"); },
     15055, 0},
    {"file that includes itself",
     [](const HostileFolder& f) {
       f.Write("self.inc", "R1 a 0 1k\n.inc \"" + f.File("self.inc") + "\"\n");
       return "t\nV1 a 0 1\n.inc \"" + f.File("self.inc") + "\"\n.end\n";
     },
     15055, 10907},
    {"include chain deeper than the include stack",
     [](const HostileFolder& f) {
       for (int i = 0; i < 20; ++i)
         f.Write("n" + std::to_string(i) + ".inc", "* level\n.inc \"" + f.File("n" + std::to_string(i + 1) + ".inc") + "\"\n");
       f.Write("n20.inc", "R1 a 0 1k\n");
       return "t\nV1 a 0 1\n.inc \"" + f.File("n0.inc") + "\"\n.end\n";
     },
     15055, 10907},
    {"include that names a folder",
     [](const HostileFolder& f) { return "t\nV1 a 0 1\nR1 a 0 1k\n.inc \"" + f.path + "\"\n.end\n"; }, 15055, 0},
    {"subcircuit calls two hundred deep",
     [](const HostileFolder&) {
       std::string d = "t\n";
       for (int i = 0; i < 200; ++i)
         d += ".subckt s" + std::to_string(i) + " a b\nR1 a m 1\nX1 m b s" + std::to_string(i + 1) + "\n.ends\n";
       d += ".subckt s200 a b\nR1 a b 1\n.ends\nV1 a 0 1\nX1 a 0 s0\n.end\n";
       return d;
     },
     0, 0},
    {"definitions nested a hundred deep",
     [](const HostileFolder&) {
       std::string d = "t\n";
       for (int i = 0; i < 100; ++i) d += ".subckt d" + std::to_string(i) + " a b\nR1 a b 1k\n";
       for (int i = 0; i < 100; ++i) d += ".ends\n";
       return d + "V1 a 0 1\nX1 a 0 d0\n.end\n";
     },
     0, 0},
    {"value nested ten thousand parentheses deep",
     [](const HostileFolder&) { return "t\nV1 a 0 1\nR1 a 0 {" + Repeat("(", 10000) + "1k" + Repeat(")", 10000) + "}\n.end\n"; },
     -1, 0},
    {"unclosed braces and parentheses",
     [](const HostileFolder&) { return std::string("t\nV1 a 0 1\nR1 a 0 {((1k}\nR2 a 0 {{{\n.model DX D(IS=(1\n.end\n"); },
     15055, 0},
    {"binary garbage",
     [](const HostileFolder&) {
       std::mt19937 gen(7);
       std::string d;
       for (int i = 0; i < 65536; ++i) d += char(gen() & 0xFF);
       return d;
     },
     -1, 0},
    {"garbage after a good title",
     [](const HostileFolder&) {
       std::mt19937 gen(11);
       std::string d = "t\nV1 a 0 1\nR1 a 0 1k\n";
       for (int i = 0; i < 4096; ++i) d += char(gen() % 96 + 32);
       return d + "\n.end\n";
     },
     -1, 0},
    {"ten megabyte comment line",
     [](const HostileFolder&) { return "t\nV1 a 0 1\n* " + std::string(10 << 20, 'x') + "\nR1 a 0 1k\n.end\n"; }, 0, 0},
    {"ten megabyte value",
     [](const HostileFolder&) { return "t\nV1 a 0 1\nR1 a 0 1k" + std::string(10 << 20, '0') + "\n.end\n"; }, -1, 0},
    {"ten megabyte node name",
     [](const HostileFolder&) { return "t\nV1 a 0 1\nR1 a " + std::string(10 << 20, 'N') + " 1k\nR2 a 0 1k\n.end\n"; },
     -1, 0},
    {"ten megabytes of continuation lines",
     [](const HostileFolder&) { return "t\nV1 a 0 1\nR1 a 0 1k" + Repeat("\n+ ", 3 << 20) + "\n.end\n"; }, -1, 0},
    {"sizes past any integer",
     [](const HostileFolder&) {
       return std::string("t\nU1 ANDA(99999999999999999999,2) $G_DPWR $G_DGND a b c DLY IO_STD\n"
                          "U2 AO(2147483647,2147483647) $G_DPWR $G_DGND a b c DLY IO_STD\n"
                          "U3 PINDLY(2147483647,2147483647,2147483647) $G_DPWR $G_DGND a b DLY IO_STD\n"
                          ".model DLY UGATE ()\n.model IO_STD UIO ()\n.end\n");
     },
     15055, 0},
};

class HostileDecks : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileDecks, AreRefusedOrBuiltSafely) {
  const HostileCase& t = GetParam();
  HostileFolder f;
  const int r = BuildHostile(t.deck(f));
  if (t.result >= 0) {
    EXPECT_EQ(r, t.result) << Messages();
  }
  if (t.id) {
    EXPECT_TRUE(Reported(t.id)) << Messages();
  }
}

INSTANTIATE_TEST_SUITE_P(Decks, HostileDecks, ::testing::ValuesIn(kHostile), [](const auto& info) {
  std::string n = info.param.name;
  for (auto& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// Every digital primitive with wide sizes (sixteen inputs, sixteen gates,
// sixteen bits) and nodes enough for any of them: the reader takes the pins
// the sizes ask for and the gates of an array share them out.
TEST(HostileDecks, EveryPrimitiveAtWideSizes) {
  const char* primitives[] = {
      "BUF", "INV", "AND(16)", "NAND(16)", "OR(16)", "NOR(16)", "XOR", "NXOR", "BUFA(16)", "INVA(16)",
      "ANDA(16,16)", "NANDA(16,16)", "ORA(16,16)", "NORA(16,16)", "XORA(16)", "NXORA(16)", "BUF3", "INV3",
      "AND3(16)", "NAND3(16)", "OR3(16)", "NOR3(16)", "XOR3", "NXOR3", "BUF3A(16)", "INV3A(16)",
      "AND3A(16,16)", "NAND3A(16,16)", "OR3A(16,16)", "NOR3A(16,16)", "XOR3A(16)", "NXOR3A(16)",
      "AO(16,16)", "OA(16,16)", "AOI(16,16)", "OAI(16,16)", "JKFF(16)", "SRFF(16)", "DFF(16)", "DLTCH(16)",
      "PULLUP(16)", "PULLDN(16)", "DLYLINE", "STIM(16,16)", "FSTIM(16)", "LOGICEXP(16,16)",
      "PINDLY(16,16,16)", "CONSTRAINT(16)", "PLAND(16,16)", "PLOR(16,16)", "PLXOR(16,16)", "NBTG", "PBTG",
      "ROM(16,16)", "RAM(16,16,16)", "ADC(16)", "DAC(16)"};
  HostileFolder f;
  std::string nodes;
  for (int i = 0; i < 600; ++i) nodes += " D" + std::to_string(i);
  for (const char* p : primitives) {
    SCOPED_TRACE(p);
    BuildHostile(std::string("wide\nV1 a 0 1\nR1 a 0 1k\nU1 ") + p + " $G_DPWR $G_DGND" + nodes +
                 "\n.model DLY UGATE ()\n.model IO_STD UIO ()\n.end\n");
    BuildHostile(std::string("wide\nV1 a 0 1\nR1 a 0 1k\nU1 ") + p + " $G_DPWR $G_DGND D1 D2 DLY IO_STD\n.end\n");
  }
}

// Good decks of every family, each mutated a few thousand times (characters
// dropped, doubled or replaced by ones the reader treats specially, lines
// swapped, dropped or cut): none may crash or be refused without a word.
TEST(HostileDecks, MutatedDecks) {
  const char* seeds[] = {
      "divider\n.param r1=5k\n.subckt div top bot mid params: r1=1k r2={r1*2}\nR1 top mid {r1}\n"
      "R2 mid bot {r2}\n.ends\nV1 in 0 DC 3\nX1 in 0 a div params: r1=1k\nX2 in 0 b div\n.op\n.end\n",
      "models\n.model DX D(IS=1e-14 N=1.05 RS=0.5)\n.model QN NPN(BF=100 VAF=50)\n.model QP AKO:QN PNP(BF=80)\n"
      "V1 vcc 0 DC 5\nR1 vcc b 100k\nQ1 c b 0 QN\nRC vcc c 1k\nQ2 0 c e QP\nD1 e 0 DX\nM1 c b 0 0 MN L=1u W=10u\n"
      ".model MN NMOS(LEVEL=1 VTO=0.7 KP=1e-4)\n.temp 50\n.options reltol=1e-4 gmin=1e-12\n.end\n",
      "sources\nV1 a 0 PULSE(0 1 1u 1n 1n 5u 10u)\nI1 0 b SIN(0 1m 1k)\nE1 c 0 POLY(2) a 0 b 0 0 1 2\n"
      "G1 0 d VALUE={V(a)*V(b)}\nF1 0 e V1 2\nH1 f 0 V1 100\nL1 a g 1m IC=0\nC1 g 0 1u IC=1\nK1 L1 L2 0.9\n"
      "L2 h 0 1m\nR1 b 0 1k\nR2 c 0 1k\nR3 d 0 1k\nR4 e 0 1k\nR5 f 0 1k\nR6 h 0 1k\n"
      ".ic V(g)=0.5\n.nodeset V(c)=1\n.tran 1u 20u\n.print tran v(a) v(g)\n.end\n",
      "digital\nV1 in 0 DC 5\nR1 in a 1k\nR2 a 0 1k\nU1 AO(2,3) $G_DPWR $G_DGND d1 d2 d3 d4 d5 d6 y DLY IO_STD\n"
      "U2 DFF(2) $G_DPWR $G_DGND $D_HI $D_HI clk d1 d2 q1 q2 qb1 qb2 DLY IO_STD\n"
      "U3 STIM(1,1) $G_DPWR $G_DGND clk IO_STD 0s 0 5u 1 10u 0\n.model DLY UGATE ()\n.model IO_STD UIO ()\n.end\n",
  };
  const std::string special = "(){}[]=,+*;.:'\"\n\t 0XU$^";
  HostileFolder f;
  std::mt19937 gen(2026);
  for (const char* seed : seeds) {
    for (int n = 0; n < 1500; ++n) {
      std::string d = seed;
      const int edits = 1 + int(gen() % 4);
      for (int e = 0; e < edits && !d.empty(); ++e) {
        const size_t at = gen() % d.size();
        switch (gen() % 6) {
          case 0: d.erase(at, 1); break;
          case 1: d.insert(at, 1, d[at]); break;
          case 2: d[at] = special[gen() % special.size()]; break;
          case 3: d.insert(at, 1, char(gen() & 0xFF)); break;
          case 4: d.resize(at); break;
          case 5: {  // a line moved elsewhere
            const size_t begin = d.rfind('\n', at) == std::string::npos ? 0 : d.rfind('\n', at) + 1;
            const size_t end = d.find('\n', at);
            const std::string line = d.substr(begin, end == std::string::npos ? std::string::npos : end - begin + 1);
            d.erase(begin, line.size());
            d.insert(d.empty() ? 0 : gen() % d.size(), line);
            break;
          }
        }
      }
      SCOPED_TRACE(d);
      BuildHostile(d);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
