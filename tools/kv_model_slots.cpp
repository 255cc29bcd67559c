// Writes the model value slots of every parameter table of the model-type
// table as C++ constants, so the device models index a model's values by the
// parameter's own name and the order is typed nowhere but in the table:
//
//   namespace DModel {
//   constexpr int LEVEL = 0, IS = 1, ..., kNamedCount = 31, kSlotCount = 38;
//   }
//
// kNamedCount is the number of named parameters (the first derived slot);
// kSlotCount is the value-slot count of the table's model-type rows. A table
// defined FROM another has the same names in the same order and becomes an
// alias of the other's namespace.
//
// It also writes the model-type table itself as constant data (the rows and
// one parameter array per table, with parsed defaults, checks and flags),
// which src/netlist/model_types.cpp includes: the program starts with the
// table in place instead of parsing the text at every start.
//
// Usage: kv_model_slots OUTPUT_HEADER OUTPUT_TABLE
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/c_locale.h"

namespace {

const char* const kTypeData =
#include "netlist/model_type_data.inc"
    ;

struct Table {
  std::string name;
  std::string from;  // the table whose names this one shares, or empty
  std::vector<std::string> names;
  int slots = -1;    // value slots of its rows (-1: no row uses it)
};

std::vector<std::string> Words(const std::string& record) {
  std::vector<std::string> words;
  std::istringstream in(record);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// One record per TYPE or TABLE line, continuation lines (leading blank) joined.
std::vector<std::string> Records(const char* text) {
  std::vector<std::string> records;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    if (line[0] == ' ' && !records.empty()) records.back() += line;
    else records.push_back(line);
  }
  return records;
}

bool IsIdentifier(const std::string& s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

// One parameter as the table entry "NAME=default{check}!~" gives it (the
// fields of ModelParamDef, model_types.h).
struct Param {
  std::string name;
  double value = 0;
  bool unset = false;  // the default "undefined"
  std::string text;
  int kind = 1;       // kParamNumber 1, kParamState 2, kParamText 3
  char check = 'A';
  int flags = 0x01 | 0x02 | 0x04 | 0x08;  // written; SPICE 2G, PSpice, SPICE3
};

Param ParseEntry(const std::string& entry) {
  Param p;
  const size_t eq = entry.find('=');
  p.name = entry.substr(0, eq);
  std::string rest = eq == std::string::npos ? std::string() : entry.substr(eq + 1);
  while (!rest.empty() && (rest.back() == '!' || rest.back() == '~')) {
    p.flags |= rest.back() == '!' ? 0x10 : 0x20;  // always written; reciprocal
    rest.pop_back();
  }
  const size_t brace = rest.find('{');
  if (brace != std::string::npos) {
    const std::string c = rest.substr(brace + 1, rest.size() - brace - 2);
    rest = rest.substr(0, brace);
    p.check = c == ">0" ? '+' : c == ">=0" ? 'G' : c == "0..1" ? '1' : c == "0..3" ? '3'
            : c == "1..3" ? 'L' : c == "state" ? 'D' : 'A';
  }
  if (!rest.empty() && rest[0] == '"') {
    const std::string text = rest.substr(1, rest.size() - 2);
    if (p.check == 'D') {
      p.kind = 2;
      p.value = text.empty() ? 0.0 : double(static_cast<unsigned char>(text[0]));
    } else {
      p.kind = 3;
      p.text = text;
    }
  } else if (rest == "undefined") {
    p.unset = true;
  } else {
    p.value = kv::ParseDouble(rest.c_str(), nullptr);
  }
  return p;
}

// The longest name or text default ModelParamDef holds (model_types.h).
constexpr size_t kLongestText = 13;

std::string Quoted(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + '"';
}

std::string Number(const Param& p) {
  if (p.unset) return "kModelUnset";
  char text[64];
  std::snprintf(text, sizeof text, "%a", p.value);  // exact
  return text;
}

// Writes the text to the file unless the file holds it already, so
// dependants are not rebuilt for nothing.
bool WriteIfChanged(const char* path, const std::string& text) {
  {
    std::ifstream old(path, std::ios::binary);
    std::ostringstream have;
    have << old.rdbuf();
    if (old && have.str() == text) return true;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  return bool(file);
}

// The model-type table as constant data: each TABLE that a TYPE row uses
// becomes one array of its parameters (a table FROM another takes the
// other's parameters with its own defaults), ended by an empty entry; each
// row points at its table's array. Help texts are numbered from 4000 in
// the order of the TYPE lines, each table's first use taking as many as it
// has parameters; a table FROM another shares the other's help texts.
bool WriteTable(const char* path, const char* text) {
  struct TypeLine { int row; std::string name, table; int slots, kind, domain, minus1, display; };
  std::vector<TypeLine> types;
  std::map<std::string, std::vector<Param>> tables;
  std::map<std::string, std::string> helpShare;  // table -> table whose help texts it shares
  for (const std::string& record : Records(text)) {
    const std::vector<std::string> w = Words(record);
    if (w.size() >= 9 && w[0] == "TYPE") {
      types.push_back({std::stoi(w[1]), w[2], w[3], std::stoi(w[4]), std::stoi(w[5]), std::stoi(w[6]),
                       std::stoi(w[7]), std::stoi(w[8])});
    } else if (w.size() >= 2 && w[0] == "TABLE") {
      std::vector<Param> params;
      if (w.size() > 3 && w[2] == "FROM") {
        params = tables[w[3]];
        helpShare[w[1]] = w[3];
        for (size_t i = 4; i < w.size(); ++i) {
          const Param o = ParseEntry(w[i]);
          for (Param& q : params)
            if (q.name == o.name) {
              q.value = o.value;
              q.unset = o.unset;
            }
        }
      } else {
        for (size_t i = 2; i < w.size(); ++i) params.push_back(ParseEntry(w[i]));
      }
      tables[w[1]] = std::move(params);
    } else if (w.size() >= 2 && w[0] == "DIALECT") {
      if (!tables.count(w[1])) {
        std::fprintf(stderr, "kv_model_slots: DIALECT names unknown table %s\n", w[1].c_str());
        return false;
      }
      std::vector<std::string> spice2g, pspiceOut, spice3;
      bool spice2gListed = false, spice3Listed = false;
      for (size_t i = 2; i < w.size(); ++i) {
        const size_t eq = w[i].find('=');
        const std::string key = w[i].substr(0, eq);
        std::vector<std::string> names;
        std::istringstream list(w[i].substr(eq + 1));
        for (std::string n; std::getline(list, n, ',');) names.push_back(n);
        if (key == "SPICE2G") {
          spice2gListed = true;
          if (!(names.size() == 1 && names[0] == "NONE")) spice2g = names;
        } else if (key == "PSPICE" && !names.empty() && names[0] == "ALLBUT") {
          pspiceOut.assign(names.begin() + 1, names.end());
        } else if (key == "SPICE3") {
          spice3Listed = true;
          if (!(names.size() == 1 && names[0] == "NONE")) spice3 = names;
        }
      }
      auto listed = [](const std::vector<std::string>& v, const std::string& n) {
        for (const std::string& x : v)
          if (x == n) return true;
        return false;
      };
      for (Param& q : tables[w[1]]) {
        q.flags &= ~(0x02 | 0x04 | 0x08);
        if (!spice2gListed || listed(spice2g, q.name)) q.flags |= 0x02;
        q.flags |= listed(pspiceOut, q.name) ? 0x08 : (0x04 | 0x08);
        if (spice3Listed && !listed(spice3, q.name)) q.flags &= ~0x08;
      }
    }
  }
  std::map<std::string, int> firstHelp;
  int nextHelp = 4000;
  for (const TypeLine& t : types) {
    const std::string key = helpShare.count(t.table) ? helpShare[t.table] : t.table;
    if (!firstHelp.count(key)) {
      firstHelp[key] = nextHelp;
      nextHelp += int(tables[key].size());
    }
  }

  std::ostringstream out;
  out << "// Generated by tools/kv_model_slots from src/netlist/model_type_data.inc;\n"
         "// do not edit. The model-type table as constant data: one parameter\n"
         "// array per table (ended by an empty entry), then the rows.\n";
  std::map<std::string, bool> written;
  for (const TypeLine& t : types) {
    if (written[t.table]) continue;
    written[t.table] = true;
    if (!IsIdentifier(t.table) || !tables.count(t.table)) {
      std::fprintf(stderr, "kv_model_slots: type row names unknown table %s\n", t.table.c_str());
      return false;
    }
    out << "\nconstexpr ModelParamDef k" << t.table << "Params[] = {\n";
    for (const Param& p : tables[t.table]) {
      if (!p.unset && !std::isfinite(p.value)) {
        std::fprintf(stderr, "kv_model_slots: default of %s in %s is no number\n", p.name.c_str(), t.table.c_str());
        return false;
      }
      if (p.name.size() > kLongestText || p.text.size() > kLongestText) {
        std::fprintf(stderr, "kv_model_slots: %s in %s: texts hold at most %zu characters\n", p.name.c_str(),
                     t.table.c_str(), kLongestText);
        return false;
      }
      char kind[64];
      std::snprintf(kind, sizeof kind, ", %d, '%c', 0x%02x, ", p.kind, p.check, p.flags);
      out << "  {" << Quoted(p.name) << ", " << Quoted(p.text) << kind << Number(p) << "},\n";
    }
    out << "  {},\n};\n";
  }
  std::vector<const TypeLine*> rows;
  for (const TypeLine& t : types) {
    if (t.row < 0 || t.row >= 1000) {
      std::fprintf(stderr, "kv_model_slots: type row %d out of range\n", t.row);
      return false;
    }
    if (size_t(t.row) >= rows.size()) rows.resize(size_t(t.row) + 1, nullptr);
    rows[size_t(t.row)] = &t;
  }
  out << "\nconstexpr ModelTypeInfo kModelTypeRows[kModelTypeCount] = {\n";
  for (const TypeLine* t : rows) {
    if (!t) {
      out << "  {},\n";
      continue;
    }
    const std::vector<Param>& v = tables[t->table];
    int temperatureIndex = 0;
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i].name == "T_MEASURED") temperatureIndex = int(i);
    const std::string key = helpShare.count(t->table) ? helpShare[t->table] : t->table;
    out << "  {" << v.size() << ", " << v.size() << ", " << t->slots << ", " << t->kind << ", k" << t->table
        << "Params, " << temperatureIndex << ", " << Quoted(t->name) << ", " << t->domain << ", " << firstHelp[key]
        << ", " << t->minus1 << ", " << t->display << "},  // " << t->row << "\n";
  }
  out << "};\n";
  return WriteIfChanged(path, out.str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kv_model_slots OUTPUT_HEADER OUTPUT_TABLE\n");
    return 2;
  }
  if (!WriteTable(argv[2], kTypeData)) return 1;
  std::vector<Table> tables;
  std::map<std::string, size_t> byName;
  std::vector<std::pair<std::string, int>> typeSlots;  // table, slots
  for (const std::string& record : Records(kTypeData)) {
    const std::vector<std::string> w = Words(record);
    if (w.size() >= 5 && w[0] == "TYPE") {
      typeSlots.emplace_back(w[3], std::stoi(w[4]));
    } else if (w.size() >= 2 && w[0] == "TABLE") {
      Table t;
      t.name = w[1];
      if (w.size() > 3 && w[2] == "FROM") {
        t.from = w[3];
      } else {
        for (size_t i = 2; i < w.size(); ++i) t.names.push_back(w[i].substr(0, w[i].find('=')));
      }
      byName[t.name] = tables.size();
      tables.push_back(t);
    }
  }
  for (const auto& [table, slots] : typeSlots) {
    auto it = byName.find(table);
    if (it == byName.end()) {
      std::fprintf(stderr, "kv_model_slots: type row names unknown table %s\n", table.c_str());
      return 1;
    }
    Table& t = tables[it->second];
    if (t.slots >= 0 && t.slots != slots) {
      std::fprintf(stderr, "kv_model_slots: rows of table %s differ in slot count\n",
                   table.c_str());
      return 1;
    }
    t.slots = slots;
  }

  std::ostringstream out;
  out << "// Generated by tools/kv_model_slots from src/netlist/model_type_data.inc;\n"
         "// do not edit. One namespace per parameter table: its parameters' slots\n"
         "// in table order, kNamedCount (the first slot the temperature passes\n"
         "// derive) and kSlotCount (the value slots of a model of the table).\n"
         "#pragma once\n\nnamespace kv {\n";
  for (const Table& t : tables) {
    if (!IsIdentifier(t.name)) {
      std::fprintf(stderr, "kv_model_slots: table name %s is no identifier\n", t.name.c_str());
      return 1;
    }
    if (!t.from.empty()) {
      if (!byName.count(t.from)) {
        std::fprintf(stderr, "kv_model_slots: %s is FROM unknown table %s\n", t.name.c_str(),
                     t.from.c_str());
        return 1;
      }
      out << "\nnamespace " << t.name << "Model = " << t.from << "Model;\n";
      continue;
    }
    out << "\nnamespace " << t.name << "Model {\nconstexpr int\n ";
    int column = 1;
    for (size_t i = 0; i < t.names.size(); ++i) {
      if (!IsIdentifier(t.names[i])) {
        std::fprintf(stderr, "kv_model_slots: parameter %s of %s is no identifier\n",
                     t.names[i].c_str(), t.name.c_str());
        return 1;
      }
      const std::string item = t.names[i] + " = " + std::to_string(i) + ",";
      if (column + 1 + item.size() > 98) {
        out << "\n ";
        column = 1;
      }
      out << ' ' << item;
      column += 1 + int(item.size());
    }
    out << "\n  kNamedCount = " << t.names.size();
    if (t.slots >= 0) out << ",\n  kSlotCount = " << t.slots;
    out << ";\n}  // namespace " << t.name << "Model\n";
  }
  out << "\n}  // namespace kv\n";

  return WriteIfChanged(argv[1], out.str()) ? 0 : 1;
}
