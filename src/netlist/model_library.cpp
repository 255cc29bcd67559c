/*
 * Finds models, subcircuits, macros and parameter statements in library files through an index, so
 * a search reads only the statements it needs. SearchLibraries walks list 0 of the circuit's
 * library lists and gets an index image for each existing library from LoadIndex, which takes a
 * stored index file or has BuildLibraryIndex scan the library and those it includes, with list 1
 * as its work list. Record order carries meaning: a file record stands before the records of what
 * that file holds, and readers remember the last one seen. The stamps in the file records decide
 * whether an index still holds, and a changed file leads to one rebuild.
 */
#include "netlist/model_library.h"
#include "core/file_paths.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/safe_save.h"
#include "core/text_helpers.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "netlist/binary_library.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/netlist_text.h"
#include "netlist/parameter_limits.h"
#include "platform/files.h"
#include "platform/window_types.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

namespace kv {

namespace {

// 64 MiB. ReadFileBytes refuses a larger file, and LoadIndex then treats that index as absent.
constexpr size_t kMaxIndexFile = 64u << 20;

// Low byte first whatever the machine's own order, as Parse puts the numbers together again:
// 0x1234 is stored as 34 12.
void PutI16(std::vector<uint8_t>& b, int16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(uint16_t(v) >> 8)); }
void PutI32(std::vector<uint8_t>& b, int32_t v) {
  uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(u >> (8 * i)));
}
// The length takes 16 bits and Parse refuses a negative one, so a text has to stay within 32767
// bytes.
void PutText(std::vector<uint8_t>& b, const std::string& s) {
  PutI16(b, int16_t(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

// The part after the last dot of the file name, without the dot. A dot in a folder name does not
// count: "a/b.lbr" gives "lbr", "lib.d/parts" gives an empty string.
std::string Extension(const std::string& path) {
  size_t dot = path.find_last_of('.');
  size_t slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

// What a file record says of its file: time in seconds and nanoseconds,
// and size. Any difference makes the index stale.
struct FileStamp {
  int32_t time = 0, timeNs = 0, size = 0;
  bool operator==(const FileStamp&) const = default;
};

// A file that is missing or cannot be examined gets the zero stamp, so the stamp recorded while it
// existed no longer matches. The size keeps its low 32 bits and may turn negative, which does no
// harm because stamps are only compared for equality.
FileStamp StampOf(const std::string& path) {
  platform::FileStatus st;
  if (platform::GetFileStatus(path, st) || !st.exists) return {};
  return {int32_t(st.modTime), int32_t(st.modTimeNs), int32_t(uint32_t(uint64_t(st.size)))};
}

FileStamp StampOf(const IndexRecord& r) { return {r.time, r.timeNs, r.size}; }

// Row, position and line are -1, since they describe statements inside a file and not the file.
IndexRecord FileRecord(uint8_t kind, const std::string& path) {
  const FileStamp stamp = StampOf(path);
  IndexRecord r{kind, stamp.time, path, 0, -1, -1, -1};
  r.timeNs = stamp.timeNs;
  r.size = stamp.size;
  return r;
}

bool IsFileCurrent(const IndexRecord& r) { return StampOf(r.text) == StampOf(r); }

// True only when the whole file was read; after false, the contents of out must not be used. An
// empty file succeeds here and is refused later by Parse.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out) {
  std::FILE* f = platform::OpenFile(path, "rb");
  if (!f) return false;
  int64_t size = platform::GetOpenFileLength(f);
  // A negative length means the length could not be found; it is tested first because the cast
  // would turn it into a huge number.
  if (size < 0 || size_t(size) > kMaxIndexFile) {
    std::fclose(f);
    return false;
  }
  out.resize(size_t(size));
  size_t got = size ? std::fread(out.data(), 1, size_t(size), f) : 0;
  std::fclose(f);
  return got == size_t(size);
}

// Writes the whole file through a temporary name and a rename.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temp;
  if (CreateSaveTemporary(path, temp) != 0) return false;
  std::FILE* f = platform::OpenFile(temp, "wb");
  if (!f) {
    platform::RemoveFile(temp);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered data may reach the disk only at the close, so its result counts too. The close stands
  // on the left of && so that it runs even after a failed write.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    platform::RemoveFile(temp);
    return false;
  }
  // Until this step an existing index at path is untouched, so the failures above leave the old
  // one in place.
  return ReplaceWithSavedFile(temp, path, false) == 0;
}

}  // namespace

namespace {

// The circuit is named by its path, or by its file name alone (a text
// window's title).
bool IsCircuitItself(const NetlistCircuit& c, const std::string& path) {
  if (platform::EqualsNoCase(path, c.title)) return true;
  // A title with a folder was already compared in full above; only a bare name goes on, so
  // "amp.cir" matches "/work/amp.cir".
  if (c.title.empty() || platform::HasDirectoryPart(c.title)) return false;
  const size_t slash = path.find_last_of("/\\");
  return platform::EqualsNoCase(slash == std::string::npos ? path : path.substr(slash + 1), c.title);
}

}  // namespace

// Returns 0 when the file on disk may be read, 15055 when the user declines to save or the save
// fails.
int CheckLibrarySaved(const NetlistCircuit& c, const std::string& path) {
  // A library edited in a window and not yet saved would be indexed (and
  // its models read) from the stale file: the designer saves it first, or
  // the build stops. The circuit being built reads its own window's text.
  void* view = FindOpenDocument(path.c_str());
  if (!view || IsCircuitItself(c, path)) return 0;
  const DocumentListHooks& h = GetDocumentListHooks();
  // Without an isModified hook the document counts as unmodified.
  if (!h.isModified || !h.isModified(view)) return 0;
  if (ReportMessage("SE", platform::MB_OKCANCEL | platform::MB_ICONQUESTION, 10879, path.c_str()) != platform::IDOK)
    return 15055;
  // A missing save hook counts as a failed save, so the build stops and does not read the older
  // file.
  return h.saveDocument && h.saveDocument(view) == 0 ? 0 : 15055;
}

// The match works in one direction: wanted 3 accepts a stored 34, but wanted 34 accepts only 34.
// Callers must pass the wanted type first.
bool IsModelTypeMatch(int wanted, int stored) {
  if (wanted == 3 && (stored == 32 || stored == 34 || stored == 36)) return true;
  if (wanted == 16 && (stored == 33 || stored == 35 || stored == 37)) return true;
  return wanted == stored;
}

// The library's extension becomes part of the name, so "/lib/diode.lib" gives "/lib/diode_lib.INX"
// and a diode.txt beside it gets a different index.
std::string MakeIndexFileName(const std::string& libraryPath) {
  std::string path = platform::NormalizeSeparators(libraryPath);
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = file.find_last_of('.');
  if (dot != std::string::npos) file = file.substr(0, dot) + "_" + file.substr(dot + 1);
  return folder + file + ".INX";
}

std::string FallbackIndexFileName(const std::string& libraryPath) {
  std::string absolute = platform::MakeAbsolutePath(libraryPath);
  // FNV-1a of the library's full path keeps same-named libraries apart.
  uint32_t h = 2166136261u;
  for (char c : absolute) h = (h ^ uint8_t(c)) * 16777619u;
  std::string base = MakeIndexFileName(absolute);
  size_t slash = base.find_last_of('/');
  std::string file = slash == std::string::npos ? base : base.substr(slash + 1);
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "_%08X", h);
  // MakeIndexFileName ends its result with the four characters ".INX", so this puts the hash
  // before them: "diode_lib.INX" becomes, for example, "diode_lib_1A2B3C4D.INX".
  file.insert(file.size() - 4, suffix);
  return platform::JoinPath(platform::JoinPath(platform::WritableProgramFolder(), "index"), file);
}

