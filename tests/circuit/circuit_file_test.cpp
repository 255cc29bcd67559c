#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../common/file_size_limit.h"
#include "circuit/circuit_document.h"
#include "circuit/component_kind_table.h"
#include "circuit/shape.h"
#include "core/pending_error.h"
#include "library_fixture.h"

namespace kv::test {
namespace {

using CircuitFile = LibraryFixture;

std::string Fixture(const std::string& name) { return std::string(KV_TEST_DATA) + "/" + name; }

// The first line where two texts differ, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  size_t start = a.rfind('\n', i == 0 ? 0 : i - 1);
  start = start == std::string::npos ? 0 : start + 1;
  return "expected: " + a.substr(start, 60) + "\nactual:   " + b.substr(start, 60);
}

TEST_F(CircuitFile, EverySectionKindRoundTripsByteForByte) {
  std::string original = AsString(ReadBytes(Fixture("every_section.cir")));
  ASSERT_FALSE(original.empty());
  WriteBytes(Path("every.cir"), original);
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Path("every.cir")), 0);
  EXPECT_TRUE(Libraries().messages.empty()) << Libraries().messages[0].text;
  ASSERT_EQ(SaveCircuit(doc, Path("copy.cir")), 0);
  std::string written = AsString(ReadBytes(Path("copy.cir")));
  EXPECT_EQ(written, original) << FirstDifference(original, written);
  // The object model holds what the sections said.
  ASSERT_EQ(doc.items.size(), 6u);
  const SchematicItem& r1 = *doc.items[0];
  EXPECT_EQ(r1.def, FindComponentDef("Resistor"));
  EXPECT_EQ(r1.AttrText(kAttrPart), "R1");
  EXPECT_EQ(r1.AttrText(kAttrValue), "10k,5%");  // the text keeps its comma
  EXPECT_EQ(r1.attributes[1].font.height, -16);
  ASSERT_NE(r1.FindAttrByName("tolerance"), nullptr);
  EXPECT_EQ(r1.FindAttrByName("tolerance")->text, "1%");
  const SchematicItem& c1 = *doc.items[1];
  EXPECT_EQ(c1.orientation, 1);
  EXPECT_EQ(c1.showCurrent, 0);
  EXPECT_EQ(doc.items[3]->kind, kItemWire);
  EXPECT_EQ(doc.items[3]->style.weight, 2);
  EXPECT_EQ(doc.items[4]->styleBits & 0xF00, 0x300);
  EXPECT_EQ(doc.items[4]->style.fillPattern, 4);
  EXPECT_EQ(doc.items[4]->page, 1);
  ASSERT_EQ(doc.gridTexts.size(), 3u);
  EXPECT_TRUE(doc.gridTexts[0]->IsFlag());
  EXPECT_EQ(doc.gridTexts[2]->text, "Two lines\r\nsecond line");
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(doc.pages[1].name, "Second");
  // The circuit window's settings and the plots' print options.
  const CircuitSettings& cs = doc.settings;
  EXPECT_EQ(cs.background, 15);
  EXPECT_EQ(cs.objectDefault.colour, 2);
  EXPECT_EQ(cs.pinConnection.height, -11);
  EXPECT_EQ(cs.pinConnection.colour, 9);
  EXPECT_EQ(FontFaceName(cs.titleBlock.face), "Courier New");
  EXPECT_EQ(cs.digitalColours[3], 12);
  EXPECT_EQ(cs.placement.length, 44u);
  EXPECT_EQ(cs.placement.rcNormalPosition.right, 610);
  EXPECT_EQ(cs.placementInProbe.length, 0u);  // never placed
  EXPECT_EQ(cs.blockSelectColour, 11);
  EXPECT_STREQ(cs.titleFields[1], "Kirvane");
  EXPECT_EQ(cs.titleBlockOneTitle, 1);
  EXPECT_EQ(cs.titleBlockBorder, 1);
  EXPECT_EQ(cs.titleBlockShown, 0);
  EXPECT_EQ(doc.printOptions[0].blackBorder, 1);
  EXPECT_EQ(doc.printOptions[1].autoTile, 1);
  EXPECT_EQ(doc.printOptions[2].autoTile, 0);
  // The text area's font and colours.
  EXPECT_EQ(FontFaceName(doc.textAreaFont.face), "Courier New");
  EXPECT_EQ(doc.textAreaFont.height, -13);
  EXPECT_EQ(doc.textAreaFont.colour, 0);
  EXPECT_EQ(doc.textAreaCommentColour, 2);
  EXPECT_EQ(doc.textAreaBackground, 35);
  // The schematic window's layout.
  EXPECT_EQ(doc.layout.panes[1].page, 1);
  EXPECT_EQ(doc.layout.panes[1].firstTab, 1);
  EXPECT_EQ(doc.layout.panes[3].tabSize, 40);
  EXPECT_EQ(doc.layout.splitterX, 120);
  EXPECT_EQ(doc.layout.printerScale, 0.5);
  EXPECT_EQ(doc.layout.view, 0x101 & ~0x02);
  EXPECT_EQ(doc.pages[1].panes[0].scrollY, 8);
  EXPECT_EQ(doc.textArea, ".define R 10k\r\n[Main]\r\n* a text line, not a section");
  EXPECT_EQ(doc.analysis.transient.fields[0], "1u");
  EXPECT_EQ(doc.analysis.dc.sweep1Mode, 0x1000);
  ASSERT_EQ(doc.analysis.rows[0].size(), 2u);
  EXPECT_EQ(doc.analysis.rows[0][1].options, kRowOutput | kRowLinearY);
  EXPECT_EQ(doc.analysis.rows[1][0].chartType, 1);
  EXPECT_EQ(doc.analysis.steps[0][0].flags, kStepOn | kStepComponent | kStepLinear);
  EXPECT_EQ(doc.analysis.steps[2][2].flags, kStepLog | kStepModel);
  EXPECT_EQ(doc.analysis.monteCarlo[1].word, 0x1003u);
  EXPECT_EQ(doc.analysis.tf.inputSource, "V1");
  // The analysis plot window's keys.
  const PlotWindowSettings& pw = doc.plotWindow;
  EXPECT_TRUE(pw.present);
  EXPECT_EQ(pw.analyses[1].title, "Gain of $name");
  EXPECT_EQ(pw.analyses[1].autoTitle, 0);
  EXPECT_EQ(pw.analyses[0].autoTitle, 1);
  EXPECT_EQ(pw.analyses[1].gridWeight, 2);
  EXPECT_EQ(pw.analyses[1].gridPattern, 1);  // Dash
  EXPECT_EQ(pw.analyses[1].staticGrids, 1);
  EXPECT_EQ(pw.placement.rcNormalPosition.right, 600);
  EXPECT_EQ(pw.numOutHeader[2], "$date");
  EXPECT_EQ(pw.numOutDelimiter, 9);
  EXPECT_EQ(FontFaceName(pw.numOut.face), "Courier New");
  EXPECT_EQ(pw.objectDefault.colour, 4);
  EXPECT_EQ(pw.trackerIntercept, 1);
  EXPECT_EQ(pw.sameYScales, 1);
  EXPECT_EQ(pw.thumbnail[0], 700);
  EXPECT_EQ(pw.thumbnail[3], 190);
  EXPECT_EQ(pw.analyses[0].reduceDisplay, 3);
  EXPECT_EQ(pw.analyses[2].reduceSave, 2);
  EXPECT_EQ(pw.analyses[2].saveForFuture, 1);
  EXPECT_TRUE(pw.analyses[2].printPreview.on);
  EXPECT_EQ(pw.analyses[2].printPreview.v[0], 0.25);
  // Watch expressions by position, breakpoints with their check marks.
  const WatchSettings& watch = doc.analysis.watch;
  EXPECT_EQ(watch.format, "4E");
  EXPECT_EQ(watch.expressions[0], (std::vector<std::string>{"v(OUT)", "", "i(R1)*1k"}));
  EXPECT_EQ(watch.widthPercent[0], 60);
  EXPECT_EQ(watch.breakpoints[0], (std::vector<std::string>{"t>500n", "", "", "v(OUT)>0.5"}));
  EXPECT_EQ(watch.checks[0], (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(watch.breakpoints[2], (std::vector<std::string>{"", ""}));
  EXPECT_EQ(watch.checks[2], (std::vector<uint8_t>{0, 1}));
  EXPECT_TRUE(watch.breakpoints[1].empty());
  EXPECT_FALSE(doc.modified);
  // Nothing was imported: the carried definitions equal the library's.
  EXPECT_FALSE(std::filesystem::exists(Path("import.cmp")));
  EXPECT_FALSE(std::filesystem::exists(Path("import.shp")));
}

// "Simultaneous" is the analysis's, not a record's: it survives a save when
// the analysis's first stepped record is not record 1 (the DC analysis of
// the fixture steps only its third record).
TEST_F(CircuitFile, SimultaneousSteppingSurvivesWithoutRecordOne) {
  WriteBytes(Path("every.cir"), AsString(ReadBytes(Fixture("every_section.cir"))));
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Path("every.cir")), 0);
  ASSERT_FALSE(doc.analysis.simultaneous[2]);
  doc.analysis.simultaneous[2] = true;
  ASSERT_EQ(SaveCircuit(doc, Path("copy.cir")), 0);
  CircuitDocument again;
  ASSERT_EQ(LoadCircuitFile(again, Path("copy.cir")), 0);
  EXPECT_TRUE(again.analysis.simultaneous[2]);
  EXPECT_FALSE(again.analysis.simultaneous[0]);
}

