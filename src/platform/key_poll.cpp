/*
 * Holds one process-wide poll function that callers can swap and run; with none installed, a poll
 * answers 0, meaning no key.
 */
#include "platform/key_poll.h"

namespace kv::platform {
namespace {

struct KeyPollState {
  KeyPollHook hook = nullptr;
};

KeyPollState& State() {
  static KeyPollState state;
  return state;
}

}  // namespace

KeyPollHook SetKeyPollHook(KeyPollHook hook) {
  KeyPollHook old = State().hook;
  State().hook = hook;
  return old;
}

int PollKey() {
  KeyPollHook hook = State().hook;
  return hook ? hook() : 0;
}

}  // namespace kv::platform
