// The Package Editor as a designer uses it: opened from the Windows menu on
// the package of the component chosen for placing, a tab chosen with the
// keys, the pad count and a pad's pin changed, a footprint typed; closing
// asks to save, and the package file read again holds the edits. A file
// that cannot be written keeps the editor open with its changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/find_component.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "core/file_paths.h"
#include "circuit/component_def.h"
#include "circuit/package_library.h"
#include "core/history_list.h"
#include "library_editor_fixture.h"
#include "libraries/component_info.h"
#include "libraries/package_editor.h"

namespace kv::test {
namespace {

enum : UINT {
  kPinCount = 20402, kComponent = 20404, kAdd = 20406, kTotal = 20407, kList = 20409, kDelete = 20412,
  kTabs = 20416, kName = 20420, kAccel = 20421, kFirstLabel = 20430, kFirstGate = 20450, kFirstPin = 20470,
  kFirstPad = 20484, kFind = 20499, kClose = 23,
};

class PackageEditor : public LibraryEditorDrawing {
 protected:
  // A first start: the resistor is the component chosen for placing.
  void BeforeStart() override {
    RecentComponents().Clear();
    RecentComponents().SetSize(10);
  }
  bool RunEditor(const std::function<void(CDialog&)>& script, const std::function<void(CDialog&)>& other = {}) {
    return RunFromWindowsMenu("&Package Editor...", kPackageEditorDialog, script, other);
  }
  static const Package* Find(const std::string& component) {
    for (const auto& p : PackageList())
      if (p->ComponentName() == component) return p.get();
    return nullptr;
  }
};

TEST_F(PackageEditor, EditsAreWrittenAndReadBack) {
  std::vector<std::string> tabs, listed, rows, pins;
  std::string component, shownAfterTab;
  bool gateEnabled = true, gateColumnShown = true, countShown = false;
  ASSERT_TRUE(RunEditor([&](CDialog& d) {
    component = d.GetDlgItemText(kComponent);
    tabs = Texts(d.GetDlgItem(kTabs));
    // From the R tab to the A tab with the keys.
    CControl* t = d.GetDlgItem(kTabs);
    t->SetFocus();
    for (int i = 0; i < 5; ++i) PressKey(t, VK_LEFT);
    listed = Texts(d.GetDlgItem(kList));
    shownAfterTab = d.GetDlgItemText(kComponent);
    gateColumnShown = d.GetDlgItem(kFirstGate)->IsWindowVisible() && d.GetDlgItem(kFirstLabel + 13)->IsWindowVisible();
    pins = Texts(d.GetDlgItem(kFirstPin));
    // Sixteen pads: the first fourteen kept, two new ones with defaults.
    TypeInto(d.GetDlgItem(kPinCount), "16");
    TypeInto(d.GetDlgItem(kAccel), "DIP-14A");
    countShown = d.GetDlgItemText(kPinCount) == "16";
    // The first pad not connected: its gate becomes '*' and is greyed.
    CControl* pin = d.GetDlgItem(kFirstPin);
    pin->SetFocus();
    PressKey(pin, VK_END);
    gateEnabled = d.GetDlgItem(kFirstGate)->IsWindowEnabled();
    for (int r = 0; r < 14; ++r) rows.push_back(d.GetDlgItemText(kFirstLabel + UINT(r)));
    ClickOn(d.GetDlgItem(kClose));
  }));
  EXPECT_EQ(component, "Resistor");
  EXPECT_EQ(tabs, (std::vector<std::string>{"A", "C", "D", "N", "P", "R"}));
  EXPECT_EQ(listed, (std::vector<std::string>{"AND DIP14"}));
  EXPECT_EQ(shownAfterTab, "AND");
  EXPECT_TRUE(gateColumnShown);
  EXPECT_TRUE(countShown);
  ASSERT_GE(pins.size(), 2u);
  EXPECT_EQ(pins.back(), "NC#");
  EXPECT_FALSE(gateEnabled);
  EXPECT_EQ(rows.front(), "Pin 1");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Save changes?", 0), 0u) << messages[0];

  // The shipped file is never written: a rebuild (or update) copies it
  // again, and what a restart reads is the user's copy with the edits.
  EXPECT_TRUE(fs::exists(UserLibraryPath("Standard.pkg")));
  Install("");
  ClearPackageList();
  ASSERT_EQ(ReadPackageLibrary(), 0);
  const Package* dip = Find("AND");
  ASSERT_NE(dip, nullptr);
  ASSERT_EQ(dip->pads.size(), 16u);
  EXPECT_EQ(dip->footprint[kPcbAccel], "DIP-14A");
  EXPECT_EQ(dip->pads[0].pinIndex, kPadNotConnected);
  EXPECT_EQ(dip->pads[0].gate, '*');
  EXPECT_EQ(dip->pads[1].pinIndex, 1);
  EXPECT_EQ(dip->pads[13].padName, "VCC");
  // Pads 15 and 16 of a three-pin gate: gates E and F, pins 2 and 0.
  EXPECT_EQ(dip->pads[14].gate, 'E');
  EXPECT_EQ(dip->pads[14].pinIndex, 2);
  EXPECT_EQ(dip->pads[14].padName, "15");
  EXPECT_EQ(dip->pads[15].gate, 'F');
  EXPECT_EQ(dip->pads[15].pinIndex, 0);
}

TEST_F(PackageEditor, AddFindDeleteAndNoRestoresTheFile) {
  std::vector<std::string> afterAdd, afterDelete;
  std::string found, pad2, total;
  answer = IDNO;
  ASSERT_TRUE(RunEditor([&](CDialog& d) {
    ClickOn(d.GetDlgItem(kAdd));  // the inductor, chosen below
    afterAdd = Texts(d.GetDlgItem(kList));
    pad2 = d.GetDlgItemText(kFirstPad + 1);
    total = d.GetDlgItemText(kTotal);
    ClickOn(d.GetDlgItem(kDelete));
    afterDelete = Texts(d.GetDlgItem(kList));
    ClickOn(d.GetDlgItem(kFind));
    found = d.GetDlgItemText(kComponent);
    ClickOn(d.GetDlgItem(kClose));
  }, [&](CDialog& d) {
    if (d.TemplateId() == kFindComponentDialog) {
      TypeInto(d.GetDlgItem(kFindText), "Inductor");
      ClickOn(d.GetDlgItem(kFindButton));
      ClickOn(d.GetDlgItem(IDOK));
    } else if (d.TemplateId() == 20399) {
      TypeInto(d.GetDlgItem(10), "npn to-92");
      ClickOn(d.GetDlgItem(IDOK));
    }
  }));
  EXPECT_EQ(afterAdd, (std::vector<std::string>{"Inductor No name"}));
  EXPECT_EQ(pad2, "2");
  EXPECT_EQ(total, "Total Parts 7");
  EXPECT_EQ(found, "NPN");
  ASSERT_EQ(messages.size(), 1u);
  // No: the file's packages again.
  EXPECT_EQ(PackageList().size(), 6u);
  EXPECT_EQ(Find("Inductor"), nullptr);
}

TEST_F(PackageEditor, AFileThatCannotBeWrittenKeepsTheEditorOpen) {
  namespace fs = std::filesystem;
  const std::string path = UserLibraryPath("Standard.pkg");
  bool stillOpen = false;
  std::string accelAfterFailure;
  ASSERT_TRUE(RunEditor([&](CDialog& d) {
    TypeInto(d.GetDlgItem(kAccel), "AX");
    // The place of the user's library taken by a folder: the write fails.
    fs::create_directories(path);
    ClickOn(d.GetDlgItem(kClose));
    stillOpen = !d.IsEnded();
    accelAfterFailure = d.GetDlgItemText(kAccel);
    fs::remove(path);
    ClickOn(d.GetDlgItem(kClose));
  }));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(accelAfterFailure, "AX");
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_NE(messages[1].find("Can't write the package library '" + path + "'"), std::string::npos) << messages[1];
  ClearPackageList();
  ASSERT_EQ(ReadPackageLibrary(), 0);
  ASSERT_NE(Find("Resistor"), nullptr);
  EXPECT_EQ(Find("Resistor")->footprint[kPcbAccel], "AX");
}

}  // namespace
}  // namespace kv::test

