#include "analysis/saved_run.h"

#include <algorithm>
#include <bit>
#include <cerrno>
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
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "core/safe_save.h"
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
#include "platform/paths.h"

namespace kv {

namespace {

constexpr int kMsgObsolete = 5360;
constexpr int kMsgVoltagesAndCurrentsOnly = 5361;
constexpr int kMsgNotInVoltagesAndCurrents = 5362;
constexpr int kMsgBadLoad = 15009;  // "Bad format in loading file '%s'."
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
  // A Save run writes a temporary that takes the file's place when the run
  // ends, so a run killed on the way leaves the data saved before it.
  std::string temporary;
  // The replay of one run: the order of its abscissas, how many records it
  // read, its first and last abscissa, and a record read ahead that begins
  // the next run (it waits in `record`).
  ReplayOrder order = ReplayOrder::kRising;
  long runRecords = 0;
  double runFirst = 0.0, runLast = 0.0;
  bool held = false;
};

SavedRunState& State() {
  static SavedRunState s;
  return s;
}

// One pass over the record layout: the engine's values into the record
// (pack), back (unpack), or only counted. The places where its sections
// (the solution, the digital states, the integration states, each device
// family) end make the layout's word: two circuits with the same word have
// the same layout.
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
  void Section() {
    for (int b = 0; b < 8; ++b) layout_ = (layout_ ^ uint32_t((uint64_t(index_) >> (8 * b)) & 0xFF)) * 16777619u;
  }
  size_t Size() const { return index_; }
  // Never 0, the word of a file written before records carried one.
  int32_t LayoutWord() const { return int32_t(layout_ ? layout_ : 1); }

 private:
  std::vector<double>& record_;
  int mode_;
  std::vector<const double*>* collected_;
  size_t index_ = 0;
  uint32_t layout_ = 2166136261u;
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
    p.Section();
  };
  // Slots no device fills: the lines keep no power.
  auto skipped = [&](DeviceListId list) {
    for (DeviceRecord* d = DeviceListTable[list].head; d; d = d->next) p.Skip();
    p.Section();
  };
  EachRecord<MosfetRecord>(MosfetList, [&](MosfetRecord& m) {
    values({&m.igOut, &m.idOut, &m.isOut, &m.ibOut});
    if (ac) values({&m.igOutImag, &m.idOutImag, &m.isOutImag, &m.ibOutImag});
    if (complete) values({&m.powerDissipated, &m.powerStored, &m.capgs, &m.capgd, &m.capgb, &m.capbd, &m.capbs});
  });
  p.Section();
  for (DeviceListId list : {GaasfetList, JfetList}) {
    EachRecord<GateJunctionFetRecord>(list, [&](GateJunctionFetRecord& f) {
      values({&f.igOut, &f.idOut, &f.isOut});
      if (ac) values({&f.igOutImag, &f.idOutImag, &f.isOutImag});
      if (complete) values({&f.powerDissipated, &f.powerStored, &f.capgs, &f.capgd});
    });
    p.Section();
  }
  EachRecord<BjtRecord>(BjtList, [&](BjtRecord& q) {
    values({&q.ibOut, &q.icOut, &q.ieOut, &q.isOut});
    if (ac) values({&q.ibOutImag, &q.icOutImag, &q.ieOutImag, &q.isOutImag});
    if (complete) values({&q.powerDissipated, &q.powerStored, &q.capbe, &q.capbc, &q.capcs});
  });
  p.Section();
  EachRecord<DiodeRecord>(DiodeList, [&](DiodeRecord& x) {
    if (!ac) p.Value(x.cd);
    else if (noise) p.Value(x.cd), p.Skip();
    else values({&x.acCurrent[0], &x.acCurrent[1]});
    if (complete) values({&x.capd, &x.powerDissipated, &x.powerStored});
  });
  p.Section();
  if (complete) {
    EachRecord<CapacitorRecord>(CapacitorList, [&](CapacitorRecord& c) { values({&c.capacitance, &c.power}); });
    p.Section();
    if (!ac) EachRecord<InductorRecord>(InductorList, [&](InductorRecord& l) { values({&l.inductance, &l.power}); });
    p.Section();
  }
  source(ResistorList, &ResistorRecord::resistance, &ResistorRecord::power);
  if (complete) {
    EachRecord<CouplingRecord>(CouplingList, [&](CouplingRecord& k) {
      if (k.inductor1 && k.inductor1->core) values({&k.inductor1->core->magnetisation, &k.inductor1->core->appliedField});
    });
    p.Section();
    EachRecord<SineSourceRecord>(SineSourceList, [&](SineSourceRecord& v) { p.Value(v.power); });
    p.Section();
  }
  source(SpiceSourceList, &SpiceSourceRecord::value, &SpiceSourceRecord::power);
  source(PolySourceList, &PolySourceRecord::lastOutput, &PolySourceRecord::power);
  if (complete) {
    EachRecord<PulseSourceRecord>(PulseSourceList, [&](PulseSourceRecord& v) { p.Value(v.power); });
    p.Section();
    skipped(IdealLineList);
    EachRecord<UserSourceRecord>(UserSourceList, [&](UserSourceRecord& v) { p.Value(v.power); });
    p.Section();
    EachRecord<SampleHoldRecord>(SampleHoldList, [&](SampleHoldRecord& v) { p.Value(v.power); });
    p.Section();
    skipped(LossyLineList);
  }
  source(DependentSourceList, &DependentSourceRecord::output, &DependentSourceRecord::powerGenerated);
  source(FunctionSourceList, &FunctionSourceRecord::lastValue, &FunctionSourceRecord::power);
  source(TableSourceList, &TableSourceRecord::lastOutput, &TableSourceRecord::power);
  for (DeviceListId list : {LaplaceSourceList, LaplaceTableList}) {
    EachRecord<LaplaceSourceRecord>(list, [&](LaplaceSourceRecord& l) {
      values({&l.lastOutput, &l.baseInput, &l.baseOutput});
      if (complete) p.Value(l.power);
    });
    p.Section();
  }
}

