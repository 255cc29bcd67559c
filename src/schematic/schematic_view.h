// The schematic window: the frame CCirFrame and its view CCirDraw, which
// owns the circuit's object model and shows its pages in up to four panes,
// each with its own scroll bars, page-tab strip, zoom and scroll position
// per page; the pages with their tab strips (add, delete, rename with undo
// steps), painting and refresh, the View commands and the hover read-out.
#pragma once

#include <memory>
#include <string>

#include "circuit/circuit_document.h"
#include "schematic/painter.h"
#include "schematic/part_names.h"
#include "schematic/run_labels.h"
#include "schematic/view_geometry.h"
#include "ui/circuit_text_view.h"

namespace kv::platform {
class PixelImage;
}

namespace kv {

class CCirDraw;
class CPrintPreviewDlg;

// Commands of the schematic view.
enum SchematicCommand : unsigned {
  kCmdRemoveSplits = 17501, kCmdSplitVertical = 17503, kCmdSplitHorizontal = 17507, kCmdToggleText = 17669,
  kCmdViewFirst = 17400, kCmdViewLast = 17409, kCmdViewBorder = 17406, kCmdViewTitle = 17407,
  kCmdAddPage = 12200, kCmdDeletePage = 12201, kCmdRenamePage = 12202,
  kCmdScrollHome = 17632, kCmdScrollEnd = 17633, kCmdLineLeft = 17634, kCmdLineRight = 17635,
  kCmdLineUp = 17636, kCmdLineDown = 17637, kCmdPreviousPage = 17638, kCmdNextPage = 17639,
  kCmdPageUp = 17640, kCmdPageDown = 17641, kCmdPageLeft = 17642, kCmdPageRight = 17643,
  kCmdGoToFlag = 17317, kCmdFlagFirst = 22000, kCmdFlagLast = 22499,
  kCmdClearCutWire = 17215, kCmdResetNodePositions = 17456, kCmdMoveText = 17670,
  kCmdSaveAsV51 = 18503, kCmdSaveAsV52 = 18504, kCmdSaveAsV6 = 18505, kCmdSaveProtected = 18508,
  kCmdShowAllPaths = 17453, kCmdTranslateToSpice = 19600, kCmdTranslateToPcb = 18511, kCmdMakeMacro = 17224,
  kCmdSliderUp = 762, kCmdSliderDown = 763,
  kCmdColor = 17450, kCmdFont = 17452, kCmdChangeAttributes = 11500, kCmdViewPower = 220, kCmdViewCurrent = 219, kCmdViewCondition = 222,
};
// Child ids: horizontal bars 12351-12354, vertical 12355-12358, tab strips 12363-12366.
constexpr unsigned kHorizontalBarId = 12351, kVerticalBarId = 12355, kPageTabsId = 12363;
// The text pane value while the text area is shown nowhere.
constexpr int kTextHidden = 0x1000;
// Status pane of the grid read-out.
constexpr unsigned kGridStatusPane = 59145;

// The tab strip below a pane: navigation buttons, one tab "Text" and one
// per page, and the grip that resizes the strip.
class CPageTabs : public platform::CWnd {
 public:
  CCirDraw* view = nullptr;
  int Pane() const { return int(GetDlgCtrlID()) - int(kPageTabsId); }
  bool Create(CCirDraw* owner, int pane);
  // The tab under a strip point (-1 none), as the mouse finds it.
  int TabAtPoint(platform::CPoint p);
  // Left x of every tab from the first drawn one (label widths measured).
  struct TabPlace {
    int tab, x, width;  // width: label width + 2
  };
  std::vector<TabPlace> Places();
  int Height() const { return GetClientRect().Height(); }
  // The navigation button (1 first, 2 left, 3 right, 4 last) under a strip
  // point, 0 none.
  int NavigationButtonAt(platform::CPoint p) const;
  bool IsCut(int tab, int firstTab);
  int LargestFirstTab();

