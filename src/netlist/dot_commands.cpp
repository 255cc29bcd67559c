// Dot commands of SPICE text: analysis statements into the analysis limits
// and curve rows, statements kept as text or symbols, includes, libraries,
// initial conditions and the .TR table.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "netlist/netlist_circuit.h"
#include "core/c_locale.h"
#include "netlist/netlist_messages.h"
#include "netlist/netlist_text.h"
#include "platform/files.h"

namespace kv {

namespace {

// Six significant digits: 1001 stays 1001, but 1234567 is written 1.23457e+06.
std::string FormatG(double v) {
  char b[64];
  FormatC(b, sizeof b, "%g", v);
  return b;
}

// Tells a keyword or name from a value; .DC LIST and .TEMP end their value lists at the first such
// field.
bool StartsWithLetter(const std::string& f) {
  return !f.empty() && ((f[0] >= 'A' && f[0] <= 'Z') || (f[0] >= 'a' && f[0] <= 'z'));
}

bool IsNumeric(const std::string& f) {
  bool ok = false;
  ParseSpiceNumber(f.c_str(), &ok);
  return ok && !f.empty();
}

// Drops the evaluator's error code, so a bad field is not reported here. A reader that must refuse
// one calls EvaluateModelValue itself, as SetAcSweep does for the point count.
double Number(const std::string& f) {
  double v = 0;
  EvaluateModelValue(f, &v, nullptr);
  return v;
}

}  // namespace

// Reads one statement that has been split into fields, f[0] being the command with its dot. It
// borrows the circuit, the fields and the text by reference, so it must not outlive the
// DispatchDotCommand call that makes it. Each reader returns 0, or a nonzero code once a fault was
// reported.
struct DotCommandReader {
  NetlistCircuit& c;
  std::vector<std::string>& f;
  const std::string& statement;

  // A field past the end reads as empty, which lets the readers look ahead without checking the
  // count.
  const std::string& F(size_t i) const {
    static const std::string empty;
    return i < f.size() ? f[i] : empty;
  }
  int Error(int id, const std::string& text) {
    c.ReportStatementError(id, text);
    return 15055;
  }

  int Tran() {
    // When the circuit is rebuilt the analysis limits stay as they are; the text must not
    // overwrite them again.
    if (c.rebuild) return 0;
    c.tranSeen = true;
    double step = Number(F(1)), stop = Number(F(2));
    // TSTART only hides what comes before it: the run starts at 0, where
    // the deck's sources and initial conditions start, and its value tables
    // at TSTART, one row every TSTEP.
    // A TSTART at or beyond TSTOP stays in the time range, where the run
    // reports the range as illegal.
    const double start = IsNumeric(F(3)) ? std::max(Number(F(3)), 0.0) : 0.0;
    const bool printable = start < stop;
    // The default of 0 also covers a start that is not below the stop.
    c.analysis->transient.printStart = printable ? start : 0.0;
    // ".TRAN 1U 1M" gives 1m / 1u + 1 = 1001 rows; with a TSTART of 0.5m it is 501. A step of 0
    // leaves the number of points alone.
    if (step != 0)
      c.analysis->transient.fields[kTranNumberOfPoints] = FormatG((stop - c.analysis->transient.printStart) / step + 1);
    // Ranges are written with the stop first. The start is added only when it is not below the
    // stop, as in "1M,2M".
    c.analysis->transient.fields[kTranTimeRange] = printable ? F(2) : F(2) + "," + F(3);
    if (f.size() > 4 && F(4) != "UIC") c.analysis->transient.fields[kTranMaxTimeStep] = F(4);
    // Without TMAX a SPICE run steps no further than TSTEP where TSTEP is
    // under a fiftieth of the range: a diode bridge's charging pulses, a
    // sine's curvature between the printed points, stay resolved.
    else if (step > 0 && step < stop / 50) c.analysis->transient.fields[kTranMaxTimeStep] = F(1);
    // UIC follows the optional TSTART and TMAX, so it stands at field 3, 4 or 5 depending on how
    // many of them are numbers.
    size_t after = 3 + (IsNumeric(F(3)) ? 1 : 0) + (IsNumeric(F(4)) ? 1 : 0);
    if (F(after) == "UIC") {
      c.useInitialConditions = true;
      // UIC starts the run from the given initial conditions, so neither operating point option
      // may stay set.
      c.analysis->transient.option &= ~(kOptionCalcOperatingPoint | kOptionOperatingPointOnly);
    }
    return 0;
  }

