/*
 * Expands "$" macros in header and title texts and lays out three-part header lines.
 * WriteHeaderLines expands the left, centre and right texts once, then lets ComposeLine merge
 * their k-th lines until none has one left. The Expand functions build on each other, and all of
 * them rest on ReplaceMacro, so the order of the replacements matters wherever one name begins
 * with another.
 */
#include "ui/page_text.h"

#include <cctype>

#include "core/program_version.h"
#include "core/message_texts.h"
#include "core/text_stream.h"
#include "core/value_lists.h"

namespace kv {

namespace {

constexpr int kAnalysisNameIds = 13983;  // "Transient Analysis", "AC Analysis", "DC Analysis"

std::string LineOf(const std::string& text, int k) {
  size_t start = 0;
  for (int i = 0; i < k; ++i) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string::npos) return std::string(1, '\0');
    start = nl + 1;
  }
  if (start >= text.size()) return std::string(1, '\0');
  const size_t nl = text.find('\n', start);
  return text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
}

}  // namespace

// The name must not be empty: it would match everywhere and the search would never get nearer the
// end.
void ReplaceMacro(std::string& text, const std::string& name, const std::string& value) {
  size_t pos = 0;
  while (pos + name.size() <= text.size()) {
    bool match = true;
    for (size_t i = 0; i < name.size() && match; ++i)
      match = std::tolower(static_cast<unsigned char>(text[pos + i])) ==
              std::tolower(static_cast<unsigned char>(name[i]));
    if (!match) {
      ++pos;
      continue;
    }
    text.replace(pos, name.size(), value);
    pos += value.size();
  }
}

ProfileNames& GetProfileNames() {
  static ProfileNames names;
  return names;
}

std::string ExpandCommonMacros(const std::string& text, const std::string& fileName) {
  std::string out = text;
  ReplaceMacro(out, "$kv", std::string("Kirvane ") + kProgramVersion);
  // Without a "$" left nothing can match, so the date and time need not be formatted.
  if (out.find('$') == std::string::npos) return out;
  char buffer[64];
  ReplaceMacro(out, "$date", FormatLocaleDate(buffer, sizeof buffer));
  ReplaceMacro(out, "$time", FormatLocaleTime(buffer, sizeof buffer));
  ReplaceMacro(out, "$user", GetProfileNames().user);
  ReplaceMacro(out, "$company", GetProfileNames().company);
  std::string base = fileName;
  const size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  // "$nameext" goes first, or "$name" would match its beginning and leave "ext" behind. For
  // "dir/amp.v2.cir" the two give "amp.v2.cir" and "amp", the name ending at the first dot.
  ReplaceMacro(out, "$nameext", base);
  ReplaceMacro(out, "$name", base.substr(0, base.find('.')));
  return out;
}

std::string ExpandPageMacros(const std::string& text, const std::string& fileName, int page, int lastPage) {
  std::string out = text;
  ReplaceMacro(out, "$page", std::to_string(page));
  ReplaceMacro(out, "$maxpage", std::to_string(lastPage));
  return ExpandCommonMacros(out, fileName);
}

std::string ExpandTitleField(const std::string& text, const std::string& pageName, const std::string& fileName,
                             int page, int lastPage, int sheet, int lastSheet, bool oneTitle) {
  std::string out = text;
  // Has to precede "$page", which would otherwise replace the start of "$pagename". Macros inside
  // the page name itself are expanded by the calls that follow.
  ReplaceMacro(out, "$pagename", pageName);
  out = ExpandPageMacros(out, fileName, page, lastPage);
  ReplaceMacro(out, "$sheet", oneTitle ? std::string("n\\a") : std::to_string(sheet));
  ReplaceMacro(out, "$maxsheet", oneTitle ? std::string("n\\a") : std::to_string(lastSheet));
  return out;
}

std::string PageText::ExpandAnalysisText(const std::string& text, const std::string& fileName, bool monteCarlo,
                                         int analysis) {
  std::string out = text;
  // Any other analysis number leaves "$analysis" standing in the text.
  if (analysis >= 0 && analysis <= 2) {
    std::string name = MessageTextWithoutSeverity(LoadStringText(kAnalysisNameIds + analysis));
    if (monteCarlo) name = "Monte Carlo " + name;
    ReplaceMacro(out, "$analysis", name);
  }
  out = ExpandCommonMacros(out, fileName);
  if (out.size() > 1000) out.resize(1000);
  return out;
}

// Writes the texts over a row of blanks, so where they overlap the later one wins. In 20 columns
// "ab" starts at 0, a centred "mid1" at (20 - 4) / 2 = 8 and a right "xyz" at 17. An existing but
// empty line still counts as found, which keeps blank header lines.
bool PageText::ComposeLine(std::string& out, int width, int k, const std::string texts[3]) {
  out.assign(size_t(width > 0 ? width : 0), ' ');
  bool any = false;
  for (int t = 0; t < 3; ++t) {
    std::string line = LineOf(texts[t], k);
    if (line.size() == 1 && line[0] == '\0') continue;
    any = true;
    if (int(line.size()) > width) line.resize(size_t(width));
    const int length = int(line.size());
    const int at = t == 0 ? 0 : t == 1 ? (width - length) / 2 : width - length;
    out.replace(size_t(at), size_t(length), line);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return any;
}

int PageText::WriteHeaderLines(CTextStream& stream, const std::string& fileName, bool monteCarlo, int analysis,
                               int width) const {
  const std::string texts[3] = {ExpandAnalysisText(left, fileName, monteCarlo, analysis),
                                ExpandAnalysisText(centre, fileName, monteCarlo, analysis),
                                ExpandAnalysisText(right, fileName, monteCarlo, analysis)};
  std::string line;
  // Stops at the first k for which no text has a line, or at the first print error.
  for (int k = 0; ComposeLine(line, width, k, texts); ++k)
    if (int e = stream.Print("%s\n", line.c_str())) return e;
  return stream.error;
}

}  // namespace kv
