// Evaluation speed of a compiled expression of about 20 operations over a
// million points, the way a plotted curve or a behavioural source is run.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "expr/compiled_expression.h"
#include "expr/expression_state.h"

// Compiles one formula, taken from the first argument or a built-in default, then times a loop
// that changes X in a shared array and evaluates the compiled form, so compilation stays outside
// the timed span.
int main(int argc, char** argv) {
  using namespace kv;
  const char* text = argc > 1 ? argv[1] : "SIN(X)*2+COS(X)*3-X*X/4+EXP(-X)*X+ABS(X-0.5)*SQRT(X+1)-LN(X+2)/(1+X*X)";
  InputNameTable inputs;
  double values[2] = {0, 0};
  inputs.names = {"X", ""};
  inputs.masks = {0x800, 0x800};
  // The table points at this array, so the loop gives X a new value by writing values[0], without
  // compiling again.
  inputs.values = values;
  CompiledExpression expr;
  ExpressionCompiler compiler;
  std::string copy = text;
  compiler.Init(copy.c_str(), &expr, 8, 0x800);
  compiler.SetInputNames(&inputs);
  if (int code = compiler.Compile()) {
    std::printf("compile failed: %d\n", code);
    return 1;
  }
  int operations = 0;
  // Operand tokens are skipped, so X*2 would add one operation, not three.
  for (const ExpressionToken* t = expr.First(); t; t = NextItem(t))
    if (!t->operand) ++operations;
  const int points = 1000000;
  double checksum = 0;
  ClearMathErrors();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < points; ++i) {
    // X runs from 0 to 0.999999, which keeps the default formula's SQRT and LN arguments positive.
    values[0] = i * 1e-6;
    double result[2];
    expr.Evaluate(result, nullptr);
    // The printed sum keeps every result in use.
    checksum += result[0];
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("expression: %s\n", text);
  std::printf("tokens: %d, operations: %d\n", expr.TokenCount(), operations);
  std::printf("points: %d in %.3f s: %.3g points per second (checksum %.6g)\n", points, seconds,
              points / seconds, checksum);
  return 0;
}
