// Span: its length travels with it and slices stay inside it.
#include "base/span.h"

#include <gtest/gtest.h>

namespace {

// Checks that a Span refers to the caller's array rather than copying it, so a write through the
// span shows in the array, and that slicing shortens a request instead of running past the end.
TEST(Span, CarriesItsLength) {
  UINT32 values[4] = {1, 2, 3, 4};
  Span<UINT32> span(values);
  EXPECT_EQ(span.Count(), 4u);
  EXPECT_EQ(span.SizeInBytes(), 16u);
  UINT32 sum = 0;
  for (UINT32 value : span) sum += value;
  EXPECT_EQ(sum, 10u);
  span[1] = 20;
  EXPECT_EQ(values[1], 20u);

  Span<const UINT32> readOnly = span;
  EXPECT_EQ(readOnly.Data(), values);
  EXPECT_EQ(readOnly.Count(), 4u);
}

TEST(Span, SlicesAreClampedToTheSpan) {
  UINT8 bytes[6] = {10, 11, 12, 13, 14, 15};
  Span<const UINT8> span(bytes, 6);
  struct Case {
    UINTN offset;
    UINTN count;
    UINTN resultCount;
    int first;  // -1: empty
  } cases[] = {
      {0, 6, 6, 10}, {2, 2, 2, 12}, {4, 100, 2, 14}, {6, 1, 0, -1}, {100, 1, 0, -1}, {1, 0, 0, -1},
  };
  // For {4, 100} only 6 - 4 = 2 elements remain, so the count becomes 2; an offset at or past 6
  // gives an empty slice.
  for (const Case &c : cases) {
    Span<const UINT8> slice = span.Subspan(c.offset, c.count);
    EXPECT_EQ(slice.Count(), c.resultCount);
    EXPECT_EQ(slice.IsEmpty() ? -1 : slice[0], c.first);
  }
  EXPECT_EQ(span.Subspan(3).Count(), 3u);
  EXPECT_EQ(span.First(2).Count(), 2u);
  EXPECT_EQ(span.First(9).Count(), 6u);
}

TEST(Span, NullDataIsEmpty) {
  // The count of 5 is dropped because there is no data behind it.
  Span<UINT8> span(nullptr, 5);
  EXPECT_TRUE(span.IsEmpty());
  EXPECT_EQ(span.begin(), span.end());
  EXPECT_TRUE(Span<UINT8>().IsEmpty());
}

}  // namespace
