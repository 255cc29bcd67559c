// The program's help: a page for every menu command, dialog, window kind,
// part kind and dot command, no link that leads nowhere, the search and
// the index; and the viewer driven as a user drives it: F1 in a dialog and
// in a window, a dialog's Help button, the Help menu, the schematic's Help
// tool, Alt+F1 in a SPICE text, and the viewer's own lists, links and Back.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/help_book.h"
#include "app/help_viewer.h"
#include "circuit/component_kind_table.h"
#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "netlist/spice_text.h"
#include "resources/program_resources.h"
#include "ui/circuit_text_view.h"
#include "ui/text_window.h"

namespace kv::test {
namespace {

// The command ids of every menu and the ids of every dialog of the
// resource texts, read from the texts themselves.
void ResourceIds(std::set<unsigned>& commands, std::set<unsigned>& dialogs) {
  for (const char* text : ProgramResourceTexts()) {
    std::string_view rest(text);
    bool inMenu = false;
    int depth = 0;
    while (!rest.empty()) {
      const size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      if (line.rfind("MENU ", 0) == 0) inMenu = true, depth = 0;
      else if (line.rfind("DIALOG ", 0) == 0) dialogs.insert(unsigned(std::stoul(std::string(line.substr(7)))));
      else if (inMenu && line.rfind("POPUP ", 0) == 0) ++depth;
      else if (inMenu && line.rfind("END", 0) == 0) (depth-- == 0 ? inMenu = false : false);
      else if (inMenu && line.rfind("ITEM ", 0) == 0) commands.insert(unsigned(std::stoul(std::string(line.substr(5)))));
    }
  }
}

class HelpPages : public ::testing::Test {
 protected:
  void SetUp() override { LoadProgramResources(); }
  static void ExpectPage(unsigned context, const char* what) {
    const HelpPage* page = HelpBook::Program().FindContext(context);
    ASSERT_NE(page, nullptr) << what << " " << context;
    EXPECT_FALSE(page->title.empty()) << what << " " << context;
    EXPECT_GT(page->body.size(), 8u) << what << " " << context << ": " << page->body;
  }
};

// Every command of every menu and every dialog has its page.
TEST_F(HelpPages, EveryCommandAndDialogHasAPage) {
  std::set<unsigned> commands, dialogs;
  ResourceIds(commands, dialogs);
  ASSERT_GT(commands.size(), 150u);
  ASSERT_GT(dialogs.size(), 60u);
  for (unsigned id : commands) {
    ExpectPage(id, "command");
    const HelpPage* own = HelpBook::Program().FindKey("cmd." + std::to_string(id));
    ASSERT_NE(own, nullptr) << id;
    EXPECT_FALSE(own->body.empty()) << id;
  }
  for (unsigned id : dialogs) ExpectPage(id, "dialog");
  // A command's page names its place in the menus and its key.
  const HelpPage* open = HelpBook::Program().FindContext(57601);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->title, "File > Open...");
  EXPECT_NE(open->body.find("Shortcut: Ctrl+O."), std::string::npos) << open->body;
  const HelpPage* settings = HelpBook::Program().FindContext(18408);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->title, "Global Settings dialog");
}

// The syntax topics of the part kinds, the dot commands, the element
// letters of a SPICE text, the messages' topics and the windows.
TEST_F(HelpPages, PartsStatementsAndWindowsHaveTheirPages) {
  for (const ComponentKindRow& row : ComponentKindTable)
    if (row.helpId) ExpectPage(unsigned(row.helpId), row.name);
  int count = 0;
  const DotCommandRow* rows = DotCommandTable(&count);
  for (int i = 0; i < count; ++i)
    if (rows[i].helpCode) ExpectPage(unsigned(rows[i].helpCode), rows[i].name);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string line = std::string(1, letter) + "1 1 0 1";
    if (int topic = GetTextHelpTopic(line, kKindSpiceText, true)) ExpectPage(unsigned(topic), line.c_str());
  }
  for (unsigned context : {6124u, 6132u, 6015u, 3u}) ExpectPage(context, "message");
  for (int kind : {kKindCircuit, kKindSpiceText, kKindModelLibrary, kKindPlot2D, kKindHistogram, kKind3D,
                   kKindThumbnail, kKindFilterPlot, kKindModelPlot, kKindWatch, kKindPerformancePlot})
    ExpectPage(90000u + unsigned(kind), "window");
}

