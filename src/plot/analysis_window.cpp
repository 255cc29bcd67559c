#include "plot/analysis_window.h"
#include "plot/plot_window_sections.h"
#include "plot/histogram_window.h"
#include "plot/graph3d_window.h"
#include "plot/performance_window.h"

#include <chrono>
#include <thread>

#include "analysis/run_control.h"
#include "circuit/circuit_document.h"
#include "core/file_paths.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "core/value_lists.h"
#include "engine/engine_modes.h"
#include "engine/run_statistics.h"
#include "netlist/build_driver.h"
#include "netlist/analysis_statements.h"
#include "netlist/build_state.h"
#include "netlist/spice_text.h"
#include "netlist/netlist_circuit.h"
#include "netlist/schematic_build.h"
#include "platform/files.h"
#include "platform/menu.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "platform/resource_registry.h"
#include "platform/win_app.h"
#include "platform/window_backend.h"
#include "platform/window_class.h"
#include "plot/probe_mode.h"
#include "plot/state_variables_dialog.h"
#include "plot/watch_window.h"
#include "schematic/schematic_view.h"
#include "ui/circuit_text_view.h"
#include "ui/file_dialogs.h"
#include "ui/file_kinds.h"
#include "ui/text_window.h"
#include "ui/ui_state.h"

