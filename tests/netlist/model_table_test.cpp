/*
 * Checks how .MODEL statements become parameter records and how records are written back as text.
 * A statement passes two stages: AddModelStatement reads the header and stores an entry, then
 * ResolveModels works out the parameter values. A bad header or an unclosed parenthesis therefore
 * fails at the first stage, while a wrong value or a missing AKO base is accepted there and gives
 * null at the second. Messages and warnings go to global lists that each new Circuit clears, so a
 * test must read them before it builds the next one. The last two tests do without that helper.
 */
#include <gtest/gtest.h>

#include "netlist/model_table.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "platform/program_folder.h"

using namespace kv;

namespace {

struct Circuit {
  NetlistCircuit c;
  Circuit() {
    NetlistMessages().Reset();
    ModelWarningList().clear();
    c.RegisterGlobalInclude();
  }
  int Add(const std::string& text, int scope = 1) {
    return c.AddModelStatement(text, scope, 0, kModelFromCircuitText, 0, "t.ckt");
  }
  // Null can mean that no entry was found or that resolving failed, so tests that expect null also
  // check LastId for the reason.
  NetlistModelRecord* Resolve(const std::string& name, int row) {
    int e = c.modelTable.Find(row, 1, name, &c.symbols);
    return e < 0 ? nullptr : c.ResolveModels(-1, e, false, false);
  }
  int LastId() const { return NetlistMessages().collected.empty() ? 0 : NetlistMessages().collected.back().id; }
};

// The parameter must exist in the record's row: FindModelParameter gives -1 for an unknown name,
// which would index before the array.
double Value(const NetlistModelRecord* r, const char* param) {
  return r->values[FindModelParameter(r->row, param)].number;
}

}  // namespace

TEST(ModelTable, ParenthesesAndCommasReadAlike) {
  Circuit a, b;
  ASSERT_EQ(a.Add(".MODEL QA NPN (BF=150, VAF=80 IS=1E-15)"), 0);
  ASSERT_EQ(b.Add(".MODEL QA NPN BF=150 VAF=80 IS=1E-15"), 0);
  NetlistModelRecord* ra = a.Resolve("QA", 2);
  NetlistModelRecord* rb = b.Resolve("QA", 2);
  ASSERT_TRUE(ra && rb);
  for (const char* p : {"BF", "VAF", "IS", "NF"}) EXPECT_EQ(Value(ra, p), Value(rb, p)) << p;
  EXPECT_DOUBLE_EQ(Value(ra, "BF"), 150);
  EXPECT_DOUBLE_EQ(Value(ra, "NF"), 1);  // default
}

TEST(ModelTable, LevelSelectsBsimRow) {
  Circuit t;
  ASSERT_EQ(t.Add(".MODEL MN NMOS (LEVEL=8 VTH0=0.7)"), 0);
  // The search asks for row 36 yet finds an entry stored under row 3, the first NMOS row. LEVEL=8
  // moves only the resolved record to row 36, and the entry keeps its row.
  int e = t.c.modelTable.Find(36, 1, "MN", &t.c.symbols);
  ASSERT_GE(e, 0);
  EXPECT_EQ(t.c.modelTable.entries[size_t(e)].row, 3);
  NetlistModelRecord* r = t.c.ResolveModels(-1, e, false, false);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->row, 36);
  EXPECT_DOUBLE_EQ(Value(r, "VTH0"), 0.7);
}

// Each row: a statement and the message it gives.
struct AddCase { const char* text; int id; };
// The last case has a valid type, so it is the name TIME that is refused.
const AddCase kAddErrors[] = {
  {".MODEL", 11859},
  {".MODEL X", 11859},
  {".MODEL X FOO", 11855},
  {".MODEL X D (IS=1", 11900},
  {".MODEL TIME D", 10889},
};

