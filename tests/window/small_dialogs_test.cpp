// The small common dialogs as the user meets them on screen: the text and
// pin-name input dialogs and the list to choose from.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/heap_string.h"
#include "ui/input_dialog.h"
#include "ui/list_select_dialog.h"
#include "ui/num_format.h"

using namespace kv;
using namespace kv::platform;

namespace {

class SmallDialogs : public test::AppFixture {
 protected:
  // Runs the next modal dialog through `user`, shown on screen.
  void OnDialog(std::function<void(CDialog&)> user) {
    SetModalRunner([user](CDialog& d) {
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      user(d);
      return d.IsEnded() ? d.Result() : int(IDCANCEL);
    });
  }
  void Click(CDialog& d, UINT id) {
    CControl* c = d.GetDlgItem(id);
    ASSERT_NE(c, nullptr) << id;
    Backend().InjectMouse(*c, MouseAction::Click, MouseButton::Left, CPoint{6, 5}, 0, 0);
    PumpPendingMessages();
  }
  void Type(CDialog& d, UINT id, const std::string& text) {
    Backend().InjectText(d.GetDlgItem(id), text);
    PumpPendingMessages();
  }
  static bool Shown(CDialog& d, UINT id) { return d.GetDlgItem(id)->IsWindowVisible(); }
};

// A pin of dialog 3114 opened as an enable pin: clicking Path shows the
// input and output names, and the caller finds the path template after OK;
// Enable again hides them.
TEST_F(SmallDialogs, PinChoiceSwitchesToThePathFields) {
  ASSERT_NE(Start(), nullptr);
  InputDlgDesc desc;
  desc.templateId = kInputPinChoice;
  desc.choice = 'e';
  desc.flags = InputDlgDesc::kTwoFields;
  SetString(desc.text, "EN");
  bool enableChecked = false, fieldsShownAtFirst = true, fieldsShownOnPath = false;
  OnDialog([&](CDialog& d) {
    enableChecked = d.IsDlgButtonChecked(kInputRadioFirst + 1);
    fieldsShownAtFirst = Shown(d, kInputSecondEdit) || Shown(d, kInputPathInputLabel);
    Click(d, kInputRadioFirst);  // Path
    fieldsShownOnPath = Shown(d, kInputSecondEdit) && Shown(d, kInputPathInputLabel) && Shown(d, kInputPathOutputLabel);
    Type(d, kInputSecondEdit, "Q");
    Click(d, IDOK);
  });
  EXPECT_EQ(desc.Run(), IDOK);
  EXPECT_TRUE(enableChecked);
  EXPECT_FALSE(fieldsShownAtFirst);
  EXPECT_TRUE(fieldsShownOnPath);
  EXPECT_EQ(desc.templateId, kInputPinPath);
  EXPECT_STREQ(desc.secondText, "Q");

  bool hiddenAgain = false;
  OnDialog([&](CDialog& d) {
    Click(d, kInputRadioFirst + 2);  // Reference
    hiddenAgain = !Shown(d, kInputSecondEdit) && !Shown(d, kInputPathInputLabel);
    Click(d, IDOK);
  });
  desc.templateId = kInputPinChoice;
  EXPECT_EQ(desc.Run(), IDOK);
  EXPECT_TRUE(hiddenAgain);
  EXPECT_EQ(desc.templateId, kInputPinChoice);
  EXPECT_EQ(desc.choice, 'r');
  desc.Free();
}

// Each pin dialog shows the caller's choice and returns the one clicked.
TEST_F(SmallDialogs, PinDialogsShowAndReturnTheChoice) {
  ASSERT_NE(Start(), nullptr);
  struct Case {
    UINT templateId;
    char given;
    int shownRadio;  // offset from the first radio
    int clickRadio;
    char returned;
  };
  const Case cases[] = {
      {kInputPinAnalog, 'a', 0, 1, 'd'}, {kInputPinAnalog, 'd', 1, 0, 'a'},
      {kInputPinInOut, 'i', 0, 1, 'o'},  {kInputPinInOut, 'o', 1, 0, 'i'},
      {kInputPinEnable, 'e', 0, 1, 'r'}, {kInputPinEnable, 'r', 1, 0, 'e'},
      {kInputPinChoice, 'r', 2, 1, 'e'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.templateId) + " " + c.given);
    InputDlgDesc desc;
    desc.templateId = c.templateId;
    desc.choice = c.given;
    int shown = -1;
    OnDialog([&](CDialog& d) {
      for (int i = 0; i < 3; ++i)
        if (d.GetDlgItem(kInputRadioFirst + UINT(i)) && d.IsDlgButtonChecked(kInputRadioFirst + UINT(i))) shown = i;
      Click(d, kInputRadioFirst + UINT(c.clickRadio));
      Click(d, IDOK);
    });
    EXPECT_EQ(desc.Run(), IDOK);
    EXPECT_EQ(shown, c.shownRadio);
    EXPECT_EQ(desc.choice, c.returned);
    desc.Free();
  }
}

