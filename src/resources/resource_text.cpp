/*
 * Turns resource text into menus, accelerator tables, strings and dialogs and registers them with
 * the platform's registry. LoadResourceText runs a Parser over the text for the kinds asked for;
 * it goes line by line and hands each line to the handler of the block that is open. A menu,
 * accelerator table or dialog is gathered in a member and registered at its closing END, while a
 * string is registered as soon as its line is read. A malformed line is recorded with its line
 * number and parsing goes on. Accelerator lines get their keys from ParseKeyName, which other code
 * can call too.
 */
#include "resources/resource_text.h"

#include <cctype>
#include <cstdlib>
#include <map>

#include "platform/dialog.h"
#include "platform/list_ctrl.h"
#include "platform/menu.h"
#include "platform/resource_registry.h"

namespace kv {
namespace {

using namespace kv::platform;

struct Token {
  std::string text;
  // Keeps texts apart from words and numbers: a quoted "12" is refused as a number, and a quoted
  // "END" closes no block.
  bool quoted = false;
};

// The tokens of a line into `out`, whose tokens (and their texts'
// storage) serve again from line to line: the program's resources are
// tokenized at every start.
bool Tokenize(std::string_view line, std::vector<Token>& out, std::string& error) {
  // Counts the tokens this line has used; entries of `out` beyond it are left over from an earlier
  // line until the resize at the end.
  size_t count = 0;
  // Hands out a used token again before it adds one, so both fields must be reset here. The
  // reference holds only until the next call, which may grow the vector.
  auto next = [&]() -> Token& {
    if (count == out.size()) out.emplace_back();
    Token& t = out[count++];
    t.text.clear();
    t.quoted = false;
    return t;
  };
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    Token& t = next();
    // A quote opens a text only at the start of a token; within a bare word it is an ordinary
    // character.
    if (c == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      // Copies whole runs up to a quote or backslash, then deals with that one character. For
      // `"a\tb"` it appends a, then a tab for the escape, then b, and the last quote closes the
      // text.
      while (i < line.size()) {
        size_t end = i;
        while (end < line.size() && line[end] != '"' && line[end] != '\\') ++end;
        t.text.append(line.data() + i, end - i);
        i = end;
        if (i == line.size()) break;
        const char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (i == line.size()) {
          t.text += d;  // a backslash that ends the line stands for itself
          break;
        }
        const char e = line[i++];
        switch (e) {
          case 't': t.text += '\t'; break;
          case 'n': t.text += '\n'; break;
          case 'r': t.text += '\r'; break;
          // Covers `\"` and `\\`, which give the quote and the backslash themselves; any other
          // escaped character also stands for itself.
          default: t.text += e; break;
        }
      }
      if (!closed) {
        // This return skips the resize, so `out` may still hold tokens of an earlier line and must
        // not be read after a failure.
        error = "text without closing quote";
        return false;
      }
    } else {
      // A bare word runs to the next blank, so a semicolon further along a line belongs to a
      // token; only one that begins the line makes it a comment.
      size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
      t.text.assign(line.data() + i, end - i);
      i = end;
    }
  }
  // Drops what a longer earlier line left behind. The line handlers judge a line by its token
  // count, so stale tokens would pass for arguments.
  out.resize(count);
  return true;
}

// Accepts a token only if all of it is a number. Base 0 lets the prefix choose the notation: 0x10
// is 16 and 010 is 8. On failure `*value` is left as it was.
bool ToInt(const Token& t, int* value) {
  // The empty check is needed because strtol stops at the closing zero of an empty text, which the
  // test below would take for a valid 0.
  if (t.quoted || t.text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(t.text.c_str(), &end, 0);
  if (*end) return false;
  *value = int(v);
  return true;
}

// Statement words, flags, styles and key names are matched without regard to case by upper-casing
// a copy. The cast to unsigned char matters, as toupper is undefined for negative values.
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// One table serves the control classes together, and nothing checks that a style suits its class:
// the bit is simply added. Keys must be upper case, since DialogLine looks them up that way.
// HIDDEN, DISABLED and the SORT of a list box are settled there before this table is asked.
const std::map<std::string, unsigned>& ControlStyles() {
  static const std::map<std::string, unsigned> styles = {
      {"DEFPUSHBUTTON", BS_DEFPUSHBUTTON}, {"CHECKBOX", BS_CHECKBOX}, {"AUTOCHECKBOX", BS_AUTOCHECKBOX},
      {"RADIOBUTTON", BS_RADIOBUTTON}, {"AUTORADIOBUTTON", BS_AUTORADIOBUTTON}, {"GROUPBOX", BS_GROUPBOX},
      {"OWNERDRAW", BS_OWNERDRAW}, {"MULTILINE", ES_MULTILINE}, {"READONLY", ES_READONLY}, {"PASSWORD", ES_PASSWORD},
      {"AUTOHSCROLL", ES_AUTOHSCROLL}, {"AUTOVSCROLL", ES_AUTOVSCROLL}, {"DROPDOWN", CBS_DROPDOWN},
      {"DROPDOWNLIST", CBS_DROPDOWNLIST}, {"SORT", CBS_SORT}, {"CENTER", SS_CENTER}, {"RIGHT", SS_RIGHT},
      {"ICON", SS_ICON}, {"VSCROLL", WS_VSCROLL}, {"HSCROLL", WS_HSCROLL}, {"BORDER", WS_BORDER},
      {"TABSTOP", WS_TABSTOP}, {"GROUP", WS_GROUP}, {"MULTIPLESEL", LBS_MULTIPLESEL},
      {"EXTENDEDSEL", LBS_EXTENDEDSEL}, {"OWNERDRAWFIXED", LBS_OWNERDRAWFIXED}, {"SINGLESEL", LVS_SINGLESEL}, {"SHOWSELALWAYS", LVS_SHOWSELALWAYS},
  };
  return styles;
}

// The first word of a line, upper-cased into `out` (empty when longer than
// any statement word).
void FirstWord(std::string_view line, size_t first, char (&out)[16]) {
  size_t n = 0;
  for (size_t i = first; i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r'; ++i) {
    // Leaves room for the closing zero, so up to 15 characters fit; ACCELERATORS, the longest word
    // compared, has 12.
    if (n + 1 == sizeof out) {
      n = 0;
      break;
    }
    out[n++] = char(std::toupper(static_cast<unsigned char>(line[i])));
  }
  out[n] = 0;
}

// Parses one text and is then done with: the members carry the open block from line to line, and
// Run moves the error list out at the end.
class Parser {
 public:
  // `kinds` is a mask of resource kinds. With kAllResources nothing is read past, and every block
  // goes through the full parse.
  explicit Parser(unsigned kinds) : kinds_(kinds) {}

  std::vector<ResourceError> Run(std::string_view text) {
    size_t pos = 0;
    int number = 0;
    // The last line needs no newline: when none is found the line ends at the end of the text and
    // the loop breaks. A text that does end in a newline yields one more, empty line, which Line
    // ignores.
    while (pos <= text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      ++number;
      Line(line, number);
      if (end == text.size()) break;
      pos = end + 1;
    }
    // A menu, table or dialog still open here has not been registered, as that happens at its END;
    // the strings of an open STRINGS block already have been.
    if (block_ != Block::None) Error(blockStart_, "block not closed with END");
    return std::move(errors_);
  }

 private:
  // Skip stands for being inside a block of a kind that was not asked for.
  enum class Block { None, Menu, Accel, Strings, Dialog, Skip };

  void Error(int line, std::string text) { errors_.push_back({line, std::move(text)}); }

  void Line(std::string_view line, int number) {
    std::vector<Token>& t = tokens_;
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == ';') return;
    // Comes before the tokenizer, so unwanted blocks cost only a look at their first words, and
    // mistakes inside them are not reported. It applies only outside a block or in a skipped one;
    // within a wanted block the first word belongs to that block's handler.
    if ((block_ == Block::None || block_ == Block::Skip) && kinds_ != kAllResources && Skipped(line, first)) return;
    // A false result has registered nothing, so the line can safely take the full path below; END
    // also goes that way.
    if (block_ == Block::Strings && PlainStringLine(line, first)) return;
    std::string error;
    if (!Tokenize(line, t, error)) {
      Error(number, error);
      return;
    }
    if (t.empty()) return;
    // A quoted first token gives an empty key, so a text can never act as a statement word.
    std::string key = t[0].quoted ? std::string() : Upper(t[0].text);
    switch (block_) {
      case Block::None:
        // Noted for each line handled outside a block, before Start knows whether it opens one, so
        // that an unclosed block can be reported at its first line.
        blockStart_ = number;
        Start(t, key, number);
        break;
      case Block::Menu: MenuLine(t, key, number); break;
      case Block::Accel: AccelLine(t, key, number); break;
      case Block::Strings: StringLine(t, key, number); break;
      case Block::Dialog: DialogLine(t, key, number); break;
      case Block::Skip: break;
    }
  }

  // A string line as nearly all are written, a decimal id and a text
  // without escapes (`17886 "Text area"`), taken without the tokenizer: the
  // tables are read at every start. Any other line is left to it.
  bool PlainStringLine(std::string_view line, size_t i) {
    // An id with a leading zero is left to ToInt, which reads it as octal or hexadecimal; taking
    // it here as decimal would give another id.
    if (line[i] < '1' || line[i] > '9') return false;
    unsigned id = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
      // Stops before the next digit could overflow: from at most 100000000 the step below reaches
      // at most 1000000009. Longer numbers are left to the tokenizer.
      if (id > 100000000u) return false;
      id = id * 10 + unsigned(line[i] - '0');
    }
    const size_t gap = i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // At least one blank must stand before the quote, because the tokenizer would read `12"x"` as
    // a single bare word and the line would be an error.
    if (i == gap || i == line.size() || line[i] != '"') return false;
    const size_t open = i + 1;
    size_t close = open;
    while (close < line.size() && line[close] != '"' && line[close] != '\\') ++close;
    // A backslash also ends the scan, and then the line is refused here, as its escapes need the
    // tokenizer.
    if (close == line.size() || line[close] != '"') return false;
    // Only blanks may follow the text. A further token is left to StringLine, which reports it, so
    // this check must come before the string is registered.
    for (size_t k = close + 1; k < line.size(); ++k)
      if (line[k] != ' ' && line[k] != '\t' && line[k] != '\r') return false;
    RegisterString(UINT(id), line.substr(open, close - open));
    return true;
  }

