// The engine's building blocks against values worked out by hand: limiting
// functions, integration coefficients, junction charge, the time-point list,
// equation numbering, request flags and the convergence report.
#include "core/preferences.h"
#include "platform/message_sink.h"
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../common/text_circuit.h"
#include "../common/convergence_report.h"
#include "../common/status_capture.h"
#include "circuit_builder.h"
#include "devices/device_families.h"
#include "engine/device_family.h"
#include "engine/integration.h"
#include "engine/newton.h"
#include "engine/time_points.h"
#include "../common/analysis_runner.h"
#include "../common/ngspice_runner.h"
#include "engine/device_lists.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"

namespace {

struct VdsRow { double vnew, vold, expected; };
TEST(Limiting, DrainSourceVoltage) {
  const VdsRow rows[] = {{10, 5, 10}, {20, 5, 17}, {1, 5, 2}, {4, 5, 4},
                         {6, 1, 4},   {-3, 1, -0.5}, {2, 1, 2}};
  for (const auto& r : rows) EXPECT_EQ(kv::LimitVds(r.vnew, r.vold), r.expected)
      << r.vnew << " from " << r.vold;
}

struct FetRow { double vnew, vold, vto, expected, expectedInPlace; };
TEST(Limiting, FetGateVoltage) {
  // vto = 1: vtox = 4.5. From vold = 6 (on): vtsthi = 12, vtstlo = 8.
  const FetRow rows[] = {
      {20, 6, 1, 18, 18},      // rise cut to vold + vtsthi
      {5, 6, 1, 5, 5},         // small fall stays
      {-10, 6, 1, 3, 3},       // below vtox: floor vto + 2
      {2, 2, 1, 2, 2},         // middle, no change
      {8, 2, 1, 5, 5},         // middle rising: at most vto + 4
      {-5, 2, 1, 0.5, 0.5},    // middle falling: at least vto - 0.5
      {-20, -2, 1, -10, -10},  // off falling: cut by vtsthi = 8
      {3, -2, 1, 1.5, 1.5},    // off rising past vto + 0.5
      {1.2, 0.5, 1, 1.2, 1.2}, // off rising below vto + 0.5, within vtstlo
  };
  for (const auto& r : rows) {
    EXPECT_DOUBLE_EQ(kv::LimitFetVoltage(r.vnew, r.vold, r.vto), r.expected) << r.vnew;
    double v = r.vnew;
    kv::LimitFetVoltageInPlace(v, r.vold, r.vto);
    EXPECT_DOUBLE_EQ(v, r.expectedInPlace) << r.vnew;
  }
}

TEST(Limiting, PnJunction) {
  int flag = 7;
  // Below vcrit nothing happens and the flag clears.
  EXPECT_EQ(kv::LimitPnJunction(flag, 0.5, 0.0, 0.025, 0.6), 0.5);
  EXPECT_EQ(flag, 0);
  // Above vcrit from a positive old value: vold + vt ln(1 + dv / vt).
  EXPECT_NEAR(kv::LimitPnJunction(flag, 2.0, 0.7, 0.025, 0.6),
              0.7 + 0.025 * std::log(1.0 + 1.3 / 0.025), 1e-15);
  EXPECT_EQ(flag, 1);
  // From a non-positive old value: vt ln(vnew / vt).
  EXPECT_NEAR(kv::LimitPnJunction(flag, 2.0, -1.0, 0.025, 0.6), 0.025 * std::log(80.0), 1e-15);
  // The in-place form leaves the flag alone when it limits.
  double v = 2.0;
  flag = 1;
  kv::LimitPnJunctionInPlace(v, flag, 0.7, 0.025, 0.6);
  EXPECT_EQ(flag, 1);
  v = 0.3;
  kv::LimitPnJunctionInPlace(v, flag, 0.7, 0.025, 0.6);
  EXPECT_EQ(flag, 0);
}

TEST(Convergence, KeepAwayFromZeroAndRmin) {
  kv::ResetSimOptions();
  double v = 0.0;
  kv::KeepAwayFromZero(v);
  EXPECT_EQ(v, 1e-20);
  v = -1e-30;
  kv::KeepAwayFromZero(v);
  EXPECT_EQ(v, -1e-20);
  v = 0.0;
  kv::KeepAboveRmin(v);
  EXPECT_EQ(v, 1e-6);
}

class Integration : public ::testing::Test {
 protected:
  void SetUp() override { kv::ResetEngineState(); }
};

struct CoefficientRow { int method, order; double h, ag0, ag1, ag2; };
TEST_F(Integration, Coefficients) {
  const CoefficientRow rows[] = {
      {1, 2, 1e-6, 2e6, 1.0, 0.0},           // trapezoidal
      {1, 1, 1e-6, 1e6, -1e6, 0.0},          // backward Euler
      {0, 1, 1e-6, 1e6, -1e6, 0.0},          // Gear 1 = backward Euler
      {0, 2, 1e-6, 1.5e6, -2e6, 0.5e6},      // Gear 2, equal steps
  };
  for (const auto& r : rows) {
    auto& E = kv::gEngine;
    E.IntegrationMethod = r.method;
    E.IntegrationOrder = r.order;
    E.TimeStep = r.h;
    for (double& s : E.PastSteps) s = r.h;
    std::fill(std::begin(E.IntegCoeff), std::end(E.IntegCoeff), 0.0);
    kv::ComputeIntegrationCoefficients();
    EXPECT_NEAR(E.IntegCoeff[0], r.ag0, 1e-6 * std::fabs(r.ag0));
    EXPECT_NEAR(E.IntegCoeff[1], r.ag1, 1e-6 * std::fabs(r.ag1));
    if (r.method == 0) {
      EXPECT_NEAR(E.IntegCoeff[2], r.ag2, 1e-6 * std::fabs(r.ag2) + 1e-9);
    }
  }
}

TEST_F(Integration, GearTwoWithUnequalSteps) {
  // Steps h (present) and 2h (previous): the formula must differentiate
  // 1, t and t^2 exactly at the present point.
  auto& E = kv::gEngine;
  const double h = 1e-3;
  E.IntegrationMethod = 0;
  E.IntegrationOrder = 2;
  E.TimeStep = h;
  E.PastSteps[0] = h;
  E.PastSteps[1] = 2 * h;
  kv::ComputeIntegrationCoefficients();
  const double* ag = E.IntegCoeff;
  auto q = [](double t) { return 3.0 + 2.0 * t + 5.0 * t * t; };  // dq/dt at 0 = 2
  EXPECT_NEAR(ag[0] * q(0) + ag[1] * q(-h) + ag[2] * q(-3 * h), 2.0, 1e-9);
}

TEST_F(Integration, JunctionChargeBelowAndAtTheCorner) {
  // One state, as a single junction would own.
  kv::gEngine.StateCharges.assign(4, 0.0);
  kv::gEngine.StateCurrents.assign(4, 0.0);
  // Slots: 0 corner, 1..3 linear, quadratic, constant.
  double values[4] = {0.5, 0.0, 0.0, 0.0};
  double cap = 0.0;
  // M = 1 below the corner: 1e50 in place of 1 / (1 - M).
  kv::ComputeJunctionCharge(values, 0, 1, 0, 0.25, 1.0, 1.0, 0.0, 0.0, 1e-12, 0.0, cap, false);
  EXPECT_NEAR(kv::gEngine.StateCharges[0], 1e-12 * 1.0 * (1.0 - 0.75 * (1.0 / 0.75)) * 1e50, 1e30);
  EXPECT_NEAR(cap, 1e-12 / 0.75, 1e-24);
  // At exactly the corner the continuation polynomial applies.
  values[1] = 2.0;
  values[2] = 4.0;
  values[3] = 0.1;
  kv::ComputeJunctionCharge(values, 0, 1, 0, 0.5, 1.0, 0.5, 0.0, 0.0, 1e-12, 0.0, cap, false);
  EXPECT_NEAR(kv::gEngine.StateCharges[0], 1e-12 * (0.1 + 2.0 * 0.5 + 4.0 * 0.25 / 2.0), 1e-24);
  EXPECT_NEAR(cap, 1e-12 * (2.0 + 4.0 * 0.5), 1e-24);
}

TEST_F(Integration, EstimateWithoutStatesIsTheStepLimits) {
  auto& E = kv::gEngine;
  kv::AllocateRunVectors(1);
  E.TimeStep = 1e-6;
  kv::gRunValues.maxStep = 1.0;
  EXPECT_EQ(kv::EstimateTimeStep(), 2e-6);
  EXPECT_EQ(kv::EstimateTimeStepFrom(), 1.0);
  kv::ResetRunValues();
}

class TimePoints : public ::testing::Test {
 protected:
  void SetUp() override {
    kv::ClearTimePointList();
    kv::TimePointList.hintEnabled = false;
    kv::TimePointList.tickOrigin = 0.0;
    kv::TimePointList.tickLength = 1e-9;
    kv::TimePointList.resolution = 0.0;
  }
  void TearDown() override { kv::ClearTimePointList(); }
  std::vector<uint32_t> Ticks() {
    std::vector<uint32_t> t;
    for (auto* e = kv::TimePointList.head; e; e = e->next) t.push_back(e->tick);
    return t;
  }
  std::vector<double> Times() {
    std::vector<double> t;
    for (auto* e = kv::TimePointList.head; e; e = e->next) t.push_back(e->time);
    return t;
  }
};

TEST_F(TimePoints, MergeRules) {
  // Analog breakpoints at ticks keep their places, however close.
  EXPECT_EQ(kv::InsertTimePoint(100, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(kv::InsertTimePoint(105, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(kv::InsertTimePoint(100, 0, 0, 0, 0, 0, 0), 0);  // the same instant: one entry
  EXPECT_EQ(kv::InsertTimePoint(50, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(kv::InsertTimePoint(300, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(Ticks(), (std::vector<uint32_t>{50, 100, 105, 300}));
  // A digital event 6 ticks after an analog entry takes its tick and marks it.
  EXPECT_EQ(kv::InsertTimePoint(111, 1, 2, 1, 7, 9, 3), 0);
  EXPECT_EQ(Ticks(), (std::vector<uint32_t>{50, 100, 105, 105, 300}));
  EXPECT_EQ(kv::TimePointList.head->next->next->isDigital, 1);
  // The same node and primitive at the same tick only replaces the state.
  EXPECT_EQ(kv::InsertTimePoint(105, 1, 2, 1, 7, 9, 4), 0);
  EXPECT_EQ(kv::TimePointList.count, 5);
  EXPECT_EQ(kv::TimePointList.head->next->next->next->state, 4);
  // Beyond twice the event horizon nothing is stored.
  EXPECT_EQ(kv::InsertTimePoint(2000000001u, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(kv::TimePointList.count, 5);
  kv::PopTimePoint();
  EXPECT_EQ(Ticks().front(), 100u);
  EXPECT_EQ(kv::TimePointList.unresolvedCorners, 0);
}

// A pulse 5 ns wide in a run whose tick is 1 ns: its corners keep their
// times, in time order within a tick and after a digital event of the same
// tick; within the resolution a corner is the entry already there, and one
// that is not the same instant is counted as not landed on.
TEST_F(TimePoints, BreakpointsKeepTheirTimes) {
  const double corners[] = {10e-3 + 7e-9, 10e-3, 10e-3 + 1e-9, 10e-3 + 6e-9, 10e-3 + 6.4e-9};
  for (double t : corners) EXPECT_EQ(kv::InsertBreakpoint(t), 0);
  EXPECT_EQ(kv::InsertTimePoint(kv::TimeToTick(10e-3 + 6.2e-9), 1, 1, 1, 3, 4, 1), 0);
  const std::vector<double> times = Times();
  ASSERT_EQ(times.size(), 6u);
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  for (double t : corners)
    EXPECT_NE(std::find(times.begin(), times.end(), t), times.end()) << t;
  for (auto* e = kv::TimePointList.head; e; e = e->next)
    EXPECT_LE(double(e->tick) * 1e-9, e->time + 1e-18) << e->time;
  kv::TimePointList.resolution = 1e-15;
  EXPECT_EQ(kv::InsertBreakpoint(10e-3 + 1e-9), 0);
  EXPECT_EQ(kv::InsertBreakpoint(10e-3 + 1e-9 + 5e-16), 0);
  EXPECT_EQ(Times().size(), 6u);
  EXPECT_EQ(kv::TimePointList.unresolvedCorners, 1);
}

// A thousand outputs' events at one tick: each output finds its own events
// (earliest first) whatever the others at that tick, a repeated event of one
// output only replaces its state, and a disabled or removed event leaves
// that output's events and no other's.
TEST_F(TimePoints, EachOutputFindsItsOwnEventsAmongManyAtOneTick) {
  EXPECT_EQ(kv::InsertTimePoint(100, 0, 0, 0, 0, 0, 0), 0);
  for (int k = 1; k <= 1000; ++k) EXPECT_EQ(kv::InsertTimePoint(200, 1, 1, 1, k, k + 5000, k % 7), 0);
  EXPECT_EQ(kv::InsertTimePoint(400, 1, 1, 1, 5, 5005, 3), 0);
  EXPECT_EQ(kv::TimePointList.count, 1002);
  EXPECT_EQ(kv::InsertTimePoint(200, 1, 1, 1, 5, 5005, 6), 0);
  EXPECT_EQ(kv::TimePointList.count, 1002);
  auto events = [](int node, int prim) {
    std::vector<std::pair<uint32_t, int>> out;
    for (kv::TimePoint* e = kv::FirstOutputEvent(node, prim); e; e = e->nextOfOutput) out.push_back({e->tick, e->state});
    return out;
  };
  using Events = std::vector<std::pair<uint32_t, int>>;
  EXPECT_EQ(events(5, 5005), (Events{{200, 6}, {400, 3}}));
  EXPECT_EQ(events(999, 5999), (Events{{200, 999 % 7}}));
  EXPECT_EQ(events(5, 5006), Events{});  // another primitive on the node
  kv::DisableTimePoint(kv::FirstOutputEvent(7, 5007));
  EXPECT_EQ(events(7, 5007), Events{});
  EXPECT_EQ(kv::TimePointList.count, 1002);  // still an instant to land on
  kv::RemoveTimePoint(kv::FirstOutputEvent(5, 5005));
  EXPECT_EQ(events(5, 5005), (Events{{400, 3}}));
  EXPECT_EQ(events(6, 5006), (Events{{200, 6}}));
  while (kv::TimePointList.head && kv::TimePointList.head->tick <= 200) kv::PopTimePoint();
  EXPECT_EQ(events(6, 5006), Events{});
  EXPECT_EQ(events(5, 5005), (Events{{400, 3}}));
  kv::ClearTimePointList();
  EXPECT_EQ(events(5, 5005), Events{});
}

// Outputs' events coming and going by the thousand (a wide clock net over
// many edges): after every round of scheduling, taking back and landing,
// each output finds exactly its own remaining events, earliest first.
TEST_F(TimePoints, OutputsFindTheirEventsThroughHeavyChurn) {
  std::mt19937 rng(12345);
  std::map<std::pair<int, int>, std::set<uint32_t>> expected;
  std::vector<std::pair<int, int>> outputs;
  // Scattered numbers, so that outputs share their places in the index.
  std::set<std::pair<int, int>> taken;
  while (outputs.size() < 3000) {
    const std::pair<int, int> out{int(1 + rng() % 100000), int(1 + rng() % 1000000)};
    if (taken.insert(out).second) outputs.push_back(out);
  }
  auto check = [&](int round) {
    for (const auto& [node, prim] : outputs) {
      std::vector<uint32_t> found;
      for (kv::TimePoint* e = kv::FirstOutputEvent(node, prim); e; e = e->nextOfOutput) found.push_back(e->tick);
      const std::set<uint32_t>& want = expected[{node, prim}];
      ASSERT_EQ(found, std::vector<uint32_t>(want.begin(), want.end()))
          << "round " << round << " output " << node << "/" << prim;
    }
  };
  uint32_t now = 0;
  for (int round = 0; round < 30; ++round) {
    // Ticks 100 apart never merge; an output's tick already taken is skipped.
    for (int k = 0; k < 2000; ++k) {
      const auto& out = outputs[rng() % outputs.size()];
      const uint32_t tick = now + 100 * (1 + rng() % 20);
      if (!expected[out].insert(tick).second) continue;
      ASSERT_EQ(kv::InsertTimePoint(tick, 1, 1, 1, out.first, out.second, 1), 0);
    }
    for (int k = 0; k < 800; ++k) {
      const auto& out = outputs[rng() % outputs.size()];
      if (kv::TimePoint* e = kv::FirstOutputEvent(out.first, out.second)) {
        expected[out].erase(e->tick);
        kv::RemoveTimePoint(e);
      }
    }
    check(round);
    now += 300;
    while (kv::TimePointList.head && kv::TimePointList.head->tick <= now) {
      const kv::TimePoint* e = kv::TimePointList.head;
      if (e->node) expected[{e->node, e->primitive}].erase(e->tick);
      kv::PopTimePoint();
    }
    check(round);
  }
}

// The device lists are made directly here: a text circuit senses H's current
// through a separate voltage source, while this checks the numbering of a
// current-controlled source's own sensing branch.
TEST(DeviceLists, EquationNumbering) {
  kvtest::CircuitBuilder b;
  b.R("R1", "a", "b", 1.0);                // nodes a = 1, b = 2
  b.L("L1", "a", "0", 1e-3);
  b.H("H1", "b", "0", "a", "c", 1.0);      // node c = 3
  b.G("G1", "c", "0", "a", "0", 1.0);
  b.V("V1", "a", "0", 1.0);
  b.I("I1", "c", "0", 1.0);
  ASSERT_EQ(b.Finish(), 0);
  // After the 3 nodes: the inductor branch 4, then the voltage source 5, then
  // the current-controlled voltage source two (6 sensing, 7 output); the
  // voltage-controlled current source and the current source take none.
  EXPECT_EQ(kv::NumberSimulatorNodes(), 7);
  auto* h = static_cast<kv::DependentSourceRecord*>(
      kv::DeviceListTable[kv::DependentSourceList].head);
  EXPECT_EQ(h->branch, 6);
  EXPECT_EQ(static_cast<kv::DependentSourceRecord*>(h->next)->branch, 0);
}

TEST(DeviceLists, FlagsAndRepeatedEmptying) {
  kvtest::CircuitBuilder b;
  auto* r = b.R("R1", "a", "0", 1.0);
  kv::SetDeviceListFlags(7);
  kv::ClearDeviceListFlags(3);
  EXPECT_EQ(r->variableFlags, 3);
  EXPECT_EQ(kv::AnyDeviceFlags, 3);
  kv::ClearDeviceListMarks();
  EXPECT_EQ(r->powerFlags, 0);
  kv::ResetDeviceLists();
  kv::ResetDeviceLists();
  EXPECT_TRUE(kv::DeviceListTable[kv::ResistorList].empty());
}

// The program's families with the one at `slot` left out, so a test can put
// its own there (kv::InstallDeviceFamilies restores them all).
void InstallFamiliesExcept(kv::LoadSlot slot) {
  kv::ClearDeviceFamilies();
  int count = 0;
  const kv::DeviceFamily* const* installed = kv::InstalledDeviceFamilies(count);
  for (int i = 0; i < count; ++i)
    if (installed[i]->slot != slot) kv::AddDeviceFamily(installed[i]);
}

// A family whose load is skipped (the lossy lines' while their list is
// empty) must not shift the cells of the families after it.
int gFakeCells = 0;
int FakeSetup() {
  for (int i = 0; i < 3; ++i)
    if (int e = kv::ReserveMatrixElement(1, 1)) return e;
  ++gFakeCells;
  return 0;
}
int FakeLoad() {
  kv::StampNextCell(0.0);
  kv::StampNextCell(0.0);
  kv::StampNextCell(0.0);
  return 0;
}

TEST(LoadPasses, SkippedFamilyStillConsumesItsCells) {
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("divider\nV1 a 0 3\nR1 a b 1k\nR2 b 0 2k\n.op\n.end\n"), 0) << b.Messages();
  const kv::DeviceFamily fake = {.name = "fake BSIM level 4/5 MOSFETs",
                                 .slot = kv::SlotBsimLevel45,
                                 .list = kv::MosfetList,
                                 .setup = FakeSetup,
                                 .load = FakeLoad};
  InstallFamiliesExcept(kv::SlotBsimLevel45);
  ASSERT_TRUE(kv::AddDeviceFamily(&fake));
  const int rc = kvtest::RunOperatingPoint();
  kv::InstallDeviceFamilies();
  ASSERT_EQ(rc, 0);
  EXPECT_GT(gFakeCells, 0);
  EXPECT_NEAR(b.Voltage("b"), 2.0, 1e-9);
}

TEST(SourceStepping, RaisesByDoublingThenSolvesAtFullSources) {
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("source\nV1 a 0 4\nR1 a 0 1k\n.op\n.end\n"), 0) << b.Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  kvtest::StatusCapture bar;
  const std::vector<std::string>& status = bar.Shown();
  auto& E = kv::gEngine;
  kv::UseMatrixSlot(E.OpSlot);
  E.IterationLimitHit = 0;
  const int rc = kv::SolveBySourceStepping(nullptr, kv::gSimOptions.ITL1);
  kv::StoreMatrixSlot(E.OpSlot);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(status, (std::vector<std::string>{"Raising sources to 12.5%.",
                                              "Raising sources to 25%.",
                                              "Raising sources to 50%.",
                                              "Raising sources to 100%."}));
  EXPECT_EQ(E.SourceScale, 1.0);
  EXPECT_EQ(E.IterationMode, kv::IterMode::InitJunction);
  EXPECT_NEAR(b.Voltage("a"), 4.0, 1e-12);
  kv::ResetRunValues();
}

// 5 V through 1 ohm into a diode of the default model.
const char* const kHardDiodeDeck =
    "diode\n"
    ".model DM D\n"
    "V1 a 0 5\n"
    "R1 a k 1\n"
    "D1 k 0 DM\n"
    ".op\n.end\n";

TEST(SourceStepping, LoweringGivesUpBelowTheSmallestScale) {
  // A circuit that never converges within one iteration: every level runs
  // out of iterations, so the scale halves from 3.125 % down and gives up.
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build(kHardDiodeDeck), 0) << b.Messages();
  kvtest::StatusCapture bar;
  const std::vector<std::string>& status = bar.Shown();
  auto& E = kv::gEngine;
  E.RunPhase = kv::RunPhase::OperatingPoint;
  E.AnalysisKind = kv::AnalysisKind::OperatingPointOrAc;
  ASSERT_EQ(kv::InitAnalysisTolerances(true, E.OpSlot), 0);
  E.MatrixSetUp = 1;
  kv::UseMatrixSlot(E.OpSlot);
  E.IterationLimitHit = 1;
  const int rc = kv::SolveBySourceStepping(nullptr, 1);
  kv::StoreMatrixSlot(E.OpSlot);
  EXPECT_EQ(rc, 14190);
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.front(), "   Lowering sources to 3.125%.");
  EXPECT_EQ(status.back(), "   Lowering sources to 0.390625%.");
  EXPECT_EQ(E.SourceScale, 1.0);
  kv::ResetSimOptions();
  kv::ResetRunValues();
}

TEST(NonConvergence, ReportsFailureAfterAllStrategies) {
  // With one iteration allowed nothing can converge: Newton, source stepping
  // and GMIN stepping are tried in turn and the run reports 14190.
  std::vector<kv::EngineMessage> messages;
  kv::SetEngineMessageHook([&](const kv::EngineMessage& m) { messages.push_back(m); });
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build(kHardDiodeDeck), 0) << b.Messages();
  kv::gSimOptions.ITL1 = 2;
  std::string report;
  kv::gRunValues.numericOutput = [&](const std::string& s) { report += s; };
  // Convergence Assist would raise ITL1 and succeed.
  kv::GetPreferences().convergenceAssist = false;
  EXPECT_EQ(kvtest::RunOperatingPoint(), kv::kMsgAlreadyReported);
  kv::GetPreferences().convergenceAssist = true;
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, kv::kMsgNoConvergence);
  EXPECT_EQ(messages[0].text, "Failed to converge in specified number of iterations at time=0.");
  kv::ReportConvergenceFailures();
  EXPECT_EQ(report.rfind("At Time= 0 the following devices failed to converge.\n", 0), 0u);
  EXPECT_NE(report.find("Diode D1 failed"), std::string::npos);
  static std::string log;
  log.clear();
  kv::platform::SetBatchLogHook([](void*, const char*, const kv::platform::MessageOutput&) { return 0; },
                                [](const char* s) { log += s; });
  kv::ReportConvergenceFailures();
  kv::platform::SetBatchLogHook(nullptr, nullptr);
  EXPECT_EQ(log.find("At Time="), std::string::npos);
  EXPECT_NE(log.find("Diode D1 failed"), std::string::npos);
  kv::SetEngineMessageHook(nullptr);
  kv::ResetSimOptions();
  kv::ResetRunValues();
}

TEST(CapacitorLoad, VoltageCoefficientAndCurrentLimit) {
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("capacitor model\n"
                    ".model CM CAP(VC1=0.1)\n"
                    "C1 a 0 CM 1n\n"
                    "V1 a 0 2\n"
                    ".op\n.end\n"),
            0)
      << b.Messages();
  auto* c = b.Part<kv::CapacitorRecord>(kv::CapacitorList, "C1");
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->model, nullptr);
  ASSERT_EQ(c->fixedCapacitance, 0);
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  // VC1 = 0.1 at 2 V: capacitance 1.2 C0, charge C0 x 2 x (1 + 0.1).
  EXPECT_NEAR(c->capacitance, 1.2e-9, 1e-21);
  EXPECT_NEAR(kv::gEngine.StateCharges[0], 2.2e-9, 1e-21);
}

// Made directly: a capacitor's own TC is not SPICE text (the build refuses
// it), and the engine must ignore it on a capacitor without a model.
TEST(PassiveTemperature, Multipliers) {
  kvtest::CircuitBuilder b;
  auto* r1 = b.R("R1", "a", "0", 1e3);
  auto* r2 = b.R("R2", "a", "0", 1e3);
  auto* r3 = b.R("R3", "a", "0", 1e3);
  auto* c1 = b.C("C1", "a", "0", 1e-9);
  b.V("V1", "a", "0", 1.0);
  auto make = [](std::vector<double> named) {
    auto m = std::make_unique<kv::ModelRecord>();
    m->type = kv::ModelRES;
    m->ownValues = std::move(named);
    m->values = m->ownValues;
    return m;
  };
  const double u = kv::kUnsetValue;
  auto tc = make({1, 0.01, 0, 0, 1, u, u, u, u});
  auto tce = make({1, 0, 0, 2, 1, u, u, u, u});
  r1->model = tc.get();
  r2->model = tce.get();
  kv::gModelLists[kv::ModelRES].push_back(std::move(tc));
  kv::gModelLists[kv::ModelRES].push_back(std::move(tce));
  r3->tc1 = 0.002;
  r3->tc1Given = 1;
  c1->tc1 = 0.5;
  c1->tc1Given = 1;  // a capacitor without a model ignores its own TC
  ASSERT_EQ(b.Finish(37.0), 0);
  EXPECT_NEAR(r1->multiplier, 1.1, 1e-12);
  EXPECT_NEAR(r2->multiplier, std::pow(1.01, 20.0), 1e-12);
  EXPECT_NEAR(r3->multiplier, 1.02, 1e-12);
  EXPECT_EQ(c1->multiplier, 1.0);
}

}  // namespace

namespace {

// An expression whose evaluation divides zero by zero at run time.
class InvalidExpression : public kv::DeviceExpression {
 public:
  int Evaluate(double& value) override {
    volatile double zero = 0.0;
    value = zero / zero + 1e3;
    return 0;
  }
};

TEST(LoadPasses, FloatingPointFaultEndsThePass) {
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("fault\nV1 a 0 1\nR1 a 0 1k\n.op\n.end\n"), 0) << b.Messages();
  auto* r = b.Part<kv::ResistorRecord>(kv::ResistorList, "R1");
  ASSERT_NE(r, nullptr);
  r->valueExpr = std::make_unique<InvalidExpression>();
  auto& E = kv::gEngine;
  E.RunPhase = kv::RunPhase::OperatingPoint;
  E.AnalysisKind = kv::AnalysisKind::OperatingPointOrAc;
  EXPECT_EQ(kv::InitAnalysisTolerances(true, E.OpSlot), kv::kMsgMathFault);
  // The code the run reports has its text.
  EXPECT_STREQ(kv::EngineMessageFormat(kv::kMsgMathFault),
               "Floating point fault during the simulation.");
}

// A floating-point flag left by work before the run (here raised by hand, as
// any earlier computation of the program may leave it) is no fault of the
// run: the temperature passes and the operating point start clean.
TEST(LoadPasses, StaleFloatingPointFlagsAreClearedAtRunStart) {
  kv::ResetSimOptions();
  std::feraiseexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("clean\n.model DM D\nV1 a 0 1\nR1 a k 1k\nD1 k 0 DM\n.op\n.end\n"), 0)
      << b.Messages();
  std::feraiseexcept(FE_DIVBYZERO);
  EXPECT_EQ(kvtest::RunOperatingPoint(), 0);
  EXPECT_GT(b.Voltage("k"), 0.5);
}

}  // namespace

