/*
 * Loads, saves and looks up shape libraries kept in the table Libraries().shapeLibraries. Reading
 * parses a file of version 7 to 11, rewrites older records into the current packed forms and then
 * links nested references by name. A library read in an old version must next go through
 * ConvertOldFormat, which gives it a new path or takes it out of the table. Links and component
 * definitions hold plain Shape pointers, so removing a library unlinks the definitions first and
 * resolves the remaining libraries afterwards.
 */
#include "circuit/shape_library.h"

#include <algorithm>
#include <cstring>

#include "circuit/library_io.h"
#include "circuit/component_def.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/window_types.h"

namespace kv {

namespace {

void PutI16(std::vector<uint8_t>& v, int x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
void PutI32(std::vector<uint8_t>& v, int32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(uint32_t(x) >> (8 * i)));
}

}  // namespace

// The first match in file order wins and case is ignored, so a later shape of the same name is
// hidden. The two reserved names are answered before the search, so a stored shape cannot take
// them over.
Shape* ShapeLibrary::FindShape(std::string_view name) const {
  if (name.empty()) return nullptr;
  if (platform::EqualsNoCase(name, "AUTOMACRO")) return AutoMacroShape();
  if (platform::EqualsNoCase(name, "Shape not Found")) return MissingShape();
  for (const auto& s : shapes)
    if (platform::EqualsNoCase(s->name, name)) return s.get();
  return nullptr;
}

Shape* ShapeLibrary::AddShape(std::string_view name) {
  shapes.push_back(std::make_unique<Shape>());
  shapes.back()->name = std::string(name);
  return shapes.back().get();
}

void ShapeLibrary::ClearUseMarks() {
  for (auto& s : shapes) s->useMark = false;
}

// The file time is taken before the open, so a change made while reading shows up as a difference
// in SaveFile. A name without the .shp extension is read in the headerless layout. An open error
// is returned without a message; LoadShapeLibrary reports any code but 15055.
int ShapeLibrary::Read(const std::string& filePath, bool report) {
  shapes.clear();
  fileTime = FileTimeOf(filePath);
  CBinFile file;
  if (int err = file.OpenRead(filePath.c_str())) return err;
  int result = ReadFrom(file, !HasExtension(filePath, ".shp"), filePath, report);
  file.Close();
  return result;
}

// A failure part way leaves the shapes read so far in the library, so the caller has to discard it
// on a nonzero result, as LoadShapeLibraries and OpenCompanionShapeLibrary do.
int ShapeLibrary::ReadFrom(CBinFile& file, bool headerless, const std::string& name, bool report) {
  shapes.clear();
  LibraryReader r(file);
  auto badFormat = [&] {
    if (report) Libraries().Report(5355, "This File is not a recognizable format.\nFile: " + name);
    return 15055;
  };
  auto badVersion = [&] {
    if (report) Libraries().Report(14051, "Can't read the version of " + name + ".");
    return 15055;
  };
  int count = 0;
  std::vector<Shape*> indexTable;
  if (!headerless) {
    int32_t v = 0;
    if (file.ReadHeader("SHP", &v) != 0) return badFormat();
    if (v < 9 || v > 11) return badVersion();
    version = uint32_t(v);
    count = r.I32();
  } else {
    uint16_t v = r.U16();
    if (r.failed()) return badFormat();
    if (v != 7 && v != 8) return badVersion();
    version = v;
    count = r.I16();
    int indexSize = r.I16();
    if (indexSize < 0 || r.failed()) return badFormat();
    // Version 7 gets one slot more: an index size of 40 gives slots 0 to 40 there, and 0 to 39 in
    // version 8.
    indexTable.assign(size_t(indexSize + (v == 7 ? 1 : 0)), nullptr);
  }
  if (r.failed()) return badFormat();
  // A shape record needs at least 24 bytes, so a count the data cannot hold
  // is refused before anything is allocated for it.
  if (count < 0 || size_t(count) > r.remaining() / 24 + 1) return badFormat();
  for (int i = 0; i < count; ++i) {
    int index = 1;
    if (headerless) index = r.I16();
    std::string shapeName = version >= 11 ? r.CountedString() : r.FixedString(16);
    ShapeRect rect;
    rect.left = r.I32(); rect.top = r.I32(); rect.right = r.I32(); rect.bottom = r.I32();
    int32_t length = r.I32();
    // The length is checked against the remaining data before the resize, so a damaged length is
    // not allocated. Zero or less gives a shape without records.
    if (r.failed() || (length > 0 && !r.Need(size_t(length)))) return badFormat();
    auto shape = std::make_unique<Shape>();
    shape->name = std::move(shapeName);
    shape->bounds = rect;
    if (length > 0) {
      shape->data.resize(size_t(length));
      r.Bytes(shape->data.data(), size_t(length));
    }
    if (headerless) {
      if (index <= 0) continue;  // read, then dropped
      if (size_t(index) < indexTable.size()) indexTable[size_t(index)] = shape.get();
    }
    shapes.push_back(std::move(shape));
  }
  if (r.failed()) return badFormat();

  // Old records: texts without a face name and nested shapes by index or by a
  // short name become the current forms.
  if (version < 11) {
    // This pass waits until the shapes are all read, because a reference by number may point to a
    // shape later in the file. The version field keeps its old value, which is how
    // ConvertOldFormat knows that the library still has to be saved anew.
    for (auto& s : shapes) {
      std::vector<uint8_t> out;
      int n = 0;
      bool ok = ForEachShapeRecord(s->data, [&](const ShapeRecord& rec) {
        std::vector<uint8_t> payload(rec.payload, rec.payload + rec.size);
        int16_t kind = rec.kind;
        // The 32 zero-padded bytes of the face name go in at offset 22 and push the text from
        // there to offset 54; a 30-byte payload becomes 62 bytes.
        if (kind == kObjText && version < 10 && payload.size() >= 22) {
          char face[32] = "Arial";
          payload.insert(payload.begin() + kTextFaceOffset, face, face + 32);
        } else if (kind >= 0 && payload.size() < size_t(kShapeRefPayload)) {
          std::string target;
          if (payload.size() == 12 && !indexTable.empty()) {
            if (size_t(kind) < indexTable.size() && indexTable[size_t(kind)])
              target = indexTable[size_t(kind)]->name;
          } else if (payload.size() == 32) {
            char nm[23] = {};
            std::memcpy(nm, payload.data() + 10, 22);
            target = nm;
          } else if (payload.size() < 12) {
            return true;  // unreadable reference: dropped
          }
          // The first 10 bytes, position and orientation, are common to the old and new forms. The
          // zero fill supplies pad, link and the name's terminator, since at most 51 name bytes
          // are copied.
          std::vector<uint8_t> ref(payload.begin(), payload.begin() + 10);
          ref.resize(kShapeRefPayload, 0);
          std::memcpy(ref.data() + 16, target.data(), std::min<size_t>(target.size(), kShapeRefNameSize - 1));
          payload = std::move(ref);
          kind = kShapeRef;
        } else if (kind >= 0) {
          kind = kShapeRef;  // already the full reference form
        }
        PutI16(out, kind);
        PutI16(out, rec.flags);
        PutI32(out, int32_t(payload.size()));
        out.insert(out.end(), payload.begin(), payload.end());
        ++n;
        return true;
      });
      if (!ok) return badFormat();
      if (n == 0) {
        s->data.clear();
      } else {
        std::vector<uint8_t> data;
        PutI16(data, n);
        data.insert(data.end(), out.begin(), out.end());
        s->data = std::move(data);
      }
    }
  }
  ResolveShapeRefs();
  return 0;
}

// Rebuilds each link list from the names in the records, so it can be run again after the records
// or the shapes change. The lookup is the member FindShape, so a nested reference is linked within
// its own library. Unknown names and the two reserved shapes get no link.
void ShapeLibrary::ResolveShapeRefs() {
  for (auto& s : shapes) {
    s->links.clear();
    ForEachShapeRecord(s->data, [&](const ShapeRecord& rec) {
      if (rec.kind == kShapeRef && rec.size >= kShapeRefPayload) {
        char nm[kShapeRefNameSize + 1] = {};
        std::memcpy(nm, rec.payload + 16, kShapeRefNameSize);
        Shape* target = FindShape(nm);
        if (target && !IsAutoMacroShape(target) && target != MissingShape())
          s->links.push_back({rec.offset, target});
      }
      return true;
    });
  }
}

int ShapeLibrary::WriteFile(const std::string& target) const {
  LibraryWriter w(target);
  w.file().WriteHeader("SHP", int32_t(kShapeLibraryVersion));
  w.I32(int32_t(shapes.size()));
  for (const auto& s : shapes) {
    w.CountedString(s->name);
    w.I32(s->bounds.left); w.I32(s->bounds.top); w.I32(s->bounds.right); w.I32(s->bounds.bottom);
    w.I32(int32_t(s->data.size()));
    if (!s->data.empty()) w.Bytes(s->data.data(), s->data.size());
  }
  return w.Commit();
}

int ShapeLibrary::SaveFile() {
  int64_t onDisk = FileTimeOf(path);
  // A time of zero on either side skips the question; ConvertOldFormat relies on this when it sets
  // fileTime to zero.
  if (onDisk && fileTime && onDisk != fileTime) {
    if (!Libraries().ConfirmOverwrite(path)) return 0;
  }
  // Written through a temporary file: a failed write never leaves a
  // half-written library, and it is reported, never taken for success.
  int err = WriteFile(path);
  if (err) {
    Libraries().Report(err, "Can't write the shape library '" + path + "'.");
    return 15055;
  }
  fileTime = FileTimeOf(path);
  version = kShapeLibraryVersion;
  return 0;
}

// The index must be this library's own place in the table. When the user declines,
// RemoveShapeLibrary destroys this object, so neither the rest of the method nor the caller may
// touch it after 15055.
int ShapeLibrary::ConvertOldFormat(int index) {
  if (version >= kShapeLibraryVersion) return 0;
  LibraryState& state = Libraries();
  std::string chosen;
  if (state.Ask(platform::MB_OKCANCEL | platform::MB_ICONWARNING,
                "An old file,'" + path + "', has been loaded.\n It must be saved with a different file name before "
                "continuing.") == platform::IDOK &&
      state.chooseFile) {
    std::string base = path.substr(path.find_last_of("/\\") + 1);
    if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
    std::string title = "Save Shape File As";
    std::string proposed = ProgramFilePath(base + ".SHP");
    // Asks again until the dialog is cancelled or the name is not in the table. This library is
    // still listed under its old path, so its own name is refused too.
    for (;;) {
      chosen = state.chooseFile(false, title, kShapeFileFilter, proposed);
      if (chosen.empty() || FindShapeLibraryIndex(chosen) < 0) break;
      title = "File has already been loaded enter a new name";
      proposed = chosen;
    }
  }
  if (chosen.empty()) {
    RemoveShapeLibrary(index);
    return 15055;
  }
  path = chosen;
  fileTime = 0;
  SaveFile();
  return 0;
}

int AddShapeLibrary(const std::string& path) {
  auto& libs = Libraries().shapeLibraries;
  for (size_t i = 0; i < libs.size(); ++i)
    if (platform::EqualsNoCase(libs[i]->path, path)) return int(i);
  libs.push_back(std::make_unique<ShapeLibrary>());
  libs.back()->path = path;
  return int(libs.size() - 1);
}

int FindShapeLibraryIndex(const std::string& path) {
  if (path.empty()) return -1;
  auto& libs = Libraries().shapeLibraries;
  for (size_t i = 0; i < libs.size(); ++i)
    if (platform::EqualsNoCase(libs[i]->path, path)) return int(i);
  return -1;
}

// The definitions are unlinked while the shapes still exist; after the erase their pointers would
// dangle. Later indices drop by one.
void RemoveShapeLibrary(int index) {
  auto& libs = Libraries().shapeLibraries;
  if (index < 0 || size_t(index) >= libs.size()) return;
  // Definitions and other libraries' references must not keep links into it.
  for (auto& shape : libs[size_t(index)]->shapes) ClearComponentShapeLinks(shape.get());
  libs.erase(libs.begin() + index);
  for (auto& lib : libs) lib->ResolveShapeRefs();
}

// Libraries are searched in table order, so the first one holding the name wins. The reserved
// names are tested here as well, so that they are found while the table is empty.
Shape* FindShape(std::string_view name) {
  if (name.empty()) return nullptr;
  if (platform::EqualsNoCase(name, "AUTOMACRO")) return AutoMacroShape();
  if (platform::EqualsNoCase(name, "Shape not Found")) return MissingShape();
  for (auto& lib : Libraries().shapeLibraries)
    if (Shape* s = lib->FindShape(name)) return s;
  return nullptr;
}

Shape* FindShapeByImportName(std::string_view name) {
  for (auto& lib : Libraries().shapeLibraries)
    for (auto& s : lib->shapes)
      if (!s->importName.empty() && platform::EqualsNoCase(s->importName, name)) return s.get();
  return nullptr;
}

void FreeShapeTexts() {
  for (auto& lib : Libraries().shapeLibraries)
    for (auto& s : lib->shapes) s->importName.clear();
}

std::string DefaultShapeLibraryPath() { return ShippedLibraryPath("Standard.shp"); }

int LoadShapeLibrary(int index) {
  auto& libs = Libraries().shapeLibraries;
  ShapeLibrary& lib = *libs[size_t(index)];
  const std::string path = lib.path;
  if (int err = lib.Read(path, true)) {
    if (err != 15055) Libraries().Report(err, "Can't read the shape library '" + path + "'.");
    return err;
  }
  return lib.ConvertOldFormat(index);
}

int LoadShapeLibraries() {
  auto& libs = Libraries().shapeLibraries;
  // The user's copy of the shipped library, once saved, is read in its place.
  if (libs.empty()) AddShapeLibrary(LibraryReadPath(DefaultShapeLibraryPath(), "Standard.shp"));
  for (size_t i = 0; i < libs.size();) {
    // The size tells whether ConvertOldFormat has already removed the library. Either way the next
    // one slides into slot i, so i advances on success alone.
    const size_t before = libs.size();
    if (LoadShapeLibrary(int(i)) != 0) {
      // (A declined conversion has removed it already.)
      if (libs.size() == before) RemoveShapeLibrary(int(i));
      continue;
    }
    ++i;
  }
  return 0;
}

int OpenCompanionShapeLibrary(const std::string& componentPath) {
  LibraryState& state = Libraries();
  // Read and converted: the index; -1 when it cannot be read (the table as
  // it was), -2 when the user would not save an old one under a new name.
  auto load = [&](const std::string& path) {
    if (int known = FindShapeLibraryIndex(path); known >= 0) return known;
    const int index = AddShapeLibrary(path);
    if (index < 0) return -1;
    if (state.shapeLibraries[size_t(index)]->Read(path, true) != 0) {
      RemoveShapeLibrary(index);
      return -1;
    }
    return state.shapeLibraries[size_t(index)]->ConvertOldFormat(index) == 0 ? index : -2;
  };
  const std::string companion = ShapeFileNameFor(componentPath);
  if (!companion.empty() && (FindShapeLibraryIndex(companion) >= 0 || platform::FileExists(companion) == 0)) {
    const int index = load(companion);
    // An unreadable companion gives -1 and falls through to the dialog. A declined conversion
    // gives -2, which ends the search and is returned to the caller as -1.
    if (index != -1) return std::max(index, -1);
  }
  // No companion, or one that cannot be read: the user finds it.
  if (!state.chooseFile) return -1;
  const std::string chosen = state.chooseFile(true, "Open Shape", kOpenShapeFileFilter, ProgramFilePath(""));
  return chosen.empty() ? -1 : std::max(load(chosen), -1);
}

void RelinkComponentShapes() {
  std::string text;
  int misses = 0;
  for (auto& lib : Libraries().componentLibraries) {
    for (auto& def : lib->definitions) {
      // An empty shape name counts as a miss, since FindShape gives null for it.
      Shape* s = FindShape(def->ShapeName);
      // A missing shape keeps the definition's shape name; it is drawn as
      // the placeholder until the shape exists again.
      def->ShapeRef = s ? s : MissingShape();
      if (!s) {
        if (misses < 6) {
          if (!text.empty()) text += "\n";
          text += "Warning a Component " + def->Name + " uses shape " + def->ShapeName +
                  " which does not exist.";
        }
        ++misses;
      }
    }
  }
  if (misses) Libraries().Report(0, text, true);
}

}  // namespace kv
