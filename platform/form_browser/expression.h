// Conditions of statements: the expression opcodes our forms use, evaluated over the
// browser's current values.
#pragma once
#include "form_model.h"

namespace browser {

// The condition's truth; an expression the evaluator cannot compute (an opcode it does
// not know, a question without a value, division by zero, a stack that does not end
// with one value) is false.
bool EvaluateCondition(FormSet &Set, const Condition &Cond);

// Whether the statement is hidden, grayed out (shown, not changed) or disabled (hidden,
// as the forms use it) by its conditions.
struct Visibility {
  bool Hidden;
  bool Grayed;
};
Visibility StatementVisibility(FormSet &Set, const Statement &S);
bool OptionSuppressed(FormSet &Set, const Option &O);

}  // namespace browser
