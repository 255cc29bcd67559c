#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../common/file_size_limit.h"
#include "../common/folder_events.h"
#include "netlist/binary_library.h"
#include "netlist/netlist_circuit.h"
#include "core/safe_save.h"
#include "netlist/netlist_messages.h"
#include "platform/files.h"
#include "platform/program_folder.h"

using namespace kv;

namespace {

// Little-endian file images built by hand, field by field, as the format
// describes them.
struct Bytes {
  std::string b;
  Bytes& I16(int v) { b += char(v & 0xFF); b += char((v >> 8) & 0xFF); return *this; }
  Bytes& I32(int64_t v) { for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF); return *this; }
  Bytes& F32(float f) { uint32_t u; std::memcpy(&u, &f, 4); return I32(u); }
  Bytes& U32(uint32_t u) { return I32(u); }
  Bytes& F64(double d) { uint64_t u; std::memcpy(&u, &d, 8); for (int i = 0; i < 8; ++i) b += char((u >> (8 * i)) & 0xFF); return *this; }
  Bytes& Text(const std::string& s, size_t width) { std::string t = s; t.resize(width, '\0'); b += t; return *this; }
  Bytes& Header(int32_t version) { Text("LBR", 4); I32(version); Text("Kirvane", 12); return I32(0); }
  Bytes& Counted(const std::string& s) { I16(int(s.size())); b += s; return *this; }
};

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

double Param(const LibraryModel& m, const char* name) {
  return m.values[size_t(FindModelParameter(m.row, name))].number;
}

constexpr uint32_t kOldUnset = 0x5D88D14B;


}  // namespace

TEST(BinaryLibrary, SaveAndLoadAgainKeepsEverything) {
  std::string folder = platform::UseTemporaryProgramFolder();
  BinaryModelLibrary lib;
  const int rows[] = {kModelD, kModelNPN, kModelNMOS8, kModelDOUTPUT, kModelOPA};
  for (int row : rows) {
    LibraryModel* m = lib.AddModel(row);
    std::snprintf(m->name, sizeof m->name, "M%d", row);
    std::snprintf(m->memo, sizeof m->memo, "memo of row %d", row);
    for (int i = 0; i < ModelType(row).shownCount; ++i) {
      if (ModelType(row).params[i].kind == kParamState) m->values[size_t(i)].state = '1';
      else m->values[size_t(i)].number = 0.5 + i * 1.25e-3;
    }
  }
  lib.models[1].values[3].number = kModelUnset;
  std::string path = folder + "/MODELS.LBR";
  ASSERT_EQ(lib.SaveLibrary(path), 0);
  std::string first = ReadAll(path);
  EXPECT_EQ(first.substr(0, 8), std::string("LBR\0\x0B\0\x06\0", 8));
  BinaryModelLibrary back;
  ASSERT_EQ(back.LoadLibrary(path, false), 0);
  ASSERT_EQ(back.models.size(), lib.models.size());
  for (size_t k = 0; k < lib.models.size(); ++k) {
    EXPECT_STREQ(back.models[k].name, lib.models[k].name);
    EXPECT_STREQ(back.models[k].memo, lib.models[k].memo);
    EXPECT_EQ(back.models[k].row, lib.models[k].row);
    for (size_t i = 0; i < lib.models[k].values.size(); ++i)
      EXPECT_EQ(std::memcmp(&back.models[k].values[i], &lib.models[k].values[i], 8), 0) << k << " " << i;
  }
  ASSERT_EQ(back.SaveLibrary(path), 0);
  EXPECT_EQ(ReadAll(path), first);
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
    EXPECT_EQ(entry.path().filename().string().find("$$TEMP$$"), std::string::npos) << entry.path();
}

TEST(BinaryLibrary, CurrentVersionWithFewerParametersKeepsDefaults) {
  std::string folder = platform::UseTemporaryProgramFolder();
  // A file written when the diode had only IS, N and a name we no longer know.
  Bytes f;
  f.Header(0x6000B).Text("", 256).I32(1).I32(kModelD).I32(3).Counted("IS").Counted("OLDP").Counted("N");
  f.I32(1).I16(24).Text("DOLD", 24).I16(kModelD).Text("old", 42).F64(3e-15).F64(99).F64(1.7);
  WriteAll(folder + "/OLD.LBR", f.b);
  BinaryModelLibrary lib;
  ASSERT_EQ(lib.LoadLibrary(folder + "/OLD.LBR", false), 0);
  ASSERT_EQ(lib.models.size(), 1u);
  EXPECT_DOUBLE_EQ(Param(lib.models[0], "IS"), 3e-15);
  EXPECT_DOUBLE_EQ(Param(lib.models[0], "N"), 1.7);
  EXPECT_DOUBLE_EQ(Param(lib.models[0], "CJO"), 0);
  EXPECT_DOUBLE_EQ(Param(lib.models[0], "VJ"), 1);   // table default
  EXPECT_EQ(Param(lib.models[0], "T_ABS"), kModelUnset);
}

