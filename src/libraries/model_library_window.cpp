/*
 * Implements the window that shows and edits a binary model library, one model at a time, as a
 * form with a type combo, a name list and a scrolling grid of parameter edits. The state
 * currentType and currentModel picks the record, while scrollPos and columns map grid cells to
 * parameter indexes. A change of type runs LayoutGrid, FillNameList and ShowModel in that order,
 * because each uses what the one before has set. Typed text reaches the record when its edit loses
 * the focus. The functions at the end create and open the frames and install the hooks through
 * which the rest of the program reaches them.
 */
#include "libraries/model_library_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "circuit/key_text.h"
#include "core/char_classes.h"
#include "core/file_paths.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/pending_error.h"
#include "core/run_memory.h"
#include "core/status_text.h"
#include "core/text_helpers.h"
#include "core/value_lists.h"
#include "netlist/model_types.h"
#include "netlist/netlist_text.h"
#include "platform/dialog.h"
#include "platform/dir_search.h"
#include "platform/files.h"
#include "platform/window_class.h"
#include "ui/dialog_bases.h"
#include "ui/file_dialogs.h"
#include "ui/page_text.h"
#include "ui/text_window.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr int kMsgNoMemory = 15002;
constexpr int kMsgNoItems = 15049;
// Used both as the typing limit of the name edits and as the cut made in OnNameKillFocus.
constexpr int kMaxName = 23;
constexpr int kMaxMemo = 41;

// The status prompts of the form's controls.
const char* ControlPrompt(UINT id) {
  switch (id) {
    case kLbrTypeCombo: return "Controls which model type to display.";
    case kLbrNameList: return "Displays all model names of the selected type from the current library.";
    case kLbrMemoEdit: return "Tells you something about the displayed part.";
    case kLbrNameEdit: return "Shows the model name of the displayed part.";
    case kLbrAdd: return "Adds a new model name to the current file.";
    case kLbrDelete: return "Deletes the displayed model name from the current file.";
    case kLbrMerge: return "Merges a library file from disk with the current library file.";
    case kLbrCopy: return "Copies a model name from the current library to another(or the same) library.";
    case kLbrPack: return "Places parts in alphanumeric order and removes duplicates.";
    case kLbrGoTo: return "Finds a specified parameter name.";
    // Null tells OnSetCursor to try the parameter edits, whose prompts come from the model type
    // tables.
    default: return nullptr;
  }
}

// What Copy and Find remember while the program runs.
struct LibraryWindowMemory {
  std::string copyTarget;
  int findChoice = kLbrFindType;
  std::string findText;
};
// The static is shared by the library windows, so a Copy target or Find text given in one is
// offered again in another.
LibraryWindowMemory& Memory() {
  static RunMemory<LibraryWindowMemory> m;
  return *m;
}

// Removes blanks inside the text as well as at its ends: "Q 2N 1" becomes "Q2N1". OnCopy looks the
// model up by this form.
std::string SqueezeBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t') out += c;
  return out;
}

// Cuts at the last separator of either kind; a path without one comes back whole.
std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Code 15055 gives no message here. For other codes the file name is set before the message is
// reported.
void ReportLoadError(CWnd* owner, const std::string& path, int code) {
  if (code == 15055) return;
  SetErrorFileName(path.c_str());
  ReportMessage("PME", owner, "File:", path.c_str(), code);
}

// The two public strings go in and out: OnInitDialog shows them, and OK overwrites them with the
// trimmed entries. After Cancel they still hold what the caller passed.
class CopyModelDialog : public CDialog2 {
 public:
  CopyModelDialog(CWnd* parent, std::string name, std::string library)
      : CDialog2(kLbrCopyDialog, nullptr, parent), name(std::move(name)), library(std::move(library)) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    GetDlgItem(kLbrCopyName)->LimitText(kMaxName);
    // One less than the path buffer in OnCopy, which leaves room for the terminating zero.
    GetDlgItem(kLbrCopyLibrary)->LimitText(kMaxPathText - 1);
    SetDlgItemText(kLbrCopyName, name);
    SetDlgItemText(kLbrCopyLibrary, library);
    return true;
  }
  void OnOK() override {
    name = TrimBlanks(GetDlgItemText(kLbrCopyName));
    library = TrimBlanks(GetDlgItemText(kLbrCopyLibrary));
    CDialog2::OnOK();
  }
  std::string name, library;
};

class GoToParameterDialog : public CDialog2 {
 public:
  explicit GoToParameterDialog(CWnd* parent) : CDialog2(kLbrGoToDialog, nullptr, parent) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    GetDlgItem(kLbrGoToName)->LimitText(127);
    return true;
  }
  void OnOK() override {
    // Upper case because the prefix search in OnGoTo compares case-sensitively with the parameter
    // names.
    text = AsciiUpperString(TrimBlanks(GetDlgItemText(kLbrGoToName)));
    CDialog2::OnOK();
  }
  std::string text;
};

// Find Model Name: OK searches and the dialog stays; Cancel closes it.
class FindModelDialog : public CDialog2 {
 public:
  FindModelDialog(CWnd* parent, std::function<bool(int, const std::string&)> search)
      : CDialog2(kLbrFindDialog, nullptr, parent), search_(std::move(search)) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    // The radio buttons are handled as an id range, so the ids from kLbrFindType to kLbrFindDisk
    // must stay together.
    CheckRadioButton(kLbrFindType, kLbrFindDisk, UINT(Memory().findChoice));
    GetDlgItem(kLbrFindText)->LimitText(30);
    SetDlgItemText(kLbrFindText, Memory().findText);
    return true;
  }
  // Leaves out the base class's OnOK, which would end the dialog. Choice and text are remembered
  // before the search runs, so they last even when nothing is found.
  void OnOK() override {
    const int choice = GetCheckedRadioButton(kLbrFindType, kLbrFindDisk);
    // Zero means that no button is checked; the earlier choice then stays.
    if (choice) Memory().findChoice = choice;
    Memory().findText = TrimBlanks(GetDlgItemText(kLbrFindText));
    if (!search_(Memory().findChoice, Memory().findText)) ReportMessage("AE", kMsgNoItems);
  }

 private:
  std::function<bool(int, const std::string&)> search_;
};

// Called for each new window, so an existing class is looked for first.
void RegisterLibraryFrameClass() {
  if (!FindWindowClass("LBR")) RegisterWindowClass({"LBR", 0, ClassCursor::Arrow, -1, 706});
}

}  // namespace

// ---------------------------------------------------------------- CLBRDraw

