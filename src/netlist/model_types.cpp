#include "netlist/model_types.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/c_locale.h"
#include "core/text_helpers.h"
#include "netlist/netlist_messages.h"
#include "netlist/netlist_text.h"

namespace kv {

namespace {

constexpr const char kTypeData[] =
#include "netlist/model_type_data.inc"

    ;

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

bool AliasAppliesToRow(const ParamAlias& a, int row) {
  if (a.rowFirst == 2) return row == 2 || row == 15 || row == 38;  // the bipolar rows
  return row >= a.rowFirst && row <= a.rowLast;
}

struct BuiltTables {
  std::vector<std::unique_ptr<ModelParamDef[]>> tables;
  ModelTypeInfo rows[kModelTypeCount] = {};
  // Owns parameter names and texts. A deque never moves its elements, so
  // a short name kept inside its string costs no allocation of its own
  // (the tables are built at every start, thousands of names).
  std::deque<std::string> strings;
  const char* Keep(const std::string& s) { return strings.emplace_back(s).c_str(); }
};

// One parsed entry "NAME=default{check}!~" (a view into the table text,
// which lives as long as the program).
ModelParamDef ParseEntry(BuiltTables& b, std::string_view entry) {
  ModelParamDef p{};
  size_t eq = entry.find('=');
  p.name = b.Keep(std::string(entry.substr(0, eq)));
  std::string_view rest = entry.substr(eq + 1);
  p.flags = kParamWritten | kParamSpice2G | kParamPSpice | kParamSpice3;
  p.check = 'A';
  p.kind = kParamNumber;
  while (!rest.empty() && (rest.back() == '!' || rest.back() == '~')) {
    p.flags |= rest.back() == '!' ? kParamAlwaysWritten : kParamReciprocal;
    rest.remove_suffix(1);
  }
  size_t brace = rest.find('{');
  if (brace != std::string_view::npos) {
    std::string_view c = rest.substr(brace + 1, rest.size() - brace - 2);
    rest = rest.substr(0, brace);
    p.check = c == ">0" ? '+' : c == ">=0" ? 'G' : c == "0..1" ? '1' : c == "0..3" ? '3'
            : c == "1..3" ? 'L' : c == "state" ? 'D' : 'A';
  }
  if (!rest.empty() && rest[0] == '"') {
    std::string_view text = rest.substr(1, rest.size() - 2);
    if (p.check == 'D') {
      p.kind = kParamState;
      p.defaultValue = text.empty() ? 0.0 : double(static_cast<unsigned char>(text[0]));
    } else {
      p.kind = kParamText;
      p.defaultText = b.Keep(std::string(text));
    }
  } else if (rest == "undefined") {
    p.defaultValue = kModelUnset;
  } else {
    // The number ends where the view does: at a brace, a flag, a blank or
    // the line's end, none of which continues a number.
    p.defaultValue = ParseDouble(rest.data(), nullptr);
  }
  return p;
}

BuiltTables* BuildTables() {
  auto* b = new BuiltTables;
  std::map<std::string, std::vector<ModelParamDef>, std::less<>> tables;
  std::map<std::string, std::string, std::less<>> helpShare;  // table -> table whose help texts it shares
  struct TypeLine { int row; std::string name, table; int slots, kind, domain, minus1, display; };
  std::vector<TypeLine> types;

  // The words of each TYPE and TABLE record (continuation lines start with
  // a blank), as views into the text.
  std::vector<std::vector<std::string_view>> records;
  const std::string_view text = kTypeData;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty()) continue;
    if (line[0] != ' ' || records.empty()) records.emplace_back();
    std::vector<std::string_view>& words = records.back();
    for (size_t i = 0; i < line.size();) {
      while (i < line.size() && line[i] == ' ') ++i;
      size_t j = i;
      while (j < line.size() && line[j] != ' ') ++j;
      if (j > i) words.push_back(line.substr(i, j - i));
      i = j;
    }
  }
  auto number = [](std::string_view word) { return std::atoi(std::string(word).c_str()); };
  for (const std::vector<std::string_view>& words : records) {
    if (words[0] == "TYPE") {
      types.push_back({number(words[1]), std::string(words[2]), std::string(words[3]), number(words[4]),
                       number(words[5]), number(words[6]), number(words[7]), number(words[8])});
    } else if (words[0] == "TABLE") {
      std::vector<ModelParamDef> params;
      size_t first = 2;
      if (words.size() > 3 && words[2] == "FROM") {
        params = tables[std::string(words[3])];
        helpShare[std::string(words[1])] = std::string(words[3]);
        first = 4;
        for (size_t i = first; i < words.size(); ++i) {
          ModelParamDef o = ParseEntry(*b, words[i]);
          for (auto& q : params)
            if (std::strcmp(q.name, o.name) == 0) q.defaultValue = o.defaultValue;
        }
      } else {
        for (size_t i = first; i < words.size(); ++i) params.push_back(ParseEntry(*b, words[i]));
      }
      tables[std::string(words[1])] = std::move(params);
    }
  }
  // Help texts are numbered from 4000 in row order of each table's first use;
  // rows sharing a table share their help texts.
  std::map<std::string, int> firstHelp;
  int nextHelp = 4000;
  for (const TypeLine& t : types) {
    std::string key = helpShare.count(t.table) ? helpShare[t.table] : t.table;
    if (!firstHelp.count(key)) {
      firstHelp[key] = nextHelp;
      nextHelp += int(tables[key].size());
    }
  }
  std::map<std::string, const ModelParamDef*> stored;
  for (const TypeLine& t : types) {
    if (!stored.count(t.table)) {
      const auto& v = tables[t.table];
      auto arr = std::make_unique<ModelParamDef[]>(v.size() + 1);
      for (size_t i = 0; i < v.size(); ++i) arr[i] = v[i];
      stored[t.table] = arr.get();
      b->tables.push_back(std::move(arr));
    }
    ModelTypeInfo& r = b->rows[t.row];
    const auto& v = tables[t.table];
    r.shownCount = r.namedCount = int(v.size());
    r.valueSlots = t.slots;
    r.componentKind = t.kind;
    r.params = stored[t.table];
    r.temperatureIndex = 0;
    for (size_t i = 0; i < v.size(); ++i)
      if (std::strcmp(v[i].name, "T_MEASURED") == 0) r.temperatureIndex = int(i);
    r.typeName = b->Keep(t.name);
    r.domain = t.domain;
    std::string key = helpShare.count(t.table) ? helpShare[t.table] : t.table;
    r.firstHelpText = firstHelp[key];
    r.unsetAsMinusOne = t.minus1;
    r.displayNameId = t.display;
  }
  return b;
}

