// The Analysis Limits dialog as a designer uses it: clicks into the grid,
// Add and Delete, typing into cells, the icon column, the run option boxes,
// F9 to bring it back, and the limits written back into the SPICE text when
// analysis mode ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/open_documents.h"
#include "core/run_state.h"
#include "app_fixture.h"
#include "dialog_driver.h"
#include "real_display.h"
#include "circuit/analysis_records.h"
#include "core/file_paths.h"
#include "netlist/netlist_circuit.h"
#include "platform/file_dialog.h"
#include "platform/program_folder.h"
#include "plot/analysis_window.h"
#include "plot/curve_rows.h"
#include "plot/plot_curve.h"
#include "plot/plot_host.h"
#include "ui/draw_context.h"
#include "ui/file_kinds.h"
#include "ui/message_dialog.h"
#include "ui/text_window.h"

using namespace kv;
using namespace kv::platform;

namespace {

const char kRcDeck[] =
    "rc step\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in a 1k\nC1 a 0 1u\n.tran 0.1m 5m\n.plot tran v(a)\n.end\n";

class LimitsDialog : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_NE(Start(), nullptr);
  }
  void TearDown() override {
    LeaveAnalysisMode();
    AppFixture::TearDown();
  }
  CTxtDraw* OpenDeck(const std::string& deck, const std::string& name = "limits.ckt") {
    const std::string path = ProgramFolder() + "/" + name;
    std::ofstream(path, std::ios::binary) << deck;
    auto* frame = dynamic_cast<CTxtFrame*>(OpenFileByKind(path, kDocSpiceText));
    PumpPendingMessages();
    return frame ? frame->TextView() : nullptr;
  }
  CAnalysisLimitsDlg* Enter(int analysis) {
    Press('1' + analysis, MOD_ALT);
    return AnalysisLimitsDialog();
  }
  void Click(CWnd& w, CPoint p = {4, 4}) {
    Backend().InjectMouse(w, MouseAction::Press, MouseButton::Left, p, 0, 0);
    Backend().InjectMouse(w, MouseAction::Release, MouseButton::Left, p, 0, 0);
    PumpPendingMessages();
  }
  void ClickItem(CAnalysisLimitsDlg& d, UINT id) {
    ASSERT_NE(d.GetDlgItem(id), nullptr) << id;
    Click(*d.GetDlgItem(id));
  }
  void Type(CAnalysisLimitsDlg& d, UINT id, const std::string& text) {
    ClickItem(d, id);
    Backend().InjectKey(d.GetDlgItem(id), 'A', MOD_CONTROL, false);
    Backend().InjectText(d.GetDlgItem(id), text);
    PumpPendingMessages();
  }
  // Typed, then the first `selected` characters selected from the keyboard.
  void TypeAndSelect(CAnalysisLimitsDlg& d, UINT id, const std::string& text, int selected) {
    Type(d, id, text);
    Backend().InjectKey(d.GetDlgItem(id), VK_HOME, 0, false);
    for (int k = 0; k < selected; ++k) Backend().InjectKey(d.GetDlgItem(id), VK_RIGHT, MOD_SHIFT, false);
    PumpPendingMessages();
  }
  std::vector<AnalysisCurveRow>& Rows(int analysis = 0) { return AnalysisPlotView()->Analysis().rows[analysis]; }
};

using test::MenuKeys;

// Keys for an open popup menu, then Esc until it is closed (a key that
// chose nothing leaves it open).
class MenuKeysThenClose : public MenuKeys {
 public:
  void OnTimer(UINT id) override {
    if (id == 2) {
      if (GetBackend()->PopupMenuOpen()) GetBackend()->InjectKey(nullptr, VK_ESCAPE, 0, false);
      else KillTimer(2);
      return;
    }
    MenuKeys::OnTimer(id);
    if (GetBackend()->PopupMenuOpen() || keys.empty()) SetTimer(2, 100);
  }
};

TEST_F(LimitsDialog, AddDeleteAndTypingIntoTheGrid) {
  ASSERT_NE(OpenDeck(kRcDeck), nullptr);
  CAnalysisLimitsDlg* d = Enter(0);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(Rows().size(), 1u);
  // Add below the Y cell clicked: a copy of the row, the focus on its Y cell.
  ClickItem(*d, CAnalysisLimitsDlg::CellId(0, 2));
  ClickItem(*d, 17112);
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Rows()[1].yExpr, "V(A)");
  EXPECT_NE(Rows()[1].aliasId, Rows()[0].aliasId);
  EXPECT_EQ(CWnd::GetFocus(), d->GetDlgItem(CAnalysisLimitsDlg::CellId(1, 2)));
  // Typing into the new row's Y cell goes straight into the row.
  Type(*d, CAnalysisLimitsDlg::CellId(1, 2), "V(IN)");
  EXPECT_EQ(Rows()[1].yExpr, "V(IN)");
  // A plot group takes one character.
  Type(*d, CAnalysisLimitsDlg::CellId(1, 0), "12");
  EXPECT_EQ(Rows()[1].plotGroup, '1');
  // A range with its grid spacing.
  Type(*d, CAnalysisLimitsDlg::CellId(1, 4), "2,0,0.5");
  EXPECT_EQ(Rows()[1].yRange, "2,0");
  EXPECT_EQ(Rows()[1].rangeGridY, "0.5");
  // Down in the last row goes round to the first.
  Backend().InjectKey(d->GetDlgItem(CAnalysisLimitsDlg::CellId(1, 4)), VK_DOWN, 0, false);
  PumpPendingMessages();
  EXPECT_EQ(CWnd::GetFocus(), d->GetDlgItem(CAnalysisLimitsDlg::CellId(0, 4)));

  // Delete the row clicked; the last row is never deleted.
  ClickItem(*d, CAnalysisLimitsDlg::CellId(0, 2));
  ClickItem(*d, 17113);
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0].yExpr, "V(IN)");
  EXPECT_EQ(d->GetDlgItemText(CAnalysisLimitsDlg::CellId(0, 2)), "V(IN)");
  ClickItem(*d, 17113);
  EXPECT_EQ(Rows().size(), 1u);
}

