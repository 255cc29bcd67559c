// What a real X server shows. Every kind of window that draws its own
// picture is opened as a user opens it, and the pixels the X server holds
// over its drawing area (read back from the screen, not from the window's
// own image) must be the window's picture, and that picture must hold a
// drawing. Dialogs run in the program's own modal loop, shown by the
// program itself. The group runs under Xvfb with the xcb platform (the
// window_display entry of CTest); under any other platform it is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "app/component_editor.h"
#include "app_fixture.h"
#include "filter_designer_fixture.h"
#include "filter/filter_plot.h"
#include "libraries/model_library_window.h"
#include "libraries/package_editor.h"
#include "libraries/shape_editor.h"
#include "filter/filter_sheet.h"
#include "circuit/analysis_records.h"
#include "netlist/binary_library.h"
#include "netlist/model_types.h"
#include "platform/pixel_image.h"
#include "platform/random.h"
#include "platform/tool_bar.h"
#include "plot/analysis_window.h"
#include "plot/graph3d_window.h"
#include "plot/histogram_window.h"
#include "plot/performance_window.h"
#include "plot/stepping_dialog.h"
#include "plot/watch_window.h"
#include "pdf_page.h"
#include "platform/print_dialog.h"
#include "real_display.h"
#include "run_results_fixture.h"
#include "schematic/path_window.h"
#include "ui/message_dialog.h"
#include "plot/layout_print.h"
#include "schematic/schematic_print.h"
#include "ui/print_preview.h"
#include "ui/printing.h"
#include "ui/text_print.h"
#include "ui/text_window.h"
#include "ui/draw_context.h"
#include "ui/window_tool_bar.h"

namespace kv::test {
namespace {

constexpr char kRcDeck[] =
    "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT 1k\nC1 OUT 0 1u\n.tran 10u 5m 0 10u\n.plot tran v(out)\n.end\n";
// The same with a toleranced resistor, for Monte Carlo runs.
constexpr char kTolerancedRcDeck[] =
    "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT RMOD 1k\nC1 OUT 0 1u\n"
    ".MODEL RMOD RES(R=1 LOT=10%)\n.tran 50u 6m 0 50u\n.plot tran v(out)\n.end\n";

class RealDisplay : public RunResults {
 protected:
  void SetUp() override {
    if (!OnRealDisplay()) GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    RunResults::SetUp();
    ASSERT_TRUE(later_.CreateWindowObj("CLater", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 5));
  }
  void TearDown() override {
    if (!OnRealDisplay()) return;
    if (later_.IsWindow()) later_.DestroyWindow();
    RunResults::TearDown();
  }
  void BeforeStart() override {
    // The filter designer's stage templates and value lists.
    for (const char* name : kFilterDesignerFiles)
      fs::copy_file(built_ / name, fs::path(folder_) / name, fs::copy_options::overwrite_existing);
  }

  // Every shown window under `root` that draws its own picture shows it
  // (the toolkit's own controls and frames aside).
  void EveryDrawnWindowShows(CWnd& root) {
    static const char* const kToolkitClasses[] = {
        "#dialog", "#modeless", "#sheet", "#childsheet", "#page", "tooltips_class32", "MDIClient",
        "ToolbarWindow32", "StatusBar", "Button", "Edit", "Static", "ComboBox", "ListBox", "CheckListBox",
        "SysTabControl32", "SysListView32", "msctls_updown32", "ScrollBar", "msctls_progress32"};
    for (CWnd* c : root.Children()) {
      if (!c->IsWindowVisible()) continue;
      bool toolkit = false;
      for (const char* cls : kToolkitClasses) toolkit = toolkit || c->ClassName() == cls;
      if (!toolkit && !c->GetClientRect().IsRectEmpty()) {
        EXPECT_TRUE(ShowsItsPicture(c, 1)) << c->ClassName();
      }
      EveryDrawnWindowShows(*c);
    }
  }

  // Each shown button of a bar shows its own picture on the screen (the
  // picture's pixels found within the button). The buttons whose picture
  // is missing, by command.
  std::vector<UINT> ButtonsWithoutPicture(CToolBar& bar) {
    std::vector<UINT> missing;
    const PixelImage strip = ShownToolImage(bar.Images());
    const CSize size = bar.ImageSize();
    for (int i = 0; i < bar.GetCount(); ++i) {
      const CToolBar::Button& b = bar.GetButton(i);
      const CRect r = bar.GetItemRect(i);
      if ((b.style & TBBS_SEPARATOR) || r.IsRectEmpty()) continue;
      PixelImage picture(size.cx, size.cy);
      for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) picture.SetPixel(x, y, strip.Pixel(b.image * size.cx + x, y));
      auto shows = [&](const PixelImage& shot, const CRect&) {
        for (int oy = 0; oy + size.cy <= shot.Height(); ++oy)
          for (int ox = 0; ox + size.cx <= shot.Width(); ++ox) {
            bool same = true;
            for (int y = 0; y < size.cy && same; ++y)
              for (int x = 0; x < size.cx && same; ++x)
                same = (shot.Pixel(ox + x, oy + y) & 0xffffffu) == (picture.Pixel(x, y) & 0xffffffu);
            if (same) return true;
          }
        return false;
      };
      auto button = [&] {
        const CPoint at = ServerClientOrigin(bar);
        return CRect{at.x + r.left, at.y + r.top, at.x + r.right, at.y + r.bottom};
      };
      if (!shows(ScreenUntil(button, shows, "button"), {})) missing.push_back(b.id);
    }
    return missing;
  }

  // The pictures of the documentation are taken from the X server by the
  // same runs: into KV_SCREENSHOT_DIR, when that is set, the whole screen
  // or the window given.
  void SaveForDocs(const std::string& name, CWnd* window = nullptr) {
    const char* folder = std::getenv("KV_SCREENSHOT_DIR");
    if (!folder) return;
    const CRect area = window ? ServerClientRect(*window) : Backend().ScreenRect();
    PixelImage shot;
    Backend().ProcessPendingEvents();
    EXPECT_TRUE(Backend().GrabScreenImage(area, shot) && Backend().SaveImagePng(shot, std::string(folder) + "/" + name));
  }

