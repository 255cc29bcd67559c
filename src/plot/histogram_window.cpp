/*
 * Shows the spread of a Monte Carlo measurement as a bar chart beside a list of the values, with
 * statistics and edits for the range below. CollectValues measures the cases and raises freshData;
 * the next DrawHistogram then takes the full range of the data, and later drawings read the range
 * from lowText and highText. Drawing therefore also settles state: it corrects the range, counts
 * the bins and writes the results back to the frame's controls. The frame owns the view and the
 * panel, and passes edits on by changing the view's fields and invalidating it. Windows enter a
 * common list once created and delete themselves when destroyed.
 */
#include "plot/histogram_window.h"

#include "ui/font_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/c_locale.h"
#include "analysis/run_control.h"
#include "core/char_classes.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "core/text_helpers.h"
#include "plot/analysis_window.h"
#include "plot/layout_print.h"
#include "plot/monte_carlo_statistics.h"
#include "plot/performance_sheet.h"
#include "platform/dialog.h"
#include "platform/resource_registry.h"
#include "platform/window_class.h"
#include "ui/display_attributes.h"
#include "ui/file_dialogs.h"
#include "ui/file_kinds.h"
#include "ui/list_select_dialog.h"
#include "ui/plot_window_list.h"
#include "ui/text_window.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr int kListWidth = 120;
constexpr unsigned kIconHistogram = 705;
constexpr int kHistogramAccelerators = 510;

// A paused run counts as busy too: the commands that change or read the measurement wait until the
// run has ended.
bool RunBusy() {
  const RunControlState& rc = GetRunControl();
  return rc.runActive || rc.pauseWaiting;
}

// Runs of blanks made one, the ends trimmed.
std::string SqueezedCopy(std::string s) {
  // The squeezing works on the characters alone, so the string's length must be cut to the new
  // end.
  s.resize(std::strlen(SqueezeBlanks(s.data())));
  return TrimmedCopy(s);
}

void DrawRotatedText(DrawContext& dc, const LogFont& base, int x, int y, const std::string& text) {
  LogFont lf = base;
  // Escapement counts tenths of a degree, so 450 is 45 degrees upwards.
  lf.escapement = 450;
  CFont font(lf);
  CFont old = dc.DC()->SelectObject(&font);
  dc.DC()->TextOut(x, y, text);
  // The local font has to leave the context before it is destroyed.
  dc.DC()->SelectObject(old);
}

// The width a text takes turned by 45 degrees.
int RotatedWidth(DrawContext& dc, const std::string& text) { return int(dc.DC()->GetTextExtent(text).cx * 0.7071); }

}  // namespace

// The cast holds because CreateHistogramWindow puts CMCFrame objects into this list. The result is
// a copy, so windows may close while a caller walks it.
std::vector<CMCFrame*> HistogramWindows() {
  std::vector<CMCFrame*> windows;
  for (CMDIFrame* f : PlotWindows(PlotWindowKind::kHistogram).frames) windows.push_back(static_cast<CMCFrame*>(f));
  return windows;
}

// ---------------------------------------------------------------- CMCDraw --

CMCDraw::CMCDraw() {
  // Colours and font are copied from the attribute table; a later change of the defaults does not
  // reach a window that is already open.
  windowKind = kKindHistogram;
  const FontSpec* table = DisplayAttributeTable();
  backColor = table[kAttrHistogramFirst].colour;
  font = table[kAttrHistogramFirst + 1];
  textColor = font.colour;
  defaultObjectColor = table[kAttrHistogramFirst + 2].colour;
  selectColor = table[kAttrHistogramFirst + 3].colour;
  selectBoxColor = table[kAttrHistogramFirst + 4].colour;
  gridColor = table[kAttrHistogramFirst + 5].colour;
  graphBackColor = table[kAttrHistogramFirst + 6].colour;
  barFrontColor = table[kAttrHistogramFirst + 7].colour;
  barSideColor = table[kAttrHistogramFirst + 8].colour;
  intervalsText = std::to_string(intervals);
  MapLayoutPrintCommands(*this);
}

