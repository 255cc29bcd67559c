// Picture objects drawn on the schematic as a designer draws them: Picture
// chosen in the Options > Mode menu, a frame dragged (or clicked) with the
// mouse, the file named in the Picture dialog (typed, or chosen with
// Browse...), the picture then read back from the window's pixels, from the
// saved circuit file and from the circuit opened again.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/file_paths.h"
#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/pixel_image.h"
#include "schematic/picture_objects.h"
#include "ui/draw_context.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRed = 0xffff0000u, kBlue = 0xff0000ffu;

// A picture whose left half is red and right half blue.
PixelImage RedBlue() {
  PixelImage image(16, 8);
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) image.SetPixel(x, y, x < 8 ? kRed : kBlue);
  return image;
}

// The same picture as a 24-bit Windows bitmap, written byte by byte.
void WriteBmp(const PixelImage& image, const std::string& path) {
  const int w = image.Width(), h = image.Height(), row = (w * 3 + 3) & ~3;
  std::string b;
  auto u16 = [&](int v) { b += char(v & 255), b += char((v >> 8) & 255); };
  auto u32 = [&](int v) { u16(v & 0xffff), u16((v >> 16) & 0xffff); };
  b += "BM";
  u32(54 + row * h), u32(0), u32(54);
  u32(40), u32(w), u32(h), u16(1), u16(24), u32(0), u32(row * h), u32(2835), u32(2835), u32(0), u32(0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = image.Pixel(x, y);
      b += char(p & 255), b += char((p >> 8) & 255), b += char((p >> 16) & 255);
    }
    b.append(size_t(row - w * 3), '\0');
  }
  std::ofstream(path, std::ios::binary) << b;
}

class PictureObjects : public SchematicDrawing {
 protected:
  void SetUp() override {
    SchematicDrawing::SetUp();
    char first[kMaxPathText];
    GetFirstDirectory(first, sizeof first, kDirPicture);
    pictures_ = first;
    fs::create_directories(pictures_);
    ASSERT_TRUE(Backend().SaveImagePng(RedBlue(), (fs::path(pictures_) / "halves.png").string()));
    WriteBmp(RedBlue(), (fs::path(pictures_) / "halves.bmp").string());
  }
  // Options > Mode > Picture, by the keys.
  void PictureMode() {
    ChooseMenuItem('O', MenuBarPopup("&Options"), "Picture");
    ASSERT_EQ(view_->editMode, kModePicture);
  }
  // The Picture dialog worked by `user` for each one that opens.
  void WithDialog(std::function<void(CDialog&)> user) {
    SetModalRunner(DialogUser([user](CDialog& d) {
      if (d.TemplateId() == kPictureDialog) user(d);
    }));
  }
  // Types the file name and clicks OK (or Cancel).
  void NameFile(const std::string& file, bool ok = true) {
    WithDialog([file, ok](CDialog& d) {
      TypeInto(d.GetDlgItem(kPictureFileEdit), file);
      ClickOn(d.GetDlgItem(ok ? IDOK : IDCANCEL));
    });
  }
  PixelImage Shot() {
    view_->Invalidate();
    view_->UpdateWindow();
    PixelImage shot;
    EXPECT_TRUE(Backend().GrabWindowImage(*view_, shot));
    return shot;
  }
  // The picture's halves where the frame from grid a to b shows them.
  void ExpectHalves(CPoint a, CPoint b, const char* what) {
    const PixelImage shot = Shot();
    const CPoint p = At(a), q = At(b);
    const int y = (p.y + q.y) / 2;
    EXPECT_EQ(shot.Pixel(p.x + (q.x - p.x) / 4, y), kRed) << what;
    EXPECT_EQ(shot.Pixel(q.x - (q.x - p.x) / 4, y), kBlue) << what;
  }
  std::string pictures_;
};

