// The time loop of the digital benchmarks: a circuit without analog nodes
// run from its start to its last event the way the transient loop drives
// one, time point by time point.
#pragma once

#include "digital/digital_run.h"
#include "engine/engine_state.h"
#include "engine/time_points.h"

namespace kvbench {

struct DigitalRunCount {
  int error = 0;
  long events = 0;  // digital events applied
  long points = 0;  // time points that carried them
};

// Starts the digital run (after the circuit's set-up) and runs every time
// point to the end.
inline DigitalRunCount RunDigitalTimePoints(double finalTime) {
  DigitalRunCount count;
  auto& E = kv::gEngine;
  auto& R = kv::gRunValues;
  auto& T = kv::TimePointList;
  kv::ClearTimePointList();
  R.currentAnalysis = 0;
  R.TMIN = 0;
  R.TMAX = finalTime;
  E.OpPhaseActive = 0;
  E.RunPhase = kv::RunPhase::OperatingPoint;
  T.hintEnabled = true;
  kv::InsertTimePoint(0, 0, 0, 0, 0, 0, 0);
  kv::InsertTimePoint(1000000000u, 0, 0, 0, 0, 0, 0);
  if ((count.error = kv::BeginDigitalTransient(0, finalTime, false))) return count;
  T.hintEnabled = false;
  kv::ApplyInitialDigitalStates();
  E.RunPhase = kv::RunPhase::TimePoints;
  while (T.head) {
    const uint32_t tick = T.head->tick;
    bool digital = false;
    for (kv::TimePoint* p = T.head; p && p->tick == tick; p = p->next)
      if (p->isDigital && p->node > 0) {
        digital = true;
        ++count.events;
      }
    if (digital) {
      bool analog = false;
      if ((count.error = kv::DigitalTimePoint(tick, &analog))) return count;
      ++count.points;
    }
    while (T.head && T.head->tick == tick) kv::PopTimePoint();
    kv::AcceptDigitalTimePoint(tick * T.tickLength);
  }
  return count;
}

}  // namespace kvbench
