#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <utime.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <map>

#include "circuit/component_kind_table.h"
#include "netlist/binary_library.h"
#include "netlist/build_driver.h"
#include "netlist/model_library.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "platform/files.h"
#include "platform/program_folder.h"

using namespace kv;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

void SetTime(const std::string& path, long t) {
  utimbuf times{t, t};
  utime(path.c_str(), &times);
}

struct Folder {
  std::string path = platform::UseTemporaryProgramFolder();
  Folder() {
    NetlistMessages().Reset();
    SetLibraryFolders({path});
  }
  std::string File(const std::string& name) const { return path + "/" + name; }
};

int FindModel(NetlistCircuit& c, int row, const std::string& name) {
  int err = 0;
  return c.FindOrLoadModel(row, 1, name, &err);
}

}  // namespace

TEST(ModelLibrary, IndexFileNames) {
  EXPECT_EQ(MakeIndexFileName("/lib/MODELS.LIB"), "/lib/MODELS_LIB.INX");
  EXPECT_EQ(MakeIndexFileName("/lib/NOM.LIB"), "/lib/NOM_LIB.INX");
  EXPECT_EQ(MakeIndexFileName("/lib/plain"), "/lib/plain.INX");
  EXPECT_NE(FallbackIndexFileName("/a/NOM.LIB"), FallbackIndexFileName("/b/NOM.LIB"));
}

TEST(ModelLibrary, EveryMasterLibraryModelResolves) {
  Folder f;
  WriteAll(f.File("NOM.LIB"), ReadAll(std::string(KV_SOURCE_DIR) + "/lib/NOM.LIB"));
  NetlistCircuit c;
  c.RegisterGlobalInclude();
  c.analysisActive = true;  // range checks on
  int index = 0;
  ASSERT_EQ(c.FindLoadedLibrary("", 0, &index, false), 0);
  ASSERT_EQ(c.SearchLibraries(1, "D1N4148", 1, nullptr), 0);
  IndexImage* image = c.libraryLists[0][0].image;
  ASSERT_NE(image, nullptr);
  int models = 0;
  for (const IndexRecord& r : image->records) {
    if (r.kind != kIndexModel) continue;
    ++models;
    SCOPED_TRACE(r.text);
    int e = FindModel(c, r.row, r.text);
    ASSERT_GE(e, 0);
    EXPECT_NE(c.ResolveModels(-1, e, false, false), nullptr);
  }
  EXPECT_GT(models, 50);
  for (const char* sub : {"ATODDEFAULT", "DTOADEFAULT", "DIGIFPWR"}) {
    std::string path;
    EXPECT_GE(c.SearchLibraries(-1, sub, 2, nullptr, &path), 0) << sub;
  }
  EXPECT_TRUE(NetlistMessages().collected.empty());
  // The interface subcircuit bodies read as element lines.
  std::string text = ReadAll(f.File("NOM.LIB")), bodies = "bodies\n";
  for (size_t p = 0, e; p < text.size(); p = e + 1) {
    e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    std::string line = text.substr(p, e - p);
    if (line.rfind(".SUBCKT", 0) != 0 && line.rfind(".ENDS", 0) != 0 && line.rfind(".MODEL", 0) != 0 &&
        line.rfind("+", 0) != 0)
      bodies += line + "\n";
  }
  NetlistCircuit b;
  ASSERT_EQ(b.ReadSpiceText(bodies, "NOM.LIB"), 0);
  ASSERT_NE(b.FindPartByName("O0", 1), nullptr);
  EXPECT_EQ(b.FindPartByName("O0", 1)->nodes.size(), 3u);
  EXPECT_EQ(*b.FindPartByName("N0", 1)->Attribute("I/O MODEL"), "IO_STD");
  EXPECT_NE(b.FindPartByName("VDPWR", 1), nullptr);
}

