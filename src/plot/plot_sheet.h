// The Properties sheets of the 2D plots (the analysis plot's and the
// performance plot's) share their Apply: the pages' edits go to the plot,
// which is laid out (or measured) again; the sheet's working settings are
// read back from the plot as it then is (plot groups renumbered, ranges of
// a new scale, what the plot made of each curve), and the Plot, Scales and
// Formats and colour pages show them.
#pragma once

#include <string>

#include "ui/dialog_bases.h"

namespace kv {

class CPlotPage;
class CPlotFormatPage;
class CG2DColorPage;

class CPlotSheet : public CPropertySheet2 {
 public:
  // The pages are the derived sheet's own (not yet built when this runs).
  CPlotSheet(const std::string& caption, platform::CPoint* savedPos, int* savedStartPage, CPlotPage& plot,
             CPlotFormatPage& format, CG2DColorPage& color);

  int OnSheetApply() final;

 protected:
  // The working settings into the plot, which is drawn again.
  virtual void HandToPlot() = 0;
  // The working settings again, as the plot has them now.
  virtual void ReadFromPlot() = 0;

 private:
  CPlotPage& plot_;
  CPlotFormatPage& format_;
  CG2DColorPage& color_;
};

}  // namespace kv
