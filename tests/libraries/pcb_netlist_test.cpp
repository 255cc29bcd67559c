// PCB netlists of one small board: two resistors, two AND gates of one
// DIP14 package (gates A and B of U1) and an inductor that has no package.
// Each of the five outputs is compared with its golden file, and a reader
// written here rebuilds the nets of each output and compares them with the
// schematic's own nodes (the same pads on each net). The report names what
// was left out; a bad gate is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../circuit/library_fixture.h"
#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/package_library.h"
#include "libraries/pcb_netlist.h"
#include "platform/message_sink.h"

namespace kv::test {
namespace {

using Nets = std::map<std::string, std::set<std::string>>;  // net name -> "designator.pad"

constexpr const char* kPackages =
    "[Main]\nFileType=PKG\nVersion=1.00\nProgram=Kirvane\n\n[Data]\n"
    "M=AXIAL0.4\nAccel=AX04\nOrCad=AX4\nPADS=AX.400\nPinCnt=2\nComp=Resistor\nP0=0\nP1=1\n\n"
    "M=DIP14\nC=Yes\nPinCnt=14\nComp=AND\nP0=0,A\nP1=1,A\nP2=2,A\nP3=0,B\nP4=1,B\nP5=2,B\nP6=NC#,*,GND\n"
    "P7=2,C\nP8=0,C\nP9=1,C\nP10=2,D\nP11=0,D\nP12=1,D\nP13=NC#,*,VCC\n";

class PcbNetlist : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    WriteBytes(Path("board.pkg"), kPackages);
    ClearPackageList();
    ASSERT_EQ(ReadPackageLibrary(Path("board.pkg")), 0);
    BuildBoard();
  }
  void TearDown() override {
    ClearPackageList();
    LibraryFixture::TearDown();
  }
  SchematicItem* Part(const char* def, int x, int y, const char* name) {
    SchematicItem* it = doc.NewItem(kItemPart);
    it->def = FindComponentDef(def);
    EXPECT_NE(it->def, nullptr) << def;
    it->x1 = x;
    it->y1 = y;
    if (*name) it->SetAttr(kAttrPart, name);
    return it;
  }
  void Wire(int x1, int y1, int x2, int y2) {
    SchematicItem* w = doc.NewItem(kItemWire);
    w->x1 = x1; w->y1 = y1; w->x2 = x2; w->y2 = y2;
  }
  void Pin(const SchematicItem* part, int pin, int& x, int& y) {
    int32_t px = 0, py = 0;
    GetPinPosition(*part, pin, px, py);
    x = px;
    y = py;
  }
  // A wire from one pin to another, by way of a corner.
  void Connect(const SchematicItem* a, int pa, const SchematicItem* b, int pb) {
    int x1, y1, x2, y2;
    Pin(a, pa, x1, y1);
    Pin(b, pb, x2, y2);
    Wire(x1, y1, x1, y2 + 30);
    Wire(x1, y2 + 30, x2, y2 + 30);
    Wire(x2, y2 + 30, x2, y2);
  }
  void BuildBoard() {
    r1 = Part("Resistor", 0, 0, "R1");
    r1->SetAttr(kAttrValue, "1K");
    r1->SetAttr("PACKAGE", "AXIAL0.4");
    u1a = Part("AND", 20, 0, "U2");
    u1a->SetAttr("PACKAGE", "DIP14");
    u1a->SetAttr("COMPNAME", "U1");
    u1a->SetAttr("GATE", "A");
    u1b = Part("AND", 40, 0, "U3");
    u1b->SetAttr("PACKAGE", "dip14");
    u1b->SetAttr("COMPNAME", "U1");
    u1b->SetAttr("GATE", "B");
    r2 = Part("Resistor", 60, 1, "R2");
    r2->SetAttr(kAttrValue, "2K");
    r2->SetAttr("PACKAGE", "axial0.4");
    l1 = Part("Inductor", 0, 40, "L1");
    l1->SetAttr(kAttrValue, "1U");
    ground = Part("Ground", 80, 40, "");
    Connect(r1, 1, u1a, 0);
    Connect(u1a, 2, u1b, 0);
    Connect(u1b, 2, r2, 0);
    Connect(u1a, 1, l1, 0);
    Connect(u1b, 1, l1, 0);
    Connect(r2, 1, ground, 0);
    Connect(l1, 1, ground, 0);
    int x, y;
    Pin(r1, 0, x, y);
    GridText* flag = doc.NewGridText();
    flag->text = "IN";
    flag->x = x;
    flag->y = y;
    flag->textBits |= kTextIsFlag;
    doc.pages.resize(1);
    ASSERT_EQ(doc.NumberNodes(), 0);
  }
  PcbTranslation Options(int tool) {
    PcbTranslation t;
    t.tool = tool;
    t.title = "board.cir";
    t.userName = "Ann Designer";
    t.companyName = "Example Boards";
    t.now.tm_year = 126;
    t.now.tm_mon = 11;
    t.now.tm_mday = 15;
    t.now.tm_hour = 9;
    t.now.tm_min = 5;
    t.now.tm_sec = 7;
    t.dateLocale = "C";
    return t;
  }
  std::string Translate(int tool, const char* file, PcbResult* result = nullptr) {
    PcbResult local;
    EXPECT_EQ(TranslateToPcb(doc, Options(tool), Path(file), result ? result : &local), 0);
    return Text(Path(file));
  }
  // The nets the schematic itself makes: every packaged pin's pad grouped
  // by the pin's node, with the pads of the package table above.
  Nets SchematicNets() {
    auto pad = [&](const SchematicItem* part, int pin) -> std::string {
      if (part->def->Kind == kKindResistor) return part->AttrText(kAttrPart) + "." + std::to_string(pin + 1);
      const int gateOffset = part == u1b ? 3 : 0;
      return "U1." + std::to_string(pin + 1 + gateOffset);
    };
    std::map<int, std::set<std::string>> byNode;
    for (const SchematicItem* part : {r1, u1a, u1b, r2})
      for (int pin = 0; pin < part->def->PinCount(); ++pin) byNode[std::max(0, int(part->nodes[size_t(pin)]))].insert(pad(part, pin));
    Nets nets;
    for (auto& [node, pads] : byNode) nets[std::to_string(node)] = pads;
    return nets;
  }
  static std::set<std::set<std::string>> Partition(const Nets& nets) {
    std::set<std::set<std::string>> p;
    for (const auto& [name, pads] : nets)
      if (!pads.empty()) p.insert(pads);
    return p;
  }
  // A written file's text with its line ends as line feeds.
  static std::string Text(const std::string& path) {
    std::string s = AsString(ReadBytes(path));
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
  }
  std::string Golden(const std::string& name) {
    return AsString(ReadBytes(std::string(KV_TEST_DATA) + "/" + name));
  }

