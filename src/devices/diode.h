// The junction diode: LEVEL 1 (SPICE2G6 equations) and LEVEL 2 (recombination
// current ISR/NR, high-injection roll-off IKF, two-slope breakdown).
#pragma once

#include "engine/device_lists.h"

namespace kv {

struct ModelRecord;

// D model slots: the named parameters in table order, then the derived
// values the temperature passes write.
enum DiodeSlot : int {
  DLEVEL = 0, DIS, DN, DISR, DNR, DIKF, DBV, DIBV, DNBV, DIBVL, DNBVL, DRS, DTT, DCJO, DVJ, DM,
  DFC, DEG, DXTI, DTIKF, DTBV1, DTBV2, DTRS1, DTRS2, DKF, DAF, DRL, DTMeasured, DTAbs,
  DTRelGlobal, DTRelLocal,
  kDiodeParameterCount,  // 31 named parameters
  DTemperature = 31, DVt = 32, DF1 = 33, DF2 = 34, DF3 = 35, DVcrit = 36,
  kDiodeSlotCount = 38
};

struct DiodeRecord : DeviceRecord {
  int anodeNode = 0;
  int cathodeNode = 0;
  int anodePrimeNode = 0;  // behind RS; equals anodeNode without RS
  ModelRecord* model = nullptr;
  int off = 0;
  double area = 1.0;
  double icVoltage = 0.0;
  double vd = 0.0;
  double cd = 0.0;
  double cdOut = 0.0;
  double gd = 0.0;
  double capd = 0.0;
  int condition = 0;
  double powerDissipated = 0.0;
  double powerStored = 0.0;
  double acCurrent[2] = {0.0, 0.0};

  void ResetRunState() override { acCurrent[0] = acCurrent[1] = 0.0; }
};

}  // namespace kv
