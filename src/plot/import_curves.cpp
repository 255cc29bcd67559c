/*
 * Brings data from files into plotted curves. ParseImportCalls takes the import calls out of a
 * curve's X or Y text, keeps a record for each one it converts and leaves the bare call name
 * behind. LoadImport fills a record from a text table or a stored waveform file, or lets it borrow
 * the points of an equal record loaded earlier, and InterpolateImports then reads the points at a
 * given X. The order is parse, LoadAllImports, then InsertImportTimePoints and interpolation,
 * since the last two read loaded points. A record is known by its place in curve.imports->axis, so
 * the records must stay in the order of the calls in the text.
 */
#include "plot/import_curves.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/dc_sweep.h"
#include "analysis/limits_fields.h"
#include "analysis/monte_carlo.h"
#include "analysis/run_control.h"
#include "analysis/stepping.h"
#include "core/c_locale.h"
#include "core/char_classes.h"
#include "core/file_paths.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/status_text.h"
#include "core/text_helpers.h"
#include "core/text_stream.h"
#include "core/value_lists.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "engine/engine_modes.h"
#include "engine/time_points.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_text.h"
#include "plot/analysis_plot_view.h"
#include "plot/user_waveform_file.h"

namespace kv {

namespace {

constexpr int kMsgOwnOutput = 12001;
constexpr int kMsgImportNeedsF = 12002;
constexpr int kMsgIllegalImport = 12003;
constexpr int kMsgImportNeedsT = 12005;
constexpr int kMsgMissingParenthesis = 12007;
constexpr int kMsgCantOpenImport = 12008;
constexpr int kMsgNoImportData = 12009;
constexpr int kMsgNoImportBlock = 12010;
constexpr int kMsgMissingColumn = 12011;
constexpr int kMsgExpecting = 11900;
constexpr int kMsgMissingCloseParenthesis = 13582;
constexpr int kMsgNoMemory = 15002;
// Returned once the message is already on show; a caller passes it up and must not report the
// error again.
constexpr int kMsgReported = 15055;
// Characters of a table line, without the terminating null the read buffer adds.
constexpr size_t kLineLength = 299;

// A call name, the kind of data it reads, and whether its arguments are two quoted strings (true)
// or plain text up to the matching parenthesis (false).
struct CallName {
  const char* name;
  int kind;
  bool quoted;
};
// Two spellings each lead to the X and the Y side of a stored curve; IMPORT alone reads a column
// of a text table.
constexpr CallName kCalls[] = {{"IMPORT", kImportColumn, false},
                               {"WAVEFORMY", kImportCurveY, true},
                               {"WAVEFORMX", kImportCurveX, true},
                               {"CURVEX", kImportCurveX, true},
                               {"CURVEY", kImportCurveY, true}};



bool NameChar(char c) { return IsCharClass(c, kClassAlnum) || c == '_' || c == '$'; }

// The call beginning at `at`, or null.
const CallName* CallAt(const std::string& text, size_t at) {
  for (const CallName& c : kCalls)
    if (text.compare(at, std::strlen(c.name), c.name) == 0) return &c;
  return nullptr;
}

// The number written after a name in a block line ("R1=1000", "R1 1000"),
// or false when none follows.
bool ValueAfter(const std::string& line, size_t at, double* value) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '=')) ++at;
  // The number runs to the next blank, so "=1000 C1=2" gives 1000.
  size_t end = at;
  while (end < line.size() && line[end] != ' ') ++end;
  // Nothing but blanks and equal signs followed the name; *value is left untouched here.
  if (end == at) return false;
  bool ok = true;
  *value = ParseSpiceNumber(line.substr(at, end - at).c_str(), &ok);
  return ok;
}

// Equal to one part in 1e9, to absorb the rounding of printed numbers: 1000 and 1000.0000005 agree
// (5e-7 against an allowed 1e-6). The plain comparison comes first and settles two zeros.
bool Same(double a, double b) { return a == b || std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); }

