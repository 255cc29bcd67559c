// Cut, Copy, Paste and Clear of the schematic view over the program's
// clipboard lists, the list copy between view and clipboard, and the grid
// texts' exchange with the system clipboard.
#include "schematic/clipboard.h"

#include <algorithm>
#include <cctype>

#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "core/c_locale.h"
#include "core/messages.h"
#include "core/status_text.h"
#include "platform/dc.h"
#include "platform/pixel_image.h"
#include "platform/window_backend.h"
#include "schematic/box_commands.h"
#include "schematic/extents.h"
#include "schematic/grid_text_sheet.h"
#include "schematic/object_model.h"
#include "schematic/schematic_view.h"
#include "ui/draw_context.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

SchematicClipboard::SchematicClipboard() = default;
SchematicClipboard::~SchematicClipboard() = default;

void SchematicClipboard::Clear() {
  items.clear();
  gridTexts.clear();
}

// One instance serves the whole program, so records copied in one schematic can be pasted in
// another.
SchematicClipboard& GetSchematicClipboard() {
  static SchematicClipboard clipboard;
  return clipboard;
}

void FreeClipboardLists() { GetSchematicClipboard().Clear(); }

// Places repeated pastes side by side, wrapping at the view's right edge to a new row and at its
// bottom back to the top. With a view 100 wide from 0 and an extent 30 wide, 70 goes on to 100,
// which still passes, while 80 gives 110 and wraps to 0.
CPoint NextPastePoint(CPoint point, const CRect& extent, int viewLeft, int viewTop, int viewWidth, int viewHeight) {
  point.x += extent.right - extent.left;
  if (point.x - viewLeft > viewWidth) {
    point.x = viewLeft;
    point.y += extent.bottom - extent.top;
    if (point.y - viewTop > viewHeight) point.y = viewTop;
  }
  return point;
}

namespace {

// "copying %d%%." in the status bar while grid texts pass to or from the
// system clipboard: the bytes done of the whole text.
void ShowCopyProgress(size_t done, size_t total) {
  if (!HasStatusBar() || total == 0) return;
  char text[32];
  FormatC(text, sizeof text, "copying %d%%.", int(double(done) / double(total) * 100.0));
  ShowStatusText(text);
}

}  // namespace

// Replaces the private clipboard, circuit items included, by one grid text for each non-empty
// statement and returns their number. y is stepped before use: with lineStep 2 the texts stand at
// 3, 5, 7, and empty statements take no row.
int ClipboardTextToGridTexts(const std::string& text, const KeyFont& font, int lineStep, int page) {
  SchematicClipboard& clip = GetSchematicClipboard();
  clip.Clear();
  std::vector<std::string> statements = TextToGridTextLines(text, &ShowCopyProgress);
  if (HasStatusBar()) ShowStatusText("");
  int y = 1;
  for (std::string& s : statements) {
    if (s.empty()) continue;
    auto t = std::make_unique<GridText>();
    t->text = std::move(s);
    t->style.weight = 1;
    t->style.colour = t->style.fillColour = kColourNone;
    t->node = -1;
    // MoveCopySelection passes over records whose level is not 1 or whose page is negative, so
    // both fields must be set for the text to be pasted.
    t->level = 1;
    t->font = font;
    t->page = int16_t(page);
    y += lineStep;
    t->x = 0;
    t->y = y;
    t->marks = kMarkSelected;
    MarkNodeNameText(*t);
    clip.gridTexts.push_back(std::move(t));
  }
  return int(clip.gridTexts.size());
}

namespace {

bool InAnalysis() { return GetUiState().analysis.currentAnalysis != -1; }

// Lengths are compared first because the three-iterator std::equal would read past the end of a
// shorter b. The unsigned char cast is needed because toupper is undefined for most negative
// values.
bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Whether a part of the circuit carries the name.
bool IsPartNameUsed(const CircuitDocument& doc, const std::string& name) {
  for (const auto& it : doc.items)
    if (it->kind == kItemPart && SameNoCase(it->AttrText(kAttrPart), name)) return true;
  return false;
}


// The font height of a text in grid units, rounded up.
int FontStepInGrid(const FontSpec& font) {
  MeasureContext measure;
  return (measure.With(font).DC()->GetTextMetrics().height + 7) / 8;
}

}  // namespace

// ------------------------------------------------------------ list copies

