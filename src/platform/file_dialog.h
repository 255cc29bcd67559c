// The file dialog: the one place where a user picks or types the name of a
// file to open or save. It is an ordinary dialog of our own (so the modal
// runner answers it in tests and batch runs) with a folder line, the list of
// the folder's sub-folders and matching files, a name box and a file-type
// box. Filters are "description|patterns|description|patterns|" with the
// patterns separated by ';' ("*.CIR;*.MAC").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog.h"

namespace kv::platform {

enum : unsigned {
  OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8,
  OFN_SHOWHELP = 0x10, OFN_ALLOWMULTISELECT = 0x200, OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000,
};
// The dialog's controls (the ids the program's hooks look for).
enum : UINT {
  kFileDialogFolder = 1088,    // the folder shown
  kFileDialogList = 1120,      // sub-folders (ending in "/") and files
  kFileDialogType = 1136,      // the filters
  kFileDialogName = 1152,      // the name box
  kFileDialogHelp = 1038,      // Help (OFN_SHOWHELP)
};

class CFileDialog : public CDialog {
 public:
  // `fileName` may hold a folder part: the dialog starts there.
  CFileDialog(bool open, std::string_view defExt = {}, std::string_view fileName = {}, unsigned flags = 0,
              std::string_view filter = {}, CWnd* parent = nullptr);

  int DoModal() override;

  // Before the run.
  void SetTitle(std::string_view title) { title_ = title; }
  void SetInitialFolder(std::string_view folder) { initialFolder_ = folder; }
  void SetFilterIndex(int index) { filterIndex_ = index; }  // from 1
  void SetDefExt(std::string_view ext) { defExt_ = ext; }
  const std::string& GetDefExt() const { return defExt_; }
  unsigned Flags() const { return flags_; }
  void SetFlags(unsigned flags) { flags_ = flags; }
  bool IsOpenDialog() const { return open_; }

  // During and after the run: the chosen name(s) as full paths. While the
  // name hooks run they hold the name being validated.
  std::string GetPathName() const { return paths_.empty() ? std::string() : paths_.front(); }
  const std::vector<std::string>& GetPathNames() const { return paths_; }
  std::string GetFileName() const;  // the name without its folder
  std::string GetFileExt() const;   // without the dot
  int GetFilterIndex() const { return filterIndex_; }
  const std::string& Folder() const { return folder_; }
  // The patterns of filter `index` (from 1), e.g. "*.CKT;*.STM".
  std::string FilterPatterns(int index) const;
  int FilterCount() const { return int(filters_.size()); }

  // Opens a folder in the list (relative to the folder shown).
  bool ChangeFolder(std::string_view folder);

  // Hooks: a name about to be accepted (return true to refuse it; the
  // dialog stays open), another filter chosen, another list entry chosen.
  virtual bool OnFileNameOK() { return false; }
  virtual void OnTypeChange() {}
  virtual void OnFileNameChange() {}

  bool OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  struct Filter {
    std::string description, patterns;
  };
  void FillList();
  bool Matches(const std::string& name) const;
  // The names typed in the box ("a.cir" or "\"a.cir\" \"b.cir\"").
  std::vector<std::string> TypedNames() const;
  bool Ask(const std::string& text, int style) const;

  bool open_;
  unsigned flags_;
  std::string defExt_, title_, initialFolder_, startName_, folder_;
  std::vector<Filter> filters_;
  std::string pattern_;  // a pattern typed in the name box replaces the filter's
  int filterIndex_ = 1;
  std::vector<std::string> paths_;
};

}  // namespace kv::platform
