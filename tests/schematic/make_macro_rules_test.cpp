// The rules of Make Macro that work on texts alone: how pins are named and
// which statements of the circuit's text area the macro takes with it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "circuit/schematic_records.h"
#include "schematic/make_macro.h"

namespace kv {
namespace {

struct NamingCase {
  const char* what;
  std::vector<std::string> given, named;
};

// Each row: the pin texts in list order as the flags gave them, and the
// names they end with.
TEST(MakeMacroRules, PinNaming) {
  const NamingCase cases[] = {
      {"no flags", {"", ""}, {"Pin1", "Pin2"}},
      {"flags kept", {"IN", "OUT"}, {"IN", "OUT"}},
      // The first of two equal names is named again, the counter raised
      // first: Pin2 although there is no Pin1.
      {"same flag twice", {"A", "a"}, {"Pin2", "a"}},
      {"a flag named like a free number", {"", "Pin1"}, {"Pin2", "Pin1"}},
      {"empty between named", {"IN", "", "OUT", ""}, {"IN", "Pin1", "OUT", "Pin2"}},
      // The counter goes on from where the duplicate left it.
      {"counter never reset", {"X", "X", "", ""}, {"Pin2", "X", "Pin3", "Pin4"}},
  };
  for (const NamingCase& k : cases) {
    std::vector<std::unique_ptr<GridText>> texts;
    std::vector<GridText*> pins;
    for (const std::string& t : k.given) {
      texts.push_back(std::make_unique<GridText>());
      texts.back()->text = t;
      pins.push_back(texts.back().get());
    }
    NameMacroPins(pins);
    std::vector<std::string> names;
    for (GridText* p : pins) names.push_back(p->text);
    EXPECT_EQ(names, k.named) << k.what;
  }
}

// .MODEL and .DEFINE statements outside .SUBCKT blocks, with their
// continuation lines; nothing else.
TEST(MakeMacroRules, ModelStatementsTaken) {
  const std::string text =
      "* title comment\r\n"
      ".MODEL DX D(IS=1e-14\r\n"
      "+ RS=1)\r\n"
      ".define gain 10\r\n"
      ".PARAM other=1\r\n"
      ".SUBCKT AMP IN OUT\r\n"
      ".MODEL INNER NPN(BF=100)\r\n"
      ".DEFINE HIDDEN 2\r\n"
      ".ENDS AMP\r\n"
      "  .model QX NPN(BF=50)\n"
      ".MODELS notone\r\n"
      ".TRAN 1n 1u\r\n";
  EXPECT_EQ(MacroModelStatements(text),
            ".MODEL DX D(IS=1e-14\r\n+ RS=1)\r\n.define gain 10\r\n  .model QX NPN(BF=50)\r\n");
  EXPECT_EQ(MacroModelStatements(".SUBCKT A 1 2\r\n.SUBCKT B 1\r\n.ENDS\r\n.MODEL M D\r\n.ENDS\r\n.MODEL N D\r\n"),
            ".MODEL N D\r\n");
  EXPECT_EQ(MacroModelStatements(""), "");
}

}  // namespace
}  // namespace kv
