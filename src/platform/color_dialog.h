// The colour dialog: a grid of basic colours, sixteen custom colours the
// caller keeps between runs, the red, green and blue values of the colour
// chosen and a sample of it. Our own dialog, so the modal runner answers it
// in tests and batch runs.
#pragma once

#include <memory>
#include <vector>

#include "platform/dialog.h"

namespace kv::platform {

enum : unsigned { CC_RGBINIT = 0x1, CC_FULLOPEN = 0x2, CC_PREVENTFULLOPEN = 0x4 };
// The dialog's controls.
enum : UINT {
  kColorRed = 706, kColorGreen = 707, kColorBlue = 708, kColorSample = 709, kColorAddCustom = 712,
  kColorBasicFirst = 720,   // the basic cells, row by row
  kColorCustomFirst = 800,  // the sixteen custom cells
};
constexpr int kBasicColorCount = 48;
constexpr int kCustomColorCount = 16;

class ColorCell;

class CColorDialog : public CDialog {
 public:
  // `custom` (sixteen colours, may be null) is shown and, on OK, written back.
  explicit CColorDialog(COLORREF initial = RGB(0, 0, 0), unsigned flags = 0, CWnd* parent = nullptr,
                        COLORREF* custom = nullptr);
  ~CColorDialog() override;

  int DoModal() override;
  COLORREF GetColor() const { return color_; }
  static const COLORREF* BasicColors();

  bool OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  // A cell was clicked.
  void CellChosen(ColorCell& cell);

 private:
  void SetColor(COLORREF c, bool updateEdits);
  COLORREF color_;
  COLORREF* customOut_;
  COLORREF custom_[kCustomColorCount];
  int nextCustom_ = 0;
  std::vector<std::unique_ptr<ColorCell>> cells_;
  ColorCell* sample_ = nullptr;
};

}  // namespace kv::platform
