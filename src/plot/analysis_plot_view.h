// The analysis plot view of a circuit: the analysis view base (curves, run
// table, the texts, tags and shapes placed on a plot), the 2D plot view base
// (the waveform store) and the circuit's 2D analysis plot view that runs
// the transient, AC and DC analyses. These are plain objects: a view runs
// analyses and writes its numeric output without a native window; the
// window attaches when it is created on screen.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/run_host.h"
#include "circuit/analysis_records.h"
#include "circuit/plot_window_settings.h"
#include "plot/auto_scale.h"
#include "plot/plot_curve.h"
#include "plot/plot_objects.h"
#include "plot/run_selection.h"
#include "plot/waveform_store.h"
#include "ui/frame_view.h"

namespace kv::platform {
class CToolTipCtrl;
}

namespace kv {

class CTextStream;
struct CompiledExpression;
struct DspGrid;
struct NumericValueTable;
struct ProbeTable;

// One run of a series as the plot keeps it.
struct RunInfo {
  int number = 0;
  double temperature = 0.0;
  double dcValue2 = 0.0;
  // The value (and list position) of every stepping slot in the run.
  std::array<double, kStepParamsPerAnalysis> stepValues{};
  std::array<int, kStepParamsPerAnalysis> stepPositions{};
  // What set the run apart from the others of its series: a Monte Carlo
  // case, stepped values. Kept with the run, since the series' state is
  // cleared when it ends and its labels are read afterwards.
  bool monteCarlo = false;
  bool stepped = false;
};

class CANDraw : public CDraw {
 public:
  CANDraw();
  // The circuit whose analysis the plot shows is changed.
  void OnDocumentChanged() override;
  bool HasPlotData() const override;

  std::vector<std::unique_ptr<PlotCurve>> curves;
  int plottedCount = 0;
  std::vector<RunInfo> runTable;
  int runCount = 0;  // runs stored
  // The run whose values titles and labels show (-1: the present or last
  // one): the run a cursor was put on last.
  int selectedRun = -1;
  // The graphic objects placed on the plot (tags), the newest first.
  std::vector<std::unique_ptr<PlotObject>> objects;
  uint32_t optionWord[3] = {0x78, 0x78, 0x18};
  // "Plus Mark" of each analysis: "+" marks at the grid crossings.
  bool plusMark[3] = {false, false, false};

  // The curve's sample range of the run about to start.
  void RecordRunInfo(double temperature, int runNumber, double dcValue2);
  // Every curve's samples of the newest run dropped, its range left open.
  void DropNewestRunSamples();
  void FreeCurves();
  void ResetCurveSampleIndexes();
  virtual double GetSample(int column, int index) { (void)column, (void)index; return 0.0; }
  virtual void PutSample(int column, int index, double value) = 0;
  // The first run whose sample range holds index; -1 when none does.
  int FindRunOfSample(int index, int curve) const;
  // The value of `valueColumn` where `searchColumn` crosses x (linear
  // interpolation, logarithmic where asked); returns the segment's index.
  int FindCrossing(double* value, double x, bool noInterpolation, int searchColumn, int valueColumn, int last,
                   int start, int logFlags);

  // --- the objects placed on the plot: texts, tags, polygons, shapes ---
  // The "Analysis Plot Tags" format of the values tags show.
  NumFormat tagFormat;
  // Adds an object of a kind on a curve from two screen points, as the undo
  // step "Add <kind>"; tags snap to the nearest data points, or `anchor`
  // puts their ends in place. Null when there is no curve to anchor it to.
  PlotObject* AddObject(unsigned kind, int curve, platform::CPoint a, platform::CPoint b,
                        const std::function<void(PlotObject&)>& anchor = nullptr);
  // The stored data point nearest a pixel among the samples of a curve (or
  // of every curve of its plot group): its plot coordinates and sample
  // index; returns the curve it lies on.
  int HitTestObjectPoint(double* x, double* y, platform::CPoint p, int curve, bool onlyThisCurve,
                         int* sample) const;
  // Snaps a tag's ends to the data points nearest the screen points (a
  // view keeping its tags' points itself stores them its own way).
  virtual void AnchorObject(PlotObject& object, platform::CPoint a, platform::CPoint b);
  // Before a run: the objects find their curves again by key; an object
  // whose curve is gone is hidden until a curve of that key comes back.
  void UpdateObjectAnchors();
  // A plot coordinate of a curve and its pixel (curve -1: a fraction of
  // the drawing area in ten-thousandths), and back.
  int PlotToScreen(int curve, double value, int axis) const;
  double ScreenToPlot(int curve, int pixel, int axis) const;
  // The pixel points of an object's two ends; false when it is not shown.
  virtual bool ObjectPoints(const PlotObject& object, platform::CPoint& a, platform::CPoint& b) const;
  // The objects of the view's analysis on the plot, of one drawing layer
  // (1 the background under the curves, 0 over them).
  void DrawObjects(DrawContext& dc, int layer = 0);
  // One object: a tag, a text, a polygon or a graphic shape.
  void DrawObject(DrawContext& dc, const PlotObject& object);

