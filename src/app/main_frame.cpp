/*
 * Runs the main window: the constructor maps commands to handlers and enable rules, and the rest
 * serves the status bar, the bar layout, the menus and the close. Handlers look up the active
 * view, the UI state and the run control when a command comes, so they follow whatever is in
 * front. Lower layers write to the status bar through a route of plain functions that find the
 * window by one shared pointer, null before the constructor and after the window's end.
 * CreateStatusBar installs that route and must run before any such text can show. OnClose may
 * refuse or postpone the exit; once it destroys the window, OnDestroy saves the settings and frees
 * the resources.
 */
#include "libraries/pcb_dialog.h"
#include "app/settings_file.h"
#include "libraries/limits_editor.h"
#include "libraries/model_library_window.h"
#include "libraries/package_editor.h"
#include "libraries/shape_editor.h"
#include "app/main_frame.h"
#include "app/walkthrough.h"
#include "app/component_palettes.h"
#include "app/main_tool_bars.h"
#include "platform/tool_bar.h"
#include "ui/tool_buttons.h"
#include "core/run_state.h"
#include "analysis/run_control.h"

#include <algorithm>
#include <ctime>
#include <cstdio>

#include "app/analysis_tools.h"
#include "app/calculator_dialog.h"
#include "app/component_editor.h"
#include "app/find_component.h"
#include "app/global_settings.h"
#include "app/about_dialog.h"
#include "app/default_properties.h"
#include "app/statistics_dialog.h"
#include "app/help_viewer.h"
#include "app/paths_dialog.h"
#include "app/preferences_sheet.h"
#include "app/tip_dialog.h"
#include "app/main_app.h"
#include "app/refresh_models.h"
#include "app/open_documents.h"
#include "app/profile.h"
#include "circuit/schematic_records.h"
#include "core/file_paths.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "core/status_text.h"
#include "platform/files.h"
#include "ui/printing.h"
#include "platform/menu.h"
#include "platform/resource_registry.h"
#include "platform/tool_bar.h"
#include "filter/filter_sheet.h"
#include "netlist/schematic_build.h"
#include "plot/analysis_window.h"
#include "plot/probe_mode.h"
#include "plot/model_plot.h"
#include "plot/dsp_dialog.h"
#include "plot/dynamic_dc.h"
#include "plot/sensitivity.h"
#include "plot/transfer_function.h"
#include "schematic/schematic_view.h"
#include "ui/circuit_text_view.h"
#include "ui/display_attributes.h"
#include "ui/document_frames.h"
#include "ui/draw_context.h"
#include "ui/file_dialogs.h"
#include "ui/frame_view.h"
#include "ui/status_bar2.h"
#include "ui/text_window.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {
// Holds what the free functions need to reach the window. Only the frame pointer is cleared when
// the window goes; the hooks stay as they were set.
struct MainFrameState {
  CMainFrame* frame = nullptr;
  MainFrameHooks hooks;
};
// The static inside the function is built at the first call, so code that runs during static
// initialisation can use it too.
MainFrameState& State() {
  static MainFrameState state;
  return state;
}

// The order of the panes along the bar. SetIndicators leaves out the ones not wanted and keeps
// this order for the rest.
const UINT kIndicators[] = {kPaneMode, kPaneProgress, kPaneMain, kPaneReadout, kPaneClock};

// The status texts of the layers below the windows (the operating point's
// iterations, long reads, the schematic's read-out) reach this bar.
void ShowRoutedStatus(StatusPane pane, const std::string& text) {
  // Lower layers may report before the window exists or after it is gone; their text is then
  // dropped.
  CMainFrame* frame = GetMainFrame();
  if (!frame) return;
  // The readout has a pane of its own. All other text goes through SetStatusText, which cuts it at
  // the first line break and gives way to the progress meter.
  if (pane == StatusPane::Readout) frame->SetPaneText(kPaneReadout, text);
  else frame->SetStatusText(text);
}
// Empty text can mean an empty pane, a hidden bar or no window; the caller cannot tell these
// apart.
std::string RoutedStatusText() {
  CMainFrame* frame = GetMainFrame();
  return frame ? frame->GetStatusText() : std::string();
}
void BeginRoutedProgress(int n) {
  if (CMainFrame* frame = GetMainFrame()) frame->BeginProgress(n);
}
void ShowRoutedProgress(int position) {
  if (CMainFrame* frame = GetMainFrame()) frame->progress.Update(position);
}
void EndRoutedProgress() {
  if (CMainFrame* frame = GetMainFrame()) frame->EndProgress();
}
void ShowRoutedModeText() {
  if (CMainFrame* frame = GetMainFrame()) frame->ShowModeText();
}
void ShowRoutedPause(bool begins, bool forUser) {
  CMainFrame* frame = GetMainFrame();
  if (!frame) return;
  // A pause needs its text seen, so a hidden bar is brought up. It stays up when the pause ends,
  // and ToggleStatusBar notes it as shown in the preferences.
  if (begins && !frame->StatusShown()) frame->ToggleStatusBar();
  // The meter lies over the main pane, where the pause says how to go on.
  if (forUser && frame->progress.IsWindow()) frame->progress.ShowWindow(begins ? SW_HIDE : SW_SHOW);
}
}  // namespace

MainFrameHooks& GetMainFrameHooks() { return State().hooks; }
CMainFrame* GetMainFrame() { return State().frame; }

// Turns a 24-hour time into 12-hour text with a blank at each end: 0:05 gives " 12:05 AM ", 12:30
// gives " 12:30 PM " and 13:05 gives " 1:05 PM ". The remainder 0 stands for both midnight and
// noon, hence the special case.
std::string FormatClockText(int hour, int minute) {
  int h12 = hour % 12 == 0 ? 12 : hour % 12;
  char text[32];
  std::snprintf(text, sizeof text, " %d:%02d %s ", h12, minute, hour >= 12 ? "PM" : "AM");
  return text;
}

namespace {
constexpr unsigned kCmdPrintSetup = 57606;  // File > Print Setup
}  // namespace