  void OnPaint() override;
  bool OnEraseBkgnd(platform::CDC*) override { return true; }
  // The strip takes no keys: a focus it is given goes on to its view.
  void OnSetFocus(platform::CWnd* old) override;
  bool OnSetCursor(platform::CWnd* window, platform::UINT hitTest, platform::UINT message) override;
  void OnLButtonDown(platform::UINT flags, platform::CPoint p) override;
  void OnRButtonDown(platform::UINT flags, platform::CPoint p) override;
  void OnLButtonUp(platform::UINT flags, platform::CPoint p) override;
  void OnRButtonUp(platform::UINT flags, platform::CPoint p) override;
  void OnMouseMove(platform::UINT flags, platform::CPoint p) override;
  void OnLButtonDblClk(platform::UINT flags, platform::CPoint p) override;
  void Draw();

  int pressedButton = 0;  // navigation button held (1-4)
  bool resizing = false;
  int lastX = 0;
  int menuTab = -1;        // the tab the context menu acts on
  int insertPosition = 0;  // where its Add Page inserts

 private:
  void ButtonDown(platform::CPoint p, bool right);
  void ButtonUp();
  int measuredLabel(const std::string& text);
};

class CCirFrame;
class CInplaceEdit;
struct SchematicHit;

class CCirDraw : public CCTDraw {
 public:
  CCirDraw();
  ~CCirDraw() override;

  CircuitDocument doc;  // items, texts, pages, settings and layout
  SchematicDrawState drawState;
  int activePane = 3;
  int scrollingPane = -1;
  std::string separateText;  // the text area kept outside an editor
  int lastWidth = 0, lastHeight = 0;
  platform::CWnd hBar[kPaneCount], vBar[kPaneCount];
  CPageTabs tabs[kPaneCount];
  bool created = false;
  // Options > View > Current, Power and Condition: which run values the
  // schematic shows; results can be shown once a run has left them.
  int showCurrents = 0, showPowers = 0, showConditions = 0;
  int resultsAvailable = 0;
  // The run values shown beside the parts (run_labels.cpp): the labels of
  // the last collection, kept while the build that gave them is gone.
  std::vector<RunLabel> runLabels;
  int dragRunLabel = -1;
  // The values shown are the last Dynamic DC solve's (cleared when the
  // mode ends): an edit then keeps them on, the next solve renews them.
  int dynamicResults = 0;
  RunLabelDisplay RunDisplay() const { return {showCurrents != 0, showPowers != 0, showConditions != 0}; }
  // After an operating point, a run or a pause: the labels made afresh from
  // the devices of the present run (dragged offsets kept); results become
  // available.
  void CollectPartValues();
  // After the item list changed: labels of parts no longer in it go to the
  // part of the same name, or go.
  void RebindRunLabels();
  void ResetRunState() override;
  // Sliders (sliders.cpp): shown in Dynamic DC with the "Show Slider"
  // preference, unless a run goes on.
  bool SlidersShown() const;
  // A press or drag at a client point on a slider sets its part's value;
  // false when no slider lies there.
  bool OnSliderClick(platform::CPoint client);
  // The part's VALUE as the undo step "Slider change" (the part selected
  // alone, the operating point solved again); false when it had that value.
  bool SetSliderValue(SchematicItem& item, double value);
  // Up (762) and Down (763): every selected slider part one step on.
  void OnSliderStep(unsigned command);
  // The text area's statements changed what Dynamic DC solves.
  void OnTextFocusLeft() override;
  std::string hoverText;     // the last read-out of the object under the mouse
  std::string gridText;      // "Grid %d,%d"
  platform::CRect lastPaint; // the area the last paint message drew
  // One printer sheet in drawing units at the print scale, measured when
  // page frames are first drawn (0: not yet).
  platform::CSize sheetSize;

