// Frame and view bases, save prompts, dialog and sheet bases, the status bar
// prompts, the progress meter and the message dialog, all without a display:
// dialogs are answered by the modal runner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/file_paths.h"
#include "core/run_state.h"
#include "core/messages.h"
#include "platform/dialog.h"
#include "platform/resource_registry.h"
#include "platform/win_app.h"
#include "ui/dialog_bases.h"
#include "ui/document_frames.h"
#include "ui/frame_view.h"
#include "ui/message_dialog.h"
#include "ui/status_bar2.h"
#include "ui/ui_state.h"

using namespace kv;
using namespace kv::platform;

namespace {

// Installs a runner for the test's lifetime and restores the old one.
class RunnerScope {
 public:
  // SetModalRunner hands back the runner it replaces, which is kept for the destructor.
  explicit RunnerScope(ModalRunner runner) : old_(SetModalRunner(std::move(runner))) {}
  // The runners in these tests capture locals by reference, so they must be taken out before those
  // locals go. Scopes that overlap have to end in reverse order for the right runner to return.
  ~RunnerScope() { SetModalRunner(old_); }

 private:
  ModalRunner old_;
};

// Puts the templates and strings the tests use into the resource registry. Call it before opening
// a dialog; the control ids here are the ones the tests later look up.
void RegisterTestResources() {
  DialogTemplate message;
  message.id = kMessageDialogId;
  message.items = {{"Static", kMessageTextId, "", 0, false, false, {10, 8, 220, 20}},
                   {"Edit", kMessageDetailId, "", ES_MULTILINE | ES_READONLY, true, false, {10, 32, 220, 24}},
                   {"Button", kMessageCheckId, "Don't warn me anymore.", BS_AUTOCHECKBOX, true, false, {10, 60, 150, 10}},
                   {"Edit", kMessageHelpEditId, "", ES_MULTILINE | ES_READONLY, true, false, {10, 80, 220, 40}}};
  // Item rectangles are x, y, width and height. The help field starts at y = 80, the height of the
  // dialog, and so lies below its visible part.
  message.rect = {0, 0, 240, 80};
  RegisterDialog(message);
  DialogTemplate page;
  // Template 4100 serves the plain dialog, the run key dialog and both property pages; field 20 is
  // its single control.
  page.id = 4100;
  page.caption = "Page";
  page.rect = {0, 0, 150, 60};
  page.items = {{"Edit", 20, "", 0, false, false, {5, 5, 80, 12}}};
  RegisterDialog(page);
  RegisterString(13556, "Save changes in '%s'?");
  RegisterString(18001, "Closes this dialog box and saves any changes you have made.");
  // By MFC convention the part before the line break is the status bar prompt and the part after
  // it the tool tip.
  RegisterString(14573, "Adds a performance window\nAdd");
  RegisterString(17561, "Selects objects\nSelect");
  InstallMessageDialog();
}

// ---------------------------------------------------------------- documents

class TestDocument : public CIODraw {
 public:
  // A document named by its frame (which has no window).
  explicit TestDocument(const char* name) {
    ownFrame_.documentName = name;
    // The frame pointer leads into this same object, so a copied document would still point at the
    // frame of the original.
    frame = &ownFrame_;
    windowKind = kKindCircuit;
    untitled = false;
    // A document starts with changes to lose and with a name of its own, which is the state the
    // save prompts are about.
    modified = true;
  }
  int saves = 0;
  // Counts the call and writes no file; 0 reports success. The modified flag is not touched here:
  // the caller clears it, as the first prompt test checks on the second document.
  int SaveToFile(const std::string&) override {
    ++saves;
    return 0;
  }

