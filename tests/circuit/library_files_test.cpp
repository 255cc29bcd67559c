/*
 * Checks that shape and component libraries are read, converted, saved and found again, from byte
 * images built by hand as well as from the shipped files. A typical test writes an image into the
 * fixture's folder, reads it into a local library object, then saves and rereads it to show that
 * the current format keeps the content. Lookups, messages and the dialog callbacks go through the
 * global Libraries() object, so tests clear its messages before counting them and install
 * callbacks before the read that triggers them. Orientation arithmetic and the fit between pins
 * and drawn leads are checked too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "circuit/component_kind_table.h"
#include "library_fixture.h"
#include "platform/program_folder.h"
#include "platform/window_types.h"

namespace kv::test {
namespace {

// Little-endian bytes written by hand for the fixtures below.
struct Bytes {
  std::string b;
  // The length is passed explicitly because the texts contain zero bytes, at which a plain C
  // string would end.
  Bytes& s(const char* text, size_t n) { b.append(text, n); return *this; }
  // Takes an int so that negative values can be written as they are: -2 becomes the bytes FE FF.
  Bytes& u16(int v) { b.push_back(char(v)); b.push_back(char(v >> 8)); return *this; }
  Bytes& u32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i))); return *this; }
  // A 16-bit length followed by the text without a terminator: "Box" takes 2 + 3 = 5 bytes.
  Bytes& cstr(const std::string& t) { u16(int(t.size())); b += t; return *this; }
  // Pads with zero bytes up to n and cuts a longer text, so the fields after it keep their
  // offsets.
  Bytes& fixed(const std::string& t, size_t n) { std::string f = t; f.resize(n, '\0'); b += f; return *this; }
  // The header is 4 + 4 + 12 + 4 = 24 bytes; the record count or the group tree follows it.
  Bytes& header(const char* kind, uint32_t version) {
    fixed(kind, 4).u32(version);
    return s("Kirvane\0\0\0\0\0", 12).u32(0);
  }
  // Copies the bit pattern instead of converting the value, then writes the low half first.
  Bytes& f64(double d) { uint64_t v; std::memcpy(&v, &d, 8); u32(uint32_t(v)); return u32(uint32_t(v >> 32)); }
};

using LibraryFiles = LibraryFixture;

TEST_F(LibraryFiles, ShapeLibraryHeaderAndRoundTrip) {
  auto bytes = ReadBytes(Path("Standard.shp"));
  // 24 header bytes and a 4-byte count make 28, so a larger file holds at least some shape data.
  ASSERT_GT(bytes.size(), 28u);
  const uint8_t head[] = {'S', 'H', 'P', 0, 11, 0, 0, 0, 'K', 'i', 'r', 'v', 'a', 'n', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes.data(), head, sizeof head), 0);
  ShapeLibrary lib;
  ASSERT_EQ(lib.Read(Path("Standard.shp"), true), 0);
  EXPECT_EQ(lib.shapes.size(), Libraries().shapeLibraries[0]->shapes.size());
  ASSERT_EQ(lib.WriteFile(Path("copy.shp")), 0);
  // Byte equality is stricter than equal content: the writer must also keep the order of the
  // shapes and the padding.
  EXPECT_EQ(ReadBytes(Path("copy.shp")), bytes);
}

TEST_F(LibraryFiles, ComponentLibraryRoundTrip) {
  auto bytes = ReadBytes(Path("Standard.cmp"));
  // The version 0x70000 appears low byte first, as 0, 0, 7, 0.
  const uint8_t head[] = {'C', 'M', 'P', 0, 0, 0, 7, 0, 'K', 'i', 'r', 'v', 'a', 'n', 'e', 0};
  EXPECT_EQ(std::memcmp(bytes.data(), head, sizeof head), 0);
  ComponentLibrary lib;
  ASSERT_EQ(lib.Read(Path("Standard.cmp"), true), 0);
  EXPECT_EQ(lib.definitions.size(), Libraries().componentLibraries[0]->definitions.size());
  ASSERT_EQ(lib.WriteFile(Path("copy.cmp"), kComponentLibraryVersion), 0);
  EXPECT_EQ(ReadBytes(Path("copy.cmp")), bytes);
}

TEST_F(LibraryFiles, ShippedDefinitionsTheProgramLooksUp) {
  // Names the program asks for literally, and the kinds it looks up.
  for (const char* name : {"RESISTOR", "Ground", "Capacitor", "Inductor", "Diode", "NPN", "PNP", "NMOS", "Opamp",
                           "Inverter", "Battery", "Pulse Source", "Sine Source", "V", "I", "NJFET", "PJFET",
                           "GaAsFET", "DNMOS", "DPMOS", "K", "NFI", "User Source", "Tie", "Jumper"}) {
    SCOPED_TRACE(name);
    ComponentDef* d = FindComponentDef(name);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->ShapeRef, nullptr);
    // A failed shape lookup leaves the placeholder and not null, so both checks are needed.
    EXPECT_NE(d->ShapeRef, MissingShape());
    int wanted = d->GetPinCount();
    // A negative count means that the kind alone does not fix the number of pins, and there is
    // nothing to compare.
    if (wanted >= 0) {
      EXPECT_EQ(d->PinCount(), wanted);
    }
  }
  for (int kind : {kKindBattery, kKindResistor, kKindInductor, kKindCapacitor, kKindPulseSource, kKindGround,
                   kKindOpamp})
    EXPECT_NE(FindLibraryComponentOfKind(kind), nullptr) << kind;
}

TEST_F(LibraryFiles, MissingShapeAndPackingRules) {
  // Shape data starts with a 2-byte record count; a record has an 8-byte head before its payload.
  // One record with four 32-bit coordinates therefore takes 2 + 8 + 16 = 26 bytes.
  EXPECT_EQ(MissingShape()->data.size(), 26u);
  EXPECT_EQ(MissingShape()->bounds, (ShapeRect{0, 0, 20, 20}));
  ShapeBuilder b;
  // The line runs from right to left, and the bounds must still come out with left below right.
  b.AddRect(kObjLine, {10, 5, 0, 5});
  Shape s;
  b.Finish(s);
  EXPECT_EQ(s.bounds, (ShapeRect{0, 5, 10, 6}));  // a horizontal line gets height 1
  Shape empty;
  // Without records the data stays empty; not even a record count of zero is written.
  ShapeBuilder().Finish(empty);
  EXPECT_TRUE(empty.data.empty());
  EXPECT_EQ(empty.bounds, ShapeRect{});
}

// The shipped libraries: a set program folder wins; else the file beside
// the program, else the "lib" folder the build writes them to (found
// whatever the case of its name).
TEST(ShippedLibraries, BesideTheProgramOrInItsLibFolder) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kv_shipped_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "lib");
  platform::SetProgramFolderForTest(dir.string());
  Libraries().programFolder.clear();
  const std::string d = dir.string();
  WriteBytes(d + "/lib/STANDARD.CMP", "x");
  WriteBytes(d + "/Standard.shp", "x");
  WriteBytes(d + "/lib/Standard.shp", "x");
  // The path comes back with the file's real spelling, which matters where file names are
  // case-sensitive.
  EXPECT_EQ(DefaultComponentLibraryPath(), d + "/lib/STANDARD.CMP");
  // Both places hold this file, so the result shows that the one beside the program is preferred.
  EXPECT_EQ(DefaultShapeLibraryPath(), d + "/Standard.shp");
  Libraries().programFolder = d + "/lib";
  EXPECT_EQ(DefaultShapeLibraryPath(), d + "/lib/Standard.shp");
  Libraries().programFolder.clear();
  // The folder override and programFolder outlive this test, so both are reset. The checks above
  // are EXPECTs, which lets a failing run reach this cleanup as well.
  platform::SetProgramFolderForTest("");
  std::filesystem::remove_all(dir);
}

TEST(Orientation, ComposeAndRotate) {
  // Rows 1 and 5 of the composition table (parent), columns child 0-7.
  const int row1[8] = {1, 2, 3, 0, 7, 4, 5, 6};
  const int row5[8] = {5, 6, 7, 4, 3, 0, 1, 2};
  for (int c = 0; c < 8; ++c) {
    // The child's orientation is applied first, then the parent's. For parent 1 and child 4, (2,
    // 3) becomes (2, -3) and then (3, 2), which is orientation 7, as row1[4] says.
    EXPECT_EQ(ComposeOrientation(1, c), row1[c]) << c;
    EXPECT_EQ(ComposeOrientation(5, c), row5[c]) << c;
  }
  // Orientation 1 maps (x, y) to (-y, x), and 2 and 3 repeat that turn. Orientation 4 negates y,
  // and 5 to 7 are the turns combined with that mirroring.
  struct Case { int o, x, y; } cases[] = {{0, 2, 3}, {1, -3, 2}, {2, -2, -3}, {3, 3, -2},
                                          {4, 2, -3}, {5, -3, -2}, {6, -2, 3}, {7, 3, 2}};
  for (const auto& c : cases) {
    int x, y;
    RotatePinOffset(c.o, 2, 3, x, y);
    EXPECT_EQ(x, c.x) << c.o;
    EXPECT_EQ(y, c.y) << c.o;
  }
}

TEST(Orientation, NestedShapeCornerStaysAtItsReference) {
  // For every orientation the nested rectangle's transformed corners, taken
  // from the origin, have their top-left at the reference point.
  const ShapeRect r{0, 0, 40, 16};
  for (int o = 0; o < 8; ++o) {
    int32_t ox, oy;
    NestedShapeOrigin(100, 100, o, r, ox, oy);
    // Starts above any coordinate that occurs here, so the first corner replaces it.
    int minX = 1 << 30, minY = 1 << 30;
    for (auto [cx, cy] : {std::pair{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}}) {
      int tx, ty;
      RotatePinOffset(o, cx, cy, tx, ty);
      minX = std::min(minX, ox + tx);
      minY = std::min(minY, oy + ty);
    }
    EXPECT_EQ(minX, 100) << o;
    EXPECT_EQ(minY, 100) << o;
  }
  int32_t ox, oy;
  // Orientation 1 sends the corner (0, 16) to (-16, 0). The leftmost x is then -16, and the origin
  // must be 100 + 16 = 116 to bring it back to 100; no y is negative, so oy stays 100.
  NestedShapeOrigin(100, 100, 1, r, ox, oy);
  EXPECT_EQ(ox, 116);
  EXPECT_EQ(oy, 100);
}

TEST_F(LibraryFiles, OldShapeVersionIsConvertedOnReading) {
  // Version 9: 16-byte names, a text without face name and a nested shape
  // named in a 32-byte payload.
  Bytes textPayload;
  textPayload.u32(0).u32(0).u32(16).u32(8).u16(8).u16(0).s("\0\0", 2).s("Hi\0", 3);
  Bytes ref;
  // The name starts at offset 10 of this old payload, after two 32-bit values and a 16-bit one,
  // and fills it up to 32 bytes. Conversion has to move it to offset 16, where it is read below.
  ref.u32(4).u32(4).u16(1).fixed("Box", 22);
  Bytes data;
  // The leading 2 is the record count. Each record then has its kind, a word and its payload size;
  // a negative kind is a drawn object, a positive one a nested shape.
  data.u16(2).u16(-13).u16(0).u32(uint32_t(textPayload.b.size())).s(textPayload.b.data(), textPayload.b.size());
  data.u16(3).u16(0).u32(32).s(ref.b.data(), 32);
  Bytes box;
  box.u16(1).u16(-2).u16(0).u32(16).u32(0).u32(0).u32(8).u32(8);
  Bytes file;
  file.header("SHP", 9).u32(2);
  file.fixed("Box", 16).u32(0).u32(0).u32(8).u32(8).u32(uint32_t(box.b.size())).s(box.b.data(), box.b.size());
  file.fixed("Label", 16).u32(0).u32(0).u32(16).u32(8).u32(uint32_t(data.b.size())).s(data.b.data(), data.b.size());
  WriteBytes(Path("old.shp"), file.b);

  ShapeLibrary lib;
  ASSERT_EQ(lib.Read(Path("old.shp"), true), 0);
  ASSERT_EQ(lib.shapes.size(), 2u);
  Shape* label = lib.FindShape("label");
  ASSERT_NE(label, nullptr);
  std::vector<ShapeRecord> recs;
  // The collected records point into label->data, so label must stay alive and unchanged while
  // they are used.
  ASSERT_TRUE(ForEachShapeRecord(label->data, [&](const ShapeRecord& r) { recs.push_back(r); return true; }));
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].kind, kObjText);
  EXPECT_STREQ(reinterpret_cast<const char*>(recs[0].payload + kTextFaceOffset), "Arial");
  EXPECT_STREQ(reinterpret_cast<const char*>(recs[0].payload + kTextBodyOffset), "Hi");
  EXPECT_EQ(recs[1].kind, kShapeRef);
  EXPECT_EQ(recs[1].size, kShapeRefPayload);
  EXPECT_STREQ(reinterpret_cast<const char*>(recs[1].payload + 16), "Box");
  // Only the nested shape makes a link; the text record adds none.
  ASSERT_EQ(label->links.size(), 1u);
  EXPECT_EQ(label->links[0].target, lib.FindShape("Box"));

  // Saved in the current version and read again, every shape stays.
  lib.path = Path("new.shp");
  ASSERT_EQ(lib.SaveFile(), 0);
  ShapeLibrary again;
  ASSERT_EQ(again.Read(Path("new.shp"), true), 0);
  EXPECT_EQ(again.version, 11u);
  ASSERT_EQ(again.shapes.size(), 2u);
  // Index 1 is right because saving keeps the file's order, with Label second. Equal data also
  // shows that converted records are not converted again on the next read.
  EXPECT_EQ(again.shapes[1]->data, label->data);
  EXPECT_EQ(again.shapes[1]->bounds, label->bounds);
}

TEST_F(LibraryFiles, HeaderlessVersion8UsesItsIndexTable) {
  // Shape "A" at index 3, a shape at index 0 (dropped), and "B" whose nested
  // reference of kind 3 names the shape entered at index 3.
  Bytes refPayload;
  refPayload.u32(0).u32(0).u16(0).u16(0);
  Bytes bData;
  // The payload carries no name, so the kind, 3, is all that identifies the nested shape.
  bData.u16(1).u16(3).u16(0).u32(12).s(refPayload.b.data(), 12);
  Bytes file;
  // The file starts with its version as a 16-bit word where later files have the "SHP" header.
  file.u16(8).u16(3).u16(5);
  // Each entry begins with its own index. "A" is first in the file but has index 3, so a reader
  // that took the reference as a position would link the wrong shape or none.
  file.u16(3).fixed("A", 16).u32(0).u32(0).u32(1).u32(1).u32(0);
  file.u16(0).fixed("Gone", 16).u32(0).u32(0).u32(1).u32(1).u32(0);
  file.u16(1).fixed("B", 16).u32(0).u32(0).u32(1).u32(1).u32(uint32_t(bData.b.size())).s(bData.b.data(), bData.b.size());
  WriteBytes(Path("shape1.kv5"), file.b);
  ShapeLibrary lib;
  ASSERT_EQ(lib.Read(Path("shape1.kv5"), true), 0);
  ASSERT_EQ(lib.shapes.size(), 2u);
  EXPECT_EQ(lib.FindShape("Gone"), nullptr);
  Shape* b = lib.FindShape("B");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->links.size(), 1u);
  EXPECT_EQ(b->links[0].target, lib.FindShape("A"));
}

// Damaged or foreign files are refused with a message, never read past.
TEST_F(LibraryFiles, BadShapeFilesAreRefused) {
  struct Case { const char* what; std::string bytes; int message; };
  Bytes v12, wrongKind, truncated, hostileCount, hostileLength;
  // One above the current version 11. It has a message of its own, while damaged files share
  // another.
  v12.header("SHP", 12).u32(0);
  wrongKind.header("CMP", 11).u32(0);
  // The record ends after two of its four bounds values.
  truncated.header("SHP", 11).u32(1).cstr("Cut").u32(0).u32(0);
  // A count this large with no data behind it has to be refused by comparing it with what the file
  // holds.
  hostileCount.header("SHP", 11).u32(0x7FFFFFFF);
  // The data length claims almost 2 GB while only two bytes follow.
  hostileLength.header("SHP", 11).u32(1).cstr("X").u32(0).u32(0).u32(1).u32(1).u32(0x7FFFFFF0).u16(1);
  const Case cases[] = {
      {"version 12", v12.b, 14051},
      {"wrong kind", wrongKind.b, 5355},
      {"truncated record", truncated.b, 5355},
      {"count past the data", hostileCount.b, 5355},
      {"length past the data", hostileLength.b, 5355},
      {"shorter than a header", std::string("SHP"), 5355},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so that a count of 1 means this read reported exactly once.
    Libraries().messages.clear();
    WriteBytes(Path("bad.shp"), c.bytes);
    ShapeLibrary lib;
    // The result code is the same for every cause; only the message tells them apart.
    EXPECT_EQ(lib.Read(Path("bad.shp"), true), 15055);
    ASSERT_EQ(Libraries().messages.size(), 1u);
    EXPECT_EQ(Libraries().messages[0].id, c.message);
  }
}

// One current-format definition record of the given version.
Bytes CmpFile(uint32_t version, int kind, const std::string& shape, bool extraWord) {
  Bytes f;
  f.header("CMP", version);
  f.cstr("Component").u16(-1).u16(1).cstr("Parts").u16(0).u16(0);  // root with one group
  f.u32(2);
  // The first definition takes the caller's kind and shape, the second is a plain resistor. If the
  // first is read with the wrong length, the second comes out wrong, which is how the tests notice
  // it.
  for (int i = 0; i < 2; ++i) {
    f.cstr(i == 0 ? shape : "Resistor").u16(i == 0 ? kind : kKindResistor).u16(0x1800).u16(0).u16(0).u16(0);
    f.cstr("memo").u16(1).u16(2).u16(3).u16(4).u16(2).cstr(i == 0 ? "First" : "Second");
    // The positions come first, as X and Y for each pin: the third word, 6, is the X of pin 1.
    f.u16(0).u16(0).u16(6).u16(0).u16(0).u16(0).u16(0).u16(0);
    if (version >= 0x70000) f.f64(0.25).f64(1.5);
    // Left unread, this word would be taken for the length of the next shape name, and the second
    // definition would be lost.
    if (extraWord) f.u16(0xABCD);
  }
  return f;
}

TEST_F(LibraryFiles, ComponentVersion7000aIsReadAndSavedInTheCurrentVersion) {
  WriteBytes(Path("v7a.cmp"), CmpFile(0x7000a, kKindCapacitor, "Capacitor", true).b);
  ComponentLibrary lib;
  ASSERT_EQ(lib.Read(Path("v7a.cmp"), true), 0);
  ASSERT_EQ(lib.definitions.size(), 2u);
  const ComponentDef& first = *lib.definitions[0];
  EXPECT_EQ(first.Name, "First");
  EXPECT_EQ(first.Kind, kKindCapacitor);
  EXPECT_EQ(first.Power, 0.25);
  EXPECT_EQ(first.Cost, 1.5);
  EXPECT_EQ(lib.definitions[1]->Name, "Second");  // the extra word was skipped
  lib.Path = Path("v7a.cmp");
  // Saves over the file just read, so the reread below sees the rewritten version and not the old
  // bytes.
  ASSERT_EQ(lib.Save(), 0);
  ComponentLibrary again;
  ASSERT_EQ(again.Read(Path("v7a.cmp"), true), 0);
  EXPECT_EQ(again.Version, kComponentLibraryVersion);
  ASSERT_EQ(again.definitions.size(), 2u);
  EXPECT_EQ(again.definitions[1]->Name, "Second");
  EXPECT_EQ(again.definitions[0]->Memo, "memo");
  EXPECT_EQ(again.definitions[0]->Pins[1].X, 6);
  ASSERT_EQ(again.Root.Children.size(), 1u);
  EXPECT_EQ(again.Root.Children[0]->Name, "Parts");
}

TEST_F(LibraryFiles, UnknownKindIsDroppedAndTheNextDefinitionLoads) {
  WriteBytes(Path("k.cmp"), CmpFile(0x70000, 200, "Capacitor", false).b);
  ComponentLibrary lib;
  ASSERT_EQ(lib.Read(Path("k.cmp"), true), 0);
  // Dropping the definition does not fail the read, but its whole record must still be consumed to
  // reach the next one.
  ASSERT_EQ(lib.definitions.size(), 1u);
  EXPECT_EQ(lib.definitions[0]->Name, "Second");
}

TEST_F(LibraryFiles, DefinitionWithMissingShapeKeepsItsShapeName) {
  WriteBytes(Path("m.cmp"), CmpFile(0x70000, kKindCapacitor, "NoSuchShape", false).b);
  ComponentLibrary lib;
  ASSERT_EQ(lib.Read(Path("m.cmp"), true), 0);
  EXPECT_EQ(lib.definitions[0]->ShapeName, "NoSuchShape");
  EXPECT_EQ(lib.definitions[0]->ShapeRef, MissingShape());  // drawn as the placeholder
  lib.Path = Path("m.cmp");
  ASSERT_EQ(lib.Save(), 0);
  ComponentLibrary again;
  ASSERT_EQ(again.Read(Path("m.cmp"), false), 0);
  // Saving must write the wanted name and not the placeholder's, or the definition would lose its
  // shape for good.
  EXPECT_EQ(again.definitions[0]->ShapeName, "NoSuchShape");
}

TEST_F(LibraryFiles, BadComponentFilesAreRefused) {
  struct Case { const char* what; std::string bytes; int message; };
  Bytes version, cut, pins, deep;
  version.header("CMP", 0x60000);
  cut = CmpFile(0x70000, kKindCapacitor, "Capacitor", false);
  // The record ends with Power and Cost, 8 bytes each. Cutting 9 removes Cost and the last byte of
  // Power, so the file ends inside a number.
  cut.b.resize(cut.b.size() - 9);
  pins.header("CMP", 0x70000).cstr("Component").u16(-1).u16(0).u32(1);
  // 30000 is the pin count, but only a name follows it, with no pin positions.
  pins.cstr("Resistor").u16(2).u16(0).u16(0).u16(0).u16(0).cstr("").u16(0).u16(0).u16(0).u16(0).u16(30000).cstr("R");
  deep.header("CMP", 0x70000);
  for (int i = 0; i < 20; ++i) deep.cstr("g").u16(i).u16(1);  // groups nested past 12 levels
  const Case cases[] = {{"unknown version", version.b, 14051},
                        {"truncated", cut.b, 5355},
                        {"pin count past the data", pins.b, 5355},
                        {"groups nested too deep", deep.b, 5355}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Libraries().messages.clear();
    WriteBytes(Path("bad.cmp"), c.bytes);
    ComponentLibrary lib;
    EXPECT_EQ(lib.Read(Path("bad.cmp"), true), 15055);
    ASSERT_EQ(Libraries().messages.size(), 1u);
    EXPECT_EQ(Libraries().messages[0].id, c.message);
  }
}

TEST_F(LibraryFiles, LookupOrderAndPlaceholder) {
  // A second library holding "Resistor" too: the earlier library wins.
  int second = LoadComponentLibrary(Path("second.cmp"));
  ComponentDef r;
  r.Kind = kKindResistor;
  r.Name = "Resistor";
  r.Memo = "second";
  Libraries().componentLibraries[size_t(second)]->AddDefinition(r);
  // The memo tells the two apart: the standard Resistor has none, the added one says "second".
  EXPECT_EQ(FindComponentDef("resistor")->Memo, "");
  EXPECT_EQ(FindComponentDef("component not found"), MissingComponent());
  // The second argument is a definition to pass over. For the placeholder it is obeyed and nothing
  // else has that name, unlike the indexed lookup at the end of this test.
  EXPECT_EQ(FindComponentDef("Component Not Found", MissingComponent()), nullptr);
  EXPECT_EQ(FindComponentDef(""), nullptr);
  // With the index built, a definition to pass over is still found by it.
  ComponentDef* first = FindComponentDef("Resistor");
  EXPECT_EQ(FindComponentDef("Resistor", first), first);
}

TEST_F(LibraryFiles, FailedLibraryWriteIsReportedAndKeepsTheFile) {
  auto& lib = *Libraries().componentLibraries[0];
  auto before = ReadBytes(Path("Standard.cmp"));
  lib.Path = Path("no_such_folder/Standard.cmp");
  EXPECT_NE(lib.Save(), 0);
  // This library belongs to the global list, so its path is put back once the failed save has been
  // checked.
  lib.Path = Path("Standard.cmp");
  EXPECT_EQ(ReadBytes(Path("Standard.cmp")), before);
  auto& shapes = *Libraries().shapeLibraries[0];
  shapes.path = Path("no_such_folder/Standard.shp");
  // Drops what the component save may have reported, so the count below covers the shape library
  // alone.
  Libraries().messages.clear();
  EXPECT_EQ(shapes.SaveFile(), 15055);
  EXPECT_EQ(Libraries().messages.size(), 1u);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The files of an old component library: comp1.lib (version 14,
// sub-version 8) names its shapes by position in its companion shape
// library, a headerless version 8 file written as `shapeFile`.
void WriteOldComponentLibrary(const std::string& folder, const std::string& shapeFile) {
  Bytes shapes;
  shapes.u16(8).u16(2).u16(3);
  shapes.u16(1).fixed("Zero", 16).u32(0).u32(0).u32(1).u32(1).u32(0);
  shapes.u16(2).fixed("Box", 16).u32(0).u32(0).u32(8).u32(8).u32(0);
  WriteBytes(folder + "/" + shapeFile, shapes.b);
  Bytes comp;
  comp.u16(14).u16(8);
  comp.cstr("Component").u16(-1).u16(0);
  // Two palette names, the first of them empty, stand between the groups and the definition count.
  comp.u16(2).cstr("").cstr("Palette 1");  // palette names
  comp.u16(1);
  // The first word is the shape's position counted from 0, not the index stored in the shape file:
  // 1 means the second shape, "Box", whose stored index is 2. Taken as an index it would give
  // "Zero".
  comp.u16(1).u16(kKindMacro).u16(0).u16(0).u16(0).u16(0).cstr("").u16(0).u16(0).u16(0).u16(0);
  // One pin whose text is 3 bytes long: the kind letter 'a', then the name "IN".
  comp.u16(1).cstr("Amp").u16(0).u16(0).u16(0).u16(0).u16(3).s("aIN", 3);
  WriteBytes(folder + "/comp1.lib", comp.b);
}

TEST_F(LibraryFiles, OldLayoutTakesShapesFromItsCompanionLibrary) {
  // The companion SHAPE1.lib is old: it is saved under the name the user
  // gives before its shapes are used. The Macro gets pin names shown
  // (sub-version below 9).
  WriteOldComponentLibrary(folder.string(), "SHAPE1.lib");
  std::vector<std::string> asked;
  // The callbacks hold references to locals of this test, so they are valid only while it runs.
  Libraries().answer = [&](unsigned, const std::string& text) { asked.push_back(text); return int(platform::IDOK); };
  std::vector<std::string> dialogs;
  Libraries().chooseFile = [&](bool open, const std::string& title, const std::string& filter, const std::string& proposed) {
    dialogs.push_back((open ? "open " : "save ") + title + " " + filter + " " + proposed);
    return Path("shapes1.shp");
  };
  ComponentLibrary lib;
  ASSERT_EQ(lib.Read(Path("comp1.lib"), true), 0);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "An old file,'" + Path("SHAPE1.lib") +
                          "', has been loaded.\n It must be saved with a different file name before continuing.");
  // The proposed name is the old one with its extension replaced, in the same folder.
  EXPECT_EQ(dialogs, (std::vector<std::string>{"save Save Shape File As Shape (*.SHP)|*.shp| " + Path("SHAPE1.SHP")}));
  ASSERT_EQ(Libraries().shapeLibraries.size(), 2u);
  EXPECT_EQ(Libraries().shapeLibraries[1]->path, Path("shapes1.shp"));
  ShapeLibrary converted;
  ASSERT_EQ(converted.Read(Path("shapes1.shp"), true), 0);
  EXPECT_EQ(converted.version, 11u);
  ASSERT_EQ(lib.definitions.size(), 1u);
  const ComponentDef& amp = *lib.definitions[0];
  EXPECT_EQ(amp.Name, "Amp");
  ASSERT_NE(amp.ShapeRef, nullptr);
  EXPECT_EQ(amp.ShapeRef->name, "Box");
  // The definition must point into the registered library, not merely at a shape of equal name;
  // `converted` above is a separate copy.
  EXPECT_EQ(amp.ShapeRef, Libraries().shapeLibraries[1]->FindShape("Box"));
  EXPECT_EQ(amp.PinStoredName(0), "IN");
  EXPECT_TRUE(amp.Mask & kMaskPinNames);
  // Saved in the current format it keeps the definition and its shape name.
  lib.Path = Path("converted.cmp");
  ASSERT_EQ(lib.Save(), 0);
  ComponentLibrary again;
  ASSERT_EQ(again.Read(Path("converted.cmp"), true), 0);
  ASSERT_EQ(again.definitions.size(), 1u);
  EXPECT_EQ(again.definitions[0]->ShapeName, "Box");
  EXPECT_EQ(again.definitions[0]->PinStoredName(0), "IN");
}

// At start-up an old library is saved under the name the user gives, in
// the current version, and used from there; declined or unreadable, it is
// dropped and the others load.
TEST_F(LibraryFiles, StartUpConvertsOldLibrariesOrDropsThem) {
  Bytes old;
  old.header("SHP", 10).u32(1).fixed("Box", 16).u32(0).u32(0).u32(8).u32(8).u32(0);
  WriteBytes(Path("old.shp"), old.b);
  // Three bytes, shorter than a header, so this library cannot be read at all.
  WriteBytes(Path("bad.shp"), "SHP");
  const struct {
    int answer;
    std::vector<std::string> loaded;
  } cases[] = {
      {platform::IDOK, {"Standard.shp", "new.shp"}},
      {platform::IDCANCEL, {"Standard.shp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // A file left by the accepted case would make the exists check below meaningless.
    std::filesystem::remove(Path("new.shp"));
    Libraries().shapeLibraries.clear();
    // The unreadable library comes before the old one, so the result also shows that loading goes
    // on after a failure.
    for (const char* name : {"Standard.shp", "bad.shp", "old.shp"}) AddShapeLibrary(Path(name));
    Libraries().answer = [&](unsigned, const std::string&) { return c.answer; };
    Libraries().chooseFile = [&](bool, const std::string&, const std::string&, const std::string&) {
      return Path("new.shp");
    };
    // Dropped libraries do not make start-up fail; the result is 0 in both cases.
    EXPECT_EQ(LoadShapeLibraries(), 0);
    std::vector<std::string> loaded;
    for (const auto& lib : Libraries().shapeLibraries) loaded.push_back(std::filesystem::path(lib->path).filename().string());
    EXPECT_EQ(loaded, c.loaded);
    EXPECT_EQ(std::filesystem::exists(Path("new.shp")), c.answer == platform::IDOK);
    if (c.answer == platform::IDOK) {
      ShapeLibrary converted;
      ASSERT_EQ(converted.Read(Path("new.shp"), true), 0);
      EXPECT_EQ(converted.version, 11u);
      ASSERT_NE(FindShape("Box"), nullptr);
    }
  }
}

TEST_F(LibraryFiles, OldLayoutCompanionFoundOrRefused) {
  struct Case {
    const char* what;
    const char* shapeFile;     // where the companion's shapes are
    const char* openAnswer;    // the "Open Shape" dialog's choice ("" cancels)
    int convertAnswer;         // to "It must be saved with a different file name"
    const char* saveAnswer;    // the save dialog's choice
    int result;
    std::vector<std::string> dialogs;
  };
  const std::vector<Case> cases = {
      {"companion under another name, chosen", "old.kv5", "old.kv5", platform::IDOK, "new.shp", 0,
       {"open Open Shape", "save Save Shape File As"}},
      {"a name already loaded is asked again", "old.kv5", "old.kv5", platform::IDOK, "Standard.shp", 0,
       {"open Open Shape", "save Save Shape File As", "save File has already been loaded enter a new name"}},
      {"Open Shape cancelled", "old.kv5", "", platform::IDOK, "new.shp", 15055, {"open Open Shape"}},
      {"conversion declined", "SHAPE1.lib", "", platform::IDCANCEL, "new.shp", 15055, {}},
      {"no name given for the conversion", "SHAPE1.lib", "", platform::IDOK, "", 15055,
       {"save Save Shape File As"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With SHAPE1.lib gone, only the cases that write it again find their companion without
    // asking.
    std::filesystem::remove(Path("SHAPE1.lib"));
    std::filesystem::remove(Path("new.shp"));
    WriteOldComponentLibrary(folder.string(), c.shapeFile);
    while (Libraries().shapeLibraries.size() > 1) RemoveShapeLibrary(1);
    std::vector<std::string> dialogs;
    int saves = 0;
    Libraries().answer = [&](unsigned, const std::string&) { return c.convertAnswer; };
    Libraries().chooseFile = [&](bool open, const std::string& title, const std::string& filter, const std::string&) {
      dialogs.push_back((open ? "open " : "save ") + title);
      if (open) {
        EXPECT_EQ(filter, "Shape (*.SHP)|*.shp|Old Shape (shape*.kv5)|shape*.kv5|");
        // An empty path stands for a cancelled dialog.
        return std::string(*c.openAnswer ? Path(c.openAnswer) : "");
      }
      // The second save dialog gets a name not loaded yet.
      return std::string(!*c.saveAnswer ? "" : saves++ ? Path("new.shp") : Path(c.saveAnswer));
    };
    ComponentLibrary lib;
    EXPECT_EQ(lib.Read(Path("comp1.lib"), true), c.result);
    // Comparing the whole list also proves that no further dialog appears, for example that
    // declining the conversion asks for no file name.
    EXPECT_EQ(dialogs, c.dialogs);
    if (c.result == 0) {
      ASSERT_EQ(Libraries().shapeLibraries.size(), 2u);
      // A name already loaded is refused and asked for again, so both successful cases end up with
      // new.shp.
      EXPECT_EQ(Libraries().shapeLibraries[1]->path, Path("new.shp"));
      ASSERT_EQ(lib.definitions.size(), 1u);
      ASSERT_NE(lib.definitions[0]->ShapeRef, nullptr);
      EXPECT_EQ(lib.definitions[0]->ShapeRef->name, "Box");
    } else {
      EXPECT_EQ(Libraries().shapeLibraries.size(), 1u) << "nothing of the old library is kept";
    }
  }
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The ends of the leads a shape draws (line ends, open polyline ends, block
// pin ends), nested shapes included, in shape units.
void LeadEnds(const Shape& shape, int ox, int oy, std::vector<std::pair<int, int>>& out, int depth = 0) {
  ForEachShapeRecord(shape.data, [&](const ShapeRecord& r) {
    const uint8_t* p = r.payload;
    if (r.kind == kObjLine) {
      out.push_back({ox + PayloadI32(p, 0), oy + PayloadI32(p, 4)});
      out.push_back({ox + PayloadI32(p, 8), oy + PayloadI32(p, 12)});
    } else if (r.kind == kObjPolyOpen) {
      // Points start at offset 20 and take 8 bytes each, so with n = 3 the last one is at 20 + 8 *
      // 2 = 36. The inner points are corners, not ends.
      int n = PayloadI16(p, 0);
      out.push_back({ox + PayloadI32(p, 20), oy + PayloadI32(p, 24)});
      out.push_back({ox + PayloadI32(p, 20 + 8 * (n - 1)), oy + PayloadI32(p, 24 + 8 * (n - 1))});
    } else if (r.kind == kShapeRef && depth < 4) {
      // The nested shape is found by name across the loaded libraries. The depth limit also ends
      // the recursion if a shape contains itself.
      Shape* target = FindShape(reinterpret_cast<const char*>(p + 16));
      // Ends are only shifted, never turned, so a nested shape is followed only when the word at
      // offset 8 is 0. Its top-left bound lands on the reference point: with a reference x of 24
      // and bounds.left of 8, its origin is 16.
      if (target && target != MissingShape() && PayloadI16(p, 8) == 0)
        LeadEnds(*target, ox + PayloadI32(p, 0) - target->bounds.left, oy + PayloadI32(p, 4) - target->bounds.top,
                 out, depth + 1);
    }
    // Returning true keeps the walk going, so records of other kinds are passed over.
    return true;
  });
}

TEST_F(LibraryFiles, ShippedPinsLieOnTheEndsOfTheirLeads) {
  for (const auto& d : Libraries().componentLibraries[0]->definitions) {
    SCOPED_TRACE(d->Name);
    std::vector<std::pair<int, int>> ends;
    LeadEnds(*d->ShapeRef, 0, 0, ends);
    for (const auto& pin : d->Pins) {
      // One pin unit is 8 shape units: a pin at X 6 must meet a lead end at exactly 48, without
      // tolerance.
      std::pair<int, int> at{pin.X * 8, pin.Y * 8};
      EXPECT_NE(std::find(ends.begin(), ends.end(), at), ends.end()) << "pin at " << pin.X << "," << pin.Y;
    }
  }
}

}  // namespace
}  // namespace kv::test