  int OnCreate() override;
  CircuitAnalysisState* KeptAnalyses() override { return &doc.analysis; }
  // A new circuit is drawn from its first click: the Component mode.
  void OnFirstShow() override;
  // A mode other than Select lets a box selection go: its box and marks
  // leave the screen.
  void SetEditMode(unsigned mode) override;
  // Reads a circuit file into the view; 0 or the reader's error.
  int LoadFile(const std::string& path);

  // Panes.
  PaneGeometry Geometry() const;
  platform::CRect PaneRect(int pane) const;
  bool PaneExists(int pane) const;
  int PaneFromPoint(platform::CPoint p) const;
  int ActivePane() const;
  int LastPane() const;
  int TextPane() const { return doc.layout.textQuad; }
  bool IsTextPane(int pane) const { return !(TextPane() & kTextHidden) && TextPane() == pane; }
  void SetTextPane(int pane, bool redraw);
  void LayoutPanes(bool redraw);
  void SplitHorizontal(double fraction = 0.5);
  void SplitVertical(double fraction = 0.5);
  void RemoveSplits();
  void AfterSplit();
  int SystemBarWidth() const;

  // Pages of panes, scrolling and zoom.
  int PaneOfPage(int pane) const { return doc.layout.panes[pane].page; }
  SchematicPage& PageRecord(int pane);
  double GetPaneScale(int pane) const;
  platform::CPoint PaneToDoc(platform::CPoint pixel, int pane) const;
  platform::CPoint DocToPane(platform::CPoint grid, int pane) const;
  platform::CPoint ClientToPane(platform::CPoint client, int pane) const;
  void SetPaneScroll(int pane, int h, int v);
  void UpdatePaneScrollBars(int pane);
  void UpdateAllScrollBars();
  int ScrollPaneToPos(int h, int v, int pane, int* dx = nullptr, int* dy = nullptr);
  void ScrollPaneTo(int pane, platform::CPoint grid);
  void ScrollToShow(platform::CPoint grid, int pane, bool force);
  void CentreAndRepaint(platform::CPoint grid, int pane);
  void Zoom(unsigned command);
  void ZoomFont(unsigned command) override;
  // The extent of a page's objects in grid units; false when it has none.
  bool GetItemsExtent(int page, platform::CRect& grid, bool selectedOnly = false);
  // Measures a page's extent again after an edit; when it changed, the next
  // Refresh with 0x400 and 0x10 repaints whole, so the page frames (border
  // and title blocks) follow the drawing.
  void RefreshPageExtent(int page);
  std::vector<platform::CRect> pageExtents;  // as last measured, by page
  bool pageExtentChanged = false;

  // Painting.
  void OnPaint() override;
  bool OnEraseBkgnd(platform::CDC* dc) override;
  void OnSize(platform::UINT type, int cx, int cy) override;
  void DrawPane(DrawContext& context, int pane, const platform::CRect& update);
  // The sheet size the page frames use (cached in sheetSize).
  platform::CSize GetPrinterPageSize(DrawContext& context);
  void RepaintPane(int pane);
  void Refresh(int flags) override;
  void OnDocumentChanged() override;
  void InvalidateExtents();
  void InvalidateAttributeLayout();
  // The dots and node labels taken off every pane (before labels move or
  // are numbered afresh; a redraw puts them back).
  void EraseNodeLabels();

  // Pages and tabs.
  int PageCount() const { return doc.PageCount(); }
  int SetPageCount(int n);
  int FindPageByName(const std::string& name) const;
  bool IsPageNameUsed(const std::string& name) const;
  void InsertPage(int position, const char* name, bool undo, bool widen);
  // 1 when deleted, 0 when the user declined.
  int DeletePage(int page);
  // True when the page is empty or the user agreed to lose what it holds.
  bool ConfirmPageDelete(int page);
  // Deletes the page and its objects; later pages move down one.
  void RemovePage(int page);
  void AfterDeletePages();
  void OnDeletePageCommand();
  // Deletes the page of a tab from the strip's menu: asks first, so a
  // declined delete leaves the last undo step as it was.
  void DeletePageOfTab(int tab);
  void RenamePage(int tab);
  int CurrentTab(int pane) const;
  void ShowTabInPane(int pane, int page);
  void ShowPage(int page);
  // A build error's part: shown selected (alone) on its page in the active
  // pane, scrolled into view.
  void ShowErrorItem(int item);
  void ScrollTabsToShow(int tab);
  std::string TabName(int tab) const;
  void InvalidateTabs(int pane);
  void OnPreviousPage();
  void OnNextPage();

