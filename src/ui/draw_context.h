// Colours by index: the table of 72 colour rows (0-15 fixed, 16-63 the
// editable palette, 64-71 system colours; 74 means "no colour"), the
// application palette with its edit protocol, the DrawContext that binds
// drawing code to one device context, and StyledPen, the hand-stepped dashed
// pen of the plots.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dc.h"
#include "platform/gdi_objects.h"

namespace kv {

constexpr int kColorRows = 72;
constexpr int kNoColor = 74;
constexpr int kFirstEditableColor = 16;
constexpr int kFirstSystemColor = 64;

struct ColorRow {
  platform::COLORREF rgb = 0;
  platform::COLORREF paletteColor = 0;  // PALETTEINDEX(i) for rows 16-63, else the RGB colour
  platform::CPen rgbPen, palettePen;
  platform::CBrush rgbBrush, paletteBrush;
};

// The colour table and the palette: all module state in one object.
struct ColorState {
  ColorRow rows[kColorRows];
  platform::COLORREF palette[128] = {};  // entries 64-127 hold the edited copy
  int paletteEntries = 64;
  bool paletteExists = false;
  platform::CPen nullPen{platform::PS_NULL, 0, 0};
  platform::CBrush nullBrush;
  platform::CBrush halftoneBrush;  // 8 x 8 checkerboard (bitmap 603)
};
ColorState& GetColorState();

// Start-up and shutdown.
bool CreateAppPalette();
void InitColorTable();
void InitSystemColors();
void FreeColorResources();
void FreePalette();

void SetColorEntry(int row, platform::COLORREF rgb);
void FreeColorEntry(int row);
void RebuildPaletteRows();
void RecreatePalette();
platform::COLORREF GetStockColor(int index);
platform::COLORREF PaletteColorRef(int index, bool rgbFlag);
// The palette edit protocol of the colour preferences.
void SavePaletteExtended(platform::COLORREF saved[64]);
void SetPaletteColor(int index, platform::COLORREF rgb);
void CommitPaletteEdits();
void LoadPalette64(const platform::COLORREF colors[64]);

// The "Palettes" settings section as key/value lines.
std::vector<std::pair<std::string, std::string>> WritePaletteSection();
// Reads one line of the section; returns true when it set a palette entry.
bool ReadPaletteLine(const std::string& key, const std::string& value);
// After the section was read: the palette is recreated, rows 16-63 rebuilt.
void FinishPaletteSection();

class DrawContext {
 public:
  void Attach(platform::CDC* dc);
  platform::CDC* DC() const { return dc_; }
  platform::COLORREF ColorOf(int index) const;
  platform::CPen* GetPen(int index) const;
  platform::CBrush* GetBrush(int index) const;
  void SelectPen(int index);
  void SelectBrush(int index);
  platform::COLORREF SetTextColorIndex(int index);
  platform::COLORREF SetBkColorIndex(int index);
  void RealizePalette() {}
  void ResetClip();
  void SetClipRect(const platform::CRect& rect);
  int DrawText(const char* text, platform::CRect& rect, unsigned format);
  // On the old 16-bit-coordinate systems lines are clipped to 0..32767
  // (rectangles too); elsewhere drawn as given.
  void DrawLineClipped(int x1, int y1, int x2, int y2, bool rectangle);
  int GetTechnology() const;

  // Text measurement with the selected font, in the caller's logical units
  // (`scale` of them per device pixel). TextWidth: one line, 0 for an empty
  // text. TextRect: the lines of a CR (or, without CR, LF) separated text;
  // the rectangle keeps its left and top, grows by the widest line (plus 5
  // for several lines) and lines x lineHeight (the character height when 0);
  // returns the total height. LineHeight: character height plus external
  // leading. RotatedTextRect: TextRect turned by the rotation bits of a font
  // style (0x10 90 degrees, 0x20 270, 0x40 180), not normalised.
  int TextWidth(std::string_view text) const;
  int TextRect(std::string_view text, platform::CRect& rect, int lineHeight) const;
  int LineHeight() const;
  void RotatedTextRect(std::string_view text, int style, platform::CRect& rect) const;

  // The caller's mapping of logical units (schematic eighths, say) onto the
  // device: a logical point p lands on viewportOrg + (p - windowOrg) / scale,
  // rounded down. The identity unless a painter sets it.
  platform::CPoint ToDevice(int x, int y) const;
  platform::CRect ToDevice(const platform::CRect& r) const;
  int ToDeviceLength(int length) const;
  double scale = 1.0;  // logical units per device pixel
  platform::CPoint windowOrg, viewportOrg;
  int technology = 0;
  int monochrome = 0;
  int palette = 0;
  int passFlag = 0;

 private:
  platform::CDC* dc_ = nullptr;
};

// Whether lines are clipped to 16-bit coordinates (the old Windows family).
void SetSixteenBitGraphics(bool on);

// Dash pattern of a styled pen: alternating dash and gap lengths.
std::vector<int> BuildDashPattern(bool round, int width, int dashType);

class StyledPen {
 public:
  ~StyledPen() { FreePattern(); }
  void Reset();
  // Makes `pen` the solid geometric pen and remembers the dash pattern.
  void Create(platform::CPen* pen, DrawContext* context, bool round, int width, int dashType, int colorIndex);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void FreePattern();

  DrawContext* context = nullptr;
  int position = 0;
  int length = 0;
  int remaining = 0;
  std::vector<int> pattern;
  int x = 0, y = 0;
};

// Background fills of views.
void FillClientWithBrush(const platform::CRect& client, DrawContext& context, platform::CBrush* brush);

}  // namespace kv
