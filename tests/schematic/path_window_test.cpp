// The digital path window opened by Show All Paths: a stimulus that drives
// two gates gives two paths that share their source, each listed with its
// parts and its rising and falling delays; the selected path is drawn on
// the schematic in the path colour, Print puts the list on a page, and
// closing the window clears it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "netlist/netlist_circuit.h"
#include "netlist/schematic_build.h"
#include "platform/menu.h"
#include "platform/pixel_image.h"
#include "platform/print_dialog.h"
#include "schematic/path_window.h"
#include "schematic/edit_modes.h"
#include "ui/font_sheet.h"

#include <map>
#include "schematic_window_fixture.h"

namespace kv {
namespace {

using namespace kv::platform;

TEST_F(SchematicWindow, ShowAllPathsListsAndHighlightsEachPath) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  constexpr int kPathColour = 13;
  v->doc.settings.digitalPathColour = kPathColour;
  SchematicItem& stim = Part(v, "STIM1", 4, 10);  // its output at (10, 10)
  stim.SetAttr(kAttrPart, "S1");
  stim.SetAttr("FORMAT", "1");
  stim.SetAttr("COMMAND", "0ns 1");
  stim.SetAttr("I/O MODEL", "IO_STD");
  // Two AND gates (inputs at x, y and x, y + 2; output at x + 6, y + 1).
  for (const auto& [name, y] : {std::pair{"U1", 10}, std::pair{"U2", 20}}) {
    SchematicItem& gate = Part(v, "AND", 20, y);
    gate.SetAttr(kAttrPart, name);
    gate.SetAttr("TIMING MODEL", "D_74_GATE");
    gate.SetAttr("I/O MODEL", "IO_STD");
  }
  // The stimulus wired to U1's first input; the other inputs on its node by
  // flags; each output on an LED.
  v->AddWire(10, 10, 20, 10);
  for (const auto& [x, y] : {std::pair{10, 10}, std::pair{20, 12}, std::pair{20, 20}, std::pair{20, 22}}) {
    GridText* flag = v->doc.NewGridText();
    flag->text = "A";
    flag->x = x, flag->y = y;
    flag->textBits = kTextIsFlag;
  }
  Part(v, "Digital LED", 30, 11);
  Part(v, "Digital LED", 30, 21);
  v->AddWire(26, 11, 30, 11);
  v->AddWire(26, 21, 30, 21);
  // Two batteries in parallel: a voltage loop no run accepts, which the
  // path window's build does not look for.
  for (const char* name : {"B1", "B2"}) {
    SchematicItem& battery = Part(v, "Battery", 40, 40);
    battery.SetAttr(kAttrPart, name);
    battery.SetAttr(kAttrValue, "5");
  }
  Part(v, "Ground", 46, 40);
  v->textEditor.SetText(".MODEL IO_STD UIO (DRVH=96 DRVL=104)\r\n.MODEL D_74_GATE UGATE (TPLHTY=11N TPHLTY=7N)\r\n");
  v->OnDocumentChanged();

  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(128));
  main_->SetMenu(&menu);
  frame_->ExecuteCommand(kCmdShowAllPaths);
  PumpPendingMessages();
  CPathDlg* paths = CPathDlg::Open();
  ASSERT_NE(paths, nullptr);
  // Nothing else may change the circuit meanwhile: the main menu is greyed.
  EXPECT_EQ(menu.GetMenuState(0, MF_BYPOSITION) & MF_GRAYED, unsigned(MF_GRAYED));
  EXPECT_EQ(dialogs_, 0);
  EXPECT_EQ(GetUiState().digitalPathWindow, paths);
  const std::vector<std::string> lines = paths->Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("No.  Path", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("LH-Delay  HL-Delay"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("0000 S1 U1 ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("0001 S1 U2 ", 0), 0u) << lines[2];
  // The gate's typical delays: 11 ns for a rising output, 7 ns falling.
  const std::string delays = lines[1].substr(lines[1].size() - 18);
  EXPECT_NE(delays.find("11"), std::string::npos) << delays;
  EXPECT_LT(delays.find("11"), delays.find('7')) << delays;

  // The first path is highlighted: its parts and the wire between them.
  auto onPath = [&](const SchematicItem& it) { return (it.marks & 0x20) != 0; };
  auto part = [&](const char* name) -> SchematicItem& {
    for (auto& it : v->doc.items)
      if (it->kind == kItemPart && it->AttrText(kAttrPart) == name) return *it;
    return *v->doc.items.front();
  };
  SchematicItem* wire = nullptr;
  for (auto& it : v->doc.items)
    if (it->kind == kItemWire && it->x1 + it->x2 == 30 && it->y1 == 10) wire = it.get();
  ASSERT_NE(wire, nullptr);
  EXPECT_TRUE(onPath(part("S1")));
  EXPECT_TRUE(onPath(part("U1")));
  EXPECT_FALSE(onPath(part("U2")));
  EXPECT_TRUE(onPath(*wire));
  const CRect pane = v->PaneRect(3);
  const uint32_t pathPixel = PixelImage::FromColor(GetColorState().rows[kPathColour].rgb);
  EXPECT_EQ(v->BackingImage().Pixel(pane.left + 120, pane.top + 80), pathPixel);

  // Down the list: the second path.
  CControl* list = paths->GetDlgItem(kPathList);
  ASSERT_NE(list, nullptr);
  list->SetFocus();
  GetBackend()->InjectKey(list, VK_DOWN, 0, false);
  PumpPendingMessages();
  EXPECT_TRUE(onPath(part("U2")));
  EXPECT_FALSE(onPath(part("U1")));
  EXPECT_FALSE(onPath(*wire));
  EXPECT_NE(v->BackingImage().Pixel(pane.left + 120, pane.top + 80), pathPixel);

  // Print, into a PDF file chosen in the print dialog: the page's head
  // (its number and the circuit), the list's header and both paths.
  if (std::system("pdftotext -v >/dev/null 2>&1") == 0) {
    const std::string pdf = Path("paths.pdf");
    const ModalRunner previous = SetModalRunner([&](CDialog& d) -> int {
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      CControl* file = d.GetDlgItem(kPrintFile);
      file->SetFocus();
      GetBackend()->InjectKey(file, 'A', MOD_CONTROL, false);
      GetBackend()->InjectText(file, pdf);
      PumpPendingMessages();
      d.ClickButton(IDOK);
      return d.IsEnded() ? d.Result() : int(IDCANCEL);
    });
    CControl* print = paths->GetDlgItem(kPathPrint);
    ASSERT_NE(print, nullptr);
    GetBackend()->InjectMouse(*print, MouseAction::Click, MouseButton::Left,
                              CPoint{print->GetClientRect().Width() / 2, print->GetClientRect().Height() / 2}, 0, 0);
    PumpPendingMessages();
    SetModalRunner(previous);
    ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + pdf + ".txt'").c_str()), 0);
    std::ifstream in(pdf + ".txt");
    // Words compared, not the runs of blanks between them.
    auto words = [](const std::string& t) {
      std::string out;
      for (char c : t)
        if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
      return out;
    };
    const std::string text = words(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    EXPECT_NE(text.find("Page 1 " + v->GetTitle()), std::string::npos) << text;
    for (const std::string& line : lines) EXPECT_NE(text.find(words(line)), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1) << "one page";
  }

  // Close: the window goes, and the highlight with it.
  CControl* close = paths->GetDlgItem(kPathClose);
  ASSERT_NE(close, nullptr);
  const CPoint middle{close->GetClientRect().Width() / 2, close->GetClientRect().Height() / 2};
  GetBackend()->InjectMouse(*close, MouseAction::Press, MouseButton::Left, middle, 0, 0);
  GetBackend()->InjectMouse(*close, MouseAction::Release, MouseButton::Left, middle, 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(CPathDlg::Open(), nullptr);
  EXPECT_FALSE(onPath(part("U2")));
  EXPECT_EQ(menu.GetMenuState(0, MF_BYPOSITION) & MF_GRAYED, 0u);
  main_->SetMenu(nullptr);
  NetlistCircuit run;
  EXPECT_NE(BuildSchematicCircuit(run, v->doc), 0);
  ReleaseSchematicBuild(run, v->doc);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

using namespace kv::platform;

// A stimulus S1 into an inverter U1 whose output feeds two branches: the
// AND gates U2 and U3 in a chain, and a buffer U4. Every pin is joined by a
// flag of its net's name; the chain U1-U2-U3 is also drawn with wires.
class PathModes : public SchematicWindow {
 protected:
  CCirDraw* Build() {
    CCirDraw* v = Open();
    if (!v) return nullptr;
    v->doc.settings.digitalPathColour = 13;
    auto flag = [&](const SchematicItem& part, int pin, const char* net) {
      int32_t x, y;
      GetPinPosition(part, pin, x, y);
      GridText* f = v->doc.NewGridText();
      f->text = net;
      f->x = x, f->y = y;
      f->textBits = kTextIsFlag;
    };
    SchematicItem& s1 = Part(v, "STIM1", 4, 10);
    s1.SetAttr(kAttrPart, "S1");
    s1.SetAttr("FORMAT", "1");
    s1.SetAttr("COMMAND", "0ns 1");
    s1.SetAttr("I/O MODEL", "IO_STD");
    flag(s1, 0, "A");
    parts_["S1"] = &s1;
    struct Gate { const char* def; const char* name; int x, y; const char* model; std::vector<const char*> nets; };
    const Gate gates[] = {{"Inverter", "U1", 20, 10, "DINV", {"A", "B"}},
                          {"AND", "U2", 40, 10, "DAND", {"B", "B", "C"}},
                          {"AND", "U3", 60, 10, "DAND", {"C", "C", "D"}},
                          {"BUF", "U4", 40, 30, "DBUF", {"B", "E"}}};
    for (const Gate& g : gates) {
      SchematicItem& part = Part(v, g.def, g.x, g.y);
      part.SetAttr(kAttrPart, g.name);
      part.SetAttr("TIMING MODEL", g.model);
      part.SetAttr("I/O MODEL", "IO_STD");
      for (size_t pin = 0; pin < g.nets.size(); ++pin) flag(part, int(pin), g.nets[pin]);
      parts_[g.name] = &part;
    }
    for (const auto& [net, x] : {std::pair{"D", 80}, std::pair{"E", 60}}) {
      SchematicItem& led = Part(v, "Digital LED", x, 40);
      flag(led, 0, net);
    }
    v->textEditor.SetText(
        ".MODEL IO_STD UIO (DRVH=96 DRVL=104)\r\n"
        ".MODEL DINV UGATE (TPLHTY=3N TPHLTY=5N)\r\n"
        ".MODEL DAND UGATE (TPLHTY=11N TPHLTY=7N)\r\n"
        ".MODEL DBUF UGATE (TPLHTY=2N TPHLTY=4N)\r\n");
    v->OnDocumentChanged();
    v->UpdateWindow();
    return v;
  }
  void ClickPart(CCirDraw* v, const char* name) {
    // The middle of the part's drawn extent.
    const SchematicItem& part = *parts_[name];
    const CRect e = ItemExtent(const_cast<SchematicItem&>(part));
    const CPoint grid{(e.left + e.right) / 16, (e.top + e.bottom) / 16};
    const int pane = v->ActivePane();
    const CPoint at = v->DocToPane(grid, pane);
    const CPoint p{at.x + v->PaneRect(pane).left, at.y + v->PaneRect(pane).top};
    GetBackend()->InjectMouse(*v, MouseAction::Click, MouseButton::Left, p, 0, 0);
    PumpPendingMessages();
  }
  std::vector<std::string> PathTexts() {
    std::vector<std::string> out;
    CPathDlg* paths = CPathDlg::Open();
    if (!paths) return out;
    for (const std::string& line : paths->Lines()) out.push_back(line);
    return out;
  }
  void Close() {
    if (CPathDlg* paths = CPathDlg::Open()) paths->OnCancel();
    PumpPendingMessages();
  }
  std::map<std::string, SchematicItem*> parts_;
};

// The delays of a path by hand: each gate's typical delay for the level its
// output goes to, the inverter turning the level over. From U1 through U2
// and U3 a rising end is 3 + 11 + 11 = 25 ns and a falling one 5 + 7 + 7 =
// 19 ns; through U4, 3 + 2 = 5 ns and 5 + 4 = 9 ns.
TEST_F(PathModes, ClickedStartPartListsOnlyItsPathsAndTheirDelays) {
  CCirDraw* v = Build();
  ASSERT_NE(v, nullptr);
  frame_->ExecuteCommand(kModePointToEndPaths);
  ASSERT_EQ(v->editMode, unsigned(kModePointToEndPaths));
  ClickPart(v, "U1");
  const std::vector<std::string> lines = PathTexts();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].rfind("0000 U1 U2 U3 ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[1].substr(lines[1].size() - 18), "     25N       19N") << lines[1];
  EXPECT_EQ(lines[2].rfind("0001 U1 U4 ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[2].substr(lines[2].size() - 18), "      5N        9N") << lines[2];
  Close();
  // A part with no digital side opens nothing.
  SchematicItem& r = Part(v, "Resistor", 10, 40);
  parts_["R1"] = &r;
  v->OnDocumentChanged();
  ClickPart(v, "R1");
  EXPECT_EQ(CPathDlg::Open(), nullptr);
}

TEST_F(PathModes, TwoClicksListThePathsBetweenTwoParts) {
  CCirDraw* v = Build();
  ASSERT_NE(v, nullptr);
  frame_->ExecuteCommand(kModePointToPointPaths);
  ClickPart(v, "U1");
  EXPECT_EQ(CPathDlg::Open(), nullptr);  // the first click only remembers
  ClickPart(v, "U3");
  std::vector<std::string> lines = PathTexts();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("0000 U1 U2 U3 ", 0), 0u) << lines[1];
  Close();
  // From the stimulus to U2, cut there: S1 U1 U2 (S1's own delay is none).
  ClickPart(v, "S1");
  ClickPart(v, "U2");
  lines = PathTexts();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("0000 S1 U1 U2 ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[1].substr(lines[1].size() - 18), "     14N       12N") << lines[1];
  Close();
  // No path from U4 to U3: an empty list under its header.
  ClickPart(v, "U4");
  ClickPart(v, "U3");
  EXPECT_EQ(PathTexts().size(), 1u);
  Close();
}

TEST_F(PathModes, ColorChangesTheHighlight) {
  CCirDraw* v = Build();
  ASSERT_NE(v, nullptr);
  frame_->ExecuteCommand(kModePointToEndPaths);
  ClickPart(v, "U2");
  CPathDlg* paths = CPathDlg::Open();
  ASSERT_NE(paths, nullptr);
  ASSERT_TRUE(parts_["U2"]->marks & 0x20);
  auto colourAt = [&](const SchematicItem& part) {
    // The most common non-background colour over the part's extent.
    const CRect e = ItemExtent(const_cast<SchematicItem&>(part));
    const int pane = v->ActivePane();
    const CPoint a = v->DocToPane({e.left / 8, e.top / 8}, pane), b = v->DocToPane({e.right / 8, e.bottom / 8}, pane);
    const CRect r = v->PaneRect(pane);
    const uint32_t background = v->BackingImage().Pixel(r.left + 1, r.top + 1);
    std::map<uint32_t, int> count;
    for (int y = a.y; y <= b.y; ++y)
      for (int x = a.x; x <= b.x; ++x) {
        const uint32_t p = v->BackingImage().Pixel(r.left + x, r.top + y);
        if (p != background) ++count[p];
      }
    uint32_t best = 0;
    int most = 0;
    for (auto [p, n] : count)
      if (n > most) best = p, most = n;
    return best;
  };
  EXPECT_EQ(colourAt(*parts_["U2"]), PixelImage::FromColor(GetColorState().rows[13].rgb));
  constexpr int kNewColour = 9;
  SetModalRunner([](CDialog& d) -> int {
    auto* sheet = dynamic_cast<CPropertySheet*>(&d);
    if (!sheet) return int(IDCANCEL);
    sheet->GetPage(0)->ClickButton(kColorPageCells + kNewColour);
    sheet->ClickButton(IDOK);
    return d.Result();
  });
  CControl* button = paths->GetDlgItem(kPathColor);
  ASSERT_NE(button, nullptr);
  const CPoint middle{button->GetClientRect().Width() / 2, button->GetClientRect().Height() / 2};
  GetBackend()->InjectMouse(*button, MouseAction::Click, MouseButton::Left, middle, 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(v->doc.settings.digitalPathColour, kNewColour);
  EXPECT_TRUE(v->IsModified());  // the colour is saved with the circuit
  v->UpdateWindow();
  EXPECT_EQ(colourAt(*parts_["U2"]), PixelImage::FromColor(GetColorState().rows[kNewColour].rgb));
  EXPECT_TRUE(parts_["U2"]->marks & 0x20);
  Close();
}

}  // namespace
}  // namespace kv
