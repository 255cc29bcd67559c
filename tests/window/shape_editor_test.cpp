// The Shape Editor as a designer uses it: opened from the Windows menu, a
// shape chosen in its list, its objects selected and cleared with the keys,
// new ones drawn on the canvas with the mouse, moved, turned, copied and
// pasted, the Object Editor's fields typed in, and the library saved when
// the editor closes; a part placed afterwards is drawn with the new shape.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "circuit/library_state.h"
#include "circuit/shape_library.h"
#include "library_editor_fixture.h"
#include "libraries/shape_editor.h"
#include "platform/file_dialog.h"
#include "platform/pixel_image.h"
#include "ui/draw_context.h"

namespace kv::test {
namespace {

class ShapeEditor : public LibraryEditorDrawing {
 protected:
  // The editor's script gets the editor itself; it is the canvas's owner.
  bool RunEditor(const std::function<void(CShapeEditorDlg&)>& script,
                 const std::function<void(CDialog&)>& other = {}) {
    return RunFromWindowsMenu("&Shape Editor...", kShapeEditorDialog, [&](CDialog& d) {
      editor_ = dynamic_cast<CShapeEditorDlg*>(&d);
      ASSERT_NE(editor_, nullptr);
      script(*editor_);
      editor_ = nullptr;
    }, other);
  }
  // Mouse input on the canvas at editing-list points (shape point + 32),
  // at the editor's zoom.
  CPoint OnCanvas(int x, int y) const { return editor_->ToClient(x, y); }
  void CanvasMouse(MouseAction action, MouseButton button, CPoint shape, unsigned modifiers = 0) {
    Backend().InjectMouse(*editor_->Canvas(), action, button, OnCanvas(shape.x, shape.y), modifiers, 0);
    PumpPendingMessages();
  }
  void CanvasDrag(CPoint from, CPoint to, unsigned modifiers = 0) {
    CanvasMouse(MouseAction::Move, MouseButton::None, from, modifiers);
    CanvasMouse(MouseAction::Press, MouseButton::Left, from, modifiers);
    CanvasMouse(MouseAction::Move, MouseButton::Left, {(from.x + to.x) / 2, (from.y + to.y) / 2}, modifiers);
    CanvasMouse(MouseAction::Move, MouseButton::Left, to, modifiers);
    CanvasMouse(MouseAction::Release, MouseButton::Left, to, modifiers);
  }
  void CanvasKey(int key, unsigned modifiers = 0) { PressKey(editor_->Canvas(), key, modifiers); }
  static void ChooseShape(CShapeEditorDlg& d, const std::string& name) {
    CControl* list = d.GetDlgItem(kShapeList);
    for (int i = 0; i < list->GetCount(); ++i)
      if (list->GetItemText(i) == name) {
        ClickListItem(list, i);
        return;
      }
    ADD_FAILURE() << name << " not listed";
  }
  // The rectangles of the editing list, in shape units.
  static std::vector<ShapeRect> Bounds(const CShapeEditorDlg& d) {
    std::vector<ShapeRect> r;
    for (const auto& o : d.list) r.push_back(o->bounds);
    return r;
  }
  // The canvas pixel at an editing-list point; a point off the canvas's
  // image fails the test (and reads 0) instead of reading past the image.
  std::uint32_t CanvasPixel(int x, int y) const {
    const CPoint c = OnCanvas(x, y);
    const PixelImage& image = editor_->Canvas()->BackingImage();
    if (image.Contains(c.x, c.y)) return image.Pixel(c.x, c.y);
    ADD_FAILURE() << "(" << x << ", " << y << ") lies at pixel (" << c.x << ", " << c.y << "), off the canvas's "
                  << image.Width() << " x " << image.Height() << " image";
    return 0;
  }
  ShapeLibrary* Standard() { return Libraries().shapeLibraries[0].get(); }
  static std::string FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  // A library of version 9 (names in 16 bytes) holding one shape `name`, a
  // rectangle 8 units wide.
  static void WriteVersion9Library(const std::string& path, const std::string& name) {
    std::string b;
    auto u16 = [&](int v) { b.push_back(char(v)); b.push_back(char(v >> 8)); };
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i))); };
    auto fixed = [&](std::string t, size_t n) { t.resize(n, '\0'); b += t; };
    fixed("SHP", 4);
    u32(9);
    fixed("Kirvane", 12);
    u32(0);
    u32(1);
    fixed(name, 16);
    for (uint32_t v : {0u, 0u, 8u, 8u}) u32(v);
    u32(2 + 24);
    u16(1);
    u16(kObjRectangle);
    u16(0);
    u32(16);
    for (uint32_t v : {0u, 0u, 8u, 8u}) u32(v);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << b;
  }

  CShapeEditorDlg* editor_ = nullptr;
};

