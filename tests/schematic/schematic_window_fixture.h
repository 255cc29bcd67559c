// The schematic window tests' fixture: the program's resources, a main
// frame, and a modal runner that answers dialogs from a queue (button and
// the text of the input edit) and counts them.
#pragma once

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include "../circuit/library_fixture.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/schematic_records.h"
#include "platform/dialog.h"
#include "platform/frame.h"
#include "platform/win_app.h"
#include "platform/window_backend.h"
#include "resources/program_resources.h"
#include "schematic/edit_modes.h"
#include "schematic/extents.h"
#include "schematic/schematic_view.h"
#include "ui/draw_context.h"
#include "ui/input_dialog.h"
#include "ui/message_dialog.h"
#include "ui/ui_state.h"
#include "ui/undo_record.h"

namespace kv {

using namespace kv::platform;

class SchematicWindow : public test::LibraryFixture {
 protected:
  void SetUp() override {
#ifndef KV_NATIVE_BACKEND
    GTEST_SKIP() << "windows need the native backend";
#endif
    LibraryFixture::SetUp();
    ResetUiState();
    CreateAppPalette();
    InitColorTable();
    LoadProgramResources();
    InstallMessageDialog();
    oldRunner_ = SetModalRunner([this](CDialog& d) {
      const int answer = answers_.empty() ? int(IDCANCEL) : answers_.front().first;
      if (!answers_.empty()) {
        if (!answers_.front().second.empty()) d.SetDlgItemText(kInputEdit, answers_.front().second);
        answers_.erase(answers_.begin());
      }
      ++dialogs_;
      d.ClickButton(answer);
      return d.Result();
    });
    main_ = std::make_unique<CMDIFrameWnd>();
    ASSERT_TRUE(main_->LoadFrame(0, "kv7main", WS_OVERLAPPEDWINDOW));
    main_->MoveWindow({0, 0, 800, 600});
    main_->ShowWindow(SW_SHOW);
    SetMainMDIFrame(main_.get());
  }
  void TearDown() override {
    if (frame_ && CWnd::IsLiveWindow(frame_)) {
      frame_->CirView()->SetModified(false);
      frame_->DestroyWindow();
    }
    if (main_) main_->DestroyWindow();
    SetMainMDIFrame(nullptr);
    DiscardPostedMessages();
    SetModalRunner(oldRunner_);
    SetMessageDialogHook(nullptr);
    LibraryFixture::TearDown();
  }
  CCirDraw* Open(const std::string& path = {}) {
    CMDIFrame* f = path.empty() ? NewSchematicWindow(nullptr) : NewSchematicWindow(path.c_str());
    frame_ = dynamic_cast<CCirFrame*>(f);
    if (!frame_) return nullptr;
    frame_->ShowInitialPlacement();
    frame_->ActivateMaximized();
    PumpPendingMessages();
    // A new circuit opens in the Component mode; what the tests put in it
    // they click on in the Select mode, taken as its tool button does.
    if (path.empty()) frame_->ExecuteCommand(kModeSelect);
    CCirDraw* v = frame_->CirView();
    v->UpdateWindow();
    return v;
  }
  SchematicItem& Part(CCirDraw* v, const char* name, int x, int y, int page = 0) {
    SchematicItem* it = v->doc.NewItem(kItemPart);
    it->def = FindComponentDef(name);
    it->x1 = it->x2 = x;
    it->y1 = it->y2 = y;
    it->page = int16_t(page);
    return *it;
  }
  // A new window holding R7 and a capacitor joined by a wire, with the
  // node name "out" on the wire.
  CCirDraw* OpenRcWithNodeName() {
    CCirDraw* v = Open();
    if (!v) return nullptr;
    Part(v, "Resistor", 10, 10).SetAttr(kv::kAttrPart, "R7");
    Part(v, "Capacitor", 20, 10).orientation = 1;
    v->AddWire(16, 10, 20, 10);
    GridText* t = v->doc.NewGridText();
    t->text = "out";
    t->x = 18, t->y = 10;
    kv::MarkNodeNameText(*t);
    return v;
  }
  void Wheel(CWnd& w, CPoint p, unsigned modifiers, int delta) {
    GetBackend()->InjectMouse(w, MouseAction::Wheel, MouseButton::None, p, modifiers, delta);
    PumpPendingMessages();
  }
  void Answer(int button, const std::string& text = {}) { answers_.push_back({button, text}); }
  // A circuit file of the given sections after the "[Main]" header; its path.
  std::string WriteCircuit(const std::string& name, const std::string& sections) {
    std::ofstream f(Path(name), std::ios::binary);
    f << "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\n\r\n" << sections;
    return Path(name);
  }
  std::vector<int> Panes(CCirDraw* v) {
    std::vector<int> out;
    for (int p = 0; p < 4; ++p)
      if (v->PaneExists(p)) out.push_back(p);
    return out;
  }

  std::unique_ptr<CMDIFrameWnd> main_;
  CCirFrame* frame_ = nullptr;
  ModalRunner oldRunner_;
  std::vector<std::pair<int, std::string>> answers_;
  int dialogs_ = 0;
};

}  // namespace kv
