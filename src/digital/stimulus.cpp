/*
 * Compiles timed signal programs from command text or a file and plays them onto digital nodes.
 * CompileStimulus and ReadStimulusFile both add a StimulusProgram to the shared stimuli list, its
 * values already expanded to one character per bit. RunProgram then steps through the instructions
 * and schedules changes or sets node states. Programs are matched by index with stimulusPrims, so
 * both lists must keep the same order. EvaluateStimuli plays the programs, while
 * StimulusEventCount sends them through the same interpreter only to count their time points.
 */
#include "digital/stimulus.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>

#include "core/numbers.h"
#include "core/value_lists.h"
#include "digital/digital_netlist.h"
#include "engine/engine_state.h"
#include "engine/sim_options.h"
#include "engine/time_points.h"
#include "platform/random.h"

namespace kv {

namespace {

enum StimulusMessage : int {
  kMsgPinCount = 13181, kMsgEmptyLoop = 13182, kMsgNoLabel = 13183, kMsgUntil = 13184, kMsgAfterTime = 13185,
  kMsgIllegalGoto = 13186, kMsgIllegalDigit = 13190, kMsgTooManyLabels = 13191, kMsgInvalidValue = 13192,
  kMsgWidth = 13193, kMsgTimeOrder = 13194, kMsgRepeatDepth = 13195, kMsgRepeatCount = 13196,
  kMsgIllegalRepeat = 13197, kMsgEndRepeat = 13198, kMsgOpenRepeat = 13199, kMsgMissingFormat = 13200,
  kMsgMissingBy = 13201, kMsgMissingTime = 13202, kMsgMissingLabel = 13203, kMsgMissingTimes = 13204,
  kMsgLabelInRepeat = 13206, kMsgTimestep = 13207, kMsgExtraText = 11903, kMsgExpectingAfter = 11901,
  kMsgOctHexName = 13252, kMsgTimescaleLine = 13253, kMsgValueCount = 13254, kMsgNodeNotFound = 13255,
  kMsgTooManySignals = 13256, kMsgTimescaleEquals = 13257, kMsgNoData = 13258,
};

constexpr int kMaxLabels = 50;
constexpr int kMaxRepeatDepth = 20;
constexpr int kMaxSignals = 256;
// Backward jumps (ENDREPEAT, GOTO) a program may take without its time
// moving on before it counts as an endless loop.
constexpr int kMaxJumpsWithoutTime = 1000000;

// F is an edge level in a binary or octal digit but the value 15 in a hex digit, and R is not
// accepted in a hex digit. The sets hold capitals only, so the text must be in upper case by now.
const char* RadixSet(char digit) {
  switch (digit) {
    case '1': return "?01ZXRF";
    case '3': return "?01234567ZXRF";
    default: return "?01234567890ABCDEFZX";
  }
}

int BitsOf(char digit) { return digit == '3' ? 3 : digit == '4' ? 4 : 1; }

int Report(int partIndex, int id, const char* a = nullptr, const char* b = nullptr) {
  return ReportDigitalPartError(partIndex, id, a, b);
}

// The words of a command text: blanks separate, a braced group is one word,
// and at the start of a statement '=' separates too.
class CommandWords {
 public:
  explicit CommandWords(const char* text) : text_(text ? text : "") {}
  // The next word ("" at the end). statementStart: '=' separates.
  std::string Next(bool statementStart) {
    // At a statement start LABEL=START gives the words LABEL and START; elsewhere '=' stays part
    // of the word.
    auto blank = [&](char c) {
      return c == ' ' || c == '\t' || c == '\r' || c == '\n' || (statementStart && c == '=');
    };
    while (pos_ < text_.size() && blank(text_[pos_])) ++pos_;
    size_t start = pos_;
    int depth = 0;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      // Blanks inside braces do not end the word. A stray '}' leaves the depth at 0, and an
      // unclosed '{' takes the rest of the text.
      if (c == '{') ++depth;
      if (c == '}' && depth > 0) --depth;
      if (depth == 0 && blank(c)) break;
      ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }
  std::string Peek(bool statementStart) {
    const size_t saved = pos_;
    std::string w = Next(statementStart);
    pos_ = saved;
    return w;
  }

