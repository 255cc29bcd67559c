/*
 * Reads circuits of versions 4 and 5 in their line format, writes one old version of it, and
 * adapts older circuits after loading. One class describes each block a single time: its field
 * helpers read into a variable or write it, depending on the stream's mode, so both directions
 * keep the same field order. Run calls the blocks in file order, and later ones depend on earlier
 * ones, such as fonts on the face table and curve rows on the option masks. The first error is
 * kept and stops later reads. Version 4 files then get a further conversion.
 */
#include "circuit/old_circuit_format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/key_text.h"
#include "circuit/library_state.h"
#include "circuit/macro_parameters.h"
#include "circuit/shape.h"
#include "core/c_locale.h"
#include "core/heap_string.h"
#include "core/message_texts.h"
#include "core/numbers.h"
#include "core/pending_error.h"
#include "core/safe_save.h"
#include "core/text_stream.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kv {

namespace {

using platform::EqualsNoCase;

constexpr int kMsgBadCircuitFormat = 15009;
constexpr int kAnalysisTitleIds[3] = {13983, 13984, 13985};  // "Transient Analysis" ...
// The grid divisions of an analysis plot's axis, which a linear range of an
// old file is divided into.
constexpr int kOldPlotGridDivisions = 5;

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

bool StartsNoCase(const std::string& s, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return s.size() >= n && EqualsNoCase(s.substr(0, n), prefix);
}

// Every "^" after the first character of a text becomes "**" (version 4
// wrote powers with "^").
std::string PowersFromCarets(const std::string& text) {
  // The first character is copied as it stands, so "2^3" becomes "2**3" while "^3" is left for the
  // caller.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) out += (text[i] == '^' && i > 0) ? std::string("**") : std::string(1, text[i]);
  return out;
}

bool IsLineKind(uint16_t kind) { return kind == 0x100 || kind == 0x800 || kind == 0x900 || kind == 0xA00; }

// The blocks of the line format. Each routine reads in the stream's read
// mode and writes otherwise; numbers are separated by commas, a line field
// or a text field stands on a line of its own.
class OldBlocks {
 public:
  // Mode 2 of the stream means reading. The reader may be null, as it is when writing; when
  // present it resolves component names, checks positions and supplies the load flags.
  OldBlocks(CTextStream& stream, CircuitDocument& doc, uint32_t version, CCircuitFile* reader)
      : s_(stream), doc_(doc), version_(version), reader_(reader), reading_(stream.mode == 2) {}

  int Run();
  int Header();
  int error() const { return error_; }

 private:
  // ---- fields
  void Fail(int code) {
    // The first failure wins, so the code returned names the cause and not what followed from it.
    // An end of data inside a block is reported as a bad format.
    if (!error_) error_ = code == kStreamEnd ? kMsgBadCircuitFormat : code;
  }
  // Reads nothing once an error is set, which lets a block read field after field and test the
  // error once at the end; the variables then keep their earlier values.
  bool ReadField(char* buffer, int size) {
    if (error_) return false;
    const int code = s_.ReadField(buffer, size);
    if (code) Fail(code);
    return code == 0;
  }
  // Commas go between numbers only: the first number of a line opens it and each later one writes
  // a comma first, so 1, 2 and 3 come out as "1,2,3" and the line stays open until EndLine.
  void PutNumber(const char* text) {
    if (lineOpen_) s_.WriteText(",");
    s_.WriteText(text);
    lineOpen_ = true;
  }
  // Does nothing on an empty line when writing, so calling it twice makes no blank line. When
  // reading it has no effect on the stream.
  void EndLine() {
    if (!reading_ && lineOpen_) s_.WriteText("\n");
    lineOpen_ = false;
  }
  template <class T>
  void Integer(T& v) {
    if (reading_) {
      char t[96];
      if (ReadField(t, sizeof t)) v = T(std::atol(t));
      return;
    }
    char t[32];
    std::snprintf(t, sizeof t, "%lld", static_cast<long long>(v));
    PutNumber(t);
  }
  void Int(int& v) { Integer(v); }
  // Has its own path because Integer prints through a signed type, which would turn values from
  // 2^63 up negative; packed positions with a negative y reach that range.
  void U64(uint64_t& v) {
    if (reading_) {
      char t[96];
      if (ReadField(t, sizeof t)) v = std::strtoull(t, nullptr, 10);
      return;
    }
    char t[32];
    std::snprintf(t, sizeof t, "%llu", static_cast<unsigned long long>(v));
    PutNumber(t);
  }
  void Double(double& v) {
    if (reading_) {
      char t[96];
      if (ReadField(t, sizeof t)) v = AtofC(t);
      return;
    }
    char t[64];
    FormatC(t, sizeof t, "%.15g", v);
    PutNumber(t);
  }
  // A colour byte: the line format had 16 colours.
  void Colour(uint8_t& c) {
    int v = c;
    if (!reading_) v &= 15;
    Int(v);
    if (reading_) c = uint8_t(v);
  }
  void Skip(int n) {
    for (int i = 0; i < n; ++i) {
      int zero = 0;
      Int(zero);
    }
  }
  void Line(std::string& text, size_t limit = 1000) {
    if (reading_) {
      char t[1024];
      if (error_) return;
      const int code = s_.ReadWholeLine(t, int(std::min<size_t>(limit + 1, sizeof t)));
      if (code) Fail(code);
      else text = t;
      return;
    }
    EndLine();
    s_.WriteText(text.c_str());
    s_.WriteText("\n");
  }
  // The stream's text field works on a heap string, so the text is copied in and out and the
  // string freed in both directions. On a failed read the caller's text stays as it was.
  void Text(std::string& text) {
    if (reading_) {
      if (error_) return;
      char* field = nullptr;
      const int code = s_.TextField(field);
      if (code) Fail(code);
      else text = TextOrEmpty(field);
      FreeAndNull(field);
      return;
    }
    EndLine();
    char* field = nullptr;
    SetString(field, text.c_str());
    s_.TextField(field);
    FreeAndNull(field);
  }
  void Banner(const char* name) {
    if (version_ == 0x40000) return;  // version 4 had none
    EndLine();
    if (error_) return;
    if (int code = s_.BannerField(name); code) Fail(code);
  }

  // ---- records
  void Font(FontSpec& f);
  int FileFace(int face);
  void CollectFaces();
  void Placement(platform::WINDOWPLACEMENT& p);

  // ---- blocks
  int Fonts();
  int Components();
  int Item(int index);
  int Version4Item();
  int GridTexts();
  int Limits();
  int Options();
  int Monitors();
  int MonteCarlo();
  int Dsp();
  int Stepping();
  int Elements();
  int Optimize();
  int WindowPlacements();
  int WindowFonts();
  int SchematicOptions();
  int Quads();
  int CircuitFonts();
  int TextPage();