 private:
  CMDIFrame ownFrame_;
};

TEST(SavePrompts, YesToAllOnTheFirstPromptSavesTheOthersWithoutAsking) {
  RegisterTestResources();
  ResetUiState();
  // One entry for each dialog opened, so its size is the number of questions and its content the
  // buttons offered.
  std::vector<std::vector<UINT>> prompts;
  RunnerScope runner([&](CDialog& d) {
    // The cast holds because the save question is the one dialog this test opens.
    auto& m = static_cast<MessageDialog&>(d);
    prompts.push_back(m.Buttons());
    d.ClickButton(IDYESTOALL);
    return d.Result();
  });
  TestDocument a("a.cir"), b("b.cir"), c("c.cir");
  // The three calls share this variable, and the answer travels through it. The first call leaves
  // kAnswerYesToAll in it; the next two find that, save and return without a dialog. A result of 0
  // lets the closing go on.
  int answer = kAnswerNone;
  EXPECT_EQ(a.CloseQuery(answer, 3), 0);
  EXPECT_EQ(b.CloseQuery(answer, 3), 0);
  EXPECT_EQ(c.CloseQuery(answer, 3), 0);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], (std::vector<UINT>{IDYES, IDYESTOALL, IDNO, IDNOTOALL, IDCANCEL}));
  EXPECT_EQ(answer, kAnswerYesToAll);
  EXPECT_EQ(a.saves + b.saves + c.saves, 3);
  EXPECT_FALSE(b.modified);
}

TEST(SavePrompts, AnswersDecideWhatIsSavedAndCancelStops) {
  RegisterTestResources();
  ResetUiState();
  struct Case {
    int button;
    // The number of documents being closed. The row that answers "No to All" passes 2, since that
    // button belongs to a question about several documents.
    int count;
    int stop;
    int saves;
    // Yes, No and Cancel hold for one document and leave the shared answer at kAnswerNone; "No to
    // All" stays for the documents that follow.
    int answerAfter;
  };
  const Case kCases[] = {
      {IDYES, 1, 0, 1, kAnswerNone},       {IDNO, 1, 0, 0, kAnswerNone},
      {IDCANCEL, 1, 1, 0, kAnswerNone},    {IDNOTOALL, 2, 0, 0, kAnswerNoToAll},
  };
  for (const Case& c : kCases) {
    RunnerScope runner([&](CDialog& d) {
      d.ClickButton(UINT(c.button));
      return d.Result();
    });
    TestDocument doc("x.cir");
    int answer = kAnswerNone;
    // Cancel is told apart by the result: it returns 1 with nothing saved, while No also saves
    // nothing but returns 0.
    EXPECT_EQ(doc.CloseQuery(answer, c.count), c.stop) << c.button;
    EXPECT_EQ(doc.saves, c.saves) << c.button;
    EXPECT_EQ(answer, c.answerAfter) << c.button;
  }
}

TEST(SavePrompts, NoQuestionWithFileWarningOffOrInBatch) {
  RegisterTestResources();
  int asked = 0;
  RunnerScope runner([&](CDialog& d) {
    ++asked;
    d.ClickButton(IDYES);
    return d.Result();
  });
  // Each round has a single reason for silence. Round 0 is outside batch mode with the file
  // warning off; round 1 is in batch mode with the warning on.
  for (int batch : {0, 1}) {
    ResetUiState();
    GetRunControl().batchMode = batch ? kBatchPlain : kBatchOff;
    GetPreferences().fileWarning = batch ? 1 : 0;
    TestDocument doc("x.cir");
    // -1 means that no question was put, as distinct from an answer.
    EXPECT_EQ(doc.AskSaveChanges(false), -1);
  }
  // Batch mode is shared by the whole process and could silence the questions of later tests.
  GetRunControl().batchMode = kBatchOff;
  EXPECT_EQ(asked, 0);
}

// Untitled names are full paths: circuits and texts in the first data
// folder, libraries in the first library folder.
TEST(UntitledNames, EachKindCountsOnItsOwn) {
  // The counters outlast a test, so they start again here for the numbers below to begin at 1.
  ResetUntitledCounters();
  char data[kMaxPathText], library[kMaxPathText];
  GetFirstDirectory(data, sizeof data, kDirData);
  GetFirstDirectory(library, sizeof library, kDirLibrary);
  // Builds the expected path with MakeFullPath, so the test does not depend on where the folders
  // are. A null folder picks the data folder, anything else the library folder.
  auto in = [](const char* folder, const char* name) {
    char path[kMaxPathText];
    std::snprintf(path, sizeof path, "%s", name);
    MakeFullPath(path, folder == nullptr ? kDirData : kDirLibrary);
    return std::string(path);
  };
  EXPECT_EQ(MakeUntitledName(1), in(nullptr, "circuit1.cir"));
  EXPECT_EQ(MakeUntitledName(1), in(nullptr, "circuit2.cir"));
  // Kind 1 has already reached 2, yet kind 2 begins at 1.
  EXPECT_EQ(MakeUntitledName(2), in(nullptr, "circuit1.ckt"));
  EXPECT_EQ(MakeUntitledName(3), in(library, "lib1.lbr"));
  EXPECT_EQ(MakeUntitledName(2).front(), '/');
}