  // The dialog `isIt` picks runs in the program's own modal loop; once it
  // runs, `look` is handed it, and then it is closed. Message boxes are
  // answered OK, other dialogs cancelled. `open` is what the user does to
  // open it.
  void InModalLoop(const std::function<bool(CDialog&)>& isIt, const std::function<void(CDialog&)>& look,
                   const std::function<void()>& open) {
    bool ran = false;
    std::string others;  // the dialogs that came instead, for the failure
    ModalRunner before = SetModalRunner([&](CDialog& d) -> int {
      if (ran || !isIt(d)) {
        others += " " + std::to_string(d.TemplateId()) + " \"" + d.GetWindowText() + "\"";
        d.EndDialog(dynamic_cast<MessageDialog*>(&d) ? IDOK : IDCANCEL);
        return d.Result();
      }
      ran = true;
      later_.action = [&] {
        look(d);
        if (!d.IsEnded()) d.EndDialog(IDCANCEL);
      };
      later_.SetTimer(1, 10);
      return RunModalDefault(d);
    });
    open();
    PumpPendingMessages();
    SetModalRunner(before);
    EXPECT_TRUE(ran) << "came instead:" << others << "; the focus in: "
                     << (CWnd::GetFocus() ? CWnd::GetFocus()->ClassName() : std::string("none")) << "; "
                     << ServerFocusReport();
  }
  template <class Dialog>
  static bool Is(CDialog& d) {
    return dynamic_cast<Dialog*>(&d) != nullptr;
  }

  // The program's own event loop runs, as it runs while the user works
  // (none of the tests' own handling of events between steps); `step` is
  // called from it every 10 ms until it returns true, at most `seconds`.
  // False when it never did.
  bool InProgramLoop(const std::function<bool()>& step, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool done = false;
    later_.action = [&] {
      if (!done) done = step();
      if (!done && std::chrono::steady_clock::now() < deadline) later_.SetTimer(1, 10);
      else Backend().QuitEventLoop(0);
    };
    later_.SetTimer(1, 10);
    Backend().RunEventLoop();
    later_.action = nullptr;
    return done;
  }

  // A stimulus driving an AND gate, opened from its file.
  CCirDraw* OpenGate() {
    const std::string text =
        ".MODEL IO_STD UIO (DRVH=96 DRVL=104)\r\n.MODEL D_74_GATE UGATE (TPLHTY=11N TPHLTY=7N)\r\n";
    const std::string circuit =
        "[Main]\nFileType=CIR\nVersion=7.00\nProgram=Kirvane\n\n[Circuit]\nDigital Path Color=10\n\n"
        "[Comp]\nName=STIM1\nGrid=4,10\nRot=0\n\n"
        "[Attr]\nONV=20,8,PART,S1\nStyle=8192\n\n[Attr]\nONV=0,0,FORMAT,1\nStyle=0\n\n"
        "[Attr]\nONV=0,0,COMMAND,0ns 1\nStyle=0\n\n[Attr]\nONV=0,0,I/O MODEL,IO_STD\nStyle=0\n\n"
        "[Comp]\nName=AND\nGrid=20,10\nRot=0\n\n"
        "[Attr]\nONV=20,8,PART,U1\nStyle=8192\n\n[Attr]\nONV=0,0,TIMING MODEL,D_74_GATE\nStyle=0\n\n"
        "[Attr]\nONV=0,0,I/O MODEL,IO_STD\nStyle=0\n\n"
        "[Comp]\nName=Digital LED\nGrid=30,11\nRot=0\n\n"
        "[Wire]\nGrids=10,10,20,10\n\n[Wire]\nGrids=26,11,30,11\n\n"
        "[Flag]\nText=A\nGrid=10,10\n\n[Flag]\nText=A\nGrid=20,12\n\n"
        "[Text Area]\nLen=" + std::to_string(text.size()) + "\n" + text + "\n";
    return Open("gate.cir", circuit);
  }

  // A deck opened and its transient analysis entered (Alt+1).
  CG2DDraw* EnterTransient(const std::string& name, const std::string& deck) {
    if (!OpenDeck(name, deck)) return nullptr;
    Key('1', MOD_ALT);
    return AnalysisPlotView();
  }

  // The toleranced deck's transient analysis entered and run as a user does:
  // Monte Carlo > Options: On, Gaussian, 20 runs; F2.
  CG2DDraw* RunMonteCarlo() {
    CG2DDraw* plot = EnterTransient("rcmc.ckt", kTolerancedRcDeck);
    if (!plot) return nullptr;
    ModalRunner before = SetModalRunner(DialogUser([&](CDialog& d) {
      ClickOn(d.GetDlgItem(17153));
      ClickOn(d.GetDlgItem(17147));
      TypeInto(d.GetDlgItem(17146), "20");
      ClickOn(d.GetDlgItem(IDOK));
    }));
    plot->SetFocus();
    Key('M', MOD_ALT);
    Key('O');
    SetModalRunner(before);
    SeedRandom(11);
    plot->SetFocus();
    Key(VK_F2);
    return plot->runCount > 1 ? plot : nullptr;
  }

  // The deck's transient analysis entered (Alt+1) and run (F2).
  CG2DDraw* RunDeck() {
    CG2DDraw* plot = EnterTransient("rc.ckt", kRcDeck);
    if (plot) Key(VK_F2);
    return plot;
  }
  void PrintPreview() { ChooseMenuItem('F', MenuBarPopup("&File"), "Print Pre&view..."); }
  // File > Print Preview... of the window in front: its sheet shows the
  // page drawn.
  void PreviewShows(int ink = 200) {
    InModalLoop(Is<CPrintPreviewDlg>, [&](CDialog& d) { EXPECT_TRUE(ShowsItsPicture(PreviewSheet(d), ink)); },
                [&] { PrintPreview(); });
  }
  CWnd* PreviewSheet(CDialog& d) { return d.GetDescendantWindow(kPreviewFrame); }

  // The schematic preview's Print button, the print dialog answered with a
  // PDF file: on the printable area of the first page (the paper set up,
  // its 1-inch margins, 98 % of the rest) the drawing stands where the
  // preview shows it on its sheet, as fractions of the sheet's width and
  // height.
  void PrintsWhereThePreviewShows(CDialog& preview) {
    if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "poppler-utils are not installed";
    // The sheet's frame is the outermost ink in the preview's page; the
    // drawing is the ink inside its lines.
    CWnd* page = PreviewSheet(preview);
    PixelImage shot;
    ASSERT_TRUE(Backend().GrabScreenImage(ServerClientRect(*page), shot));
    auto white = [](std::uint32_t p) { return (p & 0xffffffu) == 0xffffffu; };
    auto inkBox = [&](const CRect& within) {
      CRect box{within.right, within.bottom, within.left, within.top};
      for (int y = within.top; y < within.bottom; ++y)
        for (int x = within.left; x < within.right; ++x)
          if (!white(shot.Pixel(x, y))) {
            box.left = std::min(box.left, x), box.right = std::max(box.right, x + 1);
            box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y + 1);
          }
      return box;
    };
    // The page's own edge (one pixel filled by the frame's border) left out.
    const CRect sheet = inkBox(CRect{2, 2, shot.Width() - 2, shot.Height() - 2});
    ASSERT_GT(sheet.Width(), 100);
    const CRect shown = inkBox(CRect{sheet.left + 2, sheet.top + 2, sheet.right - 2, sheet.bottom - 2});
    ASSERT_GT(shown.Width(), 20);

