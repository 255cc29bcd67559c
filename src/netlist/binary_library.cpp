/*
 * Reads, converts, edits and writes binary model libraries, and turns their models into SPICE text
 * or takes models from it. A load reads the whole file into memory, and a bounds-checked reader
 * then walks the image. Files of the current version carry their own parameter names and are
 * mapped by name, while older ones go through fixed order tables and are rewritten in the current
 * version under the same path. Type rows index the shared model type table, so a model's row must
 * be set before its default values are laid out. The editing and text functions work on the same
 * in-memory model list that load fills and save writes.
 */
#include "netlist/binary_library.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "circuit/key_text.h"
#include "core/safe_save.h"
#include "core/text_helpers.h"
#include "netlist/model_table.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/netlist_text.h"
#include "netlist/spice_text.h"
#include "platform/files.h"

namespace kv {

namespace {

constexpr uint32_t kOldUnsetFloatBits = 0x5D88D14B;
// Upper limit in bytes of a value block in versions 4 and 5, which is 401 four-byte values.
constexpr int kMaxOldValueBlock = 1604;
constexpr long kMaxLibraryFile = 64L << 20;

// Bounds-checked little-endian reader over a file image: a read past the end
// sets the error instead of reading outside the buffer.
struct ByteReader {
  // The reader borrows the buffer, so the vector must outlive it and keep its size while reading
  // goes on.
  const std::vector<uint8_t>& b;
  size_t pos = 0;
  // Once set it stays set, and each later read yields zeros. Loops can therefore test it as they
  // go, and LoadLibrary makes the final decision once after the last model.
  bool failed = false;
  // A null `out` skips n bytes under the same bounds check, which is how reserved areas and
  // unwanted blocks are passed. On failure the output is zeroed, so the number readers return 0
  // and not stray stack bytes.
  bool Take(void* out, size_t n) {
    if (failed || pos + n > b.size()) {
      failed = true;
      if (out) std::memset(out, 0, n);
      return false;
    }
    if (out) std::memcpy(out, b.data() + pos, n);
    pos += n;
    return true;
  }
  int16_t I16() { uint8_t x[2]; Take(x, 2); return int16_t(x[0] | (x[1] << 8)); }
  // The bytes are widened to unsigned before shifting, so a high top byte does not overflow a
  // signed int. The bytes 0B 00 06 00 give 0x6000B, the current version.
  int32_t I32() { uint8_t x[4]; Take(x, 4); return int32_t(uint32_t(x[0]) | (uint32_t(x[1]) << 8) | (uint32_t(x[2]) << 16) | (uint32_t(x[3]) << 24)); }
  uint32_t U32() { return uint32_t(I32()); }
  double F64() { uint8_t x[8]; Take(x, 8); uint64_t u = 0; for (int i = 7; i >= 0; --i) u = (u << 8) | x[i]; double d; std::memcpy(&d, &u, 8); return d; }
  // A 16-bit length followed by that many characters without a terminator. A zero or negative
  // length gives an empty string and does not mark the reader as failed.
  std::string Counted() {
    int16_t n = I16();
    if (n <= 0) return {};
    std::string s(size_t(n), '\0');
    Take(s.data(), size_t(n));
    return s;
  }
};

// Builds the file image in memory with the byte order and string form ByteReader expects; a change
// to one needs the same change in the other.
struct ByteWriter {
  std::vector<uint8_t> b;
  void Put(const void* p, size_t n) {
    const size_t at = b.size();
    b.resize(at + n);
    std::memcpy(b.data() + at, p, n);
  }
  void I16(int16_t v) { uint8_t x[2] = {uint8_t(v), uint8_t(uint16_t(v) >> 8)}; Put(x, 2); }
  void I32(int32_t v) { uint32_t u = uint32_t(v); uint8_t x[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)}; Put(x, 4); }
  void F64(double d) { uint64_t u; std::memcpy(&u, &d, 8); for (int i = 0; i < 8; ++i) { uint8_t x = uint8_t(u >> (8 * i)); Put(&x, 1); } }
  // The length is stored in 16 bits, so a string must not exceed 32767 characters.
  void Counted(const std::string& s) { I16(int16_t(s.size())); Put(s.data(), s.size()); }
  void Zero(size_t n) { b.resize(b.size() + n, 0); }
};

int ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  std::FILE* f = platform::OpenFile(path, "rb");
  // A zero errno is replaced by ENOENT, so the code is distinct from a bare 16000.
  if (!f) return 16000 + (errno ? errno : ENOENT);
  int64_t size = platform::GetOpenFileLength(f);
  if (size < 0 || size > kMaxLibraryFile) {
    std::fclose(f);
    return 5355;
  }
  out.resize(size_t(size));
  size_t got = size ? std::fread(out.data(), 1, size_t(size), f) : 0;
  std::fclose(f);
  // A short read is not an error here: the buffer shrinks to the bytes that arrived, and the
  // parser fails when it runs past them.
  out.resize(got);
  return 0;
}

