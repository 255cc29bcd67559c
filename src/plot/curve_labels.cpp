// Labels on the curves of a run series: "Label Branches" puts one text per
// run (branch) of the active curve at one X, naming the run (temperature,
// stepped values, case); "Label Data Points" keeps, per curve row, a list of
// X values at which every run of the curve shows a marked, labelled point.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "circuit/analysis_records.h"
#include "circuit/schematic_records.h"
#include "core/char_classes.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/run_memory.h"
#include "platform/dialog.h"
#include "plot/analysis_plot_view.h"
#include "ui/dialog_bases.h"
#include "ui/draw_context.h"
#include "ui/frame_view.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

// Each pair of radio ids must stay a consecutive range, because CheckRadioButton clears the ids
// from the first to the last and checks one.
constexpr UINT kBranchesDialog = 156, kAutomaticRadio = 1227, kUserRadio = 1228, kUserEdit = 1229;
constexpr UINT kPointsDialog = 207, kPointsEdit = 1327, kPointsOn = 1329, kPointsOff = 1330;
constexpr int kMsgNoMemory = 15002;

// Remembered for the whole program run.
struct BranchLabelMemory {
  bool user = false;
  std::string x;
};
BranchLabelMemory& Memory() {
  static RunMemory<BranchLabelMemory> memory;
  return *memory;
}

// The choice lives in Memory(): it is read when the dialog opens and written only by OnOK, so
// Cancel keeps the earlier one.
class CLabelBranchesDlg : public CDialog2 {
 public:
  CLabelBranchesDlg(CWnd* parent, bool frequency) : CDialog2(kBranchesDialog, nullptr, parent), frequency_(frequency) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    if (frequency_) SetDlgItemText(kUserRadio, "User selected location, F  =");
    SetDlgItemText(kUserEdit, Memory().x);
    // Has to follow the edit's text: filling the edit can send EN_CHANGE, and OnCommand answers
    // that by checking the user radio.
    CheckRadioButton(kAutomaticRadio, kUserRadio, Memory().user ? kUserRadio : kAutomaticRadio);
    if (Memory().user) {
      GetDlgItem(kUserEdit)->SetFocus();
      return false;
    }
    return true;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kUserEdit && HIWORD(wParam) == EN_CHANGE && !filling_) {
      CheckRadioButton(kAutomaticRadio, kUserRadio, kUserRadio);
      return true;
    }
    return CDialog2::OnCommand(wParam, lParam);
  }
  void OnOK() override {
    Memory().user = IsDlgButtonChecked(kUserRadio) != 0;
    Memory().x = GetDlgItemText(kUserEdit).substr(0, 10);
    CDialog2::OnOK();
  }

 private:
  bool frequency_;
  bool filling_ = false;
};

// Works on copies of the row's flag and list; the caller reads on and list back after IDOK, and
// OnOK is the only place that updates them.
class CLabelPointsDlg : public CDialog2 {
 public:
  CLabelPointsDlg(CWnd* parent, bool on, std::string list)
      : CDialog2(kPointsDialog, nullptr, parent), on(on), list(std::move(list)) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    // The flag keeps OnCommand from taking this fill for typing and checking kPointsOn.
    filling_ = true;
    SetDlgItemText(kPointsEdit, list);
    filling_ = false;
    CheckRadioButton(kPointsOn, kPointsOff, on ? kPointsOn : kPointsOff);
    GetDlgItem(kPointsEdit)->SetFocus();
    return false;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kPointsEdit && HIWORD(wParam) == EN_CHANGE && !filling_) {
      CheckRadioButton(kPointsOn, kPointsOff, kPointsOn);
      return true;
    }
    return CDialog2::OnCommand(wParam, lParam);
  }
  void OnOK() override {
    on = IsDlgButtonChecked(kPointsOn) != 0;
    list = GetDlgItemText(kPointsEdit);
    CDialog2::OnOK();
  }
  bool on;
  std::string list;

 private:
  bool filling_ = false;
};

}  // namespace

// Reads a curve's value at x within one run, named by the index of its first sample. For a plain
// plot px is x itself and py the value there; for a chart px and py are the two parts of the
// complex value, looked up against column 0. The result tells only that curve and run were found.
bool CAPDraw::PointAtX(int curve, double x, int first, double* px, double* py) {
  if (curve < 0 || curve >= plottedCount) return false;
  PlotCurve& c = *curves[size_t(curve)];
  const int run = FindRunOfSample(first, curve);
  if (run < 0) return false;
  const int last = c.runLast[size_t(run)];
  if (c.chartKind != 0) {
    // X is the frequency: the complex value there.
    FindCrossing(px, x, false, 0, c.column[0], last, first, c.linear[0] ? 0 : 1);
    FindCrossing(py, x, false, 0, c.column[1], last, first, c.linear[0] ? 0 : 1);
    return true;
  }
  *px = x;
  FindCrossing(py, x, false, c.column[0], c.column[1], last, first, c.linear[0] ? 0 : 1);
  return true;
}

