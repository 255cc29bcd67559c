/*
 * Shows the pages of a circuit in split panes, one of which can hold the text area, and runs the
 * window around them: layout, scrolling, painting, page tabs, undo, loading and saving. Edits end
 * in OnDocumentChanged, which drops stale results and calls Refresh; there wires are brought to
 * their normal form before nodes are numbered, and drawing comes last. The page a pane shows is
 * kept in the document's layout, while scroll position and scale are kept per page and pane, and
 * the tab strips, scroll bars and painter all read them there. Commands that can be undone save
 * their step before they touch the document.
 */
#include "schematic/schematic_print.h"
#include "schematic/schematic_view.h"
#include "schematic/cursors.h"
#include "ui/tool_bar_page.h"
#include "ui/window_tool_bar.h"
#include "core/preferences.h"
#include "schematic/bill_of_materials.h"
#include "schematic/find_dialog.h"
#include "ui/print_preview.h"
#include "ui/printing.h"
#include "ui/display_attributes.h"
#include "ui/properties_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "circuit/circuit_file.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/old_circuit_format.h"
#include "circuit/protected_file.h"
#include "core/file_paths.h"
#include "core/heap_string.h"
#include "core/messages.h"
#include "core/status_text.h"
#include "expr/calculator.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/netlist_text.h"
#include "netlist/spice_text.h"
#include "platform/dc.h"
#include "platform/menu.h"
#include "platform/window_backend.h"
#include "platform/window_class.h"
#include "schematic/box_commands.h"
#include "schematic/clipboard.h"
#include "schematic/edit_modes.h"
#include "schematic/extents.h"
#include "schematic/wires.h"
#include "schematic/inplace_edit.h"
#include "schematic/object_model.h"
#include "schematic/page_frames.h"
#include "schematic/path_window.h"
#include "schematic/primitives.h"
#include "platform/paths.h"
#include "ui/font_cache.h"
#include "ui/input_dialog.h"
#include "ui/dialog_bases.h"
#include "ui/list_select_dialog.h"
#include "ui/password_dialogs.h"
#include "ui/ui_state.h"
#include "ui/undo_record.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr int kLineStep = 48;  // eighths a line scroll moves
constexpr int kMaxPageName = 40;

// What a whole-view undo step keeps: the object lists, the pages and the
// panes' layout, exchanged with the view's on undo and again on redo.
struct CircuitUndo : UndoExtra {
  std::vector<std::unique_ptr<SchematicItem>> items;
  std::vector<std::unique_ptr<GridText>> gridTexts;
  std::vector<SchematicPage> pages;
  SchematicLayout layout;
  CircuitSettings settings;  // colours, fonts and the title block
  int textBackColor = 15;    // the text area's background
  // Rename Components: the analyses' texts that name parts, before and after.
  std::vector<std::string> namesBefore, namesAfter;
  // Visits the parts held in this step's copies, not those of the live document.
  void ForEachPart(const std::function<void(SchematicItem&)>& visit) override {
    for (auto& item : items)
      if (item->kind == kItemPart) visit(*item);
  }
};

bool InAnalysis() { return GetUiState().analysis.currentAnalysis != -1; }

}  // namespace

// ==================================================================== view

// What a new circuit starts with; a file read over it keeps these where it
// has no key of its own (a file without a "Schematic" section shows
// attribute and grid texts, the text area hidden).
void SetNewCircuitDefaults(CircuitDocument& d) {
  d.settings.background = 15;
  d.settings.componentColour = 12;
  d.settings.wireColour = 2;
  d.settings.selectColour = 9;
  d.settings.selectBoxColour = 0;
  d.settings.blockSelectColour = 11;
  d.settings.pinConnection.colour = 9;
  d.settings.attributeText.colour = 4;
  d.settings.gridText.colour = 0;
  // Wires and LEDs of a run: 0 blue, rising lime, falling teal, 1 red,
  // X grey, Z yellow.
  static constexpr int kStateColours[6] = {12, 10, 6, 9, 8, 11};
  for (int k = 0; k < 6; ++k) d.settings.digitalColours[k] = kStateColours[k];
  // The title block's first line in bold; the others at half its height.
  d.settings.titleBlock.height = -13;
  d.settings.titleBlock.style = 4;
  d.settings.titleBlock.face = uint16_t(FontNameIndex("Arial"));
  d.settings.titleBlock.colour = 0;
  d.layout.view = int(kDefaultDisplayOptions);
  d.layout.textQuad = 0x1001;
  // The text area as the defaults of new circuits show it.
  const FontSpec* table = DisplayAttributeTable();
  d.textAreaFont = table[kAttrCircuitTextArea];
  d.textAreaCommentColour = table[kAttrCircuitTextComment].colour;
  d.textAreaBackground = table[kAttrCircuitTextBackground].colour;
}

CCirDraw::CCirDraw() {
  windowKind = kKindCircuit;
  SetNewCircuitDefaults(doc);
  // The page list must not be empty: page lookups clamp to PageCount() - 1 and then index it.
  // LoadFile keeps the same rule for a file without pages.
  doc.pages.resize(1);
  doc.pages[0].name = "Page 1";
  for (auto& p : doc.pages[0].panes) p.scale = 1;
  backColor = doc.settings.background;
  MapViewCommands();
  MapEditCommands();
  MapInputCommands();
  MapSchematicPrintCommands(*this);
}

CCirDraw::~CCirDraw() { ForgetCrosshair(this); }

int CCirDraw::SystemBarWidth() const { return GetSystemMetrics(SM_CXVSCROLL); }

int CCirDraw::OnCreate() {
  if (CCTDraw::OnCreate() != 0) return -1;
  options |= 0x40;
  for (int i = 0; i < kPaneCount; ++i) {
    // Each bar's id is a base plus the pane number, and OnScroll subtracts the base again to find
    // the pane.
    if (!hBar[i].CreateWindowObj("ScrollBar", "", WS_CHILD | unsigned(SBS_HORZ), {0, 0, 14, 14}, this, kHorizontalBarId + i))
      return -1;
    if (!vBar[i].CreateWindowObj("ScrollBar", "", WS_CHILD | unsigned(SBS_VERT), {0, 0, 14, 50}, this, kVerticalBarId + i))
      return -1;
  }
  for (int i = 0; i < kPaneCount; ++i)
    if (!tabs[i].Create(this, i)) return -1;
  textEditor.ShowWindow(SW_HIDE);
  created = true;
  return 0;
}

int CCirDraw::LoadFile(const std::string& path) {
  // The file is read into a separate document, so a failed read returns its code and leaves the
  // open circuit as it was. The parts are moved over only after success.
  CircuitDocument loaded;
  SetNewCircuitDefaults(loaded);
  const int code = LoadCircuitFile(loaded, path);
  if (code != 0) return code;
  doc.items = std::move(loaded.items);
  doc.gridTexts = std::move(loaded.gridTexts);
  doc.pages = std::move(loaded.pages);
  doc.textArea = std::move(loaded.textArea);
  for (int i = 0; i < kRawSlotCount; ++i) doc.raw[i] = std::move(loaded.raw[i]);
  doc.settings = loaded.settings;
  doc.printOptions[0] = loaded.printOptions[0];
  doc.printOptions[1] = loaded.printOptions[1];
  doc.printOptions[2] = loaded.printOptions[2];
  doc.plotWindow = loaded.plotWindow;
  doc.layout = loaded.layout;
  // The analyses' limits and curve rows, and the node labels the user
  // moved, are the file's too: they are run and saved from this document.
  std::swap(doc.analysis, loaded.analysis);
  doc.nodeTable = std::move(loaded.nodeTable);
  doc.nodeCount = loaded.nodeCount;
  doc.fileVersion = loaded.fileVersion;
  // Opened from a protected file, it is saved protected (with its password).
  doc.protectedFile = loaded.protectedFile;
  doc.path = path;
  // The labels the user dragged away come back at the next run.
  ReadConditionOffsets(doc, runLabels);
  ApplyToolsSection();
  if (doc.pages.empty()) {
    doc.pages.resize(1);
    doc.pages[0].name = "Page 1";
  }
  // A pane without a scale takes the layout's, or 1 if that is missing too. A scale is used as a
  // divisor, so it must not stay 0.
  for (auto& page : doc.pages)
    for (auto& pane : page.panes)
      if (pane.scale == 0) pane.scale = doc.layout.scale ? doc.layout.scale : 1;
  // A page number from the file may lie beyond the pages actually read.
  for (auto& pane : doc.layout.panes) pane.page = std::clamp(pane.page, 0, PageCount() - 1);
  backColor = std::clamp(doc.settings.background, 0, kColorRows - 1);
  SetBackingFill(GetColorState().rows[backColor].rgb);
  // The voltage switch is turned off whatever the file says, because no run has produced values
  // for this window yet.
  drawState.displayOptions = unsigned(doc.layout.view) & ~unsigned(kShowNodeVoltages);
  // The text area shows its text in the file's font and colours.
  textFont = loaded.textAreaFont;
  commentFont.colour = uint8_t(loaded.textAreaCommentColour);
  textBackColor = loaded.textAreaBackground;
  SetTextFont(nullptr, true);
  textEditor.SetText(doc.textArea);
  // A file may hold wires in any form (written by hand or by another
  // tool): they are brought to the normal form, split wherever a pin, a
  // wire end or a node name lies on them, before the nodes are numbered,
  // as drawing them would; two wires that only cross stay apart. That is
  // no edit of the user's.
  wiresChanged = RewireEveryPointAfterRead(doc.fileVersion) ? 3 : 1;
  // A pending value of 3 asks for every point to be examined. Rewire clears the field at its
  // start, but the comparison is made before the call.
  Rewire(nullptr, wiresChanged == 3);
  // Rewire may have marked the document modified, so the mark is cleared after it.
  SetModified(false);
  // Numbering follows the rewiring, because a wire split at a pin can join other nodes. The names
  // and expression texts are worked out from the finished circuit.
  doc.NumberNodes();
  doc.nodesDirty = false;
  partNames.Recount(doc);
  UpdateExpressionTexts();
  untitled = false;
  activePane = ActivePane();
  if (IsWindow()) {
    LayoutPanes(false);
    UpdateAllScrollBars();
    Invalidate();
  }
  return 0;
}

// ------------------------------------------------------------------- panes

PaneGeometry CCirDraw::Geometry() const {
  PaneGeometry g;
  // Before the window exists its last known size is used, so panes can be computed without it.
  g.client = IsWindow() ? GetClientRect() : CRect{0, 0, lastWidth, lastHeight};
  g.splitX = doc.layout.splitterX;
  g.splitY = doc.layout.splitterY;
  g.sbw = SystemBarWidth();
  g.iconic = frame && frame->IsWindow() && frame->IsIconic();
  return g;
}

CRect CCirDraw::PaneRect(int pane) const { return kv::PaneRect(Geometry(), pane); }
bool CCirDraw::PaneExists(int pane) const { return kv::PaneExists(Geometry(), pane); }
int CCirDraw::PaneFromPoint(CPoint p) const { return kv::PaneFromPoint(Geometry(), p); }
int CCirDraw::LastPane() const { return kv::LastPane(Geometry()); }

int CCirDraw::ActivePane() const {
  // The remembered pane may have gone with a split. The first pane that exists then stands in for
  // it, and -1 means there is none, which callers have to test.
  if (PaneExists(activePane)) return activePane;
  for (int pane = 0; pane < kPaneCount; ++pane)
    if (PaneExists(pane)) return pane;
  return -1;
}

void CCirDraw::LayoutPanes(bool redraw) {
  if (!IsWindow()) return;
  const PaneGeometry g = Geometry();
  const int sbw = g.sbw;
  const int last = kv::LastPane(g);
  for (int pane = 0; pane < kPaneCount; ++pane) {
    const CRect r = kv::PaneRect(g, pane);
    if (r.IsRectEmpty()) {
      hBar[pane].ShowWindow(SW_HIDE);
      vBar[pane].ShowWindow(SW_HIDE);
      tabs[pane].ShowWindow(SW_HIDE);
      continue;
    }
    int& strip = doc.layout.panes[pane].tabSize;
    if (strip <= 0) strip = 20 * sbw;
    const int width = r.Width();
    // The bar takes what the tab strip leaves, but at least two button widths. With 16-pixel
    // buttons and a strip of 320, a pane 600 wide gets a bar of 280, and one 340 wide gets a bar
    // of 32 with a strip of 308. Below 32 pixels the two share the width equally.
    int bar = std::max(width - strip, 2 * sbw);
    if (width < 2 * sbw) bar = width / 2;
    const int stripWidth = width - bar;
    tabs[pane].MoveWindow({r.left, r.bottom + 1, r.left + stripWidth, r.bottom + 1 + sbw}, redraw);
    tabs[pane].ShowWindow(stripWidth > 0 ? SW_SHOW : SW_HIDE);
    hBar[pane].MoveWindow({r.left + stripWidth, r.bottom + 1, r.right, r.bottom + 1 + sbw}, redraw);
    hBar[pane].ShowWindow(SW_SHOW);
    // The last pane's vertical bar starts 5 pixels lower while no split runs across the window.
    const bool topFree = pane == last && g.splitY == 0;
    vBar[pane].MoveWindow({r.right + 1, r.top - 1 + (topFree ? 5 : 0), r.right + 1 + sbw, r.bottom + 1}, redraw);
    vBar[pane].ShowWindow(SW_SHOW);
  }
  // The editor is shown only when its pane is not marked hidden and really exists in the present
  // split. Its window is moved before it is shown.
  const bool showText = !(TextPane() & kTextHidden) && PaneExists(TextPane());
  if (textEditor.IsWindow()) {
    if (showText) textEditor.MoveWindow(PaneRect(TextPane()), redraw);
    textEditor.ShowWindow(showText ? SW_SHOW : SW_HIDE);
  }
}

void CCirDraw::AfterSplit() {
  UpdateAllScrollBars();
  LayoutPanes(true);
  Invalidate();
  activePane = ActivePane();
}

void CCirDraw::SplitHorizontal(double fraction) {
  const CRect c = GetClientRect();
  // A splitter at the full width draws no bar, so only the horizontal one shows. SplitVertical
  // does the reverse with the height.
  doc.layout.splitterX = c.Width();
  doc.layout.splitterY = int(c.Height() * fraction);
  doc.layout.textQuad = 2;
  AfterSplit();
}

void CCirDraw::SplitVertical(double fraction) {
  const CRect c = GetClientRect();
  doc.layout.splitterX = int(c.Width() * fraction);
  doc.layout.splitterY = c.Height();
  doc.layout.textQuad = 0;
  AfterSplit();
}

void CCirDraw::RemoveSplits() {
  doc.layout.splitterX = doc.layout.splitterY = 0;
  doc.layout.textQuad = 0x1003;
  SetPaneScroll(3, 0, 0);
  AfterSplit();
}

