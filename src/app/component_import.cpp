/*
 * Turns the top-level subcircuits of a SPICE file into component definitions of one group, through
 * a wizard of three pages: choice of the file, optional renaming inside that file, then the
 * import. The file name and suffix pass between the pages through Choices(), the target library
 * and group through the sheet. The last page runs one Import pass twice: as a preview when the
 * page opens, which only writes status lines, and again on Finish, which reads the chosen
 * templates back out of those lines. The preview therefore has to come first, and the wording of
 * its lines is part of the data flow.
 */
#include "app/component_import.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/component_lists.h"
#include "app/component_wizard.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/shape.h"
#include "core/file_paths.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "core/run_memory.h"
#include "core/safe_save.h"
#include "core/text_helpers.h"
#include "libraries/component_info.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_text.h"
#include "netlist/spice_text.h"
#include "platform/files.h"
#include "platform/list_ctrl.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "platform/resource_registry.h"
#include "ui/dialog_bases.h"
#include "ui/file_dialogs.h"

namespace kv {

using namespace kv::platform;

namespace {

// A component whose memo is this text, in any case, is refused as a template by IsTemplateFor.
constexpr const char* kCheckShapeMemo = "Should check for right shape";

// Both kinds of separator count, so "a/b\c.lib" gives "c.lib"; a path that ends in a separator
// gives an empty name.
std::string FileNameOf(const std::string& path) {
  const size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

// Runs of blanks squeezed to one, blanks at the ends dropped.
std::string Squeezed(const std::string& text) {
  std::string out;
  // Only the space character is squeezed; a tab inside the text stays.
  for (char c : TrimmedCopy(text))
    if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
  return out;
}

// The code is a message number or, for a system error, kErrnoBase plus the errno value; callers
// add the base themselves.
std::string ErrorText(int code) {
  char buffer[600];
  GetErrorText(buffer, sizeof buffer, &code);
  return MessageTextWithoutSeverity(buffer);
}

// The length is tested first because the subtraction would wrap around for a text shorter than the
// ending. An empty ending matches every text.
bool EndsWithNoCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && EqualsNoCase(text.substr(text.size() - end.size()), end);
}

// The characters a subcircuit name may run through when a suffix is added: in "AMP(1" the name
// stops after "AMP". The cast is needed because isspace is undefined for negative char values.
bool IsNameChar(char c) {
  return !std::isspace(static_cast<unsigned char>(c)) && c != '(' && c != ')' && c != ',' && c != '=' && c != ';';
}

// The first word of a statement ends a ".ENDS" or ".SUBCKT" keyword.
bool StartsWithKeyword(const std::string& upper, const char* keyword) {
  const size_t n = std::char_traits<char>::length(keyword);
  // The keyword must be the whole first word, so ".ENDSX" is no ".ENDS". The comparison respects
  // case and expects text that is already in upper case.
  return upper.compare(0, n, keyword) == 0 && (upper.size() == n || std::isspace(static_cast<unsigned char>(upper[n])));
}

// The process-lifetime choices of the pages.
struct ImportChoices {
  std::string file, suffix;
};
ImportChoices& Choices() {
  static RunMemory<ImportChoices> c;
  return *c;
}

// A template for a subcircuit: a "Subckt" of the same pins, with a shape
// of its own and a memo that says what it is.
bool IsTemplateFor(const ComponentDef& d, const ComponentDef& subckt) {
  // The memo test also keeps the import's own results out: Import clears the memo of each
  // component it adds, so one added a moment ago does not become the template of the next
  // subcircuit.
  return d.Kind == kKindSubckt && d.ShapeRef && d.ShapeRef != MissingShape() && !d.Memo.empty() &&
         !EqualsNoCase(d.Memo, kCheckShapeMemo) && d.HasSamePins(subckt);
}

// The chooser of a subcircuit's template, with the Info window beside it
// showing the subcircuit in its file (`position`: its statement's byte).
class TemplateDialog : public CDialog2 {
 public:
  TemplateDialog(CWnd* parent, const std::string& name, const std::string& file, long position)
      : CDialog2(kCiTemplateDialog, nullptr, parent), name_(name), file_(file), position_(position) {}
  // Stays null unless the dialog ends with OK on a selected row; the caller takes null as "skip
  // this subcircuit".
  ComponentDef* chosen = nullptr;
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    SetWindowText("Choose a Template for " + name_);
    // Components mode stores ComponentDef pointers in the rows, which is what lets OnOK cast the
    // selection. The rows come from the use counts ChooseTemplate has just set, so these must not
    // be cleared before the dialog has filled its list. The extra "Unknown" row stands for
    // MissingComponent().
    view_.Attach(dynamic_cast<CListCtrl*>(GetDlgItem(kCiTemplates)), ComponentListView::Mode::Components);
    view_.FillMarked(true);
    // Remembered before the window is opened, so that OnDestroy closes it only if it was not open
    // already.
    infoWasOpen_ = IsInfoWindowOpen();
    if (OpenInfoWindow(this)) {
      // Right of the chooser, down to the bottom of the work area.
      CWnd* info = InfoWindow();
      const CRect me = GetWindowRect(), r = info->GetWindowRect(), work = GetWorkArea();
      info->MoveWindow(me.right, work.bottom - r.Height(), r.Width(), r.Height());
      ShowInfo(LibraryTextInfo(file_, position_, "Info: " + name_));
    }
    return true;
  }
  void OnOK() override {
    chosen = static_cast<ComponentDef*>(view_.Selected());
    CDialog2::OnOK();
  }
  void OnDestroy() override {
    if (!infoWasOpen_) CloseInfoWindow();
    CDialog2::OnDestroy();
  }

