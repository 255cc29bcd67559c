/*
 * Collects a caption, a text and an optional selection for a component or library, and shows them
 * in a single modeless dialog. ComponentInfoOf chooses a collector by the component's kind; each
 * returns an empty ComponentInfo when its source isn't found. ShowInfo copies the result into the
 * dialog, but only if OpenInfoWindow has created one before. The dialog is reached through one
 * static pointer, which is cleared when the window is destroyed.
 */
#include "libraries/component_info.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/macro_parameters.h"
#include "circuit/schematic_records.h"
#include "netlist/model_table.h"
#include "netlist/model_types.h"
#include "netlist/model_writers.h"
#include "netlist/netlist_circuit.h"
#include "ui/dialog_bases.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr size_t kSubcktShown = 5000;  // bytes of a library shown around a subcircuit

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Skips leading white space and compares a prefix. Only the text is converted to upper case, so
// `word` must be given in upper case.
bool StartsNoCase(const std::string& text, const char* word) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  for (size_t k = 0; word[k]; ++k, ++i)
    if (i >= text.size() || std::toupper(static_cast<unsigned char>(text[i])) != word[k]) return false;
  return true;
}

// A macro: its circuit's file, its parameter statement and the texts that
// name its pins.
ComponentInfo MacroInfo(const ComponentDef& def) {
  ComponentInfo info;
  const std::string path = FindMacroFile(def.Name, std::string());
  if (path.empty()) return info;
  CircuitDocument doc;
  if (LoadCircuitFile(doc, path, kLoadHidden | kLoadSilent | kLoadNoNumbering)) return info;
  info.caption = "Info: " + def.Name;
  info.text = "File: " + path;
  std::string parameters;
  // Takes the first matching line of the text area and stops. After a "\r\n" the next pass starts
  // at the "\n" and sees an empty line, which matches nothing.
  for (size_t at = 0; at < doc.textArea.size() && parameters.empty();) {
    size_t end = doc.textArea.find_first_of("\r\n", at);
    if (end == std::string::npos) end = doc.textArea.size();
    const std::string line = doc.textArea.substr(at, end - at);
    if (StartsNoCase(line, ".PARAMETERS")) parameters = line;
    at = end + 1;
  }
  // The grid texts are searched only if the text area had no such line; here the whole text is
  // taken, including any further lines.
  if (parameters.empty())
    for (auto& t : doc.gridTexts)
      if (StartsNoCase(t->text, ".PARAMETERS")) {
        parameters = t->text;
        break;
      }
  if (!parameters.empty()) info.text += "\r\n" + parameters;
  info.text += "\r\nPossible Pins (Grid text):\r\n";
  // Only grid texts with the flag bit are listed as possible pins.
  for (auto& t : doc.gridTexts)
    if (t->textBits & kTextIsFlag) info.text += "  " + t->text + "\r\n";
  return info;
}

// A subcircuit: the library's text around its .SUBCKT line.
ComponentInfo SubcktInfo(const ComponentDef& def) {
  const SubcktPlace place = FindSubcktInLibraries(Upper(def.Name));
  if (place.offset < 0) return {};
  return LibraryTextInfo(place.path, place.offset, "Info: " + place.path);
}

// A component that names its model: the model's statement.
ComponentInfo ModelInfo(const ComponentDef& def) {
  ComponentInfo info;
  const char* type = KindModelType(def.Kind);
  if (!type) return info;
  // The search runs in a throwaway circuit, so the entries it adds to the model table vanish when
  // this function returns.
  NetlistCircuit scratch;
  scratch.AddMasterLibraries();
  int error = 0;
  const int entry = scratch.SearchLibraries(FindModelType(type), Upper(def.Name), kSearchModel, &error);
  // The index is checked before use; with no usable entry the result stays empty, without a
  // caption.
  if (entry < 0 || size_t(entry) >= scratch.modelTable.entries.size()) return info;
  const ModelTableEntry& e = scratch.modelTable.entries[size_t(entry)];
  const std::string statement = ModelEntryText(scratch, entry);
  info.caption = "Info: " + def.Name;
  if (statement.empty()) info.text = "Error: out of memory.";
  else if (!def.Memo.empty()) info.text = "File:" + e.source + "\r\n\r\nMemo:" + def.Memo + "\r\n\r\n" + statement;
  else info.text = "File:" + e.source + "\r\n\r\n" + statement;
  return info;
}