TEST_F(HelpPages, NoLinkIsDead) {
  EXPECT_EQ(HelpBook::Program().DeadLinks(), std::vector<std::string>{});
  // Every written page is in the contents and every page has a title.
  for (const HelpPage& p : HelpBook::Program().Pages()) EXPECT_FALSE(p.title.empty()) << p.key;
  EXPECT_EQ(HelpBook::Program().Contents().front()->key, "contents");
}

TEST_F(HelpPages, SearchFindsWholeWordsAndTheIndexItsEntries) {
  const HelpBook& book = HelpBook::Program();
  auto keys = [](const std::vector<const HelpPage*>& pages) {
    std::set<std::string> out;
    for (const HelpPage* p : pages) out.insert(p->key);
    return out;
  };
  EXPECT_TRUE(keys(book.Search("gummel")).count("part.npn"));
  EXPECT_TRUE(keys(book.Search("  Gummel ")).count("part.npn"));
  EXPECT_TRUE(book.Search("Gumm").empty());
  EXPECT_TRUE(book.Search("").empty());
  // Pages with the word in their title come first.
  const auto transient = book.Search("transient");
  ASSERT_FALSE(transient.empty());
  EXPECT_NE(transient.front()->title.find("ransient"), std::string::npos);
  // The index at a prefix, sorted without regard to case.
  const auto entries = book.Index("resist");
  ASSERT_FALSE(entries.empty());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].first.substr(0, 6) == "resist" || entries[i].first.substr(0, 6) == "Resist", true)
        << entries[i].first;
    if (i) {
      EXPECT_LE(strcasecmp(entries[i - 1].first.c_str(), entries[i].first.c_str()), 0);
    }
  }
  EXPECT_EQ(book.FindKeyword("RESISTOR")->key, "part.resistor");
  EXPECT_EQ(book.FindKeyword("tran")->key, "dot.tran");
  EXPECT_EQ(book.FindKeyword("no such word"), nullptr);
}

// The reader of the help text: bindings, keywords, paragraphs, links, the
// first of two pages of one key, a keyword two pages share.
TEST_F(HelpPages, TheHelpTextReader) {
  HelpBook book = HelpBook::FromText(
      "; a comment\n"
      "TOPIC one 11 12\n"
      "TITLE First page\n"
      "KEYS alpha; shared ;; \n"
      "A line\n"
      "and its continuation.\n"
      "\n"
      "\n"
      "Second paragraph.\n"
      "SEE two\n"
      "END\n"
      "TOPIC two 12 13\n"
      "TITLE Second\n"
      "KEYS shared\n"
      "Text.\n"
      "SEE three\n"
      "END\n"
      "TOPIC one\n"
      "TITLE Not kept\n"
      "END\n");
  ASSERT_EQ(book.Pages().size(), 2u);
  const HelpPage* one = book.FindContext(11);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->title, "First page");
  EXPECT_EQ(one->body, "A line and its continuation.\n\nSecond paragraph.");
  EXPECT_EQ(one->keywords, (std::vector<std::string>{"alpha", "shared"}));
  EXPECT_EQ(book.FindContext(12), one);  // the first binding holds
  EXPECT_EQ(book.FindContext(13)->key, "two");
  EXPECT_EQ(book.FindContext(14), nullptr);
  EXPECT_EQ(book.FindKeyword("ALPHA"), one);
  EXPECT_EQ(book.FindKeyword("shared"), nullptr);
  EXPECT_EQ(book.DeadLinks(), std::vector<std::string>{"two -> three"});
}

