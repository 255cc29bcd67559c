/*
 * Compares the table of model types with expected figures and tests the functions that work on it:
 * name lookup, range checks, and the filling, copying and formatting of records. Most tests loop
 * over a constant array of cases, and SCOPED_TRACE names the failing one. Rows and parameter
 * indexes tie everything together: a name is turned into an index, which then selects both the
 * table's description and the slot of a record. Records are allocated and freed by hand, and a
 * record owns the texts in its slots.
 */
#include <gtest/gtest.h>


#include <cstring>

#include "netlist/model_types.h"
#include "netlist/netlist_messages.h"

using namespace kv;

// Rows of the model-type table: parameter count, value slots, component kind,
// temperature index as the model-type reference gives them.
struct TypeCase { int row; const char* name; int params; int slots; int kind; int tempIndex; };
// Slots are at least as many as parameters and can be far more, as with TRN: 9 parameters, 69
// slots. A type name is not a unique key, since NMOS stands in rows 3, 32, 34 and 36.
constexpr TypeCase kTypes[] = {
  {0, "OPA", 24, 24, 19, 20},     {1, "D", 31, 38, 5, 27},       {2, "NPN", 55, 67, 6, 51},
  {3, "NMOS", 58, 64, 9, 54},     {4, "NJF", 20, 26, 25, 16},    {5, "PUL", 7, 7, 13, 0},
  {6, "SIN", 7, 7, 17, 0},        {7, "TRN", 9, 69, 15, 0},      {8, "CORE", 8, 8, 123, 0},
  {9, "GASFET", 36, 42, 48, 32},  {10, "VSWITCH", 4, 4, 115, 0}, {11, "ISWITCH", 4, 4, 116, 0},
  {12, "CAP", 9, 9, 4, 5},        {13, "IND", 9, 9, 3, 5},       {14, "RES", 9, 9, 2, 5},
  {15, "PNP", 55, 67, 7, 51},     {16, "PMOS", 58, 64, 8, 54},   {17, "PJF", 20, 26, 24, 16},
  {18, "DOUTPUT", 64, 67, 55, 0}, {19, "DINPUT", 82, 82, 54, 0}, {20, "UADC", 9, 10, 56, 0},
  {21, "UDAC", 3, 3, 57, 0},      {22, "UGATE", 6, 6, 74, 0},    {23, "UTGATE", 18, 18, 78, 0},
  {24, "UEFF", 30, 30, 94, 0},    {25, "UGFF", 33, 33, 96, 0},   {26, "UDLY", 3, 3, 100, 0},
  {27, "UPLD", 10, 10, 101, 0},   {28, "UROM", 18, 18, 113, 0},  {29, "URAM", 36, 36, 114, 0},
  {30, "UBGT", 0, 0, 118, 0},     {31, "UIO", 21, 21, 0, 0},     {32, "NMOS", 98, 100, 9, 28},
  {33, "PMOS", 98, 100, 8, 28},   {34, "NMOS", 154, 160, 9, 28}, {35, "PMOS", 154, 160, 8, 28},
  {36, "NMOS", 424, 430, 9, 39},  {37, "PMOS", 424, 430, 8, 39}, {38, "LPNP", 55, 67, 38, 51},
};

TEST(ModelTypes, EveryRowHasItsCountsAndKind) {
  for (const TypeCase& c : kTypes) {
    const ModelTypeInfo& t = ModelType(c.row);
    SCOPED_TRACE(c.row);
    EXPECT_STREQ(t.typeName, c.name);
    EXPECT_EQ(t.namedCount, c.params);
    EXPECT_EQ(t.shownCount, c.params);
    EXPECT_EQ(t.valueSlots, c.slots);
    EXPECT_EQ(t.componentKind, c.kind);
    EXPECT_EQ(t.temperatureIndex, c.tempIndex);
  }
}

// Each row continues where the one before ended unless it shares texts: OPA has 24 parameters from
// 4000, so D starts at 4024. UBGT has none, which is why UIO starts at the same number. NPN and
// PNP share one block, as do rows 36 and 37.
TEST(ModelTypes, HelpTextsNumberedInRowOrder) {
  EXPECT_EQ(ModelType(0).firstHelpText, 4000);
  EXPECT_EQ(ModelType(1).firstHelpText, 4024);   // D LEVEL
  EXPECT_EQ(ModelType(15).firstHelpText, ModelType(2).firstHelpText);
  EXPECT_EQ(ModelType(31).firstHelpText, 4602);  // UIO starts like UBGT
  EXPECT_EQ(ModelType(30).firstHelpText, 4602);
  EXPECT_EQ(ModelType(37).firstHelpText, ModelType(36).firstHelpText);
  EXPECT_EQ(ModelType(36).firstHelpText + 424 - 1, 5298);  // the last help text
}

