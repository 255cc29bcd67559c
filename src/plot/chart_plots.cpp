// Polar and Smith charts: a curve's complex Y value drawn about the centre
// of a circular plot (real part across, imaginary part up), the rings and
// angles of a polar plot, the resistance circles and reactance arcs of a
// Smith chart, and the cursors and read-outs on them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/c_locale.h"
#include "core/num_format.h"
#include "plot/analysis_plot_view.h"
#include "plot/chart_geometry.h"
#include "ui/draw_context.h"

namespace kv {

using platform::CPoint;
using platform::CRect;

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;
// The circles and arcs of a Smith chart, in normalised ohms.
constexpr double kSmithResistances[] = {0, 0.2, 0.5, 1, 2, 5, 10};
constexpr double kSmithReactances[] = {0.2, 0.5, 1, 2, 3, 4, 5, 10};
// Label placement: the box starts at x (else ends there), starts at y (else ends there).
constexpr int kStartAtX = 2, kStartAtY = 8;

// "%g" with the exponent and trailing zeros of a scale text tidied.
std::string ShortNumber(double v) {
  char text[40];
  FormatC(text, sizeof text, "%g", v);
  return text;
}

// A number of a format with the trailing zeros of its mantissa removed.
std::string TrimmedZeros(double v, const NumFormat& format) {
  char text[64];
  format.Format(text, v, true);
  std::string s = text;
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  // The exponent is split off first so that its own zeros survive: 1.500E+10 becomes 1.5E+10.
  // Without a decimal point nothing is stripped, so 100 stays 100.
  const size_t exponent = s.find_first_of("Ee");
  std::string mantissa = s.substr(0, exponent), rest = exponent == std::string::npos ? "" : s.substr(exponent);
  if (mantissa.find('.') != std::string::npos) {
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
  }
  return mantissa + rest;
}

}  // namespace

// -------------------------------------------------------------- geometry --

CRect SmithResistanceCircleRect(const PlotCurve& c, double r) {
  // For r >= 0 these circles touch the rim's rightmost point. With R = 200, r = 0 gives the rim
  // itself, and r = 1 a centre at cx + 100 with radius 100, so it runs from cx to cx + 200.
  const double R = c.radius;
  const double centre = c.centreX + std::trunc(R * r / (r + 1));
  const double d = R / (r + 1);
  return {int(centre - d), int(c.centreY - d), int(centre + d), int(c.centreY + d)};
}

// Pixel y grows downward, so a positive reactance has its arc centre above the axis at cy - g and
// a negative one below. With x = 1, g equals R and the arc meets the rim at about the chart's top,
// (cx, cy - R).
bool SmithReactanceCircleRect(const PlotCurve& c, double x, CRect* rect, CPoint* meeting, CPoint* rightmost) {
  if (x == 0.0) return false;
  const double R = c.radius, cx = c.centreX, cy = c.centreY;
  const double g = R / std::fabs(x);
  const double arcY = x >= 0 ? cy - g : cy + g;
  *rect = {int(cx + std::trunc(R - g)), int(cy), int(cx + std::trunc(R + g)),
           int(cy + (x >= 0 ? -std::trunc(2 * g) : std::trunc(2 * g)))};
  *rightmost = {int(cx + std::trunc(R)), int(cy)};
  // Along the rim from its left end, on the half of the arc, to the first
  // point inside the arc's circle.
  const double step = std::fabs(x) / 4;
  *meeting = *rightmost;
  for (double a = cx - R; a <= cx + R; a += step) {
    // The absolute value keeps the root real when rounding at the rim's ends makes the difference
    // slightly negative.
    const double y = cy + (x >= 0 ? -1 : 1) * std::sqrt(std::fabs(R * R - (a - cx) * (a - cx)));
    if (std::hypot(a - (cx + R), y - arcY) <= g) {
      *meeting = {int(a), int(y)};
      break;
    }
  }
  return true;
}

// Multiplies above and below by the conjugate of 1 - G: for G = 0.5 that is 1.5 * 0.5 / 0.25 = 3.
// The inputs are passed by value, so the outputs may be the same variables, as in
// FormatPolarValue.
void ImpedanceOfReflection(double gRe, double gIm, double* zRe, double* zIm) {
  // (1 + G) / (1 - G)
  const double nr = 1 + gRe, ni = gIm, dr = 1 - gRe, di = -gIm;
  const double d = dr * dr + di * di;
  // G = 1 is an open circuit, with infinite impedance; 1e30 stands in for it, which makes
  // SmithResistanceCircleRect return a box of no width that DrawChartCursor leaves out.
  if (d == 0.0) {
    *zRe = 1e30, *zIm = 0.0;
    return;
  }
  *zRe = (nr * dr + ni * di) / d;
  *zIm = (ni * dr - nr * di) / d;
}

