#include "ui/num_format.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dialog.h"

namespace kv {

using namespace kv::platform;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool NumFormat::Parse(NumFormat& format, const char* source) {
  char given[10] = {};
  std::snprintf(given, sizeof given, "%s", source ? source : "");
  // Surrounding blanks do not belong to the format.
  const char* begin = given;
  while (*begin == ' ' || *begin == '\t') ++begin;
  std::string t = begin;
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  bool changed = t != given;

  size_t letterAt = t.find_first_of("Ee");
  if (letterAt == std::string::npos) letterAt = t.find_first_of("Gg");
  if (letterAt != std::string::npos) {
    char letter = t[letterAt];
    size_t n = 0;
    while (n < t.size() && IsDigit(t[n])) ++n;
    if (n > 0) {
      std::string digits = t.substr(0, n);
      bool limited = std::atoi(digits.c_str()) > 16;
      if (limited) digits = "16";
      if (letterAt != n || letterAt + 1 != t.size() || limited) changed = true;
      t = digits + letter;
    } else {
      t = std::string("3") + letter;
      changed = true;
    }
  } else if (t.size() > 3 || std::atoi(t.c_str()) > 16) {
    t = "16";
    changed = true;
  } else {
    size_t n = 0;
    while (n < t.size() && IsDigit(t[n])) ++n;
    if (n < t.size()) {
      t.resize(n);
      changed = true;
    }
    if (t.empty()) {
      t = "3";
      changed = true;
    }
  }
  std::snprintf(format.text, sizeof format.text, "%s", t.c_str());
  format.digits = int16_t(std::atoi(format.text));
  format.letter = 0;
  if (std::strpbrk(format.text, "Ee")) format.letter = 'E';
  if (std::strpbrk(format.text, "Gg")) format.letter = 'G';
  return changed;
}

std::string NumFormat::Describe(const NumFormat& format) {
  char text[64];
  const char* kind = format.letter == 'E' ? "Scientific" : format.letter == 'G' ? "Default" : "Engineering";
  std::snprintf(text, sizeof text, "%d Digit %s", int(format.digits), kind);
  return text;
}

void CSpinEdit::Attach(CDialog* dialog, NumFormat* edited, int baseId) {
  page = dialog;
  format = edited;
  base = baseId;
  spin = dialog ? dialog->GetDlgItem(UINT(base + kFormatSpin)) : nullptr;
  edit = dialog ? dialog->GetDlgItem(UINT(base + kFormatDigitsEdit)) : nullptr;
  if (spin) {
    spin->SetBuddy(edit);
    spin->SetRange(0, 16);
  }
  ShowFormat();
}

void CSpinEdit::ShowFormat() {
  if (!page || !format) return;
  const char* t = format->text;
  int radio = std::strpbrk(t, "Ee") ? kFormatScientific : std::strpbrk(t, "Gg") ? kFormatDefault : kFormatEngineering;
  page->CheckRadioButton(UINT(base + kFormatScientific), UINT(base + kFormatDefault), UINT(base + radio));
  int digits = std::atoi(t);
  if (spin && edit) spin->SetPos(digits);
  else page->SetDlgItemInt(UINT(base + kFormatDigitsEdit), digits);
}

void CSpinEdit::FormatFromControls(NumFormat& out) {
  if (!page) return;
  UINT editId = UINT(base + kFormatDigitsEdit);
  int digits = page->GetDlgItemInt(editId);
  if (digits < 0 || digits > 16) {
    digits = digits < 0 ? 0 : 16;
    page->SetDlgItemInt(editId, digits);
  }
  if (spin) spin->SetPos(digits);
  char text[16];
  if (page->IsDlgButtonChecked(UINT(base + kFormatScientific))) std::snprintf(text, sizeof text, "%dE", digits);
  else if (page->IsDlgButtonChecked(UINT(base + kFormatEngineering))) std::snprintf(text, sizeof text, "%d", digits);
  else std::snprintf(text, sizeof text, "%dG", digits);
  NumFormat::Parse(out, text);
}

bool CSpinEdit::SyncText() {
  if (!format) return false;
  std::string before = format->text;
  FormatFromControls(*format);
  return before != format->text;
}

}  // namespace kv