namespace kv {

using platform::UINT;

namespace {

constexpr int kMsgNoMemory = 15002;
constexpr int kMsgCheckNumericOutput = 13590;  // "Check Numeric Output window for warnings."
constexpr UINT kTimedNoteDialog = 3890;
constexpr UINT kTitleStrings = 13983;     // "Transient Analysis" + analysis
constexpr UINT kMenuTitleStrings = 13980;  // "&Transient" + analysis
constexpr UINT kAnalysisMenu = 910, kScopeMenu = 902, kMonteCarloMenu = 901;
// Probe mode's menus: "&Probe", then "&Vertical" and "&Horizontal" of each
// analysis.
constexpr UINT kProbeMenu = 903, kVerticalMenus = 904, kHorizontalMenus = 907;
// The main-menu popups that analysis mode takes out: "&Component" (2),
// "&Analysis" (5) and "&Design" (6).
constexpr int kComponentPosition = 2, kAnalysisPosition = 5, kDesignPosition = 6;

// The run's pause and key poll with windows: keys come from the queue, a
// pause pumps messages until it is continued.
class WindowRunMonitor : public RunMonitor {
 public:
  int PumpPauseMessage() override {
    // A pause the Pause command began inside the run's key poll still takes
    // Ctrl+Space and Esc.
    const platform::KeyCaptureSuspended keys;
    platform::MSG msg;
    if (platform::PeekMessage(msg)) {
      if (msg.message == platform::WM_KEYDOWN && msg.wParam == platform::VK_ESCAPE) return kKeyEsc;
      if (platform::CWinApp* app = platform::CWinApp::Current()) app->PumpMessage(msg);
      else platform::DispatchMessage(msg);
      return 0;
    }
    if (platform::WindowBackend* b = platform::GetBackend()) b->ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
  }
  void FocusRunError(int kind, int index, int column) override;
  void ClosePlotWindow() override;
  // P: the plot's curves are drawn afresh with the flag switched; the run
  // clears it when it ends.
  bool ToggleLiveRedraw() override {
    CG2DDraw* view = AnalysisPlotView();
    if (!view) return false;
    RunControlState& rc = GetRunControl();
    rc.liveRedraw = !rc.liveRedraw;
    view->RedrawWindow();
    return true;
  }
  // A pause shows the point it stopped at: the schematic's part values,
  // "=" texts, digital wires, LEDs and displays, the text's watch values
  // and the Watch window.
  void ShowPausedPoint() override {
    // The plot shows the run up to the point it stopped at.
    if (CG2DDraw* view = AnalysisPlotView()) view->DrawLiveCurves();
    if (CDraw* doc = GetUiState().analysis.docView) {
      if (auto* schematic = dynamic_cast<CCirDraw*>(doc)) {
        schematic->CollectPartValues();
        schematic->UpdateExpressionTexts();
      }
      doc->Refresh(kRedrawWhole);
      if (auto* text = dynamic_cast<CCTDraw*>(doc); text && text->textEditor.IsWindow()) text->textEditor.Invalidate();
    }
    RefreshWatchWindow();
  }
  bool BreakpointHit() override {
    CG2DDraw* view = AnalysisPlotView();
    return view && EvaluateBreakpoints(*view);
  }
};

struct AnalysisSession {
  CCTDraw* doc = nullptr;
  CircuitDocument* schematic = nullptr;  // the document's schematic, when it has one
  std::unique_ptr<NetlistCircuit> circuit;
  bool built = false;
  std::string text;
  CG2DFrame* frame = nullptr;
  WindowRunMonitor monitor;
  RunMonitor* oldMonitor = nullptr;
  // The main-menu popups taken out, by the position they came from.
  struct Kept {
    int position;
    std::string text;
    std::unique_ptr<platform::CMenu> popup;
  };
  std::vector<Kept> keptMenus;
  int insertedMenus = 0;
  // The Limits dialog changed the analysis (a SPICE text gets it back).
  bool limitsChanged = false;
  // The other document windows were put out of sight for the mode.
  bool layoutChanged = false;
};

AnalysisSession& Session() {
  static AnalysisSession s;
  return s;
}

// Option bits of document windows that show what a run wrote: 0x10 a
// numeric output (closed when the next run series starts), 0x20 a run
// report (closed when analysis mode ends).
constexpr unsigned kNumericOutputWindow = 0x10, kRunReportWindow = 0x20, kNumericOutputOptions = 0x34;

CDraw* FindNumericOutputWindow(const std::string& path) {
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
    if ((v->options & kNumericOutputWindow) && v->frame && v->frame->IsWindow() && v->GetTitle() == path) return v;
  return nullptr;
}

void CloseDocumentWindows(unsigned optionBit) {
  for (CDraw* v = GetDocWindowList().head; v;) {
    CDraw* next = v->nextDocument;
    if ((v->options & optionBit) && v->frame && v->frame->IsWindow()) v->frame->SendMessage(platform::WM_CLOSE);
    v = next;
  }
}


SchematicOfDocumentFn gSchematicOfDocument = nullptr;
AnalysisModeFn gAnalysisMode = nullptr;
ShowSchematicItemFn gShowSchematicItem = nullptr;

// The settings of the analyses that a SPICE text keeps outside its text
// (see CCTDraw::textRunSettings), copied between the document and a build.
void CopyTextRunSettings(const CircuitAnalysisState& from, CircuitAnalysisState& to) {
  for (int a = 0; a < kAnalysisCount; ++a) {
    for (int i = 0; i < kStepParamsPerAnalysis; ++i) {
      // What is stored of a stepped parameter; the rest is each run's own.
      const StepParam& f = from.steps[a][i];
      StepParam& t = to.steps[a][i];
      t = StepParam{};
      t.name = f.name, t.param = f.param, t.from = f.from, t.to = f.to, t.value = f.value;
      t.flags = f.flags;
      t.device = f.device;
    }
    to.simultaneous[a] = from.simultaneous[a];
    to.monteCarlo[a] = from.monteCarlo[a];
    to.optimizer[a] = from.optimizer[a];
  }
  std::copy(std::begin(from.dsp), std::end(from.dsp), std::begin(to.dsp));
  to.watch = from.watch;
  to.optimizerFormat = from.optimizerFormat;
}

// Builds the document's circuit: its schematic, or its SPICE text.
int BuildDocumentCircuit(AnalysisSession& s, CCTDraw* doc) {
  s.schematic = SchematicOfDocument(doc);
  return BuildDocument(doc, *s.circuit, s.schematic, s.text);
}

void ReleaseDocumentCircuit(AnalysisSession& s) { ReleaseDocumentBuild(*s.circuit, s.schematic); }

void WindowRunMonitor::FocusRunError(int kind, int index, int column) {
  if (CAnalysisLimitsDlg* d = AnalysisLimitsDialog()) d->FocusField(kind, index, column);
}

void WindowRunMonitor::ClosePlotWindow() {
  if (CG2DFrame* f = Session().frame) f->PostMessage(platform::WM_CLOSE);
}

platform::CMenu* MainMenu() {
  platform::CMDIFrameWnd* main = GetMainMDIFrame();
  return main ? main->GetMenu() : nullptr;
}

void SwapAnalysisMenus(int analysis) {
  AnalysisSession& s = Session();
  platform::CMenu* bar = MainMenu();
  if (!bar || !s.keptMenus.empty()) return;
  for (int position : {kDesignPosition, kAnalysisPosition, kComponentPosition}) {
    AnalysisSession::Kept k{position, {}, nullptr};
    k.popup = bar->DetachPopup(position, &k.text);
    if (k.popup) s.keptMenus.push_back(std::move(k));
  }
  auto load = [](UINT id) {
    auto m = std::make_unique<platform::CMenu>();
    m->LoadMenu(id);
    return m;
  };
  if (GetUiState().analysis.probeMode) {
    bar->InsertPopup(4, "&Probe", load(kProbeMenu));
    bar->InsertPopup(5, "&Vertical", load(kVerticalMenus + UINT(analysis)));
    bar->InsertPopup(6, "&Horizontal", load(kHorizontalMenus + UINT(analysis)));
    bar->InsertPopup(7, "&Scope", load(kScopeMenu));
    s.insertedMenus = 4;
  } else {
    bar->InsertPopup(4, platform::LoadString(kMenuTitleStrings + UINT(analysis)), load(kAnalysisMenu));
    bar->InsertPopup(5, "&Scope", load(kScopeMenu));
    bar->InsertPopup(6, "&Monte Carlo", load(kMonteCarloMenu));
    s.insertedMenus = 3;
  }
  if (platform::CMDIFrameWnd* main = GetMainMDIFrame()) main->SetMenu(bar);
}

void RestoreMainMenus() {
  AnalysisSession& s = Session();
  platform::CMenu* bar = MainMenu();
  if (!bar) return;
  for (; s.insertedMenus > 0; --s.insertedMenus) bar->DetachPopup(4);
  // Put back in the order they were taken out of, lowest position first.
  for (auto it = s.keptMenus.rbegin(); it != s.keptMenus.rend(); ++it)
    bar->InsertPopup(it->position, it->text, std::move(it->popup));
  s.keptMenus.clear();
  if (platform::CMDIFrameWnd* main = GetMainMDIFrame()) main->SetMenu(bar);
}

void SetAnalysisContext(CCTDraw* doc, CG2DFrame* frame) {
  AnalysisContext& a = GetUiState().analysis;
  a.docView = doc;
  a.docFrame = doc ? doc->frame : nullptr;
  a.plotFrame = frame;
  a.plotView = frame ? frame->PlotView() : nullptr;
}

void ClearAnalysisContext() { SetAnalysisContext(nullptr, nullptr); }

// Leaves the mode: the dialog closed, the build released, the document
// editable again and shown as it was.
void ExitAnalysis(bool failedEntry) {
  AnalysisSession& s = Session();
  // The Watch window shows this analysis's values: it goes with the mode.
  CloseWatchWindow();
  // The run state the editor shows goes with the mode.
  if (CStateVariablesDlg* editor = StateVariablesEditor()) editor->OnClose();
  CloseAnalysisLimitsDialog();
  // A SPICE text gets its analysis statements rewritten from the limits the
  // user changed, and the options a run changed; a failed entry changes
  // nothing.
  if (!failedEntry && s.doc && !s.schematic && s.circuit && s.circuit->analysis) {
    TextPage page(s.text);
    if (s.limitsChanged)
      WriteLimitsToText(page, GetUiState().analysis.currentAnalysis, *s.circuit->analysis,
                        s.circuit->temperatureFromTemp, &s.circuit->symbols);
    const char* now = s.doc->GetEditorText();
    if (page.Text() != (now ? now : "")) {
      s.doc->textEditor.SetReadOnly(false);
      s.doc->textEditor.SetSel(0, -1);
      s.doc->textEditor.ReplaceSel(page.Text());
      s.doc->OnDocumentChanged();
    }
  }
  s.limitsChanged = false;
  if (!failedEntry && s.doc && !s.schematic && s.circuit) CopyTextRunSettings(*s.circuit->analysis, s.doc->textRunSettings);
  if (!failedEntry && s.frame && s.schematic) s.frame->PlotView()->StoreWindowKeys(s.schematic->plotWindow);
  if (!failedEntry && s.frame) s.frame->PlotView()->RemoveEmptyNumericOutput();
  if (s.frame) s.frame->PlotView()->ClearPlotData();
  if (s.built && s.circuit) ReleaseDocumentCircuit(s);
  s.built = false;
  if (s.oldMonitor || &GetRunMonitor() == &s.monitor) SetRunMonitor(s.oldMonitor);
  s.oldMonitor = nullptr;
  CloseDocumentWindows(kRunReportWindow);
  // The other documents come back first; the analysis document then takes
  // its place as it was (maximised, or where it stood) and stays on top.
  if (s.layoutChanged) ShowAllDocuments();
  s.layoutChanged = false;
  if (s.doc) {
    s.doc->textEditor.SetReadOnly(false);
    if (s.doc->frame && s.doc->frame->IsWindow()) {
      // A circuit keeps where its window stood in the analysis (or Probe)
      // layout, with its file.
      if (s.schematic && !failedEntry)
        s.doc->frame->GetWindowPlacement(GetUiState().analysis.probeMode ? &s.schematic->settings.placementInProbe
                                                                         : &s.schematic->settings.placementInAnalysis);
      s.doc->frame->SetPlacement(&s.doc->frame->savedPlacement);
      s.doc->frame->ShowWindow(platform::SW_SHOW);
    }
  }
  AnalysisContext& a = GetUiState().analysis;
  const bool wasIn = a.currentAnalysis != -1;
  a.currentAnalysis = -1;
  a.analysisValue = -1;
  if (wasIn && gAnalysisMode) gAnalysisMode(false);
  // Leaving the mode frees the probe's curves.
  if (s.frame) s.frame->PlotView()->probe.reset();
  a.probeMode = false;
  GetRunControl().probeState = kProbeOff;
}

}  // namespace

void ShowBuildErrorLocation(CCTDraw* doc) {
  ErrorLocation& where = GetBuildState().errorLocation;
  const std::string path = doc ? doc->GetTitle() : std::string();
  if (where.kind == 1 && doc && where.partIndex >= 0 && gShowSchematicItem) {
    if (doc->frame) doc->frame->Activate();
    gShowSchematicItem(doc, where.partIndex);
  } else if (where.kind != 0 && doc && where.line >= 0 &&
      (where.file.empty() || where.file == doc->docName || where.file == path)) {
    if (doc->frame) doc->frame->Activate();
    doc->textEditor.SetFocus();
    SelectSpiceStatement(doc, where.line);
  }
  where = ErrorLocation{};
}

CircuitDocument* SchematicOfDocument(CCTDraw* doc) { return gSchematicOfDocument ? gSchematicOfDocument(doc) : nullptr; }

int BuildDocument(CCTDraw* doc, NetlistCircuit& circuit, CircuitDocument* schematic, std::string& text) {
  if (schematic) return BuildSchematicCircuit(circuit, *schematic);
  text = doc->GetEditorText() ? doc->GetEditorText() : "";
  const std::string title = doc->docName.empty() ? doc->GetTitle() : doc->docName;
  // Files its text names are found beside it, wherever the program started.
  const std::string path = doc->GetTitle();
  const size_t slash = path.find_last_of("/\\");
  circuit.folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
  return BuildCircuit(circuit, text, title);
}

void ReleaseDocumentBuild(NetlistCircuit& circuit, CircuitDocument* schematic) {
  if (schematic) ReleaseSchematicBuild(circuit, *schematic);
  else ReleaseBuild(circuit);
}

// ------------------------------------------------------------ CG2DFrame --

CG2DFrame::CG2DFrame() {
  windowKind = kKindPlot2D;
  view = &view_;
  view_.frame = this;
  MapCommand(kCmdNumericOutput, [this](UINT) { OpenNumericOutput(); });
  MapUpdate(kCmdNumericOutput, [](platform::CCmdUI& ui) { ui.Enable(GetUiState().analysis.currentAnalysis >= 0); });
}

bool CG2DFrame::OnCmdMsg(UINT id, int code, platform::CCmdUI* ui) {
  const RunControlState& rc = GetRunControl();
  if (code == platform::CN_COMMAND && id == kCmdRun && !rc.runActive && !rc.pauseWaiting) CloseDocumentWindows(kNumericOutputWindow);
  return CMDIFrame::OnCmdMsg(id, code, ui);
}

void CG2DFrame::OpenNumericOutput() {
  const int analysis = GetUiState().analysis.currentAnalysis;
  if (analysis < 0) return;
  const std::string path = view_.NumericOutputPath(analysis);
  if (CDraw* open = FindNumericOutputWindow(path)) {
    open->frame->ActivateMaximized();
    return;
  }
  CMDIFrame* f = OpenFileOfKind(path, kDocSpiceText);
  if (!f || !f->view) return;
  f->view->options |= kNumericOutputOptions;
  f->ActivateMaximized();
}

CG2DFrame::~CG2DFrame() { view = nullptr; }

int CG2DFrame::EnterAnalysisLayout(int analysis) {
  platform::WindowClass cls;
  cls.name = "Analysis";
  cls.style = 11;
  platform::RegisterWindowClass(cls);
  view_.currentAnalysis = analysis;
  if (!CreateFrame("Analysis", platform::LoadString(kTitleStrings + UINT(analysis)).c_str())) return kMsgNoMemory;
  view_.SetEditMode(kModeSelect);
  return 0;
}

int CG2DFrame::OnCreate() {
  if (CMDIFrame::OnCreate() != 0) return -1;
  SwapAnalysisMenus(view_.currentAnalysis);
  return 0;
}

void CG2DFrame::OnClose() {
  RunControlState& rc = GetRunControl();
  if (rc.runActive) {
    // The run stops first (Esc through its key poll); the window closes
    // once the run has finished.
    rc.pauseWaiting = false;
    view_.closeAfterRun = true;
    if (platform::CMDIFrameWnd* main = GetMainMDIFrame())
      main->PostMessage(platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
    return;
  }
  CMDIFrame::OnClose();
}

void KeepPlotWindowsInCircuit() {
  AnalysisSession& s = Session();
  if (s.schematic && s.frame && s.frame->PlotView()->currentAnalysis >= 0)
    WritePlotWindowSections(s.schematic->raw[kSlotPlotWindows], s.frame->PlotView()->currentAnalysis);
}

void CG2DFrame::OnDestroy() {
  AnalysisSession& s = Session();
  // The circuit keeps the performance plots and histograms of the analysis.
  if (s.frame == this) KeepPlotWindowsInCircuit();
  CloseHistogramWindows();
  ClosePerformanceWindows();
  Close3DWindows();
  Graph3DStoreHook() = nullptr;
  GetWindowPlacement(&savedPlacement);
  RestoreMainMenus();
  GetDocWindowList().Remove(&view_);
  ExitAnalysis(false);
  if (s.frame == this) s.frame = nullptr;
  ClearAnalysisContext();
  CMDIFrame::OnDestroy();
}

// ---------------------------------------------------------- the mode --

void RunAnalysisMode(CCTDraw* doc, int analysis, bool probe) {
  AnalysisSession& s = Session();
  if (!doc || analysis < 0 || analysis > 2) return;
  // One analysis mode at a time: another analysis leaves the present one.
  LeaveAnalysisMode();
  AnalysisContext& a = GetUiState().analysis;
  a.probeMode = probe;
  s.doc = doc;
  SetAnalysisContext(doc, nullptr);
  a.currentAnalysis = analysis;
  a.analysisValue = analysis;
  if (gAnalysisMode) gAnalysisMode(true);
  if (doc->frame && doc->frame->IsWindow()) doc->frame->GetPlacement(&doc->frame->savedPlacement);

  // The "AutoSave" preference: modified documents are written before a run.
  if (GetPreferences().autoSave && !GetUiState().walkthroughPlaying && !GetRunControl().batchMode &&
      !GetUiState().dynamicDC)
    SaveModifiedDocuments();
  // The circuit is built from the document as it stands.
  s.circuit = std::make_unique<NetlistCircuit>();
  s.circuit->currentAnalysis = analysis;
  GetBuildState().errorLocation = ErrorLocation{};
  const double buildStart = GetTickSeconds();
  const int code = BuildDocumentCircuit(s, doc);
  GetRunStatistics().setupSeconds = GetTickSeconds() - buildStart;
  doc->buildResult = code;
  if (code != 0) {
    // The build reported its error; the mode ends and the place is shown.
    a.probeMode = false;
    s.built = true;
    doc->ResetRunState();
    ExitAnalysis(true);
    ClearAnalysisContext();
    ShowBuildErrorLocation(doc);
    s.doc = nullptr;
    return;
  }
  s.built = true;
  if (!s.schematic) CopyTextRunSettings(doc->textRunSettings, *s.circuit->analysis);
  doc->textEditor.SetReadOnly(true);
  HideOtherDocuments(doc->frame);
  s.layoutChanged = true;

  s.frame = new CG2DFrame();
  CG2DDraw* view = s.frame->PlotView();
  // The document's title is its file's path; the numeric output goes beside it.
  view->AttachCircuit(s.circuit.get(), RunDocumentPath(doc));
  view->documentText = s.schematic ? nullptr : &s.text;
  // A schematic keeps the plot's tags and window keys with its analysis
  // settings.
  if (s.schematic) {
    view->ApplyWindowKeys(s.schematic->plotWindow);
    ReadPlotObjectSections(s.schematic->raw[kSlotAnalysis], view->objects, s.schematic->fileVersion);
    // Tags of an older file are kept in the present form from now on.
    if (s.schematic->fileVersion < 0x70000) WritePlotObjectSections(view->objects, s.schematic->raw[kSlotAnalysis]);
    view->objectsChanged = [view] {
      if (CircuitDocument* schematic = Session().schematic)
        WritePlotObjectSections(view->objects, schematic->raw[kSlotAnalysis]);
    };
  } else {
    view->ApplyWindowKeys(PlotWindowSettings{});
  }
  // Stepped symbols and model changes that alter the equations build the
  // circuit again during a run, from the document's text as the run holds it.
  view->rebuildCircuit = [doc] {
    AnalysisSession& session = Session();
    ReleaseDocumentCircuit(session);
    session.circuit->rebuild = true;
    const std::string title = doc->docName.empty() ? doc->GetTitle() : doc->docName;
    const int r = session.schematic ? BuildSchematicCircuit(*session.circuit, *session.schematic)
                                    : BuildCircuit(*session.circuit, session.text, title);
    session.circuit->rebuild = false;
    return r;
  };
  if (int e = s.frame->EnterAnalysisLayout(analysis)) {
    delete s.frame;
    s.frame = nullptr;
    ExitAnalysis(true);
    ClearAnalysisContext();
    ReportMessage("PE", e);
    return;
  }
  if (probe) {
    // The analysis runs once and saves; clicks then plot from the saved
    // run. A run that failed closes the window again.
    SetAnalysisContext(doc, s.frame);
    s.oldMonitor = SetRunMonitor(&s.monitor);
    // The circuit and the plot side by side: the clicks go to one and show
    // in the other.
    s.frame->ActivateMaximized();
    if (platform::CMDIFrameWnd* main = GetMainMDIFrame()) main->MDITile(true);
    const int run = StartProbeRun(*view);
    if (run != 0 && run != 15056 && s.frame) s.frame->PostMessage(platform::WM_CLOSE);
    return;
  }
  SetAnalysisContext(doc, s.frame);
  s.oldMonitor = SetRunMonitor(&s.monitor);
  view->FillDefaultLimits(analysis);
  const bool warned = view->WriteSetupWarnings();
  // The performance plots and histograms the circuit keeps for the analysis.
  if (s.schematic) ReadPlotWindowSections(s.schematic->raw[kSlotPlotWindows], analysis, *view);
  s.frame->ActivateMaximized();
  // The circuit's 3D windows of the analysis open again; they keep its
  // sections up to date.
  if (s.schematic) {
    Open3DWindowsOfSections(s.schematic->raw[kSlotPlotWindows], analysis, s.schematic->fileVersion);
    Graph3DStoreHook() = [analysis] {
      if (CircuitDocument* schematic = Session().schematic)
        WriteGraph3DSections(analysis, schematic->raw[kSlotPlotWindows]);
    };
    if (!Graph3DWindows().empty()) s.frame->ActivateMaximized();
  }
  // The dialog opens last, active, with the focus in its first field.
  OpenAnalysisLimits();
  // Warnings about the models went to the numeric output; the designer is
  // told where to look, and the limits are at hand to act on them.
  UiState& ui = GetUiState();
  if (warned && !ui.walkthroughPlaying && !GetRunControl().batchMode) {
    CTimedNoteDlg note(GetMainMDIFrame(), kTimedNoteDialog, LoadStringText(kMsgCheckNumericOutput), GetPreferences().warningTime);
    OpenAnalysisLimits();
  }
}

std::string RunDocumentPath(const CCTDraw* doc) {
  std::string path = doc->GetTitle();
  // An untitled circuit's outputs go to the first data folder, never among
  // the program's own files.
  if (path.find_first_of("/\\") == std::string::npos) {
    char data[kMaxPathText];
    GetFirstDirectory(data, sizeof data, kDirData);
    path = platform::JoinPath(data[0] ? std::string(data) : platform::WritableProgramFolder(), path);
  }
  if (!doc->IsUntitled()) return path;
  const size_t slash = path.find_last_of("/\\");
  const std::string folder = path.substr(0, slash), name = path.substr(slash + 1);
  platform::FileStatus status;
  const bool present = platform::GetFileStatus(folder, status) == 0 && status.exists && status.isDirectory;
  if ((present || platform::CreateFolders(folder) == 0) && platform::IsFolderWritable(folder)) return path;
  return platform::JoinPath(platform::WritableProgramFolder(), name);
}

void OpenAnalysisLimits() {
  AnalysisSession& s = Session();
  if (CAnalysisLimitsDlg* open = AnalysisLimitsDialog()) {
    open->BringWindowToTop();
    return;
  }
  if (!s.frame || GetRunControl().batchMode) return;
  CG2DDraw* view = s.frame->PlotView();
  const int analysis = view->currentAnalysis;
  view->FillDefaultLimits(analysis);
  auto* d = new CAnalysisLimitsDlg(*view, analysis);
  GetUiState().limitsDialog = d;
  // Probe mode has the short forms, without curve rows.
  if (!d->Create(UINT((view->probe ? 16074 : 16071) + analysis), nullptr)) {
    delete d;
    GetUiState().limitsDialog = nullptr;
    return;
  }
  // A modeless dialog is made hidden; the designer has to see it.
  d->ShowWindow(platform::SW_SHOW);
  d->BringWindowToTop();
}

void AppendAnalysisTextLine(const std::string& text) {
  AnalysisSession& s = Session();
  CCTDraw* doc = s.doc;
  if (!doc) return;
  const bool readOnly = doc->textEditor.IsReadOnly();
  doc->textEditor.SetReadOnly(false);
  const int at = doc->textEditor.LineIndex(doc->GetInsertLine());
  doc->textEditor.SetSel(at, at);
  doc->textEditor.ReplaceSel(text + "\r\n");
  doc->textEditor.SetReadOnly(readOnly);
  KeepAnalysisTextEdits();
}

void KeepAnalysisTextEdits() {
  AnalysisSession& s = Session();
  CCTDraw* doc = s.doc;
  if (!doc) return;
  doc->OnDocumentChanged();
  // The run's copy of a SPICE text holds the edits too: leaving the mode
  // puts that copy back into the window.
  if (!s.schematic) {
    const char* now = doc->GetEditorText();
    s.text = now ? now : "";
  }
}

bool AnalysisCircuitChanged(int analysis) {
  const CCTDraw* doc = Session().doc;
  return doc && analysis >= 0 && analysis <= 2 && doc->analysisChanged[analysis] != 0;
}

void MarkAnalysisCircuitChanged(int analysis, bool changed) {
  if (CCTDraw* doc = Session().doc; doc && analysis >= 0 && analysis <= 2) doc->analysisChanged[analysis] = changed;
}

void CloseAnalysisLimitsDialog() {
  if (CAnalysisLimitsDlg* d = AnalysisLimitsDialog()) d->OnModelessClose();
}

void AnalysisLimitsDialogClosed(CAnalysisLimitsDlg* dialog) {
  if (dialog->changed) Session().limitsChanged = true;
  if (GetUiState().limitsDialog == dialog) GetUiState().limitsDialog = nullptr;
}

void LeaveAnalysisMode() {
  AnalysisSession& s = Session();
  if (s.frame && s.frame->IsWindow()) s.frame->DestroyWindow();
  s.frame = nullptr;
  s.doc = nullptr;
}

void SetSchematicOfDocumentHook(SchematicOfDocumentFn hook) { gSchematicOfDocument = hook; }
void SetAnalysisModeHook(AnalysisModeFn hook) { gAnalysisMode = hook; }
void SetShowSchematicItemHook(ShowSchematicItemFn hook) { gShowSchematicItem = hook; }

CG2DDraw* AnalysisPlotView() { return Session().frame ? Session().frame->PlotView() : nullptr; }

CAnalysisLimitsDlg* AnalysisLimitsDialog() { return static_cast<CAnalysisLimitsDlg*>(GetUiState().limitsDialog); }

}  // namespace kv
