/*
 * Plots the characteristic curves of the part being edited in an attribute dialog by building a
 * small test circuit around it and running an analysis. A plot type name selects the parts, limits
 * and curves; the view's RunPlot turns these into schematic items, builds a netlist, runs it and
 * scales the result. The limits dialog edits the same analysis state that the runs read, and the
 * types' firstRun flags decide whether a run resets that state to defaults. The attribute dialog
 * reaches all this through hooks, which have to be installed first, and holds the plot window.
 */
#include "plot/model_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "core/c_locale.h"
#include "core/numbers.h"
#include "core/run_memory.h"
#include "core/run_state.h"
#include "netlist/netlist_circuit.h"
#include "netlist/schematic_build.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "plot/curve_rows.h"
#include "schematic/attribute_dialog.h"
#include "schematic/schematic_view.h"
#include "schematic/source_fields.h"
#include "ui/dialog_bases.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kModelPlotTemplate = 16453;

// One part of a test circuit: its definition (empty: the edited part's
// own), PART, VALUE and MODEL, and the node each pin goes to ("0" ground).
struct TestPart {
  std::string def;
  std::string part;
  std::string value;
  std::string model;
  // Names are in pin order. RunPlot leaves a pin with an empty name unconnected and ignores names
  // beyond the definition's pin count.
  std::vector<std::string> nodes;
  bool copyAttributes = false;  // the edited part's own attributes
};
struct TestRow {
  std::string x, y, xRange, yRange;
  // Copied into the curve row's options. The DC gain plot passes 0, so neither of its axes has the
  // linear flag.
  uint32_t linear = kRowLinearX | kRowLinearY;
};
// What a plot type runs: the analysis, the circuit, the limits and curves.
struct TestCircuit {
  // 0 is transient, 1 is AC and 2 is DC; the same number indexes the curve rows and selects the
  // limits.
  int analysis = 0;
  std::vector<TestPart> parts;
  std::vector<std::string> statements;  // text area lines beyond the model
  // Called by RunPlot after MakeTestCircuit has returned, so the function must hold copies of its
  // texts, not references to locals.
  std::function<void(AnalysisLimits&)> limits;
  std::vector<TestRow> rows;
};

// DC sweep methods of the limits.
constexpr uint16_t kSweepAuto = 0, kSweepLinear = 0x1000, kSweepLog = 0x2000;

std::string Text(const char* format, double v) {
  char buffer[64];
  FormatC(buffer, sizeof buffer, format, v);
  return buffer;
}

// Empty text and text that fails to evaluate both give the fallback, so callers need no error path
// of their own.
double NumberOf(const std::string& text, double fallback) {
  if (text.empty()) return fallback;
  int code = 0;
  const double v = EvaluateValue(text.c_str(), &code);
  return code ? fallback : v;
}

// The time a source's waveform needs to show itself once or twice.
double SourceTimeSpan(const std::string& value) {
  const SourceFields f = SplitSourceValue(value);
  auto p = [&](int i) { return NumberOf(f.params[size_t(i)], 0.0); };
  // Formats without a case below keep this span of 100.
  double span = 100;
  switch (f.format) {
    case kFormatPulse: span = 2 * p(6); break;
    case kFormatExp: span = 5 * (p(3) + p(5)) + p(2) + p(4); break;
    case kFormatPwl: {
      // The last time point of the table (pairs of time and value).
      std::vector<double> numbers;
      std::string word;
      // The added space ends the last word, which would otherwise never reach the list. A word
      // that does not evaluate is stored as 0, so later numbers keep their places in the pairs.
      for (char c : f.pwl + " ") {
        if (c == ' ' || c == ',' || c == '(' || c == ')' || c == '\t') {
          if (!word.empty()) numbers.push_back(NumberOf(word, 0.0));
          word.clear();
        } else {
          word += c;
        }
      }
      // Picks the first number of the last complete pair. Six numbers give index (6-2)/2*2 = 4;
      // five give 3/2*2 = 2, so a time without a value is ignored. Fewer than two numbers give
      // 1.0.
      span = numbers.size() >= 2 ? numbers[(numbers.size() - 2) / 2 * 2] : 1.0;
      break;
    }
    case kFormatSin:
    // Two periods: a p(2) of 1000 gives 0.002. The zero test avoids a division by zero.
    case kFormatSffm: span = p(2) != 0 ? 2 / p(2) : 1e-6; break;
    default: break;
  }
  // A zero span would make both the run's range and its time step zero, so it becomes 1e-6.
  return span == 0 ? 1e-6 : span;
}

