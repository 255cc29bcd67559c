/*
 * Turns message ids into text and sends each message through one delivery point: its severity is
 * settled, a copy is stored in the shared state, and that copy goes to the sink or, without one,
 * to the program's message routine if toProgram allows.
 */
#include "netlist/netlist_messages.h"

#include <cstdarg>
#include <cstdio>

#include "core/c_locale.h"
#include "core/message_texts.h"
#include "core/messages.h"

namespace kv {

std::string NetlistMessage::Detail(const char* label) const {
  // Labels are compared whole, colon included, and the first match wins: "File:" finds the path
  // DeliverFileMessage adds, "File" does not.
  for (const auto& d : details)
    if (d.first == label) return d.second;
  return {};
}

NetlistMessageState& NetlistMessages() {
  static NetlistMessageState state;
  return state;
}

// The texts live in the program's one message table; this subsystem's
// messages carry their severity separately, so the marker is dropped here.
const char* NetlistMessageFormat(int id) { return MessageTextWithoutSeverity(LoadStringText(id)); }

char NetlistMessageSeverity(int id) {
  const char* text = LoadStringText(id);
  // An empty text fails the first test, so text[1] is not read and the result is 'E'.
  return text[0] == '%' && text[1] == 'W' ? 'W' : 'E';
}

void DeliverFileMessage(int id, const std::string& path, char severity) {
  NetlistMessage m;
  m.id = id;
  m.severity = severity;
  m.text = FormatNetlistMessage(id, path.c_str());
  m.details.push_back({"File:", path});
  DeliverNetlistMessage(std::move(m));
}

void DeliverNetlistMessage(NetlistMessage message) {
  if (!message.severity) message.severity = NetlistMessageSeverity(message.id);
  auto& state = NetlistMessages();
  state.collected.push_back(message);
  if (state.sink) {
    state.sink(state.collected.back());
    return;
  }
  if (!state.toProgram) return;
  // Through the program's message routine: severity, one 'M' detail line per
  // context line, and the text as a "%s" argument (never as a format).
  const NetlistMessage& m = state.collected.back();
  const char* l[5] = {"", "", "", "", ""};
  const char* v[5] = {"", "", "", "", ""};
  // Details past the fifth are not shown but stay in the collected message.
  size_t n = m.details.size() < 5 ? m.details.size() : 5;
  for (size_t i = 0; i < n; ++i) {
    l[i] = m.details[i].first.c_str();
    v[i] = m.details[i].second.c_str();
  }
  const char* text = m.text.c_str();
  const int severity = m.severity;
  // A variadic call has its argument count fixed in the source, hence one call per count: each M
  // takes a label and a value, so two details put four strings between severity and format.
  switch (n) {
    case 0: ReportMessage("sF", severity, "%s", text); break;
    case 1: ReportMessage("sMF", severity, l[0], v[0], "%s", text); break;
    case 2: ReportMessage("sMMF", severity, l[0], v[0], l[1], v[1], "%s", text); break;
    case 3: ReportMessage("sMMMF", severity, l[0], v[0], l[1], v[1], l[2], v[2], "%s", text); break;
    case 4: ReportMessage("sMMMMF", severity, l[0], v[0], l[1], v[1], l[2], v[2], l[3], v[3], "%s", text); break;
    default:
      ReportMessage("sMMMMMF", severity, l[0], v[0], l[1], v[1], l[2], v[2], l[3], v[3], l[4], v[4], "%s", text);
      break;
  }
}

std::string FormatNetlistMessage(int id, ...) {
  char buffer[1400];
  va_list args;
  va_start(args, id);
  FormatCV(buffer, sizeof buffer, NetlistMessageFormat(id), args);
  va_end(args);
  return buffer;
}

}  // namespace kv
