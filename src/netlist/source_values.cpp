/*
 * Turns the value text of an independent source into the fields of its record. The text is first
 * cut into tokens, which one parser then walks from left to right, taking a DC value, an AC
 * magnitude with optional phase, and at most one waveform. Numbers and brace expressions are
 * evaluated on the way, except the values of PWL points, which are kept as text. The first fault
 * ends the parse with a nonzero code, and fields filled before it keep what was written.
 */
#include "netlist/source_values.h"

#include <cctype>

#include "core/numbers.h"
#include "devices/independent_source.h"
#include "netlist/build_state.h"
#include "netlist/component_expansion.h"
#include "netlist/netlist_circuit.h"

namespace kv {

namespace {

struct FunctionRow {
  const char* name;
  int code;
  // This is the most values Parse reads, not the number required: two are enough. It also bounds
  // the writes into params, which needs room for the largest count here, 7.
  int values;  // -1 any
};
constexpr FunctionRow kFunctions[] = {
    {"PULSE", WavePulse, 7}, {"SIN", WaveSin, 6}, {"EXP", WaveExp, 6}, {"PWL", WavePwl, -1},
    {"SFFM", WaveSffm, 5},
};

// Tells a value from a keyword by its form alone, without evaluating it. A parameter name counts
// as a value only inside braces.
bool IsValueToken(const std::string& t) { return !t.empty() && (t[0] == '{' || IsNumberText(t)); }

// The parser writes straight into the caller's record. With report off or no circuit, a fault
// gives the bare code 15055 and no message.
struct SourceParser {
  SpiceSourceRecord* s;
  bool report;
  NetlistCircuit* c;
  int partIndex;

  int Fail(int id, const std::string& text) {
    if (report && c) return ReportPartError(*c, partIndex, id, text);
    return 15055;
  }

  // A value that does not evaluate is reported with the evaluation's own
  // reason (a division by zero, a SERIES too long), as any part's value is.
  int Value(const std::string& token, double* v) {
    const int code = EvaluateValueToken(token, v);
    if (!code) return 0;
    if (report && c) return ReportValueError(*c, partIndex, code, token);
    return 15055;
  }

  // PWL: points, scale factors and REPEAT blocks; every token after PWL
  // belongs to it.
  int Pwl(const std::vector<std::string>& t, size_t i) {
    // Defaults and an empty list keep an earlier parse of the same record from showing through.
    // The factors are only stored here; the points keep their times and values as written.
    s->timeScale = s->valueScale = 1.0;
    s->items.clear();
    int depth = 0;
    for (; i < t.size(); ++i) {
      const std::string& k = t[i];
      if (k == "TIME_SCALE_FACTOR" || k == "VALUE_SCALE_FACTOR") {
        const bool time = k == "TIME_SCALE_FACTOR";
        if (i + 1 >= t.size()) return Fail(time ? 10629 : 10630, FormatBuildMessage(time ? 10629 : 10630));
        double v = 0;
        if (int r = Value(t[++i], &v)) return r;
        // Only a time factor of zero is refused; a value factor of zero is accepted.
        if (time && v == 0) return Fail(10633, FormatBuildMessage(10633));
        (time ? s->timeScale : s->valueScale) = v;
      } else if (k == "REPEAT") {
        PwlItem item;
        item.kind = PwlItem::Repeat;
        if (i + 1 < t.size() && t[i + 1] == "FOREVER") {
          // A count of -1 marks an endless block. For a counted one, such as REPEAT FOR 3, time
          // holds the evaluated 3 and repeatCount its integer form.
          item.repeatCount = -1;
          ++i;
        } else if (i + 1 < t.size() && t[i + 1] == "FOR") {
          ++i;
          if (i + 1 >= t.size() || !IsValueToken(t[i + 1])) return Fail(10624, FormatBuildMessage(10624));
          double v = 0;
          if (int r = Value(t[++i], &v)) return r;
          item.time = v;
          item.repeatCount = ClampToInt(v);
        } else {
          return Fail(10625, FormatBuildMessage(10625));
        }
        ++depth;
        s->items.push_back(item);
      } else if (k == "ENDREPEAT") {
        // An ENDREPEAT with no open block takes depth from 0 to -1 and fails here; a block left
        // open is caught after the loop.
        if (--depth < 0) return Fail(10626, FormatBuildMessage(10626));
        // A Repeat as the last item means the block holds no points. Scale factors add no item, so
        // a block with nothing but those is refused too.
        if (!s->items.empty() && s->items.back().kind == PwlItem::Repeat)
          return Fail(10632, FormatBuildMessage(10632));
        PwlItem item;
        item.kind = PwlItem::EndRepeat;
        s->items.push_back(item);
      } else if (k == "FILE" || k == "STIMULUS") {
        // Outside data the source cannot replay: the build fails, so the
        // message is an error, not a warning that would let a run look valid.
        return Fail(k == "FILE" ? 10628 : 10623, FormatBuildMessage(k == "FILE" ? 10628 : 10623));
      } else {
        if (!IsValueToken(k)) return Fail(10635, FormatBuildMessage(10635, k.c_str()));
        double time = 0;
        if (int r = Value(k, &time)) return r;
        if (i + 1 >= t.size() || !IsValueToken(t[i + 1])) return Fail(10621, FormatBuildMessage(10621));
        // The time is evaluated now, but the value is only stored, without its outer braces: "1
        // {a*2}" gives time 1 and the text "a*2". An error inside that expression therefore does
        // not show up here.
        std::string value = t[++i];
        if (value.size() >= 2 && value.front() == '{' && value.back() == '}')
          value = value.substr(1, value.size() - 2);
        PwlItem item;
        item.kind = PwlItem::Point;
        item.time = time;
        item.valueText = value;
        s->items.push_back(item);
      }
    }
    if (depth > 0) return Fail(10627, FormatBuildMessage(10627));
    return 0;
  }

