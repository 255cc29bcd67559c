// The model library window as a designer uses it: a binary library opened
// with File > Open, its models edited by typing into the form, copied,
// added, deleted, packed and merged with the buttons, saved with Ctrl+S and
// read back from the file; the library written as SPICE text and made from
// SPICE text; Go To a parameter; a new library from File > New.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/file_paths.h"
#include "library_editor_fixture.h"
#include "libraries/model_library_window.h"
#include "netlist/model_types.h"
#include "ui/file_dialogs.h"
#include "ui/text_window.h"

namespace kv::test {
namespace {

struct ModelSpec {
  int row;
  const char* name;
  const char* memo;
  std::map<std::string, double> values;
};

class ModelLibraryWindow : public LibraryEditorDrawing {
 protected:
  void SetUp() override {
    LibraryEditorDrawing::SetUp();
    before_ = SetModalRunner(DialogUser([this](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        messages.push_back(m->Message().text ? m->Message().text : "");
        CWnd* button = d.GetDlgItem(UINT(answer));
        if (!button) button = d.GetDlgItem(IDOK);
        if (button) ClickOn(button);
        return;
      }
      if (dialogs) dialogs(d);
    }));
    files_ = SetFileDialogRunner([this](FileDialogSession& s) {
      if (chosen.empty()) return int(IDCANCEL);
      s.name = chosen;
      if (s.fileNameOK && !s.fileNameOK(s)) return int(IDCANCEL);
      s.chosen = {s.name};
      return int(IDOK);
    });
  }
  void TearDown() override {
    SetFileDialogRunner(files_);
    SetModalRunner(before_);
    for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
      if (auto* io = dynamic_cast<CIODraw*>(v)) io->SetModified(false);
    LibraryEditorDrawing::TearDown();
  }
  static std::string LibraryFolder() {
    char folder[kMaxPathText];
    GetFirstDirectory(folder, sizeof folder, kDirLibrary);
    std::filesystem::create_directories(folder);
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    return f;
  }
  static std::string MakeLibrary(const std::string& name, const std::vector<ModelSpec>& models) {
    BinaryModelLibrary lib;
    for (const ModelSpec& s : models) {
      LibraryModel* m = lib.AddModel(s.row);
      std::snprintf(m->name, sizeof m->name, "%s", s.name);
      std::snprintf(m->memo, sizeof m->memo, "%s", s.memo);
      for (const auto& [param, value] : s.values) m->values[size_t(FindModelParameter(s.row, param.c_str()))].number = value;
    }
    const std::string path = LibraryFolder() + "/" + name;
    EXPECT_EQ(lib.SaveLibrary(path), 0);
    return path;
  }
  // File > Open (Ctrl+O) with the file chosen in the dialog.
  CLBRDraw* Open(const std::string& path) {
    chosen = path;
    Key('O', MOD_CONTROL);
    chosen.clear();
    auto* view = dynamic_cast<CLBRDraw*>(GetActiveDocumentView());
    if (view) view->UpdateWindow();
    return view;
  }
  static CControl* Item(CLBRDraw* v, UINT id) { return v->Control(id); }
  static std::string Text(CLBRDraw* v, UINT id) { return v->ItemText(id); }
  // The value edit of a parameter of the shown type (scrolled to the top).
  static UINT EditOf(CLBRDraw* v, const char* param) {
    return kLbrFirstEdit + UINT(FindModelParameter(v->currentType, param) - v->scrollPos * v->columns);
  }
  static std::vector<std::string> Listed(CLBRDraw* v) { return Texts(Item(v, kLbrNameList)); }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::function<void(CDialog&)> dialogs;
  std::string chosen;

