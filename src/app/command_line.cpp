#include "app/command_line.h"
#include "core/run_state.h"

#include <cctype>

#include "app/main_app.h"
#include "app/open_documents.h"
#include "core/file_paths.h"
#include "core/messages.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "ui/file_kinds.h"
#include "ui/ui_state.h"

namespace kv {

namespace {

void TrimBlanks(std::string& s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool EndsSwitch(const std::string& line, size_t at) { return at >= line.size() || line[at] == '/' || line[at] == ' '; }

// Whether switches begin at the "/" at `at`: the rest of its word is
// switches only ("/T", "/PC/S": a word after each "/"). Elsewhere a "/"
// separates the folders of a path ("runs/amp.cir", "/home/u/amp.cir").
bool SwitchesFrom(const std::string& line, size_t at) {
  if (at >= line.size() || line[at] != '/') return false;
  // A word that names a file or folder ("/dev/zero") is that path.
  const size_t blank = line.rfind(' ', at);
  const size_t start = blank == std::string::npos ? 0 : blank + 1;
  const size_t end = line.find(' ', at);
  if (platform::FileExists(line.substr(start, end == std::string::npos ? std::string::npos : end - start)) == 0)
    return false;
  size_t i = at;
  while (i < line.size() && line[i] != ' ') {
    if (line[i] != '/') return false;
    // A letter, then letters and digits ("/SPICE3").
    if (++i >= line.size() || !std::isalpha(static_cast<unsigned char>(line[i]))) return false;
    while (i < line.size() && std::isalnum(static_cast<unsigned char>(line[i]))) ++i;
  }
  return true;
}

// Switches are matched without regard to case; file names keep theirs (on
// this system a file name's case matters).
bool SwitchAt(const std::string& line, size_t at, const char* option) {
  for (size_t i = 0; option[i]; ++i)
    if (at + i >= line.size() || std::toupper(static_cast<unsigned char>(line[at + i])) != option[i]) return false;
  return true;
}

// Whether a switch character stands outside the quoted file names.
bool HasSwitchLeft(const std::string& line) {
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    else if (c == '/' && !quoted) return true;
  }
  return false;
}

int CommandLineError(const std::string& rest) {
  GetAppState().fatalError = 1;
  ReportMessage("E", 10150, rest.c_str());
  return 1;
}

void OpenCommandLineFiles(std::string first, std::string& rest) {
  if (first.empty()) return;
  for (;;) {
    char name[kFileNameSize];
    std::snprintf(name, sizeof name, "%s", first.c_str());
    int kind = FindFileByKind(name, 1, -2);
    OpenFileByKind(name, kind);
    if (GetRunControl().batchMode) return;
    first = ParseNextArgument(rest);
    if (first.empty()) return;
  }
}

// The switches of the command line (matched without regard to case).
constexpr const char* kSwitches[] = {"/T", "/A", "/D", "/P", "/PC", "/PA", "/S", "/R"};

bool IsSwitch(const std::string& arg) {
  for (const char* s : kSwitches)
    if (arg.size() == std::char_traits<char>::length(s) && SwitchAt(arg, 0, s)) return true;
  return false;
}

// An argument shaped like switches ("/X", "/PCX", "/T/Q": letters after each
// "/") that names no file is meant as a switch, so that a mistyped one is
// refused (message 10150) rather than opened as a file.
bool LooksLikeSwitch(const std::string& arg) {
  return arg.find(' ') == std::string::npos && SwitchesFrom(arg, 0);
}

// A relative name means a file of the folder the program was started in: it
// becomes a full path there (its outputs are then written beside it). A name
// that is not there is left for the search in the folders of its kind.
std::string FullPathInCurrentFolder(const std::string& name) {
  if (name.empty() || platform::IsAbsolutePath(name)) return name;
  const std::string full = platform::MakeAbsolutePath(name);
  return platform::FileExists(full) == 0 ? full : name;
}

}  // namespace

std::string JoinArguments(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!line.empty()) line += ' ';
    if (IsSwitch(arg) || LooksLikeSwitch(arg)) {
      line += arg;
      continue;
    }
    arg = arg[0] == '@' ? "@" + FullPathInCurrentFolder(arg.substr(1)) : FullPathInCurrentFolder(arg);
    line += "\"" + arg + "\"";
  }
  return line;
}

std::string ParseNextArgument(std::string& line) {
  std::string argument;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    if (line[i] == '"') {
      size_t close = line.find('"', i + 1);
      if (close == std::string::npos) {
        argument = line.substr(i + 1);
        line.clear();
        return argument;
      }
      argument = line.substr(i + 1, close - i - 1);
      line.erase(i, close - i + 1);
      break;
    }
    if (SwitchesFrom(line, i)) {
      // a switch: stepped over
      ++i;
      while (i < line.size() && line[i] != '/' && line[i] != ' ') ++i;
      continue;
    }
    // A name runs to a blank or to the switches written right after it.
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && !(end > i && SwitchesFrom(line, end))) ++end;
    argument = line.substr(i, end - i);
    line.erase(i, end - i);
    break;
  }
  TrimBlanks(line);
  return argument;
}

