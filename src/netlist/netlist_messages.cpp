#include "netlist/netlist_messages.h"

#include <cstdarg>
#include <cstdio>

namespace {

struct MessageText { int id; const char* format; };

// The texts of the messages this subsystem gives.
constexpr MessageText kMessageTexts[] = {
  {14070, "%s=%g Value must be greater than zero."},
  {14071, "%s=%g Value must be greater than or equal to zero."},
  {14072, "%s=%g Value must be >=0 and <=1."},
  {14073, "%s=%g Value must be >=0 and <=3."},
  {14074, "%s=%g Value must be >=1 and <=3."},
  {14075, "%s=%s Value must be \"0\",\"1\",\"R\",\"F\",\"X\",\"Z\",\"\"."},
  {14076, "LEVEL must be 1,2,3,4,5 or 8."},
  {14077, "LEVEL must be 1,2,3"},
  {14080, "LEVEL must be 1 or 2."},
  {15002, "Insufficient memory."},
};

}  // namespace

std::string NetlistMessage::Detail(const char* label) const {
  for (const auto& d : details)
    if (d.first == label) return d.second;
  return {};
}

NetlistMessageState& NetlistMessages() {
  static NetlistMessageState state;
  return state;
}

const char* NetlistMessageFormat(int id) {
  for (const auto& m : kMessageTexts)
    if (m.id == id) return m.format;
  return "";
}

void DeliverNetlistMessage(NetlistMessage message) {
  auto& state = NetlistMessages();
  state.collected.push_back(message);
  if (state.sink) state.sink(state.collected.back());
}

std::string FormatNetlistMessage(int id, ...) {
  char buffer[1400];
  va_list args;
  va_start(args, id);
  std::vsnprintf(buffer, sizeof buffer, NetlistMessageFormat(id), args);
  va_end(args);
  return buffer;
}