  // --- texts, polygons and graphic shapes ---
  // The screen point of a polygon's vertex (its pins 100 pixels beyond the
  // ends of the axis), and a screen point stored as the vertex (pinned
  // coordinates stay pinned).
  platform::CPoint VertexScreenPoint(const PlotObject& object, int index) const;
  void StoreVertex(PlotObject& object, int index, platform::CPoint p);
  // Stores two screen points as the object's plot position in the
  // coordinates of its curve(s).
  void SetObjectPlotPosition(PlotObject& object, platform::CPoint a, platform::CPoint b);
  // A text object's rectangle on the screen, in its scaled font.
  platform::CRect TextObjectRect(const PlotObject& object) const;
  // The curve an object's points are kept in, when the object is shown
  // (-1: free; false: its curve is not plotted).
  bool ObjectCurve(const PlotObject& object, int* curve) const;
  // Graphic tools draw with the drag tracker; its end adds the object,
  // relative to the curve the drag started on (value), or free.
  int AddObjectFromTracker(int page, int kindCode, const platform::CRect& rect, int value) override;
  // The Text tool: the "Analysis Text" sheet for a new text at a point.
  void PlaceTextObject(platform::CPoint p, int curve);
  // Runs the "Analysis Text" sheet on a text; IDOK or IDCANCEL.
  int EditTextObject(PlotObject& object, bool isNew);
  // The property dialog of any other object; true when it changed it.
  bool ChangePlotObject(PlotObject& object);
  // Double click: a text's sheet or another object's dialog.
  bool EditObjectAt(platform::UINT flags, platform::CPoint p);
  // Polygon entry: each click a vertex; Esc, a double click or another
  // mode closes it (a copy of the first vertex ends it).
  bool IsEditingPolygon() const { return polygonEntry_ != nullptr; }
  void ClosePolygon();
  // The text a tag shows.
  virtual std::string TagText(const PlotObject& object) const;
  // The state of a digital curve at X, on the run whose level line there
  // lies nearest the pixel row (the first of equals); false when no run
  // spans X.
  bool DigitalStateAt(const PlotCurve& curve, double x, int pixelY, double* state) const;
  // Delete All Objects: every object of the analysis.
  void RemoveAnalysisObjects(int analysis);
  // The object of the view's analysis under a point (its lines and text),
  // the newest first; null when none.
  PlotObject* HitTestObject(platform::CPoint p);
  // The selected objects of the view's analysis, the last selected first.
  std::vector<PlotObject*> SelectedObjects();
  // Change Font and Change Color of the selected objects (without any,
  // Change Font edits the plot's font); each an undo step.
  void OnChangeFont();
  void OnChangeColor();
  // Told after every change of the objects (the circuit keeps them).
  std::function<void()> objectsChanged;
  // The document is changed; the keeper of the objects is told.
  void NoteObjectsChanged();
  // The screen rectangles an object is drawn in: its lines and its text.
  std::vector<platform::CRect> ObjectPieces(const PlotObject& object) const;
  // The screen rectangle an object covers.
  platform::CRect ObjectBounds(const PlotObject& object) const;
  // Moves the selected objects of the view's analysis by a screen offset;
  // tags snap again to the data points nearest their moved ends.
  void MoveSelectedObjects(int dx, int dy);
  // Which handle of a selected object lies under a point: 1 the first end,
  // 2 the second end, 3 a dimension tag's dimension line; 0 none. A locked
  // tag offers no end on its data: only a point tag's label and a
  // measuring tag's dimension line.
  int HitObjectHandle(const PlotObject& object, platform::CPoint p) const;
  // Drags handle `handle` of an object to a point: an end snaps to the
  // nearest data point, the dimension line moves alone.
  virtual void MoveObjectHandle(PlotObject& object, int handle, platform::CPoint p);
  // Selects the objects of the view's analysis that the rectangle touches;
  // without `adding` the others let go.
  void SelectObjectsInRect(const platform::CRect& box, bool adding);
  // The edit commands on the plot's objects: the clipboard holds the
  // copies kept relative to their block's top-left corner.
  void Cut(bool redraw) override;
  void Copy() override;
  void Paste() override;
  void Clear() override;
  void SelectAll() override;
  // Copies the clipboard's objects into the view with their block's
  // top-left at a point; tags snap to the data there.
  void PasteAt(platform::CPoint at);
  int CountSelected(int kinds, void** first) override;
  // Bring to Front (2) and Send to Back (1) of the selected objects.
  void ReorderSelection(int where) override;
  // A step that keeps the whole object list (Bring to Front, Send to Back).
  void SaveViewForUndo(const char* name) override;
  bool HasPrivateClipboardData() const override;
  bool HasObjects() const override;
  // Where the next Paste puts its block.
  platform::CPoint pastePoint{-1, -1};

  // --- fonts ---
  // How much larger than on a full-screen window the plot's texts are
  // drawn: the drawing's height against the screen's (at most 3 on the
  // screen) times the zoom of the curve's Y axis against its limits.
  double GetFontScale(DrawContext& dc, int curve) const;
  // A font record scaled for the drawing (bold when asked), never below
  // ten pixels.
  void CreateScaledFont(DrawContext& dc, const KeyFont& spec, bool bold, int curve, platform::CFont& font) const;

  // The colours objects are drawn in: the plot area's background (objects
  // on a curve), the view's texts (new objects), selected objects and the
  // select box; the font new objects take and the text metrics of the plot.
  int plotBackColor = 15, textColor = 0, selectColor = 9, selectBoxColor = 4;
  platform::LogFont plotFont;
  int textHeight = 12, maxCharWidth = 8;
  // Redraws the whole window now.
  virtual void RedrawWindow();
  // Drawing kept inside a chart's circle.
  void SelectChartClip(DrawContext& dc, const PlotCurve& curve);
  // The curve whose plot holds a point (-1 none: objects there are free).
  virtual int HitTestCurve(platform::CPoint p) const { (void)p; return -1; }

  // The mouse places, selects, moves and edits the objects (Select mode,
  // the Text tool, the graphic tools, the tag tools, a handle drag).
  void OnLButtonDown(platform::UINT flags, platform::CPoint p) override;
  void OnLButtonUp(platform::UINT flags, platform::CPoint p) override;
  void OnLButtonDblClk(platform::UINT flags, platform::CPoint p) override;
  void OnMouseMove(platform::UINT flags, platform::CPoint p) override;
  // The status prompt over the view: how a polygon being entered ends, or
  // that a double click offers more.
  bool OnSetCursor(platform::CWnd* window, platform::UINT hitTest, platform::UINT message) override;
  // Esc ends a polygon being entered (then Select mode as in every view).
  void OnViewKey(unsigned key, unsigned repeat, unsigned flags) override;
  void ApplyUndo(UndoRecord& record) override;

