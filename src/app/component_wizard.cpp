/*
 * Runs the wizard that describes a new component, and enters a model file in the libraries. The
 * nine pages share the sheet's NewComponent: each stores its part on Next, and later pages depend
 * on the kind chosen early on. A page handler returns 0 for the next page in order, -1 to stay, or
 * a page id to jump, by which kinds without a file pass over the File and Assign pages.
 * RunAddPartWizard hands the result out only on Finish. AddLibraryFile is a separate step that
 * copies the file if asked and has AddToMasterLibrary name it; both return 0 or 16000 plus a
 * system error code.
 */
#include "app/component_wizard.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/component_lists.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/shape.h"
#include "circuit/shape_library.h"
#include "core/file_paths.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "core/run_memory.h"
#include "core/text_helpers.h"
#include "core/text_stream.h"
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

// Either kind of slash ends the folder part, so a path written for another system is split as
// well.
std::string FileNameOf(const std::string& path) {
  const size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

// The separator itself is dropped: "lib/a.lib" gives "lib", and a bare file name gives an empty
// string.
std::string FolderOf(const std::string& path) {
  const size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? std::string() : path.substr(0, sep);
}

// A string-table text with every "%s" given the same name.
std::string Formatted(UINT id, const std::string& name) {
  std::string text = LoadString(id), out;
  // A "%" before any other letter is copied as it stands, and the inserted name is not scanned
  // again.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      out += name;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The last file named on the File page while the program runs.
std::string& LastFile() {
  static RunMemory<std::string> file;
  return *file;
}

class CompNewSheet;

// A page of the wizard: it works on the sheet's definition.
class CompNewPage : public CPropertyPage2 {
 public:
  explicit CompNewPage(UINT templateId) : CPropertyPage2(templateId) {}
  CompNewSheet& Wizard() const;
  ComponentDef& Def() const;
  // Asks the kind anew each time, so the route through the pages follows a kind changed after
  // going back.
  bool NeedsFile() const { return KindNeedsFile(Def().Kind); }
};

class CompNewSheet : public CPropertySheet2 {
 public:
  explicit CompNewSheet(CWnd* parent) : CPropertySheet2(LoadString(12613), nullptr, parent, nullptr) {
    SetWizardMode();
    // The kind the Definition page selects when it is first shown.
    built.def.Kind = kKindSubckt;
  }
  NewComponent built;
};

// The cast is unchecked, so these pages may only be added to a CompNewSheet. It stands below that
// class because it needs the complete type.
CompNewSheet& CompNewPage::Wizard() const { return *static_cast<CompNewSheet*>(Sheet()); }
ComponentDef& CompNewPage::Def() const { return Wizard().built.def; }

class NamePage : public CompNewPage {
 public:
  NamePage() : CompNewPage(kCwNamePage) {}
  bool OnSetActive() override {
    Sheet()->SetWizardButtons(PSWIZB_NEXT);
    SetDlgItemText(kCwName, Def().Name);
    return true;
  }
  LRESULT OnWizardNext() override {
    const std::string name = TrimmedCopy(GetDlgItemText(kCwName));
    if (name.empty()) {
      ReportMessage("PE", this, 12617);
      return -1;
    }
    // The name found is compared once more, so only an identical spelling, case included, is
    // refused.
    if (const ComponentDef* other = FindComponentDef(name); other && other->Name == name) {
      ReportMessage("PE", this, 13621);
      return -1;
    }
    Def().Name = name;
    return 0;
  }
};

class DefinitionPage : public CompNewPage {
 public:
  DefinitionPage() : CompNewPage(kCwDefinitionPage) {}
  bool OnInitDialog() override {
    CompNewPage::OnInitDialog();
    FillDefinitionList(GetDlgItem(kCwKinds));
    return true;
  }
  bool OnSetActive() override {
    Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    CControl* list = GetDlgItem(kCwKinds);
    // The row is found by the kind it carries, so the order and wording of the list do not matter.
    for (int i = 0; list && i < list->GetCount(); ++i)
      if (list->GetItemData(i) == Def().Kind) list->SetCurSel(i);
    return true;
  }
  LRESULT OnWizardNext() override {
    CControl* list = GetDlgItem(kCwKinds);
    if (!list || list->GetCurSel() < 0) return -1;
    Def().Kind = int(list->GetItemData(list->GetCurSel()));
    // The shapes offered later depend on the kind, so an earlier choice is dropped, even when the
    // same kind is confirmed again.
    Def().ShapeRef = nullptr;
    return NeedsFile() ? 0 : LRESULT(kCwShapePage);
  }
};

class FilePage : public CompNewPage {
 public:
  FilePage() : CompNewPage(kCwFilePage) {}
  bool OnInitDialog() override {
    CompNewPage::OnInitDialog();
    SetDlgItemText(kCwFile, LastFile());
    SetDlgItemText(kCwCopyFile, "Copy the above file to the library directory " + FirstLibraryFolder());
    CheckDlgButton(kCwCopyFile, 1);
    return true;
  }
  bool OnSetActive() override {
    Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    const int kind = Def().Kind;
    SetDlgItemText(kCwFileLabel, kind == kKindSubckt  ? LoadString(12614)
                                 : kind == kKindMacro ? LoadString(12616)
                                 : KindHasModel(kind) ? LoadString(12615)
                                                      : std::string());
    // Setting the text from code need not be relied on to report a change, so the check box is
    // brought up to date here too.
    EnableCopy();
    return true;
  }
  void EnableCopy() { EnableDlgItem(kCwCopyFile, !GetDlgItemText(kCwFile).empty()); }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kCwFile && code == EN_CHANGE) {
      EnableCopy();
      return true;
    }
    if (id == kCwBrowse && code == BN_CLICKED) {
      std::string name = GetDlgItemText(kCwFile);
      if (BrowseForAttributeFile(this, name, Def().Kind)) SetDlgItemText(kCwFile, name);
      EnableCopy();
      return true;
    }
    return CompNewPage::OnCommand(wParam, lParam);
  }
  LRESULT OnWizardNext() override {
    const std::string name = TrimmedCopy(GetDlgItemText(kCwFile));
    LastFile() = name;
    NewComponent& built = Wizard().built;
    built.file = name;
    built.copyFile = IsDlgButtonChecked(kCwCopyFile) != 0;
    ComponentDef& d = Def();
    // The pins are built afresh on each Next, so none stay from a file named before the user came
    // back to this page.
    d.Data1 = d.Data2 = 0;
    d.SetPinCount(0);
    // A file is not required here: without one the component goes on with no pins.
    if (name.empty()) return 0;
    if (d.Kind == kKindSubckt) {
      // The subcircuit's nodes are the pins; the component keeps its name.
      const std::string header = ReadSubcktHeader(name, d.Name);
      if (!header.empty()) {
        // The name is put back after parsing, so the spelling typed on the Name page stays. A
        // header that is not found leaves the component without pins and does not stop the wizard.
        const std::string keep = d.Name;
        d.ParseMacroHeader(header);
        d.Name = keep;
      }
      return 0;
    }
    const std::string path = MakeLibraryFileName(name);
    // FileExists returns 0 when the file is there and otherwise an error code, which picks the
    // message text from 16000 on.
    if (int e = FileExists(path); e != 0) {
      SetErrorFileName(path.c_str());
      ReportMessage("PEM", this, 16000 + e, "File", path.c_str());
      return -1;
    }
    return 0;
  }
};