 private:
  ModalRunner before_;
  FileDialogRunner files_;
};

constexpr double kBf2222 = 255.9;

std::vector<ModelSpec> Parts() {
  return {{kModelNPN, "Q2N2222", "general purpose", {{"BF", kBf2222}, {"IS", 14.34e-15}}},
          {kModelNPN, "Q2N3904", "", {{"BF", 416.4}}},
          {kModelD, "D1N4148", "switching", {{"IS", 2.52e-9}}}};
}

TEST_F(ModelLibraryWindow, EditCopyAddDeletePackMergeAndSave) {
  const std::string path = MakeLibrary("parts.lbr", Parts());
  const std::string more = MakeLibrary("more.lbr", {{kModelD, "DMORE", "", {{"IS", 1e-14}}}});
  CLBRDraw* v = Open(path);
  ASSERT_NE(v, nullptr);
  // The type with the most models comes first.
  CControl* combo = Item(v, kLbrTypeCombo);
  EXPECT_EQ(combo->GetItemText(combo->GetCurSel()), "NPN");
  EXPECT_EQ(Listed(v), (std::vector<std::string>{"Q2N2222", "Q2N3904"}));
  EXPECT_EQ(Text(v, kLbrNameEdit), "Q2N2222");
  EXPECT_EQ(Text(v, kLbrMemoEdit), "general purpose");
  EXPECT_EQ(Text(v, EditOf(v, "BF")), "255.9");
  EXPECT_EQ(Text(v, kLbrFirstLabel + (EditOf(v, "BF") - kLbrFirstEdit)), "BF");
  EXPECT_FALSE(v->IsModified());

  // A value that is not a number goes back to the stored one.
  TypeInto(Item(v, EditOf(v, "BF")), "lots");
  ClickOn(Item(v, kLbrMemoEdit));
  EXPECT_EQ(Text(v, EditOf(v, "BF")), "255.9");
  EXPECT_FALSE(v->IsModified());

  // Copy twice into this library: the name as it comes, then typed again.
  dialogs = [](CDialog& d) {
    if (d.TemplateId() == kLbrCopyDialog) {
      TypeInto(d.GetDlgItem(kLbrCopyName), "Q2N2222");
      ClickOn(d.GetDlgItem(IDOK));
    }
  };
  ClickOn(Item(v, kLbrCopy));
  ClickOn(Item(v, kLbrCopy));
  EXPECT_EQ(Listed(v), (std::vector<std::string>{"Q2N2222", "Q2N3904", "Q2N2222_copy", "Q2N2222_copy1"}));
  EXPECT_EQ(Text(v, kLbrNameEdit), "Q2N2222_copy1");
  EXPECT_EQ(Text(v, kLbrMemoEdit), "general purpose");
  EXPECT_EQ(Text(v, EditOf(v, "BF")), "255.9");
  EXPECT_TRUE(v->IsModified());

  // Add: a model with the type's defaults, named and given a value.
  ClickOn(Item(v, kLbrAdd));
  EXPECT_EQ(Listed(v).back(), "New");
  EXPECT_EQ(Text(v, kLbrNameEdit), "");
  TypeInto(Item(v, kLbrNameEdit), "my model-1");
  TypeInto(Item(v, EditOf(v, "BF")), "1.2k");
  ClickOn(Item(v, kLbrMemoEdit));
  EXPECT_EQ(Listed(v).back(), "my_model_1");
  EXPECT_EQ(Text(v, kLbrNameEdit), "my_model_1");
  EXPECT_EQ(Text(v, EditOf(v, "BF")), "1.2K");

  // Delete the second model, after the question.
  ClickListItem(Item(v, kLbrNameList), 1);
  EXPECT_EQ(Text(v, kLbrNameEdit), "Q2N3904");
  ClickOn(Item(v, kLbrDelete));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Delete Part Q2N3904\n");
  EXPECT_EQ(Listed(v), (std::vector<std::string>{"Q2N2222", "Q2N2222_copy", "Q2N2222_copy1", "my_model_1"}));
  // Cancel keeps it.
  answer = IDCANCEL;
  ClickOn(Item(v, kLbrDelete));
  EXPECT_EQ(Listed(v).size(), 4u);
  answer = IDOK;

  // Pack: a model without a name and a later one of a name used already go.
  ClickOn(Item(v, kLbrAdd));
  ClickOn(Item(v, kLbrAdd));
  TypeInto(Item(v, kLbrNameEdit), "q2n2222");
  ClickOn(Item(v, kLbrPack));
  EXPECT_EQ(Listed(v), (std::vector<std::string>{"my_model_1", "Q2N2222", "Q2N2222_copy", "Q2N2222_copy1"}));

  // Merge: the models of another file join these.
  chosen = more;
  ClickOn(Item(v, kLbrMerge));
  chosen.clear();
  // The diodes, chosen with the keyboard in the type box.
  combo->SetFocus();
  PressKey(combo, 'D');
  EXPECT_EQ(combo->GetItemText(combo->GetCurSel()), "Diode");
  EXPECT_EQ(Listed(v), (std::vector<std::string>{"D1N4148", "DMORE"}));

  // Saved and read back.
  Key('S', MOD_CONTROL);
  EXPECT_FALSE(v->IsModified());
  BinaryModelLibrary back;
  ASSERT_EQ(back.LoadLibrary(path, false), 0);
  std::vector<std::string> names;
  for (const LibraryModel& m : back.models) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"D1N4148", "my_model_1", "Q2N2222", "Q2N2222_copy", "Q2N2222_copy1",
                                             "DMORE"}));
  auto value = [&](const char* name, int row, const char* param) {
    LibraryModel* m = back.GetModelOfType(row, back.FindModelIndex(name, row));
    return m ? m->values[size_t(FindModelParameter(row, param))].number : -1.0;
  };
  EXPECT_DOUBLE_EQ(value("my_model_1", kModelNPN, "BF"), 1200);
  EXPECT_DOUBLE_EQ(value("Q2N2222_copy1", kModelNPN, "BF"), kBf2222);
  EXPECT_DOUBLE_EQ(value("Q2N2222_copy1", kModelNPN, "IS"), 14.34e-15);
  EXPECT_DOUBLE_EQ(value("DMORE", kModelD, "IS"), 1e-14);
  // The added model took the type's defaults.
  EXPECT_DOUBLE_EQ(value("my_model_1", kModelNPN, "BR"), ModelType(kModelNPN).params[FindModelParameter(kModelNPN, "BR")].defaultValue);
  EXPECT_STREQ(back.GetModelOfType(kModelNPN, back.FindModelIndex("Q2N2222_copy", kModelNPN))->memo, "general purpose");
}

