/*
 * Collects reset callbacks and runs them in the order they were added; entries stay for later
 * starts.
 */
#include "core/run_memory.h"

#include <vector>

namespace kv {

namespace {
std::vector<std::function<void()>>& Kept() {
  static std::vector<std::function<void()>> kept;
  return kept;
}
}  // namespace

void AddRunMemory(std::function<void()> forget) { Kept().push_back(std::move(forget)); }

void ForgetLastRun() {
  for (const auto& forget : Kept()) forget();
}

}  // namespace kv
