#include "netlist/build_state.h"

#include <cstdarg>
#include <cstdio>

#include "core/c_locale.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"

namespace kv {

namespace {

BuildState& StateObject() {
  static BuildState state;
  return state;
}

}  // namespace

BuildState& GetBuildState() { return StateObject(); }
void ResetBuildState() { StateObject() = BuildState{}; }

// The build's messages are in the program's one message table, read the
// same way as the reader's (severity marker dropped).
const char* BuildMessageFormat(int id) { return NetlistMessageFormat(id); }

std::string FormatBuildMessage(int id, ...) {
  const char* format = BuildMessageFormat(id);
  char buffer[1400];
  va_list args;
  va_start(args, id);
  FormatCV(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

std::string ScopedPartName(const NetlistCircuit& c, const SpicePart& part) {
  const std::string* name = part.Attribute("PART");
  return QualifyName(c.symbols, name ? *name : std::string(), part.scope);
}

int CheckPartArea(NetlistCircuit& c, int partIndex, double area) {
  return area > 0.0 ? 0 : ReportPartError(c, partIndex, 10840, FormatBuildMessage(10840));
}

int ReportPartError(NetlistCircuit& c, int partIndex, int id, const std::string& text,
                    bool isWarning) {
  if (partIndex < 0 || partIndex >= int(c.parts.size())) return ReportCircuitError(c, id, text, isWarning);
  const SpicePart& part = c.parts[size_t(partIndex)];
  NetlistMessage m;
  m.id = id;
  m.text = text;
  m.scope = part.scope;
  const std::string name = ScopedPartName(c, part);
  m.details.push_back({"Part:", name});
  m.details.push_back({"Line:", std::to_string(part.line + 1)});
  m.details.push_back({"File:", part.file.empty() ? c.title : part.file});
  // What the build does decides the caption: a message that ends the build
  // is an error even where its text reads as a warning (PWL's FILE).
  m.severity = isWarning ? 'W' : 'E';
  DeliverNetlistMessage(std::move(m));
  if (isWarning) return 0;
  ErrorLocation& where = GetBuildState().errorLocation;
  if (where.kind == 0) {
    // A part of a text document is found again by its statement line.
    where.kind = 2;
    where.partIndex = partIndex;
    where.partName = name;
    where.line = part.line;
    where.file = part.file.empty() ? c.title : part.file;
    where.scope = part.scope;
  }
  return 15055;
}

int ReportCircuitError(NetlistCircuit& c, int id, const std::string& text, bool isWarning) {
  NetlistMessage m;
  m.id = id;
  m.text = text;
  m.scope = 1;
  m.details.push_back({"Line:", "1"});
  m.details.push_back({"File:", c.title});
  m.severity = isWarning ? 'W' : 'E';
  DeliverNetlistMessage(std::move(m));
  if (isWarning) return 0;
  ErrorLocation& where = GetBuildState().errorLocation;
  if (where.kind == 0) {
    where.kind = 2;
    where.line = 0;
    where.file = c.title;
    where.scope = 1;
  }
  return 15055;
}

}  // namespace kv