// The "Hidden pin" box of dialog 3109 shows the node field while it is
// checked and comes back through the hidden flag.
TEST_F(SmallDialogs, HiddenPinShowsTheNodeField) {
  ASSERT_NE(Start(), nullptr);
  InputDlgDesc desc;
  desc.templateId = kInputPinAnalog;
  desc.flags = InputDlgDesc::kTwoFields;
  int hidden = 0;
  desc.hiddenFlag = &hidden;
  bool before = true, after = false;
  OnDialog([&](CDialog& d) {
    before = Shown(d, kInputSecondEdit) || Shown(d, kInputHiddenPinLabel);
    Click(d, kInputHiddenPin);
    after = Shown(d, kInputSecondEdit) && Shown(d, kInputHiddenPinLabel);
    Type(d, kInputEdit, "VCC");
    Type(d, kInputSecondEdit, "VDD");
    Click(d, IDOK);
  });
  EXPECT_EQ(desc.Run(), IDOK);
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
  EXPECT_EQ(hidden, 1);
  EXPECT_STREQ(desc.text, "VCC");
  EXPECT_STREQ(desc.secondText, "VDD");
  desc.Free();
}

// Typing stops at the field's limit, in one-line and multi-line fields; the
// caret may go back and type inside the text once there is room.
TEST_F(SmallDialogs, TypingStopsAtTheFieldsLimit) {
  ASSERT_NE(Start(), nullptr);
  for (UINT templateId : {kInputPin, kInputText}) {
    SCOPED_TRACE(templateId);
    InputDlgDesc desc;
    desc.templateId = templateId;
    desc.textLimit = 5;  // four characters and the terminator
    SetString(desc.text, "AB");
    std::string full, native, edited;
    OnDialog([&](CDialog& d) {
      CControl* edit = d.GetDlgItem(kInputEdit);
      Backend().InjectKey(edit, VK_END, 0, false);
      Type(d, kInputEdit, "CDEFG");
      full = d.GetDlgItemText(kInputEdit);
      native = Backend().NativeWindowText(*edit);
      Backend().InjectKey(edit, VK_BACK, 0, false);
      Backend().InjectKey(edit, VK_HOME, 0, false);
      Type(d, kInputEdit, "XY");
      edited = d.GetDlgItemText(kInputEdit);
      Click(d, IDOK);
    });
    EXPECT_EQ(desc.Run(), IDOK);
    EXPECT_EQ(full, "ABCD");
    if (templateId == kInputPin) { EXPECT_EQ(native, "ABCD"); }
    EXPECT_EQ(edited, "XABC");
    EXPECT_STREQ(desc.text, "XABC");
    desc.Free();
  }
}

