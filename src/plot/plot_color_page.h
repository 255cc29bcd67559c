// The "Colors, Fonts, and Lines" page of the 2D plot sheets (the analysis
// plot and the performance plot): the plot's objects in a list (texts,
// grid, backgrounds, selection colours, tracker, data point labels, "Plot
// All" and every curve), one or two colours of the chosen object from two
// colour grids, the width and pattern of the curves and the grid, Rainbow
// for stepped curves and the font of the objects that have one. The page
// edits the sheet's working look; the sheet hands it to the plot.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "schematic/style_pickers.h"
#include "ui/font_sheet.h"

namespace kv {

class CAPDraw;

// How a curve is drawn: its title and scale colour, its line colour, width
// and pattern, and whether its runs take colours of their own.
struct CurveLook {
  int textColour = 0, lineColour = 0, width = 1, pattern = 0;
  bool rainbow = false;
  bool operator==(const CurveLook&) const = default;
};

// The plot's objects besides its curves.
struct PlotLook {
  FontSpec text;  // "General Text" (its colour the text colour)
  int gridColour = 8, gridWidth = 1, gridPattern = 2;
  int graphBack = 15, baseline = 12, windowBack = 15, select = 9, selectBox = 4;
  FontSpec object;
  FontSpec tracker;
  int trackerBack = 11;
  int cursor[2] = {7, 9};
  FontSpec dataPoints;
  int dataPointsBack = 11;
  bool operator==(const PlotLook&) const = default;
};
PlotLook ReadPlotLook(const CAPDraw& view);
// The look into the view's drawing fields (the plot font keeps its size
// where the look's is the default one).
void WritePlotLook(CAPDraw& view, const PlotLook& look);

// The program's defaults of new analysis plots (else performance plots):
// their stretch of the display attributes and the preferences' grid style
// and ten curve styles (curve k takes style k mod 10).
PlotLook DefaultPlotLook(bool analysisPlot);
void StoreDefaultPlotLook(bool analysisPlot, const PlotLook& look);
CurveLook DefaultCurveLook(bool analysisPlot, int k);
void StoreDefaultCurveLook(bool analysisPlot, int k, const CurveLook& look);
// A new window's look from the defaults; texts whose default font is the
// program's plain one keep the window's own size.
void TakeDefaultPlotLook(CAPDraw& view, bool analysisPlot);

// The curves a page edits, reached through the sheet's working records.
struct CurveLookList {
  std::function<int()> count;
  std::function<CurveLook(int)> get;
  std::function<void(int, const CurveLook&)> set;
  std::function<std::string(int)> name;
};

class CG2DColorPage : public CFontPage {
 public:
  // `analysisPlot`: the analysis plot's items (cursor colours, data point
  // labels, Rainbow); else the performance plot's.
  CG2DColorPage(PlotLook& look, CurveLookList curves, bool analysisPlot);

  // The sheet's chosen curve (the same on every page): its item is chosen
  // when the page shows, and choosing a curve item chooses it.
  int* chosenCurve = nullptr;
  // The page edits the program's defaults (no "Plot All"; the curves are
  // the ten default styles).
  bool defaultsMode = false;

  bool OnInitDialog() override;
  bool OnSetActive() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnOK() override;
  // The items again, the one shown kept (after Apply: the curves' names
  // and looks as the plot has them now).
  void Refresh();
  int FirstCurveItem() const { return plotAll_ + 1; }
  int PlotAllItem() const { return plotAll_; }

 private:
  enum Kind : int { kFont, kColour, kGrid, kTwoColours, kPlotAll, kCurve };
  // What the sample shows of an item: its text, its text over a line, a
  // thin line, the inset rectangle filled or framed, "100Meg" on a label
  // box (with the data point's circle), a line of the grid's or the
  // curve's width and pattern under "V(1)".
  enum Sample : int { kSampleText, kSampleTextAndLine, kSampleLine, kSampleFill, kSampleFrame, kSampleLabel,
                      kSampleLabelPoint, kSampleGrid, kSampleCurve };
  struct Item {
    std::string name;
    platform::UINT prompt;
    Kind kind;
    Sample sample;
    int* colour = nullptr;      // the first colour (or a font's colour)
    FontSpec* font = nullptr;
    int* second = nullptr;      // the second colour
  };
  void BuildItems();
  // The curve items' names again; the items built again when the number
  // of curves changed.
  void RefreshCurveNames();
  void FillList(int select);
  void ShowItem();
  void Select(int index);
  // "Default": in a plot sheet the look of a new plot of the kind, every
  // curve its default style; in defaults mode the stored defaults again,
  // their fonts the program's own.
  void ResetToDefaults();
  // Applies `change` to the chosen curve, or to every curve for "Plot All".
  bool ForCurves(const std::function<bool(CurveLook&)>& change);
  // The chosen item as it will look on the plot.
  void DrawSample(platform::CDC& dc, const platform::CRect& area) override;
  // The item shown was edited: marked when it changed; the sample follows.
  void Edited(bool changed);

  PlotLook& look_;
  CurveLookList curves_;
  bool analysisPlot_;
  std::vector<Item> items_;
  int plotAll_ = 0;
  int selected_ = 0;
  int first_ = 0, second_ = 0;  // what the two grids edit
  int fontColour_ = 0;
  CColorGrid firstGrid_, secondGrid_;
  CLinePatternCombo pattern_;
  bool busy_ = false;
};

// The page in defaults mode on working copies of the defaults of analysis
// plots (else performance plots), stored at OK.
std::unique_ptr<CPropertyPage2> DefaultPlotColorPage(bool analysisPlot);

}  // namespace kv