void CCirDraw::SetTextPane(int n, bool redraw) {
  if (!PaneExists(n)) n = ActivePane();
  const int old = TextPane();
  // Naming the pane that already shows the text hides it. If the text is visible in pane 2, a call
  // with 2 adds the hidden flag; the next call with 2 no longer equals the stored value and shows
  // it again.
  int next = n == old ? (n | kTextHidden) : n;
  if (!(next & kTextHidden) && !PaneExists(next)) next = ActivePane();
  doc.layout.textQuad = next;
  LayoutPanes(redraw);
  // UpdatePaneScrollBars skips the pane that holds the text. The pane the text has left therefore
  // needs its bars set now, after the new layout is stored.
  if (!(old & kTextHidden)) UpdatePaneScrollBars(old);
  if (n >= 0) UpdatePaneScrollBars(n);
  if (redraw) {
    Invalidate();
    if (n >= 0) tabs[n].Invalidate();
  }
  if (!(next & kTextHidden) && textEditor.IsWindow()) textEditor.SetFocus();
}

// ------------------------------------------------------- scrolling, zoom

SchematicPage& CCirDraw::PageRecord(int pane) {
  // Both the pane and its page are clamped, so even pane -1 yields a record. Callers that must
  // tell a missing pane apart have to test it first.
  const int page = std::clamp(doc.layout.panes[std::clamp(pane, 0, 3)].page, 0, PageCount() - 1);
  return doc.pages[size_t(page)];
}

double CCirDraw::GetPaneScale(int pane) const {
  // A missing pane or a stored 0 counts as scale 1, so callers can divide by the result.
  if (pane < 0 || pane >= kPaneCount || doc.pages.empty()) return 1;
  const int page = std::clamp(doc.layout.panes[pane].page, 0, PageCount() - 1);
  const double s = doc.pages[size_t(page)].panes[pane].scale;
  return s == 0 ? 1 : s;
}

// The scroll position belongs to the page as seen in this pane, so the same pixel gives different
// grid points once the pane shows another page.
CPoint CCirDraw::PaneToDoc(CPoint pixel, int pane) const {
  const auto& rec = doc.pages[size_t(std::clamp(doc.layout.panes[pane].page, 0, PageCount() - 1))].panes[pane];
  return kv::PaneToDoc(pixel, rec.scrollX, rec.scrollY, GetPaneScale(pane));
}

CPoint CCirDraw::DocToPane(CPoint grid, int pane) const {
  const auto& rec = doc.pages[size_t(std::clamp(doc.layout.panes[pane].page, 0, PageCount() - 1))].panes[pane];
  return kv::DocToPane(grid, rec.scrollX, rec.scrollY, GetPaneScale(pane));
}

CPoint CCirDraw::ClientToPane(CPoint client, int pane) const {
  const CRect r = PaneRect(pane);
  return {client.x - r.left, client.y - r.top};
}

void CCirDraw::SetPaneScroll(int pane, int h, int v) {
  if (pane < 0 || pane >= kPaneCount) return;
  auto& rec = PageRecord(pane).panes[pane];
  // A value of -1 leaves that direction alone. The position is neither clamped nor painted here;
  // ScrollPaneToPos does both.
  if (h != -1) rec.scrollX = h;
  if (v != -1) rec.scrollY = v;
  if (hBar[pane].IsWindow()) hBar[pane].SetScrollPos(SB_CTL, rec.scrollX);
  if (vBar[pane].IsWindow()) vBar[pane].SetScrollPos(SB_CTL, rec.scrollY);
}

bool CCirDraw::GetItemsExtent(int page, CRect& grid, bool selectedOnly) {
  return ObjectsExtent(doc.items, doc.gridTexts, page, selectedOnly, grid);
}

void CCirDraw::RefreshPageExtent(int page) {
  if (page < 0) return;
  CRect extent;
  if (!GetItemsExtent(page, extent)) extent = {};
  // The list grows on demand, with empty extents for pages not looked at yet.
  if (pageExtents.size() <= size_t(page)) pageExtents.resize(size_t(page) + 1);
  if (pageExtents[size_t(page)] == extent) return;
  pageExtents[size_t(page)] = extent;
  // Refresh reads this flag and redraws everything when sheet frames are shown, because they
  // depend on the page's extent.
  pageExtentChanged = true;
}

void CCirDraw::UpdatePaneScrollBars(int pane) {
  if (pane < 0 || pane >= kPaneCount || !hBar[pane].IsWindow()) return;
  if (IsTextPane(pane)) return;  // the editor keeps its own
  CRect extent;
  GetItemsExtent(PaneOfPage(pane), extent);
  const CRect r = PaneRect(pane);
  auto& rec = PageRecord(pane).panes[pane];
  SCROLLINFO h;
  h.nMin = 0;
  // The range follows the page's contents, while the visible size and position come from the pane.
  // It has to be set again after an edit, a resize or a change of page.
  h.nMax = ScrollMaximum(extent.right);
  h.nPage = UINT(std::max(0, r.Width()));
  h.nPos = rec.scrollX;
  hBar[pane].SetScrollInfo(SB_CTL, h);
  SCROLLINFO v;
  v.nMin = 0;
  v.nMax = ScrollMaximum(extent.bottom);
  v.nPage = UINT(std::max(0, r.Height()));
  v.nPos = rec.scrollY;
  vBar[pane].SetScrollInfo(SB_CTL, v);
}

void CCirDraw::UpdateAllScrollBars() {
  for (int pane = 0; pane < kPaneCount; ++pane) UpdatePaneScrollBars(pane);
}

int CCirDraw::ScrollPaneToPos(int h, int v, int pane, int* outDx, int* outDy) {
  // The outputs are zeroed first, so a caller reads no movement when the pane is missing or
  // already stands at the position.
  if (outDx) *outDx = 0;
  if (outDy) *outDy = 0;
  if (!PaneExists(pane)) return 0;
  EraseXorAids();
  auto& rec = PageRecord(pane).panes[pane];
  const double scale = GetPaneScale(pane);
  // At a scale of 4/3 the pane is drawn afresh instead of having its pixels moved. Comparing whole
  // hundredths, 133 with 133, avoids an exact test of doubles.
  const bool move = int(scale * 100) != int(4.0 / 3 * 100);
  // A pending repaint is carried out before the pixels move; otherwise the unpainted area would be
  // shifted along with them.
  if (move && NeedsPaint()) UpdateWindow();
  CRect extent;
  GetItemsExtent(PaneOfPage(pane), extent);
  h = std::clamp(h, 0, ScrollMaximum(extent.right));
  v = std::clamp(v, 0, ScrollMaximum(extent.bottom));
  if (h == rec.scrollX && v == rec.scrollY) return 0;
  const int oldX = rec.scrollX, oldY = rec.scrollY;
  SetPaneScroll(pane, h, v);
  // The content moves by the difference of the origin's device position.
  const int dx = int(std::floor(-h / scale)) - int(std::floor(-oldX / scale));
  // Each position is rounded before subtracting, so the moved pixels agree with a fresh drawing.
  // At scale 2, going from 10 to 15 gives -8 - (-5) = -3, where half of the plain difference would
  // be -2.5.
  const int dy = int(std::floor(-v / scale)) - int(std::floor(-oldY / scale));
  const CRect r = PaneRect(pane);
  if (move) ScrollWindow(dx, dy, &r);
  else InvalidateRect(&r, true);
  // While this is set OnPaint leaves out the split bars and corner squares, which a scroll inside
  // one pane does not touch. UpdateWindow paints before the value is reset.
  scrollingPane = pane;
  UpdateWindow();
  scrollingPane = -1;
  if (outDx) *outDx = dx;
  if (outDy) *outDy = dy;
  return 1;
}

void CCirDraw::ScrollPaneTo(int pane, CPoint grid) {
  const CRect r = PaneRect(pane);
  const double s = GetPaneScale(pane);
  // This sets the position without clamping or painting, so the caller has to see to the redraw.
  SetPaneScroll(pane, CentringScroll(grid.x, r.Width(), s), CentringScroll(grid.y, r.Height(), s));
  UpdatePaneScrollBars(pane);
}

void CCirDraw::ScrollToShow(CPoint grid, int pane, bool force) {
  if (!PaneExists(pane)) return;
  const CRect r = PaneRect(pane);
  const double s = GetPaneScale(pane);
  // If the position did not change, nothing has been painted yet, so the pane is invalidated here.
  // With force it is drawn again even after a scroll, for instance to show a new selection.
  if (!ScrollPaneToPos(CentringScroll(grid.x, r.Width(), s), CentringScroll(grid.y, r.Height(), s), pane) || force)
    InvalidateRect(&r, true);
}

void CCirDraw::CentreAndRepaint(CPoint grid, int pane) {
  if (!PaneExists(pane)) return;
  const CRect r = PaneRect(pane);
  const double s = GetPaneScale(pane);
  SetPaneScroll(pane, CentringScroll(grid.x, r.Width(), s), CentringScroll(grid.y, r.Height(), s));
  UpdatePaneScrollBars(pane);
  // The pane is painted at once rather than by a later paint message.
  RepaintPane(pane);
}

void CCirDraw::ZoomFont(unsigned command) {
  // While the keyboard is in the text pane, zooming changes the text's font. Otherwise it changes
  // the scale of the active pane.
  if (textEditor.IsWindow() && GetFocus() == &textEditor) {
    CCTDraw::ZoomFont(command);
    return;
  }
  Zoom(command);
}

void CCirDraw::Zoom(unsigned command) {
  const int pane = ActivePane();
  if (pane < 0) return;
  InvalidateAttributeLayout();
  const double old = GetPaneScale(pane);
  const double next = NextZoomScale(old, command == kCmdZoomIn);
  // At the end of the range the step returns the same scale, and then neither the position nor the
  // modified mark changes.
  if (next == old) return;
  // Centre on the part of the page's extent that is in view.
  const CRect r = PaneRect(pane);
  const CPoint a = PaneToDoc({0, 0}, pane), b = PaneToDoc({r.Width() - 1, r.Height() - 1}, pane);
  CRect extent;
  GetItemsExtent(PaneOfPage(pane), extent);
  // With columns 10 to 90 in view and objects from 30 to 200, the centre is taken between 30 and
  // 90, at 60. If the view lies wholly beyond the objects, say 100 to 180 with objects ending at
  // 50, the inner maximum keeps the right side at 100 instead of pulling it below the left.
  const int left = std::max(a.x, extent.left), right = std::min(b.x, std::max(extent.right, a.x));
  const int top = std::max(a.y, extent.top), bottom = std::min(b.y, std::max(extent.bottom, a.y));
  const CPoint centre{std::max(0, (left + right) / 2), std::max(0, (top + bottom) / 2)};
  PageRecord(pane).panes[pane].scale = next;
  // The layout remembers the latest scale for panes that have none of their own when the file is
  // loaded.
  doc.layout.scale = next;
  CentreAndRepaint(centre, pane);
  MarkModified();
}

// --------------------------------------------------------------- painting

void CCirDraw::DrawPane(DrawContext& context, int pane, const CRect& update) {
  const auto& rec = PageRecord(pane).panes[pane];
  // The view's box and switches are copied into the draw state just before the painter is set up,
  // since other methods change them without updating it.
  drawState.selectBox = selectBox;
  drawState.analysisActive = InAnalysis();
  drawState.showSliders = SlidersShown();
  SchematicPainter painter;
  painter.Init(context, doc, drawState, pane, PaneOfPage(pane), PaneRect(pane), rec.scrollX, rec.scrollY,
               GetPaneScale(pane));
  painter.update = update;
  PageFrameLayer frames;
  if (doc.settings.titleBlockBorder || doc.settings.titleBlockShown) {
    frames.border = doc.settings.titleBlockBorder;
    frames.title = doc.settings.titleBlockShown;
    frames.oneTitle = doc.settings.titleBlockOneTitle;
    frames.sheet = GetPrinterPageSize(context);
    frames.automatic = doc.layout.printerScale < 0;
    frames.page = PaneOfPage(pane);
    frames.pageCount = PageCount();
    frames.pageName = doc.pages[size_t(frames.page)].name;
    frames.fileName = doc.path.empty() ? GetTitle() : doc.path;
    GetItemsExtent(frames.page, frames.content);
    // The painter keeps a pointer to this local layer, so DrawObjects has to run before the
    // function returns.
    painter.frames = &frames;
  }
  const RunLabelDisplay display = RunDisplay();
  painter.runLabels = &runLabels;
  painter.runDisplay = &display;
  painter.DrawObjects();
}

CSize CCirDraw::GetPrinterPageSize(DrawContext& context) {
  // The result is cached until either side of sheetSize is zeroed. That happens after a change of
  // printer or scale, and after an edit when the scale is automatic.
  if (sheetSize.cx != 0 && sheetSize.cy != 0) return sheetSize;
  const int dpiX = context.DC()->GetDeviceCaps(LOGPIXELSX), dpiY = context.DC()->GetDeviceCaps(LOGPIXELSY);
  std::vector<CRect> contents;
  for (int page = 0; page < PageCount(); ++page) {
    CRect c;
    GetItemsExtent(page, c);
    contents.push_back(c);
  }
  // The sheets of the printer, paper and orientation chosen.
  const PageGeometry page = GeometryOf(GetPrinterSettings().setup);
  const PrinterPage printer{page.PageWidth(), page.PageHeight(), page.dpiX, page.dpiY};
  sheetSize = PrinterPageExtent(printer, dpiX, dpiY, GetPrintScale(doc.layout.printerScale, printer, dpiX, dpiY, contents));
  return sheetSize;
}

void CCirDraw::OnPaint() {
  CRect update = GetUpdateRect();  // before the paint context validates it
  EraseXorAids();
  CPaintDC dc(this);
  if (IsHiddenBehindZoomed()) return;
  // Node numbers may be out of date after a drag, whose refreshes do not number them, so this is
  // done before they are drawn.
  if (doc.nodesDirty) {
    doc.NumberNodes();
    doc.nodesDirty = false;
  }
  drawState.wholeRange = true;
  drawState.emptyRange = false;
  // A paint without an update area draws the whole client area, not nothing.
  if (update.IsRectEmpty()) update = GetClientRect();
  lastPaint = update;
  DrawContext context;
  context.Attach(&dc);
  const CRect client = GetClientRect();
  // The split bars and the corner squares below are left alone while a single pane scrolls.
  if (scrollingPane < 0) {
    // The split bars: a ridge of highlight, face and shadow lines.
    const PaneGeometry g = Geometry();
    const int sx = EffectiveSplit(g.splitX, client.Width(), g.sbw), sy = EffectiveSplit(g.splitY, client.Height(), g.sbw);
    if (sx > 0 && sx < client.Width()) dc.FillSolidRect({sx - 1, 0, sx + 5, client.bottom}, context.ColorOf(69));
    if (sy > 0 && sy < client.Height()) dc.FillSolidRect({0, sy - 1, client.right, sy + 5}, context.ColorOf(69));
  }
  for (int pane = 0; pane < kPaneCount; ++pane) {
    if (!PaneExists(pane) || IsTextPane(pane)) continue;
    const CRect r = PaneRect(pane);
    // Only the part of the pane inside the update area is cleared and drawn, so a small repaint
    // does not disturb the rest. Panes it does not meet are passed over.
    const CRect meet{std::max(r.left, update.left), std::max(r.top, update.top), std::min(r.right, update.right),
                     std::min(r.bottom, update.bottom)};
    if (meet.IsRectEmpty()) continue;
    dc.FillSolidRect(meet, context.ColorOf(backColor));
    DrawPane(context, pane, meet);
  }
  if (scrollingPane < 0) {
    const int sbw = SystemBarWidth();
    for (int pane = 0; pane < kPaneCount; ++pane) {
      if (!PaneExists(pane)) continue;
      const CRect r = PaneRect(pane);
      dc.FillSolidRect({r.right + 1, r.bottom + 1, r.right + 1 + sbw, r.bottom + 1 + sbw}, context.ColorOf(69));
    }
  }
  RedrawXorAids();
}

