// The Help and Info tools of the schematic window: a click in Help mode
// opens the help topic of what was clicked (a part's kind, a dot command),
// a click in Info mode opens what lies behind it: the file a part names,
// the statement of its model, subcircuit, macro or .define, the file a
// statement of a text names; a double click on a line of the text area in
// Info mode does the same for its statement.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "core/file_paths.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "netlist/binary_library.h"
#include "netlist/model_table.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/schematic_build.h"
#include "netlist/spice_text.h"
#include "platform/paths.h"
#include "schematic/box_commands.h"
#include "schematic/hit_test.h"
#include "schematic/object_model.h"
#include "schematic/schematic_view.h"
#include "ui/dialog_bases.h"
#include "ui/document_frames.h"
#include "ui/file_dialogs.h"
#include "ui/file_kinds.h"
#include "ui/text_window.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr int kKindPldFirst = 101, kKindPldLast = 112;

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string Unquoted(std::string s) {
  std::erase(s, '"');
  return Trim(s);
}
bool InAnalysis() { return GetUiState().analysis.currentAnalysis != -1; }

bool StartsWithWord(const std::string& upper, const char* word) {
  const size_t n = std::strlen(word);
  return upper.compare(0, n, word) == 0 && (upper.size() == n || std::isspace(static_cast<unsigned char>(upper[n])));
}

// The statements of the circuit as lines (a text area's or a file's).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  lines.push_back(line);
  return lines;
}

// The first line of a dot statement naming `name` ("KEYWORD name"), -1 none.
int FindStatementLine(const std::vector<std::string>& lines, const char* keyword, const std::string& name) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string u = Upper(Trim(lines[i]));
    if (!StartsWithWord(u, keyword)) continue;
    std::string rest = Trim(u.substr(std::strlen(keyword)));
    size_t end = 0;
    while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end])) && rest[end] != '(') ++end;
    if (rest.substr(0, end) == Upper(name)) return int(i);
  }
  return -1;
}

// Opens a file as a text document with a line selected (-1: none).
void OpenFileAtLine(const std::string& file, int line) {
  char path[kMaxPathText];
  std::snprintf(path, sizeof path, "%s", file.c_str());
  ResolveFileName(path, 1);
  int error = 0;
  if (CTxtFrame* frame = OpenTextDocument(path, kOpenShow, &error); frame && line >= 0) {
    frame->TextView()->textEditor.SetFocus();
    SelectSpiceStatement(frame->TextView(), line);
  }
}

// Shows a line of the schematic's own text area.
void ShowTextAreaLine(CCirDraw& view, int line) {
  if (view.TextPane() & kTextHidden) view.SetTextPane(view.TextPane() & ~kTextHidden, true);
  view.textEditor.SetFocus();
  SelectSpiceStatement(&view, line);
}

// Shows a text of the schematic selected on its page.
void ShowGridText(CCirDraw& view, GridText& text) {
  SelectAllOrNone(view.doc, kSelectItems | kSelectTexts, 0, 0);
  text.marks |= kMarkSelected;
  view.ShowFlag(text, view.ActivePane());
  view.Invalidate();
}

// Where a dot statement naming `name` stands: the text area, a schematic
// text, or nowhere. True when shown.
bool ShowOwnStatement(CCirDraw& view, const char* keyword, const std::string& name) {
  view.StoreTextArea();
  if (const int line = FindStatementLine(Lines(view.doc.textArea), keyword, name); line >= 0) {
    ShowTextAreaLine(view, line);
    return true;
  }
  for (auto& t : view.doc.gridTexts)
    if (FindStatementLine(Lines(t->text), keyword, name) == 0) {
      ShowGridText(view, *t);
      return true;
    }
  return false;
}

}  // namespace

// The subcircuit a call line names: its last word, upper case, after the
// line is cut at ";", " TEXT:" and " PARAMS:".
std::string LastWordOfSubcktCall(const std::string& line) {
  std::string s = Upper(line);
  for (char& c : s)
    if (c == '\t') c = ' ';
  for (const char* cut : {";", " TEXT:", " PARAMS:"})
    if (const size_t at = s.find(cut); at != std::string::npos) s.resize(at);
  s = Trim(s);
  const size_t blank = s.rfind(' ');
  return blank == std::string::npos ? std::string() : s.substr(blank + 1);
}

