/*
 * Lists the gate chains that a signal source drives and adds up the delay along one chain. A
 * depth-first walk over the load table in gDigital grows the paths in one shared vector, extending
 * the current path or copying it where a node fans out. The delay sum uses the same scheduling
 * functions as a run, so it first sets the time base, tick counter and analysis flag. Only the
 * counter and the flag are put back afterwards.
 */
#include "digital/digital_paths.h"

#include <cstdlib>

#include "digital/digital_netlist.h"

namespace kv {

namespace {

bool IsPathSource(int prim) {
  const DigitalNetlist& D = gDigital;
  const int kind = D.primKind[size_t(prim)], cls = D.primClass[size_t(prim)];
  return kind == kDigStim || kind == kDigFstim || kind == kDigSwitch || kind == kDigState || cls == kClassEdgeFF ||
         cls == kClassGatedFF;
}

// Flip-flops and latches fail this test, so a path stops before them; they start paths of their
// own as sources.
bool IsPathGate(int prim) {
  const int cls = gDigital.primClass[size_t(prim)];
  return cls == kClassGate || cls == kClassTristate;
}

// A source without a timing model has no words to read.
bool HasTimingWords(int prim) {
  const DigitalNetlist& D = gDigital;
  const size_t begin = size_t(D.timingStart[size_t(prim)]);
  // The last primitive may have no following start entry; its words then run to the end of the
  // table.
  const size_t end = size_t(prim) + 1 < D.timingStart.size() ? size_t(D.timingStart[size_t(prim) + 1]) : D.timingWords.size();
  return end > begin;
}

// The output nodes of a primitive, in pin-list order.
std::vector<int> OutputNodes(int prim) {
  std::vector<int> nodes;
  const int first = OutputsBegin(prim);
  for (int e = first; e < first + OutputCount(prim); ++e) nodes.push_back(std::abs(gDigital.pinList[size_t(e)]));
  return nodes;
}

struct Tracer {
  std::vector<DigitalPath>& paths;
  // Set only while an entry lies on the path being walked, which ends feedback loops yet lets
  // other branches use the entry again.
  std::vector<bool> visited;  // per load entry
  size_t current = 0;

  // Follows the gates a node feeds: the first load continues the current
  // path, every other load a copy of it up to `depth`.
  void TraceLoads(int node, size_t depth) {
    const DigitalNetlist& D = gDigital;
    if (node <= 0 || size_t(node) + 1 >= D.loadStart.size()) return;
    const int first = D.loadStart[size_t(node)];
    for (int s = first; s < D.loadStart[size_t(node) + 1]; ++s) {
      const int gate = D.loadPrim[size_t(s)];
      if (visited[size_t(s)] || gate <= 0 || !IsPathGate(gate)) continue;
      if (s != first) {
        // The walk below may have moved `current` to a deeper branch, but that path still shares
        // its first `depth` entries with this one.
        DigitalPath copy(paths[current].begin(), paths[current].begin() + std::ptrdiff_t(depth));
        paths.push_back(std::move(copy));
        current = paths.size() - 1;
      }
      // Taken only after the push_back above, which may move the vector's storage.
      DigitalPath& path = paths[current];
      path.resize(depth);
      path.push_back(gate);
      visited[size_t(s)] = true;
      for (int out : OutputNodes(gate)) TraceLoads(out, depth + 1);
      visited[size_t(s)] = false;
    }
  }

  void TraceFrom(int prim) {
    const std::vector<int> outputs = OutputNodes(prim);
    for (auto it = outputs.rbegin(); it != outputs.rend(); ++it) {
      // A source whose output feeds no gate still leaves this one-element path.
      paths.push_back({prim});
      current = paths.size() - 1;
      TraceLoads(*it, 1);
    }
  }
};

}  // namespace

std::vector<DigitalPath> TraceDigitalPathsFrom(int prim) {
  std::vector<DigitalPath> paths;
  // Primitive numbers start at 1, so 0 is refused along with numbers past the count.
  if (!gDigital.exists || prim <= 0 || prim > gDigital.primCount) return paths;
  Tracer t{paths, std::vector<bool>(gDigital.loadPrim.size(), false)};
  t.TraceFrom(prim);
  return paths;
}

std::vector<DigitalPath> FindAllDigitalPaths() {
  std::vector<DigitalPath> paths;
  if (!gDigital.exists) return paths;
  Tracer t{paths, std::vector<bool>(gDigital.loadPrim.size(), false)};
  for (int p = 1; p <= gDigital.primCount; ++p)
    if (IsPathSource(p)) t.TraceFrom(p);
  return paths;
}

double DigitalPathDelay(const DigitalPath& path, int level, int* finalLevel) {
  DigitalNetlist& D = gDigital;
  // A final time of 1 us makes one tick 1e-15 s.
  constexpr double kPathFinalTime = 1e-6;
  SetDigitalTimebase(0.0, kPathFinalTime);
  ConvertDigitalTimingToTicks();
  const bool oldFlag = D.pathAnalysis;
  const uint32_t oldNow = D.now;
  D.pathAnalysis = true;
  D.now = 0;
  double ticks = 0;
  for (int prim : path) {
    // Done before the timing check below, so a gate without timing words still turns the level: 3
    // through two inverting gates becomes 0, then 3.
    if (KindInverts(D.primKind[size_t(prim)])) level = level == kLevel0 ? kLevel1 : kLevel0;
    const std::vector<int> outputs = OutputNodes(prim);
    if (outputs.empty() || !HasTimingWords(prim)) continue;
    const int sl = D.nominalStrengthLow[size_t(prim)], sh = D.nominalStrengthHigh[size_t(prim)];
    const DigitalState state = MakeState(level, kFullStrength);
    int error = 0;
    switch (D.primClass[size_t(prim)]) {
      case kClassGate:
      case kClassTristate:
      case kClassNone:  // the sources
        // Each primitive is scheduled from tick 0, so the returned ticks add up as separate
        // delays.
        ticks += ScheduleGateOutput(0, sl, sh, outputs[0], prim, state, PrimTiming(prim), &error);
        break;
      case kClassEdgeFF:
      case kClassGatedFF:
        // The clock family selects the clock-to-output words, or the gate-to-output words for a
        // gated part.
        ticks += ScheduleFlipFlopOutput(0, sl, sh, outputs[0], prim, state, kFamilyClock, &error);
        break;
      default: break;
    }
  }
  D.pathAnalysis = oldFlag;
  D.now = oldNow;
  if (finalLevel) *finalLevel = level;
  return ticks * D.tickLength;
}

}  // namespace kv
