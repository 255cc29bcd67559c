/*
 * Runs the open and save dialogs and the string-table helpers. Each dialog function fills a
 * FileDialogSession with filter, folder, name and hooks, and RunFileDialog shows it through an
 * installed runner or else through SessionFileDialog. While the dialog is up, the hooks may
 * rewrite or refuse a name and follow a change of filter; accepted paths come back in the
 * session's chosen list. The remembered filter index, the runner and the two opening hooks share
 * one static state, and without an opening hook no file gets opened.
 */
#include "ui/file_dialogs.h"

#include <cstdio>
#include <cstring>

#include "core/file_paths.h"
#include "core/messages.h"
#include "platform/file_dialog.h"
#include "platform/paths.h"
#include "platform/resource_registry.h"
#include "platform/wnd.h"
#include "ui/file_kinds.h"
#include "ui/frame_view.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {
// LoadFileFilter keeps its text below this length, and RunFilterDialog cuts a filter to it.
constexpr int kFilterTextSize = 256;

struct FileDialogState {
  int rememberedFilterIndex = 1;
  FileDialogRunner runner;
  OpenFileByKindFn openByKind = nullptr;
  PreviewOpenFn openPreview = nullptr;
};
// The state is built on the first call, so a hook can be installed even during static
// initialization.
FileDialogState& State() {
  static FileDialogState state;
  return state;
}

std::string ExtensionOf(const std::string& name) {
  const char* dot = FindExtensionDot(name.c_str());
  return dot ? std::string(dot + 1) : std::string();
}

// Keeps the closing separator, so "lib/amp.cir" gives "lib/". A bare name gives an empty folder.
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The pattern lists of a filter text, in order.
std::vector<std::string> PatternLists(const std::string& filter) {
  // The bars split the text into description, patterns, description and so on, so the odd parts
  // are the pattern lists. Text after the last bar is dropped: "A|*.a|B|*.b" without a closing bar
  // gives only "*.a".
  std::vector<std::string> parts, patterns;
  size_t from = 0;
  for (size_t bar = filter.find('|'); bar != std::string::npos; bar = filter.find('|', from)) {
    parts.push_back(filter.substr(from, bar - from));
    from = bar + 1;
  }
  for (size_t i = 1; i < parts.size(); i += 2) patterns.push_back(parts[i]);
  return patterns;
}

// The format must take exactly one string.
void ShowWarning(const char* format, const std::string& value) {
  ReportMessage("BSPF", "Warning", MB_OK | MB_ICONERROR, GetMainMDIFrame(), format, value.c_str());
}

// The folder kind of a filter's pattern list (its extension in the table),
// -1 when it names no kind.
int FolderKindOfFilter(const std::string& filter, int index) {
  std::string extension = FilterExtension(filter, index);
  if (extension.empty()) return -1;
  // The kind table is searched by file name, so the extension is dressed up as one: "cir" becomes
  // "x.cir".
  char name[kFileNameSize];
  std::snprintf(name, sizeof name, "x.%s", extension.c_str());
  const FileKindRow* row = FindFileKindRow(name);
  return row ? row->folderKind : -1;
}

std::string FirstFolder(int kind) {
  char first[kMaxPathText];
  GetFirstDirectory(first, sizeof first, kind);
  return first;
}
}  // namespace

// Returned by reference, so that the document dialogs can store the user's last choice through it.
int& RememberedFilterIndex() { return State().rememberedFilterIndex; }

