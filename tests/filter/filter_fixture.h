// Collects every message the designer shows, by id and text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/message_sink.h"

namespace kv::test {

// Gathers message ids and newline-separated texts while a test runs. SetUp registers Collect with
// the address of the fixture's own messages member, and TearDown must unregister it before that
// member is destroyed. A derived fixture that overrides either one has to call it.
struct CollectedMessages {
  std::vector<int> ids;
  std::string text;
  void Clear() {
    ids.clear();
    text.clear();
  }
  const std::vector<int>& Ids() const { return ids; }
  const std::string& Text() const { return text; }
};

class FilterFixture : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetMessageCollector(&Collect, &messages); }
  void TearDown() override { platform::SetMessageCollector(nullptr, nullptr); }

  static int Collect(const platform::MessageOutput& m, void* context) {
    auto* c = static_cast<CollectedMessages*>(context);
    c->ids.push_back(m.messageId);
    c->text += m.text;
    c->text += "\n";
    return 0;
  }

  CollectedMessages messages;
};

}  // namespace kv::test
