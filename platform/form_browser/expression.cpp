/*
 * Decides whether a suppress, gray-out or disable condition holds by running its opcode bytes on a
 * small stack of 64-bit values. EvaluateCondition hands the bytes to Evaluate, which pushes
 * constants and question values, replaces operands by results and expects a single value at the
 * end. StatementVisibility and OptionSuppressed turn those truths into what the display needs.
 * Question values are read through ReadQuestion at each evaluation and no result is kept here, so
 * a changed value counts the next time a condition is asked about.
 */
#include "expression.h"

#include "base/byte_order.h"
#include "storage.h"

namespace browser {

namespace {

constexpr UINTN kStackSize = 32;

// A linear search in which the first question with the id decides, even when its value cannot be
// read. A false return makes the whole expression fail.
bool QuestionValue(FormSet &Set, EFI_QUESTION_ID Id, UINT64 *Value) {
  for (UINTN i = 0; i < Set.Statements.Count(); ++i) {
    const Statement &s = Set.Statements[i];
    if (s.IsQuestion && s.QuestionId == Id) return ReadQuestion(Set, s, Value);
  }
  return false;
}

class Stack {
 public:
  bool Push(UINT64 v) {
    if (count_ == kStackSize) return false;
    values_[count_++] = v;
    return true;
  }
  bool Pop(UINT64 *v) {
    if (count_ == 0) return false;
    *v = values_[--count_];
    return true;
  }
  UINTN Count() const { return count_; }

