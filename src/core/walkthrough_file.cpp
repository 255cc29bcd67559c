/*
 * Compiles the text form of the walkthroughs to bytes and moves the result to and from its file.
 * CompileWalkthroughs takes one line at a time and appends an opcode and its operands to a single
 * byte vector shared by the scripts; ids and starts grow together, so script ids[i] begins at
 * starts[i]. Targets of CALL and JUMP are collected on the way and checked after the last line,
 * which lets a script refer to a later one. The writer and reader handle the parts in the same
 * order, and the reader checks sizes before it allocates.
 */
#include "core/walkthrough_file.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstdlib>
#include <utility>
#include <sstream>

#include "core/bin_file.h"

namespace kv {

namespace {

constexpr int kFormatError = 5355;  // "This File is not a recognizable format."
// The reader's limits, tested before it resizes the vectors; 1 << 22 is 4,194,304 bytes.
constexpr int32_t kLargestScript = 1 << 22;
constexpr int32_t kMostCommands = 1000;

// Low byte first, keeping the low 16 bits: -1 becomes ff ff and 300 becomes 2c 01.
void PutShort(std::vector<uint8_t>& s, int v) {
  s.push_back(uint8_t(v & 0xff));
  s.push_back(uint8_t((v >> 8) & 0xff));
}

// The closing zero marks the end of the operand, as no length is stored. A backslash before a
// character other than n is kept as it stands.
void PutText(std::vector<uint8_t>& s, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // "\n" in the source is a line break of the note.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      s.push_back('\n');
      ++i;
    } else {
      s.push_back(uint8_t(text[i]));
    }
  }
  s.push_back(0);
}

// Fails on a missing number and on one outside the range of int. Text after the digits stays in
// the stream for the next operand.
bool Number(std::istringstream& in, int& v) { return bool(in >> v); }

}  // namespace