// The Watch and Breakpoint sections as other programs' files may hold them:
// a width out of 1..100 reads as 80 %, keys in any case, a check other than
// True is off, an analysis name not known ends the section's reading.
TEST_F(CircuitFile, WatchAndBreakpointSectionsByTheirRules) {
  std::string text = AsString(ReadBytes(Fixture("every_section.cir")));
  const size_t from = text.find("[Watch]"), to = text.find("[DSP]");
  ASSERT_NE(from, std::string::npos);
  text.replace(from, to - from,
               "[Watch]\r\nAnalysis=TRANSIENT\r\nEXPRPERCENTWIDTH=0\r\nexpr[1]=V(A)\r\nExpr[x]=V(B)\r\n\r\n"
               "[Watch]\r\nAnalysis=ac\r\nExprPercentWidth=150\r\n\r\n"
               "[Watch]\r\nExpr[0]=before any analysis\r\nAnalysis=DC\r\nExprPercentWidth=100\r\nFormat=2\r\n\r\n"
               "[Breakpoint]\r\nAnalysis=TRANSIENT\r\nBP[0]=T>1u\r\nCheck[0]=Yes\r\nBP[3]=V(A)>1\r\nCheck[3]=true\r\n\r\n"
               "[Breakpoint]\r\nAnalysis=AC\r\nBP[0]=F>1k\r\nCheck[0]=True\r\nAnalysis=NOISE\r\nBP[1]=lost\r\n\r\n");
  WriteBytes(Path("watch.cir"), text);
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Path("watch.cir")), 0);
  const WatchSettings& w = doc.analysis.watch;
  EXPECT_EQ(w.format, "2");
  EXPECT_EQ(w.widthPercent[0], 80);
  EXPECT_EQ(w.widthPercent[1], 80);
  EXPECT_EQ(w.widthPercent[2], 100);
  EXPECT_EQ(w.expressions[0], (std::vector<std::string>{"", "V(A)"}));
  EXPECT_TRUE(w.expressions[2].empty());
  EXPECT_EQ(w.breakpoints[0], (std::vector<std::string>{"T>1u", "", "", "V(A)>1"}));
  EXPECT_EQ(w.checks[0], (std::vector<uint8_t>{0, 0, 0, 1}));
  EXPECT_EQ(w.breakpoints[1], (std::vector<std::string>{"F>1k"}));
  EXPECT_EQ(w.checks[1], (std::vector<uint8_t>{1}));
  // Written back: only the breakpoints with a text or a mark, by position.
  ASSERT_EQ(SaveCircuit(doc, Path("copy.cir")), 0);
  const std::string written = AsString(ReadBytes(Path("copy.cir")));
  EXPECT_NE(written.find("[Breakpoint]\r\nAnalysis=TRANSIENT\r\nBP[0]=T>1u\r\nBP[3]=V(A)>1\r\nCheck[3]=True\r\n\r\n"
                         "[Breakpoint]\r\nAnalysis=AC\r\nBP[0]=F>1k\r\nCheck[0]=True\r\n\r\n[DSP]"),
            std::string::npos)
      << written.substr(written.find("[Watch]"));
  EXPECT_NE(written.find("[Watch]\r\nFormat=2\r\n\r\n[Watch]\r\nAnalysis=TRANSIENT\r\nExpr[1]=V(A)\r\nExprPercentWidth=80\r\n"),
            std::string::npos);
}

