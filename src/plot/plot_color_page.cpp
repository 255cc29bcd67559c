#include "plot/plot_color_page.h"

#include <algorithm>

#include "plot/analysis_plot_view.h"

namespace kv {

using namespace kv::platform;

namespace {

enum : UINT {
  kColorTemplate = 15682, kItemList = 20201, kFirstGroup = 20200, kSecondGroup = 20209, kWidthCombo = 20205,
  kPatternCombo = 15683, kRainbow = 20206, kFirstCells = 19800, kSecondCells = 19865,
};

}  // namespace

PlotLook ReadPlotLook(const CAPDraw& v) {
  PlotLook look;
  FontSpecFromLogFont(look.text, v.plotFont);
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

CG2DColorPage::CG2DColorPage(PlotLook& look, CurveLookList curves, bool analysisPlot)
    : CFontPage(kColorTemplate, 0, true), look_(look), curves_(std::move(curves)), analysisPlot_(analysisPlot) {}

void CG2DColorPage::BuildItems() {
  items_.clear();
  auto add = [&](const char* name, UINT prompt, Kind kind, int* colour, FontSpec* font = nullptr,
                 int* second = nullptr) { items_.push_back(Item{name, prompt, kind, colour, font, second}); };
  add("General Text", 21101, kFont, nullptr, &look_.text);
  add("Grid", 21102, kGrid, &look_.gridColour);
  add("Graph Background", 21103, kColour, &look_.graphBack);
  add("Baseline Color", 21104, kColour, &look_.baseline);
  add("Window Background", 21105, kColour, &look_.windowBack);
  add("Select", 21106, kColour, &look_.select);
  add("Select Box", 21107, kColour, &look_.selectBox);
  add("Initial Object", 21108, kFont, nullptr, &look_.object);
  add("Tracker", 21109, kTwoColours, nullptr, &look_.tracker, &look_.trackerBack);
  if (analysisPlot_) {
    add("Select Color Primary", 21110, kColour, &look_.cursor[0]);
    add("Select Color Secondary", 21111, kColour, &look_.cursor[1]);
    add("Data Point Labels", 21112, kTwoColours, nullptr, &look_.dataPoints, &look_.dataPointsBack);
  }
  plotAll_ = int(items_.size());
  add("Plot All", 21113, kPlotAll, nullptr);
  for (int k = 0; k < curves_.count(); ++k) add("", 21114, kCurve, nullptr);
  RefreshCurveNames();
}

void CG2DColorPage::RefreshCurveNames() {
  for (int k = 0; k < curves_.count() && size_t(plotAll_ + 1 + k) < items_.size(); ++k)
    items_[size_t(plotAll_ + 1 + k)].name = curves_.name(k);
}

bool CG2DColorPage::OnInitDialog() {
  CFontPage::OnInitDialog();
  BuildItems();
  CControl* widths = GetDlgItem(kWidthCombo);
  for (int w = 1; w <= 7; ++w) widths->AddString(std::to_string(w));
  if (pattern_.CreateInPlaceOf(this, kPatternCombo)) pattern_.FillLinePatterns(0);
  ShowDlgItem(kRainbow, analysisPlot_);
  firstGrid_.Attach(this, kFirstCells, &first_, false);
  secondGrid_.Attach(this, kSecondCells, &second_, false);
  FillList(chosenCurve ? std::min(plotAll_ + 1 + *chosenCurve, int(items_.size()) - 1) : 0);
  return true;
}

bool CG2DColorPage::OnSetActive() {
  if (initialised) {
    // The curve chosen on another page, its name as that page left it.
    const int count = curves_.count();
    if (int(items_.size()) != plotAll_ + 1 + count) BuildItems();
    else RefreshCurveNames();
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
  selected_ = -1;
  Select(std::clamp(select, 0, int(items_.size()) - 1));
}

void CG2DColorPage::Select(int index) {
  // The font as edited so far stays with the item it belongs to.
  if (selected_ >= 0 && items_[size_t(selected_)].font) CFontPage::OnOK();
  selected_ = index;
  GetDlgItem(kItemList)->SetCurSel(index);
  if (index > plotAll_ && chosenCurve) *chosenCurve = index - plotAll_ - 1;
  ShowItem();
}

void CG2DColorPage::ShowItem() {
  if (selected_ < 0 || size_t(selected_) >= items_.size()) return;
  busy_ = true;
  const Item& item = items_[size_t(selected_)];
  const bool curve = item.kind == kCurve || item.kind == kPlotAll;
  CurveLook look;
  CurveLook* shown = nullptr;
  if (item.kind == kCurve) look = curves_.get(selected_ - plotAll_ - 1), shown = &look;
  else if (item.kind == kPlotAll && curves_.count() > 0) look = curves_.get(0), shown = &look;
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
    widths->SetCurSel(std::clamp(look_.gridWidth, 1, 7) - 1);
    pattern_.SetCurSel(std::clamp(look_.gridPattern, 0, 4));
  } else if (shown) {
    widths->SetCurSel(std::clamp(shown->width, 1, 7) - 1);
    pattern_.SetCurSel(std::clamp(shown->pattern, 0, 4));
  } else {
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
  SetFont(item.font, 0);
  if (item.font) SetSampleColor(item.font->colour);
  busy_ = false;
}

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
  if (code == BN_CLICKED && firstGrid_.OnCellClicked(id)) {
    bool changed = false;
    if (item.colour) {
      changed = *item.colour != first_;
      *item.colour = first_;
    } else if (item.font) {
      changed = item.font->colour != first_;
      item.font->colour = uint8_t(first_);
      SetSampleColor(first_);
    } else {
      changed = ForCurves([&](CurveLook& c) { return std::exchange(c.textColour, first_) != first_; });
    }
    if (changed) SetModified(true);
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
    if (changed) SetModified(true);
    return true;
  }
  if ((id == kWidthCombo || id == kPatternCombo) && code == CBN_SELCHANGE) {
    const bool width = id == kWidthCombo;
    const int value = width ? GetDlgItem(kWidthCombo)->GetCurSel() + 1 : pattern_.GetCurSel();
    if (value < (width ? 1 : 0)) return true;
    bool changed = false;
    if (item.kind == kGrid) {
      int& target = width ? look_.gridWidth : look_.gridPattern;
      changed = std::exchange(target, value) != value;
    } else {
      changed = ForCurves([&](CurveLook& c) { return std::exchange(width ? c.width : c.pattern, value) != value; });
    }
    if (changed) SetModified(true);
    return true;
  }
  if (id == kRainbow && code == BN_CLICKED) {
    const bool on = IsDlgButtonChecked(kRainbow) != 0;
    if (ForCurves([&](CurveLook& c) { return std::exchange(c.rainbow, on) != on; })) SetModified(true);
    return true;
  }
  return CFontPage::OnCommand(wParam, lParam);
}

void CG2DColorPage::OnOK() {
  // The font controls into the item shown.
  if (selected_ >= 0 && items_[size_t(selected_)].font) CFontPage::OnOK();
}

}  // namespace kv
