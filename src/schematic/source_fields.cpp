/*
 * Converts between the VALUE text of a source and its separate fields, and tells what a transient
 * format's parameter slots are called. One table, indexed by the format code, drives the labels,
 * the prompt ids, the reading and the writing. Reading cuts the text into words and walks them
 * once: a keyword claims the value-like words after it, and unknown words are dropped. Writing has
 * a fixed order, DC, AC, then the function, so a text that is read and written again may change
 * its order, letter case and separators.
 */
#include "schematic/source_fields.h"

#include <cctype>
#include <vector>

#include "platform/paths.h"

namespace kv {

namespace {

// Slots from params onwards have a null label and prompt ids of 0.
struct FormatRow {
  const char* name;
  int params;
  const char* labels[kSourceParamSlots];
  // Prompt ids of the slots: voltage source, current source (0 none).
  int help[kSourceParamSlots][2];
};

// The row order must match SourceFormat, since the code is used directly as the index.
constexpr FormatRow kFormats[kSourceFormatCount] = {
    {"None", 0, {}, {}},
    {"PULSE", 7, {"V1", "V2", "TD", "TR", "TF", "PW", "PER"},
     {{3060, 3061}, {3062, 3063}, {3064, 3064}, {3065, 3065}, {3066, 3066}, {3067, 3067}, {3068, 3068}}},
    {"SIN", 6, {"VO", "VA", "F0", "TD", "DF", "PH"},
     {{3069, 3070}, {3071, 3072}, {3073, 3073}, {3074, 3074}, {3075, 3075}, {3076, 3076}, {0, 0}}},
    {"EXP", 6, {"V1", "V2", "TD1", "TC1", "TD2", "TC2"},
     {{3077, 3078}, {3079, 3080}, {3081, 3081}, {3082, 3082}, {3083, 3083}, {3084, 3084}, {0, 0}}},
    {"PWL", 0, {}, {}},
    {"SFFM", 5, {"VO", "VA", "F0", "MI", "FM"},
     {{3085, 3086}, {3087, 3088}, {3089, 3089}, {3090, 3090}, {3091, 3091}, {0, 0}, {0, 0}}},
};

bool ValidFormat(int format) { return format >= 0 && format < kSourceFormatCount; }

struct Token {
  std::string text;
  // Offset in the uncut text, which lets the PWL branch copy its table from there with separators
  // intact.
  size_t start = 0;
};

// Words of a source value: blanks, commas, '=' and parentheses separate
// them; a '{' runs to its matching '}'.
std::vector<Token> Tokens(const std::string& s) {
  std::vector<Token> out;
  size_t i = 0;
  auto separator = [](char c) { return std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == '=' || c == '(' || c == ')'; };
  while (i < s.size()) {
    if (separator(s[i])) {
      ++i;
      continue;
    }
    Token t;
    t.start = i;
    if (s[i] == '{') {
      // Nested braces are counted, so "{a+{b c}}" stays one word; an unclosed brace takes the rest
      // of the text. Only a brace that begins a word does this: "x{a b}" splits at the blank.
      int depth = 0;
      for (; i < s.size(); ++i) {
        t.text += s[i];
        if (s[i] == '{') ++depth;
        else if (s[i] == '}' && --depth == 0) {
          ++i;
          break;
        }
      }
    } else {
      while (i < s.size() && !separator(s[i])) t.text += s[i++];
    }
    out.push_back(t);
  }
  return out;
}

// Judges by the first character alone: "5k", "-.5" and "{expr}" pass, while keywords such as "SIN"
// do not.
bool IsValue(const std::string& t) {
  if (t.empty()) return false;
  const char c = t[0];
  return c == '{' || std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-';
}

int FormatOfWord(const std::string& word) {
  for (int f = 1; f < kSourceFormatCount; ++f)
    if (platform::EqualsNoCase(word, kFormats[f].name)) return f;
  return kFormatNone;
}

}  // namespace

const char* SourceFormatName(int format) { return ValidFormat(format) ? kFormats[format].name : ""; }

int SourceFormatParamCount(int format) { return ValidFormat(format) ? kFormats[format].params : 0; }

std::string SourceParamLabel(int format, int slot, bool current) {
  // The slot is checked against the format's own count because later labels are null and must not
  // reach std::string.
  if (!ValidFormat(format) || slot < 0 || slot >= kFormats[format].params) return {};
  std::string label = kFormats[format].labels[slot];
  // For a current source "VO" becomes "IO".
  if (current && slot < 2 && !label.empty() && label[0] == 'V') label[0] = 'I';
  return label;
}

int SourceParamHelpId(int format, int slot, bool current) {
  if (!ValidFormat(format) || slot < 0 || slot >= kSourceParamSlots) return 0;
  return kFormats[format].help[slot][current ? 1 : 0];
}

SourceFields SplitSourceValue(const std::string& value) {
  SourceFields f;
  const std::vector<Token> t = Tokens(value);
  for (size_t i = 0; i < t.size(); ++i) {
    const std::string& word = t[i].text;
    if (platform::EqualsNoCase(word, "DC")) {
      // The next word is claimed only if it looks like a value, so in "DC AC 1" the DC field stays
      // empty and AC is still read as a keyword.
      if (i + 1 < t.size() && IsValue(t[i + 1].text)) f.dc = t[++i].text;
    } else if (platform::EqualsNoCase(word, "AC")) {
      if (i + 1 < t.size() && IsValue(t[i + 1].text)) f.acMagnitude = t[++i].text;
      // If the magnitude was not claimed, i has not moved and the same word fails again, so a
      // phase is never stored without a magnitude.
      if (i + 1 < t.size() && IsValue(t[i + 1].text)) f.acPhase = t[++i].text;
    } else if (const int format = FormatOfWord(word); format != kFormatNone) {
      f.format = format;
      if (format == kFormatPwl) {
        // The table runs to the end, as it was typed.
        size_t from = t[i].start + word.size();
        while (from < value.size() && (value[from] == ' ' || value[from] == '\t')) ++from;
        f.pwl = value.substr(from);
        while (!f.pwl.empty() && (f.pwl.back() == ' ' || f.pwl.back() == '\t')) f.pwl.pop_back();
        break;
      }
      // Values fill the slots by position: "PULSE(0 5 1u)" gives V1=0, V2=5, TD=1u. Values beyond
      // the format's count are left to the outer loop, which ignores them.
      for (int slot = 0; slot < kFormats[format].params && i + 1 < t.size() && IsValue(t[i + 1].text); ++slot)
        f.params[size_t(slot)] = t[++i].text;
    } else if (i == 0 && IsValue(word)) {
      f.dc = word;  // a bare value first is the DC value
    }
  }
  return f;
}

std::string JoinSourceValue(const SourceFields& fields) {
  std::vector<std::string> parts;
  if (!fields.dc.empty()) parts.push_back("DC " + fields.dc);
  std::string magnitude = fields.acMagnitude;
  // Without the 0, a lone phase of 90 would be written "AC 90" and read back as the magnitude.
  if (magnitude.empty() && !fields.acPhase.empty()) magnitude = "0";
  if (!magnitude.empty()) parts.push_back("AC " + magnitude + (fields.acPhase.empty() ? "" : " " + fields.acPhase));
  const int format = ValidFormat(fields.format) ? fields.format : kFormatNone;
  if (format == kFormatPwl) {
    std::string table = fields.pwl;
    for (char& c : table)
      if (c == '\r' || c == '\n') c = ' ';
    parts.push_back(table.empty() ? std::string("PWL") : "PWL " + table);
  } else if (format != kFormatNone) {
    // Finds the last slot in use, so that trailing empty ones are left out. Gaps before it need
    // the "0" to hold their position: VO=0 and F0=1k with VA empty gives "SIN 0 0 1k".
    int last = -1;
    for (int slot = 0; slot < kFormats[format].params; ++slot)
      if (!fields.params[size_t(slot)].empty()) last = slot;
    std::string text = kFormats[format].name;
    for (int slot = 0; slot <= last; ++slot) {
      const std::string& p = fields.params[size_t(slot)];
      text += " " + (p.empty() ? std::string("0") : p);
    }
    parts.push_back(text);
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
  if (format == kFormatNone && !out.empty()) out += ' ';
  return out;
}

}  // namespace kv