class ShapePage : public CompNewPage {
 public:
  ShapePage() : CompNewPage(kCwShapePage) {}
  ComponentListView view;
  bool OnInitDialog() override {
    CompNewPage::OnInitDialog();
    view.Attach(dynamic_cast<CListCtrl*>(GetDlgItem(kCwShapes)), ComponentListView::Mode::Shapes);
    return true;
  }
  bool OnSetActive() override {
    Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    // The shapes of similar parts: the first definition of each real shape
    // that has the same kind (a subcircuit: the same pins).
    const ComponentDef& d = Def();
    // The marks are shared by all definitions and shapes, so leftovers from another list would put
    // wrong rows into this one.
    ClearComponentAndShapeMarks();
    ComponentDef* first = nullptr;
    bool chosen = false;
    for (auto& lib : Libraries().componentLibraries)
      for (auto& other : lib->definitions) {
        Shape* s = other->ShapeRef;
        if (!s || IsAutoMacroShape(s) || s->useMark || other->Kind != d.Kind) continue;
        if (d.Kind == kKindSubckt && !d.HasSamePins(*other)) continue;
        s->useMark = true;
        // A count of 1 gives the definition a row; 2 also selects that row.
        other->UseCount = 1;
        if (!first) first = other.get();
        if (s == d.ShapeRef) {
          other->UseCount = 2;
          chosen = true;
        }
      }
    // With no earlier choice among the rows, the first one is selected, so Next takes a shape even
    // if the user picks nothing.
    if (first && !chosen) first->UseCount = 2;
    if (first) view.FillMarked(false);
    else view.FillShapes();
    // The rows are built by now, so the shared marks can be cleared for the next user.
    ClearComponentAndShapeMarks();
    return true;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kCwShowAll && HIWORD(wParam) == BN_CLICKED) {
      view.FillShapes();
      return true;
    }
    return CompNewPage::OnCommand(wParam, lParam);
  }
  // Takes back the jump made by the Definition page, so a kind without a file does not land on the
  // File page.
  LRESULT OnWizardBack() override { return NeedsFile() ? kCwFilePage : kCwDefinitionPage; }
  LRESULT OnWizardNext() override {
    ComponentDef& d = Def();
    // The placeholder goes in first and stays if no row is selected.
    d.SetShape(MissingShape());
    // The cast holds because the view was attached in Shapes mode, where rows carry shapes and not
    // definitions.
    if (auto* shape = static_cast<Shape*>(view.Selected())) d.SetShape(shape);
    if (d.Kind != kKindSubckt || d.ShapeRef == MissingShape()) return 0;
    // A subcircuit of that shape and the same pins places the pins: each
    // pin takes the place of the pin of its name, so the pins keep the
    // order of the subcircuit's nodes.
    for (auto& lib : Libraries().componentLibraries)
      for (auto& other : lib->definitions)
        if (other->Kind == kKindSubckt && other->ShapeRef == d.ShapeRef && d.HasSamePins(*other)) {
          // Matching goes by name, not position: if this part has IN, OUT and the other OUT, IN,
          // pin 0 takes its place from the other's pin 1.
          for (int i = 0; i < d.PinCount(); ++i) {
            const int from = other->FindPinByName(d.GetPinName(i));
            if (from < 0) continue;
            ComponentPin& pin = d.Pins[size_t(i)];
            const ComponentPin& source = other->Pins[size_t(from)];
            pin.X = source.X, pin.Y = source.Y, pin.LabelX = source.LabelX, pin.LabelY = source.LabelY;
          }
          for (int k = 0; k < 4; ++k) d.LabelOffset[k] = other->LabelOffset[k];
          // The first fitting subcircuit settles the places; later ones are not looked at.
          return 0;
        }
    return 0;
  }
};