// A cell the focus leaves shows its text as the row keeps it: a plot group
// is its first character without blanks, a range its high,low, grid and
// bold grid pieces trimmed (nothing after the bold grid spacing), an
// expression stays as typed. However the focus leaves: Tab, a click on
// another cell, Down, Enter, a right click's menu closed with Esc. A cell
// already showing what its row keeps is left alone: the part of its text
// the user selected stays selected.
TEST_F(LimitsDialog, ACellLeftShowsWhatItsRowKeeps) {
  ASSERT_NE(OpenDeck(kRcDeck), nullptr);
  CAnalysisLimitsDlg* d = Enter(0);
  ASSERT_NE(d, nullptr);
  ClickItem(*d, 17112);  // Add: a second row to go down to
  ASSERT_EQ(Rows().size(), 2u);
  enum Leave { kTab, kClick, kDown, kEnter, kRightClick };
  struct Case {
    int column;
    const char* typed;
    int selected;  // characters selected from the start before leaving
    Leave leave;
    const char* shown;  // what the cell and its row hold afterwards
  };
  const Case kCases[] = {
      {0, " ", 0, kTab, ""},
      {0, "AB", 0, kTab, "A"},
      {0, "7", 1, kTab, "7"},
      {4, "5,0,1,", 0, kTab, "5,0,1"},
      {3, " 2 ", 0, kClick, "2"},
      {4, "2,0,0.5,1,7", 0, kDown, "2,0,0.5,1"},
      {4, " 1,0 ", 0, kEnter, "1,0"},
      {3, "3 ,1", 1, kRightClick, "3 ,1"},
      {4, " 4,0, 1 ", 0, kRightClick, "4,0,1"},
      {4, "6,0,2", 3, kTab, "6,0,2"},
      {2, " V(IN) ", 2, kTab, " V(IN) "},
      {2, "V(A)+V(IN)", 4, kRightClick, "V(A)+V(IN)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.typed) + " in column " + std::to_string(c.column));
    const UINT id = CAnalysisLimitsDlg::CellId(0, c.column);
    CWnd* cell = d->GetDlgItem(id);
    ASSERT_NE(cell, nullptr);
    TypeAndSelect(*d, id, c.typed, c.selected);
    MenuKeysThenClose menuKeys;
    switch (c.leave) {
      case kTab: Press(VK_TAB); break;
      case kClick: ClickItem(*d, CAnalysisLimitsDlg::CellId(1, 2)); break;
      case kDown: Press(VK_DOWN); break;
      case kEnter: Press(VK_RETURN); break;
      case kRightClick:
        // The menu takes the focus from the cell; Esc closes it unchosen.
        ASSERT_TRUE(menuKeys.CreateWindowObj("CMenuKeys", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 6));
        menuKeys.keys = {VK_ESCAPE};
        menuKeys.SetTimer(1, 50);
        EXPECT_TRUE(Backend().InjectMouse(*cell, MouseAction::Click, MouseButton::Right, CPoint{5, 5}, 0, 0));
        PumpPendingMessages();
        menuKeys.DestroyWindow();
        break;
    }
    if (c.leave != kRightClick) {
      EXPECT_NE(CWnd::GetFocus(), cell);
    }
    EXPECT_EQ(cell->GetWindowText(), c.shown);
    EXPECT_EQ(GetRowColumnText(Rows()[0], c.column), c.shown);
    if (c.selected) {
      int start = -1, end = -1;
      static_cast<CControl*>(cell)->GetEditSel(start, end);
      EXPECT_EQ(start, 0);
      EXPECT_EQ(end, c.selected);
    }
  }
}

// An Alt chord is a menu or mnemonic key, never text: Alt+M in the Time
// Range edit and in a Y cell leaves what was typed there.
TEST_F(LimitsDialog, AltChordsTypeNoText) {
  ASSERT_NE(OpenDeck(kRcDeck), nullptr);
  CAnalysisLimitsDlg* d = Enter(0);
  ASSERT_NE(d, nullptr);
  for (const UINT id : {17131u, CAnalysisLimitsDlg::CellId(0, 2)}) {
    const std::string typed = d->GetDlgItemText(id);
    ASSERT_FALSE(typed.empty()) << id;
    ClickItem(*d, id);
    Backend().InjectKey(d->GetDlgItem(id), VK_END, 0, false);
    Backend().InjectKey(d->GetDlgItem(id), 'M', MOD_ALT, false);
    PumpPendingMessages();
    EXPECT_EQ(d->GetDlgItemText(id), typed) << id;
  }
  EXPECT_EQ(Rows()[0].yExpr, "V(A)");
}

// The icon column: the numeric output switch redraws its cell, the axis
// scale switches change every row of the plot group, the colour cell shows
// the row's colour.
TEST_F(LimitsDialog, IconCellsSwitchTheRowsFlags) {
  ASSERT_NE(OpenDeck("two\nV1 a 0 1\nR1 a b 1k\nR2 b 0 1k\n.tran 1m\n.plot tran v(a) v(b)\n.end\n"), nullptr);
  CAnalysisLimitsDlg* d = Enter(0);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(Rows().size(), 2u);
  Rows()[0].plotGroup = Rows()[1].plotGroup = '1';
  CWnd* strip = d->GetDescendantWindow(17109);
  ASSERT_NE(strip, nullptr);
  auto centre = [&](int row, int icon) {
    const CRect r = d->IconRect(row, icon);
    return CPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  const uint32_t before = Rows()[0].options;
  Click(*strip, centre(0, CAnalysisLimitsDlg::kIconOutput));
  EXPECT_EQ(Rows()[0].options ^ before, kRowOutput);
  Click(*strip, centre(1, CAnalysisLimitsDlg::kIconXScale));
  EXPECT_EQ(Rows()[0].options & kRowLinearX, Rows()[1].options & kRowLinearX);
  EXPECT_EQ((Rows()[0].options ^ before) & kRowLinearX, kRowLinearX);
  // The colour swatch shows the colour the row's curve is drawn in: a
  // .PLOT row's is the default curve colour of its index.
  strip->UpdateWindow();
  DrawContext colours;
  const CRect swatch = d->IconRect(1, CAnalysisLimitsDlg::kIconColour);
  EXPECT_EQ(Rows()[1].lineColour, DefaultCurveColour(1));
  EXPECT_EQ(strip->BackingImage().Pixel((swatch.left + swatch.right) / 2, (swatch.top + swatch.bottom) / 2) & 0xffffff,
            PixelImage::FromColor(colours.ColorOf(DefaultCurveColour(1))) & 0xffffff);
  EXPECT_TRUE(d->changed);
}

// The run option boxes write the option word; in AC, zero state variables
// check and lock Operating Point; the Frequency Step enables Number of
// Points and Maximum Change.
TEST_F(LimitsDialog, RunOptionBoxesWriteTheOptionWord) {
  ASSERT_NE(OpenDeck("rc lowpass\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac dec 20 10 100k\n.plot ac vm(out)\n.end\n"),
            nullptr);
  CAnalysisLimitsDlg* d = Enter(1);
  ASSERT_NE(d, nullptr);
  AnalysisLimits& limits = AnalysisPlotView()->Analysis().Limits(1);
  auto choose = [&](UINT id, int index) {
    CControl* box = d->GetDlgItem(id);
    ASSERT_NE(box, nullptr);
    box->SetCurSel(index);
    d->SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
  };
  choose(17117, 1);  // Run Options: Save
  EXPECT_EQ((limits.option >> 8) & 3, 1u);
  choose(17118, 1);  // State Variables: Read
  EXPECT_TRUE(d->GetDlgItem(17120)->IsWindowEnabled());
  limits.option &= ~0x40u;
  choose(17118, 0);  // Zero
  EXPECT_EQ(limits.option & 0x40, 0x40u);
  EXPECT_EQ(d->IsDlgButtonChecked(17120), 1);
  EXPECT_FALSE(d->GetDlgItem(17120)->IsWindowEnabled());
  choose(17119, 2);  // Frequency Step: Log
  EXPECT_EQ((limits.option >> 12) & 3, 2u);
  EXPECT_TRUE(d->GetDlgItem(17132)->IsWindowEnabled());
  EXPECT_FALSE(d->GetDlgItem(17134)->IsWindowEnabled());
  choose(17119, 0);  // Auto
  EXPECT_TRUE(d->GetDlgItem(17134)->IsWindowEnabled());
}

// A changed time range goes back into the deck's .TRAN when the plot
// window closes; F9 brings a closed dialog back.
TEST_F(LimitsDialog, ChangedLimitsAreWrittenBackIntoTheText) {
  CTxtDraw* doc = OpenDeck(kRcDeck);
  ASSERT_NE(doc, nullptr);
  CAnalysisLimitsDlg* d = Enter(0);
  ASSERT_NE(d, nullptr);
  d->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  EXPECT_EQ(AnalysisLimitsDialog(), nullptr);
  Press(VK_F9);
  d = AnalysisLimitsDialog();
  ASSERT_NE(d, nullptr);
  Type(*d, 17131, "2m");
  EXPECT_EQ(AnalysisPlotView()->Analysis().Limits(0).fields[0], "2m");
  AnalysisPlotView()->frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  EXPECT_EQ(AnalysisPlotView(), nullptr);
  const std::string text = doc->GetEditorText();
  EXPECT_NE(text.find(".TRAN 4e-05 0.002 0"), std::string::npos) << text;
  EXPECT_LT(text.find(".TRAN"), text.find(".end")) << text;
  EXPECT_EQ(text.find(".tran 0.1m 5m"), std::string::npos) << text;
  EXPECT_NE(text.find("R1 in a 1k"), std::string::npos) << text;
}

}  // namespace

namespace {

// A Y range set in the dialog comes back: leaving analysis mode after the
// run writes the .PLOT with the range (low,high) at its end, and the text
// read again gives the same one curve row with that range, in the mode
// entered again, and after the deck is saved (Ctrl+S), closed and opened
// (Ctrl+O, its name typed into the file dialog).
TEST_F(LimitsDialog, PlotRangeComesBackFromTheText) {
  CTxtDraw* doc = OpenDeck(kRcDeck, "range.ckt");
  ASSERT_NE(doc, nullptr);
  CAnalysisLimitsDlg* d = Enter(0);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(Rows().size(), 1u);
  Type(*d, CAnalysisLimitsDlg::CellId(0, 4), "2,0");
  Press(VK_F2);
  ASSERT_NE(AnalysisPlotView(), nullptr);
  AnalysisPlotView()->frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  ASSERT_EQ(AnalysisPlotView(), nullptr);
  const std::string text = doc->GetEditorText();
  // The one .PLOT of the text (the deck's own replaced), range last.
  EXPECT_NE(text.find("\r\n.PLOT TRAN V(A) 0,2\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(".PLOT"), text.rfind(".PLOT")) << text;
  EXPECT_EQ(text.find(".plot"), std::string::npos) << text;

  // Each time: one row, V(A) in plot group 1, the range as set.
  auto expectTheRow = [&](const char* when) {
    SCOPED_TRACE(when);
    CAnalysisLimitsDlg* again = Enter(0);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].yExpr, "V(A)");
    EXPECT_EQ(Rows()[0].plotGroup, '1');
    EXPECT_EQ(Rows()[0].yRange, "2,0");
    EXPECT_EQ(again->GetDlgItemText(CAnalysisLimitsDlg::CellId(0, 2)), "V(A)");
    EXPECT_EQ(again->GetDlgItemText(CAnalysisLimitsDlg::CellId(0, 4)), "2,0");
    AnalysisPlotView()->frame->SendMessage(WM_CLOSE);
    PumpPendingMessages();
    ASSERT_EQ(AnalysisPlotView(), nullptr);
  };
  expectTheRow("entered again");
  EXPECT_EQ(doc->GetEditorText(), text);  // nothing changed, nothing rewritten

  const std::string path = ProgramFolder() + "/range.ckt";
  doc->frame->Activate();
  Press('S', MOD_CONTROL);
  // The file keeps the deck's own line ends (LF).
  std::string shown = doc->textEditor.GetTextCopy();
  std::erase(shown, '\r');
  std::ifstream saved(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), shown);
  doc->frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  ASSERT_EQ(FindOpenDocument(path.c_str()), nullptr);
  SetModalRunner(test::DialogUser([&](CDialog& dialog) {
    if (!dynamic_cast<CFileDialog*>(&dialog)) return;
    test::TypeInto(dialog.GetDlgItem(kFileDialogName), path);
    test::PressKey(dialog.GetDlgItem(kFileDialogName), VK_RETURN);
  }));
  Press('O', MOD_CONTROL);
  ASSERT_NE(FindOpenDocument(path.c_str()), nullptr);
  expectTheRow("saved and opened");
}

// DC: the sweep name box offers TEMP, the sources and "type model"; a model
// fills the parameter box with its type's parameters, and the field becomes
// the name with the chosen parameter in parentheses. TEMP disables the
// temperature field.
TEST_F(LimitsDialog, DcNameBoxesOfferSourcesModelsAndParameters) {
  ASSERT_NE(OpenDeck("diode\nV1 a 0 1\nR1 a b 1k\nD1 b 0 DMOD\n.model DMOD D(IS=1e-14)\n.dc V1 0 1 0.1\n"
                     ".plot dc i(D1)\n.end\n"),
            nullptr);
  CAnalysisLimitsDlg* d = Enter(2);
  ASSERT_NE(d, nullptr);
  CControl* names = d->GetDlgItem(17134);
  CControl* parameters = d->GetDlgItem(17138);
  ASSERT_NE(names, nullptr);
  ASSERT_NE(parameters, nullptr);
  const std::vector<std::string> expected{"TEMP", "V1", "D DMOD"};
  ASSERT_GE(names->Items().size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(names->Items().begin(), names->Items().begin() + 3), expected);
  AnalysisLimits& limits = AnalysisPlotView()->Analysis().Limits(2);
  EXPECT_EQ(limits.fields[kDcVariable1Name], "V1");
  EXPECT_FALSE(parameters->IsWindowEnabled());

  // Down in the name box: "D DMOD"; its parameters fill the box.
  Backend().InjectKey(names, VK_DOWN, 0, false);
  PumpPendingMessages();
  EXPECT_EQ(names->GetWindowText(), "D DMOD");
  EXPECT_TRUE(parameters->IsWindowEnabled());
  ASSERT_GT(parameters->GetCount(), 1);
  EXPECT_NE(parameters->FindStringExact("IS"), -1);
  EXPECT_EQ(limits.fields[kDcVariable1Name], "D DMOD(" + parameters->GetItemText(0) + ")");
  // Another parameter goes into the field.
  Backend().InjectKey(parameters, VK_DOWN, 0, false);
  PumpPendingMessages();
  EXPECT_EQ(limits.fields[kDcVariable1Name], "D DMOD(" + parameters->GetItemText(1) + ")");
  EXPECT_TRUE(d->changed);

  // Up twice: TEMP, which leaves no temperature of the run's own.
  EXPECT_TRUE(d->GetDlgItem(17136)->IsWindowEnabled());
  Backend().InjectKey(names, VK_UP, 0, false);
  Backend().InjectKey(names, VK_UP, 0, false);
  PumpPendingMessages();
  EXPECT_EQ(limits.fields[kDcVariable1Name], "TEMP");
  EXPECT_FALSE(parameters->IsWindowEnabled());
  EXPECT_FALSE(d->GetDlgItem(17136)->IsWindowEnabled());
}

}  // namespace

