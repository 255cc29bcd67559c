// Analysis mode of a circuit document: the circuit built, the analysis plot
// window "Transient Analysis" (or AC, DC) with its menus swapped into the
// main menu bar, the modeless Analysis Limits dialog, and the Run, Pause
// and Stop commands of the plot window. One analysis mode exists at a time.
#pragma once

#include <memory>
#include <string>

#include "circuit/analysis_records.h"
#include "plot/analysis_plot_view.h"
#include "ui/dialog_bases.h"
#include "ui/frame_view.h"

namespace kv {

class CCTDraw;
struct CircuitDocument;

// Commands of the analysis plot window.
constexpr unsigned kCmdRun = 16067, kCmdPause = 16066, kCmdStop = 16068, kCmdResume = 16069;
constexpr unsigned kCmdAnalysisTransient = 17600, kCmdAnalysisAc = 17601, kCmdAnalysisDc = 17602, kCmdDynamicDc = 17607;
constexpr unsigned kCmdProbeTransient = 17603, kCmdProbeDc = 17605;
constexpr unsigned kCmdAnalysisLimits = 16070, kCmdAnalysisWindow = 17141, kCmdNumericOutput = 17140;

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
  // A run closes the numeric-output windows its series will rewrite.
  bool OnCmdMsg(platform::UINT id, int code, platform::CCmdUI* ui) override;
  // Numeric Output (F5): the analysis's numeric output file in a text
  // window, brought forward when one shows it already.
  void OpenNumericOutput();
  // Closing during a run stops the run first and closes afterwards.
  void OnClose() override;
  void OnDestroy() override;
  void PostNcDestroy() override { delete this; }

 private:
  CG2DDraw view_;
};

class CAnalysisLimitsDlg;
class CMenuEdit;

// Puts `edit` in place of a dialog's plain edit (its place, style and
// text): its right click offers the variables menu of the plot's circuit
// for an analysis. Called by the dialog's OnInitDialog.
void GiveVariablesMenu(platform::CDialog& dialog, platform::UINT editId, CMenuEdit& edit, CG2DDraw& view, int analysis);

// The icon column left of the Limits grid: per row the X and Y axis scale,
// the colour, the numeric output and (AC) the chart type.
class CLimitsIconStrip : public platform::CWnd {
 public:
  explicit CLimitsIconStrip(CAnalysisLimitsDlg& dialog) : dialog_(dialog) {}
  void OnPaint() override;
  // The prompt of the icon under the mouse.
  bool OnSetCursor(platform::CWnd* window, platform::UINT hitTest, platform::UINT message) override;
  void OnLButtonDown(platform::UINT flags, platform::CPoint p) override;

 private:
  CAnalysisLimitsDlg& dialog_;
};

// The modeless Analysis Limits dialog (16071 transient, 16072 AC, 16073
// DC): every edit goes straight into the limits and curve rows.
class CAnalysisLimitsDlg : public CDialog2 {
 public:
  // The icons of a row, left to right.
  enum RowIcon : int { kIconXScale = 0, kIconYScale = 1, kIconColour = 2, kIconOutput = 3, kIconChart = 4 };
  static constexpr int kIconWidth = 16, kRowCapacityMax = 30, kRowCapacityMin = 2;

