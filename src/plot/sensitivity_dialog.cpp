// Analysis > Sensitivity (Alt+6): the dialog of the ten output expressions
// (a list whose Output cells are typed in place), the kind of input
// (Component, Model, Symbolic), the targets and their parameters, and One
// (the chosen input's results in the list) or Multiple (every chosen input,
// one line each, in a file beside the circuit shown in a text window).
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "analysis/param_names.h"
#include "analysis/stepping.h"
#include "circuit/analysis_records.h"
#include "core/c_locale.h"
#include "core/messages.h"
#include "core/preferences.h"
#include "core/run_memory.h"
#include "core/run_state.h"
#include "core/text_helpers.h"
#include "core/value_lists.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/frame.h"
#include "platform/paths.h"
#include "plot/analysis_window.h"
#include "plot/perturbation.h"
#include "plot/sensitivity.h"
#include "plot/transfer_function.h"
#include "schematic/schematic_view.h"
#include "ui/dialog_bases.h"
#include "ui/document_frames.h"
#include "ui/edit_list_ctrl.h"
#include "ui/frame_view.h"
#include "ui/text_window.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

// CheckRadioButton works on a range of ids, so the three kinds and the pair One and Multiple must
// each stay consecutive. There are two parameter lists, one per mode, of which one is shown.
enum SensitivityControl : UINT {
  kSensDialog = 17250, kSensList = 17251, kSensComponent = 17252, kSensModel = 17253, kSensSymbolic = 17254,
  kSensCalculate = 17255, kSensOne = 17256, kSensMultiple = 17257, kSensParamOne = 17258, kSensAllOn = 17259,
  kSensDefault = 17260, kSensAllOff = 17261, kSensTargets = 17262, kSensParamMany = 17263, kSensClose = 23,
};
constexpr int kMsgNeedInput = 14195, kMsgNeedOutput = 14196;
// The dialog result that makes RunSensitivity open a fresh dialog after a Multiple calculation.
constexpr int kEndReopen = 4;
// An output takes two such columns with a blank before each, 2 * (1 + 17) = 36 characters. The 36
// and 18 in Header follow from this and must change with it.
constexpr int kNameWidth = 17;  // the file's number columns

// The settings of the view's circuit: a schematic keeps them in its file,
// a SPICE text with its window.
SensitivityState& StateOf(CCTDraw* view) {
  // Created on first use, so callers can take the reference without a test. The inputs live here
  // for both sorts of view, also where the settings are kept in the schematic.
  if (!view->sensitivityState) view->sensitivityState = std::make_shared<SensitivityState>();
  return *view->sensitivityState;
}
SensitivitySettings& SettingsOf(CCTDraw* view) {
  if (auto* schematic = dynamic_cast<CCirDraw*>(view)) return schematic->doc.analysis.sens;
  return StateOf(view).text;
}