// The header is 24 bytes: a 4-byte mark, the version, a 12-byte name and 4 bytes that are not
// checked. `version` is written only when both marks match, so callers keep their own value
// otherwise.
bool HeaderMatches(const std::vector<uint8_t>& b, int32_t* version) {
  if (b.size() < 24) return false;
  if (std::memcmp(b.data(), "LBR\0", 4) != 0) return false;
  if (std::memcmp(b.data() + 8, "Kirvane\0\0\0\0\0", 12) != 0) return false;
  *version = int32_t(uint32_t(b[4]) | (uint32_t(b[5]) << 8) | (uint32_t(b[6]) << 16) | (uint32_t(b[7]) << 24));
  return true;
}

// Current index of each old slot of a row in an older version; -1 ignored.
std::vector<int> OldOrder(int version, int row) {
  const ModelTypeInfo& t = ModelType(row);
  std::vector<int> order;
  // Turns a blank-separated list into slot indices, one per old slot. A "-" yields -1, which keeps
  // the slot's place in the count while its value is dropped.
  auto byNames = [&](const char* names) {
    std::vector<int> o;
    const char* p = names;
    while (*p) {
      while (*p == ' ') ++p;
      const char* s = p;
      while (*p && *p != ' ') ++p;
      std::string n(s, p);
      if (n.empty()) break;
      o.push_back(n == "-" ? -1 : FindModelParameter(row, n.c_str()));
    }
    return o;
  };
  // Gives the present order without parameters the old version did not store. If the one at index
  // 5 is dropped, old slot 5 maps to index 6 and the later slots shift along.
  auto allBut = [&](std::initializer_list<const char*> drop) {
    std::vector<int> o;
    for (int i = 0; i < t.namedCount; ++i) {
      bool skip = false;
      for (const char* d : drop) skip = skip || std::strcmp(t.params[i].name, d) == 0;
      if (!skip) o.push_back(i);
    }
    return o;
  };
  auto firstN = [&](int n) {
    std::vector<int> o;
    for (int i = 0; i < n && i < t.namedCount; ++i) o.push_back(i);
    return o;
  };
  if (version == 4) {
    switch (row) {
      case 0: return firstN(20);
      case 1: return byNames("IS RS N TT CJO VJ M EG XTI KF AF FC BV IBV RL");
      case 2: case 15:
        return byNames("BF BR XTB IS EG CJC CJE RB RC VAF TF TR MJC VJC MJE VJE CJS VAR NF NR ISE ISC IKF IKR "
                       "NE NC RE IRB RBM VTF ITF XTF PTF XCJC VJS MJS XTI KF AF FC");
      case 3: case 16: return firstN(52);
      case 4: case 17: return byNames("VTO BETA LAMBDA RD RS CGS CGD PB IS KF AF FC");
      case 5: return firstN(7);
      case 6: return byNames("F A DC PH RS RP TAU -");
      case 8: return byNames("AREA PATH GAP - MS ALPHA A C K");
      case 9: return byNames("LEVEL VTO BETA LAMBDA RD RS CGS CGD VBI IS KF AF FC RG B ALPHA M CDS VTOTC BETATCE");
      // An empty order tells LoadLibrary to skip the model's block and leave the model out.
      default: return {};
    }
  }
  if (version == 5) {
    switch (row) {
      case 2: case 15: case 38: return allBut({"NK", "ISS", "NS"});
      case 3: case 16: return allBut({"NLEV", "GDSNOI"});
      case 8: return byNames("- AREA PATH GAP - MS A C K ALPHA - - -");
      case 14: return allBut({"NM"});
      case 36: case 37:
        return allBut({"NJ", "XTI", "TPB", "TPBSW", "PBSWG", "TPBSWG", "TCJ", "TCJSW", "CJSWG", "TCJSWG",
                       "MJSWG", "PARAMCHK", "VERSION", "ALPHA1", "LALPHA1", "WALPHA1", "PALPHA1", "IJTH",
                       "WLC", "WWC", "WWLC", "LLC", "LWC", "LWLC", "VFBCV", "LVFBCV", "WVFBCV", "PVFBCV",
                       "NOFF", "LNOFF", "WNOFF", "PNOFF", "MOIN", "LMOIN", "WMOIN", "PMOIN", "VOFFCV",
                       "LVOFFCV", "WVOFFCV", "PVOFFCV", "ACDE", "LACDE", "WACDE", "PACDE", "TOXM", "NLEV",
                       "GDSNOI", "VFB", "LVFB", "PVFB", "WVFB"});
      default: return firstN(t.namedCount);  // used only when the block size matches exactly
    }
  }
  // 0x60001
  switch (row) {
    case 3: case 16: return allBut({"NLEV", "GDSNOI"});
    case 36: case 37: {
      // The first 418 slots map straight across. The six after them were stored in that version
      // but have no present counterpart, so they are read and dropped.
      std::vector<int> o = firstN(418);
      o.insert(o.end(), 6, -1);
      return o;
    }
    default: return firstN(t.namedCount);
  }
}

