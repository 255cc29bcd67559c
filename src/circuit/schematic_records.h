// The schematic's object model: parts, wires and graphic objects
// (`SchematicItem`), their attributes (`Attribute`), free texts and flags
// (`GridText`), pages, and the font and drawing-style values they carry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "circuit/component_kind_table.h"
#include "core/font_names.h"
#include "platform/gdi_objects.h"

namespace kv {

struct ComponentDef;

// The font of a text: the key files' font record.
using FontSpec = KeyFont;

// The default logical height of new fonts (set once at start-up from the
// system font); DefaultFontSpec gives it with the face "Arial".
int DefaultFontHeight();
void SetDefaultFontHeight(int height);
FontSpec DefaultFontSpec();
// Heights chosen in points at the screen's vertical resolution and back; a
// positive (cell) height is returned as it is.
int PointsToLogHeight(int points, int pixelsPerInch = 96);
int LogHeightToPoints(int height, int pixelsPerInch = 96);
// Copies height, face and style; the destination keeps its colour.
void CopyFontSpec(FontSpec& destination, const FontSpec& source);
inline bool FontSpecDiffers(const FontSpec& a, const FontSpec& b) { return !(a == b); }

// A logical font from a font record (rotation bits become the escapement, a
// height of 0 the default height) and back (the colour is not touched).
void MakeLogFont(const FontSpec& spec, platform::LogFont& font);
void FontSpecFromLogFont(FontSpec& spec, const platform::LogFont& font);

constexpr uint8_t kColourNone = 74;

struct DrawStyle {
  uint8_t weight = 1;
  uint8_t linePattern = 0;
  uint8_t colour = kColourNone;
  uint8_t fillColour = kColourNone;
  uint8_t fillPattern = 10;  // 10 solid
  bool operator==(const DrawStyle&) const = default;
};

// Attribute flags.
constexpr uint16_t kAttrShowName = 0x1000;
constexpr uint16_t kAttrShowValue = 0x2000;
constexpr uint16_t kAttrTemporary = 0x8000;

constexpr int kAttributeNameCount = 62;
extern const char* const AttributeNameTable[kAttributeNameCount + 1];  // [0] unused
// Row id of a name (case-insensitive), 0 when the name is not in the table.
int AttrIdByName(std::string_view name);

struct Attribute;
// The text drawn for an attribute under display flags (0 counts as
// "value shown"): "NAME=text", the name alone, the text alone or nothing;
// stripParam drops a leading "Param:" from the name.
std::string AttrDisplayText(const Attribute* attr, uint16_t flags, bool stripParam = false);

struct Attribute {
  uint16_t flags = 0;
  int id = 0;              // 1-62 a table row; 0 with userName set: a user-named attribute
  std::string userName;    // the name of a user attribute (not in the table)
  std::string text;
  FontSpec font;
  int32_t offsetX = 0, offsetY = 0;
  platform::CRect displayRect;  // the drawn text, valid while the item's layout is not stale

  std::string Name() const;
  bool IsParam() const;
  bool HasName() const { return id != 0 || !userName.empty(); }
  // Sets the name: a table row when the name is one, else a user name.
  void SetName(std::string_view name);
};

// The pin table of an automatic-macro box: the box rectangle and, per pin,
// the four numbers of its place on the box.
// Places are in eighths about the part's origin; a pin's four numbers are
// its place and the point where its stub meets the box.
struct AutoMacroBox {
  int32_t rect[4] = {0, 0, 0, 0};
  struct Pin { int32_t v[4] = {0, 0, 0, 0}; };
  std::vector<Pin> pins;