  // For "5 AC 1 90 SIN(0 1 50)" the result is dcValue 5, acMagnitude 1, acPhase 90 and three wave
  // parameters.
  int Parse(const std::string& text) {
    const std::vector<std::string> t = TokenizeSourceValue(text);
    bool haveDc = false;
    int function = -1;
    for (size_t i = 0; i < t.size(); ++i) {
      const std::string& k = t[i];
      if (k == "DC") {
        if (i + 1 >= t.size()) return Fail(11901, FormatBuildMessage(11901, "<value>", "DC"));
        if (haveDc) return Fail(10839, FormatBuildMessage(10839));
        if (int r = Value(t[++i], &s->dcValue)) return r;
        haveDc = true;
      } else if (IsValueToken(k)) {
        // A bare number and the DC keyword fill the same field, so "DC 5 3" is refused as a second
        // DC value.
        if (haveDc) return Fail(10839, FormatBuildMessage(10839));
        if (int r = Value(k, &s->dcValue)) return r;
        haveDc = true;
      } else if (k == "AC") {
        if (i + 1 >= t.size()) return Fail(11901, FormatBuildMessage(11901, "<value>", "AC"));
        if (int r = Value(t[++i], &s->acMagnitude)) return r;
        // A value straight after the magnitude is always the phase, never a DC value: "AC 1 5"
        // means phase 5. Without one, acPhase keeps what the record held.
        if (i + 1 < t.size() && IsValueToken(t[i + 1]))
          if (int r = Value(t[++i], &s->acPhase)) return r;
      } else if (k == "STIMULUS") {
        return Fail(10623, FormatBuildMessage(10623));
      } else {
        const FunctionRow* row = nullptr;
        for (const auto& f : kFunctions)
          if (k == f.name) row = &f;
        // An unknown word and a second waveform end in the same error.
        if (!row || function >= 0) return Fail(11903, FormatBuildMessage(11903, k.c_str()));
        function = row->code;
        s->waveKind = row->code;
        if (row->code == WavePwl) {
          if (int r = Pwl(t, i + 1)) return r;
          // Pwl has used up all remaining tokens, so DC and AC must stand before PWL; a DC after
          // the points fails there as an invalid value.
          break;
        }
        int count = 0;
        while (count < row->values && i + 1 < t.size() && IsValueToken(t[i + 1])) {
          if (int r = Value(t[++i], &s->params[count])) return r;
          ++count;
        }
        // Parameters left out are not written, so paramCount is what tells which entries of params
        // came from the text.
        s->paramCount = count;
        if (count < 2) return Fail(10622, FormatBuildMessage(10622, row->name));
      }
    }
    s->value = s->dcValue;
    // Distinguishes a written DC value of 0 from none at all.
    s->dcGiven = haveDc;
    return 0;
  }
};

}  // namespace

// A loose test of form: a digit, point or sign, then digits, points, signs or E, then letters
// only. "10MEG" passes, while "1K5" fails on the digit after the letter. A lone "-" passes too, so
// evaluation has the last word.
bool IsNumberText(const std::string& text) {
  if (text.empty()) return false;
  const char first = text[0];
  if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '.' || first == '+' || first == '-'))
    return false;
  size_t i = 1;
  while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.' ||
                             text[i] == '+' || text[i] == '-' || text[i] == 'e' || text[i] == 'E'))
    ++i;
  for (; i < text.size(); ++i)
    if (!std::isalpha(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// Parentheses, commas and equals signs only separate, so "Sin(0 {a+1})" gives SIN, 0 and {a+1}.
// Text outside braces is put in upper case to match the keywords; expressions keep their case.
std::vector<std::string> TokenizeSourceValue(const std::string& text) {
  std::vector<std::string> out;
  std::string token;
  auto flush = [&] {
    if (!token.empty()) out.push_back(token);
    token.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '{') {
      flush();
      int depth = 0;
      size_t j = i;
      // Counting depth keeps nested braces in one token. If the closing brace is absent, the rest
      // of the text becomes the token.
      for (; j < text.size(); ++j) {
        if (text[j] == '{') ++depth;
        if (text[j] == '}' && --depth == 0) break;
      }
      out.push_back(text.substr(i, j - i + (j < text.size() ? 1 : 0)));
      i = j;
      continue;
    }
    if (ch == ' ' || ch == '\t' || ch == ',' || ch == '=' || ch == '(' || ch == ')' || ch == '}' ||
        ch == '\r' || ch == '\n') {
      flush();
      continue;
    }
    token += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  flush();
  return out;
}

// Braces are removed only as an outer pair. The value is written even when the returned code is
// nonzero, so callers must check the code first.
int EvaluateValueToken(const std::string& tokenIn, double* value) {
  std::string token = tokenIn;
  if (token.size() >= 2 && token.front() == '{' && token.back() == '}')
    token = token.substr(1, token.size() - 2);
  int code = 0;
  *value = EvaluateValue(token.c_str(), &code);
  return code;
}

// The circuit and part index serve only to report faults, so c may be null.
int ParseSourceValueText(SpiceSourceRecord* source, const std::string& text, bool report,
                         NetlistCircuit* c, int partIndex) {
  SourceParser p{source, report, c, partIndex};
  return p.Parse(text);
}

}  // namespace kv