  int Ac() {
    if (c.rebuild) return 0;
    return SetAcSweep(1);
  }

  // The AC sweep from its fields at i: [DEC | OCT | LIN] points start stop.
  int SetAcSweep(size_t i) {
    // The caller gives the first field because .AC starts at 1 while .NOISE has its output and
    // input before the sweep.
    const std::string mode = F(i);
    if (mode == "DEC" || mode == "OCT" || mode == "LIN") ++i;
    // A point count that is no value (a sweep keyword of another dialect,
    // ".AC LIST 10 100 1K") would run as a sweep between the first values.
    double count = 0.0;
    if (F(i).empty() || EvaluateModelValue(F(i), &count, nullptr))
      return Error(11897, FormatNetlistMessage(11897, F(0).c_str()));
    // The frequency step lives in the option word, where the Limits
    // dialog, the numeric output and the statement writer read it.
    uint32_t& option = c.analysis->ac.option;
    // Replaces just the step method and keeps the other option bits. DEC, OCT and a sweep without
    // a keyword are all logarithmic.
    option = (option & ~kOptionAcStepMethod) | uint32_t(mode == "LIN" ? kSweepLinear : kSweepLog);
    double np = Number(F(i)), fstart = Number(F(i + 1)), fstop = Number(F(i + 2));
    std::string& points = c.analysis->ac.fields[kAcNumberOfPoints];
    // The count is per decade or octave and becomes a total: "DEC 10 10 10MEG" spans 6 decades, so
    // 10 * 6 + 1 = 61. When the ratio has no logarithm, the old number of points stays.
    if (mode == "DEC" || mode == "OCT") {
      if (fstart != 0 && fstop / fstart > 0)
        points = FormatG(np * (mode == "DEC" ? std::log10(fstop / fstart) : std::log2(fstop / fstart)) + 1);
    } else {
      points = FormatG(np + 1);
    }
    // The stop frequency comes first: "10MEG,10".
    c.analysis->ac.fields[kAcFrequencyRange] = F(i + 2) + "," + F(i + 1);
    return 0;
  }

  int Dc() {
    if (c.rebuild) return 0;
    size_t i = 1;
    // A second sweep may follow the first in the same statement. i runs on through both, so each
    // branch below must step over exactly the fields it used.
    for (int sweep = 0; sweep < 2 && i < f.size(); ++sweep) {
      int method = kSweepLinear;
      std::string kw = F(i);
      if (kw == "DEC" || kw == "OCT") {
        method = kSweepLog;
        // The sweep keywords, PARAM, model parameters and LIST mark the text as PSpice, and the
        // dialect is set as soon as one is seen.
        c.spiceDialect = kDialectPSpice;
        ++i;
      } else if (kw == "LIN") {
        c.spiceDialect = kDialectPSpice;
        ++i;
      }
      std::string variable;
      if (F(i) == "PARAM") {
        c.spiceDialect = kDialectPSpice;
        variable = F(i) + " " + F(i + 1);
        i += 2;
      } else if (FindModelType(F(i).c_str()) >= 0 && !F(i + 1).empty() && !IsNumeric(F(i + 1))) {
        // A model type followed by a name is a sweep of a model parameter. A source name is
        // followed by its start value, a number, and falls through to the plain case.
        c.spiceDialect = kDialectPSpice;
        variable = F(i) + " " + F(i + 1);
        i += 2;
        // The parameter in parentheses takes three fields: NPN QMOD ( BF ) becomes the variable
        // "NPN QMOD(BF)".
        if (F(i) == "(") {
          variable += "(" + F(i + 1) + ")";
          i += 3;
        }
      } else {
        variable = F(i++);
      }
      std::string range;
      if (F(i) == "LIST") {
        c.spiceDialect = kDialectPSpice;
        method = kSweepList;
        ++i;
        // The list ends at the first field that starts with a letter, which is the next sweep's
        // variable or keyword. "LIST 1 2 5 VB" gives "1,2,5", with or without commas in the text.
        while (i < f.size() && !StartsWithLetter(f[i])) {
          if (f[i] != ",") {
            if (!range.empty()) range += ",";
            range += f[i];
          }
          ++i;
        }
      } else {
        std::string start = F(i), stop = F(i + 1), stepText = F(i + 2);
        double step = Number(stepText);
        std::string stepOut = stepText;
        // The third value counts points per decade or octave, while the range holds the ratio
        // between neighbours: DEC 10 gives 10 to the power 0.1, about 1.2589. Sixteen digits keep
        // the error from growing over many steps.
        if (kw == "DEC" || kw == "OCT") {
          char b[64];
          FormatC(b, sizeof b, "%.16g", std::pow(kw == "DEC" ? 10.0 : 2.0, 1.0 / step));
          stepOut = b;
        }
        // Stop, start, step: "VIN 0 5 .1" becomes "5,0,.1".
        range = stop + "," + start + "," + stepOut;
        if (sweep == 0 && step != 0)
          c.analysis->dc.fields[kDcNumberOfPoints] = FormatG((Number(stop) - Number(start)) / step);
        i += 3;
      }
      if (sweep == 0) {
        c.analysis->dc.fields[kDcVariable1Name] = variable;
        c.analysis->dc.fields[kDcVariable1Range] = range;
      } else {
        c.analysis->dc.fields[kDcVariable2Name] = variable;
        c.analysis->dc.fields[kDcVariable2Range] = range;
      }
      (sweep == 0 ? c.analysis->dc.sweep1Mode : c.analysis->dc.sweep2Mode) = uint16_t(method);
    }
    return 0;
  }

