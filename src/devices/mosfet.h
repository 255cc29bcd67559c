// The MOSFET of levels 1 to 3 (NMOS, PMOS): LEVEL 1 the Shichman-Hodges
// square law, LEVEL 2 the Grove-Frohman model with velocity saturation and
// subthreshold conduction, LEVEL 3 the semi-empirical short-channel model;
// bulk-junction diodes with depletion and transit-time charges, Meyer gate
// capacitances with overlaps, series resistances at all four terminals (RG,
// RD, RS, RB) and a fixed drain-source conductance RDS. Records of the BSIM
// levels share the list but have loads of their own.
#pragma once

#include "devices/semiconductor.h"
#include "engine/device_lists.h"
#include "generated/model_slots.h"

namespace kv {

struct ModelRecord;

// NMOS and PMOS model slots (levels 1-3): the named parameters are
// MOSModel's (generated from the model-type table). During preparation
// several of them change meaning: TOX holds the oxide capacitance per area,
// NSUB the doping in m^-3, NSS and NFS are per m^2, UO in m^2/Vs, FC the
// forward-bias corner FC x PB, and the resistances their conductances. For
// LEVEL 3, LAMBDA holds 2 epsSi / (q NSUB), UCRIT holds THETA, UEXP the
// static-feedback factor of ETA, UTRA holds KAPPA, and DELTA the
// narrow-width factor. The temperature passes derive these after them.
enum MosDerivedSlot : int {
  MosTemperature = MOSModel::kNamedCount, MosVt,
  MosType,             // +1 NMOS, -1 PMOS (written by the circuit build)
  MosFcCoefficient,    // FC itself, after its clamp (the FC slot holds the corner)
  MosVbi,              // flat-band voltage, then the built-in voltage
  MosDepletionFactor,  // sqrt(2 epsSi / (q NSUB)), the depletion width per sqrt(volt)
};
static_assert(MosDepletionFactor < MOSModel::kSlotCount);

// Per-instance values of the model preparation and the Meyer capacitance
// history of levels 1-3.
struct MosfetSizeParams {
  // Meyer half capacitances of the last load and of the last accepted point.
  double capgsHalf = 0.0, capgsHalfPrev = 0.0;
  double capgdHalf = 0.0, capgdHalfPrev = 0.0;
  double capgbHalf = 0.0, capgbHalfPrev = 0.0;
  // Below the depletion corner, each junction's depletion charge is
  // bottom x (1 - a^(1-MJ)) + side x (1 - a^(1-MJSW)) with a = 1 - v / PB:
  // the factors PB x CZ / (1 - M) of the drain and source junctions.
  double bottomChargeD = 0.0, sideChargeD = 0.0, bottomChargeS = 0.0, sideChargeS = 0.0;
  double tDepCap = 0.0;  // the corner FC x PB at the device temperature
  double tVbi = 0.0, tPhi = 0.0;
  double oxideCap = 0.0;  // COX x effective width x effective length
  double beta = 0.0;      // KP x effective width / effective length
  // A junction without bottom and sidewall capacitance holds no charge.
  bool chargelessJunction = false;
  // The bulk charges' polynomials beyond the corner.
  double f2d = 0.0, f3d = 0.0, f4d = 0.0, f2s = 0.0, f3s = 0.0, f4s = 0.0;
};

struct MosfetRecord : DeviceRecord {
  // What every load reads and writes lies together, ahead of what it seldom
  // or never reads: a load pass walks all records, which do not stay in the
  // processor's first-level cache from one pass to the next.
  ModelRecord* model = nullptr;
  int gateNode = 0, drainNode = 0, sourceNode = 0, bulkNode = 0;
  // Behind RG, RD, RS and RB; equal to the terminals without them.
  int gatePrimeNode = 0, drainPrimeNode = 0, sourcePrimeNode = 0, bulkPrimeNode = 0;
  int level = 1;  // the model's LEVEL; 4 and above are BSIM records
  int off = 0;
  int signFlipCount = 0;  // damping of a drain-source voltage that reverses
  Condition condition = Condition::None;
  double drainConductance = 0.0, sourceConductance = 0.0;
  double gateConductance = 0.0, bulkConductance = 0.0;
  double rdsConductance = 0.0;  // the fixed drain-source conductance (RDS) of the M devices
  double vdsat = 0.0, von = 0.0;  // with the type sign ("VDSAT", "VTH")
  double mode = 1.0;              // +1 normal (vds >= 0), -1 inverse
  double vbs = 0.0, vgs = 0.0, vds = 0.0, vbd = 0.0;
  double vgsPrev = 0.0, vbsPrev = 0.0, vdsPrev = 0.0;
  double cd = 0.0;  // mode x drain current - cbd
  double cbs = 0.0, cbd = 0.0;
  double gm = 0.0, gds = 0.0, gmbs = 0.0, gbd = 0.0, gbs = 0.0;
  double capgb = 0.0, capgd = 0.0, capgs = 0.0;  // overlaps included
  double cgsOverlap = 0.0, cgdOverlap = 0.0, cgbOverlap = 0.0;
  double capbd = 0.0, capbs = 0.0;
  double sourceVcrit = 0.0, drainVcrit = 0.0;
  double czbd = 0.0, czbs = 0.0, czbdsw = 0.0, czbssw = 0.0;
  double vt = 0.0;  // N x kT/q of the bulk junctions
  double sourceSatCur = 0.0, drainSatCur = 0.0;
  double powerDissipated = 0.0, powerStored = 0.0;
  // Terminal currents; each is followed by the imaginary part an AC
  // solution gives it.
  double igOut = 0.0, igOutImag = 0.0;
  double idOut = 0.0, idOutImag = 0.0;
  double isOut = 0.0, isOutImag = 0.0;
  double ibOut = 0.0, ibOutImag = 0.0;
  double idOut2 = 0.0;
  MosfetSizeParams sizeParams;
  // The voltages one accepted point earlier (the predictor's).
  double vgsPrev2 = 0.0, vbsPrev2 = 0.0, vdsPrev2 = 0.0;

