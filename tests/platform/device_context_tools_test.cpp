// The tools of a device context: a pen, brush or font selected is copied,
// and the tool it replaced comes back as a value. A tool that has gone
// since it was selected (a pen of a function that has returned) is never
// read again: restoring the context after the next selection gives the
// value it had.
#include <gtest/gtest.h>

#include "platform/dc.h"

namespace kv::platform {
namespace {

TEST(DeviceContextTools, ARestoredToolHasTheValueSelectedBeforeThoughItsObjectIsGone) {
  CDC dc;
  {
    const CPen red(PS_DASH, 3, RGB(255, 0, 0));
    CBrush green(RGB(0, 255, 0));
    LogFont big;
    big.height = -30;
    big.faceName = "Courier New";
    const CFont font(big);
    dc.SelectObject(&red);
    dc.SelectObject(&green);
    dc.SelectObject(&font);
  }  // the selected tools are gone
  const CPen blue(PS_SOLID, 1, RGB(0, 0, 255));
  CBrush grey(RGB(128, 128, 128));
  const CFont small{LogFont{}};
  const CPen oldPen = dc.SelectObject(&blue);
  const CBrush oldBrush = dc.SelectObject(&grey);
  const CFont oldFont = dc.SelectObject(&small);
  EXPECT_EQ(dc.State().pen.color, RGB(0, 0, 255));
  EXPECT_EQ(dc.State().brush.color, RGB(128, 128, 128));
  EXPECT_EQ(dc.State().font.height, -11);
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
  dc.SelectObject(oldFont);
  EXPECT_EQ(dc.State().pen.color, RGB(255, 0, 0));
  EXPECT_EQ(dc.State().pen.style, PS_DASH);
  EXPECT_EQ(dc.State().pen.width, 3);
  EXPECT_EQ(dc.State().brush.color, RGB(0, 255, 0));
  EXPECT_EQ(dc.State().font.height, -30);
  EXPECT_EQ(dc.State().font.faceName, "Courier New");
}

// A stock tool selected in between is restored as well, and a null pointer
// selects nothing.
TEST(DeviceContextTools, StockToolsAreRestoredAndANullToolKeepsTheSelection) {
  CDC dc;
  dc.SelectStockObject(NULL_BRUSH);
  const CBrush red(RGB(255, 0, 0));
  const CBrush old = dc.SelectObject(&red);
  dc.SelectObject(old);
  EXPECT_EQ(dc.State().brush.kind, BrushKind::Null);
  const CPen pen(PS_SOLID, 2, RGB(1, 2, 3));
  dc.SelectObject(&pen);
  const CPen kept = dc.SelectObject(static_cast<const CPen*>(nullptr));
  EXPECT_EQ(kept.spec.color, RGB(1, 2, 3));
  EXPECT_EQ(dc.State().pen.color, RGB(1, 2, 3));
}

}  // namespace
}  // namespace kv::platform