  CTextStream& s_;
  CircuitDocument& doc_;
  uint32_t version_;
  CCircuitFile* reader_;
  bool reading_;
  bool lineOpen_ = false;
  int error_ = 0;
  std::vector<std::string> fileFaces_;   // reading: the file's face table
  std::vector<int> writtenFaces_;        // writing: program faces in file order
  uint32_t rowMasks_[3][3] = {};         // version 4: linear X, linear Y, output
  // Flag byte and value format of each row, indexed by analysis and row; Run puts them into the
  // rows of a version 5 file after the last block.
  std::vector<uint8_t> rowFlagBytes_[3];
  std::vector<std::string> rowFormats_[3];
};

// A face missing from the table gives 0, which is the default font's position, since CollectFaces
// adds that one first.
int OldBlocks::FileFace(int face) {
  for (size_t i = 0; i < writtenFaces_.size(); ++i)
    if (writtenFaces_[i] == face) return int(i);
  return 0;
}

// Gathers each face once, in order of first use, from the default font, the circuit's settings,
// the attributes and the grid texts. It must run before Fonts writes the table, because Font
// stores a position in this table instead of the program's own face number.
void OldBlocks::CollectFaces() {
  auto add = [&](const FontSpec& f) {
    if (std::find(writtenFaces_.begin(), writtenFaces_.end(), int(f.face)) == writtenFaces_.end())
      writtenFaces_.push_back(f.face);
  };
  add(FontSpec{});
  const CircuitSettings& cs = doc_.settings;
  for (const FontSpec* f : {&cs.gridText, &cs.objectDefault, &cs.attributeText, &cs.pinConnection, &cs.nodeNumber})
    add(*f);
  for (const auto& item : doc_.items)
    for (const Attribute& a : item->attributes) add(a.font);
  for (const auto& t : doc_.gridTexts) add(t->font);
}

// A record is height, style, face, a spare 0 and colour, or at most height and colour when the
// height is 0. The face travels as a position in the file's table: reading looks the name up there
// and asks FontNameIndex for the program's number, and a position outside the table falls back to
// 0.
void OldBlocks::Font(FontSpec& f) {
  // A height of 0 is no font of its own: the record keeps the default it
  // was given (and takes only the colour).
  int height = f.height;
  Int(height);
  if (reading_ && height != 0) f.height = int16_t(height);
  if (height != 0) {
    int style = f.style, face = reading_ ? 0 : FileFace(f.face), zero = 0;
    Int(style);
    Int(face);
    Int(zero);
    if (reading_) {
      f.style = uint8_t(style);
      f.face = uint16_t(face >= 0 && size_t(face) < fileFaces_.size() ? FontNameIndex(fileFaces_[size_t(face)]) : 0);
    }
  }
  // Version 5.00 had no colour in a record without a height.
  if (height != 0 || version_ > 0x50000) Colour(f.colour);
}

void OldBlocks::Placement(platform::WINDOWPLACEMENT& p) {
  int flags = int(p.flags), show = p.showCmd;
  // Each stored point is one 64-bit number with x in the low half and y in the high half: x 3, y 2
  // is 2 * 4294967296 + 3 = 8589934595. The casts through uint32_t keep a negative x from
  // spreading its sign over y.
  uint64_t minimised = uint64_t(uint32_t(p.ptMinPosition.x)) | uint64_t(uint32_t(p.ptMinPosition.y)) << 32;
  uint64_t maximised = uint64_t(uint32_t(p.ptMaxPosition.x)) | uint64_t(uint32_t(p.ptMaxPosition.y)) << 32;
  int l = p.rcNormalPosition.left, t = p.rcNormalPosition.top, r = p.rcNormalPosition.right,
      b = p.rcNormalPosition.bottom;
  Int(flags);
  Int(show);
  U64(minimised);
  U64(maximised);
  Int(l);
  Int(t);
  Int(r);
  Int(b);
  EndLine();
  if (!reading_) return;
  p.flags = unsigned(flags);
  p.showCmd = show;
  p.ptMinPosition = {int32_t(uint32_t(minimised)), int32_t(uint32_t(minimised >> 32))};
  p.ptMaxPosition = {int32_t(uint32_t(maximised)), int32_t(uint32_t(maximised >> 32))};
  p.rcNormalPosition = {l, t, r, b};
  // A rectangle with different left and right edges is a placement that was set.
  p.length = l != r ? 44u : 0u;
}

int OldBlocks::Header() {
  // Writing only: the version, product and maker lines and one empty line.
  char v[16];
  // The high half of the version is the major number and the low half the minor in two digits:
  // 0x50002 gives "5.02" and 0x50014 gives "5.20".
  std::snprintf(v, sizeof v, "%d.%02d", int(version_ >> 16), int(version_ & 0xFFFF));
  std::string line = v;
  Line(line);
  line = LoadStringText(kProductNameV5Id);
  Line(line);
  line = LoadStringText(kMakerNameId);
  Line(line);
  line.clear();
  Line(line);
  return error_;
}

int OldBlocks::Fonts() {
  if (version_ == 0x40000) return 0;
  Banner("fonts");
  int count = int(writtenFaces_.size());
  Int(count);
  EndLine();
  if (reading_) {
    // The count is checked before it sizes the table, so a damaged number cannot ask for a huge
    // allocation.
    if (count < 0 || count > 4096) Fail(kMsgBadCircuitFormat);
    if (error_) return error_;
    fileFaces_.assign(size_t(std::max(0, count)), std::string());
    for (auto& name : fileFaces_) Line(name, 31);
  } else {
    for (int face : writtenFaces_) {
      std::string name = FontFaceName(face).substr(0, 31);
      Line(name);
    }
  }
  return error_;
}

// Only items of level 1 are counted and written, and the two loops must agree on that or the count
// would not match the records.
int OldBlocks::Components() {
  Banner("components");
  int count = 0;
  if (!reading_)
    for (const auto& item : doc_.items) count += item->level == 1;
  Int(count);
  EndLine();
  if (reading_ && (count < 0 || count > 10000000)) Fail(kMsgBadCircuitFormat);
  if (reading_) {
    for (int i = 0; i < count && !error_; ++i) version_ == 0x40000 ? Version4Item() : Item(i);
  } else {
    int index = 0;
    for (const auto& item : doc_.items)
      if (item->level == 1) {
        (void)item;
        Item(index);
        ++index;
      }
  }
  int ignored = 0;
  Int(ignored);
  EndLine();
  return error_;
}

// One routine serves both directions. Writing looks up the item with this position among those of
// level 1; reading fills locals and a scratch item, and makes the real item only after the whole
// record has been read, so a bad or dropped record leaves nothing in the document.
int OldBlocks::Item(int index) {
  SchematicItem* item = nullptr;
  if (!reading_) {
    int n = -1;
    for (const auto& it : doc_.items)
      if (it->level == 1 && ++n == index) item = it.get();
    if (!item) return 0;
  }
  SchematicItem scratch;
  SchematicItem& it = reading_ ? scratch : *item;
  std::string name = !reading_ && it.kind == kItemPart && it.def ? it.def->Name : std::string();
  Line(name);
  int kind = it.kind, x1 = it.x1, y1 = it.y1, x2 = it.x2, y2 = it.y2;
  Int(kind);
  Int(x1);
  Int(y1);
  if (kind == kItemWire || kind == kItemObject) {
    Int(x2);
    Int(y2);
  }
  uint8_t colour = it.style.colour;
  Colour(colour);
  // The flag word of a graphic object carries its style: line pattern in
  // bits 4-6, fill used 0x01 (not for lines and arcs), weight 0x04 and 0x08.
  const uint16_t objectKind = it.styleBits & 0xF00;
  int flags = it.styleBits;
  if (!reading_ && kind == kItemObject) {
    // Clears bits 2 to 6, where weight and pattern are about to go. Weight 3 with pattern 2 then
    // gives 0x08 + 0x20 = 0x28.
    flags &= ~0x7C;
    if (!IsLineKind(objectKind) && objectKind != 0x500) {
      flags &= ~0x01;
      if (it.style.fillColour != kColourNone) flags |= 0x01;
    }
    if (it.style.weight == 2) flags |= 0x04;
    else if (it.style.weight >= 3) flags |= 0x08;
    flags |= (it.style.linePattern & 7) << 4;
  }
  Int(flags);
  // The last number has a meaning per kind: fill colour of an object, orientation of a part, 0 for
  // a wire. The fill is cut to four bits, so it cannot say "none"; bit 0x01 of the flags carries
  // that.
  int last = kind == kItemObject ? it.style.fillColour : kind == kItemWire ? 0 : it.orientation;
  if (kind == kItemObject) {
    uint8_t fill = it.style.fillColour;
    Colour(fill);
    last = fill;
  } else {
    Int(last);
  }
  EndLine();
  // The attributes, counted as written.
  std::vector<Attribute> attrs;
  int count = 0;
  std::vector<Attribute> stored;
  if (!reading_) {
    stored = AttributesForVersion(it, version_, doc_.path);
    // Attributes without a name are left out of the count, and the loop below skips the same ones,
    // so the index into the stored list cannot run past its end.
    for (const Attribute& a : stored) count += a.HasName();
  }
  Int(count);
  EndLine();
  if (reading_ && (count < 0 || count > 100000)) {
    Fail(kMsgBadCircuitFormat);
    return error_;
  }
  size_t written = 0;
  for (int i = 0; i < count && !error_; ++i) {
    Attribute a;
    // The font starts as the circuit's attribute font, because a record with height 0 keeps
    // whatever font it was given.
    a.font = doc_.settings.attributeText;
    if (!reading_) {
      while (written < stored.size() && !stored[written].HasName()) ++written;
      a = stored[written++];
    }
    std::string attrName = a.Name(), text = a.text;
    Line(attrName);
    Text(text);
    int display = a.flags, ox = a.offsetX, oy = a.offsetY;
    Int(display);
    Font(a.font);
    Int(ox);
    Int(oy);
    EndLine();
    if (reading_) {
      a.SetName(attrName);
      a.text = text;
      a.flags = uint16_t(display);
      a.offsetX = std::clamp(ox, -1000, 1000);
      a.offsetY = std::clamp(oy, -1000, 1000);
      attrs.push_back(std::move(a));
    }
  }
  int page = it.page;
  Int(page);
  EndLine();
  if (!reading_ || error_) return error_;

  // A new item from what was read.
  if (kind < kItemPart || kind > kItemObject) {
    Fail(kMsgBadCircuitFormat);
    return error_;
  }
  const uint32_t loadFlags = reader_ ? reader_->loadFlags() : 0;
  if (kind == kItemPart && (last < 0 || last > 7) && !(loadFlags & kLoadNoCoordCheck)) {
    Fail(kMsgBadCircuitFormat);
    return error_;
  }
  ComponentDef* def = nullptr;
  if (kind == kItemPart) {
    // By now the record has been read to its end, so leaving here for an unknown part keeps the
    // stream at the next record.
    def = reader_ ? reader_->ResolveComponentName(TrimBlanks(name)) : FindComponentDef(TrimBlanks(name));
    if (!def) return 0;  // a part without a definition is dropped
  }
  SchematicItem* made = doc_.NewItem(int16_t(kind));
  made->x1 = x1;
  made->y1 = y1;
  made->x2 = kind == kItemPart ? x1 : x2;
  made->y2 = kind == kItemPart ? y1 : y2;
  made->page = int16_t(page < 0 ? 0 : page);
  made->attributes = std::move(attrs);
  if (reader_) {
    // The check comes before a part's second point is set again from the first, so the two points
    // still agree if the check moves it.
    reader_->CheckPosition(made->x1, made->y1);
    if (kind != kItemPart) reader_->CheckPosition(made->x2, made->y2);
    else made->x2 = made->x1, made->y2 = made->y1;
  }
  if (kind == kItemPart) {
    made->def = def;
    made->orientation = int16_t(last);
    made->styleBits = uint16_t(flags);
    if (made->styleBits & 0x8000) made->showPinMarkers = 1;
    // The placeholder stands for a definition that was not found; the name, up to 50 characters,
    // is kept as visible text so the user can see which one it was.
    if (def == MissingComponent()) {
      Attribute& a = made->SetAttr(kAttrText, "Component '" + TrimBlanks(name).substr(0, 50) + "' Not Found");
      a.flags = kAttrShowValue;
    }
    if (IsAutoMacroShape(def->ShapeRef)) made->macroBox = NewAutoMacroBox(*def);
  } else if (kind == kItemObject) {
    // The old flag word becomes the object's style.
    uint16_t bits = uint16_t(flags);
    // The reverse of the writing side: 0x28 gives pattern 2 and weight 3, and these bits are then
    // removed. Line kinds, and kind 0x500, keep bit 0x01 in their style bits, as it is no fill
    // flag there.
    made->style.linePattern = uint8_t((bits >> 4) & 7);
    bits &= uint16_t(~0x70);
    const uint16_t k = bits & 0xF00;
    made->style.fillColour = kColourNone;
    if (!IsLineKind(k) && k != 0x500) {
      if (bits & 0x01) made->style.fillColour = uint8_t(last);
      bits &= uint16_t(~0x01);
    }
    made->style.weight = (bits & 0x08) ? 3 : (bits & 0x04) ? 2 : 1;
    bits &= uint16_t(~0x0C);
    made->styleBits = bits;
    made->style.colour = colour;
  }
  return error_;
}

// A version-4 record: parts only, their attributes made from one value text.
int OldBlocks::Version4Item() {
  // A version 4 record is name, x, y, orientation, a count n with n + 1 numbers to pass over, and
  // one value text. Part name, value and model attributes are cut out of that text.
  std::string name, value;
  int x = 0, y = 0, orientation = 0, n = 0;
  Line(name);
  Int(x);
  Int(y);
  Int(orientation);
  Int(n);
  if (n < 0 || n > 10000) {
    Fail(kMsgBadCircuitFormat);
    return error_;
  }
  Skip(n + 1);
  Text(value);
  if (error_) return error_;
  const uint32_t loadFlags = reader_ ? reader_->loadFlags() : 0;
  if ((orientation < 0 || orientation > 7) && !(loadFlags & kLoadNoCoordCheck)) {
    Fail(kMsgBadCircuitFormat);
    return error_;
  }
  ComponentDef* def = reader_ ? reader_->ResolveComponentName(TrimBlanks(name)) : FindComponentDef(TrimBlanks(name));
  if (!def) return 0;
  const int kind = def->Kind;
  if (kind == kKindShort) {
    // A short becomes a wire between its two pins.
    SchematicItem part;
    part.def = def;
    part.x1 = part.x2 = x;
    part.y1 = part.y2 = y;
    part.orientation = int16_t(orientation);
    SchematicItem* wire = doc_.NewItem(kItemWire);
    GetPinPosition(part, 0, wire->x1, wire->y1);
    GetPinPosition(part, 1, wire->x2, wire->y2);
    return 0;
  }
  SchematicItem* made = doc_.NewItem(kItemPart);
  made->def = def;
  made->x1 = made->x2 = x;
  made->y1 = made->y2 = y;
  if (reader_) reader_->CheckPosition(made->x1, made->y1);
  made->x2 = made->x1;
  made->y2 = made->y1;
  made->orientation = int16_t(orientation);
  // Grounds and jumpers take no attributes, and a kind outside the table has no row to read, so
  // all of them end here.
  if (kind == kKindGround || kind == kKindJumper || kind <= 0 || kind >= kComponentKindCount) return 0;
  const ComponentKindRow& row = ComponentKindTable[kind];
  const std::string text = PowersFromCarets(TrimBlanks(value));
  auto hidden = [&](int id, const std::string& t) { made->SetAttr(id, t).flags = kAttrShowValue; };
  const size_t blank = text.find(' ');
  // "R1 10k" splits at the first blank into the part name R1 and the rest 10k. Without a blank the
  // rest is empty.
  const std::string first = text.substr(0, blank);
  const std::string rest = blank == std::string::npos ? std::string() : TrimBlanks(text.substr(blank + 1));
  if (kind != kKindBlank) hidden(kAttrPart, first);
  const bool usesModel = row.modelType != nullptr;
  const int valueAttr = row.attributes[0] ? row.attributes[0] : int(kAttrValue);
  if (kind == kKindSubckt) {
    // "name,file": the subcircuit and the file it is in (the name alone
    // names both).
    const size_t comma = rest.find(',');
    // With the rest "amp,lib.cir" the name is amp and the file lib.cir; with "amp" alone both are
    // amp.
    const std::string subcircuit = TrimBlanks(rest.substr(0, comma));
    hidden(kAttrName, subcircuit);
    hidden(kAttrFile, comma == std::string::npos ? subcircuit : TrimBlanks(rest.substr(comma + 1)));
    return 0;
  }
  hidden(valueAttr, usesModel ? rest : text);
  if (usesModel) {
    if (row.domain == 1) hidden(kAttrTimingModel, "D0_GATE");
    else hidden(kAttrModel, rest);
  }
  return 0;
}

int OldBlocks::GridTexts() {
  Banner("grid text");
  int count = 0;
  if (!reading_)
    for (const auto& t : doc_.gridTexts) count += t->level == 1;
  Int(count);
  EndLine();
  if (reading_ && (count < 0 || count > 10000000)) Fail(kMsgBadCircuitFormat);
  size_t next = 0;
  for (int i = 0; i < count && !error_; ++i) {
    GridText scratch;
    scratch.font = doc_.settings.gridText;
    GridText* t = &scratch;
    if (!reading_) {
      while (next < doc_.gridTexts.size() && doc_.gridTexts[next]->level != 1) ++next;
      t = doc_.gridTexts[next++].get();
    }
    int x = t->x, y = t->y, unused = 0, page = t->page;
    Int(x);
    Int(y);
    Int(unused);
    std::string text = t->text;
    if (version_ == 0x40000) {
      // Version 4: a style short, the rest of the line, the height and the style.
      int style4 = 0, height = 8;
      Int(style4);
      std::string restOfLine;
      Line(restOfLine);
      Int(height);
      Int(style4);
      Text(text);
      if (reading_ && !error_) {
        GridText* made = doc_.NewGridText();
        made->x = x;
        made->y = std::max(1, y);
        // The height becomes negative and grows by 2, with 8 as the least: 10 gives -12 and 5
        // gives -10.
        made->font.height = int16_t(-std::max(height, 8) - 2);
        // The three style bits change ends: 1 becomes 4, 2 stays 2 and 4 becomes 1, so 3 turns
        // into 6.
        made->font.style = uint8_t(((style4 & 1) ? 4 : 0) | ((style4 & 2) ? 2 : 0) | ((style4 & 4) ? 1 : 0));
        // ".PIN2" becomes "PinB", as 64 + 2 is the character code of B. Among these texts only
        // those starting with .define have their carets rewritten.
        if (StartsNoCase(text, ".pin")) {
          const int n = std::atoi(text.c_str() + 4);
          text = "Pin" + std::string(1, char(64 + n));
        } else if (StartsNoCase(text, ".define")) {
          text = PowersFromCarets(text);
        }
        made->text = text;
        MarkNodeNameText(*made);
        if (reader_) reader_->CheckPosition(made->x, made->y);
      }
      continue;
    }
    Int(page);
    Font(t->font);
    int bits = t->textBits;
    Int(bits);
    Text(text);
    if (reading_ && !error_) {
      GridText* made = doc_.NewGridText();
      made->x = x;
      made->y = y;
      made->page = int16_t(page < 0 ? 0 : page);
      made->font = scratch.font;
      made->textBits = uint8_t(bits);
      made->text = text.empty() ? "Missing text!" : text;
      MarkNodeNameText(*made);
      if (reader_) reader_->CheckPosition(made->x, made->y);
    }
  }
  return error_;
}

int OldBlocks::Limits() {
  Banner("analysis limits");
  for (int a = 0; a < 3 && !error_; ++a) {
    AnalysisLimits& lim = doc_.analysis.Limits(a);
    // The file holds the index of the last field, not the number of fields: 12 fields store 11.
    // When reading, fields beyond those this analysis has are still taken from the stream, so it
    // stays in step, and then dropped.
    int last = int(lim.fields.size()) - 1;
    Int(last);
    EndLine();
    if (reading_ && (last < 0 || last > 20)) Fail(kMsgBadCircuitFormat);
    for (int i = 0; i <= last && !error_; ++i) {
      std::string text = size_t(i) < lim.fields.size() ? lim.fields[size_t(i)] : std::string();
      // Version 5 knew a second DC sweep that is off only by the name "None".
      if (!reading_ && a == 2 && i == 1 && lim.sweep2Mode == 0) text = "None";
      Text(text);
      if (reading_ && size_t(i) < lim.fields.size()) lim.fields[size_t(i)] = text;
    }
  }
  if (reading_) {
    CDCLimits& dc = doc_.analysis.dc;
    const std::string i2 = TrimBlanks(dc.fields[1]);
    dc.sweep1Mode = 0;
    // The second sweep counts as on when its name is neither empty, "None" nor "0"; "None" is then
    // cleared, as the mode now says the same.
    dc.sweep2Mode = !i2.empty() && !EqualsNoCase(i2, "None") && i2 != "0" ? 0x1000 : 0;
    if (EqualsNoCase(i2, "None")) dc.fields[1].clear();
  }
  return error_;
}

int OldBlocks::Options() {
  Banner("analysis options");
  if (version_ != 0x40000) {
    for (int a = 0; a < 3; ++a) {
      int word = int(doc_.analysis.Limits(a).option);
      Int(word);
      if (reading_) doc_.analysis.Limits(a).option = uint32_t(word);
    }
    EndLine();
    return error_;
  }
  // Version 4: a string of option letters per analysis, then three masks
  // over each analysis's curve rows.
  for (int a = 0; a < 3; ++a) doc_.analysis.Limits(a).option = 0;
  // Letters are searched for anywhere in the line, in either case: "dr" sets 0x01 and 0x02. The
  // codes 1B and 1C go to the AC word even when they stand in the third analysis's line.
  for (int a = 0; a < 3 && !error_; ++a) {
    std::string letters;
    Line(letters);
    uint32_t& word = doc_.analysis.Limits(a).option;
    uint32_t& acWord = doc_.analysis.ac.option;
    const std::string u = Upper(letters);
    auto has = [&](const char* w) { return u.find(w) != std::string::npos; };
    for (auto [letter, bit] : {std::pair{'D', 0x01u}, std::pair{'R', 0x02u}, std::pair{'T', 0x04u},
                               std::pair{'X', 0x08u}, std::pair{'Y', 0x10u}, std::pair{'Z', 0x20u}})
      if (u.find(letter) != std::string::npos) word |= bit;
    if (a == 0) {
      if (has("J")) word |= 0x40;
      if (has("K")) word |= 0x80;
      if (has("2B")) word |= 0x400;
      if (has("2C")) word |= 0x800;
    }
    if (a == 1) {
      if (has("3B")) word |= 0x1000;
      if (has("3C")) word |= 0x2000;
    }
    if (a >= 1) {
      if (has("1B")) acWord |= 0x100;
      if (has("1C")) acWord |= 0x200;
    }
  }
  for (int a = 0; a < 3; ++a)
    for (int m = 0; m < 3; ++m) {
      int mask = 0;
      Int(mask);
      // Bit i of a mask belongs to curve row i. The rows themselves come in the next block, so the
      // masks wait in the object until Monitors applies them.
      rowMasks_[a][m] = uint32_t(mask);
    }
  EndLine();
  return error_;
}

int OldBlocks::Monitors() {
  for (int a = 0; a < 3 && !error_; ++a) {
    Banner((std::string(LoadStringText(kAnalysisTitleIds[a])) + " monitor").c_str());
    std::vector<AnalysisCurveRow>& rows = doc_.analysis.rows[a];
    int count = int(rows.size());
    Int(count);
    EndLine();
    if (reading_) {
      if (count < 0 || count > 100000) {
        Fail(kMsgBadCircuitFormat);
        break;
      }
      rows.assign(size_t(count), AnalysisCurveRow{});
      rowFlagBytes_[a].assign(size_t(count), 0);
      rowFormats_[a].assign(size_t(count), std::string());
    }
    for (int i = 0; i < count && !error_; ++i) {
      AnalysisCurveRow& r = rows[size_t(i)];
      std::string format = r.vfmtX;
      if (version_ == 0x40000) {
        Text(r.xExpr);
        Text(r.yExpr);
        Text(r.xRange);
        Text(r.yRange);
        Text(format);
        if (!reading_) continue;
        for (std::string* t : {&r.xExpr, &r.yExpr, &r.xRange, &r.yRange}) std::replace(t->begin(), t->end(), '@', ' ');
        for (std::string* t : {&r.xExpr, &r.yExpr}) {
          std::string e = PowersFromCarets(*t);
          if (!t->empty() && (*t)[0] == '^') e = "**" + e.substr(1);
          // A call of D at the start of a word is DEL.
          std::string out;
          for (size_t k = 0; k < e.size(); ++k) {
            out += e[k];
            // Only a D that starts a word counts: "D(3)" becomes "Del(3)" and "d (3)" becomes "del
            // (3)", while the D in "AND(" follows a letter and stays.
            const bool wordStart = k == 0 || !(std::isalnum(static_cast<unsigned char>(e[k - 1])) || e[k - 1] == '_');
            if ((e[k] == 'D' || e[k] == 'd') && wordStart) {
              size_t j = k + 1;
              while (j < e.size() && e[j] == ' ') ++j;
              if (j < e.size() && e[j] == '(') out += "el";
            }
          }
          *t = out;
        }
        // The masks have 32 bits, so rows from index 32 on get none of these options; the test
        // also avoids a shift by 32 or more, which C++ leaves undefined.
        const uint32_t bit = i < 32 ? 1u << i : 0;
        if (rowMasks_[a][0] & bit) r.options |= kRowLinearX;
        if (rowMasks_[a][1] & bit) r.options |= kRowLinearY;
        if (rowMasks_[a][2] & bit) r.options |= kRowOutput;
        rowFormats_[a][size_t(i)] = format;
        continue;
      }
      // Three option bits and the colour share one number, the colour in the low four bits; a
      // negative colour is written as 0, which Run takes as none chosen.
      int flags = int((r.options & (kRowOutput | kRowLinearX | kRowLinearY)) | uint32_t(std::max(r.lineColour, 0) & 15));
      Int(flags);
      // The plot group is a single character on its own line, and an empty line means no group.
      // More than one character is taken as a bad file.
      std::string group(r.plotGroup ? 1 : 0, r.plotGroup);
      Line(group);
      if (reading_ && group.size() > 1) {
        Fail(kMsgBadCircuitFormat);
        break;
      }
      Text(r.xExpr);
      Text(r.yExpr);
      Text(r.xRange);
      Text(r.yRange);
      if (!reading_) {
        const bool exponent = format.find_first_of("Ee") != std::string::npos;
        // A plain format gets "5." put before its number: "3" is written as "5.3", and reading
        // takes the part after the dot, "3" again. Formats with an exponent pass unchanged both
        // ways.
        if (!format.empty() && !exponent) format = "5." + std::to_string(std::atoi(format.c_str()));
      }
      Text(format);
      if (reading_) {
        r.options = uint32_t(flags) & (kRowOutput | kRowLinearX | kRowLinearY);
        r.plotGroup = group.empty() ? 0 : group[0];
        rowFlagBytes_[a][size_t(i)] = uint8_t(flags);
        const size_t dot = format.find('.');
        rowFormats_[a][size_t(i)] = dot == std::string::npos || format.find_first_of("Ee") != std::string::npos
                                        ? format
                                        : format.substr(dot + 1);
      }
    }
  }
  return error_;
}

int OldBlocks::MonteCarlo() {
  if (version_ >= 0x50002) Banner("Monte Carlo");
  for (int a = 0; a < 3 && !error_; ++a) {
    MonteCarloOptions& m = doc_.analysis.monteCarlo[a];
    // The file has five texts per analysis; the first two have a place in the document, the others
    // are written empty and dropped on reading.
    std::string texts[5] = {m.runs, m.performance, "", "", ""};
    if (version_ == 0x40000) {
      std::string word;
      Line(word);
      for (std::string& t : texts) Text(t);
      if (reading_) {
        // Only the first letter of the word matters: L gives 2, W gives 3 and all else, an empty
        // line included, gives 1. More than one run also sets 0x1000.
        const char d = word.empty() ? 'N' : char(std::toupper(static_cast<unsigned char>(word[0])));
        m.word = d == 'L' ? 2u : d == 'W' ? 3u : 1u;
        if (std::atoi(texts[0].c_str()) > 1) m.word |= 0x1000;
      }
    } else {
      int word = int(m.word);
      Int(word);
      EndLine();
      for (std::string& t : texts) Text(t);
      if (reading_) m.word = uint32_t(word);
    }
    if (reading_) {
      m.runs = texts[0].substr(0, 12);
      m.performance = texts[1];
    }
  }
  return error_;
}

int OldBlocks::Dsp() {
  // The block begins with version 5.02 and covers the first two analyses. An older file holds no
  // such lines, so reading on here would take those of the next block.
  if (version_ < 0x50002) return 0;
  Banner("DSP");
  for (int a = 0; a < 2 && !error_; ++a) {
    DspSettings& d = doc_.analysis.dsp[a];
    int on = d.on ? 1 : 0;
    Int(on);
    EndLine();
    Text(d.max);
    Text(d.min);
    Text(d.points);
    if (reading_) {
      d.on = on != 0;
      d.max = d.max.substr(0, 19);
      d.min = d.min.substr(0, 19);
      d.points = d.points.substr(0, 19);
    }
  }
  return error_;
}

int OldBlocks::Stepping() {
  Banner("Stepping");
  // One stepped parameter: that of the analysis with the most records
  // switched on (the first of equals) is written, and read into the
  // transient analysis.
  int source = 0;
  if (!reading_) {
    // Starting at -1 makes analysis 0 the choice when nothing is on, and the strict comparison
    // keeps the first of equals: counts 1, 3, 3 choose analysis 1.
    int most = -1;
    for (int a = 0; a < 3; ++a) {
      const int on = int(std::count_if(std::begin(doc_.analysis.steps[a]), std::end(doc_.analysis.steps[a]),
                                       [](const StepParam& p) { return (p.flags & kStepOn) != 0; }));
      if (on > most) most = on, source = a;
    }
  }
  StepParam& s = doc_.analysis.steps[source][0];
  if (version_ == 0x40000) {
    std::string parameter;
    Text(parameter);
    Text(s.from);
    Text(s.to);
    Text(s.value);
    int unused = 0;
    Int(unused);
    EndLine();
    if (reading_ && !error_) {
      // The dots decide: "R1" is the Value of component R1, "Q1.BF" is parameter BF of model Q1,
      // and with two dots, as in "a.b.c", it is component a with parameter b.c.
      const size_t dot = parameter.find('.');
      s.flags = kStepComponent;
      if (dot == std::string::npos) {
        s.name = parameter;
        s.param = "Value";
      } else if (parameter.find('.', dot + 1) == std::string::npos) {
        s.name = parameter.substr(0, dot);
        s.param = parameter.substr(dot + 1);
        s.flags = kStepModel;
      } else {
        s.name = parameter.substr(0, dot);
        s.param = parameter.substr(dot + 1);
      }
      if (EqualsNoCase(TrimBlanks(s.name), "NONE")) s.name.clear();
      else if (!TrimBlanks(s.name).empty()) s.flags |= kStepOn;
    }
    return error_;
  }
  Text(s.name);
  Text(s.param);
  Text(s.from);
  Text(s.to);
  Text(s.value);
  int flags = int(s.flags);
  Int(flags);
  EndLine();
  if (reading_) s.flags = uint32_t(flags);
  return error_;
}

int OldBlocks::Elements() {
  Banner("analysis elements");
  // The analysis plot's objects belong to the plot window; they are read
  // past and none are written.
  int count = 0;
  Int(count);
  EndLine();
  if (reading_ && (count < 0 || count > 100000)) Fail(kMsgBadCircuitFormat);
  for (int i = 0; i < count && !error_; ++i) {
    int curve = 0, analysis = 0, flags = 0, colour = 0;
    double v = 0;
    std::string text;
    Int(curve);
    if (version_ == 0x40000) {
      Double(v);
      Double(v);
      int height = 0, style = 0;
      Int(analysis);
      Int(height);
      Int(style);
      Text(text);
      continue;
    }
    for (int k = 0; k < 5; ++k) Double(v);
    Int(analysis);
    Int(flags);
    Int(colour);
    // The kind decides how long the record is: four kinds carry a font, and 0xF00 also a text.
    // Taking the wrong fields for a kind would shift everything read after it.
    const int kind = flags & 0xF00;
    if (kind == 0x800 || kind == 0x900 || kind == 0xA00 || kind == 0xF00) {
      FontSpec font;
      Font(font);
    }
    if (kind == 0xF00) Text(text);
  }
  return error_;
}

int OldBlocks::Optimize() {
  Banner("analysis optimize");
  for (int a = 0; a < 3 && !error_; ++a) {
    int first = 0, second = 0, n = 0;
    Int(first);
    Int(second);
    Int(n);
    if (reading_ && (n < 0 || n > 10000)) {
      Fail(kMsgBadCircuitFormat);
      break;
    }
    // The list takes 4n + 1 numbers: 1 when n is 0, 13 when n is 3.
    Skip(2 * n + n + n + 1);
    EndLine();
  }
  // The stepping method of the one stepped parameter.
  StepParam& s = doc_.analysis.steps[0][0];
  if (version_ == 0x40000) {
    std::string method;
    Line(method);
    if (reading_) s.flags |= EqualsNoCase(TrimBlanks(method), "1b") ? kStepLog : kStepLinear;
    return error_;
  }
  int method = int(s.flags & (kStepLog | kStepLinear | kStepList));
  if (!reading_) {
    // The record written is the one the stepping block chose.
    int most = -1;
    for (int a = 0; a < 3; ++a) {
      // The choice of analysis must follow the same rule as in Stepping, or the method written
      // would belong to another record than the values written there.
      const int on = int(std::count_if(std::begin(doc_.analysis.steps[a]), std::end(doc_.analysis.steps[a]),
                                       [](const StepParam& p) { return (p.flags & kStepOn) != 0; }));
      if (on > most) most = on, method = int(doc_.analysis.steps[a][0].flags & (kStepLog | kStepLinear | kStepList));
    }
  }
  Int(method);
  EndLine();
  // The three method bits are replaced as a group, so that a method read with the flags earlier
  // does not remain beside the new one.
  if (reading_) s.flags = (s.flags & ~uint32_t(kStepLog | kStepLinear | kStepList)) | uint32_t(method);
  return error_;
}

int OldBlocks::WindowPlacements() {
  Banner("window placement");
  CircuitSettings& cs = doc_.settings;
  platform::WINDOWPLACEMENT plotPlacement, plotInProbe;
  // The two plot window placements are locals: they are written as defaults and dropped on
  // reading, and only keep the order of the five records.
  platform::WINDOWPLACEMENT* order[5] = {&cs.placement, &cs.placementInAnalysis, &plotPlacement, &cs.placementInProbe,
                                         &plotInProbe};
  for (platform::WINDOWPLACEMENT* p : order) Placement(*p);
  return error_;
}

int OldBlocks::WindowFonts() {
  Banner("window font colors");
  // The text area's font, the analysis plot's grid and background fonts and
  // colours, the numeric output's font and one more belong to windows the
  // circuit file does not describe here: written as defaults, read past.
  for (int i = 0; i < 5 && !error_; ++i) {
    FontSpec f;
    Font(f);
  }
  if (version_ >= 0x50003) {
    Font(doc_.settings.objectDefault);
    Font(doc_.settings.gridText);
  }
  EndLine();
  return error_;
}

int OldBlocks::SchematicOptions() {
  Banner("schematic options");
  SchematicLayout& l = doc_.layout;
  CircuitSettings& cs = doc_.settings;
  double scale = reading_ ? 1.0 : Version5ZoomStep(l.scale);
  double printerScale = l.printerScale;
  // The two title block flags live in the settings, not in the view word, and are put into bits
  // 0x40 and 0x80 for the file: view 0x05 with a border is written as 0x45. Bit 0x02 is dropped in
  // both directions.
  int view = (l.view & ~0xC2) | (cs.titleBlockBorder ? 0x40 : 0) | (cs.titleBlockShown ? 0x80 : 0);
  Double(scale);
  Double(printerScale);
  Int(view);
  EndLine();
  if (reading_) {
    l.scale = SnapToZoomScale(scale);
    TakePrinterScale(l, printerScale, FormatText("%.16g", printerScale));
    cs.titleBlockBorder = (view & 0x40) != 0;
    cs.titleBlockShown = (view & 0x80) != 0;
    l.view = view & ~(0x02 | 0x40 | 0x80);
  }
  return error_;
}

int OldBlocks::Quads() {
  Banner("quads");
  SchematicLayout& l = doc_.layout;
  // The pane pages are read before the page count is known, so they can be brought into range only
  // at the end of the block.
  for (auto& pane : l.panes) Int(pane.page);
  int pages = doc_.PageCount(), unused = 0;
  Int(pages);
  Int(l.splitterX);
  Int(l.splitterY);
  Int(unused);
  Int(unused);
  EndLine();
  if (reading_) {
    if (pages < 1 || pages > 4097) {
      Fail(kMsgBadCircuitFormat);
      return error_;
    }
    doc_.pages.resize(size_t(pages));
  }
  SchematicPage scratchPage;  // a circuit without pages writes one
  for (int p = 0; p < pages && !error_; ++p) {
    SchematicPage& page = size_t(p) < doc_.pages.size() ? doc_.pages[size_t(p)] : scratchPage;
    for (PagePane& pane : page.panes) {
      Int(pane.scrollX);
      Int(pane.scrollY);
      Int(unused);
      Int(unused);
    }
    EndLine();
  }
  for (int p = 0; p < pages && !error_; ++p) {
    SchematicPage& page = size_t(p) < doc_.pages.size() ? doc_.pages[size_t(p)] : scratchPage;
    uint64_t grid = uint64_t(uint32_t(page.gridX)) | uint64_t(uint32_t(page.gridY)) << 32;
    U64(grid);
    if (reading_) {
      page.gridX = int32_t(uint32_t(grid));
      page.gridY = int32_t(uint32_t(grid >> 32));
    }
  }
  EndLine();
  Int(l.textQuad);
  EndLine();
  // Pulls a pane that names a page beyond the last back into range: with 3 pages, pane page 7
  // becomes 2.
  for (auto& pane : l.panes) pane.page = std::clamp(pane.page, 0, doc_.PageCount() - 1);
  return error_;
}

int OldBlocks::CircuitFonts() {
  Banner("circuit fonts and colors");
  CircuitSettings& cs = doc_.settings;
  Font(cs.nodeNumber);
  if (version_ >= 0x50001) {
    FontSpec voltage;
    voltage.colour = cs.nodeVoltageColour;
    Font(voltage);
    if (reading_) cs.nodeVoltageColour = voltage.colour;
  }
  int one = 1;
  Int(one);
  // Records whose colour is what they stand for (the part's font carries
  // the component colour).
  FontSpec part = cs.attributeText, wire, selection, pin = cs.pinConnection, box;
  part.colour = cs.componentColour;
  wire.colour = cs.wireColour;
  selection.colour = uint8_t(cs.selectColour);
  pin.colour = cs.pinColour;
  box.colour = uint8_t(cs.selectBoxColour);
  for (FontSpec* f : {&part, &wire, &selection, &pin, &box}) Font(*f);
  Skip(10);
  EndLine();
  if (reading_) {
    // Only the part and pin records give a font back; of the other three just the colour is taken.
    CopyFontSpec(cs.attributeText, part);
    cs.componentColour = part.colour;
    cs.wireColour = wire.colour;
    cs.selectColour = selection.colour;
    CopyFontSpec(cs.pinConnection, pin);
    cs.pinColour = pin.colour;
    cs.selectBoxColour = box.colour;
  }
  return error_;
}

int OldBlocks::TextPage() {
  Banner("text page data");
  FontSpec font;
  Font(font);
  // The length in bytes comes before the text and includes each CR and LF. Reading takes exactly
  // that many bytes and does not look for line ends, so the text may hold lines that look like
  // banners.
  int length = int(doc_.textArea.size());
  Int(length);
  EndLine();
  Banner("text page");
  if (error_) return error_;
  if (!reading_) {
    // The text as it stands (its CR LF kept), then the line's end.
    s_.textMode = false;
    s_.WriteText(doc_.textArea.c_str());
    s_.textMode = true;
    s_.WriteText("\n");
    return error_;
  }
  // The place in the stream is needed to see how much is left: with 100 bytes remaining, a length
  // of 101 is refused before any memory is set aside for it. The text comes from a buffer or from
  // an open file; with neither the place is -1 and the read fails.
  const long at = s_.buffer ? long(s_.readPos) : s_.file ? std::ftell(s_.file) : -1;
  if (length < 0 || at < 0 || length > s_.fileLength - at) {
    Fail(kMsgBadCircuitFormat);
    return error_;
  }
  doc_.textArea.assign(size_t(length), '\0');
  if (s_.buffer) {
    std::memcpy(doc_.textArea.data(), s_.buffer + s_.readPos, size_t(length));
    s_.readPos += length;
  } else if (length > 0 && std::fread(doc_.textArea.data(), 1, size_t(length), s_.file) != size_t(length)) {
    Fail(kMsgBadCircuitFormat);
  }
  return error_;
}

// The calls follow the order of the blocks in the file, so none can be moved. Errors are not
// tested between them, because after the first one the field reads do nothing and the error comes
// back at the end.
int OldBlocks::Run() {
  if (!reading_) CollectFaces();
  if (!reading_) Header();
  Fonts();
  Components();
  if (reading_ && version_ != kOldFormatVersion && reader_) reader_->changedWhileReading = true;
  GridTexts();
  Limits();
  Options();
  Monitors();
  MonteCarlo();
  Dsp();
  Stepping();
  Elements();
  Optimize();
  // Version 4 reading ends with the block before this; its circuits are completed by
  // MoveOldStatementsToText.
  if (version_ == 0x40000) return error_;
  WindowPlacements();
  WindowFonts();
  SchematicOptions();
  Quads();
  CircuitFonts();
  TextPage();
  if (reading_) {
    // The old flag byte's colours and the old value formats of the rows.
    for (int a = 0; a < 3; ++a)
      for (size_t i = 0; i < doc_.analysis.rows[a].size() && i < rowFormats_[a].size(); ++i) {
        AnalysisCurveRow& r = doc_.analysis.rows[a][i];
        // Colour 0 of the flag byte is none chosen.
        if (i < rowFlagBytes_[a].size()) r.lineColour = r.textColour = (rowFlagBytes_[a][i] & 15) ? rowFlagBytes_[a][i] & 15 : -1;
        r.vfmtX = rowFormats_[a][i];
        r.sfmtX = r.sfmtY = "2";
      }
  }
  return error_;
}

// ---- version 4 conversions

// Resistors, inductors and capacitors of version 4: "TC a,b" and "LOT v"
// in their value become a generated model.
void ConvertOldDeviceModel(CircuitDocument& doc, SchematicItem& part, int& counter) {
  // For the first part converted, a resistor with "10k TC 0.01,0.02 LOT 5%" keeps the value 10k
  // and adds ".MODEL RES1 RES (TC1=0.01 TC2=0.02 R=1.0 LOT=5%)" to the text area. The counter is
  // shared by the three kinds, so a capacitor converted next gets CAP2.
  const int kind = part.def->Kind;
  const char letter = kind == kKindResistor ? 'R' : kind == kKindInductor ? 'L' : 'C';
  const char* type = kind == kKindResistor ? "RES" : kind == kKindInductor ? "IND" : "CAP";
  Attribute* value = part.FindAttr(kAttrValue);
  if (!value) return;
  std::vector<std::string> fields;
  {
    std::string f;
    for (char c : value->text) {
      if (c == ' ' || c == ',' || c == '\t') {
        if (!f.empty()) fields.push_back(f);
        f.clear();
        // A comma is kept as a field of its own, so the TC branch can step over the one between
        // its two values. Elsewhere such fields are dropped.
        if (c == ',') fields.push_back(",");
      } else {
        f += c;
      }
    }
    if (!f.empty()) fields.push_back(f);
  }
  std::string params, kept;
  bool tolerance = false;
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string u = Upper(fields[i]);
    if (u == ",") continue;
    if (u.rfind("TC", 0) == 0) {
      // TC a [,] b, with or without "=".
      std::string a = fields[i].substr(2);
      if (!a.empty() && a[0] == '=') a.erase(0, 1);
      if (a.empty() && i + 1 < fields.size()) a = fields[++i];
      if (!a.empty() && a[0] == '=') a.erase(0, 1);
      params += "TC1=" + a + " ";
      if (i + 1 < fields.size() && fields[i + 1] == ",") ++i;
      if (i + 1 < fields.size() && std::isdigit(static_cast<unsigned char>(fields[i + 1][0])) != 0)
        params += "TC2=" + fields[++i] + " ";
      continue;
    }
    if (u == "LOT" && i + 1 < fields.size()) {
      params += std::string(1, letter) + "=1.0 LOT=" + fields[++i] + " ";
      tolerance = true;
      continue;
    }
    if (u == "POLY" && kind == kKindCapacitor && i + 1 < fields.size()) {
      kept = fields[++i];
      continue;
    }
    if (!kept.empty()) kept += " ";
    kept += fields[i];
  }
  value->text = kept;
  // Clears the text that Version4Item put into the model attribute; without TC or LOT the part
  // ends with no model name.
  part.SetAttr(kAttrModel, "");
  (void)tolerance;
  if (params.empty()) return;
  while (!params.empty() && params.back() == ' ') params.pop_back();
  const std::string model = std::string(type) + std::to_string(++counter);
  part.SetAttr(kAttrModel, model).flags = kAttrShowValue;
  doc.textArea += "\r\n.MODEL " + model + " " + type + " (" + params + ")";
}