// Returning true says the background is taken care of. OnPaint fills each pane itself, and erasing
// first would make the drawing flicker.
bool CCirDraw::OnEraseBkgnd(CDC*) { return true; }

void CCirDraw::OnSize(UINT type, int cx, int cy) {
  EraseXorAids();
  CCTDraw::OnSize(type, cx, cy);
  // A minimised window has no useful size, so the last width and height stay for Geometry.
  if (type == SIZE_MINIMIZED) return;
  lastWidth = cx;
  lastHeight = cy;
  LayoutPanes(true);
  UpdateAllScrollBars();
  Invalidate();
}

void CCirDraw::RepaintPane(int pane) {
  if (!PaneExists(pane) || IsTextPane(pane) || !IsWindow()) return;
  EraseXorAids();
  DrawContext context;
  // This draws directly, outside a paint message, and the cross-hair and similar marks are taken
  // off first and put back after it.
  if (!GetDrawDC(context)) return;
  const CRect r = PaneRect(pane);
  context.DC()->FillSolidRect(r, context.ColorOf(backColor));
  DrawPane(context, pane, r);
  ReleaseDrawDC(context);
  vBar[pane].Invalidate();
  RedrawXorAids();
}

// The bits build on one another: 0x20000 marks the wires changed, 0x400 brings wires and nodes up
// to date, 0x10 takes the whole range and 0x800 an empty one, 0x2000, 0x4000 and 0x8000 draw only
// some objects, 0x20 clears the panes and 0x8 draws them, and 0x1000 resets the range at the end.
// The value 197688 that other methods pass is 0x30438, so it contains 0x20000, 0x400 and 0x38.
void CCirDraw::Refresh(int flags) {
  if (flags & 0x20000) SetWiresChanged();
  if (!IsWindow()) return;
  if (flags & 0x400) {
    // A page that grew or shrank moves its sheet frames: everything is
    // drawn again on a clean ground.
    if ((doc.settings.titleBlockBorder || doc.settings.titleBlockShown) && drawState.drawMode == kDrawNormal &&
        (flags & 0x10) && pageExtentChanged) {
      pageExtentChanged = false;
      flags = (flags & ~(0x2000 | 0x4000)) | 0x20 | 0x8;
    }
    drawState.drawMode = kDrawNormal;
    // Wires come before nodes, as numbering works on the joined wires. Neither is done in analysis
    // mode, where the circuit stays as it was solved.
    if (!InAnalysis() && wiresChanged) Rewire(nullptr, wiresChanged == 3);
    if (!InAnalysis() && doc.nodesDirty) {
      doc.NumberNodes();
      doc.nodesDirty = false;
      // New node numbers can change objects all over the drawing, so a request for a filtered
      // drawing is turned into one for the whole range.
      if (flags & (0x2000 | 0x4000)) {
        flags &= ~(0x2000 | 0x4000);
        flags |= 0x10;
      }
    }
  }
  if (flags & 0x10) {
    drawState.wholeRange = true;
    drawState.emptyRange = false;
  }
  if (flags & 0x800) drawState.emptyRange = true;
  const bool filtered = flags & (0x2000 | 0x4000);
  if (flags & 0x2000) SetDrawMode(drawState, 1);
  else if (flags & 0x4000) SetDrawMode(drawState, 2);
  // The switch is saved because 0x8000 sets it for this call alone; the old value returns after
  // the panes are drawn.
  const bool textsOnly = drawState.textsOnly;
  if (flags & 0x8000) drawState.textsOnly = true;
  if (flags & (0x8 | 0x20)) {
    DrawContext context;
    if (GetDrawDC(context)) {
      for (int pane = 0; pane < kPaneCount; ++pane) {
        if (!PaneExists(pane) || IsTextPane(pane)) continue;
        const CRect r = PaneRect(pane);
        if (flags & 0x20) context.DC()->FillSolidRect(r, context.ColorOf(backColor));
        if (flags & 0x8) DrawPane(context, pane, r);
      }
      ReleaseDrawDC(context);
    }
  }
  drawState.textsOnly = textsOnly;
  if (filtered) SetDrawMode(drawState, 3);
  if (flags & 0x1000) {
    drawState.wholeRange = true;
    drawState.emptyRange = false;
  }
}

void CCirDraw::OnDocumentChanged() {
  SetModified(true);
  // The run labels are tied to the circuit's objects, which an edit may have added, removed or
  // replaced.
  RebindRunLabels();
  if (doc.layout.printerScale < 0) sheetSize = {};  // the automatic scale follows the pages' contents
  if (!dragState) UpdateExpressionTexts();  // a drag updates them when it ends
  InvalidateExtents();
  doc.nodesDirty = true;
  if (!InAnalysis()) {
    // The circuit no longer is the one the last run solved: its values go
    // (Dynamic DC solves it again and keeps showing them), and the runs it
    // saved stand for it no more.
    for (int& c : analysisChanged) c = 1;
    // With these results gone, the commands that show run values are disabled unless analysis mode
    // is on.
    resultsAvailable = 0;
    if (!GetUiState().dynamicDC && !dynamicResults) {
      drawState.displayOptions &= ~unsigned(kShowNodeVoltages);
      doc.layout.view = int(drawState.displayOptions);
      showCurrents = showPowers = showConditions = 0;
    }
    dynamicResults = 0;
  }
  // The value used during a drag is 0x4038. It lacks 0x400, so no wires are joined and no nodes
  // numbered at every mouse move; nodesDirty stays set for a later refresh or paint.
  Refresh(dragState ? 16440 : kRedrawWhole);
  // Dynamic DC solves the circuit again once an edit is complete.
  if ((!dragState || dragState == kDragSlider) && !InAnalysis() && GetUiState().dynamicDC) UpdateDynamicDC();
}

void CCirDraw::InvalidateExtents() {
  // Extents are only marked here and not computed, which keeps this cheap enough to call after
  // every edit.
  for (auto& item : doc.items) item->extentStale = true;
}

void CCirDraw::InvalidateAttributeLayout() {
  for (auto& item : doc.items) item->attrLayoutStale = true;
}

// ------------------------------------------------------------------ pages

int CCirDraw::SetPageCount(int n) {
  // At least one page always remains. Added pages get scale 1 in every pane but no name.
  if (n < 1) n = 1;
  const size_t old = doc.pages.size();
  doc.pages.resize(size_t(n));
  for (size_t i = old; i < doc.pages.size(); ++i) {
    doc.pages[i] = SchematicPage{};
    for (auto& p : doc.pages[i].panes) p.scale = 1;
  }
  return 0;
}

int CCirDraw::FindPageByName(const std::string& name) const {
  // The comparison ignores case, so "page 1" finds "Page 1".
  for (size_t i = 0; i < doc.pages.size(); ++i)
    if (EqualsNoCase(doc.pages[i].name, name)) return int(i);
  return -1;
}

bool CCirDraw::IsPageNameUsed(const std::string& name) const {
  // "Text" is reserved because it labels tab 0, the text area.
  return EqualsNoCase(name, "Text") || FindPageByName(name) >= 0;
}

std::string CCirDraw::TabName(int tab) const {
  // Tab 0 is the text area and tab n shows page n - 1; every conversion between tabs and pages
  // relies on this. A tab beyond the last page has an empty name.
  if (tab == 0) return "Text";
  if (tab - 1 < PageCount()) return doc.pages[size_t(tab - 1)].name;
  return {};
}

int CCirDraw::CurrentTab(int pane) const { return IsTextPane(pane) ? 0 : doc.layout.panes[pane].page + 1; }

void CCirDraw::InvalidateTabs(int pane) {
  if (pane >= 0 && pane < kPaneCount && tabs[pane].IsWindow()) tabs[pane].Draw();
}

void CCirDraw::InsertPage(int p, const char* name, bool undo, bool widen) {
  if (windowKind != kKindCircuit || InAnalysis()) return;
  // Callers that pass false for undo are responsible for the step themselves.
  if (undo) {
    SaveViewForUndo("Add Page");
    activePane = ActivePane();
  }
  const int count = PageCount();
  p = std::clamp(p, 0, count);
  SchematicPage fresh;
  for (auto& pane : fresh.panes) pane.scale = 1;
  if (name) {
    fresh.name = name;
  } else {
    char text[32];
    // The search starts one above the present count: with two pages it tries "Page 3" first and
    // goes on while the name is taken. It must end, since the pages are finite.
    for (int k = count + 1;; ++k) {
      std::snprintf(text, sizeof text, "Page %d", k);
      if (!IsPageNameUsed(text)) break;
    }
    fresh.name = text;
  }
  doc.pages.insert(doc.pages.begin() + p, fresh);
  // Objects carry their page as a number, so those at or behind the new place move up by one. A
  // page added at the end moves none.
  if (p != count) {
    for (auto& item : doc.items)
      if (item->page >= p) ++item->page;
    for (auto& text : doc.gridTexts)
      if (text->page >= p) ++text->page;
  }
  if (widen && IsWindow()) {
    bool grew = false;
    for (int pane = 0; pane < kPaneCount; ++pane) {
      if (!PaneExists(pane)) continue;
      // With widen, the strip gets 60 pixels more, but only where the scroll bar is wider than
      // that and so keeps some width.
      const int w = tabs[pane].Places().empty() ? 0 : 60;
      if (hBar[pane].GetClientRect().Width() > w) {
        doc.layout.panes[pane].tabSize += w;
        grew = true;
      }
    }
    if (grew) LayoutPanes(true);
  }
  ScrollTabsToShow(p + 1);
  OnDocumentChanged();
  const int pane = ActivePane();
  // If the user adds a page while the active pane shows the text, the new page takes the text's
  // place there.
  if (pane >= 0 && IsTextPane(pane) && undo) ShowTabInPane(pane, p);
  Refresh(1064);
  Invalidate();
  for (int i = 0; i < kPaneCount; ++i) InvalidateTabs(i);
}

bool CCirDraw::ConfirmPageDelete(int page) {
  // A page without objects is deleted without a question. For any other page every answer except
  // Yes, Cancel included, declines.
  bool used = false;
  for (auto& item : doc.items) used |= item->page == page;
  for (auto& text : doc.gridTexts) used |= text->page == page;
  return !used ||
         ReportMessage("SE", MB_YESNOCANCEL | MB_ICONQUESTION, 13555, doc.pages[size_t(page)].name.c_str()) == IDYES;
}

void CCirDraw::RemovePage(int page) {
  // The page's own objects go first; after that the higher page numbers close the gap in the
  // objects and in the panes. A pane that showed the last page may be left one too high until
  // AfterDeletePages clamps it.
  std::erase_if(doc.items, [&](const auto& item) { return item->page == page; });
  std::erase_if(doc.gridTexts, [&](const auto& text) { return text->page == page; });
  for (auto& item : doc.items)
    if (item->page > page) --item->page;
  for (auto& text : doc.gridTexts)
    if (text->page > page) --text->page;
  doc.pages.erase(doc.pages.begin() + page);
  for (auto& pane : doc.layout.panes)
    if (pane.page > page) --pane.page;
}

int CCirDraw::DeletePage(int page) {
  // Neither an undo step nor a repaint is made here. The caller begins the step beforehand and
  // calls AfterDeletePages when done.
  if (page < 0 || page >= PageCount() || !ConfirmPageDelete(page)) return 0;
  RemovePage(page);
  return 1;
}

void CCirDraw::AfterDeletePages() {
  OnDocumentChanged();
  for (auto& pane : doc.layout.panes) pane.page = std::clamp(pane.page, 0, PageCount() - 1);
  UpdateAllScrollBars();
  Invalidate();
  for (int i = 0; i < kPaneCount; ++i) InvalidateTabs(i);
}

void CCirDraw::OnDeletePageCommand() {
  if (PageCount() < 2 || InAnalysis()) return;
  CListSelectDlg dialog(kListSelectDialog, this);
  dialog.caption = "Delete Page";
  for (const auto& p : doc.pages) dialog.items.push_back(p.name.c_str());
  dialog.options = CListSelectDlg::kReturnGivenOrder;
  const int pane = ActivePane();
  dialog.initialItem = pane >= 0 ? PaneOfPage(pane) : 0;
  if (dialog.DoModal() != IDOK || dialog.selected.empty()) return;
  // One page has to remain, so choosing all of them is refused before any question is asked.
  if (int(dialog.selected.size()) >= PageCount()) {
    ReportMessage("DE", this, 13553);
    return;
  }
  std::vector<int> pages = dialog.selected;
  // The highest page goes first, so the remaining numbers stay true. Removing 1 before 3 would
  // turn the old page 3 into 2 and the wrong page would follow.
  std::sort(pages.rbegin(), pages.rend());
  // Every answer is asked before the undo step begins, so declining all
  // keeps the last step.
  std::vector<int> confirmed;
  for (int page : pages)
    if (ConfirmPageDelete(page)) confirmed.push_back(page);
  if (confirmed.empty()) return;
  SaveViewForUndo("Delete Page");
  for (int page : confirmed) RemovePage(page);
  AfterDeletePages();
}

void CCirDraw::DeletePageOfTab(int tab) {
  const int page = tab - 1;
  // The confirmation comes last in this test, so it is not asked for a tab that cannot be deleted.
  if (page < 0 || page >= PageCount() || PageCount() < 2 || !ConfirmPageDelete(page)) return;
  SaveViewForUndo("Delete Page");
  RemovePage(page);
  AfterDeletePages();
}

void CCirDraw::RenamePage(int tab) {
  if (InAnalysis() || tab < 1 || tab > PageCount()) return;
  std::string& current = doc.pages[size_t(tab - 1)].name;
  InputDlgDesc d;
  d.Clear();
  d.templateId = kInputRenamePage;
  d.textLimit = 129;
  SetString(d.text, current.c_str());
  d.parent = this;
  const int answer = d.Run();
  // The text is copied before Free releases the dialog's buffer.
  std::string text = d.text ? d.text : "";
  d.Free();
  if (answer != IDOK || text.empty() || text == current) return;
  SaveViewForUndo("Rename Page");
  // A name that differs from the old one only in case is let through; otherwise the page would
  // count as a duplicate of itself.
  if (!EqualsNoCase(text, current) && IsPageNameUsed(text)) {
    ReportMessage("dE", this, 13515);
    return;
  }
  MarkModified();
  // The dialog accepts longer text than a page keeps, so the name is cut to 40 characters.
  if (text.size() > size_t(kMaxPageName)) text.resize(kMaxPageName);
  doc.pages[size_t(tab - 1)].name = text;
  for (int i = 0; i < kPaneCount; ++i)
    if (PaneExists(i)) InvalidateTabs(i);
}