TEST(ModelLibrary, ModelFoundInCircuitThenTextLibraryThenBinaryLibrary) {
  Folder f;
  WriteAll(f.File("NOM.LIB"), "* master\n.LIB extra.lib\n.MODEL DA D (IS=1E-15)\n.MODEL QS PNP (BF=77)\n");
  WriteAll(f.File("extra.lib"), "* included library\n.SUBCKT S1 A B\n.MODEL DA D (IS=5E-15)\n.ENDS\n"
                                ".MODEL DB D (IS=2E-15)\n");
  BinaryModelLibrary lbr;
  LibraryModel* m = lbr.AddModel(kModelD);
  std::strcpy(m->name, "DC");
  for (int i = 0; i < ModelType(kModelD).shownCount; ++i) m->values[size_t(i)].number = ModelType(kModelD).params[i].defaultValue;
  m->values[1].number = 3e-15;
  ASSERT_EQ(lbr.SaveLibrary(f.File("parts.lbr")), 0);

  NetlistCircuit c;
  c.RegisterGlobalInclude();
  ASSERT_EQ(c.ReadSpiceText("t\n.MODEL DA D (IS=9E-15)\n.LIB parts.lbr\n", "t.ckt"), 0);
  auto is = [&](const char* name) {
    int e = FindModel(c, kModelD, name);
    if (e < 0) return -1.0;
    NetlistModelRecord* r = c.ResolveModels(-1, e, false, false);
    return r ? r->values[1].number : -2.0;
  };
  EXPECT_DOUBLE_EQ(is("DA"), 9e-15);   // the circuit's own statement first
  EXPECT_DOUBLE_EQ(is("DB"), 2e-15);   // from a library the master library includes
  EXPECT_DOUBLE_EQ(is("DC"), 3e-15);   // from the binary library
  EXPECT_EQ(is("DZ"), -1.0);
  // A model inside a subcircuit of a library is not indexed.
  EXPECT_TRUE(platform::FileExists(f.File("NOM_LIB.INX")) == 0);
  // LPNP falls back to a PNP model of that name.
  EXPECT_GE(FindModel(c, kModelLPNP, "QS"), 0);
  EXPECT_TRUE(NetlistMessages().collected.empty());
}

TEST(ModelLibrary, IndexRebuiltWhenTheLibraryTimeChanges) {
  Folder f;
  std::string lib = f.File("NOM.LIB");
  WriteAll(lib, "* v1\n.MODEL D1 D (IS=1E-15)\n");
  SetTime(lib, 1000000);
  {
    NetlistCircuit c;
    c.RegisterGlobalInclude();
    int index = 0;
    c.FindLoadedLibrary("", 0, &index, false);
    EXPECT_GE(FindModel(c, kModelD, "D1"), 0);
  }
  std::string index1 = ReadAll(f.File("NOM_LIB.INX"));
  ASSERT_FALSE(index1.empty());
  EXPECT_EQ(index1[0], kIndexFormatComplete);
  // New contents, new time: the next search rebuilds the index.
  WriteAll(lib, "* v2\n.MODEL D2 D (IS=2E-15)\n");
  SetTime(lib, 2000000);
  NetlistCircuit c;
  c.RegisterGlobalInclude();
  int index = 0;
  c.FindLoadedLibrary("", 0, &index, false);
  EXPECT_GE(FindModel(c, kModelD, "D2"), 0);
  EXPECT_LT(FindModel(c, kModelD, "D1"), 0);
  EXPECT_NE(ReadAll(f.File("NOM_LIB.INX")), index1);
  // The library itself was never written to.
  struct stat st{};
  stat(lib.c_str(), &st);
  EXPECT_EQ(st.st_mtime, 2000000);
}

// A library saved again within the second its index was made: the index
// tells the two versions apart by the time's nanoseconds and by the size.
TEST(ModelLibrary, IndexRebuiltWhenTheLibraryChangesWithinASecond) {
  Folder f;
  const std::string lib = f.File("NOM.LIB");
  auto setTime = [&](long ns) {
    const timespec times[2] = {{1000000, ns}, {1000000, ns}};
    utimensat(AT_FDCWD, lib.c_str(), times, 0);
  };
  struct Version {
    const char* text;
    long ns;
    const char* model;  // the model only this version holds
  };
  // The second version keeps the first one's time to the nanosecond but
  // not its size; the third keeps the second's size but not its time.
  const Version kVersions[] = {
      {"* v1\n.MODEL D1 D (IS=1E-15)\n", 100, "D1"},
      {"* v2\n.MODEL D22 D (IS=2E-15)\n", 100, "D22"},
      {"* v3\n.MODEL D33 D (IS=3E-15)\n", 200, "D33"},
  };
  for (const Version& v : kVersions) {
    WriteAll(lib, v.text);
    setTime(v.ns);
    NetlistCircuit c;
    c.RegisterGlobalInclude();
    int index = 0;
    c.FindLoadedLibrary("", 0, &index, false);
    for (const Version& other : kVersions)
      EXPECT_EQ(FindModel(c, kModelD, other.model) >= 0, &other == &v) << v.text << " " << other.model;
  }
}

