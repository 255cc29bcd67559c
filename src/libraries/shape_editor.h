// The Shape Editor: the loaded shape libraries, their shapes and a canvas
// on which a shape's objects are drawn, selected, moved, resized, turned,
// cut and pasted; and the Object Editor, in which the points of those
// objects are typed as numbers.
#pragma once

#include <memory>
#include <string>

#include "circuit/shape_objects.h"
#include "circuit/schematic_records.h"
#include "ui/dialog_bases.h"
#include "ui/status_bar2.h"

namespace kv {

class ShapeCanvas;

// Commands and controls of the editor.
enum : platform::UINT {
  kShapeEditorDialog = 17309,
  kShapeRootDialog = 17310,
  kShapeNameDialog = 17311,
  kShapeFileDialog = 17312,
  kObjectEditorDialog = 17314,
  kPointCountDialog = 12910,
  kShapeNameEdit = 12101,
  kShapeList = 12104,
  kShapeCanvas = 12107,
  kShapeCanvasPlace = 12103,
  kShapeHorzBar = 12106,
  kShapeVertBar = 12105,
  kShapeAdd = 12113,
  kShapeDelete = 12114,
  kShapeEditObjects = 12115,
  kShapeRevert = 12116,
  kShapeFileList = 12117,
  kShapeNewFile = 12118,
  kShapeOpenFile = 12119,
  kShapeRemoveFile = 12120,
  kShapeSaveFileAs = 12121,
  kShapeGridSnap = 12110,
  kShapeClose = 23,
  kShapeGrid = 17409,
  kShapeZoomIn = 17504,
  kShapeZoomOut = 17505,
  kShapeFront = 17597,
  kShapeBack = 17598,
  kShapeNextObject = 17599,
  kShapeFont = 17452,
  kShapeMirror = 17208,
  kShapeRotate = 17209,
  kShapeFlipX = 17210,
  kShapeFlipY = 17211,
  kShapeRotateBack = 2300,
  kShapeTransparent = 17873,
  kShapeSolid = 17874,
  kShapeToggleTool = 17672,
  kShapeSelectTool = 17313,
  kShapeScrollHome = 17632,
  kShapeScrollEnd = 17633,
  kEditClear = 57632,
  kEditCopy = 57634,
  kEditCut = 57635,
  kEditPaste = 57637,
  kEditSelectAll = 57642,
  kEditUndo = 57643,
};

// The tools, in the order of their table; the first is Select.
enum ShapeTool : int {
  kToolSelect, kToolPan, kToolRectangle, kToolDiamond, kToolEllipse, kToolArc, kToolBlock, kToolLine,
  kToolClosedPolygon, kToolOpenPolygon, kToolIncludedShape, kToolText, kToolSevenSegment, kToolLed,
  kToolSwitch, kToolCurrent, kToolCount,
};
platform::UINT ShapeToolCommand(int tool);
constexpr int kCanvasSize = 750;  // shape units each way
constexpr int kEditorOrigin = 32;  // where shape point (0, 0) lies on the canvas

struct ShapeLibrary;

class CShapeEditorDlg : public CDialog2 {
 public:
  explicit CShapeEditorDlg(platform::CWnd* parent);
  ~CShapeEditorDlg() override;

  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  bool PreTranslateMessage(platform::MSG& msg) override;
  void OnOK() override {}
  void OnCancel() override { OnClose(); }
  void OnClose() override;
  void OnHScroll(platform::UINT code, platform::UINT pos, platform::CWnd* bar) override;
  bool OnSetCursor(platform::CWnd* window, platform::UINT hitTest, platform::UINT message) override;
  void OnVScroll(platform::UINT code, platform::UINT pos, platform::CWnd* bar) override;

  // What the canvas and the Object Editor work on.
  ShapeObjectList list;
  ShapeLibrary* CurrentLibrary() const;
  Shape* CurrentShape() const;
  bool EditsPending() const { return editsPending_; }
  void SetEditsPending();
  bool solid = false;  // the fill mode new objects take
  platform::CWnd* Canvas() const;
  void RedrawCanvas();
  // Shape coordinates of a canvas client point.
  platform::CPoint ToShape(platform::CPoint client) const;
  platform::CPoint ToClient(int x, int y) const;
  double Zoom() const;
  platform::CPoint Scroll() const { return scroll_; }