  // View commands and read-outs.
  void ToggleViewOption(unsigned id);
  // The flags (grid texts with the flag bit and a text), in list order.
  std::vector<GridText*> Flags() const;
  // Shows a flag's page in a pane and centres the flag there.
  void ShowFlag(const GridText& flag, int pane);
  // Go To Flag: the Select Flag dialog, then the chosen flag shown.
  void OnGoToFlag();
  // File > Translate: the circuit written in an older format (0x60000,
  // 0x50014 or the 5.03 line format) under a name chosen in the Save As dialog; the window keeps
  // its own file. 0, 2 when cancelled, or the writer's error (reported).
  int SaveAsVersion(uint32_t version);
  // Save Protected Copy: a password asked twice, the circuit saved under
  // its own name, then written as a protected file under a name chosen in
  // the Save As dialog. 0, 2 when cancelled, or the error (reported).
  int SaveProtectedCopy();
  // Schematic to SPICE Text File: the Translate to SPICE dialog, then the
  // deck written (as far as it was built when a step fails) and shown in a
  // text window. 0, 2 when cancelled, or the error (reported).
  int OnTranslateToSpice();
  // Schematic to Printed Circuit Board: installed by the program through
  // SetTranslateToPcbHook; greyed without it.
  using TranslateToPcbFn = void (*)(CCirDraw& view);
  static void SetTranslateToPcbHook(TranslateToPcbFn fn);
  // Make Macro: the boxed selection of the page becomes a macro circuit
  // saved under the name chosen, a Macro definition of the library
  // Macro.cmp and one part of it in its place. 0, 2 when there was nothing
  // to do or the dialog was cancelled, else the error (reported, the
  // circuit restored).
  int OnMakeMacro();
  // Grid texts that begin with "=" show the value of the expression after
  // it, with the circuit's .DEFINE and .FUNC symbols (errors show as the
  // value, never as messages); other texts lose any value they kept.
  void UpdateExpressionTexts();
  // Move Text: the text selected in the text area becomes grid texts at the
  // page's grid position, or the selected grid texts move to the end of
  // the text area; one undo step.
  void OnMoveText();
  // Clear Cut Wire: selected wires are cut at the select box (what lies
  // inside goes), then the other selected objects of the page are deleted.
  void OnClearCutWire();
  // Reset Node Positions: node labels back at their points, every part's
  // current, power and condition shown; true when anything changed.
  bool ResetNodePositions();
  // Edit > Change > Font and Color: the text area's while it has the
  // keyboard, else the selected objects' and the attribute edited in place,
  // as one undo step once the sheet is confirmed.
  void OnFont();
  void OnColor();
  bool TextStyleCommandEnabled() const;
  Attribute* TakePendingAttribute();
  // Deletes the selected items and grid texts of a page.
  void DeleteSelected(int page);
  // The name shown for a node: its first node-name text, else its number.
  std::string NodeNameText(int node) const;
  // The grid point and the object under a client point (status read-out);
  // false outside the drawing panes.
  bool GetHoverText(platform::CPoint client);

  // Undo of whole-view steps: lists, pages and layout change places.
  void SaveViewForUndo(const char* name) override;
  void UndoViewChange() override;