TEST(ModelLibrary, UnwritableLibraryFolderKeepsTheIndexInTheProgramFolder) {
  Folder f;
  std::string libFolder = f.File("shared");
  platform::CreateFolders(libFolder);
  WriteAll(libFolder + "/MODELS.LIB", ".MODEL DR D (IS=4E-15)\n");
  std::string before = ReadAll(libFolder + "/MODELS.LIB");
  // A folder the index cannot be written to: read-only, and (for a user who
  // writes anywhere) the index name taken by a folder.
  chmod(libFolder.c_str(), 0555);
  if (geteuid() == 0) {
    chmod(libFolder.c_str(), 0755);
    platform::CreateFolders(libFolder + "/MODELS_LIB.INX");
  }
  NetlistCircuit c;
  c.RegisterGlobalInclude();
  int index = 0;
  c.FindLoadedLibrary(libFolder + "/MODELS.LIB", 0, &index, false);
  EXPECT_GE(FindModel(c, kModelD, "DR"), 0);
  platform::FileStatus st;
  platform::GetFileStatus(libFolder + "/MODELS_LIB.INX", st);
  EXPECT_TRUE(!st.exists || st.isDirectory);
  EXPECT_EQ(platform::FileExists(FallbackIndexFileName(libFolder + "/MODELS.LIB")), 0);
  EXPECT_EQ(ReadAll(libFolder + "/MODELS.LIB"), before);
  chmod(libFolder.c_str(), 0755);
}

TEST(ModelLibrary, DamagedIndexIsRebuiltAndBadLibrariesReport) {
  Folder f;
  std::string lib = f.File("NOM.LIB");
  WriteAll(lib, ".MODEL D1 D\n");
  // An interrupted build (format word -1), a truncated index and one of the
  // older form (word 5) are rebuilt.
  for (std::string bad : {std::string("\xFF\xFF\x01\x00\x00\x00", 6), std::string("\x06\x00\x09", 3), std::string("\x05\x00\x00\x00\x00\x00", 6), std::string()}) {
    WriteAll(f.File("NOM_LIB.INX"), bad);
    NetlistCircuit c;
    c.RegisterGlobalInclude();
    int index = 0;
    c.FindLoadedLibrary("", 0, &index, false);
    EXPECT_GE(FindModel(c, kModelD, "D1"), 0);
    EXPECT_EQ(ReadAll(f.File("NOM_LIB.INX"))[0], kIndexFormatComplete);
  }
  // A library with a bad .MODEL or a stray .ENDS gives its message and no index.
  struct Case { const char* text; int id; };
  for (Case k : {Case{".MODEL X FOO\n", 11855}, Case{"* t\n.ENDS\n", 10931}}) {
    NetlistMessages().Reset();
    WriteAll(lib, k.text);
    SetTime(lib, 3000000 + k.id);
    NetlistCircuit c;
    c.RegisterGlobalInclude();
    int index = 0, err = 0;
    c.FindLoadedLibrary("", 0, &index, false);
    EXPECT_LT(c.FindOrLoadModel(kModelD, 1, "D1", &err), 0);
    EXPECT_EQ(err, 15055);
    ASSERT_FALSE(NetlistMessages().collected.empty());
    EXPECT_EQ(NetlistMessages().collected.front().id, k.id);
    EXPECT_FALSE(NetlistMessages().collected.front().Detail("File:").empty());
  }
}

TEST(ModelLibrary, IndexImageRoundTrip) {
  IndexImage img;
  img.records.push_back({kIndexTextFile, 1234, "/x/A.LIB", 0, -1, -1, -1});
  img.records.push_back({kIndexModel, 0, "Q1", 0, 2, 100, 7});
  img.records.push_back({kIndexSubckt, 0, "AMP", 0, -1, 200, 9});
  img.records.push_back({kIndexParam, 0, "", 0, -1, 300, 11});
  img.records.push_back({kIndexBinaryLibrary, 99, "/x/B.LBR", 0, -1, -1, -1});
  img.records.push_back({kIndexModel, 0, "D9", 0, 1, -1, -1});
  std::vector<uint8_t> bytes = img.Serialize(kIndexFormatComplete);
  // Hand-computed size: header 6; text file 1+12+2+8+1 (time, nanoseconds,
  // size); model 1+2+2+1+8; subckt 1+2+3+8; param 1+8; binary file
  // 1+12+2+8+1; binary model 1+2+2+1.
  EXPECT_EQ(bytes.size(), 6u + 24 + 14 + 14 + 9 + 24 + 6);
  IndexImage back;
  ASSERT_TRUE(back.Parse(bytes));
  ASSERT_EQ(back.records.size(), 6u);
  EXPECT_EQ(back.records[1].position, 100);
  EXPECT_EQ(back.records[1].line, 7);
  EXPECT_EQ(back.records[5].row, 1);
  EXPECT_EQ(back.records[5].position, -1);
  bytes.resize(bytes.size() - 3);
  EXPECT_FALSE(back.Parse(bytes));
}