    // The print dialog runs in its own modal loop over the preview's.
    const std::string pdf = (fs::path(folder_) / "rc-sheet.pdf").string();
    Later answer;
    ASSERT_TRUE(answer.CreateWindowObj("CLater", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 7));
    bool asked = false;
    const ModalRunner before = SetModalRunner([&](CDialog& d) -> int {
      if (asked || !dynamic_cast<CPrintDialog*>(&d)) {
        ADD_FAILURE() << "came instead: " << d.TemplateId() << " \"" << d.GetWindowText() << "\"";
        d.EndDialog(IDCANCEL);
        return d.Result();
      }
      asked = true;
      answer.action = [&] {
        TypeInto(d.GetDlgItem(kPrintFile), pdf);
        ClickOn(d.GetDlgItem(IDOK));
        if (!d.IsEnded()) d.EndDialog(IDCANCEL);
      };
      answer.SetTimer(1, 10);
      return RunModalDefault(d);
    });
    ClickOn(preview.GetDlgItem(kPreviewPrint));
    SetModalRunner(before);
    answer.DestroyWindow();
    ASSERT_TRUE(asked) << "no print dialog";
    constexpr int kDpi = 60;
    int w = 0, h = 0;
    const std::vector<Rgb> printed = RenderPage(pdf, kDpi, w, h);
    ASSERT_FALSE(printed.empty()) << pdf;
    // Letter in landscape, as set up.
    EXPECT_EQ(w, 11 * kDpi);
    EXPECT_EQ(h, 85 * kDpi / 10);
    CRect ink{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Rgb& p = printed[size_t(y) * size_t(w) + size_t(x)];
        if (p.r + p.g + p.b >= 3 * 250) continue;
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x + 1);
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y + 1);
      }
    ASSERT_GT(ink.Width(), 20);
    const double areaLeft = kDpi, areaTop = kDpi, areaWidth = 0.98 * 9 * kDpi, areaHeight = 0.98 * 6.5 * kDpi;
    struct Edge {
      const char* name;
      double onPaper, inPreview;
    };
    const Edge edges[] = {
        {"left", (ink.left - areaLeft) / areaWidth, double(shown.left - sheet.left) / sheet.Width()},
        {"right", (ink.right - areaLeft) / areaWidth, double(shown.right - sheet.left) / sheet.Width()},
        {"top", (ink.top - areaTop) / areaHeight, double(shown.top - sheet.top) / sheet.Height()},
        {"bottom", (ink.bottom - areaTop) / areaHeight, double(shown.bottom - sheet.top) / sheet.Height()},
    };
    // Text drawn at the preview's size may be a little narrower than on paper.
    for (const Edge& e : edges) EXPECT_NEAR(e.onPaper, e.inPreview, 0.03) << e.name;
  }

  Later later_;
};

// The RC example as File > Open opens it; its print preview; its Properties
// sheet (F10).
TEST_F(RealDisplay, SchematicPreviewAndProperties) {
  std::ifstream example(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", std::ios::binary);
  CCirDraw* v = Open("schematic_rc.cir", std::string(std::istreambuf_iterator<char>(example), {}));
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(ShowsItsPicture(v, 500));
  SaveForDocs("schematic-window.png");
  PreviewShows();
  InModalLoop(Is<CPropertySheet>,
              [&](CDialog& d) {
                EveryDrawnWindowShows(d);
                SaveForDocs("property-sheet.png", &d);
              },
              [&] {
                v->SetFocus();
                Key(VK_F10);
              });
}

TEST_F(RealDisplay, SpiceTextAndItsPrintPreview) {
  CTxtDraw* text = OpenDeck("rc.ckt", kRcDeck);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(ShowsItsPicture(&text->textEditor));
  SaveForDocs("spice-text-window.png");
  PreviewShows();
}

TEST_F(RealDisplay, AnalysisPlotAndItsPagePreview) {
  CG2DDraw* plot = RunDeck();
  ASSERT_NE(plot, nullptr);
  EXPECT_TRUE(ShowsItsPicture(plot, 1000, {AnalysisLimitsDialog()}));
  SaveForDocs("transient_plot_window.png");
  plot->SetFocus();
  PreviewShows();
}

TEST_F(RealDisplay, ComponentEditorTreeAndViews) {
  InModalLoop(
      [](CDialog& d) { return d.TemplateId() == kComponentEditorDialog; },
      [&](CDialog& d) {
        EXPECT_TRUE(ShowsItsPicture(d.GetDlgItem(kCeTree), 500));
        for (UINT v = 0; v < 3; ++v) EXPECT_TRUE(ShowsItsPicture(d.GetDescendantWindow(kCeTextView + v), 50)) << v;
        EveryDrawnWindowShows(d);
      },
      [&] { ChooseMenuItem('W', MenuBarPopup("&Windows"), "Component Editor..."); });
}

TEST_F(RealDisplay, FilterDesignerPictureAndPlot) {
  InModalLoop(
      Is<CFilterSheet>,
      [&](CDialog& d) {
        auto& sheet = static_cast<CFilterSheet&>(d);
        EXPECT_TRUE(ShowsItsPicture(&sheet.designPage.picture));
        ClickOn(sheet.GetDlgItem(kFilterPlotButton), {4, 4});
        CFilterPlotDlg* plot = sheet.OpenPlotWindow();
        ASSERT_NE(plot, nullptr);
        EXPECT_TRUE(ShowsItsPicture(&plot->plot, 1000));
        // Made smaller by its frame and closed by its close box, it opens
        // again at that size, where it stood.
        const CRect first = ServerWindowOf(*plot).rect;
        const CSize smaller{first.Width() * 3 / 4, first.Height() * 2 / 3};
        ASSERT_TRUE(ResizeOnServer(*plot, smaller.cx, smaller.cy));
        CRect resized;
        EXPECT_TRUE(WaitUntil([&] {
          resized = ServerWindowOf(*plot).rect;
          return plot->GetWindowRect().Width() == smaller.cx && resized.Width() == smaller.cx &&
                 resized.Height() == smaller.cy;
        })) << ::testing::PrintToString(resized);
        plot->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
        PumpPendingMessages();
        ASSERT_EQ(sheet.OpenPlotWindow(), nullptr);
        ClickOn(sheet.GetDlgItem(kFilterPlotButton), {4, 4});
        plot = sheet.OpenPlotWindow();
        ASSERT_NE(plot, nullptr);
        CRect again;
        EXPECT_TRUE(WaitUntil([&] {
          again = ServerWindowOf(*plot).rect;
          return again == resized;
        })) << "again at " << ::testing::PrintToString(again) << ", closed at " << ::testing::PrintToString(resized);
        EXPECT_TRUE(ShowsItsPicture(&plot->plot, 1000));
      },
      [&] { ChooseMenuItem('D', MenuBarPopup("&Design"), "&Active Filters..."); });
}

// File > Print Preview of a SPICE text, of a schematic, and in analysis
// mode of the analysis windows' sheet. As the X server shows each dialog,
// framed by a window manager or not, as it opens and once the user has
// made it smaller by its frame: the page lies within the dialog's window
// and shows its picture there, and every button, check box, list and text
// beside it shows whole, as the toolkit draws it.
TEST_F(RealDisplay, PreviewPagesLeaveTheirControlsWhole) {
  struct Case {
    const char* name;
    UINT templateId;
    std::function<bool()> open;  // the window whose preview is asked for, in front
    std::function<void(CDialog&)> then;  // what is checked last, with the dialog open
  };
  const Case cases[] = {
      {"SPICE text", kTextPreviewTemplate,
       [&] {
         CTxtDraw* text = OpenDeck("rc.ckt", kRcDeck);
         if (text) text->textEditor.SetFocus();
         return text != nullptr;
       },
       nullptr},
      {"schematic", kSchematicPreviewTemplate,
       [&] {
         std::ifstream example(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", std::ios::binary);
         CCirDraw* v = Open("schematic_rc.cir", std::string(std::istreambuf_iterator<char>(example), {}));
         if (v) v->SetFocus();
         return v != nullptr;
       },
       [&](CDialog& d) { PrintsWhereThePreviewShows(d); }},
      {"analysis windows", kLayoutPreviewTemplate,
       [&] {
         CG2DDraw* plot = RunDeck();
         if (plot) plot->SetFocus();
         return plot != nullptr;
       },
       nullptr},
  };
  const bool managed = WindowManagerRuns();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.open());
    InModalLoop([&](CDialog& d) { return d.TemplateId() == c.templateId; },
                [&](CDialog& d) {
                  CWnd* page = PreviewSheet(d);
                  ASSERT_NE(page, nullptr);
                  // Shown, and framed when a window manager runs.
                  ASSERT_TRUE(WaitUntil([&] {
                    const ServerWindow own = ServerWindowOf(d);
                    return own.viewable && (!managed || ServerFrameOf(d).id != own.id);
                  }));
                  auto whole = [&] {
                    CRect window, shown;
                    EXPECT_TRUE(WaitUntil([&] {
                      window = ServerWindowOf(d).rect;
                      shown = ServerClientRect(*page);
                      return shown.left >= window.left && shown.top >= window.top && shown.right <= window.right &&
                             shown.bottom <= window.bottom;
                    })) << "the page at " << ::testing::PrintToString(shown) << ", the dialog's window at "
                        << ::testing::PrintToString(window);
                    for (CWnd* control : d.Children()) {
                      const bool groupBox =
                          control->ClassName() == "Button" && (control->GetStyle() & 0xF) == BS_GROUPBOX;
                      if (control != page && control->IsWindowVisible() && !groupBox) {
                        EXPECT_TRUE(ShowsAsDrawn(control));
                      }
                    }
                    EXPECT_TRUE(ShowsItsPicture(page, 200));
                  };
                  {
                    SCOPED_TRACE("as opened");
                    whole();
                  }
                  SCOPED_TRACE("made smaller by its frame");
                  const CRect opened = ServerWindowOf(d).rect;
                  const int width = opened.Width() - 100, height = opened.Height() - 300;
                  ASSERT_TRUE(ResizeOnServer(d, width, height));
                  ASSERT_TRUE(WaitUntil([&] {
                    const CRect r = ServerWindowOf(d).rect;
                    return r.Width() == width && r.Height() == height && d.GetClientRect().Height() == height;
                  })) << ::testing::PrintToString(ServerWindowOf(d).rect);
                  whole();
                  if (c.then) c.then(d);
                },
                [&] { PrintPreview(); });
    LeaveAnalysisMode();
  }
}

