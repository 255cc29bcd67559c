/*
 * Keeps the open document windows in a linked list and runs the MDI frame and the drawing view
 * they share. A frame's OnCreate creates its view, CreateView enters the view in the list, and the
 * view's destructor takes it out again. The lookups at the end walk that list, so a window whose
 * view is not in it does not count as a document. Commands come in through the maps set up in the
 * CDraw constructor, and mode changes end in SetEditMode, which reports them through hooks. The
 * list, the main frame and the hooks live in one shared state behind accessors.
 */
#include "ui/printing.h"
#include "ui/frame_view.h"

#include <algorithm>

#include "core/file_paths.h"
#include "platform/resource_registry.h"
#include "ui/ui_state.h"
#include "ui/undo_record.h"
#include "ui/window_tool_bar.h"

namespace kv {

using namespace kv::platform;

void MapEditCommands(CDraw& view);  // edit_routing.cpp

namespace {
struct FrameViewState {
  DocWindowList documents;
  CMDIFrameWnd* mainFrame = nullptr;
  FrameViewHooks hooks;
};
FrameViewState& State() {
  // Built at the first call, so it is ready whichever caller comes first, static initialisers
  // included.
  static FrameViewState state;
  return state;
}
}  // namespace

DocWindowList& GetDocWindowList() { return State().documents; }

void HideOtherDocuments(const CMDIFrame* keep) {
  // A null keep hides all the listed frames that have a window.
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
    if (v->frame && v->frame != keep && v->frame->IsWindow()) v->frame->ShowWindow(platform::SW_HIDE);
}

void ShowAllDocuments() {
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
    if (v->frame && v->frame->IsWindow()) v->frame->ShowWindow(platform::SW_SHOW);
}
FrameViewHooks& GetFrameViewHooks() { return State().hooks; }
CMDIFrameWnd* GetMainMDIFrame() { return State().mainFrame; }
void SetMainMDIFrame(CMDIFrameWnd* frame) { State().mainFrame = frame; }

// ---------------------------------------------------------------- DocWindowList

CDraw* DocWindowList::Add(CDraw* view) {
  // Linking a view a second time would break the chain and count it twice, so a listed one comes
  // back unchanged.
  if (!view || Contains(view)) return view;
  if (insertAtHead) {
    view->nextDocument = head;
    view->prevDocument = nullptr;
    if (head) head->prevDocument = view;
    head = view;
    // The first view is both head and tail; later ones at the front leave the tail alone.
    if (!tail) tail = view;
  } else {
    view->prevDocument = tail;
    view->nextDocument = nullptr;
    if (tail) tail->nextDocument = view;
    tail = view;
    if (!head) head = view;
  }
  ++count;
  return view;
}

void DocWindowList::Remove(CDraw* view) {
  // Unlinking a view that is not listed and has null links would set head and tail to null and
  // lose the whole list, hence the search first.
  if (!view || !Contains(view)) return;
  if (view->prevDocument) view->prevDocument->nextDocument = view->nextDocument;
  else head = view->nextDocument;
  if (view->nextDocument) view->nextDocument->prevDocument = view->prevDocument;
  else tail = view->prevDocument;
  // Cleared links let the view be added again later without pointing at former neighbours.
  view->nextDocument = view->prevDocument = nullptr;
  --count;
}

bool DocWindowList::Contains(const CDraw* view) const {
  for (CDraw* v = head; v; v = v->nextDocument)
    if (v == view) return true;
  return false;
}

// ---------------------------------------------------------------- CMDIFrame

CMDIFrame::CMDIFrame() = default;

// A derived frame unlinks its embedded view before the view is destroyed.
CMDIFrame::~CMDIFrame() = default;

bool CMDIFrame::CreateFrame(const char* className, const char* title) {
  CMDIFrameWnd* main = GetMainMDIFrame();
  if (!main) return false;
  return Create(className, title, WS_CHILD | WS_CLIPSIBLINGS | WS_MAXIMIZE | WS_OVERLAPPEDWINDOW, main);
}

std::string CMDIFrame::GetTitle() const {
  // Before the window exists the stored document name stands in for its title.
  std::string t = IsWindow() ? GetWindowText() : documentName;
  // The title is the document's path: as long as a path may be.
  if (t.size() >= size_t(kMaxPathText)) t.resize(size_t(kMaxPathText) - 1);
  return t;
}

void CMDIFrame::SetTitle(const std::string& text) { SetWindowText(text); }

int CMDIFrame::OnCreate() {
  if (view) {
    activeView_ = view;
    // The -1 makes the creation of the frame fail too, so no frame stays open without its view.
    if (!view->CreateView(this)) return -1;
  }
  // The kind's default bar; a circuit file's "Tools" lines may change it later.
  if (const KindToolBar* defaults = GetPaletteButtonTable(windowKind)) {
    toolBar = std::make_unique<CWindowToolBar>();
    toolBar->buttons = defaults->buttons;
    toolBar->horizontal = defaults->horizontal;
    toolBar->RebuildButtons(this);
  }
  return 0;
}

CWindowToolBar* CDraw::ToolBar() { return frame ? frame->toolBar.get() : nullptr; }

CRect CMDIFrame::LayoutToolBar() {
  const CRect client = GetClientRect();
  // Place returns what the bar leaves of the client area, and the view gets that rest.
  return toolBar ? toolBar->Place(client) : client;
}

void CMDIFrame::RecalcLayout() {
  const CRect rest = LayoutToolBar();
  if (view && view->IsWindow()) view->MoveWindow(rest, true);
}

void CMDIFrame::OnSize(UINT, int, int) {
  // The histogram frame gets no layout here and is only repainted.
  if (windowKind != kKindHistogram) RecalcLayout();
  Invalidate();
}

void CMDIFrame::OnClose() {
  // The close request is dropped while this window is up, which also covers Close and CloseFrame,
  // as both go through WM_CLOSE.
  if (GetUiState().digitalPathWindow) return;
  DestroyWindow();
}

bool CMDIFrame::OnQueryEndSession() {
  // Takes the same way as a close by the user, and agrees to the end of the session whether or not
  // the frame went.
  SendMessage(WM_CLOSE);
  return true;
}

void CMDIFrame::OnSetFocus(CWnd*) {
  // The frame itself takes no keys; the focus goes on to the view, which handles them.
  if (view && view->IsWindow()) view->SetFocus();
}

void CMDIFrame::OnMDIActivate(bool activate, CWnd* activated, CWnd*) {
  // The window in front names its mode; when the last one goes, none does.
  if (activate || !activated)
    if (auto fn = GetFrameViewHooks().showModeText) fn();
}

void CMDIFrame::GetPlacement(WINDOWPLACEMENT* placement) {
  CMDIFrameWnd* main = GetMainMDIFrame();
  CMDIFrame* active = GetActiveDocumentFrame();
  bool maximized = false;
  if (main) main->MDIGetActive(&maximized);
  // While another document is maximized, its placement is the one reported, so a new window can
  // open in the same way as the one in front.
  if (active && active != this && maximized) active->GetWindowPlacement(placement);
  else GetWindowPlacement(placement);
  // SetPlacement takes a length of 0 for no placement at all, so it is set whichever window filled
  // the structure.
  placement->length = sizeof(WINDOWPLACEMENT);
}

void CMDIFrame::ShowInitialPlacement() {
  WINDOWPLACEMENT p;
  GetPlacement(&p);
  // Only the show state is replaced; the normal rectangle stays for a later restore.
  p.showCmd = SW_SHOWMAXIMIZED;
  SetPlacement(&p);
}

void CMDIFrame::SetPlacement(const WINDOWPLACEMENT* placement) {
  if (!placement || placement->length == 0) {
    ActivateMaximized();
    return;
  }
  WINDOWPLACEMENT p = *placement;
  // An empty rectangle is passed on as it is; any other is first brought inside the present client
  // area, which may be smaller than when it was stored.
  if (!p.rcNormalPosition.IsRectEmpty()) p.rcNormalPosition = FitRectToMainClient(p.rcNormalPosition);
  BringWindowToTop();
  SetWindowPlacement(&p);
  MDIActivate();
}

int CMDIFrame::ActivateMaximized() {
  const AnalysisContext& a = GetUiState().analysis;
  // While an analysis is probed the frame fills the client area at normal size instead of being
  // maximized, and the result 3 instead of 0 tells the caller so.
  if (a.currentAnalysis != -1 && a.probeMode) {
    FillClientArea();
    ShowWindow(SW_SHOWNORMAL);
    return 3;
  }
  BringWindowToTop();
  ShowWindow(SW_SHOWMAXIMIZED);
  MDIActivate();
  return 0;
}

void CMDIFrame::Activate() {
  if (CMDIFrameWnd* main = GetMainMDIFrame()) {
    // The main window comes first: a child raised inside a minimised main window would still not
    // be seen.
    if (main->IsIconic()) main->ShowWindow(SW_RESTORE);
    main->BringWindowToTop();
  }
  BringWindowToTop();
  if (IsIconic()) ShowWindow(SW_RESTORE);
  MDIActivate();
}

void CMDIFrame::FillClientArea() {
  // Restored first, so that the move applies to a normal window and not to its icon.
  if (IsIconic()) ShowWindow(SW_RESTORE);
  if (CMDIFrameWnd* main = GetMainMDIFrame()) MoveWindow(main->MDIClient().GetClientRect());
}

void CMDIFrame::MoveToUpperRightQuarter() {
  if (IsIconic()) ShowWindow(SW_RESTORE);
  if (CMDIFrameWnd* main = GetMainMDIFrame()) {
    CRect c = main->MDIClient().GetClientRect();
    // Left, top, right, bottom: a client area of 1000 by 600 gives 500, 0, 1000, 300.
    MoveWindow(CRect{c.Width() / 2, 0, c.Width(), c.Height() / 2});
  }
}

void CMDIFrame::Close() {
  if (IsWindow() && GetMainMDIFrame()) SendMessage(WM_CLOSE);
}

// ---------------------------------------------------------------- CDraw

CDraw::CDraw() {
  MapCommand(kCmdToggleMode, [this](UINT) { OnToggleMode(); });
  MapCommandRange(kModeFirst, kModeLast, [this](UINT id) { OnModeCommand(id); });
  MapUpdateRange(kModeFirst, kModeLast, [this](CCmdUI& ui) { OnUpdateModeCommand(ui); });
  // Print and Print Preview belong to the window kinds that print: in the
  // others their entries and Ctrl+P stay greyed.
  // What the window shows, as a picture on the clipboard; the text window
  // leaves its scroll bars out.
  MapCommand(kCmdCopyWindowBitmap, [this](UINT) {
    auto take = [this] { CopyWindowBitmap(*this, nullptr, windowKind == kKindSpiceText || windowKind == kKindCircuit); };
    // The hook is handed the copy action to run itself; the copy is taken here only when there is
    // no hook or it returns false.
    if (auto copy = GetPrinterHooks().copyWindow; !copy || !copy(*this, take)) take();
  });
  MapUpdate(kCmdCopyWindowBitmap, [](CCmdUI& ui) { ui.Enable(true); });
  // The schematic and plot windows to a picture file.
  MapCommand(kCmdCopyWindowPictureFile, [this](UINT) { CopyWindowToPictureFile(*this); });
  MapUpdate(kCmdCopyWindowPictureFile, [this](CCmdUI& ui) {
    // The kind is read each time the entry is updated, not when the view is constructed.
    const int k = windowKind;
    ui.Enable((k == kKindCircuit || k == kKindPlot2D || k == kKindHistogram || k == kKind3D ||
               k == kKindPerformancePlot) && !HasInputFocus());
  });
  MapCommand(kCmdProperties, [this](UINT) { ShowProperties(); });
  MapUpdate(kCmdProperties, [this](CCmdUI& ui) { OnUpdateProperties(ui); });
  MapEditCommands(*this);
}

CDraw::~CDraw() {
  // The list holds plain pointers, so a view has to leave it before its memory goes.
  GetDocWindowList().Remove(this);
  windowKind = kKindNone;
}

bool CDraw::CreateView(CWnd* parent) {
  parentWindow = parent;
  // A view without a frame stays out of the list, and so out of the document lookups.
  if (frame) GetDocWindowList().Add(this);
  SetBackingFill(GetColorState().rows[backColor].rgb);
  CRect client = parent ? parent->GetClientRect() : CRect{};
  return CreateWindowObj("CDraw", "", WS_CHILD | WS_VISIBLE, client, parent, kViewChildId);
}

std::string CDraw::GetTitle() const { return frame ? frame->GetTitle() : std::string(); }

void CDraw::SetFrameTitle(const std::string& text) {
  if (frame) frame->SetTitle(text);
}

void CDraw::CloseFrame() {
  if (frame && frame->IsWindow()) frame->SendMessage(WM_CLOSE);
}

void CDraw::SetEditMode(unsigned mode) {
  // Remembers the last mode other than Select for OnToggleMode. Going from Info to Select stores
  // Info, and the next toggle returns to it; setting the same mode again changes nothing.
  if (mode != editMode && editMode != kModeSelect) previousMode = editMode;
  // True only when Cursor mode is entered or left, not on a change between two other modes.
  bool cursorChange = (mode == kModeCursor) != (editMode == kModeCursor);
  editMode = mode;
  if (GetActiveDocumentView() == this && cursorChange) {
    Invalidate();
    // Paints at once, so the view already matches the new mode when the hooks below run.
    UpdateWindow();
  }
  if (auto fn = GetFrameViewHooks().showModeText) fn();
  if (auto fn = GetFrameViewHooks().reloadModeCursors) fn(this);
}

void CDraw::OnToggleMode() {
  if (editMode != kModeSelect) SetEditMode(kModeSelect);
  else SetEditMode(previousMode ? previousMode : kModeSelect);
}

namespace {

// The modes of the plot windows, which those kinds handle in their own maps.
bool PlotMode(unsigned id) {
  switch (id) {
    case 17566: case 17573: case 17574: case 17577: case 17579: case 17580: case 17581: return true;
    default: return false;
  }
}

}  // namespace

void CDraw::OnModeCommand(unsigned id) {
  if (windowKind == kKindCircuit)
    if (auto fn = GetFrameViewHooks().commitInplaceEdit) fn(this);
  if (PlotMode(id)) return;
  switch (id) {
    case kModeGraphicDropDown:
      ShowObjectToolMenu();
      return;
    default:
      // Command ids and modes are the same numbers, so the id is stored as the mode directly.
      SetEditMode(id);
  }
}

void CDraw::ShowObjectToolMenu() {
  static constexpr struct {
    unsigned id;
    const char* label;
  } kTools[] = {{17568, "&Line"}, {17569, "&Ellipse"}, {17570, "&Rectangle"}, {17571, "&Diamond"},
                {17572, "&Arc"},  {17575, "&Pie"},     {17585, "Pic&ture"},   {17586, "Poly&gon"}};
  platform::CMenu popup;
  for (const auto& tool : kTools)
    if (ToolBarHas(tool.id)) popup.AppendMenu(platform::MF_STRING, tool.id, tool.label);
  platform::WindowBackend* backend = platform::GetBackend();
  // With none of the tools on the window's bar there would be an empty popup, so none is shown.
  if (!backend || popup.GetMenuItemCount() == 0) return;
  const UINT chosen = backend->TrackPopupMenu(popup, backend->GetCursorPos(), this);
  // The result is 0 when the popup is dismissed. A chosen tool goes through the command map as if
  // picked directly.
  if (chosen) SendMessage(WM_COMMAND, MAKEWPARAM(chosen, 0));
}

void CDraw::OnUpdateModeCommand(CCmdUI& ui) {
  const UiState& s = GetUiState();
  unsigned id = ui.m_nID;
  bool enabled;
  bool grey = false;
  // The order of the cases matters: this window blocks all modes, a current analysis then decides
  // for circuit and text windows, and only after that do a run and the bar's contents count.
  if (s.digitalPathWindow) {
    enabled = false;
  } else if ((windowKind == kKindCircuit || windowKind == kKindSpiceText) && s.analysis.currentAnalysis != -1) {
    enabled = windowKind == kKindCircuit && s.dynamicDC;
    // These two exceptions come after the general answer and override it: Select and Help stay
    // usable in any analysis, Info in none, even with dynamic DC.
    if (id == kModeSelect || id == kModeHelp) enabled = true;
    if (id == kModeInfo) enabled = false;
  } else if (RunInProgress()) {
    enabled = false;
  } else {
    bool plotKind = windowKind == kKindPlot2D || windowKind == kKindHistogram || windowKind == kKind3D ||
                    windowKind == kKindFilterPlot || windowKind == kKindModelPlot || windowKind == kKindPerformancePlot;
    // A plot window without data offers Select at most, and that only if its bar has it.
    if (plotKind && !HasPlotData() && id != kModeSelect) {
      enabled = false;
      grey = true;
    } else {
      // Plot modes are left out for the other kinds even when their bar lists them.
      enabled = ToolBarHas(id) && (plotKind || !PlotMode(id));
    }
  }
  ui.Enable(enabled);
  (void)grey;
  bool checked = id == editMode;
  if (id == kModeGraphicDropDown) {
    // The same eight ids as in ShowObjectToolMenu; a tool added there belongs here as well. With
    // mode 17569 both its own entry and the drop-down show as checked.
    static const unsigned kShapes[] = {17568, 17569, 17570, 17571, 17572, 17575, 17585, 17586};
    checked = std::find(std::begin(kShapes), std::end(kShapes), editMode) != std::end(kShapes);
  }
  ui.SetCheck(checked ? 1 : 0);
}

void CDraw::OnUpdateProperties(CCmdUI& ui) {
  // A popup entry is enabled by position; a plain command needs a kind that
  // overrides this.
  if (ui.m_pMenu) ui.Enable(true);
}

void CDraw::OnViewKey(unsigned key, unsigned, unsigned) {
  if (key == VK_ESCAPE) SetEditMode(kModeSelect);
}

void CDraw::OnKeyDown(UINT key, UINT repeat, UINT flags) { OnViewKey(key, repeat, flags); }

bool CDraw::PreTranslateMessage(MSG& msg) {
  // System keys are let in too, so that combinations with Alt can be accelerators.
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  const AccelTable* table = FindAccelTable(514);
  if (!table) return false;
  UINT command = table->Find(int(msg.wParam), unsigned(msg.lParam));
  if (!command) return false;
  // The 1 in the high word marks a command from an accelerator. The key is then used up and does
  // not reach OnKeyDown.
  SendMessage(WM_COMMAND, MAKEWPARAM(command, 1));
  return true;
}

void CDraw::OnRButtonUp(UINT flags, CPoint) { EndMouseDrag(flags); }

void CDraw::BeginMouseDrag(UINT flags, int x, int y) {
  if (frame) frame->Activate();
  // The Cursor mode's own action and the closing of an open polygon belong
  // to the plot views, which handle them before they call here.
  (void)flags;
  if ((options & 0x400) || windowKind == kKind3D) {
    dragStart = {x, y};
    buttonDown = 1;
  }
  // The capture is taken even when no drag start was recorded, so that the release of the button
  // arrives here; EndMouseDrag gives it back.
  SetCapture();
}

void CDraw::EndMouseDrag(UINT flags) {
  // The flags name the buttons still held, so the capture stays until the last of the two is up.
  if (!(flags & (MK_LBUTTON | MK_RBUTTON)) && GetCapture() == this) ReleaseCapture();
  buttonDown = 0;
}

CRect CDraw::GetDrawRect(DrawContext* context) {
  if (printRect) return *printRect;
  // Screens and metafiles draw to the size of the window; other devices, such as printers, use
  // their full printable area. A set printRect goes before both.
  if (!context || !context->DC() || context->technology == DT_RASDISPLAY || context->technology == DT_METAFILE)
    return IsWindow() ? GetClientRect() : CRect{};
  return {0, 0, context->DC()->GetDeviceCaps(HORZRES), context->DC()->GetDeviceCaps(VERTRES)};
}

bool CDraw::GetDrawDC(DrawContext& context) {
  if (!IsWindow()) return false;
  // A successful call has to be paired with ReleaseDrawDC, as the window's DC stays taken until
  // then.
  context.Attach(GetDC());
  return context.DC() != nullptr;
}

void CDraw::ReleaseDrawDC(DrawContext& context) {
  // Released before the detach, because the context holds the pointer that is needed for it.
  if (context.DC()) ReleaseDC(context.DC());
  context.Attach(nullptr);
}

bool CDraw::UseColor(DrawContext* context) const {
  // No context, or one without a DC, counts as the screen; a print target or print rectangle still
  // turns colour off.
  bool screen = !context || !context->DC() || context->technology == DT_RASDISPLAY;
  if (screen && !printTarget && !printRect) return true;
  return false;  // the colour-printing option belongs to the preferences
}

// Without colour the background is palette index 15, white.
int CDraw::GetBackColorIndex(DrawContext* context) const { return UseColor(context) ? backColor : 15; }

bool CDraw::AdjustPrintColor(DrawContext* context, int& colorIndex) const {
  if (!context || !context->DC() || context->technology == DT_RASDISPLAY) return false;
  if (UseColor(context)) return false;
  // Colours become index 0 on such a device, but kNoColor stays, so that what is not drawn does
  // not turn visible. The result is true in both cases.
  if (colorIndex != kNoColor) colorIndex = 0;
  return true;
}

void CDraw::InvalidateAll() {
  if (IsWindow()) Invalidate(true);
}

bool CDraw::IsHiddenBehindZoomed() const {
  if (!frame) return false;
  CMDIFrame* active = GetActiveDocumentFrame();
  // The view's own frame being zoomed does not hide it; only another active one does.
  return active && active != frame && active->IsZoomed();
}

// Goes by the kind of the frame; the keyboard focus is not asked.
bool CDraw::HasInputFocus() const { return frame && frame->windowKind == kKindSpiceText; }

bool CDraw::CanEdit() const {
  if (!HasInputFocus()) return false;
  const AnalysisContext& a = GetUiState().analysis;
  // During an analysis a text window can still be edited unless it is the analysed document
  // itself.
  return a.currentAnalysis == -1 || (windowKind == kKindSpiceText && a.docView != this);
}

bool CDraw::OnEraseBkgnd(CDC* dc) {
  if (!dc) return false;
  DrawContext context;
  context.Attach(dc);
  FillClientWithBrush(GetClientRect(), context, context.GetBrush(GetBackColorIndex(&context)));
  // Tells the system that the background is done, so it does not erase it again.
  return true;
}

// ---------------------------------------------------------------- lookups

CMDIFrame* FindDocumentFrameByHwnd(const CWnd* window) {
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
    if (v->frame && v->frame == window) return v->frame;
  return nullptr;
}

CMDIFrame* GetActiveDocumentFrame() {
  CMDIFrameWnd* main = GetMainMDIFrame();
  if (!main) return nullptr;
  const AnalysisContext& a = GetUiState().analysis;
  // While probing, the MDI's own active child counts, and the cast gives null if that is no
  // document frame.
  if (a.currentAnalysis != -1 && a.probeMode) return dynamic_cast<CMDIFrame*>(main->MDIGetActive());
  // Otherwise the topmost document frame wins, and other child windows lying above it are passed
  // over.
  for (CMDIChildWnd* child : main->ChildrenInZOrder())
    if (CMDIFrame* f = FindDocumentFrameByHwnd(child)) return f;
  return nullptr;
}

CDraw* GetActiveDocumentView() {
  CMDIFrame* f = GetActiveDocumentFrame();
  return f ? f->view : nullptr;
}

CRect FitRectToMainClient(const CRect& rect) {
  CMDIFrameWnd* main = GetMainMDIFrame();
  if (!main) return rect;
  CRect client = main->MDIClient().GetClientRect();
  CRect r = rect;
  // Sizes are cut before positions are shifted, since a rectangle wider than the client area fits
  // at no offset.
  if (r.Width() > client.Width()) {
    r.left = 0;
    r.right = client.Width();
  }
  if (r.Height() > client.Height()) {
    r.top = 0;
    r.bottom = client.Height();
  }
  // With a client width of 800, a rectangle from 700 to 1000 moves left by 200 to 500 to 800 and
  // keeps its width.
  if (r.right > client.right) r.OffsetRect(client.right - r.right, 0);
  if (r.bottom > client.bottom) r.OffsetRect(0, client.bottom - r.bottom);
  // The left and top edges are put right last, so the upper left corner ends up inside.
  if (r.left < 0) r.OffsetRect(-r.left, 0);
  if (r.top < 0) r.OffsetRect(0, -r.top);
  return r;
}

}  // namespace kv
