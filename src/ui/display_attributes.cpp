/*
 * Keeps one table of font records, filled from a constant list that gives each entry its key,
 * colour, height rule and face. The table is built on first use, and its constructor and both
 * reset functions run the same routine, so initial and restored defaults agree. Callers receive a
 * pointer to the live entries, so a reset overwrites their edits in place and the pointer stays
 * good. Rows and entries are matched by position alone, so the order of the list must follow the
 * DisplayAttribute enum.
 */
#include "ui/display_attributes.h"

#include <algorithm>

namespace kv {

namespace {

// How an entry's height follows the default text height H (or its size S in
// points): most keep H; node numbers and the current and power texts are
// 6/8 of S, grid and attribute texts 7/8 of S, pins 2/3 of H.
enum HeightRule : uint8_t { kHeightDefault, kHeightSixEighths, kHeightSevenEighths, kHeightTwoThirds };

// Filled by position: a row that names only key and colour gets the default height and the base
// face, and one that wants Courier has to spell out its height rule first.
struct AttributeRow {
  const char* key;
  uint8_t colour;  // palette index
  HeightRule height = kHeightDefault;
  bool courier = false;  // "Courier New" instead of "Arial"
};

// Palette indices 0-15: black, maroon, green, olive, navy, purple, teal,
// silver, grey, red, lime, yellow, blue, magenta, cyan, white.
constexpr AttributeRow kRows[kDisplayAttributeCount] = {
    {"Status Bar Text", 0},
    {"Circuit Background", 15},
    {"Circuit Object", 4},
    {"Select", 9},
    {"Block Select", 41},
    {"Select Box", 4},
    {"Component", 12},
    {"Wire", 2},
    {"Node Number", 13, kHeightSixEighths},
    {"Pin", 9, kHeightTwoThirds},
    {"Node Voltage", 0},
    {"Grid Text", 1, kHeightSevenEighths},
    {"Circuit Text Area", 4, kHeightDefault, true},
    {"Digital Path", 9},
    {"Attribute Text", 2, kHeightSevenEighths},
    {"Circuit Text Area Comment", 8},
    {"Circuit Text Area Background", 15},
    {"Title Block", 0},
    {"CIR Current", 12, kHeightSixEighths},
    {"CIR Power", 9, kHeightSixEighths},
    {"Digital 0", 0},
    {"Digital R", 11},
    {"Digital F", 11},
    {"Digital 1", 9},
    {"Digital X", 7},
    {"Digital Z", 8},
    {"Analysis Window Background", 15},
    {"Analysis Text", 12},
    {"Analysis Object", 4},
    {"G2D Select", 9},
    {"G2D Select Box", 4},
    {"Analysis Grid", 8},
    {"Analysis Graph Background", 15},
    {"Cursor Select Color Primary", 7},
    {"Cursor Select Color Secondary", 9},
    {"G2D Track Color Fore", 0},
    {"G2D Track Color Back", 11},
    {"G2D Data Point Labels Color Fore", 0},
    {"G2D Data Point Labels Color Back", 11},
    {"Analysis Baseline Color", 12},
    {"MC Window Background", 7},
    {"MC Font", 12},
    {"MCL Default Object", 4},
    {"MCL Select", 9},
    {"MCL Select Box", 4},
    {"MC Grid", 8},
    {"MC Graph Background", 15},
    {"MC Bar Front", 15},
    {"MC Bar Top/Side", 7},
    {"3D Window Background", 15},
    {"3D Font", 12},
    {"G3D Default Object", 4},
    {"G3D Select", 9},
    {"G3D Select Box", 4},
    {"3D Grid", 8},
    {"3D X Axis Plain Color", 15},
    {"3D Y Axis Plain Color", 15},
    {"3D Z Axis Plain Color", 15},
    {"3D Wire Grid Color", 0},
    {"Text Background", 15, kHeightDefault, true},
    {"Text Text", 4, kHeightDefault, true},
    {"Text Comment", 8, kHeightDefault, true},
    {"PFM Window Background", 15},
    {"PFM Text", 12},
    {"PFM Default Object", 4},
    {"PFM Select", 9},
    {"PFM Select Box", 4},
    {"PFM Grid", 8},
    {"PFM Graph Background", 15},
    {"PFM Track Color Fore", 0},
    {"PFM Track Color Back", 11},
    {"PFM Baseline Color", 12},
};

struct Table {
  FontSpec entries[kDisplayAttributeCount];
  Table() { Reset(*this, 0, kDisplayAttributeCount - 1); }
  static void Reset(Table& t, int first, int last);
};

Table& GetTable() {
  static Table table;
  return table;
}

// Both ends are clamped to the table, so a range that reaches outside it touches only real
// entries, and one with first above last changes nothing.
void Table::Reset(Table& t, int first, int last) {
  const FontSpec base = DefaultFontSpec();
  const int points = LogHeightToPoints(base.height);
  const uint16_t courier = uint16_t(FontNameIndex("Courier New"));
  for (int i = std::max(first, 0); i <= last && i < kDisplayAttributeCount; ++i) {
    const AttributeRow& row = kRows[i];
    FontSpec& f = t.entries[i];
    // Starting from a full copy of the base drops earlier edits, including those to fields no row
    // mentions.
    f = base;
    f.colour = row.colour;
    switch (row.height) {
      case kHeightDefault: break;
      // Scaled in whole points, multiplying before the division: from 10 points this gives 60 / 8
      // = 7, and the next case 70 / 8 = 8.
      case kHeightSixEighths: f.height = int16_t(PointsToLogHeight(points * 6 / 8)); break;
      case kHeightSevenEighths: f.height = int16_t(PointsToLogHeight(points * 7 / 8)); break;
      // Works on the logical height itself; the division truncates toward zero, so -13 becomes -26
      // / 3 = -8 and the sign is kept.
      case kHeightTwoThirds: f.height = int16_t(base.height * 2 / 3); break;
    }
    if (row.courier) f.face = courier;
  }
}

}  // namespace

FontSpec* DisplayAttributeTable() { return GetTable().entries; }

// An index outside the table gives an empty string, not null, so the result can be used as text
// without a test.
const char* DisplayAttributeName(int index) {
  return index >= 0 && index < kDisplayAttributeCount ? kRows[index].key : "";
}

void ResetDisplayAttributes() { Table::Reset(GetTable(), 0, kDisplayAttributeCount - 1); }

void ResetDisplayAttributeRange(int first, int last) { Table::Reset(GetTable(), first, last); }

}  // namespace kv