// What the version-4 reader leaves to do once every block is read: default
// attributes, unique part names, .MUTUAL couplings, .MODEL texts moved to the
// text area, curve expressions in the current form, generated models.
void MoveOldStatementsToText(CircuitDocument& doc) {
  // Names declared by ".PARAMETERS" texts are taken.
  std::vector<std::string> used;
  for (const auto& t : doc.gridTexts)
    if (StartsNoCase(t->text, ".PARAMETERS")) {
      const size_t open = t->text.find('(');
      for (const auto& [name, value] : DeclaredMacroParameters(open == std::string::npos ? "" : t->text.substr(open + 1)))
        used.push_back(name);
    }
  std::vector<int> counters(128, 0);
  for (auto& item : doc.items) {
    if (item->kind != kItemPart || !item->def || item->def->Kind <= 0 || item->def->Kind >= kComponentKindCount)
      continue;
    const ComponentKindRow& row = ComponentKindTable[item->def->Kind];
    // Each attribute the kind's row lists must exist; missing ones are added empty with no display
    // flags.
    for (uint8_t id : row.attributes)
      if (id && !item->FindAttr(id)) item->SetAttr(id, "").flags = 0;
    if (item->def->Kind == kKindGround || item->def->Kind == kKindJumper || item->def->Kind == kKindBlank) continue;
    const std::string name = Upper(item->AttrText(kAttrPart));
    // Names are compared in upper case, and the first part to come keeps a name: R1, R1, R2 come
    // out as R1, R2, R3, since the new R2 is taken when the last part is reached.
    if (name.empty() || std::find(used.begin(), used.end(), name) != used.end()) {
      const char letter = row.letter ? row.letter : 'X';
      std::string fresh;
      do fresh = std::string(1, letter) + std::to_string(++counters[size_t(letter & 127)]);
      while (std::find(used.begin(), used.end(), Upper(fresh)) != used.end());
      item->SetAttr(kAttrPart, fresh);
      used.push_back(Upper(fresh));
    } else {
      used.push_back(name);
    }
  }
  // .MUTUAL texts become coupling parts, .MODEL texts go to the text area.
  bool moved = false;
  int couplings = 0;
  ComponentDef* coupling = FindComponentDef("K");
  for (size_t i = 0; i < doc.gridTexts.size();) {
    GridText& t = *doc.gridTexts[i];
    if (StartsNoCase(t.text, ".MUTUAL") && coupling) {
      std::vector<std::string> words;
      std::string w;
      for (char c : t.text.substr(7) + " ") {
        if (c == ' ' || c == ',' || c == '\t') {
          if (!w.empty()) words.push_back(w);
          w.clear();
        } else {
          w += c;
        }
      }
      SchematicItem* k = doc.NewItem(kItemPart);
      k->def = coupling;
      k->x1 = k->x2 = t.x;
      k->y1 = k->y2 = t.y;
      k->page = t.page;
      k->SetAttr(kAttrPart, "K" + std::to_string(++couplings)).flags = kAttrShowValue;
      std::string inductors;
      // All words but the last are inductors: ".MUTUAL L1 L2 0.9" gives "L1 L2" and the coupling
      // 0.9.
      for (size_t n = 0; n + 1 < words.size(); ++n) inductors += (n ? " " : "") + words[n];
      k->SetAttr(kAttrInductors, inductors).flags = kAttrShowValue;
      k->SetAttr(kAttrCoupling, words.empty() ? std::string() : words.back()).flags = kAttrShowValue;
      // Erased last, as t refers to the text that goes. The index stays, because the next text
      // moves into this place.
      doc.gridTexts.erase(doc.gridTexts.begin() + long(i));
      continue;
    }
    if (StartsNoCase(t.text, ".MODEL")) {
      doc.textArea += (doc.textArea.empty() ? "" : "\r\n") + t.text;
      doc.gridTexts.erase(doc.gridTexts.begin() + long(i));
      moved = true;
      continue;
    }
    ++i;
  }
  // Curve expressions: a bare node is V(node), DB of two nodes is DB(V(a,b)).
  for (auto& rows : doc.analysis.rows)
    for (AnalysisCurveRow& r : rows)
      for (std::string* e : {&r.xExpr, &r.yExpr}) {
        const std::string t = TrimBlanks(*e);
        // A text of digits and signs only is taken as a node: "3" becomes "v(3)".
        if (!t.empty() && t.find_first_not_of("0123456789+-") == std::string::npos) {
          *e = "v(" + t + ")";
          continue;
        }
        if (StartsNoCase(t, "db(") && t.back() == ')') {
          // "db(3,4)" becomes "db(v(3,4))". A further parenthesis inside means the argument is
          // already an expression, so it is left alone.
          const std::string inside = t.substr(3, t.size() - 4);
          const size_t comma = inside.find(',');
          if (comma != std::string::npos && inside.find('(') == std::string::npos)
            *e = t.substr(0, 2) + "(v(" + TrimBlanks(inside.substr(0, comma)) + "," +
                 TrimBlanks(inside.substr(comma + 1)) + "))";
        }
      }
  // The main attribute loses its at sign; R, L and C get their models.
  int models = 0;
  for (auto& item : doc.items) {
    if (item->kind != kItemPart || !item->def) continue;
    // At signs go before the models are made, since ConvertOldDeviceModel splits this same text
    // into fields.
    if (Attribute* v = item->FindAttr(kAttrValue)) v->text.erase(std::remove(v->text.begin(), v->text.end(), '@'), v->text.end());
    const int kind = item->def->Kind;
    if (kind == kKindResistor || kind == kKindInductor || kind == kKindCapacitor) ConvertOldDeviceModel(doc, *item, models);
    item->attrLayoutStale = true;
  }
  if (moved) {
    GridText* note = doc.NewGridText();
    note->text = "** Some text moved to Text area Type Ctrl+G **";
    note->x = note->y = 2;
    note->font = doc.settings.gridText;
  }
}

}  // namespace

