// Decks from File > Translate > Schematic to SPICE Text File, run by the
// peer: every schematic of a table (the examples, the reference circuits of
// the build tests, library and text subcircuits whose pins are listed in an
// order other than the drawing's, macros holding opamps, models with
// tolerances and multipliers) is opened, exported through the dialog in
// each dialect with Expand SUBCKT on and off, and the deck is run by
// `ngspice -b` (a PSpice deck in ngspice's PSpice mode) to the program's own
// run of the schematic within 1 % RMS of each curve's range. The deck's
// .PRINT line names the curves it asks for; each must be a node the deck
// has.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../common/export_curves.h"
#include "../devices/schematic_drawing.h"
#include "core/c_locale.h"
#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "netlist/build_driver.h"
#include "netlist/schematic_build.h"

namespace kv::test {
namespace {

using kvtest::Run;
using kvtest::RunLimits;

enum : UINT {
  kTranslate = 19600, kSpice2G = 19601, kPSpice = 19602, kSpice3 = 19603, kTransient = 19605, kAc = 19606,
  kDc = 19607, kTf = 19608, kSens = 19609, kExpand = 19610, kFileEdit = 10,
};

std::string N(double v) {
  char b[64];
  FormatC(b, sizeof b, "%.12g", v);
  return b;
}

// The limits that make the deck's analysis the run made here, and one
// plotted curve V(probe) per probe.
std::string LimitsAndCurves(const RunLimits& k, const std::vector<std::string>& probes) {
  std::string out, analysis, x;
  switch (k.run) {
    case Run::Transient:
      analysis = "TRANSIENT", x = "T";
      out = "[Limits]\nAnalysis=TRANSIENT\nTRange=" + N(k.a) + "\nTStep=" + N(k.c) + "\nNPts=" +
            N(std::round(k.a / k.b) + 1) + "\nTemp=27\nOPT=120\n\n";
      break;
    case Run::Ac:
      analysis = "AC", x = "F";
      out = "[Limits]\nAnalysis=AC\nFRange=" + N(k.b) + "," + N(k.a) + "\nNPts=" +
            N(std::round(std::log10(k.b / k.a) * k.c) + 1) + "\nTemp=27\nOPT=120\n\n";
      break;
    case Run::Dc:
      analysis = "DC", x = "DCINPUT1";
      out = "[Limits]\nAnalysis=DC\nI1Range=" + N(k.b) + "," + N(k.a) + "," + N(k.c) + "\nI1=" + k.source +
            "\nNPts=" + N(std::round((k.b - k.a) / k.c) + 1) + "\nTemp=27\nOPT=24\nSweep1 type=Linear\n\n";
      break;
  }
  for (size_t i = 0; i < probes.size(); ++i)
    out += "[WaveForm]\nAnalysis=" + analysis + "\nOptions=LINEARX,LINEARY\nAliasID=" + std::to_string(i + 1) +
           "\nPlt=1\nXExp=" + x + "\nYExp=V(" + probes[i] + ")\nXRng=Auto\nYRng=Auto\n\n";
  return out;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The nodes of the voltages the deck's first .PRINT statement asks for, in
// its order ("VM(3)" is node 3).
std::vector<std::string> PrintedNodes(std::string deck) {
  std::erase(deck, '\r');
  std::vector<std::string> nodes;
  const size_t at = deck.find("\n.PRINT ");
  if (at == std::string::npos) return nodes;
  std::string statement;
  for (size_t from = at + 1;;) {
    size_t end = deck.find('\n', from);
    statement += " " + deck.substr(from, end - from);
    if (end == std::string::npos || end + 1 >= deck.size() || deck[end + 1] != '+') break;
    from = end + 2;
  }
  for (size_t open = 0; (open = statement.find('(', open)) != std::string::npos; ++open) {
    std::string node = statement.substr(open + 1, statement.find(')', open) - open - 1);
    std::erase(node, '[');
    std::erase(node, ']');
    nodes.push_back(node);
  }
  return nodes;
}

// One schematic of the table: the files it needs written into the folder
// (the circuit itself as "circuit.cir"), its run and the labels of the
// nodes its curves show (the curve rows in that order).
struct ExportCircuit {
  const char* name;
  std::function<void(const fs::path&)> write;
  RunLimits run;
  std::vector<std::string> probes;
  // ngspice's PSpice mode (ngbehavior ps or psa) reads no PSpice CAP and
  // IND models: "C1 A 0 CM20 1U" is a "model type mismatch" and then an
  // "unknown parameter (cm20)" that stops the deck, and a RES model's R=
  // is no multiplier there. Such a deck runs only in the other dialects
  // (the PSpice forms are checked by the netlist tests).
  bool pspicePeer = true;
};

void PrintTo(const ExportCircuit& k, std::ostream* os) { *os << k.name; }

std::string Data(const std::string& relative) { return ReadText(fs::path(KV_SOURCE_DIR) / relative); }

const RunLimits kRcMacroRun{Run::Transient, 20e-6, 20e-9, 20e-9};
const RunLimits kDividerRun{Run::Dc, 0, 4, 0.5, "V1"};
const RunLimits kOpampDcRun{Run::Dc, 0, 2, 0.25, "VIN"};

// A reference circuit of the build tests with curves of its own.
std::function<void(const fs::path&)> Reference(const char* file, RunLimits run, std::vector<std::string> probes) {
  return [=](const fs::path& folder) {
    WriteText(folder / "circuit.cir", Data(std::string("tests/netlist/data/build/") + file) + "\r\n" +
                                          LimitsAndCurves(run, probes));
  };
}

// The divider of the build tests with its .SUBCKT DIV OUT IN in a library
// of its own (pins listed against the drawing's IN, OUT) that the text page
// names; and a second call of it inside a macro.
void LibraryDivider(const fs::path& folder) {
  std::string text = Data("tests/netlist/data/build/drawn_subckt.cir");
  text = text.substr(0, text.find("[Text Area]"));
  const std::string area = ".LIB divider.lib";
  WriteText(folder / "divider.lib", "* A divider\r\n.SUBCKT DIV OUT IN\r\nR1 IN OUT 1k\r\nR2 OUT 0 3k\r\n.ENDS\r\n");
  WriteText(folder / "circuit.cir", text + "[Text Area]\r\nLen=" + std::to_string(area.size()) + "\r\n" + area +
                                        "\r\n\r\n" + LimitsAndCurves(kDividerRun, {"OUT"}));
}

// A macro holding an inverting amplifier (its opamp, supplies and model
// inside), called twice, from a drawn circuit.
void OpampMacro(const fs::path& folder) {
  Drawing mac;
  mac.TwoPin("V", "VCC", "15", "VCC", "0");
  mac.TwoPin("V", "VEE", "-15", "VEE", "0");
  mac.TwoPin("Resistor", "RIN", "1k", "IN", "INN");
  mac.TwoPin("Resistor", "RF", "{GAIN*1k}", "INN", "OUT");
  mac.Opamp("X1", "OA", "0", "INN", "OUT");
  WriteText(folder / "invamp.mac", mac.File(".MODEL OA OPA (LEVEL=2 A=2e5 GBW=1e6 PM=60)\n.PARAMETERS(GAIN=10)"));
  Drawing d;
  d.DefineMacro("INVAMP", {{"IN", 'a', 0, 0}, {"OUT", 'a', 6, 0}});
  d.TwoPin("V", "VIN", "DC 0 AC 1", "IN", "0");
  d.Part("INVAMP", "XA", {{"FILE", "invamp"}, {"Param:GAIN", "4"}}, {{0, 0, "IN"}, {6, 0, "MID"}});
  d.Part("INVAMP", "XB", {{"FILE", "invamp"}}, {{0, 0, "MID"}, {6, 0, "OUT"}});
  d.TwoPin("Resistor", "RL", "2k", "OUT", "0");
  const RunLimits run{Run::Ac, 10, 1e7, 10};
  WriteText(folder / "circuit.cir", d.File("") + "\n" + LimitsAndCurves(run, {"MID", "OUT"}));
}

// A circuit and a macro with opamp models of one name: the circuit's OA
// (gain 10) follows the input, the macro's own OA (gain 2e5) doubles that.
// Each model is a subcircuit of its own, called by its own opamps.
void OpampModelsSharingAName(const fs::path& folder) {
  Drawing mac;
  mac.TwoPin("V", "VCC", "15", "VCC", "0");
  mac.TwoPin("V", "VEE", "-15", "VEE", "0");
  mac.TwoPin("Resistor", "RG", "1k", "INN", "0");
  mac.TwoPin("Resistor", "RF", "1k", "INN", "OUT");
  mac.Opamp("X1", "OA", "IN", "INN", "OUT");
  WriteText(folder / "double.mac", mac.File(".MODEL OA OPA (LEVEL=1 A=2e5)"));
  Drawing d;
  d.DefineMacro("DOUBLE", {{"IN", 'a', 0, 0}, {"OUT", 'a', 6, 0}});
  d.TwoPin("V", "VCC", "15", "VCC", "0");
  d.TwoPin("V", "VEE", "-15", "VEE", "0");
  d.TwoPin("V", "VIN", "DC 1", "IN", "0");
  d.Opamp("X1", "OA", "IN", "MID", "MID");
  d.Part("DOUBLE", "XD", {{"FILE", "double"}}, {{0, 0, "MID"}, {6, 0, "OUT"}});
  d.TwoPin("Resistor", "RL", "2k", "OUT", "0");
  WriteText(folder / "circuit.cir", d.File(".MODEL OA OPA (LEVEL=1 A=10)") + "\n" +
                                        LimitsAndCurves(kOpampDcRun, {"MID", "OUT"}));
}

// Resistor, capacitor and inductor models with multipliers and Monte Carlo
// tolerances, and a transistor whose collector resistance gives it an inner
// node (no node of the deck) that a curve row names.
void ModelTolerances(const fs::path& folder) {
  Drawing d;
  d.TwoPin("V", "V1", "DC 0 AC 1", "IN", "0");
  d.TwoPinWith("Resistor", "R1", {{"VALUE", "1k"}, {"MODEL", "RM"}}, "IN", "A");
  d.TwoPinWith("Capacitor", "C1", {{"VALUE", "1u"}, {"MODEL", "CM20"}}, "A", "0");
  d.TwoPinWith("Inductor", "L1", {{"VALUE", "10m"}, {"MODEL", "LM"}}, "A", "B");
  d.TwoPin("Resistor", "R2", "100", "B", "0");
  const RunLimits run{Run::Ac, 1, 1e5, 10};
  WriteText(folder / "circuit.cir",
            d.File(".MODEL RM RES (R=2 TC1=1m LOT=5%)\n.MODEL CM20 CAP (C=1 LOT=20% DEV=1%)\n"
                   ".MODEL LM IND (L=0.5 DEV/GAUSS=2%)") +
                "\n" + LimitsAndCurves(run, {"A", "B"}));
}

void BjtWithInnerNode(const fs::path& folder) {
  Drawing d;
  d.TwoPin("V", "VCC", "5", "SUPPLY", "0");
  d.TwoPin("V", "VIN", "DC 1.2 AC 1", "IN", "0");
  d.TwoPin("Resistor", "RB", "100k", "IN", "B");
  d.TwoPin("Resistor", "RC", "2k", "SUPPLY", "C");
  d.Part("NPN", "Q1", {{"MODEL", "QN"}}, {{3, -3, "C"}, {0, 0, "B"}, {3, 3, "0"}});
  const RunLimits run{Run::Ac, 10, 1e8, 10};
  // The inner collector node, as the program names it in curves it fills in.
  std::string curves = LimitsAndCurves(run, {"C"});
  curves += "[WaveForm]\nAnalysis=AC\nOptions=LINEARX,LINEARY\nAliasID=9\nPlt=1\nXExp=F\nYExp=DB(V(Q1_COLLECTOR))\n"
            "XRng=Auto\nYRng=Auto\n\n";
  WriteText(folder / "circuit.cir", d.File(".MODEL QN NPN (IS=1e-14 BF=100 VAF=100 RC=10 CJE=10p CJC=5p)") + "\n" + curves);
}

const ExportCircuit kCircuits[] = {
    {"example schematic_rc",
     [](const fs::path& f) { WriteText(f / "circuit.cir", Data("examples/schematic_rc.cir")); },
     {Run::Transient, 5e-3, 10e-6, 10e-6}, {"OUT"}},
    {"example rf_tank", [](const fs::path& f) { WriteText(f / "circuit.cir", Data("examples/rf_tank.cir")); },
     {Run::Ac, 5e6, 30e6, 100}, {"OUT"}},
    {"text subcircuit, pins in another order", Reference("drawn_subckt.cir", kDividerRun, {"OUT"}), kDividerRun,
     {"OUT"}},
    {"library subcircuit, pins in another order", LibraryDivider, kDividerRun, {"OUT"}},
    {"macros with parameters",
     [](const fs::path& f) {
       WriteText(f / "rclp.mac", Data("tests/netlist/data/build/rclp.mac"));
       Reference("rc_macros.cir", kRcMacroRun, {"B", "C"})(f);
     },
     kRcMacroRun, {"B", "C"}},
    {"parameter divider", Reference("rc_divider.cir", kRcMacroRun, {"OUT"}), kRcMacroRun, {"OUT"}},
    {"macros holding opamps", OpampMacro, {Run::Ac, 10, 1e7, 10}, {"MID", "OUT"}},
    {"opamp models sharing a name", OpampModelsSharingAName, kOpampDcRun, {"MID", "OUT"}},
    {"model multipliers and tolerances", ModelTolerances, {Run::Ac, 1, 1e5, 10}, {"A", "B"}, false},
    {"inner node of a transistor", BjtWithInnerNode, {Run::Ac, 10, 1e8, 10}, {"C"}},
};

std::string CircuitName(const ::testing::TestParamInfo<ExportCircuit>& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

class ExportNgspice : public SchematicDrawing {
 protected:
  void BeforeStart() override {
    std::ofstream(fs::path(folder_) / "KV7MAIN.INI") << "[Kirvane]\nUserName=Ann\nCompanyName=ACME\n";
  }
  // Opens the circuit as File > Open does.
  CCirDraw* Open(const std::string& name) {
    auto* frame = dynamic_cast<CCirFrame*>(OpenFileByKind((fs::path(folder_) / name).string(), kDocCircuit));
    if (!frame) return nullptr;
    frame->ActivateMaximized();
    PumpPendingMessages();
    return frame->CirView();
  }
  // The program's own run of the schematic, with the circuit's curves.
  void RunSchematic(const ExportCircuit& k, CCirDraw* view, kvtest::Curves& ours) {
    NetlistCircuit c;
    ASSERT_EQ(BuildSchematicCircuit(c, view->doc), 0) << (shown.empty() ? "" : shown[0]);
    const int r = kvtest::RunCurves(k.run, c, k.probes, ours, [&](const std::string& p) { return FindBuiltNode(c, p); });
    ReleaseSchematicBuild(c, view->doc);
    ASSERT_EQ(r, 0);
  }
  // The deck read back by the program's own SPICE reader and run.
  void RunDeck(const ExportCircuit& k, const std::string& deck, kvtest::Curves& back) {
    NetlistCircuit c;
    ASSERT_EQ(BuildCircuit(c, deck, "deck.ckt"), 0) << (shown.empty() ? "" : shown[0]) << "\n" << deck;
    const int r = kvtest::RunCurves(k.run, c, k.probes, back, [&](const std::string& p) { return FindBuiltNode(c, p); });
    ReleaseBuild(c);
    ASSERT_EQ(r, 0) << deck;
  }
  // File > Translate > Schematic to SPICE Text File from the menu bar's
  // keys; in the dialog the analysis, the dialect and Expand SUBCKT are
  // clicked as asked and the deck named; OK. The deck's text, "" when none.
  std::string Translate(CCirDraw* view, UINT analysis, UINT dialect, bool expand, const std::string& deck) {
    view->frame->Activate();
    PumpPendingMessages();
    const fs::path path = fs::path(folder_) / deck;
    SetModalRunner(DialogUser([&](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        shown.push_back(m->Message().text ? m->Message().text : "");
        d.EndDialog(IDOK);
        return;
      }
      if (d.TemplateId() != kTranslate) return;
      for (UINT box : {kTransient, kAc, kDc, kTf, kSens})
        if ((d.IsDlgButtonChecked(box) != 0) != (box == analysis)) ClickOn(d.GetDlgItem(box));
      ClickOn(d.GetDlgItem(dialect));
      if ((d.IsDlgButtonChecked(kExpand) != 0) != expand) ClickOn(d.GetDlgItem(kExpand));
      TypeInto(d.GetDlgItem(kFileEdit), path.string());
      ClickOn(d.GetDlgItem(IDOK));
    }));
    ChooseMenuItem('F', MenuBarPopup("&File"), "Schematic to &SPICE Text File...");
    return ReadText(path);
  }
};

class ExportTable : public ExportNgspice, public ::testing::WithParamInterface<ExportCircuit> {};

TEST_P(ExportTable, EveryDialectRunsInNgspice) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  const ExportCircuit& k = GetParam();
  k.write(fs::path(folder_));
  CCirDraw* view = Open("circuit.cir");
  ASSERT_NE(view, nullptr) << (shown.empty() ? "" : shown[0]);
  kvtest::Curves ours;
  ASSERT_NO_FATAL_FAILURE(RunSchematic(k, view, ours));
  const UINT analysis = k.run.run == Run::Transient ? kTransient : k.run.run == Run::Ac ? kAc : kDc;
  for (UINT dialect : {kSpice2G, kPSpice, kSpice3})
    for (bool expand : {true, false}) {
      const char* dialectName = dialect == kSpice2G ? "SPICE 2G" : dialect == kPSpice ? "PSpice" : "SPICE3";
      SCOPED_TRACE(std::string(dialectName) + (expand ? ", Expand SUBCKT" : ", not expanded"));
      shown.clear();
      const std::string deck = Translate(view, analysis, dialect, expand, "deck.ckt");
      ASSERT_FALSE(deck.empty());
      EXPECT_TRUE(shown.empty()) << shown[0];
      EXPECT_NE(deck.find(dialect == kSpice2G ? "\r\n* ACME ANN\r\n" : "\r\n* ACME Ann\r\n"), std::string::npos) << deck;
      if (dialect == kPSpice && !k.pspicePeer) continue;
      const std::vector<std::string> nodes = PrintedNodes(deck);
      ASSERT_EQ(nodes.size(), k.probes.size()) << deck;
      std::vector<std::string> vectors;
      for (const std::string& n : nodes) vectors.push_back("v(" + n + ")");
      const auto ng = kvtest::RunNgspice(deck, vectors, {}, dialect == kPSpice ? "set ngbehavior=psa\n" : "");
      ASSERT_TRUE(ng.ok) << ng.log << "\n" << deck;
      for (size_t i = 0; i < k.probes.size(); ++i) {
        const double rms = kvtest::RelativeRms(k.run, ours, i, ng.columns[0], kvtest::PeerCurve(k.run, ng, i));
        RecordProperty(std::string(dialectName) + (expand ? "_expanded_" : "_") + k.probes[i], N(rms));
        EXPECT_LE(rms, 0.01) << k.probes[i] << "\n" << deck;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Schematics, ExportTable, ::testing::ValuesIn(kCircuits), CircuitName);

// Digital parts in a deck: macros holding an inverter between analog
// parts, a library counter on an analog clock, a top-level gate beside
// one. Inside a subcircuit or macro the deck keeps the digital parts on
// their nodes (its reader puts the interfaces there, on the supplies of its
// own top level); at the top level the interfaces and the digital supply
// are in the deck. ngspice runs no PSpice U devices, so each deck, written
// through the dialog with Expand SUBCKT on and off, is read back by the
// program's own SPICE reader and must run to the schematic's whole table.
#define KV_DIGITAL_PARTS {"TIMING MODEL", "D_74_GATE"}, {"I/O MODEL", "IO_STD"}, \
                         {"POWER NODE", "$G_DPWR"}, {"GROUND NODE", "$G_DGND"}

const RunLimits kDigitalRun{Run::Transient, 8e-6, 5e-9, 5e-9};

void InverterMacros(const fs::path& folder) {
  Drawing mac;
  mac.TwoPin("Resistor", "RIN", "1k", "IN", "A");
  mac.Part("Inverter", "U1", {KV_DIGITAL_PARTS}, {{0, 0, "A"}, {6, 0, "B"}});
  mac.TwoPin("Resistor", "ROUT", "1k", "B", "OUT");
  WriteText(folder / "invm.mac", mac.File(""));
  Drawing d;
  d.DefineMacro("INVM", {{"IN", 'a', 0, 0}, {"OUT", 'a', 6, 0}});
  d.TwoPin("V", "V1", "PULSE(0 5 1u 10n 10n 2u 4u)", "IN", "0");
  d.Part("INVM", "XA", {{"FILE", "invm"}}, {{0, 0, "IN"}, {6, 0, "MID"}});
  d.Part("INVM", "XB", {{"FILE", "invm"}}, {{0, 0, "MID"}, {6, 0, "OUT"}});
  d.TwoPin("Resistor", "RL1", "10k", "MID", "0");
  d.TwoPin("Resistor", "RL2", "10k", "OUT", "0");
  WriteText(folder / "circuit.cir", d.File("") + "\n" + LimitsAndCurves(kDigitalRun, {"MID", "OUT"}));
}

// CNT4 of the master library: its pins CLK, CLRB, then Q0 to Q3.
void Counter(Drawing& d) {
  d.TwoPin("V", "VCLK", "PULSE(0 5 0 10n 10n 490n 1u)", "CLK", "0");
  d.TwoPin("V", "VCLR", "5", "CLRB", "0");
  d.Part("CNT4", "X1", {{"NAME", "CNT4"}}, {{0, 0, "CLK"}, {0, 2, "CLRB"}, {8, 0, "Q0"}, {8, 2, "Q1"}, {8, 4, "Q2"}, {8, 6, "Q3"}});
  d.TwoPin("Resistor", "R0", "10k", "Q0", "0");
  d.TwoPin("Resistor", "R1", "10k", "Q1", "0");
}

void CounterOnAnalogClock(const fs::path& folder) {
  Drawing d;
  Counter(d);
  WriteText(folder / "circuit.cir", d.File("") + "\n" + LimitsAndCurves(kDigitalRun, {"Q0", "Q1"}));
}

// A gate of the top level between analog parts, its own node split in the
// deck, beside the counter: the deck's digital supply is the one the reader
// needs for the counter's interfaces as well. A second gate reads the
// counter's Q1 beside a load on it.
void GateBesideCounter(const fs::path& folder) {
  Drawing d;
  Counter(d);
  d.TwoPin("V", "VIN", "PULSE(0 5 1u 10n 10n 2u 4u)", "IN", "0");
  d.Part("Inverter", "U1", {KV_DIGITAL_PARTS}, {{0, 0, "IN"}, {6, 0, "OUT"}});
  d.TwoPin("Resistor", "RL", "10k", "OUT", "0");
  d.Part("Inverter", "U2", {KV_DIGITAL_PARTS}, {{0, 0, "Q1"}, {6, 0, "Q1N"}});
  d.TwoPin("Resistor", "RN", "10k", "Q1N", "0");
  WriteText(folder / "circuit.cir", d.File("") + "\n" + LimitsAndCurves(kDigitalRun, {"Q0", "OUT", "Q1N"}));
}

// Macros whose flags name global nodes, each called more than once: every
// call's flag is the one global node. A supply pulse on $G_VCC drawn at the
// top reaches each macro's pull-up (10k to its pin OUT, loaded by 10k: half
// the supply at each OUT); an inverter fed from $D_LO enables the gate that
// passes each call's input to its output; flip-flops whose PREB and CLRB
// are on $D_HI toggle on every rising clock edge, the second call as the
// first.
void MacroCallsOf(Drawing& d, const char* name, const char* file, int calls, const std::vector<Drawing::Pin>& pins,
                  const char* load) {
  for (int i = 1; i <= calls; ++i) {
    const std::string part = std::string("X") + std::to_string(i), out = "O" + std::to_string(i);
    std::vector<Drawing::Pin> own = pins;
    own.back().node = out.c_str();
    d.Part(name, part.c_str(), {{"FILE", file}}, own);
    if (load) d.TwoPin("Resistor", ("RL" + std::to_string(i)).c_str(), load, out.c_str(), "0");
  }
}

void GlobalSupplyMacros(const fs::path& folder) {
  Drawing mac;
  mac.TwoPin("Resistor", "RU", "10k", "$G_VCC", "OUT");
  WriteText(folder / "pu.mac", mac.File(""));
  Drawing d;
  d.DefineMacro("PUM", {{"OUT", 'a', 6, 0}});
  d.TwoPin("V", "VCC", "PULSE(0 5 1u 10n 10n 2u 4u)", "$G_VCC", "0");
  MacroCallsOf(d, "PUM", "pu", 3, {{6, 0, nullptr}}, "10k");
  WriteText(folder / "circuit.cir", d.File("") + "\n" + LimitsAndCurves(kDigitalRun, {"O1", "O2", "O3"}));
}

// The pull-up macro called twice inside another macro, itself called
// twice: the four pull-ups reach the one supply.
void NestedGlobalSupplyMacros(const fs::path& folder) {
  Drawing mac;
  mac.TwoPin("Resistor", "RU", "10k", "$G_VCC", "OUT");
  WriteText(folder / "pu.mac", mac.File(""));
  Drawing pair;
  pair.DefineMacro("PUM", {{"OUT", 'a', 6, 0}});
  pair.Part("PUM", "XA", {{"FILE", "pu"}}, {{6, 0, "OUTA"}});
  pair.Part("PUM", "XB", {{"FILE", "pu"}}, {{6, 0, "OUTB"}});
  WriteText(folder / "pu2.mac", pair.File(""));
  Drawing d;
  d.DefineMacro("PU2", {{"OUTA", 'a', 6, 0}, {"OUTB", 'a', 6, 2}});
  d.TwoPin("V", "VCC", "PULSE(0 5 1u 10n 10n 2u 4u)", "$G_VCC", "0");
  MacroCallsOf(d, "PU2", "pu2", 1, {{6, 2, "P1"}, {6, 0, nullptr}}, "10k");
  d.Part("PU2", "X2", {{"FILE", "pu2"}}, {{6, 0, "O2"}, {6, 2, "P2"}});
  for (const char* n : {"P1", "O2", "P2"}) d.TwoPin("Resistor", (std::string("R") + n).c_str(), "10k", n, "0");
  WriteText(folder / "circuit.cir", d.File("") + "\n" + LimitsAndCurves(kDigitalRun, {"O1", "P1", "O2", "P2"}));
}

void InverterFromDigitalLow(const fs::path& folder) {
  Drawing mac;
  mac.Part("Inverter", "U1", {KV_DIGITAL_PARTS}, {{0, 0, "$D_LO"}, {6, 0, "HIGH"}});
  mac.Part("AND", "U2", {KV_DIGITAL_PARTS}, {{0, 0, "IN"}, {0, 2, "HIGH"}, {6, 1, "OUT"}});
  WriteText(folder / "invlo.mac", mac.File(""));
  Drawing d;
  d.DefineMacro("INVLO", {{"IN", 'd', 0, 0}, {"OUT", 'd', 6, 0}});
  d.TwoPin("V", "VIN", "PULSE(0 5 1u 10n 10n 2u 4u)", "IN", "0");
  MacroCallsOf(d, "INVLO", "invlo", 3, {{0, 0, "IN"}, {6, 0, nullptr}}, "10k");
  WriteText(folder / "circuit.cir", d.File("") + "\n" + LimitsAndCurves(kDigitalRun, {"O1", "O2", "O3"}));
}

void ToggleMacros(const fs::path& folder) {
  Drawing mac;
  mac.Part("DFF", "U1",
           {{"TIMING MODEL", "D0_EFF"}, {"I/O MODEL", "IO_STD"}, {"POWER NODE", "$G_DPWR"}, {"GROUND NODE", "$G_DGND"}},
           {{3, -2, "$D_HI"}, {3, 6, "$D_HI"}, {0, 2, "CLK"}, {0, 0, "QB"}, {6, 0, "Q"}, {6, 4, "QB"}});
  WriteText(folder / "toggle.mac", mac.File(""));
  Drawing d;
  d.DefineMacro("TOGGLE", {{"CLK", 'd', 0, 0}, {"Q", 'd', 6, 0}});
  d.TwoPin("V", "VCLK", "PULSE(0 5 0.5u 10n 10n 0.5u 1u)", "CLK", "0");
  MacroCallsOf(d, "TOGGLE", "toggle", 2, {{0, 0, "CLK"}, {6, 0, nullptr}}, "10k");
  WriteText(folder / "circuit.cir", d.File("") + "\n" + LimitsAndCurves(kDigitalRun, {"O1", "O2"}));
}

const ExportCircuit kDigitalCircuits[] = {
    {"global supply flag in a macro called three times", GlobalSupplyMacros, kDigitalRun, {"O1", "O2", "O3"}},
    {"global supply flag in nested macros", NestedGlobalSupplyMacros, kDigitalRun, {"O1", "P1", "O2", "P2"}},
    {"inverter macro fed from the digital low", InverterFromDigitalLow, kDigitalRun, {"O1", "O2", "O3"}},
    {"toggle macro preset from the digital high", ToggleMacros, kDigitalRun, {"O1", "O2"}},
    {"inverter macros chained", InverterMacros, kDigitalRun, {"MID", "OUT"}},
    {"library counter on an analog clock", CounterOnAnalogClock, kDigitalRun, {"Q0", "Q1"}},
    {"top level gate beside a counter", GateBesideCounter, kDigitalRun, {"Q0", "OUT", "Q1N"}},
};

class ExportDigital : public ExportNgspice, public ::testing::WithParamInterface<ExportCircuit> {};

TEST_P(ExportDigital, DeckReadBackRunsAsTheSchematic) {
  const ExportCircuit& k = GetParam();
  k.write(fs::path(folder_));
  CCirDraw* view = Open("circuit.cir");
  ASSERT_NE(view, nullptr) << (shown.empty() ? "" : shown[0]);
  kvtest::Curves ours;
  ASSERT_NO_FATAL_FAILURE(RunSchematic(k, view, ours));
  for (UINT dialect : {kPSpice, kSpice3})
    for (bool expand : {true, false}) {
      SCOPED_TRACE(std::string(dialect == kPSpice ? "PSpice" : "SPICE3") + (expand ? ", Expand SUBCKT" : ", not expanded"));
      shown.clear();
      const std::string deck = Translate(view, kTransient, dialect, expand, "deck.ckt");
      ASSERT_FALSE(deck.empty());
      EXPECT_TRUE(shown.empty()) << shown[0];
      kvtest::Curves back;
      ASSERT_NO_FATAL_FAILURE(RunDeck(k, deck, back));
      // The whole table: every point of the schematic's run, the deck's
      // run at that time, within a thousandth of the curve's swing.
      for (size_t i = 0; i < k.probes.size(); ++i) {
        std::vector<double> mine, theirs;
        for (const auto& v : ours.ys[i]) mine.push_back(v.real());
        for (const auto& v : back.ys[i]) theirs.push_back(v.real());
        const auto [lo, hi] = std::minmax_element(mine.begin(), mine.end());
        ASSERT_GT(*hi - *lo, 1.0) << k.probes[i];  // the output switches
        double worst = 0, at = 0;
        for (size_t p = 0; p < ours.xs.size(); ++p) {
          const double d = std::abs(kvtest::Interpolate(back.xs, theirs, ours.xs[p]) - mine[p]);
          if (d > worst) worst = d, at = ours.xs[p];
        }
        EXPECT_LE(worst, 1e-3 * (*hi - *lo)) << k.probes[i] << " at " << at << "\n" << deck;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Schematics, ExportDigital, ::testing::ValuesIn(kDigitalCircuits), CircuitName);

// The supply macro's deck in ngspice: ngspice knows no "$G_" names and
// reads "$" as a comment in its own mode, so the SPICE3 deck, which names
// the global node on its .GLOBAL line, runs unchanged in ngspice's PSpice
// mode; the three pull-ups then give the schematic's run. The macro's line
// names the global node. PSpice takes "$G_" names as global by itself: its
// deck has no .GLOBAL line.
TEST_F(ExportNgspice, GlobalFlagOfAMacroRunsInTheDeck) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  const ExportCircuit& k = kDigitalCircuits[0];
  k.write(fs::path(folder_));
  CCirDraw* view = Open("circuit.cir");
  ASSERT_NE(view, nullptr) << (shown.empty() ? "" : shown[0]);
  kvtest::Curves ours;
  ASSERT_NO_FATAL_FAILURE(RunSchematic(k, view, ours));
  for (bool expand : {true, false}) {
    SCOPED_TRACE(expand ? "Expand SUBCKT" : "not expanded");
    const std::string pspice = Translate(view, kTransient, kPSpice, expand, "deck.ckt");
    EXPECT_EQ(pspice.find(".GLOBAL"), std::string::npos) << pspice;
    const std::string deck = Translate(view, kTransient, kSpice3, expand, "deck.ckt");
    EXPECT_NE(deck.find("\r\n.SUBCKT PU OUT\r\nRU $G_VCC OUT 10K\r\n.ENDS PU\r\n"), std::string::npos) << deck;
    EXPECT_NE(deck.find("\r\n*\r\n.GLOBAL $G_VCC\r\n*\r\n"), std::string::npos) << deck;
    const auto ng = kvtest::RunNgspice(deck, {"v(O1)", "v(O2)", "v(O3)"}, {}, "set ngbehavior=psa\n");
    ASSERT_TRUE(ng.ok) << ng.log << "\n" << deck;
    for (size_t i = 0; i < k.probes.size(); ++i)
      EXPECT_LE(kvtest::RelativeRms(k.run, ours, i, ng.columns[0], kvtest::PeerCurve(k.run, ng, i)), 0.01)
          << k.probes[i] << "\n" << deck;
  }
}

// An S-parameter part (a series 100 ohm in a 50 ohm system) exported
// through the dialog: each of its four frequency tables ends with its
// "; Expanded from S1" comment on the table's last line (a comment cut at
// the width put "ded from S1" on a continuation line, and the program's own
// reader stopped at it), and the deck read back runs as the schematic. Its
// file gone, the export names the file and writes no deck.
TEST_F(ExportNgspice, SParameterPartReadsBackAndNeedsItsFile) {
  const fs::path table = fs::path(folder_) / "series.s2p";
  WriteText(table, "# MHz S MA R 50\n1 0.5 0 0.5 0 0.5 0 0.5 0\n2 0.5 0 0.5 0 0.5 0 0.5 0\n3 0.5 0 0.5 0 0.5 0 0.5 0\n");
  Drawing d;
  d.TwoPin("V", "V1", "DC 0 AC 1", "SRC", "0");
  d.TwoPin("Resistor", "RS", "50", "SRC", "IN");
  d.FourPin("S_PORT", "S1", {{"FILE", table.string().c_str()}}, "IN", "0", "OUT", "0");
  d.TwoPin("Resistor", "RL", "50", "OUT", "0");
  const ExportCircuit k{"s-parameters", nullptr, {Run::Ac, 1e6, 3e6, 20}, {"OUT"}};
  WriteText(fs::path(folder_) / "circuit.cir", d.File("") + "\n" + LimitsAndCurves(k.run, k.probes));
  CCirDraw* view = Open("circuit.cir");
  ASSERT_NE(view, nullptr) << (shown.empty() ? "" : shown[0]);
  kvtest::Curves ours;
  ASSERT_NO_FATAL_FAILURE(RunSchematic(k, view, ours));
  // 50 / (50 + 100 + 50) of the source at every frequency.
  for (const auto& v : ours.ys[0]) EXPECT_NEAR(std::abs(v), 0.25, 1e-6);
  for (UINT dialect : {kPSpice, kSpice3}) {
    SCOPED_TRACE(dialect == kPSpice ? "PSpice" : "SPICE3");
    shown.clear();
    std::string deck = Translate(view, kAc, dialect, true, "deck.ckt");
    EXPECT_TRUE(shown.empty()) << shown[0];
    std::erase(deck, '\r');
    size_t comments = 0;
    for (size_t at = deck.find(';'); at != std::string::npos; at = deck.find(';', at + 1)) {
      const size_t end = deck.find('\n', at);
      EXPECT_EQ(deck.substr(at, end - at), "; Expanded from S1") << deck;
      ++comments;
    }
    EXPECT_EQ(comments, 8u) << deck;  // four tables, four 1 G paths
    kvtest::Curves back;
    ASSERT_NO_FATAL_FAILURE(RunDeck(k, deck, back));
    ASSERT_EQ(back.xs, ours.xs);
    for (size_t i = 0; i < ours.xs.size(); ++i) EXPECT_NEAR(std::abs(back.ys[0][i] - ours.ys[0][i]), 0.0, 1e-6);
  }
  fs::remove(table);
  fs::remove(fs::path(folder_) / "deck.ckt");
  shown.clear();
  EXPECT_EQ(Translate(view, kAc, kPSpice, true, "deck.ckt"), "");
  EXPECT_FALSE(fs::exists(fs::path(folder_) / "deck.ckt"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("series.s2p"), std::string::npos) << shown[0];
}

// Transient ticked for a circuit that never ran one: the deck has the
// transient statement of the limits a first run starts from (1 us), and
// the document keeps its own limits.
TEST_F(ExportNgspice, AnAnalysisNeverRunTakesItsDefaults) {
  WriteText(fs::path(folder_) / "circuit.cir", Data("examples/rf_tank.cir"));
  CCirDraw* view = Open("circuit.cir");
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->doc.analysis.transient.fields[0].empty());
  const std::string deck = Translate(view, kTransient, kSpice3, true, "deck.ckt");
  EXPECT_NE(deck.find("\r\n.TRAN 2e-08 1e-06 0 "), std::string::npos) << deck;
  EXPECT_TRUE(view->doc.analysis.transient.fields[0].empty());
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  const auto ng = kvtest::RunNgspice(deck, {"v(OUT)"});
  EXPECT_TRUE(ng.ok) << ng.log << "\n" << deck;
}

// A deck that cannot be written whole (the disk full part-way, here the
// process's file-size limit) leaves the deck written before as it was, and
// the failure is reported.
TEST_F(ExportNgspice, AFailedWriteKeepsThePreviousDeck) {
  WriteText(fs::path(folder_) / "circuit.cir", Data("examples/schematic_rc.cir"));
  CCirDraw* view = Open("circuit.cir");
  ASSERT_NE(view, nullptr);
  const std::string old = Translate(view, kTransient, kSpice3, true, "deck.ckt");
  ASSERT_GT(old.size(), 200u);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 100;
  auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  shown.clear();
  const std::string after = Translate(view, kTransient, kPSpice, true, "deck.ckt");
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(after, old);
  EXPECT_FALSE(shown.empty());
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_EQ(entry.path().filename().string().find("$$TEMP$$"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace kv::test
