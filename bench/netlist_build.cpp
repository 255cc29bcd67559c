// Builds generated circuits of growing size (RC ladders plus instances of a
// parameterised subcircuit) from their SPICE text into device lists and
// prints the build time; the largest has 100,000 elements, 10,000 of them
// subcircuit instances of five elements each.
#include <chrono>
#include <cstdio>
#include <string>

#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"

namespace {

// elements in all: top-level R/C pairs plus `instances` calls of a five-
// element cell.
std::string GenerateCircuit(int elements, int instances) {
  std::string text = "generated build benchmark\n";
  text += ".SUBCKT CELL IN OUT PARAMS: R=1K C=1N\n"
          "R1 IN M {R}\nC1 M 0 {C}\nR2 M OUT {2*R}\nC2 OUT 0 {C/2}\nR3 OUT 0 100K\n"
          ".ENDS\n";
  text += "V1 N0 0 PULSE(0 1 1U 1N 1N 5U 10U)\n";
  char line[160];
  int node = 0;
  int emitted = 1;
  for (int i = 1; i <= instances; ++i, ++emitted) {
    std::snprintf(line, sizeof line, "X%d N%d N%d CELL PARAMS: R=%dK\n", i, node, node + 1, i % 9 + 1);
    text += line;
    ++node;
  }
  const int cellElements = 5 * instances;
  for (int i = 1; emitted + cellElements < elements; ++i) {
    if (i % 2) {
      std::snprintf(line, sizeof line, "R%d N%d N%d 1K\n", i, node, node + 1);
      ++node;
    } else {
      std::snprintf(line, sizeof line, "C%d N%d 0 1N\n", i, node);
    }
    text += line;
    ++emitted;
  }
  text += ".TRAN 1N 1U\n.END\n";
  return text;
}

}  // namespace

int main() {
  using namespace kv;
  NetlistMessages().Reset();
  NetlistMessages().sink = [](const NetlistMessage& m) { std::printf("message %d %s\n", m.id, m.text.c_str()); };
  // Every size is built the same number of times. The first build of a size
  // touches fresh memory (page faults cost as much as the build's own work
  // here), later ones reuse the freed heap; comparing the best of three at
  // small sizes with a single cold build at the largest made the build look
  // far from linear. Both figures are printed.
  constexpr int kRuns = 3;
  std::printf("%10s %10s %12s %14s %16s\n", "elements", "instances", "build (ms)", "us / element",
              "first run us/el");
  for (int scale : {1, 10, 100}) {
    const int elements = 1000 * scale, instances = 100 * scale;
    const std::string text = GenerateCircuit(elements, instances);
    double best = 1e30, first = 0;
    for (int run = 0; run < kRuns; ++run) {
      NetlistCircuit circuit;
      const auto start = std::chrono::steady_clock::now();
      const int result = BuildCircuit(circuit, text, "bench.cir");
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (result != 0) {
        std::printf("build failed with %d\n", result);
        return 1;
      }
      ReleaseBuild(circuit);
      if (run == 0) first = seconds;
      if (seconds < best) best = seconds;
    }
    std::printf("%10d %10d %12.1f %14.2f %16.2f\n", elements, instances, best * 1e3, best * 1e6 / elements,
                first * 1e6 / elements);
  }
  return 0;
}