// Each occurrence of a name preceded by a blank, followed by its value.
bool NamesValue(const std::string& line, const std::string& name, double value, const std::string* text) {
  for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
    // A match at position 0 is refused too, so the caller must put a blank before the line, as
    // MatchImportBlock does.
    if (at == 0 || line[at - 1] != ' ') continue;
    size_t after = at + name.size();
    if (text) {
      size_t v = after;
      while (v < line.size() && (line[v] == ' ' || line[v] == '=')) ++v;
      // A text value must match as a whole word: it ends at a blank or at the end of the line, so
      // "LOW" does not accept "LOWER".
      if (line.compare(v, text->size(), *text) == 0 && (v + text->size() == line.size() || line[v + text->size()] == ' '))
        return true;
      // With a text given, the number comparison below is never tried.
      continue;
    }
    double found = 0.0;
    if (ValueAfter(line, after, &found) && Same(found, value)) return true;
  }
  return false;
}

// The folders a bare import file name is looked for in: the data folders,
// then the circuit's own folder, where the program writes its listings.
std::vector<std::string> ImportFolderList(const std::string& circuitPath) {
  std::vector<std::string> folders;
  char entry[kMaxPathText];
  for (const char* rest = GetDirectory(kDirData); rest && *rest;) {
    rest = NextPathListEntry(rest, entry, sizeof entry);
    // Empty entries of the path list are dropped.
    if (entry[0]) folders.push_back(entry);
  }
  const size_t slash = circuitPath.find_last_of("/\\");
  // The part kept includes the slash. A circuit path without any folder adds nothing to the list.
  if (slash != std::string::npos) folders.push_back(circuitPath.substr(0, slash + 1));
  return folders;
}

// The same folders joined with semicolons, for the message that a bare file name could not be
// opened.
std::string ImportFolders(const std::string& circuitPath) {
  std::string text;
  for (const std::string& f : ImportFolderList(circuitPath)) text += (text.empty() ? "" : ";") + f;
  return text;
}

// A name with a folder made absolute; a bare name the first file of that
// name in the import folders, else left bare. A stored-curve file named
// without extension is a .USR file, looked for under that name.
std::string ImportFilePath(const std::string& given, int kind, const std::string& circuitPath) {
  std::string name = given;
  // The extension goes on before the search, so the folders are searched for the full name: "RUN1"
  // is looked for as "RUN1.USR".
  if (kind != kImportColumn && !FindExtensionDot(name.c_str())) name += ".USR";
  char path[kMaxPathText];
  CopyStringN(path, name.c_str(), sizeof path);
  if (platform::HasDirectoryPart(name)) {
    MakeFullPath(path, kDirData);
    return path;
  }
  for (const std::string& folder : ImportFolderList(circuitPath)) {
    const std::string candidate = platform::ResolvePathCase(platform::JoinPath(folder, name));
    if (platform::FileExists(candidate) == 0) return candidate;
  }
  // Still without a folder, which is how LoadImport knows to list the searched folders when the
  // file does not open.
  return name;
}

}  // namespace

// Position of the leftmost call name in the text, or npos. npos is the largest size_t, so std::min
// drops the names that were not found.
size_t FindImportCall(const std::string& text, bool withParenthesis) {
  size_t best = std::string::npos;
  for (const CallName& c : kCalls) {
    const std::string pattern = std::string(c.name) + (withParenthesis ? "(" : "");
    best = std::min(best, text.find(pattern));
  }
  return best;
}

