/*
 * Pins down how a component's kind and its two data values decide pin count, default pin names and
 * input count, and how pins are stored, sorted, searched and compared. Kinds are looked up by name
 * in the kind table, or taken as constants, and set on a ComponentDef before its pins are created,
 * since the count is derived from them. The tests share no state: each one builds its own
 * definitions and reads the results back through the accessors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"

namespace kv {
namespace {

// Kind and data go in before SetPinCount because GetPinCount works from them. An undecided count
// of -1 becomes 0 pins here, so such a definition can still be built and asked for its count.
ComponentDef Def(int kind, int d1 = 0, int d2 = 0) {
  ComponentDef d;
  d.Kind = kind;
  d.Data1 = int16_t(d1);
  d.Data2 = int16_t(d2);
  d.SetPinCount(d.GetPinCount() > 0 ? d.GetPinCount() : 0);
  return d;
}

// Pin counts and default pin names by kind, written down from the kind table.
struct PinCase {
  const char* kindName;
  int data1, data2;
  int count;
  std::vector<std::string> names;
};

TEST(ComponentDefTest, PinCountsAndNamesFollowTheKind) {
  // The variable pins add to the fixed ones: AND with 3 inputs has 3 + 1 = 4 pins, ADC with 8 bits
  // has 6 + 8 = 14. STIM takes its width from data2 instead of data1. Numbered outputs run from
  // the highest down to Out0.
  const PinCase cases[] = {
      {"AND", 3, 0, 4, {"In0", "In1", "In2", "Out"}},
      {"AND3", 2, 0, 4, {"In0", "In1", "Enable", "Out"}},
      {"BUF", 0, 0, 2, {"In", "Out"}},
      {"XOR", 0, 0, 3, {"In1", "In2", "Out"}},
      {"ADC", 8, 0, 14, {"In", "Ref", "Gnd", "Convert", "Status", "Over-range", "Out7", "Out6", "Out5", "Out4",
                         "Out3", "Out2", "Out1", "Out0"}},
      {"DAC", 1, 0, 4, {"Out", "Ref", "Gnd", "In"}},
      {"STIM", 0, 4, 4, {"Out3", "Out2", "Out1", "Out0"}},
      {"Short", 0, 0, 2, {"PinA", "PinB"}},
      {"NPN", 0, 0, 3, {"Collector", "Base", "Emitter"}},
      {"Opamp", 0, 0, 5, {"Plus input", "Minus input", "VEE", "Output", "VCC"}},
      {"DFF", 0, 0, 6, {"PREB", "CLRB", "CLK", "D", "Q", "QB"}},
      {"DIGITAL SWITCH", 0, 0, 1, {"Out"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kindName);
    int kind = FindComponentKindByName(c.kindName);
    // An unknown name gives -1, which must not go on as a kind, so the test stops here.
    ASSERT_GE(kind, 0);
    ComponentDef d = Def(kind, c.data1, c.data2);
    EXPECT_EQ(d.GetPinCount(), c.count);
    EXPECT_EQ(d.PinNames(), c.names);
  }
}

TEST(ComponentDefTest, UndecidedPinCounts) {
  EXPECT_EQ(Def(kKindStim, 0, 40).GetPinCount(), -1);    // more than 32 outputs
  EXPECT_EQ(Def(kKindAdc, 0).GetPinCount(), -1);         // no bits
  // A gate without inputs counts as undecided, not as a gate with one output pin.
  EXPECT_EQ(Def(FindComponentKindByName("AND"), 0).GetPinCount(), -1);
}

TEST(ComponentDefTest, KindNamesAreFoundWithoutRegardToCase) {
  EXPECT_EQ(FindComponentKindByName("pulse SOURCE"), kKindPulseSource);
  // Kind 0 is a real match, so callers must test for a negative result, not for zero.
  EXPECT_EQ(FindComponentKindByName("NULL"), 0);
  EXPECT_EQ(FindComponentKindByName(""), -1);      // the unnamed rows never match
  EXPECT_EQ(FindComponentKindByName("Frob"), -1);
  EXPECT_STREQ(ComponentKindTable[kKindSevenSegment].name, "SEVEN SEGMENT");
  EXPECT_STREQ(ComponentKindTable[136].name, "S_PORT");
}

TEST(ComponentDefTest, DisplayName) {
  ComponentDef d;
  d.Kind = kKindNpn;
  d.Name = "2N2222";
  d.Memo = "General purpose";
  EXPECT_EQ(d.GetDisplayName(), "2N2222:General purpose");
  d.Memo.clear();
  EXPECT_EQ(d.GetDisplayName(), "2N2222");
  // A kind without a table row gives an empty display name even though Name is still set.
  d.Kind = 200;
  EXPECT_EQ(d.GetDisplayName(), "");
}

TEST(ComponentDefTest, MacroPinsCarryKindAndSecondText) {
  ComponentDef d;
  d.Kind = kKindMacro;
  d.SetPinCount(2);
  d.SetPin(0, 'x', "VDD", "N1");
  // A Macro pin given a second text reads back as kind 'A', whatever letter was passed; without
  // one the letter stays.
  EXPECT_EQ(d.PinKindChar(0), 'A');
  EXPECT_TRUE(d.PinHasSecondText(0));
  EXPECT_EQ(d.PinSecondText(0), "N1");
  // The length counts the kind letter, "VDD", one separating byte and "N1": 7 in all.
  EXPECT_EQ(d.PinTextLength(0), 1 + 3 + 1 + 2);
  d.SetPin(1, 'd', "CLK");
  EXPECT_EQ(d.PinKindChar(1), 'd');
  EXPECT_FALSE(d.PinHasSecondText(1));

  // A Subckt pin of kind '?' keeps its second text through the stored length,
  // though it is no global pin.
  ComponentDef s;
  s.Kind = kKindSubckt;
  s.SetPinCount(1);
  s.SetPin(0, '?', "IN", "N2");
  EXPECT_EQ(s.PinKindChar(0), '?');
  EXPECT_FALSE(s.PinHasSecondText(0));
  EXPECT_EQ(s.PinTextLength(0), 1 + 2 + 1 + 2);
}

TEST(ComponentDefTest, PinCountPlacesNewPinsInAColumn) {
  ComponentDef d;
  d.Kind = kKindMacro;
  d.SetPinCount(3);
  ASSERT_EQ(d.PinCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d.Pins[size_t(i)].X, 0);
    EXPECT_EQ(d.Pins[size_t(i)].Y, 2 * i);
  }
  ComponentDef e;
  e.Kind = kKindMacro;
  e.SetPinCount(2);
  // Moving pin 0 from 0 to 7 leaves Y 0 unoccupied, and the added pin lands there instead of at 2
  // * 2 = 4.
  e.Pins[0].Y = 7;
  e.SetPinCount(3);
  EXPECT_EQ(e.Pins[2].Y, 0);
}

TEST(ComponentDefTest, SortPinsByKindPutsInputsFirst) {
  ComponentDef d;
  d.Kind = kKindPinDly;
  const char* pins[][2] = {{"o", "o1"}, {"i", "i1"}, {"e", "e1"}, {"r", "r1"}, {"i", "i2"}};
  d.SetPinCount(5);
  for (int i = 0; i < 5; ++i) d.SetPin(i, pins[i][0][0], pins[i][1]);
  d.SortPinsByKind();
  std::vector<std::string> order;
  for (int i = 0; i < 5; ++i) order.push_back(d.PinStoredName(i));
  // Pins of equal kind keep their earlier order, so i1 stays before i2.
  EXPECT_EQ(order, (std::vector<std::string>{"i1", "i2", "r1", "e1", "o1"}));
  d.DerivePinCounts();
  EXPECT_EQ(d.Data1, 2);
  EXPECT_EQ(d.Data2, 1);
  EXPECT_EQ(d.InputPinCount(), 3);  // Data1 plus the reference pin
}

TEST(ComponentDefTest, SamePinsInAnyOrderAndCase) {
  ComponentDef a, b;
  a.Kind = b.Kind = kKindSubckt;
  a.SetPinCount(3);
  b.SetPinCount(3);
  const char* an[] = {"A", "B", "C"};
  const char* bn[] = {"c", "a", "b"};
  for (int i = 0; i < 3; ++i) {
    a.SetPin(i, 'a', an[i]);
    b.SetPin(i, 'a', bn[i]);
  }
  EXPECT_TRUE(a.HasSamePins(b));
  // Both sides still have three pins, so the difference must come from the names: "b" is gone and
  // "d" is new.
  b.SetPin(2, 'a', "d");
  EXPECT_FALSE(a.HasSamePins(b));
  EXPECT_EQ(a.FindPinByName("b"), 1);
  EXPECT_EQ(a.FindPinByName("Z"), -1);
}

TEST(ComponentDefTest, InputPinCounts) {
  struct Case { const char* kind; int d1; int inputs; };
  // Control pins count as inputs: AND3 has two data inputs plus Enable, DFF has PREB, CLRB, CLK
  // and D.
  const Case cases[] = {{"AND", 3, 3}, {"AND3", 2, 3}, {"BUF", 0, 1}, {"DFF", 0, 4},
                        {"JKFF", 0, 5}, {"SEVEN SEGMENT", 0, 7}, {"PULLUP", 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(Def(FindComponentKindByName(c.kind), c.d1).InputPinCount(), c.inputs);
  }
}

TEST(ComponentDefTest, CopyKeepingNameKeepsNameAndGroup) {
  ComponentDef src, dst;
  src.Kind = kKindResistor;
  src.Name = "R";
  src.GroupId = 3;
  src.Cost = 1.5;
  dst.Name = "Mine";
  dst.GroupId = 7;
  dst.CopyKeepingName(src);
  EXPECT_EQ(dst.Name, "Mine");
  EXPECT_EQ(dst.GroupId, 7);
  EXPECT_EQ(dst.Kind, kKindResistor);
  EXPECT_EQ(dst.Cost, 1.5);
  EXPECT_EQ(MakeNumberedName("R", 12), "R12");
}

}  // namespace
}  // namespace kv