// The plot types' test circuits. False when the type has none here.
bool MakeTestCircuit(CAttributeDlg& d, const std::string& type, int width, TestCircuit& t) {
  // The edited part is described once as device, with an empty def so that RunPlot uses the part's
  // own definition. Each branch adds nodes and sources to it; PNP and P-channel parts get reversed
  // source pins or negative values.
  SchematicItem& w = d.Working();
  const int kind = d.Kind();
  const std::string part = w.AttrText(kAttrPart);
  const std::string model = d.ModelName();
  const bool pnp = kind == kKindPnp || kind == kKindPnp4;
  TestPart device{"", part, w.AttrText(kAttrValue), model, {}, false};
  // The first sweep goes into fields 3 (source) and 2 (range), the second into 1 and 0. An empty
  // temperature leaves field 5 at its default. The inner lambda copies the strings because it runs
  // after this function's locals are gone.
  auto dc = [&](const std::string& v1, const std::string& r1, uint16_t m1, const std::string& v2,
                const std::string& r2, uint16_t m2, const char* temperature = "") {
    t.analysis = 2;
    t.limits = [=](AnalysisLimits& l) {
      l.fields[3] = v1, l.fields[2] = r1, l.sweep1Mode = m1;
      l.fields[1] = v2, l.fields[0] = r2, l.sweep2Mode = m2;
      if (*temperature) l.fields[5] = temperature;
    };
  };
  // Without a given step, the step is the range divided by the plot width: 0.002 over 400 pixels
  // gives 5e-06. The range text is returned so that the curve's x range matches the run exactly.
  auto transient = [&](double range, const std::string& step) {
    t.analysis = 0;
    const std::string r = Text("%g", range);
    const std::string s = step.empty() ? Text("%g", range / std::max(width, 1)) : step;
    t.limits = [=](AnalysisLimits& l) { l.fields[0] = r, l.fields[1] = s; };
    return r;
  };
  if (type == "If vs. Vf") {
    device.nodes = {"A", "0"};
    t.parts = {{"Battery", "V1", "10", "", {"A", "0"}}, device};
    dc("V1", "2,.4,1.1", kSweepLog, "", "", 0);
    t.rows = {{"V(" + part + ")", "I(" + part + ")", "2", "8.41659,5.08914e-006", kRowLinearX}};
  } else if (type == "Ic vs. Vce") {
    device.nodes = {"C", "B", "0", "0"};
    t.parts = {{"V", "VCC", "10", "", {"C", "0"}}, {"I", "IB", "1MA", "", {"0", "B"}}, device};
    device.nodes.resize(w.def ? size_t(w.def->PinCount()) : 3);
    // The list above already holds a copy of device, so that copy needs resizing as well. A
    // three-pin transistor drops the last ground, while a four-pin one keeps it.
    t.parts.back().nodes.resize(device.nodes.size());
    dc("VCC", pnp ? "-5v,0,-1" : "5v,0,1", kSweepAuto, "IB", pnp ? "-5ma,0,-.5ma" : "5ma,0,.5ma", kSweepLinear, "27");
    t.rows = {{"Vce(" + part + ")", "Ic(" + part + ")", pnp ? "-5,-.01" : "5,.01", pnp ? "-150M,50M" : "200ma",
               kRowLinearX | kRowLinearY}};
  } else if (type == "DC Current Gain") {
    device.nodes = {"C", "B", "0", "0"};
    // For a PNP the base source's pins are swapped instead of its sweep being negated, so the
    // logarithmic sweep stays on positive values.
    t.parts = {{"Battery", "V1", pnp ? "-5" : "5", "", {"C", "0"}}, {"I", "I1", "1m", "", {pnp ? "B" : "0", pnp ? "0" : "B"}},
               device};
    t.parts.back().nodes.resize(w.def ? size_t(w.def->PinCount()) : 3);
    dc("I1", "100m,1u,1.2", kSweepLog, "", "", 0, "27");
    const std::string ic = pnp ? "ABS(IC(" + part + "))" : "IC(" + part + ")";
    t.rows = {{ic, "IC(" + part + ")/IB(" + part + ")", pnp ? "100m,2u" : ".1,1e-6", pnp ? "250,25" : "100,1", 0}};
  } else if (type == "Vce Saturation Voltage") {
    device.nodes = {"C", "B", "0", "0"};
    t.parts = {{"I", "IC", "1MA", "", {pnp ? "C" : "0", pnp ? "0" : "C"}},
               {"NFI", "G1", "I(IC)/10", "", {pnp ? "B" : "0", pnp ? "0" : "B"}}, device};
    t.parts.back().nodes.resize(w.def ? size_t(w.def->PinCount()) : 3);
    dc("IC", "1,1m,1.1", kSweepLog, "", "", 0, "27");
    t.rows = {{pnp ? "abs(ic(" + part + "))" : "ic(" + part + ")", (pnp ? "Vec(" : "Vce(") + part + ")",
               pnp ? "1000m,10m" : "90,1m", pnp ? "500m,0" : "2.5", kRowLinearY}};
  } else if (type == "Beta vs. Frequency") {
    device.copyAttributes = true;
    device.nodes = {"C", "B", "0", "0"};
    t.parts = {{"Battery", "V1", pnp ? "-10" : "10", "", {"C", "0"}},
               {"I", "IB", pnp ? "DC -1m ac 1" : "DC 1m ac 1", "", {"0", "B"}}, device};
    t.parts.back().nodes.resize(w.def ? size_t(w.def->PinCount()) : 3);
    t.analysis = 1;
    t.limits = [](AnalysisLimits& l) { l.fields[0] = "1E9,1e3", l.fields[3] = "1"; };
    t.rows = {{"F", "db(IC(" + part + ")/IB(" + part + "))", "1E9,1e3", "60,-40", kRowLinearY}};
  } else if (type == "Vds vs. Id") {
    const bool mos = kind == kKindNmos || kind == kKindPmos;
    const bool pChannel = kind == kKindPmos || kind == kKindPjfet;
    // The fourth pin of a MOS part is grounded; the other kinds get three nodes.
    device.nodes = mos ? std::vector<std::string>{"D", "G", "0", "0"} : std::vector<std::string>{"D", "G", "0"};
    t.parts = {{"V", "VGG", mos ? "DC 1" : "DC 0", "", {"G", "0"}},
               {"V", "VDD", pChannel ? "DC -10" : "DC 10", "", {"D", "0"}}, device};
    if (mos) {
      dc("VDD", pChannel ? "-20,0,-1" : "20,0,1", kSweepAuto, "VGG", pChannel ? "-8,0,-1" : "8,0,1", kSweepLinear);
      t.rows = {{"VDS(" + part + ")", "ID(" + part + ")", pChannel ? "-20,0" : "20", pChannel ? "-20,0" : "20"}};
    } else {
      // The gate range has the opposite sign to the drain range here: an N-channel part sweeps the
      // drain to 10 and the gate to -2.
      dc("VDD", pChannel ? "-20,0,-1" : "10,0,1", kSweepAuto, "VGG", pChannel ? "2,0,.5" : "-2,0,-0.5", kSweepLinear);
      t.rows = {{"VDS(" + part + ")", "ID(" + part + ")", pChannel ? "-15,0" : "10", pChannel ? "-5m" : ".05"}};
    }
  } else if (type == "Bode Plot") {
    // Open loop: the input against ground, the supplies from two batteries.
    device.nodes = {"IN", "0", "VE", "OUT", "VC"};
    t.parts = {{"Pulse Source", "PULSE$", "", "PULSE", {"IN", "0"}},
               {"Battery", "V4_BAT$", "15", "", {"VC", "0"}},
               {"Battery", "V5_BAT$", "15", "", {"0", "VE"}}, device};
    // The pulse source's model is not the edited part's, so its statement has to be supplied here.
    t.statements = {".MODEL PULSE PUL (VONE=10 P1=1U P2=1.01U P3=5U P4=5.01U P5=10U)"};
    t.analysis = 1;
    t.limits = [](AnalysisLimits& l) { l.fields[0] = "1E9,.1", l.fields[3] = "2"; };
    t.rows = {{"F", "db(V(OUT))", "1e+009,.1", "150,-100", kRowLinearY}};
  } else if (type == "Voltage vs. Time" || type == "Current vs. Time") {
    const bool current = type == "Current vs. Time";
    device.nodes = {"A", "0"};
    double range = 0;
    if (kind == kKindPulseSource) {
      const double p5 = NumberOf(d.GridParamText("P5"), 0.0);
      // Twice P5: 10u gives a range of 20u. A missing, unreadable or zero P5 falls back to 1e-6.
      range = p5 == 0 ? 1e-6 : 2 * p5;
      t.parts = {device};
    } else if (kind == kKindSineSource) {
      const double f = NumberOf(d.GridParamText("F"), 0.0);
      range = f == 0 ? 1e-6 : 2 / f;
      t.parts = {device};
    } else {
      // These sources carry their waveform in the VALUE text instead of model parameters, so the
      // time span is read from there.
      device.copyAttributes = true;
      range = SourceTimeSpan(w.AttrText(kAttrValue));
      t.parts = {device};
      // The resistor closes the circuit so that the source's current has a path.
      if (current) t.parts.push_back({"Resistor", "R1", "1", "", {"A", "0"}});
    }
    const std::string r = transient(range, "");
    const std::string y = (current ? "I(" : "V(") + part + ")";
    const bool modelSource = kind == kKindPulseSource || kind == kKindSineSource;
    t.rows = {{"T", y, r, modelSource ? (kind == kKindSineSource ? "1,-1" : "8,-2") : "2.5"}};
  } else {
    return false;
  }
  return true;
}

