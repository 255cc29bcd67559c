#include "netlist/options_statements.h"

#include <cctype>
#include <cstring>

#include "core/numbers.h"
#include "engine/sim_options.h"
#include "netlist/build_state.h"
#include "netlist/model_table.h"
#include "netlist/netlist_circuit.h"
#include "core/c_locale.h"
#include "core/text_helpers.h"
#include "netlist/netlist_text.h"
#include "netlist/spice_text.h"

namespace kv {

namespace {

struct OptionRow {
  const SimOptionRow* option;  // its name, type (a SimOptionType) and range
  double* real;
  int* integer;
};

// The option table's rows with the live values they set.
int RowCount(const OptionRow** rows) {
  static OptionRow table[kSimOptionRowCount];
  int n = 0;
  for (const SimOptionRow& row : kSimOptionRows)
    table[n++] = {&row, row.real ? &(gSimOptions.*row.real) : nullptr,
                  row.integer ? &(gSimOptions.*row.integer) : nullptr};
  *rows = table;
  return n;
}

constexpr const char* kIgnored[] = {"ACCT", "LIST", "OPTS", "ITL5", "CPTIME", "LIMPTS"};

// A value the simulator can run with: within the row's range, as the Global
// Settings take it (a RELTOL or ITL4 of 0 leaves no step able to converge, a
// negative GMIN pulls every node away from ground). Kept as written: TNOM (a
// nominal temperature outside the settings' range is still a temperature)
// and RMIN (0 lifts the least resistance, and the devices read it so).
double UsableValue(const OptionRow& row, double value) {
  const char* name = row.option->name;
  const bool asWritten = std::strcmp(name, "TNOM") == 0 || std::strcmp(name, "RMIN") == 0;
  return asWritten ? value : ClampToOptionRange(*row.option, value);
}

// The convergence tolerances.
bool IsTolerance(const SimOptionRow& row) {
  for (const char* name : {"RELTOL", "ABSTOL", "VNTOL", "CHGTOL"})
    if (std::strcmp(row.name, name) == 0) return true;
  return false;
}

bool BeginsLikeNumber(char ch) {
  return std::isdigit(static_cast<unsigned char>(ch)) || ch == '+' || ch == '-' || ch == '.';
}

}  // namespace

int ParseOptionText(NetlistCircuit& c, const std::string& text, bool topLevel, bool textDocument,
                    const StatementText* statement) {
  BuildState& st = GetBuildState();
  const OptionRow* rows = nullptr;
  const int rowCount = RowCount(&rows);
  size_t i = 0;
  auto warn = [&](int id, const std::string& message) {
    if (!statement) {
      ReportCircuitError(c, id, message, true);
      return;
    }
    SpiceStatement where;
    where.text = statement->text;
    where.line = statement->line;
    c.ReportStatementError(id, message, &where, statement->file.empty() ? c.title : statement->file);
  };
  auto fail = [&](int id, const std::string& message) {
    if (!statement) return ReportCircuitError(c, id, message);
    SpiceStatement where;
    where.text = statement->text;
    where.line = statement->line;
    c.ReportStatementError(id, message, &where, statement->file.empty() ? c.title : statement->file);
    ErrorLocation& location = st.errorLocation;
    if (location.kind == 0) {
      location.kind = 2;
      location.line = statement->line;
      location.file = statement->file.empty() ? c.title : statement->file;
      location.scope = statement->scope;
    }
    return 15055;
  };
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '=')) ++i;
    if (i >= text.size()) break;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '=') ++i;
    const std::string name = text.substr(start, i - start);
    const OptionRow* row = nullptr;
    enum { kNone, kMaxStep, kDigits, kMethod } own = kNone;
    if (topLevel)
      for (int r = 0; r < rowCount; ++r)
        if (name == rows[r].option->name) row = &rows[r];
    if (!row) {
      if (name == "MAXTIMESTEP") own = kMaxStep;
      else if (topLevel && textDocument && name == "NUMDGT") own = kDigits;
      else if (topLevel && name == "METHOD") own = kMethod;
    }
    if (!row && own == kNone) {
      bool ignored = false;
      for (const char* n : kIgnored)
        if (name == n) ignored = true;
      if (!ignored) {
        ModelWarning w;
        w.name = name;
        w.kind = 4;
        ModelWarningList().push_back(w);
      }
      size_t k = i;
      while (k < text.size() && text[k] == ' ') ++k;
      if (k < text.size() && text[k] == '=') {
        ++k;
        while (k < text.size() && text[k] == ' ') ++k;
        while (k < text.size() && text[k] != ' ') ++k;
        i = k;
      }
      continue;
    }
    if (row && row->option->type == kOptionFlag) {
      *row->integer = 1;
      continue;
    }
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size() || text[i] != '=') return fail(11901, FormatBuildMessage(11901, "=", name.c_str()));
    ++i;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) return fail(11896, FormatBuildMessage(11896, name.c_str()));
    const size_t valueStart = i;
    while (i < text.size() && text[i] != ' ') ++i;
    const std::string value = text.substr(valueStart, i - valueStart);
    if (own == kMethod) {
      if (value == "GEAR") gSimOptions.METHOD = kMethodGear;
      else if (value == "TRAP") gSimOptions.METHOD = kMethodTrapezoidal;
      else return fail(11895, FormatBuildMessage(11895));
      continue;
    }
    if (!BeginsLikeNumber(value[0])) return fail(11897, FormatBuildMessage(11897, name.c_str()));
    if (own == kMaxStep) {
      const double v = ParseNumber(value.c_str());
      // The smallest positive value given anywhere wins.
      if (v > 0 && (st.maxTimeStep == 0 || v < st.maxTimeStep)) st.maxTimeStep = v;
    } else if (own == kDigits) {
      st.numericDigits = ParseInt(value.c_str());
    } else if (row->option->type == kOptionReal) {
      const double v = ParseNumber(value.c_str());
      *row->real = UsableValue(*row, v);
      // A tolerance of 0 or below lets no point converge (and none is
      // ever within it): the line is named with the value the run takes.
      if (IsTolerance(*row->option) && !(v > 0.0)) {
        warn(11898, FormatBuildMessage(11898, name.c_str(), v, *row->real));
      }
    } else {
      *row->integer = int(UsableValue(*row, ParseInt(value.c_str())));
    }
  }
  return 0;
}