// Copies a fixture into the test folder and loads it.
int LoadFixture(LibraryFixture& f, CircuitDocument& doc, const std::string& name, uint32_t flags = 0) {
  WriteBytes(f.Path(name), AsString(ReadBytes(Fixture(name))));
  return LoadCircuitFile(doc, f.Path(name), flags);
}

TEST_F(CircuitFile, DifferingCarriedDefinitionIsImportedUnderANumberedName) {
  auto standardBefore = ReadBytes(Path("Standard.cmp"));
  CircuitDocument doc;
  ASSERT_EQ(LoadFixture(*this, doc, "wide_resistor.cir"), 0);
  ComponentDef* used = doc.items[0]->def;
  ASSERT_NE(used, nullptr);
  EXPECT_EQ(used->Name, "Resistor1");
  EXPECT_EQ(doc.items[1]->def, used);    // every part named Resistor uses it
  EXPECT_EQ(used->Pins[1].X, 8);
  EXPECT_TRUE(doc.modified);             // the parts now name another definition
  ASSERT_EQ(Libraries().messages.size(), 1u);
  EXPECT_EQ(Libraries().messages[0].text, "Component(s) added to import.cmp\nResistor\n");

  // The import library holds it in the group Import / <circuit name>.
  ComponentLibrary imported;
  ASSERT_EQ(imported.Read(Path("import.cmp"), true), 0);
  ASSERT_EQ(imported.definitions.size(), 1u);
  EXPECT_EQ(imported.definitions[0]->Name, "Resistor1");
  ASSERT_EQ(imported.Root.Children.size(), 1u);
  EXPECT_EQ(imported.Root.Children[0]->Name, "Import");
  ASSERT_EQ(imported.Root.Children[0]->Children.size(), 1u);
  EXPECT_EQ(imported.Root.Children[0]->Children[0]->Name, "wide_resistor");
  EXPECT_EQ(imported.definitions[0]->GroupId, imported.Root.Children[0]->Children[0]->GroupId);
  // Opening a circuit never rewrites the other libraries.
  EXPECT_EQ(ReadBytes(Path("Standard.cmp")), standardBefore);

  // A second circuit with the same carried definition finds Resistor1 equal.
  auto importBefore = ReadBytes(Path("import.cmp"));
  Libraries().messages.clear();
  CircuitDocument second;
  WriteBytes(Path("again.cir"), AsString(ReadBytes(Fixture("wide_resistor.cir"))));
  ASSERT_EQ(LoadCircuitFile(second, Path("again.cir")), 0);
  EXPECT_EQ(second.items[0]->def->Name, "Resistor1");
  EXPECT_TRUE(Libraries().messages.empty());
  EXPECT_EQ(ReadBytes(Path("import.cmp")), importBefore);
}

TEST_F(CircuitFile, CarriedDefinitionsAndShapesMissingFromTheLibrariesAreImported) {
  auto shapesBefore = ReadBytes(Path("Standard.shp"));
  CircuitDocument doc;
  ASSERT_EQ(LoadFixture(*this, doc, "carried_parts.cir"), 0);
  ComponentDef* part = doc.items[0]->def;
  ASSERT_EQ(part->Name, "MyPart");
  EXPECT_EQ(part->PinSecondText(0), "VDD");
  EXPECT_EQ(part->PinKindChar(1), 'd');
  EXPECT_EQ(part->Pins[1].LabelY, 4);
  ASSERT_NE(part->ShapeRef, nullptr);
  EXPECT_EQ(part->ShapeRef->name, "MyShape");

  // The shape came with a reference to Resistor, which was copied in too.
  ShapeLibrary imported;
  ASSERT_EQ(imported.Read(Path("import.shp"), true), 0);
  ASSERT_NE(imported.FindShape("MyShape"), nullptr);
  ASSERT_NE(imported.FindShape("Resistor"), nullptr);
  ASSERT_EQ(imported.FindShape("MyShape")->links.size(), 1u);
  EXPECT_EQ(ReadBytes(Path("Standard.shp")), shapesBefore);

  // "Odd" names a shape nobody has: one warning for the two parts using it.
  int shapeless = 0;
  std::string added;
  for (const auto& m : Libraries().messages) {
    if (m.id == 13507) {
      ++shapeless;
      EXPECT_EQ(m.text, "Component has no shape linked to it.\nOdd");
    }
    if (m.id == 0) added = m.text;
  }
  EXPECT_EQ(shapeless, 1);
  EXPECT_EQ(added, "Shape(s) added to import.shp\nMyShape\n\nComponent(s) added to import.cmp\nMyPart\nOdd\n");
  EXPECT_EQ(doc.items[1]->def->ShapeName, "NoSuchShape");

  // Opened again, the circuit finds everything it carries and adds nothing.
  auto importBefore = ReadBytes(Path("import.cmp"));
  Libraries().messages.clear();
  CircuitDocument again;
  WriteBytes(Path("again.cir"), AsString(ReadBytes(Fixture("carried_parts.cir"))));
  ASSERT_EQ(LoadCircuitFile(again, Path("again.cir")), 0);
  EXPECT_EQ(again.items[1]->def->Name, "Odd");
  EXPECT_FALSE(again.modified);
  EXPECT_EQ(ReadBytes(Path("import.cmp")), importBefore);
}