int CCirDraw::MoveCopySelection(int dx, int dy, int turn, int flags, int mask) {
  // Moves records in place when source and target are one list, unless kCopySameList asks for
  // copies; between two lists it copies. It returns how many items and texts it handled. Cut, Copy
  // and PasteAt differ here just in flags, offset and mask. Part names already taken are replaced
  // on the way into the view, unless kCopyKeepNames is set.
  SchematicClipboard& clip = GetSchematicClipboard();
  auto* fromItems = flags & kFromView ? &doc.items : flags & kFromClipboard ? &clip.items : nullptr;
  auto* toItems = flags & kToView ? &doc.items : flags & kToClipboard ? &clip.items : nullptr;
  if (!fromItems || !toItems) return 0;
  auto* fromTexts = flags & kFromView ? &doc.gridTexts : &clip.gridTexts;
  auto* toTexts = flags & kToView ? &doc.gridTexts : &clip.gridTexts;
  const bool same = fromItems == toItems;
  const bool copy = !same || (flags & kCopySameList);
  // Emptying is skipped for a single list, where it would destroy the source before it is read.
  if ((flags & kCopyEmptyTarget) && !same) {
    toItems->clear();
    toTexts->clear();
  }
  const int page = PaneOfPage(ActivePane());
  const bool toView = flags & kToView;
  const bool rename = copy && toView && !(flags & kCopyKeepNames);
  // The page filter applies when the view is the source; clipboard records qualify whatever page
  // they came from, as long as it is not negative. kCopyAll replaces the mark test, which is why
  // PasteAt can pass a mask of 0.
  auto wanted = [&](int level, int recordPage, uint8_t marks) {
    if (level != 1 || recordPage < 0) return false;
    if ((flags & kFromView) && !(flags & kAllPages) && recordPage != page) return false;
    return (flags & kCopyAll) || (marks & mask);
  };
  int handled = 0;
  std::vector<bool> taken(fromItems->size(), false);
  // Fixed before the loop because kCopySameList appends to the list being read. src stays valid
  // through that growth, since the list holds pointers to the records.
  const size_t itemCount = fromItems->size();
  CopiedCouplings couplings;
  if (rename)
    for (size_t i = 0; i < itemCount; ++i)
      if (const SchematicItem& src = *(*fromItems)[i]; wanted(src.level, src.page, src.marks)) couplings.NoteSource(src);
  for (size_t i = 0; i < itemCount; ++i) {
    SchematicItem& src = *(*fromItems)[i];
    if (!wanted(src.level, src.page, src.marks)) continue;
    taken[i] = true;
    ++handled;
    if (!copy) {
      src.x1 += dx, src.y1 += dy, src.x2 += dx, src.y2 += dy;
      if (turn && src.kind == kItemPart) src.orientation = int16_t((src.orientation + turn) % 8);
      src.extentStale = src.attrLayoutStale = true;
      continue;
    }
    auto record = std::make_unique<SchematicItem>();
    record->CopyFrom(src);
    record->x1 += dx, record->y1 += dy, record->x2 += dx, record->y2 += dy;
    record->marks = kMarkSelected;
    if (toView) record->page = int16_t(page);
    if (rename && record->kind == kItemPart && record->def && record->def->Kind != kKindTie &&
        record->FindAttr(kAttrPart)) {
      const std::string name = record->AttrText(kAttrPart);
      // The record is not in the list yet, so it cannot clash with itself, while parts pasted
      // earlier in this call do count. Pasting R1 beside an existing R1 takes a new name; once a
      // Cut has removed the only R1, it comes back under its old name.
      if (IsPartNameUsed(doc, name)) {
        record->SetAttr(kAttrPart, partNames.NextPartName(record->def->Kind));
        couplings.NoteRenamed(*record, name);
      } else {
        partNames.CountPartName(*record);
      }
    }
    if (rename) couplings.NoteCopy(*record);
    toItems->push_back(std::move(record));
  }
  couplings.Finish();
  std::vector<bool> textTaken(fromTexts->size(), false);
  const size_t textCount = fromTexts->size();
  for (size_t i = 0; i < textCount; ++i) {
    GridText& src = *(*fromTexts)[i];
    if (!wanted(src.level, src.page, src.marks)) continue;
    textTaken[i] = true;
    ++handled;
    if (!copy) {
      src.x += dx, src.y += dy;
      continue;
    }
    auto record = std::make_unique<GridText>(src);
    record->x += dx, record->y += dy;
    record->marks = kMarkSelected;
    if (toView) record->page = int16_t(page);
    // Flags, and node names while Text Increment is on, are numbered on.
    const bool numbered =
        record->IsFlag() || ((record->textBits & kTextNodeName) && (GetPreferences().operationalOptions & kOptTextIncrement));
    if (rename && numbered) {
      bool used = false;
      for (const auto& t : doc.gridTexts) used |= SameNoCase(t->text, record->text);
      if (used) UniquePartName(doc, *record, nullptr, GetPreferences().operationalOptions & kOptTextIncrement);
    }
    toTexts->push_back(std::move(record));
  }
  if (flags & kCopyRemoveSource) {
    size_t k = 0;
    // The predicate meets the records in list order, so k keeps step with taken; k is captured by
    // reference because the algorithm may copy the predicate. Positions beyond taken, such as
    // copies appended to the same list, are kept.
    std::erase_if(*fromItems, [&](const auto&) { return k < taken.size() && taken[k++]; });
    k = 0;
    std::erase_if(*fromTexts, [&](const auto&) { return k < textTaken.size() && textTaken[k++]; });
  }
  if (handled && ((flags & kToView) || (flags & kFromView))) {
    doc.nodesDirty = true;
    SetWiresChanged();
  }
  return handled;
}