 protected:
  virtual int ViewAnalysis() const { return 0; }
  bool RunningUnpaused() const;
  // Whether the view takes mouse actions on objects (it shows a plot).
  virtual bool AcceptsObjects() const { return HasPlotData(); }
  // The font a new object takes.
  virtual KeyFont NewObjectFont() const;
  // A press on a curve, or on its title, makes that curve the active one
  // in a view with cursors.
  virtual void SelectCurveAt(platform::CPoint p) { (void)p; }
  // A press the view's cursors take first (true: taken).
  virtual bool CursorMouseDown(platform::UINT flags, platform::CPoint p) { (void)flags, (void)p; return false; }
  // The mouse moved with the left button held and nothing dragged.
  virtual void CursorMouseMove(platform::CPoint p) { (void)p; }
  // Whether the view anchors tags to points it keeps itself (tags without
  // a curve).
  virtual bool AnchorsOwnTags() const { return false; }
  // The end of a zoom box drawn in Scale mode.
  virtual void ZoomBox(platform::CPoint a, platform::CPoint b) { (void)a, (void)b; }
  void StartDrag(int kind, platform::CPoint p);

  void DrawTag(DrawContext& dc, const PlotObject& object);
  // Undo and Redo of an object step: the saved list and the view's trade places.
  bool ExchangeObjects(UndoRecord& record);
  void SaveObjectsForUndo(const std::string& name);
  void DrawRubberBand();

  platform::CPoint dragFrom_, dragTo_;
  // What a left-button drag does.
  enum DragKind : int {
    kDragNone = 0, kDragZoomBox = 1, kDragPan = 2, kDragTagBand = 3, kDragSelectBox = 4, kDragObjects = 5,
    kDragHandle = 6, kDragCreate = 7, kDragResize = 8,
  };
  int dragKind_ = kDragNone;
  int dragCurve_ = -1;
  PlotObject* dragObject_ = nullptr;  // the object whose handle is dragged
  int dragHandle_ = 0;
  // The polygon being entered, and where the mouse is beyond its last vertex.
  PlotObject* polygonEntry_ = nullptr;
  platform::CPoint polygonMouse_{-1, -1};
  bool polygonBandShown_ = false;
  void DrawPolygonBand();
  void AddPolygonVertex(platform::CPoint p);
  // The rectangle the drag tracker edits (new objects, resized shapes).
  platform::CRect trackedRect_;
  void DrawTextObject(DrawContext& dc, const PlotObject& object);
  void DrawPolygonObject(DrawContext& dc, const PlotObject& object);
  void DrawShapeObject(DrawContext& dc, const PlotObject& object);
  // The XOR outline of a selection drag or a handle drag, drawn again to erase.
  void DrawDragOutline();
  bool boxShown_ = false;
};


// Commands of the 2D plot view.
constexpr unsigned kCmdPlotZoomIn = 17504, kCmdPlotZoomOut = 17505;
constexpr unsigned kCmdPanLeft = 17634, kCmdPanRight = 17635, kCmdPanUp = 17636, kCmdPanDown = 17637;
constexpr unsigned kCmdRestoreLimitScales = 17632, kCmdAutoScale = 17167;
constexpr unsigned kCmdCursorLeftKey = 760;  // 760-763 Left, Right, Up, Down
constexpr unsigned kModeScale = 17573;
// Go To X, Y, Performance and Branch.
constexpr unsigned kCmdGoToX = 17182, kCmdGoToY = 17183, kCmdGoToPerformance = 17190, kCmdGoToBranch = 17194;
// Label Branches and Label Data Points.
constexpr unsigned kCmdLabelBranches = 18687, kCmdLabelDataPoints = 40021;
// The tag tools: a rubber band from a data point to another (or, for the
// point tag, to where its text goes).
constexpr unsigned kModeHorizontalTag = 17579, kModeVerticalTag = 17580, kModePointTag = 17581;
// Tags at the cursors.
constexpr unsigned kCmdTagLeftCursor = 17184, kCmdTagRightCursor = 17185, kCmdTagHorizontal = 17186,
                   kCmdTagVertical = 17187, kCmdDeleteAllObjects = 17166;

// The cursor functions: how a cursor key moves a cursor along its curve.
enum CursorFunction : unsigned {
  kCursorNextPoint = 18670, kCursorNextInterpolated = 18671, kCursorPeak = 18672, kCursorValley = 18673,
  kCursorHigh = 18674, kCursorLow = 18675, kCursorInflection = 18676, kCursorGlobalHigh = 18677,
  kCursorGlobalLow = 18678, kCursorBottom = 18685, kCursorTop = 18686,
};
// How a token is drawn: 1 resets every curve's last token place, 2 skips
// the spacing from the last token, 3 is a token on the curve, 4 the token
// beside the curve's title (anywhere, no spacing).
enum TokenMode : int { kTokenReset = 1, kTokenUnspaced = 2, kTokenOnCurve = 3, kTokenTitle = 4 };

// The cursor keys (commands 760-763).
enum CursorKey : int { kCursorKeyNone = 0, kCursorKeyLeft = 760, kCursorKeyRight = 761, kCursorKeyUp = 762,
                       kCursorKeyDown = 763 };

class CAPDraw : public CANDraw {
 public:
  CAPDraw();
  ~CAPDraw() override;
  double GetSample(int column, int index) override { return store.Get(column, index); }
  void PutSample(int column, int index, double value) override { store.Put(column, index, value); }
  // Sizes the store and the run bookkeeping for a series of `runs` runs.
  bool AllocateWaveformStore(int runs, int analysis);
  void ResetWaveformStore() { store.Reset(); }
  // Advances the curve's current sample; false when the store is unusable.
  bool AppendSampleIndex(PlotCurve& curve);
  void ClearPlotData();

