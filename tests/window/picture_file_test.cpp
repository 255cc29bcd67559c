// Edit > Copy to Clipboard > Copy the Entire Window to a Picture File...
// over a schematic with a wire, chosen from the menu by keys: the file
// dialog's name decides the kind. A PNG holds the window's picture at its
// size (the size of the clipboard copy of the window), an SVG drawing holds
// the same PNG, a PDF page shows the wire; a folder that cannot be written
// is reported with the file's name.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "drawing_fixture.h"
#include "platform/pixel_image.h"
#include "ui/draw_context.h"
#include "ui/file_dialogs.h"
#include "ui/message_dialog.h"
#include "ui/printing.h"

namespace kv::test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The width and height a PNG's header gives (0, 0 when it is not one).
std::pair<int, int> PngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto word = [&](size_t at) {
    return int((unsigned char)bytes[at] << 24 | (unsigned char)bytes[at + 1] << 16 | (unsigned char)bytes[at + 2] << 8 |
               (unsigned char)bytes[at + 3]);
  };
  return {word(16), word(20)};
}

std::string Unbase64(const std::string& text) {
  std::string out;
  unsigned v = 0;
  int bits = 0;
  for (char c : text) {
    int d = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52
          : c == '+' ? 62 : c == '/' ? 63 : -1;
    if (d < 0) break;
    v = v << 6 | unsigned(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((v >> bits) & 0xff);
    }
  }
  return out;
}

class PictureFile : public SchematicDrawing {
 protected:
  // The command from the Edit menu with `path` typed in the file dialog.
  void SaveAs(const std::string& path) {
    FileDialogRunner before = SetFileDialogRunner([&](FileDialogSession& f) {
      EXPECT_FALSE(f.open);
      f.chosen = {path};
      return int(IDOK);
    });
    view_->SetFocus();
    ChooseMenuItem('E', MenuBarPopup("&Edit"), "Copy the Entire Window to a Picture File...");
    SetFileDialogRunner(before);
  }
};

TEST_F(PictureFile, PngSvgAndPdfOfTheWindow) {
  view_->AddWire(4, 4, 30, 4);
  view_->Invalidate();
  view_->UpdateWindow();
  // The clipboard copy of the window gives the picture's size.
  ChooseMenuItem('E', MenuBarPopup("&Edit"), "Copy the Visible Portion of Window in BMP Format");
  PixelImage copied;
  ASSERT_TRUE(Backend().GetClipboardImage(copied));

  const std::string png = folder_ + "/window.png", svg = folder_ + "/window.svg", pdf = folder_ + "/window.pdf";
  SaveAs(png);
  EXPECT_EQ(PngSize(ReadAll(png)), std::make_pair(copied.Width(), copied.Height()));
  SaveAs(svg);
  const std::string drawing = ReadAll(svg);
  EXPECT_NE(drawing.find("width=\"" + std::to_string(copied.Width()) + "\""), std::string::npos);
  const size_t data = drawing.find("base64,");
  ASSERT_NE(data, std::string::npos);
  EXPECT_EQ(PngSize(Unbase64(drawing.substr(data + 7))), std::make_pair(copied.Width(), copied.Height()));
  EXPECT_FALSE(std::filesystem::exists(svg + ".png~"));

  SaveAs(pdf);
  if (std::system("pdftoppm -v >/dev/null 2>&1") == 0) {
    ASSERT_EQ(std::system(("pdftoppm -singlefile -r 150 '" + pdf + "' '" + pdf + "'").c_str()), 0);
    const std::string ppm = ReadAll(pdf + ".ppm");
    // The wire's green is on the page (blended with the paper where the
    // line is thin).
    ASSERT_EQ(view_->doc.settings.wireColour, 2);
    size_t header = 0;
    for (int lines = 0; lines < 3 && header < ppm.size(); ++header)
      if (ppm[header] == '\n') ++lines;
    int found = 0;
    for (size_t i = header; i + 2 < ppm.size(); i += 3) {
      const int r = (unsigned char)ppm[i], g = (unsigned char)ppm[i + 1], b = (unsigned char)ppm[i + 2];
      found += g - r > 40 && g - b > 40;
    }
    EXPECT_GT(found, 5);
  }

  // A folder that cannot be written: the file named in the message.
  std::vector<std::string> messages;
  SetModalRunner([&](CDialog& d) {
    if (auto* m = dynamic_cast<MessageDialog*>(&d)) messages.push_back(m->Message().text ? m->Message().text : "");
    d.EndDialog(IDOK);
    return int(IDOK);
  });
  SaveAs(folder_ + "/no such folder/window.png");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("no such folder/window.png"), std::string::npos) << messages[0];
}


// The Windows metafile entries are greyed; resting the pointer on one in the
// open menu shows why, and where the window's picture can go instead.
TEST_F(PictureFile, TheMetafileEntriesAreGreyedAndSayWhy) {
  view_->SetFocus();
  CMenu* edit = MenuBarPopup("&Edit");
  ASSERT_NE(edit, nullptr);
  std::vector<int> path;
  ASSERT_TRUE(FindItem(*edit, "Copy the Entire Window in EMF Format", path));
  ASSERT_EQ(path.size(), 2u);
  // Alt+E, the arrows down to Copy to Clipboard (greyed entries are passed
  // over), Right into it.
  Key('E', MOD_ALT);
  for (int i = 0; i < path[0]; ++i)
    if (!(edit->ItemAt(i)->flags & (MF_SEPARATOR | MF_GRAYED))) Backend().InjectKey(nullptr, VK_DOWN, 0, false);
  Key(VK_RIGHT);
  CMenu* copies = edit->GetSubMenu(path[0]);
  ASSERT_NE(copies, nullptr);
  for (UINT id : {17223u, 17221u}) EXPECT_TRUE(copies->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) << id;
  EXPECT_FALSE(copies->GetMenuState(17222, MF_BYCOMMAND) & MF_GRAYED);
  CRect box;
  ASSERT_TRUE(Backend().PopupMenuRect(box));
  const int count = copies->GetMenuItemCount();
  for (int entry : {path[1], path[1] + 1}) {
    SCOPED_TRACE(entry);
    // The middle of the entry: the entries share the menu's height.
    const CPoint at{box.left + box.Width() / 3, box.top + box.Height() * (2 * entry + 1) / (2 * count)};
    Backend().InjectPopupMouse(MouseAction::Move, MouseButton::None, at);
    std::string tip;
    for (int i = 0; i < 300 && tip.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      PumpPendingMessages();
      tip = Backend().ShownToolTip();
    }
    EXPECT_EQ(tip, kNoMetafileReason);
    Backend().InjectPopupMouse(MouseAction::Move, MouseButton::None, {box.left + 2, box.top + 2});
  }
  Key(VK_ESCAPE);
  Key(VK_ESCAPE);
}

}  // namespace
}  // namespace kv::test
