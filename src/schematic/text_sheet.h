// The general text sheet: the working values of a text (its lines, font,
// border and fill) edited on the pages Text, Patterns, Orientation and
// Font. The grid texts of a schematic and the texts of analysis plots build
// their sheets on it; a sheet may put a text page of its own first.
#pragma once

#include <string>

#include "circuit/schematic_records.h"
#include "ui/dialog_bases.h"
#include "ui/font_sheet.h"

namespace kv {

class CColorGrid;
class CTextSheet;

// The sheet's pages and their controls.
enum TextSheetPage : unsigned {
  kPageText = 18200, kPagePatterns = 18201, kPageOrientation = 18203, kPageStepping = 18208,
};
enum TextSheetControl : unsigned {
  kTextEdit = 10, kTextColourCells = 19800, kBorderColourCells = 19865, kFillColourCells = 19930,
  kBorderWeightCombo = 18202, kOrientationNormal = 18204, kOrientationUp = 18205, kOrientationDown = 18206,
  kOrientationUpsideDown = 18207,
};

// The edit of the text (edit 10), typed in the font it will be drawn in.
class CTextPage : public CPropertyPage2 {
 public:
  explicit CTextPage(CTextSheet& sheet, platform::UINT templateId = kPageText);
  bool OnInitDialog() override;
  bool OnSetActive() override;
  bool OnKillActive() override;
  void OnOK() override { OnKillActive(); }
  // The edit shows the text and fill colours chosen on the Patterns page.
  platform::CBrush* OnCtlColor(platform::CDC* dc, platform::CWnd* control, platform::UINT what) override;

 protected:
  CTextSheet& sheet_;
};

class CTextColorPage : public CPropertyPage2 {
 public:
  explicit CTextColorPage(CTextSheet& sheet);
  ~CTextColorPage() override;
  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnOK() override;
  // The text and fill colours as chosen so far on the page.
  int TextColour() const { return text_; }
  int FillColour() const { return fill_; }

 private:
  CTextSheet& sheet_;
  int text_ = 0, border_ = kColourNone, fill_ = kColourNone;
  CColorGrid* cells_ = nullptr;  // text, border and fill
};

class COrientationPage : public CPropertyPage2 {
 public:
  explicit COrientationPage(CTextSheet& sheet) : CPropertyPage2(kPageOrientation), sheet_(sheet) {}
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  CTextSheet& sheet_;
};

// The font page edits a copy of the sheet's font: face, size and style
// come from it, while colour and orientation stay the other pages' choice.
class CTextFontPage : public CFontPage {
 public:
  explicit CTextFontPage(CTextSheet& sheet) : sheet_(sheet) {}
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  CTextSheet& sheet_;
  FontSpec chosen_;
};

class CTextSheet : public CPropertySheet2 {
 public:
  // The pages are added by AddTextPages, after the derived sheet has made
  // its own text page (none: the plain one).
  CTextSheet(const std::string& caption, platform::CWnd* parent);
  void AddTextPages(CPropertyPage2* textPage = nullptr);

  // Working values.
  FontSpec font;
  int borderWeight = 1, borderColour = kColourNone, fillColour = kColourNone;
  std::string text;

  CTextPage plainTextPage;
  CTextColorPage colorPage;
  COrientationPage orientationPage;
  CTextFontPage fontPage;
};

}  // namespace kv
