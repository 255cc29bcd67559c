/*
 * Lets the user edit parameter limits in a modal dialog and runs the model library check into a
 * report file. The dialog changes the shared limits table directly: each bound is stored as its
 * field loses the focus, OK writes the table to a file, and Cancel restores the copy taken at
 * opening. Eight rows show a scrolling part of the selected type's parameters, and Fill redraws
 * them from the table after each change. The check is independent of the dialog and shows its
 * report in a text window.
 */
#include "libraries/limits_editor.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "circuit/key_text.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/pending_error.h"
#include "core/run_memory.h"
#include "core/text_helpers.h"
#include "netlist/model_types.h"
#include "netlist/parameter_limits.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "ui/dialog_bases.h"
#include "ui/document_frames.h"
#include "ui/text_window.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr int kMsgNoMemory = 15002;
constexpr int kMsgWriteError = 15008;

// A position in the list box, not a model type row; it is kept so that the next editor opens on
// the same entry.
int& RememberedType() {
  static RunMemory<int> position;
  return *position;
}

// "None" is also the word StoreBound accepts, so a displayed bound can be stored again unchanged.
std::string BoundText(bool none, double value) {
  char b[64];
  return none ? std::string("None") : std::string(FormatParamNumber(b, value));
}

class ParamLimitsDlg : public CDialog2 {
 public:
  explicit ParamLimitsDlg(CWnd* parent) : CDialog2(kLimitsEditorDialog, nullptr, parent) {}

  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    // Taken before any edit, since Cancel depends on it. An empty copy is treated as lack of
    // memory and ends the dialog.
    opening_ = CopyParameterLimits();
    if (opening_.empty()) {
      ReportMessage("E", kMsgNoMemory);
      EndDialog(IDCANCEL);
      return false;
    }
    CControl* first = GetDlgItem(kLimitsFirstMax);
    CControl* last = GetDlgItem(kLimitsFirstMax + kLimitsRows - 1);
    const CRect top = first->GetWindowRect(), bottom = last->GetWindowRect();
    const CRect me = GetWindowRect();
    // The bar stands 4 units right of the maximum column, 16 wide, from the top of the first row
    // to the bottom of the last. Subtracting the dialog's corner turns screen positions into
    // positions relative to the dialog.
    bar_ = CreateControl("ScrollBar", "", WS_VISIBLE | unsigned(SBS_VERT),
                         CRect{top.right - me.left + 4, top.top - me.top, top.right - me.left + 20, bottom.bottom - me.top},
                         kLimitsScrollBar);
    CControl* types = GetDlgItem(kLimitsTypes);
    for (int row = 0; row < kModelTypeCount; ++row) {
      // Types of another domain or without a display name are left out, so list positions differ
      // from type rows; the item data keeps the real row.
      if (ModelType(row).domain != 0 || !ModelType(row).displayNameId) continue;
      const int at = types->AddString(LoadStringText(ModelType(row).displayNameId));
      types->SetItemData(at, row);
    }
    types->SetCurSel(std::clamp(RememberedType(), 0, types->GetCount() - 1));
    ShowType();
    return true;
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kLimitsTypes && code == LBN_SELCHANGE) {
      RememberedType() = GetDlgItem(kLimitsTypes)->GetCurSel();
      ShowType();
      return true;
    }
    // The minimum and maximum ids follow each other without a gap (20618 to 20625, 20626 to
    // 20633), so one range test covers both columns.
    if (code == EN_KILLFOCUS && id >= kLimitsFirstMin && id < kLimitsFirstMax + kLimitsRows) {
      StoreBound(id);
      return true;
    }
    if (id == kLimitsDefault && code == BN_CLICKED) {
      // This replaces the table at once, but `opening_` is not taken again, so Cancel still
      // returns to the limits found at opening.
      ReadLimitsFile(false);
      Fill();
      return true;
    }
    return CDialog2::OnCommand(wParam, lParam);
  }

  void OnVScroll(UINT code, UINT pos, CWnd* bar) override {
    if (bar != bar_) return;
    switch (code) {
      case SB_LINEUP: ScrollTo(first_ - 1); break;
      case SB_LINEDOWN: ScrollTo(first_ + 1); break;
      case SB_PAGEUP: ScrollTo(first_ - kLimitsRows); break;
      case SB_PAGEDOWN: ScrollTo(first_ + kLimitsRows); break;
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK: ScrollTo(int(pos)); break;
      default: break;
    }
  }

  void OnOK() override {
    // A bound being typed counts.
    if (CWnd* focus = CWnd::GetFocus(); focus && focus->GetParent() == this) {
      // Pressing Enter can leave the focus in the field, in which case no EN_KILLFOCUS has stored
      // its text yet.
      const UINT id = focus->GetDlgCtrlID();
      if (id >= kLimitsFirstMin && id < kLimitsFirstMax + kLimitsRows) StoreBound(id);
    }
    if (int code = WriteLimitsFile()) {
      const std::string path = LimitsFilePath(true);
      SetErrorFileName(path.c_str());
      ReportMessage("PE", this, kMsgWriteError, path.c_str());
      (void)code;
      return;  // the editor stays open with its changes
    }
    CDialog2::OnOK();
  }

  void OnCancel() override {
    // Edits went straight into the shared table, so closing alone would not undo them.
    RestoreParameterLimits(opening_);
    CDialog2::OnCancel();
  }

 private:
  int Row() const {
    CControl* types = GetDlgItem(kLimitsTypes);
    return types->GetCurSel() < 0 ? -1 : int(types->GetItemData(types->GetCurSel()));
  }
  int Count() const { return Row() < 0 ? 0 : ModelType(Row()).namedCount; }

  void ShowType() {
    first_ = 0;
    if (bar_) {
      SCROLLINFO info;
      info.nMin = 0;
      // With a page of 8, a range ending at Count() - 1 lets the thumb reach Count() - 8, the same
      // limit ScrollTo uses. For 20 parameters that is 12, showing 12 to 19.
      info.nMax = std::max(0, Count() - 1);
      info.nPage = kLimitsRows;
      info.nPos = 0;
      bar_->SetScrollInfo(SB_CTL, info);
    }
    Fill();
  }

  void ScrollTo(int position) {
    // Callers may pass positions beyond either end, as the page steps do. A type with fewer than 8
    // parameters stays at 0.
    position = std::clamp(position, 0, std::max(0, Count() - kLimitsRows));
    if (position == first_) return;
    first_ = position;
    if (bar_) bar_->SetScrollPos(SB_CTL, first_);
    Fill();
  }

  void Fill() {
    const int row = Row();
    char b[64];
    for (int j = 0; j < kLimitsRows; ++j) {
      const int i = first_ + j;
      const bool shown = row >= 0 && i < Count();
      // A parameter can lack a limit entry: its name and default still appear, and the bounds stay
      // blank.
      const ParameterLimit* l = shown ? FindParameterLimit(row, i) : nullptr;
      const ModelParamDef* p = shown ? &ModelType(row).params[i] : nullptr;
      SetDlgItemText(kLimitsFirstName + UINT(j), p ? p->name : "");
      SetDlgItemText(kLimitsFirstDefault + UINT(j), p ? FormatParamNumber(b, p->defaultValue) : "");
      SetDlgItemText(kLimitsFirstMin + UINT(j), l ? BoundText(l->minNone, l->minValue) : "");
      SetDlgItemText(kLimitsFirstMax + UINT(j), l ? BoundText(l->maxNone, l->maxValue) : "");
      for (UINT base : {UINT(kLimitsFirstName), UINT(kLimitsFirstDefault), UINT(kLimitsFirstMin), UINT(kLimitsFirstMax)})
        EnableDlgItem(base + UINT(j), shown);
    }
  }

  void StoreBound(UINT id) {
    const bool isMax = id >= kLimitsFirstMax;
    // Id 20628 is a maximum field in row 2; with first_ at 12 it belongs to parameter 14.
    const int j = int(id - (isMax ? kLimitsFirstMax : kLimitsFirstMin));
    ParameterLimit* l = Row() < 0 ? nullptr : FindParameterLimit(Row(), first_ + j);
    if (!l) return;
    const std::string text = TrimBlanks(GetDlgItemText(id));
    // An empty field means no bound, just like "none" in any case, and the stored value is then 0.
    const bool none = text.empty() || EqualsNoCase(text.c_str(), "none");
    (isMax ? l->maxNone : l->minNone) = none;
    (isMax ? l->maxValue : l->minValue) = none ? 0 : ParseValue(text.c_str());
    // Redrawing replaces what was typed with the stored value in its standard format.
    Fill();
  }

  std::vector<ParameterLimit> opening_;
  // Null until OnInitDialog creates the bar.
  CControl* bar_ = nullptr;
  int first_ = 0;
};

}  // namespace

