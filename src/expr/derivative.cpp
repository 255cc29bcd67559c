/*
 * Turns a compiled expression into its derivative. The postfix tokens are read from last to first
 * into a tree of nodes, a second tree is derived from it by the rules of calculus, and that tree
 * is written out either as postfix tokens for the evaluator or as text for display. The nodes live
 * in one Deriver and point back into the input's tokens, so the input must outlive the walk. An
 * operation without a rule would silently get slope 0, so both entry points run the check for
 * unsupported operations before they derive.
 */
#include "expr/derivative.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/c_locale.h"
#include "core/char_classes.h"
#include "expr/compiled_expression.h"
#include "expr/expression_context.h"
#include "expr/predefined_names.h"

namespace kv {

namespace {

enum NodeKind { kHolder, kConstant, kVariable, kUnary, kBinary, kTernary, kRadix };

// One operand or operation of the tree. A unary node uses only a; a binary node has its left
// operand in a and its right one in b. The node owns nothing it points to.
struct Node {
  int kind = kConstant;
  int op = 0;
  double value = 0;
  // Serves only as an identity: Derive compares this address with the wanted variable's and does
  // not read through it.
  const void* variable = nullptr;
  // The input token this node was read from, or null for a node made by a differentiation rule. It
  // supplies the spelling and, for a variable, the whole token to copy.
  const ExpressionToken* source = nullptr;
  Node* a = nullptr;
  Node* b = nullptr;
  // Set for a two-operand function that Print must write as name(a,b) instead of placing the name
  // between its operands.
  bool callForm = false;
};

// Operation codes whose derivative the rules below know.
bool HasUnaryRule(int op) {
  // Keep this list in step with the switch in Derive: a code accepted here but absent there falls
  // to the default and gets slope 0 with no message.
  switch (op) {
    case 35: case 36: case 37: case 38: case 39: case 74: case 76: case 78: case 104: case 108: case 150:
    case 151: case 575: case 71: case 72: case 73: case 75: case 77: case 110:
      return true;
    default:
      return op >= 580 && op <= 603;
  }
}
bool HasBinaryRule(int op) {
  // Some codes here have no case of their own in Derive. The comparisons, for instance, jump
  // between 0 and 1 and are flat elsewhere, so its default of 0 is their rule.
  switch (op) {
    case 68: case 159: case 160: case 69: case 100: case 101: case 102: case 103: case 153: case 154:
    case 70: case 80: case 81: case 82: case 115: case 116: case 91: case 92: case 93: case 94: case 95:
    case 96: case 105: case 106: case 107: case 152:
      return true;
    default:
      return false;
  }
}
bool IsVariableCode(int op) {
  switch (op) {
    case 3: case 4: case 6: case 9: case 13: case 14: case 134: case 576: case 29: case 40: case 41:
    case 79: case 161: case 516: case 517: case 1:
      return true;
    default:
      return false;
  }
}

// Steps back at least one token, then over the hidden ones, which hold operand states and counts
// and not operands the user wrote. Null in, or the start of the list, gives null.
const ExpressionToken* PrevVisible(const ExpressionToken* t) {
  for (t = t ? PrevItem(t) : nullptr; t && t->hidden; t = PrevItem(t)) {
  }
  return t;
}

// Two tokens read the same variable exactly when this gives the same address for both, so each
// kind of token must be reduced to the place its value is stored.
const void* VariableAddress(const ExpressionToken* t) {
  if (t->opCode == 4 || t->opCode == 6) return t->value.address;
  if (t->opCode == 9 || t->opCode == 13 || t->opCode == 14) return t->value.pointer;
  if (t->opCode == 134) return GetExpressionContext().NodeVoltageAddress(t->value.index);
  return nullptr;  // operation variables (S, RND, J) are never the variable
}

class Deriver {
 public:
  Node* Build(const ExpressionToken*& pos);
  Node* Derive(Node* n, const void* variable);
  // Makes a constant without a source token, which is how the rules bring in their own numbers.
  Node* K(double v) {
    Node* n = New();
    n->kind = kConstant;
    n->value = v;
    return n;
  }
  Node* U(int op, Node* a) {
    Node* n = New();
    n->kind = kUnary;
    n->op = op;
    n->a = a;
    return n;
  }
  Node* B(int op, Node* a, Node* b);
  // Copies the whole subtree, so that a rule can use u several times while the input tree stays as
  // it was. The source pointers and callForm come along, and the copy therefore prints with the
  // user's spelling.
  Node* Copy(const Node* n) {
    if (!n) return nullptr;
    Node* c = New();
    *c = *n;
    c->a = Copy(n->a);
    c->b = Copy(n->b);
    return c;
  }
  void WriteTokens(const Node* n, CompiledExpression& out, bool& ok);
  void Print(const Node* n, std::string& out);

