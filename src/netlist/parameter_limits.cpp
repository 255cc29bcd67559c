/*
 * Keeps one table of parameter limits, indexed by model row and then by parameter number, and
 * compares model values with it. Limits come from text files of sections and "name=min,max" lines;
 * the user's file is read after the factory one, and the loading can be put off until the table is
 * first needed. A circuit's model goes through CheckModelParameters and yields model warnings. A
 * library goes through CheckLibraryFile and yields text in the report that CheckModelLibraries
 * opens. Both paths meet in CheckValues, which looks up each bound with FindParameterLimit.
 */
#include "netlist/parameter_limits.h"

#include "circuit/library_state.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "circuit/key_text.h"
#include "core/key_file.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/text_helpers.h"
#include "netlist/binary_library.h"
#include "netlist/model_table.h"
#include "netlist/model_types.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/netlist_text.h"
#include "netlist/spice_text.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

namespace kv {

namespace {

// An empty outer vector means that no limits are loaded. Rows that are not analog keep an empty
// inner vector, so a lookup in them fails the size test.
std::vector<std::vector<ParameterLimit>>& Limits() {
  static std::vector<std::vector<ParameterLimit>> limits;
  return limits;
}

// Borrowed, not owned: it points at a local string of CheckModelLibraries and is null again before
// that function returns.
std::string* gReport = nullptr;

// Set by DeferParameterLimits: the limits are read at the first use.
bool gLimitsPending = false;

// The flag is cleared before the calls because both of them come back here; left set, they would
// recurse without end. The order matters too: the factory limits go in first, then the user's file
// may replace them.
void ReadPendingLimits() {
  if (!gLimitsPending) return;
  gLimitsPending = false;
  AllocParameterLimits();
  ReadLimitsFile(true);
}

// The range test comes first, so ModelType is not asked for a row outside the table.
bool IsAnalogRow(int row) { return row >= 0 && row < kModelTypeCount && ModelType(row).domain == 0; }

// "NONE" is no bound, and so is a field the line does not have (a line
// with its minimum alone has no maximum); anything else a number or
// constant expression (0 when it cannot be read).
void ReadBound(const std::string& field, bool present, bool* none, double* value) {
  *none = !present || field == "NONE";
  *value = 0;
  if (*none) return;
  double v = 0;
  if (EvaluateModelValue(field, &v, nullptr) == 0) *value = v;
}

// Cuts the next comma-separated field and moves `at` past its comma. For "1,10" the first call
// returns "1" and leaves `at` at 2, the second returns "10". At the end of the text the result is
// empty.
std::string Field(const std::string& text, size_t& at) {
  while (at < text.size() && text[at] == ' ') ++at;
  const size_t comma = text.find(',', at);
  std::string f = TrimBlanks(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
  at = comma == std::string::npos ? text.size() : comma + 1;
  return f;
}

std::string Number(double value) {
  char b[64];
  return FormatParamNumber(b, value);
}

// Without an open report the line is dropped, so callers need not test for one.
void Report(const std::string& line) {
  if (gReport) *gReport += line;
}

// The row a model's parameters are checked against: NMOS and PMOS by level.
int CheckRow(const ModelTableEntry& e) { return e.EffectiveRow(); }

// One line per set parameter outside its limits; with a circuit entry the
// violations also become model warnings.
void CheckValues(int row, const ModelSlot* values, int count, const std::string& model, int entry) {
  if (!IsAnalogRow(row)) return;
  const ModelTypeInfo& type = ModelType(row);
  for (int i = 0; i < count && i < type.namedCount; ++i) {
    // A parameter the model never set still holds kModelUnset and is not compared.
    if (type.params[i].kind != kParamNumber || values[i].number == kModelUnset) continue;
    const ParameterLimit* limit = FindParameterLimit(row, i);
    if (!limit) continue;
    const double v = values[i].number;
    int kind = 0;
    // Bounds are inclusive: with limits 0 and 10, a value of 10 passes, -1 is below and 12 is
    // above. The maximum test is negated so that a NaN, which fails every comparison, counts as
    // above a maximum.
    if (!limit->minNone && v < limit->minValue) kind = kBelowMinimum;
    else if (!limit->maxNone && !(v <= limit->maxValue)) kind = kAboveMaximum;
    if (!kind) continue;
    // Library checks pass -1 as the entry, which keeps their violations out of the warning list
    // and in the report alone.
    if (entry >= 0) ModelWarningList().push_back({type.params[i].name, entry, kind, v, i, 0});
    if (gReport) {
      const bool small = kind == kBelowMinimum;
      Report(std::string("\tParameter ") + type.params[i].name + "=" + Number(v) + " is too " +
             (small ? "small" : "big") + "(" + (small ? "min" : "max") + "=" +
             Number(small ? limit->minValue : limit->maxValue) + ") in model " + model + ".\n");
    }
  }
}

}  // namespace

// The pointer leads into the table itself, so writing through it changes the limit, and it must
// not be kept across AllocParameterLimits or FreeParameterLimits. Indexes out of range, -1
// included, give null.
ParameterLimit* FindParameterLimit(int row, int param) {
  ReadPendingLimits();
  auto& limits = Limits();
  if (row < 0 || size_t(row) >= limits.size() || param < 0 || size_t(param) >= limits[size_t(row)].size())
    return nullptr;
  return &limits[size_t(row)][size_t(param)];
}

int AllocParameterLimits() {
  ReadPendingLimits();
  auto& limits = Limits();
  limits.assign(size_t(kModelTypeCount), {});
  for (int row = 0; row < kModelTypeCount; ++row)
    if (IsAnalogRow(row)) limits[size_t(row)].assign(size_t(ModelType(row).namedCount), ParameterLimit{});
  // The table has its rows by now, so this call does not come back here to allocate them.
  ReadLimitsFile(false);
  return 0;
}

// Freeing comes first because FreeParameterLimits also clears the pending flag.
void DeferParameterLimits() {
  FreeParameterLimits();
  gLimitsPending = true;
}

// Dropping the pending flag as well makes a later lookup return null instead of loading the files.
void FreeParameterLimits() {
  gLimitsPending = false;
  Limits().clear();
}

void ReadLimitsFile(bool user) {
  ReadPendingLimits();
  if (Limits().empty()) AllocParameterLimits();
  // The factory file ships with the other data files; the user's own is
  // kept where the program writes its settings.
  const std::string path = LimitsFilePath(user);
  CKeyFile file;
  const bool opened = file.OpenRead(path.c_str()) == 0;
  // A user file replaces the factory limits whole; a missing one leaves them.
  if (!user || opened)
    for (auto& row : Limits())
      for (ParameterLimit& l : row) l = ParameterLimit{};
  if (!opened) return;
  char line[kKeyLineSize];
  int row = -1;
  while (file.ReadLine(line, sizeof line) == 0 && line[0]) {
    if (line[0] == '[') {
      // An unknown section leaves row at -1, and its lines are then skipped up to the next header.
      row = -1;
      for (int r = 0; r < kModelTypeCount && row < 0; ++r) {
        if (!IsAnalogRow(r) || !ModelType(r).displayNameId) continue;
        const std::string section = std::string("[") + LoadStringText(ModelType(r).displayNameId) + "]";
        if (EqualsNoCase(section.c_str(), line)) row = r;
      }
      continue;
    }
    const char* equals = std::strchr(line, '=');
    if (row < 0 || !equals) continue;
    const std::string key = TrimBlanks(std::string(line, size_t(equals - line)));
    const ModelTypeInfo& type = ModelType(row);
    int param = -1;
    for (int i = 0; i < type.namedCount && param < 0; ++i)
      if (EqualsNoCase(type.params[i].name, key.c_str())) param = i;
    // A key that matches no parameter leaves param at -1, for which the lookup gives null and the
    // line is passed over.
    ParameterLimit* limit = FindParameterLimit(row, param);
    if (!limit) continue;
    // Upper case lets "None", as WriteLimitsFile writes it, match the "NONE" that ReadBound
    // compares with.
    const std::string value = AsciiUpperString(equals + 1);
    size_t at = 0;
    const std::string low = Field(value, at);
    // Tells a missing maximum from a given one: "5" sets a minimum of 5 and no maximum, "5,10"
    // sets both.
    const bool second = value.find(',') != std::string::npos;
    const std::string high = Field(value, at);
    ReadBound(low, true, &limit->minNone, &limit->minValue);
    ReadBound(high, second, &limit->maxNone, &limit->maxValue);
  }
  file.Close();
}

void CheckModelParameters(NetlistCircuit& c, int entry, const NetlistModelRecord& record) {
  if (entry < 0 || size_t(entry) >= c.modelTable.entries.size() || !record.values) return;
  const ModelTableEntry& e = c.modelTable.entries[size_t(entry)];
  const int row = CheckRow(e);
  CheckValues(row, record.values, ModelType(row).namedCount, e.name, entry);
}

std::string LimitsFilePath(bool user) {
  return user ? platform::JoinPath(platform::WritableProgramFolder(), "user.san") : ShippedLibraryPath("default.san");
}

int WriteLimitsFile() {
  // The table must be filled before OpenWrite, since pending limits may come from the very file
  // about to be written.
  ReadPendingLimits();
  if (Limits().empty()) AllocParameterLimits();
  const std::string path = LimitsFilePath(true);
  CKeyFile file;
  if (int code = file.OpenWrite(path.c_str())) return code;
  file.WriteSection("Main");
  file.WriteFileHeader("SAN", 0x10000);
  file.WriteString("Purpose", "This file specifies the min/max limits for the model parameter sanity check.");
  for (int row = 0; row < kModelTypeCount; ++row) {
    if (!IsAnalogRow(row) || !ModelType(row).displayNameId) continue;
    file.WriteSection(LoadStringText(ModelType(row).displayNameId));
    const ModelTypeInfo& type = ModelType(row);
    for (int i = 0; i < type.namedCount; ++i) {
      const ParameterLimit* l = FindParameterLimit(row, i);
      if (!l) continue;
      // With the semicolon in front, the key matches no parameter name when read back. The limit
      // then stays at none, as the reset at the start of the read left it.
      if (l->minNone && l->maxNone) {
        file.WriteString((std::string(";") + type.params[i].name).c_str(), "None,None");
        continue;
      }
      const std::string value = (l->minNone ? std::string("None") : Number(l->minValue)) + "," +
                                (l->maxNone ? std::string("None") : Number(l->maxValue));
      file.WriteString(type.params[i].name, value.c_str());
    }
  }
  return file.Close();
}

// Rows are laid end to end without their sizes: if the first two rows hold 3 and 2 limits, copy[3]
// is the first limit of the second row.
std::vector<ParameterLimit> CopyParameterLimits() {
  ReadPendingLimits();
  std::vector<ParameterLimit> copy;
  for (const auto& row : Limits()) copy.insert(copy.end(), row.begin(), row.end());
  return copy;
}

// Relies on the table having the same row sizes as when the copy was taken. Limits beyond the end
// of a shorter copy keep their values.
void RestoreParameterLimits(const std::vector<ParameterLimit>& copy) {
  size_t at = 0;
  for (auto& row : Limits())
    for (ParameterLimit& l : row)
      if (at < copy.size()) l = copy[at++];
}

void LogSanityText(const char* text) {
  // Each line of a message as a line of the report, behind a tab.
  const std::string t = text ? text : "";
  // "a\nb" becomes two tabbed lines. A newline at the very end adds no empty line, because `at`
  // then equals the size and the loop stops.
  size_t at = 0;
  while (at < t.size()) {
    const size_t nl = t.find('\n', at);
    Report("\t" + t.substr(at, nl == std::string::npos ? std::string::npos : nl - at) + "\n");
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
}

std::string* OpenModelCheckReport() { return gReport; }

void CheckLibraryFile(NetlistCircuit& c, const std::string& fileName) {
  const std::string path = MakeLibraryFileName(fileName);
  Report("File:" + path + "\n");
  const size_t dot = path.find_last_of('.');
  // The extension alone does not decide: an ".lbr" file that fails the probe is read as SPICE text
  // below.
  if (dot != std::string::npos && EqualsNoCase(path.c_str() + dot, ".lbr") && ProbeLibraryFile(path)) {
    BinaryModelLibrary library;
    if (library.LoadLibrary(path, false)) return;
    for (const LibraryModel& m : library.models) {
      if (!IsAnalogRow(m.row)) continue;  // no limits for digital types
      if (!m.name[0]) Report(std::string("\tMissing model name for ") + ModelType(m.row).typeName + "\n");
      CheckValues(m.row, m.values.data(), int(m.values.size()), m.name, -1);
    }
    return;
  }
  SpiceSource source;
  if (source.OpenFile(path)) {
    Report("\tError opening file " + path + "\n");
    return;
  }
  // Text models are first entered in the circuit's model table, then resolved to get their values;
  // one that does not resolve is skipped.
  ForEachTopLevelModel(c, source, path, [&](int entry) {
    const ModelTableEntry& e = c.modelTable.entries[size_t(entry)];
    if (IsAnalogRow(CheckRow(e)))
      if (NetlistModelRecord* record = c.ResolveModel(-1, entry))
        CheckValues(CheckRow(e), record->values, ModelType(CheckRow(e)).namedCount, e.name, -1);
  });
}

std::string CheckModelLibraries(bool routeMessages) {
  std::string report;
  gReport = &report;
  NetlistMessageState& messages = NetlistMessages();
  // The present handlers are saved here and put back below whether or not they were replaced.
  auto sink = messages.sink;
  // Every message of the check is a line of the report.
  if (routeMessages) messages.sink = [](const NetlistMessage& m) { LogSanityText(m.text.c_str()); };
  auto logged = GetMessageHooks().logSanityText;
  if (routeMessages) GetMessageHooks().logSanityText = &LogSanityText;
  {
    // The inner block destroys the scratch circuit while the report is still open and the message
    // handlers are still in place.
    NetlistCircuit scratch;
    scratch.AddMasterLibraries();
    int error = 0;
    scratch.SearchLibraries(-1, std::string(), kSearchLimits, &error);
  }
  messages.sink = sink;
  GetMessageHooks().logSanityText = logged;
  gReport = nullptr;
  return report;
}

}  // namespace kv
