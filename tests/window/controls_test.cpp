// The common controls the dialogs and windows build on, driven by the mouse
// and the keyboard: the report list view with its header and in-place
// editing, tab controls and the property sheet's tabs, tool tips.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "platform/dialog.h"
#include "platform/list_ctrl.h"
#include "platform/tooltip.h"
#include "ui/dialog_bases.h"

using namespace kv;
using namespace kv::platform;

namespace {

// A dialog that records the notifications of its controls.
class Recorder : public CDialog {
 public:
  struct Note {
    int code;
    int item = -1, subItem = 0;
    UINT newState = 0;
    std::string text{};
  };
  std::vector<Note> notes;
  LRESULT keepEditedText = 1;
  LRESULT refuseTabChange = 0;
  LRESULT OnNotify(WPARAM, LPARAM lParam) override {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    Note n{hdr->code};
    switch (hdr->code) {
      case NM_CLICK: case NM_RCLICK: case NM_DBLCLK: case LVN_ITEMCHANGED: case LVN_COLUMNCLICK: {
        const auto* lv = reinterpret_cast<const NMLISTVIEW*>(lParam);
        n.item = lv->iItem;
        n.subItem = lv->iSubItem;
        n.newState = lv->uNewState;
        break;
      }
      case LVN_ENDLABELEDIT: {
        const auto* info = reinterpret_cast<const NMLVDISPINFO*>(lParam);
        n.item = info->iItem;
        n.text = info->cancelled ? "(cancelled)" : info->text;
        notes.push_back(n);
        return keepEditedText;
      }
      case HDN_ITEMCHANGED: {
        const auto* h = reinterpret_cast<const NMHEADER*>(lParam);
        n.item = h->iItem;
        n.subItem = h->cxy;
        break;
      }
      case TCN_SELCHANGING:
        notes.push_back(n);
        return refuseTabChange;
      default: break;
    }
    notes.push_back(n);
    return 0;
  }
  // Choices in drop-down lists and lists, each handled as slowly as asked.
  std::vector<int> choices;
  int choiceMs = 0;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (HIWORD(wParam) == CBN_SELCHANGE && lParam) {
      choices.push_back(reinterpret_cast<CControl*>(lParam)->GetCurSel());
      std::this_thread::sleep_for(std::chrono::milliseconds(choiceMs));
      return true;
    }
    return CDialog::OnCommand(wParam, lParam);
  }
  std::vector<Note> Take(int code) {
    std::vector<Note> found;
    for (const Note& n : notes)
      if (n.code == code) found.push_back(n);
    return found;
  }
};

// A list that counts the presses it sees before the list's own handling.
class CountingList : public CListCtrl {
 public:
  int leftDowns = 0;
  void OnLButtonDown(UINT, CPoint) override { ++leftDowns; }
};

class Controls : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_NE(Start(), nullptr);
    DialogTemplate t;
    t.id = 30931;
    t.caption = "Watch";
    t.rect = {0, 0, 220, 140};
    RegisterDialog(t);
    ASSERT_TRUE(dialog.Create(30931, GetMainFrame()));
    dialog.ShowWindow(SW_SHOW);
    PumpPendingMessages();
  }
  void TearDown() override {
    dialog.DestroyWindow();
    AppFixture::TearDown();
  }
  void Mouse(CWnd& w, MouseAction a, MouseButton b, CPoint p) {
    Backend().InjectMouse(w, a, b, p, 0, 0);
    PumpPendingMessages();
  }
  static CPoint Middle(const CRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  Recorder dialog;
};

