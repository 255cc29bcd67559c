/*
 * Keeps the table of loaded component libraries and moves each library between its binary file and
 * memory. A library is first registered by path alone; EnsureComponentLibraryLoaded then reads the
 * registered ones and builds their name indexes. Reading fills a tree of groups and a flat list of
 * definitions, which refer to groups by id and to shapes by name and pointer. Lookup by name tries
 * a library's sorted index, then scans its list, and takes libraries in table order, so an earlier
 * one hides the same name in a later one. Callers hold raw pointers into these lists, valid only
 * while the list keeps the definition.
 */
#include "circuit/component_library.h"

#include <algorithm>

#include "circuit/library_io.h"
#include "circuit/component_kind_table.h"
#include "circuit/library_state.h"
#include "circuit/shape.h"
#include "circuit/shape_library.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kv {

namespace {

constexpr int kMaxGroupLevel = 12;

std::string FileNamePart(std::string_view path) {
  size_t sep = path.find_last_of("/\\");
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// Orders names by their upper-case ASCII form, with a prefix before the longer name. BuildIndex
// and FindInIndex must both use this order, and it must fold letters as FirstByInitial does, or
// names with the same initial would not lie together. Bytes compare as unsigned, so those from
// 0x80 up sort after ASCII.
bool LessNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char x = UpperAscii(a[i]), y = UpperAscii(b[i]);
    if (x != y) return (unsigned char)x < (unsigned char)y;
  }
  return a.size() < b.size();
}

// Reads one group and, recursively, its children. False on a malformed tree
// (truncated data, negative counts, nesting deeper than the editor allows).
bool ReadGroup(LibraryReader& r, ComponentGroup& g, int level) {
  g.Name = r.CountedString();
  g.GroupId = r.I16();
  int children = r.I16();
  g.Level = int16_t(level);
  if (r.failed() || children < 0) return false;
  // A group at level 12 may exist but may not have children, the same limit AddChild keeps. This
  // also bounds the recursion on a damaged file.
  if (children > 0 && level >= kMaxGroupLevel) return false;
  // A group takes at least six bytes, two each for the name length, the id and the child count.
  // With 60 bytes left a count of 11 is refused before any child is allocated, since at most 10
  // could fit.
  if (size_t(children) > r.remaining() / 6) return false;
  for (int i = 0; i < children; ++i) {
    auto child = std::make_unique<ComponentGroup>();
    child->Parent = &g;
    if (!ReadGroup(r, *child, level + 1)) return false;
    g.Children.push_back(std::move(child));
  }
  return true;
}

// Writes parent before children in the field order ReadGroup expects. Levels are not stored; the
// reader derives them from the nesting.
void WriteGroup(LibraryWriter& w, const ComponentGroup& g) {
  w.CountedString(g.Name);
  w.I16(g.GroupId);
  w.I16(int(g.Children.size()));
  for (const auto& c : g.Children) WriteGroup(w, *c);
}

}  // namespace

// Keeps the dot and swaps the last three characters, so "lib/Standard.cmp" gives
// "lib/Standard.shp". Otherwise only the file name is tested, and "lib/comp1.lib" gives
// "lib/SHAPE1.lib". An empty result means the name fits neither pattern.
std::string ShapeFileNameFor(const std::string& componentPath) {
  if (HasExtension(componentPath, ".cmp")) return componentPath.substr(0, componentPath.size() - 3) + "shp";
  size_t sep = componentPath.find_last_of("/\\");
  std::string folder = sep == std::string::npos ? "" : componentPath.substr(0, sep + 1);
  std::string base = componentPath.substr(folder.size());
  if (base.size() >= 4 && platform::EqualsNoCase(std::string_view(base).substr(0, 4), "comp"))
    return folder + "SHAPE" + base.substr(4);
  return {};
}

// Searches depth first, the group itself before its children, so among duplicate ids the first in
// tree order wins.
ComponentGroup* ComponentGroup::FindById(int id) {
  if (GroupId == id) return this;
  for (auto& c : Children)
    if (auto* g = c->FindById(id)) return g;
  return nullptr;
}

ComponentGroup* ComponentGroup::FindByName(std::string_view name) {
  for (auto& c : Children) {
    if (platform::EqualsNoCase(c->Name, name)) return c.get();
    if (auto* g = c->FindByName(name)) return g;
  }
  return nullptr;
}

