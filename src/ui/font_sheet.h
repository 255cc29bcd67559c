// The program's own font and colour choice: the font page edits one font
// record (face from the installed families, size in points, style, the
// effects), the colour page one palette colour through the 64-cell grid, and
// the sheet shows either page or both. Records are written only on OK.
#pragma once

#include <cstdint>
#include <functional>

#include "circuit/schematic_records.h"
#include "ui/color_grid.h"
#include "ui/dialog_bases.h"

namespace kv {

// Controls of the font page (dialog 15685) and the colour page (9900).
enum FontPageControl : platform::UINT {
  kFontPageTemplate = 15685, kFontNameCombo = 1001, kFontStyleCombo = 1002, kFontSizeCombo = 1003,
  kFontStrikeout = 1004, kFontUnderline = 1005, kFontSample = 1006,
  kColorPageTemplate = 9900, kColorPageCells = 19800,
};

// The style list's entries by their item data.
enum FontPageStyle : int { kStyleItalic = 1, kStyleBold = 32, kStyleBoldItalic = 33, kStyleRegular = 64 };

// Family filters of the font list.
constexpr int kFontFilterTrueType = 0x40000;
constexpr int kFontFilterFixedPitch = 0x4401;

// The window the font page draws its sample into: it lies over the
// "Sample" group, where the hidden sample control marks the place.
class CFontSampleView : public platform::CWnd {
 public:
  std::function<void(platform::CDC&)> paint;
  void OnPaint() override;
};

class CFontPage : public CPropertyPage2 {
 public:
  explicit CFontPage(platform::UINT templateId = kFontPageTemplate, platform::UINT captionId = 0, bool effects = true);
  // Loads a record (or none: the font controls are disabled); before or
  // after the page window exists. The window's own font setter stays.
  using CPropertyPage2::SetFont;
  void SetFont(FontSpec* record, int filter);
  void SetSampleColor(int colour);
  // The window the sample is drawn in.
  platform::CWnd& SampleWindow() { return sampleView_; }
  // Font height shown as points and read back from a size text at a
  // vertical resolution; 0 for a text that is no number.
  static int HeightToPoints(int height, int pixelsPerInch);
  static int SizeTextToHeight(const std::string& text, int pixelsPerInch);

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnPaint() override;

 protected:
  // Draws the sample again now.
  void UpdateSample();
  // The sample inside `area` (cleared to white): the sample text in the
  // font being edited and the sample colour; a page that edits more than a
  // font shows its own.
  virtual void DrawSample(platform::CDC& dc, const platform::CRect& area);
  // The font as the controls have it now; whether the page edits one.
  const platform::LogFont& EditedFont() const { return working_; }
  bool EditsFont() const { return record_ != nullptr; }

 private:
  void FillFontList();
  void FillStyleAndSizeLists();
  void ShowHeight();
  void ReadControls();
  void PaintSample(platform::CDC& dc);
  void StoreFont();
  int PixelsPerInch();

  FontSpec* record_ = nullptr;
  FontSpec saved_;
  platform::LogFont working_;
  int filter_ = 0;
  platform::COLORREF sampleColor_ = 0;
  CFontSampleView sampleView_;
  int wantedStyle_ = kStyleRegular;
  bool effects_ = true;
  platform::LogFont loadedRead_;  // the controls as SetFont filled them
};

class CColorPage : public CPropertyPage2 {
 public:
  CColorPage() : CPropertyPage2(kColorPageTemplate) {}
  void SetColorByte(uint8_t* colour);
  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnOK() override;

 private:
  CColorGrid grid_;
  uint8_t* colour_ = nullptr;
  int working_ = 0;
};

// "Font And Color", "Font" or "Color" by what it is given; no Apply.
class CFontProp : public CPropertySheet2 {
 public:
  CFontProp(platform::CWnd* parent, FontSpec* record, int filter, uint8_t* colour, platform::CPoint* savedPos);
  bool OnInitDialog() override;
  CFontPage fontPage;
  CColorPage colorPage;
};

// The font sheet on a record, the sample in a palette colour: 1 when
// confirmed (the record changed), 0 otherwise.
int RunFontSheet(platform::CWnd* parent, FontSpec& spec, int sampleColour);
// The "Color" sheet on a colour byte: 1 when confirmed.
int RunColorDialog(platform::CWnd* parent, uint8_t& colour);

}  // namespace kv
