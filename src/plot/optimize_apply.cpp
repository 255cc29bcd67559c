/*
 * Writes an optimizer's current parameter values back into the open document. Each parameter row
 * is first parsed into a plan that names a symbol, a part's value or a model parameter, and then
 * each usable plan is carried out on the schematic's items or the circuit's text. Symbols get a
 * new definition line or an edit in place, part values are rewritten where they stand, and model
 * parameters go into a renamed copy of the model that parts are switched to. The plans are made
 * before the first edit because rows that name the same model share one copy. The entry point
 * saves one undo step around the whole run and rebuilds the analysis circuit at the end.
 */
#include "plot/optimize_apply.h"

#include <cctype>
#include <string>
#include <vector>

#include "circuit/analysis_records.h"
#include "circuit/circuit_document.h"
#include "circuit/component_kind_table.h"
#include "core/c_locale.h"
#include "core/num_format.h"
#include "core/numbers.h"
#include "core/text_helpers.h"
#include "devices/independent_source.h"
#include "engine/model_record.h"
#include "netlist/model_types.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_text.h"
#include "netlist/model_table.h"
#include "plot/analysis_plot_view.h"
#include "plot/analysis_window.h"
#include "schematic/schematic_view.h"
#include "ui/circuit_text_view.h"
#include "ui/ui_state.h"

namespace kv {

namespace {

bool Is(const std::string& word, const char* keyword) { return EqualsNoCase(word.c_str(), keyword); }

// Blanks, tabs and commas separate words and are dropped, while each parenthesis becomes a word of
// its own, so a row's shape can be tested by position. "LIN Q1(BF)" gives LIN, Q1, (, BF, ).
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == ',' || c == '(' || c == ')') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (c == '(' || c == ')') words.push_back(std::string(1, c));
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The row's text again from its words: one blank between them, none
// around "(" and ")".
std::string JoinWords(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    const bool paren = words[i] == "(" || words[i] == ")";
    // No blank goes before a parenthesis or after "(", so "NPN QMOD (BF)" comes back as "NPN
    // QMOD(BF)".
    if (i > 0 && !paren && words[i - 1] != "(") text += ' ';
    text += words[i];
  }
  return text;
}

// One row of the Apply: what it changes.
struct ApplyRow {
  // A row stays skipped until Prepare has resolved it to something that can be changed, so each
  // early return there leaves the document alone for that row.
  bool skipped = true;
  std::vector<std::string> words;  // the row's words, the method word included
  size_t first = 0;                // the first word after the method word
  // This flag and modelType choose the route in Run: a symbol first, then a part value while
  // modelType is -1, otherwise a model parameter.
  bool symbol = false;
  int modelType = -1, paramIndex = -1;
  // Set when the row names a model type and model instead of a part. The change then applies to
  // the parts that use the model, not to a single one.
  bool explicitModel = false;
  // partName also holds the symbol's name, in the row's own case, for a PARAM row; for a part it
  // is upper case. newModelName stays empty until ApplyModel picks the copy's name, and later rows
  // read it to find that copy.
  std::string modelName, partName, param, newModelName;
  SchematicItem* item = nullptr;   // the part on the schematic, when there is one
};

// The caller passes the name in upper case, since just the item's side is converted here. The
// pointer returned is still owned by the document's item list.
SchematicItem* FindSchematicPart(CCirDraw* schematic, const std::string& upperName) {
  if (!schematic) return nullptr;
  for (auto& item : schematic->doc.items)
    if (item->kind == kItemPart && AsciiUpperString(TrimmedCopy(item->AttrText(AttrIdByName("PART")))) == upperName)
      return item.get();
  return nullptr;
}