void CCirDraw::OnHelpClick(CPoint client, int pane) {
  (void)pane;
  const SchematicHit hit = HitTest(client, false, 0);
  HelpContextFn help = DialogHelpHook();
  if (!help) return;
  if (hit.item && hit.item->kind == kItemPart && hit.item->def) {
    const int kind = hit.item->def->Kind;
    if (kind > 0 && kind < kComponentKindCount && ComponentKindTable[kind].helpId)
      help(UINT(ComponentKindTable[kind].helpId));
  } else if (hit.text && !hit.text->text.empty() && hit.text->text[0] == '.') {
    // The help topic of the dot command the text begins with.
    int count = 0;
    const DotCommandRow* rows = DotCommandTable(&count);
    const std::string u = Upper(hit.text->text);
    for (int i = 0; i < count; ++i)
      if (StartsWithWord(u.substr(1), Upper(rows[i].name).c_str()) && rows[i].helpCode) {
        help(UINT(rows[i].helpCode));
        break;
      }
  }
}

void CCirDraw::OnInfoClick(CPoint client, int pane) {
  (void)pane;
  if (InAnalysis()) return;
  const SchematicHit hit = HitTest(client, false, 0);
  if (hit.text) {
    OpenReferencedFile(hit.text->text, false);
    return;
  }
  SchematicItem* part = hit.item;
  if (!part || part->kind != kItemPart || !part->def) return;
  const int kind = part->def->Kind;
  StoreTextArea();
  NetlistCircuit circuit;
  const bool prepared = PrepareCircuitForList(circuit, doc) == 0;
  auto expanded = [&](int id) {
    std::string text = Unquoted(part->AttrText(id));
    std::string out;
    if (prepared && !circuit.symbols.ExpandText(out, 1, text, false) && !EqualsNoCase(Trim(out), text)) text = Trim(out);
    return text;
  };
  switch (kind) {
    case kKindUserSource:
    case kKindFstim:
    case kKindSParameterPort: {
      std::string file = expanded(kAttrFile);
      if (file.empty()) return;
      if (kind == kKindUserSource) {
        const size_t slash = file.find_last_of("/\\"), dot = file.rfind('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) file.resize(dot);
        file += ".USR";
      }
      char path[kMaxPathText];
      std::snprintf(path, sizeof path, "%s", file.c_str());
      ResolveFileName(path, 0);
      int error = 0;
      OpenTextDocument(path, kOpenShow, &error);
      return;
    }
    case kKindMacro: {
      std::string name = expanded(kAttrFile);
      name = Trim(name.substr(0, name.find('(')));
      char path[kMaxPathText];
      std::snprintf(path, sizeof path, "%s", name.c_str());
      if (ResolveFileName(path, 0) == 0 && OpenFileOfKind(path, kDocCircuit)) return;
      // No file: a .MACRO statement of the circuit, or of a library.
      if (ShowOwnStatement(*this, ".MACRO", name)) return;
      if (prepared) {
        int error = 0;
        std::string library;
        long position = 0;
        if (circuit.SearchLibraries(-1, Upper(name), kSearchMacro, &error, &library, &position) >= 0 || !library.empty()) {
          OpenFileAtLine(library, -1);
          return;
        }
      }
      SetErrorFileName(name.c_str());
      ReportMessage("PE", this, 16002);
      return;
    }
    case kKindSubckt: {
      const std::string name = expanded(kAttrName);
      if (ShowOwnStatement(*this, ".SUBCKT", name)) return;
      if (prepared) {
        int error = 0;
        std::string library;
        if (circuit.SearchLibraries(-1, Upper(name), kSearchSubckt, &error, &library) >= 0 || !library.empty()) {
          OpenFileAtLine(library, -1);
        }
      }
      return;
    }
    case kKindStim:
    case kKindLogicExp:
    case kKindPinDly:
    case kKindConstraint: {
      const int id = kind == kKindStim ? kAttrCommand : kind == kKindLogicExp ? kAttrLogic
                     : kind == kKindPinDly ? kAttrPinDelay : kAttrConstraint;
      ShowOwnStatement(*this, ".DEFINE", Trim(part->AttrText(id)));
      return;
    }
    default:
      break;
  }
  if (kind >= kKindPldFirst && kind <= kKindPldLast) {
    const std::string file = expanded(kAttrFile);
    if (!file.empty()) {
      char path[kMaxPathText];
      std::snprintf(path, sizeof path, "%s", file.c_str());
      ResolveFileName(path, 0);
      int error = 0;
      OpenTextDocument(path, kOpenShow, &error);
    } else {
      ShowOwnStatement(*this, ".DEFINE", Trim(part->AttrText(kAttrData)));
    }
    return;
  }
  // Every other kind: the statement of its model, or its attribute dialog
  // when it has none.
  const char* typeName = KindModelType(kind);
  const std::string model = expanded(ComponentKindTable[kind].pinClass == 1 ? kAttrTimingModel : kAttrModel);
  if (prepared && typeName && !model.empty()) {
    int error = 0;
    const int entry = circuit.FindOrLoadModel(FindModelType(typeName), 1, Upper(model), &error);
    if (entry >= 0) {
      const ModelTableEntry& e = circuit.modelTable.entries[size_t(entry)];
      if (e.sourceKind == kModelFromCircuitText) ShowTextAreaLine(*this, int(e.owner));
      else if (e.sourceKind == kModelFromSchematicText && e.owner >= 0 && size_t(e.owner) < doc.gridTexts.size())
        ShowGridText(*this, *doc.gridTexts[size_t(e.owner)]);
      else if (e.sourceKind == kModelFromBinaryLibrary) ShowLibraryModel(e.source, e.EffectiveRow(), e.name);
      else OpenFileAtLine(e.source, e.sourceKind == kModelFromTextFile ? int(e.owner) : -1);
      return;
    }
  }
  if (kind != kKindGround && kind != kKindJumper) EditAttributes(part, nullptr, 1, false);
}

void CCirDraw::OpenReferencedFile(const std::string& text, bool fromTextArea) {
  if (InAnalysis()) return;
  StoreTextArea();
  NetlistCircuit circuit;
  if (PrepareCircuitForList(circuit, doc) != 0) return;
  std::string line;
  if (circuit.symbols.ExpandText(line, 1, text, false)) line = text;
  line = Trim(line);
  const std::string u = Upper(line);
  if (fromTextArea && !u.empty() && u[0] == 'X') {
    // A subcircuit call: the definition its last word names.
    const std::string name = LastWordOfSubcktCall(line);
    int error = 0;
    std::string library;
    if (!name.empty() && (circuit.SearchLibraries(-1, name, kSearchSubckt, &error, &library) >= 0 || !library.empty()))
      OpenFileAtLine(library, -1);
    return;
  }
  if (u.empty() || u[0] != '.') return;
  auto fileAfter = [&](size_t keyword) { return Unquoted(line.substr(std::min(keyword, line.size()))); };
  if (StartsWithWord(u, ".LIB") || StartsWithWord(u, ".LIBRARY")) {
    std::string name = fileAfter(StartsWithWord(u, ".LIB") ? 4 : 8);
    const std::string path = MakeLibraryFileName(name.empty() ? "NOM.LIB" : name);
    // A binary model library opens in its own window.
    if (ProbeLibraryFile(path)) ShowLibraryModel(path, -1, std::string());
    else OpenFileAtLine(path, -1);
  } else if (StartsWithWord(u, ".INCLUDE") || StartsWithWord(u, ".INC")) {
    OpenFileAtLine(fileAfter(StartsWithWord(u, ".INC") ? 4 : 8), -1);
  } else if (StartsWithWord(u, ".MACRO")) {
    std::istringstream words(line);
    std::string keyword, name, file;
    words >> keyword >> name >> file;
    file = Trim(file.substr(0, file.find('(')));
    char path[kMaxPathText];
    std::snprintf(path, sizeof path, "%s", file.c_str());
    if (ResolveFileName(path, 0) == 0) OpenFileOfKind(path, kDocCircuit);
  }
}

void CCirDraw::ShowInfoForLine(int line) {
  StoreTextArea();
  const std::vector<std::string> lines = Lines(doc.textArea);
  if (line < 0 || size_t(line) >= lines.size()) return;
  // The statement's first line: back over the continuation lines.
  while (line > 0 && !lines[size_t(line)].empty() && lines[size_t(line)][0] == '+') --line;
  std::string text = lines[size_t(line)].substr(0, 399);
  text = text.substr(0, text.find(';'));
  OpenReferencedFile(text, true);
}

}  // namespace kv
