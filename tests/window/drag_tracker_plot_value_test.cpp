// The drag tracker's value for new plot objects: a plot that shows objects
// while an analysis is current gives it (with the analysis); a window that
// shows none gives nothing.
#include <gtest/gtest.h>

#include "analysis_plot_fixture.h"
#include "schematic/drag_tracker.h"

namespace kv::test {
namespace {

TEST_F(AnalysisPlot, OnlyAPlotShowingObjectsGivesTheTrackerItsValue) {
  CG2DDraw* plot = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(plot, nullptr);
  DragTracker& t = GetDragTracker();
  t.plotValue[0] = t.plotValue[1] = 99;
  // A drag on the plot in its drawing units, as the plot's tools begin one.
  auto value = [&](CDraw* view, int given) {
    CRect r{20, 20, 20, 20};
    TrackDrag(&r, unsigned(kTrackBegin) | kTrackDrawingUnits | kTrackObject);
    TrackDrag(view, kTrackCapture);
    TrackDrag(intptr_t(given), kTrackPlotValue);
    TrackDrag(static_cast<CRect*>(nullptr), kTrackEnd);
    return std::pair<int, int>{t.plotValue[0], t.plotValue[1]};
  };
  EXPECT_EQ(value(plot, 2), (std::pair<int, int>{2, 0}));
  // The deck's text window shows no objects: the value stays.
  CDraw* text = GetDocWindowList().head;
  while (text && text->windowKind != kKindSpiceText) text = text->nextDocument;
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(value(text, 5), (std::pair<int, int>{2, 0}));
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

}  // namespace
}  // namespace kv::test
