// The component attribute dialog as a designer uses it: opened by a double
// click on a part, every field typed into or clicked with injected input,
// closed with its buttons; what the part and the circuit's text area hold
// afterwards is read back.
#include <gtest/gtest.h>

#include <cctype>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "circuit/component_def.h"
#include "core/file_paths.h"
#include "attribute_dialog_driver.h"
#include "drawing_fixture.h"
#include "schematic/extents.h"

namespace kv::test {
namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class AttributeDialog : public SchematicDrawing {
 protected:
  // Every modal dialog is shown: the attribute dialog goes to `user`, a
  // message is recorded and answered with `answer` (OK or Yes by default).
  void Drive(std::function<void(CAttributeDlg&)> user) {
    SetModalRunner(AttributeDialogUser(
        [this, user](CAttributeDlg& d) {
          ++opened;
          user(d);
        },
        messages, answer));
  }
  static CControl* Item(CDialog& d, UINT id) { return d.GetDlgItem(id); }
  // The attribute list's line of an attribute name, -1 when none.
  static int LineOf(CDialog& d, const std::string& name) {
    CControl* list = d.GetDlgItem(kAttrList);
    for (int i = 0; i < list->GetCount(); ++i)
      if (list->GetItemText(i).rfind(name + "\t", 0) == 0) return i;
    return -1;
  }
  static void SelectLine(CDialog& d, const std::string& name) {
    const int line = LineOf(d, name);
    ASSERT_GE(line, 0) << name;
    ClickListItem(d.GetDlgItem(kAttrList), line);
  }
  // Types over a grid cell and moves on, so the value is taken.
  static void TypeCell(CDialog& d, const std::string& name, const std::string& text) {
    TypeGridCell(d, name, text);
    ClickOn(d.GetDlgItem(kAttrValueCombo));
  }
  static std::string CellText(CDialog& d, const std::string& name) { return GridCellText(d, name); }
  std::string TextArea() {
    view_->StoreTextArea();
    return view_->doc.textArea;
  }
  // One part of a definition opened as the circuit, selected and ready.
  SchematicItem* OnePart(const std::string& def, std::vector<std::pair<std::string, std::string>> attrs) {
    EXPECT_TRUE(OpenCircuit({{def, 20, 20, attrs}}));
    Key(VK_ESCAPE);
    return Items(kItemPart).empty() ? nullptr : Items(kItemPart)[0];
  }

  std::vector<std::string> messages;
  int answer = IDYES;
  int opened = 0;
};

// Each kind of field, typed into or clicked, and what the part holds after OK.
TEST_F(AttributeDialog, EachFieldReachesThePart) {
  struct Case {
    const char* what;
    const char* def;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::function<void(CAttributeDlg&)> user;
    std::function<void(SchematicItem&)> check;
  };
  const std::vector<std::pair<std::string, std::string>> resistor{{"PART", "R1"}, {"VALUE", "1k"}};
  const Case cases[] = {
      {"the value combo", "Resistor", resistor,
       [](CAttributeDlg& d) { TypeInto(Item(d, kAttrValueCombo), "4.7k"); },
       [](SchematicItem& p) { EXPECT_EQ(p.AttrText(kAttrValue), "4.7k"); }},
      {"the Show boxes", "Resistor", resistor,
       [](CAttributeDlg& d) {
         SelectLine(d, "VALUE");
         ClickOn(Item(d, kAttrShowNameBox));
       },
       [](SchematicItem& p) { EXPECT_TRUE(p.FindAttr(kAttrValue)->flags & kAttrShowName); }},
      {"the display switches", "Resistor", resistor,
       [](CAttributeDlg& d) {
         ClickOn(Item(d, kAttrPinMarkers));
         ClickOn(Item(d, kAttrCurrent));
         ClickOn(Item(d, kAttrPinNames));
       },
       [](SchematicItem& p) {
         EXPECT_EQ(p.showPinMarkers, 1);
         EXPECT_EQ(p.showCurrent, 0);
         EXPECT_TRUE(p.styleBits & 0x8000);
       }},
      {"Add, a name and a value", "Resistor", resistor,
       [](CAttributeDlg& d) {
         ClickOn(Item(d, kAttrAdd));
         EXPECT_EQ(d.GetDlgItemText(kAttrNameEdit), "USER1");
         TypeInto(Item(d, kAttrNameEdit), "COLOR");
         TypeInto(Item(d, kAttrValueCombo), "red");
       },
       [](SchematicItem& p) {
         const Attribute* a = p.FindAttrByName("COLOR");
         ASSERT_NE(a, nullptr);
         EXPECT_EQ(a->text, "red");
       }},
      {"Add, then Delete", "Resistor", resistor,
       [](CAttributeDlg& d) {
         SelectLine(d, "VALUE");
         EXPECT_FALSE(Item(d, kAttrDelete)->IsWindowEnabled());  // the kind's own attribute stays
         ClickOn(Item(d, kAttrAdd));
         EXPECT_TRUE(Item(d, kAttrDelete)->IsWindowEnabled());
         ClickOn(Item(d, kAttrDelete));
       },
       [](SchematicItem& p) { EXPECT_EQ(p.FindAttrByName("USER1"), nullptr); }},
      {"the model list", "Diode", {{"PART", "D1"}, {"MODEL", ""}},
       [](CAttributeDlg& d) {
         CControl* models = Item(d, kAttrModelList);
         const int at = models->FindStringExact("D1N4148");
         ASSERT_GE(at, 0);
         ClickListItem(models, at);
         EXPECT_EQ(Item(d, kAttrValueCombo)->GetWindowText(), "D1N4148");
         EXPECT_EQ(CellText(d, "IS"), "2.5N");  // as the library writes it
         EXPECT_NE(d.GetDlgItemText(kAttrSourceLine).find("Source:Global library located at "), std::string::npos);
       },
       [](SchematicItem& p) { EXPECT_EQ(p.AttrText(kAttrModel), "D1N4148"); }},
      {"the source fields", "V", {{"PART", "V1"}, {"VALUE", ""}},
       [](CAttributeDlg& d) {
         EXPECT_TRUE(Item(d, kAttrDc)->IsWindowVisible());
         TypeInto(Item(d, kAttrDc), "5");
         TypeInto(Item(d, kAttrAcMagnitude), "1");
         // The format list opens on PULSE (an empty value starts as a
         // pulse); SIN is the next one down.
         EXPECT_EQ(Item(d, kAttrFormatCombo)->GetCurSel(), kFormatPulse);
         ClickOn(Item(d, kAttrFormatCombo));
         PressKey(nullptr, VK_DOWN);
         PressKey(nullptr, VK_RETURN);
         EXPECT_EQ(Item(d, kAttrFormatCombo)->GetCurSel(), kFormatSin);
         EXPECT_EQ(d.GetDlgItemText(kAttrParamLabelFirst + 2), "F0");
         TypeInto(Item(d, kAttrParamEditFirst + 1), "2");
         TypeInto(Item(d, kAttrParamEditFirst + 2), "1k");
         ClickOn(Item(d, kAttrDc));
       },
       [](SchematicItem& p) { EXPECT_EQ(p.AttrText(kAttrValue), "DC 5 AC 1 SIN 0 2 1k"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchematicItem* part = OnePart(c.def, c.attrs);
    ASSERT_NE(part, nullptr);
    Drive([&](CAttributeDlg& d) {
      c.user(d);
      ClickOn(Item(d, IDOK));
      EXPECT_TRUE(d.IsEnded());
    });
    DoubleClickPart(part);
    EXPECT_EQ(opened, 1);
    opened = 0;
    c.check(*Items(kItemPart)[0]);
    EXPECT_TRUE(messages.empty()) << messages[0];
    messages.clear();
  }
}

// A value the checks refuse: the message, the dialog stays open with the
// field to mend focused, and the part is as it was.
TEST_F(AttributeDialog, RefusedValuesKeepTheDialogOpen) {
  struct Case {
    const char* what;
    std::string model;          // typed into the value combo ("" leaves it empty)
    const char* message;        // the start of the message
    UINT focused;               // the field focused afterwards
  };
  const Case cases[] = {
      {"no model", "", "No Model Name Given.", kAttrValueCombo},
      {"a reserved name", "TIME", "Illegal use of reserved variable or symbol, 'TIME'.", kAttrValueCombo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchematicItem* part = OnePart("Diode", {{"PART", "D1"}, {"MODEL", ""}});
    ASSERT_NE(part, nullptr);
    const std::string before = Saved();
    bool stayed = false;
    CWnd* focus = nullptr;
    Drive([&](CAttributeDlg& d) {
      EXPECT_EQ(d.GetDlgItemText(kAttrNameEdit), "MODEL");  // a mandatory model is selected first
      if (!c.model.empty()) TypeInto(Item(d, kAttrValueCombo), c.model);
      ClickOn(Item(d, IDOK));
      stayed = !d.IsEnded();
      focus = CWnd::GetFocus();
      EXPECT_EQ(focus, Item(d, c.focused));
      ClickOn(Item(d, IDCANCEL));
    });
    DoubleClickPart(part);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
    messages.clear();
    EXPECT_EQ(Saved(), before);
  }

  // A grid value that is no number: the cell shows the old value again.
  SchematicItem* part = OnePart("Diode", {{"PART", "D1"}, {"MODEL", "D1N4148"}});
  std::string shown;
  Drive([&](CAttributeDlg& d) {
    TypeCell(d, "IS", "abc");
    shown = CellText(d, "IS");
    ClickOn(Item(d, IDCANCEL));
  });
  DoubleClickPart(part);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("abc"), std::string::npos);
  EXPECT_EQ(shown, "2.5N");
}

// "<" and ">" write each part back as they go; Cancel takes back all three.
TEST_F(AttributeDialog, CancelAfterSteppingOverThreePartsRestoresThemAll) {
  ASSERT_TRUE(OpenCircuit({{"Resistor", 20, 10, {{"PART", "R1"}, {"VALUE", "1k"}}},
                           {"Resistor", 20, 20, {{"PART", "R2"}, {"VALUE", "2k"}}},
                           {"Capacitor", 40, 10, {{"PART", "C1"}, {"VALUE", "1n"}}},
                           {"Resistor", 20, 30, {{"PART", "R3"}, {"VALUE", "3k"}}}}));
  Key(VK_ESCAPE);
  const std::string before = Saved();
  std::vector<std::string> captions, valuesMidway;
  Drive([&](CAttributeDlg& d) {
    for (const char* typed : {"10", "20", "30"}) {
      captions.push_back(d.GetDlgItem(kAttrList)->GetItemText(0));
      TypeInto(Item(d, kAttrValueCombo), typed);
      ClickOn(Item(d, kAttrNext));
    }
    // Round to the first again; the parts hold what was typed meanwhile.
    captions.push_back(d.GetDlgItem(kAttrList)->GetItemText(0));
    for (const char* name : {"R1", "R2", "R3"}) valuesMidway.push_back(PartNamed(name)->AttrText(kAttrValue));
    // "<" from the first goes round to the last.
    ClickOn(Item(d, kAttrPrevious));
    captions.push_back(d.GetDlgItem(kAttrList)->GetItemText(0));
    ClickOn(Item(d, IDCANCEL));
  });
  DoubleClickPart(PartNamed("R1"));
  EXPECT_EQ(captions, (std::vector<std::string>{"PART\t=\tR1", "PART\t=\tR2", "PART\t=\tR3", "PART\t=\tR1",
                                                "PART\t=\tR3"}));
  EXPECT_EQ(valuesMidway, (std::vector<std::string>{"10", "20", "30"}));
  EXPECT_EQ(Saved(), before);
  for (const auto& [name, value] : {std::pair{"R1", "1k"}, {"R2", "2k"}, {"R3", "3k"}})
    EXPECT_EQ(PartNamed(name)->AttrText(kAttrValue), value);
}

// "V" and "^" step to the neighbouring kinds the schematic has parts of,
// round the table; ground parts are never reached.
TEST_F(AttributeDialog, KindStepsGoRoundTheKindsPresent) {
  ASSERT_TRUE(OpenCircuit({{"Capacitor", 40, 10, {{"PART", "C1"}, {"VALUE", "1n"}}},
                           {"Ground", 50, 10, {}},
                           {"Resistor", 20, 10, {{"PART", "R1"}, {"VALUE", "1k"}}},
                           {"Diode", 20, 30, {{"PART", "D1"}, {"MODEL", "D1N4148"}}}}));
  Key(VK_ESCAPE);
  std::vector<std::string> parts;
  Drive([&](CAttributeDlg& d) {
    parts.push_back(d.GetDlgItem(kAttrList)->GetItemText(0));
    for (int i = 0; i < 3; ++i) {
      ClickOn(Item(d, kAttrNextKind));
      parts.push_back(d.GetDlgItem(kAttrList)->GetItemText(0));
    }
    ClickOn(Item(d, kAttrPreviousKind));
    parts.push_back(d.GetDlgItem(kAttrList)->GetItemText(0));
    ClickOn(Item(d, IDOK));
  });
  DoubleClickPart(PartNamed("R1"));
  EXPECT_EQ(parts, (std::vector<std::string>{"PART\t=\tR1", "PART\t=\tC1", "PART\t=\tD1", "PART\t=\tR1",
                                             "PART\t=\tD1"}));
}

// A MOSFET's LEVEL typed from 1 to 4 asks first; Yes shows the BSIM1
// parameters, No keeps level 1. UNDEFINED stays in the family and asks
// nothing.
TEST_F(AttributeDialog, ALevelChangeSwitchesTheParameterGrid) {
  SchematicItem* part = OnePart("NMOS", {{"PART", "M1"}, {"MODEL", "NMOS1"}});
  ASSERT_NE(part, nullptr);
  struct Seen {
    std::string level, second, third;
  };
  auto seen = [](CAttributeDlg& d) { return Seen{CellText(d, "LEVEL"), CellText(d, "VTO"), CellText(d, "L")}; };
  std::vector<Seen> steps;
  answer = IDNO;
  Drive([&](CAttributeDlg& d) {
    steps.push_back(seen(d));
    TypeCell(d, "LEVEL", "UNDEFINED");
    EXPECT_TRUE(messages.empty());
    TypeCell(d, "LEVEL", "4");
    steps.push_back(seen(d));
    answer = IDYES;
    TypeCell(d, "LEVEL", "4");
    steps.push_back(seen(d));
    EXPECT_EQ(CellText(d, "W"), "5U");
    ClickOn(Item(d, IDOK));
  });
  DoubleClickPart(part);
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].level, "1");
  EXPECT_EQ(steps[0].second, "0.7");
  EXPECT_EQ(steps[1].level, "undefined");   // No: the level as it was before
  EXPECT_EQ(steps[1].second, "0.7");
  EXPECT_EQ(steps[2].level, "4");   // Yes: the BSIM1 grid
  EXPECT_EQ(steps[2].second, "<none>");
  EXPECT_EQ(steps[2].third, "5U");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].rfind("If you change the level parameter you will lose the old model data.", 0), 0u);
  // The new model goes into the text area under the library's name.
  EXPECT_NE(TextArea().find(".MODEL NMOS1 NMOS (LEVEL=4"), std::string::npos) << TextArea();
}

