// The two filter designers (Design > Active Filters and Passive Filters):
// a modal sheet with the Design page (type, response, requirements, the
// stages found), the Implementation page (the circuit of every stage, the
// impedance scale, the opamp, the standard values) and the Options page
// (number formats, plotted curves, where and how the filter is built).
// Every change designs the filter again at once; OK stores the design file
// and builds the circuit or macro.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "filter/filter_design.h"
#include "ui/dialog_bases.h"
#include "ui/edit_list_ctrl.h"
#include "ui/num_format.h"

namespace kv {

class CFilterSheet;
class CFilterPlotDlg;

// Controls of the pages.
enum FilterControl : platform::UINT {
  kFilterDesignPage = 16101, kActiveImplPage = 16450, kPassiveImplPage = 16451, kFilterOptionsPage = 16452,
  kFilterPlotButton = 16130, kFilterDefaultButton = 16132,
  // Design page
  kPolesList = 16180, kSpecPicture = 16199,
  kTypeLowPass = 16200, kTypeHighPass = 16201, kTypeBandPass = 16202, kTypeNotch = 16203, kTypeDelay = 16204,
  kResponseButterworth = 16205, kResponseChebyshev = 16206, kResponseBessel = 16207, kResponseElliptic = 16208,
  kResponseInverse = 16209, kOrderText = 16210,  // 16210-16214 beside the responses
  kMode1 = 16292, kMode2 = 16293,
  kLH2Gain = 16220, kLH2Cutoff = 16221, kLH2Ripple = 16222, kLH2Order = 16223, kLH2Steepness = 16224,
  kBN2Gain = 16230, kBN2Center = 16231, kBN2Ripple = 16232, kBN2Order = 16233, kBN2Q = 16234, kBN2Steepness = 16235,
  kLP1Gain = 16240, kLP1Ripple = 16241, kLP1Passband = 16242, kLP1Atten = 16243, kLP1Stopband = 16244,
  kBP1Center = 16250, kBP1Gain = 16251, kBP1Ripple = 16252, kBP1Passband = 16253, kBP1Atten = 16254,
  kBP1Stopband = 16255,
  kN1Center = 16260, kN1Gain = 16261, kN1Ripple = 16262, kN1Passband = 16263, kN1Atten = 16264, kN1Stopband = 16265,
  kHP1Gain = 16270, kHP1Ripple = 16271, kHP1Passband = 16272, kHP1Atten = 16273, kHP1Stopband = 16274,
  kD2Gain = 16280, kD2Order = 16281, kD2Delay = 16282, kD2Steepness = 16283,
  // The label beside each edit: the edit's id + this.
  kSpecLabelOffset = 2000,
  // Implementation pages
  kImplTypeText = 16454, kStageList = 16455, kSameCircuit = 16289, kImpedanceScale = 16290, kOpampCombo = 16291,
  kOddLowPass = 16294, kOddHighPass = 16295, kGainAdjust = 16296,
  kResistorExact = 16297, kResistorFile = 16298, kResistorBrowse = 16299,
  kCapacitorExact = 16300, kCapacitorFile = 16301, kCapacitorBrowse = 16302,
  kInductorExact = 16303, kInductorFile = 16304, kInductorBrowse = 16305,
  kSourceLoad = 16306, kPassiveStandardButton = 16307, kPassiveDualButton = 16308,
  // Options page (the two format groups at 5806-5810 and 5801-5805)
  kValueFormatBase = 5, kPolyFormatBase = 0,
  kPlotGain = 16309, kPlotPhase = 16310, kPlotDelay = 16311, kSeparatePlots = 16312, kDataPoints = 16313,
  kSaveNew = 16314, kSaveCurrent = 16315, kShowTitle = 16316, kShowPolynomial = 16317, kCreateCircuit = 16318,
  kCreateMacro = 16319, kMacroNameEdit = 16320, kMacroAuto = 16321, kShowCircuit = 16456, kAutoScale = 16457,
};
// The circuit-family menu's commands (1000 + family) and the swap menu's
// (200 + stage).
constexpr platform::UINT kFamilyMenuFirst = 1000, kSwapMenuFirst = 200;

// The stage table of the Design and Implementation pages: F0, Q0 and FN of
// every stage, and on the Implementation page its circuit and gain; an
// edited value goes into the design, a right click swaps values between
// stages.
class CStageListCtrl : public CEditListCtrl {
 public:
  CFilterDesign* design = nullptr;
  int gainColumn = -1, f0Column = -1, q0Column = -1, fnColumn = -1;
  int menuColumn = -1, menuRow = -1;
  // The owner: the page redesigns and refills the list; the circuit menu of
  // a row.
  std::function<void()> refresh;
  std::function<void(platform::CPoint cell, int row)> circuitMenu;

