// Analysis > Transfer Function (Alt+5): the dialog of the output expression
// (its history kept with the circuit) and the input source (the circuit's
// sources offered), Calculate filling the transfer function and the input
// and output impedance, Place Text writing them on the schematic.
#include <algorithm>
#include <cctype>
#include <string>

#include "circuit/analysis_records.h"
#include "circuit/schematic_records.h"
#include "core/preferences.h"
#include "core/run_memory.h"
#include "core/run_state.h"
#include "netlist/netlist_circuit.h"
#include "platform/dialog.h"
#include "plot/analysis_window.h"
#include "plot/perturbation.h"
#include "plot/transfer_function.h"
#include "schematic/box_commands.h"
#include "schematic/schematic_view.h"
#include "ui/dialog_bases.h"
#include "ui/frame_view.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

enum TransferControl : UINT {
  kTfDialog = 17230, kTfOutput = 17231, kTfInput = 17232, kTfTransfer = 17233, kTfInputImpedance = 17234,
  kTfOutputImpedance = 17235, kTfCalculate = 17236, kTfPlaceText = 17237, kTfClose = 23,
};
constexpr int kEndReopen = 4;
constexpr size_t kHistorySize = 16;

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// The settings of a SPICE text document live while the program runs; a
// schematic keeps them in its file.
TransferFunctionSettings& SettingsOf(CCTDraw* view) {
  if (auto* schematic = dynamic_cast<CCirDraw*>(view)) return schematic->doc.analysis.tf;
  static TransferFunctionSettings text;
  return text;
}

class CTransferFunctionDlg : public CDialog2 {
 public:
  explicit CTransferFunctionDlg(CCTDraw* view) : CDialog2(kTfDialog, &Place(), view), view_(view) {}

  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    TransferFunctionSettings& s = SettingsOf(view_);
    if (CControl* input = GetDlgItem(kTfInput)) {
      input->ResetContent();
      PerturbationContext context(view_, kAnalysisValueTransferFunction);
      if (context.Enter(1))
        for (const SpicePart& part : context.Circuit()->parts)
          if (part.scope == 1 && IsTransferSourceKind(part.kind))
            if (const std::string* name = part.Attribute("PART")) input->AddString(*name);
      input->SetWindowText(s.inputSource);
    }
    FillOutputs();
    CheckDlgButton(kTfPlaceText, s.placeText ? 1 : 0);
    if (!dynamic_cast<CCirDraw*>(view_))
      if (CWnd* box = GetDlgItem(kTfPlaceText)) box->EnableWindow(false);
    return true;
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && id == kTfCalculate) {
      OnCalculate();
      return true;
    }
    if (HIWORD(wParam) == BN_CLICKED && id == kTfClose) {
      OnClose();
      return true;
    }
    return CDialog2::OnCommand(wParam, lParam);
  }
  void OnOK() override { OnCalculate(); }
  void OnCancel() override { OnClose(); }

 private:
  // A SPICE text keeps its .TF statement in step with the dialog.
  void OnClose() override {
    EndDialog(IDCANCEL);
    if (dynamic_cast<CCirDraw*>(view_)) return;
    const TransferFunctionSettings& s = SettingsOf(view_);
    if (s.outputs.empty() || s.outputs[0].empty()) return;
    RewriteAnalysisStatement(view_, kStatementTf, ".TF " + s.outputs[0] + " " + s.inputSource);
  }

  void FillOutputs() {
    CControl* output = GetDlgItem(kTfOutput);
    if (!output) return;
    output->ResetContent();
    for (const std::string& o : SettingsOf(view_).outputs)
      if (!o.empty()) output->AddString(o);
    if (output->GetCount() > 0) {
      output->SetCurSel(0);
      output->SetWindowText(output->GetItemText(0));
    }
  }

  void OnCalculate() {
    TransferFunctionSettings& s = SettingsOf(view_);
    const bool placeText = IsDlgButtonChecked(kTfPlaceText) != 0;
    if (dynamic_cast<CCirDraw*>(view_)) s.placeText = placeText;
    if (IsAnalysisActive()) return;
    view_->SetModified(true);
    const std::string output = GetDlgItemText(kTfOutput).substr(0, 100);
    s.inputSource = GetDlgItemText(kTfInput).substr(0, 50);
    const TransferFunctionResult r = CalculateTransferFunction(view_, output, s.inputSource);
    SetDlgItemText(kTfTransfer, r.transfer);
    SetDlgItemText(kTfInputImpedance, r.inputImpedance);
    SetDlgItemText(kTfOutputImpedance, r.outputImpedance);
    if (auto* schematic = dynamic_cast<CCirDraw*>(view_); schematic && placeText)
      PlaceText(schematic, TransferFunctionText(output, s.inputSource, r));
    if (r.error) {
      EndDialog(kEndReopen);
      return;
    }
    // The output joins the history at its top (an equal text moves there).
    auto& h = s.outputs;
    h.erase(std::remove_if(h.begin(), h.end(), [&](const std::string& o) { return o.empty() || EqualNoCase(o, output); }),
            h.end());
    h.insert(h.begin(), output);
    if (h.size() > kHistorySize) h.resize(kHistorySize);
    FillOutputs();
  }

  // The schematic's text that begins "Output Expression =" gets the new
  // text; without one a text is added at grid 2,13. Selected either way.
  static void PlaceText(CCirDraw* view, const std::string& text) {
    static const std::string kLead = "Output Expression =";
    GridText* found = nullptr;
    for (auto& t : view->doc.gridTexts)
      if (!t->IsFlag() && t->text.size() >= kLead.size() && EqualNoCase(t->text.substr(0, kLead.size()), kLead)) {
        found = t.get();
        break;
      }
    view->SaveViewForUndo("Add Text");
    if (!found) {
      found = view->doc.NewGridText();
      found->page = int16_t(view->PaneOfPage(view->ActivePane()));
      found->x = 2;
      found->y = 13;
    }
    found->text = text;
    found->marks |= kMarkSelected;
    view->OnDocumentChanged();
    view->Invalidate();
  }

  static CPoint& Place() {
    static RunMemory<CPoint> place{-1, -1};
    return *place;
  }
  CCTDraw* view_;
};

}  // namespace

bool TransferFunctionEnabled() {
  return GetUiState().dynamicDC || dynamic_cast<CCTDraw*>(GetActiveDocumentView()) != nullptr;
}

void RunTransferFunction() {
  auto* view = dynamic_cast<CCTDraw*>(GetActiveDocumentView());
  if (!view) return;
  // The parts' outlines do not follow the pointer while the dialog is open.
  Preferences& p = GetPreferences();
  const int cursor = p.componentCursor;
  p.componentCursor = 0;
  // A failed calculation closes the dialog, which opens again (its fields
  // empty).
  int result = kEndReopen;
  while (result == kEndReopen) {
    CTransferFunctionDlg dialog(view);
    result = dialog.DoModal();
  }
  p.componentCursor = cursor;
}

}  // namespace kv