namespace {

// The prompt line under the grid tells what the control under the mouse
// does: a cell its column's prompt, a field its own, an icon cell its icon's.
TEST_F(LimitsDialog, PromptLineFollowsTheMouse) {
  ASSERT_NE(OpenDeck(kRcDeck), nullptr);
  CAnalysisLimitsDlg* d = Enter(0);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->promptBar.IsWindow());
  auto hover = [&](CWnd& w, CPoint p) {
    Backend().InjectMouse(w, MouseAction::Move, MouseButton::None, p, 0, 0);
    PumpPendingMessages();
    return d->promptBar.GetPaneText(0);
  };
  EXPECT_EQ(hover(*d->GetDlgItem(CAnalysisLimitsDlg::CellId(0, 2)), {6, 6}), "Defines the Y expression of the curve.");
  EXPECT_EQ(hover(*d->GetDlgItem(17131), {6, 6}), "Specifies time range of the simulation. tmax[,tmin]");
  CWnd* strip = nullptr;
  for (CWnd* c : d->Children())
    if (c->GetDlgCtrlID() == 17109) strip = c;
  ASSERT_NE(strip, nullptr);
  const CRect colour = d->IconRect(0, CAnalysisLimitsDlg::kIconColour);
  EXPECT_EQ(hover(*strip, {(colour.left + colour.right) / 2, (colour.top + colour.bottom) / 2}),
            "Chooses the colour of the curve");
}