std::string LoadFileFilter(int key) {
  std::string text;
  auto add = [&text](UINT id) {
    std::string s = LoadString(id);
    // A filter string is added whole or left out, so a description is not parted from its patterns
    // by the length limit.
    if (text.size() + s.size() < size_t(kFilterTextSize)) text += s;
  };
  if (key == -2) {
    for (UINT id : {kFilterSchematic, kFilterMacro, kFilterSpice, kFilterSpiceLibrary, kFilterModelLibrary,
                    kFilterModelData, kFilterFilter, kFilterAllFiles})
      add(id);
  } else if (key == 1) {
    add(kFilterCircuits);
  } else {
    // The ids count from kFilterMacro: key -1 gives 10119, kFilterSpice, and key 3 gives 10123,
    // kFilterModelLibrary. Key 1 is taken out above because it would give kFilterSchematic instead
    // of kFilterCircuits.
    add(UINT(int(kFilterMacro) + key));
  }
  return text;
}

std::vector<std::string> CollectFilterExtensions(const std::string& filter) {
  std::vector<std::string> out;
  // Searches the descriptions as well as the patterns, which is why a bracket, blank or comma also
  // ends an extension. "Circuits (*.cir;*.mac)|*.cir;*.mac|" names each extension twice and gives
  // "cir" and "mac" once.
  for (size_t p = filter.find("*."); p != std::string::npos && out.size() < 10; p = filter.find("*.", p + 2)) {
    std::string ext;
    if (p + 2 < filter.size() && filter[p + 2] == '*') {
      ext = "*";
    } else {
      for (size_t i = p + 2; i < filter.size() && ext.size() < 3; ++i) {
        char c = filter[i];
        if (c == ';' || c == '|' || c == ')' || c == ' ' || c == ',') break;
        ext += c;
      }
    }
    bool known = false;
    for (const std::string& e : out) known = known || EqualsNoCase(e, ext);
    if (!known && !ext.empty()) out.push_back(ext);
  }
  return out;
}

// For a list of several patterns the last one counts: "*.cir;*.mac" gives "mac".
std::string FilterExtension(const std::string& filter, int index) {
  std::vector<std::string> patterns = PatternLists(filter);
  if (index < 1 || index > int(patterns.size())) return {};
  const std::string& list = patterns[size_t(index - 1)];
  size_t dot = list.find_last_of('.');
  return dot == std::string::npos ? std::string() : list.substr(dot + 1);
}

// ---------------------------------------------------------------- running dialogs

FileDialogRunner SetFileDialogRunner(FileDialogRunner runner) {
  // The earlier runner is handed back so that the caller can reinstall it. An empty runner brings
  // back the platform's dialog.
  FileDialogRunner old = std::move(State().runner);
  State().runner = std::move(runner);
  return old;
}

namespace {
// The window layer's file dialog working a session: its name checks come
// first (existence, replacing), then the session's; a refused name stays in
// the name box as the session's check left it.
class SessionFileDialog : public CFileDialog {
 public:
  SessionFileDialog(FileDialogSession& s, CWnd* parent)
      : CFileDialog(s.open, s.defaultExtension, s.name, Flags(s), s.filter, parent), s_(s) {
    SetTitle(s.title);
    SetFilterIndex(s.filterIndex);
    if (!s.folder.empty()) SetInitialFolder(s.folder);
  }
  // The result runs opposite to the session's hook: true here keeps the dialog open, while true
  // from fileNameOK accepts the name.
  bool OnFileNameOK() override {
    std::vector<std::string> chosen;
    // The hook sees one path at a time in s_.name and may rewrite it, so the name collected is the
    // one it left. The list reaches the session only after all names pass; one refusal discards
    // those collected before it.
    for (const std::string& path : GetPathNames()) {
      s_.folder = Folder();
      s_.name = path;
      if (s_.fileNameOK && !s_.fileNameOK(s_)) {
        SetDlgItemText(kFileDialogName, FileNameOf(s_.name));
        return true;
      }
      chosen.push_back(s_.name);
    }
    s_.chosen = std::move(chosen);
    return false;
  }
  void OnTypeChange() override {
    // The session is brought up to date before the hook test, so the new filter index arrives even
    // without a hook. What the hook changes in folder and name is then copied back to the dialog.
    s_.filterIndex = GetFilterIndex();
    s_.folder = Folder();
    s_.name = GetDlgItemText(kFileDialogName);
    if (!s_.typeChange) return;
    s_.typeChange(s_);
    if (s_.folder != Folder()) ChangeFolder(s_.folder);
    SetDlgItemText(kFileDialogName, s_.name);
  }
  void OnFileNameChange() override {
    // A selection of several files isn't reported, as the hook takes a single path.
    if (s_.selectionChange && GetPathNames().size() == 1) s_.selectionChange(s_, GetPathName());
  }