// The plot's numeric output (F5) and the Watch window (Ctrl+W).
TEST_F(RealDisplay, NumericOutputAndWatch) {
  CG2DDraw* plot = RunDeck();
  ASSERT_NE(plot, nullptr);
  plot->SetFocus();
  Key(VK_F5);
  auto* output = dynamic_cast<CTxtDraw*>(GetActiveDocumentView());
  ASSERT_NE(output, nullptr);
  EXPECT_NE(static_cast<CDraw*>(output), static_cast<CDraw*>(plot));
  EXPECT_TRUE(ShowsItsPicture(&output->textEditor, 500, {AnalysisLimitsDialog()}));
  output->SetFocus();
  PreviewShows();
  plot->SetFocus();
  Key('W', MOD_CONTROL);
  ASSERT_NE(WatchWindow(), nullptr);
  EXPECT_TRUE(ShowsInk(&WatchWindow()->WatchView()->list, 50));
}

TEST_F(RealDisplay, ShapeEditorCanvas) {
  InModalLoop(
      [](CDialog& d) { return d.TemplateId() == kShapeEditorDialog; },
      [&](CDialog& d) {
        EXPECT_TRUE(ShowsItsPicture(static_cast<CShapeEditorDlg&>(d).Canvas(), 100));
        EveryDrawnWindowShows(d);
      },
      [&] { ChooseMenuItem('W', MenuBarPopup("&Windows"), "&Shape Editor..."); });
}

TEST_F(RealDisplay, PackageEditor) {
  InModalLoop([](CDialog& d) { return d.TemplateId() == kPackageEditorDialog; },
              [&](CDialog& d) { EveryDrawnWindowShows(d); },
              [&] { ChooseMenuItem('W', MenuBarPopup("&Windows"), "&Package Editor..."); });
}