TEST(ModelTable, HeaderErrors) {
  for (const AddCase& c : kAddErrors) {
    SCOPED_TRACE(c.text);
    Circuit t;
    // The return value is 15055 for each kind of failure; only the collected message tells them
    // apart.
    EXPECT_EQ(t.Add(c.text), 15055);
    EXPECT_EQ(t.LastId(), c.id);
    EXPECT_TRUE(t.c.modelTable.entries.empty());
    EXPECT_EQ(NetlistMessages().collected.back().Detail("File:"), "t.ckt");
  }
  Circuit t;
  EXPECT_EQ(t.Add(".MODEL DD D"), 0);
  // The name alone makes it a duplicate within a scope, even though the parameters differ.
  EXPECT_EQ(t.Add(".MODEL DD D (IS=2)"), 15055);
  EXPECT_EQ(t.LastId(), 10896);
  EXPECT_EQ(t.Add(".MODEL DD D", 2), 0);  // another scope: a new entry that hides the outer one
  EXPECT_EQ(t.Add("R1 1 2 3"), 0);        // not a .MODEL: nothing added
  EXPECT_EQ(t.c.modelTable.entries.size(), 2u);
}

TEST(ModelTable, TolerancesAndPrivateRecords) {
  Circuit t;
  ASSERT_EQ(t.Add(".MODEL RM RES (R=1 DEV=5%)"), 0);
  // Cleared here and for DM below, so that both the separate and the shared record are seen under
  // the same setting.
  t.c.privateAnalog = false;
  NetlistModelRecord* first = t.Resolve("RM", 14);
  ASSERT_NE(first, nullptr);
  int r = FindModelParameter(14, "R");
  EXPECT_DOUBLE_EQ(first->tolerances[r].dev, 0.05);
  EXPECT_EQ(first->hasTolerances, 1);
  // A DEV tolerance gives every resistor its own record.
  NetlistModelRecord* second = t.Resolve("RM", 14);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->master, first);

  Circuit s;
  s.c.privateAnalog = false;
  ASSERT_EQ(s.Add(".MODEL DM D (IS=1E-14 LOT/2/GAUSS=10%)"), 0);
  NetlistModelRecord* d = s.Resolve("DM", 1);
  ASSERT_NE(d, nullptr);
  int is = FindModelParameter(1, "IS");
  // A percentage is stored as an absolute amount: 10% of 1E-14 is 1E-15. In LOT/2/GAUSS the 2
  // becomes the track and GAUSS becomes distribution 1.
  EXPECT_DOUBLE_EQ(d->tolerances[is].lot, 1e-15);
  EXPECT_EQ(d->tolerances[is].lotTrack, 2);
  EXPECT_EQ(d->tolerances[is].lotDistribution, 1);
  EXPECT_EQ(s.Resolve("DM", 1), d);  // shared: no DEV tolerance

  Circuit u;
  // DEV stands before any parameter it could apply to. Adding still succeeds, and the error comes
  // when the model is resolved.
  ASSERT_EQ(u.Add(".MODEL DX D (DEV=5% IS=1E-14)"), 0);
  EXPECT_EQ(u.Resolve("DX", 1), nullptr);
  EXPECT_EQ(u.LastId(), 11852);
  Circuit v;
  // Track 12 is refused, whereas track 2 was accepted above.
  ASSERT_EQ(v.Add(".MODEL DY D (IS=1E-14 LOT/12=5%)"), 0);
  EXPECT_EQ(v.Resolve("DY", 1), nullptr);
  EXPECT_EQ(v.LastId(), 11863);
}

TEST(ModelTable, AkoInheritsAllButTemperatures) {
  Circuit t;
  ASSERT_EQ(t.Add(".MODEL BASE D (IS=2E-14 N=1.5 T_ABS=50)"), 0);
  ASSERT_EQ(t.Add(".MODEL CHILD AKO:BASE D (RS=3)"), 0);
  NetlistModelRecord* r = t.Resolve("CHILD", 1);
  ASSERT_NE(r, nullptr);
  EXPECT_DOUBLE_EQ(Value(r, "IS"), 2e-14);
  EXPECT_DOUBLE_EQ(Value(r, "N"), 1.5);
  EXPECT_DOUBLE_EQ(Value(r, "RS"), 3);
  // The base has T_ABS=50, but the child's stays unset while IS and N come through.
  EXPECT_EQ(Value(r, "T_ABS"), kModelUnset);

  Circuit loop;
  // A2 does not exist yet, and adding A1 still works because the base is looked up only on
  // resolving. There the circle A1, A2, A1 must end in a message, not in endless recursion.
  ASSERT_EQ(loop.Add(".MODEL A1 AKO:A2 D"), 0);
  ASSERT_EQ(loop.Add(".MODEL A2 AKO:A1 D"), 0);
  EXPECT_EQ(loop.Resolve("A1", 1), nullptr);
  EXPECT_EQ(loop.LastId(), 11857);
  Circuit missing;
  ASSERT_EQ(missing.Add(".MODEL A1 AKO:NONE D"), 0);
  EXPECT_EQ(missing.Resolve("A1", 1), nullptr);
  EXPECT_EQ(missing.LastId(), 11858);
}

