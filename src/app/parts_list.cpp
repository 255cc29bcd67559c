/*
 * Writes a component library out as a delimited text table and shows the result. RunPartsList
 * proposes a file name beside the library, runs the dialog, builds the text, writes it and opens
 * it in a text window, stopping at a cancel or a failed write. The dialog and the table builder
 * share one PartsListChoices: OnOK stores the controls there, and the text is built from it
 * afterwards. Lines are put together by Row, which handles delimiters and qualifiers for the
 * header and the definitions alike.
 */
#include "app/parts_list.h"

#include <cerrno>
#include <cstdio>

#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/shape.h"
#include "core/c_locale.h"
#include "core/file_paths.h"
#include "core/messages.h"
#include "core/run_memory.h"
#include "platform/dialog.h"
#include "ui/dialog_bases.h"
#include "ui/file_dialogs.h"
#include "ui/text_window.h"

namespace kv {

using namespace kv::platform;

namespace {

// The order is that of the radio buttons: entry i belongs to button kPartsListTabs + i, so ';' at
// 1 is button 1154. The dialog relies on this both when it shows and when it reads the choice.
constexpr char kDelimiters[] = {'\t', ';', ',', ' '};
constexpr char kQualifiers[] = {'"', '\'', 0};

// Builds one table line field by field. It keeps a reference to the choices, so they must outlive
// the row.
class Row {
 public:
  explicit Row(const PartsListChoices& c) : c_(c) {}
  void Text(const std::string& text) {
    Next();
    if (c_.qualifier) line_ += c_.qualifier;
    line_ += text;
    if (c_.qualifier) line_ += c_.qualifier;
  }
  // Numbers go through Bare and so carry no qualifier; %g keeps six significant digits, so 1234567
  // becomes 1.23457e+06.
  void Number(double value) {
    char buffer[64];
    FormatC(buffer, sizeof buffer, "%g", value);
    Bare(buffer);
  }
  void Bare(const std::string& text) {
    Next();
    line_ += text;
  }
  std::string Take() { return line_ + "\n"; }