// R1 and C1 of the RC stepped (F11) and the transient run; a performance
// plot and a 3D plot of the rise time added from the Windows menu.
TEST_F(RealDisplay, PerformanceAnd3DPlots) {
  ASSERT_NE(OpenDeck("rc.ckt", kRcDeck), nullptr);
  Key('1', MOD_ALT);
  CG2DDraw* plot = AnalysisPlotView();
  ASSERT_NE(plot, nullptr);
  auto type = [](CDialog& page, UINT id, const std::string& text) {
    TypeInto(page.GetDlgItem(id), text);
    PressKey(page.GetDlgItem(id), VK_TAB);
  };
  ModalRunner before = SetModalRunner(DialogUser([&](CDialog& d) {
    auto* s = dynamic_cast<CSteppingDlg*>(&d);
    if (!s) return;
    type(s->page, 18101, "R1");
    ClickOn(s->page.GetDlgItem(18106));  // linear
    type(s->page, 18103, "1k");
    type(s->page, 18104, "3k");
    type(s->page, 18105, "1k");
    ClickOn(s->page.GetDlgItem(18113));  // Step It
    CControl* tabs = s->GetDlgItem(18117);
    tabs->SetFocus();
    PressKey(tabs, VK_RIGHT);
    type(s->page, 18101, "C1");
    ClickOn(s->page.GetDlgItem(18108));  // list
    type(s->page, 18103, "1u,2u");
    ClickOn(s->page.GetDlgItem(18113));
    ClickOn(s->GetDlgItem(IDOK));
  }));
  plot->SetFocus();
  Key(VK_F11);
  Key(VK_F2);
  ASSERT_EQ(plot->runCount, 6);
  // The sheet of a new plot: the rise time typed (a 3D plot first takes
  // "Performance"), OK.
  auto sheet = [&](bool threeD) {
    SetModalRunner(DialogUser([&, threeD](CDialog& d) {
      auto* s = dynamic_cast<CPropertySheet*>(&d);
      if (!s) return;
      if (threeD) ClickOn(s->GetPage(0)->GetDlgItem(6400));
      type(*s->GetPage(0), 20556, "Rise_Time(V(OUT),1,1,0.1,0.9)");
      ClickOn(d.GetDlgItem(IDOK));
    }));
  };
  sheet(false);
  plot->SetFocus();
  Key('W', MOD_ALT);
  Key('P');
  Key('A');
  ASSERT_EQ(PerformanceWindows().size(), 1u);
  EXPECT_TRUE(ShowsItsPicture(PerformanceWindows()[0]->View(), 500, {AnalysisLimitsDialog()}));
  PerformanceWindows()[0]->View()->SetFocus();
  PreviewShows();
  sheet(true);
  plot->SetFocus();
  Key('W', MOD_ALT);
  Key('3');
  Key('A');
  ASSERT_EQ(Graph3DWindows().size(), 1u);
  EXPECT_TRUE(ShowsItsPicture(Graph3DWindows()[0]->View(), 500, {AnalysisLimitsDialog()}));
  Graph3DWindows()[0]->View()->SetFocus();
  PreviewShows();
  SetModalRunner(before);
}

// A Monte Carlo run of 20 cases of a toleranced resistor; Windows > Monte
// Carlo > Add Histogram... with the rise time typed.
TEST_F(RealDisplay, Histogram) {
  CG2DDraw* plot = RunMonteCarlo();
  ASSERT_NE(plot, nullptr);
  ModalRunner before = SetModalRunner(DialogUser([&](CDialog& d) {
    auto* s = dynamic_cast<CPropertySheet*>(&d);
    if (!s) return;
    TypeInto(s->GetPage(0)->GetDlgItem(20556), "Rise_Time(V(OUT),1,1,0.1,0.9)");
    PressKey(s->GetPage(0)->GetDlgItem(20556), VK_TAB);
    ClickOn(d.GetDlgItem(IDOK));
  }));
  plot->SetFocus();
  Key('W', MOD_ALT);
  Key('M');
  Key('A');
  SetModalRunner(before);
  ASSERT_EQ(HistogramWindows().size(), 1u);
  EXPECT_TRUE(ShowsItsPicture(HistogramWindows()[0]->View(), 500, {AnalysisLimitsDialog()}));
  HistogramWindows()[0]->View()->SetFocus();
  PreviewShows();
}

// A Monte Carlo run; the plot printed alone first. Then with a histogram
// window open, each window chosen in the Windows menu by its entry and
// printed, with File > Print or with Ctrl+P at once (the keys go with the
// window chosen): the page shows that window alone, the same page whatever
// was open or printed before (only the plot's clock may differ).
TEST_F(RealDisplay, PrintsTheWindowChosenInTheWindowsMenu) {
  if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "poppler-utils are not installed";
  CG2DDraw* plot = RunMonteCarlo();
  ASSERT_NE(plot, nullptr);
  // Each print dialog answered with a file of its own; the pages rendered.
  std::vector<std::vector<Rgb>> pages;
  ModalRunner before = SetModalRunner(DialogUser([&](CDialog& d) {
    if (dynamic_cast<CPropertySheet*>(&d)) {
      auto& sheet = static_cast<CPropertySheet&>(d);
      TypeInto(sheet.GetPage(0)->GetDlgItem(20556), "Rise_Time(V(OUT),1,1,0.1,0.9)");
      PressKey(sheet.GetPage(0)->GetDlgItem(20556), VK_TAB);
    } else if (dynamic_cast<CPrintDialog*>(&d)) {
      TypeInto(d.GetDlgItem(kPrintFile), (fs::path(folder_) / ("page" + std::to_string(pages.size()) + ".pdf")).string());
    } else {
      return;
    }
    ClickOn(d.GetDlgItem(IDOK));
  }));
  const auto printed = [&](size_t before) {
    if (pages.size() > before) return true;  // rendered already
    const std::string pdf = (fs::path(folder_) / ("page" + std::to_string(pages.size()) + ".pdf")).string();
    if (!fs::exists(pdf)) return false;
    int w = 0, h = 0;
    pages.push_back(RenderPage(pdf, 60, w, h));
    return !pages.back().empty();
  };
  plot->SetFocus();
  Key('P', MOD_CONTROL);
  ASSERT_TRUE(printed(0)) << "the plot alone";
  const std::vector<Rgb> plotAlone = pages[0];

  // Windows > Monte Carlo > Add Histogram..., the rise time typed.
  plot->SetFocus();
  Key('W', MOD_ALT);
  Key('M');
  Key('A');
  ASSERT_EQ(HistogramWindows().size(), 1u);
  CMCFrame* histogram = HistogramWindows()[0];
  ASSERT_TRUE(ShowsItsPicture(histogram->View(), 500, {AnalysisLimitsDialog()}));
  // The window's entry in the Windows menu, by its number and title.
  auto choose = [&](CMDIFrame* frame) {
    int number = 0;
    for (platform::CMDIChildWnd* child : GetMainFrame()->ChildrenInZOrder()) {
      if (!child->IsWindowVisible()) continue;
      ++number;
      if (child == frame) break;
    }
    ChooseMenuItem('W', MenuBarPopup("&Windows"), "&" + std::to_string(number) + " " + frame->GetWindowText());
    EXPECT_TRUE(WaitUntil([&] { return GetMainFrame()->MDIGetActive() == frame; })) << number;
  };
  // The share of the pixels of two pages that differ.
  auto differing = [](const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
    if (a.size() != b.size() || a.empty()) return 1.0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
      n += std::abs(a[i].r - b[i].r) + std::abs(a[i].g - b[i].g) + std::abs(a[i].b - b[i].b) > 60;
    return double(n) / double(a.size());
  };
  struct Step {
    const char* what;
    bool histogramChosen, withMenu;
  };
  const Step steps[] = {{"the plot, File > Print", false, true},
                        {"the histogram, Ctrl+P", true, false},
                        {"the plot again, Ctrl+P", false, false},
                        {"the histogram again, File > Print", true, true}};
  std::vector<Rgb> histogramAlone;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const size_t count = pages.size();
    choose(step.histogramChosen ? static_cast<CMDIFrame*>(histogram) : plot->frame);
    if (step.withMenu) ChooseMenuItem('F', MenuBarPopup("&File"), "&Print...\tCtrl+P");
    else Key('P', MOD_CONTROL);
    ASSERT_TRUE(printed(count)) << "nothing printed";
    const std::vector<Rgb>& page = pages.back();
    if (!step.histogramChosen) {
      EXPECT_LT(differing(page, plotAlone), 0.005);
    } else if (histogramAlone.empty()) {
      histogramAlone = page;
      EXPECT_GT(differing(page, plotAlone), 0.02) << "the plot came out";
    } else {
      EXPECT_LT(differing(page, histogramAlone), 0.005);
    }
  }
  SetModalRunner(before);
}

