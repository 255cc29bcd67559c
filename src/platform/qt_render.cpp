// Drawing with the toolkit's painter on a backing image or a PDF printer
// page, following the rules of the device context: outlines exclude the
// right and bottom edge of filled shapes, one-pixel pens are cosmetic, and
// the raster modes XOR and NOT work on the pixels already there.
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QFile>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegion>
#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <vector>

#include "platform/font_list.h"
#include "platform/print_dialog.h"
#include "platform/program_folder.h"
#include "platform/qt_devices.h"

namespace kv::platform {
namespace {

// A COLORREF holds red in its lowest byte, the opposite order to QRgb, so the channels are passed
// one by one and not as a single number.
QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Text is Latin-1, one character per byte, so a multi-byte encoding would come out as several
// characters.
QString ToQString(std::string_view s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

}  // namespace

// Drawing and measuring both build their font here, so an extent measured with a LogFont matches
// the text later drawn with it. Sizes are set in pixels and therefore do not depend on the
// resolution of the device.
QFont MakeQtFont(const LogFont& lf) {
  QFont font(QString::fromStdString(MapFontFace(lf.faceName)));
  // Height 0 falls back to an 11-pixel character. A cell height of 20 gives (20 * 87 + 50) / 100 =
  // 17 pixels, while -20 gives exactly 20.
  int h = lf.height == 0 ? -11 : lf.height;
  // A negative height is the character height; a positive one the cell
  // height, of which about 87% is the character.
  int pixels = h < 0 ? -h : std::max(1, (h * 87 + 50) / 100);
  font.setPixelSize(std::max(1, pixels));
  // Weight 0 means no preference and becomes 400, the normal weight; other values are held within
  // 100 to 900.
  font.setWeight(QFont::Weight(std::clamp(lf.weight == 0 ? 400 : lf.weight, 100, 900)));
  font.setItalic(lf.italic);
  font.setUnderline(lf.underline);
  font.setStrikeOut(lf.strikeOut);
  // A width of half the pixel size counts as unstretched: width 8 at 16 pixels gives 100, width 4
  // gives 50. Width 0 keeps the natural proportions of the face.
  if (lf.width > 0) font.setStretch(std::clamp(lf.width * 100 * 2 / std::max(1, pixels), 25, 400));
  font.setStyleStrategy(QFont::PreferDefault);
  return font;
}

namespace {

// Dash patterns of cosmetic styled pens, in pixels (dash, gap, ...).
QList<qreal> DashPattern(int style) {
  // The mask drops the geometric, cap and join bits, so a wide dashed pen finds the same pattern
  // as a thin one. An empty list means a solid line.
  switch (style & PS_STYLE_MASK) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    default: return {};
  }
}

// Shared drawing code of the image and page devices. The painter stays open between calls, so the
// shape, fill and text methods first call Begin, which replaces the origin, clip and raster mode
// left by the call before. A subclass creates the paint device itself and must set device_ before
// anything is drawn or measured.
class QtRenderDevice : public RenderDevice {
 public:
  QtRenderDevice(PixelImage* image, QPaintDevice* device, int technology)
      : image_(image), device_(device), technology_(technology) {}
  ~QtRenderDevice() override {
    if (painter_.isActive()) painter_.end();
  }

  void Polyline(const DcState& s, const CPoint* points, int count) override {
    // The tests run in this order so that the painter is not opened for a line that would leave no
    // mark.
    if (s.pen.IsNull() || s.rop2 == R2_NOP || !Begin(s)) return;
    QPolygon poly;
    for (int i = 0; i < count; ++i) poly << QPoint(points[i].x, points[i].y);
    ApplyPen(s);
    painter_.setBrush(Qt::NoBrush);
    painter_.drawPolyline(poly);
  }

  // The outline is closed from the last point to the first, and the fill follows the odd-even
  // rule: where the shape overlaps itself twice, the overlap stays unfilled.
  void Polygon(const DcState& s, const CPoint* points, int count) override {
    if (s.rop2 == R2_NOP || !Begin(s)) return;
    QPolygon poly;
    for (int i = 0; i < count; ++i) poly << QPoint(points[i].x, points[i].y);
    ApplyBrush(s, s.brush);
    ApplyPen(s);
    painter_.drawPolygon(poly);
  }