void CCirDraw::ShowTabInPane(int pane, int page) {
  if (pane < 0 || pane >= kPaneCount) return;
  // Page -1 stands for the text area. A pane that holds the text also comes this way for a real
  // page, because the text has to leave it first.
  if (page == -1 || IsTextPane(pane)) {
    const int text = TextPane();
    if (!(text & kTextHidden) && text != pane) InvalidateTabs(text);
    // For the pane that already holds the text this call hides it; for any other pane it brings
    // the text there. After hiding, a real page is put into the pane below.
    SetTextPane(pane, false);
    if (page == -1) {
      InvalidateTabs(pane);
      Invalidate();
      return;
    }
  } else if (page == PaneOfPage(pane)) {
    return;
  }
  // A page out of range is ignored and the pane keeps the one it had, but it is still repainted.
  if (page >= 0 && page < PageCount()) doc.layout.panes[pane].page = page;
  UpdatePaneScrollBars(pane);
  const CRect r = PaneRect(pane);
  InvalidateRect(&r, true);
  InvalidateTabs(pane);
}

void CCirDraw::ShowPage(int page) {
  // If a pane already shows the page, the view is left as it is.
  for (int pane = 0; pane < kPaneCount; ++pane)
    if (PaneExists(pane) && !IsTextPane(pane) && PaneOfPage(pane) == page) return;
  int pane = ActivePane();
  // The pane with the text is preferred over the active one: the text is hidden and the page takes
  // its place.
  if (!(TextPane() & kTextHidden) && PaneExists(TextPane())) {
    pane = TextPane();
    doc.layout.textQuad |= kTextHidden;
    LayoutPanes(true);
  }
  if (pane < 0) return;
  doc.layout.panes[pane].page = page;
  UpdatePaneScrollBars(pane);
  Invalidate();
  InvalidateTabs(pane);
}

void CCirDraw::ScrollTabsToShow(int tab) {
  const int pane = ActivePane();
  if (pane < 0 || !tabs[pane].IsWindow()) return;
  // The first tab moves right one at a time until the wanted tab is no longer cut off. It stops at
  // the wanted tab itself, even if the strip is too narrow for it.
  int& first = doc.layout.panes[pane].firstTab;
  while (first < tab && tabs[pane].IsCut(tab, first)) ++first;
}

void CCirDraw::OnPreviousPage() {
  const int pane = ActivePane();
  if (pane < 0) return;
  const int c = CurrentTab(pane);
  if (c <= 0) return;
  int& first = doc.layout.panes[pane].firstTab;
  // The tab to be shown lies before the first visible one, so the strip moves back to it.
  if (c - 1 < first) first = c - 1;
  // Tab c - 1 is page c - 2. From the first page, tab 1, this gives -1, which shows the text area.
  ShowTabInPane(pane, c - 2);
}

void CCirDraw::OnNextPage() {
  const int pane = ActivePane();
  if (pane < 0) return;
  const int c = CurrentTab(pane);
  // The last page has tab number PageCount(), so there is nothing after it.
  if (c >= PageCount()) return;
  ScrollTabsToShow(c + 1);
  // From the text, c is 0. SetTextPane with the pane that holds it hides the text, and then page 0
  // is shown in that pane.
  if (IsTextPane(pane)) {
    SetTextPane(pane, false);
    doc.layout.panes[pane].page = c;
    UpdatePaneScrollBars(pane);
    Invalidate();
    InvalidateTabs(pane);
    return;
  }
  ShowTabInPane(pane, c);
}

// ------------------------------------------------------- commands, status

void CCirDraw::ToggleViewOption(unsigned id) {
  if (id == kCmdViewFirst + 8) EraseCrosshair();  // Cross-hair Cursor: off, it goes first
  if (id == kCmdViewBorder) doc.settings.titleBlockBorder ^= 1;
  else if (id == kCmdViewTitle) doc.settings.titleBlockShown ^= 1;
  else {
    // The table holds one display bit for each command, counted from the first. A 0 entry toggles
    // nothing; the border and title commands are handled above because their switches belong to
    // the title block settings.
    static constexpr unsigned kBits[10] = {0x20, 0, 0x10, 0x1, 0x2, 0x4, 0, 0, 0x200, 0x400};
    drawState.displayOptions ^= kBits[id - kCmdViewFirst];
    doc.layout.view = int(drawState.displayOptions);
  }
  // A switch just turned on may show node numbers, so they are brought up to date first.
  if (doc.nodesDirty) {
    doc.NumberNodes();
    doc.nodesDirty = false;
  }
  if (id != 17408) Invalidate();
  MarkModified();
}

// The pointers belong to the document and last only until its grid texts change. Their order
// matters too, as the flag commands use the position in this list as their number.
std::vector<GridText*> CCirDraw::Flags() const {
  std::vector<GridText*> flags;
  for (const auto& t : doc.gridTexts)
    if (t->level == 1 && t->IsFlag() && !t->text.empty()) flags.push_back(t.get());
  return flags;
}

void CCirDraw::ShowErrorItem(int item) {
  // The index may come from an older list of items, so one out of range is ignored.
  if (item < 0 || size_t(item) >= doc.items.size()) return;
  SchematicItem& it = *doc.items[size_t(item)];
  SelectAllOrNone(doc, kSelectItems | kSelectTexts, 0, 0);
  it.marks |= kMarkSelected;
  int pane = ActivePane();
  // The text pane cannot show the object, so the first pane with a page is looked for. The loop
  // leaves pane at kPaneCount when there is none; the object is then selected without being
  // scrolled to.
  if (pane < 0 || IsTextPane(pane))
    for (pane = 0; pane < kPaneCount && (!PaneExists(pane) || IsTextPane(pane)); ++pane) {}
  if (pane < kPaneCount) {
    ShowTabInPane(pane, it.page);
    ScrollToShow({it.x1, it.y1}, pane, true);
  }
  Invalidate();
}

void CCirDraw::ShowFlag(const GridText& flag, int pane) {
  if (pane < 0) return;
  // The flag's page is brought into the pane first, because the scrolling that follows works on
  // whatever page the pane shows.
  ShowTabInPane(pane, flag.page);
  ScrollToShow({flag.x, flag.y}, pane, true);
}

namespace {

// The Select Flag dialog: every flag's text in a sorted list.
class CSelectFlagDlg : public CDialog2 {
 public:
  // Only a reference to the list is kept, so the caller's vector has to outlive the dialog.
  CSelectFlagDlg(const std::vector<GridText*>& flags, CWnd* parent)
      : CDialog2(17318, nullptr, parent), flags_(flags) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    // Each row carries its index in the list as item data. A sorted list box changes the order of
    // the rows, so the row number alone would name the wrong flag.
    if (CControl* list = GetDlgItem(17319))
      for (size_t i = 0; i < flags_.size(); ++i) ListBoxAddItem(list, flags_[i]->text.c_str(), std::intptr_t(i));
    return true;
  }
  void OnOK() override {
    CControl* list = GetDlgItem(17319);
    if (list && list->GetCurSel() >= 0) chosen = int(list->GetItemData(list->GetCurSel()));
    CDialog2::OnOK();
  }
  // It stays -1 when OK is pressed without a row selected.
  int chosen = -1;

 private:
  const std::vector<GridText*>& flags_;
};

}  // namespace

void CCirDraw::OnGoToFlag() {
  const std::vector<GridText*> flags = Flags();
  if (flags.empty()) return;
  CSelectFlagDlg dialog(flags, this);
  if (dialog.DoModal() != IDOK || dialog.chosen < 0) return;
  ShowFlag(*flags[size_t(dialog.chosen)], ActivePane());
}

void CCirDraw::StoreTextArea() {
  // The editor holds the text while it exists, and separateText holds it otherwise. Saving or
  // searching the document without this call would miss typed changes.
  doc.textArea = textEditor.IsWindow() ? textEditor.GetTextCopy() : separateText;
  doc.textAreaFont = textFont;
  doc.textAreaCommentColour = commentFont.colour;
  doc.textAreaBackground = textBackColor;
}

int CCirDraw::SaveAsVersion(uint32_t version) {
  auto* f = dynamic_cast<CIOFrame*>(frame);
  std::string name;
  // A result of 2 means no copy was written because no name was chosen. Any other value is the
  // writer's code, with 0 for success.
  if (!f || f->AskSaveAsName(name) != 1) return 2;
  StoreTextArea();
  StorePlacements();
  doc.layout.view = int(drawState.displayOptions);
  const bool modified = IsModified();
  // The copies for version 5 are offered in the File menu's recent files
  // (to open them again there); the version-6 copy is not.
  if (version != 0x60000) AddToRecentFiles(name.c_str());
  const int code = version == kOldFormatVersion ? WriteOldCircuit(doc, name) : WriteCircuitFile(doc, name, version);
  // Storing and writing may alter the modified state, so the value from before is put back.
  SetModified(modified);  // the window's own file is not saved by this
  if (code != 0) ReportMessage("E", code);
  return code;
}

int CCirDraw::SaveProtectedCopy() {
  std::string password = AskPasswordTwice(frame);
  if (password.empty()) return 2;
  // The window's own file is saved between the password and the name questions. If that does not
  // succeed, no copy is made.
  if (SaveWithPrompt() != 0) return 2;
  auto* f = dynamic_cast<CIOFrame*>(frame);
  std::string name;
  if (!f || f->AskSaveAsName(name) != 1) return 2;
  StoreTextArea();
  StorePlacements();
  doc.layout.view = int(drawState.displayOptions);
  const int code = kv::SaveProtectedCopy(doc, name, password);
  // The password's characters are overwritten in memory as soon as the copy has been written,
  // whether or not that worked.
  std::fill(password.begin(), password.end(), '\0');
  if (code != 0) ReportMessage("E", code);
  return code;
}

// Grid texts that begin with "=" show the value of the formula behind it. The definitions they may
// use come from the global include and from the define and func lines of the text area, gathered
// anew at each call.
void CCirDraw::UpdateExpressionTexts() {
  std::vector<GridText*> texts;
  for (auto& t : doc.gridTexts) {
    if (!t->text.empty() && t->text[0] == '=') texts.push_back(t.get());
    else t->evaluated.clear();
  }
  if (texts.empty()) return;
  // Quietly: a faulty statement of the text area shows in the values only.
  NetlistMessageState& messages = NetlistMessages();
  auto sink = std::move(messages.sink);
  const size_t collected = messages.collected.size();
  // Messages are swallowed while the definitions are read. The old receiver is kept in sink and
  // must be put back before returning, or later netlist messages would be lost.
  messages.sink = [](const NetlistMessage&) {};
  NetlistCircuit circuit;
  circuit.RegisterGlobalInclude();
  circuit.LoadGlobalInclude();
  circuit.symbols.noGlobalLoad = true;
  // The text area as it stands in its editor, typed changes included.
  const std::string area = textEditor.IsWindow() ? textEditor.GetTextCopy() : doc.textArea;
  SpiceSource source(area, doc.path);
  SpiceStatement statement;
  while (source.Read(statement)) {
    const char* t = statement.text.c_str();
    // Only these two kinds of statement matter for the values, so all other lines of the text area
    // are passed over.
    for (int keyword : {int(kDotDefine), int(kDotFunc)})
      if (MatchDotKeyword(t, keyword)) circuit.symbols.Define(statement.text, 1, statement.line, 2, keyword);
  }
  for (GridText* t : texts) {
    std::string expanded;
    // The leading "=" is cut off before expansion. If expansion fails the plain formula is
    // evaluated: "=2*R" is then tried as "2*R".
    if (circuit.symbols.ExpandText(expanded, 1, std::string_view(t->text).substr(1), true) != 0) expanded = t->text.substr(1);
    char value[100];
    EvaluateToText(this, GetPreferences().formulaFormat, value, sizeof value, expanded.c_str(), 0);
    t->evaluated = value;
  }
  // Messages collected meanwhile are cut off again, leaving those that were there before. The
  // minimum keeps resize from lengthening a list that has become shorter.
  messages.collected.resize(std::min(messages.collected.size(), collected));
  messages.sink = std::move(sink);
}

void CCirDraw::OnMoveText() {
  if (InAnalysis() || !textEditor.IsWindow()) return;
  const int pane = ActivePane();
  if (pane < 0) return;
  const int page = PaneOfPage(pane);
  // The direction depends on the focus: with the keyboard in the editor and text selected there,
  // the text goes to the grid. In all other cases selected grid texts go to the text area.
  const bool fromText = GetFocus() == &textEditor && !textEditor.GetSelText().empty();
  std::vector<const GridText*> selected;
  if (!fromText) {
    for (const auto& t : doc.gridTexts)
      if (t->level == 1 && t->page == page && (t->marks & 1)) selected.push_back(t.get());
    if (selected.empty()) return;
  }
  SaveViewForUndo("Move Text");  // the step keeps the text area's text too
  if (fromText) {
    const std::vector<std::string> lines = TextToGridTextLines(textEditor.GetSelText());
    // The editor's change belongs to this step (which keeps the text).
    undoSuspended = true;
    // Without suspending undo around this, the editor would record a step of its own, and one undo
    // would take back only half of the move.
    textEditor.ReplaceSel("");
    undoSuspended = false;
    SetFocus();
    SelectAllOrNone(doc, kSelectItems | kSelectTexts, 0, page);
    const SchematicPage& rec = doc.pages[size_t(page)];
    // The font height is turned into grid rows of eight units, rounded up: a height of 13 gives
    // (13 + 7) / 8 = 2 rows. The absolute value is needed because heights can be negative.
    const int step = std::max(1, (std::abs(doc.settings.gridText.height ? doc.settings.gridText.height : 13) + 7) / 8);
    int y = std::max(1, rec.gridY);
    for (const std::string& line : lines) {
      GridText* t = doc.NewGridText();
      t->text = line;
      t->font = doc.settings.gridText;
      t->page = int16_t(page);
      t->x = std::max(1, rec.gridX);
      t->y = y;
      t->marks = 1;
      MarkNodeNameText(*t);
      int rows = 1;
      // A text with line breaks takes several rows. With step 2 and a start at y 5, a text of two
      // lines puts the next one at y 9.
      for (char c : line) rows += c == '\n';
      y += step * rows;
    }
    OnDocumentChanged();
    Refresh(197688);
    return;
  }
  // A text moved back later lands where this one stood.
  doc.pages[size_t(page)].gridX = selected.front()->x;
  doc.pages[size_t(page)].gridY = selected.front()->y;
  const std::string moved = GridTextsToText(selected);
  // Only the items are deselected here; the texts must keep their marks for the removal in the
  // next line.
  SelectAllOrNone(doc, kSelectItems, 0, page);
  std::erase_if(doc.gridTexts, [&](const auto& t) { return t->level == 1 && t->page == page && (t->marks & 1); });
  const int end = textEditor.GetTextLength();
  // The caret goes to the end of the text, so the moved lines are appended there and no selected
  // text is replaced.
  textEditor.SetSel(end, end);
  undoSuspended = true;
  textEditor.ReplaceSel(moved);
  undoSuspended = false;
  // The moved text is left selected, so the same command can take it back to the grid.
  textEditor.SetSel(end, end + int(moved.size()));
  OnDocumentChanged();
  Refresh(197688);
  textEditor.SetFocus();
}

