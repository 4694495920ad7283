// Copy, fill, zero and compare raw memory. On the firmware target these end in the
// routines of base/runtime/memory_firmware.cpp, on the host in the C library.
//
// A zero Length does nothing. A null pointer with a non-zero Length also does nothing
// (and compares as unequal) rather than faulting.
#pragma once
#include "efi/types.h"

// Copies Length bytes; the areas may overlap. Returns Destination.
VOID *CopyMem(VOID *Destination, const VOID *Source, UINTN Length);

// Fills Length bytes with Value. Returns Buffer.
VOID *SetMem(VOID *Buffer, UINTN Length, UINT8 Value);

// Fills Length bytes with zero. Returns Buffer.
VOID *ZeroMem(VOID *Buffer, UINTN Length);

// Negative, zero or positive as the first differing byte (unsigned) of A is below,
// equal to or above that of B. A null operand sorts before any buffer.
INTN CompareMem(const VOID *A, const VOID *B, UINTN Length);