  void Rectangle(const DcState& s, const CRect& r) override {
    if (s.rop2 == R2_NOP || !Begin(s)) return;
    // The toolkit's one-pixel outline of a box of width w covers w + 1 pixels, so the box is made
    // one smaller. For left 0 and right 10 the width is 9 and pixels 0 to 9 are drawn, leaving out
    // 10.
    QRect q(r.left, r.top, r.Width() - 1, r.Height() - 1);
    if (s.pen.IsNull()) {
      // Without an outline the fill stops one pixel short on the right and bottom.
      if (s.brush.kind != BrushKind::Null) FillArea(s, s.brush, QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
      return;
    }
    ApplyBrush(s, s.brush);
    ApplyPen(s);
    // A wide or geometric pen is centred on the edge, so it takes the full box and spreads about
    // half its width to either side.
    if (!IsCosmetic(s.pen)) q = QRect(r.left, r.top, r.Width(), r.Height());
    painter_.drawRect(q);
  }

  void Ellipse(const DcState& s, const CRect& r) override {
    if (s.rop2 == R2_NOP || !Begin(s)) return;
    ApplyBrush(s, s.brush);
    ApplyPen(s);
    painter_.drawEllipse(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
  }

  void RoundRect(const DcState& s, const CRect& r, CSize corner) override {
    if (s.rop2 == R2_NOP || !Begin(s)) return;
    // The corner ellipse never exceeds the box; a zero-sized one leaves square corners.
    QRectF box(r.left, r.top, r.Width() - 1, r.Height() - 1);
    // The corner is given as the full size of its ellipse, so it is halved to a radius. A corner
    // 20 wide on a box 12 wide is first cut to 12 and gives a radius of 6.
    double rx = std::clamp(std::abs(corner.cx), 0, r.Width()) / 2.0;
    double ry = std::clamp(std::abs(corner.cy), 0, r.Height()) / 2.0;
    ApplyBrush(s, s.brush);
    ApplyPen(s);
    painter_.drawRoundedRect(box, rx, ry, Qt::AbsoluteSize);
  }

  // Kind 0 is an open arc, which is not filled, 1 is a pie and any other value a chord. The curve
  // runs counter-clockwise from the ray through `start` to the ray through `end`; the points need
  // not lie on the ellipse, as only their direction counts.
  void ArcShape(const DcState& s, int kind, const CRect& r, CPoint start, CPoint end) override {
    if (s.rop2 == R2_NOP || !Begin(s)) return;
    QRectF box(r.left, r.top, r.Width() - 1, r.Height() - 1);
    QPointF c = box.center();
    // Radial points give the angles; y grows downwards on the device.
    double a0 = std::atan2(c.y() - start.y, start.x - c.x()) * 180.0 / M_PI;
    double a1 = std::atan2(c.y() - end.y, end.x - c.x()) * 180.0 / M_PI;
    double span = a1 - a0;
    // Keeps the direction counter-clockwise: from 180 to 90 degrees the difference is -90 and
    // becomes 270. Equal directions give 0 and so the whole ellipse.
    if (span <= 0) span += 360.0;
    // The toolkit counts angles in sixteenths of a degree, so a quarter turn is 90 * 16 = 1440.
    int qa0 = int(std::lround(a0 * 16)), qspan = int(std::lround(span * 16));
    ApplyPen(s);
    if (kind == 0) {
      painter_.setBrush(Qt::NoBrush);
      painter_.drawArc(box, qa0, qspan);
    } else {
      ApplyBrush(s, s.brush);
      if (kind == 1) painter_.drawPie(box, qa0, qspan);
      else painter_.drawChord(box, qa0, qspan);
    }
  }

  void FillRect(const DcState& s, const CRect& r, const BrushSpec& brush) override {
    if (!Begin(s)) return;
    // Begin has set the mode from rop2, which applies to pens and shapes; a plain fill must cover
    // what is there. Unlike Rectangle without a pen, the fill takes the full width and height.
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    FillArea(s, brush, QRect(r.left, r.top, r.Width(), r.Height()));
  }

  void InvertRect(const DcState& s, const CRect& r) override {
    if (!Begin(s)) return;
    // XOR with white turns a channel value v into 255 - v, so inverting the same area twice
    // restores it.
    painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter_.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), QColor(255, 255, 255));
  }

  void TextOut(const DcState& s, int x, int y, std::string_view text) override {
    if (!Begin(s)) return;
    QFont font = MakeQtFont(s.font);
    painter_.setFont(font);
    QFontMetrics fm(font, device_);
    QString q = ToQString(text);
    int w = fm.horizontalAdvance(q), h = fm.height();
    int dx = 0, dy = 0;
    // The masks cut out the horizontal and the vertical group. The values are compared whole
    // because TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM; a test of
    // single bits would confuse them.
    unsigned h_align = s.textAlign & 6, v_align = s.textAlign & 24;
    if (h_align == TA_CENTER) dx = -w / 2;
    else if (h_align == TA_RIGHT) dx = -w;
    if (v_align == TA_BOTTOM) dy = -h;
    else if (v_align == TA_BASELINE) dy = -fm.ascent();
    painter_.save();
    // With the reference point moved to the origin, the rotation turns about it, and the alignment
    // offsets dx and dy turn with the text.
    painter_.translate(x, y);
    // Escapement is in tenths of a degree counter-clockwise, while the painter turns clockwise:
    // 900 becomes -90.
    if (s.font.escapement) painter_.rotate(-s.font.escapement / 10.0);
    ApplyRop(s);
    if (s.bkMode == OPAQUE) painter_.fillRect(QRect(dx, dy, w, h), Colour(s.bkColor));
    painter_.setPen(Colour(s.textColor));
    // The painter wants the baseline, so the ascent is added to the top of the text. With
    // TA_BASELINE the two cancel and the baseline lies exactly on y.
    painter_.drawText(QPoint(dx, dy + fm.ascent()), q);
    painter_.restore();
  }

