/*
 * Runs a file chooser built from a dialog template made in memory. DoModal lays out the controls,
 * OnInitDialog settles the starting folder and filter, and FillList shows the folder's contents. A
 * choice in the list is written to the name box, and OnOK reads the box back through TypedNames,
 * so typed and clicked names pass the same checks. folder_, pattern_ and filterIndex_ decide what
 * the list shows, so a change to one of them has to be followed by FillList. paths_ carries the
 * result to the hooks and to the caller.
 */
#include "platform/file_dialog.h"

#include <algorithm>

#include "platform/dir_search.h"
#include "platform/files.h"
#include "platform/message_sink.h"
#include "platform/paths.h"

namespace kv::platform {
namespace {

constexpr UINT kLookInLabel = 1091, kNameLabel = 1090, kTypeLabel = 1089;

bool IsFolder(std::string_view path) {
  FileStatus st;
  return GetFileStatus(path, st) == 0 && st.isDirectory;
}

bool IsFile(std::string_view path) {
  FileStatus st;
  return GetFileStatus(path, st) == 0 && !st.isDirectory;
}

// The slash stays on the result, so "/a.cir" gives "/" and not an empty string, which here means
// that no folder was named.
std::string FolderOf(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string NameOf(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// plain char can yield for bytes above 127.
bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

bool IsWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

}  // namespace

CFileDialog::CFileDialog(bool open, std::string_view defExt, std::string_view fileName, unsigned flags,
                         std::string_view filter, CWnd* parent)
    : CDialog(0, parent), open_(open), flags_(flags), defExt_(defExt) {
  // "description|patterns|" pairs; a trailing '|' ends the last one.
  size_t at = 0;
  // Each turn takes one pair. In "A|*.a|B|*.b|" the first turn ends at the bar at index 5 and the
  // next starts at 6. A last description with no bar after it is dropped, while patterns without a
  // closing bar run to the end of the string.
  while (at < filter.size()) {
    size_t bar = filter.find('|', at);
    if (bar == std::string_view::npos) break;
    size_t end = filter.find('|', bar + 1);
    if (end == std::string_view::npos) end = filter.size();
    filters_.push_back({std::string(filter.substr(at, bar - at)), std::string(filter.substr(bar + 1, end - bar - 1))});
    at = end + 1;
  }
  std::string name = NormalizeSeparators(fileName);
  initialFolder_ = FolderOf(name);
  startName_ = NameOf(name);
}

std::string CFileDialog::GetFileName() const { return NameOf(GetPathName()); }

std::string CFileDialog::GetFileExt() const {
  std::string name = GetFileName();
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The index counts from 1; one outside the list gives an empty string, which Matches takes as no
// restriction.
std::string CFileDialog::FilterPatterns(int index) const {
  return index >= 1 && index <= int(filters_.size()) ? filters_[index - 1].patterns : std::string();
}

int CFileDialog::DoModal() {
  // Laid out in dialog units: folder line, list, name and type boxes with
  // the buttons beside them.
  DialogTemplate t;
  t.caption = !title_.empty() ? title_ : open_ ? "Open" : "Save As";
  t.rect = {0, 0, 280, 160};
  t.Add("Static", kLookInLabel, "Look in:", SS_LEFT, {8, 7, 40, 8});
  t.Add("Static", kFileDialogFolder, "", SS_LEFT, {50, 7, 222, 8});
  t.Add("ListBox", kFileDialogList, "", WS_TABSTOP | ((flags_ & OFN_ALLOWMULTISELECT) ? unsigned(LBS_EXTENDEDSEL) : 0u),
      {8, 18, 264, 82});
  t.Add("Static", kNameLabel, "File &name:", SS_LEFT, {8, 108, 50, 8});
  t.Add("Edit", kFileDialogName, "", WS_TABSTOP | ES_AUTOHSCROLL, {60, 106, 150, 12});
  t.Add("Static", kTypeLabel, open_ ? "Files of &type:" : "Save as &type:", SS_LEFT, {8, 126, 50, 8});
  t.Add("ComboBox", kFileDialogType, "", WS_TABSTOP | CBS_DROPDOWNLIST, {60, 124, 150, 80});
  t.Add("Button", IDOK, open_ ? "&Open" : "&Save", WS_TABSTOP | BS_DEFPUSHBUTTON, {218, 105, 54, 14});
  t.Add("Button", IDCANCEL, "Cancel", WS_TABSTOP | BS_PUSHBUTTON, {218, 123, 54, 14});
  t.Add("Button", kFileDialogHelp, "&Help", WS_TABSTOP | BS_PUSHBUTTON, {218, 141, 54, 14}).hidden = !(flags_ & OFN_SHOWHELP);
  SetTemplate(t);
  paths_.clear();
  int result = CDialog::DoModal();
  // OnOK and the list handler may have filled paths_ before the user cancelled, so it is emptied
  // here to leave no names behind.
  if (result != IDOK) paths_.clear();
  return result;
}

bool CFileDialog::OnInitDialog() {
  std::string start = initialFolder_.empty() ? std::string(".") : initialFolder_;
  // A starting folder that does not exist is replaced by the current one, so a stale setting
  // cannot keep the dialog from opening.
  folder_ = MakeAbsolutePath(ResolvePathCase(start));
  if (!IsFolder(folder_)) folder_ = MakeAbsolutePath(".");
  // folder_ is kept without a trailing slash except for the root, and FillList relies on that when
  // it compares with "/".
  if (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  // Runs before the type box is filled, as the box selection and the first FillList both use the
  // index.
  if (filterIndex_ < 1 || filterIndex_ > int(filters_.size())) filterIndex_ = 1;
  if (CControl* types = GetDlgItem(kFileDialogType)) {
    for (const Filter& f : filters_) types->AddString(f.description);
    types->SetCurSel(filterIndex_ - 1);
  }
  SetDlgItemText(kFileDialogName, startName_);
  FillList();
  if (CControl* name = GetDlgItem(kFileDialogName)) name->SetFocus();
  return false;  // the focus is set
}

bool CFileDialog::Matches(const std::string& name) const {
  // A pattern typed by the user takes the place of the chosen filter until another type is
  // selected.
  std::string patterns = !pattern_.empty() ? pattern_ : FilterPatterns(filterIndex_);
  if (patterns.empty()) return true;
  size_t at = 0;
  while (at <= patterns.size()) {
    size_t end = patterns.find(';', at);
    if (end == std::string::npos) end = patterns.size();
    std::string p = patterns.substr(at, end - at);
    // Allows blanks after a semicolon, as in "*.cir; *.mac". A part of blanks alone is erased
    // whole and then skipped.
    p.erase(0, p.find_first_not_of(' '));
    if (!p.empty() && MatchWildcard(p, name)) return true;
    at = end + 1;
  }
  return false;
}

// Rebuilds the list from folder_ and the pattern in force. Sub-folders are listed whatever the
// pattern, so the user can still move about, and they come before the files.
void CFileDialog::FillList() {
  CControl* list = GetDlgItem(kFileDialogList);
  SetDlgItemText(kFileDialogFolder, folder_);
  if (!list) return;
  std::vector<std::string> folders, files;
  DirSearch search;
  for (bool more = search.First(JoinPath(folder_, "*")); more; more = search.Next()) {
    const std::string& n = search.Name();
    if (n.empty() || n[0] == '.') continue;  // hidden entries stay hidden
    // The added slash is what marks a folder in the list; OnOK and OnCommand tell folders from
    // files by it alone.
    if (search.IsDirectory()) folders.push_back(n + "/");
    else if (Matches(n)) files.push_back(n);
  }
  std::sort(folders.begin(), folders.end(), LessNoCase);
  std::sort(files.begin(), files.end(), LessNoCase);
  list->ResetContent();
  // The dot entries were skipped above, so the way up is added by hand; the root has none.
  if (folder_ != "/") list->AddString("../");
  for (const std::string& f : folders) list->AddString(f);
  for (const std::string& f : files) list->AddString(f);
}

bool CFileDialog::ChangeFolder(std::string_view folder) {
  std::string target = IsAbsolutePath(NormalizeSeparators(folder)) ? std::string(folder) : JoinPath(folder_, folder);
  target = MakeAbsolutePath(ResolvePathCase(target));
  if (target.size() > 1 && target.back() == '/') target.pop_back();
  // folder_ changes only after this test, so a failed call leaves the folder and the list as they
  // were.
  if (!IsFolder(target)) return false;
  folder_ = target;
  FillList();
  return true;
}

std::vector<std::string> CFileDialog::TypedNames() const {
  std::string text = GetDlgItemText(kFileDialogName);
  std::vector<std::string> names;
  // Quotes separate names only when several may be chosen; otherwise they stay part of the one
  // name.
  if ((flags_ & OFN_ALLOWMULTISELECT) && text.find('"') != std::string::npos) {
    // Jumps from an opening quote to its closing one. For "a.cir" "b.cir", each in quotes, it
    // yields a.cir and then b.cir. Empty pairs are passed over, and a quote left open ends the
    // scan.
    for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 1)) {
      size_t end = text.find('"', at + 1);
      if (end == std::string::npos) break;
      if (end > at + 1) names.push_back(text.substr(at + 1, end - at - 1));
      at = end;
    }
    return names;
  }
  size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
  if (b != std::string::npos) names.push_back(text.substr(b, e - b + 1));
  return names;
}

bool CFileDialog::Ask(const std::string& text, int style) const {
  // Held in a local because the message keeps only a pointer to the text, which must stay valid
  // during the call.
  std::string caption = GetWindowText();
  MessageOutput m;
  m.caption = caption.c_str();
  m.text = text.c_str();
  m.style = style;
  m.owner = const_cast<CFileDialog*>(this);
  // True for Yes alone, so a caller that shows a plain OK box ignores the result.
  return ShowMessage(m) == kButtonYes;
}

// Settles an empty box, a pattern and a folder first, each of which keeps the dialog open. What is
// left is checked as file names, and the dialog ends only when all of them pass and the hook
// agrees.
void CFileDialog::OnOK() {
  std::vector<std::string> names = TypedNames();
  if (names.empty()) {
    // Enter on a folder of the list opens it.
    CControl* list = GetDlgItem(kFileDialogList);
    std::string entry = list ? list->GetItemText(list->GetCurSel()) : std::string();
    if (!entry.empty() && entry.back() == '/') ChangeFolder(entry);
    return;
  }
  if (names.size() == 1) {
    std::string one = NormalizeSeparators(names.front());
    if (IsWildcard(NameOf(one))) {
      // A pattern filters the list (in its folder, when it names one).
      if (!FolderOf(one).empty() && !ChangeFolder(FolderOf(one))) return;
      pattern_ = NameOf(one);
      FillList();
      SetDlgItemText(kFileDialogName, "");
      return;
    }
    std::string full = IsAbsolutePath(one) ? one : JoinPath(folder_, one);
    if (one.back() == '/' || IsFolder(ResolvePathCase(full))) {
      // ChangeFolder joins a relative name to folder_ itself, so it gets the name as typed and not
      // the joined path.
      if (ChangeFolder(one)) SetDlgItemText(kFileDialogName, "");
      else Ask(one + "\nThe folder does not exist.\nCheck the name and try again.", MB_OK | MB_ICONWARNING);
      return;
    }
  }
  // Gathered in a local so that a name refused halfway leaves paths_ untouched.
  std::vector<std::string> paths;
  for (const std::string& typed : names) {
    std::string n = NormalizeSeparators(typed);
    // The case is resolved again once the extension is added, since the longer name may match a
    // different file. With the default "cir", "amp" becomes "amp.cir", while "amp.v2" has a dot
    // and is kept.
    std::string full = ResolvePathCase(MakeAbsolutePath(IsAbsolutePath(n) ? n : JoinPath(folder_, n)));
    // A name without an extension takes the default one, unless an existing
    // file to open is named as typed.
    if (!defExt_.empty() && NameOf(full).find('.') == std::string::npos && !(open_ && IsFile(full)))
      full = ResolvePathCase(full + "." + defExt_);
    const std::string shown = NameOf(full);
    if ((flags_ & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsFolder(FolderOf(full))) {
      Ask(FolderOf(full) + "\nThe folder does not exist.\nCheck the name and try again.", MB_OK | MB_ICONWARNING);
      return;
    }
    if (open_ && (flags_ & OFN_FILEMUSTEXIST) && !IsFile(full)) {
      Ask(shown + "\nFile not found.\nCheck the file name and try again.", MB_OK | MB_ICONWARNING);
      return;
    }
    // Answering anything but Yes returns to the open dialog, where another name can be typed.
    if (!open_ && (flags_ & OFN_OVERWRITEPROMPT) && IsFile(full) &&
        !Ask(shown + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONWARNING))
      return;
    paths.push_back(full);
  }
  // Set before the hook runs, because the hook reads the names through GetPathName and
  // GetPathNames.
  paths_ = std::move(paths);
  if (OnFileNameOK()) return;
  EndDialog(IDOK);
}

bool CFileDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  CControl* list = GetDlgItem(kFileDialogList);
  if (id == kFileDialogList && list && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
    std::vector<std::string> chosen;
    if (flags_ & OFN_ALLOWMULTISELECT) {
      for (int i : list->GetSelItems())
        if (std::string e = list->GetItemText(i); !e.empty() && e.back() != '/') chosen.push_back(e);
    } else if (std::string e = list->GetItemText(list->GetCurSel()); !e.empty()) {
      chosen.push_back(e);
    }
    if (code == LBN_DBLCLK && chosen.size() == 1 && chosen.front().back() == '/') {
      ChangeFolder(chosen.front());
      return true;
    }
    std::erase_if(chosen, [](const std::string& e) { return e.back() == '/'; });
    // Selecting only folders leaves the name box and paths_ as they were.
    if (chosen.empty()) return true;
    std::string text;
    if (chosen.size() == 1) {
      text = chosen.front();
    } else {
      // Several names are each put in quotes, the form TypedNames takes apart again.
      for (const std::string& c : chosen) text += (text.empty() ? "\"" : " \"") + c + "\"";
    }
    SetDlgItemText(kFileDialogName, text);
    // Brought up to date before OnFileNameChange, so the hook sees the new selection. After a
    // double click OnOK builds the paths afresh from the name box.
    paths_.clear();
    for (const std::string& c : chosen) paths_.push_back(JoinPath(folder_, c));
    if (code == LBN_DBLCLK) OnOK();
    else OnFileNameChange();
    return true;
  }
  if (id == kFileDialogType && code == CBN_SELCHANGE) {
    if (CControl* types = GetDlgItem(kFileDialogType)) filterIndex_ = types->GetCurSel() + 1;
    // Without this a typed pattern would go on overriding the filter just chosen.
    pattern_.clear();
    FillList();
    std::vector<std::string> names = TypedNames();
    paths_.clear();
    // These paths are for the hook only and skip the checks and the default extension that OnOK
    // applies.
    for (const std::string& n : names) paths_.push_back(IsAbsolutePath(n) ? n : JoinPath(folder_, n));
    OnTypeChange();
    return true;
  }
  return CDialog::OnCommand(wParam, lParam);
}

}  // namespace kv::platform