// An AC run's curve as a polar chart, then a Smith chart: the chart icon
// of the Limits window's row clicked, F2.
TEST_F(RealDisplay, PolarAndSmithCharts) {
  ASSERT_NE(OpenDeck("rcac.ckt", "rc ac\nV1 1 0 AC 1\nR1 1 OUT 1k\nC1 OUT 0 1u\n.ac dec 20 1 100k\n"
                                  ".plot ac v(out)\n.end\n"),
            nullptr);
  Key('2', MOD_ALT);
  CG2DDraw* plot = AnalysisPlotView();
  CAnalysisLimitsDlg* limits = AnalysisLimitsDialog();
  ASSERT_TRUE(plot && limits);
  CWnd* strip = nullptr;
  for (CWnd* c : limits->Children())
    if (c->GetDlgCtrlID() == 17109) strip = c;
  ASSERT_NE(strip, nullptr);
  plot->SetFocus();
  Key(VK_F2);
  EXPECT_TRUE(ShowsItsPicture(plot, 1000, {limits}));
  SaveForDocs("ac_plot_window.png");
  const CRect icon = limits->IconRect(0, CAnalysisLimitsDlg::kIconChart);
  for (const char* chart : {"polar", "Smith"}) {
    SCOPED_TRACE(chart);
    Backend().InjectMouse(*strip, MouseAction::Click, MouseButton::Left,
                          CPoint{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2}, 0, 0);
    PumpPendingMessages();
    plot->SetFocus();
    Key(VK_F2);
    EXPECT_TRUE(ShowsItsPicture(plot, 1000, {limits}));
    plot->SetFocus();
    PreviewShows();
  }
}

// A binary model library opened with File > Open: its form (the type, the
// models of the type, the name, memo and parameter fields) on the screen.
TEST_F(RealDisplay, ModelLibraryWindow) {
  BinaryModelLibrary lib;
  for (const char* name : {"Q2N2222", "Q2N3904"}) {
    LibraryModel* m = lib.AddModel(kModelNPN);
    std::snprintf(m->name, sizeof m->name, "%s", name);
    m->values[size_t(FindModelParameter(kModelNPN, "BF"))].number = 255.9;
  }
  const std::string path = (fs::path(folder_) / "parts.lbr").string();
  ASSERT_EQ(lib.SaveLibrary(path), 0);
  CMDIFrame* frame = OpenFileOfKind(path, kDocModelLibrary);
  ASSERT_NE(frame, nullptr);
  frame->ActivateMaximized();
  PumpPendingMessages();
  auto* v = dynamic_cast<CLBRDraw*>(frame->view);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(ShowsInk(v->Control(kLbrNameList), 100));
  EXPECT_TRUE(ShowsInk(v->Control(kLbrTypeCombo), 50));
  EXPECT_TRUE(ShowsInk(v->Control(kLbrNameEdit), 50));
  EXPECT_TRUE(ShowsInk(v->Control(kLbrFirstEdit), 20));
  // The "Parameters" box stands a character right of the name list, its
  // first name two, as the screen shows them; the window's tool bar stands
  // at the form's left, and nothing covers the list.
  CWnd* list = v->Control(kLbrNameList);
  const int listRight = ServerClientOrigin(*list).x + list->GetWindowRect().Width();  // its scroll bar too
  EXPECT_EQ(ServerClientOrigin(*v->Control(kLbrParameters)).x, listRight + v->charWidth);
  EXPECT_EQ(ServerClientOrigin(*v->Control(kLbrFirstLabel)).x, listRight + 2 * v->charWidth);
  EXPECT_TRUE(ShowsAsDrawn(list));
  // The form's own ground under its controls.
  EXPECT_TRUE(ShowsItsPicture(v, 0));
  SaveForDocs("model-library-window.png");
}

// The Shape Editor's Edit Objects button: the Object Editor lists the
// shape's objects and shows the points of the one chosen.
TEST_F(RealDisplay, ObjectEditor) {
  Later inner;
  ASSERT_TRUE(inner.CreateWindowObj("CLater", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 6));
  bool shown = false;
  InModalLoop(
      [](CDialog& d) { return d.TemplateId() == kShapeEditorDialog; },
      [&](CDialog& editor) {
        ModalRunner outer = SetModalRunner([&](CDialog& d) -> int {
          if (d.TemplateId() != kObjectEditorDialog) {
            d.EndDialog(IDCANCEL);
            return d.Result();
          }
          inner.action = [&] {
            shown = true;
            EXPECT_TRUE(ShowsInk(d.GetDlgItem(12211), 50));
            EXPECT_TRUE(ShowsInk(d.GetDlgItem(12224), 20));
            EveryDrawnWindowShows(d);
            SaveForDocs("object-editor.png", &d);
            d.EndDialog(IDCANCEL);
          };
          inner.SetTimer(1, 10);
          return RunModalDefault(d);
        });
        ClickOn(editor.GetDlgItem(kShapeEditObjects));
        SetModalRunner(outer);
      },
      [&] { ChooseMenuItem('W', MenuBarPopup("&Windows"), "&Shape Editor..."); });
  EXPECT_TRUE(shown);
  inner.DestroyWindow();
}

// Options > Show All Paths: the path window lists the path and the
// schematic shows it in the path colour.
TEST_F(RealDisplay, PathWindow) {
  CCirDraw* v = OpenGate();
  ASSERT_NE(v, nullptr);
  ChooseMenuItem('O', MenuBarPopup("&Options"), "&Show All Paths");
  CPathDlg* paths = CPathDlg::Open();
  ASSERT_NE(paths, nullptr);
  ASSERT_GE(paths->Lines().size(), 2u);
  EXPECT_TRUE(ShowsInk(paths->GetDlgItem(kPathList), 200));
  // The schematic as drawn, the path in its colour among it.
  EXPECT_TRUE(ShowsItsPicture(v, 500, {paths}));
  const std::uint32_t pathPixel = PixelImage::FromColor(GetColorState().rows[v->doc.settings.digitalPathColour].rgb);
  long onPath = 0;
  const PixelImage& drawn = v->BackingImage();
  for (int y = 0; y < drawn.Height(); ++y)
    for (int x = 0; x < drawn.Width(); ++x) onPath += (drawn.Pixel(x, y) & 0xffffffu) == (pathPixel & 0xffffffu);
  EXPECT_GT(onPath, 20);
  paths->OnCancel();
  PumpPendingMessages();
}