CLBRDraw::CLBRDraw() {
  windowKind = kKindModelLibrary;
  // Relies on the button ids from kLbrAdd to kLbrGoTo being consecutive. A button added in this
  // range also needs a case below, or its click does nothing.
  for (UINT id = kLbrAdd; id <= kLbrGoTo; ++id)
    MapCommand(id, [this](UINT command) {
      switch (command) {
        case kLbrAdd: OnAdd(); break;
        case kLbrDelete: OnDelete(); break;
        case kLbrMerge: OnMerge(); break;
        case kLbrCopy: OnCopy(); break;
        case kLbrPack: OnPack(); break;
        case kLbrGoTo: OnGoTo(); break;
        default: break;
      }
    });
  MapCommand(kCmdLibraryToSpice, [this](UINT) { OnTranslate(); });
  MapUpdate(kCmdLibraryToSpice, [](CCmdUI& ui) { ui.Enable(true); });
  MapCommand(kCmdFindModel, [this](UINT) { OnFind(); });
  MapCommand(kCmdFindModelAgain, [this](UINT) { OnFind(); });
  MapUpdate(kCmdFindModel, [](CCmdUI& ui) { ui.Enable(true); });
  MapUpdate(kCmdFindModelAgain, [](CCmdUI& ui) { ui.Enable(true); });
  // The arrow and page commands share one handler that gets the command id, as do the two field
  // commands below.
  for (UINT id : {UINT(kCmdParamUp), UINT(kCmdParamDown), UINT(kCmdParamPageUp), UINT(kCmdParamPageDown)})
    MapCommand(id, [this](UINT command) { OnNavigate(command); });
  for (UINT id : {UINT(kCmdPreviousField), UINT(kCmdNextField)})
    MapCommand(id, [this](UINT command) { MoveToField(command); });
}

CLBRDraw::~CLBRDraw() = default;

// A control that does not exist is passed over, and ItemText gives an empty string for it.
void CLBRDraw::SetItemText(UINT id, const std::string& text) {
  if (CControl* c = Control(id)) c->SetWindowText(text);
}

std::string CLBRDraw::ItemText(UINT id) const {
  CControl* c = Control(id);
  return c ? c->GetWindowText() : std::string();
}

void CLBRDraw::OnUpdateProperties(CCmdUI& ui) { ui.Enable(false); }

// Searches the direct children by id. The result is null while the control has not been created,
// so most callers test it.
CControl* CLBRDraw::Control(UINT id) const {
  for (CWnd* w : Children())
    if (w->GetDlgCtrlID() == id) return dynamic_cast<CControl*>(w);
  return nullptr;
}

// currentModel counts within currentType, not within the whole library. The pointer leads into
// library.models, so adding, removing or sorting models makes it stale; fetch it again afterwards.
LibraryModel* CLBRDraw::CurrentRecord() {
  if (currentType < 0) return nullptr;
  return library.GetModelOfType(currentType, currentModel);
}

// Clears the modified flag only after a successful save. On failure the file name is set for the
// message and the caller reports the code.
int CLBRDraw::SaveToFile(const std::string& path) {
  int code = library.SaveLibrary(path);
  if (code != 0) {
    SetErrorFileName(path.c_str());
    return code;
  }
  SetModified(false);
  return 0;
}

CIODraw* CLBRDraw::RevertToDisk() {
  library.FreeModels();
  BeginWaitCursor();
  // Copied now because the failure branch needs the path after the frame has been closed.
  const std::string path = GetTitle();
  int code = library.LoadLibrary(path, false);
  EndWaitCursor();
  SetModified(false);
  if (code != 0) {
    // From here on only locals and the main frame are used, since closing the frame can take this
    // view with it. The null result tells the caller that the view is gone.
    CloseFrame();
    if (CMDIFrameWnd* main = GetMainMDIFrame()) main->Invalidate(true);
    ReportLoadError(GetMainMDIFrame(), path, code);
    return nullptr;
  }
  AddToRecentFiles(path.c_str());
  if (frame) frame->ShowInitialPlacement();
  // Zero columns means the grid has no layout: UpdateScrollBar, OnVScroll and OnNavigate return at
  // once until LayoutGrid has chosen a count.
  columns = 0;
  LayoutControls();
  return this;
}

// Appends to the models already held, which lets Merge and opening a file share it. Reading goes
// into a separate library first, so a failed load leaves the current models as they were.
int CLBRDraw::Load(const std::string& path) {
  BinaryModelLibrary loaded;
  BeginWaitCursor();
  int code = loaded.LoadLibrary(path, false);
  EndWaitCursor();
  if (code != 0) return code;
  for (LibraryModel& m : loaded.models) library.models.push_back(std::move(m));
  LayoutControls();
  return 0;
}

int CLBRDraw::OnCreate() {
  options |= 8;
  LogFont font;
  font.faceName = "MS Sans Serif";
  font.height = -11;
  SetFont(font, false);
  // Measures the dialog font, since the whole form is laid out in its character widths and line
  // heights. Without a device context the earlier values of both fields stay.
  if (CDC* dc = GetDC()) {
    CFont f(font);
    CFont old = dc->SelectObject(&f);
    const TextMetrics tm = dc->GetTextMetrics();
    // The old font goes back before f is destroyed, because a font must not be deleted while a
    // device context has it selected.
    dc->SelectObject(old);
    ReleaseDC(dc);
    if (tm.maxCharWidth > 0) charWidth = tm.maxCharWidth;
    if (tm.height > 0) lineHeight = tm.height + tm.externalLeading;
  }
  const int c = charWidth, h = lineHeight;
  rowTop = int(2.2 * h);
  editHeight = int(1.5 * h);
  // With a line height of 13, editHeight is 19 and listTop is 65 + 6 + 19 + 4 = 94. The list and
  // the first grid row both start there.
  listTop = 5 * h + h / 2 + editHeight + 4;
  // Creates one child control with the form's font and returns null on failure. A created control
  // deletes itself with its window, so the pointer is not owned here.
  auto make = [&](std::string_view cls, std::string_view text, unsigned style, CRect r, UINT id) {
    auto* control = new CControl;
    control->DeleteWhenDestroyed();
    // Without a window the automatic deletion would not come, so the object is deleted by hand.
    if (!control->CreateWindowObj(cls, text, style | WS_CHILD, r, this, id)) {
      delete control;
      return static_cast<CControl*>(nullptr);
    }
    control->SetFont(font, false);
    return control;
  };
  auto box = [](int x, int y, int w, int hh) { return CRect{x, y, x + w, y + hh}; };
  // The results are chained in ok: after a failure the && skips later creations, and the function
  // ends with -1. The combo's height includes its dropped list.
  bool ok = make("ComboBox", "", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT,
                 box(6, 4, 9 * c, 15 * h), kLbrTypeCombo) != nullptr;
  static const struct {
    UINT id;
    const char* text;
  } kButtons[] = {{kLbrAdd, "Add"}, {kLbrDelete, "Delete..."}, {kLbrPack, "Pack"},
                  {kLbrCopy, "Copy..."}, {kLbrMerge, "Merge..."}, {kLbrGoTo, "Go To..."}};
  // Buttons are 5 character widths wide with a gap of 1: number 2, Pack, runs from 22 to 27
  // widths.
  for (int k = 0; k < 6; ++k)
    ok = ok && make("Button", kButtons[k].text, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                    box((6 * k + 10) * c, 4, 5 * c, editHeight + 4), kButtons[k].id);
  // Created hidden and at a makeshift place, like the grid cells below; LayoutGrid and
  // UpdateScrollBar place and show it.
  ok = ok && make("ScrollBar", "", SBS_VERT, box(0, 0, 16, 16), kLbrGridBar);
  ok = ok && make("Static", "Name", WS_VISIBLE, box(6, rowTop + 4, 3 * c, h), UINT(-1));
  CControl* name = make("Edit", "", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                        box(3 * c + 6, rowTop, 15 * c, editHeight), kLbrNameEdit);
  if (name) name->LimitText(kMaxName);
  ok = ok && name;
  ok = ok && make("Static", "Memo", WS_VISIBLE, box(6, editHeight + rowTop + 8, 3 * c, h), UINT(-1));
  CControl* memo = make("Edit", "", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                        box(3 * c + 6, editHeight + rowTop + 4, 30 * c, editHeight), kLbrMemoEdit);
  if (memo) memo->LimitText(kMaxMemo);
  ok = ok && memo;
  ok = ok && make("Static", "Name List", WS_VISIBLE | SS_CENTER, box(6, editHeight + 4 * h + 6, 9 * c, h), UINT(-1));
  ok = ok && make("ListBox", "", WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL, box(6, listTop, 9 * c, 12 * h),
                  kLbrNameList);
  ok = ok && make("Button", "Parameters", WS_VISIBLE | BS_GROUPBOX, box(0, 0, 10, 10), kLbrParameters);
  for (int j = 0; j < kLbrGridCells && ok; ++j) {
    ok = make("Static", "", SS_RIGHT, box(0, 0, 10, 10), kLbrFirstLabel + UINT(j)) != nullptr;
    // Only the first edit is a tab stop, so Tab enters the grid once while the arrow and page keys
    // move inside it.
    CControl* edit = make("Edit", "", WS_BORDER | ES_AUTOHSCROLL | (j == 0 ? WS_TABSTOP : 0u), box(0, 0, 10, 10),
                          kLbrFirstEdit + UINT(j));
    if (edit) edit->LimitText(30);
    ok = ok && edit;
  }
  if (!ok) return -1;
  CControl* combo = Control(kLbrTypeCombo);
  for (int row = 0; row < kModelTypeCount; ++row) {
    // The combo sorts its entries by display name, so the row of the type table is kept as item
    // data. Code that needs a combo entry for a type has to search by that data.
    if (!IsShownLibraryType(row)) continue;
    const int at = combo->AddString(LoadStringText(ModelType(row).displayNameId));
    combo->SetItemData(at, row);
  }
  LayoutControls();
  return 0;
}

