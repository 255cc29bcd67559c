/*
 * Supplies what is particular to the JFET to the load, AC and setup templates shared by the
 * gate-junction transistors. The templates take the Jfet struct as a parameter and reach the
 * channel equation, gate charges, model slots and failure kinds through it. The temperature
 * functions prepare the model values, including the derived slots, that those calls read later, so
 * they must run before a load.
 */
#include "devices/jfet.h"

#include "devices/gate_junction_fet_load.h"

namespace kv {

namespace {

constexpr int kJfetModelRows[] = {ModelNJF, ModelPJF};

// Shichman-Hodges drain current with channel-length modulation; inverse
// mode (vds < 0) exchanges the roles of drain and source.
FetChannelCurrent JfetChannel(double vgs, double vgd, double vto, double beta, double lambda) {
  FetChannelCurrent c;
  // In both modes gm is the derivative by vgs at constant vds, and gds the derivative by vds at
  // constant vgs.
  const double vds = vgs - vgd;
  if (vds >= 0.0) {
    const double vgst = vgs - vto;
    if (vgst <= 0.0) return c;
    const double betap = beta * (1.0 + lambda * vds);
    // With vto = -2, beta = 1e-3 and lambda = 0, vgs = 0 and vgd = -5 give vds = 5 and vgst = 2:
    // saturated, 4 mA, gm = 4 mS. With vgd = -1, vds is 1 and the linear branch gives 1e-3 * 1 *
    // (4 - 1) = 3 mA. At vgst = vds both formulas agree.
    if (vgst <= vds) {
      c.cdrain = betap * vgst * vgst;
      c.gm = 2.0 * betap * vgst;
      c.gds = lambda * beta * vgst * vgst;
      c.condition = Condition::Saturated;
    } else {
      c.cdrain = betap * vds * (2.0 * vgst - vds);
      c.gm = 2.0 * betap * vds;
      c.gds = 2.0 * betap * (vgst - vds) + lambda * beta * vds * (2.0 * vgst - vds);
      c.condition = Condition::Linear;
    }
  } else {
    const double vgdt = vgd - vto;
    if (vgdt <= 0.0) return c;
    // Here vds is negative, so the minus sign makes the factor grow with the size of vds, as it
    // does in normal mode.
    const double betap = beta * (1.0 - lambda * vds);
    if (vgdt <= -vds) {
      c.cdrain = -betap * vgdt * vgdt;
      c.gm = -2.0 * betap * vgdt;
      // At constant vgs a rise of vds lowers vgd by the same amount, which contributes -gm. Since
      // gm is negative here, gds comes out positive. Exchanging vgs and vgd in the saturated
      // example gives -4 mA, gm = -4 mS and gds = 4 mS.
      c.gds = lambda * beta * vgdt * vgdt - c.gm;
      c.condition = Condition::Saturated;
    } else {
      c.cdrain = betap * vds * (vds + 2.0 * vgdt);
      c.gm = 2.0 * betap * vds;
      c.gds = 2.0 * betap * vgdt - lambda * beta * vds * (vds + 2.0 * vgdt);
      c.condition = Condition::Linear;
    }
  }
  return c;
}

struct Jfet {
  using Record = JfetRecord;
  static constexpr DeviceListId kList = JfetList;
  static constexpr LoadSlot kSlot = SlotJfets;
  static constexpr int kStates = 2;  // the gate-source and gate-drain charges
  static constexpr GateJunctionSlots kSlots = GateJunctionSlotsOf(
      {.vto = JFETModel::VTO, .beta = JFETModel::BETA, .is = JFETModel::IS,
       .rd = JFETModel::RD, .rs = JFETModel::RS,
       .cgd = JFETModel::CGD, .cgs = JFETModel::CGS, .grading = JFETModel::M,
       .potential = JFETModel::PB, .fc = JFETModel::FC, .vtotc = JFETModel::VTOTC,
       .betatce = JFETModel::BETATCE, .xti = JFETModel::XTI, .af = JFETModel::AF,
       .tMeasured = JFETModel::T_MEASURED},
      JFETModel::kNamedCount);
  static constexpr bool kCurrentsFromTotals = false;
  static constexpr FailureKind kJunctionFailure = FailureKind::JfetJunction;
  static constexpr FailureKind kGateFailure = FailureKind::JfetGateCurrent;
  static constexpr FailureKind kDrainFailure = FailureKind::JfetDrainCurrent;

  // Reads a derived slot, so the value is valid only after the temperature passes have filled it.
  static double EmissionVoltage(const double* m) { return m[kSlots.vt]; }
  // Beta arrives as an argument and is not read from the model, whereas the threshold and lambda
  // come from the model's slots.
  static FetChannelCurrent Channel(const double* m, double beta, double vgs, double vgd) {
    return JfetChannel(vgs, vgd, m[JFETModel::VTO], beta, m[JFETModel::LAMBDA]);
  }
  static void GateCharges(const JunctionLoadPlan&, const Record& j, const double* m, int s,
                          double vgs, double vgd, double& capgs, double& capgd) {
    DepletionGateCharges<Jfet>(j, m, s, vgs, vgd, capgs, capgd);
  }
};

// The temperature argument is ignored: this pass prepares only the model constants, for both
// polarities.
int JfetModelTemperature(double) {
  for (int row : kJfetModelRows)
    for (auto& model : gModelLists[row]) GateJunctionModelConstants(model->values.data(), Jfet::kSlots);
  return 0;
}

int JfetDeviceTemperature(double T) {
  for (int row : kJfetModelRows)
    for (auto& model : gModelLists[row]) {
      // The gate diodes' band gap is that of silicon, their emission
      // coefficient 1.
      GateJunctionDeviceTemperature(model.get(), T, Jfet::kSlots, 1.11, 1.0);
      ClampConductances(model->values.data(), {JFETModel::RD, JFETModel::RS});
    }
  return 0;
}

// The family table repeats the length of this list as a number, so the two must change together.
constexpr FailureKind kJfetFailures[] = {Jfet::kJunctionFailure, Jfet::kGateFailure,
                                         Jfet::kDrainFailure};

}  // namespace

// A const object at namespace scope is local to its source file by default; extern makes it
// visible to others.
extern const DeviceFamily kJfetFamily = {
    .name = "JFETs",
    .slot = Jfet::kSlot,
    .list = Jfet::kList,
    .stateBlock = StateBlock::Jfets,
    .statesPerDevice = Jfet::kStates,
    .truncationStateCount = 2,
    .setup = SetupGateJunctionFets<Jfet>,
    .load = LoadGateJunctionFets<Jfet>,
    .acLoad = LoadAcGateJunctionFets<Jfet>,
    .acLoadPosition = AcJfets,
    .acCurrentPosition = AcCurJfets,
    .modelTemperature = JfetModelTemperature,
    .deviceTemperature = JfetDeviceTemperature,
    .failureKinds = kJfetFailures,
    .failureKindCount = 3,
    .presentValues = GateJunctionFetPresentValues<Jfet>,
};

}  // namespace kv
