// The Properties sheet of circuit and text windows (F10): the "Color/Font"
// page, which edits the colour and font of each kind of object a window
// draws, chosen in a list, and the "Title Block" page with the five title
// fields and the page-frame switches. Values reach the window on OK or
// Apply; Cancel puts back what the sheet opened with.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/font_sheet.h"

namespace kv {

class CCTDraw;

enum PropertiesControl : platform::UINT {
  kColorFontTemplate = 17220, kColorFontList = 20201, kColorFontCells = 19800,
  kTitleBlockTemplate = 12800, kTitleOneTitle = 12801, kTitleFirstField = 12802, kTitleBorder = 12807,
  kTitleBlockShown = 12808,
};

// One object of the list: what it is called and which of colour and font
// it has; its target is reached through a colour and a font pointer (a
// font's colour byte is its colour when it has no colour of its own).
struct ColorFontEntry {
  std::string name;
  platform::UINT promptId = 0;
  bool hasFont = false;
  bool fixedPitch = false;
  FontSpec* font = nullptr;    // the target font (its colour byte the colour when colourInt/Byte are null)
  int* colourInt = nullptr;    // a colour word target
  uint8_t* colourByte = nullptr;
  // Edited and opening values.
  FontSpec edited, opened;
  int colour = 0, openedColour = 0;
};

class CColorFontPage : public CFontPage {
 public:
  explicit CColorFontPage(platform::UINT templateId = kColorFontTemplate);
  std::vector<ColorFontEntry> entries;
  // What follows a write of the values (the window redrawn, its text font
  // applied again).
  std::function<void()> applied;

  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;
  int Selected() const { return selected_; }
  int HelpIdFromControl(platform::CWnd* window) override;

 private:
  void Select(int index);
  void Write(bool opened);
  CColorGrid grid_;
  int workingColour_ = 0;
  int selected_ = -1;
};

class CTitleBlockPage : public CPropertyPage2 {
 public:
  CTitleBlockPage();
  // The record edited: five fields and three switches.
  char (*fields)[256] = nullptr;
  int* oneTitle = nullptr;
  int* border = nullptr;
  int* shown = nullptr;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  std::string openedFields_[5];
  int opened_[3] = {0, 0, 0};
};

// The Properties sheet of a window: its pages and what happens on OK
// (before the pages write: `beforeWrite`, once; after: `afterOK`).
class CWindowPropertiesSheet : public CPropertySheet2 {
 public:
  explicit CWindowPropertiesSheet(platform::CWnd* parent);
  CColorFontPage colorFont;
  CTitleBlockPage titleBlock;
  std::function<void()> beforeWrite;
  std::function<void()> afterOK;
  bool OnInitDialog() override;
  int OnSheetOK() override;
  int OnSheetApply() override;

 private:
  bool written_ = false;
};

// The text window's sheet (F10 over a SPICE text window): "Text" and
// "Text Background".
void ShowTextWindowProperties(CCTDraw& view);
// The text window's objects bound to the display attributes new text
// windows take (Default Properties).
std::vector<ColorFontEntry> TextDefaultEntries();

}  // namespace kv
