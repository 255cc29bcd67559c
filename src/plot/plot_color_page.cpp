/*
 * Edits the colours, fonts, grid and line styles of a plot, and moves them between a view, the
 * stored defaults and the page. A PlotLook or CurveLook is the common form: ReadPlotLook and
 * WritePlotLook exchange it with a view, the Default and StoreDefault functions with the display
 * attributes and preferences. CG2DColorPage lists the parts of a look as items that point into it,
 * followed by the curves, and writes each edit straight through those pointers or the curve list's
 * callbacks. The page for the defaults works on its own copy and stores it on OK.
 */
#include "plot/plot_color_page.h"

#include <algorithm>

#include "core/preferences.h"
#include "plot/analysis_plot_view.h"
#include "schematic/primitives.h"
#include "ui/display_attributes.h"
#include "ui/draw_context.h"

namespace kv {

using namespace kv::platform;

namespace {

// The cells of a colour grid have consecutive ids, counted up from kFirstCells or kSecondCells.
enum : UINT {
  kColorTemplate = 15682, kItemList = 20201, kFirstGroup = 20200, kSecondGroup = 20209, kWidthCombo = 20205,
  kPatternCombo = 15683, kRainbow = 20206, kFirstCells = 19800, kSecondCells = 19865, kDefault = 1348,
};

// Where each object of the look stands in a kind's stretch of the display
// attributes (-1: the performance plot has none).
struct LookPlaces {
  int windowBack, text, object, select, selectBox, grid, graphBack, cursor0, cursor1, trackerFore, trackerBack,
      dataFore, dataBack, baseline;
};
constexpr LookPlaces kAnalysisPlaces{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
// Without cursors and data points the later places move up: the tracker's text colour stands at 7
// here and at 9 for the analysis plot. These numbers must follow the order of the attribute table,
// because they index it directly.
constexpr LookPlaces kPerformancePlaces{0, 1, 2, 3, 4, 5, 6, -1, -1, 7, 8, -1, -1, 9};

// The pointer leads into the program-wide table, so writing through it changes the defaults at
// once.
FontSpec* Stretch(bool analysisPlot) {
  return DisplayAttributeTable() + (analysisPlot ? kAttrPlot2DFirst : kAttrPerformanceFirst);
}

PlotLineStyle& StoredStyle(bool analysisPlot, int k) {
  Preferences& p = GetPreferences();
  // The styles repeat for curves beyond the stored count, and the second remainder keeps a
  // negative k in range: with n styles, k = n gives 0 and k = -1 gives n - 1.
  const int i = ((k % kCurveStyleCount) + kCurveStyleCount) % kCurveStyleCount;
  return analysisPlot ? p.g2dCurveStyles[i] : p.pfmCurveStyles[i];
}

// Every object of a look, by its place: a font, or a colour alone.
template <typename Look, typename Visit>
void EachPlace(bool analysisPlot, Look& look, Visit visit) {
  // The visitor gets one non-null pointer per call, either to a colour or to a whole font, and has
  // to test which. Places of -1 are passed over, so such members keep what the look already held.
  // Look is a template parameter so that one list serves both reading into a look and storing from
  // a constant one.
  const LookPlaces& at = analysisPlot ? kAnalysisPlaces : kPerformancePlaces;
  auto colour = [&](int place, auto& c) {
    if (place >= 0) visit(place, &c, nullptr);
  };
  auto font = [&](int place, auto& f) {
    if (place >= 0) visit(place, nullptr, &f);
  };
  colour(at.windowBack, look.windowBack);
  font(at.text, look.text);
  font(at.object, look.object);
  colour(at.select, look.select);
  colour(at.selectBox, look.selectBox);
  colour(at.grid, look.gridColour);
  colour(at.graphBack, look.graphBack);
  colour(at.cursor0, look.cursor[0]);
  colour(at.cursor1, look.cursor[1]);
  font(at.trackerFore, look.tracker);
  colour(at.trackerBack, look.trackerBack);
  font(at.dataFore, look.dataPoints);
  colour(at.dataBack, look.dataPointsBack);
  colour(at.baseline, look.baseline);
}

}  // namespace

PlotLook ReadPlotLook(const CAPDraw& v) {
  PlotLook look;
  FontSpecFromLogFont(look.text, v.plotFont);
  // The view keeps the text colour apart from its font, while the look carries it inside the font,
  // so it is put in by hand.
  look.text.colour = uint8_t(v.textColor);
  look.gridColour = v.gridColor;
  look.gridWidth = v.gridWeight;
  look.gridPattern = v.gridPattern;
  look.graphBack = v.plotBackColor;
  look.baseline = v.baselineColor;
  look.windowBack = v.backColor;
  look.select = v.selectColor;
  look.selectBox = v.selectBoxColor;
  look.object = v.objectFont;
  look.tracker = v.trackerFont;
  look.trackerBack = v.trackerBackColor;
  look.cursor[0] = v.cursorColor[0];
  look.cursor[1] = v.cursorColor[1];
  look.dataPoints = v.dataPointFont;
  look.dataPointsBack = v.dataPointBackColor;
  return look;
}

void WritePlotLook(CAPDraw& v, const PlotLook& look) {
  FontSpec now;
  FontSpecFromLogFont(now, v.plotFont);
  // Taking over the new colour leaves only the font itself to compare. A change of colour alone
  // then does not rebuild plotFont or reset workingFont.
  now.colour = look.text.colour;
  if (!(now == look.text)) {
    MakeLogFont(look.text, v.plotFont);
    v.workingFont = v.plotFont;
  }
  v.textColor = look.text.colour;
  v.gridColor = look.gridColour;
  v.gridWeight = look.gridWidth;
  v.gridPattern = look.gridPattern;
  v.plotBackColor = look.graphBack;
  v.baselineColor = look.baseline;
  v.backColor = look.windowBack;
  v.selectColor = look.select;
  v.selectBoxColor = look.selectBox;
  v.objectFont = look.object;
  v.trackerFont = look.tracker;
  v.trackerBackColor = look.trackerBack;
  v.cursorColor[0] = look.cursor[0];
  v.cursorColor[1] = look.cursor[1];
  v.dataPointFont = look.dataPoints;
  v.dataPointBackColor = look.dataPointsBack;
}

// Fonts and colours come from the attribute table, the grid's width and pattern from the
// preferences. For the performance plot the cursor and data point members stay as PlotLook starts
// them.
PlotLook DefaultPlotLook(bool analysisPlot) {
  PlotLook look;
  const FontSpec* table = Stretch(analysisPlot);
  EachPlace(analysisPlot, look, [&](int place, int* colour, FontSpec* font) {
    if (colour) *colour = table[place].colour;
    else *font = table[place];
  });
  const Preferences& p = GetPreferences();
  look.gridWidth = analysisPlot ? p.g2dGridWeight : p.pfmGridWeight;
  look.gridPattern = analysisPlot ? p.g2dGridPattern : p.pfmGridPattern;
  return look;
}

void StoreDefaultPlotLook(bool analysisPlot, const PlotLook& look) {
  FontSpec* table = Stretch(analysisPlot);
  EachPlace(analysisPlot, look, [&](int place, const int* colour, const FontSpec* font) {
    // A colour-only object replaces just the colour of its table entry; the entry's font stays.
    if (colour) table[place].colour = uint8_t(*colour);
    else table[place] = *font;
  });
  // Width and pattern are brought into range before they are narrowed to a byte: a width of 25 is
  // stored as 20, a pattern of -1 as 0.
  Preferences& p = GetPreferences();
  (analysisPlot ? p.g2dGridWeight : p.pfmGridWeight) = uint8_t(std::clamp(look.gridWidth, 1, 20));
  (analysisPlot ? p.g2dGridPattern : p.pfmGridPattern) = uint8_t(std::clamp(look.gridPattern, 0, 4));
}

CurveLook DefaultCurveLook(bool analysisPlot, int k) {
  const PlotLineStyle& style = StoredStyle(analysisPlot, k);
  CurveLook look;
  look.textColour = style.textColour;
  look.lineColour = style.lineColour;
  // A stored width below 1 is read as 1, so the line can be drawn. Rainbow is off for a
  // performance plot whatever the style says.
  look.width = std::max(style.lineWidth, 1);
  look.pattern = style.linePattern;
  look.rainbow = analysisPlot && style.rainbow != 0;
  return look;
}

void StoreDefaultCurveLook(bool analysisPlot, int k, const CurveLook& look) {
  // The index wraps as in reading, so a curve beyond the stored styles overwrites the style it
  // shares with an earlier one.
  PlotLineStyle& style = StoredStyle(analysisPlot, k);
  style.textColour = look.textColour;
  style.lineColour = look.lineColour;
  style.lineWidth = look.width;
  style.linePattern = look.pattern;
  style.rainbow = look.rainbow ? 1 : 0;
}

void TakeDefaultPlotLook(CAPDraw& view, bool analysisPlot) {
  PlotLook look = DefaultPlotLook(analysisPlot);
  // A plain font (the program's face and height) leaves the window's own.
  auto plain = [](const FontSpec& f) {
    FontSpec base = DefaultFontSpec();
    // With the colour made equal, the comparison looks at the remaining font settings only.
    base.colour = f.colour;
    return f == base;
  };
  // The window's present font is put into the look with the default colour. WritePlotLook then
  // finds no difference in the font and leaves it alone.
  if (plain(look.text)) {
    const uint8_t colour = look.text.colour;
    FontSpecFromLogFont(look.text, view.plotFont);
    look.text.colour = colour;
  }
  // A height of 0 marks a font that follows the plot's general text; DrawSample tests for it in
  // the same way. The colour is kept.
  for (FontSpec* f : {&look.tracker, &look.dataPoints})
    if (plain(*f)) *f = FontSpec{0, 0, 0, f->colour};
  WritePlotLook(view, look);
}

// The page works on the caller's look, not on a copy, so the look has to outlive the page.
CG2DColorPage::CG2DColorPage(PlotLook& look, CurveLookList curves, bool analysisPlot)
    : CFontPage(kColorTemplate, 0, true), look_(look), curves_(std::move(curves)), analysisPlot_(analysisPlot) {}

// The items keep raw pointers into look_, which stay good when a whole look is assigned to it. In
// both modes curve k stands at plotAll_ + 1 + k. An analysis plot has 12 look items, so Plot All
// is 12 and curve 0 is 13. In defaults mode there is no Plot All and plotAll_ is 11, the last look
// item, which puts curve 0 at 12.
void CG2DColorPage::BuildItems() {
  items_.clear();
  auto add = [&](const std::string& name, UINT prompt, Kind kind, Sample sample, int* colour, FontSpec* font = nullptr,
                 int* second = nullptr) { items_.push_back(Item{name, prompt, kind, sample, colour, font, second}); };
  add("General Text", 21101, kFont, kSampleText, nullptr, &look_.text);
  add("Grid", 21102, kGrid, kSampleGrid, &look_.gridColour);
  add("Graph Background", 21103, kColour, kSampleFill, &look_.graphBack);
  add("Baseline Color", 21104, kColour, kSampleLine, &look_.baseline);
  add("Window Background", 21105, kColour, kSampleFill, &look_.windowBack);
  add("Select", 21106, kColour, kSampleLine, &look_.select);
  add("Select Box", 21107, kColour, kSampleFrame, &look_.selectBox);
  add("Initial Object", 21108, kFont, kSampleTextAndLine, nullptr, &look_.object);
  add("Tracker", 21109, kTwoColours, kSampleLabel, nullptr, &look_.tracker, &look_.trackerBack);
  if (analysisPlot_) {
    add("Select Color Primary", 21110, kColour, kSampleLine, &look_.cursor[0]);
    add("Select Color Secondary", 21111, kColour, kSampleLine, &look_.cursor[1]);
    add("Data Point Labels", 21112, kTwoColours, kSampleLabelPoint, nullptr, &look_.dataPoints, &look_.dataPointsBack);
  }
  plotAll_ = int(items_.size());
  if (defaultsMode) --plotAll_;
  else add("Plot All", 21113, kPlotAll, kSampleCurve, nullptr);
  for (int k = 0; k < curves_.count(); ++k) add(curves_.name(k), 21114, kCurve, kSampleCurve, nullptr);
}

void CG2DColorPage::RefreshCurveNames() {
  // If the number of curves changed, the items are built anew; otherwise only the names are
  // replaced. With plotAll_ at 12 and 3 curves, 16 items are expected.
  if (int(items_.size()) != plotAll_ + 1 + curves_.count()) {
    BuildItems();
    return;
  }
  for (int k = 0; k < curves_.count(); ++k) items_[size_t(plotAll_ + 1 + k)].name = curves_.name(k);
}

void CG2DColorPage::Refresh() {
  RefreshCurveNames();
  FillList(selected_);
}

bool CG2DColorPage::OnInitDialog() {
  CFontPage::OnInitDialog();
  BuildItems();
  CControl* widths = GetDlgItem(kWidthCombo);
  // Widths start at 1, so a list index is always the width less 1.
  for (int w = 1; w <= 7; ++w) widths->AddString(std::to_string(w));
  if (pattern_.CreateInPlaceOf(this, kPatternCombo)) pattern_.FillLinePatterns(0);
  ShowDlgItem(kRainbow, analysisPlot_);
  firstGrid_.Attach(this, kFirstCells, &first_, false);
  secondGrid_.Attach(this, kSecondCells, &second_, false);
  // The limit catches a remembered curve that is gone: with plotAll_ at 12 and 3 curves, a chosen
  // curve 5 would be item 18 and becomes 15, the last one.
  FillList(chosenCurve ? std::min(plotAll_ + 1 + *chosenCurve, int(items_.size()) - 1) : 0);
  return true;
}

bool CG2DColorPage::OnSetActive() {
  if (initialised) {
    // The curve chosen on another page, its name as that page left it.
    RefreshCurveNames();
    // The choice made on another page is followed only if a curve is selected here; a selected
    // look item or Plot All stays.
    const int want = selected_ > plotAll_ && chosenCurve ? std::min(plotAll_ + 1 + *chosenCurve, int(items_.size()) - 1)
                                                         : selected_;
    FillList(want);
  }
  return CFontPage::OnSetActive();
}

void CG2DColorPage::FillList(int select) {
  CControl* list = GetDlgItem(kItemList);
  list->ResetContent();
  for (const Item& item : items_) list->AddString(item.name);
  // The old index may belong to another item after a rebuild, so it is dropped before Select,
  // which would otherwise copy the font controls into that item.
  selected_ = -1;
  Select(std::clamp(select, 0, int(items_.size()) - 1));
}

// Commits the font of the item being left, then makes the new one current. The order matters,
// because the font controls still show the old item until ShowItem refills them.
void CG2DColorPage::Select(int index) {
  // The font as edited so far stays with the item it belongs to.
  if (selected_ >= 0 && items_[size_t(selected_)].font) CFontPage::OnOK();
  selected_ = index;
  GetDlgItem(kItemList)->SetCurSel(index);
  // The curve number is shared with the other pages: with plotAll_ at 12, item 14 is curve 1. Look
  // items and Plot All leave it unchanged.
  if (index > plotAll_ && chosenCurve) *chosenCurve = index - plotAll_ - 1;
  ShowItem();
}

void CG2DColorPage::ShowItem() {
  if (selected_ < 0 || size_t(selected_) >= items_.size()) return;
  // Commands that the controls send while they are being filled must not count as edits; OnCommand
  // passes them to the base class as long as this is set.
  busy_ = true;
  const Item& item = items_[size_t(selected_)];
  const bool curve = item.kind == kCurve || item.kind == kPlotAll;
  CurveLook look;
  CurveLook* shown = nullptr;
  // The curve's look is fetched into a local copy, so showing it changes nothing. Plot All shows
  // the values of curve 0.
  if (item.kind == kCurve) look = curves_.get(selected_ - plotAll_ - 1), shown = &look;
  else if (item.kind == kPlotAll && curves_.count() > 0) look = curves_.get(0), shown = &look;
  // The colour grids are attached to first_ and second_, so these have to be set before the cells
  // are redrawn.
  first_ = item.colour ? *item.colour : item.font ? item.font->colour : shown ? shown->textColour : 0;
  second_ = item.second ? *item.second : shown ? shown->lineColour : 0;
  secondGrid_.SetEnabled(curve || item.kind == kTwoColours);
  firstGrid_.SetEnabled(true);
  for (int i = 0; i < kColorCells; ++i) {
    if (CWnd* c = GetDlgItem(kFirstCells + UINT(i))) c->Invalidate();
    if (CWnd* c = GetDlgItem(kSecondCells + UINT(i))) c->Invalidate();
  }
  const bool lines = curve || item.kind == kGrid;
  EnableDlgItem(kWidthCombo, lines);
  EnableDlgItem(kPatternCombo, lines);
  CControl* widths = GetDlgItem(kWidthCombo);
  if (item.kind == kGrid) {
    // Only the display is limited. A stored grid width of 12 shows as 7 and stays 12 until another
    // width is chosen.
    widths->SetCurSel(std::clamp(look_.gridWidth, 1, 7) - 1);
    pattern_.SetCurSel(std::clamp(look_.gridPattern, 0, 4));
  } else if (shown) {
    widths->SetCurSel(std::clamp(shown->width, 1, 7) - 1);
    pattern_.SetCurSel(std::clamp(shown->pattern, 0, 4));
  } else {
    // No selection, for items that have neither width nor pattern.
    widths->SetCurSel(-1);
    pattern_.SetCurSel(-1);
  }
  EnableDlgItem(kRainbow, analysisPlot_ && curve);
  CheckDlgButton(kRainbow, analysisPlot_ && shown && shown->rainbow ? 1 : 0);
  const char* firstCaption = item.kind == kCurve || item.kind == kPlotAll ? "Curve Text"
                             : item.kind == kTwoColours                  ? "Foreground"
                                                                         : item.name.c_str();
  SetDlgItemText(kFirstGroup, firstCaption);
  SetDlgItemText(kSecondGroup, curve                       ? "Curve Line"
                               : item.kind == kTwoColours ? "Background"
                               : item.kind == kGrid       ? "Grid Options"
                                                          : "");
  // Items without a font pass a null pointer here.
  SetFont(item.font, 0);
  busy_ = false;
  UpdateSample();
}

void CG2DColorPage::Edited(bool changed) {
  // Choosing the value already set does not mark the page as modified, though the sample is drawn
  // again.
  if (changed) SetModified(true);
  UpdateSample();
}

void CG2DColorPage::DrawSample(CDC& dc, const CRect& area) {
  if (selected_ < 0 || size_t(selected_) >= items_.size()) return;
  const Item& item = items_[size_t(selected_)];
  DrawContext context;
  const CRect inset{area.left + 10, area.top + 10, area.right - 10, area.bottom - 10};
  const int middle = (area.top + area.bottom) / 2;
  auto line = [&](int pattern, int width, int colour, int y) {
    CPen pen;
    CreateStylePen(pen, context, pattern, width, colour);
    // The previous pen goes back into the device context before the local pen is destroyed, as a
    // selected GDI object must not be deleted.
    CPen old = dc.SelectObject(&pen);
    dc.MoveTo(inset.left, y);
    dc.LineTo(inset.right, y);
    dc.SelectObject(old);
  };
  // A text in a font (the plot's own text font where the item keeps the
  // default), centred over `box`.
  auto text = [&](const std::string& words, const LogFont& face, int colour, CRect box) {
    CFont font;
    font.CreateFontIndirect(face);
    CFont old = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(context.ColorOf(colour));
    dc.DrawText(words, box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.SelectObject(old);
  };
  LogFont general;
  MakeLogFont(look_.text, general);
  auto fontOf = [&](const FontSpec& spec) {
    // The font being edited is taken from the controls, so the sample follows changes that have
    // not yet been copied to the item.
    if (item.font == &spec && EditsFont()) return EditedFont();
    LogFont face = general;
    // A height of 0 means the general text font, which face already holds.
    if (spec.height != 0) MakeLogFont(spec, face);
    return face;
  };
  switch (item.sample) {
    case kSampleText:
    case kSampleTextAndLine: {
      const CRect upper{area.left, area.top, area.right, item.sample == kSampleText ? area.bottom : middle};
      text("Text", fontOf(*item.font), item.font->colour, upper);
      // The line lies halfway down the lower half: for an area from 0 to 80, the middle is 40 and
      // the line is at 60.
      if (item.sample == kSampleTextAndLine) line(0, 1, item.font->colour, (middle + area.bottom) / 2);
      break;
    }
    case kSampleLine: line(0, 1, *item.colour, middle); break;
    case kSampleGrid: line(look_.gridPattern, look_.gridWidth, look_.gridColour, middle); break;
    case kSampleFill: dc.FillSolidRect(inset, context.ColorOf(*item.colour)); break;
    case kSampleFrame: {
      CPen pen(PS_SOLID, 1, context.ColorOf(*item.colour));
      CPen old = dc.SelectObject(&pen);
      // With the null brush only the outline is drawn.
      dc.SelectStockObject(NULL_BRUSH);
      dc.Rectangle(inset);
      dc.SelectObject(old);
      break;
    }
    case kSampleLabel:
    case kSampleLabelPoint: {
      // The label's box as a tracker draws it: framed in the text colour.
      const LogFont face = fontOf(*item.font);
      CFont font;
      font.CreateFontIndirect(face);
      CFont oldFont = dc.SelectObject(&font);
      const CSize size = dc.GetTextExtent("100Meg");
      dc.SelectObject(oldFont);
      const int cx = (area.left + area.right) / 2;
      // The box leaves a small margin around the text. For a text of 40 by 12 centred at 100, 50
      // it runs from 77 to 124 across and from 43 to 58 down.
      const CRect box{cx - int(size.cx) / 2 - 3, middle - int(size.cy) / 2 - 1, cx + int(size.cx) / 2 + 4,
                      middle + int(size.cy) / 2 + 2};
      CPen frame(PS_SOLID, 1, context.ColorOf(item.font->colour));
      CBrush fill(context.ColorOf(*item.second));
      CPen oldPen = dc.SelectObject(&frame);
      CBrush oldBrush = dc.SelectObject(&fill);
      dc.Rectangle(box);
      dc.SelectObject(oldBrush);
      dc.SelectObject(oldPen);
      text("100Meg", face, item.font->colour, box);
      if (item.sample == kSampleLabelPoint) {
        CPen ring(PS_SOLID, 1, context.ColorOf(item.font->colour));
        CPen old = dc.SelectObject(&ring);
        dc.SelectStockObject(NULL_BRUSH);
        // The ring is drawn over the label without a fill, so the text stays visible. GDI leaves
        // out the right and bottom edges, which makes it 7 pixels wide, centred on cx.
        dc.Ellipse(cx - 3, middle - 3, cx + 4, middle + 4);
        dc.SelectObject(old);
      }
      break;
    }
    case kSampleCurve: {
      // Without curves there is no look to fetch, and the sample stays empty.
      if (curves_.count() == 0) break;
      CurveLook look = curves_.get(item.kind == kCurve ? selected_ - plotAll_ - 1 : 0);
      if (item.kind == kPlotAll) {
        // Every curve takes what the combos show.
        if (const int w = GetDlgItem(kWidthCombo)->GetCurSel(); w >= 0) look.width = w + 1;
        if (const int p = pattern_.GetCurSel(); p >= 0) look.pattern = p;
      }
      text("V(1)", general, look.textColour, {area.left, area.top, area.right, middle});
      line(look.pattern, look.width, look.lineColour, (middle + area.bottom) / 2);
      break;
    }
  }
}

// Applies a change to the selected curve, or to every curve under Plot All, and tells whether any
// of them changed. The callback edits a copy and returns true if it differs; only then is it
// written back. Other items give false.
bool CG2DColorPage::ForCurves(const std::function<bool(CurveLook&)>& change) {
  const Item& item = items_[size_t(selected_)];
  bool changed = false;
  auto one = [&](int k) {
    CurveLook look = curves_.get(k);
    if (!change(look)) return false;
    curves_.set(k, look);
    return true;
  };
  if (item.kind == kPlotAll) {
    // The |= always calls one(k), so an early change does not keep the later curves from being
    // handled.
    for (int k = 0; k < curves_.count(); ++k) changed |= one(k);
  } else if (item.kind == kCurve) {
    changed = one(selected_ - plotAll_ - 1);
  }
  return changed;
}

bool CG2DColorPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (busy_ || selected_ < 0) return CFontPage::OnCommand(wParam, lParam);
  Item& item = items_[size_t(selected_)];
  if (id == kItemList && code == LBN_SELCHANGE) {
    Select(GetDlgItem(kItemList)->GetCurSel());
    return true;
  }
  // The grid is asked only about clicks. It answers true for one of its own cells, and first_ then
  // holds the picked colour.
  if (code == BN_CLICKED && firstGrid_.OnCellClicked(id)) {
    bool changed = false;
    if (item.colour) {
      changed = *item.colour != first_;
      *item.colour = first_;
    } else if (item.font) {
      changed = item.font->colour != first_;
      item.font->colour = uint8_t(first_);
    } else {
      // std::exchange stores the new colour and returns the old one, so a single expression both
      // sets the value and reports a difference. The edits below use the same idiom.
      changed = ForCurves([&](CurveLook& c) { return std::exchange(c.textColour, first_) != first_; });
    }
    Edited(changed);
    return true;
  }
  if (code == BN_CLICKED && secondGrid_.OnCellClicked(id)) {
    bool changed = false;
    if (item.second) {
      changed = *item.second != second_;
      *item.second = second_;
    } else {
      changed = ForCurves([&](CurveLook& c) { return std::exchange(c.lineColour, second_) != second_; });
    }
    Edited(changed);
    return true;
  }
  if ((id == kWidthCombo || id == kPatternCombo) && code == CBN_SELCHANGE) {
    const bool width = id == kWidthCombo;
    const int value = width ? GetDlgItem(kWidthCombo)->GetCurSel() + 1 : pattern_.GetCurSel();
    // With no selection GetCurSel gives -1, which becomes width 0 or pattern -1; both are ignored.
    if (value < (width ? 1 : 0)) return true;
    bool changed = false;
    if (item.kind == kGrid) {
      int& target = width ? look_.gridWidth : look_.gridPattern;
      changed = std::exchange(target, value) != value;
    } else {
      changed = ForCurves([&](CurveLook& c) { return std::exchange(width ? c.width : c.pattern, value) != value; });
    }
    Edited(changed);
    return true;
  }
  if (id == kDefault && code == BN_CLICKED) {
    ResetToDefaults();
    return true;
  }
  if (id == kRainbow && code == BN_CLICKED) {
    const bool on = IsDlgButtonChecked(kRainbow) != 0;
    Edited(ForCurves([&](CurveLook& c) { return std::exchange(c.rainbow, on) != on; }));
    return true;
  }
  return CFontPage::OnCommand(wParam, lParam);
}

// Loads the stored defaults into the look and the curves. In defaults mode the fonts come from the
// program's starting values instead, since the stored ones are what is being edited.
void CG2DColorPage::ResetToDefaults() {
  PlotLook look = DefaultPlotLook(analysisPlot_);
  if (defaultsMode) {
    // The fonts the program starts with, their colours kept.
    FontSpec* table = Stretch(analysisPlot_);
    const int count = (analysisPlot_ ? kAttrPlot2DLast - kAttrPlot2DFirst : kAttrPerformanceLast - kAttrPerformanceFirst) + 1;
    // The table is reset just long enough to read the starting look from it. The saved copy must
    // then go back, because the stored defaults may change only on OK.
    std::vector<FontSpec> kept(table, table + count);
    const int first = analysisPlot_ ? kAttrPlot2DFirst : kAttrPerformanceFirst;
    ResetDisplayAttributeRange(first, first + count - 1);
    const PlotLook factory = DefaultPlotLook(analysisPlot_);
    std::copy(kept.begin(), kept.end(), table);
    for (auto [mine, theirs] : {std::pair{&look.text, &factory.text}, {&look.object, &factory.object},
                                {&look.tracker, &factory.tracker}, {&look.dataPoints, &factory.dataPoints}}) {
      const uint8_t colour = mine->colour;
      *mine = *theirs;
      mine->colour = colour;
    }
  }
  // The assignment fills the existing object, so the pointers in items_ remain valid.
  look_ = look;
  for (int k = 0; k < curves_.count(); ++k) curves_.set(k, DefaultCurveLook(analysisPlot_, k));
  SetModified(true);
  // ShowItem rather than Select: Select would first copy the font controls, which still show the
  // old font, over the look just reset.
  ShowItem();
}

void CG2DColorPage::OnOK() {
  // The font controls into the item shown.
  if (selected_ >= 0 && items_[size_t(selected_)].font) CFontPage::OnOK();
}

namespace {

// The data the defaults page edits, kept in a base class so that it exists before the page that
// refers to it.
struct DefaultLooks {
  PlotLook look;
  std::vector<CurveLook> curves;
};

// Edits a private copy of the stored defaults. DefaultLooks has to stay the first base: bases are
// constructed in this order, and CG2DColorPage takes a reference to its look. The curve callbacks
// use the vector through this, and the constructor body fills it with one entry per stored style
// before the dialog opens. Leaving the page without OK stores nothing.
class CPlotDefaultColorPage : private DefaultLooks, public CG2DColorPage {
 public:
  explicit CPlotDefaultColorPage(bool analysisPlot)
      : DefaultLooks{DefaultPlotLook(analysisPlot), {}},
        CG2DColorPage(DefaultLooks::look,
                      CurveLookList{[] { return kCurveStyleCount; },
                                    [this](int k) { return curves[size_t(k)]; },
                                    [this](int k, const CurveLook& c) { curves[size_t(k)] = c; },
                                    [](int k) { return "Curve " + std::to_string(k + 1); }},
                      analysisPlot),
        analysisPlot_(analysisPlot) {
    // BuildItems reads this when the dialog opens, so it has to be set by then for Plot All to be
    // left out.
    defaultsMode = true;
    for (int k = 0; k < kCurveStyleCount; ++k) curves.push_back(DefaultCurveLook(analysisPlot, k));
  }
  void OnOK() override {
    // The base class goes first, as it copies the font controls into the look that is stored next.
    CG2DColorPage::OnOK();
    StoreDefaultPlotLook(analysisPlot_, DefaultLooks::look);
    for (int k = 0; k < kCurveStyleCount; ++k) StoreDefaultCurveLook(analysisPlot_, k, curves[size_t(k)]);
  }

 private:
  bool analysisPlot_;
};

}  // namespace

std::unique_ptr<CPropertyPage2> DefaultPlotColorPage(bool analysisPlot) {
  return std::make_unique<CPlotDefaultColorPage>(analysisPlot);
}

}  // namespace kv