// An index of -1 means the name must not be found; -2 means it must be found, but its position is
// not compared.
struct ParamCase { int row; const char* name; int index; double def; char check; };
// "va" and "VAF" must reach the same index, so aliases and lower case both work. Names depend on
// the row: JSW exists in row 36 but not in row 3. Defaults do too, as NOIA differs between rows 36
// and 37.
constexpr ParamCase kParams[] = {
  {2, "va", 3, 0, 'G'},          {2, "VAF", 3, 0, 'G'},        {15, "IK", 4, 0, 'G'},
  {38, "PT", 40, 3, 'A'},        {1, "IS", 1, 1e-14, '+'},     {0, "LEVEL", 0, 1, 'L'},
  {3, "NLEV", 52, kModelUnset, '3'}, {7, "Z0", 0, kModelUnset, 'A'}, {36, "JSW", 11, 0, 'G'},
  {32, "WDF", 2, 5e-6, 'G'},     {32, "TEMP", 29, kModelUnset, 'A'}, {34, "LVFB", 36, 0, 'A'},
  {36, "NOIA", -2, 1e20, 'A'},   {37, "NOIA", -2, 9.9e18, 'A'}, {2, "XCJC", 27, 1, '1'},
  {4, "XX", -1, 0, 'A'},         {3, "JSW", -1, 0, 'A'},
};

TEST(ModelTypes, FindModelParameterWithAliases) {
  for (const ParamCase& c : kParams) {
    SCOPED_TRACE(c.name);
    int i = FindModelParameter(c.row, c.name);
    // A name that is not found has no table entry to compare, and -1 must not be used as an index
    // below.
    if (c.index == -1) { EXPECT_EQ(i, -1); continue; }
    if (c.index >= 0) { EXPECT_EQ(i, c.index); }
    ASSERT_GE(i, 0);
    EXPECT_DOUBLE_EQ(ModelType(c.row).params[i].defaultValue, c.def);
    EXPECT_EQ(ModelType(c.row).params[i].check, c.check);
  }
  // It begins with the valid name IS, so a match on the beginning alone would be wrong.
  EXPECT_EQ(FindModelParameter(2, "ISABCDEFGHIJKLMNOPQRSTUVWXYZ12"), -1);  // 30 characters
}

// Type names are case-sensitive, unlike parameter names: "R" finds the RES row and "r" finds
// nothing. NMOS gives 3, the first of its four rows; the others are reached through LEVEL.
TEST(ModelTypes, FindModelTypeIsExactAndFirstMatch) {
  EXPECT_EQ(FindModelType("NMOS"), 3);
  EXPECT_EQ(FindModelType("PMOS"), 16);
  EXPECT_EQ(FindModelType("R"), 14);
  EXPECT_EQ(FindModelType("r"), -1);
  EXPECT_EQ(FindModelType("LPNP"), 38);
  EXPECT_EQ(FindModelTypeOfLine("NPN (BF=100)"), 2);
  // The line form does not accept a type name with nothing after it.
  EXPECT_EQ(FindModelTypeOfLine("NPN"), -1);
}

TEST(ModelTypes, FlagsAndKinds) {
  const ModelTypeInfo& bjt = ModelType(2);
  EXPECT_TRUE(bjt.params[3].flags & kParamReciprocal);    // VAF
  EXPECT_FALSE(bjt.params[0].flags & kParamReciprocal);   // IS
  EXPECT_TRUE(ModelType(32).params[0].flags & kParamAlwaysWritten);
  const ModelTypeInfo& uio = ModelType(31);
  EXPECT_EQ(uio.params[4].kind, kParamText);
  EXPECT_STREQ(uio.params[4].defaultText, "AtoDDefault");
  EXPECT_STREQ(uio.params[20].defaultText, "DIGIFPWR");
  const ModelTypeInfo& dout = ModelType(18);
  EXPECT_EQ(dout.params[3].kind, kParamState);
  // A state's default is held as its character code, so '0' is 48 and not zero. A plain 0.0, as in
  // slot 9, means no state and is formatted as an empty string.
  EXPECT_EQ(dout.params[3].defaultValue, double('0'));
  EXPECT_EQ(dout.params[9].defaultValue, 0.0);
  EXPECT_EQ(dout.params[63].check, 'D');
}

struct CheckCase { int row; const char* param; double value; int strict; bool dialog; int id; };
// An id of 0 means the value is accepted. Level 4 in row 3 fails only when strict is set, and
// level 5 in row 32 passes only when dialog is set. An unset BV passes although -1 does not, so
// the unset mark is not treated as a number out of range.
constexpr CheckCase kChecks[] = {
  {1, "LEVEL", 3, 0, false, 14080}, {1, "LEVEL", 2, 0, false, 0},
  {3, "LEVEL", 4, 1, false, 14077}, {3, "LEVEL", 4, 0, false, 0}, {3, "LEVEL", 6, 0, false, 14076},
  {32, "LEVEL", 5, 0, false, 14076}, {32, "LEVEL", 5, 0, true, 0}, {36, "LEVEL", 8, 0, false, 0},
  {1, "IS", 0, 0, false, 14070},    {1, "BV", -1, 0, false, 14071}, {1, "BV", kModelUnset, 0, false, 0},
  {2, "XCJC", 1.5, 0, false, 14072}, {3, "NLEV", 3.5, 0, false, 14073}, {0, "LEVEL", 0.5, 0, false, 14074},
  {3, "KP", kModelUnset, 0, false, 0}, {2, "PTF", -5, 0, false, 0},
};