// Tells whether the old order is taken to equal the present one, in which case LoadLibrary accepts
// a block only when its slot count equals the shown count. Version 4 answers false because its
// orders are spelled out row by row. Rows with an altered order, and 32 to 35, also answer false,
// so their blocks are read at whatever length they have.
bool OrderIsExact(int version, int row) {
  if (version == 4) return false;
  if (version == 5) return !(row == 2 || row == 15 || row == 38 || row == 3 || row == 16 || row == 8 || row == 14 ||
                             (row >= 32 && row <= 37));
  return !(row == 3 || row == 16 || (row >= 32 && row <= 37));
}

// Needs m.row set to a valid row. Sizes the values to the shown count, which is the bound the load
// loops check indices against; parameters that are neither state nor number keep an empty slot.
void SetDefaults(LibraryModel& m) {
  const ModelTypeInfo& t = ModelType(m.row);
  m.values.assign(size_t(t.shownCount), ModelSlot{});
  for (int i = 0; i < t.shownCount; ++i) {
    const ModelParamDef& p = t.params[i];
    if (p.kind == kParamState) m.values[size_t(i)].state = char(int(p.defaultValue));
    else if (p.kind == kParamNumber) m.values[size_t(i)].number = p.defaultValue;
  }
}

// An old single-precision value, carried over at the 6 significant digits
// the old files held.
double ConvertOldFloat(uint32_t bits) {
  // The unset mark is compared as bits before any conversion, since rounding through text would
  // lose the exact pattern.
  if (bits == kOldUnsetFloatBits) return kModelUnset;
  float f;
  std::memcpy(&f, &bits, 4);
  char text[64];
  // Going through text removes the tail a plain widening would add: a stored 0.1 would otherwise
  // become 0.10000000149.
  FormatEngineering(text, double(f), -1);
  bool ok = true;
  double v = ParseSpiceNumber(text, &ok);
  return ok ? v : double(f);
}

// `name` must be a 24-byte buffer; a longer result is cut to 23 characters and terminated.
void Identifier(char* name) {
  const std::string clean = MakeIdentifier(name);
  std::snprintf(name, 24, "%s", clean.c_str());
}

}  // namespace