TEST(BinaryLibrary, VersionFiveIsConvertedAndTheOldFileKept) {
  std::string folder = platform::UseTemporaryProgramFolder();
  // RES in version 5: R TC1 TC2 TCE and the four temperatures (no NM).
  Bytes f;
  f.I16(5).I16(1).I16(0);
  f.I16(8 * 4).Text("R&1", 24).I16(kModelRES).Text("a resistor", 42);
  f.F32(2.5f).F32(0.001f).F32(0).F32(0).U32(kOldUnset).U32(kOldUnset).U32(kOldUnset).U32(kOldUnset);
  std::string path = folder + "/MODELS.LBR";
  WriteAll(path, f.b);
  WriteAll(folder + "/MODELS.A", "an older backup");
  EXPECT_TRUE(ProbeLibraryFile(path));
  BinaryModelLibrary lib;
  // The library keeps its name all the time: the converted file replaces
  // the old one in one rename (the old file had been renamed to its backup
  // first, leaving the library's name to no file for a moment).
  EXPECT_EQ(kvtest::EventsOn(folder, "MODELS.LBR", [&] { ASSERT_EQ(lib.LoadLibrary(path, false), 0); }),
            std::vector<std::string>{"moved in"});
  ASSERT_EQ(lib.models.size(), 1u);
  const LibraryModel& m = lib.models[0];
  EXPECT_STREQ(m.name, "R_1");  // made an identifier
  EXPECT_DOUBLE_EQ(Param(m, "R"), 2.5);
  EXPECT_DOUBLE_EQ(Param(m, "TC1"), 0.001);  // 6 significant digits of the float
  EXPECT_DOUBLE_EQ(Param(m, "NM"), 1);       // new parameter at its default
  EXPECT_EQ(Param(m, "T_MEASURED"), kModelUnset);
  // The existing backup is left alone; the next free letter keeps the old file.
  EXPECT_EQ(ReadAll(folder + "/MODELS.A"), "an older backup");
  EXPECT_EQ(ReadAll(folder + "/MODELS.B"), f.b);
  EXPECT_EQ(lib.backupPath, folder + "/MODELS.B");
  BinaryModelLibrary again;
  ASSERT_EQ(again.LoadLibrary(path, false), 0);
  EXPECT_EQ(again.loadedVersion, 0x6000B);
  EXPECT_DOUBLE_EQ(Param(again.models[0], "R"), 2.5);
}

TEST(BinaryLibrary, VersionFourPTypeMemoAndOldOrders) {
  std::string folder = platform::UseTemporaryProgramFolder();
  Bytes f;
  f.I16(4).I16(2).I16(0);
  // NPN row with a p-type memo: 40 floats, BF first, then BR.
  f.I16(40 * 4).Text("QP1", 10).I16(kModelNPN).Text("PNP switch", 42);
  f.F32(123).F32(4);
  for (int i = 2; i < 40; ++i) f.F32(0);
  // CORE in the version 4 order: AREA PATH GAP - MS ALPHA A C K.
  f.I16(9 * 4).Text("K1", 10).I16(kModelCORE).Text("core", 42);
  f.F32(0.5f).F32(4).F32(0).F32(77).F32(380000).F32(0.001f).F32(20).F32(0.05f).F32(30);
  std::string path = folder + "/V4.LBR";
  WriteAll(path, f.b);
  BinaryModelLibrary lib;
  ASSERT_EQ(lib.LoadLibrary(path, false), 0);
  ASSERT_EQ(lib.models.size(), 2u);
  EXPECT_EQ(lib.models[0].row, kModelPNP);
  EXPECT_DOUBLE_EQ(Param(lib.models[0], "BF"), 123);
  EXPECT_DOUBLE_EQ(Param(lib.models[0], "BR"), 4);
  EXPECT_DOUBLE_EQ(Param(lib.models[1], "MS"), 380000);
  EXPECT_DOUBLE_EQ(Param(lib.models[1], "ALPHA"), 0.001);
  EXPECT_DOUBLE_EQ(Param(lib.models[1], "K"), 30);
  EXPECT_EQ(platform::FileExists(folder + "/V4.A"), 0);
}

