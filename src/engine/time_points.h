// The sorted list of future instants the transient run must land on: source
// corners, line arrivals, sample instants and digital events, in ticks.
#pragma once

#include <cstdint>

namespace kv {

struct TimePoint {
  TimePoint* next = nullptr;
  TimePoint* prev = nullptr;
  int32_t kind = 0;
  uint32_t tick = 0;
  int32_t node = 0;
  int32_t primitive = 0;
  int32_t state = 0;
  uint8_t isDigital = 0;
  uint8_t strengthLow = 0;
  uint8_t strengthHigh = 0;
};

struct TimePointListState {
  TimePoint* head = nullptr;
  TimePoint* tail = nullptr;
  int count = 0;
  TimePoint* hint = nullptr;
  bool hintEnabled = false;
  uint32_t exemptTick = 0xFFFFFFFFu;
  uint32_t eventHorizon = 1000000000u;
  double tickLength = 1e-9;
  double tickOrigin = 0.0;
  bool pendingTimePoint = false;  // the loop's "landing on the head" flag
};
extern TimePointListState TimePointList;

// Inserts by the merge rules (mode 0 analog breakpoint, 1 digital event).
int InsertTimePoint(uint32_t tick, uint8_t strengthLow, uint8_t strengthHigh, int mode,
                    int node, int primitive, int state);
void PopTimePoint();
// Unlinks and frees one entry (a digital event taken back or cancelled).
void RemoveTimePoint(TimePoint* entry);
void ClearTimePointList();
// Seconds to ticks on the run's time axis (truncated).
uint32_t TimeToTick(double t);

}  // namespace kv
