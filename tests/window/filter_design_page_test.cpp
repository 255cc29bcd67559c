// The Design page of the filter designers, clicked and typed into: the
// groups a type and mode show, what Delay and Butterworth allow, values
// out of range and requirements that cannot be designed, the orders of
// the responses, and the stage list's cells edited in place.
#include <gtest/gtest.h>

#include <string>

#include "filter_designer_fixture.h"

namespace kv::test {
namespace {

bool Shown(CDialog& page, UINT id) { return page.GetDlgItem(id)->IsWindowVisible(); }
bool Enabled(CDialog& page, UINT id) { return page.GetDlgItem(id)->IsWindowEnabled(); }

// Delay is made in Mode 2 without zeros; leaving it, Bessel goes.
TEST_F(FilterDesigner, DelayForcesModeTwoAndAResponseWithoutZeros) {
  struct Seen {
    bool mode2, mode1Enabled, ellipticEnabled, besselEnabled, lowPassShown, delayShown, butterworth;
  };
  std::vector<Seen> seen;
  Design(true, [&](CFilterSheet& sheet) {
    CFilterDesignPage& page = sheet.designPage;
    auto look = [&] {
      seen.push_back({page.IsDlgButtonChecked(kMode2) != 0, Enabled(page, kMode1), Enabled(page, kResponseElliptic),
                      Enabled(page, kResponseBessel), Shown(page, kLP1Passband), Shown(page, kD2Delay),
                      page.IsDlgButtonChecked(kResponseButterworth) != 0});
    };
    Click(page, kResponseElliptic);
    look();
    Click(page, kTypeDelay);
    look();
    Click(page, kResponseBessel);
    Click(page, kTypeLowPass);
    look();
    Click(sheet, IDCANCEL);
  });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[0].mode2);
  EXPECT_TRUE(seen[0].lowPassShown);
  EXPECT_FALSE(seen[0].besselEnabled);
  EXPECT_TRUE(seen[1].mode2);
  EXPECT_FALSE(seen[1].mode1Enabled);
  EXPECT_FALSE(seen[1].ellipticEnabled);
  EXPECT_TRUE(seen[1].besselEnabled);
  EXPECT_FALSE(seen[1].lowPassShown);
  EXPECT_TRUE(seen[1].delayShown);
  EXPECT_TRUE(seen[1].butterworth);  // Elliptic became Butterworth
  EXPECT_TRUE(seen[2].butterworth);  // and so did Bessel on leaving Delay
  EXPECT_TRUE(seen[2].lowPassShown);
  EXPECT_TRUE(seen[2].mode1Enabled);
  EXPECT_TRUE(messages.empty());
}

// Butterworth shows 3.0103 in its disabled ripple edits; Chebyshev the
// stored ripple, which a value out of range leaves as it was.
TEST_F(FilterDesigner, RippleEdits) {
  std::string butterworth, chebyshev, afterTwenty, afterHalf;
  bool enabledWithButterworth = true, enabledWithChebyshev = false;
  std::string order;
  Design(true, [&](CFilterSheet& sheet) {
    CFilterDesignPage& page = sheet.designPage;
    Click(page, kResponseButterworth);
    butterworth = page.GetDlgItemText(kLP1Ripple);
    enabledWithButterworth = Enabled(page, kLP1Ripple);
    Click(page, kResponseChebyshev);
    chebyshev = page.GetDlgItemText(kLP1Ripple);
    enabledWithChebyshev = Enabled(page, kLP1Ripple);
    Type(page, kLP1Ripple, "20");
    afterTwenty = page.GetDlgItemText(kLP1Ripple);
    Type(page, kLP1Ripple, "0.5");
    afterHalf = page.GetDlgItemText(kLP1Ripple);
    order = page.GetDlgItemText(UINT(kOrderText) + kChebyshev);
    Click(sheet, IDCANCEL);
  });
  EXPECT_EQ(butterworth, "3.0103");
  EXPECT_FALSE(enabledWithButterworth);
  EXPECT_TRUE(enabledWithChebyshev);
  EXPECT_EQ(chebyshev, "3.010299956639812");  // the stored ripple of the defaults
  EXPECT_EQ(afterTwenty, chebyshev);
  EXPECT_EQ(afterHalf, "0.5");
  // 0.5 dB ripple, 20 dB at twice the edge: acosh(sqrt(99 / 0.122)) / acosh(2) = 3.07
  // (scipy's cheb1ord gives 4 too).
  EXPECT_EQ(order, "4");
}

// A stopband below the passband cannot be designed: after the message the
// page shows the last requirements that could.
TEST_F(FilterDesigner, AFailedDesignReturnsToTheLastGoodOne) {
  std::string passband, stopband;
  Design(true, [&](CFilterSheet& sheet) {
    CFilterDesignPage& page = sheet.designPage;
    Type(page, kLP1Stopband, "3000");
    Type(page, kLP1Stopband, "500");
    passband = page.GetDlgItemText(kLP1Passband);
    stopband = page.GetDlgItemText(kLP1Stopband);
    Click(sheet, IDCANCEL);
  });
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("must be greater than the passband frequency"), std::string::npos) << messages[0];
  EXPECT_EQ(passband, "1000");
  EXPECT_EQ(stopband, "3000");
}

