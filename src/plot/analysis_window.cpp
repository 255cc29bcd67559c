#include "plot/analysis_window.h"

#include <chrono>
#include <thread>

#include "analysis/run_control.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "engine/engine_modes.h"
#include "netlist/build_driver.h"
#include "netlist/build_state.h"
#include "netlist/netlist_circuit.h"
#include "netlist/schematic_build.h"
#include "platform/menu.h"
#include "platform/program_folder.h"
#include "platform/resource_registry.h"
#include "platform/win_app.h"
#include "platform/window_backend.h"
#include "platform/window_class.h"
#include "ui/circuit_text_view.h"
#include "ui/text_window.h"
#include "ui/ui_state.h"

namespace kv {

using platform::UINT;

namespace {

constexpr int kMsgNoMemory = 15002;
constexpr UINT kTitleStrings = 13983;     // "Transient Analysis" + analysis
constexpr UINT kMenuTitleStrings = 13980;  // "&Transient" + analysis
constexpr UINT kAnalysisMenu = 910, kScopeMenu = 902;
// The main-menu popups that analysis mode takes out: "&Component" (2),
// "&Analysis" (5) and "&Design" (6).
constexpr int kComponentPosition = 2, kAnalysisPosition = 5, kDesignPosition = 6;

// The run's pause and key poll with windows: keys come from the queue, a
// pause pumps messages until it is continued.
class WindowRunMonitor : public RunMonitor {
 public:
  int PumpPauseMessage() override {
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
};

struct AnalysisSession {
  CCTDraw* doc = nullptr;
  CircuitDocument* schematic = nullptr;  // the document's schematic, when it has one
  std::unique_ptr<NetlistCircuit> circuit;
  bool built = false;
  std::string text;
  CG2DFrame* frame = nullptr;
  CAnalysisLimitsDlg* limits = nullptr;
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
};

AnalysisSession& Session() {
  static AnalysisSession s;
  return s;
}

SchematicOfDocumentFn gSchematicOfDocument = nullptr;

// Builds the document's circuit: its schematic, or its SPICE text.
int BuildDocumentCircuit(AnalysisSession& s, CCTDraw* doc) {
  s.schematic = gSchematicOfDocument ? gSchematicOfDocument(doc) : nullptr;
  if (s.schematic) return BuildSchematicCircuit(*s.circuit, *s.schematic);
  s.text = doc->GetEditorText() ? doc->GetEditorText() : "";
  const std::string title = doc->docName.empty() ? doc->GetTitle() : doc->docName;
  return BuildCircuit(*s.circuit, s.text, title);
}

void ReleaseDocumentCircuit(AnalysisSession& s) {
  if (s.schematic) ReleaseSchematicBuild(*s.circuit, *s.schematic);
  else ReleaseBuild(*s.circuit);
}

void WindowRunMonitor::FocusRunError(int kind, int index, int column) {
  if (CAnalysisLimitsDlg* d = Session().limits) d->FocusField(kind, index, column);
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
  bar->InsertPopup(4, platform::LoadString(kMenuTitleStrings + UINT(analysis)), load(kAnalysisMenu));
  bar->InsertPopup(5, "&Scope", load(kScopeMenu));
  s.insertedMenus = 2;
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
  (void)failedEntry;
  AnalysisSession& s = Session();
  if (s.limits) {
    CAnalysisLimitsDlg* d = s.limits;
    s.limits = nullptr;
    d->OnModelessClose();
  }
  if (s.frame) s.frame->PlotView()->ClearPlotData();
  if (s.built && s.circuit) ReleaseDocumentCircuit(s);
  s.built = false;
  if (s.doc) {
    s.doc->textEditor.SetReadOnly(false);
    if (s.doc->frame && s.doc->frame->IsWindow()) {
      s.doc->frame->SetPlacement(&s.doc->frame->savedPlacement);
      s.doc->frame->ShowWindow(platform::SW_SHOW);
    }
  }
  if (s.oldMonitor || &GetRunMonitor() == &s.monitor) SetRunMonitor(s.oldMonitor);
  s.oldMonitor = nullptr;
  AnalysisContext& a = GetUiState().analysis;
  a.currentAnalysis = -1;
  a.analysisValue = -1;
}

// Selects the statement a build error points at in the document's text.
void ShowErrorLocation(CCTDraw* doc) {
  ErrorLocation& where = GetBuildState().errorLocation;
  const std::string path = doc ? doc->GetTitle() : std::string();
  if (where.kind != 0 && doc && where.line >= 0 &&
      (where.file.empty() || where.file == doc->docName || where.file == path)) {
    if (doc->frame) doc->frame->Activate();
    doc->textEditor.SetFocus();
    SelectSpiceStatement(doc, where.line);
  }
  where = ErrorLocation{};
}

}  // namespace

// ------------------------------------------------------------ CG2DFrame --

CG2DFrame::CG2DFrame() {
  windowKind = kKindPlot2D;
  view = &view_;
  view_.frame = this;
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

void CG2DFrame::OnDestroy() {
  AnalysisSession& s = Session();
  GetWindowPlacement(&savedPlacement);
  RestoreMainMenus();
  GetDocWindowList().Remove(&view_);
  ExitAnalysis(false);
  if (s.frame == this) s.frame = nullptr;
  ClearAnalysisContext();
  CMDIFrame::OnDestroy();
}

// ---------------------------------------------------------- the mode --

void RunAnalysisMode(CCTDraw* doc, int analysis) {
  AnalysisSession& s = Session();
  if (!doc || analysis < 0 || analysis > 2) return;
  // One analysis mode at a time: another analysis leaves the present one.
  LeaveAnalysisMode();
  AnalysisContext& a = GetUiState().analysis;
  s.doc = doc;
  SetAnalysisContext(doc, nullptr);
  a.currentAnalysis = analysis;
  a.analysisValue = analysis;
  if (doc->frame && doc->frame->IsWindow()) doc->frame->GetPlacement(&doc->frame->savedPlacement);

  // The circuit is built from the document as it stands.
  s.circuit = std::make_unique<NetlistCircuit>();
  s.circuit->currentAnalysis = analysis;
  GetBuildState().errorLocation = ErrorLocation{};
  const int code = BuildDocumentCircuit(s, doc);
  doc->buildResult = code;
  if (code != 0) {
    // The build reported its error; the mode ends and the place is shown.
    s.built = true;
    ExitAnalysis(true);
    ClearAnalysisContext();
    ShowErrorLocation(doc);
    s.doc = nullptr;
    return;
  }
  s.built = true;
  doc->textEditor.SetReadOnly(true);

  s.frame = new CG2DFrame();
  CG2DDraw* view = s.frame->PlotView();
  // The document's title is its file's path; the numeric output goes beside it.
  // An untitled document has no folder: its output goes to the program's.
  std::string path = doc->GetTitle();
  if (path.find_first_of("/\\") == std::string::npos) path = platform::ProgramFolder() + "/" + path;
  view->AttachCircuit(s.circuit.get(), path);
  view->documentText = s.schematic ? nullptr : &s.text;
  if (int e = s.frame->EnterAnalysisLayout(analysis)) {
    delete s.frame;
    s.frame = nullptr;
    ExitAnalysis(true);
    ClearAnalysisContext();
    ReportMessage("PE", e);
    return;
  }
  SetAnalysisContext(doc, s.frame);
  s.oldMonitor = SetRunMonitor(&s.monitor);
  view->FillDefaultLimits(analysis);
  if (!GetRunControl().batchMode) {
    s.limits = new CAnalysisLimitsDlg(*view, analysis);
    if (!s.limits->Create(UINT(16071 + analysis), nullptr)) {
      delete s.limits;
      s.limits = nullptr;
    }
  }
  s.frame->ActivateMaximized();
}

void LeaveAnalysisMode() {
  AnalysisSession& s = Session();
  if (s.frame && s.frame->IsWindow()) s.frame->DestroyWindow();
  s.frame = nullptr;
  s.doc = nullptr;
}

void SetSchematicOfDocumentHook(SchematicOfDocumentFn hook) { gSchematicOfDocument = hook; }

CG2DDraw* AnalysisPlotView() { return Session().frame ? Session().frame->PlotView() : nullptr; }

CAnalysisLimitsDlg* AnalysisLimitsDialog() { return Session().limits; }

// -------------------------------------------------- the Limits dialog --

namespace {

constexpr UINT kRunButton = 17111, kAddButton = 17112, kDeleteButton = 17113;
constexpr UINT kAutoScaleBox = 17110, kOperatingPointBox = 17120, kOperatingPointOnlyBox = 17121;
constexpr UINT kFirstField = 17131, kFirstHeader = 17126;
constexpr int kColumns = 5;
constexpr int kRowCapacity = 8;
constexpr uint32_t kOptOperatingPoint = 0x40, kOptOperatingPointOnly = 0x80, kOptAutoScale = 0x8000;

std::string Trim(std::string t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(t.begin());
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  return t;
}

std::string& RowColumn(AnalysisCurveRow& row, int column) {
  switch (column) {
    case 1: return row.xExpr;
    case 2: return row.yExpr;
    case 3: return row.xRange;
    default: return row.yRange;
  }
}

}  // namespace

CAnalysisLimitsDlg::CAnalysisLimitsDlg(CG2DDraw& view, int analysis)
    : CDialog2(UINT(16071 + analysis), nullptr, nullptr), view_(view), analysis_(analysis) {}

void CAnalysisLimitsDlg::PostNcDestroy() {
  if (Session().limits == this) Session().limits = nullptr;
  delete this;
}

bool CAnalysisLimitsDlg::OnInitDialog() {
  CDialog2::OnInitDialog();
  // The grid: one cell per row and column under the column headers.
  const auto& rows = view_.Analysis().rows[analysis_];
  visibleRows_ = std::min(int(rows.size()) + 1, kRowCapacity);
  platform::CRect header[kColumns];
  for (int c = 0; c < kColumns; ++c)
    if (platform::CControl* h = GetDlgItem(kFirstHeader + UINT(c))) header[c] = h->GetWindowRect();
  const int rowHeight = header[0].Height();
  for (int r = 0; r < visibleRows_; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const platform::CRect cell{header[c].left, header[c].bottom + r * (rowHeight + 2), header[c].right,
                                 header[c].bottom + r * (rowHeight + 2) + rowHeight};
      CreateControl("Edit", "", platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_BORDER |
                                    platform::WS_TABSTOP | (c ? platform::ES_AUTOHSCROLL : 0u),
                    cell, CellId(r, c));
    }
  FillControls();
  if (platform::CControl* f = GetDlgItem(kFirstField)) f->SetFocus();
  return false;
}

void CAnalysisLimitsDlg::FillControls() {
  filling_ = true;
  const AnalysisLimits& limits = view_.Analysis().Limits(analysis_);
  for (size_t i = 0; i < limits.fields.size(); ++i) SetDlgItemText(kFirstField + UINT(i), limits.fields[i]);
  CheckDlgButton(kAutoScaleBox, (limits.option & kOptAutoScale) ? 1 : 0);
  CheckDlgButton(kOperatingPointBox, (limits.option & kOptOperatingPoint) ? 1 : 0);
  CheckDlgButton(kOperatingPointOnlyBox, (limits.option & kOptOperatingPointOnly) ? 1 : 0);
  auto& rows = view_.Analysis().rows[analysis_];
  for (int r = 0; r < visibleRows_; ++r)
    for (int c = 0; c < kColumns; ++c) {
      std::string text;
      if (size_t(r) < rows.size()) {
        AnalysisCurveRow& row = rows[size_t(r)];
        text = c == 0 ? std::string(row.plotGroup > ' ' ? 1 : 0, row.plotGroup) : RowColumn(row, c);
      }
      SetDlgItemText(CellId(r, c), text);
    }
  filling_ = false;
}

void CAnalysisLimitsDlg::StoreCell(int r, int c) {
  auto& rows = view_.Analysis().rows[analysis_];
  const std::string text = Trim(GetDlgItemText(CellId(r, c)));
  if (size_t(r) >= rows.size()) {
    if (text.empty()) return;
    rows.resize(size_t(r) + 1);
    rows.back().xExpr = DefaultXExpression(analysis_);
    rows.back().xRange = rows.back().yRange = "Auto";
    rows.back().plotGroup = '1';
  }
  AnalysisCurveRow& row = rows[size_t(r)];
  if (c == 0) row.plotGroup = text.empty() ? ' ' : text[0];
  else RowColumn(row, c) = text;
  view_.OnDocumentChanged();
}

bool CAnalysisLimitsDlg::OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) {
  const UINT id = platform::LOWORD(wParam), code = platform::HIWORD(wParam);
  AnalysisLimits& limits = view_.Analysis().Limits(analysis_);
  if (code == platform::EN_CHANGE && !filling_) {
    if (id >= kFirstField && id < kFirstField + limits.fields.size()) {
      limits.fields[id - kFirstField] = Trim(GetDlgItemText(id));
      return true;
    }
    if (id >= 300 && id < UINT(300 + 100 * visibleRows_) && id % 100 < UINT(kColumns)) {
      StoreCell(int(id / 100) - 3, int(id % 100));
      return true;
    }
  }
  if (code == platform::BN_CLICKED) {
    auto toggle = [&](uint32_t bit, UINT box) {
      limits.option = IsDlgButtonChecked(box) ? limits.option | bit : limits.option & ~bit;
    };
    switch (id) {
      case kRunButton:
        if (!GetRunControl().runActive)
          if (platform::CMDIFrameWnd* main = GetMainMDIFrame())
            main->PostMessage(platform::WM_COMMAND, platform::MAKEWPARAM(kCmdRun, 0), 0);
        return true;
      case kAutoScaleBox: toggle(kOptAutoScale, id); return true;
      case kOperatingPointBox: toggle(kOptOperatingPoint, id); return true;
      case kOperatingPointOnlyBox: toggle(kOptOperatingPointOnly, id); return true;
      default: break;
    }
  }
  return CDialog2::OnCommand(wParam, lParam);
}

void CAnalysisLimitsDlg::FocusField(int kind, int index, int column) {
  UINT id = 0;
  if (kind == kFieldLimits) id = kFirstField + UINT(index);
  else if (kind == kFieldCurveRow && index >= 0 && index < visibleRows_) id = CellId(index, column < 0 ? 1 : column);
  if (platform::CControl* c = id ? GetDlgItem(id) : nullptr) c->SetFocus();
}

}  // namespace kv
