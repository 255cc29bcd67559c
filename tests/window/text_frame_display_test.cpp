// A SPICE text opened as a user opens it, by File > Open (Ctrl+O) or named
// on the command line, has its window's tool bar and fills the rest of its
// maximised document window on the screen;
// and fills it again after its transient analysis was entered (Alt+1), run
// (F2) and left (F3, or the plot window closed with Ctrl+F4). What the
// screen shows over the document area is read back from the X server, and
// the main window's rectangle is the server's, with and without a window
// manager (the window_display entries).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/main_app.h"
#include "app/main_frame.h"
#include "platform/file_dialog.h"
#include "plot/analysis_window.h"
#include "real_display.h"
#include "schematic/schematic_view.h"
#include "startup_fixture.h"
#include "ui/document_frames.h"
#include "ui/text_window.h"
#include "ui/window_tool_bar.h"

namespace kv::test {
namespace {

constexpr char kDeck[] =
    "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT 1k\nC1 OUT 0 1u\n.tran 10u 5m 0 10u\n.plot tran v(out)\n.end\n";

class RealDisplayText : public StartupFixture {
 protected:
  void SetUp() override {
    if (!OnRealDisplay()) GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    StartupFixture::SetUp();
    Install("");
    InstallSchematicWindow();
    deck_ = (fs::path(folder_) / "rc.ckt").string();
    std::ofstream(deck_, std::ios::binary) << kDeck;
  }
  void TearDown() override {
    if (!OnRealDisplay()) return;
    LeaveAnalysisMode();
    StartupFixture::TearDown();
  }
  // The program started as `kirvane <commandLine>`.
  bool Start(const std::string& commandLine) {
    app_ = std::make_unique<CMainApp>(commandLine);
    app_->checkSingleInstance = false;
    if (!app_->InitInstance()) return false;
    PumpPendingMessages();
    return GetMainFrame() != nullptr;
  }
  void Key(int key, unsigned modifiers = 0) {
    GetBackend()->InjectKey(nullptr, key, modifiers, false);
    PumpPendingMessages();
  }
  // The deck's window, as File > Open (Ctrl+O) opens it: its name typed
  // into the dialog's name box, Enter.
  void OpenByCtrlO() {
    bool asked = false;
    ModalRunner before = SetModalRunner([&](CDialog& d) -> int {
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      if (dynamic_cast<CFileDialog*>(&d)) {
        asked = true;
        GetBackend()->InjectText(d.GetDlgItem(kFileDialogName), deck_);
        GetBackend()->InjectKey(d.GetDlgItem(kFileDialogName), VK_RETURN, 0, false);
        PumpPendingMessages();
      }
      return d.IsEnded() ? d.Result() : int(IDCANCEL);
    });
    Key('O', MOD_CONTROL);
    SetModalRunner(before);
    EXPECT_TRUE(asked) << "no file dialog";
  }
  CTxtDraw* Text() {
    CMDIFrame* frame = FindDocumentFrame(deck_);
    return frame ? dynamic_cast<CTxtDraw*>(frame->view) : nullptr;
  }
  // The document area of the main window, on the screen.
  CRect DocumentArea() { return ServerClientRect(GetMainFrame()->MDIClient()); }
  // What the text's view has of a maximised frame over the document area:
  // all of it but the frame's own tool bar.
  CRect ViewArea(CMDIFrame& frame) {
    CRect area = DocumentArea();
    CWindowToolBar* bar = frame.toolBar.get();
    if (!bar || !bar->IsWindow() || !bar->IsWindowVisible()) return area;
    const CPoint at = ServerClientOrigin(*bar);
    const CRect r = bar->GetWindowRect();
    if (bar->horizontal) area.top = at.y + r.Height();
    else area.left = at.x + r.Width();
    return area;
  }
  // The text fills the document area before, and after its analysis was
  // entered, run and left each way; the main window stays where the
  // server had it.
  void FillsBeforeAndAfterAnalysis() {
    CTxtDraw* text = Text();
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->frame->IsZoomed());
    // Its window's tool bar, however it was opened.
    CWindowToolBar* bar = text->frame->toolBar.get();
    ASSERT_TRUE(bar && bar->IsWindow() && bar->IsWindowVisible());
    EXPECT_TRUE(ShowsInk(bar, 100));
    const ServerWindow main = ServerWindowOf(*GetMainFrame());
    ASSERT_TRUE(main.viewable);
    const CRect area = ViewArea(*text->frame);
    EXPECT_GE(area.left, main.rect.left);
    EXPECT_GE(area.top, main.rect.top);
    EXPECT_LE(area.right, main.rect.right);
    EXPECT_LE(area.bottom, main.rect.bottom);
    EXPECT_TRUE(FillsOnScreen(&text->textEditor, area, "opened"));
    for (const bool closePlot : {false, true}) {
      SCOPED_TRACE(closePlot ? "plot window closed (Ctrl+F4)" : "F3");
      text->textEditor.SetFocus();
      Key('1', MOD_ALT);
      CG2DDraw* plot = AnalysisPlotView();
      ASSERT_NE(plot, nullptr);
      Key(VK_F2);
      if (closePlot) {
        plot->SetFocus();
        PumpPendingMessages();
        Key(VK_F4, MOD_CONTROL);
      } else {
        Key(VK_F3);
      }
      ASSERT_EQ(AnalysisPlotView(), nullptr);
      EXPECT_TRUE(text->frame->IsZoomed());
      EXPECT_EQ(ServerWindowOf(*GetMainFrame()).rect, main.rect);
      EXPECT_EQ(ViewArea(*text->frame), area);
      EXPECT_TRUE(FillsOnScreen(&text->textEditor, area, closePlot ? "after-ctrl-f4" : "after-f3"));
    }
  }

  std::string deck_;
  std::unique_ptr<CMainApp> app_;
};

TEST_F(RealDisplayText, OpenedByCtrlOFillsItsFrameAfterAnalysisMode) {
  ASSERT_TRUE(Start(""));
  OpenByCtrlO();
  FillsBeforeAndAfterAnalysis();
}

TEST_F(RealDisplayText, NamedOnTheCommandLineFillsItsFrameAfterAnalysisMode) {
  ASSERT_TRUE(Start("\"" + deck_ + "\""));
  FillsBeforeAndAfterAnalysis();
}

}  // namespace
}  // namespace kv::test