// Every range text is made here, with the blanks squeezed, so that DrawHistogram and OnLimitEdited
// can compare an edit's text with a value's text.
std::string CMCDraw::FormatAxisValue(double value) const {
  char text[64];
  valueFormat.Format(text, value, true);
  return SqueezedCopy(text);
}

std::string CMCDraw::TitleText() const {
  std::string text;
  if (autoTitle) {
    text = request.expression;
    const RunSeries* s = analysisView ? &analysisView->series : nullptr;
    if (s && s->temperatureStepping && analysisView->runCount > 0) {
      // The first run of the chosen temperature's block: blocks of 10 runs and index 2 give run
      // 20. A stopped series may end earlier, hence the limit to the last stored run.
      const int run = std::min(GetRunCount(*s) * std::max(request.temperatureIndex, 0), analysisView->runCount - 1);
      char t[64];
      FormatC(t, sizeof t, ": Temperature=%g", analysisView->runTable[size_t(run)].temperature);
      text += t;
    }
  } else {
    text = analysisView ? analysisView->ExpandTitle(title, true) : title;
  }
  if (text.size() > 499) text.resize(499);
  return text;
}

// Measures again and marks the data fresh, which discards a range the user set at the next
// drawing; callers that want to keep it clear freshData afterwards. Without an analysis view the
// lists are just emptied.
void CMCDraw::CollectValues() {
  values.clear();
  valueCases.clear();
  if (!analysisView) return;
  SetFrameTitle("Monte Carlo:" + TitleText());
  // When the expression does not compile, the message is already out and the values stay empty, so
  // the chart shows no bars.
  CollectHistogramValues(*analysisView, request, &values, this, &valueCases);
  intervalsText = std::to_string(intervals);
  if (histogramFrame) {
    if (CControl* c = histogramFrame->Control(kHistogramIntervals)) c->SetWindowText(intervalsText);
    if (CControl* c = histogramFrame->Control(kHistogramLow)) c->SetWindowText(lowText);
    if (CControl* c = histogramFrame->Control(kHistogramHigh)) c->SetWindowText(highText);
  }
  freshData = true;
  const MonteCarloStatistics s = ComputeMonteCarloStatistics(values);
  // The format is prepared for the largest magnitude before the list is filled, because
  // RefreshValueList formats with it.
  valueFormat.Prepare(std::max(std::fabs(s.low), std::fabs(s.high)));
  RefreshValueList();
  InvalidateAll();
}

void CMCDraw::RefreshValueList() {
  CControl* list = histogramFrame ? histogramFrame->Control(kHistogramList) : nullptr;
  if (!list) return;
  list->ResetContent();
  for (double v : values) list->AddString(FormatAxisValue(v));
}

void CMCDraw::OnPaint() {
  CPaintDC paint(this);
  DrawContext dc;
  dc.Attach(&paint);
  // True lets this drawing update the frame's controls as well.
  DrawHistogram(dc, GetClientRect(), true);
  dc.Attach(nullptr);
}

void CMCDraw::OnSize(UINT type, int cx, int cy) {
  CDraw::OnSize(type, cx, cy);
  // Font, margins and bars all scale with the window, so the whole picture is redrawn.
  InvalidateRect(nullptr, false);
}