// ---------------------------------------------------------------- mapping --

double CAPDraw::PolarMaxMagnitude(const PlotCurve& c) {
  if (c.chartKind != 1) return 1.0;
  // Every stored run counts, so that no run's curve leaves the plot.
  double largest = 0.0;
  for (size_t run = 0; run < c.runFirst.size() && int(run) < runCount; ++run)
    for (int i = c.runFirst[run]; i <= c.runLast[run]; ++i)
      largest = std::max(largest, std::hypot(GetSample(c.column[0], i), GetSample(c.column[1], i)));
  // SetChartMapping divides by this result, so a curve of zeros, an empty one or an infinite
  // magnitude falls back to 1.
  return largest > 0.0 && std::isfinite(largest) ? largest : 1.0;
}

// Needs the plot rectangle set first. One scale serves both axes so that circles stay round: a
// plot of 400 by 300 pixels has radius 150, and with a rim magnitude of 2 the scales are 75 and
// -75 pixels per unit, negative because pixel y grows downward.
void CAPDraw::SetChartMapping(PlotCurve& c) {
  c.centreX = (c.plotLeft + c.plotRight) / 2.0;
  c.centreY = (c.plotTop + c.plotBottom) / 2.0;
  c.radius = std::min(c.plotRight - c.plotLeft, c.plotBottom - c.plotTop) / 2.0;
  c.largestMagnitude = PolarMaxMagnitude(c);
  const double m = c.largestMagnitude;
  c.linear[0] = c.linear[1] = 1;
  c.low[0] = c.low[1] = -m;
  c.high[0] = c.high[1] = m;
  c.span[0] = c.span[1] = 2 * m;
  c.pixelOffset[0] = c.centreX;
  c.pixelScale[0] = c.radius / m;
  c.pixelOffset[1] = c.centreY;
  c.pixelScale[1] = -c.radius / m;
}

// Limits drawing to the chart's disc. The caller has to remove the clip afterwards, as
// DrawChartRun does with SelectClipRgn(nullptr).
void CANDraw::SelectChartClip(DrawContext& dc, const PlotCurve& c) {
  platform::CRgn circle;
  const int R = int(c.radius), cx = int(c.centreX), cy = int(c.centreY);
  circle.CreateEllipticRgn(cx - R, cy - R, cx + R + 1, cy + R + 1);
  dc.DC()->SelectClipRgn(&circle);
}

// With no flags the text lies up and to the left of the point; each flag moves it to the other
// side, which lets callers push labels outward from the chart's centre.
void CAPDraw::DrawTextAt(DrawContext& dc, int x, int y, const std::string& text, int flags) {
  platform::CDC* d = dc.DC();
  const platform::CSize size = d->GetTextExtent(text);
  const int left = (flags & kStartAtX) ? x : x - int(size.cx);
  const int top = (flags & kStartAtY) ? y : y - textHeight;
  d->TextOut(left, top, text);
}

// ------------------------------------------------------------------ grids --

void CAPDraw::DrawPolarGrid(DrawContext& dc, const PlotCurve& c, platform::CPen& frame, platform::CPen& grid,
                            platform::CBrush& back) {
  platform::CDC* d = dc.DC();
  const double R = c.radius;
  const int cx = int(c.centreX), cy = int(c.centreY), g = int(R);
  platform::CPen oldPen = d->SelectObject(&frame);
  platform::CBrush oldBrush = d->SelectObject(&back);
  d->Ellipse(cx - g, cy - g, cx + g, cy + g);
  d->MoveTo(cx + g, cy);
  d->LineTo(cx - g, cy);
  // The filled rim disc has to come first; from here on the brush is hollow, so that the rings do
  // not paint over one another.
  d->SelectObject(&grid);
  d->SelectStockObject(platform::NULL_BRUSH);
  for (int k = 1; k <= 10; ++k) {
    const int a = int(k * R * 0.1);
    d->Ellipse(cx - a, cy - a, cx + a, cy + a);
  }
  for (int t = 0; t < 180; t += 30) {
    const double r = t * kRadiansPerDegree;
    d->MoveTo(int(cx + R * std::cos(r)), int(cy + R * std::sin(r)));
    d->LineTo(int(cx - R * std::cos(r)), int(cy - R * std::sin(r)));
  }
  // The rings read 0.1 to 1 of the rim's magnitude; all of them where there
  // is room, else the odd ones.
  d->SetBkMode(platform::TRANSPARENT);
  dc.SetTextColorIndex(textColor);
  const bool all = R * 0.1 >= d->GetTextExtent("100").cx;
  for (int k = 1; k <= 10; ++k)
    if (all || k % 2 == 1) DrawTextAt(dc, cx - int(k * R * 0.1), cy, TrimmedZeros(k * 0.1, c.scaleFormat[1]), 0);
  for (int t = 0; t < 180; t += 30) {
    // C and D are pixel offsets down and right. At t = 30 the first label goes to the upper left
    // as 150 and the second to the lower right as 330; the flags place each text away from the
    // centre.
    const int C = int(R * std::sin(t * kRadiansPerDegree)), D = int(R * std::cos(t * kRadiansPerDegree));
    DrawTextAt(dc, cx - D, cy - C, std::to_string(180 - t), (C < 1 ? kStartAtY : 0) | (D < 1 ? kStartAtX : 0));
    DrawTextAt(dc, cx + D, cy + C, std::to_string((360 - t) % 360), (C >= 0 ? kStartAtY : 0) | (D >= 0 ? kStartAtX : 0));
  }
  d->SelectObject(oldBrush);
  d->SelectObject(oldPen);
}

