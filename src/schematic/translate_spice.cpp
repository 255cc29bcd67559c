// File > Translate > Schematic to SPICE Text File (19600): the Translate to
// SPICE dialog (the analyses, the dialect, Expand SUBCKT, Report, .Options
// and the deck's file name), then the deck written and shown.
#include <cstdio>

#include "analysis/limits_fields.h"
#include "core/file_paths.h"
#include "core/messages.h"
#include "core/run_memory.h"
#include "core/run_state.h"
#include "expr/math_faults.h"
#include "netlist/netlist_circuit.h"
#include "netlist/spice_export.h"
#include "platform/wnd.h"
#include "schematic/schematic_view.h"
#include "ui/dialog_bases.h"
#include "ui/document_frames.h"
#include "ui/file_dialogs.h"
#include "ui/page_text.h"
#include "ui/text_window.h"

namespace kv {

using namespace kv::platform;

namespace {

enum TranslateControl : UINT {
  kTranslateDialog = 19600, kTranslateFile = 10, kTranslateBrowse = 19611, kTranslateExpand = 19610,
  kTranslateReport = 19612, kTranslateOptions = 19613, kTranslateFirstAnalysis = 19605,
};
constexpr int kAnalysisBoxes = 5;  // Transient, AC, DC, TF, SENS: mask bits 1 to 16
constexpr int kFileNameLimit = 260;

class CTranslateSpiceDlg : public CDialog2 {
 public:
  CTranslateSpiceDlg(CWnd* parent, std::string name) : CDialog2(kTranslateDialog, &Place(), parent), fileName(std::move(name)) {}

  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    const SpiceExportOptions& o = SpiceExportChoices();
    for (int i = 0; i < kAnalysisBoxes; ++i)
      CheckDlgButton(kTranslateFirstAnalysis + UINT(i), (o.analysisMask >> i) & 1);
    CheckRadioButton(kDialectSpice2G, kDialectSpice3, UINT(o.dialect));
    CheckDlgButton(kTranslateExpand, o.expandSubcircuits ? 1 : 0);
    CheckDlgButton(kTranslateReport, o.report ? 1 : 0);
    CheckDlgButton(kTranslateOptions, o.options ? 1 : 0);
    char name[kFileNameLimit + 8];
    std::snprintf(name, sizeof name, "%s", fileName.c_str());
    if (name[0]) ReplaceFileExtension(name, "CKT");
    GetDlgItem(kTranslateFile)->LimitText(kFileNameLimit);
    SetDlgItemText(kTranslateFile, name);
    return true;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kTranslateBrowse && HIWORD(wParam) == BN_CLICKED) {
      std::string name = GetDlgItemText(kTranslateFile);
      if (FileSaveDialog(this, nullptr, name, kFilterSpice, nullptr, nullptr)) SetDlgItemText(kTranslateFile, name);
      return true;
    }
    return CDialog2::OnCommand(wParam, lParam);
  }
  void OnOK() override {
    SpiceExportOptions& o = SpiceExportChoices();
    o.analysisMask = 0;
    for (int i = 0; i < kAnalysisBoxes; ++i)
      if (IsDlgButtonChecked(kTranslateFirstAnalysis + UINT(i))) o.analysisMask |= 1 << i;
    for (int d : {kDialectSpice2G, kDialectPSpice, kDialectSpice3})
      if (IsDlgButtonChecked(UINT(d))) o.dialect = d;
    o.expandSubcircuits = IsDlgButtonChecked(kTranslateExpand) != 0;
    o.report = IsDlgButtonChecked(kTranslateReport) != 0;
    o.options = IsDlgButtonChecked(kTranslateOptions) != 0;
    fileName = GetDlgItemText(kTranslateFile).substr(0, kFileNameLimit);
    CDialog2::OnOK();
  }
  std::string fileName;

 private:
  static CPoint& Place() {
    static RunMemory<CPoint> place{-1, -1};
    return *place;
  }
};

}  // namespace

int CCirDraw::OnTranslateToSpice() {
  const std::string title = GetTitle();
  CTranslateSpiceDlg dialog(this, title);
  if (dialog.DoModal() != IDOK || dialog.fileName.empty()) return 2;
  char path[kFileNameLimit + 8];
  std::snprintf(path, sizeof path, "%s", dialog.fileName.c_str());
  ResolveFileNameNoCheck(path, kDirData);
  BeginWaitCursor();
  GetRunControl().stopRequested = false;
  bool written = false;
  SpiceExportOptions options = SpiceExportChoices();
  options.company = GetProfileNames().company;
  options.user = GetProfileNames().user;
  // An analysis the circuit never ran has no limits yet: its statement takes
  // the defaults a run starts from. The document keeps its own limits.
  const CircuitAnalysisState kept = doc.analysis;
  for (int analysis = kAnalysisTransient; analysis <= kAnalysisDc; ++analysis) {
    if (!(options.analysisMask & (1 << analysis))) continue;
    int count = 0;
    const LimitsField* fields = LimitsFieldsOf(analysis, &count);
    AnalysisLimits& limits = doc.analysis.Limits(analysis);
    if (int(limits.fields.size()) < count) limits.fields.resize(size_t(count));
    for (int i = 0; i < count; ++i)
      if (limits.fields[size_t(i)].find_first_not_of(" \t") == std::string::npos)
        limits.fields[size_t(i)] = fields[i].defaultText;
  }
  const int code = ExportSchematicToSpice(doc, options, path, title, &written);
  doc.analysis = kept;
  doc.nodesDirty = true;  // the preparation numbered the nodes its own way
  EndWaitCursor();
  ReportMathError();
  if (code) ReportMessage("dE", this, code);
  if (written && !GetRunControl().batchMode) {
    // A window that shows an earlier deck of this name and holds no edits
    // reads the new one.
    auto* shown = dynamic_cast<CTxtFrame*>(FindDocumentFrame(path));
    int error = 0;
    OpenTextDocument(path, kOpenShow, &error);
    if (shown && !shown->TextView()->IsModified()) shown->TextView()->RevertToDisk();
  }
  return code;
}

}  // namespace kv