  // With DT_CALCRECT the text is only measured: `rect` gets the needed size, its top left corner
  // stays, and the painter is not touched. Otherwise the text is drawn and `rect` is left alone.
  // The result is the text height, or 0 when drawing cannot begin.
  int DrawText(const DcState& s, std::string_view text, CRect& rect, unsigned format) override {
    QFont font = MakeQtFont(s.font);
    int flags = 0;
    if (format & DT_CENTER) flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT) flags |= Qt::AlignRight;
    else flags |= Qt::AlignLeft;
    // Vertical centring and bottom alignment count only together with DT_SINGLELINE; text of
    // several lines starts at the top.
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) flags |= Qt::AlignVCenter;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) flags |= Qt::AlignBottom;
    else flags |= Qt::AlignTop;
    if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    if (format & DT_SINGLELINE) flags |= Qt::TextSingleLine;
    if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
    // Unless DT_NOPREFIX is given, an ampersand is not shown but underlines the character after
    // it.
    if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    if (format & DT_NOCLIP) flags |= Qt::TextDontClip;
    QString q = ToQString(text);
    QFontMetrics fm(font, device_);
    QRect box(rect.left, rect.top, rect.Width(), rect.Height());
    if (format & DT_CALCRECT) {
      // Only word-broken text is limited by the width of `rect`; other text is measured in a box
      // too large to matter. Alignment is removed because only the size is wanted.
      QRect needed = fm.boundingRect(QRect(rect.left, rect.top, (format & DT_WORDBREAK) ? rect.Width() : 100000, 100000),
                                     flags & ~(Qt::AlignHCenter | Qt::AlignRight | Qt::AlignVCenter | Qt::AlignBottom), q);
      rect.right = rect.left + needed.width();
      rect.bottom = rect.top + needed.height();
      return needed.height();
    }
    if (!Begin(s)) return 0;
    painter_.setFont(font);
    ApplyRop(s);
    QRect used = fm.boundingRect(box, flags, q);
    // The opaque ground covers just the area the text takes, not the whole box.
    if (s.bkMode == OPAQUE) painter_.fillRect(used, Colour(s.bkColor));
    painter_.setPen(Colour(s.textColor));
    painter_.drawText(box, flags, q);
    return used.height();
  }

  CSize TextExtent(const LogFont& font, std::string_view text) override {
    QFontMetrics fm(MakeQtFont(font), device_);
    return {fm.horizontalAdvance(ToQString(text)), fm.height()};
  }

  // Without a family the list has one face for each family that has styles. With a family it has
  // all its styles, and for a bitmap style one entry per available size. A family that is not
  // installed gives an empty list.
  std::vector<FontFace> FontFaces(std::string_view family) override {
    std::vector<FontFace> out;
    const QStringList families =
        family.empty() ? QFontDatabase::families() : QStringList{QString::fromStdString(MapFontFace(std::string(family)))};
    const int dpi = device_ ? device_->logicalDpiY() : 96;
    for (const QString& name : families) {
      if (QFontDatabase::isPrivateFamily(name) || !QFontDatabase::families().contains(name)) continue;
      QStringList styles = QFontDatabase::styles(name);
      if (styles.isEmpty()) continue;
      if (family.empty()) {
        // A family stands for itself by its plain style when it has one.
        QString plain = styles.front();
        for (const QString& s : styles)
          if (!QFontDatabase::italic(name, s) && QFontDatabase::weight(name, s) == QFont::Normal) {
            plain = s;
            break;
          }
        styles = {plain};
      }
      const QList<QFontDatabase::WritingSystem> scripts = QFontDatabase::writingSystems(name);
      for (const QString& style : styles) {
        FontFace face;
        face.logFont.faceName = name.toStdString();
        face.logFont.weight = QFontDatabase::weight(name, style);
        face.logFont.italic = QFontDatabase::italic(name, style);
        // A font counts as a symbol font only when it lacks Latin letters, since text fonts may
        // hold symbols as well.
        face.logFont.charSet =
            scripts.contains(QFontDatabase::Symbol) && !scripts.contains(QFontDatabase::Latin) ? SYMBOL_CHARSET : ANSI_CHARSET;
        face.logFont.pitchAndFamily = QFontDatabase::isFixedPitch(name, style) ? FIXED_PITCH : VARIABLE_PITCH;
        face.style = style.toStdString();
        const bool scalable = QFontDatabase::isScalable(name, style);
        face.fontType = scalable ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
        face.logFont.height = 0;
        // Height 0 stands for any size, so a scalable style needs a single entry.
        if (scalable || family.empty()) {
          out.push_back(face);
          continue;
        }
        for (int points : QFontDatabase::pointSizes(name, style)) {
          // Points become pixels, rounded: 10 points at 96 dpi give (960 + 36) / 72 = 13. The
          // minus sign marks a character height, which MakeQtFont uses unchanged.
          face.logFont.height = -std::max(1, (points * dpi + 36) / 72);
          out.push_back(face);
        }
      }
    }
    return out;
  }

  TextMetrics GetTextMetrics(const LogFont& font) override {
    QFont f = MakeQtFont(font);
    QFontMetrics fm(f, device_);
    TextMetrics tm;
    tm.ascent = fm.ascent();
    tm.descent = fm.descent();
    tm.height = fm.height();
    // The part of the line height beyond the character size. pixelSize() is valid here because
    // MakeQtFont sets the size in pixels.
    tm.internalLeading = std::max(0, tm.height - f.pixelSize());
    tm.externalLeading = std::max(0, fm.leading());
    tm.aveCharWidth = fm.averageCharWidth();
    tm.maxCharWidth = fm.maxWidth();
    return tm;
  }

  void SetPixel(const DcState& s, int x, int y, COLORREF color) override {
    if (image_) {
      // Writing past the painter also bypasses its translation and clip, so both are applied by
      // hand. The clip region is in device coordinates and is tested after the origin is added.
      int dx = x + s.origin.x, dy = y + s.origin.y;
      if (image_->Contains(dx, dy) && (!s.clipped || s.clip.PtInRegion(dx, dy))) {
        if (painter_.isActive()) painter_.end();  // write the pixel directly
        image_->SetPixel(dx, dy, PixelImage::FromColor(color));
      }
      return;
    }
    if (!Begin(s)) return;
    painter_.setPen(QPen(Colour(color), 1));
    painter_.drawPoint(x, y);
  }

  // The source as the device draws it: on a monochrome printer every colour
  // but white is black.
  QImage SourceImage(const PixelImage& source) const {
    // Wraps the source's memory without copying it, so in the colour case the returned image is
    // usable only while `source` exists and keeps its pixels.
    QImage src(reinterpret_cast<const uchar*>(source.Bits()), source.Width(), source.Height(), source.BytesPerLine(),
               QImage::Format_RGB32);
    if (!monochrome_) return src;
    // Works on a copy, so the caller's image keeps its colours.
    src = src.copy();
    for (int y = 0; y < src.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(src.scanLine(y));
      for (int x = 0; x < src.width(); ++x)
        if ((line[x] & 0xffffff) != 0xffffff) line[x] = qRgb(0, 0, 0);
    }
    return src;
  }

  // The pixels are drawn through a clip of the source's pixels not of the
  // transparent colour, not as an image with a mask: a masked image,
  // enlarged on a printer page, comes out blurred and faint.
  void TransparentBlit(const DcState& s, const CRect& dest, const PixelImage& source, const CRect& sourceRect,
                       COLORREF transparent) override {
    if (!Begin(s) || sourceRect.Width() <= 0 || sourceRect.Height() <= 0) return;
    // The top byte of a 32-bit pixel carries no colour and is left out of the comparison.
    const std::uint32_t key = PixelImage::FromColor(transparent) & 0xffffff;
    std::vector<QRect> runs;  // rows of runs, top to bottom, left to right
    for (int y = sourceRect.top; y < sourceRect.bottom; ++y)
      for (int x = sourceRect.left; x < sourceRect.right;) {
        // In a row K a b K c, with K the transparent colour, the scan yields one run at 1 of
        // length 2 and one at 4 of length 1.
        if ((source.Pixel(x, y) & 0xffffff) == key) {
          ++x;
          continue;
        }
        const int start = x;
        while (x < sourceRect.right && (source.Pixel(x, y) & 0xffffff) != key) ++x;
        runs.emplace_back(start, y, x - start, 1);
      }
    if (runs.empty()) return;
    QRegion shown;
    // setRects needs rectangles sorted by row and column that neither overlap nor touch sideways.
    // The scan order gives this, and neighbouring runs have at least one transparent pixel between
    // them.
    shown.setRects(runs.data(), int(runs.size()));
    painter_.save();
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Maps source pixels to the destination, so that clip and image can both be given in source
    // coordinates. With dest.left 100, sourceRect.left 8 and a doubling in width, source column 10
    // lands at 100 + (10 - 8) * 2 = 104.
    painter_.translate(dest.left, dest.top);
    painter_.scale(double(dest.Width()) / sourceRect.Width(), double(dest.Height()) / sourceRect.Height());
    painter_.translate(-sourceRect.left, -sourceRect.top);
    // Set after the transform, as the region is in source pixels. Intersecting keeps the clip that
    // Begin has set.
    painter_.setClipRegion(shown, Qt::IntersectClip);
    // The runs come from the original colours. On a monochrome device this image has lost them,
    // and the transparent colour could no longer be told from the others.
    const QImage src = SourceImage(source);
    painter_.drawImage(QPoint(sourceRect.left, sourceRect.top), src,
                       QRect(sourceRect.left, sourceRect.top, sourceRect.Width(), sourceRect.Height()));
    painter_.restore();
  }

  void Blit(const DcState& s, const CRect& dest, const PixelImage& source, const CRect& sourceRect, unsigned rop) override {
    if (!Begin(s)) return;
    const QImage src = SourceImage(source);
    // The raster operation of the copy replaces the mode Begin took from rop2. Any operation not
    // listed is a plain copy over the destination; the image is scaled when the two rectangles
    // differ in size.
    switch (rop) {
      case SRCINVERT: painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
      case SRCAND: painter_.setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
      case SRCPAINT: painter_.setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
      default: painter_.setCompositionMode(QPainter::CompositionMode_Source); break;
    }
    painter_.drawImage(QRect(dest.left, dest.top, dest.Width(), dest.Height()), src,
                       QRect(sourceRect.left, sourceRect.top, sourceRect.Width(), sourceRect.Height()));
  }

  // An index not listed answers 0. Printable and physical size are the same here; PageRenderDevice
  // tells them apart.
  int GetDeviceCaps(int index) override {
    switch (index) {
      case TECHNOLOGY: return technology_;
      case NUMCOLORS: return -1;
      case RASTERCAPS: return 0;
      case BITSPIXEL: return 32;
      case LOGPIXELSX: return device_->logicalDpiX();
      case LOGPIXELSY: return device_->logicalDpiY();
      case HORZRES: case PHYSICALWIDTH: return device_->width();
      case VERTRES: case PHYSICALHEIGHT: return device_->height();
      case HORZSIZE: return device_->widthMM();
      case VERTSIZE: return device_->heightMM();
      default: return 0;
    }
  }

  PixelImage* Image() override { return image_; }

 protected:
  // Opens the painter if needed and loads origin, clip and raster mode from `s`. Pen, brush and
  // font are left to the caller. False means the painter could not start and nothing may be drawn.
  bool Begin(const DcState& s) {
    if (!painter_.isActive()) {
      if (!painter_.begin(device_)) return false;
      painter_.setRenderHint(QPainter::Antialiasing, false);
    }
    painter_.resetTransform();
    painter_.translate(s.origin.x, s.origin.y);
    painter_.setBrushOrigin(0, 0);
    if (s.clipped) {
      // The painter moves the clip by the origin just set, but the region is already in device
      // coordinates, so it is shifted back first. With origin 10, a clip edge at 30 is passed as
      // 20 and lands at 30 again.
      painter_.setClipRegion(ToRegion(s.clip).translated(-s.origin.x, -s.origin.y));
    } else {
      painter_.setClipping(false);
    }
    ApplyRop(s);
    return true;
  }

  // Combines the parts in their stored order, which matters for RGN_DIFF and RGN_COPY; the latter
  // drops all that came before. A part with a nested region is resolved by recursion, and a region
  // without parts is empty.
  static QRegion ToRegion(const CRgn& rgn) {
    QRegion result;
    for (const CRgn::Part& p : rgn.parts) {
      QRegion part = p.sub ? ToRegion(*p.sub)
                           : QRegion(QRect(p.rect.left, p.rect.top, p.rect.Width(), p.rect.Height()),
                                     p.ellipse ? QRegion::Ellipse : QRegion::Rectangle);
      switch (p.mode) {
        case RGN_COPY: result = part; break;
        case RGN_OR: result = result.united(part); break;
        case RGN_AND: result = result.intersected(part); break;
        case RGN_XOR: result = result.xored(part); break;
        case RGN_DIFF: result = result.subtracted(part); break;
      }
    }
    return result;
  }

  // Modes not listed paint normally. R2_BLACK and R2_WHITE get their effect from PenColor, and the
  // shape methods return before drawing for R2_NOP.
  void ApplyRop(const DcState& s) {
    switch (s.rop2) {
      case R2_XORPEN: painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
      case R2_NOTXORPEN: painter_.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination); break;
      case R2_NOT: painter_.setCompositionMode(QPainter::RasterOp_NotDestination); break;
      default: painter_.setCompositionMode(QPainter::CompositionMode_SourceOver); break;
    }
  }

  // A monochrome printer draws every colour but white in black.
  QColor Colour(COLORREF c) const {
    return monochrome_ && (c & 0xffffff) != 0xffffff ? QColor(Qt::black) : ToQColor(c);
  }

  static bool IsCosmetic(const PenSpec& pen) { return !(pen.style & PS_GEOMETRIC) && pen.width <= 1; }

  // Solid brushes take their colour from here too, so outline and fill follow the raster mode
  // together. For R2_NOT the colour has no effect, as the result comes from the pixels already
  // there.
  QColor PenColor(const DcState& s, COLORREF c) const {
    if (s.rop2 == R2_BLACK) return Qt::black;
    if (s.rop2 == R2_WHITE || s.rop2 == R2_NOT) return Qt::white;
    return Colour(c);
  }

  void ApplyPen(const DcState& s) {
    const PenSpec& p = s.pen;
    if (p.IsNull()) {
      painter_.setPen(Qt::NoPen);
      return;
    }
    QPen pen(PenColor(s, p.color));
    pen.setWidth(std::max(1, p.width));
    if (IsCosmetic(p)) {
      pen.setCapStyle(Qt::FlatCap);
      pen.setJoinStyle(Qt::MiterJoin);
      QList<qreal> dashes = DashPattern(p.style);
      if (!dashes.isEmpty()) pen.setDashPattern(dashes);
    } else {
      int cap = p.style & PS_ENDCAP_MASK, join = p.style & PS_JOIN_MASK;
      // A pen with neither flat nor square caps gets round ones, and joins likewise. This also
      // holds for a plain pen wider than one pixel, which IsCosmetic turns away.
      pen.setCapStyle(cap == PS_ENDCAP_FLAT ? Qt::FlatCap : cap == PS_ENDCAP_SQUARE ? Qt::SquareCap : Qt::RoundCap);
      pen.setJoinStyle(join == PS_JOIN_MITER ? Qt::MiterJoin : join == PS_JOIN_BEVEL ? Qt::BevelJoin : Qt::RoundJoin);
      QList<qreal> dashes = DashPattern(p.style);
      if (!dashes.isEmpty()) {
        // The toolkit measures dashes in pen widths, so the pixel lengths are divided by the
        // width: 18 at width 3 becomes 6, again 18 pixels. The lower limit keeps a dot at least as
        // long as the pen is wide: 3 at width 6 gives 1, not 0.5.
        for (qreal& d : dashes) d = std::max<qreal>(1, d / std::max(1, p.width));
        pen.setDashPattern(dashes);
      }
    }
    painter_.setPen(pen);
  }

  QBrush MakeBrush(const DcState& s, const BrushSpec& b) const {
    switch (b.kind) {
      case BrushKind::Null: return Qt::NoBrush;
      case BrushKind::Solid: return QBrush(PenColor(s, b.color));
      case BrushKind::Pattern: {
        QImage tile(8, 8, QImage::Format_RGB32);
        // The pattern has no colours of its own: set bits take the text colour and clear bits the
        // background colour in force when the brush is used. The highest bit of a row is its
        // leftmost pixel.
        QRgb fg = Colour(s.textColor).rgb(), bg = Colour(s.bkColor).rgb();
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x) tile.setPixel(x, y, (b.pattern[y] & (0x80 >> x)) ? fg : bg);
        return QBrush(tile);
      }
    }
    return Qt::NoBrush;
  }

  void ApplyBrush(const DcState& s, const BrushSpec& b) { painter_.setBrush(MakeBrush(s, b)); }

  void FillArea(const DcState& s, const BrushSpec& b, const QRect& r) {
    if (b.kind == BrushKind::Null) return;
    painter_.fillRect(r, MakeBrush(s, b));
  }

  bool monochrome_ = false;
  // Null for page devices; SetPixel uses this to choose between writing to memory and drawing a
  // point.
  PixelImage* image_;
  // Not owned here; it points to a member of the subclass or to an object the subclass holds.
  QPaintDevice* device_;
  int technology_;
  QPainter painter_;
};

