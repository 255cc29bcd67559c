#include "analysis/saved_run.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "analysis/run_expressions.h"
#include "analysis/run_host.h"
#include "core/bin_file.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "devices/capacitor.h"
#include "devices/dependent_source.h"
#include "devices/device_quantities.h"
#include "devices/diode.h"
#include "devices/independent_source.h"
#include "devices/inductor.h"
#include "devices/resistor.h"
#include "digital/digital_netlist.h"
#include "engine/ac_solution.h"
#include "engine/device_lists.h"
#include "engine/engine_state.h"
#include "platform/files.h"

namespace kv {

namespace {

constexpr int kMsgObsolete = 5360;
constexpr int kMsgVoltagesAndCurrentsOnly = 5361;
constexpr int kMsgNotInVoltagesAndCurrents = 5362;
constexpr int kMsgBadFormat = 15009;
constexpr int kMsgNoMemory = 15002;
constexpr int kMsgWriteError = 16028;
constexpr int kMsgReported = 15055;
constexpr int kHeaderBytes = kBinHeaderSize + 12;  // the common header and three words

enum PackMode { kUnpack = 0, kPack = 1, kSizeOnly = 2, kCollect = 3 };

struct SavedRunState {
  CBinFile file;
  std::string path;
  bool active = false;
  int mode = kRunNormal;
  int analysis = 0;
  int kind = kRecordComplete;
  int noise = 0;
  int saveEvery = 1;
  std::vector<double> record;
  // A point the save-every rule passed over: written at the run's end.
  bool pending = false;
  double pendingAbscissa = 0.0;
  std::vector<double> pendingRecord;
  bool ended = false;
  bool refused = false;  // a probe run's Retrieve was refused without a message
};

SavedRunState& State() {
  static SavedRunState s;
  return s;
}

// One pass over the record layout: the engine's values into the record
// (pack), back (unpack), or only counted.
class Packer {
 public:
  Packer(std::vector<double>& record, int mode, std::vector<const double*>* collected = nullptr)
      : record_(record), mode_(mode), collected_(collected) {}
  void Value(double& v) {
    if (mode_ == kPack) record_[index_] = v;
    else if (mode_ == kUnpack) v = record_[index_];
    else if (mode_ == kCollect) collected_->push_back(&v);
    ++index_;
  }
  void Values(double* v, size_t n) {
    for (size_t i = 0; i < n; ++i) Value(v[i]);
  }
  void Optional(double* v, size_t n) {
    if (v) Values(v, n);
  }
  // The digital states as raw bytes, padded to whole doubles.
  void States(DigitalState* states, size_t n) {
    const size_t bytes = 2 * n, doubles = (bytes + 7) / 8;
    if (mode_ == kPack || mode_ == kUnpack) {
      std::vector<uint8_t> raw(doubles * 8, 0);
      if (mode_ == kPack) {
        for (size_t i = 0; i < n; ++i) raw[2 * i] = uint8_t(states[i]), raw[2 * i + 1] = uint8_t(states[i] >> 8);
        std::memcpy(&record_[index_], raw.data(), raw.size());
      } else {
        std::memcpy(raw.data(), &record_[index_], raw.size());
        for (size_t i = 0; i < n; ++i) states[i] = DigitalState(raw[2 * i] | (raw[2 * i + 1] << 8));
      }
    }
    index_ += doubles;
  }
  size_t Size() const { return index_; }

