// The numeric output file of an analysis run: the title, the limits block,
// for every run its label, the DC operating point tables and the value tables
// of the curves marked for numeric output. Written for people and for other
// tools; the program never reads it back.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "analysis/dc_sweep.h"
#include "analysis/limits_fields.h"
#include "analysis/monte_carlo.h"
#include "analysis/run_control.h"
#include "analysis/stepping.h"
#include "analysis/transient_run.h"
#include "circuit/analysis_records.h"
#include "circuit/node_names.h"
#include "core/c_locale.h"
#include "core/preferences.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/pending_error.h"
#include "core/safe_save.h"
#include "core/text_helpers.h"
#include "core/text_stream.h"
#include "devices/bjt.h"
#include "devices/capacitor.h"
#include "devices/dependent_source.h"
#include "devices/device_quantities.h"
#include "devices/diode.h"
#include "devices/function_source.h"
#include "devices/gaasfet.h"
#include "devices/independent_source.h"
#include "devices/inductor.h"
#include "devices/jfet.h"
#include "devices/laplace_source.h"
#include "devices/lossy_line.h"
#include "devices/mosfet.h"
#include "devices/opamp.h"
#include "devices/poly_source.h"
#include "devices/resistor.h"
#include "devices/sample_hold.h"
#include "devices/switches.h"
#include "devices/table_source.h"
#include "devices/transmission_line.h"
#include "digital/digital_netlist.h"
#include "engine/device_lists.h"
#include "engine/engine_state.h"
#include "engine/model_record.h"
#include "engine/sim_options.h"
#include "netlist/digital_build.h"
#include "netlist/build_state.h"
#include "netlist/model_table.h"
#include "netlist/model_types.h"
#include "netlist/netlist_circuit.h"
#include "netlist/parameter_limits.h"
#include "platform/files.h"
#include "platform/message_sink.h"
#include "plot/analysis_plot_view.h"
#include "ui/page_text.h"