 private:
  UINT64 values_[kStackSize];
  UINTN count_ = 0;
};

bool Evaluate(FormSet &Set, const UINT8 *Ops, UINTN Size, UINT64 *Result) {
  Stack stack;
  for (UINTN offset = 0; offset < Size;) {
    const UINT8 *op = Ops + offset;
    // The low seven bits are the length and the top bit is the scope flag, so 0x86 means six bytes
    // with a scope.
    const UINTN length = op[1] & 0x7F;
    // A length below 2 would not cover the opcode's own header, and a length of zero would keep
    // the loop at the same offset for good.
    if (length < 2 || length > Size - offset) return false;
    offset += length;
    UINT64 a = 0, b = 0, v = 0;
    switch (op[0]) {
      case EFI_IFR_EQ_ID_VAL_OP:
        // The operand has 16 bits but the comparison is done in 64, so a question holding 0x10005
        // does not equal 5.
        if (length < 6 || !QuestionValue(Set, ReadLittleEndian16(op + 2), &v)) return false;
        if (!stack.Push(v == ReadLittleEndian16(op + 4))) return false;
        break;
      case EFI_IFR_EQ_ID_ID_OP:
        if (length < 6 || !QuestionValue(Set, ReadLittleEndian16(op + 2), &a) ||
            !QuestionValue(Set, ReadLittleEndian16(op + 4), &b))
          return false;
        if (!stack.Push(a == b)) return false;
        break;
      case EFI_IFR_EQ_ID_VAL_LIST_OP: {
        if (length < 6 || !QuestionValue(Set, ReadLittleEndian16(op + 2), &v)) return false;
        const UINTN count = ReadLittleEndian16(op + 4);
        // The count comes from the package, so it is checked against the opcode's length before
        // the list is read: three values need 6 + 2 * 3 = 12 bytes.
        if (length < 6 + 2 * count) return false;
        bool any = false;
        for (UINTN i = 0; i < count; ++i) any = any || v == ReadLittleEndian16(op + 6 + 2 * i);
        if (!stack.Push(any)) return false;
        break;
      }
      case EFI_IFR_QUESTION_REF1_OP:
        if (length < 4 || !QuestionValue(Set, ReadLittleEndian16(op + 2), &v) || !stack.Push(v)) return false;
        break;
      case EFI_IFR_TRUE_OP:
      case EFI_IFR_ONE_OP:
        if (!stack.Push(1)) return false;
        break;
      case EFI_IFR_FALSE_OP:
      case EFI_IFR_ZERO_OP:
        if (!stack.Push(0)) return false;
        break;
      case EFI_IFR_ONES_OP:
        if (!stack.Push(~static_cast<UINT64>(0))) return false;
        break;
      case EFI_IFR_UINT8_OP:
        if (length < 3 || !stack.Push(op[2])) return false;
        break;
      case EFI_IFR_UINT16_OP:
        if (length < 4 || !stack.Push(ReadLittleEndian16(op + 2))) return false;
        break;
      case EFI_IFR_UINT32_OP:
        if (length < 6 || !stack.Push(ReadLittleEndian32(op + 2))) return false;
        break;
      case EFI_IFR_UINT64_OP:
        if (length < 10 || !stack.Push(ReadLittleEndian64(op + 2))) return false;
        break;
      case EFI_IFR_NOT_OP:
        // Logical, so 5 becomes 0 and 0 becomes 1; the bitwise form below flips the 64 bits
        // instead.
        if (!stack.Pop(&a) || !stack.Push(a == 0)) return false;
        break;
      case EFI_IFR_BITWISE_NOT_OP:
        if (!stack.Pop(&a) || !stack.Push(~a)) return false;
        break;
      case EFI_IFR_AND_OP:
      case EFI_IFR_OR_OP:
      case EFI_IFR_EQUAL_OP:
      case EFI_IFR_NOT_EQUAL_OP:
      case EFI_IFR_GREATER_THAN_OP:
      case EFI_IFR_GREATER_EQUAL_OP:
      case EFI_IFR_LESS_THAN_OP:
      case EFI_IFR_LESS_EQUAL_OP:
      case EFI_IFR_BITWISE_AND_OP:
      case EFI_IFR_BITWISE_OR_OP:
      case EFI_IFR_ADD_OP:
      case EFI_IFR_SUBTRACT_OP:
      case EFI_IFR_MULTIPLY_OP:
      case EFI_IFR_DIVIDE_OP:
      case EFI_IFR_MODULO_OP: {
        // The right operand is on top.
        if (!stack.Pop(&b) || !stack.Pop(&a)) return false;
        // The arithmetic is unsigned: 7 pushed before 3 subtracts to 4, while 3 before 7 wraps to
        // 2^64 - 4, which then compares as a very large number.
        switch (op[0]) {
          case EFI_IFR_AND_OP: v = a && b; break;
          case EFI_IFR_OR_OP: v = a || b; break;
          case EFI_IFR_EQUAL_OP: v = a == b; break;
          case EFI_IFR_NOT_EQUAL_OP: v = a != b; break;
          case EFI_IFR_GREATER_THAN_OP: v = a > b; break;
          case EFI_IFR_GREATER_EQUAL_OP: v = a >= b; break;
          case EFI_IFR_LESS_THAN_OP: v = a < b; break;
          case EFI_IFR_LESS_EQUAL_OP: v = a <= b; break;
          case EFI_IFR_BITWISE_AND_OP: v = a & b; break;
          case EFI_IFR_BITWISE_OR_OP: v = a | b; break;
          case EFI_IFR_ADD_OP: v = a + b; break;
          case EFI_IFR_SUBTRACT_OP: v = a - b; break;
          case EFI_IFR_MULTIPLY_OP: v = a * b; break;
          case EFI_IFR_DIVIDE_OP:
            if (b == 0) return false;
            v = a / b;
            break;
          // Only modulo reaches this label, because the outer case labels admit no other opcode.
          default:
            if (b == 0) return false;
            v = a % b;
            break;
        }
        if (!stack.Push(v)) return false;
        break;
      }
      default:
        return false;
    }
  }
  // An empty expression leaves no value and unused operands leave several; both fail here.
  return stack.Count() == 1 && stack.Pop(Result);
}

}  // namespace

bool EvaluateCondition(FormSet &Set, const Condition &Cond) {
  UINT64 result = 0;
  return Evaluate(Set, Cond.Expression, Cond.Size, &result) && result != 0;
}

// The loop does not stop at the first true condition, so a statement can come out both grayed and
// hidden. Suppress and disable conditions both set Hidden.
Visibility StatementVisibility(FormSet &Set, const Statement &S) {
  Visibility visibility{false, false};
  for (UINTN i = 0; i < S.ConditionCount; ++i) {
    const Condition &c = Set.Conditions[S.Conditions[i]];
    if (!EvaluateCondition(Set, c)) continue;
    if (c.Kind == ConditionKind::kGrayOut) visibility.Grayed = true;
    else visibility.Hidden = true;
  }
  return visibility;
}

// The count is tested first because AddOption sets FirstCondition only for an option that has a
// condition of its own.
bool OptionSuppressed(FormSet &Set, const Option &O) {
  return O.ConditionCount && EvaluateCondition(Set, Set.Conditions[O.FirstCondition]);
}

}  // namespace browser
