/*
 * Turns a prepared circuit into a SPICE deck for one of three dialects: SPICE 2G, PSpice or
 * SPICE3. The two export functions at the end prepare a circuit from a drawing or from netlist
 * text, hand it to a SpiceDeckWriter and release the build. Run first rewrites the model parameter
 * texts in place, then BuildDeck appends lines tagged with a scope number, and finally the part
 * lines are sorted and the file is written. Scope 0 carries the title, the options and the
 * analyses, scope 1 the circuit itself, and higher scopes the subcircuits. The dialect decides
 * throughout which parameters, statements and node names are written, and a nonzero return code
 * from a step stops the run before a file is touched.
 */
#include "netlist/spice_export.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "circuit/circuit_document.h"
#include "circuit/component_kind_table.h"
#include "core/c_locale.h"
#include "core/numbers.h"
#include "core/value_lists.h"
#include "core/heap_string.h"
#include "core/pending_error.h"
#include "core/run_memory.h"
#include "core/safe_save.h"
#include "core/text_helpers.h"
#include "core/text_stream.h"
#include "engine/sim_options.h"
#include "netlist/analysis_statements.h"
#include "netlist/build_driver.h"
#include "netlist/build_state.h"
#include "netlist/model_table.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/netlist_text.h"
#include "netlist/schematic_build.h"
#include "netlist/spice_deck_writer.h"
#include "netlist/subcircuit_expansion.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kv {