std::string ScratchPath() { return JoinPath(WritableProgramFolder(), "modelplot$.cir"); }

}  // namespace

// ------------------------------------------------------------ the view

CModelPlotView::CModelPlotView() {
  windowKind = kKindModelPlot;
  MapCommand(16070, [this](UINT) { RunLimitsDialog(); });
  MapUpdate(16070, [](CCmdUI& ui) { ui.Enable(true); });
  // The transient and DC runs plot from their first point; the AC run
  // computes its operating point first.
  optionWord[0] = 56;
  // The array is indexed by analysis number. RunPlot puts the same three numbers into the limits'
  // options, so a change here has to be made there too.
  optionWord[1] = 120;
  optionWord[2] = 24;
}

CModelPlotView::~CModelPlotView() { ClearTestCircuit(); }

// The release needs both the circuit and the items it was built from, so it comes before the items
// are cleared. Pages are kept, and RunPlot creates one only when there are none. Calling this
// twice is harmless because built_ is reset.
void CModelPlotView::ClearTestCircuit() {
  if (circuit_ && built_) ReleaseSchematicBuild(*circuit_, test);
  built_ = false;
  test.items.clear();
  test.gridTexts.clear();
  test.textArea.clear();
  test.nodesDirty = true;
}

// Does nothing while a run is in progress, or without a dialog or window. The attribute dialog is
// disabled for the duration, so every way out after that point must clear running and enable the
// dialog again.
void CModelPlotView::RunPlot() {
  if (running || !dialog || !IsWindow() || RunInProgress()) return;
  running = true;
  dialog->EnableWindow(false);
  const int type = std::clamp(dialog->PlotType(), 0, int(types.size()) - 1);
  // The plot's lines keep the user's pens; the rows start afresh.
  ClearTestCircuit();
  ClearPlotData();
  TestCircuit t;
  // A window narrower than 100 pixels counts as 100, so a transient step is at most a hundredth of
  // the range.
  const int width = std::max(GetClientRect().Width(), 100);
  const bool known = MakeTestCircuit(*dialog, dialog->PlotTypeName(), width, t);
  // The model a test circuit needs: without one in the grid, nothing runs.
  const GridModelText model = dialog->GridModel(true);
  const bool needsModel = dialog->HasModel();
  // The old curves are already cleared by now, so leaving here shows an empty plot rather than one
  // for a different type or model.
  if (!known || (needsModel && model.statement.empty())) {
    running = false;
    dialog->EnableWindow(true);
    Invalidate();
    return;
  }
  // The circuit: each part apart from the others, its pins joined by flags
  // (or grounds) at their ends.
  if (test.pages.empty()) {
    test.pages.resize(1);
    test.pages[0].name = "Page 1";
  }
  int x = 10;
  for (const TestPart& p : t.parts) {
    ComponentDef* def = p.def.empty() ? dialog->Working().def : FindComponentDef(p.def);
    // A part whose definition is not found is left out, and the rest of the circuit is still
    // built.
    if (!def) continue;
    SchematicItem* item = test.NewItem(kItemPart);
    item->def = def;
    // The position must be set before GetPinPosition is called, because the flags and grounds are
    // placed at the pin coordinates it returns.
    item->x1 = item->x2 = x;
    item->y1 = item->y2 = 20;
    item->nodes.assign(size_t(def->PinCount()), 0);
    // The copied attributes go in first, so that the PART, VALUE and MODEL texts set afterwards
    // win. Attributes the definition's kind does not have are skipped.
    if (p.copyAttributes) {
      for (const Attribute& a : dialog->Working().attributes)
        if (a.id && ComponentTypeHasAttr(def->Kind, a.id)) item->SetAttr(a.id, a.text);
    }
    item->SetAttr(kAttrPart, p.part);
    if (!p.value.empty()) item->SetAttr(kAttrValue, p.value);
    if (!p.model.empty()) item->SetAttr(kAttrModel, p.model);
    for (size_t pin = 0; pin < p.nodes.size() && pin < size_t(def->PinCount()); ++pin) {
      int32_t px = 0, py = 0;
      GetPinPosition(*item, int(pin), px, py);
      if (p.nodes[pin].empty()) continue;
      if (p.nodes[pin] == "0") {
        // The loop goes on using item after this call, so pointers from NewItem must stay valid
        // while further items are added.
        SchematicItem* ground = test.NewItem(kItemPart);
        ground->def = FindComponentDef("Ground");
        ground->x1 = ground->x2 = px;
        ground->y1 = ground->y2 = py;
        ground->nodes.assign(1, 0);
      } else {
        // A flag: the pins of one name are one node.
        GridText* name = test.NewGridText();
        name->text = p.nodes[pin];
        name->x = px;
        name->y = py;
        name->textBits |= kTextIsFlag;
      }
    }
    x += 20;
  }
  std::string text = model.statement.empty() ? std::string() : model.statement + "\r\n";
  for (const std::string& s : t.statements) text += s + "\r\n";
  // The circuit's own symbols serve the part's values and model.
  {
    CCirDraw* view = dialog->View();
    // Has to come before the loop, which reads the stored text in doc.textArea.
    view->StoreTextArea();
    std::string line;
    // The added newline flushes a last line that has no line end of its own.
    for (char c : view->doc.textArea + "\n") {
      if (c == '\r') continue;
      if (c != '\n') {
        line += c;
        continue;
      }
      std::string upper;
      // Eight characters are enough to compare the longest keyword, .DEFINE, whatever its case.
      // The cast keeps toupper defined for characters with negative values.
      for (char k : line.substr(0, 8)) upper += char(std::toupper(static_cast<unsigned char>(k)));
      // Tests the start of the line, so an indented statement is not taken. ".define R 1k" is
      // copied unchanged, while a .MODEL line is left behind.
      if (upper.rfind(".DEFINE", 0) == 0 || upper.rfind(".PARAM", 0) == 0 || upper.rfind(".FUNC", 0) == 0)
        text += line + "\r\n";
      line.clear();
    }
  }
  test.textArea = text;
  test.path = ScratchPath();
  test.nodesDirty = true;

  // Limits and curves: every run from the type's defaults, but while the
  // limits dialog is open its limits hold (after the type's first run).
  CircuitAnalysisState& state = test.analysis;
  // Clears the rows of all analyses, so that curves of an earlier plot type do not remain beside
  // the new ones.
  for (int a = 0; a < kAnalysisCount; ++a) state.rows[a].clear();
  // Edited limits survive only if the dialog is open, the type has had its first run and the
  // analysis is the same. Otherwise a fresh limits object is made, so fields the type does not set
  // return to their defaults.
  if (!limitsDialog || types[size_t(type)].firstRun || types[size_t(type)].analysis != t.analysis) {
    if (t.analysis == 0) state.transient = CTransientLimits();
    if (t.analysis == 1) state.ac = CACLimits();
    if (t.analysis == 2) state.dc = CDCLimits();
    if (t.limits) t.limits(state.Limits(t.analysis));
  }
  // Set after the reset above, which would otherwise overwrite these values.
  state.transient.option = 56;
  state.ac.option = 120;
  state.dc.option = 24;
  lastAnalysis_ = t.analysis;
  for (const TestRow& r : t.rows) {
    auto& rows = state.rows[t.analysis];
    const int at = InsertCurveRow(rows, int(rows.size()), t.analysis);
    // The reference is taken only after the insertion, since adding a row may move the others.
    AnalysisCurveRow& row = rows[size_t(at)];
    row.xExpr = r.x;
    row.yExpr = r.y;
    row.xRange = r.xRange;
    row.yRange = r.yRange;
    row.plotGroup = '1';
    row.options = r.linear;
  }

  // This destroys the previous circuit, whose build ClearTestCircuit has already released.
  circuit_ = std::make_unique<NetlistCircuit>();
  circuit_->currentAnalysis = t.analysis;
  int code = BuildSchematicCircuit(*circuit_, test);
  // Set even when the build returns an error, so that the next clear also releases a partial
  // build.
  built_ = true;
  if (code == 0) {
    AttachCircuit(circuit_.get(), test.path);
    code = RunAnalysis(t.analysis);
    // The plot's scales from its data, grid lines at fifths.
    if (!curves.empty()) {
      // With the limits dialog open this becomes false and the next run keeps the edited limits;
      // without it the type starts from its defaults again. A run that gives no curves leaves the
      // flag alone.
      types[size_t(type)].firstRun = !limitsDialog;
      types[size_t(type)].analysis = t.analysis;
      AutoScaleAll();
    }
  }
  // The plot writes no numeric output of its own.
  if (circuit_) RemoveFile(NumericOutputPath(t.analysis));
  Invalidate();
  running = false;
  dialog->EnableWindow(true);
}

