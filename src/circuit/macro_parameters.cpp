/*
 * Finds the circuit file of a macro, reads the parameters it declares, and turns a part's values
 * between separate attributes and the old single text. Both conversions start from the same chain:
 * the file is searched for, loaded as a hidden circuit, its parameter statement extracted and
 * split into names with defaults. Values match parameters by position in the old text and by name
 * in the attributes, so the declaration's order ties the two together. When the macro cannot be
 * loaded the declaration comes back empty, and each conversion deals with that in its own way.
 */
#include "circuit/macro_parameters.h"

#include <algorithm>

#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/schematic_records.h"
#include "core/file_paths.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kv {

namespace {

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

bool Exists(const std::string& path) { return !path.empty() && platform::FileExists(path) == 0; }

// The path as it stands, else with its letters matched case-insensitively.
std::string ExistingCase(const std::string& path) {
  if (Exists(path)) return path;
  const std::string resolved = platform::ResolvePathCase(path);
  return Exists(resolved) ? resolved : std::string();
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

// The declaration after ".PARAMETERS" in a text's logical lines ("+" lines
// continue the one before); "" when none.
bool FindParametersStatement(const std::string& text, std::string& list) {
  std::vector<std::string> statements;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = Trim(line);
    // A continuation line joins the last statement without its plus sign: ".PARAMETERS(a=1," and
    // "+ b=2)" become one statement. A plus line at the very start has nothing to continue and
    // stands alone.
    if (!trimmed.empty() && trimmed[0] == '+' && !statements.empty()) statements.back() += " " + trimmed.substr(1);
    else statements.push_back(trimmed);
    at = end + 1;
  }
  for (const std::string& s : statements) {
    // Eleven is the length of ".PARAMETERS". A statement without a parenthesis is passed over and
    // the search goes on. The list taken may still hold its closing parenthesis, which is where
    // SplitMacroArguments stops.
    if (s.size() < 11 || Upper(s.substr(0, 11)) != ".PARAMETERS") continue;
    const size_t open = s.find('(');
    if (open == std::string::npos) continue;
    list = s.substr(open + 1, 300);
    return true;
  }
  return false;
}

}  // namespace

// Walks the text once, counting open parentheses so that only commas at depth 0 split. "1, f(2,3),
// 4)" gives 1, f(2,3) and 4, count 3. A text without the closing parenthesis is taken whole.
int SplitMacroArguments(std::vector<std::string>& out, const std::string& text) {
  out.clear();
  int depth = 0;
  std::string item;
  size_t i = 0;
  bool closed = false;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '(') ++depth;
    if (ch == ')') {
      if (depth == 0) {
        closed = true;
        ++i;
        break;
      }
      --depth;
    }
    if (ch == ',' && depth == 0) {
      out.push_back(item);
      item.clear();
      continue;
    }
    item += ch;
  }
  // An empty last item counts only after a comma: "" gives no items, "1," gives two.
  if (!Trim(item).empty() || !out.empty()) out.push_back(item);
  for (std::string& s : out) {
    s = Trim(s);
    // Each pass removes one blank, so runs of them go too: "a  = 5" ends as "a=5".
    for (size_t p; (p = s.find(" =")) != std::string::npos;) s.erase(p, 1);
    for (size_t p; (p = s.find("= ")) != std::string::npos;) s.erase(p + 1, 1);
  }
  if (!closed) return int(out.size());
  // The items stay in the output even when -1 is returned; DeclaredMacroParameters uses them
  // without looking at the count.
  if (!Trim(text.substr(i)).empty()) return -1;
  return int(out.size());
}

std::string FindMacroFile(const std::string& name, const std::string& circuitPath) {
  if (name.empty()) return {};
  char ext[kMaxPathText];
  GetFileExtension(ext, name.c_str());
  std::vector<std::string> names;
  if (ext[0]) {
    names.push_back(name);
  } else {
    names.push_back(name + ".MAC");
    names.push_back(name + ".CIR");
  }
  const bool hasFolder = name.find('/') != std::string::npos || name.find('\\') != std::string::npos;
  // The extension is the outer loop: amp.MAC in the circuit's own folder wins over amp.CIR in a
  // data folder.
  for (const std::string& n : names) {
    if (hasFolder) {
      if (std::string p = ExistingCase(n); !p.empty()) return p;
      continue;
    }
    // The data folders, then the folder of the circuit that uses the macro.
    std::vector<std::string> folders;
    const char* list = GetDirectory(kDirData);
    char entry[kMaxPathText];
    for (const char* rest = list; rest && *rest;) {
      rest = NextPathListEntry(rest, entry, kMaxPathText);
      if (entry[0]) folders.push_back(entry);
    }
    char dir[kMaxPathText];
    GetFileDirectory(dir, circuitPath.c_str());
    if (dir[0]) folders.push_back(dir);
    for (const std::string& f : folders)
      if (std::string p = ExistingCase(platform::JoinPath(f, n)); !p.empty()) return p;
  }
  return {};
}

