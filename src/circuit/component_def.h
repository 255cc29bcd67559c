// Component definitions: what a part is (its kind, name, shape, pins, display
// flags, cost and power), as component libraries and circuit files hold them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct Shape;

// Mask bits of a definition.
constexpr uint16_t kMaskPalette = 0x000F;
constexpr uint16_t kMaskShowModel = 0x0040;
constexpr uint16_t kMaskNameToModel = 0x0080;
constexpr uint16_t kMaskShowValue = 0x0800;
constexpr uint16_t kMaskShowPart = 0x1000;
constexpr uint16_t kMaskPinNumbers = 0x2000;
constexpr uint16_t kMaskPinNames = 0x4000;
constexpr uint16_t kMaskWritten = 0x8000;  // transient: written once by the circuit writer

struct ComponentPin {
  // Packed pin text: kind character, name, NUL, and for a pin with a second
  // text that text and its NUL. Empty for a pin without text.
  std::string text;
  int16_t X = 0, Y = 0;            // grid units from the shape's origin
  int16_t LabelX = 0, LabelY = 0;  // name label offset, shape units
};

struct ComponentDef {
  int32_t Kind = 0;
  uint16_t Mask = 0;
  int16_t GroupId = -1;
  int16_t Data1 = 0, Data2 = 0;
  std::string Memo;
  int16_t LabelOffset[4] = {0, 0, 0, 0};
  uint16_t MatchFlag = 0;
  std::string Name;
  std::vector<ComponentPin> Pins;
  std::string ShapeName;
  Shape* ShapeRef = nullptr;
  int16_t AutoRect[4] = {0, 0, 0, 0};
  double Cost = 0, Power = 0;
  int32_t UseCount = 0;

  int PinCount() const { return int(Pins.size()); }

  // Name, then ":" and the memo when the memo is not empty; empty for a kind
  // outside the table.
  std::string GetDisplayName() const;
  // The number of pins the definition must have by its kind; -1 undecided.
  int GetPinCount() const;
  // Name of pin i (defaults from the kind when the definition names none).
  std::string GetPinName(int pin) const;
  // All pin names at once, in pin order.
  std::vector<std::string> PinNames() const;
  // Links the shape; a non-null shape also sets the shape name ("AutoMacro"
  // for the marker). A null shape leaves the name.
  void SetShape(Shape* shape);
  bool HasSamePins(const ComponentDef& other) const;

  void SetPin(int index, char kind, std::string_view name, std::string_view second = {});
  // 0, or 15002 (never for a vector here, kept for the callers' contract).
  int SetPinCount(int n);
  int FitPinCount(bool search);
  int CountPinsOfKind(char kind) const;
  void DerivePinCounts();
  void SortPinsByKind();
  void DeletePin(int index);
  int InputPinCount() const;
  bool PinHasSecondText(int index) const;
  std::string PinSecondText(int index) const;
  char PinKindChar(int index) const;
  // Name stored in the pin text (after the kind character); empty when none.
  std::string PinStoredName(int index) const;
  int PinTextLength(int index) const;
  int FindPinByName(std::string_view name) const;
  // Copies everything but the name and group.
  void CopyKeepingName(const ComponentDef& source);
  void Free();
  // Reads a macro header line ".MACRO name pin pin ..." into the name and pins.
  int ParseMacroHeader(std::string_view text);
};

// "R" and 12 give "R12".
std::string MakeNumberedName(std::string_view text, int number);

}  // namespace kv