// ------------------------------------------------------------ its limits

namespace {

constexpr UINT kLimitsPlot = 1071, kLimitsDefault = 1073, kLimitsClose = 8, kFirstLimitsField = 17131;
// The limits fields each analysis's template shows, by limits index.
constexpr int kTransientFields[] = {0, 1, 3};
constexpr int kAcFields[] = {0, 1, 2, 3};
constexpr int kDcFields[] = {2, 5, 6};

}  // namespace

// A modal dialog over the view's limits. The analysis is fixed at construction and selects both
// the template and the fields that Fill and Store exchange.
class CModelPlotLimitsDlg : public CDialog2 {
 public:
  CModelPlotLimitsDlg(CModelPlotView& view, int analysis)
      : CDialog2(UINT(analysis == 0 ? 3203 : analysis == 1 ? 3201 : 3202), nullptr, &view),
        view_(view),
        analysis_(analysis) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    EnableDlgItem(kLimitsPlot, !RunInProgress());
    Fill();
    return true;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED) return CDialog2::OnCommand(wParam, lParam);
    switch (id) {
      case kLimitsPlot:
        // The texts must be stored before the run reads them. Fill then shows what the limits hold
        // afterwards, which differs from the typed texts if the run reset them.
        Store();
        view_.RunPlot();
        Fill();
        return true;
      case kLimitsDefault:
        // Marking every type as a first run makes RunPlot replace the limits with its defaults.
        // Store is not called, so texts typed since the last run are dropped.
        for (auto& t : view_.types) t.firstRun = true;
        view_.RunPlot();
        Fill();
        return true;
      case kLimitsClose: EndDialog(int(kLimitsClose)); return true;
      default: return CDialog2::OnCommand(wParam, lParam);
    }
  }
  // Runs the plot and leaves the dialog open, as it does not call the base class's OnOK.
  void OnOK() override {
    Store();
    view_.RunPlot();
    Fill();
  }
  void OnCancel() override { EndDialog(int(kLimitsClose)); }

 private:
  std::vector<int> Fields() const {
    if (analysis_ == 0) return {std::begin(kTransientFields), std::end(kTransientFields)};
    if (analysis_ == 1) return {std::begin(kAcFields), std::end(kAcFields)};
    return {std::begin(kDcFields), std::end(kDcFields)};
  }
  void Fill() {
    const AnalysisLimits& l = view_.test.analysis.Limits(analysis_);
    const std::vector<int> f = Fields();
    // Controls are numbered consecutively while the limits indexes are not: in the DC template,
    // control 17132 is the second box and shows field 5.
    for (size_t i = 0; i < f.size(); ++i) SetDlgItemText(kFirstLimitsField + UINT(i), l.fields[size_t(f[i])]);
  }
  void Store() {
    AnalysisLimits& l = view_.test.analysis.Limits(analysis_);
    const std::vector<int> f = Fields();
    for (size_t i = 0; i < f.size(); ++i) l.fields[size_t(f[i])] = GetDlgItemText(kFirstLimitsField + UINT(i));
  }
  CModelPlotView& view_;
  int analysis_;
};

