// 64-bit arithmetic with every case defined: shifts by 64 or more, division by zero and
// the one signed division that overflows give fixed results instead of undefined
// behaviour or a trap.
#pragma once
#include "efi/types.h"

constexpr UINT64 MaxUint64 = ~static_cast<UINT64>(0);
constexpr INT64 MaxInt64 = static_cast<INT64>(MaxUint64 >> 1);
constexpr INT64 MinInt64 = -MaxInt64 - 1;

// The low 64 bits of the product.
constexpr UINT64 MultU64x32(UINT64 Multiplicand, UINT32 Multiplier) { return Multiplicand * Multiplier; }
constexpr UINT64 MultU64x64(UINT64 Multiplicand, UINT64 Multiplier) { return Multiplicand * Multiplier; }
// The low 64 bits of the two's complement product.
constexpr INT64 MultS64x64(INT64 Multiplicand, INT64 Multiplier) {
  return static_cast<INT64>(static_cast<UINT64>(Multiplicand) * static_cast<UINT64>(Multiplier));
}

// Division by zero gives quotient 0 and leaves the whole dividend as the remainder.
constexpr UINT64 DivU64x64Remainder(UINT64 Dividend, UINT64 Divisor, UINT64 *Remainder) {
  UINT64 quotient = Divisor == 0 ? 0 : Dividend / Divisor;
  if (Remainder) *Remainder = Dividend - quotient * Divisor;
  return quotient;
}
constexpr UINT64 DivU64x32Remainder(UINT64 Dividend, UINT32 Divisor, UINT32 *Remainder) {
  UINT64 remainder = 0;
  UINT64 quotient = DivU64x64Remainder(Dividend, Divisor, &remainder);
  if (Remainder) *Remainder = static_cast<UINT32>(remainder);
  return quotient;
}
constexpr UINT64 DivU64x32(UINT64 Dividend, UINT32 Divisor) { return DivU64x64Remainder(Dividend, Divisor, nullptr); }
constexpr UINT32 ModU64x32(UINT64 Dividend, UINT32 Divisor) {
  UINT32 remainder = 0;
  DivU64x32Remainder(Dividend, Divisor, &remainder);
  return remainder;
}
// Truncating signed division (the remainder takes the dividend's sign). MinInt64 / -1
// gives MinInt64 with remainder 0; division by zero as above.
constexpr INT64 DivS64x64Remainder(INT64 Dividend, INT64 Divisor, INT64 *Remainder) {
  INT64 quotient = Divisor == 0 ? 0 : (Dividend == MinInt64 && Divisor == -1) ? MinInt64 : Dividend / Divisor;
  if (Remainder) *Remainder = Divisor == 0 ? Dividend : (Divisor == -1 ? 0 : Dividend % Divisor);
  return quotient;
}

// Shifts by 64 or more shift every bit out.
constexpr UINT64 LShiftU64(UINT64 Operand, UINTN Count) { return Count >= 64 ? 0 : Operand << Count; }
constexpr UINT64 RShiftU64(UINT64 Operand, UINTN Count) { return Count >= 64 ? 0 : Operand >> Count; }
// Shifts Operand right as a signed value, copying its top bit in.
constexpr UINT64 ARShiftU64(UINT64 Operand, UINTN Count) {
  UINT64 fill = (Operand >> 63) ? MaxUint64 : 0;
  if (Count >= 64) return fill;
  if (Count == 0) return Operand;
  return (Operand >> Count) | (fill << (64 - Count));
}

// Sums and products of sizes that may come from outside: true and *Result when the
// exact value fits in 64 bits, false (and *Result untouched) otherwise.
constexpr bool AddU64Checked(UINT64 First, UINT64 Second, UINT64 *Result) {
  if (First > MaxUint64 - Second) return false;
  *Result = First + Second;
  return true;
}
constexpr bool MultU64x64Checked(UINT64 First, UINT64 Second, UINT64 *Result) {
  if (First != 0 && Second > MaxUint64 / First) return false;
  *Result = First * Second;
  return true;
}
