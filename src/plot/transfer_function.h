// The transfer-function analysis: at the operating point of a document's
// circuit, the small-signal ratio of an output expression to one
// independent source, the input impedance that source sees and the output
// impedance at the output, all by finite differences of operating points
// (each solved in the quiet analysis mode, the circuit built anew).
#pragma once

#include <string>

namespace kv {

class CCTDraw;

// What the three result fields show.
struct TransferFunctionResult {
  std::string transfer, inputImpedance, outputImpedance;
  // The first error of the runs or expressions (0 none); the source found
  // (false: "Bad source." and no impedances).
  int error = 0;
  bool sourceFound = false;
  // The output is the voltage of one or two known nodes or the current of a
  // voltage source (false: "N/A"), and the output runs met an
  // inductor/voltage source loop (output impedance "0").
  bool outputMeasurable = false, loopFound = false;
  // Operating points computed.
  int runs = 0;
};

// The output expression measured at the nominal operating point and with
// the input source raised by 1e-6 (transfer function and input impedance),
// then with a test source "BATBAT" holding a voltage output at its nominal
// value and 1e-6 above it, or the output's own voltage source raised
// (output impedance).
TransferFunctionResult CalculateTransferFunction(CCTDraw* doc, const std::string& output,
                                                 const std::string& inputSource);

// The text Place Text writes on the schematic.
std::string TransferFunctionText(const std::string& output, const std::string& inputSource,
                                 const TransferFunctionResult& r);

}  // namespace kv

namespace kv {

constexpr unsigned kCmdTransferFunction = 17230;

// Analysis > Transfer Function: the dialog on the topmost circuit or SPICE
// text; whether the command is offered.
void RunTransferFunction();
bool TransferFunctionEnabled();

}  // namespace kv

namespace kv {

// The statements a SPICE text carries for the two operating-point tools
// (their dot-keyword codes).
enum AnalysisStatement : int { kStatementTf = 18, kStatementSens = 19 };
// The text with its .TF (or .SENS) statements outside subcircuits, and
// their continuation lines, replaced by `statement` at the place of the
// first; without any before .END, or at the end of the text.
std::string RewriteAnalysisText(const std::string& text, int code, const std::string& statement);
// The same on a SPICE text window's editor, as one undo step (".TF Update",
// ".Sens Update"); nothing in batch mode, for an empty statement or when
// the text already says it.
void RewriteAnalysisStatement(CCTDraw* view, int code, const std::string& statement);

}  // namespace kv
