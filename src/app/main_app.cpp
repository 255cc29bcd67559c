#include "app/main_app.h"
#include "app/walkthrough.h"
#include "core/run_state.h"

#include <unistd.h>

#include <functional>

#include "app/command_line.h"
#include "app/main_frame.h"
#include "app/tip_dialog.h"
#include "circuit/circuit_file.h"
#include "core/char_classes.h"
#include "core/file_paths.h"
#include "core/memory.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/run_memory.h"
#include "platform/message_sink.h"
#include "platform/key_poll.h"
#include "platform/menu.h"
#include "platform/program_folder.h"
#include "platform/random.h"
#include "platform/resource_registry.h"
#include "platform/ticks.h"
#include "platform/window_backend.h"
#include "platform/window_class.h"
#include "platform/wnd.h"
#include "plot/analysis_window.h"
#include "ui/circuit_text_view.h"
#include "resources/program_resources.h"
#include "ui/document_frames.h"
#include "ui/draw_context.h"
#include "ui/frame_view.h"
#include "ui/message_dialog.h"
#include "ui/password_dialogs.h"
#include "ui/printing.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

StartupHooks& GetStartupHooks() {
  static StartupHooks hooks;
  return hooks;
}

AppState& GetAppState() {
  static AppState state;
  return state;
}

void ResetAppState() { GetAppState() = AppState(); }

std::string InstanceKey(const std::string& programFolder) {
  // Per user and per program folder, so copies in different folders (and
  // tests with their own folders) never find each other.
  std::size_t h = std::hash<std::string>{}(programFolder);
  char key[96];
  std::snprintf(key, sizeof key, "kirvane-%u-%zx", unsigned(getuid()), h);
  return key;
}

bool ActivatePreviousInstance() {
  AppState& app = GetAppState();
  app.instanceKey = InstanceKey(ProgramFolder());
  WindowBackend* b = GetBackend();
  if (!b) return true;
  return !b->ActivatePreviousInstance(app.instanceKey);
}

void DetectWindowsVersion() {
  AppState& app = GetAppState();
  app.ntFamily = 1;
  app.keyboardType = 4;
}

bool RegisterWindowClasses() {
  const WindowClass classes[] = {
      {"kv7main", CS_DBLCLKS, ClassCursor::Arrow, 6, 128},
      {"ShapeArea", CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ClassCursor::Arrow, 6, 0},
      {"CIRTABS", CS_DBLCLKS, ClassCursor::Arrow, 6, 0},
      {"CTxtEditWndClass", CS_DBLCLKS, ClassCursor::IBeam, 6, 0},
      {"CDraw", CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ClassCursor::Arrow, -1, 0},
  };
  for (const WindowClass& c : classes) {
    if (!RegisterWindowClass(c)) return false;
    if (c.name == "kv7main") GetAppState().classesRegistered = 1;
  }
  return true;
}

void UnregisterWindowClasses() {
  for (const char* name : {"kv7main", "CDraw", "CIRTABS", "ShapeArea", "CTxtEditWndClass"}) UnregisterWindowClass(name);
}

void CacheMainSubmenus() {
  AppState& app = GetAppState();
  CMenu* menu = app.mainFrame ? app.mainFrame->GetMenu() : nullptr;
  app.mainMenu = menu;
  app.fileMenu = menu ? menu->GetSubMenu(0) : nullptr;
  app.componentMenu = menu ? menu->GetSubMenu(2) : nullptr;
  app.windowsMenu = menu ? menu->GetSubMenu(3) : nullptr;
  app.analysisMenu = menu ? menu->GetSubMenu(5) : nullptr;
}