  CAnalysisLimitsDlg(CG2DDraw& view, int analysis);
  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  bool PreTranslateMessage(platform::MSG& msg) override;
  void OnActivate(platform::UINT state, platform::CWnd* other) override;
  void OnVScroll(platform::UINT code, platform::UINT pos, platform::CWnd* bar) override;
  // The prompt line: the prompt of the control under the mouse, of a
  // highlighted colour.
  bool OnSetCursor(platform::CWnd* window, platform::UINT hitTest, platform::UINT message) override;
  void OnMenuSelect(platform::UINT id, platform::UINT flags, platform::CMenu* menu) override;
  // The curve colour popup: 64 owner-drawn swatches.
  void BuildColourMenu(platform::CMenu& popup);
  void OnMeasureItem(int id, platform::MEASUREITEMSTRUCT* item) override;
  void OnDrawItem(int id, platform::DRAWITEMSTRUCT* item) override;
  // Its popups (the variables menu, the column and colour choices) offer
  // every entry they hold: nothing is greyed for want of a command handler.
  void OnInitMenuPopup(platform::CMenu*, platform::UINT, bool) override {}
  // Attaches the prompt line while the main status bar is shown.
  void UpdatePromptBar();
  // The dialog as high as its rows (as many as the work area holds), the
  // scroll bar and icon column beside them.
  void SizeToRows();
  void OnSize(platform::UINT type, int cx, int cy) override;
  // The icon of a visible row under a point of the icon strip, -1 none.
  int HitIcon(platform::CPoint p, int* visibleRow) const;
  void ShowIconPrompt(int icon);
  CStatusBar2 promptBar;
  // Enter moves down the fields and the grid.
  void OnOK() override { MoveFocusUpDown(true); }
  void OnCancel() override { OnModelessClose(); }
  void PostNcDestroy() override;
  // Shows the present limits and rows (refresh: keep the cells shown).
  void FillControls();
  void RedrawAll();
  // Focuses a limits field (kind 1) or a curve cell (kind 2, row, column).
  void FocusField(int kind, int index, int column);
  // The id of the grid cell of a visible row and column.
  static platform::UINT CellId(int row, int column) { return platform::UINT((row + 3) * 100 + column); }
  int VisibleRows() const { return visibleRows_; }
  int RowCapacity() const { return capacity_; }
  int FirstVisibleRow() const { return firstRow_; }
  int IconCount() const { return analysis_ == 1 ? 5 : 4; }
  // The rectangle of a visible row's icon cell in the icon strip.
  platform::CRect IconRect(int visibleRow, int icon) const;
  // A click in the icon strip.
  void OnIconClick(platform::CPoint p);
  void PaintIcons(platform::CDC& dc);
  // Add, Delete, Expand and the popups of the grid.
  void OnAdd();
  void OnDelete();
  void OnExpand();
  void ShowColumnPopup(int column, platform::CPoint screen);
  void MoveFocusUpDown(bool down);
  // The variables menu at a screen point: the choice goes into the focused
  // cell, or into every row of a selected column.
  void ShowVariablesMenuAt(platform::CPoint screen);
  // The Expand text dialog of a cell (or of a selected column's cells).
  void ExpandCellText(platform::UINT cellId, int selectedColumn);
  // True once anything was changed in the dialog.
  bool changed = false;

 private:
  std::vector<AnalysisCurveRow>& Rows();
  // A cell's text goes into its row as it is typed, so that a Run, Add or
  // a menu acting on the row meets it there: a plot group its first
  // character without blanks, an expression as typed, a range split into
  // its pieces. The row stored into, or null when the cell shows none.
  AnalysisCurveRow* StoreCell(platform::UINT cellId);
  // The focus leaves a cell: stored, and shown as its row keeps it.
  void CommitCell(platform::UINT cellId);
  void NoteChange();
  // A limit changed: what the analysis computes is another.
  void NoteLimitsChange();
  void ApplyColumnChoice(const std::string& text);
  void ScrollTo(int firstRow);
  void UpdateScrollRange();
  void FillCombos();
  void OnComboChange(platform::UINT id);
  void ApplyOperatingPointRule();
  void EnablePointsField();
  void EnableMaximumChange();
  void EnableTemperatureRange();
  // DC: the sweep name boxes (TEMP, the sources, "TYPE model", "PARAM
  // name") and the model parameters of the type a name box holds.
  void FillDCNameBoxes();
  void FillParameterBox(int variable);
  void StoreDCName(int variable);
  int ReferenceRow() const;
  bool IsCell(platform::UINT id) const {
    return id >= 300 && id < platform::UINT(300 + 100 * capacity_) && id % 100 < 5;
  }
  // The height of the dialog without its rows.
  int RowTop() const;
  CG2DDraw& view_;
  int analysis_;
  int visibleRows_ = 0;
  int capacity_ = 0;  // the grid cells made: rows the dialog can show
  int firstRow_ = 0;
  int rowHeight_ = 0;
  platform::UINT focusedCell_ = 0;
  int selectedColumn_ = -1;
  std::vector<std::string> popupEntries_;
  bool filling_ = false;
  CLimitsIconStrip icons_{*this};
  platform::CControl* scrollBar_ = nullptr;
  int parameterType_[2] = {-1, -1};  // the model type each parameter box holds
};

