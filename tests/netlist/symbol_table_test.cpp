#include <gtest/gtest.h>

#include <fstream>

#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "platform/program_folder.h"
#include "netlist/spice_text.h"
#include "netlist/symbol_table.h"

using namespace kv;

namespace {

struct Table {
  SymbolTable t;
  Table() {
    NetlistMessages().Reset();
    t.RegisterGlobalInclude("/prog/KRVN.INC", "/work/amp.cir", true);
  }
  int Define(const char* text, int scope = 1) { return t.Define(text, scope, 0, 1, kDotDefine); }
  std::string Expand(const char* text, int scope = 1, bool braces = false) {
    std::string out;
    int r = t.ExpandText(out, scope, text, braces);
    return r ? "error " + std::to_string(NetlistMessages().collected.back().id) : out;
  }
};

}  // namespace

// Each row: definitions (one per line), a text, its expansion.
struct ExpandCase { const char* defines; const char* text; const char* expanded; };
const ExpandCase kExpand[] = {
  {".DEFINE RL 10K", "rl", "10K"},
  {".DEFINE A B\n.DEFINE B 5", "A+1", "5+1"},
  {".DEFINE GAIN 20", "V(GAIN)*GAIN", "V(GAIN)*20"},      // node inside V() is never expanded
  {".DEFINE SQ(X) X*X", "SQ(3)", "(3)*(3)"},
  {".DEFINE G(A,B) A-B", "G(1, 2+3)", "(1)-(2+3)"},
  {".DEFINE R 1", "R1 RR R", "R1 RR 1"},                   // whole names only
  {".DEFINE PI 3", "PI", "3"},                             // PI may be redefined
  {".DEFINE K 2", "1K", "1K"},                             // a suffix is not a name
  {".DEFINE N(X) X\n.DEFINE M 4", "N(M)", "(4)"},
  {".DEFINE A A", "A", "error 10883"},
  {".DEFINE A B\n.DEFINE B A", "A", "error 10881"},
  {".DEFINE SQ(X) X*X", "SQ", "error 10880"},
  {".DEFINE SQ(X) X*X", "SQ(1,2)", "error 10884"},
  {".DEFINE SQ(X) X*X", "SQ(1", "error 11900"},
};

TEST(SymbolTable, ExpandText) {
  for (const ExpandCase& c : kExpand) {
    SCOPED_TRACE(std::string(c.defines) + " / " + c.text);
    Table t;
    std::string defs = c.defines;
    size_t p = 0;
    while (p <= defs.size()) {
      size_t e = defs.find('\n', p);
      if (e == std::string::npos) e = defs.size();
      std::string line = defs.substr(p, e - p);
      if (!line.empty()) {
        ASSERT_EQ(t.Define(line.c_str()), 0);
      }
      p = e + 1;
    }
    if (std::string(c.defines) == ".DEFINE A A") {
      // A symbol whose value names itself is found when its scope is prepared.
      EXPECT_EQ(t.t.PrepareScope(1), 15055);
      EXPECT_EQ(NetlistMessages().collected.back().id, 10883);
      continue;
    }
    EXPECT_EQ(t.Expand(c.text), c.expanded);
  }
}

TEST(SymbolTable, RecursionMessageCarriesContext) {
  Table t;
  t.Define(".DEFINE A B");
  t.Define(".DEFINE B A");
  EXPECT_EQ(t.Expand("A"), "error 10881");
  const NetlistMessage& m = NetlistMessages().collected.back();
  EXPECT_EQ(m.text, "'.Define' too complex.");
  EXPECT_EQ(m.Detail("Expanding:"), "A");
  EXPECT_EQ(m.Detail("File:"), "/work/amp.cir");
  EXPECT_FALSE(m.Detail("Define:").empty());
}

// Each row: a definition and the message it gives.
struct DefineCase { const char* text; int result; int id; };
const DefineCase kDefines[] = {
  {".DEFINE TIME 3", 15055, 10889},
  {".DEFINE {LOT=5% X 1", 15055, 10890},
  {".DEFINE", 15055, 10882},
  {".DEFINE 1X 2", 15055, 19893},
  {".DEFINE F(X 2", 15055, 11900},
  {".DEFINE OK 2", 0, 0},
  {".MODEL X D", 0, 0},  // not a .DEFINE: nothing happens
};

TEST(SymbolTable, DefineErrors) {
  for (const DefineCase& c : kDefines) {
    SCOPED_TRACE(c.text);
    Table t;
    EXPECT_EQ(t.Define(c.text), c.result);
    if (c.id) {
      ASSERT_FALSE(NetlistMessages().collected.empty());
      EXPECT_EQ(NetlistMessages().collected.back().id, c.id);
    }
  }
  Table t;
  EXPECT_EQ(t.Define(".DEFINE X 1"), 0);
  EXPECT_EQ(t.Define(".DEFINE x 2"), 15055);
  EXPECT_EQ(NetlistMessages().collected.back().id, 10885);
}

