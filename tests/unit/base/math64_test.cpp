// 64-bit arithmetic, including the cases that are undefined in plain C++.
#include "base/math64.h"

#include <gtest/gtest.h>

namespace {

TEST(Math64, Multiplication) {
  EXPECT_EQ(MultU64x32(0x100000000ull, 3), 0x300000000ull);
  // The full product is 2^65 - 2; modulo 2^64 that leaves 2^64 - 2.
  EXPECT_EQ(MultU64x64(0xFFFFFFFFFFFFFFFFull, 2), 0xFFFFFFFFFFFFFFFEull);  // low 64 bits
  EXPECT_EQ(MultS64x64(-3, 7), -21);
  // The true result, 2^63, is one more than the largest INT64.
  EXPECT_EQ(MultS64x64(MinInt64, -1), MinInt64);  // wraps instead of overflowing
}

TEST(Math64, UnsignedDivision) {
  struct Case {
    UINT64 dividend;
    UINT64 divisor;
    UINT64 quotient;
    UINT64 remainder;
  } cases[] = {
      {100, 7, 14, 2},
      {0xFFFFFFFFFFFFFFFFull, 0x100000000ull, 0xFFFFFFFFull, 0xFFFFFFFFull},
      {5, 10, 0, 5},
      {10, 0, 0, 10},  // by zero: nothing divided, all left over
  };
  for (const Case &c : cases) {
    // 99 is not an expected remainder in the table, so a call that stores nothing is noticed.
    UINT64 remainder = 99;
    EXPECT_EQ(DivU64x64Remainder(c.dividend, c.divisor, &remainder), c.quotient);
    EXPECT_EQ(remainder, c.remainder);
  }
  UINT32 small = 99;
  // The quotient needs more than 32 bits although divisor and remainder are 32-bit: 16 *
  // 0x100000000 + 5 gives the dividend back.
  EXPECT_EQ(DivU64x32Remainder(0x1000000005ull, 16, &small), 0x100000000ull);
  EXPECT_EQ(small, 5u);
  EXPECT_EQ(DivU64x32(1000, 8), 125u);
  EXPECT_EQ(ModU64x32(1000000007, 1000), 7u);
}

TEST(Math64, SignedDivisionTruncates) {
  struct Case {
    INT64 dividend;
    INT64 divisor;
    INT64 quotient;
    // The remainder takes the sign of the dividend, so that quotient * divisor + remainder gives
    // the dividend: 2 * -3 - 1 = -7 and -2 * -3 + 1 = 7. For a divisor of 0 the quotient is 0 and
    // the dividend is left over.
    INT64 remainder;
  } cases[] = {
      {-7, 2, -3, -1},
      {7, -2, -3, 1},
      {-8, -2, 4, 0},
      {MinInt64, -1, MinInt64, 0},  // the one quotient that does not fit
      {5, 0, 0, 5},
  };
  for (const Case &c : cases) {
    INT64 remainder = 99;
    EXPECT_EQ(DivS64x64Remainder(c.dividend, c.divisor, &remainder), c.quotient);
    EXPECT_EQ(remainder, c.remainder);
  }
}

TEST(Math64, Shifts) {
  struct Case {
    UINT64 operand;
    // Counts of 64 and more are allowed. Plain C++ leaves them undefined, and x86 uses just the
    // low 6 bits of the count, which would turn 64 into 0 and 70 into 6.
    UINTN count;
    UINT64 left;
    UINT64 right;
    // The top bit is copied in from the left, so a negative pattern shifted by 64 becomes all
    // ones, and a positive one 0.
    UINT64 arithmetic;
  } cases[] = {
      {1, 63, 0x8000000000000000ull, 0, 0},
      {0x8000000000000000ull, 4, 0, 0x0800000000000000ull, 0xF800000000000000ull},
      {0x8000000000000000ull, 63, 0, 1, 0xFFFFFFFFFFFFFFFFull},
      {0x8000000000000000ull, 64, 0, 0, 0xFFFFFFFFFFFFFFFFull},
      {0x4000000000000000ull, 70, 0, 0, 0},
      {0x10, 0, 0x10, 0x10, 0x10},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(LShiftU64(c.operand, c.count), c.left);
    EXPECT_EQ(RShiftU64(c.operand, c.count), c.right);
    EXPECT_EQ(ARShiftU64(c.operand, c.count), c.arithmetic);
  }
}

TEST(Math64, CheckedSumsAndProducts) {
  UINT64 result = 0;
  EXPECT_TRUE(AddU64Checked(0xFFFFFFFFFFFFFFFFull, 0, &result));
  EXPECT_EQ(result, 0xFFFFFFFFFFFFFFFFull);
  // A known value shows that a failed addition leaves the result untouched.
  result = 5;
  EXPECT_FALSE(AddU64Checked(0xFFFFFFFFFFFFFFFFull, 1, &result));
  EXPECT_EQ(result, 5u);

  // 2^32 * (2^32 - 1) = 2^64 - 2^32 still fits, while 2^32 * 2^32 is exactly 2^64 and does not.
  EXPECT_TRUE(MultU64x64Checked(0x100000000ull, 0xFFFFFFFFull, &result));
  EXPECT_EQ(result, 0xFFFFFFFF00000000ull);
  EXPECT_FALSE(MultU64x64Checked(0x100000000ull, 0x100000000ull, &result));
  // A zero factor must be accepted, which matters for an overflow check that divides by one of the
  // factors.
  EXPECT_TRUE(MultU64x64Checked(0, 0xFFFFFFFFFFFFFFFFull, &result));
  EXPECT_EQ(result, 0u);
}

}  // namespace