// Returns at once if the dialog is already open. The local dialog hides the view's member of the
// same name, which points to the attribute dialog.
void CModelPlotView::RunLimitsDialog() {
  if (limitsDialog) return;
  // The limits the dialog shows are the ones the runs keep from now on.
  for (auto& t : types) t.firstRun = false;
  CModelPlotLimitsDlg dialog(*this, lastAnalysis_);
  limitsDialog = &dialog;
  dialog.DoModal();
  // The object lives on this function's stack, so the pointer must be cleared before returning.
  // RunPlot also takes a non-null pointer to mean that edited limits apply.
  limitsDialog = nullptr;
  // Back to the type's own limits at the next run.
  for (auto& t : types) t.firstRun = true;
}

void CModelPlotView::OnViewKey(unsigned key, unsigned repeat, unsigned flags) {
  if (key == VK_F9) {
    RunLimitsDialog();
    return;
  }
  CPlotHostView::OnViewKey(key, repeat, flags);
}

// ------------------------------------------------------------ the window

namespace {
PlotHostPlace& SavedPlace() {
  static RunMemory<PlotHostPlace> place;
  return *place;
}
}  // namespace

// The plot keeps a plain pointer to the attribute dialog, which therefore must outlive this
// window.
CModelPlotDlg::CModelPlotDlg(CAttributeDlg& dialog) : CPlotHostDialog(kModelPlotTemplate, SavedPlace(), &dialog) {
  plot.dialog = &dialog;
  view = &plot;
}