 private:
  std::string name_, file_;
  long position_;
  bool infoWasOpen_ = false;
  ComponentListView view_;
};

// The template a subcircuit takes: one the user preferred before for these
// pins, the only candidate, or the user's choice among several (none when
// the chooser is cancelled).
ComponentDef* ChooseTemplate(CWnd* parent, const ComponentDef& subckt, ComponentDef* preset, const std::string& file,
                             long position) {
  // The marks decide what the chooser lists: a shape's useMark says it is already represented, a
  // component's UseCount of 1 gives it a row and 2 also selects that row. Every way out clears
  // them again.
  ClearComponentAndShapeMarks();
  int candidates = 0;
  ComponentDef* only = nullptr;
  for (auto& lib : Libraries().componentLibraries)
    for (auto& d : lib->definitions) {
      if (!IsTemplateFor(*d, subckt)) continue;
      // Import sets this flag on a template once it has been taken, so a later subcircuit with the
      // same pins gets it without a question. The first flagged one in library order wins.
      if (d->MatchFlag) {
        ClearComponentAndShapeMarks();
        return d.get();
      }
      // Components that share a shape would look the same in the chooser, so the first one stands
      // for them all: three matches of which two share a shape count as two candidates.
      if (d->ShapeRef->useMark) continue;
      d->ShapeRef->useMark = true;
      d->UseCount = 1;
      only = d.get();
      ++candidates;
    }
  ComponentDef* result = preset;
  if (candidates == 1) {
    result = only;
  } else if (candidates > 1) {
    // Selects the preset's row. It also gives the preset a row when it was passed over above
    // because an earlier component has the same shape.
    preset->UseCount = 2;
    TemplateDialog chooser(parent, subckt.Name, file, position);
    result = chooser.DoModal() == IDOK ? chooser.chosen : nullptr;
  }
  ClearComponentAndShapeMarks();
  return result;
}

// The subcircuit's own pins in the order of its nodes, each placed where
// the template has the pin of its name.
void PlacePinsLike(ComponentDef& d, const ComponentDef& subckt, const ComponentDef& from) {
  // The pins are replaced as a whole because their order must follow the subcircuit's nodes, not
  // the template. With nodes OUT IN and a template whose pins are IN OUT, the result lists OUT
  // first, drawn where the template has its OUT.
  d.Pins = subckt.Pins;
  for (int i = 0; i < d.PinCount(); ++i) {
    const int at = from.FindPinByName(d.GetPinName(i));
    // A pin name the template lacks keeps the position it has in the subcircuit.
    if (at < 0) continue;
    const ComponentPin& p = from.Pins[size_t(at)];
    ComponentPin& q = d.Pins[size_t(i)];
    q.X = p.X, q.Y = p.Y, q.LabelX = p.LabelX, q.LabelY = p.LabelY;
  }
}

// Holds what the pages share during one run. The library and group are references to the caller's
// objects and must outlive the sheet.
class ImportSheet : public CPropertySheet2 {
 public:
  ImportSheet(CWnd* parent, ComponentLibrary& lib, ComponentGroup& group)
      : CPropertySheet2(LoadString(13003), nullptr, parent, nullptr), library(lib), target(group) {
    SetWizardMode();
  }
  ComponentLibrary& library;
  ComponentGroup& target;
  // Set only by the finishing pass when a component has really been stored; it becomes the result
  // of RunComponentImport.
  bool added = false;
  // Taken from the check box when the first page is left, and used on Finish when the file is
  // registered.
  bool copyFile = true;
};

class ImportPage : public CPropertyPage2 {
 public:
  using CPropertyPage2::CPropertyPage2;
  // The cast holds because RunComponentImport adds these pages to an ImportSheet and to nothing
  // else.
  ImportSheet& Wizard() const { return *static_cast<ImportSheet*>(Sheet()); }
  // A page without a status list drops the line silently.
  void Status(const std::string& line) {
    if (CControl* list = GetDlgItem(kCiStatus)) list->AddString(line);
  }
};

class FilePage : public ImportPage {
 public:
  FilePage() : ImportPage(kCiFilePage) {}
  bool OnInitDialog() override {
    ImportPage::OnInitDialog();
    SetDlgItemText(kCiFile, Choices().file);
    SetDlgItemText(kCiCopy, "Copy the above file to the library directory " + FirstLibraryFolder());
    // The box starts checked on each run; unlike the file name, this choice is not remembered.
    CheckDlgButton(kCiCopy, 1);
    return true;
  }
  bool OnSetActive() override {
    Sheet()->SetWizardButtons(PSWIZB_NEXT);
    return true;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kCiBrowse && HIWORD(wParam) == BN_CLICKED) {
      std::string name = GetDlgItemText(kCiFile);
      const std::string folder = FirstLibraryFolder();
      if (FileSaveDialog(this, folder.c_str(), name, 10122, "Import Library", nullptr) && !name.empty())
        SetDlgItemText(kCiFile, name);
      return true;
    }
    return ImportPage::OnCommand(wParam, lParam);
  }
  LRESULT OnWizardNext() override {
    const std::string name = Squeezed(GetDlgItemText(kCiFile));
    // Stored before the checks below, so even a name that is refused is offered again at the next
    // run.
    Choices().file = name;
    Wizard().copyFile = IsDlgButtonChecked(kCiCopy) != 0;
    const std::string path = MakeLibraryFileName(name);
    int error = 0;
    // An empty name is sorted out first, with a message of its own. FileExists gives 0 for a file
    // that is there and an errno value otherwise, which needs the base added to become a message
    // code.
    if (name.empty()) error = 13025;
    else if (int e = FileExists(path)) error = kErrnoBase + e;
    if (error) {
      SetErrorFileName(path.c_str());
      if (error == 13025) ReportMessage("PE", this, error);
      else ReportMessage("PEM", this, error, "File", path.c_str());
      if (CControl* edit = GetDlgItem(kCiFile)) edit->SetFocus();
      // Returning -1 keeps the wizard on this page, with the focus in the field to correct.
      return -1;
    }
    return 0;
  }
};

