// The text of a performance call as the chooser hands it to other dialogs:
// the condition and arguments only where the function takes them, "?" for
// a call without a curve, numbers in their shortest exact form.
#include <gtest/gtest.h>

#include "plot/performance_sheet.h"

using namespace kv;

TEST(PerformanceCallText, EachFunctionTakesItsArguments) {
  struct Case {
    int function;
    const char* expression;
    const char* condition;
    double args[3];
    const char* text;
  };
  const Case cases[] = {
      {0, "V(OUT)", "1", {1, 0.1, 0.9}, "Rise_Time(V(OUT),1,1,0.1,0.9)"},
      {9, "V(OUT)", "T>1m", {2, 2.5e-7, 0}, "Width(V(OUT),T>1m,2,2.5e-7)"},
      {11, "I(R1)", "", {7, 7, 7}, "High_Y(I(R1),1)"},
      {21, "DB(V(2))", "T>1", {1, 1, 1}, "Phase_Margin(DB(V(2)))"},
      {3, "", "1", {1, 0, 0}, "Peak_Y(?,1,1)"},
      {20, "V(A)", "1", {1, 1.23456789e-5, 0}, "Slope(V(A),1,1,1.2345679e-5)"},
  };
  for (const Case& c : cases) {
    PerformanceCall call;
    call.function = c.function;
    call.expression = c.expression;
    call.condition = c.condition;
    for (int a = 0; a < 3; ++a) call.args[a] = c.args[a];
    EXPECT_EQ(FormatPerformanceCall(call), c.text);
  }
}