  int Noise() {
    if (c.rebuild) return 0;
    // An output in another form than V(...) is passed over without a message, and the noise fields
    // keep their values.
    if (F(1) != "V" || F(2) != "(") return 0;
    std::string out;
    size_t i = 3;
    for (; i < f.size() && f[i] != ")"; ++i) {
      std::string field = f[i];
      // A name in square brackets loses them: [5] is node 5.
      if (field.size() > 1 && field.front() == '[' && field.back() == ']') field = field.substr(1, field.size() - 2);
      out += field;
    }
    c.analysis->ac.fields[kAcNoiseOutput] = out;
    ++i;
    std::string input = F(i);
    // The input may be a bare name or stand in parentheses after a letter. Either way i ends on
    // the input's last field, so the optional sweep begins at i + 1.
    if (F(i + 1) == "(") input = F(i + 2), i += 3;
    c.analysis->ac.fields[kAcNoiseInput] = input;
    // A sweep of its own (".NOISE V(out) VIN DEC 10 10 10MEG") is the AC
    // sweep the noise runs over, as a .AC line would give it.
    const std::string mode = F(i + 1);
    if (mode == "DEC" || mode == "OCT" || mode == "LIN") return SetAcSweep(i + 1);
    return 0;
  }

  // The length is clamped because substr would throw beyond the end. Blanks are trimmed at both
  // ends, but those inside the text stay.
  std::string AfterKeyword(size_t length) const {
    std::string rest = statement.substr(std::min(length, statement.size()));
    size_t a = rest.find_first_not_of(' ');
    size_t b = rest.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : rest.substr(a, b - a + 1);
  }

  int Tf() {
    std::string rest = AfterKeyword(3);
    // The last word is the input source and everything before it the output: ".TF V(OUT) VIN"
    // gives VIN and V(OUT). A single word is taken as the input, and the outputs stay unchanged.
    size_t blank = rest.find_last_of(' ');
    std::string input = blank == std::string::npos ? rest : rest.substr(blank + 1);
    std::string output = blank == std::string::npos ? "" : rest.substr(0, blank);
    while (!output.empty() && output.back() == ' ') output.pop_back();
    // Cut to 49 characters.
    c.analysis->tf.inputSource = input.substr(0, 49);
    // The newest output goes to the front of the list.
    if (!output.empty()) c.analysis->tf.outputs.insert(c.analysis->tf.outputs.begin(), output);
    return 0;
  }

  int Sens() {
    std::string rest = AfterKeyword(5);
    size_t p = 0;
    while (p < rest.size()) {
      while (p < rest.size() && rest[p] == ' ') ++p;
      size_t q = p;
      while (q < rest.size() && rest[q] != ' ') ++q;
      if (q > p)
        for (auto& s : c.sensOutputs)
          if (s.empty()) {
            // Each word fills the first empty slot. Once all slots are taken, further words are
            // dropped.
            s = rest.substr(p, q - p);
            break;
          }
      p = q;
    }
    return 0;
  }

