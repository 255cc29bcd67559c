// The data of a performance plot: how a measured quantity varies from run
// to run. Each curve definition names a performance call and the run
// parameter along X; one point per run of its X sweep, the other run
// parameters held at their chosen values, or split into one curve group per
// value where a parameter is "All". The run descriptions of the groups and
// the numeric output (F5) of the plot.
#pragma once

#include <string>
#include <vector>

#include "core/num_format.h"
#include "plot/analysis_plot_view.h"
#include "plot/run_selection.h"

namespace kv {

struct PerfPlotDef {
  RunSelection request;
  int plotNum = 1;
  bool hidden = false;
  int linear[2] = {-1, -1};  // 1 linear, 0 logarithmic, -1 automatic
  NumFormat valueFormat[2], scaleFormat[2];
  // A fixed scale per axis (X, Y) where autoScale is off.
  double rangeMin[2] = {}, rangeMax[2] = {}, rangeGrid[2] = {}, rangeBold[2] = {};
  bool autoScale[2] = {true, true};
  // The curve's style: palette colours, pen width and line pattern.
  int lineColour = 0, textColour = 0, lineWidth = 1, linePattern = 0;
  int status = 0;            // 0, or what kept it from being prepared
  int aliasId = 0;

  // A new definition at a position of the list: the request of a new plot
  // over the series measuring `call`, the performance plots' default style
  // of that position and their default formats, automatic scales.
  void Init(int position, const RunSeries& series, const std::string& call);
};
// The smallest positive id no definition uses.
int NextAliasId(const std::vector<PerfPlotDef>& defs);

struct PerfPoint {
  double x = 0.0, y = 0.0;
  bool bad = false;
  int run = -1;  // -1: the placeholder of a curve without points
};
struct PerfGroup {
  RunInfo fixed;                              // what the group's curves hold fixed
  std::vector<std::vector<PerfPoint>> curves;  // per definition
};

// Every group's points of every definition, measured on the stored runs of
// the analysis plot; nothing without curves or without several runs. A
// definition whose call names no plotted curve is reported (15052) and its
// points are bad, as are the points whose measurement fails.
std::vector<PerfGroup> PreparePerformanceData(CG2DDraw& view, std::vector<PerfPlotDef>& defs, void* owner);

// The values of the request's fixed selections (not "All") from the
// analysis's runs into a run-table entry.
void RecordGroupRun(const CG2DDraw& view, const RunSelection& request, RunInfo& entry);

// The run description of a request for a run-table entry: the parameters
// that are not on an axis (Z too on a 3D plot); with rangeForm an "All"
// parameter as its range over the table. Slots stepped simultaneously with
// the one on an axis run along it: their range over the table.
std::string FormatCurveRunText(const RunSeries& s, const RunSelection& request, const RunInfo& entry,
                               const std::vector<RunInfo>& table, int runs, bool rangeForm, bool threeD = false);

// The numeric output of a performance plot: "<circuit> <title>.<T|A|D>NO"
// in `folder` (every ':' of the name made '_'); 0 or the file's error.
std::string PerformanceOutputPath(const CG2DDraw& view, const std::string& title, const std::string& folder);
int WritePerformanceNumericOutput(CG2DDraw& view, std::vector<PerfPlotDef>& defs, const std::string& title,
                                  const std::string& path);

}  // namespace kv