// On failure `out` keeps what was compiled up to the faulty line, so it is meant for use after
// true only.
bool CompileWalkthroughs(const std::string& text, WalkthroughScripts& out, std::string& error) {
  out = WalkthroughScripts{};
  std::istringstream lines(text);
  std::string line;
  int lineNo = 0;
  std::vector<std::pair<int, int>> called;  // scripts CALL and JUMP go to, with their lines
  // Takes lineNo by reference, so the message names the line being compiled at the time of the
  // call.
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  while (std::getline(lines, line)) {
    ++lineNo;
    // getline leaves the '\r' of a CRLF file in place; it would become part of the last operand,
    // and "CIRCUIT\r" would match nothing.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';') continue;
    std::istringstream in(line.substr(first));
    std::string op;
    in >> op;
    // The operand keeps inner and trailing blanks, which matters for file names and texts. An
    // operation without operands leaves it empty.
    std::string rest;
    std::getline(in >> std::ws, rest);
    std::istringstream args(rest);
    auto& s = out.script;
    if (op == "WALKTHROUGH") {
      int id = 0;
      if (!Number(args, id)) return fail("a command id");
      out.ids.push_back(id);
      // The line itself emits no bytes, so the start is the offset of the operation that follows
      // it.
      out.starts.push_back(int32_t(s.size()));
      continue;
    }
    if (out.ids.empty()) return fail("an operation before WALKTHROUGH");
    if (op == "NOTE") {
      // The first bar separates, so the text may contain further bars but the caption may not.
      const size_t bar = rest.find('|');
      if (bar == std::string::npos) return fail("NOTE Caption|Text");
      s.push_back(kOpNote);
      s.push_back(1);
      // The text is stored before the caption, the reverse of their order in the line.
      PutText(s, rest.substr(bar + 1));
      PutText(s, rest.substr(0, bar));
      PutShort(s, 0);
      PutShort(s, 0);
    } else if (op == "OPEN") {
      if (rest.empty()) return fail("a file name");
      s.push_back(kOpOpenExample);
      PutText(s, rest);
    } else if (op == "CONTROL") {
      // CONTROL id, or CONTROL id EDGE|CENTRE: where it is clicked.
      int v = 0;
      std::string where;
      if (!Number(args, v)) return fail("a number");
      args >> where;
      if (where.empty()) {
        s.push_back(kOpClickControl);
        PutShort(s, v);
      } else {
        if (where != "EDGE" && where != "CENTRE") return fail("EDGE or CENTRE");
        s.push_back(kOpClickControlAt);
        PutShort(s, v);
        s.push_back(where == "CENTRE" ? 1 : 0);
      }
    } else if (op == "COMMAND" || op == "BUTTON" || op == "KEY" || op == "PAUSE" || op == "MENU" || op == "PAGE" ||
               op == "POINT" || op == "LEFTDOWN" || op == "LEFTUP" || op == "RIGHTDOWN" || op == "RIGHTUP") {
      // The names here must match those of the condition above: one missing from the table would
      // emit its number without an opcode.
      static const std::pair<const char*, WalkthroughOp> kOps[] = {
          {"COMMAND", kOpCommand}, {"BUTTON", kOpToolButton}, {"KEY", kOpKey}, {"PAUSE", kOpPause},
          {"MENU", kOpMenu}, {"PAGE", kOpSheetPage}, {"POINT", kOpPointAtControl}, {"LEFTDOWN", kOpLeftDown},
          {"LEFTUP", kOpLeftUp}, {"RIGHTDOWN", kOpRightDown}, {"RIGHTUP", kOpRightUp}};
      int v = 0;
      if (!Number(args, v)) return fail("a number");
      for (const auto& [name, code] : kOps)
        if (op == name) s.push_back(code);
      PutShort(s, v);
    } else if (op == "ALTKEY") {
      // A letter or digit stands for its key.
      std::string key;
      args >> key;
      int v = 0;
      // A single digit is the key with that digit, not a key number: "5" gives 53 and "f" gives
      // 70. Longer operands are read as numbers from 1 to 255.
      if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
        v = std::toupper(static_cast<unsigned char>(key[0]));
      else if (!(std::istringstream(key) >> v) || v <= 0 || v > 255)
        return fail("a letter or a key number");
      s.push_back(kOpAltKey);
      s.push_back(uint8_t(v));
    } else if (op == "VIEWCLICK" || op == "GRIDMOVE" || op == "MOVE" || op == "SCREENMOVE" || op == "EDITSELECT") {
      // A point and the speed; an edit and its selection.
      int v[3] = {};
      for (int& x : v)
        if (!Number(args, x)) return fail(op == "EDITSELECT" ? "an edit, the start and the end" : "x, y and speed");
      s.push_back(op == "VIEWCLICK" ? kOpViewClick : op == "GRIDMOVE" ? kOpMoveToGrid : op == "MOVE" ? kOpMoveInMainWindow
                  : op == "SCREENMOVE" ? kOpMoveOnScreen : kOpEditSelection);
      for (int x : v) PutShort(s, x);
    } else if (op == "DIALOGCONTROL") {
      int dialog = 0, control = 0;
      if (!Number(args, dialog) || !Number(args, control)) return fail("a dialog and a control");
      s.push_back(kOpClickDialogControl);
      PutShort(s, dialog);
      PutShort(s, control);
    } else if (op == "CALL" || op == "LIST" || op == "COMBO" || op == "MULTILIST" || op == "LISTVIEW" ||
               op == "EDITREPLACE" || op == "GRIDTEXT" || op == "CLICKTEXT") {
      // A number, then a text (CALL's and EDITREPLACE's may be empty).
      int v = 0;
      if (!Number(args, v)) return fail("a number");
      // Hides the parameter of the same name, whose content `lines` already holds.
      std::string text;
      std::getline(args >> std::ws, text);
      if (text.empty() && op != "CALL" && op != "EDITREPLACE") return fail("a text after the number");
      if (op == "GRIDTEXT" || op == "CLICKTEXT") {
        // The text first, then the speed.
        s.push_back(op == "GRIDTEXT" ? kOpMoveToGridText : kOpClickGridText);
        PutText(s, text);
        PutShort(s, v);
        continue;
      }
      s.push_back(op == "CALL" ? kOpCall : op == "LIST" ? kOpSelectList : op == "COMBO" ? kOpSelectCombo
                  : op == "MULTILIST" ? kOpSelectMultiList : op == "LISTVIEW" ? kOpSelectListView : kOpEditReplace);
      PutShort(s, v);
      if (op == "CALL") {
        // CALL has a zero byte between its number and its text, which the other operations of this
        // group do not have.
        s.push_back(0);
        called.emplace_back(v, lineNo);
      }
      PutText(s, text);
    } else if (op == "COMPONENT" || op == "PALETTE") {
      if (rest.empty()) return fail("a component name");
      s.push_back(op == "COMPONENT" ? kOpChooseComponent : kOpPaletteComponent);
      PutText(s, rest);
    } else if (op == "JUMP") {
      int v = 0;
      if (!Number(args, v)) return fail("a number");
      called.emplace_back(v, lineNo);
      s.push_back(kOpJump);
      s.push_back(1);
      PutShort(s, v);
    } else if (op == "DRAG" || op == "RIGHTDRAG") {
      // DRAG [keys] x1 y1 x2 y2; points from 0 to 255 take a byte each.
      int keys = 0;
      // A leading letter tells held keys from coordinates: "DRAG SHIFT+CTRL 4 8 30 14" gives the
      // keys 1 | 2 = 3.
      if (op == "DRAG" && !rest.empty() && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        std::string names;
        args >> names;
        std::istringstream split(names);
        for (std::string name; std::getline(split, name, '+');) {
          const int key = name == "SHIFT" ? kWalkthroughShift : name == "CTRL" ? kWalkthroughCtrl
                          : name == "ALT" ? kWalkthroughAlt : 0;
          if (!key) return fail("SHIFT, CTRL or ALT");
          keys |= key;
        }
      }
      int v[4] = {};
      for (int& x : v)
        if (!Number(args, x)) return fail("two grid points x1 y1 x2 y2");
      // A plain drag picks its encoding by size: "4 8 30 14" takes an opcode and 4 bytes, while "4
      // 8 300 14" takes an opcode and 8. Drags with keys or the right button exist in the byte
      // form only.
      const bool small = std::all_of(std::begin(v), std::end(v), [](int x) { return x >= 0 && x <= 255; });
      if (op == "DRAG" && !keys && !small) {
        s.push_back(kOpDrag);
        for (int x : v) PutShort(s, x);
        continue;
      }
      if (!small) return fail("grid points from 0 to 255");
      s.push_back(op == "RIGHTDRAG" ? kOpRightDrag : keys ? kOpKeyDrag : kOpDragBytes);
      if (keys) s.push_back(uint8_t(keys));
      for (int x : v) s.push_back(uint8_t(x));
    } else if (op == "ACTIVATE") {
      if (rest == "CIRCUIT") s.push_back(kOpActivateCircuit);
      else if (rest == "PLOT") s.push_back(kOpActivatePlot);
      else return fail("CIRCUIT or PLOT");
    } else if (op == "WAITRUN" || op == "CLOSE" || op == "END" || op == "RETURN") {
      s.push_back(op == "WAITRUN" ? kOpWaitRun : op == "CLOSE" ? kOpCloseWindow : op == "RETURN" ? kOpReturn : kOpEnd);
    } else {
      return fail("unknown operation " + op);
    }
  }
  if (out.ids.empty()) return fail("no walkthrough");
  for (const auto& [id, line] : called)
    if (std::find(out.ids.begin(), out.ids.end(), id) == out.ids.end()) {
      // lineNo stands at the last line by now; the line of the CALL or JUMP is put back for the
      // message.
      lineNo = line;
      return fail("no script " + std::to_string(id));
    }
  return true;
}

