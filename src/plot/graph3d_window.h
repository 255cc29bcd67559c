// The 3D plot window (Windows > 3D Windows > Add 3D Window...): one quantity
// of a stepped analysis as a surface over two run variables. Y is either a
// performance function measured on every run, over two run parameters, or
// one of the analysis's curves, over its own X variable and a run
// parameter. The stored runs become a grid of patches, drawn projected and
// turned by three angles; keys and the mouse turn it, C shows its contour
// lines. Its Properties sheet edits what it plots and how.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "circuit/schematic_records.h"
#include "core/num_format.h"
#include "expr/compiled_expression.h"
#include "plot/analysis_plot_view.h"
#include "plot/projection3d.h"
#include "plot/run_selection.h"

namespace kv {

namespace platform {
class PixelImage;
}

constexpr unsigned kCmdAdd3DWindow = 14600, kCmdDelete3DWindows = 14602;
// The view's commands: the contour view, the preset views and the steps of
// the three angles.
enum Graph3DCommand : unsigned {
  kCmdToggleContour = 6300, kCmdViewX = 6301, kCmdViewY = 6302, kCmdViewZ = 6303,
  kCmdAngleXUp = 6304, kCmdAngleYUp = 6305, kCmdAngleZUp = 6306,
  kCmdAngleXDown = 6307, kCmdAngleYDown = 6308, kCmdAngleZDown = 6309,
};
// Patch colourings.
enum PatchColouring : int { kPatchClear = 0, kPatchBand = 1, kPatchGray = 2, kPatchBlue = 3, kPatchRed = 4, kPatchGreen = 5 };

class CG3DFrame;

class CG3DDraw : public CANDraw {
 public:
  CG3DDraw();
  ~CG3DDraw() override;
  void PutSample(int, int, double) override {}
  // The grid as a sample store: one run per row, one sample per column
  // (columns X, Y, Z).
  double GetSample(int column, int index) override;
  void OnDocumentChanged() override {}
  bool HasPlotData() const override { return dataReady && !gridX.empty(); }
  void OnPaint() override;
  void OnSize(platform::UINT type, int cx, int cy) override;
  bool PreTranslateMessage(platform::MSG& msg) override;
  void OnLButtonDown(platform::UINT flags, platform::CPoint p) override;
  void OnMouseMove(platform::UINT flags, platform::CPoint p) override;
  void OnLButtonUp(platform::UINT flags, platform::CPoint p) override;
  void OnLButtonDblClk(platform::UINT flags, platform::CPoint p) override;
  // Texts and tags placed on the plot: a tag at a cursor points at the
  // cursor's point of the surface, follows it as the plot turns and shows
  // its X, Y and Z; its label keeps its offset from the point.
  bool ObjectPoints(const PlotObject& object, platform::CPoint& a, platform::CPoint& b) const override;
  // A tag moved, or its label dragged: its point stays on the surface and
  // the label goes where it was put, kept as its offset from the point.
  void AnchorObject(PlotObject& object, platform::CPoint a, platform::CPoint b) override;
  // A tag's point dragged (unless the tag is locked) goes to the grid point
  // of the surface drawn nearest the drop; its label stays where it is.
  void MoveObjectHandle(PlotObject& object, int handle, platform::CPoint p) override;
  std::string TagText(const PlotObject& object) const override;
  // Tag Left Cursor and Tag Right Cursor (Ctrl+L, Ctrl+R) in Cursor mode.
  void AddCursorTag(int cursor);
  // The Properties sheet (not while a run goes or waits paused).
  void ShowProperties() override;
  void OnUpdateProperties(platform::CCmdUI& ui) override;