  CircuitDocument doc;
  SchematicItem *r1 = nullptr, *u1a = nullptr, *u1b = nullptr, *r2 = nullptr, *l1 = nullptr, *ground = nullptr;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Unquote(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '"'), s.end());
  return s;
}

// Protel 1 and 2: net blocks "(", name, members "designator-pad ...", ")";
// part blocks in brackets and the rules block in braces are skipped.
Nets ReadProtel(const std::string& text) {
  Nets nets;
  const auto lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "[") {
      while (i < lines.size() && lines[i] != "]") ++i;
    } else if (lines[i] == "{") {
      while (i < lines.size() && lines[i] != "}") ++i;
    } else if (lines[i] == "(") {
      std::string name = lines[++i];
      if (name.rfind("node_", 0) == 0) name = name.substr(5);
      auto& members = nets[name];
      for (++i; i < lines.size() && lines[i] != ")"; ++i) {
        const std::string member = lines[i].substr(0, lines[i].find(' '));
        const size_t dash = member.rfind('-');
        members.insert(member.substr(0, dash) + "." + member.substr(dash + 1));
      }
    }
  }
  return nets;
}

// Accel: "(net "name"" then "(node "designator" "pad")" lines.
Nets ReadAccel(const std::string& text) {
  Nets nets;
  std::string net;
  for (const std::string& line : Lines(text)) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "(net") {
      in >> net;
      net = Unquote(net);
      nets[net];
    } else if (word == "(node") {
      std::string designator, pad;
      in >> designator >> pad;
      nets[net].insert(Unquote(designator) + "." + Unquote(pad.substr(0, pad.size() - 1)));
    }
  }
  return nets;
}