int ParseOptions(NetlistCircuit& c, bool topLevel) {
  BuildState& st = GetBuildState();
  if (topLevel) st.numericDigits = -1;
  for (const StatementText& s : c.statements) {
    const bool top = s.scope == 0 || s.scope == 1;
    if (top != topLevel) continue;
    size_t skip = 0;
    if (s.text.compare(0, 9, ".OPTIONS ") == 0 || s.text == ".OPTIONS") skip = 8;
    else if (s.text.compare(0, 5, ".OPT ") == 0 || s.text == ".OPT") skip = 4;
    else continue;
    std::string text;
    if (c.symbols.ExpandText(text, s.scope, s.text.substr(skip), false)) return 15055;
    if (int r = ParseOptionText(c, AsciiUpperString(text), topLevel, !c.schematic, &s)) return r;
  }
  return 0;
}

int OutputLineWidth() { return gSimOptions.WIDTH; }

namespace {

// Replaces the value of the option `name` in an .OPTIONS text: after the
// name (any case, then a blank or '='), blanks and '=' are passed and the
// value up to the next blank is replaced. False when the text holds no
// such option.
bool ReplaceOptionValue(std::string& text, const std::string& name, const std::string& value) {
  size_t keyword = size_t(MatchDotKeyword(text.c_str(), kDotOptions));
  if (!keyword) return false;
  const std::string upper = AsciiUpperString(text);
  for (size_t at = upper.find(name, keyword); at != std::string::npos; at = upper.find(name, at + 1)) {
    const bool starts = at > 0 && (upper[at - 1] == ' ' || upper[at - 1] == '\t');
    const size_t end = at + name.size();
    if (!starts || (end < upper.size() && upper[end] != ' ' && upper[end] != '=' && upper[end] != '\t')) continue;
    size_t v = end;
    while (v < text.size() && (text[v] == ' ' || text[v] == '=' || text[v] == '\t')) ++v;
    size_t w = v;
    while (w < text.size() && text[w] != ' ' && text[w] != '\t' && text[w] != '\r' && text[w] != '\n') ++w;
    text.replace(v, w - v, value);
    return true;
  }
  return false;
}

}  // namespace

void WriteOptions(TextPage& page, const std::vector<std::string*>& schematicTexts, const void* variable) {
  const OptionRow* rows = nullptr;
  const int rowCount = RowCount(&rows);
  const OptionRow* row = nullptr;
  for (int r = 0; r < rowCount && !row; ++r)
    if ((rows[r].real && rows[r].real == variable) || (rows[r].integer && rows[r].integer == variable)) row = &rows[r];
  if (!row) return;
  char value[64];
  if (row->real) FormatC(value, sizeof value, "%g", *row->real);
  else FormatC(value, sizeof value, "%d", *row->integer);
  const std::string name = row->option->name;
  bool written = false;
  for (std::string* text : schematicTexts)
    if (text && ReplaceOptionValue(*text, name, value)) written = true;
  // The page's .OPTIONS statements: each one naming the option is replaced,
  // all its lines, by the statement with the new value.
  SpiceSource source(page.Text(), std::string());
  SpiceStatement s;
  struct Rewrite { int first, last; std::string text; };
  std::vector<Rewrite> rewrites;
  while (source.Read(s)) {
    std::string statementText = s.text;
    if (!MatchDotKeyword(statementText.c_str(), kDotOptions) || !ReplaceOptionValue(statementText, name, value))
      continue;
    // Its continuation lines (comment and empty lines after the last one
    // were only read with it).
    int last = s.line;
    for (int line = s.line + 1; line < source.CurrentLine(); ++line) {
      const std::string l = page.GetTextLine(line);
      const size_t k = l.find_first_not_of(" \t");
      if (k != std::string::npos && l[k] == '+') last = line;
    }
    // Written as one line: runs of blanks left by the joined lines squeezed.
    std::string line;
    for (char ch : statementText)
      if (!(ch == ' ' && !line.empty() && line.back() == ' ')) line += ch;
    rewrites.push_back({s.line, last, line});
  }
  for (auto it = rewrites.rbegin(); it != rewrites.rend(); ++it) {
    for (int line = it->last; line >= it->first; --line) page.DeleteTextLine(line);
    page.InsertTextLine(it->first, it->text, 128);
    written = true;
  }
  if (written) return;
  // A line of its own; in a text with .END it goes before that line, where
  // the reader still sees it.
  const std::string line = ".OPTIONS " + name + "=" + value;
  for (int n = page.GetTextLineCount() - 1; n >= 0; --n) {
    const std::string l = page.GetTextLine(n);
    if (l.size() >= 4 && EqualsNoCase(l.substr(0, 4).c_str(), ".END") && (l.size() < 5 || AsciiUpper(l[4]) != 'S')) {
      page.InsertTextLine(n, line, 128);
      return;
    }
  }
  std::string text = page.Text();
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  page = TextPage(text + line + "\r\n");
}

}  // namespace kv
