// Runs a SPICE deck through the headless road (file -> build -> analysis plot
// view -> numeric output) and keeps what a designer would look at: the
// result code, the messages shown, the fields the errors pointed at, the
// curves of every run and the numeric output file's text.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../platform/temp_folder.h"
#include "analysis/run_control.h"
#include "circuit/analysis_records.h"
#include "engine/sim_options.h"
#include "netlist/netlist_messages.h"
#include "plot/analysis_plot_view.h"
#include "plot/headless_run.h"
#include "platform/message_sink.h"

namespace kvtest {

struct CurveData {
  std::string x, y;  // expression texts
  std::vector<std::vector<double>> runX, runY;  // per run
};

struct RunResult {
  int code = -1;
  std::string messages;       // one message text per line
  std::string numericOutput;  // the whole file, line ends as written
  std::string documentText;   // the circuit document's text page after the run
  std::string notes;          // the notes shown after the run
  // kStepTitle expanded after the run, over the runs' ranges and alone.
  std::string seriesTitle, runTitle;
  std::vector<CurveData> curves;
  // The fields the run errors pointed at: (kind, index, column).
  std::vector<std::tuple<int, int, int>> focused;

  const std::vector<double>& X(size_t i = 0, size_t run = 0) const { return curves.at(i).runX.at(run); }
  const std::vector<double>& Y(size_t i = 0, size_t run = 0) const { return curves.at(i).runY.at(run); }
};

// Edits the limits after the build, as a user would in the Analysis Limits
// dialog before pressing Run.
using EditFn = void (*)(kv::CircuitAnalysisState& state);
// Looks at the view after the run, beside the curves the result copies.
using InspectFn = void (*)(kv::CG2DDraw& view);

namespace detail {

struct RunContext {
  RunResult* result;
  EditFn edit;
  InspectFn inspect = nullptr;
};

inline int CollectMessage(const kv::platform::MessageOutput& m, void* context) {
  auto* out = static_cast<std::string*>(context);
  *out += m.text;
  *out += "\n";
  return 0;
}

// A plot title written with the stepping keywords of slots 1 and 3.
constexpr const char* kStepTitle = "$StepName1 $StepLow1..$StepHigh1 at $StepCurrent1|$StepName3 $StepLow3|$Stepping";

inline void CopyCurves(kv::CG2DDraw& view, kv::NetlistCircuit&, void* context) {
  RunResult* result = static_cast<RunContext*>(context)->result;
  if (InspectFn inspect = static_cast<RunContext*>(context)->inspect) inspect(view);
  if (view.documentText) result->documentText = *view.documentText;
  result->seriesTitle = view.ExpandTitle(kStepTitle, true);
  result->runTitle = view.ExpandTitle(kStepTitle, false);
  for (auto& c : view.curves) {
    CurveData d;
    d.x = c->xText;
    d.y = c->yText;
    for (int r = 0; r < view.runCount && size_t(r) < c->runFirst.size(); ++r) {
      d.runX.emplace_back();
      d.runY.emplace_back();
      for (int i = c->runFirst[size_t(r)]; i <= c->runLast[size_t(r)]; ++i) {
        d.runX.back().push_back(view.GetSample(c->column[0], i));
        d.runY.back().push_back(view.GetSample(c->column[1], i));
      }
    }
    result->curves.push_back(std::move(d));
  }
}

// Stands in for the Analysis Limits dialog and the notes: records the
// fields that run errors focus and the notes shown.
class FocusRecorder : public kv::RunMonitor {
 public:
  explicit FocusRecorder(RunResult& r) : result_(r) {}
  void FocusRunError(int kind, int index, int column) override { result_.focused.emplace_back(kind, index, column); }
  void ShowNote(const std::string& text) override { result_.notes += text + "\n"; }

 private:
  RunResult& result_;
};

}  // namespace detail

// Runs analysis `analysis` (0 transient, 1 AC, 2 DC) of the circuit file
// at `path` (a schematic or a SPICE deck).
inline RunResult RunFile(const std::string& path, int analysis, EditFn edit = nullptr, InspectFn inspect = nullptr) {
  kv::ResetSimOptions();
  // The build's messages reach the program's message routine, as in the
  // program (a text circuit of another test collects them only).
  kv::NetlistMessages().sink = nullptr;
  kv::NetlistMessages().toProgram = true;
  RunResult result;
  detail::RunContext context{&result, edit, inspect};
  detail::FocusRecorder monitor(result);
  kv::RunMonitor* previous = kv::SetRunMonitor(&monitor);
  kv::platform::SetMessageCollector(&detail::CollectMessage, &result.messages);
  kv::HeadlessRunOptions options;
  options.analysis = kv::AnalysisType(analysis);
  options.inspect = &detail::CopyCurves;
  options.context = &context;
  if (edit)
    options.edit = [](kv::CircuitAnalysisState& state, void* c) { static_cast<detail::RunContext*>(c)->edit(state); };
  std::string outputPath;
  result.code = kv::RunCircuitFile(path, options, &outputPath);
  kv::platform::SetMessageCollector(nullptr, nullptr);
  kv::SetRunMonitor(previous);
  std::ifstream in(outputPath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  result.numericOutput = text.str();
  kv::ResetSimOptions();
  return result;
}

// The same for a deck, written to "<name>" in a fresh folder.
inline RunResult RunDeck(const std::string& deck, int analysis, const std::string& name = "deck.cir",
                         EditFn edit = nullptr, InspectFn inspect = nullptr) {
  kv::test::TempFolder folder;
  folder.Write(name, deck);
  return RunFile(folder.File(name), analysis, edit, inspect);
}

}  // namespace kvtest
