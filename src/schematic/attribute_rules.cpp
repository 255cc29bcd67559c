// The rules behind the component attribute dialog: the part's model found
// in the circuit or its libraries and shown in the parameter grid, the
// grid's edits written back into the circuit's text area as a .MODEL
// statement, the model-name checks and the MOSFET level change, the help
// lines of the prompt bar, the fields of a SPICE-form source, and the
// .define text of a stimulus and the .SUBCKT text of a subcircuit part.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "circuit/component_def.h"
#include "circuit/circuit_file.h"
#include "circuit/component_kind_table.h"
#include "circuit/macro_parameters.h"
#include "core/messages.h"
#include "core/run_memory.h"
#include "devices/independent_source.h"
#include "netlist/model_table.h"
#include "netlist/model_types.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/schematic_build.h"
#include "netlist/source_values.h"
#include "netlist/spice_text.h"
#include "netlist/symbol_table.h"
#include "platform/paths.h"
#include "platform/resource_registry.h"
#include "schematic/attribute_dialog.h"
#include "schematic/schematic_view.h"
#include "ui/status_bar2.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr int kKindVSpiceSource = 30;

// A string of nothing but blanks gives an empty string; the npos test keeps substr from being
// called with a start past the end, which would throw.
std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}
// The cast matters: toupper is undefined for a negative char, which a letter above 127 is where
// char is signed. Lower does the same.
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A number parameter as the grid shows it once a .MODEL gave it
// tolerances: the value, then "LOT=20%", "DEV/2/GAUSS=1m" and the like.
// Returns false when a word after the value is not such a tolerance; else
// `value` is the value's own text.
bool SplitTolerances(const std::string& typed, std::string& value) {
  // Without a blank the whole text is the value and the loop is skipped, so "1.5k" returns true.
  // "2 LOT=20%" gives value "2", then checks the word "LOT=20%".
  const size_t blank = typed.find(' ');
  value = typed.substr(0, blank);
  for (size_t at = blank; at != std::string::npos;) {
    const size_t start = typed.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    at = typed.find(' ', start);
    const std::string word = Upper(typed.substr(start, at == std::string::npos ? std::string::npos : at - start));
    const size_t equals = word.find('=');
    // The "=" must come right after LOT or DEV, or a "/" must follow them: "LOT=20%" has it at
    // index 3, "DEV/2/GAUSS=1m" passes because word[3] is "/", and "LOTS=1" is refused.
    if (equals == std::string::npos || (word.compare(0, 3, "LOT") != 0 && word.compare(0, 3, "DEV") != 0) ||
        (equals > 3 && word[3] != '/'))
      return false;
    std::string tolerance = word.substr(equals + 1);
    if (!tolerance.empty() && tolerance.back() == '%') tolerance.pop_back();
    double v = 0;
    // EvaluateModelValue returns nonzero for a text it cannot read, here as in OnParamKillFocus.
    // An empty tolerance, as in "LOT=" or "LOT=%", is refused as well.
    if (tolerance.empty() || EvaluateModelValue(tolerance, &v, nullptr)) return false;
  }
  return true;
}

// The MOSFET rows and the level each stands for.
bool IsMosRow(int row) { return row == kModelNMOS || row == kModelPMOS || (row >= kModelNMOS4 && row <= kModelPMOS8); }
// The channel type comes from partRow and the parameter set from the level, so an N row stays N:
// kModelNMOS with level 5 gives kModelNMOS5, and kModelPMOS8 with level 2 gives kModelPMOS. A
// level without a row, such as 6, gives -1, which callers must test.
int LevelRow(int partRow, int level) {
  const bool n = partRow == kModelNMOS || partRow == kModelNMOS4 || partRow == kModelNMOS5 || partRow == kModelNMOS8;
  if (level >= 1 && level <= 3) return n ? kModelNMOS : kModelPMOS;
  if (level == 4) return n ? kModelNMOS4 : kModelPMOS4;
  if (level == 5) return n ? kModelNMOS5 : kModelPMOS5;
  if (level == 8) return n ? kModelNMOS8 : kModelPMOS8;
  return -1;
}

// A string-table text for a help line: a severity marker shows as "#".
std::string HelpText(UINT id) {
  // Some callers pass the result to snprintf as its format, where a leading "%E" would be taken as
  // a floating-point conversion and read an argument nobody passed.
  std::string text = LoadString(id);
  if (text.size() >= 2 && text[0] == '%' && (text[1] == 'E' || text[1] == 'W')) text.replace(0, 2, "#");
  return text;
}

// A stimulus COMMAND that names the .define holding the command: one word.
// A command itself has words (a time and a value at least).
bool NamesADefine(const std::string& command) {
  // "CLK" or " CLK " names a define; "0 1" is a command, and an empty text is neither.
  const std::string t = Trimmed(command);
  return !t.empty() &&
         std::none_of(t.begin(), t.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

// Lines of a text (CR LF or LF) and back.
std::vector<std::string> SplitLines(const std::string& text) {
  // Blank lines are kept, so an index into the result is also the line number in the text;
  // WriteModelStatement depends on that when it uses a model's owner as an index. An unfinished
  // last line is added if it holds anything.
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    if (text[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  // Each line gets its CR LF, the last one too, so a text that did not end in a line break gains
  // one when it is split and joined.
  for (size_t i = 0; i < lines.size(); ++i) out += lines[i] + "\r\n";
  return out;
}

// The first line of a statement that begins with a dot keyword and a name
// (".MODEL name", ".DEFINE name", ".SUBCKT name"), -1 when none; `count`
// gets its line count (continuation lines, or up to ".ENDS" for a
// subcircuit).
int FindStatement(const std::vector<std::string>& lines, const char* keyword, const std::string& name, int* count) {
  // The character after the keyword must be a blank, so ".MODELS" is not taken for ".MODEL". The
  // size test comes first because line[k] is read after it.
  const size_t k = std::strlen(keyword);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = Trimmed(lines[i]);
    if (line.size() <= k || !EqualsNoCase(line.substr(0, k), keyword) || !std::isspace(static_cast<unsigned char>(line[k])))
      continue;
    std::string rest = Trimmed(line.substr(k));
    // The name ends at a blank or at "(", so both ".MODEL D1 D(IS=1f)" and ".SUBCKT AMP(" yield
    // their bare names. Names compare without regard to case, and the first match in the text
    // wins.
    size_t end = 0;
    while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end])) && rest[end] != '(') ++end;
    if (!EqualsNoCase(rest.substr(0, end), name)) continue;
    size_t last = i;
    // A subcircuit runs through its .ENDS line, or to the end of the text when there is none.
    // Other statements run on while the next line begins with "+": with ".MODEL D1 D (" at 4, "+
    // IS=1f)" at 5 and a blank line at 6, the result is 4 and the count 2.
    if (EqualsNoCase(keyword, ".SUBCKT")) {
      while (last + 1 < lines.size() && !EqualsNoCase(Trimmed(lines[last]).substr(0, 5), ".ENDS")) ++last;
    } else {
      while (last + 1 < lines.size() && !Trimmed(lines[last + 1]).empty() && Trimmed(lines[last + 1])[0] == '+') ++last;
    }
    if (count) *count = int(last - i + 1);
    return int(i);
  }
  return -1;
}

}  // namespace