// ---------------------------------------------------------------- views

TEST(ViewModes, SpaceTogglesBackAndEscapeSelects) {
  RegisterTestResources();
  ResetUiState();
  TestDocument view("v.cir");
  // The view remembers the mode it leaves. Going from 17564 to Select makes 17564 the mode to
  // return to, so the first toggle goes there and the second comes back to Select.
  view.SetEditMode(17564);  // wire
  view.SetEditMode(kModeSelect);
  view.OnToggleMode();
  EXPECT_EQ(view.editMode, 17564u);
  view.OnToggleMode();
  EXPECT_EQ(view.editMode, kModeSelect);
  TestDocument fresh("w.cir");
  fresh.SetEditMode(kModeSelect);
  fresh.OnToggleMode();  // no previous mode: stays in Select
  EXPECT_EQ(fresh.editMode, kModeSelect);
  view.SetEditMode(17562);
  view.OnViewKey(VK_ESCAPE, 1, 0);
  EXPECT_EQ(view.editMode, kModeSelect);
}

TEST(ViewModes, UpdateRules) {
  ResetUiState();
  TestDocument view("v.cir");
  view.editMode = 17569;  // ellipse
  struct Case {
    bool pathWindow;
    int analysis;
    bool dynamicDC;
    UINT id;
    bool enabled;
    int check;
  };
  // Just its address matters, as a sign that a path window is open; no window is created for it.
  CWnd pathWindow;
  // The view is in ellipse mode, so the ellipse command and the graphic drop-down are checked. An
  // analysis of -1 means none; with 0, wire is disabled while Select and Help stay enabled.
  // Dynamic DC gives wire back but disables Info. An open path window disables even Select.
  const Case kCases[] = {
      {false, -1, false, 17564, true, 0},          {false, -1, false, 17569, true, 1},
      {false, -1, false, kModeGraphicDropDown, true, 1},
      {true, -1, false, kModeSelect, false, 0},    {false, 0, false, 17564, false, 0},
      {false, 0, false, kModeSelect, true, 0},     {false, 0, false, kModeHelp, true, 0},
      {false, 0, true, 17564, true, 0},            {false, 0, true, kModeInfo, false, 0},
  };
  for (const Case& c : kCases) {
    // Clears what the previous row set. The edit mode belongs to the view and so survives this.
    ResetUiState();
    GetUiState().digitalPathWindow = c.pathWindow ? &pathWindow : nullptr;
    GetUiState().analysis.currentAnalysis = c.analysis;
    GetUiState().dynamicDC = c.dynamicDC;
    CCmdUI ui(c.id);
    view.OnUpdateModeCommand(ui);
    EXPECT_EQ(ui.enabled, c.enabled) << c.id;
    EXPECT_EQ(ui.check, c.check) << c.id;
  }
  // The last row leaves an analysis and dynamic DC set in the shared state, which later tests must
  // not find.
  ResetUiState();
}

TEST(DocWindowListTest, AddRemoveKeepsOrder) {
  DocWindowList list;
  TestDocument a("a"), b("b"), c("c");
  list.Add(&a);
  list.Add(&b);
  list.Add(&c);
  // The list links the documents through their own nextDocument pointers, so taking out the middle
  // one has to join a to c. The documents stay on the test's stack; the list does not own them.
  list.Remove(&b);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.head, &a);
  EXPECT_EQ(a.nextDocument, &c);
  EXPECT_EQ(list.tail, &c);
  // The head goes first, so the list must move on to c before its last document leaves it empty.
  list.Remove(&a);
  list.Remove(&c);
  EXPECT_EQ(list.head, nullptr);
}

// ---------------------------------------------------------------- dialogs

TEST(DialogBases, ModalDepthCountsTheOpenDialog) {
  RegisterTestResources();
  ResetUiState();
  // Starts at a depth that cannot occur, so a runner that is never called makes the test fail.
  int depthInside = -1;
  RunnerScope runner([&](CDialog& d) {
    // Read from within the runner, since the depth is back at 0 when DoModal returns.
    depthInside = GetUiState().modalDepth;
    d.ClickButton(IDCANCEL);
    return d.Result();
  });
  CDialog2 dlg(4100, nullptr, nullptr);
  dlg.DoModal();
  EXPECT_EQ(depthInside, 1);
  EXPECT_EQ(GetUiState().modalDepth, 0);
  EXPECT_EQ(GetUiState().currentDialog, nullptr);
}

