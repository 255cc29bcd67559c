// Save Protected Copy (Ctrl+Alt+S) in the running program and opening the
// copy again: the password asked twice (a mismatch asked again), the copy
// written under the name chosen, the window keeping its own file; opening
// the copy asks the password, a wrong one is refused with its message and
// no window, the file left as it was; the right one in other letter case
// opens the same circuit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/open_documents.h"
#include "circuit/protected_file.h"
#include "platform/window_backend.h"
#include "schematic/schematic_view.h"
#include "startup_fixture.h"
#include "ui/file_dialogs.h"
#include "ui/file_kinds.h"
#include "ui/input_dialog.h"
#include "ui/password_dialogs.h"

namespace kv::test {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ProtectedCopy : public StartupFixture {
 protected:
  void TearDown() override {
    SetNewDocumentWindowHook(kKindCircuit, nullptr);
    app_.reset();
    StartupFixture::TearDown();
  }
  CCirDraw* OpenRc() {
    Install("");
    InstallSchematicWindow();
    path_ = (fs::path(folder_) / "schematic_rc.cir").string();
    fs::copy_file(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", path_);
    app_ = std::make_unique<CMainApp>();
    app_->checkSingleInstance = false;
    if (!app_->InitInstance()) return nullptr;
    PumpPendingMessages();
    auto* frame = dynamic_cast<CCirFrame*>(OpenFileByKind(path_, kDocCircuit));
    if (!frame) return nullptr;
    PumpPendingMessages();
    return frame->CirView();
  }
  // Each password dialog is answered from the queue (first and second
  // entry); message boxes are recorded and answered OK.
  void AnswerPasswords() {
    SetModalRunner([this](CDialog& d) -> int {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        shown.push_back(m->Message().text ? m->Message().text : "");
        d.EndDialog(IDOK);
        return IDOK;
      }
      asked.push_back(int(d.TemplateId()));
      if (entries.empty()) {
        d.ClickButton(IDCANCEL);
        return d.Result();
      }
      d.SetDlgItemText(kInputEdit, entries.front().first);
      if (d.GetDlgItem(kInputSecondEdit)) d.SetDlgItemText(kInputSecondEdit, entries.front().second);
      entries.erase(entries.begin());
      d.ClickButton(IDOK);
      return d.Result();
    });
  }
  std::unique_ptr<CMainApp> app_;
  std::string path_;
  std::vector<std::pair<std::string, std::string>> entries;
  std::vector<int> asked;
};

TEST_F(ProtectedCopy, SavedByItsKeysAndOpenedOnlyWithItsPassword) {
  CCirDraw* v = OpenRc();
  ASSERT_NE(v, nullptr);
  const std::string copy = (fs::path(folder_) / "locked.cir").string();
  FileDialogRunner oldFiles = SetFileDialogRunner([&](FileDialogSession& s) {
    s.name = copy;
    if (s.fileNameOK && !s.fileNameOK(s)) return int(IDCANCEL);
    s.chosen = {s.name};
    return int(IDOK);
  });
  AnswerPasswords();
  entries = {{"Orchid", "orchit"}, {"Orchid", "ORCHID"}};
  GetBackend()->InjectKey(nullptr, 'S', MOD_CONTROL | MOD_ALT, false);
  PumpPendingMessages();
  SetFileDialogRunner(oldFiles);
  EXPECT_EQ(asked, (std::vector<int>{262, 262}));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Second password entry is not the same"), std::string::npos);
  ASSERT_TRUE(IsProtectedFile(copy));
  EXPECT_EQ(ReadFile(copy).find("Resistor"), std::string::npos);
  EXPECT_EQ(v->GetTitle(), path_);  // the window keeps its own file
  const std::string locked = ReadFile(copy);

  // Opened: a wrong password is refused with the message and no window.
  asked.clear();
  shown.clear();
  entries = {{"Orchids", ""}};
  EXPECT_EQ(OpenFileByKind(copy, kDocCircuit), nullptr);
  PumpPendingMessages();
  EXPECT_EQ(asked, (std::vector<int>{261}));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Incorrect password. Access denied."), std::string::npos);
  EXPECT_EQ(FindDocumentFrame(copy), nullptr);
  EXPECT_EQ(ReadFile(copy), locked);
  // Cancelled: refused the same way.
  shown.clear();
  EXPECT_EQ(OpenFileByKind(copy, kDocCircuit), nullptr);
  PumpPendingMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Incorrect password"), std::string::npos);
  // The right one, typed in other letter case: the same circuit.
  entries = {{"orchid", ""}};
  auto* opened = dynamic_cast<CCirFrame*>(OpenFileByKind(copy, kDocCircuit));
  ASSERT_NE(opened, nullptr);
  PumpPendingMessages();
  const std::string a = (fs::path(folder_) / "a.cir").string(), b = (fs::path(folder_) / "b.cir").string();
  ASSERT_EQ(v->SaveToFile(a), 0);
  ASSERT_EQ(opened->CirView()->SaveToFile(b), 0);
  // Saved from the protected circuit, the copy is protected too.
  std::string plain;
  ASSERT_EQ(ReadProtectedFile(b, "ORCHID", plain), 0);
  EXPECT_EQ(ReadFile(a), plain);
}

// A circuit opened from its protected file stays protected: Ctrl+S after an
// edit writes it protected with the password it was opened with (it had
// been written in clear over the protected file), and it opens again only
// with that password, with the edit.
TEST_F(ProtectedCopy, SavingTheOpenedCircuitKeepsItProtected) {
  CCirDraw* v = OpenRc();
  ASSERT_NE(v, nullptr);
  const std::string locked = (fs::path(folder_) / "locked.cir").string();
  ASSERT_EQ(kv::SaveProtectedCopy(v->doc, locked, "Orchid"), 0);
  AnswerPasswords();
  entries = {{"orchid", ""}};
  auto* opened = dynamic_cast<CCirFrame*>(OpenFileByKind(locked, kDocCircuit));
  ASSERT_NE(opened, nullptr);
  PumpPendingMessages();
  for (auto& item : opened->CirView()->doc.items)
    if (item->kind == kItemPart) {
      item->SetAttr(kAttrPart, "RENAMED1");
      break;
    }
  opened->CirView()->SetModified(true);
  opened->Activate();
  PumpPendingMessages();
  GetBackend()->InjectKey(nullptr, 'S', MOD_CONTROL, false);
  PumpPendingMessages();
  EXPECT_FALSE(opened->CirView()->IsModified());
  EXPECT_TRUE(IsProtectedFile(locked));
  EXPECT_EQ(ReadFile(locked).find("RENAMED1"), std::string::npos);
  std::string plain;
  EXPECT_EQ(ReadProtectedFile(locked, "other", plain), kMsgIncorrectPassword);
  ASSERT_EQ(ReadProtectedFile(locked, "Orchid", plain), 0);
  EXPECT_NE(plain.find("RENAMED1"), std::string::npos);
  // Nothing in clear is left beside it.
  for (const auto& entry : fs::directory_iterator(folder_))
    if (entry.path().filename().string().rfind("locked", 0) == 0) {
      EXPECT_EQ(ReadFile(entry.path().string()).find("RENAMED1"), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace kv::test