TEST(ModelTable, WarningsAndChecks) {
  Circuit t;
  // An unknown name (kind 1) and a repeated one (kind 2) are only warnings, so the model still
  // resolves.
  ASSERT_EQ(t.Add(".MODEL DW D (IS=1E-14 FOO=3 IS=2E-14)"), 0);
  NetlistModelRecord* r = t.Resolve("DW", 1);
  ASSERT_NE(r, nullptr);
  EXPECT_DOUBLE_EQ(Value(r, "IS"), 2e-14);  // the later value wins
  ASSERT_EQ(ModelWarningList().size(), 2u);
  EXPECT_EQ(ModelWarningList()[0].kind, 1);
  EXPECT_EQ(ModelWarningList()[0].name, "FOO");
  EXPECT_EQ(ModelWarningList()[1].kind, 2);

  struct CheckCase { const char* text; const char* name; int row; int id; };
  // An id of 0 means the model must resolve. In P1 the time P3 lies above P2 by only one part in
  // 1E15 and still passes; in P2 it falls from 2E-7 back to 1E-7 and is refused. G1 fails with
  // VMAX=2 above VBI=1, and D5 sets two temperature parameters at once.
  const CheckCase checks[] = {
    {".MODEL P1 PUL (P1=0 P2=1E-7 P3=1.000000000000001E-7 P4=2E-7 P5=3E-7)", "P1", 5, 0},
    {".MODEL P2 PUL (P1=0 P2=2E-7 P3=1E-7 P4=3E-7 P5=4E-7)", "P2", 5, 11851},
    {".MODEL G1 GASFET (VMAX=2 VBI=1)", "G1", 9, 11856},
    {".MODEL D3 D (LEVEL=3)", "D3", 1, 14080},
    {".MODEL D4 D (IS=-1)", "D4", 1, 14070},
    {".MODEL D5 D (T_ABS=1 T_REL_GLOBAL=2)", "D5", 1, 11854},
    {".MODEL D6 D (IS=FOO)", "D6", 1, 11861},
  };
  for (const CheckCase& c : checks) {
    SCOPED_TRACE(c.text);
    Circuit s;
    s.c.analysisActive = true;
    ASSERT_EQ(s.Add(c.text), 0);
    NetlistModelRecord* m = s.Resolve(c.name, c.row);
    if (c.id == 0) {
      EXPECT_NE(m, nullptr);
    } else {
      EXPECT_EQ(m, nullptr);
      EXPECT_EQ(s.LastId(), c.id);
    }
  }
}

TEST(ModelTable, SymbolsInParameters) {
  Circuit t;
  // The braces are evaluated during resolving, with no earlier call to EvaluateSymbolValues.
  ASSERT_EQ(t.c.symbols.AddSymbol("ISAT", nullptr, "3E-15", 1, 0, 5, 1, nullptr), 0);
  ASSERT_EQ(t.Add(".MODEL DS D (IS={ISAT})"), 0);
  NetlistModelRecord* r = t.Resolve("DS", 1);
  ASSERT_NE(r, nullptr);
  EXPECT_DOUBLE_EQ(Value(r, "IS"), 3e-15);
}

