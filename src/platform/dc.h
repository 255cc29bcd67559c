// The device context: what the program's drawing code uses of a graphics
// device. It keeps the selected pen, brush and font, the text and background
// colours, the raster mode, the clip region and the current position, and
// hands every drawing call with that state to a render device. The native
// backend supplies render devices for images and printers; a context with no
// device keeps its state and draws nothing (text extents are estimated).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi_objects.h"

namespace kv::platform {

// Background modes, raster modes, text alignment and DrawText formats.
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int { R2_BLACK = 1, R2_NOT = 6, R2_XORPEN = 7, R2_NOTXORPEN = 10, R2_NOP = 11, R2_COPYPEN = 13, R2_WHITE = 16 };
enum : unsigned {
  TA_LEFT = 0, TA_TOP = 0, TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24,
};
enum : unsigned {
  DT_LEFT = 0, DT_CENTER = 1, DT_RIGHT = 2, DT_VCENTER = 4, DT_BOTTOM = 8, DT_WORDBREAK = 0x10,
  DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800,
};
// Blit raster operations.
enum : unsigned { SRCCOPY = 0x00CC0020, SRCINVERT = 0x00660046, SRCAND = 0x008800C6, SRCPAINT = 0x00EE0086, DSTINVERT = 0x00550009 };
// Device capability indices.
enum : int {
  TECHNOLOGY = 2, HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, NUMCOLORS = 24,
  RASTERCAPS = 38, LOGPIXELSX = 88, LOGPIXELSY = 90, PHYSICALWIDTH = 110, PHYSICALHEIGHT = 111,
};
enum : int { DT_PLOTTER = 0, DT_RASDISPLAY = 1, DT_RASPRINTER = 2, DT_METAFILE = 5 };
constexpr int RC_PALETTE = 0x100;

struct FontFace;

// Everything a render device needs to draw one call.
struct DcState {
  PenSpec pen;
  BrushSpec brush;
  LogFont font;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  unsigned textAlign = TA_LEFT | TA_TOP;
  CPoint origin;           // viewport origin: added to every logical point
  bool clipped = false;
  CRgn clip;               // device coordinates
};

class RenderDevice {
 public:
  virtual ~RenderDevice() = default;
  virtual void Polyline(const DcState& s, const CPoint* points, int count) = 0;
  virtual void Polygon(const DcState& s, const CPoint* points, int count) = 0;
  virtual void Rectangle(const DcState& s, const CRect& r) = 0;
  virtual void Ellipse(const DcState& s, const CRect& r) = 0;
  // A rectangle whose corners are quarters of an ellipse `corner` wide and
  // high; a device that cannot round draws the plain rectangle.
  virtual void RoundRect(const DcState& s, const CRect& r, CSize /*corner*/) { Rectangle(s, r); }
  // kind 0 arc, 1 pie, 2 chord; start and end are radial points, counter-clockwise
  virtual void ArcShape(const DcState& s, int kind, const CRect& r, CPoint start, CPoint end) = 0;
  virtual void FillRect(const DcState& s, const CRect& r, const BrushSpec& brush) = 0;
  virtual void InvertRect(const DcState& s, const CRect& r) = 0;
  virtual void TextOut(const DcState& s, int x, int y, std::string_view text) = 0;
  // Draws (or with DT_CALCRECT measures) text in a rectangle; returns the text height.
  virtual int DrawText(const DcState& s, std::string_view text, CRect& rect, unsigned format) = 0;
  virtual CSize TextExtent(const LogFont& font, std::string_view text) = 0;
  virtual TextMetrics GetTextMetrics(const LogFont& font) = 0;
  virtual void SetPixel(const DcState& s, int x, int y, COLORREF color) = 0;
  virtual void Blit(const DcState& s, const CRect& dest, const PixelImage& source, const CRect& sourceRect, unsigned rop) = 0;
  // As a copy, but the source's pixels of colour `transparent` leave the
  // destination as it is.
  virtual void TransparentBlit(const DcState& s, const CRect& dest, const PixelImage& source, const CRect& sourceRect,
                               COLORREF transparent) = 0;
  virtual int GetDeviceCaps(int index) = 0;
  // The fonts the device offers: every family (`family` empty) or the
  // styles and sizes of one (see EnumFontFamilies).
  virtual std::vector<FontFace> FontFaces(std::string_view family);
  // The image drawn on, when the device draws on one.
  virtual PixelImage* Image() { return nullptr; }
  // Printer pages.
  virtual bool StartPage() { return true; }
  virtual bool EndPage() { return true; }
  virtual bool EndDoc() { return true; }
  virtual void AbortDoc() {}
};

// Resolves palette references to RGB; the colour table installs it.
using PaletteResolver = COLORREF (*)(int paletteIndex);
void SetPaletteResolver(PaletteResolver resolver);
COLORREF ResolveColor(COLORREF color);

enum StockObject { NULL_BRUSH = 5, NULL_PEN = 8, BLACK_PEN = 7, WHITE_BRUSH = 0, BLACK_BRUSH = 4 };

class CDC {
 public:
  CDC();
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // Draws on an image through the installed backend (a context without a
  // backend keeps state only).
  bool AttachImage(PixelImage& image);
  void AttachDevice(std::unique_ptr<RenderDevice> device, PixelImage* image = nullptr);
  void Detach();
  // A memory context: selecting a bitmap makes it the drawing target.
  bool CreateCompatibleDC(CDC* reference);
  bool HasDevice() const { return device_ != nullptr; }
  RenderDevice* Device() { return device_.get(); }
  PixelImage* Image() { return image_; }

