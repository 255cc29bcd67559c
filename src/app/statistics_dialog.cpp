/*
 * Gathers figures about the program, the machine and the last analysis as lines of text and shows
 * them in a modal list dialog. StatisticsLines does the gathering from global state: the run
 * statistics, the node counts, the plot's curves and the parts of a schematic. With no analysis in
 * hand the list ends after the version, date and memory lines, plus a part count when a schematic
 * is active. The dialog fills its list once, when it opens.
 */
#include "app/statistics_dialog.h"

#include <map>

#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "core/c_locale.h"
#include "core/program_version.h"
#include "digital/digital_netlist.h"
#include "engine/device_lists.h"
#include "engine/engine_state.h"
#include "engine/run_statistics.h"
#include "platform/memory_status.h"
#include "plot/analysis_plot_view.h"
#include "plot/analysis_window.h"
#include "plot/plot_curve.h"
#include "schematic/schematic_view.h"
#include "ui/frame_view.h"
#include "ui/ui_state.h"

using namespace kv::platform;

namespace kv {

namespace {

// The values must match the conversions in the format, as nothing here checks them.
std::string Line(const char* format, auto... values) {
  char text[256];
  FormatC(text, sizeof text, format, values...);
  return text;
}

// Adds up the inclusive lengths of the curve's runs: first 0 and last 100 give 101 samples. A run
// whose last index lies before its first counts 0, and entries without a partner in the other
// vector are ignored.
int StoredSamples(const PlotCurve& c) {
  int n = 0;
  for (size_t r = 0; r < c.runFirst.size() && r < c.runLast.size(); ++r)
    n += std::max(0, c.runLast[r] - c.runFirst[r] + 1);
  return n;
}

}  // namespace

std::vector<std::string> StatisticsLines() {
  std::vector<std::string> lines;
  lines.push_back(Line("Version = %s", kProgramVersion));
  lines.push_back(Line("Executable date = %s", __DATE__));
  MemoryStatus memory;
  GetMemoryStatus(memory);
  lines.push_back(Line("RAM memory installed = %.3f MEG", double(memory.totalPhysical) / 1048576.0));

  CG2DDraw* plot = AnalysisPlotView();
  CDraw* analysisDoc = GetUiState().analysis.docView;
  const bool inAnalysis = plot && analysisDoc;
  if (inAnalysis) {
    const RunStatistics& run = GetRunStatistics();
    lines.push_back(Line("Setup Time = %g", run.setupSeconds));
    lines.push_back(Line("Run Time = %g", run.runSeconds));
    lines.push_back(Line("Analog Nodes = %d", gCircuit.nodeCount));
    lines.push_back(Line("Digital Nodes = %d", gDigital.exists ? gDigital.nodeCount : 0));
    // The first analog curve with complete run bounds stands for them all, and its last run gives
    // the length. With no such curve the line is left out.
    for (const auto& c : plot->curves)
      if (!c->digital && !c->runFirst.empty() && c->runLast.size() == c->runFirst.size()) {
        lines.push_back(Line("Analog Data Points Per Waveform = %d",
                             std::max(0, c->runLast.back() - c->runFirst.back() + 1)));
        break;
      }
    int total = 0;
    for (const auto& c : plot->curves) {
      const int n = StoredSamples(*c);
      lines.push_back(Line("%.25s = %d Data Pts", c->yText.c_str(), n));
      total += n;
    }
    lines.push_back(Line("Total Data Points = %d", total));
  }
  // The parts of the circuit: the one in analysis, else the active one.
  auto* circuit = dynamic_cast<CCirDraw*>(inAnalysis ? analysisDoc : GetActiveDocumentView());
  // The cast also gives null when there is no active view or it is not a schematic.
  if (!circuit) return lines;
  // The map is ordered, so the kinds are listed by rising kind number.
  std::map<int, int> kinds;
  int components = 0;
  for (const auto& item : circuit->doc.items)
    if (item->kind == kItemPart && item->def && item->def->Kind != kKindGround) {
      ++components;
      ++kinds[item->def->Kind];
    }
  lines.push_back(Line("Components = %d", components));
  if (!inAnalysis) return lines;
  // A kind outside the name table gets no line but is still in the "Components" total.
  for (const auto& [kind, count] : kinds)
    if (kind >= 0 && kind < kComponentKindCount)
      lines.push_back(Line("%s = %d", ComponentKindTable[kind].name, count));
  const RunStatistics& run = GetRunStatistics();
  lines.push_back(Line("Total Iterations=%lu", run.totalIterations));
  lines.push_back(Line("Rejected Solutions=%lu", run.rejectedSolutions));
  lines.push_back(Line("Total Solutions=%lu", run.totalSolutions));
  lines.push_back(Line("Number of Equations=%d", NumberSimulatorNodes()));
  return lines;
}

CStatisticsDlg::CStatisticsDlg(CWnd* parent) : CDialog2(kStatisticsDialog, nullptr, parent) {}

bool CStatisticsDlg::OnInitDialog() {
  CDialog2::OnInitDialog();
  if (CControl* list = GetDlgItem(kStatisticsList))
    for (const std::string& line : StatisticsLines()) list->AddString(line);
  return true;
}

bool CStatisticsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == 23 && HIWORD(wParam) == BN_CLICKED) {
    EndDialog(IDOK);
    return true;
  }
  return CDialog2::OnCommand(wParam, lParam);
}

void OnStatistics(CWnd* parent) {
  CStatisticsDlg dialog(parent);
  dialog.DoModal();
}

}  // namespace kv