// With groups A and A/B present, the path "A", "B", "C" returns B and leaves "C" in path. What
// remains is what AddGroupPath has to create; an empty remainder means the whole path exists.
ComponentGroup* ComponentGroup::FindPath(std::string& path) {
  ComponentGroup* g = this;
  while (!path.empty()) {
    size_t nl = path.find('\n');
    std::string head = path.substr(0, nl);
    ComponentGroup* next = nullptr;
    for (auto& c : g->Children)
      if (platform::EqualsNoCase(c->Name, head)) { next = c.get(); break; }
    if (!next) break;
    g = next;
    path = nl == std::string::npos ? std::string() : path.substr(nl + 1);
  }
  return g;
}

ComponentGroup* ComponentGroup::AddChild() {
  if (Level >= kMaxGroupLevel) return nullptr;
  Children.push_back(std::make_unique<ComponentGroup>());
  // The child is owned through a unique_ptr, so this address stays good when Children grows later.
  ComponentGroup* c = Children.back().get();
  c->Parent = this;
  c->Level = int16_t(Level + 1);
  return c;
}

void ComponentGroup::CollectIds(std::vector<int>& out) const {
  out.push_back(GroupId);
  for (const auto& c : Children) c->CollectIds(out);
}

ComponentLibrary::ComponentLibrary() {
  Root.Name = "Component";
  Root.GroupId = -1;
  // Position 0 is a valid index entry, so -1 marks an initial that no name has.
  FirstByInitial.fill(-1);
}

int ComponentLibrary::Read(const std::string& path, bool report) {
  // Taken before the contents are read, so that a change made to the file during or after the read
  // shows up as a different time in Save.
  FileTime = FileTimeOf(path);
  bool old = !HasExtension(path, ".cmp");
  ShapeLibrary* companion = nullptr;
  if (old) {
    // The old layout draws its shapes from a companion shape library.
    const int idx = OpenCompanionShapeLibrary(path);
    if (idx < 0) return 15055;
    companion = Libraries().shapeLibraries[size_t(idx)].get();
  }
  CBinFile file;
  if (int err = file.OpenRead(path.c_str())) return err;
  int result = ReadFrom(file, companion, path, report);
  file.Close();
  return result;
}