bool ProbeLibraryFile(const std::string& path) {
  std::vector<uint8_t> b;
  if (ReadWholeFile(path, b)) return false;
  int32_t version = 0;
  // A file with the full header is judged by that version alone and is not tried as version 4 or
  // 5, which have no such header and start with a 2-byte version.
  if (HeaderMatches(b, &version)) return version == kLibraryVersionCurrent || version == kLibraryVersion60001;
  if (b.size() < 2) return false;
  int v = b[0] | (b[1] << 8);
  return v == 4 || v == 5;
}

// The previous models are dropped before anything is read, and a failure leaves the list empty.
// With `report` set a failure returns 15055, meaning the message has been delivered; without it
// the caller gets the raw code.
int BinaryModelLibrary::LoadLibrary(const std::string& path, bool report) {
  models.clear();
  backupPath.clear();
  std::vector<uint8_t> b;
  auto fail = [&](int code) {
    models.clear();
    if (report) {
      NetlistMessage m;
      m.id = code;
      m.text = code == 5355 ? FormatNetlistMessage(5355) : FormatNetlistMessage(15007, path.c_str());
      m.details.push_back({"File", path});
      DeliverNetlistMessage(std::move(m));
      return 15055;
    }
    return code;
  };
  if (int r = ReadWholeFile(path, b)) return fail(r);
  ByteReader in{b};
  int32_t version = 0;
  if (HeaderMatches(b, &version)) {
    in.pos = 24;
  } else {
    version = in.I16();
    if (version != 4 && version != 5) return fail(5355);
  }
  if (version != 4 && version != 5 && version != kLibraryVersion60001 && version != kLibraryVersionCurrent)
    return fail(5355);
  // Records the version found on disk, and keeps it even after the file has been converted below.
  loadedVersion = version;
  if (version == kLibraryVersionCurrent) {
    in.Take(nullptr, 256);
    int32_t typeCount = in.I32();
    if (typeCount < 0 || typeCount > 1000) return fail(5355);
    // For each type row, maps the position of a stored slot to the present parameter index.
    // `declared` stays -1 for rows the file does not describe, which separates them from a type
    // declared with no parameters.
    std::vector<std::vector<int>> maps(kModelTypeCount);
    std::vector<int> declared(kModelTypeCount, -1);
    for (int k = 0; k < typeCount && !in.failed; ++k) {
      int32_t row = in.I32();
      int32_t count = in.I32();
      if (count < 0 || count > 100000) return fail(5355);
      std::vector<int> map;
      for (int i = 0; i < count && !in.failed; ++i) {
        std::string name = in.Counted();
        // The name is read even for an unknown row, because skipping it would put every later read
        // out of step.
        map.push_back(row >= 0 && row < kModelTypeCount ? FindModelParameter(row, name.c_str()) : -1);
      }
      if (row >= 0 && row < kModelTypeCount) {
        maps[size_t(row)] = map;
        declared[size_t(row)] = count;
      }
    }
    int32_t modelCount = in.I32();
    if (modelCount < 0) return fail(5355);
    for (int k = 0; k < modelCount && !in.failed; ++k) {
      // Each model is a 2-byte block size, 24 bytes of name, a 2-byte row, 42 bytes of memo and
      // then the block itself.
      int16_t blockSize = in.I16();
      LibraryModel m;
      in.Take(m.name, 24);
      int16_t row = in.I16();
      in.Take(m.memo, 42);
      // The fixed fields come straight from the file and may lack a terminator.
      m.name[23] = 0;
      m.memo[41] = 0;
      if (blockSize < 0) return fail(5355);
      // The stored block size lets a model of an unknown or undeclared type be stepped over, so
      // the models after it still load.
      if (row < 0 || row >= kModelTypeCount || declared[size_t(row)] < 0) {
        in.Take(nullptr, size_t(blockSize));
        continue;
      }
      m.row = row;
      // Defaults go in first, so a parameter added to the table since the file was written keeps
      // its default value.
      SetDefaults(m);
      const auto& map = maps[size_t(row)];
      size_t slots = size_t(blockSize) / 8;
      for (size_t i = 0; i < slots && !in.failed; ++i) {
        uint8_t raw[8];
        in.Take(raw, 8);
        int index = i < map.size() ? map[i] : -1;
        if (index < 0 || index >= int(m.values.size())) continue;
        // The eight bytes are copied into the slot unchanged, number or state alike, matching the
        // 8-byte form SaveLibrary writes for both.
        std::memcpy(&m.values[size_t(index)], raw, 8);
      }
      // Steps over bytes that do not fill a slot: a block of 20 bytes holds two slots and leaves
      // 4.
      in.Take(nullptr, size_t(blockSize) % 8);
      if (!in.failed) models.push_back(std::move(m));
    }
  } else {
    int32_t modelCount;
    if (version == 4 || version == 5) {
      // The old count is taken as unsigned, so it can reach 65535. The two bytes after it are read
      // and dropped.
      modelCount = uint16_t(in.I16());
      in.I16();
    } else {
      in.Take(nullptr, 256);
      modelCount = in.I32();
      if (modelCount < 0) return fail(5355);
    }
    for (int k = 0; k < modelCount && !in.failed; ++k) {
      int16_t blockSize = in.I16();
      LibraryModel m;
      int16_t row;
      if (version == 4) {
        // Version 4 stores a 10-byte name, so the terminator goes at index 10.
        in.Take(m.name, 10);
        m.name[10] = 0;
        row = in.I16();
        in.Take(m.memo, 42);
      } else {
        in.Take(m.name, 24);
        row = in.I16();
        in.Take(m.memo, 42);
      }
      m.name[23] = 0;
      m.memo[41] = 0;
      if (blockSize < 0 || ((version == 4 || version == 5) && blockSize > kMaxOldValueBlock)) return fail(5355);
      // In version 4 the polarity of rows 2, 3 and 4 is told by the memo's first letter. A P moves
      // the model 13 rows on, so row 2 with the memo "PNP" becomes row 15. This has to happen
      // before the order is looked up by row.
      bool p = version == 4 && (m.memo[0] == 'P' || m.memo[0] == 'p');
      if (p && (row == 2 || row == 3 || row == 4)) row = int16_t(row + 13);
      std::vector<int> order = row >= 0 && row < kModelTypeCount ? OldOrder(version, row) : std::vector<int>();
      if (order.empty()) {
        in.Take(nullptr, size_t(blockSize));
        continue;
      }
      m.row = row;
      SetDefaults(m);
      size_t width = version == kLibraryVersion60001 ? 8 : 4;
      size_t slots = size_t(blockSize) / width;
      bool use = !OrderIsExact(version, row) || slots == size_t(ModelType(row).shownCount);
      if (!use) {
        in.Take(nullptr, size_t(blockSize));
        // A block of the wrong length cannot be matched to parameters. The model keeps its name
        // and memo, but its slots are emptied, defaults included.
        std::fill(m.values.begin(), m.values.end(), ModelSlot{});
      } else {
        for (size_t i = 0; i < slots && !in.failed; ++i) {
          double v;
          // The value is read before its index is looked at, so ignored slots still advance the
          // reader.
          if (width == 4) v = ConvertOldFloat(in.U32());
          else v = in.F64();
          int index = i < order.size() ? order[i] : -1;
          if (index < 0 || index >= int(m.values.size())) continue;
          // Old versions store a state as a number like any other, so it is converted here and not
          // copied as bytes.
          if (ModelType(row).params[index].kind == kParamState) m.values[size_t(index)].state = char(int(v));
          else m.values[size_t(index)].number = v;
        }
        in.Take(nullptr, size_t(blockSize) % width);
      }
      if (version == 4 || version == 5) Identifier(m.name);
      if (!in.failed) models.push_back(std::move(m));
    }
  }
  // The one check for truncation: any read past the end discards all models, including those read
  // whole.
  if (in.failed) return fail(5355);
  // A library the user may not change stays in its old version on disk.
  if (version != kLibraryVersionCurrent && ::access(path.c_str(), W_OK) == 0) {
    // Keep the old file under the first free letter A-Z; never overwrite an
    // existing backup, and write the converted library only once the old
    // file is safe. The backup is a second name of the old file (a link),
    // which keeps the library's own name until the converted file takes it
    // in one rename; a file system without links has the old file renamed.
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of("/\\");
    // A dot inside a directory name is not an extension: "lib.d/parts" stays whole, while
    // "lib.d/parts.lbr" gives the stem "lib.d/parts" and the first backup "lib.d/parts.A".
    std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot);
    bool kept = false, moved = false;
    for (char letter = 'A'; letter <= 'Z' && !kept; ++letter) {
      std::string backup = stem + "." + letter;
      // FileExists returns 0 for a name already in use, so that letter is passed over.
      if (platform::FileExists(backup) == 0) continue;
      const int linked = platform::LinkFile(path, backup);
      // EEXIST means the letter was taken after the check above, so the next one is tried. Any
      // other link error falls back to a rename that refuses to replace a file.
      moved = linked != 0 && linked != EEXIST && platform::RenameNoReplace(path, backup) == 0;
      if (linked == 0 || moved) {
        kept = true;
        backupPath = backup;
      }
    }
    if (!kept) return 0;  // the library stays in its old version; nothing is lost
    if (SaveLibrary(path)) {
      // The converted library cannot be saved (a full disk): the old file
      // stays (or goes back) in place and the models read serve as they are.
      if (moved) platform::RenameNoReplace(backupPath, path);
      else platform::RemoveFile(backupPath);
      backupPath.clear();
      // The load still counts as successful, since the models are in memory; only the failed
      // rewrite is reported.
      if (report) DeliverFileMessage(15008, path, 'W');
    }
  }
  return 0;
}

