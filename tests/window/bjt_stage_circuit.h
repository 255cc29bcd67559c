// The schematics of the run-result tests, written as circuit files: a
// resistor divider beside a BJT stage, and the stage's netlist for ngspice.
#pragma once

#include <string>

namespace kv::test {

inline std::string CircuitComp(const char* name, int x, int y, const char* part, const char* valueKey = nullptr,
                               const char* value = nullptr) {
  std::string s = std::string("[Comp]\r\nName=") + name + "\r\nGrid=" + std::to_string(x) + "," + std::to_string(y) +
                  "\r\n\r\n";
  if (part) s += std::string("[Attr]\r\nONV=16,-16,PART,") + part + "\r\n\r\n";
  if (valueKey) s += std::string("[Attr]\r\nONV=16,-3,") + valueKey + "," + value + "\r\n\r\n";
  return s;
}
inline std::string CircuitWire(int x1, int y1, int x2, int y2) {
  return "[Wire]\r\nGrids=" + std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) + "," +
         std::to_string(y2) + "\r\n\r\n";
}

// 12 V through R1 = 2k into R2 = 3k and R3 = 6k in parallel: 3 mA from the
// battery, 2 mA in R2, 1 mA in R3, 6 V in the middle. Beside it a BJT
// stage: VCC 12 V, RB1 47k and RB2 10k at the base, RC 4.7k, RE 1k; Q1's
// base is at (60,20), its collector at (63,17) and its emitter at (63,23).
inline std::string DividerAndBjtStage() {
  const char* const model = ".MODEL QN NPN (IS=1e-14 BF=100)";
  std::string s = "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n";
  s += CircuitComp("Battery", 10, 10, "V1", "VALUE", "12") + CircuitComp("Ground", 16, 10, nullptr) + CircuitWire(10, 10, 10, 20);
  s += CircuitComp("Resistor", 10, 20, "R1", "VALUE", "2k") + CircuitComp("Resistor", 16, 20, "R2", "VALUE", "3k") +
       CircuitComp("Ground", 22, 20, nullptr) + CircuitWire(16, 20, 16, 30) + CircuitComp("Resistor", 16, 30, "R3", "VALUE", "6k") +
       CircuitComp("Ground", 22, 30, nullptr);
  s += CircuitComp("Battery", 70, 5, "VCC", "VALUE", "12") + CircuitComp("Ground", 76, 5, nullptr) +
       CircuitComp("Resistor", 54, 5, "RB1", "VALUE", "47k") + CircuitWire(60, 5, 70, 5) + CircuitWire(54, 5, 54, 20) +
       CircuitComp("Resistor", 48, 20, "RB2", "VALUE", "10k") + CircuitComp("Ground", 48, 20, nullptr) +
       CircuitComp("NPN", 60, 20, "Q1", "MODEL", "QN") + CircuitWire(54, 20, 60, 20) +
       CircuitComp("Resistor", 63, 11, "RC", "VALUE", "4.7k") + CircuitWire(63, 11, 63, 17) + CircuitWire(69, 11, 70, 11) +
       CircuitWire(70, 11, 70, 5) + CircuitComp("Resistor", 63, 23, "RE", "VALUE", "1k") + CircuitComp("Ground", 69, 23, nullptr);
  s += "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1u\r\nNPts=51\r\n\r\n"
       "[WaveForm]\r\nAnalysis=TRANSIENT\r\nPlt=1\r\nXExp=T\r\nYExp=T\r\nOptions=LINEARX,LINEARY\r\n\r\n";
  const std::string text = std::string(model) + "\r\n";
  s += "[Text Area]\r\nLen=" + std::to_string(text.size()) + "\r\n" + text + "\r\n";
  return s;
}

inline const char* const kBjtStageDeck =
    "bjt stage\nVCC vcc 0 12\nRC vcc c 4.7k\nRB1 vcc b 47k\nRB2 b 0 10k\nRE e 0 1k\nQ1 c b e QN\n"
    ".model QN NPN(IS=1e-14 BF=100)\n.op\n.end\n";

}  // namespace kv::test
