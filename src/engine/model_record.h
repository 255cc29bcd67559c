// Model records as the circuit build hands them to the engine: the model's
// type row, its own named values, and the simulator copy that the
// temperature passes rewrite and the loads read.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kv {

// A parameter that was not given holds this value; tests compare exactly.
constexpr double kUnsetValue = 1.232343e18;
inline bool IsUnset(double v) { return v == kUnsetValue; }

// Rows of the model-type table that the engine's families use.
enum ModelTypeRow : int {
  ModelOPA = 0, ModelD = 1, ModelNPN = 2, ModelNMOS = 3, ModelNJF = 4, ModelPUL = 5,
  ModelSIN = 6, ModelTRN = 7, ModelCORE = 8, ModelGASFET = 9, ModelVSWITCH = 10, ModelISWITCH = 11, ModelCAP = 12, ModelIND = 13, ModelRES = 14,
  ModelPNP = 15, ModelPMOS = 16, ModelPJF = 17, ModelNMOS4 = 32, ModelPMOS4 = 33,
  ModelNMOS5 = 34, ModelPMOS5 = 35, ModelNMOS8 = 36, ModelPMOS8 = 37, ModelLPNP = 38, kModelTypeCount = 39
};

struct ModelRecord {
  int type = 0;
  std::string name;
  std::string partName;              // the part named in the model's messages
  std::vector<double> ownValues;     // named parameters as entered
  std::vector<double> values;        // simulator copy: named, then derived slots
  std::vector<unsigned char> written;  // 1 per named parameter the statement wrote
  const ModelRecord* akoParent = nullptr;
};

// The analysis circuit's model lists, one per model-type row.
extern std::vector<std::unique_ptr<ModelRecord>> gModelLists[kModelTypeCount];

// Copies every model's named values into its simulator copy (derived slots
// keep their values) before a run's temperature passes.
void ApplyToleranceValues();
void ClearModelLists();

// The first model of a type row with a name (letter case ignored). A MOSFET
// model of the higher levels sits in the row of its level: asked for by the
// NMOS or PMOS row, those rows are searched too. `*row` becomes the row the
// model was found in.
ModelRecord* FindModelOfType(int type, const std::string& name, int* row = nullptr);

// Gives a named parameter (by its index in the type's table) a new value in
// every model of the type and name (letter case ignored), and in every model
// derived from one of them (AKO, at any depth) that does not give that
// parameter itself. Stepped parameters and DC sweeps of a model parameter
// write through it.
void WriteModelParameter(int type, const std::string& name, int index, double value);

}  // namespace kv
