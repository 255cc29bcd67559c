// Digital simulator speed: 10,000 random two-input gates (AND, OR, NAND, NOR,
// XOR and inverters, each reading two earlier signals) fed by an 8-bit
// ripple counter of D flip-flops, run for 256 clock cycles. Prints the
// number of digital events applied and the events per second of the time
// points (the set-up timed apart).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/digital/digital_fixture.h"
#include "digital_time_points.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Lcg {
  uint32_t s = 12345;
  uint32_t Next() { return s = s * 1103515245u + 12345u, (s >> 8) & 0xFFFFFF; }
  int Below(int n) { return int(Next() % uint32_t(n)); }
};

void RunOnce(int gates, int cycles) {
  kvtest::DigitalCircuit c;
  const int io = c.IoModel(50, 50);
  // A few gate delay models so that events spread in time.
  std::vector<int> models;
  for (int k = 0; k < 4; ++k) {
    double lh[3] = {-1, (1.0 + k) * 1e-9, -1}, hl[3] = {-1, (0.8 + 0.7 * k) * 1e-9, -1};
    models.push_back(c.GateModel(lh, hl));
  }
  const int ff = c.TimingModel(30, {{10, 2e-9}, {13, 2e-9}});
  c.input.constantNodes[0] = c.Node("HI");
  const double period = 200e-9;
  c.Stim("CK", {"CLK"}, "1",
         "0ns 0 REPEAT " + std::to_string(cycles) + " TIMES +100ns 1 +100ns 0 ENDREPEAT", io);
  std::vector<std::string> signals;
  std::string clock = "CLK";
  for (int b = 0; b < 8; ++b) {
    const std::string q = "Q" + std::to_string(b), qb = "QB" + std::to_string(b);
    c.Part(kv::kDigDff, "FF" + std::to_string(b), {"HI", "HI", clock, qb, q, qb}, ff, io);
    signals.push_back(q);
    clock = qb;
  }
  Lcg rng;
  const int kinds[] = {kv::kDigAnd, kv::kDigOr, kv::kDigNand, kv::kDigNor, kv::kDigXor, kv::kDigInv};
  for (int g = 0; g < gates; ++g) {
    // Inputs mostly from recent signals, so paths are deep as well as wide.
    const int n = int(signals.size());
    auto pick = [&] { return signals[size_t(rng.Below(4) == 0 ? rng.Below(n) : n - 1 - rng.Below(std::min(n, 64)))]; };
    const int kind = kinds[rng.Below(6)];
    const std::string out = "G" + std::to_string(g);
    const int model = models[size_t(rng.Below(4))];
    if (kind == kv::kDigInv) c.Part(kind, "U" + std::to_string(g), {pick(), out}, model, io);
    else c.Part(kind, "U" + std::to_string(g), {pick(), pick(), out}, model, io);
    signals.push_back(out);
  }
  const auto t0 = Clock::now();
  if (int e = c.SetUp()) {
    std::printf("set-up failed: %d\n%s", e, c.messages.c_str());
    return;
  }
  const double finalTime = period * (cycles + 1);
  const auto t1 = Clock::now();
  const kvbench::DigitalRunCount count = kvbench::RunDigitalTimePoints(finalTime);
  if (count.error) {
    std::printf("run failed: %d\n", count.error);
    return;
  }
  const long events = count.events, points = count.points;
  const auto t2 = Clock::now();
  const double run = Seconds(t1, t2);
  std::printf("%6d gates, %4d clock cycles: set-up %.3f s, start and run %.3f s, %ld events at %ld time points, "
              "%.3g events/s\n",
              gates, cycles, Seconds(t0, t1), run, events, points, double(events) / run);
}

}  // namespace

int main() {
  RunOnce(1000, 256);
  RunOnce(10000, 256);
  return 0;
}
