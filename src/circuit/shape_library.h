// Shape library files (".shp", tag "SHP"): version 11 written, versions 7-11
// read; the table of loaded shape libraries and lookup by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "circuit/shape.h"

namespace kv {

class CBinFile;

constexpr uint32_t kShapeLibraryVersion = 11;
// File dialog filters: the current files, and those with the older
// product's "shape*.kv5" files that can still be opened.
constexpr const char* kShapeFileFilter = "Shape (*.SHP)|*.shp|";
constexpr const char* kOpenShapeFileFilter = "Shape (*.SHP)|*.shp|Old Shape (shape*.kv5)|shape*.kv5|";

struct ShapeLibrary {
  std::vector<std::unique_ptr<Shape>> shapes;
  std::string lastEdited;
  std::string path;
  std::string savedPath;
  int64_t fileTime = 0;
  uint32_t version = kShapeLibraryVersion;

  // 0, 15002, a file error (16000 + errno), or 15055 after a report.
  int Read(const std::string& filePath, bool report);
  // Reads from an open file; name is used in messages. Same results as Read.
  int ReadFrom(CBinFile& file, bool headerless, const std::string& name, bool report);
  // Writes version 11 through a temporary file; 0, or the error after a report.
  int SaveFile();
  // Writes version 11 to a file through a temporary file; 0 or the error.
  int WriteFile(const std::string& target) const;
  // A library read in an old version is saved under a new name, in the
  // current version, before it is used: 0, or 15055 when the user declines
  // and library `index` has been removed from the table.
  int ConvertOldFormat(int index);
  Shape* FindShape(std::string_view name) const;
  Shape* AddShape(std::string_view name);
  void ResolveShapeRefs();
  void ClearUseMarks();
};

int AddShapeLibrary(const std::string& path);
int FindShapeLibraryIndex(const std::string& path);
void RemoveShapeLibrary(int index);
Shape* FindShape(std::string_view name);
Shape* FindShapeByImportName(std::string_view name);
void FreeShapeTexts();
std::string DefaultShapeLibraryPath();
// Library `index` read from its path (errors reported) and converted when
// old: 0, or the error (15055 when the conversion removed it).
int LoadShapeLibrary(int index);
// The shape library of a component library of the old layout: the loaded
// or readable companion file (".cmp" -> ".shp", "comp*" -> "SHAPE*"), else
// the one the user chooses in the "Open Shape" dialog. Its index, or -1.
int OpenCompanionShapeLibrary(const std::string& componentPath);
// Start-up: "Standard.shp" from the program folder when the table is empty,
// then every library read; one that fails is reported and dropped.
int LoadShapeLibraries();
// Every definition of every component library linked to its shape again by
// name; the first six misses are reported in one message.
void RelinkComponentShapes();

}  // namespace kv
