/*
 * Resolves, splits and builds file paths, and keeps the program folders and the directory lists
 * that bare file names are looked up in. The lists are semicolon-separated strings in one shared
 * FilePathsState; InitDefaultDirectories fills them and the resolving functions walk them entry by
 * entry. Output path buffers without a size parameter must hold kMaxPathText characters. File
 * checks return 0 for success and an error code offset by kErrnoBase otherwise. Open documents are
 * reached through optional hooks, each tested before it is called.
 */
#include "core/file_paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/heap_string.h"
#include "core/history_list.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/text_helpers.h"
#include "platform/dir_search.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

namespace kv {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

void CopyPath(char* out, const std::string& text) { CopyStringN(out, text.c_str(), kMaxPathText); }

const char* LastSeparator(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p; ++p)
    if (IsSeparator(*p)) last = p;
  return last;
}

const char* NameStart(const char* path) {
  const char* sep = LastSeparator(path);
  // A path that ends in a separator yields an empty name.
  return sep ? sep + 1 : path;
}


}  // namespace

FilePathsState& GetFilePathsState() {
  // Created on first use, so other static initializers can already call this.
  static FilePathsState state;
  return state;
}

DocumentListHooks& GetDocumentListHooks() {
  static DocumentListHooks hooks;
  return hooks;
}

void InitProgramDirectory() {
  FilePathsState& s = GetFilePathsState();
  SetString(s.programFolder, platform::ProgramFolder().c_str());
  SetString(s.homeFolder, platform::WritableProgramFolder().c_str());
}

void FreeProgramDirectory() {
  FilePathsState& s = GetFilePathsState();
  FreeAndNull(s.programFolder);
  FreeAndNull(s.homeFolder);
}

// The folders as the platform has them now (a test moves the program to a
// folder of its own, and away again).
static void FollowProgramDirectory() {
  FilePathsState& s = GetFilePathsState();
  // Also true after FreeProgramDirectory has cleared the strings, so the next request for a folder
  // sets them again.
  if (!s.programFolder || !s.homeFolder || platform::ProgramFolder() != s.programFolder ||
      platform::WritableProgramFolder() != s.homeFolder)
    InitProgramDirectory();
}

static const char* ProgramFolderText() {
  FollowProgramDirectory();
  // The text belongs to the shared state, so the pointer must not be kept across
  // FreeProgramDirectory.
  return TextOrEmpty(GetFilePathsState().programFolder);
}

static const char* HomeFolderText() {
  FollowProgramDirectory();
  return TextOrEmpty(GetFilePathsState().homeFolder);
}

void InitDefaultDirectories() {
  // In the folder the program writes to: an installed program's own folder
  // is not the user's, and a list must never name a folder that is not there.
  std::string home = HomeFolderText();
  std::string data = platform::MakeAbsolutePath(home + "/data/");
  std::string library = platform::MakeAbsolutePath(home + "/library/");
  SetDirectory(kDirData, data.c_str());
  SetDirectory(kDirLibrary, library.c_str());
  SetDirectory(kDirPicture, data.c_str());
  // Must follow the SetDirectory calls, because it reads the lists back.
  CreateFirstDirectories();
}

void CreateFirstDirectories() {
  for (int kind : {kDirData, kDirLibrary, kDirPicture}) {
    char first[kMaxPathText];
    GetFirstDirectory(first, sizeof first, kind);
    // Just the first entry of each list is created, as that is where MakeFullPath places bare
    // names.
    if (first[0] && CheckFileExists(first) != 0) platform::CreateFolders(first);
  }
}

void SetDirectory(int kind, const char* list) {
  // The kind indexes a three-element array. The program folder is not stored there, so it can't be
  // set this way.
  if (kind < 0 || kind > 2) return;
  SetString(GetFilePathsState().directories[kind], TextOrEmpty(list));
}

const char* GetDirectory(int kind) {
  if (kind == kDirProgram) return ProgramFolderText();
  // An unknown kind reads as an empty list, which callers treat as no folder.
  if (kind < 0 || kind > 2) return "";
  return TextOrEmpty(GetFilePathsState().directories[kind]);
}

char* GetFirstDirectory(char* buffer, int size, int kind) {
  if (size <= 0) return buffer;
  const char* list = GetDirectory(kind);
  int n = 0;
  // The last byte is kept for the terminator. An entry that is too long is cut here, whereas
  // NextPathListEntry ends the walk.
  while (list[n] && list[n] != ';' && n < size - 1) {
    buffer[n] = list[n];
    ++n;
  }
  buffer[n] = '\0';
  return buffer;
}