TEST(DialogBases, RememberedPositionOrCentre) {
  CWnd w;
  ASSERT_TRUE(w.CreateWindowObj("Test", "", 0, {0, 0, 100, 50}, nullptr, 0));
  // A saved x of -5 is moved to 0, but -1, -1 counts as no saved position and centres. At x = 1010
  // the window would end at 1010 + 100 = 1110, beyond the 1024 of the screen, so it is centred
  // too.
  struct Case {
    CPoint point;
    bool usePoint;
    CPoint expected;
  };
  // Screen 1024 x 768 without a display: centred at ((1024-100)/2, (768-50)/2).
  const Case kCases[] = {
      {{30, 40}, true, {30, 40}}, {{-5, 40}, true, {0, 40}}, {{-1, -1}, true, {462, 359}},
      {{1010, 40}, true, {462, 359}}, {{0, 0}, false, {462, 359}},
  };
  for (const Case& c : kCases) {
    // The rows are const, so the call gets a copy; a null pointer asks for the centre.
    CPoint p = c.point;
    PlaceAtSavedPosition(&w, c.usePoint ? &p : nullptr);
    EXPECT_EQ(w.GetWindowRect().TopLeft(), c.expected) << c.point.x << "," << c.point.y;
  }
  w.DestroyWindow();
}

class ValuePage : public CPropertyPage2 {
 public:
  ValuePage() : CPropertyPage2(4100) {}
  double value = 5;
  int oks = 0, cancels = 0;
  bool OnInitDialog() override {
    // The base class sets up the page before its field is filled.
    CPropertyPage2::OnInitDialog();
    SetItemFormatted(20, "%.16g", value);
    return true;
  }
  void OnOK() override {
    ++oks;
    // Takes the entry over if it lies within 0 to 10. Otherwise value stays as it was and the
    // field is written again from it.
    GetItemDouble(value, 20, 0, 10);
  }
  void OnCancel() override { ++cancels; }
};

TEST(SheetBases, OnlyShownPagesTakePartAndOutOfRangeEntriesRevert) {
  RegisterTestResources();
  ResetUiState();
  ValuePage first, second;
  // Index of the page to open with. The first page is shown; the second is added but never
  // visited, so neither OK nor Cancel reaches it.
  int start = 0;
  CPropertySheet2 sheet("Sheet", nullptr, nullptr, &start);
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  RunnerScope runner([&](CDialog& d) {
    first.SetDlgItemText(20, "12");  // outside 0..10
    // Apply calls OnOK even for a bad entry, so this counts as the first of two calls: 12 is
    // refused and 5 kept. The second Apply takes 2.5.
    d.ClickButton(ID_APPLY_NOW);
    EXPECT_EQ(first.GetDlgItemText(20), "5");  // the field shows the kept value again
    first.SetDlgItemText(20, "2.5");
    d.ClickButton(ID_APPLY_NOW);
    d.ClickButton(IDCANCEL);
    return d.Result();
  });
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_EQ(first.value, 2.5);  // Apply keeps what it applied; Cancel does not undo it
  EXPECT_EQ(first.oks, 2);
  EXPECT_EQ(first.cancels, 1);
  EXPECT_EQ(second.oks + second.cancels, 0);  // never shown
  EXPECT_EQ(sheet.applied, 1);
}

TEST(DialogVariants, TimedNoteShowsOnlyWithAWarningTimeAndEndsOnItsTimer) {
  RegisterTestResources();
  DialogTemplate note;
  note.id = 3890;
  note.rect = {0, 0, 200, 70};
  note.items = {{"Static", 101, "", 0, false, false, {10, 8, 180, 36}}};
  RegisterDialog(note);
  int runs = 0;
  std::string text;
  RunnerScope runner([&](CDialog& d) {
    ++runs;
    text = d.GetDlgItemText(101);
    // The test checks that the timer is set and then sends its message by hand, so it does not
    // wait for the 1.5 seconds.
    EXPECT_TRUE(HasTimer(&d, 500));
    d.SendMessage(WM_TIMER, 500);  // the warning time has passed
    return d.Result();
  });
  // The constructor runs the dialog itself, so template and runner must be in place before it.
  // With a warning time of 0 it never reaches the runner, which is why runs ends at 1.
  CTimedNoteDlg hidden(nullptr, 3890, "never", 0);
  EXPECT_FALSE(hidden.shown);
  CTimedNoteDlg note2(nullptr, 3890, "Run finished", 1.5);
  EXPECT_TRUE(note2.shown);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(text, "Run finished");
  EXPECT_EQ(note2.Result(), IDOK);
}