// A frame dragged in Picture mode and a file typed in the dialog (a bare
// name found in the picture folder): the picture fills the frame, in each
// format; the circuit file keeps the name, and the circuit opened again
// draws it. Undo takes the picture away, Redo brings it back.
TEST_F(PictureObjects, ADraggedFrameShowsTheNamedPictureAndIsSaved) {
  for (const char* file : {"halves.png", "halves.bmp"}) {
    SCOPED_TRACE(file);
    const std::string empty = Saved();
    PictureMode();
    NameFile(file);
    Drag({{10, 10}, {12, 12}, {30, 20}});
    const auto objects = Items(kItemObject);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ((CRect{objects[0]->x1, objects[0]->y1, objects[0]->x2, objects[0]->y2}), (CRect{10, 10, 30, 20}));
    EXPECT_EQ(objects[0]->AttrText(kAttrFile), file);
    EXPECT_TRUE(view_->IsModified());
    ExpectHalves({10, 10}, {30, 20}, "drawn");
    const std::string saved = Saved("picture.cir");
    EXPECT_NE(saved.find("Object=Picture"), std::string::npos) << saved;
    EXPECT_NE(saved.find(std::string(",FILE,") + file), std::string::npos) << saved;
    ExpectUndoRedo(empty, saved, "Add Picture");
    // Opened again in a window of its own.
    view_->SetModified(false);
    auto* reopened = dynamic_cast<CCirFrame*>(OpenFileByKind((fs::path(folder_) / "picture.cir").string(), kDocCircuit));
    ASSERT_NE(reopened, nullptr);
    reopened->ActivateMaximized();
    PumpPendingMessages();
    CCirFrame* first = frame_;
    frame_ = reopened;
    view_ = reopened->CirView();
    ExpectHalves({10, 10}, {30, 20}, "opened again");
    frame_->Close();
    PumpPendingMessages();
    frame_ = first;
    view_ = first->CirView();
    frame_->Activate();
    frame_->ExecuteCommand(kCmdEditUndo);
    view_->SetModified(false);
  }
}

// Cancel, or OK without a file, leaves no object, no undo step and the
// circuit unmodified; a click without a drag gets a 20 by 20 frame.
TEST_F(PictureObjects, CancelOrNoFileLeavesNothingAndAClickGetsAFrame) {
  const std::string empty = Saved();
  view_->SetModified(false);
  const std::string undoBefore = view_->CurrentUndo() ? view_->CurrentUndo()->name : "";
  PictureMode();
  for (const auto& [file, ok] : {std::pair<const char*, bool>{"halves.png", false}, {"", true}}) {
    NameFile(file, ok);
    Drag({{10, 10}, {12, 12}, {30, 20}});
    EXPECT_TRUE(Items(kItemObject).empty()) << file << ok;
    EXPECT_FALSE(view_->IsModified()) << file << ok;
    EXPECT_EQ(view_->CurrentUndo() ? view_->CurrentUndo()->name : "", undoBefore) << file << ok;
    EXPECT_EQ(Saved(), empty) << file << ok;
  }
  NameFile("halves.png");
  Click({40, 10});
  const auto objects = Items(kItemObject);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ((CRect{objects[0]->x1, objects[0]->y1, objects[0]->x2, objects[0]->y2}), (CRect{40, 10, 60, 30}));
  ExpectHalves({40, 10}, {60, 30}, "clicked");
}

