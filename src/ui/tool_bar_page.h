// The "Tool Bar" page: which buttons a tool bar shows, one group at a time
// in a list of check boxes, and where the bar docks. One variant edits a
// window's own bar (its Properties sheet), another the default bar of a
// window kind (Default Properties For New Circuits); the main bars' page
// of the Preferences sheet builds on it.
#pragma once

#include <vector>

#include "ui/dialog_bases.h"
#include "ui/tool_buttons.h"

namespace kv {

class CDraw;
class CWindowToolBar;

enum ToolBarPageIds : platform::UINT {
  kToolBarPage = 10187, kMainToolBarPage = 10189, kPalettesPage = 10188,
  kTbGroups = 105, kTbButtons = 110, kTbShowButton = 20108, kTbAllOn = 20104, kTbDefault = 20027,
  kTbAllOff = 20105, kTbTop = 20110, kTbLeft = 20111, kTbShowBar = 20109, kTbGlyph = 20113, kTbName = 10,
  kTbBrowse = 20112,
};

class CToolBarPage : public CPropertyPage2 {
 public:
  // The window variant: the view's bar, rebuilt on OK.
  explicit CToolBarPage(CDraw* view, platform::UINT templateId = kToolBarPage);
  // The default-kind variant: the kind's default bar.
  void SetKind(int kind);

  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;
  // The buttons list shows each button's face, 26 pixels high.
  void OnMeasureItem(int id, platform::MEASUREITEMSTRUCT* item) override;
  void OnDrawItem(int id, platform::DRAWITEMSTRUCT* item) override;

 protected:
  // The picture on an entry's button.
  virtual platform::PixelImage ButtonImage(const ToolButton& b) const;
  // The edited list, its working copy and the copy taken at the start.
  std::vector<ToolButton>* edited_ = nullptr;
  bool* editedHorizontal_ = nullptr;
  std::vector<ToolButton> working_, snapshot_;
  bool horizontalSnapshot_ = true;
  int kind_ = -1;
  CWindowToolBar* bar_ = nullptr;
  std::vector<int> groups_;  // the groups listed, in list order

  int SelectedGroup() const;
  virtual void FillButtons();
  virtual void ShowSelectedButton();
  // The defaults of the page's bar.
  virtual void ApplyDefaults();
  int SelectedEntry() const;
};

// The group chosen last, kept across pages and sheets.
int& LastToolBarGroup();

}  // namespace kv