// The Expand dialog of a Y cell: a right click in its text builds and
// offers the variables menu; SIN from it wraps the whole text, and OK puts
// it into the row.
TEST_F(LimitsDialog, ExpandOfAYCellOffersTheVariablesMenu) {
  ASSERT_NE(OpenDeck(kRcDeck), nullptr);
  CAnalysisLimitsDlg* d = Enter(0);
  ASSERT_NE(d, nullptr);
  ClickItem(*d, CAnalysisLimitsDlg::CellId(0, 2));
  MenuKeys menuKeys;
  ASSERT_TRUE(menuKeys.CreateWindowObj("CMenuKeys", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 6));
  menuKeys.keys = {VK_ESCAPE};
  bool offered = false;
  SetModalRunner([&](CDialog& dlg) -> int {
    auto* edit = dynamic_cast<CMenuEdit*>(dlg.GetDlgItem(10));
    EXPECT_NE(edit, nullptr);
    if (edit) {
      EXPECT_EQ(edit->GetWindowText(), "V(A)");
      // The dialog on the screen, as the user sees it.
      dlg.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      menuKeys.SetTimer(1, 50);
      // A right click into the edit's text.
      EXPECT_TRUE(Backend().InjectMouse(*edit, MouseAction::Click, MouseButton::Right, CPoint{5, 5}, 0, 0));
      PumpPendingMessages();
      offered = edit->Menu() != nullptr;
      if (offered) {
        // Functions > Trigonometric > SIN, as the menu hands the choice on.
        const auto& names = edit->Menu()->functions;
        const auto sin = std::find(names.begin(), names.end(), "SIN");
        EXPECT_NE(sin, names.end());
        edit->SendMessage(WM_COMMAND, MAKEWPARAM(3400 + UINT(sin - names.begin()), 0), 0);
      }
      dlg.ClickButton(IDOK);
      return dlg.Result();
    }
    dlg.EndDialog(IDCANCEL);
    return int(IDCANCEL);
  });
  ClickItem(*d, 17114);  // Expand
  EXPECT_TRUE(offered);
  EXPECT_EQ(Rows()[0].yExpr, "SIN(V(A))");
  menuKeys.DestroyWindow();
}

