// Symbolic differentiation of compiled expressions: the compiler's DER, the
// Calculator's "Differentiate" and the circuit build's derivatives of
// behavioural parts all go through one tree walk.
#pragma once

#include <cstddef>

namespace kv {

struct CompiledExpression;

// Appends d(input)/d(variable) to `output`'s tokens (folded). 0, 15002, or
// 10416 when the input holds an operation without a derivative rule.
int DifferentiateTokens(const CompiledExpression& input, CompiledExpression& output, const void* variable,
                        int lineNumber);

// The Calculator's form: the derivative of `text` as text in `output`, or a
// message text there. `variable` (in/out) names the variable; empty lets the
// expression choose. Returns the compile's result.
int DifferentiateText(const char* text, char* variable, size_t variableSize, char* output, size_t outputSize);

// The number of visible tokens; when it is 1 and that token reads a
// variable, *address receives the variable's address.
int FindSingleVariable(const CompiledExpression& expr, double** address);

// The first visible token of an operation the derivative has no rule for,
// or null.
const char* FindUnsupportedDerivative(const CompiledExpression& expr);

}  // namespace kv
