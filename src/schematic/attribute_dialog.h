// The component attribute dialog (3001): one placed part edited on a
// working copy: its attributes and which of them show, its display
// switches, its model (chosen from the model list, its parameters in the
// grid and written to the circuit's text area as a .MODEL statement), the
// fields of a SPICE-form source, and the .SUBCKT or .define text behind
// it. "<" and ">" step to the other parts of the kind, "^" and "V" to the
// neighbouring kinds; OK and stepping write the copy back, and the caller's
// one undo step takes back everything a cancelled dialog wrote.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "circuit/schematic_records.h"
#include "platform/field_grid.h"
#include "schematic/source_fields.h"
#include "ui/dialog_bases.h"
#include "ui/status_bar2.h"

namespace kv {

class CCirDraw;
class NetlistCircuit;
class CAttributeDlg;

enum AttributeDialogControl : platform::UINT {
  kAttrDialogTemplate = 3001,
  kAttrNameEdit = 3002, kAttrValueCombo = 3003, kAttrShowNameBox = 3004, kAttrShowValueBox = 3005,
  kAttrModelList = 3007, kAttrList = 3008, kAttrPinNames = 3009, kAttrIdeal = 3011, kAttrLossy = 3012,
  kAttrPrevious = 3013, kAttrNext = 3014, kAttrSourceLine = 3015, kAttrAdd = 3016, kAttrDelete = 3017,
  kAttrFont = 3018, kAttrExpand = 3019, kAttrGridBar = 3020, kAttrPlotTypes = 3021, kAttrPlot = 3022,
  kAttrCurrent = 3023, kAttrPowerBox = 3024, kAttrCondition = 3025, kAttrPreviousKind = 3028,
  kAttrNextKind = 3029, kAttrSyntax = 3030, kAttrDcLabel = 3031, kAttrAcMagnitude = 3032,
  kAttrAcPhaseLabel = 3033, kAttrAcPhase = 3034, kAttrAcMagnitudeLabel = 3035, kAttrDc = 3036,
  kAttrFormatLabel = 3037, kAttrFormatCombo = 3038, kAttrTextEdit = 3039, kAttrChange = 3040,
  kAttrParamLabelFirst = 3041, kAttrParamEditFirst = 3048, kAttrPwl = 3055, kAttrHelpBar = 3056,
  kAttrPinNumbers = 3057, kAttrPinMarkers = 3058, kAttrBrowse = 3059, kAttrNewModel = 1226,
  kAttrGridLabelFirst = 1000, kAttrGridEditFirst = 2000,
};
constexpr int kAttrGridCells = 60;

// What the model characteristic plot (built with the analysis plot
// windows) does for the dialog; without it "Plot" stays greyed.
struct ModelPlotHooks {
  // "Plot": opens the plot window beside the dialog and plots.
  void (*open)(CAttributeDlg& dialog) = nullptr;
  // Plots again while the window is open (a value, parameter or type changed).
  void (*run)(CAttributeDlg& dialog) = nullptr;
  // Closes the window; false while a plot run is only asked to stop.
  bool (*requestClose)(CAttributeDlg& dialog) = nullptr;
  // The plot type chosen in the combo changed.
  void (*typeChanged)(CAttributeDlg& dialog) = nullptr;
};
ModelPlotHooks& GetModelPlotHooks();

// The MOSFET model rows (levels 1-3 and the BSIM rows).
bool IsModelMosRow(int row);

// The plot types of a component kind, in combo order (none: no plot): a
// source's waveform, a diode's forward characteristic, a transistor's
// curves, an opamp's open-loop gain.
std::vector<std::string> ModelPlotTypes(int kind);

// The model text of the grid as the plot's test circuit needs it.
struct GridModelText {
  std::string statement;  // ".MODEL name TYPE (...)", empty without a model in the grid
  int row = -1;
};

class CAttributeDlg : public CDialog2 {
 public:
  // selectMode 1: opened by Info (Cancel selects the part again); 2: the
  // view's part editing. placementMode: right after placing the part (no
  // navigation, no re-selection).
  CAttributeDlg(CCirDraw* view, SchematicItem* part, const Attribute* initialAttr, int selectMode, bool placementMode);
  ~CAttributeDlg() override;

  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;
  void OnVScroll(platform::UINT code, platform::UINT pos, platform::CWnd* bar) override;
  bool OnSetCursor(platform::CWnd* window, platform::UINT hitTest, platform::UINT message) override;