 private:
  // Static because it is called for the base class's constructor arguments, before the object
  // exists.
  static unsigned Flags(const FileDialogSession& s) {
    return OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | (s.multiple ? OFN_ALLOWMULTISELECT : 0u) |
           (s.overwritePrompt ? OFN_OVERWRITEPROMPT : 0u) | (s.fileMustExist ? OFN_FILEMUSTEXIST : 0u) |
           (s.showHelp ? OFN_SHOWHELP : 0u);
  }
  FileDialogSession& s_;
};
}  // namespace

int RunFileDialog(FileDialogSession& session) {
  // An installed runner replaces the whole dialog, so filling chosen and calling the hooks is then
  // its job.
  if (State().runner) return State().runner(session);
  session.chosen.clear();
  SessionFileDialog dialog(session, GetMainMDIFrame());
  int result = dialog.DoModal();
  // Read after a cancel too; callers that remember the index do so only after IDOK.
  session.filterIndex = dialog.GetFilterIndex();
  if (result != IDOK) session.chosen.clear();
  return result;
}

// Leaves names without an extension, empty names and names with wildcards alone, so only an
// extension the filter doesn't list is refused.
bool CheckFilterExtension(const std::string& name, const std::vector<std::string>& extensions) {
  if (extensions.empty()) return true;
  if (name.empty() || name.find_first_of("?*") != std::string::npos) return true;
  std::string extension = ExtensionOf(name);
  if (extension.empty()) return true;
  for (const std::string& e : extensions)
    if (e == "*" || EqualsNoCase(e, extension)) return true;
  std::string list;
  // Joins the extensions for the message: three of them read "'cir', 'mac' or 'ckt'", two read
  // "'cir' or 'mac'".
  for (size_t i = 0; i < extensions.size(); ++i) {
    if (i > 0) list += i + 1 == extensions.size() ? " or " : ", ";
    list += "'" + extensions[i] + "'";
  }
  ShowWarning("File name must have an %s extension.", list);
  return false;
}

namespace {
// The name goes in as the suggestion and comes out as the chosen path. It is emptied on cancel, so
// a caller that needs the old name must keep a copy.
bool RunFilterDialog(bool open, CWnd*, const char* folderList, std::string& name, UINT filterId, const char* title,
                     int* filterIndex) {
  FileDialogSession s;
  s.open = open;
  s.filter = LoadString(filterId).substr(0, kFilterTextSize);
  s.fileMustExist = open;
  s.overwritePrompt = !open && !GetUiState().walkthroughPlaying && filterId != kFilterWaveform;
  std::vector<std::string> extensions = CollectFilterExtensions(s.filter);
  if (!extensions.empty()) s.defaultExtension = extensions.front();
  s.title = title ? title : "";
  // The first folder of the list is the start folder; the folder of the name counts only when no
  // list is given.
  if (folderList && *folderList) {
    char first[kMaxPathText];
    NextPathListEntry(folderList, first, sizeof first);
    s.folder = first;
  } else if (!name.empty()) {
    s.folder = FolderOf(name);
  }
  s.name = name;
  if (filterIndex) s.filterIndex = *filterIndex;
  s.fileNameOK = [extensions](FileDialogSession& d) { return CheckFilterExtension(d.name, extensions); };
  if (!open)
    s.typeChange = [](FileDialogSession& d) {
      std::vector<std::string> patterns = PatternLists(d.filter);
      if (d.filterIndex < 1 || d.filterIndex > int(patterns.size())) return;
      const std::string& list = patterns[size_t(d.filterIndex - 1)];
      size_t dot = list.find_last_of('.');
      // Only a filter with a single pattern decides the extension, since a list such as
      // "*.cir;*.mac" leaves it open. With "*.mac" chosen, "amp.cir" becomes "amp.mac".
      if (list.find(';') != std::string::npos || dot == std::string::npos) return;
      std::string base = d.name;
      if (const char* old = FindExtensionDot(base.c_str())) base.resize(size_t(old - base.c_str()));
      d.name = base + "." + list.substr(dot + 1);
    };
  if (RunFileDialog(s) != IDOK || s.chosen.empty()) {
    name.clear();
    return false;
  }
  if (filterIndex) *filterIndex = s.filterIndex;
  name = s.chosen.front();
  return true;
}
}  // namespace

