#include "app/batch_run.h"

#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "analysis/transient_run.h"
#include "app/command_line.h"
#include "app/open_documents.h"
#include "circuit/library_state.h"
#include "app/main_app.h"
#include "app/main_frame.h"
#include "core/c_locale.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "core/run_state.h"
#include "core/value_lists.h"
#include "engine/engine_state.h"
#include "engine/run_statistics.h"
#include "platform/files.h"
#include "platform/message_sink.h"
#include "platform/paths.h"
#include "platform/win_app.h"
#include "platform/window_types.h"
#include "plot/analysis_window.h"
#include "plot/layout_print.h"
#include "schematic/schematic_print.h"
#include "schematic/schematic_view.h"
#include "ui/circuit_text_view.h"
#include "ui/document_frames.h"
#include "ui/file_kinds.h"
#include "ui/printing.h"
#include "ui/text_print.h"
#include "ui/ui_state.h"

namespace kv {

namespace {

struct BatchState {
  std::FILE* log = nullptr;
  bool logFailed = false;     // a write to the log failed
  int logError = 0;           // the errno of its first failure
  bool lineFailed = false;    // some line did not run as asked
  std::vector<std::string> list;
  std::string listFolder;
  std::string listPath, logPath;
  std::string documentPath;   // the circuit of the line that runs
  double totalRunTime = 0.0;
  double startTime = 0.0;
};

BatchState& State() {
  static BatchState state;
  return state;
}

void LogFailed() {
  BatchState& b = State();
  if (!b.logFailed) b.logError = errno;
  b.logFailed = true;
}

void LogText(const char* text) {
  BatchState& b = State();
  if (!b.log) return;
  if (std::fputs(text, b.log) < 0) LogFailed();
}

void FlushLog() {
  BatchState& b = State();
  if (b.log && std::fflush(b.log) != 0) LogFailed();
}

const char* ButtonName(int id) {
  switch (id) {
    case platform::kButtonOk: return "OK";
    case platform::kButtonCancel: return "Cancel";
    case platform::kButtonAbort: return "Abort";
    case platform::kButtonRetry: return "Retry";
    case platform::kButtonIgnore: return "Ignore";
    case platform::kButtonYes: return "Yes";
    case platform::kButtonNo: return "No";
    case platform::kButtonYesToAll: return "Yes to All";
    case platform::kButtonNoToAll: return "No to All";
    default: return "";
  }
}

// A message the program would show: its caption and the circuit's path,
// then each line of its text. A question takes the button the dialog would
// have as its default (nothing may wait for a user) and the log says which.
int LogMessage(void*, const char* caption, const platform::MessageOutput& message) {
  char line[1400];
  FormatC(line, sizeof line, "%s %s\n", caption ? caption : "", State().documentPath.c_str());
  LogText(line);
  std::string text = message.text ? message.text : "";
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) LogText(("\t" + text.substr(at, end - at) + "\n").c_str());
    at = end + 1;
  }
  int buttons[5];
  const int count = platform::MessageStyleButtons(message.style, buttons);
  if (count < 2) return count ? buttons[0] : 0;
  const int answer = platform::UnattendedAnswer(message.style);
  LogText((std::string("\tAnswered: ") + ButtonName(answer) + "\n").c_str());
  return answer;
}

// A list line that is the command `word` (any case) followed by a blank or
// nothing: "LABEL done", "goto Again". A circuit whose name starts with the
// same letters (labels.cir, gotox.cir) is a circuit, not a command.
bool StartsWithWord(const std::string& line, const char* word) {
  size_t n = std::char_traits<char>::length(word);
  if (line.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(line[i])) != word[i]) return false;
  return line.size() == n || line[n] == ' ' || line[n] == '\t';
}

std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The log path: the list's with the extension "DOC".
std::string LogPathOf(const std::string& list) {
  size_t slash = list.find_last_of('/');
  size_t dot = list.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return list + ".DOC";
  return list.substr(0, dot) + ".DOC";
}