CMainFrame::CMainFrame() {
  // From here on GetMainFrame finds this window. A frame built later would take its place, which
  // is why the destructor compares before it clears.
  State().frame = this;
  SetMainMDIFrame(this);
  // Exit goes through WM_CLOSE, so OnClose asks its questions here as for any other close.
  MapCommand(kCmdExit, [this](UINT) { SendMessage(WM_CLOSE); });
  MapCommand(kCmdPrintSetup, [this](UINT) { OnFilePrintSetup(this); });
  MapUpdate(kCmdPrintSetup, [](CCmdUI& ui) { ui.Enable(PrintingAvailable() && !PrintingInProgress()); });
  MapUpdate(kCmdExit, [](CCmdUI& ui) { ui.Enable(!GetUiState().digitalPathWindow); });
  // These entries stay greyed, and the tip tells the user why.
  for (UINT id : {kCmdCopyWindowWmf, kCmdCopyWindowEmf})
    MapUpdate(id, [](CCmdUI& ui) {
      ui.Enable(false);
      ui.SetTip(kNoMetafileReason);
    });
  MapCommand(kCmdClose, [](UINT) {
    if (CMDIFrame* f = GetActiveDocumentFrame()) f->SendMessage(WM_CLOSE);
  });
  MapUpdate(kCmdClose, [](CCmdUI& ui) {
    CMDIFrame* f = GetActiveDocumentFrame();
    // During an analysis a circuit window cannot be closed by this command, while windows of other
    // kinds still can.
    ui.Enable(f && !GetUiState().digitalPathWindow && !(IsAnalysisActive() && f->windowKind == kKindCircuit));
  });
  InstallMainToolBarCommands(*this);
  MapCommand(kCmdStatusBar, [this](UINT) { ToggleStatusBar(); });
  MapUpdate(kCmdStatusBar, [this](CCmdUI& ui) {
    ui.Enable(true);
    ui.SetCheck(statusBar.IsWindow() && statusBar.IsWindowVisible() ? 1 : 0);
  });
  // Window arrangement.
  MapCommand(57650, [this](UINT) { MDICascade(); });
  MapCommand(57651, [this](UINT) { MDITile(true); });
  MapCommand(57652, [this](UINT) { MDITile(false); });
  MapCommand(57653, [this](UINT) { MDINext(); });
  MapCommand(17305, [](UINT) {
    CMDIFrame* f = GetActiveDocumentFrame();
    if (!f) return;
    if (GetUiState().analysis.probeMode) f->FillClientArea();
    else f->ShowWindow(SW_SHOWMAXIMIZED);
  });
  // A maximised window is offered Maximize again only in probe mode, where
  // it fills the space beside the plot.
  MapUpdate(17305, [](CCmdUI& ui) {
    CMDIFrame* f = GetActiveDocumentFrame();
    ui.Enable(f && (GetUiState().analysis.probeMode || !f->IsZoomed()));
  });
  MapUpdate(kPaneClock, [](CCmdUI& ui) { ui.Enable(true); });
  MapCommand(kCmdCalculator, [this](UINT) { OpenCalculator(this); });
  SetOpenFileByKindHook(&OpenFileByKind);
  MapCommand(kCmdFileOpen, [this](UINT) { RunFileOpenCommand(this); });
  MapCommand(kCmdFileNew, [this](UINT) { OnFileNew(this); });
  // No new document while an analysis holds the windows or the digital path window is open.
  for (UINT id : {kCmdFileNew, kCmdFileOpen})
    MapUpdate(id, [](CCmdUI& ui) { ui.Enable(!IsAnalysisActive() && !GetUiState().digitalPathWindow); });
  MapCommand(kCmdUserDefinitions, [](UINT) { OpenUserDefinitions(); });
  // One handler serves the whole range and tells the entries apart by the id it is given.
  MapCommandRange(kCmdRecentFirst, kCmdRecentLast, [](UINT id) { OnRecentFile(id); });
  MapCommandRange(kCmdWindowFirst, kCmdWindowLast, [this](UINT id) { OnWindowEntry(*this, id); });
  MapCommand(kCmdMoreWindows, [this](UINT) { OnMoreWindows(*this); });
  MapUpdate(kCmdCalculator, &UpdateCalculatorCommand);
  MapCommand(kCmdGlobalSettings, [this](UINT) { OnGlobalSettings(this); });
  MapCommand(kCmdRefreshModels, [this](UINT) { OnRefreshModels(this); });
  MapUpdate(kCmdRefreshModels, &OnUpdateRefreshModels);
  MapUpdate(kCmdGlobalSettings, [](CCmdUI& ui) { ui.Enable(GlobalSettingsEnabled()); });
  MapCommand(kCmdFilePaths, [this](UINT) { OnFilePaths(this); });
  MapCommand(kCmdPreferences, [this](UINT) { OnPreferences(this); });
  MapCommand(kCmdDefaultProperties, [this](UINT) { OnDefaultProperties(this); });
  MapUpdate(kCmdDefaultProperties, [](CCmdUI& ui) { ui.Enable(GetUiState().modalDepth == 0); });
  MapUpdate(kCmdPreferences, [](CCmdUI& ui) { ui.Enable(GetUiState().modalDepth == 0); });
  MapUpdate(kCmdFilePaths, [](CCmdUI& ui) { ui.Enable(GlobalSettingsEnabled()); });
  // Help: F1 and the Help menu open the help viewer.
  InstallHelpHooks();
  MapCommand(kCmdHelpContents, [](UINT) { OnHelpContentsCommand(); });
  MapCommand(kCmdHelpSearch, [](UINT) { OpenHelpKeyword(""); });
  MapCommand(kCmdHelpSupport, [](UINT) { OpenHelpContext(kHelpContextSupport); });
  MapCommand(kCmdAbout, [this](UINT) { OnAbout(this); });
  MapCommand(kCmdStatistics, [this](UINT) { OnStatistics(this); });
  MapCommand(kCmdTipOfTheDay, [this](UINT) { OnTipOfTheDay(this); });
  for (UINT id : {kCmdHelpContents, kCmdHelpSearch, kCmdHelpSupport, kCmdAbout, kCmdTipOfTheDay, kCmdStatistics})
    MapUpdate(id, [](CCmdUI& ui) { ui.Enable(true); });
  // Help > Demos: the walkthroughs.
  InstallWalkthroughCommands(*this);
  // Analysis > Transient, AC, DC: the active circuit enters analysis mode.
  MapCommandRange(kCmdAnalysisTransient, kCmdAnalysisDc, [this](UINT id) {
    // An analysis ends Dynamic DC first.
    if (GetUiState().dynamicDC) {
      // ShowModeText puts Dynamic DC before any other mode, so the mode pane has to be written
      // again once it has ended.
      EndDynamicDC();
      ShowModeText();
    }
    // The document under analysis comes before the active one. The id's distance from the first of
    // the range is the analysis number, so Transient gives 0; the ids of the range must stay
    // consecutive.
    CDraw* doc = GetUiState().analysis.docView ? GetUiState().analysis.docView : GetActiveDocumentView();
    if (auto* circuit = dynamic_cast<CCTDraw*>(doc)) RunAnalysisMode(circuit, int(id - kCmdAnalysisTransient));
  });
  MapUpdateRange(kCmdAnalysisTransient, kCmdAnalysisDc, [](CCmdUI& ui) {
    CDraw* doc = GetActiveDocumentView();
    ui.Enable(dynamic_cast<CCTDraw*>(doc) != nullptr && !GetRunControl().runActive);
  });
  // Probe Transient, AC, DC: the same in Probe mode.
  MapCommandRange(kCmdProbeTransient, kCmdProbeDc, [this](UINT id) {
    if (GetUiState().dynamicDC) {
      EndDynamicDC();
      ShowModeText();
    }
    CDraw* doc = GetUiState().analysis.docView ? GetUiState().analysis.docView : GetActiveDocumentView();
    if (auto* circuit = dynamic_cast<CCTDraw*>(doc)) RunAnalysisMode(circuit, int(id - kCmdProbeTransient), true);
  });
  MapUpdateRange(kCmdProbeTransient, kCmdProbeDc, [](CCmdUI& ui) {
    ui.Enable(dynamic_cast<CCTDraw*>(GetActiveDocumentView()) != nullptr && !GetRunControl().runActive);
  });
  InstallProbeMode();
  // While probe mode is on, OnCmdMsg offers commands to this hook ahead of the handlers mapped
  // here.
  GetMainFrameHooks().probeCommand = &ExecuteProbeCommand;
  // Analysis > Dynamic DC (Alt+4): on with the topmost schematic solved, or off.
  MapCommand(kCmdDynamicDc, [this](UINT) {
    ToggleDynamicDC();
    ShowModeText();
  });
  MapUpdate(kCmdDynamicDc, [](CCmdUI& ui) {
    const bool on = GetUiState().dynamicDC;
    ui.SetCheck(on ? 1 : 0);
    // Switching off must stay possible whatever window is in front, so the schematic is asked for
    // only when the mode is off.
    ui.Enable(!GetRunControl().runActive && (on || dynamic_cast<CCirDraw*>(GetActiveDocumentView()) != nullptr));
  });
  InstallDynamicDC();
  // Analysis > Transfer Function (Alt+5).
  MapCommand(kCmdTransferFunction, [](UINT) { RunTransferFunction(); });
  MapUpdate(kCmdTransferFunction, [](CCmdUI& ui) { ui.Enable(TransferFunctionEnabled() && !GetRunControl().runActive); });
  MapCommand(kCmdSensitivity, [](UINT) { RunSensitivity(); });
  MapUpdate(kCmdSensitivity, [](CCmdUI& ui) { ui.Enable(SensitivityEnabled() && !GetRunControl().runActive); });
  // F9 the Limits dialog, F4 the analysis plot window, F5 the analysis's
  // numeric output in a text window.
  MapCommand(kCmdAnalysisLimits, [](UINT) { OpenAnalysisLimits(); });
  MapUpdate(kCmdAnalysisLimits, [](CCmdUI& ui) {
    // The dialog is held back both while a run is going and while one waits in a pause. The check
    // mark tells that the dialog is open.
    ui.Enable(AnalysisPlotView() && !GetRunControl().runActive && !GetRunControl().pauseWaiting);
    ui.SetCheck(AnalysisLimitsDialog() != nullptr);
  });
  MapCommand(kCmdAnalysisWindow, [](UINT) {
    if (CG2DDraw* view = AnalysisPlotView()) view->frame->Activate();
  });
  MapUpdate(kCmdAnalysisWindow, [](CCmdUI& ui) {
    ui.Enable(AnalysisPlotView() != nullptr);
    ui.SetCheck(AnalysisPlotView() != nullptr);
  });
  MapCommand(kCmdNumericOutput, [](UINT) {
    if (CG2DDraw* view = AnalysisPlotView()) {
      int error = 0;
      OpenTextDocument(view->NumericOutputPath(view->currentAnalysis), kOpenShow, &error);
    }
  });
  MapUpdate(kCmdNumericOutput, [](CCmdUI& ui) {
    CG2DDraw* view = AnalysisPlotView();
    ui.Enable(view && view->HasPlotData() && !GetRunControl().runActive && !GetRunControl().pauseWaiting);
  });
  MapCommand(kCmdDspParameters, [](UINT) { RunDspParametersDialog(); });
  // Design > Active Filters and Passive Filters.
  MapCommand(kCmdActiveFilters, [this](UINT) { dynamicDC = 0; RunFilterDesigner(true); });
  MapCommand(kCmdPassiveFilters, [this](UINT) { dynamicDC = 0; RunFilterDesigner(false); });
  MapUpdate(kCmdDspParameters, [](CCmdUI& ui) { ui.Enable(DspParametersEnabled()); });
  // Exit Probe closes the analysis plot window, which leaves the analysis mode.
  MapCommand(kCmdExitProbe, [](UINT) {
    if (CG2DDraw* view = AnalysisPlotView()) view->frame->SendMessage(WM_CLOSE);
  });
  MapUpdate(kCmdExitProbe, [](CCmdUI& ui) { ui.Enable(GetUiState().analysis.currentAnalysis != -1); });
  // F3 in analysis mode closes the analysis plot window, which leaves the
  // mode: from the circuit's window (its view asks through the hook, F3
  // repeating the last search outside analysis mode) or from the plot.
  GetCircuitTextHooks().leaveAnalysisKey = [] {
    // Dynamic DC is tested first because it ends without a plot window to close.
    if (GetUiState().dynamicDC) {
      EndDynamicDC();
      // The hook looks the window up instead of capturing it, since the hook table is not cleared
      // when the frame goes.
      if (CMainFrame* main = GetMainFrame()) main->ShowModeText();
    } else if (CG2DDraw* view = AnalysisPlotView()) {
      // Posted, not sent: the key may have come from the plot window itself, and its handling
      // should end before that window is closed.
      view->frame->PostMessage(WM_CLOSE);
    }
  };
  MapCommand(kCmdRepeatFindOrLeave, [](UINT) {
    if (GetUiState().analysis.currentAnalysis != -1 || GetUiState().dynamicDC) GetCircuitTextHooks().leaveAnalysisKey();
  });
  MapUpdate(kCmdRepeatFindOrLeave, [](CCmdUI& ui) {
    ui.Enable(GetUiState().analysis.currentAnalysis != -1 || GetUiState().dynamicDC);
  });
  // The analysis plot window's own commands (Run on F2, Pause, Stop,
  // Resume on Ctrl+Space, the probe menu) stay in the menu bar while the
  // designer works in the circuit's window: whichever window is in front,
  // they reach the plot window. The frame's own handlers in this range
  // (Limits) come first, being mapped above.
  MapCommandRange(kProbeCommandFirst, kProbeCommandLast, [](UINT id) {
    if (CG2DDraw* view = AnalysisPlotView()) view->frame->OnCmdMsg(id, CN_COMMAND, nullptr);
  });
  MapUpdateRange(kProbeCommandFirst, kProbeCommandLast, [](CCmdUI& ui) {
    CG2DDraw* view = AnalysisPlotView();
    // A plot window that knows the command sets the entry's state itself. With no plot window, or
    // one that does not handle the id, the entry is greyed here.
    if (!view || !view->frame->OnCmdMsg(ui.m_nID, CN_UPDATE_COMMAND_UI, &ui)) ui.Enable(false);
  });
  MapAnalysisToolCommands(*this);
  // OnClose calls this when either mode is on, so both steps run even if only one of them has
  // something to end.
  GetMainFrameHooks().leaveAnalysis = [] {
    EndDynamicDC();
    LeaveAnalysisMode();
  };
  InstallModelPlot();
  GetMainFrameHooks().selectComponent = &SelectMenuComponent;
  GetPromptHooks().componentDescription = &ComponentPrompt;
  MapCommand(kFindComponentDialog, [this](UINT) {
    // The handler repeats the enable rule, so a command that arrives by another way than the menu
    // still does nothing during an analysis.
    if (GetUiState().analysis.currentAnalysis == -1) RunFindComponentDialog(this, true, nullptr);
  });
  MapUpdate(kFindComponentDialog, [](CCmdUI& ui) { ui.Enable(GetUiState().analysis.currentAnalysis == -1); });
  MapCommand(kComponentEditorDialog, [this](UINT) {
    if (GetUiState().analysis.currentAnalysis == -1) RunComponentEditor(this);
  });
  MapUpdate(kComponentEditorDialog, [](CCmdUI& ui) { ui.Enable(GetUiState().analysis.currentAnalysis == -1); });
  MapCommandRange(kRecentFirst, kRecentFirst + 9, [](UINT id) { OnRecentComponent(id); });
  MapUpdateRange(kRecentFirst, kRecentFirst + 9, [](CCmdUI& ui) { OnUpdateRecentComponent(ui); });
  // Null tells the caller that the document is not a schematic. The text pane has to be stored
  // before the pointer is handed out, or the build would work on older text.
  SetSchematicOfDocumentHook([](CCTDraw* doc) -> CircuitDocument* {
    auto* schematic = dynamic_cast<CCirDraw*>(doc);
    if (schematic) schematic->StoreTextArea();  // the build reads the text pane as it stands
    return schematic ? &schematic->doc : nullptr;
  });
  // A build that the designer let rename the parts of the schematic.
  SetRenameSchematicPartsHook([](CircuitDocument& doc) {
    // The hook gets only the document and must find its view: first the analysed one, then the
    // active one. The addresses are compared, so a different schematic in front is never renamed
    // by mistake. False means that neither view shows this document and nothing was renamed.
    auto* view = dynamic_cast<CCirDraw*>(GetUiState().analysis.docView);
    if (!view || &view->doc != &doc) view = dynamic_cast<CCirDraw*>(GetActiveDocumentView());
    if (!view || &view->doc != &doc) return false;
    view->RenameParts();
    return true;
  });
  CCirDraw::SetTranslateToPcbHook(&TranslateSchematicToPcb);
  MapCommand(kShapeEditorDialog, [this](UINT) {
    if (GetUiState().analysis.currentAnalysis != -1) return;
    RunShapeEditor(this);
    // The editor's outcome is not looked at: the settings are written each time it returns.
    SaveSettingsFile();
  });
  MapUpdate(kShapeEditorDialog, [](CCmdUI& ui) { ui.Enable(GetUiState().analysis.currentAnalysis == -1); });
  MapCommand(kPackageEditorDialog, [this](UINT) {
    if (GetUiState().analysis.currentAnalysis != -1) return;
    // The editor picks components through this callback, which opens the find dialog over the
    // editor's own window and with the text it passes.
    RunPackageEditor(this, [](CWnd* owner, const char* text) { return RunFindComponentDialog(owner, false, text); });
  });
  MapUpdate(kPackageEditorDialog, [](CCmdUI& ui) { ui.Enable(GetUiState().analysis.currentAnalysis == -1); });
  InstallModelLibraryWindow();
  MapCommand(kCmdCheckModelLibraries, [](UINT) { RunModelLibraryCheck(); });
  MapUpdate(kCmdCheckModelLibraries, [](CCmdUI& ui) { ui.Enable(GetUiState().analysis.currentAnalysis == -1); });
  MapCommand(kLimitsEditorDialog, [this](UINT) { RunParameterLimitsEditor(this); });
  MapUpdate(kLimitsEditorDialog, [](CCmdUI& ui) { ui.Enable(GetUiState().modalDepth == 0); });
  SetShowSchematicItemHook([](CCTDraw* doc, int item) {
    if (auto* schematic = dynamic_cast<CCirDraw*>(doc)) schematic->ShowErrorItem(item);
  });
}

