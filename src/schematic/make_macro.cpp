// Edit > Box > Make Macro (Ctrl+M): the boxed part of a page becomes a macro
// circuit of its own (saved as .MAC or .CIR), a "Macro" definition in the
// library Macro.cmp drawn as an automatic box with pin stubs, and one part
// of it in the place of what was boxed. Any failure restores the circuit.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "circuit/circuit_file.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/shape.h"
#include "core/file_paths.h"
#include "core/messages.h"
#include "core/run_memory.h"
#include "core/value_lists.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/win_app.h"
#include "platform/wnd.h"
#include "schematic/box_commands.h"
#include "schematic/extents.h"
#include "schematic/make_macro.h"
#include "schematic/schematic_view.h"
#include "ui/dialog_bases.h"
#include "ui/document_frames.h"
#include "ui/file_dialogs.h"
#include "ui/file_kinds.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

enum MakeMacroControl : UINT {
  kMakeMacroDialog = 17224, kMakeMacroFile = 10, kMakeMacroBrowse = 17225, kPinNameDialog = 17226, kPinNameList = 100,
};
enum MakeMacroMessage : int {
  kMsgWireOnBoxEdge = 12501, kMsgMacroNameInLibrary = 12502, kMsgBoxTooSmall = 12505, kMsgMacroIsSource = 12516,
  kMsgMacroFileExists = 13655,
};
constexpr int kSilentEnd = 15055;  // ends the command without a message
constexpr const char* kMacroLibrary = "Macro.cmp";

// An index of -1 means that no analysis is current; OnMakeMacro refuses to run otherwise.
bool InAnalysis() { return GetUiState().analysis.currentAnalysis != -1; }

// Asks for the macro's file name. The path member carries the proposal in and, after OK, the
// edited text out. The dialog's position lives in a static that the instances share, so it
// outlasts each one, starting from -1, -1.
class CMakeMacroDlg : public CDialog2 {
 public:
  CMakeMacroDlg(CWnd* parent, std::string name) : CDialog2(kMakeMacroDialog, &Place(), parent), path(std::move(name)) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    GetDlgItem(kMakeMacroFile)->LimitText(kMaxPathText);
    SetDlgItemText(kMakeMacroFile, path);
    return true;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kMakeMacroBrowse && HIWORD(wParam) == BN_CLICKED) {
      std::string name = GetDlgItemText(kMakeMacroFile);
      // The edit field changes only when the file dialog reports success and gives a name; a
      // cancelled browse leaves the typed text as it was.
      if (RunFileDialogForKind(this, nullptr, name, kDocCircuit) >= 0 && !name.empty())
        SetDlgItemText(kMakeMacroFile, name);
      return true;
    }
    return CDialog2::OnCommand(wParam, lParam);
  }
  void OnOK() override {
    // The text is read before the base class ends the dialog, and cut to the limit the edit
    // control was given.
    path = GetDlgItemText(kMakeMacroFile).substr(0, kMaxPathText);
    CDialog2::OnOK();
  }
  std::string path;

 private:
  static CPoint& Place() {
    static RunMemory<CPoint> place{-1, -1};
    return *place;
  }
};

// Lets the user pick which of several flags on one node names a pin. The flags belong to the
// source circuit and are only pointed to here; chosen stays null unless OK is pressed with a valid
// selection.
class CSelectPinNameDlg : public CDialog2 {
 public:
  CSelectPinNameDlg(CWnd* parent, std::vector<GridText*> flags)
      : CDialog2(kPinNameDialog, nullptr, parent), flags_(std::move(flags)) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    CControl* list = GetDlgItem(kPinNameList);
    // Each entry carries its index in flags_ as data, so the choice is found again whatever order
    // the list shows.
    for (size_t i = 0; i < flags_.size(); ++i) ListBoxAddItem(list, flags_[i]->text.c_str(), std::intptr_t(i));
    list->SetCurSel(0);
    return true;
  }
  void OnOK() override {
    const std::intptr_t at = ListBoxGetSelData(GetDlgItem(kPinNameList));
    // Data outside the vector, as when nothing is selected, gives null, and the pin then gets a
    // numbered name.
    chosen = at >= 0 && size_t(at) < flags_.size() ? flags_[size_t(at)] : nullptr;
    CDialog2::OnOK();
  }
  GridText* chosen = nullptr;

 private:
  std::vector<GridText*> flags_;
};

