/*
 * Turns colour indexes into ready pens, brushes and colours, and draws lines and measures text
 * through one attached device context. The colour rows and the palette sit in a single ColorState,
 * and DrawContext picks the palette or RGB variant of a row from what its device reports. At
 * start-up CreateAppPalette has to run before InitColorTable, because rows 16-63 are built from
 * the palette. An edit runs through SavePaletteExtended, SetPaletteColor and CommitPaletteEdits,
 * and stays in the upper half of the palette until the commit copies it down.
 */
#include "ui/draw_context.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <strings.h>

#include "platform/window_backend.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr COLORREF kDefaultColors[64] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),   RGB(0, 0, 128),
    RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0),
    RGB(0, 255, 0),     RGB(255, 255, 0),   RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255),
    RGB(255, 255, 255), RGB(90, 145, 171),  RGB(20, 90, 107),   RGB(62, 19, 108),   RGB(205, 192, 29),
    RGB(191, 147, 72),  RGB(172, 69, 13),   RGB(222, 12, 190),  RGB(184, 7, 145),   RGB(255, 125, 141),
    RGB(255, 57, 107),  RGB(210, 0, 79),    RGB(196, 0, 98),    RGB(220, 180, 241), RGB(243, 130, 247),
    RGB(205, 92, 248),  RGB(121, 64, 191),  RGB(245, 253, 98),  RGB(253, 216, 68),  RGB(252, 173, 42),
    RGB(254, 121, 0),   RGB(201, 108, 39),  RGB(248, 97, 0),    RGB(131, 98, 61),   RGB(137, 97, 86),
    RGB(176, 255, 176), RGB(81, 249, 152),  RGB(32, 255, 88),   RGB(128, 209, 84),  RGB(54, 194, 92),
    RGB(0, 174, 87),    RGB(0, 159, 0),     RGB(0, 98, 0),      RGB(197, 197, 255), RGB(155, 155, 255),
    RGB(127, 127, 255), RGB(99, 99, 255),   RGB(128, 0, 224),   RGB(128, 0, 192),   RGB(128, 0, 160),
    RGB(128, 0, 128),   RGB(228, 228, 228), RGB(200, 200, 200), RGB(172, 172, 172), RGB(144, 144, 144),
    RGB(116, 116, 116), RGB(88, 88, 88),    RGB(60, 60, 60),    RGB(32, 32, 32),
};

// Rows 64-71 follow these system colours (index into the backend's list).
constexpr int kSystemColorOfRow[8] = {0, 1, 2, 2, 3, 1, 4, 5};
constexpr COLORREF kSystemDefaults[6] = {RGB(255, 255, 255), RGB(240, 240, 240), RGB(0, 0, 0),
                                         RGB(0, 0, 0),       RGB(160, 160, 160), RGB(255, 255, 255)};

bool gSixteenBit = false;

// Reads the live palette, so the answer follows later palette changes. Indexes 64-127 resolve only
// while an edit has paletteEntries at 128; an index out of range gives black.
COLORREF ResolvePaletteIndex(int index) {
  ColorState& s = GetColorState();
  if (index >= 0 && index < s.paletteEntries) return s.palette[index];
  return RGB(0, 0, 0);
}

}  // namespace

ColorState& GetColorState() {
  static ColorState state;
  return state;
}

COLORREF GetStockColor(int index) { return index >= 0 && index < 64 ? kDefaultColors[index] : 0; }

// Gives both variants the same plain colour, so the row looks alike on palette and other devices.
// The row must be 0-71.
void SetColorEntry(int row, COLORREF rgb) {
  ColorRow& r = GetColorState().rows[row];
  r.rgb = rgb;
  r.paletteColor = rgb;
  r.rgbPen.CreatePen(PS_SOLID, 1, rgb);
  r.palettePen.CreatePen(PS_SOLID, 1, rgb);
  r.rgbBrush.CreateSolidBrush(rgb);
  r.paletteBrush.CreateSolidBrush(rgb);
}

