#include "plot/dynamic_dc.h"

#include <memory>
#include <string>

#include "analysis/stepping.h"
#include "core/run_state.h"
#include "core/status_text.h"
#include "netlist/build_state.h"
#include "netlist/netlist_circuit.h"
#include "plot/analysis_plot_view.h"
#include "plot/analysis_window.h"
#include "schematic/schematic_view.h"
#include "ui/circuit_text_view.h"
#include "ui/ui_state.h"

namespace kv {

struct QuietAnalysis::State {
  CCTDraw* doc = nullptr;
  CircuitDocument* schematic = nullptr;
  NetlistCircuit circuit;
  std::string text;
  CG2DDraw view;
  int build = 15055;
  SteppingBackup backup;
  int showSlider = 0;
  AnalysisContext context;
  bool uiDynamic = false, runDynamic = false;
};

QuietAnalysis::QuietAnalysis(CCTDraw* doc, int analysisValue) : state_(new State) {
  State& s = *state_;
  s.doc = doc;
  UiState& ui = GetUiState();
  RunControlState& rc = GetRunControl();
  s.context = ui.analysis;
  s.uiDynamic = ui.dynamicDC;
  s.runDynamic = rc.dynamicDc;
  ui.dynamicDC = rc.dynamicDc = true;
  AnalysisContext& a = ui.analysis;
  a.docView = doc;
  a.docFrame = doc ? doc->frame : nullptr;
  a.plotFrame = nullptr;
  a.plotView = &s.view;
  a.currentAnalysis = 0;
  a.analysisValue = analysisValue;
  if (!doc) return;
  s.schematic = SchematicOfDocument(doc);
  s.circuit.currentAnalysis = 0;
  GetBuildState().errorLocation = ErrorLocation{};
  s.build = BuildDocument(doc, s.circuit, s.schematic, s.text);
  doc->buildResult = s.build;
  if (s.build) {
    doc->ResetRunState();
    ShowBuildErrorLocation(doc);
    s.build = 15055;
    return;
  }
  s.view.AttachCircuit(&s.circuit, RunDocumentPath(doc));
  s.view.documentText = s.schematic ? nullptr : &s.text;
  s.view.rebuildCircuit = [&s] {
    ReleaseDocumentBuild(s.circuit, s.schematic);
    s.circuit.rebuild = true;
    const int r = BuildDocument(s.doc, s.circuit, s.schematic, s.text);
    s.circuit.rebuild = false;
    return r;
  };
  // One operating point: no stepped values, no Monte Carlo cases, no saved
  // run; no sliders drawn while the circuit is built.
  s.view.FillDefaultLimits(0);
  s.backup.SaveAndDisable(s.view.Analysis(), 0);
  s.showSlider = GetPreferences().showSlider;
  GetPreferences().showSlider = 0;
}

QuietAnalysis::~QuietAnalysis() {
  State& s = *state_;
  UiState& ui = GetUiState();
  if (s.build == 0) {
    s.backup.Restore(s.view.Analysis(), 0);
    GetPreferences().showSlider = s.showSlider;
    s.view.ClearPlotData();
    ReleaseDocumentBuild(s.circuit, s.schematic);
  }
  ui.analysis = s.context;
  ui.dynamicDC = s.uiDynamic;
  GetRunControl().dynamicDc = s.runDynamic;
  delete state_;
}

int QuietAnalysis::BuildResult() const { return state_->build; }
CG2DDraw& QuietAnalysis::View() { return state_->view; }
NetlistCircuit& QuietAnalysis::Circuit() { return state_->circuit; }

int QuietAnalysis::SolveOperatingPoint() {
  if (state_->build) return state_->build;
  const int code = state_->view.RunAnalysis(0);
  return code == 0 ? 0 : 15055;
}

int SolveDynamicDC(CCTDraw* doc) {
  if (!doc) return 15055;
  auto* schematic = dynamic_cast<CCirDraw*>(doc);
  // The solve's own status texts go; the one shown before comes back.
  const std::string status = StatusText().substr(0, 100);
  int code = 0;
  {
    QuietAnalysis quiet(doc);
    code = quiet.SolveOperatingPoint();
    // The run's values reach the parts' labels as it finishes; the "="
    // texts are evaluated while the circuit is still built.
    if (schematic && code == 0) {
      schematic->UpdateExpressionTexts();
      schematic->dynamicResults = 1;
    }
  }
  ShowStatusText(status);
  doc->Refresh(kRedrawWhole);
  return code;
}

namespace {

bool gSolving = false;

// A circuit's operating point solved again (after an edit, a slider step,
// an undo, its window brought forward).
void UpdateDynamicDC(CCTDraw* doc) {
  if (gSolving || !doc) return;
  if (!GetUiState().dynamicDC || GetRunControl().runActive) return;
  auto* schematic = dynamic_cast<CCirDraw*>(doc);
  // Only the topmost document is solved; another one only has its "="
  // texts evaluated.
  if (GetActiveDocumentView() != doc) {
    if (schematic) schematic->UpdateExpressionTexts();
    return;
  }
  gSolving = true;
  const int code = SolveDynamicDC(doc);
  gSolving = false;
  // A circuit that has no operating point ends the mode (the failure was
  // reported).
  if (code) EndDynamicDC();
}

}  // namespace

void ToggleDynamicDC() {
  if (GetRunControl().runActive) return;
  if (GetUiState().dynamicDC) {
    EndDynamicDC();
    return;
  }
  // The circuit is solved as it is drawn: an analysis of it ends first.
  LeaveAnalysisMode();
  GetUiState().dynamicDC = true;
  GetRunControl().dynamicDc = true;
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument) {
    if (auto* schematic = dynamic_cast<CCirDraw*>(v)) schematic->dynamicResults = 0;
    // The binary model libraries wait while circuits are being solved.
    if (v->windowKind == kKindModelLibrary && v->frame) v->frame->EnableWindow(false);
  }
  if (auto* doc = dynamic_cast<CCTDraw*>(GetActiveDocumentView())) UpdateDynamicDC(doc);
}

void EndDynamicDC() {
  if (!GetUiState().dynamicDC) return;
  GetUiState().dynamicDC = false;
  GetRunControl().dynamicDc = false;
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument) {
    if (auto* schematic = dynamic_cast<CCirDraw*>(v)) {
      schematic->dynamicResults = 0;
      schematic->Refresh(kRedrawWhole);
    }
    if (v->windowKind == kKindModelLibrary && v->frame) v->frame->EnableWindow(true);
  }
}

void InstallDynamicDC() { GetCircuitTextHooks().updateDynamicDC = &UpdateDynamicDC; }

}  // namespace kv
