// The standard shape and component libraries, read from their text source
// into a fresh program folder, for benchmarks that build circuit documents.
#pragma once

#include <filesystem>
#include <string>

#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/shape_library.h"

namespace kvbench {

// The folder (made empty) becomes the program folder. False when the
// libraries' text cannot be read.
inline bool LoadStandardLibraries(const std::filesystem::path& folder) {
  using namespace kv;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  Libraries().Reset();
  Libraries().programFolder = folder.string();
  Libraries().forwardToReportMessage = false;
  const int shp = AddShapeLibrary((folder / "Standard.shp").string());
  const int cmp = LoadComponentLibrary((folder / "Standard.cmp").string());
  if (ReadDefinitionText(std::string(KV_SOURCE_DIR) + "/tools/data/standard_library.txt", shp, cmp)) return false;
  Libraries().componentLibraries[size_t(cmp)]->BuildIndex();
  return true;
}

}  // namespace kvbench
