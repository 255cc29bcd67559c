// The events a folder sees on one name while an action runs: "created",
// "deleted", "moved away", "moved in", in their order.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace kvtest {

// Lets a test see how a file was replaced or removed, by watching its folder with inotify while
// the action runs and translating the queued events for that one name into words. A watch that
// cannot be set up gives a single message as the result, so a comparison fails readably.
inline std::vector<std::string> EventsOn(const std::string& folder, const std::string& name, const std::function<void()>& action) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0) return {"no watch on the folder"};
  if (inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO) < 0) {
    close(watch);
    return {"no watch on the folder"};
  }
  action();
  std::vector<std::string> events;
  alignas(inotify_event) char buffer[16384];
  // The descriptor does not block, so read fails once the queue is empty and the loop ends.
  // Records vary in length: each is followed by len bytes of name.
  for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
    for (char* at = buffer; at < buffer + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len) {
      const auto* e = reinterpret_cast<inotify_event*>(at);
      if (e->len == 0 || name != e->name) continue;
      events.push_back(e->mask & IN_CREATE       ? "created"
                       : e->mask & IN_DELETE     ? "deleted"
                       : e->mask & IN_MOVED_FROM ? "moved away"
                                                 : "moved in");
    }
  close(watch);
  return events;
}

}  // namespace kvtest