// Reads what Serialize writes, field by field, so a change to one needs the same change in the
// other. After false, records may hold part of the file and must not be used.
bool IndexImage::Parse(const std::vector<uint8_t>& b) {
  records.clear();
  size_t pos = 0;
  bool bad = false;
  // A read past the end sets bad, which stays set: later reads give zero or empty values, so the
  // loop needs to test it only once per record.
  auto take = [&](size_t n) -> const uint8_t* {
    if (bad || pos + n > b.size()) {
      bad = true;
      return nullptr;
    }
    const uint8_t* p = b.data() + pos;
    pos += n;
    return p;
  };
  auto i16 = [&]() -> int16_t { const uint8_t* p = take(2); return p ? int16_t(p[0] | (p[1] << 8)) : 0; };
  auto i32 = [&]() -> int32_t {
    const uint8_t* p = take(4);
    return p ? int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24)) : 0;
  };
  auto text = [&]() -> std::string {
    int16_t n = i16();
    if (n < 0) { bad = true; return {}; }
    const uint8_t* p = take(size_t(n));
    return p ? std::string(reinterpret_cast<const char*>(p), size_t(n)) : std::string();
  };
  // An index of another format is refused, which makes LoadIndex try its next candidate or build
  // anew.
  if (i16() != kIndexFormatComplete) return false;
  int32_t count = i32();
  if (count < 0) return false;
  bool binaryFile = false;
  for (int32_t k = 0; k < count && !bad; ++k) {
    const uint8_t* kind = take(1);
    if (!kind) break;
    IndexRecord r;
    r.kind = *kind;
    switch (r.kind) {
      case kIndexCircuitFile: case kIndexTextFile: case kIndexBinaryLibrary: {
        r.time = i32();
        r.timeNs = i32();
        r.size = i32();
        r.text = text();
        take(1);
        r.flag = 0;
        // Holds for the model records that follow, up to the next file record. Models of a binary
        // library have no position or line in the index, because they are looked up by name.
        binaryFile = r.kind == kIndexBinaryLibrary;
        break;
      }
      case kIndexModel: {
        r.text = text();
        const uint8_t* row = take(1);
        r.row = row ? *row : -1;
        if (!binaryFile) {
          r.position = i32();
          r.line = i32();
        }
        break;
      }
      case kIndexSubckt: case kIndexMacro:
        r.text = text();
        r.position = i32();
        r.line = i32();
        break;
      case kIndexParam:
        r.position = i32();
        r.line = i32();
        break;
      // Records carry no length, so an unknown kind cannot be skipped and ends the read.
      default:
        return false;
    }
    records.push_back(std::move(r));
  }
  // The first record has to name a file, as the records after it take their file from it.
  return !bad && !records.empty() && records[0].kind <= kIndexBinaryLibrary;
}

