// Circuit file speed: a schematic of N resistors in a ladder with wires and
// grounds is saved, loaded back (with node numbering) and numbered again.
// Prints the times per size.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/shape_library.h"
#include "standard_libraries.h"

namespace {
double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}
}  // namespace

int main() {
  using namespace kv;
  const auto folder = std::filesystem::temp_directory_path() / "kv_bench_circuit";
  // Has to come before the two lookups, which search what is loaded here. The same folder later
  // holds the saved circuits.
  if (!kvbench::LoadStandardLibraries(folder)) return 1;
  ComponentDef* r = FindComponentDef("Resistor");
  ComponentDef* g = FindComponentDef("Ground");
  std::printf("%8s %10s %10s %10s %10s\n", "parts", "save s", "load s", "number s", "file KB");
  for (int n : {1000, 10000, 50000}) {
    CircuitDocument doc;
    doc.pages.resize(1);
    for (int i = 0; i < n; ++i) {
      // Rows of 500 parts, 8 apart across and 12 apart down: i = 499 lands at x = 4002, y = 10,
      // and i = 500 starts the next row at x = 10, y = 22.
      int x = 10 + (i % 500) * 8, y = 10 + (i / 500) * 12;
      SchematicItem* part = doc.NewItem(kItemPart);
      part->def = r;
      part->x1 = x;
      part->y1 = y;
      part->SetAttr(kAttrPart, "R" + std::to_string(i + 1));
      part->SetAttr(kAttrValue, "1k");
      SchematicItem* w = doc.NewItem(kItemWire);
      // The wire ends where the next part of the row is placed: part 0 at x = 10 has its wire from
      // 16 to 18, and part 1 sits at 18.
      w->x1 = x + 6; w->y1 = y; w->x2 = x + 8; w->y2 = y;
      // One ground closes each full row, at the end of its last wire. The sizes are multiples of
      // 500, so 1,000 parts give 2 grounds and 50,000 give 100.
      if (i % 500 == 499) {
        SchematicItem* gnd = doc.NewItem(kItemPart);
        gnd->def = g;
        gnd->x1 = x + 8;
        gnd->y1 = y;
      }
    }
    std::string path = (folder / ("ladder" + std::to_string(n) + ".cir")).string();
    auto t0 = std::chrono::steady_clock::now();
    if (SaveCircuit(doc, path)) return 1;
    double save = Seconds(t0);
    CircuitDocument loaded;
    t0 = std::chrono::steady_clock::now();
    if (LoadCircuitFile(loaded, path)) return 1;
    double load = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    // Timed on the loaded document, to show numbering apart from the reading it is mixed with in
    // the load figure.
    loaded.NumberNodes();
    double number = Seconds(t0);
    std::printf("%8d %10.3f %10.3f %10.3f %10.0f\n", n, save, load, number,
                double(std::filesystem::file_size(path)) / 1024.0);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
