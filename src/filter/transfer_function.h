// The designed filter's ideal response: its transfer-function text (a
// ".define" of LP, HP, BP, BR or AP in the expression language, over the
// normalised frequency U that another ".define" gives) compiled once and
// evaluated at any frequency, as the response plot and the built circuit's
// ideal curve read it.
#pragma once

#include <memory>
#include <string>

namespace kv {

class TransferFunction {
 public:
  TransferFunction();
  ~TransferFunction();
  TransferFunction(const TransferFunction&) = delete;
  TransferFunction& operator=(const TransferFunction&) = delete;

  // The text after the symbol name of `functionText`'s ".define", expanded
  // with the definition of U and compiled for the AC analysis. 0, or 15055
  // when a text is missing or does not compile (reported).
  int Compile(const std::string& polynomialText, const std::string& functionText);
  // H at frequency f (Hz); false when the evaluation failed.
  bool Evaluate(double frequency, double* re, double* im);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv
