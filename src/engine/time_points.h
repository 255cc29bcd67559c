// The sorted list of future instants the transient run must land on: source
// corners, line arrivals, sample instants and digital events. Digital events
// live on the logic's integer time axis (ticks); an analog breakpoint keeps
// its exact time, so that corners closer than a tick are still landed on.
#pragma once

#include <cstdint>

namespace kv {

struct TimePoint {
  TimePoint* next = nullptr;
  TimePoint* prev = nullptr;
  int32_t kind = 0;
  uint32_t tick = 0;
  // Seconds after the tick origin: an analog breakpoint's own time, else
  // the tick's start (or the time of the entry a digital event joined).
  double time = 0.0;
  int32_t node = 0;
  int32_t primitive = 0;
  int32_t state = 0;
  uint8_t isDigital = 0;
  uint8_t strengthLow = 0;
  uint8_t strengthHigh = 0;
  // The stored events of the same output (node and primitive), in list
  // order: FirstOutputEvent and nextOfOutput walk them without the others.
  TimePoint* prevOfOutput = nullptr;
  TimePoint* nextOfOutput = nullptr;
};

struct TimePointListState {
  TimePoint* head = nullptr;
  TimePoint* tail = nullptr;
  int count = 0;
  TimePoint* hint = nullptr;
  bool hintEnabled = false;
  uint32_t eventHorizon = 1000000000u;
  double tickLength = 1e-9;
  double tickOrigin = 0.0;
  // Analog breakpoints closer than this (seconds) to an entry are that entry:
  // the run cannot land on both. Those dropped at a distance are counted.
  double resolution = 0.0;
  int unresolvedCorners = 0;
  bool pendingTimePoint = false;  // the loop's "landing on the head" flag
};
extern TimePointListState TimePointList;

// Inserts by the merge rules (mode 0 analog breakpoint at the tick's start,
// 1 digital event).
int InsertTimePoint(uint32_t tick, uint8_t strengthLow, uint8_t strengthHigh, int mode,
                    int node, int primitive, int state);
// Inserts an analog breakpoint at the run time t (seconds, not after the tick
// origin): at its exact time, unless an entry lies within the resolution.
int InsertBreakpoint(double t);
void PopTimePoint();
// Unlinks and frees one entry (a digital event taken back or cancelled).
void RemoveTimePoint(TimePoint* entry);
// The earliest stored digital event of one output (node and primitive), or
// null; the next ones follow through nextOfOutput.
TimePoint* FirstOutputEvent(int node, int primitive);
// Disables a digital event in place: its node becomes 0, it stays in the
// list as an instant to land on and leaves its output's events.
void DisableTimePoint(TimePoint* entry);
void ClearTimePointList();
// Counts corners the run does not land on (saturating at a billion).
void CountUnresolvedCorners(double count);
// Seconds to ticks on the run's time axis (truncated).
uint32_t TimeToTick(double t);

}  // namespace kv
