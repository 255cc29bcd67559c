// Writes the standard shape and component libraries from their text source:
//   kv_libgen <source.txt> <Standard.shp> <Standard.cmp>
// The source holds "shapedef" and "compdef" sections as circuit files carry
// them; they are read with the circuit file's own section readers and the
// libraries written with the library writers, so the output is the same on
// every run.
#include <cstdio>
#include <string>
#include <vector>

#include "circuit/circuit_file.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/shape_library.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kv_libgen <source.txt> <Standard.shp> <Standard.cmp>\n");
    return 2;
  }
  using namespace kv;
  Libraries().Reset();
  int shp = AddShapeLibrary(argv[2]);
  int cmp = LoadComponentLibrary(argv[3]);
  if (int err = ReadDefinitionText(argv[1], shp, cmp)) {
    std::fprintf(stderr, "kv_libgen: %s: error %d\n", argv[1], err);
    return 1;
  }
  // Every definition must draw with a shape of the library.
  int missing = 0;
  for (auto& d : Libraries().componentLibraries[size_t(cmp)]->definitions) {
    if (!d->ShapeRef || d->ShapeRef == MissingShape()) {
      std::fprintf(stderr, "kv_libgen: %s uses the unknown shape %s\n", d->Name.c_str(), d->ShapeName.c_str());
      ++missing;
    }
  }
  if (missing) return 1;
  auto& shapes = *Libraries().shapeLibraries[size_t(shp)];
  if (int err = shapes.WriteFile(argv[2])) {
    std::fprintf(stderr, "kv_libgen: cannot write %s (%d)\n", argv[2], err);
    return 1;
  }
  auto& comps = *Libraries().componentLibraries[size_t(cmp)];
  if (int err = comps.WriteFile(argv[3], kComponentLibraryVersion)) {
    std::fprintf(stderr, "kv_libgen: cannot write %s (%d)\n", argv[3], err);
    return 1;
  }
  std::printf("kv_libgen: %zu shapes, %zu components\n", shapes.shapes.size(), comps.definitions.size());
  return 0;
}
