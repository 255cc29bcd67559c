// The performance plot window (Windows > Performance Windows > Add
// Performance Window...): how measured quantities of the analysis's curves
// vary from run to run, one point per run of each definition's X sweep,
// drawn by the 2D plot's scales, grids and cursors. Its data are measured
// again after every run of the analysis and whenever its definitions
// change; F5 writes and shows its numeric output.
#pragma once

#include <string>
#include <vector>

#include "circuit/circuit_document.h"
#include "plot/analysis_plot_view.h"
#include "plot/performance_plot.h"

namespace kv {

constexpr unsigned kCmdAddPerformanceWindow = 14570, kCmdDeletePerformanceWindows = 14572;

class CPMFrame;

class CPMDraw : public CAPDraw {
 public:
  CPMDraw();
  ~CPMDraw() override;

  CG2DDraw* analysisView = nullptr;
  std::vector<PerfPlotDef> defs;
  std::string title;
  bool autoTitle = true;
  bool staticGrids = false;
  // The window's print flag and place on the analysis print sheet.
  PrintPreviewKey printPreview;
  // What the circuit file keeps for the window and no part of the program
  // reads (its tool bar's section).
  std::vector<RawSection> keptSections;
  // The groups the last preparation measured (one per value of an "All"
  // parameter).
  std::vector<PerfGroup> groups;

  // A definition added at the end measuring the performance tool's call;
  // the window's data measured again.
  void AddDefaultCurve();
  // Measures every definition on the stored runs of the analysis again and
  // builds the curves from the points; the number of curves.
  int PrepareData();
  // The automatic title: "<call> vs <X parameter>" and what the first
  // definition holds fixed ("Blank" without a definition).
  std::string GetTitle() const;
  // The frame's caption: "Performance:<title>".
  void UpdateFrameTitle();
  std::string CaptionText() const override;
  bool StaticGrids() const override { return staticGrids; }
  // The Properties sheet (not while a run goes or waits paused).
  void ShowProperties() override;
  void OnLButtonDblClk(platform::UINT flags, platform::CPoint p) override;
  // F5: the numeric output of the plot written beside the analysis's and
  // shown.
  void WriteNumericOutput();
  bool NumericOutputEnabled() const;
};

class CPMFrame : public CMDIFrame {
 public:
  CPMFrame();
  ~CPMFrame() override;
  CPMDraw* View() { return &view_; }
  int OnCreate() override;
  // The close box hides the window: it stays in the Performance Windows
  // menu, where its entry shows it again.
  void OnClose() override;
  void OnDestroy() override;
  void PostNcDestroy() override;

 private:
  CPMDraw view_;
};

// A new performance window of the analysis plot's runs, without
// definitions (none when the analysis has its most windows already).
CPMFrame* CreatePerformanceWindow(CG2DDraw& analysis);
// Windows > Performance Windows > Add Performance Window...: a new window
// measuring the default call, its Properties sheet at once (Cancel closes
// it again).
void AddPerformanceWindow();
// Whether the analysis's last run series can give a performance plot.
bool PerformanceWindowsAvailable();
std::vector<CPMFrame*> PerformanceWindows();
// After every run of the analysis: each window measures the new runs.
void RefreshPerformanceWindows();
// Leaving analysis mode: every performance window closes.
void ClosePerformanceWindows();
// Runs the performance plot's Properties sheet (mode 2: a new window, the
// Plot page with its last plot); true on OK.
bool ShowPerfProperties(CPMDraw& view, int mode);

}  // namespace kv