// Sets each record's result to its two data components at x. The cursor remembers the last
// segment, so a run of rising x values does not search from the start each time.
void InterpolateImports(std::vector<ImportRecord>& records, double x, bool digital) {
  for (ImportRecord& r : records) {
    const auto& p = r.Data();
    // The search below moves forward only, so an x that went back starts again at the first point.
    // For data whose X is not ascending, a repeated x starts again too.
    if (r.ascending ? x < r.lastX : x <= r.lastX) r.cursor = 0;
    const int n = int(p.size());
    // No points: the result is zero, and the indexing of the last point below is never reached.
    if (n == 0) {
      r.result[0] = r.result[1] = 0.0;
      r.lastX = x;
      continue;
    }
    auto take = [&](int i) {
      r.result[0] = p[size_t(i)][1];
      r.result[1] = p[size_t(i)][2];
    };
    // Outside the range of ascending data the end values hold; nothing is extrapolated.
    if (r.ascending && x >= p[size_t(n - 1)][0]) {
      take(n - 1);
    } else if (r.ascending && x <= p[0][0]) {
      take(0);
    } else {
      // One point before the last position, so an x still in or just before the remembered segment
      // is found without a restart.
      int i = std::max(r.cursor - 1, 0);
      if (digital && r.ascending) {
        // A state holds from its change to the next one.
        while (i + 1 < n && p[size_t(i + 1)][0] <= x * 1.00000000001) ++i;
      } else {
        while (i + 1 < n && !((p[size_t(i)][0] <= x && x <= p[size_t(i + 1)][0]) ||
                              (p[size_t(i + 1)][0] <= x && x <= p[size_t(i)][0])))
          ++i;
        // No segment holds x. Index n makes the code below take the last point instead of
        // interpolating.
        if (i + 1 >= n) i = n;  // ran off the end
      }
      // Kept within 0 to n - 1, so the next search starts at a real point.
      r.cursor = std::min(i, n - 1);
      if (digital || i >= n - 1) {
        take(std::min(i, n - 1));
      } else {
        const auto& a = p[size_t(i)];
        const auto& b = p[size_t(i + 1)];
        // Between (0, 0) and (2, 10), x = 0.5 gives t = 0.25 and the value 2.5. Two points at one
        // X are a vertical step: t = 0.5 takes its middle and avoids a division by zero.
        const double t = b[0] == a[0] ? 0.5 : (x - a[0]) / (b[0] - a[0]);
        r.result[0] = a[1] + t * (b[1] - a[1]);
        r.result[1] = a[2] == 0.0 && b[2] == 0.0 ? 0.0 : a[2] + t * (b[2] - a[2]);
      }
    }
    r.lastX = x;
  }
}

// Loads the interpolated pairs of one axis into values, at the same index as their records.
void CurveImports::Interpolate(int a, double x, bool digital) {
  InterpolateImports(axis[a], x, digital);
  values[a].resize(axis[a].size());
  for (size_t i = 0; i < axis[a].size(); ++i) values[a][i] = {axis[a][i].result[0], axis[a][i].result[1]};
}