int InitResourcesAndSettings(const std::string& commandLine) {
  AppState& app = GetAppState();
  const StartupHooks& h = GetStartupHooks();
  if (h.initModeCursors) h.initModeCursors();
  // The application accelerator tables stay in the registry, parsed at the
  // first key press.
  if (h.prepareComponentGlobals) h.prepareComponentGlobals();
  // The command line: the program folder, character tables, palette and
  // pattern brushes, the settings file, the libraries, the random seed.
  app.commandLine = commandLine;
  InitProgramDirectory();
  InitCharClasses();
  CreateAppPalette();
  InitColorTable();
  // A batch run reads its command line first: its log then takes every
  // message of the start-up, and nothing waits for a user.
  const bool batch = IsBatchCommandLine(commandLine);
  if (batch)
    if (int code = ApplyCommandLine(commandLine)) {
      app.fatalError = 1;
      app.exitCode = code;
      return 0;
    }
  if (h.readSettings) h.readSettings();
  if (h.loadShapeLibraries)
    if (int code = h.loadShapeLibraries()) ReportMessage("E", code);
  if (h.loadComponentLibraries)
    if (int code = h.loadComponentLibraries()) {
      ReportMessage("E", code);
      app.fatalError = 1;
      app.exitCode = 1;
      return 0;
    }
  SeedRandom(GetTickCount());
  if (int code = batch ? 0 : ApplyCommandLine(commandLine)) {
    app.fatalError = 1;
    app.exitCode = code;
    return 0;
  }
  if (h.allocParameterLimits && h.allocParameterLimits() != 0) return 0;
  if (h.initObjectStyleDefaults) h.initObjectStyleDefaults();
  return 1;
}

// ---------------------------------------------------------------- CMainApp

CMainApp::CMainApp(std::string commandLine) { GetAppState().commandLine = std::move(commandLine); }

CMainApp::~CMainApp() {
  // Messages and key polls after the application is gone take the plain paths.
  SetKeyPollHook(nullptr);
  SetMessageDialogHook(nullptr);
  SetBeepHook(nullptr);
  SetOutOfMemoryHook(nullptr);
  CircuitFileGlobals().askPassword = nullptr;
  GetMemoryState().undoTrim = nullptr;
}