TEST_F(CircuitFile, UnknownComponentsAreListedOnceAndBecomePlaceholders) {
  CircuitDocument doc;
  ASSERT_EQ(LoadFixture(*this, doc, "unknown_parts.cir"), 0);
  ASSERT_EQ(Libraries().messages.size(), 1u);
  EXPECT_EQ(Libraries().messages[0].id, 15080);
  EXPECT_EQ(Libraries().messages[0].text, "Component(s) not found.\n'Frobnicator', 'Zapper'");
  ASSERT_EQ(doc.items.size(), 4u);
  EXPECT_EQ(doc.items[0]->def, MissingComponent());
  EXPECT_EQ(doc.items[0]->AttrText(kAttrText), "Component 'Frobnicator' Not Found");
  EXPECT_EQ(doc.items[3]->def, FindComponentDef("Resistor"));
  EXPECT_FALSE(doc.modified);

  // A silent load gives the code instead of a message.
  Libraries().messages.clear();
  CircuitDocument quiet;
  EXPECT_EQ(LoadFixture(*this, quiet, "unknown_parts.cir", kLoadSilent), 15080);
  EXPECT_TRUE(Libraries().messages.empty());
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

TEST_F(CircuitFile, SaveKeepsTheOldFileAsBackupAndLeavesNoTemporary) {
  CircuitDocument doc;
  ASSERT_EQ(LoadFixture(*this, doc, "every_section.cir"), 0);
  std::string first = AsString(ReadBytes(Path("every_section.cir")));
  // First save of a new name: no backup.
  ASSERT_EQ(SaveCircuit(doc, Path("X.CIR")), 0);
  EXPECT_TRUE(std::filesystem::exists(Path("X.CIR")));
  EXPECT_FALSE(std::filesystem::exists(Path("X.CIR_bak")));
  // Saving over it with an older backup present.
  WriteBytes(Path("X.CIR_bak"), "stale backup");
  doc.items[0]->SetAttr(kAttrValue, "22k");
  doc.modified = true;
  ASSERT_EQ(SaveCircuit(doc, Path("X.CIR")), 0);
  EXPECT_FALSE(doc.modified);
  EXPECT_EQ(AsString(ReadBytes(Path("X.CIR_bak"))), first);
  EXPECT_NE(AsString(ReadBytes(Path("X.CIR"))).find("VALUE,22k"), std::string::npos);
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find("$$TEMP$$"), std::string::npos) << entry.path();
}

TEST_F(CircuitFile, FailedSaveKeepsTheFileAndTheModifiedMark) {
  CircuitDocument doc;
  ASSERT_EQ(LoadFixture(*this, doc, "every_section.cir"), 0);
  ASSERT_EQ(SaveCircuit(doc, Path("Y.CIR")), 0);
  std::string saved = AsString(ReadBytes(Path("Y.CIR")));
  doc.items[0]->SetAttr(kAttrValue, "47k");

  // A disk that takes no more than 2,000 bytes of a file: the temporary
  // cannot be written whole.
  {
    SCOPED_TRACE("the disk takes no more");
    doc.modified = true;
    Libraries().messages.clear();
    int code = 0;
    {
      kvtest::FileSizeLimit full(2000);
      code = SaveCircuit(doc, Path("Y.CIR"));
    }
    ASSERT_GT(code, 16000);  // the file system's own error
    EXPECT_TRUE(doc.modified);
    EXPECT_EQ(AsString(ReadBytes(Path("Y.CIR"))), saved);
    EXPECT_TRUE(Libraries().messages.empty());  // the caller reports it
    // Reported by the caller, the message is the error's own text.
    char text[400];
    int id = code;
    EXPECT_STREQ(GetErrorText(text, sizeof text, &id), "Error");
    EXPECT_STREQ(text, std::strerror(code - 16000));
    for (const auto& entry : std::filesystem::directory_iterator(Path("")))
      EXPECT_EQ(entry.path().filename().string().find("$$TEMP$$"), std::string::npos) << entry.path();
  }
  // A folder where the backup would go costs no save (the save failed):
  // the circuit is saved, the folder left as it was.
  std::filesystem::create_directories(Path("Y.CIR_bak/inside"));
  doc.modified = true;
  ASSERT_EQ(SaveCircuit(doc, Path("Y.CIR")), 0);
  EXPECT_FALSE(doc.modified);
  EXPECT_NE(AsString(ReadBytes(Path("Y.CIR"))), saved);
  EXPECT_TRUE(std::filesystem::is_directory(Path("Y.CIR_bak/inside")));
  // Saving into a folder that does not exist fails the same way; that
  // message names the file.
  doc.modified = true;
  const int code = SaveCircuit(doc, Path("missing/Z.CIR"));
  EXPECT_EQ(code, 16000 + ENOENT);
  EXPECT_TRUE(doc.modified);
  char text[400];
  int id = code;
  GetErrorText(text, sizeof text, &id);
  EXPECT_EQ(std::string(text), std::string(std::strerror(ENOENT)) + " " + Path("missing/Z.CIR"));
}