bool IsModelMosRow(int row) { return IsMosRow(row); }

// The model the grid holds: a value per parameter and the texts typed.
struct CAttributeDlg::ModelGrid {
  // A row of -1 means no type is set, and then FreeTexts frees nothing. GridModel relies on this
  // for its temporary copy.
  int row = -1;
  std::vector<ModelSlot> values;
  // A typed text takes precedence over the slot's number in Shown and Statement. It keeps what the
  // number cannot hold, such as tolerances or an expression, so code that changes a value must
  // also set or clear its text.
  std::vector<std::string> texts;
  ModelGrid() = default;
  // The text slots are malloc'd and belong to this object; a plain copy would free them twice.
  ModelGrid(const ModelGrid&) = delete;
  ModelGrid& operator=(const ModelGrid&) = delete;
  ~ModelGrid() { FreeTexts(); }
  void FreeTexts() {
    // The kind of each parameter tells which slots hold a pointer, so the row must still be the
    // one the values were filled for.
    if (row < 0) return;
    const ModelTypeInfo& type = ModelType(row);
    for (int i = 0; i < type.namedCount && size_t(i) < values.size(); ++i)
      if (type.params[i].kind == kParamText) {
        std::free(values[size_t(i)].text);
        values[size_t(i)].text = nullptr;
      }
  }
  void Take(const NetlistModelRecord& record, int gridRow) {
    // The old texts go first, while row still describes them; with the new row set, the wrong
    // slots could be freed.
    FreeTexts();
    row = gridRow;
    const ModelTypeInfo& type = ModelType(row);
    values.assign(size_t(std::max(type.valueSlots, type.namedCount) + 1), ModelSlot{});
    texts.assign(size_t(type.namedCount), std::string());
    for (int i = 0; i < type.namedCount; ++i) {
      // Texts are duplicated because the record does not outlive the grid: LoadModel releases its
      // circuit, and OnParamKillFocus frees its default record, right after Take.
      if (type.params[i].kind == kParamText) values[size_t(i)].text = DupModelText(record.values[i].text);
      else values[size_t(i)] = record.values[i];
      if (record.texts && record.texts[i]) texts[size_t(i)] = record.texts[i];
    }
  }
  int Count() const { return row < 0 ? 0 : ModelType(row).shownCount; }
  std::string Shown(int i) const {
    if (!texts[size_t(i)].empty()) return texts[size_t(i)];
    char buffer[128];
    FormatModelParamValue(buffer, values.data(), i, row);
    return buffer;
  }
  std::string Statement(const std::string& name, bool continuation) const {
    // The pointers refer to the strings in texts and hold just for this call. A null entry means
    // nothing was typed, leaving the parameter to its slot value.
    std::vector<char*> raw(texts.size() + 1, nullptr);
    for (size_t i = 0; i < texts.size(); ++i) raw[i] = texts[i].empty() ? nullptr : const_cast<char*>(texts[i].c_str());
    // Without continuation lines the statement is one line.
    std::string s = FormatModelStatement(row, continuation ? 2 : 0, values.data(), ModelType(row).namedCount, name,
                                         nullptr, raw.data(), continuation ? 80 : 1 << 20);
    // No parameter given: "()".
    const std::string empty = "( )";
    if (s.size() >= empty.size() && s.compare(s.size() - empty.size(), empty.size(), empty) == 0)
      s.replace(s.size() - empty.size(), empty.size(), "()");
    return s;
  }
};

namespace {
CPoint& AttributeDialogPlace() {
  static RunMemory<CPoint> place{-1, -1};
  return *place;
}
}  // namespace

CAttributeDlg::CAttributeDlg(CCirDraw* view, SchematicItem* part, const Attribute* initialAttr, int selectMode,
                             bool placementMode)
    : CDialog2(kAttrDialogTemplate, &AttributeDialogPlace(), nullptr),
      view_(view),
      part_(part),
      selectMode_(selectMode),
      placementMode_(placementMode) {
  // The dialog edits this copy, so the part keeps its attributes until the copy is written back.
  // The initial attribute arrives as a pointer into the part's own list and is turned into an
  // index, which also fits the copy; a pointer that is not found leaves -1.
  working_.CopyFrom(*part);
  if (initialAttr)
    for (size_t i = 0; i < part->attributes.size(); ++i)
      if (&part->attributes[i] == initialAttr) initialAttr_ = int(i);
}

// The destructor has to stand in this file, after ModelGrid is defined: the header merely declares
// that type, and a unique_ptr cannot delete an incomplete one.
CAttributeDlg::~CAttributeDlg() { ReleaseCircuit(); }

// ------------------------------------------------------------ the circuit

// The circuit's models and symbols as its statements give them; the parts
// (one of them being edited) are not read.
bool CAttributeDlg::PrepareCircuit() {
  // Any earlier circuit is dropped, so pointers into its model table end here. circuit_ is set
  // even when the result is false, and LoadModel goes on to use it then.
  ReleaseCircuit();
  // The dialog asks what the circuit holds, it does not run it.
  QuietNetlist quiet;
  // The text goes back to the document before the circuit is built, so statements still being
  // edited in the text area count too.
  view_->StoreTextArea();
  circuit_ = std::make_unique<NetlistCircuit>();
  return PrepareCircuitForList(*circuit_, view_->doc) == 0;
}

void CAttributeDlg::ReleaseCircuit() { circuit_.reset(); }

std::string CAttributeDlg::TextArea() const {
  view_->StoreTextArea();
  return view_->doc.textArea;
}