// Every model's row must be a valid type row, as it indexes `used` unchecked. The image is
// complete in memory before any file is touched. Returns 0 or an error code.
int BinaryModelLibrary::SaveLibrary(const std::string& path) {
  ByteWriter out;
  out.Put("LBR\0", 4);
  out.I32(kLibraryVersionCurrent);
  out.Put("Kirvane\0\0\0\0\0", 12);
  // These four bytes complete the 24-byte header that LoadLibrary steps over; the 256 zeros after
  // it are skipped there too.
  out.I32(0);
  out.Zero(256);
  std::vector<bool> used(kModelTypeCount, false);
  for (const auto& m : models) used[size_t(m.row)] = true;
  int types = 0;
  for (bool u : used) types += u;
  out.I32(types);
  for (int row = 0; row < kModelTypeCount; ++row) {
    if (!used[size_t(row)]) continue;
    const ModelTypeInfo& t = ModelType(row);
    out.I32(row);
    out.I32(t.shownCount);
    // The names are written in slot order, and the loader relies on that to match each stored
    // value to its parameter.
    for (int i = 0; i < t.shownCount; ++i) out.Counted(t.params[i].name);
  }
  out.I32(int32_t(models.size()));
  for (const auto& m : models) {
    const ModelTypeInfo& t = ModelType(m.row);
    // The block size is a signed 16-bit number, so a type can have at most 4095 shown parameters
    // (32760 bytes).
    out.I16(int16_t(t.shownCount * 8));
    char name[24] = {};
    // Copying 23 of 24 zeroed bytes keeps a terminator and pads the rest with zeros.
    std::strncpy(name, m.name, 23);
    out.Put(name, 24);
    out.I16(int16_t(m.row));
    char memo[42] = {};
    std::strncpy(memo, m.memo, 41);
    out.Put(memo, 42);
    for (int i = 0; i < t.shownCount; ++i) {
      // A model holding fewer values than the type shows is filled up with empty slots, so the
      // block has the length declared above.
      ModelSlot s = i < int(m.values.size()) ? m.values[size_t(i)] : ModelSlot{};
      if (t.params[i].kind == kParamState) {
        uint8_t raw[8] = {uint8_t(s.state), 0, 0, 0, 0, 0, 0, 0};
        out.Put(raw, 8);
      } else {
        // A parameter that is neither number nor state still takes eight bytes, which keeps the
        // later slots in place.
        out.F64(t.params[i].kind == kParamNumber ? s.number : 0.0);
      }
    }
  }
  // Write beside the target and rename over it, so a failed write never
  // leaves a truncated library.
  std::string temp;
  if (int e = CreateSaveTemporary(path, temp)) return e;
  std::FILE* f = platform::OpenFile(temp, "wb");
  if (!f) {
    const int e = 16000 + (errno ? errno : EACCES);
    platform::RemoveFile(temp);
    return e;
  }
  bool ok = std::fwrite(out.b.data(), 1, out.b.size(), f) == out.b.size();
  // The close comes first in the expression so that it runs even after a short write. Its result
  // counts because buffered data may fail to reach the disk only then.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    platform::RemoveFile(temp);
    return 16028;
  }
  return ReplaceWithSavedFile(temp, path, false);
}