  // What the dialog edits, for the model plot and the tests.
  CCirDraw* View() const { return view_; }
  SchematicItem* Part() const { return part_; }
  SchematicItem& Working() { return working_; }
  int Kind() const { return kind_; }
  bool HasModel() const { return hasModel_; }
  int ShownType() const { return shownType_; }
  const std::string& ModelName() const { return modelName_; }
  // The grid's model as a statement (with its values as edited), and the
  // value of a grid parameter as edited (empty: none or unset).
  GridModelText GridModel(bool zeroOffset = false) const;
  std::string GridParamText(const char* name) const;
  int PlotType() const;
  std::string PlotTypeName() const;
  // The model plot's own state, kept while the dialog lives.
  std::shared_ptr<void> plotWindow;
  // The help line the prompt bar shows for a control (or empty).
  std::string HelpLine(platform::CWnd* control, int attributeUnderCursor = -1);
  CStatusBar2 promptBar;

 private:
  struct ModelGrid;
  enum Navigation : int { kStay = 0, kNextPart, kPreviousPart, kNextKind, kPreviousKind };

  // Layout and filling (again after stepping to another kind).
  void LayoutAndFill();
  void SizeDialog(int lowerHeight);
  void SetCaption();
  void FillAttrList();
  void SelectAttr(int index);
  int SelectedAttr() const;
  Attribute* AttrAt(int index);
  void FillValueCombo(int index);
  void SetDisplaySwitches();
  void UpdateButtons();
  bool IsDeletable(int index) const;
  bool IsModelAttr(const Attribute& a) const;
  int TypeOfModelAttr(const Attribute& a) const;
  void ApplyValue(bool killFocus, bool fromSelection);
  void OnModelListSelect();
  void OnNameChange();
  void OnNameKillFocus();
  void OnAdd();
  void OnDelete();
  void OnExpand();
  void OnChangeOnMany();
  void OnNewModel();
  void OnFontButton();
  void OnBrowse();
  void ToggleHelpBar();
  void OnIdealLossy(bool lossy);
  void RunPlot();
  // OK and the navigation buttons.
  void Finish(Navigation request);
  SchematicItem* NavigationTarget(Navigation request);
  void ShowTargetPart(SchematicItem& target);
  void StartWorking(SchematicItem* part);

  // Models (attribute_rules.cpp).
  bool PrepareCircuit();
  void ReleaseCircuit();
  std::string ExpandedModelName(int type) const;
  int CheckModelName(int type);
  bool LoadModel(int type, bool commitFirst);
  void ShowModelInGrid();
  void ShowGridCells();
  void CommitModel(bool write, bool closing);
  void ReleaseModel();
  void WriteModelStatement(int type);
  void OnParamKillFocus(platform::UINT id);
  void FillModelList(int type, bool ioModel);
  void SelectModelInList();
  void SetSourceLine(const std::string* file);
  void EnableGrid(bool on);
  // SPICE-form sources.
  void FillSourceFields(bool reportErrors);
  void BuildSourceValue();
  void LabelSourceParams();
  void PlaceSourceParams();
  // The parameters a macro part's file declares become its "Param:"
  // attributes; its .HELP entries the help lines of them.
  void ReadMacroParams();
  // Texts behind Subckt and STIM parts.
  void ShowPartText(bool reset);
  void WritePartText();
  // The text area of the circuit, read and written through the view.
  std::string TextArea() const;
  void SetTextArea(const std::string& text);
  std::string AttributeHelp(int index);

  CCirDraw* view_;
  SchematicItem* part_;
  SchematicItem working_;
  int initialAttr_ = -1;
  int selectMode_ = 0;
  bool placementMode_ = false;
  int kind_ = 0;
  bool sourceMode_ = false;
  bool hasModel_ = false;
  int modelType_ = -1;
  int modelAttr_ = kAttrModel;
  bool modelOptional_ = false;
  int modelEntry_ = -1;
  int shownType_ = -1;
  int listedType_ = -1;
  bool listFilledModel_ = false, listFilledIO_ = false;
  std::string modelName_;
  bool modelChanged_ = false, modelNameChanged_ = false;
  bool copyModelFromLibrary_ = false, typeAdjusted_ = false;
  int visibleCells_ = kAttrGridCells;
  bool filling_ = false, textFilling_ = false;
  bool textModified_ = false;
  Navigation navigation_ = kStay;
  int currentAttr_ = -1;
  bool valueChanged_ = false;
  std::unique_ptr<ModelGrid> grid_;
  platform::CFieldGrid gridCells_;
  std::unique_ptr<NetlistCircuit> circuit_;
  bool prepared_ = false;
  std::vector<std::pair<std::string, std::string>> macroHelp_;  // keyword, text
  int fixedHeight_ = 0;   // pixels of the upper part, down to the text edit's top
  int fullWidth_ = 0;
};

}  // namespace kv
