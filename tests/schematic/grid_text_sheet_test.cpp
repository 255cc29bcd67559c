// The grid text and flag sheet: new texts placed as Stepping asks, each
// numbered on from the one before; too many instances refused with the
// sheet kept open on its Stepping page; an edited text written by Apply and
// taken back by Cancel; every placement one undo step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "schematic/grid_text_sheet.h"
#include "ui/font_sheet.h"
#include "schematic_window_fixture.h"

namespace kv {
namespace {

// Only digits at the very end count. They go up as a number with carry, so R9 gives R10 and R09
// gives R10. A text that ends in anything else gets a 1 appended, which is why A1B becomes A1B1
// and not A2B.
TEST(NextNumberedText, TrailingNumberGoesUpByOne) {
  const struct {
    const char* text;
    const char* next;
  } kCases[] = {
      {"R5", "R6"}, {"R9", "R10"}, {"R09", "R10"}, {"OUT", "OUT1"}, {"7", "8"}, {"A1B", "A1B1"},
  };
  for (const auto& c : kCases) EXPECT_EQ(NextNumberedText(c.text), c.next) << c.text;
}

// The sheet is modal, so each test first hands Run a script and then calls AddGridText or
// EditGridText, which plays the script before it returns. What the script saw is kept in the
// members or in the test's own locals and is checked afterwards.
class GridTextSheet : public SchematicWindow {
 protected:
  // Every dialog goes to `sheet` (message boxes are answered OK, their
  // texts kept).
  void Run(std::function<void(CPropertySheet&)> sheet) {
    // The script is captured by value because the runner is called after Run has returned. It has
    // to end the sheet itself by clicking OK or Cancel; only message boxes are closed here. A box
    // raised by the sheet's OK comes through this same runner while the script is still inside its
    // click.
    SetModalRunner([this, sheet](CDialog& d) {
      if (d.TemplateId() == kMessageDialogId) {
        messages_ += d.GetDlgItemText(kMessageTextId);
        d.ClickButton(IDOK);
      } else if (auto* s = dynamic_cast<CPropertySheet*>(&d)) {
        caption_ = s->Caption();
        pages_ = s->GetPageCount();
        sheet(*s);
      }
      return d.Result();
    });
  }
  // Leaves the given page active, so a test that cares which page is in front must set it again
  // afterwards.
  static void Page(CPropertySheet& s, int page, UINT id, const std::string& text) {
    s.SetActivePage(page);
    s.GetPage(page)->SetDlgItemText(id, text);
  }
  std::string Saved(CCirDraw* v) {
    const std::string path = Path("saved.cir");
    EXPECT_EQ(v->SaveToFile(path), 0);
    return test::AsString(test::ReadBytes(path));
  }
  // One entry per text in document order, as text@x,y, so a single comparison covers numbering,
  // placing and order.
  std::vector<std::string> Texts(CCirDraw* v) {
    std::vector<std::string> out;
    for (auto& t : v->doc.gridTexts) out.push_back(t->text + "@" + std::to_string(t->x) + "," + std::to_string(t->y));
    return out;
  }
  std::string messages_, caption_;
  int pages_ = 0;
};

TEST_F(GridTextSheet, SteppedTextsAreNumberedOnAndOneStep) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  const std::string before = Saved(v);
  Run([](CPropertySheet& s) {
    Page(s, 0, kTextEdit, "R5\r\n");  // trailing line breaks are not kept
    // Three across and two down, with the X pitch left at what the sheet offers. The expected
    // places show 5 for it: x runs 10, 15, 20, then the second row starts at y = 20 - 4 = 16.
    // Numbers run along a row before going to the next.
    Page(s, 4, kInstancesX, "3");
    Page(s, 4, kInstancesY, "2");
    Page(s, 4, kPitchY, "-4");
    s.ClickButton(IDOK);
  });
  v->AddGridText({10, 20}, false);
  EXPECT_EQ(caption_, "Grid Text");
  EXPECT_EQ(pages_, 5);
  EXPECT_EQ(Texts(v), (std::vector<std::string>{"R5@10,20", "R6@15,20", "R7@20,20", "R8@10,16", "R9@15,16",
                                                "R10@20,16"}));
  ASSERT_NE(v->CurrentUndo(), nullptr);
  EXPECT_EQ(v->CurrentUndo()->name, "Add Text");
  const std::string after = Saved(v);
  frame_->ExecuteCommand(kCmdEditUndo);
  EXPECT_EQ(Saved(v), before);
  frame_->ExecuteCommand(kCmdEditRedo);
  EXPECT_EQ(Saved(v), after);
}

TEST_F(GridTextSheet, TooManyInstancesKeepTheSheetOnStepping) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  // Stays -1 if the script never runs and becomes -2 if the refused OK closed the sheet; otherwise
  // it holds the active page.
  int stayedOn = -1;
  Run([&stayedOn](CPropertySheet& s) {
    Page(s, 0, kTextEdit, "N1");
    Page(s, 4, kInstancesX, "40");
    Page(s, 4, kInstancesY, "30");
    // Moves away from Stepping first, so that finding page 4 active after the refusal shows that
    // the sheet switched there itself.
    s.SetActivePage(0);
    s.ClickButton(IDOK);  // 1200 > 1024: refused
    stayedOn = s.IsEnded() ? -2 : s.GetActiveIndex();
    // 32 * 32 = 1024 is exactly the limit and is accepted. Counting from N1, the last text is
    // N1024.
    Page(s, 4, kInstancesX, "32");
    Page(s, 4, kInstancesY, "32");
    s.ClickButton(IDOK);
  });
  v->AddGridText({1, 1}, false);
  EXPECT_EQ(messages_.find("Instances must be >0 and their product can not exceed 1024."), 0u) << messages_;
  EXPECT_EQ(stayedOn, 4);
  EXPECT_EQ(v->doc.gridTexts.size(), 1024u);
  EXPECT_EQ(v->doc.gridTexts.back()->text, "N1024");
}