// The pointer refers into `models` and is invalid once the vector grows, is sorted or loses an
// earlier model.
LibraryModel* BinaryModelLibrary::AddModel(int row) {
  LibraryModel m;
  m.row = row;
  SetDefaults(m);
  models.push_back(std::move(m));
  return &models.back();
}

void BinaryModelLibrary::RemoveModel(size_t index) {
  if (index < models.size()) models.erase(models.begin() + long(index));
}

// `n` counts from 0 among the models of that row. With rows 2, 3, 2 in the list, row 2 and n 1
// give the third model; null when there are too few.
LibraryModel* BinaryModelLibrary::GetModelOfType(int row, int n) {
  for (auto& m : models)
    if (m.row == row && n-- == 0) return &m;
  return nullptr;
}

int BinaryModelLibrary::CountModelsOfType(int row) const {
  int n = 0;
  for (const auto& m : models) n += m.row == row;
  return n;
}

// The result is a position among the models of that row, ignoring case, and fits GetModelOfType.
// It is not an index into `models`, so it must not go to RemoveModel: with rows 3, 2 the row 2
// model is found at 0 but stands at 1.
int BinaryModelLibrary::FindModelIndex(const std::string& name, int row) const {
  int n = 0;
  for (const auto& m : models) {
    if (m.row != row) continue;
    if (EqualsNoCase(m.name, name.c_str())) return n;
    ++n;
  }
  return -1;
}

