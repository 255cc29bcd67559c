// The resource format and the program's own resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/message_texts.h"
#include "platform/menu.h"
#include "platform/resource_registry.h"
#include "platform/window_types.h"
#include "resources/program_resources.h"
#include "resources/resource_text.h"

using namespace kv;
using namespace kv::platform;

namespace {

// The name has to match to its end: "F1x" is refused although it starts with a good key. A plus
// sign is both separator and part of a key name, so "Ctrl+Num+" gives the keypad's add key with
// Ctrl, while "Ctrl+" names no key and is refused.
TEST(KeyNames, ParseModifiersAndKeys) {
  // One key name and what parsing it should give. The key and mods of a row with ok false are
  // fillers that are not compared.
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
    // Both start at zero for each row, so a value left from the row before cannot satisfy the
    // checks of this one.
    int key = 0;
    unsigned mods = 0;
    EXPECT_EQ(ParseKeyName(c.name, &key, &mods), c.ok) << c.name;
    // After a refusal the outputs are not looked at, so the test leaves open what ParseKeyName
    // does with them.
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
  // The errors are an unclosed quote, an id that is no number, an unknown flag two levels deep, a
  // key without a command, an unclosed block, an unknown block and an unknown control style.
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
      // Stops before errors[0] would be read from an empty list. Only the first error is compared,
      // so a text may report further ones after it.
      ASSERT_FALSE(errors.empty()) << c.text;
      EXPECT_EQ(errors[0].line, c.errorLine) << c.text;
    }
  }
}

