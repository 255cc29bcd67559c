// A status bar for headless tests: it takes the main texts the engine, the
// readers and run control show, and the positions the progress meter is
// moved to, in order, in place of the main window's.
#pragma once

#include <string>
#include <vector>

#include "core/status_text.h"

namespace kvtest {

class StatusCapture {
 public:
  // `shown`: the text the bar shows before the test.
  explicit StatusCapture(std::string shown = {}) {
    Current() = std::move(shown);
    Texts().clear();
    Positions().clear();
    old_ = kv::SetStatusBarRoute({&Show, [] { return Current(); }, nullptr, [](int p) { Positions().push_back(p); }});
  }
  ~StatusCapture() { kv::SetStatusBarRoute(old_); }
  StatusCapture(const StatusCapture&) = delete;
  StatusCapture& operator=(const StatusCapture&) = delete;
  // The main texts shown, in order.
  const std::vector<std::string>& Shown() const { return Texts(); }
  // The progress meter's positions, in order.
  const std::vector<int>& Progress() const { return Positions(); }
  void ClearProgress() { Positions().clear(); }

 private:
  static std::vector<std::string>& Texts() {
    static std::vector<std::string> texts;
    return texts;
  }
  static std::vector<int>& Positions() {
    static std::vector<int> positions;
    return positions;
  }
  static std::string& Current() {
    static std::string text;
    return text;
  }
  static void Show(kv::StatusPane pane, const std::string& text) {
    if (pane != kv::StatusPane::Main) return;
    Current() = text;
    Texts().push_back(text);
  }
  kv::StatusBarRoute old_;
};

}  // namespace kvtest