// Damaged or foreign files give the message of their code, naming the file,
// and leave the document unmodified (it holds only part of the file).
TEST_F(CircuitFile, BadInputIsRefusedWithAMessage) {
  std::string good = AsString(ReadBytes(Fixture("every_section.cir")));
  std::string cutInText = good.substr(0, good.find("Len=51") + 12);
  struct Case { const char* what; std::string text; int message; };
  const Case cases[] = {
      // Not a circuit of a version the program knows.
      {"empty file", "", 15021},
      {"not a circuit", "hello\r\nworld\r\n", 15021},
      {"unknown version line", "6.50\r\nKirvane V\r\nTarnwell Software\r\n", 15021},
      {"protected file marker without its header", "CRP\r\n", 15021},
      // An old line-format file: its header checked, then its blocks.
      {"old line format cut after its header", "5.03\r\nKirvane V\r\nTarnwell Software\r\n", 15009},
      {"old format of another product", "5.03\r\nOther\r\nTarnwell Software\r\n", 15009},
      {"old format without its maker", "4.00\r\nKirvane IV\r\n", 15009},
      // Damaged current-format files.
      {"wrong file type", "[Main]\r\nFileType=LBR\r\nVersion=7.00\r\n", 15009},
      {"last file type decides", "[Main]\r\nFileType=CIR\r\nFileType=TXT\r\n", 15009},
      {"text area length past the data", cutInText, 15009},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(Path("bad.cir"), c.text);
    CircuitDocument doc;
    doc.modified = true;
    Libraries().messages.clear();
    EXPECT_EQ(LoadCircuitFile(doc, Path("bad.cir")), 15055);
    EXPECT_FALSE(doc.modified);
    ASSERT_EQ(Libraries().messages.size(), 1u);
    EXPECT_EQ(Libraries().messages[0].id, c.message);
    const char* expected = c.message == 15021 ? "Must run CONVERT for '%s' to force a conversion."
                                              : "Bad format in loading file '%s'.";
    std::string text = expected;
    text.replace(text.find("%s"), 2, Path("bad.cir"));
    EXPECT_EQ(Libraries().messages[0].text, text);
  }
  // A silent load returns the code and leaves the file's name pending.
  CircuitDocument quiet;
  WriteBytes(Path("bad.cir"), "hello\r\n");
  EXPECT_EQ(LoadCircuitFile(quiet, Path("bad.cir"), kLoadSilent), 15021);
  char text[400];
  int id = 15021;
  EXPECT_STREQ(GetErrorText(text, sizeof text, &id), "Error");
  EXPECT_EQ(std::string(text), "Must run CONVERT for '" + Path("bad.cir") + "' to force a conversion.");
  CircuitDocument none;
  Libraries().messages.clear();
  EXPECT_EQ(LoadCircuitFile(none, Path("no_such.cir"), kLoadSilent), 16000 + ENOENT);
}

// The "Text Area" keys give the text area's font, comment colour and
// background, keys in any case and a font given in part; what a file does
// not say (an older file has only "Len"), and the colour "none", which the
// text area cannot show, keep what a new circuit has.
TEST_F(CircuitFile, TextAreaFontAndColoursAreRead) {
  struct Case {
    const char* keys;
    const char* face;
    int height, colour, comment, background;
  };
  const Case cases[] = {
      {"", "Courier New", -13, 0, 8, 15},
      {"Font=Height=-16,FStyle=2,Color=4,Name=Liberation Mono\r\nComment Color=3\r\nBackground Color=35\r\n",
       "Liberation Mono", -16, 4, 3, 35},
      {"FONT=Height=-20\r\nbackground color=12\r\n", "Courier New", -20, 0, 8, 12},
      {"Font=Color=NONE,Name=Arial\r\nComment Color=NONE\r\nBackground Color=none\r\n", "Arial", -13, 0, 8, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    WriteBytes(Path("area.cir"), std::string("[Main]\r\nFileType=CIR\r\nVersion=7.00\r\n[Text Area]\r\n") + c.keys +
                                     "Len=6\r\n* note\r\n");
    CircuitDocument doc;
    ASSERT_EQ(LoadCircuitFile(doc, Path("area.cir")), 0);
    EXPECT_EQ(doc.textArea, "* note");
    EXPECT_EQ(FontFaceName(doc.textAreaFont.face), c.face);
    EXPECT_EQ(doc.textAreaFont.height, c.height);
    EXPECT_EQ(doc.textAreaFont.colour, c.colour);
    EXPECT_EQ(doc.textAreaCommentColour, c.comment);
    EXPECT_EQ(doc.textAreaBackground, c.background);
  }
}

TEST_F(CircuitFile, HostileValuesStayInRange) {
  std::string text =
      "[main]\r\nFileType=cir\r\nVersion=7.00\r\n"
      "[Comp]\r\nName=Resistor\r\nGrid=-5,99999\r\nRot=9\r\nPage=-3\r\n"
      "[Attr]\r\nONV=2000,-2000,VALUE,1k\r\n"
      "[compdef]\r\nName=Big\r\nDefinition=Macro\r\nShape=Resistor\r\nPinCnt=2000000000\r\nPin=\"A\",a,0,0\r\n"
      "[Page]\r\nIndex=999999999\r\n"
      "[Unknown Section]\r\nKey=value\r\n";
  WriteBytes(Path("hostile.cir"), text);
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Path("hostile.cir")), 0);
  ASSERT_EQ(doc.items.size(), 1u);
  EXPECT_EQ(doc.items[0]->x1, 10);  // illegal coordinates are replaced
  EXPECT_EQ(doc.items[0]->y1, 10);
  EXPECT_EQ(doc.items[0]->orientation, 0);
  EXPECT_EQ(doc.items[0]->page, 0);
  EXPECT_EQ(doc.items[0]->attributes[0].offsetX, 1000);
  EXPECT_EQ(doc.items[0]->attributes[0].offsetY, -1000);
  EXPECT_LE(doc.pages.size(), 4097u);
  bool warned = false;
  for (const auto& m : Libraries().messages) warned |= m.id == 15026;
  EXPECT_TRUE(warned);
}

// A drawing object's corners are checked as a part's and a wire's points
// are: 2^28 and beyond, 0 and below become 10, with the warning.
TEST_F(CircuitFile, DrawingObjectCornersAreChecked) {
  struct Case { const char* grids; int x1, y1, x2, y2; bool warned; };
  const Case cases[] = {
      {"20,30,40,50", 20, 30, 40, 50, false},
      {"268435456,30,40,-268435456", 10, 30, 40, 10, true},
      {"20,2147483647,0,32001", 20, 10, 10, 10, true},
  };
  for (const Case& c : cases) {
    WriteBytes(Path("object.cir"), std::string("[main]\r\nFileType=cir\r\nVersion=7.00\r\n"
                                                "[Object]\r\nObject=Rectangle\r\nGrids=") + c.grids + "\r\n");
    Libraries().messages.clear();
    CircuitDocument doc;
    ASSERT_EQ(LoadCircuitFile(doc, Path("object.cir")), 0) << c.grids;
    ASSERT_EQ(doc.items.size(), 1u) << c.grids;
    const SchematicItem& it = *doc.items[0];
    EXPECT_EQ(it.kind, kItemObject);
    EXPECT_EQ(std::vector<int>({it.x1, it.y1, it.x2, it.y2}), std::vector<int>({c.x1, c.y1, c.x2, c.y2})) << c.grids;
    bool warned = false;
    for (const auto& m : Libraries().messages)
      warned |= m.id == 15026 && m.text == "Circuit '" + Path("object.cir") + "' contains illegal coordinates.";
    EXPECT_EQ(warned, c.warned) << c.grids;
  }
}

// A moved node label's offset is checked as a position is: the label's
// point is the node's at most one sheet's length (32000 grid steps of 8)
// away; beyond that the offset is 0 and the load warns, as for a display
// point outside 1-32000 (which becomes 10). The resistor's first pin, node
// 1, lies at 10,10.
TEST_F(CircuitFile, NodeLabelOffsetsAreChecked) {
  struct Case { const char* offset; int dx, dy; bool warned; };
  const Case cases[] = {
      {"1,0,10,10,12,-7", 12, -7, false},
      {"1,0,10,10,256000,-256000", 256000, -256000, false},
      {"1,0,10,10,2147483647,-7", 0, -7, true},
      {"1,0,10,10,12,-2147483648", 12, 0, true},
      {"1,0,10,10,256001,0", 0, 0, true},
      {"1,0,2147483647,10,12,-7", 12, -7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    WriteBytes(Path("labels.cir"), std::string("[Main]\r\nFileType=CIR\r\nVersion=7.00\r\n"
                                               "[Comp]\r\nName=Resistor\r\nGrid=10,10\r\n"
                                               "[Node Offsets]\r\nOffset=") + c.offset + "\r\n");
    Libraries().messages.clear();
    CircuitDocument doc;
    ASSERT_EQ(LoadCircuitFile(doc, Path("labels.cir")), 0);
    const NodeEntry* node = nullptr;
    for (const NodeEntry& e : doc.nodeTable)
      if (e.index > 0 && e.node == 1) node = &e;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(std::vector<int>({node->x, node->y, node->dx, node->dy}), std::vector<int>({10, 10, c.dx, c.dy}));
    bool warned = false;
    for (const auto& m : Libraries().messages)
      warned |= m.id == 15026 && m.text == "Circuit '" + Path("labels.cir") + "' contains illegal coordinates.";
    EXPECT_EQ(warned, c.warned);
  }
}

// Every point of a carried shape is checked as an offset from the part's
// origin: at most a sheet's length (256000 eighths) in x and y, else 0 and
// the load warns. The shape goes to the import library so checked: saved
// again, its section holds the points as they were read.
TEST_F(CircuitFile, CarriedShapePointsAreChecked) {
  struct Case { const char* objects; const char* saved; bool warned; };
  const Case cases[] = {
      {"Root=\"Resistor\",16,-8,1\r\nRectangle=0,0,256000,-256000\r\n",
       "Root=\"Resistor\",16,-8,1\r\nRectangle=0,0,256000,-256000\r\n", false},
      {"Root=\"Resistor\",2147483647,-2147483647,0\r\n", "Root=\"Resistor\",0,0,0\r\n", true},
      {"Rectangle=0,0,2147483647,16\r\nLine=-300000,0,0,0\r\n", "Rectangle=0,0,0,16\r\nLine=0,0,0,0\r\n", true},
      {"Arc=0,0,16,16 , 16,8,2147483647,8\r\n", "Arc=0,0,16,16 , 16,8,0,8\r\n", true},
      {"PolyOpen=2 \r\nPolyLine=0,0\r\nPolyLine=8,2147483647\r\n", "PolyOpen=2 \r\nPolyLine=0,0\r\nPolyLine=8,0\r\n", true},
      {"Block=0,0,2147483647,16,0,1\r\nBlockLine=\"Clock\",-2147483647,8\r\n",
       "Block=0,0,0,16,0,1\r\nBlockLine=\"Clock\",0,8\r\n", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.objects);
    // A new shape name each time: the import library keeps the first one.
    const std::string shape = "Damaged" + std::to_string(++n);
    WriteBytes(Path("shape.cir"), "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\n[shapedef]\r\nName=" + shape + "\r\n" +
                                      c.objects +
                                      "[compdef]\r\nName=Part" + shape + "\r\nDefinition=Resistor\r\nShape=" + shape +
                                      "\r\nMask=0\r\nLabel Offset=0,0,0,0\r\nPinCnt=2\r\nPin=\"Plus\",0,0\r\n"
                                      "Pin=\"Minus\",6,0\r\n[Comp]\r\nName=Part" + shape + "\r\nGrid=10,10\r\n");
    Libraries().messages.clear();
    CircuitDocument doc;
    ASSERT_EQ(LoadCircuitFile(doc, Path("shape.cir")), 0);
    ASSERT_EQ(doc.items.size(), 1u);
    ASSERT_NE(doc.items[0]->def->ShapeRef, nullptr);
    EXPECT_EQ(doc.items[0]->def->ShapeRef->name, shape);
    bool warned = false;
    for (const auto& m : Libraries().messages)
      warned |= m.id == 15026 && m.text == "Circuit '" + Path("shape.cir") + "' contains illegal coordinates.";
    EXPECT_EQ(warned, c.warned);
    ASSERT_EQ(SaveCircuit(doc, Path("shape_again.cir")), 0);
    const std::string written = AsString(ReadBytes(Path("shape_again.cir")));
    const std::string section = "[shapedef]\r\nName=" + shape + "\r\n" + c.saved + "\r\n[";
    EXPECT_NE(written.find(section), std::string::npos) << written.substr(0, 400);
  }
}

// The box of a part drawn as an automatic macro box is drawn as a shape
// is: its corners are checked as the points of a shape.
TEST_F(CircuitFile, AutomaticMacroBoxIsChecked) {
  struct Case { const char* rect; std::vector<int> read; bool warned; };
  const Case cases[] = {
      {"-8,-8,24,16", {-8, -8, 24, 16}, false},
      {"0,0,2147483647,16", {0, 0, 0, 16}, true},
      {"-2147483647,-300000,24,16", {0, 0, 24, 16}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect);
    WriteBytes(Path("box.cir"), std::string("[Main]\r\nFileType=CIR\r\nVersion=7.00\r\n"
                                            "[compdef]\r\nName=BoxPart\r\nDefinition=Subckt\r\nShape=AutoMacro\r\n"
                                            "Mask=0\r\nLabel Offset=0,0,0,0\r\nPinCnt=2\r\nPin=\"A\",a,0,0\r\n"
                                            "Pin=\"B\",a,4,0\r\nAutoRect=0 0 0 0\r\n"
                                            "[Comp]\r\nName=BoxPart\r\nGrid=10,10\r\nAutoMacroRect=") +
                                    c.rect + "\r\nAutoMacroPinCnt=2\r\n");
    Libraries().messages.clear();
    CircuitDocument doc;
    ASSERT_EQ(LoadCircuitFile(doc, Path("box.cir")), 0);
    ASSERT_EQ(doc.items.size(), 1u);
    ASSERT_TRUE(IsAutoMacroShape(doc.items[0]->def->ShapeRef));
    ASSERT_NE(doc.items[0]->macroBox, nullptr);
    const int32_t* r = doc.items[0]->macroBox->rect;
    EXPECT_EQ(std::vector<int>(r, r + 4), c.read);
    bool warned = false;
    for (const auto& m : Libraries().messages)
      warned |= m.id == 15026 && m.text == "Circuit '" + Path("box.cir") + "' contains illegal coordinates.";
    EXPECT_EQ(warned, c.warned);
  }
}

TEST_F(CircuitFile, CircuitSectionRowsFollowTheVersion) {
  CircuitDocument doc;
  ASSERT_EQ(LoadFixture(*this, doc, "every_section.cir"), 0);
  ASSERT_EQ(WriteCircuitFile(doc, Path("six.cir"), 0x60000), 0);
  const std::string six = AsString(ReadBytes(Path("six.cir")));
  const std::string circuit = six.substr(six.find("[Circuit]"), six.find("\r\n\r\n", six.find("[Circuit]")) - six.find("[Circuit]"));
  // 6.00 has the pin colour where 7.00 has the pin connection font, and
  // none of the 7.00 rows.
  EXPECT_NE(circuit.find("\r\nPin Color=0\r\n"), std::string::npos) << circuit;
  for (const char* key : {"Pin Connection=", "Block Select Color=", "Title_Block_Border=", "Title_Block="})
    EXPECT_EQ(circuit.find(key), std::string::npos) << key;
  // A 7.00 file may still carry the pin colour.
  std::string text = AsString(ReadBytes(Fixture("every_section.cir")));
  text.insert(text.find("Select Box Color="), "Pin Color=7\r\n");
  WriteBytes(Path("pin.cir"), text);
  CircuitDocument withPin;
  ASSERT_EQ(LoadCircuitFile(withPin, Path("pin.cir")), 0);
  EXPECT_EQ(withPin.settings.pinColour, 7);
}

TEST_F(CircuitFile, SchematicLayoutByItsRules) {
  std::string text = AsString(ReadBytes(Fixture("every_section.cir")));
  auto replace = [&](const std::string& from, const std::string& to) {
    ASSERT_NE(text.find(from), std::string::npos) << from;
    text.replace(text.find(from), from.size(), to);
  };
  // Zooms off the table take the nearest step; the view word loses its
  // transient bit 0x02.
  replace("Scale=1\r\nPrinterScale", "Scale=2.4\r\nPrinterScale");
  replace("View=257", "View=259");
  replace("Scale 3=1\r\nGrid=0,0\r\n\r\n[Text Area]", "Scale 3=0.3\r\nGrid=0,0\r\n\r\n[Text Area]");
  WriteBytes(Path("zoom.cir"), text);
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Path("zoom.cir")), 0);
  EXPECT_DOUBLE_EQ(doc.pages[1].panes[3].scale, 0.25);
  EXPECT_DOUBLE_EQ(doc.layout.scale, 0.25);  // the last pane zoom read is the view's zoom
  EXPECT_EQ(doc.layout.view, 0x101);

  // Panes without a zoom of their own keep the view's zoom through a save
  // (they had been written "Scale 0=0" and read back at 25 %), also from a
  // file an earlier save wrote so.
  for (auto& page : doc.pages)
    for (auto& pane : page.panes) pane.scale = 0;
  doc.layout.scale = 2;
  ASSERT_EQ(SaveCircuit(doc, Path("seven.cir")), 0);
  std::string seven = AsString(ReadBytes(Path("seven.cir")));
  EXPECT_EQ(seven.find("\r\nScale 0="), std::string::npos);
  for (int written = 0; written < 2; ++written) {
    CircuitDocument back;
    ASSERT_EQ(LoadCircuitFile(back, Path("seven.cir")), 0);
    EXPECT_DOUBLE_EQ(back.layout.scale, 2) << written;
    EXPECT_DOUBLE_EQ(back.pages[0].panes[0].scale, 0) << written;
    seven.replace(seven.find("\r\nGrid=", seven.find("[Page]")), 2, "\r\nScale 0=0\r\nScale 1=0\r\n");
    WriteBytes(Path("seven.cir"), seven);
  }

  // Older files carry the title-block switches in the view word; 5.20 wrote
  // the zoom 8/3 as 2.
  doc.layout.scale = 8.0 / 3;
  doc.settings.titleBlockBorder = 1;
  doc.settings.titleBlockShown = 0;
  ASSERT_EQ(WriteCircuitFile(doc, Path("five.cir"), 0x50014), 0);
  const std::string five = AsString(ReadBytes(Path("five.cir")));
  EXPECT_NE(five.find("\r\nScale=2\r\n"), std::string::npos);
  EXPECT_NE(five.find("\r\nView=" + std::to_string(0x101 | 0x40) + "\r\n"), std::string::npos);
  ASSERT_EQ(WriteCircuitFile(doc, Path("six.cir"), 0x60000), 0);
  CircuitDocument six;
  ASSERT_EQ(LoadCircuitFile(six, Path("six.cir")), 0);
  EXPECT_EQ(six.settings.titleBlockBorder, 1);
  EXPECT_EQ(six.settings.titleBlockShown, 0);
  EXPECT_EQ(six.layout.view & 0xC0, 0);
}

// Files before 6.00 carry the circuit window's colours and the window
// placements in "FontAndColor" and "Window Placement", where the analysis
// plot window's rows sit among the circuit window's.
TEST_F(CircuitFile, OlderColourAndPlacementSectionsByTheirRules) {
  CircuitDocument doc;
  ASSERT_EQ(LoadFixture(*this, doc, "every_section.cir"), 0);
  doc.settings.wireColour = 12;
  doc.settings.background = 3;
  doc.settings.gridText.height = -13;
  ASSERT_EQ(WriteCircuitFile(doc, Path("five.cir"), 0x50014), 0);
  std::string five = AsString(ReadBytes(Path("five.cir")));
  for (const char* line : {"\r\n[FontAndColor]\r\nCircuit Background=3\r\n", "\r\nWire=12\r\n",
                           "\r\nScaleColor=On\r\n", "\r\n[Window Placement]\r\nCircuit=",
                           // the plot window's placement, from the newer file's "Analysis"
                           "\r\nAnalysis=0,1, -1,-1, -1,-1, 10,10,600,400\r\n"})
    EXPECT_NE(five.find(line), std::string::npos) << line;
  EXPECT_EQ(five.find("[Circuit]"), std::string::npos);

  // Read back, the circuit window's rows are the document's again and the
  // plot window's rows the plot window's, written again by their rules.
  ASSERT_NE(five.find("\r\nAnalysis Grid Color=8\r\n"), std::string::npos);
  five.replace(five.find("\r\nAnalysis Grid Color=8\r\n"), 25, "\r\nAnalysis Grid Color=5\r\n");
  WriteBytes(Path("five.cir"), five);
  CircuitDocument old;
  ASSERT_EQ(LoadCircuitFile(old, Path("five.cir")), 0);
  EXPECT_EQ(old.settings.wireColour, 12);
  EXPECT_EQ(old.settings.background, 3);
  EXPECT_EQ(old.settings.gridText, doc.settings.gridText);
  EXPECT_EQ(old.settings.placement.rcNormalPosition.right, doc.settings.placement.rcNormalPosition.right);
  EXPECT_EQ(old.plotWindow.gridColour, 5);
  EXPECT_EQ(old.plotWindow.placement.rcNormalPosition.right, 600);
  ASSERT_EQ(WriteCircuitFile(old, Path("again.cir"), 0x50014), 0);
  const std::string again = AsString(ReadBytes(Path("again.cir")));
  EXPECT_EQ(again, five) << FirstDifference(five, again);

  // Saved as 7.00 the plot window's rows move into "Analysis", with the
  // per-analysis keys in their own sections, and read back the same.
  ASSERT_EQ(WriteCircuitFile(old, Path("seven.cir"), 0x70000), 0);
  const std::string seven = AsString(ReadBytes(Path("seven.cir")));
  for (const char* line : {"\r\n[Analysis]\r\nWindow Placement=0,1, -1,-1, -1,-1, 10,10,600,400\r\n",
                           "\r\nAnalysis Grid Color=5\r\n", "\r\n[TRANSIENT]\r\nAutoTitle=Yes\r\n",
                           "\r\nSame Y Scales=Yes\r\n"})
    EXPECT_NE(seven.find(line), std::string::npos) << line;
  CircuitDocument reread;
  ASSERT_EQ(LoadCircuitFile(reread, Path("seven.cir")), 0);
  EXPECT_EQ(reread.plotWindow.gridColour, 5);
  EXPECT_EQ(reread.plotWindow.placement.rcNormalPosition.right, 600);
  EXPECT_EQ(reread.plotWindow.analyses[0].reduceDisplay, 3);
}