 private:
  std::string text_;
  size_t pos_ = 0;
};

bool StartsTimeWord(const std::string& w) {
  return !w.empty() && (w[0] == '+' || std::isdigit(static_cast<unsigned char>(w[0])) || w[0] == '{' || w[0] == '.');
}

// The minus sign lets -1 TIMES through, the count that RunProgram treats as endless.
bool StartsCountWord(const std::string& w) {
  return !w.empty() && (std::isdigit(static_cast<unsigned char>(w[0])) || w[0] == '{' || w[0] == '-');
}

// Looks at little more than the first character; ValidateStimulusValue checks length and digits
// afterwards.
bool IsValueWord(const std::string& w) {
  if (w.empty()) return false;
  const char c = w[0];
  return std::isxdigit(static_cast<unsigned char>(c)) || w == "RND" || c == 'R' || c == 'X' || c == 'Z' ||
         c == '?';
}

// 1 when the word is a value of the program's format (RND gives one random
// bit per format digit).
int ValidateStimulusValue(std::string& word, const StimulusProgram& program, int partIndex) {
  if (word == "RND") {
    word.assign(program.formatText.size(), '?');
    return 1;
  }
  bool ok = !word.empty() && word.size() == program.formatText.size();
  // strchr also finds the zero that ends the set, so a zero character needs its own test.
  for (size_t i = 0; ok && i < word.size(); ++i)
    ok = std::strchr(RadixSet(program.formatText[i]), word[i]) != nullptr && word[i] != 0;
  if (!ok) Report(partIndex, kMsgInvalidValue, word.c_str());
  return ok ? 1 : 0;
}

int ParseTimesCount(CommandWords& words, const std::string& word, int partIndex, int* count) {
  *count = int(std::strtol(word.c_str(), nullptr, 10));
  if (words.Next(false) != "TIMES") return Report(partIndex, kMsgMissingTimes);
  return 0;
}

// A '?' passes as binary because it becomes 0 or 1 when it is used. An empty text does not pass,
// so INCR and DECR do nothing before a first value is set.
bool IsBinaryValue(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c == '0' || c == '1' || c == '?'; });
}

// Works on a copy: the instruction keeps its '?' marks and draws new bits on each pass of a loop.
std::string ResolveRandomBits(const std::string& src) {
  std::string out = src;
  for (char& c : out)
    if (c == '?') c = (platform::RandomInt() & 1) ? '1' : '0';
  return out;
}

}  // namespace

// Finds the first switch primitive whose part has this name, ignoring case, and returns false if
// there is none. The new position is kept in the part, where RunProgram reads it at the next
// start, and during a running transient the output change is scheduled as well.
bool ToggleDigitalSwitch(const std::string& name, bool on, bool running) {
  DigitalNetlist& D = gDigital;
  if (!D.exists) return false;
  for (int p = 1; p <= D.primCount; ++p) {
    const int partIndex = D.primPart[size_t(p)];
    if (D.primKind[size_t(p)] != kDigSwitch || partIndex < 0 || size_t(partIndex) >= D.circuit.parts.size()) continue;
    DigitalPart& part = D.circuit.parts[size_t(partIndex)];
    if (part.name.size() != name.size() ||
        !std::equal(name.begin(), name.end(), part.name.begin(),
                    [](char a, char b) { return std::toupper(uint8_t(a)) == std::toupper(uint8_t(b)); }))
      continue;
    part.switchOn = on;
    if (running && gRunValues.currentAnalysis == 0 && OutputCount(p) > 0) {
      const int node = std::abs(D.pinList[size_t(OutputsBegin(p))]);
      // The change is placed one maximum step past the present time, not at the present time
      // itself.
      const uint32_t at = TimeToTick(gEngine.SimTime + gRunValues.maxStep);
      InsertTimePoint(at, D.nominalStrengthLow[size_t(p)], D.nominalStrengthHigh[size_t(p)], 1, node, p,
                      MakeState(on ? kLevel1 : kLevel0, kFullStrength));
    }
    return true;
  }
  return false;
}

// Each format digit says how many bits its value digit fills: 1, 3 for octal or 4 for hex. With
// the format "34" the value "5X" becomes "101XXXX". Digits beyond the end of the format count as
// binary.
std::string ExpandStimulusValue(const std::string& value, const std::string& format) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const char digit = i < format.size() ? format[i] : '1';
    const char c = value[i];
    const int bits = BitsOf(digit);
    int v = -1;
    if (bits == 3 && c >= '0' && c <= '7') v = c - '0';
    if (bits == 4) {
      if (c >= '0' && c <= '9') v = c - '0';
      else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    }
    // Characters without a numeric value are repeated for each bit. A hex '?' thus becomes four
    // marks, and each is drawn separately later.
    if (bits == 1 || v < 0) {
      out.append(size_t(bits), c);
      continue;
    }
    for (int b = bits - 1; b >= 0; --b) out += (v >> b) & 1 ? '1' : '0';
  }
  return out;
}

