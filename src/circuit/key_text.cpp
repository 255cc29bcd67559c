#include "circuit/key_text.h"

namespace kv {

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

std::string TrimBlanks(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return std::string(s.substr(a, b - a));
}

std::string FoldLineBreaks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out.push_back(char(0xFE));
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else if (s[i] == '\n') {
      out.push_back(char(0xFE));
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string UnfoldLineBreaks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == char(0xFE)) out += "\r\n";
    else out.push_back(c);
  }
  return out;
}

uint32_t ParseVersionText(std::string_view s) {
  size_t i = 0;
  uint32_t major = 0;
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') major = major * 10 + uint32_t(s[i++] - '0');
  uint32_t minor = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    int digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 2) {
      minor = minor * 10 + uint32_t(s[i++] - '0');
      ++digits;
    }
    if (digits == 1) minor *= 10;
  }
  if (major > 0x7FFF) return 0;
  return major << 16 | minor;
}

}  // namespace kv