  // --- scaling ---
  // The range an axis takes from the analysis (time, frequency, swept
  // value); true when it has one, which is then set.
  bool DefaultCurveRange(PlotCurve& curve, int axis);
  void TakeDataRanges();
  // Curves of a plot group share X (and Y with Same Y Scales).
  void MergeGroupRanges();
  void MarkYScaleOwners();
  // Nice scales for every automatic axis; true when any scale changed.
  bool ComputeScales();
  // After a run or at a progress mark: rescales and redraws when anything
  // changed (or forced); 1 when it redrew.
  int RescaleIfNeeded(bool force);
  // The 25% and 50% rescale of the first run of a series.
  void ProgressRescale(double fraction);
  // Renumbers the plot groups, counts each curve's place in its group,
  // scales and keeps the limit copy (before a run).
  void ArrangePlotGroups();
  // Chooses an axis's number scale from its range again (after every change
  // of the range): the value and scale formats share one engineering scale.
  void SetScaleFormats(PlotCurve& curve, int axis) const;

  // --- layout and drawing ---
  // Lays the plot out; where a group's rows get tighter than a text line
  // the working font shrinks a pixel at a time (depth counts the tries).
  void LayoutPlot(DrawContext& dc, int depth = 0);
  // Draws the whole plot into the context (background, frames, grids,
  // scales, titles, the stored curves, the cursors).
  void DrawPlot(DrawContext& dc);
  // Redraws the whole window now.
  void RedrawWindow() override;
  // A plot draws while it runs only where someone can see it: a batch run's
  // window is never shown (a plot it prints is drawn whole for the page).
  bool DrawsLive() const;
  void OnPaint() override;
  void OnSize(platform::UINT type, int cx, int cy) override;
  // Draws the newest point of a curve: the segment from its last pixel.
  void DrawNewSegment(DrawContext& dc, PlotCurve& curve, int run);
  // Colour of a curve's pen for a run: its own (a curve that colours its
  // runs: the run's own after the first), never written back; in Cursor
  // mode with "Select Curve Color" and more than one run, the runs of the
  // active curve that its left and right cursors lie on take the cursors'
  // colours; a colour the plot's background has is drawn in its opposite.
  // Without a run: the curve's own colour (its title and scale).
  int CurveColor(const PlotCurve& curve, int run = -1) const;
  // The pen of a curve for a run: its colour, width and line pattern.
  void MakeCurvePen(DrawContext& dc, const PlotCurve& curve, int run, platform::CPen& pen) const;
  // The caption's lines: one, or two when it is wider than the view.
  int captionLines = 1;
  int HitTestCurve(platform::CPoint p) const override;
  // A curve's token (its shape marker, by its place in its plot group) at
  // a point; mode 1 resets the last token place of every curve.
  void DrawToken(DrawContext& dc, int mode, PlotCurve* curve, platform::CPoint p);
  // The caption above the plot (the circuit's name and the run label).
  virtual std::string CaptionText() const { return {}; }

  // --- polar and Smith charts ---
  // The magnitude a polar chart's rim stands for: the largest of every
  // stored sample (1 without any, and on a Smith chart).
  double PolarMaxMagnitude(const PlotCurve& curve);
  // The chart's circle in its plot rectangle and the mapping of (re, im).
  void SetChartMapping(PlotCurve& curve);
  void DrawPolarGrid(DrawContext& dc, const PlotCurve& curve, platform::CPen& frame, platform::CPen& grid,
                     platform::CBrush& back);
  void DrawSmithGrid(DrawContext& dc, const PlotCurve& curve, platform::CPen& frame, platform::CPen& grid,
                     platform::CBrush& back);
  void DrawChartRun(DrawContext& dc, PlotCurve& curve, int run);
  // A label beside a point: its box ends at (x, y), or starts there with
  // the flags 2 (x) and 8 (y).
  void DrawTextAt(DrawContext& dc, int x, int y, const std::string& text, int flags);
  // A chart's value as text: re+imj, or (second form) magnitude and angle
  // on a polar chart, the normalised impedance on a Smith chart.
  std::string FormatPolarValue(const PlotCurve& curve, double re, double im, bool secondForm) const;
  // The cursor table's six cells of a chart curve.
  std::vector<std::string> ChartCursorTexts(const PlotCurve& curve) const;
  // A chart cursor: the ring (polar) or resistance circle (Smith) through
  // its point, the horizontal cursor's radius or reactance arc, the box
  // (`box` pixels about the point, the left cursor's one more).
  void DrawChartCursor(DrawContext& dc, const PlotCurve& curve, int cursor, int box);

  // --- zoom, pan, scale undo ---
  bool SetAxisRange(PlotCurve& curve, int axis, double low, double high);
  // Starts the "Scale" undo step (unless one is pending).
  void BeginScaleUndo();
  void ApplyUndo(UndoRecord& record) override;
  void Zoom(bool in);
  void PanScales(unsigned command);
  // The zoom box from a to b (pixels), in the group of the curve under a.
  void ZoomBox(platform::CPoint a, platform::CPoint b) override;
  // The right-button pan from a to b.
  void MousePan(platform::CPoint a, platform::CPoint b);
  bool RestoreLimitScales();
  void AutoScaleAll();

