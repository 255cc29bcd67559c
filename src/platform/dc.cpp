/*
 * Keeps the drawing state of a device context and passes each drawing call, with a copy of that
 * state, to the attached render device. Resolved makes the copy and turns palette references into
 * plain RGB, so devices never see the references a caller selected. Points go out in logical
 * coordinates beside the viewport origin, while the clip is stored in device coordinates and built
 * up from combined regions. With no device, state and current position still change, and text
 * sizes come from an estimate.
 */
#include "platform/dc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/font_list.h"
#include "platform/window_backend.h"

namespace kv::platform {
namespace {

struct PaletteState {
  PaletteResolver resolver = nullptr;
};
// Built on first use, so a resolver can be installed even while other static objects are still
// being set up.
PaletteState& Palette() {
  static PaletteState state;
  return state;
}

// Region membership, part by part in the order the parts were combined.
bool PartContains(const CRgn::Part& p, int x, int y) {
  // A nested region answers for itself, which leads back here for each of its own parts.
  if (p.sub) return p.sub->PtInRegion(x, y);
  if (!p.ellipse) return p.rect.PtInRect({x, y});
  double a = p.rect.Width() / 2.0, b = p.rect.Height() / 2.0;
  // A box without width or height holds no point, and the divisions below need both halves above
  // zero.
  if (a <= 0 || b <= 0) return false;
  // Tests the pixel's centre. In a box from 0 to 4 both ways (a = b = 2), pixel (0,0) gives 0.75²
  // + 0.75² = 1.125 and is out; pixel (1,0) gives 0.0625 + 0.5625 = 0.625 and is in.
  double dx = (x + 0.5 - (p.rect.left + a)) / a, dy = (y + 0.5 - (p.rect.top + b)) / b;
  return dx * dx + dy * dy <= 1.0;
}

}  // namespace

// Nothing is computed geometrically: the result is the parts of `a` plus one part for `b`, judged
// point by point in PtInRegion. A `b` of several parts is copied whole into a nested region, so
// that its own order of combining stays intact.
int CRgn::CombineRgn(const CRgn& a, const CRgn& b, int mode) {
  std::vector<Part> next = a.parts;
  if (mode == RGN_COPY) next = a.parts;
  else if (b.parts.size() == 1 && !b.parts[0].sub) next.push_back({mode, b.parts[0].ellipse, b.parts[0].rect, nullptr});
  else next.push_back({mode, false, {}, std::make_shared<const CRgn>(b)});
  // Stored last, so this region may itself be `a` or `b`.
  parts = std::move(next);
  return parts.empty() ? 1 : 2;
}

// Runs through the parts from an empty start, so order matters. With A copied, B cut out and C
// added, a point in both B and C ends up inside; with C added before the cut it would end up
// outside.
bool CRgn::PtInRegion(int x, int y) const {
  bool in = false;
  for (const Part& p : parts) {
    bool here = PartContains(p, x, y);
    switch (p.mode) {
      case RGN_COPY: in = here; break;
      case RGN_OR: in = in || here; break;
      case RGN_AND: in = in && here; break;
      case RGN_XOR: in = in != here; break;
      case RGN_DIFF: in = in && !here; break;
    }
  }
  return in;
}

void SetPaletteResolver(PaletteResolver resolver) { Palette().resolver = resolver; }

// Palette references look up their low 16 bits as an index and come out black while no resolver is
// installed. Other colours only lose the bits above their 24 bits of RGB.
COLORREF ResolveColor(COLORREF color) {
  if (!IsPaletteRef(color)) return color & 0xffffff;
  if (Palette().resolver) return Palette().resolver(int(color & 0xffff)) & 0xffffff;
  return RGB(0, 0, 0);
}

CDC::CDC() = default;
CDC::~CDC() = default;

// The context keeps only a pointer, so the image must outlive the attachment. Without a backend
// this still succeeds: drawing does nothing, but GetPixel and the size queries work on the image.
bool CDC::AttachImage(PixelImage& image) {
  image_ = &image;
  device_.reset();
  if (WindowBackend* backend = GetBackend()) device_ = backend->CreateImageDevice(image);
  return true;
}

// Takes over the device. An image given explicitly wins over the one the device reports.
void CDC::AttachDevice(std::unique_ptr<RenderDevice> device, PixelImage* image) {
  device_ = std::move(device);
  image_ = image ? image : (device_ ? device_->Image() : nullptr);
}

// Selected tools, colours, clip and current position stay as they were.
void CDC::Detach() {
  device_.reset();
  image_ = nullptr;
}

bool CDC::CreateCompatibleDC(CDC*) {
  Detach();
  memoryDc_ = true;
  return true;
}

// Without a device the context answers as a 96 dpi, 32 bit raster display the size of its image,
// or of size 0 without one.
int CDC::GetDeviceCaps(int index) const {
  if (device_) return device_->GetDeviceCaps(index);
  switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return 0;
    case LOGPIXELSX: case LOGPIXELSY: return 96;
    case BITSPIXEL: return 32;
    case HORZRES: return image_ ? image_->Width() : 0;
    case VERTRES: return image_ ? image_->Height() : 0;
    default: return 0;
  }
}