namespace {

using platform::EqualsNoCase;

constexpr int kScopeText = 49;   // a scope read from SPICE text
constexpr int kScopeMacro = 22;  // a macro's scope

// The %g format keeps six significant digits, so 1234567 comes out as 1.23457e+06. Values that
// need more digits must not pass through here.
std::string G(double v) {
  char b[64];
  FormatC(b, sizeof b, "%g", v);
  return b;
}

// A text with nothing but blanks gives an empty string; without that early return, substr would be
// called with npos and throw.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// NAME=value pairs of a model's parameter text (a value runs to the next
// blank outside braces and quotes); a word without "=" stands alone.
struct ModelParam { std::string name, value; bool assigned = false; };
// Reads one parameter per round and takes at least one character each time, so the loop ends on
// any input. Plus signs and commas are skipped only between parameters: the continuation mark in
// "IS=1E-14\n+ N=2" disappears and two pairs remain, IS=1E-14 and N=2.
std::vector<ModelParam> SplitModelParams(const std::string& text) {
  std::vector<ModelParam> out;
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n' || text[i] == '+' || text[i] == ','))
      ++i;
  };
  for (;;) {
    skipBlanks();
    if (i >= text.size()) break;
    ModelParam p;
    while (i < text.size() && text[i] != '=' && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n')
      p.name += text[i++];
    // Looks ahead over blanks for the equals sign, so that "BF = 100" reads like "BF=100". The
    // position i moves on only when the sign is found; otherwise the next word is left for the
    // next round.
    size_t k = i;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
    if (k < text.size() && text[k] == '=') {
      p.assigned = true;
      i = k + 1;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      // Blanks end a value only at depth 0 and outside quotes. In "R={A + B} C=1" the depth is 1
      // at both inner blanks, so R gets "{A + B}" whole and C starts a new pair.
      int depth = 0;
      bool quoted = false;
      while (i < text.size()) {
        const char ch = text[i];
        if (ch == '"') quoted = !quoted;
        else if (ch == '{') ++depth;
        else if (ch == '}') --depth;
        else if (!quoted && depth == 0 && (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n')) break;
        p.value += ch;
        ++i;
      }
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Joins the pairs with single blanks, so the line breaks and continuation marks of the source text
// are gone afterwards.
std::string JoinModelParams(const std::vector<ModelParam>& params) {
  std::string out;
  for (const ModelParam& p : params) {
    if (!out.empty()) out += ' ';
    out += p.assigned ? p.name + "=" + p.value : p.name;
  }
  return out;
}

// Names match without regard to case, words without an equals sign are passed over, and the first
// of several equal names wins. The pointer leads into the given vector, so it must not outlive it
// or a change to it.
const ModelParam* FindParam(const std::vector<ModelParam>& params, const char* name) {
  for (const ModelParam& p : params)
    if (p.assigned && EqualsNoCase(p.name, name)) return &p;
  return nullptr;
}

// The value of NAME in a parameter text as written, else the type's default.
std::string ParamValueText(const std::vector<ModelParam>& params, int row, const char* name) {
  if (const ModelParam* p = FindParam(params, name)) return p->value;
  const int index = FindModelParameter(row, name);
  // A name that the type's table does not hold reads as "0", so the callers can always build their
  // value lists.
  if (index < 0) return "0";
  return G(ModelType(row).params[index].defaultValue);
}

bool IsTolerance(const ModelParam& p) {
  return p.name.size() >= 3 && (EqualsNoCase(p.name.substr(0, 3), "LOT") || EqualsNoCase(p.name.substr(0, 3), "DEV")) &&
         (p.name.size() == 3 || p.name[3] == '/');
}

}  // namespace

// Hands out a reference to one shared object, so a change made through it is seen by the callers
// that ask later.
SpiceExportOptions& SpiceExportChoices() {
  // Kept while the program runs: each start begins with the defaults.
  static RunMemory<SpiceExportOptions> choices;
  return *choices;
}

// Compares the whole mask and not its single bits, so a mask that combines transient and AC
// matches no case and gets "Multiple Analysis".
const char* AnalysisNameForMask(int mask) {
  switch (mask) {
    case kExportTransient: return "Transient Analysis";
    case kExportAc: return "AC Analysis";
    case kExportDc: return "DC Analysis";
    case kExportTransferFunction: return "Transfer Function";
    case kExportSensitivity: return "Sensitivity Analysis";
    default: return "Multiple Analysis";
  }
}

// The three text lists run parallel to modelTable.entries and are found by the same index. They
// are sized once here, so the model table must be complete before the writer is made and must not
// grow or be reordered during the run.
SpiceDeckWriter::SpiceDeckWriter(NetlistCircuit& circuit, const CircuitDocument* document, const std::string& text,
                                 const SpiceExportOptions& o)
    : c(circuit), doc(document), pageText(text), options(o), dialect(o.dialect) {
  spiceNames.assign(c.parts.size(), std::string());
  modelSizes.assign(c.modelTable.entries.size(), std::string());
  sineTexts.assign(c.modelTable.entries.size(), std::string());
  multipliers.assign(c.modelTable.entries.size(), std::string());
  opampNames.clear();
  opampWritten.clear();
}

SpiceDeckWriter::~SpiceDeckWriter() = default;

bool SpiceDeckWriter::Spice2G() const { return dialect == kDialectSpice2G; }
const SpicePart& SpiceDeckWriter::Part(int index) const { return c.parts[size_t(index)]; }

// The letter mark separates part lines such as "R1 1 0 1K" from statements and comments, which
// begin with "." or "*". SortLines moves only lines that are sortable and carry this mark.
// highestScope has to follow each line, because SortLines runs up to it and NewScope counts on
// from it.
NetlistLine& SpiceDeckWriter::Append(int scope, const std::string& text, bool sortable) {
  NetlistLine line;
  line.text = text;
  line.scope = scope;
  line.letter = !text.empty() && std::isalpha(static_cast<unsigned char>(text[0]));
  line.sortable = sortable;
  lines.push_back(std::move(line));
  highestScope = std::max(highestScope, scope);
  return lines.back();
}

// The order matters: TranslateTextArea has to finish before BuildDeck, since the models are
// written from the parameter texts it leaves behind. The export flag is cleared again whether or
// not the steps succeeded, and the code of the first failing step is returned.
int SpiceDeckWriter::Run(const std::string& fileName, const std::string& title) {
  interiorCounter = 0;
  powerUsed = false;
  NumberGroups();
  // In the deck, .PARAM values and the parameters of a macro stay symbols.
  c.symbols.exportFlag = true;
  // Assignment 2 marks a macro's own parameter: WriteDefines then passes over it, and
  // WriteMacroSubcircuit puts it on the PARAMS: part of the .SUBCKT header. Without the mark it
  // would miss the header.
  for (int s = 2; s < c.symbols.ScopeCount(); ++s)
    if (c.symbols.Scope(s).kind == kScopeMacro)
      for (const SymbolEntry& e : c.symbols.Entries(s))
        if (e.type == 4) const_cast<SymbolEntry&>(e).assignment = 2;
  AssignSpiceNames();
  int r = TranslateTextArea();
  if (!r) r = BuildDeck(title);
  // A deck that could not be built whole (a part's data file missing, a
  // model not found) is no deck: it is not written, and a deck written
  // before under the name stays as it was.
  if (!r) {
    SortLines();
    r = WriteFile(fileName);
  }
  c.symbols.exportFlag = false;
  return r;
}

// ---- the model texts

int SpiceDeckWriter::TranslateTextArea() {
  // Works in place on entry.parameters and may run only once for a circuit. A second pass would
  // find a bare value list in a pulse model, no NAME=value pairs, and would fall back on the
  // type's defaults.
  for (size_t i = 0; i < c.modelTable.entries.size(); ++i) {
    ModelTableEntry& entry = c.modelTable.entries[i];
    const int row = entry.EffectiveRow();
    if (row < 0 || row >= kModelTypeCount) continue;
    std::vector<ModelParam> params = SplitModelParams(entry.parameters);
    if (Spice2G() && (row == kModelNMOS || row == kModelPMOS)) {
      // SPICE 2G takes L and W on the part line.
      std::string sizes;
      std::vector<ModelParam> kept;
      for (const ModelParam& p : params) {
        if (p.assigned && (EqualsNoCase(p.name, "L") || EqualsNoCase(p.name, "W"))) {
          // The leading blank lets the text be put straight behind a part line: "l=2U w=10U"
          // becomes " L=2U W=10U". Both are taken out of the model's own parameters at the same
          // time, so they are not given twice.
          sizes += " " + AsciiUpperString(p.name) + "=" + p.value;
          continue;
        }
        // These three are dropped only when their expanded value reads as zero: NSUB=0 goes,
        // NSUB=1E15 stays. Expansion comes first because the value may be a symbol of the entry's
        // scope.
        if (p.assigned && (EqualsNoCase(p.name, "NSUB") || EqualsNoCase(p.name, "NSS") || EqualsNoCase(p.name, "NFS")) &&
            ParseNumber(Expand(p.value, entry.scope).c_str()) == 0)
          continue;
        kept.push_back(p);
      }
      modelSizes[i] = sizes;
      params = std::move(kept);
    }
    if (row == kModelPUL) {
      // The seven corners of the pulse model become SPICE's PULSE values.
      double corner[7];
      static const char* const kNames[7] = {"VZERO", "VONE", "P1", "P2", "P3", "P4", "P5"};
      for (int k = 0; k < 7; ++k) {
        const std::string text = Expand(ParamValueText(params, row, kNames[k]), entry.scope);
        double v = 0;
        // A nonzero return from EvaluateModelValue means the text did not evaluate; the plain
        // number reading then stands in for it.
        if (EvaluateModelValue(text, &v, nullptr)) v = ParseNumber(text.c_str());
        corner[k] = v;
      }
      // The model gives corner times counted from zero, while PULSE wants delay, rise, fall, width
      // and period, with the fall before the width. With P1=100n, P2=110n, P3=500n, P4=510n and
      // P5=1u the list becomes delay 100n, rise 110n-100n=10n, fall 510n-500n=10n, width
      // 500n-110n=390n and period 1u.
      const double pulse[7] = {corner[0], corner[1], corner[2], corner[3] - corner[2], corner[5] - corner[4],
                               corner[4] - corner[3], corner[6]};
      std::string text;
      for (double v : pulse) text += G(v) + " ";
      entry.parameters = Trim(text);
      // Leaves the loop early because the text is now a plain list of values: the filter below
      // works on NAME=value pairs and would have nothing to judge. WriteModels writes no .MODEL
      // line for such an entry.
      continue;
    }
    if (row == kModelSIN) {
      // Keeps the parameters as written, because entry.parameters is replaced by SPICE's value
      // list a few lines further on.
      sineTexts[i] = entry.parameters;
      // Follows the order of SPICE's SIN source: offset, amplitude, frequency, delay, damping. The
      // last two are written as 0. DC=0, A=1 and F=1K give "0 1 1K 0 0".
      std::string text = ParamValueText(params, row, "DC") + " " + ParamValueText(params, row, "A") + " " +
                         ParamValueText(params, row, "F") + " 0 0";
      if (!Spice2G()) {
        const std::string ph = Expand(ParamValueText(params, row, "PH"), entry.scope);
        double radians = 0;
        if (EvaluateModelValue(ph, &radians, nullptr)) radians = ParseNumber(ph.c_str());
        // The model holds the phase in radians and the deck needs degrees, hence the factor
        // 180/pi: a PH of 1.5708 is written as 90.0002. For SPICE 2G the list ends after the
        // damping.
        text += " " + G(radians * 57.29577951308232);
      }
      entry.parameters = text;
      continue;
    }
    if (dialect != kDialectPSpice && (row == kModelRES || row == kModelCAP || row == kModelIND)) {
      // SPICE 2G has no R, C and L models, SPICE3's have no value
      // multiplier: the part lines carry it (ValueAndIC).
      const ModelParam* m = FindParam(params, ModelType(row).params[0].name);
      // The multiplier is the first parameter in the type's table. An empty string records that
      // the model does not set it.
      multipliers[i] = m ? m->value : std::string();
    }
    if (row != kModelOPA) {
      const ModelTypeInfo& type = ModelType(row);
      // The test covers a range of rows, so the digital model types must stay next to each other
      // between kModelUGATE and kModelUBGT.
      const bool digital = row >= kModelUGATE && row <= kModelUBGT;
      std::vector<ModelParam> kept;
      for (const ModelParam& p : params) {
        if (!p.assigned) {
          kept.push_back(p);
          continue;
        }
        // A Monte Carlo tolerance (LOT=, DEV/GAUSS=, ...) is PSpice's alone.
        if (IsTolerance(p) && dialect != kDialectPSpice) continue;
        // A name that is not in the type's table is kept as written. A known name stays only if
        // its flags include the target dialect, and for digital models a numeric parameter of -1
        // is left out as well.
        const int index = FindModelParameter(row, p.name.c_str());
        if (index >= 0) {
          const uint16_t flags = type.params[index].flags;
          const bool accepted = Spice2G() ? (flags & kParamSpice2G) != 0
                                : dialect == kDialectPSpice ? (flags & kParamPSpice) != 0
                                                            : (flags & kParamSpice3) != 0;
          if (!accepted) continue;
          if (digital && type.params[index].kind == kParamNumber && ParseNumber(p.value.c_str()) == -1) continue;
        }
        kept.push_back(p);
      }
      params = std::move(kept);
    }
    // Values that are expressions go in braces; the circuit's own symbols
    // are written out where they stand.
    if (row != kModelOPA) {
      for (ModelParam& p : params) {
        if (!p.assigned || p.value.empty() || p.value[0] == '"' || IsTolerance(p)) continue;
        // Only entries of the circuit's own scope are expanded here. Models of other scopes keep
        // their symbols and at most get braces.
        if (entry.scope == 1) {
          // Both flags change how the shared symbol table expands text, so they are put back right
          // after the call, before its result is looked at. Left on, they would affect later
          // expansions for other lines.
          const bool saved = c.symbols.bracesOnly;
          c.symbols.bracesOnly = true;
          c.symbols.noGlobalLoad = true;
          std::string expanded;
          const bool ok = !c.symbols.ExpandText(expanded, 1, p.value, false);
          c.symbols.bracesOnly = saved;
          c.symbols.noGlobalLoad = false;
          // If the expansion changed nothing but the case of the letters, the value stays as
          // written and goes on to the brace test. An expansion that failed takes the same way.
          if (ok && expanded != AsciiUpperString(p.value)) {
            p.value = expanded;
            continue;
          }
        }
        if (NeedsBraces(p.value)) p.value = "{" + p.value + "}";
      }
      entry.parameters = JoinModelParams(params);
    }
  }
  return 0;
}

// SPICE 2G gets the bare list in capitals, the other dialects a list in parentheses: " IS=1E-14
// N=2 " turns into "(IS=1E-14 N=2)".
std::string SpiceDeckWriter::ModelParameterText(const ModelTableEntry&, const std::string& parameters) const {
  if (Spice2G()) return AsciiUpperString(parameters);
  return "(" + Trim(parameters) + ")";
}

// Needs the parameter texts as TranslateTextArea left them and, for a SPICE3 target, the finished
// list of libraries. BuildDeck therefore calls ListLibraries first.
int SpiceDeckWriter::WriteModels(int scope) {
  for (const ModelTableEntry& entry : c.modelTable.entries) {
    // The global include's models serve the circuit: written with it.
    if (entry.scope != scope && !(scope == 1 && entry.scope == 0 && entry.inUse)) continue;
    const int row = entry.EffectiveRow();
    if (row < 0 || row >= kModelTypeCount) continue;
    if (Spice2G() && ModelType(row).domain != 0) continue;
    if (Spice2G() && row == kModelGASFET) {
      Append(scope, "* Error: gaasfets are not supported by spice.\n");
      continue;
    }
    // Opamps are written as subcircuits by WriteOpampSubckt, and the pulse and sine entries have
    // become value lists, so none of the three gets a .MODEL line.
    if (row == kModelOPA || row == kModelPUL || row == kModelSIN) continue;
    // A SPICE3 target reads an included file whole: a model that file
    // holds is defined there, and written again it would be defined twice.
    if (dialect == kDialectSpice3 &&
        std::find(libraries.begin(), libraries.end(), entry.source) != libraries.end())
      continue;
    if (!entry.memo.empty()) Append(scope, "*** " + entry.memo + "\n");
    // For SPICE 2G a name that begins with a digit gets an underscore in front: "2N2222" becomes
    // "_2N2222". Whatever refers to the model has to use the same form.
    const bool underscore = Spice2G() && !entry.name.empty() && std::isdigit(static_cast<unsigned char>(entry.name[0]));
    // The entry's own row is preferred for the type name; the effective row steps in when the
    // entry has none.
    const int typeRow = entry.row >= 0 ? entry.row : row;
    std::string type = ModelType(typeRow).typeName;
    if (dialect == kDialectSpice3) type = typeRow == kModelRES ? "R" : typeRow == kModelCAP ? "C" : typeRow == kModelIND ? "L" : type;
    // A model that builds on another names its base before the type, as in ".MODEL Q2 AKO:Q1 NPN
    // (BF=50)". With an empty akoBase that part vanishes completely.
    std::string line = ".MODEL " + std::string(underscore ? "_" : "") + entry.name + " " +
                       (entry.akoBase.empty() ? std::string() : "AKO:" + entry.akoBase + " ") + type + " ";
    line += ModelParameterText(entry, entry.parameters) + "\n";
    Append(scope, line);
  }
  if (scope == 1) Append(scope, "*\n");
  return 0;
}

void SpiceDeckWriter::WriteDefines(int scope) {
  // A scope number outside the symbol table writes nothing, so no caller has to check it.
  if (scope < 0 || scope >= c.symbols.ScopeCount()) return;
  for (const SymbolEntry& e : c.symbols.Entries(scope)) {
    // Taken together, the two tests skip assignment 0 in every scope, and assignment 2 because
    // such an entry already stands in a macro's PARAMS: list.
    if ((scope <= 1 && e.assignment == 0) || e.assignment == 2) continue;
    if (scope > 1 && e.assignment == 0) continue;
    // The text as written is preferred to the stored value, so that a definition made of other
    // symbols stays symbolic in the deck.
    const std::string value = TranslateNodeNames(e.valueAsWritten.empty() ? e.value : e.valueAsWritten, scope, false);
    if (e.IsFunction()) {
      // A function without a recorded call form is written with empty parentheses. The body gets
      // braces unless it begins with one: F(X) with the body X*2 gives ".FUNC F(X) {X*2}".
      std::string call = e.callForm.empty() ? e.name + "()" : e.callForm;
      Append(scope, ".FUNC " + call + (value.size() && value[0] == '{' ? " " + value : " {" + value + "}") + "\n");
    } else if (NeedsBraces(value)) {
      Append(scope, ".PARAM " + e.name + "={" + value + "}\n");
    } else {
      Append(scope, ".PARAM " + e.name + "=" + value + "\n");
    }
  }
}

// ---- subcircuits

int SpiceDeckWriter::WriteSubcircuits() {
  // A definition called from several places has several scopes but may appear in the deck once.
  // The names are compared without regard to case, and the same list is passed on so that
  // WriteLibrarySubcircuits does not copy a definition again.
  std::vector<std::string> written;
  for (int s = 2; s < c.symbols.ScopeCount(); ++s) {
    const ScopeRecord& r = c.symbols.Scope(s);
    if (std::any_of(written.begin(), written.end(), [&](const std::string& n) { return EqualsNoCase(n, r.definitionName); }))
      continue;
    // A definition nested in another of its file is written with that one.
    bool nested = false;
    for (const auto& [key, d] : GetBuildState().definitions)
      if (EqualsNoCase(d.name, r.definitionName) && EqualsNoCase(d.file, r.fileName) && !d.parent.empty()) nested = true;
    if (r.kind == kScopeText && nested) continue;
    written.push_back(r.definitionName);
    if (r.kind == kScopeMacro) {
      if (int e = WriteMacroSubcircuit(s)) return e;
    } else {
      WriteTextSubcircuit(s);
    }
  }
  WriteLibrarySubcircuits(written);
  WritePageSubcircuits();
  // The opamps' models as subcircuits, each once: those of the circuit and
  // of the macros written above.
  for (size_t i = 0; i < c.parts.size(); ++i)
    if (c.parts[i].kind == kKindOpamp && WrittenScope(c.parts[i].scope))
      if (int e = WriteOpampSubckt(int(i), NewScope())) return e;
  return 0;
}

// Scope 1 and the macro scopes are those whose parts the deck writes one by one. Scopes read from
// SPICE text do not count, because their text is copied as a block or left to a library.
bool SpiceDeckWriter::WrittenScope(int scope) const {
  return scope == 1 || (scope >= 2 && scope < c.symbols.ScopeCount() && c.symbols.Scope(scope).kind == kScopeMacro);
}

// Gives a number above both the lines written so far and the symbol table: with highestScope 3 and
// 5 symbol scopes the result is 6. Being past ScopeCount, it can't be mistaken for a symbol scope
// in WriteFile, and SortLines treats the block on its own.
int SpiceDeckWriter::NewScope() const { return std::max(highestScope, c.symbols.ScopeCount()) + 1; }

// Finds the scope that expansion made for this call by its parent scope and its qualified name
// prefix. The result is -1 when the call was left unexpanded, which several callers use as their
// test; if more than one scope matches, the last one counts.
int SpiceDeckWriter::CalleeScope(int partIndex) const {
  const SpicePart& p = Part(partIndex);
  const std::string* partName = p.Attribute("PART");
  const std::string prefix = QualifyName(c.symbols, partName ? *partName : std::string(), p.scope);
  int callee = -1;
  for (int s = 2; s < c.symbols.ScopeCount(); ++s)
    if (c.symbols.Scope(s).parentScope == p.scope && c.symbols.Scope(s).namePrefix == prefix) callee = s;
  return callee;
}

// A call left unexpanded leaves its definition to the target. One of the
// circuit's own text is copied with that text (WritePageSubcircuits); one of
// a library or an included file is read by the target from that file, named
// in the deck's library lines; SPICE 2G reads no other file, so there the
// definition's text is copied in.
std::string SpiceDeckWriter::LibraryFileOf(size_t partIndex) const {
  const SpicePart& p = c.parts[partIndex];
  if (p.kind != kKindSubckt || !WrittenScope(p.scope) || CalleeScope(int(partIndex)) >= 0) return {};
  std::string file = QuerySubcircuitDefinition(c, int(partIndex), kQuerySubcircuitFile, false);
  // A file name equal to the circuit's title means the definition stands in the circuit's own
  // text. An empty result tells the callers that no library is needed.
  return EqualsNoCase(file, c.title) ? std::string() : file;
}

void SpiceDeckWriter::ListLibraries() {
  // Collects each file once, in the order in which the parts first need it. Both WriteModels and
  // WriteLibraries read the list, so it has to be complete before either runs. SPICE 2G leaves it
  // empty, since the text is copied in there.
  if (Spice2G()) return;
  for (size_t i = 0; i < c.parts.size(); ++i) {
    const std::string file = LibraryFileOf(i);
    if (!file.empty() && std::find(libraries.begin(), libraries.end(), file) == libraries.end()) libraries.push_back(file);
  }
}

void SpiceDeckWriter::WriteLibrarySubcircuits(std::vector<std::string>& written) {
  if (!Spice2G()) return;
  for (size_t i = 0; i < c.parts.size(); ++i) {
    const std::string file = LibraryFileOf(i);
    if (file.empty()) continue;
    std::vector<std::string> fields;
    // The first field of the header is the .SUBCKT word and the second is the name, so ".SUBCKT
    // AMP IN OUT" gives AMP. A definition without a readable name is passed over.
    SplitSpiceFields(QuerySubcircuitDefinition(c, int(i), kQuerySubcircuitHeader, false), fields);
    const std::string name = fields.size() > 1 ? fields[1] : std::string();
    if (name.empty() ||
        std::any_of(written.begin(), written.end(), [&](const std::string& n) { return EqualsNoCase(n, name); }))
      continue;
    written.push_back(name);
    const int scope = NewScope();
    Append(scope, "*** From file " + file + "\n", false);
    std::string text = GetSubcircuitText(c, int(i));
    // Carriage returns are removed before the text joins a deck whose lines end in a plain line
    // feed.
    std::erase(text, '\r');
    Append(scope, text + "\n", false);
    Append(scope, "\n", false);
  }
}

// The .SUBCKT blocks of the circuit's own text, as written, except those the
// deck has as scopes already.
void SpiceDeckWriter::WritePageSubcircuits() {
  // Depth counts open .SUBCKT blocks. Only the outermost one decides whether its text is copied or
  // skipped; blocks nested in it share its fate and its scope.
  int depth = 0, scope = -1;
  bool skipped = false, copied = false;
  for (size_t at = 0; at < pageText.size();) {
    size_t end = pageText.find('\n', at);
    if (end == std::string::npos) end = pageText.size();
    std::string line = pageText.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string word = Trim(line);
    const bool opens = word.size() > 8 && EqualsNoCase(word.substr(0, 8), ".SUBCKT ");
    const bool closes = EqualsNoCase(word, ".ENDS") || (word.size() > 6 && EqualsNoCase(word.substr(0, 6), ".ENDS "));
    // The counter rises for nested blocks too, while the name is looked up only when it was 0
    // before. An inner .ENDS can therefore not end the copying of the outer block.
    if (opens && depth++ == 0) {
      std::string name = Trim(word.substr(8));
      name = name.substr(0, name.find_first_of(" \t"));
      skipped = false;
      for (int s = 2; s < c.symbols.ScopeCount(); ++s)
        if (EqualsNoCase(c.symbols.Scope(s).definitionName, name)) skipped = true;
      if (!skipped) {
        scope = NewScope();
        Append(scope, "*\n", false);
      }
    }
    // Runs before the depth goes down below, so the closing .ENDS line is copied along with its
    // block.
    if (depth > 0 && !skipped) {
      Append(scope, line + "\n", false);
      copied = true;
    }
    if (closes && depth > 0 && --depth == 0 && !skipped) Append(scope, "*\n", false);
  }
  if (copied) Append(scope, "\n", false);
}

std::string SpiceDeckWriter::SubcircuitCallNodes(int partIndex) {
  const SpicePart& p = Part(partIndex);
  const int callee = CalleeScope(partIndex);
  std::string out;
  if (callee >= 0) {
    // Expanded: the formal pins of the definition, in its order.
    for (const std::string& formal : c.symbols.Scope(callee).callParams) {
      // The lookup is made in the callee's scope, but the name written is the one the same node
      // group has in the caller's scope. The group number is what links the two sides of a pin.
      const int entry = FindNodeByName(c.nodeNames, AsciiUpperString(formal), callee, -1, c.NodeScopes());
      if (entry < 0) continue;  // a parameter, not a pin
      out += " " + NodeNameOfGroup(c.nodeNames[size_t(entry)].node, p.scope);
    }
    return out;
  }
  // Not expanded: the pins in the order of the definition's .SUBCKT line.
  // A drawn call names its pins, a call read from an element line goes by
  // position, as the expansion joins them.
  std::vector<std::string> fields;
  SplitSpiceFields(QuerySubcircuitDefinition(c, partIndex, kQuerySubcircuitHeader, false), fields);
  // A definition held in c.definitions marks a call read from text; one held elsewhere marks a
  // drawn call. The equal counts of names and nodes are also needed, because the pin index found
  // by name is used for the nodes.
  const bool byName = p.definition && p.pinNames.size() == p.nodes.size() &&
                      std::none_of(c.definitions.begin(), c.definitions.end(),
                                   [&](const auto& d) { return d.get() == p.definition; });
  if (!byName || fields.size() < 2) {
    for (size_t k = 0; k < p.nodes.size(); ++k) out += " " + PinNode(partIndex, k);
    return out;
  }
  // Pins start at field 2, after .SUBCKT and the name, and end at the first keyword. If the header
  // reads ".SUBCKT AMP IN OUT" and the drawn pins are OUT, IN, the loop takes pin 1 first and then
  // pin 0. A name without a match falls back on its position, i - 2.
  for (size_t i = 2; i < fields.size(); ++i) {
    if (fields[i] == "PARAMS:" || fields[i] == "TEXT:" || fields[i] == "OPTIONAL:") break;
    size_t pin = 0;
    while (pin < p.pinNames.size() && !EqualsNoCase(p.pinNames[pin], fields[i])) ++pin;
    out += " " + (pin < p.pinNames.size() ? PinNode(partIndex, pin) : PinNode(partIndex, i - 2));
  }
  return out;
}

void SpiceDeckWriter::WriteTextSubcircuit(int scope) {
  // Written out only when asked; otherwise the target's libraries hold it.
  if (!options.expandSubcircuits) return;
  const ScopeRecord& r = c.symbols.Scope(scope);
  const SubcircuitDefinition* def = nullptr;
  for (const auto& [key, d] : GetBuildState().definitions)
    if (EqualsNoCase(d.name, r.definitionName) && EqualsNoCase(d.file, r.fileName)) def = &d;
  if (!def) return;
  Append(scope, "*** From file " + r.fileName + "\n", false);
  // The whole definition goes into one unsortable line, so neither sorting nor wrapping can
  // disturb its statements.
  const std::string text = SubcircuitDefinitionText(c, *def);
  std::string block;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Done here because WriteFile passes lines of text scopes through unchanged and does not put
    // them in capitals itself.
    if (Spice2G()) line = AsciiUpperString(line);
    block += line + "\n";
    at = end + 1;
  }
  Append(scope, block, false);
  Append(scope, "\n", false);
}

int SpiceDeckWriter::WriteMacroSubcircuit(int scope) {
  const ScopeRecord& r = c.symbols.Scope(scope);
  // A protected macro circuit stays protected.
  if (r.definingDocument && static_cast<const CircuitDocument*>(r.definingDocument)->protectedFile) {
    // Leaves a remark in place of the body and returns 0, so the rest of the deck is still
    // written.
    Append(scope, "* Macro " + r.definitionName + " in protected\n", false);
    return 0;
  }
  Append(scope, "*\n", false);
  std::string header = ".SUBCKT " + r.definitionName;
  std::string warnings;
  const std::vector<std::string> pins = ScopePinNames(scope);
  std::vector<std::pair<std::string, int>> pinGroups;
  for (const std::string& pin : pins) {
    const int entry = FindNodeByName(c.nodeNames, AsciiUpperString(pin), scope, -1, c.NodeScopes());
    const int group = entry >= 0 ? c.nodeNames[size_t(entry)].node : -1;
    // SPICE 2G knows nodes by number only. A pin without an entry in the node table still takes a
    // fresh number, so the header keeps its full count of pins.
    std::string node = Spice2G() ? (entry >= 0 ? std::to_string(NodeNumberOfGroup(group)) : std::to_string(nextNumber++))
                                 : AsciiUpperString(pin);
    header += " " + node;
    // The group of the first node name serves as ground here. A pin that falls into it gets a
    // warning, since ground is already known inside a subcircuit.
    if (entry >= 0 && !c.nodeNames.empty() && group == c.nodeNames[0].node)
      warnings += ";Warning pin '" + pin + "' should be Grounded.\n";
    // The nodes of a .SUBCKT line have to differ from one another. Two pins in the same node group
    // are written under their separate names, and the warning tells the user that the link between
    // them matters.
    for (const auto& [other, otherGroup] : pinGroups)
      if (otherGroup == group && group >= 0) warnings += ";Warning pin '" + other + "' and '" + pin + "' are linked.\n";
    pinGroups.push_back({pin, group});
  }
  // The macro's own parameters, with their defaults.
  std::string params;
  // Picks up the entries that Run marked with assignment 2. Their default values go on a
  // continuation line, as in "+PARAMS: GAIN=10".
  for (const SymbolEntry& e : c.symbols.Entries(scope))
    if (e.assignment == 2) params += e.name + "=" + BraceSymbols(e.value, 1, true) + " ";
  if (!params.empty()) header += "\n+PARAMS: " + Trim(params);
  // The warnings follow the complete header; placed earlier they would separate the .SUBCKT line
  // from its PARAMS: continuation.
  Append(scope, header + "\n" + warnings, false);
  WriteDefines(scope);
  if (int e = WriteParts(scope)) return e;
  WriteModels(scope);
  Append(scope, ".ENDS " + r.definitionName + "\n*\n", false);
  return 0;
}

// SPICE3 takes no node as global by its name: the "$G_" nodes the deck's
// subcircuits use are named on a .GLOBAL line, inserted at line index at.
void SpiceDeckWriter::WriteGlobals(size_t at) {
  // Reads the finished lines of the subcircuits, so it must run after WriteSubcircuits. Names are
  // kept in the order they are first seen and compared without regard to case.
  std::vector<std::string> names, fields;
  for (const NetlistLine& line : lines) {
    if (line.scope < 2) continue;
    for (size_t from = 0; from < line.text.size();) {
      size_t end = line.text.find('\n', from);
      if (end == std::string::npos) end = line.text.size();
      std::string text = Trim(line.text.substr(from, end - from));
      from = end + 1;
      if (text.empty() || text[0] == '*') continue;
      // The text behind a semicolon is cut off and lines that begin with an asterisk are skipped,
      // so a node named only in a comment does not become global.
      SplitSpiceFields(text.substr(0, text.find(';')), fields);
      for (const std::string& f : fields)
        if (f.size() > 3 && EqualsNoCase(f.substr(0, 3), "$G_") &&
            std::none_of(names.begin(), names.end(), [&](const std::string& n) { return EqualsNoCase(n, f); }))
          names.push_back(f);
    }
  }
  if (names.empty()) return;
  NetlistLine global;
  global.text = ".GLOBAL";
  for (const std::string& n : names) global.text += " " + n;
  global.text += "\n";
  NetlistLine gap;
  gap.text = "*\n";
  lines.insert(lines.begin() + std::ptrdiff_t(at), {std::move(global), std::move(gap)});
}

// ---- analyses

void SpiceDeckWriter::WriteOptions() {
  std::string line = ".OPTIONS ACCT LIST OPTS";
  // Each row of the option table carries one bit per dialect, and a row without the target's bit
  // is not written.
  const int bit = Spice2G() ? kOptionForSpice2G : dialect == kDialectPSpice ? kOptionForPSpice : kOptionForSpice3;
  for (const SimOptionRow& row : kSimOptionRows) {
    if (!(row.dialects & bit)) continue;
    const std::string name = row.name;
    if (row.type == kOptionReal && row.real) {
      const double v = gSimOptions.*(row.real);
      if ((name == "DEFAD" || name == "DEFAS") && v == 0) continue;
      const double standard = ParseNumber(row.defaultText);
      // A value equal to its default is written with the table's own text; only a changed value
      // goes through G.
      line += " " + name + "=" + (v != standard ? G(v) : std::string(row.defaultText));
    } else if (row.type == kOptionInteger && row.integer) {
      line += " " + name + "=" + std::to_string(gSimOptions.*(row.integer));
    } else if (row.type == kOptionFlag && row.integer && gSimOptions.*(row.integer)) {
      line += " " + name;
    }
  }
  if (dialect == kDialectSpice3) line += gSimOptions.METHOD == kMethodGear ? " METHOD=GEAR" : " METHOD=TRAP";
  Append(0, line + "\n*\n");
}

void SpiceDeckWriter::WriteLibraries() {
  // Only the files whose subcircuits the deck calls without holding them:
  // every model the deck uses is written in it. PSpice reads a whole library
  // with .LIB; SPICE3 targets read a file with .INCLUDE (their .LIB wants a
  // section name).
  if (Spice2G()) return;
  for (const std::string& file : libraries)
    Append(0, (dialect == kDialectSpice3 ? ".INCLUDE \"" : ".LIB \"") + file + "\"\n");
  Append(0, "*\n");
}

void SpiceDeckWriter::WritePrintPlot(int analysis) {
  // Curves of nodes the deck does not have are left out.
  CircuitAnalysisState state = *c.analysis;
  std::erase_if(state.rows[analysis], [&](const AnalysisCurveRow& row) { return !VoltagesOnDeckNodes(row.yExpr, 1); });
  // Goes through the ten plot groups and writes the print lines of each group before its plot
  // lines. A group without curves yields an empty text and leaves nothing in the deck.
  for (char group = '0'; group <= '9'; ++group)
    for (bool print : {true, false}) {
      int count = 0;
      const std::string text = BuildPrintPlotLines(state, analysis, &c.symbols, true, print, count, group, 1000);
      if (text.empty()) continue;
      // Each output variable in the dialect's names.
      std::string out;
      for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        out += TranslateStatement(text.substr(at, end - at), 1) + "\n";
        at = end + 1;
      }
      Append(0, out);
    }
}

int SpiceDeckWriter::WriteAnalyses() {
  // Only initial conditions of the scopes 0 and 1 are written here, because their node names are
  // translated for scope 1.
  for (const auto& [scope, text] : c.icStatements)
    if (scope <= 1) Append(0, TranslateStatement(text, 1) + "\n");
  if (options.options) WriteOptions();
  WriteLibraries();
  CircuitAnalysisState& state = *c.analysis;
  bool tempWritten = false;
  auto temperature = [&](int analysis, int field) {
    // The deck gets a single temperature statement. The first selected analysis that yields one
    // supplies it, in the order transient, AC, DC.
    if (tempWritten) return;
    const std::string t = WriteTempStatement(c.temperatureFromTemp[analysis], state.Limits(analysis).fields[size_t(field)]);
    if (!t.empty()) {
      Append(0, t + "\n");
      tempWritten = true;
    }
  };
  // An analysis whose limits name no range has no statement.
  const bool transient = !Trim(state.transient.fields[kTranTimeRange]).empty();
  const bool acRange = !Trim(state.ac.fields[kAcFrequencyRange]).empty();
  const bool dcSweep = !Trim(state.dc.fields[kDcVariable1Range]).empty() && !Trim(state.dc.fields[kDcVariable1Name]).empty();
  if ((options.analysisMask & kExportTransient) && transient) {
    temperature(0, kTranTemperature);
    const std::string s = WriteTranStatement(state.transient);
    if (!s.empty()) Append(0, s + "\n");
    WritePrintPlot(0);
  }
  if ((options.analysisMask & kExportAc) && acRange) {
    temperature(1, kAcTemperature);
    const std::string s = WriteACStatement(state.ac, (state.ac.option & kOptionAcStepMethod) == uint32_t(kSweepLinear));
    if (!s.empty()) Append(0, s + "\n");
    if (HasNoiseExpressions(state)) {
      const std::string n = WriteNoiseStatement(state.ac);
      if (!n.empty()) Append(0, TranslateStatement(n, 1));
    }
    WritePrintPlot(1);
  }
  if ((options.analysisMask & kExportDc) && dcSweep) {
    temperature(2, kDcTemperature);
    // Erasing four of the five characters of " LIN " leaves one blank behind, so ".DC LIN V1 0 5
    // 1" becomes ".DC V1 0 5 1". The loop repeats for a second sweep variable.
    std::string s = WriteDCStatement(state);
    // A linear sweep needs no keyword: SPICE 2G and SPICE3 know none, and
    // PSpice sweeps linearly by default.
    for (size_t at; (at = s.find(" LIN ")) != std::string::npos;) s.erase(at, 4);
    if (!s.empty()) Append(0, s + "\n");
    WritePrintPlot(2);
  }
  // Only the first listed output is used, and without an input source the statement is left out.
  if ((options.analysisMask & kExportTransferFunction) && !state.tf.outputs.empty() && !state.tf.inputSource.empty())
    Append(0, ".TF " + TranslateStatement(state.tf.outputs[0], 1) + " " + state.tf.inputSource + "\n");
  if (options.analysisMask & kExportSensitivity) {
    std::string outputs;
    for (const std::string& o : c.sensOutputs)
      if (!o.empty()) outputs += " " + TranslateStatement(o, 1);
    if (!outputs.empty()) Append(0, ".SENS" + outputs + "\n");
  }
  return 0;
}

// ---- the deck

int SpiceDeckWriter::BuildDeck(const std::string& title) {
  Append(0, title + " " + AnalysisNameForMask(options.analysisMask) + "\n");
  if (!options.company.empty() || !options.user.empty()) Append(0, "* " + options.company + " " + options.user + "\n");
  char stamp[100] = "";
  FormatDateTime(stamp, 1, sizeof stamp);
  if (stamp[0]) Append(0, std::string("* ") + stamp + "\n");
  Append(0, "*\n");
  // Remembers the place right behind the heading, ahead of the definitions and parts. The .GLOBAL
  // line can be inserted there only after the subcircuits are known.
  const size_t globalsAt = lines.size();
  WriteDefines(0);
  WriteDefines(1);
  if (int e = WriteParts(1)) return e;
  Append(0, "*\n");
  ListLibraries();
  WriteModels(1);
  if (int e = WriteSubcircuits()) return e;
  if (dialect == kDialectSpice3) WriteGlobals(globalsAt);
  if (int e = WriteAnalyses()) return e;
  if (!Spice2G()) Append(0, ".PROBE\n");
  if (options.report) {
    Append(0, "***  Parts Count\n");
    // Counts only the circuit's own parts, not those inside macros. Kinds whose definition has no
    // pins or only pin letters are left out of the list.
    int counts[kComponentKindCount] = {};
    for (const SpicePart& p : c.parts)
      if (p.scope == 1 && p.kind > 0 && p.kind < kComponentKindCount) ++counts[p.kind];
    for (int k = 1; k < kComponentKindCount; ++k) {
      const int type = ComponentKindTable[k].definitionType;
      if (!counts[k] || type == kDefTypePinLetters || type == kDefTypeNoPins) continue;
      char line[64];
      // The name is both padded and cut to 16 characters, which lines up the numbers and keeps the
      // text within the buffer.
      std::snprintf(line, sizeof line, "** %-16.16s %d\n", ComponentKindTable[k].name, counts[k]);
      Append(0, line);
    }
  }
  Append(0, ".END\n");
  return 0;
}

void SpiceDeckWriter::SortLines() {
  // Sorts within each scope and puts the texts back into the slots they came from, so comments and
  // statements stay where they are: "R3", "*", "C1", "R1" becomes "C1", "*", "R1", "R3". In scope
  // 0 no line but the title may begin with a letter, or sorting could move the title from first
  // place.
  for (int scope = 0; scope <= highestScope; ++scope) {
    std::vector<size_t> slots;
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].scope == scope && lines[i].sortable && lines[i].letter) slots.push_back(i);
    std::vector<std::string> texts;
    for (size_t i : slots) texts.push_back(lines[i].text);
    std::stable_sort(texts.begin(), texts.end(),
                     [](const std::string& a, const std::string& b) { return CompareNatural(a.c_str(), b.c_str()) < 0; });
    for (size_t k = 0; k < slots.size(); ++k) lines[slots[k]].text = texts[k];
  }
}

void SpiceDeckWriter::WriteWrapped(std::string& out, const std::string& textIn, int width) const {
  const std::string text = Spice2G() ? AsciiUpperString(textIn) : textIn;
  // The longest physical line decides whether the text is cut.
  size_t longest = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    longest = std::max(longest, end - at);
    at = end + 1;
  }
  // A width of zero or less turns wrapping off. Only the longest physical line counts, because a
  // text may already hold line breaks.
  if (width <= 0 || longest < size_t(width)) {
    out += text;
    return;
  }
  // A library or include statement names one file: never cut.
  if (text.size() >= 4 && (EqualsNoCase(text.substr(0, 4), ".LIB") || EqualsNoCase(text.substr(0, 4), ".INC"))) {
    out += text;
    return;
  }
  // The rest of a cut comment must start with an asterisk again. With a plus sign it would be read
  // as the continuation of a statement.
  const bool comment = !text.empty() && text[0] == '*';
  const char mark = comment ? '*' : '+';
  std::string pending = text;
  bool firstPiece = true;
  // Each round writes one piece and keeps the rest. With a width of 10, "R1 1 20 4700" reaches
  // column 10 inside 4700, is cut at the blank before it, and comes out as "R1 1 20" and "+ 4700".
  while (!pending.empty()) {
    // Cut: before the last blank (or line break) within the width, else
    // before the last delimiter, else at the width; never inside quotes or
    // after a ";" comment began on the line (a comment ends with its line:
    // cut inside, its rest would be read as statement text).
    size_t column = 0, lastBlank = std::string::npos, lastDelimiter = std::string::npos, cut = std::string::npos;
    bool quoted = false, inComment = false;
    for (size_t i = 0; i < pending.size(); ++i) {
      const char ch = pending[i];
      if (ch == '\n') {
        column = 0;
        inComment = false;
        if (!quoted) lastBlank = i;
        continue;
      }
      if (ch == '"') quoted = !quoted;
      if (ch == ';' && !quoted) inComment = true;
      if (column >= size_t(width) && !quoted && !inComment) {
        cut = lastBlank != std::string::npos ? lastBlank : lastDelimiter != std::string::npos ? lastDelimiter : i;
        break;
      }
      // Exponents and powers stay whole: 1E-12 is not cut before its minus sign, nor x**y between
      // its two stars. The test i > 0 keeps the look at the previous character in range.
      if (!quoted && !inComment && i > 0) {
        if (ch == ' ' || ch == '\t') lastBlank = i;
        // (Not before the parenthesis of a call: it stays with its name.)
        else if (std::strchr("\"(),={}|&*+-/^~", ch) && !(ch == '*' && pending[i - 1] == '*') &&
                 !(pending[i - 1] == 'E' || pending[i - 1] == 'e') &&
                 !(ch == '(' && std::isalnum(static_cast<unsigned char>(pending[i - 1]))))
          lastDelimiter = i;
      }
      ++column;
    }
    // Without a usable cut the rest is written as it is, even if it is too long. A cut at 0 is
    // refused because it would produce an empty piece.
    if (cut == std::string::npos || cut == 0) {
      out += (firstPiece ? "" : std::string("\n") + mark + " ") + pending;
      break;
    }
    std::string piece = pending.substr(0, cut);
    while (!piece.empty() && piece.back() == '\n') piece.pop_back();
    out += (firstPiece ? "" : std::string("\n") + mark + " ") + piece;
    firstPiece = false;
    size_t next = cut;
    // Blanks and line breaks at the cut are dropped, and so is a plus sign that began the next
    // line, because the new mark replaces it: a cut before "\n+PARAMS: A=1" gives "+ PARAMS: A=1"
    // and not two plus signs.
    while (next < pending.size() && (pending[next] == ' ' || pending[next] == '\t' || pending[next] == '\n' ||
                                     (pending[next] == '+' && next > 0 && pending[next - 1] == '\n')))
      ++next;
    pending = pending.substr(next);
    if (pending.empty()) out += "\n";
  }
  if (!out.empty() && out.back() != '\n') out += "\n";
}

