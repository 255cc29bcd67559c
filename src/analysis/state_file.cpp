#include "analysis/state_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/bin_file.h"
#include "digital/digital_netlist.h"
#include "engine/engine_state.h"
#include "engine/time_points.h"

namespace kv {

namespace {

constexpr int kMsgNotRecognized = 5355;
constexpr int kMsgObsoleteState = 13659;
constexpr int kMsgNoMemory = 15002;
constexpr const char* kKind = "TOP";

// The image, built or taken apart section by section in one order: the
// writer appends, the reader consumes; the same walk sizes it.
class Image {
 public:
  enum Mode { kSize, kWrite, kRead };
  explicit Image(Mode mode) : mode_(mode) {}
  Image(Mode mode, std::vector<uint8_t> bytes) : mode_(mode), bytes_(std::move(bytes)) {}

  void U64(uint64_t& v) {
    if (mode_ == kWrite)
      for (int b = 0; b < 8; ++b) bytes_.push_back(uint8_t(v >> (8 * b)));
    else if (mode_ == kRead) {
      v = 0;
      for (int b = 0; b < 8; ++b) v |= uint64_t(bytes_[at_ + size_t(b)]) << (8 * b);
    }
    at_ += 8;
  }
  void U32(uint32_t& v) {
    if (mode_ == kWrite)
      for (int b = 0; b < 4; ++b) bytes_.push_back(uint8_t(v >> (8 * b)));
    else if (mode_ == kRead) {
      v = 0;
      for (int b = 0; b < 4; ++b) v |= uint32_t(bytes_[at_ + size_t(b)]) << (8 * b);
    }
    at_ += 4;
  }
  void U16(uint16_t& v) {
    if (mode_ == kWrite) bytes_.push_back(uint8_t(v)), bytes_.push_back(uint8_t(v >> 8));
    else if (mode_ == kRead) v = uint16_t(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
  }
  void U8(uint8_t& v) {
    if (mode_ == kWrite) bytes_.push_back(v);
    else if (mode_ == kRead) v = bytes_[at_];
    at_ += 1;
  }
  void I32(int32_t& v) {
    uint32_t u = uint32_t(v);
    U32(u);
    v = int32_t(u);
  }
  void Double(double& v) {
    uint64_t bits = std::bit_cast<uint64_t>(v);
    U64(bits);
    if (mode_ == kRead) v = std::bit_cast<double>(bits);
  }
  void Doubles(std::vector<double>& v) {
    for (double& x : v) Double(x);
  }
  // A whole number kept as a double in a section of doubles.
  template <class T>
  void AsDouble(T& v) {
    double d = double(v);
    Double(d);
    if (mode_ == kRead) v = T(d);
  }
  void States(std::vector<DigitalState>& v, size_t count) {
    if (mode_ == kRead && v.size() < count) v.resize(count, kStateX);
    for (size_t i = 0; i < count; ++i) {
      uint16_t s = i < v.size() ? v[i] : 0;
      U16(s);
      if (mode_ == kRead) v[i] = s;
    }
  }
  bool Reading() const { return mode_ == kRead; }
  size_t Length() const { return at_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  Mode mode_;
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

struct PendingEvent {
  uint32_t tick;
  int32_t node, primitive, state;
  uint8_t strengthLow, strengthHigh;
};

std::vector<PendingEvent> PendingEvents() {
  std::vector<PendingEvent> events;
  for (const TimePoint* p = TimePointList.head; p; p = p->next)
    if (p->isDigital && p->node > 0)
      events.push_back({p->tick, p->node, p->primitive, p->state, p->strengthLow, p->strengthHigh});
  return events;
}

// The walk over the run state in the file's order. `tickLength` and
// `start` carry the time base: the run's when writing, the file's when read.
void Walk(Image& image, std::vector<PendingEvent>& events, double& tickLength, double& start) {
  EngineState& E = gEngine;
  DigitalNetlist& D = gDigital;
  uint32_t eventCount = uint32_t(events.size());
  // 1. The pending digital events' count (the events follow in 12).
  image.U32(eventCount);
  // 2. Three solution vectors.
  for (auto* v : {&E.Solution, &E.PrevSolution, &E.PrevSolution2}) image.Doubles(*v);
  // 3. The magnetic cores keep their state in their devices' records, which
  //    the integration states below carry: no words of their own.
  // 4. The integration states, the present and the previous values.
  image.Doubles(E.StateCharges);
  image.Doubles(E.StateCurrents);
  const bool digital = D.exists;
  // 5. D/A bridges.
  if (digital)
    for (DtoABridge& b : D.dtoaBridges)
      for (double* v : {&b.switchingTime, &b.changeTime, &b.lowTarget, &b.lowStart, &b.highTarget, &b.highStart,
                        &b.lowValue, &b.highValue})
        image.Double(*v);
  // 6. A/D bridges.
  if (digital)
    for (AtoDBridge& b : D.atodBridges) {
      image.AsDouble(b.currentRow);
      image.AsDouble(b.newRow);
      image.AsDouble(b.lastRow);
    }
  // 7. DACs: the input words, then the two change times.
  if (digital)
    for (DacRecord& d : D.dacs) {
      image.AsDouble(d.oldSum);
      image.AsDouble(d.sum);
      image.AsDouble(d.newSum);
      image.Double(d.changeTime);
      image.Double(d.previousChangeTime);
    }
  // 8. ADCs: the output codes.
  if (digital)
    for (AdcRecord& a : D.adcs) {
      image.AsDouble(a.code);
      image.AsDouble(a.previousCode);
    }
  // 9. The node states: present, previous and pending.
  const size_t nodes = digital ? size_t(D.nodeCount) + 1 : 0;
  for (auto* v : {&D.nodeState, &D.nodePrevious, &D.nodePending}) image.States(*v, nodes);
  // 10. The outputs' drive and pending states.
  const size_t outputs = digital ? D.outDrive.size() + 1 : 0;
  for (auto* v : {&D.outDrive, &D.outPending}) image.States(*v, outputs);
  // 11. The time step and its history.
  image.Double(E.TimeStep);
  for (double& step : E.PastSteps) image.Double(step);
  double spare = 0.0;
  image.Double(spare);
  // 12. The events, their ticks counted from the run's start.
  uint32_t count = eventCount;
  image.U32(count);
  if (image.Reading()) events.resize(count);
  for (PendingEvent& e : events) {
    image.U32(e.tick);
    image.I32(e.node);
    image.I32(e.primitive);
    image.I32(e.state);
    image.U8(e.strengthLow);
    image.U8(e.strengthHigh);
  }
  // 13. The time base of the digital timing.
  image.Double(tickLength);
  image.Double(start);
  // The trailing byte.
  uint8_t end = 0;
  image.U8(end);
}

// Zero steps of the history take the largest of them, or the run's maximum.
void MendStepHistory(double maxStep) {
  EngineState& E = gEngine;
  double largest = 0.0;
  for (int i = 1; i < 7; ++i) largest = std::max(largest, E.PastSteps[i]);
  if (largest == 0.0) largest = maxStep;
  for (int i = 1; i < 7; ++i)
    if (E.PastSteps[i] == 0.0) E.PastSteps[i] = largest;
}

}  // namespace

long StateImageLength() {
  std::vector<PendingEvent> events = PendingEvents();
  Image size(Image::kSize);
  double tickLength = 0.0, start = 0.0;
  Walk(size, events, tickLength, start);
  return long(size.Length());
}

int StateFile(bool write, const std::string& path, bool transient, double maxStep) {
  CBinFile file;
  if (write) {
    std::vector<PendingEvent> events = PendingEvents();
    Image image(Image::kWrite);
    double tickLength = TimePointList.tickLength, start = TimePointList.tickOrigin;
    Walk(image, events, tickLength, start);
    if (int code = file.OpenWrite(path.c_str())) return code;
    file.WriteHeader(kKind, kStateFileFormat);
    file.WriteLong(int32_t(image.Bytes().size()));
    file.Write(image.Bytes().data(), int(image.Bytes().size()));
    const int code = file.error;
    file.Close();
    MendStepHistory(maxStep);
    return code;
  }
  if (int code = file.OpenRead(path.c_str())) return code;
  int32_t version = 0;
  if (file.ReadHeader(kKind, &version)) {
    file.Close();
    return kMsgNotRecognized;
  }
  const int32_t stored = file.ReadLong();
  // The events are part of the length: the expected length is that of the
  // file's own count of them.
  const uint32_t storedEvents = uint32_t(file.ReadLong());
  std::vector<PendingEvent> events(storedEvents < (1u << 20) ? storedEvents : 0);
  Image size(Image::kSize);
  double tickLength = 0.0, start = 0.0;
  Walk(size, events, tickLength, start);
  if (file.error || version != kStateFileFormat || storedEvents >= (1u << 20) || stored != int32_t(size.Length())) {
    file.Close();
    return kMsgObsoleteState;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.assign(size.Length(), 0);
  } catch (const std::bad_alloc&) {
    file.Close();
    return kMsgNoMemory;
  }
  // The event count was read already: it starts the image.
  for (int b = 0; b < 4; ++b) bytes[size_t(b)] = uint8_t(storedEvents >> (8 * b));
  file.Read(bytes.data() + 4, int(bytes.size()) - 4);
  const int code = file.error;
  file.Close();
  if (code) return code;
  Image image(Image::kRead, std::move(bytes));
  Walk(image, events, tickLength, start);
  // Events come back at the instants they were due, on this run's ticks.
  if (transient)
    for (const PendingEvent& e : events) {
      const double now = TimePointList.tickLength;
      const uint32_t tick = tickLength > 0 && now > 0 && tickLength != now
                                ? uint32_t(std::ceil(double(e.tick) * tickLength / now - 1e-9))
                                : e.tick;
      InsertTimePoint(tick, e.strengthLow, e.strengthHigh, 1, e.node, e.primitive, e.state);
    }
  MendStepHistory(maxStep);
  return 0;
}

}  // namespace kv
