// The thumbnail plot (Thumb Nail Plot, 24101): a small modeless window
// showing every curve of the active curve's plot group at its full extent,
// with a rectangle where the plot window's view of them lies. Drawing a new
// rectangle in it sets the group's X and Y ranges; dragging it with the
// right button moves them, keeping their spans.
#pragma once

#include <memory>
#include <vector>

#include "plot/plot_host.h"

namespace kv {

constexpr unsigned kCmdThumbnail = 24101;
constexpr unsigned kThumbnailDialog = 24100;

class CThumbnailDlg;

// The thumbnail's view: copies of the source's group, drawn from the
// source's sample store.
class CThumbnailView : public CPlotHostView {
 public:
  explicit CThumbnailView(CThumbnailDlg& dialog);
  double GetSample(int column, int index) override;
  void OnPaint() override;
  void OnLButtonDown(platform::UINT flags, platform::CPoint p) override;
  void OnMouseMove(platform::UINT flags, platform::CPoint p) override;
  void OnLButtonUp(platform::UINT flags, platform::CPoint p) override;
  void OnRButtonDown(platform::UINT flags, platform::CPoint p) override;
  void OnRButtonUp(platform::UINT flags, platform::CPoint p) override;

 private:
  CThumbnailDlg& dialog_;
  platform::CPoint from_, to_, down_;
  int drag_ = 0;  // 1 a new rectangle, 2 the rectangle moved
  bool shown_ = false;
  void DrawBox();
};

class CThumbnailDlg : public CPlotHostDialog {
 public:
  explicit CThumbnailDlg(CG2DDraw& source);
  ~CThumbnailDlg() override;
  // The copies of the source's group, at the thumbnail's scales; false when
  // the source has nothing plotted.
  bool CopyGroupCurves();
  // The rectangle of the source's present ranges in thumbnail pixels: the
  // first corner (X low, Y low), the second (X high, Y high).
  bool GetRangeRect(platform::CPoint* first, platform::CPoint* second) const;
  // The source group's ranges from a rectangle: the low ends at the first
  // corner, the high ends at the second, or (move) moved by as much as the
  // low ends; each end pair keeps its order.
  void SetRangeFromRect(platform::CPoint first, platform::CPoint second, bool move);
  // A miniature: the size of its template, placed by its opening.
  bool OnInitDialog() override { return ShowHostedView(); }
  void CloseHost() override;
  void PostNcDestroy() override;

  CG2DDraw& source;
  CThumbnailView thumbnail;
};

// The open thumbnail, or null.
CThumbnailDlg* OpenThumbnail();
// Thumb Nail Plot: shows the open one, or opens it for the plot.
void OnThumbNailPlot(CG2DDraw& source);

}  // namespace kv