// The companion alone decides the layout: null means the current one with a header, non-null the
// old one. The previous contents are dropped first, so a failed read leaves the library partly
// filled, and the caller has to discard it or read again. Index is left empty on success too;
// BuildIndex must follow.
int ComponentLibrary::ReadFrom(CBinFile& file, ShapeLibrary* companion, const std::string& name, bool report) {
  const bool oldLayout = companion != nullptr;
  definitions.clear();
  Index.clear();
  FirstByInitial.fill(-1);
  // The reader asks the file for its position at its first read, not here, so the header that
  // ReadHeader takes directly from the file is still accounted for.
  LibraryReader r(file);
  auto badFormat = [&] {
    if (report) Libraries().Report(5355, "This File is not a recognizable format.\nFile: " + name);
    return 15055;
  };
  auto badVersion = [&] {
    if (report) Libraries().Report(14051, "Can't read the version of " + name + ".");
    return 15055;
  };
  bool pinNameFlag = false;
  if (!oldLayout) {
    int32_t v = 0;
    if (file.ReadHeader("CMP", &v) != 0) return badFormat();
    if (v != 15 && v != 0x70000 && v != 0x7000a) return badVersion();
    Version = uint32_t(v);
  } else {
    uint16_t v = r.U16();
    if (r.failed()) return badFormat();
    if (v != 13 && v != 14) return badVersion();
    Version = v;
    pinNameFlag = r.U16() < 9;
  }
  // ReadGroup overwrites the root's name and id with those from the file. A name the root already
  // had is put back afterwards, and its id is forced to -1 again.
  std::string rootName = Root.Name;
  Root.Children.clear();
  if (!ReadGroup(r, Root, 0)) return badFormat();
  Root.Name = rootName.empty() ? Root.Name : rootName;
  Root.GroupId = -1;
  int count;
  if (oldLayout) {
    int names = r.U16();
    // The old layout has a list of names here that is not kept, but it must be read through to
    // reach the definition count.
    for (int i = 0; i < names && !r.failed(); ++i) r.CountedString();
    count = r.U16();
  } else {
    // Only the low 16 bits count, taken as signed, so a stored 0x8000 becomes -32768 and is
    // refused below.
    count = int16_t(r.U32() & 0xFFFF);
  }
  if (r.failed() || count < 0) return badFormat();
  for (int i = 0; i < count; ++i) {
    auto def = std::make_unique<ComponentDef>();
    Shape* shape = nullptr;
    if (oldLayout) {
      int pos = r.U16();
      // The old layout names a shape by its position in the companion library. Position 0 and
      // positions past the end leave the definition without a shape, and it then gets the
      // placeholder.
      if (companion && pos > 0 && size_t(pos) < companion->shapes.size()) {
        shape = companion->shapes[size_t(pos)].get();
        def->ShapeName = shape->name;
      }
    } else {
      def->ShapeName = r.CountedString();
      shape = FindShape(def->ShapeName);
      if (!shape && companion) shape = companion->FindShape(def->ShapeName);
    }
    def->Kind = r.I16();
    def->Mask = r.U16();
    def->GroupId = r.I16();
    def->Data1 = r.I16();
    def->Data2 = r.I16();
    def->Memo = r.CountedString();
    for (auto& v : def->LabelOffset) v = r.I16();
    int pins = r.I16();
    def->Name = r.CountedString();
    // Each pin has four 16-bit coordinates, eight bytes in all. The check comes before the resize,
    // so a count of 1000 with fewer than 8000 bytes left fails without allocating the pins.
    if (r.failed() || pins < 0 || !r.Need(size_t(pins) * 8)) return badFormat();
    def->Pins.resize(size_t(pins));
    // A definition whose shape is in no library keeps its own shape name
    // (so a later save does not rename it) and is drawn as the placeholder.
    if (shape) def->ShapeRef = shape;
    else def->ShapeRef = MissingShape();
    // The file holds the positions of all pins first and then all label positions, so the two
    // loops cannot be merged.
    for (auto& p : def->Pins) { p.X = r.I16(); p.Y = r.I16(); }
    for (auto& p : def->Pins) { p.LabelX = r.I16(); p.LabelY = r.I16(); }
    // The kind has not been range-checked yet; KindDefinitionType gives 0 for one outside the
    // table, which reads as a definition without pin names of its own.
    bool ownPins = KindDefinitionType(def->Kind) == kDefTypeOwnPins;
    if (pinNameFlag && ownPins) def->Mask |= kMaskPinNames;
    if (ownPins) {
      for (auto& p : def->Pins) {
        int len = r.U16();
        std::string t(size_t(len), '\0');
        if (!r.Bytes(t.data(), size_t(len))) return badFormat();
        // A stored name gets a closing NUL that is not in the file. WriteFile cuts the text to
        // PinTextLength before writing it.
        if (len > 0) {
          t.push_back('\0');
          p.text = std::move(t);
        }
      }
    }
    if (IsAutoMacroShape(shape) && !oldLayout && Version >= 15) {
      for (auto& v : def->AutoRect) v = int16_t(r.I32());
    }
    if (!oldLayout && Version >= 0x70000) {
      def->Power = r.F64();
      def->Cost = r.F64();
      // Version 0x7000a has one more 16-bit value per definition. It is discarded, but skipping
      // the read would shift every following record.
      if (Version == 0x7000a) r.U16();
    }
    if (r.failed()) return badFormat();
    // Dropped only after the whole record has been read, so that the next definition starts at the
    // right byte.
    if (def->Kind < 0 || def->Kind >= kComponentKindCount) continue;  // unknown kind: dropped
    definitions.push_back(std::move(def));
  }
  return 0;
}

// Fields must go out in exactly the order ReadFrom takes them, since the records carry no tags or
// lengths. The version chooses the header value and whether Power and Cost are written: 15 leaves
// them out, 0x70000 includes them.
int ComponentLibrary::WriteFile(const std::string& target, uint32_t version) const {
  LibraryWriter w(target);
  w.file().WriteHeader("CMP", int32_t(version));
  WriteGroup(w, Root);
  w.I32(int32_t(definitions.size()));
  for (const auto& d : definitions) {
    if (IsAutoMacroShape(d->ShapeRef)) w.CountedString("AutoMacro");
    else if (d->ShapeRef && d->ShapeRef != MissingShape()) w.CountedString(d->ShapeRef->name);
    else w.CountedString(d->ShapeName);
    w.I16(d->Kind);
    w.I16(d->Mask);
    w.I16(d->GroupId);
    w.I16(d->Data1);
    w.I16(d->Data2);
    w.CountedString(d->Memo);
    for (auto v : d->LabelOffset) w.I16(v);
    w.I16(d->PinCount());
    w.CountedString(d->Name);
    for (const auto& p : d->Pins) { w.I16(p.X); w.I16(p.Y); }
    for (const auto& p : d->Pins) { w.I16(p.LabelX); w.I16(p.LabelY); }
    if (KindDefinitionType(d->Kind) == kDefTypeOwnPins) {
      for (int i = 0; i < d->PinCount(); ++i)
        w.CountedString(d->Pins[size_t(i)].text.substr(0, size_t(d->PinTextLength(i))));
    }
    if (IsAutoMacroShape(d->ShapeRef))
      for (auto v : d->AutoRect) w.I32(v);
    if (version >= 0x70000) {
      w.F64(d->Power);
      w.F64(d->Cost);
    }
  }
  return w.Commit();
}