// The first character is the highest bit. Missing bits and levels such as X or Z count as 0, and
// each '?' draws a random bit, so two calls with the same text may differ.
uint64_t StimulusBitsToInt(const std::string& bits, int width) {
  uint64_t n = 0;
  for (int i = 0; i < width; ++i) {
    const char c = i < int(bits.size()) ? bits[size_t(i)] : '0';
    n <<= 1;
    if (c == '1' || (c == '?' && (platform::RandomInt() & 1))) n |= 1;
  }
  return n;
}

// The highest bit comes first, matching StimulusBitsToInt: 5 with width 4 gives "0101".
std::string IntToStimulusBits(uint64_t n, int width) {
  std::string out(size_t(width), '0');
  for (int i = 0; i < width; ++i)
    if ((n >> (width - 1 - i)) & 1) out[size_t(i)] = '1';
  return out;
}

// Translates the command text in one pass into instructions whose jumps are instruction indexes.
// Any fault is reported and ends the compile before the program is added to the list. Keywords are
// compared in upper case only.
int CompileStimulus(int partIndex, const char* command, const char* format) {
  DigitalNetlist& D = gDigital;
  const DigitalPart& part = D.circuit.parts[size_t(partIndex)];
  double timestep = 0;
  if (const std::string* t = part.Attribute("TIMESTEP"); t && !t->empty()) timestep = ParseValue(t->c_str());
  if (!format || !*format) return Report(partIndex, kMsgMissingFormat);
  const int width = CheckLevelString(format);
  if (width < 0) return Report(partIndex, kMsgIllegalDigit);
  if (width >= 33) return Report(partIndex, kMsgWidth);
  // Each bit drives the pin of the same position, so the expanded width must equal the number of
  // nodes; the identity bitMap below relies on it.
  if (width != int(part.nodes.size())) return Report(partIndex, kMsgPinCount);

  auto program = std::make_unique<StimulusProgram>();
  program->formatText = format;
  program->width = width;
  program->part = partIndex;
  for (int k = 0; k < width; ++k) program->bitMap.push_back(k);
  auto& code = program->instructions;
  std::map<std::string, int> labels;
  std::vector<int> open;  // REPEAT instructions not yet closed
  CommandWords words(command);

  // Takes the word by value because validation rewrites RND into '?' marks. Only the expanded bits
  // are stored.
  auto storeValue = [&](StimulusInstruction& ins, std::string word) -> int {
    if (!ValidateStimulusValue(word, *program, partIndex)) return 15055;
    ins.value = ExpandStimulusValue(word, program->formatText);
    return 0;
  };

  for (;;) {
    std::string word = words.Next(true);
    if (word.empty()) break;
    if (StartsTimeWord(word)) {
      StimulusInstruction ins;
      std::string timeText = word;
      // The sign may stand alone: "+5NS" and "+ 5NS" give the same relative time.
      if (word[0] == '+') {
        ins.flags = kStimRelative;
        timeText = word.substr(1);
        if (timeText.empty()) timeText = words.Next(false);
        if (timeText.empty()) return Report(partIndex, kMsgMissingTime);
      } else {
        ins.flags = kStimAbsolute;
      }
      ins.time = ParseValue(timeText.c_str());
      // A time given in clock cycles is scaled by TIMESTEP, so 3 cycles at 100 ns give 300 ns.
      // Without a positive TIMESTEP there is nothing to scale by.
      if (ClockCycleFlag()) {
        if (!(timestep > 0)) return Report(partIndex, kMsgTimestep);
        ins.time *= timestep;
      }
      const std::string action = words.Next(false);
      if (action.empty()) return Report(partIndex, kMsgAfterTime);
      if (action == "GOTO") {
        ins.flags |= kStimGoto;
        const std::string label = words.Next(false);
        // Labels are entered as they are read, so a GOTO can reach backward only.
        auto found = labels.find(label);
        if (label.empty() || found == labels.end()) return Report(partIndex, kMsgNoLabel);
        // The label would point at this GOTO itself, with no statement between them to repeat.
        if (found->second == int(code.size())) return Report(partIndex, kMsgEmptyLoop);
        ins.target = found->second;
        const std::string next = words.Next(false);
        if (next.empty()) return Report(partIndex, kMsgIllegalGoto);
        if (next == "UNTIL") {
          const std::string how = words.Next(false);
          if (how == "GT") ins.flags |= kStimUntilGt;
          else if (how == "GE") ins.flags |= kStimUntilGe;
          else if (how == "LT") ins.flags |= kStimUntilLt;
          else if (how == "LE") ins.flags |= kStimUntilLe;
          else return Report(partIndex, kMsgUntil);
          if (int r = storeValue(ins, words.Next(false))) return r;
        } else {
          if (!StartsCountWord(next)) return Report(partIndex, kMsgIllegalGoto);
          if (int r = ParseTimesCount(words, next, partIndex, &ins.count)) return r;
        }
      } else if (action == "INCR" || action == "DECR") {
        ins.flags |= action == "INCR" ? kStimIncr : kStimDecr;
        if (words.Next(false) != "BY") return Report(partIndex, kMsgMissingBy);
        if (int r = storeValue(ins, words.Next(false))) return r;
      } else if (IsValueWord(action)) {
        if (int r = storeValue(ins, action)) return r;
      } else {
        return Report(partIndex, kMsgExtraText, action.c_str());
      }
      code.push_back(std::move(ins));
    } else if (word == "LABEL") {
      if (!open.empty()) return Report(partIndex, kMsgLabelInRepeat);
      const std::string name = words.Next(true);
      if (name.empty()) return Report(partIndex, kMsgMissingLabel);
      if (int(labels.size()) >= kMaxLabels) return Report(partIndex, kMsgTooManyLabels);
      // A label holds the index of the next instruction to be stored. Giving the same name again
      // moves it.
      labels[name] = int(code.size());
    } else if (word == "REPEAT") {
      if (int(open.size()) >= kMaxRepeatDepth) return Report(partIndex, kMsgRepeatDepth);
      const std::string how = words.Next(false);
      if (how.empty()) return Report(partIndex, kMsgRepeatCount);
      StimulusInstruction ins;
      ins.flags = kStimRepeat;
      if (how == "FOREVER") {
        ins.count = -1;
      } else {
        if (!StartsCountWord(how)) return Report(partIndex, kMsgIllegalRepeat);
        if (int r = ParseTimesCount(words, how, partIndex, &ins.count)) return r;
      }
      open.push_back(int(code.size()));
      code.push_back(std::move(ins));
    } else if (word == "ENDREPEAT") {
      if (open.empty()) return Report(partIndex, kMsgEndRepeat);
      StimulusInstruction ins;
      ins.flags = kStimEndRepeat;
      // The pair is linked both ways before the ENDREPEAT is stored, while code.size() is still
      // its own index: ENDREPEAT jumps back to its REPEAT, and a finished REPEAT goes on one past
      // its ENDREPEAT.
      ins.target = open.back();
      code[size_t(open.back())].target = int(code.size());
      open.pop_back();
      code.push_back(std::move(ins));
    } else {
      return Report(partIndex, kMsgExtraText, word.c_str());
    }
  }
  if (!open.empty()) return Report(partIndex, kMsgOpenRepeat);
  D.stimuli.push_back(std::move(program));
  return 0;
}

// ---- stimulus files ------------------------------------------------------------

namespace {

struct FileLine {
  std::string text;
  int number = 0;
};

// Brackets and '=' become words of their own even without blanks, so "OCT(A B C)" gives OCT, (, A,
// B, C and ).
std::vector<std::string> FileWords(const std::string& line) {
  std::vector<std::string> out;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) out.push_back(word);
    word.clear();
  };
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
      flush();
    } else if (c == '(' || c == ')' || c == '=') {
      flush();
      out.push_back(std::string(1, c));
    } else {
      word += c;
    }
  }
  flush();
  return out;
}

}  // namespace

// Reads a header of signal names, up to the first empty line, and then one timed value per line.
// The signals may outnumber the pins, since each pin looks up the one it needs by name.
int ReadStimulusFile(int partIndex, const std::string& fileName, const std::string& sigNames) {
  DigitalNetlist& D = gDigital;
  const DigitalPart& part = D.circuit.parts[size_t(partIndex)];
  auto program = std::make_unique<StimulusProgram>();
  program->part = partIndex;
  // The raw pointer stays valid after the move, because only ownership passes to the list.
  StimulusProgram* prog = program.get();
  // A failed file still takes its place, so that the programs stay in
  // primitive order.
  D.stimuli.push_back(std::move(program));
  std::string text, path;
  int r = D.circuit.readFile ? D.circuit.readFile(fileName, text, path) : 16002;
  if (r) {
    if (r != 15055) ReportDigitalPartError(partIndex, r, fileName.c_str());
    return 15055;
  }
  std::vector<FileLine> lines;
  {
    size_t start = 0;
    int number = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, std::min<size_t>(end - start, 500));
      ++number;
      for (char& c : line) c = char(std::toupper(static_cast<unsigned char>(c)));
      // Comments are cut and trailing blanks dropped before lines are tested for being empty. A
      // line is also limited to 500 characters.
      const size_t cut = line.find_first_of(";*");
      if (cut != std::string::npos) line.resize(cut);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
      lines.push_back({line, number});
      if (end == text.size()) break;
      start = end + 1;
    }
  }
  auto fail = [&](int id, const char* a = nullptr, const char* b = nullptr) {
    return ReportDigitalPartError(partIndex, id, a, b);
  };
  double timescale = 1.0;
  std::vector<std::string> signals;
  size_t i = 0;
  for (; i < lines.size() && !lines[i].text.empty(); ++i) {
    std::vector<std::string> w = FileWords(lines[i].text);
    if (w.empty()) continue;
    if (w[0] == "TIMESCALE") {
      if (w.size() < 2 || w[1] != "=") return fail(kMsgTimescaleEquals);
      if (w.size() > 3) return fail(kMsgTimescaleLine);
      timescale = w.size() > 2 ? ParseValue(w[2].c_str()) : 1.0;
      continue;
    }
    // A plain name adds one format digit and one signal, while OCT and HEX add one digit for three
    // or four signals. "CLK HEX(D3 D2 D1 D0)" gives the format "14" and five signals, with D3 as
    // the high bit of the hex digit.
    for (size_t k = 0; k < w.size(); ++k) {
      std::vector<std::string> names;
      char digit = '1';
      if (w[k] == "OCT" || w[k] == "HEX") {
        const int n = w[k] == "OCT" ? 3 : 4;
        digit = w[k] == "OCT" ? '3' : '4';
        if (k + 1 >= w.size() || w[k + 1] != "(") return fail(kMsgExpectingAfter, "(", w[k].c_str());
        const std::string kindName = w[k];
        k += 2;
        for (int b = 0; b < n; ++b, ++k) {
          if (k >= w.size() || w[k] == ")") return fail(kMsgOctHexName, kindName.c_str());
          names.push_back(w[k]);
        }
        if (k >= w.size() || w[k] != ")") return fail(kMsgExpectingAfter, ")", names.back().c_str());
      } else {
        names.push_back(w[k]);
      }
      for (const std::string& name : names) {
        if (int(signals.size()) >= kMaxSignals) return fail(kMsgTooManySignals, std::to_string(kMaxSignals).c_str());
        signals.push_back(name);
      }
      prog->formatText += digit;
    }
  }
  prog->width = int(signals.size());
  // Each pin names its signal: the next word of SIGNAMES, else its node's name.
  std::vector<std::string> sig = FileWords(sigNames);
  for (auto& s : sig)
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  for (size_t k = 0; k < part.nodes.size(); ++k) {
    std::string name = k < sig.size() ? sig[k] : k < part.nodeNames.size() ? part.nodeNames[k] : std::string();
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    auto it = std::find(signals.begin(), signals.end(), name);
    if (it == signals.end()) return fail(kMsgNodeNotFound, name.c_str(), path.c_str());
    // Pin k takes bit bitMap[k] of each value; several pins may share one signal.
    prog->bitMap.push_back(int(it - signals.begin()));
  }
  bool data = false;
  for (++i; i < lines.size(); ++i) {
    if (lines[i].text.empty()) continue;
    std::vector<std::string> w = FileWords(lines[i].text);
    if (w.empty()) continue;
    StimulusInstruction ins;
    std::string t = w[0];
    ins.flags = kStimAbsolute;
    if (t[0] == '+') {
      ins.flags = kStimRelative;
      t = t.substr(1);
    }
    // TIMESCALE multiplies relative and absolute times alike.
    ins.time = ParseValue(t.c_str()) * timescale;
    std::string value;
    // The words after the time are joined, so digits may be grouped with blanks. The length is
    // compared in format digits, not bits: the format "14" needs two characters.
    for (size_t k = 1; k < w.size(); ++k) value += w[k];
    if (value.size() != prog->formatText.size()) return fail(kMsgValueCount, value.c_str());
    if (!ValidateStimulusValue(value, *prog, partIndex)) return 15055;
    ins.value = ExpandStimulusValue(value, prog->formatText);
    prog->instructions.push_back(std::move(ins));
    data = true;
  }
  if (!data) return fail(kMsgNoData);
  return 0;
}