// Points on the edge do not count: with a box from 10 to 20, x = 10 fails and x = 11 passes.
bool StrictlyInside(const CRect& box, int x, int y) {
  return x > box.left && x < box.right && y > box.top && y < box.bottom;
}
// True on the four sides themselves, not on their extensions. For a box 0, 0 to 10, 10 the point
// 0, 5 is on the boundary, while 0, 12 and 5, 5 are not.
bool OnBoundary(const CRect& box, int x, int y) {
  const bool alongX = x >= box.left && x <= box.right, alongY = y >= box.top && y <= box.bottom;
  return ((x == box.left || x == box.right) && alongY) || ((y == box.top || y == box.bottom) && alongX);
}
// Compares without regard to case and wants a blank, a line end or the end of the text after the
// word, so ".model Q1" matches ".MODEL" and ".MODELS" does not.
bool StartsWithWord(const std::string& text, const char* word) {
  const size_t n = std::strlen(word);
  if (text.size() < n || !EqualsNoCase(std::string_view(text).substr(0, n), word)) return false;
  return text.size() == n || text[n] == ' ' || text[n] == '\t' || text[n] == '\r' || text[n] == '\n';
}
// Leading blanks and tabs are skipped; a text of nothing else is no statement.
bool IsModelOrDefine(const std::string& text) {
  const size_t at = text.find_first_not_of(" \t");
  if (at == std::string::npos) return false;
  const std::string s = text.substr(at);
  return StartsWithWord(s, ".MODEL") || StartsWithWord(s, ".DEFINE");
}

}  // namespace

// The .MODEL and .DEFINE statements of the text area outside any .SUBCKT
// block (with their continuation lines), each line ending in CR LF.
std::string MacroModelStatements(const std::string& textArea) {
  std::string collected;
  int depth = 0;
  bool copying = false;
  size_t at = 0;
  while (at < textArea.size()) {
    size_t end = textArea.find('\n', at);
    // A last line without a line feed runs to the end of the text; the step to end + 1 then
    // finishes the loop.
    if (end == std::string::npos) end = textArea.size();
    std::string line = textArea.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    const std::string word = first == std::string::npos ? std::string() : line.substr(first);
    // A "+" line shares the fate of the statement before it. It is handled before copying is
    // reset, so several in a row stay with a copied .MODEL, while those after a resistor line or
    // within a subcircuit are dropped.
    if (!word.empty() && word[0] == '+') {
      if (copying) collected += line + "\r\n";
      continue;
    }
    copying = false;
    // The depth allows nested .SUBCKT blocks. It is held at zero on a stray .ENDS, since a
    // negative depth would keep later statements from being collected.
    if (StartsWithWord(word, ".SUBCKT")) ++depth;
    else if (StartsWithWord(word, ".ENDS")) depth = std::max(0, depth - 1);
    else if (depth == 0 && IsModelOrDefine(word)) {
      copying = true;
      collected += line + "\r\n";
    }
  }
  return collected;
}

// Gives pin texts their names: an empty one "Pin<n>"; one whose text another
// pin has too (case ignored) is named again with the number raised first.
void NameMacroPins(std::vector<GridText*>& pins) {
  // The counter runs on across the pins and only rises, so the retry loop ends. The texts "",
  // "IN", "in", "" become Pin1, Pin2, in, Pin3: the earlier of two equal names gives way, and the
  // later one is then unique and stays.
  int counter = 1;
  for (GridText* pin : pins) {
    for (;;) {
      if (pin->text.empty()) pin->text = "Pin" + std::to_string(counter);
      const bool taken = std::any_of(pins.begin(), pins.end(), [&](const GridText* other) {
        return other != pin && EqualsNoCase(other->text, pin->text);
      });
      if (!taken) break;
      ++counter;
      pin->text.clear();
    }
  }
  // Marked in a second pass, when the texts are final; an earlier pin's name is also compared
  // while later pins are being settled.
  for (GridText* pin : pins) MarkNodeNameText(*pin);
}