// The doubled backslash in the literal reaches the parser as a backslash and a "t"; the parser
// itself has to turn the pair into a tab. Two popups inside each other show that each END closes
// the innermost open block.
TEST(ResourceText, EscapesAndNestedPopups) {
  ASSERT_TRUE(LoadResourceText("MENU 77\n POPUP \"&Top\"\n  POPUP \"&Sub\"\n   ITEM 5 \"Five\\tCtrl+5\" CHECKED\n  END\n"
                               "  SEPARATOR\n  ITEM 6 \"Six\" GRAYED\n END\nEND\n")
                  .empty());
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(77));
  CMenu* top = menu.GetSubMenu(0);
  ASSERT_NE(top, nullptr);
  // The inner popup, the separator and item 6 make three: a separator takes a position of its own,
  // which is why code that goes by position has to count it.
  ASSERT_EQ(top->GetMenuItemCount(), 3);
  EXPECT_EQ(top->GetMenuItemID(1), 0);  // separator
  // The item is asked for through the popup that holds it directly, by its command 5 and not by
  // its position 0.
  EXPECT_EQ(top->GetSubMenu(0)->GetMenuString(5, MF_BYCOMMAND), "Five\tCtrl+5");
  EXPECT_TRUE(top->GetSubMenu(0)->GetMenuState(5, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_TRUE(top->GetMenuState(6, MF_BYCOMMAND) & MF_GRAYED);
}

// String lines as they may be written: each gives its id its text, or is
// refused as a bad line (and registers nothing).
TEST(ResourceText, StringLinesTheirIdsAndTexts) {
  // One line of a STRINGS block. Because 0 marks a bad line in this table, a good row cannot use 0
  // as its id.
  struct Case {
    const char* line;
    UINT id;              // 0: a bad line
    const char* text;
  };
  // Ids follow the C prefixes: "010" is octal and gives 8, "0x4B" gives 4 * 16 + 11 = 75. Blanks,
  // tabs and a carriage return around the text are accepted, but a blank must part the id from the
  // quote, and nothing else may follow the closing quote.
  const Case cases[] = {
      {"  71 \"plain\"", 71, "plain"},
      {"\t72\t\"tab\" \r", 72, "tab"},
      {"73 \"\"", 73, ""},
      {"74 \"with \\\"quotes\\\" and a \\ttab\"", 74, "with \"quotes\" and a \ttab"},
      {"010 \"octal\"", 8, "octal"},
      {"0x4B \"hex\"", 75, "hex"},
      {"76\"joined\"", 0, nullptr},
      {"77 \"two\" \"texts\"", 0, nullptr},
      {"78 \"after\" x", 0, nullptr},
      {"79 bare", 0, nullptr},
      {"80 \"open", 0, nullptr},
  };
  for (const Case& c : cases) {
    // Without this the string of an earlier row would still be found, and the scan below demands
    // null for every id but the row's own.
    ClearResources();
    const std::vector<ResourceError> errors = LoadResourceText(std::string("STRINGS\n") + c.line + "\nEND\n");
    EXPECT_EQ(errors.empty(), c.id != 0) << c.line;
    // The scan covers the ids of the bad rows too (76 to 80), so a line that reports an error and
    // still registers its text is caught, as is a text stored under a wrong id, such as 10 for
    // "010".
    for (UINT id = 0; id < 100; ++id) {
      // Null means that no such string is registered. An empty text is something else: row 73 has
      // to give a pointer to an empty string.
      const std::string* text = FindString(id);
      if (c.id != 0 && id == c.id) {
        ASSERT_NE(text, nullptr) << c.line;
        EXPECT_EQ(*text, c.text) << c.line;
      } else {
        EXPECT_EQ(text, nullptr) << c.line << " gave " << id;
      }
    }
  }
  ClearResources();
}

// A parse of some kinds registers those alone and reads past the others'
// blocks whole: a skipped menu's nested END closes no block, a skipped
// accelerator table ends at its END.
TEST(ResourceText, KindsParsedOnTheirOwn) {
  // One block of each kind, with menu 75 after all the others. If skipping menu 71 stopped at the
  // first of its three ENDs, the leftover ENDs would be read as blocks; if skipping any block ran
  // too far, a later one would be lost.
  const char* kText =
      "MENU 71\n POPUP \"&A\"\n  POPUP \"&B\"\n   ITEM 1 \"x\"\n  END\n END\nEND\n"
      "ACCELERATORS 72\n Ctrl+Q 9\nEND\n"
      "STRINGS\n 73 \"seventy-three\"\nEND\n"
      "DIALOG 74 0 0 10 10 \"c\"\n CONTROL Edit 5 \"\" 1 1 5 5\nEND\n"
      "MENU 75\n ITEM 2 \"y\"\nEND\n";
  const ResourceKind kKinds[] = {kMenuResource, kAccelResource, kStringResource, kDialogResource};
  for (ResourceKind kind : kKinds) {
    ClearResources();
    // Skipping must be silent as well: blocks of the other kinds count neither as unknown nor as
    // errors.
    EXPECT_TRUE(LoadResourceText(kText, kind).empty()) << kind;
    // Each kind is looked up on every pass, so a pass fails both when its own kind is not
    // registered and when another kind slips in.
    EXPECT_EQ(FindMenuTemplate(71) != nullptr, kind == kMenuResource) << kind;
    EXPECT_EQ(FindMenuTemplate(75) != nullptr, kind == kMenuResource) << kind;
    EXPECT_EQ(FindAccelTable(72) != nullptr, kind == kAccelResource) << kind;
    EXPECT_EQ(FindString(73) != nullptr, kind == kStringResource) << kind;
    EXPECT_EQ(FindDialogTemplate(74) != nullptr, kind == kDialogResource) << kind;
  }
  ClearResources();
}

// The menus, accelerator tables and strings the program parses at their
// first lookup are those a whole parse at start gives.
TEST(ProgramResources, KindsParsedOnFirstLookupAreThoseOfTheStart) {
  // Writes everything the lookups find for ids 0 to 69999 into one string, so two states of the
  // registry compare with a single ==. The letters S, A and M keep the kinds apart where they
  // share an id. Dialogs are left out here and have a test of their own below.
  auto snapshot = [] {
    std::string all;
    for (UINT id = 0; id < 70000; ++id) {
      if (const std::string* s = FindString(id)) all += "S" + std::to_string(id) + "=" + *s + "\n";
      if (const AccelTable* a = FindAccelTable(id)) {
        all += "A" + std::to_string(id);
        for (const Accel& e : a->entries)
          all += " " + std::to_string(e.key) + "/" + std::to_string(e.modifiers) + "/" + std::to_string(e.command);
        all += "\n";
      }
      if (const MenuTemplate* m = FindMenuTemplate(id)) {
        // A std::function, because the lambda has to call itself for the children of a popup. It
        // holds itself by reference and so must not be used after this block.
        std::function<void(const std::vector<MenuTemplateItem>&)> items = [&](const auto& list) {
          for (const MenuTemplateItem& i : list) {
            // The parentheses record the nesting: an item without children ends in "()", so moving
            // an item out of its popup changes the string even if the order of the items stays the
            // same.
            all += " " + std::to_string(i.id) + "/" + std::to_string(i.flags) + "/" + i.text + "(";
            items(i.children);
            all += ")";
          }
        };
        all += "M" + std::to_string(id);
        items(m->items);
        all += "\n";
      }
    }
    return all;
  };
  ClearResources();
  // With no kind given, each text is parsed whole and registered at once. This is the reference
  // for the lookups on demand below.
  for (const char* text : ProgramResourceTexts()) LoadResourceText(text);
  const std::string atStart = snapshot();
  // Drops the reference parse; otherwise the second snapshot would find those same entries and
  // prove nothing about parsing on demand.
  ClearResources();
  LoadProgramResources();
  // The lookups inside snapshot() are what set off the parsing here, so nothing may be loaded by
  // hand between LoadProgramResources and this call.
  EXPECT_EQ(snapshot(), atStart);
  // Two empty snapshots would be equal as well; the main menu, 128, has to be in the reference for
  // the comparison to mean something.
  EXPECT_NE(atStart.find("M128"), std::string::npos);
  // Leaves the program's resources loaded but not yet looked up, for the tests that follow in the
  // same process.
  ClearResources();
  LoadProgramResources();
}

// A lookup parses the texts in order until one holds its id: no id of a
// kind stands in two texts, or the first text's would be found before the
// later one that a whole parse keeps. And the main menu and the program's
// title are found in the first text of their kind.
TEST(ProgramResources, NoIdStandsInTwoTexts) {
  const ResourceKind kKinds[] = {kMenuResource, kAccelResource, kStringResource, kDialogResource};
  for (ResourceKind kind : kKinds) {
    // From an id to the index of the first text that holds it. It starts anew for each kind, since
    // one id may stand for a menu and a string at once, as 128 does.
    std::map<UINT, size_t> textOf;
    for (size_t t = 0; t < ProgramResourceTexts().size(); ++t) {
      // Cleared before each text, so whatever is found below comes from text t alone and not from
      // one parsed earlier.
      ClearResources();
      LoadResourceText(ProgramResourceTexts()[t], kind);
      for (UINT id = 0; id < 70000; ++id) {
        const bool held = kind == kMenuResource     ? FindMenuTemplate(id) != nullptr
                          : kind == kAccelResource  ? FindAccelTable(id) != nullptr
                          : kind == kStringResource ? FindString(id) != nullptr
                                                    : FindDialogTemplate(id) != nullptr;
        if (!held) continue;
        // emplace keeps the entry already there: for an id met a second time, added is false and
        // it->second still names the first text, which the message prints beside t.
        auto [it, added] = textOf.emplace(id, t);
        EXPECT_TRUE(added) << "kind " << kind << " id " << id << " in texts " << it->second << " and " << t;
      }
    }
    if (kind == kMenuResource) {
      EXPECT_EQ(textOf[128], 0u);
    }
    if (kind == kStringResource) {
      EXPECT_EQ(textOf[128], 1u);
    }
  }
  ClearResources();
  LoadProgramResources();
}

// The program's own message texts are answered without parsing a string
// table for them, which holds true only while no resource text words one
// of their ids otherwise: a message would read differently before and
// after its text was parsed.
TEST(ProgramResources, OwnMessageTextsParseNoStringTable) {
  // The texts are checked one at a time. Parsed together, a string registered later could hide a
  // differing one from an earlier text.
  for (const char* text : ProgramResourceTexts()) {
    ClearResources();
    LoadResourceText(text, kStringResource);
    for (UINT id = 0; id < 70000; ++id) {
      const std::string* s = FindString(id);
      const char* own = OwnMessageText(int(id));
      // Only ids worded in both places can disagree; an id known to just one of them is no matter
      // for this test.
      if (s && own) {
        EXPECT_EQ(*s, own) << "string " << id;
      }
    }
  }
  // Back to resources that are loaded but not looked up. The checks after this depend on it: a
  // string table parsed already would make string 17176 present too early.
  ClearResources();
  LoadProgramResources();
  // "Running Transient Analysis." is the program's own: no string table is
  // parsed for it, so the run view's string 17176 is not there yet.
  EXPECT_STREQ(LoadStringText(13986), "Running Transient Analysis.");
  EXPECT_STREQ(LoadStringText(kProductNameId), "Kirvane");
  // FindRegisteredString only looks at what is registered and parses nothing. It has to be asked
  // before the FindString call in the next step, because that call is what brings the string in.
  EXPECT_EQ(FindRegisteredString(17176), nullptr);
  ASSERT_NE(FindString(17176), nullptr);
  // Compares the pointers, not the texts: after the parse both lookups give the same registered
  // string.
  EXPECT_EQ(FindRegisteredString(17176), FindString(17176));
}

// Every text, the dialog templates too (the program parses those only when
// a dialog is first looked up, where an error would reach nobody).
TEST(ProgramResources, LoadWithoutErrors) {
  // No kind is passed, so dialogs are parsed here as well. ADD_FAILURE does not end the test, so
  // one run lists all the errors of all the texts.
  for (const char* text : ProgramResourceTexts())
    for (const ResourceError& e : LoadResourceText(text)) ADD_FAILURE() << "line " << e.line << ": " << e.text;
}

// The dialog templates, parsed at the first lookup, are the ones a parse at
// start gives, and registrations keep their order: a dialog registered after
// the program's resources replaces the program's, and clearing drops them.
TEST(ProgramResources, DialogsParsedOnFirstLookupAreThoseOfTheStart) {
  // Flattens a template into one string: caption, font, frame, then a line for each control in
  // order. The string is a copy that outlasts ClearResources, where a pointer to the template
  // could not be relied on.
  auto keyOf = [](const DialogTemplate& t) {
    std::string key = t.caption + "|" + t.fontName + "|" + std::to_string(t.fontSize);
    for (int v : {t.rect.left, t.rect.top, t.rect.right, t.rect.bottom}) key += "," + std::to_string(v);
    for (const DialogItemTemplate& i : t.items) {
      key += "\n" + i.className + "|" + std::to_string(i.id) + "|" + i.text + "|" + std::to_string(i.style) + "|" +
             std::to_string(i.hidden) + std::to_string(i.disabled);
      for (int v : {i.rect.left, i.rect.top, i.rect.right, i.rect.bottom}) key += "," + std::to_string(v);
    }
    return key;
  };
  std::vector<std::pair<UINT, std::string>> atStart;
  ClearResources();
  for (const char* text : ProgramResourceTexts()) {
    LoadResourceText(text);
    // Finds the dialog ids by reading the text itself, line by line, so that the list does not
    // come from the lookup under test. Only a "DIALOG " at the very start of a line counts.
    for (std::string_view rest = text; !rest.empty();) {
      // At a last line without a newline, find gives npos and min turns it into the length of the
      // rest. For "END" that is 3, and the cap on end + 1 below then removes 3 characters and not
      // 4, which would be past the end.
      const size_t end = std::min(rest.find('\n'), rest.size());
      const std::string_view line = rest.substr(0, end);
      rest.remove_prefix(std::min(end + 1, rest.size()));
      if (line.rfind("DIALOG ", 0) != 0) continue;
      // "DIALOG " is 7 characters long, and stoi stops at the blank after the number: "DIALOG 74 0
      // 0 10 10" gives 74.
      const UINT id = UINT(std::stoi(std::string(line.substr(7))));
      ASSERT_NE(FindDialogTemplate(id), nullptr) << id;
      atStart.emplace_back(id, keyOf(*FindDialogTemplate(id)));
    }
  }
  // A scan that matched too few lines would leave the loop below with little or nothing to
  // compare, and it would pass all the same.
  ASSERT_GE(atStart.size(), 30u);
  ClearResources();
  LoadProgramResources();
  for (const auto& [id, key] : atStart) {
    // The first of these lookups is what has the dialogs parsed; each result must match the
    // reference in every part that keyOf writes.
    const DialogTemplate* later = FindDialogTemplate(id);
    ASSERT_NE(later, nullptr) << id;
    EXPECT_EQ(keyOf(*later), key) << id;
  }

  // Starts afresh so that no dialog has been looked up when "Mine" is registered. The program's
  // own dialog of that id is then parsed only after it, and must still not replace it.
  ClearResources();
  LoadProgramResources();
  DialogTemplate mine;
  mine.id = atStart.front().first;
  mine.caption = "Mine";
  RegisterDialog(mine);
  ASSERT_NE(FindDialogTemplate(mine.id), nullptr);
  EXPECT_EQ(FindDialogTemplate(mine.id)->caption, "Mine");
  // Registering one dialog must not keep the program's others from being found.
  EXPECT_NE(FindDialogTemplate(atStart.back().first), nullptr);

  // Loaded and cleared with no lookup between: the clearing has to drop the dialogs still waiting
  // to be parsed too, or the next lookup would bring them back.
  LoadProgramResources();
  ClearResources();
  EXPECT_EQ(FindDialogTemplate(atStart.back().first), nullptr);
  LoadProgramResources();
}

TEST(ProgramResources, MainMenuKeepsTheSubmenusThatAreRebuiltAtTheirPlaces) {
  // Loaded here so that the test also holds when it is run alone.
  LoadProgramResources();
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(128));
  const struct {
    int position;
    const char* text;
  } kPopups[] = {{0, "&File"}, {2, "&Component"}, {3, "&Windows"}, {5, "&Analysis"}};
  for (const auto& p : kPopups) {
    // A submenu at the position shows that a popup stands there and not a command or a separator;
    // its text then shows that it is the right one.
    ASSERT_NE(menu.GetSubMenu(p.position), nullptr) << p.text;
    EXPECT_EQ(menu.ItemAt(p.position)->text, p.text);
  }
  int position = -1;
  // The search starts at the menu bar and gives the popup that holds the command directly, here
  // the one at position 0.
  EXPECT_EQ(menu.FindMenuItem(12513, &position), menu.GetSubMenu(0));  // Exit in File
  EXPECT_EQ(menu.GetSubMenu(0)->GetMenuString(12513, MF_BYCOMMAND), "E&xit\tAlt+F4");
}

