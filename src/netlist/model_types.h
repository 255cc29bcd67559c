// Model types: the 39 kinds of SPICE model the simulator knows, their ordered
// parameter tables, range checks, and one model's set of values.
#pragma once

#include <cstdint>

#include "engine/model_record.h"  // the unset value and the row count the engine shares

namespace kv {

class CDraw;



// A numeric model value of exactly this means "not given"; device models test
// for it to apply their own computed defaults. Written back as "undefined".
constexpr double kModelUnset = kUnsetValue;

// Rows of ModelTypeTable that code refers to by number (kModelTypeCount, 39,
// comes with the engine's row names).
enum : int {
  kModelOPA = 0, kModelD = 1, kModelNPN = 2, kModelNMOS = 3, kModelNJF = 4,
  kModelPUL = 5, kModelSIN = 6, kModelTRN = 7, kModelCORE = 8, kModelGASFET = 9,
  kModelVSWITCH = 10, kModelISWITCH = 11, kModelCAP = 12, kModelIND = 13,
  kModelRES = 14, kModelPNP = 15, kModelPMOS = 16, kModelPJF = 17,
  kModelDOUTPUT = 18, kModelDINPUT = 19, kModelUADC = 20, kModelUDAC = 21,
  kModelUGATE = 22, kModelUTGATE = 23, kModelUEFF = 24, kModelUGFF = 25,
  kModelUDLY = 26, kModelUPLD = 27, kModelUROM = 28, kModelURAM = 29,
  kModelUBGT = 30, kModelUIO = 31, kModelNMOS4 = 32, kModelPMOS4 = 33,
  kModelNMOS5 = 34, kModelPMOS5 = 35, kModelNMOS8 = 36, kModelPMOS8 = 37,
  kModelLPNP = 38,
};

enum ModelParamKindCode : uint8_t { kParamNumber = 1, kParamState = 2, kParamText = 3 };

// Parameter flags.
enum : uint16_t {
  kParamWritten = 0x01,       // may appear in written .MODEL text
  kParamSpice2G = 0x02,       // accepted by SPICE 2G on export
  kParamPSpice = 0x04,        // accepted by PSpice on export (and SPICE3)
  kParamSpice3 = 0x08,        // accepted by SPICE3 on export
  kParamAlwaysWritten = 0x10, // written even when equal to its default
  kParamReciprocal = 0x20,    // the simulator uses 1/value
};

// Texts held in the record itself: the table is constant data with no
// pointer to relocate when the program starts.
struct ModelParamDef {
  char name[14];            // at most 13 characters
  char defaultText[14];     // text default (kind 3), else empty
  uint8_t kind;             // ModelParamKindCode
  char check;               // '+', 'G', '1', '3', 'L', 'D', or 'A' for none
  uint16_t flags;
  double defaultValue;      // numeric default; for a state parameter its character code
};

struct ModelTypeInfo {
  int shownCount;
  int namedCount;
  int valueSlots;
  int componentKind;        // row of ComponentKindTable
  const ModelParamDef* params;
  int temperatureIndex;     // index of T_MEASURED, 0 when the type has none
  const char* typeName;
  int domain;               // 0 analog, 1 digital, 2 interface
  int firstHelpText;        // string id of parameter 0's description
  int unsetAsMinusOne;
  int displayNameId;        // string id of the display name, 0 for none
};

// The 39 rows: constant data made from the type data when the program is
// built (state defaults as character codes, text defaults in place).
const ModelTypeInfo* ModelTypeTable();
inline const ModelTypeInfo& ModelType(int row) { return ModelTypeTable()[row]; }

int FindModelType(const char* typeName);          // exact, case-sensitive; "R" gives RES
int FindModelTypeOfLine(const char* text);        // first word of text
int FindModelParameter(int row, const char* name);
// 1 when a new value of a model parameter changes the structure of the
// circuit's equations (a series resistance's internal node comes or goes, a
// level with other terminals, a line's length in sections), so a built
// circuit cannot take it in place; also for a parameter that is no plain
// number. deviceFlag: the LEVEL of a diode or GaAsFET counts too.
int NeedsRebuildForParamChange(int row, int paramIndex, bool deviceFlag, double newValue, double oldValue);// case-insensitive, with aliases
char* GetModelParamName(char* buffer, int row, int index);

// One 8-byte model value: a double for numeric parameters, the state
// character in the first byte, or a heap text for text parameters.
union ModelSlot {
  double number;
  char state;
  char* text;
};

// Range check of one parameter value. Reports through the netlist message
// hook (with the statement's scope and text) when view is not null; returns
// 0 or 15055. dialogApplying relaxes the BSIM LEVEL rule while the attribute
// dialog applies a change to a part.
int CheckModelParam(CDraw* view, int scope, int index, int row, ModelSlot value,
                    const char* statement, int strict, bool dialogApplying = false);

// Like CheckModelParam, but returns the message id and its text instead of
// reporting (0 when the value passes).
int CheckModelParamText(int index, int row, ModelSlot value, int strict,
                        bool dialogApplying, char* text, int textSize);

char* FormatParamNumber(char* buffer, double value);
char* FormatModelParamValue(char* buffer, const ModelSlot* values, int index, int row);

// One model of one type as the netlist resolves it from a .MODEL statement
// (with tolerances and the typed texts); the circuit build copies its values
// into the engine's ModelRecord. Kind word = row + 100.
struct NetlistModelRecord {
  NetlistModelRecord* next = nullptr;
  NetlistModelRecord* prev = nullptr;
  int kind = 0;
  char* name = nullptr;             // qualified with its scope
  int entry = -1;                   // ModelTable entry, -1 for a default model
  NetlistModelRecord* master = nullptr;    // shared record of a private copy
  double* nominal = nullptr;        // named-count values as parsed (shared with master)
  ModelSlot* values = nullptr;      // value-slots working values
  int hasTolerances = 0;
  ToleranceRecord* tolerances = nullptr;  // analog types only (shared with master)
  void* attachments[3] = {nullptr, nullptr, nullptr};
  char** texts = nullptr;           // parameters as typed, when asked for
  int row = -1;

  ModelSlot* AllocParameters(int row);
  void FillDefaults(int row, int tableDefaults);
  void CopyParametersFrom(const NetlistModelRecord& other, int row, int fromNominal);
  void Free();
};

int CopyModelParameters(ModelSlot* destination, const ModelSlot* source, int count, int row);

// Heap text helpers used by the model code (malloc/free, never EmptyString).
char* DupModelText(const char* text);

}  // namespace kv
