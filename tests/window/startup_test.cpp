// Start-up with the libraries: the shipped shape and component libraries
// (as the build makes them) load without a word; a component library that
// cannot be read ends the start with its message and exit code 1; a shape
// library that cannot be read is reported and the start goes on.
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
    GetAppState().quitWarning = 0;
    GetMainFrame()->SendMessage(WM_CLOSE);
    EXPECT_TRUE(Libraries().componentLibraries.empty());
  }
}

TEST_F(StartupTest, LibraryFailures) {
  // Each row: the file spoilt or removed, whether the start goes on, and a
  // piece of the one message shown.
  struct Case {
    const char* file;
    bool remove;
    bool starts;
    const char* message;
  };
  const Case cases[] = {
      {"Standard.cmp", false, false, "Standard.cmp"},
      {"Standard.cmp", true, false, "Standard.cmp"},
      {"Standard.shp", false, true, "Standard.shp"},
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
    bool started = app.InitInstance();
    EXPECT_EQ(started, c.starts);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(c.message), std::string::npos) << shown[0];
    if (!c.starts) {
      EXPECT_EQ(app.ExitInstance(), 1);
      EXPECT_EQ(GetAppState().fatalError, 1);
    } else {
      EXPECT_TRUE(Libraries().shapeLibraries.empty());
      ASSERT_EQ(Libraries().componentLibraries.size(), 1u);
      // Without its shape a component draws as the placeholder.
      EXPECT_EQ(FindComponentDef("Resistor")->ShapeRef, MissingShape());
    }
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
  GetAppState().quitWarning = 0;
  GetMainFrame()->SendMessage(WM_CLOSE);
}

}  // namespace
