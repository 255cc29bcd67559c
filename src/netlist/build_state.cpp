#include "netlist/build_state.h"

#include <cstdarg>
#include <cstdio>

#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"

namespace kv {

namespace {

struct BuildMessageRow {
  int id;
  const char* format;
};

// The messages of the circuit build: subcircuit expansion, component
// expansion, source values, POLY sources, options and the circuit checks.
constexpr BuildMessageRow kBuildMessages[] = {
    {10621, "Missing vn value in PWL."},
    {10622, "Need at least two values for '%s'."},
    {10623, "Stimulus not supported in PWL."},
    {10624, "Missing FOR value in PWL."},
    {10625, "Expecting FOR or FOREVER in PWL."},
    {10626, "ENDREPEAT before REPEAT in PWL"},
    {10627, "Missing ENDREPEAT in PWL."},
    {10628, "FILE not supported in PWL."},
    {10629, "Missing Value after TIME_SCALE_FACTOR."},
    {10630, "Missing Value after VALUE_SCALE_FACTOR."},
    {10632, "Empty REPEAT ENDREPEAT block in PWL."},
    {10633, "TIME_SCALE_FACTOR can not be zero."},
    {10635, "Illegal value '%s'."},
    {10791, "Bad controlling node '%s' in source."},
    {10792, "Too many dimensions in source."},
    {10793, "Missing controlling node in source."},
    {10794, "Bad label or too few labels in source."},
    {10795, "Too many coefficients in source."},
    {10798, "Expressions used in poly coefficients require curly brackets '{' '}'."},
    {10799, "Can't find the source '%s'."},
    {10801, "Error in coupling device. Inductor %s found more than once."},
    {10802, "Error in coupling device. Inductor %s not found."},
    {10803, "Error in coupling device. Inductor %s named twice."},
    {10804, "Error in coupling device. Too many inductors."},
    {10806, "Error in coupling device. Missing K value."},
    {10808, "Error in coupling device. Must have more than one inductor name."},
    {10810, "Error in coupling device. '%s' '%s' already coupled."},
    {10811, "Error in coupling device. Missing inductor names."},
    {10831, "The circuit is missing a ground."},
    {10834, "Missing model statement '%s'."},
    {10838, "The SPICE circuit is missing a ground node."},
    {10839, "Already have a DC value."},
    {10840, "Area must be positive."},
    {10841, "Must specify part name."},
    {10842, "Less than two connections at analog node %s."},
    {10847, "Unknown identifier '%s'."},
    {10853, "Inductor/voltage source loop found."},
    {10856, "Node %s has no DC path to ground."},
    {10860, "Hidden node %s is missing."},
    {10861, "Node %s has no DC path to ground.\nResistor added."},
    {10862, "Nodes %s have no DC path to ground.\nResistors added."},
    {10863, "Nodes %s have no DC path to ground."},
    {10866, "Part and node have the same name."},
    {11891, "The AC signal magnitudes of all sources in this circuit are zero."},
    {10878, "Recursive macro found '%s'."},
    {10898, "Duplicate definition of part."},
    {10903, "Can't find subckt %s."},
    {10909, "Too many nodes passed to subckt '%s'."},
    {10910, "Unknown component %s."},
    {10918, "Missing .ENDS for .SUBCKT %s."},
    {10919, "Too few nodes passed to subckt '%s'."},
    {10929, "Duplicate definition for %s %s."},
    {10930, "Not a SUBCKT param %s."},
    {10953, "Can't ground pin %s."},
    {11895, "Method must be followed by ether GEAR or TRAP."},
    {11896, "Missing value for '%s'."},
    {11897, "Bad value following %s."},
    {11901, "Expecting '%s' to follow '%s'."},
    {11904, "Extra text '%s' found."},
    {11903, "Extra text '%s' found."},
    {15002, "Insufficient memory."},
    {15040, "Missing parameter."},
};

BuildState& StateObject() {
  static BuildState state;
  return state;
}

}  // namespace

BuildState& GetBuildState() { return StateObject(); }
void ResetBuildState() { StateObject() = BuildState{}; }

const char* BuildMessageFormat(int id) {
  for (const auto& row : kBuildMessages)
    if (row.id == id) return row.format;
  return NetlistMessageFormat(id);
}

std::string FormatBuildMessage(int id, ...) {
  const char* format = BuildMessageFormat(id);
  char buffer[1400];
  va_list args;
  va_start(args, id);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

std::string ScopedPartName(const NetlistCircuit& c, const SpicePart& part) {
  const std::string* name = part.Attribute("PART");
  return QualifyName(c.symbols, name ? *name : std::string(), part.scope);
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