  // Made on a page at a rectangle in dialog units.
  bool Create(platform::CDialog& page, platform::CRect dialogUnits, platform::UINT id);
  void FillStageRow(int row);
  void OnCustomCellClick(platform::CPoint cell) override;
  bool CanEditCell(int column, int row) override;
  int EndCellEdit() override;
  void OnRButtonDown(platform::UINT flags, platform::CPoint p) override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  // Swaps the remembered cell's values with stage `other` (from 0).
  void SwapWith(int other);

 private:
  bool UsesFamily(int family) const;
  bool GainEditable(int row) const;
};

// The requirements picture of the Design page.
class CSpecPicture : public platform::CWnd {
 public:
  const CFilterDesign* design = nullptr;
  void OnPaint() override;
};

class CFilterDesignPage : public CPropertyPage2 {
 public:
  explicit CFilterDesignPage(CFilterSheet& sheet);
  CFilterSheet& sheet;
  CStageListCtrl list;
  CSpecPicture picture;

  bool OnInitDialog() override;
  void ReadControls();
  void ShowTypeAndResponse();
  void ShowValues();
  void ShowGroups();
  void ShowOrders();
  void Refresh();
  void DrawSpecPicture();
  void OnSpecChanged();
  void OnOK() override;
  void OnCancel() override;
  bool OnSetActive() override;
  bool OnKillActive() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;

 private:
  void ShowModeButtons();
  bool filling_ = false, changing_ = false;
  std::set<platform::UINT> modified_;
};

// The active designer's Implementation page.
class CFilterImplPage : public CPropertyPage2 {
 public:
  explicit CFilterImplPage(CFilterSheet& sheet);
  CFilterSheet& sheet;
  CStageListCtrl list;

  bool OnInitDialog() override;
  void ShowControls();
  void ReadControls();
  void FillStageList();
  void OnChange();
  void OnSameCircuit();
  void OnFamilyChosen(int family);
  int AvailableFamilies(bool* available = nullptr) const;
  void FixFamilies();
  void UpdateGainAdjustEnable();
  void TrackCircuitMenu(platform::CPoint cell, int row);
  bool OnSetActive() override;
  bool OnKillActive() override;
  void OnOK() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;

 private:
  int menuRow_ = -1;
  bool filling_ = false;
};

// The passive designer's Implementation page.
class CPassiveImplPage : public CPropertyPage2 {
 public:
  explicit CPassiveImplPage(CFilterSheet& sheet);
  CFilterSheet& sheet;

  bool OnInitDialog() override;
  void ShowControls();
  void ReadControls();
  void OnChange();
  void OnOK() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;

 private:
  bool filling_ = false;
};

class CFilterOptionsPage : public CPropertyPage2 {
 public:
  explicit CFilterOptionsPage(CFilterSheet& sheet);
  CFilterSheet& sheet;
  CSpinEdit valueFormat, polyFormat;

  bool OnInitDialog() override;
  void ShowControls();
  void ReadControls();
  void OnPlotChange();
  void OnShowTitle();
  void OnCreateKind();
  void OnAuto();
  void UpdateNameEnable();
  bool OnSetActive() override;
  void OnOK() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;

 private:
  NumFormat value_, poly_;
  bool filling_ = false;
};

class CFilterSheet : public CPropertySheet2 {
 public:
  CFilterSheet(bool active, std::unique_ptr<CFilterDesign> design);
  ~CFilterSheet() override;

  std::unique_ptr<CFilterDesign> design;
  CFilterDesignPage designPage;
  CFilterOptionsPage optionsPage;
  std::unique_ptr<CFilterPlotDlg> plot;
  std::string path;         // the design file
  std::string typeCaption;  // the caption of the chosen type button
  int lastTypeButton = kTypeDelay, lastResponseButton = kResponseInverse;

  bool IsActive() const { return design->Active != 0; }
  virtual const char* GetFileName() const = 0;
  virtual CPropertyPage2* ImplPage() = 0;

  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnSheetCancel() override;
  // Default: every value of the record as it starts, shown again.
  void ResetAll();
  void MakeAutoMacroName();
  void OpenPlot();
  void ClosePlot();
  CFilterPlotDlg* OpenPlotWindow() const;
  // The circuit window the designer shows the filter in goes, unsaved.
  void CloseViewCircuit();
  void SaveDesignFile();
};

class CActiveFilterSheet : public CFilterSheet {
 public:
  CActiveFilterSheet();
  CFilterImplPage implPage;
  const char* GetFileName() const override { return "Active.flt"; }
  CPropertyPage2* ImplPage() override { return &implPage; }
};

class CPassiveFilterSheet : public CFilterSheet {
 public:
  CPassiveFilterSheet();
  CPassiveImplPage implPage;
  const char* GetFileName() const override { return "Passive.flt"; }
  CPropertyPage2* ImplPage() override { return &implPage; }
};

// Design > Active Filters (16100) and Passive Filters (16470).
constexpr platform::UINT kCmdActiveFilters = 16100, kCmdPassiveFilters = 16470;
// Runs a designer; after OK the design file is written and the filter built.
void RunFilterDesigner(bool active);

}  // namespace kv