// Cells show where the list says they are: a click in a cell selects its
// row and tells the row and column; the right button and a double click
// are told too; the list's own class sees the press first.
TEST_F(Controls, ListViewCellsClicksAndSelection) {
  CountingList list;
  ASSERT_TRUE(list.CreateWindowObj("SysListView32", "", WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL,
                                   CRect{8, 8, 300, 200}, &dialog, 35656));
  list.InsertColumn(0, "Expr", LVCFMT_LEFT, 90);
  list.InsertColumn(1, "Value", LVCFMT_LEFT, 120);
  const char* rows[][2] = {{"V(in)", "1.000"}, {"V(out)", "0.500"}, {"I(R1)", "2.5m"}};
  for (int r = 0; r < 3; ++r) {
    list.InsertItem(r, rows[r][0]);
    list.SetItemText(r, 1, rows[r][1]);
  }
  PumpPendingMessages();
  EXPECT_EQ(list.GetItemText(1, 1), "0.500");

  // The value of the second row is drawn inside its cell and nowhere else in its row.
  PixelImage shot;
  ASSERT_TRUE(Backend().GrabWindowImage(list, shot));
  auto inkIn = [&](const CRect& r) {
    int dark = 0;
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
      for (int x = r.left + 1; x < std::min(r.right, shot.Width()) - 1; ++x) {
        std::uint32_t p = shot.Pixel(x, y);
        dark += ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 300;
      }
    return dark;
  };
  CRect value, name;
  ASSERT_TRUE(list.GetSubItemRect(1, 1, &value));
  ASSERT_TRUE(list.GetSubItemRect(1, 0, &name));
  EXPECT_GT(inkIn(value), 10);
  EXPECT_GT(inkIn(name), 10);
  CRect beyond{value.right + 2, value.top, list.GetClientRect().right - 20, value.bottom};
  EXPECT_EQ(inkIn(beyond), 0);

  int column = -1;
  EXPECT_EQ(list.HitTest(Middle(value), nullptr, &column), 1);
  EXPECT_EQ(column, 1);
  Mouse(list, MouseAction::Click, MouseButton::Left, Middle(value));
  auto clicks = dialog.Take(NM_CLICK);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].item, 1);
  EXPECT_EQ(clicks[0].subItem, 1);
  EXPECT_EQ(list.leftDowns, 1);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
  bool told = false;
  for (const auto& n : dialog.Take(LVN_ITEMCHANGED)) told |= n.item == 1 && (n.newState & LVIS_SELECTED);
  EXPECT_TRUE(told);

  CRect third;
  ASSERT_TRUE(list.GetItemRect(2, &third));
  Mouse(list, MouseAction::Click, MouseButton::Right, CPoint{20, Middle(third).y});
  auto right = dialog.Take(NM_RCLICK);
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(right[0].item, 2);
  Mouse(list, MouseAction::DoubleClick, MouseButton::Left, CPoint{20, Middle(third).y});
  auto doubles = dialog.Take(NM_DBLCLK);
  ASSERT_EQ(doubles.size(), 1u);
  EXPECT_EQ(doubles[0].item, 2);
  // below the last row: no row
  EXPECT_EQ(list.HitTest(CPoint{20, third.bottom + 5}), -1);

  // The program's selection shows on screen and is not told back as the user's.
  dialog.notes.clear();
  list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  PumpPendingMessages();
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
  EXPECT_EQ(list.GetNextItem(0, LVNI_SELECTED), -1);  // one row at a time
  list.DestroyWindow();
}

// A click on a column's header is told with the column; dragging the
// border between two columns gives the new width.
TEST_F(Controls, ListViewHeaderClicksAndColumnWidths) {
  CListCtrl list;
  ASSERT_TRUE(list.CreateWindowObj("SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect{8, 8, 300, 200},
                                   &dialog, 35656));
  list.InsertColumn(0, "Expr", LVCFMT_LEFT, 90);
  list.InsertColumn(1, "Value", LVCFMT_LEFT, 120);
  list.InsertItem(0, "V(a)");
  PumpPendingMessages();
  const int headerY = list.HeaderHeight() / 2;
  ASSERT_GT(headerY, 2);
  Mouse(list, MouseAction::Click, MouseButton::Left, CPoint{140, headerY});
  auto columns = dialog.Take(LVN_COLUMNCLICK);
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(columns[0].subItem, 1);

  CRect first;
  ASSERT_TRUE(list.GetSubItemRect(0, 0, &first));
  const int border = first.right - 1;
  Mouse(list, MouseAction::Press, MouseButton::Left, CPoint{border, headerY});
  Mouse(list, MouseAction::Move, MouseButton::Left, CPoint{border + 15, headerY});
  Mouse(list, MouseAction::Move, MouseButton::Left, CPoint{border + 30, headerY});
  Mouse(list, MouseAction::Release, MouseButton::Left, CPoint{border + 30, headerY});
  auto widths = dialog.Take(HDN_ITEMCHANGED);
  ASSERT_FALSE(widths.empty());
  EXPECT_EQ(widths.back().item, 0);
  EXPECT_EQ(widths.back().subItem, 120);
  EXPECT_EQ(list.GetColumnWidth(0), 120);
  list.DestroyWindow();
}