namespace {

// The fallbacks run in their fixed order: after Newton fails the state is
// reset for source stepping, then once for GMIN stepping (whose levels then
// start from the last that converged). Each reset records whether GMIN
// stepping is on.
std::vector<int>* gResets = nullptr;
void RecordReset() {
  if (gResets) gResets->push_back(kv::gEngine.GminStepping);
}

TEST(NonConvergence, StrategiesRunInOrder) {
  for (bool gminPreference : {true, false}) {
    kv::SetEngineMessageHook([](const kv::EngineMessage&) {});
    kvtest::CircuitBuilder b;
    auto* d = b.DiodeModel("DM", {});
    b.V("V1", "a", "0", 5.0);
    b.R("R1", "a", "k", 1.0);
    b.D("D1", "k", "0", d);
    ASSERT_EQ(b.Finish(), 0);
    kv::gSimOptions.ITL1 = 2;
    kv::GetPreferences().gminStepping = gminPreference;
    std::vector<int> resets;
    gResets = &resets;
    auto* saved = kv::gResetStateVariablesHook;
    kv::gResetStateVariablesHook = RecordReset;
    // The matrix preparation resets once before the operating point starts.
    kv::GetPreferences().convergenceAssist = false;
    const int rc = kvtest::RunOperatingPoint();
    kv::GetPreferences().convergenceAssist = true;
    kv::gResetStateVariablesHook = saved;
    gResets = nullptr;
    EXPECT_EQ(rc, kv::kMsgAlreadyReported);
    if (gminPreference) {
      EXPECT_EQ(resets, (std::vector<int>{0, 0, 1}));
    } else {
      EXPECT_EQ(resets, (std::vector<int>{0, 0}));
    }
    EXPECT_EQ(kv::gEngine.GminStepping, 0);
    kv::SetEngineMessageHook(nullptr);
    kv::ResetSimOptions();
  }
}

TEST(LoadPasses, SourceScaleScalesEverySource) {
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("two sources\nV1 a 0 10\nR1 a b 1k\nI1 0 b 1m\nR2 b 0 1k\n.op\n.end\n"), 0)
      << b.Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  // Full sources: V(b) = 10/2 + 1 mA x 500 = 5.5 V; at 30 %: 1.65 V.
  EXPECT_NEAR(b.Voltage("b"), 5.5, 1e-9);
  auto& E = kv::gEngine;
  kv::UseMatrixSlot(E.OpSlot);
  E.SourceScale = 0.3;
  E.IterationMode = kv::IterMode::Normal;
  ASSERT_EQ(kv::LoadCircuit(), 0);
  ASSERT_EQ(kv::SolveCircuitMatrix(E.Solution.data(), 0.0), 0);
  kv::StoreMatrixSlot(E.OpSlot);
  E.SourceScale = 1.0;
  EXPECT_NEAR(b.Voltage("b"), 1.65, 1e-9);
}

