/*
 * Pushes a sheet's pending edits into its plot and brings the page displays back in line with what
 * the plot made of them.
 */
#include "plot/plot_sheet.h"

#include "plot/plot_color_page.h"
#include "plot/plot_format_page.h"
#include "plot/plot_page.h"
#include "ui/frame_view.h"

namespace kv {

CPlotSheet::CPlotSheet(const std::string& caption, platform::CPoint* savedPos, int* savedStartPage, CPlotPage& plot,
                       CPlotFormatPage& format, CG2DColorPage& color)
    : CPropertySheet2(caption, savedPos, GetMainMDIFrame(), savedStartPage), plot_(plot), format_(format),
      color_(color) {}

int CPlotSheet::OnSheetApply() {
  const int r = CPropertySheet2::OnSheetApply();
  // Hand over first: ReadFromPlot replaces the working settings, so reading earlier would lose the
  // edits.
  HandToPlot();
  ReadFromPlot();
  if (plot_.initialised) plot_.Refresh();
  if (color_.initialised) color_.Refresh();
  if (format_.initialised) format_.Refresh();
  return r;
}

}  // namespace kv
