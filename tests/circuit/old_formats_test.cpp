// Circuits of older versions: one circuit written in every format the
// program reads (the line format of 5.00 to 5.03, the key files of 5.20 and
// 6.00, each by hand from its layout) opens to the same circuit as its
// current-format twin; saving it as each older version and reading that
// back gives it again; the rules that differ between versions, by case.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/old_circuit_format.h"
#include "library_fixture.h"

namespace kv::test {
namespace {

using OldFormats = LibraryFixture;

std::string Fixture(const std::string& name) { return std::string(KV_TEST_DATA) + "/" + name; }

// What makes the circuit: items, texts, text area, limits, curve rows,
// stepped parameters and Monte Carlo; not the colours and fonts of the
// windows, which the older formats carry differently or not at all.
std::string Summary(const CircuitDocument& doc) {
  std::ostringstream s;
  for (const auto& it : doc.items) {
    s << "item " << it->kind;
    if (it->kind == kItemPart) s << " " << (it->def ? it->def->Name : "?") << " " << it->x1 << "," << it->y1 << " r" << it->orientation;
    else s << " " << it->x1 << "," << it->y1 << "-" << it->x2 << "," << it->y2;
    s << " p" << it->page;
    if (it->kind == kItemObject)
      s << " bits" << (it->styleBits & 0xF0F) << " c" << int(it->style.colour) << " f" << int(it->style.fillColour)
        << " w" << int(it->style.weight) << " l" << int(it->style.linePattern);
    for (const Attribute& a : it->attributes)
      if (!a.text.empty()) s << " [" << a.Name() << "=" << a.text << " " << a.flags << " " << a.offsetX << "," << a.offsetY << "]";
    s << "\n";
  }
  for (const auto& t : doc.gridTexts)
    s << "text " << t->text << " " << t->x << "," << t->y << " p" << t->page << (t->IsFlag() ? " flag" : "") << " h"
      << t->font.height << " s" << int(t->font.style) << " c" << int(t->font.colour) << "\n";
  s << "area " << doc.textArea << "\n";
  for (int a = 0; a < 3; ++a) {
    const AnalysisLimits& lim = const_cast<CircuitAnalysisState&>(doc.analysis).Limits(a);
    s << "limits " << a << " opt" << lim.option;
    for (const std::string& f : lim.fields) s << " |" << f;
    s << " sweeps " << lim.sweep1Mode << "," << lim.sweep2Mode << "\n";
    for (const AnalysisCurveRow& r : doc.analysis.rows[a])
      s << "row " << (r.options & 0xE0) << " " << (r.plotGroup ? r.plotGroup : '-') << " " << r.xExpr << " " << r.yExpr
        << " " << r.xRange << " " << r.yRange << " #" << r.aliasId << "\n";
    for (const StepParam& p : doc.analysis.steps[a])
      if (!p.name.empty()) s << "step " << a << " " << p.name << " " << p.param << " " << p.from << " " << p.to << " " << p.value << " " << p.flags << "\n";
    s << "mc " << doc.analysis.monteCarlo[a].runs << " " << doc.analysis.monteCarlo[a].word << "\n";
  }
  return s.str();
}

std::string Opened(const std::string& path, uint32_t* version = nullptr) {
  CircuitDocument doc;
  const int r = LoadCircuitFile(doc, path);
  EXPECT_EQ(r, 0) << path;
  if (version) *version = doc.fileVersion;
  return Summary(doc);
}

TEST_F(OldFormats, EveryVersionOpensToItsCurrentFormatTwin) {
  const std::string twin = Opened(Fixture("twin_700.cir"));
  ASSERT_NE(twin.find("item 2 40,4-50,10 p0 bits770 c3 f11 w2 l1"), std::string::npos) << twin;
  struct Case { const char* file; uint32_t version; };
  const Case cases[] = {{"twin_500.cir", 0x50000}, {"twin_501.cir", 0x50001}, {"twin_502.cir", 0x50002},
                        {"twin_503.cir", 0x50003}, {"twin_520.cir", 0x50014}, {"twin_600.cir", 0x60000}};
  for (const Case& c : cases) {
    uint32_t version = 0;
    EXPECT_EQ(Opened(Fixture(c.file), &version), twin) << c.file;
    EXPECT_EQ(version, c.version) << c.file;
  }
  EXPECT_TRUE(Libraries().messages.empty()) << Libraries().messages[0].text;
}

TEST_F(OldFormats, SavedAsEachOlderVersionReadsBackTheSameCircuit) {
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Fixture("twin_700.cir")), 0);
  const std::string twin = Summary(doc);
  struct Case { uint32_t target; const char* file; const char* firstLine; };
  const Case cases[] = {{0x60000, "as600.cir", "[Main]"}, {0x50014, "as520.cir", "[Main]"}, {0x50003, "as503.cir", "5.03"}};
  for (const Case& c : cases) {
    const int r = c.target == 0x50003 ? WriteOldCircuit(doc, Path(c.file)) : WriteCircuitFile(doc, Path(c.file), c.target);
    ASSERT_EQ(r, 0) << c.file;
    const std::string written = AsString(ReadBytes(Path(c.file)));
    EXPECT_EQ(written.rfind(c.firstLine, 0), 0u) << c.file;
    EXPECT_EQ(Opened(Path(c.file)), twin) << c.file;
  }
  // The copies leave the document as it was: its own name, no save marked.
  EXPECT_EQ(doc.path, Fixture("twin_700.cir"));
  EXPECT_FALSE(doc.modified);
  // A second 5.03 save keeps the first as its backup.
  ASSERT_EQ(WriteOldCircuit(doc, Path("as503.cir")), 0);
  EXPECT_TRUE(std::filesystem::exists(Path("as503.cir_bak")));
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find("$$TEMP$$"), std::string::npos) << entry.path();
}

