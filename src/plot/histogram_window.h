// The Monte Carlo histogram window (Monte Carlo > Add Histogram...): one
// performance value per case of a temperature group sorted into equal
// intervals between Low and High, drawn as bars with their share of all
// values, the statistics panel below (Low, Mean, High, Sigma, the share
// shown, the Intervals, Low and High edits) and every value listed on the
// right. Its Properties sheet edits what it measures, its colours and font.
#pragma once

#include <string>
#include <vector>

#include "circuit/circuit_document.h"
#include "circuit/schematic_records.h"
#include "core/num_format.h"
#include "plot/analysis_plot_view.h"
#include "plot/histogram_bins.h"
#include "plot/run_selection.h"

namespace kv {

namespace platform {
class CControl;
}

constexpr unsigned kCmdAddHistogram = 17144, kCmdDeleteHistograms = 17181, kCmdHistogramStatistics = 17160,
                   kCmdHistogramFont = 17452;
// The panel's controls.
enum HistogramControl : unsigned {
  kHistogramList = 13902, kHistogramLabelFirst = 13903, kHistogramValueFirst = 13907, kHistogramPercent = 13911,
  kHistogramEditLabelFirst = 13912, kHistogramIntervals = 13915, kHistogramLow = 13916, kHistogramHigh = 13917,
};

class CMCFrame;

class CMCDraw : public CANDraw {
 public:
  CMCDraw();
  void PutSample(int, int, double) override {}
  void OnDocumentChanged() override {}
  bool HasPlotData() const override { return !values.empty(); }
  void OnPaint() override;
  void OnSize(platform::UINT type, int cx, int cy) override;
  void OnLButtonDblClk(platform::UINT flags, platform::CPoint p) override;
  bool OnCmdMsg(platform::UINT id, int code, platform::CCmdUI* ui) override;
  // The view's keys (the modes, Select All) before those of every view.
  bool PreTranslateMessage(platform::MSG& msg) override;
  // The Properties sheet (not while a run goes or waits paused).
  void ShowProperties() override;

  // Measures every case of the chosen temperature again; Low and High then
  // follow the data.
  void CollectValues();
  // The whole histogram into a context over `area`; on the screen the
  // panel shows the statistics.
  void DrawHistogram(DrawContext& dc, platform::CRect area, bool screen);
  // The caption's and the plot's title.
  std::string TitleText() const;
  std::string FormatAxisValue(double value) const;
  void RefreshValueList();
  // Statistics: the analysis's report of the values (a text window).
  void WriteStatistics();

  CG2DDraw* analysisView = nullptr;
  RunSelection request;
  std::vector<double> values;
  std::vector<int> valueCases;  // the Monte Carlo case (1 first) of each value
  bool freshData = false;
  double lowValue = 0.0, highValue = 0.0;
  int intervals = 11;
  std::string intervalsText, lowText, highText;
  NumFormat valueFormat;
  // (The text, select and select-box colours are the analysis view base's.)
  int gridColor = 8, barFrontColor = 15, barSideColor = 7, graphBackColor = 15;
  int defaultObjectColor = 4;
  FontSpec font;
  std::string title;
  bool autoTitle = true;
  // The window's print flag and place on the analysis print sheet.
  PrintPreviewKey printPreview;
  // What the circuit file keeps for the window and no part of the program
  // reads (its tool bar's and objects' sections).
  std::vector<RawSection> keptSections;
  // What the last drawing showed.
  HistogramBins bins;
  double displayedPercent = 0.0;
  platform::CRect chartRect;  // the bars' front: the count axis to the last bar, the top division to the axis
  CMCFrame* histogramFrame = nullptr;
};

class CMCFrame : public CMDIFrame {
 public:
  CMCFrame();
  ~CMCFrame() override;
  CMCDraw* View() { return &view_; }
  int OnCreate() override;
  void RecalcLayout() override;
  void OnSize(platform::UINT type, int cx, int cy) override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  bool PreTranslateMessage(platform::MSG& msg) override;
  void OnDestroy() override;
  void PostNcDestroy() override;
  platform::CControl* Control(unsigned id) const;
  // The panel edits left: Intervals, Low, High.
  void OnIntervalsEdited();
  void OnLimitEdited(unsigned id);

 private:
  CMCDraw view_;
  std::vector<platform::CControl*> controls_;
  int rowUnit_ = 16, editHeight_ = 20;
};

// A new histogram window of the analysis plot's runs (none when the
// analysis has its most windows already).
CMCFrame* CreateHistogramWindow(CG2DDraw& analysis);
// Monte Carlo > Add Histogram...: a new window measuring the default call,
// its Properties sheet at once (Cancel closes it again).
void AddMonteCarloWindow();
// The histogram windows of the analysis mode, in their list's order.
std::vector<CMCFrame*> HistogramWindows();
// The Color page's colours bound to the display attributes new histograms
// take (Default Properties).
std::vector<struct ColorFontEntry> HistogramDefaultEntries();
// After every run of the analysis: each window measures the new runs.
void RefreshHistogramWindows();
// Leaving analysis mode: every histogram window closes.
void CloseHistogramWindows();
// Runs the histogram's Properties sheet (mode 2: a new window, first page);
// true on OK.
bool ShowHistogramProperties(CMCDraw& view, int mode);

}  // namespace kv