  // Whether a pin can stand at (x, y): on the box's edge or outside it; a
  // pin inside the box would have no stub.
  bool CanHoldPin(int32_t x, int32_t y) const;
  // Pin i (the table grown to hold it) at (x, y), its stub to the nearest
  // point of the box.
  void SetPin(size_t i, int32_t x, int32_t y);
};

// The box of a part of a definition drawn as an automatic macro: the
// definition's rectangle and its pins' places.
std::unique_ptr<AutoMacroBox> NewAutoMacroBox(const ComponentDef& def);

enum ItemKind : int16_t { kItemPart = 0, kItemWire = 1, kItemObject = 2 };

struct SchematicItem {
  DrawStyle style;
  uint8_t marks = 0;
  int16_t kind = kItemPart;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  ComponentDef* def = nullptr;
  uint16_t styleBits = 0;   // objects: kind in bits 8-11 and style flags; parts: 0x8000 ShowPinText
  uint8_t showCurrent = 1, showPower = 1, showCondition = 1, showPackagePins = 0, showPinMarkers = 0;
  int16_t orientation = 0;  // parts 0-7
  int16_t page = 0;
  std::vector<int32_t> nodes;  // one per pin, set by node numbering
  int32_t wireNode = -1;       // a wire's node, set by node numbering
  uint8_t wireFlags = 0;       // bit 0: the wire touches a digital pin
  uint8_t buildFlags = 0;      // temporary marks of node numbering (0x40)
  int16_t level = 1;
  uint16_t state = 0;          // a part's state word: bit 0 a DIGITAL SWITCH's position (on)
  // Caches of the painter and the hit tests: the attribute text places and
  // the extent (eighths), recomputed while their stale flags are set.
  bool attrLayoutStale = true;
  bool extentStale = true;
  platform::CRect extent;
  std::unique_ptr<AutoMacroBox> macroBox;
  std::vector<Attribute> attributes;

  Attribute* FindAttr(int id);
  Attribute* FindAttrByName(std::string_view name);
  const Attribute* FindAttrByName(std::string_view name) const;
  std::string AttrText(int id) const;
  Attribute& SetAttr(std::string_view name, std::string_view text);
  Attribute& SetAttr(int id, std::string_view text);
  // Copies the record's content (points, definition, style, attributes,
  // macro box); node numbers and run data are not copied.
  void CopyFrom(const SchematicItem& src);
};

constexpr uint8_t kTextIsFlag = 0x01;
constexpr uint8_t kTextNodeName = 0x02;

struct GridText {
  DrawStyle style;
  uint8_t marks = 0;
  int16_t page = 0;
  std::string text;
  std::string evaluated;
  int32_t x = 0, y = 0;
  int32_t node = -1;
  FontSpec font;
  uint8_t textBits = 0;
  int16_t level = 1;
  uint32_t attachment = 0;  // node numbering: 1 when the flag lies on a point
  platform::CRect drawnRect;  // where the painter last drew the text (eighths)

  bool IsFlag() const { return textBits & kTextIsFlag; }
};

// Sets the node-name bit when the text is no flag and consists of name
// characters only.
void MarkNodeNameText(GridText& text);

struct PagePane {
  int32_t scrollX = 0, scrollY = 0;
  double scale = 0;  // 0: not stored
};

// The schematic's zoom steps, from 8 down to 1/4 (eighths per pixel). The
// view compares scales by their value x 100 truncated and counts one not in
// the table as 1 (ZoomIndexFromScale); a scale read from a file takes the
// nearest step (SnapToZoomScale).
constexpr int kZoomSteps = 9;
constexpr int kZoomIndexOne = 5;
extern const double kZoomScales[kZoomSteps];
int ZoomIndexFromScale(double scale);
double SnapToZoomScale(double scale);

// The printer scales the Print Preview sets: 100 / percent for 1 to 600
// percent, negative for Auto. A file's "PrinterScale" outside them (a
// damaged file) is not taken: its sheets would be counted in billions.
constexpr int kPrintPercentMin = 1, kPrintPercentMax = 600;
bool IsPrinterScale(double scale);

struct PrintPreviewKey {
  bool on = false;
  double v[4] = {0, 0, 0, 0};
};

struct SchematicPage {
  std::string name;
  PrintPreviewKey preview[3];
  PagePane panes[4];
  int32_t gridX = 0, gridY = 0;
};

}  // namespace kv
