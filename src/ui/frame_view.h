// The frame and view bases of every document and plot window. A CMDIFrame
// is an MDI child frame that embeds exactly one CDraw view; both carry the
// same window kind. Commands reach the view first, then the frame, then the
// main frame and the application.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/frame.h"
#include "ui/draw_context.h"

namespace kv {

// Window kinds, stored in frame and view (-1 until set).
enum WindowKind : int {
  kKindNone = -1, kKindCircuit = 1, kKindSpiceText = 2, kKindModelLibrary = 3, kKindPlot2D = 5,
  kKindHistogram = 6, kKind3D = 8, kKindThumbnail = 9, kKindFilterPlot = 10, kKindModelPlot = 11,
  kKindWatch = 12, kKindPerformancePlot = 19,
};

// Tool modes (command ids) and the ids the view base handles.
constexpr unsigned kModeSelect = 17561;
constexpr unsigned kModeFirst = 17561;
constexpr unsigned kModeLast = 17586;
constexpr unsigned kModeCursor = 17574;
constexpr unsigned kModeHelp = 17567;
constexpr unsigned kModeInfo = 17578;
constexpr unsigned kModeGraphicDropDown = 17584;
constexpr unsigned kCmdToggleMode = 17672;
constexpr unsigned kCmdPrint = 57607;
constexpr unsigned kCmdPrintPreview = 57609;
constexpr unsigned kCmdProperties = 15678;
constexpr int kRedrawWhole = 0x38;  // the Refresh of a whole view
constexpr unsigned kViewChildId = 789;
// The view option of the windows that show plot objects: the edit
// commands act on the objects, and new ones are made by the drag tracker.
constexpr unsigned kOptionPlotObjects = 0x100;
// The Edit menu's commands.
constexpr unsigned kCmdEditClear = 57632;
constexpr unsigned kCmdEditCopy = 57634;
constexpr unsigned kCmdEditCut = 57635;
constexpr unsigned kCmdEditPaste = 57637;
constexpr unsigned kCmdEditSelectAll = 57642;
constexpr unsigned kCmdEditUndo = 57643;
constexpr unsigned kCmdEditRedo = 57644;

class CDraw;
class CWindowToolBar;

class CMDIFrame : public platform::CMDIChildWnd {
 public:
  CMDIFrame();
  ~CMDIFrame() override;

  int windowKind = kKindNone;
  CDraw* view = nullptr;
  std::string documentName;
  platform::WINDOWPLACEMENT savedPlacement;
  // The window's own tool bar (kinds with a button list), made with the window.
  std::unique_ptr<CWindowToolBar> toolBar;

  // Creates the MDI child window (maximised, overlapped) of the main frame.
  bool CreateFrame(const char* className, const char* title);
  std::string GetTitle() const;
  virtual void SetTitle(const std::string& text);
  virtual void ShowInitialPlacement();
  virtual void RecalcLayout();
  // Places the tool bar along its side; the client area left beside it.
  platform::CRect LayoutToolBar();
  void GetPlacement(platform::WINDOWPLACEMENT* placement);
  void SetPlacement(const platform::WINDOWPLACEMENT* placement);
  int ActivateMaximized();
  void Activate();
  void FillClientArea();
  void MoveToUpperRightQuarter();
  void Close();
  void ShowFrame(int command) { ShowWindow(command); }

  int OnCreate() override;
  void OnSize(platform::UINT type, int cx, int cy) override;
  bool OnEraseBkgnd(platform::CDC*) override { return true; }
  void OnClose() override;
  bool OnQueryEndSession() override;
  void OnSetFocus(platform::CWnd* old) override;
  void OnMDIActivate(bool activate, platform::CWnd* activated, platform::CWnd* deactivated) override;
  void PostNcDestroy() override { delete this; }
};

struct UndoRecord;  // the undo records of the editing Part

class CDraw : public platform::CWnd {
 public:
  CDraw();
  ~CDraw() override;

