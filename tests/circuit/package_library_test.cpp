// The package library file and the look-ups the schematic makes of it: which
// package a part takes and which pad carries each of its pins.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "circuit/circuit_document.h"
#include "circuit/component_library.h"
#include "circuit/package_library.h"
#include "circuit/schematic_records.h"
#include "library_fixture.h"
#include "platform/message_sink.h"

namespace kv {
namespace {

class Packages : public test::LibraryFixture {
 protected:
  void Read(const std::string& text) {
    ClearPackageList();
    test::WriteBytes(Path("Standard.pkg"), "[Main]\r\nFileType=PKG\r\nVersion=1.00\r\nProgram=Kirvane\r\n\r\n[Data]\r\n" + text);
    ASSERT_EQ(ReadPackageLibrary(), 0);
  }
  SchematicItem& Part(const char* definition) {
    SchematicItem* it = doc.NewItem(kItemPart);
    it->def = FindComponentDef(definition);
    EXPECT_NE(it->def, nullptr) << definition;
    return *it;
  }
  static std::string Pad(const SchematicItem& part, int pin) {
    const std::string* pad = PackagePinText(part, pin);
    return pad ? *pad : "-";
  }
  CircuitDocument doc;
};

TEST_F(Packages, PadLinesTakeTheirFieldsByTheKindOfPackage) {
  Read(
      "M=SIMPLE\r\nP3=1\r\nPinCnt=14\r\nComp=Resistor\r\nP3=1\r\nP4=0,B,7\r\nP5=nc#\r\nP20=1\r\n\r\n"
      "M=GATES\r\nC=yes\r\nPinCnt=3\r\nComp=AND\r\nP0=0,B,7\r\nP1=NC#,*,GND\r\nP2=2,A\r\n");
  ASSERT_EQ(PackageList().size(), 2u);
  const Package& simple = *PackageList()[0];
  const Package& gates = *PackageList()[1];
  EXPECT_EQ(simple.ComponentName(), "Resistor");
  EXPECT_FALSE(simple.complex);
  ASSERT_EQ(simple.pads.size(), 14u);
  const struct {
    const Package* package;
    int pad;
    int pin;
    char gate;
    const char* name;
  } kCases[] = {
      {&simple, 3, 1, 0, "4"},         // read after the pad count; the default name is its number
      {&simple, 4, 0, 0, "B"},         // a simple package takes the second field as the name
      {&simple, 5, -1, 0, "6"},        // "NC#" in any letter case
      {&simple, 0, 0, 0, ""},          // never given (the line before the pad count is ignored)
      {&gates, 0, 0, 'B', "7"},        // a complex package: pin, gate, name
      {&gates, 1, -1, '*', "GND"},
      {&gates, 2, 2, 'A', "3"},
  };
  for (const auto& c : kCases) {
    const PackagePad& pad = c.package->pads[size_t(c.pad)];
    EXPECT_EQ(pad.pinIndex, c.pin) << c.package->name << " pad " << c.pad;
    EXPECT_EQ(pad.gate, c.gate) << c.package->name << " pad " << c.pad;
    EXPECT_EQ(pad.padName, c.name) << c.package->name << " pad " << c.pad;
  }
  EXPECT_TRUE(gates.complex);

  // Growing a complex package keeps what its pads had.
  PackageList()[1]->SetPadCount(5);
  EXPECT_EQ(gates.pads[0].gate, 'B');
  EXPECT_EQ(gates.pads[1].padName, "GND");
  EXPECT_EQ(gates.pads[4].pinIndex, 0);
}

TEST_F(Packages, APartFindsItsPackageByPackageModelNameOrDefinition) {
  Read(
      "M=AXIAL\r\nPinCnt=2\r\nComp=Resistor\r\nP0=1,X1\r\nP1=0,X2\r\n\r\n"
      "M=Resistor\r\nPinCnt=2\r\nComp=Resistor\r\nP0=0,D1\r\nP1=1,D2\r\n\r\n"
      "M=R7\r\nPinCnt=2\r\nComp=Resistor\r\nP0=0,N1\r\nP1=1,N2\r\n\r\n"
      "M=SMD\r\nPinCnt=2\r\nComp=Capacitor\r\nP0=0,M1\r\nP1=1,M2\r\n\r\n"
      "M=LOST\r\nPinCnt=2\r\nComp=No Such Part\r\nP0=0\r\nP1=1\r\n");
  EXPECT_EQ(PackageList()[4]->component, nullptr);
  EXPECT_EQ(PackageList()[4]->ComponentName(), "No Such Part");
  const struct {
    const char* definition;
    const char* package;  // PACKAGE attribute, "" none
    const char* model;
    const char* name;
    const char* pin0;     // pad shown at pin 0, "-" none
  } kCases[] = {
      {"Resistor", "axial", "", "R7", "X2"},     // PACKAGE, in any letter case, wins
      {"Resistor", "DIP8", "", "R7", "N1"},      // an unknown PACKAGE falls through to NAME
      {"Resistor", "", "", "R9", "D1"},          // then to the definition's name
      {"Capacitor", "", "capacitor", "", "M1"},  // MODEL names a component of the same kind and pins
      {"Capacitor", "", "", "", "-"},
      {"Resistor", "", "Capacitor", "", "D1"},   // one of another kind is passed over
      {"Diode", "LOST", "", "", "-"},            // a package whose component no library holds
  };
  for (const auto& c : kCases) {
    SchematicItem& part = Part(c.definition);
    if (*c.package) part.SetAttr("PACKAGE", c.package);
    if (*c.model) part.SetAttr(kAttrModel, c.model);
    if (*c.name) part.SetAttr(kAttrName, c.name);
    EXPECT_EQ(Pad(part, 0), c.pin0) << c.definition << " " << c.package << " " << c.model << " " << c.name;
  }
}

TEST_F(Packages, APinOfAComplexPackageTakesThePadOfItsGate) {
  Read("M=AND\r\nC=Yes\r\nPinCnt=8\r\nComp=AND\r\nP0=0,A\r\nP1=1,A\r\nP2=2,A\r\nP3=NC#,*,GND\r\n"
       "P4=0,B\r\nP5=1,B\r\nP6=2,B\r\nP7=1,*,VCC\r\n");
  const struct {
    const char* gate;
    const char* pins[3];
  } kCases[] = {{"A", {"1", "2", "3"}}, {"b", {"-", "VCC", "-"}}, {"B", {"5", "6", "7"}}, {"", {"-", "VCC", "-"}}};
  for (const auto& c : kCases) {
    SchematicItem& part = Part("AND");
    if (*c.gate) part.SetAttr("GATE", c.gate);
    for (int pin = 0; pin < 3; ++pin) EXPECT_EQ(Pad(part, pin), c.pins[pin]) << "gate " << c.gate << " pin " << pin;
  }
  // The unconnected GND pad lies on the way to every pad of gate B.
  SchematicItem& b = Part("AND");
  b.SetAttr("GATE", "B");
  bool notConnected = false;
  EXPECT_EQ(PackageList()[0]->FindGatePad(b, 0, &notConnected), 4);
  EXPECT_TRUE(notConnected);
}

TEST_F(Packages, AFileWithoutPackagesOrNoFileLeavesTheLibraryAsItWas) {
  Read("PinCnt=2\r\nComp=Resistor\r\nP0=0\r\n");
  EXPECT_TRUE(PackageList().empty());
  Read("M=AXIAL\r\nPinCnt=2\r\nComp=Resistor\r\n");
  struct Seen {
    int count = 0;
    std::string text;
  } seen;
  platform::SetMessageCollector(
      [](const platform::MessageOutput& m, void* context) {
        auto* s = static_cast<Seen*>(context);
        ++s->count;
        s->text = m.text;
        return 0;
      },
      &seen);
  EXPECT_EQ(ReadPackageLibrary(Path("missing.pkg")), 15055);
  platform::SetMessageCollector(nullptr, nullptr);
  EXPECT_EQ(seen.count, 1);
  EXPECT_NE(seen.text.find("missing.pkg"), std::string::npos) << seen.text;
  EXPECT_EQ(PackageList().size(), 1u);
}

// Writing then reading gives the same packages: names, footprints, the
// complex flag, optional pins, components (also one no library holds) and
// every pad's pin, gate and name; default pad names are not written, and a
// complex pad of no gate keeps its name.
TEST_F(Packages, WrittenLibraryReadsBackTheSame) {
  Read(
      "M=DIP8\r\nAccel=DIP-8\r\nOrCad=8DIP300\r\nProtel=DIP8\r\nPADS=DIP8.300\r\nPinCnt=3\r\nComp=Resistor\r\n"
      "P0=1\r\nP1=NC#,X\r\nP2=0\r\n\r\n"
      "M=QUAD\r\nC=Yes\r\nPinCnt=4\r\nComp=AND\r\nP0=0,A\r\nP1=2,B,OUT\r\nP2=NC#,*,GND\r\nP3=1,,SPARE\r\n\r\n"
      "M\r\nO=VCC\r\nO=VEE\r\nPinCnt=1\r\nComp=NoSuchPart\r\nP0=2\r\n");
  ASSERT_EQ(PackageList().size(), 3u);
  auto snapshot = [] {
    std::vector<std::string> lines;
    for (const auto& p : PackageList()) {
      std::string s = p->name + "|" + p->footprint[0] + "|" + p->footprint[1] + "|" + p->footprint[2] + "|" +
                      p->footprint[3] + "|" + (p->complex ? "C" : "S") + "|" + p->ComponentName() + "|" +
                      (p->component ? "linked" : "text");
      for (const auto& o : p->optionalPins) s += "|O " + o;
      for (const auto& pad : p->pads)
        s += "|" + std::to_string(pad.pinIndex) + "," + (pad.gate ? std::string(1, pad.gate) : "-") + "," + pad.padName;
      lines.push_back(s);
    }
    return lines;
  };
  const auto before = snapshot();
  EXPECT_EQ(before[1], "QUAD|||||C|AND|linked|0,A,1|2,B,OUT|-1,*,GND|1,-,SPARE");
  EXPECT_EQ(before[2], "|||||S|NoSuchPart|text|O VCC|O VEE|2,-,1");
  ASSERT_EQ(WritePackageLibrary(Path("copy.pkg")), 0);
  std::string text = test::AsString(test::ReadBytes(Path("copy.pkg")));
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  EXPECT_NE(text.find("M=DIP8\nAccel=DIP-8\nOrCad=8DIP300\nProtel=DIP8\nPADS=DIP8.300\nPinCnt=3\nComp=Resistor\nP0=1\nP1=NC#,X\nP2=0\n\n"),
            std::string::npos) << text;
  EXPECT_NE(text.find("C=Yes\nPinCnt=4\nComp=AND\nP0=0,A\nP1=2,B,OUT\nP2=NC#,*,GND\nP3=1,,SPARE\n"), std::string::npos) << text;
  ClearPackageList();
  ASSERT_EQ(ReadPackageLibrary(Path("copy.pkg")), 0);
  EXPECT_EQ(snapshot(), before);

  // A file that cannot be written is told to the caller; the old one stays.
  std::filesystem::create_directories(Path("locked"));
  EXPECT_NE(WritePackageLibrary(Path("locked")), 0);
}

}  // namespace
}  // namespace kv
