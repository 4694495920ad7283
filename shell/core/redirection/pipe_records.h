// The records of running pipes, newest first in gShellInfo.Pipes.
#pragma once
#include "base/list.h"
#include "efi/shell_types.h"

struct PipeRecord {
  LIST_ENTRY Link;
  SHELL_FILE_HANDLE Out;  // what the command running now writes; null: its own output
  SHELL_FILE_HANDLE In;   // what it reads; null: its own input
};
using PipeRecordList = ListView<PipeRecord, &PipeRecord::Link>;

// The newest record, or null while no pipe runs.
PipeRecord *NewestPipe();
