// The Scales and Formats pages of the 2D plot sheets (the analysis plot's
// and the performance plot's): the list of curves and, per axis, the range
// ends, grid and bold-grid spacings, Auto Scale, Log and the scale and
// value formats; Same Y Scales and Use Common Formats. A format or an X
// setting reaches every curve of the chosen curve's plot group, a Y
// setting only with Same Y Scales. The derived page keeps the records and
// says what each control does to them.
#pragma once

#include <functional>
#include <string>

#include "core/num_format.h"
#include "ui/dialog_bases.h"

namespace kv {

class CPlotFormatPage : public CPropertyPage2 {
 public:
  // `chosen`: the sheet's chosen curve (the same on every page).
  CPlotFormatPage(platform::UINT templateId, int& chosen) : CPropertyPage2(templateId), chosen_(chosen) {}

  bool OnSetActive() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  // The list and the chosen record again (after Apply).
  void Refresh() { FillList(); }

 protected:
  enum : platform::UINT {
    kList = 20211, kRangeLow = 20212, kRangeHigh = 20214, kGrid = 20225, kBold = 20227, kAuto = 20216,
    kLog = 20221, kScaleFormat = 19736, kValueFormat = 19739, kScaleText = 19748, kValueText = 19752,
    kSameY = 20218, kCommonFormats = 20219, kSaveRanges = 20220, kSlope = 20223, kStaticGrids = 20224,
  };

  // The records: how many, each one's list text and plot group, the
  // scale (or value) formats of its two axes, and Same Y Scales.
  virtual int Count() const = 0;
  virtual std::string NameOf(int k) const = 0;
  virtual int GroupOf(int k) const = 0;
  virtual NumFormat* FormatsOf(int k, bool value) = 0;
  virtual bool SameY() const = 0;

  // The chosen record into the controls.
  virtual void ShowCurve() = 0;
  virtual void OnRange(int axis, bool high) = 0;
  virtual void OnGrid(int axis, bool bold) = 0;
  virtual void OnLog(int axis) = 0;
  virtual void OnAutoScale(int axis) = 0;
  // Same Y Scales, Static Grids or Save Range Edits clicked.
  virtual void OnSwitch(platform::UINT id, bool on) = 0;
  // A command of the derived page's own controls.
  virtual bool OnOwnCommand(platform::UINT, platform::UINT) { return false; }

  int Chosen() const { return chosen_ >= 0 && chosen_ < Count() ? chosen_ : -1; }
  // The list filled and the chosen record shown.
  void FillList();
  // The chosen record and, for X (and for Y with Same Y Scales), every
  // record of its plot group.
  void ForGroup(int axis, const std::function<void(int)>& apply);

  bool busy_ = false;

 private:
  void OnFormat(int axis, bool value);
  void UseCommonFormats();

  int& chosen_;
};

}  // namespace kv
