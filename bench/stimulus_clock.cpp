// A digital stimulus clock over long runs, beside ngspice's digital
// simulator on the same clock: a 1 MHz clock into one inverter over 0.1 s,
// 0.3 s and 1 s, a 1 MHz clock into the library's 4-bit counter CNT4 over
// 100 ms, and a 1 ns clock into an inverter over 1 ms (two million changes
// for the longest); and the counter on an analog clock (a PULSE source of
// 10 ns edges through the A/D bridge) over 1 and 10 ms. Ours is the
// program's batch run of the deck (a STIM part with a REPEAT FOREVER loop);
// ngspice's is `ngspice -b` on the same logic of XSPICE parts (d_source
// reading the clock's changes from a file, or adc_bridge on the same pulse;
// d_inverter, d_dff, d_xor, d_and), beside a resistor on a source, which its
// transient needs. Both print a thousand rows.
//
// Each case runs both whole processes in turn (one run of each first, not
// counted) and prints, per program, the median processor seconds and peak
// memory, and the medians of the pairs' ratios ours / ngspice. Ours is also
// given per clock change: equal figures over 0.1, 0.3 and 1 s say the run's
// time grows with its length (the stimulus's changes, all stored at the
// run's start, cost the same whatever their number).
//
// Usage: bench_stimulus_clock [runs]   (pairs per case, default 3)
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "program_runs.h"

