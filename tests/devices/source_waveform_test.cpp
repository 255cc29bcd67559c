// Source waveform values against tables worked out by hand from the
// waveform definitions (pulse corners, damped sine, exponentials, PWL with
// repeats, SFFM, user samples).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../common/analysis_runner.h"
#include "../common/text_circuit.h"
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

// SPICE sources built from their statement and run by the transient
// driver: the run lands a time point on every corner of the wave, and every
// point it accepts carries the value worked out by hand from the waveform's
// definition (a missing parameter takes its SPICE default: delay 0, edges of
// the print step, width and period of the run).
struct CornerCase {
  const char* name;
  const char* source;  // the V1 statement's value
  double tstop, printStep;
  std::vector<double> corners;
  std::function<double(double)> wave;
};

double Ramp(double t, double t0, double t1, double v0, double v1) {
  return v0 + (v1 - v0) * (t - t0) / (t1 - t0);
}

const CornerCase kCornerCases[] = {
    // The period ends while the pulse is high: the wave starts again at V1.
    {"pulse cut short by its period", "PULSE(0 1 0.5u 0.1u 0.1u 1u 0.8u)", 3e-6, 1e-8,
     {0.5e-6, 0.6e-6, 1.3e-6, 1.4e-6, 2.1e-6, 2.2e-6, 2.9e-6},
     [](double t) {
       if (t <= 0.5e-6) return 0.0;
       const double tl = std::fmod(t - 0.5e-6, 0.8e-6);
       return tl <= 0.1e-6 ? tl / 0.1e-6 : 1.0;
     }},
    // Edges of 0 take a thousandth of the period.
    {"pulse with zero edges", "PULSE(0 2 1u 0 0 1u 4u)", 8e-6, 1e-7,
     {1e-6, 1.004e-6, 2.004e-6, 2.008e-6, 5e-6, 5.004e-6, 6.004e-6, 6.008e-6},
     [](double t) {
       const double tl = t <= 1e-6 ? -1.0 : std::fmod(t - 1e-6, 4e-6);
       if (tl <= 0.0) return 0.0;
       if (tl <= 4e-9) return Ramp(tl, 0, 4e-9, 0, 2);
       if (tl <= 1.004e-6) return 2.0;
       if (tl <= 1.008e-6) return Ramp(tl, 1.004e-6, 1.008e-6, 2, 0);
       return 0.0;
     }},
    // Two levels only: a step at 0 with an edge of the print step, held.
    {"pulse of two levels", "PULSE(-1 1)", 2e-6, 1e-7, {0.0, 1e-7},
     [](double t) { return t <= 1e-7 ? Ramp(t, 0, 1e-7, -1, 1) : 1.0; }},
    {"pwl with a repeated pair", "PWL(0 0 REPEAT FOR 2 1u 1 2u 0 ENDREPEAT 5u 2)", 6e-6, 1e-7,
     {1e-6, 2e-6, 3e-6, 4e-6, 5e-6},
     [](double t) {
       if (t <= 1e-6) return Ramp(t, 0, 1e-6, 0, 1);
       if (t <= 2e-6) return Ramp(t, 1e-6, 2e-6, 1, 0);
       if (t <= 3e-6) return Ramp(t, 2e-6, 3e-6, 0, 1);
       if (t <= 4e-6) return Ramp(t, 3e-6, 4e-6, 1, 0);
       if (t <= 5e-6) return Ramp(t, 4e-6, 5e-6, 0, 2);
       return 2.0;
     }},
    {"exp rise and fall", "EXP(0.5 2 1u 0.5u 3u 0.2u)", 5e-6, 1e-7, {1e-6, 3e-6},
     [](double t) {
       if (t <= 1e-6) return 0.5;
       const double r = 0.5 + 1.5 * (1 - std::exp(-(t - 1e-6) / 0.5e-6));
       return t <= 3e-6 ? r : r - 1.5 * (1 - std::exp(-(t - 3e-6) / 0.2e-6));
     }},
    {"delayed damped sine", "SIN(1 2 1meg 1.5u 2e5 0)", 5e-6, 1e-8, {1.5e-6},
     [](double t) {
       if (t <= 1.5e-6) return 1.0;
       return 1.0 + 2.0 * std::exp(-(t - 1.5e-6) * 2e5) * std::sin(2 * M_PI * 1e6 * (t - 1.5e-6));
     }},
};

class SourceCorners : public ::testing::TestWithParam<CornerCase> {};

TEST_P(SourceCorners, RunLandsOnEveryCornerAndFollowsTheWave) {
  const CornerCase& c = GetParam();
  kv::ResetSimOptions();
  kvtest::TextCircuit circuit;
  ASSERT_EQ(circuit.Build(std::string("corners\nV1 in 0 ") + c.source + "\nR1 in 0 1k\n.end\n"), 0)
      << circuit.Messages();
  std::vector<double> times, values;
  kvtest::TransientOptions o;
  o.tstop = c.tstop;
  o.printStep = c.printStep;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double t) {
    times.push_back(t);
    values.push_back(circuit.Voltage("in"));
  }), 0) << circuit.Messages();
  // Time points fall on the run's tick grid, a hundred-millionth of the run.
  const double tick = 1e-8 * c.tstop;
  for (double corner : c.corners) {
    const bool landed = std::any_of(times.begin(), times.end(),
                                    [&](double t) { return std::fabs(t - corner) <= tick; });
    EXPECT_TRUE(landed) << "no time point at the corner " << corner;
  }
  for (size_t i = 0; i < times.size(); ++i) {
    // At a jump both sides are right; the wave is checked off them.
    const bool atCorner = std::any_of(c.corners.begin(), c.corners.end(),
                                      [&](double k) { return std::fabs(times[i] - k) <= tick; });
    if (!atCorner) { EXPECT_NEAR(values[i], c.wave(times[i]), 1e-6) << "t=" << times[i]; }
  }
}

INSTANTIATE_TEST_SUITE_P(Waves, SourceCorners, ::testing::ValuesIn(kCornerCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (auto& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