// Takes one of three ways: open the include file if it exists, bring forward a window that already
// bears its name, or make a new window under that name. The last way writes no file; the text
// exists only in the window until it is saved.
void OpenUserDefinitions() {
  char include[kMaxPathText];
  GetIncludeFileName(include, sizeof include);
  // FileExists returns 0 for a file that is there, so this is the branch for an existing include
  // file.
  if (FileExists(include) == 0) {
    int error = 0;
    OpenTextDocument(include, kOpenShow, &error);
    return;
  }
  // No include file yet: a window of that name, saved there when asked.
  if (CMDIFrame* open = FindDocumentFrame(include)) {
    open->Activate();
    return;
  }
  CTxtFrame* frame = CreateTextFrame(include);
  if (!frame) return;
  CTxtDraw* view = frame->TextView();
  // It starts from the definitions the program ships, when it ships some.
  const std::string shipped = GlobalIncludeFileToRead();
  // When both paths are the same, the file is already known to be missing and the window starts
  // empty. A non-zero result is a failed load: the modified mark is taken off first so that the
  // close has no changes to ask about.
  if (shipped != include && LoadTextWindowFile(view, shipped) != 0) {
    view->SetModified(false);
    frame->SendMessage(WM_CLOSE);
    return;
  }
  // Done only after a good load. With untitled off, the window stands for the include file's path
  // although that file is still to be written.
  view->options |= kTextIncludeFile;
  view->untitled = false;
  frame->ActivateMaximized();
  view->textEditor.SetFocus();
}