void CLBRDraw::OnSize(UINT, int cx, int cy) {
  // A minimized window reports zero sizes, and before LayoutControls has run there is no type to
  // lay out.
  if (cx > 0 && cy > 0 && currentType >= 0) {
    LayoutGrid(cx, cy);
    FillParameterRows(true);
    // The grid stays hidden when the shown type has no models.
    ShowParameterRows(modelsShown_ == 0);
  }
}

// Starts the view afresh on the type with the most models. It is called after loading as well as
// for a new, empty library.
void CLBRDraw::LayoutControls() {
  if (!IsWindow()) return;
  const CRect client = GetClientRect();
  if (client.Height() <= 0) return;
  visibleParams = kLbrGridCells;
  // Starting from -1 lets a type with no models win in an empty library. The strict comparison
  // keeps the first of equal types: counts of 0, 3 and 3 choose the second.
  int best = -1, most = -1;
  for (int row = 0; row < kModelTypeCount; ++row) {
    if (!IsShownLibraryType(row)) continue;
    const int n = library.CountModelsOfType(row);
    if (n > most) best = row, most = n;
  }
  currentType = best;
  paramCount = ModelType(best).shownCount;
  // The grid is placed for the type and the rows that fit counted again.
  LayoutGrid(client.Width(), client.Height());
  FillNameList();
  // The -1 takes the row that FillNameList has just selected.
  ShowModel(-1, true);
  if (CControl* combo = Control(kLbrTypeCombo)) {
    for (int i = 0; i < combo->GetCount(); ++i)
      if (combo->GetItemData(i) == currentType) combo->SetCurSel(i);
    combo->SetFocus();
  }
}

// Places the controls whose size depends on the window or the type, and sets columns and
// visibleParams. currentType and paramCount must be set before, as the label width comes from that
// type's parameter names.
void CLBRDraw::LayoutGrid(int width, int height) {
  const int c = charWidth;
  CControl* list = Control(kLbrNameList);
  // The name list stands at the form's left, 9 characters wide (placed
  // below); the grid beside it starts from its right edge.
  const int listLeft = 6, right = listLeft + 9 * c;
  const int editWidth = 7 * c;
  // The label beside the list takes what the widest parameter name needs.
  int labelWidth = 0;
  for (int i = 0; i < paramCount; ++i)
    labelWidth = std::max(labelWidth, int(std::strlen(ModelType(currentType).params[i].name)));
  labelWidth = (labelWidth + 1) * c;
  const int pairWidth = labelWidth + editWidth + 2 * c;
  // Takes the largest count from 4 down to 1 that fits. With c = 10 and a longest name of 7
  // characters, a pair is 80 + 70 + 20 = 170 wide and right is 96; a width of 700 is short of the
  // 796 for four columns but holds the 626 for three.
  columns = 4;
  while (columns > 1 && width < right + 2 * c + columns * pairWidth) --columns;
  const int rowStep = editHeight + 4;
  // Cells run row by row: with 3 columns, cell 7 stands in column 1 of row 2, counted from 0.
  // Cells beyond the visible ones are moved too, but stay hidden.
  for (int j = 0; j < kLbrGridCells; ++j) {
    const int x = right + 2 * c + (j % columns) * pairWidth;
    const int y = listTop + (j / columns) * rowStep;
    if (CControl* l = Control(kLbrFirstLabel + UINT(j))) l->MoveWindow(x, y + 4, labelWidth, lineHeight, false);
    if (CControl* e = Control(kLbrFirstEdit + UINT(j))) e->MoveWindow(x + labelWidth + c / 2, y, editWidth, editHeight, false);
  }
  // The memo edit follows the window's width, between 10 and 41 character widths.
  if (CControl* memo = Control(kLbrMemoEdit))
    memo->MoveWindow(3 * c + 6, editHeight + rowTop + 4, std::max(10 * c, std::min(41 * c, width - 3 * c - 12)),
                     editHeight, false);
  // At least one row is kept however low the window is. With a line height of 13 a row takes 23,
  // so a height of 300 gives 207 / 23 = 9 rows.
  const int rows = std::max(1, (height - listTop + 1) / int(1.5 * lineHeight + 4));
  const int shown = std::min(rows * columns, paramCount);
  // Rounded up to whole rows: 14 parameters in 3 columns give 15. The value can therefore exceed
  // paramCount, and code that fills or shows cells must also stop at the last parameter.
  visibleParams = std::min(kLbrGridCells, columns * ((shown + columns - 1) / columns));
  const int gridRows = (visibleParams + columns - 1) / columns;
  const int gridRight = right + 2 * c + columns * pairWidth;
  if (CControl* group = Control(kLbrParameters))
    group->MoveWindow(right + c, listTop - lineHeight, gridRight - right, gridRows * rowStep + lineHeight + 6, false);
  if (CControl* bar = Control(kLbrGridBar))
    bar->MoveWindow(gridRight + 2, listTop, 16, std::max(16, gridRows * rowStep), false);
  UpdateScrollBar();
  // The list is as tall as its models need, within what fits and with at least one line. OnAdd
  // lays the grid out again for this reason.
  if (list) {
    const int fit = std::max(1, (height - listTop - 6) / lineHeight);
    const int lines = std::max(1, std::min(library.CountModelsOfType(currentType), fit));
    list->MoveWindow(listLeft, listTop, right - listLeft, lines * lineHeight + 6, false);
  }
  Invalidate();
}

