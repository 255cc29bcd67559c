// The Preferences sheet's tool-bar pages: "Main Tool Bar" (which buttons
// the six main bars show, whether each bar shows, and the component each
// user button places) and "Component Palettes" (the palettes' names and
// whether each shows).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/tool_bar_page.h"

namespace kv {

class GlyphEditor;

class CMainToolBarPage : public CToolBarPage {
 public:
  CMainToolBarPage();
  ~CMainToolBarPage() override;
  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;

 protected:
  void ShowSelectedButton() override;
  void ApplyDefaults() override;
  // A user button shows the picture drawn on the page.
  platform::PixelImage ButtonImage(const ToolButton& b) const override;

 private:
  friend class GlyphEditor;
  // The user button of the selected entry, -1 for another button.
  int SelectedUserButton() const;
  void StoreName();
  // The working picture of the selected user button, null for another one.
  std::uint32_t* EditedGlyph();
  // The glyph editor changed a pixel of the selected user button.
  void GlyphChanged();
  bool visible_[6] = {}, visibleSnapshot_[6] = {};
  std::string names_[20], namesSnapshot_[20];
  std::uint32_t glyphs_[kUserButtons][kGlyphRows] = {}, glyphsSnapshot_[kUserButtons][kGlyphRows] = {};
  int nameShown_ = -1;  // the user button whose name the edit shows
  std::unique_ptr<GlyphEditor> glyphEditor_;
};

class CComponentPalettesPage : public CPropertyPage2 {
 public:
  CComponentPalettesPage();
  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  std::string names_[9];
  bool shown_[9] = {};
};

}  // namespace kv