// A relative circuit name is looked for in the current folder, then beside
// the list, so a list runs from wherever it is started. Letter case is
// matched loosely, as list files often spell names in capitals.
std::string FindCircuit(const std::string& name) {
  if (name.empty()) return name;
  std::string path = platform::ResolvePathCase(platform::MakeAbsolutePath(name));
  if (platform::FileExists(path) == 0 || platform::IsAbsolutePath(name)) return path;
  std::string beside = platform::ResolvePathCase(platform::JoinPath(State().listFolder, name));
  return platform::FileExists(beside) == 0 ? beside : path;
}

// The log's name column: the circuit's whole file name, so that two
// circuits whose names begin alike are told apart (a longer name pushes
// the columns after it to the right, a blank still before the switch).
std::string LogName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "'%s' is this batch's list or log, not a circuit."
constexpr int kMsgListNotCircuit = 19903;

// Closes a document window without the save question: a batch never
// writes a user's circuit.
void CloseDocumentWindow(CMDIFrame* frame) {
  if (auto* io = dynamic_cast<CIODraw*>(frame->view)) io->modified = false;
  frame->SendMessage(platform::WM_CLOSE);
}

// Prints without dialogs to the default printer or, without one, to the
// PDF beside the circuit (its name with `suffix` and ".pdf"); the log says
// where the pages went. False when the print failed (its message logged).
bool PrintInBatch(const std::string& path, const std::string& suffix, const std::function<bool()>& print) {
  PrinterSettings& printer = GetPrinterSettings();
  printer.batchPrint = true;
  printer.batchPdfPath = PdfPathFor(path, suffix);
  const int before = printer.batchDocuments;
  const bool ok = print();
  printer.batchPrint = false;
  if (ok && printer.batchDocuments > before) {
    char text[1400];
    FormatC(text, sizeof text, "%s printed to %s\n", LogName(path).c_str(), printer.batchTarget.c_str());
    LogText(text);
  }
  return ok;
}

// Whether the schematic holds parts whose component no library has: they
// stand in it as placeholders, which the load named in the log.
bool HoldsMissingComponents(CCTDraw* doc) {
  auto* schematic = dynamic_cast<CCirDraw*>(doc);
  if (!schematic) return false;
  for (const auto& item : schematic->doc.items)
    if (item->kind == kItemPart && item->def == MissingComponent()) return true;
  return false;
}

// One analysis of the open document, as a user would run it: analysis
// mode entered (the circuit built, the plot window opened), the idle work
// done once, the run, its line in the log, the plot window closed. A
// circuit with missing components is not run: without them it is another
// circuit, and its results would be taken for the circuit's.
bool RunOneAnalysis(CCTDraw* doc, const std::string& path, int analysis, const BatchLine& line) {
  constexpr char kLetters[] = "TAD";
  RunControlState& run = GetRunControl();
  ResetRunStatistics();
  const double start = GetTickSeconds();
  const bool incomplete = HoldsMissingComponents(doc);
  if (!incomplete) RunAnalysisMode(doc, analysis);
  const BatchMode mode = run.batchMode;
  if (line.mode != kBatchPlain) run.batchMode = BatchMode(line.mode);
  if (platform::CWinApp* app = platform::CWinApp::Current()) app->RunIdleOnce();
  // No plot view: the build failed and reported why.
  CG2DDraw* view = incomplete ? nullptr : AnalysisPlotView();
  int code = view ? view->RunAnalysis(analysis) : kMsgReported;
  // A run that ended without computing anything (a question answered No,
  // nothing to plot) has no results to offer: it failed.
  if (code == 0 && view->runCount == 0) code = kMsgReported;
  run.batchMode = mode;
  // The analog node count, read while the circuit is still built.
  const unsigned nodes = view ? unsigned(gCircuit.nodeCount) : 0u;
  const RunStatistics& counted = GetRunStatistics();
  const double seconds = GetTickSeconds() - start;
  // The plot printed when the line or the command line asks for it.
  bool printed = true;
  if (view && (line.printPlot || GetAppState().printPlots) && GetUiState().analysis.currentAnalysis != -1)
    printed = PrintInBatch(path, std::string("_") + kLetters[analysis], [view] { return PrintAnalysisWindows(*view); });
  // A run stopped by Esc did not complete either: its note is in the log.
  const char* status = code == 0 ? "OK" : "Failed";
  char text[512];
  FormatC(text, sizeof text, "%-18s /%c%7u%12lu%11lu%11lu%11.3f %s\n", LogName(path).c_str(), kLetters[analysis],
          nodes, counted.totalIterations, counted.rejectedSolutions, counted.totalSolutions, seconds, status);
  LogText(text);
  FlushLog();
  State().totalRunTime += seconds;
  LeaveAnalysisMode();
  return code == 0 && printed;
}

