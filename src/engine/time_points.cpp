#include "engine/time_points.h"

#include <cmath>
#include <limits>
#include <cstdlib>
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <vector>
#include <new>
#include <type_traits>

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
// that output's events instead of all events of the same tick (a clock net
// driving thousands of flip-flops puts thousands there) or the list. The
// earliest event's prevOfOutput is the output's latest, so that a new event
// finds its place among them from the nearer end (a stimulus's whole
// program, stored at the run's start, is one output's events, each after
// the last).
uint64_t OutputKey(int node, int primitive) {
  return uint64_t(uint32_t(node)) << 32 | uint32_t(primitive);
}

// The index is one open-addressed array (linear probing, a power of two
// at most half full), so that the thousands of outputs a wide clock net
// schedules at one instant cost no allocation and stay close in memory.
class OutputIndex {
 public:
  // The entry of the key, made (holding null) when absent.
  TimePoint*& operator[](uint64_t key) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    size_t i = Home(key);
    while (slots_[i].first && slots_[i].key != key) i = (i + 1) & Mask();
    if (!slots_[i].first) {
      slots_[i].key = key;
      ++used_;
    }
    return slots_[i].first;
  }
  TimePoint* Find(uint64_t key) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & Mask()) {
      if (!slots_[i].first) return nullptr;
      if (slots_[i].key == key) return slots_[i].first;
    }
  }
  // Removes the key; the entries after it in its probe run move back, so
  // that every run stays unbroken.
  void Erase(uint64_t key) {
    if (slots_.empty()) return;
    size_t i = Home(key);
    while (slots_[i].key != key || !slots_[i].first) {
      if (!slots_[i].first) return;
      i = (i + 1) & Mask();
    }
    for (size_t j = (i + 1) & Mask(); slots_[j].first; j = (j + 1) & Mask()) {
      const size_t home = Home(slots_[j].key);
      // The entry at j may fill the hole at i unless its home lies in (i, j].
      if (((j - home) & Mask()) >= ((j - i) & Mask())) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = Slot{};
    --used_;
  }
  void Clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    used_ = 0;
  }

 private:
  struct Slot {
    uint64_t key = 0;
    TimePoint* first = nullptr;  // null: the slot is free
  };
  size_t Mask() const { return slots_.size() - 1; }
  size_t Home(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & Mask(); }
  void Grow() {
    std::vector<Slot> old(std::max<size_t>(64, 2 * slots_.size()));
    old.swap(slots_);
    used_ = 0;
    for (const Slot& s : old)
      if (s.first) (*this)[s.key] = s.first;
  }
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

OutputIndex& EventsOfOutput() {
  static OutputIndex index;
  return index;
}

// Entries are taken from and given back to a free list over blocks that live
// as long as the program: the events of a busy logic circuit come and go by
// the million, each the size of the one before. A block is raw memory, each
// entry made where it is first handed out: a short run touches only the
// entries it uses, not the whole block.
struct TimePointPool {
  static constexpr size_t kBlock = 4096;
  struct FreeBlock {
    void operator()(TimePoint* block) const { ::operator delete(block); }
  };
  std::vector<std::unique_ptr<TimePoint, FreeBlock>> blocks;
  size_t usedInLast = kBlock;
  TimePoint* free = nullptr;
};
static_assert(std::is_trivially_destructible_v<TimePoint>);

TimePointPool& Pool() {
  static TimePointPool pool;
  return pool;
}

TimePoint* NewTimePoint() {
  TimePointPool& pool = Pool();
  TimePoint* item = pool.free;
  if (item) {
    pool.free = item->next;
  } else {
    if (pool.usedInLast == TimePointPool::kBlock) {
      auto* block = static_cast<TimePoint*>(::operator new(TimePointPool::kBlock * sizeof(TimePoint), std::nothrow));
      if (!block) return nullptr;
      try {
        pool.blocks.emplace_back(block);
      } catch (const std::bad_alloc&) {
        ::operator delete(block);
        return nullptr;
      }
      pool.usedInLast = 0;
    }
    item = pool.blocks.back().get() + pool.usedInLast++;
  }
  return new (item) TimePoint{};
}

