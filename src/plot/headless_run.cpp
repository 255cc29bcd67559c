#include "plot/headless_run.h"

#include <cerrno>
#include <functional>

#include "core/message_texts.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "netlist/build_driver.h"
#include "netlist/schematic_build.h"
#include "netlist/netlist_circuit.h"
#include "plot/analysis_plot_view.h"
#include "platform/files.h"
#include "schematic/wires.h"

namespace kv {

namespace {

// Runs the built circuit through a plot view of its own.
int RunBuilt(NetlistCircuit& circuit, const std::string& path, const HeadlessRunOptions& options,
             std::string* numericOutput, std::string* documentText, std::function<int()> rebuild) {
  if (options.edit) options.edit(*circuit.analysis, options.context);
  CG2DDraw view;
  view.AttachCircuit(&circuit, path);
  view.documentText = documentText;
  view.rebuildCircuit = std::move(rebuild);
  const int code = view.RunAnalysis(options.analysis);
  if (numericOutput) *numericOutput = view.NumericOutputPath(options.analysis);
  if (options.inspect) options.inspect(view, circuit, options.context);
  return code;
}

}  // namespace

int RunCircuitFile(const std::string& path, const HeadlessRunOptions& options, std::string* numericOutput) {
  std::string deck;
  if (const int e = platform::ReadFileText(path, deck)) {
    // The file name reaches the message as the pending error text.
    SetErrorText(path.c_str());
    ReportMessage("E", e == ENOENT ? 15022 : kErrnoBase + e);
    return 15055;
  }
  NetlistCircuit circuit;
  // The curve rows of the deck's .PRINT and .PLOT statements belong to the
  // analysis that runs.
  circuit.currentAnalysis = options.analysis;
  // A circuit file holds a schematic; any other text is a SPICE deck.
  if (IsSchematicText(deck)) {
    CircuitDocument doc;
    int code = LoadCircuitFile(doc, path);
    if (code) return code == 15055 ? code : (ReportMessage("E", code), 15055);
    // As in the schematic window: the file's wires in the normal form,
    // split wherever a pin, a wire end or a node name lies on them.
    if (RewireDocument(doc, nullptr, RewireEveryPointAfterRead(doc.fileVersion))) doc.nodesDirty = true;
    code = BuildSchematicCircuit(circuit, doc);
    auto rebuild = [&] {
      ReleaseSchematicBuild(circuit, doc);
      circuit.rebuild = true;
      const int r = BuildSchematicCircuit(circuit, doc);
      circuit.rebuild = false;
      return r;
    };
    if (code == 0) code = RunBuilt(circuit, path, options, numericOutput, nullptr, rebuild);
    ReleaseSchematicBuild(circuit, doc);
    return code;
  }
  std::string title = path;
  const size_t slash = title.find_last_of("/\\");
  if (slash != std::string::npos) {
    title = title.substr(slash + 1);
    circuit.folder = path.substr(0, slash == 0 ? 1 : slash);
  }
  // The document's text page: the options a run changes are written into
  // it (the file itself is not saved by a headless run).
  std::string page = deck;
  int code = BuildCircuit(circuit, page, title);
  // A build during the run keeps the analysis settings the text gave.
  auto rebuild = [&] {
    ReleaseBuild(circuit);
    circuit.rebuild = true;
    const int r = BuildCircuit(circuit, page, title);
    circuit.rebuild = false;
    return r;
  };
  if (code == 0) code = RunBuilt(circuit, path, options, numericOutput, &page, rebuild);
  ReleaseBuild(circuit);
  return code;
}

}  // namespace kv