// Copies one entry and returns the position of the next: ";;a;b" fills buffer with "a" and returns
// "b". After the last entry it returns a pointer to the terminator, not null, so loops test both
// the pointer and its character.
const char* NextPathListEntry(const char* list, char* buffer, int size) {
  if (size > 0) buffer[0] = '\0';
  if (!list) return nullptr;
  while (*list == ';') ++list;
  if (!*list) return nullptr;
  int n = 0;
  while (*list && *list != ';') {
    if (n >= size - 1) {
      buffer[n] = '\0';
      return nullptr;  // the entry does not fit
    }
    buffer[n++] = *list++;
  }
  buffer[n] = '\0';
  while (*list == ';') ++list;
  return list;
}

void FindInPathList(const char* name, int kind, char* out) {
  // An empty result is how callers learn that nothing was found.
  out[0] = '\0';
  if (IsEmptyText(name)) return;
  // A name with its own folder is checked just there; the list is not searched for it.
  if (platform::HasDirectoryPart(name)) {
    if (CheckFileExists(name) == 0) {
      std::string full = platform::MakeAbsolutePath(name);
      if (full.size() < size_t(kMaxPathText)) CopyPath(out, full);
    }
    return;
  }
  char entry[kMaxPathText];
  const char* rest = GetDirectory(kind);
  while (rest && *rest) {
    const char* next = NextPathListEntry(rest, entry, sizeof entry);
    if (!entry[0]) break;
    std::string candidate = entry;
    char last = candidate.back();
    // No slash goes after a colon, because "C:name" and "C:/name" are different places on Windows.
    if (!IsSeparator(last) && last != ':') candidate += '/';
    candidate += name;
    // A candidate too long for the output is passed over and the search goes on with the next
    // folder.
    if (candidate.size() < size_t(kMaxPathText) && CheckFileExists(candidate.c_str()) == 0) {
      CopyPath(out, platform::MakeAbsolutePath(candidate));
      return;
    }
    rest = next;
  }
}

// Returns 0 with the missing entry in out, or 1 with out empty. An empty or null list counts as
// having nothing missing.
int FindFirstMissingPath(const char* list, char* out) {
  char entry[kMaxPathText];
  const char* rest = list;
  while (rest && *rest) {
    const char* next = NextPathListEntry(rest, entry, sizeof entry);
    if (!entry[0]) break;
    if (CheckFileExists(entry) != 0) {
      CopyStringN(out, entry, kMaxPathText);
      return 0;
    }
    rest = next;
  }
  out[0] = '\0';
  return 1;
}

int MakeFullPath(char* path, int kind) {
  std::string p = path;
  if (!platform::HasDirectoryPart(p)) {
    char first[kMaxPathText];
    GetFirstDirectory(first, sizeof first, kind);
    // With no folder configured, the bare name goes straight to MakeAbsolutePath.
    if (first[0]) p = platform::JoinPath(first, p);
  }
  std::string full = platform::MakeAbsolutePath(p);
  // Tested before the copy, so path is unchanged when the full form does not fit.
  if (full.size() >= size_t(kMaxPathText)) return kErrnoBase + 2;
  CopyPath(path, full);
  return 0;
}

char* MakePathInDirectory(char* path, int kind) {
  char first[kMaxPathText];
  GetFirstDirectory(first, sizeof first, kind);
  if (!first[0]) return path;
  // Any folder already in path is dropped and only its last component moves to the new folder.
  std::string name = NameStart(path);
  CopyPath(path, platform::JoinPath(platform::NormalizeSeparators(first), name));
  return path;
}

// Turns a name into a full path in place. A name with a folder is just made absolute; a bare name
// is searched for in the list and, if not found, placed in the first folder. With check set, the
// file must also exist.
static int Resolve(char* path, int kind, bool check) {
  TrimBlanks(path);
  if (platform::HasDirectoryPart(path)) {
    int code = MakeFullPath(path, kind);
    if (code) return code;
    return check ? CheckFileExists(path) : 0;
  }
  char bare[kMaxPathText];
  // The bare name is saved because MakeFullPath overwrites path, and a failed check has to give
  // the caller its original name back.
  CopyStringN(bare, path, sizeof bare);
  char found[kMaxPathText];
  FindInPathList(bare, kind, found);
  if (found[0]) {
    CopyStringN(path, found, kMaxPathText);
    return 0;
  }
  int code = MakeFullPath(path, kind);
  // Without the check, a name that was not found is still accepted, as for a file yet to be
  // written.
  if (!check) return 0;
  if (code == 0) code = CheckFileExists(path);
  if (code) CopyStringN(path, bare, kMaxPathText);
  return code;
}

int ResolveFileName(char* path, int kind) { return Resolve(path, kind, true); }
int ResolveFileNameNoCheck(char* path, int kind) { return Resolve(path, kind, false); }

