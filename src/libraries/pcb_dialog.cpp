// File > Translate > Schematic to Printed Circuit Board (18511): the
// "Printed Circuit Board" dialog (the layout tool, Rename Parts and the
// netlist's file name), then the netlist and its report written and shown.
#include "libraries/pcb_dialog.h"

#include <cstdio>

#include "core/file_paths.h"
#include "core/run_memory.h"
#include "core/run_state.h"
#include "libraries/pcb_netlist.h"
#include "platform/date_time.h"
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

enum PcbControl : UINT { kPcbDialog = 161, kPcbRename = 1238, kPcbBrowse = 1239, kPcbFile = 1245 };
constexpr int kFileNameLimit = 260;

// The choices kept for the program's run.
struct PcbChoices {
  int tool = kPcbToolProtel1;
  bool rename = false;
};
// Only OnOK writes these; the opening dialog and the set-up of the translation read them, so
// cancelling leaves the last accepted choices in place.
PcbChoices& Choices() {
  static RunMemory<PcbChoices> c;
  return *c;
}

// The buffer is 8 bytes longer than the name limit, which leaves room for an extension on a name
// of full length. An empty name stays empty instead of turning into a bare extension.
std::string WithExtension(const std::string& name, const char* extension) {
  char path[kFileNameLimit + 8];
  std::snprintf(path, sizeof path, "%s", name.c_str());
  if (path[0]) ReplaceFileExtension(path, extension);
  return path;
}

class CPcbDlg : public CDialog2 {
 public:
  CPcbDlg(CWnd* parent, std::string name) : CDialog2(kPcbDialog, &Place(), parent), fileName(std::move(name)) {}

  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    tool = Choices().tool;
    // The tool ids must form one unbroken range from kPcbToolProtel1 to kPcbToolPads: the radio
    // group here, the click test in OnCommand, the loop in OnOK and the filter index all count on
    // it.
    CheckRadioButton(kPcbToolProtel1, kPcbToolPads, UINT(tool));
    CheckDlgButton(kPcbRename, Choices().rename ? 1 : 0);
    GetDlgItem(kPcbFile)->LimitText(kFileNameLimit);
    SetDlgItemText(kPcbFile, fileName);
    return true;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam);
    // Picking a tool also swaps the extension in the file box, so "amp.NET" becomes "amp.ASC" for
    // kPcbToolPads. The tool member is updated at once because Browse uses it before OnOK runs.
    if (HIWORD(wParam) == BN_CLICKED && id >= kPcbToolProtel1 && id <= kPcbToolPads) {
      tool = int(id);
      SetDlgItemText(kPcbFile, WithExtension(GetDlgItemText(kPcbFile), PcbToolExtension(tool)));
      return CDialog2::OnCommand(wParam, lParam);
    }
    if (id == kPcbBrowse && HIWORD(wParam) == BN_CLICKED) {
      static constexpr const char* kFilters[] = {"Protel (*.NET)|*.NET|", "Protel (*.NET)|*.NET|",
                                                 "Accel (*.NET)|*.NET|", "OrCad (*.NET)|*.NET|",
                                                 "PADS (*.asc)|*.asc|"};
      FileDialogSession s;
      s.open = false;
      s.overwritePrompt = true;
      // The filters stand in the order of the tool ids, the first tool taking entry 0, so a new
      // tool needs its entry at the matching place.
      s.filter = kFilters[tool - kPcbToolProtel1];
      s.defaultExtension = PcbToolExtension(tool);
      const std::string name = GetDlgItemText(kPcbFile);
      const size_t slash = name.find_last_of("/\\");
      // "work/amp.NET" opens the file dialog in "work" with "amp.NET" as the name; a name without
      // a slash leaves the session's folder as it was.
      if (slash != std::string::npos) s.folder = name.substr(0, slash);
      s.name = slash == std::string::npos ? name : name.substr(slash + 1);
      if (RunFileDialog(s) == IDOK && !s.chosen.empty()) SetDlgItemText(kPcbFile, s.chosen.front());
      return true;
    }
    return CDialog2::OnCommand(wParam, lParam);
  }
  void OnOK() override {
    for (int id = kPcbToolProtel1; id <= kPcbToolPads; ++id)
      if (IsDlgButtonChecked(UINT(id))) tool = id;
    Choices().tool = tool;
    Choices().rename = IsDlgButtonChecked(kPcbRename) != 0;
    // Cut to 260 characters so that the name fits the path buffer of TranslateSchematicToPcb.
    fileName = GetDlgItemText(kPcbFile).substr(0, kFileNameLimit);
    CDialog2::OnOK();
  }
  std::string fileName;
  int tool = kPcbToolProtel1;

 private:
  static CPoint& Place() {
    static RunMemory<CPoint> place{-1, -1};
    return *place;
  }
};

// Shows a written file in a text window (one already showing it, holding
// no edits, reads it again).
void ShowFile(const std::string& path) {
  if (GetRunControl().batchMode) return;
  // Looked up before OpenTextDocument, since afterwards a window found here could be the one just
  // opened. Only a window that was there before has old text to replace, and one with edits keeps
  // them.
  auto* shown = dynamic_cast<CTxtFrame*>(FindDocumentFrame(path));
  int error = 0;
  OpenTextDocument(path, kOpenShow, &error);
  if (shown && !shown->TextView()->IsModified()) shown->TextView()->RevertToDisk();
}

}  // namespace

void TranslateSchematicToPcb(CCirDraw& view) {
  char start[kFileNameLimit + 8];
  std::snprintf(start, sizeof start, "%s", WithExtension(view.GetTitle(), PcbToolExtension(Choices().tool)).c_str());
  MakePathInDirectory(start, kDirData);
  CPcbDlg dialog(&view, start);
  // An empty name ends the command quietly, but OnOK has already stored the tool and the rename
  // choice by then.
  if (dialog.DoModal() != IDOK || dialog.fileName.empty()) return;
  char path[kFileNameLimit + 8];
  std::snprintf(path, sizeof path, "%s", dialog.fileName.c_str());
  ResolveFileNameNoCheck(path, kDirData);

  PcbTranslation t;
  t.tool = Choices().tool;
  t.renameParts = Choices().rename;
  t.title = view.GetTitle();
  t.userName = GetProfileNames().user;
  t.companyName = GetProfileNames().company;
  t.now = LocalTimeNow();
  view.StoreTextArea();
  BeginWaitCursor();
  PcbResult result;
  // The report file is rewritten: a window showing it is closed first.
  if (auto* old = dynamic_cast<CTxtFrame*>(FindDocumentFrame(WithExtension(path, "ERR"))))
    old->TextView()->CloseFrame();
  TranslateToPcb(view.doc, t, path, &result);
  EndWaitCursor();
  view.Invalidate();
  // What gets shown rests on the result's flags, not on the returned code: a failed check can
  // still leave a report worth reading. The report is opened after the netlist.
  if (result.netlistWritten) ShowFile(path);
  if (result.reportWritten) ShowFile(result.reportPath);
}

}  // namespace kv