// The bar counts grid rows, not parameters. With 40 parameters, 3 columns and 15 visible cells
// there are 14 rows, so nMax is 13 and the page 5; the last position is then 9, the same limit
// that ScrollTo works out.
void CLBRDraw::UpdateScrollBar() {
  CControl* bar = Control(kLbrGridBar);
  if (!bar || columns <= 0) return;
  const int rows = (paramCount + columns - 1) / columns;
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  info.nMin = 0;
  info.nMax = std::max(0, rows - 1);
  info.nPage = UINT((visibleParams + columns - 1) / columns);
  info.nPos = scrollPos;
  bar->SetScrollInfo(SB_CTL, info);
  // Needs both a model to show and parameters that do not fit.
  bar->ShowWindow(modelsShown_ > 0 && visibleParams < paramCount ? SW_SHOW : SW_HIDE);
}

// Switches the form to another type; one that is not offered in the combo leaves everything as it
// is. Callers set currentModel first, since it is kept as far as the new list allows.
void CLBRDraw::ShowModelType(int row) {
  if (!IsShownLibraryType(row)) return;
  currentType = row;
  paramCount = ModelType(row).shownCount;
  if (CControl* combo = Control(kLbrTypeCombo))
    for (int i = 0; i < combo->GetCount(); ++i)
      if (combo->GetItemData(i) == row) combo->SetCurSel(i);
  const CRect client = GetClientRect();
  LayoutGrid(client.Width(), client.Height());
  FillNameList();
  ShowModel(-1, true);
}

// Rebuilds the list for currentType and sets modelsShown_, which decides what is visible and
// enabled. It also scrolls the grid back to the top.
void CLBRDraw::FillNameList() {
  CControl* list = Control(kLbrNameList);
  if (!list) return;
  // While this is set, OnCommand drops control notifications, so filling controls from code is not
  // taken for input.
  filling_ = true;
  list->ResetContent();
  modelsShown_ = 0;
  // Rows are added in library order, so a list row is the same number as currentModel. Sorting the
  // list box would break this.
  for (const LibraryModel& m : library.models) {
    if (m.row != currentType) continue;
    list->AddString(m.name[0] ? m.name : "New");
    ++modelsShown_;
  }
  scrollPos = 0;
  // Brings a stale index back into range: 5 with 3 models becomes 2, and with no models it becomes
  // 0.
  currentModel = std::clamp(currentModel, 0, std::max(0, modelsShown_ - 1));
  if (modelsShown_) list->SetCurSel(currentModel);
  const bool any = modelsShown_ > 0;
  for (UINT id : {UINT(kLbrNameList), UINT(kLbrNameEdit), UINT(kLbrMemoEdit), UINT(kLbrParameters)})
    if (CControl* c = Control(id)) c->ShowWindow(any ? SW_SHOW : SW_HIDE);
  for (UINT id : {UINT(kLbrDelete), UINT(kLbrCopy), UINT(kLbrGoTo)})
    if (CControl* c = Control(id)) c->EnableWindow(any);
  // Pack works on the whole library, so it needs a model of any type, unlike the buttons above
  // that act on the shown one.
  if (CControl* pack = Control(kLbrPack)) pack->EnableWindow(!library.models.empty());
  if (!any) ShowParameterRows(true);
  UpdateScrollBar();
  filling_ = false;
}

// An index below 0 means the row selected in the list; if none is, currentModel stays. withNames
// also rewrites the labels, which is needed after a change of type, scroll position or columns but
// not between models of one type.
void CLBRDraw::ShowModel(int index, bool withNames) {
  if (index >= 0) currentModel = index;
  else if (CControl* list = Control(kLbrNameList); list && list->GetCurSel() >= 0) currentModel = list->GetCurSel();
  LibraryModel* m = CurrentRecord();
  if (!m) return;
  filling_ = true;
  SetItemText(kLbrNameEdit, m->name);
  SetItemText(kLbrMemoEdit, m->memo);
  filling_ = false;
  FillParameterRows(withNames);
  ShowParameterRows(false);
}

// Cell j shows parameter scrollPos * columns + j: at scroll position 2 with 3 columns, cell 4
// shows parameter 10.
void CLBRDraw::FillParameterRows(bool withNames) {
  LibraryModel* m = CurrentRecord();
  if (!m) return;
  filling_ = true;
  const int first = scrollPos * columns;
  const int n = std::min(paramCount - first, visibleParams);
  char buffer[64];
  for (int j = 0; j < n; ++j) {
    const int i = first + j;
    const ModelParamDef& p = ModelType(currentType).params[i];
    if (withNames) SetItemText(kLbrFirstLabel + UINT(j), p.name);
    std::string text;
    // Numbers are formatted, a state is a single character, and the other kinds are text. A zero
    // state or a null text pointer shows as an empty edit.
    if (p.kind == kParamNumber) text = FormatParamNumber(buffer, m->values[size_t(i)].number);
    else if (p.kind == kParamState) text = m->values[size_t(i)].state ? std::string(1, m->values[size_t(i)].state) : "";
    else text = m->values[size_t(i)].text ? m->values[size_t(i)].text : "";
    SetItemText(kLbrFirstEdit + UINT(j), text);
  }
  filling_ = false;
}

// Goes through the whole grid, so cells left over from a longer type or past the last parameter
// are hidden too. With hide set, no cell remains visible.
void CLBRDraw::ShowParameterRows(bool hide) {
  const int first = scrollPos * columns;
  const int n = hide ? 0 : std::min(paramCount - first, visibleParams);
  for (int j = 0; j < kLbrGridCells; ++j) {
    const int show = j < n ? SW_SHOW : SW_HIDE;
    if (CControl* l = Control(kLbrFirstLabel + UINT(j))) l->ShowWindow(show);
    if (CControl* e = Control(kLbrFirstEdit + UINT(j))) e->ShowWindow(show);
  }
}