std::vector<uint8_t> IndexImage::Serialize(int16_t format) const {
  std::vector<uint8_t> b;
  PutI16(b, format);
  PutI32(b, int32_t(records.size()));
  bool binaryFile = false;
  for (const IndexRecord& r : records) {
    b.push_back(r.kind);
    switch (r.kind) {
      case kIndexCircuitFile: case kIndexTextFile: case kIndexBinaryLibrary:
        PutI32(b, r.time);
        PutI32(b, r.timeNs);
        PutI32(b, r.size);
        PutText(b, r.text);
        // Parse skips this byte. The flag is not stored; LoadIndex sets it after reading.
        b.push_back(0);
        binaryFile = r.kind == kIndexBinaryLibrary;
        break;
      case kIndexModel:
        PutText(b, r.text);
        b.push_back(uint8_t(r.row));
        if (!binaryFile) {
          PutI32(b, r.position);
          PutI32(b, r.line);
        }
        break;
      case kIndexSubckt: case kIndexMacro:
        PutText(b, r.text);
        PutI32(b, r.position);
        PutI32(b, r.line);
        break;
      case kIndexParam:
        PutI32(b, r.position);
        PutI32(b, r.line);
        break;
    }
  }
  return b;
}

// Gives the index of the library in the list and adds it when absent, so it returns 0 in either
// case. With searchAll the lists before this one are searched too, and the index then counts
// within the list that held the match. A new entry has no image until a search loads one.
int NetlistCircuit::FindLoadedLibrary(const std::string& name, int list, int* index, bool searchAll) {
  std::string path = MakeLibraryFileName(name);
  for (int l = searchAll ? 0 : list; l <= list; ++l)
    for (size_t i = 0; i < libraryLists[l].size(); ++i)
      if (platform::EqualsNoCase(libraryLists[l][i].path, path)) {
        *index = int(i);
        return 0;
      }
  libraryLists[list].push_back({path, nullptr});
  *index = int(libraryLists[list].size()) - 1;
  return 0;
}