CPen CDC::SelectObject(const CPen* pen) {
  CPen old;
  old.spec = state_.pen;
  if (pen) state_.pen = pen->spec;
  return old;
}

CBrush CDC::SelectObject(const CBrush* brush) {
  CBrush old;
  old.spec = state_.brush;
  if (brush) state_.brush = brush->spec;
  return old;
}

CFont CDC::SelectObject(const CFont* font) {
  CFont old(state_.font);
  if (font) state_.font = font->logFont;
  return old;
}

// The null pen and null brush change only the style or kind and leave the other settings, while
// the black and white tools replace the whole spec. Nothing is returned, so a caller who wants the
// old tool back must save it first.
void CDC::SelectStockObject(int which) {
  switch (which) {
    case NULL_PEN: state_.pen.style = PS_NULL; break;
    case BLACK_PEN: state_.pen = PenSpec{}; break;
    case NULL_BRUSH: state_.brush.kind = BrushKind::Null; break;
    case WHITE_BRUSH: state_.brush = BrushSpec{BrushKind::Solid, RGB(255, 255, 255), {}}; break;
    case BLACK_BRUSH: state_.brush = BrushSpec{BrushKind::Solid, RGB(0, 0, 0), {}}; break;
  }
}

// These setters return the value they replace, for the caller to set again later. Colours are
// stored as given; a palette reference is looked up anew at each drawing call.
COLORREF CDC::SetTextColor(COLORREF c) { return std::exchange(state_.textColor, c); }
COLORREF CDC::SetBkColor(COLORREF c) { return std::exchange(state_.bkColor, c); }
int CDC::SetBkMode(int mode) { return std::exchange(state_.bkMode, mode); }
int CDC::SetROP2(int mode) { return std::exchange(state_.rop2, mode); }
unsigned CDC::SetTextAlign(unsigned align) { return std::exchange(state_.textAlign, align); }
CPoint CDC::SetViewportOrg(int x, int y) { return std::exchange(state_.origin, CPoint{x, y}); }

// Works on a copy, so state_ keeps its palette references and follows a later change of the
// palette.
DcState CDC::Resolved() const {
  DcState s = state_;
  s.pen.color = ResolveColor(s.pen.color);
  s.brush.color = ResolveColor(s.brush.color);
  s.textColor = ResolveColor(s.textColor);
  s.bkColor = ResolveColor(s.bkColor);
  return s;
}

// Used for clipping. As the clip is stored after this shift, a later SetViewportOrg does not move
// it.
CRect CDC::ToDevice(const CRect& r) const {
  CRect d = r;
  d.OffsetRect(state_.origin.x, state_.origin.y);
  return d;
}

CPoint CDC::MoveTo(int x, int y) { return std::exchange(current_, CPoint{x, y}); }

// The start point is taken before the position moves, and the position moves even without a
// device, so a chain of LineTo calls stays connected.
bool CDC::LineTo(int x, int y) {
  CPoint points[2] = {current_, {x, y}};
  current_ = {x, y};
  if (device_) device_->Polyline(Resolved(), points, 2);
  return true;
}

// Fewer than two points draw nothing, yet the result is true. The current position is neither used
// nor moved.
bool CDC::Polyline(const CPoint* points, int count) {
  if (device_ && count > 1) device_->Polyline(Resolved(), points, count);
  return true;
}

bool CDC::Polygon(const CPoint* points, int count) {
  if (device_ && count > 1) device_->Polygon(Resolved(), points, count);
  return true;
}

bool CDC::Rectangle(int l, int t, int r, int b) {
  if (device_) device_->Rectangle(Resolved(), {l, t, r, b});
  return true;
}