TEST_F(ShapeEditor, DrawnShapeIsSavedAndPartsAreDrawnWithIt) {
  const std::string path = Standard()->path;
  std::vector<ShapeRect> drawn;
  std::uint32_t inside = 0, outside = 0;
  ASSERT_TRUE(RunEditor([&](CShapeEditorDlg& d) {
    ChooseShape(d, "Resistor");
    EXPECT_EQ(d.GetDlgItemText(kShapeNameEdit), "Resistor");
    ASSERT_FALSE(d.list.empty());
    CanvasKey('A', MOD_CONTROL);
    CanvasKey(VK_DELETE);
    EXPECT_TRUE(d.list.empty());
    EXPECT_TRUE(d.GetDlgItem(kShapeRevert)->IsWindowEnabled());
    ClickOn(d.GetDlgItem(kShapeSolid));
    ClickOn(d.GetDlgItem(ShapeToolCommand(kToolRectangle)));
    // From shape point (0, -16) to (48, 16): editing points 32 further.
    CanvasDrag({32, 16}, {80, 48});
    drawn = Bounds(d);
    inside = CanvasPixel(40, 24);
    outside = CanvasPixel(90, 30);
    ClickOn(d.GetDlgItem(kShapeClose));
  }));
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0], (ShapeRect{32, 16, 80, 48}));
  EXPECT_NE(inside, outside) << "the new rectangle is drawn filled on the canvas";
  // The shipped library is never written (the next build replaces it): the
  // user's copy holds the new shape and is the library from now on, and the
  // question names it.
  const std::string user = UserLibraryPath("Standard.shp");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Save Shape Editor changes\nfor " + user + "?", 0), 0u) << messages[0];

  EXPECT_EQ(Standard()->path, user);
  EXPECT_EQ(FileBytes(path), FileBytes((built_ / "Standard.shp").string()));
  ShapeLibrary onDisk;
  ASSERT_EQ(onDisk.Read(user, false), 0);
  Shape* saved = onDisk.FindShape("Resistor");
  ASSERT_NE(saved, nullptr);
  Shape expected;
  ShapeBuilder b;
  b.AddRect(kObjRectangle, {0, -16, 48, 16}, kObjFilled);
  b.Finish(expected);
  EXPECT_EQ(saved->data, expected.data);
  EXPECT_EQ(saved->bounds, (ShapeRect{0, -16, 48, 16}));

  // A resistor placed now is a filled box two grid units above and below its leads.
  ChooseComponent("Resistor");
  Click({10, 10});
  ASSERT_EQ(Items(kItemPart).size(), 1u);
  view_->UpdateWindow();
  const PixelImage& image = view_->BackingImage();
  const COLORREF back = DrawContext().ColorOf(view_->backColor);
  auto at = [&](int x, int y) {
    const CPoint c = At({x, y});
    return PixelImage::ToColor(image.Pixel(c.x + 1, c.y + 1));
  };
  EXPECT_NE(at(12, 9), back);
  EXPECT_NE(at(14, 10), back);
  EXPECT_EQ(at(13, 13), back);
  EXPECT_EQ(at(18, 10), back);

  // A rebuild copies the shipped files again; the start-up load still
  // finds the user's shape.
  Install("");
  while (!Libraries().shapeLibraries.empty()) RemoveShapeLibrary(0);
  LoadShapeLibraries();
  RelinkComponentShapes();
  const Shape* again = FindShape("Resistor");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->data, expected.data);
}