bool FileOpenDialogEx(CWnd* owner, const char* folderList, std::string& name, UINT filterId, const char* title,
                      int* filterIndex) {
  return RunFilterDialog(true, owner, folderList, name, filterId, title, filterIndex);
}
bool FileOpenDialog(CWnd* owner, const char* folderList, std::string& name, UINT filterId, const char* title) {
  return RunFilterDialog(true, owner, folderList, name, filterId, title, nullptr);
}
bool FileSaveDialog(CWnd* owner, const char* folderList, std::string& name, UINT filterId, const char* title,
                    int* filterIndex) {
  return RunFilterDialog(false, owner, folderList, name, filterId, title, filterIndex);
}
bool FileSaveDialogSimple(CWnd* owner, const char* folderList, std::string& name, UINT filterId, const char* title) {
  return RunFilterDialog(false, owner, folderList, name, filterId, title, nullptr);
}

// ---------------------------------------------------------------- document dialogs

int DocumentNameCheck::ValidateName(std::string& name) {
  // An empty name or a wildcard passes unchanged and leaves chosenName as it was, which
  // RunFileDialogAt checks for.
  if (name.empty() || name.find_first_of("?*") != std::string::npos) return 1;
  std::string given = ExtensionOf(name);
  char buffer[kFileNameSize];
  std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
  // The name is passed in a writable buffer and read back afterwards, as the lookup may complete
  // it. The kind is replaced by the one found.
  documentKind = FindFileByKind(buffer, mode, documentKind);
  std::string completed = buffer;
  std::string now = ExtensionOf(completed);
  // When saving, a typed extension has to survive the lookup. If "amp.txt" came back as "amp.cir",
  // the name box would show "amp.cir" and the dialog stay open for the user to confirm or change
  // it.
  if (mode == 2 && !given.empty() && !EqualsNoCase(given, now)) {
    name = completed;  // the name box shows the corrected name
    if (documentKind == kDocCircuit) ShowWarning("%s", "File name must have an 'CIR' or 'MAC' extension.");
    else ShowWarning("File name must have an '%s' extension.", "." + now);
    return 0;
  }
  name = completed;
  // Stored before the check for open windows, which may still refuse the name, so it counts only
  // once the dialog has ended with IDOK.
  chosenName = completed;
  if (ownerFrame && CheckNameNotOpen(ownerFrame, completed.c_str()) != 0) return 0;
  return 1;
}