// The version, product and maker lines must have been read already, with the stream standing right
// after them. The file serves both as the stream and as the reader that resolves names.
int ReadOldCircuit(CCircuitFile& file, CircuitDocument& doc, uint32_t version) {
  // The line after the maker line is read and ignored.
  char ignored[256];
  if (int code = file.ReadWholeLine(ignored, sizeof ignored); code) return code == kStreamEnd ? kMsgBadCircuitFormat : code;
  OldBlocks blocks(file, doc, version, &file);
  if (int err = blocks.Run()) return err;
  // Works on the finished document, renaming parts and moving texts, so it runs only after the
  // blocks were read without error.
  if (version == 0x40000) MoveOldStatementsToText(doc);
  return 0;
}

// Writes to a temporary file and puts it in the place of the old one only when the blocks and the
// close succeeded, so a failure while writing leaves the existing file as it was. The temporary
// file is then removed and the path noted for the error message. An empty path does nothing and
// counts as success.
int WriteOldCircuit(CircuitDocument& doc, const std::string& path) {
  if (path.empty()) return 0;
  CircuitFileGlobals().illegalCoordinates = false;
  doc.UpdateNodesIfDirty(true);
  std::string temp;
  int err = CreateSaveTemporary(path, temp);
  if (!err) {
    CTextStream out;
    err = out.OpenWrite(temp.c_str());
    if (!err) {
      OldBlocks blocks(out, doc, kOldFormatVersion, nullptr);
      err = blocks.Run();
      if (int closeErr = out.Close(); !err) err = closeErr;
    }
  }
  if (!err) err = ReplaceFileKeepingBackup(temp, path);
  if (err) {
    if (!temp.empty()) platform::RemoveFile(temp);
    SetErrorFileName(path.c_str());
  }
  return err;
}

