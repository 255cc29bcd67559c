#include "app/startup_libraries.h"

#include "app/find_component.h"

#include <algorithm>

#include "app/batch_run.h"
#include "app/main_app.h"
#include "app/main_frame.h"
#include "app/settings_file.h"
#include "app/tip_dialog.h"
#include "ui/file_dialogs.h"
#include "circuit/circuit_file.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/package_library.h"
#include "circuit/shape.h"
#include "circuit/shape_library.h"
#include "netlist/netlist_circuit.h"
#include "netlist/parameter_limits.h"
#include "schematic/graphic_objects.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

namespace kv {

void PrepareLibraryPlaceholders() {
  InitMissingComponent();
  InitMissingShape();
}

int LoadStartupShapeLibraries() {
  // A shape library that cannot be read is reported there and dropped; the
  // components then show the "Shape not Found" placeholder.
  LoadShapeLibraries();
  // The definitions imported from circuits draw with the shapes imported
  // with them: read before them, or they would take another shape's name.
  if (FindComponentLibrary(ProgramFilePath("import.cmp")) >= 0) LoadImportShapeLibrary();
  return 0;
}

int LoadStartupComponentLibraries() {
  // The libraries the settings list, then the one the program ships (or
  // the user's saved copy of it, which takes its place). A
  // library that cannot be read is reported and dropped; the others load,
  // and a SPICE text still runs without any (a schematic's parts then show
  // as "Component Not Found").
  LoadComponentLibrary(ComponentLibraryReadPath(DefaultComponentLibraryPath()));
  EnsureComponentLibraryLoaded();
  // Packages name their components, so they are read after them; without
  // them the schematic only shows no pad numbers.
  ClearPackageList();
  ReadPackageLibrary();
  SelectDefaultComponent();
  return 0;
}

void FreeStartupLibraries() {
  ClearPackageList();  // before the definitions its packages point at
  Libraries().shapeLibraries.clear();
  Libraries().componentLibraries.clear();
}

namespace {

// The library code's file dialog: the program's own, started in the folder
// of the proposed path with its file name in the name box.
std::string ChooseLibraryFile(bool open, const std::string& title, const std::string& filter,
                              const std::string& proposed) {
  FileDialogSession session;
  session.open = open;
  session.title = title;
  session.filter = filter;
  session.fileMustExist = open;
  session.overwritePrompt = !open;
  session.defaultExtension = FilterExtension(filter, 1);
  const size_t sep = proposed.find_last_of("/\\");
  session.folder = sep == std::string::npos ? std::string() : proposed.substr(0, sep);
  session.name = proposed.substr(sep == std::string::npos ? 0 : sep + 1);
  if (RunFileDialog(session) != platform::IDOK || session.chosen.empty()) return {};
  return session.chosen.front();
}

}  // namespace

void InstallStartupHooks() {
  StartupHooks& h = GetStartupHooks();
  h.prepareComponentGlobals = &PrepareLibraryPlaceholders;
  h.readSettings = [] { LoadSettingsFile(); };
  GetMainFrameHooks().saveSettings = [] { SaveSettingsFile(); };
  Libraries().importLibrariesChanged = [] { SaveSettingsFile(); };
  Libraries().chooseFile = &ChooseLibraryFile;
  h.loadShapeLibraries = &LoadStartupShapeLibraries;
  h.loadComponentLibraries = &LoadStartupComponentLibraries;
  // The factory limits, then the user's own file over them, when first used.
  h.allocParameterLimits = [] {
    DeferParameterLimits();
    return 0;
  };
  h.initObjectStyleDefaults = &InitObjectStyleDefaults;
  GetMainFrameHooks().freeResources = &FreeStartupLibraries;
  h.openBatchLog = &OpenBatchLog;
  h.runBatch = &RunBatch;
  h.showTipOfTheDay = [] { OnTipOfTheDay(GetMainFrame()); };
  h.createToolBars = [] { return GetMainFrame()->CreateToolBars(); };
  GetMainFrameHooks().finishBatch = &FinishBatchRun;
}

void RemoveStartupHooks() {
  StartupHooks& h = GetStartupHooks();
  h.prepareComponentGlobals = nullptr;
  h.readSettings = nullptr;
  GetMainFrameHooks().saveSettings = nullptr;
  Libraries().importLibrariesChanged = nullptr;
  Libraries().chooseFile = nullptr;
  h.loadShapeLibraries = nullptr;
  h.loadComponentLibraries = nullptr;
  h.allocParameterLimits = nullptr;
  h.initObjectStyleDefaults = nullptr;
  GetMainFrameHooks().freeResources = nullptr;
  h.openBatchLog = nullptr;
  h.runBatch = nullptr;
  h.createToolBars = nullptr;
  GetMainFrameHooks().finishBatch = nullptr;
}

}  // namespace kv
