#include "netlist/model_writers.h"

#include <set>

#include "circuit/component_kind_table.h"
#include "circuit/key_text.h"
#include "core/text_helpers.h"
#include "netlist/binary_library.h"
#include "netlist/build_driver.h"
#include "netlist/build_state.h"
#include "circuit/circuit_document.h"
#include "circuit/schematic_records.h"
#include "netlist/schematic_build.h"
#include "netlist/model_library.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_text.h"
#include "netlist/spice_text.h"
#include "netlist/subcircuit_expansion.h"

namespace kv {

namespace {

// A statement without blanks and line breaks around it.
std::string Trim(const std::string& s) {
  std::string t = TrimBlanks(s);
  while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.pop_back();
  return TrimBlanks(t);
}

int LineCount(const std::string& text) {
  int n = 1;
  for (char ch : text)
    if (ch == '\n') ++n;
  return n;
}

// Lines of the statement that starts at `line`: it and the '+' lines after it.
int StatementLines(const TextPage& page, int line) {
  const int count = page.GetTextLineCount();
  int n = 1;
  while (line + n < count) {
    const std::string next = page.GetTextLine(line + n);
    const size_t a = next.find_first_not_of(" \t");
    if (a == std::string::npos || next[a] != '+') break;
    ++n;
  }
  return n;
}

// A statement of the circuit's own text page.
bool IsOwnTextEntry(const NetlistCircuit& c, const ModelTableEntry& e) {
  return !e.fromInclude && (e.sourceKind == kModelFromCircuitText || e.sourceKind == kModelFromTextFile) &&
         EqualsNoCase(e.source.c_str(), c.title.c_str());
}

// The circuit's own statement: in its text page or in one of its schematic
// texts.
bool IsOwnEntry(const NetlistCircuit& c, const ModelTableEntry& e) {
  return IsOwnTextEntry(c, e) || e.sourceKind == kModelFromSchematicText;
}

// Replaces `lines` lines at `line` with `text` (or inserts it when lines is
// 0); the circuit's models below move by the change.
void ReplaceLines(NetlistCircuit& c, TextPage& page, int line, int lines, const std::string& text) {
  for (int i = 0; i < lines; ++i) page.DeleteTextLine(line);
  page.InsertTextLine(line, text, 128);
  const int added = LineCount(text);
  ShiftModelLines(c, line + lines - 1, added - lines);
}

}  // namespace

std::string ModelEntryText(const NetlistCircuit& c, int entry) {
  const ModelTableEntry& e = c.modelTable.entries[size_t(entry)];
  if (!IsOwnEntry(c, e) && !e.statement.empty()) return Trim(e.statement);
  std::string text = ".MODEL " + e.name + " ";
  if (!e.akoBase.empty()) text += "AKO:" + e.akoBase + " ";
  return text + ModelType(e.row).typeName + " (" + Trim(e.parameters) + ")";
}

std::string WriteModelText(NetlistCircuit& c, int row, const std::string& name, const LibraryModel* libraryModel,
                           bool continuation, std::string* source, std::string* memo) {
  const int mode = continuation ? 2 : 0;
  for (size_t i = 0; i < c.modelTable.entries.size(); ++i) {
    const ModelTableEntry& e = c.modelTable.entries[i];
    if (e.scope != 1 || e.name != name) continue;
    if (!(IsModelTypeMatch(row, e.EffectiveRow()) || e.row == row || (row == kModelLPNP && e.row == kModelPNP)))
      continue;
    if (source) *source = e.source;
    if (memo) *memo = e.memo;
    return ModelEntryText(c, int(i));
  }
  if (libraryModel) {
    if (memo) *memo = libraryModel->memo;
    return FormatModelStatement(row, mode, libraryModel->values.data(), int(libraryModel->values.size()), name,
                                nullptr, nullptr);
  }
  NetlistModelRecord defaults;
  defaults.AllocParameters(row);
  defaults.FillDefaults(row, 1);
  std::string text = FormatModelStatement(row, mode, defaults.values, ModelType(row).shownCount, name, nullptr,
                                          defaults.texts);
  defaults.Free();
  return text;
}

int ShiftModelLines(NetlistCircuit& c, int afterLine, int delta) {
  // Only statements of the text being edited move: a library's or an
  // included file's lines are where they were.
  int moved = 0;
  for (ModelTableEntry& e : c.modelTable.entries) {
    if (!IsOwnTextEntry(c, e) || e.owner <= afterLine) continue;
    e.owner += delta;
    ++moved;
  }
  return moved;
}

int FindEndLine(const TextPage& page, bool spiceText) {
  const int count = page.GetTextLineCount();
  if (spiceText)
    for (int line = count - 1; line >= 0; --line) {
      const std::string t = page.GetTextLine(line);
      if (t.size() >= 4 && EqualsNoCase(t.substr(0, 4).c_str(), ".END") &&
          !(t.size() >= 5 && (t[4] == 'S' || t[4] == 's')))
        return line;
    }
  return count - 1;
}

void WriteModelForPart(NetlistCircuit& c, TextPage& page, int entry, int libraryEntry, bool replace) {
  const int line = int(c.modelTable.entries[size_t(entry)].owner);
  ReplaceLines(c, page, line, replace ? StatementLines(page, line) : 0, ModelEntryText(c, libraryEntry));
  // The circuit's statement is now the library's text.
  ModelTableEntry& own = c.modelTable.entries[size_t(entry)];
  const ModelTableEntry& lib = c.modelTable.entries[size_t(libraryEntry)];
  own.parameters = lib.parameters;
  own.akoBase = lib.akoBase;
  own.owner = line;
}

namespace {

// A library model of the table put into the text before *line, headed by
// its library and memo; it is the circuit's own statement from then on.
void InsertLibraryEntry(NetlistCircuit& c, TextPage& page, int* line, int entry) {
  ModelTableEntry& e = c.modelTable.entries[size_t(entry)];
  std::string text = "*** From file " + e.source + "\r\n";
  if (!Trim(e.memo).empty()) text += "*** " + Trim(e.memo) + "\r\n";
  const std::string statement = ModelEntryText(c, entry);
  text += statement;
  ReplaceLines(c, page, *line, 0, text);
  e.owner = *line + LineCount(text) - LineCount(statement);
  *line += LineCount(text);
  e.sourceKind = kModelFromCircuitText;
  e.source = c.title;
  e.fromInclude = 0;
}

}  // namespace

int InsertModelFromFile(NetlistCircuit& c, TextPage& page, int* line, const std::string& name, int row) {
  int error = 0;
  const int found = c.SearchLibraries(row, name, kSearchModel, &error);
  if (error) return 15055;
  if (found < 0) return -1;
  InsertLibraryEntry(c, page, line, found);
  return 0;
}

namespace {

struct RefreshSession {
  NetlistCircuit& c;
  TextPage& page;
  int caret;
  bool update;
  CircuitDocument* schematic;  // the schematic whose texts hold models, if any
  std::set<std::string> handledDefinitions;
};

// One model a part names.
int RefreshModelForPart(RefreshSession& r, const SpicePart& part, const char* attribute, int row) {
  NetlistCircuit& c = r.c;
  const std::string* written = part.Attribute(attribute);
  if (!written || Trim(*written).empty()) return 0;
  std::string name;
  if (c.symbols.ExpandText(name, part.scope, *written, false)) return 15055;
  name = Trim(name);
  const int entry = c.modelTable.Find(row, part.scope, name, &c.symbols);
  if (entry < 0) {
    const int inserted = InsertModelFromFile(c, r.page, &r.caret, name, row);
    if (inserted == 15055) return 15055;
    if (inserted == 0) c.modelTable.entries.back().source.clear();
    return 0;
  }
  ModelTableEntry& e = c.modelTable.entries[size_t(entry)];
  if (e.source.empty()) return 0;  // handled for an earlier part
  if (IsOwnEntry(c, e)) {
    if (r.update) {
      // The libraries' model of the name, the circuit's own hidden meanwhile.
      const std::string own = e.name;
      e.name.insert(0, 1, '\x01');
      int error = 0;
      const int found = c.SearchLibraries(row, name, kSearchModel, &error);
      c.modelTable.entries[size_t(entry)].name = own;
      if (error) return 15055;
      if (found >= 0) {
        ModelTableEntry& own = c.modelTable.entries[size_t(entry)];
        if (own.sourceKind == kModelFromSchematicText) {
          // The schematic text that holds the statement gets the library's.
          if (r.schematic && own.owner >= 0 && own.owner < long(r.schematic->gridTexts.size()))
            r.schematic->gridTexts[size_t(own.owner)]->text = ModelEntryText(c, found);
        } else {
          WriteModelForPart(c, r.page, entry, found, true);
        }
        c.modelTable.entries[size_t(found)].source.clear();
      }
    }
  } else if (!e.fromInclude) {
    InsertLibraryEntry(c, r.page, &r.caret, entry);  // a library's model the circuit uses
  }
  c.modelTable.entries[size_t(entry)].source.clear();
  return 0;
}

// The line of the .SUBCKT of `name` at the top of the page and the number
// of lines up to its .ENDS; -1 when the page has none.
int FindOwnDefinition(const TextPage& page, const std::string& name, int* lines) {
  std::vector<std::string> fields;
  int depth = 0, start = -1;
  const int count = page.GetTextLineCount();
  for (int line = 0; line < count; ++line) {
    const std::string t = AsciiUpperString(TrimBlanks(page.GetTextLine(line)));
    if (t.compare(0, 8, ".SUBCKT ") == 0) {
      SplitSpiceFields(t, fields);
      if (depth == 0 && fields.size() > 1 && fields[1] == name) start = line;
      ++depth;
    } else if ((t == ".ENDS" || t.compare(0, 6, ".ENDS ") == 0) && depth > 0 && --depth == 0 && start >= 0) {
      *lines = line - start + 1;
      return start;
    }
  }
  return -1;
}

int RefreshSubcircuitForPart(RefreshSession& r, int partIndex) {
  NetlistCircuit& c = r.c;
  std::string name = AsciiUpperString(
      Trim(QuerySubcircuitDefinition(c, partIndex, kQuerySubcircuitHeader, false)));
  std::vector<std::string> fields;
  SplitSpiceFields(name, fields);
  if (fields.size() < 2) return 0;
  name = fields[1];
  if (!r.handledDefinitions.insert(name).second) return 0;
  const std::string file = QuerySubcircuitDefinition(c, partIndex, kQuerySubcircuitFile, false);
  if (!EqualsNoCase(file.c_str(), c.title.c_str())) {
    // A library's definition: copied into the text.
    const std::string text = GetSubcircuitText(c, partIndex);
    if (text.empty()) return 0;
    const std::string block = "***  From file " + file + "\r\n" + text;
    ReplaceLines(c, r.page, r.caret, 0, block);
    r.caret += LineCount(block);
    return 0;
  }
  if (!r.update) return 0;
  const SubcircuitDefinition* library = FindSubcircuitInLibraries(c, name, std::string());
  if (!library) return 0;  // no library has it: the circuit's own stays
  const std::string text = CutAfterEnds(SubcircuitDefinitionText(c, *library));
  int lines = 0;
  const int start = FindOwnDefinition(r.page, name, &lines);
  if (text.empty() || start < 0) return 0;
  ReplaceLines(c, r.page, start, lines, text);
  if (r.caret > start) r.caret += LineCount(text) - lines;
  return 0;
}

}  // namespace

namespace {

// Visits the parts of a prepared circuit (of scope 1 only when onlyDrawn).
int RefreshPreparedCircuit(RefreshSession& r, const RefreshModelsChoice& choice, bool onlyDrawn) {
  NetlistCircuit& c = r.c;
  int result = 0;
  for (size_t i = 0; !result && i < c.parts.size(); ++i) {
    const SpicePart part = c.parts[i];
    if (part.kind < 0 || part.kind >= kComponentKindCount) continue;
    if (onlyDrawn && part.scope != 1) continue;
    const ComponentKindRow& kind = ComponentKindTable[part.kind];
    if (choice.models) {
      if (const char* type = KindModelType(part.kind)) {
        const bool digital = kind.domain == 1 && part.kind != kKindN && part.kind != kKindO;
        result = RefreshModelForPart(r, part, digital ? "TIMING MODEL" : "MODEL", FindModelType(type));
      }
      if (!result && ComponentTypeHasAttr(part.kind, kAttrIoModel))
        result = RefreshModelForPart(r, part, "I/O MODEL", kModelUIO);
    }
    if (!result && choice.subcircuits && part.kind == kKindSubckt) result = RefreshSubcircuitForPart(r, int(i));
  }
  return result;
}

// Models are rewritten while a refresh runs.
struct RewritingModels {
  explicit RewritingModels(NetlistCircuit& c) : c(c), was(c.modelsRewritten) { c.modelsRewritten = true; }
  ~RewritingModels() { c.modelsRewritten = was; }
  NetlistCircuit& c;
  bool was;
};

}  // namespace

int RefreshModels(NetlistCircuit& c, TextPage& page, const std::string& title, int caretLine,
                  const RefreshModelsChoice& choice) {
  RewritingModels rewriting(c);
  int result = PrepareCircuit(c, page.Text(), title, kPrepareExpand);
  if (result) return result;
  RefreshSession r{c, page, caretLine, choice.update, nullptr, {}};
  result = RefreshPreparedCircuit(r, choice, false);
  ReleaseBuild(c);
  return result;
}

int RefreshSchematicModels(NetlistCircuit& c, CircuitDocument& doc, int caretLine,
                           const RefreshModelsChoice& choice) {
  RewritingModels rewriting(c);
  int result = PrepareSchematicCircuit(c, doc, kPrepareExpand);
  if (result) return result;
  TextPage page(doc.textArea);
  RefreshSession r{c, page, caretLine, choice.update, &doc, {}};
  if (!c.parts.empty()) result = RefreshPreparedCircuit(r, choice, true);
  ReleaseSchematicBuild(c, doc);
  doc.textArea = page.Text();
  return result;
}

}  // namespace kv
