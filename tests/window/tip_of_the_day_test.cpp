// Help > Tip of the Day driven by the menu keys and clicks: the tip shown,
// Previous before the first tip, Next, Close moving on to the next tip and
// keeping the check box, the "Tip" settings section, and the tip shown when
// the program starts with the box checked.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/settings_file.h"
#include "app/tip_dialog.h"
#include "core/tips_file.h"
#include "dialog_driver.h"
#include "drawing_fixture.h"

namespace kv::test {
namespace {

class TipOfTheDay : public SchematicDrawing {
 protected:
  void BeforeStart() override {
    GetTipState() = TipState{};
    ASSERT_EQ(WriteTipsFile((fs::path(folder_) / kTipsFileName).string().c_str(),
                            {"One\nThe first tip.", "Two\nThe second tip.", "Three\nThe third tip."}),
              0);
  }
  void TearDown() override {
    SchematicDrawing::TearDown();
    GetTipState() = TipState{};
  }
  CMenu* MenuBarPopup(const std::string& name) {
    CMenu* bar = GetMainFrame()->GetMenu();
    for (int i = 0; i < bar->GetMenuItemCount(); ++i)
      if (bar->GetMenuString(UINT(i), MF_BYPOSITION) == name) return bar->GetSubMenu(i);
    return nullptr;
  }
  static std::string Shown(CDialog& d) { return d.GetDlgItemText(kTipTitle) + "|" + d.GetDlgItemText(kTipText); }
};

TEST_F(TipOfTheDay, NextPreviousCloseAndTheSettings) {
  std::vector<std::string> seen;
  SetModalRunner(DialogUser([&](CDialog& d) {
    ASSERT_EQ(d.TemplateId(), kTipDialog);
    EXPECT_EQ(d.IsDlgButtonChecked(kTipShowAtStartup), 0);
    seen.push_back(Shown(d));
    ClickOn(d.GetDlgItem(kTipPrevious));  // before the first: the last
    seen.push_back(Shown(d));
    ClickOn(d.GetDlgItem(kTipNext));
    seen.push_back(Shown(d));
    ClickOn(d.GetDlgItem(kTipNext));
    seen.push_back(Shown(d));
    ClickOn(d.GetDlgItem(kTipShowAtStartup));
    ClickOn(d.GetDlgItem(kTipClose));
    EXPECT_TRUE(d.IsEnded());
  }));
  ChooseMenuItem('H', MenuBarPopup("&Help"), "Tip of the Day...");
  EXPECT_EQ(seen, (std::vector<std::string>{"One|The first tip.", "Three|The third tip.", "One|The first tip.",
                                            "Two|The second tip."}));
  EXPECT_EQ(GetTipState().showAtStartup, 1);
  EXPECT_EQ(GetTipState().index, 2);  // Close moved on past the tip shown
  // The next opening shows the following tip; Esc closes as Close does.
  seen.clear();
  SetModalRunner(DialogUser([&](CDialog& d) {
    seen.push_back(Shown(d));
    EXPECT_EQ(d.IsDlgButtonChecked(kTipShowAtStartup), 1);
    PressKey(d.GetDlgItem(kTipNext), VK_ESCAPE);
  }));
  ChooseMenuItem('H', MenuBarPopup("&Help"), "Tip of the Day...");
  EXPECT_EQ(seen, (std::vector<std::string>{"Three|The third tip."}));
  EXPECT_EQ(GetTipState().index, 3);
  // The "Tip" section as written and read back.
  ASSERT_EQ(SaveSettingsFile(), 0);
  std::ifstream in(SettingsFilePath(), std::ios::binary);
  std::string text;
  for (char c : std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()))
    if (c != '\r') text += c;
  EXPECT_NE(text.find("[Tip]\nShow=True\nIndex=3\n"), std::string::npos);
  GetTipState() = TipState{};
  LoadSettingsFile();
  EXPECT_EQ(GetTipState().showAtStartup, 1);
  EXPECT_EQ(GetTipState().index, 3);
}

// With the box checked the program starts with a tip: the tip after the
// one closed last (the index wraps to the first).
class TipAtStartup : public TipOfTheDay {
 protected:
  void BeforeStart() override {
    TipOfTheDay::BeforeStart();
    GetTipState().showAtStartup = 1;
    GetTipState().index = 3;
    SetModalRunner(DialogUser([this](CDialog& d) {
      if (d.TemplateId() == kTipDialog) atStart = Shown(d);
    }));
  }
  std::string atStart;
};

TEST_F(TipAtStartup, ShowsATip) { EXPECT_EQ(atStart, "One|The first tip."); }

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The tips the program ships: each has a title line and a text after it.
TEST(ShippedTips, EachHasATitleAndAText) {
  const std::string path = (BuiltLibraryFolder().parent_path() / kTipsFileName).string();
  ASSERT_TRUE(fs::exists(path)) << "build the kv_standard_libraries target first";
  std::vector<std::string> titles;
  for (int i = 0; i < 100; ++i) {
    int at = i;
    const std::string text = LoadTipText(path.c_str(), at);
    if (at != i) break;  // wrapped round: every tip seen
    const size_t nl = text.find('\n');
    ASSERT_NE(nl, std::string::npos) << i;
    EXPECT_GT(nl, 3u) << text;
    EXPECT_GT(text.size() - nl, 20u) << text;
    titles.push_back(text.substr(0, nl));
  }
  EXPECT_GE(titles.size(), 10u);
}

}  // namespace
}  // namespace kv::test