// A right click on a Y cell offers the curves stored in the data folder's
// waveform files last in the variables menu; the one chosen with the keys
// goes in at the caret as it reads.
TEST_F(LimitsDialog, YCellMenuInsertsAStoredCurve) {
  const std::string savedData = GetDirectory(kDirData);
  const std::string data = ProgramFolder() + "/data";
  SetDirectory(kDirData, data.c_str());
  std::filesystem::create_directories(data);
  std::ofstream(data + "/waves.usr", std::ios::binary)
      << "[Main]\nFileType=USR\nVersion=2.00\nProgram=Kirvane\n\n[Menu]\nWaveformMenu=V(A) vs T\nWaveformMenu=ramp\n";
  ASSERT_NE(OpenDeck(kRcDeck), nullptr);
  CAnalysisLimitsDlg* d = Enter(0);
  ASSERT_NE(d, nullptr);
  CWnd* cell = d->GetDlgItem(CAnalysisLimitsDlg::CellId(0, 2));
  ASSERT_NE(cell, nullptr);
  Type(*d, CAnalysisLimitsDlg::CellId(0, 2), "2*");
  MenuKeys menuKeys;
  ASSERT_TRUE(menuKeys.CreateWindowObj("CMenuKeys", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 6));
  // Up to the last entry, &Curve; CurveY; the file; its second curve.
  menuKeys.keys = {VK_UP, VK_RIGHT, VK_DOWN, VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN};
  menuKeys.SetTimer(1, 50);
  EXPECT_TRUE(Backend().InjectMouse(*cell, MouseAction::Click, MouseButton::Right, CPoint{5, 5}, 0, 0));
  PumpPendingMessages();
  EXPECT_EQ(Rows()[0].yExpr, "2*CurveY(\"waves\",\"ramp\")");
  EXPECT_EQ(d->GetDlgItemText(CAnalysisLimitsDlg::CellId(0, 2)), "2*CurveY(\"waves\",\"ramp\")");
  menuKeys.DestroyWindow();
  SetDirectory(kDirData, savedData.c_str());
}

// The right-click menu of a Y cell: its Variables, Constants and Functions
// entries are enabled and chosen with the keyboard (Down to the submenu,
// Right into it, Return), and the choice goes into the cell, in place of
// the part of its text selected before the menu took the focus. A range
// cell's menu: the choice replaces the text (tidied as the menu opened).
TEST_F(LimitsDialog, TheGridsRightClickMenuOffersItsEntries) {
  ASSERT_NE(OpenDeck(kRcDeck), nullptr);
  CAnalysisLimitsDlg* d = Enter(0);
  ASSERT_NE(d, nullptr);
  struct Case {
    int column;
    const char* typed;  // typed into the cell (none: the cell emptied), then its first characters selected
    int selected;
    std::vector<int> keys;  // after the menu opened
    const char* holds;      // what the cell and its row hold afterwards
  };
  const Case kCases[] = {
      {2, nullptr, 0, {VK_DOWN, VK_DOWN, VK_RIGHT, VK_RIGHT, VK_RETURN}, "T"},                   // Variables > Analysis > T
      {2, nullptr, 0, {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN}, "PI"},  // Constants > PI
      {2, "V(A)+V(IN)", 4, {VK_DOWN, VK_DOWN, VK_RIGHT, VK_RIGHT, VK_RETURN}, "T+V(IN)"},
      {3, " 2 ", 0, {VK_DOWN, VK_RETURN}, "Auto"},  // the X Range column's first entry
  };
  for (const Case& c : kCases) {
    const UINT id = CAnalysisLimitsDlg::CellId(0, c.column);
    CWnd* cell = d->GetDlgItem(id);
    ASSERT_NE(cell, nullptr);
    if (c.typed) TypeAndSelect(*d, id, c.typed, c.selected);
    else d->SetDlgItemText(id, "");
    PumpPendingMessages();
    MenuKeysThenClose menuKeys;
    ASSERT_TRUE(menuKeys.CreateWindowObj("CMenuKeys", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 6));
    menuKeys.keys = c.keys;
    menuKeys.SetTimer(1, 50);
    EXPECT_TRUE(Backend().InjectMouse(*cell, MouseAction::Click, MouseButton::Right, CPoint{5, 5}, 0, 0));
    PumpPendingMessages();
    EXPECT_EQ(cell->GetWindowText(), c.holds);
    EXPECT_EQ(GetRowColumnText(Rows()[0], c.column), c.holds);
    menuKeys.DestroyWindow();
  }
}

// P during a run redraws the plot and leaves the keyboard to the run: an
// Esc pressed after it still stops the run.
TEST_F(LimitsDialog, EscStopsARunAfterP) {
  // Five million points: far more than the run can reach before the keys
  // (and below the ten million that are asked about first).
  ASSERT_NE(OpenDeck("long\nV1 in 0 SIN(0 1 1k)\nR1 in a 1k\nC1 a 0 1u\n.tran 2n 10m\n.plot tran v(a)\n.end\n"),
            nullptr);
  CAnalysisLimitsDlg* d = Enter(0);
  ASSERT_NE(d, nullptr);
  // The keys come while the run goes on; its key poll takes them.
  test::Later p, esc;
  ASSERT_TRUE(p.CreateWindowObj("CLaterP", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 7));
  ASSERT_TRUE(esc.CreateWindowObj("CLaterEsc", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 8));
  bool running[2] = {false, false};
  p.action = [&] {
    running[0] = GetRunControl().runActive;
    Backend().InjectKey(nullptr, 'P', 0, true);
  };
  esc.action = [&] {
    running[1] = GetRunControl().runActive;
    Backend().InjectKey(nullptr, VK_ESCAPE, 0, true);
  };
  p.SetTimer(1, 100);
  esc.SetTimer(1, 400);
  const auto start = std::chrono::steady_clock::now();
  Press(VK_F2);
  EXPECT_TRUE(running[0]);
  EXPECT_TRUE(running[1]);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(GetRunControl().stopRequested);
  EXPECT_FALSE(GetRunControl().liveRedraw);  // cleared when the run ended
  EXPECT_LT(seconds, 30.0);
}

