// The model parameter limits as a designer meets them: the editor of the
// Options menu (a type chosen in the list, bounds typed, OK, Cancel,
// Default, a user file that cannot be written) and the check of the model
// libraries from the Windows menu into "Sanity.doc".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/file_paths.h"
#include "libraries/limits_editor.h"
#include "library_editor_fixture.h"
#include "netlist/binary_library.h"
#include "netlist/model_types.h"
#include "netlist/parameter_limits.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "ui/text_window.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

class ParameterLimitsEditor : public LibraryEditorDrawing {
 protected:
  void SetUp() override {
    LibraryEditorDrawing::SetUp();
    // The factory file of the started program (in its temporary folder): a
    // diode's IS and N, an NPN's BF.
    const std::string factory = LimitsFilePath(false);
    ASSERT_EQ(factory.rfind(platform::ProgramFolder(), 0), 0u) << factory;
    std::ofstream(factory) << "[Main]\nFileType=SAN\nVersion=1.00\nProgram=Kirvane\n\n"
                              "[Diode]\nIS=1E-18,1E-10\nN=0.5,None\n[NPN]\nBF=10,1K\n";
    AllocParameterLimits();
  }
  void TearDown() override {
    FreeParameterLimits();
    LibraryEditorDrawing::TearDown();
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string t;
    for (char c : s.str())
      if (c != '\r') t += c;
    return t;
  }
  static const ParameterLimit& Limit(int row, const char* name) {
    return *FindParameterLimit(row, FindModelParameter(row, name));
  }
  // Options > Model Parameter Limits Editor, the editor handed to `script`.
  bool RunEditor(const std::function<void(CDialog&)>& script) {
    bool opened = false;
    ModalRunner before = SetModalRunner(DialogUser([&](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        messages.push_back(m->Message().text ? m->Message().text : "");
        ClickOn(d.GetDlgItem(IDOK));
        return;
      }
      if (d.TemplateId() == kLimitsEditorDialog) {
        opened = true;
        script(d);
      }
    }));
    ChooseMenuItem('O', MenuBarPopup("&Options"), "Model Parameter Limits Editor");
    SetModalRunner(before);
    return opened;
  }
  // The row of the editor that shows a parameter (the list scrolled to it).
  static int ShowParameter(CDialog& d, int row, const char* name) {
    const int index = FindModelParameter(row, name);
    CControl* bar = d.GetDlgItem(kLimitsScrollBar);
    int first = 0;
    while (first + kLimitsRows <= index) {
      Input().InjectMouse(*bar, MouseAction::Click, MouseButton::Left,
                          CPoint{bar->GetClientRect().Width() / 2, bar->GetClientRect().Height() - 4}, 0, 0);
      PumpPendingMessages();
      ++first;
    }
    return index - first;
  }
  static void ChooseType(CDialog& d, const char* type) {
    CControl* list = d.GetDlgItem(kLimitsTypes);
    ClickListItem(list, list->FindStringExact(type));
  }
};

TEST_F(ParameterLimitsEditor, BoundsTypedAreKeptInTheUserFile) {
  std::string isRow, bvMin;
  ASSERT_TRUE(RunEditor([&](CDialog& d) {
    ChooseType(d, "Diode");
    const int is = ShowParameter(d, kModelD, "IS");
    isRow = d.GetDlgItemText(kLimitsFirstName + UINT(is)) + " " + d.GetDlgItemText(kLimitsFirstMin + UINT(is)) +
            " " + d.GetDlgItemText(kLimitsFirstMax + UINT(is));
    TypeInto(d.GetDlgItem(kLimitsFirstMin + UINT(is)), "1e-17");
    TypeInto(d.GetDlgItem(kLimitsFirstMax + UINT(is)), " none ");
    const int bv = ShowParameter(d, kModelD, "BV");
    TypeInto(d.GetDlgItem(kLimitsFirstMax + UINT(bv)), "1k");
    ClickOn(d.GetDlgItem(kLimitsFirstMin + UINT(bv)));
    bvMin = d.GetDlgItemText(kLimitsFirstMin + UINT(bv));
    ClickOn(d.GetDlgItem(IDOK));
  }));
  EXPECT_EQ(isRow, "IS 0.001F 100P") << "the factory limits";
  EXPECT_EQ(bvMin, "None");
  EXPECT_TRUE(messages.empty());
  const std::string text = ReadAll(LimitsFilePath(true));
  EXPECT_EQ(text.rfind("[Main]\nFileType=SAN\nVersion=1.00\nProgram=", 0), 0u) << text;
  EXPECT_NE(text.find("\nPurpose=This file specifies the min/max limits for the model parameter sanity check.\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n[Diode]\n"), std::string::npos);
  EXPECT_NE(text.find("\nIS=0.01F,None\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nBV=None,1K\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n;RS=None,None\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nBF=10,1K\n", text.find("\n[NPN]\n")), std::string::npos) << text;
  // What the next start reads.
  AllocParameterLimits();
  ReadLimitsFile(true);
  EXPECT_DOUBLE_EQ(Limit(kModelD, "IS").minValue, 1e-17);
  EXPECT_TRUE(Limit(kModelD, "IS").maxNone);
  EXPECT_TRUE(Limit(kModelD, "BV").minNone);
  EXPECT_DOUBLE_EQ(Limit(kModelD, "BV").maxValue, 1000);
  EXPECT_DOUBLE_EQ(Limit(kModelNPN, "BF").maxValue, 1000);
}