bool IsMosLevelRow(int row) { return row == 3 || row == 16 || (row >= 32 && row <= 37); }

}  // namespace

const ModelTypeInfo* ModelTypeTable() {
  static BuiltTables* built = BuildTables();
  return built->rows;
}

void PatchModelTypeDefaults() { (void)ModelTypeTable(); }

int FindModelType(const char* typeName) {
  if (!typeName) return -1;
  if (std::strcmp(typeName, "R") == 0) return kModelRES;
  const ModelTypeInfo* t = ModelTypeTable();
  for (int row = 0; row < kModelTypeCount; ++row)
    if (std::strcmp(t[row].typeName, typeName) == 0) return row;
  return -1;
}

int FindModelTypeOfLine(const char* text) {
  if (!text) return -1;
  const char* blank = std::strchr(text, ' ');
  if (!blank) return -1;
  size_t n = size_t(blank - text);
  if (n > 49) n = 49;
  char word[50];
  std::memcpy(word, text, n);
  word[n] = 0;
  return FindModelType(word);
}

int NeedsRebuildForParamChange(int row, int paramIndex, bool deviceFlag, double newValue, double oldValue) {
  if (row < 0 || row >= kModelTypeCount) return 1;
  const ModelTypeInfo& t = ModelType(row);
  if (paramIndex < 0 || paramIndex >= t.namedCount || t.params[paramIndex].kind != kParamNumber) return 1;
  // A resistance that becomes or stops being zero adds or drops a node.
  const bool zero = newValue != oldValue && (newValue == 0 || oldValue == 0);
  const char* name = t.params[paramIndex].name;
  auto is = [name](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (EqualsNoCase(name, n)) return true;
    return false;
  };
  switch (row) {
    case kModelOPA: return is({"LEVEL", "TYPE"});
    case kModelD: return (zero && is({"RS"})) || (deviceFlag && is({"LEVEL"}));
    case kModelNPN:
    case kModelPNP: return zero && is({"RE", "RB", "RC"});
    case kModelNMOS:
    case kModelPMOS: return is({"LEVEL"}) || (zero && is({"RD", "RS", "RG", "RB"}));
    case kModelNJF:
    case kModelPJF: return zero && is({"RD", "RS"});
    case kModelTRN: return is({"F", "NL"});
    case kModelGASFET: return (zero && is({"RD", "RS"})) || (deviceFlag && is({"LEVEL"}));
    default: return 0;
  }
}