// Clears the shared pointers only if they still lead to this frame, because a newer one may have
// taken them over. After a normal close OnDestroy has done the same, and the tests then find
// nothing left to clear.
CMainFrame::~CMainFrame() {
  GetToolBarState().barsOn = false;
  if (State().frame == this) {
    State().frame = nullptr;
    SetStatusBarRoute({});
    GetToolBarHooks() = {};
  }
  if (GetMainMDIFrame() == this) SetMainMDIFrame(nullptr);
}

// Keeps the part before the line break, which is the prompt: "Opens a file\nOpen" gives "Opens a
// file". A text without a break is returned whole.
std::string CMainFrame::GetMessageString(UINT id) const {
  std::string text = FormatPromptText(id);
  size_t nl = text.find('\n');
  if (nl != std::string::npos) text.resize(nl);
  return text;
}

// The test for an existing window comes first, so this can be asked before the bar is created and
// after it is gone. Most of the text methods below start with it.
bool CMainFrame::StatusShown() const { return statusBar.IsWindow() && statusBar.IsWindowVisible(); }

// The order matters: SetIndicators empties the panes, so the clock and the mode text are written
// after it. The route comes last, when the bar is ready to take text. If the bar cannot be
// created, nothing is routed to it.
bool CMainFrame::CreateStatusBar(bool shown) {
  if (!statusBar.Create(this, AFX_IDW_STATUS_BAR, shown)) return false;
  LogFont barFont;
  MakeLogFont(DisplayAttributeTable()[kAttrStatusBarText], barFont);
  statusBar.SetBarFont(barFont);
  SetIndicators();
  StartClock();
  UpdateClockPane();
  GetUiState().promptsOn = shown;
  ShowModeText();
  // The functions are matched to the route's fields by position, so the order here must follow
  // that of the structure.
  SetStatusBarRoute(
      {&ShowRoutedStatus, &RoutedStatusText, &BeginRoutedProgress, &ShowRoutedProgress, &EndRoutedProgress,
       &ShowRoutedModeText, &ShowRoutedPause});
  return true;
}