// ---------------------------------------------------------------- the viewer

class HelpViewer : public SchematicDrawing {
 protected:
  void TearDown() override {
    CloseHelpViewer();
    SchematicDrawing::TearDown();
  }
  static std::string Shown() {
    CHelpViewerDlg* v = TheHelpViewer();
    return v && v->current ? v->current->key : std::string();
  }
  CMenu* MenuBarPopup(const std::string& name) {
    CMenu* bar = GetMainFrame()->GetMenu();
    for (int i = 0; i < bar->GetMenuItemCount(); ++i)
      if (bar->GetMenuString(UINT(i), MF_BYPOSITION) == name) return bar->GetSubMenu(i);
    return nullptr;
  }
};

// F1 and the Help button of a dialog open the dialog's page; the viewer
// takes clicks beside the modal dialog.
TEST_F(HelpViewer, F1AndTheHelpButtonOfADialog) {
  std::vector<std::string> pages;
  SetModalRunner(DialogUser([&](CDialog& d) {
    PressKey(d.GetDlgItem(5600), VK_F1);
    pages.push_back(Shown());
    ASSERT_NE(TheHelpViewer(), nullptr);
    EXPECT_EQ(TheHelpViewer()->ParentWindow(), &d);
    // The viewer answers clicks while the dialog waits: its contents.
    ClickOn(TheHelpViewer()->GetDlgItem(kHelpContentsButton));
    auto* list = static_cast<CControl*>(TheHelpViewer()->GetDlgItem(kHelpTopics));
    EXPECT_GT(list->GetCount(), 20);
    ClickOn(d.GetDlgItem(IDHELP));
    pages.push_back(Shown());
    ClickOn(d.GetDlgItem(IDCANCEL));
  }));
  Key('G', MOD_CONTROL | MOD_SHIFT);
  EXPECT_EQ(pages, (std::vector<std::string>{"dlg.18408", "dlg.18408"}));
  // The viewer went with its dialog; F1 opens it again beside the main window.
  EXPECT_EQ(TheHelpViewer(), nullptr);
  Key(VK_F1);
  ASSERT_NE(TheHelpViewer(), nullptr);
  EXPECT_EQ(TheHelpViewer()->ParentWindow(), GetMainFrame());
}

// F1 in a window: the contents, at the page of the window's kind.
TEST_F(HelpViewer, F1InAWindowShowsItsPage) {
  Key(VK_F1);
  ASSERT_NE(TheHelpViewer(), nullptr);
  EXPECT_EQ(Shown(), "window.schematic");
  auto* list = static_cast<CControl*>(TheHelpViewer()->GetDlgItem(kHelpTopics));
  EXPECT_EQ(list->GetItemText(0), "Kirvane Help");
  EXPECT_EQ(list->GetItemText(list->GetCurSel()), "The schematic window");
  const std::string text = TheHelpViewer()->GetDlgItemText(kHelpPageText);
  EXPECT_EQ(text.rfind("The schematic window\r\n\r\nA schematic window", 0), 0u) << text;
}

// The Help menu: Search for Help On opens the index, Product Support its page.
TEST_F(HelpViewer, TheHelpMenu) {
  ChooseMenuItem('H', MenuBarPopup("&Help"), "&Search for Help On...");
  ASSERT_NE(TheHelpViewer(), nullptr);
  EXPECT_EQ(TheHelpViewer()->mode, CHelpViewerDlg::kIndex);
  // Back to the schematic, whose menu bar it is.
  Click({60, 40});
  ChooseMenuItem('H', MenuBarPopup("&Help"), "&Product Support");
  EXPECT_EQ(Shown(), "support");
  Click({60, 40});
  ChooseMenuItem('H', MenuBarPopup("&Help"), "&Contents\tF1");
  EXPECT_EQ(TheHelpViewer()->mode, CHelpViewerDlg::kContents);
  EXPECT_EQ(Shown(), "window.schematic");
}

