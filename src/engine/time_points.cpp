#include "engine/time_points.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <new>

namespace kv {

TimePointListState TimePointList;

namespace {
constexpr uint32_t kMergeTicks = 10;

// Beside the list: for every tick in it, its last entry. A search finds
// the place of a new tick here instead of walking the list from its head,
// which the thousands of pending events of a large logic circuit make slow.
std::map<uint32_t, TimePoint*>& LastOfTick() {
  static std::map<uint32_t, TimePoint*> index;
  return index;
}

void Unindex(TimePoint* entry) {
  auto& index = LastOfTick();
  auto it = index.find(entry->tick);
  if (it == index.end() || it->second != entry) return;
  if (entry->prev && entry->prev->tick == entry->tick) it->second = entry->prev;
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
  if (!item->next || item->next->tick != item->tick) LastOfTick()[item->tick] = item;
}
}  // namespace

uint32_t TimeToTick(double t) {
  const auto& L = TimePointList;
  double ticks = (t - L.tickOrigin) / L.tickLength;
  if (ticks <= 0.0) return 0;
  if (ticks >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(ticks);
}

int InsertTimePoint(uint32_t tick, uint8_t strengthLow, uint8_t strengthHigh, int mode,
                    int node, int primitive, int state) {
  auto& L = TimePointList;
  if (static_cast<uint64_t>(tick) > 2ull * L.eventHorizon) return 0;
  // `prev` is the last entry whose tick is not above the new one, `e` the
  // first above it: the entries a walk from the head would have met last.
  auto& index = LastOfTick();
  auto above = index.upper_bound(tick);
  TimePoint* prev = above == index.begin() ? nullptr : std::prev(above)->second;
  TimePoint* e = prev ? prev->next : L.head;
  if (mode == 0 && tick != L.exemptTick && ((prev && Within(prev->tick, tick)) || (e && Within(e->tick, tick))))
    return 0;
  if (mode == 1)
    for (TimePoint* same = prev; same && same->tick == tick; same = same->prev)
      if (same->node == node && same->primitive == primitive) {
        same->state = state;
        return 0;
      }
  if (mode == 1) {
    if (prev && Within(prev->tick, tick)) {
      tick = prev->tick;
      prev->isDigital = 1;
    } else if (e && Within(e->tick, tick)) {
      tick = e->tick;
      e->isDigital = 1;
    }
    if (prev && prev->node == node && prev->primitive == primitive && Within(prev->tick, tick)) {
      prev->tick = tick;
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
  item->strengthLow = strengthLow;
  item->strengthHigh = strengthHigh;
  if (mode == 1) {
    item->node = node;
    item->primitive = primitive;
    item->state = state;
    item->isDigital = 1;
  }
  LinkAfter(prev, item);
  L.hint = prev;
  return 0;
}

void PopTimePoint() {
  auto& L = TimePointList;
  TimePoint* first = L.head;
  if (first) {
    Unindex(first);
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
  if (entry->prev) entry->prev->next = entry->next; else L.head = entry->next;
  if (entry->next) entry->next->prev = entry->prev; else L.tail = entry->prev;
  if (L.hint == entry) L.hint = entry->prev;
  --L.count;
  delete entry;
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
  LastOfTick().clear();
}

}  // namespace kv
