// Start-up with the libraries: the shipped shape and component libraries
// (as the build makes them) load without a word; a library that cannot be
// read is reported and dropped, and the start goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "startup_fixture.h"
#include "app/main_app.h"
#include "app/main_frame.h"
#include "app/startup_libraries.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/shape_library.h"
#include "netlist/model_types.h"
#include "netlist/netlist_circuit.h"
#include "netlist/parameter_limits.h"
#include "platform/dialog.h"
#include "platform/program_folder.h"
#include "platform/win_app.h"
#include "platform/window_class.h"
#include "ui/document_frames.h"
#include "ui/message_dialog.h"
#include "ui/ui_state.h"

using namespace kv;
using namespace kv::platform;
namespace fs = std::filesystem;

namespace {

using StartupTest = test::StartupFixture;

TEST_F(StartupTest, ShippedLibrariesLoadWithoutAMessage) {
  // Beside the program and in its "lib" folder, as the build lays them out.
  for (const std::string sub : {"", "lib"}) {
    SCOPED_TRACE("folder '" + sub + "'");
    TearDown();
    SetUp();
    Install(sub);
    {
      CMainApp app;
      app.checkSingleInstance = false;
      ASSERT_TRUE(app.InitInstance());
      PumpPendingMessages();
      EXPECT_TRUE(shown.empty()) << shown.front();
      ASSERT_EQ(Libraries().shapeLibraries.size(), 1u);
      ASSERT_EQ(Libraries().componentLibraries.size(), 1u);
      ComponentDef* resistor = FindComponentDef("Resistor");
      ASSERT_NE(resistor, nullptr);
      EXPECT_EQ(resistor->ShapeRef, FindShape("Resistor"));
      // The master model library is found by its bare name.
      std::string nom = (fs::path(folder_) / sub / "NOM.LIB").lexically_normal().string();
      EXPECT_EQ(fs::path(MakeLibraryFileName("")).lexically_normal().string(), nom);
      EXPECT_EQ(GetAppState().exitCode, 0);
    }
    // Closing the main window releases the libraries.
    GetPreferences().quitWarning = 0;
    GetMainFrame()->SendMessage(WM_CLOSE);
    EXPECT_TRUE(Libraries().componentLibraries.empty());
  }
}

// A library that cannot be read is reported and dropped; the start goes on
// with the others (a SPICE text still runs, a schematic's parts show as
// placeholders).
TEST_F(StartupTest, LibraryFailures) {
  // Each row: the file spoilt or removed, a piece of the one message shown,
  // and the shape and component libraries left loaded.
  struct Case {
    const char* file;
    bool remove;
    const char* message;
    size_t shapes, components;
  };
  const Case cases[] = {
      {"Standard.cmp", false, "Standard.cmp", 1, 0},
      {"Standard.cmp", true, "Standard.cmp", 1, 0},
      {"Standard.shp", false, "Standard.shp", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.remove ? " removed" : " spoilt"));
    TearDown();
    SetUp();
    Install("");
    if (c.remove) fs::remove(fs::path(folder_) / c.file);
    else Spoil(c.file);
    CMainApp app;
    app.checkSingleInstance = false;
    EXPECT_TRUE(app.InitInstance());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(c.message), std::string::npos) << shown[0];
    EXPECT_EQ(GetAppState().fatalError, 0);
    EXPECT_EQ(Libraries().shapeLibraries.size(), c.shapes);
    ASSERT_EQ(Libraries().componentLibraries.size(), c.components);
    if (c.components) {
      // Without its shape a component draws as the placeholder.
      EXPECT_EQ(FindComponentDef("Resistor")->ShapeRef, MissingShape());
    } else {
      EXPECT_EQ(FindComponentDef("Resistor"), nullptr);
    }
    GetPreferences().quitWarning = 0;
    GetMainFrame()->SendMessage(WM_CLOSE);
  }
}

// The settings' "Component Files" name the user's own libraries: they load
// before the shipped one (a name both hold is found in the user's first);
// one that cannot be read is reported and the others still load.
TEST_F(StartupTest, ComponentFilesOfTheSettingsLoad) {
  struct Case {
    const char* section;          // the lines of "Component Files"
    std::vector<std::string> loaded;  // the libraries' file names, in order
    const char* message;          // a piece of the one message, or null
  };
  const Case cases[] = {
      {"Mine=mine.cmp\n", {"mine.cmp", "Standard.cmp"}, nullptr},
      {"Mine=mine.cmp\nBroken=broken.cmp\n", {"mine.cmp", "Standard.cmp"}, "broken.cmp"},
      {"; Old=old.cmp\nShipped=Standard.cmp\n", {"Standard.cmp"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    TearDown();
    SetUp();
    Install("");
    fs::copy_file(fs::path(folder_) / "Standard.cmp", fs::path(folder_) / "mine.cmp");
    Spoil("broken.cmp");
    std::ofstream(fs::path(folder_) / "krvn.dat", std::ios::binary)
        << "[Main]\nFileType=KRVN.DAT\nVersion=7.00\n\n[Component Files]\n" << c.section;
    CMainApp app;
    app.checkSingleInstance = false;
    ASSERT_TRUE(app.InitInstance());
    std::vector<std::string> loaded;
    for (const auto& lib : Libraries().componentLibraries) loaded.push_back(fs::path(lib->Path).filename().string());
    EXPECT_EQ(loaded, c.loaded);
    ASSERT_EQ(shown.size(), c.message ? 1u : 0u);
    if (c.message) { EXPECT_NE(shown[0].find(c.message), std::string::npos) << shown[0]; }
    EXPECT_NE(FindComponentDef("Resistor"), nullptr);
    GetPreferences().quitWarning = 0;
    GetMainFrame()->SendMessage(WM_CLOSE);
  }
}

// The user's model-parameter limits ("user.san") replace the factory ones
// at start-up.
TEST_F(StartupTest, UserParameterLimitsAreRead) {
  Install("");
  std::ofstream(fs::path(folder_) / "user.san", std::ios::binary) << "[Diode]\nIS=1E-20,2E-9\n";
  CMainApp app;
  app.checkSingleInstance = false;
  ASSERT_TRUE(app.InitInstance());
  const ParameterLimit* is = FindParameterLimit(kModelD, FindModelParameter(kModelD, "IS"));
  ASSERT_NE(is, nullptr);
  EXPECT_FALSE(is->minNone);
  EXPECT_DOUBLE_EQ(is->minValue, 1e-20);
  EXPECT_DOUBLE_EQ(is->maxValue, 2e-9);
  GetPreferences().quitWarning = 0;
  GetMainFrame()->SendMessage(WM_CLOSE);
}

}  // namespace