// Draws the picture into any context and rectangle; with screen false the frame's controls are not
// touched. The range, bins, chartRect and displayedPercent of the view are updated in both cases.
void CMCDraw::DrawHistogram(DrawContext& dc, CRect r, bool screen) {
  CDC& d = *dc.DC();
  const bool colour = UseColor(&dc);
  int outline = gridColor, front = barFrontColor, side = barSideColor;
  // Without colour, outline and bars are confined to the indexes 0, 7, 8 and 15, chosen so that
  // the bars differ from the graph's ground or keep one of these indexes.
  if (!colour) {
    outline = 0;
    if (graphBackColor != 0) {
      side = side == 15 ? 15 : 7;
      front = 15;
    } else {
      if (front != 0 && front != 7 && front != 8) front = 15;
      if (side != 0 && side != 7 && side != 8) side = 15;
    }
  }
  // Text in the colour of the bar sides could not be read over them. It takes the front colour,
  // or, if front and side look the same, index 0, or 15 where the side already looks like 0.
  if (dc.ColorOf(textColor) == dc.ColorOf(side))
    textColor = dc.ColorOf(front) == dc.ColorOf(side) ? (dc.ColorOf(side) == dc.ColorOf(0) ? 15 : 0) : front;
  // The window around the graph, the graph's ground sunken into it.
  d.FillRect(r, dc.GetBrush(backColor));
  d.SelectObject(dc.GetPen(outline));
  CPen none(PS_NULL, 0, 0);
  d.SelectObject(&none);
  d.SelectObject(dc.GetBrush(colour ? graphBackColor : 15));
  d.Rectangle(r);
  r.right -= 5;
  LogFont lf;
  MakeLogFont(font, lf);
  // The text grows with the window: 600 pixels after the margins give a height of 16, and it never
  // falls below 4. The negative sign asks for the character height without internal leading.
  lf.height = -std::max(4, (r.Width() - 5) * 16 / 600);
  lf.escapement = 0;
  CFont plotFont(lf);
  CFont previousFont = d.SelectObject(&plotFont);
  const TextMetrics tm = d.GetTextMetrics();
  // One text line, also the unit of the layout: the chart's depth is drawn as a shift of 2 e to
  // the right and 2 e up.
  const int e = tm.height + tm.externalLeading;
  d.SetBkMode(TRANSPARENT);
  d.SetTextColor(dc.ColorOf(textColor));
  // The product line and the title, centred.
  const int offset = std::max(e / 14, 1);
  auto centred = [&](const std::string& text, int y) {
    d.TextOut(r.left + (r.Width() - d.GetTextExtent(text).cx) / 2, y, text);
  };
  centred(kProductName, r.top + offset);
  centred(TitleText(), r.top + offset + e);
  r.top += e;

  const MonteCarloStatistics s = ComputeMonteCarloStatistics(values);
  double low, high;
  // Fresh data sets the range to its extremes. Otherwise the texts rule, but a text that reads
  // like the formatted extreme takes the stored value, since parsing would lose the digits the
  // format dropped: 1.23456 shown as 1.235 would come back as 1.235.
  if (freshData) {
    low = s.low;
    high = s.high;
    // Cleared so that the next drawing reads the texts and a typed limit can take effect.
    freshData = false;
  } else {
    low = EqualsNoCase(lowText.c_str(), FormatAxisValue(s.low).c_str()) ? lowValue : ParseNumber(lowText.c_str());
    high = EqualsNoCase(highText.c_str(), FormatAxisValue(s.high).c_str()) ? highValue : ParseNumber(highText.c_str());
  }
  // Limits typed in reverse are exchanged, and limits beyond the data are pulled to its extremes:
  // for data from 2 to 8, a range of 10 to 0 becomes 2 to 8. The texts are then rewritten from the
  // corrected values.
  if (low > high) std::swap(low, high);
  low = std::clamp(low, s.low, s.high);
  high = std::clamp(high, s.low, s.high);
  lowValue = low;
  highValue = high;
  lowText = FormatAxisValue(low);
  highText = FormatAxisValue(high);

  // The bars drawn are the bins counted.
  const int k = std::clamp(intervals, kLeastIntervals, kMostIntervals) - 1;
  // The last bar starts at high, so k widths fill the range and the axis runs one width further.
  const double w = (high - low) / k;
  const int f = int(e * 0.7071);
  int widest = 0;
  // One label more than there are bars, for the right end of the last bar. The widest decides the
  // margins at the left and below.
  for (int i = 0; i <= k + 1; ++i) widest = std::max(widest, RotatedWidth(dc, FormatAxisValue(low + i * w)));
  const int band = widest + f;
  const int x0 = r.left + widest + 2 * f;
  const int yB = r.bottom - band;
  const int yT = r.top + 3 * e + 2;
  const int xR = r.right - 2 * e - tm.maxCharWidth - 1;
  // A fifth of the height in whole pixels; the chart is built from 5 pitches so that the grid
  // lines fall evenly.
  const int pitch = (yB - yT) / 5;
  // Reset first, so that a chart that cannot be drawn leaves no counts from an earlier one.
  displayedPercent = 0.0;
  bins = HistogramBins{};
  chartRect = CRect{x0, yB - 5 * pitch, xR - 2 * e, yB};
  const int n = int(values.size());
  // No chart without values, in a window too small, or with a width too small to divide by. Equal
  // limits, as when all values are the same, give w = 0 and end here.
  if (pitch > 1 && std::fabs(high * 1e-5) < w && w > 1e-18 && x0 + 2 * e < r.right && n > 0) {
    bins = SortIntoBins(values, low, high, intervals);
    d.SelectObject(dc.GetPen(outline));
    // The count axis in percent, the back wall shifted up and right.
    for (int j = 0; j <= 5; ++j) {
      const int y = yB - j * pitch;
      const std::string label = std::to_string(j * bins.labelStep);
      d.TextOut(x0 - f - d.GetTextExtent(label).cx, y - e / 2, label);
      d.MoveTo(x0, y);
      d.LineTo(x0 + 2 * e, y - 2 * e);
      d.LineTo(xR, y - 2 * e);
    }
    d.MoveTo(x0, yB - 5 * pitch);
    d.LineTo(x0, yB);
    d.LineTo(xR - 2 * e, yB);
    d.MoveTo(x0 + 2 * e, yB - 5 * pitch - 2 * e);
    d.LineTo(x0 + 2 * e, yB - 2 * e);
    d.MoveTo(xR, yB - 5 * pitch - 2 * e);
    d.LineTo(xR, yB - 2 * e);
    // Pixels per unit, over all bars including the one beyond high. With low 0, high 10, w 2 and
    // 240 pixels the span is 12, so m is 20 and each bar is 40 pixels wide.
    const double m = (xR - 2 * e - x0) / (high + w - low);
    const double height = 5.0 * pitch;
    auto xAt = [&](int i) { return x0 + int(i * w * m); };
    // The shares go on after every bar: a share written at 45 degrees runs
    // over the next bar, which would cover it.
    struct Share {
      int x, y;
      std::string text;
    };
    std::vector<Share> shares;
    // The bars go from left to right, so each front covers the part of its left neighbour's side
    // that lies behind it.
    for (int i = 0; i <= k; ++i) {
      const int count = bins.counts[size_t(i)];
      const int left = xAt(i), right = xAt(i + 1);
      // A count equal to top fills the height: with top 40 and 200 pixels, 32 values make a bar of
      // 160.
      const int y = yB - int(count * height / bins.top);
      d.SelectObject(dc.GetPen(outline));
      d.SelectObject(dc.GetBrush(front));
      // Rectangle leaves out its right and bottom edges; the added pixel lets neighbouring bars
      // share a border and the bar meet the base line.
      d.Rectangle(left, y, right + 1, yB + 1);
      d.SelectObject(dc.GetBrush(side));
      const CPoint top[4] = {{left, y}, {left + 2 * e, y - 2 * e}, {right + 2 * e, y - 2 * e}, {right, y}};
      d.Polygon(top, 4);
      // An empty bar has no side face, just its flat top on the floor.
      if (y < yB) {
        const CPoint face[4] = {{right, y}, {right + 2 * e, y - 2 * e}, {right + 2 * e, yB - 2 * e}, {right, yB}};
        d.Polygon(face, 4);
      }
      // The share is of all values, not of those counted, so a narrowed range shows less than 100
      // percent: 45 of 50 values inside it give 90.
      const double pct = 100.0 * count / n;
      displayedPercent += pct;
      // Turned labels stand about one text line apart; on narrower bars they would run into each
      // other and are left out.
      if (right - left > e) {
        if (pct > 0) shares.push_back({(left + right) / 2, y - 2 * e, FormatPercent(pct)});
        DrawRotatedText(dc, lf, left - f, yB + widest * 7 / 10 + f, FormatAxisValue(low + i * w));
      }
    }
    if (xAt(k + 1) - xAt(k) > e)
      DrawRotatedText(dc, lf, xAt(k + 1) - f, yB + widest * 7 / 10 + f, FormatAxisValue(low + (k + 1) * w));
    for (const Share& share : shares) DrawRotatedText(dc, lf, share.x, share.y, share.text);
  }
  // Replaces the local empty pen, which is still selected when no chart was drawn, before it is
  // destroyed.
  d.SelectObject(dc.GetPen(outline));
  d.SelectObject(dc.GetBrush(graphBackColor));
  d.SelectObject(previousFont);
  if (screen && histogramFrame) {
    // These figures describe all values, whatever range is on display.
    const double shown[4] = {s.low, s.mean, s.high, s.deviation};
    for (unsigned i = 0; i < 4; ++i)
      if (CControl* c = histogramFrame->Control(kHistogramValueFirst + i)) c->SetWindowText(FormatAxisValue(shown[i]));
    char text[64];
    FormatC(text, sizeof text, LoadString(13901).c_str(), displayedPercent);
    if (CControl* c = histogramFrame->Control(kHistogramPercent)) c->SetWindowText(text);
    // Shows the limits as corrected above, in place of what was typed.
    if (CControl* c = histogramFrame->Control(kHistogramLow)) c->SetWindowText(lowText);
    if (CControl* c = histogramFrame->Control(kHistogramHigh)) c->SetWindowText(highText);
  }
}

