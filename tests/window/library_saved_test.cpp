// A model library the designer is editing in a text window is saved before
// the circuit that searches it indexes it: the question is answered by a
// click on its button, OK saving the window and running with the edited
// models, Cancel stopping the run with nothing saved and nothing more said.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/open_documents.h"
#include "app_fixture.h"
#include "platform/program_folder.h"
#include "plot/analysis_window.h"
#include "ui/file_kinds.h"
#include "ui/frame_view.h"
#include "ui/message_dialog.h"
#include "ui/text_window.h"

using namespace kv;
using namespace kv::platform;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class LibrarySaved : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Each question is answered by a click on the button the test chose.
    SetModalRunner([this](CDialog& d) {
      auto* m = dynamic_cast<MessageDialog*>(&d);
      if (!m || answers.empty()) {
        d.EndDialog(IDCANCEL);
        return int(IDCANCEL);
      }
      asked.push_back(m->Message().text ? m->Message().text : "");
      const UINT answer = answers.front();
      answers.erase(answers.begin());
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      if (CWnd* button = d.GetDlgItem(answer))
        Backend().InjectMouse(*button, MouseAction::Click, MouseButton::Left, CPoint{6, 5}, 0, 0);
      PumpPendingMessages();
      return d.IsEnded() ? d.Result() : int(IDCANCEL);
    });
  }
  void TearDown() override {
    LeaveAnalysisMode();
    AppFixture::TearDown();
  }
  CTxtDraw* Open(const std::string& path) {
    auto* frame = dynamic_cast<CTxtFrame*>(OpenFileByKind(path, kDocSpiceText));
    PumpPendingMessages();
    return frame ? frame->TextView() : nullptr;
  }
  // The window is brought forward from the Windows menu (Alt+W, then the
  // second window listed) unless it is in front already.
  void Activate(CTxtDraw& view) {
    for (int i = 0; i < 2 && GetActiveDocumentFrame() != view.frame; ++i) {
      Press('W', MOD_ALT);
      Press('2');
    }
    ASSERT_EQ(GetActiveDocumentFrame(), view.frame);
  }
  // Keys typed at the end of the window's text.
  void TypeAtEnd(CTxtDraw& view, const std::string& text) {
    Activate(view);
    Press(VK_END, MOD_CONTROL);
    Backend().InjectText(nullptr, text);
    PumpPendingMessages();
  }
  // Analysis > Transient from the keyboard on the circuit's window.
  void RunTransient(CTxtDraw& circuit) {
    Activate(circuit);
    Press('1', MOD_ALT);
  }
  std::vector<std::string> asked;
  std::vector<UINT> answers;
};

TEST_F(LibrarySaved, EditedLibraryIsSavedBeforeItIsIndexed) {
  ASSERT_NE(Start(), nullptr);
  const std::string library = ProgramFolder() + "/parts.lib";
  const std::string written = "* parts\r\n.model DA D(IS=1e-14)\r\n";
  std::ofstream(library, std::ios::binary) << written;
  const std::string deck = ProgramFolder() + "/probe.ckt";
  // DB is only in the edit the designer has not saved yet.
  std::ofstream(deck, std::ios::binary) << "probe\r\n.lib \"" << library
                                        << "\"\r\nV1 in 0 DC 1\r\nR1 in a 1k\r\nD1 a 0 DB\r\n.tran 1u 10u\r\n.end\r\n";
  CTxtDraw* lib = Open(library);
  ASSERT_NE(lib, nullptr);
  TypeAtEnd(*lib, ".model DB D(IS=1e-15)\r");
  ASSERT_TRUE(lib->IsModified());
  const std::string edited = written + ".model DB D(IS=1e-15)\r\n";
  CTxtDraw* circuit = Open(deck);
  ASSERT_NE(circuit, nullptr);
  const std::string question = "File " + library +
                               " has been edited and must be saved before generating an Index file.\n"
                               "Do you want to save the file ?";

  // Cancel: the run does not start, the file and the window stay as they
  // were, and the question is the only message.
  answers = {IDCANCEL};
  RunTransient(*circuit);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].rfind(question, 0), 0u) << asked[0];
  EXPECT_EQ(AnalysisPlotView(), nullptr);
  EXPECT_EQ(ReadFile(library), written);
  EXPECT_TRUE(lib->IsModified());

  // OK: the window is saved, indexed with its edit, and the run starts.
  answers = {IDOK};
  RunTransient(*circuit);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].rfind(question, 0), 0u) << asked[1];
  EXPECT_EQ(ReadFile(library), edited);
  EXPECT_FALSE(lib->IsModified());
  EXPECT_NE(AnalysisPlotView(), nullptr);
  LeaveAnalysisMode();

  // Edited again while its index is current: the search asks again.
  TypeAtEnd(*lib, "* more\r");
  ASSERT_TRUE(lib->IsModified());
  answers = {IDCANCEL};
  RunTransient(*circuit);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[2].rfind(question, 0), 0u) << asked[2];
  EXPECT_EQ(AnalysisPlotView(), nullptr);
  EXPECT_EQ(ReadFile(library), edited);
}

}  // namespace