// Draws straight into the memory of a PixelImage, so results show there without copying back.
// Address, size and line length are taken once, at construction; the image must outlive the device
// and keep its buffer in place.
class ImageRenderDevice : public QtRenderDevice {
 public:
  explicit ImageRenderDevice(PixelImage& image)
      : QtRenderDevice(&image, nullptr, DT_RASDISPLAY),
        qimage_(reinterpret_cast<uchar*>(image.Bits()), image.Width(), image.Height(), image.BytesPerLine(),
                QImage::Format_RGB32) {
    qimage_.setDotsPerMeterX(3780);  // 96 dpi, as the screen
    qimage_.setDotsPerMeterY(3780);
    // Set only now because qimage_ does not exist yet while the base class is constructed.
    device_ = &qimage_;
  }
  ~ImageRenderDevice() override {
    // qimage_ is destroyed before the base destructor runs, so the painter has to let go of it
    // here.
    if (painter_.isActive()) painter_.end();
  }

 private:
  QImage qimage_;
};

// The PDF file: remembers a write the file system refused (no space, a
// size limit), which the buffered file would forget by the next call.
class CheckedFile : public QFile {
 public:
  bool Failed() const { return failed_; }
  // Opened once, for the whole document; never in the program's installation.
  bool OpenForWriting() {
    // StartPage calls this for each page and EndDoc once more; an open file is accepted as it is,
    // which keeps the pages already written.
    if (isOpen()) return true;
    if (IsInReadOnlyProgramFolder(fileName().toStdString())) {
      // Leaves the reason where a refused system call would leave it.
      errno = EACCES;
      return false;
    }
    return open(QIODevice::WriteOnly | QIODevice::Truncate);
  }