TEST(ModelLibrary, ReadOnlyLibraryFileGetsNoIndexBesideIt) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  Folder f;
  std::string lib = f.File("LOCKED.LIB");
  WriteAll(lib, ".MODEL DL D (IS=6E-15)\n");
  chmod(lib.c_str(), 0444);
  NetlistCircuit c;
  c.RegisterGlobalInclude();
  int index = 0;
  c.FindLoadedLibrary(lib, 0, &index, false);
  EXPECT_GE(FindModel(c, kModelD, "DL"), 0);
  EXPECT_NE(platform::FileExists(f.File("LOCKED_LIB.INX")), 0);
  EXPECT_EQ(platform::FileExists(FallbackIndexFileName(lib)), 0);
  chmod(lib.c_str(), 0644);
}

TEST(ModelLibrary, LibraryParametersAndFileRecords) {
  Folder f;
  WriteAll(f.File("NOM.LIB"), "* lib\n.PARAM VSUP=12\n.FUNC HALF(X) {X/2}\n.SUBCKT S A\n.PARAM INNER=1\n.ENDS\n.LIB more.lib\n");
  WriteAll(f.File("more.lib"), ".PARAM TWO=2\n");
  NetlistCircuit c;
  c.RegisterGlobalInclude();
  int index = 0, err = 0;
  c.FindLoadedLibrary("", 0, &index, false);
  EXPECT_EQ(c.SearchLibraries(-1, "", 7, &err), -1);
  EXPECT_EQ(err, 0);
  std::string out;
  ASSERT_EQ(c.symbols.ExpandText(out, 1, "{VSUP+HALF(TWO)}", false), 0);
  EXPECT_EQ(out, "{12+((2)/2)}");
  EXPECT_EQ(c.symbols.FindEntry("INNER", 0), nullptr);  // inside a subcircuit: not a library parameter
  EXPECT_EQ(c.SearchLibraries(-1, f.File("more.lib"), 13, &err), 0);
  EXPECT_EQ(c.SearchLibraries(-1, f.File("other.lib"), 13, &err), -1);
}

// An index that can be written nowhere (beside the library nor in the
// program folder: a full disk, or folders the program may not change): the
// index built in memory still finds the library's models, with a warning.
TEST(ModelLibrary, IndexThatCannotBeWrittenStillServes) {
  Folder f;
  const std::string lib = f.File("MODELS.LIB");
  WriteAll(lib, "* models\n.MODEL DW D (IS=5E-15)\n.PARAM PW=4\n");
  // Folders where the index files would go take their names.
  platform::CreateFolders(MakeIndexFileName(lib));
  platform::CreateFolders(FallbackIndexFileName(lib));
  NetlistCircuit c;
  c.RegisterGlobalInclude();
  int index = 0;
  c.FindLoadedLibrary(lib, 0, &index, false);
  const int e = FindModel(c, kModelD, "DW");
  ASSERT_GE(e, 0);
  EXPECT_NE(c.ResolveModels(-1, e, false, false), nullptr);
  ASSERT_EQ(NetlistMessages().collected.size(), 1u);
  EXPECT_EQ(NetlistMessages().collected[0].id, 15008);
  EXPECT_EQ(NetlistMessages().collected[0].severity, 'W');
}


