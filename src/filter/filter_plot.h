// The designer's response plot: a small window beside the designer sheet
// whose view draws the gain, phase and group delay of the designed filter
// straight from its transfer-function text (no circuit is simulated), with
// the outline of the allowed region of Mode 1 requirements.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plot/plot_host.h"

namespace kv {

class CFilterDesign;
struct PlotObject;

// The view: an AC plot (frequency on X) of window kind 10, not belonging to
// any circuit; its samples are four arrays (frequency, gain, phase, delay).
class CFilterDraw : public CPlotHostView {
 public:
  CFilterDraw();
  CFilterDesign* design = nullptr;
  std::vector<double> data[4];

  double GetSample(int column, int index) override;
  // The first line of the design's title.
  std::string CaptionText() const override;
  // Computes the chosen curves from the design and draws them again.
  void Recompute();
  void DrawHostContent() override { Recompute(); }
};

// The modeless "Plot" window (16453) holding the view.
class CFilterPlotDlg : public CPlotHostDialog {
 public:
  CFilterPlotDlg(CFilterDesign& design, platform::CWnd* sheet);
  ~CFilterPlotDlg() override;
  CFilterDraw plot;
  void PostNcDestroy() override {}
};

// The outline of the region the gain may occupy, for a Mode 1 low-pass,
// high-pass, bandpass or notch design (null otherwise): a closed polygon in
// (frequency, dB) on the first curve of an AC plot, its ends pinned beyond
// the plot's edges.
std::unique_ptr<PlotObject> MakeSpecTemplate(const CFilterDesign& design);
// Adds it to the objects of a plot (nothing for a design without one).
void AddSpecTemplate(const CFilterDesign& design, std::vector<std::unique_ptr<PlotObject>>& objects);

}  // namespace kv