void CMCDraw::OnLButtonDblClk(UINT, CPoint) { ShowProperties(); }

void CMCDraw::ShowProperties() {
  if (RunBusy()) return;
  ShowHistogramProperties(*this, 1);
}

// Hands a copy of the values and their case numbers to the report, with a formatter that keeps the
// histogram's own number format. A failure is reported with the path, and no window opens.
void CMCDraw::WriteStatistics() {
  if (!analysisView) return;
  MonteCarloReportInput in;
  in.documentPath = analysisView->DocumentPath();
  in.analysis = analysisView->currentAnalysis;
  in.width = analysisView->pageWidth;
  in.expression = request.expression;
  in.values = values;
  in.cases = valueCases;
  in.format = [this](double v) { return FormatAxisValue(v); };
  if (int code = WriteMonteCarloStatistics(in)) {
    ReportMessage("dEM", static_cast<void*>(this), code, "File:", MonteCarloReportPath(in.documentPath, in.analysis).c_str());
    return;
  }
  if (CMDIFrame* f = OpenFileOfKind(MonteCarloReportPath(in.documentPath, in.analysis), kDocSpiceText)) {
    // The report belongs to the runs: the next run and leaving the
    // analysis close it.
    if (f->view) f->view->options |= kTextRunOutput;
    f->ActivateMaximized();
  }
}