int RunFileDialogAt(CWnd*, CMDIFrame* ownerFrame, std::string& name, const std::string& filter, int kind) {
  DocumentNameCheck check;
  check.mode = 2;
  check.documentKind = kind;
  check.ownerFrame = ownerFrame;
  FileDialogSession s;
  s.open = false;
  s.overwritePrompt = !GetUiState().walkthroughPlaying;
  s.filter = filter;
  // The remembered filter is only the fallback; the first pattern list that holds the name's
  // extension replaces it.
  s.filterIndex = RememberedFilterIndex();
  std::string startExtension = ExtensionOf(name);
  if (!startExtension.empty()) {
    std::vector<std::string> patterns = PatternLists(filter);
    for (size_t i = 0; i < patterns.size(); ++i) {
      bool match = false;
      // Walks the patterns between semicolons. For "mac" in "*.cir;*.mac" the first pass compares
      // "cir" and sets from to 6, and the second matches "mac". The filter index is then the
      // list's position plus one.
      for (size_t from = 0; from < patterns[i].size() && !match;) {
        size_t end = patterns[i].find(';', from);
        std::string pattern = patterns[i].substr(from, end == std::string::npos ? std::string::npos : end - from);
        size_t dot = pattern.find('.');
        match = dot != std::string::npos && EqualsNoCase(pattern.substr(dot + 1), startExtension);
        from = end == std::string::npos ? patterns[i].size() : end + 1;
      }
      if (match) {
        s.filterIndex = int(i) + 1;
        break;
      }
    }
  }
  for (const FileKindRow& row : kFileKindTable)
    if (row.documentKind == kind) {
      s.defaultExtension = row.extension;
      break;
    }
  s.folder = FolderOf(name);
  s.name = FileNameOf(name);
  s.fileNameOK = [&check](FileDialogSession& d) {
    // A name typed without an extension gets the kind's.
    if (ExtensionOf(FileNameOf(d.name)).empty() && !d.defaultExtension.empty() &&
        d.name.find_first_of("?*") == std::string::npos)
      d.name += "." + d.defaultExtension;
    // The folder is added after the extension and before ValidateName, so the lookup and the check
    // for open windows get the complete path.
    if (!d.folder.empty() && !HasDirectoryPart(d.name)) d.name = JoinPath(d.folder, d.name);
    return check.ValidateName(d.name) == 1;
  };
  int result = RunFileDialog(s);
  if (result != IDOK) {
    name.clear();
    return -1;
  }
  // Empty when the accepted name was blank or a wildcard, or when an installed runner ended with
  // IDOK without calling fileNameOK.
  if (check.chosenName.empty()) return -1;
  name = check.chosenName;
  RememberedFilterIndex() = s.filterIndex;
  return check.documentKind;
}

int RunFileDialogForKind(CWnd* owner, CMDIFrame* ownerFrame, std::string& name, int kind) {
  return RunFileDialogAt(owner, ownerFrame, name, LoadFileFilter(kind), kind);
}

void SetOpenFileByKindHook(OpenFileByKindFn fn) { State().openByKind = fn; }

CMDIFrame* OpenFileOfKind(const std::string& path, int kind) {
  return State().openByKind ? State().openByKind(path, kind) : nullptr;
}
void SetPreviewOpenHook(PreviewOpenFn fn) { State().openPreview = fn; }