int HasSwitch(std::string& line, const char* option) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    // The option's letters first: the switches test may look for a file.
    if (quoted || !SwitchAt(line, i, option) || !SwitchesFrom(line, i)) continue;
    size_t length = std::char_traits<char>::length(option);
    // Only the first occurrence is tried.
    if (!EndsSwitch(line, i + length)) return -1;
    line.erase(i, length);
    TrimBlanks(line);
    return int(i);
  }
  return -1;
}

namespace {

// The line's first argument and the rest: the batch switches are taken off
// a batch line, the analysis switches off any other. What is left and not
// understood is `refused`: a switch left over, or for a batch list any text.
struct CommandLineParts {
  std::string first;
  bool batch = false;
  int printCircuits = 0, printPlots = 0;
  BatchMode batchMode = kBatchOff;
  int analysis = -1;
  std::string rest, refused;
};

CommandLineParts SplitCommandLine(const std::string& commandLine) {
  CommandLineParts parts;
  parts.rest = commandLine;
  std::string& line = parts.rest;
  parts.first = ParseNextArgument(line);
  parts.batch = !parts.first.empty() && parts.first[0] == '@';
  if (parts.batch) {
    parts.printCircuits = HasSwitch(line, "/PC") >= 0;
    parts.printPlots = HasSwitch(line, "/PA") >= 0;
    if (HasSwitch(line, "/P") >= 0) parts.printCircuits = parts.printPlots = 1;
    parts.batchMode = HasSwitch(line, "/S") >= 0 ? kBatchSave : HasSwitch(line, "/R") >= 0 ? kBatchRetrieve : kBatchPlain;
  } else {
    if (HasSwitch(line, "/T") >= 0) parts.analysis = 0;
    if (HasSwitch(line, "/A") >= 0) parts.analysis = 1;
    if (HasSwitch(line, "/D") >= 0) parts.analysis = 2;
  }
  // A batch runs one list: a second name would be silently left out.
  if (HasSwitchLeft(line) || (parts.batch && !line.empty())) parts.refused = line;
  return parts;
}

}  // namespace

ArgumentCheck CheckArguments(int argc, const char* const* argv, std::string& refused) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") return ArgumentCheck::kHelp;
  // A batch reports what it does not understand in its log, where its user
  // looks (ApplyCommandLine), and ends with status 1.
  if (argc > 1 && argv[1][0] == '@') return ArgumentCheck::kRun;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() > 1 && arg[0] == '-' && platform::FileExists(arg) != 0) {
      refused = arg;
      return ArgumentCheck::kRefused;
    }
  }
  refused = SplitCommandLine(JoinArguments(argc, argv)).refused;
  return refused.empty() ? ArgumentCheck::kRun : ArgumentCheck::kRefused;
}

const char* UsageText() {
  return "Usage: kirvane [FILE]... [/T | /A | /D]\n"
         "       kirvane @LIST [/P | /PC | /PA] [/S | /R]\n"
         "\n"
         "Opens each circuit, SPICE text or library FILE in its window. /T, /A or /D\n"
         "runs the transient, AC or DC analysis of the first one at once.\n"
         "\n"
         "@LIST runs the batch list LIST without a window and writes its log beside\n"
         "it (LIST with the extension DOC). /PC prints every circuit, /PA every\n"
         "analysis plot, /P both; /S saves the runs' data files, /R draws the runs\n"
         "again from them.\n"
         "\n"
         "Exit status: 0 done; 1 the command line or the start failed; 2 a line of\n"
         "the batch list failed.\n";
}

bool IsBatchCommandLine(const std::string& commandLine) {
  std::string line = commandLine;
  std::string first = ParseNextArgument(line);
  return !first.empty() && first[0] == '@';
}

int ApplyCommandLine(const std::string& commandLine) {
  CommandLineParts parts = SplitCommandLine(commandLine);
  AppState& app = GetAppState();
  RunControlState& run = GetRunControl();
  run.batchMode = parts.batchMode;
  if (parts.batch) {
    // A batch list: the list path is kept for the batch run.
    char list[kFileNameSize];
    std::snprintf(list, sizeof list, "%s", parts.first.c_str() + 1);
    MakeFullPath(list, 0);
    app.batchList = list;
    app.printCircuits = parts.printCircuits;
    app.printPlots = parts.printPlots;
    parts.first.clear();
    // The log opens before anything can report a message; without it a
    // batch run cannot tell what it did.
    if (auto open = GetStartupHooks().openBatchLog; open && !open()) {
      app.fatalError = 1;
      return 1;
    }
  } else {
    app.commandLineAnalysis = parts.analysis;
  }
  if (!parts.refused.empty()) return CommandLineError(parts.refused);
  if (app.batchList.empty()) OpenCommandLineFiles(parts.first, parts.rest);
  return 0;
}

}  // namespace kv
