// In-place quick sort of an array of fixed-size elements.
#pragma once
#include "efi/types.h"

// Negative, zero or positive as the first element sorts before, with or after the second.
typedef INTN(EFIAPI *SORT_COMPARE)(const VOID *First, const VOID *Second);

// Sorts Count elements of ElementSize bytes in place; Scratch is room for one element.
// Not stable: the pivot is each range's last element and the elements that compare
// equal to it end up before it. The stack depth stays logarithmic in Count.
VOID SortByPartition(VOID *Array, UINTN Count, UINTN ElementSize, SORT_COMPARE Compare, VOID *Scratch);