// OrCAD: part records " (Z footprint designator definition" with pin lines
// "  (pad net)"; the nets are gathered from the pins.
Nets ReadOrcad(const std::string& text) {
  Nets nets;
  std::string designator;
  for (const std::string& line : Lines(text)) {
    if (line.rfind(" (Z ", 0) == 0) {
      std::istringstream in(line.substr(4));
      std::string footprint;
      in >> footprint >> designator;
    } else if (line.rfind("  (", 0) == 0) {
      std::istringstream in(line.substr(3));
      std::string pad, net;
      in >> pad >> net;
      nets[net.substr(0, net.size() - 1)].insert(designator + "." + pad);
    }
  }
  return nets;
}

// PADS: after "*NET*", "*SIGNAL* name" and then members "designator.pad".
Nets ReadPads(const std::string& text) {
  Nets nets;
  bool inNets = false;
  std::string net;
  for (const std::string& line : Lines(text)) {
    if (line == "*NET*") {
      inNets = true;
    } else if (line == "*END*") {
      break;
    } else if (inNets && line.rfind("*SIGNAL* ", 0) == 0) {
      net = line.substr(9);
      nets[net];
    } else if (inNets) {
      std::istringstream in(line);
      for (std::string member; in >> member;) nets[net].insert(member);
    }
  }
  return nets;
}

TEST_F(PcbNetlist, EveryFormatMatchesItsGoldenFileAndTheSchematicNets) {
  const struct {
    int tool;
    const char* file;
    const char* golden;
    Nets (*read)(const std::string&);
  } kCases[] = {
      {kPcbToolProtel1, "board.NET", "board_protel1.net", &ReadProtel},
      {kPcbToolProtel2, "board2.NET", "board_protel2.net", &ReadProtel},
      {kPcbToolAccel, "board3.NET", "board_accel.net", &ReadAccel},
      {kPcbToolOrCad, "board4.NET", "board_orcad.net", &ReadOrcad},
      {kPcbToolPads, "board5.ASC", "board_pads.asc", &ReadPads},
  };
  const auto expected = Partition(SchematicNets());
  // IN (R1.1 alone), R1.2-U1.1, U1.2-U1.5 (and the inductor), U1.3-U1.4, U1.6-R2.1, GND (R2.2 and the inductor)
  ASSERT_EQ(expected.size(), 6u);
  for (const auto& c : kCases) {
    PcbResult result;
    const std::string text = Translate(c.tool, c.file, &result);
    EXPECT_TRUE(result.netlistWritten) << c.file;
    EXPECT_EQ(text, Golden(c.golden)) << c.file;
    const Nets nets = c.read(text);
    EXPECT_EQ(Partition(nets), expected) << c.file;
    ASSERT_TRUE(nets.count("GND")) << c.file;
    EXPECT_EQ(nets.at("GND"), (std::set<std::string>{"R2.2"})) << c.file;
    ASSERT_TRUE(nets.count("IN")) << c.file;
    EXPECT_EQ(nets.at("IN"), (std::set<std::string>{"R1.1"})) << c.file;
    // The inductor has no package: named in the report, in no net.
    EXPECT_TRUE(result.reportWritten) << c.file;
    EXPECT_EQ(Text(result.reportPath),
              "PCB File:" + Path(c.file) + "\nWarning 'L1' has no Package\n")
        << c.file;
    EXPECT_EQ(text.find("L1"), std::string::npos) << c.file;
  }
}

TEST_F(PcbNetlist, GateChecksRefuseTheNetlistAndReportWhy) {
  const struct {
    const char* gateA;
    const char* gateB;
    const char* compB;
    const char* report;
  } kCases[] = {
      // Two letters would use the first one only: both parts on gate A's pads.
      {"A", "AB", "U1", "Bad Gate value 'AB' for 'U3'.\n"},
      {"A", "", "U1", "Bad Gate value '' for 'U3'.\n"},
      {"A", "1", "U1", "Bad Gate value '1' for 'U3'.\n"},
      {"B", "B", "U1", "'U3' and 'U2' can't have the same GATE 'B' for COMPNAME 'U1'\n"},
      {"A", "B", "", "missing COMPNAME value 'U3'\n"},
  };
  for (const auto& c : kCases) {
    u1a->SetAttr("GATE", c.gateA);
    u1b->SetAttr("GATE", c.gateB);
    u1b->SetAttr("COMPNAME", c.compB);
    PcbResult result;
    std::filesystem::remove(Path("bad.NET"));
    EXPECT_EQ(TranslateToPcb(doc, Options(kPcbToolProtel1), Path("bad.NET"), &result), 15055) << c.gateB;
    EXPECT_FALSE(result.netlistWritten);
    EXPECT_FALSE(std::filesystem::exists(Path("bad.NET"))) << c.gateB;
    EXPECT_EQ(Text(result.reportPath), c.report) << c.gateB;
  }
  // Parts of one COMPNAME in two packages.
  u1b->SetAttr("GATE", "B");
  u1b->SetAttr("COMPNAME", "U1");
  r2->SetAttr("COMPNAME", "u1");
  PcbResult result;
  EXPECT_EQ(TranslateToPcb(doc, Options(kPcbToolPads), Path("bad.ASC"), &result), 15055);
  EXPECT_EQ(Text(result.reportPath), "'R2' and 'U2' must have the same Package\n'R2' and 'U3' must have the same Package\n");
}