// Stands as main window and keeps the ids of the commands that reach it, in order of arrival.
class MainRecorder : public CWnd {
 public:
  std::vector<UINT> commands;
  bool OnCommand(WPARAM wParam, LPARAM) override {
    // The low word of wParam is the command id; the high word holds the notification code.
    commands.push_back(LOWORD(wParam));
    return true;
  }
};

TEST(DialogVariants, RunKeyEndsTheDialogAndPostsRunToTheMainWindow) {
  RegisterTestResources();
  ResetUiState();
  // F2 gives command 16067 through this table, the id expected at the main window below.
  RegisterAccelTable(AccelTable{520, {{0, VK_F2, 16067}}});
  CWinApp app;
  MainRecorder main;
  ASSERT_TRUE(main.CreateWindowObj("Main", "", 0, {}, nullptr, 0));
  app.m_pMainWnd = &main;
  for (bool running : {false, true}) {
    GetRunControl().runActive = running;
    RunnerScope runner([&](CDialog& d) {
      // The key is aimed at the field inside the dialog, as if it had the focus, so it has to be
      // passed up from the control to the dialog before anything acts on it.
      MSG f2{d.GetDlgItem(20), WM_KEYDOWN, VK_F2, 0};
      EXPECT_TRUE(PreTranslateChain(f2));
      return d.Result();
    });
    CRunKeyDialog dlg(4100, nullptr, nullptr);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The run command is posted, not sent, so the main window sees it only once the queue is
    // emptied. Both rounds close with IDOK; just the one with runActive false adds a command.
    PumpPostedMessages();
  }
  // Only the dialog closed outside a run starts one.
  EXPECT_EQ(main.commands, std::vector<UINT>{16067});
  main.DestroyWindow();
  ResetUiState();
}

// ---------------------------------------------------------------- prompts

TEST(Prompts, IdsShareTextsAndRecentFilesNameTheirPath) {
  RegisterTestResources();
  // Recent files are numbered from 0 starting at id 57616, so 57617 asks for index 1 and gets a
  // path. 57620 asks for index 4, gets null and yields an empty prompt.
  GetPromptHooks().recentFile = [](int i) -> const char* { return i == 1 ? "/data/b.cir" : nullptr; };
  // Id 1 has no string of its own here and takes the text of 18001; likewise 14580 takes that of
  // 14573.
  EXPECT_EQ(FormatPromptText(1), "Closes this dialog box and saves any changes you have made.");
  EXPECT_EQ(FormatPromptText(14580), "Adds a performance window\nAdd");
  EXPECT_EQ(FormatPromptText(57617), "Load /data/b.cir");
  EXPECT_EQ(FormatPromptText(57620), "");
  EXPECT_EQ(FormatPromptText(0), "");
  // The hook is shared by the whole process, so it is taken out again.
  GetPromptHooks().recentFile = nullptr;
}

// The window is created visible and the bar shown, because the meter writes only to a shown status
// bar. The owner is declared first and thus outlives the bar and the meter built on it.
struct StatusFixture {
  CWnd owner;
  CStatusBar2 bar;
  CProgressMeter meter;
  StatusFixture() {
    owner.CreateWindowObj("Frame", "", WS_VISIBLE, {0, 0, 600, 400}, nullptr, 0);
    bar.Create(&owner, AFX_IDW_STATUS_BAR, true);
    const UINT ids[] = {kPaneMode, kPaneProgress, kPaneMain, kPaneClock};
    bar.SetIndicators(ids, 4);
  }
  ~StatusFixture() { owner.DestroyWindow(); }
  // Looks the pane up by its id, so the order of the indicators can change without touching the
  // tests.
  std::string Percent() { return bar.GetPaneText(bar.CommandToIndex(kPaneProgress)); }
};

