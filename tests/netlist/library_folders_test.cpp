// The library folders are the program's one folder list for libraries and
// includes (what the settings' ModelLibPath holds): a library a deck names
// is found in the folders that list names, then in the program folder and
// its "lib", whoever looks (the model reader or a digital part's FILE=).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../common/collected_messages.h"
#include "core/file_paths.h"
#include "engine/sim_options.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "platform/message_sink.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

namespace {

TEST(LibraryFolders, AreTheProgramsLibraryFolderList) {
  const std::string folder = kv::platform::UseTemporaryProgramFolder();
  const std::string mine = kv::platform::JoinPath(folder, "mine");
  std::filesystem::create_directories(mine);
  std::ofstream(kv::platform::JoinPath(mine, "mine.lib")) << "* mine\n.model DM D(IS=1e-14)\n";
  kv::SetDirectory(kv::kDirLibrary, ("/no/such/folder;" + mine).c_str());
  EXPECT_EQ(kv::LibraryFolders(), (std::vector<std::string>{"/no/such/folder", mine}));

  kv::ResetSimOptions();
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  EXPECT_EQ(kv::BuildCircuit(c, "folders\n.lib mine.lib\nD1 a 0 DM\nV1 a 0 0.6\n.op\n.end\n", "deck.cir"), 0)
      << kvtest::Messages();
  kv::ReleaseBuild(c);

  kv::SetLibraryFolders({folder});
  EXPECT_STREQ(kv::GetDirectory(kv::kDirLibrary), folder.c_str());
  kv::SetLibraryFolders({});
  kv::platform::SetProgramFolderForTest("");
  std::filesystem::remove_all(folder);
}

// A stimulus file a digital part names without a folder is found in the
// program's own "lib" folder although the user's list does not name it.
TEST(LibraryFolders, DigitalFilesFallBackToTheProgramFolder) {
  const std::string folder = kv::platform::UseTemporaryProgramFolder();
  const std::string lib = kv::platform::JoinPath(folder, "lib");
  std::filesystem::create_directories(lib);
  kv::SetLibraryFolders({"/no/such/folder"});
  const std::string deck =
      "stimulus\nU1 FSTIM(2) $G_DPWR $G_DGND P Q IO FILE=|counts.stm| SIGNAMES=A B\n"
      "U2 DAC(2) $G_DPWR $G_DGND out ref 0 P Q BACK IO\n.MODEL BACK UDAC (TSWTY=1N)\n.MODEL IO UIO ()\n"
      "V1 ref 0 4\nR1 out 0 1K\n.tran 1n 400n\n.end\n";
  // The missing file's message is the program's; nobody needs to see it.
  kv::platform::SetMessageCollector([](const kv::platform::MessageOutput&, void*) { return 0; }, nullptr);
  for (bool present : {false, true}) {
    if (present) std::ofstream(kv::platform::JoinPath(lib, "counts.stm")) << "A B\n\n0 00\n100ns 11\n";
    kv::ResetSimOptions();
    kv::NetlistMessages().Reset();
    kv::NetlistCircuit c;
    const int code = kv::BuildCircuit(c, deck, "deck.cir");
    kv::ReleaseBuild(c);
    if (present) EXPECT_EQ(code, 0) << kvtest::Messages();
    else EXPECT_NE(code, 0);  // "File not found", so the look-up above is the fallback's
  }
  kv::platform::SetMessageCollector(nullptr, nullptr);
  kv::SetLibraryFolders({});
  kv::platform::SetProgramFolderForTest("");
  std::filesystem::remove_all(folder);
}

// An installed program's master library may not be changed: the libraries
// the user adds to it are named by the user's own master library (NOM.LIB in
// "user" of the user's data folder), which every circuit reads right after
// the program's. A model and a subcircuit of the user's are found (they
// were not: "Can't find subckt AUDBUF"), and a model both define is the
// program's, which comes first.
TEST(LibraryFolders, TheUsersMasterLibraryIsReadAfterTheProgramsOwn) {
  namespace fs = std::filesystem;
  const std::string folder = kv::platform::UseTemporaryProgramFolder();
  const fs::path program = fs::path(folder) / "share", data = fs::path(folder) / "data";
  fs::create_directories(program / "lib");
  std::ofstream(program / "lib/NOM.LIB") << "* the program's\n.MODEL DSAME D(IS=1E-14)\n";
  kv::platform::SetProgramFolderForTest(program.string(), data.string());
  fs::create_directories(data / "library");
  fs::create_directories(data / "user");
  kv::SetLibraryFolders({(data / "library").string()});
  std::ofstream(data / "library/mine.lib") << "* the user's\n.MODEL DMINE D(IS=2E-14)\n.MODEL DSAME D(IS=3E-14)\n"
                                             ".SUBCKT AUDBUF IN OUT\nR1 IN OUT 1K\n.ENDS\n";
  std::ofstream(data / "user/NOM.LIB") << ".lib \"mine.lib\"\n";

  kv::ResetSimOptions();
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  EXPECT_EQ(kv::BuildCircuit(c, "user's parts\nV1 a 0 0.6\nD1 a 0 DMINE\nD2 a 0 DSAME\nX1 a b AUDBUF\nR2 b 0 1K\n"
                                ".op\n.end\n", "deck.cir"),
            0)
      << kvtest::Messages();
  struct Case { const char* model; fs::path file; };
  for (const Case& k : {Case{"DMINE", data / "library/mine.lib"}, Case{"DSAME", program / "lib/NOM.LIB"}}) {
    std::string source = "(none)";
    for (const auto& e : c.modelTable.entries)
      if (e.name == k.model) source = e.source;
    EXPECT_EQ(source, k.file.string()) << k.model;
  }
  kv::ReleaseBuild(c);
  kv::SetLibraryFolders({});
  kv::platform::SetProgramFolderForTest("");
  std::filesystem::remove_all(folder);
}

}  // namespace
