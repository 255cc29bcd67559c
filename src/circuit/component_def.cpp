/*
 * Works out how many pins a component definition needs, names them, and packs, edits, counts and
 * sorts their stored text. Kind selects a row of ComponentKindTable. GetPinCount combines that row
 * with Data1 and Data2, and FitPinCount resizes Pins to the result. DerivePinCounts goes the other
 * way, refreshing Data1 and Data2 from the pins of a few kinds. Names come from the row, or for
 * kinds with their own pins from the text that SetPin writes and the PinKindChar, PinStoredName
 * and PinSecondText readers unpack, so these must agree on one layout.
 */
#include "circuit/component_def.h"

#include <algorithm>
#include <cctype>

#include "circuit/component_kind_table.h"
#include "circuit/shape.h"
#include "platform/paths.h"

namespace kv {

namespace {
// Guards direct indexing of ComponentKindTable; Kind is a plain integer and can hold a value
// outside the table.
bool ValidKind(int k) { return k >= 0 && k < kComponentKindCount; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
}  // namespace

std::string ComponentDef::GetDisplayName() const {
  if (!ValidKind(Kind)) return {};
  if (Memo.empty()) return Name;
  return Name + ":" + Memo;
}

// A table count other than -1 is final. Otherwise the count follows from Data1 and Data2, and -1
// reports that they are out of range for the kind. This is the required count; PinCount() is the
// number held now.
int ComponentDef::GetPinCount() const {
  if (!ValidKind(Kind)) return 0;
  const auto& row = ComponentKindTable[Kind];
  if (row.pinCount != -1) return row.pinCount;
  int n1 = Data1, n2 = Data2;
  uint32_t f = row.digitalFlags;
  switch (row.definitionType) {
    case kDefTypeDigital:
      if (f & kDigData2Outputs) {
        if (f & (kDigOneInput | kDigTwoInputs | kDigData1Inputs))
          return (n1 > 0 && n2 > 0) ? n1 + n2 : -1;
        return (n2 >= 1 && n2 <= 32) ? n2 : -1;
      }
      if (f & kDigOneOutput) {
        // Counts the output, plus the enable pin if there is one. With Data1 = 3 the total is 4
        // without an enable and 5 with it.
        int b = (f & kDigEnable) ? 2 : 1;
        if (f & kDigOneInput) return b + 1;
        if (f & kDigTwoInputs) return b + 2;
        if (f & kDigData1Inputs) return n1 > 0 ? n1 + b : -1;
        return 0;
      }
      return 0;
    case kDefTypeOwnPins: return PinCount();
    case kDefTypeAdc: return (n1 >= 1 && n1 <= 32) ? n1 + 6 : -1;
    case kDefTypeDac: return (n1 >= 1 && n1 <= 32) ? n1 + 3 : -1;
    default: return 0;
  }
}

// Names the pins held now, whatever GetPinCount would require. Digital pins are walked in the
// order inputs, enable, outputs, so a name can depend on the pins before it. Two Data1 inputs with
// an enable and one output give In0, In1, Enable, Out.
std::vector<std::string> ComponentDef::PinNames() const {
  std::vector<std::string> names;
  int n = PinCount();
  names.reserve(size_t(std::max(n, 0)));
  int type = KindDefinitionType(Kind);
  uint32_t f = ValidKind(Kind) ? ComponentKindTable[Kind].digitalFlags : 0;
  // State of the walk over a digital primitive's pins.
  bool inputsComplete = false, enableNamed = false;
  int beforeOutputs = -1;
  // A Data1 of zero or less is treated as one input, so the walk can still complete its inputs and
  // go on to the outputs.
  int d = std::max<int>(Data1, 1);
  for (int i = 0; i < n; ++i) {
    std::string s;
    switch (type) {
      case kDefTypePinLetters: s = std::string("Pin") + char('A' + i); break;
      case kDefTypeOwnPins: {
        s = PinStoredName(i);
        // The placeholder marks a pin with no text at all; a pin that has a kind character but no
        // name keeps an empty name.
        if (Pins[size_t(i)].text.empty()) s = "????";
        break;
      }
      case kDefTypeAdc:
        // Six fixed names come first, then the data bits from the highest down: with 14 pins, pin
        // 6 is Out7 and pin 13 is Out0. A single data bit gets no number.
        if (i < 6) s = std::string(KindPinNameFromTable(type, i));
        else s = n == 7 ? "Out" : "Out" + std::to_string(n - i - 1);
        break;
      case kDefTypeDac:
        if (i < 3) s = std::string(KindPinNameFromTable(type, i));
        else s = n == 4 ? "In" : "In" + std::to_string(n - i - 1);
        break;
      case kDefTypeDigital:
        if (Kind == kKindStim || Kind == kKindFstim) {
          s = "Out" + std::to_string(n - i - 1);
        } else if ((f & kDigOneInput) && i == 0) {
          s = "In";
          inputsComplete = true;
        } else if ((f & kDigTwoInputs) && (i == 0 || i == 1)) {
          s = "In" + std::to_string(i + 1);
          if (i == 1) inputsComplete = true;
        } else if ((f & kDigData1Inputs) && i < d) {
          s = d == 1 ? "In" : "In" + std::to_string(i);
          if (i == d - 1) inputsComplete = true;
        } else if ((f & kDigEnable) && inputsComplete && !enableNamed) {
          s = "Enable";
          enableNamed = true;
        } else if (((f & kDigOneOutput) && inputsComplete) || f == kDigOneOutput) {
          s = "Out";
        } else if ((f & kDigData2Outputs) && inputsComplete) {
          // Remembers the index of the first output so that numbering starts at Out0 however many
          // inputs and enables precede it.
          if (beforeOutputs < 0) beforeOutputs = i;
          s = "Out" + std::to_string(i - beforeOutputs);
        } else if (f & kDigData2Outputs) {
          // Outputs only (no input flags): every pin is an output.
          if (beforeOutputs < 0) beforeOutputs = i;
          s = "Out" + std::to_string(i - beforeOutputs);
        }
        break;
      default: s = std::string(KindPinNameFromTable(type, i)); break;
    }
    names.push_back(std::move(s));
  }
  return names;
}

// Builds the whole list to return one entry, so a loop over pins is cheaper with a single PinNames
// call.
std::string ComponentDef::GetPinName(int pin) const {
  if (pin < 0 || pin >= PinCount()) return {};
  return PinNames()[size_t(pin)];
}

void ComponentDef::SetShape(Shape* shape) {
  ShapeRef = shape;
  if (!shape) return;
  ShapeName = IsAutoMacroShape(shape) ? "AutoMacro" : shape->name;
}

// Compares names without regard to order or case. A matched entry is marked used, so duplicates
// must occur equally often: A, A, B does not match A, B, B. As the counts are equal, matching in
// one direction is enough.
bool ComponentDef::HasSamePins(const ComponentDef& other) const {
  if (PinCount() != other.PinCount()) return false;
  auto mine = PinNames(), theirs = other.PinNames();
  std::vector<bool> used(theirs.size(), false);
  for (const auto& name : mine) {
    bool found = false;
    for (size_t j = 0; j < theirs.size(); ++j) {
      if (!used[j] && platform::EqualsNoCase(name, theirs[j])) {
        used[j] = found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

// Packs the text in the layout of ComponentPin. For Macro and Subckt an upper-case kind letter
// flags a second text, which PinHasSecondText relies on. On a Macro, kind 'd', name "Q" and second
// "5V" store D, Q, NUL, 5, V, NUL. A name must not contain NUL, since that ends it for the
// readers.
void ComponentDef::SetPin(int index, char kind, std::string_view name, std::string_view second) {
  if (index < 0 || index >= PinCount()) return;
  switch (Kind) {
    case kKindMacro:
      kind = AsciiLower(kind);
      if (kind != 'a' && kind != 'd') kind = 'a';
      if (!second.empty()) kind = AsciiUpper(kind);
      break;
    case kKindSubckt:
      kind = kind == '?' ? '?' : AsciiLower(kind);
      if (kind != 'a' && kind != 'd' && kind != '?') kind = 'a';
      if (!second.empty()) kind = AsciiUpper(kind);
      break;
    case kKindLogicExp:
      if (kind != 'i' && kind != 'o') kind = 'i';
      break;
    case kKindPinDly:
      if (kind != 'e' && kind != 'i' && kind != 'o' && kind != 'r') kind = 'i';
      break;
    case kKindConstraint: kind = 'i'; break;
    default: break;
  }
  std::string t;
  t.push_back(kind);
  t.append(name);
  t.push_back('\0');
  if (!second.empty()) {
    t.append(second);
    t.push_back('\0');
  }
  Pins[size_t(index)].text = std::move(t);
}

// Existing pins keep their text and position when the count changes. The first pins of an empty
// definition are spread along Y at 0, 2, 4 and so on; pins added to a non-empty one start at 0, 0.
int ComponentDef::SetPinCount(int n) {
  if (n <= 0) {
    Pins.clear();
    return 0;
  }
  bool hadNone = Pins.empty();
  Pins.resize(size_t(n));
  if (hadNone)
    for (int i = 0; i < n; ++i) Pins[size_t(i)].Y = int16_t(2 * i);
  return 0;
}

// Returns 0 if Data1 and Data2 already decide the count, else 1, even when the search then finds a
// usable pair. The search overwrites both: a gate with Data1 inputs and one output, starting at
// Data1 = 0, ends with Data1 = 1 and two pins.
int ComponentDef::FitPinCount(bool search) {
  int n = GetPinCount();
  if (n != -1) {
    if (n != PinCount()) SetPinCount(n);
    return 0;
  }
  if (!search) return 1;
  static const int16_t kTries[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& t : kTries) {
    Data1 = t[0];
    Data2 = t[1];
    n = GetPinCount();
    if (n != -1) {
      SetPinCount(n);
      return 1;
    }
  }
  Data1 = Data2 = 2;
  return 1;
}

char ComponentDef::PinKindChar(int index) const {
  if (index < 0 || index >= PinCount() || Pins[size_t(index)].text.empty()) return 0;
  return Pins[size_t(index)].text[0];
}

std::string ComponentDef::PinStoredName(int index) const {
  if (index < 0 || index >= PinCount()) return {};
  const std::string& t = Pins[size_t(index)].text;
  if (t.size() < 1) return {};
  // The search starts at 1 because the kind character at 0 may itself be NUL and must not be taken
  // for the end of the name.
  size_t end = t.find('\0', 1);
  return t.substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

int ComponentDef::CountPinsOfKind(char kind) const {
  if (Kind != kKindLogicExp && Kind != kKindPinDly) return 0;
  int n = 0;
  for (int i = 0; i < PinCount(); ++i)
    if (PinKindChar(i) == kind) ++n;
  return n;
}

// Pins of kind 'e' and 'r' enter neither count. Run it after changing pins of these kinds, because
// InputPinCount reads Data1 rather than recounting the 'i' pins.
void ComponentDef::DerivePinCounts() {
  if (Kind == kKindLogicExp || Kind == kKindPinDly) {
    Data1 = int16_t(CountPinsOfKind('i'));
    Data2 = int16_t(CountPinsOfKind('o'));
  } else if (Kind == kKindConstraint) {
    Data1 = int16_t(PinCount());
    Data2 = 0;
  }
}

void ComponentDef::SortPinsByKind() {
  if (Kind != kKindLogicExp && Kind != kKindPinDly) return;
  // Each pass moves one kind to the end and keeps relative order, so the last kind moved ends up
  // last. The pins o, i, e, r become i, r, e, o; pins without text stay in front with the inputs.
  for (char k : {'r', 'e', 'o'}) {
    std::stable_partition(Pins.begin(), Pins.end(), [k](const ComponentPin& p) {
      return p.text.empty() || p.text[0] != k;
    });
  }
}

void ComponentDef::DeletePin(int index) {
  if (index < 0 || index >= PinCount()) return;
  Pins.erase(Pins.begin() + index);
}

int ComponentDef::InputPinCount() const {
  switch (Kind) {
    case kKindPullup: case kKindPulldn: return 1;
    case kKindRom: return Data1 + Data2 + 1;
    case kKindRam: return Data1 + 2 * Data2 + 2;
    case kKindNbtg: case kKindPbtg: return 3;
    case kKindDigitalLed: return 1;
    case kKindSevenSegment: return 7;
    // Data1 covers the 'i' pins alone, so the 'r' pins are added here: i, i, r, o gives 2 + 1 = 3.
    case kKindPinDly: return Data1 + CountPinsOfKind('r');
    default: break;
  }
  int type = KindDefinitionType(Kind);
  if (type == kDefTypeDigital) {
    uint32_t f = ComponentKindTable[Kind].digitalFlags;
    if (f & kDigData2Outputs) return (f & 0x70000) ? Data1 : 0;
    if (f & kDigOneOutput) {
      // Unlike in GetPinCount, the output is left out: three inputs with an enable give 4 here and
      // 5 there.
      int b = (f & kDigEnable) ? 1 : 0;
      if (f & kDigOneInput) return b + 1;
      if (f & kDigTwoInputs) return b + 2;
      if (f & kDigData1Inputs) return Data1 + b;
      return 0;
    }
    return 0;
  }
  if (type == kDefTypeOwnPins || type == kDefTypeAdc || type == kDefTypeDac) return Data1;
  // These are the pins listed before Q and QB in the pin name table, for example PREB, CLRB, CLKB,
  // J and K for 8520.
  if (type == 8520 || type == 8540) return 5;
  if (type == 8530 || type == 8550) return 4;
  return 0;
}

bool ComponentDef::PinHasSecondText(int index) const {
  if (Kind != kKindMacro && Kind != kKindSubckt) return false;
  char c = PinKindChar(index);
  return c >= 'A' && c <= 'Z';
}

std::string ComponentDef::PinSecondText(int index) const {
  if (!PinHasSecondText(index)) return {};
  const std::string& t = Pins[size_t(index)].text;
  size_t z = t.find('\0', 1);
  if (z == std::string::npos) return {};
  size_t end = t.find('\0', z + 1);
  return t.substr(z + 1, end == std::string::npos ? std::string::npos : end - z - 1);
}

// Counts the kind character, the name and, if present, the separating NUL and second text, but not
// the closing NUL. D, Q, NUL, 5, V, NUL gives 5.
int ComponentDef::PinTextLength(int index) const {
  if (index < 0 || index >= PinCount()) return 0;
  const std::string& t = Pins[size_t(index)].text;
  if (t.empty() || t[0] == '\0') return 0;
  int len = 1 + int(PinStoredName(index).size());
  // A second text is stored whenever one follows the name, so that a
  // Subckt pin of kind '?' keeps it through a save.
  size_t z = t.find('\0', 1);
  if (z != std::string::npos && z + 1 < t.size() && t[z + 1] != '\0') {
    size_t end = t.find('\0', z + 1);
    len += 1 + int((end == std::string::npos ? t.size() : end) - z - 1);
  }
  return len;
}

// Searches the names PinNames produces, defaults included; with duplicates the lowest index wins.
int ComponentDef::FindPinByName(std::string_view name) const {
  auto names = PinNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (platform::EqualsNoCase(names[i], name)) return int(i);
  return -1;
}

void ComponentDef::CopyKeepingName(const ComponentDef& source) {
  std::string keepName = Name;
  int16_t keepGroup = GroupId;
  *this = source;
  Name = std::move(keepName);
  GroupId = keepGroup;
}

// Drops the shape link without deleting the shape. GroupId ends as 0, not the -1 of a new
// definition.
void ComponentDef::Free() { *this = ComponentDef{}; Kind = 0; Mask = 0; GroupId = 0; }

// The first field is skipped unchecked, the second is the name, and pins run up to a keyword:
// ".MACRO AMP in, out PARAMS: gain=2" gives AMP with pins in and out. With fewer than two fields
// the definition is left unchanged. Set Kind beforehand, since SetPin turns the 0 passed here into
// 'a' for Macro and Subckt.
int ComponentDef::ParseMacroHeader(std::string_view text) {
  std::vector<std::string> fields;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != ',') ++i;
    // Trailing separators leave an empty span, which must not become a field.
    if (i > start) fields.emplace_back(text.substr(start, i - start));
  }
  if (fields.size() < 2) return 0;
  Name = fields[1];
  std::vector<std::string> pins;
  for (size_t k = 2; k < fields.size(); ++k) {
    const std::string& f = fields[k];
    if (platform::EqualsNoCase(f, "OPTIONAL:") || platform::EqualsNoCase(f, "PARAMS:") ||
        platform::EqualsNoCase(f, "TEXT:"))
      break;
    pins.push_back(f);
  }
  if (SetPinCount(int(pins.size())) != 0) return 15002;
  for (size_t k = 0; k < pins.size(); ++k) SetPin(int(k), 0, pins[k]);
  return 0;
}

std::string MakeNumberedName(std::string_view text, int number) {
  return std::string(text) + std::to_string(number);
}

}  // namespace kv