// Browse... opens the file dialog in the picture folder titled "Open
// Picture"; the name chosen there fills the dialog's field. A double click
// on the picture opens the dialog again with its file; a file that is no
// picture shows as a crossed frame.
TEST_F(PictureObjects, BrowseChoosesTheFileAndADoubleClickEditsIt) {
  std::string title, folder, field;
  SetModalRunner(DialogUser([&](CDialog& d) {
    if (auto* files = dynamic_cast<CFileDialog*>(&d)) {
      title = files->GetWindowText();
      folder = files->Folder();
      TypeInto(files->GetDlgItem(kFileDialogName), "halves.bmp");
      ClickOn(files->GetDlgItem(IDOK));
      return;
    }
    ClickOn(d.GetDlgItem(kPictureBrowse), {10, 6});
    field = d.GetDlgItemText(kPictureFileEdit);
    ClickOn(d.GetDlgItem(IDOK));
  }));
  PictureMode();
  Drag({{10, 10}, {12, 12}, {30, 20}});
  EXPECT_EQ(title, "Open Picture");
  EXPECT_TRUE(fs::equivalent(folder, pictures_)) << folder;
  EXPECT_EQ(fs::path(field), fs::path(pictures_) / "halves.bmp");
  ASSERT_EQ(Items(kItemObject).size(), 1u);
  ExpectHalves({10, 10}, {30, 20}, "browsed");

  // Select mode, a double click inside the picture: the dialog shows the
  // file; a text file named instead draws the crossed frame.
  std::ofstream(fs::path(pictures_) / "notes.txt") << "not a picture\n";
  std::string shown;
  WithDialog([&](CDialog& d) {
    shown = d.GetDlgItemText(kPictureFileEdit);
    TypeInto(d.GetDlgItem(kPictureFileEdit), "notes.txt");
    ClickOn(d.GetDlgItem(IDOK));
  });
  Key('E', MOD_CONTROL);
  Mouse(MouseAction::Move, MouseButton::None, {20, 15});
  Mouse(MouseAction::DoubleClick, MouseButton::Left, {20, 15});
  EXPECT_EQ(fs::path(shown), fs::path(pictures_) / "halves.bmp");
  ASSERT_EQ(Items(kItemObject).size(), 1u);
  EXPECT_EQ(Items(kItemObject)[0]->AttrText(kAttrFile), "notes.txt");
  const PixelImage shot = Shot();
  const CPoint p = At({10, 10}), q = At({30, 20});
  int dark = 0;  // pixels of the diagonal from the top-left corner
  for (int i = 1; i < 4; ++i) {
    const int x = p.x + (q.x - p.x) * i / 8, y = p.y + (q.y - p.y) * i / 8;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if ((shot.Pixel(x + dx, y + dy) & 0xffffff) == 0) {
          ++dark;
          dx = dy = 2;
        }
  }
  EXPECT_EQ(dark, 3);
  EXPECT_NE(shot.Pixel(p.x + (q.x - p.x) / 4, (p.y + q.y) / 2), kRed);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// A picture on the system clipboard (copied in another program) is pasted
// with Ctrl+V as a picture object of its size, one grid unit for eight
// pixels, its file written into the picture folder and kept in the circuit
// file; Undo takes it away. After the schematic's own Copy, Ctrl+V pastes
// the copied parts; a picture copied after that is pasted again.
TEST_F(PictureObjects, APictureOnTheClipboardIsPastedAsAPictureObject) {
  PixelImage copied(64, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) copied.SetPixel(x, y, x < 32 ? kRed : kBlue);
  auto pasteAt = [&](CPoint at) {
    Key('E', MOD_CONTROL);
    Click(at);
    Key('V', MOD_CONTROL);
  };
  const std::string empty = Saved();
  ASSERT_TRUE(Backend().SetClipboardImage(copied));
  pasteAt({10, 10});
  std::vector<SchematicItem*> objects = Items(kItemObject);
  ASSERT_EQ(objects.size(), 1u);
  const CRect frame{objects[0]->x1, objects[0]->y1, objects[0]->x2, objects[0]->y2};
  EXPECT_EQ(frame.Width(), 8);
  EXPECT_EQ(frame.Height(), 4);
  const fs::path file = fs::path(pictures_) / "Picture1.png";
  EXPECT_EQ(fs::path(objects[0]->AttrText(kAttrFile)), file);
  EXPECT_TRUE(fs::exists(file));
  ExpectHalves({frame.left, frame.top}, {frame.right, frame.bottom}, "pasted");
  const std::string saved = Saved();
  EXPECT_NE(saved.find(",FILE," + objects[0]->AttrText(kAttrFile)), std::string::npos) << saved;
  ExpectUndoRedo(empty, saved, "Paste");

  // The schematic's own copy of the picture object is newer: Ctrl+V pastes
  // that object (the same file), not a new picture file.
  Key('A', MOD_CONTROL);
  Key('C', MOD_CONTROL);
  pasteAt({40, 30});
  objects = Items(kItemObject);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]->AttrText(kAttrFile), objects[1]->AttrText(kAttrFile));
  EXPECT_FALSE(fs::exists(fs::path(pictures_) / "Picture2.png"));

  // Copied again in the other program: the picture is pasted, in a file of its own.
  ASSERT_TRUE(Backend().SetClipboardImage(copied));
  pasteAt({40, 10});
  objects = Items(kItemObject);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(fs::path(objects[0]->AttrText(kAttrFile)), fs::path(pictures_) / "Picture2.png");
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// A picture with a border of weight 10 (chosen in the dialog by keys) is
// selected once drawn: the picture keeps its colours and an outline in the
// highlight colour runs the weight and two pixels outside its frame, with
// the ground showing between it and the border. A repaint of a strip of
// the window that holds only the outline draws it again. A click elsewhere
// deselects the picture and leaves nothing of the outline; a click on the
// picture brings it back.
TEST_F(PictureObjects, ASelectedPictureIsOutlinedOutsideItsBorder) {
  PictureMode();
  WithDialog([](CDialog& d) {
    TypeInto(d.GetDlgItem(kPictureFileEdit), "halves.png");
    ClickOn(d.GetDlgItem(kPictureWeight));
    PressKey(d.GetDlgItem(kPictureWeight), VK_END);  // "10"
    PressKey(d.GetDlgItem(kPictureWeight), VK_RETURN);
    if (!d.IsEnded()) ClickOn(d.GetDlgItem(IDOK));
  });
  Drag({{10, 10}, {12, 12}, {30, 20}});
  ASSERT_EQ(Items(kItemObject).size(), 1u);
  const int weight = Items(kItemObject)[0]->style.weight;
  ASSERT_EQ(weight, 10);
  const CPoint p = At({10, 10}), q = At({30, 20});
  const int out = weight + 2;
  const uint32_t highlight = PixelImage::FromColor(DrawContext().ColorOf(view_->doc.settings.selectColour)) & 0xffffff;
  auto grab = [&] {
    PixelImage shot;
    EXPECT_TRUE(Backend().GrabWindowImage(*view_, shot));
    return shot;
  };
  // The outline's pixels along its four sides, and the highlight's pixels
  // between the border's outer edge and the outline.
  auto outline = [&](const PixelImage& shot) {
    int n = 0;
    for (int x = p.x - out; x <= q.x + out; ++x)
      n += ((shot.Pixel(x, p.y - out) & 0xffffff) == highlight) + ((shot.Pixel(x, q.y + out) & 0xffffff) == highlight);
    for (int y = p.y - out + 1; y < q.y + out; ++y)
      n += ((shot.Pixel(p.x - out, y) & 0xffffff) == highlight) + ((shot.Pixel(q.x + out, y) & 0xffffff) == highlight);
    return n;
  };
  const int whole = 2 * (q.x - p.x + 2 * out + 1) + 2 * (q.y - p.y + 2 * out - 1);
  auto between = [&](const PixelImage& shot) {
    int n = 0;
    for (int y = p.y - out - 2; y <= q.y + out + 2; ++y)
      for (int x = p.x - out - 2; x <= q.x + out + 2; ++x) {
        const bool onOutline = (x == p.x - out || x == q.x + out || y == p.y - out || y == q.y + out) &&
                               x >= p.x - out && x <= q.x + out && y >= p.y - out && y <= q.y + out;
        const bool inBorder = x >= p.x - weight / 2 && x <= q.x + weight / 2 && y >= p.y - weight / 2 &&
                              y <= q.y + weight / 2;
        if (!onOutline && !inBorder) n += (shot.Pixel(x, y) & 0xffffff) != 0xffffff;
      }
    return n;
  };
  PixelImage shot = grab();
  EXPECT_EQ(outline(shot), whole) << "selected when drawn";
  EXPECT_EQ(between(shot), 0) << "selected when drawn";
  EXPECT_EQ(shot.Pixel(p.x + (q.x - p.x) / 4, (p.y + q.y) / 2), kRed);
  EXPECT_EQ(shot.Pixel(q.x - (q.x - p.x) / 4, (p.y + q.y) / 2), kBlue);

  // The strip left of the border, the outline in it, painted again alone.
  const CRect strip{p.x - out - 3, p.y, p.x - out + 3, q.y};
  view_->InvalidateRect(&strip, true);
  view_->UpdateWindow();
  EXPECT_EQ(outline(grab()), whole) << "strip repainted";

  Key(VK_ESCAPE);
  Key('E', MOD_CONTROL);  // Select mode
  Click({50, 40});
  ASSERT_EQ(Items(kItemObject)[0]->marks & 1, 0);
  shot = grab();
  EXPECT_EQ(outline(shot), 0) << "deselected";
  EXPECT_EQ(between(shot), 0) << "deselected";

  Click({20, 15});
  ASSERT_EQ(Items(kItemObject)[0]->marks & 1, 1);
  EXPECT_EQ(outline(grab()), whole) << "selected by a click";
}

}  // namespace
}  // namespace kv::test
