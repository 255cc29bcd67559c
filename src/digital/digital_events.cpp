// Digital events: scheduling into the shared time-point list, the time point
// that applies them and propagates through the loads (with its zero-delay
// pass), the operating-point settling, the undo logs of a rejected analog
// step and the cancellation of pending output events.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "digital/bridges.h"
#include "digital/digital_netlist.h"
#include "engine/engine_state.h"
#include "engine/sim_options.h"
#include "engine/time_points.h"

namespace kv {

namespace {

// The stored (not disabled) events of one output, earliest first. The visit
// may remove or disable the event it is given.
template <class Visit>
void ForEachOutputEvent(int node, int prim, Visit&& visit) {
  for (TimePoint* e = FirstOutputEvent(node, prim); e;) {
    TimePoint* next = e->nextOfOutput;
    if (e->isDigital && visit(e)) return;
    e = next;
  }
}

// Evaluates the loads of one changed node (and updates the analog side of
// a node that feeds a D/A bridge or a DAC).
int EvaluateLoads(int node, uint32_t tick) {
  DigitalNetlist& D = gDigital;
  if (D.nodeFeedsAnalog[size_t(node)])
    if (int e = UpdateDtoAState(node)) return e;
  for (int s = D.loadStart[size_t(node)]; s < D.loadStart[size_t(node) + 1]; ++s) {
    const int p = D.loadPrim[size_t(s)];
    if (p)
      if (int e = EvaluatePrimitive(node, p, tick)) return e;
  }
  return 0;
}

}  // namespace

int ScheduleDigitalEvent(uint32_t tick, int strengthLow, int strengthHigh, int node, int prim, DigitalState state) {
  DigitalNetlist& D = gDigital;
  if (tick > D.now) {
    const int slot = D.outputEnd[size_t(prim)] - D.outputOrdinal;
    if (slot >= D.outputEnd[size_t(prim) - 1] && slot < D.outputEnd[size_t(prim)])
      tick += FinalDigitalLevel(state) != kLevel0 ? D.outLoadDelayHigh[size_t(slot)] : D.outLoadDelayLow[size_t(slot)];
  }
  if (D.pathAnalysis) return 0;
  EventUndoRecord record;
  record.tick = tick;
  record.node = node;
  record.prim = prim;
  record.state = D.nodeState[size_t(node)];
  record.pending = D.nodePending[size_t(node)];
  record.previous = D.nodePrevious[size_t(node)];
  record.strengthLow = static_cast<uint8_t>(strengthLow);
  record.strengthHigh = static_cast<uint8_t>(strengthHigh);
  if (tick <= D.now && gEngine.RunPhase == RunPhase::TimePoints) {
    if (int e = ResolveNodeDrivers(strengthLow, strengthHigh, node, prim, state)) return e;
    // The pending state follows an event applied at once even in the
    // zero-delay pass, so that the next evaluation compares with it.
    D.nodePending[size_t(node)] = state;
    SetOutPending(prim, node, state);
    if (D.recording) {
      record.action = 2;
      D.eventLog.push_back(record);
    }
    return 0;
  }
  if (D.recording && (state != D.nodePending[size_t(node)] || D.outputChanged)) {
    // An event the output scheduled before for a later tick would land after
    // this one and undo it: the latest decision of the output wins.
    if (GetOutEventTick(prim, node) > tick)
      ForEachOutputEvent(node, prim, [&](TimePoint* e) {
        if (e->tick > tick) {
          EventUndoRecord removed = record;
          removed.action = 3;
          removed.tick = e->tick;
          removed.state = static_cast<DigitalState>(e->state);
          removed.strengthLow = e->strengthLow;
          removed.strengthHigh = e->strengthHigh;
          D.eventLog.push_back(removed);
          RemoveTimePoint(e);
        }
        return false;
      });
    record.action = 0;
    D.eventLog.push_back(record);
    if (int e = InsertTimePoint(tick, uint8_t(strengthLow), uint8_t(strengthHigh), 1, node, prim, state)) return e;
    D.nodePending[size_t(node)] = state;
    SetOutPending(prim, node, state);
    SetOutEventTick(prim, node, tick);
  }
  return 0;
}

int PropagateDigitalChanges(uint32_t tick) {
  DigitalNetlist& D = gDigital;
  // Each node's loads are evaluated once per walk. A node that changes
  // again after its loads were evaluated ends a zero-delay pass (the next
  // pass takes it up), so a zero-delay loop costs one pass per round and
  // ends at the pass limit instead of running forever.
  ++D.walkId;
  int again = 0;
  for (size_t i = 0; i < D.changedNodes.size(); ++i) {
    D.changedCursor = i;
    const int node = D.changedNodes[i];
    if (node <= 0) continue;
    if (D.walkMark[size_t(node)] == D.walkId) {
      if (!D.recording) break;
      if (++again > gSimOptions.ITL1) return 14190;
    }
    D.walkMark[size_t(node)] = D.walkId;
    if (int e = EvaluateLoads(node, tick)) return e;
  }
  D.changedCursor = 0;
  return 0;
}

void SyncPreviousStates() {
  DigitalNetlist& D = gDigital;
  for (int node : D.changedNodes)
    if (node > 0) D.nodePrevious[size_t(node)] = D.nodeState[size_t(node)];
}

int ProcessDigitalTimePoint(uint32_t tick) {
  DigitalNetlist& D = gDigital;
  D.now = tick;
  D.changedNodes.clear();
  D.changedCursor = 0;
  for (TimePoint* e = TimePointList.head; e && e->tick == tick; e = e->next) {
    if (!e->isDigital || e->node <= 0) continue;
    DigitalState s = static_cast<DigitalState>(e->state);
    if (int r = ResolveNodeDrivers(e->strengthLow, e->strengthHigh, e->node, e->primitive, s)) return r;
  }
  const size_t applied = D.changedNodes.size();

  // Zero-delay pass: what follows at this very tick settles first; events
  // for later ticks are not stored yet.
  D.recording = false;
  int passes = 0;
  do {
    D.stable = true;
    if (++passes > gSimOptions.ITL1) {
      D.recording = true;
      return 14190;
    }
    if (int r = PropagateDigitalChanges(tick)) {
      D.recording = true;
      return r;
    }
  } while (!D.stable);
  D.recording = true;

  // A node the zero-delay pass left where it was before this time point
  // (a glitch of no width) has nothing for its loads to see.
  for (size_t i = applied; i < D.changedNodes.size(); ++i) {
    const int node = D.changedNodes[i];
    if (node > 0 && D.nodeState[size_t(node)] == D.nodePrevious[size_t(node)]) D.changedNodes[i] = 0;
  }

  // The events of this tick leave the list, logged for a rejected step.
  for (TimePoint* e = TimePointList.head; e && e->tick == tick;) {
    TimePoint* next = e->next;
    if (e->isDigital && e->node > 0) {
      DigitalState s = static_cast<DigitalState>(e->state);
      if (int r = ResolveNodeDrivers(e->strengthLow, e->strengthHigh, e->node, e->primitive, s)) return r;
      EventUndoRecord record;
      record.tick = e->tick;
      record.node = e->node;
      record.prim = e->primitive;
      record.action = 1;
      record.state = static_cast<DigitalState>(e->state);
      record.pending = D.nodePending[size_t(e->node)];
      record.previous = D.nodePrevious[size_t(e->node)];
      record.strengthLow = e->strengthLow;
      record.strengthHigh = e->strengthHigh;
      D.eventLog.push_back(record);
      RemoveTimePoint(e);
    }
    e = next;
  }
  if (int r = PropagateDigitalChanges(tick)) return r;
  SyncPreviousStates();
  return 0;
}

int SettleDigital() {
  DigitalNetlist& D = gDigital;
  int passes = 0;
  do {
    D.stable = true;
    // One pass evaluates the loads of every node in node order, then those
    // of the nodes that changed behind the walk (once each), so settling does
    // not depend on how the nodes are numbered; a node that changes again
    // is left to the next pass.
    D.changedNodes.clear();
    D.changedCursor = 0;
    for (int node = 1; node <= D.nodeCount; ++node)
      if (int e = EvaluateLoads(node, 0)) return e;
    ++D.walkId;
    for (size_t i = 0; i < D.changedNodes.size(); ++i) {
      D.changedCursor = i;
      const int node = D.changedNodes[i];
      if (node <= 0) continue;
      if (D.walkMark[size_t(node)] == D.walkId) break;
      D.walkMark[size_t(node)] = D.walkId;
      if (int e = EvaluateLoads(node, 0)) return e;
    }
    D.changedCursor = 0;
    if (++passes >= gSimOptions.ITL1) return 14190;
  } while (!D.stable);
  D.changedNodes.clear();
  for (int node = 1; node <= D.nodeCount; ++node)
    D.nodePrevious[size_t(node)] = D.nodePending[size_t(node)] = D.nodeState[size_t(node)];
  // Every output now drives what it settled to: its next transition starts
  // there (a tristate output that settled disabled leaves Z).
  D.outPending = D.outDrive;
  return 0;
}

int EvaluateInitialStates() {
  DigitalNetlist& D = gDigital;
  D.changedNodes.clear();
  D.changedCursor = 0;
  for (int node = 1; node <= D.nodeCount; ++node)
    if (int e = EvaluateLoads(node, D.now)) return e;
  if (int e = PropagateDigitalChanges(D.now)) return e;
  SyncPreviousStates();
  // What follows within the list's merging distance joins the start's own
  // entry, which the run has passed already: it is applied here.
  auto dueNow = [&] {
    for (const TimePoint* e = TimePointList.head; e && e->tick == D.now; e = e->next)
      if (e->isDigital && e->node > 0) return true;
    return false;
  };
  for (int passes = 0; dueNow(); ++passes) {
    if (passes >= gSimOptions.ITL1) return 14190;
    if (int e = ProcessDigitalTimePoint(D.now)) return e;
  }
  // The evaluation's own clock and data changes time nothing.
  for (FlipFlopRecord& f : D.flipFlops) std::fill(std::begin(f.ticks), std::end(f.ticks), 0u);
  return 0;
}

int LogNodeChange(int node, int prim, uint32_t tick, DigitalState newState) {
  DigitalNetlist& D = gDigital;
  // The node's latest record, when it is of this tick (the log runs in time
  // order), tells whether this change is logged already.
  const int32_t last = D.lastNodeLog[size_t(node)];
  if (last >= 0 && size_t(last) < D.nodeLog.size()) {
    const NodeChangeRecord& r = D.nodeLog[size_t(last)];
    if (r.node == node && r.tick == tick && r.prim == prim && r.newState == newState) return 0;
  }
  NodeChangeRecord r;
  r.node = node;
  r.prim = prim;
  r.newState = newState;
  r.oldState = D.nodeState[size_t(node)];
  r.oldPending = D.nodePending[size_t(node)];
  r.tick = tick;
  D.lastNodeLog[size_t(node)] = int32_t(D.nodeLog.size());
  D.nodeLog.push_back(r);
  return 0;
}

uint32_t FindPendingEventTick(int node, int prim) {
  uint32_t tick = 0;
  ForEachOutputEvent(node, prim, [&](TimePoint* e) {
    tick = e->tick;
    return true;
  });
  return tick;
}

void ProcessEventRecords() {
  DigitalNetlist& D = gDigital;
  for (auto it = D.eventLog.rbegin(); it != D.eventLog.rend(); ++it) {
    const EventUndoRecord& r = *it;
    const size_t n = size_t(r.node);
    switch (r.action) {
      case 0: {
        D.nodeState[n] = r.state;
        D.nodePending[n] = r.pending;
        D.nodePrevious[n] = r.previous;
        // The list may have moved the event onto a neighbour within 10 ticks.
        ForEachOutputEvent(r.node, r.prim, [&](TimePoint* e) {
          if ((e->tick > r.tick ? e->tick - r.tick : r.tick - e->tick) > 10) return false;
          RemoveTimePoint(e);
          return true;
        });
        break;
      }
      case 1:
        InsertTimePoint(r.tick, r.strengthLow, r.strengthHigh, 1, r.node, r.prim, r.state);
        D.nodePending[n] = r.pending;
        D.nodePrevious[n] = r.previous;
        break;
      case 3:  // an event the step superseded
        InsertTimePoint(r.tick, r.strengthLow, r.strengthHigh, 1, r.node, r.prim, r.state);
        break;
      default:
        D.nodeState[n] = r.state;
        D.nodePending[n] = r.pending;
        break;
    }
    SetOutEventTick(r.prim, r.node, FindPendingEventTick(r.node, r.prim));
  }
  for (auto it = D.nodeLog.rbegin(); it != D.nodeLog.rend(); ++it) {
    D.nodeState[size_t(it->node)] = it->oldState;
    D.nodePending[size_t(it->node)] = it->oldPending;
    SetOutEventTick(it->prim, it->node, FindPendingEventTick(it->node, it->prim));
  }
  // The step is tried again from the last accepted point: its activity is
  // gone and must not be taken back twice.
  ClearDigitalEventHistory();
}

int ClearDigitalEventHistory() {
  gDigital.eventLog.clear();
  gDigital.nodeLog.clear();
  return 0;
}

void CancelPendingOutput(int node, int prim) {
  DigitalNetlist& D = gDigital;
  SetOutEventTick(prim, node, 0);
  D.nodePending[size_t(node)] = D.nodeState[size_t(node)];
  ForEachOutputEvent(node, prim, [&](TimePoint* e) {
    DisableTimePoint(e);
    return false;
  });
}

void CancelOutputEvents(int node, int prim) {
  DigitalNetlist& D = gDigital;
  ForEachOutputEvent(node, prim, [&](TimePoint* e) {
    RemoveTimePoint(e);
    return false;
  });
  D.nodePending[size_t(node)] = D.nodeState[size_t(node)];
  SetOutPending(prim, node, GetOutDrive(prim, node));
  SetOutEventTick(prim, node, 0);
}

void TrimOutputEvents(int node, int prim) {
  DigitalNetlist& D = gDigital;
  bool first = true;
  TimePoint* kept = nullptr;
  ForEachOutputEvent(node, prim, [&](TimePoint* e) {
    if (!first && e->state == D.nodeState[size_t(node)]) {
      kept = e;
      return true;
    }
    first = false;
    RemoveTimePoint(e);
    return false;
  });
  if (!kept) {
    CancelOutputEvents(node, prim);
    return;
  }
  D.nodePending[size_t(node)] = static_cast<DigitalState>(kept->state);
  SetOutPending(prim, node, static_cast<DigitalState>(kept->state));
  SetOutEventTick(prim, node, kept->tick);
}

void MarkPendingEventUnknown(int node, int prim) {
  DigitalNetlist& D = gDigital;
  ForEachOutputEvent(node, prim, [&](TimePoint* e) {
    e->state = (e->state & kStrengthMask) | kLevelX;
    D.nodePending[size_t(node)] = static_cast<DigitalState>(e->state);
    SetOutPending(prim, node, static_cast<DigitalState>(e->state));
    return true;
  });
}

}  // namespace kv