class InfoDialog : public CDialog2 {
 public:
  InfoDialog() : CDialog2(kInfoDialog, nullptr, nullptr) {}
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kInfoClose && HIWORD(wParam) == BN_CLICKED) {
      OnClose();
      return true;
    }
    return CDialog2::OnCommand(wParam, lParam);
  }
  // Cancel, the Close button and CloseInfoWindow all go through OnClose, so there is one way to
  // end the window.
  void OnCancel() override { OnClose(); }
  void OnClose() override { OnModelessClose(); }
  void PostNcDestroy() override;
};

InfoDialog*& OpenWindow() {
  static InfoDialog* open = nullptr;
  return open;
}

// The object deletes itself here, so it must come from new and must not be used afterwards. The
// static pointer is cleared first, which lets OpenInfoWindow create a new window later.
void InfoDialog::PostNcDestroy() {
  if (OpenWindow() == this) OpenWindow() = nullptr;
  delete this;
}

}  // namespace

ComponentInfo LibraryTextInfo(const std::string& path, long position, const std::string& caption) {
  ComponentInfo info;
  // Binary mode keeps "\r\n" as two bytes, so `position` is a true byte offset. A file that can't
  // be opened reads as empty, and the range check below then returns an empty result.
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  if (position < 0 || size_t(position) >= bytes.size()) return info;
  const size_t at = size_t(position);
  // At most half of the text before the line, from a line's start.
  size_t from = at > kSubcktShown / 2 ? at - kSubcktShown / 2 : 0;
  while (from > 0 && bytes[from - 1] != '\n') ++from;
  info.caption = caption;
  info.text = bytes.substr(from, kSubcktShown);
  // The selection counts from the start of the cut text, not of the file. For position 10000 the
  // cut starts looking at 7500; if the next line begins at 7520, selectFrom is 2480.
  info.selectFrom = int(at - from);
  const size_t end = info.text.find_first_of("\r\n", at - from);
  // Without a line break after the statement, the selection runs to the end of the shown text.
  info.selectTo = int(end == std::string::npos ? info.text.size() : end);
  return info;
}

ComponentInfo ComponentInfoOf(const ComponentDef& def) {
  if (def.Kind == kKindMacro) return MacroInfo(def);
  if (def.Kind == kKindSubckt) return SubcktInfo(def);
  // Both conditions are needed: the kind must have a model type, and this component's mask must
  // say that its name is a model name. Other components give an empty result.
  if (KindModelType(def.Kind) && (def.Mask & kMaskNameToModel)) return ModelInfo(def);
  return {};
}

ComponentInfo LibraryInfoOf(const std::string& path, int componentCount) {
  ComponentInfo info;
  info.caption = "Info";
  info.text = "File: " + path + " \r\nComponent count:" + std::to_string(componentCount);
  return info;
}

bool OpenInfoWindow(CWnd* parent) {
  if (OpenWindow()) return true;
  auto* dialog = new InfoDialog;
  // Recorded before Create, so code that runs during creation already finds this window; a failed
  // Create takes it back.
  OpenWindow() = dialog;
  if (!dialog->Create(kInfoDialog, parent)) {
    OpenWindow() = nullptr;
    delete dialog;
    return false;
  }
  dialog->ShowWindow(SW_SHOW);
  return true;
}

bool IsInfoWindowOpen() { return OpenWindow() != nullptr; }

CWnd* InfoWindow() { return OpenWindow(); }

void ShowInfo(const ComponentInfo& info) {
  InfoDialog* d = OpenWindow();
  if (!d) return;
  d->SetWindowText(info.caption);
  d->SetDlgItemText(kInfoText, info.text);
  // The text is set before the selection because the offsets refer to the new text.
  if (CControl* edit = d->GetDlgItem(kInfoText); edit && info.selectFrom >= 0) {
    edit->SetEditSel(info.selectFrom, info.selectTo);
  }
}

void CloseInfoWindow() {
  if (InfoDialog* d = OpenWindow()) d->OnClose();
}

}  // namespace kv
