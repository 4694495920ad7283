// What cp and mv share in reading their words: the destination and the sources.
#pragma once
#include "base/guards.h"
#include "file_commands.h"

struct CopyWords {
  PoolPtr<CHAR16> Destination;
  UINTN SourceCount;  // the sources are the arguments 1 to SourceCount
};

// The last argument is the destination, the others are sources; a single argument is a
// source going to the current directory (with CurrentDirectorySuffix appended). false,
// with *Status, when there is no argument or no current directory (both reported with
// Name) or no memory.
bool ReadCopyWords(const CommandArgs &Args, const CHAR16 *Name, const CHAR16 *CurrentDirectorySuffix,
                   CopyWords *Words, SHELL_STATUS *Status);
