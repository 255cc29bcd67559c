// Analysis mode driven as a designer drives it: a SPICE text circuit
// opened into its window, Alt+1 (2, 3) entering the transient (AC, DC)
// analysis, F2 running it; pixels of the plot read back with the plot's
// ends worked out here.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/open_documents.h"
#include "app_fixture.h"
#include "dialog_driver.h"
#include "plot_pixels.h"
#include "platform/program_folder.h"
#include "platform/wnd.h"
#include "plot/analysis_window.h"
#include "ui/draw_context.h"
#include "ui/file_kinds.h"
#include "ui/message_dialog.h"
#include "ui/text_window.h"

namespace kv::test {

// A 1 kHz sine of 2 V over two periods, sampled every 2 us.
inline constexpr char kSineDeck[] = "sine\nV1 a 0 SIN(0 2 1k)\nR1 a 0 1k\n.tran 2u 2m 0 2u\n.plot tran v(a)\n.end\n";
// V(B) = V1 + V2 over V1 = 0..2 V: a nested DC sweep of two branches,
// V2 = 0 and V2 = 1 V.
inline constexpr char kBranchesDeck[] =
    "branches\nV1 a 0 DC 0\nV2 b a DC 0\nR1 b 0 1k\n.dc V1 0 2 0.1 V2 0 1 1\n.plot dc v(b)\n.end\n";

using namespace kv::platform;

class AnalysisPlot : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    SetModalRunner(CancelEach());
    ASSERT_NE(Start(), nullptr);
  }
  // The runner that notes messages and timed notes and cancels every dialog.
  ModalRunner CancelEach() {
    return [this](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) messages.push_back(m->Message().text ? m->Message().text : "");
      if (dynamic_cast<CTimedNoteDlg*>(&d)) {
        notes.push_back(d.GetDlgItemText(101));
        noteTimed = HasTimer(&d, 500);
      }
      d.EndDialog(IDCANCEL);
      return int(IDCANCEL);
    };
  }
  // F10 on the plot with `user` at the Properties sheet (and at any dialog
  // it opens); messages are noted and answered OK. The sheets opened.
  int Properties(CG2DDraw& view, const std::function<void(CDialog&)>& user) {
    int opened = 0;
    SetModalRunner(DialogUser([&](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        messages.push_back(m->Message().text ? m->Message().text : "");
        d.EndDialog(IDOK);
        return;
      }
      if (dynamic_cast<CPropertySheet*>(&d)) ++opened;
      user(d);
    }));
    view.SetFocus();
    Press(VK_F10);
    PumpPendingMessages();
    SetModalRunner(CancelEach());
    return opened;
  }
  // F10, then on the Colors, Fonts, and Lines page each item (by its place
  // in the list, chosen from the keyboard) takes a cell of the first and of
  // the second colour grid (-1: none); back to the first page, OK.
  struct ColourPick {
    int item, first, second = -1;
  };
  void PickColours(CWnd& view, const std::vector<ColourPick>& picks) {
    SetModalRunner(DialogUser([&](CDialog& d) {
      CPropertyPage* page = ShowSheetPage(d, 2);
      for (const ColourPick& p : picks) {
        CWnd* list = page->GetDlgItem(20201);
        list->SetFocus();
        PressKey(list, VK_HOME);
        for (int i = 0; i < p.item; ++i) PressKey(list, VK_DOWN);
        if (p.first >= 0) ClickOn(page->GetDlgItem(19800 + UINT(p.first)));
        if (p.second >= 0) ClickOn(page->GetDlgItem(19865 + UINT(p.second)));
      }
      // Back on the first page, where the next sheet opens.
      ShowSheetPage(d, 0);
      ClickOn(d.GetDlgItem(IDOK));
    }));
    view.SetFocus();
    Press(VK_F10);
    PumpPendingMessages();
    SetModalRunner(CancelEach());
  }
  void TearDown() override {
    LeaveAnalysisMode();
    AppFixture::TearDown();
  }
  CTxtDraw* OpenDeck(const std::string& name, const std::string& deck) {
    const std::string path = ProgramFolder() + "/" + name;
    std::ofstream(path, std::ios::binary) << deck;
    auto* frame = dynamic_cast<CTxtFrame*>(OpenFileByKind(path, kDocSpiceText));
    PumpPendingMessages();
    return frame ? frame->TextView() : nullptr;
  }
  // Analysis > Transient (AC, DC) from the keyboard: Alt+1 (2, 3).
  CG2DDraw* Enter(int analysis) {
    Press('1' + analysis, MOD_ALT);
    return AnalysisPlotView();
  }
  // F2 runs the analysis.
  void Run() { Press(VK_F2); }
  // The deck opened, its analysis entered and run: the plot view, or none
  // when the deck or the analysis did not open.
  CG2DDraw* OpenAndRun(const std::string& name, const std::string& deck, int analysis) {
    if (!OpenDeck(name, deck)) return nullptr;
    CG2DDraw* view = Enter(analysis);
    if (view) Run();
    return view;
  }

  static std::vector<int> RowsOfColour(const PixelImage& image, int x, int top, int bottom, uint32_t pixel) {
    return test::RowsOfColour(image, x, top, bottom, pixel);
  }
  static int PixelX(const PlotCurve& c, double v) { return test::PixelX(c, v); }
  static int PixelY(const PlotCurve& c, double v) { return test::PixelY(c, v); }
  void ExpectCurveAt(CG2DDraw& view, const PlotCurve& c, const std::vector<double>& xs,
                     const std::function<double(double)>& exact) {
    test::ExpectCurveAt(view, c, xs, exact);
  }
  // The plot window as the screen shows it, into KV_SCREENSHOT_DIR when
  // that is set (the pictures of the documentation are made so).
  void SaveScreenshot(CG2DDraw& view, const std::string& name) {
    const char* folder = std::getenv("KV_SCREENSHOT_DIR");
    if (!folder) return;
    PumpPendingMessages();
    EXPECT_TRUE(Backend().GrabWindowToPng(*view.frame, std::string(folder) + "/" + name));
  }
  std::vector<std::string> messages;
  std::vector<std::string> notes;  // the texts of the self-closing notes shown
  bool noteTimed = false;
};
// A user at the dialogs: each modal dialog in turn is shown and runs the
// next step (its caption noted); messages are noted and answered OK, and a
// dialog without a step is cancelled.
class DialogSteps : public AnalysisPlot {
 protected:
  void SetUp() override {
    AnalysisPlot::SetUp();
    SetModalRunner([this](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        messages.push_back(m->Message().text ? m->Message().text : "");
        return int(IDOK);
      }
      if (!steps.empty()) {
        d.ShowWindow(SW_SHOW);
        PumpPendingMessages();
        auto step = steps.front();
        steps.pop_front();
        captions.push_back(d.GetWindowText());
        step(d);
        return d.IsEnded() ? d.Result() : int(IDCANCEL);
      }
      d.EndDialog(IDCANCEL);
      return int(IDCANCEL);
    });
  }
  void Click(CDialog& d, UINT id) {
    CWnd* c = d.GetDlgItem(id);
    ASSERT_NE(c, nullptr) << id;
    Backend().InjectMouse(*c, MouseAction::Click, MouseButton::Left, CPoint{4, 4}, 0, 0);
    PumpPendingMessages();
  }
  // The edit's text replaced as typed (Ctrl+A, then the keys).
  void Type(CDialog& d, UINT id, const std::string& text) {
    Backend().InjectKey(d.GetDlgItem(id), 'A', MOD_CONTROL, false);
    Backend().InjectText(d.GetDlgItem(id), text);
    PumpPendingMessages();
  }
  std::deque<std::function<void(CDialog&)>> steps;
  std::vector<std::string> captions;
};

}  // namespace kv::test
