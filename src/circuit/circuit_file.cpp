/*
 * Reads and writes the sectioned text form of a circuit, and runs whole loads and saves around it.
 * One set of section routines serves both directions: writing_ decides whether a routine emits
 * keys from the document or consumes them up to the next section line, which NextRawLine leaves in
 * pendingSection_ for ReadSections to look up. Order matters in the file: shape and component
 * definitions and the default fonts come before the parts and texts that rely on them, and
 * currentItem_ links an "Attr" section to the item read before it. Warnings met on the way gather
 * in CircuitFileGlobals, and LoadCircuitFile reports them once at the end. Definitions a circuit
 * carries go into the import libraries, under a numbered name when a different one already holds
 * the name.
 */
#include "circuit/circuit_file.h"
#include "circuit/plot_window_sections.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/program_version.h"
#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/key_text.h"
#include "circuit/library_state.h"
#include "circuit/macro_parameters.h"
#include "circuit/old_circuit_format.h"
#include "circuit/protected_file.h"
#include "circuit/shape.h"
#include "circuit/shape_library.h"
#include "core/c_locale.h"
#include "core/file_paths.h"
#include "core/memory.h"
#include "core/key_file.h"
#include "core/message_texts.h"
#include "core/num_format.h"
#include "core/pending_error.h"
#include "core/safe_save.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/wnd.h"

