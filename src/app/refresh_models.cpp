/*
 * Runs the Refresh Models command: asks for the options, then lets the netlist code rewrite the
 * texts of the active document. A schematic is changed in its document and compared with copies
 * taken beforehand; a text window is changed in a separate page that goes back to the editor when
 * it differs. Both paths end without marking the document changed if the refresh altered nothing.
 */
#include "app/refresh_models.h"

#include <string>

#include "app/main_frame.h"
#include "netlist/model_writers.h"
#include "netlist/netlist_circuit.h"
#include "netlist/spice_text.h"
#include "schematic/schematic_view.h"
#include "ui/circuit_text_view.h"
#include "ui/dialog_bases.h"
#include "ui/frame_view.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

// Edits the caller's choice through a reference. OnOK alone writes to it, so Cancel leaves the
// earlier choice as it was.
class RefreshModelsDialog : public CDialog2 {
 public:
  RefreshModelsDialog(CWnd* parent, RefreshModelsChoice& choice)
      : CDialog2(kRefreshModelsDialog, nullptr, parent), choice_(choice) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    CheckDlgButton(kRefreshModelStatements, choice_.models ? 1 : 0);
    CheckDlgButton(kRefreshSubcircuits, choice_.subcircuits ? 1 : 0);
    CheckRadioButton(kRefreshAdd, kRefreshUpdate, choice_.update ? kRefreshUpdate : kRefreshAdd);
    return true;
  }
  void OnOK() override {
    choice_.models = IsDlgButtonChecked(kRefreshModelStatements) != 0;
    choice_.subcircuits = IsDlgButtonChecked(kRefreshSubcircuits) != 0;
    // Add is the result whenever the Update button is not the checked one.
    choice_.update = GetCheckedRadioButton(kRefreshAdd, kRefreshUpdate) == int(kRefreshUpdate);
    CDialog2::OnOK();
  }

 private:
  RefreshModelsChoice& choice_;
};

bool AnalysisActive() { return GetUiState().analysis.currentAnalysis != -1; }

// The line of the editor's caret; -1 when the editor has no window.
int CaretLine(CTxtEditWnd& editor) {
  if (!editor.IsWindow()) return -1;
  int start = 0, end = 0;
  editor.GetSel(start, end);
  // With a selection, the line where it starts counts.
  return editor.LineFromChar(start);
}

// The refresh of a schematic: its text area and its texts.
void RefreshSchematic(CCirDraw& view, const RefreshModelsChoice& choice) {
  view.StoreTextArea();
  int caret = CaretLine(view.textEditor);
  // Without an editor window there is no caret, so the line after the one FindEndLine reports
  // stands in for it.
  if (caret < 0) caret = FindEndLine(TextPage(view.doc.textArea), false) + 1;
  // The undo state has to be taken before RefreshSchematicModels, which edits the document in
  // place.
  view.SaveViewForUndo("Refresh Models");
  const std::string area = view.doc.textArea;
  std::vector<std::string> texts;
  // The strings themselves are copied, since the grid texts may be rewritten in place and could
  // not be compared afterwards.
  for (const auto& t : view.doc.gridTexts) texts.push_back(t->text);
  NetlistCircuit circuit;
  RefreshSchematicModels(circuit, view.doc, caret, choice);
  bool changed = view.doc.textArea != area;
  // The bound on both sizes keeps the comparison inside the two lists should their lengths differ.
  for (size_t i = 0; i < texts.size() && i < view.doc.gridTexts.size(); ++i)
    changed = changed || view.doc.gridTexts[i]->text != texts[i];
  if (!changed) return;
  // An open editor window gets the new text directly; otherwise it is left in separateText.
  if (view.textEditor.IsWindow()) view.textEditor.SetText(view.doc.textArea);
  else view.separateText = view.doc.textArea;
  view.OnDocumentChanged();
}

// The refresh of a SPICE text window. The first line is the deck's title:
// nothing goes before it.
void RefreshText(CCTDraw& view, const RefreshModelsChoice& choice) {
  TextPage page(view.textEditor.GetTextCopy());
  int caret = CaretLine(view.textEditor);
  // Lines count from 0, so both -1 (no editor window) and 0 (the title) become 1.
  if (caret < 1) caret = 1;
  const std::string before = page.Text();
  const std::string title = view.docName.empty() ? view.GetTitle() : view.docName;
  NetlistCircuit circuit;
  RefreshModels(circuit, page, title, caret, choice);
  if (page.Text() == before) return;
  // The view is still untouched here, so undo can be saved after the comparison and an unchanged
  // text adds no undo step.
  view.SaveTextForUndo("Refresh Models");
  view.textEditor.SetText(page.Text());
  view.OnDocumentChanged();
}

}  // namespace

void OnRefreshModels(CWnd* parent) {
  if (AnalysisActive()) return;
  auto* view = dynamic_cast<CCTDraw*>(GetActiveDocumentView());
  if (!view) return;
  static RefreshModelsChoice choice;  // the dialog offers the last choice again
  RefreshModelsDialog dialog(parent, choice);
  if (dialog.DoModal() != IDOK) return;
  CMainFrame* main = GetMainFrame();
  if (main) main->SetStatusText("Refresh Models");
  BeginWaitCursor();
  // The schematic type is tested first because the other branch takes whatever CCTDraw view
  // remains.
  if (auto* schematic = dynamic_cast<CCirDraw*>(view)) RefreshSchematic(*schematic, choice);
  else RefreshText(*view, choice);
  EndWaitCursor();
  if (main) main->SetStatusText("");
  if (view->IsWindow()) view->Invalidate();
}

void OnUpdateRefreshModels(CCmdUI& ui) {
  // Mirrors the two checks at the start of OnRefreshModels; a change to one belongs in both.
  ui.Enable(!AnalysisActive() && dynamic_cast<CCTDraw*>(GetActiveDocumentView()) != nullptr);
}

}  // namespace kv
