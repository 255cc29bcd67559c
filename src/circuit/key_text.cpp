/*
 * Breaks the text values of circuit file keys into fields and reads or trims the pieces.
 * SplitFields does the parsing, and FieldInt then picks numbers out of its result by position.
 */
#include "circuit/key_text.h"

#include <cstdlib>

namespace kv {

// Blanks separate fields just as commas do: 10 20,"a, b" gives 10, 20 and a, b. A quote counts
// only at the start of a field; elsewhere it is ordinary text.
std::vector<KeyField> SplitFields(std::string_view v) {
  std::vector<KeyField> out;
  size_t i = 0, n = v.size();
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (i < n) {
    while (i < n && blank(v[i])) ++i;
    if (i >= n) break;
    KeyField f;
    if (v[i] == '"') {
      f.quoted = true;
      size_t close = v.find('"', i + 1);
      // Without a closing quote the field runs to the end of the value.
      if (close == std::string_view::npos) close = n;
      f.text = std::string(v.substr(i + 1, close - i - 1));
      i = close < n ? close + 1 : n;
      while (i < n && blank(v[i])) ++i;
    } else {
      size_t start = i;
      while (i < n && v[i] != ',' && !blank(v[i])) ++i;
      f.text = std::string(v.substr(start, i - start));
      while (i < n && blank(v[i])) ++i;
    }
    out.push_back(std::move(f));
    if (i < n && v[i] == ',') {
      ++i;
      // A comma at the end, or two commas in a row, stand for an empty field.
      size_t j = i;
      while (j < n && blank(v[j])) ++j;
      if (j >= n || v[j] == ',') out.push_back({});
    }
  }
  return out;
}

int FieldInt(const std::vector<KeyField>& fields, size_t i) {
  return i < fields.size() ? std::atoi(fields[i].text.c_str()) : 0;
}

std::string TrimBlanks(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return std::string(s.substr(a, b - a));
}

}  // namespace kv