// The index narrows as a word is typed, a click on an entry shows its page,
// a related page follows from the "See also" list, Back returns; the search
// lists the pages with a word.
TEST_F(HelpViewer, IndexSearchLinksAndBack) {
  Key(VK_F1);
  CHelpViewerDlg* v = TheHelpViewer();
  ASSERT_NE(v, nullptr);
  auto* list = static_cast<CControl*>(v->GetDlgItem(kHelpTopics));
  auto* links = static_cast<CControl*>(v->GetDlgItem(kHelpLinks));
  ClickOn(v->GetDlgItem(kHelpIndexButton));
  TypeInto(v->GetDlgItem(kHelpWord), "capaci");
  ASSERT_GE(list->GetCount(), 1);
  for (int i = 0; i < list->GetCount(); ++i)
    EXPECT_EQ(strncasecmp(list->GetItemText(i).c_str(), "capaci", 6), 0) << list->GetItemText(i);
  ClickListItem(list, 0);
  EXPECT_EQ(Shown(), "part.capacitor");
  ASSERT_GE(links->GetCount(), 1);
  EXPECT_EQ(links->GetItemText(0), "Resistor (R)");
  ClickListItem(links, 0);
  EXPECT_EQ(Shown(), "part.resistor");
  ClickOn(v->GetDlgItem(kHelpBack));
  EXPECT_EQ(Shown(), "part.capacitor");
  ClickOn(v->GetDlgItem(kHelpBack));
  EXPECT_EQ(Shown(), "window.schematic");
  EXPECT_FALSE(v->GetDlgItem(kHelpBack)->IsWindowEnabled());
  // Search: the word typed, then the Search button.
  TypeInto(v->GetDlgItem(kHelpWord), "Gummel");
  ClickOn(v->GetDlgItem(kHelpSearchButton));
  std::vector<std::string> found;
  for (int i = 0; i < list->GetCount(); ++i) found.push_back(list->GetItemText(i));
  EXPECT_NE(std::find(found.begin(), found.end(), "NPN transistor (Q)"), found.end());
  // Esc closes the viewer.
  PressKey(v->GetDlgItem(kHelpWord), VK_ESCAPE);
  EXPECT_EQ(TheHelpViewer(), nullptr);
}

// The Help tool on a part opens its kind's page.
TEST_F(HelpViewer, HelpToolOnAPart) {
  ASSERT_TRUE(OpenCircuit({{"Resistor", 20, 10, {{"PART", "R1"}, {"VALUE", "1k"}}}}));
  Key(VK_ESCAPE);
  Key('H', MOD_CONTROL);
  ASSERT_EQ(view_->editMode, kModeHelp);
  Click({23, 10});
  EXPECT_EQ(Shown(), "part.resistor");
}

// Alt+F1 in a SPICE text: the statement of the caret's line, a selected
// word by the index.
TEST_F(HelpViewer, SpiceWordHelp) {
  const std::string path = (fs::path(folder_) / "deck.cir").string();
  {
    std::ofstream out(path, std::ios::binary);
    out << "deck\r\nR1 1 0 1k\r\n.TRAN 1u 1m\r\n.end\r\n";
  }
  CMDIFrame* frame = OpenFileByKind(path, kDocSpiceText);
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<CCTDraw*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  CTxtEditWnd& editor = view->textEditor;
  editor.SetFocus();
  editor.SetSel(editor.LineIndex(2) + 2, editor.LineIndex(2) + 2);
  Key(VK_F1, MOD_ALT);
  EXPECT_EQ(Shown(), "dot.tran");
  editor.SetSel(editor.LineIndex(1), editor.LineIndex(1));
  Key(VK_F1, MOD_ALT);
  EXPECT_EQ(Shown(), "part.resistor");
}

}  // namespace
}  // namespace kv::test