// Each command arrives in two ways: as a query that enables or greys its menu item, and as the
// command itself. The condition is tested again on the command, which need not follow a fresh
// query.
bool CMCDraw::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  // Edit > Change > Font...: the histogram's font (its size follows the
  // window), with data to show.
  if (id == kCmdHistogramFont) {
    if (code == CN_UPDATE_COMMAND_UI && ui) {
      ui->Enable(HasPlotData() && !RunBusy());
      return true;
    }
    if (code == CN_COMMAND) {
      // The sheet gets the font and the text colour to edit; a result other than 1 needs no new
      // drawing.
      if (HasPlotData() && !RunBusy() && RunFontSheet(this, font, textColor) == 1) InvalidateAll();
      return true;
    }
  }
  if (id == kCmdHistogramStatistics) {
    if (code == CN_UPDATE_COMMAND_UI && ui) {
      ui->Enable(!RunBusy() && analysisView);
      return true;
    }
    if (code == CN_COMMAND) {
      if (!RunBusy()) WriteStatistics();
      return true;
    }
  }
  return CANDraw::OnCmdMsg(id, code, ui);
}

// Looks the key up in the histogram's accelerators before the base class sees it.
bool CMCDraw::PreTranslateMessage(MSG& msg) {
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
    if (const AccelTable* table = FindAccelTable(kHistogramAccelerators))
      if (UINT command = table->Find(int(msg.wParam), unsigned(msg.lParam))) {
        // A key whose command is greyed is used up without effect.
        CCmdUI ui(command);
        ui.DoUpdate(this, false);
        // A command whose handler never set its state is still sent. The 1 in the high word marks
        // it as coming from an accelerator.
        if (!(ui.enableChanged && !ui.enabled)) SendMessage(WM_COMMAND, MAKEWPARAM(command, 1));
        return true;
      }
  return CANDraw::PreTranslateMessage(msg);
}