int NetlistCircuit::AddMasterLibraries() {
  int index = 0;
  int r = FindLoadedLibrary("", 0, &index, false);
  const std::string user = UserMasterLibraryPath();
  // FileExists returns 0 for a file that exists, so the user's library is added only when there is
  // one.
  if (r == 0 && platform::FileExists(user) == 0) r = FindLoadedLibrary(user, 0, &index, false);
  return r;
}

// The list owns its images; pointers into them are invalid after this call.
void NetlistCircuit::FreeLibraryList(int list) {
  for (auto& e : libraryLists[list]) delete e.image;
  libraryLists[list].clear();
}

namespace {

// Builds the records of one library and the libraries it includes.
int BuildIndexRecords(NetlistCircuit& c, const std::string& library, IndexImage& image) {
  c.FreeLibraryList(1);
  c.libraryLists[1].push_back({library, nullptr});
  // FindLoadedLibrary appends included libraries to this list while it is walked, so the loop goes
  // by index and copies the path; a reference could dangle when the vector grows. As a known path
  // is not added again, two libraries that include each other are scanned once each.
  for (size_t li = 0; li < c.libraryLists[1].size(); ++li) {
    std::string path = c.libraryLists[1][li].path;
    if (CheckLibrarySaved(c, path)) return 15055;
    // Stamped before the text is read: a change made during the scan then differs from the record
    // and makes the index stale.
    IndexRecord fileRecord = FileRecord(kIndexTextFile, path);
    std::string ext = AsciiUpperString(Extension(path));
    // A file with this extension that fails the probe is scanned as text.
    if (ext == "LBR" && ProbeLibraryFile(path)) {
      BinaryModelLibrary lib;
      if (int r = lib.LoadLibrary(path, false)) return r;
      image.records.push_back(FileRecord(kIndexBinaryLibrary, path));
      // Names are put in upper case because SearchLibraries compares them with exact case.
      // Nameless models are left out.
      for (const auto& m : lib.models)
        if (m.name[0]) image.records.push_back({kIndexModel, 0, AsciiUpperString(m.name), 0, m.row, -1, -1});
      continue;
    }
    SpiceSource source;
    if (int r = source.OpenFile(path)) {
      DeliverFileMessage(r == 16002 ? 15022 : r == kErrnoBase + platform::kErrNotRegularFile ? kMsgNotRegularFile : 15007,
                         path);
      return 15055;
    }
    // Added ahead of the file's statements, which belong to the file record before them.
    image.records.push_back(fileRecord);
    // The number of .SUBCKT statements still open. Models and parameters are indexed only at depth
    // 0, since those inside a subcircuit belong to it; macros are indexed at any depth.
    int depth = 0;
    SpiceStatement s;
    while (source.Read(s)) {
      const std::string& t = s.text;
      if (t.empty() || t[0] != '.') continue;
      if (MatchDotKeywordExact(t.c_str(), kDotLibrary)) {
        // The match returns the keyword's length, so the rest of the statement is the library
        // name. It is resolved against the folder of the file being scanned, which may differ from
        // that of the top library.
        size_t n = size_t(MatchDotKeywordExact(t.c_str(), kDotLibrary));
        std::string name = MakeLibraryFileName(t.substr(n), c.FolderOf(path));
        // The stored text keeps the file's own spelling; the path is resolved.
        int idx = 0;
        c.FindLoadedLibrary(name, 1, &idx, false);
      } else if (MatchDotKeywordExact(t.c_str(), kDotModel)) {
        if (depth != 0) continue;
        ModelHeader h;
        int fault = SplitModelHeader(t, h, true);
        if (fault) {
          // Reported with the library as source, as a statement error.
          c.AddModelStatement(t, 1, s.line, kModelFromTextFile, 0, path);
          return 15055;
        }
        // A row set by the model's level takes precedence over the plain one; SearchLibraries
        // applies the same choice when it checks the statement it has read.
        image.records.push_back({kIndexModel, 0, h.name, 0, h.levelRow >= 0 ? h.levelRow : h.row,
                                 int32_t(s.position), s.line});
      } else if (t.compare(0, 8, ".SUBCKT ") == 0) {
        // Only the outermost subcircuit gets a record. In ".SUBCKT OPAMP 1 2" the name starts at 8
        // and the next blank is at 13, which gives "OPAMP".
        if (++depth == 1) {
          size_t a = t.find_first_not_of(' ', 8);
          size_t b = a == std::string::npos ? a : t.find(' ', a);
          std::string name = a == std::string::npos ? "" : t.substr(a, b == std::string::npos ? b : b - a);
          image.records.push_back({kIndexSubckt, 0, name, 0, -1, int32_t(s.position), s.line});
        }
      } else if (t.compare(0, 6, ".ENDS ") == 0 || t == ".ENDS") {
        // An .ENDS with no open .SUBCKT stops the whole index, as the depth could no longer tell
        // what lies outside a subcircuit.
        if (--depth < 0) {
          NetlistMessage m;
          m.id = 10931;
          m.text = FormatNetlistMessage(10931);
          m.details.push_back({"File:", path});
          m.details.push_back({"Text:", t});
          // Lines are counted from 0 inside the program and shown from 1.
          m.details.push_back({"Line:", std::to_string(s.line + 1)});
          DeliverNetlistMessage(std::move(m));
          return 15055;
        }
      } else if (MatchDotKeywordExact(t.c_str(), kDotMacro)) {
        size_t a = t.find_first_not_of(' ', 6);
        size_t b = a == std::string::npos ? a : t.find_first_of(" (", a);
        std::string name = a == std::string::npos ? "" : t.substr(a, b == std::string::npos ? b : b - a);
        // The position lies behind the name, not at the statement's start: ".MACRO " takes 7
        // characters, so with the name AMP it is 10 further on. A search that reads from there
        // gets what follows the name.
        image.records.push_back({kIndexMacro, 0, name, 0, -1, int32_t(s.position + 7 + long(name.size())), s.line});
      } else if (depth == 0 && MatchDotKeywordExact(t.c_str(), kDotParam)) {
        // Parameter records have no name; a parameter search processes them one after another.
        image.records.push_back({kIndexParam, 0, "", 0, -1, int32_t(s.position), s.line});
      }
    }
  }
  c.FreeLibraryList(1);
  return 0;
}

}  // namespace