// No undo step is made and no refresh done; callers save before it and refresh afterwards. Objects
// of another level stay even when they are marked.
void CCirDraw::DeleteSelected(int page) {
  std::erase_if(doc.items, [&](const auto& item) { return item->level == 1 && item->page == page && (item->marks & 1); });
  std::erase_if(doc.gridTexts,
                [&](const auto& text) { return text->level == 1 && text->page == page && (text->marks & 1); });
}

void CCirDraw::OnClearCutWire() {
  if (InAnalysis()) return;
  const int pane = ActivePane();
  if (pane < 0) return;
  const int page = PaneOfPage(pane);
  SaveViewForUndo("Clear");
  // With a select box drawn, wires that cross its edge are cut there and keep their outer parts.
  // Without one, selected wires are deleted whole.
  if (selectBox.left != -1 && selectBox.right > selectBox.left && selectBox.bottom > selectBox.top) {
    std::vector<std::unique_ptr<SchematicItem>> added;
    for (auto& owned : doc.items) {
      SchematicItem& w = *owned;
      if (w.kind != kItemWire || w.level != 1 || w.page != page || !(w.marks & 1)) continue;
      CPoint starts[3], ends[3];
      const int r = BoxWireCrossings(selectBox, w, starts, ends);
      if (r <= 0) continue;  // wholly inside or outside: deleted with the selection
      // A wire that crosses the box leaves two outer parts. The wire itself keeps the first, entry
      // 0, and a copy gets the other, entry 2.
      if (r == 2) {
        auto piece = std::make_unique<SchematicItem>();
        piece->CopyFrom(w);
        piece->marks = 0;
        piece->x1 = starts[2].x;
        piece->y1 = starts[2].y;
        piece->x2 = ends[2].x;
        piece->y2 = ends[2].y;
        piece->extentStale = piece->attrLayoutStale = true;
        added.push_back(std::move(piece));
      }
      w.x1 = starts[0].x;
      w.y1 = starts[0].y;
      w.x2 = ends[0].x;
      w.y2 = ends[0].y;
      // Clearing the mark spares the shortened wire from DeleteSelected below. The copied piece
      // has its mark cleared for the same reason.
      w.marks = 0;
      w.extentStale = true;
    }
    // The new pieces are added only after the loop, because growing the list while it is being
    // walked would invalidate the iteration.
    for (auto& piece : added) doc.items.push_back(std::move(piece));
  }
  DeleteSelected(page);
  OnDocumentChanged();
  Refresh(197688);
  partNames.Recount(doc);
}

bool CCirDraw::ResetNodePositions() {
  // The flag is gathered over all three kinds of setting, so a circuit that is already in its
  // plain state is neither marked modified nor redrawn.
  bool changed = false;
  for (NodeEntry& e : doc.nodeTable) {
    changed |= e.dx != 0 || e.dy != 0;
    e.dx = e.dy = 0;
  }
  // The run values too: back at their parts, every one shown.
  for (RunLabel& label : runLabels) {
    changed |= label.offsetX != 0 || label.offsetY != 0 || (label.flags & kLabelPartHidden) != 0;
    label.offsetX = label.offsetY = 0;
    label.flags &= ~kLabelPartHidden;
  }
  // The cleared offsets are written back to the document, from which LoadFile would otherwise read
  // the old ones after a save.
  WriteConditionOffsets(doc, runLabels);
  for (auto& item : doc.items) {
    changed |= !item->showCurrent || !item->showPower || !item->showCondition;
    item->showCurrent = item->showPower = item->showCondition = 1;
  }
  if (changed) {
    MarkModified();  // the offsets and switches are saved with the circuit
    Refresh(kRedrawWhole);
  }
  return changed;
}

namespace {
CCirDraw::TranslateToPcbFn& TranslateToPcbHook() {
  // One function serves all schematic windows. While it is null the command stays disabled.
  static CCirDraw::TranslateToPcbFn hook = nullptr;
  return hook;
}
}  // namespace

void CCirDraw::SetTranslateToPcbHook(TranslateToPcbFn fn) { TranslateToPcbHook() = fn; }

void CCirDraw::MapViewCommands() {
  MapCommand(kCmdTranslateToPcb, [this](UINT) {
    if (TranslateToPcbHook() && !InAnalysis()) TranslateToPcbHook()(*this);
  });
  MapUpdate(kCmdTranslateToPcb,
            [](CCmdUI& ui) { ui.Enable(TranslateToPcbHook() && !InAnalysis() && GetUiState().modalDepth == 0); });
  MapCommand(kCmdMoveText, [this](UINT) { OnMoveText(); });
  MapCommand(kCmdSaveAsV6, [this](UINT) { SaveAsVersion(0x60000); });
  MapCommand(kCmdSaveAsV52, [this](UINT) { SaveAsVersion(0x50014); });
  MapCommand(kCmdSaveAsV51, [this](UINT) { SaveAsVersion(kOldFormatVersion); });
  MapCommand(kCmdSaveProtected, [this](UINT) { SaveProtectedCopy(); });
  MapCommand(kCmdTranslateToSpice, [this](UINT) { OnTranslateToSpice(); });
  MapCommand(kCmdMakeMacro, [this](UINT) { OnMakeMacro(); });
  MapUpdate(kCmdMakeMacro, [this](CCmdUI& ui) { ui.Enable(BoxCommandEnabled() && GetUiState().modalDepth == 0); });
  for (unsigned id : {kCmdSaveAsV6, kCmdSaveAsV52, kCmdSaveAsV51, kCmdSaveProtected, kCmdTranslateToSpice})
    MapUpdate(id, [](CCmdUI& ui) { ui.Enable(!InAnalysis() && GetUiState().modalDepth == 0); });
  MapCommand(kCmdResetNodePositions, [this](UINT) { ResetNodePositions(); });
  MapCommandRange(kCmdSliderUp, kCmdSliderDown, [this](UINT id) { OnSliderStep(id); });
  MapUpdateRange(kCmdSliderUp, kCmdSliderDown, [](CCmdUI& ui) { ui.Enable(GetUiState().dynamicDC); });
  // The run values shown: each switch redraws the value layer.
  for (auto [id, flag] : {std::pair{kCmdViewCurrent, &showCurrents}, std::pair{kCmdViewPower, &showPowers},
                          std::pair{kCmdViewCondition, &showConditions}}) {
    // The init capture gives the stored handler its own copy of the pointer, since the loop
    // variable is gone when the command runs. The pointer leads into this view.
    MapCommand(id, [this, flag = flag](UINT) {
      *flag = !*flag;
      Refresh(0x38);  // the whole range, cleared and drawn again
    });
    MapUpdate(id, [this, flag = flag](CCmdUI& ui) {
      ui.SetCheck(*flag ? 1 : 0);
      ui.Enable(InAnalysis() || resultsAvailable);
    });
  }
  MapCommand(kCmdFont, [this](UINT) { OnFont(); });
  MapCommand(kCmdColor, [this](UINT) { OnColor(); });
  MapCommand(kCmdChangeAttributes, [this](UINT) { OnChangeAttributes(); });
  MapUpdate(kCmdChangeAttributes, [](CCmdUI& ui) { ui.Enable(true); });
  for (unsigned id : {kCmdFont, kCmdColor})
    MapUpdate(id, [this](CCmdUI& ui) { ui.Enable(TextStyleCommandEnabled()); });
  MapCommand(kCmdShowAllPaths, [this](UINT) {
    if (!InAnalysis()) CPathDlg::Show(this, nullptr, nullptr);
  });
  // The node count decides whether there are paths to list, so it is brought up to date each time
  // the command's state is asked for.
  MapUpdate(kCmdShowAllPaths, [this](CCmdUI& ui) {
    doc.UpdateNodesIfDirty(false);
    ui.Enable(doc.nodeCount > 0 && !InAnalysis() && GetUiState().modalDepth == 0);
  });
  MapCommand(kCmdClearCutWire, [this](UINT) { OnClearCutWire(); });
  MapUpdate(kCmdClearCutWire, [this](CCmdUI& ui) {
    ui.Enable(!HasInputFocus() && !InAnalysis() && kv::CountSelected(doc, kSelectItems | kSelectTexts, nullptr) > 0);
  });
  MapCommand(kCmdGoToFlag, [this](UINT) { OnGoToFlag(); });
  MapUpdate(kCmdGoToFlag, [this](CCmdUI& ui) { ui.Enable(!Flags().empty()); });
  MapCommandRange(kCmdFlagFirst, kCmdFlagLast, [this](UINT id) {
    const std::vector<GridText*> flags = Flags();
    // The flags are listed again when the command arrives, so a number beyond the present list
    // does nothing.
    if (id - kCmdFlagFirst < flags.size()) ShowFlag(*flags[id - kCmdFlagFirst], ActivePane());
  });
  MapCommand(kCmdSplitHorizontal, [this](UINT) { SplitHorizontal(0.5); });
  MapCommand(kCmdSplitVertical, [this](UINT) { SplitVertical(0.5); });
  MapCommand(kCmdRemoveSplits, [this](UINT) { RemoveSplits(); });
  MapCommand(kCmdToggleText, [this](UINT) {
    // Passing the text's own pane makes SetTextPane a switch: it hides visible text and shows
    // hidden text.
    SetTextPane(TextPane() & ~kTextHidden, true);
    activePane = ActivePane();
  });
  for (unsigned id : {kCmdSplitHorizontal, kCmdSplitVertical, kCmdToggleText})
    MapUpdate(id, [](CCmdUI& ui) { ui.Enable(true); });
  MapUpdate(kCmdRemoveSplits, [this](CCmdUI& ui) {
    ui.Enable(doc.layout.splitterX != 0 || doc.layout.splitterY != 0);
  });
  MapCommandRange(kCmdViewFirst, kCmdViewLast, [this](UINT id) { ToggleViewOption(id); });
  MapUpdateRange(kCmdViewFirst, kCmdViewLast, [this](CCmdUI& ui) {
    const unsigned id = ui.m_nID;
    static constexpr unsigned kBits[10] = {0x20, 0, 0x10, 0x1, 0x2, 0x4, 0, 0, 0x200, 0x400};
    bool on = id == kCmdViewBorder   ? doc.settings.titleBlockBorder != 0
              : id == kCmdViewTitle ? doc.settings.titleBlockShown != 0
                                    : (drawState.displayOptions & kBits[id - kCmdViewFirst]) != 0;
    ui.SetCheck(on ? 1 : 0);
    ui.Enable(id != 17404 || InAnalysis() || resultsAvailable);
  });
  MapCommandRange(kCmdZoomIn, kCmdZoomOut, [this](UINT id) { ZoomFont(id); });
  MapUpdateRange(kCmdZoomIn, kCmdZoomOut, [this](CCmdUI& ui) {
    // The scale is drawing units to a pixel, so zooming in makes it smaller. It ends at 0.25, and
    // zooming out ends at 8.
    const double s = GetPaneScale(ActivePane());
    ui.Enable(ui.m_nID == kCmdZoomIn ? s != 0.25 : s != 8);
  });
  MapCommand(kCmdAddPage, [this](UINT) { InsertPage(PageCount(), nullptr, true, false); });
  MapUpdate(kCmdAddPage, [](CCmdUI& ui) { ui.Enable(!InAnalysis()); });
  MapCommand(kCmdDeletePage, [this](UINT) { OnDeletePageCommand(); });
  MapUpdate(kCmdDeletePage, [this](CCmdUI& ui) { ui.Enable(!InAnalysis() && PageCount() >= 2); });
  MapCommand(kCmdPreviousPage, [this](UINT) { OnPreviousPage(); });
  MapCommand(kCmdNextPage, [this](UINT) { OnNextPage(); });
  for (unsigned id = kCmdScrollHome; id <= kCmdPageRight; ++id) {
    // The two page commands have numbers within this range but were given handlers of their own
    // above.
    if (id == kCmdPreviousPage || id == kCmdNextPage) continue;
    MapCommand(id, [this](UINT c) { ScrollCommand(c); });
  }
}

void CCirDraw::ScrollCommand(unsigned id) {
  // The text editor handles these keys itself while it has the focus.
  if (textEditor.IsWindow() && GetFocus() == &textEditor) return;
  // Home and End act on every pane that shows a page, while the other commands below move just the
  // active one.
  if (id == kCmdScrollHome || id == kCmdScrollEnd) {
    for (int pane = 0; pane < kPaneCount; ++pane) {
      if (!PaneExists(pane) || IsTextPane(pane)) continue;
      if (id == kCmdScrollHome) {
        ScrollPaneToPos(0, 0, pane);
      } else {
        CRect e;
        GetItemsExtent(PaneOfPage(pane), e);
        // The far corner of the page's objects is brought to the middle of the pane, as far as the
        // scroll range allows.
        ScrollToShow({e.right, e.bottom}, pane, false);
      }
    }
    return;
  }
  const int pane = ActivePane();
  if (pane < 0) return;
  const auto& rec = PageRecord(pane).panes[pane];
  const CRect r = PaneRect(pane);
  int h = rec.scrollX, v = rec.scrollY;
  switch (id) {
    case kCmdLineLeft: h -= kLineStep; break;
    case kCmdLineRight: h += kLineStep; break;
    case kCmdLineUp: v -= kLineStep; break;
    case kCmdLineDown: v += kLineStep; break;
    case kCmdPageUp: v -= r.Height(); break;
    case kCmdPageDown: v += r.Height(); break;
    case kCmdPageLeft: h -= r.Width(); break;
    case kCmdPageRight: h += r.Width(); break;
    default: break;
  }
  // The position may have gone below 0 or past the end; ScrollPaneToPos clamps it.
  ScrollPaneToPos(h, v, pane);
}

