// The model characteristic plot of the component attribute dialog: a
// small plot window beside the dialog that draws the part's curves with
// its model as edited (a diode's forward characteristic, a transistor's
// output family, a source's waveform ...). For each plot type the plot
// builds a test circuit of its own in a hidden schematic, copies the part
// and its model into it and runs the analysis of the type through the
// analysis plot view's own machinery.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "circuit/circuit_document.h"
#include "plot/plot_host.h"

namespace kv {

class CAttributeDlg;
class NetlistCircuit;
class CModelPlotLimitsDlg;

// The hosted view: an analysis plot of window kind 11 whose circuit is the
// hidden test schematic.
class CModelPlotView : public CPlotHostView {
 public:
  CModelPlotView();
  ~CModelPlotView() override;

  CAttributeDlg* dialog = nullptr;
  // The hidden test schematic the plot types build their circuits in.
  CircuitDocument test;
  // Per plot type: whether its next run starts from its default limits,
  // and the analysis it last ran.
  struct TypeState {
    bool firstRun = true;
    int analysis = -1;
  };
  std::array<TypeState, 4> types;
  bool running = false;
  // The limits dialog while it is open: its limits hold for the runs.
  CModelPlotLimitsDlg* limitsDialog = nullptr;

  // Limits... (F9): the limits of the plot's analysis in their dialog.
  void RunLimitsDialog();
  void OnViewKey(unsigned key, unsigned repeat, unsigned flags) override;
  // Plots again with the part and model as the dialog holds them now.
  void RunPlot();
  void DrawHostContent() override { RunPlot(); }
  // Empties the test schematic (its build released first).
  void ClearTestCircuit();

 private:
  std::unique_ptr<NetlistCircuit> circuit_;
  bool built_ = false;
  int lastAnalysis_ = 0;
};

// The modeless window ("Plot", 16453) hosting the view beside the dialog.
class CModelPlotDlg : public CPlotHostDialog {
 public:
  explicit CModelPlotDlg(CAttributeDlg& dialog);
  ~CModelPlotDlg() override;
  CModelPlotView plot;
  void PostNcDestroy() override {}
};

// Installs the plot into the attribute dialog (its Plot button and the
// runs after each change).
void InstallModelPlot();

}  // namespace kv