  // Document-window list links.
  CDraw* nextDocument = nullptr;
  CDraw* prevDocument = nullptr;
  int windowKind = kKindNone;
  CMDIFrame* frame = nullptr;
  platform::CWnd* parentWindow = nullptr;
  int dragState = 0;
  int dragWords[3] = {};
  int dragFlags = 0;
  int buttonDown = 0;
  platform::CPoint dragStart, dragEnd;
  void* hitObject = nullptr;
  int backColor = kFirstSystemColor;
  unsigned editMode = 0;
  unsigned previousMode = 0;
  platform::CRect selectBox{-1, -1, -1, -1};
  int toolBarWord = 0;
  unsigned options = 0;
  platform::CRect resizeRect;
  int spareWords[2] = {};
  std::vector<std::unique_ptr<UndoRecord>> undoList;
  UndoRecord* currentUndo = nullptr;
  // The steps the current one replaced, kept until it is confirmed by the
  // next BeginUndo: a step dropped unapplied gives them back.
  std::vector<std::unique_ptr<UndoRecord>> replacedUndo;
  UndoRecord* replacedCurrent = nullptr;
  int undoSuspended = 0;
  int printTarget = 0;
  platform::CRect* printRect = nullptr;
  int refreshState[9] = {};

  // Lists the view, then creates its window (class "CDraw", child 789).
  bool CreateView(platform::CWnd* parent);
  std::string GetTitle() const;
  void SetFrameTitle(const std::string& text);
  void CloseFrame();

  // The operations every window kind may override.
  virtual void SetEditMode(unsigned mode);
  virtual void OnDocumentChanged() = 0;
  virtual int MoveCopySelection(int, int, int, int, int) { return 0; }
  // Redraws by flags; kRedrawWhole: every item, the background filled first.
  virtual void Refresh(int flags) { (void)flags; }
  // Draws the view's items into a context; the number drawn.
  virtual int DrawItems(DrawContext* context, platform::CRect* bounds, int* extra, int flags, int key) {
    (void)context, (void)bounds, (void)extra, (void)flags, (void)key;
    return 0;
  }
  // 2 brings the selection to the front, 1 sends it to the back.
  virtual void ReorderSelection(int where) { (void)where; }
  virtual int CountSelected(int kinds, void** first) { (void)kinds, (void)first; return 0; }
  virtual int SetSelection(int kinds, int state) { (void)kinds, (void)state; return 0; }
  virtual int AddObjectFromTracker(int page, int kindCode, const platform::CRect& rect, int value) {
    (void)page, (void)kindCode, (void)rect, (void)value;
    return 0;
  }
  // Undo. The base keeps one step: BeginUndo empties the list and starts a
  // new record of a kind (null while undo is suspended or without a window);
  // kinds with longer histories override it.
  virtual UndoRecord* BeginUndo(int kind, const char* name);
  // The view's state kept as a step (kind 12), and its exchange back.
  virtual void SaveViewForUndo(const char* name);
  virtual void UndoViewChange();
  // Drops the current step. Unapplied (an edit declined or refused before
  // it changed anything) the steps it replaced come back; with `apply` the
  // step is undone first and the older steps stay dropped, since applying a
  // snapshot replaces the records they refer to.
  void PopUndo(bool apply);
  void ClearUndo();
  // When memory runs out: a view with more than two steps keeps its current
  // one alone, any other forgets them all.
  void TrimUndo();
  UndoRecord* CurrentUndo() const { return currentUndo; }
  // Undo applies the current step and makes its predecessor current; Redo
  // makes the successor (or the first step) current and applies it.
  virtual void Undo();
  virtual void UndoRedo();
  // Applies one step by its kind.
  virtual void ApplyUndo(UndoRecord& record);
  virtual void OnUpdateUndo(platform::CCmdUI& ui);
  virtual void OnUpdateRedo(platform::CCmdUI& ui);
  // Cut, Copy, Paste and Clear enabled by the view's editor or objects.
  void OnUpdateEditCommands(platform::CCmdUI& ui);
  void OnUpdateSelectAll(platform::CCmdUI& ui);
  void OnToFrontBack(unsigned id);
  void OnUpdateToFrontBack(platform::CCmdUI& ui);
  // The editor the edit commands use, when the view has one and it is the
  // active part of the view (circuit and text views).
  virtual class CTxtEditWnd* ActiveEditor() { return nullptr; }
  // What the edit commands see of the view's objects (kinds override).
  virtual bool HasPrivateClipboardData() const { return false; }
  virtual bool HasObjects() const { return false; }
  // The object under a point, or null.
  virtual void* HitTest(int* flags, int* handle, platform::CPoint point, int mode, int* found) {
    (void)flags, (void)handle, (void)point, (void)mode, (void)found;
    return nullptr;
  }
  virtual void Cut(bool redraw) { (void)redraw; }
  virtual void Copy() {}
  virtual void Paste() {}
  virtual void Clear() {}
  virtual void SelectAll() {}
  // Moves (or copies) the selection; non-zero when something moved.
  virtual int MoveBy(int dx, int dy, bool copy) { (void)dx, (void)dy, (void)copy; return 0; }
  virtual void ApplyUndoRecord(void* item) { (void)item; }
  virtual void SaveItemForUndo(void* item, const char* name) { (void)item, (void)name; }
  virtual void ShowProperties() {}
  // The window's own tool bar (its frame's, or its dialog's), null for none.
  virtual CWindowToolBar* ToolBar();
  virtual void OnUpdateProperties(platform::CCmdUI& ui);
  virtual void OnViewKey(unsigned key, unsigned repeat, unsigned flags);
  // Whether a plot kind holds data (plot kinds override).
  virtual bool HasPlotData() const { return false; }

