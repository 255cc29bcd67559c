// The Windows menu's popups of plot windows after a Monte Carlo run: the 3D
// popup greyed, histograms added from their popup and
// listed as Show/Hide entries that hide and show them again, and Delete
// Histograms... removing the one chosen; with Monte Carlo off and no window
// the histogram and performance popups are greyed too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "app/main_app.h"
#include "dialog_driver.h"
#include "platform/menu.h"
#include "platform/random.h"
#include "plot/histogram_window.h"
#include "ui/list_select_dialog.h"
#include "ui/plot_window_list.h"
#include "ui/properties_pages.h"

namespace kv::test {
namespace {

constexpr char kRcDeck[] =
    "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT RMOD 1k\nC1 OUT 0 1u\n"
    ".MODEL RMOD RES(R=1 LOT=10%)\n.tran 50u 6m 0 50u\n.plot tran v(out)\n.end\n";
constexpr char kCall[] = "Rise_Time(V(OUT),1,1,0.1,0.9)";

class PlotWindowMenus : public AnalysisPlot {
 protected:
  CG2DDraw* RunCases(bool monteCarlo) {
    if (!OpenDeck("rc.ckt", kRcDeck)) return nullptr;
    CG2DDraw* view = Enter(0);
    if (!view) return nullptr;
    view->Analysis().monteCarlo[0].word = (monteCarlo ? kMonteCarloOn : 0) | kDistributionGauss;
    view->Analysis().monteCarlo[0].runs = "5";
    SeedRandom(5);
    Run();
    return view;
  }
  // Windows > the popup with `letter` > then `keys`, with `user` in the
  // dialog they open; the number of dialogs opened.
  int WindowsMenu(std::vector<int> keys, std::function<void(CDialog&)> user = {}) {
    int opened = 0;
    SetModalRunner(DialogUser([&](CDialog& d) {
      ++opened;
      if (user) user(d);
    }));
    AnalysisPlotView()->SetFocus();
    Press('W', MOD_ALT);
    for (int k : keys) Press(k);
    PumpPendingMessages();
    return opened;
  }
  // The Windows menu's popup whose first item is `firstId`, and its place.
  static CMenu* Popup(UINT firstId, int* position = nullptr) {
    CMenu* windows = GetAppState().windowsMenu;
    for (int i = 0; windows && i < windows->GetMenuItemCount(); ++i)
      if (CMenu* sub = windows->GetSubMenu(i); sub && sub->GetMenuItemID(0) == int(firstId)) {
        if (position) *position = i;
        return sub;
      }
    return nullptr;
  }
  // Whether each plot-window popup was greyed when the Windows menu opened.
  static std::vector<bool> PopupsGreyed() {
    std::vector<bool> greyed;
    for (UINT first : {14600u, 14570u, 17144u}) {
      int at = -1;
      EXPECT_NE(Popup(first, &at), nullptr) << first;
      greyed.push_back(at >= 0 && (GetAppState().windowsMenu->GetMenuState(UINT(at), MF_BYPOSITION) & MF_GRAYED));
    }
    return greyed;
  }
  static std::vector<std::string> Texts(const CMenu& m) {
    std::vector<std::string> texts;
    for (const CMenu::Item& item : m.Items()) texts.push_back(item.flags & MF_SEPARATOR ? "-" : item.text);
    return texts;
  }
  void AddHistogram() {
    ASSERT_EQ(WindowsMenu({'M', 'A'},
                          [](CDialog& d) {
                            CPropertySheet& sheet = static_cast<CPropertySheet&>(d);
                            TypeInto(sheet.GetPage(0)->GetDlgItem(20556), kCall);
                            ClickOn(d.GetDlgItem(IDOK));
                          }),
              1);
  }
};

TEST_F(PlotWindowMenus, HistogramsListedShownHiddenAndDeleted) {
  ASSERT_NE(RunCases(true), nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  // The cases can be plotted in 3D, performance and histogram windows:
  // no popup is greyed.
  AnalysisPlotView()->SetFocus();
  Press('W', MOD_ALT);
  EXPECT_EQ(PopupsGreyed(), (std::vector<bool>{false, false, false}));
  Press(VK_ESCAPE);
  Press(VK_ESCAPE);

  AddHistogram();
  AddHistogram();
  ASSERT_EQ(HistogramWindows().size(), 2u);
  CMCFrame* first = HistogramWindows()[0];
  CMCFrame* second = HistogramWindows()[1];
  const std::string title = first->GetTitle();
  ASSERT_EQ(title, std::string("Monte Carlo:") + kCall);  // 41 characters: shortened
  const std::string hide = "Hide " + title.substr(0, 35) + "...";

  // Windows > Monte Carlo Windows > the first entry hides the first window.
  WindowsMenu({'M', VK_DOWN, VK_DOWN, VK_RETURN});
  CMenu* popup = Popup(17144);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(Texts(*popup), (std::vector<std::string>{"&Add Histogram...", "&Delete Histograms...", "-", hide, hide}));
  EXPECT_EQ(popup->GetMenuItemID(3), 17371);
  EXPECT_EQ(popup->GetMenuItemID(4), 17372);
  EXPECT_FALSE(first->IsWindowVisible());
  EXPECT_TRUE(second->IsWindowVisible());
  ASSERT_EQ(HistogramWindows().size(), 2u);

  // Shown again from its Show entry, and made the active window.
  WindowsMenu({'M', VK_DOWN, VK_DOWN, VK_RETURN});
  EXPECT_EQ(popup->GetMenuString(3, MF_BYPOSITION), "Show " + title.substr(0, 35) + "...");
  EXPECT_TRUE(first->IsWindowVisible());
  EXPECT_EQ(GetMainMDIFrame()->MDIGetActive(), first);

  // Delete: the dialog lists both; the second chosen goes.
  std::string caption;
  int listed = 0;
  EXPECT_EQ(WindowsMenu({'M', 'D'},
                        [&](CDialog& d) {
                          caption = d.GetWindowText();
                          listed = d.GetDlgItem(kListSelectList)->GetCount();
                          ClickListItem(d.GetDlgItem(kListSelectList), 1);
                          ClickOn(d.GetDlgItem(IDOK));
                        }),
            1);
  EXPECT_EQ(caption, "Delete Monte Carlo Window");
  EXPECT_EQ(listed, 2);
  ASSERT_EQ(HistogramWindows().size(), 1u);
  EXPECT_EQ(HistogramWindows()[0], first);
  WindowsMenu({'M', VK_ESCAPE, VK_ESCAPE});
  EXPECT_EQ(Texts(*popup), (std::vector<std::string>{"&Add Histogram...", "&Delete Histograms...", "-", hide}));
}

TEST_F(PlotWindowMenus, WithoutMonteCarloEveryPopupIsGreyed) {
  ASSERT_NE(RunCases(false), nullptr);
  AnalysisPlotView()->SetFocus();
  Press('W', MOD_ALT);
  EXPECT_EQ(PopupsGreyed(), (std::vector<bool>{true, true, true}));
  Press(VK_ESCAPE);
  Press(VK_ESCAPE);
}

TEST(ShowHideText, LongTitlesAreShortened) {
  const std::string forty(40, 'a'), fortyFive = std::string(35, 'b') + "cdefghijkl";
  EXPECT_EQ(ShowHideText(forty, true), "Hide " + forty);
  EXPECT_EQ(ShowHideText(fortyFive, false), "Show " + std::string(35, 'b') + "...");
  EXPECT_EQ(ShowHideText("", false), "Show ");
}

}  // namespace
}  // namespace kv::test