void CAttributeDlg::SetTextArea(const std::string& text) {
  // The document and the visible copy are set together, because TextArea() calls StoreTextArea
  // before it reads the document again. Without an editor window the text goes to separateText.
  view_->doc.textArea = text;
  if (view_->textEditor.IsWindow()) view_->textEditor.SetText(text);
  else view_->separateText = text;
}

std::string CAttributeDlg::ExpandedModelName(int type) const {
  // This reads the working copy, so a name just typed counts before OK.
  const int id = type == kModelUIO ? kAttrIoModel : modelAttr_;
  std::string text = Trimmed(const_cast<SchematicItem&>(working_).AttrText(id));
  // Symbols are looked up in circuit_, so PrepareCircuit has to come first; without a circuit the
  // typed name is returned. A text with "{" is not expanded here. ExpandText returns false when it
  // succeeds.
  if (circuit_ && text.find('{') == std::string::npos) {
    std::string expanded;
    // A name that is no symbol keeps the case it was typed in.
    if (!circuit_->symbols.ExpandText(expanded, 1, text, false) && !EqualsNoCase(Trimmed(expanded), text))
      text = Trimmed(expanded);
  }
  return text.substr(0, 50);
}

// ------------------------------------------------------------ the grid

void CAttributeDlg::EnableGrid(bool on) {
  for (int cell = 0; cell < gridCells_.CellCount(); ++cell) EnableDlgItem(gridCells_.EditId(cell), on);
  if (CControl* bar = gridCells_.Bar()) bar->EnableWindow(on);
  EnableDlgItem(kAttrIdeal, on);
  EnableDlgItem(kAttrLossy, on);
  // This must follow the loop, which has just enabled every cell; the call disables again the half
  // that does not belong to the chosen line form.
  if (on && grid_ && grid_->row == kModelTRN) OnIdealLossy(IsDlgButtonChecked(kAttrLossy) != 0);
  // For these three kinds the line is left alone; a macro, for one, shows its file's path there
  // through ReadMacroParams.
  if (kind_ != kKindMacro && kind_ != kKindSubckt && kind_ != kKindStim) EnableDlgItem(kAttrSourceLine, on);
}

void CAttributeDlg::ShowGridCells() {
  const int count = grid_ ? grid_->Count() : 0;
  // While a stimulus has its COMMAND attribute selected, the grid and its bar are hidden, even if
  // a model is loaded.
  const bool stimText = kind_ == kKindStim && [&] {
    const Attribute* a = AttrAt(SelectedAttr());
    return a && a->id == kAttrCommand;
  }();
  gridCells_.Show(visibleCells_, count, count > 0 && !stimText);
  for (int cell = 0; cell < gridCells_.VisibleCells(); ++cell) {
    // A cell is a place on the screen and an entry a parameter number; the two differ once the
    // grid is scrolled. Cells past the last parameter have a negative entry and are blanked, since
    // the grid must not be asked for them.
    const int entry = gridCells_.EntryOfCell(cell);
    char name[32] = "";
    if (entry >= 0) GetModelParamName(name, grid_->row, entry);
    SetDlgItemText(gridCells_.LabelId(cell), entry >= 0 ? name : "");
    SetDlgItemText(gridCells_.EditId(cell), entry >= 0 ? grid_->Shown(entry) : "");
    ShowDlgItem(gridCells_.EditId(cell), entry >= 0 && !stimText);
  }
}

void CAttributeDlg::ShowModelInGrid() {
  // The old count is taken before shownType_ changes. The scroll position goes back to the top
  // when the number of parameters differs, so moving between models of one type keeps the place.
  const int previousCount = shownType_ >= 0 ? ModelType(shownType_).shownCount : -1;
  shownType_ = grid_ ? grid_->row : -1;
  if (grid_ && grid_->Count() != previousCount) gridCells_.SetPosition(0);
  ShowGridCells();
  if (grid_ && grid_->row == kModelTRN) {
    bool lossy = false;
    // Entries 0 to 3 describe the ideal line and those from 4 on the lossy one. One set parameter
    // from 4 on is enough to choose "lossy".
    for (int i = 4; i < grid_->Count(); ++i)
      if (grid_->Shown(i) != "undefined") lossy = true;
    CheckRadioButton(kAttrIdeal, kAttrLossy, lossy ? kAttrLossy : kAttrIdeal);
    OnIdealLossy(lossy);
    // OnIdealLossy marks the model as changed, but showing it is no edit; left set, the flag would
    // make CommitModel write an untouched model into the text area.
    modelChanged_ = false;
  }
}

bool CAttributeDlg::LoadModel(int type, bool commitFirst) {
  // A negative type returns before CommitModel, so the present grid stays as it is.
  if (type < 0) return false;
  // A circuit that did not prepare without errors is still searched, so one bad statement
  // elsewhere does not empty the grid.
  const bool ready = PrepareCircuit();
  (void)ready;
  const std::string name = ExpandedModelName(type);
  int entry = -1;
  int row = type;
  std::unique_ptr<ModelGrid> loaded;
  std::string source;
  bool fromLibrary = false;
  if (!name.empty()) {
    QuietNetlist quiet;
    int error = 0;
    entry = circuit_->FindOrLoadModel(modelAttr_ == kAttrIoModel ? kModelUIO : type, 1, Upper(name), &error);
    if (entry >= 0) {
      const ModelTableEntry& e = circuit_->modelTable.entries[size_t(entry)];
      // A part of the LPNP type may use a PNP model. The flag makes WriteModelStatement head its
      // new statement with the library's file.
      if (type == kModelLPNP && e.row == kModelPNP) typeAdjusted_ = true;
      // A MOSFET's level decides its parameter set, so the row may become kModelNMOS4 though the
      // part's type is kModelNMOS. For other types the row stays the one asked for.
      if (IsMosRow(type)) row = e.EffectiveRow();
      source = e.source;
      fromLibrary = e.sourceKind == kModelFromTextFile || e.sourceKind == kModelFromBinaryLibrary;
    }
    NetlistModelRecord* record = entry >= 0 ? circuit_->ResolveModels(-1, entry, true, false) : nullptr;
    // A name found nowhere falls back to a record for the row alone, so the user still gets a grid
    // to fill in; entry stays -1, and the source line then shows the local text area.
    if (!record) record = circuit_->ResolveModels(row, -1, true, true);
    if (record && record->values) {
      loaded = std::make_unique<ModelGrid>();
      loaded->Take(*record, row);
    }
  }
  // The circuit can go because the grid holds its own copies; CommitModel may prepare another one
  // while it writes.
  ReleaseCircuit();
  // The old grid has to be committed before grid_ and modelName_ are replaced, since the statement
  // is built from both. CommitModel empties the grid whether or not it writes.
  CommitModel(commitFirst, false);
  modelEntry_ = entry;
  grid_ = std::move(loaded);
  if (!grid_) {
    ShowModelInGrid();
    SetSourceLine(nullptr);
    return false;
  }
  modelName_ = name;
  copyModelFromLibrary_ = fromLibrary;
  // Choosing a library model by name needs no local copy. With the flag cleared, CommitModel
  // writes one when a parameter is edited, not for the new name alone.
  if (copyModelFromLibrary_) modelNameChanged_ = false;
  SetSourceLine(entry >= 0 ? &source : nullptr);
  ShowModelInGrid();
  return true;
}