// Only a save in the current version compares file times and records the new one; an export in
// another version leaves FileTime alone. The question is skipped when either time is 0, as for a
// file that does not exist yet. A declined overwrite returns 0 with nothing written.
int ComponentLibrary::Save(uint32_t version) {
  if (version == kComponentLibraryVersion) {
    int64_t onDisk = FileTimeOf(Path);
    if (onDisk && FileTime && onDisk != FileTime) {
      if (!Libraries().ConfirmOverwrite(Path)) return 0;
    }
  }
  // Through a temporary file, so that a failed write leaves the library as
  // it was; the caller reports the error.
  if (int err = WriteFile(Path, version)) return err;
  if (version == kComponentLibraryVersion) FileTime = FileTimeOf(Path);
  return 0;
}

// The copy is appended without touching Index, so FindInIndex misses it until the next BuildIndex,
// while the scan in FindByName finds it.
ComponentDef* ComponentLibrary::AddDefinition(const ComponentDef& source) {
  definitions.push_back(std::make_unique<ComponentDef>(source));
  return definitions.back().get();
}

// The stable sort keeps names that differ only in case in list order, so the earlier definition is
// the one found. Index holds plain pointers into definitions and has to be rebuilt when
// definitions are removed.
void ComponentLibrary::BuildIndex() {
  Index.clear();
  FirstByInitial.fill(-1);
  for (auto& d : definitions) Index.push_back(d.get());
  std::stable_sort(Index.begin(), Index.end(),
                   [](const ComponentDef* a, const ComponentDef* b) { return LessNoCase(a->Name, b->Name); });
  // Running backwards lets the lowest position of each initial be stored last. For "and", "Buf",
  // "bus" the entry for B is set to 2 and then to 1. Empty names sort to the front and get no
  // entry.
  for (size_t i = Index.size(); i-- > 0;) {
    if (Index[i]->Name.empty()) continue;
    FirstByInitial[(unsigned char)UpperAscii(Index[i]->Name[0])] = int32_t(i);
  }
}

ComponentDef* ComponentLibrary::FindInIndex(std::string_view name) const {
  if (Index.empty() || name.empty()) return nullptr;
  int first = FirstByInitial[(unsigned char)UpperAscii(name[0])];
  if (first < 0) return nullptr;
  std::string key(name);
  auto it = std::lower_bound(Index.begin() + first, Index.end(), key,
                             [](const ComponentDef* d, const std::string& k) { return LessNoCase(d->Name, k); });
  // lower_bound gives the first name not below the key, which may be a different name, so equality
  // is still tested.
  if (it != Index.end() && platform::EqualsNoCase((*it)->Name, name)) return *it;
  return nullptr;
}

ComponentDef* ComponentLibrary::FindByName(std::string_view name, const ComponentDef* skip,
                                           bool passOverShort) const {
  if (ComponentDef* d = FindInIndex(name)) return d;
  auto usable = [&](const ComponentDef* d) {
    return d != skip && !d->Name.empty() && !(passOverShort && d->Kind == kKindShort);
  };
  // Reached when the index has no match, for instance for a definition added since it was built.
  // An exact spelling anywhere in the list is preferred to an earlier one that differs in case.
  for (const auto& d : definitions)
    if (usable(d.get()) && d->Name == name) return d.get();
  for (const auto& d : definitions)
    if (usable(d.get()) && platform::EqualsNoCase(d->Name, name)) return d.get();
  return nullptr;
}

// Creates whatever part of the path does not exist, giving each new group the lowest free id. With
// ids -1, 0, 1 and 3 in use, two new groups get 2 and 4. If the path goes below level 12 the
// result is null, but the groups made up to there remain.
ComponentGroup* ComponentLibrary::AddGroupPath(std::string path) {
  ComponentGroup* g = Root.FindPath(path);
  std::vector<int> ids;
  Root.CollectIds(ids);
  int next = 0;
  while (!path.empty() && g) {
    size_t nl = path.find('\n');
    std::string head = path.substr(0, nl);
    path = nl == std::string::npos ? std::string() : path.substr(nl + 1);
    while (std::find(ids.begin(), ids.end(), next) != ids.end()) ++next;
    ComponentGroup* c = g->AddChild();
    if (!c) return nullptr;
    c->Name = head;
    c->GroupId = int16_t(next);
    ids.push_back(next);
    g = c;
  }
  return g;
}