namespace {

// How a gate's logic reads: its inputs joined by an operator, the first
// input alone or inverted, and the inverting gates wrapped in "~(...)".
enum GateForm : int { kGateFirst, kGateNotFirst, kGateAll, kGateFirstTwo };
// The form says which inputs are used, join stands between them, and inverted wraps the result in
// a negation. GetHoverText looks the rule up by the word GateWord returns.
struct GateRule {
  const char* kind;
  GateForm form;
  const char* join;
  bool inverted;
};
// The entries ending in 3 read the same as those without it. The XOR forms are limited to the
// first two inputs, while AND and OR forms join them all.
constexpr GateRule kGateRules[] = {
    {"BUF", kGateFirst, "", false},      {"BUF3", kGateFirst, "", false},     {"INV", kGateNotFirst, "", false},
    {"INV3", kGateNotFirst, "", false},  {"AND", kGateAll, " & ", false},     {"AND3", kGateAll, " & ", false},
    {"NAND", kGateAll, " & ", true},     {"NAND3", kGateAll, " & ", true},    {"OR", kGateAll, " | ", false},
    {"OR3", kGateAll, " | ", false},     {"NOR", kGateAll, " | ", true},      {"NOR3", kGateAll, " | ", true},
    {"XOR", kGateFirstTwo, " ^ ", false}, {"XOR3", kGateFirstTwo, " ^ ", false}, {"NXOR", kGateFirstTwo, " ^ ", true},
    {"NXOR3", kGateFirstTwo, " ^ ", true},
};

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  // A string of blanks has no first other character and gives an empty result; without this test
  // the substring call would fail.
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The gate a subcircuit's shape name describes ("2 INPUT NAND GATE" is a
// NAND, "Inverter" an INV), empty when it names none.
std::string GateWord(const std::string& shapeName) {
  const std::string name = AsciiUpperString(shapeName);
  const size_t gate = name.find("GATE");
  const std::string before = gate == std::string::npos ? name : name.substr(0, gate);
  // "2 INPUT NAND GATE" leaves "2 INPUT NAND", and the last blank gives "NAND". A single word
  // before GATE has no blank and falls through to the searches below, where "EXCLUSIVE-OR" is
  // found and gives "XOR".
  if (gate != std::string::npos) {
    const std::string head = Trimmed(before);
    const size_t blank = head.rfind(' ');
    if (blank != std::string::npos) {
      const std::string word = Trimmed(head.substr(blank + 1));
      return word == "EXCLUSIVE-OR" ? "XOR" : word;
    }
  }
  if (before.find("INVERTER") != std::string::npos) return "INV";
  if (before.find("BUFFER") != std::string::npos) return "BUF";
  if (before.find("EXCLUSIVE-OR") != std::string::npos) return "XOR";
  return {};
}

}  // namespace

namespace {
// A grid text that names a node: a flag, or a node-name text, attached to it.
bool NamesNode(const GridText& t) { return t.level == 1 && t.node >= 0 && (t.IsFlag() || (t.textBits & kTextNodeName)); }
}  // namespace

std::string CCirDraw::NodeNameText(int node) const {
  // The first text attached to the node wins. A node without a name is written as its number.
  for (const auto& t : doc.gridTexts)
    if (NamesNode(*t) && t->node == node && !t->text.empty()) return t->text;
  return std::to_string(node);
}

bool CCirDraw::GetHoverText(CPoint client) {
  const int pane = PaneFromPoint(client);
  // Off the panes and over the text nothing is looked up, and false leaves the prompt to the
  // caller.
  if (pane < 0 || IsTextPane(pane)) return false;
  const CPoint grid = PaneToDoc(ClientToPane(client, pane), pane);
  char text[64];
  std::snprintf(text, sizeof text, "Grid %d,%d", grid.x, grid.y);
  gridText = text;
  // The object under the point (eighths): a part with its names and, for a
  // gate, its logic; a wire or a node-name text with its node.
  const auto& rec = PageRecord(pane).panes[pane];
  const CPoint local = ClientToPane(client, pane);
  const double s = GetPaneScale(pane);
  // Drawing units are pixels times scale plus scroll position: pixel 30 at scale 2 with a scroll
  // of 80 is unit 140.
  const CPoint eighths{int(local.x * s) + rec.scrollX, int(local.y * s) + rec.scrollY};
  hoverText.clear();
  const int page = PaneOfPage(pane);
  int node = -1;
  // Node names are tested before the items, so a name lying over a wire or part is the one
  // reported. A hit ends the item loop at its first test.
  for (auto& owned : doc.gridTexts) {
    const GridText& t = *owned;
    if (t.page != page || !NamesNode(t)) continue;
    CRect r = t.drawnRect;
    NormalizeRect(r);
    if (r.PtInRect(eighths)) {
      node = t.node;
      break;
    }
  }
  for (auto& owned : doc.items) {
    if (node >= 0) break;
    SchematicItem& item = *owned;
    if (item.level != 1 || item.page != page || !ItemHitTest(item, eighths)) continue;
    if (item.kind == kItemPart && item.def) {
      hoverText = item.def->ShapeName;
      if (!hoverText.empty()) hoverText += ":";
      hoverText += item.AttrText(kAttrPart) + " " + item.def->Name + " ";
      // Only for subcircuits is a gate looked for in the shape's name; other parts show their
      // names and run values.
      const std::string word = item.def->Kind == kKindSubckt ? GateWord(item.def->ShapeName) : std::string();
      const GateRule* rule = nullptr;
      for (const GateRule& g : kGateRules)
        if (!word.empty() && EqualsNoCase(word, g.kind)) rule = &g;
      if (rule && item.def->PinCount() > 0) {
        // The inputs are the pins furthest left in the definition.
        int left = item.def->Pins[0].X;
        // Pins that share the smallest X are taken as inputs. At least one pin has it, so the list
        // is not empty when the first input is read below.
        for (const ComponentPin& p : item.def->Pins) left = std::min<int>(left, p.X);
        std::vector<std::string> inputs;
        for (int i = 0; i < item.def->PinCount(); ++i)
          if (item.def->Pins[size_t(i)].X == left)
            inputs.push_back(size_t(i) < item.nodes.size() ? NodeNameText(item.nodes[size_t(i)]) : "?");
        std::string logic;
        // For a NAND with inputs named A and 5 the join gives "A & 5", and the inversion makes it
        // "~(A & 5)". An INV gives "~A" directly.
        if (rule->form == kGateFirst) logic = inputs[0];
        else if (rule->form == kGateNotFirst) logic = "~" + inputs[0];
        else
          for (size_t i = 0; i < inputs.size() && (rule->form == kGateAll || i < 2); ++i)
            logic += (i ? rule->join : "") + inputs[i];
        if (rule->inverted) logic = "~(" + logic + ")";
        hoverText += " " + logic;
      }
      hoverText += RunLabelHoverText(runLabels, item);
      break;
    }
    if (item.kind == kItemWire && item.wireNode >= 0) {
      node = item.wireNode;
      break;
    }
  }
  if (node >= 0) {
    // The text starts with the node's number and goes on with its names. The loop drops repeated
    // names and cuts each to 32 characters.
    hoverText = " Node= " + std::to_string(node) + " ";
    std::vector<std::string> names;
    for (auto& t : doc.gridTexts)
      if (t->node == node && NamesNode(*t) && std::find(names.begin(), names.end(), t->text) == names.end()) {
        names.push_back(t->text);
        hoverText += t->text.substr(0, 32) + " ";
      }
  }
  // The grid point in the read-out pane, the object as the main text; each
  // only when there is one.
  if (!gridText.empty()) ShowStatusText(gridText, StatusPane::Readout);
  if (!hoverText.empty()) ShowStatusText(hoverText);
  return true;
}

// ------------------------------------------------------------------- undo

void CCirDraw::SaveViewForUndo(const char* name) {
  // The base class begins the step and stores its own part. If it began none, there is nothing to
  // attach the drawing to.
  CCTDraw::SaveViewForUndo(name);
  if (!currentUndo) return;
  auto step = std::make_unique<CircuitUndo>();
  // The step gets copies, since the live objects go on being changed. Objects of another level are
  // left out of it.
  for (const auto& item : doc.items) {
    if (item->level != 1) continue;
    auto copy = std::make_unique<SchematicItem>();
    copy->CopyFrom(*item);
    step->items.push_back(std::move(copy));
  }
  for (const auto& text : doc.gridTexts) {
    if (text->level != 1) continue;
    auto copy = std::make_unique<GridText>(*text);
    step->gridTexts.push_back(std::move(copy));
  }
  // Pages and layout are kept too, so undo also restores scroll positions, splits and the page in
  // each pane.
  step->pages = doc.pages;
  step->layout = doc.layout;
  step->settings = doc.settings;
  step->textBackColor = textBackColor;
  currentUndo->extra = std::move(step);
}

void CCirDraw::KeepAnalysisNames(bool after) {
  // Without a whole-view step in progress there is no place to keep the names, and the call does
  // nothing.
  auto* step = currentUndo ? dynamic_cast<CircuitUndo*>(currentUndo->extra.get()) : nullptr;
  if (!step) return;
  std::vector<std::string>& names = after ? step->namesAfter : step->namesBefore;
  names.clear();
  for (const std::string* t : AnalysisPartNameTexts(doc.analysis)) names.push_back(*t);
}

void CCirDraw::UndoViewChange() {
  if (InAnalysis() || !currentUndo) return;
  // The base class exchanges its own share of the step before the drawing's is exchanged here.
  CCTDraw::UndoViewChange();
  if (auto* step = dynamic_cast<CircuitUndo*>(currentUndo->extra.get())) {
    // Everything is swapped, not copied, so the step then holds the state just left, and applying
    // it again is the redo. Pointers to items or texts of the view taken before this now lead into
    // the step.
    std::swap(step->items, doc.items);
    std::swap(step->gridTexts, doc.gridTexts);
    std::swap(step->pages, doc.pages);
    std::swap(step->layout, doc.layout);
    std::swap(step->settings, doc.settings);
    // The settings have just changed with the step, so the window's background is derived from
    // them again.
    backColor = std::clamp(doc.settings.background, 0, kColorRows - 1);
    SetBackingFill(GetColorState().rows[backColor].rgb);
    if (step->textBackColor != textBackColor) {
      std::swap(step->textBackColor, textBackColor);
      textEditor.Invalidate(true);
    }
    if (!step->namesAfter.empty()) {
      const std::vector<std::string*> texts = AnalysisPartNameTexts(doc.analysis);
      // A text is renamed back only if it still reads as Rename Components left it; one edited
      // since then is kept. If the number of texts has changed the positions no longer match, and
      // none is touched.
      for (size_t i = 0; i < texts.size() && texts.size() == step->namesAfter.size(); ++i)
        if (*texts[i] == step->namesAfter[i]) *texts[i] = step->namesBefore[i];
      // With the two lists exchanged, the redo renames in the other direction.
      std::swap(step->namesBefore, step->namesAfter);
    }
    // The objects are different ones now, so nodes, extents and run labels have to be worked out
    // again.
    doc.nodesDirty = true;
    InvalidateExtents();
    RebindRunLabels();
  }
  UpdateAllScrollBars();
  LayoutPanes(true);
  Invalidate();
  for (int i = 0; i < kPaneCount; ++i) InvalidateTabs(i);
}

// -------------------------------------------------------------- documents

// The "Tools" lines of the file: the window's bar where it docks and which
// buttons it shows.
void CCirDraw::ApplyToolsSection() {
  if (!frame || !frame->toolBar) return;
  for (const RawSection& section : doc.raw[kSlotSchematic])
    if (EqualsNoCase(section.name, "Tools"))
      for (const auto& [key, value] : section.keys) ReadToolsLine(*frame->toolBar, key.c_str(), value.c_str());
  // The buttons are rebuilt once, after all lines have been read, and also when the file has no
  // such section.
  frame->toolBar->RebuildButtons(frame);
}

void CCirDraw::StoreToolsSection() {
  if (!frame || !frame->toolBar) return;
  std::vector<RawSection>& raw = doc.raw[kSlotSchematic];
  auto tools = std::find_if(raw.begin(), raw.end(), [](const RawSection& s) { return EqualsNoCase(s.name, "Tools"); });
  // A file without the section gets one at the end. An existing one keeps its place among the raw
  // sections and only its lines are replaced.
  if (tools == raw.end()) tools = raw.insert(raw.end(), RawSection{"Tools", {}});
  tools->keys = WriteToolsSection(*frame->toolBar);
}

void CCirDraw::StorePlacements() {
  // Without a window the placements read from the file stay as they were.
  if (!frame || !frame->IsWindow()) return;
  // In analysis mode the window stands in the analysis layout; its editing
  // place is the one it left (and takes back when the mode ends).
  const AnalysisContext& a = GetUiState().analysis;
  const bool inAnalysis = a.currentAnalysis != -1 && a.docView == this;
  if (!inAnalysis) {
    frame->GetPlacement(&doc.settings.placement);
    return;
  }
  doc.settings.placement = frame->savedPlacement;
  frame->GetWindowPlacement(a.probeMode ? &doc.settings.placementInProbe : &doc.settings.placementInAnalysis);
}

int CCirDraw::SaveToFile(const std::string& path) {
  // Text, tool bar, window place and view switches live in the window while it is open. All are
  // copied into the document first, because SaveCircuit is given only the document.
  StoreTextArea();
  StoreToolsSection();
  StorePlacements();
  doc.layout.view = int(drawState.displayOptions);
  const int code = SaveCircuit(doc, path);
  // What is on disk is what the window shows: closing it asks nothing.
  if (code == 0) SetModified(false);
  return code;
}

CIODraw* CCirDraw::RevertToDisk() {
  // The disk version opens in a window of its own, shown where this one
  // is; this one closes once the command is done (it is still running in
  // it). A file that cannot be read leaves this window as it was.
  const std::string title = GetTitle();
  // If the file cannot be read this returns null before anything in the present window has
  // changed.
  CMDIFrame* f = NewSchematicWindow(title.c_str());
  if (!f) return nullptr;
  CMDIFrame* old = frame;
  if (old && !old->IsZoomed()) {
    f->MoveWindow(old->GetWindowRect(), false);
    f->ShowWindow(SW_SHOWNORMAL);
    f->Activate();
  } else {
    f->ActivateMaximized();
  }
  // The unsaved changes are meant to be dropped, so the mark is cleared and closing asks no
  // question.
  SetModified(false);
  // The message is posted, not sent, so this window is closed after the running command has
  // returned.
  if (old && old->IsWindow()) old->PostMessage(WM_CLOSE);
  return dynamic_cast<CIODraw*>(f->view);
}

int CCirDraw::GetTextLength() {
  if (!separateText.empty()) return int(separateText.size());
  return textEditor.IsWindow() ? textEditor.GetTextLength() : 0;
}

// ------------------------------------------------------------------ input

void CCirDraw::OnScroll(bool horizontal, UINT code, CWnd* bar) {
  if (!bar) return;
  // The pane comes from the bar's id, as OnCreate numbered it. Other ids are ignored.
  const int id = int(bar->GetDlgCtrlID());
  const int pane = horizontal ? id - int(kHorizontalBarId) : id - int(kVerticalBarId);
  if (pane < 0 || pane >= kPaneCount) return;
  if (IsTextPane(pane)) return;
  const auto& rec = PageRecord(pane).panes[pane];
  const CRect r = PaneRect(pane);
  int pos = horizontal ? rec.scrollX : rec.scrollY;
  const int page = horizontal ? r.Width() : r.Height();
  SCROLLINFO info;
  bar->GetScrollInfo(SB_CTL, info);
  switch (code) {
    case SB_LINEUP: pos -= kLineStep; break;
    case SB_LINEDOWN: pos += kLineStep; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBPOSITION:
    // The position is taken from the scroll information, so the pane follows the thumb while it is
    // dragged.
    case SB_THUMBTRACK: pos = info.nTrackPos; break;
    default: return;
  }
  // Lines and pages may have gone out of range, which ScrollPaneToPos corrects. The other
  // direction keeps its position.
  if (horizontal) ScrollPaneToPos(pos, rec.scrollY, pane);
  else ScrollPaneToPos(rec.scrollX, pos, pane);
}