void CLBRDraw::ScrollTo(int position) {
  // Rounded up so that the last, partly filled row can be reached: 40 parameters, 15 visible and 3
  // columns give 27 / 3 = 9.
  const int last = std::max(0, (paramCount - visibleParams + columns - 1) / columns);
  position = std::clamp(position, 0, last);
  if (position == scrollPos) return;
  // The focus is remembered as a parameter index, because the edit that has it will stand for
  // another parameter after scrolling.
  CWnd* focus = CWnd::GetFocus();
  int focused = -1;
  if (focus && focus->GetParent() == this && focus->GetDlgCtrlID() >= kLbrFirstEdit &&
      focus->GetDlgCtrlID() < kLbrFirstEdit + kLbrGridCells)
    focused = ParamIndexFromControl(focus->GetDlgCtrlID());
  scrollPos = position;
  ShowParameterRows(false);
  // Must come before the focus moves below. The edit losing the focus is stored under the new
  // scrollPos, so it has to hold the new parameter's text by then.
  FillParameterRows(true);
  if (CControl* bar = Control(kLbrGridBar)) bar->SetScrollPos(SB_CTL, scrollPos);
  // The focus follows its parameter while that is in view; otherwise it stays in the same edit.
  if (focused >= 0) {
    const int cell = focused - scrollPos * columns;
    if (cell >= 0 && cell < visibleParams)
      if (CControl* e = Control(kLbrFirstEdit + UINT(cell))) e->SetFocus();
  }
}

void CLBRDraw::OnVScroll(UINT code, UINT pos, CWnd* bar) {
  if (!bar || bar->GetDlgCtrlID() != kLbrGridBar || columns <= 0) return;
  // A page is the number of visible rows, as in UpdateScrollBar. ScrollTo limits the results, so
  // no range check is needed here.
  const int page = visibleParams / columns;
  switch (code) {
    case SB_LINEUP: ScrollTo(scrollPos - 1); break;
    case SB_LINEDOWN: ScrollTo(scrollPos + 1); break;
    case SB_PAGEUP: ScrollTo(scrollPos - page); break;
    case SB_PAGEDOWN: ScrollTo(scrollPos + page); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: ScrollTo(int(pos)); break;
    default: break;
  }
}

bool CLBRDraw::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  // A nonzero lParam marks a message from a control. BN_CLICKED is let through to the base class
  // together with menu commands, which brings button clicks to the handlers mapped in the
  // constructor.
  if (lParam && code != BN_CLICKED) {
    if (filling_) return true;
    if (id == kLbrTypeCombo && code == CBN_SELCHANGE) {
      CControl* combo = Control(kLbrTypeCombo);
      if (combo->GetCurSel() >= 0) {
        // The old index belongs to the previous type, so the new one starts at its first model.
        currentModel = 0;
        ShowModelType(int(combo->GetItemData(combo->GetCurSel())));
      }
    } else if (id == kLbrNameList && code == LBN_SELCHANGE) {
      // The type and the scroll position are unchanged, so the labels can stay.
      ShowModel(-1, false);
    } else if (code == EN_KILLFOCUS) {
      if (id == kLbrNameEdit) OnNameKillFocus();
      else if (id == kLbrMemoEdit) OnMemoKillFocus();
      else if (id >= kLbrFirstEdit && id < kLbrFirstEdit + kLbrGridCells) OnParamEditKillFocus(id);
    }
    return true;
  }
  return CIODraw::OnCommand(wParam, lParam);
}

// Shows a prompt for the control under the pointer, then leaves the cursor itself to the base
// class.
bool CLBRDraw::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  if (HasStatusBar() && window) {
    const UINT id = window->GetDlgCtrlID();
    if (const char* prompt = ControlPrompt(id)) {
      ShowStatusText(prompt);
    } else if (id >= kLbrFirstEdit && id < kLbrFirstEdit + kLbrGridCells && currentType >= 0) {
      const int i = ParamIndexFromControl(id);
      if (i < paramCount) {
        char name[16];
        std::snprintf(name, sizeof name, "%-12s", ModelType(currentType).params[i].name);
        // A type's help texts have consecutive string ids in parameter order: with a first id of
        // 500, parameter 3 uses 503. Zero means that the type has none.
        const int help = ModelType(currentType).firstHelpText;
        ShowStatusText(std::string(name) + ":" + (help ? LoadStringText(help + i) : std::string()));
      }
    }
  }
  return CIODraw::OnSetCursor(window, hitTest, message);
}

bool CLBRDraw::PreTranslateMessage(MSG& msg) {
  // Tab is caught before the edit gets it and turned into a field command. Together with Ctrl or
  // Alt it is left alone.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && (unsigned(msg.lParam) & (MOD_CONTROL | MOD_ALT)) == 0 &&
      msg.hwnd && (msg.hwnd == this || msg.hwnd->GetParent() == this)) {
    SendMessage(WM_COMMAND, (unsigned(msg.lParam) & MOD_SHIFT) ? kCmdPreviousField : kCmdNextField, 0);
    return true;
  }
  if (msg.message == WM_KEYDOWN && msg.hwnd && msg.hwnd->GetParent() == this) {
    const UINT id = msg.hwnd->GetDlgCtrlID();
    // The arrow and page keys move between parameters only from a grid edit and without modifiers;
    // elsewhere, such as in the name list, they keep their normal effect.
    if (id >= kLbrFirstEdit && id < kLbrFirstEdit + kLbrGridCells && (unsigned(msg.lParam) & MOD_MASK) == 0) {
      UINT command = 0;
      switch (int(msg.wParam)) {
        case VK_UP: command = kCmdParamUp; break;
        case VK_DOWN: command = kCmdParamDown; break;
        case VK_PRIOR: command = kCmdParamPageUp; break;
        case VK_NEXT: command = kCmdParamPageDown; break;
        default: break;
      }
      if (command) {
        OnNavigate(command);
        return true;
      }
    }
  }
  return CIODraw::PreTranslateMessage(msg);
}

// Moves through the child controls in the order of Children(), leaving out hidden and disabled
// ones, and wraps around at both ends.
void CLBRDraw::MoveToField(UINT command) {
  std::vector<CWnd*> fields;
  for (CWnd* c : Children())
    if ((c->GetStyle() & WS_TABSTOP) && c->IsWindowVisible() && c->IsWindowEnabled()) fields.push_back(c);
  if (fields.empty()) return;
  const auto at = std::find(fields.begin(), fields.end(), CWnd::GetFocus());
  const size_t n = fields.size();
  // Used when the focus is in none of the fields, as in a grid edit other than the first: the next
  // field is then the first one and the previous the last.
  size_t next = command == kCmdPreviousField ? n - 1 : 0;
  // Adding n - 1 steps back by one without going below zero: with 5 fields, back from field 0
  // gives 4 % 5 = 4.
  if (at != fields.end()) next = (size_t(at - fields.begin()) + (command == kCmdPreviousField ? n - 1 : 1)) % n;
  fields[next]->SetFocus();
  if (auto* edit = dynamic_cast<CControl*>(fields[next]); edit && edit->ClassName() == "Edit") edit->SetEditSel(0, -1);
}