// Works on copies, so that saving for an old version leaves the item unchanged. Before 7.00 a
// macro's parameters are folded into its FILE text, which goes out as VALUE, for example
// "amp(5,2)"; the separate parameter attributes are left out, or they would be stored twice.
std::vector<Attribute> AttributesForVersion(const SchematicItem& item, uint32_t version, const std::string& circuitPath) {
  const bool part = item.kind == kItemPart && item.def;
  const bool macro = part && version < 0x70000 && item.def->Kind == kKindMacro;
  const bool sampleHold = part && version <= 0x50014 && item.def->Kind == kKindSampleHold;
  std::vector<Attribute> out;
  for (const Attribute& original : item.attributes) {
    if (macro && original.IsParam()) continue;
    if (sampleHold && original.id == kAttrSampleExpr) continue;
    Attribute a = original;
    if (macro && a.id == kAttrFile) {
      a.id = kAttrValue;
      a.text = BuildOldMacroValue(item, circuitPath);
    }
    if (sampleHold && a.id == kAttrInputExpr) {
      // Stored under the name EXPR, which ApplyVersionFixUps turns back into INPUT EXPR when such
      // a file is loaded.
      a.id = 0;
      a.userName = "EXPR";
    }
    out.push_back(std::move(a));
  }
  return out;
}