// A Number of Points no run could hold a table of, typed into the dialog:
// Run refuses it with the message before anything is allocated (it ended
// the program), and the program and its circuit stay.
TEST_F(LimitsDialog, PointsThatCannotBeHeldAreRefused) {
  // Printed: the Number of Points field is open.
  CTxtDraw* text = OpenDeck("rc step\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in a 1k\nC1 a 0 1u\n.tran 0.1m 5m\n"
                            ".print tran v(a)\n.end\n");
  ASSERT_NE(text, nullptr);
  CAnalysisLimitsDlg* d = Enter(0);
  ASSERT_NE(d, nullptr);
  Type(*d, 17133, "1E10");
  std::vector<std::string> messages;
  SetModalRunner(test::DialogUser([&](CDialog& box) {
    if (auto* m = dynamic_cast<MessageDialog*>(&box)) messages.push_back(m->Message().text ? m->Message().text : "");
    test::ClickOn(box.GetDlgItem(IDOK));
  }));
  ClickItem(*d, 17111);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("The Number of Points, 1E10, asks for a table larger than this computer's memory.", 0), 0u)
      << messages[0];
  EXPECT_FALSE(GetRunControl().runActive);
  EXPECT_TRUE(CWnd::IsLiveWindow(text->frame));
  EXPECT_NE(AnalysisPlotView(), nullptr);
}

// A click on a row's colour swatch opens the colour menu and chooses
// nothing by itself (its release lands on the menu, where it opened); a
// colour chosen from it, Black (0) too, is the colour the curve is drawn in.
TEST_F(LimitsDialog, TheColourSwatchTakesTheChoiceNotTheClick) {
  ASSERT_NE(OpenDeck(kRcDeck), nullptr);
  CAnalysisLimitsDlg* d = Enter(0);
  ASSERT_NE(d, nullptr);
  CWnd* strip = nullptr;
  for (CWnd* c : d->Children())
    if (c->GetDlgCtrlID() == 17109) strip = c;
  ASSERT_NE(strip, nullptr);
  const CRect r = d->IconRect(0, CAnalysisLimitsDlg::kIconColour);
  const CPoint centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  struct Case {
    std::vector<int> keys;  // typed into the open menu
    int colour;             // the row's colour afterwards
  };
  const int own = Rows()[0].lineColour;  // the deck's row: the first default colour
  ASSERT_NE(own, 0);
  const Case kCases[] = {
      {{}, own},                  // the click alone: the menu closes with Esc, nothing chosen
      {{VK_RETURN}, own},         // no entry highlighted yet
      {{VK_DOWN, VK_RETURN}, 0},  // the first entry: Black
  };
  for (const Case& c : kCases) {
    // The button goes down on the swatch; the menu opens there, and the
    // button comes up over it, where it opened.
    test::Later release;
    ASSERT_TRUE(release.CreateWindowObj("CLaterUp", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 9));
    release.action = [&] {
      if (!Backend().PopupMenuOpen()) {
        release.SetTimer(1, 20);
        return;
      }
      Backend().InjectPopupMouse(MouseAction::Release, MouseButton::Left, strip->ClientToScreen(centre));
    };
    release.SetTimer(1, 30);
    MenuKeysThenClose menuKeys;
    ASSERT_TRUE(menuKeys.CreateWindowObj("CMenuKeys", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 6));
    menuKeys.keys = c.keys;
    menuKeys.SetTimer(1, 150);
    Backend().InjectMouse(*strip, MouseAction::Press, MouseButton::Left, centre, 0, 0);
    PumpPendingMessages();
    EXPECT_EQ(Rows()[0].lineColour, c.colour);
    menuKeys.DestroyWindow();
    release.DestroyWindow();
  }
  // The run draws the curve in Black.
  Press(VK_F2);
  CG2DDraw* view = AnalysisPlotView();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 1u);
  EXPECT_EQ(view->curves[0]->colorIndex, 0);
}

// The colour popup shows swatches, not 64 colour names: eight columns of
// eight square entries; a click on the second swatch of the second column
// (colour 9, Red) makes the row red.
TEST_F(LimitsDialog, TheColourPopupIsEightColumnsOfSwatches) {
  ASSERT_NE(OpenDeck(kRcDeck), nullptr);
  CAnalysisLimitsDlg* d = Enter(0);
  ASSERT_NE(d, nullptr);
  CWnd* strip = nullptr;
  for (CWnd* c : d->Children())
    if (c->GetDlgCtrlID() == 17109) strip = c;
  ASSERT_NE(strip, nullptr);
  const CRect r = d->IconRect(0, CAnalysisLimitsDlg::kIconColour);
  const CPoint centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  CRect menu;
  bool open = false;
  test::Later pick;
  ASSERT_TRUE(pick.CreateWindowObj("CLaterPick", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 9));
  pick.action = [&] {
    if (!Backend().PopupMenuOpen()) {
      pick.SetTimer(1, 20);
      return;
    }
    open = Backend().PopupMenuRect(menu);
    // The swatch in the second column, second row.
    const CPoint at{menu.left + menu.Width() * 3 / 16, menu.top + menu.Height() * 3 / 16};
    Backend().InjectPopupMouse(MouseAction::Press, MouseButton::Left, at);
    Backend().InjectPopupMouse(MouseAction::Release, MouseButton::Left, at);
  };
  pick.SetTimer(1, 30);
  Backend().InjectMouse(*strip, MouseAction::Press, MouseButton::Left, centre, 0, 0);
  PumpPendingMessages();
  Backend().InjectMouse(*strip, MouseAction::Release, MouseButton::Left, centre, 0, 0);
  PumpPendingMessages();
  pick.DestroyWindow();
  ASSERT_TRUE(open);
  // Eight square swatches a side: about as wide as high, and narrow (eight
  // columns of colour names would be several hundred pixels wide).
  EXPECT_LT(menu.Width(), 8 * 32) << menu.Width();
  EXPECT_NEAR(double(menu.Width()) / menu.Height(), 1.0, 0.25) << menu.Width() << "x" << menu.Height();
  EXPECT_EQ(Rows()[0].lineColour, 9);
}

