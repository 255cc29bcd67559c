// The resource format and the program's own resources.
#include <gtest/gtest.h>

#include "platform/menu.h"
#include "platform/resource_registry.h"
#include "platform/window_types.h"
#include "resources/program_resources.h"
#include "resources/resource_text.h"

using namespace kv;
using namespace kv::platform;

namespace {

TEST(KeyNames, ParseModifiersAndKeys) {
  struct Case {
    const char* name;
    bool ok;
    int key;
    unsigned mods;
  };
  const Case kCases[] = {
      {"F1", true, VK_F1, 0},
      {"F12", true, VK_F12, 0},
      {"Ctrl+Shift+F", true, 'F', MOD_CONTROL | MOD_SHIFT},
      {"Alt+1", true, '1', MOD_ALT},
      {"Ctrl+Num+", true, VK_ADD, MOD_CONTROL},
      {"Ctrl+Num-", true, VK_SUBTRACT, MOD_CONTROL},
      {"Shift+Delete", true, VK_DELETE, MOD_SHIFT},
      {"Ctrl+Space", true, VK_SPACE, MOD_CONTROL},
      {"Alt+Backspace", true, VK_BACK, MOD_ALT},
      {"F13", false, 0, 0},
      {"F1x", false, 0, 0},
      {"Ctrl+", false, 0, 0},
      {"Hyper+A", false, 0, 0},
  };
  for (const Case& c : kCases) {
    int key = 0;
    unsigned mods = 0;
    EXPECT_EQ(ParseKeyName(c.name, &key, &mods), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(key, c.key) << c.name;
      EXPECT_EQ(mods, c.mods) << c.name;
    }
  }
}

TEST(ResourceText, ErrorsNameTheirLine) {
  struct Case {
    const char* text;
    int errorLine;  // 0: no error
  };
  const Case kCases[] = {
      {"STRINGS\n 7 \"seven\"\nEND\n", 0},
      {"STRINGS\n 7 \"unclosed\nEND\n", 2},
      {"STRINGS\n seven \"x\"\nEND\n", 2},
      {"MENU 9\n POPUP \"&A\"\n  ITEM 1 \"x\" SHINY\n END\nEND\n", 3},
      {"ACCELERATORS 9\n Ctrl+Q\nEND\n", 2},
      {"MENU 9\n", 1},
      {"; comment only\nBOGUS 1\n", 2},
      {"DIALOG 9 0 0 10 10 \"c\"\n CONTROL Edit 5 \"\" 1 1 5 5 WOBBLY\nEND\n", 2},
  };
  for (const Case& c : kCases) {
    std::vector<ResourceError> errors = LoadResourceText(c.text);
    if (c.errorLine == 0) {
      EXPECT_TRUE(errors.empty()) << c.text;
    } else {
      ASSERT_FALSE(errors.empty()) << c.text;
      EXPECT_EQ(errors[0].line, c.errorLine) << c.text;
    }
  }
}

TEST(ResourceText, EscapesAndNestedPopups) {
  ASSERT_TRUE(LoadResourceText("MENU 77\n POPUP \"&Top\"\n  POPUP \"&Sub\"\n   ITEM 5 \"Five\\tCtrl+5\" CHECKED\n  END\n"
                               "  SEPARATOR\n  ITEM 6 \"Six\" GRAYED\n END\nEND\n")
                  .empty());
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(77));
  CMenu* top = menu.GetSubMenu(0);
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(top->GetMenuItemCount(), 3);
  EXPECT_EQ(top->GetMenuItemID(1), 0);  // separator
  EXPECT_EQ(top->GetSubMenu(0)->GetMenuString(5, MF_BYCOMMAND), "Five\tCtrl+5");
  EXPECT_TRUE(top->GetSubMenu(0)->GetMenuState(5, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_TRUE(top->GetMenuState(6, MF_BYCOMMAND) & MF_GRAYED);
}

TEST(ProgramResources, LoadWithoutErrors) {
  std::vector<ResourceError> errors = LoadProgramResources();
  for (const ResourceError& e : errors) ADD_FAILURE() << "line " << e.line << ": " << e.text;
}

TEST(ProgramResources, MainMenuKeepsTheSubmenusThatAreRebuiltAtTheirPlaces) {
  LoadProgramResources();
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(128));
  const struct {
    int position;
    const char* text;
  } kPopups[] = {{0, "&File"}, {2, "&Component"}, {3, "&Windows"}, {5, "&Analysis"}};
  for (const auto& p : kPopups) {
    ASSERT_NE(menu.GetSubMenu(p.position), nullptr) << p.text;
    EXPECT_EQ(menu.ItemAt(p.position)->text, p.text);
  }
  int position = -1;
  EXPECT_EQ(menu.FindMenuItem(12513, &position), menu.GetSubMenu(0));  // Exit in File
  EXPECT_EQ(menu.GetSubMenu(0)->GetMenuString(12513, MF_BYCOMMAND), "E&xit\tAlt+F4");
}

TEST(ProgramResources, AcceleratorTablesCarryTheirKeys) {
  LoadProgramResources();
  struct Case {
    UINT table;
    const char* key;
    UINT command;
  };
  const Case kCases[] = {
      {515, "Ctrl+Shift+W", 1022}, {507, "Alt+1", 17600}, {507, "Ctrl+9", 17549}, {507, "Ctrl+N", 11400},
      {506, "F4", 17141},          {506, "Ctrl+Space", 16069}, {506, "F12", 5400}, {500, "F2", 16067},
      {500, "Ctrl+O", 57601},      {500, "Ctrl+0", 18431},  {514, "Ctrl+Num+", 17504}, {514, "F10", 15678},
      {504, "Shift+Insert", 57637}, {504, "Delete", 57632}, {501, "Ctrl+U", 3801}, {509, "Alt+S", 17125},
      {518, "Ctrl+N", 12341},      {520, "F2", 16067},      {519, "F8", 17574},
  };
  for (const Case& c : kCases) {
    const AccelTable* t = FindAccelTable(c.table);
    ASSERT_NE(t, nullptr) << c.table;
    int key = 0;
    unsigned mods = 0;
    ASSERT_TRUE(ParseKeyName(c.key, &key, &mods));
    EXPECT_EQ(t->Find(key, mods), c.command) << c.table << " " << c.key;
  }
  // The analysis keys are not in the table used outside analysis mode.
  int key = 0;
  unsigned mods = 0;
  ParseKeyName("F4", &key, &mods);
  EXPECT_EQ(FindAccelTable(507)->Find(key, mods), 0u);
}

}  // namespace