// The part's new VALUE text: a MOSFET's or line's "name=" term, a SPICE
// source's DC value, or the first word of any other part's value.
std::string NewValueText(int kind, const std::string& old, const std::string& param, const std::string& value) {
  if (kind == kKindPmos || kind == kKindNmos || kind == kKindTline) {
    // The parameter must be "value." plus a term name; anything else returns the old text, which
    // callers see as no change. With "L=2u W=10u", "Value.W" and 12u, the term's value starts at 7
    // and the result is "L=2u W=12u".
    if (param.size() <= 6 || !EqualsNoCase(param.substr(0, 6).c_str(), "value.")) return old;
    const std::string name = param.substr(6);
    const std::string upper = AsciiUpperString(old);
    size_t at = upper.find(AsciiUpperString(name) + "=");
    if (at == std::string::npos) return old;
    const size_t start = at + name.size() + 1;
    size_t end = old.find_first_of(" \t", start);
    if (end == std::string::npos) end = old.size();
    return old.substr(0, start) + value + old.substr(end);
  }
  if (kind == kKindVSpice || kind == kKindISpice) {
    std::string rest = TrimmedCopy(old);
    bool dc = false;
    // DC counts as the keyword only when it ends the text or is followed by a blank, tab or "=",
    // so a longer word that begins with these letters is left as the value itself.
    if (rest.size() >= 2 && EqualsNoCase(rest.substr(0, 2).c_str(), "DC") &&
        (rest.size() == 2 || rest[2] == ' ' || rest[2] == '=' || rest[2] == '\t')) {
      dc = true;
      rest = TrimmedCopy(rest.substr(2));
      if (!rest.empty() && rest[0] == '=') rest = TrimmedCopy(rest.substr(1));
    }
    // The first value: a number or an expression in braces.
    size_t end = 0;
    if (!rest.empty() && rest[0] == '{') {
      // An expression in braces may hold blanks, so it runs to the closing brace, or to the end of
      // the text when there is none.
      end = rest.find('}');
      end = end == std::string::npos ? rest.size() : end + 1;
    } else {
      end = rest.find_first_of(" \t");
      if (end == std::string::npos) end = rest.size();
    }
    rest = TrimmedCopy(rest.substr(end));
    // A DC keyword is written back as "DC=" however it was spelled, and the terms after the value
    // are kept: "DC 5 AC 1" with 3.3 becomes "DC=3.3 AC 1".
    std::string text = dc ? "DC=" + value : value;
    if (!rest.empty()) text += " " + rest;
    return text;
  }
  // What follows the first blank is kept, so "10k TC=0.001" with 12k becomes "12k TC=0.001".
  const size_t blank = old.find(' ');
  return blank == std::string::npos ? value : value + " " + old.substr(blank + 1);
}

