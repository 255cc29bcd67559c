// The page base of the plots built from many runs: the temperature combo
// filled from the runs of the series, the expression edit with its Get
// button, and the title edit with its Auto check box. A derived page builds
// its automatic title and reacts to an edited expression.
#pragma once

#include <string>

#include "plot/run_selection.h"
#include "ui/dialog_bases.h"

namespace kv {

class CANDraw;

enum PlotPageControl : platform::UINT {
  kPlotPageTitle = 20300, kPlotPageAutoTitle = 20301, kPlotPageTemperatureGroup = 20500,
  kPlotPageTemperature = 20501, kPlotPageGet = 20555, kPlotPageExpression = 20556,
  // Label and combo of stepping slot i: 20502 + i, 20522 + i (20522 is the
  // Case combo under Monte Carlo); the X-axis parameter combo.
  kPlotPageSlotLabel = 20502, kPlotPageSlotCombo = 20522, kPlotPageXAxis = 20543,
};

class CPlotPage : public CPropertyPage2 {
 public:
  explicit CPlotPage(platform::UINT templateId) : CPropertyPage2(templateId) {}

  // The series and runs the combos are filled from.
  const RunSeries* series = nullptr;
  const CANDraw* runs = nullptr;
  // The title the page edits and its Auto flag (the owner's).
  std::string* title = nullptr;
  bool* autoTitle = nullptr;
  // A performance plot offers "All" first.
  bool offerAll = false;
  bool alwaysListTemperatures = false;

  // Stepped-value combos on the page (10 on the small dialogs).
  int slotCount = 10;

  virtual void UpdateAutoTitle() {}
  virtual void OnExpressionEdited() {}
  // The page shown again from its sheet's working settings (after Apply).
  virtual void Refresh() {}

  // Whether the temperature combo lists the temperatures.
  bool ListsTemperatures() const;
  void FillTemperatureCombo(int temperatureIndex);
  void GetTemperatureSelection(RunSelection& request);
  void EnableTemperatureControls(bool hide);
  // The X-axis combo: Temperature, Case and every stepped slot of the
  // series, the entry of `xCode` chosen (else the one chosen before).
  void FillParameterCombo(int xCode);
  int SelectedXCode() const;
  // The temperature, case and stepped-value combos from a request.
  void FillSteppedValueCombos(const RunSelection& request);
  // Shows the combos of the enabled slots; the one on the axis is greyed.
  void ShowSteppedCombos(bool hideAll, int xCode);
  // The temperature, case and stepped-value choices into a request; true
  // when any changed.
  bool ReadSelections(RunSelection& request);
  // The X-axis parameter and the choices into a request, the index of the
  // parameter on the axis cleared; true when anything changed.
  bool ApplyParameterSelection(RunSelection& request);
  void InitTitle();
  void SaveTitle();
  void RestoreTitle();
  void ShowExpression(const RunSelection& request);
  std::string ExpressionText() const;
  // Get: the performance-function chooser's call replaces the selection of
  // the expression.
  void OnGetExpression();
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;

 protected:
  bool loading_ = false;
  std::string savedTitle_;
  bool savedAuto_ = true, auto_ = true;
};

}  // namespace kv
