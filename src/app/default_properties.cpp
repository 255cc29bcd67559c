#include "app/default_properties.h"

#include "app/settings_file.h"
#include "plot/analysis_window.h"
#include "plot/graph3d_window.h"
#include "plot/histogram_window.h"
#include "plot/plot_color_page.h"
#include "schematic/schematic_view.h"
#include "ui/display_attributes.h"
#include "ui/font_sheet.h"
#include "ui/printing.h"
#include "ui/properties_pages.h"
#include "ui/tool_bar_page.h"

using namespace kv::platform;

namespace kv {

namespace {

// The tabs' captions (string ids).
enum : UINT {
  kTabSchematics = 791, kTabSpiceFiles = 792, kTabAnalysisPlots = 794, kTab3DPlots = 795, kTabHistograms = 796,
  kTabPerformancePlots = 797,
};
constexpr UINT kHistogramColorTemplate = 17175;

int& OuterStartPage() {
  static int page = 0;
  return page;
}

CPoint& SheetPosition() {
  static CPoint at{-1, -1};
  return at;
}

// Each tab reopens on the page shown last.
int* InnerStartPage(int tab) {
  static int pages[6] = {};
  return &pages[tab];
}

std::unique_ptr<CPropertyPage2> ColorFontPageOf(std::vector<ColorFontEntry> entries, UINT templateId) {
  auto page = std::make_unique<CColorFontPage>(templateId);
  page->entries = std::move(entries);
  return page;
}

std::unique_ptr<CPropertyPage2> FontPageOf(int attribute) {
  auto page = std::make_unique<CFontPage>();
  page->SetFont(&DisplayAttributeTable()[attribute], kFontFilterTrueType);
  return page;
}

// The title block new schematics take.
std::unique_ptr<CPropertyPage2> TitleBlockPageOfDefaults() {
  auto page = std::make_unique<CTitleBlockPage>();
  TitleBlockDefaults& t = GetPrinterSettings().titleBlock;
  page->fields = t.fields;
  page->oneTitle = &t.oneTitle;
  page->border = &t.border;
  page->shown = &t.shown;
  return page;
}

// The default tool bar of the kind's new windows.
std::unique_ptr<CPropertyPage2> ToolBarPageOf(int kind) {
  auto page = std::make_unique<CToolBarPage>(nullptr);
  page->SetKind(kind);
  return page;
}

}  // namespace

CPrefDefaultPage::CPrefDefaultPage(UINT captionId, int* startPage)
    : CPropertyPage2(kDefaultPropertiesPage, captionId), child("", nullptr, nullptr, startPage) {}

bool CPrefDefaultPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  for (auto& page : pages) child.AddPage(page.get());
  child.CreateChildSheet(this, GetClientRect());
  return true;
}

void CPrefDefaultPage::OnOK() {
  if (child.IsWindow()) child.OnSheetOK();
}

void CPrefDefaultPage::OnCancel() {
  if (child.IsWindow()) child.OnSheetCancel();
}

CPreferencesDefaultSheet::CPreferencesDefaultSheet(CWnd* parent)
    : CPropertySheet2("Default Properties For New Circuits", &SheetPosition(), parent, &OuterStartPage()) {
  auto tab = [&](UINT caption) {
    tabs.push_back(std::make_unique<CPrefDefaultPage>(caption, InnerStartPage(int(tabs.size()))));
    AddPage(tabs.back().get());
    return tabs.back().get();
  };
  CPrefDefaultPage* schematics = tab(kTabSchematics);
  schematics->pages.push_back(ColorFontPageOf(CircuitDefaultEntries(), kColorFontTemplate));
  schematics->pages.push_back(TitleBlockPageOfDefaults());
  schematics->pages.push_back(ToolBarPageOf(kKindCircuit));
  CPrefDefaultPage* texts = tab(kTabSpiceFiles);
  texts->pages.push_back(ColorFontPageOf(TextDefaultEntries(), kColorFontTemplate));
  texts->pages.push_back(ToolBarPageOf(kKindSpiceText));
  CPrefDefaultPage* plots = tab(kTabAnalysisPlots);
  plots->pages.push_back(DefaultPlotColorPage(true));
  plots->pages.push_back(ToolBarPageOf(kKindPlot2D));
  CPrefDefaultPage* plots3d = tab(kTab3DPlots);
  plots3d->pages.push_back(Graph3DDefaultColorPage());
  plots3d->pages.push_back(FontPageOf(kAttrPlot3DFirst + 1));
  plots3d->pages.push_back(Graph3DDefaultFormatPage());
  CPrefDefaultPage* histograms = tab(kTabHistograms);
  histograms->pages.push_back(ColorFontPageOf(HistogramDefaultEntries(), kHistogramColorTemplate));
  histograms->pages.push_back(FontPageOf(kAttrHistogramFirst + 1));
  histograms->pages.push_back(ToolBarPageOf(kKindHistogram));
  CPrefDefaultPage* performance = tab(kTabPerformancePlots);
  performance->pages.push_back(DefaultPlotColorPage(false));
  performance->pages.push_back(ToolBarPageOf(kKindPerformancePlot));
}

bool CPreferencesDefaultSheet::OnInitDialog() {
  const bool r = CPropertySheet2::OnInitDialog();
  // OK and Cancel only: the defaults reach windows made later.
  if (CWnd* apply = GetDlgItem(ID_APPLY_NOW)) apply->ShowWindow(SW_HIDE);
  return r;
}

void OnDefaultProperties(CWnd* parent) {
  CPreferencesDefaultSheet sheet(parent);
  CloseAnalysisLimitsDialog();
  sheet.DoModal();
  SaveSettingsFile();
}

}  // namespace kv
