/*
 * Completes a file name in the caller's buffer and classifies it by its extension, both driven by
 * one row table. FindFileByKind first settles the extension, by trying candidates through
 * ResolveFileName for a name to open or by the row rules for a name to save. It then looks the
 * final extension up to get the document kind and the folders for the last resolve. The helpers
 * rewrite the buffer in place and count on it holding kFileNameSize bytes.
 */
#include "ui/file_kinds.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/file_paths.h"
#include "platform/paths.h"

namespace kv {

namespace {

// The extension (without the dot) of a name, empty when it has none.
std::string ExtensionOf(const char* name) {
  const char* dot = FindExtensionDot(name);
  return dot ? std::string(dot + 1) : std::string();
}

void SetExtension(char* name, const char* extension) {
  std::string s = name;
  const char* dot = FindExtensionDot(name);
  if (dot) s.resize(size_t(dot - name));
  s += '.';
  s += extension;
  std::snprintf(name, kFileNameSize, "%s", s.c_str());
}

const FileKindRow* RowOf(const std::string& extension) {
  for (const FileKindRow& row : kFileKindTable)
    if (platform::EqualsNoCase(row.extension, extension)) return &row;
  return nullptr;
}

void Trim(char* name) {
  std::string s = name;
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  std::snprintf(name, kFileNameSize, "%s", s.c_str());
}

}  // namespace

const FileKindRow* FindFileKindRow(const char* name) { return RowOf(ExtensionOf(name)); }

int FindFileByKind(char* name, int mode, int kind) {
  const std::string given = name;
  if (mode == 1 && ExtensionOf(name).empty()) {
    bool found = false;
    for (const FileKindRow& row : kFileKindTable) {
      if (kind >= 0 && row.documentKind != kind) continue;
      // Starts again from the typed name, because the try before left its own extension in the
      // buffer.
      std::snprintf(name, kFileNameSize, "%s", given.c_str());
      SetExtension(name, row.extension);
      if (ResolveFileName(name, row.folderKind) == 0) {
        found = true;
        break;
      }
    }
    if (!found) {
      std::snprintf(name, kFileNameSize, "%s", given.c_str());
      return kDocNotFound;
    }
  } else if (mode == 2) {
    bool kindRule = false, matched = false;
    std::string extension = ExtensionOf(name);
    for (const FileKindRow& row : kFileKindTable) {
      if (row.documentKind != kind) continue;
      if (row.extensionRule == kKindExtension) {
        kindRule = true;
        if (platform::EqualsNoCase(row.extension, extension)) matched = true;
        // Rows of this rule are gone through to the end, so a circuit may keep CIR or MAC;
        // "amp.txt" matches neither and becomes "amp.CIR" below.
        continue;
      }
      if (row.extensionRule == kForceExtension) SetExtension(name, row.extension);
      break;
    }
    if (kindRule && !matched) SetExtension(name, "CIR");
  }
  const FileKindRow* row = RowOf(ExtensionOf(name));
  int documentKind = row ? row->documentKind : kDocSpiceText;
  int folderKind = row ? row->folderKind : 0;
  if (mode == 2) Trim(name);
  ResolveFileName(name, folderKind);
  return documentKind;
}

}  // namespace kv