  // --- cursors ---
  bool cursorMode = false;
  int activeCurve = 0;
  int currentCursor = 0;
  unsigned cursorFunction = kCursorNextPoint;
  int lastCursorKey = kCursorKeyRight;  // a function chosen from the menu moves this way
  // The sample the cursor moves to from `sample` by a key under a function;
  // -1 when none.
  int FindCursorTarget(int sample, int key, int curve, unsigned function);
  // Places cursor c of curve r on a sample, or at the X `value` on the
  // segment from that sample, and aligns the group's curves: every curve
  // of the group is read at the one X.
  void SetCursor(int r, int c, int sample, const double* value = nullptr);
  // Moves cursor c of curve r to the first crossing of `value` in `column`
  // on a run, searching from the run's first sample + offset and wrapping;
  // the sample found (X and Y interpolated there), -1 when none.
  int MoveCursorTo(int r, double value, int cursor, int column, int offset, int run);
  void ApplyCursorKey(int key, int cursor);
  // Next Interpolated Data Point: cursor c of curve r steps along a round
  // X grid (a log axis: its grid values), Up and Down change its run.
  void MoveCursorOnGrid(int r, int c, int key);
  // Top and Bottom: cursor c goes to the run whose value at its X is the
  // highest (lowest).
  void MoveCursorToExtremeRun(int r, int c, int key, bool top);
  void ResetCursors();
  void DrawCursors(DrawContext& dc);
  // "X,Y" of a cursor, formatted by the curve's formats.
  std::string CursorReadout(int r, int c) const;
  // The pixel point of cursor c of curve r: a digital curve's on the level
  // line its state is drawn on there.
  platform::CPoint CursorPoint(int r, int c) const;
  // The cursor table's cells of a curve: left, right, right minus left and
  // the slope between the cursors.
  std::vector<std::string> CursorTableTexts(int r) const;
  // The X cells of an all-digital group's cursor table (under the plot):
  // left, right and right minus left, of the group's curve c.
  std::vector<std::string> CursorXTexts(const PlotCurve& c) const;
  // Whether every plotted curve of the group is digital (and it has one).
  bool AllDigitalGroup(int group) const;
  // Where the state cells of an all-digital group's Y-scale column begin
  // (two in Cursor mode, left and right; else the newest state).
  int DigitalStateCellsLeft(platform::CDC& dc, const PlotCurve& c) const;
  // The tracker boxes of the active curve's cursor c: kind 0 the X value at
  // the plot's bottom edge, 1 the Y value at its left edge, 2 "X,Y" at the
  // cursor point; empty when the tracker is off or outside the plot.
  platform::CRect TrackerRect(platform::CDC& dc, int kind, int cursor, std::string* text) const;
  // The font of the trackers or the data point labels: the face, style and
  // size of `spec` scaled as the layout scaled the plot font; a spec of the
  // default height takes the plot's working font.
  platform::LogFont LabelFont(const KeyFont& spec) const;
  // Normalize At Cursor (again: undone) on the active curve.
  void NormalizeAtCursor();
  bool cursorTrackers = true, interceptTrackers = false, mouseTracker = true;
  bool horizontalCursor[3] = {false, false, false};
  // "Align Cursors": the cursors of every group follow, not only the group's.
  static bool alignCursors;
  // "Keep Cursors on Same Branch": a cursor moved to another run (branch)
  // takes the other cursor along, at its own offset in the run.
  static bool keepCursorsOnBranch;
  // Places the cursor whose button was pressed at the X under the point.
  void OnCursorClick(bool right, platform::CPoint p);
  // Alt+click: the current cursor goes to the run (branch) of the data
  // point nearest the point, at its present X.
  void MoveCursorToNearestBranch(platform::CPoint p);

  // --- tags at the cursors ---
  // A point tag at a cursor of the active curve; a dimension tag (kind
  // kObjectHorizontalTag or kObjectVerticalTag) between the two cursors.
  void AddPointLabel(int cursor);
  void AddCursorDimension(unsigned kind);
  // Where a tag's end at cursor `cursor` of curve r stands, in the plot
  // coordinates of that curve.
  void AnchorAtCursor(int r, int cursor, double& x, double& y) const;
  // --- labels ---
  // The point of a curve's run (the run starting at sample `first`) at X:
  // (X, Y there); a chart's X is a frequency and its point the complex
  // value there. False when the curve or run is none.
  bool PointAtX(int curve, double x, int first, double* px, double* py);
  // A text on a curve's data, without an undo step of its own.
  PlotObject* AddTextObject(const std::string& text, double x, double y, int curve);
  // The marked, labelled points of the curves (Label Data Points).
  void DrawLabelledPoints(DrawContext& dc);

  // --- the mouse tracker ---
  // "X,Y" under a point of a curve's plot (the state of a digital curve at
  // that X); empty away from every curve.
  std::string MouseTrackerText(platform::CPoint p) const;
  platform::CToolTipCtrl* MouseTrackerTip() { return tracker_.get(); }
  platform::LRESULT OnNotify(platform::WPARAM wParam, platform::LPARAM lParam) override;
  int OnCreate() override;
  void OnDestroy() override;

  void OnMouseMove(platform::UINT flags, platform::CPoint p) override;
  // The tool modes of a plot.
  bool ToolBarHas(unsigned id) const override;
  void OnRButtonDown(platform::UINT flags, platform::CPoint p) override;
  void OnRButtonUp(platform::UINT flags, platform::CPoint p) override;
  bool OnMouseWheel(platform::UINT flags, int delta, platform::CPoint p) override;
  // The analysis plot's keys (table 503), the analysis views' modes and edit keys.
  bool PreTranslateMessage(platform::MSG& msg) override;
  bool OnCmdMsg(platform::UINT id, int code, platform::CCmdUI* ui) override;
  // Cursor mode shows the cursors (placed afresh when it starts).
  void SetEditMode(unsigned mode) override;

  WaveformStore store;
  ProgressRescaleMarks rescaleMarks;
  int autoScaleGrids = kDefaultAutoScaleGrids;
  bool sameYScales = false;
  // The grid lines: width and line style (0 solid .. 4 dash-dot-dot).
  int gridWeight = 1, gridPattern = 2;
  int gridColor = 8, boldColor = 0;
  // The colours and fonts of the plot's other objects: the baseline, the
  // selected objects and the select box, new objects, the cursor trackers,
  // the curves under the left and right cursors and the data point labels.
  int baselineColor = 0, trackerBackColor = 11, dataPointBackColor = 11;
  int cursorColor[2] = {7, 9};
  KeyFont objectFont, trackerFont, dataPointFont;
  // The plot font as the last layout left it (smaller where rows are tight).
  platform::LogFont workingFont;
  // Known ranges of the present run: time (transient), frequency (AC), the
  // swept value (DC); valid when set.
  bool knownRangeSet = false;
  std::string runVariableText;  // a DC sweep's X expression ("V(V1)")
  double knownLow = 0.0, knownHigh = 0.0;
  int captionBottom = 0;
  // The window drawing context kept for a run's live segments.
  DrawContext* runContext = nullptr;
  // Told after every redraw of the whole plot (the thumbnail follows).
  std::function<void()> onRedrawn;