// --------------------------------------------------------------- CMCFrame --

CMCFrame::CMCFrame() {
  windowKind = kKindHistogram;
  view = &view_;
  // The view is a member of the frame, so these pointers stay valid for the view's whole life.
  view_.frame = this;
  view_.histogramFrame = this;
}

// The member view is gone by the time the base destructor runs, so the base pointer to it is
// cleared first.
CMCFrame::~CMCFrame() { view = nullptr; }

// Null when there is no control of that id, as before OnCreate has built the panel; the view
// checks for this whenever it writes to the panel.
CControl* CMCFrame::Control(unsigned id) const {
  for (CControl* c : controls_)
    if (c->GetDlgCtrlID() == id) return c;
  return nullptr;
}

// Builds the view's surroundings; -1 makes the creation of the window fail. The font must be
// measured before RecalcLayout, which places everything in units of rowUnit_ and editHeight_.
int CMCFrame::OnCreate() {
  if (CMDIFrame::OnCreate() != 0) return -1;
  view_.SetEditMode(kModeSelect);
  LogFont panel;
  panel.faceName = "MS Sans Serif";
  auto make = [&](const char* cls, const std::string& text, unsigned style, unsigned id) {
    auto* c = new CControl;
    // A control that was created frees itself with its window; one whose creation failed has no
    // window and is deleted here.
    c->DeleteWhenDestroyed();
    if (!c->CreateWindowObj(cls, text, style | WS_CHILD | WS_VISIBLE, CRect{0, 0, 10, 10}, this, id)) {
      delete c;
      return false;
    }
    c->SetFont(panel);
    controls_.push_back(c);
    return true;
  };
  bool ok = make("ListBox", "", WS_BORDER | WS_VSCROLL | WS_GROUP | WS_TABSTOP, kHistogramList);
  for (unsigned i = 0; i < 4; ++i) {
    // After a first failure ok stays false and no further control is made.
    ok = ok && make("Static", LoadString(13903 + i), WS_GROUP, kHistogramLabelFirst + i);
    ok = ok && make("Static", "", 0, kHistogramValueFirst + i);
  }
  ok = ok && make("Static", "", 0, kHistogramPercent);
  // The ids count up from kHistogramIntervals and kHistogramEditLabelFirst, and RecalcLayout
  // places the rows by the same offsets.
  for (unsigned i = 0; i < 3; ++i) {
    ok = ok && make("Static", LoadString(13912 + i), WS_GROUP, kHistogramEditLabelFirst + i);
    ok = ok && make("Edit", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | (i == 0 ? unsigned(WS_GROUP) : 0),
                    kHistogramIntervals + i);
  }
  if (!ok) return -1;
  CFont panelFont(panel);
  CDC* measure = GetDC();
  CFont old = measure->SelectObject(&panelFont);
  const TextMetrics tm = measure->GetTextMetrics();
  measure->SelectObject(old);
  ReleaseDC(measure);
  const int h = tm.height + tm.externalLeading;
  // A text height h of 13 gives rows of 15 and edits of 19 pixels.
  rowUnit_ = h + 2;
  editHeight_ = h + h / 2;
  RecalcLayout();
  return 0;
}

