// What the program keeps from one use to the next while it runs: where a
// dialog stood, the page a sheet opens on, an editor's last choices, what
// the last analysis run left for the next. Each is a static that a start of
// the program sets back to its first value, so a program started again in
// the same process (as the window tests do) opens as a fresh one does, and
// nothing kept points into the last run's documents or libraries.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace kv {

// Adds a way to set one kept value back (each value adds itself once, at
// its first use).
void AddRunMemory(std::function<void()> forget);
// Sets every kept value back to its first value; the program's start runs it.
void ForgetLastRun();

// One kept value, made from `first...` at its first use and again at every
// start of the program:
//   static RunMemory<CPoint> place{-1, -1};  ... *place ...
template <class T>
class RunMemory {
 public:
  template <class... First>
  explicit RunMemory(First... first) : value_(Make(first...)) {
    AddRunMemory([this, first...] { value_ = Make(first...); });
  }
  RunMemory(const RunMemory&) = delete;
  RunMemory& operator=(const RunMemory&) = delete;

  T& operator*() { return value_; }
  T* operator->() { return &value_; }

 private:
  // Aggregates (CPoint{-1, -1}) in braces: not every compiler makes them
  // from parentheses yet.
  template <class... First>
  static T Make(First... first) {
    if constexpr (std::is_aggregate_v<T>) return T{first...};
    else return T(first...);
  }
  T value_;
};

}  // namespace kv