namespace {
// The profile sections of the bars: the six main bars under "Tool", the
// nine palettes under "Component", any other bar under "General"; the
// summary of all under "General-Summary".
enum BarGroup { kBarsGeneral, kBarsTool, kBarsComponent, kBarGroups };
// Indexed by BarGroup; both lists must keep the same order.
constexpr const char* kBarPrefix[kBarGroups] = {"General", "Tool", "Component"};
// The six tool bars have the ids 14900 to 14905 and the palettes start at 14950. A bar's distance
// from the first id of its group is its section number.
constexpr UINT kFirstToolBar = 14900, kToolBars = 6, kFirstPalette = 14950;

// Builds names such as "Tool-Bar2" for the tool bar with id 14902, or "General-Bar0".
std::string BarSection(BarGroup group, int number) {
  return std::string(kBarPrefix[group]) + "-Bar" + std::to_string(number);
}
}  // namespace

// Writes one section for each bar and a summary with the counts. LoadBarState relies on those
// counts to know which sections to look for, so the two methods must use the same names and keys.
void CMainFrame::SaveBarState() {
  CDockState state;
  GetDockState(state);
  ProfileFile profile(ProfilePath());
  int counts[kBarGroups] = {};
  // A bar of an earlier session that is gone leaves no section behind.
  for (const char* prefix : kBarPrefix) profile.RemoveSections(std::string(prefix) + "-Bar");
  for (const ControlBarState& bar : state.bars) {
    BarGroup group = kBarsGeneral;
    // A bar outside both id ranges is numbered in the order it comes, the count so far being the
    // next free number.
    int number = counts[kBarsGeneral];
    if (bar.barId >= kFirstToolBar && bar.barId < kFirstToolBar + kToolBars) {
      group = kBarsTool;
      number = int(bar.barId - kFirstToolBar);
    } else if (bar.barId >= kFirstPalette && bar.barId < kFirstPalette + kPalettes) {
      group = kBarsComponent;
      number = int(bar.barId - kFirstPalette);
    }
    // This is the highest number plus one, not the number of bars. With only tool bars 0 and 3
    // present the count becomes 4, so the loop that reads them back still gets as far as 3.
    counts[group] = std::max(counts[group], number + 1);
    const std::string section = BarSection(group, number);
    SaveControlBarState(bar, [&](const char* key, int value) { profile.WriteInt(section, key, value); });
  }
  const std::string summary = std::string(kBarPrefix[kBarsGeneral]) + "-Summary";
  profile.WriteInt(summary, "Bars", counts[kBarsGeneral]);
  profile.WriteInt(summary, "ToolBars", counts[kBarsTool]);
  profile.WriteInt(summary, "CompBars", counts[kBarsComponent]);
  profile.WriteInt(summary, "ScreenCX", state.screen.cx);
  profile.WriteInt(summary, "ScreenCY", state.screen.cy);
  profile.Save();
}