TEST_F(ShapeEditor, CanvasEditsAndTheirUndo) {
  std::vector<ShapeRect> afterMove, afterUndo, afterRotate, afterRotateUndo, pasted;
  std::vector<uint8_t> before;
  ASSERT_TRUE(RunEditor([&](CShapeEditorDlg& d) {
    ClickOn(d.GetDlgItem(kShapeAdd));  // named by the dialog below
    EXPECT_EQ(d.GetDlgItemText(kShapeNameEdit), "Box");
    EXPECT_TRUE(d.list.empty());
    ClickOn(d.GetDlgItem(ShapeToolCommand(kToolRectangle)));
    CanvasDrag({40, 40}, {80, 60});
    ClickOn(d.GetDlgItem(ShapeToolCommand(kToolLine)));
    CanvasDrag({40, 80}, {80, 80});
    // A click without moving adds nothing.
    CanvasMouse(MouseAction::Click, MouseButton::Left, {100, 100});
    ASSERT_EQ(d.list.size(), 2u);
    // Select the rectangle and move it by 16 units right and 8 down.
    CanvasKey(VK_SPACE);  // back to Select
    EXPECT_EQ(d.tool, kToolSelect);
    CanvasMouse(MouseAction::Click, MouseButton::Left, {60, 50});
    CanvasDrag({60, 50}, {76, 58});
    afterMove = Bounds(d);
    CanvasKey('Z', MOD_CONTROL);
    afterUndo = Bounds(d);
    CanvasKey('Z', MOD_CONTROL);
    CanvasKey('Z', MOD_CONTROL);
    // Rotate and undo.
    ClickOn(d.GetDlgItem(kShapeRotate));
    afterRotate = Bounds(d);
    CanvasKey('Z', MOD_CONTROL);
    afterRotateUndo = Bounds(d);
    // Copy, then three pastes after one press: 8 pixels apart (2 units at zoom 4).
    CanvasKey('C', MOD_CONTROL);
    CanvasMouse(MouseAction::Click, MouseButton::Left, {96, 70});
    CanvasKey('V', MOD_CONTROL);
    CanvasKey('V', MOD_CONTROL);
    CanvasKey('V', MOD_CONTROL);
    pasted = Bounds(d);
    ClickOn(d.GetDlgItem(kShapeClose));
  }, [&](CDialog& d) {
    if (d.TemplateId() == kShapeNameDialog) {
      TypeInto(d.GetDlgItem(10), "Box");
      ClickOn(d.GetDlgItem(IDOK));
    }
  }));
  ASSERT_EQ(afterMove.size(), 2u);
  EXPECT_EQ(afterMove[0], (ShapeRect{56, 48, 96, 68}));
  EXPECT_EQ(afterMove[1], (ShapeRect{40, 80, 80, 80}));
  EXPECT_EQ(afterUndo[0], (ShapeRect{40, 40, 80, 60}));
  EXPECT_EQ(afterRotate[0], (ShapeRect{50, 30, 70, 70}));
  EXPECT_EQ(afterRotateUndo[0], (ShapeRect{40, 40, 80, 60}));
  ASSERT_EQ(pasted.size(), 5u);
  EXPECT_EQ(pasted[2], (ShapeRect{96, 70, 136, 90}));
  EXPECT_EQ(pasted[3], (ShapeRect{98, 72, 138, 92}));
  EXPECT_EQ(pasted[4], (ShapeRect{100, 74, 140, 94}));
  // Saved: the new shape in the library, at the editor's origin.
  Shape* box = Standard()->FindShape("Box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->bounds, (ShapeRect{8, 8, 108, 62}));
}

TEST_F(ShapeEditor, ObjectEditorFields) {
  std::vector<ShapeRect> result;
  std::vector<std::string> listed, prompts;
  int polygonRows = 0;
  ASSERT_TRUE(RunEditor([&](CShapeEditorDlg& d) {
    ClickOn(d.GetDlgItem(kShapeAdd));
    ClickOn(d.GetDlgItem(ShapeToolCommand(kToolRectangle)));
    CanvasDrag({40, 40}, {80, 60});
    ClickOn(d.GetDlgItem(kShapeEditObjects));
    result = Bounds(d);
    (void)polygonRows;
    ClickOn(d.GetDlgItem(kShapeClose));
  }, [&](CDialog& d) {
    if (d.TemplateId() == kShapeNameDialog) {
      TypeInto(d.GetDlgItem(10), "Typed");
      ClickOn(d.GetDlgItem(IDOK));
      return;
    }
    if (d.TemplateId() == kPointCountDialog) {
      TypeInto(d.GetDlgItem(10), "20");
      ClickOn(d.GetDlgItem(IDOK));
      return;
    }
    if (d.TemplateId() != kObjectEditorDialog) return;
    // The prompt line under the mouse.
    CStatusBar* bar = nullptr;
    for (CWnd* c : d.Children())
      if (c->GetDlgCtrlID() == AFX_IDW_STATUS_BAR) bar = dynamic_cast<CStatusBar*>(c);
    if (bar) {
      for (UINT id : {23u, 25u}) {
        Backend().InjectMouse(*d.GetDlgItem(id), MouseAction::Move, MouseButton::None, {6, 5}, 0, 0);
        PumpPendingMessages();
        prompts.push_back(bar->GetPaneText(0));
      }
    }
    CControl* list = d.GetDlgItem(12211);
    for (int i = 0; i < list->GetCount(); ++i) listed.push_back(list->GetItemText(i));
    // Right edge 800 is refused, 0 as the left edge taken; letters shown as 0.
    TypeInto(d.GetDlgItem(12226), "800");
    ClickOn(d.GetDlgItem(12227));
    EXPECT_EQ(d.GetDlgItemText(12226), "80");
    TypeInto(d.GetDlgItem(12224), "0");
    TypeInto(d.GetDlgItem(12225), "abc");
    ClickOn(d.GetDlgItem(12227));
    EXPECT_EQ(d.GetDlgItemText(12225), "0");
    // A polygon of 20 points shows 8 rows.
    ClickOn(d.GetDlgItem(ShapeToolCommand(kToolClosedPolygon)));
    for (int r = 0; r < 8; ++r) polygonRows += d.GetDlgItem(12224 + 2 * UINT(r))->IsWindowVisible();
    EXPECT_EQ(d.GetDlgItemText(12224), "5");
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetItemText(1), "POLY CLOSED");
    ClickOn(d.GetDlgItem(25));  // Delete
    EXPECT_EQ(list->GetCount(), 1);
    ClickOn(d.GetDlgItem(23));
  }));
  EXPECT_EQ(listed, (std::vector<std::string>{"RECTANGLE"}));
  EXPECT_EQ(prompts, (std::vector<std::string>{"Close Object Editor.", "Deletes current object."}));
  EXPECT_EQ(polygonRows, 8);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front().rfind("Invalid number or out of bounds", 0), 0u) << messages.front();
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0], (ShapeRect{0, 40, 80, 60}));
}

