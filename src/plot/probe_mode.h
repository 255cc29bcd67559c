// Probe mode: an analysis run once and saved, then curves added by clicks
// on the schematic's nodes, wires, pins and parts (or by the Probe menu's
// Add Curve) and drawn again from the saved run without simulating. What a
// click plots on each axis, one curve or many, what the run saves and the
// plot group of new curves are chosen in the Probe menus and kept per
// analysis in the settings file's "Probe" sections.
#pragma once

#include <string>
#include <vector>

#include "circuit/analysis_records.h"
#include "platform/window_types.h"

namespace kv {

namespace platform {
class CCmdUI;
}
class CCTDraw;
class CCirDraw;

// Commands of the Probe menus.
enum ProbeCommand : unsigned {
  kProbeNewRun = 16000, kProbeDeleteAll = 16002, kProbeSeparate = 16003, kProbeOneCurve = 16004,
  kProbeManyCurves = 16005, kProbeSaveAll = 16006, kProbeSaveVI = 16007,
  kProbeYLinear = 16062, kProbeYLog = 16063, kProbeXLinear = 16064, kProbeXLog = 16065,
  kProbeGroupFirst = 16077, kProbeGroupLast = 16085, kProbeDeleteCurves = 16087, kProbeAddCurve = 16088,
};
// The kinds whose values need every device quantity saved.
enum ProbeKind : unsigned {
  kProbeTranVoltageY = 16008, kProbeTranCurrentY = 16009, kProbeTranEnergyY = 16010, kProbeTranPowerY = 16011,
  kProbeTranTimeY = 16019, kProbeTranVoltageX = 16020, kProbeTranEnergyX = 16022, kProbeTranPowerX = 16023,
  kProbeTranTimeX = 16031,
  kProbeAcVoltageY = 16032, kProbeAcInoiseY = 16034, kProbeAcOnoiseY = 16035, kProbeAcFrequencyX = 16047,
  kProbeAcInoiseX = 16045, kProbeAcOnoiseX = 16046,
  kProbeDcVoltageY = 16054, kProbeDcPowerY = 16056, kProbeDcVoltageX = 16057, kProbeDcCurrentX = 16059, kProbeDcPowerX = 16060,
};

// The probe state (the run control's): 0 outside Probe mode, 1 the first
// run (saving), 3 a rebuild from the saved run, 4 a new run asked for, 5
// idle between runs.
enum ProbeState : int { kProbeOff = 0, kProbeFirstRun = 1, kProbeRebuild = 3, kProbeRunRequested = 4, kProbeIdle = 5 };

// One analysis's probe choices (the 19 fields kept per analysis).
struct ProbeSettings {
  int curveMode;        // kProbeOneCurve or kProbeManyCurves
  int saveMode;         // kProbeSaveAll or kProbeSaveVI
  int kindGroups;       // 1, or 2 with a function group
  int separate;         // Separate Analog and Digital
  int xKind, xFunction;
  int xScale;           // 1 log, 2 linear
  int xKindFirst, xFunctionFirst, xKindLast, xFunctionLast;
  int yKind, yFunction;
  int yScale;
  int yKindFirst, yFunctionFirst, yKindLast, yFunctionLast;
  int graphGroup;       // plot group (1-9) of new curves
};
ProbeSettings& GetProbeSettings(int analysis);
void ResetProbeSettings();
class CKeyFile;
// The settings file's "Probe" sections, one per analysis: its curve mode,
// save mode, Separate Analog and Digital and plot group of new curves.
int ReadWriteProbeSection(CKeyFile& file);

// A curve of the probe: what was clicked and the kinds it plots.
struct ProbeCurveRow {
  bool digital = false;
  int node = -1, node2 = -1;       // node names by the schematic's numbers; node2 of a differential probe
  std::string nodeName, nodeName2;
  char pins[2] = {' ', ' '};       // pin letters of a pin-pair quantity ("VBE")
  int yKind = 0, xKind = 0, xFunction = 0, yFunction = 0;
  std::string part;                // the clicked part's name
  std::string xText, yText;        // the expressions, built from the kinds or typed
  int plotGroup = 1;
  bool hidden = false;             // not drawn (the plot's Properties)
  bool autoRange[2] = {true, true};
  bool linear[2] = {true, true};
  double low[2] = {0, 0}, high[2] = {0, 0};
  int id = 10001;
  // The curve's style and number formats: given when the row is made,
  // changed in the plot's Properties, kept by every rebuild.
  AnalysisCurveRow look;
};

// The probe of the analysis plot view: its rows, the curve rows the run's
// curve build takes from them, a Ctrl+click's first node.
struct ProbeTable {
  std::vector<ProbeCurveRow> rows;
  std::vector<AnalysisCurveRow> curveRows;
  int pendingNode = -1;
  std::string pendingName;
  int wantedSave = 1, savedKind = 0;  // 1 voltages and currents only, 2 all
  bool runPresent = false;
  // The first curve's look, which the one curve of One Curve mode keeps.
  AnalysisCurveRow firstLook;
};

// The expression of one axis of a row (axis 0 X, 1 Y) in an analysis;
// `sweepName` is the first DC sweep variable's: a source's name, or the
// temperature's, a symbol's or a model parameter's sweep text.
std::string ProbeAxisText(const ProbeCurveRow& row, int axis, int analysis, const std::string& sweepName);
// The letter of a kind in its analysis's group ("VIEPRQCXLBHT" ...); 0 none.
char ProbeKindLetter(int analysis, int kind);

class CG2DDraw;
// Entering Probe mode: the analysis runs once and saves its state; the plot
// starts empty. 0 or the run's code (reported).
int StartProbeRun(CG2DDraw& view);
// A run of the probe's state: the first run saving, a rebuild replaying.
int RunProbeAnalysis(CG2DDraw& view);
// New Run: the analysis runs again and the plot starts empty.
void ResetProbeRun(CG2DDraw& view);
// The analysis runs again and saves, the curves drawn from it in their
// places (a circuit changed since its run was saved). 0 or the run's code.
int RunProbeAgain(CG2DDraw& view);
// The curve rows of the probe's rows.
void MakeProbeCurveRows(CG2DDraw& view);
// The plot drawn again from the probe's rows and the saved run, without
// simulating (emptied when no row is left). 0 or the run's code.
int RebuildProbePlot(CG2DDraw& view);

// A click on a word of a SPICE text: `element` names the statement's part,
// `wholePart` tells that the word is that name (its pin quantities are
// offered), else the word may name a node; MK_ key flags. With a noise
// kind no word is needed.
void AddProbeCurve(CCTDraw* view, const std::string& element, const std::string& word, bool wholePart,
                   unsigned keys);
// Whether the probe plots noise (AC with Inoise or Onoise on an axis).
bool IsProbeNoisePlot();

// Probe mode's menus and commands (the main frame gives them first).
bool ExecuteProbeCommand(platform::UINT id);
// The update rules of a probe command; false when the id is not one.
bool UpdateProbeCommand(platform::UINT id, platform::CCmdUI& ui);
// Installs the clicks and commands of Probe mode (once).
void InstallProbeMode();

}  // namespace kv