  // The derivative is shown as text (the Calculator): a quotient's rule
  // keeps its textbook form u'/v - u*v'/v^2.
  bool forDisplay = false;

 private:
  Node* New() {
    pool_.emplace_back();
    return &pool_.back();
  }
  // The comparison is exact: only a node that is literally the constant counts, not an expression
  // that happens to work out to it.
  static bool IsK(const Node* n, double v) { return n->kind == kConstant && n->value == v; }
  // A deque, because adding at its end leaves the existing elements where they are. The tree is
  // held together by plain pointers into this pool, and a vector would break them when it grows.
  std::deque<Node> pool_;
};

// Makes a binary node, or returns something simpler when an operand is a plain 0 or 1. For 3*X the
// product rule gives 0*X + 3*1, which shrinks here to 3. Only sums, differences and products are
// simplified. Two constants are not combined, and a quotient stays: X/2 is shown as 1/2-0/2^2.
Node* Deriver::B(int op, Node* a, Node* b) {
  // Simplification while building.
  if (op == 102) {
    if (IsK(a, 0)) return b;
    if (IsK(b, 0)) return a;
  } else if (op == 103) {
    if (IsK(b, 0)) return a;
    // 0 - b becomes a negation; returning b alone would lose the sign.
    if (IsK(a, 0)) return U(110, b);
  } else if (op == 100) {
    if (IsK(a, 0) || IsK(b, 0)) return K(0);
    if (IsK(a, 1)) return b;
    if (IsK(b, 1)) return a;
  }
  Node* n = New();
  n->kind = kBinary;
  n->op = op;
  n->a = a;
  n->b = b;
  return n;
}

// Builds the subtree whose last token is pos and leaves pos on the visible token before that
// subtree. In postfix order an operation follows its operands, so for X 2 ^ the power is met
// first, then 2 as its right operand, then X as its left. When the tokens run out, a constant 0
// stands in.
Node* Deriver::Build(const ExpressionToken*& pos) {
  const ExpressionToken* t = pos;
  if (!t) return K(0);
  // Must happen before the recursive calls below, which take pos as the end of their own operand.
  pos = PrevVisible(t);
  int op = t->opCode;
  Node* n = nullptr;
  if (op == 7 || op == 553) {
    n = K(op == 7 ? t->value.re : 0);
    n->source = t;
    return n;
  }
  if (IsVariableCode(op) && t->operand) {
    n = New();
    n->kind = kVariable;
    n->op = op;
    n->variable = VariableAddress(t);
    n->source = t;
    return n;
  }
  // These take a single operand and are settled before the count further down, which gives two
  // operands to every keyword.
  if (op == 74 || op == 104 || op == 108 || op == 110) {
    Node* a = Build(pos);
    n = U(op, a);
    n->source = t;
    return n;
  }
  if (op == 121) {
    // A radix value is a leaf: skip the operand states (the count is hidden).
    int count = 0;
    for (const ExpressionToken* h = PrevItem(t); h && h->hidden; h = PrevItem(h))
      if (h->opCode == 7) {
        count = int(h->value.re);
        break;
      }
    // pos already stands on the last operand, so a count of 4 passes four visible tokens and
    // leaves pos in front of them all.
    for (int k = 0; k < count && pos; ++k) pos = PrevVisible(pos);
    n = K(0);
    n->kind = kRadix;
    n->source = t;
    return n;
  }
  int args = IsPredefinedKeyword(op) ? 2 : PredefinedFunctionArgCount(op);
  if (args == 2) {
    // Right before left, because the tokens are read backwards. Swapping the two calls would turn
    // A-B into B-A.
    Node* right = Build(pos);
    Node* left = Build(pos);
    n = New();
    n->kind = kBinary;
    n->op = op;
    n->a = left;
    n->b = right;
    n->source = t;
    const char* text = t->text.text ? t->text.text : "";
    const PredefinedName* rows = PredefinedNames();
    // The name table tells the spelling: a code listed with arguments is written as a call, one
    // without them stands between its operands.
    for (int r = 0; r < PredefinedNameCount(); ++r)
      if (rows[r].opCode == op) {
        n->callForm = rows[r].minArgs != 0;
        break;
      }
    // The sign wins over the table, so a power typed as ^ or ** is printed the same way again.
    if (text[0] == '^' || std::strncmp(text, "**", 2) == 0) n->callForm = false;
    return n;
  }
  if (args == 3) {
    Node* third = Build(pos);
    Node* second = Build(pos);
    Node* first = Build(pos);
    // For IF(X>0, X, 2) the derivative shrinks to (X>0) != 0, that is 1 where the condition holds
    // and 0 elsewhere, since the comparisons themselves have slope 0.
    if (op == 155) {
      // IF(c, a, b) = (c != 0)*a + (c == 0)*b: the evaluator takes any
      // non-zero condition as true, so the rewrite must too.
      return B(102, B(100, B(95, first, K(0)), second), B(100, B(96, Copy(first), K(0)), third));
    }
    // For LIMIT(X, 0, 5) only the first product depends on X, so the slope is 1 between the limits
    // and 0 beyond them.
    if (op == 156) {
      // LIMIT(x, lo, hi) = ((x >= lo) AND (x <= hi))*x + (x < lo)*lo + (x > hi)*hi
      Node* x = first;
      Node* in = B(80, B(93, x, second), B(94, Copy(x), third));
      Node* sum = B(102, B(100, in, Copy(x)), B(100, B(91, Copy(x), Copy(second)), Copy(second)));
      return B(102, sum, B(100, B(92, Copy(x), Copy(third)), Copy(third)));
    }
    n = K(0);
    n->source = t;
    return n;
  }
  // Any other operand becomes a leaf with a null address, which Derive treats as independent of
  // the variable.
  if (t->operand) {
    n = New();
    n->kind = kVariable;
    n->op = op;
    n->source = t;
    return n;
  }
  Node* a = Build(pos);
  n = U(op, a);
  n->source = t;
  return n;
}

// Returns a new tree for the slope of n and leaves n unchanged. Operands are derived first, and
// each rule then combines their slopes with copies of the operands.
Node* Deriver::Derive(Node* n, const void* variable) {
  switch (n->kind) {
    case kConstant:
    case kRadix:
      return K(0);
    case kVariable:
      // The null test comes first, so an operand without an address has slope 0 even if the wanted
      // address is null too.
      return K(n->variable && n->variable == variable ? 1 : 0);
    case kUnary: {
      Node* du = Derive(n->a, variable);
      // Ends early when the operand does not depend on the variable. Without this, a rule that
      // divides would leave terms such as 0/u, which B does not remove.
      if (IsK(du, 0)) return K(0);
      Node* u = n->a;
      auto cu = [&]() { return Copy(u); };
      auto sq = [&](Node* x) { return B(68, x, K(2)); };
      auto root = [&](Node* x) { return B(68, x, K(0.5)); };
      // (u >= 0) - (u < 0) is 1 for u = 0 and 0 - 1 = -1 for u = -3.
      auto sign = [&]() { return B(103, B(93, cu(), K(0)), B(91, cu(), K(0))); };
      // The inverse functions below divide by the root of 1 - u^2 or u^2 - 1.
      // Where that is negative the function is complex with a constant real
      // part, the part a device follows: its slope is 0 there, not the
      // division by the 0 that a power 0.5 of a negative number gives.
      auto oneLess = [&]() { return B(103, K(1), sq(cu())); };
      auto lessOne = [&]() { return B(103, sq(cu()), K(1)); };
      // A factor of 1 or 0 used as the numerator. For a negative radicand the root evaluates to 0
      // as well, and the evaluator's real division turns 0/0 into 0*1e50 = 0, the wanted flat
      // slope.
      auto inside = [&](Node* radicand) { return B(92, radicand, K(0)); };
      switch (n->op) {
        case 36: return U(36, du);  // IM is linear
        case 35: return U(35, du);  // RE is linear
        case 37: case 73:           // |u|: the sign of u, +1 at 0
          return B(100, sign(), du);
        case 76:                    // 20 log10|u|
          // The factor is 20/ln(10), from the change of base of the logarithm.
          return B(100, K(8.685889638065037), B(101, du, cu()));
        case 38:                    // phase in degrees: Im(u'/u) * 180/pi
          return B(100, U(36, B(101, du, cu())), K(57.29577951308232));
        case 39: case 74: case 78: case 104: case 108: case 150: case 151: case 575:
          return K(0);
        case 71: return B(101, du, cu());
        case 72: return B(100, U(72, cu()), du);
        case 75: return B(100, K(0.4342944819032518), B(101, du, cu()));
        // SQRT takes the root of |u|, so its slope turns with the sign of u
        // (a power 0.5 of a negative u is 0 and would divide by it).
        case 77: return B(100, du, B(101, B(100, K(0.5), sign()), U(77, cu())));
        case 110: return U(110, du);
        case 580: return B(100, U(581, cu()), du);
        case 581: return U(110, B(100, U(580, cu()), du));
        case 582: return B(100, sq(U(584, cu())), du);
        case 583: return U(110, B(100, sq(U(585, cu())), du));
        case 584: return B(100, B(100, U(582, cu()), U(584, cu())), du);
        case 585: return B(100, U(110, B(100, U(583, cu()), U(585, cu()))), du);
        // For u = 0.6 the radicand is 0.64 and the slope 1/0.8 = 1.25 times u'; for u = 2 it is
        // negative and the slope is 0.
        case 586: return B(100, du, B(101, inside(oneLess()), root(oneLess())));
        case 587: return B(100, du, B(101, U(110, inside(oneLess())), root(oneLess())));
        case 588: return B(100, du, B(101, K(1), B(102, K(1), sq(cu()))));
        case 589: return B(100, du, B(101, K(-1), B(102, K(1), sq(cu()))));
        case 590: return B(100, du, B(101, inside(lessOne()), B(100, cu(), root(lessOne()))));
        case 591: return B(100, du, B(101, U(110, inside(lessOne())), B(100, cu(), root(lessOne()))));
        case 592: return B(100, U(593, cu()), du);
        case 593: return B(100, U(592, cu()), du);
        case 594: return B(100, sq(U(596, cu())), du);
        case 595: return B(100, K(-1), B(100, sq(U(597, cu())), du));
        case 596: return B(100, K(-1), B(100, du, B(100, U(596, cu()), U(594, cu()))));
        case 597: return B(100, K(-1), B(100, du, B(100, U(597, cu()), U(595, cu()))));
        case 598: return B(100, du, B(101, K(1), root(B(102, sq(cu()), K(1)))));
        case 599: return B(100, du, B(101, inside(lessOne()), root(lessOne())));
        case 600: return B(100, du, B(101, K(1), B(103, K(1), sq(cu()))));
        case 601: return B(100, du, B(101, K(-1), B(103, sq(cu()), K(1))));
        case 602: return B(100, du, B(101, U(110, inside(oneLess())), B(100, cu(), root(oneLess()))));
        case 603: return B(100, du, B(101, K(-1), B(100, cu(), root(B(102, K(1), sq(cu()))))));
        default: return K(0);  // not reached: such inputs are refused first
      }
    }
    case kBinary: {
      Node* u = n->a;
      Node* v = n->b;
      Node* du = Derive(u, variable);
      Node* dv = Derive(v, variable);
      switch (n->op) {
        // The general rule is v*u'*u^(v-1) + u^v*ln(u)*v'. A constant exponent is lowered by one
        // at once, so X^3 becomes 3*X^2 and not 3*X^(3-1).
        case 68: case 159: case 160: {
          Node* first = K(0);
          if (!IsK(du, 0)) {
            Node* vm1 = v->kind == kConstant ? K(v->value - 1) : B(103, Copy(v), K(1));
            first = B(100, B(100, du, Copy(v)), B(68, Copy(u), vm1));
          }
          // With a fixed exponent the second term is left out entirely, so no logarithm of u
          // appears in the result.
          if (IsK(dv, 0)) return first;
          Node* second = B(100, B(100, B(68, Copy(u), Copy(v)), U(71, Copy(u))), dv);
          return B(102, first, second);
        }
        case 69: return du;
        case 100: return B(102, B(100, du, Copy(v)), B(100, Copy(u), dv));
        case 101:
          // The quotient of a variable by itself is constant, and answering 0 here spares the
          // result two terms that cancel. Variables without an address match too, but their slopes
          // are 0 anyway.
          if (u->kind == kVariable && v->kind == kVariable && u->variable == v->variable && u->op == v->op)
            return K(0);
          if (forDisplay) return B(103, B(101, du, Copy(v)), B(101, B(100, Copy(u), dv), B(68, Copy(v), K(2))));
          // Evaluated as u'/v - (u/v)*v'/v: the same value without the square
          // (and the product u*v'), which a v above 1e100 would lose to the
          // power's guard (EXP(350*x)/EXP(350*x) had a slope of -3.5e106).
          return B(103, B(101, du, Copy(v)), B(101, B(100, B(101, Copy(u), Copy(v)), dv), Copy(v)));
        case 102: return B(102, du, dv);
        case 103: return B(103, du, dv);
        // The comparisons pick the slope of the operand that is taken: with u = 2 and v = 5 this
        // is 1*u' + 0*v'.
        case 153: return B(102, B(100, B(91, Copy(u), Copy(v)), du), B(100, B(91, Copy(v), Copy(u)), dv));
        case 154: return B(102, B(100, B(92, Copy(u), Copy(v)), du), B(100, B(92, Copy(v), Copy(u)), dv));
        case 152: {
          // atan2(u, v): (v u' - u v') / (u^2 + v^2)
          Node* num = B(103, B(100, Copy(v), du), B(100, Copy(u), dv));
          return B(101, num, B(102, B(68, Copy(u), K(2)), B(68, Copy(v), K(2))));
        }
        default: return K(0);
      }
    }
    default:
      return K(0);
  }
}

// A power read from the input keeps its own sign, one made by a rule is written ^, and the call
// form uses the function's name from the table.
const char* OpName(const Node* n) {
  if (n->op == 68 && n->kind == kBinary) {
    if (n->source && n->source->text.text && !n->callForm) return n->source->text.text;
    if (!n->source) return "^";
  }
  const char* name = PredefinedFunctionName(n->op);
  return name ? name : "?";
}

// Writes operands before their operation, the postfix order the evaluator runs. Once a token
// cannot be appended, ok stays false and the remaining calls return at once, leaving a partial
// result in out.
void Deriver::WriteTokens(const Node* n, CompiledExpression& out, bool& ok) {
  if (!ok || !n) return;
  if (n->kind == kUnary) WriteTokens(n->a, out, ok);
  if (n->kind == kBinary) {
    WriteTokens(n->a, out, ok);
    WriteTokens(n->b, out, ok);
  }
  ExpressionToken* t = out.AppendToken();
  if (!t) {
    ok = false;
    return;
  }
  if (n->kind == kConstant || n->kind == kRadix) {
    char text[40];
    // The text is rounded to 16 digits, but the evaluator reads value.re, which keeps the full
    // number.
    FormatC(text, sizeof text, "%.16G", n->value);
    t->opCode = 7;
    t->operand = 1;
    t->value.re = n->value;
    SmallString::Set(t->text, text);
  } else if (n->kind == kVariable && n->source) {
    // The entire token is taken over, so its address, operand mark and text all stay those of the
    // input.
    t->CopyFrom(*n->source);
  } else {
    t->opCode = int16_t(n->op);
    // Marks an operation: the evaluator pushes an entry only for a token with operand set, and
    // otherwise works on the entries already there.
    t->operand = 0;
    SmallString::Set(t->text, OpName(n));
  }
}

// A higher number binds tighter. Print compares the numbers of binary nodes only, so the 0 of a
// leaf does not decide on brackets.
int PrintPrecedence(const Node* n) {
  switch (n->kind) {
    case kUnary: return 6;
    case kBinary:
      switch (n->op) {
        case 80: case 91: case 92: case 93: case 94: case 95: case 96: return 1;
        case 100: case 101: return 3;
        case 102: case 103: return 2;
        default: return 4;
      }
    default: return 0;
  }
}

void Deriver::Print(const Node* n, std::string& out) {
  char number[40];
  switch (n->kind) {
    case kConstant:
    case kRadix:
      FormatC(number, sizeof number, "%.16g", n->value);
      out += number;
      return;
    case kVariable:
      if (n->source && n->source->text.text) out += n->source->text.text;
      else out += "BadVar";
      return;
    case kUnary: {
      out += n->op == 110 ? "-" : OpName(n);
      out += "(";
      // The argument has its brackets already; a binary one gets a second pair, as in -((A+B)).
      bool wrap = n->a->kind == kBinary;
      if (wrap) out += "(";
      Print(n->a, out);
      if (wrap) out += ")";
      out += ")";
      return;
    }
    case kBinary: {
      if (n->callForm) {
        out += OpName(n);
        out += "(";
        Print(n->a, out);
        out += ",";
        Print(n->b, out);
        out += ")";
        return;
      }
      int p = PrintPrecedence(n);
      bool wrapLeft = n->a->kind == kBinary && PrintPrecedence(n->a) < p;
      // The right operand is bracketed at equal rank too: A-(B-C) would otherwise print as A-B-C,
      // which reads as (A-B)-C. On the left, equal rank needs no brackets for these operators.
      bool wrapRight = n->b->kind == kBinary && PrintPrecedence(n->b) <= p;
      if (wrapLeft) out += "(";
      Print(n->a, out);
      if (wrapLeft) out += ")";
      const char* name = OpName(n);
      // Operators spelled with letters, such as AND, need spaces or they would run into the names
      // beside them.
      bool word = IsCharClass(name[0], kClassLetter);
      if (word) out += " ";
      out += name;
      if (word) out += " ";
      if (wrapRight) out += "(";
      Print(n->b, out);
      if (wrapRight) out += ")";
      return;
    }
    default:
      return;
  }
}

}  // namespace

const char* FindUnsupportedDerivative(const CompiledExpression& expr) {
  // The functions known to have no derivative are named first.
  for (const ExpressionToken* t = expr.First(); t; t = NextItem(t)) {
    int op = t->opCode;
    if (op == 574 || op == 162 || (op >= 520 && op <= 541) || (op >= 568 && op <= 573))
      return t->text.text ? t->text.text : "?";
  }
  for (const ExpressionToken* t = expr.First(); t; t = NextItem(t)) {
    if (t->hidden) continue;
    int op = t->opCode;
    // A constant and the three codes that Build handles itself; they are missing from the rule
    // lists but are supported.
    if (op == 7 || op == 121 || op == 155 || op == 156) continue;
    if (op != 553 && t->operand && IsVariableCode(op)) continue;
    if (HasUnaryRule(op) || HasBinaryRule(op)) continue;
    return t->text.text ? t->text.text : "?";
  }
  return nullptr;
}

// A count of 1 does not ensure an address: the lone token may be a constant or a variable without
// one, and *address is then null. Callers must test both.
int FindSingleVariable(const CompiledExpression& expr, double** address) {
  int count = 0;
  const ExpressionToken* last = nullptr;
  for (const ExpressionToken* t = expr.First(); t; t = NextItem(t))
    if (!t->hidden) ++count, last = t;
  *address = nullptr;
  if (count == 1 && last && IsVariableCode(last->opCode))
    *address = const_cast<double*>(static_cast<const double*>(VariableAddress(last)));
  return count;
}

int DifferentiateTokens(const CompiledExpression& input, CompiledExpression& output, const void* variable,
                        int /*lineNumber*/) {
  if (FindUnsupportedDerivative(input)) return 10416;
  Deriver d;
  const ExpressionToken* pos = input.Last();
  if (pos && pos->hidden) pos = PrevVisible(pos);
  // An input without visible tokens succeeds and appends nothing.
  if (!pos) return 0;
  Node* tree = d.Build(pos);
  Node* derivative = d.Derive(tree, variable);
  if (output.tokens.count == 0 && !output.tokens.blocks) output.tokens.SetPooled(1000);
  bool ok = true;
  d.WriteTokens(derivative, output, ok);
  if (!ok) return 15002;
  // Folding works out what B left standing, such as a product of two constants.
  return output.FoldConstants();
}

// Output receives either the derivative or a message, and the return value is only the compiler's
// code. A message about a missing rule or an unusable variable therefore comes with a return of 0.
int DifferentiateText(const char* text, char* variable, size_t variableSize, char* output, size_t outputSize) {
  ExpressionContext& ctx = GetExpressionContext();
  InputNameTable inputs;
  // The numbers are not used for the derivative; the address of each slot identifies the input
  // name of the same index, so the array must live until Derive is done.
  double values[20] = {};
  inputs.names.assign(20, std::string());
  inputs.masks.assign(20, 0x800);
  inputs.values = values;
  if (outputSize) output[0] = '\0';
  // The signs are normalised in place, so the caller's text is copied first, with its terminator.
  std::vector<char> copy(text, text + std::strlen(text) + 1);
  NormalizeSigns(copy.data());
  uint32_t usable = ctx.HasNodeVoltages() ? uint32_t(1 << std::max(0, ctx.AnalysisIndex())) : 8u;
  uint32_t flags = ctx.HasDigitalStates() ? 0x3C840 : 0x800;
  CompiledExpression expr;
  ExpressionCompiler compiler;
  compiler.Init(copy.data(), &expr, usable, flags);
  compiler.SetInputNames(&inputs);
  int code = compiler.Compile();
  if (const char* bad = code == 0 ? FindUnsupportedDerivative(expr) : nullptr) {
    std::snprintf(output, outputSize, "Can't find the derivative of %s.", bad);
    return code;
  }
  if (code) return code;
  Deriver d;
  d.forDisplay = true;
  const ExpressionToken* pos = expr.Last();
  if (pos && pos->hidden) pos = PrevVisible(pos);
  Node* tree = d.Build(pos);
  std::string name = variable ? variable : "";
  if (name.empty()) {
    // The first input name is only a fallback: the first visible variable token found below
    // replaces it.
    if (!inputs.names.empty()) name = inputs.names[0];
    for (const ExpressionToken* t = expr.First(); t; t = NextItem(t))
      if (!t->hidden && t->operand && (t->opCode == 4 || t->opCode == 9 || t->opCode == 134)) {
        name = t->text.text ? t->text.text : "BadVar";
        break;
      }
    if (variable && variableSize) std::snprintf(variable, variableSize, "%s", name.c_str());
  }
  const void* address = nullptr;
  for (int i = 0; i < int(inputs.names.size()) && !name.empty(); ++i) {
    const std::string& n = inputs.names[i];
    if (n.size() == name.size() && !n.empty()) {
      bool same = true;
      // Case is ignored, so vin finds VIN; the lengths were compared first.
      for (size_t k = 0; k < n.size(); ++k) same = same && UpperChar(n[k]) == UpperChar(name[k]);
      if (same) {
        address = &values[i];
        break;
      }
    }
  }
  // The name is no input name, so it is compiled as a small expression of its own. It is accepted
  // only if that gives one visible token with an address, the same identity the tree's variables
  // carry; a sum of two variables is refused.
  if (!address && !name.empty()) {
    // One element more than the name; the vector fills it with 0, which ends the string.
    std::vector<char> upper(name.size() + 1);
    for (size_t k = 0; k < name.size(); ++k) upper[k] = UpperChar(name[k]);
    NormalizeSigns(upper.data());
    CompiledExpression v;
    ExpressionCompiler vc;
    vc.Init(upper.data(), &v, usable, flags);
    vc.SetInputNames(&inputs);
    vc.pending = true;
    double* a = nullptr;
    if (vc.Compile() == 0 && FindSingleVariable(v, &a) == 1 && a) address = a;
  }
  if (!address) {
    if (!name.empty()) std::snprintf(output, outputSize, "'%s' is not a valid differentition variable.", name.c_str());
    else std::snprintf(output, outputSize, "Can't find a valid differentition variable.");
    return code;
  }
  Node* derivative = d.Derive(tree, address);
  std::string result;
  d.Print(derivative, result);
  // A result longer than the caller's buffer is cut off, still with its terminator.
  std::snprintf(output, outputSize, "%s", result.c_str());
  return code;
}

}  // namespace kv