  // --- the data grid ---
  // Builds the grid from the stored runs of the analysis again; the window
  // stays empty when the request does not fit the runs.
  void PrepareGrid();
  void FreeGrid();
  // The analysis curve the window plots (-1 none).
  int FindCurveIndex() const;
  // The data ranges of X and Z from their run parameters and of Y from the
  // curve; true when an axis has equal ends.
  bool SetAxisRanges(const PlotCurve& curve);
  bool HasEmptyAxis() const;
  void SetLinearFlags(const PlotCurve& curve);
  // Scales := data ranges; angles 30, 30, 0.
  void ResetView();
  void CopyRangesToScales();
  // The run whose Z bracket holds z, or -1.
  int FindRun(double z, int first, int last, int stride) const;
  double RunZValue(int run, int first) const;
  // One row of the grid for the columns' X from run `run`.
  void CollectRow(const PlotCurve& curve, std::vector<double>& row, int run);
  // "<Y> vs <X> vs <Z>" and what the request holds fixed (or the user's
  // title); the caption "Graph3D:<title>".
  std::string BuildTitle() const;
  // The automatic title of a request in a mode (the sheet's choices before
  // they are applied).
  std::string AutoTitleFor(const RunSelection& r, bool performance, const std::string& waveform) const;
  void SetWindowTitle();

  // --- drawing ---
  // The whole picture into a context over the view's draw rectangle.
  void DrawPlot(DrawContext& dc);
  // The projection of the scale ranges for the plot rectangle and the
  // angles (contour: a top view keeping the Z angle).
  void SetUpProjection();
  platform::CPoint ProjectPoint(double x, double y, double z) const;
  void FitProjection(DrawContext& dc);
  platform::CRect BoxBounds(DrawContext& dc);
  void DrawAxesBox(DrawContext& dc, bool xorMode);
  // Labels and axis names; with `bounds` only their extents widen it.
  void DrawScales(DrawContext& dc, platform::CRect* bounds);
  void DrawTitle(DrawContext& dc);
  void DrawContourLines(DrawContext& dc);

  // --- cursors (Cursor mode) ---
  // Cursor 0 at the grid's first point, cursor 1 at its last.
  void ResetCursors();
  // The value of a grid row at x (linear between its columns) and the
  // column of the segment that holds x.
  double RowValueAt(int row, double x, int* column) const;
  // Cursor c to row `row` at x.
  void MoveCursorTo(int c, int row, double x);
  // A click in Cursor mode: the cursor to the grid row of the patch under
  // the point, at the X there; nothing outside the box's outline.
  void OnCursorClick(int cursor, platform::CPoint p);
  // Left and Right: the cursor to the next column of its row; Up and Down:
  // to the next row (commands 760-763 cursor 0, 764-767 cursor 1).
  void OnCursorKey(unsigned command);
  // The cursors' crosses of surface lines (XOR: drawn twice they vanish).
  void DrawCursors(DrawContext& dc, int which);
  // Below the plot: the coordinates of both cursors, their difference and
  // the slope between them, per axis.
  void DrawCursorTable(DrawContext& dc);
  // The table's rows Y, X and Z: the axis name, left, right, delta and
  // slope (a digital curve's Y as its state, without delta and slope).
  std::vector<std::vector<std::string>> CursorTableTexts() const;
  // Whether the window plots a digital curve.
  bool PlotsDigitalCurve() const;
  // Go To X and Go To Y (Ctrl+Shift+X, Ctrl+Shift+Y): the sheet, and the
  // move of a cursor along its row to the X, or to the next X after it
  // where the row reaches the Y; false when there is nowhere to go.
  void RunGoToSheet(unsigned command);
  bool GoToEnabled() const;
  bool GoToValue(int cursor, bool alongY, double value);
  void OnTimer(platform::UINT id) override;
  void OnRButtonDown(platform::UINT flags, platform::CPoint p) override;
  bool InCursorMode() const { return editMode == kModeCursor; }
  // The option word of the analysis (Minor Log Grids: 0x20).
  uint32_t& OptionWord();
  void SetEditMode(unsigned mode) override;
  bool OnCmdMsg(platform::UINT id, int code, platform::CCmdUI* ui) override;
  double cursorX[2] = {}, cursorY[2] = {}, cursorZ[2] = {};
  int cursorColumn[2] = {0, 0}, cursorRow[2] = {0, 0};

  // --- interaction ---
  void OnViewAngle(unsigned command);
  void OnToggleContour();
  void OnRestoreLimitScales();
  // The angles that bring the dragged axis's end nearest the point.
  void FindDragAngles(platform::CPoint p);

