/*
 * Turns a circuit into a printed parts list, one row per group of interchangeable parts, with a
 * totals row at the end. RunBillOfMaterials drives it: the dialog loads and stores the shared
 * options, the circuit is prepared, and pointers to its items are gathered with their display
 * names. BillOfMaterialsText then groups those and lays out the columns. Its input points into the
 * document or a local item array, so the text must be finished before the build is released. After
 * that only strings are left to write to disk and open in a window.
 */
#include "schematic/bill_of_materials.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <set>

#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "core/c_locale.h"
#include "core/file_paths.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/pending_error.h"
#include "core/value_lists.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/schematic_build.h"
#include "netlist/symbol_table.h"
#include "platform/paths.h"
#include "ui/circuit_text_view.h"
#include "ui/dialog_bases.h"
#include "ui/document_frames.h"
#include "ui/file_dialogs.h"
#include "ui/page_text.h"
#include "ui/text_window.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

// Column and extra controls are addressed as first id plus index, so each run must stay
// consecutive; 1470 up to 1477 leaves room for seven column boxes.
enum BomControl : UINT {
  kBomDialog = 276, kBomFile = 1380, kBomBrowse = 1363, kBomExpand = 1445, kBomFirstColumn = 1470,
  kBomFirstExtra = 1477, kBomFilter = 10118,
};
// Doubles as a list entry and as the stored option value for an unused extra column; ExtraOn
// treats it like an empty name.
constexpr const char* kNone = "<none>";
constexpr int kExtraWidthLimit = 30;

std::string Format(const char* format, ...) KV_PRINTF(1, 2);
std::string Format(const char* format, ...) {
  // Holds one cell at a time. The parts list, which can grow long, is appended to the output
  // directly and does not pass through here.
  char buffer[2048];
  va_list args;
  va_start(args, format);
  FormatCV(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Never listed: shorts, grounds, jumpers, ties and blanks.
bool NeverListed(int kind) { return kind == kKindBlank || KindDefinitionType(kind) == kDefTypePinLetters; }

// A missing attribute reads as empty text, so in grouping it equals one that is present but blank,
// and AmountOf counts it as 0.
std::string AttrTextByName(const SchematicItem& part, const std::string& name) {
  const Attribute* a = part.FindAttrByName(name);
  return a ? a->text : std::string();
}

// A power or cost: a number with a scale suffix, else an expression; 0
// when it is neither.
double AmountOf(const std::string& text) {
  if (text.find_first_not_of(" \t") == std::string::npos) return 0.0;
  int code = 0;
  const double v = EvaluateValue(text.c_str(), &code);
  return code ? 0.0 : v;
}

bool ExtraOn(const std::string& name) { return !name.empty() && name != kNone; }

// Edits the shared BomOptions in place: OnInitDialog copies them to the controls and OnOK copies
// them back. The file path is not an option, so the caller reads it from the public member after
// DoModal.
class CBillOfMaterialsDlg : public CDialog2 {
 public:
  CBillOfMaterialsDlg(CWnd* parent, std::string path, std::vector<std::string> attributes)
      : CDialog2(kBomDialog, nullptr, parent), path(std::move(path)), attributes_(std::move(attributes)) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    BomOptions& o = GetBomOptions();
    // Expansion is reset each time the dialog opens, even if it is then cancelled, while the
    // columns and extras keep their last accepted values.
    o.expand = false;
    GetDlgItem(kBomFile)->LimitText(260);
    SetDlgItemText(kBomFile, path);
    CheckDlgButton(kBomExpand, 0);
    for (int c = 0; c < kBomColumnCount; ++c) CheckDlgButton(kBomFirstColumn + UINT(c), o.columns[size_t(c)] ? 1 : 0);
    for (int e = 0; e < 3; ++e) {
      CControl* list = GetDlgItem(kBomFirstExtra + UINT(e));
      list->AddString(kNone);
      for (const std::string& a : attributes_) list->AddString(a);
      // An extra chosen for another circuit may not exist among these attributes; the lookup then
      // gives -1 and entry 0 is selected, which OnOK stores in place of the old name.
      const int at = ExtraOn(o.extra[size_t(e)]) ? list->FindStringExact(o.extra[size_t(e)]) : -1;
      list->SetCurSel(at >= 0 ? at : 0);
    }
    return true;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kBomBrowse && HIWORD(wParam) == BN_CLICKED) {
      std::string name = GetDlgItemText(kBomFile);
      if (FileSaveDialog(this, nullptr, name, kBomFilter, nullptr, nullptr)) SetDlgItemText(kBomFile, name);
      return true;
    }
    return CDialog2::OnCommand(wParam, lParam);
  }
  void OnOK() override {
    BomOptions& o = GetBomOptions();
    path = GetDlgItemText(kBomFile);
    o.expand = IsDlgButtonChecked(kBomExpand) != 0;
    for (int c = 0; c < kBomColumnCount; ++c) o.columns[size_t(c)] = IsDlgButtonChecked(kBomFirstColumn + UINT(c)) != 0;
    for (int e = 0; e < 3; ++e) {
      CControl* list = GetDlgItem(kBomFirstExtra + UINT(e));
      o.extra[size_t(e)] = list->GetCurSel() >= 0 ? list->GetItemText(list->GetCurSel()) : std::string(kNone);
    }
    CDialog2::OnOK();
  }
  std::string path;

 private:
  std::vector<std::string> attributes_;
};

}  // namespace