void CAttributeDlg::ReleaseModel() {
  // Drops the edits unwritten; to keep them, call CommitModel with write set.
  grid_.reset();
  modelChanged_ = false;
}

void CAttributeDlg::CommitModel(bool write, bool closing) {
  if (!grid_) return;
  // An edited parameter is written on any commit that allows writing, a mere change of name just
  // when the dialog closes. Stepping through names in the list therefore leaves no statement
  // behind for each one. A model without a name cannot be written.
  if (write && !modelName_.empty() && (modelChanged_ || (modelNameChanged_ && closing))) WriteModelStatement(grid_->row);
  modelChanged_ = false;
  grid_.reset();
}

void CAttributeDlg::WriteModelStatement(int type) {
  if (!grid_) return;
  // A line keeps the parameters of the form chosen.
  if (type == kModelTRN) {
    // Lossy drops entries 0 to 3, ideal those from 4 on. Value and typed text are both cleared,
    // because a text left behind would still be written.
    const bool lossy = IsDlgButtonChecked(kAttrLossy) != 0;
    for (int i = 0; i < grid_->Count(); ++i)
      if (lossy ? i < 4 : i >= 4) {
        grid_->values[size_t(i)].number = kModelUnset;
        grid_->texts[size_t(i)].clear();
      }
  }
  // These lines are indexed below by the owner the circuit reports, so they must come from the
  // same text that PrepareCircuit reads, with no change to the text area in between.
  std::vector<std::string> lines = SplitLines(TextArea());
  const std::string statement = grid_->Statement(modelName_, true);
  const std::vector<std::string> statementLines = SplitLines(statement);
  // The circuit's own statement of the model (text area or a schematic
  // text) is replaced; a library's is copied first, headed by its file.
  PrepareCircuit();
  int own = -1, ownText = -1;
  std::string library;
  {
    QuietNetlist quiet;
    int error = 0;
    // The grid's row may be that of a MOSFET level, so the search uses the part's own type, as
    // LoadModel did.
    const int entry = circuit_->FindOrLoadModel(IsMosRow(type) ? modelType_ : type, 1, Upper(modelName_), &error);
    if (entry >= 0) {
      const ModelTableEntry& e = circuit_->modelTable.entries[size_t(entry)];
      // The owner is an index whose meaning depends on the source: a line of the text area, or a
      // position in gridTexts. For any other source, the file name is kept for the heading.
      if (e.sourceKind == kModelFromCircuitText) own = int(e.owner);
      else if (e.sourceKind == kModelFromSchematicText) ownText = int(e.owner);
      else library = e.source;
    }
  }
  ReleaseCircuit();
  // The schematic text is replaced as a whole and gets plain LF line ends instead of the
  // statement's CR LF.
  if (ownText >= 0 && size_t(ownText) < view_->doc.gridTexts.size()) {
    std::string text = statement;
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
    view_->doc.gridTexts[size_t(ownText)]->text = text;
  } else if (own >= 0 && size_t(own) < lines.size()) {
    int count = 1;
    // FindStatement gives the first statement of that name. If that is not the line the circuit
    // reported, its line count belongs to another statement, so a single line is replaced.
    if (FindStatement(lines, ".MODEL", modelName_, &count) != own) count = 1;
    lines.erase(lines.begin() + own, lines.begin() + own + count);
    lines.insert(lines.begin() + own, statementLines.begin(), statementLines.end());
    SetTextArea(JoinLines(lines));
  } else {
    // Reached when the circuit has no statement of its own for the model: the new one goes to the
    // end, after a comment line naming the library it was copied from.
    if ((copyModelFromLibrary_ || typeAdjusted_) && !library.empty()) lines.push_back("*** From file " + library);
    lines.insert(lines.end(), statementLines.begin(), statementLines.end());
    SetTextArea(JoinLines(lines));
  }
  // From here on the circuit holds the model itself, so a later write replaces that statement and
  // adds no second heading.
  copyModelFromLibrary_ = typeAdjusted_ = false;
  modelNameChanged_ = false;
  CControl* list = GetDlgItem(kAttrModelList);
  if (list->FindStringExact(modelName_) < 0) list->AddString(modelName_);
}

