// Stand-ins for the firmware and client-library services the script reader calls: the
// shared fake boot services (tracked, so a run can check it gave every block back) and
// the client library's file operations over one file held in memory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "efi/shell_types.h"

// Installs the stand-ins; once per process.
void SetUpFuzzServices();

// Pool blocks allocated and not yet freed.
size_t LivePoolBlocks();
// FreePool calls that named no live block.
size_t BadPoolFrees();

// The in-memory file, positioned at its start; Bytes stay the caller's while it is read.
SHELL_FILE_HANDLE OpenMemoryFile(const uint8_t *Bytes, size_t Size);
