// Digital events on a wide net: one clock drives 1,000, 5,000 and 10,000 D
// flip-flops, each dividing it by two (D tied to its own inverted output), so
// that every rising edge makes every flip-flop schedule two output events for
// the same instant. Prints per size the run time, the time per clock edge and
// the events per second, then the growth of the time per edge with the
// flip-flop count (time ~ count^k, least squares): a scheduler whose cost per
// event does not depend on how many events share an instant gives k near 1.
// The time per edge is the thread's processor time (a busy machine's waits
// are not in it), and each size is run three times and its fastest run
// counted, so that other work on the machine moves the growth less; numbers
// given as arguments replace the flip-flop counts.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/digital/digital_fixture.h"
#include "digital_time_points.h"
#include "ngspice_transient.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Figures {
  int flipFlops = 0;
  double perEdge = 0.0;  // seconds per clock edge
};

bool RunOnce(int flipFlops, int cycles, Figures* out) {
  kvtest::DigitalCircuit c;
  const int io = c.IoModel(50, 50);
  const int ff = c.TimingModel(30, {{10, 2e-9}, {13, 2e-9}});
  c.input.constantNodes[0] = c.Node("HI");
  const double period = 200e-9;
  c.Stim("CK", {"CLK"}, "1",
         "0ns 0 REPEAT " + std::to_string(cycles) + " TIMES +100ns 1 +100ns 0 ENDREPEAT", io);
  for (int k = 0; k < flipFlops; ++k) {
    const std::string q = "Q" + std::to_string(k), qb = "QB" + std::to_string(k);
    c.Part(kv::kDigDff, "FF" + std::to_string(k), {"HI", "HI", "CLK", qb, q, qb}, ff, io);
  }
  const auto t0 = Clock::now();
  if (int e = c.SetUp()) {
    std::printf("set-up failed: %d\n%s", e, c.messages.c_str());
    return false;
  }
  const auto t1 = Clock::now();
  const double cpu0 = kvbench::ThreadSeconds();
  const kvbench::DigitalRunCount count = kvbench::RunDigitalTimePoints(period * (cycles + 1));
  const double cpu = kvbench::ThreadSeconds() - cpu0;
  const auto t2 = Clock::now();
  if (count.error) {
    std::printf("run failed: %d\n%s", count.error, c.messages.c_str());
    return false;
  }
  const int edges = 2 * cycles;
  out->flipFlops = flipFlops;
  out->perEdge = cpu / edges;
  std::printf("%6d flip-flops, %4d clock cycles: set-up %.3f s, start and run %.3f s (processor %.3f s), %ld events at "
              "%ld time points, %.1f us per clock edge, %.3g events/s\n",
              flipFlops, cycles, Seconds(t0, t1), Seconds(t1, t2), cpu, count.events, count.points,
              1e6 * out->perEdge, double(count.events) / cpu);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int a = 1; a < argc; ++a)
    if (std::atoi(argv[a]) > 0) counts.push_back(std::atoi(argv[a]));
  if (counts.empty()) counts = {1000, 5000, 10000};
  std::vector<Figures> rows;
  for (int n : counts) {
    Figures best;
    for (int run = 0; run < 3; ++run) {
      Figures f;
      if (!RunOnce(n, 100, &f)) return 1;
      if (run == 0 || f.perEdge < best.perEdge) best = f;
    }
    std::printf("%6d flip-flops: fastest %.1f us per clock edge\n", n, 1e6 * best.perEdge);
    rows.push_back(best);
  }
  if (rows.size() < 2) return 0;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const Figures& f : rows) {
    const double x = std::log(double(f.flipFlops)), y = std::log(f.perEdge);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double k = double(rows.size());
  std::printf("time per clock edge ~ flip-flops^%.2f\n", (k * sxy - sx * sy) / (k * sxx - sx * sx));
  return 0;
}
