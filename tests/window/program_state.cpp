#include "program_state.h"

#include "app/global_settings.h"
#include "app/main_app.h"
#include "app/settings_file.h"
#include "circuit/library_state.h"
#include "core/file_paths.h"
#include "core/history_list.h"
#include "engine/sim_options.h"
#include "netlist/netlist_circuit.h"
#include "platform/window_class.h"
#include "platform/wnd.h"
#include "schematic/clipboard.h"
#include "ui/document_frames.h"
#include "ui/printing.h"
#include "ui/ui_state.h"

namespace kv::test {

void ResetProgramState() {
  ResetUiState();
  ResetAppState();
  ResetUntitledCounters();
  platform::ClearWindowClasses();
  platform::ClearQuit();
  Libraries().Reset();
  // Parts an earlier run left on the program's clipboard name definitions
  // of libraries that are gone.
  FreeClipboardLists();
  // The recent lists of a fresh program: empty, 8 files and 10 components
  // (an earlier run's last part would else be the component chosen at
  // start, and its files the File menu's).
  RecentFiles().Clear();
  RecentFiles().SetSize(8);
  RecentComponents().Clear();
  RecentComponents().SetSize(10);
  SetLibraryFolders({});
  // No settings file read yet: its folder lists and path are empty, and
  // the simulation options are the defaults.
  for (int kind : {kDirData, kDirLibrary, kDirPicture}) SetDirectory(kind, "");
  GetSettingsState() = SettingsState();
  SetGlobalSettingsDefaults(kDefaultsAll);
  ResetSimOptions();
  // Nor a printer chosen in a print dialog.
  GetPrinterSettings() = PrinterSettings();
}

}  // namespace kv::test