BomOptions& GetBomOptions() {
  // One object for the whole program, so the choices last from one run to the next.
  static BomOptions options;
  return options;
}

// Picks the attribute that tells parts of one kind apart. A part with no definition gets kind 0,
// hence no table row, and falls through to kAttrValue.
int BomValueAttribute(const SchematicItem& part) {
  const int kind = part.def ? part.def->Kind : 0;
  if (kind == kKindMacro) return kAttrFile;
  if (kind == kKindSubckt) return kAttrName;
  const ComponentKindRow* row = kind > 0 && kind < kComponentKindCount ? &ComponentKindTable[kind] : nullptr;
  int id = kAttrModel;
  if (!row || !KindModelType(kind) || (row->digitalFlags & 0x1000000)) id = kAttrValue;
  else if (row->pinClass == 1) id = kAttrTimingModel;
  // When the part lacks the preferred attribute, the first nonzero of the row's two leading
  // attributes is used. The const_cast is there because the lookup is not a const method.
  if (!const_cast<SchematicItem&>(part).FindAttr(id) && row) id = row->attributes[0] ? row->attributes[0] : row->attributes[1];
  return id;
}

std::string BillOfMaterialsText(const std::vector<BomPart>& parts, const BomOptions& options,
                                const std::string& fileName, const std::string& company, const std::string& user,
                                const std::string& dateTime) {
  const auto& on = options.columns;
  // The extra columns: each as wide as its name or its widest text, at most 30.
  std::array<int, 3> width{};
  // A width of 0 marks an unused extra, and the later loops test just that. A 9-letter name whose
  // longest text has 12 characters gives 12; a 45-character text gives 30.
  for (size_t e = 0; e < 3; ++e) {
    if (!ExtraOn(options.extra[e])) continue;
    width[e] = int(options.extra[e].size());
    for (const BomPart& p : parts) width[e] = std::max(width[e], int(AttrTextByName(*p.item, options.extra[e]).size()));
    width[e] = std::min(width[e], kExtraWidthLimit);
  }
  std::string out = "Bill of Materials\n";
  out += fileName + " " + company + " " + user + "\n";
  if (!dateTime.empty()) out += dateTime + "\n";
  out += "\n";
  out += Format("%5s ", "Item");
  static const char* const kHeads[] = {"Type", "Value", "Qnt", "Power", "Unit Cost", "Cost"};
  // Stops short of kBomParts because the parts column has no fixed width and must come last, after
  // the extras.
  for (int c = 0; c < kBomParts; ++c)
    if (on[size_t(c)]) out += Format(c < 2 ? "%15s " : "%10s ", kHeads[c]);
  for (size_t e = 0; e < 3; ++e)
    if (width[e]) out += Format("%*.*s ", width[e], width[e], options.extra[e].c_str());
  if (on[kBomParts]) out += "Parts ";
  out += "\n";
  // Where the parts column begins: its continuation lines are indented so.
  int indent = 6;
  // Must match the header and row formats, each width plus one space. With Type, Value, Qnt and
  // one 12-wide extra it is 6 + 16 + 16 + 11 + 13 = 62.
  for (int c = 0; c < kBomParts; ++c)
    if (on[size_t(c)]) indent += c < 2 ? 16 : 11;
  for (size_t e = 0; e < 3; ++e)
    if (width[e]) indent += width[e] + 1;

  std::vector<bool> listed(parts.size(), false);
  int item = 0, totalQuantity = 0;
  double totalPower = 0.0, totalCost = 0.0;
  // The caller has already matched the kind. Power is not compared, so members may differ in it,
  // but only extras that are shown can split a group: switching one off may merge rows.
  auto sameGroup = [&](const SchematicItem& a, const SchematicItem& b) {
    auto text = [](const SchematicItem& p, int id) { return const_cast<SchematicItem&>(p).AttrText(id); };
    if (!EqualsNoCase(text(a, BomValueAttribute(a)), text(b, BomValueAttribute(b)))) return false;
    if (!EqualsNoCase(AttrTextByName(a, "COST"), AttrTextByName(b, "COST"))) return false;
    for (size_t e = 0; e < 3; ++e)
      if (width[e] && !EqualsNoCase(AttrTextByName(a, options.extra[e]), AttrTextByName(b, options.extra[e])))
        return false;
    return true;
  };
  // Rows come out in kind table order, and within a kind by the first appearance of each group.
  for (int kind = 1; kind < kComponentKindCount; ++kind) {
    if (NeverListed(kind)) continue;
    for (size_t first = 0; first < parts.size(); ++first) {
      const SchematicItem& head = *parts[first].item;
      if (listed[first] || !head.def || head.def->Kind != kind) continue;
      std::string names;
      int quantity = 0;
      double power = 0.0, cost = 0.0, unitCost = 0.0;
      // Starts at the head itself, which matches itself, so a group has at least one member.
      for (size_t k = first; k < parts.size(); ++k) {
        const SchematicItem& member = *parts[k].item;
        if (listed[k] || !member.def || member.def->Kind != kind || !sameGroup(head, member)) continue;
        if (quantity) {
          names += ",";
          // Tested before the name is added, so the eleventh name opens a new line: 23 parts give
          // lines of 10, 10 and 3.
          if (quantity % 10 == 0) names += "\n" + std::string(size_t(indent), ' ');
        }
        names += parts[k].name;
        listed[k] = true;
        ++quantity;
        power += AmountOf(AttrTextByName(member, "POWER"));
        // Overwritten by each member, which is harmless as sameGroup has required equal COST
        // texts; the group cost is still summed part by part.
        unitCost = AmountOf(AttrTextByName(member, "COST"));
        cost += unitCost;
      }
      out += Format("%5d ", ++item);
      const std::string value = const_cast<SchematicItem&>(head).AttrText(BomValueAttribute(head));
      if (on[kBomType]) out += Format("%15s ", ComponentKindTable[kind].name);
      if (on[kBomValue]) out += Format("%15.15s ", value.c_str());
      if (on[kBomQuantity]) out += Format("%10d ", quantity);
      if (on[kBomPower]) out += Format("%10.2g ", power);
      if (on[kBomUnitCost]) out += Format("%10.4f ", unitCost);
      if (on[kBomCost]) out += Format("%10.4f ", cost);
      for (size_t e = 0; e < 3; ++e)
        if (width[e]) out += Format("%*.*s ", width[e], width[e], AttrTextByName(head, options.extra[e]).c_str());
      if (on[kBomParts]) out += names;
      out += "\n";
      totalQuantity += quantity;
      totalPower += power;
      totalCost += cost;
    }
  }
  // Six characters, as wide as the item column. Columns without a total are padded with blanks to
  // keep the sums under their headings.
  out += "\nTotal ";
  if (on[kBomType]) out += Format("%16s", "");
  if (on[kBomValue]) out += Format("%16s", "");
  if (on[kBomQuantity]) out += Format("%10d ", totalQuantity);
  if (on[kBomPower]) out += Format("%10.2g ", totalPower);
  if (on[kBomUnitCost]) out += Format("%11s", "");
  if (on[kBomCost]) out += Format("%10.4f ", totalCost);
  out += "\n";
  return out;
}