void CAttributeDlg::OnParamKillFocus(UINT id) {
  if (!hasModel_ || !grid_) return;
  const int cell = gridCells_.CellOfId(id);
  const int index = gridCells_.EntryOfCell(cell);
  if (index < 0 || index >= grid_->Count()) return;
  const std::string typed = Trimmed(GetDlgItemText(id));
  // Leaving a cell untouched must not count as an edit, or tabbing through the grid would copy a
  // library model into the circuit.
  if (typed == grid_->Shown(index)) return;
  const ModelParamDef& p = ModelType(grid_->row).params[index];
  // Kept for the MOSFET level below, which is put back when the user refuses the change.
  const std::string previousText = grid_->texts[size_t(index)];
  const ModelSlot previous = grid_->values[size_t(index)];
  if (p.kind == kParamNumber) {
    double value = kModelUnset;
    // An empty cell or "undefined" unsets the parameter, with no error.
    if (!typed.empty() && !EqualsNoCase(typed, "undefined")) {
      int usesTemperature = 0;
      // A value followed by its tolerances is the value; any other text
      // (an expression with blanks) is taken whole.
      std::string own;
      // "2 LOT=20%" is evaluated as "2", while the whole text is stored further down, so the
      // tolerance reaches the statement.
      if (!SplitTolerances(typed, own)) own = typed;
      // An illegal value changes nothing: the cell shows the former text again, and neither the
      // slot nor modelChanged_ is touched.
      if (EvaluateModelValue(own, &value, &usesTemperature)) {
        ReportMessage("dF", view_, "%s", ("Illegal value '" + typed + "' for " + p.name + ".").c_str());
        SetDlgItemText(id, grid_->Shown(index));
        return;
      }
    }
    grid_->values[size_t(index)].number = value;
  } else if (p.kind == kParamState) {
    std::string t = typed;
    std::erase(t, '"');
    // A state is its first letter in upper case, without quotes: "on" is stored as 'O', and an
    // empty cell as 0.
    grid_->values[size_t(index)].state = t.empty() ? 0 : char(std::toupper(static_cast<unsigned char>(t[0])));
  } else {
    std::string t = typed;
    std::erase(t, '"');
    // The slot owns its text, so the old one is freed before the pointer is replaced.
    std::free(grid_->values[size_t(index)].text);
    grid_->values[size_t(index)].text = DupModelText(t.c_str());
  }
  // "undefined" is not stored as a text, as it would end up in the .MODEL statement; Shown
  // produces the word from the unset value.
  grid_->texts[size_t(index)] = EqualsNoCase(typed, "undefined") ? std::string() : typed;
  modelChanged_ = true;
  SetSourceLine(nullptr);
  // A MOSFET level outside the family of the row shown: another parameter set.
  if ((modelType_ == kModelNMOS || modelType_ == kModelPMOS) && index == 0 && IsMosRow(grid_->row)) {
    // Entry 0 is the level of a MOSFET row. An unset level counts as 1, so clearing it on a BSIM
    // row also asks for a change of row.
    const int level = EqualsNoCase(typed, "undefined") || typed.empty() ? 1 : std::atoi(typed.c_str());
    // On kModelNMOS, going from level 1 to 3 keeps the row and asks nothing, while level 4 gives
    // kModelNMOS4 and leads to the question.
    const int familyRow = LevelRow(grid_->row, level);
    const int currentFamily = grid_->row;
    const bool sameFamily = familyRow == currentFamily;
    if (!sameFamily) {
      if (ReportMessage("dSE", view_, MB_YESNO | MB_ICONWARNING, 14064) != IDYES) {
        grid_->texts[size_t(index)] = previousText;
        grid_->values[size_t(index)] = previous;
        modelChanged_ = previousText != grid_->texts[size_t(index)];
        ShowGridCells();
        return;
      }
      // After Yes, a level without a row of its own (-1) keeps the present parameters and just
      // stores the typed level.
      if (familyRow >= 0) {
        // The new row has other parameters, so the old values are not carried over: the grid
        // starts from that row's defaults, and the typed level is put into entry 0. Take must run
        // before defaults is freed.
        auto fresh = std::make_unique<ModelGrid>();
        NetlistModelRecord defaults;
        defaults.AllocParameters(familyRow);
        defaults.FillDefaults(familyRow, 1);
        fresh->Take(defaults, familyRow);
        defaults.Free();
        fresh->texts[0] = typed;
        fresh->values[0].number = level;
        grid_ = std::move(fresh);
        modelChanged_ = true;
        ShowModelInGrid();
        modelChanged_ = true;
      }
    }
  }
  RunPlot();
}

void CAttributeDlg::OnIdealLossy(bool lossy) {
  if (!grid_ || grid_->row != kModelTRN) return;
  for (int cell = 0; cell < gridCells_.VisibleCells(); ++cell) {
    const int entry = gridCells_.EntryOfCell(cell);
    if (entry < 0) continue;
    // The test uses the parameter number, not the cell, so it stays right when the grid is
    // scrolled. Entries past 8 are disabled in both forms.
    const bool lossyCell = entry >= 4 && entry <= 8;
    EnableDlgItem(gridCells_.EditId(cell), lossy ? lossyCell : entry < 4);
  }
  // The chosen form decides which parameters WriteModelStatement keeps, so the choice alone counts
  // as an edit. Code that calls this merely to refresh the cells has to clear the flag, as
  // ShowModelInGrid does.
  modelChanged_ = true;
}

GridModelText CAttributeDlg::GridModel(bool zeroOffset) const {
  GridModelText out;
  if (!grid_ || modelName_.empty()) return out;
  out.row = grid_->row;
  // Entry 6 is the opamp's offset voltage; the count test makes sure it exists. The grid itself is
  // not changed, so the dialog goes on showing the real offset.
  if (zeroOffset && grid_->row == kModelOPA && grid_->Count() > 6) {
    // The plot of an opamp is drawn without its offset voltage.
    ModelGrid copy;
    copy.row = grid_->row;
    // This copies the text pointers, not the texts, so for a moment both objects refer to the same
    // memory. A return added before copy.row is set to -1 would let the destructor free the grid's
    // texts.
    copy.values = grid_->values;
    copy.texts = grid_->texts;
    // Both are set because the typed text would otherwise win over the number.
    copy.values[6].number = 0;
    copy.texts[6] = "0";
    out.statement = copy.Statement(modelName_, false);
    copy.row = -1;  // the text slots stay the grid's
    return out;
  }
  out.statement = grid_->Statement(modelName_, false);
  return out;
}

std::string CAttributeDlg::GridParamText(const char* name) const {
  if (!grid_) return {};
  const int index = FindModelParameter(grid_->row, name);
  if (index < 0 || index >= grid_->Count()) return {};
  const std::string shown = grid_->Shown(index);
  // The caller sees an unset parameter and an unknown name alike, as an empty string.
  return shown == "undefined" ? std::string() : shown;
}

// ------------------------------------------------------------ model names

void CAttributeDlg::FillModelList(int type, bool ioModel) {
  if (type < 0) return;
  // Searching the libraries can be slow, so the list is filled again just when the type or its
  // role (model or I/O model) differs from the last filling.
  if (type == listedType_ && (ioModel ? listFilledIO_ : listFilledModel_)) return;
  CControl* list = GetDlgItem(kAttrModelList);
  list->ResetContent();
  std::vector<std::string> names;
  if (PrepareCircuit()) {
    QuietNetlist quiet;
    // The circuit's own models come first, then the names from the libraries. PNP models are
    // offered for an LPNP part too, matching what LoadModel accepts.
    for (const ModelTableEntry& e : circuit_->modelTable.entries)
      if (e.row == type || (type == kModelLPNP && e.row == kModelPNP)) names.push_back(e.name);
    int error = 0;
    circuit_->SearchLibraries(type, "", kSearchModelNames, &error, nullptr, nullptr, &names);
  }
  ReleaseCircuit();
  for (const std::string& n : names)
    if (list->FindStringExact(n) < 0) list->AddString(n);
  listedType_ = type;
  listFilledIO_ = ioModel;
  listFilledModel_ = !ioModel;
  prepared_ = true;
}

