// Runs ngspice (the peer simulator) in batch mode on a SPICE deck (the very
// text our circuit build reads) and reads back the vectors it wrote with
// `wrdata`; a linear interpolation puts both simulators' points on one grid.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kvtest {

inline bool NgspiceAvailable() {
  static const int available = std::system("ngspice --version > /dev/null 2>&1") == 0 ? 1 : 0;
  return available == 1;
}

struct NgspiceResult {
  bool ok = false;
  std::string log;
  std::vector<std::vector<double>> columns;  // scale first (when the analysis has one)
};

// Writes the deck with a control block that runs the analysis and writes the
// listed vectors, runs ngspice and parses the table.
// spiceinit: the peer's start-up file (its compatibility mode) when given.
inline NgspiceResult RunNgspice(const std::string& deckWithoutControl,
                                const std::vector<std::string>& vectors,
                                const std::string& extraControl = {}, const std::string& spiceinit = {}) {
  NgspiceResult result;
  char dir[] = "/tmp/kv_ngspice_XXXXXX";
  if (!mkdtemp(dir)) return result;
  const std::string base = dir;
  const std::string deckPath = base + "/deck.cir", dataPath = base + "/out.txt",
                    logPath = base + "/log.txt";
  std::string control = "set wr_singlescale\nset noaskquit\n" + extraControl + "run\nwrdata " +
                        dataPath;
  for (const auto& v : vectors) control += " " + v;
  control += "\nquit\n";
  std::string deck = deckWithoutControl;
  auto endPos = deck.rfind(".end");
  if (endPos == std::string::npos) endPos = deck.rfind(".END");
  deck.insert(endPos, ".control\n" + control + ".endc\n");
  std::ofstream(deckPath) << deck;
  if (!spiceinit.empty()) std::ofstream(base + "/.spiceinit") << spiceinit;
  // The peer writes its table in the "C" locale whatever locale the suite runs under.
  const std::string cmd = "cd " + base + " && LC_ALL=C ngspice -b deck.cir > log.txt 2>&1";
  const int status = std::system(cmd.c_str());
  std::ifstream logIn(logPath);
  std::stringstream ls;
  ls << logIn.rdbuf();
  result.log = ls.str();
  std::ifstream in(dataPath);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<double> row;
    double v;
    while (fields >> v) row.push_back(v);
    if (row.empty()) continue;
    if (result.columns.size() < row.size()) result.columns.resize(row.size());
    for (size_t i = 0; i < row.size(); ++i) result.columns[i].push_back(row[i]);
  }
  result.ok = status == 0 && !result.columns.empty();
  std::system(("rm -rf " + base).c_str());
  return result;
}

// Linear interpolation of (xs, ys) at x; xs rising, or falling (a sweep
// run downwards), which is read from its end.
inline double Interpolate(const std::vector<double>& xs, const std::vector<double>& ys, double x) {
  if (xs.empty()) return 0.0;
  const size_t last = xs.size() - 1;
  const bool falling = xs.front() > xs.back();
  const auto at = [&](size_t k) { return falling ? last - k : k; };
  const auto X = [&](size_t k) { return xs[at(k)]; };
  const auto Y = [&](size_t k) { return ys[at(k)]; };
  if (x <= X(0)) return Y(0);
  if (x >= X(last)) return Y(last);
  size_t lo = 0, hi = last;
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    if (X(mid) <= x) lo = mid; else hi = mid;
  }
  const double w = X(hi) - X(lo);
  if (w <= 0) return Y(hi);
  return Y(lo) + (Y(hi) - Y(lo)) * (x - X(lo)) / w;
}

}  // namespace kvtest
