// File > New: the user picks the kind of document (schematic, SPICE text or
// model library) and gets a new untitled window of it, maximised. The last
// kind picked is offered again for the rest of the session.
#include "app/main_frame.h"
#include "app/open_documents.h"
#include "core/run_memory.h"
#include "ui/dialog_bases.h"
#include "ui/document_frames.h"

namespace kv {

using namespace kv::platform;

namespace {
enum : UINT { kNewSchematic = 11401, kNewSpiceText = 11402, kNewLibrary = 11403 };

int& LastNewKind() {
  static RunMemory<int> kind{kKindCircuit};
  return *kind;
}

class NewDocumentDialog : public CDialog2 {
 public:
  explicit NewDocumentDialog(CWnd* parent) : CDialog2(UINT(kCmdFileNew), nullptr, parent) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    CheckRadioButton(kNewSchematic, kNewLibrary, kNewSchematic + UINT(LastNewKind() - kKindCircuit));
    return true;
  }
  void OnOK() override {
    int checked = GetCheckedRadioButton(kNewSchematic, kNewLibrary);
    if (checked != 0) LastNewKind() = kKindCircuit + checked - int(kNewSchematic);
    CDialog2::OnOK();
  }
};
}  // namespace

void OnFileNew(CWnd* parent) {
  NewDocumentDialog dialog(parent);
  if (dialog.DoModal() != IDOK) return;
  // Each kind's window is made by its own subsystem (none for a kind whose
  // window is not installed).
  if (CMDIFrame* frame = NewDocumentWindow(LastNewKind(), nullptr)) frame->ActivateMaximized();
}

}  // namespace kv
