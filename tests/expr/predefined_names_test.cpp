// Lookups in the table of predefined names: first row in table order wins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/function_menu.h"
#include "expr/predefined_names.h"

namespace kv {
namespace {

// Several rows can share an operation code: V and VBE both have 11, and the lookup must give V.
// Moving a row ahead of another with the same code therefore changes the answer. A code without a
// row gives nullptr.
TEST(PredefinedNames, FunctionNameByOpCodeIsTheFirstRow) {
  struct Case { int op; const char* name; };
  const Case cases[] = {{11, "V"},    {35, "RE"},  {36, "IM"},      {38, "PH"},     {68, "POW"},
                        {75, "LOG"},  {95, "!="},  {96, "=="},      {121, "BIN"},   {523, "PEAK"},
                        {551, "CURVEX"}, {588, "ATN"}, {110, "-"}, {161, "J"}};
  for (const Case& c : cases) {
    const char* name = PredefinedFunctionName(c.op);
    ASSERT_NE(name, nullptr) << c.op;
    EXPECT_STREQ(name, c.name) << c.op;
  }
  EXPECT_EQ(PredefinedFunctionName(9999), nullptr);
}

TEST(PredefinedNames, KeyOfNameIsMinArgs) {
  struct Case { const char* name; int key; };
  // A key of 0 does not prove that a name exists: T, the operator + and the unknown NOSUCH all
  // give it. The lower-case "sin" is found like SIN.
  const Case cases[] = {{"T", 0}, {"PI", 0}, {"+", 0}, {"NOSUCH", 0}, {"sin", 1}, {"TABLE", 3},
                        {"RISE_TIME", 5}, {"SERIES", 4}};
  for (const Case& c : cases) EXPECT_EQ(PredefinedKeyOfName(c.name), c.key) << c.name;
}

TEST(PredefinedNames, ClassAndNameQueries) {
  // The result is the mask of part classes the name applies to. It is 0 for T, which is predefined
  // but belongs to no part, so 0 does not mean unknown.
  EXPECT_EQ(FindPredefinedName("VBE"), uint32_t(kClsBipolar));
  EXPECT_EQ(FindPredefinedName("vbe"), uint32_t(kClsBipolar));
  EXPECT_EQ(FindPredefinedName("T"), 0u);
  EXPECT_TRUE(IsPredefinedVariableName("v"));  // takes a node name
  EXPECT_FALSE(IsPredefinedVariableName("vbe"));  // takes a part only
  EXPECT_FALSE(IsPredefinedVariableName("SIN"));
  EXPECT_FALSE(IsPredefinedName("V2", false));
  EXPECT_TRUE(IsPredefinedName("PI", false));
  EXPECT_TRUE(IsPredefinedName("SIN", true));
  EXPECT_FALSE(IsPredefinedNameText("2N2222"));
  // T is a row of the table, yet this query rejects it, unlike SIN; the queries in this test are
  // not interchangeable.
  EXPECT_FALSE(IsPredefinedNameText("T"));
  EXPECT_TRUE(IsPredefinedNameText("SIN"));
  EXPECT_TRUE(IsPredefinedKeyword(102));
  EXPECT_FALSE(IsPredefinedKeyword(580));
  EXPECT_EQ(PredefinedFunctionArgCount(162), 1001);
  EXPECT_EQ(PredefinedFunctionArgCount(9999), 0);
  EXPECT_TRUE(IsPredefinedFunctionName("import"));
  EXPECT_TRUE(IsOperatorName("VBE"));
  EXPECT_FALSE(IsOperatorName("SIN"));
  EXPECT_STREQ(FindPredefinedVariable(RunVar::Time), "T");
}

TEST(PredefinedNames, ConstantsOfTheAnalysisKinds) {
  struct Case { const char* name; double value; };
  const Case cases[] = {{"_TRANSIENT", 0}, {"_AC", 1}, {"_DC", 2}, {"_DYNAMICDC", 3}, {"_TF", 4},
                        {"_SENS", 5},      {"PI", 3.141592653589793}, {"E", 2.718281828459045},
                        {"TRUE", 1},       {"FALSE", 0}};
  for (const Case& c : cases) {
    // The flag makes a missing name fail, as the loop alone would pass without a single
    // comparison. The loop does not stop at the first match, so a second row of the same name has
    // to hold the same value.
    bool found = false;
    for (int r = 0; r < PredefinedNameCount(); ++r)
      if (std::string(PredefinedNames()[r].name) == c.name) {
        EXPECT_DOUBLE_EQ(PredefinedNames()[r].constantValue, c.value) << c.name;
        found = true;
      }
    EXPECT_TRUE(found) << c.name;
  }
}

// Keeps its own copy of each text in the order of the calls, so the tests can compare order as
// well as content.
struct Collect : PinVariableList {
  std::vector<std::string> texts;
  void Add(const char* text) override { texts.push_back(text); }
};

TEST(PredefinedNames, PinVariablesOfABipolarTransistor) {
  Collect list;
  int n = ListPinVariables(kClsBipolar, "Q1", &list, 'V', nullptr, false);
  const std::vector<std::string> expected = {"VB(Q1)",  "VBC(Q1)", "VBE(Q1)", "VBS(Q1)", "VC(Q1)",  "VCB(Q1)",
                                             "VCE(Q1)", "VCS(Q1)", "VE(Q1)",  "VEB(Q1)", "VEC(Q1)", "VES(Q1)",
                                             "VS(Q1)",  "VSB(Q1)", "VSC(Q1)", "VSE(Q1)"};
  // Four pins, B, C, E and S, give 4 single voltages and 4 * 3 = 12 ordered pairs, 16 in all. VBC
  // and VCB are separate entries.
  EXPECT_EQ(n, 16);
  EXPECT_EQ(list.texts, expected);
  Collect ac;
  ListPinVariables(kClsBipolar, "Q1", &ac, 'v', "DB", true);
  ASSERT_FALSE(ac.texts.empty());
  // The wrapping function goes around the whole name and leaves the order alone, so index 2 is
  // still VBE. The lower-case 'v' comes out as V.
  EXPECT_EQ(ac.texts[2], "DB(VBE(Q1))");
}

TEST(FunctionMenu, RunVariablesOfATransientRunInTableOrder) {
  std::vector<FunctionMenuEntry> entries;
  BuildFunctionMenu(0, {}, 0, 2, &entries);
  std::vector<std::string> names;
  for (auto& e : entries) names.push_back(e.text);
  // The comparison covers the order too: the entries follow the table and are not sorted, so
  // inserting or moving a row there changes this list.
  const std::vector<std::string> expected = {"ANALYSIS", "TMIN", "TMAX", "FMIN", "FMAX", "GMIN", "DT",
                                             "VT", "TEMP", "T", "TIME", "F", "E", "_AC", "_DC",
                                             "_TRANSIENT", "_DYNAMICDC", "_TF", "_SENS", "PI", "TRUE", "FALSE"};
  EXPECT_EQ(names, expected);
}

TEST(FunctionMenu, VoltagesOfPartsInAnAcRun) {
  std::vector<MenuPart> parts = {{"R1", kClsResistor | kClsTwoTerminal}, {"Q1", kClsBipolar}};
  std::vector<FunctionMenuEntry> entries;
  int n = BuildFunctionMenu(11, parts, 1, 1, &entries);
  // Stops the test before the fixed indexes below could read past the end.
  ASSERT_GE(n, 4);
  // Parts come in the order given. The two-terminal R1 opens with plain V, and the transistor
  // follows with the same sequence that ListPinVariables produces.
  EXPECT_EQ(entries[0].text, "V(R1)");
  EXPECT_EQ(entries[1].text, "VB(Q1)");
  EXPECT_EQ(entries[2].text, "VBC(Q1)");
  EXPECT_EQ(entries[3].text, "VBE(Q1)");
  // With nullptr for the list the call still returns the number of entries, so a caller can count
  // without building them.
  EXPECT_EQ(BuildFunctionMenu(11, parts, 1, 0, nullptr), n);
  std::vector<FunctionMenuEntry> ops;
  BuildFunctionMenu(0, {}, 0, 3, &ops);
  bool ampersand = false;
  for (auto& e : ops) ampersand = ampersand || e.text == "&&";
  EXPECT_TRUE(ampersand);
  // The tenth operator entry begins a new column; this needs at least ten entries in the list.
  EXPECT_TRUE(ops[9].newColumn);
}

}  // namespace
}  // namespace kv