 protected:
  qint64 writeData(const char* data, qint64 length) override {
    const qint64 written = QFile::writeData(data, length);
    // Catches a partial write as well as the -1 of a failed one. The flag is not cleared again, so
    // a later successful write cannot hide the loss.
    if (written != length) failed_ = true;
    return written;
  }

 private:
  bool failed_ = false;
};

// A printer document: the pages of a system printer, or of a PDF file when
// no printer is named. The page set-up gives paper, orientation and margins;
// the device draws in the printable area at kPageDpi dots per inch.
class PageRenderDevice : public QtRenderDevice {
 public:
  // Either printer_ or writer_ is created, and the other methods tell the two cases apart by which
  // one is set. Paper names other than A4 and Legal give Letter.
  PageRenderDevice(const PageSetup& setup, bool margins) : QtRenderDevice(nullptr, nullptr, DT_RASPRINTER) {
    QPageSize::PageSizeId id = QPageSize::Letter;
    if (setup.paper == "A4") id = QPageSize::A4;
    else if (setup.paper == "Legal") id = QPageSize::Legal;
    const CRect& m = setup.margins;
    // Margins come in thousandths of an inch and the layout wants points, 72 to the inch: 500 *
    // 0.072 = 36 points, half an inch.
    const QMarginsF inches = margins ? QMarginsF(m.left * 0.072, m.top * 0.072, m.right * 0.072, m.bottom * 0.072)
                                     : QMarginsF();
    layout_ = QPageLayout(QPageSize(id),
                          setup.orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait,
                          inches, QPageLayout::Point);
    if (!setup.printer.empty()) {
      printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
      printer_->setPrinterName(QString::fromStdString(setup.printer));
      printer_->setResolution(kPageDpi);
      printer_->setFullPage(false);
      printer_->setPageLayout(layout_);
      printer_->setCopyCount(std::max(1, setup.copies));
      // A printer set to grey by default is treated as monochrome even if the set-up does not ask
      // for it.
      monochrome_ = setup.monochrome || QPrinterInfo::printerInfo(printer_->printerName()).defaultColorMode() ==
                                            QPrinter::GrayScale;
      if (monochrome_) printer_->setColorMode(QPrinter::GrayScale);
      device_ = printer_.get();
    } else {
      // Only the name is set; the disk is not touched until StartPage or EndDoc opens the file.
      file_.setFileName(QString::fromStdString(setup.pdfPath));
      writer_ = std::make_unique<QPdfWriter>(&file_);
      writer_->setResolution(kPageDpi);
      writer_->setPageLayout(layout_);
      device_ = writer_.get();
      monochrome_ = setup.monochrome;
    }
  }
  ~PageRenderDevice() override {
    // The painter must end while printer_, writer_ and file_ still exist; they are gone when the
    // base destructor runs.
    if (painter_.isActive()) painter_.end();
  }
  int GetDeviceCaps(int index) override {
    // Sizes come from the page layout, so they can be asked before the first page is started.
    if (index == PHYSICALWIDTH || index == PHYSICALHEIGHT) {
      const QRect full = layout_.fullRectPixels(kPageDpi);
      return index == PHYSICALWIDTH ? full.width() : full.height();
    }
    if (index == HORZRES || index == VERTRES) {
      const QRect paint = layout_.paintRectPixels(kPageDpi);
      return index == HORZRES ? paint.width() : paint.height();
    }
    if (index == LOGPIXELSX || index == LOGPIXELSY) return kPageDpi;
    return QtRenderDevice::GetDeviceCaps(index);
  }
  // The first page opens the document: false when its file cannot be made
  // or the printer refuses it.
  bool StartPage() override {
    if (writer_ && !file_.OpenForWriting()) return false;
    if (printer_ && !printer_->isValid()) return false;
    if (!painter_.isActive()) {
      if (!painter_.begin(device_)) return false;
      // Pictures (a plot drawn as on the screen) keep every pixel.
      painter_.setRenderHint(QPainter::LosslessImageRendering, true);
    }
    // Beginning the painter already provides the first page, so newPage is called from the second
    // on. The cast holds because QPrinter and QPdfWriter both derive from QPagedPaintDevice.
    if (pages_++ > 0 && !static_cast<QPagedPaintDevice*>(device_)->newPage()) return false;
    return true;
  }
  // Nothing is sent here. The page break waits for the next StartPage, so no blank page follows
  // the last one.
  bool EndPage() override { return painter_.isActive(); }
  bool EndDoc() override {
    if (writer_ && !file_.OpenForWriting()) return false;
    if (!painter_.isActive() && !painter_.begin(device_)) return false;  // an empty document still gets its page
    // Ending the painter writes the rest of the document, so it has to come before the flush and
    // the error checks.
    painter_.end();
    if (!writer_) return true;
    // What the file system refused (no space, say) shows only now; a file
    // not written whole is not left behind.
    const bool flushed = !file_.isOpen() || file_.flush();
    file_.close();
    const bool ok = flushed && !file_.Failed() && file_.error() == QFileDevice::NoError;
    if (!ok) file_.remove();
    return ok;
  }
  // The painter ends first, as it still draws on the device. An unfinished PDF is deleted.
  void AbortDoc() override {
    if (painter_.isActive()) painter_.end();
    if (printer_) printer_->abort();
    if (writer_) {
      file_.close();
      file_.remove();
    }
  }