  int GetDeviceCaps(int index) const;

  // Selecting a pen, brush or font copies its value into the context, which
  // keeps no pointer to it: the object may go as soon as the call returns.
  // The tool selected before comes back as a value of the caller's own, to
  // select again when done (a null pointer selects nothing and returns the
  // current tool).
  CPen SelectObject(const CPen* pen);
  CBrush SelectObject(const CBrush* brush);
  CFont SelectObject(const CFont* font);
  CPen SelectObject(const CPen& pen) { return SelectObject(&pen); }
  CBrush SelectObject(const CBrush& brush) { return SelectObject(&brush); }
  CFont SelectObject(const CFont& font) { return SelectObject(&font); }
  void SelectStockObject(int which);
  const DcState& State() const { return state_; }

  COLORREF SetTextColor(COLORREF c);
  COLORREF SetBkColor(COLORREF c);
  COLORREF GetTextColor() const { return state_.textColor; }
  COLORREF GetBkColor() const { return state_.bkColor; }
  int SetBkMode(int mode);
  int SetROP2(int mode);
  int GetROP2() const { return state_.rop2; }
  unsigned SetTextAlign(unsigned align);
  CPoint SetViewportOrg(int x, int y);
  CPoint GetViewportOrg() const { return state_.origin; }

  CPoint MoveTo(int x, int y);
  CPoint GetCurrentPosition() const { return current_; }
  bool LineTo(int x, int y);
  bool Polyline(const CPoint* points, int count);
  bool Polygon(const CPoint* points, int count);
  bool Rectangle(int l, int t, int r, int b);
  bool Rectangle(const CRect& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
  bool Ellipse(int l, int t, int r, int b);
  // Corners rounded by an ellipse `w` wide and `h` high (clamped to the box).
  bool RoundRect(int l, int t, int r, int b, int w, int h);
  bool Arc(const CRect& r, CPoint start, CPoint end);
  bool Pie(const CRect& r, CPoint start, CPoint end);
  bool Chord(const CRect& r, CPoint start, CPoint end);
  void FillRect(const CRect& r, CBrush* brush);
  void FillSolidRect(const CRect& r, COLORREF color);
  void InvertRect(const CRect& r);
  bool TextOut(int x, int y, std::string_view text);
  int DrawText(std::string_view text, CRect& rect, unsigned format);
  CSize GetTextExtent(std::string_view text);
  TextMetrics GetTextMetrics();
  // The advance widths of characters `first` to `last` (Latin-1 codes) in
  // the selected font; false for an empty range.
  bool GetCharWidth(unsigned first, unsigned last, int* widths);
  COLORREF SetPixel(int x, int y, COLORREF color);
  COLORREF GetPixel(int x, int y) const;
  bool BitBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, unsigned rop);
  bool DrawImage(int x, int y, const PixelImage& image, unsigned rop = SRCCOPY);
  // The whole image stretched (or shrunk) into `dest`.
  bool DrawImage(const CRect& dest, const PixelImage& image);
  // The same, where the image's pixels of colour `transparent` let through
  // what lies beneath.
  bool DrawImage(const CRect& dest, const PixelImage& image, COLORREF transparent);

  // Clipping in logical coordinates; a null rectangle removes the clip.
  void SelectClipRect(const CRect* rect);
  void SelectClipRgn(const CRgn* region);
  void IntersectClipRect(const CRect& rect);
  void ExcludeClipRect(const CRect& rect);
  bool HasClip() const { return state_.clipped; }
  // The clip region (device coordinates) into `region`: false, and `region`
  // untouched, when nothing is clipped.
  bool GetClipRgn(CRgn& region) const;

  // Printer documents.
  bool StartPage();
  bool EndPage();
  bool EndDoc();
  void AbortDoc();

 private:
  DcState Resolved() const;
  CRect ToDevice(const CRect& r) const;

  std::unique_ptr<RenderDevice> device_;
  PixelImage* image_ = nullptr;
  DcState state_;
  CPoint current_;
  bool memoryDc_ = false;
};

}  // namespace kv::platform