  // The canvas's input.
  void ButtonDown(bool right, unsigned keys, platform::CPoint p);
  void MouseMove(unsigned keys, platform::CPoint p);
  void ButtonUp(bool right, unsigned keys, platform::CPoint p);
  void DoubleClick(unsigned keys, platform::CPoint p);
  bool CanvasKey(int key, unsigned keys);
  void PaintCanvas(platform::CDC& dc);

  // Adds an object as the only selected one (an undoable addition).
  ShapeObject* AddObject(const std::vector<uint8_t>& payload, int16_t kind, uint16_t flags);
  int tool = kToolSelect;
  // With the status bar on: the prompt of the control under the mouse, and
  // over the canvas the editing point under it ("x=", "y=").
  CStatusBar2 statusBar;

 private:
  enum class Drag { None, Band, Move, NewObject, Resize, Polygon, Pan };
  enum UndoType { kUndoNone = 0, kUndoAdd = 1, kUndoClear = 2, kUndoMove = 3, kUndoResize = 4, kUndoCut = 5,
                  kUndoPaste = 6, kUndoText = 7, kUndoTurn = 9 };

  void SelectShape(Shape* shape, int options);
  void RefreshFileList();
  void RefreshShapeList();
  bool IsNestedInCurrentLibrary(const Shape* shape) const;
  bool IsUsed(const Shape* shape) const;
  void PackPending();
  int SaveChanges(int index, bool mayCancel);
  void EnableControls();
  void OnRename();
  void OnAddShape(bool ask, const std::string& name = "");
  void OnDeleteShape();
  void OnRevert();
  void OnEditObjects();
  void OnSwitchLibrary();
  void AddLibraryFile(const std::string& path, platform::UINT command);
  void RemoveLibraryFile(int index, bool ask);
  void OnSaveFileAs();
  void SetTool(int newTool);
  void SetZoom(double zoom);
  void UpdateScrollRanges(bool reset);
  void ScrollTo(int x, int y);
  void EditCommand(platform::UINT command);
  void SetUndo(int type);
  void Undo();
  void ClearSelection();
  void CutSelection();
  void PasteClipboard(int dx, int dy);
  void SetFill(platform::UINT command);
  void ChangeFont();
  void Arrange(platform::UINT command);
  void NextObject();
  void TurnSelection(platform::UINT command);
  void MirrorSelection();
  void FinishPolygon();
  bool EditText(ShapeObject* text);
  void MeasureText(ShapeObject& text);
  int FindObjectAt(platform::CPoint shapePoint, int& handle) const;
  platform::CPoint SnapPoint(platform::CPoint client, bool block) const;
  platform::CRect DrawingArea() const;

  void ShowCoordinates(platform::CPoint client);

  std::unique_ptr<ShapeCanvas> canvas_;
  std::unique_ptr<platform::CWnd> hBar_, vBar_;
  Shape revert_;
  bool editsPending_ = false;
  bool libraryChanged_ = false;
  bool renaming_ = false;
  platform::CPoint scroll_;

  // Undo.
  int undoType_ = kUndoNone;
  ShapeObjectList undoList_;
  int undoDx_ = 0, undoDy_ = 0;
  platform::UINT undoCommand_ = 0;
  ShapeObject* resized_ = nullptr;
  ShapeRect resizeOther_;

  // Paste.
  platform::CPoint lastPress_;
  int pasteCount_ = 0;
  platform::CPoint pasteAt_;
  bool buttonDown_ = false;

  // Dragging.
  Drag drag_ = Drag::None;
  bool dragStarted_ = false;
  bool dragDuplicate_ = false;
  platform::CPoint downClient_, downShape_, nowShape_;
  int handle_ = -1;
  ShapeRect band_;
  std::vector<platform::CPoint> polygon_;
  platform::CPoint moved_;  // the total of a move, shape units
  platform::CPoint panFrom_;
};

// Runs the editor (the Windows menu's command); the settings are saved after.
void RunShapeEditor(platform::CWnd* parent);
// The shape the editor shows when it opens next.
void SetShapeEditorShape(Shape* shape);
// The Object Editor on the editor's list, starting at `first`: IDOK when
// anything changed.
int RunObjectEditor(CShapeEditorDlg& editor, ShapeObject* first);

}  // namespace kv
