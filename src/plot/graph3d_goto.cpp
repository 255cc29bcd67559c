// Go To X and Go To Y of the 3D plot (Ctrl+Shift+X, Ctrl+Shift+Y): the
// small sheet of the analysis plot, its Value page alone, whose "Left" and
// "Right" move that cursor along its grid row to the X typed, or to the next
// X after the cursor where the row reaches the Y typed; it stays open until
// "Close".
#include <algorithm>
#include <cmath>
#include <string>

#include "analysis/run_control.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/value_lists.h"
#include "platform/message_sink.h"
#include "plot/goto_pages.h"
#include "plot/graph3d_window.h"
#include "plot/grid3d.h"
#include "ui/dialog_bases.h"
#include "ui/frame_view.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr int kCaptionGoToX = 800, kCaptionGoToY = 801;

struct GoTo3DMemory {
  std::string xText, yText;
  CPoint place{-1, -1};
};
GoTo3DMemory& Memory() {
  static GoTo3DMemory memory;
  return memory;
}

class CGoTo3DSheet : public CGoToSheetBase {
 public:
  CGoTo3DSheet(CG3DDraw& view, unsigned command)
      : CGoToSheetBase(LoadStringText(command == kCmdGoToX ? kCaptionGoToX : kCaptionGoToY), &Memory().place),
        view_(view), command_(command), value_(command == kCmdGoToY ? Memory().yText : Memory().xText) {
    AddPage(&value_);
  }

 private:
  void Keep() override { (command_ == kCmdGoToY ? Memory().yText : Memory().xText) = value_.Text(); }
  void Go(int cursor) override {
    const std::string text = value_.Text();
    if (text.empty()) return;
    double value = 0.0;
    if (!TypedValue(text, command_ == kCmdGoToY && view_.PlotsDigitalCurve(), &value)) return;
    if (!view_.GoToValue(cursor, command_ == kCmdGoToY, value)) PlayMessageBeep(0);
  }

  CG3DDraw& view_;
  unsigned command_;
  CGoToValuePage value_;
};

}  // namespace

bool CG3DDraw::GoToValue(int cursor, bool alongY, double value) {
  if (!HasPlotData() || gridRows.empty() || cursor < 0 || cursor > 1) return false;
  const int nx = int(gridX.size());
  const int row = std::clamp(cursorRow[cursor], 0, int(gridRows.size()) - 1);
  if (!alongY) {
    if (value < std::min(gridX.front(), gridX.back()) || value > std::max(gridX.front(), gridX.back())) return false;
    MoveCursorTo(cursor, row, value);
    return true;
  }
  // The next X after the cursor where the row reaches the value (then the
  // row's first, as the analysis plot wraps): a digital row at the column
  // that shows its state, an analog one on the straight line between two columns
  // (by decades on a log X axis).
  const std::vector<double>& r = gridRows[size_t(row)];
  const bool digital = PlotsDigitalCurve();
  auto search = [&](int firstColumn, double after, double* found) {
    for (int j = std::clamp(firstColumn, 0, nx - 1); j < nx; ++j) {
      double x = gridX[size_t(j)];
      if (digital) {
        // The same state shown (its level, or Z without strength).
        if (DigitalStateToChar(unsigned(r[size_t(j)])) != DigitalStateToChar(unsigned(value)) || !(x > after)) continue;
      } else if (j + 1 == nx) {
        if (r[size_t(j)] != value || !(x > after)) continue;
      } else {
        const double y0 = r[size_t(j)], y1 = r[size_t(j + 1)];
        if (!((y0 <= value && value <= y1) || (y1 <= value && value <= y0))) continue;
        if (y0 != y1) {
          const double x0 = ProjectionCoordinate(gridX[size_t(j)], axisLinear[0]);
          const double x1 = ProjectionCoordinate(gridX[size_t(j + 1)], axisLinear[0]);
          const double t = x0 + (x1 - x0) * (value - y0) / (y1 - y0);
          x = axisLinear[0] ? t : std::pow(10.0, t);
        }
        if (!(x > after)) continue;
      }
      *found = x;
      return true;
    }
    return false;
  };
  double x = 0.0;
  if (!search(cursorColumn[cursor], cursorX[cursor], &x) && !search(0, -HUGE_VAL, &x)) return false;
  MoveCursorTo(cursor, row, x);
  return true;
}

bool CG3DDraw::GoToEnabled() const {
  return HasPlotData() && !gridRows.empty() && !(GetRunControl().runActive && !GetRunControl().pauseWaiting);
}

void CG3DDraw::RunGoToSheet(unsigned command) {
  if (!GoToEnabled()) return;
  if (frame) frame->Activate();
  if (!InCursorMode()) SetEditMode(kModeCursor);
  CGoTo3DSheet sheet(*this, command);
  sheet.DoModal();
}

}  // namespace kv