namespace kv {

// The circuit file's two refusals: a file that is not a circuit of a known
// version ("Must run CONVERT for '%s' to force a conversion.") and a
// damaged one ("Bad format in loading file '%s'.").
constexpr int kMsgMustConvert = 15021;
constexpr int kMsgBadCircuitFormat = 15009;

// One instance for the whole program, made on the first call. LoadCircuitFile resets the notes of
// a single load (missing names, bad coordinates, screen change), while knownPasswords and
// askPassword last from one load to the next.
CircuitFileState& CircuitFileGlobals() {
  static CircuitFileState state;
  return state;
}

namespace {

using platform::EqualsNoCase;

// The index is the analysis number used for the per-analysis arrays of the document: 0 transient,
// 1 AC, 2 DC. The names serve both as the value of "Analysis" keys and as the section names
// PlotWindowKeys writes.
const char* const kAnalysisNames[3] = {"TRANSIENT", "AC", "DC"};
// Prefix letters of per-analysis keys such as "T.PrintPreview", in the same order as
// kAnalysisNames. The readers compare against the letters T, A and D directly, so a change here
// must be made there too.
const char kAnalysisLetters[3] = {'T', 'A', 'D'};

// Callers take a negative result as an unknown name and then ignore the keys that depend on it.
int AnalysisOf(const std::string& v) { return AnalysisIndex(v.c_str()); }

// The code is the value of the 0xF00 field of an item's styleBits, so 0 is free to mean "no kind".
struct ObjectKindName { uint16_t code; const char* name; bool fill; };
constexpr ObjectKindName kObjectKinds[] = {
    {0x100, "Line", false},     {0x200, "Ellipse", true},  {0x300, "Rectangle", true},
    {0x400, "Diamond", true},   {0x500, "Arc", false},     {0x600, "Pie", true},
    {0x800, "MeasureV", false}, {0x900, "Tag", false},     {0xA00, "MeasureH", false},
    {0xB00, "Picture", true},   {0xC00, "Poly", true},     {0xF00, "Text", false},
};

}  // namespace

// Compares the whole code, so the caller must mask styleBits with 0xF00 first: 0x300 gives
// "Rectangle", but 0x302 (a rounded one) would match nothing.
const char* ObjectKindNameOf(uint16_t code) {
  for (const auto& k : kObjectKinds)
    if (k.code == code) return k.name;
  return "";
}

// Returns 0 for an unknown name. ObjectSection ORs the result into styleBits and drops an object
// whose kind field is still 0 at the end of its section.
uint16_t ObjectKindCode(const std::string& name) {
  for (const auto& k : kObjectKinds)
    if (EqualsNoCase(name, k.name)) return k.code;
  return 0;
}

namespace {

// The position in the list is the stored linePattern value, so the order is part of the data.
// Writers leave out pattern 0, "Solid".
const char* const kLinePatterns[5] = {"Solid", "Dash", "Dot", "DashDot", "DashDotDot"};
// The position is the stored fillPattern value. A value of 6 or more stands for no named pattern,
// and no key is written for it.
const char* const kFillPatterns[6] = {"Horizontal", "Vertical", "F Diagonal", "B Diagonal", "Cross",
                                       "Diagonal Cross"};


// Changes a to z alone and leaves other bytes as they are, so the result does not depend on the
// locale. Section routines compare the keys it returns with upper-case literals.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

// Any other text counts as false, the empty one and "0" included. The text is compared as it
// stands, so blanks must be trimmed before the call.
bool IsTrueText(const std::string& v) {
  return EqualsNoCase(v, "True") || EqualsNoCase(v, "Yes") || EqualsNoCase(v, "On") || v == "1";
}

// Joins numbers with commas, the form SplitFields takes apart again: {120, -4} gives "120,-4". An
// empty string so far marks the first number, which works because each number adds at least one
// character.
std::string Ints(std::initializer_list<long long> v) {
  std::string s;
  for (long long x : v) {
    if (!s.empty()) s += ",";
    s += std::to_string(x);
  }
  return s;
}

// A page number with the sign bit set, or below 0, is the first page.
int16_t PageNumber(const std::string& v) {
  // Both -1 and 32768 give page 0: the first is negative, the second has bit 0x8000 set and would
  // turn negative in an int16_t.
  int p = std::atoi(v.c_str());
  return int16_t((p & 0x8000) || p < 0 ? 0 : p);
}

// "Grids" of a wire or drawing object: its two corners; missing fields are 0.
void ReadCorners(const std::string& v, SchematicItem& it) {
  auto f = SplitFields(v);
  it.x1 = FieldInt(f, 0);
  it.y1 = FieldInt(f, 1);
  it.x2 = FieldInt(f, 2);
  it.y2 = FieldInt(f, 3);
}

// Writes up to the given number of significant digits, without trailing zeros: 0.5 with 16 digits
// stays "0.5". Zoom factors use 16 digits to come back nearly unchanged, costs and powers 8.
std::string FormatG(double v, int digits) {
  char buf[64];
  FormatC(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

// Takes the name after the last slash of either kind and cuts it at its last dot, so
// "lib.d/amp.v2.cir" gives "amp.v2". The dot is sought in the name alone, so one in a folder name
// does no harm.
std::string FileBaseName(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Font keys of attributes and texts: only the fields that differ from the
// circuit's default are written.
void FontChanges(std::vector<std::pair<std::string, std::string>>& out, const FontSpec& f, const FontSpec& def) {
  // The four keys here pair with the ones ApplyFontKey knows. The face is written by name, since
  // its number is an index that ApplyFontKey finds again with FontNameIndex.
  if (f.height != def.height) out.push_back({"Height", std::to_string(f.height)});
  if (f.style != def.style) out.push_back({"FStyle", std::to_string(f.style)});
  if (f.colour != def.colour) out.push_back({"Color", std::to_string(f.colour)});
  if (f.face != def.face) out.push_back({"Font", FontFaceName(f.face)});
}

// Expects the key in upper case, as NextKey returns it. False means the key is no font key;
// GridTextSection uses that to offer the key to the style keys next.
bool ApplyFontKey(FontSpec& f, const std::string& key, const std::string& value) {
  if (key == "HEIGHT") f.height = int16_t(std::atoi(value.c_str()));
  else if (key == "FSTYLE") f.style = uint8_t(std::atoi(value.c_str()));
  else if (key == "COLOR") f.colour = uint8_t(std::atoi(value.c_str()));
  else if (key == "FONT") f.face = uint16_t(FontNameIndex(value));
  else return false;
  return true;
}

}  // namespace

// A code outside 0 to 4 gives an empty name instead of reading past the list.
const char* LinePatternName(int code) { return code >= 0 && code < 5 ? kLinePatterns[code] : ""; }

// Gives -1 for an unknown name, ignoring case. The callers then leave the present pattern alone,
// so a misspelt pattern does not change the line.
int LinePatternCode(const std::string& name) {
  for (int i = 0; i < 5; ++i)
    if (EqualsNoCase(name, kLinePatterns[i])) return i;
  return -1;
}

// The version is the one to write; when reading, it stands until MainSection or the old-format
// branch of Read replaces it with the file's own. The document is held by reference and must
// outlive this object.
CCircuitFile::CCircuitFile(CircuitDocument& doc, bool writing, uint32_t version, uint32_t loadFlags)
    : doc_(doc), writing_(writing), version_(version), loadFlags_(loadFlags) {}

// ---------------------------------------------------------------------------
// Primitives

bool CCircuitFile::NextRawLine(std::string& key, std::string& value) {
  // The next key line of the current section, its key as written; false at
  // the next section line (kept for the section driver) or the end.
  if (!NextLongLine()) {
    // This hand-over drives the reader: ReadSections goes on as long as a section name is left
    // here. At the end of the file, as at a section line, the caller's key loop simply stops.
    pendingSection_ = currentSection;
    return false;
  }
  std::string line = currentLine ? currentLine : "";
  // Splits at the first "=", so a value may hold more of them: "XExp=A=B" gives the key "XExp" and
  // the value "A=B".
  size_t eq = line.find('=');
  if (eq == std::string::npos) {
    // A line without "=" is a key with an empty value, the form Key writes when it has no value to
    // give.
    key = TrimBlanks(line);
    value.clear();
  } else {
    key = TrimBlanks(line.substr(0, eq));
    value = TrimBlanks(line.substr(eq + 1));
  }
  return true;
}

// The key is turned to upper case, while the value keeps its case, since it may be a name or an
// expression. Routines that must keep the key as written call NextRawLine.
bool CCircuitFile::NextKey(std::string& key, std::string& value) {
  if (!NextRawLine(key, value)) return false;
  key = Upper(key);
  return true;
}

// The view is copied because WriteSection takes a zero-terminated string, which a string_view does
// not promise; Key does the same for its two arguments.
void CCircuitFile::Section(std::string_view name) { WriteSection(std::string(name).c_str()); }

void CCircuitFile::Key(std::string_view key, std::string_view value) {
  // A key with an empty value stands alone; line breaks become 0xFE.
  WriteString(std::string(key).c_str(), std::string(value).c_str());
}

void CCircuitFile::KeyInt(std::string_view key, long long value) { Key(key, std::to_string(value)); }

// ---------------------------------------------------------------------------
// The section table of the reader.

struct SectionTable {
  // Matched without regard to case and as a whole, so "shapedef", as the writer spells it, finds
  // "ShapeDef", and "Monte Carlo" does not catch "Monte Carlo Options".
  const char* name;
  // Returns 0 to go on with the next section; any other value ends ReadSections and becomes the
  // result of the read.
  int (*call)(CCircuitFile&);
};

// The lambda captures nothing, so it converts to the plain function pointer of the row. The body
// must name the reader f, the lambda's parameter.
#define SEC(n, body) {n, [](CCircuitFile& f) -> int { return body; }}
// A section missing from this table is read past, not refused. The flag given to RawSectionRoutine
// tells a section that opens a slot (false) from one that joins the slot of the section before it
// (true).
static const SectionTable kSections[] = {
    SEC("Main", f.MainSection()),
    SEC("CompDef", f.CompDefSection()),
    SEC("ShapeDef", f.ShapeDefSection()),
    SEC("Comp", f.CompSection()),
    SEC("Attr", f.AttrSection()),
    SEC("Wire", f.WireSection()),
    SEC("Node Offsets", f.NodeOffsetsSection()),
    SEC("Condition Offsets", f.RawSectionRoutine(kSlotConditionOffsets, false)),
    SEC("Grid Text", f.GridTextSection()),
    SEC("Object", f.ObjectSection()),
    SEC("Circuit", f.CircuitSection()),
    SEC("FontAndColor", f.FontAndColorSection()),
    SEC("Window Placement", f.WindowPlacementSection()),
    SEC("Flag", f.GridTextSection()),
    SEC("Page", f.PageSection()),
    SEC("Text Area", f.TextAreaSection()),
    SEC("Transient", f.PlotWindowKeys(0)),
    SEC("AC", f.PlotWindowKeys(1)),
    SEC("DC", f.PlotWindowKeys(2)),
    SEC("Analysis", f.AnalysisSection()),
    SEC("Monte Carlo Options", f.MonteCarloOptionsSection()),
    SEC("Monte Carlo", f.RawSectionRoutine(kSlotPlotWindows, false)),
    SEC("Graph 3D", f.RawSectionRoutine(kSlotPlotWindows, false)),
    SEC("Performance", f.RawSectionRoutine(kSlotPlotWindows, false)),
    SEC("Performance WaveForm", f.RawSectionRoutine(kSlotPlotWindows, true)),
    SEC("Printer", f.PrinterSection()),
    SEC("AObject", f.RawSectionRoutine(kSlotAnalysis, true)),
    SEC("Limits", f.LimitsSection()),
    SEC("WaveForm", f.WaveFormSection()),
    SEC("Schematic", f.SchematicSection()),
    SEC("Stepping", f.SteppingSection()),
    SEC("Optimize", f.OptimizeSection()),
    SEC("Watch", f.WatchSection()),
    SEC("Breakpoint", f.BreakpointSection()),
    SEC("DSP", f.DspSection()),
    SEC("TF", f.TfSection()),
    SEC("SENS", f.SensSection()),
    SEC("Tools", f.RawSectionRoutine(kSlotSchematic, true)),
};
#undef SEC

// ---------------------------------------------------------------------------
// Reading

int CCircuitFile::Read(const std::string& path) {
  // Kept for later in the read: ImportComponentDef names the import group after this file.
  fileName_ = path;
  if (int err = OpenRead(path.c_str())) return err;
  // The first line that is neither empty nor a comment decides the format.
  if (int err = ReadNextLine()) return err;
  std::string line = TrimBlanks(currentLine ? currentLine : "");
  if (line == "CRP") {
    // A password-protected file (a text that merely begins with that line is
    // no circuit of a known version).
    if (!IsProtectedFile(path)) return kMsgMustConvert;
    // From here on the stream reads the decoded text from memory, so the next line fetched is the
    // first line of the plain circuit and takes the same path as an unprotected one.
    if (int err = DecodeProtected(path)) return err;
    if (int err = ReadNextLine()) return err;
    line = TrimBlanks(currentLine ? currentLine : "");
  }
  if (!EqualsNoCase(line, "[Main]")) {
    // Otherwise the line is the version of the old line format, followed by
    // the product and the maker lines. Any other first line (an empty file,
    // a text file) is a version the program does not know.
    const uint32_t v = uint32_t(ParseVersion(line.c_str()));
    // The version is packed with the major part in the upper 16 bits and the minor in the lower:
    // 0x50003 is 5.03. The pointer stays null for a version that has no old line format, which the
    // next test refuses.
    const char* product = v == 0x40000 ? "Kirvane IV"
                          : (v >= 0x50000 && v <= 0x50003) ? LoadStringText(kProductNameV5Id)
                                                             : nullptr;
    if (!product) return kMsgMustConvert;
    std::string productLine, makerLine;
    if (int err = ReadNextLine()) return err;
    productLine = TrimBlanks(currentLine ? currentLine : "");
    if (!EqualsNoCase(productLine, product)) return kMsgBadCircuitFormat;
    if (int err = ReadNextLine()) return err;
    makerLine = TrimBlanks(currentLine ? currentLine : "");
    if (!EqualsNoCase(makerLine, LoadStringText(kMakerNameId))) return kMsgBadCircuitFormat;
    // Both copies are set before ReadOldCircuit runs, because LoadCircuitFile later picks the
    // fix-ups by the reader's version and copies it into the document.
    version_ = v;
    doc_.fileVersion = v;
    if (v == 0x40000) {
      // A version-4 circuit needs converting: never as a macro of another.
      if (loadFlags_ & (kLoadHidden | kLoadMacro)) {
        Libraries().Report(13505, MessageTextWithoutSeverity(LoadStringText(13505)) + std::string("\n") + path);
        return 15055;
      }
      // For an ordinary open the version-4 notice is a warning and the read goes on; only hidden
      // and macro loads are refused above.
      if (!(loadFlags_ & kLoadSilent))
        Libraries().Report(13503, MessageTextWithoutSeverity(LoadStringText(13503)), true);
      CircuitFileGlobals().attention = true;
    }
    return ReadOldCircuit(*this, doc_, v);
  }
  // The "[Main]" line has already been consumed as the first line, so the name is set by hand and
  // MainSection is called directly instead of through the table.
  sectionName_ = "Main";
  if (int err = MainSection()) return err;
  // Must follow MainSection, which parses the version. A file without a "Version" key keeps the
  // version given to the constructor.
  doc_.fileVersion = version_;
  // 0x50013 is 5.19, so 5.20 is the earliest version accepted in sectioned form. Later tests
  // against 0x50014 therefore mean "a 5.20 file".
  if (version_ <= 0x50013) return kMsgMustConvert;
  return ReadSections();
}

// Finds the password, decodes the file and switches the stream to the plain text. A remembered
// password is used for hidden loads alone, such as a build reading a circuit again; an open by the
// user asks for it.
int CCircuitFile::DecodeProtected(const std::string& path) {
  auto& g = CircuitFileGlobals();
  std::string password;
  bool known = false;
  if (loadFlags_ & kLoadHidden)
    for (const auto& [p, pw] : g.knownPasswords)
      if (p == path) {
        password = pw;
        known = true;
      }
  // With no way to ask, or when askPassword returns false, the load ends with the wrong-password
  // code.
  if (!known && (!g.askPassword || !g.askPassword(path, password))) return kMsgIncorrectPassword;
  std::string plain;
  const int err = ReadProtectedFile(path, password, plain);
  if (err) return err;
  if (!known) {
    // Remembered only after decoding succeeded, and any earlier entry for the path is removed
    // first, so one path has one password. SaveCircuit looks the password up here to save the
    // circuit protected again.
    std::erase_if(g.knownPasswords, [&](const auto& e) { return e.first == path; });
    g.knownPasswords.push_back({path, password});
  }
  doc_.protectedFile = true;
  UseDecodedText(plain);
  return 0;
}

// Replaces the open file by a private copy of the text in memory. The members set below must agree
// with one another, since the line reader and TextAreaSection work from them.
void CCircuitFile::UseDecodedText(const std::string& text) {
  if (file) {
    std::fclose(file);
    file = nullptr;
  }
  FreeBuffer();
  // One byte more than the text, for the closing zero. That byte is not counted in bufferLength,
  // so it is not read as part of the text.
  char* block = static_cast<char*>(MemAlloc(text.size() + 1));
  if (!block) {
    SetError(kMsgInsufficientMemory);
    return;
  }
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  buffer = block;
  // The block was allocated here, so it is marked as the stream's own.
  ownsBuffer = 1;
  bufferBase = 0;
  readPos = 0;
  bufferLength = int(text.size());
  // TextAreaSection checks the length of the text area against fileLength, so this must be the
  // size of the decoded text and not that of the protected file.
  fileLength = bufferLength;
}

// Expects the first section line to be waiting in pendingSection_, put there by MainSection's key
// loop or, for definition texts, by the loop in ReadDefinitionText.
int CCircuitFile::ReadSections() {
  // Every following section through the section table; each routine reads
  // up to the next section line, which then names the next section.
  while (!pendingSection_.empty()) {
    std::string t = TrimBlanks(pendingSection_);
    // Cleared before the routine runs, so that only a section line met by the routine itself keeps
    // the loop going.
    pendingSection_.clear();
    size_t close = t.find(']');
    // For "[Grid Text]" the bracket is found at 10, and the 9 characters from position 1 give
    // "Grid Text". Without a closing bracket the rest of the line is the name.
    sectionName_ = t.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    const SectionTable* row = nullptr;
    for (const auto& sec : kSections)
      if (EqualsNoCase(sectionName_, sec.name)) { row = &sec; break; }
    // An unknown section must still be read to its end, since that is how the next section line is
    // reached.
    if (!row) {
      std::string k, v;
      while (NextKey(k, v)) {}
    } else if (int err = row->call(*this)) {
      return err;
    }
    // Reaching the end of the stream is the normal way for the last section to finish, so it is
    // not taken as a failure.
    if (error && error != kStreamEnd) return error;
  }
  return 0;
}

namespace {

// The screen the windows are shown on, in pixels (without a window system,
// as in a batch run, the size it stands in with).
struct ScreenSize { int width, height; };
ScreenSize CurrentScreenSize() {
  return {platform::GetSystemMetrics(platform::SM_CXSCREEN), platform::GetSystemMetrics(platform::SM_CYSCREEN)};
}

}  // namespace

// Writes or reads the file's identity. On reading, only FileType, Version and Screen have an
// effect; the program names and the counts are passed over.
int CCircuitFile::MainSection() {
  auto& g = CircuitFileGlobals();
  if (writing_) {
    Section("Main");
    Key("FileType", "CIR");
    char v[32];
    // The minor part is written as two decimal digits: 0x50014 becomes "5.20" and 0x70000 becomes
    // "7.00".
    std::snprintf(v, sizeof v, "%d.%02d", int(version_ >> 16), int(version_ & 0xFFFF));
    Key("Version", v);
    Key("Program", version_ == 0x50014 ? LoadStringText(kProductNameV5Id) : kProductName);
    const ScreenSize screen = CurrentScreenSize();
    Key("Screen", Ints({screen.width, screen.height}));
    if (version_ == 0x50014) Key("KV5Version", "2.0");
    else Key("KRVNVersion", kProgramVersion);
    KeyInt("NLCnt", long(doc_.items.size()));
    KeyInt("TXCnt", long(doc_.gridTexts.size()));
    return 0;
  }
  // Stays false until a known file type is met, so a "Main" section without a "FileType" key is
  // refused as badly formed.
  bool accepted = false;
  std::string k, v;
  while (NextKey(k, v)) {
    if (k == "FILETYPE") {
      accepted = EqualsNoCase(TrimBlanks(v), "CIR") || EqualsNoCase(TrimBlanks(v), "KV5.CIR");
    } else if (k == "VERSION") {
      version_ = uint32_t(ParseVersion(TrimBlanks(v).c_str()));
    } else if (k == "SCREEN") {
      auto f = SplitFields(v);
      // Window placements saved on a screen of another size may lie off
      // this one.
      const ScreenSize screen = CurrentScreenSize();
      // With fewer than two numbers the flag keeps the value LoadCircuitFile gave it, and the
      // saved window placements are kept.
      if (f.size() >= 2)
        g.screenChanged = std::atoi(f[0].text.c_str()) != screen.width || std::atoi(f[1].text.c_str()) != screen.height;
    }
  }
  return accepted ? 0 : kMsgBadCircuitFormat;
}

// Valid grid points run from 1 to kSheetSize. Each coordinate is judged by itself, so (-3, 200)
// becomes (10, 200), and the flag lets LoadCircuitFile warn once however many points were moved.
void CCircuitFile::CheckPosition(int32_t& x, int32_t& y) {
  if (loadFlags_ & kLoadNoCoordCheck) return;
  if (x < 1 || x > kSheetSize) { x = 10; CircuitFileGlobals().illegalCoordinates = true; }
  if (y < 1 || y > kSheetSize) { y = 10; CircuitFileGlobals().illegalCoordinates = true; }
}

int CCircuitFile::CheckedOffset(int eighths) {
  // A label or a shape's drawing reaches at most across the whole sheet,
  // in eighths of a grid step; a longer offset is damage (it would overflow
  // where it is added to a position and scaled to the screen).
  constexpr int kSheetEighths = 8 * kSheetSize;
  // Both ends of the range are allowed. Anything beyond becomes 0, so a damaged offset puts the
  // label or point at its origin; unlike CheckPosition, this check has no load flag to turn it
  // off.
  if (eighths >= -kSheetEighths && eighths <= kSheetEighths) return eighths;
  CircuitFileGlobals().illegalCoordinates = true;
  return 0;
}

// Finds the definition for a part's name. Definitions imported under another name by this file
// come first, then the loaded libraries, and last MissingComponent(), so the part still has
// something to refer to.
ComponentDef* CCircuitFile::ResolveComponentName(const std::string& name) {
  auto& g = CircuitFileGlobals();
  if (name.empty()) return MissingComponent();
  // Must come before the library search: a carried definition that was imported under a numbered
  // name left the plain name to a different definition, and FindComponentDef would return that
  // one.
  for (auto& [from, def] : nameMap) {
    if (EqualsNoCase(from, name)) {
      // The part now uses another name than the file gives, so LoadCircuitFile marks the circuit
      // as modified at the end.
      changedWhileReading = true;
      return def;
    }
  }
  ComponentDef* def = FindComponentDef(name);
  if (!def) {
    // The quotes make the search in the joined list exact: 'R' is not found inside 'R1'. So each
    // missing name is listed once, however many parts use it.
    std::string quoted = "'" + name + "'";
    if (g.missingComponents.find(quoted) == std::string::npos) {
      if (!g.missingComponents.empty()) g.missingComponents += ", ";
      g.missingComponents += quoted;
    }
    g.attention = true;
    return MissingComponent();
  }
  // A definition counts as shapeless when it has no shape at all or the missing one;
  // MissingComponent() itself is exempt, as its absence is reported in another way.
  bool shapeless = def != MissingComponent() && (!def->ShapeRef || def->ShapeRef == MissingShape());
  if (shapeless) {
    // The last name reported is remembered, so a run of parts with the same shapeless definition
    // gives one message and not one per part.
    if (!(loadFlags_ & kLoadSilent) && g.lastShapelessName != name) {
      Libraries().Report(13507, "Component has no shape linked to it.\n" + name, true);
      g.lastShapelessName = name.substr(0, 50);
    }
    g.attention = true;
  }
  return def;
}

// ---------------------------------------------------------------------------
// Schematic sections

void CCircuitFile::WriteObjects() {
  // Keeps the items in document order, which a reader takes over, since it appends each item it
  // meets.
  for (const auto& item : doc_.items) {
    // Only items of level 1 are saved. The shape, component and text writers make the same test,
    // so a definition used by other levels alone is not carried.
    if (item->level != 1) continue;
    // The section routines take no arguments, as they are called through the section table too;
    // this member tells them which item to write.
    currentItem_ = item.get();
    if (item->kind == kItemPart) CompSection();
    else if (item->kind == kItemWire) WireSection();
    else if (item->kind == kItemObject) ObjectSection();
  }
  currentItem_ = nullptr;
}

// Writes the part in currentItem_, or reads one section into a new part. After reading,
// currentItem_ stays on the part so that the "Attr" sections that follow find their owner.
int CCircuitFile::CompSection() {
  if (writing_) {
    const SchematicItem& it = *currentItem_;
    Section("Comp");
    Key("Name", it.def ? it.def->Name : std::string());
    if (it.styleBits & 0x8000) Key("Style", "ShowPinText");
    // Files before 7.00 do not get these switches. They are written only where they differ from
    // one side (markers on, the others off), so a part without the keys keeps what NewItem gave
    // it.
    if (version_ >= 0x70000) {
      if (it.showPinMarkers) Key("ShowPinMarkers", "True");
      if (!it.showCurrent) Key("ShowCurrent", "False");
      if (!it.showPower) Key("ShowPower", "False");
      if (!it.showCondition) Key("ShowCondition", "False");
    }
    if (it.showPackagePins) Key("ShowPackagePins", "True");
    Key("Grid", Ints({it.x1, it.y1}));
    if (it.orientation) KeyInt("Rot", it.orientation);
    if (it.page) KeyInt("Page", it.page);
    // A box of its own is written only while the part's definition uses the automatic macro shape;
    // for other shapes it would mean nothing to the reader, which skips these keys.
    if (version_ >= 0x60000 && it.def && IsAutoMacroShape(it.def->ShapeRef) && it.macroBox) {
      const auto& box = *it.macroBox;
      Key("AutoMacroRect", Ints({box.rect[0], box.rect[1], box.rect[2], box.rect[3]}));
      // Written before the pins because the reader sizes the pin list from it. The rectangle in
      // turn comes before the count, as the reader copies it when it creates the box.
      KeyInt("AutoMacroPinCnt", long(box.pins.size()));
      auto names = it.def->PinNames();
      for (size_t i = 0; i < box.pins.size(); ++i) {
        const auto& p = box.pins[i].v;
        // A box can hold more pins than the definition now names; those are written with an empty
        // name.
        std::string n = i < names.size() ? names[i] : std::string();
        Key("AutoMacroPin", "\"" + n + "\"," + Ints({p[0], p[1], p[2], p[3]}));
      }
    }
    WriteAttrs(it);
    return 0;
  }
  SchematicItem* item = doc_.NewItem(kItemPart);
  currentItem_ = item;
  // Tells whether a "Name" key came at all. A section without one is dropped after the loop.
  bool named = false;
  // Holds the rectangle until the box exists, which is not before the first pin count or pin key.
  // A rectangle that came after those keys would not reach the box.
  int32_t boxRect[4] = {0, 0, 0, 0};
  std::string k, v;
  while (NextKey(k, v)) {
    if (k == "NAME") {
      item->def = ResolveComponentName(TrimBlanks(v));
      named = true;
      if (item->def == MissingComponent()) {
        // The text shown beside the part says which name was not found. It is cut to 50 characters
        // of the name, and its flags are replaced so that the value shows.
        Attribute& a = item->SetAttr(kAttrText, "Component '" + TrimBlanks(v).substr(0, 50) + "' Not Found");
        a.flags = kAttrShowValue;
      }
    } else if (k == "GRID") {
      auto f = SplitFields(v);
      item->x1 = FieldInt(f, 0);
      item->y1 = FieldInt(f, 1);
    } else if (k == "ROT") {
      int r = std::atoi(v.c_str());
      // Orientations run from 0 to 7; any other number becomes 0 unless the load asks for
      // coordinates to be left unchecked.
      item->orientation = int16_t((r < 0 || r > 7) && !(loadFlags_ & kLoadNoCoordCheck) ? 0 : r);
    } else if (k == "PAGE") {
      item->page = PageNumber(v);
    } else if (k == "STYLE") {
      for (const auto& w : SplitFields(v))
        if (EqualsNoCase(w.text, "ShowPinText")) item->styleBits |= 0x8000;
      // Files before 7.00 have no "ShowPinMarkers" key, so a part that showed its pin texts gets
      // the markers as well.
      if (version_ < 0x70000 && (item->styleBits & 0x8000)) item->showPinMarkers = 1;
    } else if (k == "SHOWCURRENT") item->showCurrent = IsTrueText(v);
    else if (k == "SHOWPOWER") item->showPower = IsTrueText(v);
    else if (k == "SHOWCONDITION") item->showCondition = IsTrueText(v);
    else if (k == "SHOWPACKAGEPINS") item->showPackagePins = IsTrueText(v);
    else if (k == "SHOWPINMARKERS") item->showPinMarkers = IsTrueText(v);
    else if (k == "AUTOMACRORECT") {
      auto f = SplitFields(v);
      // The box is drawn as a shape is, around the part's origin.
      for (size_t i = 0; i < 4 && i < f.size(); ++i) boxRect[i] = CheckedOffset(FieldInt(f, i));
    } else if (k == "AUTOMACROPINCNT" || k == "AUTOMACROPIN") {
      // The definition decides whether the part has a box, so these keys take effect only after
      // "Name" has been read.
      if (!item->def || !IsAutoMacroShape(item->def->ShapeRef)) continue;
      if (k == "AUTOMACROPINCNT") {
        if (!item->macroBox) {
          item->macroBox = std::make_unique<AutoMacroBox>();
          // The count is limited to 4096, so a damaged number cannot claim endless memory. The
          // list is then made at least as long as the definition's pins: a count of 2 with a 5-pin
          // definition gives 5 entries.
          int n = std::clamp(std::atoi(v.c_str()), 0, 4096);
          item->macroBox->pins.resize(size_t(std::max(n, item->def->PinCount())));
          std::copy(boxRect, boxRect + 4, item->macroBox->rect);
        }
        continue;
      }
      // A file may give pins without a count; the box then gets one entry for each pin of the
      // definition.
      if (!item->macroBox) {
        item->macroBox = std::make_unique<AutoMacroBox>();
        item->macroBox->pins.resize(size_t(item->def->PinCount()));
        std::copy(boxRect, boxRect + 4, item->macroBox->rect);
      }
      auto f = SplitFields(v);
      // A pin needs its name and four numbers; a shorter line is ignored.
      if (f.size() < 5) continue;
      // Pins are matched by name and not by position, so a macro whose pins were reordered still
      // gets the right places. A name the definition lacks is dropped.
      int pin = item->def->FindPinByName(f[0].text);
      if (pin >= 0 && size_t(pin) < item->macroBox->pins.size())
        for (int i = 0; i < 4; ++i) item->macroBox->pins[size_t(pin)].v[i] = FieldInt(f, size_t(i) + 1);
    }
  }
  // The unusable part is removed, and currentItem_ must go back to null with it: the part no
  // longer exists, and AttrSection then passes over the attributes that follow.
  if (!named || !item->def) {
    doc_.items.pop_back();
    currentItem_ = nullptr;
    return 0;
  }
  CheckPosition(item->x1, item->y1);
  // A part has one grid point, its origin; the second corner is made equal to it after the check
  // so both agree.
  item->x2 = item->x1;
  item->y2 = item->y1;
  // Done after the loop, when it is certain that the file brought no box for this part.
  if (item->def && IsAutoMacroShape(item->def->ShapeRef) && !item->macroBox) item->macroBox = NewAutoMacroBox(*item->def);
  return 0;
}

// Writes one "Attr" section for each attribute worth keeping, directly behind the item's own
// section, because the reader gives attributes to the item it read last.
void CCircuitFile::WriteAttrs(const SchematicItem& it) {
  for (const Attribute& a : AttributesForVersion(it, version_, doc_.path)) {
    if (a.id == 45 && (a.text.empty() || a.text == "0")) continue;
    if (a.id == 46 && (a.text.empty() || a.text == "1")) continue;
    if (a.id == 42 && a.text.empty()) continue;
    // These attributes are not written to files of 5.20 or earlier.
    if (version_ <= 0x50014 && a.id >= 42 && a.id <= 46) continue;
    // An empty attribute is still written when it is shown or has a font of its own, as those
    // settings would be lost otherwise.
    if (a.id > 0 && a.text.empty() && (a.flags & (kAttrShowName | kAttrShowValue)) == 0 &&
        a.font == doc_.settings.attributeText)
      continue;
    if (a.id == 0 && a.userName.empty()) continue;
    std::string name = a.Name();
    // The reader takes the name up to the next comma, so a comma left in a user's name would push
    // the rest of it into the text.
    if (a.id == 0) name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == ',' || c == '='; }),
                              name.end());
    Section("Attr");
    // The text comes last because it may hold commas itself; whatever follows the third comma
    // belongs to it.
    Key("ONV", std::to_string(a.offsetX) + "," + std::to_string(a.offsetY) + "," + name + "," + a.text);
    if (a.flags) KeyInt("Style", a.flags);
    std::vector<std::pair<std::string, std::string>> fk;
    FontChanges(fk, a.font, doc_.settings.attributeText);
    for (auto& [fkey, fval] : fk) Key(fkey, fval);
  }
}

// Adds to the item read last, or changes an attribute it already has. One section normally gives
// one attribute: "ONV" selects it and the keys after it style it.
int CCircuitFile::AttrSection() {
  SchematicItem* item = currentItem_;
  Attribute* attr = nullptr;
  size_t attrIndex = 0;
  std::string k, v;
  while (NextKey(k, v)) {
    // Without an owner the keys are still read, so that the loop reaches the next section line.
    if (!item) continue;
    if (k == "ONV") {
      // Offset x, offset y, the name up to the next comma, and the rest of
      // the line as the text (which may hold commas of its own).
      size_t c1 = v.find(','), c2 = c1 == std::string::npos ? c1 : v.find(',', c1 + 1);
      size_t c3 = c2 == std::string::npos ? c2 : v.find(',', c2 + 1);
      // Without a second comma there is no name, and the line is ignored.
      if (c2 == std::string::npos) continue;
      int ox = std::atoi(v.substr(0, c1).c_str());
      int oy = std::atoi(v.substr(c1 + 1, c2 - c1 - 1).c_str());
      // When the third comma is missing, everything after the second is the name and the text is
      // empty.
      std::string name = c3 == std::string::npos ? v.substr(c2 + 1) : v.substr(c2 + 1, c3 - c2 - 1);
      std::string text = c3 == std::string::npos ? std::string() : v.substr(c3 + 1);
      // An attribute the item already has is overwritten in place, so a name read twice does not
      // make two attributes. An empty name is not looked up.
      Attribute* found = name.empty() ? nullptr : item->FindAttrByName(name);
      if (!found) {
        Attribute a;
        a.SetName(name);
        a.font = doc_.settings.attributeText;
        item->attributes.push_back(std::move(a));
        found = &item->attributes.back();
      }
      found->text = text;
      found->offsetX = std::clamp(ox, -1000, 1000);
      found->offsetY = std::clamp(oy, -1000, 1000);
      // The position is kept next to the pointer, since adding an attribute can move the whole
      // list; later keys take the address anew from the position.
      attrIndex = size_t(found - item->attributes.data());
      attr = found;
    } else if (attr) {
      attr = &item->attributes[attrIndex];
      if (k == "STYLE") attr->flags = uint16_t(std::atoi(v.c_str()));
      else ApplyFontKey(attr->font, k, v);
    }
  }
  if (item) {
    // An attribute that ended without a name is dropped.
    item->attributes.erase(std::remove_if(item->attributes.begin(), item->attributes.end(),
                                          [](const Attribute& a) { return !a.HasName(); }),
                           item->attributes.end());
  }
  return 0;
}

// Writes the wire in currentItem_, or reads one into a new item. Both ends are checked on reading,
// since each is a grid point of its own.
int CCircuitFile::WireSection() {
  if (writing_) {
    const SchematicItem& it = *currentItem_;
    Section("Wire");
    Key("Grids", Ints({it.x1, it.y1, it.x2, it.y2}));
    if (it.page) KeyInt("Page", it.page);
    if (version_ >= 0x70000 && it.style.weight > 1) KeyInt("Weight", it.style.weight);
    return 0;
  }
  SchematicItem* item = doc_.NewItem(kItemWire);
  currentItem_ = item;
  std::string k, v;
  while (NextKey(k, v)) {
    if (k == "GRIDS") {
      ReadCorners(v, *item);
    } else if (k == "PAGE") {
      item->page = PageNumber(v);
    } else if (k == "WEIGHT") {
      // Limited to 1 to 10 before the cast, so a large number cannot wrap round in the 8-bit
      // field.
      item->style.weight = uint8_t(std::clamp(std::atoi(v.c_str()), 1, 10));
    }
  }
  CheckPosition(item->x1, item->y1);
  CheckPosition(item->x2, item->y2);
  return 0;
}

// Style keys from 6.00 on, for an object or a free text: the caller passes one and leaves the
// other null. A text has no style bits, so the keys taken from them are not written for it.
void CCircuitFile::WriteObjectStyleKeys(const SchematicItem* item, const GridText* text) {
  const DrawStyle& s = item ? item->style : text->style;
  uint16_t bits = item ? item->styleBits : 0;
  // The same bits mean different things by kind: 0x02 is a rounded corner on a rectangle (0x300)
  // but an open arrow on the line kinds, so the kind must be known before they are read.
  uint16_t kind = bits & 0xF00;
  if (bits & 0x10) Key("Locked", "True");
  if (kind == 0x300 && (bits & 0x02)) Key("Rounded", "True");
  if (s.weight >= 2) KeyInt("Weight", s.weight);
  bool lineKind = kind == 0x100 || kind == 0x800 || kind == 0x900 || kind == 0xA00;
  // Lines, measures and tags take an end mark in place of a fill colour; the other kinds, and
  // texts, may have a fill.
  if (item && lineKind) {
    if (bits & 0x01) Key("EndPoint", "ArrowF");
    else if (bits & 0x02) Key("EndPoint", "Arrow");
  } else if (s.fillColour != kColourNone) {
    KeyInt("CFill", s.fillColour);
  }
  // An object's colour is compared with the circuit's default object colour, a text's with "none",
  // since a text has no such default.
  if (item ? s.colour != doc_.settings.objectDefault.colour : s.colour != kColourNone) KeyInt("CBorder", s.colour);
  // Pattern 0, the solid line, is left out, and so is a value beyond the list.
  if (s.linePattern > 0 && s.linePattern < 5) Key("Pattern", kLinePatterns[s.linePattern]);
  if (s.fillPattern < 6) Key("Fill Pattern", kFillPatterns[s.fillPattern]);
}

void CCircuitFile::WriteObjectStyleWords(const SchematicItem& it) {
  // Version 5's form: words for the flags (and "Border" and "Fill" for the
  // colours that are used), then the colours themselves.
  const DrawStyle& s = it.style;
  const uint16_t kind = it.styleBits & 0xF00;
  const bool lineKind = kind == 0x100 || kind == 0x800 || kind == 0x900 || kind == 0xA00;
  // An arc (0x500) is not one of the line kinds but has no inside to fill either, so it is
  // excluded as well.
  const bool fillable = !lineKind && kind != 0x500;
  std::string words;
  // Puts a comma before each word but the first. A filled, rounded rectangle with a border, weight
  // 3 and a dashed line becomes "Border,Fill,Rounded,Weight3,Dash".
  auto add = [&](const char* w) { words += words.empty() ? w : std::string(",") + w; };
  if (lineKind && (it.styleBits & 0x01)) add("ArrowF");
  else if (lineKind && (it.styleBits & 0x02)) add("Arrow");
  if (s.colour != kColourNone) add("Border");
  if (fillable && s.fillColour != kColourNone) add("Fill");
  if (kind == 0x300 && (it.styleBits & 0x02)) add("Rounded");
  // Version 5 has words for two weights alone, so a weight of 7 is written as "Weight3" and comes
  // back as 3.
  if (s.weight == 2) add("Weight2");
  else if (s.weight >= 3) add("Weight3");
  if (kind != 0xF00 && s.linePattern > 0 && s.linePattern < 5) add(kLinePatterns[s.linePattern]);
  if (!words.empty()) Key("Style", words);
  if (s.colour != kColourNone) KeyInt("Color", s.colour);
  if (fillable && s.fillColour != kColourNone) KeyInt("CFill", s.fillColour);
}

namespace {

// The style words of version 5 ("STYLE=Border,Fill,Rounded,Dash"): flags,
// weight and line pattern.
void ApplyObjectStyleWords(DrawStyle& s, uint16_t& bits, const std::string& v) {
  // "Fill" shares bit 0x01 with "ArrowF", and "Rounded" bit 0x02 with "Arrow"; the kind tells them
  // apart. "Border" sets 0x80 as a passing mark, which ObjectSection uses and clears once the
  // whole section has been read.
  for (const auto& f : SplitFields(v)) {
    const std::string w = TrimBlanks(f.text);
    if (EqualsNoCase(w, "Weight2")) s.weight = 2;
    else if (EqualsNoCase(w, "Weight3")) s.weight = 3;
    else if (EqualsNoCase(w, "ArrowF") || EqualsNoCase(w, "Fill")) bits |= 0x01;
    else if (EqualsNoCase(w, "Arrow") || EqualsNoCase(w, "Rounded")) bits |= 0x02;
    else if (EqualsNoCase(w, "Border")) bits |= 0x80;
    else if (EqualsNoCase(w, "ShowPinText")) bits |= 0x8000;
    else if (int p = LinePatternCode(w); p >= 0) s.linePattern = uint8_t(p);
  }
}

// False means the key is no style key. Switches are set and not cleared here, so "Locked=False"
// leaves the bits as they were, and an unknown pattern name leaves the pattern.
bool ApplyObjectStyleKey(DrawStyle& s, uint16_t& bits, const std::string& k, const std::string& v) {
  if (k == "LOCKED") { if (IsTrueText(v)) bits |= 0x10; }
  else if (k == "ROUNDED") { if (IsTrueText(v)) bits |= 0x02; }
  else if (k == "WEIGHT") s.weight = uint8_t(std::clamp(std::atoi(v.c_str()), 1, 10));
  else if (k == "ENDPOINT") {
    if (EqualsNoCase(v, "ArrowF")) bits |= 0x01;
    else if (EqualsNoCase(v, "Arrow")) bits |= 0x02;
  } else if (k == "CFILL") s.fillColour = uint8_t(std::atoi(v.c_str()));
  else if (k == "CBORDER") s.colour = uint8_t(std::atoi(v.c_str()));
  else if (k == "PATTERN") { int p = LinePatternCode(v); if (p >= 0) s.linePattern = uint8_t(p); }
  else if (k == "FILL PATTERN") {
    for (int i = 0; i < 6; ++i)
      if (EqualsNoCase(v, kFillPatterns[i])) s.fillPattern = uint8_t(i);
  } else return false;
  return true;
}
}  // namespace

// Writes the object in currentItem_, in the word form before 6.00 and the key form since. On
// reading, both forms are accepted and the colours are settled after the last key, as they depend
// on kind, words and colours together.
int CCircuitFile::ObjectSection() {
  if (writing_) {
    const SchematicItem& it = *currentItem_;
    Section("Object");
    Key("Object", ObjectKindNameOf(it.styleBits & 0xF00));
    if (version_ >= 0x60000) WriteObjectStyleKeys(&it, nullptr);
    else WriteObjectStyleWords(it);
    Key("Grids", Ints({it.x1, it.y1, it.x2, it.y2}));
    if (it.page) KeyInt("Page", it.page);
    WriteAttrs(it);
    return 0;
  }
  SchematicItem* item = doc_.NewItem(kItemObject);
  // Starts without a colour, so that the end of the routine can tell whether the file gave one.
  item->style.colour = kColourNone;
  currentItem_ = item;
  std::string k, v;
  while (NextKey(k, v)) {
    if (k == "OBJECT") item->styleBits |= ObjectKindCode(TrimBlanks(v));
    else if (k == "STYLE") ApplyObjectStyleWords(item->style, item->styleBits, v);
    else if (k == "COLOR" && version_ <= 0x50014) item->style.colour = uint8_t(std::atoi(v.c_str()));
    else if (k == "GRIDS") {
      ReadCorners(v, *item);
    } else if (k == "PAGE") {
      item->page = PageNumber(v);
    } else {
      ApplyObjectStyleKey(item->style, item->styleBits, k, v);
    }
  }
  // Without a known kind there is nothing to draw, so the object is removed. currentItem_ becomes
  // null, and the attributes that follow are passed over.
  if ((item->styleBits & 0xF00) == 0) {
    doc_.items.pop_back();
    currentItem_ = nullptr;
    return 0;
  }
  // A drawing's corners are grid points like a wire's ends: a damaged file's
  // coordinate would overflow where it is scaled to the screen.
  CheckPosition(item->x1, item->y1);
  CheckPosition(item->x2, item->y2);
  if (version_ <= 0x50014) {
    // Version 5's flags say which of the colours are used.
    const uint16_t kind = item->styleBits & 0xF00;
    const bool lineKind = kind == 0x100 || kind == 0x800 || kind == 0x900 || kind == 0xA00;
    // A closed figure without the word "Border" loses its line colour even if a "Color" key gave
    // one. Lines and arcs keep theirs, since the line is all they have.
    if (!(item->styleBits & 0x80) && !lineKind && kind != 0x500) item->style.colour = kColourNone;
    if (!lineKind && kind != 0x500) {
      // The same for "Fill": with "Style=Border", "Color=4" and "CFill=2" the object ends with
      // line colour 4 and no fill.
      if (!(item->styleBits & 0x01)) item->style.fillColour = kColourNone;
      // The fill mark has done its work; it is removed so that bit 0x01 keeps its meaning as a
      // filled arrow on line kinds.
      item->styleBits &= uint16_t(~0x01);
    }
    // The "Border" mark was needed for the decision above and is not kept in the item.
    item->styleBits &= uint16_t(~0x80);
  }
  // An object with neither line nor fill colour takes the circuit's default object colour;
  // pictures (0xB00) are left without one. The default is known by now because the writer puts the
  // colour sections before the objects.
  if (item->style.colour == kColourNone && item->style.fillColour == kColourNone &&
      (item->styleBits & 0xF00) != 0xB00)
    item->style.colour = doc_.settings.objectDefault.colour;
  return 0;
}

// Serves the "Grid Text" and the "Flag" sections. Writing goes through the texts of the whole
// document, with one section for each, while reading takes in a single text per call.
int CCircuitFile::GridTextSection() {
  if (writing_) {
    for (const auto& t : doc_.gridTexts) {
      if (t->level != 1) continue;
      Section(t->IsFlag() ? "Flag" : "Grid Text");
      Key("Text", t->text);
      Key("Grid", Ints({t->x, t->y}));
      std::vector<std::pair<std::string, std::string>> fk;
      FontChanges(fk, t->font, doc_.settings.gridText);
      for (auto& [fkey, fval] : fk) Key(fkey, fval);
      if (t->page) KeyInt("Page", t->page);
      if (version_ >= 0x60000) WriteObjectStyleKeys(nullptr, t.get());
    }
    return 0;
  }
  GridText* t = doc_.NewGridText();
  // The section name is the sole sign of a flag in the file, so it is turned into the text's flag
  // bit here.
  if (EqualsNoCase(sectionName_, "Flag")) t->textBits |= kTextIsFlag;
  std::string k, v;
  // ApplyObjectStyleKey needs a place for style bits. A text has none, so whatever lands here is
  // dropped at the end of the call.
  uint16_t bits = 0;
  while (NextKey(k, v)) {
    if (k == "TEXT") t->text = v.empty() ? "Missing text!" : v;
    else if (k == "GRID") {
      auto f = SplitFields(v);
      t->x = FieldInt(f, 0);
      t->y = FieldInt(f, 1);
    } else if (k == "PAGE") {
      t->page = PageNumber(v);
    } else if (!ApplyFontKey(t->font, k, v)) {
      // Reached when ApplyFontKey did not know the key. The order matters for colours: "Color"
      // belongs to the font, "CBorder" and "CFill" to the style.
      ApplyObjectStyleKey(t->style, bits, k, v);
    }
  }
  // Covers a section that had no "Text" key at all; an empty value was already replaced in the
  // loop.
  if (t->text.empty()) t->text = "Missing text!";
  // Runs after the loop, since the text must be complete before it is judged.
  MarkNodeNameText(*t);
  CheckPosition(t->x, t->y);
  return 0;
}

// Gives the switch and then the numbers, such as "On,1,0,0.5,0".
std::string PreviewKeyText(const PrintPreviewKey& p) {
  std::string s = p.on ? "On" : "Off";
  for (double d : p.v) s += "," + FormatG(d, 16);
  return s;
}

// Field 0 is the switch, so number i is field i + 1. Missing fields become 0, and an empty text
// gives a preview that is off with four zeros.
void ParsePreviewKey(PrintPreviewKey& p, const std::string& text) {
  auto f = SplitFields(text);
  p.on = !f.empty() && EqualsNoCase(f[0].text, "On");
  for (size_t i = 0; i < 4; ++i) p.v[i] = i + 1 < f.size() ? AtofC(f[i + 1].text.c_str()) : 0;
}

// False for a preview that is off with four zeros, which is just what a reader has without the
// key; the writers use it to leave the key out.
bool PreviewKeySet(const PrintPreviewKey& p) { return p.on || p.v[0] || p.v[1] || p.v[2] || p.v[3]; }

// Writes a section for each page, or reads one page. The "Index" key picks the page, so it must
// stand before the keys that belong to it.
int CCircuitFile::PageSection() {
  if (writing_) {
    for (size_t i = 0; i < doc_.pages.size(); ++i) {
      const SchematicPage& pg = doc_.pages[i];
      Section("Page");
      KeyInt("Index", long(i));
      Key("Name", pg.name);
      for (int a = 0; a < 3; ++a) {
        const auto& p = pg.preview[a];
        if (PreviewKeySet(p)) Key(std::string(1, kAnalysisLetters[a]) + ".PrintPreview", PreviewKeyText(p));
      }
      for (int n = 0; n < 4; ++n) {
        const PagePane& pane = pg.panes[n];
        if (pane.scrollX || pane.scrollY)
          Key("SB " + std::to_string(n), Ints({pane.scrollX, pane.scrollY}));
        // A pane without a zoom of its own (0) shows the view's.
        if (version_ >= 0x70000 && pane.scale > 0) Key("Scale " + std::to_string(n), FormatG(pane.scale, 16));
      }
      Key("Grid", Ints({pg.gridX, pg.gridY}));
    }
    return 0;
  }
  // Makes sure there is a page to write into. Without an "Index" key the values go to the last
  // page.
  if (doc_.pages.empty()) doc_.pages.emplace_back();
  SchematicPage* pg = &doc_.pages.back();
  std::string k, v;
  while (NextKey(k, v)) {
    if (k == "INDEX") {
      int idx = std::max(0, std::atoi(v.c_str()));
      if (idx > 4096) idx = 4096;  // a hostile index must not allocate without end
      // An index beyond the list adds the pages between as well: 3 with one page present gives
      // four pages. Growing may move the pages, so the pointer is taken again afterwards.
      if (size_t(idx) >= doc_.pages.size()) doc_.pages.resize(size_t(idx) + 1);
      pg = &doc_.pages[size_t(idx)];
    } else if (k == "NAME") {
      pg->name = v;
    } else if (k.size() == 4 && k.compare(0, 3, "SB ") == 0 && k[3] >= '0' && k[3] <= '3') {
      auto f = SplitFields(v);
      // The key has exactly four characters and its last was checked to be 0 to 3, so the digit is
      // a valid pane number.
      PagePane& p = pg->panes[k[3] - '0'];
      p.scrollX = FieldInt(f, 0);
      p.scrollY = FieldInt(f, 1);
    } else if (k.size() == 7 && k.compare(0, 6, "SCALE ") == 0 && k[6] >= '0' && k[6] <= '3') {
      // A zoom step; the last one read is the view's present zoom. "0" (no
      // zoom of the pane's own, as earlier saves wrote it) keeps the view's.
      const double scale = AtofC(v.c_str());
      if (scale > 0) pg->panes[k[6] - '0'].scale = doc_.layout.scale = SnapToZoomScale(scale);
    } else if (k == "GRID") {
      auto f = SplitFields(v);
      pg->gridX = FieldInt(f, 0);
      pg->gridY = FieldInt(f, 1);
    } else if (k.size() == 14 && k.compare(1, 13, ".PRINTPREVIEW") == 0) {
      // The key is one letter followed by the 13 characters ".PRINTPREVIEW"; the letter picks the
      // analysis, and any other letter is ignored.
      int a = k[0] == 'T' ? 0 : k[0] == 'A' ? 1 : k[0] == 'D' ? 2 : -1;
      if (a < 0) continue;
      ParsePreviewKey(pg->preview[a], v);
    }
  }
  return 0;
}

// Stores the text area as a length and raw bytes behind its display settings, and reads it back
// the same way, so nothing in the text can be mistaken for a key or a section.
int CCircuitFile::TextAreaSection() {
  if (writing_) {
    Section("Text Area");
    WriteFont("Font", doc_.textAreaFont);
    WriteColor("Comment Color", doc_.textAreaCommentColour);
    WriteColor("Background Color", doc_.textAreaBackground);
    KeyInt("Len", long(doc_.textArea.size()));
    // The text follows as raw bytes (its CR LF kept), read back by length, so
    // lines beginning with "[" inside it are no section lines.
    textMode = false;
    // Written with text mode off and switched back right after, so the bytes match the length
    // given in "Len" and the sections that follow get normal line ends again.
    WriteText(doc_.textArea.c_str());
    textMode = true;
    // Ends the text's last line, so that the next section line starts on a line of its own; the
    // reader consumes this line end after the text.
    WriteText("\n");
    return 0;
  }
  std::string k, v;
  while (NextKey(k, v)) {
    if (k == "LEN") {
      long len = std::atol(v.c_str());
      // The present position comes from the buffer for a decoded file and from the C stream
      // otherwise. With neither there is no position, and the test below refuses the length.
      long at = buffer ? long(readPos) : file ? std::ftell(file) : -1;
      // Subtracting the position from the size, instead of adding the length to the position,
      // keeps a huge length from overflowing the sum. The check stands before the allocation.
      if (len < 0 || at < 0 || len > fileLength - at) return kMsgBadCircuitFormat;  // the length runs past the file
      doc_.textArea.assign(size_t(len), '\0');
      if (buffer) {
        std::memcpy(doc_.textArea.data(), buffer + readPos, size_t(len));
        // The copy bypasses the line reader, so the position must be moved past the text by hand.
        readPos += int(len);
      } else if (len > 0 && std::fread(doc_.textArea.data(), 1, size_t(len), file) != size_t(len)) {
        return kMsgBadCircuitFormat;
      }
      int length = 0;
      ReadLongLine(currentLine, lineCapacity, length);  // the end of the text's line
    } else if (k == "FONT") {
      // The text area draws every colour it names: "none" keeps the one it had.
      FontSpec font = doc_.textAreaFont;
      // Parsed into a copy of the present font, so the colour can still be put back before the
      // result is stored.
      ParseFont(font, v.c_str());
      if (font.colour == kColorNone) font.colour = doc_.textAreaFont.colour;
      doc_.textAreaFont = font;
    } else if (k == "COMMENT COLOR" || k == "BACKGROUND COLOR") {
      const int colour = ParseColor(v.c_str());
      // One statement picks which of the two colours to set; a colour of "none" leaves both as
      // they were.
      if (colour != kColorNone) (k == "COMMENT COLOR" ? doc_.textAreaCommentColour : doc_.textAreaBackground) = colour;
    }
  }
  return 0;
}

// Keeps a section's keys without interpreting them, in the slot from which Write puts them back.
// SchematicSection, AnalysisSection and PlotWindowKeys set lastRawSlot_ too, so a follower is
// sorted by what came before it.
int CCircuitFile::RawSectionRoutine(int slot, bool follower) {
  if (follower) {
    // "Tools", "AObject" and "Performance WaveForm" belong to the section
    // before them; they are kept with it.
    if (lastRawSlot_ >= 0) slot = lastRawSlot_;
  } else {
    // Remembered for the followers: a "Performance WaveForm" after "Performance" goes to the same
    // slot. The table's own slot counts for a follower only while lastRawSlot_ is -1.
    lastRawSlot_ = slot;
  }
  RawSection sec;
  sec.name = sectionName_;
  // Hidden macro loads skip the plot windows and tool bars of the macro.
  if (loadFlags_ & kLoadSkipPlotSettings) {
    static const char* const kSkipped[] = {"AObject", "Performance", "Performance WaveForm", "Graph 3D",
                                           "Monte Carlo", "Tools"};
    for (const char* name : kSkipped) {
      if (EqualsNoCase(sectionName_, name)) {
        std::string k, v;
        // The keys are read and thrown away, which is still needed to reach the next section line.
        while (NextRawLine(k, v)) {}
        return 0;
      }
    }
  }
  // Keys are kept as written so that the section travels unchanged.
  std::string k, v;
  while (NextRawLine(k, v)) sec.keys.push_back({k, v});
  // Appended, so sections of the same name stay apart and keep their order within the slot.
  doc_.raw[slot].push_back(std::move(sec));
  return 0;
}

namespace {

// The rows of the "Circuit" section in their order; a 6.00 file has the pin
// colour where later files have the pin connection font, and a reader takes
// either.
std::vector<KeyTableRow> CircuitRows(CircuitSettings& s, uint32_t version, bool reading) {
  // These names and the field they fill follow the digital states 0, R, F, 1, X, Z in the order of
  // digitalColours.
  static const char* const kDigitalKeys[6] = {"Digital 0 Color", "Digital R Color", "Digital F Color",
                                              "Digital 1 Color", "Digital X Color", "Digital Z Color"};
  static const char* const kFieldKeys[5] = {"TitleBlock Field_1", "TitleBlock Field_2", "TitleBlock Field_3",
                                            "TitleBlock Field_4", "TitleBlock Field_5"};
  const bool current = version >= 0x70000;
  // Each row holds the address of a field in s, so one table serves reading and writing. The rows
  // are good only as long as the settings they point into.
  std::vector<KeyTableRow> rows = {
      {"WinBackGround Color", &s.background, kKeyColorInt},
      {"Grid Text Color", &s.gridText, kKeyFont},
      {"Object Default", &s.objectDefault, kKeyFont},
      {"Component Color", &s.componentColour, kKeyColorByte},
      {"Attribute Text", &s.attributeText, kKeyFont},
      {"Wire Color", &s.wireColour, kKeyColorByte},
      {"Select Color", &s.selectColour, kKeyColorInt},
  };
  // A writer emits one of the two pin rows by version, while a reader gets both and takes
  // whichever the file has.
  if (current || reading) rows.push_back({"Pin Connection", &s.pinConnection, kKeyFont});
  if (!current || reading) rows.push_back({"Pin Color", &s.pinColour, kKeyColorByte});
  rows.insert(rows.end(), {
      {"Select Box Color", &s.selectBoxColour, kKeyColorInt},
      {"Node Number", &s.nodeNumber, kKeyFont},
      {"Node Voltage Color", &s.nodeVoltageColour, kKeyColorByte},
      {"Current", &s.current, kKeyFont},
      {"Power/Condition", &s.powerCondition, kKeyFont},
      {"Digital Path Color", &s.digitalPathColour, kKeyColorInt},
      {"Title Block", &s.titleBlock, kKeyFont},
  });
  for (int i = 0; i < 6; ++i) rows.push_back({kDigitalKeys[i], &s.digitalColours[i], kKeyColorInt});
  rows.insert(rows.end(), {
      {"Window Placement", &s.placement, kKeyWindowPlacement},
      {"Window Placement in Analysis", &s.placementInAnalysis, kKeyWindowPlacement},
      {"Window Placement in Probe", &s.placementInProbe, kKeyWindowPlacement},
  });
  if (current || reading) rows.push_back({"Block Select Color", &s.blockSelectColour, kKeyColorInt});
  // The size of the field goes with the address, since an address alone does not tell how much
  // text the array can hold.
  for (int i = 0; i < 5; ++i) rows.push_back({kFieldKeys[i], s.titleFields[i], kKeyCharArray, int(sizeof s.titleFields[i])});
  rows.push_back({"TitleBlock One Title", &s.titleBlockOneTitle, kKeyTrueFalse});
  if (current || reading) {
    rows.push_back({"Title_Block_Border", &s.titleBlockBorder, kKeyTrueFalse});
    rows.push_back({"Title_Block", &s.titleBlockShown, kKeyTrueFalse});
  }
  return rows;
}

}  // namespace

// Needs version_ to be known, which holds on reading because "Main" is read before any other
// section.
int CCircuitFile::CircuitSection() {
  auto rows = CircuitRows(doc_.settings, version_, !writing_);
  if (writing_) {
    Section("Circuit");
    WriteTable(rows.data(), int(rows.size()));
    return 0;
  }
  std::string k, v;
  while (NextKey(k, v)) ReadTableKey(rows.data(), int(rows.size()), k.c_str(), v.c_str());
  // The end of the file inside this section is no failure; other stream errors are passed on.
  return error == kStreamEnd ? 0 : error;
}

// One row of the older colour and placement sections: a field of the
// circuit window, or one of the analysis plot window (written only when the
// circuit holds the plot window's keys), which newer files carry in
// "Analysis".
struct OlderRow {
  KeyTableRow row;
  bool plotWindow = false;
};

namespace {

// The same settings as in CircuitRows and AnalysisRows under their older key names: what is
// "Circuit Background" here is "WinBackGround Color" there. Rows marked true belong to the plot
// window.
std::vector<OlderRow> FontAndColorRows(CircuitSettings& s, PlotWindowSettings& p) {
  return {
      {{"Circuit Background", &s.background, kKeyColorInt}},
      {{"Grid Text", &s.gridText, kKeyFont}},
      {{"Circuit Object", &s.objectDefault, kKeyFont}},
      {{"Component", &s.componentColour, kKeyColorByte}},
      {{"Attribute Text", &s.attributeText, kKeyFont}},
      {{"Wire", &s.wireColour, kKeyColorByte}},
      {{"Select", &s.selectColour, kKeyColorInt}},
      {{"Pin", &s.pinColour, kKeyColorByte}},
      {{"Box Region", &s.selectBoxColour, kKeyColorInt}},
      {{"Node Number", &s.nodeNumber, kKeyFont}},
      {{"Node Voltage", &s.nodeVoltageColour, kKeyColorByte}},
      {{"Digital Path", &s.digitalPathColour, kKeyColorInt}},
      {{"Title Block", &s.titleBlock, kKeyFont}},
      {{"Analysis Text", &p.analysisText, kKeyFont}, true},
      {{"Analysis Grid Color", &p.gridColour, kKeyColorInt}, true},
      {{"Analysis Graph Background", &p.graphBackground, kKeyColorInt}, true},
      {{"Analysis Object", &p.objectDefault, kKeyFont}, true},
      {{"Analysis Window Background", &p.windowBackground, kKeyColorInt}, true},
      {{"NumOut", &p.numOut, kKeyFont}, true},
  };
}

// Placements of the circuit window go to the circuit settings, those of the analysis window to the
// plot window settings, although both stand in one section here.
std::vector<OlderRow> WindowPlacementRows(CircuitSettings& s, PlotWindowSettings& p) {
  return {
      {{"Circuit", &s.placement, kKeyWindowPlacement}},
      {{"CircuitA", &s.placementInAnalysis, kKeyWindowPlacement}},
      {{"Analysis", &p.placement, kKeyWindowPlacement}, true},
      {{"ProbeC", &s.placementInProbe, kKeyWindowPlacement}},
      {{"ProbeA", &p.placementInProbe, kKeyWindowPlacement}, true},
  };
}

}  // namespace

// Common reader and writer of the two older sections; the rows passed in decide which keys exist.
int CCircuitFile::OlderSettingsSection(const char* name, const std::vector<OlderRow>& rows) {
  const bool colours = std::strcmp(name, "FontAndColor") == 0;
  if (writing_) {
    Section(name);
    for (const OlderRow& r : rows)
      if (!r.plotWindow || doc_.plotWindow.present) WriteTable(&r.row, 1);
    if (colours) Key("ScaleColor", "On");
    return 0;
  }
  std::string k, v;
  // Keys are read as written and compared without regard to case, since the row names are in mixed
  // case.
  while (NextRawLine(k, v))
    for (const OlderRow& r : rows)
      if (EqualsNoCase(r.row.key, k)) {
        ReadTableKey(&r.row, 1, k.c_str(), v.c_str());
        // A single plot window key is enough to mark the settings as present, which later makes
        // AnalysisSection write them.
        if (r.plotWindow) doc_.plotWindow.present = true;
        break;
      }  // "ScaleColor" and unknown keys are skipped
  return error == kStreamEnd ? 0 : error;
}

int CCircuitFile::FontAndColorSection() {
  return OlderSettingsSection("FontAndColor", FontAndColorRows(doc_.settings, doc_.plotWindow));
}

int CCircuitFile::WindowPlacementSection() {
  return OlderSettingsSection("Window Placement", WindowPlacementRows(doc_.settings, doc_.plotWindow));
}

// Maps three zoom steps to the ones written for 5.20. The product is cut to whole hundredths: 8/3
// gives 266 and becomes 2, 4/3 gives 133 and becomes 1, 2/3 gives 66 and becomes 0.5. Other steps
// pass unchanged.
double Version5ZoomStep(double scale) {
  const int hundredfold = int(scale * 100);
  if (hundredfold == 266) return 2;
  if (hundredfold == 133) return 1;
  if (hundredfold == 66) return 0.5;
  return scale;
}

// A value that is no valid printer scale leaves the layout's own in place. The first such text is
// remembered as written, for the warning LoadCircuitFile shows after the load.
void TakePrinterScale(SchematicLayout& layout, double scale, const std::string& written) {
  if (IsPrinterScale(scale)) layout.printerScale = scale;
  else if (CircuitFileGlobals().badPrinterScale.empty()) CircuitFileGlobals().badPrinterScale = written;
}

// Writes or reads the window's panes, splitter, zoom and view word. The view word also carries two
// title-block switches in files before 7.00, so this section can change the circuit settings as
// well.
int CCircuitFile::SchematicSection() {
  SchematicLayout& l = doc_.layout;
  CircuitSettings& cs = doc_.settings;
  if (writing_) {
    Section("Schematic");
    for (int n = 0; n < 4; ++n) {
      const std::string pane = " " + std::to_string(n);
      KeyInt("Page" + pane, l.panes[n].page);
      // Zero is not written for the first tab and the tab size, so a pane without these keys keeps
      // the values the layout already had.
      if (l.panes[n].firstTab > 0) KeyInt("FirstTab" + pane, l.panes[n].firstTab);
      if (l.panes[n].tabSize > 0) KeyInt("TabSize" + pane, l.panes[n].tabSize);
    }
    KeyInt("Splitter.xs", l.splitterX);
    KeyInt("Splitter.ys", l.splitterY);
    KeyInt("TextQuad", l.textQuad);
    Key("Scale", FormatG(version_ == 0x50014 ? Version5ZoomStep(l.scale) : l.scale, 16));
    Key("PrinterScale", FormatG(l.printerScale, 16));
    // Bit 0x02 is cleared and bit 0x100 set on writing, whatever the view holds. The reader drops
    // 0x02 too, so it does not survive in either direction.
    int view = (l.view & ~0x02) | 0x100;
    // Before 7.00 the title-block switches travel in the view word.
    if (version_ < 0x70000) view = (view & ~0xC0) | (cs.titleBlockBorder ? 0x40 : 0) | (cs.titleBlockShown ? 0x80 : 0);
    KeyInt("View", view);
    return 0;
  }
  lastRawSlot_ = kSlotSchematic;  // the "Tools" that follows belongs to this window
  std::string k, v;
  while (NextKey(k, v)) {
    const int value = std::atoi(v.c_str());
    if (k.size() == 6 && k.compare(0, 5, "PAGE ") == 0 && k[5] >= '0' && k[5] <= '3') {
      // A negative page number becomes page 0.
      l.panes[k[5] - '0'].page = std::max(0, value);
    } else if (k.size() == 10 && k.compare(0, 9, "FIRSTTAB ") == 0 && k[9] >= '0' && k[9] <= '3') {
      l.panes[k[9] - '0'].firstTab = value;
    } else if (k.size() == 9 && k.compare(0, 8, "TABSIZE ") == 0 && k[8] >= '0' && k[8] <= '3') {
      l.panes[k[8] - '0'].tabSize = value;
    } else if (k == "SPLITTER.XS") {
      l.splitterX = value;
    } else if (k == "SPLITTER.YS") {
      l.splitterY = value;
    } else if (k == "TEXTQUAD") {
      l.textQuad = value;
    } else if (k == "SCALE") {
      // The zoom is brought to a step of the zoom table, since the view expects one of those and a
      // file may hold any number.
      l.scale = SnapToZoomScale(AtofC(v.c_str()));
    } else if (k == "PRINTERSCALE") {
      TakePrinterScale(l, AtofC(v.c_str()), TrimBlanks(v));
    } else if (k == "VIEW") {
      if (version_ < 0x70000) {
        cs.titleBlockBorder = (value & 0x40) != 0;
        cs.titleBlockShown = (value & 0x80) != 0;
      }
      // The two title-block bits are taken out because the settings hold them now. In a 6.00 file,
      // 0x1C3 switches border and title block on and leaves a view word of 0x101.
      l.view = value & ~(0x02 | 0x40 | 0x80);
    }
  }
  return error == kStreamEnd ? 0 : error;
}

// Stores the print options of the three plots under keys with the analysis letter in front.
int CCircuitFile::PrinterSection() {
  static const char* const kAutoTile[3] = {"T.AutoTile", "A.AutoTile", "D.AutoTile"};
  static const char* const kBlackBorder[3] = {"T.BlackBorder", "A.BlackBorder", "D.BlackBorder"};
  if (writing_) {
    Section("Printer");
    for (int a = 0; a < 3; ++a) {
      WriteYesNo(kAutoTile[a], doc_.printOptions[a].autoTile);
      WriteYesNo(kBlackBorder[a], doc_.printOptions[a].blackBorder);
    }
    return 0;
  }
  std::string k, v;
  while (NextKey(k, v))
    for (int a = 0; a < 3; ++a) {
      if (EqualsNoCase(k, kAutoTile[a])) doc_.printOptions[a].autoTile = IsYes(v.c_str());
      else if (EqualsNoCase(k, kBlackBorder[a])) doc_.printOptions[a].blackBorder = IsYes(v.c_str());
    }
  return error == kStreamEnd ? 0 : error;
}

// Saves the label positions the user has moved. On reading, each is appended to the node table as
// an entry that is not yet a numbered node; LoadCircuitFile marks the numbering as out of date
// afterwards.
int CCircuitFile::NodeOffsetsSection() {
  if (writing_) {
    Section("Node Offsets");
    // Entries count from 1, so slot 0 is skipped. The second test guards against a table shorter
    // than nodeCount says.
    for (int i = 1; i <= doc_.nodeCount && size_t(i) < doc_.nodeTable.size(); ++i) {
      const NodeEntry& e = doc_.nodeTable[size_t(i)];
      // An unused entry or a label still in its standard place needs no line.
      if (e.index < 0 || (e.dx == 0 && e.dy == 0)) continue;
      Key("Offset", Ints({e.node, e.page, e.x, e.y, e.dx, e.dy}));
    }
    return 0;
  }
  std::string k, v;
  while (NextKey(k, v)) {
    if (k != "OFFSET") continue;
    auto f = SplitFields(v);
    if (f.size() < 5) continue;
    // The next entry goes to slot nodeCount + 1, so the table needs nodeCount + 2 slots: with
    // nothing read yet, two slots, of which slot 1 is filled.
    if (doc_.nodeTable.size() < size_t(doc_.nodeCount) + 2) doc_.nodeTable.resize(size_t(doc_.nodeCount) + 2);
    NodeEntry& e = doc_.nodeTable[size_t(doc_.nodeCount) + 1];
    e.node = std::atoi(f[0].text.c_str());
    e.page = int16_t(std::atoi(f[1].text.c_str()));
    e.x = std::atoi(f[2].text.c_str());
    e.y = std::atoi(f[3].text.c_str());
    CheckPosition(e.x, e.y);
    e.dx = CheckedOffset(std::atoi(f[4].text.c_str()));
    // The entry counts only when the line has both offsets. With five fields nodeCount stays as it
    // is, and the next line uses the same slot again.
    if (f.size() >= 6) {
      e.dy = CheckedOffset(std::atoi(f[5].text.c_str()));
      e.index = doc_.nodeCount + 1;
      e.kind = 0;
      ++doc_.nodeCount;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Analysis sections

namespace {
// Links a key to a position in the fields of AnalysisLimits. The position differs by analysis:
// "Temp" is field 3 for transient, 2 for AC and 5 for DC.
struct LimitKey { const char* key; int field; };
constexpr LimitKey kTransientKeys[] = {{"TRange", 0}, {"TStep", 1}, {"NPts", 2}, {"Temp", 3}};
constexpr LimitKey kAcKeys[] = {{"FRange", 0}, {"NPts", 1}, {"Temp", 2}, {"MaxChng", 3}, {"NInput", 4}, {"NOutput", 5}};
constexpr LimitKey kDcKeys[] = {{"I2Range", 0}, {"I2", 1}, {"I1Range", 2}, {"I1", 3}, {"NPts", 4}, {"Temp", 5}, {"MaxChng", 6}};

// Any number other than 0 and 1 gets the DC keys.
std::vector<LimitKey> LimitKeysOf(int a) {
  if (a == 0) return {std::begin(kTransientKeys), std::end(kTransientKeys)};
  if (a == 1) return {std::begin(kAcKeys), std::end(kAcKeys)};
  return {std::begin(kDcKeys), std::end(kDcKeys)};
}

}  // namespace

// A value format as a target writes it: version 5 wrote a format n as 5.n
// (formats with an exponent letter stay as they are).
std::string CCircuitFile::VersionedNumberFormat(const std::string& format) const {
  // An empty format stays empty, and versions after 5.20 take the format as it is.
  if (format.empty() || version_ > 0x50014) return format;
  const bool exponent = format.find_first_of("Ee") != std::string::npos && format.find_first_of("Gg") == std::string::npos;
  if (exponent) return format;
  // "3" becomes "5.3" and "3E" was returned unchanged above. WaveFormSection undoes this by taking
  // the part after the dot.
  return "5." + std::to_string(std::atoi(format.c_str()));
}

namespace {

// Mode 0 has two names: "Auto" for the first sweep and "None" for the second, which can be
// switched off.
const char* SweepName(uint16_t mode, bool first) {
  switch (mode) {
    case 0x1000: return "Linear";
    case 0x2000: return "Log";
    case 0x3000: return "List";
    default: return first ? "Auto" : "None";
  }
}

// "Auto", "None" and unknown names all give 0, so the caller need not know which sweep it reads.
uint16_t SweepMode(const std::string& v) {
  if (EqualsNoCase(v, "Linear")) return 0x1000;
  if (EqualsNoCase(v, "Log")) return 0x2000;
  if (EqualsNoCase(v, "List")) return 0x3000;
  return 0;
}

// A record carries one type; if several bits were set, the first in this order would be named. No
// bit set gives an empty name.
const char* StepParamTypeName(uint32_t flags) {
  if (flags & kStepModel) return "Model";
  if (flags & kStepComponent) return "Component";
  if (flags & kStepSymbolic) return "Symbolic";
  return "";
}

// An unknown name gives 0, which SteppingSection ORs into the flags without effect.
uint32_t StepParamTypeCode(const std::string& v) {
  if (EqualsNoCase(v, "Model")) return kStepModel;
  if (EqualsNoCase(v, "Component")) return kStepComponent;
  if (EqualsNoCase(v, "Symbolic")) return kStepSymbolic;
  return 0;
}
}  // namespace

// Writes three "Limits" sections, each followed by the curve rows of that analysis. On reading,
// the "Analysis" key must come first, because the keys after it go to the analysis it names.
int CCircuitFile::LimitsSection() {
  auto& an = doc_.analysis;
  if (writing_) {
    for (int a = 0; a < 3; ++a) {
      AnalysisLimits& lim = an.Limits(a);
      Section("Limits");
      Key("Analysis", kAnalysisNames[a]);
      for (const auto& lk : LimitKeysOf(a)) {
        // Version 5 knew sweep 2 off only by its name "None".
        if (a == 2 && lk.field == 1 && version_ <= 0x50014 && lim.sweep2Mode == 0) {
          Key(lk.key, "None");
          continue;
        }
        // An empty field is left out, so the document keeps what it had for it when such a file is
        // read.
        if (size_t(lk.field) < lim.fields.size() && !lim.fields[size_t(lk.field)].empty())
          Key(lk.key, lim.fields[size_t(lk.field)]);
      }
      KeyInt("OPT", lim.option);
      if (version_ >= 0x70000 && lim.plusMark) Key("PLUSMARK", "True");
      if (version_ >= 0x60000) {
        Key("Horizontal Cursor", lim.horizontalCursor ? "True" : "False");
        Key("Temperature Type", lim.listTemperature ? "List" : "Linear");
      }
      if (a == 2 && version_ >= 0x60000) {
        Key("Sweep1 type", SweepName(lim.sweep1Mode, true));
        Key("Sweep2 type", SweepName(lim.sweep2Mode, false));
      }
      // The curve rows of this analysis follow their limits.
      for (size_t r = 0; r < an.rows[a].size(); ++r) {
        // WaveFormSection takes no arguments, so the row and its analysis are handed over in these
        // two members.
        currentRow_ = int(r);
        currentRowAnalysis_ = a;
        WaveFormSection();
      }
    }
    return 0;
  }
  int a = -1;
  std::string k, v;
  while (NextKey(k, v)) {
    if (k == "ANALYSIS") { a = AnalysisOf(TrimBlanks(v)); continue; }
    // Keys are passed over before a known analysis is named, and altogether in loads that do not
    // need plot settings.
    if (a < 0 || (loadFlags_ & kLoadSkipPlotSettings)) continue;
    AnalysisLimits& lim = an.Limits(a);
    if (k == "TEMPERATURE TYPE") lim.listTemperature = EqualsNoCase(TrimBlanks(v), "LIST");
    else if (k == "OPT") lim.option = uint32_t(std::strtoul(v.c_str(), nullptr, 10));
    else if (k == "PLUSMARK") lim.plusMark = IsTrueText(v);
    else if (k == "HORIZONTAL CURSOR") lim.horizontalCursor = IsTrueText(v);
    else if (a == 2 && k == "SWEEP1 TYPE") lim.sweep1Mode = SweepMode(TrimBlanks(v));
    else if (a == 2 && k == "SWEEP2 TYPE") lim.sweep2Mode = SweepMode(TrimBlanks(v));
    else {
      // The key arrives in upper case, so the table's mixed-case names are converted for the
      // comparison. Unknown keys match nothing and are ignored.
      for (const auto& lk : LimitKeysOf(a))
        if (k == Upper(lk.key)) lim.fields[size_t(lk.field)] = v;
    }
  }
  return 0;
}

// Writes the curve row chosen by currentRow_ and currentRowAnalysis_, or appends a new row for
// each "Analysis" key read.
int CCircuitFile::WaveFormSection() {
  auto& an = doc_.analysis;
  if (writing_) {
    const AnalysisCurveRow& r = an.rows[currentRowAnalysis_][size_t(currentRow_)];
    Section("WaveForm");
    Key("Analysis", kAnalysisNames[currentRowAnalysis_]);
    std::string opts;
    // Puts a comma between the option words and none before the first.
    auto add = [&](const char* w) { if (!opts.empty()) opts += ","; opts += w; };
    if (r.options & kRowOutput) add("OUTPUT");
    if (r.options & kRowLinearX) add("LINEARX");
    if (r.options & kRowLinearY) add("LINEARY");
    Key("Options", opts);
    if (version_ >= 0x70000) KeyInt("AliasID", r.aliasId);
    if (r.plotGroup) Key("Plt", std::string(1, r.plotGroup));
    if (!r.xExpr.empty()) Key("XExp", r.xExpr);
    if (!r.yExpr.empty()) Key("YExp", r.yExpr);
    if (!r.xRange.empty()) Key("XRng", r.xRange);
    if (!r.yRange.empty()) Key("YRng", r.yRange);
    if (version_ >= 0x70000) {
      if (!r.rangeGridX.empty()) Key("Range Grid X", r.rangeGridX);
      if (!r.rangeBoldX.empty()) Key("Range Bold X", r.rangeBoldX);
      if (!r.rangeGridY.empty()) Key("Range Grid Y", r.rangeGridY);
      if (!r.rangeBoldY.empty()) Key("Range Bold Y", r.rangeBoldY);
    }
    if (!r.vfmtX.empty()) Key("VFmtX", VersionedNumberFormat(r.vfmtX));
    if (!r.vfmtY.empty()) Key("VFmtY", VersionedNumberFormat(r.vfmtY));
    if (!r.sfmtX.empty()) Key("SFmtX", r.sfmtX);
    if (!r.sfmtY.empty()) Key("SFmtY", r.sfmtY);
    if (r.lineWidth > 1) KeyInt("LWdth", r.lineWidth);
    if (version_ >= 0x70000 && r.chartType) Key("Chart Type", r.chartType == 1 ? "Polar" : "Smith");
    if (version_ >= 0x70000 && r.showDataPoints) Key("SHOW DATA POINTS", "True");
    if (version_ >= 0x70000 && !r.dataPoints.empty()) Key("Data Points", r.dataPoints);
    // Before 6.00 a curve has one colour, and a reader uses it for both line and text; later files
    // name the two separately.
    if (version_ < 0x60000 && r.lineColour > 0) KeyInt("Color", r.lineColour);
    if (version_ >= 0x60000) {
      if (!r.pattern.empty()) Key("Pattern", r.pattern);
      if (r.rainbow) Key("Rainbow", "True");
      // A chosen colour is written, Black (0) too; none chosen, none written.
      if (r.lineColour >= 0) KeyInt("Line Color", r.lineColour);
      if (r.textColour >= 0) KeyInt("Text Color", r.textColour);
      if (!r.slopeCalculation.empty()) Key("Slope Calculation", r.slopeCalculation);
    }
    return 0;
  }
  AnalysisCurveRow* r = nullptr;
  std::string k, v;
  while (NextKey(k, v)) {
    if (loadFlags_ & kLoadSkipPlotSettings) continue;
    if (k == "ANALYSIS") {
      int a = AnalysisOf(TrimBlanks(v));
      if (a < 0) { r = nullptr; continue; }
      // Rows are appended in file order, which is their order in the list. LoadCircuitFile empties
      // the lists first, as reading would otherwise add to the rows already there.
      an.rows[a].emplace_back();
      r = &an.rows[a].back();
      continue;
    }
    if (!r) continue;  // keys before the analysis are ignored
    if (k == "OPTIONS") {
      for (const auto& w : SplitFields(v)) {
        if (EqualsNoCase(w.text, "OUTPUT")) r->options |= kRowOutput;
        else if (EqualsNoCase(w.text, "LINEARX")) r->options |= kRowLinearX;
        else if (EqualsNoCase(w.text, "LINEARY")) r->options |= kRowLinearY;
      }
    } else if (k == "PLT") r->plotGroup = v.empty() ? 0 : v[0];
    else if (k == "ALIASID") r->aliasId = std::atoi(v.c_str());
    else if (k == "XEXP") r->xExpr = v;
    else if (k == "YEXP") r->yExpr = v;
    else if (k == "XRNG") r->xRange = v;
    else if (k == "YRNG") r->yRange = v;
    else if (k == "RANGE GRID X") r->rangeGridX = v;
    else if (k == "RANGE BOLD X") r->rangeBoldX = v;
    else if (k == "RANGE GRID Y") r->rangeGridY = v;
    else if (k == "RANGE BOLD Y") r->rangeBoldY = v;
    else if (k == "VFMTX" || k == "VFMTY") {
      // A version-5 format n was written as 5.n.
      size_t dot = v.find('.');
      std::string f = dot == std::string::npos ? v : v.substr(dot + 1);
      (k == "VFMTX" ? r->vfmtX : r->vfmtY) = f;
    } else if (k == "SFMTX") r->sfmtX = v;
    else if (k == "SFMTY") r->sfmtY = v;
    else if (k == "LWDTH") r->lineWidth = std::atoi(v.c_str());
    else if (k == "PATTERN") r->pattern = v;
    else if (k == "RAINBOW") r->rainbow = IsTrueText(v);
    else if (k == "CHART TYPE") r->chartType = EqualsNoCase(TrimBlanks(v), "Polar") ? 1 : 2;
    else if (k == "DATA POINTS") r->dataPoints = v;
    else if (k == "SHOW DATA POINTS") r->showDataPoints = IsTrueText(v);
    else if (k == "COLOR") r->lineColour = r->textColour = std::atoi(v.c_str());
    else if (k == "LINE COLOR") r->lineColour = std::atoi(v.c_str());
    else if (k == "TEXT COLOR") r->textColour = std::atoi(v.c_str());
    else if (k == "SLOPE CALCULATION") r->slopeCalculation = v;
  }
  return 0;
}

// Writes the stepping records, by analysis from 6.00 on and as a single set for 5.20. Reading
// starts a record at each "Index" key and fills it from the keys after it.
int CCircuitFile::SteppingSection() {
  auto& an = doc_.analysis;
  if (writing_) {
    // Version 5 had one stepping set: the analysis with the most records
    // switched on gives it (the first of equals).
    int only = -1;
    if (version_ <= 0x50014) {
      // Starting at -1 makes sure an analysis is chosen even when none has a record switched on:
      // the transient one, with a count of 0, already exceeds it.
      int most = -1;
      for (int a = 0; a < 3; ++a) {
        const int on = int(std::count_if(std::begin(an.steps[a]), std::end(an.steps[a]),
                                         [](const StepParam& p) { return (p.flags & kStepOn) != 0; }));
        // A strict comparison keeps the first of equals: counts of 2, 2 and 1 give analysis 0.
        if (on > most) most = on, only = a;
      }
    }
    for (int a = 0; a < 3; ++a) {
      if (only >= 0 && a != only) continue;
      // Files before 7.00 get the first ten records; later ones are written up to
      // kStepParamsPerAnalysis.
      int limit = version_ >= 0x70000 ? kStepParamsPerAnalysis : 10;
      // "Simultaneous" belongs to the analysis: it rides on the first record
      // written, which is not record 1 when that one is left out.
      bool first = true;
      for (int i = 0; i < limit; ++i) {
        const StepParam& s = an.steps[a][i];
        // From 7.00 on a record is left out when it is off, has the default type and method, and
        // holds no text. One that is off but filled in is kept.
        bool empty = s.name.empty() && s.param.empty() && s.from.empty() && s.to.empty() && s.value.empty();
        if (version_ >= 0x70000 && !(s.flags & kStepOn) && s.flags == (kStepLinear | kStepComponent) && empty)
          continue;
        Section("Stepping");
        // The 5.20 set names no analysis and has a "Device" number in its place.
        if (only < 0) Key("Analysis", kAnalysisNames[a]);
        KeyInt("Index", i + 1);
        if (only >= 0) KeyInt("Device", s.device);
        if (first) Key("Simultaneous", an.simultaneous[a] ? "Yes" : "No");
        first = false;
        if (s.flags & kStepOn) Key("Status", "On");
        // Linear is not written: a record without a method gets kStepLinear back in
        // LoadCircuitFile. When both the list and the linear bit are set, it counts as linear.
        if (s.flags & kStepLog) Key("Method", "Log");
        else if ((s.flags & kStepList) && !(s.flags & kStepLinear)) Key("Method", "List");
        Key("Parameter Type", StepParamTypeName(s.flags));
        if (!s.name.empty()) Key("Name", s.name);
        if (!s.param.empty()) Key("Param", s.param);
        if (!s.from.empty()) Key("From", s.from);
        if (!s.to.empty()) Key("To", s.to);
        if (!s.value.empty()) Key("Value", s.value);
      }
    }
    return 0;
  }
  int a = -1;
  StepParam* s = nullptr;
  bool sawAnalysis = false;
  std::string k, v;
  while (NextKey(k, v)) {
    // A new analysis ends the present record, so keys before the next "Index" are ignored.
    if (k == "ANALYSIS") { a = AnalysisOf(TrimBlanks(v)); sawAnalysis = true; s = nullptr; continue; }
    if (k == "INDEX") {
      int target = a;
      // A 5.20 file has no "Analysis" key here; its records go to the transient analysis.
      if (!sawAnalysis && version_ == 0x50014) target = 0;
      if (target < 0) { s = nullptr; continue; }
      int n = std::atoi(v.c_str());
      // A number outside the list is taken as record 1 instead of reaching past the array.
      if (n < 1 || n > kStepParamsPerAnalysis) n = 1;
      s = &an.steps[target][n - 1];
      a = target;
      // The flags are built up from the keys that follow, so the old ones must go first. Type and
      // method may stay unset here; LoadCircuitFile fills in Component and Linear.
      s->flags = 0;
      continue;
    }
    if (!s) continue;
    if (k == "SIMULTANEOUS") an.simultaneous[a] = IsTrueText(v);
    else if (k == "DEVICE") s->device = std::atoi(v.c_str());
    else if (k == "METHOD") {
      if (EqualsNoCase(TrimBlanks(v), "Log")) s->flags |= kStepLog;
      else if (EqualsNoCase(TrimBlanks(v), "Linear")) s->flags |= kStepLinear;
      else if (EqualsNoCase(TrimBlanks(v), "List")) s->flags |= kStepList;
    } else if (k == "PARAMETER TYPE") s->flags |= StepParamTypeCode(TrimBlanks(v));
    else if (k == "STATUS") { if (EqualsNoCase(TrimBlanks(v), "On")) s->flags |= kStepOn; }
    else if (k == "NAME") s->name = v;
    else if (k == "PARAM") s->param = v;
    else if (k == "FROM") s->from = v;
    else if (k == "TO") s->to = v;
    else if (k == "VALUE") s->value = v;
  }
  return 0;
}

namespace {

// The keys of "Analysis" that a table row reads and writes, from the
// version given on (every version with 0), in their written order.
struct AnalysisRow {
  KeyTableRow row;
  // The lowest version whose files get the key. Reading does not look at it, so a key is accepted
  // whatever the file's version.
  uint32_t from;
};

// The order is that of the file. AnalysisSection recognises some rows by the address of their
// field and writes further keys next to them, so moving such a row moves those keys too.
std::vector<AnalysisRow> AnalysisRows(PlotWindowSettings& p) {
  return {
      {{"Window Placement", &p.placement, kKeyWindowPlacement}, 0x60000},
      {{"Window Placement in Probe", &p.placementInProbe, kKeyWindowPlacement}, 0x60000},
      {{"Num Out Delimiter", &p.numOutDelimiter, kKeyInt}, 0x60000},
      {{"Analysis Text", &p.analysisText, kKeyFont}, 0x60000},
      {{"Analysis Grid Color", &p.gridColour, kKeyColorInt}, 0x60000},
      {{"Analysis Graph Background", &p.graphBackground, kKeyColorInt}, 0x60000},
      {{"Object Default", &p.objectDefault, kKeyFont}, 0x60000},
      {{"Analysis Window Background", &p.windowBackground, kKeyColorInt}, 0x60000},
      {{"NumOut", &p.numOut, kKeyFont}, 0x60000},
      {{"Select Color", &p.selectColour, kKeyColorInt}, 0x60000},
      {{"Select Box Color", &p.selectBoxColour, kKeyColorInt}, 0x60000},
      {{"Cursor Select Color Primary", &p.cursorPrimary, kKeyColorInt}, 0x60000},
      {{"Cursor Select Color Secondary", &p.cursorSecondary, kKeyColorInt}, 0x60000},
      {{"Tracker Intercept", &p.trackerIntercept, kKeyTrueFalse}, 0x60000},
      {{"Tracker Mouse", &p.trackerMouse, kKeyTrueFalse}, 0x60000},
      {{"Tracker Cursor", &p.trackerCursor, kKeyTrueFalse}, 0x60000},
      {{"Tracker Foreground", &p.trackerForeground, kKeyFont}, 0x70000},
      {{"Tracker Background", &p.trackerBackground, kKeyColorInt}, 0x70000},
      {{"Baseline color", &p.baselineColour, kKeyColorInt}, 0x70000},
      {{"Data Point Labels Color Fore", &p.dataPointLabelsFore, kKeyFont}, 0x70000},
      {{"Data Point Labels Color Back", &p.dataPointLabelsBack, kKeyColorInt}, 0x70000},
      {{"AnimateWait", &p.animateWait, kKeyInt}, 0},
      {{"AnimateWaitTime", &p.animateWaitTime, kKeyInt}, 0},
      {{"Same Y Scales", &p.sameYScales, kKeyYesNo}, 0},
  };
}

// Left, center and right in the order of numOutHeader, whose index they share.
const char* const kNumOutHeaderKeys[3] = {"Num Out Header Left", "Num Out Header Center", "Num Out Header Right"};

}  // namespace

// "Transient", "AC", "DC": the plot title and grid style of one analysis.
int CCircuitFile::PlotWindowKeys(int analysis) {
  // The title is written only when it is not made automatically. The section belongs to files from
  // 7.00 on; Write does not call this for older ones.
  PlotAnalysisKeys& a = doc_.plotWindow.analyses[analysis];
  if (writing_) {
    Section(kAnalysisNames[analysis]);
    if (!a.autoTitle) Key("Title", a.title);
    WriteYesNo("AutoTitle", a.autoTitle);
    WriteInt("Grid Weight", a.gridWeight);
    // Solid by its name: a grid without the key is dotted.
    const char* pattern = LineStyleName(a.gridPattern);
    Key("Grid Pattern", pattern ? pattern : "Solid");
    WriteBool("Static Grids", a.staticGrids);
    return 0;
  }
  // Ends the run of followers: a "Tools" section after this one is not attached to the raw section
  // read earlier, but goes to the slot the section table gives.
  lastRawSlot_ = -1;
  doc_.plotWindow.present = true;
  std::string k, v;
  while (NextKey(k, v)) {
    if (k == "TITLE") a.title = v;
    else if (k == "AUTOTITLE") a.autoTitle = IsYes(v.c_str());
    else if (k == "GRID WEIGHT") a.gridWeight = std::clamp(std::atoi(v.c_str()), 1, 20);
    else if (k == "GRID PATTERN") a.gridPattern = uint8_t(ParseEnumName(v.c_str()));
    else if (k == "STATIC GRIDS") a.staticGrids = IsTrueText(v);
  }
  return error == kStreamEnd ? 0 : error;
}

// "Analysis": the analysis plot window; the "Tools" and "AObject" sections
// that follow it are kept for the window.
int CCircuitFile::AnalysisSection() {
  PlotWindowSettings& p = doc_.plotWindow;
  auto rows = AnalysisRows(p);
  if (writing_) {
    // A circuit that never held plot window settings does not get the section.
    if (!p.present) return 0;
    Section("Analysis");
    for (const AnalysisRow& r : rows) {
      if (r.from > version_) continue;
      // The three header texts go directly before the delimiter, found by the address of its
      // field.
      if (r.row.address == &p.numOutDelimiter)
        for (int i = 0; i < 3; ++i) Key(kNumOutHeaderKeys[i], p.numOutHeader[i]);
      if (r.row.address == &p.analysisText && version_ < 0x70000) {
        // Files of 6.00 keep the transient title here.
        if (!p.analyses[0].autoTitle) Key("Title", p.analyses[0].title);
        // From 7.00 on the titles stand in the sections PlotWindowKeys writes, one for each
        // analysis.
        WriteYesNo("AutoTitle", p.analyses[0].autoTitle);
      }
      WriteTable(&r.row, 1);
      if (r.row.address == &p.numOut) Key("ScaleColor", "On");
    }
    // A thumbnail rectangle of four zeros means that none is set, so it is not written.
    if (version_ >= 0x70000 && (p.thumbnail[0] || p.thumbnail[1] || p.thumbnail[2] || p.thumbnail[3]))
      WriteRect("ThumbNail", p.thumbnail[0], p.thumbnail[1], p.thumbnail[2], p.thumbnail[3]);
    for (int a = 0; a < 3; ++a) {
      const PlotAnalysisKeys& k = p.analyses[a];
      const std::string L(1, kAnalysisLetters[a]);
      WriteYesNo((L + ".Save_For_Future").c_str(), k.saveForFuture);
      KeyInt(L + ".Reduce_Display", k.reduceDisplay);
      KeyInt(L + ".Reduce_Save", k.reduceSave);
      if (PreviewKeySet(k.printPreview)) Key(L + ".PrintPreview", PreviewKeyText(k.printPreview));
    }
    return 0;
  }
  // The "Tools" and "AObject" sections that follow are then stored in this window's slot and
  // written back behind "Analysis".
  lastRawSlot_ = kSlotAnalysis;
  p.present = true;
  std::string k, v;
  while (NextRawLine(k, v)) {
    const std::string K = Upper(k);
    bool done = false;
    // The table is tried first; the keys tested below it are the ones that have no row.
    for (const AnalysisRow& r : rows)
      if (EqualsNoCase(r.row.key, K.c_str())) {
        ReadTableKey(&r.row, 1, r.row.key, v.c_str());
        done = true;
        break;
      }
    if (done) continue;
    for (int i = 0; i < 3; ++i)
      if (EqualsNoCase(kNumOutHeaderKeys[i], K.c_str())) p.numOutHeader[i] = v;
    if (K == "TITLE") {
      // Such a file has one title for its plot window, so all three analyses receive it, and
      // likewise the automatic-title switch.
      for (auto& a : p.analyses) a.title = v;
    } else if (K == "AUTOTITLE") {
      for (auto& a : p.analyses) a.autoTitle = IsYes(v.c_str());
    } else if (K == "THUMBNAIL") {
      ParseRect(v.c_str(), &p.thumbnail[0], &p.thumbnail[1], &p.thumbnail[2], &p.thumbnail[3]);
    } else if (K.size() > 2 && K[1] == '.') {
      // Keys of the form "T.REDUCE_SAVE": the letter picks the analysis and the part after the dot
      // the setting. The two reduce values are kept at 1 or more.
      const int a = K[0] == 'T' ? 0 : K[0] == 'A' ? 1 : K[0] == 'D' ? 2 : -1;
      if (a < 0) continue;
      PlotAnalysisKeys& keys = p.analyses[a];
      const std::string rest = K.substr(2);
      if (rest == "SAVE_FOR_FUTURE") keys.saveForFuture = IsYes(v.c_str());
      else if (rest == "REDUCE_DISPLAY") keys.reduceDisplay = std::max(1, std::atoi(v.c_str()));
      else if (rest == "REDUCE_SAVE") keys.reduceSave = std::max(1, std::atoi(v.c_str()));
      else if (rest == "PRINTPREVIEW") ParsePreviewKey(keys.printPreview, v);
    }
  }
  return error == kStreamEnd ? 0 : error;
}

// Keeps switch and distribution in one word: bit 0x1000 is the status, and the two lowest bits
// hold 1 Normal, 2 Linear or 3 Worst Case.
int CCircuitFile::MonteCarloOptionsSection() {
  auto& an = doc_.analysis;
  if (writing_) {
    for (int a = 0; a < 3; ++a) {
      const MonteCarloOptions& m = an.monteCarlo[a];
      Section("Monte Carlo Options");
      Key("Analysis", kAnalysisNames[a]);
      Key("Status", (m.word & 0x1000) ? "On" : "Off");
      static const char* const kDist[4] = {"", "Normal", "Linear", "Worst Case"};
      if (m.word & 3) Key("Distribution", kDist[m.word & 3]);
      Key("Number of Runs", m.runs);
      if (!m.performance.empty()) Key("Performance", m.performance);
    }
    return 0;
  }
  int a = -1;
  std::string k, v;
  while (NextKey(k, v)) {
    if (k == "ANALYSIS") {
      a = AnalysisOf(TrimBlanks(v));
      // The distribution is cleared when the section names its analysis, so that the end of the
      // routine can tell whether a distribution was read.
      if (a >= 0 && !(loadFlags_ & kLoadSkipPlotSettings)) an.monteCarlo[a].word &= ~3u;
      continue;
    }
    if (a < 0 || (loadFlags_ & kLoadSkipPlotSettings)) continue;
    MonteCarloOptions& m = an.monteCarlo[a];
    if (k == "STATUS") {
      if (EqualsNoCase(TrimBlanks(v), "On")) m.word |= 0x1000;
      else m.word &= ~0x1000u;
    } else if (k == "DISTRIBUTION") {
      std::string d = TrimBlanks(v);
      uint32_t code = EqualsNoCase(d, "Normal") ? 1 : EqualsNoCase(d, "Linear") ? 2 : EqualsNoCase(d, "Worst Case") ? 3 : 0;
      // Replaces the two distribution bits and leaves the status bit alone; an unknown name gives
      // 0, which ends as Normal below.
      m.word = (m.word & ~3u) | code;
    } else if (k == "NUMBER OF RUNS") m.runs = v.substr(0, 64);
    else if (k == "PERFORMANCE") m.performance = v;
  }
  // A section without a usable distribution counts as Normal. It looks at the last analysis named,
  // which fits one section per analysis, as the writer makes them.
  if (a >= 0 && (an.monteCarlo[a].word & 3) == 0) an.monteCarlo[a].word |= 1;
  return 0;
}

// Settings exist for transient and AC only; both stand in one section, told apart by the letter
// before the dot.
int CCircuitFile::DspSection() {
  auto& an = doc_.analysis;
  if (writing_) {
    Section("DSP");
    for (int a = 0; a < 2; ++a) {
      std::string L(1, kAnalysisLetters[a]);
      const DspSettings& d = an.dsp[a];
      Key(L + ".Status", d.on ? "On" : "Off");
      if (!d.max.empty()) Key(L + ".Max", d.max);
      if (!d.min.empty()) Key(L + ".Min", d.min);
      if (!d.points.empty()) Key(L + ".NPts", d.points);
    }
    return 0;
  }
  std::string k, v;
  while (NextKey(k, v)) {
    // Needs a letter, a dot and at least one more character; the length is tested first so that
    // the two positions exist.
    if (k.size() < 3 || k[1] != '.' || (k[0] != 'T' && k[0] != 'A')) continue;
    DspSettings& d = an.dsp[k[0] == 'T' ? 0 : 1];
    std::string rest = k.substr(2);
    if (rest == "STATUS") d.on = IsTrueText(TrimBlanks(v));
    else if (rest == "MAX") d.max = v.substr(0, 19);
    else if (rest == "MIN") d.min = v.substr(0, 19);
    else if (rest == "NPTS") d.points = v.substr(0, 19);
  }
  return 0;
}

namespace {

// An indexed key "NAME[i]": the index, -1 when the key is not one of `name`.
int KeyIndex(const std::string& key, const char* name) {
  // For "EXPR[12]" and "EXPR", n is 4, a bracket stands at position 4 and at the end, and the two
  // characters between give 12. The key must be in the same case as the name.
  const size_t n = std::strlen(name);
  if (key.size() < n + 3 || key.compare(0, n, name) != 0 || key[n] != '[' || key.back() != ']') return -1;
  const std::string digits = key.substr(n + 1, key.size() - n - 2);
  // At most six digits are taken, so the index cannot pass 999999; the callers grow their lists to
  // it.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 6) return -1;
  return std::atoi(digits.c_str());
}

}  // namespace

// "Watch": one section with the watch format, then one per analysis with
// its expressions by position and the expression column's width.
int CCircuitFile::WatchSection() {
  // Positions count: the writer leaves out empty expressions but gives each of the others its
  // index, so gaps come back as empty entries.
  WatchSettings& w = doc_.analysis.watch;
  if (writing_) {
    Section("Watch");
    if (!w.format.empty()) Key("Format", w.format);
    for (int a = 0; a < kAnalysisCount; ++a) {
      Section("Watch");
      Key("Analysis", kAnalysisNames[a]);
      for (size_t j = 0; j < w.expressions[a].size(); ++j)
        if (!w.expressions[a][j].empty()) Key("Expr[" + std::to_string(j) + "]", w.expressions[a][j]);
      KeyInt("ExprPercentWidth", w.widthPercent[a]);
    }
    return 0;
  }
  int analysis = -1;
  std::string k, v;
  while (NextKey(k, v)) {
    if (k == "FORMAT") {
      w.format = TrimBlanks(v);
    } else if (k == "ANALYSIS") {
      analysis = AnalysisOf(TrimBlanks(v));
    } else if (analysis >= 0 && k == "EXPRPERCENTWIDTH") {
      const int percent = std::atoi(TrimBlanks(v).c_str());
      // A width outside 1 to 100 percent is replaced by 80.
      w.widthPercent[analysis] = percent < 1 || percent > 100 ? 80 : percent;
    } else if (const int j = analysis >= 0 ? KeyIndex(k, "EXPR") : -1; j >= 0) {
      auto& list = w.expressions[analysis];
      // Grown only when needed, so expressions may arrive in any order.
      if (list.size() <= size_t(j)) list.resize(size_t(j) + 1);
      list[size_t(j)] = v;
    }
  }
  return 0;
}

// "Breakpoint": per analysis that has any, the texts and check marks by
// position; both lists come back as long as the longer.
int CCircuitFile::BreakpointSection() {
  WatchSettings& w = doc_.analysis.watch;
  if (writing_) {
    for (int a = 0; a < kAnalysisCount; ++a) {
      const auto& texts = w.breakpoints[a];
      const auto& checks = w.checks[a];
      bool any = false;
      // The two lists may differ in length, so each is tested against its own size. The analysis
      // is skipped when neither holds anything.
      for (size_t j = 0; j < std::max(texts.size(), checks.size()); ++j)
        any |= (j < texts.size() && !texts[j].empty()) || (j < checks.size() && checks[j]);
      if (!any) continue;
      Section("Breakpoint");
      Key("Analysis", kAnalysisNames[a]);
      for (size_t j = 0; j < std::max(texts.size(), checks.size()); ++j) {
        if (j < texts.size() && !texts[j].empty()) Key("BP[" + std::to_string(j) + "]", texts[j]);
        if (j < checks.size() && checks[j]) Key("Check[" + std::to_string(j) + "]", "True");
      }
    }
    return 0;
  }
  int analysis = -1;
  std::string k, v;
  while (NextKey(k, v)) {
    if (k == "ANALYSIS") {
      analysis = AnalysisOf(TrimBlanks(v));
      // A name other than the three ends the section's reading.
      if (analysis < 0) {
        // The remaining keys must still be consumed, so that ReadSections finds the next section
        // line.
        while (NextKey(k, v)) {}
        break;
      }
    } else if (analysis >= 0) {
      if (const int j = KeyIndex(k, "BP"); j >= 0) {
        auto& list = w.breakpoints[analysis];
        if (list.size() <= size_t(j)) list.resize(size_t(j) + 1);
        list[size_t(j)] = v;
      } else if (const int c = KeyIndex(k, "CHECK"); c >= 0) {
        auto& list = w.checks[analysis];
        if (list.size() <= size_t(c)) list.resize(size_t(c) + 1);
        list[size_t(c)] = EqualsNoCase(TrimBlanks(v), "True") ? 1 : 0;
      }
    }
  }
  if (analysis >= 0) {
    // With just "BP[2]" read, the texts have three entries and the marks none; both end with
    // three, so one index is good for both lists.
    const size_t n = std::max(w.breakpoints[analysis].size(), w.checks[analysis].size());
    w.breakpoints[analysis].resize(n);
    w.checks[analysis].resize(n);
  }
  return 0;
}

int CCircuitFile::TfSection() {
  auto& tf = doc_.analysis.tf;
  if (writing_) {
    // Files before 6.00 do not get the section; SensSection makes the same test.
    if (version_ < 0x60000) return 0;
    Section("TF");
    for (const auto& o : tf.outputs)
      if (!o.empty()) Key("Output", o);
    Key("Input Source", tf.inputSource);
    Key("Place Text", tf.placeText ? "True" : "False");
    return 0;
  }
  // Outputs are appended below, so the old ones are removed first.
  tf.outputs.clear();
  std::string k, v;
  while (NextKey(k, v)) {
    if (k == "OUTPUT") tf.outputs.push_back(v);
    else if (k == "INPUT SOURCE") tf.inputSource = v.substr(0, 49);
    else if (k == "PLACE TEXT") tf.placeText = IsTrueText(v);
  }
  return 0;
}

int CCircuitFile::SensSection() {
  SensitivitySettings& sens = doc_.analysis.sens;
  if (writing_) {
    if (version_ < 0x60000) return 0;
    Section("SENS");
    for (const std::string& o : sens.outputs)
      if (!o.empty()) Key("Output", o);
    Key("Multiple", sens.multiple ? "True" : "False");
    Key("Parameter Type", StepParamTypeName(sens.paramType));
    return 0;
  }
  // Starts from defaults, so settings the file does not name do not stay from before.
  sens = SensitivitySettings{};
  // Outputs fill the array from the start, and any beyond kSensitivityOutputs are dropped. Empty
  // ones are not written, so A, empty, B comes back as A, B.
  int next = 0;
  std::string k, v;
  while (NextKey(k, v)) {
    if (k == "OUTPUT") {
      if (next < kSensitivityOutputs) sens.outputs[next++] = v;
    } else if (k == "MULTIPLE") {
      sens.multiple = EqualsNoCase(TrimBlanks(v), "True");
    } else if (k == "PARAMETER TYPE") {
      sens.paramType = StepParamTypeCode(TrimBlanks(v));
    }
  }
  return 0;
}

namespace {
// The position is the stored kind of a criterion, so the order must match the kOpt constants. The
// writer leaves out "None", the last.
const char* const kCriterionKinds[4] = {"Minimizes", "Maximizes", "Equates", "None"};

// The optimizer rows a file may number: far more than anyone adds by hand.
constexpr int kOptimizerRowsRead = 10000;
// "%WCircuit '%s' numbers an optimizer row %d: rows from %d on are not read."
constexpr int kMsgFarOptimizerRow = 19909;
// "Circuit '%s' holds PrinterScale=%s, which no Print Preview scale is: it prints at 100%."
constexpr int kMsgBadPrinterScale = 19911;

// Grows a block to hold row `index` (at least four rows).
template <typename Row>
Row& OptimizerRow(std::vector<Row>& rows, int index) {
  // Returns a reference into the vector, which holds only until the next row is added; the callers
  // use it at once.
  if (size_t(index) >= rows.size()) rows.resize(std::max<size_t>(size_t(index) + 1, kOptimizerMinimumRows));
  return rows[size_t(index)];
}
}  // namespace

// Optimizer settings exist in files from 7.00 on. The writer puts the format in a first section
// and then gives one section to each analysis; rows carry their position in the key, as in
// "Low[2]".
int CCircuitFile::OptimizeSection() {
  CircuitAnalysisState& an = doc_.analysis;
  if (writing_) {
    if (version_ <= 0x6ffff) return 0;
    Section("Optimize");
    if (!an.optimizerFormat.empty()) Key("Format", VersionedNumberFormat(an.optimizerFormat));
    for (int a = 0; a < kAnalysisCount; ++a) {
      const OptimizerSetup& setup = an.optimizer[a];
      Section("Optimize");
      Key("Analysis", kAnalysisNames[a]);
      // Writes nothing for an empty value, so the reader sees gaps in the numbering and must go by
      // the index.
      auto indexed = [&](const char* name, size_t i, const std::string& value) {
        if (!value.empty()) Key(std::string(name) + "[" + std::to_string(i) + "]", value);
      };
      for (size_t i = 0; i < setup.params.size(); ++i) {
        const OptParamRow& row = setup.params[i];
        indexed("Find", i, row.text);
        indexed("Low", i, row.low);
        indexed("High", i, row.high);
        indexed("Step", i, row.step);
      }
      for (size_t i = 0; i < kOptimizerConstraints; ++i) indexed("Constraint", i, setup.constraints[i]);
      for (size_t i = 0; i < setup.criteria.size(); ++i) {
        const OptCriterion& c = setup.criteria[i];
        if (c.kind >= kOptMinimizes && c.kind < kOptNone) indexed("That", i, kCriterionKinds[c.kind]);
        indexed("Function", i, c.expression);
        indexed("To", i, c.to);
      }
      Key("Method", setup.method == kSteppingPowell ? "Stepping_Powell" : "Standard_Powell");
    }
    return 0;
  }
  // A section's keys belong to the analysis its "Analysis" key names; keys
  // before one (but "Format") or after an unknown name are passed over.
  OptimizerSetup* setup = nullptr;
  std::string k, v;
  while (NextKey(k, v)) {
    if (k == "FORMAT") {
      NumFormat format;
      // The parsed form of the format is stored and not the text as it stood in the file.
      NumFormat::Parse(format, TrimBlanks(v).c_str());
      an.optimizerFormat = format.text;
      continue;
    }
    if (k == "ANALYSIS") {
      const int a = AnalysisOf(TrimBlanks(v));
      // An unknown name sets the pointer to null, which makes the loop pass over keys until a
      // known analysis is named.
      setup = a >= 0 && a < kAnalysisCount ? &an.optimizer[a] : nullptr;
      continue;
    }
    if (!setup) continue;
    if (k == "METHOD") {
      const std::string m = TrimBlanks(v);
      // Both spellings of the stepping method are accepted; the writer uses the one with two l's.
      if (EqualsNoCase(m, "Stepping_Powell") || EqualsNoCase(m, "Stepping_Powel")) setup->method = kSteppingPowell;
      else if (EqualsNoCase(m, "Standard_Powell")) setup->method = kStandardPowell;
      continue;
    }
    const size_t open = k.find('[');
    if (open == std::string::npos) continue;
    const std::string name = k.substr(0, open);
    int index = -1;
    // MatchIndexedKey returns 0 for a match and gives the number in the brackets. Keys that do not
    // fit are ignored.
    if (MatchIndexedKey(k.c_str(), name.c_str(), &index) != 0 || index < 0) continue;
    // A row is added by hand in the Optimize dialog: a number beyond any
    // such row is damage, and growing the rows to it would take all memory.
    if (index >= kOptimizerRowsRead) {
      // Remembers the row for a single warning after the load; with several such rows the last one
      // is named.
      CircuitFileGlobals().farOptimizerRow = index;
      continue;
    }
    if (name == "THAT") {
      const std::string kind = TrimBlanks(v);
      for (int i = 0; i < 4; ++i)
        if (EqualsNoCase(kind, kCriterionKinds[i])) OptimizerRow(setup->criteria, index).kind = i;
    } else if (name == "FUNCTION") {
      OptimizerRow(setup->criteria, index).expression = v;
    } else if (name == "TO") {
      OptimizerRow(setup->criteria, index).to = v;
    } else if (name == "CONSTRAINT") {
      // Constraints live in an array of fixed size, so a number beyond it is dropped instead of
      // growing a list.
      if (index < kOptimizerConstraints) setup->constraints[index] = v;
    } else if (index < kStepParamsPerAnalysis) {
      // A parameter row has a stepped record of its own; there are twenty.
      if (name == "FIND") OptimizerRow(setup->params, index).text = v;
      else if (name == "LOW") OptimizerRow(setup->params, index).low = v;
      else if (name == "HIGH") OptimizerRow(setup->params, index).high = v;
      else if (name == "STEP") OptimizerRow(setup->params, index).step = v;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Carried definitions

namespace {
// The position is the style number stored with a block's pin, written by name and found again by
// comparing names.
const char* const kBlockPinNames[5] = {"None", "Clock", "Inv", "InvClock", "Line"};

// Shape elements described by one rectangle of four numbers. The writer finds the row by kind and
// the reader by key, so a row added here works in both directions.
struct RectKey { int16_t kind; const char* key; bool fillable; };
constexpr RectKey kRectKeys[] = {
    {kObjLine, "Line", false},           {kObjRectangle, "Rectangle", true}, {kObjEllipse, "Ellipse", true},
    {kObjDiamond, "Diamond", true},      {kObjSevenSegment, "Seven Segment", false},
    {kObjLed, "Led", false},             {kObjSwitch, "Switch", false},      {kObjCurrent, "Current", false},
};

// Marks a shape and whatever it draws by reference, so that a circuit carries the complete set.
// The mark is set before the links are followed, which ends the recursion when shapes refer to
// each other in a circle.
void MarkShapeUsed(Shape* s) {
  if (!s || s->useMark || IsAutoMacroShape(s)) return;
  s->useMark = true;
  for (auto& link : s->links) MarkShapeUsed(link.target);
}

std::string RefName(const uint8_t* payload) {
  // One byte more than the name field, and filled with zeros: a name that takes up the whole field
  // has no closing zero of its own.
  char nm[kShapeRefNameSize + 1] = {};
  std::memcpy(nm, payload + 16, kShapeRefNameSize);
  return nm;
}
}  // namespace

// Turns the packed records of a shape back into keys. The size of each record is tested before its
// numbers are read, so a short record is left out.
void CCircuitFile::WriteShapeDef(const Shape& shape) {
  Section("shapedef");
  Key("Name", shape.name);
  ForEachShapeRecord(shape.data, [&](const ShapeRecord& r) {
    const uint8_t* p = r.payload;
    // Reads the 32-bit number at a byte offset of the record, so I(4) is the second number and not
    // the fifth.
    auto I = [&](int off) { return (long long)PayloadI32(p, off); };
    for (const auto& rk : kRectKeys) {
      if (rk.kind == r.kind && r.size >= 16) {
        std::string v = Ints({I(0), I(4), I(8), I(12)});
        if (rk.fillable && (r.flags & kObjFilled)) v += ",SOLID";
        Key(rk.key, v);
        // Returning true goes on with the next record; the rectangle kinds need nothing from the
        // switch below.
        return true;
      }
    }
    switch (r.kind) {
      case kObjArc:
        if (r.size >= 32) Key("Arc", Ints({I(0), I(4), I(8), I(12)}) + " , " + Ints({I(16), I(20), I(24), I(28)}));
        break;
      case kObjBlock: {
        if (r.size < 20) break;
        int n = uint16_t(PayloadI16(p, 0));
        // A block has 20 bytes of header and 12 for each pin. The count is cut to what the record
        // holds: 56 bytes with a count of 5 give (56 - 20) / 12 = 3 pins.
        if (20 + 12LL * n > r.size) n = (r.size - 20) / 12;
        Key("Block", Ints({I(4), I(8), I(12), I(16), uint16_t(PayloadI16(p, 2)), n}));
        for (int i = 0; i < n; ++i) {
          int style = uint16_t(PayloadI16(p, 20 + 12 * i));
          // A style outside the name list is written as "None" rather than read past it.
          Key("BlockLine", std::string("\"") + (style < 5 ? kBlockPinNames[style] : "None") + "\"," +
                               Ints({I(24 + 12 * i), I(28 + 12 * i)}));
        }
        break;
      }
      case kObjText: {
        if (r.size < kTextBodyOffset + 1) break;
        char face[33] = {};
        std::memcpy(face, p + kTextFaceOffset, 32);
        // The text's length is sought within the record only, since a text that fills it need not
        // end in a zero.
        std::string text(reinterpret_cast<const char*>(p + kTextBodyOffset),
                         strnlen(reinterpret_cast<const char*>(p + kTextBodyOffset), size_t(r.size - kTextBodyOffset)));
        Key("Text", "\"" + text + "\"," + Ints({I(0), I(4), I(8), I(12)}) + " , " +
                        Ints({uint16_t(PayloadI16(p, 16)), p[20]}) + ",\"" + face + "\"");
        break;
      }
      case kObjPolyClosed:
      case kObjPolyOpen: {
        if (r.size < 20) break;
        int n = uint16_t(PayloadI16(p, 0));
        // As for a block, but with 8 bytes for each point: two 32-bit numbers after the 20-byte
        // header.
        if (20 + 8LL * n > r.size) n = (r.size - 20) / 8;
        bool solid = r.kind == kObjPolyClosed && (r.flags & kObjFilled);
        // The points follow in "PolyLine" keys of their own; the reader uses this count to know
        // how many of them belong here. Only a closed polygon can be solid.
        Key(r.kind == kObjPolyClosed ? "PolyClosed" : "PolyOpen", std::to_string(n) + " " + (solid ? ",Solid" : ""));
        for (int i = 0; i < n; ++i) Key("PolyLine", Ints({I(20 + 8 * i), I(24 + 8 * i)}));
        break;
      }
      case kShapeRef:
        if (r.size >= kShapeRefPayload)
          Key("Root", "\"" + RefName(p) + "\"," + Ints({I(0), I(4), PayloadI16(p, 8) & 7}));
        break;
      default: break;
    }
    return true;
  });
}

// Writes a definition with the keys CompDefSection reads. "Definition" and "PinCnt" must stand
// before the pins, because the reader needs the kind to split a pin line and the count to make
// room.
void CCircuitFile::WriteCompDef(const ComponentDef& d) {
  Section("compdef");
  Key("Name", d.Name);
  Key("Definition", d.Kind >= 0 && d.Kind < kComponentKindCount ? ComponentKindTable[d.Kind].name : "");
  // An automatic macro shape has the fixed name "AutoMacro". A linked shape gives its present
  // name, and a missing one the name the definition remembers, so the link can still be found
  // elsewhere.
  if (IsAutoMacroShape(d.ShapeRef)) Key("Shape", "AutoMacro");
  else if (d.ShapeRef && d.ShapeRef != MissingShape()) Key("Shape", d.ShapeRef->name);
  else Key("Shape", d.ShapeName);
  KeyInt("Mask", d.Mask & 0x7FFF);
  if (d.Data1) KeyInt("Data1", d.Data1);
  if (d.Data2) KeyInt("Data2", d.Data2);
  if (!d.Memo.empty()) Key("memo", d.Memo);
  Key("Label Offset", Ints({d.LabelOffset[0], d.LabelOffset[1], d.LabelOffset[2], d.LabelOffset[3]}));
  KeyInt("PinCnt", d.PinCount());
  // For kinds with pins of their own the line also carries the pin's kind letter and, for macros
  // and subcircuits, a second text. For the other kinds name and position are enough.
  bool ownPins = KindDefinitionType(d.Kind) == kDefTypeOwnPins;
  auto names = d.PinNames();
  for (int i = 0; i < d.PinCount(); ++i) {
    const ComponentPin& p = d.Pins[size_t(i)];
    std::string v = "\"" + names[size_t(i)] + "\"";
    if (ownPins) {
      std::string second = d.PinSecondText(i);
      if ((d.Kind == kKindMacro || d.Kind == kKindSubckt) && d.PinHasSecondText(i)) v += ",\"" + second + "\"";
      // A pin without a kind letter is written with "a", which is also what the reader assumes
      // when the letter is missing.
      char kc = d.PinKindChar(i);
      v += ",";
      v += kc ? kc : 'a';
    }
    v += "," + Ints({p.X, p.Y});
    // The label offset is left out when both parts are 0. The reader tells by the number of fields
    // whether it is there.
    if (p.LabelX || p.LabelY) v += "," + Ints({p.LabelX, p.LabelY});
    Key("Pin", v);
  }
  if (IsAutoMacroShape(d.ShapeRef))
    Key("AutoRect", std::to_string(d.AutoRect[0]) + " " + std::to_string(d.AutoRect[1]) + " " +
                        std::to_string(d.AutoRect[2]) + " " + std::to_string(d.AutoRect[3]));
  if (d.Cost != 0) Key("Cost", FormatG(d.Cost, 8));
  if (d.Power != 0) Key("Power", FormatG(d.Power, 8));
}

// Writes the shapes the circuit draws with, or reads one shape definition. A shape that was read
// joins the library named by targetShapeLibrary_, or else the import library if its name is new.
int CCircuitFile::ShapeDefSection() {
  if (writing_) {
    if (version_ < 0x70000) return 0;
    auto& libs = Libraries().shapeLibraries;
    // The marks sit on the shapes of the loaded libraries and are shared by the whole program, so
    // they are cleared before use and again afterwards.
    for (auto& lib : libs) lib->ClearUseMarks();
    for (const auto& item : doc_.items)
      if (item->level == 1 && item->kind == kItemPart && item->def) MarkShapeUsed(item->def->ShapeRef);
    // Going through the libraries, and not the parts, writes each marked shape once, however many
    // parts use it.
    for (auto& lib : libs)
      for (auto& s : lib->shapes)
        if (s->useMark) WriteShapeDef(*s);
    for (auto& lib : libs) lib->ClearUseMarks();
    return 0;
  }
  // Collects the elements and packs them at the end; the shape has no data before Finish runs.
  ShapeBuilder b;
  std::string name;
  std::string k, v;
  // A block or polygon collects its following lines; any other key ends it.
  enum { kNone, kBlock, kPoly } pending = kNone;
  int expected = 0;
  ShapeRect blockRect;
  uint16_t blockValue = 0, pendingFlags = 0;
  int16_t polyKind = 0;
  std::vector<ShapeBuilder::BlockPin> blockPins;
  std::vector<ShapeBuilder::Point> points;
  // Closes a block or polygon whose lines have been collected. A block that announced no pins adds
  // nothing, and the lists are emptied for the next one.
  auto finishPending = [&] {
    if (pending == kBlock && expected > 0) b.AddBlock(blockRect, blockValue, blockPins);
    if (pending == kPoly) b.AddPoly(polyKind, points, pendingFlags);
    pending = kNone;
    blockPins.clear();
    points.clear();
  };
  // Every point of a shape is an offset from the part's origin.
  auto point = [](const std::vector<KeyField>& f, size_t i) { return CheckedOffset(FieldInt(f, i)); };
  auto rect = [&](const std::vector<KeyField>& f, size_t i) {
    return ShapeRect{point(f, i), point(f, i + 1), point(f, i + 2), point(f, i + 3)};
  };
  while (NextKey(k, v)) {
    auto f = SplitFields(v);
    // Lines beyond the announced count do not belong to the block: they fall through, close it and
    // are then ignored as unknown keys.
    if (pending == kBlock && k == "BLOCKLINE" && int(blockPins.size()) < expected) {
      uint16_t style = kPinLine;
      for (uint16_t i = 0; i < 5; ++i)
        if (!f.empty() && EqualsNoCase(f[0].text, kBlockPinNames[i])) style = i;
      blockPins.push_back({style, point(f, 1), point(f, 2)});
      continue;
    }
    if (pending == kPoly && k == "POLYLINE" && int(points.size()) < expected) {
      points.push_back({point(f, 0), point(f, 1)});
      continue;
    }
    // Any key that is not a line of the open element ends it, and it must be added before the next
    // one so that the drawing order stays.
    finishPending();
    if (k == "NAME") { name = TrimBlanks(v).substr(0, 50); continue; }
    bool handled = false;
    for (const auto& rk : kRectKeys) {
      if (k == Upper(rk.key)) {
        uint16_t flags = f.size() > 4 && EqualsNoCase(f[4].text, "SOLID") ? kObjFilled : 0;
        b.AddRect(rk.kind, rect(f, 0), flags);
        handled = true;
      }
    }
    if (handled) continue;
    if (k == "ARC") {
      b.AddArc(rect(f, 0), point(f, 4), point(f, 5), point(f, 6), point(f, 7));
    } else if (k == "TEXT") {
      std::string text = f.empty() ? std::string() : f[0].text;
      std::string face = f.size() > 7 ? f[7].text : "Arial";
      b.AddText(text, rect(f, 1), uint16_t(FieldInt(f, 5)),
                uint16_t(FontNameIndex(face)), uint8_t(FieldInt(f, 6)), 0, face);
    } else if (k == "BLOCK") {
      blockRect = rect(f, 0);
      blockValue = uint16_t(FieldInt(f, 4));
      expected = std::clamp(FieldInt(f, 5), 0, 4096);
      pending = kBlock;
    } else if (k == "POLYCLOSED" || k == "POLYOPEN") {
      polyKind = k == "POLYCLOSED" ? kObjPolyClosed : kObjPolyOpen;
      // The limit is the largest count that fits the 16-bit field of the packed polygon.
      expected = std::clamp(FieldInt(f, 0), 0, 65535);
      pendingFlags = f.size() > 1 && EqualsNoCase(f[1].text, "SOLID") ? kObjFilled : 0;
      pending = kPoly;
    } else if (k == "ROOT") {
      std::string target = f.empty() ? std::string() : f[0].text;
      // For definition text of a library the reference is looked up in that library; for a
      // circuit, among all loaded shapes.
      Shape* t = targetShapeLibrary_ >= 0 ? Libraries().shapeLibraries[size_t(targetShapeLibrary_)]->FindShape(target)
                                          : FindShape(target);
      // The automatic macro shape is not linked as a part of another shape; the reference is then
      // stored by name with no target.
      if (t && (IsAutoMacroShape(t))) t = nullptr;
      b.AddReference(target, point(f, 1), point(f, 2), FieldInt(f, 3) & 7, t);
    }
  }
  // An element at the end of the section has no following key to close it.
  finishPending();
  Shape packed;
  b.Finish(packed);
  if (targetShapeLibrary_ >= 0) {
    auto& lib = *Libraries().shapeLibraries[size_t(targetShapeLibrary_)];
    Shape* s = lib.AddShape(name);
    s->bounds = packed.bounds;
    s->data = std::move(packed.data);
    lib.ResolveShapeRefs();
    return 0;
  }
  ImportShapes(std::move(packed), name);
  return 0;
}

namespace {
template <class LibraryList>
int LoadImportLibrary(LibraryList& libs, const char* fileName, int (*find)(const std::string&),
                      int (*add)(const std::string&), void (*remove)(int)) {
  std::string path = ProgramFilePath(fileName);
  // A library that is already loaded is used as it is, which keeps changes not yet saved.
  int idx = find(path);
  if (idx < 0 && platform::FileExists(path) == 0) {
    idx = add(path);
    // A library that cannot be read is taken out again, so no half-read one stays in the list. The
    // result -1 stands for "not there or not readable".
    if (libs[size_t(idx)]->Read(path, false) != 0) {
      remove(idx);
      return -1;
    }
  }
  return idx;
}
}  // namespace

int LoadImportComponentLibrary() {
  return LoadImportLibrary(Libraries().componentLibraries, "import.cmp", FindComponentLibrary, LoadComponentLibrary,
                           RemoveComponentLibrary);
}

int LoadImportShapeLibrary() {
  return LoadImportLibrary(Libraries().shapeLibraries, "import.shp", FindShapeLibraryIndex, AddShapeLibrary,
                           RemoveShapeLibrary);
}

// The index is kept, so the library is looked up once per file. It stays -1 when there is no
// import.shp yet; ImportShapes then makes one if it has a shape to add.
int CCircuitFile::OpenImportShapeLibrary() {
  if (importShapeLibrary < 0) importShapeLibrary = LoadImportShapeLibrary();
  return importShapeLibrary;
}

Shape* CCircuitFile::ImportShapes(Shape&& packed, const std::string& name) {
  // Must come before the search by name: a shape imported on an earlier load may be in import.shp
  // alone, and would be added again if that library were not loaded.
  OpenImportShapeLibrary();
  // A shape of this name already present wins, and the carried drawing is dropped without
  // comparing the two.
  if (Shape* existing = FindShape(name)) return existing;
  if (importShapeLibrary < 0) importShapeLibrary = AddShapeLibrary(ProgramFilePath("import.shp"));
  if (importShapeLibrary < 0 || name.empty()) return nullptr;
  auto& lib = *Libraries().shapeLibraries[size_t(importShapeLibrary)];
  Shape* s = lib.AddShape(name);
  s->data = std::move(packed.data);
  s->bounds = packed.bounds;
  // This list is what makes LoadCircuitFile report the shape and save the import library.
  addedShapes.push_back(name);
  lib.ResolveShapeRefs();
  return s;
}

int CCircuitFile::OpenImportComponentLibrary() {
  if (importComponentLibrary < 0) importComponentLibrary = LoadImportComponentLibrary();
  return importComponentLibrary;
}

// Compares what a circuit depends on: shape, kind, data words and the pins with their places.
// Memo, cost, power, label offsets and label positions do not count, so a definition edited in
// these alone is not imported again.
bool ComponentDefsDiffer(const ComponentDef& carried, const ComponentDef& existing) {
  // An existing definition without its shape differs from a carried one that
  // brings the shape; when neither has it the shape names decide, so a
  // circuit naming a shape nobody has is not imported again on every open.
  auto linked = [](const ComponentDef& d) { return d.ShapeRef && d.ShapeRef != MissingShape(); };
  if (!linked(existing) && linked(carried)) return true;
  if (carried.Kind != existing.Kind) return true;
  auto shapeName = [](const ComponentDef& d) {
    if (IsAutoMacroShape(d.ShapeRef)) return std::string("AutoMacro");
    if (d.ShapeRef && d.ShapeRef != MissingShape()) return d.ShapeRef->name;
    return d.ShapeName;
  };
  if (shapeName(carried) != shapeName(existing)) return true;
  if (carried.Data1 != existing.Data1 || carried.Data2 != existing.Data2) return true;
  if (carried.PinCount() != existing.PinCount()) return true;
  // Names, second texts and kind letters of pins are compared only for kinds that define them; for
  // other kinds the positions are enough.
  bool ownPins = KindDefinitionType(carried.Kind) == kDefTypeOwnPins;
  for (int i = 0; i < carried.PinCount(); ++i) {
    if (ownPins) {
      if (carried.PinStoredName(i) != existing.PinStoredName(i)) return true;
      if ((carried.Kind == kKindMacro || carried.Kind == kKindSubckt) &&
          carried.PinSecondText(i) != existing.PinSecondText(i))
        return true;
      if (carried.PinKindChar(i) != existing.PinKindChar(i)) return true;
    }
    if (carried.Pins[size_t(i)].X != existing.Pins[size_t(i)].X ||
        carried.Pins[size_t(i)].Y != existing.Pins[size_t(i)].Y)
      return true;
  }
  return false;
}

// Finds or adds a library definition equal to the carried one. An equal one is used as it is. If
// the name belongs to a different definition, the numbered names are searched, and nameMap sends
// the circuit's parts to the one used.
ComponentDef* CCircuitFile::ImportComponentDef(ComponentDef& carried) {
  ComponentDef* found = FindComponentDef(carried.Name);
  // The import library is loaded only when the name is not known yet, since the definition may
  // have been imported by an earlier load.
  if (!found && importComponentLibrary < 0) {
    OpenImportComponentLibrary();
    found = FindComponentDef(carried.Name);
  }
  bool differs = false;
  if (found) {
    if (!ComponentDefsDiffer(carried, *found)) return found;
    differs = true;
    // Tries the numbers in turn until a name is free. An equal definition under a numbered name
    // comes from an import like this one and is used again, so opening the circuit twice does not
    // add it twice.
    for (int n = 1;; ++n) {
      std::string numbered = MakeNumberedName(carried.Name, n);
      ComponentDef* d = FindComponentDef(numbered);
      if (!d) break;
      if (!ComponentDefsDiffer(carried, *d)) {
        nameMap.push_back({carried.Name, d});
        return d;
      }
    }
  }
  OpenImportComponentLibrary();
  if (importComponentLibrary < 0) importComponentLibrary = LoadComponentLibrary(ProgramFilePath("import.cmp"));
  // When no import library can be made, the definition of that name is used even though it
  // differs, or null is returned if there is none.
  if (importComponentLibrary < 0) return found;
  auto& lib = *Libraries().componentLibraries[size_t(importComponentLibrary)];
  lib.Root.Name = "Component";
  // A line break separates the levels of a group path: a group named after the circuit file inside
  // "Import".
  ComponentGroup* group = lib.AddGroupPath("Import\n" + FileBaseName(fileName_));
  ComponentDef* added = lib.AddDefinition(carried);
  addedComponents.push_back(carried.Name);
  if (differs) {
    // The free number is sought again because the import library may have been loaded since the
    // first search and brought numbered names of its own.
    for (int n = 1;; ++n) {
      std::string numbered = MakeNumberedName(carried.Name, n);
      if (!FindComponentDef(numbered)) { added->Name = numbered; break; }
    }
    // Parts read later still carry the old name; this entry leads them to the renamed definition.
    nameMap.push_back({carried.Name, added});
  }
  added->GroupId = group ? group->GroupId : -1;
  return added;
}

// Writes the definitions of the parts in use, or reads one. What was read joins a library when a
// target is set and is otherwise handed to ImportComponentDef.
int CCircuitFile::CompDefSection() {
  if (writing_) {
    if (version_ < 0x70000) return 0;
    ClearComponentMarks();
    for (const auto& item : doc_.items) {
      if (item->level != 1 || item->kind != kItemPart || !item->def) continue;
      // A mark on the definition makes sure it is written once, at the first part that uses it.
      // The marks are cleared before and after, since the definitions belong to the shared
      // libraries.
      if (item->def->Mask & kMaskWritten) continue;
      WriteCompDef(*item->def);
      item->def->Mask |= kMaskWritten;
    }
    ClearComponentMarks();
    return 0;
  }
  ComponentDef d;
  d.GroupId = -1;
  std::string groupPath;
  int pinsRead = 0;
  std::string k, v;
  while (NextKey(k, v)) {
    if (k == "NAME") d.Name = TrimBlanks(v);
    else if (k == "DEFINITION") {
      int kind = FindComponentKindByName(TrimBlanks(v));
      // An unknown kind name becomes kind 0.
      d.Kind = kind < 0 ? 0 : kind;
    } else if (k == "MASK") d.Mask = uint16_t(std::atoi(v.c_str()) & 0x7FFF);
    else if (k == "DATA1") d.Data1 = int16_t(std::atoi(v.c_str()));
    else if (k == "DATA2") d.Data2 = int16_t(std::atoi(v.c_str()));
    else if (k == "MEMO") d.Memo = v;
    else if (k == "LABEL OFFSET") {
      auto f = SplitFields(v);
      for (size_t i = 0; i < 4; ++i) d.LabelOffset[i] = int16_t(FieldInt(f, i));
    } else if (k == "COST") d.Cost = AtofC(v.c_str());
    else if (k == "POWER") d.Power = AtofC(v.c_str());
    else if (k == "PINCNT") {
      int n = std::clamp(std::atoi(v.c_str()), 0, 4096);
      // Limited to 4096 pins, and the list is made anew, so pin lines that came before the count
      // are lost.
      d.Pins.assign(size_t(n), ComponentPin{});
      pinsRead = 0;
    } else if (k == "PIN") {
      // Pins fill the list in order; lines beyond the count are ignored.
      if (pinsRead >= d.PinCount()) continue;
      auto f = SplitFields(v);
      // The index of the next field to read. For "IN","X",d,2,4 of a macro it starts at 1, passes
      // the quoted second text and the letter d, and reaches 3, where the position 2, 4 begins.
      size_t i = 1;
      int pin = pinsRead++;
      if (KindDefinitionType(d.Kind) == kDefTypeOwnPins) {
        std::string name = f.empty() ? std::string() : f[0].text;
        std::string second;
        // The quotes alone tell a second text from a kind letter, since the second text is left
        // out when a pin has none.
        if ((d.Kind == kKindMacro || d.Kind == kKindSubckt) && i < f.size() && f[i].quoted) second = f[i++].text;
        char kc = i < f.size() && !f[i].text.empty() ? f[i].text[0] : 'a';
        ++i;
        d.SetPin(pin, kc, name, second);
      }
      ComponentPin& p = d.Pins[size_t(pin)];
      auto num = [&](size_t j) { return int16_t(FieldInt(f, j)); };
      p.X = num(i);
      p.Y = num(i + 1);
      if (i + 2 < f.size()) {
        p.LabelX = num(i + 2);
        p.LabelY = num(i + 3);
      }
    } else if (k == "SHAPE") {
      std::string sv = TrimBlanks(v);
      // A shape that was imported under another name is found by its former name first; the
      // definition then takes the name the shape has now.
      Shape* s = FindShapeByImportName(sv);
      if (s) d.ShapeName = s->name;
      else {
        d.ShapeName = sv;
        s = FindShape(sv);
      }
      // May be null when no such shape is loaded; ShapeName then still holds the name from the
      // file.
      d.ShapeRef = s;
    } else if (k == "AUTORECT") {
      auto f = SplitFields(v);
      for (size_t i = 0; i < 4; ++i) d.AutoRect[i] = int16_t(FieldInt(f, i));
    } else if (k == "GROUP") {
      groupPath = v;
    }
  }
  if (targetComponentLibrary_ >= 0) {
    // Definition text of a library source: the definition joins the library
    // in the group its "Group" key names ("A\B" for nested groups).
    auto& lib = *Libraries().componentLibraries[size_t(targetComponentLibrary_)];
    if (!d.ShapeRef) d.ShapeRef = MissingShape();
    std::replace(groupPath.begin(), groupPath.end(), '\\', '\n');
    // Without a "Group" key the definition goes to the root of the library.
    ComponentGroup* g = groupPath.empty() ? &lib.Root : lib.AddGroupPath(groupPath);
    ComponentDef* added = lib.AddDefinition(d);
    added->GroupId = g ? g->GroupId : -1;
    return 0;
  }
  ImportComponentDef(d);
  return 0;
}

void CCircuitFile::CompleteImportedShapes() {
  if (importShapeLibrary < 0) return;
  auto& lib = *Libraries().shapeLibraries[size_t(importShapeLibrary)];
  // Copies in every shape a shape of the library draws and the library lacks;
  // new copies are completed in turn, so nothing an imported shape draws is
  // left outside the library. Each shape is looked at once.
  for (size_t i = 0; i < lib.shapes.size(); ++i) {
    // The names are collected before any copy is added, so the library does not change while the
    // records of a shape are being walked.
    std::vector<std::string> targets;
    ForEachShapeRecord(lib.shapes[i]->data, [&](const ShapeRecord& r) {
      if (r.kind == kShapeRef && r.size >= kShapeRefPayload) targets.push_back(RefName(r.payload));
      return true;
    });
    for (const auto& t : targets) {
      // A shape the library already has is not copied, which also ends the loop for shapes that
      // refer to each other.
      if (t.empty() || lib.FindShape(t)) continue;
      Shape* other = FindShape(t);
      if (!other || IsAutoMacroShape(other) || other == MissingShape()) continue;
      Shape* copy = lib.AddShape(other->name);
      copy->CopyData(*other);
      // Keeps the first name through a chain of copies, which FindShapeByImportName can then be
      // given.
      copy->importName = other->importName.empty() ? other->name : other->importName;
    }
  }
  lib.ResolveShapeRefs();
}

// ---------------------------------------------------------------------------
// The whole file

int CCircuitFile::Write(const std::string& path) {
  // Writes the sections in the order a reader needs: shapes before the components that name them,
  // components before parts, and default fonts before the attributes and texts that store only
  // their differences.
  if (int err = OpenWrite(path.c_str())) return err;
  // Writes back the sections kept unread in one slot, after PlotWindowKeysForVersion has fitted
  // their keys to the target version.
  auto raw = [&](int slot) {
    for (const auto& sec : doc_.raw[slot]) {
      Section(sec.name);
      for (const auto& [k, v] : PlotWindowKeysForVersion(sec, version_)) Key(k, v);
    }
  };
  MainSection();
  ShapeDefSection();
  CompDefSection();
  // Files before 6.00 carry the older colour and placement sections instead.
  if (version_ >= 0x60000) {
    CircuitSection();
  } else {
    FontAndColorSection();
    WindowPlacementSection();
  }
  WriteObjects();
  NodeOffsetsSection();
  raw(kSlotConditionOffsets);
  GridTextSection();
  SchematicSection();
  // Must directly follow "Schematic": a "Tools" section has no owner in its text, and the reader
  // gives it to the section before it. The same holds for the slot written after "Analysis".
  if (version_ >= 0x60000) raw(kSlotSchematic);
  PageSection();
  TextAreaSection();
  PrinterSection();
  if (version_ >= 0x70000 && doc_.plotWindow.present)
    for (int a = 0; a < 3; ++a) PlotWindowKeys(a);
  AnalysisSection();
  raw(kSlotAnalysis);
  MonteCarloOptionsSection();
  raw(kSlotPlotWindows);
  LimitsSection();
  SteppingSection();
  OptimizeSection();
  if (version_ >= 0x70000) {
    WatchSection();
    BreakpointSection();
  }
  DspSection();
  TfSection();
  SensSection();
  // The section routines' results are not looked at here; the outcome of the save is what Close
  // returns.
  return Close();
}

namespace {

// Moves macro parameters ("Param:" attributes) right behind the FILE
// attribute of every macro part, keeping their order.
void ReorderMacroParameters(CircuitDocument& doc) {
  for (auto& item : doc.items) {
    if (item->kind != kItemPart || !item->def || item->def->Kind != kKindMacro) continue;
    auto& attrs = item->attributes;
    auto file = std::find_if(attrs.begin(), attrs.end(), [](const Attribute& a) { return a.id == kAttrFile; });
    // A macro part without a FILE attribute has no place to gather the parameters at, and stays as
    // it is.
    if (file == attrs.end()) continue;
    std::vector<Attribute> params, others;
    // Splits the list in two and joins it again: PART, Param:A, FILE, Param:B becomes PART, FILE,
    // Param:A, Param:B. The attributes are moved, so the old list must not be read before it is
    // replaced.
    for (auto& a : attrs) (a.IsParam() ? params : others).push_back(std::move(a));
    std::vector<Attribute> out;
    for (auto& a : others) {
      bool isFile = a.id == kAttrFile;
      out.push_back(std::move(a));
      if (isFile)
        for (auto& p : params) out.push_back(std::move(p));
    }
    attrs = std::move(out);
  }
}

// The load failures shown with the file name; their texts are in the
// program's message table.
// The text of a failure code as the message routine shows it (the pending
// file name filled in).
std::string ErrorTextOf(int code) {
  char text[1400];
  int id = code;
  GetErrorText(text, sizeof text, &id);
  return text;
}

}  // namespace

// Reads a circuit into the document and does all that follows a read: fix-ups, warnings, saving
// the import libraries and node numbering. It gives 0 on success, 15055 when a failure was already
// shown, the plain code for silent loads, and 15080 for a silent load with missing components.
int LoadCircuitFile(CircuitDocument& doc, const std::string& path, uint32_t loadFlags) {
  auto& g = CircuitFileGlobals();
  // Remembered because reading may touch the mark; it is put back near the end.
  bool wasModified = doc.modified;
  bool silent = loadFlags & kLoadSilent;
  g.missingComponents.clear();
  g.lastShapelessName.clear();
  g.illegalCoordinates = false;
  g.farOptimizerRow = -1;
  g.badPrinterScale.clear();
  g.attention = false;
  g.screenChanged = false;
  FreeShapeTexts();
  CCircuitFile file(doc, false, kCircuitVersion, loadFlags);
  // The section routines append, so items, texts, pages and curve rows must be emptied, or the new
  // circuit would be added to the old one.
  doc.items.clear();
  doc.gridTexts.clear();
  doc.pages.clear();
  for (auto& r : doc.analysis.rows) r.clear();
  int err = file.Read(path);
  // An error on closing counts only when the read itself went well, so the first cause is the one
  // reported.
  if (int closeErr = file.Close(); !err && closeErr && closeErr != kStreamEnd) err = closeErr;
  if (!err) {
    // The page count covers every page an item or a text is on (a
    // version-4 file has no pages of its own): made before the fix-ups of
    // old files, which name every page.
    int pagesNeeded = std::max<int>(1, int(doc.pages.size()));
    for (auto& it : doc.items) pagesNeeded = std::max(pagesNeeded, it->page + 1);
    for (auto& t : doc.gridTexts) pagesNeeded = std::max(pagesNeeded, t->page + 1);
    // The same limit as in PageSection, where the highest index is 4096. A single part on page 2
    // of a file without pages gives three pages.
    pagesNeeded = std::min(pagesNeeded, 4097);
    if (int(doc.pages.size()) < pagesNeeded) doc.pages.resize(size_t(pagesNeeded));
    ApplyVersionFixUps(doc, file.version(), loadFlags);
  }
  if (!err && !(loadFlags & kLoadNoParamReorder)) {
    // Before 7.00 a macro part's parameter values rode in its VALUE text.
    if (file.version() < 0x70000) ConvertOldMacroValues(doc, path);
    else ReorderMacroParameters(doc);
  }
  if (err) {
    // The message names the file.
    SetErrorFileName(path.c_str());
    // What was read is only part of the file: without the modified mark,
    // closing it neither asks nor writes the part over the file.
    doc.modified = false;
    if (!silent) {
      Libraries().Report(err, ErrorTextOf(err));
      return 15055;
    }
    return err;
  }
  doc.path = path;
  doc.fileVersion = file.version();
  // Stepped records without a type or method get Component and Linear.
  for (auto& steps : doc.analysis.steps)
    for (auto& s : steps) {
      // Completes what SteppingSection leaves open: it clears the flags at each "Index", and the
      // writer does not name the linear method.
      if (!(s.flags & (kStepModel | kStepComponent | kStepSymbolic))) s.flags |= kStepComponent;
      if (!(s.flags & (kStepLog | kStepLinear | kStepList))) s.flags |= kStepLinear;
    }
  // Window placements saved on a screen of another size would put windows
  // off the screen: they are dropped so the windows open at their defaults.
  if (g.screenChanged) {
    // An empty placement takes the saved position away from the windows of both settings blocks;
    // the raw sections below keep theirs as text and need a separate pass.
    doc.settings.placement = doc.settings.placementInAnalysis = doc.settings.placementInProbe = {};
    doc.plotWindow.placement = doc.plotWindow.placementInProbe = {};
    for (int slot : {int(kSlotAnalysis), int(kSlotPlotWindows)})
      for (auto& sec : doc.raw[slot])
        sec.keys.erase(std::remove_if(sec.keys.begin(), sec.keys.end(),
                                      [&sec](const auto& kv) {
                                        // Removes the keys that begin with "Window Placement",
                                        // such as "Window Placement in Probe", and the whole
                                        // content of a section of that name.
                                        return EqualsNoCase(sec.name, "Window Placement") ||
                                               Upper(kv.first).rfind("WINDOW PLACEMENT", 0) == 0;
                                      }),
                       sec.keys.end());
  }
  if (g.illegalCoordinates && !(loadFlags & kLoadNoCoordWarning) && !silent)
    Libraries().Report(15026, "Circuit '" + path + "' contains illegal coordinates.", true);
  if (g.farOptimizerRow >= 0 && !silent) {
    const std::string format = MessageTextWithoutSeverity(LoadStringText(kMsgFarOptimizerRow));
    Libraries().Report(kMsgFarOptimizerRow, FormatText(format.c_str(), path.c_str(), g.farOptimizerRow, kOptimizerRowsRead),
                       true);
  }
  if (!g.badPrinterScale.empty() && !silent) {
    const std::string format = MessageTextWithoutSeverity(LoadStringText(kMsgBadPrinterScale));
    Libraries().Report(kMsgBadPrinterScale, FormatText(format.c_str(), path.c_str(), g.badPrinterScale.c_str()), true);
  }
  int result = 0;
  // Missing components do not fail the load: the document is complete, with those parts marked. A
  // silent caller learns of it from the result.
  if (!g.missingComponents.empty()) {
    if (!silent) Libraries().Report(15080, "Component(s) not found.\n" + g.missingComponents);
    else result = 15080;
  }
  if (!silent && (!file.addedShapes.empty() || !file.addedComponents.empty())) {
    std::string text;
    if (!file.addedShapes.empty()) {
      text += "Shape(s) added to import.shp\n";
      for (auto& s : file.addedShapes) text += s + "\n";
    }
    if (!file.addedComponents.empty()) {
      if (!text.empty()) text += "\n";
      text += "Component(s) added to import.cmp\n";
      for (auto& c : file.addedComponents) text += c + "\n";
    }
    Libraries().Report(0, text, true);
  }
  // Only the import libraries change on opening a circuit; no other library
  // is rewritten.
  if (!file.addedShapes.empty() && file.importShapeLibrary >= 0) {
    // Has to run before the library is saved, so that import.shp holds every shape the new ones
    // draw.
    file.CompleteImportedShapes();
    auto& lib = *Libraries().shapeLibraries[size_t(file.importShapeLibrary)];
    lib.SaveFile();
    lib.ResolveShapeRefs();
  }
  if (!file.addedComponents.empty() && file.importComponentLibrary >= 0) {
    auto& lib = *Libraries().componentLibraries[size_t(file.importComponentLibrary)];
    // A failed save of the import library is reported, but the circuit counts as loaded.
    if (int e = lib.Save(kComponentLibraryVersion)) {
      SetErrorFileName(lib.Path.c_str());
      Libraries().Report(e, ErrorTextOf(e));
    }
  }
  if ((!file.addedShapes.empty() || !file.addedComponents.empty()) && Libraries().importLibrariesChanged)
    Libraries().importLibrariesChanged();
  // A circuit opened for the user is offered again in the File menu; the
  // macros and subcircuits a build reads are not.
  if (!(loadFlags & (kLoadAsGiven | kLoadNoRecent | kLoadHidden))) AddToRecentFiles(path.c_str());
  // A load leaves the mark as the caller had it. The line for changedWhileReading must stay after
  // this one, or its mark would be lost.
  doc.modified = wasModified;
  doc.nodesDirty = true;
  // A hidden load is numbered even when kLoadNoNumbering is given.
  if (!(loadFlags & kLoadNoNumbering) || (loadFlags & kLoadHidden)) doc.UpdateNodesIfDirty(true);
  if (file.changedWhileReading) doc.modified = true;
  FreeShapeTexts();
  return result;
}

int ReplaceFileKeepingBackup(const std::string& temporary, const std::string& target) {
  return ReplaceWithSavedFile(temporary, target, true);
}

// Writes the document for the target version and returns 0 or the error code.
int WriteCircuitFile(CircuitDocument& doc, const std::string& path, uint32_t target) {
  CircuitFileGlobals().illegalCoordinates = false;
  int err;
  {
    // One temporary, synced and renamed once; the old file becomes "_bak".
    CCircuitFile file(doc, true, target);
    file.keepBackup = true;
    err = file.Write(path);
  }
  if (err) {
    // The document keeps its modified mark: nothing was saved. The caller
    // reports the code; its message names the file.
    SetErrorFileName(path.c_str());
    return err;
  }
  // Only a save in the current format counts as saving the document. An export to an older version
  // leaves path and modified mark alone, since the file may not hold everything the document has.
  if (target == kCircuitVersion) {
    doc.modified = false;
    doc.path = path;
  }
  return 0;
}

int SaveCircuit(CircuitDocument& doc, const std::string& path) {
  // A circuit opened from a protected file never goes to disk in clear: it
  // is saved protected with the password that opened it.
  auto& known = CircuitFileGlobals().knownPasswords;
  // Looked up under the path the circuit was opened from, not the one it is saved to.
  const auto password = std::find_if(known.begin(), known.end(), [&](const auto& e) { return e.first == doc.path; });
  if (!doc.protectedFile || password == known.end()) return WriteCircuitFile(doc, path, kCircuitVersion);
  // A copy, because the entries are changed below and the iterator would no longer be valid.
  const std::string secret = password->second;
  const int err = SaveProtectedCopy(doc, path, secret);
  if (err == 0) {
    doc.modified = false;
    doc.path = path;
    // The new path gets the password too, replacing an older entry, so the next save finds it
    // under the document's present path.
    std::erase_if(known, [&](const auto& e) { return e.first == path; });
    known.push_back({path, secret});
  }
  return err;
}

// Loads a text of shape and component definitions straight into the given libraries. The document
// is a scratch one that only serves the reader and is dropped at the end.
int ReadDefinitionText(const std::string& path, int shapeLibrary, int componentLibrary) {
  CircuitDocument scratch;
  CCircuitFile file(scratch, false);
  // An index of 0 or more sends ShapeDefSection and CompDefSection to that library instead of the
  // import library.
  file.targetShapeLibrary_ = shapeLibrary;
  file.targetComponentLibrary_ = componentLibrary;
  file.fileName_ = path;
  if (int err = file.OpenRead(path.c_str())) return err;
  // Everything before the first section is comment text.
  std::string k, v;
  // This loop also leaves the first section line in pendingSection_, without which ReadSections
  // would have nothing to do.
  while (file.NextRawLine(k, v)) {}
  int err = file.ReadSections();
  file.Close();
  return err;
}

// Decides from the first lines alone, following the steps of CCircuitFile::Read, and reports
// nothing. The rest of the text may still turn out damaged.
bool IsSchematicText(std::string_view text) {
  if (IsProtectedFileStart(text)) return true;
  // The reader's view of the text: empty lines and ";" comment lines come
  // before the first line that counts (the old program wrote CR LF).
  size_t at = 0;
  auto nextLine = [&] {
    while (at < text.size()) {
      // Without another line break the line reaches to the end of the text.
      const size_t end = std::min(text.find('\n', at), text.size());
      std::string line(text.substr(at, end - at));
      // May lie one past the end after the last line; the loop condition then ends the search, and
      // an empty string is returned.
      at = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      line = TrimBlanks(line);
      if (!line.empty() && line[0] != ';') return line;
    }
    return std::string();
  };
  const std::string first = nextLine();
  if (EqualsNoCase(first, "[Main]")) return true;
  // The old line format: a version line, then the product line.
  if (first.empty() || !(first[0] >= '0' && first[0] <= '9')) return false;
  const std::string product = nextLine();
  return EqualsNoCase(product, "Kirvane IV") || EqualsNoCase(product, LoadStringText(kProductNameV5Id));
}

bool HoldsSchematic(const std::string& path) {
  // The whole file: any number of comment lines may stand before the first
  // line that counts.
  std::string text;
  // A file that cannot be read counts as holding no schematic.
  if (platform::ReadFileText(path, text) != 0) return false;
  return IsSchematicText(text);
}

}  // namespace kv
