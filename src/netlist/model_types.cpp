/*
 * Turns a model type's name into a table row and a parameter's name into an index within that row,
 * then uses the pair to check, format, default and copy values. The constant row table drives
 * nearly all of it: a parameter's kind decides which member of a ModelSlot is live, and its check
 * letter decides the accepted range. A record's heap memory follows a fixed order: AllocParameters
 * first, then FillDefaults or CopyParametersFrom, and Free at the end, called by hand because the
 * struct has no destructor.
 */
#include "netlist/model_types.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/c_locale.h"
#include "core/text_helpers.h"
#include "netlist/netlist_messages.h"
#include "netlist/netlist_text.h"

namespace kv {

namespace {

// The rows and their parameter arrays, made at build time from the type
// data (netlist/model_type_data.inc) by tools/kv_model_slots.
#include "generated/model_type_table.inc"

// Parameter names other programs' model cards use for our table names.
struct ParamAlias { int rowFirst, rowLast; const char* alias; const char* name; };
constexpr ParamAlias kAliases[] = {
  {2, 2, "VA", "VAF"}, {2, 2, "IK", "IKF"}, {2, 2, "C2", "ISE"}, {2, 2, "VB", "VAR"},
  {2, 2, "C4", "ISC"}, {2, 2, "PE", "VJE"}, {2, 2, "ME", "MJE"}, {2, 2, "PC", "VJC"},
  {2, 2, "MC", "MJC"}, {2, 2, "CCS", "CJS"}, {2, 2, "PS", "VJS"}, {2, 2, "MS", "MJS"},
  {2, 2, "PT", "XTI"},
  {32, 33, "WDF", "W"}, {32, 33, "TEMP", "T_ABS"},
  {32, 35, "LVFB", "VFBL"}, {32, 35, "WVFB", "VFBW"}, {32, 35, "LPHI", "PHIL"},
  {32, 35, "WPHI", "PHIW"}, {32, 35, "LK1", "K1L"}, {32, 35, "WK1", "K1W"},
  {32, 35, "LK2", "K2L"}, {32, 35, "WK2", "K2W"},
  {36, 37, "JSW", "JSSW"},
  {7, 7, "Z0", "ZO"},
};

// A range starting at 2 is a marker rather than a range, because rows 2, 15 and 38 are not
// adjacent. Other entries are inclusive ranges: {32, 35} covers rows 32, 33, 34 and 35.
bool AliasAppliesToRow(const ParamAlias& a, int row) {
  if (a.rowFirst == 2) return row == 2 || row == 15 || row == 38;  // the bipolar rows
  return row >= a.rowFirst && row <= a.rowLast;
}

bool IsMosLevelRow(int row) { return row == 3 || row == 16 || (row >= 32 && row <= 37); }

}  // namespace

const ModelTypeInfo* ModelTypeTable() { return kModelTypeRows; }

// The scan returns the first match, so if two rows carry the same type name, the lower row wins.
int FindModelType(const char* typeName) {
  if (!typeName) return -1;
  if (std::strcmp(typeName, "R") == 0) return kModelRES;
  const ModelTypeInfo* t = ModelTypeTable();
  for (int row = 0; row < kModelTypeCount; ++row)
    if (std::strcmp(t[row].typeName, typeName) == 0) return row;
  return -1;
}

// Only a space ends the word. Text without one gives -1 even if it is a type name by itself, and a
// leading space yields an empty word.
int FindModelTypeOfLine(const char* text) {
  if (!text) return -1;
  const char* blank = std::strchr(text, ' ');
  if (!blank) return -1;
  size_t n = size_t(blank - text);
  // Leaves the last of the 50 bytes for the terminator.
  if (n > 49) n = 49;
  char word[50];
  std::memcpy(word, text, n);
  word[n] = 0;
  return FindModelType(word);
}

int NeedsRebuildForParamChange(int row, int paramIndex, bool deviceFlag, double newValue, double oldValue) {
  if (row < 0 || row >= kModelTypeCount) return 1;
  const ModelTypeInfo& t = ModelType(row);
  // Answers 1 when the parameter can't be judged, so the caller rebuilds instead of patching a
  // value in place.
  if (paramIndex < 0 || paramIndex >= t.namedCount || t.params[paramIndex].kind != kParamNumber) return 1;
  // A resistance that becomes or stops being zero adds or drops a node.
  const bool zero = newValue != oldValue && (newValue == 0 || oldValue == 0);
  const char* name = t.params[paramIndex].name;
  auto is = [name](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (EqualsNoCase(name, n)) return true;
    return false;
  };
  // For a diode, RS going from 0 to 5 returns 1, while 5 to 10 returns 0. Names tested without the
  // zero condition, such as LEVEL on the MOS rows, return 1 whatever the two values are.
  switch (row) {
    case kModelOPA: return is({"LEVEL", "TYPE"});
    case kModelD: return (zero && is({"RS"})) || (deviceFlag && is({"LEVEL"}));
    case kModelNPN:
    case kModelPNP: return zero && is({"RE", "RB", "RC"});
    case kModelNMOS:
    case kModelPMOS:
    // The higher MOSFET levels take their terminal resistances as the
    // lower ones do: one becoming or stopping being zero adds or drops a node.
    case kModelNMOS4:
    case kModelPMOS4:
    case kModelNMOS5:
    case kModelPMOS5:
    case kModelNMOS8:
    case kModelPMOS8: return is({"LEVEL"}) || (zero && is({"RD", "RS", "RG", "RB"}));
    case kModelNJF:
    case kModelPJF: return zero && is({"RD", "RS"});
    case kModelTRN: return is({"F", "NL"});
    case kModelGASFET: return (zero && is({"RD", "RS"})) || (deviceFlag && is({"LEVEL"}));
    default: return 0;
  }
}

// The name is uppercased and then compared exactly, so names in the table and in kAliases must be
// upper case to be found. Names over 29 characters are rejected before the copy into the fixed
// buffer.
int FindModelParameter(int row, const char* name) {
  if (!name || row < 0 || row >= kModelTypeCount) return -1;
  size_t n = std::strlen(name);
  if (n > 29) return -1;
  char upper[32];
  for (size_t i = 0; i <= n; ++i) upper[i] = AsciiUpper(name[i]);
  const ModelTypeInfo& t = ModelType(row);
  for (int i = 0; i < t.namedCount; ++i)
    if (std::strcmp(t.params[i].name, upper) == 0) return i;
  // Aliases come second, so a row's own parameter name wins over an alias spelled the same. On row
  // 2, "va" becomes "VA" and, if the row has no such name, resolves to the index of VAF.
  for (const ParamAlias& a : kAliases)
    if (AliasAppliesToRow(a, row) && std::strcmp(a.alias, upper) == 0) {
      for (int i = 0; i < t.namedCount; ++i)
        if (std::strcmp(t.params[i].name, a.name) == 0) return i;
    }
  return -1;
}

// Neither row nor index is checked here. The buffer needs 14 bytes: up to 13 characters and the
// terminator.
char* GetModelParamName(char* buffer, int row, int index) {
  std::strcpy(buffer, ModelType(row).params[index].name);
  return buffer;
}

// An index outside the named parameters passes with 0, but row must be valid. The text buffer is
// written only on failure, cut to textSize.
int CheckModelParamText(int index, int row, ModelSlot value, int strict, bool dialogApplying,
                        char* text, int textSize) {
  const ModelTypeInfo& t = ModelType(row);
  if (index < 0 || index >= t.namedCount) return 0;
  const ModelParamDef& p = t.params[index];
  auto fail = [&](int id, std::string message) {
    std::snprintf(text, size_t(textSize), "%s", message.c_str());
    return id;
  };
  if (p.kind == kParamNumber) {
    double v = value.number;
    if (v == kModelUnset) return 0;
    if (index == 0) {
      if (row == kModelD && v != 1.0 && v != 2.0) return fail(14080, FormatNetlistMessage(14080));
      if (IsMosLevelRow(row)) {
        int level = int(v);
        bool mosLevel = level >= 1 && (level <= 5 || level == 8);
        if (row == 3 || row == 16) {
          // Strict is tested first, so level 4 gives 14077 when strict and passes otherwise, while
          // level 7 gives 14077 when strict and 14076 when not.
          if (strict && (v < 1.0 || v > 3.0)) return fail(14077, FormatNetlistMessage(14077));
          if (!mosLevel) return fail(14076, FormatNetlistMessage(14076));
        } else if (dialogApplying) {
          if (!mosLevel) return fail(14076, FormatNetlistMessage(14076));
        } else {
          // Rows 32 and 33 want exactly 4, rows 34 and 35 want 5, and rows 36 and 37 want 8. The
          // dialog branch above accepts any known MOS level instead.
          double want = row <= 33 ? 4.0 : row <= 35 ? 5.0 : 8.0;
          if (v != want) return fail(14076, FormatNetlistMessage(14076));
        }
      }
    }
    // The tests are written as negated conditions so that a NaN, which fails every comparison, is
    // rejected too. Zero fails '+' but passes 'G'.
    switch (p.check) {
      case '+': if (!(v > 0)) return fail(14070, FormatNetlistMessage(14070, p.name, v)); break;
      case 'G': if (!(v >= 0)) return fail(14071, FormatNetlistMessage(14071, p.name, v)); break;
      case '1': if (!(v >= 0 && v <= 1)) return fail(14072, FormatNetlistMessage(14072, p.name, v)); break;
      case '3': if (!(v >= 0 && v <= 3)) return fail(14073, FormatNetlistMessage(14073, p.name, v)); break;
      case 'L': if (!(v >= 1 && v <= 3)) return fail(14074, FormatNetlistMessage(14074, p.name, v)); break;
      default: break;
    }
    return 0;
  }
  if (p.kind == kParamState && p.check == 'D') {
    char c = value.state;
    // A zero byte means no state is given and passes. The match is case-sensitive, so 'x' is
    // refused where 'X' is accepted.
    if (c != 0 && !std::strchr("01FRXZ", c)) {
      char one[2] = {c, 0};
      return fail(14075, FormatNetlistMessage(14075, p.name, one));
    }
  }
  return 0;
}

int CheckModelParam(CDraw* view, int scope, int index, int row, ModelSlot value,
                    const char* statement, int strict, bool dialogApplying) {
  char text[1400];
  int id = CheckModelParamText(index, row, value, strict, dialogApplying, text, sizeof text);
  if (id == 0) return 0;
  if (view) {
    NetlistMessage m;
    m.id = id;
    m.text = text;
    m.scope = scope;
    if (statement) m.details.push_back({"Text:", statement});
    DeliverNetlistMessage(std::move(m));
  }
  // The specific message id travels only in the delivered message; a null view makes this a silent
  // pass-or-fail test.
  return 15055;
}

char* FormatParamNumber(char* buffer, double value) {
  if (value == kModelUnset) {
    std::strcpy(buffer, "undefined");
    return buffer;
  }
  FormatEngineering(buffer, value, 15);
  return buffer;
}

char* FormatModelParamValue(char* buffer, const ModelSlot* values, int index, int row) {
  const ModelParamDef& p = ModelType(row).params[index];
  if (p.kind == kParamState) {
    char c = values[index].state;
    if (c) std::sprintf(buffer, "\"%c\"", c);
    else std::strcpy(buffer, "\"\"");
  } else if (p.kind == kParamText) {
    // The cut at 32 characters bounds the output to 35 bytes with quotes and terminator. A null
    // text prints as an empty pair of quotes.
    std::sprintf(buffer, "\"%.32s\"", values[index].text ? values[index].text : "");
  } else if (values[index].number == kModelUnset) {
    std::strcpy(buffer, "undefined");
  } else {
    FormatEngineering(buffer, values[index].number, -1);
  }
  return buffer;
}

// Null is copied as an empty string, so the result is null only when malloc fails. The caller owns
// the copy and releases it with free.
char* DupModelText(const char* text) {
  if (!text) text = "";
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// Zeroed memory matters: FillDefaults frees the old text pointers, which must be null on first
// use. The previous values pointer is overwritten, so the record should hold none. Free later
// relies on the row stored here.
ModelSlot* NetlistModelRecord::AllocParameters(int r) {
  int slots = ModelType(r).valueSlots;
  values = static_cast<ModelSlot*>(std::calloc(size_t(slots > 0 ? slots : 1), sizeof(ModelSlot)));
  row = r;
  return values;
}

void NetlistModelRecord::FillDefaults(int r, int tableDefaults) {
  const ModelTypeInfo& t = ModelType(r);
  for (int i = 0; i < t.namedCount; ++i) {
    const ModelParamDef& p = t.params[i];
    if (p.kind == kParamText) {
      std::free(values[i].text);
      values[i].text = DupModelText(p.defaultText);
    } else if (p.kind == kParamState) {
      // Clears all eight bytes first, since the state character occupies only the first one.
      values[i].number = 0;
      values[i].state = static_cast<char>(int(p.defaultValue));
      // Overwrites the character just stored. On a little-endian machine the first byte of -1.0 is
      // zero, so the state then reads as not given.
      if (t.unsetAsMinusOne && !tableDefaults) values[i].number = -1.0;
    } else if (t.unsetAsMinusOne && !tableDefaults) {
      values[i].number = -1.0;
    } else {
      values[i].number = p.defaultValue;
    }
  }
  // Runs after the values are set because the texts are formatted from them.
  if (texts) {
    char buffer[128];
    for (int i = 0; i < t.namedCount; ++i) {
      std::free(texts[i]);
      texts[i] = DupModelText(FormatModelParamValue(buffer, values, i, r));
    }
  }
}

void NetlistModelRecord::CopyParametersFrom(const NetlistModelRecord& other, int r, int fromNominal) {
  const ModelTypeInfo& t = ModelType(r);
  // The nominal array holds only the named parameters, so slots beyond namedCount keep their
  // contents; the other branch copies the full valueSlots.
  if (fromNominal) {
    for (int i = 0; i < t.namedCount; ++i) values[i].number = other.nominal[i];
  } else {
    CopyModelParameters(values, other.values, t.valueSlots, r);
  }
}

// Only kModelUIO rows get deep copies of their texts; other rows are copied as raw bytes. Source
// and destination must be different arrays, because the destination's texts are freed before the
// source is read.
int CopyModelParameters(ModelSlot* destination, const ModelSlot* source, int count, int row) {
  if (row == kModelUIO) {
    const ModelTypeInfo& t = ModelType(row);
    for (int i = 0; i < count && i < t.namedCount; ++i)
      if (t.params[i].kind == kParamText) std::free(destination[i].text);
    std::memcpy(destination, source, sizeof(ModelSlot) * size_t(count));
    // After the raw copy both arrays point at the same texts. Each is duplicated so that freeing
    // one record leaves the other's intact.
    for (int i = 0; i < count && i < t.namedCount; ++i)
      if (t.params[i].kind == kParamText) destination[i].text = DupModelText(source[i].text);
    return count;
  }
  std::memcpy(destination, source, sizeof(ModelSlot) * size_t(count));
  return count;
}

void NetlistModelRecord::Free() {
  // The texts must go before the values array that holds their pointers.
  if (row == kModelUIO && values) {
    const ModelTypeInfo& t = ModelType(row);
    for (int i = 0; i < t.namedCount; ++i)
      if (t.params[i].kind == kParamText) {
        std::free(values[i].text);
        values[i].text = nullptr;
      }
  }
  std::free(name);
  name = nullptr;
  std::free(values);
  values = nullptr;
  for (void*& a : attachments) {
    std::free(a);
    a = nullptr;
  }
  if (texts) {
    int n = row >= 0 ? ModelType(row).namedCount : 0;
    for (int i = 0; i < n; ++i) std::free(texts[i]);
    std::free(texts);
    texts = nullptr;
  }
  // A private copy borrows these two arrays from its master and just drops the pointers. The owner
  // releases them by different means, so nominal must come from malloc and tolerances from new[].
  if (!master) {
    std::free(nominal);
    delete[] tolerances;
  }
  nominal = nullptr;
  tolerances = nullptr;
}

}  // namespace kv