class MemoPage : public CompNewPage {
 public:
  MemoPage() : CompNewPage(kCwMemoPage) {}
  bool OnSetActive() override {
    Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    SetDlgItemText(kCwMemo, Def().Memo);
    return true;
  }
  LRESULT OnWizardNext() override {
    Def().Memo = GetDlgItemText(kCwMemo);
    return 0;
  }
};

class PalettePage : public CompNewPage {
 public:
  PalettePage() : CompNewPage(kCwPalettePage) {}
  bool OnInitDialog() override {
    CompNewPage::OnInitDialog();
    FillPaletteList(GetDlgItem(kCwPalettes));
    // Set once when the page is made, not each time it is shown, so a choice survives going back
    // and forth.
    if (CControl* list = GetDlgItem(kCwPalettes)) list->SetCurSel(0);
    return true;
  }
  bool OnSetActive() override {
    Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return true;
  }
  LRESULT OnWizardNext() override {
    CControl* list = GetDlgItem(kCwPalettes);
    // No selection counts as 0, which belongs to no palette.
    const int palette = list && list->GetCurSel() >= 0 ? int(list->GetItemData(list->GetCurSel())) : 0;
    // Only the palette bits are replaced; the display bits in the same mask stay as they are.
    Def().Mask = uint16_t((Def().Mask & ~kMaskPalette) | palette);
    return 0;
  }
};