std::string Format(const char* format, ...) {
  char text[1200];
  va_list args;
  va_start(args, format);
  FormatCV(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// The file of a Multiple calculation: the circuit's name with "sen", or
// "OUT" for a circuit whose own extension is SEN.
std::string ResultFilePath(const CCTDraw* view) {
  std::string path = RunDocumentPath(view);
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  std::string extension;
  // A dot counts as the start of an extension if it comes after the last separator: "/a.b/amp" has
  // none and gives "/a.b/amp.sen".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    extension = path.substr(dot + 1);
    path.resize(dot);
  }
  // A circuit named "x.SEN" gives "x.OUT", so the results do not overwrite the circuit itself.
  return path + (platform::EqualsNoCase(extension, "SEN") ? ".OUT" : ".sen");
}

// Messages reported while a Multiple calculation runs go into its file.
struct MessageCopy {
  // Null while no Multiple calculation runs. Otherwise it points to a local string of OnCalculate,
  // which must reset it before returning.
  std::string* text = nullptr;
  // The input being computed, or null during the nominal run. It points into OnCalculate's own
  // copy of the inputs.
  const SensitivityInput* input = nullptr;
};
// The message hook passes a caption and a message and nothing else, so the place to write to is
// kept in a static.
MessageCopy& Copy() {
  static MessageCopy copy;
  return copy;
}

void LogToSensitivityFile(const char* caption, const char* message) {
  MessageCopy& copy = Copy();
  if (!copy.text) return;
  // The "File:" lines go, with the line break before each; a final line
  // break too.
  std::string text = message ? message : "";
  for (size_t at = text.find("File:"); at != std::string::npos; at = text.find("File:", at)) {
    // "File:" in the middle of a line is ordinary text: the search steps past it and goes on.
    if (at != 0 && text[at - 1] != '\n') {
      ++at;
      continue;
    }
    size_t start = at, end = text.find('\n', at);
    // The break before the line goes, and the one after it stays to end the previous line. In "Bad
    // value\r\nFile: a.cir\nMore", at is 11, start moves back to 9 and end is 22, which leaves
    // "Bad value\nMore". A "File:" line at the very start has no break before it, so there the one
    // after it is taken.
    if (start > 0) --start;
    if (start > 0 && text[start - 1] == '\r') --start;
    if (at == 0 && end != std::string::npos) ++end;
    text.erase(start, end == std::string::npos ? std::string::npos : end - start);
    at = start;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // With an input known, the line is led by its name, as in "R1.Value: caption, text". Messages of
  // the nominal run have no such prefix.
  if (copy.input)
    *copy.text += Format("%s.%s: %s, %s\n", copy.input->target.c_str(), copy.input->param.c_str(),
                         caption ? caption : "", text.c_str());
  else
    *copy.text += Format("%s, %s\n", caption ? caption : "", text.c_str());
}

class CSensitivityDlg : public CDialog2 {
 public:
  explicit CSensitivityDlg(CCTDraw* view)
      : CDialog2(kSensDialog, &Place(), view), view_(view), context_(view, kAnalysisValueSensitivity) {}
  ~CSensitivityDlg() override { context_.Leave(); }

  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    SensitivitySettings& s = SettingsOf(view_);
    // The rectangle is in dialog units, and MapDialogRect turns it into pixels for the dialog's
    // font.
    CRect r{12, 16, 12 + 250, 16 + 86};
    MapDialogRect(r);
    if (list.CreateWindowObj("SysListView32", "",
                             WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                                 LVS_NOSORTHEADER,
                             r, this, kSensList)) {
      const int width = (list.GetClientRect().Width() - 16) / 3 - 1;
      list.AddColumn("Output", width, kColumnEditable);
      list.AddColumn("Sensitivity", width, kColumnReadOnly);
      list.AddColumn("Sensitivity (%/%)", width, kColumnReadOnly);
      for (int j = 0; j < kSensitivityOutputs; ++j) list.SetItemTextAt(0, j, s.outputs[j]);
    }
    // The context stays entered while the dialog waits for the user, since the target and
    // parameter lists are read from its circuit.
    const bool entered = context_.Enter(1);
    CheckRadioButton(kSensComponent, kSensSymbolic,
                     (s.paramType & kStepComponent) ? kSensComponent
                     : (s.paramType & kStepModel)   ? kSensModel
                                                    : kSensSymbolic);
    CheckRadioButton(kSensOne, kSensMultiple, s.multiple ? kSensMultiple : kSensOne);
    // The close is posted, so it is handled after this method has returned and the dialog is fully
    // set up.
    if (!entered) {
      // The circuit does not build (reported): nothing to choose from.
      PostMessage(WM_CLOSE);
      return true;
    }
    // This needs the entered circuit and must come before the first input is read below, or the
    // dialog could start on an input the circuit no longer has.
    ValidateInputs();
    std::vector<SensitivityInput>& inputs = Inputs();
    // Target and parameter are copied because OnParamsChanged clears the inputs in One mode, which
    // would take the strings away while they are still in use.
    const std::string target = inputs.empty() ? std::string() : inputs[0].target;
    const std::string param = !s.multiple && inputs.size() == 1 ? inputs[0].param : std::string();
    ShowMode();
    FillTargets();
    CControl* targets = GetDlgItem(kSensTargets);
    if (!target.empty() && targets) {
      const int found = targets->FindStringExact(target);
      if (found >= 0) targets->SetCurSel(found);
    }
    FillParams();
    bool chosen = false;
    if (!s.multiple && !param.empty())
      if (CControl* params = GetDlgItem(kSensParamOne); params && params->FindStringExact(param) >= 0) {
        params->SetCurSel(params->FindStringExact(param));
        OnParamsChanged();
        chosen = true;
      }
    // With nothing kept from before, the first parameter of the first target is chosen, so
    // Calculate has an input from the start.
    if (inputs.empty() && !chosen)
      if (CControl* params = ShownParams(); params && params->GetCount() > 0) {
        if (s.multiple) params->SetSel(0, true);
        else params->SetCurSel(0);
        OnParamsChanged();
      }
    return true;
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // Commands that arrive during a calculation are swallowed: context_ has been left by then, and
    // the handlers would read its circuit or change the inputs.
    if (busy_) return true;
    switch (id) {
      case kSensOne:
      case kSensMultiple:
        if (code == BN_CLICKED) OnModeChanged();
        return true;
      case kSensComponent:
      case kSensModel:
      case kSensSymbolic:
        if (code == BN_CLICKED) OnKindChanged();
        return true;
      case kSensTargets:
        if (code == LBN_SELCHANGE) {
          FillParams();
          // In One mode the new target replaces the input at once. With R1.Value kept and R2
          // picked, FillParams selects "Value" again if R2 has it, and OnParamsChanged makes
          // R2.Value the input. In Multiple mode the inputs of the other targets stay, so nothing
          // is stored until a parameter is clicked.
          if (!SettingsOf(view_).multiple) OnParamsChanged();
        }
        return true;
      case kSensParamOne:
      case kSensParamMany:
        if (code == LBN_SELCHANGE) OnParamsChanged();
        return true;
      case kSensAllOff:
        if (code == BN_CLICKED) OnAllOff();
        return true;
      case kSensAllOn:
      case kSensDefault:
        if (code == BN_CLICKED) SelectAllInputs(id == kSensAllOn);
        return true;
      case kSensCalculate:
        if (code == BN_CLICKED) OnCalculate();
        return true;
      case kSensClose:
        if (code == BN_CLICKED) OnClose();
        return true;
      default: break;
    }
    return CDialog2::OnCommand(wParam, lParam);
  }
  // The default key starts a calculation. While one runs, this and OnCancel do nothing, and Escape
  // is left to the stop check in OnCalculate.
  void OnOK() override {
    if (!busy_) OnCalculate();
  }
  void OnCancel() override {
    if (!busy_) OnClose();
  }

  // Column 0 holds the output expressions; columns 1 and 2 are filled with the results of a One
  // calculation.
  CEditListCtrl list;

 private:
  std::vector<SensitivityInput>& Inputs() { return StateOf(view_).inputs; }
  uint32_t Kind() const {
    return IsDlgButtonChecked(kSensComponent) ? kStepComponent : IsDlgButtonChecked(kSensModel) ? kStepModel
                                                                                                 : kStepSymbolic;
  }
  // The choice follows the stored setting and not the radio buttons, so a mode change must store
  // multiple before it fills or reads a list.
  CControl* ShownParams() const { return GetDlgItem(SettingsOf(view_).multiple ? kSensParamMany : kSensParamOne); }
  std::string SelectedTarget() const {
    CControl* targets = GetDlgItem(kSensTargets);
    const int at = targets ? targets->GetCurSel() : -1;
    return at >= 0 ? targets->GetItemText(at) : std::string();
  }

  // The inputs kept with the view that no longer name something of the
  // circuit are dropped.
  void ValidateInputs() {
    std::vector<SensitivityInput>& inputs = Inputs();
    // Counting down keeps the indexes still to be visited valid, since an erase moves just the
    // entries already checked.
    for (size_t i = inputs.size(); i-- > 0;) {
      StepParam record;
      record.name = inputs[i].target;
      record.param = inputs[i].param;
      record.from = "1";
      record.to = "2";
      record.value = "1.001";
      // The record is filled with the same values as in CalculateSensitivity, so an input is
      // judged here by the request that will be made for it there.
      record.flags = inputs[i].kind | kStepLog | kStepOn;
      if (ResolveStepParam(record, *context_.Circuit(), false) != 0 || !record.resolved)
        inputs.erase(inputs.begin() + std::ptrdiff_t(i));
    }
  }

  void ShowMode() {
    const bool multiple = SettingsOf(view_).multiple;
    if (CWnd* many = GetDlgItem(kSensParamMany)) many->ShowWindow(multiple ? SW_SHOW : SW_HIDE);
    if (CWnd* one = GetDlgItem(kSensParamOne)) one->ShowWindow(multiple ? SW_HIDE : SW_SHOW);
    for (UINT id : {kSensAllOn, kSensDefault, kSensAllOff})
      if (CWnd* button = GetDlgItem(id)) button->EnableWindow(multiple);
  }

  // Fills the list for the chosen kind and selects its first entry. A caller that wants another
  // target must select it afterwards and then call FillParams.
  void FillTargets() {
    CControl* targets = GetDlgItem(kSensTargets);
    if (!targets || !context_.Circuit()) return;
    targets->ResetContent();
    ParamNameList names;
    names.sensitivity = true;
    ListStepTargets(*context_.Circuit(), Kind(), names);
    for (const std::string& name : names.Names()) targets->AddString(name);
    if (targets->GetCount() > 0) targets->SetCurSel(0);
  }

  void FillParams() {
    CControl* params = ShownParams();
    if (!params) return;
    params->ResetContent();
    const std::string target = SelectedTarget();
    if (target.empty() || !context_.Circuit()) return;
    ParamNameList names;
    names.sensitivity = true;
    const uint32_t kind = Kind();
    ListStepParameters(*context_.Circuit(), kind, target, names, (kind & kStepSymbolic) != 0);
    for (const std::string& name : names.Names()) params->AddString(name);
    const std::vector<SensitivityInput>& inputs = Inputs();
    if (!SettingsOf(view_).multiple) {
      // One mode shows the parameter of the single input, whichever target it was chosen for; a
      // name not in this list leaves nothing selected.
      if (!inputs.empty()) params->SetCurSel(params->FindStringExact(inputs[0].param));
      return;
    }
    for (const SensitivityInput& input : inputs)
      if (input.target == target)
        if (const int at = params->FindStringExact(input.param); at >= 0) params->SetSel(at, true);
  }

  void OnModeChanged() {
    SensitivitySettings& s = SettingsOf(view_);
    const bool multiple = IsDlgButtonChecked(kSensMultiple) != 0;
    // A click on the button already chosen ends here and does not mark the document as modified.
    if (multiple == s.multiple) return;
    s.multiple = multiple;
    view_->SetModified(true);
    ShowMode();
    FillParams();
    // Going to One cuts the inputs down to the one shown. With R1.Value, R2.Value and C1.Value
    // kept and R2 selected, R2.Value alone remains. Going to Multiple keeps the single input as
    // the start of the new choice.
    if (!multiple) OnParamsChanged();
  }

  void OnKindChanged() {
    const uint32_t kind = Kind();
    SettingsOf(view_).paramType = kind;
    view_->SetModified(true);
    // The targets must be filled first, because FillParams lists the parameters of the selected
    // target.
    FillTargets();
    FillParams();
    if (!SettingsOf(view_).multiple) OnParamsChanged();
  }

  // The shown parameter list's choice becomes the inputs of the selected
  // target (One: the only input).
  void OnParamsChanged() {
    std::vector<SensitivityInput>& inputs = Inputs();
    const bool multiple = SettingsOf(view_).multiple;
    // One mode starts from nothing, so the loop can add at most the current selection. Multiple
    // mode merges: inputs of other targets stay as they are, and so does the order of those still
    // selected.
    if (!multiple) inputs.clear();
    CControl* params = ShownParams();
    const std::string target = SelectedTarget();
    if (!params || target.empty()) return;
    const uint32_t kind = Kind();
    for (int i = 0; i < params->GetCount(); ++i) {
      const std::string param = params->GetItemText(i);
      const bool selected = multiple ? params->GetSel(i) : params->GetCurSel() == i;
      // Searched anew for each parameter, because the erase and push_back below invalidate
      // iterators.
      auto it = std::find_if(inputs.begin(), inputs.end(), [&](const SensitivityInput& in) {
        return in.target == target && in.param == param;
      });
      // Newly selected parameters go to the end, so the result lines follow the order in which
      // targets were worked through, not the order of the lists.
      if (it != inputs.end() && !selected) inputs.erase(it);
      else if (it == inputs.end() && selected) inputs.push_back({target, param, kind});
    }
  }

  void OnAllOff() {
    // This drops the inputs of all targets, not just those of the target shown. An index of -1
    // addresses every item of a multiple-selection list box.
    Inputs().clear();
    if (CControl* params = ShownParams()) params->SetSel(-1, false);
  }

  // All On: every parameter of every part and model, and every symbol;
  // Default: the parts' own values and the parameters their models give.
  void SelectAllInputs(bool all) {
    std::vector<SensitivityInput>& inputs = Inputs();
    inputs.clear();
    NetlistCircuit* c = context_.Circuit();
    if (!c) return;
    for (uint32_t kind : {kStepComponent, kStepModel, kStepSymbolic}) {
      // Symbols come last in the list of kinds, so leaving the loop here skips nothing else.
      if (kind == kStepSymbolic && !all) break;
      ParamNameList targets;
      targets.sensitivity = true;
      ListStepTargets(*c, kind, targets);
      for (const std::string& target : targets.Names()) {
        ParamNameList params;
        params.sensitivity = true;
        params.allParameters = all;
        ListStepParameters(*c, kind, target, params, kind == kStepSymbolic);
        for (const std::string& param : params.Names()) inputs.push_back({target, param, kind});
      }
    }
    // The inputs were changed behind the list's back, so its selection is rebuilt from them.
    FillParams();
  }

  void SaveOutputs() {
    if (list.IsWindow()) {
      // A cell still being typed in is closed first, so its text is among those read.
      list.EndCellEdit();
      SensitivitySettings& s = SettingsOf(view_);
      for (int j = 0; j < kSensitivityOutputs && j < list.GetItemCount(); ++j) s.outputs[j] = list.GetCellText(0, j);
    }
  }

  void OnCalculate() {
    SensitivitySettings& s = SettingsOf(view_);
    // A copy, because the rows are matched to it by index and the watch hands out pointers into
    // it. It must not change before the results are written.
    const std::vector<SensitivityInput> inputs = Inputs();
    if (inputs.empty()) {
      ReportMessage("PE", this, kMsgNeedInput);
      return;
    }
    busy_ = true;
    // The cells are stored before the outputs are taken from the settings, so the calculation uses
    // what is on the screen.
    SaveOutputs();
    std::vector<std::string> outputs(s.outputs, s.outputs + kSensitivityOutputs);
    if (std::all_of(outputs.begin(), outputs.end(), [](const std::string& o) { return TrimmedCopy(o).empty(); })) {
      ReportMessage("PE", this, kMsgNeedOutput);
      busy_ = false;
      return;
    }
    // CalculateSensitivity tests for empty texts, so an output of blanks has to be trimmed to
    // count as none. The settings keep the text as typed.
    for (std::string& o : outputs) o = TrimmedCopy(o);
    // The calculation enters contexts of its own on the same view, so the dialog's context is left
    // first. It is entered again on both ways out below.
    context_.Leave();
    const bool multiple = s.multiple;
    std::string file, path;
    if (multiple) {
      path = ResultFilePath(view_);
      if (CMDIFrame* open = FindDocumentFrame(path)) {
        if (auto* io = dynamic_cast<CIODraw*>(open->view)) io->SetModified(false);
        // SendMessage returns after the window has handled the close, so this happens before the
        // file is written anew.
        open->SendMessage(WM_CLOSE);
      }
      // The header is made before the hook is set. Messages are then appended during the run and
      // the result lines after it, which fixes the order in the file.
      file = Header(inputs, outputs);
      Copy() = {&file, nullptr};
      GetMessageHooks().logToSensitivityFile = &LogToSensitivityFile;
    }
    SensitivityWatch watch;
    RunControlState& rc = GetRunControl();
    // Clears an Escape left over from earlier, which would otherwise stop the run before its first
    // input.
    rc.lastKey = 0;
    watch.stop = [&rc] {
      // 27 is the Escape key. Once seen it is kept in lastKey, so later questions get the same
      // answer without another key press.
      if (rc.lastKey == 27) return true;
      if (PeekKeyPress() == 27) rc.lastKey = 27;
      return rc.lastKey == 27;
    };
    watch.computing = [](const SensitivityInput* input) { Copy().input = input; };
    const std::vector<SensitivityRow> rows = CalculateSensitivity(view_, outputs, inputs, &watch);
    // Hook and copy are reset before anything can return, since they refer to the local file and
    // inputs.
    GetMessageHooks().logToSensitivityFile = nullptr;
    Copy() = {};
    view_->SetModified(true);
    if (multiple) {
      const size_t width = NameWidth(inputs);
      for (size_t i = 0; i < rows.size(); ++i) {
        // Skips inputs at 0 and also those that did not resolve or build. The latter have no
        // output texts, so the indexing below relies on this test.
        if (rows[i].nominal == 0.0) continue;
        const std::string name = inputs[i].target + "." + inputs[i].param;
        file += Format("%-*s %*s", int(width), name.c_str(), kNameWidth, Number(rows[i].nominal).c_str());
        for (size_t j = 0; j < outputs.size(); ++j)
          if (!outputs[j].empty())
            file += Format(" %*s %*s", kNameWidth, rows[i].absolute[j].c_str(), kNameWidth,
                           rows[i].relative[j].c_str());
        file += "\n";
      }
      busy_ = false;
      // This dialog is ended before the results are shown, and RunSensitivity then opens a new one
      // over them. If the file cannot be written, the dialog stays open.
      if (WriteReportFile(path, file)) {  // else reported, and nothing shown
        EndDialogSavePos(kEndReopen);
        ShowResults(path);
      }
      context_.Enter(1);
      return;
    }
    // In One mode there is one input and so at most one row. No row, or a row without texts,
    // empties both result columns.
    const SensitivityRow* row = rows.empty() ? nullptr : &rows[0];
    for (int j = 0; j < kSensitivityOutputs && j < list.GetItemCount(); ++j) {
      const bool shown = row && !outputs[size_t(j)].empty() && size_t(j) < row->absolute.size();
      list.SetCellText(1, j, shown ? row->absolute[size_t(j)] : std::string());
      list.SetCellText(2, j, shown ? row->relative[size_t(j)] : std::string());
    }
    context_.Enter(1);
    // The lists again, their choices kept.
    CControl* targets = GetDlgItem(kSensTargets);
    // The position is remembered because FillTargets goes back to the first entry. It is checked
    // against the new count before use.
    const int target = targets ? targets->GetCurSel() : -1;
    FillTargets();
    if (targets && target >= 0 && target < targets->GetCount()) targets->SetCurSel(target);
    FillParams();
    busy_ = false;
  }

  static size_t NameWidth(const std::vector<SensitivityInput>& inputs) {
    size_t width = 0;
    // The 1 is for the dot between the two parts: "R1" and "Value" need 2 + 5 + 1 = 8.
    for (const SensitivityInput& in : inputs) width = std::max(width, in.target.size() + in.param.size() + 1);
    return width;
  }
  static std::string Number(double x) { return Format("%g", x); }

  // Two lines: each output's name centred over its two columns, then the
  // column names.
  static std::string Header(const std::vector<SensitivityInput>& inputs, const std::vector<std::string>& outputs) {
    const int width = int(NameWidth(inputs));
    // The name column, a blank and the 17 characters of the value column are left free, so the
    // output names start over their own columns.
    std::string text = Format("%*s", width + 18, "");
    for (const std::string& o : outputs) {
      if (o.empty()) continue;
      // "V(OUT)" has 6 characters and gets 15 blanks on either side. An odd remainder goes behind:
      // 7 characters get 14 and 15. A name longer than 36 gets none and pushes the later ones to
      // the right.
      const int before = std::max(0, (36 - int(o.size())) / 2);
      const int after = std::max(0, 36 - int(o.size()) - before);
      text += Format("%*s%s%*s", before, "", o.c_str(), after, "");
    }
    text += "\n";
    text += Format("%-*s%*s", width + 1, "Name", kNameWidth, "Value");
    for (const std::string& o : outputs)
      if (!o.empty()) text += Format(" %*s %*s", kNameWidth, "Sensitivity", kNameWidth, "Sensitivity (%/%)");
    text += "\n";
    return text;
  }


  // The results beside the circuit: the text window on the left half of
  // the main window, the circuit on the right.
  void ShowResults(const std::string& path) {
    int error = 0;
    CTxtFrame* text = OpenTextDocument(path, kOpenShow, &error);
    CMDIFrameWnd* main = GetMainMDIFrame();
    if (!text || !main || !view_->frame) return;
    const CRect area = main->MDIClient().GetClientRect();
    const int w = area.Width(), h = area.Height();
    // Both windows are restored first, so that the sizes given below apply to them even if they
    // were maximized.
    text->MDIRestore();
    view_->frame->MDIRestore();
    text->MoveWindow(0, 0, w / 2, h);
    // One pixel is left between the windows: at a width of 1000 the text takes 0 to 499 and the
    // circuit 501 to 999.
    view_->frame->MoveWindow(w / 2 + 1, 0, w / 2 - 1, h);
    view_->frame->MDIActivate();
    // Activated last, so the results are on top and have the focus.
    text->MDIActivate();
  }

  void OnClose() override {
    SaveOutputs();
    EndDialogSavePos(IDCANCEL);
    // A schematic holds its settings itself; for a SPICE text they are written back as a .sens
    // statement. SaveOutputs must have run, as the statement is made from the stored outputs. An
    // empty output adds just a blank.
    if (!dynamic_cast<CCirDraw*>(view_)) {
      std::string statement = ".sens";
      for (const std::string& o : SettingsOf(view_).outputs) statement += " " + o;
      RewriteAnalysisStatement(view_, kStatementSens, statement);
    }
  }

  // Shared by all instances, so the dialog opened after a Multiple calculation appears where the
  // last one stood.
  static CPoint& Place() {
    static RunMemory<CPoint> place{-1, -1};
    return *place;
  }
  CCTDraw* view_;
  // Entered while the dialog waits, left while CalculateSensitivity works with contexts of its
  // own.
  PerturbationContext context_;
  // True from the start of OnCalculate to its end; commands, OK and Cancel are ignored meanwhile.
  bool busy_ = false;
};

}  // namespace

bool SensitivityEnabled() { return TransferFunctionEnabled(); }

void RunSensitivity() {
  auto* view = dynamic_cast<CCTDraw*>(GetActiveDocumentView());
  if (!view) return;
  // The parts' outlines do not follow the pointer while the dialog is open.
  Preferences& p = GetPreferences();
  const int cursor = p.componentCursor;
  p.componentCursor = 0;
  // Starting with kEndReopen makes the loop run at least once. Each turn builds a new dialog,
  // which finds its settings and inputs again in the view.
  int result = kEndReopen;
  while (result == kEndReopen) {
    CSensitivityDlg dialog(view);
    result = dialog.DoModal();
  }
  p.componentCursor = cursor;
}

}  // namespace kv