// Both lists go together because they are matched by index.
void FreeStimuli() {
  gDigital.stimuli.clear();
  gDigital.stimulusPrims.clear();
}

// ---- evaluation at run start ------------------------------------------------------

namespace {

// A time on the run's tick axis, measured from the tick origin.
uint32_t TickOf(double t) { return DigitalTimeToTicks(t - gDigital.tickOrigin); }

// A program's run counted, not made: its statements that set a new value
// between the start and the end time, up to a limit. Counting draws no
// random bits ('?' counts as 0) and reports nothing.
struct StimulusCount {
  double limit = 0.0;
  double changes = 0.0;
};

// Plays one program from tmin, or only counts its changes when counting is given. The clock t
// moves with each instruction, and offset shifts absolute times when a loop runs again. Returns 0
// at the end of the program or the run, else an error code.
int RunProgram(StimulusProgram& program, int prim, double tmin, double tmax, StimulusCount* counting = nullptr) {
  DigitalNetlist& D = gDigital;
  const bool transient = gRunValues.currentAnalysis == 0;
  const int kind = D.primKind[size_t(prim)];
  const DigitalPart& part = D.circuit.parts[size_t(program.part)];
  const int first = OutputsBegin(prim);
  // The last level sent for each pin, -1 before the first, so that only changes are sent.
  std::vector<int> lastOutput(program.bitMap.size(), -1);
  for (auto& ins : program.instructions) ins.remaining = ins.count;
  double t = tmin, offset = 0;
  std::string value;
  bool rebase = false, jumped = false, firstInstruction = true, haveTick = false;
  uint32_t recordedTick = 0;
  int jumpsWithoutTime = 0;
  // The time of the last endless jump at each instruction. The start value lies far below any run
  // time, so a first pass cannot look like a standstill.
  std::vector<double> loopTime(program.instructions.size(), -1e300);
  double lastJumpTime = -1e300;
  const uint32_t startTick = TickOf(tmin);
  // A sum of relative times reaches the end a few units in the last place
  // late (12 x 50 ns passes 600 ns): within half a tick it is at the end.
  const double end = tmax + 0.5e-9 * std::fabs(tmax);
  // A fault of the program ends a count quietly: the run reports it.
  auto fail = [&](int id) { return counting ? 0 : ReportDigitalPartError(program.part, id); };
  // While counting, '?' is replaced by 0 before it could draw, which leaves the random sequence of
  // the run untouched.
  auto known = [&](const std::string& text) {
    std::string out = text;
    if (counting) std::replace(out.begin(), out.end(), '?', '0');
    return out;
  };
  size_t pc = 0;
  while (pc < program.instructions.size()) {
    StimulusInstruction& ins = program.instructions[pc];
    if (kind == kDigSwitch) ins.value = part.switchOn ? "1" : "0";
    if (rebase) {
      offset = t;
      rebase = false;
    }
    // A jump target plays at the present time, and offset carries the absolute times after it
    // along. If the target first ran at 10 ns and the jump comes at 30 ns, offset is 20 ns and a
    // following 20 ns statement plays at 40 ns. lastTime must keep its first value here, or the
    // next jump would get too small an offset.
    if (jumped) {
      offset = t - ins.lastTime;
    } else {
      if (firstInstruction) offset = 0;
      if (ins.flags & kStimRelative) t += ins.time;
      if (ins.flags & kStimAbsolute) t = offset + ins.time;
      if (t > end) return 0;
      ins.lastTime = t;
    }
    firstInstruction = false;
    const bool wasJump = jumped;
    jumped = false;
    const uint32_t tick = counting ? 0 : TickOf(t);

    // A loop whose pass leaves the time where it was would never end.
    auto endless = [&]() {
      // Jumps are counted only while the time stands still; any progress starts the count again.
      if (t != lastJumpTime) {
        lastJumpTime = t;
        jumpsWithoutTime = 0;
      }
      return ++jumpsWithoutTime > kMaxJumpsWithoutTime;
    };

    if (ins.flags & kStimRepeat) {
      // A finished REPEAT gets its count back, so that an enclosing loop can run it again.
      // Absolute times after it count from zero once more, since firstInstruction clears the
      // offset. A count of 0 skips the body at once.
      if (ins.remaining == 0) {
        ins.remaining = ins.count;
        firstInstruction = true;
        pc = size_t(ins.target) + 1;
        continue;
      }
      // From the second pass of a counted REPEAT on, absolute times count from the start of the
      // pass. With statements at 10 and 20 ns the first pass plays at 10 and 20, the second at 30
      // and 40.
      if (ins.remaining != ins.count) rebase = true;
      if (ins.remaining != -1) --ins.remaining;
      ++pc;
      continue;
    }
    if (ins.flags & kStimEndRepeat) {
      if (t == 0) return 0;
      // A FOREVER pass that leaves the time where it was repeats for ever.
      if (program.instructions[size_t(ins.target)].count == -1) {
        if (loopTime[pc] == t) return fail(kMsgTimeOrder);
        loopTime[pc] = t;
      }
      if (endless()) return fail(kMsgTimeOrder);
      pc = size_t(ins.target);
      continue;
    }
    if (ins.flags & kStimDecr || ins.flags & kStimIncr) {
      if (IsBinaryValue(value) && IsBinaryValue(ins.value)) {
        // The sum wraps within the width: with 4 bits, 15 + 1 gives 0 and 0 - 1 gives 15. A shift
        // by 64 or more would be undefined, hence the separate case.
        const uint64_t mask = program.width >= 64 ? ~0ull : (1ull << program.width) - 1;
        const uint64_t a = StimulusBitsToInt(known(value), program.width);
        const uint64_t b = StimulusBitsToInt(known(ins.value), program.width);
        value = IntToStimulusBits(((ins.flags & kStimIncr) ? a + b : a - b) & mask, program.width);
      }
    } else if (!(ins.flags & kStimGoto)) {
      value = counting ? known(ins.value) : ResolveRandomBits(ins.value);
    }
    if (ins.flags & kStimGoto) {
      bool jump;
      const uint16_t until = ins.flags & (kStimUntilGt | kStimUntilGe | kStimUntilLt | kStimUntilLe);
      if (until) {
        const uint64_t v = StimulusBitsToInt(known(value), program.width);
        const uint64_t x = StimulusBitsToInt(known(ins.value), program.width);
        // v is the present value and x the limit; the jump is taken while the condition is not yet
        // met. With UNTIL GE 5 and steps of 1 from 0, the loop jumps at 4 and goes on at 5.
        jump = until == kStimUntilGt ? x >= v : until == kStimUntilGe ? v < x : until == kStimUntilLt ? v >= x : x < v;
      } else if (ins.remaining != 0) {
        if (ins.remaining != -1) --ins.remaining;
        jump = true;
        if (ins.count == -1) {
          if (loopTime[pc] == t) return fail(kMsgTimeOrder);
          loopTime[pc] = t;
        }
      } else {
        ins.remaining = ins.count;
        firstInstruction = true;
        ++pc;
        continue;
      }
      if (jump) {
        if (endless()) return fail(kMsgTimeOrder);
        jumped = true;
        pc = size_t(ins.target);
        continue;
      }
    }
    if (counting) {
      // Every pin that changes lands on this instant: one time point.
      bool changed = false;
      for (size_t k = 0; k < program.bitMap.size(); ++k) {
        const size_t bit = size_t(program.bitMap[k]);
        const int level = bit < value.size() ? StateCharIndex(value[bit]) : -1;
        if (level < 0 || level == lastOutput[k]) continue;
        changed = true;
        lastOutput[k] = level;
      }
      // Counting leaves here, before any node or time point is touched, and stops as soon as the
      // limit is reached.
      if (changed && t >= tmin && (counting->changes += 1.0) >= counting->limit) return 0;
      ++pc;
      continue;
    }
    // Output of the value's bits that changed.
    if (!value.empty()) {
      for (size_t k = 0; k < program.bitMap.size(); ++k) {
        const size_t bit = size_t(program.bitMap[k]);
        const int level = bit < value.size() ? StateCharIndex(value[bit]) : -1;
        if (level < 0 || level == lastOutput[k]) continue;
        // Nothing is scheduled beyond this tick.
        if (tick > 1000000000u) break;
        const bool z = value[bit] == 'Z';
        const int sl = z ? 0 : D.nominalStrengthLow[size_t(prim)];
        const int sh = z ? 0 : D.nominalStrengthHigh[size_t(prim)];
        // The strength follows the level where an edge ends, so a rising edge takes the high
        // strength. A Z drives with strength 0.
        const DigitalState state = MakeState(level, FinalDigitalLevel(level) == kLevel0 ? sl : sh);
        const int node = std::abs(D.pinList[size_t(first) + k]);
        uint32_t at;
        if (lastOutput[k] < 0 || tick == startTick) {
          // The first value of a bit is the node's initial state.
          at = !gEngine.OpPhaseActive && tick == startTick ? TickOf(tmin + 1e-9) : startTick;
        } else {
          // The load delays are stored per output pin in one shared list, so the slot is the
          // primitive's first output plus k.
          const size_t slot = size_t(D.outputEnd[size_t(prim)] - OutputCount(prim)) + k;
          at = tick + (FinalDigitalLevel(level) != kLevel0 ? D.outLoadDelayHigh[slot] : D.outLoadDelayLow[slot]);
        }
        // A transient run schedules the change as an event. Other analyses set the state at once,
        // and a node with several drivers goes through StartWiredNode instead of being
        // overwritten.
        if (transient) {
          D.nodePending[size_t(node)] = state;
          if (int e = InsertTimePoint(at, uint8_t(sl), uint8_t(sh), 1, node, prim, state)) return e;
        } else if (D.driverCount[size_t(node)] > 1) {
          StartWiredNode(prim, node, state, sl, sh);
        } else {
          D.nodeState[size_t(node)] = D.nodePending[size_t(node)] = state;
        }
        lastOutput[k] = level;
      }
    }
    // Times must ascend.
    if (haveTick && (tick < recordedTick || (tick == recordedTick && (ins.flags & kStimAbsolute) && !wasJump)))
      return ReportDigitalPartError(program.part, kMsgTimeOrder);
    // A statement reached by a jump plays at the time of its GOTO and is left out of the order
    // check's record.
    if (!wasJump) {
      recordedTick = tick;
      haveTick = true;
    }
    // Outside a transient only the state at tmin matters, so the first value at or after it ends
    // the program.
    if (!transient && t >= tmin) return 0;
    ++pc;
  }
  return 0;
}

}  // namespace