 protected:
  // The option word of the view's analysis (grids, data points, baseline).
  virtual uint32_t ViewOptions() const { return 0x18; }
  // Where that word is kept, for the view commands that switch its bits.
  virtual uint32_t* ViewOptionWord() { return &optionWord[std::clamp(ViewAnalysis(), 0, 2)]; }
  // The analysis's "Plus Mark" flag.
  virtual bool* PlusMarkFlag() { return &plusMark[std::clamp(ViewAnalysis(), 0, 2)]; }
  bool PlusMarks() { return *PlusMarkFlag(); }
  // How a curve's slope between the cursors is given: 0 per X unit, 1 per
  // octave, 2 per decade.
  virtual int CurveSlopeMode(const PlotCurve& curve) const { (void)curve; return 0; }
  void DrawCursorTable(DrawContext& dc);
  bool AcceptsObjects() const override { return !curves.empty(); }
  // Cursor mode: a click places the left cursor (Shift: a zoom box).
  bool CursorMouseDown(platform::UINT flags, platform::CPoint p) override;
  // The curve whose line passes within a few pixels of the point (a digital
  // curve: whose band between its level lines holds it), or whose title's
  // text holds it, becomes the active curve; -1 when none is there.
  void SelectCurveAt(platform::CPoint p) override;
  // The left cursor follows the mouse along the active curve.
  void CursorMouseMove(platform::CPoint p) override;
  int CurveAt(platform::CPoint p);
  // Static Grids: the grids divide each frame evenly, at the same places
  // whatever range it shows (zoomed or panned), the scales giving the
  // values there.
  virtual bool StaticGrids() const { return false; }
  void DrawFramesAndGrids(DrawContext& dc);
  void DrawScalesAndTitles(DrawContext& dc);
  // The plotting loop: every run of every plotted curve, "Press Esc to
  // stop plotting." in the status bar meanwhile and, for a curve of more
  // than 100,000 samples, how far it has come; Esc stops it.
  void DrawStoredCurves(DrawContext& dc);
  void DrawCurveRun(DrawContext& dc, PlotCurve& c, int run);
  // Set by Esc during the plotting loop; the rest of the curves are left.
  bool plottingStopped = false;
  // While the loop runs: a paint its key poll lets through draws nothing.
  bool inPlottingLoop_ = false;
  // A digital curve's samples first..last as states between its level
  // lines: low for 0, high for 1, slanted for rising and falling, a box for
  // unknown and high impedance (with a line halfway).
  void DrawDigitalRun(DrawContext& dc, PlotCurve& c, int first, int last, int run);
  // One state of a digital curve from x0 to x1 (a bus: its value in a box).
  void DrawDigitalSegment(DrawContext& dc, const PlotCurve& c, int x0, int x1, char state, char next, double value);
  // A curve of a whole-waveform function (a spectrum) stands on stems: a
  // line down to 0 (a log axis: the plot's bottom) and a circle at the point.
  void DrawStem(DrawContext& dc, const PlotCurve& c, int x, int y);

  platform::CPoint rightDownAt_;
  std::unique_ptr<platform::CToolTipCtrl> tracker_;
  platform::CPoint trackerPoint_{-1, -1};
  bool boxShown_ = false;
};

class CG2DDraw : public CAPDraw, public AnalysisRunHost {
 public:
  CG2DDraw();
  ~CG2DDraw() override;

  // The circuit this view runs (its analysis settings are the circuit's).
  void AttachCircuit(NetlistCircuit* circuit, const std::string& documentPath);

  // Runs analysis 0 (transient), 1 (AC) or 2 (DC) with the present limits;
  // returns the driver's final code (0, 15055 reported, 15056 stopped).
  int RunAnalysis(int analysis);
  int RunTransient();
  int RunAC();
  int RunDC();
  // Fills the empty limits and curve rows of the analysis with defaults
  // from the built circuit's nodes; true when anything was filled.
  bool FillDefaultLimits(int analysis);
  // Probe mode's rows and state; null outside Probe mode.
  std::unique_ptr<ProbeTable> probe;
  // The curve rows a run builds its curves from: the probe's in Probe
  // mode, else the analysis's rows of the Limits dialog.
  std::vector<AnalysisCurveRow>& CurveRows(int analysis);
  // Whether a curve's X (axis 0) or Y (1) expression, as typed, expands
  // through the circuit's symbols and compiles for the current analysis.
  bool CurveTextCompiles(int axis, const std::string& text);
  // Run (F2), Pause and Stop of the plot window, and the resume (Ctrl+Space).
  void OnRun();
  void OnPause();
  void OnStop();

  // Advances the run-time state of every curve expression and every device
  // value formula: step 1 before a run's first point, 0 after each accepted
  // point. 0 or the first evaluation's code.
  int UpdateExpressionStates(int step);
  // After each run: digital difference curves compacted, failed points of
  // difference curves written to the batch log.
  void ReportExpressionErrors();

  // --- the plot's tools ---
  // Go To X, Y, Performance and Branch: the sheet whose Left and Right move
  // that cursor of the active curve; enabled with data and no run going on
  // (Branch with two runs or more; Performance not yet).
  bool GoToEnabled(unsigned command) const;
  int RunGoToSheet(unsigned command);
  // The commands of the plot's tools, mapped when the view is made.
  void MapToolCommands();

  // Label Branches (18687) and Label Data Points (40021).
  bool LabelBranchesEnabled() const;
  void OnLabelBranches();
  bool LabelPointsEnabled() const;
  void OnLabelDataPoints();
  // Every curve's (one curve's) labelled points from its row's list, after a
  // run and when the list changes; 0 or the first error.
  int PlaceCurveLabels();
  int PlaceCurveLabel(int curve);
  // An AC curve drawn as another plot type (0 rectangular, 1 polar, 2 Smith
  // chart) from the form of its samples it keeps: its extents and scale
  // formats again, a rectangular one its ranges from its row. False when
  // the curve keeps no other form (the type stays).
  bool ChangePlotType(PlotCurve& curve, int kind);