// Rebuilds the layout that SaveBarState wrote. The bars must exist already, since the stored state
// is applied to them at the end.
void CMainFrame::LoadBarState() {
  const ProfileFile profile(ProfilePath());
  const std::string summary = std::string(kBarPrefix[kBarsGeneral]) + "-Summary";
  CDockState state;
  state.screen = CSize{profile.GetInt(summary, "ScreenCX", 0), profile.GetInt(summary, "ScreenCY", 0)};
  // In the order of BarGroup. A missing entry counts as 0, so a first start restores no bars. The
  // tool bars and palettes are capped at the number that exist, so a larger count in the file
  // reads no further.
  const int counts[kBarGroups] = {profile.GetInt(summary, "Bars", 0),
                                  std::min(profile.GetInt(summary, "ToolBars", 0), int(kToolBars)),
                                  std::min(profile.GetInt(summary, "CompBars", 0), int(kPalettes))};
  for (int g = 0; g < kBarGroups; ++g)
    for (int n = 0; n < counts[g]; ++n) {
      const std::string section = BarSection(BarGroup(g), n);
      ControlBarState bar = LoadControlBarState(
          [&](const char* key, int fallback) { return profile.GetInt(section, key, fallback); });
      // A number without a section, such as 1 and 2 when only bars 0 and 3 were saved, comes back
      // with id 0 and is passed over.
      if (bar.barId != 0) state.bars.push_back(bar);
    }
  SetDockState(state);
  // A bar the user hid, or one without a shown button, stays hidden.
  if (toolBars[0]) ApplyToolButtonVisibility(false);
  // The status bar as the user's preference has it.
  if (statusBar.IsWindow() && StatusShown() != (GetPreferences().statusBar != 0)) ToggleStatusBar();
}

// Rebuilds the row of panes. Mode and main are always there, progress only while the meter exists,
// readout and clock as the preferences say. Every pane is emptied, so callers must write the texts
// again. A pane's index changes with the set, which is why other methods look it up by id.
bool CMainFrame::SetIndicators() {
  std::vector<UINT> ids;
  for (UINT id : kIndicators) {
    if (id == kPaneProgress && !progress.IsWindow()) continue;
    if (id == kPaneReadout && !GetPreferences().statusBarTrack) continue;
    if (id == kPaneClock && !GetPreferences().statusBarShowTime) continue;
    ids.push_back(id);
  }
  statusBar.SetIndicators(ids.data(), int(ids.size()));
  for (int i = 0; i < statusBar.PaneCount(); ++i) {
    UINT id = statusBar.GetItemID(i);
    // Starting widths, which SetPaneText can enlarge. The main pane gets 0 because it stretches
    // over the space the others leave.
    int width = id == kPaneMode ? 90 : id == kPaneClock ? 70 : id == kPaneProgress ? 40 : id == kPaneReadout ? 120 : 0;
    statusBar.SetPaneInfo(i, id, id == kPaneMain ? SBPS_STRETCH : SBPS_NORMAL, width);
    statusBar.SetPaneText(i, "");
  }
  return true;
}

// Shows the first line in the main pane. While the bar is hidden or the meter owns it, the text is
// dropped, not kept for later.
void CMainFrame::SetStatusText(const std::string& text) {
  if (!StatusShown() || statusBar.progressOwns) return;
  std::string t = text.substr(0, text.find('\n'));
  statusBar.SetPaneText(statusBar.CommandToIndex(kPaneMain), t);
}

std::string CMainFrame::GetStatusText() const {
  if (!StatusShown()) return {};
  return statusBar.GetPaneText(statusBar.CommandToIndex(kPaneMain));
}

// Returns the id that was shown before, so a caller can put it back. If the bar is hidden or the
// meter owns it, the stored id stays unchanged too. The same id is not looked up and drawn a
// second time.
int CMainFrame::SetStatusMessageId(int id) {
  int previous = statusPromptIds[0];
  if (!StatusShown() || statusBar.progressOwns || id == previous) return previous;
  statusPromptIds[0] = id;
  SetStatusText(GetMessageString(UINT(id)));
  return previous;
}

// Works like SetStatusMessageId, but for the mode pane and with a stored id of its own; -1 brings
// the normal mode text back. An equal id is written again, because ShowModeText can have
// overwritten the pane without changing the stored id.
int CMainFrame::ShowPromptId(int id) {
  int previous = statusPromptIds[1];
  if (!StatusShown() || statusBar.progressOwns) return previous;
  statusPromptIds[1] = id;
  if (id == -1) ShowModeText();
  else SetPaneText(kPaneMode, MessageTextWithoutSeverity(LoadStringText(id)));
  return previous;
}

// Works out the mode text from the present state: Dynamic DC first, then the active view. With
// neither a view nor a mode the pane is emptied. It must be called again whenever that state
// changes.
void CMainFrame::ShowModeText() {
  if (!StatusShown() || statusBar.progressOwns) return;
  std::string text;
  const RunControlState& run = GetRunControl();
  if (GetUiState().dynamicDC) {
    text = "DC Operating point";
  } else if (CDraw* view = GetActiveDocumentView()) {
    // The plot that draws a run's curves keeps no mode while they come.
    if (view->windowKind == kKindPlot2D && run.runActive && !run.pauseForUser) {
      text = LoadStringText(kMsgWait);
    } else if (view->windowKind == kKindModelLibrary) {
      text = "Edit";
    } else if (view->editMode == kModeGraphicDropDown) {
      text = "Graphic";
    } else if (view->editMode) {
      // The mode's name follows the line break and ends before a bracketed key: "Draws a
      // wire\n&Wire (Ctrl+W)" leaves "&Wire ". Without a break the whole string is used.
      std::string s = LoadString(view->editMode);
      size_t nl = s.find('\n');
      text = nl == std::string::npos ? s : s.substr(nl + 1);
      text = text.substr(0, text.find('('));
    }
  }
  // Takes out the menu marks: the ampersand of the access key, and the shortcut after a tab.
  // "&Select\tCtrl+E" becomes "Select".
  std::string clean;
  for (char c : text)
    if (c != '&') clean += c;
  SetPaneText(kPaneMode, clean.substr(0, clean.find('\t')));
}

void CMainFrame::SetPaneText(UINT pane, const std::string& text) {
  int index = statusBar.CommandToIndex(pane);
  // A pane left out of the present row has no index, and its text is dropped.
  if (index < 0) return;
  UINT id;
  unsigned style;
  int width;
  statusBar.GetPaneInfo(index, id, style, width);
  int needed = statusBar.MeasureText(text) + 4;
  // A fixed pane grows to fit its text and is not narrowed again here, so it does not jump with
  // each new text. A pane 70 wide with a text that measures 80 becomes 84. SetIndicators goes back
  // to the starting width.
  if (!(style & SBPS_STRETCH) && needed > width) {
    statusBar.SetPaneInfo(index, id, style, needed);
    // Kept because SetIndicators resets the readout to 120. Widths reached during an analysis are
    // not remembered.
    if (pane == kPaneReadout && !IsAnalysisActive()) readoutWidth = needed;
  }
  statusBar.SetPaneText(index, text);
}