void FreeColorEntry(int row) {
  ColorRow& r = GetColorState().rows[row];
  r = ColorRow();
}

bool CreateAppPalette() {
  ColorState& s = GetColorState();
  for (int i = 0; i < 64; ++i) s.palette[i] = kDefaultColors[i];
  s.paletteEntries = 64;
  s.paletteExists = true;
  SetPaletteResolver(&ResolvePaletteIndex);
  return true;
}

// The RGB variant holds a copy of the palette entry, so this has to run after a palette change or
// those pens and brushes keep the old colour. Rows 0-15 are left alone.
void RebuildPaletteRows() {
  ColorState& s = GetColorState();
  for (int i = kFirstEditableColor; i < 64; ++i) {
    FreeColorEntry(i);
    ColorRow& r = s.rows[i];
    r.rgb = s.palette[i];
    r.paletteColor = PALETTEINDEX(i);
    r.rgbPen.CreatePen(PS_SOLID, 1, r.rgb);
    r.palettePen.CreatePen(PS_SOLID, 1, r.paletteColor);
    r.rgbBrush.CreateSolidBrush(r.rgb);
    r.paletteBrush.CreateSolidBrush(r.paletteColor);
  }
}

void InitSystemColors() {
  WindowBackend* b = GetBackend();
  for (int row = kFirstSystemColor; row < kColorRows; ++row) {
    int which = kSystemColorOfRow[row - kFirstSystemColor];
    // Without a backend the built-in defaults apply: row 69 maps to entry 1, which is RGB(240,
    // 240, 240).
    SetColorEntry(row, b ? b->SystemColor(which) : kSystemDefaults[which]);
  }
}

void InitColorTable() {
  ColorState& s = GetColorState();
  for (int i = 0; i < kFirstEditableColor; ++i) SetColorEntry(i, kDefaultColors[i]);
  RebuildPaletteRows();
  s.nullBrush.spec.kind = BrushKind::Null;
  const std::uint8_t checker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  s.halftoneBrush.CreatePatternBrush(checker);
  InitSystemColors();
}

void FreeColorResources() {
  for (int i = 0; i < kColorRows; ++i) FreeColorEntry(i);
  GetColorState().halftoneBrush = CBrush();
}

// The colours themselves stay in the array; with the count back at 64, indexes from 64 up resolve
// to black again.
void FreePalette() {
  ColorState& s = GetColorState();
  s.paletteExists = false;
  s.paletteEntries = 64;
}

void RecreatePalette() { GetColorState().paletteExists = true; }

COLORREF PaletteColorRef(int index, bool rgbFlag) {
  ColorState& s = GetColorState();
  // During an edit the index is moved to the edited copy, so index 20 reads entry 84 and shows the
  // colour being changed.
  if (s.paletteEntries == 128) index += 64;
  if (rgbFlag) return s.palette[std::clamp(index, 0, 127)];
  return PALETTEINDEX(index);
}

// Starts an edit: the upper half becomes the working copy, while the lower half keeps the colours
// in use. The optional `saved` array can later be handed to LoadPalette64 to undo the edit.
void SavePaletteExtended(COLORREF saved[64]) {
  ColorState& s = GetColorState();
  s.paletteEntries = 128;
  for (int i = 0; i < 64; ++i) {
    s.palette[64 + i] = s.palette[i];
    if (saved) saved[i] = s.palette[i];
  }
  RecreatePalette();
}

// Changes the working copy alone, so pens and brushes keep their colours until CommitPaletteEdits.
// The fixed colours 0-15 are refused.
void SetPaletteColor(int index, COLORREF rgb) {
  ColorState& s = GetColorState();
  if (index < kFirstEditableColor || index >= 64) return;
  s.palette[64 + index] = rgb;
  RecreatePalette();
}