  // --- whole-waveform functions (FFT, HARM, THD ...) ---
  // Before a run with DSP on: the point count must be a power of two from 8
  // to 262144 (else 10155, the DSP Parameters dialog opens); 0 or 15055.
  int CheckFFTPointCount();
  // After each run: the curves of whole-waveform functions get the N
  // results on the DSP grid as the run's samples. Returns 1.
  int ComputeFFT();
  // Empties the recorded operands (flag 1: drops the stores too).
  void FreeFFTData(int flags);

  // Thins the stored curves to every N-th sample, keeping each run's ends.
  void ReduceDataPoints(int n);

  // The numeric output file of the current analysis: "<name>.TNO" and its
  // siblings beside the circuit (or in the first data folder).
  std::string NumericOutputPath(int analysis) const;
  // Entering analysis mode: when the set-up found something wrong with the
  // models or options, the numeric output is started afresh with its header,
  // limits and those warnings (else the last run's output stays). True when
  // warnings were written; the file is closed again in every case.
  bool WriteSetupWarnings();
  // Leaving analysis mode: a numeric output with nothing in it is deleted.
  void RemoveEmptyNumericOutput() const;

  // --- AnalysisRunHost ---
  NetlistCircuit& Circuit() override { return *circuit_; }
  NetlistCircuit* CircuitOrNull() const { return circuit_; }
  const std::string& DocumentPath() const { return documentPath_; }
  CircuitAnalysisState& Analysis() override;
  SymbolTable* Symbols() override;
  int PrepareRun(int analysis) override;
  bool BuildRunCurves(int analysis) override;
  std::vector<uint32_t> CurveExpressionFlags() override;
  bool FindCurveReading(const std::vector<const double*>& sorted, std::string* curve, std::string* quantity) override;
  int BeginRunSeries() override;
  int StartCases() override;
  int BeginRun() override;
  // The request that every device keeps its powers and condition through
  // the run (bit 4 of the device flags) where the parts show them.
  static constexpr uint8_t kKeepDeviceValues = 4;
  void SetDeviceKeepFlags();
  bool TakeRebuiltMark() override;
  // Builds the circuit again for the present stepped and swept values and
  // takes the run's hold of it again (curves, user waveforms, stepped
  // targets).
  int RebuildCircuit() override;
  void EndCases() override;
  int RunsPerCase() const override;
  void RecordRunInfo() override;
  void RestartRun() override;
  int StorePoint(int stepCount) override;
  static double PlottedValue(const PlotCurve& curve, int axis, const double value[2]);
  // The point a curve plots of its evaluated X and Y (each a complex
  // value): the pair its plot type shows, against the run's abscissa where
  // its X is the other analysis' variable.
  void PlottedPoint(const PlotCurve& c, double abscissa, double (&v)[2][2], double (&plotted)[2]) const;
  // The present point's time, frequency or swept value.
  double RunAbscissa() const;
  bool FirstCurvePosition(CurvePosition* p) override;
  void StopRunUpdates() override;
  void EndOfRun() override;
  void WriteNumericOutput(bool withOperatingPoint) override;
  void WriteNumericRow(int points) override;
  void ApplyOptionsChange(bool itl4Raised, int retryStage) override;
  int FinishAnalysis(int code) override;
  // With a window: the plot's layout, frames, grids and scales before the
  // first point; the 25% and 50% rescale.
  int PaintPlot() override;
  // Every curve of a graph has the first one's plot type, log/linear axes
  // and X expression; the first that has not is reported (the run stops).
  bool CheckPlotGroups();
  int LoadUserSourceWaveforms() override;
  void CheckProgressRescale(double fraction) override { ProgressRescale(fraction); }
  std::string CaptionText() const override;
  // The Properties sheet (F10): the curves shown, their plot groups, the
  // title; not while a run goes or waits paused.
  void ShowProperties() override;
  void OnUpdateProperties(platform::CCmdUI& ui) override;
  // A title text with the run's keywords expanded (the stepping keywords of
  // each slot and "$Stepping"; with `series` the ranges over the stored
  // runs), then the common page macros.
  std::string ExpandTitle(const std::string& text, bool series) const;
  // Monte Carlo's "Report When" of the analysis, compiled before a run of
  // several cases; false after a reported failure, which opens the
  // options dialog outside a batch run.
  bool CompileReportWhen(int analysis);
  // After each Monte Carlo run: when "Report When" holds, the models that
  // differ from their nominal values go into the numeric output.
  void CheckMonteCarloFailure();
  // Draws what a dialog-hosted plot shows when its dialog opens (the
  // thumbnail, filter and model plots supply it).
  virtual void DrawHostContent() {}
  int RunCounter() const override { return runCounter_; }
  SavedRunOptions SavedRun(int analysis) override;
  void SavedRunStarted(int analysis) override;
  int InsertImportTimePoints() override;
  std::string SavedRunPath(int analysis) const;
  std::string StateFilePath() override;
  TemperatureSweep& Temperatures() override { return temperatures_; }

  int currentAnalysis = -1;
  // What the circuit keeps of the window (the per-analysis title and grid
  // style among them); the live fields take it on entry and give it back.
  PlotWindowSettings windowKeys;
  void ApplyWindowKeys(const PlotWindowSettings& keys);
  void StoreWindowKeys(PlotWindowSettings& keys) const;
  // The switches and counts of the last run series (performance plots and
  // histograms read its runs by them).
  RunSeries series;
  // Where the thumbnail window stood when it was last closed (empty: never).
  platform::CRect thumbnailRect{0, 0, 0, 0};
  int displayEvery[3] = {1, 1, 1};
  int saveEvery[3] = {1, 1, 1};
  char columnSeparator = ' ';
  int pageWidth = 80;  // the WIDTH option
  std::string titleTemplate = "$KV\n$user\n$company\n$Analysis of $name\n";
  bool numericTablesEnabled = false;
  bool samplesDropped = false;  // a digital difference curve dropped samples
  int pointIndex = -1;  // points evaluated in the present run
  // The text page of the circuit's document (a SPICE text circuit), which
  // keeps the options a run changed; null when the document has none.
  std::string* documentText = nullptr;
  bool documentModified = false;
  // The window closes once the run it asked to stop has finished.
  bool closeAfterRun = false;
  // Builds the circuit again from its document (a run whose stepped values
  // reach the circuit only through a build); 0 or 15055 after a reported
  // failure. Unset: the circuit cannot be built again.
  std::function<int()> rebuildCircuit;
  // The operating-point tools (transfer function, sensitivity) step in at
  // the start of each run, once its stepped values are written (0, or a
  // code that ends the run), and at its end while its solution is there.
  std::function<int()> runStartHook;
  std::function<void()> runEndHook;