void CMCFrame::OnSize(UINT, int, int) {
  RecalcLayout();
  Invalidate();
}

// Places the view and the list side by side above the panel. With a = 15 and a client height of
// 400 the view reaches from 15 to 325, the percent line follows at 325 and the four statistics at
// 340, 355, 370 and 385. The max calls keep sizes positive in a tiny window.
void CMCFrame::RecalcLayout() {
  if (!view_.IsWindow()) return;
  const CRect client = LayoutToolBar();
  const int l = client.left, t = client.top, w = client.Width(), h = client.Height(), a = rowUnit_, g = editHeight_;
  view_.MoveWindow(CRect{l + a, t + a, l + a + std::max(w - 3 * a - kListWidth, 1), t + a + std::max(h - 6 * a, 1)}, true);
  if (CControl* list = Control(kHistogramList)) {
    // In a frame too narrow for it, the list would start left of the client area; it is then
    // hidden and disabled.
    const int x = l + w - a - kListWidth;
    list->MoveWindow(CRect{x, t + a, x + kListWidth, t + a + std::max(h - 6 * a, 1)}, true);
    list->ShowWindow(x >= l ? SW_SHOW : SW_HIDE);
    list->EnableWindow(x >= l);
  }
  for (int i = 0; i < 4; ++i) {
    const int y = t + h - (4 - i) * a;
    if (CControl* c = Control(kHistogramLabelFirst + unsigned(i))) c->MoveWindow(CRect{l + a, y, l + a + 50, y + a}, true);
    if (CControl* c = Control(kHistogramValueFirst + unsigned(i)))
      c->MoveWindow(CRect{l + a + 105, y, l + a + 205, y + a}, true);
  }
  if (CControl* c = Control(kHistogramPercent)) c->MoveWindow(CRect{l + a, t + h - 5 * a, l + a + 180, t + h - 4 * a}, true);
  for (int n = 3; n >= 1; --n) {
    const unsigned row = unsigned(3 - n);
    // The three edits are stacked upwards from the bottom edge, intervals on top.
    const int y = t + h - n * (g + 2);
    if (CControl* c = Control(kHistogramEditLabelFirst + row)) c->MoveWindow(CRect{l + a + 215, y, l + a + 295, y + g}, true);
    if (CControl* c = Control(kHistogramIntervals + row))
      c->MoveWindow(CRect{l + a + 297, y - 2, l + a + 417, y - 2 + g}, true);
  }
}

// An edit takes effect when it loses the focus, not while the user types.
bool CMCFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
  const unsigned id = LOWORD(wParam), code = HIWORD(wParam);
  if (code == EN_KILLFOCUS) {
    if (id == kHistogramIntervals) OnIntervalsEdited();
    else if (id == kHistogramLow || id == kHistogramHigh) OnLimitEdited(id);
  }
  return CMDIFrame::OnCommand(wParam, lParam);
}

void CMCFrame::OnIntervalsEdited() {
  CControl* edit = Control(kHistogramIntervals);
  if (!edit) return;
  std::string text = edit->GetWindowText();
  if (text.size() > 25) text.resize(25);
  const int count = int(ParseNumber(text.c_str()));
  if (count == view_.intervals) return;
  // A count outside 2 to 200 is not taken: after 500 the edit shows the old count again.
  if (IntervalsAccepted(count)) view_.intervals = count;
  view_.intervalsText = std::to_string(view_.intervals);
  edit->SetWindowText(view_.intervalsText);
  view_.InvalidateAll();
}

// Stores the text as typed; the next DrawHistogram parses it, corrects the range and writes the
// result back. A text that still matches the current limit causes no drawing.
void CMCFrame::OnLimitEdited(unsigned id) {
  CControl* edit = Control(id);
  if (!edit || !view_.analysisView || view_.analysisView->curves.empty()) return;
  std::string text = edit->GetWindowText();
  if (text.size() > 25) text.resize(25);
  text = SqueezedCopy(text);
  const bool low = id == kHistogramLow;
  (low ? view_.lowText : view_.highText) = text;
  const double current = low ? view_.lowValue : view_.highValue;
  if (!EqualsNoCase(text.c_str(), view_.FormatAxisValue(current).c_str())) view_.InvalidateAll();
}