TEST(Temperature, SweepAdvancesToTheEndValue) {
  kv::ResetRunValues();
  auto& R = kv::gRunValues;
  R.runTemperature = 0;
  R.temperatureStep = 30;
  R.temperatureEnd = 100;
  std::vector<double> seen{R.runTemperature};
  for (int i = 0; i < 4; ++i) {
    kv::NextSweepValue();
    seen.push_back(R.runTemperature);
  }
  EXPECT_EQ(seen, (std::vector<double>{0, 30, 60, 90, 100}));
  kv::ResetRunValues();
}

TEST(EndAnalysisRun, LeavesTheLastSolutionForTheSchematic) {
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("end of run\nV1 a 0 2.5\nR1 a 0 1k\n.op\n.end\n"), 0) << b.Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  const int a = b.Node("a");
  ASSERT_GT(a, 0);
  kv::EndAnalysisRun();
  EXPECT_TRUE(kv::gCircuit.operatingPointValuesPresent);
  EXPECT_EQ(kv::gCircuit.nodeValues[a], 2.5);
  EXPECT_TRUE(kv::DeviceListTable[kv::SpiceSourceList].empty());
  EXPECT_EQ(kv::gEngine.OpSlot.matrix, nullptr);
}

}  // namespace

namespace {

TEST(DeviceLists, InductorByBranchOffset) {
  kvtest::CircuitBuilder b;
  b.L("L1", "a", "0", 1e-3);
  auto* l2 = b.L("L2", "b", "0", 1e-3);
  EXPECT_EQ(kv::FindInductorByBranchOffset(kv::DeviceListTable[kv::InductorList], 2), l2);
  EXPECT_EQ(kv::FindInductorByBranchOffset(kv::DeviceListTable[kv::InductorList], 3), nullptr);
}

}  // namespace