// Enters analysis mode for the document (0 transient, 1 AC, 2 DC): builds
// the circuit, opens the plot window and the Limits dialog. A build error
// leaves the mode again and selects the failing statement.
// In Probe mode (probe) the analysis runs at once, saving its state, and
// the plot waits for clicks on the circuit.
void RunAnalysisMode(CCTDraw* doc, int analysis, bool probe = false);
// The path whose folder and name a run's files (numeric output, saved runs)
// take: the document's own. An untitled document belongs to the data folder
// until it is saved: the folder is made when it is missing, and when it
// cannot be made or written the program's writable folder takes the files.
std::string RunDocumentPath(const CCTDraw* doc);
// The schematic a circuit document draws, or null for a SPICE text
// document (the schematic window's part of the program answers it).
using SchematicOfDocumentFn = CircuitDocument* (*)(CCTDraw* doc);
void SetSchematicOfDocumentHook(SchematicOfDocumentFn hook);
// Told when the analysis mode is entered (true) and left (false).
using AnalysisModeFn = void (*)(bool entered);
void SetAnalysisModeHook(AnalysisModeFn hook);
CircuitDocument* SchematicOfDocument(CCTDraw* doc);
// Builds a document's circuit into `circuit` (its schematic, else its SPICE
// text, whose copy goes into `text`); 0 or the build's code. Released by
// ReleaseDocumentBuild.
int BuildDocument(CCTDraw* doc, NetlistCircuit& circuit, CircuitDocument* schematic, std::string& text);
void ReleaseDocumentBuild(NetlistCircuit& circuit, CircuitDocument* schematic);
// Selects what the last build error points at (the part on the schematic,
// the statement in the document's text).
void ShowBuildErrorLocation(CCTDraw* doc);
// Shows a schematic document's item (a build error's place) selected on its
// page; the schematic window's part of the program answers it.
using ShowSchematicItemFn = void (*)(CCTDraw* doc, int item);
void SetShowSchematicItemHook(ShowSchematicItemFn hook);
// Opens the Limits dialog of the present mode, or brings it to the top (F9).
void OpenAnalysisLimits();
// Adds a line to the circuit's text, before its ".end" (the text area of a
// schematic): the .IC statements of the State Variables editor, a transfer
// function's statements, the optimiser's values.
void AppendAnalysisTextLine(const std::string& text);
// The circuit's text was edited during the analysis: the run's copy of a
// SPICE text takes the edits.
void KeepAnalysisTextEdits();
// The analysis document's mark that its circuit (or the limits of an
// analysis) changed since the analysis's run data were saved: set by edits
// and limits changes, cleared when a run saves its data again.
bool AnalysisCircuitChanged(int analysis);
void MarkAnalysisCircuitChanged(int analysis, bool changed);
// Closes the Limits dialog before a tool changes what it shows.
void CloseAnalysisLimitsDialog();
// The Limits dialog tells the mode it has gone.
void AnalysisLimitsDialogClosed(CAnalysisLimitsDlg* dialog);
// Leaves analysis mode (closes the plot window and the dialog).
void LeaveAnalysisMode();
// The plot view and Limits dialog of the present analysis mode, or null.
CG2DDraw* AnalysisPlotView();
CAnalysisLimitsDlg* AnalysisLimitsDialog();

}  // namespace kv