// Widens the readout pane, not the progress pane. BeginProgress and EndProgress call it after
// SetIndicators, which has just put that pane back to its starting width.
void CMainFrame::UpdateProgressPane() {
  const int index = statusBar.CommandToIndex(kPaneReadout);
  if (index < 0) return;
  UINT id;
  unsigned style;
  int width;
  statusBar.GetPaneInfo(index, id, style, width);
  if (readoutWidth > width) statusBar.SetPaneInfo(index, id, style, readoutWidth);
}

// Ticks every 2000 milliseconds, so the displayed minute is late by about two seconds at the most.
// The flag keeps a second call from setting the timer again.
void CMainFrame::StartClock() {
  if (!GetPreferences().statusBarShowTime || clockRunning) return;
  SetTimer(kClockTimer, 2000);
  clockRunning = true;
}

// Called by the timer and after each rebuild of the panes, which would otherwise leave the clock
// empty until the next tick.
void CMainFrame::UpdateClockPane() {
  if (!GetPreferences().statusBarShowTime) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  int index = statusBar.CommandToIndex(kPaneClock);
  if (index >= 0) statusBar.SetPaneText(index, FormatClockText(local.tm_hour, local.tm_min));
}

void CMainFrame::ToggleStatusBar() {
  // The bar changes before ShowModeText is called, since that method returns at once while the bar
  // is hidden. The new state also goes into the preferences, where LoadBarState finds it.
  bool show = !StatusShown();
  statusBar.ShowWindow(show ? SW_SHOW : SW_HIDE);
  GetPreferences().statusBar = show ? 1 : 0;
  GetUiState().promptsOn = show;
  ShowModeText();
  // The Limits dialog's prompt line comes and goes with the bar.
  if (CAnalysisLimitsDlg* limits = AnalysisLimitsDialog()) {
    limits->UpdatePromptBar();
    limits->SizeToRows();
  }
}

// Creates the meter on the first call; a call while it exists only sets a new range. The meter
// must exist before SetIndicators, which adds the progress pane only then, and it is placed last,
// when the pane widths are settled.
void CMainFrame::BeginProgress(int n) {
  if (!progress.IsWindow()) {
    if (progress.Create(&statusBar, StatusShown())) {
      SetIndicators();
      UpdateProgressPane();
      UpdateClockPane();
      progress.Reposition();
    }
  }
  progress.SetMeterRange(0, n);
}

void CMainFrame::EndProgress() {
  if (!progress.IsWindow()) return;
  // Destroyed before the panes are rebuilt, because SetIndicators keeps the progress pane for as
  // long as the meter is a window.
  progress.DestroyWindow();
  SetIndicators();
  UpdateProgressPane();
  UpdateClockPane();
}

void CMainFrame::UpdateFrameTitle() {
  std::string title = LoadString(128);
  if (title.empty()) title = "Kirvane";
  // The active child's title follows after " - ". With no child, or one without a title, the
  // program's name stands alone.
  if (CMDIChildWnd* active = MDIGetActive())
    if (!active->GetWindowText().empty()) title += " - " + active->GetWindowText();
  SetWindowText(title);
}

// The title is worked out anew in idle time, so no window has to report that it was renamed or
// activated.
void CMainFrame::OnIdleUpdateCmdUI(bool) { UpdateFrameTitle(); }

void CMainFrame::OnSize(UINT, int, int) {
  // A size message can arrive while the frame is being built, before the client window exists.
  if (!MDIClient().IsWindow()) return;
  // Without a native layout the client takes the frame's area above the bar.
  if (!MDIClient().Native()) {
    CRect r = GetClientRect();
    // With the bar shown, a frame 600 high gives the client 0 to 578 and the bar 578 to 600. A
    // hidden bar takes no height. The max below keeps the client from a negative height when the
    // frame is lower than the bar.
    int bar = StatusShown() ? 22 : 0;
    MDIClient().MoveWindow(CRect{0, 0, r.Width(), std::max(0, r.Height() - bar)}, false);
    if (statusBar.IsWindow()) statusBar.MoveWindow(CRect{0, r.Height() - bar, r.Width(), r.Height()}, false);
  }
  // The meter lies over a pane and does not follow it by itself, so it is placed after the bar has
  // moved.
  progress.Reposition();
}

bool CMainFrame::OnQueryEndSession() {
  // Sent, not posted, so OnClose has returned before the answer goes back.
  SendMessage(WM_CLOSE);
  return true;
}

// Decides who sees a command first: ids from 32000 go to the component menu, then probe mode has
// its turn, then the frame's own handlers. A hook that returns false lets the command go on to the
// next.
bool CMainFrame::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  if (code == CN_COMMAND) {
    const MainFrameHooks& h = GetMainFrameHooks();
    if (id >= 32000 && h.selectComponent && h.selectComponent(id)) return true;
    if (GetUiState().analysis.probeMode && h.probeCommand && h.probeCommand(id)) return true;
  }
  if (code == CN_UPDATE_COMMAND_UI && ui && id >= 32000 && UpdateMenuComponent(id, *ui)) return true;
  return CMDIFrameWnd::OnCmdMsg(id, code, ui);
}

void CMainFrame::OnSysColorChange() {
  // The colours are read anew before the views are marked for repainting, or they would be drawn
  // in the old ones.
  InitSystemColors();
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument) v->InvalidateAll();
}

bool CMainFrame::PreTranslateMessage(MSG& msg) {
  // The MDI keys of the frame's own table.
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  const AccelTable* table = FindAccelTable(128);
  // No table, or a key that is not in it, gives command 0, and the key goes on its normal way.
  UINT command = table ? table->Find(int(msg.wParam), unsigned(msg.lParam)) : 0;
  if (!command) return false;
  // The 1 in the high word marks the command as coming from an accelerator. Returning true
  // afterwards keeps the key from being handled a second time as typing.
  SendMessage(WM_COMMAND, MAKEWPARAM(command, 1));
  return true;
}

void CMainFrame::OnTimer(UINT id) {
  if (id == kClockTimer) UpdateClockPane();
}