// Schedules the constant outputs of pull-up and pull-down parts, then plays the programs in list
// order and stops at the first error.
int EvaluateStimuli() {
  DigitalNetlist& D = gDigital;
  D.stable = true;
  // The pull levels go in one nanosecond after the start, the same instant RunProgram uses for
  // values at the start tick outside the operating point phase.
  if (!gEngine.OpPhaseActive && gRunValues.currentAnalysis == 0) {
    const uint32_t at = TickOf(gRunValues.TMIN + 1e-9);
    for (int p = 1; p <= D.primCount; ++p) {
      const int kind = D.primKind[size_t(p)];
      if (kind != kDigPullup && kind != kDigPulldn) continue;
      const bool up = kind == kDigPullup;
      const int strength = up ? D.nominalStrengthHigh[size_t(p)] : D.nominalStrengthLow[size_t(p)];
      const DigitalState state = MakeState(up ? kLevel1 : kLevel0, strength);
      for (int k = 0; k < OutputCount(p); ++k) {
        const int node = std::abs(D.pinList[size_t(OutputsBegin(p) + k)]);
        if (int e = InsertTimePoint(at, D.nominalStrengthLow[size_t(p)], D.nominalStrengthHigh[size_t(p)], 1, node, p,
                                    state))
          return e;
      }
    }
  }
  for (size_t i = 0; i < D.stimuli.size() && i < D.stimulusPrims.size(); ++i)
    if (int r = RunProgram(*D.stimuli[i], D.stimulusPrims[i], gRunValues.TMIN, gRunValues.TMAX)) return r;
  return 0;
}

// Adds up the instants at which each program changes a pin, stopping at limit. Two programs that
// change at the same time count twice. No events are scheduled, but the loop counters and times
// inside the programs are overwritten; RunProgram sets the counters afresh on each start.
double StimulusEventCount(double tmin, double tmax, double limit) {
  DigitalNetlist& D = gDigital;
  if (!D.exists) return 0.0;
  StimulusCount count;
  count.limit = limit;
  for (size_t i = 0; i < D.stimuli.size() && i < D.stimulusPrims.size() && count.changes < limit; ++i)
    RunProgram(*D.stimuli[i], D.stimulusPrims[i], tmin, tmax, &count);
  return count.changes;
}

}  // namespace kv