TEST_F(CircuitFile, PlacementsFromAnotherScreenSizeAreDropped) {
  auto placements = [](const CircuitDocument& d) {
    int n = 0;
    for (const auto& slot : d.raw)
      for (const auto& sec : slot)
        for (const auto& kv : sec.keys) n += kv.first.rfind("Window Placement", 0) == 0;
    for (const auto* p : {&d.settings.placement, &d.settings.placementInAnalysis, &d.settings.placementInProbe,
                          &d.plotWindow.placement, &d.plotWindow.placementInProbe})
      n += p->length != 0;
    return n;
  };
  // Without a window system the screen is the 1024x768 it stands in with.
  CircuitDocument same;
  ASSERT_EQ(LoadFixture(*this, same, "every_section.cir"), 0);  // saved at 1024x768
  EXPECT_EQ(placements(same), 3);  // the circuit window's two and the plot window's
  std::string text = AsString(ReadBytes(Fixture("every_section.cir")));
  const size_t at = text.find("Screen=1024,768");
  ASSERT_NE(at, std::string::npos);
  WriteBytes(Path("wide.cir"), text.replace(at, 15, "Screen=1280,768"));
  CircuitDocument other;
  ASSERT_EQ(LoadCircuitFile(other, Path("wide.cir")), 0);
  EXPECT_EQ(placements(other), 0);
}

TEST_F(CircuitFile, HiddenCopySharesNoListWithTheOriginal) {
  CircuitDocument doc;
  ASSERT_EQ(LoadFixture(*this, doc, "every_section.cir"), 0);
  auto copy = doc.CloneForHidden();
  ASSERT_EQ(copy->items.size(), doc.items.size());
  EXPECT_NE(copy->items[0].get(), doc.items[0].get());
  EXPECT_NE(copy->gridTexts[0].get(), doc.gridTexts[0].get());
  EXPECT_TRUE(copy->hidden);
  // Changing and emptying the copy leaves the original whole.
  copy->items[0]->SetAttr(kAttrValue, "1MEG");
  copy->NewItem(kItemWire);
  copy->items.erase(copy->items.begin());
  copy->gridTexts.clear();
  copy.reset();
  EXPECT_EQ(doc.items.size(), 6u);
  EXPECT_EQ(doc.items[0]->AttrText(kAttrValue), "10k,5%");
  EXPECT_EQ(doc.gridTexts.size(), 3u);
}

}  // namespace
}  // namespace kv::test