TEST(ModelTypes, RangeChecks) {
  for (const CheckCase& c : kChecks) {
    SCOPED_TRACE(std::string(c.param) + " row " + std::to_string(c.row));
    ModelSlot v{};
    v.number = c.value;
    char text[200] = "";
    // The function returns the message number and writes the wording into the buffer; it does not
    // add to the message list.
    EXPECT_EQ(CheckModelParamText(FindModelParameter(c.row, c.param), c.row, v, c.strict, c.dialog,
                                  text, sizeof text), c.id);
  }
  ModelSlot v{};
  v.number = 0;
  char text[200];
  CheckModelParamText(1, 1, v, 0, false, text, sizeof text);
  EXPECT_STREQ(text, "IS=0 Value must be greater than zero.");
}

TEST(ModelTypes, StateCheckAndReport) {
  NetlistMessages().Reset();
  ModelSlot v{};
  v.state = 'Q';
  int idx = FindModelParameter(18, "S0NAME");
  EXPECT_EQ(CheckModelParam(nullptr, 1, idx, 18, v, ".MODEL X DOUTPUT", 0), 15055);
  EXPECT_TRUE(NetlistMessages().collected.empty());  // no view: nothing reported
  // There is no CDraw behind this pointer. It only has to be non-null, so the check must not
  // follow it.
  EXPECT_EQ(CheckModelParam(reinterpret_cast<CDraw*>(1), 1, idx, 18, v, ".MODEL X DOUTPUT", 0), 15055);
  ASSERT_EQ(NetlistMessages().collected.size(), 1u);
  EXPECT_EQ(NetlistMessages().collected[0].id, 14075);
  EXPECT_EQ(NetlistMessages().collected[0].Detail("Text:"), ".MODEL X DOUTPUT");
  // Z is a valid state, while Q was refused above.
  v.state = 'Z';
  EXPECT_EQ(CheckModelParam(nullptr, 1, idx, 18, v, "", 0), 0);
}

TEST(ModelTypes, RecordsFillAndFormat) {
  NetlistModelRecord gate;
  gate.AllocParameters(22);
  gate.FillDefaults(22, 0);
  // The second argument of FillDefaults chooses the fill: 0 leaves these gate parameters at -1, 1
  // sets them to 0.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(gate.values[i].number, -1.0);
  gate.FillDefaults(22, 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(gate.values[i].number, 0.0);
  gate.Free();

  NetlistModelRecord io;
  io.AllocParameters(31);
  io.FillDefaults(31, 0);
  char buf[80];
  EXPECT_STREQ(FormatModelParamValue(buf, io.values, 20, 31), "\"DIGIFPWR\"");
  // The slot owns its default text, which must be released before the pointer is replaced. The new
  // text is released by io.Free below.
  std::free(io.values[4].text);
  io.values[4].text = DupModelText("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  // The text has 36 characters and is cut to 32 between the quotes: 26 letters and 6 digits.
  EXPECT_STREQ(FormatModelParamValue(buf, io.values, 4, 31), "\"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\"");
  NetlistModelRecord copy;
  copy.AllocParameters(31);
  copy.FillDefaults(31, 0);
  CopyModelParameters(copy.values, io.values, 21, 31);
  // With a shared pointer, the two Free calls below would release the same block twice.
  EXPECT_NE(copy.values[4].text, io.values[4].text);  // each record owns its texts
  EXPECT_STREQ(copy.values[4].text, io.values[4].text);
  io.Free();
  copy.Free();

  NetlistModelRecord out;
  out.AllocParameters(18);
  out.FillDefaults(18, 0);
  EXPECT_STREQ(FormatModelParamValue(buf, out.values, 3, 18), "\"0\"");
  EXPECT_STREQ(FormatModelParamValue(buf, out.values, 9, 18), "\"\"");
  out.Free();

  // The unset mark prints as a word, not as a number. Other values get a scale letter: 1e-14 is 10
  // times 1e-15, hence 10F.
  EXPECT_STREQ(FormatParamNumber(buf, kModelUnset), "undefined");
  EXPECT_STREQ(FormatParamNumber(buf, 4700), "4.7K");
  EXPECT_STREQ(FormatParamNumber(buf, 1e-14), "10F");
}