  virtual void OnToggleMode();
  void OnModeCommand(unsigned id);
  void OnUpdateModeCommand(platform::CCmdUI& ui);
  // Whether the view's tool bar holds a command (tool bars come with their
  // own code; until then every mode counts as present).
  virtual bool ToolBarHas(unsigned id) const { (void)id; return true; }
  // The graphic tools of the view (Line ... Polygon) as a popup at the
  // mouse; the one chosen arrives as its mode command.
  void ShowObjectToolMenu();

  platform::CRect GetDrawRect(DrawContext* context);
  // A drawing context on the view's backing image; release with ReleaseDrawDC.
  bool GetDrawDC(DrawContext& context);
  void ReleaseDrawDC(DrawContext& context);
  bool UseColor(DrawContext* context) const;
  int GetBackColorIndex(DrawContext* context) const;
  bool AdjustPrintColor(DrawContext* context, int& colorIndex) const;
  void InvalidateAll();
  bool IsHiddenBehindZoomed() const;
  virtual bool HasInputFocus() const;
  bool CanEdit() const;

  bool OnEraseBkgnd(platform::CDC* dc) override;
  void OnKeyDown(platform::UINT key, platform::UINT repeat, platform::UINT flags) override;
  bool PreTranslateMessage(platform::MSG& msg) override;
  void OnRButtonUp(platform::UINT flags, platform::CPoint p) override;
  // A right-button drag of the plot views: the frame comes forward, the
  // drag starts at the point and the view takes the mouse until
  // EndMouseDrag (the right button's release) lets it go.
  void BeginMouseDrag(platform::UINT flags, int x, int y);
  void EndMouseDrag(platform::UINT flags);
  void PostNcDestroy() override {}
};

// The document-window list.
struct DocWindowList {
  CDraw* head = nullptr;
  CDraw* tail = nullptr;
  int count = 0;
  bool insertAtHead = false;
  CDraw* Add(CDraw* view);
  void Remove(CDraw* view);
  bool Contains(const CDraw* view) const;
};
DocWindowList& GetDocWindowList();
// Trims the undo steps of every open document view (CDraw::TrimUndo): what
// the allocator asks once when a request fails, before it tries again.
void ReleaseViewUndoMemory();
// Analysis mode puts every other document window out of sight while it
// lasts, and shows them all again when it ends.
void HideOtherDocuments(const CMDIFrame* keep);
void ShowAllDocuments();

// The main frame of the program, once it exists (set by the application).
platform::CMDIFrameWnd* GetMainMDIFrame();
void SetMainMDIFrame(platform::CMDIFrameWnd* frame);

CMDIFrame* FindDocumentFrameByHwnd(const platform::CWnd* window);
CMDIFrame* GetActiveDocumentFrame();
CDraw* GetActiveDocumentView();
// Moves a rectangle inside the MDI client area (cut to it when larger).
platform::CRect FitRectToMainClient(const platform::CRect& rect);

// Hooks to parts of the program above this layer.
struct FrameViewHooks {
  void (*showModeText)() = nullptr;          // the main frame's mode pane
  void (*reloadModeCursors)(CDraw*) = nullptr;
  void (*commitInplaceEdit)(CDraw*) = nullptr;
  void (*setStatusMessageId)(int id) = nullptr;  // the main status bar's prompt
  // A modal dialog or property sheet opens over the windows, and closed.
  void (*dialogOpening)() = nullptr;
  void (*dialogClosed)() = nullptr;
};
FrameViewHooks& GetFrameViewHooks();

}  // namespace kv
