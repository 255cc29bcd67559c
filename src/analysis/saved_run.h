// The saved-run data file: with the Run Options "Save" every stored point of
// a run (its abscissa, the solution, the digital states, the integration
// states and what the devices store for output) goes into one fixed-length
// record of a binary file beside the circuit ("TSA", "ASA", "DSA"); with
// "Retrieve" the drivers read the records back instead of solving, so the
// curves of the saved run are drawn again without a simulation.
//
// File: the common binary header (kind "TSA"/"ASA"/"DSA", version
// 0x70000, its last word the records' layout word), the record kind (1 voltages and currents only, 2 complete), the
// equation count, the AC noise flag, then records of L doubles up to the
// end. A record holds the abscissa, the point-kind word, the solution, the
// digital states, the integration states, the power totals, then the
// devices family by family (transistors, diodes, passive parts, sources);
// nothing else. What the curves read besides is worked out again from it
// on Retrieve: the AC currents of the passive parts and sources, the noise,
// the inductors' fluxes.
#pragma once

#include <string>

namespace kv {

class AnalysisRunHost;

// The Run Options of an analysis (option word bits 8-9).
enum RunOptionsMode : int { kRunNormal = 0, kRunSave = 1, kRunRetrieve = 2 };
// Record kinds.
constexpr int kRecordVoltagesAndCurrents = 1, kRecordComplete = 2;
constexpr int kSavedRunVersion = 0x70000;

// "TSA", "ASA" or "DSA".
std::string SavedRunKind(int analysis);

// Opens the file of a run as its host's options say: mode Save writes its
// header with the record kind asked for (into a temporary that takes the
// file's place when the run ends), Retrieve reads and checks it (another
// circuit size, record layout, record kind or noise setting is refused as
// obsolete, 5360; outside probe runs a voltages-and-currents file serves
// only AC, 5361; a file without a single whole record is refused as
// damaged; a voltages-and-currents file refuses a curve that
// reads a value only a complete record holds, a power or a charge, 5362).
// A probe run refuses a stale file or one that does
// not fit without a message (SavedRunRefused then tells it). Normal does
// nothing. 0, 15055 after a refusal or a file error (reported with the
// file's name), or 15002.
int OpenStateFile(AnalysisRunHost& host, int analysis, bool noise);
// True when the last Retrieve of a probe run was refused without a message.
bool SavedRunRefused();
// The record kind of a saved-run file that fits the circuit as now built
// (its kind text, version, record kind, equation count, noise flag and a
// whole number of records), else 0.
int SavedRunFileKind(const std::string& path, int analysis, bool noise);
// True while the present run reads (or writes) the file.
bool StateFileRetrieving();
bool StateFileSaving();
// After a stored point of a Save run: the point is written when its
// point-kind word is not 0 (an extra point of a transient run, taken when
// the digital states changed on an accept), or its point counter is a
// multiple of the "Save every" count, or it is forced; else it is kept as
// the pending point. 0 or 16028 (the file is then closed).
int WriteStateStep(double abscissa, int pointCounter, bool force = false);
// At the end of a run (and of each inner DC sweep): the pending point.
int FlushStateStep();
// The order of the abscissas within one run of a file. The file does not
// mark where a run ends: the next begins where they turn back (a list
// starts again at its first value).
enum class ReplayOrder { kRising, kFalling, kList };
// Before each run of a replay: the records the previous run's saved run
// holds past the end it asked for are passed over (a file saved over a
// longer range), so every run reads its own.
void BeginReplayRun(ReplayOrder order);
// Reads the next record of the run into the engine (solution, digital
// states, states, device outputs) with its abscissa and its point-kind
// word; false at the end of the file, at a record cut short, or at the
// first record of the file's next run (kept for it), which end the
// replay of the run.
bool ReadStateStep(double* abscissa, int* pointKind);
// True when a replayed abscissa has reached the end of its range.
bool ReachedSweepEnd(double abscissa, double start, double end);
// A replay whose file ended before its run did (a file cut short, or saved
// over a shorter range or fewer runs): the run's error, naming the file,
// the last abscissa read and the run's end. 15055.
int ReportSavedRunEnded(double lastAbscissa, double end);
// At the end of a run; a Save run's data take the place of the file. 0, or
// the error that kept them from it (the file is then as it was).
int CloseStateFile();

// The saved data of a circuit can no longer be trusted: the circuit changed
// since the data were saved, the circuit file is newer than the data file,
// or one of their times cannot be read (a missing circuit file is no
// reason).
bool IsStateFileStale(bool circuitChanged, const std::string& circuitPath, const std::string& dataPath);

}  // namespace kv