// The state of one Make Macro command. OnMakeMacro calls the steps in order: Checks,
// MoveSelection, FindPins, MakePart, MoveTexts, CopyModelStatements, PlaceMacroContents, Finish.
// Steps that can fail return 0 or a message code, and the first code other than 0 stops the run.
// Until PlaceMacroContents the moved drawing keeps its source coordinates, which the pin search
// and the pin offsets depend on.
struct MakeMacroRun {
  CCirDraw& source;
  int page;
  CRect box;
  std::string path{}, name{};
  // Null until Checks has created the window; CloseMacroWindow uses this to tell whether there is
  // anything to close.
  CCirFrame* macroFrame = nullptr;
  CCirDraw* macro = nullptr;
  ComponentLibrary* library = nullptr;  // the library that holds the definition
  ComponentDef* def = nullptr;
  // Set only for a new definition, not for an existing one that is overwritten, so that Undo
  // removes nothing that was there before.
  bool defAdded = false;
  bool libraryAdded = false;
  // The pin texts are owned by the macro's document. Entry i here, in digital and in the
  // definition's pin list is the same pin, so the order must not change between FindPins and
  // MakePart.
  std::vector<GridText*> pins{};
  std::vector<bool> digital{};

  // The connection points of parts and wires on a page at a point (stops
  // counting above 1).
  static int CountItemsAtPoint(const CircuitDocument& doc, int page, int x, int y) {
    int n = 0;
    for (const auto& owned : doc.items) {
      const SchematicItem& it = *owned;
      if (it.level != 1 || it.page != page) continue;
      if (it.kind == kItemWire) {
        // Both ends are counted, so a wire of zero length counts twice at its point.
        n += (it.x1 == x && it.y1 == y) + (it.x2 == x && it.y2 == y);
      } else if (it.kind == kItemPart && it.def) {
        for (int p = 0; p < it.def->PinCount(); ++p) {
          int32_t px, py;
          GetPinPosition(it, p, px, py);
          n += px == x && py == y;
        }
      }
      if (n > 1) return n;
    }
    return n;
  }

  // Adds a pin text at a point where the macro may meet the rest of the circuit, and names it from
  // the source's flags on node key. Without a usable flag the text stays empty for NameMacroPins
  // to fill.
  void AddMacroPin(int x, int y, int key, bool isDigital) {
    // Two or more connection points of the macro meeting here are taken as an inner joint, which
    // gets no pin. This also stops a pin for a wire end that touches a part's pin on the edge.
    if (CountItemsAtPoint(macro->doc, 0, x, y) > 1) return;
    // A point outside the box where nothing in the source remains to connect to is a loose end and
    // needs no pin.
    if (CountItemsAtPoint(source.doc, page, x, y) == 0 && !OnBoundary(box, x, y)) return;
    GridText* pin = macro->doc.NewGridText();
    pin->x = x;
    pin->y = y;
    pin->page = 0;
    pin->textBits = kTextIsFlag;
    pins.push_back(pin);
    digital.push_back(isDigital);
    if (key <= 0) return;
    std::vector<GridText*> flags;
    // The flags of the boxed area are still in the source at this stage, because MoveTexts runs
    // later; moving the texts first would lose their names.
    for (const auto& t : source.doc.gridTexts)
      if (t->level == 1 && t->page == page && t->IsFlag() && t->node == key && !t->text.empty()) flags.push_back(t.get());
    GridText* named = nullptr;
    if (flags.size() == 1) {
      named = flags[0];
    } else if (flags.size() > 1) {
      CSelectPinNameDlg dialog(&source, flags);
      if (dialog.DoModal() == IDOK) named = dialog.chosen;
    }
    if (!named) return;
    pin->text = named->text;
    // The pin text now stands for this flag in the macro. Taking away its selection keeps
    // MoveTexts from copying it there a second time.
    named->marks &= uint8_t(~kMarkSelected);
  }