void RunParameterLimitsEditor(CWnd* owner) {
  ParamLimitsDlg dialog(owner);
  dialog.DoModal();
}

std::string RunModelLibraryCheck() {
  const std::string path = JoinPath(WritableProgramFolder(), "Sanity.doc");
  // Opened before the check because the check needs to know whether there is a report to write;
  // opening also empties the previous report.
  std::FILE* f = OpenFile(path, "wb");
  BeginWaitCursor();
  // Without a report the check's messages are shown as they come.
  const std::string report = CheckModelLibraries(f != nullptr);
  EndWaitCursor();
  if (!f) return std::string();
  const bool ok = std::fwrite(report.data(), 1, report.size(), f) == report.size();
  // fclose comes first in the condition so that the file is closed even after a short write. It
  // can fail itself, when buffered data is written out.
  if (std::fclose(f) != 0 || !ok) {
    SetErrorFileName(path.c_str());
    ReportMessage("E", kMsgWriteError, path.c_str());
    return std::string();
  }
  // A report window open from an earlier check shows this one's lines.
  if (auto* open = dynamic_cast<CTxtFrame*>(FindDocumentFrame(path))) {
    open->TextView()->RevertToDisk();
    open->Activate();
  } else {
    int error = 0;
    OpenTextDocument(path, kOpenShow | kOpenNoRecent, &error);
  }
  return path;
}

}  // namespace kv