class DisplayPage : public CompNewPage {
 public:
  DisplayPage() : CompNewPage(kCwDisplayPage) {}
  // Pairs each check box with its mask bit; OnWizardNext walks this table, so a box added here is
  // stored without further code.
  static constexpr struct {
    UINT id;
    uint16_t bit;
  } kBoxes[] = {{12318, kMaskShowPart},  {12319, kMaskShowValue}, {12320, kMaskShowModel},
                {12331, kMaskPinNames}, {12332, kMaskPinNumbers}};
  bool OnInitDialog() override {
    CompNewPage::OnInitDialog();
    CheckDlgButton(12318, 1);
    return true;
  }
  bool OnSetActive() override {
    Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    const int kind = Def().Kind;
    // A kind without a model still gets a word for the text, which is then shown disabled.
    const std::string model = KindHasModel(kind) ? KindModelAttribute(kind) : "MODEL";
    SetDlgItemText(kCwModelText, Formatted(12623, model));
    SetDlgItemText(12320, "Display " + model + " Attribute.");
    EnableDlgItem(kCwModelText, KindHasModel(kind));
    EnableDlgItem(12320, KindHasModel(kind));
    EnableDlgItem(12318, KindAllowsPartAttribute(kind));
    const std::string value = KindValueAttribute(kind);
    const bool valueShown = KindAllowsValueAttribute(kind);
    SetDlgItemText(kCwValueText, Formatted(12624, value));
    SetDlgItemText(12319, value.empty() ? std::string() : "Display " + value + " Attribute.");
    EnableDlgItem(kCwValueText, valueShown);
    EnableDlgItem(12319, valueShown);
    return true;
  }
  LRESULT OnWizardNext() override {
    ComponentDef& d = Def();
    for (const auto& box : kBoxes) {
      // A box may keep its tick after the kind has changed and disabled it, so a disabled box
      // counts as off.
      const bool on = IsDlgButtonChecked(box.id) && GetDlgItem(box.id)->IsWindowEnabled();
      d.Mask = uint16_t(on ? d.Mask | box.bit : d.Mask & ~box.bit);
    }
    // Without a file there is no name to assign, so the Assign page is passed over.
    return NeedsFile() ? 0 : LRESULT(kCwFinishPage);
  }
};

class AssignPage : public CompNewPage {
 public:
  AssignPage() : CompNewPage(kCwAssignPage) {}
  bool OnSetActive() override {
    Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    const std::string attribute = KindAssignNameAttribute(Def().Kind);
    SetDlgItemText(kCwAssignText, Formatted(12611, attribute));
    SetDlgItemText(kCwAssign, "Assign Component Name to " + attribute + ".");
    return true;
  }
  LRESULT OnWizardNext() override {
    ComponentDef& d = Def();
    // The bit is set or cleared, so unticking the box after going back takes effect.
    d.Mask = uint16_t(IsDlgButtonChecked(kCwAssign) ? d.Mask | kMaskNameToModel : d.Mask & ~kMaskNameToModel);
    return 0;
  }
};