void CCirDraw::OnHScroll(UINT code, UINT, CWnd* bar) { OnScroll(true, code, bar); }
void CCirDraw::OnVScroll(UINT code, UINT, CWnd* bar) { OnScroll(false, code, bar); }

bool CCirDraw::OnMouseWheel(UINT flags, int delta, CPoint p) {
  // The platform gives the wheel's point in client coordinates. A turn
  // over a split bar or the bars (no pane) is not the view's.
  const int pane = PaneFromPoint(p);
  if (pane < 0) return false;
  // The wheel also makes the pane under the pointer the active one. Over the text pane the active
  // pane stays as it was.
  if (!IsTextPane(pane)) activePane = pane;
  if (flags & MK_CONTROL) {
    // A forward turn with Ctrl raises the scale, which shows more of the page; turning back comes
    // closer.
    Zoom(delta >= 0 ? kCmdZoomOut : kCmdZoomIn);
    return true;
  }
  const int target = ActivePane();
  if (target < 0) return false;
  const auto& rec = PageRecord(target).panes[target];
  // One line a turn, whatever its size: up forward, else down.
  ScrollPaneToPos(rec.scrollX, rec.scrollY + (delta > 0 ? -kLineStep : kLineStep), target);
  return true;
}


// ============================================================== tab strip

namespace {

FontSpec TabFont(int height, bool bold) {
  FontSpec f;
  f.height = int16_t(height);
  f.face = uint16_t(FontNameIndex("Arial"));
  f.style = bold ? 4 : 0;
  return f;
}

}  // namespace

void CPageTabs::OnSetFocus(CWnd*) {
  // The strip does not keep the keyboard, so a click on a tab leaves the keys with the schematic.
  if (view && view->IsWindow()) view->SetFocus();
}

bool CPageTabs::Create(CCirDraw* owner, int pane) {
  view = owner;
  // The strips share one window class, which is registered by the first strip created.
  if (!FindWindowClass("CIRTABS")) {
    WindowClass c;
    c.name = "CIRTABS";
    c.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    RegisterWindowClass(c);
  }
  return CreateWindowObj("CIRTABS", "", WS_CHILD | WS_VISIBLE, {}, owner, kPageTabsId + unsigned(pane));
}

int CPageTabs::measuredLabel(const std::string& text) {
  // A tiny image serves as the surface, so labels can be measured without the strip's own device
  // context. The bold font is used because the current tab is drawn in it and needs the most room.
  PixelImage scratch(4, 4);
  CDC dc;
  dc.AttachImage(scratch);
  LogFont lf;
  MakeLogFont(TabFont(std::max(1, Height() - 2), true), lf);
  lf.height = -std::max(1, Height() - 2);
  CFont font(lf);
  dc.SelectObject(&font);
  const int w = dc.GetTextExtent(text).cx;
  // The image is detached before either of the two goes out of scope.
  dc.Detach();
  return w + 2;
}

std::vector<CPageTabs::TabPlace> CPageTabs::Places() {
  std::vector<TabPlace> out;
  if (!view) return out;
  const int h = Height();
  const int first = view->doc.layout.panes[Pane()].firstTab;
  // The tabs begin right of the four navigation buttons, which overlap by a pixel each: a strip 16
  // high starts them at 60.
  int x = 4 * h - 4;
  const int s = (h - 2) / 2;
  const int start = first > 0 ? first - 1 : 0;
  std::vector<int> widths;
  for (int t = start; t <= view->PageCount(); ++t) widths.push_back(measuredLabel(view->TabName(t)));
  // The tab before the first visible one is placed too, to the left of the start, so that its
  // slanted end shows. In a strip 16 high, with labels 40 wide, it begins at 60 - (7 + 40) = 13
  // and the first visible tab at 60.
  if (first > 0) x -= s + widths[0];
  for (int t = start, i = 0; t <= view->PageCount(); ++t, ++i) {
    out.push_back({t, x, widths[size_t(i)]});
    x += s + widths[size_t(i)];
  }
  return out;
}

bool CPageTabs::IsCut(int tab, int firstTab) {
  const int saved = view->doc.layout.panes[Pane()].firstTab;
  // Places reads the first tab from the layout, so the one to be tried is put there for a moment
  // and the saved one comes back below. There must be no return in between.
  view->doc.layout.panes[Pane()].firstTab = firstTab;
  bool cut = false;
  const int h = Height(), w = GetClientRect().Width();
  for (const auto& p : Places())
    if (p.tab == tab) cut = p.x + p.width + h - 2 > w - 5;
  view->doc.layout.panes[Pane()].firstTab = saved;
  return cut;
}

int CPageTabs::LargestFirstTab() {
  // This is the smallest start at which the last tab is wholly visible, so the strip need not
  // scroll beyond it. If the last tab does not fit from any earlier start, the last tab itself is
  // the answer.
  for (int i = 0; i < view->PageCount(); ++i)
    if (!IsCut(view->PageCount(), i)) return i;
  return view->PageCount();
}

int CPageTabs::TabAtPoint(CPoint p) {
  const int h = Height(), w = GetClientRect().Width();
  // The buttons at the left and the grip at the right belong to no tab.
  if (p.x < 4 * h - 4 || p.x >= w - 5) return -1;
  const int current = view->CurrentTab(Pane());
  const auto places = Places();
  int found = -1;
  for (const auto& t : places) {
    const int s = (h - 2) / 2;
    // The tab's polygon at height y: left edge slanting in, right edge out.
    const double frac = double(std::clamp(p.y, 0, h - 2)) / std::max(1, h - 2);
    // The edges slant with the height. In a strip 16 high, at y 7, the left edge is 3 pixels in
    // from the tab's x, and the right edge lies 11 pixels beyond its label width.
    const int left = t.x + int(s * frac), right = t.x + t.width + (h - 2) - int((h - 2 - s) * frac);
    if (p.x >= left && p.x < right) {
      // Neighbouring tabs overlap at their slanted edges. The later tab wins there, except over
      // the current one.
      if (found >= 0 && found == current) continue;  // the current tab lies on top
      found = t.tab;
    }
  }
  return found;
}

void CPageTabs::Draw() {
  if (!IsWindow() || !view) return;
  const CRect client = GetClientRect();
  const int w = client.Width(), h = client.Height();
  if (w <= 0 || h <= 0) return;
  // Drawing goes straight to the window, so InvalidateTabs and the mouse handlers show their
  // change without waiting for a paint message.
  CDC* dc = GetDC();
  if (!dc) return;
  DrawContext ctx;
  ctx.Attach(dc);
  const COLORREF face = ctx.ColorOf(kFirstSystemColor + 1), black = ctx.ColorOf(0),
                 shadow = ctx.ColorOf(kFirstSystemColor + 6);
  dc->FillSolidRect(client, face);
  CPen blackPen(PS_SOLID, 1, black), shadowPen(PS_SOLID, 1, shadow);
  CPen oldPen = dc->SelectObject(&blackPen);
  dc->MoveTo(0, h - 1);
  dc->LineTo(w, h - 1);
  // Navigation buttons.
  for (int k = 1; k <= 4; ++k) {
    // Each button is as wide as the strip is high and shares one line with its neighbour.
    const int x = (k - 1) * (h - 1) - 1;
    const bool pressed = pressedButton == k;
    dc->SelectObject(&blackPen);
    dc->Rectangle(x, 0, x + h, h);
    const int cx = x + h / 2 + (pressed ? 1 : 0), cy = h / 2 + (pressed ? 1 : 0);
    // Buttons 1 and 2 point left, 3 and 4 right. The outer two get a bar beside the arrow, for the
    // first and the last position.
    const int dir = k <= 2 ? -1 : 1;
    for (int i = 0; i < 4; ++i) {
      dc->MoveTo(cx + dir * (2 - i), cy - i);
      dc->LineTo(cx + dir * (2 - i), cy + i + 1);
    }
    if (k == 1 || k == 4) {
      dc->MoveTo(cx + dir * 3, cy - 3);
      dc->LineTo(cx + dir * 3, cy + 4);
    }
  }
  // Tabs, the current one last so it lies on top.
  const CRect area{4 * h - 4, 0, w - 5, h};
  // The clip keeps the half-hidden tab at the left and a cut one at the right off the buttons and
  // the grip.
  dc->SelectClipRect(&area);
  const int current = view->CurrentTab(Pane());
  const int s = (h - 2) / 2;
  FontCache fonts;
  const auto places = Places();
  bool currentShown = false;
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& t : places) {
      const bool isCurrent = t.tab == current;
      // The first pass draws every tab but the current one, and the second draws that one alone.
      if ((pass == 0) == isCurrent) continue;
      currentShown |= isCurrent;
      // The tab hangs from the top line and narrows downwards. Its label has the full width
      // between the two lower corners.
      const CPoint poly[4] = {{t.x, 0}, {t.x + s, h - 2}, {t.x + s + t.width, h - 2}, {t.x + t.width + h - 2, 0}};
      CBrush fill(isCurrent ? ctx.ColorOf(t.tab == 0 ? view->TextBackColor() : view->backColor) : face);
      CBrush oldBrush = dc->SelectObject(&fill);
      CPen none(PS_NULL, 0, 0);
      dc->SelectObject(&none);
      dc->Polygon(poly, 4);
      dc->SelectObject(oldBrush);
      dc->SelectObject(&blackPen);
      dc->MoveTo(poly[0].x, poly[0].y);
      dc->LineTo(poly[1].x, poly[1].y);
      dc->SelectObject(&shadowPen);
      dc->LineTo(poly[2].x, poly[2].y);
      dc->SelectObject(&blackPen);
      dc->LineTo(poly[3].x, poly[3].y);
      fonts.Select(ctx, TabFont(-(h - 2), isCurrent));
      dc->SetBkMode(TRANSPARENT);
      dc->SetTextColor(ctx.ColorOf(kFirstSystemColor + 3));
      CRect label{t.x + s, 1, t.x + s + t.width, h - 2};
      dc->DrawText(view->TabName(t.tab), label, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
  }
  // The cached fonts are released while the device context is still there.
  fonts.Release(ctx);
  dc->SelectObject(&blackPen);
  int lineEnd = w - 5;
  // The line along the top is left open above the current tab, which joins it to the pane. If that
  // tab is not among those placed, the line runs through.
  if (currentShown) {
    for (const auto& t : places)
      if (t.tab == current) {
        dc->MoveTo(area.left, 0);
        dc->LineTo(std::max(area.left, t.x), 0);
        dc->MoveTo(t.x + t.width + h - 2, 0);
        dc->LineTo(lineEnd, 0);
      }
  } else {
    dc->MoveTo(area.left, 0);
    dc->LineTo(lineEnd, 0);
  }
  dc->SelectClipRect(nullptr);
  // The grip.
  dc->MoveTo(w - 5, 0);
  dc->LineTo(w - 5, h - 1);
  dc->MoveTo(w - 5, 0);
  dc->LineTo(w, 0);
  const COLORREF grip[4] = {ctx.ColorOf(kFirstSystemColor + 7), face, shadow, black};
  for (int i = 0; i < 4; ++i) {
    CPen pen(PS_SOLID, 1, grip[i]);
    dc->SelectObject(&pen);
    dc->MoveTo(w - 4 + i, i == 3 ? 0 : 1);
    dc->LineTo(w - 4 + i, h - (i == 3 ? 0 : 1));
    dc->SelectObject(&blackPen);
  }
  // The strip's pens are local objects, so the old pen is selected again before the context is
  // released.
  dc->SelectObject(oldPen);
  ReleaseDC(dc);
}

void CPageTabs::OnPaint() {
  // The paint context is needed although nothing is drawn with it: it validates the window, and
  // without it paint messages would keep coming.
  CPaintDC dc(this);
  (void)dc;
  Draw();
}

int CPageTabs::NavigationButtonAt(CPoint p) const {
  const int h = GetClientRect().Height();
  for (int k = 1; k <= 4; ++k) {
    const int x = (k - 1) * (h - 1) - 1;
    // Two buttons share a pixel column, and there the left one is taken because it is tested
    // first.
    if (p.x >= x && p.x < x + h) return k;
  }
  return 0;
}

bool CPageTabs::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  if (view) view->ShowAreaPrompt(this);
  return CWnd::OnSetCursor(window, hitTest, message);
}

void CPageTabs::ButtonDown(CPoint p, bool right) {
  if (!view) return;
  // The strip's pane becomes the active one before anything else, because the page commands called
  // below act on the active pane.
  view->activePane = Pane();
  const int w = GetClientRect().Width();
  // The last five pixels are the grip. The mouse is captured so that OnMouseMove goes on receiving
  // it outside the narrow strip.
  if (p.x >= w - 5) {
    resizing = true;
    lastX = p.x;
    SetCapture();
    return;
  }
  if (const int k = right ? 0 : NavigationButtonAt(p)) {
    pressedButton = k;
    SetCapture();
    Draw();
    return;
  }
  const int tab = TabAtPoint(p);
  if (tab >= 0 && !right) {
    // A tab that is cut off is moved into full view when clicked. One lying half hidden before the
    // first becomes the first itself.
    int& first = view->doc.layout.panes[Pane()].firstTab;
    if (first < view->PageCount())
      while (IsCut(tab, first) && first < tab) ++first;
    if (tab < first) first = tab;
    if (tab != view->CurrentTab(Pane())) {
      view->ShowTabInPane(Pane(), tab - 1);
      view->activePane = view->ActivePane();
    }
    Draw();
    return;
  }
  if (InAnalysis()) return;
  // The context menu: Add Page, and for a page tab Delete and Rename.
  int found = tab;
  // A click beside the tabs is moved left three pixels at a time until it meets a page tab, so the
  // menu applies to the tab nearest on that side.
  for (int x = p.x; found < 1 && x > 3; x -= 3) found = TabAtPoint({x, p.y});
  menuTab = found;
  // With a page tab found the new page goes to the end, otherwise to the front.
  insertPosition = found >= 1 ? view->PageCount() : std::max(0, tab);
  CMenu menu;
  menu.AppendMenu(MF_STRING, kCmdAddPage, "Add Page");
  if (found >= 1) {
    if (view->PageCount() >= 2) menu.AppendMenu(MF_STRING, kCmdDeletePage, "Delete '" + view->TabName(found) + "'");
    menu.AppendMenu(MF_STRING, kCmdRenamePage, "Rename...");
  }
  UINT chosen = 0;
  if (WindowBackend* backend = GetBackend()) chosen = backend->TrackPopupMenu(menu, ClientToScreen({p.x + 4, p.y - 5}), this);
  // The menu returns the chosen command and it is carried out here directly, because it concerns
  // the tab that was clicked and not the active page.
  if (chosen == kCmdAddPage) view->InsertPage(insertPosition, nullptr, true, false);
  else if (chosen == kCmdDeletePage) view->DeletePageOfTab(menuTab);
  else if (chosen == kCmdRenamePage) view->RenamePage(menuTab);
}

