// Digital simulator speed: 1,000 and 10,000 random two-input gates (AND, OR,
// NAND, NOR, XOR and inverters, each reading two earlier signals) fed by an
// 8-bit ripple counter of D flip-flops, run for 256 clock cycles, beside
// ngspice's XSPICE digital models on the same logic: the logic is written as
// an ngspice deck (d_and, d_or, d_nand, d_nor, d_xor, d_inverter, d_dff, the
// clock from a d_source file) with the same delays, and run by `ngspice -b`
// in the same benchmark run.
//
// Printed per size, for each simulator: its events and its processor
// seconds for the run (ours: the thread's processor time from the start of
// the run to its last event, the circuit's set-up apart; ngspice: the
// processor time of a process that reads and runs the deck less that of one
// that only reads it; "ng proc" is the former whole), and the events per
// processor-second. Our events are the digital events the time points
// applied; ngspice's are the signal changes it records (its VCD of every
// signal, from a third run). The last column is ours over ngspice's
// processor time for the run on the same logic. ngspice runs beside the
// sizes up to 2,000 gates.
//
// Usage: bench_digital_random_logic [gates ...]   (default 1000 10000)
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "../tests/digital/digital_fixture.h"
#include "digital_time_points.h"
#include "ngspice_transient.h"

namespace {

struct Lcg {
  uint32_t s = 12345;
  uint32_t Next() { return s = s * 1103515245u + 12345u, (s >> 8) & 0xFFFFFF; }
  int Below(int n) { return int(Next() % uint32_t(n)); }
};

constexpr int kCounterBits = 8;
constexpr double kPeriod = 200e-9;
constexpr double kClockToQ = 2e-9;
// The gates' delay models: low-to-high and high-to-low, so that events
// spread in time.
constexpr int kDelayModels = 4;
double RiseDelay(int k) { return (1.0 + k) * 1e-9; }
double FallDelay(int k) { return (0.8 + 0.7 * k) * 1e-9; }

struct Gate {
  int kind = 0;
  int model = 0;
  std::string out;
  std::vector<std::string> in;
};

// The random logic: the counter's outputs Q0..Q7 (QBn inverted, clocking
// the next stage), then gates G0.. reading earlier signals.
struct Logic {
  int cycles = 0;
  std::vector<Gate> gates;
};

Logic MakeLogic(int gates, int cycles) {
  Logic logic;
  logic.cycles = cycles;
  std::vector<std::string> signals;
  for (int b = 0; b < kCounterBits; ++b) signals.push_back("Q" + std::to_string(b));
  Lcg rng;
  const int kinds[] = {kv::kDigAnd, kv::kDigOr, kv::kDigNand, kv::kDigNor, kv::kDigXor, kv::kDigInv};
  for (int g = 0; g < gates; ++g) {
    // Inputs mostly from recent signals, so paths are deep as well as wide.
    const int n = int(signals.size());
    auto pick = [&] { return signals[size_t(rng.Below(4) == 0 ? rng.Below(n) : n - 1 - rng.Below(std::min(n, 64)))]; };
    Gate gate;
    gate.kind = kinds[rng.Below(6)];
    gate.out = "G" + std::to_string(g);
    gate.model = rng.Below(kDelayModels);
    if (gate.kind == kv::kDigInv) gate.in = {pick()};
    else gate.in = {pick(), pick()};
    logic.gates.push_back(gate);
    signals.push_back(gate.out);
  }
  return logic;
}

struct Figures {
  bool ok = false;
  long events = 0;
  double seconds = 0.0;  // processor seconds of the run
  double setUp = 0.0;    // ours: processor seconds of the set-up
  double process = 0.0;  // ngspice: the whole process's processor seconds
};

Figures RunOurs(const Logic& logic) {
  Figures f;
  kvtest::DigitalCircuit c;
  const int io = c.IoModel(50, 50);
  std::vector<int> models;
  for (int k = 0; k < kDelayModels; ++k) {
    double lh[3] = {-1, RiseDelay(k), -1}, hl[3] = {-1, FallDelay(k), -1};
    models.push_back(c.GateModel(lh, hl));
  }
  const int ff = c.TimingModel(30, {{10, kClockToQ}, {13, kClockToQ}});
  c.input.constantNodes[0] = c.Node("HI");
  c.Stim("CK", {"CLK"}, "1",
         "0ns 0 REPEAT " + std::to_string(logic.cycles) + " TIMES +100ns 1 +100ns 0 ENDREPEAT", io);
  std::string clock = "CLK";
  for (int b = 0; b < kCounterBits; ++b) {
    const std::string q = "Q" + std::to_string(b), qb = "QB" + std::to_string(b);
    c.Part(kv::kDigDff, "FF" + std::to_string(b), {"HI", "HI", clock, qb, q, qb}, ff, io);
    clock = qb;
  }
  for (size_t g = 0; g < logic.gates.size(); ++g) {
    const Gate& gate = logic.gates[g];
    const int model = models[size_t(gate.model)];
    if (gate.in.size() == 1) c.Part(gate.kind, "U" + std::to_string(g), {gate.in[0], gate.out}, model, io);
    else c.Part(gate.kind, "U" + std::to_string(g), {gate.in[0], gate.in[1], gate.out}, model, io);
  }
  const double t0 = kvbench::ThreadSeconds();
  if (int e = c.SetUp()) {
    std::printf("set-up failed: %d\n%s", e, c.messages.c_str());
    return f;
  }
  const double t1 = kvbench::ThreadSeconds();
  const kvbench::DigitalRunCount count = kvbench::RunDigitalTimePoints(kPeriod * (logic.cycles + 1));
  const double t2 = kvbench::ThreadSeconds();
  if (count.error) {
    std::printf("run failed: %d\n", count.error);
    return f;
  }
  f.ok = true;
  f.events = count.events;
  f.setUp = t1 - t0;
  f.seconds = t2 - t1;
  return f;
}

// What an ngspice deck does after reading the logic.
enum class Control { kReadOnly, kRun, kRunAndRecord };

// eprvcd takes at most 93 signal names a call.
constexpr size_t kVcdNames = 90;

// The same logic as an ngspice deck. A d_dff's output follows its clock
// edge by clk_delay plus the rise or fall delay; set and reset are left
// open (inactive), as ours are tied high.
std::string NgspiceDeck(const Logic& logic, const std::string& clockFile, Control control) {
  std::string deck = "* random logic, " + std::to_string(logic.gates.size()) + " gates\n";
  deck += ".model clock d_source(input_file=\"" + clockFile + "\")\n";
  deck += "aclock [clk] clock\n";
  char line[256];
  std::snprintf(line, sizeof line, ".model ff d_dff(clk_delay=%g rise_delay=1e-12 fall_delay=1e-12 ic=0)\n",
                kClockToQ - 1e-12);
  deck += line;
  const char* names[] = {"d_and", "d_or", "d_nand", "d_nor", "d_xor", "d_inverter"};
  const int kinds[] = {kv::kDigAnd, kv::kDigOr, kv::kDigNand, kv::kDigNor, kv::kDigXor, kv::kDigInv};
  for (int k = 0; k < 6; ++k)
    for (int m = 0; m < kDelayModels; ++m) {
      std::snprintf(line, sizeof line, ".model g%d_%d %s(rise_delay=%g fall_delay=%g)\n", kinds[k], m, names[k],
                    RiseDelay(m), FallDelay(m));
      deck += line;
    }
  std::string clock = "clk";
  for (int b = 0; b < kCounterBits; ++b) {
    const std::string q = "q" + std::to_string(b), qb = "qb" + std::to_string(b);
    deck += "aff" + std::to_string(b) + " " + qb + " " + clock + " NULL NULL " + q + " " + qb + " ff\n";
    clock = qb;
  }
  auto lower = [](std::string s) {
    for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  std::vector<std::string> signals = {"clk"};
  for (int b = 0; b < kCounterBits; ++b) {
    signals.push_back("q" + std::to_string(b));
    signals.push_back("qb" + std::to_string(b));
  }
  for (size_t g = 0; g < logic.gates.size(); ++g) {
    const Gate& gate = logic.gates[g];
    const std::string model = "g" + std::to_string(gate.kind) + "_" + std::to_string(gate.model);
    if (gate.in.size() == 1)
      deck += "au" + std::to_string(g) + " " + lower(gate.in[0]) + " " + lower(gate.out) + " " + model + "\n";
    else
      deck += "au" + std::to_string(g) + " [" + lower(gate.in[0]) + " " + lower(gate.in[1]) + "] " +
              lower(gate.out) + " " + model + "\n";
    signals.push_back(lower(gate.out));
  }
  std::snprintf(line, sizeof line, ".tran %g %g\n", kPeriod / 2, kPeriod * (logic.cycles + 1));
  deck += line;
  // After the run, every signal's changes.
  deck += ".control\nset num_threads=1\n";
  if (control != Control::kReadOnly) deck += "run\n";
  for (size_t at = 0; control == Control::kRunAndRecord && at < signals.size(); at += kVcdNames) {
    deck += "eprvcd";
    for (size_t k = at; k < std::min(signals.size(), at + kVcdNames); ++k) deck += " " + signals[k];
    deck += " > run" + std::to_string(at / kVcdNames) + ".vcd\n";
  }
  deck += ".endc\n.end\n";
  return deck;
}

// The clock as the d_source reads it: a time and a state a line.
std::string ClockFile(int cycles) {
  std::string text = "* time clk\n0 0s\n";
  char line[64];
  for (int c = 0; c < cycles; ++c) {
    std::snprintf(line, sizeof line, "%.9e 1s\n%.9e 0s\n", (c * 200 + 100) * 1e-9, (c * 200 + 200) * 1e-9);
    text += line;
  }
  return text;
}

// The value changes of a VCD after its first values.
long CountVcdChanges(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  bool body = false, initial = false;
  long changes = 0;
  while (std::getline(in, line)) {
    if (!body) {
      body = line.rfind("$enddefinitions", 0) == 0;
      continue;
    }
    if (line.rfind("$dumpvars", 0) == 0) initial = true;
    else if (line.rfind("$end", 0) == 0) initial = false;
    else if (!initial && !line.empty() && (line[0] == '0' || line[0] == '1' || line[0] == 'x' || line[0] == 'z'))
      ++changes;
  }
  return changes;
}

// The processor seconds of one ngspice process on the deck; -1 when it
// failed (it ends a run of control lines on status 1).
double NgspiceProcess(const std::string& folder, const Logic& logic, Control control) {
  std::ofstream(folder + "/deck.cir") << NgspiceDeck(logic, "clock.txt", control);
  const double before = kvbench::ChildSeconds();
  const int status = std::system(("cd " + folder + " && LC_ALL=C ngspice -b deck.cir > log.txt 2>&1").c_str());
  const double seconds = kvbench::ChildSeconds() - before;
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) <= 1 ? seconds : -1.0;
}

// ngspice's processor time for the run is that of a process that reads the
// logic and runs it less that of one that only reads it; its events are
// counted in a third, which records them.
Figures RunNgspice(const Logic& logic) {
  Figures f;
  char dir[] = "/tmp/kv_bench_XXXXXX";
  if (!mkdtemp(dir)) return f;
  const std::string base = dir;
  std::ofstream(base + "/clock.txt") << ClockFile(logic.cycles);
  std::ofstream(base + "/.spiceinit") << "set num_threads=1\n";
  const double read = NgspiceProcess(base, logic, Control::kReadOnly);
  const double run = NgspiceProcess(base, logic, Control::kRun);
  const double recorded = NgspiceProcess(base, logic, Control::kRunAndRecord);
  const size_t files = (kCounterBits * 2 + 1 + logic.gates.size() + kVcdNames - 1) / kVcdNames;
  for (size_t n = 0; n < files; ++n) f.events += CountVcdChanges(base + "/run" + std::to_string(n) + ".vcd");
  f.process = run;
  f.seconds = run - read;
  f.ok = read >= 0 && run >= 0 && recorded >= 0 && f.seconds > 0 && f.events > 0;
  if (!f.ok) std::printf("ngspice failed; its folder %s is kept\n", base.c_str());
  else std::system(("rm -rf " + base).c_str());
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  kvbench::StayOnThisProcessor();
  std::vector<int> sizes;
  for (int a = 1; a < argc; ++a)
    if (std::atoi(argv[a]) > 0) sizes.push_back(std::atoi(argv[a]));
  if (sizes.empty()) sizes = {1000, 10000};
  constexpr int kCycles = 256;
  // ngspice's time per event grows with the logic: 10,000 gates took it
  // about two processor-minutes.
  constexpr int kPeerGates = 2000;
  std::printf("%6s %6s | %9s %8s %8s %10s | %9s %8s %8s %10s | %s\n", "gates", "cycles", "events", "set-up", "run s",
              "events/s", "ng events", "ng run s", "ng proc", "ng ev/s", "ours/ngspice run");
  for (int gates : sizes) {
    const Logic logic = MakeLogic(gates, kCycles);
    const Figures ours = RunOurs(logic);
    if (!ours.ok) return 1;
    if (gates > kPeerGates) {
      std::printf("%6d %6d | %9ld %8.3f %8.3f %10.3g | ngspice not run above %d gates\n", gates, kCycles, ours.events,
                  ours.setUp, ours.seconds, double(ours.events) / ours.seconds, kPeerGates);
      continue;
    }
    const Figures peer = RunNgspice(logic);
    if (!peer.ok) return 1;
    std::printf("%6d %6d | %9ld %8.3f %8.3f %10.3g | %9ld %8.3f %8.3f %10.3g | %.3f\n", gates, kCycles, ours.events,
                ours.setUp, ours.seconds, double(ours.events) / ours.seconds, peer.events, peer.seconds, peer.process,
                double(peer.events) / peer.seconds, ours.seconds / peer.seconds);
    std::fflush(stdout);
  }
  return 0;
}
