// The junction field-effect transistor (NJF, PJF): the Shichman-Hodges
// square law with channel-length modulation in normal and inverse mode, two
// gate diodes, and depletion gate charges graded by M.
#pragma once

#include "devices/gate_junction_fet.h"
#include "generated/model_slots.h"

namespace kv {

// NJF and PJF model slots: the named parameters are JFETModel's (generated
// from the model-type table); the temperature passes derive the
// GateJunctionDerivedSlot values after them.
static_assert(JFETModel::kNamedCount + kGateJunctionDerivedCount <= JFETModel::kSlotCount);

struct JfetRecord : GateJunctionFetRecord {};

}  // namespace kv