// A null doc means a text circuit: the title and source then come from the view, and the dialog
// offers no extra attributes.
void RunBillOfMaterials(CCTDraw* view, CircuitDocument* doc) {
  if (!view) return;
  const std::string title = doc ? doc->path : view->GetTitle();
  // The user's own attributes on the circuit's items, each name once.
  std::vector<std::string> attributes;
  if (doc)
    for (const auto& item : doc->items)
      for (const Attribute& a : item->attributes)
        if (a.id == 0 && !a.userName.empty() &&
            std::none_of(attributes.begin(), attributes.end(), [&](const std::string& n) { return n == a.userName; }))
          attributes.push_back(a.userName);
  std::string path = title;
  // A dot counts only after the last slash, so "v1.2/amp" becomes "v1.2/amp.bom" and not "v1.bom".
  const size_t slash = path.find_last_of("/\\"), dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  path += ".bom";
  CBillOfMaterialsDlg dialog(view, path, attributes);
  if (dialog.DoModal() != IDOK || dialog.path.empty()) return;
  const BomOptions& options = GetBomOptions();
  BeginWaitCursor();

  NetlistCircuit circuit;
  int prepared = 0;
  // Declared at this level because parts keeps pointers into it; it must be filled before they are
  // taken and not resized afterwards.
  std::vector<SchematicItem> textItems;  // a text circuit's parts
  std::vector<BomPart> parts;
  std::set<const SchematicItem*> hidden;
  if (doc) {
    prepared = PrepareSchematicCircuit(circuit, *doc, options.expand ? kPrepareExpand : 0);
  } else {
    prepared = PrepareCircuit(circuit, view->GetEditorText() ? view->GetEditorText() : "", title,
                              options.expand ? kPrepareExpand : 0);
  }
  // Nonzero means preparation failed. The build is still released, by the routine that pairs with
  // the one that prepared it, and the wait cursor is ended.
  if (prepared) {
    if (doc) ReleaseSchematicBuild(circuit, *doc);
    else ReleaseBuild(circuit);
    EndWaitCursor();
    return;
  }
  if (doc) {
    for (const auto& item : doc->items) {
      if (item->kind != kItemPart || !item->def) continue;
      const int kind = item->def->Kind;
      if (options.expand && (kind == kKindMacro || kind == kKindSubckt)) continue;  // their parts instead
      parts.push_back({item.get(), item->AttrText(kAttrPart)});
    }
    if (options.expand) {
      // The parts inside the macros and subcircuits, by their qualified names.
      circuit.MakeSchematicItems(textItems, nullptr);
      // Items and circuit.parts are read by the same index. Scope 1 is skipped since the document
      // loop above has already supplied the top level.
      for (size_t i = 0; i < textItems.size(); ++i)
        if (circuit.parts[i].scope > 1 && textItems[i].def)
          parts.push_back({&textItems[i], QualifyName(circuit.symbols, textItems[i].AttrText(kAttrPart), circuit.parts[i].scope)});
    }
  } else {
    circuit.MakeSchematicItems(textItems, nullptr);
    for (size_t i = 0; i < textItems.size(); ++i) {
      if (!textItems[i].def) continue;
      const int kind = textItems[i].def->Kind;
      // Expanded, the macro and subcircuit calls give way to their contents; otherwise the
      // contents are dropped and the calls stay.
      if (options.expand ? (kind == kKindMacro || kind == kKindSubckt) : circuit.parts[i].scope > 1) continue;
      parts.push_back({&textItems[i], QualifyName(circuit.symbols, textItems[i].AttrText(kAttrPart), circuit.parts[i].scope)});
    }
  }
  char date[200] = "";
  FormatDateTime(date, 0, int(sizeof date));
  const std::string fileName = title.substr(title.find_last_of("/\\") == std::string::npos ? 0 : title.find_last_of("/\\") + 1);
  const std::string text = BillOfMaterialsText(parts, options, fileName, GetProfileNames().company,
                                               GetProfileNames().user, date);
  if (doc) ReleaseSchematicBuild(circuit, *doc);
  else ReleaseBuild(circuit);
  EndWaitCursor();
  // A text file of the program: CR LF line ends.
  std::string lines;
  for (char c : text) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
  if (!WriteReportFile(dialog.path, lines)) return;
  int error = 0;
  OpenTextDocument(dialog.path, kOpenShow, &error);
}

}  // namespace kv