  // Reads past the blocks of kinds not asked for by their first words
  // alone: only a menu's blocks nest.
  bool Skipped(std::string_view line, size_t first) {
    char word[16];
    FirstWord(line, first, word);
    const std::string_view w = word;
    // Counts open levels until the block's own END. A menu with one popup goes 1 at MENU, 2 at
    // POPUP, 1 at the popup's END and 0 at its own, which brings the parser back outside any
    // block.
    if (block_ == Block::Skip) {
      if (w == "POPUP" && skipNests_) ++skipDepth_;
      else if (w == "END" && --skipDepth_ == 0) block_ = Block::None;
      return true;
    }
    unsigned kind = 0;
    if (w == "STRINGS") kind = kStringResource;
    else if (w == "MENU") kind = kMenuResource;
    else if (w == "ACCELERATORS") kind = kAccelResource;
    else if (w == "DIALOG") kind = kDialogResource;
    // An unknown word has kind 0 and is let through, so that Start can report it; a wanted kind
    // goes to Start as well.
    if (!kind || (kinds_ & kind)) return false;
    block_ = Block::Skip;
    skipDepth_ = 1;
    skipNests_ = kind == kMenuResource;
    return true;
  }

  // Opens a block from its header line. A bad MENU or ACCELERATORS header opens none, so the lines
  // after it are reported as unknown statements, whereas a DIALOG header with enough tokens opens
  // its block even if its values are wrong.
  void Start(const std::vector<Token>& t, const std::string& key, int number) {
    int id = 0;
    if (key == "STRINGS") {
      block_ = Block::Strings;
    } else if (key == "MENU" && t.size() == 2 && ToInt(t[1], &id)) {
      block_ = Block::Menu;
      // The member was moved from when the previous menu was registered, so it gets a fresh value
      // here; the accelerator table and the dialog are renewed in the same way.
      menu_ = MenuTemplate{UINT(id), {}};
      stack_.clear();
    } else if (key == "ACCELERATORS" && t.size() == 2 && ToInt(t[1], &id)) {
      block_ = Block::Accel;
      accel_ = AccelTable{UINT(id), {}};
    } else if (key == "DIALOG" && t.size() >= 7) {
      int r[4] = {0, 0, 0, 0};
      if (!ToInt(t[1], &id) || !ToInt(t[2], &r[0]) || !ToInt(t[3], &r[1]) || !ToInt(t[4], &r[2]) ||
          !ToInt(t[5], &r[3]) || !t[6].quoted) {
        Error(number, "DIALOG needs id, x, y, width, height and a caption");
        // The block is still opened, so that its control lines and its END are consumed as usual;
        // the flag only keeps the dialog from being registered.
        skip_ = true;
      }
      dialog_ = DialogTemplate{};
      dialog_.id = UINT(id);
      // The text gives width and height, but this rectangle holds edges: 10 20 100 50 becomes 10,
      // 20, 110, 70. The controls' rectangles keep width and height as written.
      dialog_.rect = {r[0], r[1], r[0] + r[2], r[1] + r[3]};
      dialog_.caption = t[6].text;
      // The font clause needs all three of its tokens, FONT, size and name, which makes ten with
      // the seven before it. A size that is no number leaves the template's own default in place.
      if (t.size() >= 10 && Upper(t[7].text) == "FONT") {
        int size = 8;
        if (ToInt(t[8], &size)) dialog_.fontSize = size;
        dialog_.fontName = t[9].text;
      }
      block_ = Block::Dialog;
    } else {
      Error(number, "unknown statement '" + t[0].text + "'");
    }
  }