// A model named anew and edited in the grid becomes a .MODEL statement of
// the text area; an unchanged library model writes nothing.
TEST_F(AttributeDialog, EditedModelsAreWrittenToTheTextArea) {
  SchematicItem* part = OnePart("Diode", {{"PART", "D1"}, {"MODEL", "D1N4148"}});
  ASSERT_NE(part, nullptr);
  Drive([&](CAttributeDlg& d) { ClickOn(Item(d, IDOK)); });
  DoubleClickPart(part);
  EXPECT_EQ(TextArea().find(".MODEL"), std::string::npos);

  Drive([&](CAttributeDlg& d) {
    TypeInto(Item(d, kAttrValueCombo), "DX");
    EXPECT_EQ(CellText(d, "IS"), "10F");  // a new name starts from the defaults
    TypeCell(d, "IS", "2e-15");
    TypeCell(d, "N", "1.5");
    ClickOn(Item(d, IDOK));
  });
  DoubleClickPart(part);
  EXPECT_NE(TextArea().find(".MODEL DX D (IS=2e-15 N=1.5)"), std::string::npos) << TextArea();
  EXPECT_EQ(part->AttrText(kAttrModel), "DX");

  // Edited again: the same statement is replaced, not added.
  Drive([&](CAttributeDlg& d) {
    EXPECT_EQ(CellText(d, "IS"), "2E-15");  // as the text area holds it
    TypeCell(d, "IS", "3e-15");
    ClickOn(Item(d, IDOK));
  });
  DoubleClickPart(part);
  const std::string text = TextArea();
  EXPECT_NE(text.find(".MODEL DX D (IS=3e-15 N=1.5)"), std::string::npos) << text;
  EXPECT_EQ(text.find(".MODEL"), text.rfind(".MODEL")) << text;
  // New gives the next free name.
  Drive([&](CAttributeDlg& d) {
    ClickOn(Item(d, kAttrNewModel));
    EXPECT_EQ(Item(d, kAttrValueCombo)->GetWindowText(), "NewModel1");
    ClickOn(Item(d, IDOK));
  });
  DoubleClickPart(part);
  EXPECT_NE(TextArea().find(".MODEL NewModel1 D ()"), std::string::npos) << TextArea();
}

