// Opening a document file by its kind: from the command line, File > Open,
// the recent files, dropped files and batch runs.
#pragma once

#include <string>
#include <vector>

namespace kv {

class CMDIFrame;

// Opens `path` as a document of `kind` (1 circuit, 2 SPICE text, 3 binary
// model library, 4 model data; -1 reports "File not found"). The start-up's
// untitled circuit goes when a circuit or text opens while it is still
// empty. Returns the new frame, or null.
CMDIFrame* OpenFileByKind(const std::string& path, int kind);

// Files dropped on the main window: each is opened by its kind; circuits and
// model libraries wait while an analysis is current.
void OpenDroppedFiles(const std::vector<std::string>& paths);

}  // namespace kv