bool CMainApp::InitInstance() {
  AppState& app = GetAppState();
  // What dialogs and editors kept in a run before (one in this process)
  // starts again from its first value.
  ForgetLastRun();
  LoadProgramResources();
  InstallMessageDialog();
  InstallPasswordQuestion();
  SetOutOfMemoryHook([] { ReportMessage("E", kMsgInsufficientMemory); });
  GetMemoryState().undoTrim = &ReleaseViewUndoMemory;
  GetFrameViewHooks().showModeText = [] {
    if (CMainFrame* f = GetMainFrame()) f->ShowModeText();
  };
  // A view's prompt for the part of it under the mouse; none: the mode.
  GetFrameViewHooks().setStatusMessageId = [](int id) {
    if (CMainFrame* f = GetMainFrame()) f->ShowPromptId(id > 0 ? id : -1);
  };
  // The message routine's owners and document titles come from here.
  MessageHooks& messages = GetMessageHooks();
  messages.activeWindow = []() -> void* {
    if (CWnd* focus = CWnd::GetFocus()) return focus->GetTopLevelParent();
    return GetMainFrame();
  };
  messages.mainFrame = []() -> void* { return GetMainFrame(); };
  // Ctrl+Shift+W in every mode: the hard copy of the active window.
  MapCommand(kCmdPrintWindowImage, [](UINT) {
    CWnd* focus = CWnd::GetFocus();
    CWnd* active = focus ? focus->GetTopLevelParent() : nullptr;
    if (!active) active = GetMainFrame();
    if (active) PrintWindowImage(*active);
  });
  messages.messageHelpPath = []() -> const char* {
    static std::string path;
    path = ProgramFolder() + "/help.kv7";
    return path.c_str();
  };
  messages.documentTitle = [](const void* window, bool isFrame) -> const char* {
    static std::string title;
    const CMDIFrame* frame = isFrame ? static_cast<const CMDIFrame*>(window)
                                     : static_cast<const CDraw*>(window)->frame;
    if (!frame || frame->windowKind < kKindCircuit || frame->windowKind > kKindModelLibrary) return nullptr;
    title = frame->GetTitle();
    return title.c_str();
  };
  SetBeepHook([](int) {
    if (WindowBackend* b = GetBackend()) b->Beep();
  });
  SetKeyPollHook(&PollRunKey);
  // 1. one copy per user and program folder
  // A batch list (one that prints runs in this program too) runs here,
  // whatever copy is open: handed to that copy it would run nothing.
  if (checkSingleInstance && !IsBatchCommandLine(app.commandLine) && !ActivatePreviousInstance()) return false;
  // 3-4. version, window classes
  DetectWindowsVersion();
  if (!RegisterWindowClasses()) return false;
  // 5. profile
  app.profileName = "KV7MAIN.INI";
  // 7. the main frame from resource 128
  auto* frame = new CMainFrame;
  if (!frame->LoadFrame(128, "kv7main", WS_OVERLAPPEDWINDOW)) {
    delete frame;
    return false;
  }
  m_pMainWnd = frame;
  app.mainFrame = frame;
  // 8-9. version flags, submenus, scroll-bar metrics
  app.newShell = 1;
  app.nonNT = 0;
  CacheMainSubmenus();
  // 11. resources, command line, settings
  if (!InitResourcesAndSettings(app.commandLine)) return false;
  // A message of the start-up (a file not found) runs a message loop, in
  // which the main window may already have been closed.
  if (GetMainFrame() != frame) return false;
  // 12-13. help file; the saved placement or the desktop work area
  app.helpFile = "kv7.hlp";
  // A batch run shows nothing: no user looks at its windows, and a window
  // never shown costs the toolkit no layout or painting.
  const bool batch = GetRunControl().batchMode != kBatchOff;
  bool placed = false;
  if (batch) {
    placed = true;
  } else if (GetPreferences().mainWindowPlacement.length != 0) {
    frame->SetWindowPlacement(&GetPreferences().mainWindowPlacement);
    placed = true;
  } else if (WindowBackend* b = GetBackend()) {
    frame->MoveWindow(b->WorkArea(), false);
  }
  // 14. tool bars and palettes outside batch mode
  const StartupHooks& h = GetStartupHooks();
  if (!GetRunControl().batchMode && h.createToolBars && !h.createToolBars()) return false;
  // 15. status bar
  if (!frame->CreateStatusBar(GetPreferences().statusBar != 0)) return false;
  // 16. the saved bar layout
  if (!GetRunControl().batchMode) frame->LoadBarState();
  // 17. shown maximised unless a placement was applied
  if (!placed) frame->ShowWindow(SW_SHOWMAXIMIZED);
  if (!batch) frame->UpdateWindow();
  // 18-19. batch mode runs its list here and ends
  if (batch) {
    if (h.runBatch) app.exitCode = h.runBatch();
    return false;
  }
  // 20. dropped files
  frame->ModifyStyle(0, WS_ACCEPTFILES);
  // 21. the first, untitled circuit window
  if (GetDocWindowList().count == 0) {
    CMDIFrame* untitled = NewCircuitWindow(nullptr);
    app.initialUntitled = untitled;
    if (untitled) untitled->ActivateMaximized();
  }
  // 22. paint the topmost document
  if (CMDIFrame* top = GetActiveDocumentFrame()) top->UpdateWindow();
  frame->UpdateFrameTitle();
  // 23. an analysis asked for on the command line, else the tip of the day
  if (app.commandLineAnalysis >= 0) {
    RunCommandLineAnalysis(app.commandLineAnalysis);
  } else if (GetTipState().showAtStartup && h.showTipOfTheDay) {
    h.showTipOfTheDay();
  }
  return true;
}

int CMainApp::ExitInstance() {
  // A batch that ended early (a fatal start-up error) still closes its log.
  if (auto fn = GetMainFrameHooks().finishBatch) fn();
  if (GetAppState().classesRegistered) UnregisterWindowClasses();
  GetAppState().classesRegistered = 0;
  CWinApp::ExitInstance();
  return exitCode_ ? exitCode_ : GetAppState().exitCode;
}

bool CMainApp::OnIdle(long count) {
  if (firstIdleAction && count == 0) {
    auto action = std::move(firstIdleAction);
    firstIdleAction = nullptr;
    action();
  }
  UpdateStatusPanes();
  if (GetMainFrame()) CheckAutoSave();
  return CWinApp::OnIdle(count);
}

bool TranslateAppAccelerators(const MSG& msg) {
  CMainFrame* frame = GetMainFrame();
  if (!frame || !CWnd::IsLiveWindow(frame)) return false;
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  auto translate = [&](unsigned table) {
    const AccelTable* t = FindAccelTable(table);
    UINT command = t ? t->Find(int(msg.wParam), unsigned(msg.lParam)) : 0;
    if (!command) return false;
    // A key whose command is disabled is used up without effect.
    CCmdUI ui(command);
    ui.DoUpdate(frame, false);
    if (!(ui.enableChanged && !ui.enabled)) frame->SendMessage(WM_COMMAND, MAKEWPARAM(command, 1));
    return true;
  };
  if (translate(515)) return true;
  if (GetUiState().modalDepth != 0) return false;
  if (GetUiState().analysis.currentAnalysis == -1 ? translate(507) : translate(506)) return true;
  return translate(500);
}

