// The application object: the start-up steps in their order, the
// application-wide message filter with the accelerator tables in their
// priority order, idle processing and the exit.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/find_component.h"
#include "platform/win_app.h"

namespace kv {

class CMainFrame;
class CMDIFrame;

// Process-wide values that start-up sets and other parts read.
struct AppState {
  std::string profileName;       // "KV7MAIN.INI"
  std::string helpFile;          // "kv7.hlp"
  CMainFrame* mainFrame = nullptr;
  platform::CMenu* mainMenu = nullptr;
  platform::CMenu* fileMenu = nullptr;
  platform::CMenu* componentMenu = nullptr;
  platform::CMenu* windowsMenu = nullptr;
  platform::CMenu* analysisMenu = nullptr;
  int newShell = 1;
  int nonNT = 0;
  int ntFamily = 1;
  int keyboardType = 4;
  int classesRegistered = 0;
  int verticalScrollWidth = 16;
  int horizontalScrollHeight = 16;
  int commandLineAnalysis = -1;  // -1 none, 0 transient, 1 AC, 2 DC
  std::string batchList;         // the batch list path ("@list"), empty when none
  int printCircuits = 0;         // batch: print each circuit ("/PC", "/P")
  int printPlots = 0;            // batch: print each analysis plot ("/PA", "/P")
  int fatalError = 0;
  bool closeUnasked = false;     // the next close asks no "Quit" question (a debug grab ends the program)
  CMDIFrame* initialUntitled = nullptr;
  std::string commandLine;
  // The instance key of the single-instance check (empty: not checked).
  std::string instanceKey;
  std::uint32_t lastAutoSave = 0;
  std::uint32_t lastRunPump = 0;  // tick of the last time a run's key poll served the queue
  int exitCode = 0;              // set by a fatal start-up error
  FindComponentState findComponent;
};
AppState& GetAppState();
void ResetAppState();

class CMainApp : public platform::CWinApp {
 public:
  // `commandLine` is argv joined as the command line.
  explicit CMainApp(std::string commandLine = {});
  ~CMainApp() override;

  bool InitInstance() override;
  int ExitInstance() override;
  bool OnIdle(long count) override;
  bool PreTranslateMessage(platform::MSG& msg) override;

  // Skip the single-instance check (tests that run several applications).
  bool checkSingleInstance = true;
  // Run once at the first idle pass (a debug switch grabs the window there).
  std::function<void()> firstIdleAction;
};

// The start-up steps that later parts of the program provide. A null entry
// is skipped; the failure rules are the start-up's: a non-zero library
// code from the component libraries is fatal (exit code 1), one from the
// shape libraries is reported and the start goes on.
struct StartupHooks {
  void (*initModeCursors)() = nullptr;                 // circuit window cursors
  void (*prepareComponentGlobals)() = nullptr;         // automatic-macro shape, placeholder component
  void (*readSettings)() = nullptr;                    // settings file, defaults on any failure
  int (*loadShapeLibraries)() = nullptr;               // 0 or a message id
  int (*loadComponentLibraries)() = nullptr;           // 0 or a message id (fatal)
  int (*allocParameterLimits)() = nullptr;             // 0 or 15055
  void (*initObjectStyleDefaults)() = nullptr;
  bool (*createToolBars)() = nullptr;                  // main tool bars and palettes (not in batch)
  bool (*openBatchLog)() = nullptr;                    // batch mode: the log, before any message can come
  int (*runBatch)() = nullptr;                         // batch mode: runs the list, returns the exit code
  void (*showTipOfTheDay)() = nullptr;
};
StartupHooks& GetStartupHooks();

// Returns false when another copy runs (it was brought forward).
bool ActivatePreviousInstance();
bool RegisterWindowClasses();
void UnregisterWindowClasses();
void DetectWindowsVersion();
void CacheMainSubmenus();
// 1 on success.
int InitResourcesAndSettings(const std::string& commandLine);

// The application accelerator tables on the main frame, in priority order:
// 515 always; under a modal dialog nothing more; 507 without and 506 with an
// analysis current; then 500. True when a table translated the key.
bool TranslateAppAccelerators(const platform::MSG& msg);
// The pump of long runs: application tables and the modeless dialog only.
void PumpMessage(platform::MSG& msg);
// The key poll installed for long runs.
int PollRunKey();

// The single-instance key of a program folder for the current user.
std::string InstanceKey(const std::string& programFolder);

// An analysis asked for on the command line ("/T", "/A", "/D"): the topmost
// circuit or text window enters analysis mode and runs it.
void RunCommandLineAnalysis(int analysis);

// The first MDI child in Z order that is a circuit or SPICE text window.
CMDIFrame* FindActiveDocumentWindow();
bool IsDocumentWindow(const platform::CWnd* window);
// Repaints the MDI client and the whole main frame with its children.
void RedrawMainWindow();

// Idle work.
void UpdateStatusPanes();
void CheckAutoSave();

}  // namespace kv
