// Source waveform values against tables worked out by hand from the
// waveform definitions (pulse corners, damped sine, exponentials, PWL with
// repeats, SFFM, user samples).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "devices/independent_source.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/sim_options.h"

namespace {

struct PulseRow { double t, expected; };

TEST(PulseWave, DefaultPulModelCorners) {
  // VZERO 0, VONE 5, P1 100n, P2 110n, P3 500n, P4 510n, P5 1u.
  const PulseRow rows[] = {
      {0.0, 0.0},     {50e-9, 0.0},   {105e-9, 2.5}, {300e-9, 5.0}, {505e-9, 2.5},
      {800e-9, 0.0},  {1.3e-6, 5.0},  {1.105e-6, 2.5}, {-1e-9, 0.0},
  };
  for (const auto& r : rows)
    EXPECT_NEAR(kv::PulseWaveValue(r.t, 0, 5, 100e-9, 110e-9, 500e-9, 510e-9, 1e-6), r.expected,
                1e-9)
        << "t=" << r.t;
}

TEST(PulseWave, ZeroPeriodStaysAtFirstLevel) {
  EXPECT_EQ(kv::PulseWaveValue(3e-7, 1.5, 5, 1e-7, 2e-7, 5e-7, 6e-7, 0.0), 1.5);
}

TEST(PulseWave, NegativeStartShiftsThePeriodWindow) {
  // P1 -200n, P2 -100n, P3 300n, P4 400n, P5 1u: at 850n the local time is
  // -150n, halfway up the rise.
  EXPECT_NEAR(kv::PulseWaveValue(850e-9, 0, 5, -200e-9, -100e-9, 300e-9, 400e-9, 1e-6), 2.5,
              1e-9);
  EXPECT_NEAR(kv::PulseWaveValue(500e-9, 0, 5, -200e-9, -100e-9, 300e-9, 400e-9, 1e-6), 0.0,
              1e-12);
}

struct SourceRow { double t, expected; };

class SpiceSource : public ::testing::Test {
 protected:
  void SetUp() override {
    kv::ResetEngineState();
    kv::ResetRunValues();
    kv::gRunValues.currentAnalysis = 0;  // transient: the first value is the base level
  }
  double At(kv::SpiceSourceRecord& s, double t) {
    kv::gEngine.SimTime = t;
    EXPECT_EQ(kv::UpdateSpiceSourceValue(&s), 0);
    return s.value;
  }
};

TEST_F(SpiceSource, PulseTable) {
  kv::SpiceSourceRecord s;
  s.waveKind = kv::WavePulse;
  const double p[] = {1, 3, 1e-6, 1e-6, 2e-6, 3e-6, 10e-6};  // V1 V2 TD TR TF PW PER
  std::copy(p, p + 7, s.params);
  const SourceRow rows[] = {{0.5e-6, 1}, {1.5e-6, 2}, {3e-6, 3},     {6e-6, 2},
                            {8e-6, 1},   {11.5e-6, 2}, {14e-6, 3}};
  for (const auto& r : rows) EXPECT_NEAR(At(s, r.t), r.expected, 1e-9) << "t=" << r.t;
}

TEST_F(SpiceSource, PulseWithoutPeriodHoldsItsBase) {
  kv::SpiceSourceRecord s;
  s.waveKind = kv::WavePulse;
  const double p[] = {1, 3, 0, 1e-6, 1e-6, 1e-6, 0};
  std::copy(p, p + 7, s.params);
  EXPECT_EQ(At(s, 0.5e-6), 1.0);
  EXPECT_EQ(At(s, 5e-6), 1.0);
}

TEST_F(SpiceSource, SinTable) {
  kv::SpiceSourceRecord s;
  s.waveKind = kv::WaveSin;
  const double p[] = {1, 2, 1e3, 1e-4, 0, 0};  // VO VA FREQ TD DF PHASE
  std::copy(p, p + 6, s.params);
  EXPECT_EQ(At(s, 0.5e-4), 1.0);                  // before the delay: the offset
  EXPECT_NEAR(At(s, 1e-4 + 0.25e-3), 3.0, 1e-12);  // quarter period
  EXPECT_NEAR(At(s, 1e-4 + 0.75e-3), -1.0, 1e-12);
  s.params[4] = 100.0;                            // damping factor 1/s
  EXPECT_NEAR(At(s, 1e-4 + 0.25e-3), 2.9506198240566652, 1e-12);
  s.params[4] = 0.0;
  s.params[5] = 90.0;                             // phase in degrees
  EXPECT_NEAR(At(s, 1e-4), 3.0, 1e-12);
}

TEST_F(SpiceSource, OtherAnalysesUseTheDcValue) {
  kv::SpiceSourceRecord s;
  s.waveKind = kv::WaveSin;
  s.dcValue = 0.7;
  const double p[] = {1, 2, 1e3, 0, 0, 0};
  std::copy(p, p + 6, s.params);
  kv::gRunValues.currentAnalysis = 2;
  EXPECT_EQ(At(s, 0.0), 0.7);
}

TEST_F(SpiceSource, ExpTable) {
  kv::SpiceSourceRecord s;
  s.waveKind = kv::WaveExp;
  const double p[] = {0, 1, 1e-3, 1e-3, 3e-3, 2e-3};  // V1 V2 TD1 TC1 TD2 TC2
  std::copy(p, p + 6, s.params);
  const SourceRow rows[] = {{0.5e-3, 0.0}, {2e-3, 0.6321205588285577},
                            {4e-3, 0.5567435913447695}};
  for (const auto& r : rows) EXPECT_NEAR(At(s, r.t), r.expected, 1e-12) << "t=" << r.t;
}

TEST_F(SpiceSource, SffmValue) {
  kv::SpiceSourceRecord s;
  s.waveKind = kv::WaveSffm;
  const double p[] = {0, 1, 1e3, 2, 100};  // VO VA FC MI FM
  std::copy(p, p + 5, s.params);
  EXPECT_NEAR(At(s, 1.25e-4), 0.8089220910620843, 1e-12);
}

kv::PwlItem Point(double t, const char* v) {
  kv::PwlItem i;
  i.time = t;
  i.valueText = v;
  return i;
}
kv::PwlItem Repeat(int count) {
  kv::PwlItem i;
  i.kind = kv::PwlItem::Repeat;
  i.repeatCount = count;
  return i;
}
kv::PwlItem EndRepeat() {
  kv::PwlItem i;
  i.kind = kv::PwlItem::EndRepeat;
  return i;
}

TEST_F(SpiceSource, PwlInterpolatesAndAveragesEqualTimes) {
  kv::gRunValues.TMAX = 10;
  kv::SpiceSourceRecord s;
  s.waveKind = kv::WavePwl;
  s.items = {Point(0, "0"), Point(1, "2"), Point(1, "4"), Point(3, "0")};
  ASSERT_EQ(kv::ExpandPwlSource(&s, false), 0);
  const SourceRow rows[] = {{-1, 0}, {0.5, 1}, {1, 3}, {2, 2}, {5, 0}};
  for (const auto& r : rows) EXPECT_NEAR(At(s, r.t), r.expected, 1e-12) << "t=" << r.t;
}

TEST_F(SpiceSource, PwlRepeatOffsetsEachPass) {
  kv::gRunValues.TMAX = 10;
  kv::SpiceSourceRecord s;
  s.waveKind = kv::WavePwl;
  s.items = {Repeat(2), Point(0, "0"), Point(1, "1"), EndRepeat(), Point(3, "5")};
  ASSERT_EQ(kv::ExpandPwlSource(&s, false), 0);
  const std::vector<double> times{0, 1, 1, 2, 3}, values{0, 1, 0, 1, 5};
  EXPECT_EQ(s.pointTimes, times);
  EXPECT_EQ(s.pointValues, values);
}

TEST_F(SpiceSource, PwlForeverStopsPastTheEndTime) {
  kv::gRunValues.TMAX = 3.5;
  kv::SpiceSourceRecord s;
  s.waveKind = kv::WavePwl;
  s.timeScale = 1.0;
  s.items = {Repeat(-1), Point(0, "0"), Point(1, "1"), EndRepeat()};
  ASSERT_EQ(kv::ExpandPwlSource(&s, false), 0);
  ASSERT_EQ(s.pointTimes.size(), 8u);
  EXPECT_EQ(s.pointTimes.back(), 4.0);
  kv::gRunValues.TMAX = 1e9;
  ASSERT_EQ(kv::ExpandPwlSource(&s, true), 0);  // preview: three repeats
  EXPECT_EQ(s.pointTimes.size(), 8u);
}

TEST_F(SpiceSource, PwlForeverWithoutTimeAdvanceEnds) {
  kv::gRunValues.TMAX = 1.0;
  kv::SpiceSourceRecord s;
  s.waveKind = kv::WavePwl;
  s.items = {Repeat(-1), Point(0, "1"), EndRepeat()};
  ASSERT_EQ(kv::ExpandPwlSource(&s, false), 0);
  EXPECT_LE(s.pointTimes.size(), 2u);
}

// A statement whose expansion would take more points than memory allows is
// reported ("Insufficient memory.") before anything is allocated.
TEST_F(SpiceSource, PwlExpansionBeyondTheCapIsReported) {
  kv::gRunValues.TMAX = 1e9;
  kv::SpiceSourceRecord s;
  s.partName = "V9";
  s.waveKind = kv::WavePwl;
  s.items = {Repeat(20000000), Point(0, "0"), Point(1e-9, "1"), EndRepeat()};
  std::vector<kv::EngineMessage> messages;
  kv::SetEngineMessageHook([&](const kv::EngineMessage& m) { messages.push_back(m); });
  EXPECT_EQ(kv::ExpandPwlSource(&s, false), kv::kMsgAlreadyReported);
  kv::SetEngineMessageHook(nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, kv::kMsgMemory);
  EXPECT_EQ(messages[0].text, "Insufficient memory.");
  EXPECT_EQ(messages[0].partName, "V9");
  EXPECT_EQ(s.pointTimes.capacity(), 0u);
}

TEST_F(SpiceSource, PwlDescendingTimeIsReportedWhenReached) {
  kv::gRunValues.TMAX = 10;
  kv::SpiceSourceRecord s;
  s.waveKind = kv::WavePwl;
  s.items = {Point(0, "0"), Point(2, "1"), Point(1, "2")};
  ASSERT_EQ(kv::ExpandPwlSource(&s, false), 0);
  EXPECT_NEAR(At(s, 1.5), 0.75, 1e-12);
  kv::gEngine.SimTime = 2.5;
  EXPECT_EQ(kv::UpdateSpiceSourceValue(&s), 15055);
  EXPECT_EQ(s.value, 0.0);
}

TEST(SineWave, EnvelopeNeedsBothTauAndPeriod) {
  // F 1 MHz, A 1: TAU alone gives no envelope; RP 1u with TAU 1u decays
  // within each repetition period.
  EXPECT_NEAR(kv::SineWaveValue(1.25e-6, 2, 0, 1e6, 1, 1e-6, 0, 0, 0, 0, 0), 1.0, 1e-9);
  EXPECT_NEAR(kv::SineWaveValue(1.25e-6, 2, 0, 1e6, 1, 1e-6, 1e-6, 0, 0, 0, 0),
              0.7788007830714049, 1e-9);
}

// A sine keeps its phase at any frequency and time: a quarter period after
// many whole cycles is still the crest.
struct PhaseRow { double frequency, wholeCycles; };
TEST(SineWave, PhaseStaysExactAtHighFrequencyAndLateTime) {
  const PhaseRow rows[] = {{1e9, 16e6}, {1e8, 16e6}, {1e9, 1e9}, {50.0, 3e5}};
  for (const auto& r : rows) {
    const double t = (r.wholeCycles + 0.25) / r.frequency;
    EXPECT_NEAR(kv::SineWaveValue(t, 2, 0, r.frequency, 1, 0, 0, 0, 0, 0, 0), 1.0, 1e-5)
        << "f=" << r.frequency << " t=" << t;
  }
}

TEST(UserSource, InterpolatesHoldsAndStartsAtFirstSample) {
  kv::ResetEngineState();
  kv::ResetRunValues();
  kv::gRunValues.currentAnalysis = 0;
  kv::UserSourceRecord s;
  EXPECT_EQ(kv::EvalUserSourceValue(&s), std::make_pair(0.0, 0.0));
  s.sampleX = {0, 1, 2};
  s.sampleY = {{0, 0}, {2, 1}, {4, 0}};
  kv::gEngine.SimTime = 0.5;
  auto v = kv::EvalUserSourceValue(&s);
  EXPECT_DOUBLE_EQ(v.first, 1.0);
  EXPECT_DOUBLE_EQ(v.second, 0.5);
  kv::gEngine.SimTime = 5;
  EXPECT_EQ(kv::EvalUserSourceValue(&s), std::make_pair(4.0, 0.0));
}

}  // namespace
