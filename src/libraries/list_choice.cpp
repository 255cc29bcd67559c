/*
 * Shows a modal dialog over a list box, keeps the selected row's item data when OK or a double
 * click ends it, and gives that to the caller. A cancelled dialog gives -1 whatever was selected.
 */
#include "libraries/list_choice.h"

#include "ui/dialog_bases.h"

namespace kv {

using namespace platform;

namespace {

constexpr UINT kChoiceList = 101;

class ListChoiceDialog : public CDialog2 {
 public:
  ListChoiceDialog(CWnd* parent, UINT templateId, const std::vector<std::string>& texts, bool selectFirst)
      : CDialog2(templateId, nullptr, parent), texts_(texts), selectFirst_(selectFirst) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    CControl* box = GetDlgItem(kChoiceList);
    // Item data ties each row to its index in the texts, so the result stays right even if the
    // list box orders rows differently.
    for (size_t i = 0; box && i < texts_.size(); ++i) box->SetItemData(box->AddString(texts_[i]), std::intptr_t(i));
    if (box && selectFirst_ && !texts_.empty()) box->SetCurSel(0);
    return true;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kChoiceList && HIWORD(wParam) == LBN_DBLCLK) {
      OnOK();
      return true;
    }
    return CDialog2::OnCommand(wParam, lParam);
  }
  void OnOK() override {
    CControl* box = GetDlgItem(kChoiceList);
    const int row = box ? box->GetCurSel() : -1;
    chosen = row >= 0 ? int(box->GetItemData(row)) : -1;
    CDialog2::OnOK();
  }
  int chosen = -1;

 private:
  // Held by reference: the caller's vector must outlive the dialog, which ends inside
  // ChooseFromList.
  const std::vector<std::string>& texts_;
  bool selectFirst_;
};

}  // namespace

int ChooseFromList(CWnd* parent, unsigned templateId, const std::vector<std::string>& texts, bool selectFirst) {
  ListChoiceDialog dialog(parent, templateId, texts, selectFirst);
  if (dialog.DoModal() != IDOK) return -1;
  return dialog.chosen;
}

}  // namespace kv
