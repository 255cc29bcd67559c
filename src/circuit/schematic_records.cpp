/*
 * Implements the rules behind the schematic's records: naming and finding attributes, turning font
 * records into logical fonts and back, matching zoom and printer scales, and copying items. An
 * attribute is known either by its row in the name table or by its own user name, and AttrIdByName
 * decides which for both storing and searching. Changes to an item set its stale flags instead of
 * recomputing any layout here. The default font height is one value shared by the whole file, used
 * for new font records and for those whose height is 0.
 */
#include "circuit/schematic_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "circuit/component_def.h"
#include "platform/paths.h"

namespace kv {

// An attribute's id is its position here, so inserting or moving a row would rename attributes
// that hold an id. Row 0 stays empty because id 0 means "no table row". A leading space is part of
// the name.
const char* const AttributeNameTable[kAttributeNameCount + 1] = {
    "",
    "PART", "VALUE", "MODEL", "FILE", "NAME", "TIMING MODEL", "I/O MODEL", "MNTYMXDLY", "IO_LEVEL",
    "POWER NODE", "GROUND NODE", "FORMAT", "COMMAND", "TIMESTEP", "LOGIC", "PINDELAY", "CONSTRAINT",
    "DATA", "TEXT", "FORMULA", "INDUCTORS", "COUPLING", "TABLE", "LAPLACE", "FREQ", "CHEBYSHEV", "REF",
    "EXPRESSION", "PARAMS:", "SIGNAMES", "TEXT:", " ISDTOA ", " SPICENAME ", "KEYWORD", "IS",
    "CLOCK FREQUENCY", "ZEXP", "INPUT EXPR", "SAMPLE EXPR", "PERIOD", " TEMPPART", "PACKAGE", "GATE",
    "COMPNAME", "SLIDER_MIN", "SLIDER_MAX", " COMPTEMPNAME", " CURRENT", " CURRENT_GATE",
    " CURRENT_DRAIN", " CURRENT_SOURCE", " CURRENT_BULK", " CURRENT_BASE", " CURRENT_COLL",
    " CURRENT_EMIT", " CURRENT_SUBS", " CURRENT_IN", " CURRENT_OUT", "NOISE_EXPRESSION", "POWER",
    "COST", " FROMSPICE",
};

int AttrIdByName(std::string_view name) {
  for (int i = 1; i <= kAttributeNameCount; ++i)
    if (platform::EqualsNoCase(name, AttributeNameTable[i])) return i;
  return 0;
}

const double kZoomScales[kZoomSteps] = {8, 4, 8.0 / 3, 2, 4.0 / 3, 1, 2.0 / 3, 0.5, 0.25};

// Comparing whole hundredths lets a rounded scale still match: 2.669 and 8.0 / 3 both give 266, so
// both are index 2. A scale of 2.7 gives 270, matches no row and counts as scale 1.
int ZoomIndexFromScale(double scale) {
  const long long key = (long long)(scale * 100);
  for (int i = 0; i < kZoomSteps; ++i)
    if ((long long)(kZoomScales[i] * 100) == key) return i;
  return kZoomIndexOne;
}

// Only a strictly smaller distance replaces the best so far, so a tie keeps the larger step: 6
// lies 2 from both 8 and 4 and becomes 8. A NaN fails each comparison and leaves 1.
double SnapToZoomScale(double scale) {
  double best = 1;
  for (double step : kZoomScales)
    if (std::fabs(step - scale) < std::fabs(best - scale)) best = step;
  return best;
}

// A scale of 0 gives an infinite percent and is refused, as is NaN. The sign is dropped first
// because Auto scales are negative. The small slack keeps the limits themselves valid when 100 /
// 600, stored as a double, does not divide back to exactly 600.
bool IsPrinterScale(double scale) {
  const double percent = 100 / std::fabs(scale);
  return std::isfinite(percent) && percent >= kPrintPercentMin * (1 - 1e-9) && percent <= kPrintPercentMax * (1 + 1e-9);
}

namespace {
int gDefaultFontHeight = -13;  // 10 points at 96 pixels per inch

// a * b / c rounded half away from zero, as the old integer helper did.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  // The product is taken in 64 bits, since two ints can overflow 32 bits before the division
  // brings the result back into range.
  long long p = (long long)a * b;
  // Half the divisor is added to the magnitudes and the sign put on afterwards, so 40 / 72 gives 1
  // and -40 / 72 gives -1.
  long long q = (p >= 0) == (c > 0) ? (std::llabs(p) + std::llabs(c) / 2) / std::llabs(c)
                                    : -((std::llabs(p) + std::llabs(c) / 2) / std::llabs(c));
  return int(q);
}
}  // namespace