// A parameter value with its tolerance, as the grid itself shows it once
// the model carries one ("2e-15 LOT=20%"), is taken, typed anew or kept;
// a word after the value that is no tolerance is refused.
TEST_F(AttributeDialog, AValueWithItsToleranceIsTaken) {
  SchematicItem* part = OnePart("Diode", {{"PART", "D1"}, {"MODEL", "D1N4148"}});
  ASSERT_NE(part, nullptr);
  std::string shown;
  Drive([&](CAttributeDlg& d) {
    TypeInto(Item(d, kAttrValueCombo), "DX");
    TypeCell(d, "IS", "2e-15 LOT=20%");
    TypeCell(d, "N", "1.5 DEV/2=1%");
    ClickOn(Item(d, IDOK));
  });
  DoubleClickPart(part);
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_NE(TextArea().find("IS=2e-15 LOT=20%"), std::string::npos) << TextArea();
  // Opened again, the grid shows the value with its tolerance; the text it
  // shows, typed again, is taken as it is.
  Drive([&](CAttributeDlg& d) {
    shown = CellText(d, "IS");
    TypeCell(d, "IS", shown + " ");
    TypeCell(d, "N", "1.5 SPREAD=1%");
    ClickOn(Item(d, IDOK));
  });
  DoubleClickPart(part);
  EXPECT_EQ(Upper(shown), "2E-15 LOT=20%");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Illegal value '1.5 SPREAD=1%'"), std::string::npos) << messages[0];
}

