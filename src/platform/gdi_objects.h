// The drawing objects a device context selects: pens, brushes, fonts,
// bitmaps and clip regions. They are plain records; the native backend turns
// them into its own pens and brushes when it draws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pixel_image.h"
#include "platform/window_types.h"

namespace kv::platform {

// Pen styles (low byte) and the flags of geometric pens.
enum : int {
  PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
  PS_INSIDEFRAME = 6, PS_STYLE_MASK = 0xf,
  PS_ENDCAP_ROUND = 0, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200, PS_ENDCAP_MASK = 0xf00,
  PS_JOIN_ROUND = 0, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000, PS_JOIN_MASK = 0xf000,
  PS_COSMETIC = 0, PS_GEOMETRIC = 0x10000,
};

struct PenSpec {
  int style = PS_SOLID;  // style, cap, join and geometric bits
  int width = 1;         // 0 and 1 both mean one pixel for cosmetic pens
  COLORREF color = RGB(0, 0, 0);
  bool IsNull() const { return (style & PS_STYLE_MASK) == PS_NULL; }
};

enum class BrushKind { Null, Solid, Pattern };

// A pattern brush is an 8 x 8 one-bit pattern: set bits are painted in the
// device context's text colour, clear bits in its background colour.
struct BrushSpec {
  BrushKind kind = BrushKind::Solid;
  COLORREF color = RGB(255, 255, 255);
  std::uint8_t pattern[8] = {};
};

// A logical font: what the program asks for. Face names of the old system
// fonts are mapped to fonts we have when the backend makes the real font.
enum : int { FW_NORMAL = 400, FW_BOLD = 700 };
struct LogFont {
  int height = -11;     // negative: character height in pixels; positive: cell height
  int width = 0;
  int escapement = 0;   // tenths of a degree, counter-clockwise
  int weight = FW_NORMAL;
  bool italic = false, underline = false, strikeOut = false;
  int charSet = 0;
  int pitchAndFamily = 0;
  std::string faceName = "Arial";
  bool operator==(const LogFont&) const = default;
};

struct TextMetrics {
  int height = 0, ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
  int aveCharWidth = 0, maxCharWidth = 0;
};

class CGdiObject {
 public:
  virtual ~CGdiObject() = default;
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  bool CreatePen(int style, int width, COLORREF color) {
    spec = {style, width, color};
    return true;
  }
  PenSpec spec;
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  bool CreateSolidBrush(COLORREF color) {
    spec.kind = BrushKind::Solid;
    spec.color = color;
    return true;
  }
  bool CreatePatternBrush(const std::uint8_t rows[8]) {
    spec.kind = BrushKind::Pattern;
    for (int i = 0; i < 8; ++i) spec.pattern[i] = rows[i];
    return true;
  }
  BrushSpec spec;
};

class CFont : public CGdiObject {
 public:
  CFont() = default;
  explicit CFont(const LogFont& lf) : logFont(lf) {}
  bool CreateFontIndirect(const LogFont& lf) {
    logFont = lf;
    return true;
  }
  LogFont logFont;
};

// Region combination modes and a region built of rectangles and ellipses.
enum : int { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };
class CRgn : public CGdiObject {
 public:
  struct Part {
    int mode = RGN_COPY;  // how the part combines with what came before
    bool ellipse = false; // ellipse inscribed in the rectangle, else the rectangle
    CRect rect;
    std::shared_ptr<const CRgn> sub;  // a whole region in place of the shape
  };
  bool CreateRectRgn(int l, int t, int r, int b) {
    parts = {Part{RGN_COPY, false, {l, t, r, b}, nullptr}};
    return true;
  }
  bool CreateEllipticRgn(int l, int t, int r, int b) {
    parts = {Part{RGN_COPY, true, {l, t, r, b}, nullptr}};
    return true;
  }
  // this = a <mode> b
  int CombineRgn(const CRgn& a, const CRgn& b, int mode);
  bool PtInRegion(int x, int y) const;
  bool IsEmpty() const { return parts.empty(); }
  std::vector<Part> parts;
};

}  // namespace kv::platform