namespace {

struct Case {
  const char* name;
  double halfPeriod;  // seconds
  double length;      // seconds
  bool counter;       // CNT4, else one inverter
  bool analog = false;  // the clock a PULSE source, else a stimulus
};

const Case kCases[] = {
    {"1 MHz clock, inverter, 0.1 s", 500e-9, 0.1, false},
    {"1 MHz clock, inverter, 0.3 s", 500e-9, 0.3, false},
    {"1 MHz clock, inverter, 1 s", 500e-9, 1.0, false},
    {"1 MHz clock, CNT4, 0.1 s", 500e-9, 0.1, true},
    {"1 ns clock, inverter, 1 ms", 0.5e-9, 1e-3, false},
    {"1 MHz pulse, CNT4, 1 ms", 500e-9, 1e-3, true, true},
    {"1 MHz pulse, CNT4, 10 ms", 500e-9, 10e-3, true, true},
};

std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// The analog clock: 0 to 5 V, 10 ns edges, high for half the period.
std::string Pulse(const Case& c) {
  return "PULSE(0 5 0 10n 10n " + Number(c.halfPeriod - 10e-9) + " " + Number(2 * c.halfPeriod) + ")";
}

std::string OurDeck(const Case& c) {
  const std::string half = Number(c.halfPeriod * 1e9) + "NS";
  std::string deck = std::string(c.name) + "\n" +
                     (c.analog ? "V1 CLK 0 " + Pulse(c) + "\n"
                               : "U1 STIM(1,1) $G_DPWR $G_DGND CLK IO_STD 0NS 0 REPEAT FOREVER +" + half + " 1 +" +
                                     half + " 0 ENDREPEAT\n");
  if (c.counter)
    deck += "U2 STIM(1,1) $G_DPWR $G_DGND CLRB IO_STD 0NS 1\nX1 CLK CLRB Q0 Q1 Q2 Q3 CNT4\n"
            ".tran " + Number(c.length / 1000) + " " + Number(c.length) + "\n.print tran d(Q3)\n";
  else
    deck += "U3 INV $G_DPWR $G_DGND CLK CLKB D0_GATE IO_STD\n.tran " + Number(c.length / 1000) + " " +
            Number(c.length) + "\n.print tran d(CLKB)\n";
  return deck + ".end\n";
}

// The counter as CNT4 is built: four D flip-flops, Q0 toggling, each higher
// bit toggling when the bits below it are all 1.
std::string NgspiceDeck(const Case& c) {
  std::string deck = std::string(c.name) + "\nv1 x 0 1\nr1 x 0 1k\n" +
                     (c.analog ? "v2 clka 0 " + Pulse(c) + "\nr2 clka 0 1k\na1 [clka] [clk] adc\n"
                                 ".model adc adc_bridge(in_low=0.8 in_high=2.0)\n"
                               : "a1 [clk] src\n.model src d_source(input_file=\"clock.txt\")\n") +
                     ".model inv d_inverter(rise_delay=1e-12 fall_delay=1e-12)\n";
  if (c.counter)
    deck += "a2 clk d0 q0 NULL NULL NULL ff\na3 clk d1 q1 NULL NULL NULL ff\na4 clk d2 q2 NULL NULL NULL ff\n"
            "a5 clk d3 q3 NULL NULL NULL ff\n"
            ".model ff d_dff(clk_delay=1e-12 set_delay=1e-12 reset_delay=1e-12 ic=0)\n"
            "a6 q0 d0 inv\na7 [q0 q1] d1 xor\na8 [q0 q1] c1 and\na9 [c1 q2] d2 xor\na10 [q0 q1 q2] c2 and\n"
            "a11 [c2 q3] d3 xor\n.model xor d_xor(rise_delay=1e-12 fall_delay=1e-12)\n"
            ".model and d_and(rise_delay=1e-12 fall_delay=1e-12)\n";
  else
    deck += "a2 clk clkb inv\n";
  return deck + ".tran " + Number(c.length / 1000) + " " + Number(c.length) + "\n.print tran v(x)\n.end\n";
}

// The clock's changes as the d_source reads them; their count.
long WriteClockFile(const std::string& path, const Case& c) {
  std::ofstream out(path);
  const long changes = long(c.length / c.halfPeriod + 0.5);
  char line[64];
  for (long k = 0; k <= changes; ++k) {
    std::snprintf(line, sizeof line, "%.12e %s\n", double(k) * c.halfPeriod, k % 2 ? "1s" : "0s");
    out << line;
  }
  return changes;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kv::bench;
  const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 3;
  char* absolute = realpath(DefaultProgram(argv[0]).c_str(), nullptr);
  if (!absolute) {
    std::printf("the program is not built beside this benchmark\n");
    return 1;
  }
  const std::string program = absolute;
  std::free(absolute);
  const bool haveNgspice = std::system("ngspice -v >/dev/null 2>&1") == 0;
  char dir[] = "/tmp/kv_bench_stim_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string folder = dir;
  std::ofstream(folder + "/.spiceinit") << "set num_threads=1\n";
  std::printf("%-30s %9s | %9s %8s %9s | %9s %8s | %7s %7s\n", "case", "changes", "ours s", "ours MB", "us/change",
              "ng s", "ng MB", "cpu o/n", "mem o/n");
  bool ok = true;
  for (const Case& c : kCases) {
    std::ofstream(folder + "/clock.cir") << OurDeck(c);
    std::ofstream(folder + "/clock.lst") << "clock.cir /T\n";
    std::ofstream(folder + "/ng.cir") << NgspiceDeck(c);
    const long changes = WriteClockFile(folder + "/clock.txt", c);
    std::vector<double> oursCpu, oursMb, ngCpu, ngMb, cpuRatio, memRatio;
    for (int run = -1; run < runs; ++run) {
      const ProcessTimes o = RunProcess(folder, {program, "@clock.lst"}, folder + "/ours.log");
      ProcessTimes n;
      if (haveNgspice) n = RunProcess(folder, {"ngspice", "-b", "ng.cir"}, folder + "/ng.log");
      ok = ok && o.ok && (!haveNgspice || n.ok);
      if (run < 0) continue;
      oursCpu.push_back(o.cpu);
      oursMb.push_back(o.peakMegabytes);
      if (!haveNgspice) continue;
      ngCpu.push_back(n.cpu);
      ngMb.push_back(n.peakMegabytes);
      if (n.cpu > 0) cpuRatio.push_back(o.cpu / n.cpu);
      if (n.peakMegabytes > 0) memRatio.push_back(o.peakMegabytes / n.peakMegabytes);
    }
    const double cpu = Median(oursCpu);
    std::printf("%-30s %9ld | %9.3f %8.1f %9.3f |", c.name, changes, cpu, Median(oursMb), 1e6 * cpu / double(changes));
    if (haveNgspice)
      std::printf(" %9.3f %8.1f | %7.2f %7.2f\n", Median(ngCpu), Median(ngMb), Median(cpuRatio), Median(memRatio));
    else
      std::printf(" ngspice not installed\n");
    std::fflush(stdout);
  }
  if (!ok) std::printf("a run failed: its log is in %s\n", folder.c_str());
  else std::system(("rm -rf " + folder).c_str());
  return ok ? 0 : 1;
}
