// The program's help: pages written in the help text (windows, menus,
// parts, dot commands, concepts) and a page for every menu command and
// dialog, each found by its context number (the command or dialog id, a
// part kind's syntax topic, a message's topic), by a keyword of the index
// or by a word of its text. Built at its first use from the help text and
// the program's resource texts (menus, dialogs, string-table prompts).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

struct HelpPage {
  std::string key;                    // "window.schematic", "cmd.57601", "dlg.18408", ...
  std::string title;
  std::string body;                   // paragraphs separated by blank lines
  std::vector<std::string> keywords;  // index entries
  std::vector<std::string> links;     // keys of related pages ("See also")
};

class HelpBook {
 public:
  // The book of the program's help text and resources.
  static const HelpBook& Program();
  // A book of a help text alone (and no resources), for tests of the reader.
  static HelpBook FromText(std::string_view text);

  const HelpPage* FindKey(std::string_view key) const;
  // The page of a context number, null when none.
  const HelpPage* FindContext(unsigned context) const;
  // The page whose index keyword is `keyword` (case ignored), null when
  // none or when several pages share it.
  const HelpPage* FindKeyword(std::string_view keyword) const;
  // The contents: the written pages in their order, then the menus.
  std::vector<const HelpPage*> Contents() const;
  // Index entries (keyword, page), sorted by keyword with case ignored;
  // `prefix` keeps the entries that begin with it.
  std::vector<std::pair<std::string, const HelpPage*>> Index(std::string_view prefix = {}) const;
  // Pages whose title or text holds `word` as a whole word (case ignored),
  // those with it in their title first.
  std::vector<const HelpPage*> Search(std::string_view word) const;
  // "key -> link" of every link that names no page.
  std::vector<std::string> DeadLinks() const;
  // Every context number with a page.
  std::vector<unsigned> Contexts() const;
  const std::vector<HelpPage>& Pages() const { return pages_; }
  // The text a viewer shows: the title, a blank line, the body.
  static std::string PageText(const HelpPage& page);

 private:
  void ReadText(std::string_view text);
  void AddResourcePages();
  HelpPage* Add(HelpPage page);
  void Bind(unsigned context, const std::string& key);

  std::vector<HelpPage> pages_;
  std::vector<std::pair<unsigned, std::string>> contexts_;  // context -> key
  std::vector<std::pair<unsigned, std::string>> commandNotes_;
  std::vector<std::pair<unsigned, std::string>> dialogNotes_;  // "Title|text"
  size_t writtenCount_ = 0;
};

// The text of the help pages, written in the help text format of help_book.cpp.
extern const char kHelpText[];

}  // namespace kv