bool CMainApp::PreTranslateMessage(MSG& msg) {
  if (PlaybackKeyFilter(msg)) return true;
  if (TranslateAppAccelerators(msg)) return true;
  // The one active modeless dialog does its own keyboard navigation, after
  // its own keys (its accelerators, moving between its fields).
  if (CWnd* modeless = GetUiState().activeModeless)
    for (CWnd* w = msg.hwnd; w; w = w->GetParent())
      if (w == modeless) return modeless->PreTranslateMessage(msg);
  return PreTranslateChain(msg);
}

void PumpMessage(MSG& msg) {
  CMainFrame* frame = GetMainFrame();
  if (!frame) return;
  if (PlaybackKeyFilter(msg)) return;
  if (frame->PreTranslateMessage(msg)) return;
  if (TranslateAppAccelerators(msg)) return;
  DispatchMessage(msg);
}

// During a run only the application tables and the modeless dialog see keys
// before the windows do. The run asks far more often than anyone types or
// looks: the queue is served at most every kRunPumpMs (a key waits there
// until then), so the run's time goes into the run, not into the pump.
int PollRunKey() {
  constexpr uint32_t kRunPumpMs = 20;
  AppState& app = GetAppState();
  const uint32_t now = GetTickCount();
  if (now - app.lastRunPump < kRunPumpMs) return 0;
  app.lastRunPump = now;
  return PeekKeyPress(&PumpMessage);
}

void RunCommandLineAnalysis(int analysis) {
  CMDIFrame* top = FindActiveDocumentWindow();
  auto* doc = top ? dynamic_cast<CCTDraw*>(top->view) : nullptr;
  if (!doc) return;
  RunAnalysisMode(doc, analysis);
  if (CWinApp* app = CWinApp::Current()) app->RunIdleOnce(-1);
  // No plot view: the build failed and said why. The run is the plot's Run,
  // after which its histograms and performance plots measure the runs.
  if (CG2DDraw* view = AnalysisPlotView()) view->OnRun();
}

CMDIFrame* FindActiveDocumentWindow() {
  CMainFrame* frame = GetMainFrame();
  if (!frame) return nullptr;
  for (CMDIChildWnd* child : frame->ChildrenInZOrder())
    if (auto* f = dynamic_cast<CMDIFrame*>(child); f && (f->windowKind == kKindCircuit || f->windowKind == kKindSpiceText))
      return f;
  return nullptr;
}

bool IsDocumentWindow(const CWnd* window) {
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
    if (v == window || v->frame == window) return true;
  return false;
}

void RedrawMainWindow() {
  CMainFrame* frame = GetMainFrame();
  if (!frame) return;
  frame->MDIClient().Invalidate();
  frame->Invalidate();
  frame->SendMessageToDescendants(WM_PAINT);
}

void UpdateStatusPanes() {
  CMainFrame* frame = GetMainFrame();
  if (!frame || !frame->StatusShown()) return;
  // The read-out of text and plot windows comes with those windows; with
  // none of them active the pane stays empty.
  int index = frame->statusBar.CommandToIndex(kPaneReadout);
  if (index >= 0 && !frame->statusBar.GetPaneText(index).empty()) {
    CDraw* view = GetActiveDocumentView();
    if (!view) frame->statusBar.SetPaneText(index, "");
  }
}

void CheckAutoSave() {
  CMainFrame* frame = GetMainFrame();
  const UiState& s = GetUiState();
  if (!frame || s.walkthroughPlaying || s.modalDepth || RunInProgress() || !GetPreferences().autoSaveEvery ||
      s.analysis.currentAnalysis != -1)
    return;
  AppState& app = GetAppState();
  std::uint32_t now = GetTickCount() / 1000;
  if ((now - app.lastAutoSave) / 60 < std::uint32_t(GetPreferences().autoSaveMinutes)) return;
  SaveModifiedDocuments();
  app.lastAutoSave = now;
}

}  // namespace kv