// Returns 0 when the text is left as it is, 1 when it was rewritten, and kMsgReported after
// showing an error. The text changes only on the way to returning 1, so after an error it still
// reads as typed.
int CG2DDraw::ParseImportCalls(PlotCurve& curve, int axis, std::string& text, int row) {
  if (FindImportCall(text, false) == std::string::npos) return 0;
  auto fail = [&](int id, const char* argument = nullptr) {
    ShowRunError(kFieldCurveRow, row, axis + 1, text.c_str(), id, argument ? argument : text.c_str(), "", "");
    return kMsgReported;
  };
  // Every call needs its parenthesis.
  int calls = 0;
  // A first pass over the text counts the calls and checks their opening parentheses before any
  // record is made.
  for (size_t at = FindImportCall(text, false); at != std::string::npos;) {
    const CallName* call = CallAt(text, at);
    size_t p = at + std::strlen(call->name);
    while (p < text.size() && text[p] == ' ') ++p;
    if (p >= text.size() || text[p] != '(') return fail(kMsgMissingParenthesis);
    ++calls;
    if (call->quoted) {
      // Steps over the four quotes of ("file","name"), so a call name inside a quoted string is
      // not counted as another call.
      for (int quotes = 0; quotes < 4 && p != std::string::npos; ++quotes) p = text.find('"', p + 1);
      if (p == std::string::npos) return fail(kMsgExpecting, "\"");
    }
    // The position found is relative to the cut text, hence p + 1 is added back.
    const size_t next = FindImportCall(text.substr(p + 1), false);
    at = next == std::string::npos ? std::string::npos : p + 1 + next;
  }
  if (!curve.imports) curve.imports = std::make_shared<CurveImports>();
  std::vector<ImportRecord>& records = curve.imports->axis[axis];
  // Records of an earlier text are dropped; they are rebuilt from scratch on each parse.
  records.clear();
  records.reserve(size_t(calls));
  curve.imports->values[axis].assign(size_t(calls), {0.0, 0.0});
  const AnalysisCurveRow& r = CurveRows(currentAnalysis)[size_t(row)];
  const std::string x = AsciiUpperString(TrimmedCopy(r.xExpr));
  if (text.find("IMPORT(") != std::string::npos) {
    if (axis == 0) return 0;  // left to the expression as it is
    if (currentAnalysis == kAnalysisTransient && x != "T") return fail(kMsgImportNeedsT);
    if (currentAnalysis == kAnalysisAc && x != "F") return fail(kMsgImportNeedsF);
  }
  // The work is done on a copy. "IMPORT(A.TXT,V(1))*2" becomes "IMPORT *2" with a record for file
  // A.TXT and column V(1). With its parenthesis gone the call no longer matches the search, which
  // is how the loop moves on to the next one.
  std::string rewritten = text;
  for (size_t at = FindImportCall(rewritten, true); at != std::string::npos && int(records.size()) < calls;
       at = FindImportCall(rewritten, true)) {
    const CallName* call = CallAt(rewritten, at);
    if (at > 0 && NameChar(rewritten[at - 1])) {
      // Part of a longer name: not a call; look past it.
      const size_t next = FindImportCall(rewritten.substr(at + 1), true);
      if (next == std::string::npos) break;
      continue;
    }
    const size_t open = at + std::strlen(call->name);
    size_t close = std::string::npos;
    std::string arguments;
    if (call->quoted) {
      // ("file","name"): each character where it must stand.
      size_t p = open + 1;
      auto blanks = [&] {
        while (p < rewritten.size() && rewritten[p] == ' ') ++p;
      };
      auto quoted = [&](std::string* out) {
        blanks();
        if (p >= rewritten.size() || rewritten[p] != '"') return false;
        const size_t q = rewritten.find('"', p + 1);
        if (q == std::string::npos) return false;
        *out = rewritten.substr(p + 1, q - p - 1);
        p = q + 1;
        return true;
      };
      auto expect = [&](char c) {
        blanks();
        if (p >= rewritten.size() || rewritten[p] != c) return false;
        ++p;
        return true;
      };
      std::string file, name;
      if (!quoted(&file)) return fail(kMsgExpecting, "\"");
      if (!expect(',')) return fail(kMsgExpecting, ",");
      if (!quoted(&name)) return fail(kMsgExpecting, "\"");
      if (!expect(')')) return fail(kMsgExpecting, ")");
      // expect has already stepped past the parenthesis, so it stands one back.
      close = p - 1;
      // Put into the same "file,name" form as the unquoted call, so both share the split below.
      arguments = file + "," + name;
    } else {
      // Counts nested parentheses, since a column such as V(1) has its own; the call ends where
      // the depth returns to 0.
      int depth = 0;
      for (size_t p = open; p < rewritten.size(); ++p) {
        if (rewritten[p] == '(') ++depth;
        else if (rewritten[p] == ')' && --depth == 0) {
          close = p;
          break;
        }
      }
      if (close == std::string::npos) return fail(kMsgMissingCloseParenthesis);
      arguments = rewritten.substr(open + 1, close - open - 1);
    }
    // The first comma ends the file name, so the column may hold commas itself: "A.TXT,V(1,2)"
    // splits into A.TXT and V(1,2).
    const size_t comma = arguments.find(',');
    if (comma == std::string::npos) return fail(kMsgIllegalImport, r.yExpr.c_str());
    ImportRecord record;
    record.kind = call->kind;
    record.column = TrimmedCopy(arguments.substr(comma + 1));
    record.file = ImportFilePath(TrimmedCopy(arguments.substr(0, comma)), record.kind, documentPath_);
    records.push_back(std::move(record));
    // The call keeps its bare name; the evaluator binds the records in order.
    rewritten = rewritten.substr(0, open) + " " + rewritten.substr(close + 1);
  }
  if (records.empty()) return 0;
  // The data of a digital expression are states.
  const std::string column = records[0].column;
  const bool wasDigital = curve.digital;
  // The first record's column is set as the axis's expression to learn from its flags whether it
  // is digital. Only the Y axis may change curve.digital; for X, or when the column does not
  // parse, the earlier value is put back.
  if (SetCurveExpression(curve, axis, column, row, true) == 0 && axis == 1)
    curve.digital = (curve.expr[axis].flags & kExprDigitalText) != 0;
  else
    curve.digital = wasDigital;
  text = rewritten;
  return 1;
}

