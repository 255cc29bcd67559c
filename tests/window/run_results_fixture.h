// Circuit files written by a test and opened in the running program, then
// driven from the keyboard and the mouse: the Analysis menu, the Limits
// dialog's boxes and Run, the menu bar's entries, clicks on the schematic.
#pragma once

#include <fstream>
#include <string>

#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "plot/analysis_window.h"
#include "ui/text_window.h"
#include "ui/file_dialogs.h"
#include "ui/file_kinds.h"

namespace kv::test {

class RunResults : public SchematicDrawing {
 protected:
  void TearDown() override {
    LeaveAnalysisMode();
    for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
      if (auto* io = dynamic_cast<CIODraw*>(v)) io->SetModified(false);
    SchematicDrawing::TearDown();
  }
  // The file written under `name` and opened: its schematic view, shown
  // maximised.
  CCirDraw* Open(const std::string& name, const std::string& text) {
    const std::string path = (fs::path(folder_) / name).string();
    std::ofstream(path, std::ios::binary) << text;
    CMDIFrame* f = OpenFileOfKind(path, kDocCircuit);
    if (!f) return nullptr;
    f->ActivateMaximized();
    PumpPendingMessages();
    auto* v = dynamic_cast<CCirDraw*>(f->view);
    if (v) v->UpdateWindow();
    return v;
  }
  // A SPICE deck written to the program folder and opened with File >
  // Open's own path: its text window, maximised.
  CTxtDraw* OpenDeck(const std::string& name, const std::string& deck) {
    const std::string path = (fs::path(folder_) / name).string();
    std::ofstream(path, std::ios::binary) << deck;
    auto* frame = dynamic_cast<CTxtFrame*>(OpenFileOfKind(path, kDocSpiceText));
    if (!frame) return nullptr;
    frame->ActivateMaximized();
    PumpPendingMessages();
    return frame->TextView();
  }
  CMenu* MenuBarPopup(const std::string& name) {
    CMenu* bar = GetMainFrame()->GetMenu();
    for (int i = 0; i < bar->GetMenuItemCount(); ++i)
      if (bar->GetMenuString(UINT(i), MF_BYPOSITION) == name) return bar->GetSubMenu(i);
    return nullptr;
  }
  // An entry of a menu-bar popup taken with the keys ("&Options": Alt+O).
  void Choose(const std::string& popup, const std::string& item) {
    ChooseMenuItem(popup[popup.find('&') + 1], MenuBarPopup(popup), item);
  }
  // The part whose PART text is `name`.
  SchematicItem* Part(CCirDraw* v, const std::string& name) {
    for (auto& it : v->doc.items)
      if (it->kind == kItemPart && it->AttrText(kAttrPart) == name) return it.get();
    return nullptr;
  }
  // Analysis > Transient from the keys; in the Limits dialog "Operating
  // Point Only" ticked when asked, then Run.
  CG2DDraw* RunTransient(bool operatingPointOnly) {
    Key('A', MOD_ALT);
    Key('T');
    CAnalysisLimitsDlg* limits = AnalysisLimitsDialog();
    EXPECT_NE(limits, nullptr) << (shown.empty() ? "" : shown[0]);
    if (!limits) return nullptr;
    if (operatingPointOnly && !limits->IsDlgButtonChecked(17121)) ClickOn(limits->GetDlgItem(17121));
    ClickOn(limits->GetDlgItem(17111));  // Run
    return AnalysisPlotView();
  }
  // The schematic beside the analysis plot (Windows > Tile Horizontal),
  // made the active window by a click on an empty spot of it.
  void ShowSchematic(CCirDraw* v, CPoint grid = {2, 2}) {
    GetMainFrame()->ExecuteCommand(57651);
    PumpPendingMessages();
    Backend().InjectMouse(*v, MouseAction::Click, MouseButton::Left, v->GridToClient(grid, 3), 0, 0);
    PumpPendingMessages();
    v->UpdateWindow();
  }
  // A left click at a grid point of a schematic's drawing.
  void ClickAt(CCirDraw* v, CPoint grid, unsigned modifiers = 0) {
    Backend().InjectMouse(*v, MouseAction::Click, MouseButton::Left, v->GridToClient(grid, 3), modifiers, 0);
    PumpPendingMessages();
  }
  std::string StatusText() {
    CMainFrame* f = GetMainFrame();
    return f->statusBar.GetPaneText(f->statusBar.CommandToIndex(kPaneMain));
  }
};

}  // namespace kv::test