// A resistor's, capacitor's or inductor's value typed with words after it:
// those the run takes (TC= for a resistor, IC= for the others) are taken;
// a tolerance or any other word is refused at OK with the message the run
// gives for it, and the dialog stays open on the value.
TEST_F(AttributeDialog, APassiveValueTheRunWouldRefuseIsRefused) {
  struct Case { const char* def; const char* value; const char* message; };
  const Case cases[] = {
      {"Resistor", "1k LOT=10%", "Unknown identifier 'LOT'."},
      {"Resistor", "1k tc 0.01", "Expecting '=' to follow 'TC'."},
      {"Capacitor", "1u TC=0.01", "Unknown identifier 'TC'."},
      {"Resistor", "1k TC=0.001,1e-6", nullptr},
      {"Capacitor", "1u IC=2", nullptr},
      {"Inductor", "1m ic=0.5", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SchematicItem* part = OnePart(c.def, {{"PART", "X1"}, {"VALUE", "1"}});
    ASSERT_NE(part, nullptr);
    bool stayed = false;
    std::string selected;
    Drive([&](CAttributeDlg& d) {
      TypeInto(Item(d, kAttrValueCombo), c.value);
      ClickOn(Item(d, IDOK));
      stayed = !d.IsEnded();
      selected = d.GetDlgItemText(kAttrNameEdit);
      if (stayed) ClickOn(Item(d, IDCANCEL));
    });
    DoubleClickPart(part);
    if (c.message) {
      EXPECT_TRUE(stayed);
      EXPECT_EQ(selected, "VALUE");
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
      // Cancel puts back the part as it was (a copy of it: the one the
      // dialog opened on is gone with the undo step).
      ASSERT_NE(PartNamed("X1"), nullptr);
      EXPECT_EQ(PartNamed("X1")->AttrText(kAttrValue), "1");
    } else {
      EXPECT_FALSE(stayed);
      EXPECT_TRUE(messages.empty()) << messages[0];
      ASSERT_NE(PartNamed("X1"), nullptr);
      EXPECT_EQ(PartNamed("X1")->AttrText(kAttrValue), c.value);
    }
    messages.clear();
  }
}

// A macro part: the parameters its file declares become its "Param:"
// attributes (a value given stays, a new one takes its default, one the
// file no longer declares goes), and a .HELP entry is the help line of
// its parameter.
TEST_F(AttributeDialog, MacroPartsTakeTheParametersTheirFileDeclares) {
  const std::string area = ".PARAMETERS(GAIN=10, R)\r\n.HELP GAIN \"The gain of the stage\"\r\n";
  std::ofstream(fs::path(folder_) / "amp.mac", std::ios::binary)
      << "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n[Text Area]\r\nLen="
      << area.size() << "\r\n" << area << "\r\n";
  ASSERT_TRUE(OpenCircuit({{"AMP", 20, 20, {{"PART", "X1"}, {"FILE", "amp"}, {"Param:R", "2k"}, {"Param:OLD", "5"}}}}, "",
                          "[compdef]\r\nName=AMP\r\nDefinition=Macro\r\nShape=Resistor\r\nMask=4096\r\n"
                          "Label Offset=16,-16,16,-16\r\nPinCnt=2\r\nPin=\"A\",a,0,0\r\nPin=\"B\",a,6,0\r\n\r\n"));
  Key(VK_ESCAPE);
  ASSERT_EQ(Items(kItemPart).size(), 1u);
  std::vector<std::string> lines;
  std::string help;
  Drive([&](CAttributeDlg& d) {
    CControl* list = d.GetDlgItem(kAttrList);
    for (int i = 0; i < list->GetCount(); ++i)
      if (list->GetItemText(i).rfind("Param:", 0) == 0) lines.push_back(list->GetItemText(i));
    help = d.HelpLine(list, LineOf(d, "Param:GAIN"));
    ClickOn(Item(d, IDOK));
  });
  DoubleClickPart(Items(kItemPart)[0]);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"Param:R\t=\t2k", "Param:GAIN\t=\t10"}));
  EXPECT_EQ(help, "The gain of the stage");
  SchematicItem* x1 = Items(kItemPart)[0];
  EXPECT_EQ(x1->FindAttrByName("Param:OLD"), nullptr);
  ASSERT_NE(x1->FindAttrByName("Param:GAIN"), nullptr);
  EXPECT_EQ(x1->FindAttrByName("Param:GAIN")->text, "10");

  // A file that cannot be found leaves the values the part has.
  std::string source;
  Drive([&](CAttributeDlg& d) {
    SelectLine(d, "FILE");
    TypeInto(Item(d, kAttrValueCombo), "nothere");
    ClickOn(Item(d, kAttrList), {4, 4});  // the value taken as the field is left
    source = d.GetDlgItemText(kAttrSourceLine);
    ClickOn(Item(d, IDOK));
  });
  DoubleClickPart(Items(kItemPart)[0]);
  EXPECT_EQ(source, "File not found.");
  x1 = Items(kItemPart)[0];
  ASSERT_NE(x1->FindAttrByName("Param:GAIN"), nullptr);
  EXPECT_EQ(x1->FindAttrByName("Param:R")->text, "2k");
}

