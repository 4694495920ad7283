// Performance records of the boot: gauges kept by the platform's performance protocol,
// and the summary table written before a boot image starts.
#pragma once
#include "efi/types.h"

// Size of the summary table: a 1648-byte header and 460 records of 32 bytes.
inline constexpr UINTN kPerfTableSize = 1648 + 32 * 460;

EFI_STATUS PerfStart(EFI_HANDLE Handle, const CHAR8 *Token, const CHAR8 *Module, UINT64 TimeStamp, UINT32 Identifier);
EFI_STATUS PerfEnd(EFI_HANDLE Handle, const CHAR8 *Token, const CHAR8 *Module, UINT32 Identifier);

// Writes the summary of every ended gauge to the table "PerfDataMemAddr" names, when
// that address is one the platform reserved for it (see performance.cpp).
EFI_STATUS WriteBootPerformanceData();

// The time stamp counter: its value, and its frequency in Hz with its start and end values.
UINT64 ReadPerformanceCounter();
UINT64 PerformanceCounterProperties(UINT64 *StartValue, UINT64 *EndValue);