 private:
  QPageLayout layout_;
  std::unique_ptr<QPrinter> printer_;
  // Declared before writer_, which writes to it: members are destroyed in reverse order, so the
  // writer goes first.
  CheckedFile file_;
  std::unique_ptr<QPdfWriter> writer_;
  int pages_ = 0;
};

}  // namespace

// The lookup ignores case, so "Courier New" and "COURIER NEW" both give Liberation Mono. Names not
// in the table are returned as spelled, and an empty one gives Liberation Sans.
std::string MapFontFace(const std::string& face) {
  static const std::map<std::string, std::string> kFaces = {
      {"arial", "Liberation Sans"}, {"ms sans serif", "Liberation Sans"}, {"helv", "Liberation Sans"},
      {"helvetica", "Liberation Sans"}, {"times new roman", "Liberation Serif"}, {"courier new", "Liberation Mono"},
      {"courier", "Liberation Mono"},
  };
  std::string lower = face;
  // tolower is undefined for negative values, which a plain char above 127 can have; hence the
  // unsigned parameter.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  auto it = kFaces.find(lower);
  if (it != kFaces.end()) return it->second;
  return face.empty() ? "Liberation Sans" : face;
}

std::unique_ptr<RenderDevice> MakeImageRenderDevice(PixelImage& image) {
  // The painter cannot begin on an image without pixels, so an empty one is enlarged to a single
  // pixel. This changes the caller's image.
  if (image.IsEmpty()) image.Resize(1, 1);
  return std::make_unique<ImageRenderDevice>(image);
}

std::unique_ptr<RenderDevice> MakePageRenderDevice(const PageSetup& setup) {
  return std::make_unique<PageRenderDevice>(setup, true);
}

// Apart from the path the set-up keeps its defaults, and the margins are left out, so the drawing
// area is the whole sheet.
std::unique_ptr<RenderDevice> MakePdfRenderDevice(const std::string& path) {
  PageSetup setup;
  setup.pdfPath = path;
  return std::make_unique<PageRenderDevice>(setup, false);
}

std::vector<std::string> SystemPrinterNames() {
  // The default printer first.
  const QString chosen = QPrinterInfo::defaultPrinterName();
  std::vector<std::string> names;
  // Without a default printer the list is simply the available ones. The loop skips the default,
  // so it is not listed twice.
  if (!chosen.isEmpty()) names.push_back(chosen.toStdString());
  for (const QString& name : QPrinterInfo::availablePrinterNames())
    if (name != chosen) names.push_back(name.toStdString());
  return names;
}

}  // namespace kv::platform