TEST(BinaryLibrary, Version60001MosKeepsNewParametersAtDefaults) {
  std::string folder = platform::UseTemporaryProgramFolder();
  Bytes f;
  f.Header(0x60001).Text("", 256).I32(1);
  f.I16(56 * 8).Text("MN", 24).I16(kModelNMOS).Text("", 42);
  for (int i = 0; i < 56; ++i) f.F64(i == 1 ? 0.75 : (i == 52 ? 0.5 : kModelUnset));
  WriteAll(folder + "/M.LBR", f.b);
  BinaryModelLibrary lib;
  ASSERT_EQ(lib.LoadLibrary(folder + "/M.LBR", false), 0);
  ASSERT_EQ(lib.models.size(), 1u);
  EXPECT_DOUBLE_EQ(Param(lib.models[0], "VTO"), 0.75);
  EXPECT_DOUBLE_EQ(Param(lib.models[0], "T_MEASURED"), 0.5);  // old slot 52
  EXPECT_EQ(Param(lib.models[0], "NLEV"), kModelUnset);
  EXPECT_DOUBLE_EQ(Param(lib.models[0], "GDSNOI"), 1);
}

// Each row: file contents and the code a load gives.
struct BadFile { std::string bytes; int code; };

TEST(BinaryLibrary, BadFilesAreRefusedWithoutHarm) {
  std::string folder = platform::UseTemporaryProgramFolder();
  Bytes truncated;
  truncated.Header(0x6000B).Text("", 256).I32(1).I32(kModelD).I32(31);
  Bytes hugeBlock;
  hugeBlock.I16(5).I16(1).I16(0).I16(30000).Text("X", 24).I16(kModelD).Text("", 42);
  Bytes hugeCount;
  hugeCount.Header(0x6000B).Text("", 256).I32(0).I32(0x7FFFFFFF);
  const BadFile cases[] = {
    {"* just a text\n.MODEL X D\n", 5355},
    {std::string("SHP\0\x0B\0\0\0Kirvane\0\0\0\0\0\0\0\0\0", 24), 5355},
    {std::string("LBR\0\x09\0\x09\0Kirvane\0\0\0\0\0\0\0\0\0", 24), 5355},
    {truncated.b, 5355},
    {hugeBlock.b, 5355},
    {hugeCount.b, 5355},
    {"", 5355},
  };
  for (const BadFile& c : cases) {
    std::string path = folder + "/BAD.LBR";
    WriteAll(path, c.bytes);
    NetlistMessages().Reset();
    BinaryModelLibrary lib;
    EXPECT_EQ(lib.LoadLibrary(path, false), c.code);
    EXPECT_TRUE(lib.models.empty());
    EXPECT_EQ(ReadAll(path), c.bytes);  // never rewritten
    EXPECT_EQ(lib.LoadLibrary(path, true), 15055);
    ASSERT_FALSE(NetlistMessages().collected.empty());
    EXPECT_EQ(NetlistMessages().collected.back().id, c.code);
    EXPECT_EQ(NetlistMessages().collected.back().Detail("File"), path);
  }
  BinaryModelLibrary missing;
  EXPECT_EQ(missing.LoadLibrary(folder + "/NONE.LBR", false), 16000 + ENOENT);
}

TEST(BinaryLibrary, SortRemovesDuplicatesAndOrdersNaturally) {
  BinaryModelLibrary lib;
  const char* names[] = {"Q2N2222", "Q2N906", "", "q2n906", "Q10"};
  for (const char* n : names) std::strcpy(lib.AddModel(kModelNPN)->name, n);
  std::strcpy(lib.AddModel(kModelD)->name, "D1");
  lib.SortModels();
  ASSERT_EQ(lib.models.size(), 4u);
  EXPECT_STREQ(lib.models[0].name, "D1");  // row order first
  EXPECT_STREQ(lib.models[1].name, "Q2N906");  // digit runs compare by value
  EXPECT_STREQ(lib.models[2].name, "Q2N2222");
  EXPECT_STREQ(lib.models[3].name, "Q10");
  EXPECT_EQ(lib.FindModelIndex("q2n2222", kModelNPN), 1);
  EXPECT_EQ(lib.CountModelsOfType(kModelNPN), 3);
}

