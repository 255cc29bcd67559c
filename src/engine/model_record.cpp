/*
 * Keeps the models in one owning list per type and finds them by name, ignoring case. A parameter
 * write reaches both a model's own and its working values and passes down to derived models, so it
 * survives the next reset of working values from own ones.
 */
#include "engine/model_record.h"

#include <algorithm>

#include "core/text_helpers.h"

namespace kv {

std::vector<std::unique_ptr<ModelRecord>> gModelLists[kModelTypeCount];

void ApplyToleranceValues() {
  for (auto& list : gModelLists)
    for (auto& m : list) {
      // Only grows: working entries beyond the own values keep their contents.
      if (m->values.size() < m->ownValues.size()) m->values.resize(m->ownValues.size(), 0.0);
      std::copy(m->ownValues.begin(), m->ownValues.end(), m->values.begin());
    }
}

namespace {

// Recurses down the derivation chain; a derived model that wrote the index itself also shields the
// models derived from it.
void WriteInto(ModelRecord& model, size_t index, double value) {
  if (index < model.ownValues.size()) model.ownValues[index] = value;
  if (index < model.values.size()) model.values[index] = value;
  // A derived model inherits what it does not write itself.
  for (auto& derived : gModelLists[model.type])
    if (derived->akoParent == &model && !(index < derived->written.size() && derived->written[index]))
      WriteInto(*derived, index, value);
}

}  // namespace

void WriteModelParameter(int type, const std::string& name, int index, double value) {
  if (type < 0 || type >= kModelTypeCount || index < 0) return;
  for (auto& m : gModelLists[type])
    if (EqualsNoCase(m->name.c_str(), name.c_str())) WriteInto(*m, size_t(index), value);
}

// The requested type's list is searched first, so it wins over a same-named model in the added
// lists. On failure `row` stays untouched.
ModelRecord* FindModelOfType(int type, const std::string& name, int* row) {
  if (type < 0 || type >= kModelTypeCount) return nullptr;
  std::vector<int> rows = {type};
  if (type == ModelNMOS) rows.insert(rows.end(), {ModelNMOS4, ModelNMOS5, ModelNMOS8});
  if (type == ModelPMOS) rows.insert(rows.end(), {ModelPMOS4, ModelPMOS5, ModelPMOS8});
  for (int r : rows)
    for (auto& m : gModelLists[r])
      if (EqualsNoCase(m->name.c_str(), name.c_str())) {
        if (row) *row = r;
        return m.get();
      }
  return nullptr;
}

void ClearModelLists() {
  for (auto& list : gModelLists) list.clear();
}

}  // namespace kv