TEST(ProgressMeterTest, ShowsEachNewWholePercentOnce) {
  ResetUiState();
  StatusFixture f;
  ASSERT_TRUE(f.meter.Create(&f.bar, true));
  f.meter.SetMeterRange(0, 200);
  // The text is what the pane shows after the update, whether or not that update wrote it. With a
  // range of 200, position 1 is 0.5 % and shows nothing, 2 is 1 %, and 3 is 1.5 % and still 1 %.
  // Going back from 200 to 100 leaves 100 %, as the meter just moves forward.
  const struct {
    int position;
    const char* text;
  } kSteps[] = {{1, ""}, {2, "1%"}, {3, "1%"}, {200, "100%"}, {100, "100%"}};
  for (const auto& s : kSteps) {
    f.meter.Update(s.position);
    EXPECT_EQ(f.Percent(), s.text) << s.position;
  }
  // A new range starts again from nothing: its start is not above 0 % and
  // leaves the text as it was; its first whole percent shows.
  f.meter.SetMeterRange(0, 200);
  f.meter.Update(0);
  EXPECT_EQ(f.meter.lastPercent, 0);
  EXPECT_EQ(f.Percent(), "100%");
  f.meter.Update(2);
  EXPECT_EQ(f.Percent(), "1%");
  f.meter.SetMeterRange(7, 7);  // an empty range shows nothing
  f.meter.Update(7);
  f.meter.Update(8);
  EXPECT_EQ(f.meter.lastPercent, 0);
  EXPECT_EQ(f.Percent(), "1%");
}

// The user hides the status bar while the meter runs: later updates show
// nothing and fail nothing; shown again, the meter goes on from where the
// updates come.
TEST(ProgressMeterTest, HiddenStatusBarStopsTheUpdates) {
  ResetUiState();
  StatusFixture f;
  ASSERT_TRUE(f.meter.Create(&f.bar, true));
  f.meter.SetMeterRange(0, 100);
  f.meter.Update(10);
  ASSERT_EQ(f.Percent(), "10%");
  f.bar.ShowWindow(SW_HIDE);
  for (int position : {20, 50, 100}) {
    f.meter.Update(position);
    EXPECT_EQ(f.Percent(), "10%") << position;
    // The last percent must stand still while the bar is hidden. Had it moved on to 100, the later
    // update to 60 would be no advance and would not show.
    EXPECT_EQ(f.meter.lastPercent, 10) << position;
  }
  f.bar.ShowWindow(SW_SHOW);
  f.meter.Update(60);
  EXPECT_EQ(f.Percent(), "60%");
}

TEST(ProgressMeterTest, NothingWithoutAShownStatusBar) {
  StatusFixture f;
  EXPECT_FALSE(f.meter.Create(&f.bar, false));
  // Update may be called after a failed Create and without a range; it does nothing then, so
  // callers need no check of their own.
  f.meter.Update(50);
  EXPECT_EQ(f.Percent(), "");
}

// ---------------------------------------------------------------- messages

TEST(MessageDialogTest, ButtonsByStyleAndTheDontWarnBox) {
  RegisterTestResources();
  ResetUiState();
  struct Case {
    // The low hex digit picks the set of buttons, the high one the icon: 0x23 is the question icon
    // 0x20 with set 3, Yes, No and Cancel. 0x00 and 0x01 have no icon.
    int style;
    std::vector<UINT> buttons;
  };
  const Case kCases[] = {
      {0x00, {IDOK}}, {0x01, {IDOK, IDCANCEL}}, {0x12, {IDABORT, IDRETRY, IDIGNORE}},
      {0x23, {IDYES, IDNO, IDCANCEL}}, {0x24, {IDYES, IDNO}}, {0x05, {IDRETRY, IDCANCEL}},
      {0x26, {IDYES, IDYESTOALL, IDNO, IDNOTOALL, IDCANCEL}},
  };
  for (const Case& c : kCases) {
    std::vector<UINT> shown;
    RunnerScope runner([&](CDialog& d) {
      shown = static_cast<MessageDialog&>(d).Buttons();
      // Answers with the last button. The first one is also the answer given without a runner, so
      // it would prove less.
      d.ClickButton(shown.back());
      return d.Result();
    });
    MessageOutput m;
    m.text = "Text";
    m.style = c.style;
    EXPECT_EQ(ShowMessageDialog(m), int(c.buttons.back())) << c.style;
    EXPECT_EQ(shown, c.buttons) << c.style;
  }
  EXPECT_STREQ(MessageButtonLabel(IDYESTOALL), "Yes to &All");
  EXPECT_STREQ(MessageButtonLabel(IDNOTOALL), "No to All");

  int setting = 1;
  RunnerScope runner([&](CDialog& d) {
    EXPECT_TRUE(d.GetDlgItem(kMessageCheckId)->IsWindowVisible());
    // Clicking the box just changes its state; the dialog stays open until a button such as Yes is
    // clicked.
    d.ClickButton(kMessageCheckId);
    d.ClickButton(IDYES);
    return d.Result();
  });
  MessageOutput q;
  q.text = "Quit?";
  q.style = 0x24;
  // The pointer makes the check box appear, and the choice is written through it on closing. It
  // must stay valid until ShowMessageDialog returns.
  q.setting = &setting;
  EXPECT_EQ(ShowMessageDialog(q), IDYES);
  EXPECT_EQ(setting, 0);  // checked box: don't warn again
}