TEST_F(GridTextSheet, AFlagHasNoSteppingAndNoInstancesRefused) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  Run([](CPropertySheet& s) {
    Page(s, 0, kTextEdit, "IN");
    s.ClickButton(IDOK);
  });
  v->AddGridText({4, 4}, true);
  EXPECT_EQ(caption_, "Flag");
  EXPECT_EQ(pages_, 4);
  ASSERT_EQ(v->doc.gridTexts.size(), 1u);
  EXPECT_TRUE(v->doc.gridTexts[0]->IsFlag());
  // Zero instances are refused and the sheet stays open, so Cancel is needed to end it. The flag
  // placed before remains the only text.
  Run([](CPropertySheet& s) {
    Page(s, 0, kTextEdit, "X");
    Page(s, 4, kInstancesX, "0");
    s.ClickButton(IDOK);
    s.ClickButton(IDCANCEL);
  });
  v->AddGridText({4, 8}, false);
  EXPECT_EQ(messages_.find("Instances must be"), 0u) << messages_;
  EXPECT_EQ(v->doc.gridTexts.size(), 1u);
}

// The text page shows the text in the size chosen on the font page.
TEST_F(GridTextSheet, TheTextPageTypesInTheChosenFont) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  int before = 0, after = 0;
  // The heights are read while the sheet is open, before and after choosing a size. Cancel then
  // drops the new text, so the document stays empty.
  Run([&](CPropertySheet& s) {
    s.SetActivePage(0);
    before = s.GetPage(0)->GetDlgItem(kTextEdit)->GetFont()->height;
    Page(s, 3, kFontSizeCombo, "20");
    s.SetActivePage(0);
    after = s.GetPage(0)->GetDlgItem(kTextEdit)->GetFont()->height;
    s.ClickButton(IDCANCEL);
  });
  v->AddGridText({4, 4}, false);
  EXPECT_NE(before, after);
  EXPECT_EQ(after, CFontPage::SizeTextToHeight("20", 96));
  EXPECT_TRUE(v->doc.gridTexts.empty());
}