// The path window chosen with the keys (Alt+O, S, S, Enter) while the
// program runs its own loop, as it does for the user between keys: the
// window comes with the keyboard, with or without a window manager, and Esc
// closes it.
TEST_F(RealDisplay, PathWindowComesWithTheKeys) {
  ASSERT_NE(OpenGate(), nullptr);
  int stage = 0;
  const bool focused = InProgramLoop([&] {
    switch (stage) {
      case 0:
        Backend().InjectKey(nullptr, 'O', MOD_ALT, false);
        stage = 1;
        return false;
      case 1:
        if (!Backend().PopupMenuOpen()) return false;
        // "Status Bar" underlines S too: the second S reaches "Show All Paths".
        for (int key : {int('S'), int('S'), int(VK_RETURN)}) Backend().InjectKey(nullptr, key, 0, false);
        stage = 2;
        return false;
      default: {
        CPathDlg* paths = CPathDlg::Open();
        return paths && ServerFocusWindow() == ServerWindowOf(*paths).id;
      }
    }
  });
  ASSERT_NE(CPathDlg::Open(), nullptr);
  EXPECT_TRUE(focused) << ServerFocusReport();
  EXPECT_TRUE(InProgramLoop([&, pressed = false]() mutable {
    if (!pressed) Backend().InjectKey(nullptr, VK_ESCAPE, 0, false);
    pressed = true;
    return CPathDlg::Open() == nullptr;
  })) << "Esc did not close it";
  if (CPathDlg* open = CPathDlg::Open()) open->OnCancel();
  PumpPendingMessages();
}

