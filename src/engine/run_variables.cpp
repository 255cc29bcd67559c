/*
 * Maps a run variable's identifier to the address of the live double behind it, in the run values,
 * the engine state or the simulator options. Nothing is copied, so a write through the Gmin
 * pointer changes the option itself.
 */
#include "engine/run_variables.h"

#include "engine/engine_state.h"
#include "engine/sim_options.h"

namespace kv {

double* RunVariableStorage(RunVar v) {
  RunValues& R = gRunValues;
  EngineState& E = gEngine;
  switch (v) {
    case RunVar::Analysis: return &R.analysisNumber;
    case RunVar::DcInput1: return &R.dcSweepValue;
    case RunVar::TMin: return &R.timeRangeStart;
    case RunVar::TMax: return &R.timeRangeEnd;
    case RunVar::FMin: return &R.FMIN;
    case RunVar::FMax: return &R.FMAX;
    case RunVar::Gmin: return &gSimOptions.GMIN;
    case RunVar::Dt: return &E.TimeStep;
    case RunVar::Vt: return &E.ThermalVoltage;
    case RunVar::Temp: return &R.runTemperature;
    case RunVar::Time: return &E.SimTime;
    case RunVar::Freq: return &R.acFrequency;
    case RunVar::PowerGeneratedTotal: return &E.PowerGeneratedTotal;
    case RunVar::PowerDissipatedTotal: return &E.PowerDissipatedTotal;
    case RunVar::PowerStoredTotal: return &E.PowerStoredTotal;
    case RunVar::DcStart: return &R.dcSweepStart;
    case RunVar::DcEnd: return &R.dcSweepEnd;
    // These two have no storage; they leave the switch for the null return, so test the pointer
    // before dereferencing it.
    case RunVar::None:
    case RunVar::Count: break;
  }
  return nullptr;
}

}  // namespace kv