void CAPDraw::DrawSmithGrid(DrawContext& dc, const PlotCurve& c, platform::CPen& frame, platform::CPen& grid,
                            platform::CBrush& back) {
  platform::CDC* d = dc.DC();
  const double R = c.radius;
  const int cx = int(c.centreX), cy = int(c.centreY);
  platform::CPen oldPen = d->SelectObject(&frame);
  platform::CBrush oldBrush = d->SelectObject(&back);
  // The list must begin with 0: its circle is the rim, filled with the background, and only then
  // do pen and brush change for the circles inside it.
  for (double r : kSmithResistances) {
    const CRect box = SmithResistanceCircleRect(c, r);
    d->Ellipse(box.left, box.top, box.right, box.bottom);
    if (r == 0) {
      d->SelectObject(&grid);
      d->SelectStockObject(platform::NULL_BRUSH);
    }
  }
  d->MoveTo(int(cx + R), cy);
  d->LineTo(int(cx - R), cy);
  d->SetBkMode(platform::TRANSPARENT);
  dc.SetTextColorIndex(textColor);
  for (int sign : {1, -1})
    for (double value : kSmithReactances) {
      const double x = sign * value;
      CRect box;
      CPoint meeting, rightmost;
      if (!SmithReactanceCircleRect(c, x, &box, &meeting, &rightmost)) continue;
      // Arcs run counter-clockwise from the first point to the second, as in GDI. The rightmost
      // point is the lowest of an upper circle and the highest of a lower one, so the ends swap
      // with the sign to keep the part inside the rim.
      if (x >= 0) d->Arc(box, meeting, rightmost);
      else d->Arc(box, rightmost, meeting);
      DrawTextAt(dc, meeting.x, meeting.y, ShortNumber(x),
                 (meeting.y >= cy ? kStartAtY : 0) | (meeting.x >= cx ? kStartAtX : 0));
    }
  for (double r : kSmithResistances)
    DrawTextAt(dc, SmithResistanceCircleRect(c, r).left, cy, ShortNumber(r), kStartAtY);
  d->SelectObject(oldBrush);
  d->SelectObject(oldPen);
}

// ----------------------------------------------------------------- curves --

void CAPDraw::DrawChartRun(DrawContext& dc, PlotCurve& c, int run) {
  if (size_t(run) >= c.runFirst.size()) return;
  const int first = c.runFirst[size_t(run)], last = c.runLast[size_t(run)];
  if (last < first) return;
  platform::CDC* d = dc.DC();
  platform::CPen pen;
  MakeCurvePen(dc, c, run, pen);
  platform::CPen old = d->SelectObject(&pen);
  SelectChartClip(dc, c);
  const uint32_t options = ViewOptions();
  platform::CBrush mark(dc.ColorOf(CurveColor(c, run)));
  CPoint previous;
  // Each segment starts from the previous sample's pixel, so a run of one sample draws no line but
  // can still get its mark.
  for (int i = first; i <= last; ++i) {
    const CPoint p{c.ValueToPixel(0, GetSample(c.column[0], i)), c.ValueToPixel(1, GetSample(c.column[1], i))};
    if (i > first) {
      d->MoveTo(previous.x, previous.y);
      d->LineTo(p.x, p.y);
    }
    if (options & 0x4) DrawToken(dc, kTokenOnCurve, &c, p);
    if ((options & 0x1) && i - first >= c.firstUsable) d->FillRect({p.x - 2, p.y - 2, p.x + 4, p.y + 4}, &mark);
    previous = p;
  }
  d->SelectClipRgn(nullptr);
  d->SelectObject(old);
  c.lastPixelX = previous.x, c.lastPixelY = previous.y, c.havePixel = true;
}

// ---------------------------------------------------------------- cursors --