void CPageTabs::ButtonUp() {
  // A drag of the grip and a pressed button exclude each other, and each releases the capture
  // taken in ButtonDown.
  if (resizing) {
    resizing = false;
    ReleaseCapture();
    return;
  }
  if (!pressedButton || !view) return;
  int& first = view->doc.layout.panes[Pane()].firstTab;
  const int largest = LargestFirstTab();
  switch (pressedButton) {
    case 1: first = 0; break;
    case 2: first = std::max(0, first - 1); break;
    case 3: first = first + 1; break;
    default: first = largest; break;
  }
  // Going forward cannot pass the point where the last tab is in view, and a start left too high
  // by deleted pages is brought back as well.
  first = std::min(first, largest);
  pressedButton = 0;
  ReleaseCapture();
  Draw();
}

void CPageTabs::OnLButtonDown(UINT, CPoint p) { ButtonDown(p, false); }
void CPageTabs::OnRButtonDown(UINT, CPoint p) { ButtonDown(p, true); }
void CPageTabs::OnLButtonUp(UINT, CPoint) { ButtonUp(); }
void CPageTabs::OnRButtonUp(UINT, CPoint) { ButtonUp(); }

void CPageTabs::OnMouseMove(UINT, CPoint p) {
  if (resizing && view) {
    int& size = view->doc.layout.panes[Pane()].tabSize;
    // The width follows the pointer by the difference since the last move and is kept at 4 pixels
    // or more. LayoutPanes limits it upwards when it gives the bar its share.
    size = std::max(4, size + p.x - lastX);
    lastX = p.x;
    view->LayoutPanes(true);
  }
}

void CPageTabs::OnLButtonDblClk(UINT, CPoint p) {
  const int tab = TabAtPoint(p);
  // The text area's tab is number 0 and cannot be renamed.
  if (tab >= 1 && view) view->RenamePage(tab);
}

// ================================================================== frame

CCirFrame::CCirFrame() : CCTFrame(kKindCircuit, false) { AttachView(&cirView_); }
CCirFrame::~CCirFrame() = default;

int CCirFrame::OnCreate() {
  if (CMDIFrame::OnCreate() != 0) return -1;
  cirView_.docFrame = this;
  cirView_.SetEditMode(kModeSelect);
  cirView_.InitView();
  return 0;
}

// NewSchematicWindow puts a circuit read from a file into the Select mode; this is the mode set at
// the first showing.
void CCirDraw::OnFirstShow() { SetEditMode(kModeComponent); }

void CCirDraw::SetEditMode(unsigned mode) {
  // Leaving the Select mode with a box drawn drops both the box and the selection. The box is kept
  // twice, in the view and in its draw state, and both copies are cleared together.
  if (mode != kModeSelect && mode != editMode && selectBox.left != -1) {
    selectBox = drawState.selectBox = {-1, -1, -1, -1};
    SelectAllOrNone(doc, kSelectItems | kSelectTexts, 0, 0);
    Invalidate();
  }
  CCTDraw::SetEditMode(mode);
}

void CCirFrame::OnMDIActivate(bool activate, CWnd* activated, CWnd* deactivated) {
  CCTFrame::OnMDIActivate(activate, activated, deactivated);
  // With Dynamic DC on, a window that comes to the front without such results has its circuit
  // solved now.
  if (activate && GetUiState().dynamicDC && !cirView_.dynamicResults) cirView_.UpdateDynamicDC();
}

void CCirDraw::OnTextFocusLeft() {
  // The text may have changed a definition, so it is stored before the circuit is solved again.
  StoreTextArea();
  if (GetUiState().dynamicDC && !InAnalysis()) UpdateDynamicDC();
}

void CCirFrame::ShowInitialPlacement() {
  // Where the circuit's file put the window while it was edited; maximised
  // when it kept none.
  SetPlacement(&savedPlacement);
  CRect client = GetClientRect();
  // The size message is sent explicitly, so the frame's contents are laid out even if setting the
  // placement changed no size.
  SendMessage(WM_SIZE, IsZoomed() ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
}

CCirFrame* CreateCircuitWindow(const std::string& path) {
  if (!FindWindowClass("cir")) {
    WindowClass c;
    c.name = "cir";
    c.style = CS_DBLCLKS;
    c.icon = 701;
    RegisterWindowClass(c);
  }
  auto* frame = new CCirFrame;
  if (!frame->CreateFrame("cir", path.c_str())) {
    // A frame whose window could not be made has nothing else to release it, so it is deleted here
    // and the caller gets null.
    delete frame;
    return nullptr;
  }
  frame->SetTitle(path);
  return frame;
}

CMDIFrame* NewSchematicWindow(const char* name) {
  // A null name asks for a new circuit with a made-up title. Any other name is taken as the path
  // of a file to read.
  const std::string title = name ? std::string(name) : MakeUntitledName(kKindCircuit);
  CCirFrame* frame = CreateCircuitWindow(title);
  if (!frame) return nullptr;
  CCirDraw* view = frame->CirView();
  view->untitled = name == nullptr;
  // A new circuit takes the default colours, fonts and title block of
  // schematics.
  if (!name) view->TakeDisplayDefaults();
  if (name) {
    const int code = view->LoadFile(title);
    if (code != 0) {
      // The empty window is closed again after a failed read. The modified mark is cleared first
      // so that closing asks nothing.
      view->SetModified(false);
      frame->SendMessage(WM_CLOSE);
      // Code 15055 closes the window like the others but shows no message here.
      if (code != 15055) ReportMessage("E", code);
      return nullptr;
    }
    view->SetModified(false);
    // The window opens where the file says it stood.
    frame->savedPlacement = view->doc.settings.placement;
    // A circuit read from its file: no edit since a run it may have saved,
    // and the Select mode to look it over.
    for (int& changed : view->analysisChanged) changed = 0;
    view->SetEditMode(kModeSelect);
  }
  view->LayoutPanes(false);
  view->UpdateAllScrollBars();
  return frame;
}

namespace {

// The objects of a schematic's Color/Font list, each with the display
// attribute a new schematic takes it from.
struct CircuitObject {
  const char* name;
  UINT prompt;
  int attribute;
  bool hasFont, fixedPitch;
};
// The attribute number is both the index into the table of display defaults and the case TargetOf
// selects, so a new row needs a matching case there.
constexpr CircuitObject kCircuitObjects[] = {
    {"Text Area", 19157, kAttrCircuitTextArea, true, true},
    {"Text Area Background", 19156, kAttrCircuitTextBackground, false, false},
    {"Window Background", 19156, 1, false, false},
    {"Default Grid Text", 19103, 11, true, false},
    {"Default Graphical Object", 19146, 2, true, false},
    {"Title Block", 19171, 17, true, false},
    {"Component", 19108, 6, false, false},
    {"Default Attribute Text", 19109, 14, true, false},
    {"Wire", 19111, 7, false, false},
    {"Digital Path", 19123, 13, false, false},
    {"Select", 19113, 3, false, false},
    {"Block Select", 19114, 4, false, false},
    {"Select Box", 19122, 5, false, false},
    {"Node Number", 19115, 8, true, false},
    {"Node Voltage", 19117, 10, false, false},
    {"Current", 19183, 18, true, false},
    {"Power/Condition", 19184, 19, true, false},
    {"Pin Connection", 19120, 9, true, false},
    {"Digital 0", 19148, 20, false, false},
    {"Digital R", 19149, 21, false, false},
    {"Digital F", 19150, 22, false, false},
    {"Digital 1", 19151, 23, false, false},
    {"Digital X", 19152, 24, false, false},
    {"Digital Z", 19153, 25, false, false},
};

// Where an object's font or colour lives in a schematic.
struct ObjectTarget {
  // One of the three is set, depending on whether the object keeps a whole font, a colour in an
  // int or one in a byte. Code that copies a colour has to look for the one that is not null.
  FontSpec* font = nullptr;
  int* word = nullptr;
  uint8_t* byte = nullptr;
};
ObjectTarget TargetOf(const CircuitObject& o, CircuitSettings& s, FontSpec& textFont, int& textBack) {
  switch (o.attribute) {
    case kAttrCircuitTextArea: return {&textFont};
    case kAttrCircuitTextBackground: return {nullptr, &textBack};
    case 1: return {nullptr, &s.background};
    case 11: return {&s.gridText};
    case 2: return {&s.objectDefault};
    case 17: return {&s.titleBlock};
    case 6: return {nullptr, nullptr, &s.componentColour};
    case 14: return {&s.attributeText};
    case 7: return {nullptr, nullptr, &s.wireColour};
    case 13: return {nullptr, &s.digitalPathColour};
    case 3: return {nullptr, &s.selectColour};
    case 4: return {nullptr, &s.blockSelectColour};
    case 5: return {nullptr, &s.selectBoxColour};
    case 8: return {&s.nodeNumber};
    case 10: return {nullptr, nullptr, &s.nodeVoltageColour};
    case 18: return {&s.current};
    case 19: return {&s.powerCondition};
    case 9: return {&s.pinConnection};
    // The attributes from 20 on are the six digital states in order, so 23 leads to the colour
    // with index 3. The clamp keeps other numbers inside the array.
    default: return {nullptr, &s.digitalColours[std::clamp(o.attribute - 20, 0, 5)]};
  }
}

ColorFontEntry EntryOf(const CircuitObject& o, const ObjectTarget& t) {
  ColorFontEntry e;
  e.name = o.name;
  e.promptId = o.prompt;
  // The entry points at the place where the value is kept, so a change made through it reaches the
  // settings directly.
  e.font = t.font;
  e.colourInt = t.word;
  e.colourByte = t.byte;
  e.hasFont = o.hasFont;
  e.fixedPitch = o.fixedPitch;
  return e;
}

}  // namespace

std::vector<ColorFontEntry> CircuitDefaultEntries() {
  std::vector<ColorFontEntry> entries;
  FontSpec* table = DisplayAttributeTable();
  for (const CircuitObject& o : kCircuitObjects) {
    FontSpec& a = table[o.attribute];
    // These entries lead into the table of defaults, so what is edited here applies to new
    // circuits. ShowProperties builds the same list over an open circuit's own settings.
    entries.push_back(EntryOf(o, o.hasFont ? ObjectTarget{&a} : ObjectTarget{nullptr, nullptr, &a.colour}));
  }
  return entries;
}

void CCirDraw::TakeDisplayDefaults() {
  const FontSpec* table = DisplayAttributeTable();
  for (const CircuitObject& o : kCircuitObjects) {
    const ObjectTarget t = TargetOf(o, doc.settings, textFont, textBackColor);
    const FontSpec& a = table[o.attribute];
    // A font is copied whole, colour included, while an object without one takes only the colour.
    if (t.font) *t.font = a;
    else if (t.word) *t.word = a.colour;
    else if (t.byte) *t.byte = a.colour;
  }
  // The fields derived from the settings are renewed after the loop, when the background has its
  // new value.
  backColor = std::clamp(doc.settings.background, 0, kColorRows - 1);
  SetBackingFill(GetColorState().rows[backColor].rgb);
  SetTextFont(nullptr, true);
  const TitleBlockDefaults& title = GetPrinterSettings().titleBlock;
  // The title texts are copied as raw bytes, so the two arrays must have the same size; the build
  // fails if one of them changes alone.
  static_assert(sizeof title.fields == sizeof doc.settings.titleFields);
  std::memcpy(doc.settings.titleFields, title.fields, sizeof title.fields);
  doc.settings.titleBlockOneTitle = title.oneTitle;
  doc.settings.titleBlockBorder = title.border;
  doc.settings.titleBlockShown = title.shown;
}

// The pages of the sheet work on pointers into this document. The undo step therefore has to be
// taken in beforeWrite, ahead of the first value written.
void CCirDraw::ShowProperties() {
  CWindowPropertiesSheet sheet(this);
  for (const CircuitObject& o : kCircuitObjects)
    sheet.colorFont.entries.push_back(EntryOf(o, TargetOf(o, doc.settings, textFont, textBackColor)));
  CircuitSettings& set = doc.settings;
  // Applying goes through this function while the sheet is still open, so colours and fonts appear
  // before OK ends it.
  sheet.colorFont.applied = [this] {
    backColor = std::clamp(doc.settings.background, 0, kColorRows - 1);
    SetBackingFill(GetColorState().rows[backColor].rgb);
    SetTextFont(nullptr, true);
    InvalidateAttributeLayout();
    Invalidate();
    // The preview shows the new colours at once, with the sheet still open.
    if (printPreview) printPreview->RepaintNow();
  };
  sheet.titleBlock.fields = set.titleFields;
  sheet.titleBlock.oneTitle = &set.titleBlockOneTitle;
  sheet.titleBlock.border = &set.titleBlockBorder;
  sheet.titleBlock.shown = &set.titleBlockShown;
  sheet.beforeWrite = [this] { SaveViewForUndo("Properties"); };
  sheet.afterOK = [this] {
    OnDocumentChanged();
    Invalidate();
  };
  sheet.AddPage(&sheet.colorFont);
  sheet.AddPage(&sheet.titleBlock);
  // The window's own tool bar, kept in the circuit file.
  std::unique_ptr<CToolBarPage> toolBarPage;
  // The page is owned outside the block because the sheet holds only a pointer to it, which must
  // stay good until DoModal returns.
  if (ToolBar()) {
    toolBarPage = std::make_unique<CToolBarPage>(this);
    sheet.AddPage(toolBarPage.get());
  }
  sheet.DoModal();
  Invalidate();
}

void CCirDraw::OnFind(bool dialog) {
  // With the keyboard in the text the search is the text editor's, otherwise it goes through the
  // schematic.
  if (HasInputFocus()) CCTDraw::OnFind(dialog);
  else RunSchematicFind(*this, dialog);
}

void CCirDraw::WriteBillOfMaterials() {
  // The list is made from the document, so typed text is stored in it first.
  StoreTextArea();
  RunBillOfMaterials(this, &doc);
}

void InstallSchematicWindow() {
  // This makes schematics known to the shared window and text code, which can then open them
  // without depending on this class. It has to run before the first circuit is opened through that
  // hook.
  SetNewDocumentWindowHook(kKindCircuit, &NewSchematicWindow);
  InstallTextClipboardHook();
  GetCircuitTextHooks().billOfMaterials = [](CCTDraw* view) { RunBillOfMaterials(view, nullptr); };
  // Info on a line of a schematic's text area.
  GetCircuitTextHooks().lineInfo = [](CCTDraw* view, int line) {
    if (auto* schematic = dynamic_cast<CCirDraw*>(view)) schematic->ShowInfoForLine(line);
  };
}

}  // namespace kv