  int Temp() {
    std::string text;
    // Blanks and commas both separate: ".TEMP 27 50 100" gives "27,50,100". A field that starts
    // with a letter ends the list.
    for (size_t i = 1; i < f.size() && !StartsWithLetter(f[i]); ++i) {
      if (f[i] == ",") continue;
      if (!text.empty()) text += ",";
      text += f[i];
    }
    c.analysis->transient.fields[kTranTemperature] = text;
    c.analysis->ac.fields[kAcTemperature] = text;
    c.analysis->dc.fields[kDcTemperature] = text;
    // .TEMP names each temperature to run at: "27,50" is two runs, never
    // the linear range from 50 down to 27. One temperature is one run under
    // either method, so the method chosen stays (the .TEMP that leaving
    // analysis mode writes into a deck must not change it).
    if (text.find(',') != std::string::npos)
      c.analysis->transient.listTemperature = c.analysis->ac.listTemperature = c.analysis->dc.listTemperature = true;
    for (bool& b : c.temperatureFromTemp) b = true;
    return 0;
  }

  // Must run before the symbol table is given the statement, so that a fault found there is
  // reported at this line. Statement lines count from 0 and messages from 1.
  void SymbolContext() {
    c.symbols.messageLine = c.statement_.line + 1;
    c.symbols.messageFile = c.statementFile_;
    c.symbols.messageText = statement;
  }

  int Param() {
    SymbolContext();
    // The text is kept next to the symbols it defines, and is stored before it is parsed.
    c.statements.push_back({statement, c.statement_.line, c.currentScope, c.statementFile_});
    size_t i = 1;
    while (i < f.size()) {
      if (f[i] == ",") { ++i; continue; }
      std::string name = f[i++];
      // The equals sign is optional: "A 5" and "A=5" define the same symbol.
      if (F(i) == "=") ++i;
      std::string value;
      if (i >= f.size() || F(i) == ",") return Error(11900, FormatNetlistMessage(11900, "<value>"));
      if (F(i) == "{") {
        // Counts nested braces to find the one that closes the value: in {A*{B}} the depth goes 1,
        // 2, 1, 0 and the value ends at the last brace.
        int depth = 0;
        size_t k = i;
        for (; k < f.size(); ++k) {
          if (f[k] == "{") ++depth;
          if (f[k] == "}" && --depth == 0) break;
        }
        if (k >= f.size()) return Error(11900, FormatNetlistMessage(11900, "}"));
        // Fields that would run together as one word keep a blank between
        // them: {5 MOD 2} is not {5MOD2}.
        value = "(";
        for (size_t m = i + 1; m < k; ++m) {
          if (m > i + 1 && !f[m].empty() && IsSymbolNameChar(value.back()) && IsSymbolNameChar(f[m].front())) value += ' ';
          value += f[m];
        }
        // The outer braces become parentheses: {A+1} is defined as (A+1). The opening one was put
        // in first, so value is never empty when the loop looks at its last character.
        value += ")";
        i = k + 1;
      } else if ((F(i) == "-" || F(i) == "+") && i + 1 < f.size()) {
        // A sign is a field of its own and is joined to the field after it: "-" and "5" give "-5".
        value = F(i) + F(i + 1);
        i += 2;
      } else {
        value = F(i++);
      }
      // Pairs are defined one by one, so those before a faulty pair on the same line are already
      // in the table.
      if (c.symbols.AddSymbol(name, nullptr, value, c.currentScope, c.statement_.line, 5, 1, nullptr))
        return 15055;
    }
    return 0;
  }

  int Func() {
    SymbolContext();
    c.statements.push_back({statement, c.statement_.line, c.currentScope, c.statementFile_});
    return c.symbols.Define(statement, c.currentScope, c.statement_.line, 5, kDotFunc) ? 15055 : 0;
  }

  // Quotes must come in a pair: a name with a quote at one end only, or a lone quote, is refused.
  // Blanks inside the quotes belong to the name. A command without a name passes with an empty
  // one.
  int UnquoteFileName(size_t keywordLength, std::string& name) {
    name = AfterKeyword(keywordLength);
    if (!name.empty() && (name.front() == '"' || name.back() == '"')) {
      if (name.size() < 2 || name.front() != '"' || name.back() != '"')
        return Error(15047, FormatNetlistMessage(15047, name.c_str()));
      name = name.substr(1, name.size() - 2);
    }
    return 0;
  }

  int Include() {
    // The matched length tells where the name begins, whichever accepted spelling of the keyword
    // was used.
    size_t n = size_t(MatchDotKeyword(statement.c_str(), kDotInclude));
    std::string name;
    if (int r = UnquoteFileName(n, name)) return r;
    return c.PushIncludeFile(name);
  }