// Colours picked on the Patterns page show in the text page's edit when the
// user tabs back to it: its ground in the fill colour, its letters in the
// text colour, as the user sees them.
TEST_F(GridTextSheet, TheTextPageShowsTheColoursChosenOnPatterns) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  // Colour numbers, used three ways: as offset from the first cell's id, as the colour looked up
  // for the pixels, and as the value stored in the text.
  constexpr int kText = 9, kFill = 14;
  // Letters of the ordinary text height, enough of them to count.
  v->doc.settings.gridText = DefaultFontSpec();
  const DrawContext colours;
  // Allows each channel to be off by 8. Letter edges blended further towards the ground count as
  // neither colour.
  auto near = [](std::uint32_t p, COLORREF c) {
    const COLORREF q = PixelImage::ToColor(p);
    return std::abs(GetRValue(q) - GetRValue(c)) <= 8 && std::abs(GetGValue(q) - GetGValue(c)) <= 8 &&
           std::abs(GetBValue(q) - GetBValue(c)) <= 8;
  };
  int ground = 0, ink = 0, area = 0;
  Run([&](CPropertySheet& s) {
    s.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    s.GetPage(0)->SetDlgItemText(kTextEdit, "WWWW");
    CControl* tabs = s.GetDlgItem(AFX_IDC_TAB_CONTROL);
    // A failed ASSERT in here leaves only the script, not the test; the checks after AddGridText
    // still run.
    ASSERT_NE(tabs, nullptr);
    // Pages are changed with the arrow keys on the tabs, as a user would, instead of by
    // SetActivePage.
    GetBackend()->InjectKey(tabs, VK_RIGHT, 0, false);
    PumpPendingMessages();
    ASSERT_EQ(s.GetActiveIndex(), 1);
    for (UINT cell : {kTextColourCells + kText, kFillColourCells + kFill}) {
      CWnd* c = s.GetPage(1)->GetDlgItem(cell);
      ASSERT_NE(c, nullptr);
      const CRect r = c->GetClientRect();
      GetBackend()->InjectMouse(*c, MouseAction::Click, MouseButton::Left, {r.Width() / 2, r.Height() / 2}, 0, 0);
      PumpPendingMessages();
    }
    GetBackend()->InjectKey(tabs, VK_LEFT, 0, false);
    PumpPendingMessages();
    ASSERT_EQ(s.GetActiveIndex(), 0);
    CWnd* edit = s.GetPage(0)->GetDlgItem(kTextEdit);
    PixelImage shown;
    ASSERT_TRUE(GetBackend()->GrabWindowImage(*edit, shown));
    // Skips a margin of three pixels so that the edit's border is not counted; area counts the
    // same pixels as the share is taken from.
    for (int y = 3; y < shown.Height() - 3; ++y)
      for (int x = 3; x < shown.Width() - 3; ++x, ++area) {
        ground += near(shown.Pixel(x, y), colours.ColorOf(kFill));
        ink += near(shown.Pixel(x, y), colours.ColorOf(kText));
      }
    s.ClickButton(IDOK);
  });
  v->AddGridText({4, 4}, false);
  ASSERT_EQ(v->doc.gridTexts.size(), 1u);
  EXPECT_EQ(v->doc.gridTexts[0]->font.colour, kText);
  EXPECT_EQ(v->doc.gridTexts[0]->style.fillColour, kFill);
  EXPECT_GT(ground, area / 2);
  EXPECT_GT(ink, 10);
}

TEST_F(GridTextSheet, ApplyThenCancelLeavesTheTextWithOneStep) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  // Put straight into the document without the sheet, so the first undo step comes from
  // EditGridText.
  GridText* t = v->doc.NewGridText();
  t->text = "old";
  t->x = 5, t->y = 5;
  const std::string before = Saved(v);
  std::string applied;
  Run([&](CPropertySheet& s) {
    Page(s, 0, kTextEdit, "new");
    s.SetActivePage(2);
    s.GetPage(2)->CheckRadioButton(kOrientationNormal, kOrientationUpsideDown, kOrientationUp);
    s.ClickButton(ID_APPLY_NOW);
    // Read while the sheet is still open, since Cancel puts the old text back.
    applied = t->text;
    s.ClickButton(IDCANCEL);
  });
  v->EditGridText(t);
  EXPECT_EQ(applied, "new");
  EXPECT_EQ(t->text, "old");
  // The bits 0x70 of the style hold the orientation: 0 is normal, and 0x10 is what the Up button
  // gives below.
  EXPECT_EQ(t->font.style & 0x70, 0);
  EXPECT_EQ(Saved(v), before);
  // Cancel after Apply restores the text but leaves the step that Apply started as the current
  // one.
  ASSERT_NE(v->CurrentUndo(), nullptr);
  EXPECT_EQ(v->CurrentUndo()->name, "change text");
  // OK writes the text, its orientation and the size chosen on the font
  // page (which leaves the orientation alone): one step that undoes exactly.
  const int height = t->font.height;
  std::string fontCaption;
  Run([&](CPropertySheet& s) {
    Page(s, 0, kTextEdit, "new");
    s.SetActivePage(2);
    s.GetPage(2)->CheckRadioButton(kOrientationNormal, kOrientationUpsideDown, kOrientationUp);
    Page(s, 3, kFontSizeCombo, "20");
    fontCaption = s.GetPage(3)->GetWindowText();
    s.ClickButton(IDOK);
  });
  v->EditGridText(t);
  EXPECT_EQ(t->text, "new");
  EXPECT_EQ(t->font.style & 0x70, 0x10);
  EXPECT_EQ(fontCaption, "Font");
  EXPECT_NE(t->font.height, height);
  EXPECT_EQ(t->font.height, CFontPage::SizeTextToHeight("20", 96));
  // A single Undo has to take back text, orientation and size together to match the first saved
  // file.
  frame_->ExecuteCommand(kCmdEditUndo);
  EXPECT_EQ(Saved(v), before);
}

}  // namespace
}  // namespace kv
