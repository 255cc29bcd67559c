// Where the program finds its files: the program folder, three user-edited
// ';' lists of folders (data, model libraries and includes, pictures), the
// completion of bare file names against them, path splitting and joining,
// temporary file names, existence tests, directory searches, and the
// relation of file names to open document windows.
//
// Paths take "\" and "/" alike; the paths built here use "/". A leading
// separator makes a path absolute; a file whose name differs only in case is
// found when no exact match exists. Path buffers hold kMaxPathText bytes.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

class TextWindowSource;
namespace platform { class DirSearch; }

// The longest path the system takes (PATH_MAX): a file nested deeper than
// 259 bytes is found and opened like any other.
constexpr int kMaxPathText = 4096;

enum DirectoryKind : int {
  kDirData = 0,
  kDirLibrary = 1,  // model libraries and include files
  kDirPicture = 2,
  kDirProgram = 3,  // the program folder alone
};

constexpr int kMsgMacroExtension = 12517;  // "%EMacro file's extension must be CIR or MAC."
constexpr int kMsgNameInUse = 13510;       // "%EThat file name is already in use.\n%s."

// Module state: the two program-folder copies and the three folder lists.
struct FilePathsState {
  char* programFolder = nullptr;  // the executable's folder (read-only files)
  char* homeFolder = nullptr;     // where the program writes its own files
  char* directories[3] = {nullptr, nullptr, nullptr};
};
FilePathsState& GetFilePathsState();

// Records the program folder and the writable "home" copy (the same folder
// when the program folder is writable).
void InitProgramDirectory();
void FreeProgramDirectory();
// Data and pictures "<home>/data/", libraries "<home>/library/", in the
// folder the program writes its own files to; the folders are made.
void InitDefaultDirectories();
// Makes the first folder of each list when it is missing (where new files
// of that kind go), so a list read from the settings names folders that exist.
void CreateFirstDirectories();
// Replaces the list of a kind (0-2), as the settings file does.
void SetDirectory(int kind, const char* list);

// The list of kind 0-2, the program folder for 3; "" for another kind.
const char* GetDirectory(int kind);
char* GetFirstDirectory(char* buffer, int size, int kind);
// One entry of a ';' list; returns the rest, or null at the end of the list
// or when the entry did not fit (the buffer then holds its first size - 1).
const char* NextPathListEntry(const char* list, char* buffer, int size);
// The existing file: a path with a folder as it stands (made absolute), a
// bare name in the first folder of the kind's list that holds it; out empty
// when not found.
void FindInPathList(const char* name, int kind, char* out);
// 0 with the first entry that does not exist; 1 and "" when all exist.
int FindFirstMissingPath(const char* list, char* out);
// A bare name gets the kind's first folder; the result is made absolute.
// 0 or 16002.
int MakeFullPath(char* path, int kind);
// Replaces the path's folder by the kind's first folder (keeping the name).
char* MakePathInDirectory(char* path, int kind);
// Completes a file name in place (see the folder rules above); 0 when the
// file exists, else 16000 + errno (a bare name not found stays bare).
int ResolveFileName(char* path, int kind);
int ResolveFileNameNoCheck(char* path, int kind);
// 0 when the file exists, else 16000 + errno.
int CheckFileExists(const char* path);
// Modification time in seconds; 0 when it cannot be read.
int64_t GetFileModTime(const char* path);
// The first folder of TMP (up to its first ';'), else the home folder, then name.
void MakeTempFilePath(char* out, const char* name);
// Extension "0", "1", ... until no such file exists.
void MakeUniqueExtension(char* path);
char* ReplaceFileExtension(char* path, const char* extension);
// The last '.' after the last separator, or null.
char* FindExtensionDot(char* path);
const char* FindExtensionDot(const char* path);
// Cuts the path at its extension dot; returns the extension or null.
char* StripExtension(char* path);
// Path parts (out holds kMaxPathText): name only; name and extension; folder
// with its trailing separator; extension with its dot ("" when none).
char* GetFileBaseName(char* out, const char* path);
char* GetFileNameAndExt(char* out, const char* path);
char* GetFileDirectory(char* out, const char* path);
char* GetFileExtension(char* out, const char* path);
// The path the program proposes for a file it would write at `path`: the
// path itself, or for a path inside the program's installation (which is
// never written) the same file name in the user's first data folder.
std::string ProposedWritePath(const std::string& path);

// "<program folder>/name" and "<home folder>/name", cut to size - 1.
char* JoinProgramPath(char* buffer, int size, const char* name);
char* JoinHomePath(char* buffer, int size, const char* name);
// Adds ".MAC" to a name without extension; 1 when added.
int AddDefaultExtension(char* name);
// Copies name (default ".MAC"), requires .CIR or .MAC (12517) and resolves
// it in the library folders; 0 or 12517.
int CheckCircuitFileName(char* out, const char* name);
// Puts the path on top of the recent-file list (not during walkthrough
// playback or batch mode).
void AddToRecentFiles(const char* path);
// Puts a placed component's name first in the recent components; like the
// recent files, nothing changes in batch mode or while a walkthrough plays.
void AddToRecentComponents(const char* name);
// The open circuit, SPICE text or model library window whose title equals
// name (case-insensitive), or null.
void* FindOpenDocument(const char* name);
// 13510 message and 15055 when another frame's document has the name, else 0.
int CheckNameNotOpen(void* frame, const char* name);
// Reloads an open document window of that path from its file.
void ReloadOpenDocument(const char* path);
void FreeStringFields5(char** fields);

// The window system's document list, as the path services need it.
struct DocumentListHooks {
  void* (*findOpenDocument)(const char* name) = nullptr;
  void* (*frameOf)(void* view) = nullptr;
  TextWindowSource* (*textSourceOf)(void* view) = nullptr;
  void (*reloadDocument)(void* view, const char* path) = nullptr;
  // Appends a line at the end of a text window's text, as typing would
  // (the window then holds a change to save); false for other windows.
  bool (*appendTextLine)(void* view, const char* line) = nullptr;
  // The document has changes not yet saved; saving it gives 0 or an error
  // (15055 once reported).
  bool (*isModified)(void* view) = nullptr;
  int (*saveDocument)(void* view) = nullptr;
  void* (*activeWindow)() = nullptr;
  void (*focusWindow)(void* window) = nullptr;
  // True while a recorded walkthrough plays or in batch mode.
  bool (*recentFilesSuppressed)() = nullptr;
};
DocumentListHooks& GetDocumentListHooks();

// One directory search over a folder with a '*'/'?' pattern (names compared
// without regard to case).
struct FileSearch {
  platform::DirSearch* search = nullptr;

  FileSearch() = default;
  FileSearch(const FileSearch&) = delete;
  FileSearch& operator=(const FileSearch&) = delete;
  ~FileSearch() { Close(); }

  void Reset() { Close(); }
  // The first match's name into name (kMaxPathText), "" when none; true when found.
  bool First(const char* pattern, char* name);
  bool Next(char* name);
  void Close();
};

}  // namespace kv
