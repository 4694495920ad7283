// Shell file names for the file commands: full names made against the current directory,
// and comparisons of two full names that see through letter case and through the several
// mapping names one volume has (FS0: and HD0a65535a1: name the same files).
#pragma once
#include "efi/file_info.h"
#include "efi/shell_types.h"

// TRUE for the directory entries "." and "..".
BOOLEAN IsDotOrDotDot(const CHAR16 *FileName);

// A pool string of the three texts one after the other (any may be null); null without
// memory.
CHAR16 *ConcatenateText(const CHAR16 *First, const CHAR16 *Second, const CHAR16 *Third);

// The current directory's mapping root ("fs0:\") as a pool string; null when there is no
// current directory.
CHAR16 *CurrentMappingRoot();

// A pool copy of Name as a full name, normalised: a name with ':' as it is, one beginning
// with '\' on the current mapping's root, any other under the current directory. Null
// when a current directory is needed and there is none, or without memory.
CHAR16 *MakeFullPath(const CHAR16 *Name);

enum class PathRelation {
  Unrelated,
  Same,         // one file
  FirstInside,  // the first lies below the second
  SecondInside, // the second lies below the first
};
// How two full names relate. They are compared on the volume their mappings lead to, and
// there caselessly (the file systems of UEFI are case-insensitive), at component
// boundaries: fs0:\x is not above fs0:\xy\x.
PathRelation RelatePaths(const CHAR16 *First, const CHAR16 *Second);
// TRUE when both full names are on one volume.
BOOLEAN OnSameVolume(const CHAR16 *First, const CHAR16 *Second);

// The information record of the volume the handle lies on (pool; the caller frees), or
// null when it cannot be read.
EFI_FILE_SYSTEM_INFO *ReadFileSystemInfo(SHELL_FILE_HANDLE Handle);