  // Settles the file name and asks the user's consent before the source circuit is touched, then
  // opens the macro's window. Returns 0 with macroFrame and macro set, or the code that ends the
  // command.
  int Checks() {
    char checked[kMaxPathText + 8];
    if (CheckCircuitFileName(checked, path.c_str())) return kMsgMacroExtension;
    path = checked;
    if (!HasDirectoryPart(path)) path = JoinPath(SourceFolder(), path);
    // The title is compared as well as the path, because an unsaved circuit may have no path.
    if (EqualsNoCase(path, source.doc.path) || EqualsNoCase(path, source.GetTitle())) return kMsgMacroIsSource;
    char base[kMaxPathText];
    GetFileBaseName(base, path.c_str());
    name = base;
    ComponentDef* found = FindComponentDef(name);
    if (!found) {
      // The macro library is opened only when the loaded libraries do not know the name, and then
      // the search is repeated.
      OpenMacroLibrary();
      found = FindComponentDef(name);
    }
    // A yes here is the consent on which MakePart overwrites the existing definition.
    if (found && ReportMessage("dSE", &source, MB_YESNO | MB_ICONWARNING, kMsgMacroNameInLibrary, name.c_str()) != IDYES)
      return kSilentEnd;
    char ext[kMaxPathText];
    GetFileExtension(ext, path.c_str());
    if (!EqualsNoCase(ext, ".CIR") && !EqualsNoCase(ext, ".MAC") && !EqualsNoCase(ext, "CIR") && !EqualsNoCase(ext, "MAC"))
      return kMsgMacroExtension;
    // An open window counts as an existing file even if nothing has been saved under that path.
    CMDIFrame* open = FindDocumentFrame(path);
    if (open || CheckFileExists(path.c_str()) == 0) {
      if (ReportMessage("dSE", &source, MB_YESNO | MB_ICONWARNING, kMsgMacroFileExists, path.c_str()) != IDYES)
        return kSilentEnd;
      if (open) {
        // The user has agreed to replace this circuit, so its changes are dropped before its
        // window is closed.
        if (auto* view = dynamic_cast<CIODraw*>(open->view)) view->SetModified(false);
        open->SendMessage(WM_CLOSE);
        // Lets messages still queued by the close run before a new window for the same path is
        // made.
        PumpPendingMessages();
      }
    }
    macroFrame = CreateCircuitWindow(path);
    if (!macroFrame) return 15002;
    macro = macroFrame->CirView();
    macro->untitled = false;
    macro->doc.path = path;
    macro->LayoutPanes(false);
    macro->UpdateAllScrollBars();
    macro->selectBox = box;
    return 0;
  }

  // The folder of the circuit's path, or of its title when it has no path; if neither names a
  // folder, the first data directory.
  std::string SourceFolder() const {
    char dir[kMaxPathText];
    GetFileDirectory(dir, source.doc.path.empty() ? source.GetTitle().c_str() : source.doc.path.c_str());
    if (dir[0]) return dir;
    char first[kMaxPathText];
    return GetFirstDirectory(first, sizeof first, kDirData);
  }

  // Sets library to Macro.cmp, loading it if needed; a second call does nothing. On a read failure
  // library stays null, and MakePart turns that into an error.
  void OpenMacroLibrary() {
    if (library) return;
    const std::string file = ProgramFilePath(kMacroLibrary);
    int index = FindComponentLibrary(file);
    if (index < 0) {
      index = LoadComponentLibrary(file);
      libraryAdded = true;
      ComponentLibrary& lib = *Libraries().componentLibraries[size_t(index)];
      // The file need not exist: the library then starts empty and is written by Finish. A file
      // that exists but cannot be read takes the new entry out again.
      if (FileExists(file) == 0 && lib.Read(file, true) != 0) {
        RemoveComponentLibrary(index);
        libraryAdded = false;
        return;
      }
      if (lib.Root.Name.empty()) lib.Root.Name = "Component";
      lib.BuildIndex();
    }
    library = Libraries().componentLibraries[size_t(index)].get();
  }