void FreeTimePoint(TimePoint* item) {
  TimePointPool& pool = Pool();
  item->next = pool.free;
  pool.free = item;
}

// The event before one of an output's events (null for its earliest).
TimePoint* EarlierOfOutput(TimePoint* event, const TimePoint* first) {
  return event == first ? nullptr : event->prevOfOutput;
}

// The last event of an output whose time is not after `time` (null: none),
// walked to from whichever end of the output's events is nearer.
TimePoint* OutputPlace(TimePoint* first, double time) {
  // Most events go after the output's others.
  if (!first || first->prevOfOutput->time <= time) return first ? first->prevOfOutput : nullptr;
  TimePoint* before = nullptr;
  for (TimePoint *ahead = first, *behind = first ? first->prevOfOutput : nullptr;;) {
    if (!ahead || ahead->time > time) return before;
    before = ahead;
    ahead = ahead->nextOfOutput;
    if (behind->time <= time) return behind;
    behind = EarlierOfOutput(behind, first);
    if (!behind) return nullptr;
  }
}

// Joins its output's events after those whose time is not after its own,
// where the list puts it among them.
void IndexOutput(TimePoint* item) {
  TimePoint*& first = EventsOfOutput()[OutputKey(item->node, item->primitive)];
  TimePoint* before = OutputPlace(first, item->time);
  if (!before) {
    item->prevOfOutput = first ? first->prevOfOutput : item;
    item->nextOfOutput = first;
    if (first) first->prevOfOutput = item;
    first = item;
    return;
  }
  item->prevOfOutput = before;
  item->nextOfOutput = before->nextOfOutput;
  if (item->nextOfOutput) item->nextOfOutput->prevOfOutput = item; else first->prevOfOutput = item;
  before->nextOfOutput = item;
}

void UnindexOutput(TimePoint* entry) {
  if (entry->node == 0) return;
  auto& index = EventsOfOutput();
  const uint64_t key = OutputKey(entry->node, entry->primitive);
  TimePoint* before = entry->prevOfOutput;
  TimePoint* after = entry->nextOfOutput;
  if (before->nextOfOutput != entry) {  // the earliest: `before` is the latest
    if (after) {
      after->prevOfOutput = before;
      index[key] = after;
    } else {
      index.Erase(key);
    }
  } else {
    before->nextOfOutput = after;
    if (after) after->prevOfOutput = before; else index.Find(key)->prevOfOutput = before;
  }
  entry->prevOfOutput = entry->nextOfOutput = nullptr;
}

// The output's earliest event (in list order) at the tick, or null. An
// entry's time lies within its tick, so the events of one tick stand
// together where an event at the tick's start would be placed.
TimePoint* OutputEventAtTick(int node, int primitive, uint32_t tick, double time) {
  TimePoint* first = EventsOfOutput().Find(OutputKey(node, primitive));
  if (!first) return nullptr;
  TimePoint* place = OutputPlace(first, time);
  TimePoint* found = nullptr;
  for (TimePoint* x = place; x && x->tick >= tick; x = EarlierOfOutput(x, first))
    if (x->tick == tick) found = x;
  if (found) return found;
  TimePoint* next = place ? place->nextOfOutput : first;
  return next && next->tick == tick ? next : nullptr;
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
    if (TimePoint* same = OutputEventAtTick(node, primitive, tick, time)) {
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
  TimePoint* item = NewTimePoint();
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
    FreeTimePoint(first);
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
  FreeTimePoint(entry);
}

TimePoint* FirstOutputEvent(int node, int primitive) {
  if (node == 0) return nullptr;
  return EventsOfOutput().Find(OutputKey(node, primitive));
}

void DisableTimePoint(TimePoint* entry) {
  UnindexOutput(entry);
  entry->node = 0;
}

void ClearTimePointList() {
  auto& L = TimePointList;
  while (L.head) {
    TimePoint* n = L.head->next;
    FreeTimePoint(L.head);
    L.head = n;
  }
  L.tail = nullptr;
  L.hint = nullptr;
  L.count = 0;
  L.unresolvedCorners = 0;
  LastOfTime().clear();
  EventsOfOutput().Clear();
}

}  // namespace kv
