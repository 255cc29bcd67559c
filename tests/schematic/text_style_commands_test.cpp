// Edit > Change > Font and Color of the schematic: the program's font and
// colour sheet run on the selection (parts' attribute texts, wires, grid
// texts that keep their turn) or on the text area, one undo step once
// confirmed, nothing on Cancel. Sizes in points at the screen's resolution.
#include <gtest/gtest.h>

#include "platform/dc.h"
#include "schematic/box_commands.h"
#include "schematic/inplace_edit.h"
#include "schematic_window_fixture.h"
#include "ui/font_sheet.h"

namespace kv {
namespace {

using namespace kv::platform;

TEST(FontPageSizes, PointsFromHeightsAndHeightsFromTypedSizes) {
  // (13 x 1440 / 96 + 10) / 20 = 10 points; 10.5 x 96 / 72 = 14 (truncated).
  EXPECT_EQ(CFontPage::HeightToPoints(-13, 96), 10);
  EXPECT_EQ(CFontPage::HeightToPoints(16, 96), 12);
  EXPECT_EQ(CFontPage::HeightToPoints(-17, 120), 10);  // 204 twips
  const struct {
    const char* text;
    int dpi, height;
  } kCases[] = {{"10.5", 96, -14}, {" 12 ", 96, -16}, {"9", 120, -15}, {"abc", 96, 0}, {"12pt", 96, 0}, {"", 96, 0}};
  for (const auto& c : kCases) EXPECT_EQ(CFontPage::SizeTextToHeight(c.text, c.dpi), c.height) << c.text;
}

class TextStyleCommands : public SchematicWindow {
 protected:
  // A resistor R1 with its attribute texts, a wire and a grid text turned
  // up, all selected by Select All.
  CCirDraw* OpenSelected() {
    CCirDraw* v = Open();
    if (!v) return nullptr;
    SchematicItem& r = Part(v, "Resistor", 10, 10);
    r.SetAttr(kAttrPart, "R1");
    r.SetAttr(kAttrValue, "1k");
    v->AddWire(16, 10, 24, 10);
    GridText* t = v->doc.NewGridText();
    t->text = "NOTE";
    t->x = 20, t->y = 20;
    t->font = v->doc.settings.gridText;
    t->font.style = 0x10;
    v->OnDocumentChanged();
    v->SetFocus();
    frame_->ExecuteCommand(kCmdEditSelectAll);
    return v;
  }
  int Dpi(CCirDraw* v) {
    CDC* dc = v->GetDC();
    const int dpi = dc->GetDeviceCaps(LOGPIXELSY);
    v->ReleaseDC(dc);
    return dpi > 0 ? dpi : 96;
  }
  // Every dialog goes to `sheet`.
  void Run(std::function<void(CPropertySheet&)> sheet) {
    SetModalRunner([this, sheet](CDialog& d) {
      if (auto* s = dynamic_cast<CPropertySheet*>(&d)) {
        caption_ = s->Caption();
        pages_ = s->GetPageCount();
        sheet(*s);
      }
      return d.Result();
    });
  }
  bool Enabled(UINT id) {
    CCmdUI ui(id);
    ui.DoUpdate(frame_, true);
    return ui.enabled;
  }
  std::string caption_;
  int pages_ = 0;
};

TEST_F(TextStyleCommands, FontGoesToAttributesAndGridTextsWhichKeepTheirTurn) {
  CCirDraw* v = OpenSelected();
  ASSERT_NE(v, nullptr);
  const FontSpec before = v->doc.items[0]->attributes[0].font;
  const uint8_t textColour = v->doc.gridTexts[0]->font.colour;
  // Cancelled: nothing changes, no step.
  Run([](CPropertySheet& s) { s.ClickButton(IDCANCEL); });
  frame_->ExecuteCommand(kCmdFont);
  EXPECT_EQ(caption_, "Font");
  EXPECT_EQ(pages_, 1);
  EXPECT_EQ(v->doc.items[0]->attributes[0].font, before);
  EXPECT_EQ(v->CurrentUndo(), nullptr);

  Run([](CPropertySheet& s) {
    CPropertyPage* page = s.GetPage(0);
    page->SetDlgItemText(kFontNameCombo, "Courier New");
    page->SetDlgItemText(kFontSizeCombo, "14");
    CControl* style = page->GetDlgItem(kFontStyleCombo);
    style->SetCurSel(style->FindStringExact("Bold Italic"));
    page->CheckDlgButton(kFontUnderline, 1);
    // The sample shows the text on white inside its frame.
    auto* fontPage = dynamic_cast<CFontPage*>(page);
    ASSERT_NE(fontPage, nullptr);
    const CRect sample = fontPage->SampleWindow().GetClientRect();
    EXPECT_EQ(fontPage->SampleWindow().GetWindowRect(), page->GetDlgItem(kFontSample)->GetWindowRect());
    const PixelImage& image = fontPage->SampleWindow().BackingImage();
    const uint32_t white = PixelImage::FromColor(GetColorState().rows[15].rgb);
    int inked = 0;
    for (int y = sample.top; y < sample.bottom; ++y)
      for (int x = sample.left; x < sample.right; ++x) inked += image.Pixel(x, y) != white;
    EXPECT_EQ(image.Pixel(sample.left, sample.top), white);
    EXPECT_GT(inked, 20);
    s.ClickButton(IDOK);
  });
  frame_->ExecuteCommand(kCmdFont);
  const int height = -(14 * Dpi(v) / 72);
  for (const Attribute& a : v->doc.items[0]->attributes) {
    EXPECT_EQ(a.font.height, height) << a.Name();
    EXPECT_EQ(a.font.style, 0x01 | 0x02 | 0x04) << a.Name();  // underline, italic, bold
    EXPECT_EQ(a.font.face, FontNameIndex("courier new")) << a.Name();
    EXPECT_EQ(a.font.colour, before.colour) << a.Name();
  }
  const GridText& t = *v->doc.gridTexts[0];
  EXPECT_EQ(t.font.style, 0x10 | 0x07);  // still turned up
  EXPECT_EQ(t.font.height, height);
  EXPECT_EQ(t.font.colour, textColour);
  ASSERT_NE(v->CurrentUndo(), nullptr);
  EXPECT_EQ(v->CurrentUndo()->name, "Font Change");
  EXPECT_TRUE(v->IsModified());
  frame_->ExecuteCommand(kCmdEditUndo);
  EXPECT_EQ(v->doc.items[0]->attributes[0].font, before);
  EXPECT_EQ(v->doc.gridTexts[0]->font.style, 0x10);
}

TEST_F(TextStyleCommands, ColorGoesToLinesAttributesAndTextsAndShows) {
  CCirDraw* v = OpenSelected();
  ASSERT_NE(v, nullptr);
  constexpr int kBlue = 12;
  Run([](CPropertySheet& s) {
    s.GetPage(0)->ClickButton(kColorPageCells + kBlue);
    s.ClickButton(IDOK);
  });
  frame_->ExecuteCommand(kCmdColor);
  EXPECT_EQ(caption_, "Color");
  for (const auto& it : v->doc.items) {
    EXPECT_EQ(it->style.colour, kBlue);
    EXPECT_EQ(it->style.fillColour, kColourNone);  // no fill stays none
    for (const Attribute& a : it->attributes) EXPECT_EQ(a.font.colour, kBlue) << a.Name();
  }
  EXPECT_EQ(v->doc.gridTexts[0]->font.colour, kBlue);
  ASSERT_NE(v->CurrentUndo(), nullptr);
  EXPECT_EQ(v->CurrentUndo()->name, "Color Change");
  // The grid text is drawn in the chosen colour once a click on an empty
  // spot has taken the selection away.
  const CRect pane = v->PaneRect(v->ActivePane());
  for (auto action : {MouseAction::Press, MouseAction::Release})
    GetBackend()->InjectMouse(*v, action, MouseButton::Left, {pane.left + 400, pane.top + 300}, 0, 0);
  PumpPendingMessages();
  v->UpdateWindow();
  ASSERT_FALSE(v->doc.gridTexts[0]->marks & kMarkSelected);
  const CRect r = v->doc.gridTexts[0]->drawnRect;
  const uint32_t blue = PixelImage::FromColor(GetColorState().rows[kBlue].rgb);
  int inked = 0;
  for (int y = std::min(r.top, r.bottom); y <= std::max(r.top, r.bottom); ++y)
    for (int x = std::min(r.left, r.right); x <= std::max(r.left, r.right); ++x)
      inked += v->BackingImage().Pixel(pane.left + x, pane.top + y) == blue;
  EXPECT_GT(inked, 0);
  // A cancelled choice changes nothing and keeps the step before it.
  Run([](CPropertySheet& s) {
    s.GetPage(0)->ClickButton(kColorPageCells + 2);
    s.ClickButton(IDCANCEL);
  });
  const UndoRecord* step = v->CurrentUndo();
  frame_->ExecuteCommand(kCmdColor);
  EXPECT_EQ(v->doc.gridTexts[0]->font.colour, kBlue);
  EXPECT_EQ(v->CurrentUndo(), step);
  frame_->ExecuteCommand(kCmdEditUndo);
  EXPECT_NE(v->doc.gridTexts[0]->font.colour, kBlue);
}

TEST_F(TextStyleCommands, TheTextAreaWithTheKeyboardTakesItsOwnFontAndColour) {
  CCirDraw* v = OpenSelected();
  ASSERT_NE(v, nullptr);
  frame_->ExecuteCommand(kCmdSplitVertical);
  v->textEditor.SetFocus();
  const FontSpec attr = v->doc.items[0]->attributes[0].font;
  Run([](CPropertySheet& s) {
    s.GetPage(0)->SetDlgItemText(kFontSizeCombo, "20");
    s.ClickButton(IDOK);
  });
  frame_->ExecuteCommand(kCmdFont);
  EXPECT_EQ(v->textFont.height, -(20 * Dpi(v) / 72));
  EXPECT_EQ(v->CurrentUndo()->name, "Font Change");
  Run([](CPropertySheet& s) {
    s.GetPage(0)->ClickButton(kColorPageCells + 9);
    s.ClickButton(IDOK);
  });
  frame_->ExecuteCommand(kCmdColor);
  EXPECT_EQ(v->textFont.colour, 9);
  EXPECT_EQ(v->CurrentUndo()->name, "Color Change");
  EXPECT_EQ(v->doc.items[0]->attributes[0].font, attr);  // the drawing is left alone
}

TEST_F(TextStyleCommands, EnabledOnlyWithSomethingToChange) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  v->AddWire(10, 10, 20, 10);  // a wire alone does not enable them
  v->SetFocus();
  frame_->ExecuteCommand(kCmdEditSelectAll);
  EXPECT_FALSE(Enabled(kCmdFont));
  EXPECT_FALSE(Enabled(kCmdColor));
  // An attribute open in the in-place edit enables them.
  SchematicItem& r = Part(v, "Resistor", 30, 10);
  r.SetAttr(kAttrPart, "R7").flags |= kAttrShowValue;
  r.SetAttr(kAttrValue, "2k").flags |= kAttrShowValue;
  v->Invalidate();
  v->UpdateWindow();  // lays the attribute texts out
  CRect box = r.FindAttr(kAttrPart)->displayRect;
  NormalizeRect(box);
  const int pane = v->ActivePane();
  const CPoint origin = v->GridToClient({0, 0}, pane), one = v->GridToClient({1, 0}, pane);
  const double perEighth = (one.x - origin.x) / 8.0;
  const CPoint client{origin.x + int((box.left + box.right) / 2 * perEighth),
                      origin.y + int((box.top + box.bottom) / 2 * perEighth)};
  GetBackend()->InjectMouse(*v, MouseAction::DoubleClick, MouseButton::Left, client, 0, 0);
  PumpPendingMessages();
  ASSERT_TRUE(v->inplaceEdit && v->inplaceEdit->IsWindow());
  EXPECT_TRUE(Enabled(kCmdFont));
  EXPECT_TRUE(Enabled(kCmdColor));
  Run([](CPropertySheet& s) {
    s.GetPage(0)->ClickButton(kColorPageCells + 9);
    s.ClickButton(IDOK);
  });
  frame_->ExecuteCommand(kCmdColor);
  // The edit is stored first; its attribute takes the colour.
  EXPECT_FALSE(v->inplaceEdit->IsWindow());
  EXPECT_EQ(r.FindAttr(kAttrPart)->font.colour, 9);
  EXPECT_EQ(v->CurrentUndo()->name, "Color Change");
}

}  // namespace
}  // namespace kv
