// The passes after the parser: state cells of the stateful functions, the
// operand check, '^' as power or exclusive or, the postfix conversion,
// constant folding and the whole-waveform state sizing; and the name menus.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/complex_math.h"
#include "expr/compiled_expression.h"
#include "expr/expression_context.h"
#include "expr/expression_state.h"
#include "expr/function_menu.h"
#include "expr/predefined_names.h"
#include "platform/fp_status.h"

namespace kv {

namespace {

// Bounds the operator stack in ToRPN, where operands, operators, separators and opening
// parentheses all take a place, so it limits pending items, not just nesting.
constexpr int kOperatorStack = 149;
constexpr int kPowerKindDepths = 200;

// GD and DEL: their value at a point compares it with the point before.
bool ComparesWithPointBefore(int code) { return code == 39 || code == 44; }
// Number of hidden "0.0" operands PrepareWaveformOps appends to a function's arguments. The
// whole-waveform codes 58 to 65 fall to the default, so a function already switched to one gets no
// cells.
int StateCellCount(int code) {
  switch (code) {
    case 38: case 44: return 2;
    case 39: return 5;
    case 43: return 6;
    case 45: case 46: return 3;
    default: return 0;
  }
}
int WholeWaveformCode(int code) {
  switch (code) {
    case 35: return 58;
    case 36: return 59;
    case 37: return 60;
    case 38: return 61;
    case 43: return 62;
    case 44: return 63;
    case 45: return 64;
    case 46: return 65;
    default: return 0;
  }
}

// Index of the ')' matching the '(' at `open`, or -1.
int MatchingClose(const std::vector<SlotItem>& items, int open) {
  // `open` must index the '(' itself, so that depth rises to 1 there and returns to 0 at its
  // partner.
  int depth = 0;
  for (int i = open; i < int(items.size()); ++i) {
    if (items[i].code == 112) ++depth;
    else if (items[i].code == 111 && --depth == 0) return i;
  }
  // Reachable, because PrepareWaveformOps runs before CheckOperands has verified the parentheses;
  // its callers have to cope with -1.
  return -1;
}

// Works on the infix items in three steps whose order matters: a code replaced in the first step
// no longer matches the tests for nesting depth and state cells in the other two.
void PrepareWaveformOps(ExpressionCompiler& c, std::vector<SlotItem>& items) {
  CompiledExpression& t = *c.target;
  if (c.waveformState && (t.flags & kExprWholeWaveform)) {
    for (int i = 0; i + 1 < int(items.size()); ++i) {
      int whole = WholeWaveformCode(items[i].code);
      if (!whole || items[i + 1].code != 112) continue;
      int close = MatchingClose(items, i + 1);
      // The search covers all nesting levels up to the closing parenthesis, so when an inner
      // function is switched, the ones around it are switched too. With close at -1 the loop does
      // not run.
      for (int k = i + 2; k < close; ++k)
        if (items[k].code >= 47 && items[k].code <= 67) {
          items[i].code = whole;
          break;
        }
    }
  }
  // The points the expression needs before its value means anything: the
  // nesting depth of the functions that compare with the point before (DEL,
  // GD). PH, SUM, RMS and AVG have their values from the first point on (a
  // phase unwraps from it; an integral starts there at 0).
  std::vector<int> openEnds;
  // openEnds holds the closing indexes of the functions around item i, innermost last. DEL(DEL(x))
  // puts two ends on it and gives 2; DEL(a)+DEL(b) drops the first end before the second is pushed
  // and gives 1.
  int deepest = 0;
  for (int i = 0; i < int(items.size()); ++i) {
    while (!openEnds.empty() && i > openEnds.back()) openEnds.pop_back();
    if (ComparesWithPointBefore(items[i].code) && i + 1 < int(items.size()) && items[i + 1].code == 112) {
      int close = MatchingClose(items, i + 1);
      openEnds.push_back(close < 0 ? int(items.size()) : close);
      deepest = std::max(deepest, int(openEnds.size()));
    }
  }
  t.stateDepth = deepest;
  // State cells before each stateful function's closing parenthesis; from
  // the end so that earlier indexes stay valid.
  for (int i = int(items.size()) - 2; i >= 0; --i) {
    int cells = StateCellCount(items[i].code);
    if (!cells || items[i + 1].code != 112) continue;
    int close = MatchingClose(items, i + 1);
    if (close < 0) continue;
    std::vector<SlotItem> added;
    for (int k = 0; k < cells; ++k) {
      // Each cell comes with its own separator, so DEL(x) becomes DEL(x,0.0,0.0). CheckOperands
      // counts the separator as an operator and the cell as an operand, which keeps its balance.
      // In ToRPN the low precedence -1 flushes the argument's pending operators before the cell.
      SlotItem sep;
      sep.code = 23;
      sep.precedence = -1;
      sep.text = ",";
      sep.hidden = 1;
      SlotItem cell;
      cell.code = 10;
      cell.precedence = 15;
      cell.text = "0.0";
      cell.hidden = 1;
      added.push_back(sep);
      added.push_back(cell);
    }
    items.insert(items.begin() + close, added.begin(), added.end());
  }
}

// Tells whether an item needs one more operand to its right in the CheckOperands balance.
// Operands, parentheses and precedence 14 do not count; a prefix operator (12) counts only as the
// very last item, where nothing is left for it to act on.
bool IsCountedOperator(const std::vector<SlotItem>& items, int i) {
  int p = items[i].precedence;
  if (p == 15 || p == 14 || p == -2) return false;
  if (p == 12) return i + 1 >= int(items.size());
  return true;
}

// Scans left to right and keeps operators at or below operands, and operands at most one ahead; a
// valid expression ends with operands exactly one ahead. It also changes items: a minus found
// where an operand is due becomes the prefix minus, code 110.
int CheckOperands(ExpressionCompiler& c, std::vector<SlotItem>& items) {
  if (items.empty()) return c.ReportError(kMsgOperandExpected, c.text);
  int operands = 0, operators = 0, opens = 0, closes = 0;
  for (int i = 0; i < int(items.size()); ++i) {
    SlotItem& it = items[i];
    int p = it.precedence;
    if (p == 15) {
      if (++operands > operators + 1) return c.ReportError(kMsgOperatorExpected, c.text);
    } else if (p == -2) {
      if (it.code == 112) {
        ++opens;
      } else {
        if (++closes > opens) return c.ReportError(kMsgUnexpectedClose, c.text);
        if (i > 0 && IsCountedOperator(items, i - 1)) return c.ReportError(kMsgOperandExpected, c.text);
        // Needed beside the test above, since IsCountedOperator passes over a prefix operator that
        // is not the last item.
        if (i > 0 && items[i - 1].precedence == 12) return c.ReportError(kMsgOperandExpected, c.text);
      }
    } else if (p != 14) {
      if (IsCountedOperator(items, i)) ++operators;
      if (operators > operands) {
        // One prefix minus is accepted in a row. In a--b the second minus becomes code 110 and the
        // count returns to 1; in a---b the third follows a 110 and is an error.
        bool afterUnary = i > 0 && items[i - 1].code == 110;
        if (it.code == 103 && !afterUnary) {
          it.code = 110;
          it.precedence = 12;
          it.text = "-";
          // The prefix minus takes no extra operand, so its count is withdrawn. As the last item
          // it stays counted, and the final comparison then reports the missing operand.
          if (i + 1 < int(items.size())) --operators;
        } else {
          return c.ReportError(kMsgOperandExpected, c.text);
        }
      }
    }
  }
  if (operators >= operands) return c.ReportError(kMsgOperandExpected, c.text);
  if (opens > closes) return c.ReportError(kMsgMissingClose, c.text);
  return 0;
}

// Turns '^' (106) into power (68) unless the operands to its left are digital. Must run before
// ToRPN, because the precedence changes to 13 as well.
void MarkAnalogPower(ExpressionCompiler& c, std::vector<SlotItem>& items) {
  if ((c.target->flags & kExprDigitalText) || (c.flags & (0x80 | 0x20 | 0x8))) return;
  enum { kUnknown, kDigital, kAnalog };
  // One entry per open parenthesis level, plus the outermost. The first item that settles a level
  // decides it; a constant (7) leaves it open, so 2^3 is still unknown at '^' and becomes a power.
  std::vector<int> kind(1, kUnknown);
  for (SlotItem& it : items) {
    // This reference is stale once the vector is pushed or popped, so both parenthesis branches
    // leave the iteration without touching it again.
    int& k = kind.back();
    if (it.code == 112) {
      if (int(kind.size()) >= kPowerKindDepths) return;  // the parser refuses deeper nesting
      kind.push_back(kUnknown);
      continue;
    }
    if (it.code == 111) {
      int inner = kind.back();
      if (kind.size() > 1) kind.pop_back();
      // A closed group passes its kind outward if the outer level is still undecided: with a
      // digital d, (d)^x keeps the exclusive or.
      if (kind.back() == kUnknown) kind.back() = inner;
      continue;
    }
    if (it.code == 106) {
      if (k != kDigital) {
        it.code = 68;
        it.precedence = 13;
      }
      continue;
    }
    if (k != kUnknown) continue;
    if (it.precedence == 8 || it.precedence == 9 || it.code == 1 || it.code == 2 || it.code == 3) k = kDigital;
    else if (it.code != 7) k = kAnalog;
  }
}

// Codes that ToRPN marks as operands. Code 2 is absent because ToRPN rewrites it to 1 before
// setting the marks.
bool IsOperandCode(int code) {
  switch (code) {
    case 1: case 3: case 4: case 6: case 7: case 9: case 10: case 13: case 14: case 29: case 40: case 41:
    case 79: case 134: case 161: case 516: case 517: case 553: case 576:
      return true;
    default:
      return false;
  }
}

// Operator-precedence conversion in which operands pass through the stack too, leaving it when the
// next weaker item arrives. For a+b*c the output is a b c * +. The stack holds indexes into items,
// so items must not change during the loop.
int ToRPN(ExpressionCompiler& c, std::vector<SlotItem>& items) {
  CompiledExpression& t = *c.target;
  std::vector<int> stack;
  stack.reserve(kOperatorStack);
  auto output = [&](const SlotItem& it) -> bool {
    // Separators and parentheses have done their work by ordering the stack and produce no token.
    // Returning true counts them as handled; false means that no token could be appended.
    if (it.code == 23 || it.code == 112 || it.code == 111 || it.code == 0) return true;
    ExpressionToken* tok = t.AppendToken();
    if (!tok) return false;
    tok->opCode = int16_t(it.code);
    tok->value = it.value;
    tok->hidden = it.hidden;
    SmallString::Set(tok->text, it.text.c_str());
    return true;
  };
  for (int i = 0; i < int(items.size()); ++i) {
    const SlotItem& it = items[i];
    if (it.code == 111) {
      while (!stack.empty() && items[stack.back()].code != 112) {
        if (!output(items[stack.back()])) return c.ReportError(15002);
        stack.pop_back();
      }
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    if (it.code != 112) {
      while (!stack.empty()) {
        const SlotItem& top = items[stack.back()];
        if (top.code == 112) break;
        // Equal precedence pops, which groups from the left: a-b-c gives a b - c -, and 2^3^2 is
        // (2^3)^2 = 64. Prefix operators (12) are exempt, as they must wait for the operand that
        // follows.
        bool pop = top.precedence > it.precedence || (top.precedence == it.precedence && it.precedence != 12);
        // In 2^-3 the minus (12) would otherwise push out the power (13) before its right operand
        // exists. Kept on the stack, the output is 2 3, minus, power.
        if (top.code == 68 && it.code == 110) pop = false;
        if (!pop) break;
        if (!output(top)) return c.ReportError(15002);
        stack.pop_back();
      }
    }
    // Every push is bounded, parentheses included.
    if (int(stack.size()) >= kOperatorStack) return c.ReportError(kMsgNestingTooDeep);
    stack.push_back(i);
  }
  while (!stack.empty()) {
    if (!output(items[stack.back()])) return c.ReportError(15002);
    stack.pop_back();
  }
  // Two-state digital operands pair only with == and != or take ~.
  int pending = 0;
  // `pending` counts operands of code 2 or 133 not yet consumed. Tokens 2 2 95 become 1 1 95, and
  // 2 104 becomes 1 108; another operator met while some are pending is an error.
  for (ExpressionToken* tok = t.First(); tok; tok = NextItem(tok)) {
    if (tok->opCode == 2 || tok->opCode == 133) {
      if (++pending > 2) return c.ReportError(kMsgInvalidExpression);
      if (tok->opCode == 2) tok->opCode = 1;
      continue;
    }
    if (pending == 0 || IsOperandCode(tok->opCode) || tok->opCode == 132) continue;
    if ((tok->opCode == 95 || tok->opCode == 96) && pending == 2) pending = 0;
    else if (tok->opCode == 104) tok->opCode = 108, pending = 0;
    else return c.ReportError(kMsgInvalidExpression);
  }
  for (ExpressionToken* tok = t.First(); tok; tok = NextItem(tok)) {
    tok->operand = IsOperandCode(tok->opCode) ? 1 : 0;
    tok->digital = (tok->opCode == 1 || tok->opCode == 3) ? 1 : 0;
  }
  return 0;
}

// Runs after folding, so operands merged into one constant are counted once. If no code from 47 to
// 67 is present, the whole-waveform flag is cleared and the state is left untouched.
int SizeWaveformState(ExpressionCompiler& c) {
  CompiledExpression& t = *c.target;
  if (!c.waveformState || !(t.flags & kExprWholeWaveform)) return 0;
  bool whole = false;
  int operands = 0;
  for (ExpressionToken* tok = t.First(); tok; tok = NextItem(tok)) {
    if (tok->opCode >= 47 && tok->opCode <= 67) whole = true;
    if (tok->operand) ++operands;
  }
  if (!whole) {
    t.flags &= ~uint32_t(kExprWholeWaveform);
    return 0;
  }
  c.waveformState->count = operands;
  c.waveformState->entries.assign(operands + 1, 0);
  return 0;
}

}  // namespace

// The order is binding: cells are inserted before the operand check so they are counted, '^' is
// settled before precedence is used, and sizing follows folding. A nonzero code stops the chain,
// with items and target possibly already changed.
int RunCompilerPasses(ExpressionCompiler& c, std::vector<SlotItem>& items) {
  PrepareWaveformOps(c, items);
  int code = CheckOperands(c, items);
  if (code) return code;
  MarkAnalogPower(c, items);
  code = ToRPN(c, items);
  if (code) return code;
  code = c.target->FoldConstants();
  if (code) return code;
  return SizeWaveformState(c);
}

// Replaces constant subexpressions in the postfix list by one constant each. For x+2*3 the tokens
// x 2 3 * + become x 6 +. Every fold deletes at least one token, so the repetition ends.
int CompiledExpression::FoldConstants() {
  // Only the folding's own faults count (1/0 between two constants).
  platform::FpFaultsSetAside aside;
  if (tokens.count <= 1) return ReportMathError();
  char text[512];
  bool folded = true;
  while (folded) {
    folded = false;
    ExpressionToken* prev1 = nullptr;  // token before the present one
    ExpressionToken* prev2 = nullptr;  // the one before that
    for (ExpressionToken* tok = First(); tok; tok = NextItem(tok)) {
      int op = tok->opCode;
      if (prev1 && prev1->opCode == 7 && (op == 72 || op == 75 || op == 77 || op == 110)) {
        double v = prev1->value.re;
        const char* operand = prev1->text.text ? prev1->text.text : "";
        switch (op) {
          // Clamping the exponent keeps the result finite: 1000 is treated as 350, giving about
          // 1e152.
          case 72: v = std::exp(std::min(350.0, std::max(-350.0, v))); break;
          case 75: v = LogSafe(false, std::fabs(v)); break;
          case 77: v = std::sqrt(std::fabs(v)); break;
          default: v = -v; break;
        }
        const char* name = tok->text.text ? tok->text.text : "";
        // The text is built in the local buffer first, since `operand` points into the very string
        // that is replaced below. Overlong text is cut to fit; the value is unaffected.
        if (op == 110) std::snprintf(text, sizeof text, "%s%s", name, operand);
        else std::snprintf(text, sizeof text, "%s(%s)", name, operand);
        prev1->value.re = v;
        prev1->value.im = 0;
        SmallString::Set(prev1->text, text);
        tokens.Delete(tok);
        folded = true;
        // The scan restarts from the first token, because tok has been deleted and can't be used
        // to step on.
        break;
      }
      if (prev1 && prev2 && prev1->opCode == 7 && prev2->opCode == 7 &&
          (op == 68 || op == 100 || op == 101 || op == 102 || op == 103)) {
        double a = prev2->value.re, b = prev1->value.re, v = 0;
        switch (op) {
          // A negative base with a fractional exponent has no real result and yields 0, as in
          // (-8)^0.5.
          case 68: v = (a >= 0 || IsIntegralValue(b)) ? PowSafe(a, b) : 0.0; break;
          case 100: v = a * b; break;
          case 101: v = a / b; break;
          case 102: v = a + b; break;
          default: v = a - b; break;
        }
        // The parentheses keep the grouping readable when the result is folded again: (2+3), then
        // ((2+3)*4).
        std::snprintf(text, sizeof text, "(%s%s%s)", prev2->text.text ? prev2->text.text : "",
                      tok->text.text ? tok->text.text : "", prev1->text.text ? prev1->text.text : "");
        prev2->value.re = v;
        prev2->value.im = 0;
        SmallString::Set(prev2->text, text);
        tokens.Delete(tok);
        tokens.Delete(prev1);
        folded = true;
        break;
      }
      prev2 = prev1;
      prev1 = tok;
    }
  }
  return ReportMathError();
}

// Counts the matching entries and, if `out` is given and mode is not 0, also appends them; a
// caller can thus ask for the count alone.
int BuildFunctionMenu(int opCode, const std::vector<MenuPart>& parts, int analysisIndex, int mode,
                      std::vector<FunctionMenuEntry>* out) {
  int count = 0;
  // An index outside 0 to 15 gives an empty mask, so no row passes and the count is 0.
  unsigned bit = (analysisIndex >= 0 && analysisIndex < 16) ? (1u << analysisIndex) : 0;
  const PredefinedName* rows = PredefinedNames();
  auto add = [&](const std::string& text, bool newColumn) {
    ++count;
    if (out && mode != 0) out->push_back({text, newColumn});
  };
  int perColumn = 0;
  for (int r = 0; r < PredefinedNameCount(); ++r) {
    const PredefinedName& row = rows[r];
    if (!(row.usableIn & bit)) continue;
    // Mode 3 lists the operator rows and ignores opCode and parts. A new column starts at the 10th
    // entry, the 19th and so on.
    if (mode == 3) {
      if (row.kindFlags != kKindOperator) continue;
      std::string name = std::string(row.name) == "&" ? "&&" : row.name;
      add(name, perColumn > 0 && perColumn % 9 == 0);
      ++perColumn;
      continue;
    }
    if (row.opCode != opCode) continue;
    if (row.minArgs || row.maxArgs) {
      for (const MenuPart& part : parts) {
        if (!part.name || !*part.name || !(part.classMask & row.componentClasses)) continue;
        char text[200];
        // Limits function name plus part name to 95 characters: a 2-character function name leaves
        // 93 for the part. A longer part name is cut.
        int room = 95 - int(std::string(row.name).size());
        std::snprintf(text, sizeof text, "%s(%.*s)", row.name, room < 0 ? 0 : room, part.name);
        add(text, mode == 1 && perColumn > 0 && perColumn % 10 == 0);
        ++perColumn;
      }
    } else {
      add(row.name, false);
    }
  }
  return count;
}

}  // namespace kv