int SpiceDeckWriter::WriteFile(const std::string& fileName) {
  std::string deck;
  if (lines.empty()) deck = "\n***";
  else deck = lines[0].text;
  // The function follows the title directly, so it stands ahead of the lines that call it. It is
  // written only when powerUsed was set while the deck was built.
  if (powerUsed) deck += ".func POWER(x,y) {{x}**{y}}\n";
  const int width = gSimOptions.WIDTH > 0 ? gSimOptions.WIDTH : 80;
  for (size_t i = 1; i < lines.size(); ++i) {
    const NetlistLine& line = lines[i];
    // Text scopes keep their lines exactly as copied. Other unsortable lines are put in capitals
    // for SPICE 2G but are not wrapped either.
    const bool copied = line.scope >= 2 && line.scope < c.symbols.ScopeCount() &&
                        c.symbols.Scope(line.scope).kind == kScopeText;
    if (copied || !line.sortable) deck += Spice2G() && !copied ? AsciiUpperString(line.text) : line.text;
    else WriteWrapped(deck, line.text, width);
  }
  // A private temporary replaces the deck once complete: a write that fails
  // (a full disk) leaves the previous deck as it was.
  std::string temporary;
  if (int e = CreateSaveTemporary(fileName, temporary)) {
    SetErrorFileName(fileName.c_str());
    return e;
  }
  CTextStream out;
  if (int e = out.OpenWrite(temporary.c_str())) {
    platform::RemoveFile(temporary);
    return e;
  }
  out.WriteText(deck.c_str());
  // The temporary replaces the deck only after Close has returned 0; on an error it is removed and
  // the code is passed on.
  int e = out.Close();
  if (e) {
    platform::RemoveFile(temporary);
  } else if ((e = ReplaceWithSavedFile(temporary, fileName, false)) != 0) {
    SetErrorFileName(fileName.c_str());
  }
  // True only when the new file stands under its final name, which lets a caller tell a written
  // deck from a failed attempt.
  written = e == 0;
  return e;
}

