// Analysis plots of schematic circuit files: the file written here opened
// by the program's command line with the transient switch (/T), which
// enters the analysis and runs it; messages are collected in `shown`.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/main_app.h"
#include "app/open_documents.h"
#include "platform/window_backend.h"
#include "plot/analysis_window.h"
#include "schematic/schematic_view.h"
#include "startup_fixture.h"
#include "ui/file_kinds.h"

namespace kv::test {

class SchematicPlot : public StartupFixture {
 protected:
  void TearDown() override {
    LeaveAnalysisMode();
    SetNewDocumentWindowHook(kKindCircuit, nullptr);
    app_.reset();
    StartupFixture::TearDown();
  }
  void Press(int key, unsigned modifiers = 0) {
    PumpPendingMessages();
    GetBackend()->InjectKey(nullptr, key, modifiers, false);
    PumpPendingMessages();
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The circuit file written under `name` and opened: the plot view, or
  // none when the program did not start or enter the analysis.
  CG2DDraw* OpenAndRun(const std::string& name, const std::string& text) {
    Install("");
    InstallSchematicWindow();
    path_ = (fs::path(folder_) / name).string();
    std::ofstream(path_, std::ios::binary) << text;
    return Start();
  }
  // The program closed by its main window's close box and started again on
  // the same file, as a user does. Between the two come what the end of
  // the program's event loop does (ExitInstance, which gives back the
  // window classes: a second start finds them taken otherwise) and what a
  // new process starts from (the state in memory reset; the settings come
  // from the file the first run wrote).
  CG2DDraw* Restart() {
    if (CMainFrame* f = GetMainFrame()) f->SendMessage(WM_CLOSE);
    PumpPendingMessages();
    if (GetMainFrame()) return nullptr;
    LeaveAnalysisMode();
    app_->ExitInstance();
    app_.reset();
    DiscardPostedMessages();
    ResetProgramState();
    InstallSchematicWindow();
    return Start();
  }
  // `kirvane "<path_>" /T`: the circuit opened and its transient analysis
  // entered.
  CG2DDraw* Start() {
    app_ = std::make_unique<CMainApp>("\"" + path_ + "\" /T");
    app_->checkSingleInstance = false;
    if (!app_->InitInstance()) return nullptr;
    PumpPendingMessages();
    return AnalysisPlotView();
  }
  std::string path_;
  std::unique_ptr<CMainApp> app_;
};

}  // namespace kv::test
