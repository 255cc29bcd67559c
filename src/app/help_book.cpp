#include "app/help_book.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/resource_registry.h"
#include "resources/program_resources.h"

// The help text, one statement a line:
//
//   TOPIC key [context ...]     a written page, bound to its context numbers
//   TITLE text
//   KEYS word; word; ...        index entries
//   text lines                  the body; a blank line starts a paragraph
//   SEE key key ...             related pages
//   END
//   CMD id text                 what a menu command does, where the string
//                               table holds no prompt for it
//   DLG id title|text           a dialog's title (for dialogs without a
//                               caption) and what it is for
//
// A line whose first character is ';' is a comment.

namespace kv {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool StartsWithWord(std::string_view line, std::string_view word) {
  return line.size() >= word.size() && line.substr(0, word.size()) == word &&
         (line.size() == word.size() || line[word.size()] == ' ');
}

std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// A menu or control text without its mnemonic marks and shortcut.
std::string PlainText(std::string_view text, std::string* shortcut = nullptr) {
  std::string out;
  size_t tab = text.find('\t');
  if (shortcut) *shortcut = tab == std::string_view::npos ? std::string() : std::string(text.substr(tab + 1));
  for (char c : text.substr(0, tab))
    if (c != '&') out += c;
  return out;
}

// The quoted text at `at` of a resource line, with its escapes; `at` moves past it.
std::string QuotedText(std::string_view line, size_t& at) {
  std::string out;
  at = line.find('"', at);
  if (at == std::string_view::npos) return out;
  for (++at; at < line.size() && line[at] != '"'; ++at) {
    char c = line[at];
    if (c == '\\' && at + 1 < line.size()) {
      c = line[++at];
      c = c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    out += c;
  }
  ++at;
  return out;
}

// The long part of a string-table prompt ("long prompt\nshort text").
std::string PromptOf(unsigned id) {
  const std::string* s = platform::FindString(id);
  if (!s) return {};
  return std::string(TrimView(std::string_view(*s).substr(0, s->find('\n'))));
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool HoldsWord(const std::string& lowerText, const std::string& lowerWord) {
  for (size_t at = lowerText.find(lowerWord); at != std::string::npos; at = lowerText.find(lowerWord, at + 1)) {
    const bool before = at == 0 || !IsWordChar(lowerText[at - 1]);
    const size_t end = at + lowerWord.size();
    const bool after = end >= lowerText.size() || !IsWordChar(lowerText[end]);
    if (before && after) return true;
  }
  return false;
}

// Titles of the menus that are not the main menu's popups.
const char* MenuTitle(unsigned id) {
  switch (id) {
    case 910: return "Analysis menu of the plot window";
    case 902: return "Scope menu";
    case 901: return "Histogram menu";
    default: return "Menu";
  }
}

}  // namespace

HelpPage* HelpBook::Add(HelpPage page) {
  if (FindKey(page.key)) return nullptr;
  pages_.push_back(std::move(page));
  return &pages_.back();
}

void HelpBook::Bind(unsigned context, const std::string& key) {
  for (auto& [c, k] : contexts_)
    if (c == context) return;  // the first binding holds
  contexts_.emplace_back(context, key);
}

void HelpBook::ReadText(std::string_view text) {
  HelpPage page;
  std::vector<unsigned> bound;
  bool inTopic = false;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view raw = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    std::string_view line = TrimView(raw);
    if (!line.empty() && line[0] == ';') continue;
    if (!inTopic) {
      if (StartsWithWord(line, "TOPIC")) {
        std::vector<std::string> w = Words(line);
        page = HelpPage{};
        bound.clear();
        page.key = w.size() > 1 ? w[1] : std::string();
        for (size_t i = 2; i < w.size(); ++i) bound.push_back(unsigned(std::strtoul(w[i].c_str(), nullptr, 10)));
        inTopic = true;
      } else if (StartsWithWord(line, "CMD") || StartsWithWord(line, "DLG")) {
        std::string_view rest = TrimView(line.substr(3));
        const size_t blank = rest.find(' ');
        const unsigned id = unsigned(std::strtoul(std::string(rest.substr(0, blank)).c_str(), nullptr, 10));
        std::string note(blank == std::string_view::npos ? std::string_view() : TrimView(rest.substr(blank)));
        (line[0] == 'C' ? commandNotes_ : dialogNotes_).emplace_back(id, note);
      }
      continue;
    }
    if (line == "END") {
      while (!page.body.empty() && page.body.back() == '\n') page.body.pop_back();
      std::string key = page.key;
      if (Add(std::move(page)))
        for (unsigned c : bound) Bind(c, key);
      inTopic = false;
    } else if (StartsWithWord(line, "TITLE")) {
      page.title = std::string(TrimView(line.substr(5)));
    } else if (StartsWithWord(line, "KEYS")) {
      std::string_view rest = line.substr(4);
      while (!rest.empty()) {
        const size_t semi = rest.find(';');
        std::string_view k = TrimView(rest.substr(0, semi));
        if (!k.empty()) page.keywords.emplace_back(k);
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      }
    } else if (StartsWithWord(line, "SEE")) {
      for (std::string& k : Words(line.substr(3))) page.links.push_back(std::move(k));
    } else if (line.empty()) {
      if (!page.body.empty() && page.body.back() != '\n') page.body += "\n\n";
    } else {
      if (!page.body.empty() && page.body.back() != '\n') page.body += ' ';
      page.body += line;
    }
  }
  writtenCount_ = pages_.size();
}

void HelpBook::AddResourcePages() {
  auto noteOf = [](const std::vector<std::pair<unsigned, std::string>>& notes, unsigned id) -> const std::string* {
    for (const auto& [n, text] : notes)
      if (n == id) return &text;
    return nullptr;
  };
  struct Command { unsigned id; std::string path, shortcut, menuKey, name; };
  std::vector<Command> commands;
  struct Dialog { unsigned id; std::string caption; std::vector<std::pair<unsigned, std::string>> labels; };
  std::vector<Dialog> dialogs;
  std::vector<HelpPage> menus;

  for (const char* text : ProgramResourceTexts()) {
    std::string_view rest(text);
    enum { kNone, kMenu, kDialog, kOther } block = kNone;
    unsigned menuId = 0;
    int topIndex = -1;
    std::vector<std::string> popups;  // the open popups' texts
    HelpPage* menuPage = nullptr;
    while (!rest.empty()) {
      const size_t nl = rest.find('\n');
      std::string_view line = TrimView(rest.substr(0, nl));
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
      if (line.empty() || line[0] == ';') continue;
      if (block == kNone) {
        if (StartsWithWord(line, "MENU")) {
          block = kMenu;
          menuId = unsigned(std::strtoul(std::string(line.substr(5)).c_str(), nullptr, 10));
          topIndex = -1;
          popups.clear();
          menuPage = nullptr;
          if (menuId != 128) {
            menus.push_back(HelpPage{"menu." + std::to_string(menuId), MenuTitle(menuId), {}, {}, {}});
            menuPage = &menus.back();
          }
        } else if (StartsWithWord(line, "DIALOG")) {
          block = kDialog;
          Dialog d;
          d.id = unsigned(std::strtoul(std::string(line.substr(7)).c_str(), nullptr, 10));
          size_t at = 0;
          d.caption = QuotedText(line, at);
          dialogs.push_back(std::move(d));
        } else if (StartsWithWord(line, "STRINGS") || StartsWithWord(line, "ACCELERATORS")) {
          block = kOther;
        }
        continue;
      }
      if (line == "END") {
        if (block == kMenu && !popups.empty()) {
          popups.pop_back();
        } else {
          block = kNone;
        }
        continue;
      }
      if (block == kMenu) {
        if (StartsWithWord(line, "POPUP")) {
          size_t at = 0;
          std::string name = PlainText(QuotedText(line, at));
          if (menuId == 128 && popups.empty()) {
            ++topIndex;
            menus.push_back(HelpPage{"menu.128." + std::to_string(topIndex), name + " menu", {}, {name}, {}});
            menuPage = &menus.back();
          }
          popups.push_back(name);
        } else if (StartsWithWord(line, "ITEM")) {
          const unsigned id = unsigned(std::strtoul(std::string(line.substr(5)).c_str(), nullptr, 10));
          size_t at = 0;
          std::string shortcut;
          std::string name = PlainText(QuotedText(line, at), &shortcut);
          std::string path;
          for (const std::string& p : popups) path += p + " > ";
          if (menuId != 128 && menuPage) path = menuPage->title + ": " + path;
          path += name;
          if (menuPage) {
            menuPage->body += (menuPage->body.empty() ? "" : "\n") + path;
            menuPage->links.push_back("cmd." + std::to_string(id));
          }
          commands.push_back({id, path, shortcut, menuPage ? menuPage->key : std::string(), name});
        }
      } else if (block == kDialog && StartsWithWord(line, "CONTROL")) {
        std::vector<std::string> w = Words(line);
        if (w.size() < 3) continue;
        const unsigned id = unsigned(std::strtoul(w[2].c_str(), nullptr, 10));
        size_t at = 0;
        std::string label = PlainText(QuotedText(line, at));
        if (w[1] != "Button" && w[1] != "Static") label.clear();
        if (!label.empty() || (id >= 100 && !PromptOf(id).empty()))
          dialogs.back().labels.emplace_back(id, label);
      }
    }
  }

  for (HelpPage& m : menus) {
    m.body = "The commands of the " + m.title + ":\n" + m.body;
    Add(std::move(m));
  }
  // A dialog's page is the page of its id (its Help button's); a command of
  // the same id has its page by its key.
  for (const Dialog& d : dialogs) {
    const std::string key = "dlg." + std::to_string(d.id);
    if (FindKey(key)) continue;
    const std::string* note = noteOf(dialogNotes_, d.id);
    std::string title = d.caption, body;
    if (note) {
      const size_t bar = note->find('|');
      if (bar != std::string::npos && bar > 0) title = std::string(TrimView(std::string_view(*note).substr(0, bar)));
      body = std::string(TrimView(std::string_view(*note).substr(bar == std::string::npos ? 0 : bar + 1)));
    }
    if (title.empty()) continue;  // no page: the help test names it
    if (body.empty()) body = "The " + title + " dialog.";
    std::string controls;
    for (const auto& [id, label] : d.labels) {
      if (label == "OK" || label == "Cancel" || label == "Help" || label == "Help..." || label == "Close") continue;
      const std::string prompt = id >= 100 ? PromptOf(id) : std::string();
      if (label.empty() && prompt.empty()) continue;
      controls += "\n" + (label.empty() ? std::string() : label) + (label.empty() || prompt.empty() ? "" : ": ") +
                  prompt;
    }
    if (!controls.empty()) body += "\n\nIn this dialog:" + controls;
    body += "\n\nOK keeps what the dialog shows, Cancel leaves everything as it was, Help opens this page.";
    HelpPage page{key, title + " dialog", body, {title}, {}};
    // A dialog that a command of its own id opens leads to the command.
    for (const Command& c : commands)
      if (c.id == d.id) {
        page.links.push_back("cmd." + std::to_string(c.id));
        break;
      }
    Bind(d.id, key);
    Add(std::move(page));
  }
  for (const Command& c : commands) {
    const std::string key = "cmd." + std::to_string(c.id);
    if (FindKey(key)) continue;
    const std::string* note = noteOf(commandNotes_, c.id);
    std::string body = note ? *note : PromptOf(c.id);
    if (body.empty()) continue;  // no page: the help test names it
    if (!c.shortcut.empty()) body += "\n\nShortcut: " + c.shortcut + ".";
    HelpPage page{key, c.path, body, {}, {}};
    std::string keyword = c.name;
    while (!keyword.empty() && keyword.back() == '.') keyword.pop_back();
    page.keywords.push_back(keyword);
    if (!c.menuKey.empty()) page.links.push_back(c.menuKey);
    Bind(c.id, key);
    Add(std::move(page));
  }
  // A command that opens the dialog of its own id leads to it.
  for (HelpPage& p : pages_)
    if (p.key.rfind("cmd.", 0) == 0 && FindKey("dlg." + p.key.substr(4))) p.links.push_back("dlg." + p.key.substr(4));
}

const HelpBook& HelpBook::Program() {
  static const HelpBook book = [] {
    HelpBook b;
    b.ReadText(kHelpText);
    b.AddResourcePages();
    return b;
  }();
  return book;
}

HelpBook HelpBook::FromText(std::string_view text) {
  HelpBook b;
  b.ReadText(text);
  return b;
}

const HelpPage* HelpBook::FindKey(std::string_view key) const {
  for (const HelpPage& p : pages_)
    if (p.key == key) return &p;
  return nullptr;
}

const HelpPage* HelpBook::FindContext(unsigned context) const {
  for (const auto& [c, k] : contexts_)
    if (c == context) return FindKey(k);
  return nullptr;
}

const HelpPage* HelpBook::FindKeyword(std::string_view keyword) const {
  const std::string want = Lower(TrimView(keyword));
  if (want.empty()) return nullptr;
  const HelpPage* found = nullptr;
  for (const HelpPage& p : pages_)
    for (const std::string& k : p.keywords)
      if (Lower(k) == want) {
        if (found && found != &p) return nullptr;
        found = &p;
      }
  return found;
}

std::vector<const HelpPage*> HelpBook::Contents() const {
  std::vector<const HelpPage*> out;
  for (size_t i = 0; i < writtenCount_ && i < pages_.size(); ++i) out.push_back(&pages_[i]);
  for (const HelpPage& p : pages_)
    if (p.key.rfind("menu.", 0) == 0 && size_t(&p - pages_.data()) >= writtenCount_) out.push_back(&p);
  return out;
}

std::vector<std::pair<std::string, const HelpPage*>> HelpBook::Index(std::string_view prefix) const {
  const std::string want = Lower(TrimView(prefix));
  std::vector<std::pair<std::string, const HelpPage*>> out;
  for (const HelpPage& p : pages_)
    for (const std::string& k : p.keywords)
      if (Lower(k).rfind(want, 0) == 0) out.emplace_back(k, &p);
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return Lower(a.first) < Lower(b.first); });
  return out;
}

std::vector<const HelpPage*> HelpBook::Search(std::string_view word) const {
  const std::string want = Lower(TrimView(word));
  std::vector<const HelpPage*> inTitle, inBody;
  if (want.empty()) return inTitle;
  for (const HelpPage& p : pages_) {
    if (HoldsWord(Lower(p.title), want)) inTitle.push_back(&p);
    else if (HoldsWord(Lower(p.body), want)) inBody.push_back(&p);
  }
  inTitle.insert(inTitle.end(), inBody.begin(), inBody.end());
  return inTitle;
}

std::vector<std::string> HelpBook::DeadLinks() const {
  std::vector<std::string> out;
  for (const HelpPage& p : pages_)
    for (const std::string& l : p.links)
      if (!FindKey(l)) out.push_back(p.key + " -> " + l);
  for (const auto& [c, k] : contexts_)
    if (!FindKey(k)) out.push_back(std::to_string(c) + " -> " + k);
  return out;
}

std::vector<unsigned> HelpBook::Contexts() const {
  std::vector<unsigned> out;
  for (const auto& [c, k] : contexts_) out.push_back(c);
  return out;
}

std::string HelpBook::PageText(const HelpPage& page) { return page.title + "\n\n" + page.body; }

}  // namespace kv