  CG2DDraw* analysisView = nullptr;
  RunSelection request;
  bool yIsPerformance = false;
  std::string waveformName;
  std::string title;
  bool autoTitle = true;
  bool isolines = true, showBackground = true, showGrid = true, showAxes = true, showScales = true, contour = false;
  bool flashCursor = false;
  int patchesX = 40, patchesZ = 40;
  int patchColorScheme = kPatchBand;
  int gridColor = 8, isolinesColor = 0, xPlaneColor = 15, yPlaneColor = 15, zPlaneColor = 15;
  // New texts and tags: their font and colour.
  int defaultObjectColor = 4;
  FontSpec defaultObjectFont;
  NumFormat valueFormats[3], scaleFormats[3];
  int slopeMethod = 0;
  FontSpec font;
  double angles[3] = {30.0, 30.0, 0.0};
  bool dataReady = false;
  double dataMin[3] = {}, dataMax[3] = {}, scaleMin[3] = {}, scaleMax[3] = {};
  bool axisLinear[3] = {true, true, true};
  std::vector<double> gridX, gridZ;
  std::vector<std::vector<double>> gridRows;
  std::string axisNames[3];
  int curveIndex = -1;
  // What the last drawing used.
  Projection3D projection;
  platform::CRect plotRect;
  // The window's print flag and place on the analysis print sheet.
  PrintPreviewKey printPreview;
  int dragAxis = -1;
  bool firstDragMove = false;

 protected:
  int ViewAnalysis() const override;
  KeyFont NewObjectFont() const override;
  bool AnchorsOwnTags() const override { return true; }

 private:
  // The X and Z codes in force (waveform mode: X is the curve's own X).
  int XCode() const { return yIsPerformance ? request.xAxisParam : kRunParamCurveX; }
  void AxisRangeFromCode(int code, const PlotCurve& curve, double* low, double* high) const;
  bool RequestFitsRuns() const;
  // The window's title and picture after a grid was (not) built.
  void RedrawIfShown();
  // The rubber box of a drag, drawn (and erased) by XOR.
  void DrawRubberBox();
  bool rubberShown_ = false;
  CompiledExpression perfExpression_;
};

class CG3DFrame : public CMDIFrame {
 public:
  CG3DFrame();
  ~CG3DFrame() override;
  CG3DDraw* View() { return &view_; }
  int OnCreate() override;
  void OnDestroy() override;
  void PostNcDestroy() override;

 private:
  CG3DDraw view_;
};

struct RawSection;

// A new 3D window over the runs of the analysis, its default request (null
// when the window could not be made).
CG3DFrame* Create3DWindow();
// Windows > 3D Windows > Add 3D Window...: a new window over the last runs,
// its Properties sheet at once (Cancel closes it again).
void Add3DWindow();
// Runs over temperatures, stepped values or Monte Carlo cases and a curve.
bool Graph3DWindowsAvailable();
std::vector<CG3DFrame*> Graph3DWindows();
// After every run of the analysis: each window builds its grid again.
void Refresh3DWindows();
// Leaving analysis mode: every 3D window closes.
void Close3DWindows();
// What keeps the circuit's "Graph 3D" sections up to date while the
// analysis lasts: called when a window changes, closes or the analysis ends.
std::function<void()>& Graph3DStoreHook();
void Store3DWindows();

// The "Graph 3D" sections: one window's keys applied (and written), the
// analysis's sections replaced by those of its open windows, and a window
// opened for each section of an analysis.
void ApplyGraph3DSection(CG3DDraw& view, const RawSection& section, unsigned fileVersion);
RawSection Graph3DSection(const CG3DDraw& view, int analysis);
void WriteGraph3DSections(int analysis, std::vector<RawSection>& sections);
void Open3DWindowsOfSections(const std::vector<RawSection>& sections, int analysis, unsigned fileVersion);

// The pages of the default properties of new 3D windows: the Color page
// on the default colours and patch colouring, the Scales and Formats page
// on the default formats.
std::unique_ptr<class CPropertyPage2> Graph3DDefaultColorPage();
std::unique_ptr<class CPropertyPage2> Graph3DDefaultFormatPage();

// The window's picture drawn whole at `width` by `height` pixels, as the
// screen would show it at that size: what the analysis print sheet prints
// and previews. The screen's projection is kept.
platform::PixelImage Graph3DPicture(CG3DDraw& view, int width, int height);

// Runs the 3D Properties sheet (mode 2: a new window, the Plot page); true
// on OK.
bool Show3DProperties(CG3DDraw& view, int mode);

}  // namespace kv
