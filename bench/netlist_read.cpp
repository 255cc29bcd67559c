// Reads a generated 100,000-line SPICE netlist and prints the reading speed.
#include <chrono>
#include <cstdio>
#include <string>

#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"

// Builds the netlist text once in memory, then times three reads of it into NetlistCircuit objects
// and reports the fastest. The line counter kept while generating also gives the printed lines per
// second, so it must match the text.
int main() {
  using namespace kv;
  constexpr int kLines = 100000;
  std::string text = "generated ladder network\n";
  text += ".PARAM RBASE=1K\n.MODEL DSW D (IS=2.5N N=1.75 RS=0.6)\n.MODEL QN NPN (BF=200 VAF=75)\n";
  // The title, the .PARAM and the two .MODEL lines are already in the text.
  int lines = 4;
  for (int i = 1; lines < kLines - 3; ++i) {
    char buffer[256];
    switch (i % 5) {
      case 0: std::snprintf(buffer, sizeof buffer, "R%d N%d N%d {RBASE*%d}\n", i, i, i + 1, i % 7 + 1); break;
      case 1: std::snprintf(buffer, sizeof buffer, "C%d N%d 0 %dP\n", i, i, i % 100 + 1); break;
      case 2: std::snprintf(buffer, sizeof buffer, "D%d N%d N%d DSW\n", i, i, i + 1); break;
      case 3: std::snprintf(buffer, sizeof buffer, "Q%d N%d N%d 0 QN\n", i, i + 1, i); break;
      // This card takes two lines, the second a + continuation, so the count rises here and again
      // below: five values of i give six lines.
      default: std::snprintf(buffer, sizeof buffer, "R%d N%d 0 10K ; load\n+ TC=0.001\n", i, i); ++lines; break;
    }
    text += buffer;
    ++lines;
  }
  text += ".TRAN 1N 1U\n.AC DEC 10 1 1MEG\n.END\n";
  lines += 3;

  double best = 1e30;
  size_t parts = 0;
  for (int run = 0; run < 3; ++run) {
    // A new circuit for each run, constructed and destroyed outside the timed span.
    NetlistCircuit circuit;
    circuit.currentAnalysis = 0;
    auto start = std::chrono::steady_clock::now();
    int result = circuit.ReadSpiceText(text, "bench.ckt");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result != 0) {
      std::printf("reading failed with %d\n", result);
      return 1;
    }
    parts = circuit.parts.size();
    if (seconds < best) best = seconds;
  }
  std::printf("netlist_read: %d lines, %zu parts, best of 3: %.3f s, %.0f lines/s\n", lines, parts, best,
              lines / best);
  return 0;
}