// The append button rewrites the file on disk at once, before any import, and leaving the wizard
// afterwards does not undo it. Next merely stores the suffix, so a user who wants no renaming just
// passes through.
class SuffixPage : public ImportPage {
 public:
  SuffixPage() : ImportPage(kCiSuffixPage) {}
  bool OnInitDialog() override {
    ImportPage::OnInitDialog();
    SetDlgItemText(kCiSuffix, Choices().suffix);
    return true;
  }
  bool OnSetActive() override {
    Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return true;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kCiAppend && HIWORD(wParam) == BN_CLICKED) {
      Choices().suffix = Squeezed(GetDlgItemText(kCiSuffix));
      // Emptied first, so the list shows the outcome of the latest press only.
      if (CControl* list = GetDlgItem(kCiStatus)) list->ResetContent();
      for (const std::string& line : AppendSubcktSuffix(MakeLibraryFileName(Choices().file), Choices().suffix))
        Status(line);
      return true;
    }
    return ImportPage::OnCommand(wParam, lParam);
  }
  LRESULT OnWizardNext() override {
    Choices().suffix = Squeezed(GetDlgItemText(kCiSuffix));
    return 0;
  }
};

class ReadinPage : public ImportPage {
 public:
  ReadinPage() : ImportPage(kCiImportPage) {}
  bool OnSetActive() override {
    Sheet()->SetWizardButtons(PSWIZB_FINISH);
    // The preview has to run here, because Finish takes the templates from the status lines it
    // leaves.
    Import(false);
    return true;
  }
  bool OnWizardFinish() override {
    Import(true);
    return true;
  }
  void Import(bool apply);

