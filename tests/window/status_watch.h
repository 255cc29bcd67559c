// The texts one pane of the main window's status bar takes while a test
// runs, in order: what a long step shows there as it goes.
#pragma once

#include <string>
#include <vector>

#include "app/main_frame.h"
#include "platform/frame.h"

namespace kv::test {

class PaneTextWatch {
 public:
  explicit PaneTextWatch(platform::UINT pane) {
    old_ = platform::SetPaneTextObserver([this, pane](const platform::CStatusBar& bar, int index, const std::string& t) {
      CMainFrame* frame = GetMainFrame();
      if (frame && &bar == &frame->statusBar && bar.GetItemID(index) == pane) texts.push_back(t);
    });
  }
  ~PaneTextWatch() { platform::SetPaneTextObserver(old_); }
  PaneTextWatch(const PaneTextWatch&) = delete;
  PaneTextWatch& operator=(const PaneTextWatch&) = delete;

  std::vector<std::string> texts;

 private:
  platform::PaneTextObserver old_;
};

}  // namespace kv::test