// The base of a model name: "QMOD" of "QMOD_OPT2".
std::string BaseModelName(const std::string& name) {
  const std::string upper = AsciiUpperString(name);
  const size_t at = upper.rfind("_OPT");
  // The suffix must be "_OPT" with at least one digit and nothing but digits after it; "QMOD_OPT"
  // and "QMOD_OPTX" come back whole. Removing it keeps repeated runs at QMOD_OPT1, QMOD_OPT2
  // instead of piling up suffixes.
  if (at == std::string::npos || at + 4 >= name.size()) return name;
  for (size_t i = at + 4; i < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return name;
  return name.substr(0, at);
}

class OptimizeApply {
 public:
  // The document pointer must not be null, as ApplySymbol uses it without a test. schematic_ is
  // null when the document is not a schematic, and the methods take that as the sign to edit SPICE
  // text instead.
  OptimizeApply(CG2DDraw& view, OptimizerSetup& setup, CCTDraw* doc)
      : view_(view), setup_(setup), doc_(doc), schematic_(dynamic_cast<CCirDraw*>(doc)) {
    format_ = NumFormat::FromText(view.Analysis().optimizerFormat.empty() ? "4" : view.Analysis().optimizerFormat.c_str());
  }

  // rows_ runs parallel to setup_.params, so one index serves both. Preparing the whole list first
  // matters because ApplyModel looks ahead to later rows of the same model.
  void Run() {
    rows_.assign(setup_.params.size(), ApplyRow{});
    for (size_t i = 0; i < rows_.size(); ++i) Prepare(i);
    for (size_t i = 0; i < rows_.size(); ++i) {
      ApplyRow& row = rows_[i];
      if (row.skipped) continue;
      const std::string value = ValueText(setup_.params[i].current);
      if (row.symbol) ApplySymbol(row, value);
      else if (row.modelType < 0) ApplyAttribute(row, value);
      else ApplyModel(i);
      // The row is rebuilt from its words because ApplyModel may have put the copy's name among
      // them; the next run then starts from that copy.
      setup_.params[i].text = JoinWords(row.words);
    }
  }

 private:
  std::string ValueText(double value) const {
    char text[kNumberTextSize];
    FormatNumber(text, value, format_, 0);
    return TrimmedCopy(text);
  }

  void Prepare(size_t i) {
    ApplyRow& row = rows_[i];
    const std::string text = TrimmedCopy(setup_.params[i].text);
    // An empty row or one starting with "*" is left out, and its text stays as typed.
    if (text.empty() || text[0] == '*') return;
    row.words = Words(text);
    // The method word is optional. first moves past it so that the tests below work from the same
    // offsets with or without it.
    if (!row.words.empty() && (Is(row.words[0], "DEC") || Is(row.words[0], "OCT") || Is(row.words[0], "LIN")))
      row.first = 1;
    const std::vector<std::string>& w = row.words;
    const size_t f = row.first;
    if (f >= w.size()) return;
    if (Is(w[f], "PARAM")) {
      if (f + 1 >= w.size()) return;
      row.symbol = true;
      row.partName = w[f + 1];
      row.skipped = false;
      return;
    }
    const int type = FindModelType(AsciiUpperString(w[f]).c_str());
    // A word that matches a model type is still read as a part name when "(" or nothing follows
    // it. "NPN QMOD(BF)" names a model, while a part that happens to be called NPN can be written
    // "NPN(BF)".
    if (type >= 0 && f + 1 < w.size() && w[f + 1] != "(") {
      // The explicit form needs five words from first on: type, model, "(", parameter, ")". With
      // "DEC NPN QMOD(BF)", first is 1 and the closing parenthesis is word 5.
      if (f + 4 >= w.size() || w[f + 2] != "(" || w[f + 4] != ")") return;
      row.modelType = type;
      row.modelName = w[f + 1];
      row.param = w[f + 3];
      row.explicitModel = true;
      row.paramIndex = FindModelParameter(type, AsciiUpperString(row.param).c_str());
      row.skipped = row.paramIndex < 0;
      return;
    }
    // A part, and nothing after it but a parameter in parentheses.
    row.partName = AsciiUpperString(w[f]);
    // Either nothing follows the part name or exactly three words do, the parameter within its
    // parentheses; other shapes leave the row skipped.
    const size_t rest = w.size() - f - 1;
    if (rest == 3 && w[f + 1] == "(" && w[f + 3] == ")") row.param = w[f + 2];
    else if (rest != 0) return;
    const SpicePart* part = view_.Circuit().FindPartByName(row.partName, 1);
    if (!part) return;
    row.item = FindSchematicPart(schematic_, row.partName);
    const std::string* model = part->Attribute("MODEL");
    const bool valueParam = row.param.empty() || Is(row.param, "Value") ||
                            (row.param.size() > 6 && EqualsNoCase(row.param.substr(0, 6).c_str(), "value."));
    // A parameter that is not some form of "value" goes to the part's model when it has one. The
    // part's kind supplies the model type, since the row itself does not name it.
    if (model && !TrimmedCopy(*model).empty() && !valueParam) {
      const char* typeName = part->kind >= 0 ? ComponentKindTable[part->kind].modelType : nullptr;
      const int t = typeName ? FindModelType(typeName) : -1;
      if (t < 0) return;
      row.modelType = t;
      row.modelName = TrimmedCopy(*model);
      row.paramIndex = FindModelParameter(t, AsciiUpperString(row.param).c_str());
      row.skipped = row.paramIndex < 0;
      return;
    }
    // A part value needs somewhere to be written. With a schematic that is the item; without one
    // it is the part's own element line, so a part that comes from a subcircuit is skipped.
    row.skipped = row.item == nullptr && (schematic_ || ElementLine(*part) < 0);
  }

  void ApplyAttribute(ApplyRow& row, const std::string& value) {
    if (value.empty()) return;
    const SpicePart* part = view_.Circuit().FindPartByName(row.partName, 1);
    // A part no longer found in the circuit gives kind -1, which NewValueText handles by its last
    // rule, replacing the first word.
    const int kind = part ? part->kind : -1;
    if (!row.item) {
      // A part of the SPICE text: its value in its element line.
      const std::string* old = part ? part->Attribute("VALUE") : nullptr;
      if (old && ReplaceInElementLine(*part, *old, NewValueText(kind, *old, row.param, value))) changed_ = true;
      return;
    }
    const std::string old = row.item->AttrText(AttrIdByName("VALUE"));
    const std::string text = NewValueText(kind, old, row.param, value);
    // Equal text returns early, so a value that did not move does not mark the document as
    // changed.
    if (text == old) return;
    row.item->SetAttr("VALUE", text);
    // The new text may be wider or narrower, so both the attribute layout and the item's extent
    // are flagged as out of date.
    row.item->attrLayoutStale = row.item->extentStale = true;
    changed_ = true;
  }

  // The line of the circuit's own text where a part of it is written (the
  // part's name first), or -1 for a part of an included file or a subcircuit.
  int ElementLine(const SpicePart& part) const {
    const std::string* name = part.Attribute("PART");
    if (!name || part.scope != 1 || !doc_ || part.line < 0 || part.line >= doc_->textEditor.GetLineCount()) return -1;
    const std::vector<std::string> w = Words(doc_->textEditor.GetLineText(part.line));
    // The line number comes from the parsed circuit, so the line's first word is compared with the
    // part's name before the number is accepted. A mismatch gives -1 and prevents an edit to some
    // other element's line.
    return !w.empty() && EqualsNoCase(w[0].c_str(), name->c_str()) ? part.line : -1;
  }

  // Puts `text` in place of `old` (a run of whole words, compared without
  // regard to case) in a part's element line and its "+" continuations,
  // after the part's name and nodes. False when it is not found there.
  bool ReplaceInElementLine(const SpicePart& part, const std::string& old, const std::string& text) {
    const int first = ElementLine(part);
    const std::string target = AsciiUpperString(TrimmedCopy(old));
    if (first < 0 || target.empty()) return false;
    CTxtEditWnd& editor = doc_->textEditor;
    // The name and nodes are counted off first because a node can look like the value. In "R1 1 10
    // 10" the search for "10" starts after the third field and finds the last one.
    size_t fieldsToSkip = 1 + part.nodes.size();
    for (int line = first; line < editor.GetLineCount(); ++line) {
      const std::string lineText = editor.GetLineText(line);
      size_t from = 0;
      if (line > first) {
        from = lineText.find_first_not_of(" \t");
        // The element ends at the first line that does not begin with "+" after its leading
        // blanks.
        if (from == std::string::npos || lineText[from] != '+') break;
        ++from;
      }
      // Past the name and node fields.
      while (fieldsToSkip > 0 && from < lineText.size()) {
        from = lineText.find_first_not_of(" \t,", from);
        if (from == std::string::npos) break;
        from = lineText.find_first_of(" \t,", from);
        if (from == std::string::npos) from = lineText.size();
        --fieldsToSkip;
      }
      // Nodes may run on into a continuation line. The count still left is carried to the next
      // line, and no search is made until it reaches zero.
      if (fieldsToSkip > 0 || from == std::string::npos) continue;
      const std::string upper = AsciiUpperString(lineText);
      for (size_t at = upper.find(target, from); at != std::string::npos; at = upper.find(target, at + 1)) {
        const size_t end = at + target.size();
        const auto boundary = [&](size_t i) { return i >= upper.size() || upper[i] == ' ' || upper[i] == '\t' || upper[i] == ','; };
        // The match must be a whole word, so "10k" is not replaced inside "110k". The end of the
        // line counts as a boundary.
        if ((at > 0 && !boundary(at - 1)) || !boundary(end)) continue;
        // Text that already reads exactly as wanted also returns false, so callers do not count it
        // as a change. This comparison respects case, unlike the search.
        if (lineText.compare(at, target.size(), text) == 0) return false;
        const bool readOnly = editor.IsReadOnly();
        editor.SetReadOnly(false);
        // Selections count characters from the start of the whole text, so the line's start is
        // added to the column found.
        const int start = editor.LineIndex(line);
        editor.SetSel(start + int(at), start + int(end));
        editor.ReplaceSel(text);
        editor.SetReadOnly(readOnly);
        KeepAnalysisTextEdits();
        return true;
      }
    }
    return false;
  }

  // The symbol's .define line commented out and a new one added; a .PARAM
  // assignment (the form a SPICE text defines with) takes the value in place.
  void ApplySymbol(ApplyRow& row, const std::string& value) {
    const std::string name = AsciiUpperString(row.partName);
    // A definition already commented out begins with "*", so its first word no longer equals
    // ".define" and it is not matched again.
    const auto isDefine = [&](const std::string& line) {
      const std::vector<std::string> w = Words(TrimmedCopy(line));
      return w.size() >= 2 && Is(w[0], ".define") && AsciiUpperString(w[1]) == name;
    };
    CTxtEditWnd& editor = doc_->textEditor;
    const bool readOnly = editor.IsReadOnly();
    editor.SetReadOnly(false);
    bool commented = false, replaced = false;
    for (int line = 0; line < editor.GetLineCount() && !commented && !replaced; ++line) {
      const std::string text = editor.GetLineText(line);
      const int at = editor.LineIndex(line);
      if (isDefine(text)) {
        // One character is overwritten rather than inserted: ".define RVAL 10k" becomes "*define
        // RVAL 10k", and the old value stays readable in the text.
        editor.SetSel(at, at + 1);
        editor.ReplaceSel("*");
        commented = true;
        continue;
      }
      size_t from = 0, to = 0;
      if (FindParamAssignment(text, name, &from, &to)) {
        editor.SetSel(at + int(from), at + int(to));
        editor.ReplaceSel(value);
        replaced = true;
      }
    }
    editor.SetReadOnly(readOnly);
    // The schematic's own texts are searched when the text page held no definition. Flags are
    // passed over, and the search stops at the first match.
    if (!commented && !replaced && schematic_)
      for (auto& t : schematic_->doc.gridTexts)
        if (!t->IsFlag() && isDefine(t->text)) {
          t->text[0] = '*';
          commented = true;
          break;
        }
    // An assignment changed in place needs no new line. Otherwise one is appended: .define on a
    // schematic or where a .define was just commented out, and .PARAM in a SPICE text that had
    // neither form.
    if (replaced) KeepAnalysisTextEdits();
    else if (schematic_ || commented) AppendAnalysisTextLine(".define " + row.partName + " " + value);
    else AppendAnalysisTextLine(".PARAM " + row.partName + "=" + value);
    changed_ = true;
  }

  // The value of NAME's assignment in a .PARAM line: its span.
  static bool FindParamAssignment(const std::string& line, const std::string& upperName, size_t* from, size_t* to) {
    const std::string upper = AsciiUpperString(line);
    const size_t lead = upper.find_first_not_of(" \t");
    if (lead == std::string::npos || upper.compare(lead, 7, ".PARAM ") != 0) return false;
    for (size_t at = upper.find(upperName, lead + 7); at != std::string::npos; at = upper.find(upperName, at + 1)) {
      // The name must follow a blank, tab or comma and be followed by "=", so RVAL matches neither
      // XRVAL nor RVAL2.
      const bool startOk = at > 0 && (upper[at - 1] == ' ' || upper[at - 1] == '\t' || upper[at - 1] == ',');
      size_t eq = at + upperName.size();
      while (eq < upper.size() && (upper[eq] == ' ' || upper[eq] == '\t')) ++eq;
      if (!startOk || eq >= upper.size() || upper[eq] != '=') continue;
      // The span covers the value alone. In ".PARAM RVAL = 10k, C=1n" it runs from 14 to 17, so
      // the comma and the next assignment survive. A value in braces is taken whole, and an empty
      // one returns false.
      size_t v = eq + 1;
      while (v < upper.size() && (upper[v] == ' ' || upper[v] == '\t')) ++v;
      size_t e = v;
      if (e < upper.size() && upper[e] == '{') {
        e = upper.find('}', e);
        e = e == std::string::npos ? upper.size() : e + 1;
      } else {
        while (e < upper.size() && upper[e] != ' ' && upper[e] != '\t' && upper[e] != ',') ++e;
      }
      *from = v;
      *to = e;
      return e > v;
    }
    return false;
  }

  // A copy of the model with the rows' new values under a name of its own;
  // the parts that used the old model use the copy.
  void ApplyModel(size_t i) {
    ApplyRow& row = rows_[i];
    const std::string base = BaseModelName(row.modelName);
    // An earlier explicit row for this model has already put this row's value into its copy, so
    // this row just takes over the copy's name.
    if (row.explicitModel)
      for (size_t k = 0; k < i; ++k)
        if (!rows_[k].skipped && rows_[k].explicitModel && rows_[k].modelType == row.modelType &&
            EqualsNoCase(rows_[k].modelName.c_str(), row.modelName.c_str()) && !rows_[k].newModelName.empty()) {
          row.newModelName = rows_[k].newModelName;
          RenameModelWord(row);
          return;
        }
    std::string name;
    // The number rises until the name is free both among the circuit's models and among names
    // given to earlier rows, whose copies may not be in the circuit yet.
    for (int n = 1;; ++n) {
      char text[300];
      FormatC(text, sizeof text, "%s_OPT%d", base.c_str(), n);
      name = text;
      bool taken = FindModelOfType(row.modelType, name) != nullptr;
      for (size_t k = 0; k < i && !taken; ++k) taken = EqualsNoCase(rows_[k].newModelName.c_str(), name.c_str());
      if (!taken) break;
    }
    const ModelRecord* old = FindModelOfType(row.modelType, row.modelName);
    if (!old) return;
    const ModelTypeInfo& type = ModelType(old->type);
    // The defaults as the values, the old model's given numbers and the new
    // values as the texts written.
    std::vector<ModelSlot> values(size_t(type.namedCount));
    // An empty text means that no number is written for that parameter; it is passed to the
    // formatter as a null pointer further down.
    std::vector<std::string> texts(size_t(type.namedCount));
    for (int p = 0; p < type.namedCount; ++p) {
      const ModelParamDef& def = type.params[p];
      if (def.kind == kParamNumber) values[size_t(p)].number = def.defaultValue;
      else if (def.kind == kParamState) values[size_t(p)].state = char(int(def.defaultValue));
      else values[size_t(p)].text = const_cast<char*>(def.defaultText);
      // Just the numbers the old model was given itself are carried over as text, at 15
      // significant digits, so they do not shrink to the optimizer's display format.
      if (def.kind == kParamNumber && size_t(p) < old->written.size() && old->written[size_t(p)] &&
          size_t(p) < old->ownValues.size()) {
        char text[40];
        FormatC(text, sizeof text, "%.15g", old->ownValues[size_t(p)]);
        texts[size_t(p)] = text;
      }
    }
    bool changedParam = false;
    for (size_t k = 0; k < rows_.size(); ++k) {
      ApplyRow& other = rows_[k];
      // An explicit row gathers the values of the explicit rows for the same type and model, later
      // ones included. A row that names a part contributes its own value alone, since its copy is
      // for that part.
      if (other.skipped || other.modelType != row.modelType ||
          !EqualsNoCase(other.modelName.c_str(), row.modelName.c_str()) || !(other.explicitModel || k == i))
        continue;
      if (other.paramIndex >= 0 && other.paramIndex < type.namedCount) {
        const std::string v = ValueText(setup_.params[k].current);
        // The comparison is between texts, so a value that formats the same as the one already
        // written is no change.
        if (!v.empty() && v != texts[size_t(other.paramIndex)]) {
          texts[size_t(other.paramIndex)] = v;
          changedParam = true;
        }
      }
      if (!other.explicitModel) other.skipped = true;
      other.newModelName = name;
    }
    rows_[i].skipped = false;
    // With no value different, neither a copy is written nor a part switched.
    if (!changedParam) return;
    std::vector<char*> raw(texts.size() + 1, nullptr);
    // These pointers borrow from texts, which must stay unmodified until the statement has been
    // formatted.
    for (size_t p = 0; p < texts.size(); ++p) raw[p] = texts[p].empty() ? nullptr : const_cast<char*>(texts[p].c_str());
    const std::string statement =
        FormatModelStatement(old->type, 0, values.data(), type.namedCount, name, nullptr, raw.data(), 1 << 20);
    bool moved = false;
    if (schematic_)
      for (auto& item : schematic_->doc.items) {
        if (item->kind != kItemPart) continue;
        const std::string partName = AsciiUpperString(TrimmedCopy(item->AttrText(AttrIdByName("PART"))));
        // A row that names a part moves that part alone; an explicit row moves each part whose
        // model name matches.
        if (!row.explicitModel && partName != row.partName) continue;
        Attribute* model = item->FindAttrByName("MODEL");
        // Some parts keep the model's name under this other attribute, which is tried when MODEL
        // is absent.
        if (!model) model = item->FindAttrByName("TIMING MODEL");
        if (!model || !EqualsNoCase(TrimmedCopy(model->text).c_str(), row.modelName.c_str())) continue;
        model->text = name;
        item->attrLayoutStale = item->extentStale = true;
        moved = true;
      }
    if (!schematic_)
      // The SPICE text's own element lines name the copy.
      for (const SpicePart& part : view_.Circuit().parts) {
        const std::string* partName = part.Attribute("PART");
        const std::string* model = part.Attribute("MODEL");
        if (!partName || !model || !EqualsNoCase(TrimmedCopy(*model).c_str(), row.modelName.c_str())) continue;
        if (!row.explicitModel && AsciiUpperString(*partName) != row.partName) continue;
        // Models of different types can share a name, so an explicit row also checks that the
        // part's kind uses the row's model type.
        if (row.explicitModel && (part.kind < 0 || !ComponentKindTable[part.kind].modelType ||
                                  FindModelType(ComponentKindTable[part.kind].modelType) != row.modelType))
          continue;
        // The call comes first in the expression so that it still runs after an earlier part has
        // set moved.
        moved = ReplaceInElementLine(part, *model, name) || moved;
      }
    // For an explicit row on a schematic the copy is added when at least one part took its name;
    // in the other cases it is added regardless.
    if (moved || !row.explicitModel || !schematic_) AppendAnalysisTextLine(statement);
    if (row.explicitModel) RenameModelWord(row);
    changed_ = true;
  }

  // The model's name is the word right after the type word, so this fits explicit rows; in a part
  // row that place holds the parenthesis.
  void RenameModelWord(ApplyRow& row) {
    if (row.first + 1 < row.words.size()) row.words[row.first + 1] = row.newModelName;
  }

  CG2DDraw& view_;
  OptimizerSetup& setup_;
  CCTDraw* doc_;
  CCirDraw* schematic_;
  NumFormat format_;
  std::vector<ApplyRow> rows_;

 public:
  bool changed_ = false;
};

}  // namespace

bool ApplyOptimizedValues(CG2DDraw& view, OptimizerSetup& setup) {
  auto* doc = dynamic_cast<CCTDraw*>(GetUiState().analysis.docView);
  // With no circuit document open there is nothing to change, and this counts as success.
  if (!doc) return true;
  doc->SaveViewForUndo("Optimize");
  // The undo copy is taken before suspension begins, so the edits of the whole run can be taken
  // back as one step. The counter must be lowered again on each path out of here.
  ++doc->undoSuspended;
  OptimizeApply apply(view, setup, doc);
  apply.Run();
  --doc->undoSuspended;
  if (apply.changed_) {
    doc->OnDocumentChanged();
    doc->Invalidate();
  }
  // The analysis's circuit built again from the document as it is now.
  return !view.rebuildCircuit || view.rebuildCircuit() == 0;
}

}  // namespace kv
