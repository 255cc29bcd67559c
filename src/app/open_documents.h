// Opening a document file by its kind: from the command line, File > Open,
// the recent files, dropped files and batch runs.
#pragma once

#include <string>
#include <vector>

namespace kv {

namespace platform {
class CWnd;
class CMenu;
class CMDIFrameWnd;
}  // namespace platform
class CMDIFrame;

constexpr unsigned kCmdFileNew = 11400;
constexpr unsigned kCmdFileOpen = 57601;
constexpr unsigned kCmdRecentFirst = 57616;  // entry n of the recent files is 57616 + n - 1
constexpr unsigned kCmdRecentLast = 57631;
constexpr unsigned kCmdWindowFirst = 65280;  // entry n of the Windows menu is 65279 + n
constexpr unsigned kCmdWindowLast = 65288;
constexpr unsigned kCmdMoreWindows = 65289;

// Opens `path` as a document of `kind` (1 circuit, 2 SPICE text, 3 binary
// model library, 4 model data; -1 reports "File not found"). The start-up's
// untitled circuit goes when a circuit or text opens while it is still
// empty. Returns the new frame, or null.
CMDIFrame* OpenFileByKind(const std::string& path, int kind);

// Files dropped on the main window: each is opened by its kind; circuits and
// model libraries wait while an analysis is current.
void OpenDroppedFiles(const std::vector<std::string>& paths);

// File > New: the kind chosen in dialog 11400 (the last choice preset) gets
// a new untitled window, maximised.
void OnFileNew(platform::CWnd* parent);

// The File menu's recent entries ("&%d %s", then a separator and Exit), and
// opening entry `id` by its kind.
void BuildRecentFileMenu(platform::CMenu& menu);
void OnRecentFile(unsigned id);

// The Windows menu's entries: each visible document window in Z order
// ("&%d %s", the active one checked), at most nine and "More Windows...";
// an entry activates the window it lists.
void BuildWindowMenu(platform::CMenu& menu, platform::CMDIFrameWnd& frame);
void OnWindowEntry(platform::CMDIFrameWnd& frame, unsigned id);
// "More Windows...": every visible document window in a list (dialog 12201);
// the first one chosen is activated.
void OnMoreWindows(platform::CMDIFrameWnd& frame);

}  // namespace kv