TEST(MessageDialogTest, ReportMessageReachesTheDialogWithSeparateDetails) {
  RegisterTestResources();
  ResetUiState();
  std::string details;
  bool detailShown = false;
  RunnerScope runner([&](CDialog& d) {
    // The controls are read inside the runner, while the dialog is open.
    details = d.GetDlgItemText(kMessageDetailId);
    detailShown = d.GetDlgItem(kMessageDetailId)->IsWindowVisible();
    d.ClickButton(IDOK);
    return d.Result();
  });
  EXPECT_EQ(ReportMessage("FM", "Something %s.", "File", "/tmp/a.cir", "odd"), IDOK);
  EXPECT_TRUE(detailShown);
  // Label and value are joined by a tab and kept out of the message text, which has its own
  // control.
  EXPECT_EQ(details, "File\t/tmp/a.cir");
}

TEST(MessageDialogTest, ButtonsSpreadEvenlyBelowTextAndCheckBox) {
  RegisterTestResources();
  ResetUiState();
  int setting = 1;
  RunnerScope runner([&](CDialog& d) {
    auto& m = static_cast<MessageDialog&>(d);
    CRect dialog = d.GetWindowRect();
    std::vector<CRect> r;
    for (UINT id : m.Buttons()) r.push_back(d.GetDlgItem(id)->GetWindowRect());
    // 42 x 14 dialog units with the 6 x 13 base units of the dialog font.
    for (const CRect& b : r) {
      // Dialog units are quarters of the base width and eighths of the base height: 42 * 6 / 4 =
      // 63, and 14 * 13 / 8 = 22.75, cut to 22.
      EXPECT_EQ(b.Width(), 63);
      EXPECT_EQ(b.Height(), 22);
      EXPECT_EQ(b.top, r[0].top);
    }
    // The left margin, the spaces between buttons and the right margin are compared together: five
    // buttons give six gaps. Whole pixels cannot always divide evenly, hence the tolerance of 5.
    std::vector<int> gaps = {r[0].left};
    for (size_t i = 1; i < r.size(); ++i) gaps.push_back(r[i].left - r[i - 1].right);
    gaps.push_back(dialog.Width() - r.back().right);
    for (int g : gaps) EXPECT_NEAR(g, gaps[0], 5);
    CRect text = d.GetDlgItem(kMessageTextId)->GetWindowRect();
    CRect check = d.GetDlgItem(kMessageCheckId)->GetWindowRect();
    EXPECT_LE(text.bottom, check.top);
    EXPECT_LE(check.bottom, r[0].top);
    d.ClickButton(IDNO);
    return d.Result();
  });
  MessageOutput m;
  m.text = "Save changes in 'a.cir'?";
  m.style = MB_YESNOALLCANCEL | MB_ICONQUESTION;
  m.setting = &setting;
  EXPECT_EQ(ShowMessageDialog(m), IDNO);
  EXPECT_EQ(setting, 1);  // box left unchecked: keep warning
}

TEST(MessageDialogTest, WithoutDisplayOrRunnerTheFirstButtonAnswers) {
  RegisterTestResources();
  MessageOutput m;
  m.text = "x";
  m.style = MB_YESNO;
  // Relies on no runner being installed, which holds because RunnerScope puts the old one back
  // when a test ends.
  EXPECT_EQ(ShowMessageDialog(m), IDYES);
}

}  // namespace