// With Snap on, what is drawn lands on the 8-pixel grid at every zoom from
// 0.5 to 8 (16 shape units down to 1), a block on multiples of 8 units; the
// zoom stops at its ends, and the grid is offered from zoom 1 on.
TEST_F(ShapeEditor, SnappingAtEveryZoom) {
  struct Seen {
    double zoom;
    ShapeRect rect, block;
    bool in, out, grid;
  };
  std::vector<Seen> seen;
  bool outAtHalf = true;
  ASSERT_TRUE(RunEditor([&](CShapeEditorDlg& d) {
    ClickOn(d.GetDlgItem(kShapeAdd));
    if (!d.IsDlgButtonChecked(kShapeGridSnap)) ClickOn(d.GetDlgItem(kShapeGridSnap));
    for (int i = 0; i < 6; ++i) ClickOn(d.GetDlgItem(kShapeZoomOut));
    outAtHalf = d.GetDlgItem(kShapeZoomOut)->IsWindowEnabled();
    for (int step = 0; step < 5; ++step) {
      if (step) ClickOn(d.GetDlgItem(kShapeZoomIn));
      Seen s{d.Zoom(), {}, {}, d.GetDlgItem(kShapeZoomIn)->IsWindowEnabled(),
             d.GetDlgItem(kShapeZoomOut)->IsWindowEnabled(), d.GetDlgItem(kShapeGrid)->IsWindowEnabled()};
      ClickOn(d.GetDlgItem(ShapeToolCommand(kToolRectangle)));
      CanvasDrag({13, 11}, {29, 27});
      if (!d.list.empty()) s.rect = d.list.back()->bounds;
      ClickOn(d.GetDlgItem(ShapeToolCommand(kToolBlock)));
      CanvasDrag({13, 11}, {45, 29});
      if (!d.list.empty()) s.block = d.list.back()->bounds;
      seen.push_back(s);
    }
    ClickOn(d.GetDlgItem(kShapeClose));
  }, [&](CDialog& d) {
    if (d.TemplateId() == kShapeNameDialog) {
      TypeInto(d.GetDlgItem(10), "Snapped");
      ClickOn(d.GetDlgItem(IDOK));
    }
  }));
  EXPECT_FALSE(outAtHalf);
  ASSERT_EQ(seen.size(), 5u);
  const double zooms[] = {0.5, 1, 2, 4, 8};
  for (size_t i = 0; i < seen.size(); ++i) {
    const Seen& s = seen[i];
    SCOPED_TRACE(s.zoom);
    EXPECT_EQ(s.zoom, zooms[i]);
    EXPECT_EQ(s.in, s.zoom < 8);
    EXPECT_EQ(s.out, s.zoom > 0.5);
    EXPECT_EQ(s.grid, s.zoom >= 1);
    // Each corner on the grid of 8 pixels, the nearest to where the mouse was.
    const int unit = std::max(1, int(8 / s.zoom));
    const int pointed[4] = {13, 11, 29, 27};
    const int got[4] = {s.rect.left, s.rect.top, s.rect.right, s.rect.bottom};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(got[k] % unit, 0) << k << " " << got[k];
      EXPECT_LE(std::abs(got[k] - pointed[k]), unit / 2 + 1) << k << " " << got[k];
    }
    for (int v : {s.block.left, s.block.top}) EXPECT_EQ(v % 8, 0) << v;
    EXPECT_GT(s.block.right, s.block.left);
  }
}