// Version 4: parts made from one value text each, texts of that version's
// form, option letters and row masks; then the conversion: generated models
// for "TC" and "LOT", powers written "**", ".pin n" texts named, bare nodes
// plotted as voltages and D() as DEL().
TEST_F(OldFormats, Version4IsConvertedOnOpening) {
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Fixture("version4.cir"), kLoadSilent), 0);
  EXPECT_EQ(doc.fileVersion, 0x40000u);
  const std::string expected =
      "item 0 Resistor 10,10 r0 p0 [PART=R1 8192 0,0] [VALUE=1k 8192 0,0] [MODEL=RES1 8192 0,0]\n"
      "item 0 Resistor 20,10 r1 p0 [PART=R2 8192 0,0] [VALUE=2k 8192 0,0]\n"
      "item 0 Capacitor 30,10 r1 p0 [PART=C1 8192 0,0] [VALUE=1u 8192 0,0]\n"
      "text .define GAIN 2**3 4,4 p0 h-14 s4 c0\n"
      "text PinB 6,6 p0 h-10 s0 c0\n"
      "text hello 8,1 p0 h-12 s1 c0\n"
      "area \r\n.MODEL RES1 RES (TC1=0.01 TC2=0.002 R=1.0 LOT=5%)\n"
      "limits 0 opt5 |1m | |51 |27 sweeps 0,0\n"
      "row 224 - T v(2) 1m,0 Auto #1\n"
      "row 0 - T del(2) Auto Auto #2\n"
      "step 0 R2 Value 1k 3k 1k 25\n"
      "mc 1 1\n"
      "limits 1 opt256 |100k,10 |50 |27 |5 | | sweeps 0,0\n"
      "row 0 - F db(v(2,3)) Auto Auto #1\n"
      "step 1 R2 Value 1k 3k 1k 25\n"
      "mc  1\n"
      "limits 2 opt0 | | |5,0,1 |V1 |6 |27 |5 sweeps 0,0\n"
      "step 2 R2 Value 1k 3k 1k 25\n"
      "mc  1\n";
  EXPECT_EQ(Summary(doc), expected);
  // Its one page, which the file does not describe, is named as every page
  // of an old file is.
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_EQ(doc.pages[0].name, "Page 1");
  // A version-4 circuit is never read as the macro of another.
  Libraries().messages.clear();
  CircuitDocument macro;
  EXPECT_EQ(LoadCircuitFile(macro, Fixture("version4.cir"), kLoadHidden | kLoadSilent), 15055);
  ASSERT_EQ(Libraries().messages.size(), 1u);
  EXPECT_EQ(Libraries().messages[0].id, 13505);
}