TEST_F(PcbNetlist, ReportNameIsRefusedAndRenamePartsLeavesTheSchematic) {
  std::vector<std::string> seen;
  platform::SetMessageCollector(
      [](const platform::MessageOutput& m, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(m.text);
        return 0;
      },
      &seen);
  PcbResult result;
  EXPECT_EQ(TranslateToPcb(doc, Options(kPcbToolProtel1), Path("board.err"), &result), 15055);
  platform::SetMessageCollector(nullptr, nullptr);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("File Name can't have an Extension of 'ERR'."), std::string::npos) << seen[0];
  EXPECT_FALSE(std::filesystem::exists(Path("board.err")));

  // Rename Parts: the netlist numbers the gates' parts afresh, the
  // schematic keeps U2 and U3.
  PcbTranslation t = Options(kPcbToolPads);
  t.renameParts = true;
  r1->SetAttr(kAttrPart, "R7");
  ASSERT_EQ(TranslateToPcb(doc, t, Path("renamed.ASC"), &result), 0);
  const std::string text = Text(Path("renamed.ASC"));
  EXPECT_NE(text.find("R1              AX.400\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("R7"), std::string::npos) << text;
  EXPECT_EQ(r1->AttrText(kAttrPart), "R7");
}

// A subcircuit part's optional pin (VCC of REG) sits on a pad; the part's
// "$.O VCC" attribute names the net it joins. That net comes first, with
// the pins of every part on its node, and the node gets no second net. A pad of an
// optional pin the package does not declare is reported.
TEST_F(PcbNetlist, OptionalPinsJoinTheNetTheirAttributeNames) {
  ComponentDef reg;
  reg.Kind = kKindSubckt;
  reg.Name = "REG";
  reg.SetPinCount(2);
  reg.SetPin(0, 'a', "IN");
  reg.SetPin(1, 'a', "OUT");
  ComponentLibrary& library = *Libraries().componentLibraries[0];
  library.AddDefinition(reg);
  library.BuildIndex();
  WriteBytes(Path("reg.pkg"), std::string(kPackages) +
                                  "\nM=TO220\nO=VCC\nPinCnt=4\nComp=REG\nP0=0\nP1=1\nP2=2\nP3=3,TAB\n");
  ClearPackageList();
  ASSERT_EQ(ReadPackageLibrary(Path("reg.pkg")), 0);

  CircuitDocument board;
  board.textArea = ".SUBCKT REG IN OUT OPTIONAL: VCC=VCC\r\nRA IN VCC 1K\r\nRB VCC OUT 1K\r\n.ENDS\r\n";
  SchematicItem* x1 = board.NewItem(kItemPart);
  x1->def = FindComponentDef("REG");
  ASSERT_NE(x1->def, nullptr);
  x1->SetAttr(kAttrPart, "X1");
  x1->SetAttr(kAttrName, "REG");
  x1->SetAttr("PACKAGE", "TO220");
  x1->SetAttr("$.O VCC", "VSUP");
  SchematicItem* r = board.NewItem(kItemPart);
  r->def = FindComponentDef("Resistor");
  r->x1 = 20;  // clear of the subcircuit's pins, joined by a wire
  r->y1 = 20;
  r->SetAttr(kAttrPart, "R1");
  r->SetAttr("PACKAGE", "AXIAL0.4");
  int32_t outX, outY, inX, inY;
  GetPinPosition(*x1, 1, outX, outY);
  GetPinPosition(*r, 0, inX, inY);
  SchematicItem* wire = board.NewItem(kItemWire);
  wire->x1 = outX;
  wire->y1 = outY;
  wire->x2 = inX;
  wire->y2 = inY;
  // The supply flag on the subcircuit's input and on the resistor's far end.
  GridText* flag = board.NewGridText();
  flag->text = "VSUP";
  flag->textBits |= kTextIsFlag;
  GridText* flag2 = board.NewGridText();
  *flag2 = *flag;
  GetPinPosition(*r, 1, flag2->x, flag2->y);
  board.pages.resize(1);
  ASSERT_EQ(board.NumberNodes(), 0);
  ASSERT_EQ(x1->nodes.size(), 2u);

  PcbResult result;
  ASSERT_EQ(TranslateToPcb(board, Options(kPcbToolPads), Path("reg.ASC"), &result), 0);
  EXPECT_EQ(Text(Path("reg.ASC")),
            "!PADS-POWERPCB-V3.0-MILS!\n*PART*          ITEMS\nX1              TO220\nR1              AX.400\n*NET*\n"
            "*SIGNAL* VSUP\nX1.3 X1.1 R1.2 \n*SIGNAL* GND\n*SIGNAL* " + std::to_string(x1->nodes[1]) +
                "\nX1.2 R1.1 \n*END*\n");
  EXPECT_EQ(Text(result.reportPath), "PCB File:" + Path("reg.ASC") + "\nDumpOneOptionalNode Error 1\nDumpOptionalNode Error 1\n");

  ASSERT_EQ(TranslateToPcb(board, Options(kPcbToolOrCad), Path("reg.NET"), &result), 0);
  const std::string orcad = Text(Path("reg.NET"));
  EXPECT_NE(orcad.find(" (Z TO220 X1 REG\n  (1 VSUP)\n  (2 " + std::to_string(x1->nodes[1]) + ")\n  (3 VSUP)\n )\n"),
            std::string::npos)
      << orcad;
}

// PADS writes five members to a line: a net of seven is a line of five and
// a line of two, a net of exactly five ends with one line break.
TEST_F(PcbNetlist, PadsPutsFiveMembersOnALine) {
  for (int count : {5, 7}) {
    CircuitDocument bank;
    std::vector<SchematicItem*> parts;
    for (int k = 0; k < count; ++k) {
      SchematicItem* r = bank.NewItem(kItemPart);
      r->def = FindComponentDef("Resistor");
      r->x1 = 0;
      r->y1 = 10 * k;
      r->SetAttr(kAttrPart, "R" + std::to_string(k + 1));
      r->SetAttr("PACKAGE", "AXIAL0.4");
      parts.push_back(r);
    }
    // Every resistor's first pin on one node, its second on another.
    for (int pin : {0, 1})
      for (int k = 1; k < count; ++k) {
        int32_t x1, y1, x2, y2;
        GetPinPosition(*parts[size_t(k - 1)], pin, x1, y1);
        GetPinPosition(*parts[size_t(k)], pin, x2, y2);
        SchematicItem* w = bank.NewItem(kItemWire);
        w->x1 = x1; w->y1 = y1; w->x2 = x2; w->y2 = y2;
      }
    bank.pages.resize(1);
    ASSERT_EQ(bank.NumberNodes(), 0);
    ASSERT_EQ(TranslateToPcb(bank, Options(kPcbToolPads), Path("bank.ASC")), 0);
    const std::string text = Text(Path("bank.ASC"));
    std::string first, second;
    for (int k = 1; k <= count; ++k) {
      first += "R" + std::to_string(k) + ".1 " + (k % 5 == 0 || k == count ? "\n" : "");
      second += "R" + std::to_string(k) + ".2 " + (k % 5 == 0 || k == count ? "\n" : "");
    }
    EXPECT_NE(text.find("*SIGNAL* " + std::to_string(parts[0]->nodes[0]) + "\n" + first + "*SIGNAL* "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("*SIGNAL* " + std::to_string(parts[0]->nodes[1]) + "\n" + second), std::string::npos) << text;
  }
}

// The part type of Protel's part blocks: a diode's and a transistor's
// model (a diode has a VALUE too), a capacitor's value, a battery's value.
TEST_F(PcbNetlist, ProtelPartTypeIsTheModelOrTheValue) {
  WriteBytes(Path("parts.pkg"),
             "[Data]\nM=DO-35\nPinCnt=2\nComp=Diode\nP0=0,A\nP1=1,K\n\nM=TO-92\nPinCnt=3\nComp=NPN\nP0=0\nP1=1\nP2=2\n\n"
             "M=RAD\nPinCnt=2\nComp=Capacitor\nP0=0\nP1=1\n");
  ClearPackageList();
  ASSERT_EQ(ReadPackageLibrary(Path("parts.pkg")), 0);
  const struct {
    const char* definition;
    const char* package;
    const char* value;
    const char* model;
    const char* type;
  } kCases[] = {
      {"Diode", "DO-35", "2", "1N4148", "1N4148"},
      {"NPN", "TO-92", "", "2N3904", "2N3904"},
      {"Capacitor", "RAD", "10N", "", "10N"},
  };
  for (const auto& c : kCases) {
    CircuitDocument one;
    SchematicItem* part = one.NewItem(kItemPart);
    part->def = FindComponentDef(c.definition);
    ASSERT_NE(part->def, nullptr) << c.definition;
    part->SetAttr(kAttrPart, "P1");
    part->SetAttr("PACKAGE", c.package);
    if (*c.value) part->SetAttr(kAttrValue, c.value);
    if (*c.model) part->SetAttr(kAttrModel, c.model);
    one.pages.resize(1);
    ASSERT_EQ(one.NumberNodes(), 0);
    ASSERT_EQ(TranslateToPcb(one, Options(kPcbToolProtel1), Path("one.NET")), 0) << c.definition;
    EXPECT_EQ(Text(Path("one.NET")).rfind(std::string("[\nP1\n") + c.package + "\n" + c.type + "\n\n\n\n]\n", 0), 0u)
        << c.definition << "\n" << Text(Path("one.NET"));
  }
}

// A pin without a pad is left out of its net and reported, unless the
// package has a not-connected pad on the way (the pin is then meant to be
// unconnected).
TEST_F(PcbNetlist, PinsWithoutAPadAreReportedUnlessThePackageLeavesThemUnconnected) {
  WriteBytes(Path("pins.pkg"),
             "[Data]\nM=HALF\nPinCnt=1\nComp=Resistor\nP0=0\n\nM=OPEN\nPinCnt=2\nComp=Resistor\nP0=NC#\nP1=0\n\n"
             "M=ONEGATE\nC=Yes\nPinCnt=3\nComp=AND\nP0=0,A\nP1=1,A\nP2=2,A\n");
  ClearPackageList();
  ASSERT_EQ(ReadPackageLibrary(Path("pins.pkg")), 0);
  const struct {
    const char* definition;
    const char* package;
    const char* gate;
    const char* netlistPads;  // the members written, in net order
    const char* report;
  } kCases[] = {
      {"Resistor", "HALF", "", "P1.1 ", "Translate Error:Component Resistor Pin Minus not found in package library\n"},
      {"Resistor", "OPEN", "", "P1.2 ", ""},
      {"AND", "ONEGATE", "B", "",
       "Translate Error Component:Component AND Gate=B Pin In0 not found in package library\n"
       "Translate Error Component:Component AND Gate=B Pin In1 not found in package library\n"
       "Translate Error Component:Component AND Gate=B Pin Out not found in package library\n"},
  };
  for (const auto& c : kCases) {
    CircuitDocument one;
    SchematicItem* part = one.NewItem(kItemPart);
    part->def = FindComponentDef(c.definition);
    part->SetAttr(kAttrPart, "P1");
    part->SetAttr("PACKAGE", c.package);
    if (*c.gate) {
      part->SetAttr("GATE", c.gate);
      part->SetAttr("COMPNAME", "P1");
    }
    one.pages.resize(1);
    ASSERT_EQ(one.NumberNodes(), 0);
    PcbResult result;
    ASSERT_EQ(TranslateToPcb(one, Options(kPcbToolPads), Path("pins.ASC"), &result), 0) << c.package;
    std::string members;
    for (const std::string& line : Lines(Text(Path("pins.ASC"))))
      if (line.rfind("P1.", 0) == 0) members += line;
    EXPECT_EQ(members, c.netlistPads) << c.package;
    EXPECT_EQ(Text(result.reportPath), "PCB File:" + Path("pins.ASC") + "\n" + c.report) << c.package;
    EXPECT_EQ(result.reportWritten, *c.report != 0) << c.package;
  }
}

}  // namespace
}  // namespace kv::test
