// The Info window: a modeless window (one at a time) that shows where a
// component comes from: the circuit of a macro with its parameters and the
// texts that can be its pins, the library text around a subcircuit, the
// statement of a model the component names; or a library file with its
// number of components.
#pragma once

#include <string>

namespace kv {

struct ComponentDef;
namespace platform {
class CWnd;
}

constexpr unsigned kInfoDialog = 126;
constexpr unsigned kInfoText = 13050;
constexpr unsigned kInfoClose = 23;

// What the window shows: its caption, its text, and the part of the text
// selected and scrolled to (none when `selectFrom` is -1).
struct ComponentInfo {
  std::string caption;
  std::string text;
  int selectFrom = -1, selectTo = -1;
};

ComponentInfo ComponentInfoOf(const ComponentDef& def);
ComponentInfo LibraryInfoOf(const std::string& path, int componentCount);
// Up to 5000 bytes of a library file around a statement at a byte position
// (at most half of them before it, from a line's start), its line selected.
ComponentInfo LibraryTextInfo(const std::string& path, long position, const std::string& caption);

// Opens the window unless it is open; false when it cannot be made.
bool OpenInfoWindow(platform::CWnd* parent);
bool IsInfoWindowOpen();
platform::CWnd* InfoWindow();
void ShowInfo(const ComponentInfo& info);
inline void ShowComponentInfo(const ComponentDef& def) { ShowInfo(ComponentInfoOf(def)); }
void CloseInfoWindow();

}  // namespace kv