  // Components and objects move; wires are clipped at the box.
  int MoveSelection() {
    CircuitDocument& from = source.doc;
    // What stays in the source is gathered in kept and the second outer pieces of cut wires in
    // added; the source list is replaced only at the end, so it isn't altered while being walked.
    std::vector<std::unique_ptr<SchematicItem>> kept, added;
    for (auto& owned : from.items) {
      SchematicItem& it = *owned;
      if (it.level != 1 || it.page != page || !(it.marks & kMarkSelected)) {
        kept.push_back(std::move(owned));
        continue;
      }
      if (it.kind != kItemWire) {
        owned->page = 0;
        owned->marks = 0;
        macro->doc.items.push_back(std::move(owned));
        continue;
      }
      const bool vertical = it.x1 == it.x2, horizontal = it.y1 == it.y2;
      // A wire running along an edge is neither inside nor outside, so the command is refused.
      if ((vertical && (it.x1 == box.left || it.x1 == box.right)) ||
          (horizontal && (it.y1 == box.top || it.y1 == box.bottom))) {
        // Slots already handled are null by now; the current wire and those after it still own
        // their items and follow the kept ones back. Items already handed to the macro return
        // through the undo step in OnMakeMacro.
        for (auto& rest : from.items)
          if (rest) kept.push_back(std::move(rest));
        from.items = std::move(kept);
        return kMsgWireOnBoxEdge;
      }
      CPoint starts[3], ends[3];
      const int crossings = BoxWireCrossings(box, it, starts, ends);
      // Makes a copy of the wire with the end points of piece i. Piece 1 goes into the macro;
      // pieces 0 and 2 stay in the source.
      auto piece = [&](int i) {
        auto w = std::make_unique<SchematicItem>();
        w->CopyFrom(it);
        w->wireNode = it.wireNode;  // the node its pins are named by
        w->marks = 0;
        w->x1 = starts[i].x;
        w->y1 = starts[i].y;
        w->x2 = ends[i].x;
        w->y2 = ends[i].y;
        w->extentStale = w->attrLayoutStale = true;
        return w;
      };
      if (crossings == 0) {
        owned->page = 0;
        owned->marks = 0;
        macro->doc.items.push_back(std::move(owned));
        continue;
      }
      if (crossings > 0) {
        auto inside = piece(1);
        inside->page = 0;
        macro->doc.items.push_back(std::move(inside));
        if (crossings == 2) added.push_back(piece(2));
        // The original wire is shortened to the first outer piece instead of being replaced.
        it.x1 = starts[0].x;
        it.y1 = starts[0].y;
        it.x2 = ends[0].x;
        it.y2 = ends[0].y;
        it.extentStale = true;
      }
      it.marks = 0;
      kept.push_back(std::move(owned));
    }
    for (auto& w : added) kept.push_back(std::move(w));
    from.items = std::move(kept);
    return 0;
  }

  // Looks for places where the moved items reach the edge of the box. The node numbers they carry
  // are still those of the source, which AddMacroPin needs to find the flags.
  void FindPins() {
    for (const auto& owned : macro->doc.items) {
      const SchematicItem& it = *owned;
      if (it.kind == kItemPart && it.def) {
        const int count = std::min(it.def->PinCount(), int(it.nodes.size()));
        for (int p = 0; p < count; ++p) {
          int32_t x, y;
          GetPinPosition(it, p, x, y);
          // A part is moved whole even when it straddles the edge, so its pins on or beyond the
          // edge are the candidates.
          if (!StrictlyInside(box, x, y)) AddMacroPin(x, y, it.nodes[size_t(p)], GetPinKind(it, p) == 1);
        }
      } else if (it.kind == kItemWire) {
        auto onLine = [&](int x, int y) { return y == box.top || y == box.bottom || x == box.left || x == box.right; };
        const bool first = onLine(it.x1, it.y1), second = onLine(it.x2, it.y2);
        if (!first && !second) continue;
        const int x = second ? it.x2 : it.x1, y = second ? it.y2 : it.y1;
        const int ox = second ? it.x1 : it.x2, oy = second ? it.y1 : it.y2;
        bool isDigital = it.wireFlags & 1;
        // A part pin at the wire's other end decides between digital and analog; the wire's own
        // flag counts only when there is none.
        for (const auto& other : macro->doc.items) {
          if (other->kind != kItemPart || !other->def) continue;
          for (int p = 0; p < other->def->PinCount(); ++p) {
            int32_t px, py;
            GetPinPosition(*other, p, px, py);
            if (px == ox && py == oy) isDigital = GetPinKind(*other, p) == 1;
          }
        }
        AddMacroPin(x, y, it.wireNode, isDigital);
      }
    }
  }