  // The list that the next item joins: the children of the innermost open popup, or the menu's top
  // level when none is open.
  std::vector<MenuTemplateItem>& MenuItems() { return stack_.empty() ? menu_.items : stack_.back()->children; }

  void MenuLine(const std::vector<Token>& t, const std::string& key, int number) {
    if (key == "END") {
      // END closes the innermost popup first; only with no popup open does it finish the menu and
      // register it.
      if (stack_.empty()) {
        RegisterMenu(std::move(menu_));
        block_ = Block::None;
      } else {
        stack_.pop_back();
      }
      return;
    }
    if (key == "SEPARATOR") {
      MenuTemplateItem item;
      item.flags = MF_SEPARATOR;
      MenuItems().push_back(std::move(item));
      return;
    }
    if (key == "POPUP" && t.size() >= 2 && t[1].quoted) {
      MenuTemplateItem item;
      item.flags = MF_POPUP | Flags(t, 2, number);
      item.text = t[1].text;
      MenuItems().push_back(std::move(item));
      // The pointer goes into a vector, yet stays valid while the popup is open: new items then
      // join its children, and the list that holds the popup can grow again only after the popup's
      // END has popped the pointer.
      stack_.push_back(&MenuItems().back());
      return;
    }
    int id = 0;
    if (key == "ITEM" && t.size() >= 3 && ToInt(t[1], &id) && t[2].quoted) {
      MenuTemplateItem item;
      item.id = UINT(id);
      item.text = t[2].text;
      item.flags = Flags(t, 3, number);
      MenuItems().push_back(std::move(item));
      return;
    }
    Error(number, "bad menu line");
  }

