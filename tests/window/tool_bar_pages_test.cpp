// Choosing the buttons of the tool bars: the Preferences sheet's Main Tool
// Bar and Component Palettes pages, and the circuit window's Tool Bar page
// (whose choice travels in the circuit file's "Tools" lines), all driven by
// keys and clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "app/component_palettes.h"
#include "app/preferences_sheet.h"
#include "circuit/component_def.h"
#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "platform/tool_bar.h"
#include "schematic/edit_modes.h"
#include "ui/tool_bar_page.h"
#include "ui/window_tool_bar.h"

namespace kv::test {
namespace {

class ToolBarPages : public SchematicDrawing {
 protected:
  static void ToPage(CPropertySheet& s, int index) { ShowSheetPage(s, index); }
  static CControl* Control(CPropertySheet& s, UINT id) {
    return static_cast<CControl*>(s.GetActivePage()->GetDlgItem(id));
  }
  // Picks a group in the page's list, then an entry of its buttons by
  // name, and presses Space on it (its check box turns over).
  static void ToggleButton(CPropertySheet& s, const std::string& group, const std::string& button) {
    CControl* groups = Control(s, kTbGroups);
    const int g = groups->FindStringExact(group);
    ASSERT_GE(g, 0) << group;
    ClickListItem(groups, g);
    CControl* buttons = Control(s, kTbButtons);
    const int b = buttons->FindStringExact(button);
    ASSERT_GE(b, 0) << button;
    ClickItemText(buttons, b);
    PressKey(buttons, VK_SPACE);
  }
  // A click on an entry's text (beside its check box, which a click turns over).
  static void ClickItemText(CControl* list, int index) {
    CRect r;
    ASSERT_TRUE(list->GetItemRect(index, &r)) << index;
    ClickOn(list, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  // The Preferences sheet from its key, with `user` in it; message boxes
  // meanwhile are recorded and answered.
  void Preferences(std::function<void(CPropertySheet&)> user) {
    SetModalRunner(DialogUser([this, user](CDialog& d) {
      if (auto* sheet = dynamic_cast<CPreferencesSheet*>(&d)) return user(*sheet);
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) shown.push_back(m->Message().text ? m->Message().text : "");
      d.EndDialog(IDOK);
    }));
    Key('P', MOD_CONTROL | MOD_SHIFT);
  }
  void Properties(std::function<void(CPropertySheet&)> user) {
    SetModalRunner(DialogUser([user](CDialog& d) {
      if (auto* sheet = dynamic_cast<CPropertySheet*>(&d)) user(*sheet);
    }));
    Key(VK_F10);
  }
  CToolBar& MainBar(int group) { return *GetMainFrame()->toolBars[group]; }
};

// New off on the File bar's page: the bar loses the button on OK; Cancel
// after Apply puts it back; a bar whose buttons are all off stays hidden
// although it is to be shown.
TEST_F(ToolBarPages, MainToolBarPageAddsAndRemovesButtons) {
  ASSERT_GE(MainBar(kGroupFile).CommandToIndex(11400), 0);
  Preferences([&](CPropertySheet& s) {
    ToPage(s, 4);
    EXPECT_EQ(Control(s, kTbGroups)->Items(),
              (std::vector<std::string>{"File", "Edit", "Component", "Windows", "Options", "Analysis"}));
    ToggleButton(s, "File", "New");
    EXPECT_EQ(s.GetActivePage()->IsDlgButtonChecked(kTbShowButton), 0);
    ClickOn(s.GetDlgItem(IDOK));
  });
  EXPECT_LT(MainBar(kGroupFile).CommandToIndex(11400), 0);
  EXPECT_GE(MainBar(kGroupFile).CommandToIndex(57601), 0);

  // On again with Apply, then Cancel: off as before the sheet.
  Preferences([&](CPropertySheet& s) {
    ToPage(s, 4);
    ToggleButton(s, "File", "New");
    ClickOn(s.GetDlgItem(ID_APPLY_NOW));
    EXPECT_GE(MainBar(kGroupFile).CommandToIndex(11400), 0);
    ClickOn(s.GetDlgItem(IDCANCEL));
  });
  EXPECT_LT(MainBar(kGroupFile).CommandToIndex(11400), 0);

  // Every button of the Options bar off: the bar goes although "Show Tool
  // Bar" stays checked.
  Preferences([&](CPropertySheet& s) {
    ToPage(s, 4);
    ToggleButton(s, "Options", "Preferences");
    EXPECT_EQ(s.GetActivePage()->IsDlgButtonChecked(kTbShowBar), 1);
    ToggleButton(s, "Options", "Global Settings");
    ClickOn(s.GetDlgItem(IDOK));
  });
  EXPECT_FALSE(MainBar(kGroupOptions).IsWindowVisible());
  EXPECT_TRUE(MainBar(kGroupFile).IsWindowVisible());
}

// A user button that shows must name a component: a name cleared keeps
// the sheet open with the message, on that button.
TEST_F(ToolBarPages, AUserButtonWithoutAComponentKeepsTheSheetOpen) {
  bool stillOpen = false;
  Preferences([&](CPropertySheet& s) {
    ToPage(s, 4);
    CControl* groups = Control(s, kTbGroups);
    ClickListItem(groups, groups->FindStringExact("Component"));
    CControl* buttons = Control(s, kTbButtons);
    ClickItemText(buttons, 1);  // the second user button: Resistor
    EXPECT_EQ(s.GetActivePage()->GetDlgItemText(kTbName), "Resistor");
    TypeInto(s.GetActivePage()->GetDlgItem(kTbName), "Resistr");
    ClickOn(s.GetDlgItem(IDOK));
    stillOpen = !s.IsEnded();
    EXPECT_EQ(Control(s, kTbButtons)->GetCurSel(), 1);
    TypeInto(s.GetActivePage()->GetDlgItem(kTbName), "Capacitor");
    ClickOn(s.GetDlgItem(IDOK));
  });
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Component name not found."), std::string::npos) << shown[0];
  // The second button now places a capacitor.
  const CRect r = MainBar(kGroupComponent).GetItemRect(MainBar(kGroupComponent).CommandToIndex(14201));
  Input().InjectMouse(MainBar(kGroupComponent), MouseAction::Click, MouseButton::Left,
                      CPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, 0, 0);
  PumpPendingMessages();
  ASSERT_NE(GetUiState().placingComponent, nullptr);
  EXPECT_EQ(GetUiState().placingComponent->Name, "Capacitor");
}

// The glyph editor of a user button: a click turns the pixel under it
// over, a drag paints the pixels it crosses with the colour the click
// gave (outside the 16x15 picture nothing); OK shows the new picture on
// the Component bar, and Apply then Cancel puts the old one back.
TEST_F(ToolBarPages, TheGlyphEditorDrawsAUserButton) {
  const std::uint32_t* ground = GetToolBarState().glyphs[0];
  ASSERT_EQ(ground[14], 0u) << "the Ground picture leaves its last row empty";
  ASSERT_NE(ground[1] & (1u << 7), 0u) << "its stem";
  auto centreOf = [](CWnd* editor, int x, int y) {
    // Cell (x + 3, y + 3) of 23x22 cells inside a border of 2 pixels.
    const CRect c = editor->GetClientRect();
    const int cw = (c.Width() - 4) / 23, ch = (c.Height() - 4) / 22;
    return CPoint{2 + (x + 3) * cw + cw / 2, 2 + (y + 3) * ch + ch / 2};
  };
  auto selectGround = [&](CPropertySheet& s) {
    ToPage(s, 4);
    CControl* groups = Control(s, kTbGroups);
    ClickListItem(groups, groups->FindStringExact("Component"));
    ClickItemText(Control(s, kTbButtons), 0);
    CWnd* editor = s.GetActivePage()->GetDescendantWindow(kTbGlyph);
    EXPECT_NE(editor, nullptr);
    return editor;
  };
  Preferences([&](CPropertySheet& s) {
    // Another group's button has no picture to draw.
    ToPage(s, 4);
    CControl* groups = Control(s, kTbGroups);
    ClickListItem(groups, groups->FindStringExact("File"));
    ASSERT_NE(s.GetActivePage()->GetDescendantWindow(kTbGlyph), nullptr);
    EXPECT_FALSE(s.GetActivePage()->GetDescendantWindow(kTbGlyph)->IsWindowVisible());
    CWnd* editor = selectGround(s);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->IsWindowVisible());
    // A click sets pixel (0, 14); the drag along row 14 sets the rest of it,
    // then runs off the picture's right edge, changing nothing there.
    Input().InjectMouse(*editor, MouseAction::Press, MouseButton::Left, centreOf(editor, 0, 14), 0, 0);
    for (int x = 1; x <= 17; ++x)
      Input().InjectMouse(*editor, MouseAction::Move, MouseButton::Left, centreOf(editor, x, 14), 0, 0);
    Input().InjectMouse(*editor, MouseAction::Release, MouseButton::Left, centreOf(editor, 17, 14), 0, 0);
    // A click on a set pixel of the stem clears it; a drag from there
    // clears, never sets.
    Input().InjectMouse(*editor, MouseAction::Press, MouseButton::Left, centreOf(editor, 7, 1), 0, 0);
    Input().InjectMouse(*editor, MouseAction::Move, MouseButton::Left, centreOf(editor, 7, 2), 0, 0);
    Input().InjectMouse(*editor, MouseAction::Move, MouseButton::Left, centreOf(editor, 6, 2), 0, 0);
    Input().InjectMouse(*editor, MouseAction::Release, MouseButton::Left, centreOf(editor, 6, 2), 0, 0);
    PumpPendingMessages();
    EXPECT_EQ(GetToolBarState().glyphs[0][14], 0u) << "nothing changes before OK";
    ClickOn(s.GetDlgItem(IDOK));
  });
  EXPECT_EQ(ground[14], 0xffffu);
  EXPECT_EQ(ground[1] & (1u << 7), 0u);
  EXPECT_EQ(ground[2] & (1u << 7), 0u);
  EXPECT_EQ(ground[2] & (1u << 6), 0u);
  // The Component bar shows it: the button's last picture row dark from
  // end to end.
  CToolBar& bar = MainBar(kGroupComponent);
  const CRect r = bar.GetItemRect(bar.CommandToIndex(14200));
  ASSERT_FALSE(r.IsRectEmpty());
  const CPoint origin = Input().MapClientToScreen(bar, CPoint{r.left, r.top});
  PixelImage shot;
  ASSERT_TRUE(Input().GrabScreenImage(CRect{origin.x, origin.y, origin.x + r.Width(), origin.y + r.Height()}, shot));
  int longest = 0;
  for (int y = 0; y < shot.Height(); ++y) {
    int run = 0;
    for (int x = 0; x < shot.Width(); ++x) {
      run = (shot.Pixel(x, y) & 0xffffffu) == 0 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  EXPECT_EQ(longest, 16);

  // Apply, then Cancel: the picture as it was before the sheet.
  Preferences([&](CPropertySheet& s) {
    CWnd* editor = selectGround(s);
    ASSERT_NE(editor, nullptr);
    Input().InjectMouse(*editor, MouseAction::Click, MouseButton::Left, centreOf(editor, 0, 14), 0, 0);
    ClickOn(s.GetDlgItem(ID_APPLY_NOW));
    EXPECT_EQ(GetToolBarState().glyphs[0][14], 0xfffeu);
    ClickOn(s.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(ground[14], 0xffffu);
}

// The buttons list shows each button as the bar shows it: its picture on a
// raised face (the chosen entry framed in black); a user button's entry
// follows the picture drawn in the glyph editor at once.
TEST_F(ToolBarPages, TheButtonsListShowsTheButtonsFaces) {
  // Where `picture` stands in the entry on the screen, (-1, -1) when nowhere.
  auto find = [](CControl* list, int index, const PixelImage& picture, PixelImage* shot) {
    CRect r;
    if (!list->GetItemRect(index, &r)) return CPoint{-1, -1};
    const CPoint origin = Input().MapClientToScreen(*list, CPoint{r.left, r.top});
    if (!Input().GrabScreenImage(CRect{origin.x, origin.y, origin.x + r.Width(), origin.y + r.Height()}, *shot))
      return CPoint{-1, -1};
    for (int oy = 0; oy + picture.Height() <= shot->Height(); ++oy)
      for (int ox = 0; ox + picture.Width() <= shot->Width(); ++ox) {
        bool same = true;
        for (int y = 0; y < picture.Height() && same; ++y)
          for (int x = 0; x < picture.Width() && same; ++x)
            same = (shot->Pixel(ox + x, oy + y) & 0xffffffu) == (picture.Pixel(x, y) & 0xffffffu);
        if (same) return CPoint{ox, oy};
      }
    return CPoint{-1, -1};
  };
  auto black = [](const PixelImage& shot, int x, int y) { return (shot.Pixel(x, y) & 0xffffffu) == 0; };
  Preferences([&](CPropertySheet& s) {
    ToPage(s, 4);
    CControl* groups = Control(s, kTbGroups);
    ClickListItem(groups, groups->FindStringExact("File"));
    CControl* buttons = Control(s, kTbButtons);
    ASSERT_EQ(buttons->GetCurSel(), 0);
    struct Case {
      int entry;
      UINT command;
      bool chosen;
    } const cases[] = {{0, 11400, true}, {1, 57601, false}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.command);
      PixelImage shot;
      const CPoint at = find(buttons, c.entry, ShownToolImage(ToolButtonImage(FindToolButtonRow(c.command))), &shot);
      ASSERT_GE(at.x, 0) << "the button's picture is not in its entry";
      // The face's dark edges: its bottom row and right column.
      for (int x = at.x - 3; x < at.x + 20; ++x) EXPECT_TRUE(black(shot, x, at.y + 18)) << x;
      for (int y = at.y - 3; y < at.y + 19; ++y) EXPECT_TRUE(black(shot, at.x + 19, y)) << y;
      // The frame one pixel inside the entry (right of its check box):
      // black round the chosen one only.
      const int right = shot.Width() - 2;
      EXPECT_EQ(black(shot, right, 1) && black(shot, right, shot.Height() - 2) && black(shot, right - 5, 1), c.chosen);
    }

    // Ground's entry shows the picture as the glyph editor changes it.
    ClickListItem(groups, groups->FindStringExact("Component"));
    ClickItemText(buttons, 0);
    CWnd* editor = s.GetActivePage()->GetDescendantWindow(kTbGlyph);
    ASSERT_TRUE(editor->IsWindowVisible());
    const CRect e = editor->GetClientRect();
    const int cw = (e.Width() - 4) / 23, ch = (e.Height() - 4) / 22;
    Input().InjectMouse(*editor, MouseAction::Click, MouseButton::Left,
                        CPoint{2 + 3 * cw + cw / 2, 2 + 17 * ch + ch / 2}, 0, 0);  // pixel (0, 14)
    PumpPendingMessages();
    std::uint32_t changed[kGlyphRows];
    std::copy(GetToolBarState().glyphs[0], GetToolBarState().glyphs[0] + kGlyphRows, changed);
    changed[14] ^= 1u;
    PixelImage shot;
    EXPECT_GE(find(buttons, 0, ShownToolImage(UserGlyphImage(changed)), &shot).x, 0);
    ClickOn(s.GetDlgItem(IDCANCEL));
  });
}

// A palette renamed and shown on the Component Palettes page.
TEST_F(ToolBarPages, PalettesPageNamesAndShowsPalettes) {
  Preferences([&](CPropertySheet& s) {
    ToPage(s, 5);
    TypeInto(s.GetActivePage()->GetDlgItem(117), "Semis");
    ClickOn(s.GetActivePage()->GetDlgItem(1010));
    EXPECT_FALSE(s.GetActivePage()->GetDlgItem(1016)->IsWindowEnabled()) << "palette 9 has no parts";
    ClickOn(s.GetDlgItem(IDOK));
  });
  CPaletteBar& third = *GetMainFrame()->palettes[2];
  EXPECT_EQ(third.GetWindowText(), "Semis");
  EXPECT_TRUE(third.IsWindowVisible());
}

// The circuit window's Tool Bar page: All Off removes the bar; Default and
// Left bring it back down the left side; the choice is saved with the
// circuit and read back with it.
TEST_F(ToolBarPages, WindowToolBarPageAndTheCircuitFile) {
  CWindowToolBar& bar = *frame_->toolBar;
  ASSERT_TRUE(bar.IsWindow());
  Properties([&](CPropertySheet& s) {
    ToPage(s, 2);
    ClickOn(Control(s, kTbAllOff));
    ClickOn(s.GetDlgItem(IDOK));
  });
  EXPECT_FALSE(bar.IsWindow()) << "no shown button, no bar";
  EXPECT_EQ(view_->GetWindowRect().top, 0);

  Properties([&](CPropertySheet& s) {
    ToPage(s, 2);
    ClickOn(Control(s, kTbDefault));
    ClickOn(Control(s, kTbLeft));
    ToggleButton(s, "Mode", "Wire");
    ClickOn(s.GetDlgItem(IDOK));
  });
  ASSERT_TRUE(bar.IsWindow());
  EXPECT_FALSE(bar.horizontal);
  EXPECT_LT(bar.CommandToIndex(kModeWire), 0);
  EXPECT_GE(bar.CommandToIndex(kModeText), 0);
  EXPECT_GE(view_->GetWindowRect().left, bar.GetWindowRect().right);

  const std::string saved = Saved();
  for (const char* line : {"[Tools]", "Pos=Left", "WIRE=No", "TEXT=Yes"})
    EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
  // The file read back in a window of its own: the same bar.
  const std::string path = (fs::path(folder_) / "saved.cir").string();
  CMDIFrame* reopened = NewSchematicWindow(path.c_str());
  ASSERT_NE(reopened, nullptr);
  ASSERT_NE(reopened->toolBar, nullptr);
  EXPECT_FALSE(reopened->toolBar->horizontal);
  EXPECT_LT(reopened->toolBar->CommandToIndex(kModeWire), 0);
  EXPECT_GE(reopened->toolBar->CommandToIndex(kModeText), 0);
}

}  // namespace
}  // namespace kv::test
