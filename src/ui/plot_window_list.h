// The plot windows of the current analysis: one list per kind (3D plots,
// performance plots, Monte Carlo histograms), oldest first. A window stays
// in its list while hidden and leaves it when it is deleted or closed.
#pragma once

#include <string>
#include <vector>

#include "platform/window_types.h"

namespace kv {

namespace platform {
class CMenu;
}
class CMDIFrame;

enum class PlotWindowKind { k3D, kPerformance, kHistogram };
constexpr int kPlotWindowKinds = 3;
// No more windows of one kind than this for an analysis.
constexpr int kMaxPlotWindows = 10;

struct PlotWindowList {
  std::vector<CMDIFrame*> frames;
  // At the head or the tail, as the document list inserts.
  void Add(CMDIFrame* frame);
  void Remove(CMDIFrame* frame);
  bool Contains(const CMDIFrame* frame) const;
  int Count() const { return int(frames.size()); }
  bool Empty() const { return frames.empty(); }
};

PlotWindowList& PlotWindows(PlotWindowKind kind);

// "Hide " when the window is shown, "Show " when not, then its title; a
// title over 40 characters becomes its first 35 and "...".
std::string ShowHideText(const std::string& title, bool shown);
void AppendShowHideItem(platform::CMenu& menu, platform::UINT id, const std::string& title, bool shown);
bool PlotWindowShown(const CMDIFrame& frame);

// The n-th window of a list (from 0): a shown one is hidden, a hidden one
// shown again and activated.
void SelectPlotWindow(PlotWindowList& list, int n);

// The window-list dialog under `title`: the windows chosen close and leave
// their list, the last chosen first.
void DeletePlotWindowsDialog(PlotWindowList& list, const char* title);

}  // namespace kv