// Each test names the versions that need the change, and an old file can meet several of them;
// from 7.00 on nothing is done. With kLoadSkipPlotSettings the curve rows, stepping sets and
// window placements stay untouched.
void ApplyVersionFixUps(CircuitDocument& doc, uint32_t version, uint32_t loadFlags) {
  if (version >= 0x70000) return;
  const bool skipPlots = loadFlags & kLoadSkipPlotSettings;
  auto& an = doc.analysis;
  if (version < 0x50014) {
    if (!skipPlots && version == 0x40000) {
      for (auto& item : doc.items) {
        item->style.fillColour = kColourNone;
        if (item->kind == kItemObject) item->style.colour = doc.settings.objectDefault.colour;
      }
      for (auto& t : doc.gridTexts) t->style.fillColour = kColourNone;
      // Colours 1 to 10 go round: row 0 gets 1, row 9 gets 10 and row 10 gets 1 again.
      for (auto& rows : an.rows)
        for (size_t i = 0; i < rows.size(); ++i) rows[i].lineColour = rows[i].textColour = int(i % 10) + 1;
    }
    if (!skipPlots) doc.settings.placement = doc.settings.placementInAnalysis = doc.settings.placementInProbe = {};
    for (size_t p = 0; p < doc.pages.size(); ++p) doc.pages[p].name = "Page " + std::to_string(p + 1);
    doc.settings.titleBlockBorder = 1;
    doc.layout.view &= ~0xC00;
  }
  if (version <= 0x50014 && !skipPlots) {
    // Version 5 had one stepping set, for every analysis.
    for (int a = 1; a < 3; ++a)
      for (int i = 0; i < kStepParamsPerAnalysis; ++i) an.steps[a][i] = an.steps[0][i];
  }
  if (version <= 0x50014) {
    for (auto& item : doc.items) {
      if (item->kind != kItemPart || !item->def) continue;
      if (item->def->Kind == kKindSampleHold)
        if (Attribute* e = item->FindAttrByName("EXPR")) {
          Attribute input = *e;
          input.SetName("INPUT EXPR");
          *e = input;
        }
      if (item->def->Kind == kKindK)
        item->attributes.erase(std::remove_if(item->attributes.begin(), item->attributes.end(),
                                              [](const Attribute& a) { return EqualsNoCase(a.Name(), "Size"); }),
                               item->attributes.end());
    }
  }
  if (version == 0x50014) {
    // Version 5's second DC sweep is on when it names a source.
    CDCLimits& dc = an.dc;
    const std::string i2 = TrimBlanks(dc.fields[1]);
    dc.sweep1Mode = 0;
    dc.sweep2Mode = !i2.empty() && !EqualsNoCase(i2, "None") && i2 != "0" ? 0x1000 : 0;
    if (EqualsNoCase(i2, "None")) dc.fields[1].clear();
  }
  if (version <= 0x60000 && !skipPlots) {
    for (auto& rows : an.rows) {
      for (AnalysisCurveRow& r : rows) {
        if (r.aliasId == 0) r.aliasId = NextCurveNumber(rows);
        // A linear axis of an old file keeps its divisions: the grid is
        // the range over the plot's grid count.
        for (int axis = 0; axis < 2; ++axis) {
          const std::string& range = axis == 0 ? r.xRange : r.yRange;
          std::string& grid = axis == 0 ? r.rangeGridX : r.rangeGridY;
          const uint32_t linear = axis == 0 ? kRowLinearX : kRowLinearY;
          if (!(r.options & linear) || range.empty() || EqualsNoCase(TrimBlanks(range), "Auto") ||
              EqualsNoCase(TrimBlanks(range), "N/A") || !grid.empty())
            continue;
          const size_t comma = range.find(',');
          if (comma == std::string::npos) continue;
          const double high = ParseNumber(TrimBlanks(range.substr(0, comma)).c_str());
          const double low = ParseNumber(TrimBlanks(range.substr(comma + 1)).c_str());
          char text[64];
          // The range "10,0" has high 10 and low 0, and 10 / 5 gives the grid 2. The absolute
          // value lets the two ends stand in either order.
          FormatC(text, sizeof text, "%g", std::fabs(high - low) / kOldPlotGridDivisions);
          grid = text;
        }
      }
    }
  }
}

}  // namespace kv