// Needs an earlier SavePaletteExtended: the upper half starts out as zeros, and copying it down
// unfilled would turn the palette black.
void CommitPaletteEdits() {
  ColorState& s = GetColorState();
  for (int i = 0; i < 64; ++i) s.palette[i] = s.palette[64 + i];
  RebuildPaletteRows();
  s.paletteEntries = 64;
  RecreatePalette();
}

// Also ends an edit without taking it over, since the count returns to 64 and the upper half is
// not read.
void LoadPalette64(const COLORREF colors[64]) {
  ColorState& s = GetColorState();
  for (int i = 0; i < 64; ++i) s.palette[i] = colors[i];
  RebuildPaletteRows();
  s.paletteEntries = 64;
  RecreatePalette();
}

std::vector<std::pair<std::string, std::string>> WritePaletteSection() {
  std::vector<std::pair<std::string, std::string>> lines;
  ColorState& s = GetColorState();
  for (int i = 0; i < 64; ++i) {
    COLORREF c = s.palette[i];
    // Red is the lowest byte: RGB(90, 145, 171) is written as 90 + 145 * 256 + 171 * 65536 =
    // 11243866.
    long value = long(GetRValue(c)) + long(GetGValue(c)) * 256 + long(GetBValue(c)) * 65536;
    lines.emplace_back("PALETTE_" + std::to_string(i), std::to_string(value));
  }
  return lines;
}

bool ReadPaletteLine(const std::string& key, const std::string& value) {
  // At most 50 characters of a line are read.
  std::string k = key.substr(0, 50);
  if (k.size() < 8 || strncasecmp(k.c_str(), "PALETTE_", 8) != 0) return false;
  char* end = nullptr;
  long index = std::strtol(k.c_str() + 8, &end, 10);
  // A key without digits after the prefix is refused, and so are the fixed colours 0-15, although
  // WritePaletteSection writes lines for them too.
  if (end == k.c_str() + 8 || index < kFirstEditableColor || index > 63) return false;
  long v = std::strtol(value.substr(0, 50).c_str(), nullptr, 10);
  // Only the palette entry changes here; the rows pick it up in FinishPaletteSection. A value that
  // is not a number reads as 0, black.
  GetColorState().palette[index] = RGB(int(v & 255), int((v >> 8) & 255), int((v >> 16) & 255));
  return true;
}

void FinishPaletteSection() {
  RecreatePalette();
  RebuildPaletteRows();
}

void SetSixteenBitGraphics(bool on) { gSixteenBit = on; }

// ---------------------------------------------------------------- DrawContext

void DrawContext::Attach(CDC* dc) {
  dc_ = dc;
  passFlag = 0;
  // Null detaches the context: drawing then does nothing and text measures 0, while the device
  // fields below keep their last values.
  if (!dc) return;
  monochrome = dc->GetDeviceCaps(NUMCOLORS) == 2 ? 1 : 0;
  technology = dc->GetDeviceCaps(TECHNOLOGY);
  palette = dc->GetDeviceCaps(RASTERCAPS) & RC_PALETTE;
}

COLORREF DrawContext::ColorOf(int index) const {
  // The index must be a real row, 0-71; kNoColor has a meaning for GetPen and GetBrush, not here.
  const ColorRow& r = GetColorState().rows[index];
  return palette ? r.paletteColor : r.rgb;
}

// The pen belongs to the shared table, so callers must not delete it, and a later change of the
// row changes it for every holder of the pointer.
CPen* DrawContext::GetPen(int index) const {
  if (index < 0 || index >= kColorRows) return &GetColorState().nullPen;  // kNoColor draws no line
  ColorRow& r = GetColorState().rows[index];
  return palette ? &r.palettePen : &r.rgbPen;
}

CBrush* DrawContext::GetBrush(int index) const {
  if (index < 0 || index >= kColorRows) return &GetColorState().nullBrush;  // kNoColor fills nothing
  ColorRow& r = GetColorState().rows[index];
  return palette ? &r.paletteBrush : &r.rgbBrush;
}