TEST_F(OldFormats, LineFormatFaultsAndColoursByCase) {
  const std::string good = AsString(ReadBytes(Fixture("twin_503.cir")));
  struct Case { const char* what; std::string text; };
  std::string noFonts = good;
  noFonts.erase(noFonts.find(":**** fonts ****\r\n"), 18);
  std::string badOrientation = good;
  badOrientation.replace(badOrientation.find("0,4,10,0,0,1"), 12, "0,4,10,0,0,9");
  std::string longGroup = good;
  longGroup.replace(longGroup.find("\r\n1\r\nT\r\n"), 8, "\r\n12\r\nT\r\n");
  std::string fontCount = good;
  fontCount.replace(fontCount.find(":**** fonts ****\r\n1\r\n") + 18, 1, "2147483647");
  const Case faults[] = {
      {"fonts banner missing", noFonts},
      {"font count past any file", fontCount},
      {"part turned past 7", badOrientation},
      {"plot group of two characters", longGroup},
      {"cut in the middle", good.substr(0, good.size() / 2)},
  };
  for (const Case& c : faults) {
    WriteBytes(Path("bad.cir"), c.text);
    CircuitDocument doc;
    EXPECT_EQ(LoadCircuitFile(doc, Path("bad.cir"), kLoadSilent), 15009) << c.what;
  }
  // The line format had 16 colours: an index above 15 keeps its low bits.
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Fixture("twin_700.cir")), 0);
  doc.items[8]->style.colour = 20;
  ASSERT_EQ(WriteOldCircuit(doc, Path("colour.cir")), 0);
  CircuitDocument back;
  ASSERT_EQ(LoadCircuitFile(back, Path("colour.cir")), 0);
  EXPECT_EQ(back.items[8]->style.colour, 4);
}

// Old files mutated at random (fields dropped, doubled or replaced by
// numbers and separators the reader treats specially, lines cut, moved or
// dropped), with CR LF and LF line ends: each opens or is refused with a
// message id; none aborts, hangs or overruns (the sanitizer build runs this
// too). A font count of 2147483647 had aborted the program (bad_alloc).
TEST_F(OldFormats, MutatedOldFilesOpenOrAreRefused) {
  const std::string special[] = {",", "\r\n", "\n", "0", "-1", "2147483647", "-2147483648", "99999", "1e308",
                                 "nan", ":**** fonts ****", ":**** components ****", "\xfe", "Resistor"};
  std::mt19937 random(2026);
  for (const char* name : {"twin_500.cir", "twin_501.cir", "twin_502.cir", "twin_503.cir", "version4.cir"}) {
    const std::string crlf = AsString(ReadBytes(Fixture(name)));
    std::string lf = crlf;
    std::erase(lf, '\r');
    for (const std::string* good : {&crlf, static_cast<const std::string*>(&lf)}) {
      for (int n = 0; n < 300; ++n) {
        std::string text = *good;
        const int edits = 1 + int(random() % 3);
        for (int e = 0; e < edits && !text.empty(); ++e) {
          const size_t at = random() % text.size();
          switch (random() % 5) {
            case 0: text.erase(at, 1 + random() % 8); break;
            case 1: text.insert(at, special[random() % std::size(special)]); break;
            case 2: {  // a number field replaced
              const size_t end = text.find_first_of(",\r\n", at);
              text.replace(at, (end == std::string::npos ? text.size() : end) - at, special[random() % 7]);
              break;
            }
            case 3: text.resize(at); break;
            case 4: {  // a line moved elsewhere
              const size_t begin = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
              const size_t end = text.find('\n', at);
              const std::string line = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin + 1);
              text.erase(begin, line.size());
              text.insert(text.empty() ? 0 : random() % text.size(), line);
              break;
            }
          }
        }
        WriteBytes(Path("mutated.cir"), text);
        CircuitDocument doc;
        const int r = LoadCircuitFile(doc, Path("mutated.cir"), kLoadSilent);
        EXPECT_TRUE(r == 0 || (r >= 13000 && r < 17000)) << name << " " << r;
        if (::testing::Test::HasFailure()) {
          ADD_FAILURE() << "the file:\n" << text;
          return;
        }
      }
    }
  }
}