  int Lib() {
    size_t n = size_t(MatchDotKeyword(statement.c_str(), kDotLibrary));
    std::string name;
    if (int r = UnquoteFileName(n, name)) return r;
    // A library the text names must be there: its models would be missing
    // without a word about why.
    const std::string written = c.AsWritten(name);
    // The name is resolved from the folder of the file that holds the statement.
    const std::string path = MakeLibraryFileName(written, c.StatementFolder());
    if (platform::FileExists(path) != 0) return Error(15022, FormatNetlistMessage(15022, written.c_str()));
    int index = 0;
    return c.FindLoadedLibrary(path, 0, &index, false);
  }

  int PrintPlot() {
    if (c.rebuild) return 0;
    const std::string& a = F(1);
    int analysis;
    if (a == "TRAN") analysis = 0;
    else if (a == "AC" || a == "NOISE") analysis = 1;
    else if (a == "DC") analysis = 2;
    else if (a == "DISTO") {
      // An analysis that is known but not offered gives a message and the statement is skipped; an
      // unknown word is a fault that returns 15055.
      NetlistMessage m;
      m.id = 10911;
      m.text = FormatNetlistMessage(10911);
      m.details.push_back({"Line:", std::to_string(c.statement_.line + 1)});
      m.details.push_back({"Text:", statement});
      m.details.push_back({"File:", c.statementFile_});
      DeliverNetlistMessage(std::move(m));
      return 0;
    } else {
      return Error(10917, FormatNetlistMessage(10917, a.c_str()));
    }
    bool plot = F(0) == ".PLOT";
    // .PLOT groups run from '1' to '9' and .PRINT groups from 'A' to 'I'; the ninth statement and
    // all later ones share the last.
    char group = plot ? char('1' + std::min(c.printPlotCount, 8)) : char('A' + std::min(c.printPlotCount, 8));
    // Counted before the analysis is compared, so that a statement's group depends on its place in
    // the text and not on which analysis is being read.
    ++c.printPlotCount;
    if (analysis != c.currentAnalysis) return 0;
    auto& rows = c.analysis->rows[size_t(analysis)];
    size_t firstRow = rows.size();
    size_t i = 2;
    // A trailing range: two numbers, "lo,hi" (as the rewritten text page
    // writes it) or "(" lo "," hi ")".
    size_t end = f.size();
    std::string lo, hi;
    if (plot) {
      // Counted back from the end: "(" at 5, lo at 4, the comma at 3, hi at 2 and ")" at 1. The
      // fields of a range are taken off end, so the loop below does not read them as curves.
      if (end >= 5 && f[end - 1] == ")" && f[end - 3] == "," && f[end - 5] == "(" && IsNumeric(f[end - 4])) {
        lo = f[end - 4];
        hi = f[end - 2];
        end -= 5;
      } else if (end >= 5 && f[end - 2] == "," && IsNumeric(f[end - 1]) && IsNumeric(f[end - 3])) {
        lo = f[end - 3];
        hi = f[end - 1];
        end -= 3;
      } else if (end >= 4 && IsNumeric(f[end - 1]) && IsNumeric(f[end - 2])) {
        lo = f[end - 2];
        hi = f[end - 1];
        end -= 2;
      }
    }
    while (i < end) {
      std::string expr;
      // Turned inside out: ONOISE(DB) becomes DB(ONOISE).
      if ((f[i] == "INOISE" || f[i] == "ONOISE") && F(i + 1) == "(" && F(i + 3) == ")") {
        expr = F(i + 2) + "(" + f[i] + ")";
        i += 4;
      } else {
        int depth = 0;
        // Each pass of the outer loop builds one curve. The body runs at least once and always
        // moves i on, which is what ends the outer loop.
        do {
          std::string field = f[i];
          if (field == "(") ++depth;
          else if (field == ")") --depth;
          if (field.size() > 1 && field.front() == '[' && field.back() == ']') field = field.substr(1, field.size() - 2);
          // VDB(3) -> DB(V(3)): the suffix of a V or I name becomes a function.
          if (F(i + 1) == "(" && field.size() > 1 && (field[0] == 'V' || field[0] == 'I') && field != "IG" &&
              field != "IMPORT") {
            // VR(3) becomes RE(V(3)) and IP(R1) becomes PH(I(R1)). A name whose suffix is not in
            // the list, such as VCC, gets no function and goes on unchanged.
            std::string suffix = field.substr(1);
            const char* fn = suffix == "R" ? "RE" : suffix == "I" ? "IM" : suffix == "M" ? "MAG"
                           : suffix == "P" ? "PH" : suffix == "G" ? "GD" : suffix == "DB" ? "DB" : nullptr;
            // Finds the parenthesis that closes the argument. For the fields VDB ( 3 ) with VDB at
            // i, close ends at i + 3.
            size_t close = i + 1;
            bool nested = false;  // IM(V(3)) is the imaginary part of V(3), not a current's magnitude
            for (int d = 0; fn && close < f.size(); ++close) {
              if (f[close] == "(" && ++d > 1) nested = true;
              if (f[close] == ")" && --d == 0) break;
            }
            if (fn && !nested) {
              std::string inner;
              for (size_t k = i + 2; k < close && k < f.size(); ++k) {
                std::string g = f[k];
                if (g.size() > 1 && g.front() == '[' && g.back() == ']') g = g.substr(1, g.size() - 2);
                inner += g;
              }
              expr += std::string(fn) + "(" + field.substr(0, 1) + "(" + inner + "))";
              // Steps over the whole call. The continue goes on to the loop's condition, and depth
              // is still right because neither parenthesis was counted.
              i = close + 1;
              continue;
            }
          }
          // The fields join without blanks, but a word operator keeps its
          // blanks: "X MOD 3" must not become the name XMOD3.
          static constexpr const char* kWordOperators[] = {"AND", "OR", "XOR", "NAND", "NOR", "NOT", "MOD", "DIV"};
          const bool word = std::any_of(std::begin(kWordOperators), std::end(kWordOperators),
                                        [&](const char* w) { return field == w; });
          expr += word ? " " + field + " " : field;
          ++i;
          // A "(" after a name is its argument list; after a closed group it
          // opens the next output variable: ".print dc (a) (b)" is two.
        } while (i < end && (depth > 0 || (f[i] == "(" && f[i - 1] != ")")));
      }
      AnalysisCurveRow row;
      row.xExpr = DefaultXExpression(analysis);
      row.yExpr = expr;
      row.plotGroup = group;
      // The style follows from the row's position, so it must be set before the row is added.
      SetDefaultStyle(row, int(rows.size()));
      // AC rows go without the two linear flags; transient and DC rows get both.
      if (analysis != 1) row.options |= kRowLinearX | kRowLinearY;
      if (!plot) row.options |= kRowOutput;
      rows.push_back(row);
    }
    // Gives the range, high value first, to the rows this statement added: "0 5" becomes "5,0". No
    // more than 80 rows get it.
    if (!lo.empty())
      for (size_t r = firstRow; r < rows.size() && r < firstRow + 80; ++r) rows[r].yRange = hi + "," + lo;
    return 0;
  }