void DrawContext::SelectPen(int index) {
  if (dc_) dc_->SelectObject(GetPen(index));
}
void DrawContext::SelectBrush(int index) {
  if (dc_) dc_->SelectObject(GetBrush(index));
}
COLORREF DrawContext::SetTextColorIndex(int index) { return dc_ ? dc_->SetTextColor(ColorOf(index)) : 0; }
COLORREF DrawContext::SetBkColorIndex(int index) { return dc_ ? dc_->SetBkColor(ColorOf(index)) : 0; }

void DrawContext::ResetClip() {
  if (dc_) dc_->SelectClipRect(nullptr);
}

void DrawContext::SetClipRect(const CRect& rect) {
  if (dc_) dc_->SelectClipRect(&rect);
}

int DrawContext::DrawText(const char* text, CRect& rect, unsigned format) {
  return dc_ ? dc_->DrawText(text ? text : "", rect, format) : 0;
}

int DrawContext::GetTechnology() const { return dc_ ? dc_->GetDeviceCaps(TECHNOLOGY) : 0; }

void DrawContext::DrawLineClipped(int x1, int y1, int x2, int y2, bool rectangle) {
  if (!dc_) return;
  if (gSixteenBit) {
    constexpr long double kMax = 32767;
    long double ax = x1, ay = y1, bx = x2, by = y2;
    // With the ends ordered left to right, only the left end needs testing against 0 and only the
    // right end against the maximum.
    if (ax > bx) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    if (bx < 0 || ax > kMax) return;
    if (ax < 0) {
      // The cut end slides along the line: from (-100, 0) to (100, 200) the left end becomes (0,
      // 100). A rectangle has no slope to follow, so just its edge moves.
      if (!rectangle && bx != ax) ay += (by - ay) * (0 - ax) / (bx - ax);
      ax = 0;
    }
    if (bx > kMax) {
      if (!rectangle && bx != ax) by = ay + (by - ay) * (kMax - ax) / (bx - ax);
      bx = kMax;
    }
    // Drops what clipping has left less than one unit wide. A vertical line has no width to begin
    // with and must pass, hence the test of x1 and x2.
    if (bx - ax < 1 && x1 != x2) return;
    if ((ay < 0 && by < 0) || (ay > kMax && by > kMax)) return;
    // Moves one end to the y limit and shifts its x along the line towards the other end (ox, oy).
    auto clipY = [&](long double& y, long double& x, long double oy, long double ox, long double limit) {
      if (!rectangle && oy != y) x += (ox - x) * (limit - y) / (oy - y);
      y = limit;
    };
    if (ay < 0) clipY(ay, ax, by, bx, 0);
    if (by < 0) clipY(by, bx, ay, ax, 0);
    if (ay > kMax) clipY(ay, ax, by, bx, kMax);
    if (by > kMax) clipY(by, bx, ay, ax, kMax);
    x1 = int(std::lround(ax));
    y1 = int(std::lround(ay));
    x2 = int(std::lround(bx));
    y2 = int(std::lround(by));
  }
  if (rectangle) {
    dc_->Rectangle(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
  } else {
    dc_->MoveTo(x1, y1);
    dc_->LineTo(x2, y2);
  }
}

// ---------------------------------------------------------------- StyledPen

std::vector<int> BuildDashPattern(bool round, int width, int dashType) {
  // Round caps add half the width at both ends of a dash, so a dash of 2 and a gap of 2 widths
  // look like the 3 and 1 of the flat pen. For the same reason a round dot needs a length of just
  // 1.
  int dash = round ? 2 * width : 3 * width;
  int gap = round ? 2 * width : width;
  int dot = round ? 1 : width;
  // Types 6-9 repeat 1-4 with double gaps: a flat pen of width 2 and type 8 gives {6, 4, 2, 4}.
  if (dashType >= 6) gap *= 2;
  switch (dashType) {
    case 0: return {};
    case 1: case 6: return {dash, gap};
    case 2: case 7: return {dot, gap};
    case 3: case 8: return {dash, gap, dot, gap};
    case 4: case 9: return {dash, gap, dot, gap, dot, gap};
    default: return {dash, gap, dot, gap, dot, gap, dot, gap};
  }
}

void StyledPen::Reset() {
  context = nullptr;
  FreePattern();
}

void StyledPen::FreePattern() {
  pattern.clear();
  length = 0;
  position = 0;
  remaining = 0;
}

// The pen itself is solid; the dashes come from LineTo lifting it. `pen` may be null to set up the
// pattern alone. The context is kept as a pointer and must outlive its use here.
void StyledPen::Create(CPen* pen, DrawContext* dc, bool round, int width, int dashType, int colorIndex) {
  context = dc;
  pattern = BuildDashPattern(round, width, dashType);
  length = int(pattern.size());
  position = 0;
  remaining = length ? pattern[0] : 0;
  if (pen) {
    int style = PS_GEOMETRIC | (round ? (PS_ENDCAP_ROUND | PS_JOIN_ROUND) : (PS_ENDCAP_FLAT | PS_JOIN_MITER));
    pen->CreatePen(style, width, dc ? dc->ColorOf(colorIndex) : 0);
  }
}

void StyledPen::MoveTo(int nx, int ny) {
  x = nx;
  y = ny;
  // A new line starts with a full dash, whereas consecutive LineTo calls carry the pattern on
  // around the corners.
  position = 0;
  remaining = length ? pattern[0] : 0;
  if (context && context->DC()) context->DC()->MoveTo(nx, ny);
}

void StyledPen::LineTo(int tx, int ty) {
  CDC* dc = context ? context->DC() : nullptr;
  if (!dc) return;
  if (length == 0) {
    dc->LineTo(tx, ty);
    x = tx;
    y = ty;
    return;
  }
  // Walks the line one unit at a time along its longer axis, and the pattern counts these steps. A
  // dash on a diagonal is therefore longer than the same dash on a horizontal line.
  int dx = std::abs(tx - x), dy = std::abs(ty - y);
  int sx = tx > x ? 1 : tx < x ? -1 : 0, sy = ty > y ? 1 : ty < y ? -1 : 0;
  bool xMajor = dx >= dy;
  int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  // Starting at half the longer axis spreads the sideways steps evenly: for 4 by 2 they fall on
  // the first and third step.
  int err = major / 2;
  int cx = x, cy = y;
  for (int i = 0; i < major; ++i) {
    if (xMajor) cx += sx;
    else cy += sy;
    err -= minor;
    if (err <= 0) {
      if (xMajor) cy += sy;
      else cx += sx;
      err += major;
    }
    if (--remaining <= 0) {
      position = (position + 1) % length;
      remaining = pattern[position];
      // Even positions are dashes and odd ones gaps, which holds across the wrap because the
      // patterns have even length. With {6, 2}, a line from 0 to 10 draws to 6, moves to 8 and
      // draws on to 10.
      if (position % 2 == 1) dc->LineTo(cx, cy);  // a dash just ended
      else dc->MoveTo(cx, cy);                   // a gap ended
    }
  }
  // Finishes a partly used dash or gap exactly at the end point; `remaining` keeps the rest for
  // the next segment.
  if (position % 2 == 0) dc->LineTo(tx, ty);
  else dc->MoveTo(tx, ty);
  x = tx;
  y = ty;
}

void FillClientWithBrush(const CRect& client, DrawContext& context, CBrush* brush) {
  CDC* dc = context.DC();
  if (!dc) return;
  CBrush oldBrush = dc->SelectObject(brush);
  CPen oldPen = dc->SelectObject(&GetColorState().nullPen);
  // Rectangle leaves out its right and bottom edge, and the null pen draws no border, so one more
  // unit is needed to cover the client area.
  dc->Rectangle(client.left, client.top, client.right + 1, client.bottom + 1);
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
}

}  // namespace kv

