// Model records as the circuit build hands them to the engine: the model's
// type row, its own named values, and the simulator copy that the
// temperature passes rewrite and the loads read.
#pragma once

#include <cstdint>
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

// The LOT and DEV tolerance of one parameter (a model's, or a symbol's LOT),
// as an absolute deviation.
struct ToleranceRecord {
  double lot = 0.0;          // 0 when not given
  double dev = -1.0;         // -1 when not given
  uint8_t lotTrack = 255;    // tracking number 0-9, 255 when none
  uint8_t devTrack = 255;
  uint8_t lotDistribution = 0;  // 0 the analysis's, 1 GAUSS, 2 UNIFORM, 3 WCASE
  uint8_t devDistribution = 0;
  bool HasLot() const { return lot != 0.0; }
  bool HasDev() const { return dev >= 0.0; }
};

struct ModelRecord {
  int type = 0;
  std::string name;
  std::string partName;              // the part named in the model's messages
  std::vector<double> ownValues;     // named parameters as entered: the nominal values
  std::vector<double> values;        // simulator copy: named, then derived slots
  std::vector<unsigned char> written;  // 1 per named parameter the statement wrote
  const ModelRecord* akoParent = nullptr;
  // Monte Carlo: one tolerance per named parameter (empty without any); a
  // model whose parameters vary per device (DEV) is copied for every part
  // after the first, and each copy knows the model it was made from.
  std::vector<ToleranceRecord> tolerances;
  const ModelRecord* base = nullptr;
  std::vector<std::string> partNames;  // the parts that use this record, in build order
  bool HasTolerances() const { return !tolerances.empty(); }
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