// ---- entry points

int WriteSpiceDeck(NetlistCircuit& c, const CircuitDocument* doc, const std::string& pageText,
                   const SpiceExportOptions& options, const std::string& fileName, const std::string& title,
                   bool* written) {
  // The writer serves one run. It also changes the circuit it is given, model texts included, so a
  // second export needs a freshly prepared circuit.
  SpiceDeckWriter writer(c, doc, pageText, options);
  const int r = writer.Run(fileName, title);
  if (written) *written = writer.written;
  return r;
}

int ExportSchematicToSpice(CircuitDocument& doc, const SpiceExportOptions& options, const std::string& fileName,
                           const std::string& title, bool* written) {
  // Cleared first, so that the early return after a failed preparation also leaves a definite
  // answer.
  if (written) *written = false;
  NetlistCircuit c;
  const int flags = kPrepareLoadModels | kPrepareMacros | kPrepareExport |
                    (options.expandSubcircuits ? kPrepareExpand | kPrepareDigital : 0);
  int r = PrepareSchematicCircuit(c, doc, flags);
  if (r) return r;
  r = WriteSpiceDeck(c, &doc, doc.textArea, options, fileName, title, written);
  // Runs whatever the writer returned, so a failed export releases the build as well; the writer's
  // code is still the one handed back.
  ReleaseSchematicBuild(c, doc);
  return r;
}

int ExportTextToSpice(const std::string& text, const std::string& textTitle, const SpiceExportOptions& options,
                      const std::string& fileName) {
  NetlistCircuit c;
  const int flags = kPrepareLoadModels | kPrepareMacros | kPrepareExport |
                    (options.expandSubcircuits ? kPrepareExpand | kPrepareDigital : 0);
  int r = PrepareCircuit(c, text, textTitle, flags);
  if (r) return r;
  // The deck's title is the first line of the text, without surrounding blanks. A text without a
  // line break is used whole, because substr accepts npos as its length.
  std::string title = text.substr(0, text.find_first_of("\r\n"));
  r = WriteSpiceDeck(c, nullptr, text, options, fileName, Trim(title));
  ReleaseBuild(c);
  return r;
}

}  // namespace kv