bool CDC::Ellipse(int l, int t, int r, int b) {
  if (device_) device_->Ellipse(Resolved(), {l, t, r, b});
  return true;
}

bool CDC::RoundRect(int l, int t, int r, int b, int w, int h) {
  if (device_) device_->RoundRect(Resolved(), {l, t, r, b}, {w, h});
  return true;
}

bool CDC::Arc(const CRect& r, CPoint start, CPoint end) {
  if (device_) device_->ArcShape(Resolved(), 0, r, start, end);
  return true;
}

bool CDC::Pie(const CRect& r, CPoint start, CPoint end) {
  if (device_) device_->ArcShape(Resolved(), 1, r, start, end);
  return true;
}

bool CDC::Chord(const CRect& r, CPoint start, CPoint end) {
  if (device_) device_->ArcShape(Resolved(), 2, r, start, end);
  return true;
}

// The brush travels apart from the selected one, which stays selected; its colour must be resolved
// here because Resolved covers only the selected tools.
void CDC::FillRect(const CRect& r, CBrush* brush) {
  if (!device_ || !brush) return;
  DcState s = Resolved();
  BrushSpec b = brush->spec;
  b.color = ResolveColor(b.color);
  device_->FillRect(s, r, b);
}

void CDC::FillSolidRect(const CRect& r, COLORREF color) {
  CBrush brush(color);
  FillRect(r, &brush);
}

void CDC::InvertRect(const CRect& r) {
  if (device_) device_->InvertRect(Resolved(), r);
}

// With TA_UPDATECP the given x and y are ignored. From position (10,20), a text 30 wide is drawn
// at (10,20) and the next one starts at (40,20).
bool CDC::TextOut(int x, int y, std::string_view text) {
  if (state_.textAlign & TA_UPDATECP) {
    x = current_.x;
    y = current_.y;
    current_.x += GetTextExtent(text).cx;
  }
  if (device_) device_->TextOut(Resolved(), x, y, text);
  return true;
}

// Without a device the text counts as one unwrapped line, and `rect` changes only with
// DT_CALCRECT.
int CDC::DrawText(std::string_view text, CRect& rect, unsigned format) {
  if (device_) return device_->DrawText(Resolved(), text, rect, format);
  CSize size = GetTextExtent(text);
  if (format & DT_CALCRECT) {
    rect.right = rect.left + size.cx;
    rect.bottom = rect.top + size.cy;
  }
  return size.cy;
}

CSize CDC::GetTextExtent(std::string_view text) {
  if (device_) return device_->TextExtent(state_.font, text);
  // Without a device: a proportional estimate, enough for layout arithmetic.
  int h = std::abs(state_.font.height ? state_.font.height : 11);
  // For a font height of -11, h is 11: each byte counts 6 wide and the line is 12 high, so "Hello"
  // measures 30 by 12.
  return {int(text.size()) * (h * 55 / 100), h * 115 / 100};
}

// The default for a device with no font list. It is defined here because the header only declares
// FontFace, and a vector of it needs the full type.
std::vector<FontFace> RenderDevice::FontFaces(std::string_view) { return {}; }

// `widths` needs room for last - first + 1 entries; the width of `first` goes to entry 0.
bool CDC::GetCharWidth(unsigned first, unsigned last, int* widths) {
  if (last < first || last > 255 || !widths) return false;
  for (unsigned c = first; c <= last; ++c) {
    const char one = char(c);
    widths[c - first] = GetTextExtent(std::string_view(&one, 1)).cx;
  }
  return true;
}

// The count includes the call whose false answer ended the listing. Without a device it is 0.
int EnumFontFamilies(CDC& dc, std::string_view family, const std::function<bool(const FontFace&)>& proc) {
  if (!dc.Device()) return 0;
  int calls = 0;
  for (const FontFace& face : dc.Device()->FontFaces(family)) {
    ++calls;
    if (!proc(face)) break;
  }
  return calls;
}

TextMetrics CDC::GetTextMetrics() {
  if (device_) return device_->GetTextMetrics(state_.font);
  TextMetrics tm;
  int h = std::abs(state_.font.height ? state_.font.height : 11);
  tm.ascent = h * 9 / 10;
  // The remainder, so that ascent and descent add up to the height GetTextExtent estimates: for h
  // = 11, 9 + 3 = 12.
  tm.descent = h * 115 / 100 - tm.ascent;
  tm.height = tm.ascent + tm.descent;
  tm.internalLeading = tm.height - h;
  tm.aveCharWidth = h * 55 / 100;
  tm.maxCharWidth = h;
  return tm;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
  if (device_) device_->SetPixel(Resolved(), x, y, ResolveColor(color));
  return color;
}