TEST_F(ParameterLimitsEditor, CancelAndDefault) {
  ASSERT_TRUE(RunEditor([&](CDialog& d) {
    ChooseType(d, "NPN");
    const int bf = ShowParameter(d, kModelNPN, "BF");
    TypeInto(d.GetDlgItem(kLimitsFirstMin + UINT(bf)), "20");
    ClickOn(d.GetDlgItem(kLimitsFirstMax + UINT(bf)));
    ClickOn(d.GetDlgItem(IDCANCEL));
  }));
  EXPECT_DOUBLE_EQ(Limit(kModelNPN, "BF").minValue, 10);
  EXPECT_FALSE(fs::exists(LimitsFilePath(true)));
  // Default brings the factory limits back over the user's.
  std::ofstream(LimitsFilePath(true)) << "[NPN]\nBF=1,2\n";
  ReadLimitsFile(true);
  std::string shown;
  ASSERT_TRUE(RunEditor([&](CDialog& d) {
    ChooseType(d, "NPN");
    const int bf = ShowParameter(d, kModelNPN, "BF");
    ClickOn(d.GetDlgItem(kLimitsDefault));
    shown = d.GetDlgItemText(kLimitsFirstMin + UINT(bf)) + "," + d.GetDlgItemText(kLimitsFirstMax + UINT(bf));
    ClickOn(d.GetDlgItem(IDOK));
  }));
  EXPECT_EQ(shown, "10,1K");
  EXPECT_NE(ReadAll(LimitsFilePath(true)).find("\nBF=10,1K\n"), std::string::npos);
}

// A user file that cannot be written is reported and the editor stays open
// with what was typed; once it can be written, OK keeps it.
TEST_F(ParameterLimitsEditor, AFileThatCannotBeWrittenKeepsTheEditorOpen) {
  const std::string path = LimitsFilePath(true);
  fs::create_directory(path);
  bool stillOpen = false;
  ASSERT_TRUE(RunEditor([&](CDialog& d) {
    ChooseType(d, "Diode");
    const int n = ShowParameter(d, kModelD, "N");
    TypeInto(d.GetDlgItem(kLimitsFirstMax + UINT(n)), "3");
    ClickOn(d.GetDlgItem(IDOK));
    stillOpen = !d.IsEnded();
    fs::remove(path);
    ClickOn(d.GetDlgItem(IDOK));
  }));
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Error in writing file"), std::string::npos) << messages[0];
  EXPECT_NE(ReadAll(path).find("\nN=500M,3\n"), std::string::npos) << ReadAll(path);
}

// Windows > Check Model Library Parameters: a text library and a binary one
// that the master library names, each model outside its limits a line.
TEST_F(ParameterLimitsEditor, LibraryCheckWritesSanityDoc) {
  char folder[kMaxPathText];
  GetFirstDirectory(folder, sizeof folder, kDirLibrary);
  std::string lib = folder;
  while (lib.size() > 1 && lib.back() == '/') lib.pop_back();
  fs::create_directories(lib);
  std::ofstream(lib + "/NOM.LIB") << "* master\n.lib parts.lbr\n.model DLOW D(IS=1e-21)\n"
                                     ".model DOK D(IS=1e-18 N=0.5)\n";
  BinaryModelLibrary parts;
  LibraryModel* q = parts.AddModel(kModelNPN);
  q->values[size_t(FindModelParameter(kModelNPN, "BF"))].number = 5000;
  LibraryModel* d = parts.AddModel(kModelD);
  std::snprintf(d->name, sizeof d->name, "DHIGH");
  d->values[size_t(FindModelParameter(kModelD, "IS"))].number = 1e-9;
  ASSERT_EQ(parts.SaveLibrary(lib + "/parts.lbr"), 0);
  ChooseMenuItem('W', WindowsMenu(), "Check Model Library Parameters");
  const std::string report = JoinPath(WritableProgramFolder(), "Sanity.doc");
  const std::string text = ReadAll(report);
  EXPECT_EQ(text, "File:" + lib + "/NOM.LIB\n"
                  "\tParameter IS=9.999999999999999E-022 is too small(min=0.001F) in model DLOW.\n"
                  "File:" + lib + "/parts.lbr\n"
                  "\tMissing model name for NPN\n"
                  "\tParameter BF=5K is too big(max=1K) in model .\n"
                  "\tParameter IS=1N is too big(max=100P) in model DHIGH.\n");
  auto* shown = dynamic_cast<CTxtDraw*>(GetActiveDocumentView());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetTitle(), report);
}

}  // namespace
}  // namespace kv::test