void CMainFrame::OnInitMenuPopup(CMenu* popup, UINT index, bool sysMenu) {
  const AppState& app = GetAppState();
  // Menus whose entries change are filled just before they open. This comes before the base class
  // call, so that the new entries are there when it handles the popup.
  if (popup && !sysMenu && popup == app.fileMenu) BuildRecentFileMenu(*popup);
  if (popup && !sysMenu && popup == app.windowsMenu) BuildWindowMenu(*popup, *this);
  if (popup && !sysMenu && popup == app.componentMenu) RebuildComponentMenu(*popup);
  if (popup && !sysMenu) BuildPlotWindowPopup(*popup);
  CMDIFrameWnd::OnInitMenuPopup(popup, index, sysMenu);
  // Comes after the base class call, which could otherwise undo the greying.
  if (popup && !sysMenu && popup == app.windowsMenu) GreyPlotWindowPopups(*popup);
}

void CMainFrame::OnMenuSelect(UINT id, UINT flags, CMenu* menu) {
  // A closed menu (flags 0xFFFF, no menu) leaves no prompt behind.
  bool closed = flags == 0xFFFF && menu == nullptr;
  // An entry that opens a submenu carries a position instead of a command id, so it is given
  // prompt 0 as well.
  if (StatusShown()) SetStatusMessageId(closed || (flags & MF_POPUP) ? 0 : int(id));
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& paths) {
  BringWindowToTop();
  OpenDroppedFiles(paths);
}

void CMainFrame::OnSetFocus(CWnd*) {
  // Hands the focus on to the active document, so that typing goes there. With no document open
  // the frame keeps it.
  if (CMDIFrame* f = GetActiveDocumentFrame()) f->SetFocus();
}

// Each early return leaves the window open: the digital path window forbids the close, a run has
// to end first, or the user declines. The order is run, walkthrough, question, analysis,
// documents, bars, and only then the window.
void CMainFrame::OnClose() {
  UiState& s = GetUiState();
  AppState& app = GetAppState();
  if (s.digitalPathWindow) return;
  RunControlState& run = GetRunControl();
  if (run.runActive || run.pauseWaiting) {
    // Ask the run to stop; close again once it has unwound.
    run.pauseWaiting = false;
    // A paused run is released above so that it can notice this request. The Escape is posted
    // ahead of the close messages and is met before them. If the run is still going when the
    // frame's own WM_CLOSE arrives, this branch is taken again.
    run.stopRequested = true;
    PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    if (s.analysis.plotFrame) s.analysis.plotFrame->PostMessage(WM_CLOSE);
    PostMessage(WM_CLOSE);
    return;
  }
  // A walkthrough ends first: the settings written on the way out are the
  // user's, not the defaults it plays on.
  StopPlayback();
  // The question is left out where it makes no sense: in batch mode, after a fatal error, or when
  // closeUnasked is set. The preference is passed by address, so the message can change it.
  if (!GetRunControl().batchMode && !app.fatalError && GetPreferences().quitWarning && !app.closeUnasked) {
    int answer = ReportMessage("SCE", MB_YESNO | MB_ICONQUESTION, &GetPreferences().quitWarning, kMsgQuit);
    if (answer != IDYES) return;
  }
  // Counted before the closing loop takes documents off the list, so each CloseQuery is given the
  // same total.
  int count = 0;
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
    if (v->windowKind >= 1 && v->windowKind <= 3)
      if (auto* io = dynamic_cast<CIODraw*>(v); io && io->modified) ++count;
  int answer = kAnswerNone;
  // The analysis holds on to its document through docView, so it has to be left before the
  // documents are closed.
  if (s.analysis.currentAnalysis != -1 || s.dynamicDC)
    if (auto fn = GetMainFrameHooks().leaveAnalysis) fn();
  // Every document in list order: asked (kinds 1-3), then closed.
  while (CDraw* v = GetDocWindowList().head) {
    // A true result from CloseQuery stops the whole exit. Documents earlier in the list have been
    // closed by then and stay closed.
    if (v->windowKind >= 1 && v->windowKind <= 3)
      if (auto* io = dynamic_cast<CIODraw*>(v))
        if (io->CloseQuery(answer, count)) return;
    // The frame is read while the view is still in use. The view leaves the list before its window
    // is destroyed, so the loop moves on even when there is no window.
    CMDIFrame* frame = v->frame;
    GetDocWindowList().Remove(v);
    if (frame && frame->IsWindow()) frame->DestroyWindow();
  }
  KillTimer(kClockTimer);
  clockRunning = false;
  // The layout has to be read while the bars still exist. A batch run has no tool bars, and saving
  // then would overwrite the user's layout.
  if (!GetRunControl().batchMode) SaveBarState();
  if (auto fn = GetMainFrameHooks().saveComponentLibraries) fn();
  DestroyWindow();
}

// Runs while the window still exists, so its placement can be read. The placement must be taken
// before the settings are saved, and the shared pointers are cleared last.
void CMainFrame::OnDestroy() {
  AppState& app = GetAppState();
  CloseCalculator();  // a modeless window owned by this one
  CloseHelpViewer();
  // A batch run never placed the window: the user's placement is kept.
  if (!GetRunControl().batchMode) GetWindowPlacement(&GetPreferences().mainWindowPlacement);
  // After a fatal error the settings file is left as it was, since the values in memory may be
  // incomplete.
  if (!app.fatalError)
    if (auto fn = GetMainFrameHooks().saveSettings) fn();
  // This only queues the end of the message loop; the steps below still run before the program
  // leaves it.
  PostQuitMessage(0);
  if (auto fn = GetMainFrameHooks().freeResources) fn();
  FreeColorResources();
  FreePalette();
  if (GetRunControl().batchMode)
    if (auto fn = GetMainFrameHooks().finishBatch) fn();
  ClearErrorText();
  app.mainFrame = nullptr;
  SetMainMDIFrame(nullptr);
  // The same test as in the destructor, which finds the pointer cleared when it runs later. From
  // here on routed texts and GetMainFrame no longer reach this window.
  if (State().frame == this) {
    State().frame = nullptr;
    SetStatusBarRoute({});
    // The tool bars' prompts go to this window: a bar that outlives it
    // (a document window's, one still to be deleted) must not reach it.
    GetToolBarHooks() = {};
  }
}

}  // namespace kv