// The status bar tells what the control under the mouse does, the library
// list its file, and over the canvas the editing point under the mouse.
TEST_F(ShapeEditor, StatusBarFollowsTheMouse) {
  std::vector<std::string> seen;
  ASSERT_TRUE(RunEditor([&](CShapeEditorDlg& d) {
    ASSERT_TRUE(d.statusBar.IsWindow());
    auto hover = [&](CWnd* w, CPoint p) {
      Backend().InjectMouse(*w, MouseAction::Move, MouseButton::None, p, 0, 0);
      PumpPendingMessages();
    };
    hover(d.GetDlgItem(kShapeClose), {6, 5});
    seen.push_back(d.statusBar.GetPaneText(0));
    hover(d.GetDlgItem(kShapeFileList), {6, 5});
    seen.push_back(d.statusBar.GetPaneText(0));
    hover(d.Canvas(), OnCanvas(40, 24));
    seen.push_back(d.statusBar.GetPaneText(1) + " " + d.statusBar.GetPaneText(2));
    ClickOn(d.GetDlgItem(kShapeZoomIn));
    hover(d.Canvas(), OnCanvas(40, 24));
    seen.push_back(d.statusBar.GetPaneText(1) + " " + d.statusBar.GetPaneText(2));
    ClickOn(d.GetDlgItem(kShapeClose));
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"Close Shape Editor.", "Current Shape File:" + Standard()->path,
                                            "x=40 y=24", "x=40 y=24"}));
}

// The editor closed with its Close button and opened again: it comes up
// under the pointer resting where the button was, and the pointer brought
// onto the button shows the prompt again.
TEST_F(ShapeEditor, PromptUnderThePointerAfterReopening) {
  std::vector<std::string> seen;
  for (int opening = 0; opening < 2; ++opening)
    ASSERT_TRUE(RunEditor([&](CShapeEditorDlg& d) {
      Backend().InjectMouse(*d.GetDlgItem(kShapeClose), MouseAction::Move, MouseButton::None, {6, 5}, 0, 0);
      PumpPendingMessages();
      seen.push_back(d.statusBar.GetPaneText(0));
      Backend().InjectMouse(*d.GetDlgItem(kShapeClose), MouseAction::Click, MouseButton::Left, {6, 5}, 0, 0);
      PumpPendingMessages();
    }));
  EXPECT_EQ(seen, (std::vector<std::string>{"Close Shape Editor.", "Close Shape Editor."}));
}

