// Document files by kind: the table of extensions (which kind of document a
// file holds, how a name to save gets its extension, which folders a bare
// name is looked for in) and the completion of a typed or given file name.
#pragma once

namespace kv {

// Document kinds, shared with the window kinds and the opening of files.
enum DocumentKind : int { kDocNotFound = -1, kDocNone = 0, kDocCircuit = 1, kDocSpiceText = 2, kDocModelLibrary = 3,
                          kDocModelData = 4 };
// How a name to save gets its extension.
enum ExtensionRule : int { kKeepExtension = 0, kForceExtension = 1, kKindExtension = 2 };

struct FileKindRow {
  const char* extension;  // upper case, without the dot
  int documentKind;
  int extensionRule;
  int folderKind;         // 0 the data folders, 1 the library folders
};

// The order decides every first match.
inline constexpr FileKindRow kFileKindTable[] = {
    {"CIR", kDocCircuit, kKindExtension, 0},     {"MAC", kDocCircuit, kKindExtension, 1},
    {"LBR", kDocModelLibrary, kForceExtension, 1}, {"CKT", kDocSpiceText, kKeepExtension, 0},
    {"LIB", kDocSpiceText, kKeepExtension, 1},   {"STM", kDocSpiceText, kKeepExtension, 0},
    {"MDL", kDocModelData, kForceExtension, 1},  {"RES", kDocSpiceText, kKeepExtension, 1},
    {"CAP", kDocSpiceText, kKeepExtension, 1},   {"IND", kDocSpiceText, kKeepExtension, 1},
};

constexpr int kFileNameSize = 4096;  // a path as long as the system takes (PATH_MAX)

// Completes `name` (a buffer of kFileNameSize) in place and returns its
// document kind, or -1 when a name to open (mode 1) exists nowhere. Mode 1
// tries the kind's extensions on a name without one (every row for kind -1
// or -2); mode 2 gives a name to save the extension its kind asks for. An
// extension of no row counts as SPICE text.
int FindFileByKind(char* name, int mode, int kind);

// The first row whose extension is the name's (case-insensitive), or null.
const FileKindRow* FindFileKindRow(const char* name);

}  // namespace kv