  // Reads pairs of step and time, so ".TR 1N 0 10N 1U" means steps of 1n from 0 and of 10n from
  // 1u. The table holds them the other way round, time first. Times must be at least 0 and may
  // repeat but not decrease, and steps must be positive.
  int Tr() {
    if (c.trSeen) return Error(10940, FormatNetlistMessage(10940));
    std::vector<double> values;
    for (size_t i = 1; i < f.size(); ++i) {
      if (f[i] == ",") continue;
      double v = 0;
      int code = EvaluateModelValue(f[i], &v, nullptr);
      if (code) return Error(10927, FormatNetlistMessage(10927, f[i].c_str()));
      values.push_back(v);
    }
    if (values.empty()) return Error(10941, FormatNetlistMessage(10941));
    double previous = 0;
    for (size_t i = 0; i < values.size(); i += 2) {
      // An odd number of values leaves a step without its time.
      if (i + 1 >= values.size()) return Error(10941, FormatNetlistMessage(10941));
      double step = values[i], time = values[i + 1];
      if (time < 0) return Error(10944, FormatNetlistMessage(10944));
      if (time < previous) return Error(10942, FormatNetlistMessage(10942));
      // Written as a negation so that a value that is not a number is refused too.
      if (!(step > 0)) return Error(10943, FormatNetlistMessage(10943));
      c.trTable.emplace_back(time, step);
      previous = time;
    }
    c.trSeen = true;
    return 0;
  }

