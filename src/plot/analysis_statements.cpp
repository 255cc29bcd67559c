// The .TF and .SENS statements of a SPICE text kept in step with the
// transfer-function and sensitivity dialogs: the statements outside
// subcircuits are replaced by one, at the place of the first (or before
// .END, or at the end of the text).
#include <string>
#include <vector>

#include "core/run_state.h"
#include "core/text_helpers.h"
#include "netlist/spice_text.h"
#include "plot/transfer_function.h"
#include "ui/circuit_text_view.h"

namespace kv {

namespace {

bool StartsWithWord(const std::string& line, const char* word) {
  const size_t n = std::char_traits<char>::length(word);
  if (line.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(line[i])) != word[i]) return false;
  return line.size() == n || line[n] == ' ' || line[n] == '\t';
}

}  // namespace

std::string RewriteAnalysisText(const std::string& text, int code, const std::string& statement) {
  // The physical lines, CR LF or LF ended; the first is the title.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  int insertAt = -1, depth = 0;
  std::vector<int> collected;
  bool inMatch = false;  // continuation lines of a matching statement follow
  for (int i = 1; i < int(lines.size()); ++i) {
    const std::string trimmed = TrimmedCopy(lines[size_t(i)]);
    if (trimmed.empty() || trimmed[0] == '*') continue;  // comments join nothing
    if (trimmed[0] == '+') {
      if (inMatch) collected.push_back(i);
      continue;
    }
    inMatch = false;
    if (trimmed[0] != '.') continue;
    if (StartsWithWord(trimmed, ".SUBCKT")) {
      ++depth;
    } else if (StartsWithWord(trimmed, ".ENDS")) {
      if (depth > 0) --depth;
    } else if (EqualsNoCase(trimmed.c_str(), ".END")) {
      if (insertAt < 0) insertAt = i;
      break;
    } else if (depth == 0 && MatchDotKeyword(trimmed.c_str(), code)) {
      if (insertAt < 0) insertAt = i;
      collected.push_back(i);
      inMatch = true;
    }
  }
  for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
    lines.erase(lines.begin() + *it);
    if (*it < insertAt) --insertAt;
  }
  if (insertAt >= 0) {
    lines.insert(lines.begin() + insertAt, statement);
  } else {
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    lines.push_back(statement);
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

void RewriteAnalysisStatement(CCTDraw* view, int code, const std::string& statement) {
  if (!view || GetRunControl().batchMode != kBatchOff || statement.empty()) return;
  CTxtEditWnd& editor = view->textEditor;
  const std::string before = editor.GetTextCopy();
  const std::string after = RewriteAnalysisText(before, code, statement);
  if (after == before) return;
  int selStart = 0, selEnd = 0;
  editor.GetSel(selStart, selEnd);
  view->SaveTextForUndo(code == kStatementTf ? ".TF Update" : ".Sens Update");
  const bool readOnly = editor.IsReadOnly();
  if (readOnly) editor.SetReadOnly(false);
  editor.SetText(after);
  if (readOnly) editor.SetReadOnly(true);
  editor.SetSel(selStart, selEnd);
  view->OnDocumentChanged();
  if (editor.IsWindow()) editor.Invalidate();
}

}  // namespace kv