  // Fills in the library definition and places one part of it at the box's top-left corner. It
  // needs the final pin names, so NameMacroPins must have run.
  int MakePart() {
    ComponentDef fresh;
    if (ComponentDef* existing = FindComponentDef(name); existing && existing != MissingComponent()) {
      // The definition is overwritten in place and keeps its group, so parts that already point to
      // it remain attached.
      fresh.GroupId = existing->GroupId;
      *existing = fresh;
      def = existing;
      // Finds the library that owns the overwritten definition, since Finish has to save that one
      // and it need not be Macro.cmp.
      for (auto& lib : Libraries().componentLibraries)
        for (auto& d : lib->definitions)
          if (d.get() == existing) library = lib.get();
    } else {
      OpenMacroLibrary();
      if (!library) return 15002;
      ComponentGroup* group = library->AddGroupPath("Macros");
      fresh.GroupId = group ? group->GroupId : -1;
      def = library->AddDefinition(fresh);
      defAdded = true;
    }
    def->Name = name;
    def->Kind = kKindMacro;
    def->SetShape(AutoMacroShape());
    def->Mask = kMaskNameToModel;
    const int16_t labels[4] = {24, 24, -24, 24};
    std::copy(labels, labels + 4, def->LabelOffset);
    def->SetPinCount(int(pins.size()));
    for (size_t i = 0; i < pins.size(); ++i) def->SetPin(int(i), digital[i] ? 'd' : 'a', pins[i]->text);
    library->BuildIndex();

    SchematicItem* part = source.doc.NewItem(kItemPart);
    part->def = def;
    part->page = int16_t(page);
    part->x1 = part->x2 = box.left;
    part->y1 = part->y2 = box.top;
    part->styleBits |= 0x8000;  // pin names shown
    part->nodes.assign(pins.size(), 0);
    // An empty box with the right number of pins holds the place until the pin positions and
    // AutoRect below are known.
    part->macroBox = std::make_unique<AutoMacroBox>();
    part->macroBox->pins.resize(pins.size());
    Attribute& partName = part->SetAttr(kAttrPart, source.partNames.NextPartName(kKindMacro));
    partName.flags |= kAttrShowValue;
    char fileName[kMaxPathText];
    GetFileNameAndExt(fileName, path.c_str());
    part->SetAttr(kAttrFile, fileName);
    part->attrLayoutStale = part->extentStale = true;
    source.partNames.CountPartName(*part);

    // Pins relative to the box's top-left corner; the box leaves every pin
    // a stub of at least 2 units.
    bool left = false, right = false, top = false, bottom = false;
    for (size_t i = 0; i < pins.size(); ++i) {
      const int x = pins[i]->x, y = pins[i]->y;
      // With the part at the box's corner, each pin falls on the point where the source was cut.
      // For a corner at 40, 30 a pin at 40, 50 is stored as 0, 20.
      def->Pins[i].X = int16_t(x - box.left);
      def->Pins[i].Y = int16_t(y - box.top);
      pins[i]->marks |= kMarkSelected;
      left |= x <= box.left;
      right |= x >= box.right;
      top |= y <= box.top;
      bottom |= y >= box.bottom;
    }
    // Only sides that have pins are drawn in by 2. A box of 20 by 10 with pins left and right
    // gives 2, 0 to 18, 10, stored in eighths as 16, 0, 144, 80. A width of 4 with pins on both
    // sides leaves 0 and is refused.
    CRect shape{0, 0, box.Width(), box.Height()};
    if (left) shape.left += 2;
    if (right) shape.right -= 2;
    if (top) shape.top += 2;
    if (bottom) shape.bottom -= 2;
    if (shape.Width() < 1 || shape.Height() < 1) return kMsgBoxTooSmall;
    const int32_t eighths[4] = {8 * shape.left, 8 * shape.top, 8 * shape.right, 8 * shape.bottom};
    for (int i = 0; i < 4; ++i) def->AutoRect[i] = int16_t(eighths[i]);
    part->macroBox = NewAutoMacroBox(*def);
    return 0;
  }

