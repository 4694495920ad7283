// Quick sort with the last element of each range as its pivot.
#include "support/sort.h"

#include "base/memory.h"

namespace {

VOID SwapElements(UINT8 *First, UINT8 *Second, UINTN ElementSize, VOID *Scratch) {
  if (First == Second) return;
  CopyMem(Scratch, First, ElementSize);
  CopyMem(First, Second, ElementSize);
  CopyMem(Second, Scratch, ElementSize);
}

// Moves the pivot to its final place and returns that place.
UINTN Partition(UINT8 *Base, UINTN Count, UINTN ElementSize, SORT_COMPARE Compare, VOID *Scratch) {
  UINT8 *pivot = Base + (Count - 1) * ElementSize;
  UINTN front = 0;
  for (UINTN i = 0; i + 1 < Count; ++i) {
    UINT8 *element = Base + i * ElementSize;
    if (Compare(element, pivot) <= 0) {
      SwapElements(element, Base + front * ElementSize, ElementSize, Scratch);
      ++front;
    }
  }
  SwapElements(pivot, Base + front * ElementSize, ElementSize, Scratch);
  return front;
}

}  // namespace

VOID SortByPartition(VOID *Array, UINTN Count, UINTN ElementSize, SORT_COMPARE Compare, VOID *Scratch) {
  if (!Array || !Compare || !Scratch || ElementSize == 0) return;
  UINT8 *base = static_cast<UINT8 *>(Array);
  while (Count >= 2) {
    UINTN place = Partition(base, Count, ElementSize, Compare, Scratch);
    UINT8 *right = base + (place + 1) * ElementSize;
    UINTN rightCount = Count - place - 1;
    // Only the smaller side recurses, so sorted or all-equal input cannot nest deeply;
    // the two sides are disjoint, so the order they are sorted in changes nothing.
    if (place < rightCount) {
      SortByPartition(base, place, ElementSize, Compare, Scratch);
      base = right;
      Count = rightCount;
    } else {
      SortByPartition(right, rightCount, ElementSize, Compare, Scratch);
      Count = place;
    }
  }
}