// Does nothing for a parameter outside the visible cells, so callers scroll first. This also
// covers a move above the first row or past the last parameter: the focus stays.
void CLBRDraw::FocusParameter(int index) {
  const int cell = index - scrollPos * columns;
  if (cell < 0 || cell >= visibleParams || index >= paramCount) return;
  if (CControl* e = Control(kLbrFirstEdit + UINT(cell))) {
    e->SetFocus();
    e->SetEditSel(0, -1);
  }
}

void CLBRDraw::OnNavigate(UINT command) {
  CWnd* focus = CWnd::GetFocus();
  if (!focus || focus->GetParent() != this || columns <= 0) return;
  const UINT id = focus->GetDlgCtrlID();
  if (id < kLbrFirstEdit || id >= kLbrFirstEdit + kLbrGridCells) return;
  // The edit leaving the focus stores what was typed first.
  OnParamEditKillFocus(id);
  // Taken before scrolling, since ScrollTo changes which parameter the edit stands for.
  const int index = ParamIndexFromControl(id);
  const int cell = int(id - kLbrFirstEdit);
  const int page = visibleParams / columns;
  switch (command) {
    case kCmdParamUp:
      // Scrolls only from the top visible row; elsewhere the target is already in view.
      if (cell < columns) ScrollTo(scrollPos - 1);
      FocusParameter(index - columns);
      break;
    case kCmdParamDown:
      // The same for the bottom row: with 15 cells and 3 columns, cells 12 to 14 scroll.
      if (cell + columns >= visibleParams) ScrollTo(scrollPos + 1);
      FocusParameter(index + columns);
      break;
    case kCmdParamPageUp:
      ScrollTo(scrollPos - page);
      // Near the top the move ends in the first row of the same column: parameter 7 with pages of
      // 5 rows by 3 would give -8, so 7 % 3 = 1 is taken.
      FocusParameter(std::max(index - page * columns, index % columns));
      break;
    case kCmdParamPageDown:
      ScrollTo(scrollPos + page);
      // Near the end the move stops at the last parameter: from 30 of 40, a page of 15 gives 39
      // rather than 45.
      FocusParameter(std::min(index + page * columns, paramCount - 1));
      break;
    default: break;
  }
}

// Takes over what was typed in a grid edit. OnCommand calls it when the focus leaves, and
// OnNavigate calls it directly. At the end the cell is filled from the record again, so accepted
// values appear in their standard format and refused ones disappear.
void CLBRDraw::OnParamEditKillFocus(UINT id) {
  LibraryModel* m = CurrentRecord();
  if (!m) return;
  const int i = ParamIndexFromControl(id);
  if (i < 0 || i >= paramCount) return;
  const ModelParamDef& p = ModelType(currentType).params[i];
  const std::string text = ItemText(id).substr(0, 259);
  ModelSlot& slot = m->values[size_t(i)];
  char before[64], after[64];
  if (p.kind == kParamNumber) {
    const std::string trimmed = TrimBlanks(text);
    ModelSlot value;
    // The word is accepted only for parameters that are unset by default; for others it goes on to
    // be evaluated as a number.
    if (EqualsNoCase(trimmed.c_str(), "undefined") && p.defaultValue == kModelUnset) {
      value.number = kModelUnset;
    } else {
      int code = 0;
      value.number = EvaluateValue(trimmed.c_str(), &code);
      // An empty edit counts as an error even when the evaluation reports none, so clearing a
      // number brings the old value back.
      if (code != 0 || trimmed.empty()) value.number = kModelUnset, code = code ? code : 1;
      if (code != 0) {
        // Not a number: the stored value shows again.
        FillParameterRows(false);
        return;
      }
    }
    // Only a result of 0 stores the value; otherwise the record stays as it was.
    if (CheckModelParam(this, 1, i, currentType, value, nullptr, 1) == 0) {
      // The comparison uses the displayed form, so passing through an edit without changing its
      // text does not mark the document as changed.
      FormatParamNumber(before, slot.number);
      FormatParamNumber(after, value.number);
      slot.number = value.number;
      if (std::strcmp(before, after) != 0) OnDocumentChanged();
    }
  } else if (p.kind == kParamState) {
    // Only the first character counts, in upper case: "on" is stored as O. An empty edit stores 0.
    const char c = text.empty() ? 0 : UpperChar(text[0]);
    if (c != slot.state) {
      slot.state = c;
      OnDocumentChanged();
    }
  }
  FillParameterRows(false);
}

void CLBRDraw::OnNameKillFocus() {
  LibraryModel* m = CurrentRecord();
  if (!m) return;
  // The stored name is what MakeIdentifier makes of the typed text, so it can differ from the
  // entry.
  const std::string name = MakeIdentifier(ItemText(kLbrNameEdit).substr(0, kMaxName));
  if (name != m->name) {
    std::snprintf(m->name, sizeof m->name, "%s", name.c_str());
    OnDocumentChanged();
    if (CControl* list = Control(kLbrNameList)) {
      filling_ = true;
      // The row is replaced at the same index to keep list rows and currentModel in step. filling_
      // keeps the selection changes made here from being handled as the user's.
      list->DeleteString(currentModel);
      list->InsertString(currentModel, name.empty() ? "New" : name);
      list->SetCurSel(currentModel);
      filling_ = false;
    }
  }
  // Done even without a change, so that the edit shows the stored name and not the raw entry.
  filling_ = true;
  SetItemText(kLbrNameEdit, m->name);
  filling_ = false;
}

void CLBRDraw::OnMemoKillFocus() {
  LibraryModel* m = CurrentRecord();
  if (!m) return;
  // Unlike a name, the memo is kept as typed apart from the cut at kMaxMemo characters.
  const std::string memo = ItemText(kLbrMemoEdit).substr(0, kMaxMemo);
  if (memo != m->memo) {
    std::snprintf(m->memo, sizeof m->memo, "%s", memo.c_str());
    OnDocumentChanged();
  }
}

void CLBRDraw::OnAdd() {
  if (currentType < 0) return;
  if (!library.AddModel(currentType)) {
    ReportMessage("E", kMsgNoMemory);
    return;
  }
  OnDocumentChanged();
  // Selects the new model, which is the last one of its type.
  currentModel = library.CountModelsOfType(currentType) - 1;
  const CRect client = GetClientRect();
  LayoutGrid(client.Width(), client.Height());
  FillNameList();
  ShowModel(currentModel, true);
}

void CLBRDraw::OnDelete() {
  LibraryModel* m = CurrentRecord();
  if (!m) return;
  if (ReportMessage("SF", MB_OKCANCEL | MB_ICONQUESTION, "Delete Part %s", m->name) != IDOK) return;
  // RemoveModel takes an index into the whole library, found here from the pointer's distance.
  // With types A, B, A, model 1 of type A is entry 2. The pointer must not be used after this.
  library.RemoveModel(size_t(m - library.models.data()));
  OnDocumentChanged();
  // The model before the deleted one is selected; after deleting the first, its successor takes
  // over row 0.
  if (currentModel > 0) --currentModel;
  FillNameList();
  ShowModel(-1, true);
}