class FinishPage : public CompNewPage {
 public:
  FinishPage() : CompNewPage(kCwFinishPage) {}
  bool OnSetActive() override {
    Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return true;
  }
  // Mirrors the jump of the Display page, which leads here directly when the kind needs no file.
  LRESULT OnWizardBack() override { return NeedsFile() ? kCwAssignPage : kCwDisplayPage; }
};

}  // namespace

// Falls back to the program's folder when no library folder is set, so callers get a folder to
// copy into either way.
std::string FirstLibraryFolder() {
  const std::vector<std::string> folders = LibraryFolders();
  return folders.empty() ? ProgramFolder() : folders.front();
}

std::string ReadSubcktHeader(const std::string& file, const std::string& name) {
  // An empty result covers every failure: no file name, a file that does not open, or no such
  // subcircuit.
  if (TrimmedCopy(file).empty() || name.empty()) return {};
  SpiceSource source;
  if (source.OpenFile(MakeLibraryFileName(file)) != 0) return {};
  // The comparison below is exact and the keyword is tested in capitals, so the wanted name is put
  // in capitals too.
  const std::string wanted = AsciiUpperString(name);
  SpiceStatement s;
  std::vector<std::string> fields;
  while (source.Read(s)) {
    // The eight characters include the blank, so a longer word that begins with .SUBCKT does not
    // match.
    if (s.text.compare(0, 8, ".SUBCKT ") != 0) continue;
    fields.clear();
    SplitSpiceFields(s.text, fields);
    // Field 0 is the keyword and field 1 the subcircuit's name; the first match in the file wins.
    if (fields.size() > 1 && fields[1] == wanted) return s.text;
  }
  return {};
}

int AddToMasterLibrary(const std::string& name) {
  const std::string file = MakeLibraryFileName(name), program = MakeLibraryFileName("nom.lib");
  const std::string user = UserMasterLibraryPath();
  // A master library must not name itself, so there is nothing to add.
  if (EqualsNoCase(file, program) || EqualsNoCase(file, user)) return 0;
  // An installed program's master library is never written, whoever runs
  // it (root too): the line goes to the user's master library, which the
  // search reads right after it.
  const std::string master = IsInReadOnlyProgramFolder(program) ? user : program;
  // The master libraries as the user sees them: the window that shows one,
  // else its file.
  const DocumentListHooks& hooks = GetDocumentListHooks();
  void* window = nullptr;
  std::string text;
  bool shownInWindow = false;
  // Both libraries are searched although only one is written, since a line in either already makes
  // the file known.
  for (const std::string& library : {program, user}) {
    void* open = FindOpenDocument(library.c_str());
    TextWindowSource* shown = open && hooks.textSourceOf ? hooks.textSourceOf(open) : nullptr;
    std::string libraryText;
    // A window's text goes before the file, because it may hold changes not yet saved.
    if (shown && shown->DirectText()) {
      libraryText = shown->DirectText();
      shownInWindow = true;
    } else {
      // A failed read is not reported: the user's library may simply not exist yet.
      ReadFileText(library, libraryText);
    }
    // Already named by a ".lib" line?
    SpiceSource source(libraryText, library);
    SpiceStatement s;
    while (source.Read(s)) {
      const int length = MatchDotKeyword(s.text.c_str(), kDotLib);
      // The name in the line is resolved against the folder of the library that holds it, so a
      // relative and a full path to the same file compare equal.
      if (length > 0 && EqualsNoCase(MakeLibraryFileName(s.text.substr(size_t(length)), FolderOf(library)), file))
        return 0;
    }
    if (library == master) {
      // Keeps the window and text of the library that will take the line; the other was only
      // searched.
      window = open;
      text = std::move(libraryText);
    }
  }
  // Or by a library the master libraries take in, at any depth (their
  // index).
  if (!shownInWindow) {
    NetlistCircuit scratch;
    int error = 0;
    scratch.AddMasterLibraries();
    if (scratch.SearchLibraries(0, file, kSearchFile, &error) == 0) return 0;
  }
  // The quotes keep a path with blanks together as one name.
  const std::string entry = ".lib \"" + name + "\"";
  // An open window takes the line into its text, which the user saves.
  if (window && hooks.appendTextLine && hooks.appendTextLine(window, entry.c_str())) return 0;
  // The new line follows the line ends already in the file, and a file without any gets a plain
  // newline.
  const char* lineEnd = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  SetErrorFileName(master.c_str());
  std::string line;
  // An unfinished last line is ended first; otherwise the entry would run on from it.
  if (!text.empty() && text.back() != '\n') line += lineEnd;
  line += entry + lineEnd;
  // Only the user's folder is created when absent; the program's is taken as it is.
  if (master == user)
    if (int e = CreateFolders(FolderOf(user))) return 16000 + e;
  // Binary append leaves the present text alone and writes the chosen line ends unchanged.
  std::FILE* f = OpenFile(master, "ab");
  if (!f) return 16000 + (errno ? errno : EACCES);
  const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  // Buffered data may fail to reach the disk only at closing, so both results count. The file is
  // closed even after a short write.
  const bool closed = std::fclose(f) == 0;
  return written && closed ? 0 : 16000 + (errno ? errno : EIO);
}

