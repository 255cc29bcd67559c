/*
 * Turns a filter design record into a key file with named sections, and back again. Loading and
 * saving share one section table: each handler looks at file.mode, writes its keys when it is 1,
 * and otherwise reads lines until the section ends. Handlers receive only the file, so load and
 * save put the record in g_design before the sections run and clear it afterwards, which rules out
 * nested or parallel passes. Keys missing from a file leave their fields as they were. The
 * record's Active flag, which the file never changes, decides which keys and sections apply.
 */
#include "filter/filter_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/c_locale.h"
#include "core/key_file.h"
#include "core/num_format.h"
#include "core/text_helpers.h"
#include "filter/filter_design.h"

namespace kv {

namespace {

// The record a reading or writing pass works on (the section handlers take
// only the file).
CFilterDesign* g_design = nullptr;
// The number this file gives each family, indexed by family; -1 until its key has been read.
// ReadCircuitsKey translates through it, so the family keys must come before the "Circuits" keys
// in the section.
int g_familyCodes[kActiveFamilies];

// Goes through ParseDouble and drops the fraction toward zero, so "12.7" gives 12.
int ReadInt(const char* value) { return int(ParseDouble(value)); }

// Position in the type name table, ignoring case, or -1; callers test for -1 to keep the type they
// already have.
int TypeIndex(const char* name) {
  for (int i = 0; i < kFilterTypes; ++i)
    if (EqualsNoCase(name, kFilterTypeNames[i])) return i;
  return -1;
}

int ResponseIndex(const char* name) {
  for (int i = 0; i < kFilterResponses; ++i)
    if (EqualsNoCase(name, kFilterResponseNames[i])) return i;
  return -1;
}

// Uses kDelay as a count: without the Active flag, loops stop just before that type. This holds
// only while delay comes last in the type order.
int TypeCount(const CFilterDesign& d) { return d.Active ? kFilterTypes : kDelay; }

// Delay has no stage families for the responses with zeros.
bool HasCircuitsKey(int type, int response) {
  return !(type == kDelay && (response == kElliptic || response == kInverseChebyshev));
}

// Reads the key lines of the current section; `take` gets each key
// (upper-cased) and its value.
template <typename Take>
void ReadKeys(CKeyFile& file, Take take) {
  char line[kKeyLineSize], key[kKeyLineSize], value[kKeyLineSize];
  while (file.NextLine(line, sizeof line)) {
    SplitKeyValue(line, key, sizeof key, value, sizeof value);
    // The cut happens before the handler sees the value, so it applies to each key of a section
    // read this way. kKeyLineSize must be at least 100 for the index to be valid.
    value[99] = '\0';  // key-file values hold at most 99 characters here
    take(key, value);
  }
}

// An indexed stage key ("F0 %d" ...): the index after the prefix, -1 when
// the key is not one or the index lies outside the table.
int StageIndex(const char* key, const char* prefix) {
  const size_t n = std::strlen(prefix);
  char head[16];
  // Takes the first n characters of the key plus the terminator, so the comparison covers the
  // prefix alone. A prefix must fit in head, that is, have at most 15 characters.
  CopyStringN(head, key, n + 1);
  if (!EqualsNoCase(head, prefix)) return -1;
  // The prefix has matched n characters, so key + n is still inside the string, at worst on its
  // terminator.
  const char* digits = key + n;
  if (!*digits) return -1;
  char* end = nullptr;
  const long index = std::strtol(digits, &end, 10);
  // The rest must be a number and nothing else: "F0 3" gives 3, while "F0 3x" and "F0 x" give -1.
  if (end == digits || *end) return -1;
  return index >= 0 && index < kFilterStageSlots ? int(index) : -1;
}

int MainSection(CKeyFile& file) {
  if (file.mode == 1) return file.WriteFileHeader(g_design->Active ? "Active.flt" : "Passive.flt", kFilterFileVersion);
  // The file type is passed over, not enforced: a file of the other
  // designer reads all the same.
  char line[kKeyLineSize];
  // Runs the section out without using its lines.
  while (file.NextLine(line, sizeof line)) {
  }
  return 0;
}

void WriteCircuits(CKeyFile& file, const CFilterDesign& d) {
  // The family keys go out first, each with its own index as code, so that a reader knows the
  // codes before it meets the first list.
  for (int f = 0; f < kActiveFamilies; ++f) file.WriteInt(kFamilyNames[f], f);
  for (int type = 0; type < kFilterTypes; ++type) {
    for (int response = 0; response < kFilterResponses; ++response) {
      if (!HasCircuitsKey(type, response)) continue;
      std::string value;
      // Every stage slot is written, whatever the current stage count, as a comma-separated list
      // such as "0,0,2".
      for (int stage = 0; stage < kFilterCircuitStages; ++stage) {
        if (stage) value += ",";
        value += std::to_string(d.Spec.Circuits[type][response][stage]);
      }
      char key[120];
      std::snprintf(key, sizeof key, "%s %s Circuits", kFilterTypeNames[type], kFilterResponseNames[response]);
      file.WriteString(key, value.c_str());
    }
  }
}

// "<type> <response> Circuits": the family codes in turn, each looked up
// among the file's family codes; codes that name no family, or a family
// without a stage for the type, are skipped without using a stage.
bool ReadCircuitsKey(CFilterDesign& d, const char* key, const char* value) {
  // The key is found by building each possible name again in the form WriteCircuits uses, so the
  // two formats must stay alike.
  for (int type = 0; type < kFilterTypes; ++type) {
    for (int response = 0; response < kFilterResponses; ++response) {
      if (!HasCircuitsKey(type, response)) continue;
      char name[120];
      std::snprintf(name, sizeof name, "%s %s Circuits", kFilterTypeNames[type], kFilterResponseNames[response]);
      if (!EqualsNoCase(key, name)) continue;
      // Selects the macro name set for the responses with zeros (1) or without (0) in the stage
      // lookup below.
      const int zeros = response == kElliptic || response == kInverseChebyshev;
      char buffer[kKeyLineSize];
      CopyStringN(buffer, value, sizeof buffer);
      FieldCursor cursor;
      cursor.pos = buffer;
      int stage = 0;
      while (stage < kFilterCircuitStages && *cursor.pos) {
        const char* field = NextField(cursor);
        // An empty field uses no stage: "1,,2" fills stages 0 and 1.
        if (!*field) continue;
        const int code = ReadInt(field);
        int family = -1;
        // Stops at the first family with this code, so the lowest index wins if two families share
        // one.
        for (int f = 0; f < kActiveFamilies && family < 0; ++f)
          if (g_familyCodes[f] == code) family = f;
        // A name starting with '*' marks a family without a stage for this type.
        if (family < 0 || d.StageMacroName(zeros, family, type)[0] == '*') continue;
        // The stage number moves on only here. If the file numbers two usable families 5 and 7,
        // and 9 names none, "5,9,7" puts the first in stage 0 and the second in stage 1. Slots
        // after the last accepted code keep what the record held.
        d.Spec.Circuits[type][response][stage++] = family;
      }
      return true;
    }
  }
  return false;
}

// Handles the keys that depend on the variant: mode keys first, then family codes and circuit
// lists for an active design, or the circuit form for a passive one.
bool ReadVariantKey(CFilterDesign& d, const char* key, const char* value) {
  if (ReadFilterModeKey(d, key, value)) return true;
  if (d.Active) {
    for (int f = 0; f < kActiveFamilies; ++f) {
      if (EqualsNoCase(key, kFamilyNames[f])) {
        g_familyCodes[f] = ReadInt(value);
        return true;
      }
    }
    return ReadCircuitsKey(d, key, value);
  }
  if (EqualsNoCase(key, "Circuit")) {
    // A value that names neither form leaves PassiveCircuit alone, yet the key still counts as
    // handled.
    for (int f = 0; f < 2; ++f)
      if (EqualsNoCase(value, kPassiveFormNames[f])) d.Spec.PassiveCircuit = f;
    return true;
  }
  return false;
}

// Writes or reads the general settings, the stage tables and the circuit choice. Reading goes key
// by key in whatever order the file has them; the one order that matters is family codes before
// circuit lists.
int DataSection(CKeyFile& file) {
  CFilterDesign& d = *g_design;
  FilterSpec& s = d.Spec;
  if (file.mode == 1) {
    file.WriteString("Format Poly", d.PolyFormat);
    file.WriteString("Format Comp", d.ValueFormat);
    file.WriteYesNo("Plot Gain", d.PlotGain);
    file.WriteYesNo("Plot Phase", d.PlotPhase);
    file.WriteYesNo("Plot Group Delay", d.PlotGroupDelay);
    file.WriteYesNo("Separate Plots", d.SeparatePlots);
    // SaveTo and SaveAs use 1 for the first choice; any other value is written as the second and
    // comes back as 2.
    file.WriteString("Save To", d.SaveTo == 1 ? "New" : "Current");
    file.WriteString("Save As", d.SaveAs == 1 ? "Circuit" : "Macro");
    file.WriteBool("Auto Macro Name", d.AutoMacroName);
    file.WriteString("Macro Name", d.MacroName);
    file.WriteYesNo("Save Title Text", d.SaveTitleText);
    file.WriteYesNo("Save Polynomial Text", d.SavePolynomialText);
    file.WriteInt("Number of Data Points", d.NumberOfDataPoints);
    file.WriteYesNo("ViewCir", d.ViewCir);
    file.WriteYesNo("AutoScale", d.AutoScale);
    file.WriteYesNo("SetArrays", d.SetArrays);
    file.WriteString("Resistor File", d.ResistorValues.fileName.c_str());
    file.WriteYesNo("Resistor Exact", d.ResistorValues.Exact);
    file.WriteString("Capacitor File", d.CapacitorValues.fileName.c_str());
    file.WriteYesNo("Capacitor Exact", d.CapacitorValues.Exact);
    if (d.Active) {
      file.WriteString("Opamp Model", s.OpampModel);
    } else {
      file.WriteString("Inductor File", d.InductorValues.fileName.c_str());
      file.WriteYesNo("Inductor Exact", d.InductorValues.Exact);
    }
    // An index outside the name table is written as entry 0, which keeps the lookup within bounds.
    file.WriteString("Type", kFilterTypeNames[s.Type >= 0 && s.Type < kFilterTypes ? s.Type : 0]);
    file.WriteString("Response", kFilterResponseNames[s.Response >= 0 && s.Response < kFilterResponses ? s.Response : 0]);
    if (d.Active) file.WriteYesNo("Same Circuit", s.SameCircuit);
    file.WriteDouble("Impedance Scale Factor", s.ImpedanceScaleFactor);
    if (!d.Active) file.WriteDouble("Source Load Resistor", s.SourceLoadResistor);
    char key[40];
    if (d.Active) {
      file.WriteInt("Odd Low Pass Stage", s.OddLowPassStage);
      file.WriteInt("Odd High Pass Stage", s.OddHighPassStage);
      file.WriteInt("Gain Adjust Stage", s.GainAdjustStage);
      for (int i = 0; i < kFilterStageSlots; ++i) {
        std::snprintf(key, sizeof key, "Gain %d", i);
        file.WriteDouble(key, d.StageGain[i]);
      }
    }
    // Each prefix is a whole format string, "F0 %d" and so on. StageIndex takes these keys apart
    // when reading, so the text before the number must match its prefixes there.
    const struct {
      const char* prefix;
      const double* values;
    } arrays[] = {{"F0 %d", d.StageF0}, {"Q0 %d", d.StageQ}, {"FN %d", d.StageFN}};
    for (const auto& a : arrays) {
      for (int i = 0; i < kFilterStageSlots; ++i) {
        std::snprintf(key, sizeof key, a.prefix, i);
        file.WriteDouble(key, a.values[i]);
      }
    }
    // The bound leaves out the delay mode for a passive design, as ReadFilterModeKey does on
    // reading.
    for (int type = 0; type < TypeCount(d); ++type) {
      std::snprintf(key, sizeof key, "%s mode", kFilterTypeNames[type]);
      file.WriteInt(key, s.Mode[type]);
    }
    if (d.Active)
      WriteCircuits(file, d);
    else
      file.WriteString("Circuit", kPassiveFormNames[s.PassiveCircuit == kPassiveDual ? 1 : 0]);
    return file.error;
  }

  // Forgets the codes of an earlier file, which would otherwise translate the lists of a file that
  // lacks family keys.
  for (int& code : g_familyCodes) code = -1;
  ReadKeys(file, [&](const char* key, const char* value) {
    auto is = [&](const char* name) { return EqualsNoCase(key, name); };
    // Parsed for every key, text values included; only the numeric branches use the result.
    const double number = ParseDouble(value);
    if (is("Format Poly")) {
      NumFormat f;
      // The record gets the text NumFormat holds after parsing, not the raw value.
      NumFormat::Parse(f, value);
      CopyStringN(d.PolyFormat, f.text, sizeof d.PolyFormat);
    } else if (is("Format Comp")) {
      NumFormat f;
      NumFormat::Parse(f, value);
      CopyStringN(d.ValueFormat, f.text, sizeof d.ValueFormat);
    } else if (is("Plot Gain")) {
      d.PlotGain = IsYes(value);
    } else if (is("Plot Phase")) {
      d.PlotPhase = IsYes(value);
    } else if (is("Plot Group Delay")) {
      d.PlotGroupDelay = IsYes(value);
    } else if (is("Separate Plots")) {
      d.SeparatePlots = IsYes(value);
    } else if (is("Save To")) {
      // Anything but "New" becomes 2, the current one; "Save As" likewise falls back to 2, the
      // macro.
      d.SaveTo = EqualsNoCase(value, "New") ? 1 : 2;
    } else if (is("Save As")) {
      d.SaveAs = EqualsNoCase(value, "Circuit") ? 1 : 2;
    } else if (is("Auto Macro Name")) {
      // Read with IsTrue because this key is written with WriteBool; the other flags pair
      // WriteYesNo with IsYes.
      d.AutoMacroName = IsTrue(value);
    } else if (is("Macro Name")) {
      CopyStringN(d.MacroName, value, sizeof d.MacroName);
    } else if (is("Save Title Text")) {
      d.SaveTitleText = IsYes(value);
    } else if (is("Save Polynomial Text")) {
      d.SavePolynomialText = IsYes(value);
    } else if (is("Number of Data Points")) {
      // Same range as the Options page: "50" becomes 200 and "20000" becomes 10000.
      d.NumberOfDataPoints = std::clamp(ReadInt(value), 200, 10000);
    } else if (is("ViewCir")) {
      d.ViewCir = IsYes(value);
    } else if (is("AutoScale")) {
      d.AutoScale = IsYes(value);
    } else if (is("SetArrays")) {
      d.SetArrays = IsYes(value);
    } else if (is("Resistor File")) {
      // Stores the name only; the value list itself is not read here.
      d.ResistorValues.fileName = value;
    } else if (is("Resistor Exact")) {
      d.ResistorValues.Exact = IsYes(value);
    } else if (is("Capacitor File")) {
      d.CapacitorValues.fileName = value;
    } else if (is("Capacitor Exact")) {
      d.CapacitorValues.Exact = IsYes(value);
    } else if (is("Inductor File")) {
      // The key is recognised for both variants but stored only for a passive design, so an active
      // one consumes it without effect. Other keys of a single variant work the same way.
      if (!d.Active) d.InductorValues.fileName = value;
    } else if (is("Inductor Exact")) {
      if (!d.Active) d.InductorValues.Exact = IsYes(value);
    } else if (is("Opamp Model")) {
      if (d.Active) CopyStringN(s.OpampModel, value, sizeof s.OpampModel);
    } else if (is("Type")) {
      // An unknown name keeps the present type, so Type never receives -1, which later code would
      // use as an array index.
      if (int t = TypeIndex(value); t >= 0) s.Type = t;
    } else if (is("Response")) {
      if (int r = ResponseIndex(value); r >= 0) s.Response = r;
    } else if (is("Same Circuit")) {
      if (d.Active) s.SameCircuit = IsYes(value);
    } else if (is("Impedance Scale Factor")) {
      s.ImpedanceScaleFactor = number;
    } else if (is("Source Load Resistor")) {
      if (!d.Active) s.SourceLoadResistor = number;
    } else if (is("Odd Low Pass Stage")) {
      // Stored without a range check; the Implementation page shows a value outside its list as no
      // selection.
      if (d.Active) s.OddLowPassStage = ReadInt(value);
    } else if (is("Odd High Pass Stage")) {
      if (d.Active) s.OddHighPassStage = ReadInt(value);
    } else if (is("Gain Adjust Stage")) {
      if (d.Active) s.GainAdjustStage = ReadInt(value);
    } else if (StageIndex(key, "Gain ") >= 0 || StageIndex(key, "F0 ") >= 0 || StageIndex(key, "Q0 ") >= 0 ||
               StageIndex(key, "FN ") >= 0) {
      // Looks up the index again to find which table it belongs to. Gains are stored only for an
      // active design, F0, Q0 and FN for both.
      if (int i = StageIndex(key, "Gain "); i >= 0) {
        if (d.Active) d.StageGain[i] = number;
      } else if (int j = StageIndex(key, "F0 "); j >= 0) {
        d.StageF0[j] = number;
      } else if (int k = StageIndex(key, "Q0 "); k >= 0) {
        d.StageQ[k] = number;
      } else if (int m = StageIndex(key, "FN "); m >= 0) {
        d.StageFN[m] = number;
      }
    } else {
      ReadVariantKey(d, key, value);
    }
  });
  return 0;
}

// The requirement sections: one table of (key, field) per section.
struct SpecKey {
  // One row of a section: the key and the field it fills. Just one of the two pointers is set, and
  // value is tested first, so a row for an integer must leave it null.
  const char* key;
  double* value;
  int* integer;
};

// Serves both directions from the same table, so a key added to a table is written and read
// without further code.
int SpecSection(CKeyFile& file, const SpecKey* keys, int count) {
  if (file.mode == 1) {
    // Integer fields go out through WriteDouble as well; ReadInt turns them back on reading.
    for (int i = 0; i < count; ++i)
      file.WriteDouble(keys[i].key, keys[i].value ? *keys[i].value : double(*keys[i].integer));
    return file.error;
  }
  ReadKeys(file, [&](const char* key, const char* value) {
    for (int i = 0; i < count; ++i) {
      if (!EqualsNoCase(key, keys[i].key)) continue;
      if (keys[i].value)
        *keys[i].value = ParseDouble(value);
      else
        *keys[i].integer = ReadInt(value);
    }
  });
  return 0;
}

// The table holds pointers straight into the record, so reading a key changes the design at once.
// The count passed on must equal the number of rows.
int EdgeSection(CKeyFile& file, EdgeSpec& e) {
  const SpecKey keys[] = {{"Passband Gain", &e.PassbandGain, nullptr},
                          {"Passband Ripple", &e.PassbandRipple, nullptr},
                          {"Stopband Atten.", &e.StopbandAtten, nullptr},
                          {"Passband", &e.Passband, nullptr},
                          {"Stopband", &e.Stopband, nullptr}};
  return SpecSection(file, keys, 5);
}

int LowPassMode1(CKeyFile& file) { return EdgeSection(file, g_design->Spec.LowPass1); }
int HighPassMode1(CKeyFile& file) { return EdgeSection(file, g_design->Spec.HighPass1); }

int BandSection(CKeyFile& file, BandSpec& b) {
  const SpecKey keys[] = {{"Passband Gain", &b.PassbandGain, nullptr},
                          {"Passband Ripple", &b.PassbandRipple, nullptr},
                          {"Stopband Atten.", &b.StopbandAtten, nullptr},
                          {"Center Freq.", &b.CenterFreq, nullptr},
                          {"Passband", &b.Passband, nullptr},
                          {"Stopband", &b.Stopband, nullptr}};
  return SpecSection(file, keys, 6);
}

int BandPassMode1(CKeyFile& file) { return BandSection(file, g_design->Spec.BandPass1); }
int NotchMode1(CKeyFile& file) { return BandSection(file, g_design->Spec.Notch1); }

// Low-pass and high-pass share this one set of mode 2 values, so a file cannot hold different ones
// for each.
int LowHighMode2Section(CKeyFile& file) {
  LowHighMode2& m = g_design->Spec.LowHigh2;
  const SpecKey keys[] = {{"Gain", &m.Gain, nullptr},
                          {"Cutoff Frequency", &m.CutoffFrequency, nullptr},
                          {"Ripple", &m.Ripple, nullptr},
                          {"Order", nullptr, &m.Order},
                          {"Steepness Factor", &m.SteepnessFactor, nullptr}};
  return SpecSection(file, keys, 5);
}

int BandNotchMode2Section(CKeyFile& file) {
  BandNotchMode2& m = g_design->Spec.BandNotch2;
  const SpecKey keys[] = {{"Gain", &m.Gain, nullptr},
                          {"Center Frequency", &m.CenterFrequency, nullptr},
                          {"Ripple", &m.Ripple, nullptr},
                          {"Order", nullptr, &m.Order},
                          {"Q", &m.Q, nullptr},
                          {"Steepness Factor", &m.SteepnessFactor, nullptr}};
  return SpecSection(file, keys, 6);
}

int DelayMode2Section(CKeyFile& file) {
  DelayMode2& m = g_design->Spec.Delay2;
  const SpecKey keys[] = {{"Gain", &m.Gain, nullptr},
                          {"Order", nullptr, &m.Order},
                          {"Delay", &m.Delay, nullptr},
                          {"Steepness Factor", &m.SteepnessFactor, nullptr}};
  return SpecSection(file, keys, 4);
}

// Runs the handlers over the file in either direction. "Delay Mode 2" must stay the last row,
// since the passive count of 8 drops it simply by stopping one short of 9.
int ProcessFilterSections(CKeyFile& file, bool active) {
  KeySectionRow rows[] = {
      {"Main", &MainSection},
      {"Data", &DataSection},
      {"Low Pass Mode 1", &LowPassMode1},
      {"High Pass Mode 1", &HighPassMode1},
      {"Band Pass Mode 1", &BandPassMode1},
      {"Notch Mode 1", &NotchMode1},
      {"Low-Pass High-Pass Mode 2", &LowHighMode2Section},
      {"Band Pass Notch Mode 2", &BandNotchMode2Section},
      {"Delay Mode 2", &DelayMode2Section},
  };
  // The passive designer keeps no delay values: its reader passes over
  // that section like an unknown one.
  return file.ProcessSections(rows, active ? 9 : 8);
}

}  // namespace

// Tries each type's "<type> mode" name against the key. With a passive design the delay mode key
// is not recognised and gives 0.
int ReadFilterModeKey(CFilterDesign& design, const char* key, const char* value) {
  for (int type = 0; type < TypeCount(design); ++type) {
    char name[40];
    std::snprintf(name, sizeof name, "%s mode", kFilterTypeNames[type]);
    if (EqualsNoCase(key, name)) {
      design.Spec.Mode[type] = ReadInt(value);
      return 1;
    }
  }
  return 0;
}

void LoadFilterDesignFile(CFilterDesign& design, const char* path) {
  CKeyFile file;
  if (file.OpenRead(path) != 0) return;
  // Must be set before any section runs, as the handlers dereference it without a test.
  g_design = &design;
  ProcessFilterSections(file, design.Active != 0);
  g_design = nullptr;
  file.Close();
}

int SaveFilterDesignFile(const CFilterDesign& design, const char* path) {
  CKeyFile file;
  if (int code = file.OpenWrite(path)) return code;
  // The handlers share one non-const pointer for both directions. Dropping const relies on their
  // writing branches only reading the record, which a change there must preserve.
  g_design = const_cast<CFilterDesign*>(&design);
  ProcessFilterSections(file, design.Active != 0);
  g_design = nullptr;
  return file.Close();
}

}  // namespace kv