int FindModelParameter(int row, const char* name) {
  if (!name || row < 0 || row >= kModelTypeCount) return -1;
  size_t n = std::strlen(name);
  if (n > 29) return -1;
  char upper[32];
  for (size_t i = 0; i <= n; ++i) upper[i] = AsciiUpper(name[i]);
  const ModelTypeInfo& t = ModelType(row);
  for (int i = 0; i < t.namedCount; ++i)
    if (std::strcmp(t.params[i].name, upper) == 0) return i;
  for (const ParamAlias& a : kAliases)
    if (AliasAppliesToRow(a, row) && std::strcmp(a.alias, upper) == 0) {
      for (int i = 0; i < t.namedCount; ++i)
        if (std::strcmp(t.params[i].name, a.name) == 0) return i;
    }
  return -1;
}

char* GetModelParamName(char* buffer, int row, int index) {
  std::strcpy(buffer, ModelType(row).params[index].name);
  return buffer;
}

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
          if (strict && (v < 1.0 || v > 3.0)) return fail(14077, FormatNetlistMessage(14077));
          if (!mosLevel) return fail(14076, FormatNetlistMessage(14076));
        } else if (dialogApplying) {
          if (!mosLevel) return fail(14076, FormatNetlistMessage(14076));
        } else {
          double want = row <= 33 ? 4.0 : row <= 35 ? 5.0 : 8.0;
          if (v != want) return fail(14076, FormatNetlistMessage(14076));
        }
      }
    }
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
    std::sprintf(buffer, "\"%.32s\"", values[index].text ? values[index].text : "");
  } else if (values[index].number == kModelUnset) {
    std::strcpy(buffer, "undefined");
  } else {
    FormatEngineering(buffer, values[index].number, -1);
  }
  return buffer;
}

char* DupModelText(const char* text) {
  if (!text) text = "";
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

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
      values[i].number = 0;
      values[i].state = static_cast<char>(int(p.defaultValue));
      if (t.unsetAsMinusOne && !tableDefaults) values[i].number = -1.0;
    } else if (t.unsetAsMinusOne && !tableDefaults) {
      values[i].number = -1.0;
    } else {
      values[i].number = p.defaultValue;
    }
  }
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
  if (fromNominal) {
    for (int i = 0; i < t.namedCount; ++i) values[i].number = other.nominal[i];
  } else {
    CopyModelParameters(values, other.values, t.valueSlots, r);
  }
}

int CopyModelParameters(ModelSlot* destination, const ModelSlot* source, int count, int row) {
  if (row == kModelUIO) {
    const ModelTypeInfo& t = ModelType(row);
    for (int i = 0; i < count && i < t.namedCount; ++i)
      if (t.params[i].kind == kParamText) std::free(destination[i].text);
    std::memcpy(destination, source, sizeof(ModelSlot) * size_t(count));
    for (int i = 0; i < count && i < t.namedCount; ++i)
      if (t.params[i].kind == kParamText) destination[i].text = DupModelText(source[i].text);
    return count;
  }
  std::memcpy(destination, source, sizeof(ModelSlot) * size_t(count));
  return count;
}

void NetlistModelRecord::Free() {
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
  if (!master) {
    std::free(nominal);
    delete[] tolerances;
  }
  nominal = nullptr;
  tolerances = nullptr;
}

}  // namespace kv