namespace {

// A resistor whose value is a formula of a node voltage, standing in for a
// compiled expression: R = 1k x (1 + V(a)).
class VoltageDependentValue : public kv::DeviceExpression {
 public:
  explicit VoltageDependentValue(int node) : node_(node) {}
  int Evaluate(double& value) override {
    value = 1e3 * (1.0 + kv::gEngine.Solution[node_]);
    return 0;
  }

 private:
  int node_;
};

TEST(ExpressionValues, ResistorIteratesToItsFixedPoint) {
  // 2 V through 1k into R = 1k (1 + Va): Va = 2 (1 + Va) / (2 + Va), so
  // Va^2 = 2.
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("expression\nV1 in 0 2\nR1 in a 1k\nRX a 0 1k\n.op\n.end\n"), 0)
      << b.Messages();
  auto* rx = b.Part<kv::ResistorRecord>(kv::ResistorList, "RX");
  ASSERT_NE(rx, nullptr);
  ASSERT_GT(b.Node("a"), 0);
  rx->valueExpr = std::make_unique<VoltageDependentValue>(b.Node("a"));
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  EXPECT_NEAR(b.Voltage("a"), std::sqrt(2.0), 3e-3);
  EXPECT_GT(kv::gEngine.OpIterations, 3);
}

TEST(ExpressionValues, SteppedValueWinsOverTheExpression) {
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("stepped\nV1 in 0 2\nR1 in a 1k\nRX a 0 3k\n.op\n.end\n"), 0)
      << b.Messages();
  auto* rx = b.Part<kv::ResistorRecord>(kv::ResistorList, "RX");
  ASSERT_NE(rx, nullptr);
  ASSERT_GT(b.Node("a"), 0);
  rx->valueExpr = std::make_unique<VoltageDependentValue>(b.Node("a"));
  kv::gRunValues.isSteppingTarget = [rx](const double* field) { return field == &rx->value; };
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  EXPECT_NEAR(b.Voltage("a"), 1.5, 1e-9);
  kv::ResetRunValues();
}

}  // namespace