// The kv:: prefix reaches the free function; unqualified, the name would find this member instead.
int CCirDraw::CountSelected(int kinds, void** first) {
  const void* last = nullptr;
  const int n = kv::CountSelected(doc, kinds & 3, &last);
  if (first) *first = const_cast<void*>(last);
  return n;
}

// A picture counts as newer when the private lists are empty or the system clipboard has changed
// since its count was stored in systemMark. Paste then takes the picture instead of the lists.
bool ClipboardPictureIsNewest() {
  WindowBackend* backend = GetBackend();
  if (!backend || !backend->ClipboardHasImage()) return false;
  const SchematicClipboard& clip = GetSchematicClipboard();
  return clip.Empty() || backend->ClipboardChangeCount() != clip.systemMark;
}

namespace {
// Call this after the texts went to the system clipboard, or the program's own write would look
// like a later change. It also matters when no text was selected: an older picture still on the
// system clipboard would otherwise win over the fresh copy.
void MarkSystemClipboard() {
  if (WindowBackend* backend = GetBackend()) GetSchematicClipboard().systemMark = backend->ClipboardChangeCount();
}
}  // namespace

bool CCirDraw::HasPrivateClipboardData() const { return !GetSchematicClipboard().Empty() || ClipboardPictureIsNewest(); }

// ------------------------------------------------- system clipboard texts

void CCirDraw::CopyTextsToSystemClipboard() {
  std::vector<const GridText*> texts;
  for (const auto& t : doc.gridTexts)
    if (t->level == 1 && (t->marks & kMarkSelected)) texts.push_back(t.get());
  if (texts.empty()) return;
  const std::string text = GridTextsToText(texts, &ShowCopyProgress);
  if (HasStatusBar()) ShowStatusText("");
  if (WindowBackend* backend = GetBackend()) backend->SetClipboardText(text);
}

// When the system clipboard yields no text, the private lists stay as they are, so an earlier copy
// can still be pasted.
void CCirDraw::TextsFromSystemClipboard() {
  WindowBackend* backend = GetBackend();
  if (!backend) return;
  const std::string text = backend->GetClipboardText();
  if (text.empty()) return;
  const FontSpec& font = doc.settings.gridText;
  ClipboardTextToGridTexts(text, font, FontStepInGrid(font), PaneOfPage(ActivePane()));
}

void InstallTextClipboardHook() {
  GetCircuitTextHooks().textsToClipboard = [](CCTDraw* view) {
    // A schematic's own text area is handled by the schematic view.
    if (view->windowKind != kKindSpiceText) return;
    WindowBackend* backend = GetBackend();
    const std::string text = backend ? backend->GetClipboardText() : std::string();
    // Page 0 satisfies the page test of MoveCopySelection; a paste then moves the texts to the
    // active page.
    if (!text.empty()) ClipboardTextToGridTexts(text, view->textFont, FontStepInGrid(view->textFont), 0);
  };
}

// --------------------------------------------------- cut, copy and paste

void CCirDraw::Cut(bool redraw) {
  CommitInplaceEdit();
  if (CTxtEditWnd* editor = ActiveEditor()) {
    editor->Cut();
    // The system clipboard's text is read back into the private lists, so what the editor cut can
    // also be pasted onto the sheet as grid texts.
    TextsFromSystemClipboard();
    editor->SetFocus();
  } else if (!InAnalysis()) {
    // Nothing selected: nothing to cut, and the last undo step stays.
    if (!kv::CountSelected(doc, kSelectItems | kSelectTexts, nullptr)) return;
    // The order matters: texts are copied out while still in the document, the undo step is saved
    // before the records go, and the clipboard count is taken last. The shift by the corner brings
    // the cut records to the origin, so Paste can add its point directly.
    CopyTextsToSystemClipboard();
    const CPoint corner = SelectionTopLeft(doc, PaneOfPage(ActivePane()));
    SaveViewForUndo("Cut");
    const bool cut = MoveCopySelection(-corner.x, -corner.y, 0,
                                       kFromView | kToClipboard | kCopyEmptyTarget | kCopyRemoveSource, kMarkSelected);
    MarkSystemClipboard();
    if (cut) {
      OnDocumentChanged();
      if (redraw) Invalidate();
    }
  }
  partNames.Recount(doc);
}