bool CMCFrame::PreTranslateMessage(MSG& msg) {
  // Tab and Shift+Tab walk the panel's edits.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB) {
    const unsigned order[3] = {kHistogramIntervals, kHistogramLow, kHistogramHigh};
    CWnd* focus = CWnd::GetFocus();
    int at = -1;
    for (int i = 0; i < 3; ++i)
      if (focus == Control(order[i])) at = i;
    if (at >= 0) {
      const bool back = (msg.lParam & MOD_SHIFT) != 0;
      // The walk wraps round: from the last edit (2 + 1) % 3 leads to the first, and back from the
      // first (0 + 2) % 3 leads to the last.
      CControl* next = Control(order[(at + (back ? 2 : 1)) % 3]);
      next->SetFocus();
      next->SetEditSel(0, -1);
      return true;
    }
  }
  return CMDIFrame::PreTranslateMessage(msg);
}

void CMCFrame::OnDestroy() {
  // The placement has to be read while the window still exists.
  GetWindowPlacement(&savedPlacement);
  CMDIFrame::OnDestroy();
}

void CMCFrame::PostNcDestroy() {
  // The frame leaves the list before it frees itself, so HistogramWindows never returns a deleted
  // one. Frames must therefore come from new, and nothing may use this one afterwards.
  PlotWindows(PlotWindowKind::kHistogram).Remove(this);
  delete this;
}

// ------------------------------------------------------------ the commands --

CMCFrame* CreateHistogramWindow(CG2DDraw& analysis) {
  // Null also when the permitted number of windows is already open, so callers must check.
  if (PlotWindows(PlotWindowKind::kHistogram).Count() >= kMaxPlotWindows) return nullptr;
  static bool registered = false;
  // The class is registered once, before the first window needs it.
  if (!registered) {
    WindowClass cls;
    cls.name = "MonteCarlo";
    cls.style = 11;
    cls.icon = kIconHistogram;
    RegisterWindowClass(cls);
    registered = true;
  }
  auto* frame = new CMCFrame;
  CMCDraw& view = *frame->View();
  // Set before the window is created, so that the view already has its analysis and a default
  // request when it first appears.
  view.analysisView = &analysis;
  view.request.Init(analysis.series);
  if (!frame->CreateFrame("MonteCarlo", "")) {
    delete frame;
    return nullptr;
  }
  PlotWindows(PlotWindowKind::kHistogram).Add(frame);
  return frame;
}

// Fills a new window completely before its sheet opens, since the Plot page reads the measured
// values for its opening range. If the sheet is cancelled, the window is destroyed again.
void AddMonteCarloWindow() {
  CG2DDraw* analysis = AnalysisPlotView();
  if (!analysis || RunBusy()) return;
  CMCFrame* frame = CreateHistogramWindow(*analysis);
  if (!frame) return;
  CMCDraw& view = *frame->View();
  view.request.expression = FormatCurrentPerformanceCall();
  const int curve = view.request.FindWaveformCurve(*analysis);
  // The number format is taken from the curve the expression measures; without such a curve the
  // view keeps its own.
  if (curve >= 0) view.valueFormat = analysis->curves[size_t(curve)]->valueFormat[1];
  view.CollectValues();
  frame->ActivateMaximized();
  if (!ShowHistogramProperties(view, 2)) frame->DestroyWindow();
}

// Each window measures the stored runs anew and goes back to the full range of its data.
void RefreshHistogramWindows() {
  for (CMCFrame* f : HistogramWindows()) f->View()->CollectValues();
}

void CloseHistogramWindows() {
  // Works on a copied list, because each destroyed frame takes itself out of the original.
  for (CMCFrame* f : HistogramWindows())
    if (f->IsWindow()) f->DestroyWindow();
}

}  // namespace kv