// Puts a text at one point, so both ends, curves and keys are set alike; the key is -1 when the
// curve index is out of range. The new object goes to the front of the list, which owns it, so the
// caller must not delete the returned pointer.
PlotObject* CAPDraw::AddTextObject(const std::string& text, double x, double y, int curve) {
  auto object = std::make_unique<PlotObject>();
  PlotObject& o = *object;
  o.kind = kObjectText;
  o.analysis = ViewAnalysis() + 1;
  o.curve1 = o.curve2 = curve;
  o.key1 = o.key2 = curve >= 0 && curve < int(curves.size()) ? curves[size_t(curve)]->key : -1;
  o.textColour = textColor;
  FontSpecFromLogFont(o.font, plotFont);
  o.text = text;
  o.x1 = o.x2 = x;
  o.y1 = o.y2 = y;
  objects.insert(objects.begin(), std::move(object));
  return objects.front().get();
}

bool CG2DDraw::LabelBranchesEnabled() const { return runCount >= 2 && HasPlotData() && !RunningUnpaused() && !GetRunControl().pauseWaiting; }

void CG2DDraw::OnLabelBranches() {
  if (!LabelBranchesEnabled() || curves.empty()) return;
  const int r = std::clamp(activeCurve, 0, plottedCount - 1);
  PlotCurve& c = *curves[size_t(r)];
  CLabelBranchesDlg dialog(frame, c.chartKind != 0);
  if (dialog.DoModal() != IDOK) return;
  // The undo state is saved before anything changes, so each exit below that places no label has
  // to drop it again with PopUndo.
  SaveViewForUndo("Label Waveform");
  double x = 0.0;
  const int stored = std::min(runCount, int(c.runFirst.size()));
  if (!Memory().user) {
    // The X of the first run where the runs lie furthest apart.
    double best = -1.0;
    bool found = false;
    // Each sample of the first run is a candidate if its pixel lies inside the plot. A chart has
    // no X axis on screen, so plotLeft is used there to pass the test, and only the imaginary
    // parts of its runs are compared.
    for (int i = c.runFirst[0]; i <= c.runLast[0]; ++i) {
      const double candidate = GetSample(c.chartKind != 0 ? 0 : c.column[0], i);
      const int pixel = c.chartKind != 0 ? c.plotLeft : c.ValueToPixel(0, candidate);
      if (pixel < c.plotLeft || pixel > c.plotRight) continue;
      double low = 1e300, high = -1e300;
      for (int run = 0; run < stored; ++run) {
        double px = 0.0, py = 0.0;
        if (!PointAtX(r, candidate, c.runFirst[size_t(run)], &px, &py)) continue;
        low = std::min(low, py), high = std::max(high, py);
      }
      // The >= lets the last of equal spreads win: spreads 0, 3, 3 at X = 1, 2, 3 choose 3. When
      // no run gave a value, high - low is -2e300 and the candidate is passed over.
      if (high - low >= best) best = high - low, x = candidate, found = true;
    }
    if (!found) {
      PopUndo(false);
      return;
    }
  } else {
    int code = 0;
    x = EvaluateValue(Memory().x.c_str(), &code);
    // An unreadable text counts as 0 and is then pulled into the allowed range: for 1 to 10 it
    // becomes 1. The min and max pairs allow for limits stored in reverse.
    if (code) x = 0.0;
    if (c.chartKind != 0) x = std::clamp(x, std::min(knownLow, knownHigh), std::max(knownLow, knownHigh));
    else x = std::clamp(x, std::min(c.minSeen[0], c.maxSeen[0]), std::max(c.minSeen[0], c.maxSeen[0]));
  }
  const size_t before = objects.size();
  const int shown = selectedRun;
  for (int run = 0; run < stored; ++run) {
    double px = 0.0, py = 0.0;
    if (!PointAtX(r, x, c.runFirst[size_t(run)], &px, &py)) continue;
    // The run's label, made as if the run were the one shown.
    selectedRun = run;
    const std::string label = FormatRunLabel();
    selectedRun = shown;
    // An empty label ends the loop rather than skipping one run.
    if (label.empty()) break;
    if (!AddTextObject(label, px, py, r)) {
      ReportMessage("dE", static_cast<void*>(this), kMsgNoMemory);
      break;
    }
  }
  // Nothing placed (the runs have no label, no object could be added):
  // nothing to undo either.
  if (objects.size() == before) {
    PopUndo(false);
    return;
  }
  NoteObjectsChanged();
  RedrawWindow();
}

bool CG2DDraw::LabelPointsEnabled() const {
  return HasPlotData() && !GetUiState().analysis.probeMode && !RunningUnpaused() && !GetRunControl().pauseWaiting;
}