  // Editing (schematic_edit.cpp). Wires: a new one is selected and marks
  // the wires changed; the next node update brings them to their normal form.
  int wiresChanged = 0;  // 3: walk every grid point (after a file is read)
  SchematicItem* AddWire(int x1, int y1, int x2, int y2);
  void SetWiresChanged() { wiresChanged = wiresChanged ? wiresChanged : 1; }
  void Rewire(SchematicItem* item, bool everyPoint);
  // One-record steps: the record's copy, exchanged with it on undo and redo.
  void SaveItemForUndo(void* record, const char* name) override;
  void ApplyUndoRecord(void* record) override;
  // Automatic part names; recounted after a file is read and after undo.
  PartNameCounters partNames;
  // Edit > Change > Rename Components, as one undo step.
  void OnRenameComponents();
  // Edit > Change > Rename Defines: .DEFINE symbols that node names also
  // use get underscores in front; one undo step when anything is renamed.
  void OnRenameDefines();
  // The Wire dialog (wire_dialog.cpp): the wire's width and the names of
  // its node; a name added goes at the clicked grid point.
  void RunWireDialog(SchematicItem* wire, platform::CPoint grid);
  // Renames the parts as one undo step, also while the circuit enters an
  // analysis (the build asks for it when a part name will not do).
  void RenameParts();
  // The rename's undo step keeps the analyses' part-name texts as they were
  // and as the rename left them (`after`): undo and redo exchange the ones
  // nobody has changed since.
  void KeepAnalysisNames(bool after);
  void UndoRedo() override;
  void Undo() override;
  // The box commands: Step Box, Mirror Box, Rotate, Flip X and Flip Y.
  void OnBoxCommand(unsigned id);
  bool BoxCommandEnabled();
  // Select All: the text area's text while it has the focus, else every
  // object of the active page.
  void SelectAll() override;
  bool HasObjects() const override { return !doc.items.empty() || !doc.gridTexts.empty(); }
  int CountSelected(int kinds, void** first) override;

  // The clipboard (clipboard.cpp). Moves, copies or turns records between
  // the view's lists and the program's clipboard (MoveCopyFlags); the
  // number of records handled.
  int MoveCopySelection(int dx, int dy, int turn, int flags, int mask) override;
  void Cut(bool redraw) override;
  void Copy() override;
  // Pastes the clipboard at the page's grid position and moves that on.
  void Paste() override;
  void Clear() override;
  void PasteAt(int x, int y, int variant = 0);
  // A picture pasted as a picture object in `frame` (grid units), its file
  // written into the picture folder; a file that cannot be written is
  // reported (false).
  bool PastePicture(const platform::PixelImage& image, const platform::CRect& frame);
  bool HasPrivateClipboardData() const override;
  // The selected grid texts as the system clipboard's text, and back.
  void CopyTextsToSystemClipboard();
  void TextsFromSystemClipboard();

  // Grid texts and flags through their property sheet (grid_text_sheet.cpp):
  // a new one at a grid point (placed, numbered, as the Stepping page asks),
  // or one edited.
  void AddGridText(platform::CPoint position, bool flag);
  void EditGridText(GridText* text);

  // What lies under a client point (hit_test.cpp): selected items first,
  // then every item, where a grid text wins; `filter` holds HitFilter bits.
  // The view's object hit test stays beside it.
  using CCTDraw::HitTest;
  SchematicHit HitTest(platform::CPoint client, bool handlesOnly, int filter);
  // A double click's edit (edit_object.cpp): an attribute text in place, a
  // grid text in its sheet, a graphic object in its dialog; false when none
  // of them lies at the client point.
  bool EditObject(platform::CPoint client, int pane);
  // A graphic object drawn with a tool, as the step "Add <kind>"; 1 when added.
  int AddObjectFromTracker(int kind, int type, const platform::CRect& rect, int value) override;
  // Runs the Picture dialog for a picture object; OK applies it as the undo
  // step "Change Object" and redraws (1), Cancel leaves all as it was (0).
  int EditPicture(SchematicItem* item);
  // A press on a handle of a selected wire or object: its corners follow
  // the mouse as the step "Resize Object".
  void ResizeObject(SchematicItem* item, int handle, int pane);
  SchematicItem* resizedItem = nullptr;