 private:
  // The template each subcircuit took in the preview, by its status line.
  std::string TemplateShown(const std::string& name) const;
};

std::string ReadinPage::TemplateShown(const std::string& name) const {
  // Must match the line Import writes in the preview, down to the leading blank. The " using "
  // after the name keeps a search for AMP from stopping at the line of AMP2.
  const std::string start = " Added " + name + " using ";
  CControl* list = GetDlgItem(kCiStatus);
  for (int i = 0; list && i < list->GetCount(); ++i) {
    const std::string line = list->GetItemText(i);
    if (line.compare(0, start.size(), start) == 0) return line.substr(start.size());
  }
  // No such line means the subcircuit was skipped in the preview.
  return {};
}

// One pass over the file for both purposes. With `apply` false it asks for templates and reports
// but leaves the library as it is; with `apply` true it asks nothing, writes no status and stores
// the components.
void ReadinPage::Import(bool apply) {
  if (!apply)
    if (CControl* list = GetDlgItem(kCiStatus)) list->ResetContent();
  ImportSheet& wizard = Wizard();
  ComponentLibrary& lib = wizard.library;
  const std::string path = MakeLibraryFileName(Choices().file);
  // A subcircuit that is called anywhere in the file is taken for an inner building block and not
  // imported. If AMP contains "X1 A B BUF", AMP becomes a component and BUF does not.
  const std::vector<std::string> called = CollectCalledSubckts(path);
  SpiceSource source;
  // Only the preview reports a file that cannot be opened; the finishing pass then ends without
  // adding or registering anything.
  if (int e = source.OpenFile(path)) {
    if (!apply) Status(ErrorText(kErrnoBase + e));
    return;
  }
  // Flags left from elsewhere would pass for templates the user preferred in this run, so they are
  // cleared before the pass and again after it.
  ClearComponentMatchFlags();
  int level = 0, subckts = 0, already = 0, added = 0, skipped = 0;
  bool endsOutside = false;
  std::string endsLine;
  SpiceStatement s;
  while (source.Read(s)) {
    const std::string t = TrimmedCopy(s.text);
    if (StartsWithKeyword(t, ".ENDS")) {
      // Only the first ".ENDS" without an open subcircuit is kept for the report.
      if (level == 0 && !endsOutside) {
        endsOutside = true;
        endsLine = t;
      }
      if (level > 0) --level;
      continue;
    }
    if (!StartsWithKeyword(t, ".SUBCKT")) continue;
    // Nested definitions are counted but not imported. For .SUBCKT A, .SUBCKT B, .ENDS, .ENDS the
    // level goes 1, 2, 1, 0, and only A gets past this line.
    if (level++ != 0) continue;
    ComponentDef subckt;
    subckt.Kind = kKindSubckt;
    if (subckt.ParseMacroHeader(t) != 0) break;
    bool calledByOthers = false;
    for (const std::string& c : called) calledByOthers = calledByOthers || EqualsNoCase(c, subckt.Name);
    if (calledByOthers) continue;
    ++subckts;
    if (FindComponentDef(subckt.Name)) {
      ++already;
      continue;
    }
    ComponentDef* preset = nullptr;
    // The first fitting component of the target library is the preset. Without one the subcircuit
    // becomes a generic component and no chooser appears; with one, ChooseTemplate looks through
    // the other libraries as well.
    for (auto& d : lib.definitions)
      if (!preset && IsTemplateFor(*d, subckt)) preset = d.get();
    std::unique_ptr<ComponentDef> made;
    if (preset) {
      ComponentDef* chosen = nullptr;
      if (apply) {
        // The finishing pass repeats the preview's decision by name instead of opening the chooser
        // again.
        const std::string shown = TemplateShown(subckt.Name);
        chosen = shown.empty() ? nullptr : FindComponentDef(shown);
      } else {
        chosen = ChooseTemplate(this, subckt, preset, path, s.position);
        if (chosen) Status(" Added " + subckt.Name + " using " + chosen->Name);
      }
      if (!chosen) {
        if (!apply) Status(" Skipped add for " + subckt.Name + ".");
        ++skipped;
        continue;
      }
      // Makes ChooseTemplate return this template directly for the next subcircuit with the same
      // pins.
      if (chosen != MissingComponent()) chosen->MatchFlag = 1;
      made = std::make_unique<ComponentDef>(*chosen);
      // The copy took over the template's flag, which must stay with the template alone.
      made->MatchFlag = 0;
      // The user chose "Unknown", or a template without a real shape: there are no pin places to
      // take over, so the subcircuit's pins are used as they are and the kind is set explicitly.
      if (chosen->ShapeRef == MissingShape()) {
        made->Kind = kKindSubckt;
        made->Pins = subckt.Pins;
      } else {
        PlacePinsLike(*made, subckt, *chosen);
      }
    } else {
      // Without a template the parsed header itself becomes the component, with the placeholder
      // shape.
      if (!apply) Status(" Added " + subckt.Name + " using Generic Component [Needs Work]");
      made = std::make_unique<ComponentDef>(subckt);
      made->SetShape(MissingShape());
    }
    ++added;
    // The preview stops here and drops the component it made, so the counts agree with what Finish
    // will do while the library stays unchanged.
    if (!apply) continue;
    made->Name = subckt.Name;
    made->Memo.clear();
    // The copy still carries the group of its template, which may even belong to another library.
    made->GroupId = wizard.target.GroupId;
    lib.definitions.push_back(std::move(made));
    wizard.added = true;
  }
  ClearComponentMatchFlags();
  if (!apply) {
    Status("");
    // A level above zero at the end means a ".SUBCKT" was never closed.
    if (level > 0) Status("Missing .End.");
    Status("Library " + FileNameOf(path) + " contains " + std::to_string(subckts) + " Subckt(s).");
    Status(std::to_string(added) + " component(s) have been added to " + FileNameOf(lib.Path) + ".");
    Status(std::to_string(already) + (already == 1 ? " part is" : " parts are") + " already in the library.");
    Status(std::to_string(skipped) + " component(s) have been skipped.");
    if (endsOutside)
      Status("Error " + std::string(MessageTextWithoutSeverity(LoadStringText(10931))) + " '" +
             endsLine.substr(0, 50) + "'.");
    return;
  }
  // The file is registered even when no component was added, for instance because all of them were
  // known already.
  if (int e = AddLibraryFile(Choices().file, wizard.copyFile)) ReportMessage("PE", this, e);
}

}  // namespace