// Reads the image directly and ignores the clip. 0xffffffff, which no RGB colour equals, reports a
// missing image or a point outside it.
COLORREF CDC::GetPixel(int x, int y) const {
  if (!image_) return 0xffffffffu;
  x += state_.origin.x;
  y += state_.origin.y;
  if (!image_->Contains(x, y)) return 0xffffffffu;
  return PixelImage::ToColor(image_->Pixel(x, y));
}

bool CDC::BitBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, unsigned rop) {
  if (!device_) return false;
  // Inverting needs no source, so it comes before the source check.
  if (rop == DSTINVERT) {
    InvertRect({x, y, x + w, y + h});
    return true;
  }
  if (!source || !source->image_) return false;
  // The source origin is added here because the device receives only the source's image, not its
  // state. The destination stays logical, as its own origin travels with Resolved.
  CRect from{sx + source->state_.origin.x, sy + source->state_.origin.y, 0, 0};
  from.right = from.left + w;
  from.bottom = from.top + h;
  device_->Blit(Resolved(), {x, y, x + w, y + h}, *source->image_, from, rop);
  return true;
}

bool CDC::DrawImage(int x, int y, const PixelImage& image, unsigned rop) {
  if (!device_) return false;
  device_->Blit(Resolved(), {x, y, x + image.Width(), y + image.Height()}, image, {0, 0, image.Width(), image.Height()}, rop);
  return true;
}

bool CDC::DrawImage(const CRect& dest, const PixelImage& image) {
  if (!device_ || image.IsEmpty() || dest.IsRectEmpty()) return false;
  device_->Blit(Resolved(), dest, image, {0, 0, image.Width(), image.Height()}, SRCCOPY);
  return true;
}

bool CDC::DrawImage(const CRect& dest, const PixelImage& image, COLORREF transparent) {
  if (!device_ || image.IsEmpty() || dest.IsRectEmpty()) return false;
  device_->TransparentBlit(Resolved(), dest, image, {0, 0, image.Width(), image.Height()}, ResolveColor(transparent));
  return true;
}

bool CDC::GetClipRgn(CRgn& region) const {
  if (!state_.clipped) return false;
  region = state_.clip;
  return true;
}

void CDC::SelectClipRect(const CRect* rect) {
  if (!rect) {
    state_.clipped = false;
    state_.clip = CRgn();
    return;
  }
  CRect d = ToDevice(*rect);
  state_.clip.CreateRectRgn(d.left, d.top, d.right, d.bottom);
  state_.clipped = true;
}

// Unlike SelectClipRect, this takes the region as it is, already in device coordinates.
void CDC::SelectClipRgn(const CRgn* region) {
  if (!region) {
    SelectClipRect(nullptr);
    return;
  }
  state_.clip = *region;
  state_.clipped = true;
}

// With no clip set, everything is visible, so the intersection is the rectangle itself.
void CDC::IntersectClipRect(const CRect& rect) {
  if (!state_.clipped) {
    SelectClipRect(&rect);
    return;
  }
  CRgn r;
  CRect d = ToDevice(rect);
  r.CreateRectRgn(d.left, d.top, d.right, d.bottom);
  CRgn combined;
  combined.CombineRgn(state_.clip, r, RGN_AND);
  state_.clip = combined;
}

void CDC::ExcludeClipRect(const CRect& rect) {
  CRgn base;
  if (state_.clipped) base = state_.clip;
  else base.CreateRectRgn(-32768, -32768, 32767, 32767);
  CRgn r;
  CRect d = ToDevice(rect);
  r.CreateRectRgn(d.left, d.top, d.right, d.bottom);
  CRgn combined;
  combined.CombineRgn(base, r, RGN_DIFF);
  state_.clip = combined;
  state_.clipped = true;
}

// Without a device the page calls report failure, so a print job can stop at its first page.
bool CDC::StartPage() { return device_ ? device_->StartPage() : false; }
bool CDC::EndPage() { return device_ ? device_->EndPage() : false; }
bool CDC::EndDoc() { return device_ ? device_->EndDoc() : false; }
void CDC::AbortDoc() {
  if (device_) device_->AbortDoc();
}

}  // namespace kv::platform