// Dialogs of every kind open centred over the main window and wholly on
// the screen: the program's own dialogs, property sheets, a plain dialog
// and the large editors.
TEST_F(RealDisplay, DialogsOpenCentredAndOnTheScreen) {
  CCirDraw* v = Open("rc.cir", [] {
    std::ifstream example(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(example), {});
  }());
  ASSERT_NE(v, nullptr);
  const CRect screen = Backend().ScreenRect();
  const CRect mainClient = ServerClientRect(*GetMainFrame());
  const CPoint mainCentre{(mainClient.left + mainClient.right) / 2, (mainClient.top + mainClient.bottom) / 2};
  struct Case {
    const char* name;
    std::function<bool(CDialog&)> isIt;
    std::function<void()> open;
  };
  const std::vector<Case> cases = {
      {"Properties", Is<CPropertySheet>, [&] { v->SetFocus(); Key(VK_F10); }},
      {"Preferences", Is<CPropertySheet>, [&] { v->SetFocus(); Key('P', MOD_CONTROL | MOD_SHIFT); }},
      {"Print Preview", Is<CPrintPreviewDlg>, [&] { v->SetFocus(); PrintPreview(); }},
      {"Component Editor", [](CDialog& d) { return d.TemplateId() == kComponentEditorDialog; },
       [&] { ChooseMenuItem('W', MenuBarPopup("&Windows"), "Component Editor..."); }},
      {"Shape Editor", [](CDialog& d) { return d.TemplateId() == kShapeEditorDialog; },
       [&] { ChooseMenuItem('W', MenuBarPopup("&Windows"), "&Shape Editor..."); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InModalLoop(c.isIt,
                [&](CDialog& d) {
                  // Where the server has it, a window manager's frame and
                  // all, once it has been placed.
                  CRect frame, client;
                  auto placed = [&] {
                    frame = ServerFrameOf(d).rect;
                    client = ServerClientRect(d);
                    const bool onScreen = frame.left >= screen.left && frame.top >= screen.top &&
                                          frame.right <= screen.right && frame.bottom <= screen.bottom;
                    // Centred, unless the screen's edge held it back.
                    const CPoint centre{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
                    const bool centredX = client.Width() + 40 >= screen.Width() || std::abs(centre.x - mainCentre.x) <= 30;
                    const bool centredY = client.Height() + 80 >= screen.Height() || std::abs(centre.y - mainCentre.y) <= 60;
                    return onScreen && centredX && centredY;
                  };
                  EXPECT_TRUE(WaitUntil(placed)) << "framed at " << ::testing::PrintToString(frame) << ", drawing at "
                                                 << ::testing::PrintToString(client) << "; the main window's centre "
                                                 << mainCentre.x << "," << mainCentre.y;
                },
                c.open);
  }
}

// The main window, started maximised on the work area, restored with the
// title bar (beside a window manager; without one by the program's own
// Restore): the window with its frame, and its status bar, stay on the screen.
TEST_F(RealDisplay, MainWindowRestoredStaysOnTheScreen) {
  CMainFrame* main = GetMainFrame();
  ASSERT_EQ(main->ShowState(), SW_SHOWMAXIMIZED);
  if (!RestoreOnServer(*main)) main->SendMessage(WM_SYSCOMMAND, SC_RESTORE);
  const CSize screen = ServerScreenSize();
  CRect frame, bar;
  auto onScreen = [&] {
    frame = ServerFrameOf(*main).rect;
    bar = ServerClientRect(main->statusBar);
    return main->ShowState() != SW_SHOWMAXIMIZED && frame.left >= 0 && frame.top >= 0 && frame.right <= screen.cx &&
           frame.bottom <= screen.cy && bar.bottom <= screen.cy && bar.Height() > 0;
  };
  EXPECT_TRUE(WaitUntil(onScreen)) << "framed at " << ::testing::PrintToString(frame) << ", the status bar at "
                                   << ::testing::PrintToString(bar) << " on a screen of " << screen.cx << "x"
                                   << screen.cy << " state " << main->ShowState();
  // Most of the screen still: the window came in by its frame, no more.
  EXPECT_GT(frame.Width(), screen.cx - 20);
  EXPECT_GT(frame.Height(), screen.cy - 60);
}

// A schematic's window placed by the user (Windows > Cascade, Shift+F5;
// Windows > Maximize; or restored by its title bar's button and dragged
// by its title), saved (Ctrl+S), closed (Ctrl+F4) and opened again: it
// stands where it stood, as the screen shows it, and its file says so.
TEST_F(RealDisplay, SchematicOpensWhereItWasSaved) {
  std::ifstream example(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(example), {}};
  // The window where the user put it, in the document area.
  auto where = [](CMDIFrame& frame) { return frame.GetWindowRect(); };
  // Restored, then dragged by its title with the left button, in steps as
  // a hand drags it; the screen shows it moved by as much. Where it stood
  // (the restore also sizes it), moved by the drag.
  auto restoreAndDrag = [&](CMDIFrame& frame) {
    EXPECT_TRUE(Backend().InjectTitleButton(frame, SC_RESTORE));
    PumpPendingMessages();
    EXPECT_FALSE(frame.IsZoomed());
    const CRect restored = frame.GetWindowRect();
    const CRect before = ServerClientRect(*frame.view);
    const CPoint by{150, 40};
    // The title bar lies above the client area, in the height the window
    // has beyond it: its middle, between the icon and the buttons.
    const CPoint from{frame.GetClientRect().Width() / 2,
                      -(restored.Height() - frame.GetClientRect().Height()) / 2};
    // Each step at a point of the screen, wherever the window stands by then.
    auto mouse = [&](MouseAction action, MouseButton button, CPoint screen) {
      const CPoint origin = Backend().MapClientToScreen(frame, CPoint{0, 0});
      Backend().InjectMouse(frame, action, button, CPoint{screen.x - origin.x, screen.y - origin.y}, 0, 0);
      PumpPendingMessages();
    };
    const CPoint start = Backend().MapClientToScreen(frame, from);
    mouse(MouseAction::Move, MouseButton::None, start);
    mouse(MouseAction::Press, MouseButton::Left, start);
    constexpr int kSteps = 6;
    for (int i = 1; i <= kSteps; ++i)
      mouse(MouseAction::Move, MouseButton::Left, CPoint{start.x + by.x * i / kSteps, start.y + by.y * i / kSteps});
    mouse(MouseAction::Release, MouseButton::Left, CPoint{start.x + by.x, start.y + by.y});
    const CRect moved{before.left + by.x, before.top + by.y, before.right + by.x, before.bottom + by.y};
    CRect now;
    EXPECT_TRUE(WaitUntil([&] { return (now = ServerClientRect(*frame.view)) == moved; }))
        << "shown at " << ::testing::PrintToString(now) << ", dragged from " << ::testing::PrintToString(before);
    return CRect{restored.left + by.x, restored.top + by.y, restored.right + by.x, restored.bottom + by.y};
  };
  struct Case {
    const char* name;
    std::function<void()> place;
    std::function<CRect(CMDIFrame&)> placed;
    bool maximised;
  };
  const Case cases[] = {
      {"cascaded", [&] { Key(VK_F5, MOD_SHIFT); }, where, false},
      {"maximised", [&] { ChooseMenuItem('W', MenuBarPopup("&Windows"), "Maximize"); }, where, true},
      {"moved", [] {}, restoreAndDrag, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".cir";
    CCirDraw* v = Open(name, text);
    ASSERT_NE(v, nullptr);
    CMDIFrame* frame = v->frame;
    c.place();
    const CRect placed = c.placed(*frame);
    ASSERT_EQ(frame->IsZoomed(), c.maximised);
    const CRect shown = ServerClientRect(*v);
    v->SetFocus();
    Key('S', MOD_CONTROL);
    std::ifstream saved(fs::path(folder_) / name, std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(saved), {}};
    char line[160];
    std::snprintf(line, sizeof line, "Window Placement=0,%d, ", c.maximised ? 3 : 1);
    EXPECT_NE(file.find(line), std::string::npos) << file.substr(0, 600);
    std::snprintf(line, sizeof line, "%d,%d,%d,%d\r\n", placed.left, placed.top, placed.right, placed.bottom);
    if (!c.maximised) {
      EXPECT_NE(file.find(line), std::string::npos) << line;
    }
    v->SetFocus();
    Key(VK_F4, MOD_CONTROL);
    ASSERT_EQ(FindDocumentFrame((fs::path(folder_) / name).string()), nullptr) << "not closed";
    CMDIFrame* again = OpenFileOfKind((fs::path(folder_) / name).string(), kDocCircuit);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->IsZoomed(), c.maximised);
    EXPECT_EQ(again->GetWindowRect(), placed);
    CRect now;
    EXPECT_TRUE(WaitUntil([&] { return (now = ServerClientRect(*again->view)) == shown; }))
        << "shown at " << ::testing::PrintToString(now) << ", saved at " << ::testing::PrintToString(shown);
  }
}

// Text mode (Ctrl+T) and a click in the schematic: the Grid Text sheet
// comes with the keyboard in its text box, so what is typed at once lands
// there.
TEST_F(RealDisplay, GridTextSheetTakesTheKeysAtOnce) {
  std::ifstream example(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", std::ios::binary);
  CCirDraw* v = Open("rc.cir", std::string(std::istreambuf_iterator<char>(example), {}));
  ASSERT_NE(v, nullptr);
  v->SetFocus();
  Key('T', MOD_CONTROL);
  std::string typed, focusIn;
  InModalLoop(Is<CPropertySheet>,
              [&](CDialog& d) {
                // The keyboard comes to the sheet as the X server activates it.
                auto inSheet = [&] {
                  for (CWnd* f = CWnd::GetFocus(); f; f = f->GetParent())
                    if (f == &d) return true;
                  return false;
                };
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!inSheet() && std::chrono::steady_clock::now() < deadline) Backend().ProcessPendingEvents();
                focusIn = CWnd::GetFocus() ? CWnd::GetFocus()->ClassName() : "none";
                Backend().InjectText(nullptr, "TP1");
                PumpPendingMessages();
                typed = static_cast<CPropertySheet&>(d).GetPage(0)->GetDlgItemText(10);
              },
              [&] {
                const CRect r = v->GetClientRect();
                Backend().InjectMouse(*v, MouseAction::Click, MouseButton::Left, CPoint{r.Width() / 2, r.Height() / 2},
                                      0, 0);
                PumpPendingMessages();
              });
  EXPECT_EQ(typed, "TP1") << "the focus in " << focusIn;
}

// Every button of the six main bars and of a schematic window's bar shows
// its picture.
TEST_F(RealDisplay, ToolButtonsShowPictures) {
  int bars = 0;
  for (auto& bar : GetMainFrame()->toolBars)
    if (bar && bar->IsWindowVisible()) {
      ++bars;
      EXPECT_EQ(ButtonsWithoutPicture(*bar), std::vector<UINT>{}) << bar->GetWindowText();
    }
  EXPECT_EQ(bars, 6);
  ASSERT_NE(frame_->toolBar, nullptr);
  EXPECT_EQ(ButtonsWithoutPicture(*frame_->toolBar), std::vector<UINT>{});
  SaveForDocs("main-window.png");
}

}  // namespace
}  // namespace kv::test