// Copy into another library on disk: the model keeps its name there, and
// takes a number when the name is used.
TEST_F(ModelLibraryWindow, CopyIntoAnotherLibraryFile) {
  const std::string path = MakeLibrary("parts.lbr", Parts());
  const std::string other = MakeLibrary("other.lbr", {{kModelNPN, "Q2N2222", "", {}}});
  CLBRDraw* v = Open(path);
  ASSERT_NE(v, nullptr);
  dialogs = [&](CDialog& d) {
    if (d.TemplateId() != kLbrCopyDialog) return;
    TypeInto(d.GetDlgItem(kLbrCopyLibrary), other);
    ClickOn(d.GetDlgItem(IDOK));
  };
  ClickOn(Item(v, kLbrCopy));
  BinaryModelLibrary back;
  ASSERT_EQ(back.LoadLibrary(other, false), 0);
  ASSERT_EQ(back.models.size(), 2u);
  EXPECT_STREQ(back.models[1].name, "Q2N22221");
  EXPECT_DOUBLE_EQ(back.models[1].values[size_t(FindModelParameter(kModelNPN, "BF"))].number, kBf2222);
  EXPECT_EQ(Listed(v).size(), 2u);  // this library is as it was
}

// File > Translate > Binary Library to SPICE Text File: the text shown in a
// window, each named model after its memo.
TEST_F(ModelLibraryWindow, TranslateToSpiceText) {
  CLBRDraw* v = Open(MakeLibrary("parts.lbr", Parts()));
  ASSERT_NE(v, nullptr);
  const std::string out = LibraryFolder() + "/parts.lib";
  chosen = out;
  ChooseMenuItem('F', MenuBarPopup("&File"), "Binary Library to SPICE &Text File...");
  chosen.clear();
  const std::string text = ReadAll(out);
  EXPECT_EQ(text.rfind("*****\n* parts.lbr ", 0), 0u) << text;
  const size_t diode = text.find("*** switching\n.MODEL D1N4148 D (");
  const size_t npn = text.find("*** general purpose\n.MODEL Q2N2222 NPN (");
  const size_t second = text.find("\n.MODEL Q2N3904 NPN (");
  EXPECT_NE(diode, std::string::npos) << text;
  EXPECT_NE(npn, std::string::npos) << text;
  EXPECT_NE(second, std::string::npos) << text;
  EXPECT_LT(diode, npn);  // types in their order, NPN after Diode
  EXPECT_LT(npn, second);
  auto* shown = dynamic_cast<CTxtDraw*>(GetActiveDocumentView());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetTitle(), out);
}