  double icVds = 0.0, icVgs = 0.0, icVbs = 0.0;
  double tVto = 0.0;
  // The total drain current of the last failed drain-current test.
  double failedChargeCurrent = 0.0;
  double leff = 0.0, weff = 0.0;

  // Geometry: the working values of a run, and the part's own values the
  // model preparation restores them from before every run.
  double multiplier = 1.0;  // M
  double L = 0.0, W = 0.0;
  int lGiven = 0, wGiven = 0;
  double AD = 0.0, AS = 0.0, PD = 0.0, PS = 0.0;
  double NRD = 1.0, NRS = 1.0, NRG = 0.0, NRB = 0.0;
  double partL = 0.0, partW = 0.0;
  int partLGiven = 0, partWGiven = 0;
  double partAD = 0.0, partAS = 0.0, partPD = 0.0, partPS = 0.0;

  // A run starts with no accepted point to predict from; a change of
  // temperature during a run (a sweep of TEMP, of a model parameter or of a
  // symbol) keeps the voltages the sweep accepted last.
  void ResetRunState() override {
    igOut = igOutImag = idOut = idOutImag = isOut = isOutImag = ibOut = ibOutImag = idOut2 = 0.0;
    vbsPrev = vgsPrev = vdsPrev = vbsPrev2 = vgsPrev2 = vdsPrev2 = 0.0;
  }
};

// ---- the channel (mosfet_channel.cpp) ----

// The drain current of LEVEL 2 or 3 at the limited voltages, in the frame
// of the device's type (n-channel signs); the record's `mode` picks the
// normal or the inverse operands. Writes gm, gds, gmbs, von, vdsat (with the
// type sign) and the condition into the record and returns the drain
// current. LEVEL 1 and the Meyer capacitances: devices/mosfet_channel.h.
double MosfetDrainCurrentLevel2(MosfetRecord* m, double vgs, double vgd, double vds, double vbd,
                                double vbs);
double MosfetDrainCurrentLevel3(MosfetRecord* m, double vgs, double vgd, double vds, double vbd,
                                double vbs);

// ---- preparation (mosfet_temperature.cpp) ----

// A square root of a temperature-adjusted potential: a potential that is not
// positive gives 0.001, and one that went negative is reported once per
// model through the warning hook with the temperature in Celsius.
double SqrtWithTempWarning(const ModelRecord* model, double x, double kelvin);

// The SPICE3 temperature laws of the bulk junctions, from the measurement
// temperature to the operating one (degrees Celsius): thermal voltages,
// band gaps, the potentials' temperature terms and the factor of the
// saturation currents.
struct JunctionLaws {
  double tn = 0, tt = 0, vt = 0, fact1 = 0, fact2 = 0, egfet1 = 0, egfet = 0;
  double pbfact1 = 0, pbfact = 0, saturation = 1;
};
JunctionLaws JunctionLawsAt(double tMeasured, double tOp);
// Moves a junction potential to the operating temperature; returns the
// factor its zero-bias capacitances take.
double AdjustJunction(double& potential, double grading, const JunctionLaws& t);
// An instance's junction saturation currents (by area and perimeter when JS
// and both areas are given, else IS), critical voltages and zero-bias
// capacitances (CBD, CBS or by area; sidewalls by perimeter), for all its M
// devices: the areas and perimeters are M times the part's already, IS, CBD
// and CBS are taken M times.
void SetJunctionValues(MosfetRecord& m, double js, double jssw, double is, double cbd, double cbs,
                       double cj, double cjsw, double vt);

int MosfetModelTemperature(double T);
int MosfetDeviceTemperature(double T);

}  // namespace kv