// Only registers the path and reads nothing; a path already listed, letter case aside, gives its
// existing index.
int LoadComponentLibrary(const std::string& path) {
  auto& libs = Libraries().componentLibraries;
  for (size_t i = 0; i < libs.size(); ++i)
    if (platform::EqualsNoCase(libs[i]->Path, path)) return int(i);
  libs.push_back(std::make_unique<ComponentLibrary>());
  libs.back()->Path = path.substr(0, platform::kMaxPath);
  libs.back()->OriginalPath = libs.back()->Path;
  return int(libs.size() - 1);
}

// A name without a directory also matches the file name part of a listed path, so "standard.cmp"
// finds "lib/Standard.cmp". The first match in table order wins.
int FindComponentLibrary(const std::string& fileName) {
  auto& libs = Libraries().componentLibraries;
  bool bare = !platform::HasDirectoryPart(fileName);
  for (size_t i = 0; i < libs.size(); ++i) {
    if (platform::EqualsNoCase(libs[i]->Path, fileName)) return int(i);
    if (bare && platform::EqualsNoCase(FileNamePart(libs[i]->Path), fileName)) return int(i);
  }
  return -1;
}

// Frees the library with its definitions and moves later libraries down by one, so indexes and
// definition pointers kept elsewhere must be renewed.
void RemoveComponentLibrary(int index) {
  auto& libs = Libraries().componentLibraries;
  if (index < 0 || size_t(index) >= libs.size()) return;
  libs.erase(libs.begin() + index);
}

std::string DefaultComponentLibraryPath() { return ShippedLibraryPath("Standard.cmp"); }

bool IsShippedComponentLibrary(const std::string& path) { return IsShippedLibrary(path, "Standard.cmp"); }

std::string ComponentLibraryReadPath(const std::string& path) { return LibraryReadPath(path, "Standard.cmp"); }

// Reads each library again even if it was loaded before, which replaces its definitions and ends
// the life of pointers to the old ones.
int EnsureComponentLibraryLoaded() {
  auto& libs = Libraries().componentLibraries;
  // With no library listed in the settings the shipped one is used.
  if (libs.empty()) LoadComponentLibrary(ComponentLibraryReadPath(DefaultComponentLibraryPath()));
  for (size_t i = 0; i < libs.size();) {
    std::string path = libs[i]->Path;
    int err = libs[i]->Read(path, true);
    if (err) {
      // Read was called with reporting on, so ReadFrom has already given the message for its
      // format and version errors (15055).
      if (err != 15055) Libraries().Report(err, "Can't read the component library '" + path + "'.");
      // The next library moves into position i, so i must not advance here.
      libs.erase(libs.begin() + long(i));
      continue;
    }
    libs[i]->BuildIndex();
    ++i;
  }
  return 0;
}

ComponentDef* FindComponentDef(std::string_view name, const ComponentDef* skip, bool passOverShort) {
  if (name.empty()) return nullptr;
  ComponentDef* missing = MissingComponent();
  if (platform::EqualsNoCase(name, "Component Not Found") && missing != skip) return missing;
  for (auto& lib : Libraries().componentLibraries)
    if (ComponentDef* d = lib->FindByName(name, skip, passOverShort)) return d;
  return nullptr;
}

ComponentDef* FindLibraryComponentOfKind(int kind) {
  for (auto& lib : Libraries().componentLibraries)
    for (auto& d : lib->definitions)
      if (d->Kind == kind) return d.get();
  return nullptr;
}

void ClearComponentMarks() {
  for (auto& lib : Libraries().componentLibraries)
    for (auto& d : lib->definitions) d->Mask &= uint16_t(~kMaskWritten);
  MissingComponent()->Mask &= uint16_t(~kMaskWritten);
}

void ClearComponentUseCounts() {
  for (auto& lib : Libraries().componentLibraries)
    for (auto& d : lib->definitions) d->UseCount = 0;
}

void ClearComponentMatchFlags() {
  for (auto& lib : Libraries().componentLibraries)
    for (auto& d : lib->definitions) d->MatchFlag = 0;
  if (ComponentDef* missing = MissingComponent()) missing->MatchFlag = 0;
}

// Keeps definitions from pointing at a shape that is going away. ShapeName is left alone, and
// WriteFile falls back to it when ShapeRef is null.
void ClearComponentShapeLinks(const Shape* shape) {
  for (auto& lib : Libraries().componentLibraries)
    for (auto& d : lib->definitions)
      if (d->ShapeRef == shape) d->ShapeRef = nullptr;
}

}  // namespace kv