// Decides whether a temperature line of a table belongs to the present run, going by the second DC
// variable, the stepped parameters or the Monte Carlo case it names. The caller has already
// compared the temperature.
bool CG2DDraw::MatchImportBlock(const std::string& lineIn) const {
  std::string line = TrimmedCopy(lineIn);
  // A line marked with a star is accepted without looking at any names.
  if (!line.empty() && line[0] == '*') return true;
  // The leading blank lets NamesValue find a name that starts the line.
  line = " " + AsciiUpperString(line);
  bool matched = false;
  const DcSweepState& dc = GetDcSweep();
  if (currentAnalysis == kAnalysisDc && dc.var[1].kind != kSweepNone && !dc.var[1].name.empty()) {
    const std::string name = AsciiUpperString(TrimmedCopy(dc.var[1].name));
    if (line.find(" " + name) != std::string::npos) {
      // A line that names the second DC variable with another value is refused; a line that does
      // not name it goes on to the checks below.
      if (!NamesValue(line, name, dc.var[1].value, nullptr)) return false;
      matched = true;
    }
  }
  const SteppingState& st = GetStepping();
  if (st.active && st.records) {
    bool any = false;
    for (int i = 0; i < kStepParamsPerAnalysis; ++i) {
      const StepParam& s = st.records[i];
      if (!s.resolved) continue;
      any = true;
      // List steps given as texts are compared as texts, the others as numbers.
      const bool textList = (s.mode & kStepList) && !s.listTexts.empty();
      const std::string value = textList ? AsciiUpperString(FormatStepValue(s)) : std::string();
      // The parameter's name may stand in the line in either of its two forms; one match is
      // enough.
      const std::string forms[2] = {AsciiUpperString(FormatStepTargetName(s, false)), AsciiUpperString(FormatStepTargetName(s, true))};
      bool found = false;
      for (const std::string& name : forms) found |= NamesValue(line, name, s.current, textList ? &value : nullptr);
      // All resolved parameters must match, so one that is absent or has another value rules the
      // block out.
      if (!found) return false;
    }
    // With no resolved parameter, only a match of the DC variable above accepts the line.
    return any || matched;
  }
  // A Monte Carlo case after the first is told by its number.
  if (!GetMonteCarlo().active || runCounter_ <= 1) return true;
  // For case 3 the line needs "CASE" followed by 3, unless the DC variable already matched.
  return NamesValue(line, "CASE", double(runCounter_), nullptr) || matched;
}

