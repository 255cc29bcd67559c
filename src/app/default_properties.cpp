/*
 * Builds and runs the tabbed sheet that edits the program-wide defaults for new windows. The
 * sheet's constructor makes one outer tab per window kind and fills that tab's list of inner
 * pages; when the tab is initialised it hands them to a child sheet created inside itself. OK and
 * Cancel then pass from the outer tab to its child sheet. Some pages hold pointers straight into
 * the defaults, while the plot format page edits copies and writes them back on OK. Start pages
 * and the sheet's position sit in statics that outlive each sheet, and the settings file is saved
 * after the sheet closes.
 */
#include "app/default_properties.h"

#include <algorithm>
#include <array>

#include "app/settings_file.h"
#include "core/preferences.h"
#include "core/run_memory.h"
#include "plot/analysis_window.h"
#include "plot/graph3d_window.h"
#include "plot/histogram_window.h"
#include "plot/plot_color_page.h"
#include "schematic/schematic_view.h"
#include "ui/display_attributes.h"
#include "ui/font_sheet.h"
#include "ui/num_format.h"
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
  static RunMemory<int> page;
  return *page;
}

CPoint& SheetPosition() {
  static RunMemory<CPoint> at{-1, -1};
  return *at;
}

// Each tab reopens on the page shown last.
int* InnerStartPage(int tab) {
  // Six entries, one for each tab the sheet's constructor makes, indexed in the order of creation
  // (0 to 5). A seventh tab needs a larger array, or its index runs past the end.
  static RunMemory<std::array<int, 6>> pages;
  return &(*pages)[tab];
}

std::unique_ptr<CPropertyPage2> ColorFontPageOf(std::vector<ColorFontEntry> entries, UINT templateId) {
  auto page = std::make_unique<CColorFontPage>(templateId);
  page->entries = std::move(entries);
  return page;
}

std::unique_ptr<CPropertyPage2> FontPageOf(int attribute) {
  auto page = std::make_unique<CFontPage>();
  // The page is given the address of the table entry itself, not a copy, so `attribute` must be a
  // valid index into the table.
  page->SetFont(&DisplayAttributeTable()[attribute], kFontFilterTrueType);
  return page;
}