int CheckFileExists(const char* path) {
  if (IsEmptyText(path)) return kErrnoBase + 2;
  int err = platform::FileExists(path);
  return err ? kErrnoBase + err : 0;
}

int64_t GetFileModTime(const char* path) {
  platform::FileStatus st;
  // 0 stands for an empty path or a failed status query, so it can't be told apart from a real
  // time of 0.
  if (IsEmptyText(path) || platform::GetFileStatus(path, st) != 0) return 0;
  return st.modTime;
}

void MakeTempFilePath(char* out, const char* name) {
  std::string folder;
  const char* tmp = std::getenv("TMP");
  if (tmp && *tmp) {
    folder = tmp;
    // Only the text before the first semicolon is used, should TMP hold a list.
    size_t semi = folder.find(';');
    if (semi != std::string::npos) folder.resize(semi);
  }
  if (folder.empty()) folder = HomeFolderText();
  // empty() has to be tested first, since back() is undefined on an empty string.
  if (folder.empty() || !IsSeparator(folder.back())) folder += '/';
  CopyPath(out, platform::NormalizeSeparators(folder) + TextOrEmpty(name));
}

void MakeUniqueExtension(char* path) {
  char ext[16];
  // Tries the extensions 0, 1, 2 and so on until the check reports no such file: "a.txt" becomes
  // "a.0", or "a.1" if that exists. The file is not created, so the name is not reserved. If all
  // 100000 are taken, path keeps the last one tried.
  for (int i = 0; i < 100000; ++i) {
    std::snprintf(ext, sizeof ext, "%d", i);
    ReplaceFileExtension(path, ext);
    if (CheckFileExists(path) != 0) return;
  }
}

const char* FindExtensionDot(const char* path) {
  const char* dot = std::strrchr(path, '.');
  if (!dot) return nullptr;
  const char* sep = LastSeparator(path);
  // A dot before the last separator belongs to a folder: "v1.2/readme" has no extension.
  return (sep && sep > dot) ? nullptr : dot;
}

char* FindExtensionDot(char* path) {
  // Casting const away is valid because this overload received a writable path.
  return const_cast<char*>(FindExtensionDot(static_cast<const char*>(path)));
}

char* ReplaceFileExtension(char* path, const char* extension) {
  if (char* dot = FindExtensionDot(path)) *dot = '\0';
  size_t n = std::strlen(path);
  // Supplies the dot itself, so extension is passed without one: "a.b.txt" with "MAC" becomes
  // "a.b.MAC". Output that exceeds the buffer is cut.
  std::snprintf(path + n, size_t(kMaxPathText) - n, ".%s", TextOrEmpty(extension));
  return path;
}

char* StripExtension(char* path) {
  char* dot = FindExtensionDot(path);
  if (!dot) return nullptr;
  *dot = '\0';
  // Points into path itself, just behind the cleared dot, so the extension text lasts as long as
  // that buffer is untouched.
  return dot + 1;
}

char* GetFileBaseName(char* out, const char* path) {
  const char* name = NameStart(path);
  const char* dot = FindExtensionDot(path);
  // For "dir/.cfg" the dot is the first character of the name, so the base name is empty.
  size_t n = dot && dot >= name ? size_t(dot - name) : std::strlen(name);
  if (n >= size_t(kMaxPathText)) n = kMaxPathText - 1;
  std::memcpy(out, name, n);
  out[n] = '\0';
  return out;
}

char* GetFileNameAndExt(char* out, const char* path) {
  return CopyStringN(out, NameStart(path), kMaxPathText);
}

char* GetFileDirectory(char* out, const char* path) {
  const char* sep = LastSeparator(path);
  // The + 1 keeps the trailing separator, so directory and name can be joined again by plain
  // concatenation. Without a separator the result is empty.
  size_t n = sep ? size_t(sep - path) + 1 : 0;
  if (n >= size_t(kMaxPathText)) n = kMaxPathText - 1;
  std::memcpy(out, path, n);
  out[n] = '\0';
  return out;
}

char* GetFileExtension(char* out, const char* path) {
  const char* dot = FindExtensionDot(path);
  // The dot is part of the result, as CheckCircuitFileName's comparison with ".CIR" also expects
  // of an extension.
  return CopyStringN(out, dot ? dot : "", kMaxPathText);
}

static char* JoinFolder(char* buffer, int size, const char* folder, const char* name) {
  if (size <= 0) return buffer;
  std::snprintf(buffer, size_t(size), "%s/%s", folder, TextOrEmpty(name));
  // Separators are unified after joining, so backslashes from either the folder or the name are
  // converted.
  for (char* p = buffer; *p; ++p)
    if (*p == '\\') *p = '/';
  return buffer;
}