// Fills one record: from an equal record loaded earlier, from a stored waveform file, or from a
// text table, where it finds the run's block, then the header with both columns, then the data
// lines. Returns 0 or a message code; curve.digital must be settled before, as it decides how the
// values are read.
int CG2DDraw::LoadImport(PlotCurve& curve, int axis, ImportRecord& r, double temperature) {
  r.points.clear();
  r.shared = nullptr;
  r.cursor = 0;
  r.lastX = 0.0;
  const int row = curve.rowIndex;
  auto fail = [&](int id, const char* a = "", const char* b = "", const char* c = "") {
    ShowRunError(kFieldCurveRow, row, axis + 1, nullptr, id, a, b, c);
    return kMsgReported;
  };
  // The same file and column read before: its data serve.
  size_t hint = 2001;
  for (auto& other : curves) {
    if (!other->imports) continue;
    for (ImportRecord& o : other->imports->axis[axis]) {
      // The search stops at the record itself, because those after it are not loaded yet.
      if (&o == &r) break;
      if (!EqualsNoCase(o.file.c_str(), r.file.c_str())) continue;
      // Another column of the same file probably has about as many points, so its count sizes the
      // reserve below.
      hint = o.Data().size() + 10;
      // In a DC analysis the X column follows the variable's name, so points are shared only
      // between rows with the same X expression.
      const bool sameX = currentAnalysis != kAnalysisDc ||
                         EqualsNoCase(CurveRows(currentAnalysis)[size_t(other->rowIndex)].xExpr.c_str(),
                                      CurveRows(currentAnalysis)[size_t(row)].xExpr.c_str());
      if (EqualsNoCase(o.column.c_str(), r.column.c_str()) && o.kind == r.kind && sameX) {
        // Points straight at the record that owns the data, never at a borrower, so no chains
        // form. It is a plain address into another record list: refilling that list makes it
        // invalid until the imports are loaded again.
        r.shared = o.shared ? o.shared : &o;
        r.ascending = o.ascending;
        r.xMultiplier = o.xMultiplier;
        r.valueMultiplier = o.valueMultiplier;
        return 0;
      }
    }
    if (other.get() == &curve) break;
  }
  const AnalysisLimits& dcLimits = Analysis().dc;
  const std::string xName = GetWaveformXName(
      currentAnalysis, size_t(kDcVariable1Name) < dcLimits.fields.size() ? dcLimits.fields[kDcVariable1Name] : std::string());
  if (r.kind != kImportColumn) {
    UserWaveformData data;
    // A file of the older layout without times spreads its samples over
    // the transient range (which an AC or DC circuit may not have).
    double tmax = 0.0, tmin = 0.0;
    if (IsOlderUserFile(NormalizeUserFileName(r.file)))
      EvaluateLimitsField(Analysis().transient, 0, Symbols(), &tmax, &tmin, nullptr, nullptr);
    const int code = ReadUserWaveformData(xName, r.file, r.column, tmin, tmax, data);
    // A message already shown is passed up as it is; other codes are shown here with the file's
    // name.
    if (code == kMsgReported) return code;
    if (code) return fail(code, r.file.c_str());
    r.ascending = true;
    for (size_t i = 0; i < data.t.size(); ++i) {
      const auto& v = r.kind == kImportCurveX ? data.x[i] : data.y[i];
      // One step back in X is enough to turn off the shortcuts for ascending data in
      // InterpolateImports.
      if (i && data.t[i] < data.t[i - 1]) r.ascending = false;
      r.points.push_back({data.t[i], v.first, v.second});
    }
    return 0;
  }
  if (EqualsNoCase(r.file.c_str(), NumericOutputPath(currentAnalysis).c_str())) return fail(kMsgOwnOutput);
  try {
    r.points.reserve(hint);
  } catch (const std::bad_alloc&) {
    // No message is shown here; LoadAllImports hands this code on unchanged.
    return kMsgNoMemory;
  }
  ShowStatusText("Scanning import file " + r.file + " for " + r.column);
  CTextStream in;
  if (in.OpenRead(r.file.c_str())) {
    ShowStatusText("");
    // A bare name was searched for: the message says where.
    const std::string named =
        platform::HasDirectoryPart(r.file) ? r.file : r.file + "' in '" + ImportFolders(documentPath_);
    return fail(kMsgCantOpenImport, named.c_str());
  }
  r.ascending = true;
  // Names of the X column, in the order they are tried.
  std::vector<std::string> xNames;
  if (currentAnalysis == kAnalysisTransient) xNames = {"TIME", "T"};
  else if (currentAnalysis == kAnalysisAc) xNames = {"FREQUENCY", "FREQ", "F"};
  else xNames = {AsciiUpperString(xName)};
  const std::string column = AsciiUpperString(r.column);
  // A file without temperature lines is one block; else the block is the
  // one whose temperature line names the run.
  bool anyTemperatureLine = false;
  // The lines are kept because they are gone through twice: first to learn whether there is any
  // temperature line, then for the block and its data.
  std::vector<std::string> lines;
  for (char buffer[kLineLength + 1]; in.ReadWholeLine(buffer, sizeof buffer) == 0;) lines.emplace_back(buffer);
  in.Close();
  for (const std::string& raw : lines) {
    const std::string u = AsciiUpperString(raw);
    if (u.find("TEMPERATURE") != std::string::npos || u.find("TEMP") != std::string::npos) {
      const size_t key = u.find("TEMP");
      // The set holds the letters of TEMPERATURE, so the search ends behind the short or the long
      // word alike: in "TEMPERATURE = 27" it stops at the blank, and the equal sign follows.
      size_t p = u.find_first_not_of("TEMPRATU", key);
      while (p < u.size() && u[p] == ' ') ++p;
      if (p < u.size() && u[p] == '=') anyTemperatureLine = true;
    }
  }
  bool block = !anyTemperatureLine;
  // Remembers that some block matched, to tell a missing column from a missing block in the
  // message below.
  bool seenBlock = block;
  int xWord = -1, dataWord = -1;
  std::pair<size_t, size_t> xSpan, dataSpan;
  size_t i = 0;
  for (; i < lines.size() && dataWord < 0; ++i) {
    std::string line = AsciiUpperString(lines[i]);
    const size_t lead = line.find_first_not_of(" \t");
    line = lead == std::string::npos ? std::string() : line.substr(lead);
    const size_t key = line.find("TEMP");
    if (key != std::string::npos) {
      size_t p = line.find_first_not_of("TEMPRATU", key);
      while (p < line.size() && line[p] == ' ') ++p;
      double t = 0.0;
      // ValueAfter skips the equal sign itself, so p may still point at it.
      if (p < line.size() && line[p] == '=' && ValueAfter(line, p, &t) && Same(t, temperature)) {
        block = MatchImportBlock(lines[i]);
        seenBlock |= block;
        continue;
      }
    }
    // A quick test for the column's text anywhere in the line; the word-by-word check below
    // decides.
    if (!block || line.find(column) == std::string::npos) continue;
    // The header: the words at which an X name and the column begin.
    // Each word's column reaches back to the word before it: a unit may
    // stand under the word's left end or, right-aligned, end under its end.
    int word = 0;
    // Word numbers count from 1. In "  T    V(1)" T is word 1 with span 0 to 3, and V(1) is word 2
    // with span 3 to 11.
    int foundX = -1, foundData = -1;
    std::pair<size_t, size_t> spanX, spanData;
    const std::string upper = AsciiUpperString(lines[i]);
    size_t previousEnd = 0;
    for (size_t p = 0; p < upper.size();) {
      while (p < upper.size() && (upper[p] == ' ' || upper[p] == '\t')) ++p;
      if (p >= upper.size()) break;
      const size_t begin = p;
      while (p < upper.size() && upper[p] != ' ' && upper[p] != '\t') ++p;
      ++word;
      const std::string w = upper.substr(begin, p - begin);
      if (foundX < 0)
        for (const std::string& n : xNames)
          if (w.rfind(n, 0) == 0) {
            foundX = word;
            spanX = {previousEnd, p};
            break;
          }
      // The data column must be a different word from the X column, even when both names would fit
      // the same one.
      if (foundData < 0 && w.rfind(column, 0) == 0 && word != foundX) {
        foundData = word;
        spanData = {previousEnd, p};
      }
      previousEnd = p;
    }
    // Both must stand in the same line. Setting dataWord ends the outer loop after its increment,
    // so i is then the line below the header, where the data loop goes on.
    if (foundX > 0 && foundData > 0) {
      xWord = foundX, dataWord = foundData;
      xSpan = spanX, dataSpan = spanData;
    }
  }
  if (dataWord < 0) {
    ShowStatusText("");
    if (seenBlock) return fail(kMsgNoImportData, xNames.front().c_str(), r.column.c_str(), r.file.c_str());
    return fail(kMsgNoImportBlock, FormatRunLabel().c_str(), r.column.c_str(), r.file.c_str());
  }
  // The data lines of the block.
  r.xMultiplier = r.valueMultiplier = 1.0;
  // Before the first data line, blank and text lines are skipped; after it, they end the block.
  bool dataBegun = false;
  for (; i < lines.size(); ++i) {
    const std::string& raw = lines[i];
    const size_t lead = raw.find_first_not_of(" \t");
    if (lead == std::string::npos) {
      if (dataBegun) break;
      continue;
    }
    // Ruled lines are passed over even between data lines and do not end the block.
    if (raw.compare(lead, 2, "--") == 0) continue;
    bool ok = true;
    size_t end = lead;
    while (end < raw.size() && raw[end] != ' ' && raw[end] != '\t') ++end;
    ParseSpiceNumber(raw.substr(lead, end - lead).c_str(), &ok);
    if (!ok) {
      if (dataBegun) break;
      if (raw.find('(') != std::string::npos) {
        // The units line: a unit under each column's word.
        auto unit = [&](std::pair<size_t, size_t> span, double* multiplier) {
          const size_t open = raw.find('(', span.first);
          // The unit must open within its own column's span, else it belongs to another column and
          // the multiplier stays 1.
          if (open == std::string::npos || open >= span.second) return;
          const size_t close = raw.find(')', open);
          if (close == std::string::npos || close > span.second + 4) return;
          const std::string u = raw.substr(open + 1, close - open - 1);
          // A capital M anywhere in the unit is taken as 1e6, before the number parser can read it
          // otherwise.
          if (u.find('M') != std::string::npos) {
            *multiplier = 1e6;
            return;
          }
          bool valid = true;
          // A 1 put before the unit lets the number parser read its prefix: "k" becomes "1k", a
          // factor of 1000. A unit it rejects leaves the factor at 1.
          const double m = ParseSpiceNumber(("1" + u).c_str(), &valid);
          if (valid) *multiplier = m;
        };
        unit(xSpan, &r.xMultiplier);
        unit(dataSpan, &r.valueMultiplier);
      }
      continue;
    }
    // The words of a data line, counted from 1.
    double xValue = 0.0, value = 0.0;
    bool haveX = false, haveValue = false;
    int word = 0;
    for (size_t p = 0; p < raw.size();) {
      while (p < raw.size() && (raw[p] == ' ' || raw[p] == '\t')) ++p;
      if (p >= raw.size()) break;
      const size_t begin = p;
      while (p < raw.size() && raw[p] != ' ' && raw[p] != '\t') ++p;
      ++word;
      const std::string w = raw.substr(begin, p - begin);
      if (word == xWord) {
        bool good = true;
        xValue = ParseSpiceNumber(w.c_str(), &good) * r.xMultiplier;
        haveX = good;
      } else if (word == dataWord) {
        if (curve.digital) {
          // A digital value is a state character: only the word's first letter counts, and a
          // negative index becomes 0.
          value = std::max(StateCharIndex(w[0]), 0);
          haveValue = true;
        } else {
          bool good = true;
          value = ParseSpiceNumber(w.c_str(), &good) * r.valueMultiplier;
          haveValue = good;
        }
      }
    }
    // A line with just one of the two columns is an error, and the message names the one that is
    // missing. A line with neither is skipped.
    if (haveX != haveValue) {
      ShowStatusText("");
      ShowRunError(kFieldCurveRow, row, axis + 1, nullptr, kMsgMissingColumn,
                   haveValue ? xNames.front().c_str() : r.column.c_str(), r.file.c_str(), "");
      return kMsgMissingColumn;
    }
    if (!haveX) continue;
    dataBegun = true;
    if (!r.points.empty() && xValue < r.points.back()[0]) r.ascending = false;
    // Two digital states at one X leave the later one. Analog points are both kept and form a
    // vertical step.
    if (curve.digital && !r.points.empty() && r.points.back()[0] == xValue) r.points.back()[1] = value;
    else r.points.push_back({xValue, value, 0.0});
  }
  ShowStatusText("");
  if (r.points.empty()) return fail(kMsgNoImportData, xNames.front().c_str(), r.column.c_str(), r.file.c_str());
  // A digital import's states are at full strength.
  if (curve.digital)
    for (auto& p : r.points) p[1] = double(unsigned(p[1]) | 0x1f8u);
  return 0;
}

