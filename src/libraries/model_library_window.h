// The model library window (window kind 3, class "LBR"): a binary model
// library (".LBR") shown as a form. A combo box chooses the model type, a
// list the model of that type; the model's name, memo and parameter values
// are edited in place. Add, Delete..., Pack, Copy..., Merge... and Go To...
// work on the library; File > Translate > Binary Library to SPICE Text File
// writes it as .MODEL statements, and Edit > Find looks for a model by name
// in the type, the library or the libraries on disk.
#pragma once

#include <string>

#include "netlist/binary_library.h"
#include "ui/document_frames.h"

namespace kv {

namespace platform { class CControl; }

// Child controls of the form and the view's own commands.
enum LibraryWindowId : platform::UINT {
  kLbrTypeCombo = 12400, kLbrNameList = 12401, kLbrMemoEdit = 12402, kLbrNameEdit = 12403,
  kLbrGridBar = 12405, kLbrAdd = 12406, kLbrDelete = 12407, kLbrMerge = 12408, kLbrCopy = 12409,
  kLbrPack = 12410, kLbrGoTo = 12411, kLbrParameters = 12412,
  kLbrFirstLabel = 1000, kLbrFirstEdit = 2000,
  kLbrCopyDialog = 309, kLbrCopyName = 30901, kLbrCopyLibrary = 30902,
  kLbrGoToDialog = 310, kLbrGoToName = 31001,
  kLbrFindDialog = 18300, kLbrFindType = 18301, kLbrFindLibrary = 18302, kLbrFindDisk = 18303,
  kLbrFindText = 18304,
  kCmdLibraryToSpice = 18500,
  kCmdFindModel = 17213, kCmdFindModelAgain = 17216,
  kCmdParamUp = 762, kCmdParamDown = 763, kCmdParamPageUp = 17640, kCmdParamPageDown = 17641,
  kCmdPreviousField = 768, kCmdNextField = 769,  // Shift+Tab, Tab
};
constexpr int kLbrGridCells = 110;

class CLBRDraw : public CIODraw {
 public:
  CLBRDraw();
  ~CLBRDraw() override;

  BinaryModelLibrary library;
  int currentType = -1;
  int currentModel = 0;   // among the models of currentType
  int columns = 0;
  int visibleParams = 0;
  int paramCount = 0;
  int scrollPos = 0;
  int charWidth = 8, lineHeight = 16, rowTop = 35, editHeight = 24, listTop = 116;

  void OnDocumentChanged() override { SetModified(true); }
  void OnUpdateProperties(platform::CCmdUI& ui) override;
  int SaveToFile(const std::string& path) override;
  CIODraw* RevertToDisk() override;

  // Chooses the type with the most models and shows it.
  void LayoutControls();
  // The type in the combo and its models in the list.
  void ShowModelType(int row);
  // The model of `name` (wildcards with `wildcard`) in the current type is
  // selected and shown; false when none.
  bool SelectModelByName(const std::string& name, bool wildcard);
  // In the current type, else in the first type with a match.
  bool GoToModel(const std::string& pattern);
  // Loads a library file (appended to the models); 0 or the error, reported
  // with the window as owner.
  int Load(const std::string& path);

  platform::CControl* Control(platform::UINT id) const;
  void SetItemText(platform::UINT id, const std::string& text);
  std::string ItemText(platform::UINT id) const;
  LibraryModel* CurrentRecord();

  int OnCreate() override;
  void OnSize(platform::UINT type, int cx, int cy) override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnVScroll(platform::UINT code, platform::UINT pos, platform::CWnd* bar) override;
  bool OnSetCursor(platform::CWnd* window, platform::UINT hitTest, platform::UINT message) override;
  bool PreTranslateMessage(platform::MSG& msg) override;

 private:
  void LayoutGrid(int width, int height);
  void FillNameList();
  void ShowModel(int index, bool withNames);
  void FillParameterRows(bool withNames);
  void ShowParameterRows(bool hide);
  void UpdateScrollBar();
  void ScrollTo(int position);
  int ParamIndexFromControl(platform::UINT id) const { return scrollPos * columns + int(id - kLbrFirstEdit); }
  void OnParamEditKillFocus(platform::UINT id);
  void OnNameKillFocus();
  void OnMemoKillFocus();
  void OnNavigate(platform::UINT command);
  // The focus to the next or previous field that is a tab stop, round.
  void MoveToField(platform::UINT command);
  void OnAdd();
  void OnDelete();
  void OnPack();
  void OnCopy();
  void OnMerge();
  void OnGoTo();
  void OnTranslate();
  void OnFind();
  void FocusParameter(int index);

  platform::CControl* controls_[kLbrGridCells * 2 + 16] = {};
  int modelsShown_ = 0;
  bool filling_ = false;
};

class CLBRFrame : public CIOFrame {
 public:
  CLBRFrame();
  CLBRDraw* LibraryView() { return &view_; }
  int OnCreate() override;

 private:
  CLBRDraw view_;
};

// The window of a library file: an open one is activated, else a new one
// loads the file (a failure is reported and the window closed). Null when
// nothing opened.
CMDIFrame* OpenModelLibraryWindow(const std::string& path);
// A new, empty library window titled with the path (untitled when empty).
CLBRFrame* CreateModelLibraryWindow(const std::string& path);
// File > New of a model library.
void InstallModelLibraryWindow();

}  // namespace kv
