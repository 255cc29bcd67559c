// Independent sources: the schematic's sine and pulse sources (SIN and PUL
// models), SPICE-form sources with a DC value and one waveform (PULSE, SIN,
// EXP, PWL, SFFM), and user sources that replay a sampled curve.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/device_lists.h"
#include "generated/model_slots.h"

namespace kv {

struct ModelRecord;

struct SineSourceRecord : DeviceRecord {
  int plusNode = 0, minusNode = 0, branch = 0;
  int sourceNode = 0;  // the node the ideal source drives (behind RS)
  const ModelRecord* model = nullptr;
  double value = 0.0, power = 0.0;
  int NumberBranches(int nextFree) override { branch = nextFree; return nextFree + 1; }
};

struct PulseSourceRecord : DeviceRecord {
  int plusNode = 0, minusNode = 0, branch = 0;
  const ModelRecord* model = nullptr;
  double value = 0.0, power = 0.0;
  int NumberBranches(int nextFree) override { branch = nextFree; return nextFree + 1; }
};

enum WaveKind : int { WaveDC = 0, WavePulse, WaveSin, WaveExp, WavePwl, WaveSffm };
constexpr int kKindVSpice = 30;  // component kind of a SPICE voltage source

struct PwlItem {
  enum Kind : int { Repeat = 1, EndRepeat = 2, Point = 3 };
  int kind = Point;
  double time = 0.0;
  std::string valueText;
  int repeatCount = 0;  // REPEAT only: the FOR count, -1 for FOREVER
};

struct SpiceSourceRecord : DeviceRecord {
  int plusNode = 0, minusNode = 0, branch = 0;
  int componentKind = kKindVSpice;
  int waveKind = WaveDC;
  double value = 0.0;
  double dcValue = 0.0, acMagnitude = 0.0, acPhase = 0.0;
  int dcGiven = 0;  // the statement gave a DC value
  double acValue[2] = {0.0, 0.0};  // a current source's current in the AC solution
  double power = 0.0;
  // Added to the value wherever it comes from: a transfer function raises
  // its input source by a small step this way.
  double perturbation = 0.0;
  // Waveform parameters in the order of the keyword; paramCount were given.
  double params[7] = {};
  int paramCount = 0;
  // PWL.
  double timeScale = 1.0, valueScale = 1.0;
  std::vector<PwlItem> items;
  std::vector<double> pointTimes, pointValues;

  bool IsVoltage() const { return componentKind == kKindVSpice; }
  int NumberBranches(int nextFree) override {
    if (!IsVoltage()) return nextFree;
    branch = nextFree;
    return nextFree + 1;
  }
};

struct UserSourceRecord : DeviceRecord {
  int plusNode = 0, minusNode = 0, branch = 0;
  // The user waveform file and the label of the waveform it replays.
  std::string fileName, label;
  double value = 0.0, power = 0.0;
  double perturbation = 0.0;  // added to the replayed value
  int committedIndex = 0, foundIndex = 0;
  std::vector<double> sampleX;
  std::vector<std::pair<double, double>> sampleY;
  int NumberBranches(int nextFree) override { branch = nextFree; return nextFree + 1; }
};

double SineWaveValue(double t, int mode, double offset, double frequency, double amplitude,
                     double tau, double period, double delay, double phase, double modIndex,
                     double modFrequency);
double PulseWaveValue(double t, double level0, double level1, double p1, double p2, double p3,
                      double p4, double p5);
double ExpWaveValue(double t, double v1, double v2, double td1, double tc1, double td2,
                    double tc2);
int PwlWaveValue(SpiceSourceRecord* source, double& value, double t);
int UpdateSpiceSourceValue(SpiceSourceRecord* source);
int ExpandPwlSource(SpiceSourceRecord* source, bool preview);
int ExpandPwlSources();
std::pair<double, double> EvalUserSourceValue(UserSourceRecord* source);
void SetupPulseTimes(SpiceSourceRecord* target, const double* corners);
int UpdateSourceValues();
int SetupSourceMatrix();
int LoadSources();
double MaxStepFromSources();
// The corners the periodic sources (pulses) put between tmin and tmax, each
// a time point the run lands on: a count for sizing the run, not a list.
double PeriodicSourceCornerCount(double tmin, double tmax);
void ResetUserSourcePositions();
void CommitUserSourcePositions();
double ClampAwayFromZero(double x);

// The source corners a transient run must land on (fills the time-point list
// for the sources; the missing SPICE parameters are given their defaults).
int InsertSourceTimePoints(double tmin, double tmax, double printInterval);
// After a point accepted at t: the corners of the periodic sources one
// period ahead of t.
int MarkSourceCorners(double t);

}  // namespace kv