int WriteWalkthroughFile(const char* path, const WalkthroughScripts& scripts) {
  CBinFile f;
  if (int e = f.OpenWrite(path)) return e;
  f.WriteHeader("DMO", kWalkthroughVersion);
  f.WriteLong(int32_t(scripts.script.size()));
  f.Write(scripts.script.data(), int(scripts.script.size()));
  f.WriteLong(int32_t(scripts.ids.size()));
  for (int32_t id : scripts.ids) f.WriteLong(id);
  for (int32_t start : scripts.starts) f.WriteLong(start);
  // The writes are not tested singly. Their error is taken before Close and outranks what Close
  // returns.
  const int error = f.error;
  const int closed = f.Close();
  return error ? error : closed;
}

// Fills `scripts` as it goes, so after a nonzero result the content may be incomplete.
int ReadWalkthroughFile(const char* path, WalkthroughScripts& scripts) {
  scripts = WalkthroughScripts{};
  CBinFile f;
  if (int e = f.OpenRead(path)) return e;
  int32_t version = 0;
  if (f.ReadHeader("DMO", &version)) return f.error;
  const int32_t size = f.ReadLong();
  if (f.error) return f.error;
  if (size < 0 || size > kLargestScript) return kFormatError;
  scripts.script.resize(size_t(size));
  // A failed read that sets no error code of its own counts as a format error. An empty script
  // skips the read.
  if (size && f.Read(scripts.script.data(), size)) return f.error ? f.error : kFormatError;
  const int32_t n = f.ReadLong();
  if (f.error || n < 0 || n > kMostCommands) return f.error ? f.error : kFormatError;
  scripts.ids.resize(size_t(n));
  scripts.starts.resize(size_t(n));
  for (int32_t& id : scripts.ids) id = f.ReadLong();
  for (int32_t& start : scripts.starts) {
    start = f.ReadLong();
    // A start equal to the size is valid: it belongs to a last script without operations. After a
    // read error the number is not judged, and the error is returned below.
    if (!f.error && (start < 0 || start > size)) return kFormatError;
  }
  return f.error;
}

}  // namespace kv
