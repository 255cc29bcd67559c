// ngspice run as the peer of a transient benchmark: the deck (with
// ".options acct" and a .print line, so that ngspice runs and reports) in a
// scratch folder, and the accepted time points and the analysis time it
// prints.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace kvbench {

struct NgspiceTransient {
  bool ok = false;
  int accepted = 0;
  double seconds = 0.0;  // ngspice's "Transient analysis time" (millisecond resolution)
};

inline NgspiceTransient RunNgspiceTransient(const std::string& deck) {
  NgspiceTransient f;
  char dir[] = "/tmp/kv_bench_XXXXXX";
  if (!mkdtemp(dir)) return f;
  const std::string base = dir;
  std::ofstream(base + "/deck.cir") << deck;
  const std::string cmd = "cd " + base + " && LC_ALL=C ngspice -b deck.cir > log.txt 2>&1";
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream log(base + "/log.txt");
    std::string line;
    while (std::getline(log, line)) {
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      if (line.find("Accepted timepoints") != std::string::npos) f.accepted = std::atoi(line.c_str() + eq + 1);
      if (line.find("Transient analysis time") != std::string::npos) f.seconds = std::atof(line.c_str() + eq + 1);
    }
  }
  std::system(("rm -rf " + base).c_str());
  f.ok = f.accepted > 0;
  return f;
}

}  // namespace kvbench
