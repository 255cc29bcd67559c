// The names and values of a built filter's parts can be read: no part's
// text covers another part's text, a symbol, a wire or a label, in the
// program's own fonts. Every stage template is built once (the designs of
// the realisation's table), and the designer's own build is read back from
// the screen of an X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../filter/filter_build_cases.h"
#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "filter/realisation.h"
#include "filter_designer_fixture.h"
#include "schematic/extents.h"
#include "platform/pixel_image.h"
#include "schematic/part_names.h"
#include "ui/draw_context.h"

namespace kv::test {
namespace {

// Something drawn on a page, in eighths of a grid unit.
struct Drawn {
  CRect rect;
  std::string what;
  bool text = false;  // a part's name or value, or a text that is not a label
};

std::vector<Drawn> DrawnOn(CircuitDocument& doc, int page) {
  std::vector<Drawn> drawn;
  MeasureContext measure;
  for (auto& owned : doc.items) {
    SchematicItem& item = *owned;
    if (item.page != page || item.level != 1) continue;
    if (item.kind == kItemWire) {
      drawn.push_back({ItemExtent(item), "a wire"});
      continue;
    }
    if (item.kind != kItemPart || !item.def) continue;
    const std::string name = item.AttrText(kAttrPart).empty() ? item.def->Name : item.AttrText(kAttrPart);
    drawn.push_back({ItemExtent(item), "the symbol of " + name});
    for (const Attribute& a : item.attributes) {
      if (!(a.flags & (kAttrShowName | kAttrShowValue))) continue;
      std::string text;
      CRect r = AttributeTextRect(item, a, measure.With(a.font), &text);
      if (text.empty()) continue;
      drawn.push_back({r, name + "'s text \"" + text + "\"", true});
    }
  }
  for (auto& g : doc.gridTexts) {
    if (g->page != page || g->level != 1 || g->text.empty()) continue;
    CRect r = GridTextBounds(*g, measure.Context());
    if (g->IsFlag()) r = FlagFrame(r);
    drawn.push_back({r, "the text \"" + g->text.substr(0, g->text.find('\r')) + "\"", !g->IsFlag()});
  }
  return drawn;
}

// Every part's shown text, and every text that is not a label (the stage
// labels, the title, the formulas), stands clear of everything else on the
// page. Labels stand on their nodes' wires.
::testing::AssertionResult TextsStandClear(CircuitDocument& doc, int page = 0) {
  const std::vector<Drawn> drawn = DrawnOn(doc, page);
  std::ostringstream faults;
  int texts = 0;
  for (size_t i = 0; i < drawn.size(); ++i) {
    if (!drawn[i].text) continue;
    ++texts;
    for (size_t j = 0; j < drawn.size(); ++j) {
      if (j == i || (drawn[j].text && j < i) || !drawn[i].rect.Overlaps(drawn[j].rect)) continue;
      faults << "\n  " << drawn[i].what << " covers " << drawn[j].what;
    }
  }
  if (texts == 0) return ::testing::AssertionFailure() << "no text";
  if (faults.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults.str();
}

class FilterLabels : public FilterDesigner {};

// Each design of the table built as the designer builds it, in the
// designer's default formats.
TEST_F(FilterLabels, EveryTemplateKeepsItsTextsClear) {
  for (const BuildCase& c : kCases) {
    std::unique_ptr<CFilterDesign> d;
    if (c.active) d = std::make_unique<CActiveFilterDesign>();
    else d = std::make_unique<CPassiveFilterDesign>();
    d->ResetDefaults();
    c.specify(*d);
    d->ViewCir = 0;
    ASSERT_EQ(d->Design(0), 0) << c.name;
    CircuitDocument doc;
    PartNameCounters names;
    FilterBuildTarget target;
    target.doc = &doc;
    target.names = &names;
    ASSERT_EQ(BuildFilterSchematic(*d, target, d->StageCount, d->Order), 0) << c.name;
    EXPECT_TRUE(TextsStandClear(doc)) << c.name;
  }
}

// On an X server: the designer's build (Design > Active Filters..., Options:
// Circuit, OK) as the screen shows it. The screen over the circuit window
// shows the window's picture, and over each part's name and value nothing
// but its letters: no pixel of a symbol (blue), a wire (green) or a label
// (red), and no other part's text beside it.
bool OnX() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return platform && std::strcmp(platform, "xcb") == 0;
}

class RealDisplayFilterLabels : public FilterDesigner {
 protected:
  void SetUp() override {
    if (!OnX()) GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    FilterDesigner::SetUp();
  }
  void TearDown() override {
    if (OnX()) FilterDesigner::TearDown();
  }
};

// A pixel of a colour, not of the letters' black and greys.
bool Coloured(std::uint32_t pixel) {
  const int r = int(pixel >> 16 & 0xff), g = int(pixel >> 8 & 0xff), b = int(pixel & 0xff);
  return std::max({r, g, b}) - std::min({r, g, b}) > 60;
}
bool Ink(std::uint32_t pixel) {
  const int r = int(pixel >> 16 & 0xff), g = int(pixel >> 8 & 0xff), b = int(pixel & 0xff);
  return r + g + b < 3 * 128;
}

// The front circuit window as the screen shows it: its picture, and over
// each part's name and value (at least `least` of them wholly in the
// window) its letters and no pixel of a symbol, wire or label, and no
// other part's text.
void ExpectPartTextsClearOnScreen(CCirDraw* built, size_t least) {
  ASSERT_NE(built, nullptr);
  built->UpdateWindow();
  const int pane = built->ActivePane();
  const CRect client = built->PaneRect(pane);
  const CPoint origin = built->ClientToScreen({client.left, client.top});
  // The part texts on the screen, where they lie wholly in the window.
  std::vector<Drawn> texts;
  for (const Drawn& d : DrawnOn(built->doc, built->PaneOfPage(pane))) {
    if (!d.text || d.what.find("'s text") == std::string::npos) continue;
    CRect r = built->EighthsToClient(d.rect, pane);
    if (r.left < client.left || r.top < client.top || r.right > client.right || r.bottom > client.bottom) continue;
    r.OffsetRect(origin.x - client.left, origin.y - client.top);
    texts.push_back({r, d.what, true});
  }
  ASSERT_GE(texts.size(), least);
  // The pane's picture on the screen.
  WindowBackend& backend = *GetBackend();
  const CRect area{origin.x, origin.y, origin.x + client.Width(), origin.y + client.Height()};
  long agree = 0, total = 0;
  auto shown = [&](const PixelImage& shot) {
    const PixelImage& own = built->BackingImage();
    agree = total = 0;
    for (int y = 0; y < shot.Height() && y + client.top < own.Height(); ++y)
      for (int x = 0; x < shot.Width() && x + client.left < own.Width(); ++x, ++total)
        agree += (shot.Pixel(x, y) & 0xffffffu) == (own.Pixel(x + client.left, y + client.top) & 0xffffffu);
    return total > 0 && agree >= total * 98 / 100;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  PixelImage shot;
  while (!(backend.GrabScreenImage(area, shot) && shown(shot)) && std::chrono::steady_clock::now() < deadline)
    backend.ProcessPendingEvents();
  ASSERT_TRUE(shown(shot)) << agree << " of " << total << " pixels as the window drew them";
  for (size_t i = 0; i < texts.size(); ++i) {
    const Drawn& t = texts[i];
    int ink = 0, coloured = 0;
    for (int y = t.rect.top; y < t.rect.bottom; ++y)
      for (int x = t.rect.left; x < t.rect.right; ++x) {
        const std::uint32_t p = shot.Pixel(x - area.left, y - area.top) & 0xffffffu;
        ink += Ink(p);
        coloured += Coloured(p);
      }
    EXPECT_GT(ink, 10) << t.what << " shows no letters";
    EXPECT_EQ(coloured, 0) << t.what << " has " << coloured << " pixels of a symbol, wire or label over it";
    for (size_t j = i + 1; j < texts.size(); ++j)
      EXPECT_FALSE(t.rect.Overlaps(texts[j].rect)) << t.what << " covers " << texts[j].what;
  }
}

TEST_F(RealDisplayFilterLabels, BuiltCircuitShowsEveryPartsTextClear) {
  Design(true, [&](CFilterSheet& sheet) {
    ShowPage(sheet, 2);
    Click(sheet.optionsPage, kCreateCircuit);
    Click(sheet, IDOK);
  });
  ASSERT_TRUE(messages.empty()) << messages[0];
  // Two Sallen-Key stages: resistors, capacitors, amplifiers, the supplies.
  ExpectPartTextsClearOnScreen(FrontCircuit(), 12);
}

// The designer's default build, OK at once: a macro, and the circuit that
// tests it, where the macro's box shows its name ("X1") and its file name
// ("L_B_S_1000_2000.MAC", wider than the box) clear of the box's sides, its
// pins and the In and Out labels, as the source's name and value are.
TEST_F(RealDisplayFilterLabels, BuiltMacroShowsItsNamesClear) {
  Design(true, [&](CFilterSheet& sheet) { Click(sheet, IDOK); });
  ASSERT_TRUE(messages.empty()) << messages[0];
  CCirDraw* test = FrontCircuit();
  ASSERT_NE(test, nullptr);
  bool macro = false;
  for (auto& item : test->doc.items) macro |= item->kind == kItemPart && item->macroBox != nullptr;
  ASSERT_TRUE(macro) << "the front circuit holds no macro";
  ExpectPartTextsClearOnScreen(test, 4);
}

}  // namespace
}  // namespace kv::test