namespace kv::test {

// Info opens the Info window on the package's component, which follows the
// package chosen and goes with the editor.
TEST_F(PackageEditor, InfoShowsThePackagesComponent) {
  bool enabled = false, opened = false;
  std::string text = "unset";
  ASSERT_TRUE(RunEditor([&](CDialog& d) {
    enabled = d.GetDlgItem(1269)->IsWindowEnabled();
    ClickOn(d.GetDlgItem(1269));
    opened = IsInfoWindowOpen();
    if (auto* info = dynamic_cast<CDialog*>(InfoWindow())) text = info->GetDlgItemText(kInfoText);
    ClickOn(d.GetDlgItem(kClose));
  }));
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(opened);
  EXPECT_EQ(text, "") << "a resistor names no model, subcircuit or macro";
  EXPECT_FALSE(IsInfoWindowOpen());
}

}  // namespace kv::test

namespace kv::test {

// A package for a subcircuit whose .SUBCKT line has optional pins: the pad
// lists offer them after the subcircuit's own pins; a pad given one keeps it
// in the package file, and a restart reads it back.
TEST_F(PackageEditor, OptionalPinsOfASubcircuitAreOfferedAndKept) {
  char folder[kMaxPathText];
  GetFirstDirectory(folder, sizeof folder, kDirLibrary);
  std::filesystem::create_directories(folder);
  std::ofstream(std::string(folder) + "/reg.lib") << ".SUBCKT REG IN OUT OPTIONAL: VCC=VCC GND=0 PARAMS: R=1K\n"
                                                      "RA IN VCC {R}\nRB VCC OUT {R}\n.ENDS\n";
  std::ofstream(std::string(folder) + "/NOM.LIB", std::ios::app) << "\n.LIB \"reg.lib\"\n";
  ComponentDef reg;
  reg.Name = "REG";
  reg.Kind = kKindSubckt;
  reg.Pins.resize(2);
  reg.Pins[0].text = std::string("aIN") + '\0';
  reg.Pins[1].text = std::string("aOUT") + '\0';
  reg.ShapeName = "Resistor";
  ComponentLibrary& library = *Libraries().componentLibraries[0];
  library.AddDefinition(reg);
  library.BuildIndex();

  std::vector<std::string> pins;
  ASSERT_TRUE(RunEditor([&](CDialog& d) {
    ClickOn(d.GetDlgItem(kAdd));
    pins = Texts(d.GetDlgItem(kFirstPin));
    TypeInto(d.GetDlgItem(kPinCount), "3");
    ClickOn(d.GetDlgItem(kAccel));
    // The third pad: VCC, chosen with the keys.
    CControl* third = d.GetDlgItem(kFirstPin + 2);
    third->SetFocus();
    PressKey(third, VK_HOME);
    PressKey(third, VK_DOWN);
    PressKey(third, VK_DOWN);
    ClickOn(d.GetDlgItem(kClose));
  }, [&](CDialog& d) {
    if (d.TemplateId() == kFindComponentDialog) {
      // "REG" is found in other parts' memos too (a shift register): the
      // designer picks the part named REG.
      TypeInto(d.GetDlgItem(kFindText), "REG");
      ClickOn(d.GetDlgItem(kFindButton));
      CControl* list = d.GetDlgItem(kFindList);
      ASSERT_GE(list->FindStringExact("REG"), 0);
      ClickListItem(list, list->FindStringExact("REG"));
      ClickOn(d.GetDlgItem(IDOK));
    }
  }));
  EXPECT_EQ(pins, (std::vector<std::string>{"IN", "OUT", "VCC", "GND", "NC#"}));
  ClearPackageList();
  ASSERT_EQ(ReadPackageLibrary(), 0);
  const Package* p = Find("REG");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->optionalPins, (std::vector<std::string>{"VCC", "GND"}));
  ASSERT_EQ(p->pads.size(), 3u);
  EXPECT_EQ(p->pads[0].pinIndex, 0);
  EXPECT_EQ(p->pads[1].pinIndex, 1);
  EXPECT_EQ(p->pads[2].pinIndex, 2);
}

}  // namespace kv::test