// A ground part has nothing to edit: a double click on it opens no dialog.
TEST_F(AttributeDialog, GroundsOpenNoDialog) {
  ASSERT_TRUE(OpenCircuit({{"Ground", 20, 20, {}}}));
  Key(VK_ESCAPE);
  Drive([&](CAttributeDlg& d) { ClickOn(Item(d, IDOK)); });
  SetModalRunner(DialogUser([&](CDialog& d) {
    if (dynamic_cast<CAttributeDlg*>(&d)) ++opened;
  }));
  DoubleClickPart(Items(kItemPart)[0]);
  EXPECT_EQ(opened, 0);
}

// A user source offers the waveform files of the data folder for FILE and
// the curves the chosen file stores for EXPRESSION (the list sorted).
TEST_F(AttributeDialog, UserSourceOffersTheStoredCurves) {
  char data[kMaxPathText];
  GetFirstDirectory(data, sizeof data, kDirData);
  const std::string header =
      "[Main]\nFileType=USR\nVersion=2.00\nProgram=Kirvane\n\n[Menu]\nWaveformMenu=ramp\nWaveformMenu=V(A) vs T\n";
  std::filesystem::create_directories(data);
  std::ofstream(std::string(data) + "/waves.usr", std::ios::binary) << header;
  SchematicItem* part = OnePart("User Source", {{"PART", "U1"}, {"FILE", ""}, {"EXPRESSION", ""}});
  ASSERT_NE(part, nullptr);
  std::vector<std::string> files, curves;
  Drive([&](CAttributeDlg& d) {
    CControl* combo = Item(d, kAttrValueCombo);
    SelectLine(d, "FILE");
    for (int i = 0; i < combo->GetCount(); ++i) files.push_back(combo->GetItemText(i));
    combo->SetFocus();
    PressKey(combo, VK_DOWN);
    SelectLine(d, "EXPRESSION");
    for (int i = 0; i < combo->GetCount(); ++i) curves.push_back(combo->GetItemText(i));
    combo->SetFocus();
    PressKey(combo, VK_DOWN);
    PressKey(combo, VK_DOWN);
    ClickOn(Item(d, IDOK));
  });
  DoubleClickPart(part);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(files, std::vector<std::string>{"waves.usr"});
  EXPECT_EQ(curves, (std::vector<std::string>{"V(A) vs T", "ramp"}));
  EXPECT_EQ(Items(kItemPart)[0]->AttrText(kAttrFile), "waves.usr");
  EXPECT_EQ(Items(kItemPart)[0]->AttrText(kAttrExpression), "ramp");
  EXPECT_TRUE(messages.empty()) << messages[0];
}