// A point-kind word read back; what no integer is counts as 0.
int PointKindOf(double word) { return std::isfinite(word) && std::fabs(word) < 2e9 ? int(word) : 0; }

// One record: the abscissa, the point-kind word, the solution, the digital
// states, the integration states, the power totals and the devices. The
// record's length; `layout` takes the layout's word.
size_t PackAnalysisState(std::vector<double>& record, int mode, double* abscissa, int* pointKind, int kind,
                         int analysis, int noise, std::vector<const double*>* collected = nullptr,
                         int32_t* layout = nullptr) {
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
  p.Section();
  if (gDigital.exists && gDigital.nodeState.size() > 1)
    p.States(gDigital.nodeState.data() + 1, std::min(size_t(gDigital.nodeCount), gDigital.nodeState.size() - 1));
  p.Section();
  const bool complete = kind == kRecordComplete;
  for (int s = 0; s < E.StateCount; ++s) {
    if (size_t(4 * s) < E.StateCurrents.size()) p.Value(E.StateCurrents[size_t(4 * s)]);
    if (complete && size_t(4 * s) < E.StateCharges.size()) p.Value(E.StateCharges[size_t(4 * s)]);
  }
  p.Section();
  if (complete) {
    p.Value(E.PowerGeneratedTotal);
    p.Value(E.PowerDissipatedTotal);
    p.Value(E.PowerStoredTotal);
  }
  PackFamilies(p, ac, noise != 0, complete);
  if (layout) *layout = p.LayoutWord();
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

void FromFileBytes(const uint8_t* bytes, std::vector<double>& record) {
  for (size_t i = 0; i < record.size(); ++i) {
    uint64_t bits = 0;
    for (int b = 0; b < 8; ++b) bits |= uint64_t(bytes[8 * i + size_t(b)]) << (8 * b);
    record[i] = std::bit_cast<double>(bits);
  }
}

int EquationCount(int analysis) { return analysis == kAnalysisAc ? 2 * NumberSimulatorNodes() : gEngine.MatrixSize; }

// The record length of the circuit as built; `layout` takes its word.
size_t RecordLength(int kind, int analysis, int noise, int32_t* layout = nullptr) {
  std::vector<double> none;
  double abscissa = 0.0;
  return PackAnalysisState(none, kSizeOnly, &abscissa, nullptr, kind, analysis, noise, nullptr, layout);
}

// A Save run that cannot finish its file: the temporary goes, the data
// saved before stay.
void AbandonSave(SavedRunState& s) {
  if (s.file.file) s.file.Close();
  if (!s.temporary.empty()) platform::RemoveFile(s.temporary);
  s.temporary.clear();
  s.active = false;
}

int WriteRecord(SavedRunState& s, const std::vector<double>& record) {
  std::vector<uint8_t> bytes;
  ToFileBytes(record, bytes);
  if (s.file.Write(bytes.data(), int(bytes.size()))) {
    AbandonSave(s);
    return kMsgWriteFailed;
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

// The bytes of the records after the header.
long RecordBytes(CBinFile& file) { return GetFileLength(file.file) - kHeaderBytes; }

// A file written before records carried their layout's word: its records
// fit the circuit only when every one of them reads as a record, its
// abscissa a number and its point-kind word one a run writes (0, or 1 for
// a transient's extra point). Records read in another layout fail this
// within a few records. The file is left after its header.
bool OlderRecordsFit(CBinFile& file, size_t length, int analysis) {
  std::vector<uint8_t> bytes(8 * length * 1024);
  std::vector<double> record(length);
  bool fits = true;
  for (size_t got; fits && (got = std::fread(bytes.data(), 8 * length, 1024, file.file)) > 0;)
    for (size_t r = 0; fits && r < got; ++r) {
      FromFileBytes(bytes.data() + 8 * length * r, record);
      const double word = record.size() > 1 ? record[1] : 0.0;
      fits = std::isfinite(record[0]) && (word == 0.0 || (word == 1.0 && analysis == kAnalysisTransient));
    }
  std::clearerr(file.file);
  std::fseek(file.file, kHeaderBytes, SEEK_SET);
  return fits;
}

// Opens a file and checks its header against the circuit as built: 0, the
// message of a file that does not fit (5360), or a file error's code with
// *fileError set. `layout` takes the file's layout word.
int ReadHeader(CBinFile& file, const std::string& path, int analysis, int noise, int* kind, int32_t* layout,
               bool* fileError) {
  int32_t v = 0;
  *fileError = true;
  // The circuit's own data file, letter case and all: rc_cir.TSA holds no
  // data of RC.cir.
  if (platform::ResolvePathCase(path) != platform::ResolveWritePath(path)) {
    SetErrorFileName(path.c_str());
    return kErrnoBase + ENOENT;
  }
  int code = file.OpenRead(path.c_str());
  if (!code) code = file.ReadHeader(SavedRunKind(analysis).c_str(), &v, layout);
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

// Whether the records of a file, after its header, are laid out as the
// circuit's: a circuit changed since (a part more, a digital node more)
// would read every record out of place.
bool RecordsFit(CBinFile& file, int kind, int analysis, int noise, int32_t layout) {
  int32_t circuitLayout = 0;
  const size_t length = RecordLength(kind, analysis, noise, &circuitLayout);
  return layout ? layout == circuitLayout : OlderRecordsFit(file, length, analysis);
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
  // A file still open from a run that never ended is dropped.
  AbandonSave(s);
  CloseStateFile();
  s.mode = mode;
  s.active = false;
  s.ended = false;
  s.pending = false;
  s.refused = false;
  s.held = false;
  s.runRecords = 0;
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
    int32_t layout = 0;
    const int code = ReadHeader(s.file, s.path, analysis, s.noise, &s.kind, &layout, &fileError);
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
    if (!RecordsFit(s.file, s.kind, analysis, s.noise, layout)) return Refuse(owner, options.probe, s.path, kMsgObsolete);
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
    // The data go to a temporary beside the file, which takes the file's
    // place when the run ends: a run killed on the way leaves the data
    // saved before it whole.
    s.kind = options.saveKind == kRecordVoltagesAndCurrents ? kRecordVoltagesAndCurrents : kRecordComplete;
    int32_t layout = 0;
    RecordLength(s.kind, analysis, s.noise, &layout);
    int code = CreateSaveTemporary(s.path, s.temporary, SaveName::kExact);
    if (!code) code = s.file.OpenWrite(s.temporary.c_str());
    if (!code) {
      s.file.WriteHeader(SavedRunKind(analysis).c_str(), kSavedRunVersion, layout);
      s.file.WriteLong(s.kind);
      s.file.WriteLong(EquationCount(analysis));
      s.file.WriteLong(s.noise);
      code = s.file.error;
    }
    if (code) {
      AbandonSave(s);
      ReportMessage("dME", owner, "File:", s.path.c_str(), code, s.path.c_str());
      return kMsgReported;
    }
    host.SavedRunStarted(analysis);
  }
  const size_t length = RecordLength(s.kind, analysis, s.noise);
  try {
    s.record.assign(length, 0.0);
  } catch (const std::bad_alloc&) {
    AbandonSave(s);
    CloseStateFile();
    return kMsgInsufficientMemory;
  }
  // A file cut in a record replays the records before the cut; one without
  // a single whole record has nothing to draw.
  if (mode == kRunRetrieve && RecordBytes(s.file) < long(8 * length))
    return Refuse(owner, options.probe, s.path, kMsgBadLoad);
  return 0;
}

bool SavedRunRefused() { return State().refused; }

int SavedRunFileKind(const std::string& path, int analysis, bool noise) {
  CBinFile file;
  int kind = 0;
  bool fileError = false;
  int32_t layout = 0;
  bool fits = ReadHeader(file, path, analysis, noise ? 1 : 0, &kind, &layout, &fileError) == 0 &&
              RecordsFit(file, kind, analysis, noise ? 1 : 0, layout);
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

namespace {

// Whether a record read in the replay of a run is the first of the file's
// next run: its abscissa turns back against the run's order (a list starts
// again at its first value).
bool StartsNextRun(const SavedRunState& s, double abscissa) {
  if (s.runRecords == 0) return false;
  switch (s.order) {
    case ReplayOrder::kRising: return abscissa < s.runLast;
    case ReplayOrder::kFalling: return abscissa > s.runLast;
    case ReplayOrder::kList: return abscissa == s.runFirst;
  }
  return false;
}

// The next record of the file into `record` (the one read ahead first);
// false at the end of the file or at a record cut short.
bool NextRecord(SavedRunState& s) {
  if (s.held) {
    s.held = false;
    return true;
  }
  if (s.ended) return false;
  std::vector<uint8_t> bytes(s.record.size() * 8);
  if (s.file.Read(bytes.data(), int(bytes.size()))) {
    s.ended = true;
    SetErrorFileName(s.path.c_str());
    return false;
  }
  FromFileBytes(bytes.data(), s.record);
  return true;
}

}  // namespace

void BeginReplayRun(ReplayOrder order) {
  SavedRunState& s = State();
  if (!s.active || s.mode != kRunRetrieve) return;
  // What the run before read up to its own end leaves the rest of its
  // saved run, which a run over a longer range had stored.
  while (s.runRecords > 0 && !s.held && NextRecord(s)) {
    if (StartsNextRun(s, s.record[0])) s.held = true;
    else s.runLast = s.record[0];
  }
  s.order = order;
  s.runRecords = 0;
}

bool ReadStateStep(double* abscissa, int* pointKind) {
  SavedRunState& s = State();
  if (!s.active || s.mode != kRunRetrieve || !NextRecord(s)) return false;
  if (StartsNextRun(s, s.record[0])) {
    s.held = true;
    return false;
  }
  if (s.runRecords++ == 0) s.runFirst = s.record[0];
  s.runLast = s.record[0];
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

int CloseStateFile() {
  SavedRunState& s = State();
  int code = 0;
  if (!s.temporary.empty()) {
    // The run's data take the place of the file's.
    code = s.file.Close();
    if (code == 0) code = ReplaceWithSavedFile(s.temporary, s.path, false, SaveName::kExact);
    else platform::RemoveFile(s.temporary);
    s.temporary.clear();
  } else if (s.file.file) {
    s.file.Close();
  }
  s.active = false;
  s.pending = false;
  s.held = false;
  s.record.clear();
  s.pendingRecord.clear();
  return code;
}

bool IsStateFileStale(bool circuitChanged, const std::string& circuitPath, const std::string& dataPath) {
  if (circuitChanged) return true;
  if (platform::FileExists(circuitPath) != 0) return false;
  platform::FileStatus circuit, data;
  if (platform::GetFileStatus(circuitPath, circuit) != 0 || platform::GetFileStatus(dataPath, data) != 0) return true;
  return circuit.modTime > data.modTime;
}

}  // namespace kv