  // Reads the flag words from token `from` on: 2 for a popup, which has no id, and 3 for an item.
  // An unknown word is reported, but the entry is still added with the flags that were recognized.
  unsigned Flags(const std::vector<Token>& t, size_t from, int number) {
    unsigned flags = 0;
    for (size_t i = from; i < t.size(); ++i) {
      std::string f = Upper(t[i].text);
      if (f == "GRAYED") flags |= MF_GRAYED;
      else if (f == "CHECKED") flags |= MF_CHECKED;
      else if (f == "BREAK") flags |= MF_MENUBREAK;
      else Error(number, "unknown menu flag '" + t[i].text + "'");
    }
    return flags;
  }

  void AccelLine(const std::vector<Token>& t, const std::string& key, int number) {
    if (key == "END") {
      RegisterAccelTable(std::move(accel_));
      block_ = Block::None;
      return;
    }
    Accel a;
    int command = 0;
    // For `Ctrl+F4 57602` this gives VK_F4, MOD_CONTROL and 57602. The entry is a local, so a line
    // that fails any part adds nothing to the table.
    if (t.size() != 2 || !ParseKeyName(t[0].text, &a.key, &a.modifiers) || !ToInt(t[1], &command)) {
      Error(number, "bad accelerator line");
      return;
    }
    a.command = UINT(command);
    accel_.entries.push_back(a);
  }

