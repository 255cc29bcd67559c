// PCB netlists: a schematic written for a printed circuit board layout tool
// (Protel 1 and 2, Accel, OrCAD/PCB II, PADS PowerPCB), each part with the
// footprint of its package and each pin as the package's pad, and beside the
// netlist a report (".ERR") of what could not be translated.
#pragma once

#include <ctime>
#include <string>

namespace kv {

struct CircuitDocument;

// The layout tools, numbered as the dialog's radio buttons.
enum PcbTool : int {
  kPcbToolProtel1 = 1240, kPcbToolProtel2 = 1241, kPcbToolAccel = 1242, kPcbToolOrCad = 1243, kPcbToolPads = 1244,
};

// "NET", or "ASC" for PADS.
const char* PcbToolExtension(int tool);

struct PcbTranslation {
  int tool = kPcbToolProtel1;
  bool renameParts = false;  // the netlist numbers the parts afresh; the schematic keeps its names
  std::string title;         // the circuit window's title
  std::string userName, companyName;
  std::tm now{};                // the date and time the headers carry
  const char* dateLocale = "";  // the locale of the short date ("" the user's)
};

struct PcbResult {
  bool netlistWritten = false;
  bool reportWritten = false;  // the report holds more than its "PCB File:" line
  std::string reportPath;
};

// Writes the netlist at `path` and its report beside it. 0, or 15055 when
// no netlist was written: the checks failed (the report tells why), or the
// preparation or a file failed (reported).
int TranslateToPcb(CircuitDocument& doc, const PcbTranslation& t, const std::string& path, PcbResult* result = nullptr);

}  // namespace kv