// File > Translate > SPICE Text File to Binary Library in a SPICE text
// window: the proposed name is the text's with LBR; the .MODEL statements
// outside the text's subcircuits (a ".ENDS" alone closes one too) become
// the models of the library window that opens, saved under the name; a
// statement that does not read is passed over. The library read back from
// the file in the model library window holds the same.
TEST_F(ModelLibraryWindow, TranslateSpiceTextToBinaryLibrary) {
  const std::string source = LibraryFolder() + "/mine.lib";
  std::ofstream(source, std::ios::binary)
      << "* my models\r\n.MODEL DA D (IS=2n N=1.5 RS=3)\r\n.SUBCKT INNER A B\r\n.MODEL DIN D (IS=1e-9)\r\n"
         "D1 A B DIN\r\n.ENDS\r\n.MODEL QB NPN (BF=150 VAF=80\r\n+ IS=5f)\r\n.MODEL DBAD D (IS=)\r\n"
         ".MODEL DC D (N=2)\r\n";
  chosen = source;
  Key('O', MOD_CONTROL);
  auto* text = dynamic_cast<CTxtDraw*>(GetActiveDocumentView());
  ASSERT_NE(text, nullptr);
  // The dialog proposes the text's name with LBR; the user takes another.
  std::string proposed;
  const std::string out = LibraryFolder() + "/mine_models.lbr";
  FileDialogRunner outer = SetFileDialogRunner([&](FileDialogSession& s) {
    proposed = s.name;
    s.name = out;
    s.chosen = {out};
    return int(IDOK);
  });
  ChooseMenuItem('F', MenuBarPopup("&File"), "SPICE Text File to Binary &Library...");
  SetFileDialogRunner(outer);
  EXPECT_EQ(std::filesystem::path(proposed).filename().string(), "mine.LBR");
  auto* made = dynamic_cast<CLBRDraw*>(GetActiveDocumentView());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetTitle(), out);
  EXPECT_FALSE(made->IsModified());
  auto expectModels = [&](CLBRDraw* v) {
    CControl* combo = Item(v, kLbrTypeCombo);
    ASSERT_EQ(combo->GetItemText(combo->GetCurSel()), "Diode");  // the type with the most models
    EXPECT_EQ(Listed(v), (std::vector<std::string>{"DA", "DC"}));
    EXPECT_EQ(Text(v, kLbrNameEdit), "DA");
    EXPECT_EQ(Text(v, EditOf(v, "IS")), "2N");
    EXPECT_EQ(Text(v, EditOf(v, "N")), "1.5");
    EXPECT_EQ(Text(v, EditOf(v, "RS")), "3");
    ASSERT_TRUE(v->GoToModel("QB"));
    EXPECT_EQ(Text(v, EditOf(v, "BF")), "150");
    EXPECT_EQ(Text(v, EditOf(v, "IS")), "5F");
  };
  expectModels(made);
  ASSERT_TRUE(std::filesystem::exists(out));
  made->frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  CLBRDraw* back = Open(out);
  ASSERT_NE(back, nullptr);
  expectModels(back);
  BinaryModelLibrary file;
  ASSERT_EQ(file.LoadLibrary(out, false), 0);
  EXPECT_EQ(file.models.size(), 3u);
}