// Version 5.20: the rectangle's style as words and colours; 6.00 keeps ten
// stepped parameters per analysis.
TEST_F(OldFormats, KeyFileTargetsWriteWhatTheirVersionKnew) {
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Fixture("twin_700.cir")), 0);
  for (int i = 0; i < 15; ++i) {
    doc.analysis.steps[0][i].name = "R" + std::to_string(i + 1);
    doc.analysis.steps[0][i].flags |= kStepOn;
  }
  ASSERT_EQ(WriteCircuitFile(doc, Path("v520.cir"), 0x50014), 0);
  const std::string text = AsString(ReadBytes(Path("v520.cir")));
  EXPECT_NE(text.find("[Object]\r\nObject=Rectangle\r\nStyle=Border,Fill,Rounded,Weight2,Dash\r\nColor=3\r\nCFill=11\r\n"),
            std::string::npos);
  EXPECT_EQ(text.find("Rounded=True"), std::string::npos);
  EXPECT_NE(text.find("I2=None"), std::string::npos);
  EXPECT_EQ(text.find("Analysis=AC\r\nIndex="), std::string::npos);  // one stepping set, without its analysis
  ASSERT_EQ(WriteCircuitFile(doc, Path("v600.cir"), 0x60000), 0);
  CircuitDocument six;
  ASSERT_EQ(LoadCircuitFile(six, Path("v600.cir")), 0);
  int kept = 0;
  for (const StepParam& p : six.analysis.steps[0]) kept += !p.name.empty();
  EXPECT_EQ(kept, 10);
  EXPECT_EQ(six.analysis.steps[0][9].name, "R10");
}

// A macro part's parameters: "Param:" attributes from 7.00 on, the VALUE
// text "amp(1,2)" before.
class OldMacroValues : public OldFormats {
 protected:
  void SetUp() override {
    OldFormats::SetUp();
    WriteBytes(Path("amp.mac"), "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\n\r\n[Text Area]\r\nLen=" +
                                    std::to_string(macroText.size()) + "\r\n" + macroText + "\r\n");
  }
  std::string Circuit(const char* version, const std::string& attributes) {
    return std::string("[Main]\r\nFileType=CIR\r\nVersion=") + version +
           "\r\n\r\n[CompDef]\r\nName=AMP\r\nDefinition=Macro\r\nShape=Resistor\r\nMask=4096\r\n"
           "Label Offset=16,-16,16,-16\r\nPinCnt=2\r\nPin=\"IN\",a,0,0\r\nPin=\"OUT\",a,6,0\r\n\r\n"
           "[Comp]\r\nName=AMP\r\nGrid=10,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,X1\r\n\r\n" + attributes;
  }
  std::string macroText = ".PARAMETERS(A=5, B=6)";
};