  // Copies the selected texts into the macro, then removes from the source the texts strictly
  // inside the box. A text on the edge therefore stays in the source.
  void MoveTexts() {
    CircuitDocument& from = source.doc;
    for (const auto& t : from.gridTexts) {
      if (t->level != 1 || t->page != page || !(t->marks & kMarkSelected)) continue;
      t->marks &= uint8_t(~kMarkSelected);
      auto copy = std::make_unique<GridText>(*t);
      copy->page = 0;
      // The source's node number means nothing in the macro; Finish has the nodes numbered anew.
      copy->node = -1;
      macro->doc.gridTexts.push_back(std::move(copy));
    }
    std::erase_if(from.gridTexts, [&](const std::unique_ptr<GridText>& t) {
      return t->level == 1 && t->page == page && StrictlyInside(box, t->x, t->y);
    });
  }

  void CopyModelStatements() {
    // Brings edits in the text pane into doc.textArea before it is read.
    source.StoreTextArea();
    const std::string models = MacroModelStatements(source.doc.textArea);
    if (!models.empty()) {
      macro->doc.textArea = models;
      macro->separateText = models;
      if (macro->textEditor.IsWindow()) macro->textEditor.SetText(models);
    }
    // Statements written as texts are copied from every page of the source and stay there as well,
    // since remaining parts may use them.
    for (const auto& t : source.doc.gridTexts) {
      if (t->level != 1 || (t->marks & kMarkSelected) || !IsModelOrDefine(t->text)) continue;
      auto copy = std::make_unique<GridText>(*t);
      copy->page = 0;
      copy->marks = 0;
      macro->doc.gridTexts.push_back(std::move(copy));
    }
  }

  // The macro's drawing moved to start at 6, 6; its title at the top left.
  void PlaceMacroContents() {
    CircuitDocument& m = macro->doc;
    // The sheet size stands for "nothing found"; an empty drawing then gets a shift of 0.
    int minX = kSheetSize, minY = kSheetSize;
    for (const auto& it : m.items) {
      minX = std::min(minX, it->kind == kItemPart ? it->x1 : std::min(it->x1, it->x2));
      minY = std::min(minY, it->kind == kItemPart ? it->y1 : std::min(it->y1, it->y2));
    }
    for (const auto& t : m.gridTexts) {
      minX = std::min(minX, t->x);
      minY = std::min(minY, t->y);
    }
    if (minX == kSheetSize) minX = minY = 6;
    // A leftmost item at 30 gives dx = -24 and so lands on 6.
    const int dx = 6 - minX, dy = 6 - minY;
    for (const auto& it : m.items) {
      it->x1 += dx;
      it->x2 += dx;
      it->y1 += dy;
      it->y2 += dy;
      it->extentStale = it->attrLayoutStale = true;
    }
    for (const auto& t : m.gridTexts) {
      t->x += dx;
      t->y += dy;
    }
    macro->selectBox.OffsetRect(dx, dy);
    // Added after the shift, so that the title keeps its own position and does not count in the
    // minimum.
    AddMacroTitle();
  }

  void AddMacroTitle() {
    GridText* title = macro->doc.NewGridText();
    title->text = name + " Macro";
    char stamp[101] = "";
    FormatDateTime(stamp, 0, int(sizeof stamp));
    if (stamp[0]) title->text += std::string("\r\nCreated on ") + stamp;
    title->page = 0;
    title->x = 1;
    MeasureContext measure;
    const CRect r = GridTextBounds(*title, measure.Context());
    // The height is rounded up to whole units of 8, plus 2: a height of 30 gives 4 + 2 = 6.
    title->y = (r.Height() + 7) / 8 + 2;
  }

  // Renumbers the macro's nodes, saves the library and then the macro's file. The window gets its
  // placement only when both are saved; either failure returns its code and the command is taken
  // back.
  int Finish() {
    macro->OnDocumentChanged();
    macro->doc.nodesDirty = true;
    macro->doc.UpdateNodesIfDirty(true);
    for (const auto& t : macro->doc.gridTexts) t->marks &= uint8_t(~kMarkSelected);
    if (int e = library->Save(kComponentLibraryVersion)) return e;
    library->BuildIndex();
    if (Libraries().importLibrariesChanged) Libraries().importLibrariesChanged();
    macro->SetEditMode(kModeSelect);
    if (int e = macro->SaveToFile(path)) return e;
    macroFrame->ShowInitialPlacement();
    return 0;
  }