void CLBRDraw::OnPack() {
  // Taking the focus makes an edit in use store its text now, before sorting moves the records.
  if (CControl* pack = Control(kLbrPack)) pack->SetFocus();
  BeginWaitCursor();
  library.SortModels();
  EndWaitCursor();
  // Sorting changes what the old index refers to, so the display starts again at the first model.
  currentModel = 0;
  FillNameList();
  ShowModel(0, true);
}

void CLBRDraw::OnCopy() {
  LibraryModel* current = CurrentRecord();
  if (!current) return;
  // The first copy of a run offers this window's own library as the target.
  if (Memory().copyTarget.empty()) Memory().copyTarget = GetTitle();
  CopyModelDialog dialog(this, current->name, Memory().copyTarget);
  if (dialog.DoModal() != IDOK) return;
  Memory().copyTarget = dialog.library;
  OnDocumentChanged();
  const int source = library.FindModelIndex(SqueezeBlanks(dialog.name), currentType);
  if (source < 0) return;
  // A copy, not a reference: AddModel below may move the models when the target is this same
  // library.
  const LibraryModel model = *library.GetModelOfType(currentType, source);
  std::string target = dialog.library;
  char path[kMaxPathText];
  std::snprintf(path, sizeof path, "%s", target.c_str());
  MakeFullPath(path, kDirLibrary);
  const bool same = EqualsNoCase(path, GetTitle().c_str());
  // The target is this window, another open library window or a file. An open window is changed in
  // memory, so its unsaved edits are kept and it does not fall out of step with the file.
  CLBRDraw* window = same ? this : nullptr;
  if (!window)
    if (auto* frame = dynamic_cast<CLBRFrame*>(FindDocumentFrame(path))) window = frame->LibraryView();
  BinaryModelLibrary scratch;
  BinaryModelLibrary& into = window ? window->library : scratch;
  // A result of 0 leads to the file being read first, so its models are kept when it is saved.
  // Otherwise the model goes into an empty library, which is then written to that path.
  if (!window && platform::FileExists(path) == 0) {
    if (int code = scratch.LoadLibrary(path, false)) {
      ReportLoadError(this, path, code);
      return;
    }
  }
  const std::string name = CopyModelName(into, currentType, model.name, same);
  LibraryModel* added = into.AddModel(currentType);
  if (!added) {
    ReportMessage("E", kMsgNoMemory);
    return;
  }
  added->values = model.values;
  std::memcpy(added->memo, model.memo, sizeof added->memo);
  std::snprintf(added->name, sizeof added->name, "%s", name.c_str());
  // A file without a window is saved at once; a library in a window is just marked as changed and
  // saved by its user.
  if (!window) {
    if (int code = scratch.SaveLibrary(path)) {
      SetErrorFileName(path);
      ReportMessage("PE", this, code);
    }
    return;
  }
  window->OnDocumentChanged();
  // Points at the added model before the window switches to its type, because ShowModelType keeps
  // the index.
  window->currentModel = window->library.CountModelsOfType(currentType) - 1;
  window->ShowModelType(currentType);
  window->SelectModelByName(name, false);
}

// Load appends the file's models and then shows the type with the most, which may not be the type
// shown before. Models present in both libraries stay double until Pack.
void CLBRDraw::OnMerge() {
  std::string name;
  if (!FileOpenDialog(this, GetDirectory(kDirLibrary), name, kFilterModelLibrary, "Merge") || name.empty()) return;
  if (int code = Load(name)) {
    ReportLoadError(this, name, code);
    return;
  }
  OnDocumentChanged();
}

void CLBRDraw::OnGoTo() {
  if (!CurrentRecord()) return;
  GoToParameterDialog dialog(this);
  if (dialog.DoModal() != IDOK) return;
  // FindModelParameter has the first say; only if it finds nothing is the first parameter
  // beginning with the text taken. An empty text skips the prefix search, which it would match at
  // once.
  int index = FindModelParameter(currentType, dialog.text.c_str());
  for (int i = 0; i < paramCount && index < 0 && !dialog.text.empty(); ++i)
    if (std::strncmp(ModelType(currentType).params[i].name, dialog.text.c_str(), dialog.text.size()) == 0) index = i;
  // Parameters from paramCount on have no cell in the grid, so they count as not found.
  if (index < 0 || index >= paramCount) {
    MessageBeepIfEnabled();
    return;
  }
  // Scrolling is by rows: parameter 17 in 3 columns is in row 5. Near the end ScrollTo stops
  // earlier, but the parameter is still in view for FocusParameter.
  ScrollTo(index / columns);
  FocusParameter(index);
}

void CLBRDraw::OnTranslate() {
  // Takes the focus from an edit in use, so its text is stored before the library is translated.
  SetFocus();
  std::string title = GetTitle();
  // The suggested name replaces the extension: "PARTS.LBR" becomes "PARTS.LIB".
  if (const char* dot = FindExtensionDot(title.c_str())) title.resize(size_t(dot - title.c_str()));
  std::string name = title + ".LIB";
  if (!FileSaveDialogSimple(this, nullptr, name, kFilterSpiceLibrary, nullptr) || name.empty()) return;
  char date[128] = {};
  FormatDateTime(date, 0, sizeof date);
  const ProfileNames& profile = GetProfileNames();
  BeginWaitCursor();
  const std::string text = LibrarySpiceText(library, FileNameOf(GetTitle()), profile.company, profile.user, date);
  std::FILE* f = platform::OpenFile(name, "wb");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The file is closed even after a failed write, and the close counts as well, because buffered
  // data may be written only then.
  if (f) ok = std::fclose(f) == 0 && ok;
  EndWaitCursor();
  if (!ok) {
    SetErrorFileName(name.c_str());
    ReportMessage("PEF", this, 15008, "%s", name.c_str());
    return;
  }
  int error = 0;
  OpenTextDocument(name, kOpenShow, &error);
}

// Searches only the list of the shown type and stops at the first match. Unnamed models are found
// under "New", as the list shows them. With wildcard set, a result of 0 from WildcardMismatch is a
// match.
bool CLBRDraw::SelectModelByName(const std::string& name, bool wildcard) {
  CControl* list = Control(kLbrNameList);
  if (!list) return false;
  for (int i = 0; i < list->GetCount(); ++i) {
    const std::string item = list->GetItemText(i);
    if (wildcard ? WildcardMismatch(name.c_str(), item.c_str()) == 0 : EqualsNoCase(item.c_str(), name.c_str())) {
      list->SetCurSel(i);
      ShowModel(i, false);
      return true;
    }
  }
  return false;
}

// Tries the shown type first and then the others in table order. The library is searched directly
// before the form is switched, so a search without a match leaves the display as it was.
bool CLBRDraw::GoToModel(const std::string& pattern) {
  if (SelectModelByName(pattern, true)) return true;
  for (int row = 0; row < kModelTypeCount; ++row) {
    if (!IsShownLibraryType(row)) continue;
    for (const LibraryModel& m : library.models) {
      if (m.row != row || WildcardMismatch(pattern.c_str(), m.name[0] ? m.name : "New") != 0) continue;
      if (frame) frame->Activate();
      currentModel = 0;
      ShowModelType(row);
      return SelectModelByName(pattern, true);
    }
  }
  return false;
}