namespace {

// Every family writes exactly the cells its set-up reserved, in every
// iteration mode and phase, so no load writes into another family's cells.
TEST(LoadPasses, EveryFamilyKeepsItsCellsInEveryMode) {
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("every family\n"
                    ".model DM D(RS=2 CJO=1p)\n"
                    "V1 in 0 DC 1 SIN(1 0.5 1k)\n"
                    "I1 0 x 1m\n"
                    "R1 in a 100\n"
                    "D1 a k DM\n"
                    "C1 k 0 1n\n"
                    "L1 k m 1m IC=1m\n"
                    "L2 s 0 1m\n"
                    "K1 L1 L2 0.5\n"
                    "R2 m 0 50\n"
                    "R3 s 0 50\n"
                    "R4 x 0 50\n"
                    "E1 e 0 a 0 2\n"
                    "RE e 0 1k\n"
                    "G1 0 g a 0 1m\n"
                    "RG g 0 1k\n"
                    "VF e fm 0\n"
                    "F1 0 f VF 1\n"
                    "RF fm 0 1k\n"
                    "RF2 f 0 1k\n"
                    "VH g hm 0\n"
                    "H1 h 0 VH 10\n"
                    "RH hm 0 1k\n"
                    "RH2 h 0 1k\n"
                    ".ic v(x)=0.05\n"
                    ".tran 1u 1m\n.end\n"),
            0)
      << b.Messages();
  // Every family is present.
  for (int list : {kv::SpiceSourceList, kv::ResistorList, kv::DiodeList, kv::CapacitorList,
                   kv::InductorList, kv::CouplingList, kv::DependentSourceList})
    EXPECT_FALSE(kv::DeviceListTable[list].empty()) << "list " << list;
  // Each pass's matrix is set up in its own phase and then loaded in every
  // phase: the operating-point matrix also serves the AC operating point,
  // where the inductor with an initial current is no longer held. A family
  // writing other cells than it reserved fails the load.
  auto& E = kv::gEngine;
  E.AnalysisKind = kv::AnalysisKind::Transient;
  const kv::RunPhase kPhases[] = {kv::RunPhase::OperatingPoint, kv::RunPhase::TimePoints,
                                  kv::RunPhase::AcOperatingPoint};
  for (kv::RunPhase setUpPhase : {kv::RunPhase::OperatingPoint, kv::RunPhase::TimePoints}) {
    E.RunPhase = setUpPhase;
    kv::MatrixSlot& slot = setUpPhase == kv::RunPhase::OperatingPoint ? E.OpSlot : E.RunSlot;
    ASSERT_EQ(kv::InitAnalysisTolerances(true, slot), 0);
    E.MatrixSetUp = 1;
    kv::UseMatrixSlot(slot);
    for (kv::RunPhase phase : kPhases) {
      E.RunPhase = phase;
      for (int uic : {0, 1}) {
        E.UseInitialConditions = uic;
        for (int mode = 1; mode <= 6; ++mode) {
          E.IterationMode = static_cast<kv::IterMode>(mode);
          ASSERT_EQ(kv::LoadCircuit(), 0)
              << "set up in phase " << int(setUpPhase) << ", loaded in phase " << int(phase)
              << " mode " << mode << " uic " << uic;
        }
      }
    }
    kv::StoreMatrixSlot(slot);
  }
  E.UseInitialConditions = 0;
}

}  // namespace

