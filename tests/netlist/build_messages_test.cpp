// What a designer sees of a build: each condition with its own message id,
// warnings shown as warnings, one message per fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/collected_messages.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "platform/message_sink.h"

namespace {

using kvtest::Messages;

// Every message the program's message routine delivers: its caption and text.
struct Shown {
  std::string caption, text;
};
std::vector<Shown> gShown;

int Collect(const kv::platform::MessageOutput& m, void*) {
  gShown.push_back({m.caption, m.text});
  return 0;
}

// Builds a deck with the messages going all the way through the message
// routine, as they do in the program.
int BuildShowing(kv::NetlistCircuit& c, const std::string& deck) {
  gShown.clear();
  kv::NetlistMessages().Reset();
  kv::NetlistMessages().toProgram = true;
  kv::platform::SetMessageCollector(&Collect, nullptr);
  const int r = kv::BuildCircuit(c, deck, "deck.cir");
  kv::platform::SetMessageCollector(nullptr, nullptr);
  kv::NetlistMessages().toProgram = false;
  return r;
}

// A warning lets the build go on and is shown with the warning caption; an
// error carries the error caption.
TEST(BuildMessages, WarningsAreShownAsWarnings) {
  struct Case {
    const char* deck;
    int analysis;
    const char* begins;   // the shown text begins with it
    const char* caption;
    int result;
  };
  const Case cases[] = {
      {"disto\nV1 a 0 DC 1\nR1 a 0 1k\n.print disto v(a)\n.end\n", 0, "Can't use DISTO", "KV7 Warning", 0},
      {"names\nV1 R1 0 DC 1\nR1 R1 0 1k\n.end\n", -1, "Part and node have the same name.", "KV7 Warning", 0},
      {"ac\nV1 a 0 DC 1\nR1 a 0 1k\n.end\n", 1, "The AC signal magnitudes", "KV7 Warning", 0},
      {"unknown\nV1 a 0 DC 1\nR1 a 0 1k\n.bogus\n.end\n", -1, "Unknown command.", "KV7 Error", 15055},
  };
  for (const Case& t : cases) {
    kv::NetlistCircuit c;
    c.currentAnalysis = t.analysis;
    EXPECT_EQ(BuildShowing(c, t.deck), t.result) << t.deck;
    ASSERT_EQ(gShown.size(), 1u) << t.deck << Messages();
    EXPECT_EQ(gShown[0].text.rfind(t.begins, 0), 0u) << gShown[0].text;
    EXPECT_EQ(gShown[0].caption, t.caption) << t.deck;
    if (t.result == 0) kv::ReleaseBuild(c);
  }
}

}  // namespace