// The document window of a line's circuit: the active one when it already
// shows that file, else the file opened by its kind (the window before it
// closed). Null when the file could not be opened (its message is logged).
CCTDraw* OpenLineDocument(const std::string& path) {
  if (CMDIFrame* active = FindActiveDocumentWindow()) {
    if (active->GetTitle() == path) return dynamic_cast<CCTDraw*>(active->view);
    CloseDocumentWindow(active);
  }
  char name[kFileNameSize];
  FormatC(name, sizeof name, "%s", path.c_str());
  const int kind = FindFileByKind(name, 1, -2);
  CMDIFrame* frame = OpenFileByKind(name, kind);
  return frame ? dynamic_cast<CCTDraw*>(frame->view) : nullptr;
}

// The circuit printed after it opened ("/PC", "/P"): the window's own
// Print; false when it failed.
bool PrintCircuitInBatch(CCTDraw* doc, const std::string& path) {
  return PrintInBatch(path, "", [doc] {
    if (auto* schematic = dynamic_cast<CCirDraw*>(doc)) return PrintCircuitWindow(*schematic);
    return PrintTextDocument(*doc) != 0;
  });
}

// Runs the analyses of one circuit line; false when something failed.
bool RunCircuitLine(std::string text) {
  BatchLine line = ParseBatchOptions(text);
  if (!line.AsksForRun()) {
    if (text.empty() && line.circuit.empty()) return true;
  }
  const std::string path = FindCircuit(line.circuit);
  State().documentPath = path;
  bool ok = true;
  if (!text.empty()) {
    // Text the line should not hold: nothing of the line runs.
    ReportMessage("E", 10150, text.c_str());
    ok = false;
  } else if (!line.AsksForRun()) {
    ok = true;
  } else if (line.circuit.empty() || platform::FileExists(path) != 0) {
    SetErrorText(line.circuit.c_str());
    ReportMessage("E", 15022);
    ok = false;
  } else if (platform::FileStatus st; platform::GetFileStatus(path, st) == 0 && !st.isRegular) {
    // A FIFO would wait for a writer, a device never end.
    SetErrorText(path.c_str());
    ReportMessage("E", st.isDirectory ? kErrnoBase + EISDIR : kErrnoBase + platform::kErrNotRegularFile);
    ok = false;
  } else if (platform::IsSameFile(path, State().listPath) || platform::IsSameFile(path, State().logPath)) {
    // Read as a circuit, the list would run as an empty deck, and the log
    // is being written.
    ReportMessage("E", SetErrorMessage(kMsgListNotCircuit, line.circuit.c_str()));
    ok = false;
  } else if (CCTDraw* doc = OpenLineDocument(path)) {
    if (line.printCircuit || GetAppState().printCircuits) ok &= PrintCircuitInBatch(doc, path);
    // Transient, AC and DC in that order; Esc stops the rest.
    const bool asked[] = {line.transient, line.ac, line.dc};
    for (int analysis = kAnalysisTransient; analysis <= kAnalysisDc; ++analysis)
      if (asked[analysis] && !GetRunControl().stopRequested) ok &= RunOneAnalysis(doc, path, analysis, line);
  } else {
    ok = false;
  }
  if (CMDIFrame* active = FindActiveDocumentWindow()) CloseDocumentWindow(active);
  State().documentPath.clear();
  return ok;
}

}  // namespace

