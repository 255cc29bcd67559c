/*
 * Holds the constant data that describes the component kinds, and the lookups that read it. A kind
 * is an index into ComponentKindTable; its row gives a definition type, which in turn selects a
 * set of fixed pin names in kPinNames. Some rows put another kind's index in the definition type
 * instead, and KindModelType follows that link to find the model type. The lookups check their
 * index first and answer a bad one with an empty, zero, null, false or -1 result. Nothing here is
 * modified at run time, so there is no required order of calls.
 */
#include "circuit/component_kind_table.h"

#include "platform/paths.h"

namespace kv {


// The attribute list shared by most of the digital rows. It is a braced initializer, so it can
// stand only where a row's attribute field goes.
#define DIG6 {kAttrTimingModel, kAttrIoModel, kAttrMnTyMx, kAttrIoLevel, kAttrPower, kAttrGround}
// Builds a gate row from the five values that differ. A pins value of -1 leaves the count to
// ComponentDef::GetPinCount, as for AND, whose number of inputs varies; BUF and XOR fix it at 2
// and 3. An array kind such as BUFA passes the index of its single gate as type, with a null model
// and 0 pins.
#define GATE(name, type, model, pins, flags) \
  {'U', 1, 1, 6058, type, model, 0, pins, name, flags, DIG6}
// Same as GATE except for the fourth field, 6078 in place of 6058. The fixed pin counts used with
// it are one higher than for the matching plain gates: BUF3 has 3 where BUF has 2.
#define TGATE(name, type, model, pins, flags) \
  {'U', 1, 1, 6078, type, model, 0, pins, name, flags, DIG6}
// Rows with four pins and definition type 8490, so they share the pin names Plus Output, Minus
// Output, Plus Input and Minus Input. The attribute list is variadic because the preprocessor
// splits a braced list at its commas: {kAttrFreq, kAttrKeyword} arrives as two arguments and
// __VA_ARGS__ joins them again.
#define CTRL(name, letter, help, ...) \
  {letter, 0, 0, help, 8490, nullptr, 0x4000, 4, name, 0, __VA_ARGS__}
// The twelve rows built from this differ in name alone. Their pin count is -1, so it depends on
// the Data1 and Data2 of the definition. The attributes are those of DIG6 plus kAttrFile and
// kAttrData.
#define PLD(name) \
  {'U', 1, 1, 6101, 8410, "UPLD", 0, -1, name, 0x244003, \
   {kAttrTimingModel, kAttrIoModel, kAttrFile, kAttrData, kAttrMnTyMx, kAttrIoLevel, kAttrPower, kAttrGround}}

// The position of a row is its kind number, so a row inserted or removed in the middle renumbers
// the kinds after it. That would also break the rows that name another row by index in their
// definition type: 66 to 73 refer to 58 to 65, and 86 to 93 refer to 78 to 85. The fields are
// positional; the fifth to tenth are the definition type, model type, a further number, pin count,
// name and digital flags, followed by the attributes. A pin count of -1 means it is computed,
// while 0 is a real count.
const ComponentKindRow ComponentKindTable[kComponentKindCount] = {
    /*0*/ {0, 0, 0, 0, 8401, nullptr, 0, 0, "NULL", 0, {}},
    /*1*/ {'V', 0, 0, 6001, 8470, nullptr, 0x28000, 2, "Battery", 0, {kAttrValue}},
    /*2*/ {'R', 0, 0, 6002, 8470, "RES", 0x8001, 2, "Resistor", 0x1000000, {kAttrValue, kAttrFreq, kAttrModel}},
    /*3*/ {'L', 0, 0, 6003, 8470, "IND", 0x8004, 2, "Inductor", 0x1000000, {kAttrValue, kAttrFreq, kAttrModel}},
    /*4*/ {'C', 0, 0, 6004, 8470, "CAP", 0x8002, 2, "Capacitor", 0x1000000, {kAttrValue, kAttrFreq, kAttrModel}},
    /*5*/ {'D', 0, 0, 6005, 8480, "D", 0x8008, 2, "Diode", 0, {kAttrValue, kAttrModel}},
    /*6*/ {'Q', 0, 0, 6006, 8420, "NPN", 0x10, 3, "NPN", 0, {kAttrValue, kAttrModel}},
    /*7*/ {'Q', 0, 0, 6007, 8420, "PNP", 0x10, 3, "PNP", 0, {kAttrValue, kAttrModel}},
    /*8*/ {'M', 0, 0, 6008, 8430, "PMOS", 0x20, 4, "PMOS", 0, {kAttrValue, kAttrModel}},
    /*9*/ {'M', 0, 0, 6009, 8430, "NMOS", 0x20, 4, "NMOS", 0, {kAttrValue, kAttrModel}},
    /*10*/ {'K', 0, 0, 6010, 8490, nullptr, 0, 4, "Transformer", 0, {kAttrValue}},
    /*11*/ {'I', 0, 0, 6011, 8470, nullptr, 0x8800, 2, "ISpice", 0, {kAttrValue}},
    /*12*/ {0, 0, 0, 6012, 8490, nullptr, 0, 4, "Switch", 0, {kAttrValue}},
    /*13*/ {'V', 0, 0, 6013, 8470, "PUL", 0x8100, 2, "Pulse source", 0, {kAttrModel}},
    /*14*/ {0, 0, 0, 0, 8400, nullptr, 0, 2, "Short", 0, {}},
    /*15*/ {'T', 0, 0, 6015, 8635, "TRN", 0x2000, 4, "Tline", 0x1000000, {kAttrValue, kAttrModel}},
    /*16*/ {'U', 0, 0, 6016, 8470, nullptr, 0x9000, 2, "User source", 0, {kAttrFile, kAttrExpression}},
    /*17*/ {'V', 0, 0, 6017, 8470, "SIN", 0x8400, 2, "Sine source", 0, {kAttrModel}},
    /*18*/ {0, 0, 0, 6018, 8400, nullptr, 0, 1, "Ground", 0, {}},
    /*19*/ {'X', 0, 0, 6019, 8460, "OPA", 0x200, 5, "Opamp", 0, {kAttrModel}},
    /*20*/ {0, 0, 0, 6020, 8400, nullptr, 0, 2, "Jumper", 0, {}},
    /*21*/ {'I', 0, 0, 6021, 8470, nullptr, 0, 2, "Isource", 0, {kAttrValue}},
    /*22*/ {'X', 2, 2, 6022, 8510, nullptr, 0, -1, "Macro", 0, {kAttrFile}},
    /*23*/ {'T', 0, 0, 6023, 8400, nullptr, 0, 1, "Tie", 0, {}},
    /*24*/ {'J', 0, 0, 6024, 8450, "PJF", 0x80, 3, "PJFET", 0, {kAttrValue, kAttrModel}},
    /*25*/ {'J', 0, 0, 6025, 8450, "NJF", 0x80, 3, "NJFET", 0, {kAttrValue, kAttrModel}},
    /*26*/ CTRL("IofV", 'G', 6026, {kAttrValue}),
    /*27*/ CTRL("IofI", 'F', 6027, {kAttrValue}),
    /*28*/ CTRL("VofV", 'E', 6028, {kAttrValue}),
    /*29*/ CTRL("VofI", 'H', 6029, {kAttrValue}),
    /*30*/ {'V', 0, 0, 6030, 8470, nullptr, 0x8800, 2, "VSpice", 0, {kAttrValue}},
    /*31*/ CTRL("LFIofV", 'G', 6031, {kAttrLaplace}),
    /*32*/ CTRL("LFIofI", 'F', 6032, {kAttrLaplace}),
    /*33*/ CTRL("LFVofV", 'E', 6033, {kAttrLaplace}),
    /*34*/ CTRL("LFVofI", 'H', 6034, {kAttrLaplace}),
    /*35*/ {'G', 0, 0, 6035, 8470, nullptr, 0xC000, 2, "NFI", 0, {kAttrValue, kAttrFreq, kAttrNoiseExpr}},
    /*36*/ {'Q', 0, 0, 6006, 8500, "NPN", 0x10, 4, "NPN4", 0, {kAttrValue, kAttrModel}},
    /*37*/ {'E', 0, 0, 6037, 8470, nullptr, 0xC000, 2, "NFV", 0, {kAttrValue, kAttrFreq}},
    /*38*/ {'Q', 0, 0, 6007, 8500, "LPNP", 0x10, 4, "PNP4", 0, {kAttrValue, kAttrModel}},
    /*39*/ CTRL("NTIofV", 'G', 6039, {kAttrTable}),
    /*40*/ CTRL("NTIofI", 'F', 6040, {kAttrTable}),
    /*41*/ CTRL("NTVofV", 'E', 6041, {kAttrTable}),
    /*42*/ CTRL("NTVofI", 'H', 6042, {kAttrTable}),
    /*43*/ CTRL("LTIofV", 'G', 6043, {kAttrFreq, kAttrKeyword}),
    /*44*/ CTRL("LTIofI", 'F', 6044, {kAttrFreq, kAttrKeyword}),
    /*45*/ CTRL("LTVofV", 'E', 6045, {kAttrFreq, kAttrKeyword}),
    /*46*/ CTRL("LTVofI", 'H', 6046, {kAttrFreq, kAttrKeyword}),
    /*47*/ {0, 0, 0, 6047, 8401, nullptr, 0, 0, "Blank", 0, {kAttrText}},
    /*48*/ {'B', 0, 0, 6048, 8450, "GASFET", 0x40, 3, "GaAsFET", 0, {kAttrValue, kAttrModel}},
    /*49*/ {'X', 2, 2, 6049, 8510, nullptr, 0, -1, "Subckt", 0, {kAttrName, kAttrFile, kAttrParams, kAttrTextList}},
    /*50*/ {'G', 0, 0, 6050, 8470, nullptr, 0xC000, 2, "GIofV", 0, {kAttrValue}},
    /*51*/ {'F', 0, 0, 6051, 8470, nullptr, 0xC000, 2, "FIofI", 0, {kAttrValue}},
    /*52*/ {'E', 0, 0, 6052, 8470, nullptr, 0xC000, 2, "EVofV", 0, {kAttrValue}},
    /*53*/ {'H', 0, 0, 6053, 8470, nullptr, 0xC000, 2, "HVofI", 0, {kAttrValue}},
    /*54*/ {'N', 1, 2, 6054, 8600, "DINPUT", 0, 4, "N", 0x1000, {kAttrModel, kAttrIoModel, kAttrIs}},
    /*55*/ {'O', 1, 2, 6055, 8590, "DOUTPUT", 0, 3, "O", 0x1000, {kAttrModel, kAttrIoModel}},
    /*56*/ {'U', 1, 2, 6056, 8570, "UADC", 0, -1, "ADC", 0x2020, DIG6},
    /*57*/ {'U', 1, 2, 6057, 8580, "UDAC", 0, -1, "DAC", 0x2020, DIG6},
    /*58*/ GATE("BUF", 8410, "UGATE", 2, 0x111000),
    /*59*/ GATE("INV", 8410, "UGATE", 2, 0x111000),
    /*60*/ GATE("AND", 8410, "UGATE", -1, 0x142001),
    /*61*/ GATE("NAND", 8410, "UGATE", -1, 0x142001),
    /*62*/ GATE("OR", 8410, "UGATE", -1, 0x142001),
    /*63*/ GATE("NOR", 8410, "UGATE", -1, 0x142001),
    /*64*/ GATE("XOR", 8410, "UGATE", 3, 0x121000),
    /*65*/ GATE("NXOR", 8410, "UGATE", 3, 0x121000),
    /*66*/ GATE("BUFA", 58, nullptr, 0, 0x10002100),
    /*67*/ GATE("INVA", 59, nullptr, 0, 0x10002100),
    /*68*/ GATE("ANDA", 60, nullptr, 0, 0x10004100),
    /*69*/ GATE("NANDA", 61, nullptr, 0, 0x10004100),
    /*70*/ GATE("ORA", 62, nullptr, 0, 0x10004100),
    /*71*/ GATE("NORA", 63, nullptr, 0, 0x10004100),
    /*72*/ GATE("XORA", 64, nullptr, 0, 0x10002100),
    /*73*/ GATE("NXORA", 65, nullptr, 0, 0x10002100),
    /*74*/ GATE("AO", 8410, "UGATE", -1, 0x144101),
    /*75*/ GATE("OA", 8410, "UGATE", -1, 0x144101),
    /*76*/ GATE("AOI", 8410, "UGATE", -1, 0x144101),
    /*77*/ GATE("OAI", 8410, "UGATE", -1, 0x144101),
    /*78*/ TGATE("BUF3", 8410, "UTGATE", 3, 0x191000),
    /*79*/ TGATE("INV3", 8410, "UTGATE", 3, 0x191000),
    /*80*/ TGATE("AND3", 8410, "UTGATE", -1, 0x1C2001),
    /*81*/ TGATE("NAND3", 8410, "UTGATE", -1, 0x1C2001),
    /*82*/ TGATE("OR3", 8410, "UTGATE", -1, 0x1C2001),
    /*83*/ TGATE("NOR3", 8410, "UTGATE", -1, 0x1C2001),
    /*84*/ TGATE("XOR3", 8410, "UTGATE", 4, 0x1A1000),
    /*85*/ TGATE("NXOR3", 8410, "UTGATE", 4, 0x1A1000),
    /*86*/ {'U', 1, 1, 6078, 78, nullptr, 0, 0, "BUF3A", 0x10002100, {}},
    /*87*/ {'U', 1, 1, 6078, 79, nullptr, 0, 0, "INV3A", 0x10002100, {}},
    /*88*/ {'U', 1, 1, 6078, 80, nullptr, 0, 0, "AND3A", 0x10004100, {}},
    /*89*/ {'U', 1, 1, 6078, 81, nullptr, 0, 0, "NAND3A", 0x10004100, {}},
    /*90*/ {'U', 1, 1, 6078, 82, nullptr, 0, 0, "OR3A", 0x10004100, {}},
    /*91*/ {'U', 1, 1, 6078, 83, nullptr, 0, 0, "NOR3A", 0x10004100, {}},
    /*92*/ {'U', 1, 1, 6078, 84, nullptr, 0, 0, "XOR3A", 0x10002100, {}},
    /*93*/ {'U', 1, 1, 6078, 85, nullptr, 0, 0, "NXOR3A", 0x10002100, {}},
    /*94*/ {'U', 1, 1, 6094, 8520, "UEFF", 0, 7, "JKFF", 0x2100, DIG6},
    /*95*/ {'U', 1, 1, 6094, 8530, "UEFF", 0, 6, "DFF", 0x2100, DIG6},
    /*96*/ {'U', 1, 1, 6096, 8540, "UGFF", 0, 7, "SRFF", 0x2100, DIG6},
    /*97*/ {'U', 1, 1, 6096, 8550, "UGFF", 0, 6, "DLTCH", 0x2100, DIG6},
    /*98*/ {'U', 1, 1, 6098, 8650, nullptr, 0, 1, "PULLUP", 0x102100, {kAttrIoModel, kAttrIoLevel, kAttrPower, kAttrGround}},
    /*99*/ {'U', 1, 1, 6098, 8650, nullptr, 0, 1, "PULLDN", 0x102100, {kAttrIoModel, kAttrIoLevel, kAttrPower, kAttrGround}},
    /*100*/ {'U', 1, 1, 6100, 8410, "UDLY", 0, 2, "DLYLINE", 0x111000, DIG6},
    /*101*/ PLD("PLAND"), /*102*/ PLD("PLOR"), /*103*/ PLD("PLXOR"), /*104*/ PLD("PLNAND"),
    /*105*/ PLD("PLNOR"), /*106*/ PLD("PLNXOR"), /*107*/ PLD("PLANDC"), /*108*/ PLD("PLORC"),
    /*109*/ PLD("PLXORC"), /*110*/ PLD("PLNANDC"), /*111*/ PLD("PLNORC"), /*112*/ PLD("PLNXORC"),
    /*113*/ {'U', 1, 1, 6113, 0, "UROM", 0, -1, "", 0x2C400C, {kAttrData, kAttrTimingModel, kAttrIoModel, kAttrFile, kAttrMnTyMx, kAttrPower, kAttrGround}},
    /*114*/ {'U', 1, 1, 6114, 0, "URAM", 0, -1, "", 0x2C400C, {kAttrData, kAttrTimingModel, kAttrIoModel, kAttrFile, kAttrMnTyMx, kAttrPower, kAttrGround}},
    /*115*/ {'S', 0, 0, 6115, 8630, "VSWITCH", 0, 4, "S", 0, {kAttrModel}},
    /*116*/ {'W', 0, 0, 6116, 8640, "ISWITCH", 0, 2, "W", 0, {kAttrRef, kAttrModel}},
    /*117*/ {'U', 1, 1, 6117, 8410, nullptr, 0, -1, "STIM", 0x204010, {kAttrFormat, kAttrCommand, kAttrIoModel, kAttrTimeStep, kAttrIoLevel, kAttrPower, kAttrGround}},
    /*118*/ {'U', 1, 1, 6118, 8658, "UBGT", 0, 3, "NBTG", 0, DIG6},
    /*119*/ {'U', 1, 1, 6119, 8658, "UBGT", 0, 3, "PBTG", 0, DIG6},
    /*120*/ {'U', 1, 1, 6120, 8510, "UGATE", 0, -1, "LOGICEXP", 0x244003, {kAttrLogic, kAttrTimingModel, kAttrIoModel, kAttrMnTyMx, kAttrIoLevel, kAttrPower, kAttrGround}},
    /*121*/ {'U', 1, 1, 6121, 8510, nullptr, 0, -1, "PINDLY", 0x248003, {kAttrPinDelay, kAttrIoModel, kAttrMnTyMx, kAttrIoLevel, kAttrPower, kAttrGround}},
    /*122*/ {'U', 1, 1, 6122, 8510, nullptr, 0, -1, "CONSTRAINT", 0x42001, {kAttrConstraint, kAttrIoModel, kAttrIoLevel, kAttrPower, kAttrGround}},
    /*123*/ {'K', 0, 0, 6123, 0, "CORE", 0, 0, "K", 0x1000000, {kAttrInductors, kAttrCoupling, kAttrModel}},
    /*124*/ {'U', 1, 1, 6124, 8410, nullptr, 0, -1, "FSTIM", 0x202002, {kAttrIoModel, kAttrFile, kAttrIoLevel, kAttrSigNames, kAttrPower, kAttrGround}},
    /*125*/ {'U', 2, 1, 6125, 8410, nullptr, 0, 1, "DIGITAL LED", 0x10000, {kAttrIoModel, kAttrIoLevel, kAttrPower, kAttrGround}},
    /*126*/ {'U', 2, 1, 0, 0, nullptr, 0, 0, "", 0, {}},
    /*127*/ {'U', 2, 1, 6127, 8651, nullptr, 0, 7, "SEVEN SEGMENT", 0, {kAttrIoModel, kAttrIoLevel, kAttrPower, kAttrGround}},
    /*128*/ {'U', 1, 1, 6128, 8410, nullptr, 0, 1, "DIGITAL SWITCH", 0x100000, {kAttrIoModel, kAttrIoLevel, kAttrPower, kAttrGround}},
    /*129*/ {'V', 0, 0, 6129, 8410, nullptr, 0, 1, "ANALOG STATE", 0x100000, {kAttrValue}},
    /*130*/ {'U', 1, 1, 6130, 8410, nullptr, 0, 1, "DIGITAL STATE", 0x100000, {kAttrValue, kAttrIoModel, kAttrIoLevel, kAttrPower, kAttrGround}},
    /*131*/ CTRL("ZLFIofV", 'G', 6131, {kAttrZExp, kAttrClockFreq}),
    /*132*/ CTRL("ZLFIofI", 'F', 6131, {kAttrZExp, kAttrClockFreq}),
    /*133*/ CTRL("ZLFVofV", 'E', 6131, {kAttrZExp, kAttrClockFreq}),
    /*134*/ CTRL("ZLFVofI", 'H', 6131, {kAttrZExp, kAttrClockFreq}),
    /*135*/ {'S', 0, 0, 6132, 8470, nullptr, 0xC000, 2, "SAMPLE_AND_HOLD", 0, {kAttrInputExpr, kAttrSampleExpr, kAttrPeriod}},
    /*136*/ {'X', 0, 0, 6133, 8664, nullptr, 0, 4, "S_PORT", 0, {kAttrFile}},
};

namespace {
// Ties a definition type to its pin names in pin order. The type, not the kind, is the key, so
// kinds with the same type share one entry: NPN and PNP both use 8420.
struct PinNameSet {
  int type;
  // Seven slots fit the longest sets, such as 8520 and 8651. Shorter sets leave null pointers at
  // the end, which KindPinNameFromTable turns into empty names. A longer set needs a larger array
  // and a matching change to the limit in that function.
  const char* names[7];
};
// The pin names of the definition types with fixed names.
constexpr PinNameSet kPinNames[] = {
    {8420, {"Collector", "Base", "Emitter"}},
    {8430, {"Drain", "Gate", "Source", "Body"}},
    {8450, {"Drain", "Gate", "Source"}},
    {8460, {"Plus input", "Minus input", "VEE", "Output", "VCC"}},
    {8470, {"Plus", "Minus"}},
    {8480, {"Anode", "Cathode"}},
    {8490, {"Plus Output", "Minus Output", "Plus Input", "Minus Input"}},
    {8500, {"Collector", "Base", "Emitter", "Substrate"}},
    {8520, {"PREB", "CLRB", "CLKB", "J", "K", "Q", "QB"}},
    {8530, {"PREB", "CLRB", "CLK", "D", "Q", "QB"}},
    {8540, {"PREB", "CLRB", "GATE", "S", "R", "Q", "QB"}},
    {8550, {"PREB", "CLRB", "GATE", "D", "Q", "QB"}},
    {8570, {"In", "Ref", "Gnd", "Convert", "Status", "Over-range"}},
    {8580, {"Out", "Ref", "Gnd"}},
    {8590, {"Analog", "Reference", "Digital"}},
    {8600, {"Analog", "Low-level", "High-level", "Digital"}},
    {8630, {"Plus Output", "Minus Output", "Plus Control", "Minus Control"}},
    {8635, {"A+", "A-", "B+", "B-"}},
    {8640, {"Plus Output", "Minus Output"}},
    {8650, {"Digital"}},
    {8651, {"A", "B", "C", "D", "E", "F", "G"}},
    {8658, {"Gate Node", "Channel Node 1", "Channel Node 2"}},
    {8664, {"INA", "INB", "OUTA", "OUTB"}},
};
}  // namespace

// Matches the whole name without regard to case and returns the lowest matching index, so
// "resistor" gives 2. Kind 0 is itself a valid result, for "NULL", so callers must test for -1 to
// detect failure.
int FindComponentKindByName(std::string_view name) {
  // An empty name is rejected at once; rows 113, 114 and 126 have empty names too, and the loop
  // skips them, so those kinds cannot be found by name.
  if (name.empty()) return -1;
  for (int k = 0; k < kComponentKindCount; ++k)
    if (ComponentKindTable[k].name[0] && platform::EqualsNoCase(name, ComponentKindTable[k].name))
      return k;
  return -1;
}

// Returns the row's own model type, or that of the row it refers to. Kind 66, BUFA, has definition
// type 58 and a null model, so the answer is "UGATE" from row 58. The result can still be null, as
// for the Battery row, and callers must allow for it.
const char* KindModelType(int kind) {
  if (kind < 0 || kind >= kComponentKindCount) return nullptr;
  const int base = ComponentKindTable[kind].definitionType;
  // Real definition types are in the thousands, so a positive value below the kind count can only
  // be a row index. Zero is excluded because rows such as 113 have no type and must keep their own
  // model, "UROM", rather than take that of row 0. One step is enough, as the rows referred to
  // hold real types.
  if (base > 0 && base < kComponentKindCount) kind = base;
  return ComponentKindTable[kind].modelType;
}

// Returns the field as stored and does not follow a reference: BUFA gives 58, not the 8410 of BUF.
// The 0 for a kind outside the table is also what some valid rows hold, so it does not prove that
// the kind is bad.
int KindDefinitionType(int kind) {
  if (kind < 0 || kind >= kComponentKindCount) return 0;
  return ComponentKindTable[kind].definitionType;
}

// Gives the fixed name of a pin, or an empty view if the type has no entry or its set is shorter.
// Type 8480 has two names, so pin 1 is "Cathode" and pin 2 is empty. The view refers to a string
// literal and stays valid for the life of the program.
std::string_view KindPinNameFromTable(int definitionType, int pin) {
  // The limit equals the length of PinNameSet::names and keeps the index inside that array.
  if (pin < 0 || pin >= 7) return {};
  // A null slot is replaced by an empty view before conversion, because building a string_view
  // from a null character pointer is undefined.
  for (const auto& set : kPinNames)
    if (set.type == definitionType) return set.names[pin] ? set.names[pin] : std::string_view{};
  return {};
}

// Looks at the kind's own row without following a reference to another kind. BUF3 therefore has
// kAttrPower, while BUF3A, whose list is empty, does not.
bool ComponentTypeHasAttr(int kind, int attributeId) {
  // Slots that a row does not fill are zero, so an id of 0 would match the padding and has to be
  // refused before the scan.
  if (kind < 0 || kind >= kComponentKindCount || attributeId <= 0) return false;
  for (uint8_t id : ComponentKindTable[kind].attributes)
    if (id == attributeId) return true;
  return false;
}

}  // namespace kv
