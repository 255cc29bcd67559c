/*
 * Creates the shared run state at the first GetRunControl call.
 */
#include "core/run_state.h"

namespace kv {

RunControlState& GetRunControl() {
  static RunControlState state;
  return state;
}

}  // namespace kv