// The search requests over every library and over one: model names of a row
// (LPNP lists the PNP ones too), a .MACRO statement, a subcircuit or a model
// in the one library named by its list index, and one library's .PARAM
// statements processed in the scope the request passes.
TEST(ModelLibrary, SearchRequestsOverAllLibrariesOrOne) {
  Folder f;
  WriteAll(f.File("NOM.LIB"), "* lib\n.MODEL QA NPN (BF=100)\n.MODEL QB PNP\n.MODEL DA D\n"
                              ".MACRO AMP amp.mac\n.SUBCKT S1 A B\nR1 A B 1K\n.ENDS\n");
  WriteAll(f.File("second.lib"), "* two\n.MODEL QC PNP\n.SUBCKT S2 A\nR1 A 0 1K\n.ENDS\n.PARAM LOCALP=3\n");
  NetlistCircuit c;
  c.RegisterGlobalInclude();
  int nom = 0, second = 0, err = 0;
  c.FindLoadedLibrary("", 0, &nom, false);
  c.FindLoadedLibrary(f.File("second.lib"), 0, &second, false);

  struct NamesCase { int row; int request; std::vector<std::string> names; } lists[] = {
      {kModelNPN, kSearchModelNames, {"QA"}},
      {kModelPNP, kSearchModelNamesCombo, {"QB", "QC"}},
      {kModelLPNP, kSearchModelNames, {"QB", "QC"}},
      {kModelD, kSearchModelNames, {"DA"}},
  };
  for (const auto& k : lists) {
    std::vector<std::string> names;
    EXPECT_EQ(c.SearchLibraries(k.row, "", k.request, &err, nullptr, nullptr, &names), -1);
    EXPECT_EQ(names, k.names) << k.row;
  }

  std::string text;
  EXPECT_EQ(c.SearchLibraries(-1, "AMP", kSearchMacro, &err, &text), 0);
  EXPECT_EQ(text, "AMP.MAC");  // what the statement names after the macro
  long at = nom;
  EXPECT_GT(c.SearchLibraries(-1, "AMP", kSearchMacroInLibrary, &err, &text, &at), 0);
  EXPECT_EQ(text, f.File("NOM.LIB"));
  at = second;
  EXPECT_EQ(c.SearchLibraries(-1, "AMP", kSearchMacroInLibrary, &err, &text, &at), -1);

  // One library: S2 lives in the second, S1 only in the first.
  std::string path;
  at = second;
  EXPECT_GT(c.SearchLibraries(-1, "S2", kSearchSubcktInLibrary, &err, &path, &at), 0);
  EXPECT_EQ(path, f.File("second.lib"));
  at = second;
  EXPECT_EQ(c.SearchLibraries(-1, "S1", kSearchSubcktInLibrary, &err, &path, &at), -1);
  at = nom;
  EXPECT_EQ(c.SearchLibraries(kModelPNP, "QC", kSearchModelInLibrary, &err, nullptr, &at), -1);
  at = second;
  const int entry = c.SearchLibraries(kModelPNP, "QC", kSearchModelInLibrary, &err, nullptr, &at);
  ASSERT_GE(entry, 0);
  EXPECT_EQ(c.modelTable.entries[size_t(entry)].name, "QC");

  // The second library's .PARAM, processed in the scope passed.
  at = 1;
  EXPECT_EQ(c.SearchLibraries(-1, f.File("second.lib"), kSearchParamsInLibrary, &err, nullptr, &at), -1);
  EXPECT_EQ(err, 0);
  std::string out;
  ASSERT_EQ(c.symbols.ExpandText(out, 1, "{LOCALP}", false), 0);
  EXPECT_EQ(out, "{3}");
}

// A transistor of a text deck whose model is a PNP, PMOS or P-channel JFET
// of the master library takes that polarity, as one of the deck's own
// models gives it (the library was searched before it was on the list).
TEST(ModelLibrary, ATextDeckTakesThePolarityOfAMasterLibraryModel) {
  Folder f;
  WriteAll(f.File("NOM.LIB"), ReadAll(std::string(KV_SOURCE_DIR) + "/lib/NOM.LIB"));
  NetlistCircuit c;
  // (Q3's QLPNP is a lateral PNP of the library: a PNP too.)
  const std::string deck = "polarity\nV1 a 0 -1\nR1 a b 1k\nQ1 0 0 b Q2N3906\nM1 0 b b b PMOS1\nJ1 0 b b J2N5460\n"
                           "Q2 b b 0 Q2N2222\nQ3 0 0 b QLPNP\n.dc V1 -1 0 1\n.end\n";
  ASSERT_EQ(BuildCircuit(c, deck, "deck.cir"), 0) << (NetlistMessages().collected.empty() ? "" : NetlistMessages().collected[0].text);
  std::map<std::string, int> kinds;
  for (const SpicePart& p : c.parts)
    if (const std::string* name = p.Attribute("PART")) kinds[*name] = p.kind;
  EXPECT_EQ(kinds["Q1"], kKindPnp);
  EXPECT_EQ(kinds["M1"], kKindPmos);
  EXPECT_EQ(kinds["J1"], kKindPjfet);
  EXPECT_EQ(kinds["Q2"], kKindNpn);
  EXPECT_EQ(kinds["Q3"], kKindPnp);
  ReleaseBuild(c);
}