namespace {

struct OptionRow { const char* name; double expected; };
TEST(SimOptions, DefaultsComeFromTheTable) {
  kv::ResetSimOptions();
  const auto& o = kv::gSimOptions;
  const OptionRow rows[] = {{"ABSTOL", 1e-12}, {"VNTOL", 1e-6}, {"RELTOL", 1e-3},
                            {"CHGTOL", 1e-14}, {"GMIN", 1e-12}, {"PIVTOL", 1e-13},
                            {"RMIN", 1e-6},    {"TNOM", 27},    {"DEFW", 1e-4}};
  const double actual[] = {o.ABSTOL, o.VNTOL, o.RELTOL, o.CHGTOL, o.GMIN,
                           o.PIVTOL, o.RMIN,  o.TNOM,   o.DEFW};
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_NEAR(actual[i], rows[i].expected, 1e-9 * rows[i].expected) << rows[i].name;
  EXPECT_EQ(o.ITL1, 100);
  EXPECT_EQ(o.ITL4, 10);
  EXPECT_EQ(o.METHOD, 1);
  kv::SimOption changed = o;
  EXPECT_TRUE(kv::SetSimOption(changed, "method", "gear"));
  EXPECT_EQ(changed.METHOD, 0);
  EXPECT_TRUE(kv::SetSimOption(changed, "ITL4", "40"));
  EXPECT_EQ(changed.ITL4, 40);
  EXPECT_FALSE(kv::SetSimOption(changed, "NOSUCH", "1"));
  EXPECT_FALSE(kv::SetSimOption(changed, "METHOD", "EULER"));
}

}  // namespace

namespace {

TEST(Newton, EscapeStopsTheIterationSilently) {
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("escape\nV1 a 0 1\nR1 a 0 1k\n.op\n.end\n"), 0) << b.Messages();
  int polls = 0;
  kv::gRunValues.pollRunKeys = [&] { return ++polls >= 1; };
  std::vector<kv::EngineMessage> messages;
  kv::SetEngineMessageHook([&](const kv::EngineMessage& m) { messages.push_back(m); });
  auto& E = kv::gEngine;
  E.RunPhase = kv::RunPhase::OperatingPoint;
  E.AnalysisKind = kv::AnalysisKind::OperatingPointOrAc;
  ASSERT_EQ(kv::InitAnalysisTolerances(true, E.OpSlot), 0);
  E.MatrixSetUp = 1;
  kv::UseMatrixSlot(E.OpSlot);
  int rc = 0;
  for (int call = 0; call < 6 && rc == 0; ++call) {
    E.IterationMode = kv::IterMode::InitJunction;
    rc = kv::SolveOperatingPoint(nullptr, 100, kv::gSimOptions.GMIN);
  }
  kv::StoreMatrixSlot(E.OpSlot);
  EXPECT_EQ(rc, kv::kMsgStopped);
  EXPECT_TRUE(kv::gRunValues.stopRequested);
  EXPECT_TRUE(messages.empty());
  kv::SetEngineMessageHook(nullptr);
  kv::ResetRunValues();
}

}  // namespace

