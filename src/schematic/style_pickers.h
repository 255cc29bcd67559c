// The owner-drawn combo boxes that offer line patterns, fill patterns and
// line ends by a sample of each instead of a word. Each entry's item data is
// its code; the entries have no text.
#pragma once

#include "platform/dialog.h"

namespace kv {

class DrawContext;

// Line ends of lines and arrows.
enum LineEnd : int { kLineEndPlain = 0, kLineEndFilledArrow = 1, kLineEndOpenArrow = 2 };
constexpr int kFillSolid = 10;

class CStyleCombo : public platform::CControl {
 public:
  // Takes the place of the dialog template's plain combo `id`, as the
  // picker that draws samples; false when the dialog has no such control.
  bool CreateInPlaceOf(platform::CDialog* dialog, platform::UINT id);
  // Five entries 0-4; `selection` selected (the first when out of range,
  // nothing when negative).
  void FillLinePatterns(int selection);
  // Solid (10) first, then the six hatches 0-5; selects the entry of `code`.
  void FillFillPatterns(int code);
  // The code of the selection, -1 when nothing is selected.
  int GetFillPattern() const;
  // Three entries 0-2; entry `code` selected (the first when out of range).
  void FillLineEnds(int code);
  // The item height from the dialog font's height in points.
  using platform::CControl::SetItemHeight;
  void SetItemHeight(int fontPoints);
  int ItemHeight() const { return GetItemHeight(0); }
  // Draws entry `index` into `item` of a context: off screen on the
  // background of its state, the sample 2 pixels inside, then copied.
  void DrawItem(DrawContext& context, const platform::CRect& item, int index, bool selected, bool disabled);
  // The owner-draw pass of the combo box: the selection field shows the
  // selected entry like the list does.
  void DrawItem(platform::DRAWITEMSTRUCT& item) override;
  virtual void DrawSample(DrawContext& context, const platform::CRect& r, int code, platform::COLORREF colour) = 0;

 private:
  void Fill(const int* codes, int count, int select);
};

class CLinePatternCombo : public CStyleCombo {
 public:
  void DrawSample(DrawContext& context, const platform::CRect& r, int code, platform::COLORREF colour) override;
};

class CFillPatternCombo : public CStyleCombo {
 public:
  void DrawSample(DrawContext& context, const platform::CRect& r, int code, platform::COLORREF colour) override;
};

class CLineEndCombo : public CStyleCombo {
 public:
  void DrawSample(DrawContext& context, const platform::CRect& r, int code, platform::COLORREF colour) override;
};

}  // namespace kv
