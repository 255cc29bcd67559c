// The header texts printed around documents (the header of a numeric output
// file) and the page macros inside them ($kv, $date, $time, $user, $company,
// $nameext, $name, $analysis).
#pragma once

#include <string>

namespace kv {

class CTextStream;

// The user and company names of the INI profile, which $user and $company
// insert (empty until the profile is read).
struct ProfileNames {
  std::string user, company;
};
ProfileNames& GetProfileNames();

// Replaces every occurrence of a macro's name (any letter case) by its
// value; the inserted text is not searched again.
void ReplaceMacro(std::string& text, const std::string& name, const std::string& value);

// Replaces the common macros of a text (names matched in any case; a longer
// name before a shorter one it begins with). `fileName` is the document's
// file name with its extension.
std::string ExpandCommonMacros(const std::string& text, const std::string& fileName);

// "$page" and "$maxpage" (page numbers from 1), then the common macros.
std::string ExpandPageMacros(const std::string& text, const std::string& fileName, int page, int lastPage);
// A field of a schematic's title block: "$pagename", the page macros, then
// "$sheet" and "$maxsheet" (both "n\a" when one title serves the page).
std::string ExpandTitleField(const std::string& text, const std::string& pageName, const std::string& fileName,
                             int page, int lastPage, int sheet, int lastSheet, bool oneTitle);

// The three texts of a header (lines separated by "\n"): left, centre, right.
struct PageText {
  std::string left, centre, right;

  // "$analysis" (the name of analysis `analysis`, "Monte Carlo ..." with the
  // flag), then the common macros.
  static std::string ExpandAnalysisText(const std::string& text, const std::string& fileName, bool monteCarlo,
                                        int analysis);
  // Line k of the three texts in `width` columns; false when no text has a
  // line k.
  static bool ComposeLine(std::string& out, int width, int k, const std::string texts[3]);
  // Writes every composed line with "%s\n"; 0 or the stream's error.
  int WriteHeaderLines(CTextStream& stream, const std::string& fileName, bool monteCarlo, int analysis,
                       int width) const;
};

}  // namespace kv
