#include "engine/model_record.h"

#include <algorithm>

namespace kv {

std::vector<std::unique_ptr<ModelRecord>> gModelLists[kModelTypeCount];

void ApplyToleranceValues() {
  for (auto& list : gModelLists)
    for (auto& m : list) {
      if (m->values.size() < m->ownValues.size()) m->values.resize(m->ownValues.size(), 0.0);
      std::copy(m->ownValues.begin(), m->ownValues.end(), m->values.begin());
    }
}

void ClearModelLists() {
  for (auto& list : gModelLists) list.clear();
}

}  // namespace kv