void CAttributeDlg::SelectModelInList() {
  CControl* list = GetDlgItem(kAttrModelList);
  const Attribute* a = AttrAt(SelectedAttr());
  // With a model attribute selected, its text is looked up, which may be the I/O model; otherwise
  // the part's main model is. No match gives -1, which clears the selection.
  std::string name = a && IsModelAttr(*a) ? Trimmed(a->text) : Trimmed(working_.AttrText(modelAttr_));
  int at = -1;
  for (int i = 0; i < list->GetCount(); ++i)
    if (EqualsNoCase(list->GetItemText(i), name)) at = i;
  list->SetCurSel(at);
}

int CAttributeDlg::CheckModelName(int type) {
  const int id = type == kModelUIO ? kAttrIoModel : modelAttr_;
  const std::string text = Trimmed(working_.AttrText(id));
  if (!text.empty()) {
    // A nonzero result means the name is refused. The name is checked as typed, before symbols are
    // expanded, against an empty circuit made just for CheckLabel.
    NetlistCircuit scratch;
    return scratch.CheckLabel(Upper(text), 1, kLabelNodeCharacters | kLabelReport, -1) ? 1 : 0;
  }
  // An empty name is accepted where the part can do without a model; elsewhere it is reported and
  // refused.
  if (modelOptional_) return 0;
  ReportMessage("PE", this, 14061);
  return 1;
}

void CAttributeDlg::SetSourceLine(const std::string* file) {
  const std::string title = view_->GetTitle();
  char text[700];
  // No file, or a file that is the circuit itself by title or path, counts as the local text area.
  // The limit of 600 characters keeps a long path within the buffer: 33 for the words before it
  // plus 600 is below 700.
  if (file && !file->empty() && !EqualsNoCase(*file, title) && !EqualsNoCase(*file, view_->doc.path))
    std::snprintf(text, sizeof text, "Source:Global library located at %.600s", file->c_str());
  else
    std::snprintf(text, sizeof text, "Source:Local text area of %.600s", title.c_str());
  SetDlgItemText(kAttrSourceLine, text);
}

// ------------------------------------------------------------ help lines

std::string CAttributeDlg::AttributeHelp(int index) {
  const Attribute* a = AttrAt(index);
  if (!a) return {};
  // The row is null for a kind outside the table, so it must be tested before use.
  const ComponentKindRow* row = kind_ > 0 && kind_ < kComponentKindCount ? &ComponentKindTable[kind_] : nullptr;
  if (kind_ == kKindMacro && a->IsParam()) {
    // "Param:" is six characters long, so "Param:GAIN" is looked up as "GAIN", the form in which
    // ReadMacroParams stores the .HELP keywords.
    const std::string name = a->Name().substr(6);
    for (const auto& [keyword, text] : macroHelp_)
      if (EqualsNoCase(keyword, name)) return text;
    char text[300];
    std::snprintf(text, sizeof text, HelpText(19071).c_str(), a->Name().substr(6).c_str());
    return text;
  }
  if (a->id == kAttrPart) {
    if (kind_ == kKindTie) return HelpText(19069);
    if (kind_ == kKindBlank) return "Text";
    // Kinds without a letter get the short text, since the long one builds its advice and its
    // example from the letter: with 'R' it ends in "Example: R1".
    if (!row || !row->letter || row->letter == ' ') return "Part name:";
    char text[300];
    std::snprintf(text, sizeof text,
                  "Description: This is the part name. For SPICE compatibility start name with '%c'\nSyntax: "
                  "<name>\nExample: %c1",
                  row->letter, row->letter);
    return text;
  }
  if (a->id == kAttrFile && kind_ == kKindMacro) {
    char text[400];
    std::snprintf(text, sizeof text, HelpText(19013).c_str(), a->text.c_str());
    return text;
  }
  // Ids go first and names after, so an attribute the kind itself defines gets that kind's help.
  // Without a text of its own here, the string is 19100 plus the attribute's id.
  if (a->id && ComponentTypeHasAttr(kind_, a->id)) {
    // The help the kind gives its own attributes.
    switch (a->id) {
      case kAttrModel:
      case kAttrTimingModel: return HelpText(modelOptional_ ? 19002 : 19001);
      case kAttrValue:
        switch (kind_) {
          case kKindResistor: return HelpText(19040);
          case kKindCapacitor: return HelpText(19062);
          case kKindInductor: return HelpText(19064);
          case kKindISpice: case kKindVSpiceSource: return HelpText(19050);
          default: return HelpText(19063);
        }
      default: return HelpText(UINT(19100 + a->id));
    }
  }
  const std::string name = a->Name();
  static const std::pair<const char*, UINT> kNamed[] = {{"PACKAGE", 19053}, {"GATE", 19054}, {"COMPNAME", 19055},
                                                        {"SLIDER_MIN", 19057}, {"SLIDER_MAX", 19058},
                                                        {"POWER", 19060}, {"COST", 19061}};
  for (const auto& [n, id] : kNamed)
    if (EqualsNoCase(name, n)) return HelpText(id);
  return {};
}

