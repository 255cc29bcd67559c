#include "netlist/netlist_messages.h"

#include <cstdarg>
#include <cstdio>

#include "core/messages.h"

namespace kv {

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
  {5355, "This File is not a recognizable format."},
  {10831, "Unknown parameter %s."},
  {10834, "Missing model statement '%s'."},
  {10852, "Missing I/O model statement '%s'."},
  {10879, "File %s has been edited and must be saved before generating an Index file.\nDo you want to save the file ?"},
  {10880, "Expecting '(' to follow '%s'."},
  {10881, "'.Define' too complex."},
  {10882, "Missing identifier in define."},
  {10883, "'.Define' is recursive."},
  {10884, "Parameter count mismatch."},
  {10885, "Duplicate .define '%s'."},
  {10886, "Illegal character '%s' in .define."},
  {10889, "Illegal use of reserved variable or symbol, '%s'."},
  {10890, "Missing '}' in define."},
  {10891, "The system clock is probably incorrect. Please check it."},
  {10896, "Duplicate definition."},
  {10902, "Kirvane does not support CHEBYSHEV."},
  {10905, "Unknown command."},
  {10907, "Too many .includes."},
  {10908, "Missing nodes."},
  {10910, "Unknown component %s."},
  {10911, "Can't use DISTO in print/plot statement."},
  {10913, "Illegal number of gates."},
  {10914, "Illegal pin count."},
  {10917, "Illegal analysis type %s."},
  {10922, "Illegal number '%s'."},
  {10923, "Can't use 0 for a digital node name."},
  {10924, "Node not defined."},
  {10925, "Expecting a digital state but found '%s'."},
  {10926, "Inductor not defined."},
  {10927, "Expecting a value but found '%s'."},
  {10931, ".Ends statement Found outside of a .Subckt."},
  {10940, "Can't have more than one .TR statement."},
  {10941, "Missing values."},
  {10942, "Time values must be in increasing order."},
  {10943, "Maximum time step values must be > 0."},
  {10944, "Time values must be >= 0."},
  {11851, "Error in Pulse source. The requirement that P5>=P4>=P3>=P2>=P1 is violated."},
  {11852, "Illegal use of '%s'."},
  {11854, "Only one of the temperature parameters T_REL_GLOBAL, T_REL_LOCAL or T_ABS may be defined in a model."},
  {11855, "Illegal model type '%s'."},
  {11856, "In GaAsFET model, VMAX must be less than VBI."},
  {11857, "Recursive AKO in Model statement %s."},
  {11858, "Can't find AKO Model %s."},
  {11859, "Must specify model name and type."},
  {11861, "Bad value '%s' for '%s'."},
  {11863, "<%s #> must be in range of 0 to 9."},
  {11900, "Expecting '%s'."},
  {11901, "Expecting '%s' to follow '%s'."},
  {11902, "Expecting '%s' but found '%s'."},
  {11903, "Extra text '%s' found."},
  {15007, "Error in loading file %s."},
  {15022, "File not found '%s'."},
  {15047, "Missing Quotes in %s."},
  {19891, "Missing LOT keyword in .define statement."},
  {19892, "Use of LOT='%%' requires that the expression is static."},
  {19893, "Illegal identifier in .define or .param statement."},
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
  size_t n = m.details.size() < 5 ? m.details.size() : 5;
  for (size_t i = 0; i < n; ++i) {
    l[i] = m.details[i].first.c_str();
    v[i] = m.details[i].second.c_str();
  }
  const char* text = m.text.c_str();
  int severity = 'E';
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
  std::vsnprintf(buffer, sizeof buffer, NetlistMessageFormat(id), args);
  va_end(args);
  return buffer;
}

}  // namespace kv