int AddLibraryFile(const std::string& name, bool copy) {
  const std::string full = MakeLibraryFileName(name);
  const std::string bare = FileNameOf(full);
  const std::string place = ResolvePathCase(JoinPath(FirstLibraryFolder(), bare));
  const bool elsewhere = !EqualsNoCase(place, full);
  // Copies only when asked, when the file is not already in that folder, and when no file of that
  // name is there.
  if (copy && elsewhere && FileExists(place) != 0) {
    // Copied beside the other model files; a file of that name there stays.
    std::string text;
    // Set again before each step, so a message names the file that failed: first the source, then
    // the target.
    SetErrorFileName(full.c_str());
    if (int e = ReadFileText(full, text)) return 16000 + e;
    SetErrorFileName(place.c_str());
    if (int e = CreateFolders(FirstLibraryFolder())) return 16000 + e;
    std::FILE* f = OpenFile(place, "wb");
    if (!f) return 16000 + (errno ? errno : EACCES);
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !written) {
      // The error code is saved first, because removing the file can change errno.
      const int e = errno ? errno : EIO;
      // A partial copy must not stay: the next attempt would find it in place and keep it.
      RemoveFile(place);
      return 16000 + e;
    }
  }
  // A file in the library folder is entered by its bare name, so "/tmp/x.lib" becomes "x.lib" when
  // copied and keeps its full path when not.
  return AddToMasterLibrary(copy || !elsewhere ? bare : full);
}

bool RunAddPartWizard(CWnd* parent, NewComponent& out) {
  // The sheet and pages are locals that must last through DoModal; the pages, declared later, are
  // destroyed before the sheet.
  CompNewSheet sheet(parent);
  NamePage name;
  DefinitionPage definition;
  FilePage file;
  ShapePage shape;
  MemoPage memo;
  PalettePage palette;
  DisplayPage display;
  AssignPage assign;
  FinishPage finish;
  // This order is the one a handler's 0 follows, so moving a page changes where Next leads.
  for (CPropertyPage* p : std::initializer_list<CPropertyPage*>{&name, &definition, &file, &shape, &memo, &palette,
                                                                 &display, &assign, &finish})
    sheet.AddPage(p);
  // Any other ending leaves out untouched, so the caller's data is only replaced by a finished
  // component.
  if (sheet.DoModal() != int(ID_WIZFINISH)) return false;
  out = std::move(sheet.built);
  return true;
}

}  // namespace kv