bool OpenBatchLog() {
  BatchState& b = State();
  const std::string& list = GetAppState().batchList;
  b.totalRunTime = 0.0;
  b.startTime = GetTickSeconds();
  b.logFailed = b.lineFailed = false;
  b.logError = 0;
  const std::string logPath = LogPathOf(list);
  b.listPath = list;
  b.logPath = logPath;
  // A list named like its log ("runs.DOC") would be emptied before it is read.
  if (logPath == list || platform::IsSameFile(logPath, list)) {
    std::fprintf(stderr, "kirvane: the batch log '%s' would overwrite the batch list; rename the list\n",
                 logPath.c_str());
    return false;
  }
  b.log = platform::OpenFile(logPath, "w");
  if (!b.log) {
    std::fprintf(stderr, "kirvane: cannot write the batch log '%s': %s\n", logPath.c_str(), std::strerror(errno));
    return false;
  }
  platform::SetBatchLogHook(&LogMessage, &LogText);
  char date[64], time[64], text[1400];
  FormatC(text, sizeof text, "%s %s %s\n", list.c_str(), FormatLocaleDate(date, sizeof date),
          FormatLocaleTime(time, sizeof time));
  LogText(text);
  LogText("Circuit               Analog       Total   Rejected      Total        Run\n");
  LogText("                       Nodes  Iterations  Solutions  Solutions       Time\n");
  FlushLog();
  size_t slash = list.find_last_of('/');
  b.listFolder = slash == std::string::npos ? "." : list.substr(0, slash);
  std::string content;
  if (const int e = platform::ReadFileText(list, content)) {
    SetErrorText(list.c_str());
    ReportMessage("E", e == ENOENT ? 15022 : kErrnoBase + e);
    b.lineFailed = true;
    return true;
  }
  // A list saved by an editor that marks UTF-8 begins with the mark; it is
  // no part of the first circuit's name.
  if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);
  b.list.clear();
  for (size_t at = 0; at < content.size();) {
    size_t end = content.find('\n', at);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    b.list.push_back(line);
    at = end + 1;
  }
  return true;
}

namespace {

void RunBatchFile() {
  BatchState& b = State();
  int jumps = 0;
  for (size_t next = 0; next < b.list.size();) {
    const std::string& raw = b.list[next++];
    if (int(raw.size()) > kBatchLineSize) {
      // Longer than a list line may be: refused whole, never cut into a
      // different circuit name.
      ReportMessage("E", 10150, raw.substr(0, 40).append("...").c_str());
      b.lineFailed = true;
      continue;
    }
    std::string line = CleanBatchLine(raw);
    if (line.empty()) continue;
    if (StartsWithWord(line, "GOTO")) {
      const std::string label = Trimmed(line.substr(4));
      if (++jumps > kBatchMaxJumps) {
        ReportMessage("F", "GOTO %s taken %d times: the batch stops.", label.c_str(), kBatchMaxJumps);
        b.lineFailed = true;
        return;
      }
      size_t target = b.list.size() + 1;
      for (size_t i = 0; i < b.list.size() && target > b.list.size(); ++i) {
        std::string candidate = CleanBatchLine(b.list[i]);
        if (StartsWithWord(candidate, "LABEL") && platform::EqualsNoCase(Trimmed(candidate.substr(5)), label))
          target = i + 1;
      }
      if (target > b.list.size()) {
        ReportMessage("F", "Can't Find LABEL %s", label.c_str());
        b.lineFailed = true;
        return;
      }
      next = target;
      continue;
    }
    if (StartsWithWord(line, "LABEL")) continue;
    try {
      if (!RunCircuitLine(line)) b.lineFailed = true;
    } catch (const std::bad_alloc&) {
      // A line that asks for more memory than there is fails with the
      // reason; the lines after it still run.
      ReportMessage("E", kMsgInsufficientMemory);
      if (CMDIFrame* active = FindActiveDocumentWindow()) CloseDocumentWindow(active);
      State().documentPath.clear();
      b.lineFailed = true;
    }
    if (GetRunControl().stopRequested) return;
  }
}

}  // namespace