  // The attribute text a press picked (hit_test.cpp): dragged on its own,
  // edited in place. `pickedAttrMarks` is the selection byte a hit on an
  // attribute text hands back: selected while it is the picked one.
  SchematicItem* pickedAttrItem = nullptr;
  int pickedAttr = -1;
  uint8_t pickedAttrMarks = 0;
  Attribute* PickedAttribute() const;  // null when none or its part is gone
  void PickAttribute(SchematicItem* item, Attribute* attr);

  // The one in-place edit of an attribute text (inplace_edit.cpp).
  std::unique_ptr<CInplaceEdit> inplaceEdit;
  bool StartInplaceEdit(SchematicItem* item, Attribute* attr);
  void CommitInplaceEdit();
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  platform::CBrush* OnCtlColor(platform::CDC* dc, platform::CWnd* control, platform::UINT what) override;

  // Help and Info (help_info.cpp): a click in Help mode opens the help
  // topic of what was clicked, one in Info mode what lies behind it (a
  // part's file, the statement of its model, subcircuit or .define, the
  // file a text's statement names); a text-area line's statement likewise.
  void OnHelpClick(platform::CPoint client, int pane);
  void OnInfoClick(platform::CPoint client, int pane);
  void OpenReferencedFile(const std::string& text, bool fromTextArea);
  void ShowInfoForLine(int line);
  // Properties (F10, a double click on nothing): the schematic's colours,
  // fonts and title block, as one undo step.
  void ShowProperties() override;
  // The text area's own background, apart from the drawing's.
  int TextBackColor() const override { return textBackColor; }
  int textBackColor = 15;
  // The Print Preview open over the circuit, which Apply repaints.
  CPrintPreviewDlg* printPreview = nullptr;
  // The colours and fonts of a new circuit (the schematic defaults of the
  // display attributes) and its title block (the printer settings' one).
  void TakeDisplayDefaults();
  // Edit > Change > Attributes: which attribute values and display
  // switches every part shows, as one undo step.
  void OnChangeAttributes();
  // File > Bill of Materials of the schematic.
  void WriteBillOfMaterials() override;
  // Edit > Find and Repeat Last Find: the text area's search while it has
  // the keys, else the schematic's.
  void OnFind(bool dialog) override;

  // Documents.
  int SaveToFile(const std::string& path) override;
  // The file's "Tools" lines on the window's bar, and the bar into them.
  void ApplyToolsSection();
  void StoreToolsSection();
  CIODraw* RevertToDisk() override;
  int GetTextLength() override;

  // Input.
  void OnHScroll(platform::UINT code, platform::UINT pos, platform::CWnd* bar) override;
  void OnVScroll(platform::UINT code, platform::UINT pos, platform::CWnd* bar) override;
  bool OnMouseWheel(platform::UINT flags, int delta, platform::CPoint p) override;

