/*
 * Lists the digital signal paths of a schematic with their delays and highlights the selected one.
 * Show builds the circuit and traces the paths, each a list of primitive numbers that index the
 * global gDigital. OnInitDialog then fills the list and selects the first path, and later
 * selections go through SelectLine, which maps primitives back to schematic items and marks them
 * and the wires between them. The build must live as long as the window, since names, delays and
 * marks are looked up in it each time; the destructor releases it and clears the marks.
 */
#include "schematic/path_window.h"

#include <algorithm>
#include <cstdio>

#include "core/preferences.h"
#include "circuit/circuit_document.h"
#include "circuit/component_kind_table.h"
#include "circuit/schematic_records.h"
#include "core/num_format.h"
#include "core/text_helpers.h"
#include "digital/digital_netlist.h"
#include "digital/digital_paths.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/schematic_build.h"
#include "platform/dialog.h"
#include "platform/frame.h"
#include "platform/menu.h"
#include "schematic/schematic_view.h"
#include "ui/font_sheet.h"
#include "ui/printing.h"
#include "ui/ui_state.h"

namespace kv {

using platform::CPoint;
using platform::UINT;

namespace {

constexpr uint8_t kOnPath = 0x20;  // the item-mark bit of the highlighted path
// Negative, so that it cannot be mistaken for an index into the paths.
constexpr int kHeaderLine = -1;    // item data of the list's header line
constexpr const char* kDelayHeader = "LH-Delay  HL-Delay";
constexpr size_t kNumberColumn = 5;  // "0000 "
constexpr size_t kPathColumn = 60;   // characters of part names per line

std::string PadTo(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The schematic item a digital primitive was built from, or null.
SchematicItem* ItemOfPrimitive(const NetlistCircuit& c, const CircuitDocument& doc, int prim) {
  const DigitalNetlist& D = gDigital;
  if (prim <= 0 || size_t(prim) >= D.primPart.size()) return nullptr;
  const int part = D.primPart[size_t(prim)];
  if (part < 0 || size_t(part) >= D.circuit.parts.size()) return nullptr;
  const int item = SchematicItemOfPart(c, D.circuit.parts[size_t(part)].source);
  return item >= 0 && size_t(item) < doc.items.size() ? doc.items[size_t(item)].get() : nullptr;
}

// The schematic place of the pin of a primitive's part on a digital node.
bool PinOnNode(const NetlistCircuit& c, const CircuitDocument& doc, int prim, int node, CPoint& at) {
  SchematicItem* item = ItemOfPrimitive(c, doc, prim);
  if (!item) return false;
  // These indexes need no check of their own, because ItemOfPrimitive has just passed them.
  const DigitalPart& part = gDigital.circuit.parts[size_t(gDigital.primPart[size_t(prim)])];
  // Position k means the same pin in both node lists. When several pins share the node the first
  // one is taken.
  for (size_t k = 0; k < part.nodes.size() && k < item->nodes.size(); ++k)
    if (part.nodes[k] == node) {
      int32_t x, y;
      GetPinPosition(*item, int(k), x, y);
      at = {x, y};
      return true;
    }
  return false;
}

// Marks the wires of a page that join two points (depth first; a wire is
// taken once).
bool MarkWireChain(CircuitDocument& doc, int page, CPoint from, CPoint to, std::vector<bool>& visited) {
  for (size_t i = 0; i < doc.items.size(); ++i) {
    SchematicItem& w = *doc.items[i];
    if (visited[i] || w.kind != kItemWire || w.page != page || w.level != 1) continue;
    CPoint other;
    if (w.x1 == from.x && w.y1 == from.y) other = {w.x2, w.y2};
    else if (w.x2 == from.x && w.y2 == from.y) other = {w.x1, w.y1};
    else continue;
    // Set before the recursion, so that a closed loop of wires cannot be walked forever.
    visited[i] = true;
    // Marks are set on the way back from the target, so branches that lead nowhere stay unmarked.
    if (other == to || MarkWireChain(doc, page, other, to, visited)) {
      w.marks |= kOnPath;
      return true;
    }
  }
  return false;
}

// While the window is open the main menu's first nine popups are greyed:
// nothing may change or close the circuit under it.
void GreyMainMenu(bool grey) {
  platform::CMDIFrameWnd* main = GetMainMDIFrame();
  platform::CMenu* bar = main ? main->GetMenu() : nullptr;
  if (!bar) return;
  constexpr int kGreyedPopups = 9;
  for (int pos = 0; pos < kGreyedPopups && pos < bar->GetMenuItemCount(); ++pos)
    bar->EnableMenuItem(UINT(pos), platform::MF_BYPOSITION | (grey ? platform::MF_GRAYED : platform::MF_ENABLED));
  main->SetMenu(bar);
}

}  // namespace

CPathDlg::CPathDlg(CCirDraw* owner) : CDialog2(kPathWindowTemplate, nullptr, nullptr), view_(owner) {}

CPathDlg::~CPathDlg() {
  UiState& s = GetUiState();
  // Cleared only if it still refers to this window.
  if (s.digitalPathWindow == this) s.digitalPathWindow = nullptr;
  if (circuit_ && view_) ReleaseSchematicBuild(*circuit_, view_->doc);
  GreyMainMenu(false);
  if (view_) {
    // Takes away the highlight bit alone; the other marks of the items stay.
    for (auto& item : view_->doc.items) item->marks &= uint8_t(~kOnPath);
    if (view_->IsWindow()) view_->Invalidate();
  }
}

// The cast gives null when no window is registered or it is of another type.
CPathDlg* CPathDlg::Open() { return dynamic_cast<CPathDlg*>(GetUiState().digitalPathWindow); }

bool CPathDlg::Show(CCirDraw* view, const SchematicItem* startPart, const SchematicItem* endPart) {
  if (CPathDlg* open = Open()) {
    open->BringWindowToTop();
    return true;
  }
  if (!view) return false;
  auto circuit = std::make_unique<NetlistCircuit>();
  view->StoreTextArea();
  platform::BeginWaitCursor();
  const int r = BuildSchematicCircuit(*circuit, view->doc, true);
  platform::EndWaitCursor();
  if (r) return false;  // the build reported its error and released what it made
  // From here the window owns the build, and deleting it releases the circuit too.
  auto* dlg = new CPathDlg(view);
  dlg->circuit_ = std::move(circuit);
  // The start part's primitive, and the end part's.
  auto primOf = [&](const SchematicItem* part) {
    for (int p = 1; part && p <= gDigital.primCount; ++p)
      if (ItemOfPrimitive(*dlg->circuit_, view->doc, p) == part) return p;
    return 0;
  };
  const int start = primOf(startPart), end = primOf(endPart);
  if (!startPart) {
    dlg->paths_ = FindAllDigitalPaths();
  } else if (start) {
    dlg->paths_ = TraceDigitalPathsFrom(start);
    if (endPart) {
      // Cut at the end part; keep the paths that reach it, once each.
      std::vector<std::vector<int>> kept;
      for (auto& path : dlg->paths_) {
        auto at = std::find(path.begin(), path.end(), end);
        if (at == path.end()) continue;
        // With the end primitive 5, the paths 3 5 8 and 3 5 9 both shrink to 3 5, which is why
        // duplicates are looked for after the cut.
        path.erase(at + 1, path.end());
        if (std::find(kept.begin(), kept.end(), path) == kept.end()) kept.push_back(path);
      }
      dlg->paths_ = std::move(kept);
    }
  }
  // Registered before Create; if that fails, the destructor takes the entry out again.
  GetUiState().digitalPathWindow = dlg;
  if (!dlg->Create(kPathWindowTemplate, nullptr)) {
    delete dlg;
    return false;
  }
  dlg->ShowWindow(platform::SW_SHOW);
  return true;
}

std::string CPathDlg::PartName(int prim) const {
  const SchematicItem* item = ItemOfPrimitive(*circuit_, view_->doc, prim);
  const std::string name = item ? item->AttrText(kAttrPart) : std::string();
  return name.empty() ? "#####" : name;
}

std::string CPathDlg::DelayText(size_t path) const {
  int finalFromLow = 0, finalFromHigh = 0;
  // Both delays are worked out first, each call also reporting the level on which the path ends.
  double rising = DigitalPathDelay(paths_[path], kLevel0, &finalFromLow);
  double falling = DigitalPathDelay(paths_[path], kLevel1, &finalFromHigh);
  // The first value is the delay of the path whose last output rises.
  if (finalFromLow != kLevel1) std::swap(rising, falling);
  auto format = [](double v) {
    char buffer[64];
    std::string text = TrimBlanks(FormatNumber(buffer, v, GetPreferences().pathDelayFormat, 0));
    // Eight characters and the two blanks between the values match the widths in kDelayHeader, so
    // numbers stand under their headings.
    return text.size() < 8 ? std::string(8 - text.size(), ' ') + text : text;
  };
  return format(rising) + "  " + format(falling);
}

std::vector<std::string> CPathDlg::Lines() const {
  std::vector<std::string> lines;
  if (const auto* list = GetDlgItem(kPathList))
    for (int i = 0; i < list->GetCount(); ++i) lines.push_back(list->GetItemText(i));
  return lines;
}

void CPathDlg::FillList() {
  platform::CControl* list = GetDlgItem(kPathList);
  if (!list) return;
  list->ResetContent();
  const size_t pathEnd = kNumberColumn + kPathColumn;
  // The header is an ordinary list line, so path lines start at index 1; its item data tells
  // SelectLine that there is nothing to highlight.
  list->SetItemData(list->AddString(PadTo(PadTo("No.", kNumberColumn) + "Path", pathEnd) + kDelayHeader), kHeaderLine);
  for (size_t i = 0; i < paths_.size(); ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%4.4d", int(i));
    std::string line = PadTo(number, kNumberColumn);
    bool delayShown = false;
    // Ends the current line and starts the next with a blank number column. The delays go on a
    // path's first line only, but every line carries the path's index, so clicking a continuation
    // line selects the same path.
    auto close = [&] {
      if (!delayShown) line = PadTo(line, pathEnd) + DelayText(i);
      delayShown = true;
      list->SetItemData(list->AddString(line), std::intptr_t(i));
      line = PadTo("", kNumberColumn);
    };
    for (int prim : paths_[i]) {
      const std::string name = PartName(prim) + " ";
      // The limit is 65 characters: a line of 62 is closed before "U12 ", which would make it 66.
      // The second test lets an overlong name stand alone instead of closing a line that has no
      // names yet.
      if (line.size() + name.size() > pathEnd && line.size() > kNumberColumn) close();
      line += name;
    }
    close();
  }
}

// Also serves to clear the highlight: the header, or a line outside the list, removes the old
// marks and sets none.
void CPathDlg::SelectLine(int line) {
  platform::CControl* list = GetDlgItem(kPathList);
  if (!list || !view_) return;
  list->SetCurSel(line);
  CircuitDocument& doc = view_->doc;
  for (auto& item : doc.items) item->marks &= uint8_t(~(kOnPath | 1));
  const std::intptr_t path = line >= 0 && line < list->GetCount() ? list->GetItemData(line) : kHeaderLine;
  if (path >= 0 && size_t(path) < paths_.size()) {
    const std::vector<int>& p = paths_[size_t(path)];
    for (int prim : p)
      if (SchematicItem* item = ItemOfPrimitive(*circuit_, doc, prim)) item->marks |= kOnPath;
    // For each neighbouring pair on the path, every output node of the first primitive is tried;
    // only one that also reaches a pin of the second leads to a wire search.
    for (size_t k = 0; k + 1 < p.size(); ++k) {
      const int outputBegin = OutputsBegin(p[k]);
      for (int e = outputBegin; e < outputBegin + OutputCount(p[k]); ++e) {
        // Entries may be negative; the node number is the magnitude.
        const int node = std::abs(gDigital.pinList[size_t(e)]);
        CPoint from, to;
        const SchematicItem* source = ItemOfPrimitive(*circuit_, doc, p[k]);
        if (!source || !PinOnNode(*circuit_, doc, p[k], node, from) || !PinOnNode(*circuit_, doc, p[k + 1], node, to))
          continue;
        // Fresh for every search, so a wire tried for one connection is available to the next.
        std::vector<bool> visited(doc.items.size(), false);
        MarkWireChain(doc, source->page, from, to, visited);
      }
    }
  }
  // Needed even when nothing was marked, so that the previous highlight disappears.
  view_->Refresh(kRedrawWhole);
}

void CPathDlg::OnPrint() {
  const std::vector<std::string> lines = Lines();
  // A single line is just the header, so there is nothing to print.
  if (lines.size() <= 1 || !view_) return;
  const std::string title = view_->GetTitle();
  if (!OnFilePrintDirect(title)) return;
  PrintJob job;
  if (!job.Begin(this, title)) return;
  // The list's font, Courier New, at the printer's size of its screen height.
  platform::LogFont lf;
  lf.faceName = "Courier New";
  // A negative height asks for the character height without internal leading. If kScreenDpi were
  // 96, a printer of 600 dots per inch would get -75.
  lf.height = -12 * job.page.dpiY / kScreenDpi;
  platform::CFont font(lf);
  platform::CFont old = job.dc.SelectObject(&font);
  job.dc.SetBkMode(platform::TRANSPARENT);
  const platform::TextMetrics tm = job.dc.GetTextMetrics();
  const int pitch = std::max(1, tm.height + tm.externalLeading);
  // Two lines of every page head it: its number with the title, and the
  // list's header.
  const int perPage = std::max(1, job.page.PageHeight() / pitch - 2);
  char head[400];
  size_t next = 1;
  for (int page = 1; next < lines.size(); ++page)
    if (!job.PrintPage([&] {
          std::snprintf(head, sizeof head, "Page %-2d  %s", page, title.c_str());
          job.dc.TextOut(0, 0, head);
          job.dc.TextOut(0, pitch, lines[0]);
          // `next` is advanced inside the drawing callback and carries over to the following page.
          for (int k = 0; k < perPage && next < lines.size(); ++k, ++next)
            job.dc.TextOut(0, (k + 2) * pitch, lines[next]);
        }))
      break;
  job.dc.SelectObject(old);
  job.End();
}

bool CPathDlg::OnInitDialog() {
  CDialog2::OnInitDialog();
  FillList();
  SelectLine(1);
  GreyMainMenu(true);
  return true;
}

bool CPathDlg::OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) {
  const UINT id = platform::LOWORD(wParam), code = platform::HIWORD(wParam);
  if (id == kPathList && code == platform::LBN_SELCHANGE) {
    if (const auto* list = GetDlgItem(kPathList)) SelectLine(list->GetCurSel());
    return true;
  }
  if (id == kPathColor && code == platform::BN_CLICKED) {
    OnColor();
    return true;
  }
  // Unlike the other controls, this one is accepted with any notification code.
  if (id == kPathClose) {
    OnCancel();
    return true;
  }
  if (id == kPathPrint && code == platform::BN_CLICKED) {
    OnPrint();
    return true;
  }
  return CDialog2::OnCommand(wParam, lParam);
}

void CPathDlg::OnColor() {
  if (!view_) return;
  // The sheet works on a copy, so cancelling it leaves the circuit's colour as it was.
  uint8_t colour = uint8_t(view_->doc.settings.digitalPathColour);
  if (!RunColorDialog(this, colour)) return;
  if (colour != view_->doc.settings.digitalPathColour) {
    view_->doc.settings.digitalPathColour = colour;
    view_->SetModified(true);  // the colour is saved with the circuit
  }
  const auto* list = GetDlgItem(kPathList);
  SelectLine(list ? list->GetCurSel() : -1);
}

void CPathDlg::OnCancel() {
  // Must come before the close: destroying the window leads to PostNcDestroy, which deletes this
  // object, so no member may be used afterwards.
  SavePos();
  OnModelessClose();
}

}  // namespace kv
