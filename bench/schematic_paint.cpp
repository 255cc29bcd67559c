// Schematic painting speed: a circuit of 10,000 parts (resistors with their
// texts, a wire each, grounds) is saved, opened again and painted: the whole
// page zoomed out to the largest step (every part drawn), a 1600 x 1200
// pane at zoom 1, and the 48-pixel strip one scroll line uncovers. Prints
// the times.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/shape_library.h"
#include "platform/dc.h"
#include "platform/native_backend.h"
#include "platform/pixel_image.h"
#include "schematic/painter.h"
#include "ui/draw_context.h"
#include "standard_libraries.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Paints a pane of the page; the best of a few runs (seconds) and the
// number of objects drawn.
double Paint(kv::CircuitDocument& doc, int width, int height, double scale, const kv::platform::CRect& update,
             int* drawn, bool cold) {
  using namespace kv;
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    platform::PixelImage image(width, height);
    platform::CDC dc;
    if (!dc.AttachImage(image)) return -1;
    DrawContext context;
    context.Attach(&dc);
    SchematicDrawState state;
    state.displayOptions |= kShowGrid;
    // Cold: the first paint after opening measures every extent and text.
    if (cold)
      for (auto& item : doc.items) item->attrLayoutStale = item->extentStale = true;
    auto t0 = std::chrono::steady_clock::now();
    SchematicPainter painter;
    painter.Init(context, doc, state, 3, 0, {0, 0, width, height}, 0, 0, scale);
    painter.update = update;
    *drawn = painter.DrawObjects();
    best = std::min(best, Seconds(t0));
    dc.Detach();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kv;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (!platform::InstallNativeBackend(argc, argv)) return 1;
  CreateAppPalette();
  InitColorTable();
  const auto folder = std::filesystem::temp_directory_path() / "kv_bench_schematic_paint";
  if (!kvbench::LoadStandardLibraries(folder)) return 1;
  ComponentDef* r = FindComponentDef("Resistor");
  ComponentDef* g = FindComponentDef("Ground");

  // 100 rows of 100 resistors, 10 grid units apart, each with a wire to the
  // next; a ground closes every row.
  const int n = 10000;
  CircuitDocument doc;
  doc.pages.resize(1);
  doc.settings.background = 15;
  doc.settings.componentColour = 12;
  doc.settings.wireColour = 2;
  doc.settings.attributeText = DefaultFontSpec();
  doc.settings.attributeText.colour = 4;
  for (int i = 0; i < n; ++i) {
    const int x = 10 + (i % 100) * 10, y = 10 + (i / 100) * 10;
    SchematicItem* part = doc.NewItem(kItemPart);
    part->def = r;
    part->x1 = part->x2 = x;
    part->y1 = part->y2 = y;
    Attribute& name = part->SetAttr(kAttrPart, "R" + std::to_string(i + 1));
    name.flags = kAttrShowValue;
    name.offsetX = 12;
    name.offsetY = -30;
    Attribute& value = part->SetAttr(kAttrValue, "1k");
    value.flags = kAttrShowValue;
    value.offsetX = 12;
    value.offsetY = -15;
    SchematicItem* w = doc.NewItem(kItemWire);
    w->x1 = x + 6;
    w->y1 = y;
    w->x2 = x + 10;
    w->y2 = y;
    if (i % 100 == 99) {
      SchematicItem* gnd = doc.NewItem(kItemPart);
      gnd->def = g;
      gnd->x1 = gnd->x2 = x + 10;
      gnd->y1 = gnd->y2 = y;
    }
  }
  const std::string path = (folder / "parts10000.cir").string();
  if (SaveCircuit(doc, path)) return 1;

  auto t0 = std::chrono::steady_clock::now();
  CircuitDocument loaded;
  if (LoadCircuitFile(loaded, path)) return 1;
  const double open = Seconds(t0);
  loaded.settings.background = 15;

  int drawnPage = 0, drawnPane = 0, drawnStrip = 0;
  // The whole page: 1010 x 1010 grid units at 8 eighths a pixel.
  const double page = Paint(loaded, 1020, 1020, 8, {0, 0, 1020, 1020}, &drawnPage, true);
  const double pageAgain = Paint(loaded, 1020, 1020, 8, {0, 0, 1020, 1020}, &drawnPage, false);
  const double pane = Paint(loaded, 1600, 1200, 1, {0, 0, 1600, 1200}, &drawnPane, false);
  const double strip = Paint(loaded, 1600, 1200, 1, {0, 1152, 1600, 1200}, &drawnStrip, false);
  std::printf("parts %d (items %zu)\n", n, loaded.items.size());
  std::printf("open (read and number nodes)      %8.3f s\n", open);
  std::printf("first paint of the whole page     %8.3f s  (zoom 1/8, %d objects drawn)\n", page, drawnPage);
  std::printf("open + first paint of the page    %8.3f s\n", open + page);
  std::printf("repaint of the whole page         %8.3f s\n", pageAgain);
  std::printf("repaint of a 1600 x 1200 pane     %8.3f s  (zoom 1, %d objects drawn)\n", pane, drawnPane);
  std::printf("repaint of a 48-pixel scroll strip %7.3f s  (%d objects drawn)\n", strip, drawnStrip);
  platform::RemoveNativeBackend();
  std::filesystem::remove_all(folder);
  return 0;
}
