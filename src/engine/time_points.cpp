#include "engine/time_points.h"

#include <cmath>
#include <limits>
#include <cstdlib>
#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_map>
#include <new>

namespace kv {

TimePointListState TimePointList;

namespace {
constexpr uint32_t kMergeTicks = 10;

// Beside the list: for every time in it, its last entry. A search finds
// the place of a new entry here instead of walking the list from its head,
// which the thousands of pending events of a large logic circuit make slow.
std::map<double, TimePoint*>& LastOfTime() {
  static std::map<double, TimePoint*> index;
  return index;
}

// Beside the list: for every output (node and primitive) its earliest event.
// Scheduling, cancelling and taking back events of one output then visit
// that output's few events instead of all events of the same tick (a clock
// net driving thousands of flip-flops puts thousands there) or the list.
uint64_t OutputKey(int node, int primitive) {
  return uint64_t(uint32_t(node)) << 32 | uint32_t(primitive);
}

std::unordered_map<uint64_t, TimePoint*>& FirstOfOutput() {
  static std::unordered_map<uint64_t, TimePoint*> index;
  return index;
}

// Joins its output's events after those whose time is not after its own,
// where the list puts it among them.
void IndexOutput(TimePoint* item) {
  TimePoint*& first = FirstOfOutput()[OutputKey(item->node, item->primitive)];
  TimePoint* before = nullptr;
  for (TimePoint* x = first; x && x->time <= item->time; x = x->nextOfOutput) before = x;
  item->prevOfOutput = before;
  item->nextOfOutput = before ? before->nextOfOutput : first;
  if (item->nextOfOutput) item->nextOfOutput->prevOfOutput = item;
  if (before) before->nextOfOutput = item; else first = item;
}

void UnindexOutput(TimePoint* entry) {
  if (entry->node == 0) return;
  if (entry->nextOfOutput) entry->nextOfOutput->prevOfOutput = entry->prevOfOutput;
  if (entry->prevOfOutput) {
    entry->prevOfOutput->nextOfOutput = entry->nextOfOutput;
  } else {
    auto& index = FirstOfOutput();
    const uint64_t key = OutputKey(entry->node, entry->primitive);
    if (entry->nextOfOutput) index[key] = entry->nextOfOutput; else index.erase(key);
  }
  entry->prevOfOutput = entry->nextOfOutput = nullptr;
}

void Unindex(TimePoint* entry) {
  auto& index = LastOfTime();
  auto it = index.find(entry->time);
  if (it == index.end() || it->second != entry) return;
  if (entry->prev && entry->prev->time == entry->time) it->second = entry->prev;
  else index.erase(it);
}

bool Within(uint32_t a, uint32_t b) {
  return (a > b ? a - b : b - a) <= kMergeTicks;
}

void LinkAfter(TimePoint* after, TimePoint* item) {
  auto& L = TimePointList;
  item->prev = after;
  item->next = after ? after->next : L.head;
  if (item->next) item->next->prev = item; else L.tail = item;
  if (after) after->next = item; else L.head = item;
  ++L.count;
  if (!item->next || item->next->time != item->time) LastOfTime()[item->time] = item;
}

double TickTime(uint32_t tick) { return double(tick) * TimePointList.tickLength; }

// The insertion proper: `time` is the entry's place (seconds after the
// origin), `tick` its tick.
int Insert(uint32_t tick, double time, uint8_t strengthLow, uint8_t strengthHigh, int mode,
           int node, int primitive, int state) {
  auto& L = TimePointList;
  if (static_cast<uint64_t>(tick) > 2ull * L.eventHorizon) return 0;
  // `prev` is the last entry whose time is not after the new one, `e` the
  // first after it.
  auto& index = LastOfTime();
  auto above = index.upper_bound(time);
  TimePoint* prev = above == index.begin() ? nullptr : std::prev(above)->second;
  TimePoint* e = prev ? prev->next : L.head;
  if (mode == 0) {
    // An entry the run lands on within the resolution stands for the new
    // breakpoint; one that is not the same instant is a corner the run
    // cannot land on as it is.
    const double before = prev ? time - prev->time : 1e300, after = e ? e->time - time : 1e300;
    const double nearest = std::min(before, after);
    if (nearest <= L.resolution) {
      // Within the rounding of the time itself (the same instant reached
      // through another sum, k periods or k print steps) it is that entry.
      if (nearest > 64.0 * std::numeric_limits<double>::epsilon() * std::fabs(time)) CountUnresolvedCorners(1.0);
      return 0;
    }
  }
  if (mode == 1)
    for (TimePoint* same = FirstOutputEvent(node, primitive); same; same = same->nextOfOutput)
      if (same->tick == tick) {
        same->state = state;
        return 0;
      }
  if (mode == 1) {
    // A digital event within 10 ticks of an entry joins it: its tick and
    // its time.
    if (prev && Within(prev->tick, tick)) {
      tick = prev->tick, time = prev->time;
      prev->isDigital = 1;
    } else if (e && Within(e->tick, tick)) {
      tick = e->tick, time = e->time;
      e->isDigital = 1;
    }
    if (prev && prev->node == node && prev->primitive == primitive && Within(prev->tick, tick)) {
      Unindex(prev);
      prev->tick = tick;
      prev->time = time;
      if (!prev->next || prev->next->time != time) LastOfTime()[time] = prev;
      prev->state = state;
      prev->strengthLow = strengthLow;
      prev->strengthHigh = strengthHigh;
      prev->isDigital = 1;
      L.hint = prev;
      return 0;
    }
  }
  auto* item = new (std::nothrow) TimePoint;
  if (!item) return 15002;
  item->tick = tick;
  item->time = time;
  item->strengthLow = strengthLow;
  item->strengthHigh = strengthHigh;
  if (mode == 1) {
    item->node = node;
    item->primitive = primitive;
    item->state = state;
    item->isDigital = 1;
  }
  LinkAfter(prev, item);
  if (item->node != 0) IndexOutput(item);
  L.hint = prev;
  return 0;
}
}  // namespace

void CountUnresolvedCorners(double count) {
  auto& L = TimePointList;
  L.unresolvedCorners = int(std::min(1e9, double(L.unresolvedCorners) + count));
}

uint32_t TimeToTick(double t) {
  const auto& L = TimePointList;
  double ticks = (t - L.tickOrigin) / L.tickLength;
  if (ticks <= 0.0) return 0;
  if (ticks >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(ticks);
}

int InsertTimePoint(uint32_t tick, uint8_t strengthLow, uint8_t strengthHigh, int mode,
                    int node, int primitive, int state) {
  return Insert(tick, TickTime(tick), strengthLow, strengthHigh, mode, node, primitive, state);
}

int InsertBreakpoint(double t) {
  const auto& L = TimePointList;
  const double time = t - L.tickOrigin;
  if (!(time >= 0.0)) return 0;
  // The tick that holds the time: the digital events of the same tick come
  // before it (they lie at the tick's start).
  uint32_t tick = TimeToTick(t);
  if (tick < 0xFFFFFFFFu && TickTime(tick + 1) <= time) ++tick;
  while (tick > 0 && TickTime(tick) > time) --tick;
  return Insert(tick, time, 0, 0, 0, 0, 0, 0);
}

void PopTimePoint() {
  auto& L = TimePointList;
  TimePoint* first = L.head;
  if (first) {
    Unindex(first);
    UnindexOutput(first);
    L.head = first->next;
    if (L.head) L.head->prev = nullptr; else L.tail = nullptr;
    if (L.hint == first) L.hint = nullptr;
    --L.count;
    delete first;
  }
  L.pendingTimePoint = false;
}

void RemoveTimePoint(TimePoint* entry) {
  auto& L = TimePointList;
  if (!entry) return;
  Unindex(entry);
  UnindexOutput(entry);
  if (entry->prev) entry->prev->next = entry->next; else L.head = entry->next;
  if (entry->next) entry->next->prev = entry->prev; else L.tail = entry->prev;
  if (L.hint == entry) L.hint = entry->prev;
  --L.count;
  delete entry;
}

TimePoint* FirstOutputEvent(int node, int primitive) {
  if (node == 0) return nullptr;
  auto& index = FirstOfOutput();
  auto it = index.find(OutputKey(node, primitive));
  return it == index.end() ? nullptr : it->second;
}

void DisableTimePoint(TimePoint* entry) {
  UnindexOutput(entry);
  entry->node = 0;
}

void ClearTimePointList() {
  auto& L = TimePointList;
  while (L.head) {
    TimePoint* n = L.head->next;
    delete L.head;
    L.head = n;
  }
  L.tail = nullptr;
  L.hint = nullptr;
  L.count = 0;
  L.unresolvedCorners = 0;
  LastOfTime().clear();
  FirstOfOutput().clear();
}

}  // namespace kv