 private:
  std::vector<double>& record_;
  int mode_;
  std::vector<const double*>* collected_;
  size_t index_ = 0;
};

// What every device stores for the expressions: its terminal currents (with
// their imaginary parts in AC), its own current or output, and in a
// complete record its capacitances, powers, resistance, inductance and flux.
void PackDevice(Packer& p, DeviceRecord* d, bool ac, bool complete) {
  const size_t parts = ac ? 2 : 1;
  for (char pin : {'G', 'D', 'S', 'B', 'C', 'E'}) p.Optional(TerminalCurrent(d, pin), parts);
  if (auto* r = dynamic_cast<ResistorRecord*>(d)) {
    p.Value(r->resistance);
    if (complete) p.Value(r->power);
  } else if (auto* x = dynamic_cast<DiodeRecord*>(d)) {
    p.Value(x->cd);
    if (ac) p.Values(x->acCurrent, 2);
  } else if (auto* c = dynamic_cast<CapacitorRecord*>(d)) {
    if (ac) p.Values(c->acCurrent, 2);
  } else if (auto* s = dynamic_cast<SpiceSourceRecord*>(d)) {
    p.Value(s->value);
    if (ac) p.Values(s->acValue, 2);
  } else if (auto* e = dynamic_cast<DependentSourceRecord*>(d)) {
    p.Value(e->output);
    if (ac) p.Value(e->outputImag);
  } else if (auto* l = dynamic_cast<InductorRecord*>(d); l && complete) {
    p.Value(l->inductance);
    p.Value(l->flux);
  }
  if (!complete) return;
  if (!dynamic_cast<ResistorRecord*>(d))
    for (char term : {'G', 'D', 'S'}) p.Optional(DevicePower(d, term), 1);
  for (const char* pair : {"", "GS", "GD", "GB", "BD", "BS", "BE", "BC", "CS"}) p.Optional(PinCapacitance(d, pair[0], pair[0] ? pair[1] : 0), 1);
}

size_t PackAnalysisState(std::vector<double>& record, int mode, double* abscissa, int* pointCounter, int kind,
                         int analysis, int noise, std::vector<const double*>* collected = nullptr) {
  EngineState& E = gEngine;
  Packer p(record, mode, collected);
  p.Value(*abscissa);
  double pointKind = 0.0;
  p.Value(pointKind);
  // The run's count of the point, which decides whether it is drawn.
  double counter = pointCounter ? *pointCounter : 0;
  p.Value(counter);
  if (pointCounter && mode == kUnpack) *pointCounter = int(counter);
  const bool ac = analysis == 1;
  if (ac) {
    // The complex solution from equation 1, real and imaginary parts.
    const size_t entries = 2 * (size_t(NumberSimulatorNodes()) + 1);
    if (gAc.AcSolution.size() != entries) gAc.AcSolution.assign(entries, 0.0);
    p.Values(gAc.AcSolution.data() + 2, entries - 2);
  } else if (E.Solution.size() > 1) {
    p.Values(E.Solution.data() + 1, std::min(size_t(E.MatrixSize), E.Solution.size() - 1));
  }
  if (gDigital.exists && gDigital.nodeState.size() > 1)
    p.States(gDigital.nodeState.data() + 1, std::min(size_t(gDigital.nodeCount), gDigital.nodeState.size() - 1));
  const bool complete = kind == kRecordComplete;
  for (int s = 0; s < E.StateCount; ++s) {
    if (size_t(4 * s) < E.StateCurrents.size()) p.Value(E.StateCurrents[size_t(4 * s)]);
    if (complete && size_t(4 * s) < E.StateCharges.size()) p.Value(E.StateCharges[size_t(4 * s)]);
  }
  if (complete) {
    p.Value(E.PowerGeneratedTotal);
    p.Value(E.PowerDissipatedTotal);
    p.Value(E.PowerStoredTotal);
  }
  for (auto& list : DeviceListTable)
    for (DeviceRecord* d = list.head; d; d = d->next) PackDevice(p, d, ac, complete);
  if (ac && noise) {
    double output = 0.0, input = 0.0;
    if (mode == kPack) GetRunNoise(&output, &input);
    p.Value(output);
    p.Value(input);
    if (mode == kUnpack) SetRunNoise(output, input);
  }
  return p.Size();
}

// Doubles as the file holds them: little-endian, whatever the machine.
void ToFileBytes(const std::vector<double>& record, std::vector<uint8_t>& bytes) {
  bytes.resize(record.size() * 8);
  for (size_t i = 0; i < record.size(); ++i) {
    const uint64_t bits = std::bit_cast<uint64_t>(record[i]);
    for (int b = 0; b < 8; ++b) bytes[8 * i + size_t(b)] = uint8_t(bits >> (8 * b));
  }
}

void FromFileBytes(const std::vector<uint8_t>& bytes, std::vector<double>& record) {
  for (size_t i = 0; i < record.size(); ++i) {
    uint64_t bits = 0;
    for (int b = 0; b < 8; ++b) bits |= uint64_t(bytes[8 * i + size_t(b)]) << (8 * b);
    record[i] = std::bit_cast<double>(bits);
  }
}

int EquationCount(int analysis) { return analysis == 1 ? 2 * NumberSimulatorNodes() : gEngine.MatrixSize; }

int WriteRecord(SavedRunState& s, const std::vector<double>& record) {
  std::vector<uint8_t> bytes;
  ToFileBytes(record, bytes);
  if (s.file.Write(bytes.data(), int(bytes.size()))) {
    s.file.Close();
    s.active = false;
    return kMsgWriteError;
  }
  return 0;
}

// The refusal of a file: reported, or in a probe run only remembered.
int Refuse(void* owner, bool quiet, const std::string& path, int id) {
  SavedRunState& s = State();
  s.file.Close();
  s.active = false;
  s.ended = true;
  s.refused = quiet;
  if (!quiet) ReportMessage("dME", owner, "File:", path.c_str(), id, path.c_str());
  return kMsgReported;
}

// Opens a file and checks its header against the circuit as built: 0, the
// message of a file that does not fit (5360), or a file error's code with
// *fileError set.
int ReadHeader(CBinFile& file, const std::string& path, int analysis, int noise, int* kind, bool* fileError) {
  int32_t version = 0;
  *fileError = true;
  int code = file.OpenRead(path.c_str());
  if (!code) code = file.ReadHeader(SavedRunKind(analysis).c_str(), &version);
  if (code) return code;
  *fileError = false;
  *kind = file.ReadLong();
  const int equations = file.ReadLong();
  const int savedNoise = file.ReadLong();
  if (file.error || version != kSavedRunVersion || (*kind != kRecordVoltagesAndCurrents && *kind != kRecordComplete) ||
      equations != EquationCount(analysis) || savedNoise != noise)
    return kMsgObsolete;
  return 0;
}

// Whether the file holds a whole number of records of the given length.
bool WholeRecords(CBinFile& file, size_t length) {
  const long bytes = GetFileLength(file.file);
  const long recordBytes = long(8 * length);
  return bytes > kHeaderBytes && (bytes - kHeaderBytes) % recordBytes == 0;
}

size_t RecordLength(int kind, int analysis, int noise) {
  std::vector<double> none;
  double abscissa = 0.0;
  return PackAnalysisState(none, kSizeOnly, &abscissa, nullptr, kind, analysis, noise);
}

// The engine's and the devices' values that a complete record holds and a
// record of voltages and currents does not, in ascending order.
std::vector<const double*> CompleteRecordOnlyValues(int analysis, int noise) {
  std::vector<double> none;
  double abscissa = 0.0;
  std::vector<const double*> complete, held;
  PackAnalysisState(none, kCollect, &abscissa, nullptr, kRecordComplete, analysis, noise, &complete);
  PackAnalysisState(none, kCollect, &abscissa, nullptr, kRecordVoltagesAndCurrents, analysis, noise, &held);
  std::sort(complete.begin(), complete.end());
  std::sort(held.begin(), held.end());
  std::vector<const double*> only;
  std::set_difference(complete.begin(), complete.end(), held.begin(), held.end(), std::back_inserter(only));
  return only;
}

}  // namespace

std::string SavedRunKind(int analysis) {
  static const char* const kKinds[] = {"TSA", "ASA", "DSA"};
  return kKinds[analysis >= 0 && analysis <= 2 ? analysis : 0];
}

int OpenStateFile(AnalysisRunHost& host, int analysis, bool noise) {
  const AnalysisRunHost::SavedRunOptions options = host.SavedRun(analysis);
  const int mode = options.mode;
  SavedRunState& s = State();
  CloseStateFile();
  s.mode = mode;
  s.active = false;
  s.ended = false;
  s.pending = false;
  s.refused = false;
  if (mode != kRunSave && mode != kRunRetrieve) return 0;
  s.active = true;
  s.path = options.path;
  s.analysis = analysis;
  s.noise = noise ? 1 : 0;
  s.saveEvery = options.saveEvery > 0 ? options.saveEvery : 1;
  void* owner = host.MessageOwner();
  if (mode == kRunRetrieve) {
    // A probe run whose circuit changed since the file was written runs
    // the analysis itself.
    if (options.probe && options.stale) return Refuse(owner, true, s.path, kMsgObsolete);
    bool fileError = false;
    const int code = ReadHeader(s.file, s.path, analysis, s.noise, &s.kind, &fileError);
    if (fileError) {
      s.file.Close();
      s.active = false;
      s.ended = true;
      ReportMessage("dME", owner, "File:", s.path.c_str(), code, s.path.c_str());
      return kMsgReported;
    }
    if (code) return Refuse(owner, options.probe, s.path, code);
    // Transient and DC runs draw what the complete record holds; the
    // probe's own files serve its rebuilds whatever their kind.
    if (s.kind == kRecordVoltagesAndCurrents && analysis != 1 && !options.probe)
      return Refuse(owner, false, s.path, kMsgVoltagesAndCurrentsOnly);
    // A curve of a quantity the voltages and currents leave out (a power,
    // a charge, a capacitance, a flux) would show the values the devices
    // were left with: it is refused.
    std::string curve, quantity;
    if (s.kind == kRecordVoltagesAndCurrents &&
        host.FindCurveReading(CompleteRecordOnlyValues(analysis, s.noise), &curve, &quantity)) {
      s.file.Close();
      s.active = false;
      s.ended = true;
      ReportMessage("dE", owner, kMsgNotInVoltagesAndCurrents, curve.c_str(), quantity.c_str());
      return kMsgReported;
    }
  } else {
    if (int code = s.file.OpenWrite(s.path.c_str())) {
      s.active = false;
      return code;
    }
    host.SavedRunStarted(analysis);
    s.kind = options.saveKind == kRecordVoltagesAndCurrents ? kRecordVoltagesAndCurrents : kRecordComplete;
    s.file.WriteHeader(SavedRunKind(analysis).c_str(), kSavedRunVersion);
    s.file.WriteLong(s.kind);
    s.file.WriteLong(EquationCount(analysis));
    s.file.WriteLong(s.noise);
    if (s.file.error) {
      const int code = s.file.error;
      s.file.Close();
      s.active = false;
      return code;
    }
  }
  const size_t length = RecordLength(s.kind, analysis, s.noise);
  try {
    s.record.assign(length, 0.0);
  } catch (const std::bad_alloc&) {
    CloseStateFile();
    return kMsgNoMemory;
  }
  // A file that holds no whole number of records was cut or written over.
  if (mode == kRunRetrieve && !WholeRecords(s.file, length)) return Refuse(owner, options.probe, s.path, kMsgBadFormat);
  return 0;
}

bool SavedRunRefused() { return State().refused; }

int SavedRunFileKind(const std::string& path, int analysis, bool noise) {
  CBinFile file;
  int kind = 0;
  bool fileError = false;
  const bool fits = ReadHeader(file, path, analysis, noise ? 1 : 0, &kind, &fileError) == 0 &&
                    WholeRecords(file, RecordLength(kind, analysis, noise ? 1 : 0));
  if (file.file) file.Close();
  return fits ? kind : 0;
}

bool StateFileRetrieving() { return State().active && State().mode == kRunRetrieve; }
bool StateFileSaving() { return State().active && State().mode == kRunSave; }

int WriteStateStep(double abscissa, int pointCounter, bool force) {
  SavedRunState& s = State();
  if (!s.active || s.mode != kRunSave) return 0;
  PackAnalysisState(s.record, kPack, &abscissa, &pointCounter, s.kind, s.analysis, s.noise);
  if (force || pointCounter % s.saveEvery == 0) {
    s.pending = false;
    return WriteRecord(s, s.record);
  }
  s.pending = true;
  s.pendingAbscissa = abscissa;
  s.pendingRecord = s.record;
  return 0;
}

int FlushStateStep() {
  SavedRunState& s = State();
  if (!s.active || s.mode != kRunSave || !s.pending) return 0;
  s.pending = false;
  return WriteRecord(s, s.pendingRecord);
}

bool ReadStateStep(double* abscissa, int* pointCounter) {
  SavedRunState& s = State();
  if (!s.active || s.mode != kRunRetrieve || s.ended) return false;
  std::vector<uint8_t> bytes(s.record.size() * 8);
  if (s.file.Read(bytes.data(), int(bytes.size()))) {
    s.ended = true;
    SetErrorFileName(s.path.c_str());
    return false;
  }
  FromFileBytes(bytes, s.record);
  PackAnalysisState(s.record, kUnpack, abscissa, pointCounter, s.kind, s.analysis, s.noise);
  return true;
}

bool ReachedSweepEnd(double abscissa, double start, double end) {
  const double range = std::fabs(end - start);
  const double tolerance = range > 0 ? 1e-6 * range : 1e-6 * std::max(std::fabs(end), 1e-30);
  return end >= start ? abscissa >= end - tolerance : abscissa <= end + tolerance;
}

void CloseStateFile() {
  SavedRunState& s = State();
  if (s.file.file) s.file.Close();
  s.active = false;
  s.pending = false;
  s.record.clear();
  s.pendingRecord.clear();
}

bool IsStateFileStale(bool circuitChanged, const std::string& circuitPath, const std::string& dataPath) {
  if (circuitChanged) return true;
  if (platform::FileExists(circuitPath) != 0) return false;
  platform::FileStatus circuit, data;
  if (platform::GetFileStatus(circuitPath, circuit) != 0 || platform::GetFileStatus(dataPath, data) != 0) return true;
  return circuit.modTime > data.modTime;
}

}  // namespace kv