// A run's "Running ... Analysis." leaves the status bar when the run ends,
// and closing the plot window (Ctrl+F4) gives the document back its place:
// maximised as it was, the text filling it.
TEST_F(LimitsDialog, TheRunAndTheModeLeaveNoTrace) {
  CTxtDraw* text = OpenDeck(kRcDeck);
  ASSERT_NE(text, nullptr);
  CMDIFrame* doc = text->frame;
  ASSERT_TRUE(doc->IsZoomed());
  const CRect viewBefore = text->GetClientRect(), editorBefore = text->textEditor.GetClientRect();
  ASSERT_NE(Enter(0), nullptr);
  Press(VK_F2);
  CMainFrame* main = GetMainFrame();
  EXPECT_EQ(main->GetStatusText().find("Running"), std::string::npos) << main->GetStatusText();
  CG2DDraw* plot = AnalysisPlotView();
  ASSERT_NE(plot, nullptr);
  // A click into the plot, then the key that closes the active window.
  Click(*plot, {plot->GetClientRect().Width() / 2, plot->GetClientRect().Height() / 2});
  Press(VK_F4, MOD_CONTROL);
  EXPECT_EQ(AnalysisPlotView(), nullptr);
  EXPECT_TRUE(doc->IsWindowVisible());
  EXPECT_TRUE(doc->IsZoomed());
  // The text fills the maximised frame again as it did: its view and its
  // editor have their sizes back.
  PumpPendingMessages();
  EXPECT_EQ(text->GetClientRect(), viewBefore);
  EXPECT_EQ(text->textEditor.GetClientRect(), editorBefore);
}

}  // namespace

namespace {

// A deck's temperature method survives its own rewriting: leaving analysis
// mode after a change writes the analysis back into the text (with a .TEMP statement even
// where the deck had none), and entering again reads that text. A single
// temperature is the same run under either method, so the method chosen
// stays; temperatures that the text lists are a list.
TEST_F(LimitsDialog, RewrittenDeckKeepsItsTemperatureMethod) {
  struct Case { const char* temp; const char* text; int method; };
  const Case cases[] = {
      {"", "27", 0},
      {".temp 50\n", "50", 0},
      {".temp 0 50\n", "0,50", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.temp);
    std::string deck = kRcDeck;
    deck.insert(deck.find(".end"), c.temp);
    CTxtDraw* doc = OpenDeck(deck, "temp" + std::to_string(&c - cases) + ".ckt");
    ASSERT_NE(doc, nullptr);
    for (int entry = 0; entry < 2; ++entry) {
      CAnalysisLimitsDlg* d = Enter(0);
      ASSERT_NE(d, nullptr) << entry;
      ASSERT_NE(d->GetDlgItem(17123), nullptr);
      EXPECT_EQ(d->GetDlgItem(17123)->GetCurSel(), c.method) << entry;
      EXPECT_EQ(d->GetDlgItemText(17134), c.text) << entry;
      if (entry == 0) Type(*d, 17131, "2m");  // a change: the deck is rewritten
      AnalysisPlotView()->frame->SendMessage(WM_CLOSE);
      PumpPendingMessages();
      ASSERT_EQ(AnalysisPlotView(), nullptr);
    }
    EXPECT_NE(std::string(doc->GetEditorText()).find(".TEMP"), std::string::npos);
  }
}

}  // namespace

namespace {

// The node that the program adds for a controlled source's TABLE ("E2$ $",
// a name no expression can hold) is not offered among the node voltages
// of a Y cell's menu; the circuit's own nodes are.
TEST_F(LimitsDialog, TheVariablesMenuOffersNoNodeOfTheProgramsOwn) {
  ASSERT_NE(OpenDeck("table\nV1 in 0 1\nR1 in 0 1k\nE2 out 0 TABLE {V(in)*2} = (0,0) (10,10)\nR2 out 0 1k\n"
                     ".tran 1m 5m\n.plot tran v(out)\n.end\n"),
            nullptr);
  CAnalysisLimitsDlg* d = Enter(0);
  ASSERT_NE(d, nullptr);
  ClickItem(*d, CAnalysisLimitsDlg::CellId(0, 2));
  MenuKeys menuKeys;
  ASSERT_TRUE(menuKeys.CreateWindowObj("CMenuKeys", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 6));
  menuKeys.keys = {VK_ESCAPE};
  std::vector<std::string> offered;
  SetModalRunner([&](CDialog& dlg) -> int {
    if (auto* edit = dynamic_cast<CMenuEdit*>(dlg.GetDlgItem(10))) {
      dlg.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      menuKeys.SetTimer(1, 50);
      EXPECT_TRUE(Backend().InjectMouse(*edit, MouseAction::Click, MouseButton::Right, CPoint{5, 5}, 0, 0));
      PumpPendingMessages();
      if (edit->Menu()) offered = edit->Menu()->texts;
    }
    dlg.EndDialog(IDCANCEL);
    return int(IDCANCEL);
  });
  ClickItem(*d, 17114);  // Expand
  menuKeys.DestroyWindow();
  ASSERT_FALSE(offered.empty());
  for (const char* node : {"V(IN)", "V(OUT)"})
    EXPECT_NE(std::find(offered.begin(), offered.end(), node), offered.end()) << node;
  for (const std::string& text : offered) EXPECT_NE(text.rfind("V(E2$", 0), 0u) << text;
}

}  // namespace