TEST(SymbolTable, Scoping) {
  Table t;
  t.t.PushScope(2);
  t.t.Scope(2).namePrefix = "X1";
  t.t.Scope(2).parentScope = 1;
  // A top-level .PARAM is visible inside a subcircuit (in braces); a
  // top-level .DEFINE is not.
  ASSERT_EQ(t.t.AddSymbol("P", nullptr, "7", 1, 0, 5, 1, nullptr), 0);
  ASSERT_EQ(t.Define(".DEFINE D 8"), 0);
  EXPECT_EQ(t.Expand("{P}", 2), "{7}");
  EXPECT_EQ(t.Expand("P", 2), "P");  // .PARAM symbols only inside braces
  EXPECT_EQ(t.Expand("D", 2), "D");
  EXPECT_EQ(t.Expand("D", 1), "8");
  // A parameter declared by the call hides the global one.
  t.t.Scope(2).callParams.push_back("P");
  EXPECT_EQ(t.Expand("{P}", 2), "{P}");
  // The same name in a subcircuit scope is a new symbol there.
  ASSERT_EQ(t.Define(".DEFINE D 9", 2), 0);
  EXPECT_EQ(t.Expand("D", 2), "9");
  EXPECT_EQ(t.t.FindEntry("D", 2)->qualifiedName, "X1.D");
  EXPECT_EQ(QualifyName(t.t, "n3", 0), "'KRVNINC'.N3");
}

TEST(SymbolTable, BracesOnlyAndTolerance) {
  Table t;
  ASSERT_EQ(t.Define(".DEFINE W 3"), 0);
  t.t.bracesOnly = true;
  EXPECT_EQ(t.Expand("W {W}"), "W {3}");
  t.t.bracesOnly = false;
  ASSERT_EQ(t.Define(".DEFINE {LOT/2/GAUSS=10%} RV 2K"), 0);
  ASSERT_EQ(t.t.PrepareScope(1), 0);
  const SymbolEntry* e = t.t.FindEntry("RV", 1);
  ASSERT_NE(e, nullptr);
  EXPECT_DOUBLE_EQ(e->tolerance.lot, 200.0);
  EXPECT_EQ(e->tolerance.lotTrack, 2);
  EXPECT_EQ(e->tolerance.lotDistribution, 1);
  Table bad;
  ASSERT_EQ(bad.Define(".DEFINE {DEV=1} Q 1"), 0);
  EXPECT_EQ(bad.t.PrepareScope(1), 15055);
  EXPECT_EQ(NetlistMessages().collected.back().id, 19891);
}

TEST(SymbolTable, GlobalIncludeDefinitionsAreReadWithThePreparation) {
  std::string folder = platform::UseTemporaryProgramFolder();
  std::ofstream(folder + "/KRVN.INC") << "* global definitions\n.DEFINE VCC 5\n.PARAM GAINP=3\n";
  NetlistMessages().Reset();
  NetlistCircuit c;
  c.RegisterGlobalInclude();
  ASSERT_EQ(c.LoadGlobalInclude(), 0);
  std::string out;
  // A .DEFINE is replaced anywhere; a .PARAM assignment only in braces.
  ASSERT_EQ(c.symbols.ExpandText(out, 1, "VCC GAINP", false), 0);
  EXPECT_EQ(out, "5 GAINP");
  ASSERT_EQ(c.symbols.ExpandText(out, 1, "{VCC*GAINP}", false), 0);
  EXPECT_EQ(out, "{5*3}");
  // Their qualified names are those of scope 0.
  EXPECT_NE(c.FindSymbolByQualifiedName("'KRVNINC'.VCC"), nullptr);
}

// A definition the program makes: its text is formatted in the "C" locale
// (a decimal point under any user locale), upper-cased with its name, in
// the circuit's scope, and a duplicate is refused as a text's would be.
TEST(SymbolTable, DefineFormatted) {
  Table t;
  ASSERT_EQ(t.t.DefineFormatted("fc", "%g*%s", 1.5e3, "gain"), 0);
  const SymbolEntry* e = t.t.FindEntry("FC", 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value, "1500*GAIN");
  EXPECT_EQ(e->type, -1);
  ASSERT_EQ(t.Define(".DEFINE GAIN 2.5"), 0);
  EXPECT_EQ(t.Expand("{FC}"), "{1500*2.5}");
  EXPECT_EQ(t.t.DefineFormatted("FC", "%d", 2), 15055);
  EXPECT_EQ(NetlistMessages().collected.back().id, 10885);
}