// Letters typed in the attribute list find the row of the attribute they
// begin; they edit no value. A row clicked, then M: the MODEL row; the
// digits after it find nothing, and OK keeps every value.
TEST_F(AttributeDialog, TypingInTheListFindsARowAndEditsNone) {
  SchematicItem* part = OnePart("Diode", {{"PART", "D1"}, {"MODEL", "D1N4148"}, {"COST", "5"}});
  ASSERT_NE(part, nullptr);
  std::string rowAfterM, valueShown;
  bool listKeepsFocus = false;
  Drive([&](CAttributeDlg& d) {
    CControl* list = Item(d, kAttrList);
    SelectLine(d, "COST");
    listKeepsFocus = CWnd::GetFocus() == list;
    Input().InjectText(nullptr, "M");
    PumpPendingMessages();
    rowAfterM = list->GetItemText(list->GetCurSel());
    valueShown = d.GetDlgItemText(kAttrValueCombo);
    Input().InjectText(nullptr, "20");
    PumpPendingMessages();
    ClickOn(Item(d, IDOK));
  });
  DoubleClickPart(part);
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(listKeepsFocus);
  EXPECT_EQ(rowAfterM.rfind("MODEL\t", 0), 0u) << rowAfterM;
  EXPECT_EQ(valueShown, "D1N4148");
  EXPECT_EQ(Items(kItemPart)[0]->FindAttrByName("COST")->text, "5");
  EXPECT_EQ(Items(kItemPart)[0]->AttrText(kAttrModel), "D1N4148");
  EXPECT_TRUE(messages.empty()) << messages[0];
}

}  // namespace
}  // namespace kv::test