  // Gets the lines PlainStringLine turned down: END, ids in another notation, texts with escapes
  // such as `\n`, and malformed lines.
  void StringLine(const std::vector<Token>& t, const std::string& key, int number) {
    if (key == "END") {
      block_ = Block::None;
      return;
    }
    int id = 0;
    if (t.size() != 2 || !ToInt(t[0], &id) || !t[1].quoted) {
      Error(number, "bad string line");
      return;
    }
    RegisterString(UINT(id), t[1].text);
  }

  // A control line is CONTROL, class, id, text, x, y, width and height, eight tokens in all,
  // followed by any number of style words.
  void DialogLine(const std::vector<Token>& t, const std::string& key, int number) {
    if (key == "END") {
      if (!skip_) RegisterDialog(std::move(dialog_));
      // Cleared at each dialog's END, or one bad header would keep later dialogs from being
      // registered too.
      skip_ = false;
      block_ = Block::None;
      return;
    }
    int id = 0, r[4] = {0, 0, 0, 0};
    if (key != "CONTROL" || t.size() < 8 || !ToInt(t[2], &id) || !t[3].quoted || !ToInt(t[4], &r[0]) ||
        !ToInt(t[5], &r[1]) || !ToInt(t[6], &r[2]) || !ToInt(t[7], &r[3])) {
      Error(number, "bad dialog control line");
      return;
    }
    DialogItemTemplate item;
    item.className = t[1].text;
    // Labels and group boxes are written with id -1, which the conversion wraps to the largest
    // UINT.
    item.id = UINT(id);
    item.text = t[3].text;
    item.rect = {r[0], r[1], r[2], r[3]};  // x, y, width, height
    // HIDDEN and DISABLED set fields of the item, not style bits. The list box's SORT must be
    // tested before the table, whose SORT is the combo box's bit. An unknown word is reported and
    // the control is kept without it.
    for (size_t i = 8; i < t.size(); ++i) {
      std::string f = Upper(t[i].text);
      if (f == "HIDDEN") item.hidden = true;
      else if (f == "DISABLED") item.disabled = true;
      // A list box sorts by its own style bit.
      else if (f == "SORT" && item.className == "ListBox") item.style |= LBS_SORT;
      else if (auto it = ControlStyles().find(f); it != ControlStyles().end()) item.style |= it->second;
      else Error(number, "unknown control style '" + t[i].text + "'");
    }
    dialog_.items.push_back(std::move(item));
  }