// A text dialog: the text shown is held to its limit, the caption is the
// caller's, Delete ends with its own code, and a read-only dialog returns OK
// without touching the text.
TEST_F(SmallDialogs, TextDialogLimitsCaptionDeleteAndReadOnly) {
  ASSERT_NE(Start(), nullptr);
  InputDlgDesc desc;
  desc.templateId = kInputPin;
  desc.flags = InputDlgDesc::kCaption;
  desc.caption = "Net Name";
  desc.textLimit = 5;
  SetString(desc.text, "ABCDEFG");
  std::string shown, caption;
  OnDialog([&](CDialog& d) {
    shown = d.GetDlgItemText(kInputEdit);
    caption = d.GetWindowText();
    Click(d, kInputDelete);
  });
  EXPECT_EQ(desc.Run(), int(kInputDelete));
  EXPECT_EQ(shown, "ABCD");
  EXPECT_EQ(caption, "Net Name");
  EXPECT_STREQ(desc.text, "ABCDEFG");

  desc.Free();
  desc.Clear();
  desc.templateId = kInputText;
  desc.flags = InputDlgDesc::kReadOnly;
  SetString(desc.text, "* a comment");
  OnDialog([&](CDialog& d) {
    Type(d, kInputEdit, "more");
    Click(d, IDOK);
  });
  EXPECT_EQ(desc.Run(), IDOK);
  EXPECT_STREQ(desc.text, "* a comment");
  desc.Free();
}