// Also removes models: those without a name, and in analog types each later model whose name
// repeats an earlier one regardless of case. The check runs before sorting, so the first in list
// order survives.
void BinaryModelLibrary::SortModels() {
  std::vector<LibraryModel> kept;
  for (auto& m : models) {
    if (!m.name[0]) continue;
    bool duplicate = false;
    if (ModelType(m.row).domain == 0)
      for (const auto& k : kept)
        if (k.row == m.row && EqualsNoCase(k.name, m.name)) duplicate = true;
    if (!duplicate) kept.push_back(m);
  }
  // The stable sort keeps models with equal names, which other domains may hold, in their previous
  // order.
  std::stable_sort(kept.begin(), kept.end(), [](const LibraryModel& x, const LibraryModel& y) {
    if (x.row != y.row) return x.row < y.row;
    return CompareNatural(x.name, y.name) < 0;
  });
  models = std::move(kept);
}

std::string MakeIdentifier(const std::string& text) {
  std::string s = TrimBlanks(text);
  // Works byte by byte, so a character of several bytes becomes as many underscores. Empty text
  // stays empty.
  for (char& c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) c = '_';
  return s;
}

std::string CopyModelName(const BinaryModelLibrary& target, int row, const std::string& source, bool sameLibrary) {
  // 18 characters and "_copy" make 23, the most a name field holds beside its terminator.
  // "Q2N2222" becomes "Q2N2222_copy", and "Q2N2222_copy1" if that is taken.
  std::string base = sameLibrary ? source.substr(0, 18) + "_copy" : source;
  auto taken = [&](const std::string& name) { return target.FindModelIndex(name, row) >= 0; };
  if (!taken(base)) return base;
  for (int n = 1;; ++n) {
    const std::string name = base + std::to_string(n);
    if (name.size() >= 23) break;
    if (!taken(name)) return name;
  }
  if (!taken("new")) return "new";
  // Ends because the target holds a finite number of models, so some number is free.
  for (int n = 1;; ++n)
    if (!taken("new" + std::to_string(n))) return "new" + std::to_string(n);
}

