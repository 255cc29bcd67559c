// The component kinds: what the simulator makes of a part (SPICE letter, pin
// names and count, model type, attributes, analog or digital pins). One static
// table, indexed by the kind code that definitions and circuit files carry.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv {

constexpr int kComponentKindCount = 137;

// Special definition types (the others are the base id of the kind's pin
// names in the string table, pin i named by type + i).
constexpr int kDefTypePinLetters = 8400;   // "PinA", "PinB" ...
constexpr int kDefTypeNoPins = 8401;
constexpr int kDefTypeDigital = 8410;      // named from the digital flags
constexpr int kDefTypeOwnPins = 8510;      // pins named by the definition
constexpr int kDefTypeAdc = 8570;
constexpr int kDefTypeDac = 8580;

// Digital flag bits of the kind table.
constexpr uint32_t kDigOneInput = 0x10000;
constexpr uint32_t kDigTwoInputs = 0x20000;
constexpr uint32_t kDigData1Inputs = 0x40000;
constexpr uint32_t kDigEnable = 0x80000;
constexpr uint32_t kDigOneOutput = 0x100000;
constexpr uint32_t kDigData2Outputs = 0x200000;
constexpr uint32_t kDigArray = 0x10000000;

// Kind codes the program refers to by number.
enum ComponentKindCode : int {
  kKindNull = 0, kKindBattery = 1, kKindResistor = 2, kKindInductor = 3, kKindCapacitor = 4,
  kKindDiode = 5, kKindNpn = 6, kKindPnp = 7, kKindPmos = 8, kKindNmos = 9,
  kKindTransformer = 10, kKindPulseSource = 13, kKindShort = 14, kKindGround = 18,
  kKindOpamp = 19, kKindJumper = 20, kKindMacro = 22, kKindTie = 23, kKindBlank = 47,
  kKindSubckt = 49, kKindN = 54, kKindO = 55, kKindAdc = 56, kKindDac = 57,
  kKindPullup = 98, kKindPulldn = 99, kKindRom = 113, kKindRam = 114, kKindNbtg = 118,
  kKindPbtg = 119, kKindLogicExp = 120, kKindPinDly = 121, kKindConstraint = 122,
  kKindStim = 117, kKindK = 123, kKindFstim = 124, kKindDigitalLed = 125,
  kKindSevenSegment = 127, kKindDigitalSwitch = 128,
  kKindISpice = 11, kKindSwitch = 12, kKindTline = 15, kKindUserSource = 16,
  kKindSineSource = 17, kKindIsource = 21, kKindPjfet = 24, kKindNjfet = 25,
  kKindIofV = 26, kKindVofI = 29, kKindLfIofV = 31, kKindLfVofI = 34,
  kKindNfi = 35, kKindNpn4 = 36, kKindNfv = 37, kKindPnp4 = 38, kKindNtIofV = 39,
  kKindNtVofI = 42, kKindLtIofV = 43, kKindLtVofI = 46, kKindGaasfet = 48, kKindGIofV = 50,
  kKindFIofI = 51, kKindEVofV = 52, kKindHVofI = 53, kKindVSwitch = 115, kKindISwitch = 116,
  kKindAnalogState = 129, kKindZlfIofV = 131, kKindZlfVofI = 134, kKindSampleHold = 135,
  kKindSParameterPort = 136,
};

// Attribute ids: rows of the attribute-name table (the kinds' attribute
// lists, part attributes and the requests that name an attribute use them).
enum AttributeId : int {
  kAttrPart = 1, kAttrValue = 2, kAttrModel = 3, kAttrFile = 4, kAttrName = 5, kAttrTimingModel = 6,
  kAttrIoModel = 7, kAttrMnTyMx = 8, kAttrIoLevel = 9, kAttrPower = 10, kAttrGround = 11, kAttrFormat = 12,
  kAttrCommand = 13, kAttrTimeStep = 14, kAttrLogic = 15, kAttrPinDelay = 16, kAttrConstraint = 17,
  kAttrData = 18, kAttrText = 19, kAttrInductors = 21, kAttrCoupling = 22, kAttrTable = 23, kAttrLaplace = 24,
  kAttrFreq = 25, kAttrRef = 27, kAttrExpression = 28, kAttrParams = 29, kAttrSigNames = 30,
  kAttrTextList = 31, kAttrKeyword = 34, kAttrIs = 35, kAttrClockFreq = 36, kAttrZExp = 37,
  kAttrInputExpr = 38, kAttrSampleExpr = 39, kAttrPeriod = 40, kAttrNoiseExpr = 59,
};

struct ComponentKindRow {
  char letter;             // SPICE letter, 0 when none
  int8_t domain;           // 0 analog, 1 digital, 2 both
  int8_t pinClass;         // 0 analog pins, 1 digital pins, 2 per pin
  int helpId;              // syntax help context, 0 none
  int definitionType;      // pin-name base or special type; array gates: row of the base gate
  const char* modelType;   // name of the model type of the MODEL attribute, nullptr for none
  uint32_t classMask;      // part-variable class bit of the expression language
  int pinCount;            // fixed count, -1 variable
  const char* name;        // the text circuit files store; "" for the unnamed rows
  uint32_t digitalFlags;
  uint8_t attributes[9];   // attribute ids (rows of the attribute-name table), 0 none
};

extern const ComponentKindRow ComponentKindTable[kComponentKindCount];

// Row of a kind name (case-insensitive, rows in order); -1 when none. The
// unnamed rows never match.
int FindComponentKindByName(std::string_view name);

// The definition type of a kind, resolving the array gate variants to the
// type of their base row. 0 for a kind outside the table.
int KindDefinitionType(int kind);
// The model type a kind's parts name (nullptr for none); a gate array's row
// names its base gate, whose type it takes.
const char* KindModelType(int kind);

// The string-table name of pin i for a definition type with fixed names;
// empty when the type has no such pin.
std::string_view KindPinNameFromTable(int definitionType, int pin);

// True when the id is one of the kind's attribute ids.
bool ComponentTypeHasAttr(int kind, int attributeId);

}  // namespace kv