TEST(ModelTable, FormatModelStatement) {
  NetlistModelRecord r;
  r.AllocParameters(1);
  r.FillDefaults(1, 1);
  EXPECT_EQ(FormatModelStatement(1, 0, r.values, 31, "D0", nullptr, nullptr), ".MODEL D0 D ( )");
  // Slot 1 of a diode is IS. 2e-14 is 20 times 1e-15 and so prints as 20F.
  r.values[1].number = 2e-14;
  r.values[FindModelParameter(1, "CJO")].number = 1.5e-12;
  EXPECT_EQ(FormatModelStatement(1, 0, r.values, 31, "D1", nullptr, nullptr), ".MODEL D1 D (IS=20F CJO=1.5P)");
  // Fills enough slots to force wrapping. LEVEL at 0 and the temperature parameters from 27 on
  // keep their defaults.
  for (int i = 1; i < 27; ++i)
    if (ModelType(1).params[i].kind == kParamNumber) r.values[i].number = 1.25 + i;
  std::string wrapped = FormatModelStatement(1, 2, r.values, 31, "D2", nullptr, nullptr, 40);
  EXPECT_NE(wrapped.find("\r\n+ "), std::string::npos);
  // Walks the lines between CR LF pairs; when no more is found, e becomes the end of the text so
  // that the last line is measured too. The "+ " of a continuation line counts towards its length,
  // and the limit is two above the requested 40.
  for (size_t p = 0, e; (e = wrapped.find("\r\n", p)) != std::string::npos || p < wrapped.size(); p = e + 2) {
    if (e == std::string::npos) e = wrapped.size();
    EXPECT_LE(e - p, 42u);
    if (e == wrapped.size()) break;
  }
  EXPECT_EQ(wrapped.back(), ')');
  // Texts as typed: a text equal to its value is written when the value is
  // not the default; one that restates the default is not.
  NetlistModelRecord typed;
  typed.AllocParameters(1);
  typed.FillDefaults(1, 1);
  const int n = FindModelParameter(1, "N"), bv = FindModelParameter(1, "BV");
  typed.values[n].number = 1.5;
  // Runs parallel to the values, with null where nothing was typed. The strings belong to this
  // test, not to the record.
  std::vector<char*> texts(32, nullptr);
  char one5[] = "1.5", zero[] = "0";
  texts[size_t(n)] = one5;
  texts[size_t(bv)] = zero;
  EXPECT_EQ(FormatModelStatement(1, 0, typed.values, 31, "DT", nullptr, texts.data()), ".MODEL DT D (N=1.5)");
  typed.Free();
  // LEVEL of a BSIM row is written even at its default.
  NetlistModelRecord b;
  b.AllocParameters(36);
  b.FillDefaults(36, 1);
  // The count of 1 limits the output to the first parameter, LEVEL.
  EXPECT_EQ(FormatModelStatement(36, 0, b.values, 1, "MB", nullptr, nullptr), ".MODEL MB NMOS (LEVEL=8)");
  r.Free();
  b.Free();
}

TEST(ModelTable, ExpandAndFindModelOfAPart) {
  NetlistMessages().Reset();
  SetLibraryFolders({platform::UseTemporaryProgramFolder()});  // no master library
  NetlistCircuit c;
  ASSERT_EQ(c.ReadSpiceText("t\n* model named by a symbol\nD1 1 0 MN\nD2 1 0 DSLOW\n.MODEL DFAST D (TT=1N)\n", "t.ckt"), 0);
  // Defined after the netlist was read, so D1's model name MN must be expanded to DFAST at lookup
  // time.
  ASSERT_EQ(c.symbols.Define(".DEFINE MN DFAST", 1, 0, 1, kDotDefine), 0);
  EXPECT_GE(c.ExpandAndFindModel(c.parts[0], "MODEL"), 0);
  EXPECT_EQ(c.ExpandAndFindModel(c.parts[1], "MODEL"), -1);
  ASSERT_FALSE(NetlistMessages().collected.empty());
  const NetlistMessage& m = NetlistMessages().collected.back();
  EXPECT_EQ(m.text, "Missing model statement 'DSLOW'.");
  EXPECT_EQ(m.Detail("Part:"), "D2");
  EXPECT_EQ(m.Detail("Line:"), "4");
  ASSERT_EQ(c.EvaluateSymbolValues(), 0);
  // Added after a first evaluation, so the second one must pick it up. The lookup as "rv" shows
  // that case does not matter.
  ASSERT_EQ(c.symbols.AddSymbol("RV", nullptr, "2K", 1, 0, 5, 1, nullptr), 0);
  ASSERT_EQ(c.EvaluateSymbolValues(), 0);
  const SymbolEntry* rv = c.FindSymbolByQualifiedName("rv");
  ASSERT_NE(rv, nullptr);
  EXPECT_DOUBLE_EQ(rv->evaluatedValue, 2000);
}
