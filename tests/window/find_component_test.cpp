// Find Component and the recently placed components, as the designer uses
// them: Ctrl+Shift+F over a schematic, a pattern typed and Find clicked, an
// entry taken and placed with a click; the Component menu listing the parts
// placed last, most recent first; RESISTOR current when the program starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/find_component.h"
#include "app/main_app.h"
#include "circuit/component_def.h"
#include "core/history_list.h"
#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "platform/dialog.h"
#include "platform/program_folder.h"
#include "ui/frame_view.h"
#include "ui/ui_state.h"

namespace kv::test {
namespace {

class FindComponent : public SchematicDrawing {
 protected:
  // Every test starts as a first start: no part placed yet.
  void BeforeStart() override {
    RecentComponents().Clear();
    RecentComponents().SetSize(10);
  }
  // Ctrl+Shift+F with the dialog answered by `user`; whether it opened.
  bool FindWith(const std::function<void(CDialog&)>& user) {
    bool opened = false;
    ModalRunner before = SetModalRunner(DialogUser([&](CDialog& d) {
      opened = d.GetDlgItem(kFindText) != nullptr;
      if (opened) user(d);
    }));
    Key('F', MOD_CONTROL | MOD_SHIFT);
    SetModalRunner(before);
    return opened;
  }
  // The names the list shows (before a tab).
  static std::vector<std::string> Listed(CDialog& d) {
    std::vector<std::string> names;
    CControl* list = d.GetDlgItem(kFindList);
    for (int i = 0; list && i < list->GetCount(); ++i) names.push_back(list->GetItemText(i).substr(0, list->GetItemText(i).find('\t')));
    return names;
  }
  // Types the pattern, sets the field and the beginning box, clicks Find.
  static void Search(CDialog& d, UINT field, bool beginning, const std::string& pattern) {
    ClickOn(d.GetDlgItem(field));
    if ((d.IsDlgButtonChecked(kFindBeginning) != 0) != beginning) ClickOn(d.GetDlgItem(kFindBeginning));
    TypeInto(d.GetDlgItem(kFindText), pattern);
    ClickOn(d.GetDlgItem(kFindButton));
  }
};

TEST_F(FindComponent, ResistorIsCurrentAtStart) {
  ASSERT_NE(GetUiState().placingComponent, nullptr);
  EXPECT_EQ(GetUiState().placingComponent->Name, "Resistor");
}

TEST_F(FindComponent, PatternsSearchTheLibrariesAndTheChoiceIsPlaced) {
  std::vector<std::string> beginning, anywhere, byKind, none;
  bool okAfterNone = true, listShownFirst = true;
  ASSERT_TRUE(FindWith([&](CDialog& d) {
    listShownFirst = d.GetDlgItem(kFindList)->IsWindowVisible();
    Search(d, kFindFieldName, false, "res");
    anywhere = Listed(d);
    Search(d, kFindFieldDefinition, true, "LT*");
    byKind = Listed(d);
    Search(d, kFindFieldName, true, "zzz");
    none = Listed(d);
    okAfterNone = d.GetDlgItem(IDOK)->IsWindowEnabled();
    Search(d, kFindFieldName, true, "c?p*");
    beginning = Listed(d);
    ClickOn(d.GetDlgItem(IDOK));
  }));
  EXPECT_FALSE(listShownFirst);
  EXPECT_EQ(anywhere, (std::vector<std::string>{"Resistor"}));
  EXPECT_EQ(byKind, (std::vector<std::string>{"LTIofV", "LTIofI", "LTVofV", "LTVofI"}));
  EXPECT_EQ(none, (std::vector<std::string>{"No items found."}));
  EXPECT_FALSE(okAfterNone);
  EXPECT_EQ(beginning, (std::vector<std::string>{"Capacitor"}));
  ASSERT_NE(GetUiState().placingComponent, nullptr);
  EXPECT_EQ(GetUiState().placingComponent->Name, "Capacitor");
  Click({10, 10});
  ASSERT_EQ(Items(kItemPart).size(), 1u);
  EXPECT_EQ(Items(kItemPart)[0]->AttrText(kAttrPart), "C1");

  // The last text comes back; Make File writes the matches and shows them.
  std::string text;
  ASSERT_TRUE(FindWith([&](CDialog& d) {
    text = d.GetDlgItemText(kFindText);
    ClickOn(d.GetDlgItem(kFindButton));
    ClickOn(d.GetDlgItem(kFindMakeFile));
    ClickOn(d.GetDlgItem(2));
  }));
  EXPECT_EQ(text, "c?p*");
  std::ifstream in(ProgramFolder() + "/Find.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Capacitor \n");
}

// The shipped digital library: a designer looking for a counter, a
// decoder or a latch finds them by what they are, and places one.
TEST_F(FindComponent, DigitalLibraryPartsAreFoundByWhatTheyAre) {
  struct Case { const char* pattern; std::vector<std::string> found; };
  const Case cases[] = {
      {"counter", {"CNT4", "CNT10"}},      {"shift register", {"SHIFT4"}}, {"decoder", {"DEC2TO4"}},
      {"multiplexer", {"MUX4"}},           {"latch", {"LATCH4"}},
  };
  std::vector<std::vector<std::string>> listed;
  ASSERT_TRUE(FindWith([&](CDialog& d) {
    for (const Case& c : cases) {
      Search(d, kFindFieldAll, false, c.pattern);
      listed.push_back(Listed(d));
    }
    Search(d, kFindFieldName, true, "CNT4");
    ClickOn(d.GetDlgItem(IDOK));
  }));
  ASSERT_EQ(listed.size(), std::size(cases));
  for (size_t i = 0; i < listed.size(); ++i) {
    std::sort(listed[i].begin(), listed[i].end());
    std::vector<std::string> expected = cases[i].found;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed[i], expected) << cases[i].pattern;
  }
  Click({10, 10});
  ASSERT_EQ(Items(kItemPart).size(), 1u);
  EXPECT_EQ(Items(kItemPart)[0]->AttrText(kAttrName), "CNT4");
}

// The dialog as it first opens searches every field for the text anywhere
// in it: "counter" typed and Find clicked, nothing else touched, lists the
// counters of the digital library by their memos.
TEST_F(FindComponent, TheFirstSearchFindsAPartByWhatItIs) {
  std::vector<std::string> listed;
  bool all = false, beginning = true;
  ASSERT_TRUE(FindWith([&](CDialog& d) {
    all = d.IsDlgButtonChecked(kFindFieldAll) != 0;
    beginning = d.IsDlgButtonChecked(kFindBeginning) != 0;
    TypeInto(d.GetDlgItem(kFindText), "counter");
    ClickOn(d.GetDlgItem(kFindButton));
    listed = Listed(d);
    ClickOn(d.GetDlgItem(2));
  }));
  EXPECT_TRUE(all);
  EXPECT_FALSE(beginning);
  EXPECT_EQ(listed, (std::vector<std::string>{"CNT4", "CNT10"}));
}

TEST_F(FindComponent, TheComponentMenuEndsWithThePartsPlacedLast) {
  for (const char* name : {"Resistor", "Capacitor", "Resistor"}) {
    ChooseComponent(name);
    Click({10, 10 + 10 * int(Items(kItemPart).size())});
  }
  ASSERT_EQ(Items(kItemPart).size(), 3u);
  ChooseComponent("Inductor");
  ChooseComponent("&2 Capacitor");
  ASSERT_NE(GetUiState().placingComponent, nullptr);
  EXPECT_EQ(GetUiState().placingComponent->Name, "Capacitor");
  CMenu* menu = GetAppState().componentMenu;
  std::vector<std::string> tail;
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    const std::string s = menu->GetMenuString(UINT(i), MF_BYPOSITION);
    if (!s.empty() && s[0] == '&') tail.push_back(s);
  }
  EXPECT_EQ(tail, (std::vector<std::string>{"&1 Resistor", "&2 Capacitor"}));
  Click({30, 10});
  EXPECT_EQ(Items(kItemPart).back()->AttrText(kAttrPart), "C2");
}

}  // namespace
}  // namespace kv::test