  // Mouse and keys per edit mode (input.cpp).
  void OnLButtonDown(platform::UINT flags, platform::CPoint p) override;
  void OnLButtonUp(platform::UINT flags, platform::CPoint p) override;
  void OnLButtonDblClk(platform::UINT flags, platform::CPoint p) override;
  void OnRButtonDown(platform::UINT flags, platform::CPoint p) override;
  void OnRButtonUp(platform::UINT flags, platform::CPoint p) override;
  void OnRButtonDblClk(platform::UINT flags, platform::CPoint p) override { OnRButtonDown(flags, p); }
  void OnMouseMove(platform::UINT flags, platform::CPoint p) override;
  void OnViewKey(unsigned key, unsigned repeat, unsigned flags) override;
  // The view's keys: table 505 and the editing keys 504 in the drawing, 517 in the text area.
  bool PreTranslateMessage(platform::MSG& msg) override;
  void OnKeyUp(platform::UINT key, platform::UINT repeat, platform::UINT flags) override;
  void OnSetFocus(platform::CWnd* old) override;
  void OnKillFocus(platform::CWnd* next) override;
  void OnTimer(platform::UINT id) override;
  bool OnSetCursor(platform::CWnd* window, platform::UINT hitTest, platform::UINT message) override;
  // The status prompt of the area under the mouse (a child window, or a
  // place of the view itself) and its showing.
  int AreaPromptId(platform::CWnd* window) const;
  // The circuit's text area as the text pane now holds it.
  void StoreTextArea();
  // The window's placements into the circuit's settings (the file keeps
  // them): where it stands while edited, and in the analysis or Probe
  // layout when it stands in one now.
  void StorePlacements();
  void ShowAreaPrompt(platform::CWnd* window);
  void OnModeMouseDown(platform::UINT keys, platform::CPoint client, int pane);
  void OnObjectMouseDown(bool toggle, platform::CPoint client, bool dragging, platform::UINT keys);
  // A DIGITAL SWITCH clicked in a transient analysis flips: drawn in its
  // new position, taken by the next runs and, during a run, by the running
  // simulation one maximum time step later.
  void TogglePartState(SchematicItem& item);
  void FinishMouseOperation(platform::UINT keys, platform::CPoint client);
  // Space: turns what is being placed or moved, else Select and back.
  void OnToggleMode() override;
  // 30979 both split bars, 30980 the vertical one, 30981 the horizontal one, 0 none.
  int SplitterHitTest(platform::CPoint client) const;
  bool EditingAllowed() const;
  // Grid point and client pixel of a pane; drawing units (eighths) and
  // client pixels (truncated toward zero).
  platform::CPoint GridToClient(platform::CPoint grid, int pane) const;
  platform::CPoint ClientToGrid(platform::CPoint client, int pane) const;
  platform::CPoint ClientToEighths(platform::CPoint client, int pane) const;
  platform::CRect EighthsToClient(const platform::CRect& eighths, int pane) const;
  platform::CPoint dragLast;    // client point of the last mouse move of a drag
  platform::CPoint movePoint{-1, -1};  // a move to this client point is ignored once
  bool objectPressPending = false;     // a Select-mode press that may become a move
  bool pressShift = false;
  int dragNodeLabel = 0;               // the node label a press took (node-table index)

  // Cursors, crosshair and placement ghost (cursors.cpp).
  void SetModeCursor();
  // The panning cursor, unless the wait cursor shows.
  void SetSpecialCursor();
  void SetCursorForPoint(platform::UINT keys, platform::CPoint client);
  void UpdateCursor();
  void EraseCrosshair();
  void RedrawCrosshair();
  void MoveCrosshair(platform::CPoint client);
  void DrawCrosshair(const platform::CPoint* client, bool erase);
  void SuspendCrosshair(bool erase);
  void ResumeCrosshairDrawing();
  void ResumeAllCrosshair();
  // Before anything draws into the panes the XOR aids (crosshair, ghost)
  // come off, and after a paint they go back, so none is left behind.
  void EraseXorAids();
  void RedrawXorAids();
  void UpdateHoverAtCursor();
  void UpdateGhostAt(platform::CPoint client);
  void DrawPlacementGhost(bool show);
  int ghostPane = -1;
  bool ghostDrawn = false;
  platform::CPoint ghostPoint;
  // Where the last part was placed (pane, grid point): the ghost is not
  // drawn over it until the mouse moves on.
  int placedPane = -1;
  platform::CPoint placedPoint;
  platform::CPoint lastMouse{-1, -1};  // client point of the last mouse message
  platform::CPoint crosshairPoint;
  int crosshairLeft = 0, crosshairRight = 0, crosshairTop = 0, crosshairBottom = 0;
  int crosshairSuspended = 0;