// Every item of the main menu where the commands' descriptions put it: the
// popup it stands in, its position there (separators count) and its command.
TEST(ProgramResources, MainMenuItemsStandWhereTheyBelong) {
  LoadProgramResources();
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(128));
  // One command item. It serves for the expected rows and for those collected from the menu, where
  // popup and text stay null because the strings are kept apart.
  struct Row {
    const char* popup;
    int position;
    UINT id;
    const char* text;
  };
  // The rows stand in the order of the walk below, which enters a popup where it meets it: the
  // "&File > &Translate" rows, for the popup at position 9, come between positions 8 and 10 of
  // "&File". Rows are compared by index, so a new item needs its row at exactly that place, and
  // the items after it in the popup need new positions.
  const Row kRows[] = {
      {"&File", 0, 11400, "&New...\tCtrl+N"},
      {"&File", 1, 57601, "&Open...\tCtrl+O"},
      {"&File", 2, 57602, "&Close\tCtrl+F4"},
      {"&File", 4, 57603, "&Save\tCtrl+S"},
      {"&File", 5, 57604, "Save &As..."},
      {"&File", 6, 12506, "&Revert"},
      {"&File", 8, 11100, "Paths..."},
      {"&File > &Translate", 0, 19600, "Schematic to &SPICE Text File..."},
      {"&File > &Translate", 1, 18503, "KV7 Schematic to KV5 Version &1 Schematic File..."},
      {"&File > &Translate", 2, 18504, "KV7 Schematic to KV5 Version &2 Schematic File..."},
      {"&File > &Translate", 3, 18505, "KV7 Schematic to KV6 Schematic File..."},
      {"&File > &Translate", 4, 18511, "Schematic to Printed Circuit Board..."},
      {"&File > &Translate", 6, 18502, "SPICE Text File to Binary &Library..."},
      {"&File > &Translate", 7, 18500, "Binary Library to SPICE &Text File..."},
      {"&File", 10, 18506, "Bill of Materials..."},
      {"&File", 11, 17106, "Load &MC File..."},
      {"&File", 13, 57609, "Print Pre&view..."},
      {"&File", 14, 57607, "&Print...\tCtrl+P"},
      {"&File", 15, 57606, "Pr&int Setup..."},
      {"&File", 17, 12513, "E&xit\tAlt+F4"},
      {"&Edit", 0, 57643, "&Undo\tCtrl+Z"},
      {"&Edit", 1, 57644, "&Redo\tCtrl+Y"},
      {"&Edit", 3, 57635, "Cu&t\tCtrl+X"},
      {"&Edit", 4, 57634, "&Copy\tCtrl+C"},
      {"&Edit", 5, 57637, "&Paste\tCtrl+V"},
      {"&Edit", 6, 57632, "Cl&ear\tDel"},
      {"&Edit", 7, 57642, "Select &All\tCtrl+A"},
      {"&Edit > Copy to Clipboard", 0, 17206, "Copy the Visible Portion of Window in BMP Format"},
      {"&Edit > Copy to Clipboard", 1, 17219, "Copy the Select Box Part in BMP Format"},
      {"&Edit > Copy to Clipboard", 2, 17223, "Copy the Entire Window in EMF Format"},
      {"&Edit > Copy to Clipboard", 3, 17221, "Copy the Entire Window in WMF Format"},
      {"&Edit > Copy to Clipboard", 4, 17222, "Copy the Entire Window to a Picture File..."},
      {"&Edit", 10, 17597, "Bring to Front"},
      {"&Edit", 11, 17598, "Send to Back"},
      {"&Edit", 13, 12200, "Add Page"},
      {"&Edit", 14, 12201, "Delete Page..."},
      {"&Edit", 15, 17215, "Cl&ear Cut Wire\tCtrl+Del"},
      {"&Edit > Change", 0, 17454, "&Rename Components"},
      {"&Edit > Change", 1, 17455, "Rename &Defines"},
      {"&Edit > Change", 2, 17456, "Reset Node Positions"},
      {"&Edit > Change", 4, 17450, "C&olor..."},
      {"&Edit > Change", 5, 17452, "&Font..."},
      {"&Edit > Change", 6, 11500, "&Attributes..."},
      {"&Edit > Change", 7, 15678, "&Properties...\tF10"},
      {"&Edit > &Box", 0, 17207, "&Step Box..."},
      {"&Edit > &Box", 1, 17208, "&Mirror Box..."},
      {"&Edit > &Box", 2, 17209, "&Rotate\tCtrl+R"},
      {"&Edit > &Box", 3, 17210, "Flip &X"},
      {"&Edit > &Box", 4, 17211, "Flip &Y"},
      {"&Edit > &Box", 5, 17224, "Make Macro...\tCtrl+M"},
      {"&Edit", 18, 17317, "Go To Flag..."},
      {"&Edit", 19, 12913, "Refresh Models..."},
      {"&Edit", 21, 17213, "&Find...\tCtrl+F"},
      {"&Edit", 22, 17217, "Repeat &Last Find\tF3"},
      {"&Edit", 23, 17218, "&Replace..."},
      {"&Component", 0, 17308, "Find Component\tCtrl+Shift+F"},
      {"&Windows", 0, 57650, "&Cascade\tShift+F5"},
      {"&Windows", 1, 57651, "Tile &Horizontal"},
      {"&Windows", 2, 57652, "&Tile Vertical\tShift+F4"},
      {"&Windows", 3, 17305, "Maximize"},
      {"&Windows", 4, 17304, "Overlap"},
      {"&Windows", 6, 17669, "Toggle Drawing/Text\tCtrl+G"},
      {"&Windows", 7, 17507, "Split Horizontal"},
      {"&Windows", 8, 17503, "Split Vertical"},
      {"&Windows", 9, 17501, "&Remove Splits"},
      {"&Windows", 10, 17504, "Zoom-In\tCtrl+Num+"},
      {"&Windows", 11, 17505, "Zoom-Out\tCtrl+Num-"},
      {"&Windows", 13, 17330, "Calculator..."},
      {"&Windows", 14, 17306, "Component Editor..."},
      {"&Windows", 15, 17309, "&Shape Editor..."},
      {"&Windows", 16, 20498, "&Package Editor..."},
      {"&Windows", 17, 17502, "Model Program..."},
      {"&Windows", 18, 17313, "Check Model Library Parameters"},
      {"&Windows", 19, 18411, "&User Definitions"},
      {"&Windows > &3D Windows", 0, 14600, "&Add 3D Window..."},
      {"&Windows > &3D Windows", 1, 14602, "&Delete 3D Window..."},
      {"&Windows > &Performance Windows", 0, 14570, "&Add Performance Window..."},
      {"&Windows > &Performance Windows", 1, 14572, "&Delete Performance Window..."},
      {"&Windows > &Monte Carlo Windows", 0, 17144, "&Add Histogram..."},
      {"&Windows > &Monte Carlo Windows", 1, 17181, "&Delete Histograms..."},
      {"&Options", 0, 18431, "Main &Tool Bar\tCtrl+0"},
      {"&Options", 1, 17302, "Default Main &Tool Bar"},
      {"&Options", 2, 18432, "&Status Bar"},
      {"&Options > Component Palettes", 0, 17541, "&1:\tCtrl+1"},
      {"&Options > Component Palettes", 1, 17542, "&2:\tCtrl+2"},
      {"&Options > Component Palettes", 2, 17543, "&3:\tCtrl+3"},
      {"&Options > Component Palettes", 3, 17544, "&4:\tCtrl+4"},
      {"&Options > Component Palettes", 4, 17545, "&5:\tCtrl+5"},
      {"&Options > Component Palettes", 5, 17546, "&6:\tCtrl+6"},
      {"&Options > Component Palettes", 6, 17547, "&7:\tCtrl+7"},
      {"&Options > Component Palettes", 7, 17548, "&8:\tCtrl+8"},
      {"&Options > Component Palettes", 8, 17549, "&9:\tCtrl+9"},
      {"&Options > &Mode", 0, 17561, "&Select\tCtrl+E"},
      {"&Options > &Mode", 1, 17562, "&Component\tCtrl+D"},
      {"&Options > &Mode", 2, 17563, "&Text\tCtrl+T"},
      {"&Options > &Mode", 3, 17564, "&Wire\tCtrl+W"},
      {"&Options > &Mode", 4, 17565, "&WireD"},
      {"&Options > &Mode", 5, 17576, "&Flag"},
      {"&Options > &Mode", 6, 17578, "&Info\tCtrl+I"},
      {"&Options > &Mode", 7, 17567, "&Help\tCtrl+H"},
      {"&Options > &Mode", 9, 17568, "&Line"},
      {"&Options > &Mode", 10, 17569, "&Ellipse"},
      {"&Options > &Mode", 11, 17570, "&Rectangle"},
      {"&Options > &Mode", 12, 17571, "&Diamond"},
      {"&Options > &Mode", 13, 17572, "&Arc"},
      {"&Options > &Mode", 14, 17575, "&Pie"},
      {"&Options > &Mode", 15, 17586, "&Polygon"},
      {"&Options > &Mode", 16, 17585, "Picture"},
      {"&Options > &Mode", 18, 17573, "Scale\tF7"},
      {"&Options > &Mode", 19, 17574, "Cursor\tF8"},
      {"&Options > &Mode", 20, 17579, "Horizontal Tag"},
      {"&Options > &Mode", 21, 17580, "Vertical Tag"},
      {"&Options > &Mode", 22, 17581, "Point Tag"},
      {"&Options > &Mode", 23, 17582, "Point to End Paths"},
      {"&Options > &Mode", 24, 17583, "Point to Point Paths"},
      {"&Options > &View", 0, 17400, "Attribute Text"},
      {"&Options > &View", 1, 17402, "Grid Text"},
      {"&Options > &View", 2, 17403, "Node Numbers"},
      {"&Options > &View", 3, 17404, "Node Voltages / States"},
      {"&Options > &View", 4, 17405, "Pin Connections"},
      {"&Options > &View", 5, 17406, "Border"},
      {"&Options > &View", 6, 17407, "Title"},
      {"&Options > &View", 7, 17408, "Cross-hair Cursor"},
      {"&Options > &View", 8, 17409, "Grid"},
      {"&Options > &View", 10, 220, "Power"},
      {"&Options > &View", 11, 219, "Current"},
      {"&Options > &View", 12, 222, "Condition"},
      {"&Options", 7, 17453, "&Show All Paths"},
      {"&Options", 9, 18410, "&Preferences...\tCtrl+Shift+P"},
      {"&Options", 10, 18419, "&Default Properties For New Circuits..."},
      {"&Options", 11, 18408, "&Global Settings...\tCtrl+Shift+G"},
      {"&Options", 12, 20600, "Model Parameter Limits Editor"},
      {"&Analysis", 0, 17600, "&Transient...\tAlt+1"},
      {"&Analysis", 1, 17601, "&AC...\tAlt+2"},
      {"&Analysis", 2, 17602, "&DC...\tAlt+3"},
      {"&Analysis", 3, 17607, "D&ynamic DC\tAlt+4"},
      {"&Analysis", 4, 17230, "Transfer &Function...\tAlt+5"},
      {"&Analysis", 5, 17250, "&Sensitivity...\tAlt+6"},
      {"&Analysis", 7, 17603, "Probe Transient...\tCtrl+Alt+1"},
      {"&Analysis", 8, 17604, "Probe AC...\tCtrl+Alt+2"},
      {"&Analysis", 9, 17605, "Probe DC...\tCtrl+Alt+3"},
      {"&Design", 0, 16100, "&Active Filters..."},
      {"&Design", 1, 16470, "&Passive Filters..."},
      {"&Help", 0, 17800, "&Contents\tF1"},
      {"&Help", 1, 17801, "&Search for Help On..."},
      {"&Help", 2, 17802, "&Product Support"},
      {"&Help", 4, 17803, "Tip of the Day..."},
      {"&Help", 5, 1021, "Statistics...\tAlt+Z"},
      {"&Help > &Demos", 0, 17820, "General Demo"},
      {"&Help > &Demos", 1, 17838, "RF Demo"},
      {"&Help", 8, 17804, "&About Kirvane..."},
  };
  // The menu bar's popups in order; the analysis windows swap the ones at
  // 2, 5 and 6 (Component, Analysis, Design) for their own.
  const char* const kBar[] = {"&File", "&Edit", "&Component", "&Windows", "&Options", "&Analysis", "&Design", "&Help"};
  // Checked first, so that the loop below reads neither past kBar nor past the menu.
  ASSERT_EQ(menu.GetMenuItemCount(), int(std::size(kBar)));
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) EXPECT_EQ(menu.ItemAt(i)->text, kBar[i]) << i;

  // Every command item of the resource, with the popup path it stands in.
  std::vector<Row> found;
  // Strings of their own, parallel to found. Row has only bare pointers, and a joined path is a
  // temporary that ends with its call of walk.
  std::vector<std::string> paths, texts;
  // Goes depth first through the menu. A popup adds no row but extends the path, from "" to
  // "&File" to "&File > &Translate". Separators add no row either, yet i still counts them, so
  // positions stay those of the real menu.
  std::function<void(const CMenu&, const std::string&)> walk = [&](const CMenu& m, const std::string& path) {
    for (int i = 0; i < m.GetMenuItemCount(); ++i) {
      const CMenu::Item* item = m.ItemAt(i);
      if (item->popup) {
        walk(*item->popup, path.empty() ? item->text : path + " > " + item->text);
      } else if (!(item->flags & MF_SEPARATOR)) {
        paths.push_back(path);
        found.push_back({nullptr, i, item->id, nullptr});
        texts.push_back(item->text);
      }
    }
  };
  walk(menu, "");
  // Ends the test on a different count, since the loop below reads kRows with the indexes of
  // found.
  ASSERT_EQ(found.size(), std::size(kRows));
  for (size_t i = 0; i < found.size(); ++i) {
    const Row& want = kRows[i];
    EXPECT_EQ(paths[i], want.popup) << want.id;
    EXPECT_EQ(found[i].position, want.position) << want.id;
    EXPECT_EQ(found[i].id, want.id) << want.text;
    EXPECT_EQ(texts[i], want.text) << want.id;
  }
}

