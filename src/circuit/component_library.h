// Component library files (".cmp", tag "CMP"): the group tree and the
// definitions; versions 15, 0x70000 and 0x7000a read, 0x70000 written (15 for
// export); the old layout (versions 13 and 14) read. The table of loaded
// libraries and lookup of a definition by name.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "circuit/component_def.h"

namespace kv {

class CBinFile;
struct ShapeLibrary;

constexpr uint32_t kComponentLibraryVersion = 0x70000;

struct ComponentGroup {
  std::string Name;
  std::vector<std::unique_ptr<ComponentGroup>> Children;
  int16_t GroupId = -1;
  int16_t Level = 0;
  bool Expanded = false;
  ComponentGroup* Parent = nullptr;

  ComponentGroup* FindById(int id);
  ComponentGroup* FindByName(std::string_view name);  // not the group itself
  // Follows the line-feed separated names down as far as they match; removes
  // the matched names from the front of path and returns the deepest group.
  ComponentGroup* FindPath(std::string& path);
  ComponentGroup* AddChild();  // none when the group is at level 12 or deeper
  void CollectIds(std::vector<int>& out) const;
};

struct ComponentLibrary {
  std::vector<std::unique_ptr<ComponentDef>> definitions;
  std::string Path;
  std::string OriginalPath;
  std::vector<ComponentDef*> Index;        // sorted by name
  std::array<int32_t, 256> FirstByInitial{};
  int64_t FileTime = 0;
  ComponentGroup Root;
  uint32_t Version = kComponentLibraryVersion;

  ComponentLibrary();
  // 0, 15002, a file error (16000 + errno), or 15055 (format or version).
  int Read(const std::string& path, bool report);
  // A file of the old layout (without a header) takes its shapes from the
  // companion shape library; the current layout has none.
  int ReadFrom(CBinFile& file, ShapeLibrary* companion, const std::string& name, bool report);
  // Writes through a temporary file; 0 or the error (16000 + errno).
  int Save(uint32_t version = kComponentLibraryVersion);
  // Writes the library to a file through a temporary file; 0 or the error.
  int WriteFile(const std::string& target, uint32_t version) const;
  ComponentDef* AddDefinition(const ComponentDef& source);
  void BuildIndex();
  ComponentDef* FindInIndex(std::string_view name) const;
  ComponentDef* FindByName(std::string_view name, const ComponentDef* skip, bool passOverShort) const;
  ComponentGroup* AddGroupPath(std::string path);
};

int LoadComponentLibrary(const std::string& path);
// The companion shape library of a component library: ".cmp" becomes
// ".shp", a name beginning with "comp" gets "SHAPE" in its place; none else.
std::string ShapeFileNameFor(const std::string& componentPath);
int FindComponentLibrary(const std::string& fileName);
void RemoveComponentLibrary(int index);
// Reads every registered library (the program folder's "Standard.cmp" when
// none is registered); one that fails is reported and dropped. Returns 0.
int EnsureComponentLibraryLoaded();
std::string DefaultComponentLibraryPath();
// Whether a path names the component library the program ships.
bool IsShippedComponentLibrary(const std::string& path);
// The file a library path is read from: the user's copy of the shipped
// library when one was saved, else the path itself.
std::string ComponentLibraryReadPath(const std::string& path);
// The placeholder for "Component Not Found", else the first library (in table
// order) that holds the name.
ComponentDef* FindComponentDef(std::string_view name, const ComponentDef* skip = nullptr,
                               bool passOverShort = false);
// First definition of a kind in table order; none when no library has one.
ComponentDef* FindLibraryComponentOfKind(int kind);
void ClearComponentMarks();
void ClearComponentUseCounts();
// The import wizard's preferred-template marks, in every library and the
// placeholder.
void ClearComponentMatchFlags();
void ClearComponentShapeLinks(const struct Shape* shape);

}  // namespace kv