// Needs a path with a folder and an existing file. Returns 0 or 15055; a caller that passes built
// gets the index even when it cannot be stored.
int NetlistCircuit::BuildLibraryIndex(const std::string& libraryPath, IndexImage* built) {
  if (!platform::HasDirectoryPart(libraryPath) || platform::FileExists(libraryPath) != 0) {
    DeliverFileMessage(15022, libraryPath);
    return 15055;
  }
  IndexImage image;
  int r = BuildIndexRecords(*this, libraryPath, image);
  // An error return leaves the scan's list filled, so it is emptied here for that case too.
  FreeLibraryList(1);
  if (r) return 15055;
  if (built) *built = image;
  std::vector<uint8_t> bytes = image.Serialize(kIndexFormatComplete);
  // Beside the library when its folder takes it, else in the writable
  // program folder; the library file itself is never written. A library
  // the user may not change (read-only file or folder), and one the program
  // ships in an installation (whoever runs it, root too), gets its index in
  // the program's own writable folder, never a file beside it.
  std::string beside = MakeIndexFileName(libraryPath);
  std::string folder = beside.substr(0, beside.find_last_of('/') == std::string::npos ? 0 : beside.find_last_of('/'));
  // For a library directly under the root the folder is empty; its test is skipped and the write
  // itself decides.
  bool mayWriteBeside = !platform::IsInReadOnlyProgramFolder(libraryPath) &&
                        ::access(libraryPath.c_str(), W_OK) == 0 &&
                        (folder.empty() || platform::IsFolderWritable(folder));
  if (mayWriteBeside && WriteFileBytes(beside, bytes)) return 0;
  std::string fallback = FallbackIndexFileName(libraryPath);
  size_t slash = fallback.find_last_of('/');
  // The fallback folder may not exist yet, and the temporary file needs it.
  platform::CreateFolders(fallback.substr(0, slash));
  if (WriteFileBytes(fallback, bytes)) return 0;
  // A full disk or folders the program may not write: the index built here
  // still serves this circuit, and the next search builds it again.
  DeliverFileMessage(15008, fallback, 'W');
  return built ? 0 : 15055;
}