// The called name is the last field before the first keyword field. "X1 IN OUT AMP PARAMS: G=2"
// has its keyword at index 3 + 1 = 4, so field 3, AMP, is taken. A file that cannot be opened
// gives an empty list.
std::vector<std::string> CollectCalledSubckts(const std::string& path) {
  std::vector<std::string> names;
  SpiceSource source;
  if (source.OpenFile(path) != 0) return names;
  SpiceStatement s;
  std::vector<std::string> fields;
  while (source.Read(s)) {
    const std::string t = TrimmedCopy(s.text);
    if (t.empty() || t[0] != 'X') continue;
    fields.clear();
    SplitSpiceFields(t, fields);
    size_t end = fields.size();
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i] == "OPTIONAL:" || fields[i] == "PARAMS:" || fields[i] == "TEXT:") {
        end = i;
        break;
      }
    // At least one field must follow the instance name; a lone "X1" names nothing.
    if (end >= 2) names.push_back(fields[end - 1]);
  }
  return names;
}

// Reads the whole file, edits each statement in its original spelling and writes the result back
// in one go. The parser supplies only the statement starts and the text used to recognise
// keywords.
std::vector<std::string> AppendSubcktSuffix(const std::string& path, const std::string& suffix) {
  std::vector<std::string> status;
  if (suffix.empty()) {
    status.push_back("Missing Suffix.");
    return status;
  }
  std::string text;
  SetErrorFileName(path.c_str());
  if (int e = ReadFileText(path, text)) {
    status.push_back(ErrorText(kErrnoBase + e));
    return status;
  }
  // A single CR LF anywhere makes every rewritten statement end in CR LF.
  const char* lineEnd = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  // The statements with their continuation lines, as the file spells them.
  SpiceSource source(text, path);
  // Runs parallel to `upper`: entry k of both belongs to the same statement, here as its byte
  // position in `text`.
  std::vector<long> starts;
  SpiceStatement s;
  std::vector<std::string> upper;
  while (source.Read(s, true)) {
    starts.push_back(s.position);
    upper.push_back(s.text);
  }
  std::string out;
  int level = 0, subckts = 0, appended = 0;
  bool endsOutside = false;
  // Inserts the suffix after the name that starts at `from` in `line`.
  auto suffixNameAt = [&](std::string& line, size_t from) -> bool {
    size_t end = from;
    while (end < line.size() && IsNameChar(line[end])) ++end;
    // A name that already ends in the suffix is left alone, so a second run with the same suffix
    // changes nothing: AMP becomes AMP_X and then stays AMP_X.
    if (end == from || EndsWithNoCase(line.substr(from, end - from), suffix)) return false;
    line.insert(end, suffix);
    return true;
  };
  // For a bare ".ENDS" this gives the end of the line, where suffixNameAt finds no name and does
  // nothing.
  auto afterKeyword = [](const std::string& line) {
    size_t i = 0;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return i;
  };
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t from = size_t(starts[k]);
    // A statement reaches up to the start of the next one, so its continuation lines come along;
    // the last one runs to the end of the file.
    const size_t to = k + 1 < starts.size() ? size_t(starts[k + 1]) : text.size();
    std::string line = TrimmedCopy(std::string_view(text).substr(from, to - from));
    const std::string u = TrimmedCopy(upper[k]);
    if (StartsWithKeyword(u, ".SUBCKT")) {
      if (level == 0) {
        ++subckts;
        if (suffixNameAt(line, afterKeyword(line))) ++appended;
      }
      ++level;
    } else if (StartsWithKeyword(u, ".ENDS")) {
      if (level == 0) {
        if (!endsOutside)
          status.push_back("Error " + std::string(MessageTextWithoutSeverity(LoadStringText(10931))) + " '" +
                           line.substr(0, std::min(line.find_first_of("\r\n"), size_t(50))) + "'.");
        endsOutside = true;
      } else {
        // Only the ".ENDS" that closes a top-level subcircuit is renamed, to keep it matching its
        // ".SUBCKT"; it is not counted as an appended suffix.
        if (level == 1) suffixNameAt(line, afterKeyword(line));
        --level;
      }
    } else if (!line.empty() && (line[0] == 'X' || line[0] == 'x')) {
      // The called name: the last field before PARAMS: or TEXT:.
      size_t i = 0, lastStart = std::string::npos;
      bool first = true;
      while (i < line.size()) {
        while (i < line.size() && (std::isspace(static_cast<unsigned char>(line[i])) || line[i] == '+')) ++i;
        if (i >= line.size()) break;
        size_t e = i;
        while (e < line.size() && !std::isspace(static_cast<unsigned char>(line[e]))) ++e;
        const std::string field = AsciiUpperString(line.substr(i, e - i));
        // Tested as a prefix, so "PARAMS:G=2" written without a blank ends the search too.
        if (field.rfind("PARAMS:", 0) == 0 || field.rfind("TEXT:", 0) == 0) break;
        // The first field is the instance's own name and never the called one. In "X1 IN OUT AMP
        // PARAMS: G=2" lastStart moves through 3, 6 and 10, and the suffix goes in at 13, after
        // AMP.
        if (!first) lastStart = i;
        first = false;
        i = e;
      }
      if (lastStart != std::string::npos) suffixNameAt(line, lastStart);
    }
    out += line + lineEnd;
  }
  if (level > 0) status.push_back("Missing .End.");
  status.push_back("Library " + FileNameOf(path) + " contains " + std::to_string(subckts) + " Subckts.");
  status.push_back(std::to_string(appended) + " suffixes appended.");
  // Written beside the file first: a failed write leaves the file as it was.
  // A library an installed program ships is never rewritten, whoever runs
  // it (root too).
  std::string temporary;
  SetErrorFileName(path.c_str());
  // For a file in a read-only program folder no temporary is even created; the error skips the
  // writing below and ends up as a status line.
  int error = IsInReadOnlyProgramFolder(path) ? kErrnoBase + EACCES : CreateSaveTemporary(path, temporary);
  if (error) {
  } else if (std::FILE* f = OpenFile(temporary, "wb")) {
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // Closing flushes the buffered rest, so a full disk may show up only here; the original is
    // replaced only after both steps have succeeded. EIO stands in when errno was not set.
    if (std::fclose(f) != 0 || !written) error = kErrnoBase + (errno ? errno : EIO);
    if (error) RemoveFile(temporary);
    else error = ReplaceWithSavedFile(temporary, path, false);
  } else {
    error = kErrnoBase + (errno ? errno : EACCES);
    RemoveFile(temporary);
  }
  if (error) status.push_back(ErrorText(error));
  else ReloadOpenDocument(path.c_str());
  return status;
}

bool RunComponentImport(CWnd* parent, ComponentLibrary& library, ComponentGroup& group) {
  ImportSheet sheet(parent, library, group);
  FilePage file;
  SuffixPage suffix;
  ReadinPage readin;
  // The order of the pages matters: the later two work on the file name the first one stores. The
  // sheet is given pointers, so the pages have to live until DoModal returns.
  sheet.AddPage(&file);
  sheet.AddPage(&suffix);
  sheet.AddPage(&readin);
  sheet.DoModal();
  // Comes from the finishing pass and not from the dialog's result, so a cancelled wizard gives
  // false.
  return sheet.added;
}

}  // namespace kv