// A row's first cell edited in place: Enter ends the edit and the parent's
// answer keeps the text; Esc cancels; a refusing parent keeps the old text.
TEST_F(Controls, ListViewLabelEditing) {
  CListCtrl list;
  ASSERT_TRUE(list.CreateWindowObj("SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_EDITLABELS,
                                   CRect{8, 8, 300, 200}, &dialog, 35656));
  list.InsertColumn(0, "Expr", LVCFMT_LEFT, 120);
  list.InsertItem(0, "V(in)");
  list.InsertItem(1, "");
  PumpPendingMessages();
  struct Case {
    int row;
    std::string typed;
    int endKey;
    LRESULT keep;
    std::string told, result;
  };
  for (const Case& c : {Case{1, "V(out)", VK_RETURN, 1, "V(out)", "V(out)"},
                        Case{0, "X", VK_ESCAPE, 1, "(cancelled)", "V(in)"},
                        Case{0, "Y", VK_RETURN, 0, "Y", "V(in)"}}) {
    SCOPED_TRACE(c.typed);
    dialog.notes.clear();
    dialog.keepEditedText = c.keep;
    CControl* edit = list.EditLabel(c.row);
    ASSERT_NE(edit, nullptr);
    PumpPendingMessages();
    Backend().InjectKey(edit, 'A', MOD_CONTROL, false);  // the old text is replaced
    Backend().InjectText(edit, c.typed);
    Backend().InjectKey(edit, c.endKey, 0, false);
    PumpPendingMessages();
    auto ends = dialog.Take(LVN_ENDLABELEDIT);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].item, c.row);
    EXPECT_EQ(ends[0].text, c.told);
    EXPECT_EQ(list.GetItemText(c.row, 0), c.result);
    EXPECT_EQ(list.GetEditControl(), nullptr);
  }
  list.DestroyWindow();
}

// Arrow keys move between the tabs; the parent is asked first and may keep
// the tab shown.
TEST_F(Controls, TabControlAsksBeforeChanging) {
  CControl* tabs = dialog.CreateControl("SysTabControl32", "", WS_VISIBLE | WS_TABSTOP, CRect{8, 8, 300, 34}, 18117);
  ASSERT_NE(tabs, nullptr);
  for (const char* t : {"Parameter 1", "Parameter 2", "Parameter 3"}) tabs->AddString(t);
  tabs->SetCurSel(0);
  PumpPendingMessages();
  Backend().InjectKey(tabs, VK_RIGHT, 0, false);
  PumpPendingMessages();
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_EQ(dialog.Take(TCN_SELCHANGING).size(), 1u);
  EXPECT_EQ(dialog.Take(TCN_SELCHANGE).size(), 1u);
  dialog.notes.clear();
  dialog.refuseTabChange = 1;
  Backend().InjectKey(tabs, VK_RIGHT, 0, false);
  PumpPendingMessages();
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_EQ(dialog.Take(TCN_SELCHANGE).size(), 0u);
}

