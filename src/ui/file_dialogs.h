// The file dialogs of documents: the filter texts of the string table, the
// string-filter dialogs that check a name's extension against their filter,
// File > Open (several names, the preview of a selected schematic), the Save
// As dialog of a document kind (the kind's extension, a name no other window
// uses), the Browse button of component attributes, and the string-table
// helpers LoadText, LoadStringRaw and LoadStringTemp.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/window_types.h"

namespace kv {

namespace platform { class CWnd; }
class CMDIFrame;

// Filter texts ("description|patterns|" pairs).
constexpr platform::UINT kFilterSpice = 10119;
constexpr platform::UINT kFilterMacro = 10120;
constexpr platform::UINT kFilterSchematic = 10121;
constexpr platform::UINT kFilterSpiceLibrary = 10122;
constexpr platform::UINT kFilterModelLibrary = 10123;
constexpr platform::UINT kFilterModelData = 10124;
constexpr platform::UINT kFilterAllFiles = 10125;
constexpr platform::UINT kFilterCircuits = 10133;
constexpr platform::UINT kFilterWaveform = 10141;
constexpr platform::UINT kFilterFilter = 10143;
constexpr platform::UINT kFilterSubckt = 10147;
constexpr platform::UINT kFilterSParameter = 10148;
constexpr platform::UINT kFilterJedec = 10149;

// The filter index every document dialog starts with (1 at start).
int& RememberedFilterIndex();

// The filter text of a key: -2 all documents (eight filters), -1 SPICE text,
// 1 schematics and macros, any other 10120 + key.
std::string LoadFileFilter(int key);
// The extensions a filter names ("*." patterns; three characters at most, "*"
// for "*.*"), each once, at most ten.
std::vector<std::string> CollectFilterExtensions(const std::string& filter);
// The extension of the filter's pattern list (after its last dot; "*" for
// "*.*") for a filter index counted from 1; empty when there is none.
std::string FilterExtension(const std::string& filter, int index);

// One run of a file dialog as the platform shows it: what it starts with,
// what the user chose, and the program's hooks on the user's choices.
struct FileDialogSession {
  bool open = true;            // an open dialog (else a save dialog)
  bool multiple = false;       // several names may be chosen
  bool overwritePrompt = false;
  bool fileMustExist = false;
  bool showHelp = false;
  std::string title;
  std::string filter;          // "description|patterns|" pairs
  int filterIndex = 1;         // from 1
  std::string folder;          // start folder, empty none
  std::string name;            // the name box
  std::string defaultExtension;
  // The user pressed OK with `name` in the name box: false refuses it (the
  // dialog stays open with the name box as the hook left it).
  std::function<bool(FileDialogSession&)> fileNameOK;
  // Another filter was chosen (filterIndex set).
  std::function<void(FileDialogSession&)> typeChange;
  // The selection in the file list changed to `name`.
  std::function<void(FileDialogSession&, const std::string&)> selectionChange;
  // The chosen full paths (one unless `multiple`).
  std::vector<std::string> chosen;
};

// Shows a file dialog: IDOK with `chosen` filled, or IDCANCEL. The native
// backend's dialog serves by default; tests install their own answers.
using FileDialogRunner = std::function<int(FileDialogSession&)>;
FileDialogRunner SetFileDialogRunner(FileDialogRunner runner);
int RunFileDialog(FileDialogSession& session);

// String-filter dialogs: the chosen full path in `name` (emptied when the
// user cancels); `filterIndex` read and written when given.
bool FileOpenDialogEx(platform::CWnd* owner, const char* folderList, std::string& name, platform::UINT filterId,
                      const char* title, int* filterIndex);
bool FileOpenDialog(platform::CWnd* owner, const char* folderList, std::string& name, platform::UINT filterId,
                    const char* title);
bool FileSaveDialog(platform::CWnd* owner, const char* folderList, std::string& name, platform::UINT filterId,
                    const char* title, int* filterIndex);
bool FileSaveDialogSimple(platform::CWnd* owner, const char* folderList, std::string& name, platform::UINT filterId,
                          const char* title);
// The check of a string-filter dialog: true accepts `name`; a refused name
// is reported ("File name must have an %s extension.").
bool CheckFilterExtension(const std::string& name, const std::vector<std::string>& extensions);

// The validation of the document dialogs: `mode` 1 a name to open, 2 a name
// to save; `kind` the document kind (replaced by the kind of the name).
struct DocumentNameCheck {
  int mode = 1;
  int documentKind = -1;
  CMDIFrame* ownerFrame = nullptr;  // the window whose own name may be chosen again
  std::string chosenName;
  // 1 accepts (the completed name in `name`), 0 refuses after a message.
  int ValidateName(std::string& name);
};

// The Save As dialog of a kind: the kind of the chosen name (in `name`), or
// -1 with `name` empty when cancelled.
int RunFileDialogForKind(platform::CWnd* owner, CMDIFrame* ownerFrame, std::string& name, int kind);
int RunFileDialogAt(platform::CWnd* owner, CMDIFrame* ownerFrame, std::string& name, const std::string& filter, int kind);

// File > Open: each chosen file opened by its kind.
using OpenFileByKindFn = CMDIFrame* (*)(const std::string& path, int kind);
void SetOpenFileByKindHook(OpenFileByKindFn fn);
// Opens a file as a document of a kind through the program's opening
// (null when it did not open, or nothing opens files).
CMDIFrame* OpenFileOfKind(const std::string& path, int kind);
void RunFileOpenCommand(platform::CWnd* mainFrame);
// A schematic selected in File > Open opens behind the dialog as a preview
// (the schematic editor installs the opener).
using PreviewOpenFn = CMDIFrame* (*)(const std::string& path);
void SetPreviewOpenHook(PreviewOpenFn fn);

// The Browse button of a component's attributes: the filter and start
// folders follow the component kind.
bool BrowseForAttributeFile(platform::CWnd* owner, std::string& name, int componentKind);

// String-table helpers: a text whose "%E"/"%W" marker becomes "#E"/"#W" so it
// can serve as a format; the text as stored (its length); one shared buffer
// of 200 characters that the next call overwrites.
char* LoadText(char* buffer, platform::UINT id, int size);
int LoadStringRaw(char* buffer, platform::UINT id, int size);
const char* LoadStringTemp(platform::UINT id);

}  // namespace kv
