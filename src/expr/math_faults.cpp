// Floating-point faults and math-library errors become the program's error
// convention: 15071 while a fault is pending, 15060 once its text sits in the
// pending error as message 15003 "Floating point '%s'.".
#include "core/message_texts.h"
#include "core/pending_error.h"
#include "expr/compiled_expression.h"
#include "expr/expression_state.h"
#include "platform/fp_status.h"

namespace kv {

void ClearMathErrors() {
  platform::ClearFpStatus();
  ExpressionState& s = GetExpressionState();
  s.errorCode = 0;
  s.faultCode = 0;
}

int CheckFpStatus() {
  ExpressionState& s = GetExpressionState();
  if (s.errorCode) return 0;
  unsigned status = platform::ReadFpStatus();
  if (!(status & platform::kFpFaultMask)) return 0;
  // Underflow and inexact never count: device models underflow on purpose.
  if (status & platform::kFpZeroDivide) s.faultCode = 131;
  else if (status & platform::kFpOverflow) s.faultCode = 132;
  else s.faultCode = 129;
  s.errorCode = kMsgMathPending;
  return s.faultCode;
}

void RaiseMathFault(int faultCode) {
  ExpressionState& s = GetExpressionState();
  if (s.errorCode) return;
  s.faultCode = faultCode;
  s.errorCode = kMsgMathPending;
}

int ReportMathError() {
  ExpressionState& s = GetExpressionState();
  if (s.errorCode == 0) CheckFpStatus();
  if (s.errorCode != kMsgMathPending) {
    int code = s.errorCode;
    s.errorCode = 0;
    return code;
  }
  platform::ClearFpStatus();
  const char* text = ExpressionMessageText(14971 + s.faultCode);
  if (!text || !*text) text = "math error";
  // The message keeps its marker, so it is shown as an error.
  SetErrorMessage(kMsgFloatingPoint, text);
  ClearMathErrors();
  return kMsgPending;
}

}  // namespace kv
