#include "analysis/saved_run.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "analysis/run_control.h"
#include "analysis/run_host.h"
#include "analysis/transient_run.h"
#include "core/bin_file.h"
#include "core/c_locale.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "devices/bjt.h"
#include "devices/capacitor.h"
#include "devices/dependent_source.h"
#include "devices/diode.h"
#include "devices/function_source.h"
#include "devices/gate_junction_fet.h"
#include "devices/independent_source.h"
#include "devices/inductor.h"
#include "devices/laplace_source.h"
#include "devices/magnetic_core.h"
#include "devices/mosfet.h"
#include "devices/poly_source.h"
#include "devices/resistor.h"
#include "devices/sample_hold.h"
#include "devices/table_source.h"
#include "digital/digital_netlist.h"
#include "engine/ac_solution.h"
#include "engine/device_lists.h"
#include "engine/engine_modes.h"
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
constexpr int kMsgDataEnded = 19910;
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
  // A slot of the layout that nothing here fills: written as zero.
  void Skip() {
    if (mode_ == kPack) record_[index_] = 0.0;
    ++index_;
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

// The devices of a list that are records of one family.
template <class Record, class Visit>
void EachRecord(DeviceListId list, Visit visit) {
  for (DeviceRecord* d = DeviceListTable[list].head; d; d = d->next)
    if (auto* r = dynamic_cast<Record*>(d)) visit(*r);
}

// The devices' values, family by family in the file's order: the
// transistors' terminal currents (with their imaginary parts in AC), the
// diodes' currents, the passive parts, the sources' outputs, and in a
// complete record the powers and capacitances. In AC a diode's current is
// its AC current, except in a noise run, which works out no AC currents:
// there it is the operating-point current the diode's shot noise follows.
void PackFamilies(Packer& p, bool ac, bool noise, bool complete) {
  auto values = [&](std::initializer_list<double*> v) {
    for (double* x : v) p.Value(*x);
  };
  // A source's output, and its power in a complete record.
  auto source = [&]<class Record>(DeviceListId list, double Record::*output, double Record::*power) {
    EachRecord<Record>(list, [&](Record& r) {
      p.Value(r.*output);
      if (complete) p.Value(r.*power);
    });
  };
  EachRecord<MosfetRecord>(MosfetList, [&](MosfetRecord& m) {
    values({&m.igOut, &m.idOut, &m.isOut, &m.ibOut});
    if (ac) values({&m.igOutImag, &m.idOutImag, &m.isOutImag, &m.ibOutImag});
    if (complete) values({&m.powerDissipated, &m.powerStored, &m.capgs, &m.capgd, &m.capgb, &m.capbd, &m.capbs});
  });
  for (DeviceListId list : {GaasfetList, JfetList})
    EachRecord<GateJunctionFetRecord>(list, [&](GateJunctionFetRecord& f) {
      values({&f.igOut, &f.idOut, &f.isOut});
      if (ac) values({&f.igOutImag, &f.idOutImag, &f.isOutImag});
      if (complete) values({&f.powerDissipated, &f.powerStored, &f.capgs, &f.capgd});
    });
  EachRecord<BjtRecord>(BjtList, [&](BjtRecord& q) {
    values({&q.ibOut, &q.icOut, &q.ieOut, &q.isOut});
    if (ac) values({&q.ibOutImag, &q.icOutImag, &q.ieOutImag, &q.isOutImag});
    if (complete) values({&q.powerDissipated, &q.powerStored, &q.capbe, &q.capbc, &q.capcs});
  });
  EachRecord<DiodeRecord>(DiodeList, [&](DiodeRecord& x) {
    if (!ac) p.Value(x.cd);
    else if (noise) p.Value(x.cd), p.Skip();
    else values({&x.acCurrent[0], &x.acCurrent[1]});
    if (complete) values({&x.capd, &x.powerDissipated, &x.powerStored});
  });
  if (complete) {
    EachRecord<CapacitorRecord>(CapacitorList, [&](CapacitorRecord& c) { values({&c.capacitance, &c.power}); });
    if (!ac) EachRecord<InductorRecord>(InductorList, [&](InductorRecord& l) { values({&l.inductance, &l.power}); });
  }
  EachRecord<ResistorRecord>(ResistorList, [&](ResistorRecord& r) {
    p.Value(r.resistance);
    if (complete) p.Value(r.power);
  });
  if (complete) {
    EachRecord<CouplingRecord>(CouplingList, [&](CouplingRecord& k) {
      if (k.inductor1 && k.inductor1->core) values({&k.inductor1->core->magnetisation, &k.inductor1->core->appliedField});
    });
    EachRecord<SineSourceRecord>(SineSourceList, [&](SineSourceRecord& v) { p.Value(v.power); });
  }
  source(SpiceSourceList, &SpiceSourceRecord::value, &SpiceSourceRecord::power);
  source(PolySourceList, &PolySourceRecord::lastOutput, &PolySourceRecord::power);
  if (complete) {
    // The lines keep no power: their slots stay zero.
    EachRecord<PulseSourceRecord>(PulseSourceList, [&](PulseSourceRecord& v) { p.Value(v.power); });
    for (DeviceRecord* d = DeviceListTable[IdealLineList].head; d; d = d->next) p.Skip();
    EachRecord<UserSourceRecord>(UserSourceList, [&](UserSourceRecord& v) { p.Value(v.power); });
    EachRecord<SampleHoldRecord>(SampleHoldList, [&](SampleHoldRecord& v) { p.Value(v.power); });
    for (DeviceRecord* d = DeviceListTable[LossyLineList].head; d; d = d->next) p.Skip();
  }
  source(DependentSourceList, &DependentSourceRecord::output, &DependentSourceRecord::powerGenerated);
  source(FunctionSourceList, &FunctionSourceRecord::lastValue, &FunctionSourceRecord::power);
  source(TableSourceList, &TableSourceRecord::lastOutput, &TableSourceRecord::power);
  for (DeviceListId list : {LaplaceSourceList, LaplaceTableList})
    EachRecord<LaplaceSourceRecord>(list, [&](LaplaceSourceRecord& l) {
      values({&l.lastOutput, &l.baseInput, &l.baseOutput});
      if (complete) p.Value(l.power);
    });
}

// A point-kind word read back; what no integer is counts as 0.
int PointKindOf(double word) { return std::isfinite(word) && std::fabs(word) < 2e9 ? int(word) : 0; }

// One record: the abscissa, the point-kind word, the solution, the digital
// states, the integration states, the power totals and the devices.
size_t PackAnalysisState(std::vector<double>& record, int mode, double* abscissa, int* pointKind, int kind,
                         int analysis, int noise, std::vector<const double*>* collected = nullptr) {
  EngineState& E = gEngine;
  Packer p(record, mode, collected);
  p.Value(*abscissa);
  double word = pointKind ? *pointKind : 0;
  p.Value(word);
  if (pointKind && mode == kUnpack) *pointKind = PointKindOf(word);
  const bool ac = analysis == kAnalysisAc;
  if (ac) {
    // The complex solution read as doubles from its second one: the ground
    // entry's imaginary part, then real and imaginary part of equation 1 on.
    const size_t entries = 2 * (size_t(NumberSimulatorNodes()) + 1);
    if (gAc.AcSolution.size() != entries) gAc.AcSolution.assign(entries, 0.0);
    p.Values(gAc.AcSolution.data() + 1, entries - 1);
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
  PackFamilies(p, ac, noise != 0, complete);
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

int EquationCount(int analysis) { return analysis == kAnalysisAc ? 2 * NumberSimulatorNodes() : gEngine.MatrixSize; }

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
  int32_t v = 0;
  *fileError = true;
  int code = file.OpenRead(path.c_str());
  if (!code) code = file.ReadHeader(SavedRunKind(analysis).c_str(), &v);
  if (code) return code;
  *fileError = false;
  *kind = file.ReadLong();
  const int equations = file.ReadLong();
  const int savedNoise = file.ReadLong();
  if (file.error || v != kSavedRunVersion ||
      (*kind != kRecordVoltagesAndCurrents && *kind != kRecordComplete) || equations != EquationCount(analysis) ||
      savedNoise != noise)
    return kMsgObsolete;
  return 0;
}

// The bytes of the records after the header.
long RecordBytes(CBinFile& file) { return GetFileLength(file.file) - kHeaderBytes; }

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
  // The fluxes follow from the inductances only a complete record holds,
  // and so does the AC current of a capacitor whose capacitance follows
  // its voltage.
  if (analysis != kAnalysisAc)
    EachRecord<InductorRecord>(InductorList, [&](InductorRecord& l) { only.push_back(&l.flux); });
  else
    EachRecord<CapacitorRecord>(CapacitorList, [&](CapacitorRecord& c) {
      if (CapacitanceFollowsVoltage(c)) only.insert(only.end(), {&c.acCurrent[0], &c.acCurrent[1]});
    });
  std::sort(only.begin(), only.end());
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
    if (s.kind == kRecordVoltagesAndCurrents && analysis != kAnalysisAc && !options.probe)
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
  // A file cut in a record replays the records before the cut; one without
  // a single whole record has nothing to draw.
  if (mode == kRunRetrieve && RecordBytes(s.file) < long(8 * length))
    return Refuse(owner, options.probe, s.path, kMsgBadFormat);
  return 0;
}

bool SavedRunRefused() { return State().refused; }

int SavedRunFileKind(const std::string& path, int analysis, bool noise) {
  CBinFile file;
  int kind = 0;
  bool fileError = false;
  bool fits = ReadHeader(file, path, analysis, noise ? 1 : 0, &kind, &fileError) == 0;
  // A probe keeps a whole run only: one cut short is run again.
  if (fits) {
    const long bytes = RecordBytes(file), record = long(8 * RecordLength(kind, analysis, noise ? 1 : 0));
    fits = bytes >= record && bytes % record == 0;
  }
  if (file.file) file.Close();
  return fits ? kind : 0;
}

bool StateFileRetrieving() { return State().active && State().mode == kRunRetrieve; }
bool StateFileSaving() { return State().active && State().mode == kRunSave; }

int WriteStateStep(double abscissa, int pointCounter, bool force) {
  SavedRunState& s = State();
  if (!s.active || s.mode != kRunSave) return 0;
  int pointKind = s.analysis == kAnalysisTransient ? GetTimeStepLoop().pointKind : 0;
  PackAnalysisState(s.record, kPack, &abscissa, &pointKind, s.kind, s.analysis, s.noise);
  if (pointKind != 0 || force || pointCounter % s.saveEvery == 0) {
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

bool ReadStateStep(double* abscissa, int* pointKind) {
  SavedRunState& s = State();
  if (!s.active || s.mode != kRunRetrieve || s.ended) return false;
  std::vector<uint8_t> bytes(s.record.size() * 8);
  if (s.file.Read(bytes.data(), int(bytes.size()))) {
    s.ended = true;
    SetErrorFileName(s.path.c_str());
    return false;
  }
  FromFileBytes(bytes, s.record);
  PackAnalysisState(s.record, kUnpack, abscissa, pointKind, s.kind, s.analysis, s.noise);
  // What the curves read besides and a record need not hold: in AC the
  // capacitances the parts' AC currents follow, else the inductors' fluxes.
  if (s.analysis == kAnalysisAc) {
    if (s.kind == kRecordVoltagesAndCurrents) RestoreCapacitances();
  } else if (s.kind == kRecordComplete) {
    RestoreInductorFluxes();
  }
  return true;
}

bool ReachedSweepEnd(double abscissa, double start, double end) {
  const double range = std::fabs(end - start);
  const double tolerance = range > 0 ? 1e-6 * range : 1e-6 * std::max(std::fabs(end), 1e-30);
  return end >= start ? abscissa >= end - tolerance : abscissa <= end + tolerance;
}

int ReportSavedRunEnded(double lastAbscissa, double end) {
  char at[40], until[40];
  FormatC(at, sizeof at, "%g", lastAbscissa);
  FormatC(until, sizeof until, "%g", end);
  ShowRunError(kFieldNone, 0, -1, nullptr, kMsgDataEnded, State().path.c_str(), at, until);
  return kMsgReported;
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