int DefaultFontHeight() { return gDefaultFontHeight; }
void SetDefaultFontHeight(int height) { gDefaultFontHeight = height; }

// The negative sign marks a character height as opposed to a cell height. 10 points at 96 pixels
// per inch: (960 + 36) / 72 = 13, so -13.
int PointsToLogHeight(int points, int pixelsPerInch) { return -MulDiv(points, pixelsPerInch, 72); }

// The way back rounds too: -13 at 96 gives (936 + 48) / 96 = 10 points.
int LogHeightToPoints(int height, int pixelsPerInch) {
  return height < 0 ? MulDiv(-height, 72, pixelsPerInch) : height;
}

void CopyFontSpec(FontSpec& destination, const FontSpec& source) {
  destination.height = source.height;
  destination.face = source.face;
  destination.style = source.style;
}

FontSpec DefaultFontSpec() {
  FontSpec f;
  f.height = int16_t(gDefaultFontHeight);
  f.face = uint16_t(FontNameIndex("Arial"));
  return f;
}

std::string AttrDisplayText(const Attribute* attr, uint16_t flags, bool stripParam) {
  if (!attr) return {};
  if (flags == 0) flags = kAttrShowValue;
  const bool showName = flags & kAttrShowName, showValue = flags & kAttrShowValue;
  std::string name;
  if (showName) {
    name = attr->Name();
    // Six is the length of "Param:", and IsParam has already made sure that the name is that long.
    // "Param:R" with the text "5" is then drawn as "R=5".
    if (stripParam && attr->IsParam()) name.erase(0, 6);
  }
  std::string out = name;
  if (showValue) {
    // The sign follows a name only, so an attribute without one shows its bare text even when both
    // flags are set.
    if (!out.empty()) out += '=';
    out += attr->text;
  }
  return out;
}

void MakeLogFont(const FontSpec& spec, platform::LogFont& font) {
  font = platform::LogFont{};
  font.weight = (spec.style & 4) ? platform::FW_BOLD : platform::FW_NORMAL;
  font.italic = (spec.style & 2) != 0;
  font.underline = (spec.style & 1) != 0;
  font.strikeOut = (spec.style & 8) != 0;
  // Escapement counts tenths of a degree, so 900 is a quarter turn anticlockwise. If several
  // rotation bits are set, the first one tested wins.
  font.escapement = (spec.style & 0x10) ? 900 : (spec.style & 0x20) ? 2700 : (spec.style & 0x40) ? 1800 : 0;
  font.faceName = FontFaceName(spec.face);
  font.height = spec.height ? spec.height : gDefaultFontHeight;
  // Reached only when both the record's height and the default height are 0.
  if (font.height == 0) font.height = 12;
  font.charSet = 1;
}

void FontSpecFromLogFont(FontSpec& spec, const platform::LogFont& font) {
  uint8_t style = font.weight == platform::FW_BOLD ? 4 : 0;
  if (font.underline) style |= 1;
  if (font.italic) style |= 2;
  if (font.strikeOut) style |= 8;
  if (font.escapement == 900) style |= 0x10;
  else if (font.escapement == 2700) style |= 0x20;
  spec.style = style;
  spec.height = int16_t(font.height);
  spec.face = uint16_t(FontNameIndex(font.faceName));
}

std::string Attribute::Name() const {
  if (id > 0 && id <= kAttributeNameCount) return AttributeNameTable[id];
  return userName;
}

// The table's own "PARAMS:" is not a parameter by this test: its first six characters are
// "PARAMS", without the colon.
bool Attribute::IsParam() const {
  std::string n = Name();
  return n.size() >= 6 && platform::EqualsNoCase(std::string_view(n).substr(0, 6), "Param:");
}

void Attribute::SetName(std::string_view name) {
  id = AttrIdByName(name);
  // Clearing the user name keeps an attribute from carrying two names after it is renamed to a
  // table row.
  if (id) userName.clear();
  else userName = std::string(name);
}

Attribute* SchematicItem::FindAttr(int attrId) {
  // User-named attributes all hold id 0, so a search for 0 would return whichever of them comes
  // first.
  if (attrId <= 0) return nullptr;
  for (auto& a : attributes)
    if (a.id == attrId) return &a;
  return nullptr;
}

const Attribute* SchematicItem::FindAttrByName(std::string_view name) const {
  int attrId = AttrIdByName(name);
  for (const auto& a : attributes) {
    // A table name is matched by id alone. Other names are compared only with attributes of id 0
    // that have a user name, so an empty name finds nothing.
    if (attrId ? a.id == attrId : (a.id == 0 && !a.userName.empty() && platform::EqualsNoCase(a.userName, name)))
      return &a;
  }
  return nullptr;
}

Attribute* SchematicItem::FindAttrByName(std::string_view name) {
  return const_cast<Attribute*>(static_cast<const SchematicItem*>(this)->FindAttrByName(name));
}

