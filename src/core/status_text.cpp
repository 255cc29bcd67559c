/*
 * Forwards each status-bar request through one shared route of function pointers; a null pointer
 * turns its request into nothing, or into an empty string for StatusText.
 */
#include "core/status_text.h"

namespace kv {

namespace {
StatusBarRoute gRoute;
}  // namespace

// The old route comes back by value, so a caller can reinstall it later.
StatusBarRoute SetStatusBarRoute(const StatusBarRoute& route) {
  StatusBarRoute old = gRoute;
  gRoute = route;
  return old;
}

bool HasStatusBar() { return gRoute.show != nullptr; }

void ShowStatusText(const std::string& text, StatusPane pane) {
  if (gRoute.show) gRoute.show(pane, text);
}

std::string StatusText() { return gRoute.mainText ? gRoute.mainText() : std::string(); }

void BeginStatusProgress(int n) {
  if (gRoute.beginProgress) gRoute.beginProgress(n);
}

void ShowStatusProgress(int position) {
  if (gRoute.progress) gRoute.progress(position);
}

void EndStatusProgress() {
  if (gRoute.endProgress) gRoute.endProgress();
}

void ShowStatusModeText() {
  if (gRoute.showModeText) gRoute.showModeText();
}

void ShowStatusPause(bool begins, bool forUser) {
  if (gRoute.showPause) gRoute.showPause(begins, forUser);
}

}  // namespace kv