// A list in sorted order returns, with the given-order option, the numbers
// the caller gave the chosen items; Select All chooses every one.
TEST_F(SmallDialogs, ListSelectReturnsGivenOrderNumbers) {
  ASSERT_NE(Start(), nullptr);
  DialogTemplate sorted = *FindDialogTemplate(kListSelectDialog);
  for (DialogItemTemplate& item : sorted.items)
    if (item.id == kListSelectList) item.style |= LBS_SORT;
  DialogItemTemplate selectAll;
  selectAll.className = "Button";
  selectAll.id = kListSelectAll;
  selectAll.text = "Select All";
  selectAll.style = WS_TABSTOP;
  selectAll.rect = {152, 60, 52, 14};  // x, y, width, height
  sorted.items.push_back(selectAll);
  struct Case {
    int options;
    bool selectAll;
    std::vector<int> expected;
  };
  for (const Case& c : {Case{CListSelectDlg::kReturnGivenOrder, false, {2}}, Case{0, false, {0}},
                        Case{CListSelectDlg::kReturnGivenOrder, true, {2, 1, 0}}}) {
    CListSelectDlg dialog(0, GetMainFrame());
    dialog.SetTemplate(sorted);
    dialog.items = {"gamma", "beta", "alpha"};
    dialog.options = c.options;
    std::vector<std::string> listed;
    OnDialog([&](CDialog& d) {
      listed = d.GetDlgItem(kListSelectList)->Items();
      if (c.selectAll) Click(d, kListSelectAll);
      else Backend().InjectMouse(*d.GetDlgItem(kListSelectList), MouseAction::Click, MouseButton::Left, CPoint{20, 6}, 0, 0);  // "alpha"
      PumpPendingMessages();
      Click(d, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(listed, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(dialog.selected, c.expected);
    EXPECT_EQ(dialog.selectedCount, int(c.expected.size()));
  }
}

// With the middle tab stop, the text after a tab starts halfway across the
// list on every row, however long the text before it.
TEST_F(SmallDialogs, ListSelectMiddleTabStopAlignsTheNotes) {
  ASSERT_NE(Start(), nullptr);
  CListSelectDlg dialog(kListSelectDialog, GetMainFrame());
  dialog.items = {"R1\tx", "R1234567890123\tx"};
  dialog.options = CListSelectDlg::kMiddleTabStop;
  PixelImage shot;
  int listWidth = 0, baseX = 0;
  OnDialog([&](CDialog& d) {
    CControl* list = d.GetDlgItem(kListSelectList);
    listWidth = list->GetWindowRect().Width();
    baseX = d.BaseUnits().cx;
    Backend().GrabWindowImage(*list, shot);
    Click(d, IDCANCEL);
  });
  dialog.DoModal();
  ASSERT_FALSE(shot.IsEmpty());
  // Each text line of the list (rows with dark pixels): where its last word
  // (the "x") starts, after a gap of blank columns.
  auto dark = [&](int x, int y) {
    std::uint32_t p = shot.Pixel(x, y);
    return ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 3 * 100;
  };
  std::vector<int> noteStarts;
  std::vector<bool> columns;
  auto endLine = [&] {
    int x = int(columns.size()) - 1;
    while (x > 0 && !columns[size_t(x)]) --x;
    while (x > 0 && (columns[size_t(x - 1)] || columns[size_t(x - 2)])) --x;
    noteStarts.push_back(x);
    columns.clear();
  };
  for (int y = 2; y < shot.Height() - 2; ++y) {
    std::vector<bool> row(size_t(shot.Width() - 20), false);
    bool any = false;
    for (int x = 4; x < int(row.size()); ++x) any |= row[size_t(x)] = dark(x, y);
    if (any) {
      columns.resize(row.size(), false);
      for (size_t x = 0; x < row.size(); ++x) columns[x] = columns[x] || row[x];
    } else if (!columns.empty()) {
      endLine();
    }
  }
  ASSERT_EQ(noteStarts.size(), 2u);
  const int stop = (listWidth * 2 / baseX) * baseX / 4;  // half the list, in dialog units and back
  EXPECT_NEAR(noteStarts[0], noteStarts[1], 1);
  EXPECT_NEAR(noteStarts[0], stop, 8);
}

// The Format dialog: the format's radio and digits are shown with a
// sample; a digit count typed beyond 16 is corrected in the edit, and OK
// stores the new format and says it changed, Cancel keeps the old one.
TEST_F(SmallDialogs, FormatDialogEditsTheFormat) {
  ASSERT_NE(Start(), nullptr);
  struct Case {
    UINT button;
    std::string stored;
    bool changed;
  };
  for (const Case& c : {Case{IDCANCEL, "3", false}, Case{IDOK, "16E", true}}) {
    NumFormat format = NumFormat::FromText("3");
    CFormatDlg dialog(GetMainFrame(), &format);
    std::string caption, digits, firstSample, sample, typed;
    int radio = 0;
    OnDialog([&](CDialog& d) {
      caption = d.GetWindowText();
      radio = d.GetCheckedRadioButton(kFormatScientific, kFormatDefault);
      digits = d.GetDlgItemText(kFormatDigitsEdit);
      firstSample = d.GetDlgItemText(kFormatSample);
      Click(d, kFormatScientific);
      CControl* edit = d.GetDlgItem(kFormatDigitsEdit);
      Backend().InjectKey(edit, VK_END, 0, false);
      Backend().InjectKey(edit, VK_BACK, 0, false);
      Backend().InjectText(edit, "25");
      PumpPendingMessages();
      typed = d.GetDlgItemText(kFormatDigitsEdit);
      sample = d.GetDlgItemText(kFormatSample);
      Click(d, c.button);
    });
    EXPECT_EQ(dialog.DoModal(), int(c.button));
    EXPECT_EQ(caption, "Format");
    EXPECT_EQ(radio, kFormatEngineering);
    EXPECT_EQ(digits, "3");
    EXPECT_EQ(firstSample, "123.456K");
    EXPECT_EQ(typed, "16");
    EXPECT_EQ(sample.rfind("1.23456123456789", 0), 0u) << sample;
    EXPECT_NE(sample.find("E+"), std::string::npos) << sample;
    EXPECT_STREQ(format.text, c.stored.c_str());
    EXPECT_EQ(dialog.changed, c.changed);
  }
}

}  // namespace