namespace {

// Loads the index of a library: an existing complete index whose file
// records still match the files' times, else a fresh build.
IndexImage* LoadIndex(NetlistCircuit& c, const std::string& library, bool forceRebuild) {
  // The first index file that is complete and current, with every record
  // marked as read, or null.
  auto readCurrent = [&]() -> IndexImage* {
    // A stale or damaged index beside the library does not end the search, since the one in the
    // writable folder may be current.
    for (const std::string& candidate : {MakeIndexFileName(library), FallbackIndexFileName(library)}) {
      std::vector<uint8_t> bytes;
      if (!ReadFileBytes(candidate, bytes)) continue;
      auto img = std::make_unique<IndexImage>();
      // The first record must name this very library, so an index copied along with a library to
      // another folder is not taken for the copy's.
      if (!img->Parse(bytes) || img->records.empty() ||
          !platform::EqualsNoCase(img->records[0].text, library))
        continue;
      bool current = true;
      // Included files count too: one changed include makes the whole index stale.
      for (const IndexRecord& r : img->records)
        if (r.kind <= kIndexBinaryLibrary && !IsFileCurrent(r)) current = false;
      if (!current) continue;
      for (auto& r : img->records) r.flag = 1;
      // The caller takes ownership; SearchLibraries keeps the image in the library's list entry.
      return img.release();
    }
    return nullptr;
  };
  if (!forceRebuild)
    if (IndexImage* img = readCurrent()) return img;
  IndexImage built;
  if (c.BuildLibraryIndex(library, &built)) return nullptr;
  // The index just written is read back like an existing one; the copy in memory serves only when
  // that fails.
  if (IndexImage* img = readCurrent()) return img;
  // No index file could be written: the one built in memory is used.
  if (built.records.empty()) return nullptr;
  auto* img = new IndexImage(std::move(built));
  for (auto& r : img->records) r.flag = 1;
  return img;
}

}  // namespace