std::string CleanBatchLine(std::string line) {
  size_t semicolon = line.find(';');
  if (semicolon != std::string::npos) line.erase(semicolon);
  std::erase(line, '\t');
  line = Trimmed(line);
  if (!line.empty() && (line[0] == '*' || line[0] == ':')) line.clear();
  return line;
}

BatchLine ParseBatchOptions(std::string& line) {
  BatchLine b;
  for (const char* ignored : {"/TOSPICE", "/SPICE3", "/NOTOSPICE"}) HasSwitch(line, ignored);
  b.transient = HasSwitch(line, "/T") >= 0;
  b.ac = HasSwitch(line, "/A") >= 0;
  b.dc = HasSwitch(line, "/D") >= 0;
  b.printCircuit = HasSwitch(line, "/PC") >= 0;
  b.printPlot = HasSwitch(line, "/PA") >= 0;
  if (HasSwitch(line, "/P") >= 0) b.printCircuit = b.printPlot = true;
  const bool save = HasSwitch(line, "/S") >= 0;
  const bool retrieve = HasSwitch(line, "/R") >= 0;
  b.mode = save ? kBatchSave : retrieve ? kBatchRetrieve : kBatchPlain;
  b.circuit = ParseNextArgument(line);
  line = Trimmed(line);
  return b;
}

bool BatchAsksForPrinting(const std::string& commandLine) {
  std::string line = commandLine;
  const std::string first = ParseNextArgument(line);
  if (first.empty() || first[0] != '@') return false;
  auto prints = [](std::string text) {
    const BatchLine b = ParseBatchOptions(text);
    return b.printCircuit || b.printPlot;
  };
  if (prints(line)) return true;
  std::string content;
  if (platform::ReadFileText(first.substr(1), content) != 0) return false;
  for (size_t at = 0; at < content.size();) {
    size_t end = content.find('\n', at);
    if (end == std::string::npos) end = content.size();
    std::string text = CleanBatchLine(content.substr(at, end - at));
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (!text.empty() && prints(text)) return true;
    at = end + 1;
  }
  return false;
}

int RunBatch() {
  if (!State().log) return kBatchLogFailed;
  RunBatchFile();
  // The program ends as it does for a user: the main window closes and
  // writes the settings while the log can still take a failure's message.
  if (CMainFrame* frame = GetMainFrame()) frame->SendMessage(platform::WM_CLOSE);
  FinishBatchRun();
  const BatchState& b = State();
  if (b.logFailed) return kBatchLogFailed;
  return b.lineFailed ? kBatchLineFailed : kBatchAllRan;
}

void FinishBatchRun() {
  BatchState& b = State();
  b.list.clear();
  if (!b.log) return;
  char text[128];
  FormatC(text, sizeof text, "Total run time     %G\n", b.totalRunTime);
  LogText(text);
  FormatC(text, sizeof text, "Total elapsed time %G\n", GetTickSeconds() - b.startTime);
  LogText(text);
  platform::SetBatchLogHook(nullptr, nullptr);
  if (std::fclose(b.log) != 0) LogFailed();
  b.log = nullptr;
  // The log cannot say it was cut short: a script's reader learns it here.
  if (b.logFailed)
    std::fprintf(stderr, "kirvane: the batch log '%s' could not be written whole: %s\n", b.logPath.c_str(),
                 std::strerror(b.logError ? b.logError : EIO));
}

}  // namespace kv