// Go To: the exact parameter, else the first whose name begins with the
// text; an unknown name changes nothing.
TEST_F(ModelLibraryWindow, GoToParameter) {
  CLBRDraw* v = Open(MakeLibrary("mos.lbr", {{kModelNMOS, "NM1", "", {}}}));
  ASSERT_NE(v, nullptr);
  std::string typed;
  dialogs = [&](CDialog& d) {
    if (d.TemplateId() != kLbrGoToDialog) return;
    TypeInto(d.GetDlgItem(kLbrGoToName), typed);
    ClickOn(d.GetDlgItem(IDOK));
  };
  auto focusedLabel = [&]() -> std::string {
    CWnd* f = CWnd::GetFocus();
    if (!f || f->GetParent() != v) return {};
    return Text(v, kLbrFirstLabel + (f->GetDlgCtrlID() - kLbrFirstEdit));
  };
  std::string firstVt;
  for (int i = 0; i < ModelType(kModelNMOS).shownCount && firstVt.empty(); ++i)
    if (std::string(ModelType(kModelNMOS).params[i].name).rfind("VT", 0) == 0) firstVt = ModelType(kModelNMOS).params[i].name;
  typed = "vt";
  ClickOn(Item(v, kLbrGoTo));
  EXPECT_EQ(focusedLabel(), firstVt);
  EXPECT_FALSE(Item(v, kLbrGridBar)->IsWindowVisible());  // every parameter shows
  // A window too narrow for two columns shows one parameter a row and
  // scrolls them.
  v->frame->ShowWindow(SW_SHOWNORMAL);
  // (Wide enough for the buttons.)
  v->frame->MoveWindow(CRect{0, 0, 47 * v->charWidth, 420});
  PumpPendingMessages();
  EXPECT_EQ(v->columns, 1);
  EXPECT_TRUE(Item(v, kLbrGridBar)->IsWindowVisible());
  const int last = ModelType(kModelNMOS).shownCount - 1;
  const std::string lastName = ModelType(kModelNMOS).params[last].name;
  typed = lastName;
  ClickOn(Item(v, kLbrGoTo));
  EXPECT_EQ(focusedLabel(), lastName);
  EXPECT_GT(v->scrollPos, 0);
  // Up in the top row scrolls a line and keeps to the parameter before.
  const int top = v->scrollPos;
  for (int i = 0; i < v->visibleParams; ++i) PressKey(CWnd::GetFocus(), VK_UP);
  EXPECT_EQ(v->scrollPos, top - 1);
  EXPECT_EQ(focusedLabel(), ModelType(kModelNMOS).params[last - v->visibleParams].name);
  // An unknown name moves nothing.
  typed = "NOSUCH";
  ClickOn(Item(v, kLbrGoTo));
  EXPECT_EQ(v->scrollPos, top - 1);
  EXPECT_EQ(focusedLabel(), "");
}