// Ctrl+A in an edit selects all of its text, in a one-line and in a
// multi-line edit, whatever the program's key tables hold; typing then
// replaces it.
TEST_F(Controls, CtrlASelectsAllOfAnEdit) {
  for (unsigned style : {0u, unsigned(ES_MULTILINE)}) {
    CControl* edit = dialog.CreateControl("Edit", "", WS_VISIBLE | WS_TABSTOP | WS_BORDER | style,
                                          CRect{8, 8, 200, 60}, 1001);
    ASSERT_NE(edit, nullptr);
    PumpPendingMessages();
    Backend().InjectText(edit, "10k");
    Backend().InjectKey(edit, 'A', MOD_CONTROL, false);
    Backend().InjectText(edit, "22");
    PumpPendingMessages();
    EXPECT_EQ(edit->GetWindowText(), "22") << style;
    edit->DestroyWindow();
  }
}

// Letters typed in one burst find the entry that starts with them, in a
// closed drop-down list, an open one taken with Enter and a list, while the
// program takes longer over each choice than the gap that ends a burst; the
// same letter again steps on to the next entry with it. A pause ends a
// burst: a letter typed after it starts a new word.
TEST_F(Controls, LettersTypedTogetherFindTheirEntryHoweverSlowTheProgram) {
  const std::vector<std::string> entries = {"one", "three", "two", "twenty"};
  struct Case {
    const char* cls;
    unsigned style;
    bool open;
    const char* typed;
    int chosen;
  };
  const Case cases[] = {
      {"ComboBox", CBS_DROPDOWNLIST, false, "twe", 3}, {"ComboBox", CBS_DROPDOWNLIST, true, "twe", 3},
      {"ListBox", 0, false, "twe", 3},                 {"ComboBox", CBS_DROPDOWNLIST, false, "tt", 2},
      {"ListBox", 0, false, "tt", 2},                  {"ComboBox", CBS_DROPDOWNLIST, false, "ONE", 0},
  };
  dialog.choiceMs = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + (c.open ? " open, " : ", ") + c.typed);
    CControl* list = dialog.CreateControl(c.cls, "", WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | c.style,
                                          CRect{8, 8, 200, c.style ? 120 : 80}, 1002);
    ASSERT_NE(list, nullptr);
    for (const std::string& e : entries) list->AddString(e);
    PumpPendingMessages();
    dialog.choices.clear();
    if (c.open) {
      Mouse(*list, MouseAction::Click, MouseButton::Left, {20, 10});
      Backend().InjectText(nullptr, c.typed);
      Backend().InjectKey(nullptr, VK_RETURN, 0, false);
    } else {
      Backend().InjectText(list, c.typed);
    }
    PumpPendingMessages();
    EXPECT_EQ(list->GetCurSel(), c.chosen);
    ASSERT_FALSE(dialog.choices.empty());
    EXPECT_EQ(dialog.choices.back(), c.chosen);
    list->DestroyWindow();
  }
  // "t", a pause, then "w": no entry starts with "w", so "three" stays.
  dialog.choiceMs = 0;
  CControl* combo = dialog.CreateControl("ComboBox", "", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                                         CRect{8, 8, 200, 120}, 1002);
  ASSERT_NE(combo, nullptr);
  for (const std::string& e : entries) combo->AddString(e);
  PumpPendingMessages();
  Backend().InjectText(combo, "t");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  Backend().InjectText(combo, "w");
  PumpPendingMessages();
  EXPECT_EQ(combo->GetCurSel(), 1);
  combo->DestroyWindow();
}

