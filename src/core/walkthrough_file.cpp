#include "core/walkthrough_file.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <sstream>

#include "core/bin_file.h"

namespace kv {

namespace {

constexpr int kFormatError = 5355;  // "This File is not a recognizable format."
constexpr int32_t kLargestScript = 1 << 22;
constexpr int32_t kMostCommands = 1000;

void PutShort(std::vector<uint8_t>& s, int v) {
  s.push_back(uint8_t(v & 0xff));
  s.push_back(uint8_t((v >> 8) & 0xff));
}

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

bool Number(std::istringstream& in, int& v) { return bool(in >> v); }

}  // namespace

bool CompileWalkthroughs(const std::string& text, WalkthroughScripts& out, std::string& error) {
  out = WalkthroughScripts{};
  std::istringstream lines(text);
  std::string line;
  int lineNo = 0;
  std::vector<std::pair<int, int>> called;  // scripts CALL and JUMP go to, with their lines
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  while (std::getline(lines, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';') continue;
    std::istringstream in(line.substr(first));
    std::string op;
    in >> op;
    std::string rest;
    std::getline(in >> std::ws, rest);
    std::istringstream args(rest);
    auto& s = out.script;
    if (op == "WALKTHROUGH") {
      int id = 0;
      if (!Number(args, id)) return fail("a command id");
      out.ids.push_back(id);
      out.starts.push_back(int32_t(s.size()));
      continue;
    }
    if (out.ids.empty()) return fail("an operation before WALKTHROUGH");
    if (op == "NOTE") {
      const size_t bar = rest.find('|');
      if (bar == std::string::npos) return fail("NOTE Caption|Text");
      s.push_back(kOpNote);
      s.push_back(1);
      PutText(s, rest.substr(bar + 1));
      PutText(s, rest.substr(0, bar));
      PutShort(s, 0);
      PutShort(s, 0);
    } else if (op == "OPEN") {
      if (rest.empty()) return fail("a file name");
      s.push_back(kOpOpenExample);
      PutText(s, rest);
    } else if (op == "COMMAND" || op == "BUTTON" || op == "CONTROL" || op == "KEY" || op == "PAUSE" || op == "MENU" ||
               op == "PAGE") {
      int v = 0;
      if (!Number(args, v)) return fail("a number");
      s.push_back(op == "COMMAND" ? kOpCommand : op == "BUTTON" ? kOpToolButton : op == "CONTROL" ? kOpClickControl
                  : op == "KEY" ? kOpKey : op == "MENU" ? kOpMenu : op == "PAGE" ? kOpSheetPage : kOpPause);
      PutShort(s, v);
    } else if (op == "CALL" || op == "LIST" || op == "COMBO") {
      // A number, then a text (CALL's may be empty).
      int v = 0;
      if (!Number(args, v)) return fail("a number");
      std::string text;
      std::getline(args >> std::ws, text);
      if (text.empty() && op != "CALL") return fail("a text after the number");
      s.push_back(op == "CALL" ? kOpCall : op == "LIST" ? kOpSelectList : kOpSelectCombo);
      PutShort(s, v);
      if (op == "CALL") {
        s.push_back(0);
        called.emplace_back(v, lineNo);
      }
      PutText(s, text);
    } else if (op == "JUMP") {
      int v = 0;
      if (!Number(args, v)) return fail("a number");
      called.emplace_back(v, lineNo);
      s.push_back(kOpJump);
      s.push_back(1);
      PutShort(s, v);
    } else if (op == "DRAG") {
      int v[4] = {};
      for (int& x : v)
        if (!Number(args, x)) return fail("two grid points x1 y1 x2 y2");
      s.push_back(kOpDrag);
      for (int x : v) PutShort(s, x);
    } else if (op == "VIEWCLICK") {
      int x = 0, y = 0, speed = 0;
      if (!Number(args, x) || !Number(args, y) || !Number(args, speed)) return fail("x, y and speed");
      s.push_back(kOpViewClick);
      PutShort(s, x);
      PutShort(s, y);
      PutShort(s, speed);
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
  const int error = f.error;
  const int closed = f.Close();
  return error ? error : closed;
}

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
  if (size && f.Read(scripts.script.data(), size)) return f.error ? f.error : kFormatError;
  const int32_t n = f.ReadLong();
  if (f.error || n < 0 || n > kMostCommands) return f.error ? f.error : kFormatError;
  scripts.ids.resize(size_t(n));
  scripts.starts.resize(size_t(n));
  for (int32_t& id : scripts.ids) id = f.ReadLong();
  for (int32_t& start : scripts.starts) {
    start = f.ReadLong();
    if (!f.error && (start < 0 || start > size)) return kFormatError;
  }
  return f.error;
}

}  // namespace kv