std::string CAPDraw::FormatPolarValue(const PlotCurve& c, double re, double im, bool secondForm) const {
  char a[64], b[64];
  auto trimmed = [](const char* text) {
    std::string s = text;
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  };
  // For 3+4j on chart kind 1 the second form is magnitude 5 and an angle of about 53.13 degrees.
  if (secondForm && c.chartKind == 1) {
    FormatNumber(a, std::hypot(re, im), c.valueFormat[1], 0);
    FormatNumber(b, std::atan2(im, re) * kDegreesPerRadian, c.valueFormat[1], 0);
    return trimmed(a) + " " + trimmed(b) + "\xB0";
  }
  if (secondForm && c.chartKind == 2) ImpedanceOfReflection(re, im, &re, &im);
  FormatNumber(a, re, c.valueFormat[1], 0);
  FormatNumber(b, im, c.valueFormat[1], 0);
  // Only the plus sign is added here, since a negative imaginary part brings its own minus. The
  // test uses the converted value when the impedance was asked for.
  return trimmed(a) + (im >= 0 ? "+" : "") + trimmed(b) + "j";
}

// Gives six cells in a fixed order: for each of the two cursors the run value, the real and
// imaginary parts, then the second form from FormatPolarValue.
std::vector<std::string> CAPDraw::ChartCursorTexts(const PlotCurve& c) const {
  std::vector<std::string> cells;
  for (int k = 0; k < 2; ++k) {
    char f[64];
    FormatNumber(f, c.cursorRun[k], c.valueFormat[0], 0);
    std::string run = f;
    run.erase(0, run.find_first_not_of(' '));
    run.erase(run.find_last_not_of(' ') + 1);
    cells.push_back(run);
    cells.push_back(FormatPolarValue(c, c.cursorX[k], c.cursorY[k], false));
    cells.push_back(FormatPolarValue(c, c.cursorX[k], c.cursorY[k], true));
  }
  return cells;
}

// Draws with the pen the caller has selected and sets a hollow brush, so the circles and the box
// leave what lies under them visible.
void CAPDraw::DrawChartCursor(DrawContext& dc, const PlotCurve& c, int k, int box) {
  platform::CDC* d = dc.DC();
  const int x = c.ValueToPixel(0, c.cursorX[k]), y = c.ValueToPixel(1, c.cursorY[k]);
  const int cx = int(c.centreX), cy = int(c.centreY);
  d->SelectStockObject(platform::NULL_BRUSH);
  if (c.chartKind == 1) {
    // The circle about the centre through the point.
    const double r = std::hypot(x - c.centreX, y - c.centreY);
    if (r <= c.radius) d->Ellipse(int(cx - r), int(cy - r), int(cx + r), int(cy + r));
  } else {
    // The circle of the point's resistance.
    double zr = 0.0, zi = 0.0;
    ImpedanceOfReflection(c.cursorX[k], c.cursorY[k], &zr, &zi);
    const CRect box = SmithResistanceCircleRect(c, zr);
    // A reflection beyond the rim has negative resistance and a circle larger than the chart; at
    // -0.5 the radius is 2R and nothing is drawn.
    if (zr > -1.0 && box.Width() > 0 && box.Width() <= 2 * c.radius + 1) d->Ellipse(box.left, box.top, box.right, box.bottom);
  }
  if (horizontalCursor[std::clamp(ViewAnalysis(), 0, 2)] && c.InsideChart(x, y)) {
    if (c.chartKind == 1) {
      // The radial line through the point to the rim.
      const double a = std::atan2(y - c.centreY, x - c.centreX);
      // The angle was taken from pixel offsets, so y already points down and the sine is added,
      // not subtracted.
      d->MoveTo(cx, cy);
      d->LineTo(int(cx + c.radius * std::cos(a)), int(cy + c.radius * std::sin(a)));
    } else {
      double zr = 0.0, zi = 0.0;
      ImpedanceOfReflection(c.cursorX[k], c.cursorY[k], &zr, &zi);
      CRect box;
      CPoint meeting, rightmost;
      // A reactance of 0 has no circle; its curve is the horizontal diameter, drawn in the else
      // branch.
      if (SmithReactanceCircleRect(c, zi, &box, &meeting, &rightmost)) {
        if (zi >= 0) d->Arc(box, meeting, rightmost);
        else d->Arc(box, rightmost, meeting);
      } else {
        d->MoveTo(int(cx - c.radius), cy);
        d->LineTo(int(cx + c.radius), cy);
      }
    }
  }
  // The box about the point when it lies within the chart grown by the
  // box (the left cursor's one pixel larger).
  const int grow = k == 0 ? box : box - 1, s = k == 0 ? box + 1 : box;
  if (std::hypot(x - c.centreX, y - c.centreY) <= c.radius + grow) d->Rectangle(x - s - 1, y - s - 1, x + s + 2, y + s + 2);
}

}  // namespace kv