// The sheet's tabs show their pages; the page a sheet remembers is the one
// last chosen; a page that refuses to go keeps its tab.
TEST_F(Controls, SheetTabsShowTheirPages) {
  for (UINT id : {30932u, 30933u}) {
    DialogTemplate t;
    t.id = id;
    t.caption = id == 30932u ? "General" : "Scales";
    t.rect = {0, 0, 160, 60};
    RegisterDialog(t);
  }
  struct Page : CPropertyPage2 {
    using CPropertyPage2::CPropertyPage2;
    bool OnKillActive() override { return !stay; }
    bool stay = false;
  };
  int startPage = 0;
  Page general(30932, 0), scales(30933, 0);
  CPropertySheet2 sheet("Properties", nullptr, GetMainFrame(), &startPage);
  sheet.AddPage(&general);
  sheet.AddPage(&scales);
  std::vector<int> shown;
  SetModalRunner([&](CDialog& d) -> int {
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    CControl* tabs = d.GetDlgItem(AFX_IDC_TAB_CONTROL);
    EXPECT_NE(tabs, nullptr);
    if (!tabs) return int(IDCANCEL);
    Backend().InjectKey(tabs, VK_RIGHT, 0, false);
    PumpPendingMessages();
    shown.push_back(sheet.GetActiveIndex());
    shown.push_back(scales.IsWindowVisible() && !general.IsWindowVisible());
    scales.stay = true;
    Backend().InjectKey(tabs, VK_LEFT, 0, false);
    PumpPendingMessages();
    shown.push_back(sheet.GetActiveIndex());
    shown.push_back(tabs->GetCurSel());
    scales.stay = false;
    d.EndDialog(IDCANCEL);
    return int(IDCANCEL);
  });
  sheet.DoModal();
  EXPECT_EQ(shown, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(startPage, 1);
}

// A sheet in wizard mode shows no tabs and Back, Next or Finish, Cancel and
// Help; clicks on them go from page to page as each page decides (the next
// one, a page by its template id, or staying), and Finish ends it with its
// own code once the last page lets it.
TEST_F(Controls, WizardSheetSteps) {
  for (UINT id : {30940u, 30941u, 30942u}) {
    DialogTemplate t;
    t.id = id;
    t.caption = "Step";
    t.rect = {0, 0, 160, 60};
    RegisterDialog(t);
  }
  struct Step : CPropertyPage2 {
    using CPropertyPage2::CPropertyPage2;
    unsigned buttons = 0;
    LRESULT next = 0, back = 0;
    bool finish = true;
    bool OnSetActive() override {
      Sheet()->SetWizardButtons(buttons);
      return true;
    }
    LRESULT OnWizardNext() override { return next; }
    LRESULT OnWizardBack() override { return back; }
    bool OnWizardFinish() override { return finish; }
  };
  Step first(30940, 0), second(30941, 0), last(30942, 0);
  first.buttons = PSWIZB_NEXT;
  second.buttons = PSWIZB_BACK | PSWIZB_NEXT;
  last.buttons = PSWIZB_BACK | PSWIZB_FINISH;
  first.next = 30942;  // straight to the last page
  last.back = 30941;
  CPropertySheet2 sheet("Wizard", nullptr, GetMainFrame(), nullptr);
  sheet.SetWizardMode();
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  sheet.AddPage(&last);
  struct Seen {
    int page;
    bool back, next, finish;
  };
  std::vector<Seen> seen;
  bool tabs = true, okButton = true;
  SetModalRunner([&](CDialog& d) -> int {
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    tabs = d.GetDlgItem(AFX_IDC_TAB_CONTROL) != nullptr;
    okButton = d.GetDlgItem(IDOK) != nullptr;
    auto note = [&] {
      seen.push_back({sheet.GetActiveIndex(), d.GetDlgItem(ID_WIZBACK)->IsWindowEnabled(),
                      d.GetDlgItem(ID_WIZNEXT)->IsWindowVisible(), d.GetDlgItem(ID_WIZFINISH)->IsWindowVisible()});
    };
    auto click = [&](UINT id) {
      CWnd* b = d.GetDlgItem(id);
      Backend().InjectMouse(*b, MouseAction::Click, MouseButton::Left, {6, 5}, 0, 0);
      PumpPendingMessages();
      note();
    };
    note();
    click(ID_WIZNEXT);    // the first page leads to the last
    click(ID_WIZBACK);    // which goes back to the second
    second.next = -1;
    click(ID_WIZNEXT);    // the second keeps the user
    second.next = 0;
    click(ID_WIZNEXT);    // then lets go to the page after it
    last.finish = false;
    click(ID_WIZFINISH);  // the last refuses to end
    EXPECT_FALSE(d.IsEnded());
    last.finish = true;
    click(ID_WIZFINISH);
    return d.Result();
  });
  EXPECT_EQ(sheet.DoModal(), int(ID_WIZFINISH));
  SetModalRunner({});
  EXPECT_FALSE(tabs);
  EXPECT_FALSE(okButton);
  const std::vector<std::vector<int>> expected = {{0, 0, 1, 0}, {2, 1, 0, 1}, {1, 1, 1, 0}, {1, 1, 1, 0},
                                                  {2, 1, 0, 1}, {2, 1, 0, 1}, {2, 1, 0, 1}};
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ((std::vector<int>{seen[i].page, seen[i].back, seen[i].next, seen[i].finish}), expected[i]) << i;
}

// A plot-like view whose tip asks it for the value under the mouse.
class TipView : public CWnd {
 public:
  CToolTipCtrl tip;
  int asked = 0;
  std::string answer = "1.5m, 2.0";
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN) {
      MSG msg;
      msg.hwnd = this;
      msg.message = message;
      msg.wParam = wParam;
      msg.lParam = lParam;
      tip.RelayEvent(msg);
    }
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == TTN_NEEDTEXT) {
      ++asked;
      reinterpret_cast<NMTTDISPINFO*>(lParam)->text = answer;
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// The tip shows the view's text below the pointer once the mouse rests,
// goes on a press, shows nothing while deactivated and asks again when
// activated; a long text is cut.
TEST_F(Controls, ToolTipAsksForItsTextWhenTheMouseRests) {
  TipView view;
  ASSERT_TRUE(view.CreateWindowObj("CTipView", "", WS_CHILD | WS_VISIBLE, CRect{0, 0, 200, 120},
                                   GetActiveDocumentView(), 792));
  ASSERT_TRUE(view.tip.Create(&view));
  ASSERT_TRUE(view.tip.AddTool(&view));
  PumpPendingMessages();
  auto waitFor = [&](const std::function<bool()>& done, int ms = 2000) {
    for (int i = 0; i < ms / 10 && !done(); ++i) {
      PumpPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  };
  auto rest = [&](CPoint p) {
    Mouse(view, MouseAction::Move, MouseButton::None, p);
    Mouse(view, MouseAction::Move, MouseButton::None, CPoint{p.x + 1, p.y});
  };
  rest(CPoint{30, 30});
  ASSERT_TRUE(waitFor([&] { return view.tip.IsShown(); }));
  EXPECT_EQ(view.asked, 1);
  EXPECT_EQ(view.tip.GetWindowText(), "1.5m, 2.0");
  const CPoint pointer = view.ClientToScreen(CPoint{31, 30});
  EXPECT_GT(view.tip.GetWindowRect().top, pointer.y);
  PixelImage shot;
  ASSERT_TRUE(Backend().GrabWindowImage(view.tip, shot));
  int dark = 0;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) {
      std::uint32_t p = shot.Pixel(x, y);
      dark += ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 300;
    }
  EXPECT_GT(dark, 20) << "the tip shows no text";

  Mouse(view, MouseAction::Press, MouseButton::Left, CPoint{31, 30});
  Mouse(view, MouseAction::Release, MouseButton::Left, CPoint{31, 30});
  EXPECT_FALSE(view.tip.IsShown());

  view.tip.Activate(false);
  rest(CPoint{60, 40});
  EXPECT_FALSE(waitFor([&] { return view.tip.IsShown(); }, 3 * CToolTipCtrl::kInitialDelayMs / 2));
  view.tip.Activate(true);
  view.answer = std::string(100, 'x');
  rest(CPoint{62, 40});
  ASSERT_TRUE(waitFor([&] { return view.tip.IsShown(); }));
  EXPECT_EQ(view.asked, 2);
  EXPECT_EQ(view.tip.GetWindowText(), std::string(CToolTipCtrl::kMaxText, 'x'));
  view.tip.DestroyWindow();
  view.DestroyWindow();
}

}  // namespace