// Another program changes the library while the editor has it open: saving
// asks before it overwrites that file; No leaves the file as the other
// program wrote it.
TEST_F(ShapeEditor, LibraryChangedOnDiskIsOverwrittenOnlyWhenTheUserSaysSo) {
  // The first save makes the user's copy of the shipped library, the file
  // the editor has open from then on.
  ASSERT_TRUE(RunEditor([&](CShapeEditorDlg& d) {
    ChooseShape(d, "Resistor");
    ClickOn(d.GetDlgItem(ShapeToolCommand(kToolRectangle)));
    CanvasDrag({40, 40}, {80, 60});
    ClickOn(d.GetDlgItem(kShapeClose));
  }));
  const std::string path = Standard()->path;
  ASSERT_EQ(path, UserLibraryPath("Standard.shp"));
  for (int reply : {IDNO, IDYES}) {
    SCOPED_TRACE(reply == IDYES ? "Yes" : "No");
    messages.clear();
    answers = [&](const std::string& text) { return text.rfind("The file ", 0) == 0 ? reply : IDYES; };
    std::string before;
    ASSERT_TRUE(RunEditor([&](CShapeEditorDlg& d) {
      ChooseShape(d, "Resistor");
      ClickOn(d.GetDlgItem(ShapeToolCommand(kToolRectangle)));
      CanvasDrag({40, 40}, {80, 60});
      std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
      before = FileBytes(path);
      ClickOn(d.GetDlgItem(kShapeClose));
    }));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind("Save Shape Editor changes", 0), 0u) << messages[0];
    EXPECT_EQ(messages[1].rfind("The file " + path +
                                    " on the disk has been changed.\nDo you want to overwrite it with your changes ?",
                                0),
              0u)
        << messages[1];
    ShapeLibrary onDisk;
    ASSERT_EQ(onDisk.Read(path, false), 0);
    if (reply == IDNO) {
      EXPECT_EQ(FileBytes(path), before);
    } else {
      EXPECT_EQ(onDisk.FindShape("Resistor")->data, Standard()->FindShape("Resistor")->data);
      EXPECT_NE(FileBytes(path), before);
    }
  }
}

// An old library opened in the editor must be saved under a new name before
// it is used: the name of a library already loaded is asked again; a user
// who declines does not get the library.
TEST_F(ShapeEditor, OldLibraryIsSavedUnderANewNameBeforeUse) {
  const std::string folder = std::filesystem::path(Standard()->path).parent_path().string();
  WriteVersion9Library(folder + "/old/legacy.shp", "Legacy");
  WriteVersion9Library(folder + "/old/second.shp", "Second");
  std::vector<std::string> typed = {folder + "/old/legacy.shp", "Standard.shp", "legacy11.shp",
                                    folder + "/old/second.shp"};
  std::vector<std::string> titles, shown;
  int oldAsked = 0;
  answers = [&](const std::string& text) {
    if (text.rfind("An old file,", 0) == 0) return ++oldAsked == 1 ? IDOK : IDCANCEL;
    return IDYES;  // replacing the file named
  };
  std::vector<std::string> files, shapes, filesAfter;
  ASSERT_TRUE(RunEditor([&](CShapeEditorDlg& d) {
    ClickOn(d.GetDlgItem(kShapeOpenFile));
    files = Texts(d.GetDlgItem(kShapeFileList));
    shapes = Texts(d.GetDlgItem(kShapeList));
    ClickOn(d.GetDlgItem(kShapeOpenFile));
    filesAfter = Texts(d.GetDlgItem(kShapeFileList));
    ClickOn(d.GetDlgItem(kShapeClose));
  }, [&](CDialog& d) {
    auto* fd = dynamic_cast<CFileDialog*>(&d);
    if (!fd || typed.empty()) return;
    titles.push_back(fd->GetWindowText());
    shown.push_back(fd->GetDlgItemText(kFileDialogName));
    TypeInto(fd->GetDlgItem(kFileDialogName), typed.front());
    typed.erase(typed.begin());
    ClickOn(fd->GetDlgItem(IDOK));
  }));
  EXPECT_EQ(titles, (std::vector<std::string>{"Open Shape", "Save Shape File As",
                                              "File has already been loaded enter a new name", "Open Shape"}));
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[1], "legacy.SHP");
  ASSERT_GE(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("An old file,'" + folder + "/old/legacy.shp', has been loaded.\n It must be saved with "
                              "a different file name before continuing.", 0),
            0u)
      << messages[0];
  EXPECT_EQ(files, (std::vector<std::string>{"Standard.shp", "legacy11.shp"}));
  EXPECT_EQ(shapes, (std::vector<std::string>{"Legacy (not used)"}));
  EXPECT_EQ(filesAfter, files) << "the declined library is not kept";
  EXPECT_EQ(oldAsked, 2);
  ShapeLibrary converted;
  ASSERT_EQ(converted.Read(folder + "/legacy11.shp", false), 0);
  EXPECT_EQ(converted.version, 11u);
  ASSERT_EQ(converted.shapes.size(), 1u);
  EXPECT_EQ(converted.shapes[0]->name, "Legacy");
  EXPECT_EQ(converted.shapes[0]->bounds, (ShapeRect{0, 0, 8, 8}));
  ShapeLibrary standard;
  EXPECT_EQ(standard.Read(Standard()->path, false), 0) << "the loaded library's file is not written over";
  EXPECT_GT(standard.shapes.size(), 1u);
}

}  // namespace
}  // namespace kv::test