  unsigned kinds_;
  int skipDepth_ = 0;          // of the block read past
  bool skipNests_ = false;     // it is a menu
  std::vector<Token> tokens_;  // of the present line
  Block block_ = Block::None;
  int blockStart_ = 0;
  MenuTemplate menu_;
  // The open popups, innermost last, as pointers into the items of `menu_`. They must all be
  // popped before `menu_` is moved out, which MenuLine ensures by registering only when this is
  // empty.
  std::vector<MenuTemplateItem*> stack_;
  AccelTable accel_;
  DialogTemplate dialog_;
  // The open dialog had a bad header and is dropped at its END.
  bool skip_ = false;
  std::vector<ResourceError> errors_;
};

}  // namespace

// Takes modifiers in any order and any case, then one key name. The outputs are written only on
// success, so a caller's values survive a false result.
bool ParseKeyName(std::string_view name, int* key, unsigned* modifiers) {
  unsigned mods = 0;
  std::string rest(name);
  for (;;) {
    std::string upper = Upper(rest);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. Prefixes are taken off one by one instead of splitting at each plus sign, so
    // `Ctrl+Num+` leaves `Num+` whole for the table below.
    if (upper.rfind("CTRL+", 0) == 0) {
      mods |= MOD_CONTROL;
      rest = rest.substr(5);
    } else if (upper.rfind("SHIFT+", 0) == 0) {
      mods |= MOD_SHIFT;
      rest = rest.substr(6);
    } else if (upper.rfind("ALT+", 0) == 0) {
      mods |= MOD_ALT;
      rest = rest.substr(4);
    } else {
      break;
    }
  }
  static const std::map<std::string, int> kNames = {
      {"ESC", VK_ESCAPE}, {"ESCAPE", VK_ESCAPE}, {"ENTER", VK_RETURN}, {"RETURN", VK_RETURN}, {"TAB", VK_TAB},
      {"SPACE", VK_SPACE}, {"BACKSPACE", VK_BACK}, {"DELETE", VK_DELETE}, {"DEL", VK_DELETE},
      {"INSERT", VK_INSERT}, {"INS", VK_INSERT}, {"HOME", VK_HOME}, {"END", VK_END}, {"PAGEUP", VK_PRIOR},
      {"PAGEDOWN", VK_NEXT}, {"LEFT", VK_LEFT}, {"RIGHT", VK_RIGHT}, {"UP", VK_UP}, {"DOWN", VK_DOWN},
      {"NUM+", VK_ADD}, {"NUM-", VK_SUBTRACT}, {"NUM*", VK_MULTIPLY}, {"NUM/", VK_DIVIDE},
      {"[", VK_OEM_4}, {"]", VK_OEM_6},
  };
  std::string upper = Upper(rest);
  int code = 0;
  if (auto it = kNames.find(upper); it != kNames.end()) {
    code = it->second;
  } else if (upper.size() == 1 && (std::isalnum(static_cast<unsigned char>(upper[0])))) {
    // The virtual key codes of letters and digits are their upper-case ASCII codes. The brackets
    // have codes of their own, so they stand in the table.
    code = upper[0];
  } else if (upper.size() >= 2 && upper.size() <= 3 && upper[0] == 'F') {
    int n = std::atoi(upper.c_str() + 1);
    // Writing the number back and comparing refuses what atoi lets pass: F04 gives 4, which is not
    // "04", and F1A gives 1, which is not "1A". F13 fails the range. The codes of F1 to F12 are
    // consecutive, so F4 is VK_F1 + 3.
    if (n >= 1 && n <= 12 && std::to_string(n) == upper.substr(1)) code = VK_F1 + n - 1;
  }
  // Zero means that no key was recognized, as with `Ctrl+` alone, where nothing is left after the
  // prefix.
  if (!code) return false;
  *key = code;
  *modifiers = mods;
  return true;
}

// Each call uses a new Parser, so no state passes from one text or kind to the next. Errors do not
// undo anything: blocks that were complete stay registered whatever the returned list holds.
std::vector<ResourceError> LoadResourceText(std::string_view text, unsigned kinds) {
  return Parser(kinds).Run(text);
}

}  // namespace kv