// Each response's order beside it; the passive designer has two.
TEST_F(FilterDesigner, OrdersOfTheResponses) {
  std::vector<std::string> active, passive;
  std::vector<bool> passiveShown;
  Design(true, [&](CFilterSheet& sheet) {
    for (int r = 0; r < kFilterResponses; ++r) active.push_back(sheet.designPage.GetDlgItemText(kOrderText + UINT(r)));
    Click(sheet, IDCANCEL);
  });
  Design(false, [&](CFilterSheet& sheet) {
    for (int r = 0; r < kFilterResponses; ++r) {
      passive.push_back(sheet.designPage.GetDlgItemText(kOrderText + UINT(r)));
      passiveShown.push_back(Shown(sheet.designPage, kResponseButterworth + UINT(r)));
    }
    Click(sheet, IDCANCEL);
  });
  // 1 kHz to 2 kHz, 20 dB at a ripple of 3.0103 dB, as scipy's buttord,
  // cheb1ord, ellipord and cheb2ord give them; Bessel 2.
  EXPECT_EQ(active, (std::vector<std::string>{"4", "3", "2", "2", "3"}));
  EXPECT_EQ(passive[0], "4");
  EXPECT_EQ(passive[1], "3");
  EXPECT_EQ(passiveShown, (std::vector<bool>{true, true, false, false, false}));
}

// F0 of the second stage typed into its cell: the design takes it (the
// stage texts follow) and the Design page keeps it until the requirements
// changes.
TEST_F(FilterDesigner, StageValuesEditedInTheList) {
  std::string typed, text, afterChange;
  Design(true, [&](CFilterSheet& sheet) {
    CFilterDesignPage& page = sheet.designPage;
    CStageListCtrl& list = page.list;
    ASSERT_EQ(list.GetItemCount(), 2);
    CRect cell;
    ASSERT_TRUE(list.GetSubItemRect(1, list.f0Column, &cell));
    ClickOn(&list, {cell.left + 8, (cell.top + cell.bottom) / 2});
    ASSERT_TRUE(list.EditOpen());
    Input().InjectKey(list.EditControl(), 'A', MOD_CONTROL, false);
    Input().InjectText(list.EditControl(), "1.5k");
    PressKey(list.EditControl(), VK_TAB);
    typed = list.GetCellText(list.f0Column, 1);
    text = sheet.design->LowPassText;
    Type(page, kLP1Atten, "30");
    afterChange = list.GetCellText(list.f0Column, 1);
    Click(sheet, IDCANCEL);
  });
  EXPECT_EQ(typed, "1500");
  // The second quadratic factor now has U*U/2.25 ... (1500/1000 squared).
  EXPECT_NE(text.find("2.25"), std::string::npos) << text;
  EXPECT_EQ(afterChange, "1000");
}

}  // namespace
}  // namespace kv::test
