// The state variables file: the state at the end of a run written and a new
// run with State Variables "Read" going on from it (the join against one
// long run and the closed form); files of another circuit or kind refused.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "analysis/state_file.h"
#include "analysis/transient_run.h"
#include "run_fixture.h"

namespace {

using kvtest::RunResult;

// An RC charged from 0 V by a 1 V source (no operating point first), over
// 1 ms; the state at its end goes into the file.
std::string Rc(const char* range) {
  return std::string("rc\nV1 in 0 DC 1\nR1 in out 1k\nC1 out 0 1u\nL1 out x 10m\nR2 x 0 100\n.tran 10u ") + range +
         " 0 5u\n.plot tran v(out) i(L1)\n.end\n";
}

template <int StateVariables>
void NoOperatingPoint(kv::CircuitAnalysisState& state) {
  state.transient.option = (state.transient.option & ~0xcc0u) | uint32_t(StateVariables << 10);
}

std::string gStatePath;

void WriteStateAtEnd(kv::CG2DDraw&, kv::NetlistCircuit&, void*) {
  EXPECT_EQ(kv::StateFile(true, gStatePath, true, kv::GetTransientRun().maxStep), 0);
}

TEST(StateFile, ARunGoesOnFromTheStateWritten) {
  kv::test::TempFolder folder;
  folder.Write("rc.ckt", Rc("1m"));
  gStatePath = folder.File("rc.TOP");
  kv::HeadlessRunOptions options;
  options.edit = [](kv::CircuitAnalysisState& s, void*) { NoOperatingPoint<0>(s); };
  options.inspect = &WriteStateAtEnd;
  ASSERT_EQ(kv::RunCircuitFile(folder.File("rc.ckt"), options), 0);
  const RunResult second = kvtest::RunFile(folder.File("rc.ckt"), 0, &NoOperatingPoint<1>);
  ASSERT_EQ(second.code, 0) << second.messages;
  folder.Write("long.ckt", Rc("2m"));
  const RunResult whole = kvtest::RunFile(folder.File("long.ckt"), 0, &NoOperatingPoint<0>);
  ASSERT_EQ(whole.code, 0) << whole.messages;
  // The second run's t is the long run's 1 ms + t.
  auto at = [](const RunResult& r, size_t curve, double t) {
    const auto& x = r.X(curve);
    const auto& y = r.Y(curve);
    for (size_t i = 1; i < x.size(); ++i)
      if (x[i] >= t) return y[i - 1] + (y[i] - y[i - 1]) * (t - x[i - 1]) / (x[i] - x[i - 1]);
    return y.back();
  };
  for (double t : {0.0, 5e-5, 1e-4, 3e-4, 6e-4, 1e-3}) {
    EXPECT_NEAR(at(second, 0, t), at(whole, 0, 1e-3 + t), 2e-3) << t;
    EXPECT_NEAR(at(second, 1, t), at(whole, 1, 1e-3 + t), 2e-5) << t;
  }
  // The charge carried over: nowhere near a start from 0 V.
  EXPECT_GT(at(second, 0, 0.0), 0.08);
}

TEST(StateFile, FilesOfAnotherCircuitOrKindAreRefused) {
  kv::test::TempFolder folder;
  folder.Write("rc.ckt", Rc("1m"));
  gStatePath = folder.File("rc.TOP");
  kv::HeadlessRunOptions options;
  options.inspect = &WriteStateAtEnd;
  ASSERT_EQ(kv::RunCircuitFile(folder.File("rc.ckt"), options), 0);
  // One node more: another length.
  folder.Write("rc.ckt", "rc\nV1 in 0 DC 1\nR1 in mid 500\nR3 mid out 500\nC1 out 0 1u\nL1 out x 10m\nR2 x 0 100\n"
                         ".tran 10u 1m 0 5u\n.plot tran v(out)\n.end\n");
  RunResult r = kvtest::RunFile(folder.File("rc.ckt"), 0, &NoOperatingPoint<1>);
  EXPECT_EQ(r.code, 15055);
  EXPECT_NE(r.messages.find("Obsolete state variables file."), std::string::npos) << r.messages;
  // Another kind of file.
  folder.Write("rc.TOP", "not a state file at all, but long enough to hold a header");
  r = kvtest::RunFile(folder.File("rc.ckt"), 0, &NoOperatingPoint<1>);
  EXPECT_EQ(r.code, 15055);
  EXPECT_NE(r.messages.find("not a recognizable format"), std::string::npos) << r.messages;
}

}  // namespace