TEST_F(OldMacroValues, WrittenAsValueTextAndReadBackAsParameters) {
  WriteBytes(Path("x.cir"), Circuit("7.00", "[Attr]\r\nONV=16,-16,FILE,amp\r\n\r\n[Attr]\r\nONV=16,-16,Param:A,1\r\n\r\n"
                                            "[Attr]\r\nONV=16,-16,Param:B,2\r\n"));
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Path("x.cir")), 0);
  for (uint32_t target : {0x60000u, 0x50014u, 0x50003u}) {
    const std::string out = Path("old" + std::to_string(target) + ".cir");
    ASSERT_EQ(target == 0x50003u ? WriteOldCircuit(doc, out) : WriteCircuitFile(doc, out, target), 0);
    const std::string text = AsString(ReadBytes(out));
    EXPECT_NE(text.find("amp(1,2)"), std::string::npos) << target;
    EXPECT_EQ(text.find("Param:"), std::string::npos) << target;
    CircuitDocument back;
    ASSERT_EQ(LoadCircuitFile(back, out), 0) << target;
    const SchematicItem& x1 = *back.items[0];
    EXPECT_EQ(x1.AttrText(kAttrFile), "amp") << target;
    EXPECT_EQ(x1.AttrText(kAttrValue), "") << target;
    ASSERT_NE(x1.FindAttrByName("Param:A"), nullptr) << target;
    EXPECT_EQ(x1.FindAttrByName("Param:A")->text, "1");
    EXPECT_EQ(x1.FindAttrByName("Param:B")->text, "2");
  }
}

// Saved where its macro file cannot be read (the macro not found), a part
// keeps its values in the order of its own parameters, which the macro's
// declaration gave it; they had been dropped without a word.
TEST_F(OldMacroValues, KeptWhenTheMacroFileIsNotFound) {
  WriteBytes(Path("x.cir"), Circuit("7.00", "[Attr]\r\nONV=16,-16,FILE,amp\r\n\r\n[Attr]\r\nONV=16,-16,Param:A,1\r\n\r\n"
                                            "[Attr]\r\nONV=16,-16,Param:B,2\r\n"));
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Path("x.cir")), 0);
  std::filesystem::rename(Path("amp.mac"), Path("away.mac"));
  for (uint32_t target : {0x60000u, 0x50014u, 0x50003u}) {
    const std::string out = Path("old" + std::to_string(target) + ".cir");
    ASSERT_EQ(target == 0x50003u ? WriteOldCircuit(doc, out) : WriteCircuitFile(doc, out, target), 0);
    EXPECT_NE(AsString(ReadBytes(out)).find("amp(1,2)"), std::string::npos) << target;
  }
  // With the macro back, the values are its parameters again.
  std::filesystem::rename(Path("away.mac"), Path("amp.mac"));
  CircuitDocument back;
  ASSERT_EQ(LoadCircuitFile(back, Path("old393216.cir")), 0);
  EXPECT_EQ(back.items[0]->FindAttrByName("Param:A")->text, "1");
  EXPECT_EQ(back.items[0]->FindAttrByName("Param:B")->text, "2");
}

TEST_F(OldMacroValues, FewerValuesThanDeclaredLeaveTheRestEmpty) {
  macroText = ".PARAMETERS(a=5, b=6,\r\n+ c=7)";
  SetUp();
  WriteBytes(Path("y.cir"), Circuit("6.00", "[Attr]\r\nONV=16,-16,VALUE,amp(1,2\r\n"));
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Path("y.cir")), 0);
  const SchematicItem& x1 = *doc.items[0];
  EXPECT_EQ(x1.AttrText(kAttrFile), "amp");
  std::vector<std::string> params;
  for (const Attribute& a : x1.attributes)
    if (a.IsParam()) params.push_back(a.Name() + "=" + a.text);
  EXPECT_EQ(params, (std::vector<std::string>{"Param:A=1", "Param:B=2", "Param:C="}));
}

}  // namespace
}  // namespace kv::test