std::string ProposedWritePath(const std::string& path) {
  // Paths elsewhere are returned untouched. For a path in the read-only program folder, just the
  // file name is kept and moved to the first data folder, or to the writable folder if there is
  // none.
  if (!platform::IsInReadOnlyProgramFolder(path)) return path;
  char folder[kMaxPathText];
  GetFirstDirectory(folder, sizeof folder, kDirData);
  const size_t sep = path.find_last_of("/\\");
  return platform::JoinPath(folder[0] ? folder : platform::WritableProgramFolder().c_str(),
                            sep == std::string::npos ? path : path.substr(sep + 1));
}

char* JoinProgramPath(char* buffer, int size, const char* name) {
  return JoinFolder(buffer, size, ProgramFolderText(), name);
}

char* JoinHomePath(char* buffer, int size, const char* name) {
  return JoinFolder(buffer, size, HomeFolderText(), name);
}

int AddDefaultExtension(char* name) {
  if (FindExtensionDot(name)) return 0;
  size_t n = std::strlen(name);
  // The 5 counts four characters and the terminator. A name without room for them stays as it is,
  // and CheckCircuitFileName then rejects it for lack of an extension.
  if (n + 5 > size_t(kMaxPathText)) return 0;
  std::memcpy(name + n, ".MAC", 5);
  return 1;
}

int CheckCircuitFileName(char* out, const char* name) {
  CopyStringN(out, TextOrEmpty(name), kMaxPathText);
  AddDefaultExtension(out);
  const char* dot = FindExtensionDot(out);
  if (!dot || !(EqualsNoCase(dot, ".CIR") || EqualsNoCase(dot, ".MAC"))) return kMsgMacroExtension;
  // The result code is dropped: returning 0 says the extension is accepted, not that the file
  // exists. "amp" is looked up as "amp.MAC".
  ResolveFileName(out, kDirLibrary);
  return 0;
}

void AddToRecentFiles(const char* path) {
  DocumentListHooks& h = GetDocumentListHooks();
  // Without a hook, recording is not suppressed.
  if (h.recentFilesSuppressed && h.recentFilesSuppressed()) return;
  RecentFiles().Add(path, 0, nullptr);
}

void AddToRecentComponents(const char* name) {
  DocumentListHooks& h = GetDocumentListHooks();
  if (IsEmptyText(name) || (h.recentFilesSuppressed && h.recentFilesSuppressed())) return;
  RecentComponents().Add(name, 0, nullptr);
}

void* FindOpenDocument(const char* name) {
  DocumentListHooks& h = GetDocumentListHooks();
  return (h.findOpenDocument && !IsEmptyText(name)) ? h.findOpenDocument(name) : nullptr;
}

int CheckNameNotOpen(void* frame, const char* name) {
  void* view = FindOpenDocument(name);
  if (!view) return 0;
  DocumentListHooks& h = GetDocumentListHooks();
  void* owner = h.frameOf ? h.frameOf(view) : nullptr;
  // A document may keep its own name; just a different frame using it is a conflict.
  if (owner && owner == frame) return 0;
  // Noted before the message is shown, so that focus can go back to this window afterwards.
  void* active = h.activeWindow ? h.activeWindow() : nullptr;
  ReportMessage("PSE", frame, 16, kMsgNameInUse, name);
  if (active && h.focusWindow) h.focusWindow(active);
  return kMsgReported;
}

void ReloadOpenDocument(const char* path) {
  DocumentListHooks& h = GetDocumentListHooks();
  void* view = FindOpenDocument(path);
  if (view && h.reloadDocument) h.reloadDocument(view, path);
}

void FreeStringFields5(char** fields) {
  // fields must point to at least five string pointers.
  for (int i = 0; i < 5; ++i) FreeAndNull(fields[i]);
}

// ---- FileSearch ----------------------------------------------------------------

bool FileSearch::First(const char* pattern, char* name) {
  // Ends an earlier search first, so one object can run several in turn without leaking.
  Close();
  name[0] = '\0';
  search = new platform::DirSearch();
  // After a failed start the search object stays allocated until Close or the next First.
  if (!search->First(TextOrEmpty(pattern))) return false;
  CopyStringN(name, search->Name().c_str(), kMaxPathText);
  return true;
}

bool FileSearch::Next(char* name) {
  name[0] = '\0';
  // Also false when First has not been called or the search was closed.
  if (!search || !search->Next()) return false;
  CopyStringN(name, search->Name().c_str(), kMaxPathText);
  return true;
}

void FileSearch::Close() {
  delete search;
  // Clearing the pointer makes a repeated Close harmless, since deleting null does nothing.
  search = nullptr;
}

}  // namespace kv