// The title block new schematics take.
std::unique_ptr<CPropertyPage2> TitleBlockPageOfDefaults() {
  auto page = std::make_unique<CTitleBlockPage>();
  // Must stay a reference: the page keeps the addresses of oneTitle, border and shown, which would
  // dangle if `t` were a local copy.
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

// The number formats and switches new analysis plots (15687) or new
// performance plots (15686) take. The page works on copies: OK writes
// them back, Cancel leaves the defaults as they were.
class CPrefDefaultFormatPage : public CPropertyPage2 {
 public:
  explicit CPrefDefaultFormatPage(bool analysisPlots)
      : CPropertyPage2(analysisPlots ? kAnalysisTemplate : kPerformanceTemplate), analysis_(analysisPlots) {}

  bool OnInitDialog() override {
    CPropertyPage2::OnInitDialog();
    const Preferences& p = GetPreferences();
    for (int axis = 0; axis < 2; ++axis) {
      // The X and Y records sit side by side in the enum, so adding the axis picks the right one:
      // kValueX + 1 is kValueY, index 3.
      formats_[kScaleX + axis] = analysis_ ? p.g2dScaleFormat[axis] : p.pfmScaleFormat[axis];
      formats_[kValueX + axis] = analysis_ ? p.g2dValueFormat[axis] : p.pfmValueFormat[axis];
    }
    // Loaded for both kinds of plot, but shown and written back for analysis plots alone.
    formats_[kOptimizer] = p.optimizeFormat;
    formats_[kWatch] = p.watchFormat;
    CheckDlgButton(kSameY, (analysis_ ? p.g2dSameYScales : p.pfmSameYScales) ? 1 : 0);
    CheckDlgButton(kStaticGrids, (analysis_ ? p.g2dStaticGrids : p.pfmStaticGrids) ? 1 : 0);
    if (CControl* combo = analysis_ ? GetDlgItem(kSlope) : nullptr) {
      for (const char* name : {"Normal", "dB/Octave", "dB/Decade"}) combo->AddString(name);
      // A stored slope outside the three names is pulled into range, so 5 selects entry 2,
      // "dB/Decade".
      combo->SetCurSel(std::clamp(p.g2dSlope, 0, 2));
    }
    ShowFormats();
    return true;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    for (int f = 0; f < kFormats; ++f)
      if (id == kButtons[f] && code == BN_CLICKED) {
        // The dialog edits the page's own copy; the defaults stay untouched until OnOK.
        CFormatDlg dialog(this, &formats_[f]);
        if (dialog.DoModal() == IDOK) {
          SetModified(true);
          ShowFormats();
        }
        return true;
      }
    // These controls just mark the page as changed. Their state is read in OnOK, and the message
    // still goes on to the base class.
    if ((id == kSameY || id == kStaticGrids) && code == BN_CLICKED) SetModified(true);
    if (id == kSlope && code == CBN_SELCHANGE) SetModified(true);
    return CPropertyPage2::OnCommand(wParam, lParam);
  }
  void OnOK() override {
    Preferences& p = GetPreferences();
    for (int axis = 0; axis < 2; ++axis) {
      (analysis_ ? p.g2dScaleFormat[axis] : p.pfmScaleFormat[axis]) = formats_[kScaleX + axis];
      (analysis_ ? p.g2dValueFormat[axis] : p.pfmValueFormat[axis]) = formats_[kValueX + axis];
    }
    (analysis_ ? p.g2dSameYScales : p.pfmSameYScales) = IsDlgButtonChecked(kSameY) ? 1 : 0;
    (analysis_ ? p.g2dStaticGrids : p.pfmStaticGrids) = IsDlgButtonChecked(kStaticGrids) ? 1 : 0;
    // The optimizer and watch formats and the slope belong to the analysis page; the performance
    // page must not write them.
    if (!analysis_) return;
    p.optimizeFormat = formats_[kOptimizer];
    p.watchFormat = formats_[kWatch];
    // The clamp also covers a combo box with no selection: -1 is stored as 0, "Normal".
    if (CControl* combo = GetDlgItem(kSlope)) p.g2dSlope = std::clamp(combo->GetCurSel(), 0, 2);
  }

 private:
  enum : UINT {
    kAnalysisTemplate = 15687, kPerformanceTemplate = 15686, kSameY = 17189, kStaticGrids = 20224, kSlope = 20223,
  };
  // The records, their Format buttons and descriptions.
  enum { kScaleX, kScaleY, kValueX, kValueY, kOptimizer, kWatch, kFormats };
  // Both tables run in the order of the record enum above. Button 19739 is index 2, so it edits
  // kValueX, described in text 19752; a new record needs an entry in each table.
  static constexpr UINT kButtons[kFormats] = {19736, 19737, 19739, 19740, 18976, 19756};
  static constexpr UINT kTexts[kFormats] = {19748, 19749, 19752, 19753, 19751, 19755};

  void ShowFormats() {
    // kOptimizer serves as a count here: its value 4 limits the performance page to the scale and
    // value formats, while the analysis page describes all six.
    for (int f = 0; f < (analysis_ ? kFormats : kOptimizer); ++f)
      SetDlgItemText(kTexts[f], NumFormat::Describe(formats_[f]));
  }

  // Chooses between the g2d fields (true) and the pfm fields (false) of Preferences.
  bool analysis_;
  NumFormat formats_[kFormats];
};

}  // namespace

CPrefDefaultPage::CPrefDefaultPage(UINT captionId, int* startPage)
    : CPropertyPage2(kDefaultPropertiesPage, captionId), child("", nullptr, nullptr, startPage) {}

bool CPrefDefaultPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  // The pages are added here and not in the constructor, because the sheet fills `pages` after
  // constructing the tab. The child gets raw pointers; `pages` keeps ownership.
  for (auto& page : pages) child.AddPage(page.get());
  child.CreateChildSheet(this, GetClientRect());
  return true;
}

void CPrefDefaultPage::OnOK() {
  // The child window is created in OnInitDialog, so a tab that was never initialised has nothing
  // to pass on.
  if (child.IsWindow()) child.OnSheetOK();
}

void CPrefDefaultPage::OnCancel() {
  if (child.IsWindow()) child.OnSheetCancel();
}

CPreferencesDefaultSheet::CPreferencesDefaultSheet(CWnd* parent)
    : CPropertySheet2("Default Properties For New Circuits", &SheetPosition(), parent, &OuterStartPage()) {
  auto tab = [&](UINT caption) {
    // tabs.size() is read before the new tab is stored, so the first tab gets index 0. The raw
    // pointers handed out stay valid as the vector grows, since it holds unique_ptrs.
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
  plots->pages.push_back(std::make_unique<CPrefDefaultFormatPage>(true));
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
  performance->pages.push_back(std::make_unique<CPrefDefaultFormatPage>(false));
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
  // The result is not tested: the settings are saved whether the sheet ends with OK or Cancel.
  sheet.DoModal();
  SaveSettingsFile();
}

}  // namespace kv
