// Editing a schematic in the running program with the keyboard and mouse:
// Cut, Paste, Undo and Redo by their keys give the circuit back exactly
// (compared as saved files); an attribute text edited where it is drawn is
// stored by Enter or by a click elsewhere as one undo step, while Esc and an
// unchanged text store nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/open_documents.h"
#include "circuit/component_def.h"
#include "platform/window_backend.h"
#include "schematic/clipboard.h"
#include "schematic/edit_modes.h"
#include "schematic/extents.h"
#include "schematic/grid_text_sheet.h"
#include "schematic/inplace_edit.h"
#include "schematic/object_model.h"
#include "schematic/schematic_view.h"
#include "startup_fixture.h"
#include "status_watch.h"
#include "ui/status_bar2.h"
#include "ui/draw_context.h"
#include "ui/file_kinds.h"
#include "ui/undo_record.h"

namespace kv::test {
namespace {

class SchematicKeys : public StartupFixture {
 protected:
  void TearDown() override {
    SetNewDocumentWindowHook(kKindCircuit, nullptr);
    app_.reset();
    StartupFixture::TearDown();
  }
  // The example circuit; `replace` pairs change lines of its file first.
  CCirDraw* OpenRc(const std::vector<std::pair<std::string, std::string>>& replace = {}) {
    Install("");
    InstallSchematicWindow();
    const std::string path = (fs::path(folder_) / "schematic_rc.cir").string();
    {
      std::ifstream in(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", std::ios::binary);
      std::string text(std::istreambuf_iterator<char>(in), {});
      for (const auto& [from, to] : replace) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
      }
      std::ofstream(path, std::ios::binary) << text;
    }
    app_ = std::make_unique<CMainApp>();
    app_->checkSingleInstance = false;
    if (!app_->InitInstance()) return nullptr;
    PumpPendingMessages();
    auto* frame = dynamic_cast<CCirFrame*>(OpenFileByKind(path, kDocCircuit));
    if (!frame) return nullptr;
    PumpPendingMessages();
    CCirDraw* v = frame->CirView();
    v->UpdateWindow();
    Click(v, {30, 30});  // the keys go to the drawing
    return v;
  }
  std::string Saved(CCirDraw* v) {
    const std::string path = (fs::path(folder_) / "saved.cir").string();
    EXPECT_EQ(v->SaveToFile(path), 0);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The file without the first page's paste point, which a click sets.
  std::string SavedCircuit(CCirDraw* v) {
    std::string s = Saved(v);
    const size_t grid = s.find("\r\nGrid=", s.find("[Page]"));
    if (grid != std::string::npos) s.erase(grid, s.find("\r\n", grid + 2) - grid);
    return s;
  }
  // A left click at a grid point of the active pane.
  void Click(CCirDraw* v, CPoint grid) {
    const int pane = v->ActivePane();
    const CPoint at = v->DocToPane(grid, pane);
    const CPoint p{at.x + v->PaneRect(pane).left, at.y + v->PaneRect(pane).top};
    GetBackend()->InjectMouse(*v, MouseAction::Click, MouseButton::Left, p, 0, 0);
    PumpPendingMessages();
  }
  void Key(int key, unsigned modifiers = 0) {
    GetBackend()->InjectKey(nullptr, key, modifiers, false);
    PumpPendingMessages();
  }
  void Type(const std::string& text) {
    GetBackend()->InjectText(nullptr, text);
    PumpPendingMessages();
  }
  // The file's sections in sorted order: the same circuit whatever order
  // its records are listed in.
  std::vector<std::string> Sections(const std::string& file) {
    std::vector<std::string> out;
    for (size_t pos = 0; pos < file.size();) {
      size_t end = file.find("\r\n\r\n", pos);
      if (end == std::string::npos) end = file.size();
      out.push_back(file.substr(pos, end - pos));
      pos = end + 4;
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string UndoName(CCirDraw* v) { return v->CurrentUndo() ? v->CurrentUndo()->name : "none"; }
  std::unique_ptr<CMainApp> app_;
};

TEST_F(SchematicKeys, CutPasteUndoAndRedoByTheirKeys) {
  CCirDraw* v = OpenRc();
  ASSERT_NE(v, nullptr);
  const std::string original = SavedCircuit(v);
  Key('A', MOD_CONTROL);
  const CPoint corner = SelectionTopLeft(v->doc, 0);
  Key('X', MOD_CONTROL);
  EXPECT_EQ(UndoName(v), "Cut");
  for (auto& it : v->doc.items) EXPECT_NE(it->page, 0) << "left on the page after Cut";
  const std::string cut = SavedCircuit(v);
  // Pasted where the cut block's corner was, the circuit is back (the
  // pasted records now follow those of the second page in the lists).
  Click(v, corner);
  Key('V', MOD_CONTROL);
  EXPECT_EQ(UndoName(v), "Paste");
  const std::string pasted = SavedCircuit(v);
  EXPECT_EQ(Sections(pasted), Sections(original));
  Key('Z', MOD_CONTROL);
  EXPECT_EQ(SavedCircuit(v), cut);
  Key('Y', MOD_CONTROL);
  EXPECT_EQ(SavedCircuit(v), pasted);
  Key('Z', MOD_CONTROL);
  Key('Z', MOD_CONTROL);  // one step deep: the cut is not undone
  EXPECT_EQ(SavedCircuit(v), cut);
}

class InplaceEditKeys : public SchematicKeys {
 protected:
  // A double click on R1's VALUE text where it is drawn opens the edit.
  CInplaceEdit* EditR1Value(CCirDraw* v) {
    for (auto& it : v->doc.items)
      if (it->AttrText(kAttrPart) == "R1") r1_ = it.get();
    if (!r1_) return nullptr;
    v->UpdateWindow();
    const Attribute* value = r1_->FindAttr(kAttrValue);
    const int pane = v->ActivePane();
    const auto& rec = v->PageRecord(pane).panes[pane];
    const double scale = v->GetPaneScale(pane);
    const CRect r = v->PaneRect(pane);
    const CPoint centre{int(((value->displayRect.left + value->displayRect.right) / 2 - rec.scrollX) / scale) + r.left,
                        int(((value->displayRect.top + value->displayRect.bottom) / 2 - rec.scrollY) / scale) + r.top};
    GetBackend()->InjectMouse(*v, MouseAction::DoubleClick, MouseButton::Left, centre, 0, 0);
    PumpPendingMessages();
    return v->inplaceEdit && v->inplaceEdit->IsWindow() ? v->inplaceEdit.get() : nullptr;
  }
  SchematicItem* r1_ = nullptr;
};

TEST_F(InplaceEditKeys, EnterStoresOneStepThatUndoesExactly) {
  CCirDraw* v = OpenRc();
  ASSERT_NE(v, nullptr);
  const std::string original = SavedCircuit(v);
  CInplaceEdit* edit = EditR1Value(v);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetWindowText(), "1k");
  // The edit lies over the drawn text: the view's picture under it is not
  // bare background.
  const PixelImage& image = v->BackingImage();
  const CRect r = edit->GetWindowRect();
  const COLORREF background = GetColorState().rows[v->doc.settings.background].rgb;
  int textPixels = 0;
  for (int y = std::max(0, r.top); y < std::min(r.bottom, image.Height()); ++y)
    for (int x = std::max(0, r.left); x < std::min(r.right, image.Width()); ++x)
      textPixels += PixelImage::ToColor(image.Pixel(x, y)) != background;
  EXPECT_GT(textPixels, 10);
  Key(VK_END);
  Key(VK_BACK);
  Type("2.2k");
  EXPECT_EQ(edit->GetWindowText(), "12.2k");
  Key(VK_RETURN);
  EXPECT_FALSE(edit->IsWindow());
  EXPECT_EQ(r1_->AttrText(kAttrValue), "12.2k");
  EXPECT_EQ(UndoName(v), "Text change");
  EXPECT_TRUE(v->IsModified());
  const std::string changed = SavedCircuit(v);
  Key('Z', MOD_CONTROL);
  EXPECT_EQ(SavedCircuit(v), original);
  Key('Y', MOD_CONTROL);
  EXPECT_EQ(SavedCircuit(v), changed);
}

// Esc used to store what was typed; it now leaves the text as it was, and
// neither Esc nor an unchanged text starts an undo step.
TEST_F(InplaceEditKeys, EscAndAnUnchangedTextStoreNothing) {
  CCirDraw* v = OpenRc();
  ASSERT_NE(v, nullptr);
  const std::string original = SavedCircuit(v);
  CInplaceEdit* edit = EditR1Value(v);
  ASSERT_NE(edit, nullptr);
  Type("0");
  EXPECT_EQ(edit->GetWindowText(), "1k0");
  Key(VK_ESCAPE);
  EXPECT_FALSE(edit->IsWindow());
  EXPECT_EQ(r1_->AttrText(kAttrValue), "1k");
  EXPECT_EQ(UndoName(v), "none");
  EXPECT_FALSE(v->IsModified());
  ASSERT_NE(EditR1Value(v), nullptr);
  Key(VK_RETURN);
  EXPECT_EQ(UndoName(v), "none");
  EXPECT_FALSE(v->IsModified());
  EXPECT_EQ(SavedCircuit(v), original);
}

TEST_F(InplaceEditKeys, AClickElsewhereStoresTheTextAndTheEditGrows) {
  CCirDraw* v = OpenRc();
  ASSERT_NE(v, nullptr);
  CInplaceEdit* edit = EditR1Value(v);
  ASSERT_NE(edit, nullptr);
  const int width = edit->GetWindowRect().Width();
  Type("+1k+1k+1k");
  EXPECT_GT(edit->GetWindowRect().Width(), width);
  Click(v, {40, 30});
  EXPECT_FALSE(edit->IsWindow());
  EXPECT_EQ(r1_->AttrText(kAttrValue), "1k+1k+1k+1k");
  EXPECT_EQ(UndoName(v), "Text change");
}

// The edit shows the text as it is drawn: in the attribute's colour on the
// window's ground, in its font at the pane's zoom (the size of the drawn
// letters, smaller when zoomed out).
TEST_F(InplaceEditKeys, TheEditShowsTheTextInItsColoursAndDrawnSize) {
  // A red attribute text on a yellow ground.
  CCirDraw* v = OpenRc({{"WinBackGround Color=15", "WinBackGround Color=11"},
                        {"Attribute Text=Height=-13,FStyle=0,Color=4", "Attribute Text=Height=-13,FStyle=0,Color=9"}});
  ASSERT_NE(v, nullptr);
  auto red = [](std::uint32_t p) {
    const COLORREF c = PixelImage::ToColor(p);
    return GetRValue(c) > 160 && GetGValue(c) < 128 && GetBValue(c) < 80;
  };
  // The height of the letters: the longest run of rows of a picture's
  // rectangle that hold ink (a symbol's tip below the text is no letter).
  auto inkRows = [&](const PixelImage& image, CRect r, auto ink) {
    int run = 0, longest = 0;
    for (int y = std::max(0, r.top); y < std::min(r.bottom, image.Height()); ++y) {
      bool any = false;
      for (int x = std::max(0, r.left); x < std::min(r.right, image.Width()) && !any; ++x) any = ink(image.Pixel(x, y));
      run = any ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    return longest;
  };
  int heightAtOne = 0;
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    while (v->GetPaneScale(v->ActivePane()) < scale) v->frame->ExecuteCommand(kCmdZoomOut);
    ASSERT_EQ(v->GetPaneScale(v->ActivePane()), scale);
    CInplaceEdit* edit = EditR1Value(v);
    ASSERT_NE(edit, nullptr);
    PumpPendingMessages();
    PixelImage shown;
    ASSERT_TRUE(GetBackend()->GrabWindowImage(*edit, shown));
    // The ground is the window's yellow, the letters red.
    const CRect inside{3, 3, shown.Width() - 3, shown.Height() - 3};
    int yellow = 0, area = 0;
    for (int y = inside.top; y < inside.bottom; ++y)
      for (int x = inside.left; x < inside.right; ++x, ++area)
        yellow += PixelImage::ToColor(shown.Pixel(x, y)) == RGB(255, 255, 0);
    EXPECT_GT(yellow, area / 2);
    const int inEdit = inkRows(shown, inside, red);
    // The letters drawn in the view under the edit (its picture keeps them).
    CRect r = v->EighthsToClient(r1_->FindAttr(kAttrValue)->displayRect, v->ActivePane());
    NormalizeRect(r);
    const int drawn = inkRows(v->BackingImage(), r, red);
    EXPECT_GT(drawn, 0);
    EXPECT_NEAR(inEdit, drawn, 1);
    if (scale == 1.0) heightAtOne = inEdit;
    else EXPECT_LT(inEdit, heightAtOne - 2);
    Key(VK_ESCAPE);
  }
}

// Edit > Select All while the edit is open takes its whole text, so what is
// typed next replaces it.
TEST_F(InplaceEditKeys, SelectAllTakesTheWholeText) {
  CCirDraw* v = OpenRc();
  ASSERT_NE(v, nullptr);
  CInplaceEdit* edit = EditR1Value(v);
  ASSERT_NE(edit, nullptr);
  v->frame->ExecuteCommand(kCmdEditSelectAll);
  int start = -1, end = -1;
  edit->GetEditSel(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 2);
  Type("4.7k");
  Key(VK_RETURN);
  EXPECT_EQ(r1_->AttrText(kAttrValue), "4.7k");
}

// Text mode (Ctrl+T) and a click: the sheet for a new text opens at the
// click with the focus in its text box, and its Stepping places numbered
// texts from there.
TEST_F(SchematicKeys, TextModeClickPlacesNumberedTexts) {
  CCirDraw* v = OpenRc();
  ASSERT_NE(v, nullptr);
  const size_t before = v->doc.gridTexts.size();
  std::string caption;
  bool typedAtOnce = false;
  SetModalRunner([&caption, &typedAtOnce](CDialog& d) {
    auto* sheet = dynamic_cast<CPropertySheet*>(&d);
    if (!sheet) {
      d.ClickButton(IDOK);
      return d.Result();
    }
    caption = sheet->Caption();
    // On the screen the text box has the focus: typing goes there at once.
    sheet->ShowWindow(SW_SHOW);
    PumpPendingMessages();
    typedAtOnce = CWnd::GetFocus() == sheet->GetPage(0)->GetDlgItem(kTextEdit);
    sheet->GetPage(0)->SetDlgItemText(kTextEdit, "TP1");
    sheet->SetActivePage(4);  // Stepping, after the Font page
    sheet->GetPage(4)->SetDlgItemText(kInstancesX, "3");
    sheet->ClickButton(IDOK);
    return d.Result();
  });
  Key('T', MOD_CONTROL);
  EXPECT_EQ(v->editMode, unsigned(kModeText));
  Click(v, {40, 20});
  EXPECT_EQ(caption, "Grid Text");
  EXPECT_TRUE(typedAtOnce);
  ASSERT_EQ(v->doc.gridTexts.size(), before + 3);
  std::vector<std::string> placed;
  for (size_t i = before; i < v->doc.gridTexts.size(); ++i) {
    const GridText& t = *v->doc.gridTexts[i];
    placed.push_back(t.text + "@" + std::to_string(t.x) + "," + std::to_string(t.y));
  }
  EXPECT_EQ(placed, (std::vector<std::string>{"TP1@40,20", "TP2@45,20", "TP3@50,20"}));
  EXPECT_EQ(UndoName(v), "Add Text");
}

// Copy with grid texts selected puts them on the system clipboard and shows
// "copying %d%%." in the status bar as the text is built: bytes done of
// the whole, after each text; the bar is cleared at the end. The first
// page's texts, the node name OUT and the 49-character title, give 2 + 3
// and 2 + 49 bytes: 8% (5 of 56), then 100%.
TEST_F(SchematicKeys, CopyingTextsShowsItsProgress) {
  CCirDraw* v = OpenRc();
  ASSERT_NE(v, nullptr);
  Key('A', MOD_CONTROL);
  PaneTextWatch main(kPaneMain);
  Key('C', MOD_CONTROL);
  EXPECT_EQ(main.texts, (std::vector<std::string>{"copying 8%.", "copying 100%.", ""}));
  EXPECT_EQ(GetBackend()->GetClipboardText(), "\r\nOUT\r\nRC low-pass: R1 = 1k, C1 = 1u, time constant 1 ms");
}

// Step Box from the Edit menu's keys over a box dragged with the mouse:
// Both, twice, makes eight copies and shows "Copying %d%% complete." after
// each step: the two steps down one copy each (1 and 2 of 8), the two to
// the right the whole column of three (5 and 8 of 8).
TEST_F(SchematicKeys, StepBoxShowsItsProgress) {
  CCirDraw* v = OpenRc();
  ASSERT_NE(v, nullptr);
  const size_t parts = v->doc.items.size();
  auto at = [v](CPoint grid) {
    const int pane = v->ActivePane();
    const CPoint p = v->DocToPane(grid, pane);
    return CPoint{p.x + v->PaneRect(pane).left, p.y + v->PaneRect(pane).top};
  };
  GetBackend()->InjectMouse(*v, MouseAction::Press, MouseButton::Left, at({2, 2}), 0, 0);
  PumpPendingMessages();
  GetBackend()->InjectMouse(*v, MouseAction::Move, MouseButton::Left, at({20, 12}), 0, 0);
  PumpPendingMessages();
  GetBackend()->InjectMouse(*v, MouseAction::Move, MouseButton::Left, at({36, 18}), 0, 0);
  PumpPendingMessages();
  GetBackend()->InjectMouse(*v, MouseAction::Release, MouseButton::Left, at({36, 18}), 0, 0);
  PumpPendingMessages();
  ASSERT_NE(v->selectBox.left, -1);
  SetModalRunner([](CDialog& d) {
    d.CheckRadioButton(11300, 11302, 11302);
    d.SetDlgItemText(11304, "2");
    d.ClickButton(IDOK);
    return d.Result();
  });
  PaneTextWatch main(kPaneMain);
  Key('E', MOD_ALT);
  Key('B');
  Key('S');
  EXPECT_EQ(UndoName(v), "Step");
  std::vector<std::string> copying;
  for (const std::string& t : main.texts)
    if (t.rfind("Copying", 0) == 0) copying.push_back(t);
  EXPECT_EQ(copying, (std::vector<std::string>{"Copying 12% complete.", "Copying 25% complete.",
                                               "Copying 62% complete.", "Copying 100% complete."}));
  EXPECT_EQ(v->doc.items.size(), parts * 9);
}

// Text copied in a SPICE text window becomes clipboard grid texts, with
// "copying %d%%." as the text is taken apart: the first line and its break
// are 10 of the 19 bytes (52%), the second line the rest; the bar is
// cleared at the end.
TEST_F(SchematicKeys, TextCopiedFromASpiceWindowShowsItsProgress) {
  ASSERT_NE(OpenRc(), nullptr);
  const std::string path = (fs::path(folder_) / "two.ckt").string();
  std::ofstream(path, std::ios::binary) << "V1 1 0 1\r\nR1 1 0 1k";
  ASSERT_NE(OpenFileByKind(path, kDocSpiceText), nullptr);
  PumpPendingMessages();
  Key('A', MOD_CONTROL);
  PaneTextWatch main(kPaneMain);
  Key('C', MOD_CONTROL);
  EXPECT_EQ(main.texts, (std::vector<std::string>{"copying 52%.", "copying 100%.", ""}));
  EXPECT_EQ(GetSchematicClipboard().gridTexts.size(), 2u);
}

}  // namespace
}  // namespace kv::test