std::string GetMacroParameterList(const std::string& macroName, const std::string& circuitPath) {
  const std::string path = FindMacroFile(macroName, circuitPath);
  if (path.empty()) return {};
  // A read inside another read: the reader's module values are kept.
  const CircuitFileState saved = CircuitFileGlobals();
  CircuitDocument macro;
  macro.hidden = true;
  const int r = LoadCircuitFile(macro, path, kLoadHidden | kLoadSilent | kLoadNoNumbering | kLoadSkipPlotSettings |
                                                 kLoadNoParamReorder | kLoadMacro | kLoadNoCoordCheck);
  // Restored before the result is tested, so a failed load leaves the outer read's values intact
  // too.
  CircuitFileGlobals() = saved;
  if (r && r != 15080) return {};
  std::string list;
  for (const auto& t : macro.gridTexts)
    if (FindParametersStatement(t->text, list)) return list;
  FindParametersStatement(macro.textArea, list);
  return list;
}

std::vector<std::pair<std::string, std::string>> DeclaredMacroParameters(const std::string& list) {
  std::vector<std::string> items;
  SplitMacroArguments(items, list);
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& item : items) {
    const size_t eq = item.find('=');
    // Without an equals sign the whole item is the name and the default is empty: "gain=10, bw"
    // gives GAIN with 10 and BW with nothing.
    const std::string name = Upper(Trim(item.substr(0, eq)));
    if (name.empty()) continue;
    out.push_back({name, eq == std::string::npos ? std::string() : Trim(item.substr(eq + 1))});
  }
  return out;
}

// With A defaulting to 1 and B to 2, a part of amp that sets only A to 5 becomes "amp(5,2)". A
// blank attribute counts as not given.
std::string BuildOldMacroValue(const SchematicItem& part, const std::string& circuitPath) {
  const std::string file = part.AttrText(kAttrFile);
  auto declared = DeclaredMacroParameters(GetMacroParameterList(Trim(file), circuitPath));
  // A macro file that cannot be read here gives no declaration: the part's
  // own parameters stand in, in their order (the declaration's, which made
  // them), so that no value is lost.
  if (declared.empty())
    for (const Attribute& a : part.attributes)
      if (a.IsParam()) declared.push_back({a.Name().substr(6), std::string()});
  if (declared.empty()) return file;
  std::string value = file + "(";
  for (size_t i = 0; i < declared.size(); ++i) {
    const Attribute* given = part.FindAttrByName("Param:" + declared[i].first);
    if (i) value += ",";
    value += given && !Trim(given->text).empty() ? Trim(given->text) : declared[i].second;
  }
  return value + ")";
}

void ConvertOldMacroValues(CircuitDocument& doc, const std::string& circuitPath) {
  std::string lastMacro;
  std::vector<std::pair<std::string, std::string>> declared;
  for (auto& item : doc.items) {
    if (item->kind != kItemPart || !item->def || item->def->Kind != kKindMacro) continue;
    Attribute* value = item->FindAttr(kAttrValue);
    if (!value) continue;
    std::string text = Trim(value->text);
    // A trailing comma goes before the parentheses are counted: "amp(1,f(2,3)," leaves "1,f(2,3)"
    // inside, the outer level is still open, and one parenthesis is added.
    if (!text.empty() && text.back() == ',') text.pop_back();
    const size_t open = text.find('(');
    const std::string name = Trim(text.substr(0, open));
    std::vector<std::string> args;
    if (open != std::string::npos) {
      std::string inside = text.substr(open + 1);
      // Missing closing parentheses are added.
      int depth = 1;
      for (char c : inside) depth += c == '(' ? 1 : c == ')' ? -1 : 0;
      inside.append(size_t(std::max(depth, 0)), ')');
      SplitMacroArguments(args, inside);
    }
    // The FILE attribute takes the VALUE attribute's place and looks.
    Attribute file = *value;
    file.id = kAttrFile;
    file.userName.clear();
    file.text = name;
    // The position is worked out before the erase, which makes the pointer into the vector
    // invalid; from here on only the copy is used.
    const size_t at = size_t(value - item->attributes.data());
    item->attributes.erase(item->attributes.begin() + long(at));
    item->attributes.erase(std::remove_if(item->attributes.begin(), item->attributes.end(),
                                          [](const Attribute& a) { return a.id == kAttrFile; }),
                           item->attributes.end());
    // Dropping an earlier FILE attribute can shorten the list, hence the limit on the position.
    item->attributes.insert(item->attributes.begin() + long(std::min(at, item->attributes.size())), file);
    // Neighbouring parts of the same macro share one load of its file, as each load reads a whole
    // circuit.
    if (!platform::EqualsNoCase(name, lastMacro)) {
      declared = DeclaredMacroParameters(GetMacroParameterList(name, circuitPath));
      lastMacro = name;
    }
    for (size_t i = 0; i < declared.size(); ++i) {
      Attribute& p = item->SetAttr("Param:" + declared[i].first, i < args.size() ? args[i] : std::string());
      p.font = file.font;
    }
  }
}

}  // namespace kv