TEST(BinaryLibrary, NoFreeBackupLetterLeavesTheOldFileAlone) {
  std::string folder = platform::UseTemporaryProgramFolder();
  Bytes f;
  f.I16(5).I16(1).I16(0);
  f.I16(8 * 4).Text("R1", 24).I16(kModelRES).Text("", 42);
  for (int i = 0; i < 8; ++i) f.F32(1);
  std::string path = folder + "/FULL.LBR";
  WriteAll(path, f.b);
  for (char c = 'A'; c <= 'Z'; ++c) WriteAll(folder + "/FULL." + c, std::string(1, c));
  BinaryModelLibrary lib;
  ASSERT_EQ(lib.LoadLibrary(path, false), 0);
  EXPECT_EQ(lib.models.size(), 1u);  // read all the same
  EXPECT_TRUE(lib.backupPath.empty());
  EXPECT_EQ(ReadAll(path), f.b);     // not converted: no backup could be kept
  for (char c = 'A'; c <= 'Z'; ++c) EXPECT_EQ(ReadAll(folder + "/FULL." + c), std::string(1, c));
}

// A version-5 library whose conversion cannot be saved (the disk is full):
// the old file stays as it was, no backup of it is left, and the models read
// serve, with a warning, through the model search as well.
TEST(BinaryLibrary, ConversionThatCannotBeSavedStillServes) {
  std::string folder = platform::UseTemporaryProgramFolder();
  Bytes f;
  f.I16(5).I16(1).I16(0);
  f.I16(8 * 4).Text("RW", 24).I16(kModelRES).Text("a resistor", 42);
  f.F32(3.0f).F32(0).F32(0).F32(0).U32(kOldUnset).U32(kOldUnset).U32(kOldUnset).U32(kOldUnset);
  const std::string base = folder + "/" + std::string(46, 'O');
  const std::string path = base + ".LBR";
  WriteAll(path, f.b);
  NetlistMessages().Reset();
  BinaryModelLibrary lib;
  {
    // Files may grow to 100 bytes, as a disk that is nearly full takes
    // them: the converted library's 400 bytes cannot be written.
    kvtest::FileSizeLimit full(100);
    ASSERT_EQ(lib.LoadLibrary(path, true), 0);
  }
  ASSERT_EQ(lib.models.size(), 1u);
  EXPECT_DOUBLE_EQ(Param(lib.models[0], "R"), 3.0);
  EXPECT_EQ(ReadAll(path), f.b);
  EXPECT_TRUE(lib.backupPath.empty());
  EXPECT_NE(platform::FileExists(base + ".A"), 0);
  ASSERT_EQ(NetlistMessages().collected.size(), 1u);
  EXPECT_EQ(NetlistMessages().collected[0].id, 15008);
  EXPECT_EQ(NetlistMessages().collected[0].severity, 'W');
  // The model search of a circuit finds the model in it.
  NetlistMessages().Reset();
  NetlistCircuit c;
  c.RegisterGlobalInclude();
  int index = 0, err = 0;
  c.FindLoadedLibrary(path, 0, &index, false);
  EXPECT_GE(c.FindOrLoadModel(kModelRES, 1, "RW", &err), 0);
  EXPECT_EQ(err, 0);
}