// The range is tested first so that ModelType is asked about valid rows only.
bool IsShownLibraryType(int row) { return row >= 0 && row < kModelLPNP && ModelType(row).domain == 0; }

std::string LibrarySpiceText(const BinaryModelLibrary& library, const std::string& fileName,
                             const std::string& company, const std::string& user, const std::string& date) {
  std::string out = "*****\n* " + fileName + " " + company + " " + user + "\n";
  if (!date.empty()) out += "* " + date + "\n";
  out += "*****\n";
  for (int row = 0; row < kModelTypeCount; ++row) {
    if (!IsShownLibraryType(row)) continue;
    // Walking the whole list once per row groups the output by type without reordering the
    // library.
    for (const LibraryModel& m : library.models) {
      if (m.row != row || !m.name[0]) continue;
      if (m.memo[0]) out += std::string("*** ") + m.memo + "\n";
      for (char c : FormatModelStatement(row, 2 | 8, m.values.data(), int(m.values.size()), m.name, nullptr, nullptr))
        if (c != '\r') out += c;
      out += "\n";
    }
  }
  return out;
}

void ForEachTopLevelModel(NetlistCircuit& c, SpiceSource& source, const std::string& origin,
                          const std::function<void(int entry)>& visit) {
  SpiceStatement s;
  int depth = 0;
  while (source.Read(s)) {
    const std::string& t = s.text;
    if (t.empty() || t[0] != '.') continue;
    if (!MatchDotKeyword(t.c_str(), kDotModel)) {
      // Definitions may nest, so a depth is counted and not a flag. A stray .ENDS at depth 0 is
      // ignored; a negative depth would hide every later top-level model.
      if (t.compare(0, 8, ".SUBCKT ") == 0) ++depth;
      else if ((t == ".ENDS" || t.compare(0, 6, ".ENDS ") == 0) && depth > 0) --depth;
      continue;
    }
    if (depth != 0) continue;
    // The present count is also the index the new entry will get, and the size the table is cut
    // back to afterwards.
    const size_t entries = c.modelTable.entries.size();
    // A statement can succeed without adding an entry; there is then nothing to visit or remove.
    if (c.AddModelStatement(t, 1, s.line, kModelFromTextFile, 0, origin) || c.modelTable.entries.size() == entries)
      continue;
    // The entry and its records are gone after this call, so the visitor must copy whatever it
    // wants to keep, as AddSpiceTextModels does.
    visit(int(entries));
    // The table holds one model at a time.
    c.FreeModelRecords();
    c.modelTable.entries.resize(entries);
  }
}

int AddSpiceTextModels(BinaryModelLibrary& library, const std::string& text, const std::string& source) {
  const QuietNetlist quiet;  // a statement that does not read is passed over silently
  NetlistCircuit scratch;
  SpiceSource reader(text, source);
  int added = 0;
  ForEachTopLevelModel(scratch, reader, source, [&](int entry) {
    const ModelTableEntry& e = scratch.modelTable.entries[size_t(entry)];
    const NetlistModelRecord* record = scratch.ResolveModel(-1, entry);
    const int row = record ? record->row : -1;
    // Leaves the visitor for this one statement: models that do not resolve or are not analog are
    // passed over and not counted.
    if (!record || row < 0 || row >= kModelTypeCount || ModelType(row).domain != 0) return;
    LibraryModel* m = library.AddModel(row);
    std::snprintf(m->name, sizeof m->name, "%s", e.name.c_str());
    // AddModel has already put in the defaults; number and state slots are overwritten from the
    // record, which uses the same parameter order.
    for (int i = 0; i < int(m->values.size()); ++i) {
      const int kind = ModelType(row).params[i].kind;
      if (kind == kParamNumber) m->values[size_t(i)].number = record->values[i].number;
      else if (kind == kParamState) m->values[size_t(i)].state = record->values[i].state;
    }
    ++added;
  });
  return added;
}

}  // namespace kv