namespace kv {

namespace {

// Indexed by a curve's unitIndex. An empty entry means no unit, and the column header then shows
// parentheses for a scale text alone or stays empty.
constexpr const char* kUnitNames[16] = {"V", "A", "C", "F", "W", "H", "Ohms", "Degrees", "Radians", "Gauss",
                                        "Oersteds", "Sec", "", "Hz", "%", ""};
// The five word tables from here on are indexed in WriteLimitsBlock by a two-bit field, so they
// need four entries even where two of them read the same.
constexpr const char* kRunOptionWords[] = {"Normal", "Save", "Retrieve", "Retrieve"};
constexpr const char* kStateVariableWords[] = {"Zero", "Read", "Leave", "Auto"};
constexpr const char* kAcStepWords[] = {"Auto", "Linear", "Log", "Log"};
constexpr const char* kDcMethodWords[] = {"Auto", "Linear", "Log", "List"};
constexpr const char* kDcVariable2MethodWords[] = {"None", "Linear", "Log", "List"};
// A device's condition number is the index, so the order must follow that enumeration.
// WriteOperatingPoint clamps the number to 0 to 7, which ties the clamp to the length of this
// table. Entry 0 prints as blanks.
constexpr const char* kConditionNames[] = {"", "SAT", "ON", "OFF", "HOT", "ZENER", "LIN", "WEAK"};
// Indexed by analysis number. The letter begins the output's extension, which gives TNO, ANO and
// DNO.
constexpr char kAnalysisLetters[] = {'T', 'A', 'D'};

// Operating-point values take the "OperatingPointFormat" preference.
constexpr int kOperatingPointFlags = kFmtLeadingBlank | kFmtKeepZeros | kFmtDisplaySuffix;
constexpr int kValueCellFlags = kFmtNoSuffix | kFmtKeepZeros | kFmtDisplaySuffix;

// WriteOperatingPoint calls this both to measure its columns and to print them. The widths fit
// because both passes go through the same preference and flags; a print that formats in another
// way would break the alignment.
std::string FormatOperatingPointValue(double v) {
  char b[kNumberTextSize];
  return FormatNumber(b, v, GetPreferences().operatingPointFormat, kOperatingPointFlags);
}


// One family table of the operating-point section: its devices, the rows
// and how each row reads a device.
struct OperatingPointRow {
  const char* label;  // "" for the group headings
  // Null marks a heading row. The measuring and the printing loops test it before they call it.
  std::function<double(const DeviceRecord*)> value;
  int group = 0;  // 0 value row, 1 "Power Terms:", 2 "Pin Currents:"
};

// Reads entry n of the solution vector, which holds node voltages and, by their equation numbers,
// branch currents. Number 0 (ground) and numbers beyond the vector read as 0, so callers can write
// Node(a) - Node(b) without checks of their own.
double Node(int n) {
  const auto& s = gEngine.Solution;
  return n > 0 && size_t(n) < s.size() ? s[size_t(n)] : 0.0;
}

}  // namespace

namespace {
// "The output '%s' would overwrite the circuit it is made from."
constexpr int kMsgOutputIsInput = 19902;
}  // namespace

// An index outside the table gives an empty text, which callers treat like a quantity without a
// unit.
const char* UnitName(int index) { return index >= 0 && index < 16 ? kUnitNames[index] : ""; }

// Replaces the circuit's extension: "lib.v2/amp.cir" gives "lib.v2/amp.TNO" for analysis 0. The
// dot counts only after the last slash, so "lib.v2/amp" keeps its directory name whole. An
// analysis outside 0 to 2 takes the first letter.
std::string CG2DDraw::NumericOutputPath(int analysis) const {
  std::string path = documentPath_;
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  path += '.';
  path += kAnalysisLetters[analysis >= 0 && analysis <= 2 ? analysis : 0];
  path += "NO";
  return path;
}

// On success numericOutput_ is open on a temporary and the last output is untouched; on failure it
// is null, the error is reported and runErrorReported is set. The run must end in
// CloseNumericOutputFile, which puts the temporary in place, or in DiscardNumericOutputFile, which
// drops it.
bool CG2DDraw::OpenNumericOutputFile() {
  // A stream still open from an earlier run goes first, with its temporary. Replacing the pointer
  // below would otherwise leave that file on the disk.
  DiscardNumericOutputFile();
  const std::string path = NumericOutputPath(currentAnalysis);
  // A circuit saved under its output's name ("amp.TNO") would be replaced
  // by its own results.
  if (path == documentPath_ || platform::IsSameFile(path, documentPath_)) {
    ReportMessage("dE", static_cast<void*>(this), SetErrorMessage(kMsgOutputIsInput, path.c_str()));
    GetRunControl().runErrorReported = true;
    return false;
  }
  // The output is written beside its file and takes its place only when
  // complete: a full disk never leaves half a file in place of the last one.
  // Runs of one circuit at the same time (two batch lists, a batch beside
  // the window program) each write their own temporary: the last complete
  // output wins.
  numericOutput_ = std::make_unique<CTextStream>();
  std::string temporary;
  // The output is named after its circuit, letter case and all.
  int code = CreateSaveTemporary(path, temporary, SaveName::kExact);
  if (code == 0) code = numericOutput_->OpenWrite(temporary.c_str());
  if (code) {
    numericOutput_.reset();
    // A temporary that was created but could not be opened is deleted again. An empty name means
    // that there is none.
    if (!temporary.empty()) platform::RemoveFile(temporary);
    ReportMessage("dEM", static_cast<void*>(this), code, "File:", path.c_str());
    GetRunControl().runErrorReported = true;
    return false;
  }
  // MeasureValueTable widens these by maxima from run to run, so the tables of one file do not get
  // narrower. They must restart at zero with a new file, or the widths of the last one would carry
  // over.
  for (auto& c : curves) c->columnWidth[0] = c->columnWidth[1] = 0;
  numericHeaderWritten_ = false;
  // The convergence report of the engine lands in the open file.
  gRunValues.numericOutput = [this](const std::string& text) {
    // Closing or discarding the output resets the pointer but leaves this hook in place, so a text
    // that arrives between two outputs must find the test here.
    if (numericOutput_) numericOutput_->WriteText(text.c_str());
  };
  return true;
}

// Writes an output that holds the header and the build's warnings but no results. Returns true
// when the text was written without a stream error and the file took its place; having nothing to
// write, a refused path and a failure all give false.
bool CG2DDraw::WriteSetupWarnings() {
  // An output that would replace the circuit is refused when a run starts.
  const std::string path = NumericOutputPath(currentAnalysis);
  // OpenNumericOutputFile would report this case as an error. Testing it first turns it into a
  // quiet false here.
  if (path == documentPath_ || platform::IsSameFile(path, documentPath_)) return false;
  // Nothing to say: the last run's output stays until the next run replaces it.
  if (ModelWarningList().empty()) return false;
  if (GetRunControl().dynamicDc || !OpenNumericOutputFile()) return false;
  WriteNumericOutput(false);
  // Must be read before the close, which destroys the stream.
  const bool written = !numericOutput_->error;
  if (int code = CloseNumericOutputFile()) {
    ReportMessage("dEM", static_cast<void*>(this), code, "File:", path.c_str());
    return false;
  }
  return written;
}

// Deletes the present analysis's output when it exists with size zero. A failed status query, a
// directory or a file with content is left alone.
void CG2DDraw::RemoveEmptyNumericOutput() const {
  const std::string path = NumericOutputPath(currentAnalysis);
  platform::FileStatus status;
  if (platform::GetFileStatus(path, status) == 0 && status.exists && !status.isDirectory && status.size == 0)
    platform::RemoveFile(path);
}

// Decides whether the run's output becomes the circuit's output. When Close succeeds the temporary
// replaces the file at the output's path; when it fails the temporary is deleted and the code
// returned. With no stream open the result is 0, so a second call does nothing.
int CG2DDraw::CloseNumericOutputFile() {
  if (!numericOutput_) return 0;
  const std::string path = NumericOutputPath(currentAnalysis);
  // The stream is open on the run's own temporary.
  const std::string temporary = TextOrEmpty(numericOutput_->fileName);
  // The name was copied above because the stream that holds it is gone by the time the file is
  // moved or deleted.
  int code = numericOutput_->Close();
  numericOutput_.reset();
  if (code == 0) return ReplaceWithSavedFile(temporary, path, false, SaveName::kExact);
  // The previous output stays as it was.
  platform::RemoveFile(temporary);
  return code;
}

// Drops a run's output and leaves the last complete one as it is. The result of Close is not
// looked at, because the file it belongs to is deleted next.
void CG2DDraw::DiscardNumericOutputFile() {
  if (!numericOutput_) return;
  const std::string temporary = TextOrEmpty(numericOutput_->fileName);
  numericOutput_->Close();
  numericOutput_.reset();
  platform::RemoveFile(temporary);
}

namespace {

// The code of a run stopped by the user; "Run stopped by the user at %g."
// and, before any point was stored, "Run stopped by the user."
constexpr int kMsgStopped = 15056, kMsgStoppedAt = 19905, kMsgStoppedBefore = 19906;

// KeepRunError receives a text and no view, so the list it fills lives here, one for the whole
// program. KeepRunErrors empties it when a run begins and WriteRunEndNotes takes its content.
std::vector<std::string>& RunErrors() {
  static std::vector<std::string> errors;
  return errors;
}

// A null text is kept as an empty note, since a std::string cannot be built from null.
void KeepRunError(const char* text) { RunErrors().emplace_back(text ? text : ""); }

}  // namespace

// Starts the collecting: error texts that reach the hook from now on are kept for the end of the
// output. WriteRunEndNotes must follow, as it is what takes the hook away again.
void CG2DDraw::KeepRunErrors() {
  RunErrors().clear();
  GetMessageHooks().keepRunError = &KeepRunError;
}

// Ends the collecting begun by KeepRunErrors, adds a note for a run stopped by the user and
// appends the notes to the output. It needs the open stream, so it has to come before
// CloseNumericOutputFile.
void CG2DDraw::WriteRunEndNotes(int code) {
  // Taken away first, so that a message reported further down cannot come back into the list.
  GetMessageHooks().keepRunError = nullptr;
  std::vector<std::string> notes = std::move(RunErrors());
  // A moved-from vector has no guaranteed content, so it is emptied explicitly for the next run.
  RunErrors().clear();
  if (code == kMsgStopped) {
    // Where the run stopped: its last accepted time, or the newest point's
    // frequency or sweep value.
    const PlotCurve* first = curves.empty() ? nullptr : curves.front().get();
    const int run = runCount - 1;
    // The run counts as stored when the first curve has a sample of its own in it. If the run
    // begins at sample 120 and currentSample is still 119, there is none, and the note is written
    // without a position.
    const bool stored = first && run >= 0 && size_t(run) < first->runFirst.size() &&
                        first->currentSample >= first->runFirst[size_t(run)];
    char text[200];
    if (stored) {
      const double x = currentAnalysis == kAnalysisTransient ? gRunValues.lastAcceptedTime
                                                             : GetSample(0, first->currentSample);
      // The loaded message is itself the format, so its text must keep one place for the
      // floating-point x.
      FormatC(text, sizeof text, MessageTextWithoutSeverity(LoadStringText(kMsgStoppedAt)), x);
    } else {
      FormatC(text, sizeof text, "%s", MessageTextWithoutSeverity(LoadStringText(kMsgStoppedBefore)));
    }
    notes.emplace_back(text);
    // A stop is quiet in the window; a batch logs it beside its run.
    if (platform::IsBatchLogOpen()) ReportMessage("dsF", static_cast<void*>(this), 'W', "%s", text);
  }
  // Leaves after the batch log above, so a stopped run is logged even when it has no output file.
  if (!numericOutput_ || GetRunControl().dynamicDc || notes.empty()) return;
  // A run that failed before writing anything still heads its output with
  // the title and limits it ran with.
  WriteNumericHeader();
  for (const std::string& note : notes) numericOutput_->WriteText(("\n" + note + "\n").c_str());
}

// A field of half the page plus half the text, filled from the left. On a page of 80 the 25
// characters of "DC Operating Point Values" get a field of 40 + 12 = 52, so 27 blanks come first.
// A longer text is not cut. A newline at the end of the text counts as a character and leaves an
// empty line below.
void CG2DDraw::WriteCentred(const std::string& text) {
  const int width = std::max(0, pageWidth / 2) + int(text.size()) / 2;
  numericOutput_->Print("%*s\n", width, text.c_str());
}

// The stored run that labels speak of, or null while a run goes on unpaused or before one is
// stored; callers then use the live state. A selectedRun outside the stored runs means the last
// one. Taking the smaller of runCount and the table's size keeps the index inside runTable.
const RunInfo* CG2DDraw::ShownRun() const {
  const int stored = std::min(runCount, int(runTable.size()));
  if (RunningUnpaused() || stored <= 0) return nullptr;
  return &runTable[size_t(selectedRun >= 0 && selectedRun < stored ? selectedRun : stored - 1)];
}

// Puts together a template of macros and lets ExpandTitle fill it in, so a label and a title that
// use the same macro show the same text.
std::string CG2DDraw::FormatRunLabel(bool series) const {
  // The label names what changes from run to run: the temperature when the
  // series has several, the outer DC sweep value, then the Monte Carlo case
  // or the stepped values, the highest slot first.
  const DcSweepState& dc = GetDcSweep();
  const bool inDc = currentAnalysis == kAnalysisDc;
  const RunInfo* shown = ShownRun();
  std::string label;
  // A DC sweep over the temperature leaves the macro out, because the temperature then changes
  // within the run and not from run to run.
  if (runCount > 0 && temperatures_.several && !(inDc && dc.temperatureSwept)) label = "$Temperature ";
  // No blank is added after this macro: its expansion for an outer sweep ends with one of its own.
  // A blank left at the end of the label is cut below.
  if (inDc && dc.var[1].kind != kSweepNone) label += "$DCSource2";
  // A stored run tells by its own record whether it was a Monte Carlo or a stepped one. The live
  // state is asked when no run is shown, so the label of an old run does not follow a later change
  // of the options.
  if (shown ? shown->monteCarlo : GetMonteCarlo().active) label += "$case";
  else if (shown ? shown->stepped : GetStepping().active) label += "$Stepping";
  label = ExpandTitle(label, series);
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}

std::string CG2DDraw::ExpandTitle(const std::string& text, bool series) const {
  // The innermost call runs first: run keywords, then step keywords, then the common macros. Each
  // pass works on the text the one before returned, so a value put in early is scanned again by
  // the later passes.
  return ExpandCommonMacros(ExpandStepKeywords(ExpandRunKeywords(text, series), series), documentPath_);
}

// Fills in the macros for the temperature, the Monte Carlo case and, in a DC analysis, the outer
// sweep. With series set, a quantity that differs between the stored runs shows its range, as in
// "Temperature=-40...85", instead of one value.
std::string CG2DDraw::ExpandRunKeywords(std::string text, bool series) const {
  // Values come from the run going on, else from the run shown (the last
  // run stored unless one is selected).
  const bool present = RunningUnpaused() || runCount <= 0;
  const int stored = std::min(runCount, int(runTable.size()));
  const int shown = selectedRun >= 0 && selectedRun < stored ? selectedRun : stored - 1;
  const DcSweepState& dc = GetDcSweep();
  const bool inDc = currentAnalysis == kAnalysisDc;
  const auto value = [](double v, int digits) {
    char b[64];
    FormatNumber(b, v, digits, 'G', 0);
    std::string t = b;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  };
  // Smallest and largest value of one field over the stored runs. It reads runTable[0] at once, so
  // the callers test for stored > 0 first.
  const auto range = [&](double RunInfo::*field, double* lo, double* hi) {
    *lo = *hi = runTable[0].*field;
    for (int r = 1; r < stored; ++r) {
      *lo = std::min(*lo, runTable[size_t(r)].*field);
      *hi = std::max(*hi, runTable[size_t(r)].*field);
    }
  };

  // "NA" stays for both ends when no run is stored or when the DC sweep runs over the temperature.
  std::string low = "NA", high = "NA";
  const double temperature = present || stored <= 0 ? temperatures_.current : runTable[size_t(shown)].temperature;
  std::string current = FormatValueText(temperature), whole = "Temperature=" + current;
  if (stored > 0 && !(inDc && dc.temperatureSwept)) {
    double lo = 0.0, hi = 0.0;
    range(&RunInfo::temperature, &lo, &hi);
    low = FormatValueText(lo);
    high = FormatValueText(hi);
    // The formatted texts are compared, not the numbers, so two temperatures that print alike do
    // not give a range with equal ends.
    if (series && low != high) whole = "Temperature=" + low + "..." + high;
  }
  ReplaceMacro(text, "$TempLow", low);
  ReplaceMacro(text, "$TempHigh", high);
  ReplaceMacro(text, "$TempCurrent", current);
  ReplaceMacro(text, "$Temperature", whole);
  // The Monte Carlo case: the run going on, else the last one stored.
  const int runNumber = present || stored <= 0 ? runCounter_ : runTable[size_t(shown)].number;
  ReplaceMacro(text, "$mccase", std::to_string(runNumber));
  const RunInfo* shownRun = ShownRun();
  const bool monteCarlo = shownRun ? shownRun->monteCarlo : GetMonteCarlo().active;
  ReplaceMacro(text, "$case", monteCarlo ? "Case= " + std::to_string(runNumber) : std::string());
  // In other analyses the DC macros stay in the text as they were written.
  if (!inDc) return text;

  // The outer DC sweep: its name, the range of its values over the stored
  // runs and the value of the present run.
  std::string name = "NA", dcLow = "NA", dcHigh = "NA", dcCurrent = "NA", dcWhole = "NA";
  if (dc.var[1].kind != kSweepNone) {
    name = dc.var[1].name;
    const double now = present || stored <= 0 ? dc.var[1].value : runTable[size_t(shown)].dcValue2;
    // Both ends start at the value shown, which remains the whole range while no run is stored.
    double lo = now, hi = now;
    if (stored > 0) range(&RunInfo::dcValue2, &lo, &hi);
    dcLow = value(lo, 6);
    dcHigh = value(hi, 6);
    dcCurrent = value(now, 6);
    dcWhole = series && dcLow != dcHigh ? name + " = " + dcLow + "..." + dcHigh + " " : name + " = " + dcCurrent + " ";
  }
  ReplaceMacro(text, "$DCSource2Low", dcLow);
  ReplaceMacro(text, "$DCSource2High", dcHigh);
  ReplaceMacro(text, "$DCSource2Current", dcCurrent);
  ReplaceMacro(text, "$DCSource2Name", name);
  // This name is the beginning of the four replaced above. It has to come last, or it would take
  // the first part of "$DCSource2Low" and leave "Low" behind.
  ReplaceMacro(text, "$DCSource2", dcWhole);
  return text;
}

// Fills in the step macros. Names and formats come from the analysis's step records, values from
// the runs. Without a circuit or with an analysis number out of range there are no records, and
// then the numbered low, high, current and name macros read "NA" and the stepping ones are empty.
std::string CG2DDraw::ExpandStepKeywords(std::string text, bool series) const {
  const StepParam* records =
      circuit_ && currentAnalysis >= 0 && currentAnalysis < kAnalysisCount ? circuit_->analysis->steps[currentAnalysis]
                                                                            : nullptr;
  // Values come from the records while a run goes on (or before any run
  // was stored), else from the run shown.
  const bool present = RunningUnpaused() || runCount <= 0;
  const int stored = std::min(runCount, int(runTable.size()));
  const int shown = selectedRun >= 0 && selectedRun < stored ? selectedRun : stored - 1;
  std::string combined;
  // Counting down sets the order of the combined text, highest slot first. It also means that a
  // slot number of two digits, should there be one, is replaced before the single digit it begins
  // with.
  for (int slot = kStepParamsPerAnalysis; slot >= 1; --slot) {
    const int i = slot - 1;
    std::string name = "NA", low = "NA", high = "NA", current = "NA", slotText;
    const StepParam* s = records ? &records[i] : nullptr;
    // A slot that is off, or whose name is blank, keeps its "NA" texts and adds nothing to the
    // combined text.
    if (s && (s->flags & kStepOn) && s->name.find_first_not_of(' ') != std::string::npos) {
      auto ofRun = [&](int r) {
        const RunInfo& run = runTable[size_t(r)];
        return FormatStepValue(*s, run.stepValues[size_t(i)], run.stepPositions[size_t(i)]);
      };
      name = FormatStepTargetName(*s, false);
      current = present || stored <= 0 ? FormatStepValue(*s) : ofRun(shown);
      if (stored <= 0) {
        low = high = current;
      } else if ((s->flags & kStepSymbolic) && (s->flags & kStepList)) {
        // A list of texts has no order: its ends are the first and last run's.
        low = ofRun(0);
        high = ofRun(stored - 1);
      } else {
        // The smallest and largest value count here, not the first and last run: a sweep down from
        // 10 to 1 shows "1...10".
        double lo = runTable[0].stepValues[size_t(i)], hi = lo;
        for (int r = 1; r < stored; ++r) {
          lo = std::min(lo, runTable[size_t(r)].stepValues[size_t(i)]);
          hi = std::max(hi, runTable[size_t(r)].stepValues[size_t(i)]);
        }
        low = FormatStepValue(*s, lo, -1);
        high = FormatStepValue(*s, hi, -1);
      }
      // Ends that differ in letter case alone count as one value, which gives the "name=current"
      // form.
      slotText = series && !EqualsNoCase(low.c_str(), high.c_str()) ? name + "=" + low + "..." + high
                                                                     : name + "=" + current;
      if (!combined.empty()) combined += ' ';
      combined += slotText;
    }
    const std::string n = std::to_string(slot);
    ReplaceMacro(text, "$StepLow" + n, low);
    ReplaceMacro(text, "$StepHigh" + n, high);
    ReplaceMacro(text, "$StepCurrent" + n, current);
    ReplaceMacro(text, "$StepName" + n, name);
    ReplaceMacro(text, "$Stepping" + n, slotText);
  }
  // Replaced after the loop, because this name begins the numbered "$Stepping1" and its like.
  ReplaceMacro(text, "$Stepping", combined);
  return text;
}

// Chooses the table columns: among the curves marked for numeric output, a text that occurs again
// is printed at its first place alone. Curves V(1) and V(2) over T give the columns T, V(1) and
// V(2). The texts must match exactly. MeasureValueTable reads these flags, so they have to be up
// to date before it runs.
void CG2DDraw::UpdatePrintFlags() {
  std::vector<const CompiledExpression*> printed;
  auto same = [](const CompiledExpression* a, const std::string& at, const PlotCurve& c, int axis) {
    (void)a;
    return at == (axis == 0 ? c.xText : c.yText);
  };
  std::vector<std::pair<const PlotCurve*, int>> seen;
  for (auto& c : curves)
    for (int axis = 0; axis < 2; ++axis) {
      // Cleared before the test below, so a curve that is no longer marked loses the flag it had.
      c->printColumn[axis] = false;
      if (!(c->buildFlags & kCurveNumeric)) continue;
      const std::string& text = axis == 0 ? c->xText : c->yText;
      bool duplicate = false;
      for (auto& [other, otherAxis] : seen)
        if (same(nullptr, text, *other, otherAxis)) duplicate = true;
      if (duplicate) continue;
      c->printColumn[axis] = true;
      seen.emplace_back(c.get(), axis);
    }
}

// Writes the limits the run was made with, one labelled line per field, then the run options and
// the step parameters that are on. The texts are those of the limits fields, not the evaluated
// numbers.
void CG2DDraw::WriteLimitsBlock() {
  CTextStream& out = *numericOutput_;
  CircuitAnalysisState& state = Analysis();
  const AnalysisLimits& limits = state.Limits(currentAnalysis);
  const uint32_t option = limits.option;
  int count = 0;
  const LimitsField* fields = LimitsFieldsOf(currentAnalysis, &count);
  const char* firstLabel = currentAnalysis == kAnalysisTransient ? "Operating Point Only"
                           : currentAnalysis == kAnalysisAc     ? "State Variables"
                                                                : "Variable 1 Method";
  // The option lines printed below are not among the fields, so the width starts from the longest
  // label of theirs for this analysis and grows with the field labels. That keeps the values in
  // one column.
  int width = int(std::strlen(firstLabel));
  for (int i = 0; i < count; ++i) width = std::max(width, int(std::strlen(fields[i].label)));
  // A field that the limits do not hold reads as empty, so an incomplete record still prints its
  // labels.
  auto text = [&](int i) { return size_t(i) < limits.fields.size() ? limits.fields[size_t(i)] : std::string(); };
  auto line = [&](const char* label, const std::string& value) {
    out.Print("%-*s %s\n", width, label, value.c_str());
  };
  const char* temperatureWord = limits.listTemperature ? "List " : "Linear ";
  if (currentAnalysis != kAnalysisDc) {
    for (int i = 0; i < count; ++i)
      out.Print("%-*s %s%s\n", width, fields[i].label,
                std::strcmp(fields[i].label, "Temperature") == 0 ? temperatureWord : "", text(i).c_str());
  } else {
    // The method sits in bits 12 and 13 of the mode: 0x2000 >> 12 is 2, which reads "Log" here and
    // in the table of variable 2.
    line("Variable 1 Method", kDcMethodWords[(state.dc.sweep1Mode >> 12) & 3]);
    line("Variable 1 Name", text(kDcVariable1Name));
    line("Variable 1 Range", text(kDcVariable1Range));
    line("Variable 2 Method", kDcVariable2MethodWords[(state.dc.sweep2Mode >> 12) & 3]);
    line("Variable 2 Name", text(kDcVariable2Name));
    line("Variable 2 Range", text(kDcVariable2Range));
    out.Print("%-*s %s%s\n", width, "Temperature", temperatureWord, text(kDcTemperature).c_str());
    line("Number of Points", text(kDcNumberOfPoints));
    line("Maximum Change %", text(kDcMaxChange));
  }
  // The option word packs several choices: bits 8 and 9 the run option, 10 and 11 the state
  // variables, 12 and 13 the AC step, with 0x40 and 0x80 as flags. An option of 0x540 reads
  // "Save", "Read" and operating point "On".
  line("Run Options", kRunOptionWords[(option >> 8) & 3]);
  if (currentAnalysis != kAnalysisDc) line("State Variables", kStateVariableWords[(option >> 10) & 3]);
  if (currentAnalysis == kAnalysisAc) line("Frequency Step", kAcStepWords[(option >> 12) & 3]);
  if (currentAnalysis != kAnalysisDc) line("Operating Point", option & 0x40 ? "On" : "Off");
  if (currentAnalysis == kAnalysisTransient) line("Operating Point Only", option & 0x80 ? "On" : "Off");
  bool first = true;
  for (const StepParam& step : state.steps[currentAnalysis]) {
    if (!(step.flags & kStepOn)) continue;
    // The heading waits for the first parameter that is on, so an analysis without stepping gets
    // none.
    if (first) out.Print("\nStepping Options\nStepping is %s\n\n",
                         state.simultaneous[currentAnalysis] ? "Simultaneous" : "Nested");
    first = false;
    const bool list = (step.flags & kStepList) != 0;
    out.Print("Step What  %s %s\n", step.name.c_str(), step.param.c_str());
    out.Print("From       %s\n", step.from.c_str());
    if (!list) {
      out.Print("To         %s\n", step.to.c_str());
      out.Print("Step Value %s\n", step.value.c_str());
    }
    out.Print("Method     %s\n\n", list ? "List" : (step.flags & kStepLog) ? "Log" : "Linear");
  }
}

// Turns the warnings the build collected into lines below the limits block. Kind 3 passes through
// without a line, because WriteModelWarnings writes that one.
void CG2DDraw::WriteParameterWarnings() {
  const std::vector<ModelWarning>& warnings = ModelWarningList();
  if (warnings.empty() || !circuit_) return;
  CTextStream& out = *numericOutput_;
  const auto& entries = circuit_->modelTable.entries;
  out.Print("\n");
  for (const ModelWarning& w : warnings) {
    // This kind names no model, so it is handled before the test of the model entry, which could
    // otherwise skip it.
    if (w.kind == 4) {
      out.Print("Warning unknown .options parameter %s.\n", w.name.c_str());
      continue;
    }
    // The entry is an index into the present circuit's model table. A warning that does not fit
    // the table is passed over, since the lines below take the model's name from it.
    if (w.entry < 0 || size_t(w.entry) >= entries.size()) continue;
    const ModelTableEntry& model = entries[size_t(w.entry)];
    if (w.kind == 1) {
      out.Print("Warning unknown parameter %s in model %s.\n", w.name.c_str(), model.name.c_str());
    } else if (w.kind == 2) {
      out.Print("Warning duplicated parameter %s in model %s.\n", w.name.c_str(), model.name.c_str());
    } else if (w.kind == kBelowMinimum || w.kind == kAboveMaximum) {
      const bool small = w.kind == kBelowMinimum;
      const ParameterLimit* limit = FindParameterLimit(model.EffectiveRow(), w.paramIndex);
      // The bound stays an empty text when no limit is found for the parameter, and the line is
      // still written.
      char value[64], bound[64] = "";
      FormatParamNumber(value, w.value);
      if (limit) FormatParamNumber(bound, small ? limit->minValue : limit->maxValue);
      out.Print("Warning parameter %s=%s is too %s(%s=%s) in model %s.", w.name.c_str(), value,
                small ? "small" : "big", small ? "min" : "max", bound, model.name.c_str());
      // This ends the line begun above: a model with a source adds the file's name before the line
      // break.
      if (model.source.empty()) out.Print("\n");
      else out.Print(" From File %s\n", model.source.c_str());
    }
  }
  out.Print("\n");
}

// Writes the warnings of kind 3, which carry a temperature. It can be called without an open
// output and then does nothing.
void CG2DDraw::WriteModelWarnings() {
  if (!numericOutput_) return;
  const std::vector<ModelWarning>& warnings = ModelWarningList();
  if (warnings.empty()) return;
  CTextStream& out = *numericOutput_;
  out.Print("\n");
  bool any = false;
  for (const ModelWarning& w : warnings) {
    if (w.kind != 3) continue;
    // The loaded text is the format, so it must take the name and then the temperature, in that
    // order.
    out.Print(MessageTextWithoutSeverity(LoadStringText(13690)), w.name.c_str(), w.temperature);
    any = true;
  }
  // The closing text comes once, after the last of these warnings, and is left out when there was
  // none.
  if (any) out.Print("%s", MessageTextWithoutSeverity(LoadStringText(13691)));
}

// Writes what stands before a run's value tables: the header ahead of the first run, the run's
// label and, if asked for, the operating point. WriteNumericRow adds the tables afterwards.
void CG2DDraw::WriteNumericOutput(bool withOperatingPoint) {
  if (!numericOutput_ || GetRunControl().dynamicDc) return;
  // With tables off and no operating point wanted, the build's warnings are still a reason to go
  // on, because WriteNumericHeader prints them.
  if (!numericTablesEnabled && !withOperatingPoint && ModelWarningList().empty()) return;
  CTextStream& out = *numericOutput_;
  // A runCount of 0 means that no run has begun, as with warnings alone, and 1 is the first run.
  // Later runs go into the same file below the header already there. A header that failed ends the
  // output here.
  if (runCount <= 1 && !WriteNumericHeader()) return;
  if (runCount >= 1) {
    out.Print("\n");
    WriteCentred(FormatRunLabel());
    out.Print("\n");
  }
  if (withOperatingPoint) WriteOperatingPoint();
}

// Writes the title, the limits and the parameter warnings once per file. OpenNumericOutputFile
// clears the flag, so both the first run and WriteRunEndNotes can call this without doubling the
// header.
bool CG2DDraw::WriteNumericHeader() {
  if (numericHeaderWritten_) return true;
  // Set before the writing, so a header that failed is not tried a second time. The failure turns
  // numericTablesEnabled off instead.
  numericHeaderWritten_ = true;
  CTextStream& out = *numericOutput_;
  // The header texts the plot's Properties gave, else the program's title.
  PageText header;
  const std::string* given = windowKeys.numOutHeader;
  // One given text is enough to replace the default; the other two places then stay as given, even
  // when empty.
  if (!given[0].empty() || !given[1].empty() || !given[2].empty()) {
    header.left = given[0], header.centre = given[1], header.right = given[2];
  } else {
    header.centre = titleTemplate;
  }
  while (!header.centre.empty() && header.centre.back() == '\n') header.centre.pop_back();
  header.WriteHeaderLines(out, documentPath_, false, currentAnalysis, pageWidth);
  if (out.error) {
    numericTablesEnabled = false;
    return false;
  }
  WriteLimitsBlock();
  WriteParameterWarnings();
  return true;
}

// Prints node voltages, inductor currents, digital states and then one table per device family.
// The numbers are read straight from the engine's solution and the device records, so it must be
// called while they still hold the operating point and before the analysis moves on.
void CG2DDraw::WriteOperatingPoint() {
  CTextStream& out = *numericOutput_;
  const BuildState& st = GetBuildState();
  const char sep = columnSeparator;
  out.Print("\n");
  WriteCentred("DC Operating Point Values");

  // Node voltages: the circuit's nodes, not the program's auxiliary ones.
  auto nodeName = [&](int n) { return size_t(n) < st.nodeNames.size() ? st.nodeNames[size_t(n)] : std::string(); };
  std::vector<int> shown;
  // Counting starts at 1, so ground is not listed.
  for (int n = 1; n <= st.analogNodeCount; ++n)
    if (!IsAuxiliaryNodeName(nodeName(n))) shown.push_back(n);
  int valueWidth = 11, nameWidth = 8;
  for (int n : shown) {
    valueWidth = std::max(valueWidth, int(FormatOperatingPointValue(Node(n)).size()));
    nameWidth = std::max(nameWidth, int(nodeName(n).size()));
  }
  // The inductor table below shares this width, and its names are cut to it by the precision in
  // the print format. Their lengths therefore have to count here too.
  for (auto* r = DeviceListTable[InductorList].head; r; r = r->next)
    nameWidth = std::max(nameWidth, int(r->partName.size()));
  // A pair takes the name, a separator, the value and a blank, plus the separator between pairs,
  // hence the 3. With the smallest widths a page of 80 holds 80 / 22 = 3 pairs. One pair is
  // printed even on a page too narrow for it.
  const int perLine = std::max(1, pageWidth / (nameWidth + valueWidth + 3));
  WriteCentred("DC Operating Point Voltages\n");
  for (int i = 0; i < perLine; ++i) {
    if (i) out.Print("%c", sep);
    out.Print("%-*.*s%c%*.*s ", nameWidth, nameWidth, "Node", sep, valueWidth, valueWidth, "Voltage");
  }
  out.Print("\n");
  // Prints name and value pairs, perLine to a line. A full line is ended inside the loop, so the
  // test after it ends a last line that is partly filled and adds no second break to a full one.
  auto pairTable = [&](int count, const std::function<std::string(int)>& name,
                       const std::function<double(int)>& value) {
    int column = 0;
    for (int i = 0; i < count; ++i) {
      if (column) out.Print("%c", sep);
      out.Print("%-*.*s%c%*s ", nameWidth, nameWidth, name(i).c_str(), sep, valueWidth,
                FormatOperatingPointValue(value(i)).c_str());
      if (++column == perLine) {
        out.Print("\n");
        column = 0;
      }
    }
    if (column) out.Print("\n");
    out.Print("\n");
  };
  pairTable(
      int(shown.size()), [&](int i) { return nodeName(shown[size_t(i)]); },
      [&](int i) { return Node(shown[size_t(i)]); });

  // Inductor currents.
  std::vector<const InductorRecord*> inductors;
  // The cast relies on this list holding inductor records and nothing else.
  for (auto* r = DeviceListTable[InductorList].head; r; r = r->next)
    inductors.push_back(static_cast<const InductorRecord*>(r));
  if (!inductors.empty()) {
    WriteCentred("DC Operating Point Inductor Current\n");
    for (int i = 0; i < perLine; ++i) {
      if (i) out.Print("%c", sep);
      out.Print("%*.*s%c%*.*s ", nameWidth, nameWidth, "Inductor", sep, valueWidth, valueWidth, "Current");
    }
    out.Print("\n");
    pairTable(
        int(inductors.size()), [&](int i) { return inductors[size_t(i)]->partName; },
        [&](int i) { return Node(inductors[size_t(i)]->Branch()); });
  }

  // Digital node states, one character each.
  const int digitalCount = DigitalNodeCount();
  if (digitalCount > 0) {
    int width = 8;
    for (int n = 1; n <= digitalCount; ++n) width = std::max(width, int(DigitalNodeName(n).size()));
    // With the smallest name width of 8, a page of 80 holds 80 / 16 = 5 pairs.
    const int pairs = std::max(1, pageWidth / (width + 8));
    WriteCentred("DC Operating Point Digital States\n");
    for (int i = 0; i < pairs; ++i) {
      if (i) out.Print("%c", sep);
      out.Print("%-*.*s%c%*.*s", width, width, "Node", sep, 5, 5, "State");
    }
    out.Print("\n");
    int column = 0;
    for (int n = 1; n <= digitalCount; ++n) {
      if (column) out.Print("%c", sep);
      // The second element ends the text, so the one character can be printed as a string. A node
      // beyond the state table shows "X".
      const char state[2] = {
          size_t(n) < gDigital.nodeState.size() ? DigitalStateToChar(gDigital.nodeState[size_t(n)]) : 'X', 0};
      out.Print("%-*.*s%c%-*.*s", width, width, DigitalNodeName(n).c_str(), sep, 5, 5, state);
      if (++column == pairs) {
        out.Print("\n");
        column = 0;
      }
    }
    if (column) out.Print("\n");
    out.Print("\n");
  }

  // One table per device family, in the order the tables are written.
  struct Family {
    const char* title;
    // A family can take its devices from several lists: the Laplace sources come from two and
    // share one table.
    std::vector<int> lists;
    // Set for the families that have value rows above "Power Terms:"; an empty line then separates
    // the two.
    bool semiconductor;
    std::vector<OperatingPointRow> rows;
    std::function<int(const DeviceRecord*)> condition;  // null: no condition rows
    std::function<const ModelRecord*(const DeviceRecord*)> model;  // null: the kind has no model
  };
  // Rows without a value function. The group number tells the printing loop which of the two
  // headings to write.
  const OperatingPointRow powerTerms{"", nullptr, 1}, pinCurrents{"", nullptr, 2};
  // Makes a value row from a label and a function of the device record. The function is copied
  // into the row, so it may be a temporary.
  auto row = [](const char* label, auto value) {
    return OperatingPointRow{label, [value](const DeviceRecord* d) { return value(d); }, 0};
  };
  // A conductance of zero reads as a resistance of 0 instead of an infinite one.
  auto inverse = [](double g) { return g == 0 ? 0.0 : 1.0 / g; };
  // A source's current: the solution's entry where it has a branch, else
  // the current it stores.
  auto outputCurrent = [](const DeviceRecord* d, double stored) {
    const int equation = BranchCurrentEquation(d);
    return equation ? Node(equation) : stored;
  };
  // The power a line gives out, as minus the sum of voltage times current at its two ports. Ports
  // at 5 V with 0.01 A and 4 V with -0.01 A give -(0.05 - 0.04) = -0.01 W.
  auto portPower = [](int p1, int n1, int b1, int p2, int n2, int b2) {
    return -((Node(p1) - Node(n1)) * Node(b1) + (Node(p2) - Node(n2)) * Node(b2));
  };
  auto branchOf = [outputCurrent](const DeviceRecord* d) -> double {
    // The dynamic_cast lets several kinds of source share this function. A record of another type
    // has no stored value to offer here and reads 0 when it has no branch either.
    auto* s = dynamic_cast<const SpiceSourceRecord*>(d);
    return outputCurrent(d, s ? s->value : 0.0);
  };
  auto switchCondition = [](const DeviceRecord* d) {
    // Transition is translated to the linear condition. The other states are used as condition
    // numbers as they stand, so the numbers of the two enumerations have to agree there.
    const SwitchState s = static_cast<const SwitchBase*>(d)->switchState;
    return s == SwitchState::Transition ? int(Condition::Linear) : int(s);
  };
  // The three switch families share these rows, which requires their records to derive from
  // SwitchBase.
  auto switchRows = [&] {
    return std::vector<OperatingPointRow>{
        powerTerms, row("PD", [](const DeviceRecord* d) { return static_cast<const SwitchBase*>(d)->power; }),
        pinCurrents, row("ISource", [](const DeviceRecord* d) { return static_cast<const SwitchBase*>(d)->current; })};
  };
  using D = const DeviceRecord*;
  // The order of the entries is the order of the tables, and the rows print from top to bottom.
  // The measuring and printing loops below know no device kind by name, so a family is added or
  // changed here alone. The casts in a family's functions must match the record type of its lists.
  const std::vector<Family> families = {
      {"Diodes", {DiodeList}, true,
       {row("ID", [](D d) { return static_cast<const DiodeRecord*>(d)->cd; }),
        row("VD", [](D d) {
          auto* x = static_cast<const DiodeRecord*>(d);
          return Node(x->anodeNode) - Node(x->cathodeNode);
        }),
        row("REQ", [inverse](D d) { return inverse(static_cast<const DiodeRecord*>(d)->gd); }),
        row("CAP", [](D d) { return static_cast<const DiodeRecord*>(d)->capd; }), powerTerms,
        row("PD", [](D d) { return static_cast<const DiodeRecord*>(d)->powerDissipated; }),
        row("PS", [](D d) { return static_cast<const DiodeRecord*>(d)->powerStored; }), pinCurrents,
        row("Id", [](D d) { return static_cast<const DiodeRecord*>(d)->cd; })},
       [](D d) { return int(static_cast<const DiodeRecord*>(d)->condition); },
       [](D d) -> const ModelRecord* { return static_cast<const DiodeRecord*>(d)->model; }},
      {"Bipolar Junction Transistors", {BjtList}, true,
       {row("IB", [](D d) { auto* q = static_cast<const BjtRecord*>(d); return q->type * q->cb; }),
        row("IC", [](D d) { auto* q = static_cast<const BjtRecord*>(d); return q->type * q->cc; }),
        row("VBE", [](D d) { auto* q = static_cast<const BjtRecord*>(d); return Node(q->basePrimeNode) - Node(q->emitPrimeNode); }),
        row("VBC", [](D d) { auto* q = static_cast<const BjtRecord*>(d); return Node(q->basePrimeNode) - Node(q->colPrimeNode); }),
        row("VCE", [](D d) { auto* q = static_cast<const BjtRecord*>(d); return Node(q->colPrimeNode) - Node(q->emitPrimeNode); }),
        row("BETADC", [](D d) { auto* q = static_cast<const BjtRecord*>(d); return q->cb == 0 ? 0.0 : q->cc / q->cb; }),
        row("GM", [](D d) { return static_cast<const BjtRecord*>(d)->gm; }),
        row("RPI", [inverse](D d) { return inverse(static_cast<const BjtRecord*>(d)->gpi); }),
        row("RX", [inverse](D d) { return inverse(static_cast<const BjtRecord*>(d)->gx); }),
        row("RO", [inverse](D d) { return inverse(static_cast<const BjtRecord*>(d)->go); }),
        row("CPI", [](D d) { return static_cast<const BjtRecord*>(d)->capbe; }),
        row("CMU", [](D d) { return static_cast<const BjtRecord*>(d)->capbc; }),
        row("CBX", [](D d) { return static_cast<const BjtRecord*>(d)->capbx; }),
        row("CJS", [](D d) { return static_cast<const BjtRecord*>(d)->capcs; }),
        row("BETAAC", [](D d) { auto* q = static_cast<const BjtRecord*>(d); return q->gpi == 0 ? 0.0 : q->gm / q->gpi; }),
        row("FT", [](D d) {
          // The transconductance over 2 pi times the sum of the three capacitances: 0.04 S and 10
          // pF give about 637 MHz. The floor of 1e-20 F keeps a transistor without capacitances
          // from dividing by zero.
          auto* q = static_cast<const BjtRecord*>(d);
          return q->gm / (2 * M_PI * std::max(q->capbe + q->capbc + q->capbx, 1e-20));
        }),
        powerTerms, row("PD", [](D d) { return static_cast<const BjtRecord*>(d)->powerDissipated; }),
        row("PS", [](D d) { return static_cast<const BjtRecord*>(d)->powerStored; }), pinCurrents,
        row("Ib", [](D d) { return static_cast<const BjtRecord*>(d)->ibOut; }),
        row("Ic", [](D d) { return static_cast<const BjtRecord*>(d)->icOut; }),
        row("Ie", [](D d) { return static_cast<const BjtRecord*>(d)->ieOut; }),
        row("Is", [](D d) { return static_cast<const BjtRecord*>(d)->isOut; })},
       [](D d) { return int(static_cast<const BjtRecord*>(d)->condition); },
       [](D d) -> const ModelRecord* { return static_cast<const BjtRecord*>(d)->model; }},
      {"JFET Devices", {JfetList}, true,
       {row("ID", [](D d) { auto* j = static_cast<const JfetRecord*>(d); return j->type * j->cd; }),
        row("VGS", [](D d) { auto* j = static_cast<const JfetRecord*>(d); return j->type * j->vgs; }),
        row("VDS", [](D d) { auto* j = static_cast<const JfetRecord*>(d); return j->type * (j->vgs - j->vgd); }),
        row("GM", [](D d) { return static_cast<const JfetRecord*>(d)->gm; }),
        row("GDS", [](D d) { return static_cast<const JfetRecord*>(d)->gds; }),
        row("CGS", [](D d) { return static_cast<const JfetRecord*>(d)->capgs; }),
        row("CGD", [](D d) { return static_cast<const JfetRecord*>(d)->capgd; }), powerTerms,
        row("PD", [](D d) { return static_cast<const JfetRecord*>(d)->powerDissipated; }),
        row("PS", [](D d) { return static_cast<const JfetRecord*>(d)->powerStored; }), pinCurrents,
        row("Ig", [](D d) { return static_cast<const JfetRecord*>(d)->igOut; }),
        row("Id", [](D d) { return static_cast<const JfetRecord*>(d)->idOut; }),
        row("Is", [](D d) { return static_cast<const JfetRecord*>(d)->isOut; })},
       [](D d) { return int(static_cast<const JfetRecord*>(d)->condition); },
       [](D d) -> const ModelRecord* { return static_cast<const JfetRecord*>(d)->model; }},
      {"MOSFET Devices", {MosfetList}, true,
       {row("ID", [](D d) { return static_cast<const MosfetRecord*>(d)->idOut; }),
        row("VGS", [](D d) { auto* m = static_cast<const MosfetRecord*>(d); return Node(m->gateNode) - Node(m->sourceNode); }),
        row("VDS", [](D d) { auto* m = static_cast<const MosfetRecord*>(d); return Node(m->drainNode) - Node(m->sourceNode); }),
        row("VBS", [](D d) { auto* m = static_cast<const MosfetRecord*>(d); return Node(m->bulkNode) - Node(m->sourceNode); }),
        row("VTH", [](D d) { return static_cast<const MosfetRecord*>(d)->von; }),
        row("VDSAT", [](D d) { return static_cast<const MosfetRecord*>(d)->vdsat; }),
        row("GM", [](D d) { return static_cast<const MosfetRecord*>(d)->gm; }),
        row("GDS", [](D d) { return static_cast<const MosfetRecord*>(d)->gds; }),
        row("GMB", [](D d) { return static_cast<const MosfetRecord*>(d)->gmbs; }),
        row("CBD", [](D d) { return static_cast<const MosfetRecord*>(d)->capbd; }),
        row("CBS", [](D d) { return static_cast<const MosfetRecord*>(d)->capbs; }),
        row("CGSOVL", [](D d) { return static_cast<const MosfetRecord*>(d)->cgsOverlap; }),
        row("CGDOVL", [](D d) { return static_cast<const MosfetRecord*>(d)->cgdOverlap; }),
        row("CGBOVL", [](D d) { return static_cast<const MosfetRecord*>(d)->cgbOverlap; }),
        row("CGS", [](D d) { auto* m = static_cast<const MosfetRecord*>(d); return m->capgs - m->cgsOverlap; }),
        row("CGD", [](D d) { auto* m = static_cast<const MosfetRecord*>(d); return m->capgd - m->cgdOverlap; }),
        row("CGB", [](D d) { auto* m = static_cast<const MosfetRecord*>(d); return m->capgb - m->cgbOverlap; }),
        powerTerms, row("PD", [](D d) { return static_cast<const MosfetRecord*>(d)->powerDissipated; }),
        row("PS", [](D d) { return static_cast<const MosfetRecord*>(d)->powerStored; }), pinCurrents,
        row("Ig", [](D d) { return static_cast<const MosfetRecord*>(d)->igOut; }),
        row("Id", [](D d) { return static_cast<const MosfetRecord*>(d)->idOut; }),
        row("Is", [](D d) { return static_cast<const MosfetRecord*>(d)->isOut; }),
        row("Ib", [](D d) { return static_cast<const MosfetRecord*>(d)->ibOut; })},
       [](D d) { return int(static_cast<const MosfetRecord*>(d)->condition); },
       [](D d) -> const ModelRecord* { return static_cast<const MosfetRecord*>(d)->model; }},
      {"GaAsFET Devices", {GaasfetList}, true,
       {row("ID", [](D d) { auto* g = static_cast<const GaasfetRecord*>(d); return g->type * g->cd; }),
        row("VGS", [](D d) { auto* g = static_cast<const GaasfetRecord*>(d); return g->type * g->vgs; }),
        row("VDS", [](D d) { auto* g = static_cast<const GaasfetRecord*>(d); return g->type * (g->vgs - g->vgd); }),
        row("GM", [](D d) { return static_cast<const GaasfetRecord*>(d)->gm; }),
        row("GDS", [](D d) { return static_cast<const GaasfetRecord*>(d)->gds; }),
        row("CGS", [](D d) { return static_cast<const GaasfetRecord*>(d)->capgs; }),
        row("CGD", [](D d) { return static_cast<const GaasfetRecord*>(d)->capgd; }),
        row("CDS", [](D d) { return static_cast<const GaasfetRecord*>(d)->capds; }), powerTerms,
        row("PD", [](D d) { return static_cast<const GaasfetRecord*>(d)->powerDissipated; }),
        row("PS", [](D d) { return static_cast<const GaasfetRecord*>(d)->powerStored; }), pinCurrents,
        row("Ig", [](D d) { return static_cast<const GaasfetRecord*>(d)->igOut; }),
        row("Id", [](D d) { return static_cast<const GaasfetRecord*>(d)->idOut; }),
        row("Is", [](D d) { return static_cast<const GaasfetRecord*>(d)->isOut; })},
       [](D d) { return int(static_cast<const GaasfetRecord*>(d)->condition); },
       [](D d) -> const ModelRecord* { return static_cast<const GaasfetRecord*>(d)->model; }},
      {"Resistor Devices", {ResistorList}, false,
       {powerTerms, row("PD", [](D d) { return static_cast<const ResistorRecord*>(d)->power; }), pinCurrents,
        row("Ir", [](D d) {
          // Ohm's law on the solved node voltages; a resistance of zero gives 0 instead of a
          // division by zero.
          auto* r = static_cast<const ResistorRecord*>(d);
          return r->resistance == 0 ? 0.0 : (Node(r->nodeA) - Node(r->nodeB)) / r->resistance;
        })},
       nullptr, nullptr},
      {"TransmissionLine Devices", {IdealLineList}, false,
       {powerTerms, row("PG", [portPower](D d) {
          auto* l = static_cast<const IdealLineRecord*>(d);
          return portPower(l->port1Pos, l->port1Neg, l->branch1, l->port2Pos, l->port2Neg, l->branch2);
        }),
        pinCurrents, row("Input", [](D d) { return Node(static_cast<const IdealLineRecord*>(d)->branch1); }),
        row("Output", [](D d) { return Node(static_cast<const IdealLineRecord*>(d)->branch2); })},
       nullptr, nullptr},
      {"Ltra Devices", {LossyLineList}, false,
       {powerTerms, row("PG", [portPower](D d) {
          auto* l = static_cast<const LossyLineRecord*>(d);
          return portPower(l->port1Pos, l->port1Neg, l->branch1, l->port2Pos, l->port2Neg, l->branch2);
        }),
        pinCurrents, row("Input", [](D d) { return Node(static_cast<const LossyLineRecord*>(d)->branch1); }),
        row("Output", [](D d) { return Node(static_cast<const LossyLineRecord*>(d)->branch2); })},
       nullptr, nullptr},
      {"Inductor Devices", {InductorList}, false,
       {powerTerms, row("PS", [](D d) { return static_cast<const InductorRecord*>(d)->power; }), pinCurrents,
        row("Il", [](D d) { return Node(static_cast<const InductorRecord*>(d)->Branch()); })},
       nullptr, nullptr},
      {"Capacitor Devices", {CapacitorList}, false,
       {powerTerms, row("PS", [](D d) { return static_cast<const CapacitorRecord*>(d)->power; }), pinCurrents,
        row("Ic", [](D d) {
          // Capacitors lie four entries apart in the engine's state vector, so number 3 reads
          // entry 12. An entry beyond the vector reads 0.
          const size_t s = size_t(4 * static_cast<const CapacitorRecord*>(d)->index);
          return s < gEngine.StateCurrents.size() ? gEngine.StateCurrents[s] : 0.0;
        })},
       nullptr, nullptr},
      {"Opamp Devices", {OpampList}, false, {},
       [](D d) { return int(static_cast<const OpampRecord*>(d)->condition); },
       [](D d) -> const ModelRecord* { return static_cast<const OpampRecord*>(d)->model; }},
      {"Sample and Hold Devices", {SampleHoldList}, false,
       {powerTerms, row("PG", [](D d) { return static_cast<const SampleHoldRecord*>(d)->power; }), pinCurrents,
        row("ISource", [](D d) { return Node(static_cast<const SampleHoldRecord*>(d)->branch); })},
       nullptr, nullptr},
      {"Switch Devices", {SwitchList}, false, switchRows(), switchCondition, nullptr},
      {"W Devices", {ISwitchList}, false, switchRows(), switchCondition,
       [](D d) -> const ModelRecord* { return static_cast<const ISwitchRecord*>(d)->model; }},
      {"S Devices", {VSwitchList}, false, switchRows(), switchCondition,
       [](D d) -> const ModelRecord* { return static_cast<const VSwitchRecord*>(d)->model; }},
      {"Sine Source Devices", {SineSourceList}, false,
       {powerTerms, row("PG", [](D d) { return static_cast<const SineSourceRecord*>(d)->power; }), pinCurrents,
        row("ISource", branchOf)},
       nullptr, [](D d) -> const ModelRecord* { return static_cast<const SineSourceRecord*>(d)->model; }},
      {"Pulse Source Devices", {PulseSourceList}, false,
       {powerTerms, row("PG", [](D d) { return static_cast<const PulseSourceRecord*>(d)->power; }), pinCurrents,
        row("ISource", branchOf)},
       nullptr, [](D d) -> const ModelRecord* { return static_cast<const PulseSourceRecord*>(d)->model; }},
      {"User Source Devices", {UserSourceList}, false,
       {powerTerms, row("PG", [](D d) { return static_cast<const UserSourceRecord*>(d)->power; }), pinCurrents,
        row("\nnISource", branchOf)},
       nullptr, nullptr},
      {"Dependent Source Devices", {DependentSourceList}, false,
       {row("PG", [](D d) { return static_cast<const DependentSourceRecord*>(d)->powerGenerated; }),
        row("ISource", [outputCurrent](D d) {
          return outputCurrent(d, static_cast<const DependentSourceRecord*>(d)->output);
        })},
       nullptr, nullptr},
      {"Function Source Devices", {FunctionSourceList}, false,
       {row("PG", [](D d) { return static_cast<const FunctionSourceRecord*>(d)->power; }),
        row("ISource", [outputCurrent](D d) {
          return outputCurrent(d, static_cast<const FunctionSourceRecord*>(d)->lastValue);
        })},
       nullptr, nullptr},
      {"Laplace Source Devices", {LaplaceSourceList, LaplaceTableList}, false,
       {row("PG", [](D d) { return static_cast<const LaplaceSourceRecord*>(d)->power; }),
        row("ISource", [outputCurrent](D d) {
          return outputCurrent(d, static_cast<const LaplaceSourceRecord*>(d)->lastOutput);
        })},
       nullptr, nullptr},
      {"SPICE Poly Devices", {PolySourceList}, false,
       {row("PG", [](D d) { return static_cast<const PolySourceRecord*>(d)->power; }),
        row("ISource", [outputCurrent](D d) {
          return outputCurrent(d, static_cast<const PolySourceRecord*>(d)->lastOutput);
        })},
       nullptr, nullptr},
      {"SPICE Source Devices", {SpiceSourceList}, false,
       {row("PG", [](D d) { return static_cast<const SpiceSourceRecord*>(d)->power; }), row("ISource", branchOf)},
       nullptr, nullptr},
      {"Table Source Devices", {TableSourceList}, false,
       {row("PG", [](D d) { return static_cast<const TableSourceRecord*>(d)->power; }),
        row("ISource", [outputCurrent](D d) {
          return outputCurrent(d, static_cast<const TableSourceRecord*>(d)->lastOutput);
        })},
       nullptr, nullptr},
  };
  // Visits a family's devices list by list, in the order in which they are linked. Both the
  // measuring pass and the collecting of the devices go through here, so they see the same
  // devices.
  auto forEachDevice = [](const Family& f, const std::function<void(const DeviceRecord*)>& visit) {
    for (int list : f.lists)
      for (auto* d = DeviceListTable[list].head; d; d = d->next) visit(d);
  };
  auto modelText = [](const Family& f, const DeviceRecord* d) {
    const ModelRecord* m = f.model ? f.model(d) : nullptr;
    // The doubled backslash is an escape, so the cell reads N\A. A device without a model and a
    // model without a name both show it.
    return m && !m->name.empty() ? m->name : std::string("N\\A");
  };

  // The measuring pass widens the column to every text the tables hold.
  int width = 10;
  for (const Family& f : families)
    forEachDevice(f, [&](const DeviceRecord* d) {
      width = std::max(width, int(d->partName.size()));
      if (f.model) width = std::max(width, int(modelText(f, d).size()));
      for (const auto& r : f.rows)
        if (r.value) width = std::max(width, int(FormatOperatingPointValue(r.value(d)).size()));
      if (f.condition) width = std::max(width, int(std::strlen(kConditionNames[std::clamp(f.condition(d), 0, 7)])));
    });
  // A device column takes the width plus 4 characters, and 6 are set aside for the labels. A page
  // of 80 with width 10 gives 74 / 14 = 5 devices side by side. The minimum of 1 also keeps the
  // block loop below moving forward.
  const int perBlock = std::max(1, (pageWidth - 6) / (width + 4));
  for (const Family& f : families) {
    std::vector<const DeviceRecord*> devices;
    forEachDevice(f, [&](const DeviceRecord* d) { devices.push_back(d); });
    if (devices.empty()) continue;
    out.Print("\n");
    WriteCentred(f.title);
    // Further devices continue in a new block that repeats the names and the rows.
    for (size_t first = 0; first < devices.size(); first += size_t(perBlock)) {
      const size_t last = std::min(devices.size(), first + size_t(perBlock));
      // One blank and a field of width + 9 end at width + 10, just where the first value ends: 7
      // characters of label, two blanks, a separator and the width. The names after it take a
      // separator and width + 3, the width + 4 of a value cell. A change to one of these formats
      // has to be made in the others.
      out.Print(" %*.*s", width + 9, width + 9, devices[first]->partName.c_str());
      for (size_t i = first + 1; i < last; ++i)
        out.Print("%c%*.*s", sep, width + 3, width + 3, devices[i]->partName.c_str());
      // The model line, while some device from this block on has a model.
      bool anyModel = false;
      for (size_t i = first; f.model && i < devices.size(); ++i) anyModel |= f.model(devices[i]) != nullptr;
      if (anyModel) {
        out.Print("\nModel ");
        for (size_t i = first; i < last; ++i)
          out.Print("%c%*.*s", i == first ? ' ' : sep, width + 3, width + 3, modelText(f, devices[i]).c_str());
      }
      for (const auto& row : f.rows) {
        // A row without a value function is one of the two headings and has no cells.
        if (!row.value) {
          if (row.group == 1) out.Print(f.semiconductor ? "\n\nPower Terms:" : "\nPower Terms:");
          else out.Print("\n\nPin Currents:");
          continue;
        }
        out.Print("\n%-7s", row.label);
        for (size_t i = first; i < last; ++i)
          out.Print("  %c%*s ", sep, width, FormatOperatingPointValue(row.value(devices[i])).c_str());
      }
      if (f.condition) {
        // The opamp table holds only its condition, with no empty line before it.
        out.Print(f.rows.empty() ? "\nCondition:\nState  " : "\n\nCondition:\nState  ");
        for (size_t i = first; i < last; ++i)
          out.Print("  %c%*.*s ", sep, width, width, kConditionNames[std::clamp(f.condition(devices[i]), 0, 7)]);
      }
      out.Print("\n\n");
    }
  }
}

namespace {

// A column is printed at one engineering scale (named in its header) on a
// linear rectangular axis; a logarithmic axis spans decades that one scale
// cannot show, so its values keep their own units.
bool PrintsScaled(const PlotCurve& c, int axis) {
  return c.linear[axis] && c.chartKind == 0 && !c.valueFormat[axis].exponentForm && c.valueFormat[axis].letter != 'E';
}

// The text of a value cell in the column's format: fixed with the format's
// digits, or in exponent form where the fixed form would keep fewer
// significant digits than the format has (three at most: a value far below
// the column's largest), so that every cell reads back to its value.
std::string ValueCellText(double value, const NumFormat& f) {
  char b[kNumberTextSize];
  // Digits 3 asks for three significant digits, so the limit below is 100 units of the last place:
  // 0.05 rounds to 50 units and takes the exponent form, while 0.0999996 rounds to 100 and stays
  // fixed. Zero stays fixed as well.
  const int significant = std::clamp(int(f.digits), 1, 3);
  // Too small for the digits as printed: a row time of 1e-7 scaled to
  // 0.0999... prints as 0.100 beside 0.200, not in exponent form.
  const double shown = std::round(std::fabs(value) * std::pow(10.0, double(f.digits)));
  if (f.letter == 0 && value != 0.0 && std::isfinite(value) && shown < std::pow(10.0, double(significant - 1)))
    return FormatNumber(b, value, f.digits, 'E', 0);
  return FormatNumber(b, value, f.digits, f.letter, kValueCellFlags);
}

// A magnitude rounded up at its first digit, as an axis scaled to the
// values ends (0.993 gives 1, 0.526 gives 0.6): the scale is chosen as the
// plot would choose it for the same values.
double RoundedUp(double x) {
  // Zero, negative and non-finite values come back unchanged, since the logarithm below has no use
  // for them.
  if (!(x > 0.0) || !std::isfinite(x)) return x;
  const double unit = std::pow(10.0, std::floor(std::log10(x)));
  // The factor just below 1 absorbs rounding in the division: a quotient a hair above 6 stays 6
  // and does not become 7.
  return std::ceil(x / unit * (1.0 - 1e-12)) * unit;
}

// What a cell holds before it is written.
struct TableCell {
  // Missing prints as "N/A", Text is the state of a digital curve and Number is a value still in
  // its own unit. Scaling waits until the largest value of the column is known.
  enum Kind : uint8_t { Missing, Text, Number } kind = Missing;
  double value = 0.0;
  std::string text;
};

}  // namespace

// The columns of a value table and the texts of its cells, row by row.
struct NumericValueTable {
  // The curve and its axis, 0 for X and 1 for Y, in print order. The pointers belong to the view's
  // curve list, which must not change between measuring and printing.
  std::vector<std::pair<PlotCurve*, int>> columns;
  std::vector<std::string> headers[2];  // expression line, unit line
  // Cells lie row by row, so with 3 columns the second cell of row 2, counted from 0, is number 7.
  std::string cells;                    // the cell texts one after another
  // A cell begins where the one before it ends, the first at 0.
  std::vector<uint32_t> cellEnds;       // end of each cell in `cells`
  int rows = 0;
};

// Works out a table without writing it: picks the columns, samples the run at evenly spaced rows,
// chooses one format per column and turns the values into text while widening the columns.
// PrintValueTable writes the result. The transforms flag selects transform curves or the others,
// because the two kinds have different rows.
void CG2DDraw::MeasureValueTable(bool transforms, int points, NumericValueTable& table) {
  for (auto& c : curves) {
    if (!(c->buildFlags & kCurveNumeric) || c->IsTransformCurve(currentAnalysis) != transforms) continue;
    for (int axis = 0; axis < 2; ++axis)
      if (c->printColumn[axis]) table.columns.emplace_back(c.get(), axis);
  }
  // No matching curve leaves the table empty, and PrintValueTable then writes nothing.
  if (table.columns.empty()) return;
  const auto& columns = table.columns;

  // The run's samples as the table's first curve holds them: a transform
  // curve's are its grid's, the others' those of the run's X column. A
  // digital curve keeps only its changes of state, on an X column of its
  // own: the first other curve gives the run's samples when there is one.
  std::vector<TableCell> values;
  const PlotCurve* rangeCurve = columns.front().first;
  for (const auto& column : columns)
    if (!column.first->digital) {
      rangeCurve = column.first;
      break;
    }
  // The tables describe the newest run: its samples go from its entry in runFirst up to
  // currentSample.
  const int run = runCount - 1;
  const int runStart = run >= 0 && size_t(run) < rangeCurve->runFirst.size() ? rangeCurve->runFirst[size_t(run)] : 0;
  const int runEnd = rangeCurve->currentSample;
  // A run with samples has values to print, even a sweep of two points.
  bool rows = runEnd >= std::max(runStart, 0);
  // A transform's table has a row per grid point, as many as fit the rows asked for.
  if (transforms) points = std::min(points, runEnd - runStart + 1);
  double start = 0.0, end = 0.0;
  const TransientRunState& T = GetTransientRun();
  if (currentAnalysis == kAnalysisTransient) {
    // Rows begin at the later of the two times, so a print start before the run's own start has no
    // effect.
    start = std::max(T.tMin, Analysis().transient.printStart);
    end = T.tMax;
    // A run that ended early has the rows up to its last accepted point.
    if (T.endTime < end && points > 1 && end > start) {
      // The step stays that of the full run, so a shortened table keeps the same row times. With
      // 11 points from 0 to 10 and a stop at 7.5, floor(7.5) + 1 = 8 rows remain, at 0 to 7. The
      // factor just above 1 saves a row that rounding has put slightly past the end.
      const double step = (end - start) / (points - 1);
      points = T.endTime < start ? 0 : int(std::floor((T.endTime - start) / step * (1.0 + 1e-12))) + 1;
      end = start + (points - 1) * step;
      rows = rows && points > 0;
    }
  } else if (rows) {
    // The run's X column, or a table of digital curves alone their own.
    const int xColumn = rangeCurve->digital ? rangeCurve->column[0] : 0;
    // Outside a transient the rows span the first to the last stored X value, which may also run
    // downwards.
    start = GetSample(xColumn, runStart);
    end = GetSample(xColumn, runEnd);
  }
  // A logarithmic AC sweep is printed at the same ratio between rows,
  // interpolated logarithmically in the frequency.
  const AnalysisLimits& ac = Analysis().ac;
  // When the option's method bits are zero, which the limits block shows as "Auto", the method in
  // sweep1Mode decides.
  const uint32_t acMethod = (ac.option & 0x3000) ? (ac.option & 0x3000) : ac.sweep1Mode;
  const bool logRows = currentAnalysis == kAnalysisAc && acMethod == uint32_t(kSweepLog);
  double ratio = 1.0;
  if (rows && logRows) {
    // The first two samples give the ratio: 10 and 12.6 Hz give 1.26, and the rows go 10, 12.6,
    // 15.876. A sweep that starts at zero or below has no such ratio and gets no rows.
    const double x0 = GetSample(0, runStart), x1 = GetSample(0, runStart + 1);
    rows = x0 > 0;
    ratio = x1 / x0;
  }
  if (rows) {
    // A single point gets step 0, which avoids the division by zero and prints the start alone.
    const double step = points > 1 ? (end - start) / (points - 1) : 0.0;
    // Each column searches its run's samples from their first: a digital
    // curve's are its own, fewer than the run's points.
    std::vector<int> cursor(columns.size(), std::max(runStart, 0));
    for (size_t i = 0; i < columns.size(); ++i) {
      auto [c, axis] = columns[i];
      if (!transforms && c->digital && axis == 1)
        cursor[i] = run >= 0 && size_t(run) < c->runFirst.size() ? c->runFirst[size_t(run)] : 0;
    }
    // A digital run places its changes on ticks of a billionth of the run:
    // a change within half a tick of a row is on the row, which then shows
    // the new state (the rows and the ticks round apart by a few units in
    // the last place). Half a tick further on, in the sweep's direction.
    const double onRow = (end < start ? -0.5e-9 : 0.5e-9) * std::max(std::fabs(start), std::fabs(end));
    values.reserve(size_t(std::max(points, 0)) * columns.size());
    double x = start;
    // Linear rows are computed from the start instead of by adding up steps, so rounding does not
    // build up over a long table. Logarithmic rows multiply on from the row before.
    for (int k = 0; k < points; ++k, x = logRows ? x * ratio : start + k * step) {
      for (size_t i = 0; i < columns.size(); ++i) {
        auto [c, axis] = columns[i];
        TableCell cell;
        // Rows before the curve's first usable one have no value to show and read "N/A".
        if (k < c->firstUsable) {
          cell.kind = TableCell::Missing;
        } else if (!transforms && c->digital && axis == 1) {
          // A state holds until the next event: the sample at or before x,
          // searched on the curve's own X column.
          double value = 0.0;
          // For a run from 0 to 1 ms the shift onRow is 5e-13 s, so a change that rounding put
          // just after the row still shows its new state in it.
          cursor[i] = FindCrossing(&value, x + onRow, true, c->column[0], c->column[1], c->currentSample, cursor[i], 0);
          cell.kind = TableCell::Text;
          cell.text = c->DigitalValueText(value);
        } else {
          double value = 0.0;
          if (transforms) {
            const int first = run >= 0 && size_t(run) < c->runFirst.size() ? c->runFirst[size_t(run)] : 0;
            // There is no search for a transform: row k is sample k of the curve's own run.
            value = first + k <= c->currentSample ? GetSample(c->column[axis], first + k) : 0.0;
          } else if (c->digital) {
            // The X column of a digital curve shows the row's own x, since the curve's stored X
            // values are the times of its changes.
            value = x;
          } else {
            // Searches the run's X column for x and puts the curve's value there into value. The
            // last argument asks for logarithmic interpolation when the rows are logarithmic.
            const int found = FindCrossing(&value, x, false, 0, c->column[axis], runEnd, cursor[i], logRows ? 1 : 0);
            // The next row lies further on, so its search starts one sample before the one just
            // found, though not before the run. A curve whose X went back has no such order and is
            // searched from the run's start each time.
            cursor[i] = std::max(runStart, c->xWentBack ? runStart : found - 1);
          }
          cell.kind = TableCell::Number;
          cell.value = value;
        }
        values.push_back(std::move(cell));
      }
      ++table.rows;
    }
  }

  // Each column's scale comes from the largest value it prints (the axis's
  // scale follows the plot, which may still show the first points).
  std::vector<NumFormat> formats;
  for (size_t i = 0; i < columns.size(); ++i) {
    auto [c, axis] = columns[i];
    // A copy, so that preparing it for the table leaves the plot's own format as it is.
    NumFormat f = c->valueFormat[axis];
    f.Prepare(1.0);
    if (PrintsScaled(*c, axis)) {
      double largest = 0.0;
      // Stepping by the number of columns stays within column i, because the values lie row by
      // row.
      for (size_t k = i; k < values.size(); k += columns.size())
        if (values[k].kind == TableCell::Number && std::isfinite(values[k].value))
          largest = std::max(largest, std::fabs(values[k].value));
      // A largest value of 0.000993 is prepared as 0.001, the end an axis drawn for it would have.
      f.Prepare(RoundedUp(largest));
      // In exponent form the cells carry their own power of ten, so the scale goes back to 1 and
      // its text leaves the header. Otherwise the values would be scaled twice.
      if (f.exponentForm) f.letter = 'E', f.scale = 1.0, f.scaleText = "";
    }
    formats.push_back(f);
  }
  for (int line = 0; line < 2; ++line)
    for (size_t i = 0; i < columns.size(); ++i) {
      auto [c, axis] = columns[i];
      std::string text;
      if (line == 0) {
        text = axis == 0 ? c->xText : c->yText;
      } else {
        const char* unit = UnitName(c->unitIndex[axis]);
        // Gives the scale and the unit in one pair of parentheses. With neither, the header cell
        // stays empty.
        if (*formats[i].scaleText || *unit) text = std::string("(") + formats[i].scaleText + unit + ")";
      }
      // Blanks go out of the header so that it stays one word in its column: "V(1) - V(2)" becomes
      // "V(1)-V(2)".
      text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
      c->columnWidth[axis] = std::max(c->columnWidth[axis], int(text.size()));
      table.headers[line].push_back(std::move(text));
    }
  // After a stream error the cells are not worth formatting. The row count goes to zero because
  // PrintValueTable would otherwise look for cell ends that were not made.
  if (numericOutput_->error) {
    table.rows = 0;
    return;
  }
  table.cellEnds.reserve(values.size());
  for (size_t k = 0; k < values.size(); ++k) {
    const size_t i = k % columns.size();
    auto [c, axis] = columns[i];
    const size_t begin = table.cells.size();
    const TableCell& cell = values[k];
    if (cell.kind == TableCell::Missing) table.cells += "N/A";
    else if (cell.kind == TableCell::Text) table.cells += cell.text;
    else table.cells += ValueCellText(cell.value * formats[i].scale, formats[i]);
    table.cellEnds.push_back(uint32_t(table.cells.size()));
    // The extra 1 leaves a blank between the separator and even the widest value of the column.
    c->columnWidth[axis] = std::max(c->columnWidth[axis], int(table.cells.size() - begin) + 1);
  }
}

// Writes a table that MeasureValueTable has prepared. The column widths are not in the table but
// in the curves, so measuring has to come first.
void CG2DDraw::PrintValueTable(const NumericValueTable& table) {
  CTextStream& out = *numericOutput_;
  const auto& columns = table.columns;
  if (columns.empty()) return;
  // Each line is laid out whole and written at once: a blank, then per
  // column the separator (a blank before the first) and the text
  // right-aligned in the column's width.
  std::string line;
  auto cell = [&](size_t i, const char* text, size_t length) {
    auto [c, axis] = columns[i];
    line += i == 0 ? ' ' : columnSeparator;
    // Pads on the left to the column's width; the maximum with 0 keeps a longer text from turning
    // into a huge unsigned count.
    line.append(size_t(std::max(0, c->columnWidth[axis] - int(length))), ' ');
    line.append(text, length);
  };
  for (const auto& header : table.headers) {
    line = " ";
    for (size_t i = 0; i < columns.size(); ++i) cell(i, header[i].data(), header[i].size());
    line += '\n';
    out.WriteText(line.c_str());
  }
  if (out.error) return;
  // begin and next run on across the rows, in step with the flat order of the cells. With ends 3
  // and 5, the second cell is the text from 3 up to 5.
  uint32_t begin = 0;
  size_t next = 0;
  for (int k = 0; k < table.rows; ++k) {
    line = " ";
    for (size_t i = 0; i < columns.size(); ++i, ++next) {
      const uint32_t end = table.cellEnds[next];
      cell(i, table.cells.data() + begin, end - begin);
      begin = end;
    }
    line += '\n';
    // A failed write turns the tables off, so WriteNumericRow skips them for the runs that follow.
    if (out.WriteText(line.c_str())) numericTablesEnabled = false;
  }
}

// Writes the value tables of the newest run, with up to the given number of rows: first the curves
// that share the run's samples, then the transform curves in a table of their own. It needs an
// open output and at least one sample in the first curve.
void CG2DDraw::WriteNumericRow(int points) {
  if (numericOutput_ && numericTablesEnabled && !GetRunControl().dynamicDc && !curves.empty() &&
      curves[0]->currentSample >= 0) {
    NumericValueTable others, transforms;
    MeasureValueTable(false, points, others);
    MeasureValueTable(true, points, transforms);
    PrintValueTable(others);
    PrintValueTable(transforms);
  }
  // A Monte Carlo case is checked once its outputs are written.
  CheckMonteCarloFailure();
}

}  // namespace kv