void CCirDraw::Copy() {
  CommitInplaceEdit();
  if (CTxtEditWnd* editor = ActiveEditor()) {
    editor->Copy();
    TextsFromSystemClipboard();
    editor->SetFocus();
    return;
  }
  if (InAnalysis()) return;
  CRect extent;
  if (!ObjectsExtent(doc.items, doc.gridTexts, PaneOfPage(ActivePane()), true, extent)) return;
  CopyTextsToSystemClipboard();
  MoveCopySelection(-extent.left, -extent.top, 0, kFromView | kToClipboard | kCopyEmptyTarget, kMarkSelected);
  MarkSystemClipboard();
}

void CCirDraw::PasteAt(int x, int y, int) {
  // The old selection is dropped first; the pasted records arrive marked selected and so form the
  // new one.
  SelectAllOrNone(doc, kSelectItems | kSelectTexts, 0, 0);
  if (MoveCopySelection(x, y, 0, kFromClipboard | kToView | kCopyAll, 0)) {
    OnDocumentChanged();
    Invalidate();
  }
}

void CCirDraw::Paste() {
  CommitInplaceEdit();
  if (CTxtEditWnd* editor = ActiveEditor()) {
    editor->Paste();
    return;
  }
  if (InAnalysis()) return;
  // A picture copied since the schematic's own Copy is pasted as a picture
  // object, one grid unit for each eight of its pixels.
  const bool picture = ClipboardPictureIsNewest();
  PixelImage image;
  SchematicClipboard& clip = GetSchematicClipboard();
  CRect extent;
  if (picture) {
    if (!GetBackend()->GetClipboardImage(image) || image.IsEmpty()) return;
    extent = {0, 0, (image.Width() + 7) / 8, (image.Height() + 7) / 8};
  } else if (!ObjectsExtent(clip.items, clip.gridTexts, -1, false, extent)) {
    return;
  }
  const int pane = ActivePane();
  if (pane < 0) return;
  SchematicPage& pageRecord = PageRecord(pane);
  const CPoint point{std::max(1, pageRecord.gridX), std::max(1, pageRecord.gridY)};
  // Checked before the undo step is saved, so a refused paste leaves the document and the paste
  // point unchanged.
  if (point.x + extent.right > kSheetSize || point.y + extent.bottom > kSheetSize) {
    ReportMessage("PE", this, 13557);
    return;
  }
  if (picture) {
    if (!PastePicture(image, {point.x, point.y, point.x + extent.right, point.y + extent.bottom})) return;
  } else {
    SaveViewForUndo("Paste");
    PasteAt(point.x, point.y);
    partNames.Recount(doc);
  }
  // Where the view sees: the paste goes on to the right, row after row.
  const CRect r = PaneRect(pane);
  const CPoint topLeft = PaneToDoc({0, 0}, pane), bottomRight = PaneToDoc({r.Width(), r.Height()}, pane);
  const int visibleHeight = bottomRight.y - topLeft.y;
  if (point.y + extent.bottom > bottomRight.y) {
    const auto& rec = pageRecord.panes[pane];
    // Grid rows times 8 give scroll units. A paste taller than the view is centred; otherwise the
    // view scrolls half the way to the paste point: from scrollY 0 with point.y 50, to 200.
    const int v = extent.Height() > visibleHeight
                      ? (point.y + (extent.top + extent.bottom) / 2 - visibleHeight / 2) * 8
                      : rec.scrollY + (point.y * 8 - rec.scrollY) / 2;
    ScrollPaneToPos(rec.scrollX, std::max(0, v), pane);
  }
  const CPoint next = NextPastePoint(point, extent, topLeft.x, topLeft.y, bottomRight.x - topLeft.x, visibleHeight);
  // Held at 1 or more, like the point read at the start, since wrapping can return a view edge at
  // 0.
  pageRecord.gridX = std::max(1, next.x);
  pageRecord.gridY = std::max(1, next.y);
}

void CCirDraw::Clear() {
  CommitInplaceEdit();
  if (CTxtEditWnd* editor = ActiveEditor()) {
    editor->Clear();
  } else if (!InAnalysis() && kv::CountSelected(doc, kSelectItems | kSelectTexts, nullptr)) {
    SaveViewForUndo("Clear");
    DeleteSelected(PaneOfPage(ActivePane()));
    // Deleting does not pass through MoveCopySelection, which sets these flags for Cut, so they
    // are set here. The clipboard lists are left alone.
    doc.nodesDirty = true;
    SetWiresChanged();
    OnDocumentChanged();
    Invalidate();
  }
  partNames.Recount(doc);
}

}  // namespace kv
