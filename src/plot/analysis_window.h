// Analysis mode of a circuit document: the circuit built, the analysis plot
// window "Transient Analysis" (or AC, DC) with its menus swapped into the
// main menu bar, the modeless Analysis Limits dialog, and the Run, Pause
// and Stop commands of the plot window. One analysis mode exists at a time.
#pragma once

#include <memory>
#include <string>

#include "plot/analysis_plot_view.h"
#include "ui/dialog_bases.h"
#include "ui/frame_view.h"

namespace kv {

class CCTDraw;
struct CircuitDocument;

// Commands of the analysis plot window.
constexpr unsigned kCmdRun = 16067, kCmdPause = 16066, kCmdStop = 16068, kCmdResume = 16069;
constexpr unsigned kCmdAnalysisTransient = 17600, kCmdAnalysisAc = 17601, kCmdAnalysisDc = 17602;
constexpr unsigned kCmdAnalysisLimits = 17141;

// The analysis plot window: an MDI child of class "Analysis" holding the
// plot view that runs the analysis.
class CG2DFrame : public CMDIFrame {
 public:
  CG2DFrame();
  ~CG2DFrame() override;
  CG2DDraw* PlotView() { return &view_; }
  // Creates the window titled by the analysis ("Transient Analysis" ...);
  // 0, or 15002 when it cannot be created.
  int EnterAnalysisLayout(int analysis);
  int OnCreate() override;
  // Closing during a run stops the run first and closes afterwards.
  void OnClose() override;
  void OnDestroy() override;
  void PostNcDestroy() override { delete this; }

 private:
  CG2DDraw view_;
};

// The modeless Analysis Limits dialog (16071 transient, 16072 AC, 16073
// DC): every edit goes straight into the limits and curve rows.
class CAnalysisLimitsDlg : public CDialog2 {
 public:
  CAnalysisLimitsDlg(CG2DDraw& view, int analysis);
  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnOK() override {}
  void OnCancel() override { OnModelessClose(); }
  void PostNcDestroy() override;
  // Shows the present limits and rows.
  void FillControls();
  // Focuses a limits field (kind 1) or a curve cell (kind 2, row, column).
  void FocusField(int kind, int index, int column);
  // The id of the grid cell of a visible row and column.
  static platform::UINT CellId(int row, int column) { return platform::UINT((row + 3) * 100 + column); }
  int VisibleRows() const { return visibleRows_; }

 private:
  void StoreCell(int row, int column);
  CG2DDraw& view_;
  int analysis_;
  int visibleRows_ = 0;
  bool filling_ = false;
};

// Enters analysis mode for the document (0 transient, 1 AC, 2 DC): builds
// the circuit, opens the plot window and the Limits dialog. A build error
// leaves the mode again and selects the failing statement.
void RunAnalysisMode(CCTDraw* doc, int analysis);
// The schematic a circuit document draws, or null for a SPICE text
// document (the schematic window's part of the program answers it).
using SchematicOfDocumentFn = CircuitDocument* (*)(CCTDraw* doc);
void SetSchematicOfDocumentHook(SchematicOfDocumentFn hook);
// Leaves analysis mode (closes the plot window and the dialog).
void LeaveAnalysisMode();
// The plot view and Limits dialog of the present analysis mode, or null.
CG2DDraw* AnalysisPlotView();
CAnalysisLimitsDlg* AnalysisLimitsDialog();

}  // namespace kv