std::string CAttributeDlg::HelpLine(CWnd* control, int attributeUnderCursor) {
  if (!control) return {};
  const UINT id = control->GetDlgCtrlID();
  // The grid's labels count as cells too, but their ids lie below the first edit's, and they show
  // no help.
  if (gridCells_.CellOfId(id) >= 0 && id < kAttrGridEditFirst) return {};
  if (sourceMode_ && id >= kAttrParamEditFirst && id < kAttrParamEditFirst + kSourceParamSlots) {
    const int format = GetDlgItem(kAttrFormatCombo)->GetCurSel();
    if (format > 0) {
      const int help = SourceParamHelpId(format, int(id - kAttrParamEditFirst), kind_ == kKindISpice);
      return help ? HelpText(UINT(help)) : std::string();
    }
  }
  // The attribute under the mouse goes before the selected one; the default of -1 means the mouse
  // is not over any.
  if (id == kAttrList) return AttributeHelp(attributeUnderCursor >= 0 ? attributeUnderCursor : SelectedAttr());
  if (id >= kAttrGridEditFirst && gridCells_.CellOfId(id) >= 0 && grid_) {
    const int index = gridCells_.EntryOfCell(gridCells_.CellOfId(id));
    if (index >= 0 && index < grid_->Count()) {
      char name[32];
      GetModelParamName(name, grid_->row, index);
      // Help strings follow the order of the parameters, so entry 3 has firstHelpText + 3. A type
      // with 0 there shows the name and the general text.
      const int help = ModelType(grid_->row).firstHelpText;
      return std::string(name) + ":" + (help ? HelpText(UINT(help + index)) : std::string()) +
             "\nThese are the model parameters. Editing makes the parameters local to this circuit and saves them as "
             "a model statement in the text area.";
    }
  }
  if (id == kAttrTextEdit) {
    const std::string kindName =
        kind_ > 0 && kind_ < kComponentKindCount ? Lower(ComponentKindTable[kind_].name) : std::string();
    char text[400];
    std::snprintf(text, sizeof text, HelpText(3039).c_str(), kindName.c_str(), kindName.c_str());
    return text;
  }
  return FormatPromptText(id);
}

// ------------------------------------------------------------ source fields

void CAttributeDlg::FillSourceFields(bool reportErrors) {
  if (!sourceMode_) return;
  // Setting the fields can send change notifications; while filling_ is set, BuildSourceValue
  // ignores them. Otherwise the first field set would rebuild the value from the others, which
  // still hold old text.
  filling_ = true;
  const std::string value = working_.AttrText(kAttrValue);
  const SourceFields f = SplitSourceValue(value);
  if (reportErrors) {
    // The record and the scratch circuit are thrown away; the parse is run for its messages, and
    // the fields are filled from SplitSourceValue either way.
    NetlistCircuit scratch;
    scratch.title = view_->GetTitle();
    SpiceSourceRecord record;
    ParseSourceValueText(&record, Upper(value), true, &scratch, -1);
  }
  SetDlgItemText(kAttrDc, f.dc);
  SetDlgItemText(kAttrAcMagnitude, f.acMagnitude);
  SetDlgItemText(kAttrAcPhase, f.acPhase);
  GetDlgItem(kAttrFormatCombo)->SetCurSel(f.format);
  for (int slot = 0; slot < kSourceParamSlots; ++slot)
    SetDlgItemText(kAttrParamEditFirst + UINT(slot), f.params[size_t(slot)]);
  SetDlgItemText(kAttrPwl, f.pwl);
  // This reads the format back from the combo, so it has to come after SetCurSel.
  LabelSourceParams();
  filling_ = false;
}

void CAttributeDlg::LabelSourceParams() {
  // A combo without a selection returns -1, which is treated as format 0. A slot without a label
  // in this format is hidden together with its edit, but its text stays.
  const int format = std::max(GetDlgItem(kAttrFormatCombo)->GetCurSel(), 0);
  const bool current = kind_ == kKindISpice;
  for (int slot = 0; slot < kSourceParamSlots; ++slot) {
    const std::string label = SourceParamLabel(format, slot, current);
    SetDlgItemText(kAttrParamLabelFirst + UINT(slot), label);
    ShowDlgItem(kAttrParamLabelFirst + UINT(slot), !label.empty());
    ShowDlgItem(kAttrParamEditFirst + UINT(slot), !label.empty());
  }
  ShowDlgItem(kAttrPwl, format == kFormatPwl);
}

void CAttributeDlg::PlaceSourceParams() { LabelSourceParams(); }

void CAttributeDlg::BuildSourceValue() {
  if (!sourceMode_ || filling_) return;
  SourceFields f;
  f.dc = Trimmed(GetDlgItemText(kAttrDc));
  f.acMagnitude = Trimmed(GetDlgItemText(kAttrAcMagnitude));
  f.acPhase = Trimmed(GetDlgItemText(kAttrAcPhase));
  f.format = std::max(GetDlgItem(kAttrFormatCombo)->GetCurSel(), 0);
  for (int slot = 0; slot < kSourceParamSlots; ++slot)
    f.params[size_t(slot)] = Trimmed(GetDlgItemText(kAttrParamEditFirst + UINT(slot)));
  f.pwl = GetDlgItemText(kAttrPwl);
  const std::string value = JoinSourceValue(f);
  // An unchanged value stops here, which avoids refilling the attribute list on each notification.
  if (value == working_.AttrText(kAttrValue)) return;
  working_.SetAttr(kAttrValue, value);
  FillAttrList();
  // The value box shows the selected attribute, so it is updated just when that is the value;
  // otherwise another attribute's text would be overwritten.
  if (const Attribute* a = AttrAt(SelectedAttr()); a && a->id == kAttrValue)
    GetDlgItem(kAttrValueCombo)->SetWindowText(value);
}

// ------------------------------------------------------ macro parameters