  // The component attribute dialog (attribute_dialog.cpp) on a part, or
  // with an attribute text given its in-place edit. selectMode 1: opened by
  // Info, 2: by editing; placementMode: the part was just placed (no undo
  // step of its own). The dialog's result (1 OK).
  int EditAttributes(SchematicItem* part, Attribute* editTarget, int selectMode, bool placementMode);
  // A double click's dialog on a part (none for ground and jumper parts);
  // false when none opened.
  bool OpenAttributeDialog(SchematicItem* part);

  // Component placement (placement.cpp): the part chosen for placing goes
  // down at a grid point and follows the mouse until the button is released.
  SchematicItem* PlaceComponentAt(platform::CPoint grid);
  void FinishPlacement(SchematicItem* item);
  // Lays the part's attribute texts out for its orientation, measured on
  // the main window (nothing without windows: the texts keep their places).
  void LayOutAttributeTexts(SchematicItem& item);
  SchematicItem* placedItem = nullptr;
  // The path modes: a click on a digital part opens the path window from
  // it; in the two-part mode the first click remembers the start part and
  // the second opens the window for the paths from it to the part clicked.
  void OnPathClick(platform::CPoint client, bool twoParts);
  SchematicItem* pathStartPart = nullptr;

  // Moving the selection (move_selection.cpp). Phase 1 begins, 2 moves, 3
  // ends; mode bit 1 records the "Move" step and allows rubber-banding, bit
  // 2 drags the picked attribute text alone.
  enum MoveMode : int { kMoveRecordUndo = 1, kMoveAttributeText = 2 };
  int DragSelection(platform::CPoint client, platform::UINT keys, int mode, int phase);
  void RedrawXorSelection();
  // Ctrl-drag: the selection is copied in place and the copies are selected.
  void DuplicateSelection(int page);
  // Scrolls a pane one line towards a client point outside it.
  void PaneAutoscroll(platform::CPoint client, int pane, int repaint);
  // Shifts the active page back inside the drawing area; true when shifted.
  bool KeepInsideArea(int afterEdit);
  // The nearest connection point within one grid step (pins, wires, flags
  // and node names other than `skip`); false when none.
  bool NearestConnectionPoint(platform::CPoint& grid, const GridText* skip = nullptr);
  void SnapItemToConnection(SchematicItem& item);
  void SnapGridTextToConnection(GridText& text);
  struct MoveDrag;
  std::shared_ptr<MoveDrag> moveDrag;  // while a move runs (its deleter lives with the type)

 private:
  void MapInputCommands();
  void OnScroll(bool horizontal, platform::UINT code, platform::CWnd* bar);
  void ScrollCommand(unsigned id);
  void MapViewCommands();
  void MapEditCommands();
};

class CCirFrame : public CCTFrame {
 public:
  CCirFrame();
  ~CCirFrame() override;
  CCirDraw* CirView() { return &cirView_; }
  int OnCreate() override;
  void ShowInitialPlacement() override;
  // Brought forward in Dynamic DC without values of its own: solved.
  void OnMDIActivate(bool activate, platform::CWnd* activated, platform::CWnd* deactivated) override;

 private:
  CCirDraw cirView_;
};

// A new schematic window titled with a path (hidden until shown), or null.
CCirFrame* CreateCircuitWindow(const std::string& path);
// Opens a circuit file in a new schematic window (reported and null when it
// cannot be read); `name` null makes an untitled circuit.
CMDIFrame* NewSchematicWindow(const char* name);
// The schematic objects of the Color/Font list bound to the display
// attributes new schematics take (Default Properties).
std::vector<struct ColorFontEntry> CircuitDefaultEntries();
// Makes File > New and opening circuit files use the schematic window.
void InstallSchematicWindow();
// The colours and fonts a new circuit starts with.
void SetNewCircuitDefaults(CircuitDocument& d);

}  // namespace kv