// Tab walks the form's fields in order (the type box, the six buttons, the
// name, the memo, the name list and the first value, then round again);
// Shift+Tab walks them back. What was typed into a field is taken as the
// focus leaves it.
TEST_F(ModelLibraryWindow, TabMovesBetweenTheFields) {
  CLBRDraw* v = Open(MakeLibrary("tab.lbr", Parts()));
  ASSERT_NE(v, nullptr);
  const std::vector<UINT> order = {kLbrTypeCombo, kLbrAdd,      kLbrDelete,   kLbrPack,    kLbrCopy,
                                   kLbrMerge,     kLbrGoTo,     kLbrNameEdit, kLbrMemoEdit, kLbrNameList,
                                   kLbrFirstEdit};
  auto focused = [&]() -> UINT {
    CWnd* f = CWnd::GetFocus();
    return f && f->GetParent() == v ? f->GetDlgCtrlID() : 0u;
  };
  ClickOn(Item(v, kLbrTypeCombo));
  PressKey(CWnd::GetFocus(), VK_ESCAPE);
  std::vector<UINT> forward = {focused()}, back = {focused()};
  for (size_t i = 0; i < order.size(); ++i) {
    PressKey(CWnd::GetFocus(), VK_TAB);
    forward.push_back(focused());
  }
  for (size_t i = 0; i < order.size(); ++i) {
    PressKey(CWnd::GetFocus(), VK_TAB, MOD_SHIFT);
    back.push_back(focused());
  }
  std::vector<UINT> expected = order;
  expected.push_back(kLbrTypeCombo);
  EXPECT_EQ(forward, expected);
  std::vector<UINT> reversed = {kLbrTypeCombo};
  for (size_t i = order.size() - 1; i > 0; --i) reversed.push_back(order[i]);
  reversed.push_back(kLbrTypeCombo);
  EXPECT_EQ(back, reversed);

  // The memo typed, then Tab: taken; the name list is next.
  ClickOn(Item(v, kLbrMemoEdit));
  Backend().InjectKey(Item(v, kLbrMemoEdit), 'A', MOD_CONTROL, false);
  Backend().InjectText(Item(v, kLbrMemoEdit), "tabbed");
  PressKey(CWnd::GetFocus(), VK_TAB);
  EXPECT_EQ(focused(), kLbrNameList);
  EXPECT_TRUE(v->IsModified());
  EXPECT_EQ(v->CurrentRecord() ? std::string(v->CurrentRecord()->memo) : "", "tabbed");
}

// File > New of a library: an empty window whose Add makes the first model,
// saved under the name chosen.
TEST_F(ModelLibraryWindow, NewLibrary) {
  dialogs = [](CDialog& d) {
    if (d.TemplateId() != 11400) return;
    ClickOn(d.GetDlgItem(11403));
    ClickOn(d.GetDlgItem(IDOK));
  };
  Key('N', MOD_CONTROL);
  auto* v = dynamic_cast<CLBRDraw*>(GetActiveDocumentView());
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->IsUntitled());
  EXPECT_TRUE(Listed(v).empty());
  EXPECT_FALSE(Item(v, kLbrDelete)->IsWindowEnabled());
  EXPECT_FALSE(Item(v, kLbrNameList)->IsWindowVisible());
  ClickOn(Item(v, kLbrAdd));
  EXPECT_EQ(Listed(v), (std::vector<std::string>{"New"}));
  EXPECT_TRUE(Item(v, kLbrDelete)->IsWindowEnabled());
  TypeInto(Item(v, kLbrNameEdit), "OA1");
  ClickOn(Item(v, kLbrMemoEdit));
  const std::string path = LibraryFolder() + "/new.LBR";  // the kind's extension
  chosen = path;
  Key('S', MOD_CONTROL);
  chosen.clear();
  EXPECT_FALSE(v->IsModified());
  EXPECT_EQ(v->GetTitle(), path);
  BinaryModelLibrary back;
  ASSERT_EQ(back.LoadLibrary(path, false), 0);
  ASSERT_EQ(back.models.size(), 1u);
  EXPECT_STREQ(back.models[0].name, "OA1");
  EXPECT_EQ(back.models[0].row, v->currentType);
  // The kind picked last is offered for the rest of the session: a
  // schematic again, as the session began.
  dialogs = [](CDialog& d) {
    if (d.TemplateId() != 11400) return;
    EXPECT_EQ(d.GetCheckedRadioButton(11401, 11403), 11403);
    ClickOn(d.GetDlgItem(11401));
    ClickOn(d.GetDlgItem(IDOK));
  };
  Key('N', MOD_CONTROL);
}

}  // namespace
}  // namespace kv::test