// Needs the imports loaded, as it reads their points. Returns 0 or the first error of
// InsertTimePoint.
int CG2DDraw::InsertImportTimePoints() {
  // A transient lands on every change of imported digital data.
  const auto& L = TimePointList;
  // A tick length of zero or less would make the division below meaningless.
  if (currentAnalysis != kAnalysisTransient || L.tickLength <= 0) return 0;
  for (auto& c : curves)
    if (c->imports && c->digital)
      for (const ImportRecord& r : c->imports->axis[1])
        for (const auto& p : r.Data()) {
          // Rounds a change up to the next tick: with origin 0 and ticks of 1 ns, 2.5 ns gives
          // tick 3. The small amount taken off keeps a quotient of 3.0000000001 at 3 instead of 4.
          const double ticks = std::ceil((p[0] - L.tickOrigin) / L.tickLength - 1e-9);
          // Tested while still a double, so changes before the origin or past the horizon are
          // dropped before the conversion to an unsigned number.
          if (ticks >= 0 && ticks <= double(L.eventHorizon))
            if (int e = InsertTimePoint(uint32_t(ticks), 0, 0, 0, 0, 0, 0)) return e;
        }
  return 0;
}

// Goes through the curves in list order, which LoadImport relies on when it borrows from an
// earlier record. Stops at the first failure, so records after it stay unloaded.
int CG2DDraw::LoadAllImports() {
  for (auto& c : curves) {
    if (!c->imports) continue;
    for (int axis = 0; axis < 2; ++axis)
      for (ImportRecord& r : c->imports->axis[axis]) {
        const int code = LoadImport(*c, axis, r, temperatures_.current);
        if (code == kMsgNoMemory) return code;
        // Messages are on show by now, so other codes, such as kMsgMissingColumn, become
        // kMsgReported.
        if (code) return kMsgReported;
      }
  }
  return 0;
}

}  // namespace kv