namespace {

// Each family keeps its own slot in the passes; a second descriptor for a
// taken slot is refused rather than silently replacing the first.
TEST(DeviceFamilies, EachInstalledFamilyHoldsItsOwnSlot) {
  kv::InstallDeviceFamilies();
  int count = 0;
  const kv::DeviceFamily* const* families = kv::InstalledDeviceFamilies(count);
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(kv::FamilyAt(families[i]->slot), families[i]) << families[i]->name;
  const kv::DeviceFamily second = {
      .name = "second diodes", .slot = kv::SlotDiodes, .list = kv::DiodeList};
  EXPECT_FALSE(kv::AddDeviceFamily(&second));
  EXPECT_EQ(kv::FamilyAt(kv::SlotDiodes)->name, std::string("diodes"));
}

// Every failure kind a family records has its line in the convergence
// report, and the report finds that family for it.
TEST(DeviceFamilies, EveryRecordedFailureKindHasItsReportLine) {
  kv::InstallDeviceFamilies();
  int count = 0;
  const kv::DeviceFamily* const* families = kv::InstalledDeviceFamilies(count);
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < families[i]->failureKindCount; ++k) {
      const kv::FailureKind kind = families[i]->failureKinds[k];
      const char* line = kv::FailureReportLine(kind);
      ASSERT_NE(line, nullptr) << families[i]->name << " kind " << int(kind);
      EXPECT_NE(std::string(line).find("%s"), std::string::npos);
      EXPECT_EQ(kv::FamilyRecording(kind), families[i]) << "kind " << int(kind);
    }
  for (int k = 1; k <= kv::kFailureKindCount; ++k)
    EXPECT_NE(kv::FailureReportLine(static_cast<kv::FailureKind>(k)), nullptr) << "kind " << k;
  EXPECT_EQ(kv::FailureReportLine(static_cast<kv::FailureKind>(kv::kFailureKindCount + 1)),
            nullptr);
}

// The state vector is laid out block by block: capacitors, inductors, then
// diodes, one state each (counted by hand for 2 C, 1 L, 2 D).
TEST(DeviceFamilies, StatesAreLaidOutByBlockFromTheDeviceCounts) {
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("states\n"
                    ".model DM D(CJO=1p)\n"
                    "V1 a 0 1\n"
                    "D1 a b DM\n"
                    "L1 b c 1m\n"
                    "C1 c 0 1n\n"
                    "D2 c 0 DM\n"
                    "C2 a 0 1n\n"
                    ".tran 1u 10u\n.end\n"),
            0)
      << b.Messages();
  EXPECT_EQ(kv::gEngine.StateCount, 5);
  EXPECT_EQ(kv::gEngine.StateCharges.size(), 20u);
  EXPECT_EQ(kv::FirstStateOf(kv::SlotCapacitors), 0);
  EXPECT_EQ(kv::FirstStateOf(kv::SlotInductors), 8);
  EXPECT_EQ(kv::FirstStateOf(kv::SlotDiodes), 12);
  auto* l1 = b.Part<kv::InductorRecord>(kv::InductorList, "L1");
  ASSERT_NE(l1, nullptr);
  EXPECT_EQ(l1->StateIndex(), 8);
}

}  // namespace

namespace {

// An operating point stopped by its iteration limit after the first
// (initial-junction) iteration reports every device that failed, each by its
// own line: the diode's junction and the POLY source's input check.
TEST(ConvergenceReport, FailedDevicesHaveTheirLines) {
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("give up\n"
                    ".model DM D\n"
                    "V1 a 0 5\n"
                    "R1 a k 1\n"
                    "D1 k 0 DM\n"
                    "G1 0 p POLY(1) k 0 0 1m 1m\n"
                    "R2 p 0 1k\n"
                    ".op\n.end\n"),
            0)
      << b.Messages();
  std::string report;
  kvtest::ConvergenceReportAfterOneIteration(&report);
  EXPECT_EQ(report,
            "At Time= 0 the following devices failed to converge.\n"
            "Diode D1 failed pn junction test.\n"
            "Poly source G1 failed input check.\n");
}

// A family whose load writes fewer cells than its set-up reserved in one
// iteration mode ends the run with a report naming it (in every build type).
int gShortLoads = 0;
int ShortSetup() {
  for (int i = 0; i < 2; ++i)
    if (int e = kv::ReserveMatrixElement(1, 1)) return e;
  return 0;
}
int ShortLoad() {
  kv::StampNextCell(0.0);
  if (kv::gEngine.IterationMode != kv::IterMode::SmallSignal) kv::StampNextCell(0.0);
  else ++gShortLoads;
  return 0;
}

TEST(LoadPasses, BrokenCellContractEndsTheRun) {
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("divider\nV1 a 0 3\nR1 a b 1k\nR2 b 0 2k\n.op\n.end\n"), 0) << b.Messages();
  // The broken family takes the BSIM1/BSIM2 slot (the divider has no MOSFET).
  const kv::DeviceFamily broken = {.name = "broken transistors",
                                   .slot = kv::SlotBsimLevel45,
                                   .list = kv::MosfetList,
                                   .setup = ShortSetup,
                                   .load = ShortLoad};
  InstallFamiliesExcept(kv::SlotBsimLevel45);
  ASSERT_TRUE(kv::AddDeviceFamily(&broken));
  std::vector<kv::EngineMessage> messages;
  kv::SetEngineMessageHook([&](const kv::EngineMessage& m) { messages.push_back(m); });
  const int rc = kvtest::RunOperatingPoint();  // converges, then the mode-4 load breaks
  kv::SetEngineMessageHook(nullptr);
  kv::InstallDeviceFamilies();
  EXPECT_EQ(rc, kv::kMsgAlreadyReported);
  EXPECT_EQ(gShortLoads, 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, kv::kMsgCellMismatch);
  EXPECT_EQ(messages[0].text,
            "Internal error: the broken transistors load wrote 1 matrix cells where its set-up "
            "reserved 2.");
}

}  // namespace

namespace {

// A voltage-controlled conductance whose value passes through zero: node x
// sees 1 S to ground less V(s) x 1 S from the POLY source, so its diagonal
// (chosen as the first pivot while V(s) is small) is exactly 0 once the ramp
// V(s) reaches 1 V and holds there. The circuit stays solvable through its
// coupling to node y: with I = 1 mA into y, V(x) = 1m / (1 + (1 - V(s)) / 1000).
TEST(Newton, ZeroPivotInKeptOrderReordersAndGoesOn) {
  const std::string deck =
      "conductance through zero\n"
      "VS s 0 PWL(0 0 1m 1 2m 1)\n"
      "RX x 0 1\n"
      "G1 x 0 POLY(2) x 0 s 0 0 0 0 0 -1\n"
      "G2 x 0 y 0 -1\n"
      "G3 y 0 x 0 1\n"
      "RY y 0 1k\n"
      "I1 0 y 1m\n"
      ".tran 0.1m 2m\n.end\n";
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build(deck), 0) << t.Messages();
  kvtest::TransientOptions o;
  o.tstop = 2e-3;
  o.printStep = 1e-4;
  o.maxStep = 1e-4;
  int points = 0, atZero = 0;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) {
              const double vs = std::min(time / 1e-3, 1.0);
              EXPECT_NEAR(t.Voltage("s"), vs, 1e-9) << time;
              EXPECT_NEAR(t.Voltage("x"), 1e-3 / (1.0 + (1.0 - vs) / 1000.0), 1e-12) << time;
              ++points;
              if (time >= 1e-3) ++atZero;
            }),
            0)
      << t.Messages();
  EXPECT_GT(points, 10);
  EXPECT_GT(atZero, 3);
  if (kvtest::NgspiceAvailable()) {
    const auto ng = kvtest::RunNgspice(deck, {"v(x)"});
    ASSERT_TRUE(ng.ok) << ng.log;
    ASSERT_EQ(ng.columns.size(), 2u) << ng.log;
    EXPECT_NEAR(t.Voltage("x"), ng.columns[1].back(), 1e-12);
  }
}