TEST(BinaryLibrary, NamesOfEditedAndCopiedModels) {
  struct Typed { const char* typed; const char* kept; };
  for (const Typed& t : {Typed{"my model-1", "my_model_1"}, Typed{"  Q2N2222  ", "Q2N2222"}, Typed{"a.b/c", "a_b_c"},
                         Typed{"", ""}})
    EXPECT_EQ(MakeIdentifier(t.typed), t.kept) << t.typed;

  BinaryModelLibrary lib;
  auto add = [&](int row, const std::string& name) {
    std::snprintf(lib.AddModel(row)->name, 24, "%s", name.c_str());
  };
  add(kModelNPN, "Q2N2222");
  // Into its own library: "_copy", then numbers after it.
  EXPECT_EQ(CopyModelName(lib, kModelNPN, "Q2N2222", true), "Q2N2222_copy");
  add(kModelNPN, "Q2N2222_copy");
  EXPECT_EQ(CopyModelName(lib, kModelNPN, "Q2N2222", true), "Q2N2222_copy1");
  add(kModelNPN, "q2n2222_COPY1");  // names compare without regard to case
  EXPECT_EQ(CopyModelName(lib, kModelNPN, "Q2N2222", true), "Q2N2222_copy2");
  // Another type has names of its own; another library keeps the name.
  EXPECT_EQ(CopyModelName(lib, kModelPNP, "Q2N2222_copy", false), "Q2N2222_copy");
  EXPECT_EQ(CopyModelName(lib, kModelNPN, "Q2N2222", false), "Q2N22221");
  // A long name is cut to 18 characters before "_copy"; when numbers would
  // make it 23 characters or more, "new", "new1", ...
  const std::string longName = "ABCDEFGHIJKLMNOPQRSTUVW";
  add(kModelD, longName);
  EXPECT_EQ(CopyModelName(lib, kModelD, longName, true), "ABCDEFGHIJKLMNOPQR_copy");
  add(kModelD, "ABCDEFGHIJKLMNOPQR_copy");
  EXPECT_EQ(CopyModelName(lib, kModelD, longName, true), "new");
  add(kModelD, "new");
  EXPECT_EQ(CopyModelName(lib, kModelD, longName, true), "new1");
}

// The SPICE text of a library read by the netlist reader gives every model
// with the values the library holds.
TEST(BinaryLibrary, SpiceTextReadsBackTheSameParameters) {
  std::string folder = platform::UseTemporaryProgramFolder();
  SetLibraryFolders({folder});
  NetlistMessages().Reset();
  BinaryModelLibrary lib;
  const int rows[] = {kModelD, kModelNPN, kModelNMOS, kModelRES, kModelLPNP};
  for (int row : rows) {
    LibraryModel* m = lib.AddModel(row);
    std::snprintf(m->name, sizeof m->name, "M%d", row);
    std::snprintf(m->memo, sizeof m->memo, "memo %d", row);
  }
  auto set = [&](int k, const char* name, double v) {
    lib.models[size_t(k)].values[size_t(FindModelParameter(lib.models[size_t(k)].row, name))].number = v;
  };
  set(0, "IS", 2.52e-9);
  set(0, "RS", 0.568);
  set(0, "CJO", 1.23456789012345e-12);
  set(1, "BF", 416.4);
  set(1, "VAF", 74.03);
  set(1, "IS", 14.34e-15);
  set(2, "VTO", 1.7);
  set(2, "KP", 20.78e-6);
  set(3, "R", 2.5);
  LibraryModel* unnamed = lib.AddModel(kModelD);  // written only with a name
  unnamed->values[1].number = 1e-3;

  const std::string text = LibrarySpiceText(lib, "parts.lbr", "Acme", "Jo", "12/16/26");
  EXPECT_EQ(text.rfind("*****\n* parts.lbr Acme Jo\n* 12/16/26\n*****\n*** memo 1\n.MODEL M1 D (", 0), 0u) << text;
  EXPECT_EQ(text.find("M38"), std::string::npos) << "LPNP is not a type of the library window";
  EXPECT_EQ(text.find('\r'), std::string::npos);
  std::ofstream(folder + "/parts.lib") << text;

  NetlistCircuit c;
  c.RegisterGlobalInclude();
  ASSERT_EQ(c.ReadSpiceText("t\n.LIB parts.lib\n", "t.ckt"), 0);
  for (size_t k = 0; k + 2 < lib.models.size(); ++k) {
    const LibraryModel& m = lib.models[k];
    int error = 0;
    const int entry = c.FindOrLoadModel(m.row == kModelNMOS ? kModelNMOS : m.row, 1, m.name, &error);
    ASSERT_GE(entry, 0) << m.name;
    NetlistModelRecord* r = c.ResolveModels(-1, entry, false, false);
    ASSERT_NE(r, nullptr) << m.name;
    for (int i = 0; i < ModelType(m.row).shownCount; ++i) {
      if (ModelType(m.row).params[i].kind != kParamNumber || !(ModelType(m.row).params[i].flags & kParamWritten)) continue;
      const double want = m.values[size_t(i)].number, got = r->values[i].number;
      if (want == kModelUnset) continue;  // the reader may give an unset parameter its working value
      EXPECT_NEAR(got, want, std::abs(want) * 1e-14) << m.name << " " << ModelType(m.row).params[i].name;
    }
  }
  SetLibraryFolders({});
}