void CLBRDraw::OnFind() {
  // The result tells FindModelDialog whether something was found; false brings up its message. The
  // three choices widen the search from the shown type to this library and then to open windows
  // and files.
  FindModelDialog dialog(this, [this](int choice, const std::string& text) {
    if (choice == kLbrFindType) return SelectModelByName(text, true);
    if (choice == kLbrFindLibrary) return GoToModel(text);
    // Open libraries come before the files, so models not yet saved are found too.
    for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument) {
      auto* other = dynamic_cast<CLBRDraw*>(v);
      if (other && other->GoToModel(text)) {
        if (other->frame) other->frame->Activate();
        return true;
      }
    }
    char folder[kMaxPathText];
    GetFirstDirectory(folder, sizeof folder, kDirLibrary);
    DirSearch search;
    for (bool more = search.First(std::string(folder) + "/*.LBR"); more; more = search.Next()) {
      const std::string path = std::string(folder) + "/" + search.Name();
      // Each file is first read into a scratch library, and a window is opened only for the first
      // one with a match. Files that cannot be read are passed over without a message.
      BinaryModelLibrary scratch;
      if (scratch.LoadLibrary(path, false)) continue;
      bool found = false;
      for (int row = 0; row < kModelTypeCount && !found; ++row)
        found = IsShownLibraryType(row) && scratch.FindModelIndex(text, row) >= 0;
      if (!found) continue;
      if (auto* opened = dynamic_cast<CLBRFrame*>(OpenModelLibraryWindow(path)))
        return opened->LibraryView()->GoToModel(text);
      return true;
    }
    return false;
  });
  dialog.DoModal();
}

// ---------------------------------------------------------------- CLBRFrame

CLBRFrame::CLBRFrame() {
  windowKind = kKindModelLibrary;
  // The view is a member of the frame, so the two live equally long and the view is not deleted
  // separately. The pointers set here let each reach the other.
  view = &view_;
  view_.frame = this;
  view_.docFrame = this;
}

int CLBRFrame::OnCreate() {
  if (CMDIFrame::OnCreate() != 0) return -1;
  view_.SetModified(false);
  return 0;
}

CLBRFrame* CreateModelLibraryWindow(const std::string& path) {
  RegisterLibraryFrameClass();
  // An empty path makes an untitled document with a generated name. This function does not read
  // the file; the caller loads or adds the models.
  const std::string title = path.empty() ? MakeUntitledName(kKindModelLibrary) : path;
  auto* frame = new CLBRFrame;
  frame->LibraryView()->untitled = path.empty();
  if (!frame->CreateFrame("LBR", title.c_str())) {
    delete frame;
    return nullptr;
  }
  frame->SetTitle(title);
  // Gives the empty form a type and a layout; callers that add models lay it out again.
  frame->LibraryView()->LayoutControls();
  return frame;
}

CMDIFrame* OpenModelLibraryWindow(const std::string& path) {
  std::string full;
  int error = 0;
  // A library that is already open has its window returned instead of being loaded twice.
  // Otherwise full receives the path to use, and a nonzero error ends the attempt.
  if (CMDIFrame* open = OpenDocument(full, path, 0, kKindModelLibrary, &error)) return open;
  if (error) return nullptr;
  CLBRFrame* frame = CreateModelLibraryWindow(full);
  if (!frame) {
    ReportMessage("PE", GetMainMDIFrame(), kMsgNoMemory);
    return nullptr;
  }
  CLBRDraw* view = frame->LibraryView();
  view->untitled = false;
  int code = view->Load(full);
  // Loading is not an edit. The flag is cleared before the code is tested, so the close below
  // meets an unmodified document.
  view->SetModified(false);
  if (code != 0) {
    // After this the frame and the view are not used again; the message needs just the local path
    // and code.
    frame->SendMessage(WM_CLOSE);
    if (CMDIFrameWnd* main = GetMainMDIFrame()) main->Invalidate(true);
    ReportLoadError(GetMainMDIFrame(), full, code);
    return nullptr;
  }
  AddToRecentFiles(full.c_str());
  frame->ShowInitialPlacement();
  view->LayoutControls();
  return frame;
}

// File > Translate > SPICE Text File to Binary Library in a SPICE text
// window: the text's .MODEL statements (outside its subcircuits) become the
// models of a new library window, saved under the name chosen.
void TranslateTextToBinaryLibrary(CCTDraw* text) {
  std::string name = text->GetTitle();
  // Only the extension changes: "FILTER.CIR" suggests "FILTER.LBR".
  if (const char* dot = FindExtensionDot(name.c_str())) name.resize(size_t(dot - name.c_str()));
  name += ".LBR";
  if (!FileSaveDialogSimple(text, nullptr, name, kFilterModelLibrary, nullptr) || name.empty()) return;
  CLBRFrame* frame = CreateModelLibraryWindow(name);
  if (!frame) {
    ReportMessage("PE", text, kMsgNoMemory);
    return;
  }
  CLBRDraw* view = frame->LibraryView();
  BeginWaitCursor();
  AddSpiceTextModels(view->library, text->GetEditorText(), name);
  EndWaitCursor();
  view->untitled = false;
  // Set before saving: SaveToFile clears the flag on success, so after a failed save the window
  // still counts as changed.
  view->SetModified(true);
  frame->ActivateMaximized();
  // The form was laid out while the library was empty, so it is done again to show the added
  // models.
  view->LayoutControls();
  if (int code = view->SaveToFile(name)) ReportMessage("PE", view, code);
}

// Has to run before the hooks are used; it registers the functions and opens no window itself.
void InstallModelLibraryWindow() {
  GetCircuitTextHooks().translateToBinaryLibrary = &TranslateTextToBinaryLibrary;
  SetNewDocumentWindowHook(kKindModelLibrary, [](const char* name) -> CMDIFrame* {
    // A null name asks for an untitled library, just as an empty one does.
    return CreateModelLibraryWindow(name ? name : "");
  });
  // The result says whether the library window could be opened. It is true even when the type is
  // not shown or no model has the name.
  SetShowLibraryModelHook([](const std::string& path, int row, const std::string& name) {
    char full[kMaxPathText];
    std::snprintf(full, sizeof full, "%s", path.c_str());
    MakeFullPath(full, kDirLibrary);
    auto* frame = dynamic_cast<CLBRFrame*>(OpenModelLibraryWindow(full));
    if (!frame) return false;
    frame->Activate();
    CLBRDraw* view = frame->LibraryView();
    // An LPNP model is kept with the PNP ones.
    if (row == kModelLPNP) row = kModelPNP;
    if (IsShownLibraryType(row)) {
      // The index is reset and the type shown before the search, because SelectModelByName looks
      // only in the list on display.
      view->currentModel = 0;
      view->ShowModelType(row);
      view->SelectModelByName(name, false);
    }
    return true;
  });
}

}  // namespace kv