void CAttributeDlg::ReadMacroParams() {
  if (kind_ != kKindMacro) return;
  macroHelp_.clear();
  std::string name = Trimmed(working_.AttrText(kAttrFile));
  // The file attribute may carry something in parentheses after the name: "amp(2)" is looked up as
  // "amp".
  name = Trimmed(name.substr(0, name.find('(')));
  const std::string path = name.empty() ? std::string() : FindMacroFile(name, view_->doc.path);
  // A file that cannot be read leaves the part's parameters as they are.
  if (path.empty()) {
    SetDlgItemText(kAttrSourceLine, "File not found.");
    return;
  }
  SetDlgItemText(kAttrSourceLine, path);
  CircuitDocument macro;
  // A nonzero result means the file could not be loaded. Returning here, before any attribute is
  // marked, keeps the parameters the part has.
  if (LoadCircuitFile(macro, path, kLoadHidden | kLoadSilent)) return;
  // .HELP name "text" of its text area and its texts.
  std::vector<std::string> statements = SplitLines(macro.textArea);
  for (const auto& t : macro.gridTexts) statements.push_back(t->text);
  for (const std::string& line : statements) {
    const std::string t = Trimmed(line);
    // Six characters is ".HELP" plus the blank after it, which makes t[5] valid to read.
    if (t.size() < 6 || !EqualsNoCase(t.substr(0, 5), ".HELP") || !std::isspace(static_cast<unsigned char>(t[5]))) continue;
    std::string rest = Trimmed(t.substr(5));
    const size_t blank = rest.find_first_of(" \t");
    const std::string keyword = rest.substr(0, blank);
    std::string text = blank == std::string::npos ? std::string() : Trimmed(rest.substr(blank));
    // The text runs up to the second quote: for "Gain" in quotes that quote is at 5, so four
    // characters are taken from 1. Without a closing quote the rest of the line is kept.
    if (text.size() >= 2 && text.front() == '"') text = text.substr(1, text.find('"', 1) - 1);
    macroHelp_.push_back({keyword, text});
  }
  // Every declared parameter keeps its value or takes its default; the
  // ones the file no longer declares go.
  for (Attribute& a : working_.attributes)
    if (a.IsParam()) a.flags |= kAttrTemporary;
  // All parameters were marked above; those the file declares lose the mark, and those still
  // marked are erased after the loop. A value the user has set survives because an existing
  // attribute is unmarked, not rewritten.
  for (const auto& [parameter, value] : DeclaredMacroParameters(GetMacroParameterList(name, view_->doc.path))) {
    if (Attribute* a = working_.FindAttrByName("Param:" + parameter)) {
      a->flags &= uint16_t(~kAttrTemporary);
    } else {
      Attribute added;
      added.SetName("Param:" + parameter);
      added.text = value;
      added.font = DefaultFontSpec();
      working_.attributes.push_back(added);
    }
  }
  std::erase_if(working_.attributes, [](const Attribute& a) { return a.IsParam() && (a.flags & kAttrTemporary); });
  // Attributes were added and erased, so the positions shown in the list no longer match and it
  // has to be filled again.
  FillAttrList();
}

// ------------------------------------------------------ .define and .SUBCKT

void CAttributeDlg::ShowPartText(bool reset) {
  if (reset) textModified_ = false;
  std::string text;
  std::vector<std::string> lines = SplitLines(TextArea());
  if (kind_ == kKindStim) {
    // COMMAND is either the stimulus command itself, kept as the user typed
    // it, or the name of a .define that holds it, shown below for editing:
    // upper case, with a "_" before a name that does not begin with a
    // letter or "_". An empty COMMAND stays empty (a stimulus without
    // statements runs).
    const std::string command = Trimmed(working_.AttrText(kAttrCommand));
    if (!NamesADefine(command)) {
      // textFilling_ is set around each write the program makes to the edit, to tell it from
      // typing.
      textFilling_ = true;
      SetDlgItemText(kAttrTextEdit, command.empty() ? ".define " : "");
      textFilling_ = false;
      SetSourceLine(nullptr);
      return;
    }
    std::string name = Upper(command);
    // Reading name[0] is valid because NamesADefine has refused an empty command. "1clk" becomes
    // "_1CLK", which is also written back to the attribute so that WritePartText looks for the
    // same name.
    if (!(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) name = "_" + name;
    if (working_.AttrText(kAttrCommand) != name) {
      working_.SetAttr(kAttrCommand, name);
      FillAttrList();
    }
    int count = 0;
    const int at = FindStatement(lines, ".DEFINE", name, &count);
    if (at >= 0) {
      for (int i = at; i < at + count; ++i) text += lines[size_t(i)] + "\r\n";
      SetSourceLine(nullptr);
    } else {
      for (const auto& t : view_->doc.gridTexts) {
        std::vector<std::string> own = SplitLines(t->text);
        // A schematic text counts if the .define is its first line; it is then shown whole.
        if (FindStatement(own, ".DEFINE", name, nullptr) == 0) text = t->text;
      }
      if (text.empty()) {
        // No definition yet: the user gets a beginning to complete, and WritePartText appends it
        // to the text area.
        text = ".define " + name;
        SetSourceLine(nullptr);
      }
    }
  } else if (kind_ == kKindSubckt) {
    std::string name = Trimmed(working_.AttrText(kAttrName));
    if (name.empty()) name = "Name";
    int count = 0;
    const int at = FindStatement(lines, ".SUBCKT", name, &count);
    if (at >= 0) {
      for (int i = at; i < at + count; ++i) text += lines[size_t(i)] + "\r\n";
    } else {
      // A new subcircuit starts from the symbol's pins in their order: AMP with pins IN and OUT
      // gives ".SUBCKT AMP IN OUT", then ".ENDS AMP". A part without a definition gets no pins.
      text = ".SUBCKT " + name + " ";
      if (working_.def)
        for (int pin = 0; pin < working_.def->PinCount(); ++pin) text += working_.def->GetPinName(pin) + " ";
      text += "\r\n.ENDS " + name;
    }
    SetSourceLine(nullptr);
  }
  textFilling_ = true;
  SetDlgItemText(kAttrTextEdit, text);
  textFilling_ = false;
}

void CAttributeDlg::WritePartText() {
  // A command typed into COMMAND, or none, has no .define behind it.
  if (kind_ == kKindStim && !NamesADefine(working_.AttrText(kAttrCommand))) return;
  // Call this for stimulus and subcircuit parts; any other kind would be handled as a .SUBCKT.
  std::string text = GetDlgItemText(kAttrTextEdit);
  std::vector<std::string> lines = SplitLines(TextArea());
  const std::vector<std::string> own = SplitLines(text);
  const char* keyword = kind_ == kKindStim ? ".DEFINE" : ".SUBCKT";
  // The block to replace is found by the part's attribute, not by the name inside the edited text.
  const std::string name =
      kind_ == kKindStim ? working_.AttrText(kAttrCommand) : Trimmed(working_.AttrText(kAttrName));
  int count = 0;
  const int at = FindStatement(lines, keyword, name, &count);
  // The whole old block goes, through its last "+" line or its .ENDS, and the edited lines take
  // its place, which keeps its position in the text area. With no such block they are added at the
  // end.
  if (at >= 0) {
    lines.erase(lines.begin() + at, lines.begin() + at + count);
    lines.insert(lines.begin() + at, own.begin(), own.end());
  } else {
    lines.insert(lines.end(), own.begin(), own.end());
  }
  SetTextArea(JoinLines(lines));
  // The edit and the text area now agree, so nothing is left to write.
  textModified_ = false;
}

}  // namespace kv