namespace kv {

namespace {
int ToLogical(int pixels, double scale) { return int(std::lround(pixels * scale)); }
}  // namespace

platform::CPoint DrawContext::ToDevice(int x, int y) const {
  if (scale == 1.0) return {viewportOrg.x + x - windowOrg.x, viewportOrg.y + y - windowOrg.y};
  // Floor keeps the cells even on both sides of the origin: at scale 8 an offset of -1 lands on
  // -1, where truncation would put it on 0.
  return {viewportOrg.x + int(std::floor((x - windowOrg.x) / scale)),
          viewportOrg.y + int(std::floor((y - windowOrg.y) / scale))};
}

platform::CRect DrawContext::ToDevice(const platform::CRect& r) const {
  platform::CPoint a = ToDevice(r.left, r.top), b = ToDevice(r.right, r.bottom);
  return {a.x, a.y, b.x, b.y};
}

// Rounds to nearest, so it can differ from the distance of two converted points: at scale 8 a
// length of 12 gives 2, but points 0 and 12 land 1 apart.
int DrawContext::ToDeviceLength(int length) const {
  return scale == 1.0 ? length : int(std::lround(length / scale));
}

int DrawContext::TextWidth(std::string_view text) const {
  if (!dc_ || text.empty()) return 0;
  return ToLogical(dc_->GetTextExtent(text).cx, scale);
}

int DrawContext::LineHeight() const {
  if (!dc_) return 0;
  platform::TextMetrics tm = dc_->GetTextMetrics();
  return ToLogical(tm.height + tm.externalLeading, scale);
}

int DrawContext::TextRect(std::string_view text, platform::CRect& rect, int lineHeight) const {
  if (!dc_) {
    rect.right = rect.left;
    rect.bottom = rect.top;
    return 0;
  }
  if (lineHeight == 0) lineHeight = ToLogical(dc_->GetTextMetrics().height, scale);
  // One CR anywhere makes CR the separator, and an LF right after it is skipped, so CR LF counts
  // as one break.
  const bool cr = text.find('\r') != std::string_view::npos;
  const char separator = cr ? '\r' : '\n';
  int lines = 0, widest = 0;
  size_t pos = 0;
  // A separator at the very end adds no further line, and an empty text has no lines and no
  // height.
  while (pos < text.size()) {
    size_t end = text.find(separator, pos);
    if (end == std::string_view::npos) end = text.size();
    widest = std::max(widest, TextWidth(text.substr(pos, end - pos)));
    ++lines;
    pos = end + 1;
    if (cr && pos < text.size() && text[pos] == '\n') ++pos;
  }
  rect.right = rect.left + widest + (lines > 1 ? 5 : 0);
  rect.bottom = rect.top + lines * lineHeight;
  return lines * lineHeight;
}

void DrawContext::RotatedTextRect(std::string_view text, int style, platform::CRect& rect) const {
  // Measures in a copy because left and top of `rect` are the anchor. A text 50 wide and 12 high
  // at (100, 100) gives 100, 88, 151, 100 unrotated, standing on the anchor, and 100, 100, 112, 49
  // with 0x10.
  platform::CRect r = rect;
  const int h = TextRect(text, r, 0);
  const int w = r.Width();
  const int left = rect.left, top = rect.top;
  // The rotation bits in the order the font takes them, so a text with
  // more than one is measured as it is drawn.
  if (style & 0x10) rect = {left, top, left + h, top - w - 1};
  else if (style & 0x20) rect = {left, top, left - h, top + w + 1};
  else if (style & 0x40) rect = {left - 1, top - h, left - w, top};
  else rect = {left, top - h, left + w + 1, top};
}

}  // namespace kv