// A node held only by leakage: the source of an NMOS pass device that is off
// (gate, drain and bulk at 0 V) with a capacitor to ground. With every
// terminal at 0 V no device current flows, so the node's only solution is
// 0 V. The first iterations move it by a large step; a load whose device
// tests fail must not let the next clean load end the iteration before that
// step's node change has been tested (the node stopped at -146 mV).
TEST(Newton, NodeHeldOnlyByLeakageSettlesAtItsSolution) {
  const std::string deck =
      "off pass device\n"
      "VIN in 0 DC 0\nVCK ck 0 DC 0\n"
      "MN in ck out 0 NCH L=0.35u W=2u AD=1.6p AS=1.6p PD=5.6u PS=5.6u\nCL out 0 50f\n"
      ".model NCH NMOS (LEVEL=8 VERSION=3.2 TOX=7.6n VTH0=0.52 U0=420 VSAT=1.2e5 RDSW=1100 "
      "CGDO=2.5e-10 CGSO=2.5e-10 CJ=9e-4 PB=0.8 MJ=0.35 CJSW=2.5e-10 PBSW=0.8 MJSW=0.25)\n"
      ".tran 0.01n 1n 0 0.01n\n.end\n";
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build(deck), 0) << t.Messages();
  const kvtest::TransientOptions o{.tstop = 1e-9, .printStep = 1e-11, .maxStep = 1e-11};
  std::vector<double> ours;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double) { ours.push_back(t.Voltage("out")); }), 0)
      << t.Messages();
  ASSERT_FALSE(ours.empty());
  // Within the node tolerance VNTOL of the solution at every point.
  for (double v : ours) EXPECT_NEAR(v, 0.0, 1e-6);
  if (kvtest::NgspiceAvailable()) {
    const auto ng = kvtest::RunNgspice(deck, {"v(out)"});
    ASSERT_TRUE(ng.ok) << ng.log;
    ASSERT_EQ(ng.columns.size(), 2u) << ng.log;
    EXPECT_NEAR(ours.front(), ng.columns[1].front(), 1e-6);
    EXPECT_NEAR(ours.back(), ng.columns[1].back(), 1e-6);
  }
}

}  // namespace

namespace {

// Every solve after the first whose load passed its device tests has its
// node changes tested, and the first node (by equation number) that moved by
// more than its tolerance is recorded. Nodes held by sources do not move; a
// node held by a switch in its transition band does, while the switch itself
// (whose state stays "in transition") passes its test. Each row places the
// first moving node elsewhere among the nodes.
struct MovedNodeCase {
  const char* what;
  const char* elements;   // the deck between the title and .op
  const char* nodeOrder;  // the nodes by equation number, for the row's intent
  const char* moved;      // the node reported (names are upper case), or "" for none
};
constexpr MovedNodeCase kMovedNodeCases[] = {
    {"second of two", "V1 a 0 1\nR1 a b 1k\nS1 b 0 b 0 SM\n", "ab", "B"},
    {"first of two that both move",
     "S1 b 0 b 0 SM\nS2 e 0 e 0 SM\nR1 a b 1k\nR2 a e 2k\nV1 a 0 1\n", "bea", "B"},
    {"last of an odd count", "V1 a 0 1\nV2 c 0 2\nR1 c d 1k\nS1 d 0 d 0 SM\n", "acd", "D"},
    {"none in a linear circuit", "V1 a 0 1\nR1 a b 1k\nR2 b 0 1k\n", "ab", ""},
};

TEST(Newton, ReportsTheFirstNodeThatMoved) {
  for (const MovedNodeCase& c : kMovedNodeCases) {
    SCOPED_TRACE(c.what);
    kv::ResetSimOptions();
    kvtest::TextCircuit t;
    ASSERT_EQ(t.Build(std::string("moved node\n.model SM VSWITCH(RON=1 ROFF=1e6 VON=2 VOFF=-1)\n") +
                      c.elements + ".op\n.end\n"),
              0)
        << t.Messages();
    for (int i = 0; c.nodeOrder[i]; ++i) ASSERT_EQ(t.Node(std::string(1, c.nodeOrder[i])), i + 1);
    // Three iterations: a linear circuit's operating point converges at the
    // third; the second and third solves of the others are tested.
    std::string report;
    EXPECT_EQ(kvtest::ConvergenceReportAfter(3, &report), *c.moved ? kv::kMsgNoConvergence : 0);
    size_t line = report.find("Failed On node ");
    if (*c.moved == 0) {
      EXPECT_EQ(line, std::string::npos) << report;
      continue;
    }
    ASSERT_NE(line, std::string::npos) << report;
    for (; line != std::string::npos; line = report.find("Failed On node ", line + 1))
      EXPECT_EQ(report.compare(line + 15, 2, std::string(c.moved) + " "), 0) << report;
  }
  kv::ResetSimOptions();
}

}  // namespace

namespace {

// The step estimate is the smallest over every capacitor's charge state,
// whichever of three capacitors holds it. Each charge was constant over the
// two steps before and fell by delta in the last one (backward Euler, equal
// steps h, no current): by hand, the second divided difference is
// delta / (2 h^2), the tolerance RELTOL x q / h (the charge before the fall
// is the larger), and the step TRTOL x tol / (0.5 x delta / (2 h^2)).
struct EstimateCase {
  const char* what;
  double delta[3];
};
constexpr EstimateCase kEstimateCases[] = {
    {"first capacitor", {4e-16, 1e-16, 2e-16}},
    {"second capacitor", {1e-16, 4e-16, 2e-16}},
    {"third capacitor (no partner)", {1e-16, 2e-16, 4e-16}},
};

TEST(TimeStepEstimate, IsTheSmallestOverEveryState) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build("three capacitors\nR1 a 0 1k\nC1 a 0 20f\nR2 b 0 1k\nC2 b 0 20f\n"
                    "R3 c 0 1k\nC3 c 0 20f\n.tran 1n 10n\n.end\n"),
            0)
      << t.Messages();
  auto& E = kv::gEngine;
  const double h = 1e-9, q = 1e-13;
  E.IntegrationMethod = 1;
  E.IntegrationOrder = 1;
  E.TimeStep = E.PastSteps[0] = E.PastSteps[1] = h;
  kv::gRunValues.maxStep = 1.0;
  const auto& o = kv::gSimOptions;
  const int first = kv::FirstStateOf(kv::SlotCapacitors);
  ASSERT_GE(E.StateCharges.size(), size_t(first + 12));
  for (const EstimateCase& c : kEstimateCases) {
    SCOPED_TRACE(c.what);
    double largest = 0.0;
    for (int k = 0; k < 3; ++k) {
      double* s = E.StateCharges.data() + first + 4 * k;
      s[0] = q - c.delta[k];
      s[1] = s[2] = s[3] = q;
      largest = std::max(largest, c.delta[k]);
    }
    const double expected = o.TRTOL * (o.RELTOL * q / h) / (0.5 * largest / (2 * h * h));
    EXPECT_NEAR(kv::EstimateTimeStepFrom(), expected, expected * 1e-9);
  }
  kv::ResetRunValues();
}

}  // namespace