// Keys are written by name and go through ParseKeyName, then the table's Find has to give the
// command for exactly that key and those modifiers.
TEST(ProgramResources, AcceleratorTablesCarryTheirKeys) {
  LoadProgramResources();
  // A table's id, a key by its name, and the command it carries there. The same key may carry
  // different commands in different tables: Ctrl+N gives 11400 in 507 and 12341 in 518.
  struct Case {
    UINT table;
    const char* key;
    UINT command;
  };
  const Case kCases[] = {
      {515, "Ctrl+Shift+W", 1022}, {507, "Alt+1", 17600}, {507, "Ctrl+9", 17549}, {507, "Ctrl+N", 11400},
      {506, "F4", 17141},          {506, "Ctrl+Space", 16069}, {506, "F12", 5400}, {500, "F2", 16067},
      {500, "Ctrl+O", 57601},      {500, "Ctrl+0", 18431},  {514, "Ctrl+Num+", 17504}, {514, "F10", 15678},
      {504, "Shift+Insert", 57637}, {504, "Delete", 57632}, {501, "Ctrl+U", 3801}, {501, "Ctrl+]", 3805}, {509, "Alt+S", 17125},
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
  // Find gives 0 for a key the table does not hold. The same F4 gives 17141 in table 506, as the
  // rows above have it.
  EXPECT_EQ(FindAccelTable(507)->Find(key, mods), 0u);
}

}  // namespace
