// The bound of every string routine: a string of more characters than this (UCS-2 or
// 8-bit) is treated as an error, so a missing terminator cannot run a routine off the
// end of memory.
#pragma once
#include "efi/types.h"

constexpr UINTN MaxStringLength = 1000000;