// An absent attribute and one with empty text both give an empty string; callers that must tell
// them apart need FindAttr.
std::string SchematicItem::AttrText(int attrId) const {
  for (const auto& a : attributes)
    if (attrId > 0 && a.id == attrId) return a.text;
  return {};
}

// Replaces the text of the first attribute of that name, keeping its flags, font and offset, or
// appends a new one. The reference points into the attributes vector, so a later addition may
// invalidate it.
Attribute& SchematicItem::SetAttr(std::string_view name, std::string_view text) {
  // Its text takes a new place on the next paint.
  attrLayoutStale = true;
  if (Attribute* a = FindAttrByName(name)) {
    a->text = std::string(text);
    return *a;
  }
  Attribute a;
  a.SetName(name);
  a.text = std::string(text);
  attributes.push_back(std::move(a));
  return attributes.back();
}

// attrId should be a table row, 1 to 62: FindAttr finds nothing for 0, so a call with 0 appends
// instead of replacing.
Attribute& SchematicItem::SetAttr(int attrId, std::string_view text) {
  // Its text takes a new place on the next paint.
  attrLayoutStale = true;
  if (Attribute* a = FindAttr(attrId)) {
    a->text = std::string(text);
    return *a;
  }
  Attribute a;
  a.id = attrId;
  a.text = std::string(text);
  attributes.push_back(std::move(a));
  return attributes.back();
}

bool AutoMacroBox::CanHoldPin(int32_t x, int32_t y) const {
  // The rectangle's corners may come in either order, so they are sorted before the comparison.
  const int32_t left = std::min(rect[0], rect[2]), right = std::max(rect[0], rect[2]);
  const int32_t top = std::min(rect[1], rect[3]), bottom = std::max(rect[1], rect[3]);
  return x <= left || x >= right || y <= top || y >= bottom;
}

void AutoMacroBox::SetPin(size_t i, int32_t x, int32_t y) {
  if (i >= pins.size()) pins.resize(i + 1);
  Pin& p = pins[i];
  p.v[0] = x;
  p.v[1] = y;
  // Clamping gives the point of the box nearest to the pin. With a box from 0 to 80 both ways, a
  // pin at (96, 40) meets it at (80, 40); a pin on the edge gets a stub of no length.
  p.v[2] = std::clamp(x, std::min(rect[0], rect[2]), std::max(rect[0], rect[2]));
  p.v[3] = std::clamp(y, std::min(rect[1], rect[3]), std::max(rect[1], rect[3]));
}

std::unique_ptr<AutoMacroBox> NewAutoMacroBox(const ComponentDef& def) {
  auto box = std::make_unique<AutoMacroBox>();
  // The rectangle must be filled before the pins, because SetPin clamps against it. It is copied
  // unscaled, while pin places are multiplied by 8: X = 3 becomes 24 eighths.
  for (int i = 0; i < 4; ++i) box->rect[i] = def.AutoRect[i];
  box->pins.resize(def.Pins.size());
  for (size_t i = 0; i < def.Pins.size(); ++i) box->SetPin(i, 8 * def.Pins[i].X, 8 * def.Pins[i].Y);
  return box;
}

void SchematicItem::CopyFrom(const SchematicItem& src) {
  style = src.style;
  marks = src.marks;
  kind = src.kind;
  x1 = src.x1; y1 = src.y1; x2 = src.x2; y2 = src.y2;
  def = src.def;
  styleBits = src.styleBits;
  showCurrent = src.showCurrent; showPower = src.showPower; showCondition = src.showCondition;
  showPackagePins = src.showPackagePins; showPinMarkers = src.showPinMarkers;
  orientation = src.orientation;
  page = src.page;
  level = src.level;
  // The box is cloned because each item owns its own; moving a pin of the copy leaves the source's
  // box alone.
  macroBox = src.macroBox ? std::make_unique<AutoMacroBox>(*src.macroBox) : nullptr;
  attributes = src.attributes;
  nodes.clear();
  wireNode = -1;
  // The extent is not copied, and the attributes bring the source's text rectangles with them, so
  // both caches must be worked out again before use.
  attrLayoutStale = extentStale = true;
}

// The bit is set or cleared on each call, so a text needs another call after an edit. "OUT_1" gets
// the bit, "OUT 1" loses it for the space, and an empty text or a flag never has it.
void MarkNodeNameText(GridText& t) {
  bool name = !t.IsFlag() && !t.text.empty();
  for (char c : t.text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '$' || c == '.';
    if (!ok) { name = false; break; }
  }
  if (name) t.textBits |= kTextNodeName;
  else t.textBits &= uint8_t(~kTextNodeName);
}

}  // namespace kv