void RunFileOpenCommand(CWnd*) {
  DocumentNameCheck check;
  check.mode = 1;
  FileDialogSession s;
  s.open = true;
  s.multiple = true;
  s.showHelp = true;
  s.filter = LoadFileFilter(-2);
  s.filterIndex = RememberedFilterIndex();
  // The start folder follows the remembered filter. A filter whose extension has no kind leaves
  // the folder empty.
  int folderKind = FolderKindOfFilter(s.filter, s.filterIndex);
  if (folderKind >= 0) s.folder = FirstFolder(folderKind);
  s.fileNameOK = [&check](FileDialogSession& d) {
    if (!d.folder.empty() && !HasDirectoryPart(d.name)) d.name = JoinPath(d.folder, d.name);
    return check.ValidateName(d.name) == 1;
  };
  s.typeChange = [](FileDialogSession& d) {
    // The folder follows the filter.
    int kind = FolderKindOfFilter(d.filter, d.filterIndex);
    if (kind >= 0) d.folder = FirstFolder(kind);
  };
  CMDIFrame* preview = nullptr;
  // Clears the pointer after destroying the window, so a second call does nothing. It has to run
  // before another preview is stored, or the earlier window would stay open.
  auto closePreview = [&preview] {
    if (!preview) return;
    if (auto* io = dynamic_cast<CDraw*>(preview->view)) io->OnDocumentChanged();
    preview->DestroyWindow();
    preview = nullptr;
  };
  s.selectionChange = [&](FileDialogSession&, const std::string& selected) {
    // Works on a copy because ValidateName changes the kind and the chosen name; merely selecting
    // files must not alter the check used for OK.
    DocumentNameCheck c = check;
    std::string name = selected;
    // A selection that isn't a circuit returns before closePreview, so the preview shown so far
    // stays. A circuit that is already open closes it without getting a preview of its own.
    if (c.ValidateName(name) != 1 || name.empty() || c.documentKind != kDocCircuit) return;
    closePreview();
    if (FindOpenDocument(name.c_str())) return;
    if (State().openPreview) preview = State().openPreview(name);
  };
  int result = RunFileDialog(s);
  // Runs after OK and cancel alike, and before the opening loop, so the preview is gone when the
  // same file is opened as a document.
  closePreview();
  if (result != IDOK || s.chosen.empty()) return;
  RememberedFilterIndex() = s.filterIndex;
  for (const std::string& path : s.chosen) {
    char name[kFileNameSize];
    std::snprintf(name, sizeof name, "%s", path.c_str());
    // The kind is looked up again for each path, since the chosen files may differ in kind and the
    // check holds only the last one.
    int kind = FindFileByKind(name, 1, -2);
    if (State().openByKind) State().openByKind(name, kind);
  }
}

bool BrowseForAttributeFile(CWnd* owner, std::string& name, int componentKind) {
  struct Row {
    int first, last;
    UINT filter;
    int folderKind;
  };
  static constexpr Row kRows[] = {
      {16, 16, kFilterWaveform, kDirData},      {22, 22, kFilterMacro, kDirLibrary},
      {49, 49, kFilterSubckt, kDirLibrary},     {101, 112, kFilterJedec, kDirData},
      {124, 124, kFilterSpiceLibrary, kDirData}, {136, 136, kFilterSParameter, kDirData},
  };
  UINT filter = kFilterAllFiles;
  int folderKind = kDirData;
  // The ranges include both ends and don't overlap, so at most one row applies: 105 falls in 101
  // to 112 and takes kFilterJedec with kDirData. Other kinds keep all files in the data folder.
  for (const Row& r : kRows)
    if (componentKind >= r.first && componentKind <= r.last) {
      filter = r.filter;
      folderKind = r.folderKind;
    }
  return FileOpenDialog(owner, GetDirectory(folderKind), name, filter, "Browse");
}

// ---------------------------------------------------------------- string table

char* LoadText(char* buffer, UINT id, int size) {
  if (!buffer || size <= 0) return buffer;
  // Text that doesn't fit is cut to size - 1 characters. The marker is changed only at the very
  // start of the text.
  std::snprintf(buffer, size_t(size), "%s", LoadString(id).c_str());
  if (buffer[0] == '%' && (buffer[1] == 'E' || buffer[1] == 'W')) buffer[0] = '#';
  return buffer;
}

int LoadStringRaw(char* buffer, UINT id, int size) {
  if (!buffer || size <= 0) return 0;
  // An id without a string gives an empty text and 0. The length returned is that of the text
  // after cutting: "Waveform" with a size of 5 gives "Wave" and 4.
  const std::string* s = FindString(id);
  std::snprintf(buffer, size_t(size), "%s", s ? s->c_str() : "");
  return int(std::strlen(buffer));
}

const char* LoadStringTemp(UINT id) {
  // Two calls in one argument list return the same pointer, so both arguments would show the text
  // loaded last.
  static char shared[200];
  return LoadText(shared, id, sizeof shared);
}

}  // namespace kv
