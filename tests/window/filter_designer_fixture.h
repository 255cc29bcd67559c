// The filter designers driven as a designer drives them: opened from the
// Design menu, the pages clicked and typed into, messages recorded and
// answered; the stage templates and standard-value lists the build made
// are put beside the program.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "filter/filter_plot.h"
#include "filter/filter_sheet.h"
#include "plot/analysis_window.h"
#include "ui/message_dialog.h"

namespace kv::test {

// The filter designer's stage templates and standard-value lists the build
// made, which a program folder must hold for the designer to run.
inline constexpr const char* kFilterDesignerFiles[] = {"FILTER.BIN", "E24.res", "E96.res", "E24.cap", "E24.ind"};

class FilterDesigner : public SchematicDrawing {
 protected:
  // The files the build made beside the program; its folders for circuits
  // and libraries are the program's to make.
  void BeforeStart() override {
    for (const char* name : kFilterDesignerFiles)
      fs::copy_file(built_ / name, fs::path(folder_) / name, fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    if (later.IsWindow()) later.DestroyWindow();
    LeaveAnalysisMode();
    SchematicDrawing::TearDown();
  }
  // Keys for the pop-up menu the next action opens (sent once it is up).
  void PopupKeys(std::vector<int> keys) {
    if (!later.IsWindow()) {
      ASSERT_TRUE(later.CreateWindowObj("CLater", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 5));
    }
    later.action = [this, keys] {
      if (!Backend().PopupMenuOpen()) {
        later.SetTimer(1, 20);
        return;
      }
      for (int key : keys) Backend().InjectKey(nullptr, key, 0, false);
    };
    later.SetTimer(1, 50);
  }
  CMenu* MenuBarPopup(const std::string& name) {
    CMenu* bar = GetMainFrame()->GetMenu();
    for (int i = 0; i < bar->GetMenuItemCount(); ++i)
      if (bar->GetMenuString(UINT(i), MF_BYPOSITION) == name) return bar->GetSubMenu(i);
    return nullptr;
  }
  // Opens a designer from the Design menu; `user` gets the sheet. Message
  // boxes are recorded in `messages` and answered with `answer`.
  void Design(bool active, std::function<void(CFilterSheet&)> user) {
    sheets = 0;
    SetModalRunner(DialogUser([this, user](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        messages.push_back(m->Message().text ? m->Message().text : "");
        CWnd* button = d.GetDlgItem(UINT(answer));
        if (!button) button = d.GetDlgItem(IDOK);
        if (button) ClickOn(button);
        if (!d.IsEnded()) d.EndDialog(answer);
        return;
      }
      auto* sheet = dynamic_cast<CFilterSheet*>(&d);
      if (!sheet) {
        others.push_back(d.TemplateId());  // left as it would close itself
        return;
      }
      ++sheets;
      user(*sheet);
    }));
    ChooseMenuItem('D', MenuBarPopup("&Design"), active ? "&Active Filters..." : "&Passive Filters...");
    PumpPendingMessages();
  }
  // The pages, as the tabs show them.
  static void ShowPage(CFilterSheet& sheet, int index) {
    while (sheet.GetActiveIndex() < index) PressKey(sheet.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_RIGHT);
    while (sheet.GetActiveIndex() > index) PressKey(sheet.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_LEFT);
  }
  // A value typed over an edit of a page; Tab takes the focus on, and the
  // value counts.
  static void Type(CDialog& page, UINT id, const std::string& text) {
    TypeInto(page.GetDlgItem(id), text);
    PressKey(page.GetDlgItem(id), VK_TAB);
  }
  static void Click(CDialog& page, UINT id) { ClickOn(page.GetDlgItem(id), {4, 4}); }

  // The circuit window now in front.
  CCirDraw* FrontCircuit() { return dynamic_cast<CCirDraw*>(GetActiveDocumentView()); }

  // Points of a curve of one run: (X, Y).
  static std::vector<std::pair<double, double>> Points(CAPDraw& view, const PlotCurve& c) {
    std::vector<std::pair<double, double>> out;
    if (c.runFirst.empty()) return out;
    for (int s = c.runFirst[0]; s <= c.runLast[0]; ++s)
      out.push_back({view.GetSample(c.column[0], s), view.GetSample(c.column[1], s)});
    return out;
  }
  // Y of a curve at x, interpolated along log x.
  static double At(const std::vector<std::pair<double, double>>& points, double x) {
    for (size_t i = 1; i < points.size(); ++i)
      if (points[i].first >= x) {
        const double a = std::log(points[i - 1].first), b = std::log(points[i].first), t = (std::log(x) - a) / (b - a);
        return points[i - 1].second + t * (points[i].second - points[i - 1].second);
      }
    return points.empty() ? NAN : points.back().second;
  }

  int sheets = 0;
  std::vector<std::string> messages;
  std::vector<UINT> others;
  Later later;
  int answer = IDOK;
};

}  // namespace kv::test