 private:
  // The delimiter goes before a field, not after it, so a line has none at its end: "R1" and 5
  // with ';' give "R1";5.
  void Next() {
    if (!first_) line_ += c_.delimiter;
    first_ = false;
  }
  const PartsListChoices& c_;
  std::string line_;
  bool first_ = true;
};

// A definition's row: name, shape, kind, cost, power, memo (as chosen).
std::string Line(const ComponentDef& d, const PartsListChoices& c) {
  Row row(c);
  row.Text(d.Name);
  // Without a resolved shape the name stored in the definition is written instead.
  if (c.shape) row.Text(IsAutoMacroShape(d.ShapeRef) ? "AutoMacro" : d.ShapeRef ? d.ShapeRef->name : d.ShapeName);
  // A kind outside the table gives an empty field, which keeps the later columns in place.
  if (c.definition) row.Text(d.Kind >= 0 && d.Kind < kComponentKindCount ? ComponentKindTable[d.Kind].name : "");
  if (c.cost) row.Number(d.Cost);
  if (c.power) row.Number(d.Power);
  if (c.memo) row.Text(d.Memo);
  return row.Take();
}

// The header: the columns' names, Cost and Power without the qualifier.
std::string HeaderLine(const PartsListChoices& c) {
  // The order of the columns must stay the same as in Line, or the titles no longer match the
  // values.
  Row row(c);
  row.Text("Name");
  if (c.shape) row.Text("Shape");
  if (c.definition) row.Text("Definition");
  if (c.cost) row.Bare("Cost");
  if (c.power) row.Bare("Power");
  if (c.memo) row.Text("Memo");
  return row.Take();
}

// Climbs to the root, which has no parent and is left out: Diodes below Analog gives
// "Analog\Diodes", the root itself an empty path.
std::string GroupPath(const ComponentGroup* g) {
  std::string path;
  for (; g && g->Parent; g = g->Parent) path = g->Name + (path.empty() ? "" : "\\" + path);
  return path;
}

// A group comes before its children. An empty path, the root's, gets no heading. The rows keep the
// order of the library's definitions, not that of the names.
void GroupRows(const ComponentLibrary& lib, const ComponentGroup& g, const PartsListChoices& c, std::string& out) {
  const std::string path = GroupPath(&g);
  if (!path.empty()) {
    out += "\n";
    if (c.qualifier) out += c.qualifier;
    out += path;
    if (c.qualifier) out += c.qualifier;
    out += "\n";
  }
  for (const auto& d : lib.definitions)
    if (d->GroupId == g.GroupId) out += Line(*d, c);
  for (const auto& child : g.Children) GroupRows(lib, *child, c, out);
}

class PartsListDialog : public CDialog2 {
 public:
  PartsListDialog(CWnd* owner, const std::string& file) : CDialog2(kPartsListDialog, nullptr, owner), file(file) {}
  std::string file;
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    const PartsListChoices& c = PartsListSettings();
    SetDlgItemText(kPartsListFile, file);
    CheckRadioButton(kPartsListAll, kPartsListGroup, c.selectedGroupOnly ? kPartsListGroup : kPartsListAll);
    for (UINT i = 0; i < 4; ++i)
      if (kDelimiters[i] == c.delimiter) CheckRadioButton(kPartsListTabs, kPartsListSpaces, kPartsListTabs + i);
    for (UINT i = 0; i < 3; ++i)
      if (kQualifiers[i] == c.qualifier) CheckRadioButton(kPartsListDouble, kPartsListNone, kPartsListDouble + i);
    // This order follows the control ids from kPartsListMemo on, not the columns of the table;
    // OnOK uses the same order with pointers.
    const bool columns[] = {c.memo, c.definition, c.shape, c.cost, c.power};
    for (UINT i = 0; i < 5; ++i) CheckDlgButton(kPartsListMemo + i, columns[i]);
    return true;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kPartsListBrowse && HIWORD(wParam) == BN_CLICKED) {
      std::string name = GetDlgItemText(kPartsListFile);
      if (FileSaveDialog(this, nullptr, name, 10125, nullptr, nullptr)) SetDlgItemText(kPartsListFile, name);
      return true;
    }
    return CDialog2::OnCommand(wParam, lParam);
  }
  void OnOK() override {
    PartsListChoices& c = PartsListSettings();
    file = GetDlgItemText(kPartsListFile);
    c.selectedGroupOnly = IsDlgButtonChecked(kPartsListGroup) != 0;
    for (UINT i = 0; i < 4; ++i)
      if (IsDlgButtonChecked(kPartsListTabs + i)) c.delimiter = kDelimiters[i];
    for (UINT i = 0; i < 3; ++i)
      if (IsDlgButtonChecked(kPartsListDouble + i)) c.qualifier = kQualifiers[i];
    bool* columns[] = {&c.memo, &c.definition, &c.shape, &c.cost, &c.power};
    for (UINT i = 0; i < 5; ++i) *columns[i] = IsDlgButtonChecked(kPartsListMemo + i) != 0;
    CDialog2::OnOK();
  }
};

}  // namespace

PartsListChoices& PartsListSettings() {
  static RunMemory<PartsListChoices> choices;
  return *choices;
}

std::string PartsListText(ComponentLibrary& library, const ComponentGroup* group, const PartsListChoices& choices) {
  std::string out = HeaderLine(choices);
  if (group) {
    GroupRows(library, *group, choices, out);
    return out;
  }
  // The index must be built before the loop below reads it; this is why the library is not const.
  library.BuildIndex();
  for (const ComponentDef* d : library.Index) out += Line(*d, choices);
  return out;
}

bool RunPartsList(CWnd* owner, ComponentLibrary& library, const ComponentGroup* group) {
  std::string file = library.Path;
  const size_t dot = file.find_last_of('.');
  const size_t sep = file.find_last_of("/\\");
  // Only a dot after the last separator starts an extension: "a.b/parts" keeps its dot and becomes
  // "a.b/parts.TXT".
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) file.erase(dot);
  file += ".TXT";
  PartsListDialog dialog(owner, ProposedWritePath(file));
  if (dialog.DoModal() != IDOK) return false;
  // A null group lists the whole library, even when the dialog asked for the selected group only.
  const std::string text =
      PartsListText(library, PartsListSettings().selectedGroupOnly ? group : nullptr, PartsListSettings());
  if (!WriteReportFile(dialog.file, text)) return false;
  int openError = 0;
  OpenTextDocument(dialog.file, kOpenShow, &openError);
  return true;
}

}  // namespace kv