// Returns -1 both for nothing found and for a failure, so callers must look at error to tell them
// apart. A found model gives its index in the model table, a subcircuit its position in the file,
// and kSearchMacro gives 0 with the text in pathOut. The searches for names and parameters visit
// each match and end with -1 even when they succeed.
int NetlistCircuit::SearchLibraries(int row, const std::string& name, int requestIn, int* error,
                                    std::string* pathOut, long* position, std::vector<std::string>* names) {
  if (error) *error = 0;
  // The one-library forms search the library whose list index is passed in
  // position, as their every-library forms do.
  int request = requestIn;
  size_t first = 0, last = libraryLists[0].size();
  switch (requestIn) {
    case kSearchModelAgain: request = kSearchModel; break;
    case kSearchModelInLibrary: request = kSearchModel; break;
    case kSearchSubcktInLibrary: request = kSearchSubckt; break;
    case kSearchMacroInLibrary: request = kSearchMacro; break;
    case kSearchModelNamesCombo: request = kSearchModelNames; break;
    case kSearchParamsInLibrary: request = kSearchParams; break;
    default: break;
  }
  const bool oneLibrary = requestIn == kSearchModelInLibrary || requestIn == kSearchSubcktInLibrary ||
                          requestIn == kSearchMacroInLibrary || requestIn == kSearchParamsInLibrary;
  int paramScope = 1;
  if (oneLibrary) {
    const long index = position ? *position : -1;
    // Here position carries a scope and name the library, which is added to the list if it is not
    // there yet.
    if (requestIn == kSearchParamsInLibrary) {
      // The scope to process in is passed; the library is the one named.
      paramScope = int(index);
      int found = -1;
      if (FindLoadedLibrary(name, 0, &found, false) || found < 0) {
        if (error) *error = 15055;
        return -1;
      }
      first = size_t(found);
    } else {
      if (index < 0 || size_t(index) >= libraryLists[0].size()) return -1;
      first = size_t(index);
    }
    last = first + 1;
  }
  for (size_t li = first; li < last && li < libraryLists[0].size(); ++li) {
    // An index build collects its includes in list 1, so it does not move the list 0 entries this
    // reference points into.
    LibraryListEntry& lib = libraryLists[0][li];
    if (platform::FileExists(lib.path) != 0) continue;  // a missing library holds nothing
    // The first pass uses the image at hand or loads one. If a file has changed, the second pass
    // deletes it and forces a rebuild, whose result is used without a further attempt, so a file
    // that keeps changing cannot loop forever.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!lib.image || attempt == 1) {
        delete lib.image;
        lib.image = LoadIndex(*this, lib.path, attempt == 1);
        if (!lib.image) {
          if (error) *error = 15055;
          return -1;
        }
      }
      // An edited window of any of its files is saved first (its time then
      // changes); the file times are verified once per search and a changed
      // file rebuilds the index once.
      for (const IndexRecord& r : lib.image->records)
        if (r.kind <= kIndexBinaryLibrary && CheckLibrarySaved(*this, r.text)) {
          if (error) *error = 15055;
          return -1;
        }
      bool stale = false;
      for (const IndexRecord& r : lib.image->records)
        if (r.kind <= kIndexBinaryLibrary && !IsFileCurrent(r)) stale = true;
      if (stale && attempt == 0) continue;
      // These two follow the file records and tell where the statement records after them are to
      // be read.
      std::string file;
      bool binaryFile = false;
      for (const IndexRecord& r : lib.image->records) {
        if (r.kind <= kIndexBinaryLibrary) {
          file = r.text;
          binaryFile = r.kind == kIndexBinaryLibrary;
          if (request == kSearchLimits) CheckLibraryFile(*this, file);
          // File records reach the tests below only for request 13 with the wanted path.
          if (!(request == 13 && platform::EqualsNoCase(r.text, name))) continue;
        }
        // Listing for kModelLPNP also takes models stored as kModelPNP, which the fetch of a
        // single model below does not. A name held by two libraries is listed twice.
        if (request == kSearchModelNames && r.kind == kIndexModel &&
            (IsModelTypeMatch(row, r.row) || (row == kModelLPNP && r.row == kModelPNP))) {
          if (names) names->push_back(r.text);
          continue;
        }
        if (request == kSearchMacro && r.kind == kIndexMacro && r.text == name && !binaryFile) {
          // The .MACRO statement's text, read at its position.
          SpiceSource source;
          if (source.OpenFile(file)) continue;
          source.Attach(source.Text(), file, r.position, r.line);
          SpiceStatement s;
          if (!source.Read(s)) continue;
          // The search over the libraries hands out the statement text; the form for one library
          // hands out the file and the position.
          if (requestIn == kSearchMacro) {
            if (pathOut) *pathOut = s.text;
            return 0;
          }
          if (pathOut) *pathOut = file;
          return r.position;
        }
        if (request == 1 && r.kind == kIndexModel && r.text == name && IsModelTypeMatch(row, r.row)) {
          if (binaryFile) {
            BinaryModelLibrary blib;
            if (blib.LoadLibrary(file, true)) {
              if (error) *error = 15055;
              return -1;
            }
            // Looked up by the stored type, not the wanted one: a search for 3 may have matched a
            // model stored as 32.
            int n = blib.FindModelIndex(name, r.row);
            LibraryModel* m = n >= 0 ? blib.GetModelOfType(r.row, n) : nullptr;
            if (!m) continue;
            // The values are turned into a model statement, so that models of both library kinds
            // enter the table through AddModelStatement.
            std::string text = FormatModelStatement(r.row, modelsRewritten ? 2 : 0, m->values.data(),
                                                    int(m->values.size()), name, nullptr, nullptr);
            std::string clean;
            for (char ch : text)
              if (ch != '\r') clean += ch;
            if (AddModelStatement(clean, 1, 0, kModelFromBinaryLibrary, 0, file)) {
              if (error) *error = 15055;
              return -1;
            }
            // The memo is not part of the statement text and is copied to the entry just added.
            modelTable.entries.back().memo = m->memo;
            return int(modelTable.entries.size()) - 1;
          }
          SpiceSource source;
          if (int e = source.OpenFile(file)) {
            NetlistMessage msg;
            msg.id = e;
            msg.text = FormatNetlistMessage(15007, file.c_str());
            msg.details.push_back({"File:", file});
            DeliverNetlistMessage(std::move(msg));
            if (error) *error = 15055;
            return -1;
          }
          source.Attach(source.Text(), file, r.position, r.line);
          SpiceStatement s;
          if (!source.Read(s, modelsRewritten)) continue;
          ModelHeader h;
          // The statement read is checked again against the wanted name and type, so a record that
          // points to something else is passed over and the search goes on.
          if (SplitModelHeader(s.text, h, true) || !IsModelTypeMatch(row, h.levelRow >= 0 ? h.levelRow : h.row) ||
              !EqualsNoCase(h.name.c_str(), name.c_str()))
            continue;
          if (AddModelStatement(s.text, 1, s.line, kModelFromTextFile, 0, file)) {
            if (error) *error = 15055;
            return -1;
          }
          return int(modelTable.entries.size()) - 1;
        }
        if (request == 7 && r.kind == kIndexParam && !binaryFile) {
          // A library .PARAM or .FUNC, processed in the circuit's scope.
          SpiceSource source;
          if (source.OpenFile(file)) continue;
          source.Attach(source.Text(), file, r.position, r.line);
          SpiceStatement s;
          if (!source.Read(s)) continue;
          // The handler works on the circuit's current statement, fields and scope. They are put
          // back before its result is tested, so an error leaves them restored as well.
          SpiceStatement saved = statement_;
          std::string savedFile = statementFile_;
          std::vector<std::string> savedFields = fields_;
          int savedScope = currentScope;
          statement_ = s;
          statementFile_ = file;
          currentScope = paramScope;
          SplitSpiceFields(s.text, fields_);
          int e = DispatchDotCommand(s.text);
          statement_ = saved;
          statementFile_ = savedFile;
          fields_ = savedFields;
          currentScope = savedScope;
          if (e) {
            if (error) *error = 15055;
            return -1;
          }
          continue;
        }
        if (request == kSearchFile && r.kind <= kIndexBinaryLibrary && platform::EqualsNoCase(r.text, name)) return 0;
        if (request == 2 && r.kind == kIndexSubckt && r.text == name) {
          if (pathOut) *pathOut = file;
          // On the way in, the forms for one library take the list index from position; here it is
          // overwritten with the line, so a caller must set it again before the next search.
          if (position) *position = r.line;
          return r.position;
        }
      }
      // The records were read to the end without a stale file, so no second pass is needed.
      break;
    }
  }
  return -1;
}

// Searches the master libraries through a circuit of its own, apart from any circuit being built.
// The name is compared with exact case. A failed search gives offset -1, the same as a name not
// found.
SubcktPlace FindSubcktInLibraries(const std::string& upperName) {
  NetlistCircuit scratch;
  scratch.AddMasterLibraries();
  int error = 0;
  SubcktPlace place;
  place.offset = scratch.SearchLibraries(0, upperName, kSearchSubckt, &error, &place.path, &place.line);
  // The path is set only on a match, so an empty one means there is no place to report.
  if (place.path.empty()) place.offset = -1;
  return place;
}

}  // namespace kv