void CG2DDraw::OnLabelDataPoints() {
  if (!LabelPointsEnabled() || curves.empty()) return;
  const int r = std::clamp(activeCurve, 0, plottedCount - 1);
  PlotCurve& c = *curves[size_t(r)];
  if (c.rowIndex < 0 || size_t(c.rowIndex) >= CurveRows(currentAnalysis).size()) return;
  AnalysisCurveRow& row = CurveRows(currentAnalysis)[size_t(c.rowIndex)];
  CLabelPointsDlg dialog(frame, row.showDataPoints, row.dataPoints);
  if (dialog.DoModal() != IDOK) return;
  // The row is changed first, as PlaceCurveLabel reads it again to rebuild the curve's texts and
  // points before the redraw.
  row.showDataPoints = dialog.on;
  row.dataPoints = dialog.list;
  OnDocumentChanged();
  PlaceCurveLabel(r);
  RedrawWindow();
}

int CG2DDraw::PlaceCurveLabels() {
  int first = 0;
  for (int i = 0; i < plottedCount; ++i)
    if (int code = PlaceCurveLabel(i); code && !first) first = code;
  return first;
}

// Rebuilds the label data of one curve from its row: labelTexts[k] is a text and
// labelPoints[run][k] its point on each stored run. DrawLabelledPoints relies on this pairing, so
// both must be filled together.
int CG2DDraw::PlaceCurveLabel(int curve) {
  if (GetUiState().analysis.probeMode || curve < 0 || curve >= plottedCount) return 0;
  PlotCurve& c = *curves[size_t(curve)];
  // Cleared ahead of the row checks, so switching the labels off in the row also removes the old
  // ones.
  c.labelTexts.clear();
  c.labelPoints.clear();
  if (c.rowIndex < 0 || size_t(c.rowIndex) >= CurveRows(currentAnalysis).size()) return 0;
  const AnalysisCurveRow& row = CurveRows(currentAnalysis)[size_t(c.rowIndex)];
  if (!row.showDataPoints) return 0;
  std::string list = row.dataPoints;
  for (char& ch : list)
    if (static_cast<unsigned char>(ch) < ' ') ch = ' ';
  const int stored = std::min(runCount, int(c.runFirst.size()));
  c.labelPoints.resize(size_t(stored));
  size_t at = 0;
  // The <= together with comma + 1 lets the last item through and then ends the loop. The list "1,
  // 2,,3" gives 1, 2 and 3: blanks are trimmed and the empty item is skipped.
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    std::string item = list.substr(at, comma - at);
    at = comma + 1;
    item.erase(0, item.find_first_not_of(' '));
    item.erase(item.find_last_not_of(' ') + 1);
    if (item.empty()) continue;
    int code = 0;
    const double x = EvaluateValue(item.c_str(), &code);
    // A value that does not read is reported and used as it came out.
    if (code) ReportMessage("dE", static_cast<void*>(this), code);
    c.labelTexts.push_back(item);
    for (int run = 0; run < stored; ++run) {
      double px = 0.0, py = 0.0;
      PointAtX(curve, x, c.runFirst[size_t(run)], &px, &py);
      c.labelPoints[size_t(run)].push_back({px, py});
    }
  }
  return 0;
}

void CAPDraw::DrawLabelledPoints(DrawContext& dc) {
  // The circles and texts in the label font's colour, each text on a box
  // of the label background.
  platform::CDC* d = dc.DC();
  platform::CFont font;
  font.CreateFontIndirect(LabelFont(dataPointFont));
  platform::CFont oldFont = d->SelectObject(&font);
  platform::CPen pen(platform::PS_SOLID, 1, dc.ColorOf(dataPointFont.colour));
  platform::CPen oldPen = d->SelectObject(&pen);
  d->SetBkMode(platform::OPAQUE);
  d->SetBkColor(dc.ColorOf(dataPointBackColor));
  dc.SetTextColorIndex(dataPointFont.colour);
  const int height = int(d->GetTextExtent("0").cy);
  for (int i = 0; i < plottedCount; ++i) {
    const PlotCurve& c = *curves[size_t(i)];
    if (c.labelTexts.empty() || c.hidden) continue;
    const CRect clip{c.plotLeft, c.plotTop, c.plotRight + 1, c.plotBottom + 1};
    d->SelectClipRect(&clip);
    for (const auto& run : c.labelPoints)
      for (size_t k = 0; k < run.size() && k < c.labelTexts.size(); ++k) {
        const int x = c.ValueToPixel(0, run[k].first), y = c.ValueToPixel(1, run[k].second);
        d->SelectStockObject(platform::NULL_BRUSH);
        d->Ellipse(x - 4, y - 4, x + 5, y + 5);
        // Beside the point, to its left where it would leave the plot.
        const int w = int(d->GetTextExtent(c.labelTexts[k]).cx);
        // With plotRight = 500, x = 470 and w = 40 the text would end at 516, so it starts at 424
        // instead and ends 6 pixels left of the point.
        const int tx = x + 6 + w > c.plotRight ? x - 6 - w : x + 6;
        d->TextOut(tx, y - height / 2, c.labelTexts[k]);
      }
    d->SelectClipRect(nullptr);
  }
  // The old pen and font go back before the local ones are destroyed at the end, since a GDI
  // object must not be deleted while selected.
  d->SelectObject(oldPen);
  d->SelectObject(oldFont);
  d->SetBkMode(platform::TRANSPARENT);
}

}  // namespace kv