namespace {

// Operating Point and State Variables decide the bias the AC run linearises
// the circuit at: changed in the dialog, the next run works it out afresh.
// A diode fed through 1k from 1 V: biased (I = 0.42 mA), its small-signal
// resistance passes vm(2) = 0.06525 of the AC input (ngspice on the same
// deck); left at the zero state its conductance is IS/VT + GMIN = 1.39e-12 S
// and it passes all but 1.39e-9.
TEST_F(LimitsDialog, OperatingPointChangedInTheDialogReachesTheNextAcRun) {
  constexpr char kDiodeDeck[] =
      "diode ac\nV1 1 0 DC 1 AC 1\nR1 1 2 1k\nD1 2 0 DD\n.model DD D\n.ac dec 5 1k 10k\n.plot ac vm(2)\n.end\n";
  constexpr double kBiased = 6.524539e-2;
  constexpr UINT kStateVariables = 17118, kOperatingPoint = 17120, kRun = 17111;
  constexpr int kZero = 0, kLeave = 2;
  struct Case {
    const char* name;
    bool byCheckBox;  // else by State Variables "Zero", which needs the operating point
  };
  const Case cases[] = {{"Operating Point checked", true}, {"State Variables Zero", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(OpenDeck(kDiodeDeck, std::string("diode") + (c.byCheckBox ? "1" : "2") + ".ckt"), nullptr);
    CAnalysisLimitsDlg* d = Enter(1);
    ASSERT_NE(d, nullptr);
    CG2DDraw* plot = AnalysisPlotView();
    ASSERT_NE(plot, nullptr);
    SetModalRunner([](CDialog& box) -> int {
      if (auto* m = dynamic_cast<MessageDialog*>(&box)) ADD_FAILURE() << (m->Message().text ? m->Message().text : "");
      box.EndDialog(IDCANCEL);
      return int(IDCANCEL);
    });
    // Run, and the run's last point (all points are alike).
    auto run = [&] {
      TakeFrameCommands();
      ClickItem(*d, kRun);
      std::vector<UINT> frame;
      EXPECT_TRUE(test::WaitUntil([&] {
        for (UINT id : TakeFrameCommands()) frame.push_back(id);
        return std::count(frame.begin(), frame.end(), UINT(kCmdRun)) == 1 && !GetRunControl().runActive;
      }));
      EXPECT_EQ(plot->runCount, 1);
      return plot->curves.empty() ? -1.0 : plot->curves[0]->newestY;
    };
    // State Variables "Leave", Operating Point off: the run keeps the zero
    // state it starts from.
    test::ChooseEntryByKeys(d, kStateVariables, kLeave);
    ASSERT_TRUE(d->GetDlgItem(kOperatingPoint)->IsWindowEnabled());
    ClickItem(*d, kOperatingPoint);
    ASSERT_EQ(d->IsDlgButtonChecked(kOperatingPoint), 0);
    const double unbiased = run();
    EXPECT_NEAR(unbiased, 1 - 1.39e-9, 1e-11);
    // Biased: the next run finds its operating point.
    if (c.byCheckBox) ClickItem(*d, kOperatingPoint);
    else test::ChooseEntryByKeys(d, kStateVariables, kZero);
    ASSERT_EQ(d->IsDlgButtonChecked(kOperatingPoint), 1);
    EXPECT_NEAR(run(), kBiased, 1e-4) << "the zero state of the run before (" << unbiased << ")";
    LeaveAnalysisMode();
  }
}

}  // namespace

namespace {

// Rows without a plot group share their axis scales as the rows of one
// group do, however they lost it: a P cell cleared by hand, or the rows
// the circuit had no node left to plot in.
TEST_F(LimitsDialog, RowsWithoutAGroupShareTheirAxisScales) {
  ASSERT_NE(OpenDeck("one node\nV1 a 0 1\nR1 a 0 1k\n.tran 0.1m 1m\n.end\n"), nullptr);
  CAnalysisLimitsDlg* d = Enter(0);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(Rows().size(), 3u);
  EXPECT_EQ(d->GetDlgItemText(CAnalysisLimitsDlg::CellId(0, 2)), "v(A)");
  for (int row = 1; row < 3; ++row) EXPECT_EQ(d->GetDlgItemText(CAnalysisLimitsDlg::CellId(row, 0)), "") << row;
  // The first row's group cleared.
  ClickItem(*d, CAnalysisLimitsDlg::CellId(0, 0));
  Backend().InjectKey(d->GetDlgItem(CAnalysisLimitsDlg::CellId(0, 0)), 'A', MOD_CONTROL, false);
  Backend().InjectKey(d->GetDlgItem(CAnalysisLimitsDlg::CellId(0, 0)), VK_DELETE, 0, false);
  PumpPendingMessages();
  ASSERT_EQ(d->GetDlgItemText(CAnalysisLimitsDlg::CellId(0, 0)), "");
  CWnd* strip = d->GetDescendantWindow(17109);
  ASSERT_NE(strip, nullptr);
  for (const int icon : {CAnalysisLimitsDlg::kIconXScale, CAnalysisLimitsDlg::kIconYScale})
    for (const int clicked : {0, 2}) {
      SCOPED_TRACE(testing::Message() << "icon " << icon << ", row " << clicked);
      const uint32_t bit = icon == CAnalysisLimitsDlg::kIconXScale ? kRowLinearX : kRowLinearY;
      const uint32_t now = Rows()[size_t(clicked)].options & bit;
      const CRect r = d->IconRect(clicked, icon);
      Click(*strip, CPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      for (int row = 0; row < 3; ++row) EXPECT_EQ(Rows()[size_t(row)].options & bit, now ^ bit) << row;
    }
}

}  // namespace

namespace {

// Expand... from the Y Expression header's menu edits the column: the Expand
// dialog opens with the first row's Y expression, and its text goes into
// every row, whether a cell had the focus before or not (the dialog opens
// with the keyboard in Time Range; a P cell cannot be expanded).
TEST_F(LimitsDialog, ExpandFromTheYHeaderMenuEditsEveryRow) {
  constexpr UINT kYHeader = 17128, kExpandEdit = 10;
  struct Case {
    const char* name;
    int focusedColumn;  // the grid cell clicked first, -1 none
  };
  const Case cases[] = {{"keyboard in Time Range", -1}, {"a P cell focused", 0}, {"an X cell focused", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(OpenDeck("two\nV1 a 0 1\nR1 a b 1k\nR2 b 0 1k\n.tran 0.1m 1m\n.plot tran v(a) v(b)\n.end\n",
                       std::string("two") + char('0' + int(&c - cases)) + ".ckt"),
              nullptr);
    CAnalysisLimitsDlg* d = Enter(0);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(Rows().size(), 2u);
    if (c.focusedColumn >= 0) ClickItem(*d, CAnalysisLimitsDlg::CellId(1, c.focusedColumn));
    MenuKeys menuKeys;
    ASSERT_TRUE(menuKeys.CreateWindowObj("CMenuKeys", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 6));
    menuKeys.keys = {VK_DOWN, VK_RETURN};  // the first entry, Expand...
    std::string opened = "(no Expand dialog)";
    SetModalRunner([&](CDialog& dlg) -> int {
      CWnd* edit = dlg.GetDlgItem(kExpandEdit);
      if (!edit) {
        dlg.EndDialog(IDCANCEL);
        return int(IDCANCEL);
      }
      dlg.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      opened = edit->GetWindowText();
      test::TypeInto(edit, "V(A)-V(B)");
      dlg.ClickButton(IDOK);
      return dlg.Result();
    });
    menuKeys.SetTimer(1, 50);
    ClickItem(*d, kYHeader);
    menuKeys.DestroyWindow();
    EXPECT_EQ(opened, "V(A)");
    EXPECT_EQ(Rows()[0].yExpr, "V(A)-V(B)");
    EXPECT_EQ(Rows()[1].yExpr, "V(A)-V(B)");
    EXPECT_EQ(d->GetDlgItemText(CAnalysisLimitsDlg::CellId(1, 2)), "V(A)-V(B)");
    LeaveAnalysisMode();
  }
}

}  // namespace