 protected:
  uint32_t ViewOptions() const override;
  uint32_t* ViewOptionWord() override;
  bool* PlusMarkFlag() override;
  int ViewAnalysis() const override { return currentAnalysis; }
  bool StaticGrids() const override { return windowKeys.analyses[std::clamp(currentAnalysis, 0, 2)].staticGrids != 0; }
  int CurveSlopeMode(const PlotCurve& curve) const override;

 private:
  void SetKnownRange();
  // The grid of the last run's computation from the DSP settings (or, with
  // DSP off, the analysis's range and the run's largest sample count);
  // false after a reported fault or for an empty range.
  bool DspGridOfRun(DspGrid* grid, double* lower, int largest);
  // One curve's operands resampled at the input grid and its expression
  // reduced; 0 or a code (15055 reported).
  int ReduceWholeWaveform(PlotCurve& c, size_t run, const DspGrid& grid, const std::vector<double>& input,
                          const std::vector<double>& resultX);
  int AddRunCurve(int row, int flags);
  // Imported curve data: the calls of an expression text taken out into
  // the curve's records (1 when there were any, 15055 after a reported
  // fault), a record's data read for the run, and every record's.
  int ParseImportCalls(PlotCurve& curve, int axis, std::string& text, int row);
  bool MatchImportBlock(const std::string& line) const;
  int LoadImport(PlotCurve& curve, int axis, struct ImportRecord& record, double temperature);
  int LoadAllImports();
  // The curve's X and Y expressions from its row, expanded and compiled.
  int CompileCurveExpressions(PlotCurve& curve);
  bool ParseCurveRanges(PlotCurve& curve, int row);
  // Compiles an axis's text; a trial reports nothing.
  int SetCurveExpression(PlotCurve& curve, int axis, const std::string& text, int row, bool trial = false);
  void UpdatePrintFlags();
  void CompactDifferenceCurve(PlotCurve& curve, size_t run, double resolution);
  // A digital curve's newest point: false when it only continues the state
  // last kept; true when it is to be kept (taking the last point's place
  // when it has that point's X).
  bool NewDigitalState(PlotCurve& curve);
  // At a run's end: every digital curve keeps its last point.
  void KeepLastDigitalStates();
  // What tells the run shown apart from the others of its series: the
  // temperature, the outer DC sweep value, the Monte Carlo case or the
  // stepped values. With `series` the ranges over the stored runs.
  std::string FormatRunLabel(bool series = false) const;
  // The stored run whose values titles and labels show (the selected run,
  // else the newest); null while a run goes on or before any is stored,
  // when the run state speaks.
  const RunInfo* ShownRun() const;
  // The title, limits block and parameter warnings that open the file,
  // once per file; false when the stream failed on the title.
  bool WriteNumericHeader();
  // The stepping keywords of a title ("$StepLow%d", "$StepHigh%d",
  // "$StepCurrent%d", "$StepName%d", "$Stepping%d" of the slots 20 to 1,
  // then "$Stepping").
  std::string ExpandStepKeywords(std::string text, bool series) const;
  // The temperature keywords and, in DC, those of the outer sweep variable.
  std::string ExpandRunKeywords(std::string text, bool series) const;
  void WriteLimitsBlock();
  // The model-warning table's parameter warnings after the limits block,
  // and its temperature warnings when the file closes.
  void WriteParameterWarnings();
  void WriteModelWarnings();
  void WriteOperatingPoint();
  void WriteCentred(const std::string& text);
  // One group's value table (transform curves or the others): its cells
  // formatted once, widening the column widths; then written.
  void MeasureValueTable(bool transforms, int points, NumericValueTable& table);
  void PrintValueTable(const NumericValueTable& table);
  bool OpenNumericOutputFile();
  // Puts the finished output in place of the last; 0, or the write's error
  // (the last output then stays).
  int CloseNumericOutputFile();
  // Drops an output that was not finished (the view goes mid-run).
  void DiscardNumericOutputFile();
  // The error messages of a run are kept from its start on; when the run
  // finishes they follow its value tables, and so does the note of a run
  // stopped before its end (which a batch also logs).
  void KeepRunErrors();
  void WriteRunEndNotes(int code);

  NetlistCircuit* circuit_ = nullptr;
  std::string documentPath_;
  int runCounter_ = 0;
  int monteCarloCases_ = 1;        // Monte Carlo runs per temperature
  bool firstTemperature_ = true;
  std::unique_ptr<CompiledExpression> reportWhen_;
  bool rebuiltMark_ = false;       // a run began on a rebuilt circuit
  bool rebuiltDuringRun_ = false;  // the circuit holds stepped values
  int updatedPoint_ = -1;  // the last point whose expression states advanced
  // The values of every curve at the point being stored (X and Y, each
  // real and imaginary part).
  struct CurvePointValues {
    double v[2][2];
  };
  std::vector<CurvePointValues> pointValues_;
  void StartRunPoints();
  TemperatureSweep temperatures_;
  std::unique_ptr<CTextStream> numericOutput_;
  bool numericHeaderWritten_ = false;
};

// The numeric output layout's table of unit names, by unit index.
const char* UnitName(int index);

}  // namespace kv
