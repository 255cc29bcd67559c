// What the Go To sheets share: the page that chooses the run to go along
// (the temperature and stepped values of the stored runs) and the buttons
// "Left", "Right" and "Close" in place of OK, Cancel and Apply.
#pragma once

#include <string>
#include <vector>

#include "ui/dialog_bases.h"

namespace kv {

class CG2DDraw;

// The Value page: the X or Y value typed (kept in `text` between openings),
// read without its outer blanks.
class CGoToValuePage : public CPropertyPage2 {
 public:
  explicit CGoToValuePage(std::string& text);
  bool OnInitDialog() override;
  std::string Text() const;

 private:
  std::string& text_;
};

class CGoToCasesPage : public CPropertyPage2 {
 public:
  CGoToCasesPage(CG2DDraw& view, int run);
  bool OnInitDialog() override;
  // The first run with the temperature and stepped values chosen, or the
  // run the sheet opened with.
  int ChosenRun() const;

 private:
  CG2DDraw& view_;
  int run_;
  std::vector<int> slots_;
};

constexpr platform::UINT kGoToLeftButton = 105, kGoToRightButton = 106, kGoToCloseButton = 23;

// A Go To sheet: "Left" and "Right" move that cursor (Go); "Close" and Esc
// keep what was typed (Keep) and close. It stands where it stood last.
class CGoToSheetBase : public CPropertySheet2 {
 public:
  CGoToSheetBase(const std::string& caption, platform::CPoint* place);
  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnSheetCancel() override;

 protected:
  virtual void Go(int cursor) = 0;
  virtual void Keep() = 0;
  // The value typed: a number, or with `state` one state character (the
  // state at full strength). An illegal state is reported and gives false.
  bool TypedValue(const std::string& text, bool state, double* value);

 private:
  platform::CPoint* place_;
};

// OK becomes "Right", Cancel "Close", "Left" stands where OK stood; Apply
// and Help go. The first time (`place` at -1) the sheet stands at the top
// right of the main window.
void ArrangeGoToSheet(CPropertySheet2& sheet, const platform::CPoint& place);

// The run that cursor k of curve r stands on (the view's first run without
// a curve).
int CursorRun(CG2DDraw& view, int r, int k);

}  // namespace kv