  // A deck written for SPICE3 names its "$G_" nodes global; they are here
  // already. Other names it cannot make global: the command is refused.
  int Global() {
    // The prefix is compared without regard to case and needs a name after it: $g_vcc passes, $G_
    // alone does not. One bad name refuses the whole statement.
    for (size_t i = 1; i < f.size(); ++i)
      if (f[i].size() <= 3 || AsciiUpperString(f[i]).compare(0, 3, "$G_") != 0)
        return Error(10905, FormatNetlistMessage(10905));
    return 0;
  }
};

// Mode 2 stores a statement and mode 3 turns all stored ones into entries; the two are apart
// because nodes and inductors are looked up by name, and a statement may come before the parts it
// names. Mode 1 empties the statements and the entries, mode 4 the statements alone. Mode 3 stops
// at the first fault.
int NetlistCircuit::ProcessInitialConditions(const std::string& text, int mode, int scope) {
  if (mode == 1 || mode == 4) {
    icStatements.clear();
    if (mode == 1) initialConditions.clear();
    return 0;
  }
  if (mode == 2) {
    // Upper case lets the letters and states below be compared directly. Line ends become blanks,
    // so a statement over several lines splits like one.
    std::string flat = AsciiUpperString(text);
    for (char& ch : flat)
      if (ch == '\r' || ch == '\n') ch = ' ';
    icStatements.emplace_back(scope, flat);
    return 0;
  }
  if (mode != 3) return 0;
  std::vector<std::string> f;
  for (const auto& statement : icStatements) {
    // Named copies, not bindings: the lambda below captures them.
    const int stmtScope = statement.first;
    const std::string& stmt = statement.second;
    SplitSpiceFields(stmt, f);
    SpiceStatement where{stmt, 0, 0};
    // Reports with the statement's own scope and text, since by now the reader has moved on from
    // the line where it was written.
    auto fail = [&](int id, const std::string& message, const char* label = nullptr, const std::string& value = "") {
      NetlistMessage m;
      m.id = id;
      m.text = message;
      m.scope = stmtScope;
      if (label) m.details.push_back({label, value});
      m.details.push_back({"Text:", stmt});
      if (stmtScope < symbols.ScopeCount()) m.details.push_back({"File:", symbols.Scope(stmtScope).fileName});
      DeliverNetlistMessage(std::move(m));
      return 15055;
    };
    int kind = f[0] == ".NODESET" ? 2 : 1;
    if (kind == 2) hasNodeset = true;
    else hasIC = true;
    size_t i = 1;
    auto field = [&](size_t k) -> std::string { return k < f.size() ? f[k] : std::string(); };
    while (i < f.size()) {
      InitialConditionEntry ic;
      ic.kind = kind;
      std::string target = field(i);
      if (target != "V" && target != "I" && target != "D")
        return fail(11903, FormatNetlistMessage(11903, target.c_str()));
      ic.letter = target[0];
      if (field(i + 1) != "(") return fail(11900, FormatNetlistMessage(11900, "("));
      i += 2;
      std::vector<std::string> names;
      // V(A,B) collects A and B; the comma is only a separator.
      while (i < f.size() && f[i] != ")") {
        if (f[i] != ",") names.push_back(f[i]);
        ++i;
      }
      if (i >= f.size()) return fail(11900, FormatNetlistMessage(11900, ")"));
      ++i;
      if (field(i) == "=") ++i;
      if (names.empty()) return fail(10924, FormatNetlistMessage(10924), "Node:", "");
      if (ic.letter == 'I') {
        std::string name = names[0];
        std::string base = name;
        // T1.LP and T1.LS are the two windings of transformer T1, so the suffix is taken off to
        // find the part. A name found that way must be a transformer, a plain one an inductor.
        if (base.size() > 3 && (base.compare(base.size() - 3, 3, ".LP") == 0 || base.compare(base.size() - 3, 3, ".LS") == 0))
          base.resize(base.size() - 3);
        const SpicePart* part = FindPartByName(base, stmtScope);
        if (!part || !(part->kindName == "Inductor" || (base != name && part->kindName == "Transformer")))
          return fail(10926, FormatNetlistMessage(10926), "Inductor:", name);
        // Keeps the winding's suffix, so that conditions on the two windings of one transformer
        // stay separate entries.
        ic.device = name;
      } else {
        // Names after the second are ignored. With one name, node2 keeps its default.
        for (size_t k = 0; k < names.size() && k < 2; ++k) {
          int node = -1;
          AddNodeName(names[k], &node, stmtScope, -1, false);
          if (node < 0) return fail(10924, FormatNetlistMessage(10924), "Node:", names[k]);
          (k == 0 ? ic.node1 : ic.node2) = node;
        }
      }
      std::string value = field(i);
      if (ic.letter == 'D') {
        std::string st = value;
        // The state may be written with quotes, '1', or without.
        if (st.size() == 3 && st.front() == '\'' && st.back() == '\'') st = st.substr(1, 1);
        // The position in this text is the stored state: 0 is 0, R is 1, F is 2, 1 is 3, X is 4, Z
        // is 5 and ? is 6. Changing the order changes the meaning of the entries.
        const char* states = "0RF1XZ?";
        const char* hit = st.size() == 1 ? std::strchr(states, st[0]) : nullptr;
        if (!hit) return fail(10925, FormatNetlistMessage(10925, value.empty() ? "nothing" : value.c_str()));
        ic.state = int(hit - states);
      } else {
        if (value.empty() || EvaluateModelValue(value, &ic.value, nullptr))
          return fail(10927, FormatNetlistMessage(10927, value.empty() ? "nothing" : value.c_str()));
      }
      ++i;
      // An existing entry for the same target is updated; a .NODESET never
      // replaces an .IC.
      bool done = false;
      // The order of the nodes counts: V(A,B) and V(B,A) are two entries. Between two statements
      // of the same kind the later one wins.
      for (InitialConditionEntry& e : initialConditions)
        if (e.letter == ic.letter && e.node1 == ic.node1 && e.node2 == ic.node2 && e.device == ic.device) {
          if (!(e.kind == 1 && ic.kind == 2)) e = ic;
          // Set even when the .NODESET was dropped, or it would be appended as a second entry for
          // the same target.
          done = true;
          break;
        }
      if (!done) initialConditions.push_back(ic);
      (void)where;
    }
  }
  return 0;
}

int NetlistCircuit::DispatchDotCommand(const std::string& statement) {
  // The table holds the names without their leading dot.
  const std::string word = fields_.empty() ? std::string() : fields_[0].substr(1);
  int count = 0;
  const DotCommandRow* table = DotCommandTable(&count);
  const DotCommandRow* row = nullptr;
  for (int i = 0; i < count; ++i)
    if ((table[i].flags & 2) && word == table[i].name) {
      row = &table[i];
      break;
    }
  if (!row) {
    ReportStatementError(10905, FormatNetlistMessage(10905));
    return 15055;
  }
  // Known commands without a handler are accepted and do nothing, whereas an unknown word was
  // refused above.
  if (row->handler == kHandleNone) return 0;
  // Inside a subcircuit only the rows with flag 4 take effect; other commands there are skipped
  // without a message.
  if (currentScope != 1 && !(row->flags & 4)) return 0;
  DotCommandReader r{*this, fields_, statement};
  switch (row->handler) {
    case kHandleModel: {
      bool schematicDoc = symbols.ScopeCount() > currentScope && symbols.Scope(currentScope).kind == 22;
      // The model's source is the included file, else the file of the scope, else the circuit's
      // title.
      std::string source = FromInclude() ? statementFile_ : symbols.Scope(currentScope).fileName;
      if (source.empty()) source = title;
      return AddModelStatement(statement, currentScope, statement_.line,
                               schematicDoc ? kModelFromCircuitText : kModelFromTextFile,
                               FromInclude() ? 1 : 0, source)
                 ? 15055 : 0;
    }
    case kHandleDc: return r.Dc();
    case kHandleOp: opSeen = true; return 0;
    case kHandleTf: return r.Tf();
    case kHandleNodesetIc:
      return ProcessInitialConditions(statement, 2, currentScope);
    case kHandleSens: return r.Sens();
    case kHandleInclude: return r.Include();
    case kHandleLib: return r.Lib();
    case kHandleAc: return r.Ac();
    case kHandleNoise: return r.Noise();
    case kHandleTran: return r.Tran();
    case kHandlePrintPlot: return r.PrintPlot();
    // Kept as text only; nothing is evaluated at this point.
    case kHandleOptions: statements.push_back({statement, statement_.line, currentScope, statementFile_}); return 0;
    case kHandleSkipLLoop: skipLLoop = true; return 0;
    case kHandleTemp: return r.Temp();
    case kHandleParam: return r.Param();
    case kHandleFunc: return r.Func();
    case kHandleLoadop: loadop = true; return 0;
    case kHandleTr: return r.Tr();
    case kHandleGlobal: return r.Global();
    default: return 0;
  }
}

}  // namespace kv
