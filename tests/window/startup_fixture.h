// The program started with its own start-up hooks (settings, libraries) in
// a fresh temporary program folder; every message box it shows is recorded
// in `shown` and answered OK.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "app/main_frame.h"
#include "app/startup_libraries.h"
#include "circuit/library_state.h"
#include "netlist/netlist_circuit.h"
#include "platform/dialog.h"
#include "platform/program_folder.h"
#include "platform/win_app.h"
#include "ui/message_dialog.h"
#include "ui/ui_state.h"
#include "program_state.h"

namespace kv::test {

using namespace kv::platform;
namespace fs = std::filesystem;

// The libraries the build generated beside the test programs (build/lib).
inline fs::path BuiltLibraryFolder() {
  SetProgramFolderForTest("");
  return fs::path(ProgramFolder()).parent_path() / "lib";
}

class StartupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    built_ = BuiltLibraryFolder();
    ASSERT_TRUE(fs::exists(built_ / "Standard.cmp")) << "build the kv_standard_libraries target first";
    folder_ = UseTemporaryProgramFolder();
    shown.clear();
    // SetUp also starts a test's next program afresh.
    ResetProgramState();
    old_ = SetModalRunner([this](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) shown.push_back(m->Message().text ? m->Message().text : "");
      d.EndDialog(IDOK);
      return IDOK;
    });
    InstallStartupHooks();
  }
  void TearDown() override {
    if (CMainFrame* f = GetMainFrame()) {
      GetPreferences().quitWarning = 0;
      GetPreferences().fileWarning = 0;
      f->SendMessage(WM_CLOSE);
    }
    DiscardPostedMessages();
    ClearQuit();
    RemoveStartupHooks();
    SetModalRunner(old_);
    Libraries().Reset();
    SetLibraryFolders({});
    SetProgramFolderForTest("");
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // Installs the shipped files into `sub` of the temporary program folder.
  void Install(const std::string& sub) {
    fs::create_directories(fs::path(folder_) / sub);
    for (const char* name : {"Standard.shp", "Standard.cmp", "NOM.LIB", "Standard.pkg", "default.san"})
      fs::copy_file(built_ / name, fs::path(folder_) / sub / name, fs::copy_options::overwrite_existing);
  }
  void Spoil(const std::string& relative) {
    std::ofstream(fs::path(folder_) / relative, std::ios::binary | std::ios::trunc) << "not a library\r\n";
  }

  fs::path built_;
  std::string folder_;
  std::vector<std::string> shown;
  ModalRunner old_;
};

}  // namespace kv::test