CModelPlotDlg::~CModelPlotDlg() {
  // The window is destroyed here, while the plot member still exists; members are destroyed only
  // after this body ends.
  if (IsWindow()) DestroyWindow();
}

namespace {

// Gives null when there is no plot window. The cast relies on plotWindow holding nothing but a
// CModelPlotDlg, which is what the open hook puts there.
CModelPlotDlg* WindowOf(CAttributeDlg& d) { return static_cast<CModelPlotDlg*>(d.plotWindow.get()); }

}  // namespace

void InstallModelPlot() {
  ModelPlotHooks& h = GetModelPlotHooks();
  h.open = [](CAttributeDlg& d) {
    if (CModelPlotDlg* open = WindowOf(d); open && open->IsWindow()) return;
    auto window = std::make_shared<CModelPlotDlg>(d);
    // Stored before Create, so that a hook called during creation already finds the window. If
    // creation fails, the object stays without a window, and the next open replaces it.
    d.plotWindow = window;
    if (window->Create(kModelPlotTemplate, &d)) window->ShowWindow(platform::SW_SHOW);
  };
  h.run = [](CAttributeDlg& d) {
    if (CModelPlotDlg* open = WindowOf(d); open && open->IsWindow()) open->plot.RunPlot();
  };
  h.requestClose = [](CAttributeDlg& d) {
    // True means the plot window is gone and the caller may go on closing. False means a run was
    // still active; the caller has to ask again once it has ended.
    CModelPlotDlg* open = WindowOf(d);
    if (!open) return true;
    if (open->plot.running) {
      // A run in progress is asked to stop; the window stays.
      GetRunControl().stopRequested = true;
      return false;
    }
    if (open->IsWindow()) open->CloseHost();
    d.plotWindow.reset();
    return true;
  };
  h.typeChanged = [](CAttributeDlg& d) {
    // A new plot type needs a different test circuit, so the whole plot is run again. RunPlot
    // ignores the call if a run is still in progress.
    if (CModelPlotDlg* open = WindowOf(d); open && open->IsWindow()) open->plot.RunPlot();
  };
}

}  // namespace kv