  // Closes the macro's window a failed command opened.
  void CloseMacroWindow() {
    if (!macroFrame) return;
    // Clears the modified state first, as the half-made circuit is not meant to be saved.
    macro->SetModified(false);
    macroFrame->SendMessage(WM_CLOSE);
    // Makes a second call harmless: OnMakeMacro closes the window itself, and Undo calls this
    // again.
    macroFrame = nullptr;
  }

  // Takes back what a failed command made outside the source circuit.
  void Undo() {
    CloseMacroWindow();
    if (defAdded && library) {
      std::erase_if(library->definitions, [&](const std::unique_ptr<ComponentDef>& d) { return d.get() == def; });
      library->BuildIndex();
    }
    // The library is dropped only if this command loaded it and no definition is left in it.
    if (libraryAdded && library && library->definitions.empty()) {
      const int index = FindComponentLibrary(library->Path);
      if (index >= 0) RemoveComponentLibrary(index);
    }
  }
};

// Returns 0 when the macro is made, 2 when there is nothing to do or the dialog is cancelled, and
// otherwise the code of the step that failed.
int CCirDraw::OnMakeMacro() {
  CommitInplaceEdit();
  if (InAnalysis() || selectBox.left == -1) return 2;
  const int pane = ActivePane();
  if (pane < 0) return 2;
  const int page = PaneOfPage(pane);
  const bool any = std::any_of(doc.items.begin(), doc.items.end(), [&](const auto& it) {
    return it->level == 1 && it->page == page && (it->marks & kMarkSelected);
  }) || std::any_of(doc.gridTexts.begin(), doc.gridTexts.end(), [&](const auto& t) {
    return t->level == 1 && t->page == page && (t->marks & kMarkSelected);
  });
  if (!any) return 2;
  // The window's name with MAC, in the library folders when there, else
  // beside the circuit.
  char base[kMaxPathText], offered[kMaxPathText + 8];
  GetFileBaseName(base, (doc.path.empty() ? GetTitle() : doc.path).c_str());
  std::snprintf(offered, sizeof offered, "%s.MAC", base);
  MakeMacroRun run{*this, page, selectBox};
  {
    char checked[kMaxPathText + 8];
    CheckCircuitFileName(checked, offered);
    std::string shown = checked;
    if (!HasDirectoryPart(shown)) shown = JoinPath(run.SourceFolder(), shown);
    CMakeMacroDlg dialog(this, shown);
    if (dialog.DoModal() != IDOK) return 2;
    run.path = dialog.path;
  }
  // Pins are matched with flags by node number, so the numbers must be up to date before anything
  // is moved.
  doc.nodesDirty = true;
  doc.UpdateNodesIfDirty(true);
  doc.NumberNodesSecondPass();
  // Saved after the dialog, so that cancelling leaves no undo entry, and before Checks, so that
  // the undo on failure has a matching entry whichever step failed.
  SaveViewForUndo("Make Macro");
  BeginWaitCursor();
  int code = run.Checks();
  if (!code) code = run.MoveSelection();
  if (!code) {
    run.FindPins();
    NameMacroPins(run.pins);
    code = run.MakePart();
  }
  if (!code) {
    run.MoveTexts();
    run.CopyModelStatements();
    // Other parts of an overwritten definition may have changed size, so their extents are worked
    // out again.
    for (auto& it : doc.items)
      if (it->def == run.def) it->extentStale = true;
    SetWiresChanged();
    OnDocumentChanged();
    run.PlaceMacroContents();
    Invalidate();
    code = run.Finish();
  }
  EndWaitCursor();
  if (code) {
    if (code != kSilentEnd) ReportMessage("dE", this, code);
    // The circuit goes back before the new part leaves its library: its
    // macro part is drawn from the part's definition until then.
    run.CloseMacroWindow();
    PopUndo(true);
    run.Undo();
    // MakePart had counted the name of the new part, which is gone again.
    partNames.Recount(doc);
    doc.nodesDirty = true;
    Invalidate();
    return code;
  }
  return 0;
}

}  // namespace kv
